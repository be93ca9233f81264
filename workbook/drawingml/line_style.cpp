/*
 * Turns line properties into their DrawingML words and back, and gives the line object its
 * construction, copying, ordering, equality and hash. Both directions of the naming go through one
 * word table per property, in which a word's position is the number of its enum value. Equality is
 * built on the ordering, and the hash reads the properties that the ordering compares, so a
 * property added to the line has to be added to the ordering as well to count in equality.
 */
#include "workbook/drawingml/line_style.h"

#include <cmath>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// Uses the enum's number as the index of the word: TLineCap::Flat is 2 and gives the third word of
// its table.
template <class E>
std::u16string NameOf(E v, const TWordValues& words) {
  return std::u16string(words.Word(static_cast<int32_t>(v)));
}

// The -1 is the answer asked for when the word is not in the table, and it becomes nothing here.
// The fifth compound word, at index 4, gives Triple.
template <class E>
std::optional<E> ValueOf(const std::u16string& name, const TWordValues& words) {
  const int32_t i = words.Value(name, -1);
  if (i < 0) return std::nullopt;
  return static_cast<E>(i);
}

// The words of each line property in the order of its values; the reader and the writer share them.
const TWordValues& PenWords() {
  // A static inside the function is built at the first call, so the tables do not depend on the
  // order in which globals of other source files are initialised.
  static const TWordValues w{T::ctr, T::in};
  return w;
}
const TWordValues& CapWords() {
  static const TWordValues w{T::rnd, T::sq, T::flat};
  return w;
}
const TWordValues& CompoundWords() {
  static const TWordValues w{T::sng, T::dbl, T::thickThin, T::thinThick, T::tri};
  return w;
}
// Eleven words for the values 0 to 10: lgDash stands at index 7, the number of LongDash. A word
// inserted before the end would shift the later ones against the enum.
const TWordValues& DashWords() {
  static const TWordValues w{T::solid, T::sysDash, T::sysDot,  T::sysDashDot, T::sysDashDotDot, T::dot,
                             T::dash,  T::lgDash,  T::dashDot, T::lgDashDot,  T::lgDashDotDot};
  return w;
}
const TWordValues& JoinWords() {
  static const TWordValues w{T::bevel, T::miter, T::round_};
  return w;
}

template <class E>
int32_t CompareEnum(const std::optional<E>& a, const std::optional<E>& b) {
  return CompareOptional(
      a, b, [](E x, E y) { return CompareInt(static_cast<int32_t>(x), static_cast<int32_t>(y)); });
}

size_t EnumHash(int32_t v) { return std::hash<int32_t>()(v); }

}  // namespace

std::u16string PenAlignmentName(TPenAlignment v) { return NameOf(v, PenWords()); }
std::optional<TPenAlignment> PenAlignmentOfName(const std::u16string& n) {
  return ValueOf<TPenAlignment>(n, PenWords());
}
std::u16string LineCapName(TLineCap v) { return NameOf(v, CapWords()); }
std::optional<TLineCap> LineCapOfName(const std::u16string& n) { return ValueOf<TLineCap>(n, CapWords()); }
std::u16string CompoundLineTypeName(TCompoundLineType v) { return NameOf(v, CompoundWords()); }
std::optional<TCompoundLineType> CompoundLineTypeOfName(const std::u16string& n) {
  return ValueOf<TCompoundLineType>(n, CompoundWords());
}
std::u16string LineDashingName(TLineDashing v) {
  const std::u16string s = NameOf(v, DashWords());
  return s.empty() ? u"solid" : s;
}
TLineDashing LineDashingOfName(const std::u16string& n) {
  return ValueOf<TLineDashing>(n, DashWords()).value_or(TLineDashing::Solid);
}
std::u16string LineJoinName(TLineJoin v) { return NameOf(v, JoinWords()); }
std::optional<TLineJoin> LineJoinOfName(const std::u16string& n) {
  return ValueOf<TLineJoin>(n, JoinWords());
}

TLineStyle::TLineStyle(IFillStyle fill, TLineStyleProps props, std::vector<std::u16string> extra)
    : fill_(std::move(fill)), props_(props), extra_(std::move(extra)) {
  // The miter comparison in CompareTo gives 0 when a side is NaN, so a NaN would rank equal to
  // every limit. NaN and the infinities therefore become an absent limit.
  if (props_.MiterLimit && !std::isfinite(*props_.MiterLimit)) props_.MiterLimit.reset();
}

