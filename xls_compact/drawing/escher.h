// The Office drawing record tree of a workbook's drawing group and of each sheet drawing: the record
// header, atoms and containers, the record kinds the engine interprets (blip store and entries, shape
// properties, the id records DGG and DG, shapes, anchors, client data, solver rules) and the caches
// through which the drawing layer reaches them. Every record of a file is held, also the kinds the
// engine does not interpret, and written back unchanged unless the engine changed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/sheet_info.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TBaseClientData;
class TEscherRecord;
class TEscherContainerRecord;
class TEscherBStoreRecord;
class TEscherBSERecord;
class TEscherDggRecord;
class TEscherDgRecord;
class TEscherSPRecord;
class TEscherOPTRecord;
class TEscherClientAnchorRecord;
class TEscherClientDataRecord;
class TEscherSpgrContainerRecord;
class TEscherSolverContainerRecord;

// Column widths and row heights of the sheet a drawing lies on (hidden ones count 0), for the absolute
// coordinates of anchors.
class TDrawingSheet {
 public:
  virtual ~TDrawingSheet() = default;
  virtual int ColWidth(int col) = 0;
  virtual int RowHeight(int row) = 0;
  // Where a column or row starts: the widths or heights before it added up.
  virtual int ColLeft(int col);
  virtual int RowTop(int row);
};

struct TEscherRecordHeader {
  uint16_t Pre = 0;
  uint16_t Id = 0;
  uint32_t Size = 0;
};

// What every record of a workbook's drawings shares: the blip store and the DGG record.
struct TEscherDwgGroupCache {
  TEscherBStoreRecord* BStore = nullptr;
  TEscherDggRecord* Dgg = nullptr;
  // Set when a sheet drawing is kept as bytes: its pictures name store positions, so none may move.
  bool KeepBlipPositions = false;
};

// One per sheet drawing. The records of the drawing group get one without caches.
struct TEscherDwgCache {
  bool Destroying = false;
  bool Discarding = false;  // a drawing that failed to load goes without a trace in the drawing group
  uint16_t MaxObjId = 0;
  TEscherDgRecord* Dg = nullptr;
  TEscherSolverContainerRecord* Solver = nullptr;
  TEscherSpgrContainerRecord* Patriarch = nullptr;
  bool HasCaches = false;
  std::vector<TEscherClientAnchorRecord*> Anchor;
  std::vector<TEscherSPRecord*> Shape;  // ascending shape id while ShapeSorted
  bool ShapeSorted = false;
  std::vector<TEscherClientDataRecord*> Obj;
  std::vector<TEscherOPTRecord*> Blip;  // numbers the sheet's pictures
  void ResetCaches(bool hasCaches);
  void SortShapes();
  // The index of the shape with the id, or -1.
  int FindShape(uint32_t shapeId);
};

// Where the bytes of a tree being written go: escher bytes in order, cut by the client data's BIFF
// records.
class TEscherWriter {
 public:
  virtual ~TEscherWriter() = default;
  virtual void Write(const void* data, size_t count) = 0;
  virtual void WriteClientData(TBaseClientData* data) = 0;
};

class TEscherRecord {
 public:
  TEscherRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  TEscherRecord(const TEscherRecord&) = delete;
  TEscherRecord& operator=(const TEscherRecord&) = delete;
  virtual ~TEscherRecord() = default;

  TEscherContainerRecord* FParent;
  TEscherDwgCache* DwgCache;
  TEscherDwgGroupCache* DwgGroupCache;
  uint16_t Pre;
  uint16_t Id;
  int32_t TotalDataSize;
  int32_t LoadedDataSize = 0;
  TEscherRecord* CopiedTo = nullptr;

  uint16_t Instance() const { return static_cast<uint16_t>(Pre >> 4); }
  bool IsContainer() const { return (Pre & 0x000F) == 0x000F; }
  TEscherRecordHeader Header() const { return {Pre, Id, static_cast<uint32_t>(TotalDataSize)}; }

