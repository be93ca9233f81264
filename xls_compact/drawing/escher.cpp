/*
 * Keeps the drawings of an XLS workbook as a tree of Escher records. A factory picks a class from
 * the record header; containers own their children, while atoms hold raw bytes and read fields at
 * fixed offsets. Constructors register records in shared caches, for the drawing group and for one
 * drawing, and destructors take them out again. References to pictures and shapes are resolved
 * later, in AfterCreate and FixPointers, once the data is there. Copying runs through CopyTo,
 * MakeSame and CopyContents, with CopiedTo linking originals to copies. Saving recomputes
 * container sizes and picture positions.
 */
#include "xls_compact/drawing/escher.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/hash.h"
#include "xls_compact/drawing/client_data.h"
#include "xls_compact/records/record_support.h"
#include "xls_compact/vocabulary/invariants.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// Takes one pointer out of a cache list and keeps the order of the rest, so a sorted Shape list
// stays sorted. The search is linear, and an item that is not listed is ignored.
template <class T>
void Forget(std::vector<T*>& cache, const T* item) {
  auto it = std::find(cache.begin(), cache.end(), item);
  if (it != cache.end()) cache.erase(it);
}

// Under the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

// ---------------------------------------------------------------- caches and writer

void TEscherDwgCache::ResetCaches(bool hasCaches) {
  // Without caches, records of this drawing stay out of the lists below and do not register as Dg,
  // Patriarch or Solver. The lists hold plain pointers; the record tree owns the objects.
  HasCaches = hasCaches;
  Anchor.clear();
  Shape.clear();
  ShapeSorted = false;
  Obj.clear();
  Blip.clear();
}

// The sort is stable, so shapes that share an id stay in the order they were added and FindShape
// returns the first of them.
void TEscherDwgCache::SortShapes() {
  std::stable_sort(Shape.begin(), Shape.end(), [](const TEscherSPRecord* a, const TEscherSPRecord* b) {
    return a->ShapeId() < b->ShapeId();
  });
  ShapeSorted = true;
}

// Binary search by shape id, sorting first if something was added out of order. Returns an index
// into Shape, or -1; the index holds only until the list next changes.
int TEscherDwgCache::FindShape(uint32_t shapeId) {
  if (!ShapeSorted) SortShapes();
  auto it = std::lower_bound(Shape.begin(), Shape.end(), shapeId,
                             [](const TEscherSPRecord* a, uint32_t id) { return a->ShapeId() < id; });
  // lower_bound stops at the first id that is not smaller, which may be a larger one, so the id
  // itself must still be compared.
  if (it == Shape.end() || (*it)->ShapeId() != shapeId) return -1;
  return static_cast<int>(it - Shape.begin());
}

// ---------------------------------------------------------------- base

TEscherRecord::TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : FParent(parent),
      DwgCache(dwgCache),
      DwgGroupCache(groupCache),
      Pre(header.Pre),
      Id(header.Id),
      TotalDataSize(static_cast<int32_t>(header.Size)) {
  // Sizes are kept as signed 32-bit values; anything larger would have become negative in
  // TotalDataSize.
  if (header.Size > 0x7FFFFFFF) RaiseMessage(ErrLoadingEscher);
}

// A record counts as loaded when as many bytes have arrived as its header announced. More than
// that breaks the invariant and raises instead of returning false.
bool TEscherRecord::Loaded() const {
  if (LoadedDataSize > TotalDataSize) RaiseBrokenInvariant();
  return LoadedDataSize == TotalDataSize;
}

// Writes the 8-byte little-endian header: Pre at 0, Id at 2, data size at 4. A record that is only
// partly read cannot be written.
void TEscherRecord::WriteHeader(TEscherWriter& writer) {
  if (!Loaded()) RaiseMessage(ErrEscherNotLoaded);
  // The size is computed afresh, because children may have been added or removed since the header
  // was read. The header's own 8 bytes do not count in it.
  const int64_t size = TotalSizeNoSplit() - 8;
  if (size > 0x7FFFFFFF) RaiseMessage(ErrInternal);
  uint8_t h[8];
  rtl::StoreLE<uint16_t>(h, Pre);
  rtl::StoreLE<uint16_t>(h + 2, Id);
  rtl::StoreLE<uint32_t>(h + 4, static_cast<uint32_t>(size));
  writer.Write(h, 8);
}

void TEscherRecord::SaveToStream(TEscherWriter& writer) { WriteHeader(writer); }

// Most records do not depend on cell positions. Anchors and client data override this, and
// containers pass the call on to their children.
void TEscherRecord::ArrangeInsertRowsAndCols(int, int, int, int, const TSheetInfo&, bool, TDrawingSheet*) {}

// Orders by Id, then Pre, then data size; 0 means equal only as far as the header goes.
// TEscherDataRecord goes on to compare the bytes.
int TEscherRecord::CompareRec(const TEscherRecord& other) const {
  if (Id != other.Id) return Id < other.Id ? -1 : 1;
  if (Pre != other.Pre) return Pre < other.Pre ? -1 : 1;
  if (TotalDataSize != other.TotalDataSize) return TotalDataSize < other.TotalDataSize ? -1 : 1;
  return 0;
}

// Copies a record in two steps: MakeSame builds an empty record of the same class, whose
// constructor registers it in newCache, then CopyContents fills it. The caller owns the result and
// has to add it to a container.
std::unique_ptr<TEscherRecord> TEscherRecord::CopyTo(TEscherDwgCache* newCache, int rowOffset, int colOffset,
                                                     TDrawingSheet* sheet) const {
  // The copy's parent: the copy of this record's parent when that was copied, else the same parent.
  TEscherContainerRecord* parent = nullptr;
  if (FParent) {
    parent = FParent->CopiedTo ? static_cast<TEscherContainerRecord*>(FParent->CopiedTo) : FParent;
  }
  std::unique_ptr<TEscherRecord> copy = MakeSame(Header(), newCache, parent);
  // Set before CopyContents, since the children copied there look up their new parent through
  // FParent->CopiedTo. Rules also use this link to find the copies of their shapes.
  const_cast<TEscherRecord*>(this)->CopiedTo = copy.get();
  // The header already carried the total size; with the loaded size copied too, the copy reports
  // itself as loaded as the original.
  copy->LoadedDataSize = LoadedDataSize;
  CopyContents(*copy, rowOffset, colOffset, sheet);
  return copy;
}

void TEscherRecord::CopyContents(TEscherRecord&, int, int, TDrawingSheet*) const {}

TEscherSpgrContainerRecord* TEscherRecord::Patriarch() const {
  return DwgCache ? DwgCache->Patriarch : nullptr;
}

// Climbs to the ancestor directly below the patriarch, which is the whole top-level object even
// when this record sits deep in a group. Returns null if the climb never meets the patriarch; a
// record without a drawing cache is its own root.
TEscherRecord* TEscherRecord::FindRoot() {
  if (!DwgCache) return this;
  TEscherRecord* patriarch = Patriarch();
  TEscherRecord* r = this;
  // The depth limit ends the climb after 256 levels, whatever the parent links look like.
  for (int depth = 0; r && depth < 256; ++depth) {
    if (r->FParent && r->FParent == patriarch) return r;
    r = r->FParent;
  }
  return nullptr;
}

// Duplicates the whole top-level object that holds this record, inside the same drawing, and
// returns the counterpart of this very record within the copy.
TEscherRecord* TEscherRecord::CopyDwg(int rowOffset, int colOffset, TDrawingSheet* sheet) {
  TEscherSpgrContainerRecord* patriarch = Patriarch();
  TEscherRecord* root = FindRoot();
  if (!patriarch || !root) RaiseMessage(ErrLoadingEscher);
  std::unique_ptr<TEscherRecord> copy = root->CopyTo(DwgCache, rowOffset, colOffset, sheet);
  // Copying the root passed through this record as well and left its counterpart in CopiedTo.
  TEscherRecord* result = CopiedTo;
  static_cast<TEscherContainerRecord*>(patriarch)->Add(std::move(copy));
  return result;
}

// ---------------------------------------------------------------- atoms

TEscherDataRecord::TEscherDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                     TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherRecord(header, groupCache, dwgCache, parent) {}

// Supplies the data of a record built in memory. Both sizes are set together, so Loaded() holds
// and the record can be saved at once. AfterCreate is not run here; creators that need it call it
// themselves.
void TEscherDataRecord::MakeComplete(std::vector<uint8_t> data) {
  Data = std::move(data);
  TotalDataSize = static_cast<int32_t>(Data.size());
  LoadedDataSize = TotalDataSize;
}

// The typed accessors check the range on every call, so a field lying beyond the data of a short
// record raises a load error instead of reading past the end.
uint32_t TEscherDataRecord::GetDW(size_t off) const {
  if (off + 4 > Data.size()) RaiseMessage(ErrLoadingEscher);
  return rtl::LoadLE<uint32_t>(&Data[off]);
}
void TEscherDataRecord::SetDW(size_t off, uint32_t v) {
  if (off + 4 > Data.size()) RaiseMessage(ErrLoadingEscher);
  rtl::StoreLE<uint32_t>(&Data[off], v);
}
uint16_t TEscherDataRecord::GetW(size_t off) const {
  if (off + 2 > Data.size()) RaiseMessage(ErrLoadingEscher);
  return rtl::LoadLE<uint16_t>(&Data[off]);
}
// Takes 32 bits for the caller's convenience but stores the low 16.
void TEscherDataRecord::SetW(size_t off, uint32_t v) {
  if (off + 2 > Data.size()) RaiseMessage(ErrLoadingEscher);
  rtl::StoreLE<uint16_t>(&Data[off], v);
}

void TEscherDataRecord::SaveToStream(TEscherWriter& writer) {
  WriteHeader(writer);
  if (!Data.empty()) writer.Write(Data.data(), Data.size());
}

// Records with equal headers are ordered by their bytes, compared lexicographically.
int TEscherDataRecord::CompareRec(const TEscherRecord& other) const {
  const int c = TEscherRecord::CompareRec(other);
  if (c != 0) return c;
  const auto* o = dynamic_cast<const TEscherDataRecord*>(&other);
  // Equal headers but a different class on the other side: there are no bytes to compare, so the
  // two count as equal.
  if (!o) return 0;
  if (Data < o->Data) return -1;
  return Data == o->Data ? 0 : 1;
}

