/*
 * Keeps a sheet's cells as rows of column-sorted arrays and carries out inserting, copying,
 * deleting and moving of ranges on them. A TBaseRowColRecordList owns one row's array, on the heap
 * or in an arena block, along with the records its cells refer to; a TBaseRowColList owns the
 * rows, and a row slot may be null. FindCol needs strictly ascending columns: AddOrReplace keeps
 * them so, while InsertEntry, SetCol and CopyFrom leave that to their callers. Range edits test
 * the sheet limits before cells move, and OnAddEntry and OnDeleteEntry report entries that come
 * and go.
 */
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

// Frees the records without calling OnDeleteEntry, so whoever drops a filled row has to call the
// hook first, as DeleteRow and MoveRange do.
TBaseRowColRecordList::~TBaseRowColRecordList() {
  ReleaseAll();
  FreeItems();
}

// Works out the end of the arena room from capacity_, so it has to run before capacity_ changes.
// It leaves capacity_ as it was, and callers that go on using the row set it afterwards.
void TBaseRowColRecordList::FreeItems() {
  if (block_) {
    block_->Shrink(items_ + capacity_, sizeof(TCell) * static_cast<size_t>(capacity_));
    block_->Release();
  } else {
    delete[] items_;
  }
  items_ = nullptr;
  block_ = nullptr;
}

// A request below count_ is raised to count_, so stored cells are not cut off. A row in an arena
// block grows in place if the block can extend its room; otherwise it moves to a heap array.
void TBaseRowColRecordList::SetCapacity(int32_t capacity) {
  capacity = std::max(capacity, count_);
  if (capacity == capacity_) return;
  if (capacity == 0) {
    FreeItems();
    capacity_ = 0;
    return;
  }
  if (block_) {
    const size_t have = static_cast<size_t>(capacity_), want = static_cast<size_t>(capacity);
    if (capacity < capacity_) {
      // Room inside a block is only given back at the end of the room handed out.
      if (block_->IsLast(items_ + have)) {
        block_->Shrink(items_ + have, sizeof(TCell) * (have - want));
        capacity_ = capacity;
      }
      return;
    }
    if (block_->Extend(items_ + have, sizeof(TCell) * (want - have))) {
      capacity_ = capacity;
      return;
    }
  }
  // items_ is either room in an arena block or this heap array of the row's own, as block_ says.
  auto* items = new TCell[static_cast<size_t>(capacity)];  // NOLINT(cppcoreguidelines-owning-memory)
  // Cells move as raw bytes and their record references go with them. The old array is therefore
  // dropped without FreeRecord, which would free records the new array still uses.
  if (count_ > 0) std::memcpy(items, items_, sizeof(TCell) * static_cast<size_t>(count_));
  FreeItems();
  items_ = items;
  capacity_ = capacity;
}

// Unlike SetCapacity this never shrinks, and a row that can't grow in place gets its new room from
// the arena. The new room is taken before FreeItems, because the cells are still to be copied out
// of the old.
void TBaseRowColRecordList::ReserveIn(TCellArena& arena, int32_t capacity) {
  if (capacity <= capacity_) return;
  const size_t have = static_cast<size_t>(capacity_), want = static_cast<size_t>(capacity);
  if (block_ && block_->Extend(items_ + have, sizeof(TCell) * (want - have))) {
    capacity_ = capacity;
    return;
  }
  TArenaBlock* block = nullptr;
  TCell* items = arena.Take(capacity, block);
  if (count_ > 0) std::memcpy(items, items_, sizeof(TCell) * static_cast<size_t>(count_));
  FreeItems();
  items_ = items;
  block_ = block;
  capacity_ = capacity;
}

void TBaseRowColRecordList::CheckIndex(int32_t index) const {
  if (index < 0 || index >= count_) throw EArgumentOutOfRangeException("Index out of bounds");
}

TCell TBaseRowColRecordList::GetItem(int32_t index) const {
  CheckIndex(index);
  return items_[index];
}

