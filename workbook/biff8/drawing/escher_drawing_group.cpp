/*
 * Holds the drawing groups of a workbook: it builds a group's record tree from runs of BIFF
 * records, hands out drawing and shape identifiers, and turns the tree back into records. The Dgg
 * and Dg atoms put raw pointers to themselves into shared caches when built and take them out when
 * destroyed, so the caches must outlive the tree. A new shape identifier starts at the Dg atom,
 * which asks the Dgg for a number from a cluster and stores the answer. Loading works on copies of
 * the kept records; a group that fails is cleared and reported, and reading goes on after its run.
 */
#include "workbook/biff8/drawing/escher_drawing_group.h"

#include <algorithm>

#include "platform/rtl/unicode.h"
#include "workbook/biff8/drawing/escher_loader.h"
#include "workbook/biff8/drawing/escher_opt.h"
#include "workbook/biff8/drawing/escher_picture_store.h"
#include "workbook/biff8/drawing/escher_writer.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/record_loader.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/encryption_engine.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kDggId = EscherId::Dgg, kDgId = EscherId::Dg;
}  // namespace

// ---- Dgg ----

TEscherDggRecord::TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  // Raising here leaves the first Dgg registered, because the destructor of an object whose
  // constructor threw does not run.
  if (DwgGroupCache) {
    if (DwgGroupCache->Dgg) RaiseXlsAdapterError(TXlsAdapterError::EscherDuplicatedDgg);
    DwgGroupCache->Dgg = this;
  }
}

std::unique_ptr<TEscherDggRecord> TEscherDggRecord::CreateNew(TEscherDwgGroupCache* groupCache,
                                                              TEscherDwgCache* dwgCache,
                                                              TEscherContainerRecord* parent) {
  auto dgg = std::make_unique<TEscherDggRecord>(TEscherRecordHeader::Create(0, kDggId, 16), groupCache,
                                                dwgCache, parent);
  // Sixteen bytes are the fixed part with no cluster behind it: highest identifier, cluster count
  // plus one, shapes saved, drawings. The drawing count stays 0, so a new Dgg is empty until
  // GetNewDgIdAndCluster raises it.
  dgg->SetCompleteData(std::vector<uint8_t>(16, 0));
  dgg->SetDataUInt32(0, 2);
  dgg->SetDataUInt32(4, 1);
  return dgg;
}

TEscherDggRecord::~TEscherDggRecord() {
  if (DwgGroupCache && DwgGroupCache->Dgg == this) DwgGroupCache->Dgg = nullptr;
}

int32_t TEscherDggRecord::ClusterCount() const {
  const int64_t size = static_cast<int64_t>(Data.size());
  // Clusters are eight-byte pairs, drawing then used count, after the 16 fixed bytes: 40 bytes
  // hold 3. An incomplete pair at the end is not counted.
  return size < 16 ? 0 : static_cast<int32_t>((size - 16) / 8);
}

