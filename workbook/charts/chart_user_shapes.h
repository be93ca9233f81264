// Drawing objects read from DrawingML anchors that reach the engine outside a sheet's drawing part:
// the shapes drawn over a chart (a chart's user shapes) and the DrawingML copy an .xls object keeps
// of its shape. Both are read by the sheet drawing reader, so they become the same objects a drawing
// part gives.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/xlsx_drawing_object.h"

namespace workbook {

class TOpenXmlReader;
class IWorkbookColors;

// Reads the anchor elements (`absoluteAnchor`, `oneCellAnchor`, `twoCellAnchor` of the spreadsheet
// drawing vocabulary, each with the namespaces it uses declared) as a drawing part's content, in the
// setting of the reader's current part (its pictures come from that part's relationships), and
// returns their objects in order. No cell anchor is worked out. A fault that ends the reading is
// traced; the objects read before it are kept. colors resolves theme colours (nil: the default theme).
std::vector<std::unique_ptr<TXlsxDrawingObject>> ReadAnchoredDrawingObjects(TOpenXmlReader& xml,
                                                                            const std::u16string& anchorsXml,
                                                                            const IWorkbookColors* colors);

// The drawing object of a shape element (`sp`, `pic`, `graphicFrame`, `grpSp`, `cxnSp`) of the
// drawing vocabulary of namespace ns (an element of the text without a prefix lies in it; other
// namespaces are declared) read in the setting of the reader's current part; nil when it gives none.
std::unique_ptr<TXlsxDrawingObject> ReadShapeElementObject(TOpenXmlReader& xml, const std::u16string& ns,
                                                           const std::u16string& shapeXml,
                                                           const IWorkbookColors* colors);

}  // namespace workbook