// When the column is missing, index is where it would have to be inserted. In a row with columns
// 0, 1, 4 and 7, a search for 5 reads 7, 1 and 4 and then returns false with index 3. An empty row
// gives index 0.
bool TBaseRowColRecordList::FindCol(int32_t col, int32_t& index) const {
  // Starts at the index equal to the column and jumps by the difference found, in a window that
  // shrinks at every step: a row that holds every column from 0 answers at the first read.
  int64_t p = col, high = int64_t(count_) - 1, low = 0;
  for (;;) {
    // The clamp to low has to come second: once the window is empty, high is low - 1, and p must
    // end at low, the insertion place.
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

// Does not check that index suits the cell's column. The cell is read after the tail has moved, so
// it must not be a reference to an entry of this same row.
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
  // The hook runs while the old entry is still in place and its record alive; the record is freed
  // only after the new cell is stored.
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

// Hands the cell over with its record: the caller must store it again or call FreeRecord. The slot
// freed at the end is reset so that no second reference to a record stays behind.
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

// Runs the hook for every entry before the first record is freed, so a hook can still read the
// other cells. The array keeps its capacity.
void TBaseRowColRecordList::ClearAll() {
  for (int32_t i = count_ - 1; i >= 0; --i) OnDeleteEntry(items_[i], i);
  ReleaseAll();
  count_ = 0;
}

// Leaves count_ and the cells as they are, now referring to released records, so the caller has to
// reset or drop the array next.
void TBaseRowColRecordList::ReleaseAll() {
  for (int32_t i = count_ - 1; i >= 0; --i) items_[i].FreeRecord();
}

void TBaseRowColRecordList::SetXF(int32_t index, int32_t xf) {
  CheckIndex(index);
  items_[index] = items_[index].WithXF(xf);
}

// Does not move the entry, so the new column must still lie between those of its neighbours.
// ArrangeInsertRange chooses its walking direction to keep to this.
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
  // The loop below runs to other.count_ while raising count_, so copying a row onto itself would
  // never end.
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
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
  if (Count() > WbConsts::MaxRowIndex)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {Count() + 1, WbConsts::MaxRowCount});
  rows_.push_back(std::move(rowList));
  return Count() - 1;
}

// Meant for a row at or past the end, as EnsureRowList uses it. With 3 rows and row = 5, empty
// rows 3 and 4 are added first and the list becomes row 5.
void TBaseRowColList::AddRowAt(std::unique_ptr<TBaseRowColRecordList> rowList, int32_t row) {
  if (row > WbConsts::MaxRowIndex)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {row + 1, WbConsts::MaxRowCount});
  while (Count() < row) rows_.push_back(CreateRowList(0));
  rows_.push_back(std::move(rowList));
}

void TBaseRowColList::InsertRow(int32_t row, std::unique_ptr<TBaseRowColRecordList> rowList) {
  if (row < 0 || row > Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  if (Count() + 1 > WbConsts::MaxRowCount)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows, {Count() + 1, WbConsts::MaxRowCount});
  rows_.insert(rows_.begin() + row, std::move(rowList));
}