// Overridden per class so that a copy keeps its type. The drawing group cache stays the same,
// while the drawing cache and parent come from the caller.
std::unique_ptr<TEscherRecord> TEscherDataRecord::MakeSame(const TEscherRecordHeader& header,
                                                           TEscherDwgCache* dwgCache,
                                                           TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherDataRecord>(header, DwgGroupCache, dwgCache, parent);
}

// The sizes need no update here; the header and CopyTo have already set them to those of the
// original.
void TEscherDataRecord::CopyContents(TEscherRecord& copy, int, int, TDrawingSheet*) const {
  static_cast<TEscherDataRecord&>(copy).Data = Data;
}

// ---------------------------------------------------------------- containers

TEscherContainerRecord::~TEscherContainerRecord() { DestroyChildren(); }

// Destroys the children from last to first. Derived destructors call it themselves, so that
// children go while the container is still a complete object and still registered in its cache.
void TEscherContainerRecord::DestroyChildren() {
  while (!FContainedRecords.empty()) FContainedRecords.pop_back();
}

// Takes ownership and sets the parent link. The returned plain pointer stays valid as long as the
// container keeps the record, even if the list itself is reallocated.
TEscherRecord* TEscherContainerRecord::Add(std::unique_ptr<TEscherRecord> record) {
  record->FParent = this;
  FContainedRecords.push_back(std::move(record));
  return FContainedRecords.back().get();
}

// The index must lie between 0 and the current count; the count itself appends. It is not checked
// here.
void TEscherContainerRecord::Insert(int index, std::unique_ptr<TEscherRecord> record) {
  record->FParent = this;
  FContainedRecords.insert(FContainedRecords.begin() + index, std::move(record));
}

int TEscherContainerRecord::IndexOf(const TEscherRecord* record) const {
  for (size_t i = 0; i < FContainedRecords.size(); ++i) {
    if (FContainedRecords[i].get() == record) return static_cast<int>(i);
  }
  return -1;
}

// Hands the record back to the caller without destroying it, or null if it is not a child. FParent
// still names the old container until Add or Insert sets a new one.
std::unique_ptr<TEscherRecord> TEscherContainerRecord::Extract(TEscherRecord* record) {
  const int i = IndexOf(record);
  if (i < 0) return nullptr;
  std::unique_ptr<TEscherRecord> r = std::move(FContainedRecords[static_cast<size_t>(i)]);
  FContainedRecords.erase(FContainedRecords.begin() + i);
  return r;
}

void TEscherContainerRecord::Remove(TEscherRecord* record) {
  const int i = IndexOf(record);
  if (i < 0) return;
  // Destroyed while still in the list, so that it can find its container.
  FContainedRecords[static_cast<size_t>(i)].reset();
  // The index found before is still right: the slot was emptied but not taken out, so nothing has
  // shifted.
  FContainedRecords.erase(FContainedRecords.begin() + i);
}

TEscherRecord* TEscherContainerRecord::LastRecord() const {
  if (FContainedRecords.empty()) RaiseMessage(ErrLoadingEscher);
  return FContainedRecords.back().get();
}

// Adds 8 bytes of header to the full sizes of the children. Two children of 16 bytes each give 40,
// of which WriteHeader reports 32 as data.
int64_t TEscherContainerRecord::TotalSizeNoSplit() const {
  int64_t s = 8;
  for (const auto& r : FContainedRecords) {
    // A slot can be null while Remove is destroying its record, because the entry leaves the list
    // only afterwards. The other loops over children test for the same reason.
    if (r) s += r->TotalSizeNoSplit();
  }
  return s;
}

void TEscherContainerRecord::SaveToStream(TEscherWriter& writer) {
  WriteHeader(writer);
  for (const auto& r : FContainedRecords) {
    if (r) r->SaveToStream(writer);
  }
}

void TEscherContainerRecord::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                                      const TSheetInfo& info, bool forced,
                                                      TDrawingSheet* sheet) {
  for (const auto& r : FContainedRecords) {
    if (r) r->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info, forced, sheet);
  }
}

// Clears the copy links of the whole subtree. A link left from an earlier copy would lead CopyTo
// to choose the wrong parent and rules to pick old shapes.
void TEscherContainerRecord::ClearCopiedTo() {
  CopiedTo = nullptr;
  for (const auto& r : FContainedRecords) {
    if (r) r->ClearCopiedTo();
  }
}

std::unique_ptr<TEscherRecord> TEscherContainerRecord::MakeSame(const TEscherRecordHeader& header,
                                                                TEscherDwgCache* dwgCache,
                                                                TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherContainerRecord>(header, DwgGroupCache, dwgCache, parent);
}

// Copies the children in their order, which matters: a drawing's Dg record must be copied before
// its shapes, and the shapes before the rules that refer to them.
void TEscherContainerRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                          TDrawingSheet* sheet) const {
  auto& c = static_cast<TEscherContainerRecord&>(copy);
  for (const auto& r : FContainedRecords) {
    if (!r) continue;
    // CopyTo finds this container's copy through CopiedTo, so the child's constructor already sees
    // its new parent; Add then takes ownership.
    std::unique_ptr<TEscherRecord> child = r->CopyTo(copy.DwgCache, rowOffset, colOffset, sheet);
    c.Add(std::move(child));
  }
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TEscherRecord> CreateEscherRecord(const TEscherRecordHeader& h, TEscherDwgGroupCache* g,
                                                  TEscherDwgCache* d, TEscherContainerRecord* p) {
  // All four low bits of Pre set mark a container, and that is tested before the id. An unknown
  // container is still read as a tree, so its children are kept and written back.
  if ((h.Pre & 0x000F) == 0x000F) {
    switch (h.Id) {
      case EscherId::BStoreContainer:
        return std::make_unique<TEscherBStoreRecord>(h, g, d, p);
      case EscherId::SpgrContainer:
        return std::make_unique<TEscherSpgrContainerRecord>(h, g, d, p);
      case EscherId::SpContainer:
        return std::make_unique<TEscherSpContainerRecord>(h, g, d, p);
      case EscherId::SolverContainer:
        return std::make_unique<TEscherSolverContainerRecord>(h, g, d, p);
      default:
        return std::make_unique<TEscherContainerRecord>(h, g, d, p);
    }
  }
  switch (h.Id) {
    case EscherId::Dgg:
      return std::make_unique<TEscherDggRecord>(h, g, d, p);
    case EscherId::Bse:
      return std::make_unique<TEscherBSERecord>(h, g, d, p);
    case EscherId::Dg:
      return std::make_unique<TEscherDgRecord>(h, g, d, p);
    case EscherId::Sp:
      return std::make_unique<TEscherSPRecord>(h, g, d, p);
    case EscherId::Opt:
      return std::make_unique<TEscherOPTRecord>(h, g, d, p);
    // Both kinds are followed by client data of their own, so they share a class that waits for it
    // and writes it back.
    case EscherId::ClientTextbox:
    case EscherId::ClientData:
      return std::make_unique<TEscherClientDataRecord>(h, g, d, p);
    case EscherId::ClientAnchor:
      return std::make_unique<TEscherClientAnchorRecord>(h, g, d, p);
    case EscherId::ConnectorRule:
    case EscherId::ArcRule:
    case EscherId::CalloutRule:
      return std::make_unique<TRuleRecord>(h, g, d, p);
    // Reading stops here with a message rather than carrying this rule along as raw bytes, where
    // its shape references would not be followed.
    case EscherId::AlignRule:
      RaiseMessage(ErrNotImplementedRecord, {u"Align Rule"});
    case EscherId::SplitMenuColors:
      return std::make_unique<TEscherSplitMenuRecord>(h, g, d, p);
    // An atom without a class of its own keeps its bytes unchanged and is saved as it was read.
    default:
      return std::make_unique<TEscherDataRecord>(h, g, d, p);
  }
}

// ---------------------------------------------------------------- blip store

TEscherBStoreRecord::TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  // One picture store serves the whole drawing group, since pictures are named by their position
  // in it. A second one is refused before it can replace the first.
  if (groupCache->BStore) RaiseMessage(ErrBStoreDuplicated);
  groupCache->BStore = this;
}

// The store stays registered until its entries are gone. The test leaves the registration alone if
// it belongs to another store.
TEscherBStoreRecord::~TEscherBStoreRecord() {
  DestroyChildren();
  if (DwgGroupCache->BStore == this) DwgGroupCache->BStore = nullptr;
}

namespace {

// The picture entry at a 1-based position of the store; a position outside it, or a record of
// another kind there, is a damaged file.
TEscherBSERecord* EntryAt(const TEscherBStoreRecord& store, int position) {
  if (position < 1 || position > store.Count()) RaiseMessage(ErrWrongExcelRecords);
  auto* entry = dynamic_cast<TEscherBSERecord*>(store.Items(position - 1));
  if (!entry) RaiseMessage(ErrWrongExcelRecords);
  return entry;
}

}  // namespace

void TEscherBStoreRecord::AddRef(int position) { EntryAt(*this, position)->AddRef(); }

// May destroy the entry and so move all later pictures down by one position. Code that holds
// positions has to look them up again.
void TEscherBStoreRecord::Release(int position) { EntryAt(*this, position)->Release(); }

void TEscherBStoreRecord::SaveToStream(TEscherWriter& writer) {
  // The upper 12 bits of Pre hold the number of entries and the low four mark a container: 3
  // entries give 0x3F. An untouched store keeps the value it was read with.
  if (Changed) Pre = static_cast<uint16_t>((Count() << 4) | 0x000F);
  TEscherContainerRecord::SaveToStream(writer);
}

// Positions start at 1, as the properties store them; 0 means the entry is not in the store.
int TEscherBStoreRecord::PositionOf(const TEscherBSERecord* entry) const {
  const int i = IndexOf(entry);
  return i < 0 ? 0 : i + 1;
}

// Searches for a stored picture with the same content and returns its 0-based index, or -1.
// CompareRec sorts out most candidates by size and digest before the bytes are compared.
int TEscherBStoreRecord::FindEqual(const TEscherBSERecord& entry) const {
  for (int i = 0; i < Count(); ++i) {
    const auto* e = dynamic_cast<const TEscherBSERecord*>(Items(i));
    if (!e || e->CompareRec(entry) != 0) continue;
    // Equal digests: the picture bytes decide, so that two pictures never merge.
    if (e->Data.size() >= 36 && entry.Data.size() >= 36 &&
        std::equal(e->Data.begin() + 36, e->Data.end(), entry.Data.begin() + 36, entry.Data.end()))
      return i;
  }
  return -1;
}

