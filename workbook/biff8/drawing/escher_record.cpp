/*
 * Implements the tree of drawing records: the common record base, the list that owns child
 * records, containers, data atoms, and the caches that index records of a drawing. A container
 * keeps its children in a TEscherRecordList, while parent and root lookups go through plain
 * pointers back up the tree. Loading compares the bytes received with the size announced in the
 * header, and client data is passed down through the last child at each level. The list and the
 * shape cache sort lazily: a change clears Sorted and the next Find sorts before its binary
 * search, so an index is good only until then.
 */
#include "workbook/biff8/drawing/escher_record.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/biff8/drawing/escher_drawing_group.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/biff8/drawing/object_queries.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kSplitMenuColorsId = EscherId::SplitMenuColors;

// Also handed to the bounds-checked reader as its failure handler, so a read outside the data ends
// in the same error as a malformed record.
[[noreturn]] void EscherLoadError() { RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord); }
}  // namespace

// The base versions of copying, saving and splitting end here, so a record type supports one of
// them only by overriding it.
void RaiseEscherNotSupported() {
  throw EVadiDazException(u"Operation not supported: the drawings of this workbook are read only");
}

void RaiseEscherIndexOutOfBounds() { throw EArgumentOutOfRangeException("Index out of bounds"); }

// The arguments are 64 bits wide so that a value too large is caught before it is narrowed.
// Without the check a pre of 0x10000 would be stored as 0.
TEscherRecordHeader TEscherRecordHeader::Create(int64_t pre, int64_t id, int64_t length) {
  if (pre < 0 || pre > 0xFFFF || id < 0 || id > 0xFFFF || length < 0 || length > 0xFFFFFFFFLL)
    RaiseRangeError();
  TEscherRecordHeader h;
  h.Pre = static_cast<uint16_t>(pre);
  h.Id = static_cast<uint16_t>(id);
  h.Size = static_cast<uint32_t>(length);
  return h;
}

// Reads 8 bytes without knowing the buffer length, so the caller must make sure they are there.
TEscherRecordHeader TEscherRecordHeader::FromBytes(const uint8_t* b) {
  TEscherRecordHeader h;
  h.Pre = rtl::LoadLE<uint16_t>(b);
  h.Id = rtl::LoadLE<uint16_t>(b + 2);
  h.Size = rtl::LoadLE<uint32_t>(b + 4);
  return h;
}

TEscherRecord::TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : Parent(parent), DwgCache(dwgCache), DwgGroupCache(groupCache), Pre(header.Pre), Id(header.Id) {
  // Sizes of 2^31 and more do not fit the model's counters: no valid drawing is that large.
  if (header.Size > 0x7FFFFFFFu) EscherLoadError();
  TotalDataSize = static_cast<int32_t>(header.Size);
}

TEscherRecord::~TEscherRecord() = default;

// Rebuilt from the current fields on each call, so it follows a size changed by SetCompleteData.
TEscherRecordHeader TEscherRecord::Header() const {
  return TEscherRecordHeader::Create(Pre & 0xFFFF, Id & 0xFFFF, TotalDataSize);
}

std::unique_ptr<TEscherRecord> TEscherRecord::CopyTo(TEscherDwgCache*, TEscherDwgGroupCache*) {
  RaiseEscherNotSupported();
}

void TEscherRecord::AfterLoad(TExcelFile*) {}

void TEscherRecord::Load(const uint8_t*, int64_t) {}

void TEscherRecord::SaveToStream(TStream&) const { RaiseEscherNotSupported(); }

void TEscherRecord::SplitRecords() { RaiseEscherNotSupported(); }

// With 24 bytes announced, 16 loaded gives false and 24 gives true, while 25 raises, because a
// record must not take bytes beyond its own size.
bool TEscherRecord::Loaded() const {
  if (LoadedDataSize > TotalDataSize) RaiseBrokenRecordInvariant();
  return LoadedDataSize == TotalDataSize;
}

bool TEscherRecord::WaitingClientData(int32_t& clientKind) const {
  clientKind = 0;
  return false;
}

// Goes with the base WaitingClientData, which answers false: a record that did not ask for client
// data treats getting some as a load error.
void TEscherRecord::AssignClientData(std::unique_ptr<TBaseClientData>, bool) { EscherLoadError(); }

