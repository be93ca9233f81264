/*
 * Reads and writes the DrawingML words for blend modes and preset shadows, and gives the effect
 * classes their order, hash and deep copies. Comparing two effects settles null, identity and kind
 * here, then the class's own Visit feeds its fields one pair at a time to the visitor overloads
 * below, which collect the result. Hashing runs through the same Visit, so order and hash cover
 * the same fields. Effect lists repeat this slot by slot, and effect properties combine the list
 * with the container, with null sorted first at each level.
 */
#include "workbook/drawingml/drawing_effects.h"

#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

// Words stand in the numeric order of TOverlayBlendMode, because OverlayBlendModeOfName casts the
// value it finds straight to the enum. Reordering one without the other would silently change
// modes.
const TWordValues& BlendModeWords() {
  static const TWordValues w{T::over, T::mult, T::screen, T::darken, T::lighten};
  return w;
}

}  // namespace

TOverlayBlendMode OverlayBlendModeOfName(const std::u16string& name) {
  return static_cast<TOverlayBlendMode>(BlendModeWords().Value(name, 0));
}

// Indexes by the enum number after a range check, so a mode cast from a stray integer such as 7
// yields "over" instead of reading past the array.
std::u16string OverlayBlendModeName(TOverlayBlendMode mode) {
  static const char16_t* const kNames[5] = {u"over", u"mult", u"screen", u"darken", u"lighten"};
  const int32_t m = static_cast<int32_t>(mode);
  return m >= 0 && m < 5 ? kNames[m] : u"over";
}

// The fallback 0 is also the value of "shdw1", so callers cannot tell an unknown name from that
// preset.
TPresetShadowEffectType PresetShadowOfName(const std::u16string& name) {
  static const TWordValues kWords{T::shdw1,  T::shdw2,  T::shdw3,  T::shdw4,  T::shdw5,  T::shdw6,  T::shdw7,
                                  T::shdw8,  T::shdw9,  T::shdw10, T::shdw11, T::shdw12, T::shdw13, T::shdw14,
                                  T::shdw15, T::shdw16, T::shdw17, T::shdw18, T::shdw19, T::shdw20};
  return kWords.Value(name, 0);
}

// The first difference wins: once Result is nonzero the remaining fields are skipped. Two blurs of
// radius 5 and 7 are decided by the radius, and Grow is never compared.
void TEffectFieldCompare::operator()(int64_t a, int64_t b) {
  if (!Result) Result = CompareInt(a, b);
}
void TEffectFieldCompare::operator()(double a, double b) {
  if (!Result) Result = CompareRounded(a, b);
}
void TEffectFieldCompare::operator()(bool a, bool b) {
  if (!Result) Result = CompareInt(a ? 1 : 0, b ? 1 : 0);
}
void TEffectFieldCompare::operator()(const TDrawingColor& a, const TDrawingColor& b) {
  if (!Result) Result = a.CompareTo(b);
}
// Passes raw pointers, so a missing fill reaches CompareFills as null.
void TEffectFieldCompare::operator()(const IFillStyle& a, const IFillStyle& b) {
  if (!Result) Result = CompareFills(a.get(), b.get());
}

void TEffectFieldHash::operator()(int64_t a, int64_t) { Value = HashMix(Value, std::hash<int64_t>()(a)); }
// Must go with CompareRounded: doubles that compare equal after rounding have to hash equal too,
// which hashing the raw bits would break.
void TEffectFieldHash::operator()(double a, double) { Value = HashMix(Value, HashRounded(a)); }
void TEffectFieldHash::operator()(bool a, bool) { Value = HashMix(Value, a ? 1 : 0); }
void TEffectFieldHash::operator()(const TDrawingColor& a, const TDrawingColor&) {
  Value = HashMix(Value, a.GetHashCode());
}
// A missing fill contributes 0.
void TEffectFieldHash::operator()(const IFillStyle& a, const IFillStyle&) {
  Value = HashMix(Value, a ? a->GetHashCode() : 0);
}

int32_t TDrawingEffect::CompareTo(const TDrawingEffect* other) const {
  if (!other) return 1;
  if (other == this) return 0;
  // Kinds must be settled before CompareSameKind, which casts the other effect without checking. A
  // glow (2) therefore sorts before soft edges (7) whatever their fields hold.
  if (int32_t c = CompareInt(static_cast<int32_t>(EffectKind()), static_cast<int32_t>(other->EffectKind())))
    return c;
  return CompareSameKind(*other);
}

int32_t TDrawingEffect::CompareEffects(const TDrawingEffect* a, const TDrawingEffect* b) {
  if (!a) return b ? -1 : 0;
  return a->CompareTo(b);
}