std::unique_ptr<TEscherRecord> TEscherBStoreRecord::MakeSame(const TEscherRecordHeader& header,
                                                             TEscherDwgCache* dwgCache,
                                                             TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherBStoreRecord>(header, DwgGroupCache, dwgCache, parent);
}

// Offset 24 holds the reference count that is saved with the entry. Holders is a separate count,
// kept in memory, of the property records pointing here.
void TEscherBSERecord::AddRef() { SetDW(24, GetDW(24) + 1); }

// Drops one saved reference and removes the entry from the store once nothing needs it. The entry
// may be gone when this returns, so callers must not touch it afterwards.
void TEscherBSERecord::Release() {
  const uint32_t refs = GetDW(24);
  // A count that is already 0 stays there instead of wrapping around to a huge value.
  if (refs > 0) SetDW(24, refs - 1);
  // The saved count alone does not decide: a file may state too low a number while property
  // records still point here, and Holders keeps the entry alive for them. KeepBlipPositions blocks
  // removal, because removal would shift the positions of later pictures.
  if (refs <= 1 && Holders == 0 && DwgGroupCache->BStore && !DwgGroupCache->KeepBlipPositions &&
      FParent == DwgGroupCache->BStore) {
    DwgGroupCache->BStore->Changed = true;
    DwgGroupCache->BStore->Remove(this);  // destroys this entry
  }
}

// Compares total size and the 16 digest bytes at offsets 2 to 17. Id, Pre, the reference count and
// the rest do not take part, so the same picture matches whatever its usage count.
int TEscherBSERecord::CompareRec(const TEscherRecord& other) const {
  if (TotalDataSize != other.TotalDataSize) return TotalDataSize < other.TotalDataSize ? -1 : 1;
  const auto* o = dynamic_cast<const TEscherBSERecord*>(&other);
  // Entries too short to hold a digest count as equal here; FindEqual checks the length again
  // before it trusts the result.
  if (!o || Data.size() < 18 || o->Data.size() < 18) return 0;
  for (size_t i = 2; i < 18; ++i) {
    if (Data[i] != o->Data[i]) return Data[i] < o->Data[i] ? -1 : 1;
  }
  return 0;
}

// Returns the picture bytes held in the entry and reports their type from the first byte. Bitmaps
// are stored without a file header, so one is built in front of them.
std::vector<uint8_t> TEscherBSERecord::SaveGraphicToStream(TXlsImgTypes& type) const {
  const uint8_t bt = Data.empty() ? 0 : Data[0];
  switch (bt) {
    case 2:
      type = xli_Emf;
      break;
    case 3:
      type = xli_Wmf;
      break;
    case 5:
      type = xli_Jpeg;
      break;
    case 6:
      type = xli_Png;
      break;
    case 7:
      type = xli_Bmp;
      break;
    default:
      type = xli_Unknown;
      break;
  }
  // Between the 44 bytes of entry and blip header and the picture lie a 16-byte digest and, for
  // these three types, one more byte. A PNG thus starts at 61, the place where
  // CreateBSEFromPicture puts it.
  const size_t h = (type == xli_Jpeg || type == xli_Png || type == xli_Bmp) ? 17 : 16;
  // Capped at the end of the data, so a short entry yields no picture bytes instead of a range
  // running backwards.
  const size_t from = std::min(Data.size(), 44 + h);
  std::vector<uint8_t> out;
  if (type == xli_Bmp) {
    // A complete file header: file size and the offset of the pixels behind header and palette.
    const size_t dibSize = Data.size() - from;
    // With fewer than 40 bytes there is no full bitmap header to read, and the offset stays
    // directly behind the 14-byte file header.
    uint32_t offBits = 14;
    if (dibSize >= 40) {
      const uint8_t* dib = Data.data() + from;
      const uint32_t headerSize = rtl::LoadLE<uint32_t>(dib);
      const uint16_t bitCount = rtl::LoadLE<uint16_t>(dib + 14);
      const uint32_t compression = rtl::LoadLE<uint32_t>(dib + 16);
      uint32_t colors = rtl::LoadLE<uint32_t>(dib + 32);
      // Zero colours means the full palette for the depth: 8 bits give 256 entries of 4 bytes.
      // With a 40-byte header the pixels then start at 14 + 40 + 1024 = 1078.
      if (colors == 0 && bitCount <= 8) colors = 1u << bitCount;
      uint64_t palette = static_cast<uint64_t>(colors) * 4;
      if (compression == 3 && headerSize == 40) palette += 12;  // bit-field masks
      const uint64_t off = 14 + static_cast<uint64_t>(headerSize) + palette;
      // The sum is formed in 64 bits and capped at the file size, so odd header values cannot
      // produce an offset beyond the data.
      offBits = off <= 14 + dibSize ? static_cast<uint32_t>(off) : static_cast<uint32_t>(14 + dibSize);
    }
    uint8_t header[14] = {'B', 'M'};
    rtl::StoreLE<uint32_t>(header + 2, static_cast<uint32_t>(14 + dibSize));
    rtl::StoreLE<uint32_t>(header + 10, offBits);
    out.reserve(sizeof header + dibSize);
    out.assign(header, header + sizeof header);
  }
  out.insert(out.end(), Data.begin() + static_cast<std::ptrdiff_t>(from), Data.end());
  return out;
}

std::unique_ptr<TEscherRecord> TEscherBSERecord::MakeSame(const TEscherRecordHeader& header,
                                                          TEscherDwgCache* dwgCache,
                                                          TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherBSERecord>(header, DwgGroupCache, dwgCache, parent);
}

// Builds a complete picture entry in memory: 36 bytes of entry fields, an 8-byte blip header, the
// digest, one byte and the picture. The reference count starts at 0, and the caller still has to
// add the entry to the store. Types other than JPEG, PNG and bitmap are refused.
std::unique_ptr<TEscherBSERecord> CreateBSEFromPicture(const std::vector<uint8_t>& picture, TXlsImgTypes type,
                                                       TEscherDwgGroupCache* groupCache,
                                                       TEscherDwgCache* dwgCache) {
  uint8_t blipType = 0;
  uint16_t blipId = 0, blipInstance = 0;
  switch (type) {
    case xli_Jpeg:
      blipType = 5, blipId = EscherId::BlipJpeg, blipInstance = 0x46A;
      break;
    case xli_Png:
      blipType = 6, blipId = EscherId::BlipPng, blipInstance = 0x6E0;
      break;
    case xli_Bmp:
      blipType = 7, blipId = EscherId::BlipDib, blipInstance = 0x7A8;
      break;
    default:
      RaiseMessage(ErrNeedsPngImage);
  }
  const uint8_t* bytes = picture.data();
  size_t count = picture.size();
  // A bitmap is held without its file header.
  if (type == xli_Bmp && count >= 14 && bytes[0] == 'B' && bytes[1] == 'M') bytes += 14, count -= 14;
  // Leaves room for the 61 bytes put in front of the picture, so that the record size still fits
  // in 31 bits.
  if (count > 0x7FFFFFFF - 64) RaiseMessage(ErrInternal);
  // Taken over the bytes as they are stored, after a bitmap's file header is cut off. The same
  // bitmap with and without that header therefore gets the same digest.
  const rtl::Md5Digest digest = rtl::Md5({bytes, count});
  // Digest, one byte and picture. For a picture of 100 bytes this is 117, the size stored at 20 is
  // 125 because it includes the blip header, and the whole entry takes 161 bytes.
  const uint32_t blipSize = static_cast<uint32_t>(16 + 1 + count);
  std::vector<uint8_t> d(44 + blipSize, 0);
  d[0] = blipType;
  d[1] = 4;
  std::copy(digest.begin(), digest.end(), d.begin() + 2);
  rtl::StoreLE<uint16_t>(&d[18], 0x00FF);
  rtl::StoreLE<uint32_t>(&d[20], blipSize + 8);
  // The instance sits in the upper 12 bits and the low four stay 0, which marks an atom: 0x6E0
  // becomes 0x6E00.
  rtl::StoreLE<uint16_t>(&d[36], static_cast<uint32_t>(blipInstance << 4));
  rtl::StoreLE<uint16_t>(&d[38], blipId);
  rtl::StoreLE<uint32_t>(&d[40], blipSize);
  std::copy(digest.begin(), digest.end(), d.begin() + 44);
  d[60] = 0xFF;
  if (count) std::copy(bytes, bytes + count, d.begin() + 61);
  // The blip type is the instance and 2 the low part: a PNG, type 6, gives 0x62.
  TEscherRecordHeader h{static_cast<uint16_t>(blipType * 16 + 2), EscherId::Bse,
                        static_cast<uint32_t>(d.size())};
  auto entry = std::make_unique<TEscherBSERecord>(h, groupCache, dwgCache, groupCache->BStore);
  entry->MakeComplete(std::move(d));
  return entry;
}

// ---------------------------------------------------------------- OPT

TEscherOPTRecord::TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // Lets the shape container reach its properties directly. Outside a shape container, as in the
  // drawing group, nothing is registered.
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent)) sp->Opt = this;
}

// Gives back the pictures this record points to, which may remove them from the store.
TEscherOPTRecord::~TEscherOPTRecord() {
  // When the whole drawing is being destroyed this work is skipped, and the pictures keep their
  // counts.
  if (DwgCache && !DwgCache->Destroying) {
    for (TEscherBSERecord* e : BlipPtr) {
      // The holder goes first, because Release keeps an entry that still has holders. After
      // Release the pointer may be dead.
      --e->Holders;
      e->Release();
    }
    if (DwgCache->HasCaches) Forget(DwgCache->Blip, this);
  }
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(FParent); sp && sp->Opt == this) sp->Opt = nullptr;
}

