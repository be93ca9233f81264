#include "workbook/drawingml/drawing_fill_base.h"

#include <cmath>
#include <functional>

namespace workbook {

namespace {
int32_t Cmp(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
int32_t CmpDouble(double a, double b) {
  const double tolerance = std::max(1e-12 * std::min(std::fabs(a), std::fabs(b)), 1e-12);
  if (std::fabs(a - b) <= tolerance) return 0;
  return a < b ? -1 : 1;
}
size_t Mix(size_t seed, size_t v) { return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2)); }
}  // namespace

int32_t TDrawingColor::CompareTo(const TDrawingColor& o) const {
  if (int32_t c = Cmp(static_cast<int64_t>(Kind), static_cast<int64_t>(o.Kind))) return c;
  if (int32_t c = Cmp(Value, o.Value)) return c;
  if (int32_t c = Cmp(static_cast<int64_t>(Transforms.size()), static_cast<int64_t>(o.Transforms.size())))
    return c;
  for (size_t i = 0; i < Transforms.size(); ++i)
    if (int32_t c = Transforms[i].CompareTo(o.Transforms[i])) return c;
  return 0;
}

size_t TDrawingColor::GetHashCode() const {
  size_t h = Mix(static_cast<size_t>(Kind), static_cast<size_t>(Value));
  for (const auto& t : Transforms) h = Mix(Mix(h, static_cast<size_t>(t.Kind)), std::hash<double>()(t.Value));
  return h;
}

TDrawingColor TDrawingColor::ReplacePlaceholder(const TDrawingColor& color, int64_t placeholder) const {
  if (Kind != TDrawingColorType::Theme || Value != placeholder) return *this;
  TDrawingColor out = color;
  out.Transforms.insert(out.Transforms.end(), Transforms.begin(), Transforms.end());
  return out;
}

int32_t TFillStyle::CompareTo(const TFillStyle* other) const {
  if (!other) return -1;
  return Cmp(static_cast<int64_t>(kind_), static_cast<int64_t>(other->kind_));
}

int32_t TDrawingRelativeRect::CompareTo(const TDrawingRelativeRect& o) const {
  if (int32_t c = CmpDouble(Left, o.Left)) return c;
  if (int32_t c = CmpDouble(Top, o.Top)) return c;
  if (int32_t c = CmpDouble(Right, o.Right)) return c;
  return CmpDouble(Bottom, o.Bottom);
}

size_t TDrawingRelativeRect::GetHashCode() const {
  std::hash<double> h;
  return Mix(Mix(Mix(h(Left), h(Top)), h(Right)), h(Bottom));
}

}  // namespace workbook
