/*
 * Translates the numeric options of an escher shape into DrawingML lines, shadows and preset
 * geometry, and computes arrow adjust values for the way back. Option numbers are mostly narrowed
 * to signed 32 bits first, then scaled: 12700 EMU per point for shadow offsets, 21600 against
 * 100000 for adjust values. Geometry is built in two steps: BuildPresetGeometry collects the
 * converted adjust values under the preset's name, and GeometryInstance then turns that into a
 * full copy of the preset. Block arrows take a separate path because their head length depends on
 * the shape's proportions.
 */
#include "workbook/drawingml/escher_shape_values.h"

#include <algorithm>
#include <cmath>

#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/drawingml/shape_geometry_reader.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

namespace {

constexpr double kPi = 3.141592653589793;

// Escher option ids.
constexpr int32_t kAdjustValue = 327, kAdjust2Value = 328;
constexpr int32_t kLineColor = 448, kLineWidth = 459, kLineMiterLimit = 460, kLineStyle = 461,
                  kLineDashing = 462, kLineJoinStyle = 470, kLineEndCapStyle = 471, kLineFlags = 511;
constexpr int32_t kShadowColor = 513, kShadowOpacity = 516, kShadowOffsetX = 517, kShadowOffsetY = 518,
                  kShadowFlags = 575;
// Equals 2 points at 12700 EMU each.
constexpr int64_t kDefaultShadowOffset = 25400;

// Keeps the low 32 bits and reads them as signed, so a negative offset held as 4294954596 comes
// out as -12700.
int32_t Signed32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Nearest, ties to even; 0 for a value beyond 32 bits.
int32_t Round32(double v) {
  const double r = RoundHalfEven(v);
  // NaN and infinity also give 0, which keeps the cast to 32 bits defined.
  return std::isfinite(r) && std::fabs(r) < 2147483647.0 ? static_cast<int32_t>(r) : 0;
}

// Gives both offsets in points; a missing one counts as 2.
void ShadowOffsets(const TShapeOptionList& o, double& dx, double& dy) {
  dx = Signed32(o.GetNumber(kShadowOffsetX, kDefaultShadowOffset)) / 12700.0;
  dy = Signed32(o.GetNumber(kShadowOffsetY, kDefaultShadowOffset)) / 12700.0;
}

// Shape types whose length is measured along the height instead of the width.
bool IsVerticalArrow(int32_t t) { return t == 67 || t == 68 || t == 70 || t == 79 || t == 80 || t == 82; }
// Shape types whose head value is used as it stands; for the others it is counted from the far
// end, as 21600 minus the value.
bool KeepsArrowValue(int32_t t) { return t == 66 || t == 68 || t == 69 || t == 70 || t == 77 || t == 79; }

}  // namespace

TDrawingColor DecodeEscherRgb(uint32_t value) {
  // With any bit of the top byte set, the value is not a plain colour. Otherwise red sits in the
  // lowest byte, so 0x000000FF is pure red.
  if (value & 0xFF000000u) return TDrawingColor::EmptyColor();
  return TDrawingColor::FromRgb(static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                static_cast<uint8_t>(value >> 16));
}

// ---- shadow

bool IsShadowOn(const TShapeOptionList& options) { return options.GetFlagBit(kShadowFlags, false, 1); }

int64_t GetShadowDistance(const TShapeOptionList& options) {
  double dx = 0, dy = 0;
  ShadowOffsets(options, dx, dy);
  // The default offsets of 2 points each give sqrt(8) * 12700, rounded to 35921 EMU.
  return static_cast<int64_t>(RoundHalfEven(std::sqrt(dx * dx + dy * dy) * 12700));
}

double GetShadowDirection(const TShapeOptionList& options) {
  double dx = 0, dy = 0;
  ShadowOffsets(options, dx, dy);
  if (dx == 0 && dy == 0) return 0;
  // The angle runs from -180 to 180 and is not shifted to 0..360: the default offsets give 45, and
  // a shadow straight up gives -90.
  return std::atan2(dy, dx) * 180 / kPi;
}

TDrawingColor GetShadowColor(const TShapeOptionList& options, const TEscherColorDecoder& decode) {
  TDrawingColor color = decode(static_cast<uint32_t>(options.GetNumber(kShadowColor, 0)));
  const double opacity = options.GetFixed(kShadowOpacity, 1.0);
  // Full opacity adds no transform, so the decoded colour stays as it was.
  if (opacity < 1.0)
    color =
        TDrawingColor::AddTransforms(color, {TColorTransform::Create(TColorTransformType::Alpha, opacity)});
  return color;
}

