// The DrawingML copy of a shape that an .xls keeps beside the shape's escher properties (a small
// package in the shape's tertiary property table): read once with the xlsx drawing reader when the
// sheet's drawing loads, it gives the record its DrawingML object properties, and its fill, line and
// geometry options go into the shape's property table, so the shape shows as it was drawn.
#pragma once

namespace workbook {

class TEscherContainerRecord;
class TEscherXlsxShapeRecord;
class IWorkbookColors;

// Reads the package of one record (ReadShapeXml) into the record's DrawingML properties and applies
// its shape's options to the property table it completes; nothing without a package or when the
// record's loading found it damaged. A package whose shape cannot be read is traced and the table
// keeps its properties. colors resolves theme colours (nil: the default theme).
void ApplyShapePackage(TEscherXlsxShapeRecord& record, const IWorkbookColors* colors);
// The same for every such record below the container.
void ApplyShapePackages(TEscherContainerRecord* root, const IWorkbookColors* colors);

}  // namespace workbook