void TEscherDggRecord::AddNewCluster(int32_t& drawingId, bool newDrawing, int32_t usedCount,
                                     int32_t& firstShapeId) {
  const int32_t n = ClusterCount();
  int32_t free = -1;
  if (newDrawing) {
    // The new drawing gets one more than the highest number in use, and the first slot marked 0 is
    // reused. Clusters 1, 0, 3 give drawing 4 in slot 1. The sum is 64-bit so that 0xFFFFFFFF
    // cannot wrap to 0 before the range check below.
    int64_t candidate = 1;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t d = ClusterDrawing(k);
      if (d == 0 && free < 0) free = k;
      if (d >= candidate) candidate = int64_t{d} + 1;
    }
    if (candidate > 0x7FFFFFFF) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
    drawingId = static_cast<int32_t>(candidate);
  } else {
    // Walking down from the end and stopping at the drawing's last cluster leaves the lowest free
    // slot behind it. For drawing 1 in clusters 1, 0, 2, 0 that is slot 1. A drawing without a
    // cluster gets the lowest free slot of all.
    for (int32_t k = n - 1; k >= 0; --k) {
      const uint32_t d = ClusterDrawing(k);
      if (d == static_cast<uint32_t>(drawingId)) break;
      if (d == 0) free = k;
    }
  }
  // With no slot to reuse the data grows by one pair. Both size fields must follow the buffer,
  // since the Dg destructor and others compare such sizes to tell a complete atom. The cluster
  // count field rises only here, because a reused slot is already counted.
  if (free < 0) {
    if (Data.size() > 0x7FFFFFF0u) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
    if (Data.size() < 16) Data.resize(16, 0);
    free = ClusterCount();
    Data.resize(Data.size() + 8, 0);
    TotalDataSize = static_cast<int32_t>(Data.size());
    LoadedDataSize = TotalDataSize;
    SetDataUInt32(4, ClusterIdCount() + 1);
  }
  SetDataUInt32(16 + 8 * int64_t{free}, static_cast<uint32_t>(drawingId));
  SetDataUInt32(20 + 8 * int64_t{free}, static_cast<uint32_t>(usedCount));
  // Slot k owns the 1024 identifiers from (k + 1) * 1024 on, so slot 0 starts at 1024 and slot 1
  // at 2048. AddShapeId inverts this with a division.
  firstShapeId = (free + 1) * 1024;
}

void TEscherDggRecord::GetNewDgIdAndCluster(int32_t& drawingId, int32_t& firstShapeId) {
  // The cluster starts with a used count of 0: its first identifier is reported but not taken, and
  // the first AddShapeId in that cluster returns it.
  AddNewCluster(drawingId, true, 0, firstShapeId);
  SetDataUInt32(12, DataUInt32(12) + 1);
}

int32_t TEscherDggRecord::AddShapeId(int32_t drawingId, int32_t lastShapeId) {
  const int32_t b = lastShapeId / 1024;
  int32_t answer = 0;
  // The cluster of the last identifier is used while it belongs to this drawing and has room. With
  // last 1026 and 3 used, slot 0 gives 1024 + 3 = 1027 and its count becomes 4. Room in the
  // drawing's other clusters is not looked for.
  if (b >= 1 && b - 1 < ClusterCount() && ClusterDrawing(b - 1) == static_cast<uint32_t>(drawingId) &&
      ClusterUsed(b - 1) < 1024) {
    const uint32_t used = ClusterUsed(b - 1);
    answer = b * 1024 + static_cast<int32_t>(used);
    SetDataUInt32(20 + 8 * int64_t{b - 1}, used + 1);
  } else {
    // AddNewCluster takes the drawing by reference and writes it for new drawings; here it is only
    // read. The used count of 1 covers the shape being added, which gets the cluster's first
    // identifier.
    int32_t d = drawingId;
    AddNewCluster(d, false, 1, answer);
  }
  SetDataUInt32(8, ShapesSaved() + 1);
  // This field stays above every identifier given out here; it is raised but not lowered, as
  // reused slots can yield smaller numbers.
  if (SpidMax() < static_cast<uint32_t>(answer) + 1) SetDataUInt32(0, static_cast<uint32_t>(answer) + 1);
  return answer;
}

void TEscherDggRecord::DestroyClusters(int32_t drawingId) {
  // Slots are marked free rather than removed, because a cluster's place determines its
  // identifiers: taking one out would shift the range of those behind it. The stale used count is
  // overwritten when the slot is reused.
  for (int32_t k = 0; k < ClusterCount(); ++k)
    if (ClusterDrawing(k) == static_cast<uint32_t>(drawingId)) SetDataUInt32(16 + 8 * int64_t{k}, 0);
  SetDrawingCount(GetDrawingCount() - 1);
}

void TEscherDggRecord::DecShapeCount() {
  if (Data.size() >= 12) SetDataUInt32(8, ShapesSaved() - 1);
}

