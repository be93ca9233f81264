// The fill of a legacy (VML) shape as a DrawingML fill: the shape's own fill colour, then what its
// v:fill element says (solid, linear or radial gradient, tiled or framed picture, or nothing), with
// the fill's opacity as an alpha step of a solid colour. Its line (stroke colour, weight, end cap,
// compound line, dashing and join) and its outer shadow in the same terms.
#pragma once

#include <string>

#include "workbook/drawingml/drawing_color.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/theme_format_scheme.h"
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

// The shape's line: a solid line of the stroke colour, drawn when the shape is stroked, with the
// weight (unset when the shape gives none the line keeps) and what its v:stroke says.
IShapeLine VmlShapeLine(const TVmlShape& shape, const IWorkbookColors* colors);

// The outer shadow of a shape whose v:shadow is on: its colour, no blur, 35921 EMU away at 45 degrees,
// unscaled and centred, not turning with the shape. Nil for a shape without one.
IEffectStyle VmlShapeEffects(const TVmlShape& shape, const IWorkbookColors* colors);

}  // namespace workbook
