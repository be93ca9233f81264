/*
 * Holds the style lists of a theme's format scheme, copies and compares them, and builds the
 * styles of the default theme. The default styles are drawn in the placeholder colour, and
 * GetResolved on a fill or line list puts a real colour in its place when a shape uses an entry.
 * Entries are found by position and may be nil, so copying keeps the gaps. A scheme owns its four
 * lists, which exist from construction on, and the fill lists are checked against the built
 * defaults to tell whether the scheme is still the default one.
 */
#include "workbook/drawingml/theme_format_scheme.h"

#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

// Being defined here, it lets the TStyleList template in the header raise the error without
// including the platform errors there.
void RaiseStyleIndexOutOfBounds() { throw EArgumentOutOfRangeException("Index out of bounds"); }

IEffectStyle TEffectStyle::Clone() const {
  auto s = std::make_shared<TEffectStyle>();
  // A style without properties stays without them in the copy, which matters because Equals treats
  // absent and present properties as different.
  if (properties_) s->properties_ = properties_->Clone();
  s->scene3D_ = scene3D_;
  s->shape3D_ = shape3D_;
  return s;
}

void TEffectStyle::EnsureEffectProperties() {
  if (!properties_) properties_ = TEffectProperties::CreateEffectProperties();
}

// Asking for the list can change the style: missing properties and a missing effect list are
// created on the way. A style that had no properties then no longer equals one without them, so
// code that only wants to look should use GetEffectProperties or HasOuterShadow.
TEffectList* TEffectStyle::GetEffectList() {
  EnsureEffectProperties();
  if (!properties_->GetEffectList()) properties_->SetEffectList(std::make_unique<TEffectList>());
  return properties_->GetEffectList();
}

bool TEffectStyle::HasOuterShadow() const {
  return properties_ && properties_->GetEffectList() && properties_->GetEffectList()->OuterShadow;
}

bool TEffectStyle::Equals(const TEffectStyle& o) const {
  // With properties here, the other side's pointer, which may be nil, goes to their Equals;
  // without them, the other side must have none either.
  const bool same = properties_ ? properties_->Equals(o.properties_.get()) : !o.properties_;
  return same && scene3D_ == o.scene3D_ && shape3D_ == o.shape3D_;
}

size_t TEffectStyle::GetHashCode() const {
  std::hash<std::u16string> h;
  return HashMix(HashMix(properties_ ? properties_->GetHashCode() : 0, h(scene3D_)), h(shape3D_));
}

IFillStyle TFillStyleList::GetResolved(int32_t index, const TDrawingColor& color) const {
  const IFillStyle& f = GetItem(index);
  return f ? f->ReplacePlaceholderColor(color) : nullptr;
}

std::unique_ptr<TFillStyleList> TFillStyleList::Clone() const {
  auto l = std::make_unique<TFillStyleList>();
  // A nil entry is added as nil rather than skipped, since dropping it would shift the index of
  // each style after it.
  for (const IFillStyle& f : items_) l->Add(f ? f->CloneFill() : nullptr);
  return l;
}

// A list counts as default when its entries match the built styles at the same positions. Nil
// entries are passed over and a shorter list is enough, so an empty list is default, as is one
// holding just the first two default fills. Four or more entries are never default.
bool TFillStyleList::IsDefault(bool background) const {
  if (Count() >= 4) return false;
  for (int32_t i = 0; i < Count() && i < 3; ++i) {
    const IFillStyle& f = items_[static_cast<size_t>(i)];
    if (!f) continue;
    if (!f->Equals(*(background ? DefaultBackgroundFillStyle(i) : DefaultFillStyle(i)))) return false;
  }
  return true;
}

// Gives only the fill of the line, recoloured; width, dashes and the other line settings have to
// be read from the entry itself.
IFillStyle TLineStyleList::GetResolved(int32_t index, const TDrawingColor& color) const {
  const ILineStyle& l = GetItem(index);
  return l ? l->GetFillWithColor(color) : nullptr;
}

std::unique_ptr<TLineStyleList> TLineStyleList::Clone() const {
  auto l = std::make_unique<TLineStyleList>();
  for (const ILineStyle& s : items_) l->Add(s ? s->CloneLine() : nullptr);
  return l;
}

std::unique_ptr<TEffectStyleList> TEffectStyleList::Clone() const {
  auto l = std::make_unique<TEffectStyleList>();
  for (const IEffectStyle& s : items_) l->Add(s ? s->Clone() : nullptr);
  return l;
}

namespace {

using Kind = TColorTransformType;

// A gradient stop in the placeholder colour, with the transforms handed on in the order listed.
TDrawingGradientStop Stop(double position, const std::vector<TColorTransform>& transforms) {
  return TDrawingGradientStop::Create(
      position, TDrawingColor::WithTransforms(TDrawingColor::FromTheme(PlaceholderSchemeColor), transforms));
}

TColorTransform Tr(Kind kind, double value) { return TColorTransform::Create(kind, value); }

IFillStyle Linear(std::vector<TDrawingGradientStop> stops, bool scaled) {
  return TGradientFill::CreateFillStyle({}, true, TDrawingTileFlip::None, std::move(stops),
                                        std::make_unique<TDrawingLinearGradient>(270, scaled));
}

IFillStyle Circle(std::vector<TDrawingGradientStop> stops, TDrawingRelativeRect to) {
  return TGradientFill::CreateFillStyle(
      {}, true, TDrawingTileFlip::None, std::move(stops),
      std::make_unique<TDrawingPathGradient>(NullableTDrawingRelativeRect::FromValue(to),
                                             TDrawingPathType::Circle));
}

IFillStyle PlaceholderSolid() {
  return TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(PlaceholderSchemeColor));
}

}  // namespace

