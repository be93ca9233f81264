/*
 * Holds pictures and the fills that paint with them, and gives both value semantics: cloning,
 * equality, a total of sort keys, and hashing. A blip keeps its bytes in a shared constant buffer,
 * so copies are cheap and comparisons can stop at an identical pointer. Its transform list is
 * cloned with each blip, and each transform class compares its base part first and then its own
 * fields. A fill compares its own settings and passes on to the blip, which passes on to its
 * transforms. The hashes use a subset of what equality tests, so equal objects hash alike; a field
 * added to a hash must therefore also be part of the matching Equals.
 */
#include "workbook/drawingml/blip.h"

#include <string_view>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

size_t HashText(const std::u16string& s) { return std::hash<std::u16string>()(s); }

// The view has an explicit length, so zero bytes inside the data are hashed too and nothing is
// copied.
size_t HashBytes(const TBytes& b) {
  return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// Compares by UTF-16 code units, without locale or case folding, and reduces the result to -1, 0
// or 1.
int32_t CompareOrdinal(const std::u16string& a, const std::u16string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Empty first, then the shorter array, then the first differing byte.
int32_t CompareByteArrays(const TBytes& a, const TBytes& b) {
  // Sizes are settled first, so the loop below can index both arrays with one bound. A 3-byte
  // array sorts before a 5-byte one whatever the bytes are.
  if (int32_t c = CompareInt(static_cast<int64_t>(a.size()), static_cast<int64_t>(b.size()))) return c;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

}  // namespace

// Orders by transform type alone, with nil before any transform. Derived classes call this first,
// so a nil other has already returned 1 before they cast it.
int32_t TBlipTransform::CompareTo(const TBlipTransform* other) const {
  if (!other) return 1;
  return CompareInt(static_cast<int32_t>(TransformType), static_cast<int32_t>(other->TransformType));
}

size_t TBlipTransform::GetHashCode() const {
  return std::hash<int64_t>()(static_cast<int64_t>(TransformType));
}

// Empty strings sort after all others here, the reverse of CompareOrdinal: an empty a against "x"
// gives 1.
int32_t TBlipTransform::CompareStrings(const std::u16string& a, const std::u16string& b) {
  if (a.empty()) return b.empty() ? 0 : 1;
  if (b.empty()) return -1;
  return CompareOrdinal(a, b);
}

// The order is type, then Name, then Xml; a later key is looked at only when the earlier ones tie.
int32_t TUnknownBlipTransform::CompareTo(const TBlipTransform* other) const {
  if (int32_t c = TBlipTransform::CompareTo(other)) return c;
  auto* o = dynamic_cast<const TUnknownBlipTransform*>(other);
  if (!o) return 1;
  if (int32_t c = CompareStrings(Name, o->Name)) return c;
  return CompareStrings(Xml, o->Xml);
}

bool TUnknownBlipTransform::Equals(const TBlipTransform& other) const {
  auto* o = dynamic_cast<const TUnknownBlipTransform*>(&other);
  return o && TBlipTransform::Equals(other) && Name == o->Name && Xml == o->Xml;
}

size_t TUnknownBlipTransform::GetHashCode() const {
  return HashMix(HashMix(TBlipTransform::GetHashCode(), HashText(Name)), HashText(Xml));
}

// After the type the order is From, To, and last UseAlpha, where false comes before true.
int32_t TColorChangeBlipTransform::CompareTo(const TBlipTransform* other) const {
  if (int32_t c = TBlipTransform::CompareTo(other)) return c;
  auto* o = dynamic_cast<const TColorChangeBlipTransform*>(other);
  if (!o) return 1;
  if (int32_t c = From.CompareTo(o->From)) return c;
  if (int32_t c = To.CompareTo(o->To)) return c;
  return CompareInt(UseAlpha, o->UseAlpha);
}

bool TColorChangeBlipTransform::Equals(const TBlipTransform& other) const {
  auto* o = dynamic_cast<const TColorChangeBlipTransform*>(&other);
  return o && TBlipTransform::Equals(other) && From.Equals(o->From) && To.Equals(o->To) &&
         UseAlpha == o->UseAlpha;
}

size_t TColorChangeBlipTransform::GetHashCode() const {
  return HashMix(HashMix(HashMix(TBlipTransform::GetHashCode(), From.GetHashCode()), To.GetHashCode()),
                 UseAlpha ? 1 : 0);
}

int32_t TAlphaModFixBlipTransform::CompareTo(const TBlipTransform* other) const {
  if (int32_t c = TBlipTransform::CompareTo(other)) return c;
  auto* o = dynamic_cast<const TAlphaModFixBlipTransform*>(other);
  if (!o) return 1;
  return CompareRounded(Amount, o->Amount);
}

// Amounts are compared by CompareRounded rather than ==, so this equality agrees with a CompareTo
// of 0.
bool TAlphaModFixBlipTransform::Equals(const TBlipTransform& other) const {
  auto* o = dynamic_cast<const TAlphaModFixBlipTransform*>(&other);
  return o && TBlipTransform::Equals(other) && CompareRounded(Amount, o->Amount) == 0;
}

// Hashes the amount through HashRounded because equality is also decided on rounded amounts;
// hashing the raw double could separate two transforms that Equals calls equal.
size_t TAlphaModFixBlipTransform::GetHashCode() const {
  return HashMix(TBlipTransform::GetHashCode(), HashRounded(Amount));
}

// Without copy the list takes over the caller's slots and the transforms in them. With copy the
// slots are left as they were and each transform is cloned. Nil slots stay nil at their positions
// in both cases.
std::unique_ptr<TBlipTransformList> TBlipTransformList::CreateFromArray(Slots&& slots, bool copy) {
  auto list = std::make_unique<TBlipTransformList>();
  if (!copy) {
    list->slots_ = std::move(slots);
    return list;
  }
  list->slots_.resize(slots.size());
  for (size_t i = 0; i < slots.size(); ++i)
    if (slots[i]) list->slots_[i] = slots[i]->CloneObject();
  return list;
}

// The new list is created with the same number of slots, so nil entries keep their place and the
// copy compares equal position by position.
std::unique_ptr<TBlipTransformList> TBlipTransformList::Clone() const {
  auto list = std::make_unique<TBlipTransformList>(slots_.size());
  for (size_t i = 0; i < slots_.size(); ++i)
    if (slots_[i]) list->slots_[i] = slots_[i]->CloneObject();
  return list;
}

// An index outside the list throws, but a valid index can still give nil for an empty slot. The
// list keeps ownership of the transform.
const TBlipTransform* TBlipTransformList::Item(int32_t index) const {
  if (index < 0 || index >= Count()) throw ERangeError("Range check error");
  return slots_[static_cast<size_t>(index)].get();
}

// The transform is cloned whichever way copy is set, as it comes by const reference. The flag
// decides only whether the existing entries are cloned or moved into the result.
std::unique_ptr<TBlipTransformList> TBlipTransformList::Append(std::unique_ptr<TBlipTransformList> list,
                                                               const TBlipTransform& transform, bool copy) {
  if (copy) {
    auto result = list ? list->Clone() : std::make_unique<TBlipTransformList>();
    result->slots_.push_back(transform.CloneObject());
    return result;
  }
  return Append(std::move(list), transform.CloneObject());
}

// Builds a new list object and moves the old slots into it, so the transforms themselves are not
// copied. The passed list is used up, and nil stands for an empty one.
std::unique_ptr<TBlipTransformList> TBlipTransformList::Append(std::unique_ptr<TBlipTransformList> list,
                                                               std::unique_ptr<TBlipTransform> transform) {
  auto result = std::make_unique<TBlipTransformList>();
  if (list) result->slots_ = std::move(list->slots_);
  result->slots_.push_back(std::move(transform));
  return result;
}

// A nil list sorts before any list, even an empty one. Then the shorter list comes first, and only
// lists of equal length are compared slot by slot, with a nil slot before a filled one.
int32_t TBlipTransformList::Compare(const TBlipTransformList* a, const TBlipTransformList* b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  if (int32_t c = CompareInt(a->Count(), b->Count())) return c;
  for (size_t i = 0; i < a->slots_.size(); ++i) {
    const TBlipTransform* x = a->slots_[i].get();
    const TBlipTransform* y = b->slots_[i].get();
    if (!x || !y) {
      if (x || y) return x ? 1 : -1;
      continue;
    }
    if (int32_t c = x->CompareTo(y)) return c;
  }
  return 0;
}

bool TBlipTransformList::ListsEqual(const TBlipTransformList* a, const TBlipTransformList* b) {
  // With at least one side nil, the pointers match only if both are nil, so a nil list and an
  // empty list are not equal.
  if (!a || !b) return a == b;
  if (a->Count() != b->Count()) return false;
  for (size_t i = 0; i < a->slots_.size(); ++i) {
    const TBlipTransform* x = a->slots_[i].get();
    const TBlipTransform* y = b->slots_[i].get();
    if (!x || !y) {
      if (x != y) return false;
      continue;
    }
    if (!x->Equals(*y)) return false;
  }
  return true;
}

// A nil slot adds 0, so hashing accepts the same lists with gaps that ListsEqual does.
size_t TBlipTransformList::GetHashCode() const {
  size_t h = slots_.size();
  for (const auto& t : slots_) h = HashMix(h, t ? t->GetHashCode() : 0);
  return h;
}

// The effects list is cloned so that the two layers do not own the same transforms.
std::unique_ptr<TBlipPhotoLayer> TBlipPhotoLayer::Clone() const {
  return std::make_unique<TBlipPhotoLayer>(Data, Target, ContentType, Effects ? Effects->Clone() : nullptr);
}

// The bytes are moved into a new shared buffer, which exists even for empty data; the comparisons
// and the hash rely on that when they dereference data_.
TBlip::TBlip(TBlipParts parts)
    : compression_(parts.CompressionState),
      data_(std::make_shared<const TBytes>(std::move(parts.Data))),
      target_(std::move(parts.Target)),
      contentType_(std::move(parts.ContentType)),
      transforms_(parts.Transforms ? parts.Transforms->Clone() : nullptr),
      blipStorePosition_(parts.BlipStorePosition),
      photoLayer_(parts.PhotoLayer ? parts.PhotoLayer->Clone() : nullptr),
      svgBlip_(std::move(parts.SvgBlip)),
      extensionXml_(std::move(parts.ExtensionXml)) {}

// The copy shares the byte buffer, which is constant, while the transforms and the photo layer are
// cloned because each blip owns its own.
TBlip::TBlip(const TBlip& other)
    : compression_(other.compression_),
      data_(other.data_),
      target_(other.target_),
      contentType_(other.contentType_),
      transforms_(other.transforms_ ? other.transforms_->Clone() : nullptr),
      blipStorePosition_(other.blipStorePosition_),
      photoLayer_(other.photoLayer_ ? other.photoLayer_->Clone() : nullptr),
      svgBlip_(other.svgBlip_),
      extensionXml_(other.extensionXml_) {}

IBlip TBlip::CreateBlip(TBlipCompression compression, TBytes data, std::u16string target,
                        std::u16string contentType) {
  TBlipParts parts;
  parts.CompressionState = compression;
  parts.Data = std::move(data);
  parts.Target = std::move(target);
  parts.ContentType = std::move(contentType);
  return std::make_shared<const TBlip>(std::move(parts));
}

IBlip TBlip::CreateBlipEx(TBlipParts parts) {
  // Whatever store position the caller filled in is discarded; the other parts are taken as given.
  parts.BlipStorePosition = -1;
  return std::make_shared<const TBlip>(std::move(parts));
}

// The pointer test spares copies of one blip the byte comparison. Store position, photo layer, SVG
// blip and extension XML take no part, so blips differing only in those are equal.
bool TBlip::Equals(const TBlip& other) const {
  return compression_ == other.compression_ && (data_ == other.data_ || *data_ == *other.data_) &&
         target_ == other.target_ && contentType_ == other.contentType_ &&
         TBlipTransformList::ListsEqual(transforms_.get(), other.transforms_.get());
}

// Uses the same fields as Equals. The cheap compression test comes first, and the bytes are
// skipped when both blips share one buffer.
int32_t TBlip::CompareTo(const TBlip* other) const {
  if (!other) return 1;
  if (int32_t c = CompareInt(compression_, other->compression_)) return c;
  if (data_ != other->data_)
    if (int32_t c = CompareByteArrays(*data_, *other->data_)) return c;
  if (int32_t c = CompareOrdinal(target_, other->target_)) return c;
  if (int32_t c = CompareOrdinal(contentType_, other->contentType_)) return c;
  return TBlipTransformList::Compare(transforms_.get(), other->transforms_.get());
}

// The transforms are left out: blips that differ only in them share a hash and are told apart by
// Equals.
size_t TBlip::GetHashCode() const {
  return HashMix(HashMix(HashMix(static_cast<size_t>(compression_), HashBytes(*data_)), HashText(target_)),
                 HashText(contentType_));
}

bool BlipsEqual(const TBlip* a, const TBlip* b) {
  if (!a || !b) return a == b;
  return a->Equals(*b);
}

// Nil sorts first. Only a needs a test here, since CompareTo itself answers 1 for a nil b.
int32_t CompareBlips(const TBlip* a, const TBlip* b) {
  if (!a) return b ? -1 : 0;
  return a->CompareTo(b);
}

TBlipFill::TBlipFill(int32_t dpi, bool rotateWithShape, const IBlip& blip,
                     std::optional<TDrawingRelativeRect> sourceRect, std::unique_ptr<TBlipFillMode> fillMode)
    : TFillStyle(TFillStyleType::BlipFill),
      dpi_(dpi),
      rotateWithShape_(rotateWithShape),
      blip_(blip ? blip->Clone() : nullptr),
      sourceRect_(sourceRect),
      fillMode_(std::move(fillMode)) {}

// The constructor would clone a blip given to it, so nil is passed and the pointer set afterwards.
// The copy then shares this fill's blip, while the fill mode is cloned.
IBlipFill TBlipFill::CloneBlipFill() const {
  auto copy = std::make_shared<TBlipFill>(dpi_, rotateWithShape_, nullptr, sourceRect_,
                                          fillMode_ ? fillMode_->Clone() : nullptr);
  copy->blip_ = blip_;
  return copy;
}

IFillStyle TBlipFill::Clone() const { return CloneBlipFill(); }

bool TBlipFill::Equals(const TFillStyle& o) const {
  auto* f = dynamic_cast<const TBlipFill*>(&o);
  if (!f || !TFillStyle::Equals(o)) return false;
  if (dpi_ != f->dpi_ || rotateWithShape_ != f->rotateWithShape_) return false;
  if (!BlipsEqual(blip_.get(), f->blip_.get())) return false;
  // Both must have a source rectangle or both lack one. This test has to come before the next
  // line, which dereferences the other fill's rectangle once this one has its own.
  if (sourceRect_.has_value() != f->sourceRect_.has_value()) return false;
  if (sourceRect_ && !sourceRect_->Equals(*f->sourceRect_)) return false;
  return TBlipFillMode::ModesEqual(fillMode_.get(), f->fillMode_.get());
}

// The blip is not hashed, which spares a pass over the picture bytes. Fills differing only in
// their picture get the same hash, and Equals separates them.
size_t TBlipFill::GetHashCode() const {
  size_t h = HashMix(HashMix(TFillStyle::GetHashCode(), static_cast<size_t>(dpi_)), rotateWithShape_ ? 1 : 0);
  h = HashMix(h, sourceRect_ ? sourceRect_->GetHashCode() : 0);
  return HashMix(h, fillMode_ ? fillMode_->GetHashCode() : 0);
}

int32_t TBlipFill::CompareSameKind(const TFillStyle& other) const {
  auto* f = dynamic_cast<const TBlipFill*>(&other);
  if (!f) return 0;
  if (int32_t c = CompareInt(dpi_, f->dpi_)) return c;
  if (int32_t c = CompareInt(rotateWithShape_, f->rotateWithShape_)) return c;
  if (int32_t c = CompareBlips(blip_.get(), f->blip_.get())) return c;
  // A fill without a source rectangle sorts before one that has it.
  if (sourceRect_.has_value() != f->sourceRect_.has_value()) return sourceRect_ ? 1 : -1;
  if (sourceRect_)
    if (int32_t c = sourceRect_->CompareTo(*f->sourceRect_)) return c;
  return TBlipFillMode::CompareModes(fillMode_.get(), f->fillMode_.get());
}

}  // namespace workbook