// An empty container hashes like a missing one, although the comparison keeps them apart; that
// costs a collision, not correctness.
size_t TEffectContainer::GetHashCode() const { return Xml.empty() ? 0 : std::hash<std::u16string>()(Xml); }

int32_t TEffectContainer::CompareSameKind(const TDrawingEffect& other) const {
  const auto& o = static_cast<const TEffectContainer&>(other);
  // Compares the text itself, so graphs that differ only in whitespace are different. The result
  // of compare may be any number of either sign and is reduced to -1, 0 or 1.
  const int32_t c = Xml.compare(o.Xml);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

namespace {
// Copies through CloneValue, not the copy constructor, so that a fill overlay also clones its
// fill. An empty slot stays empty.
template <class T>
std::unique_ptr<T> CloneSlot(const std::unique_ptr<T>& e) {
  return e ? std::make_unique<T>(e->CloneValue()) : nullptr;
}
size_t SlotHash(const TDrawingEffect* e) { return e ? e->GetHashCode() : 0; }
}  // namespace

// Slots are listed by hand here, in CompareTo and in GetHashCode; a new slot has to be added to
// all three.
std::unique_ptr<TEffectList> TEffectList::Clone() const {
  auto l = std::make_unique<TEffectList>();
  l->Blur = CloneSlot(Blur);
  l->FillOverlay = CloneSlot(FillOverlay);
  l->Glow = CloneSlot(Glow);
  l->InnerShadow = CloneSlot(InnerShadow);
  l->OuterShadow = CloneSlot(OuterShadow);
  l->PresetShadow = CloneSlot(PresetShadow);
  l->Reflection = CloneSlot(Reflection);
  l->SoftEdges = CloneSlot(SoftEdges);
  return l;
}

int32_t TEffectList::CompareTo(const TEffectList* o) const {
  if (!o) return 1;
  if (o == this) return 0;
  using E = TDrawingEffect;
  if (int32_t c = E::CompareEffects(Blur.get(), o->Blur.get())) return c;
  if (int32_t c = E::CompareEffects(FillOverlay.get(), o->FillOverlay.get())) return c;
  if (int32_t c = E::CompareEffects(Glow.get(), o->Glow.get())) return c;
  if (int32_t c = E::CompareEffects(InnerShadow.get(), o->InnerShadow.get())) return c;
  if (int32_t c = E::CompareEffects(OuterShadow.get(), o->OuterShadow.get())) return c;
  if (int32_t c = E::CompareEffects(PresetShadow.get(), o->PresetShadow.get())) return c;
  if (int32_t c = E::CompareEffects(Reflection.get(), o->Reflection.get())) return c;
  return E::CompareEffects(SoftEdges.get(), o->SoftEdges.get());
}

size_t TEffectList::GetHashCode() const {
  size_t h = SlotHash(Blur.get());
  h = HashMix(h, SlotHash(FillOverlay.get()));
  h = HashMix(h, SlotHash(Glow.get()));
  h = HashMix(h, SlotHash(InnerShadow.get()));
  h = HashMix(h, SlotHash(OuterShadow.get()));
  h = HashMix(h, SlotHash(PresetShadow.get()));
  h = HashMix(h, SlotHash(Reflection.get()));
  return HashMix(h, SlotHash(SoftEdges.get()));
}

int32_t TEffectList::CompareLists(const TEffectList* a, const TEffectList* b) {
  if (!a) return b ? -1 : 0;
  return a->CompareTo(b);
}

IEffectProperties TEffectProperties::Clone() const {
  auto p = std::make_shared<TEffectProperties>();
  if (list_) p->list_ = list_->Clone();
  if (container_) p->container_ = container_->Clone();
  return p;
}

// Since lists are compared first and null precedes a value, empty properties come first, then
// those with a container, then those with a list.
int32_t TEffectProperties::CompareTo(const TEffectProperties* o) const {
  if (!o) return 1;
  if (o == this) return 0;
  if (int32_t c = TEffectList::CompareLists(list_.get(), o->list_.get())) return c;
  return TDrawingEffect::CompareEffects(container_.get(), o->container_.get());
}

bool TEffectProperties::Equals(const TEffectProperties* o) const { return o && CompareTo(o) == 0; }

size_t TEffectProperties::GetHashCode() const {
  return HashMix(list_ ? list_->GetHashCode() : 0, container_ ? container_->GetHashCode() : 0);
}

// Passing null leaves neither a list nor a container, which clears the effects. Pointers obtained
// earlier from either getter dangle afterwards.
void TEffectProperties::SetEffectList(std::unique_ptr<TEffectList> list) {
  list_ = std::move(list);
  container_.reset();
}

void TEffectProperties::SetEffectContainer(std::unique_ptr<TEffectContainer> container) {
  container_ = std::move(container);
  list_.reset();
}

}  // namespace workbook