// Orders by id, then by the first header word, then by size. Content is not looked at here;
// TEscherDataRecord adds that as a last step.
int32_t TEscherRecord::CompareRec(const TEscherRecord& other) const {
  if (Id != other.Id) return Id < other.Id ? -1 : 1;
  if (Pre != other.Pre) return Pre < other.Pre ? -1 : 1;
  if (TotalDataSize != other.TotalDataSize) return TotalDataSize < other.TotalDataSize ? -1 : 1;
  return 0;
}

// Climbs to the ancestor directly below the patriarch, which may be this record itself. Without a
// drawing cache the record counts as its own root; the patriarch and records outside its tree give
// nullptr.
TEscherRecord* TEscherRecord::FindRoot() {
  if (!DwgCache) return this;
  TEscherContainerRecord* patriarch = DwgCache->GetPatriarch();
  for (TEscherRecord* r = this; r; r = r->Parent)
    if (r->Parent && r->Parent == patriarch) return r;
  return nullptr;
}

TEscherContainerRecord* TEscherRecord::GetPatriarch() const {
  return DwgCache ? DwgCache->GetPatriarch() : nullptr;
}

// The remembered copy counts only for the copy operation whose stamp was recorded with it. Under
// another stamp it is forgotten, so a later copy cannot pick up a target from an earlier one.
TEscherRecord* TEscherRecord::CopiedTo(const TCopyStamp& stamp) const {
  if (copiedToStamp_.DiffersFrom(stamp)) copiedTo_ = nullptr;
  return copiedTo_;
}

// ---- the owned list ----

int32_t TEscherRecordList::Add(std::unique_ptr<TEscherRecord> record) {
  items_.push_back(std::move(record));
  Sorted = false;
  return GetCount() - 1;
}

// An index equal to the count appends. Sorted keeps its value, so in a sorted list the index
// should be the insertion point that Find returned.
void TEscherRecordList::Insert(int32_t index, std::unique_ptr<TEscherRecord> record) {
  if (index < 0 || index > GetCount()) RaiseEscherIndexOutOfBounds();
  items_.insert(items_.begin() + index, std::move(record));
}

void TEscherRecordList::Exchange(int32_t index1, int32_t index2) {
  if (index1 < 0 || index1 >= GetCount() || index2 < 0 || index2 >= GetCount()) RaiseEscherIndexOutOfBounds();
  std::swap(items_[static_cast<size_t>(index1)], items_[static_cast<size_t>(index2)]);
  Sorted = false;
}

namespace {
// Two nil entries compare as equal, which keeps this the strict weak order that std::stable_sort
// requires.
bool RecordLess(const std::unique_ptr<TEscherRecord>& a, const std::unique_ptr<TEscherRecord>& b) {
  if (!a || !b) return a && !b;  // nil sorts after every record
  return a->CompareRec(*b) < 0;
}
}  // namespace

// The stable sort keeps equal records in the order they had, so the first match Find reports is
// the one that stood first before sorting.
void TEscherRecordList::Sort() {
  std::stable_sort(items_.begin(), items_.end(), RecordLess);
  Sorted = true;
}

// May reorder the list, so indexes taken earlier can point to other records afterwards.
bool TEscherRecordList::Find(const TEscherRecord& record, int32_t& index) {
  if (!Sorted) Sort();
  int32_t lo = 0, hi = GetCount() - 1;
  bool found = false;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const TEscherRecord* item = items_[static_cast<size_t>(mid)].get();
    // A nil item counts as greater than the record sought, in line with RecordLess, so the search
    // turns left from the nil entries at the end.
    const int32_t c = item ? item->CompareRec(record) : 1;
    if (c < 0) {
      lo = mid + 1;
    } else {
      // A match does not stop the search; it goes on to the left to reach the first of several
      // equal records. For 5 in 3, 5, 5, 8, mid 1 matches and hi becomes 0, then mid 0 is too
      // small and lo becomes 1, the index returned.
      if (c == 0) found = true;
      hi = mid - 1;
    }
  }
  index = lo;  // the first equal record, or the insertion point
  return found;
}

void TEscherRecordList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) RaiseEscherIndexOutOfBounds();
  // Taken out of the list before it is destroyed, so a destructor that looks at the list no longer
  // meets the dying record.
  std::unique_ptr<TEscherRecord> doomed = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  doomed.reset();
}