// Reads the loaded property table: 6 bytes per property, a 16-bit word and a 32-bit value, with
// the long values packed behind the table. Picture positions become pointers, and the shape name
// is picked out.
void TEscherOPTRecord::AfterCreate() {
  // The drawing group's own properties may name pictures too; they are followed but not counted.
  const bool sheet = DwgCache && DwgCache->HasCaches;
  BlipPtr.clear();
  BlipPos.clear();
  // The instance part of the header holds the number of properties.
  const size_t n = Instance();
  size_t complexOffset = 0;
  for (size_t i = 0; i < n; ++i) {
    // The table must hold as many properties as the header claims; otherwise the data is damaged.
    if (6 * i + 6 > Data.size()) RaiseMessage(ErrLoadingEscher);
    const uint16_t w = rtl::LoadLE<uint16_t>(&Data[6 * i]);
    const uint32_t v = rtl::LoadLE<uint32_t>(&Data[6 * i + 2]);
    // Bit 0x4000 marks the value as a picture position and 0x8000 as a byte length of data behind
    // the table. A property with both set carries its picture in that data and names no store
    // entry.
    if (!(w & 0x8000) && (w & 0x4000)) {
      TEscherBStoreRecord* store = DwgGroupCache->BStore;
      TEscherBSERecord* entry = nullptr;
      if (store && v >= 1 && v <= static_cast<uint32_t>(store->Count()))
        entry = dynamic_cast<TEscherBSERecord*>(store->Items(static_cast<int>(v) - 1));
      // An entry too short to hold its reference count is no picture.
      if (entry && entry->Data.size() < 36) entry = nullptr;
      if (!entry) {
        if (sheet) RaiseMessage(ErrWrongExcelRecords);
        continue;
      }
      // Counts this record as a live user; the saved reference count is left as the file gave it,
      // since that number should already include this property.
      ++entry->Holders;
      BlipPtr.push_back(entry);
      // Remembers where the position stands in the data, so that SaveToStream can write the
      // current one there.
      BlipPos.push_back(6 * i + 2);
      // Listed at the first picture, so a record with several of them still appears once.
      if (BlipPtr.size() == 1 && sheet) DwgCache->Blip.push_back(this);
    }
    if ((w & 0x3FFF) == 0x0380 && (w & 0x8000)) {
      const size_t start = 6 * n + complexOffset;
      // The length is in bytes and includes the closing zero character: 8 bytes give 4 - 1 = 3
      // characters. Lengths below 2 give an empty name.
      const size_t chars = v >= 2 ? v / 2 - 1 : 0;
      // Checked by division, so a huge length cannot overflow. A name that does not fit is
      // ignored, and loading goes on.
      if (start <= Data.size() && chars <= (Data.size() - start) / 2) {
        FShapeName.clear();
        for (size_t c = 0; c < chars; ++c)
          FShapeName += static_cast<char16_t>(rtl::LoadLE<uint16_t>(&Data[start + 2 * c]));
      }
    }
    // Long values follow one another in the order of their properties, so every one of them must
    // be counted, wanted or not, to find the next.
    if (w & 0x8000) complexOffset += v;
  }
}

// Pictures are held by pointer while in memory, and their positions are filled in just before
// writing. If the first of three pictures was removed, a record that read position 3 now writes 2.
void TEscherOPTRecord::SaveToStream(TEscherWriter& writer) {
  if (BlipPtr.size() != BlipPos.size()) RaiseBrokenInvariant();
  for (size_t i = 0; i < BlipPtr.size(); ++i) {
    const int pos = DwgGroupCache->BStore ? DwgGroupCache->BStore->PositionOf(BlipPtr[i]) : 0;
    if (pos == 0) RaiseBrokenInvariant();  // the loader took only entries of the store
    SetDW(BlipPos[i], static_cast<uint32_t>(pos));
  }
  TEscherDataRecord::SaveToStream(writer);
}

// Returns the store's own copy when the same picture is already there, and otherwise adds a new
// entry. The reference count is not raised; that is left to the caller.
TEscherBSERecord* TEscherOPTRecord::FindOrInsert(const std::vector<uint8_t>& picture, TXlsImgTypes type) {
  TEscherBStoreRecord* store = DwgGroupCache->BStore;
  if (!store) RaiseMessage(ErrBStoreNil);
  std::unique_ptr<TEscherBSERecord> entry = CreateBSEFromPicture(picture, type, DwgGroupCache, DwgCache);
  const int found = store->FindEqual(*entry);
  if (found >= 0) return static_cast<TEscherBSERecord*>(store->Items(found));
  // Makes the store write its new entry count into the header when saved.
  store->Changed = true;
  return static_cast<TEscherBSERecord*>(store->Add(std::move(entry)));
}

// Adds one saved reference and returns the 0-based index, one less than the position a property
// stores. This record itself is not made a holder.
int TEscherOPTRecord::AddImg(const std::vector<uint8_t>& picture, TXlsImgTypes type) {
  TEscherBSERecord* entry = FindOrInsert(picture, type);
  entry->AddRef();
  return DwgGroupCache->BStore->PositionOf(entry) - 1;
}

// Works for records with exactly one picture, since with several it would not be clear which to
// replace.
void TEscherOPTRecord::ReplaceImg(const std::vector<uint8_t>& picture, TXlsImgTypes type) {
  if (BlipPtr.size() != 1) RaiseMessage(ErrProcessingEscher);
  ChangeRef(FindOrInsert(picture, type));
}

// Points the record at another entry of the store. Naming the same entry again changes no count.
void TEscherOPTRecord::ChangeRef(TEscherBSERecord* entry) {
  if (BlipPtr.size() != 1) RaiseMessage(ErrProcessingEscher);
  if (entry == BlipPtr[0]) return;
  // The new entry is secured and the pointer moved before the old entry is released, so the record
  // never points to an entry that Release has destroyed.
  entry->AddRef();
  ++entry->Holders;
  TEscherBSERecord* old = BlipPtr[0];
  BlipPtr[0] = entry;
  --old->Holders;
  old->Release();
}

std::vector<uint8_t> TEscherOPTRecord::GetImageFromStream(TXlsImgTypes& type) const {
  if (BlipPtr.size() != 1) RaiseMessage(ErrProcessingEscher);
  return BlipPtr[0]->SaveGraphicToStream(type);
}

// Finds the anchor of the top-level object. If that object is a group, the cast to a shape
// container fails and the result is null.
TEscherClientAnchorRecord* TEscherOPTRecord::AnchorRecord() {
  if (!Patriarch()) return nullptr;
  auto* sp = dynamic_cast<TEscherSpContainerRecord*>(FindRoot());
  return sp ? sp->ClientAnchor : nullptr;
}

// Without an anchor the result is a default one, and Row below gives 0; callers cannot tell that
// from a real anchor with those values.
TClientAnchor TEscherOPTRecord::GetAnchor() {
  TEscherClientAnchorRecord* a = AnchorRecord();
  return a ? a->GetAnchor() : TClientAnchor{};
}

void TEscherOPTRecord::SetAnchor(const TClientAnchor& anchor, TDrawingSheet* sheet) {
  if (TEscherClientAnchorRecord* a = AnchorRecord()) a->SetAnchor(anchor, sheet);
}

int TEscherOPTRecord::Row() {
  TEscherClientAnchorRecord* a = AnchorRecord();
  return a ? a->Row() : 0;
}

std::unique_ptr<TEscherRecord> TEscherOPTRecord::MakeSame(const TEscherRecordHeader& header,
                                                          TEscherDwgCache* dwgCache,
                                                          TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherOPTRecord>(header, DwgGroupCache, dwgCache, parent);
}

void TEscherOPTRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                    TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TEscherOPTRecord&>(copy);
  // The copy shares the picture entries with the original; the picture bytes are not duplicated.
  // The saved positions apply as well, because the raw data is identical.
  c.BlipPtr = BlipPtr;
  c.BlipPos = BlipPos;
  c.FShapeName = FShapeName;
  // Every shared picture gains a reference and a holder, matching what the copy's destructor will
  // take away.
  for (TEscherBSERecord* e : BlipPtr) {
    e->AddRef();
    ++e->Holders;
  }
  if (!BlipPtr.empty() && c.DwgCache && c.DwgCache->HasCaches) c.DwgCache->Blip.push_back(&c);
}

namespace {

// One entry of a property table, written as 6 bytes without padding.
struct TProp {
  uint16_t Word;
  uint32_t Value;
};

// Builds a property record from a table and the bytes of its long values and adds it to the
// parent, which owns it. The upper 12 bits of pre must equal the number of properties, because
// AfterCreate reads the table by it: 0x0043 stands for four.
TEscherOPTRecord* BuildOpt(uint16_t pre, std::initializer_list<TProp> props,
                           const std::vector<uint8_t>& complex, TEscherDwgGroupCache* g, TEscherDwgCache* d,
                           TEscherContainerRecord* parent) {
  std::vector<uint8_t> data(6 * props.size() + complex.size());
  size_t at = 0;
  for (const TProp& p : props) {
    rtl::StoreLE<uint16_t>(&data[at], p.Word);
    rtl::StoreLE<uint32_t>(&data[at + 2], p.Value);
    at += 6;
  }
  std::copy(complex.begin(), complex.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  TEscherRecordHeader h{pre, EscherId::Opt, static_cast<uint32_t>(data.size())};
  auto rec = std::make_unique<TEscherOPTRecord>(h, g, d, parent);
  // AfterCreate is not called from here, so a caller whose properties name a picture must set up
  // the picture links itself.
  rec->MakeComplete(std::move(data));
  TEscherOPTRecord* r = rec.get();
  parent->Add(std::move(rec));
  return r;
}

}  // namespace

TEscherOPTRecord* TEscherOPTRecord::CreateFromDataImg(const std::vector<uint8_t>& picture, TXlsImgTypes type,
                                                      std::u16string_view name, TEscherDwgGroupCache* g,
                                                      TEscherDwgCache* d, TEscherContainerRecord* parent) {
  // The entry first, so that a picture type that cannot be stored leaves nothing behind.
  TEscherOPTRecord probe({0x0003, EscherId::Opt, 0}, g, nullptr, nullptr);
  // The probe has no drawing cache and no parent, so it registers nowhere and its destructor
  // releases nothing. The reference it adds here stays behind for the real record.
  const int pos = probe.AddImg(picture, type);
  std::vector<uint8_t> complex;
  for (char16_t c : name)
    complex.push_back(static_cast<uint8_t>(c)), complex.push_back(static_cast<uint8_t>(c >> 8));
  // The closing zero character, two bytes long. It is counted in the length below: a name of 3
  // characters takes 2 * 3 + 2 = 8 bytes.
  complex.push_back(0);
  complex.push_back(0);
  // The table stores the picture position starting at 1, hence pos + 1, and the low byte of each
  // name character comes first.
  TEscherOPTRecord* r = BuildOpt(0x0043,
                                 {{0x4104, static_cast<uint32_t>(pos + 1)},
                                  {0xC105, static_cast<uint32_t>(2 * name.size() + 2)},
                                  {0x01BF, 0x00010000},
                                  {0x03BF, 0x00080000}},
                                 complex, g, d, parent);
  // Does by hand what AfterCreate does for loaded records. Only the holder is counted, as the
  // probe has already added the saved reference.
  r->BlipPtr.push_back(static_cast<TEscherBSERecord*>(g->BStore->Items(pos)));
  ++r->BlipPtr.back()->Holders;
  // The picture is the first property; its 32-bit value follows the 16-bit word at offset 0.
  r->BlipPos.push_back(2);
  if (d && d->HasCaches) d->Blip.push_back(r);
  return r;
}

TEscherOPTRecord* TEscherOPTRecord::GroupCreateFromData(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                        TEscherContainerRecord* parent) {
  return BuildOpt(0x0033, {{0x00BF, 0x00080008}, {0x0181, 0x08000009}, {0x01C0, 0x08000040}}, {}, g, d,
                  parent);
}

TEscherOPTRecord* TEscherOPTRecord::CreateFromDataNote(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                       TEscherContainerRecord* parent) {
  // Nine properties, matching the 9 in 0x0093; adding or removing one means changing that number
  // too.
  return BuildOpt(0x0093,
                  {{0x0080, 0},
                   {0x00BF, 0x00080008},
                   {0x0158, 0},
                   {0x0181, 0x08000050},
                   {0x0183, 0x08000050},
                   {0x01BF, 0x00110010},
                   {0x0201, 0},
                   {0x023F, 0x00030003},
                   {0x03BF, 0x000A0002}},
                  {}, g, d, parent);
}

TEscherOPTRecord* TEscherOPTRecord::CreateFromDataAutoFilter(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                             TEscherContainerRecord* parent) {
  return BuildOpt(0x0043,
                  {{0x007F, 0x01040104}, {0x00BF, 0x00080008}, {0x01FF, 0x00080000}, {0x03BF, 0x00020000}},
                  {}, g, d, parent);
}

// ---------------------------------------------------------------- DGG

TEscherDggRecord::TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // Shape ids are handed out from one table for the whole drawing group, so there can be only one.
  if (groupCache->Dgg) RaiseMessage(ErrDggDuplicated);
  groupCache->Dgg = this;
}

