// The workbook's drawing groups (one for the sheets' drawings, one for header/footer pictures): their
// record tree with the Dgg (drawing and shape identifier clusters) and the picture store, the Dg atom of
// a drawing, and the BIFF record classes that carry escher bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/cells/base_record.h"
#include "workbook/cells/record_loader.h"

namespace workbook {

class TEscherBSERecord;

class TEscherDggRecord : public TEscherDataRecord {
 public:
  // Registers as the group's Dgg (a second one is xls error 23).
  TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  static std::unique_ptr<TEscherDggRecord> CreateNew(TEscherDwgGroupCache* groupCache,
                                                     TEscherDwgCache* dwgCache,
                                                     TEscherContainerRecord* parent);
  ~TEscherDggRecord() override;

  void GetNewDgIdAndCluster(int32_t& drawingId, int32_t& firstShapeId);
  int32_t AddShapeId(int32_t drawingId, int32_t lastShapeId);
  void AddNewCluster(int32_t& drawingId, bool newDrawing, int32_t usedCount, int32_t& firstShapeId);
  void DestroyClusters(int32_t drawingId);
  void DecShapeCount();
  bool IsEmpty() const;
  int32_t GetDrawingCount() const;
  void SetDrawingCount(int32_t count);

  // Fields of the data (xls error 20 outside it).
  uint32_t SpidMax() const { return DataUInt32(0); }
  uint32_t ClusterIdCount() const { return DataUInt32(4); }
  uint32_t ShapesSaved() const { return DataUInt32(8); }
  int32_t ClusterCount() const;
  uint32_t ClusterDrawing(int32_t k) const { return DataUInt32(16 + 8 * int64_t{k}); }
  uint32_t ClusterUsed(int32_t k) const { return DataUInt32(20 + 8 * int64_t{k}); }
};

class TEscherDgRecord : public TEscherDataRecord {
 public:
  // Registers as the drawing's Dg (a second one is xls error 22).
  TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                  TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  static std::unique_ptr<TEscherDgRecord> CreateNew(int32_t shapeCount, int32_t drawingId,
                                                    int32_t lastShapeId, TEscherDwgGroupCache* groupCache,
                                                    TEscherDwgCache* dwgCache,
                                                    TEscherContainerRecord* parent);
  ~TEscherDgRecord() override;

  int32_t IncMaxShapeId();
  void DecShapeCount();
  int32_t ShapeCount() const { return static_cast<int32_t>(DataUInt32(0)); }
  int32_t LastShapeId() const { return static_cast<int32_t>(DataUInt32(4)); }
};

class TDrawingGroup : public TVadiDazObject {
 public:
  static constexpr int32_t SheetGroupRecordId = 235;
  static constexpr int32_t HeaderGroupRecordId = 2150;

  TDrawingGroup(int32_t recordId, int32_t prefixLength);
  ~TDrawingGroup() override;

  // Reads the group's tree from the first record on, asking the loader for the group's later records.
  // A group that already has a tree, or a run cut by another record, is xls error 4. The first record
  // stays the caller's.
  void LoadFromStream(TExcelFile* workbook, TBaseRecordLoader* loader, TxBaseRecord* firstRecord,
                      bool chartSheet);
  void EnsureGroupRecords();
  TEscherBStoreRecord* GetBStore() const { return groupCache_ ? groupCache_->BStore : nullptr; }
  TEscherDggRecord* GetDgg() const { return groupCache_ ? groupCache_->Dgg : nullptr; }
  bool HasRecordPrefix() const { return !prefix_.empty(); }
  void RenumberPictures();
  void SetDestroying();
  // Clears the group when its Dgg counts no drawing and no drawing read or made against it is left
  // (a Dgg that counts fewer drawings than the file has never clears a group still in use).
  void ClearIfEmpty();
  void Clear();
  void NotifyDrawingCreated() {}
  // Expires when the group is freed: drawings read against it stop telling it they go.
  std::weak_ptr<void> Lifetime() const { return alive_; }
  // The drawings read or made against the group that still live.
  void DrawingBound() { ++liveDrawings_; }
  void DrawingReleased() {
    if (liveDrawings_ > 0) --liveDrawings_;
  }
  // The group's records as its tree stands now (the picture store with its entries and counts, the
  // Dgg's clusters and counters as the drawings left them), each starting with the record prefix;
  // none without a tree.
  std::vector<TRecordPtr<TxBaseRecord>> SaveToRecords() const;

