// Between the colour, fill, line, shadow and text-inset properties of a shape's property table and
// their DrawingML forms: escher colour references both ways, escher fills (solid, pattern, picture,
// gradients with focus, swap and mirror) as DrawingML fills, DrawingML fills, lines and shadows
// written into the table.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "workbook/drawingml/drawing_values.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/text_body.h"

namespace workbook {

class TEscherOPTRecord;
class IWorkbookColors;

namespace escher_props {
inline constexpr int32_t FillType = 384, FillColor = 385, FillOpacity = 386, FillBackColor = 387,
                         FillBackOpacity = 388, FillBlip = 390, FillAngle = 395, FillFocus = 396,
                         FillToLeft = 397, FillToTop = 398, FillToRight = 399, FillToBottom = 400,
                         FillShadeColors = 407, FillFlags = 447, LineColor = 448, LineOpacity = 449,
                         LineBackColor = 450, LineWidth = 459, LineMiterLimit = 460, LineStyle = 461,
                         LineDashing = 462, LineStartArrowhead = 464, LineEndArrowhead = 465,
                         LineStartArrowWidth = 466, LineStartArrowLength = 467, LineEndArrowWidth = 468,
                         LineEndArrowLength = 469, LineJoinStyle = 470, LineEndCapStyle = 471,
                         LineFlags = 511, ShadowColor = 513, ShadowHighlight = 514, ShadowOpacity = 516,
                         ShadowFlags = 575, TextLeft = 129, TextTop = 130, TextRight = 131, TextBottom = 132,
                         WrapText = 133, AnchorText = 135, TextFlags = 191;
}  // namespace escher_props

// ---- colour references

// The colour of an escher colour value: RGB, basic colour, palette entry (through the workbook's
// colours; the default palette without them), BIFF system colour, or a colour of the same shape
// (with darken, lighten, gray, black-and-white, invert modifications). References nest at most 20
// deep; a cycle ends with the empty colour. `opt` may be nil (references then read defaults).
TDrawingColor DecodeEscherColor(const TEscherOPTRecord* opt, uint32_t value, const IWorkbookColors* colors,
                                bool blackOrWhite, int32_t depth = 0);
// The property (or the default value) decoded, with an alpha transform when opacity is below 1.
TDrawingColor GetEscherColorProperty(const TEscherOPTRecord& opt, int32_t id, uint32_t defaultValue,
                                     double opacity, const IWorkbookColors* colors, bool blackOrWhite,
                                     int32_t depth = 0);
// A system colour with a BIFF index as 0x08000000 | index (others take the fallback's index); every
// other colour resolved to its RGB, red in the low byte.
uint32_t EncodeEscherColor(const IWorkbookColors* colors, TSystemColor fallback, const TDrawingColor& color);
void SetEscherColorProperty(TEscherOPTRecord& opt, const IWorkbookColors* colors, int32_t id,
                            TSystemColor fallback, const TDrawingColor& color);

// ---- escher fills as DrawingML fills

// The shape's fill: the DrawingML fill kept by the table when it has one; nil when the table says
// nothing of the fill (unless forced); else by fillType.
IShapeFill GetEscherFill(const TEscherOPTRecord& opt, const IWorkbookColors* colors, bool filledDefault,
                         bool force);
// The gradient stops of fillShadeColors with the end stops added, reversed when swapped and
// mirrored around the focus.
struct TShadeStopsInput {
  std::vector<uint8_t> ShadeColors;
  std::vector<uint8_t> Alphas;
  double Opacity1 = 1, Opacity2 = 1;
  double Middle = 0;
  bool Swap = false, Negative = false;
  TDrawingColor Color1, Color2;
};
std::vector<TDrawingGradientStop> ShadeColorsToStops(const TEscherOPTRecord* opt, const TShadeStopsInput& in,
                                                     const IWorkbookColors* colors);

// ---- DrawingML into the table

// fFilled from the shape fill (or the default), then the colours, opacities and gradient of a solid
// or gradient fill; the shape fill is kept beside the table.
void SetEscherFill(TEscherOPTRecord& opt, const IShapeFill& fill, const ITheme* theme,
                   const IWorkbookColors* colors, TSystemColor fallback, bool filledDefault);
void SetEscherGradientFill(TEscherOPTRecord& opt, const TFillStyle& gradient, const IWorkbookColors* colors,
                           TSystemColor fallback);
void SetEscherLine(TEscherOPTRecord& opt, const IShapeLine& line, const ITheme* theme,
                   const IWorkbookColors* colors, TSystemColor fallback);
void SetEscherShadow(TEscherOPTRecord& opt, bool on, const TDrawingColor& color, double opacity,
                     const IWorkbookColors* colors, TSystemColor fallback);
// The four text insets (EMU; an absent one deletes its property, one equal to the default is not
// stored) and the automatic margin flag.
void SetEscherTextInsets(TEscherOPTRecord& opt, std::optional<int64_t> left, std::optional<int64_t> top,
                         std::optional<int64_t> right, std::optional<int64_t> bottom, bool explicitMargins);
// The body properties of a DrawingML text: the insets (defaults left out), the text anchor, the
// fit-shape-to-text flags and the wrapping; without explicit margins the automatic margin flag goes.
void SetEscherTextBody(TEscherOPTRecord& opt, const TBodyPr& body, bool explicitMargins);
// The flag's value bit and its use bit; a flag already in the wanted state stays as it is.
void SetEscherFlagBit(TEscherOPTRecord& opt, bool on, int32_t id, int32_t bit);

// 6 + 8 n bytes: n, n, 8, then per stop its encoded colour and 16.16 position.
std::vector<uint8_t> StopsToShadeColors(const std::vector<TDrawingGradientStop>& stops,
                                        const IWorkbookColors* colors, TSystemColor fallback, bool reversed);
// One byte per stop: 255, or its last alpha transform times 255.
std::vector<uint8_t> StopsToAlphas(const std::vector<TDrawingGradientStop>& stops);

}  // namespace workbook