TEscherDggRecord::~TEscherDggRecord() {
  if (DwgGroupCache->Dgg == this) DwgGroupCache->Dgg = nullptr;
}

// An empty table. The value 1 at offset 4 is one more than the number of entries, a relation
// FindCluster keeps when it appends one.
TEscherDggRecord* TEscherDggRecord::CreateFromData(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                   TEscherContainerRecord* parent) {
  std::vector<uint8_t> data(16, 0);
  rtl::StoreLE<uint32_t>(&data[0], 2);
  rtl::StoreLE<uint32_t>(&data[4], 1);
  auto rec = std::make_unique<TEscherDggRecord>(TEscherRecordHeader{0x0000, EscherId::Dgg, 16}, g, d, parent);
  rec->MakeComplete(std::move(data));
  return static_cast<TEscherDggRecord*>(parent->Add(std::move(rec)));
}

// Reserves a block of 1024 shape ids for a drawing. Entries of 8 bytes start at offset 16 and hold
// the drawing id and the number of ids used; the entry's index fixes which ids it covers. Returns
// the first id of the block and, in NewId mode, a new drawing id.
void TEscherDggRecord::FindCluster(uint32_t& dgId, TFindMode mode, uint32_t usedIds, uint32_t& firstShapeId) {
  const size_t n = EntryCount();
  size_t freeEntry = SIZE_MAX;
  // The new drawing id is one above the highest in use, and the block goes into the first free
  // entry. With ids 1, 0, 3 the drawing becomes 4 and takes entry 1, whose first shape id is (1 +
  // 1) * 1024 = 2048.
  if (mode == TFindMode::NewId) {
    dgId = 1;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t id = GetDW(16 + 8 * i);
      if (id == 0 && freeEntry == SIZE_MAX) freeEntry = i;
      if (id >= dgId) dgId = id + 1;
    }
  } else {
    // Searches backwards to the drawing's last block, so the free entry chosen lies behind it and
    // the drawing's shape ids keep growing. With ids 1, 0, 2, 0 and drawing 1, entry 1 is taken.
    for (size_t i = n; i-- > 0;) {
      const uint32_t id = GetDW(16 + 8 * i);
      if (id == dgId) break;
      if (id == 0) freeEntry = i;
    }
  }
  // No free entry, so one is appended; data, both sizes and the count at offset 4 have to grow
  // together.
  if (freeEntry == SIZE_MAX) {
    if (n >= 0xFFFF) RaiseMessage(ErrInternal);  // ids would pass 32 bits
    Data.resize(16 + 8 * (n + 1), 0);
    TotalDataSize = static_cast<int32_t>(Data.size());
    LoadedDataSize = TotalDataSize;
    SetDW(4, GetDW(4) + 1);
    freeEntry = n;
  }
  SetDW(16 + 8 * freeEntry, dgId);
  SetDW(20 + 8 * freeEntry, usedIds);
  // Entry 0 covers ids 1024 to 2047; ids below 1024 belong to no entry.
  firstShapeId = static_cast<uint32_t>((freeEntry + 1) * 1024);
}

// Opens a block for a new drawing with no ids used yet and raises the number of drawings at offset
// 12.
void TEscherDggRecord::GetNewDgIdAndCluster(uint32_t& dgId, uint32_t& firstShapeId) {
  FindCluster(dgId, TFindMode::NewId, 0, firstShapeId);
  SetDW(12, DwgSaved() + 1);
}

void TEscherDggRecord::AddNewCluster(uint32_t dgId, uint32_t usedIds, uint32_t& firstShapeId) {
  FindCluster(dgId, TFindMode::Cluster, usedIds, firstShapeId);
}

// Hands out the next shape id for a drawing, from the block of its last shape id if that has room,
// otherwise from a new block.
uint32_t TEscherDggRecord::AddImage(uint32_t dgId, uint32_t lastShapeId) {
  // The reverse of the rule in FindCluster: last id 1028 gives entry 0. With 5 ids used there, the
  // next id is 1024 + 5 = 1029. An id below 1024 gives -1 and leads to a new block.
  const int64_t i = static_cast<int64_t>(lastShapeId / 1024) - 1;
  uint32_t id = 0;
  // The entry must also belong to this drawing; otherwise ids of another drawing's block would be
  // used.
  if (i >= 0 && static_cast<size_t>(i) < EntryCount() && GetDW(16 + 8 * static_cast<size_t>(i)) == dgId &&
      GetDW(20 + 8 * static_cast<size_t>(i)) < 1024) {
    const uint32_t used = GetDW(20 + 8 * static_cast<size_t>(i));
    id = static_cast<uint32_t>((i + 1) * 1024) + used;
    SetDW(20 + 8 * static_cast<size_t>(i), used + 1);
  } else {
    // Starts with 1 used id, since the first id of the block is the one returned here.
    AddNewCluster(dgId, 1, id);
  }
  SetDW(8, ShapesSaved() + 1);
  // Offset 0 holds a bound one above the highest id given out; it is never lowered here.
  if (id + 1 > MaxShapeId()) SetDW(0, id + 1);
  return id;
}

// Just the shape total goes down, stopping at 0. The id is not returned to its block, so it is not
// given out again while the block is in use.
void TEscherDggRecord::RemoveImage(uint32_t) {
  if (ShapesSaved() > 0) SetDW(8, ShapesSaved() - 1);
}

// Frees the blocks by clearing their drawing id. The entries stay in place, because removing one
// would shift those behind it and change the ids they cover.
void TEscherDggRecord::DestroyClusters(uint32_t dgId) {
  for (size_t i = 0; i < EntryCount(); ++i) {
    if (GetDW(16 + 8 * i) == dgId) SetDW(16 + 8 * i, 0);
  }
  if (DwgSaved() > 0) SetDW(12, DwgSaved() - 1);
}

std::unique_ptr<TEscherRecord> TEscherDggRecord::MakeSame(const TEscherRecordHeader& header,
                                                          TEscherDwgCache* dwgCache,
                                                          TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherDggRecord>(header, DwgGroupCache, dwgCache, parent);
}

// ---------------------------------------------------------------- DG

TEscherDgRecord::TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // The record registers for its drawing, so that shapes can get ids and be counted. Two in one
  // drawing would make that ambiguous.
  if (dwgCache && dwgCache->HasCaches) {
    if (dwgCache->Dg) RaiseMessage(ErrDgDuplicated);
    dwgCache->Dg = this;
  }
}

TEscherDgRecord::~TEscherDgRecord() {
  if (DwgCache && DwgCache->Dg == this) {
    // The id blocks are given back only for a fully read record, as the drawing id of a half-read
    // drawing is not relied on. The sizes are compared directly because Loaded() may raise, which
    // a destructor must not do.
    if (DwgGroupCache->Dgg && !DwgCache->Discarding && LoadedDataSize == TotalDataSize)
      DwgGroupCache->Dgg->DestroyClusters(Instance());
    DwgCache->Dg = nullptr;
  }
}

// Creates the drawing's counters: number of shapes at 0 and last shape id at 4. The drawing id
// goes into the upper 12 bits of Pre.
TEscherDgRecord* TEscherDgRecord::CreateFromData(uint32_t shapeCount, uint32_t dgId, uint32_t firstShapeId,
                                                 TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                 TEscherContainerRecord* parent) {
  std::vector<uint8_t> data(8);
  rtl::StoreLE<uint32_t>(&data[0], shapeCount);
  rtl::StoreLE<uint32_t>(&data[4], firstShapeId + 1);
  auto rec = std::make_unique<TEscherDgRecord>(
      TEscherRecordHeader{static_cast<uint16_t>(dgId << 4), EscherId::Dg, 8}, g, d, parent);
  rec->MakeComplete(std::move(data));
  return static_cast<TEscherDgRecord*>(parent->Add(std::move(rec)));
}

// Counts one more shape and returns its new id. The last id is passed on so that the group table
// can go on in the same block.
uint32_t TEscherDgRecord::IncMaxShapeId() {
  if (!DwgGroupCache->Dgg) RaiseMessage(ErrLoadingEscher);
  SetDW(0, ShapeCount() + 1);
  SetDW(4, DwgGroupCache->Dgg->AddImage(Instance(), MaxSpId()));
  return MaxSpId();
}