// An absent width stays absent: such a line differs from one given 9525, though WidthOrDefault
// answers 9525 for both.
ILineStyle TLineStyle::CreateLineStyle(IFillStyle fill, std::optional<int32_t> width) {
  TLineStyleProps p;
  p.Width = width;
  return std::make_shared<TLineStyle>(std::move(fill), p);
}

// The constructor copies the properties and strings by value; the fill sits behind a shared
// pointer and needs its own clone.
ILineStyle TLineStyle::CloneLine() const {
  return std::make_shared<TLineStyle>(fill_ ? fill_->CloneFill() : nullptr, props_, extra_);
}

IFillStyle TLineStyle::GetFillWithColor(const TDrawingColor& color) const {
  return fill_ ? fill_->ReplacePlaceholderColor(color) : nullptr;
}

// The first property that differs decides, and the later ones are not looked at. Reordering these
// tests changes how lines sort, but not which lines are equal.
int32_t TLineStyle::CompareTo(const TLineStyle* other) const {
  if (!other) return 1;
  const TLineStyleProps& a = props_;
  const TLineStyleProps& b = other->props_;
  if (int32_t c = CompareOptional(a.Width, b.Width, [](int32_t x, int32_t y) { return CompareInt(x, y); }))
    return c;
  if (int32_t c = CompareEnum(a.PenAlignment, b.PenAlignment)) return c;
  if (int32_t c = CompareEnum(a.LineCap, b.LineCap)) return c;
  if (int32_t c = CompareEnum(a.CompoundLineType, b.CompoundLineType)) return c;
  if (int32_t c = CompareEnum(a.Dashing, b.Dashing)) return c;
  if (int32_t c = CompareEnum(a.LineJoin, b.LineJoin)) return c;
  if (int32_t c = CompareOptional(a.MiterLimit, b.MiterLimit,
                                  [](double x, double y) { return x < y ? -1 : (x > y ? 1 : 0); }))
    return c;
  auto arrows = [](const TLineArrow& x, const TLineArrow& y) { return x.CompareTo(y); };
  if (int32_t c = CompareOptional(a.HeadArrow, b.HeadArrow, arrows)) return c;
  if (int32_t c = CompareOptional(a.TailArrow, b.TailArrow, arrows)) return c;
  if (int32_t c = CompareFills(fill_.get(), other->fill_.get())) return c;
  return CompareStringArrays(extra_, other->extra_);
}

bool TLineStyle::Equals(const TLineStyle& o) const {
  return CompareTo(&o) == 0 && FillsEqual(fill_.get(), o.fill_.get());
}

size_t TLineStyle::GetHashCode() const {
  // An absent property is hashed as 0 or as the default arrow, and the extra elements are left
  // out. Lines differing only there may share a hash, and Equals still tells them apart.
  const TLineStyleProps& p = props_;
  size_t h = EnumHash(p.Width.value_or(0));
  h = HashMix(h, EnumHash(p.PenAlignment ? static_cast<int32_t>(*p.PenAlignment) : 0));
  h = HashMix(h, EnumHash(p.LineCap ? static_cast<int32_t>(*p.LineCap) : 0));
  h = HashMix(h, EnumHash(p.CompoundLineType ? static_cast<int32_t>(*p.CompoundLineType) : 0));
  h = HashMix(h, EnumHash(p.Dashing ? static_cast<int32_t>(*p.Dashing) : 0));
  h = HashMix(h, EnumHash(p.LineJoin ? static_cast<int32_t>(*p.LineJoin) : 0));
  // An absent limit and a zero of either sign go in as plain 0, because -0.0 and 0.0 compare equal
  // and have to hash alike.
  h = HashMix(h, std::hash<double>()(p.MiterLimit.value_or(0) == 0 ? 0 : *p.MiterLimit));
  h = HashMix(h, p.HeadArrow.value_or(TLineArrow::CreateDefault()).GetHashCode());
  h = HashMix(h, p.TailArrow.value_or(TLineArrow::CreateDefault()).GetHashCode());
  return HashMix(h, fill_ ? fill_->GetHashCode() : 0);
}

bool LinesEqual(const TLineStyle* a, const TLineStyle* b) {
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

}  // namespace workbook
