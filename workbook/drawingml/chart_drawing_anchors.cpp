/*
 * Turns chart fractions and the file's control positions into client anchors, and settles which
 * fill and line a chart element gets from its style entry, its explicit formatting and the theme.
 * The anchor functions convert units, check ranges and leave the building to TClientAnchor. The
 * look functions settle precedence: explicit formatting wins over the theme, and placeholder
 * colours are replaced with the entry's colour on the way. Nothing is kept between calls;
 * fromStyle tells the caller whether the style entry supplied the look or part of it.
 */
#include "workbook/drawingml/chart_drawing_anchors.h"

#include <cmath>
#include <limits>

#include "workbook/drawingml/shape_properties.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

int32_t In4000ths(double fraction) {
  // Truncation goes toward zero: 0.12345 gives 493.8 and then 493.
  const double v = std::trunc(fraction * 4000);
  // The negated test also catches NaN, for which both comparisons are false. It has to come before
  // the cast, which is undefined outside the 32-bit range.
  if (!(v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()))
    RaiseRangeError();
  return static_cast<int32_t>(v);
}

}  // namespace

TClientAnchor ChartUserShapeAnchor(double fromX, double fromY, double toX, double toY) {
  // The leading true makes CreateChecked skip the sheet's row and column limits, since these
  // positions are not cells.
  return TClientAnchor::CreateChecked(true, TWbAnchorType::MoveAndResize, In4000ths(fromY), 0,
                                      In4000ths(fromX), 0, In4000ths(toY), 0, In4000ths(toX), 0);
}

TWbAnchorType ControlAnchorType(bool moveWithCells, bool sizeWithCells) {
  if (moveWithCells && sizeWithCells) return TWbAnchorType::MoveAndResize;
  if (moveWithCells) return TWbAnchorType::MoveDontResize;
  return TWbAnchorType::DontMoveDontResize;
}

namespace {

// A pixel at 96 dpi is 9525 EMU, so 14288 EMU is just over 1.5 pixels and becomes 2.
double EmuToPixels(int64_t emu) { return std::nearbyint(static_cast<double>(emu) / 9525.0); }

int32_t PlusOne(int32_t v) {
  int32_t r = 0;
  if (__builtin_add_overflow(v, 1, &r)) throw EIntOverflow("Integer overflow");
  return r;
}

}  // namespace

std::optional<TClientAnchor> ControlCellAnchor(bool moveWithCells, bool sizeWithCells,
                                               const TControlCellPosition& from,
                                               const TControlCellPosition& to, IRowColSize* sizes) {
  if (!sizes || !from.Present || !to.Present) return std::nullopt;
  const int32_t row1 = PlusOne(from.Row), row2 = PlusOne(to.Row);
  // A negative file row ends here, as -1 becomes 0. A column below 1 is not refused; the corner
  // conversion moves it to column 1.
  if (row1 <= 0 || row2 <= 0) return std::nullopt;
  // Normalizing is off, so an offset larger than its cell is cut at the cell's edge instead of
  // carrying into the next cell.
  return TClientAnchor::CreateFromPixelCorners(
      ControlAnchorType(moveWithCells, sizeWithCells), row1, EmuToPixels(from.RowOffsetEmu),
      PlusOne(from.Col), EmuToPixels(from.ColOffsetEmu), row2, EmuToPixels(to.RowOffsetEmu), PlusOne(to.Col),
      EmuToPixels(to.ColOffsetEmu), sizes, false);
}

std::optional<int32_t> ScaleLineWidth(std::optional<int32_t> width, int32_t factor) {
  if (!width) return std::nullopt;
  // Two 32-bit factors always fit in 64 bits, so the range can be checked after multiplying.
  const int64_t product = static_cast<int64_t>(*width) * factor;
  if (product < std::numeric_limits<int32_t>::min() || product > std::numeric_limits<int32_t>::max())
    throw EIntOverflow("Integer overflow");
  return static_cast<int32_t>(product);
}

namespace {

IFillStyle RecolorFill(const IFillStyle& fill, const TDrawingColor& color) {
  return fill ? fill->ReplacePlaceholderColor(color) : nullptr;
}

TDrawingColor Tinted(const TDrawingColor& color, double tint) {
  // Written negated so that a NaN tint also leaves the colour as it is.
  if (!(tint < 1.0)) return color;
  return TDrawingColor::WithTransforms(color, {TColorTransform::Create(TColorTransformType::Tint, tint)});
}

// The concrete colour of a theme colour index (256..259 the aliases of 0..3).
TDrawingColor ThemeColorOf(const ITheme* theme, int32_t index) {
  const int32_t i = index >= 256 && index <= 259 ? index - 256 : index;
  // An index outside 0..11, such as the -1 of an entry without a colour, must not reach the scheme
  // lookup.
  if (i < 0 || i > 11) return DefaultThemeColor(i);
  if (theme && theme->GetElements() && theme->GetElements()->GetColorScheme()) {
    const auto& scheme = theme->GetElements()->GetColorScheme();
    // A scheme with too few colours falls through to the default colour of the same index.
    if (i < static_cast<int32_t>(scheme->GetColors().size())) return scheme->GetColor(i);
  }
  return DefaultThemeColor(i);
}

}  // namespace

