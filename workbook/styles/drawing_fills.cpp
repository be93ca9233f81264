/*
 * Gives pattern fills and the two picture placements their order, equality and hash, so that
 * styles can be told apart by value. Comparisons go field by field and stop at the first
 * difference. The hashes mix the same fields that the comparisons look at, so a field added to one
 * must be added to the other. The factories hand out fills as shared pointers.
 */
#include "workbook/styles/drawing_fills.h"

#include <cmath>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/styles/styles_common.h"

namespace workbook {

namespace {
// Compares and does not subtract, as a 64-bit difference could overflow or lose its sign in an
// int32_t.
int32_t Cmp(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }
}  // namespace

// A fill of another class gives 0, which says nothing about equality; the order counts only
// between two pattern fills.
int32_t TPatternFill::CompareSameKind(const TFillStyle& other) const {
  auto* o = dynamic_cast<const TPatternFill*>(&other);
  if (!o) return 0;
  if (int32_t c = foreground_.CompareTo(o->foreground_)) return c;
  if (int32_t c = background_.CompareTo(o->background_)) return c;
  return Cmp(pattern_, o->pattern_);
}

IFillStyle TPatternFill::ReplacePlaceholderColor(const TDrawingColor& color) const {
  return std::make_shared<TPatternFill>(foreground_.ReplacePlaceholder(color),
                                        background_.ReplacePlaceholder(color), pattern_);
}

bool TPatternFill::Equals(const TFillStyle& o) const {
  auto* p = dynamic_cast<const TPatternFill*>(&o);
  return p && TFillStyle::Equals(o) && foreground_.Equals(p->foreground_) &&
         background_.Equals(p->background_) && pattern_ == p->pattern_;
}

size_t TPatternFill::GetHashCode() const {
  return styles_detail::HashMix(
      styles_detail::HashMix(styles_detail::HashMix(TFillStyle::GetHashCode(), foreground_.GetHashCode()),
                             background_.GetHashCode()),
      static_cast<size_t>(pattern_));
}

IFillStyle NewPatternFill(const TDrawingColor& foreground, const TDrawingColor& background,
                          TDrawingPattern pattern) {
  return std::make_shared<TPatternFill>(foreground, background, pattern);
}

IFillStyle NewGroupFill() { return std::make_shared<TGroupFill>(); }

// Null sorts first, so a tile is greater than it. Against another mode the ModeKind numbers
// decide: a tile (1) against a stretch (2) gives -1.
int32_t TBlipFillTile::CompareTo(const TBlipFillMode* other) const {
  auto* o = dynamic_cast<const TBlipFillTile*>(other);
  if (!o) return other ? Cmp(ModeKind(), other->ModeKind()) : 1;
  if (int32_t c = Cmp(static_cast<int64_t>(Alignment), static_cast<int64_t>(o->Alignment))) return c;
  if (int32_t c = Cmp(static_cast<int64_t>(Flip), static_cast<int64_t>(o->Flip))) return c;
  if (int32_t c = Cmp(OffsetX, o->OffsetX)) return c;
  if (int32_t c = Cmp(OffsetY, o->OffsetY)) return c;
  // The scales compare rounded, and GetHashCode hashes them rounded too, to keep equality and hash
  // in step.
  if (int32_t c = CompareRounded(ScaleX, o->ScaleX)) return c;
  return CompareRounded(ScaleY, o->ScaleY);
}

size_t TBlipFillTile::GetHashCode() const {
  // Wider offsets still compare; only hashing refuses them, before anything is mixed.
  if (OffsetX < INT32_MIN || OffsetX > INT32_MAX || OffsetY < INT32_MIN || OffsetY > INT32_MAX)
    RaiseRangeError();
  size_t h = static_cast<size_t>(ModeKind());
  for (size_t v : {static_cast<size_t>(Alignment), static_cast<size_t>(Flip), static_cast<size_t>(OffsetX),
                   static_cast<size_t>(OffsetY), HashRounded(ScaleX), HashRounded(ScaleY)})
    h = styles_detail::HashMix(h, v);
  return h;
}

int32_t TBlipFillStretch::CompareTo(const TBlipFillMode* other) const {
  auto* o = dynamic_cast<const TBlipFillStretch*>(other);
  if (!o) return other ? Cmp(ModeKind(), other->ModeKind()) : 1;
  return FillRect.CompareTo(o->FillRect);
}

size_t TBlipFillStretch::GetHashCode() const {
  return styles_detail::HashMix(static_cast<size_t>(ModeKind()), FillRect.GetHashCode());
}

}  // namespace workbook