// The count is read as signed, so a value below zero also counts as empty, as does data shorter
// than the fixed part.
bool TEscherDggRecord::IsEmpty() const { return GetDrawingCount() < 1; }

int32_t TEscherDggRecord::GetDrawingCount() const {
  return Data.size() >= 16 ? static_cast<int32_t>(DataUInt32(12)) : 0;
}

void TEscherDggRecord::SetDrawingCount(int32_t count) {
  if (Data.size() >= 16) SetDataUInt32(12, static_cast<uint32_t>(count));
}

// ---- Dg ----

TEscherDgRecord::TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                                 TEscherDwgCache* dwgCache, TEscherContainerRecord* parent)
    : TEscherDataRecord(header, groupCache, dwgCache, parent) {
  if (DwgCache) {
    if (DwgCache->Dg) RaiseXlsAdapterError(TXlsAdapterError::EscherDuplicatedDg);
    DwgCache->Dg = this;
  }
}

std::unique_ptr<TEscherDgRecord> TEscherDgRecord::CreateNew(int32_t shapeCount, int32_t drawingId,
                                                            int32_t lastShapeId,
                                                            TEscherDwgGroupCache* groupCache,
                                                            TEscherDwgCache* dwgCache,
                                                            TEscherContainerRecord* parent) {
  // The drawing number travels in the header's instance, above the low four bits: drawing 3 gives
  // 0x30. IncMaxShapeId and the destructor get it back through Instance().
  auto dg = std::make_unique<TEscherDgRecord>(
      TEscherRecordHeader::Create((drawingId & 0x0FFF) << 4, kDgId, 8), groupCache, dwgCache, parent);
  dg->SetCompleteData(std::vector<uint8_t>(8, 0));
  dg->SetDataUInt32(0, static_cast<uint32_t>(shapeCount));
  // The stored value is the argument plus one: passing 1023 stores 1024, which AddShapeId maps to
  // the cluster in slot 0.
  dg->SetDataUInt32(4, static_cast<uint32_t>(lastShapeId) + 1);
  return dg;
}

TEscherDgRecord::~TEscherDgRecord() {
  if (DwgCache && DwgCache->Dg == this) {
    // Clusters go back to the Dgg only when a single drawing is removed. While the whole tree is
    // torn down, or when the atom was not read to its end, the Dgg keeps its clusters and drawing
    // count.
    if (!DwgCache->Destroying && DwgGroupCache && DwgGroupCache->Dgg && LoadedDataSize == TotalDataSize)
      DwgGroupCache->Dgg->DestroyClusters(Instance());
    DwgCache->Dg = nullptr;
  }
}

int32_t TEscherDgRecord::IncMaxShapeId() {
  // The missing Dgg is checked before a field changes, so that failure leaves the drawing's shape
  // count as it was.
  TEscherDggRecord* dgg = DwgGroupCache ? DwgGroupCache->Dgg : nullptr;
  if (!dgg) RaiseXlsAdapterError(TXlsAdapterError::ErrorProcessingEscherRecord);
  SetDataUInt32(0, DataUInt32(0) + 1);
  // The old last identifier tells the Dgg which cluster to try first; the answer then replaces it,
  // ready for the next call.
  const int32_t id = dgg->AddShapeId(Instance(), LastShapeId());
  SetDataUInt32(4, static_cast<uint32_t>(id));
  return id;
}

void TEscherDgRecord::DecShapeCount() {
  // Only the counts of the drawing and the group go down. The last identifier and the cluster's
  // used count stay, so the number of a deleted shape is not handed out again from that cluster.
  if (Data.size() >= 4) SetDataUInt32(0, DataUInt32(0) - 1);
  if (DwgGroupCache && DwgGroupCache->Dgg) DwgGroupCache->Dgg->DecShapeCount();
}

// ---- the group ----