IFillStyle ResolveChartFill(const ITheme* theme, const TChartStyleRef& style, const IFillStyle& explicitFill,
                            bool& fromStyle) {
  fromStyle = false;
  const TDrawingColor color = Tinted(TDrawingColor::FromTheme(style.ColorIndex), style.Tint);
  if (explicitFill) return explicitFill->ReplacePlaceholderColor(color);
  const IFillStyle themeFill = GetThemeFillStyle(theme, style.StyleIndex);
  // fromStyle is still false here: the entry gave no look.
  if (!themeFill) return nullptr;
  fromStyle = true;
  return themeFill->ReplacePlaceholderColor(color);
}

ILineStyle ResolveChartLine(const ITheme* theme, const TChartStyleRef& style, const ILineStyle& explicitLine,
                            bool merge, bool& fromStyle) {
  fromStyle = false;
  const TDrawingColor color = TDrawingColor::FromTheme(style.ColorIndex);
  // A factor of 0 switches the theme line off, which later leads to the fixed defaults even when
  // merging was asked for.
  const ILineStyle themeLine = style.WidthFactor != 0 ? GetThemeLineStyle(theme, style.StyleIndex) : nullptr;
  IFillStyle lineFill;
  if (explicitLine && explicitLine->GetFill()) {
    // The explicit fill gets the entry's colour without its tint.
    lineFill = RecolorFill(explicitLine->GetFill(), color);
  } else if (style.ColorIndex != -1) {
    fromStyle = true;
    // The index is resolved to a concrete colour first, and the tint is applied to that.
    lineFill = TSolidFill::CreateFillStyle(Tinted(ThemeColorOf(theme, style.ColorIndex), style.Tint))
                   ->ReplacePlaceholderColor(color);
  }
  TLineStyleProps props;
  if (!explicitLine) {
    fromStyle = true;
    if (!themeLine) {
      props.Width = TLineStyle::DefaultWidth;
      props.PenAlignment = TPenAlignment::Center;
      props.LineCap = TLineCap::Flat;
      props.CompoundLineType = TCompoundLineType::Single;
      props.Dashing = TLineDashing::Solid;
      props.LineJoin = TLineJoin::Bevel;
      return TLineStyle::CreateLineStyle(lineFill, props);
    }
    // The theme line brings its own recoloured fill; lineFill serves only the default line above.
    props = themeLine->Props();
    props.Width = ScaleLineWidth(themeLine->GetWidth(), style.WidthFactor);
    return TLineStyle::CreateLineStyle(RecolorFill(themeLine->GetFill(), color), props);
  }
  const TLineStyleProps& e = explicitLine->Props();
  if (merge && themeLine) {
    const TLineStyleProps& t = themeLine->Props();
    // Only the theme's width is scaled: 9525 with factor 3 gives 28575, while an explicit width is
    // taken as it stands.
    if (e.Width)
      props.Width = e.Width;
    else
      props.Width = ScaleLineWidth(t.Width, style.WidthFactor);
    props.PenAlignment = e.PenAlignment ? e.PenAlignment : t.PenAlignment;
    props.LineCap = e.LineCap ? e.LineCap : t.LineCap;
    props.CompoundLineType = e.CompoundLineType ? e.CompoundLineType : t.CompoundLineType;
    props.Dashing = e.Dashing ? e.Dashing : t.Dashing;
    props.LineJoin = e.LineJoin ? e.LineJoin : t.LineJoin;
    props.MiterLimit = e.MiterLimit ? e.MiterLimit : t.MiterLimit;
    props.HeadArrow = e.HeadArrow ? e.HeadArrow : t.HeadArrow;
    props.TailArrow = e.TailArrow ? e.TailArrow : t.TailArrow;
    return TLineStyle::CreateLineStyle(lineFill, props);
  }
  // Cap, join, miter limit and arrows get no default here and stay absent if the explicit line
  // lacks them.
  props = e;
  props.Width = e.Width.value_or(TLineStyle::DefaultWidth);
  props.PenAlignment = e.PenAlignment.value_or(TPenAlignment::Center);
  props.CompoundLineType = e.CompoundLineType.value_or(TCompoundLineType::Single);
  props.Dashing = e.Dashing.value_or(TLineDashing::Solid);
  return TLineStyle::CreateLineStyle(lineFill, props);
}

}  // namespace workbook