IEffectStyle EscherShadowEffects(const TShapeOptionList& options, const TEscherColorDecoder& decode) {
  if (!IsShadowOn(options)) return nullptr;
  const TDrawingColor color = GetShadowColor(options, decode);
  IEffectStyle style = TEffectStyle::CreateEffectStyle();
  TEffectList* list = style->GetEffectList();
  if (!list) return nullptr;
  list->OuterShadow =
      std::make_unique<TOuterShadowEffect>(color, 0, GetShadowDistance(options), GetShadowDirection(options),
                                           1.0, 1.0, 0.0, 0.0, TDrawingRectAlign::Center, false);
  return style;
}

// ---- line

IShapeLine GetLineEx(const TShapeOptionList& o, const TEscherColorDecoder& decode, bool mustDraw,
                     bool lineDefault, bool force) {
  // Without force, a line exists only if its colour option is set; with force, a missing colour
  // goes to the decoder as 0.
  if (!force && !o.GetValue(kLineColor).HasValue()) return nullptr;
  const bool on = o.GetFlagBit(kLineFlags, lineDefault, 3);
  // With mustDraw a line that is off is still built, and carries its off state into
  // CreateShapeLine.
  if (!mustDraw && !on) return nullptr;
  TLineStyleProps props;
  // A stored width wins and a forced line gets the default; otherwise the width keeps whatever
  // TLineStyleProps starts with.
  if (o.GetValue(kLineWidth).HasValue())
    props.Width = Signed32(o.GetNumber(kLineWidth, TLineStyle::DefaultWidth));
  else if (force)
    props.Width = TLineStyle::DefaultWidth;
  const TDrawingColor color = decode(static_cast<uint32_t>(o.GetNumber(kLineColor, 0)));
  // An empty colour drops the line, unless mustDraw asks for one regardless.
  if (!mustDraw && color == TDrawingColor::EmptyColor()) return nullptr;
  // Inset needs both bits. Their defaults differ, so with neither stored the pen is centred.
  const bool inset = o.GetFlagBit(kLineFlags, false, 6) && o.GetFlagBit(kLineFlags, true, 5);
  props.PenAlignment = inset ? TPenAlignment::Inset : TPenAlignment::Center;
  // The stored numbers are cast straight to the enums here and below, so renumbering an enumerator
  // would change how existing lines are read.
  props.LineCap = static_cast<TLineCap>(Signed32(o.GetNumber(kLineEndCapStyle, 2)));
  props.CompoundLineType = static_cast<TCompoundLineType>(Signed32(o.GetNumber(kLineStyle, 0)));
  props.Dashing = static_cast<TLineDashing>(Signed32(o.GetNumber(kLineDashing, 0)));
  props.LineJoin = static_cast<TLineJoin>(Signed32(o.GetNumber(kLineJoinStyle, 1)));
  if (o.GetValue(kLineMiterLimit).HasValue()) props.MiterLimit = o.GetFixed(kLineMiterLimit, 0);
  return TShapeLine::CreateShapeLine(on,
                                     TLineStyle::CreateLineStyle(TSolidFill::CreateFillStyle(color), props));
}

// ---- geometry

bool IsEscherArrowShape(int32_t t) {
  return t == 13 || t == 1021 || t == 14 || t == 66 || t == 67 || t == 68 || t == 69 || t == 70 || t == 93 ||
         t == 94;
}

int32_t ConvertArrowAdjust(int32_t shapeType, double value, double width, double height) {
  // Rules out a division by a zero shorter side below.
  if (width == 0 || height == 0) return 0;
  const double length = IsVerticalArrow(shapeType) ? height : width;
  const double side = width < height ? width : height;
  const double a = KeepsArrowValue(shapeType) ? value : 21600 - value;
  // Scales from 21600ths of the length to 100000ths of the shorter side. Type 13 with value 16200
  // on a 200 by 100 shape: 21600 - 16200 = 5400, a quarter of the length, and 0.25 * 100000 * 200
  // / 100 = 50000.
  return Round32(a / 21600 * 100000 * length / side);
}

