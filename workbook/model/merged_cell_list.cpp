/*
 * Keeps the merged ranges of a sheet: it loads them from MERGEDCELLS records, looks them up by
 * cell, merges and unmerges them, moves them along with structural edits and writes them back.
 * Ranges owns the cells and the tree only points to them, so code that removes or moves cells
 * empties the tree first. The next lookup rebuilds the tree and numbers each cell with its list
 * position; these numbers order results and choose what to delete. The guard in loaded_ lives
 * across record loads to keep loaded ranges from overlapping.
 */
#include "workbook/model/merged_cell_list.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/row_lists.h"
#include "workbook/cells/structural_edit.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/trace_text.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
constexpr int32_t kLastBiff8Col = WbConsts::XlsMaxColumnCount - 1;
}

TMergedCellList::TMergedCellList() : Ranges(MaxRangesPerRecord, false, false, false, false), tree_(false) {}

// For changes made outside record loading: the overlap guard in loaded_ no longer matches the list
// then, and the next load builds it anew.
void TMergedCellList::Changed() {
  treeStale_ = true;
  loaded_.reset();
}

TMergedCell* TMergedCellList::Cell(int32_t index) const {
  auto* cell = dynamic_cast<TMergedCell*>(Ranges.GetItem(index));
  if (!cell) RaiseBrokenRecordInvariant();
  return cell;
}

// Sets each cell's Index to its list position, so Index can be relied on only after this call and
// until the list next changes.
void TMergedCellList::EnsureTree() const {
  if (!treeStale_) return;
  tree_.Clear();
  for (int32_t i = 0; i < Count(); ++i) {
    TMergedCell* cell = Cell(i);
    cell->Index = i;
    tree_.Insert(cell);
  }
  treeStale_ = false;
}

// The cells come in the tree's order, so a caller that needs list order sorts by Index. The
// pointers last only until their cells are removed.
std::vector<TMergedCell*> TMergedCellList::Search(int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                                                  bool insideOnly) const {
  EnsureTree();
  std::vector<TMergedCell*> found;
  tree_.Search(r1, c1, r2, c2, insideOnly, [&](TMergedCell* cell) { found.push_back(cell); });
  return found;
}