// The hooks run here because destroying the row frees its records without them. Later rows move up
// by one.
void TBaseRowColList::DeleteRow(int32_t row) {
  if (row < 0 || row >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  if (TBaseRowColRecordList* r = rows_[static_cast<size_t>(row)].get())
    for (int32_t i = r->Count() - 1; i >= 0; --i) r->OnDeleteEntry(r->At(i), i);
  rows_.erase(rows_.begin() + row);
}

// Leaves a null slot, so the rows after it keep their numbers. No hook is called, and the entries
// go to the caller with the list.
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

// ---- structural edits ----

namespace workbook {

namespace {

// Takes 64 bits so that callers can pass a column plus a large shift without overflow. Only the
// upper limit is tested; negative columns are the caller's concern. The error carries a 1-based
// column.
void CheckColumn(int64_t col) {
  if (col > WbConsts::MaxColumnIndex)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyColumns,
                         {static_cast<int32_t>(col + 1), WbConsts::MaxColumnCount});
}

void CheckRowIndex(int64_t row) {
  if (row > WbConsts::MaxRowIndex)
    RaiseXlsAdapterError(TXlsAdapterError::TooManyRows,
                         {static_cast<int32_t>(row + 1), WbConsts::MaxRowCount});
}

// Whether the row holds an entry in columns first..last.
bool HasEntryIn(const TBaseRowColRecordList& r, int32_t first, int32_t last) {
  int32_t index;
  // The result of the search is not needed: found or not, index is the first entry at or right of
  // first.
  r.FindCol(std::max(first, 0), index);
  return index < r.Count() && r.At(index).Col() <= last;
}

// Where the source of InsertAndCopyRange stands once the room is made: within one sheet, room made at
// or before it pushes it on.
TXlsCellRange SourceAfterRoom(TXlsCellRange src, const TXlsCellRange& dest, int32_t rowCopies,
                              int32_t colCopies, const TSheetInfo& info) {
  const int32_t h = src.RowCount(), w = src.ColCount();
  if (!info.SameSheet()) return src;
  // Room to the right pushes the source only if the two share rows. With a source in columns 2 to
  // 3, a destination at column 0 and one copy, the source then stands in columns 4 to 5.
  if (colCopies > 0 && dest.Left <= src.Left && src.Top <= dest.Bottom && src.Bottom >= dest.Top)
    src = TXlsCellRange::Create(src.Top, src.Left + colCopies * w, src.Bottom, src.Right + colCopies * w);
  // Tests the source as the step above left it. A source just pushed right lies beyond dest.Right,
  // so the column test no longer holds for it.
  if (rowCopies > 0 && dest.Top <= src.Top &&
      (TBaseRowColList::SpansAllColumns(src) || (src.Left <= dest.Right && src.Right >= dest.Left)))
    src = TXlsCellRange::Create(src.Top + rowCopies * h, src.Left, src.Bottom + rowCopies * h, src.Right);
  return src;
}

}  // namespace

// Covers a row that exists, a null slot and a row past the end. The limit is tested first, so a
// row off the sheet adds no padding rows. The reference outlives later additions, since the rows
// are held by pointer.
TBaseRowColRecordList& TBaseRowColList::EnsureRowList(int32_t row) {
  CheckRowIndex(row);
  if (TBaseRowColRecordList* r = RowOrNull(row)) return *r;
  if (row < Count()) {
    rows_[static_cast<size_t>(row)] = CreateRowList(0);
  } else {
    AddRowAt(CreateRowList(0), row);
  }
  return *rows_[static_cast<size_t>(row)];
}

void TBaseRowColList::DeleteCellsInRange(const TXlsCellRange& range) {
  const int32_t last = std::min(range.Bottom, Count() - 1);
  for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    // Goes from the end because Delete closes the gap, which would make a forward walk skip the
    // next entry.
    for (int32_t i = r->Count() - 1; i >= 0; --i) {
      const int32_t c = r->At(i).Col();
      if (c >= range.Left && c <= range.Right) r->Delete(i);
    }
  }
}

void TBaseRowColList::BlankCellsInRange(const TXlsCellRange& range) {
  const int32_t last = std::min(range.Bottom, Count() - 1);
  for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i) {
      const TCell& c = r->At(i);
      // The blank keeps column and format, so neither the count nor the order changes and the
      // forward walk stays valid.
      if (c.Col() >= range.Left && c.Col() <= range.Right && !c.IsBlank())
        r->ReplaceAt(i, TCell::CreateBlank(c.Col(), c.XF()));
    }
  }
}

// Looks at the last entry of a row alone: columns ascend, so if that one fits after the shift, the
// others do too. Two copies of a range 3 columns wide shift by 6. Nothing moves between different
// sheets, so nothing is tested then.
void TBaseRowColList::CheckShiftRight(const TXlsCellRange& range, int32_t colCount,
                                      const TSheetInfo& info) const {
  if (!info.SameSheet() || colCount <= 0) return;
  const int64_t shift = static_cast<int64_t>(colCount) * range.ColCount();
  const int32_t last = std::min(range.Bottom, Count() - 1);
  for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
    const TBaseRowColRecordList* r = RowOrNull(row);
    if (!r || r->Count() == 0) continue;
    const int32_t lastCol = r->At(r->Count() - 1).Col();
    if (lastCol >= std::max(range.Left, 0)) CheckColumn(lastCol + shift);
  }
}