// Index 1 runs through three stops at 0, 0.35 and 1, with tints 0.5, 0.37 and 0.15. An index
// outside 0 to 2, negative ones included, gives no fill instead of raising as GetItem does.
IFillStyle DefaultFillStyle(int32_t index) {
  switch (index) {
    case 0:
      return PlaceholderSolid();
    case 1:
      return Linear({Stop(0, {Tr(Kind::Tint, 0.5), Tr(Kind::SatMod, 3.0)}),
                     Stop(0.35, {Tr(Kind::Tint, 0.37), Tr(Kind::SatMod, 3.0)}),
                     Stop(1.0, {Tr(Kind::Tint, 0.15), Tr(Kind::SatMod, 3.5)})},
                    true);
    case 2:
      return Linear({Stop(0, {Tr(Kind::Shade, 0.51), Tr(Kind::SatMod, 1.3)}),
                     Stop(0.8, {Tr(Kind::Shade, 0.93), Tr(Kind::SatMod, 1.3)}),
                     Stop(1.0, {Tr(Kind::Shade, 0.94), Tr(Kind::SatMod, 1.35)})},
                    false);
  }
  return TNoFill::CreateFillStyle();
}

// Index 0 is the same solid fill as in DefaultFillStyle, so the background flag of IsDefault makes
// a difference only at positions 1 and 2.
IFillStyle DefaultBackgroundFillStyle(int32_t index) {
  switch (index) {
    case 0:
      return PlaceholderSolid();
    case 1:
      return Circle({Stop(0, {Tr(Kind::Tint, 0.4), Tr(Kind::SatMod, 3.5)}),
                     Stop(0.4, {Tr(Kind::Tint, 0.45), Tr(Kind::Shade, 0.99), Tr(Kind::SatMod, 3.5)}),
                     Stop(1.0, {Tr(Kind::Shade, 0.2), Tr(Kind::SatMod, 2.55)})},
                    TDrawingRelativeRect::Create(0.5, -0.8, 0.5, 1.8));
    case 2:
      return Circle({Stop(0, {Tr(Kind::Tint, 0.8), Tr(Kind::SatMod, 3.0)}),
                     Stop(1.0, {Tr(Kind::Shade, 0.3), Tr(Kind::SatMod, 2.0)})},
                    TDrawingRelativeRect::Create(0.5, 0.5, 0.5, 0.5));
  }
  return TNoFill::CreateFillStyle();
}

ILineStyle DefaultLineStyle(int32_t index) {
  // This test also guards the width table below, which has entries for 0 to 2 only.
  if (index < 0 || index > 2) {
    TLineStyleProps none;
    none.Width = 0;
    return TLineStyle::CreateLineStyle(TNoFill::CreateFillStyle(), none);
  }
  static const int32_t kWidths[3] = {TLineStyle::DefaultWidth, 25400, 38100};
  TLineStyleProps p;
  p.Width = kWidths[index];
  p.PenAlignment = TPenAlignment::Center;
  p.LineCap = TLineCap::Flat;
  p.CompoundLineType = TCompoundLineType::Single;
  p.Dashing = TLineDashing::Solid;
  TDrawingColor color = TDrawingColor::FromTheme(PlaceholderSchemeColor);
  // Only the first line changes the placeholder colour, with shade 0.95 and saturation factor
  // 1.05; the two wider ones use it plain.
  if (index == 0)
    color = TDrawingColor::WithTransforms(color, {Tr(Kind::Shade, 0.95), Tr(Kind::SatMod, 1.05)});
  return TLineStyle::CreateLineStyle(TSolidFill::CreateFillStyle(color), p);
}

TThemeFormatScheme::TThemeFormatScheme()
    : fills_(std::make_unique<TFillStyleList>()),
      lines_(std::make_unique<TLineStyleList>()),
      effects_(std::make_unique<TEffectStyleList>()),
      backgroundFills_(std::make_unique<TFillStyleList>()) {}

// A nil list is replaced by an empty one, because the accessors, Clone and Clear dereference all
// four without a check.
TThemeFormatScheme::TThemeFormatScheme(const std::u16string& name, std::unique_ptr<TFillStyleList> fills,
                                       std::unique_ptr<TLineStyleList> lines,
                                       std::unique_ptr<TEffectStyleList> effects,
                                       std::unique_ptr<TFillStyleList> backgroundFills)
    : name_(name),
      fills_(fills ? std::move(fills) : std::make_unique<TFillStyleList>()),
      lines_(lines ? std::move(lines) : std::make_unique<TLineStyleList>()),
      effects_(effects ? std::move(effects) : std::make_unique<TEffectStyleList>()),
      backgroundFills_(backgroundFills ? std::move(backgroundFills) : std::make_unique<TFillStyleList>()) {}

std::shared_ptr<IThemeFormatScheme> TThemeFormatScheme::Clone() const {
  return std::make_shared<TThemeFormatScheme>(name_, fills_->Clone(), lines_->Clone(), effects_->Clone(),
                                              backgroundFills_->Clone());
}

// Empties the lists but keeps the list objects, so references got from the accessors stay valid.
// The name stays too.
void TThemeFormatScheme::Clear() {
  fills_->Clear();
  lines_->Clear();
  effects_->Clear();
  backgroundFills_->Clear();
}

// Only the name and the two fill lists decide; changed line or effect styles do not make the
// scheme count as non-default.
bool TThemeFormatScheme::IsDefault() const {
  static const TTagSwitch kNames{TXlsxTag::Office};
  return kNames(name_) == TXlsxTag::Office && fills_->IsDefault(false) && backgroundFills_->IsDefault(true);
}

}  // namespace workbook