// Called by the destructor of a shape. It lowers this drawing's count and the group's total, each
// stopping at 0.
void TEscherDgRecord::DecShapeCount() {
  if (ShapeCount() > 0) SetDW(0, ShapeCount() - 1);
  if (DwgGroupCache->Dgg) DwgGroupCache->Dgg->RemoveImage(Instance());
}

std::unique_ptr<TEscherRecord> TEscherDgRecord::MakeSame(const TEscherRecordHeader& header,
                                                         TEscherDwgCache* dwgCache,
                                                         TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherDgRecord>(header, DwgGroupCache, dwgCache, parent);
}

// A copied drawing needs its own id and its own block of shape ids.
void TEscherDgRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                   TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TEscherDgRecord&>(copy);
  if (!DwgGroupCache->Dgg) RaiseMessage(ErrLoadingEscher);
  uint32_t dgId = 0, first = 0;
  DwgGroupCache->Dgg->GetNewDgIdAndCluster(dgId, first);
  c.Pre = static_cast<uint16_t>((dgId << 4) | (Pre & 0x000F));
  // The count starts at 0 because each shape copied afterwards raises it through IncMaxShapeId;
  // keeping the old number would count them twice.
  c.SetDW(0, 0);
  c.SetDW(4, first + 1);
}

// ---------------------------------------------------------------- SP

TEscherSPRecord::TEscherSPRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // In a drawing with caches a shape record belongs directly in a shape container, and any other
  // parent is treated as damage.
  if (FParent && !dynamic_cast<TEscherSpContainerRecord*>(FParent) && dwgCache && dwgCache->HasCaches)
    RaiseMessage(ErrLoadingEscher);
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent)) sp->SP = this;
}

// Enters the shape in the lookup list. The constructor could not do this, because the id is part
// of data that arrives later.
void TEscherSPRecord::AfterCreate() {
  // Each record is listed once; a flag of its own instead of a search keeps adding shapes linear.
  if (DwgCache && DwgCache->HasCaches && !inShapeCache_) {
    std::vector<TEscherSPRecord*>& shapes = DwgCache->Shape;
    // An id not below the last one keeps a sorted list sorted; a smaller one makes FindShape sort
    // again. Loading shapes in rising order thus costs one sort at most.
    if (!shapes.empty() && shapes.back()->ShapeId() > ShapeId()) DwgCache->ShapeSorted = false;
    shapes.push_back(this);
    inShapeCache_ = true;
  }
}

// Undoes the registrations one by one: the shape count, rules that refer to this shape, and the
// lookup list. When the whole drawing is destroyed, these steps would be wasted and are skipped.
TEscherSPRecord::~TEscherSPRecord() {
  if (DwgCache && DwgCache->HasCaches && !DwgCache->Destroying) {
    if (DwgCache->Dg) DwgCache->Dg->DecShapeCount();
    if (DwgCache->Solver) DwgCache->Solver->DeleteRef(this);
    Forget(DwgCache->Shape, this);
  }
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(FParent); sp && sp->SP == this) sp->SP = nullptr;
}

TEscherSPRecord* TEscherSPRecord::CreateFromData(uint16_t pre, uint32_t shapeId, uint32_t flags,
                                                 TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                 TEscherContainerRecord* parent) {
  std::vector<uint8_t> data(8);
  rtl::StoreLE<uint32_t>(&data[0], shapeId);
  rtl::StoreLE<uint32_t>(&data[4], flags);
  auto rec = std::make_unique<TEscherSPRecord>(TEscherRecordHeader{pre, EscherId::Sp, 8}, g, d, parent);
  rec->MakeComplete(std::move(data));
  TEscherSPRecord* r = static_cast<TEscherSPRecord*>(parent->Add(std::move(rec)));
  // The id is in the data by now, so the shape can be listed.
  r->AfterCreate();
  return r;
}

std::unique_ptr<TEscherRecord> TEscherSPRecord::MakeSame(const TEscherRecordHeader& header,
                                                         TEscherDwgCache* dwgCache,
                                                         TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherSPRecord>(header, DwgGroupCache, dwgCache, parent);
}

void TEscherSPRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                   TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TEscherSPRecord&>(copy);
  // The copy gets an id of its own from the drawing it goes to, which also counts it there. This
  // has to come before AfterCreate, or the list would be ordered by the old id.
  if (c.DwgCache && c.DwgCache->Dg && c.Data.size() >= 4) c.SetDW(0, c.DwgCache->Dg->IncMaxShapeId());
  c.AfterCreate();
}

std::unique_ptr<TEscherRecord> TEscherSpContainerRecord::MakeSame(const TEscherRecordHeader& header,
                                                                  TEscherDwgCache* dwgCache,
                                                                  TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherSpContainerRecord>(header, DwgGroupCache, dwgCache, parent);
}

TEscherSpgrContainerRecord::TEscherSpgrContainerRecord(const TEscherRecordHeader& header,
                                                       TEscherDwgGroupCache* groupCache,
                                                       TEscherDwgCache* dwgCache,
                                                       TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  // Containers are created before their children, so the first one in a drawing is the outermost.
  // Groups nested in it find the place taken.
  if (dwgCache && dwgCache->HasCaches && !dwgCache->Patriarch) dwgCache->Patriarch = this;
}

// The patriarch stays registered while its children are destroyed.
TEscherSpgrContainerRecord::~TEscherSpgrContainerRecord() {
  DestroyChildren();
  if (DwgCache && DwgCache->Patriarch == this) DwgCache->Patriarch = nullptr;
}

std::unique_ptr<TEscherRecord> TEscherSpgrContainerRecord::MakeSame(const TEscherRecordHeader& header,
                                                                    TEscherDwgCache* dwgCache,
                                                                    TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherSpgrContainerRecord>(header, DwgGroupCache, dwgCache, parent);
}

// ---------------------------------------------------------------- client anchor

TEscherClientAnchorRecord::TEscherClientAnchorRecord(const TEscherRecordHeader& header,
                                                     TEscherDwgGroupCache* groupCache,
                                                     TEscherDwgCache* dwgCache,
                                                     TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // In a drawing with caches the anchor must sit directly in a shape container. An anchor without
  // a parent or caches registers nowhere and can still be read and written.
  if (parent && dwgCache && dwgCache->HasCaches) {
    auto* sp = dynamic_cast<TEscherSpContainerRecord*>(parent);
    if (!sp) RaiseMessage(ErrLoadingEscher);
    sp->ClientAnchor = this;
    dwgCache->Anchor.push_back(this);
  }
}

TEscherClientAnchorRecord::~TEscherClientAnchorRecord() {
  if (DwgCache && DwgCache->HasCaches && !DwgCache->Destroying) Forget(DwgCache->Anchor, this);
  if (auto* sp = dynamic_cast<TEscherSpContainerRecord*>(FParent); sp && sp->ClientAnchor == this)
    sp->ClientAnchor = nullptr;
}

// Builds an anchor of 18 zero bytes, fills in the nine fields, and stores the object's rectangle
// before the parent takes ownership.
TEscherClientAnchorRecord* TEscherClientAnchorRecord::CreateFromData(const TClientAnchor& anchor,
                                                                     TEscherDwgGroupCache* g,
                                                                     TEscherDwgCache* d,
                                                                     TEscherContainerRecord* parent,
                                                                     TDrawingSheet* sheet) {
  auto rec = std::make_unique<TEscherClientAnchorRecord>(
      TEscherRecordHeader{0x0000, EscherId::ClientAnchor, 18}, g, d, parent);
  rec->MakeComplete(std::vector<uint8_t>(18, 0));
  rec->PutAnchor(anchor);
  rec->SaveObjectCoords(sheet);
  return static_cast<TEscherClientAnchorRecord*>(parent->Add(std::move(rec)));
}

// Data shorter than 18 bytes gives a default anchor, and PutAnchor leaves such data alone.
TClientAnchor TEscherClientAnchorRecord::GetAnchor() const {
  TClientAnchor a;
  if (Data.size() < 18) return a;
  // The order of the fields in the data, two bytes apiece; PutAnchor must list them in the same
  // order.
  uint16_t* f[] = {&a.Flag, &a.Col1, &a.Dx1, &a.Row1, &a.Dy1, &a.Col2, &a.Dx2, &a.Row2, &a.Dy2};
  for (size_t i = 0; i < 9; ++i) *f[i] = rtl::LoadLE<uint16_t>(&Data[2 * i]);
  return a;
}

void TEscherClientAnchorRecord::PutAnchor(const TClientAnchor& a) {
  if (Data.size() < 18) return;
  const uint16_t f[] = {a.Flag, a.Col1, a.Dx1, a.Row1, a.Dy1, a.Col2, a.Dx2, a.Row2, a.Dy2};
  for (size_t i = 0; i < 9; ++i) rtl::StoreLE<uint16_t>(&Data[2 * i], f[i]);
}

// The saved rectangle is updated with the anchor, so that a later RestoreObjectCoords does not
// bring back the old size.
void TEscherClientAnchorRecord::SetAnchor(const TClientAnchor& anchor, TDrawingSheet* sheet) {
  PutAnchor(anchor);
  SaveObjectCoords(sheet);
}

// True when the object lies wholly inside the range and its flag is 0 or 2. AllowDelete asks for
// the same but accepts flag 0 alone.
bool TEscherClientAnchorRecord::AllowCopy(int firstRow, int lastRow, int firstCol, int lastCol) const {
  const TClientAnchor a = GetAnchor();
  const int flag = a.Flag & 3;
  return (flag == 0 || flag == 2) && a.Row1 >= firstRow && a.Row2 <= lastRow && a.Col1 >= firstCol &&
         a.Col2 <= lastCol;
}

bool TEscherClientAnchorRecord::AllowDelete(int firstRow, int lastRow, int firstCol, int lastCol) const {
  const TClientAnchor a = GetAnchor();
  return (a.Flag & 3) == 0 && a.Row1 >= firstRow && a.Row2 <= lastRow && a.Col1 >= firstCol &&
         a.Col2 <= lastCol;
}

// The left edge is the sum of the widths of all columns before it; columns past 256 add nothing.
int TDrawingSheet::ColLeft(int col) {
  int x = 0;
  for (int c = 0; c < col && c < 256; ++c) x += ColWidth(c);
  return x;
}

