/*
 * Translates the fill, line and shadow of a parsed VML shape into DrawingML objects. VmlShapeFill
 * starts from the shape's own colour and lets VmlFillStyle override it, which picks a gradient,
 * picture, solid or empty style by the fill's type; opacity is applied last, on the finished
 * result. Colours given in VML terms all pass through VmlDrawingColor. A null result means nothing
 * was specified, which differs from an explicit no-fill style, and callers must keep the two
 * apart.
 */
#include "workbook/model/xlsx_load/xlsx_vml_fill.h"

#include <memory>
#include <utility>
#include <vector>

#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/blip.h"
#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/styles/drawing_fills.h"
#include "workbook/xlsx/vml_words.h"

namespace workbook {

TDrawingColor VmlDrawingColor(const TVmlColor& color, const IWorkbookColors* colors) {
  switch (color.Kind) {
    case TVmlColor::TKind::Rgb:
      return TDrawingColor::FromRgb(color.Value);
    case TVmlColor::TKind::System:
      return TDrawingColor::FromSystemColor(static_cast<TSystemColor>(color.Value));
    case TVmlColor::TKind::Palette:
      // The palette index is turned into an actual colour here, so the result no longer depends on
      // the palette; the BiffSystem case below keeps its index instead.
      return TDrawingColor::FromUIColor(
          TExcelColor::FromBiffIndex(static_cast<int32_t>(color.Value)).ToColor(colors));
    case TVmlColor::TKind::BiffSystem:
      return TDrawingColor::FromBiffSystemIndex(static_cast<int32_t>(color.Value));
    // Leaves the switch for the empty colour below, as a kind outside the listed ones would.
    case TVmlColor::TKind::Empty:
      break;
  }
  return TDrawingColor::EmptyColor();
}

namespace {

std::unique_ptr<TDrawingGradientDef> CreateVmlLinearGradient(double angle) {
  return std::make_unique<TDrawingLinearGradient>(angle, false);
}

std::unique_ptr<TDrawingGradientDef> CreateVmlPathGradient() {
  return std::make_unique<TDrawingPathGradient>(NullableTDrawingRelativeRect{}, TDrawingPathType::Rect);
}

// Stops keep their order and positions; only their colours are converted.
IFillStyle GradientStyle(const TVmlFill& fill, const IWorkbookColors* colors) {
  std::vector<TDrawingGradientStop> stops;
  stops.reserve(fill.Stops.size());
  for (const TVmlGradientStop& s : fill.Stops)
    stops.push_back(TDrawingGradientStop::Create(s.Position, VmlDrawingColor(s.Color, colors)));
  // A radial type becomes a rectangular path gradient and ignores the fill's angle; only the
  // linear one uses it.
  std::unique_ptr<TDrawingGradientDef> gradient = VmlFillType(fill.Type) == TVmlFillType::GradientRadial
                                                      ? CreateVmlPathGradient()
                                                      : CreateVmlLinearGradient(fill.Angle);
  return TGradientFill::CreateFillStyle(NullableTDrawingRelativeRect{}, fill.Rotate, TDrawingTileFlip::None,
                                        std::move(stops), std::move(gradient));
}

// The picture the part reader resolved (empty without one).
IBlip ReadVmlFillBlip(const TVmlFill& fill) {
  return TBlip::CreateBlip(0, fill.PictureBytes, std::u16string(), fill.PictureContentType);
}

// Tiled for "tile" and "pattern", stretched over the whole shape for "frame".
std::unique_ptr<TBlipFillMode> CreateVmlPictureFillMode(bool tiled) {
  if (tiled)
    return std::make_unique<TBlipFillTile>(TDrawingRectAlign::TopLeft, TFlipMode::None, 0, 0, 1.0, 1.0);
  return std::make_unique<TBlipFillStretch>(TDrawingRelativeRect::Create(0, 0, 0, 0));
}

IFillStyle PictureStyle(const TVmlFill& fill) {
  // Everything but Frame is tiled, and VmlFillStyle sends only Frame, Pattern and Tile here, so
  // Pattern and Tile share one mode.
  return TBlipFill::CreateFillStyle(0, fill.Rotate, ReadVmlFillBlip(fill), std::nullopt,
                                    CreateVmlPictureFillMode(VmlFillType(fill.Type) != TVmlFillType::Frame));
}

// A solid fill of the fill's own colour; else the shape's colour (nil without one).
IFillStyle ParseVmlSolidFillOr(const TVmlFill& fill, const TDrawingColor* source,
                               const IWorkbookColors* colors) {
  // The fill's own colour wins over the shape's. Null tells the caller that there is no style to
  // put in place of what it has.
  if (fill.ColorGiven) return TSolidFill::CreateFillStyle(VmlDrawingColor(fill.Color, colors));
  return source ? TSolidFill::CreateFillStyle(*source) : nullptr;
}

}  // namespace

IFillStyle VmlFillStyle(const TVmlFill& fill, const TDrawingColor* source, const IWorkbookColors* colors) {
  // Tested before the type, so a fill that is switched off gives an explicit no-fill whatever
  // gradient or picture it names.
  if (!fill.On) return TNoFill::CreateFillStyle();
  switch (VmlFillType(fill.Type)) {
    case TVmlFillType::Gradient:
    case TVmlFillType::GradientRadial:
      return GradientStyle(fill, colors);
    case TVmlFillType::Frame:
    case TVmlFillType::Pattern:
    case TVmlFillType::Tile:
      return PictureStyle(fill);
    // Solid fills and any type without a case of its own end here.
    default:
      return ParseVmlSolidFillOr(fill, source, colors);
  }
}

IShapeFill VmlShapeFill(const TVmlShape& shape, const IWorkbookColors* colors) {
  IShapeFill result;
  std::optional<TDrawingColor> source;
  // The colour is stored even when the shape is not filled, with the flag saying so. A filled
  // shape without a colour matches neither branch and leaves the result null.
  if (shape.FillColor) {
    source = VmlDrawingColor(*shape.FillColor, colors);
    result = TShapeFill::CreateShapeFill(shape.Filled, TSolidFill::CreateFillStyle(*source));
  } else if (!shape.Filled) {
    result = TShapeFill::CreateShapeFill(false, TNoFill::CreateFillStyle());
  }
  if (!shape.Fill) return result;
  const TVmlFill& fill = *shape.Fill;
  // The shape's colour is the source of a v:fill only while the shape is filled with it.
  const TDrawingColor* solidSource = shape.Filled && source ? &*source : nullptr;
  // A style from the v:fill replaces the one above and marks the shape as filled, even where
  // shape.Filled is false. A null style leaves the earlier result standing.
  if (IFillStyle style = VmlFillStyle(fill, solidSource, colors))
    result = TShapeFill::CreateShapeFill(true, std::move(style));
  // Opacity without any fill has nothing to act on, and the cast below lets only solid styles
  // through, so gradients and pictures keep their colours unchanged.
  if (fill.Opacity && result) {
    if (const auto* solid = dynamic_cast<const TSolidFill*>(result->GetFillStyle().get())) {
      // Opacity counts in 65536ths: 65536 gives an alpha of 1.0 and 32768 gives 0.5.
      const TColorTransform alpha =
          TColorTransform::Create(TColorTransformType::Alpha, *fill.Opacity / 65536.0);
      // The fill is rebuilt with its filled flag carried over. The solid style belongs to the old
      // result, so its colour is read before the assignment lets that go.
      result = TShapeFill::CreateShapeFill(
          result->GetFilled(),
          TSolidFill::CreateFillStyle(TDrawingColor::AddTransforms(solid->GetColor(), {alpha})));
    }
  }
  return result;
}

IShapeLine VmlShapeLine(const TVmlShape& shape, const IWorkbookColors* colors) {
  // Each property is set only when the shape gives it; the others keep the defaults of
  // TLineStyleProps.
  TLineStyleProps props;
  if (shape.StrokeWeight) props.Width = static_cast<int32_t>(*shape.StrokeWeight);
  if (shape.EndCap) props.LineCap = static_cast<TLineCap>(*shape.EndCap);
  if (shape.LineStyle) props.CompoundLineType = static_cast<TCompoundLineType>(*shape.LineStyle);
  if (shape.DashStyle) props.Dashing = static_cast<TLineDashing>(*shape.DashStyle);
  if (shape.JoinStyle) props.LineJoin = static_cast<TLineJoin>(*shape.JoinStyle);
  // The line style is built for an unstroked shape too, so its colour and weight survive with the
  // stroked flag off.
  return TShapeLine::CreateShapeLine(
      shape.Stroked, TLineStyle::CreateLineStyle(
                         TSolidFill::CreateFillStyle(VmlDrawingColor(shape.StrokeColor, colors)), props));
}

IEffectStyle VmlShapeEffects(const TVmlShape& shape, const IWorkbookColors* colors) {
  // Null rather than an empty effect style, so a shape without a shadow carries no effects of its
  // own.
  if (!shape.Shadow) return nullptr;
  IEffectStyle effects = TEffectStyle::CreateEffectStyle();
  // At 45 degrees a distance of 35921 EMU is about 25400 EMU along each axis, which is 2 points at
  // 12700 EMU a point.
  effects->GetEffectList()->OuterShadow =
      std::make_unique<TOuterShadowEffect>(VmlDrawingColor(*shape.Shadow, colors), 0, 35921, 45.0, 1.0, 1.0,
                                           0, 0, TDrawingRectAlign::Center, false);
  return effects;
}

}  // namespace workbook
