// The fill of a legacy (VML) shape as a DrawingML fill: the shape's own fill colour, then what its
// v:fill element says (solid, linear or radial gradient, tiled or framed picture, or nothing), with
// the fill's opacity as an alpha step of a solid colour.
#pragma once

#include <string>

#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/xlsx/vml_reader.h"

namespace workbook {

class IWorkbookColors;

// A VML colour as a drawing colour: palette entries resolved against the workbook's colours.
TDrawingColor VmlDrawingColor(const TVmlColor& color, const IWorkbookColors* colors);

// The fill style a v:fill gives; nil when it gives none (a solid fill without a colour of its own on a
// shape without a solid fill colour). `source` is the shape's solid fill colour, or nil.
// A picture fill takes the picture the part reader resolved (an empty picture without one).
IFillStyle VmlFillStyle(const TVmlFill& fill, const TDrawingColor* source, const IWorkbookColors* colors);

// The shape's fill: nil when the shape says nothing of its fill (then the object's default stays).
IShapeFill VmlShapeFill(const TVmlShape& shape, const IWorkbookColors* colors);

}  // namespace workbook