int TDrawingSheet::RowTop(int row) {
  int y = 0;
  for (int r = 0; r < row && r < 65536; ++r) y += RowHeight(r);
  return y;
}

// Turns a column and a fraction in 1024ths of its width into a distance from the left edge. With
// columns 64 wide, column 2 and dx 512 give 128 + 32 = 160.
int AbsoluteX(TDrawingSheet* sheet, int col, int dx) {
  return sheet->ColLeft(col) +
         RoundHalfEven(static_cast<double>(sheet->ColWidth(std::min(col, 255))) * dx / 1024.0);
}

// The same for rows, except that dy counts in 255ths of the row height.
int AbsoluteY(TDrawingSheet* sheet, int row, int dy) {
  return sheet->RowTop(row) +
         RoundHalfEven(static_cast<double>(sheet->RowHeight(std::min(row, 65535))) * dy / 255.0);
}

namespace {

// The reverse of AbsoluteX and AbsoluteY: finds the cell that holds a distance and the offset
// within it. With columns 64 wide, 160 gives column 2 and 32 / 64 * 1024 = 512.
void FromAbsolute(TDrawingSheet* sheet, int v, int& cell, int& off, int cells, int scale, bool columns) {
  cell = 0;
  off = 0;
  // A point before the sheet's edge becomes the start of the first cell.
  if (v < 0) return;
  int start = 0;
  int c = 0;
  while (true) {
    const int w = columns ? sheet->ColWidth(c) : sheet->RowHeight(c);
    // A point exactly on a border belongs to the next cell, and cells of size 0 are passed over.
    // The last cell ends the search however far away the point is.
    if (c + 1 >= cells || start + w > v) break;
    start += w;
    ++c;
  }
  cell = c;
  const int w = columns ? sheet->ColWidth(c) : sheet->RowHeight(c);
  // The cap holds points beyond the last cell at its far edge; the test for 0 avoids a division by
  // zero when that cell is hidden.
  off = w == 0 ? 0 : std::min(scale, RoundHalfEven(static_cast<double>(v - start) / w * scale));
}

}  // namespace

void ColFromX(TDrawingSheet* sheet, int x, int& col, int& dx) {
  FromAbsolute(sheet, x, col, dx, 256, 1024, true);
}
void RowFromY(TDrawingSheet* sheet, int y, int& row, int& dy) {
  FromAbsolute(sheet, y, row, dy, 65536, 255, false);
}

// Remembers the object's rectangle in sheet units while the rows and columns still have their
// present sizes. Anchors with flag 0 follow their cells entirely and need no rectangle.
void TEscherClientAnchorRecord::SaveObjectCoords(TDrawingSheet* sheet) {
  const TClientAnchor a = GetAnchor();
  if (!sheet || (a.Flag & 3) == 0) return;
  SaveRect.x1 = AbsoluteX(sheet, a.Col1, a.Dx1);
  SaveRect.x2 = AbsoluteX(sheet, a.Col2, a.Dx2);
  SaveRect.y1 = AbsoluteY(sheet, a.Row1, a.Dy1);
  SaveRect.y2 = AbsoluteY(sheet, a.Row2, a.Dy2);
}

// Fits the anchor to the current row and column sizes from the rectangle saved before.
// SaveObjectCoords must have run earlier, or the rectangle does not describe this object.
void TEscherClientAnchorRecord::RestoreObjectCoords(TDrawingSheet* sheet) {
  TClientAnchor a = GetAnchor();
  const int flag = a.Flag & 3;
  if (!sheet || flag == 0) return;
  int c, d;
  // Flag 3 keeps both place and size: the two corners come from the saved rectangle, whatever
  // cells now lie there.
  if (flag == 3) {
    ColFromX(sheet, SaveRect.x1, c, d);
    a.Col1 = static_cast<uint16_t>(c), a.Dx1 = static_cast<uint16_t>(d);
    RowFromY(sheet, SaveRect.y1, c, d);
    a.Row1 = static_cast<uint16_t>(c), a.Dy1 = static_cast<uint16_t>(d);
    ColFromX(sheet, SaveRect.x2, c, d);
    a.Col2 = static_cast<uint16_t>(c), a.Dx2 = static_cast<uint16_t>(d);
    RowFromY(sheet, SaveRect.y2, c, d);
    a.Row2 = static_cast<uint16_t>(c), a.Dy2 = static_cast<uint16_t>(d);
  } else {
    // Flags 1 and 2 keep the size but take the first corner from its cell. If that corner now lies
    // at 200 and the saved width is 100, the second corner is looked up at 300.
    const int x1 = AbsoluteX(sheet, a.Col1, a.Dx1);
    const int y1 = AbsoluteY(sheet, a.Row1, a.Dy1);
    ColFromX(sheet, x1 + (SaveRect.x2 - SaveRect.x1), c, d);
    a.Col2 = static_cast<uint16_t>(c), a.Dx2 = static_cast<uint16_t>(d);
    RowFromY(sheet, y1 + (SaveRect.y2 - SaveRect.y1), c, d);
    a.Row2 = static_cast<uint16_t>(c), a.Dy2 = static_cast<uint16_t>(d);
  }
  PutAnchor(a);
}

// Adjusts the anchor when rows or columns are inserted, or deleted with a negative count. The flag
// decides whether corners move separately, the object moves as a block, or it stays where it was.
void TEscherClientAnchorRecord::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                                         const TSheetInfo& info, bool forced,
                                                         TDrawingSheet* sheet) {
  // The change happened on another sheet, so no cell under this object has moved.
  if (info.FormulaSheet != info.InsSheet) return;
  TClientAnchor a = GetAnchor();
  // Forcing makes the object move as a block whatever its flag. The flag stored in the data is not
  // changed.
  const int flag = forced ? 2 : (a.Flag & 3);
  auto clamp = [](int v, int lo, int hi) { return std::max(lo, std::min(hi, v)); };
  if (flag == 0) {
    // Moves one corner if it lies at or behind pos. Inserting 3 rows at 5 takes row 10 to 13;
    // deleting 3 rows from 5 takes row 8 to 5.
    auto move = [&](uint16_t& v, uint16_t& off, int pos, int count, int max) {
      if (v < pos || count == 0) return;
      // The corner's own row or column was deleted, so it lands at the start of pos: row 6 would
      // go to 3 and is set to 5 with offset 0.
      if (v + count < pos) off = 0;
      v = static_cast<uint16_t>(clamp(v + count, pos, max));
    };
    // The corners move independently, so an object that spans the changed rows grows or shrinks
    // with them.
    move(a.Row1, a.Dy1, rowPos, rowCount, 65535);
    move(a.Row2, a.Dy2, rowPos, rowCount, 65535);
    move(a.Col1, a.Dx1, colPos, colCount, 255);
    move(a.Col2, a.Dx2, colPos, colCount, 255);
    PutAnchor(a);
    return;
  }
  if (flag == 1 || flag == 2) {
    if (rowCount != 0 && a.Row1 >= rowPos) {
      const int r1 = clamp(a.Row1 + rowCount, rowPos, 65535);
      // The second corner follows by the distance the first one really moved. Deleting 3 rows from
      // 5 takes row 6 to 5, not to 3, so an end at row 10 goes to 9 and the span is kept.
      const int delta = r1 - a.Row1;
      a.Row1 = static_cast<uint16_t>(r1);
      a.Row2 = static_cast<uint16_t>(clamp(a.Row2 + delta, r1, 65535));
    }
    if (colCount != 0 && a.Col1 >= colPos) {
      const int c1 = clamp(a.Col1 + colCount, colPos, 255);
      const int delta = c1 - a.Col1;
      a.Col1 = static_cast<uint16_t>(c1);
      a.Col2 = static_cast<uint16_t>(clamp(a.Col2 + delta, c1, 255));
    }
    PutAnchor(a);
  }
  // The number of rows was kept, but their heights may differ, so the end is fitted to the saved
  // size. This reads the stored flag, so a forced anchor with flag 0 stays as moved above.
  RestoreObjectCoords(sheet);
}

std::unique_ptr<TEscherRecord> TEscherClientAnchorRecord::MakeSame(const TEscherRecordHeader& header,
                                                                   TEscherDwgCache* dwgCache,
                                                                   TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherClientAnchorRecord>(header, DwgGroupCache, dwgCache, parent);
}

void TEscherClientAnchorRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                             TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TEscherClientAnchorRecord&>(copy);
  // Needed by RestoreObjectCoords below, which fits the copy to the original's size.
  c.SaveRect = SaveRect;
  TClientAnchor a = c.GetAnchor();
  // Copies that would leave the sheet are refused by the callers; kept in range here all the same.
  auto shift = [](uint16_t v, int by, int max) {
    return static_cast<uint16_t>(std::max(0, std::min(max, v + by)));
  };
  a.Row1 = shift(a.Row1, rowOffset, 65535);
  a.Row2 = shift(a.Row2, rowOffset, 65535);
  a.Col1 = shift(a.Col1, colOffset, 255);
  a.Col2 = shift(a.Col2, colOffset, 255);
  c.PutAnchor(a);
  // The rows and columns at the new place may have other sizes, so the second corner is worked out
  // again there.
  c.RestoreObjectCoords(sheet);
}

// ---------------------------------------------------------------- client data

TEscherClientDataRecord::TEscherClientDataRecord(const TEscherRecordHeader& header,
                                                 TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                 TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // Listed as soon as it is created, since the object behind it arrives separately through
  // AssignClientData.
  if (dwgCache && dwgCache->HasCaches) dwgCache->Obj.push_back(this);
}

TEscherClientDataRecord::~TEscherClientDataRecord() {
  if (DwgCache && DwgCache->HasCaches && !DwgCache->Destroying) Forget(DwgCache->Obj, this);
}

// The record has no data bytes, so it counts as loaded at once and just waits for its client data.
TEscherClientDataRecord* TEscherClientDataRecord::CreateFromData(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                                 TEscherContainerRecord* parent) {
  auto rec = std::make_unique<TEscherClientDataRecord>(TEscherRecordHeader{0x0000, EscherId::ClientData, 0},
                                                       g, d, parent);
  return static_cast<TEscherClientDataRecord*>(parent->Add(std::move(rec)));
}