TDrawingGroup::TDrawingGroup(int32_t recordId, int32_t prefixLength)
    : groupCache_(std::make_unique<TEscherDwgGroupCache>()),
      recordId_(recordId),
      prefix_(static_cast<size_t>(prefixLength > 0 ? prefixLength : 0), 0) {
  // The record identifier goes in low byte first: 2150 is 0x0866, stored as 0x66, 0x08. The length
  // must exceed 12 for index 12 to exist; a length of 0 means records without a prefix.
  if (prefixLength > 12) {
    prefix_[0] = static_cast<uint8_t>(recordId & 0xFF);
    prefix_[1] = static_cast<uint8_t>((recordId >> 8) & 0xFF);
    prefix_[12] = 2;
  }
}

TDrawingGroup::~TDrawingGroup() {
  // The order matters: atoms in the tree write to the caches from their destructors, so the tree
  // goes first. Left to the compiler, members would be destroyed in reverse order of declaration,
  // with ownDwgCache_ gone before root_.
  if (ownDwgCache_) ownDwgCache_->Destroying = true;
  root_.reset();
  groupCache_.reset();
  ownDwgCache_.reset();
}

TEscherDwgCache* TDrawingGroup::OwnDwgCache() {
  // Made on demand, because Clear() frees this cache without replacing it.
  if (!ownDwgCache_) ownDwgCache_ = std::make_unique<TEscherDwgCache>();
  return ownDwgCache_.get();
}

void TDrawingGroup::LoadFromStream(TExcelFile* workbook, TBaseRecordLoader* loader, TxBaseRecord* firstRecord,
                                   bool chartSheet) {
  TEscherDwgCache* dwgCache = OwnDwgCache();
  if (root_ || !firstRecord) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
  TRecordPtr<TxBaseRecord> owned;  // a later record of the run, freed when the next one comes
  TxBaseRecord* current = firstRecord;
  int64_t position = 0;
  const int64_t prefix = static_cast<int64_t>(prefix_.size());
  // A null target passes over the record prefix without keeping it.
  ReadRecordChainData(current, position, nullptr, 0, prefix, nullptr);
  uint8_t bytes[TEscherRecordHeader::ByteSize];
  ReadRecordChainData(current, position, bytes, 0, TEscherRecordHeader::ByteSize, loader);
  // The root's header is read by hand, since LoadContainer needs an existing container to fill.
  root_ = std::make_unique<TEscherContainerRecord>(TEscherRecordHeader::FromBytes(bytes), groupCache_.get(),
                                                   dwgCache, nullptr);
  while (!root_->Loaded()) {
    // A further record is fetched only when the current one is used up and has no CONTINUE chain
    // left. The end of the records, or another identifier, means the tree was cut short.
    if (!current->Continue() && position >= current->DataSize()) {
      TRecordPtr<TxBaseRecord> next = loader ? loader->LoadContinue() : nullptr;
      if (!next || next->Id() != recordId_) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecords);
      // The pointer is taken before the move, which empties next. Assigning to owned then frees
      // the previous record, which is no longer read.
      current = next.get();
      owned = std::move(next);
      position = 0;
      ReadRecordChainData(current, position, nullptr, 0, prefix, nullptr);
    }
    const int64_t before = RecordChainBytesLeft(current, position);
    TEscherLoader::LoadContainer(workbook, root_.get(), current, position, HasRecordPrefix(), chartSheet,
                                 loader, groupCache_.get(), dwgCache);
    // Every pass reads bytes or ends the tree; a pass that does neither would never end.
    if (!root_->Loaded() && before > 0 && RecordChainBytesLeft(current, position) == before)
      RaiseXlsAdapterError(TXlsAdapterError::ErrorLoadingEscherRecord);
  }
}