// A record that is not in the list is ignored. One that is gets destroyed, so the caller's pointer
// must not be used afterwards.
void TEscherRecordList::Remove(const TEscherRecord* record) {
  const int32_t i = IndexOf(record);
  if (i >= 0) Delete(i);
}

// Unlike Delete, this hands ownership to the caller and the record lives on.
std::unique_ptr<TEscherRecord> TEscherRecordList::Extract(int32_t index) {
  if (index < 0 || index >= GetCount()) RaiseEscherIndexOutOfBounds();
  std::unique_ptr<TEscherRecord> r = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return r;
}

// Compares addresses and not content, so an equal but different record is not found.
int32_t TEscherRecordList::IndexOf(const TEscherRecord* record) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == record) return static_cast<int32_t>(i);
  return -1;
}

TEscherRecord* TEscherRecordList::GetItem(int32_t index) const {
  // A negative index means the first record; on an empty list it still raises in the next check.
  if (index < 0) index = 0;
  if (index >= GetCount()) RaiseEscherIndexOutOfBounds();
  return items_[static_cast<size_t>(index)].get();
}

void TEscherRecordList::Clear() {
  // Children go last to first, one at a time, so each can still find its siblings' caches.
  while (!items_.empty()) {
    std::unique_ptr<TEscherRecord> doomed = std::move(items_.back());
    items_.pop_back();
    doomed.reset();
  }
}

// ---- containers ----

TEscherContainerRecord::~TEscherContainerRecord() { ContainedRecords.Clear(); }

TEscherRecord* TEscherContainerRecord::LastRecord() const {
  if (ContainedRecords.GetCount() == 0) EscherLoadError();
  return ContainedRecords.GetItem(ContainedRecords.GetCount() - 1);
}

// Looks at direct children only and returns the first of the type, or nullptr.
TEscherDggRecord* TEscherContainerRecord::FindDgg() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* r = dynamic_cast<TEscherDggRecord*>(ContainedRecords.GetItem(i))) return r;
  return nullptr;
}

TEscherOPTRecord* TEscherContainerRecord::FindOPT() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (auto* r = dynamic_cast<TEscherOPTRecord*>(ContainedRecords.GetItem(i))) return r;
  return nullptr;
}

// Recognised by its id and not by its class, unlike the two lookups above.
TEscherRecord* TEscherContainerRecord::FindSplitMenu() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i) {
    TEscherRecord* r = ContainedRecords.GetItem(i);
    if (!r->IsContainer() && r->Id == kSplitMenuColorsId) return r;
  }
  return nullptr;
}

bool TEscherContainerRecord::UsesExternSheets() const {
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    if (ContainedRecords.GetItem(i)->UsesExternSheets()) return true;
  return false;
}

int64_t TEscherContainerRecord::TotalSizeNoSplit() const {
  // Starts with the 8 bytes of the container's own header. Children of 16 and 24 bytes make 48.
  int64_t total = 8;
  for (int32_t i = 0; i < ContainedRecords.GetCount(); ++i)
    total += ContainedRecords.GetItem(i)->TotalSizeNoSplit();
  return total;
}

// Asks only the last child, which asks its own last child in turn, so the answer comes from the
// end of the newest branch. The empty case is handled first because LastRecord raises on it.
bool TEscherContainerRecord::WaitingClientData(int32_t& clientKind) const {
  clientKind = 0;
  if (ContainedRecords.GetCount() == 0) return false;
  return LastRecord()->WaitingClientData(clientKind);
}

// Takes the same path as WaitingClientData, so it belongs after that call has returned true and
// before another record is added.
void TEscherContainerRecord::AssignClientData(std::unique_ptr<TBaseClientData> clientData, bool added) {
  LastRecord()->AssignClientData(std::move(clientData), added);
}

// ---- atoms ----

int32_t TEscherDataRecord::CompareRec(const TEscherRecord& other) const {
  const int32_t base = TEscherRecord::CompareRec(other);
  if (base != 0) return base;
  const auto* o = dynamic_cast<const TEscherDataRecord*>(&other);
  if (!o) return 0;
  // Past the base comparison the announced sizes are equal, but a buffer may hold fewer bytes than
  // announced, so the loop is kept within both.
  const size_t n = std::min({Data.size(), o->Data.size(), static_cast<size_t>(TotalDataSize)});
  for (size_t i = 0; i < n; ++i)
    if (Data[i] != o->Data[i]) return Data[i] < o->Data[i] ? -1 : 1;
  return 0;
}