// Handles columns only; the row count is ignored. A positive colCount makes room at range.Left, a
// negative one closes the gap DeleteRange has emptied.
void TBaseRowColList::ArrangeInsertRange(const TXlsCellRange& range, int32_t, int32_t colCount,
                                         const TSheetInfo& info) {
  if (!info.SameSheet() || colCount == 0) return;
  // Every row is checked before the first one moves.
  CheckShiftRight(range, colCount, info);
  const int64_t shift = static_cast<int64_t>(colCount) * range.ColCount();
  const int32_t last = std::min(range.Bottom, Count() - 1);
  for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r || r->Count() == 0) continue;
    int32_t start;
    r->FindCol(std::max(range.Left, 0), start);
    if (shift > 0) {
      // Moves the rightmost entry first, so the columns stay ascending after each step.
      for (int32_t i = r->Count() - 1; i >= start; --i)
        r->SetCol(i, static_cast<int32_t>(r->At(i).Col() + shift));
    } else {
      // Leftward the lowest entry goes first. After columns 2 to 3 are deleted the shift is -2,
      // and entries at 4 and 5 go to 2 and 3. Deleting an entry brings the next one to the same
      // index, so i then stays.
      for (int32_t i = start; i < r->Count();) {
        const int64_t col = r->At(i).Col() + shift;
        // A cell moving onto a column that is still taken (or off the sheet) goes.
        if (col < 0 || (i > 0 && r->At(i - 1).Col() >= col)) {
          r->Delete(i);
          continue;
        }
        r->SetCol(i, static_cast<int32_t>(col));
        ++i;
      }
    }
  }
}

// Moves the entries in columns first to last of the rows from "from" on by delta rows and leaves
// the other columns in place. An entry landing on a taken column replaces what is there.
void TBaseRowColList::ShiftRowsInColumns(int32_t from, int32_t delta, int32_t first, int32_t last) {
  if (delta == 0) return;
  auto moveRow = [&](int32_t row) {
    TBaseRowColRecordList* r = RowOrNull(row);
    if (!r || !HasEntryIn(*r, first, last)) return;
    const int64_t target = static_cast<int64_t>(row) + delta;
    // A target above row 0 is no error: the entries are taken out and their records freed below. A
    // target past the last row raises before this row is touched.
    if (target >= 0) CheckRowIndex(target);
    std::vector<TCell> moving;
    for (int32_t i = r->Count() - 1; i >= 0; --i) {
      const int32_t c = r->At(i).Col();
      if (c >= first && c <= last) moving.push_back(r->Extract(i));
    }
    if (target < 0) {
      for (const TCell& c : moving) c.FreeRecord();
      return;
    }
    TBaseRowColRecordList& dest = EnsureRowList(static_cast<int32_t>(target));
    for (const TCell& c : moving) dest.AddOrReplace(c);
  };
  if (delta > 0) {
    // The direction empties a row before others move into it. With delta 2, row 5 goes to 7 before
    // row 3 comes to 5. Rows added at the end by the moves are not visited, since the walk goes up
    // from the old last row.
    for (int32_t row = Count() - 1; row >= from; --row) moveRow(row);
  } else {
    for (int32_t row = std::max(from, 0); row < Count(); ++row) moveRow(row);
  }
}

TCell TBaseRowColList::CopyEntry(const TCell& cell, int32_t newCol, int32_t, int32_t) {
  return cell.CopyToCol(nullptr, newCol);
}