  // A deep copy for the drawing of newCache; the offsets move anchors and client data.
  std::unique_ptr<TEscherRecord> CopyTo(TEscherDwgCache* newCache, int rowOffset, int colOffset,
                                        TDrawingSheet* sheet) const;
  virtual void AfterCreate() {}
  virtual int64_t TotalSizeNoSplit() const { return 8; }
  bool Loaded() const;
  virtual void SaveToStream(TEscherWriter& writer);
  virtual void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                        const TSheetInfo& info, bool forced, TDrawingSheet* sheet);
  virtual void ClearCopiedTo() { CopiedTo = nullptr; }
  virtual int CompareRec(const TEscherRecord& other) const;
  // The top-level shape the record belongs to (a child of the patriarch), or none.
  TEscherRecord* FindRoot();
  TEscherSpgrContainerRecord* Patriarch() const;
  // Copies the record's top-level shape inside its drawing; the copy of this record is returned.
  TEscherRecord* CopyDwg(int rowOffset, int colOffset, TDrawingSheet* sheet);

 protected:
  // A record of the same class with the header, for copying.
  virtual std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header,
                                                  TEscherDwgCache* dwgCache,
                                                  TEscherContainerRecord* parent) const = 0;
  // Fills the copy's own fields once made; the copy is already in its parent's list when it has one.
  virtual void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const;
  void WriteHeader(TEscherWriter& writer);
};

class TEscherDataRecord : public TEscherRecord {
 public:
  TEscherDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                    TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  std::vector<uint8_t> Data;  // grows as the record loads; TotalDataSize bytes once loaded
  void ClearData() { std::fill(Data.begin(), Data.end(), 0); }
  int64_t TotalSizeNoSplit() const override { return 8 + TotalDataSize; }
  void SaveToStream(TEscherWriter& writer) override;
  int CompareRec(const TEscherRecord& other) const override;
  // A record made complete (builders).
  void MakeComplete(std::vector<uint8_t> data);
  uint32_t GetDW(size_t off) const;
  void SetDW(size_t off, uint32_t v);
  uint16_t GetW(size_t off) const;
  void SetW(size_t off, uint32_t v);

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;
};

class TEscherContainerRecord : public TEscherRecord {
 public:
  using TEscherRecord::TEscherRecord;
  ~TEscherContainerRecord() override;
  int Count() const { return static_cast<int>(FContainedRecords.size()); }
  TEscherRecord* Items(int i) const { return FContainedRecords.at(static_cast<size_t>(i)).get(); }
  TEscherRecord* Add(std::unique_ptr<TEscherRecord> record);
  void Reserve(size_t count) { FContainedRecords.reserve(count); }
  void Insert(int index, std::unique_ptr<TEscherRecord> record);
  // Removes and destroys a child.
  void Remove(TEscherRecord* record);
  std::unique_ptr<TEscherRecord> Extract(TEscherRecord* record);
  int IndexOf(const TEscherRecord* record) const;
  TEscherRecord* LastRecord() const;
  template <class T>
  T* FindRec() const {
    for (const auto& r : FContainedRecords) {
      if (auto* t = dynamic_cast<T*>(r.get())) return t;
    }
    return nullptr;
  }
  int64_t TotalSizeNoSplit() const override;
  void SaveToStream(TEscherWriter& writer) override;
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info,
                                bool forced, TDrawingSheet* sheet) override;
  void ClearCopiedTo() override;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;
  // Destroys the children last to first (derived containers call it before their own fields go).
  void DestroyChildren();
  std::vector<std::unique_ptr<TEscherRecord>> FContainedRecords;
};

// Makes the record a header selects, not yet in its parent's list.
std::unique_ptr<TEscherRecord> CreateEscherRecord(const TEscherRecordHeader& header,
                                                  TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                  TEscherContainerRecord* parent);

// ---------------------------------------------------------------- blip store and pictures

class TEscherBStoreRecord : public TEscherContainerRecord {
 public:
  TEscherBStoreRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                      TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherBStoreRecord() override;
  void AddRef(int position);
  void Release(int position);
  // The 1-based position of an entry, or 0.
  int PositionOf(const TEscherBSERecord* entry) const;
  // An entry holding the same picture (same size, digest and bytes), or -1.
  int FindEqual(const TEscherBSERecord& entry) const;
  // A store the engine made or changed saves its entry count as its instance.
  bool Changed = false;
  void SaveToStream(TEscherWriter& writer) override;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

class TEscherBSERecord : public TEscherDataRecord {
 public:
  using TEscherDataRecord::TEscherDataRecord;
  void AddRef();
  // One reference less; the entry leaves the store when none is left and no shape properties record
  // in memory still names it (a file may count fewer references than its shapes make).
  void Release();
  uint32_t References() const { return GetDW(24); }
  // The shape properties records in memory that name this entry.
  uint32_t Holders = 0;
  int CompareRec(const TEscherRecord& other) const override;
  // Picture bytes as a file holds them (a bitmap gets its 14-byte file header back).
  std::vector<uint8_t> SaveGraphicToStream(TXlsImgTypes& type) const;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

// A new, complete entry for the picture under the group's blip store (not yet in its list).
std::unique_ptr<TEscherBSERecord> CreateBSEFromPicture(const std::vector<uint8_t>& picture, TXlsImgTypes type,
                                                       TEscherDwgGroupCache* groupCache,
                                                       TEscherDwgCache* dwgCache);

class TEscherOPTRecord : public TEscherDataRecord {
 public:
  TEscherOPTRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherOPTRecord() override;
  void AfterCreate() override;
  void SaveToStream(TEscherWriter& writer) override;
  int AddImg(const std::vector<uint8_t>& picture, TXlsImgTypes type);
  void ReplaceImg(const std::vector<uint8_t>& picture, TXlsImgTypes type);
  void ChangeRef(TEscherBSERecord* entry);
  std::vector<uint8_t> GetImageFromStream(TXlsImgTypes& type) const;
  const std::u16string& ShapeName() const { return FShapeName; }
  TClientAnchor GetAnchor();
  void SetAnchor(const TClientAnchor& anchor, TDrawingSheet* sheet);
  int Row();
  bool HasPicture() const { return !BlipPtr.empty(); }