// Replaces the content and leaves the record fully loaded, with the same size limit as the
// constructor. The sizes kept by the containers above are not adjusted here.
void TEscherDataRecord::SetCompleteData(std::vector<uint8_t> data) {
  if (data.size() > 0x7FFFFFFFu) RaiseRangeError();
  Data = std::move(data);
  TotalDataSize = static_cast<int32_t>(Data.size());
  LoadedDataSize = TotalDataSize;
}

uint32_t TEscherDataRecord::DataUInt32(int64_t offset) const {
  return rtl::ReadLE<uint32_t>(Data, offset, &EscherLoadError);
}

void TEscherDataRecord::SetDataUInt32(int64_t offset, uint32_t value) {
  // All four bytes must lie inside the data: with 36 bytes the last accepted offset is 32.
  if (offset < 0 || offset + 4 > static_cast<int64_t>(Data.size())) EscherLoadError();
  rtl::StoreLE<uint32_t>(Data.data() + offset, value);
}

// ---- caches ----

namespace {
int32_t CompareShapeIds(const TEscherSpRecord* a, const TEscherSpRecord* b) {
  const uint32_t x = a->GetShapeId(), y = b->GetShapeId();
  // Compared and not subtracted, since the difference of two unsigned ids would wrap and give the
  // wrong sign.
  return x < y ? -1 : (x > y ? 1 : 0);
}
}  // namespace

TEscherShapeCache::TEscherShapeCache() : TEscherRecordCache<TEscherSpRecord>(CompareShapeIds) {}

void TEscherShapeCache::Sort() {
  std::sort(Items.begin(), Items.end(),
            [this](const TEscherSpRecord* a, const TEscherSpRecord* b) { return Comparer(a, b) < 0; });
  Sorted = true;
}

// Searches by the id alone, so no record has to be built for the comparison.
bool TEscherShapeCache::Find(uint32_t shapeId, int32_t& index) {
  if (!Sorted) Sort();
  int32_t lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint32_t id = Items[static_cast<size_t>(mid)]->GetShapeId();
    if (id < shapeId) {
      lo = mid + 1;
    } else if (id > shapeId) {
      hi = mid - 1;
    } else {
      // Ids can repeat, so this steps back to the first of the run. With 4, 7, 7, 7, 9 the search
      // for 7 hits index 2 and returns 1.
      int32_t first = mid;
      while (first > 0 && Items[static_cast<size_t>(first - 1)]->GetShapeId() == shapeId) --first;
      index = first;
      return true;
    }
  }
  // Here lo is the place where the id would go: 7 in 4, 9 gives index 1.
  index = lo;
  return false;
}

void TEscherAnchorCache::Exchange(int32_t index1, int32_t index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(Items[static_cast<size_t>(index1)], Items[static_cast<size_t>(index2)]);
  // The swap can break the id or position order, so a sorted lookup has to sort again.
  Sorted = false;
  Modified = true;
}

bool TXlsxIdToShapeDictionary::TryGetValue(int32_t shapeId, TEscherContainerRecord*& container) const {
  auto it = map_.find(shapeId);
  // Set on a miss too, so the caller never keeps an old pointer.
  container = it == map_.end() ? nullptr : it->second;
  return it != map_.end();
}

TEscherDwgCache::TEscherDwgCache() = default;

TEscherDwgCache::~TEscherDwgCache() = default;

// Creates the six caches empty; the patriarch is not set here, and until it is, FindRoot finds no
// root.
std::unique_ptr<TEscherDwgCache> TEscherDwgCache::CreateWithCaches() {
  auto cache = std::make_unique<TEscherDwgCache>();
  cache->AnchorCache = std::make_unique<TEscherAnchorCache>();
  cache->ShapeCache = std::make_unique<TEscherShapeCache>();
  cache->ObjCache = std::make_unique<TEscherRecordCache<TEscherClientDataRecord>>();
  cache->BlipCache = std::make_unique<TEscherRecordCache<TEscherOPTRecord>>();
  cache->OptByNameCache = std::make_unique<TEscherOptByNameCache>();
  cache->RadioButtons = std::make_unique<TRadioButtonCache>();
  return cache;
}

}  // namespace workbook