void TMergedCellList::LoadFromRecord(TxBaseRecord* record) {
  // The ranges' bytes, read whole before any range is added: a list running past its chain adds none.
  std::vector<uint8_t> bytes;
  try {
    if (!record) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    int64_t position = 0;
    uint8_t head[2];
    ReadRecordChainData(record, position, head, 0, 2, nullptr);
    const int64_t count = rtl::LoadLE<uint16_t>(head);
    // Tested before the resize, so a count from the file cannot ask for more memory than the chain
    // has bytes.
    if (count * TExcelRange::Biff8Size > RecordChainBytesLeft(record, position))
      RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
    bytes.resize(static_cast<size_t>(count * TExcelRange::Biff8Size));
    if (!bytes.empty())
      ReadRecordChainData(record, position, bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  } catch (const EVadiDazXlsAdapterException& e) {
    if (e.ErrorCode() != 14) throw;
    if (IsErrorTraceActive())
      ReportRecoverableError(std::make_unique<TRecoveryInvalidRecord>(
          XlsAdapterMessageWithDetail(TXlsAdapterError::ErrorReadingRecord,
                                      u"MERGEDCELLS: the ranges pass the record's end."),
          u"MERGEDCELLS"));
    return;
  }
  if (!loaded_) {
    // The ranges already in the list take part in the overlap rule.
    auto guard = std::make_unique<TDisjointRanges>();
    for (int32_t i = 0; i < Count(); ++i) guard->AddIfFree(Item(i));
    loaded_ = std::move(guard);
  }
  // Each range straight from its bytes: no range object in between.
  for (size_t at = 0; at < bytes.size(); at += TExcelRange::Biff8Size) {
    TExcelRange r;
    r.LoadFromBiff8(bytes.data() + at, false);
    // An inverted range or one starting past the last BIFF8 column is left out; one only ending
    // past it is cut to that column.
    if (r.FirstRow > r.LastRow || r.FirstCol > r.LastCol || r.FirstCol > kLastBiff8Col) continue;
    const int32_t lastCol = std::min(r.LastCol, kLastBiff8Col);
    if (!loaded_->AddIfFree(TXlsCellRange::Create(r.FirstRow, r.FirstCol, r.LastRow, lastCol))) continue;
    Ranges.Add(std::make_unique<TMergedCell>(r.FirstRow, r.FirstCol, r.LastRow, lastCol));
    // Only the tree is marked here: Changed() would also drop the guard, which would then have to
    // be rebuilt for the next record.
    treeStale_ = true;
  }
}

void TMergedCellList::LoadRecord(const std::vector<uint8_t>& data) {
  TxBaseRecord record(MergedCellsId, data);
  LoadFromRecord(&record);
}

void TMergedCellList::Add(std::unique_ptr<TMergedCell> range) {
  if (!range) return;
  Ranges.Add(std::move(range));
  Changed();
}

void TMergedCellList::Add(const TXlsCellRange& range) {
  Add(std::make_unique<TMergedCell>(range.Top, range.Left, range.Bottom, range.Right));
}

// Drops a range that is inverted, off the sheet or a single cell, without an error. Overlaps with
// ranges already listed are not tested.
void TMergedCellList::AddChecked(const TXlsCellRange& r) {
  if (r.Top < 0 || r.Top > r.Bottom || r.Bottom > WbConsts::MaxRowIndex) return;
  if (r.Left < 0 || r.Left > r.Right || r.Right > WbConsts::MaxColumnIndex) return;
  if (r.IsOneCell()) return;
  Add(r);
}

// A cell in no merged range gives itself back. Should ranges overlap, the one latest in the list
// wins, as it has the highest Index.
TXlsCellRange TMergedCellList::CellMergedBounds(int32_t row, int32_t col) const {
  TXlsCellRange result = TXlsCellRange::Create(row, col, row, col);
  if (IsEmpty()) return result;
  int32_t best = -1;
  EnsureTree();
  tree_.Search(row, col, row, col, false, [&](TMergedCell* cell) {
    if (cell->Index > best) {
      best = cell->Index;
      result = cell->ToCellRange(false);
    }
  });
  return result;
}

// Walks the list one call at a time: index moves on by one with each range given, and a null range
// marks the end.
TXlsCellRange TMergedCellList::NextMergedRange(int32_t& index) const {
  if (index < 0 || index >= Count()) return TXlsCellRange::CreateNull();
  return GetMergedRange(index++);
}

std::vector<TXlsCellRange> TMergedCellList::GetMergedRanges(int32_t top, int32_t left, int32_t bottom,
                                                            int32_t right) const {
  std::vector<TMergedCell*> found = Search(top, left, bottom, right, false);
  std::sort(found.begin(), found.end(),
            [](const TMergedCell* a, const TMergedCell* b) { return a->Index < b->Index; });
  std::vector<TXlsCellRange> out;
  out.reserve(found.size());
  for (const TMergedCell* c : found) out.push_back(c->ToCellRange(false));
  return out;
}

void TMergedCellList::Clear() {
  tree_.Clear();
  Ranges.Clear();
  Changed();
}

void TMergedCellList::CopyFrom(const TMergedCellList& other) {
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  tree_.Clear();
  Ranges.CopyFrom(other.Ranges);
  Changed();
}

// Grows the rectangle until no merged range found sticks out of it, then puts one range in place
// of those it took in. Without checkOverlaps the range is simply added, overlapping or not.
void TMergedCellList::MergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool checkOverlaps) {
  EnsureTree();
  std::vector<int32_t> positions;
  if (checkOverlaps) {
    // Each growth may touch further ranges, so the search runs again. Merging A1:B2 with B2:C2 and
    // C1:D1 listed grows to A1:C2, then to A1:D2; a third round changes nothing. The positions
    // then hold the first range three times and the second twice, which DeleteIndexes allows for.
    for (bool changed = true; changed;) {
      changed = false;
      for (const TMergedCell* m : Search(r1, c1, r2, c2, false)) {
        if (m->FirstRow < r1 || m->FirstCol < c1 || m->LastRow > r2 || m->LastCol > c2) changed = true;
        r1 = std::min(r1, m->FirstRow);
        c1 = std::min(c1, m->FirstCol);
        r2 = std::max(r2, m->LastRow);
        c2 = std::max(c2, m->LastCol);
        positions.push_back(m->Index);
      }
    }
  }
  auto cell = std::make_unique<TMergedCell>(r1, c1, r2, c2);
  // The new range goes to the end, so the positions gathered above still hold when they are
  // deleted.
  cell->Index = Count();
  TMergedCell* added = cell.get();
  Ranges.Add(std::move(cell));
  loaded_.reset();
  if (!positions.empty()) {
    tree_.Clear();
    DeleteIndexes(std::move(positions));
  } else if (!treeStale_) {
    // With nothing deleted the tree still matches the list, so one insert spares a rebuild.
    tree_.Insert(added);
  }
}