  TEscherContainerRecord* Root() const { return root_.get(); }
  TEscherDwgGroupCache* GroupCache() const { return groupCache_.get(); }
  int32_t RecordId() const { return recordId_; }
  const std::vector<uint8_t>& RecordPrefix() const { return prefix_; }

  // The pictures of the store, in store order (position n is blip property value n + 1).
  int32_t PictureCount() const;
  TEscherBSERecord* Picture(int32_t index) const;

 private:
  TEscherDwgCache* OwnDwgCache();

  std::unique_ptr<TEscherContainerRecord> root_;
  std::unique_ptr<TEscherDwgGroupCache> groupCache_;
  int32_t recordId_;
  std::vector<uint8_t> prefix_;
  std::unique_ptr<TEscherDwgCache> ownDwgCache_;
  std::shared_ptr<void> alive_ = std::make_shared<bool>(true);
  int32_t liveDrawings_ = 0;
};

// The workbook's two drawing groups.
struct TWorkbookDrawingGroups {
  TDrawingGroup Sheets{TDrawingGroup::SheetGroupRecordId, 0};
  TDrawingGroup HeaderImages{TDrawingGroup::HeaderGroupRecordId, 14};
};

// A record loader over records already read: each call hands a copy of the next one (with its chain),
// so that reading across records never changes the records kept.
class TRecordListFeed : public TBaseRecordLoader {
 public:
  TRecordListFeed(const std::vector<const TxBaseRecord*>& records, size_t next);
  int32_t FileFormatKind() const override { return 1; }
  void LoadRecord(TCellList*, bool) override {}
  void ReadRecordData(uint8_t*, int32_t) override;
  void SkipRecordData() override {}
  void ReadHeader() override {}
  TRecordPtr<TBaseRecord> LoadRecordObject() override { return LoadContinue(); }
  TRecordPtr<TBaseRecord> LoadTxoRecord() override { return nullptr; }
  TRecordPtr<TBaseRecord> LoadBofRecord() override { return nullptr; }
  // A copy of the next record; nil at the end.
  TRecordPtr<TxBaseRecord> LoadContinue() override;
  size_t Next() const { return next_; }
  // Passes over the next record.
  void Skip() { ++next_; }
  static TRecordPtr<TxBaseRecord> CopyRecord(const TxBaseRecord& source);

 private:
  const std::vector<const TxBaseRecord*>& records_;
  size_t next_;
};

// Fills the groups from the globals' records as they were read (MSODRAWINGGROUP runs and HFPicture
// records with their CONTINUE chains). A group that cannot be read is dropped with an error-trace entry;
// the records themselves are not changed.
void LoadDrawingGroupsFromRecords(TWorkbookDrawingGroups& groups,
                                  const std::vector<const TxBaseRecord*>& records, TExcelFile* workbook);

// BIFF records whose data is escher bytes; the dispatcher routes them by class.
class TXlsEscherRecord : public TxBaseRecord {
 public:
  using TxBaseRecord::TxBaseRecord;
};
class TBaseDrawingGroupRecord : public TXlsEscherRecord {
 public:
  using TXlsEscherRecord::TXlsEscherRecord;
};
class TDrawingGroupRecord : public TBaseDrawingGroupRecord {
 public:
  using TBaseDrawingGroupRecord::TBaseDrawingGroupRecord;
};
class THeaderImageGroupRecord : public TBaseDrawingGroupRecord {
 public:
  using TBaseDrawingGroupRecord::TBaseDrawingGroupRecord;
};
class TBaseDrawingRecord : public TXlsEscherRecord {
 public:
  using TXlsEscherRecord::TXlsEscherRecord;
};
class TDrawingRecord : public TBaseDrawingRecord {
 public:
  using TBaseDrawingRecord::TBaseDrawingRecord;
};
class THeaderImageRecord : public TBaseDrawingRecord {
 public:
  using TBaseDrawingRecord::TBaseDrawingRecord;
};

// The carrier class of a drawing record: MSODRAWINGGROUP and MSODRAWING by id, HFPicture by where it
// stands (globals: a group, a sheet: a drawing); nil for other ids (the chain is dropped).
TRecordPtr<TXlsEscherRecord> CreateEscherCarrierRecord(int32_t id, std::vector<uint8_t> data,
                                                       TContinueChain chain, bool inGlobals);

}  // namespace workbook