// A dry run of InsertAndCopyRange that changes nothing. It follows the same order, columns, rows,
// then copies, and must use the same conditions, or an edit could stop halfway with cells already
// moved.
void TBaseRowColList::CheckInsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                              int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                                              const TSheetInfo& info) const {
  if (source.IsNull() || source.Bottom < source.Top || source.Right < source.Left) return;
  const int32_t h = source.RowCount(), w = source.ColCount();
  rowCopies = std::max(rowCopies, 0);
  colCopies = std::max(colCopies, 0);
  const bool wholeRows = SpansAllColumns(source), wholeCols = SpansAllRows(source);
  const TXlsCellRange dest = TXlsCellRange::Create(destRow, destCol, destRow + h - 1, destCol + w - 1);
  // The room: columns first, then rows (the cells of the destination columns, or whole rows).
  if (colCopies > 0) CheckShiftRight(dest, colCopies, info);
  if (rowCopies > 0) {
    const int64_t n = static_cast<int64_t>(rowCopies) * h;
    if (wholeRows) {
      // The last row, Count() - 1, moves down by n. A destination past the last row pushes
      // nothing, so nothing is tested.
      if (destRow < Count()) CheckRowIndex(Count() + n - 1);
    } else {
      // Rows of the destination that made room to the right hold nothing in its columns any more.
      const bool roomRight = colCopies > 0 && info.SameSheet();
      // Starts at the bottom and stops at the first row that still fits after moving by n, since
      // the rows above it fit as well.
      for (int32_t row = Count() - 1; row >= std::max(destRow, 0) && row + n > WbConsts::MaxRowIndex; --row) {
        if (roomRight && row >= dest.Top && row <= dest.Bottom) continue;
        const TBaseRowColRecordList* r = RowOrNull(row);
        if (r && HasEntryIn(*r, destCol, destCol + w - 1)) CheckRowIndex(row + n);
      }
    }
  }
  // Copy mode 2 makes room without copying, so the room was all there was to test.
  if (copyMode == 2 || (rowCopies == 0 && colCopies == 0)) return;
  // The copies: the source's entries keep their places within the source, which the room may push on.
  int64_t rowReach = -1, colReach = -1;
  const int32_t last = std::min(source.Bottom, Count() - 1);
  for (int32_t row = std::max(source.Top, 0); row <= last; ++row) {
    const TBaseRowColRecordList* r = RowOrNull(row);
    if (!r) continue;
    for (int32_t i = 0; i < r->Count(); ++i) {
      const TCell& c = r->At(i);
      if (c.Col() < source.Left || c.Col() > source.Right) continue;
      if ((copyMode == 1 || copyMode == 3) && !c.NeedsArrange()) continue;
      // Measures how far the copied entries reach into the source, so empty edges of the source
      // may hang over the sheet's limit. If a source starts at row 4 and its last copied entry is
      // in row 6, the reach is 2.
      rowReach = std::max<int64_t>(rowReach, row - source.Top);
      colReach = std::max<int64_t>(colReach, c.Col() - source.Left);
    }
  }
  if (rowReach < 0) return;
  const TXlsCellRange src = SourceAfterRoom(source, dest, rowCopies, colCopies, info);
  if (rowCopies > 0) {
    // The last copy lies furthest down, so testing it covers the others. With destRow 10, a height
    // of 5, 3 copies and a reach of 2, the lowest row is 10 + 10 + 2 = 22.
    CheckRowIndex(destRow + static_cast<int64_t>(rowCopies - 1) * h + rowReach);
    CheckColumn((wholeRows ? src.Left : destCol) + colReach);
  }
  if (colCopies > 0) {
    CheckRowIndex((wholeCols ? src.Top : destRow) + rowReach);
    CheckColumn(destCol + static_cast<int64_t>(colCopies - 1) * w + colReach);
  }
}

