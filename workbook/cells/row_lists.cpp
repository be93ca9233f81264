#include "workbook/cells/row_lists.h"

#include <algorithm>
#include <cstring>

#include "workbook/cells/cell_address.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

TBaseRowColRecordList::TBaseRowColRecordList(int32_t capacity) {
  if (capacity > 0) SetCapacity(capacity);
}

TBaseRowColRecordList::~TBaseRowColRecordList() { ReleaseAll(); }

void TBaseRowColRecordList::SetCapacity(int32_t capacity) {
  capacity = std::max(capacity, count_);
  if (capacity == capacity_) return;
  std::unique_ptr<TCell[]> items;
  if (capacity > 0) {
    items.reset(new TCell[static_cast<size_t>(capacity)]);
    if (count_ > 0) std::memcpy(items.get(), items_.get(), sizeof(TCell) * static_cast<size_t>(count_));
  }
  items_ = std::move(items);
  capacity_ = capacity;
}

void TBaseRowColRecordList::Grow() {
  // 0 -> 4, doubling below 1000, then 1000 at a time.
  int32_t capacity = capacity_ == 0 ? 4 : (capacity_ < 1000 ? capacity_ * 2 : capacity_ + 1000);
  SetCapacity(capacity);
}

void TBaseRowColRecordList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= count_) throw EArgumentOutOfRangeException("Index out of bounds");
}

TCell TBaseRowColRecordList::GetItem(int32_t index) const {
  CheckIndex(index);
  return items_[index];
}

bool TBaseRowColRecordList::FindCol(int32_t col, int32_t& index) const {
  // Starts at the index equal to the column and jumps by the difference found, in a window that
  // shrinks at every step: a row that holds every column from 0 answers at the first read.
  int64_t p = col, high = int64_t(count_) - 1, low = 0;
  for (;;) {
    if (p > high) p = high;
    if (p < low) p = low;
    if (low > high) {
      index = static_cast<int32_t>(p);
      return false;
    }
    int32_t d = items_[p].Col();
    if (d == col) {
      index = static_cast<int32_t>(p);
      return true;
    }
    if (d > col)
      high = p - 1;
    else
      low = p + 1;
    p += int64_t(col) - d;
  }
}

void TBaseRowColRecordList::AddOrReplace(const TCell& cell) {
  int32_t index;
  // Loaders deliver cells in column order: check the end first.
  if (count_ == 0 || items_[count_ - 1].Col() < cell.Col()) {
    InsertEntry(count_, cell);
    return;
  }
  if (FindCol(cell.Col(), index))
    ReplaceAt(index, cell);
  else
    InsertEntry(index, cell);
}

void TBaseRowColRecordList::InsertEntry(int32_t index, const TCell& cell) {
  if (index < 0 || index > count_) throw EArgumentOutOfRangeException("Index out of bounds");
  if (count_ == capacity_) Grow();
  if (index < count_)
    std::memmove(&items_[index + 1], &items_[index], sizeof(TCell) * static_cast<size_t>(count_ - index));
  items_[index] = cell;
  ++count_;
  OnAddEntry(cell, index);
}

void TBaseRowColRecordList::ReplaceAt(int32_t index, const TCell& cell) {
  CheckIndex(index);
  TCell old = items_[index];
  OnDeleteEntry(old, index);
  items_[index] = cell;
  // The same record object stored again keeps living; a shared string stored again drops the
  // reference of the entry it replaces.
  if (old.IsInline() || cell.IsInline() || old.Record() != cell.Record() || old.SSTEntry()) old.FreeRecord();
  OnAddEntry(cell, index);
}

void TBaseRowColRecordList::Delete(int32_t index) {
  TCell old = Extract(index);
  old.FreeRecord();
}

TCell TBaseRowColRecordList::Extract(int32_t index) {
  CheckIndex(index);
  TCell old = items_[index];
  OnDeleteEntry(old, index);
  if (index < count_ - 1)
    std::memmove(&items_[index], &items_[index + 1], sizeof(TCell) * static_cast<size_t>(count_ - index - 1));
  --count_;
  items_[count_] = TCell();
  return old;
}

