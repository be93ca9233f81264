/*
 * Implements ordering, equality and hashing for the base and solid fills, picture-fill modes and
 * relative rectangles, and maps alignments to and from their DrawingML names. Static helpers
 * settle null pointers first, then kinds, and only then hand two objects of one kind to a virtual
 * comparison. Results are negative, zero or positive.
 */
#include "workbook/drawingml/drawing_fill_base.h"

#include <cmath>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

int32_t TFillStyle::CompareTo(const TFillStyle* other) const {
  if (!other) return 1;
  // Kinds must be told apart before the virtual call: an override such as the gradient fill's
  // casts its argument without checking it.
  if (int32_t c = CompareInt(static_cast<int32_t>(kind_), static_cast<int32_t>(other->kind_))) return c;
  return CompareSameKind(*other);
}

bool FillsEqual(const TFillStyle* a, const TFillStyle* b) {
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

int32_t CompareFills(const TFillStyle* a, const TFillStyle* b) {
  // CompareTo cannot be called on a null left side, so that case is settled here; a null right
  // side is left to CompareTo, which returns 1.
  if (!a) return b ? -1 : 0;
  return a->CompareTo(b);
}

IFillStyle TSolidFill::ReplacePlaceholderColor(const TDrawingColor& color) const {
  return std::make_shared<TSolidFill>(color_.ReplacePlaceholder(color));
}

bool TSolidFill::Equals(const TFillStyle& o) const {
  auto* s = dynamic_cast<const TSolidFill*>(&o);
  return s && TFillStyle::Equals(o) && color_.Equals(s->color_);
}

size_t TSolidFill::GetHashCode() const { return HashMix(TFillStyle::GetHashCode(), color_.GetHashCode()); }

int32_t TSolidFill::CompareSameKind(const TFillStyle& other) const {
  auto* s = dynamic_cast<const TSolidFill*>(&other);
  // The kind alone does not prove the class, since the base class can be built with any kind; such
  // a pair ranks as equal.
  if (!s) return 0;
  return color_.CompareTo(s->color_);
}

int32_t TBlipFillMode::CompareModes(const TBlipFillMode* a, const TBlipFillMode* b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (int32_t c = CompareInt(a->ModeKind(), b->ModeKind())) return c;
  return a->CompareTo(b);
}

bool TBlipFillMode::ModesEqual(const TBlipFillMode* a, const TBlipFillMode* b) {
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

TDrawingRectAlign DrawingRectAlignOfName(const std::u16string& name, TDrawingRectAlign fallback) {
  namespace T = TXlsxTag;
  static const TWordValues kWords{T::tl, T::t, T::tr, T::l, T::ctr, T::r, T::bl, T::b, T::br};
  // The position of the word is the enum value, so kWords must keep the order of
  // TDrawingRectAlign: "ctr" is at index 4, which is Center.
  const int32_t i = kWords.Value(name, -1);
  return i < 0 ? fallback : static_cast<TDrawingRectAlign>(i);
}

std::u16string DrawingRectAlignName(TDrawingRectAlign align) {
  static const char16_t* const kNames[9] = {u"tl", u"t", u"tr", u"l", u"ctr", u"r", u"bl", u"b", u"br"};
  const int32_t a = static_cast<int32_t>(align);
  // A value cast from outside 0 to 8 is written as "b".
  return a >= 0 && a < 9 ? kNames[a] : u"b";
}

TDrawingRelativeRect TDrawingRelativeRect::Create(double left, double top, double right, double bottom) {
  // NaN compares unequal even to itself, which would break Equals, so each non-finite edge becomes
  // 0.
  auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
  return TDrawingRelativeRect{finite(left), finite(top), finite(right), finite(bottom)};
}

int32_t TDrawingRelativeRect::CompareTo(const TDrawingRelativeRect& o) const {
  if (int32_t c = CompareRounded(Left, o.Left)) return c;
  if (int32_t c = CompareRounded(Top, o.Top)) return c;
  if (int32_t c = CompareRounded(Right, o.Right)) return c;
  return CompareRounded(Bottom, o.Bottom);
}

bool TDrawingRelativeRect::Equals(const TDrawingRelativeRect& o) const {
  return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
}

size_t TDrawingRelativeRect::GetHashCode() const {
  return HashMix(HashMix(HashMix(HashRounded(Left), HashRounded(Top)), HashRounded(Right)),
                 HashRounded(Bottom));
}

}  // namespace workbook
