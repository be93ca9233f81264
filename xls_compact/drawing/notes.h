// Cell comments: NOTE records tied to their comment boxes in the sheet drawing, the sheet's notes by
// row, and the per-row index of pictures the engine's interface keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TDrawing;
class TDrawingSheet;
class TEscherClientDataRecord;

class TNoteRecord : public TBaseRowColRecord {
 public:
  TNoteRecord(uint16_t id, TRecordData data);
  TNoteRecord(const TNoteRecord&) = default;
  XLS_RECORD_COPY(TNoteRecord)
  static std::unique_ptr<TNoteRecord> CreateFromData(int row, int col, std::u16string_view text,
                                                     TDrawing& drawing, const TImageProperties& props,
                                                     TDrawingSheet* sheet);
  uint16_t ObjId() const { return DataSize() >= 8 ? GetW(6) : 0; }
  void SetObjId(uint16_t id) { SetW(6, id); }
  std::u16string Author() const;
  std::u16string GetText() const;
  void SetText(std::u16string_view text);
  void FixDwgIds(const TDrawing& drawing);
  TEscherClientDataRecord* Dwg = nullptr;  // the comment box's client data in the drawing, not owned
};

// The sheet's notes ordered by row and column.
class TNoteList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TNoteRecord* Items(int i) const { return items_.at(static_cast<size_t>(i)).get(); }
  // The note of a cell, or none.
  TNoteRecord* Find(int row, int col) const;
  // The index of the first note of a cell, or -1.
  int IndexOf(int row, int col) const;
  void Add(std::unique_ptr<TNoteRecord> note);
  TNoteRecord* AddNewComment(int row, int col, std::u16string_view text, TDrawing& drawing,
                             const TImageProperties& props, TDrawingSheet* sheet);
  // Removes a note and its comment box.
  void Delete(int index, TDrawing* drawing);
  void FixDwgIds(const TDrawing& drawing);
  void SaveToStream(TBiffStream& stream);
  void CopyFrom(const TNoteList& source);
  void Clear() { items_.clear(); }
  // Notes of deleted rows or columns go (with their boxes); the others move.
  void DeleteRowsAndCols(int row, int rowCount, int col, int colCount, TDrawing* drawing,
                         TDrawingSheet* sheet);
  void InsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, TDrawingSheet* sheet);
  // Copies of the notes of a band of rows (or columns) move with the band's copies.
  void CopyRowsAndCols(int firstRow, int lastRow, int destRow, int rowCount, int firstCol, int lastCol,
                       int destCol, int colCount, TDrawing* drawing, TDrawingSheet* sheet);

 private:
  size_t LowerBound(int row, int col) const;
  std::vector<std::unique_ptr<TNoteRecord>> items_;
};

// Positions by row, rows ascending.
struct TCommentRowPos {
  int32_t Row = 0;
  std::vector<int32_t> Positions;
};

class TRowComments {
 public:
  void Add(int row, int position);
  const TCommentRowPos& GetItems(int row) const;
  void Delete(int row, int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<TCommentRowPos> items_;
  TCommentRowPos EmptySlot;
};

}  // namespace xls_compact
