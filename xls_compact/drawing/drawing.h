// The workbook's drawing group (DGG, blip store, default properties) and each worksheet's drawing
// (pictures, comment boxes, auto-filter buttons and every other shape of a file), loaded from and
// written to MSODRAWINGGROUP / MSODRAWING records with the shapes' OBJ and TXO records between them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls_compact/drawing/escher.h"
#include "xls_compact/records/base_record.h"

namespace xls_compact {

class TMsObj;

class TDrawingGroup {
 public:
  TDrawingGroup() = default;
  ~TDrawingGroup();
  TDrawingGroup(const TDrawingGroup&) = delete;
  TDrawingGroup& operator=(const TDrawingGroup&) = delete;
  void Clear();
  TEscherDwgGroupCache* RecordCache() { return &FRecordCache; }
  bool HasTree() const { return FDggContainer != nullptr; }
  TEscherContainerRecord* Root() const { return FDggContainer.get(); }
  // The tree with a DGG record, a blip store, default properties and split-menu colours.
  void EnsureDwgGroup();
  // Set when the group's records are kept as bytes (a tree the engine could not read): the workbook's
  // sheet drawings are then kept as bytes too, and no picture can be added.
  bool KeptAsBytes = false;
  // From the first MSODRAWINGGROUP record; further ones are read from the stream.
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first);
  void SaveToStream(TBiffStream& stream);
  int64_t TotalSize() const;

 private:
  std::unique_ptr<TEscherContainerRecord> FDggContainer;
  TEscherDwgCache FNoCache = NoCache();  // the group's own records register nowhere and release nothing
  static TEscherDwgCache NoCache() {
    TEscherDwgCache c;
    c.Destroying = true;
    return c;
  }
  TEscherDwgGroupCache FRecordCache;
};

// 0-based cells; the anchor offsets in 1/1024 of a column and 1/256 of a row.
class TDrawing {
 public:
  explicit TDrawing(TDrawingGroup* group);
  ~TDrawing();
  TDrawing(const TDrawing&) = delete;
  TDrawing& operator=(const TDrawing&) = delete;
  void Clear();
  bool HasTree() const { return FDgContainer != nullptr; }
  TEscherContainerRecord* Root() const { return FDgContainer.get(); }
  TEscherDwgCache& RecordCache() { return FRecordCache; }
  TDrawingGroup* DrawingGroup() const { return FDrawingGroup; }

  void CreateEmptyDrawing();
  // From the first MSODRAWING record; the shapes' OBJ/TXO records and further MSODRAWING records are
  // read from the stream.
  void LoadFromStream(TBiffStream& stream, TRecordHeader& header, std::unique_ptr<TBaseRecord> first);
  void SaveToStream(TBiffStream& stream);
  int64_t TotalSize() const;

  void AddImage(const std::vector<uint8_t>& data, TXlsImgTypes type, const TImageProperties& props,
                TWbAnchorType anchor, TDrawingSheet* sheet);
  // A comment box; its client-data record is returned.
  TEscherClientDataRecord* AddNewComment(const TImageProperties& props, TDrawingSheet* sheet);
  void AddAutoFilter(int row, int firstCol, int lastCol, TDrawingSheet* sheet);
  void AddAutoFilter(int row, int col, TDrawingSheet* sheet) { AddAutoFilter(row, col, col, sheet); }
  void RemoveAutoFilter();

  int DrawingCount() const;
  TClientAnchor GetAnchor(int index) const;
  void SetAnchor(int index, const TClientAnchor& anchor, TDrawingSheet* sheet);
  std::vector<uint8_t> GetDrawingFromStream(int index, TXlsImgTypes& type) const;
  std::u16string GetDrawingName(int index) const;
  int GetDrawingRow(int index) const;
  void AssignDrawing(int index, const std::vector<uint8_t>& data, TXlsImgTypes type);
  void ClearImage(int index);
  void DeleteImage(int index);
  TEscherClientDataRecord* FindObjId(uint16_t objId) const;
  // Removes the top-level shape that holds the record (a comment box whose NOTE goes).
  void DeleteShapeOf(TEscherRecord* record);

  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info,
                                TDrawingSheet* sheet);
  void DeleteRows(int row, int count, const TSheetInfo& info, TDrawingSheet* sheet);
  void DeleteCols(int col, int count, const TSheetInfo& info, TDrawingSheet* sheet);
  void InsertAndCopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol,
                                int lastCol, int destCol, int colCount, const TSheetInfo& info,
                                TDrawingSheet* sheet);
  void ArrangeCopySheet(const TSheetInfo& info);
  void CopyFrom(const TDrawing& source, TDrawingSheet* sheet);
  void SaveObjectCoords(TDrawingSheet* sheet);
  void RestoreObjectCoords(TDrawingSheet* sheet);

  // The 54-byte bitmap that stands for a picture without bytes.
  static const std::vector<uint8_t>& PlaceholderBitmap();

 private:
  void NewCaches();
  TEscherOPTRecord* Picture(int index) const;
  std::unique_ptr<TEscherSpContainerRecord> NewShape(uint16_t spPre);
  void RemoveRoot(TEscherRecord* root);

  std::unique_ptr<TEscherContainerRecord> FDgContainer;
  TEscherDwgCache FRecordCache;
  TDrawingGroup* FDrawingGroup;
};

// Writes an escher tree as BIFF records of at most 8224 data bytes: the first with firstId, each
// following chunk as CONTINUE, a new MSODRAWING after each object's client-data records.
void SaveEscherTree(TBiffStream& stream, TEscherRecord& root, uint16_t firstId);
int64_t EscherTreeSize(TEscherRecord& root);

}  // namespace xls_compact
