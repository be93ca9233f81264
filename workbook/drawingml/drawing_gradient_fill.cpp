/*
 * Builds gradient fills and compares, hashes and copies them together with their parts. The
 * constructor sorts the stops once and freezes them in a shared list, so a clone can point to the
 * same list while it gets its own copy of the gradient shape. Comparison runs from cheap to
 * costly: tile rectangle, flags, number of stops, the stops one by one, then the shape. The shape
 * repeats the pattern of the fills: rank first, then a comparison within one class.
 */
#include "workbook/drawingml/drawing_gradient_fill.h"

#include <cmath>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

const TDrawingRelativeRect& NullableTDrawingRelativeRect::Value() const {
  // Reading an absent rectangle is an error here; GetValueOrDefault is the way to get an empty one
  // instead.
  if (!Data) RaiseNoValue("NullableTDrawingRelativeRect");
  return *Data;
}

bool NullableTDrawingRelativeRect::Equals(const NullableTDrawingRelativeRect& o) const {
  // Once both sides agree on HasValue, testing one of them is enough before both are dereferenced.
  if (HasValue() != o.HasValue()) return false;
  return !HasValue() || Data->Equals(*o.Data);
}

int32_t NullableTDrawingRelativeRect::CompareTo(const NullableTDrawingRelativeRect& o) const {
  if (!HasValue()) return o.HasValue() ? -1 : 0;
  if (!o.HasValue()) return 1;
  return Data->CompareTo(*o.Data);
}

int32_t TDrawingGradientDef::CompareTo(const TDrawingGradientDef* other) const {
  if (!other) return 1;
  // CompareSameKind casts without a check, so each concrete gradient class needs a rank of its
  // own.
  if (int32_t c = CompareInt(Rank(), other->Rank())) return c;
  return CompareSameKind(*other);
}

TDrawingLinearGradient::TDrawingLinearGradient(double angle, bool scaled)
    : Angle(std::isfinite(angle) ? angle : 0), Scaled(scaled) {}

bool TDrawingLinearGradient::Equals(const TDrawingGradientDef& other) const {
  auto* o = dynamic_cast<const TDrawingLinearGradient*>(&other);
  // Equality is exact while the order rounds the angle, so two gradients can compare as 0 and
  // still not be equal.
  return o && Angle == o->Angle && Scaled == o->Scaled;
}

size_t TDrawingLinearGradient::GetHashCode() const { return HashMix(HashRounded(Angle), Scaled ? 1 : 0); }

int32_t TDrawingLinearGradient::CompareSameKind(const TDrawingGradientDef& other) const {
  const auto& o = static_cast<const TDrawingLinearGradient&>(other);
  if (int32_t c = CompareRounded(Angle, o.Angle)) return c;
  return CompareInt(Scaled ? 1 : 0, o.Scaled ? 1 : 0);
}

bool TDrawingPathGradient::Equals(const TDrawingGradientDef& other) const {
  auto* o = dynamic_cast<const TDrawingPathGradient*>(&other);
  return o && FillToRect.Equals(o->FillToRect) && Path == o->Path;
}

size_t TDrawingPathGradient::GetHashCode() const {
  // An absent rectangle hashes like an empty one. That is only a collision, because Equals still
  // tells them apart.
  return HashMix(FillToRect.GetValueOrDefault().GetHashCode(), static_cast<size_t>(Path));
}

int32_t TDrawingPathGradient::CompareSameKind(const TDrawingGradientDef& other) const {
  const auto& o = static_cast<const TDrawingPathGradient&>(other);
  if (int32_t c = FillToRect.CompareTo(o.FillToRect)) return c;
  return CompareInt(static_cast<int32_t>(Path), static_cast<int32_t>(o.Path));
}

TGradientFill::TGradientFill(NullableTDrawingRelativeRect tileRect, bool rotateWithShape,
                             TDrawingTileFlip flip, std::vector<TDrawingGradientStop> stops,
                             std::unique_ptr<TDrawingGradientDef> gradient)
    : TFillStyle(TFillStyleType::GradientFill),
      tileRect_(tileRect),
      rotateWithShape_(rotateWithShape),
      flip_(flip),
      gradient_(std::move(gradient)) {
  // The sort must come before the move into the const list, after which the stops can no longer be
  // changed.
  SortGradientStops(stops);
  stops_ = std::make_shared<const std::vector<TDrawingGradientStop>>(std::move(stops));
}

