// One row's cell entries sorted by column, and the rows of a sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/cell_arena.h"
#include "workbook/cells/cell_range.h"
#include "workbook/cells/cell_records.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

// A row: entries 0..Count-1 sorted by strictly increasing column. The list owns the records of its
// entries and lets them go through Release. Every insertion and deletion is announced to the
// OnAddEntry / OnDeleteEntry hooks.
class TBaseRowColRecordList : public TArenaObject {
 public:
  explicit TBaseRowColRecordList(int32_t capacity = 0);
  // Releases every record; the hooks are not called.
  virtual ~TBaseRowColRecordList();
  TBaseRowColRecordList(const TBaseRowColRecordList&) = delete;
  TBaseRowColRecordList& operator=(const TBaseRowColRecordList&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Never below the count. Room taken from an arena shrinks only in place (when it is the room the
  // arena handed out last) and grows in place when it can, else into a heap array of the row's own.
  void SetCapacity(int32_t capacity);
  // Room for at least capacity entries from the arena: grown in place when the row's room is the last
  // the arena handed out, else moved into new room there.
  void ReserveIn(TCellArena& arena, int32_t capacity);
  // The capacity the next growth gives: 4, doubling below 1000, then 1000 more at a time.
  int32_t GrownCapacity() const {
    return capacity_ == 0 ? 4 : (capacity_ < 1000 ? capacity_ * 2 : capacity_ + 1000);
  }
  void TrimExcess() { SetCapacity(count_); }
  // "Index out of bounds" outside 0..Count-1.
  TCell GetItem(int32_t index) const;
  // Unchecked.
  const TCell& At(int32_t index) const { return items_[index]; }
  // True and the index of the column, or false and the index where it belongs.
  bool FindCol(int32_t col, int32_t& index) const;
  void AddOrReplace(const TCell& cell);
  void InsertEntry(int32_t index, const TCell& cell);
  void ReplaceAt(int32_t index, const TCell& cell);
  void Delete(int32_t index);
  // Removes the entry without releasing its record (the caller takes it over).
  TCell Extract(int32_t index);
  void ClearAll();
  void ReleaseAll();
  // In place, without hooks or reordering.
  void SetXF(int32_t index, int32_t xf);
  void SetCol(int32_t index, int32_t col);
  void DecCol(int32_t index) { SetCol(index, GetItem(index).Col() - 1); }
  int64_t TotalSize() const;
  int64_t DataSize() const;
  // Appends copies of the other list's entries; onto itself: TXlsAdapterError::InternalError.
  void CopyFrom(const TBaseRowColRecordList& other, TRecordCopyContext* context);

  virtual int32_t XFSaveMode() const { return 1; }
  virtual bool HasEntries() const { return count_ > 0; }
  virtual void MoveRowData(TBaseRowColRecordList&) {}

 protected:
  friend class TBaseRowColList;
  virtual void OnAddEntry(const TCell&, int32_t) {}
  virtual void OnDeleteEntry(const TCell&, int32_t) {}
  void CheckIndex(int32_t index) const;

 private:
  void Grow() { SetCapacity(GrownCapacity()); }
  // Lets the entries' room go (the entries themselves are not touched).
  void FreeItems();
  TCell* items_ = nullptr;
  TArenaBlock* block_ = nullptr;  // the arena block items_ lies in; nil: a heap array of the row's own
  int32_t count_ = 0;
  int32_t capacity_ = 0;
};

// The sheets an edit takes cells from and puts them into (0-based; -1 for none). Columns shift with an
// insertion only when both are the same sheet.
struct TSheetInfo {
  int32_t SourceSheet = 0;
  int32_t DestSheet = 0;
  // The sheet of the store being edited, whose formulas' plain references point into it; -1: the
  // destination sheet.
  int32_t FormulaSheet = -1;
  bool SameSheet() const { return SourceSheet >= 0 && SourceSheet == DestSheet; }
  int32_t OwnSheet() const { return FormulaSheet >= 0 ? FormulaSheet : DestSheet; }
};

// The rows of a sheet: row r is the row list at index r. A slot is empty only while rows are moved
// to another store.
class TBaseRowColList : public TVadiDazObject {
 public:
  TBaseRowColList() { rows_.reserve(4); }
  ~TBaseRowColList() override = default;
  TBaseRowColList(const TBaseRowColList&) = delete;
  TBaseRowColList& operator=(const TBaseRowColList&) = delete;

  virtual std::unique_ptr<TBaseRowColRecordList> CreateRowList(int32_t capacity) = 0;
  virtual void Clear() { rows_.clear(); }

  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  // "Index out of bounds" outside 0..Count-1 or for an empty slot.
  TBaseRowColRecordList& GetRow(int32_t row) const;
  // Nil outside the store or for an empty slot.
  TBaseRowColRecordList* RowOrNull(int32_t row) const {
    return row >= 0 && row < Count() ? rows_[static_cast<size_t>(row)].get() : nullptr;
  }
  int32_t AddRow(std::unique_ptr<TBaseRowColRecordList> rowList);
  // Empty rows up to the row, then the row list (which lands at the end for a row below Count).
  void AddRowAt(std::unique_ptr<TBaseRowColRecordList> rowList, int32_t row);
  // Later rows move down; more rows than the sheet allows is TXlsAdapterError::TooManyRows.
  void InsertRow(int32_t row, std::unique_ptr<TBaseRowColRecordList> rowList);
  // Announces the deletion of every entry (last first), then frees the row list.
  void DeleteRow(int32_t row);
  void DeleteLastRow() { DeleteRow(Count() - 1); }
  // Leaves the slot empty; the caller takes the row list.
  std::unique_ptr<TBaseRowColRecordList> DetachRow(int32_t row);
  int32_t PrevRowCount(int32_t row) const { return RowCountAt(row - 1); }
  int32_t RowCountAt(int32_t row) const;
  int64_t DataSize() const;
  int64_t TotalSize() const;

  // Deletes every entry inside the range; rows beyond the store are passed over.
  void DeleteCellsInRange(const TXlsCellRange& range);
  // Every entry inside the range that is not blank becomes a blank with its format.
  void BlankCellsInRange(const TXlsCellRange& range);

  // Structural edits, 0-based. A range spans all columns when its first column is 0 or less and its
  // last one the sheet's last or more (likewise for rows).
  static bool SpansAllColumns(const TXlsCellRange& r) {
    return r.Left <= 0 && r.Right >= WbConsts::MaxColumnIndex;
  }
  static bool SpansAllRows(const TXlsCellRange& r) { return r.Top <= 0 && r.Bottom >= WbConsts::MaxRowIndex; }
  // Within one sheet, the entries of the range's rows at or right of its first column move right by
  // colCount x the range's width (left for a negative count); past the last column:
  // TXlsAdapterError::TooManyColumns.
  virtual void ArrangeInsertRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  const TSheetInfo& info);
  // Inserts rowCopies copies of the source range's rows at destRow (whole rows when the source spans
  // all columns, else the cells of the destination columns move down) and colCopies copies of its
  // columns at destCol, filled with copies of the source cells. Copy mode 2 inserts empty space, 1 and
  // 3 copy only formulas, 5 only the formats (as blanks), others everything.
  virtual void InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                  int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                                  const TSheetInfo& info);
  // Raises the error InsertAndCopyRange would meet on its way (an entry pushed or copied past the last
  // row, TXlsAdapterError::TooManyRows, or the last column, TXlsAdapterError::TooManyColumns) without
  // changing anything; InsertAndCopyRange runs it before it moves an entry.
  void CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                               int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                               const TSheetInfo& info) const;
  // Deletes rowCount x height rows (or colCount x width columns) from the range's first row (column);
  // the cells below (right) move up (left).
  virtual void DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                           const TSheetInfo& info);
  // Moves the range's cells so that it starts at (newRow, newCol); cells they land on are deleted.
  virtual void MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol, const TSheetInfo& info,
                         bool arrange);
  virtual void ArrangeMoveRange(const TXlsCellRange&, int32_t, int32_t, const TSheetInfo&) {}
  // Called before whole rows are deleted.
  virtual void DeleteRowsHook(int32_t, int32_t, int32_t) {}

 protected:
  // The copy of an entry placed rowOffset rows and colOffset columns away (its column set already).
  virtual TCell CopyEntry(const TCell& cell, int32_t newCol, int32_t rowOffset, int32_t colOffset);
  // A row list at the row, made (with the empty rows above it) when missing.
  TBaseRowColRecordList& EnsureRowList(int32_t row);
  // The error ArrangeInsertRange raises for entries it would push past the last column, before it
  // moves any.
  void CheckShiftRight(const TXlsCellRange& range, int32_t colCount, const TSheetInfo& info) const;
  // Moves the cells of columns first..last from row `from` on by delta rows (down for a positive
  // delta); a moved cell that meets an entry at its new place replaces it.
  void ShiftRowsInColumns(int32_t from, int32_t delta, int32_t first, int32_t last);
  std::vector<std::unique_ptr<TBaseRowColRecordList>> rows_;
};

}  // namespace workbook
