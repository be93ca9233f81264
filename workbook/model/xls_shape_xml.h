// The DrawingML copy of a shape that an .xls drawing keeps beside the shape's escher properties (a
// small package in the shape's tertiary property table), read once into object properties and the
// drawing object whose options complete the shape's property table (`shape_packages.h`).
#pragma once

#include <memory>

#include "workbook/drawingml/object_properties.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/foundations/streams.h"

namespace workbook {

class IWorkbookColors;

// What one reading of a shape's package gives.
struct TShapeXml {
  // The object properties LoadShapeXml answers.
  IObjectProperties Properties;
  // The first drawing object of the shape part's spreadsheet-drawing anchor, with the escher options
  // its DrawingML gives (nil when the part has none).
  std::unique_ptr<TXlsxDrawingObject> Shape;
};

// Reads the package's shape part once (the part its shapeXml relationship names, else its pictureXml
// one, else a part named shapexml.xml when no relationship names one). Both fields stay nil when the
// package has none. Errors of the package and the readers pass on.
TShapeXml ReadShapeXml(TStream& package, const IWorkbookColors* colors);

// Reads the package's shape part (the one its shapeXml relationship names, else its pictureXml one):
// the objects of its spreadsheet-drawing `anchor` element become the properties (no cell anchor is
// worked out: the escher shape keeps its own); a chart-drawing `anchor` that holds exactly one anchor
// gives the properties' shape a child anchor of that anchor's corners. Nil when the package has no
// shape part. New properties carry empty shape properties until an object fills them. Errors of the
// package and the readers pass on. colors resolves theme colours (nil: the default theme).
IObjectProperties LoadShapeXml(TStream& package, const IWorkbookColors* colors);

}  // namespace workbook