  static TEscherOPTRecord* CreateFromDataImg(const std::vector<uint8_t>& picture, TXlsImgTypes type,
                                             std::u16string_view name, TEscherDwgGroupCache* groupCache,
                                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  static TEscherOPTRecord* GroupCreateFromData(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                               TEscherContainerRecord* parent);
  static TEscherOPTRecord* CreateFromDataNote(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                              TEscherContainerRecord* parent);
  static TEscherOPTRecord* CreateFromDataAutoFilter(TEscherDwgGroupCache* groupCache,
                                                    TEscherDwgCache* dwgCache,
                                                    TEscherContainerRecord* parent);

  std::vector<TEscherBSERecord*> BlipPtr;
  std::vector<size_t> BlipPos;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;

 private:
  TEscherBSERecord* FindOrInsert(const std::vector<uint8_t>& picture, TXlsImgTypes type);
  TEscherClientAnchorRecord* AnchorRecord();
  std::u16string FShapeName;
};

// ---------------------------------------------------------------- shapes, ids and anchors

class TEscherDggRecord : public TEscherDataRecord {
 public:
  TEscherDggRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherDggRecord() override;
  static TEscherDggRecord* CreateFromData(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent);
  uint32_t MaxShapeId() const { return GetDW(0); }
  uint32_t ClusterCount() const { return GetDW(4); }
  uint32_t ShapesSaved() const { return GetDW(8); }
  uint32_t DwgSaved() const { return GetDW(12); }
  void GetNewDgIdAndCluster(uint32_t& dgId, uint32_t& firstShapeId);
  void AddNewCluster(uint32_t dgId, uint32_t usedIds, uint32_t& firstShapeId);
  uint32_t AddImage(uint32_t dgId, uint32_t lastShapeId);
  void RemoveImage(uint32_t dgId);
  void DestroyClusters(uint32_t dgId);

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;

 private:
  enum class TFindMode { NewId, Cluster };
  void FindCluster(uint32_t& dgId, TFindMode mode, uint32_t usedIds, uint32_t& firstShapeId);
  size_t EntryCount() const { return Data.size() < 16 ? 0 : (Data.size() - 16) / 8; }
};

class TEscherDgRecord : public TEscherDataRecord {
 public:
  TEscherDgRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                  TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherDgRecord() override;
  static TEscherDgRecord* CreateFromData(uint32_t shapeCount, uint32_t dgId, uint32_t firstShapeId,
                                         TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                         TEscherContainerRecord* parent);
  uint32_t ShapeCount() const { return GetDW(0); }
  uint32_t MaxSpId() const { return GetDW(4); }
  uint32_t IncMaxShapeId();
  void DecShapeCount();

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;
};

class TEscherSPRecord : public TEscherDataRecord {
 public:
  TEscherSPRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                  TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSPRecord() override;
  static TEscherSPRecord* CreateFromData(uint16_t pre, uint32_t shapeId, uint32_t flags,
                                         TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                         TEscherContainerRecord* parent);
  void AfterCreate() override;
  uint32_t ShapeId() const { return Data.size() >= 4 ? GetDW(0) : 0; }

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;