IFillStyle TGradientFill::CreateFillStyle(NullableTDrawingRelativeRect tileRect, bool rotateWithShape,
                                          TDrawingTileFlip flip, std::vector<TDrawingGradientStop> stops,
                                          std::unique_ptr<TDrawingGradientDef> gradient) {
  return std::make_shared<TGradientFill>(tileRect, rotateWithShape, flip, std::move(stops),
                                         std::move(gradient));
}

IFillStyle TGradientFill::Clone() const {
  // The constructor is given no stops, so nothing is copied or sorted; the list is attached
  // afterwards. This also keeps the order of a list that ReplacePlaceholderColor made.
  auto g =
      std::make_shared<TGradientFill>(tileRect_, rotateWithShape_, flip_, std::vector<TDrawingGradientStop>{},
                                      gradient_ ? gradient_->CloneGradient() : nullptr);
  g->stops_ = stops_;  // stops never change: shared
  return g;
}

IFillStyle TGradientFill::ReplacePlaceholderColor(const TDrawingColor& color) const {
  // Each stop keeps its position in the list: replaced colours are not re-sorted.
  std::vector<TDrawingGradientStop> stops;
  stops.reserve(stops_->size());
  for (const TDrawingGradientStop& s : *stops_)
    stops.push_back(TDrawingGradientStop::Create(s.Position(), s.Color().ReplacePlaceholder(color)));
  auto g =
      std::make_shared<TGradientFill>(tileRect_, rotateWithShape_, flip_, std::vector<TDrawingGradientStop>{},
                                      gradient_ ? gradient_->CloneGradient() : nullptr);
  // Assigned past the constructor, whose sort could reorder stops by their new colours.
  g->stops_ = std::make_shared<const std::vector<TDrawingGradientStop>>(std::move(stops));
  return g;
}

bool TGradientFill::Equals(const TFillStyle& other) const {
  auto* o = dynamic_cast<const TGradientFill*>(&other);
  if (!o || !TFillStyle::Equals(other)) return false;
  if (!tileRect_.Equals(o->tileRect_) || rotateWithShape_ != o->rotateWithShape_ || flip_ != o->flip_)
    return false;
  // The sizes must match before the loop, which indexes both lists with one counter.
  if (stops_->size() != o->stops_->size()) return false;
  for (size_t i = 0; i < stops_->size(); ++i)
    if (!(*stops_)[i].Equals((*o->stops_)[i])) return false;
  // With a shape missing on either side, the fills are equal only if both lack it.
  if (!gradient_ || !o->gradient_) return !gradient_ && !o->gradient_;
  return gradient_->Equals(*o->gradient_);
}

size_t TGradientFill::GetHashCode() const {
  size_t stops = 0;
  // XOR makes the result independent of the order of the stops, while Equals does compare them in
  // order. Equal lists therefore still hash alike.
  for (const TDrawingGradientStop& s : *stops_) stops ^= s.GetHashCode();
  size_t h = HashMix(TFillStyle::GetHashCode(), tileRect_.GetValueOrDefault().GetHashCode());
  h = HashMix(h, rotateWithShape_ ? 1 : 0);
  h = HashMix(h, static_cast<size_t>(flip_));
  h = HashMix(h, stops);
  return HashMix(h, gradient_ ? gradient_->GetHashCode() : 0);
}

int32_t TGradientFill::CompareSameKind(const TFillStyle& other) const {
  // The cast relies on TFillStyle::CompareTo having found equal kinds, so only this class may use
  // the GradientFill kind in comparisons.
  const auto& o = static_cast<const TGradientFill&>(other);
  if (int32_t c = tileRect_.CompareTo(o.tileRect_)) return c;
  if (int32_t c = CompareInt(rotateWithShape_ ? 1 : 0, o.rotateWithShape_ ? 1 : 0)) return c;
  if (int32_t c = CompareInt(static_cast<int32_t>(flip_), static_cast<int32_t>(o.flip_))) return c;
  // A fill with fewer stops orders first whatever its colours: two stops come before three. The
  // loop below can then index both lists safely.
  if (int32_t c = CompareInt(static_cast<int64_t>(stops_->size()), static_cast<int64_t>(o.stops_->size())))
    return c;
  for (size_t i = 0; i < stops_->size(); ++i)
    if (int32_t c = (*stops_)[i].CompareTo((*o.stops_)[i])) return c;
  // A missing shape orders first; CompareTo handles a missing shape on the other side by returning
  // 1.
  if (!gradient_) return o.gradient_ ? -1 : 0;
  return gradient_->CompareTo(o.gradient_.get());
}

}  // namespace workbook