// Takes ownership of the object and raises the drawing's highest object id if needed, so that ids
// given out later do not collide with it.
void TEscherClientDataRecord::AssignClientData(std::unique_ptr<TBaseClientData> data) {
  FClientData = std::move(data);
  if (FClientData && DwgCache && FClientData->GetId() > DwgCache->MaxObjId)
    DwgCache->MaxObjId = FClientData->GetId();
}

// True once the record's bytes are complete but the object that belongs to it has not been
// assigned.
bool TEscherClientDataRecord::WaitingClientData() const { return Loaded() && !FClientData; }

uint16_t TEscherClientDataRecord::ObjId() const { return FClientData ? FClientData->GetId() : 0; }

// Only text objects have a value; anything else, or no object, gives an empty string, and SetValue
// does nothing for them.
std::u16string TEscherClientDataRecord::GetValue() const {
  const auto* txo = dynamic_cast<const TTXO*>(FClientData.get());
  return txo ? txo->GetValue() : std::u16string();
}

void TEscherClientDataRecord::SetValue(std::u16string_view text) {
  if (auto* txo = dynamic_cast<TTXO*>(FClientData.get())) txo->SetValue(text);
}

// The record's bytes go first and the client data directly after them. A record without client
// data cannot be saved.
void TEscherClientDataRecord::SaveToStream(TEscherWriter& writer) {
  TEscherDataRecord::SaveToStream(writer);
  if (!FClientData) RaiseMessage(ErrWrongExcelRecords);
  writer.WriteClientData(FClientData.get());
}

void TEscherClientDataRecord::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                                       const TSheetInfo& info, bool, TDrawingSheet*) {
  if (FClientData) FClientData->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
}

void TEscherClientDataRecord::ArrangeCopyRowsAndCols(int rowOffset, int colOffset) {
  if (FClientData) FClientData->ArrangeCopyRowsAndCols(rowOffset, colOffset);
}

std::unique_ptr<TEscherRecord> TEscherClientDataRecord::MakeSame(const TEscherRecordHeader& header,
                                                                 TEscherDwgCache* dwgCache,
                                                                 TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherClientDataRecord>(header, DwgGroupCache, dwgCache, parent);
}

void TEscherClientDataRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                                           TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TEscherClientDataRecord&>(copy);
  if (!FClientData) return;
  std::unique_ptr<TBaseClientData> data = FClientData->CopyTo();
  // Within the same drawing the copy would share the original's object id, so it is renumbered
  // from the highest in use. In another drawing that clash does not arise from the copy itself.
  if (c.DwgCache == DwgCache && c.DwgCache) data->ArrangeId(c.DwgCache->MaxObjId);
  data->ArrangeCopyRowsAndCols(rowOffset, colOffset);
  // Assigned last, so that the highest object id takes account of the copy's final id.
  c.AssignClientData(std::move(data));
}

// Builds the record with four fixed 32-bit values; the 4 in 0x0040 is their number.
TEscherSplitMenuRecord* TEscherSplitMenuRecord::CreateFromData(TEscherDwgGroupCache* g, TEscherDwgCache* d,
                                                               TEscherContainerRecord* parent) {
  std::vector<uint8_t> data(16);
  rtl::StoreLE<uint32_t>(&data[0], 0x0800000D);
  rtl::StoreLE<uint32_t>(&data[4], 0x0800000C);
  rtl::StoreLE<uint32_t>(&data[8], 0x08000017);
  rtl::StoreLE<uint32_t>(&data[12], 0x100000F7);
  auto rec = std::make_unique<TEscherSplitMenuRecord>(
      TEscherRecordHeader{0x0040, EscherId::SplitMenuColors, 16}, g, d, parent);
  rec->MakeComplete(std::move(data));
  return static_cast<TEscherSplitMenuRecord*>(parent->Add(std::move(rec)));
}

std::unique_ptr<TEscherRecord> TEscherSplitMenuRecord::MakeSame(const TEscherRecordHeader& header,
                                                                TEscherDwgCache* dwgCache,
                                                                TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherSplitMenuRecord>(header, DwgGroupCache, dwgCache, parent);
}

// ---------------------------------------------------------------- solver

TEscherSolverContainerRecord::TEscherSolverContainerRecord(const TEscherRecordHeader& header,
                                                           TEscherDwgGroupCache* groupCache,
                                                           TEscherDwgCache* dwgCache,
                                                           TEscherContainerRecord* parent)
    : TEscherContainerRecord(header, groupCache, dwgCache, parent) {
  // Shapes and rules reach the solver through the cache, so a drawing can have just one.
  if (dwgCache && dwgCache->HasCaches) {
    if (dwgCache->Solver) RaiseMessage(ErrSolverDuplicated);
    dwgCache->Solver = this;
  }
}

TEscherSolverContainerRecord::~TEscherSolverContainerRecord() {
  DestroyChildren();
  if (DwgCache && DwgCache->Solver == this) DwgCache->Solver = nullptr;
}

// To be called once all shapes of the drawing are loaded, because rules name shapes by id and may
// refer to any of them.
void TEscherSolverContainerRecord::FixPointers() {
  for (int i = 0; i < Count(); ++i) {
    if (auto* r = dynamic_cast<TRuleRecord*>(Items(i))) r->FixPointers();
  }
}

// Drops a shape that is being destroyed from all rules and removes the rules that have lost their
// meaning with it.
void TEscherSolverContainerRecord::DeleteRef(TEscherSPRecord* shape) {
  // Runs backwards, so that removing a rule does not shift the ones still to be visited.
  for (int i = Count() - 1; i >= 0; --i) {
    auto* r = dynamic_cast<TRuleRecord*>(Items(i));
    if (r && r->DeleteRef(shape)) Remove(r);
  }
}

void TEscherSolverContainerRecord::ArrangeCopyRowsAndCols(TDrawingSheet* sheet) {
  // The count is taken before the loop, because copied rules are appended to this same list and
  // must not be copied again.
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (auto* r = dynamic_cast<TRuleRecord*>(Items(i))) r->ArrangeCopyRowsAndCols(sheet);
  }
}

void TEscherSolverContainerRecord::SaveToStream(TEscherWriter& writer) {
  // The header carries the number of rules, which changes as shapes are deleted or copied, so it
  // is set at every save.
  Pre = static_cast<uint16_t>((Count() << 4) | 0x000F);
  TEscherContainerRecord::SaveToStream(writer);
}

std::unique_ptr<TEscherRecord> TEscherSolverContainerRecord::MakeSame(const TEscherRecordHeader& header,
                                                                      TEscherDwgCache* dwgCache,
                                                                      TEscherContainerRecord* parent) const {
  return std::make_unique<TEscherSolverContainerRecord>(header, DwgGroupCache, dwgCache, parent);
}

TRuleRecord::TRuleRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                         TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // One slot per shape the rule names, empty until FixPointers fills it. There must be at least
  // one, as other methods look at the last slot.
  Shapes.assign(ShapeCount(), nullptr);
}

// Clears the shape wherever the rule names it, in the slots and in the data, so the saved file
// does not name a shape that is gone.
bool TRuleRecord::DeleteRef(TEscherSPRecord* shape) {
  for (size_t i = 0; i < Shapes.size(); ++i) {
    if (Shapes[i] == shape) {
      Shapes[i] = nullptr;
      if (IdOffset(i) + 4 <= Data.size()) SetDW(IdOffset(i), 0);
    }
  }
  // The last slot decides: without that shape the rule is to be removed, while an emptied earlier
  // slot leaves it in place.
  return Shapes.back() == nullptr;
}

void TRuleRecord::FixPointers() {
  // Testing the last id is enough, since the others lie before it.
  if (Data.size() < IdOffset(ShapeCount() - 1) + 4) return;  // a short rule stays as it was read
  // Tells the solver about this rule's id, so that ids from IncMaxRuleId stay above those already
  // read.
  if (DwgCache && DwgCache->Solver) DwgCache->Solver->CheckMax(GetDW(0));
  for (size_t i = 0; i < Shapes.size(); ++i) {
    Shapes[i] = nullptr;
    if (!DwgCache || !DwgCache->HasCaches) continue;
    const int at = DwgCache->FindShape(GetDW(IdOffset(i)));
    // An id that matches no shape leaves the slot empty but stays in the data, so it is written
    // back as it was read.
    if (at >= 0) Shapes[i] = DwgCache->Shape[static_cast<size_t>(at)];
  }
}

// Copies the rule if the shape in its last slot was copied. It has to run after the shapes are
// copied and before ClearCopiedTo removes the links.
void TRuleRecord::ArrangeCopyRowsAndCols(TDrawingSheet* sheet) {
  if (!Shapes.back() || !Shapes.back()->CopiedTo || !DwgCache || !DwgCache->Solver) return;
  std::unique_ptr<TEscherRecord> copy = CopyTo(DwgCache, 0, 0, sheet);
  DwgCache->Solver->Add(std::move(copy));
}

std::unique_ptr<TEscherRecord> TRuleRecord::MakeSame(const TEscherRecordHeader& header,
                                                     TEscherDwgCache* dwgCache,
                                                     TEscherContainerRecord* parent) const {
  return std::make_unique<TRuleRecord>(header, DwgGroupCache, dwgCache, parent);
}

void TRuleRecord::CopyContents(TEscherRecord& copy, int rowOffset, int colOffset,
                               TDrawingSheet* sheet) const {
  TEscherDataRecord::CopyContents(copy, rowOffset, colOffset, sheet);
  auto& c = static_cast<TRuleRecord&>(copy);
  // A short rule was not resolved by FixPointers either; its bytes are copied as they are.
  if (c.Data.size() < IdOffset(ShapeCount() - 1) + 4) return;
  for (size_t i = 0; i < Shapes.size(); ++i) {
    // Leads from the original shape to its copy. The copied shape must already have its new id,
    // because that id is written below.
    auto* to = Shapes[i] ? static_cast<TEscherSPRecord*>(Shapes[i]->CopiedTo) : nullptr;
    c.Shapes[i] = to;
    // A shape that was not copied becomes 0, so the new rule does not tie itself to the original.
    // Slots that were never resolved keep the id they had.
    if (Shapes[i]) c.SetDW(IdOffset(i), to ? to->ShapeId() : 0);
  }
  // The copy needs a rule id of its own, as both rules may end up in the same solver.
  if (DwgCache && DwgCache->Solver) c.SetDW(0, DwgCache->Solver->IncMaxRuleId());
}

}  // namespace xls_compact
