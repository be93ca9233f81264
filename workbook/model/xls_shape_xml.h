// The DrawingML copy of a shape that an .xls drawing keeps beside the shape's escher properties (a
// small package in the shape's tertiary property table), read into object properties.
#pragma once

#include "workbook/drawingml/object_properties.h"
#include "workbook/foundations/streams.h"

namespace workbook {

class IWorkbookColors;
class TSheet;

// Reads the package's shape part (the one its shapeXml relationship names, else its pictureXml one):
// the objects of its spreadsheet-drawing `anchor` element become the properties (no cell anchor is
// worked out: the escher shape keeps its own); a chart-drawing `anchor` that holds exactly one anchor
// gives the properties' shape a child anchor of that anchor's corners. Nil when the package has no
// shape part. New properties carry empty shape properties until an object fills them. Errors of the
// package and the readers pass on. colors resolves theme colours (nil: the default theme).
IObjectProperties LoadShapeXml(TStream& package, const IWorkbookColors* colors);

// Every shape of the sheet's escher drawing whose tertiary properties hold a DrawingML package gets
// that package read (LoadShapeXml) into the record's DrawingML properties; a package that cannot be
// read is traced and the shape keeps its escher properties.
void LoadSheetShapeXml(TSheet& sheet);

}  // namespace workbook