void TBaseRowColList::InsertAndCopyRange(const TXlsCellRange& source, int32_t destRow, int32_t destCol,
                                         int32_t rowCopies, int32_t colCopies, int32_t copyMode,
                                         const TSheetInfo& info) {
  if (source.IsNull() || source.Bottom < source.Top || source.Right < source.Left) return;
  // An edit that does not fit stops before anything moves.
  CheckInsertAndCopyRange(source, destRow, destCol, rowCopies, colCopies, copyMode, info);
  const int32_t h = source.RowCount(), w = source.ColCount();
  rowCopies = std::max(rowCopies, 0);
  colCopies = std::max(colCopies, 0);
  const bool wholeRows = SpansAllColumns(source), wholeCols = SpansAllRows(source);
  const TXlsCellRange dest = TXlsCellRange::Create(destRow, destCol, destRow + h - 1, destCol + w - 1);
  // Computed from the place the source had before the room is made; copyBlock reads from src,
  // where the cells stand afterwards.
  const TXlsCellRange src = SourceAfterRoom(source, dest, rowCopies, colCopies, info);

  // Columns first: the cells of the destination rows at or right of the destination column.
  if (colCopies > 0) ArrangeInsertRange(dest, 0, colCopies, info);
  // Then rows: whole rows, or the cells of the destination columns, move down.
  if (rowCopies > 0) {
    const int32_t n = rowCopies * h;
    ArrangeInsertRange(dest, rowCopies, 0, info);
    if (wholeRows) {
      // Empty rows inserted at destRow push the later rows down whole. A destination past the end
      // has nothing to push, and copyBlock adds the rows it needs.
      if (destRow < Count())
        for (int32_t k = 0; k < n; ++k) InsertRow(destRow, CreateRowList(0));
    } else {
      ShiftRowsInColumns(destRow, n, destCol, destCol + w - 1);
    }
  }
  if (copyMode == 2) return;

  auto copyBlock = [&](int32_t toRow, int32_t toCol) {
    const int32_t last = std::min(src.Bottom, Count() - 1);
    struct TPending {
      int32_t Row, NewRow, NewCol;
      const TCell* Cell;
    };
    // Every place is checked before the first copy is made.
    std::vector<TPending> places;
    for (int32_t row = std::max(src.Top, 0); row <= last; ++row) {
      TBaseRowColRecordList* r = RowOrNull(row);
      if (!r) continue;
      for (int32_t i = 0; i < r->Count(); ++i) {
        const TCell& c = r->At(i);
        if (c.Col() < src.Left || c.Col() > src.Right) continue;
        if ((copyMode == 1 || copyMode == 3) && !c.NeedsArrange()) continue;
        const int32_t newRow = toRow + (row - src.Top), newCol = toCol + (c.Col() - src.Left);
        CheckRowIndex(newRow);
        CheckColumn(newCol);
        places.push_back({row, newRow, newCol, &c});
      }
    }
    // Every copy is made before the first is stored. The pending entries point into the rows'
    // arrays, which AddOrReplace may shift or overwrite, and a block landing on its own source
    // would otherwise read cells it had just written.
    std::vector<std::pair<int32_t, TCell>> copies;
    copies.reserve(places.size());
    for (const TPending& p : places) {
      const TCell& c = *p.Cell;
      // Copy mode 5 turns cell records into blanks with the same format; other entries are copied
      // as usual.
      copies.emplace_back(p.NewRow, copyMode == 5 && c.IsCellRecord()
                                        ? TCell::CreateBlank(p.NewCol, c.XF())
                                        : CopyEntry(c, p.NewCol, p.NewRow - p.Row, p.NewCol - c.Col()));
    }
    for (const auto& [row, copy] : copies) EnsureRowList(row).AddOrReplace(copy);
  };
  // Copies stand one source height apart: with destRow 10 and a height of 3 they start at rows 10,
  // 13 and 16. Whole rows keep their source columns, and in the next line whole columns keep their
  // source rows.
  for (int32_t k = 0; k < rowCopies; ++k) copyBlock(destRow + k * h, wholeRows ? src.Left : destCol);
  for (int32_t k = 0; k < colCopies; ++k) copyBlock(wholeCols ? src.Top : destRow, destCol + k * w);
}

// Removes the cells first and then closes the gap: rows move up here, columns move left in the
// final ArrangeInsertRange, whose negative count reverses an insert. The deleted block is rowCount
// times the height of the range, or colCount times its width.
void TBaseRowColList::DeleteRange(const TXlsCellRange& range, int32_t rowCount, int32_t colCount,
                                  const TSheetInfo& info) {
  if (range.IsNull() || range.Bottom < range.Top || range.Right < range.Left) return;
  const int32_t h = range.RowCount(), w = range.ColCount();
  if (rowCount > 0) {
    const int64_t n = static_cast<int64_t>(rowCount) * h;
    const int32_t first = range.Top;
    const int32_t lastDeleted = static_cast<int32_t>(std::min<int64_t>(first + n - 1, WbConsts::MaxRowIndex));
    if (SpansAllColumns(range)) {
      DeleteRowsHook(first, static_cast<int32_t>(n), colCount);
      // Deletes from the bottom up, so the numbers of the rows still to be deleted stay right.
      for (int32_t row = std::min(lastDeleted, Count() - 1); row >= first; --row) DeleteRow(row);
    } else {
      DeleteCellsInRange(TXlsCellRange::Create(first, range.Left, lastDeleted, range.Right));
      // With rows 4 to 5 and rowCount 2, rows 4 to 7 are cleared and row 8 moves up by 4 to row 4.
      ShiftRowsInColumns(lastDeleted + 1, -static_cast<int32_t>(n), range.Left, range.Right);
    }
  }
  if (colCount > 0) {
    const int64_t n = static_cast<int64_t>(colCount) * w;
    DeleteCellsInRange(TXlsCellRange::Create(
        range.Top, range.Left, range.Bottom,
        static_cast<int32_t>(std::min<int64_t>(range.Left + n - 1, WbConsts::MaxColumnIndex))));
  }
  ArrangeInsertRange(range, -rowCount, -colCount, info);
}