std::optional<TArrowAdjustValues> ArrowAdjustValuesForSaving(int32_t shapeType, int32_t adjustValue,
                                                             int32_t adjust2Value, double width,
                                                             double height) {
  if (!IsEscherArrowShape(shapeType)) return std::nullopt;
  TArrowAdjustValues v;
  // Type 70 uses the two ids the other way round, as it does in ConvertAdjustValue.
  v.ShaftId = shapeType == 70 ? kAdjust2Value : kAdjustValue;
  v.HeadId = shapeType == 70 ? kAdjustValue : kAdjust2Value;
  const double length = IsVerticalArrow(shapeType) ? height : width;
  const double side = width < height ? width : height;
  if (length > 0) {
    // Reverses ConvertArrowAdjust: 10800 on a 200 by 100 shape gives 10800 / 200 * 100 = 5400, and
    // type 13 then stores 21600 - 5400 = 16200. The clamp keeps the head within the shape's
    // length.
    const double head = std::clamp(adjust2Value / length * side, 0.0, 21600.0);
    v.HeadStart = Round32(head);
    if (!KeepsArrowValue(shapeType)) v.HeadStart = 21600 - v.HeadStart;
  }
  // Half the shaft's width is taken off the middle line at 10800, so a width of 10800 puts the
  // edge at 5400.
  v.ShaftEdge = 10800 - adjustValue / 2;
  return v;
}

// For the two adjust ids of a block arrow the value argument is ignored and the number is read
// from the options again. The shaft comes from option 328 and the head from 327, whichever id was
// asked for, so an edge of 5400 yields a shaft of 50000.
int32_t ConvertAdjustValue(int32_t shapeType, int32_t propertyId, double value,
                           const TShapeOptionList& options, double width, double height) {
  if (IsEscherArrowShape(shapeType)) {
    const int32_t headId = shapeType == 70 ? kAdjustValue : kAdjust2Value;
    const int32_t shaftId = shapeType == 70 ? kAdjust2Value : kAdjustValue;
    if (propertyId == shaftId)
      return Round32((10800 - Signed32(options.GetNumber(kAdjust2Value, 5400))) / 10800.0 * 100000);
    if (propertyId == headId)
      return ConvertArrowAdjust(shapeType, Signed32(options.GetNumber(kAdjustValue, 0)), width, height);
  }
  // 0.216 is 21600 / 100000, so 5400 becomes 25000.
  return Round32(value / 0.216);
}

IShapeGeom BuildPresetGeometry(const std::u16string& presetName, int32_t shapeType,
                               const TShapeOptionList& options, double width, double height) {
  const TShapePresetMap& presets = TShapePresets::GetPresets();
  auto it = presets.find(presetName);
  if (it == presets.end()) return nullptr;
  IShapeGeom g = TShapeGeom::Create(presetName);
  const TShapeGuideList& own = it->second->GetAdjustValues();
  for (int32_t i = 0; i < own.Count(); ++i) {
    const IShapeGuide& guide = own.GetItem(i);
    int32_t id = 0;
    // Guides without an escher property id are skipped, so the result carries no adjust value for
    // them.
    if (!guide || !AdjustNameToPropertyId(guide->GetName(), id)) continue;
    double escher = 0;
    if (options.GetValue(id).HasValue()) {
      escher = Signed32(options.GetNumber(id, 0));
    } else {
      // The preset's value, evaluated once on its own.
      TShapeGeom scratch(u"");
      const double v = TShapeGuide::Create(u"", guide->GetFormula().Clone(scratch))
                           ->Evaluate(0, TDrawingRelativeRect{}, TGeomStamp::New());
      // Brought to the escher scale because ConvertAdjustValue expects it. A preset value of 16667
      // becomes 3600 and converts back to 16667.
      escher = RoundHalfEven(v * 0.216);
    }
    g->GetAdjustValues().Add(TShapeGuide::Create(
        guide->GetName(),
        std::make_unique<TShapeVal>(ConvertAdjustValue(shapeType, id, escher, options, width, height))));
  }
  return g;
}

IShapeGeom EscherShapeGeometry(int32_t shapeType, const TShapeOptionList& options, double width,
                               double height) {
  const std::u16string name = ShapeTypeToPresetName(shapeType);
  if (name.empty()) return nullptr;
  // The built geometry has only a name and adjust values; this step supplies the preset's guides
  // and paths, and passes nil through for an unknown preset.
  return GeometryInstance(BuildPresetGeometry(name, shapeType, options, width, height));
}

IShapeGeom GeometryInstance(const IShapeGeom& geometry) {
  if (!geometry) return nullptr;
  if (geometry->GetName().empty()) return geometry->Clone();
  const TShapePresetMap& presets = TShapePresets::GetPresets();
  const auto it = presets.find(geometry->GetName());
  if (it == presets.end()) return geometry->Clone();
  return it->second->CloneWithAdjustValues(geometry->GetAdjustValues());
}

}  // namespace workbook