void TDrawingGroup::EnsureGroupRecords() {
  TEscherDwgCache* dwgCache = OwnDwgCache();
  if (!root_)
    root_ = std::make_unique<TEscherContainerRecord>(
        TEscherRecordHeader::Create(0x0F, EscherId::DggContainer, 0), groupCache_.get(), dwgCache, nullptr);
  // The steps run in the order of the places: Dgg at 0, picture store at 1, default properties at
  // 2, with the menu colours at the end. Parts already present are kept, so repeated calls add
  // nothing. The std::min calls keep an insertion inside a shorter list.
  if (!root_->FindDgg())
    root_->ContainedRecords.Insert(0, TEscherDggRecord::CreateNew(groupCache_.get(), dwgCache, root_.get()));
  if (!groupCache_->BStore) {
    auto store =
        std::make_unique<TEscherBStoreRecord>(TEscherRecordHeader::Create(0x2F, EscherId::BStoreContainer, 0),
                                              groupCache_.get(), dwgCache, root_.get());
    root_->ContainedRecords.Insert(std::min(1, root_->ContainedRecords.GetCount()), std::move(store));
  }
  if (!root_->FindOPT()) {
    // The drawing-wide default shape properties.
    auto opt = std::make_unique<TEscherOPTRecord>(TEscherRecordHeader::Create(0x03, EscherId::Opt, 0),
                                                  groupCache_.get(), dwgCache, root_.get());
    std::vector<uint8_t> table = {0xBF, 0x00, 0x08, 0x00, 0x08, 0x00, 0x81, 0x01, 0x09,
                                  0x00, 0x00, 0x08, 0xC0, 0x01, 0x40, 0x00, 0x00, 0x08};
    // The upper bits carry the number of entries, 3, matching the table's 18 bytes at six per
    // entry; the two must change together.
    opt->Pre = (3 << 4) | 3;
    opt->SetDataAndLoad(std::move(table));
    root_->ContainedRecords.Insert(std::min(2, root_->ContainedRecords.GetCount()), std::move(opt));
  }
  if (!root_->FindSplitMenu()) {
    auto split = std::make_unique<TEscherDataRecord>(
        TEscherRecordHeader::Create((4 << 4), EscherId::SplitMenuColors, 16), groupCache_.get(), dwgCache,
        root_.get());
    split->SetCompleteData(
        {0x0D, 0x00, 0x00, 0x08, 0x0C, 0x00, 0x00, 0x08, 0x17, 0x00, 0x00, 0x08, 0xF7, 0x00, 0x00, 0x10});
    root_->ContainedRecords.Add(std::move(split));
  }
}

void TDrawingGroup::RenumberPictures() {
  if (TEscherBStoreRecord* store = GetBStore()) store->SetBStorePositions();
}

void TDrawingGroup::SetDestroying() {
  if (ownDwgCache_) ownDwgCache_->Destroying = true;
}

void TDrawingGroup::ClearIfEmpty() {
  if (root_ && GetDgg() && GetDgg()->IsEmpty() && liveDrawings_ == 0) Clear();
}

void TDrawingGroup::Clear() {
  // Same order as in the destructor. A fresh group cache follows so that the group can be loaded
  // or filled again; pointers to the old cache or tree are invalid from here on.
  if (ownDwgCache_) ownDwgCache_->Destroying = true;
  root_.reset();
  groupCache_.reset();
  ownDwgCache_.reset();
  groupCache_ = std::make_unique<TEscherDwgGroupCache>();
}

std::vector<TRecordPtr<TxBaseRecord>> TDrawingGroup::SaveToRecords() const {
  if (!root_) return {};
  return EscherTreeToRecords(*root_, recordId_, prefix_);
}

int32_t TDrawingGroup::PictureCount() const { return GetBStore() ? GetBStore()->GetBlipCount() : 0; }

TEscherBSERecord* TDrawingGroup::Picture(int32_t index) const {
  TEscherBStoreRecord* store = GetBStore();
  if (!store || index < 0 || index >= store->GetBlipCount()) return nullptr;
  // An entry of another class gives null, so callers must check the result even for an index in
  // range.
  return dynamic_cast<TEscherBSERecord*>(store->ContainedRecords.GetItem(index));
}

// ---- reading the groups from the globals' records ----