// Takes away only ranges with exactly these bounds; one inside or overlapping them stays.
void TMergedCellList::UnMergeCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  const TExcelRange target(r1, c1, r2, c2);
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < Count(); ++i)
    if (Ranges.GetItem(i)->SameBounds(target)) positions.push_back(i);
  DeleteIndexes(std::move(positions));
}

void TMergedCellList::UnMergeAllInRange(int32_t r1, int32_t c1, int32_t r2, int32_t c2, bool insideOnly) {
  std::vector<int32_t> positions;
  for (const TMergedCell* m : Search(r1, c1, r2, c2, insideOnly)) positions.push_back(m->Index);
  if (!positions.empty()) DeleteIndexes(std::move(positions));
}

void TMergedCellList::DeleteIndexes(std::vector<int32_t> positions) {
  tree_.Clear();
  Changed();
  // Deleting from the highest position down keeps the lower ones right, and sorting puts repeats
  // side by side to be skipped: 4, 1, 4 deletes 4, then 1.
  std::sort(positions.begin(), positions.end());
  int32_t previous = -1;
  for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
    if (*it == previous || *it < 0 || *it >= Count()) continue;
    Ranges.Delete(*it);
    previous = *it;
  }
}

// lastColPlusOne lies one past the last column, and a firstCol of -1 means none yet: a merge of
// C3:D5 turns -1 and 0 into 2 and 4.
void TMergedCellList::ExtendDimensions(int32_t& firstRow, int32_t& firstCol, int32_t& lastRow,
                                       int32_t& lastColPlusOne) const {
  for (int32_t i = 0; i < Count(); ++i) {
    const TExcelRange& r = *Ranges.GetItem(i);
    if (firstCol == -1 || firstCol > r.FirstCol) firstCol = r.FirstCol;
    if (r.LastCol + 1 > lastColPlusOne) lastColPlusOne = r.LastCol + 1;
    if (r.FirstRow < firstRow) firstRow = r.FirstRow;
    if (r.LastRow > lastRow) lastRow = r.LastRow;
  }
}

void TMergedCellList::CopyMergedCellsFrom(const TMergedCellList& source, const TXlsCellRange& block,
                                          int32_t destRow, int32_t destCol) {
  std::vector<TExcelRange> moved;
  const int64_t dr = int64_t(destRow) - block.Top, dc = int64_t(destCol) - block.Left;
  for (const TMergedCell* m : source.Search(block.Top, block.Left, block.Bottom, block.Right, false)) {
    const int32_t r1 = std::max(m->FirstRow, block.Top), c1 = std::max(m->FirstCol, block.Left);
    const int32_t r2 = std::min(m->LastRow, block.Bottom), c2 = std::min(m->LastCol, block.Right);
    // A merge cut down to one cell by the block is not copied: of rows 4 to 6 in one column, a
    // block ending at row 4 leaves only row 4.
    if (r1 >= r2 && c1 >= c2) continue;
    moved.emplace_back(static_cast<int32_t>(r1 + dr), static_cast<int32_t>(c1 + dc),
                       static_cast<int32_t>(r2 + dr), static_cast<int32_t>(c2 + dc));
  }
  // Gathered first: the source may be this list, whose tree each merge changes.
  for (const TExcelRange& r : moved) MergeCells(r.FirstRow, r.FirstCol, r.LastRow, r.LastCol, true);
}

