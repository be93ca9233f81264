// One row's cell entries sorted by column, and the rows of a sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/cell_records.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

// A row: entries 0..Count-1 sorted by strictly increasing column. The list owns the records of its
// entries and lets them go through Release. Every insertion and deletion is announced to the
// OnAddEntry / OnDeleteEntry hooks.
class TBaseRowColRecordList {
 public:
  explicit TBaseRowColRecordList(int32_t capacity = 0);
  // Releases every record; the hooks are not called.
  virtual ~TBaseRowColRecordList();
  TBaseRowColRecordList(const TBaseRowColRecordList&) = delete;
  TBaseRowColRecordList& operator=(const TBaseRowColRecordList&) = delete;

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  // Never below the count.
  void SetCapacity(int32_t capacity);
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
  // Appends copies of the other list's entries; onto itself: xls error 0.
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
  void Grow();
  std::unique_ptr<TCell[]> items_;
  int32_t count_ = 0;
  int32_t capacity_ = 0;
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
  // Later rows move down; more rows than the sheet allows is xls error 49.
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

 protected:
  std::vector<std::unique_ptr<TBaseRowColRecordList>> rows_;
};

}  // namespace workbook