TRecordListFeed::TRecordListFeed(const std::vector<const TxBaseRecord*>& records, size_t next)
    : TBaseRecordLoader(nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
      records_(records),
      next_(next) {}

void TRecordListFeed::ReadRecordData(uint8_t*, int32_t) {
  // There is no stream behind this loader; data comes solely from the records handed out.
  RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
}

TRecordPtr<TxBaseRecord> TRecordListFeed::CopyRecord(const TxBaseRecord& source) {
  return MakeRecord<TxBaseRecord>(source.Id(), source.Data, source.CopyChain());
}

TRecordPtr<TxBaseRecord> TRecordListFeed::LoadContinue() {
  if (next_ >= records_.size()) return nullptr;
  return CopyRecord(*records_[next_++]);
}

namespace {

void LoadOneGroup(TDrawingGroup& group, const std::vector<const TxBaseRecord*>& records, size_t& index,
                  TExcelFile* workbook) {
  // The start is kept because the feed may have stopped anywhere when loading fails. Skipping from
  // start + 1 guarantees progress, even if the failure came at the first record.
  const size_t start = index;
  TRecordListFeed feed(records, index);
  TRecordPtr<TxBaseRecord> first = feed.LoadContinue();
  try {
    group.LoadFromStream(workbook, &feed, first.get(), false);
    index = feed.Next();
  } catch (const std::exception& e) {
    // One drawing group that cannot be read does not close the workbook: it is dropped.
    group.Clear();
    std::u16string message = FormatXlsAdapterMessage(TXlsAdapterError::ErrorLoadingEscherRecord);
    message += u": ";
    message += rtl::Utf8ToUtf16(e.what());
    ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
        message, group.RecordId() == TDrawingGroup::SheetGroupRecordId ? u"MSODRAWINGGROUP" : u"HFPicture"));
    // The rest of this group's run is skipped; the records after it are read as usual.
    index = start + 1;
    while (index < records.size() && records[index]->Id() == group.RecordId()) ++index;
  }
}

}  // namespace

void LoadDrawingGroupsFromRecords(TWorkbookDrawingGroups& groups,
                                  const std::vector<const TxBaseRecord*>& records, TExcelFile* workbook) {
  size_t i = 0;
  while (i < records.size()) {
    const int32_t id = records[i]->Id();
    // Each turn moves i forward, whichever branch it takes, so the loop ends. Other records are
    // passed over.
    TDrawingGroup* group = id == Biff8Id::MsoDrawingGroup
                               ? &groups.Sheets
                               : (id == Biff8Id::HfPicture ? &groups.HeaderImages : nullptr);
    if (!group) {
      ++i;
      continue;
    }
    // A run that failed leaves no root behind, so a later run of the same kind can still fill the
    // group.
    if (group->Root()) {
      // A second run of one kind: the first one stays.
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          FormatXlsAdapterMessage(TXlsAdapterError::ErrorReadingRecords),
          id == Biff8Id::MsoDrawingGroup ? u"MSODRAWINGGROUP" : u"HFPicture"));
      while (i < records.size() && records[i]->Id() == id) ++i;
      continue;
    }
    LoadOneGroup(*group, records, i, workbook);
  }
}

TRecordPtr<TXlsEscherRecord> CreateEscherCarrierRecord(int32_t id, std::vector<uint8_t> data,
                                                       TContinueChain chain, bool inGlobals) {
  switch (id) {
    case Biff8Id::MsoDrawingGroup:
      return MakeRecord<TDrawingGroupRecord>(id, std::move(data), std::move(chain));
    case Biff8Id::MsoDrawing:
      return MakeRecord<TDrawingRecord>(id, std::move(data), std::move(chain));
    case Biff8Id::HfPicture:
      if (inGlobals) return MakeRecord<THeaderImageGroupRecord>(id, std::move(data), std::move(chain));
      return MakeRecord<THeaderImageRecord>(id, std::move(data), std::move(chain));
    default:
      return nullptr;
  }
}

}  // namespace workbook