// Room is made first, then the copies go into it; with copyRanges false the ranges already there
// are only rearranged.
void TMergedCellList::InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol,
                                         int32_t rowCount, int32_t colCount, bool copyRanges) {
  tree_.Clear();
  Changed();
  const TXlsCellRange inserted = sourceArea.MoveTo(destRow, destCol);
  Ranges.ArrangeInsertRange(inserted, rowCount, colCount);
  if (copyRanges) Ranges.InsertAndCopyRange(sourceArea, destRow, destCol, rowCount, colCount);
}

void TMergedCellList::CopyIntoRoom(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol,
                                   int32_t rowCount, int32_t colCount) {
  tree_.Clear();
  Changed();
  Ranges.InsertAndCopyRange(sourceArea, destRow, destCol, rowCount, colCount);
}

void TMergedCellList::DeleteRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount) {
  tree_.Clear();
  Changed();
  // Negative counts turn the insertion into a removal.
  Ranges.ArrangeInsertRange(area, -rowCount, -colCount);
}

void TMergedCellList::MoveRange(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                                const TSheetInfo* sheetInfo) {
  tree_.Clear();
  Changed();
  Ranges.ArrangeMoveRange(area, newRow, newCol, sheetInfo);
}

void TMergedCellList::Arrange(const TStructuralEdit& edit) {
  tree_.Clear();
  Changed();
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TExcelRange& r = *Ranges.GetItem(i);
    if (ArrangeArea(edit, r.FirstRow, r.FirstCol, r.LastRow, r.LastCol) == TEditResult::Deleted)
      Ranges.Delete(i);
  }
}

void TMergedCellList::WriteRecords(IRecordWriter& stream,
                                   const std::vector<const TExcelRange*>& ranges) const {
  const size_t n = ranges.size();
  // One range more than MaxRangesPerRecord gives a second record with a count of 1; an empty list
  // writes no record at all.
  for (size_t at = 0; at < n; at += MaxRangesPerRecord) {
    const size_t count = std::min<size_t>(MaxRangesPerRecord, n - at);
    std::vector<uint8_t> body(2 + count * TExcelRange::Biff8Size);
    body[0] = static_cast<uint8_t>(count);
    body[1] = static_cast<uint8_t>(count >> 8);
    for (size_t k = 0; k < count; ++k)
      ranges[at + k]->SaveToBiff8(false, body.data(), 2 + k * TExcelRange::Biff8Size);
    stream.WriteHeader(MergedCellsId, static_cast<int32_t>(body.size()));
    stream.WriteBytes(body.data(), body.size());
  }
}

void TMergedCellList::SaveToStream(IRecordWriter& stream, const TXlsCellRange& range) const {
  std::vector<const TExcelRange*> ranges;
  if (range.IsNull()) {
    for (int32_t i = 0; i < Count(); ++i) ranges.push_back(Ranges.GetItem(i));
  } else {
    for (const TMergedCell* m : Search(range.Top, range.Left, range.Bottom, range.Right, true))
      ranges.push_back(m);
  }
  WriteRecords(stream, ranges);
}

// Picks the same ranges as SaveToStream, so that the size agrees with what is written; the two
// selections must change together.
int64_t TMergedCellList::TotalSize(const TXlsCellRange& range) const {
  const int32_t n =
      range.IsNull()
          ? Count()
          : static_cast<int32_t>(Search(range.Top, range.Left, range.Bottom, range.Right, true).size());
  return n == 0 ? 0 : Ranges.TotalSize(n, 0);
}

}  // namespace workbook
