// The DrawingML copy of a shape that an .xls keeps beside the shape's escher properties (a small
// package in the shape's tertiary property table): read with the xlsx drawing reader, its fill, line
// and geometry options go into the shape's property table, so the shape shows as it was drawn.
#pragma once

namespace workbook {

class TEscherContainerRecord;
class TEscherXlsxShapeRecord;
class IWorkbookColors;

// Applies the package of one record to the property table it completes; nothing without one. A
// package whose shape cannot be read is traced and the table keeps its properties. colors resolves
// theme colours (nil: the default theme).
void ApplyShapePackage(TEscherXlsxShapeRecord& record, const IWorkbookColors* colors);
// The same for every such record below the container.
void ApplyShapePackages(TEscherContainerRecord* root, const IWorkbookColors* colors);

}  // namespace workbook