 private:
  bool inShapeCache_ = false;
};

class TEscherSpContainerRecord : public TEscherContainerRecord {
 public:
  using TEscherContainerRecord::TEscherContainerRecord;
  ~TEscherSpContainerRecord() override { DestroyChildren(); }
  TEscherSPRecord* SP = nullptr;
  TEscherOPTRecord* Opt = nullptr;
  TEscherClientAnchorRecord* ClientAnchor = nullptr;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

class TEscherSpgrContainerRecord : public TEscherContainerRecord {
 public:
  TEscherSpgrContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                             TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSpgrContainerRecord() override;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

struct TAbsoluteAnchorRect {
  int32_t x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class TEscherClientAnchorRecord : public TEscherDataRecord {
 public:
  TEscherClientAnchorRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                            TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherClientAnchorRecord() override;
  static TEscherClientAnchorRecord* CreateFromData(const TClientAnchor& anchor,
                                                   TEscherDwgGroupCache* groupCache,
                                                   TEscherDwgCache* dwgCache, TEscherContainerRecord* parent,
                                                   TDrawingSheet* sheet);
  TClientAnchor GetAnchor() const;
  void SetAnchor(const TClientAnchor& anchor, TDrawingSheet* sheet);
  int Row() const { return GetAnchor().Row1; }
  bool AllowCopy(int firstRow, int lastRow, int firstCol, int lastCol) const;
  bool AllowDelete(int firstRow, int lastRow, int firstCol, int lastCol) const;
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info,
                                bool forced, TDrawingSheet* sheet) override;
  void SaveObjectCoords(TDrawingSheet* sheet);
  void RestoreObjectCoords(TDrawingSheet* sheet);
  TAbsoluteAnchorRect SaveRect;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;

 private:
  void PutAnchor(const TClientAnchor& a);
};

// Anchor arithmetic in absolute sheet units.
int AbsoluteX(TDrawingSheet* sheet, int col, int dx);
int AbsoluteY(TDrawingSheet* sheet, int row, int dy);
void ColFromX(TDrawingSheet* sheet, int x, int& col, int& dx);
void RowFromY(TDrawingSheet* sheet, int y, int& row, int& dy);

class TEscherClientDataRecord : public TEscherDataRecord {
 public:
  TEscherClientDataRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                          TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherClientDataRecord() override;
  static TEscherClientDataRecord* CreateFromData(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                 TEscherContainerRecord* parent);
  bool IsTextBox() const { return Id == EscherId::ClientTextbox; }
  void AssignClientData(std::unique_ptr<TBaseClientData> data);
  bool WaitingClientData() const;
  uint16_t ObjId() const;
  TBaseClientData* ClientData() const { return FClientData.get(); }
  std::u16string GetValue() const;
  void SetValue(std::u16string_view text);
  void SaveToStream(TEscherWriter& writer) override;
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info,
                                bool forced, TDrawingSheet* sheet) override;
  void ArrangeCopyRowsAndCols(int rowOffset, int colOffset);

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;

 private:
  std::unique_ptr<TBaseClientData> FClientData;
};

class TEscherSplitMenuRecord : public TEscherDataRecord {
 public:
  using TEscherDataRecord::TEscherDataRecord;
  static TEscherSplitMenuRecord* CreateFromData(TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
                                                TEscherContainerRecord* parent);

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

// ---------------------------------------------------------------- solver rules

class TEscherSolverContainerRecord : public TEscherContainerRecord {
 public:
  TEscherSolverContainerRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache,
                               TEscherDwgCache* dwgCache, TEscherContainerRecord* parent);
  ~TEscherSolverContainerRecord() override;
  uint32_t MaxRuleId = 0;
  void CheckMax(uint32_t ruleId) {
    if (ruleId > MaxRuleId) MaxRuleId = ruleId;
  }
  uint32_t IncMaxRuleId() { return MaxRuleId += 2; }
  void FixPointers();
  void DeleteRef(TEscherSPRecord* shape);
  void ArrangeCopyRowsAndCols(TDrawingSheet* sheet);
  void SaveToStream(TEscherWriter& writer) override;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
};

// A rule naming shapes by id: connector (three shapes, the connector last), arc and callout (one).
class TRuleRecord : public TEscherDataRecord {
 public:
  TRuleRecord(const TEscherRecordHeader& header, TEscherDwgGroupCache* groupCache, TEscherDwgCache* dwgCache,
              TEscherContainerRecord* parent);
  // True when the rule must go (its main shape was the one deleted).
  bool DeleteRef(TEscherSPRecord* shape);
  void FixPointers();
  void ArrangeCopyRowsAndCols(TDrawingSheet* sheet);
  std::vector<TEscherSPRecord*> Shapes;

 protected:
  std::unique_ptr<TEscherRecord> MakeSame(const TEscherRecordHeader& header, TEscherDwgCache* dwgCache,
                                          TEscherContainerRecord* parent) const override;
  void CopyContents(TEscherRecord& copy, int rowOffset, int colOffset, TDrawingSheet* sheet) const override;

 private:
  size_t ShapeCount() const { return Id == EscherId::ConnectorRule ? 3 : 1; }
  size_t IdOffset(size_t i) const { return 4 + 4 * i; }
};

}  // namespace xls_compact