void TBaseRowColRecordList::ClearAll() {
  for (int32_t i = count_ - 1; i >= 0; --i) OnDeleteEntry(items_[i], i);
  ReleaseAll();
  count_ = 0;
}

void TBaseRowColRecordList::ReleaseAll() {
  for (int32_t i = count_ - 1; i >= 0; --i) items_[i].FreeRecord();
}

void TBaseRowColRecordList::SetXF(int32_t index, int32_t xf) {
  CheckIndex(index);
  items_[index] = items_[index].WithXF(xf);
}

void TBaseRowColRecordList::SetCol(int32_t index, int32_t col) {
  CheckIndex(index);
  items_[index] = items_[index].WithCol(col);
}

int64_t TBaseRowColRecordList::TotalSize() const {
  int64_t size = 0;
  for (int32_t i = 0; i < count_; ++i) size += items_[i].TotalSize();
  return size;
}

int64_t TBaseRowColRecordList::DataSize() const {
  int64_t size = 0;
  for (int32_t i = 0; i < count_; ++i) size += items_[i].TotalSizeNoHeaders();
  return size;
}

void TBaseRowColRecordList::CopyFrom(const TBaseRowColRecordList& other, TRecordCopyContext* context) {
  if (&other == this) RaiseXlsAdapterError(0);
  SetCapacity(count_ + other.count_);
  for (int32_t i = 0; i < other.count_; ++i) {
    TCell copy = other.items_[i].Clone(context);
    items_[count_++] = copy;
    OnAddEntry(copy, i);
  }
}

// ---- rows ----

TBaseRowColRecordList& TBaseRowColList::GetRow(int32_t row) const {
  TBaseRowColRecordList* r = RowOrNull(row);
  if (!r) throw EArgumentOutOfRangeException("Index out of bounds");
  return *r;
}

int32_t TBaseRowColList::AddRow(std::unique_ptr<TBaseRowColRecordList> rowList) {
  if (Count() > WbConsts::MaxRowIndex) RaiseXlsAdapterError(49, {Count() + 1, WbConsts::MaxRowCount});
  rows_.push_back(std::move(rowList));
  return Count() - 1;
}

void TBaseRowColList::AddRowAt(std::unique_ptr<TBaseRowColRecordList> rowList, int32_t row) {
  if (row > WbConsts::MaxRowIndex) RaiseXlsAdapterError(49, {row + 1, WbConsts::MaxRowCount});
  while (Count() < row) rows_.push_back(CreateRowList(0));
  rows_.push_back(std::move(rowList));
}

void TBaseRowColList::InsertRow(int32_t row, std::unique_ptr<TBaseRowColRecordList> rowList) {
  if (row < 0 || row > Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  if (Count() + 1 > WbConsts::MaxRowCount) RaiseXlsAdapterError(49, {Count() + 1, WbConsts::MaxRowCount});
  rows_.insert(rows_.begin() + row, std::move(rowList));
}

void TBaseRowColList::DeleteRow(int32_t row) {
  if (row < 0 || row >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  if (TBaseRowColRecordList* r = rows_[static_cast<size_t>(row)].get())
    for (int32_t i = r->Count() - 1; i >= 0; --i) r->OnDeleteEntry(r->At(i), i);
  rows_.erase(rows_.begin() + row);
}

std::unique_ptr<TBaseRowColRecordList> TBaseRowColList::DetachRow(int32_t row) {
  if (row < 0 || row >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return std::move(rows_[static_cast<size_t>(row)]);
}

int32_t TBaseRowColList::RowCountAt(int32_t row) const {
  TBaseRowColRecordList* r = RowOrNull(row);
  return r ? r->Count() : 0;
}

int64_t TBaseRowColList::DataSize() const {
  int64_t size = 0;
  for (const auto& r : rows_)
    if (r) size += r->DataSize();
  return size;
}

int64_t TBaseRowColList::TotalSize() const {
  int64_t size = 0;
  for (const auto& r : rows_)
    if (r) size += r->TotalSize();
  return size;
}

}  // namespace workbook