// Takes the source out completely before the target is touched, so the two may overlap. The
// target's old contents are lost.
void TBaseRowColList::MoveRange(const TXlsCellRange& range, int32_t newRow, int32_t newCol,
                                const TSheetInfo& info, bool arrange) {
  if (range.IsNull() || range.Bottom < range.Top || range.Right < range.Left) return;
  const int32_t dr = newRow - range.Top, dc = newCol - range.Left;
  const int32_t last = std::min(range.Bottom, Count() - 1);
  if (dr != 0 || dc != 0) {
    // Tests the range as given, even if its last rows are empty, unlike the insert check, which
    // measures the entries.
    CheckRowIndex(static_cast<int64_t>(range.Bottom) + dr);
    if (newRow < 0 || newCol < 0) RaiseXlsAdapterError(TXlsAdapterError::InvalidMoveRangeArguments);
    if (SpansAllColumns(range) && dc == 0) {
      // Whole rows move with their row data.
      std::vector<std::pair<int32_t, std::unique_ptr<TBaseRowColRecordList>>> moved;
      // Each source row leaves an empty list behind. When rows 2 to 4 move down by 1, all three
      // are out before row 3 is overwritten.
      for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
        moved.emplace_back(row + dr, std::move(rows_[static_cast<size_t>(row)]));
        rows_[static_cast<size_t>(row)] = CreateRowList(0);
      }
      // EnsureRowList gives the target a list, so old is not null. The entries overwritten are
      // reported to the hook, and the assignment then destroys them with their row.
      for (auto& [row, list] : moved) {
        EnsureRowList(row);
        TBaseRowColRecordList* old = rows_[static_cast<size_t>(row)].get();
        for (int32_t i = old->Count() - 1; i >= 0; --i) old->OnDeleteEntry(old->At(i), i);
        rows_[static_cast<size_t>(row)] = std::move(list);
      }
    } else {
      CheckColumn(static_cast<int64_t>(range.Right) + dc);
      struct TMoved {
        int32_t Row;
        TCell Cell;
      };
      std::vector<TMoved> moving;
      for (int32_t row = std::max(range.Top, 0); row <= last; ++row) {
        TBaseRowColRecordList* r = RowOrNull(row);
        if (!r) continue;
        // Extract reports the entry as removed and AddOrReplace below reports it as added; the
        // record itself is kept in between.
        for (int32_t i = r->Count() - 1; i >= 0; --i) {
          const int32_t c = r->At(i).Col();
          if (c >= range.Left && c <= range.Right) moving.push_back({row + dr, r->Extract(i).OffsetCol(dc)});
        }
      }
      // Clears the target after the moving cells are out, so those in an overlap survive. Without
      // it, old cells would show through where the source was empty.
      DeleteCellsInRange(TXlsCellRange::Create(newRow, newCol, newRow + range.RowCount() - 1,
                                               newCol + range.ColCount() - 1));
      for (const TMoved& m : moving) EnsureRowList(m.Row).AddOrReplace(m.Cell);
    }
  }
  // Runs after the cells have moved, with the range as it was before, and also when the move has
  // no distance.
  if (arrange) ArrangeMoveRange(range, newRow, newCol, info);
}

}  // namespace workbook
