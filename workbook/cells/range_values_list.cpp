/*
 * Keeps a list of cell ranges in step with a sheet: it reads and writes them as BIFF8 records, and
 * cuts, shifts, merges and copies them as cells are inserted, deleted, moved or copied. Most of
 * the geometry is written once for rows and columns, with a cols flag that picks the bounds
 * through Lo and Hi. Cutting appends the split-off pieces to the end of the list, so the editing
 * loops run backwards and do not meet their own pieces. The copying methods expect the room for
 * the copies to have been made already, and work out where the source lies after that. The entries
 * at the end own such a list and pass sheet edits on to it.
 */
#include "workbook/cells/range_values_list.h"

#include <algorithm>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/excel_string.h"
#include "workbook/cells/row_lists.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {

// The bounds along rows (cols false) or columns (cols true).
int32_t& Lo(TExcelRange& r, bool cols) { return cols ? r.FirstCol : r.FirstRow; }
int32_t& Hi(TExcelRange& r, bool cols) { return cols ? r.LastCol : r.LastRow; }
int32_t Lo(const TExcelRange& r, bool cols) { return cols ? r.FirstCol : r.FirstRow; }
int32_t Hi(const TExcelRange& r, bool cols) { return cols ? r.LastCol : r.LastRow; }
int32_t MaxIndex(bool cols) { return cols ? WbConsts::MaxColumnIndex : WbConsts::MaxRowIndex; }

TExcelRange Area(const TXlsCellRange& r) { return TExcelRange(r.Top, r.Left, r.Bottom, r.Right); }

// The input is 64-bit so that sums of bounds and offsets can be clamped before they are narrowed.
// If lo exceeds hi, lo wins.
int32_t Clamp(int64_t v, int64_t lo, int64_t hi) {
  return static_cast<int32_t>(std::max(lo, std::min(v, hi)));
}

// Moves a bound by delta; a result outside 0..the last index raises TXlsAdapterError::TooManyRows (rows) or
// TXlsAdapterError::TooManyColumns (columns) with the 1-based bound and the count of rows or columns.
void MoveBound(int32_t& bound, int64_t delta, bool cols) {
  // The sum is taken in 64 bits, so a large delta reaches the range check instead of overflowing.
  const int64_t result = int64_t(bound) + delta;
  const int32_t max = MaxIndex(cols);
  if (result < 0 || result > max)
    RaiseXlsAdapterError(cols ? TXlsAdapterError::TooManyColumns : TXlsAdapterError::TooManyRows,
                         {result + 1, int64_t(max) + 1});
  bound = static_cast<int32_t>(result);
}

// The box may start inverted, with the highest indexes as its first bounds and 0 as its last, as
// in CopiesOfArea; the first range then sets all four bounds.
void Widen(TExcelRange& bounds, const TExcelRange& r) {
  bounds.FirstRow = std::min(bounds.FirstRow, r.FirstRow);
  bounds.FirstCol = std::min(bounds.FirstCol, r.FirstCol);
  bounds.LastRow = std::max(bounds.LastRow, r.LastRow);
  bounds.LastCol = std::max(bounds.LastCol, r.LastCol);
}

}  // namespace

// Ranges are added one by one without merging, even when mergeOnAdd is set; that option takes
// effect in AddMerged.
std::unique_ptr<TRangeValuesList> TRangeValuesList::CreateFromRanges(
    int32_t maxRangesPerRecord, bool keepSingleCells, bool convertLimits, bool mergeOnAdd, bool collectCopies,
    const std::vector<TXlsCellRange>& cellRanges, bool fromOneBased) {
  auto list = std::make_unique<TRangeValuesList>(maxRangesPerRecord, keepSingleCells, convertLimits,
                                                 mergeOnAdd, collectCopies);
  for (const TXlsCellRange& r : cellRanges)
    list->Add(std::make_unique<TExcelRange>(TExcelRange::FromCellRange(r, fromOneBased)));
  return list;
}

std::unique_ptr<TRangeValuesList> TRangeValuesList::NewWithSameOptions() const {
  return std::make_unique<TRangeValuesList>(MaxRangesPerRecord, KeepSingleCells, ConvertLimits, MergeOnAdd,
                                            CollectCopies);
}

TExcelRange* TRangeValuesList::GetItem(int32_t index) const {
  if (index < 0 || index >= Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  return ranges_[static_cast<size_t>(index)].get();
}

// The list takes ownership, and a null range is ignored.
void TRangeValuesList::Add(std::unique_ptr<TExcelRange> range) {
  if (range) ranges_.push_back(std::move(range));
}

void TRangeValuesList::Delete(int32_t index) {
  // Called just for its bounds check, which throws before erase could get a bad index.
  GetItem(index);
  ranges_.erase(ranges_.begin() + index);
}

// Compares pointers, not bounds, so two equal ranges stay distinct. The search starts at the end,
// where freshly split pieces are.
int32_t TRangeValuesList::IndexOf(const TExcelRange* range) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (ranges_[static_cast<size_t>(i)].get() == range) return i;
  return -1;
}

// Erasing destroys the range, so the pointer passed in must not be used afterwards. A range that
// is not in the list is ignored.
void TRangeValuesList::Remove(const TExcelRange* range) {
  const int32_t i = IndexOf(range);
  if (i >= 0) ranges_.erase(ranges_.begin() + i);
}

// Joins the new range to one already in the list if together they form a rectangle, and otherwise
// appends it. The search stops at the first partner, so the grown range is not tested against the
// others.
void TRangeValuesList::AddMerged(std::unique_ptr<TExcelRange> range) {
  if (!range) return;
  if (!MergeOnAdd) {
    Add(std::move(range));
    return;
  }
  const TExcelRange& n = *range;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TExcelRange& a = *ranges_[static_cast<size_t>(i)];
    if (a.FirstCol == n.FirstCol && a.LastCol == n.LastCol) {
      // The + 1 lets ranges that merely touch count as partners: rows 1 to 3 and 4 to 6 in the
      // same columns become 1 to 6. The sum is 64-bit, so the largest bound cannot overflow.
      if (int64_t(a.LastRow) + 1 >= n.FirstRow && int64_t(n.LastRow) + 1 >= a.FirstRow) {
        a.FirstRow = std::min(a.FirstRow, n.FirstRow);
        a.LastRow = std::max(a.LastRow, n.LastRow);
        return;
      }
      continue;  // same columns, not touching: no row test
    }
    if (a.FirstRow == n.FirstRow && a.LastRow == n.LastRow && int64_t(a.LastCol) + 1 >= n.FirstCol &&
        int64_t(n.LastCol) + 1 >= a.FirstCol) {
      a.FirstCol = std::min(a.FirstCol, n.FirstCol);
      a.LastCol = std::max(a.LastCol, n.LastCol);
      return;
    }
  }
  Add(std::move(range));
}

// The data is a 16-bit little-endian count followed by that many fixed-size ranges. They are
// appended to whatever the list holds, unmerged, so their number and order are kept.
void TRangeValuesList::LoadFromRecord(TxBaseRecord* record, int64_t position) {
  if (!record) RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  uint8_t head[2];
  ReadRecordChainData(record, position, head, 0, 2, nullptr);
  const int64_t count = rtl::LoadLE<uint16_t>(head);
  // Checked before anything is allocated or added: the list is read whole or not at all.
  if (count * TExcelRange::Biff8Size > RecordChainBytesLeft(record, position))
    RaiseXlsAdapterError(TXlsAdapterError::ErrorReadingRecord);
  std::vector<uint8_t> bytes(static_cast<size_t>(count * TExcelRange::Biff8Size));
  if (!bytes.empty())
    ReadRecordChainData(record, position, bytes.data(), 0, static_cast<int64_t>(bytes.size()), nullptr);
  ranges_.reserve(ranges_.size() + static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) {
    auto r = std::make_unique<TExcelRange>();
    r->LoadFromBiff8(bytes.data() + k * TExcelRange::Biff8Size, ConvertLimits);
    Add(std::move(r));
  }
}

std::vector<TXlsCellRange> TRangeValuesList::ToCellRanges(bool oneBased) const {
  std::vector<TXlsCellRange> out;
  out.reserve(ranges_.size());
  for (const auto& r : ranges_) out.push_back(r->ToCellRange(oneBased));
  return out;
}

// Uses the same test as NextInside, because SaveRecordRangesInArea needs a count that agrees with
// what that walk finds.
int32_t TRangeValuesList::CountInside(const TXlsCellRange& area) const {
  int32_t n = 0;
  for (const auto& r : ranges_) n += r->InsideArea(area.Top, area.Left, area.Bottom, area.Right) ? 1 : 0;
  return n;
}

// An afterIndex of -1 starts the walk at the first range, and each result is passed back in to get
// the next one.
int32_t TRangeValuesList::NextInside(const TXlsCellRange& area, int32_t afterIndex) const {
  for (int32_t i = std::max(afterIndex + 1, 0); i < Count(); ++i)
    if (ranges_[static_cast<size_t>(i)]->InsideArea(area.Top, area.Left, area.Bottom, area.Right)) return i;
  return -1;
}

TAddress TRangeValuesList::TopLeftCell() const {
  TAddress result;
  for (const auto& r : ranges_) {
    // Row and column are taken together, so the result is the corner of one of the ranges and not
    // a mix of two. Without ranges, the default address is returned.
    if (result.IsEmpty() || r->FirstCol < result.Col || r->FirstRow < result.Row) {
      result.Row = r->FirstRow;
      result.Col = r->FirstCol;
    }
  }
  return result;
}

void TRangeValuesList::CopyFrom(const TRangeValuesList& other) {
  // Appending a list to itself would grow the vector while the loop walks it. Otherwise the copies
  // are added behind the ranges already present.
  if (&other == this) RaiseXlsAdapterError(TXlsAdapterError::InternalError);
  ranges_.reserve(ranges_.size() + other.ranges_.size());
  for (const auto& r : other.ranges_) Add(r->Clone());
}

int32_t TRangeValuesList::RecordCount(int32_t count) const {
  // An empty list still takes one record. With 100 ranges per record, 200 ranges give 199 / 100 +
  // 1 = 2 records and 201 give 3.
  return count <= 0 ? 1 : (count - 1) / MaxRangesPerRecord + 1;
}

int32_t TRangeValuesList::RangesInRecord(int32_t recordIndex, int32_t count) const {
  const int64_t m = MaxRangesPerRecord;
  // With 100 ranges per record and 250 in all, records 0 and 1 hold 100, record 2 holds 50 and any
  // later index gives 0.
  if (int64_t(count) >= m * (int64_t(recordIndex) + 1)) return MaxRangesPerRecord;
  return static_cast<int32_t>(std::max<int64_t>(0, count - int64_t(recordIndex) * m));
}

int32_t TRangeValuesList::RecordDataSize(int32_t recordIndex, int32_t count, int32_t headSize) const {
  // The 2 is the count field that SaveRecordRanges writes before the ranges.
  return headSize + TExcelRange::Biff8Size * RangesInRecord(recordIndex, count) + 2;
}

int64_t TRangeValuesList::TotalSize(int32_t count, int32_t headSize) const {
  // The 6 per record is the 2-byte count plus the 4-byte BIFF record header, which RecordDataSize
  // leaves out.
  return int64_t(RecordCount(count)) * (headSize + 6) + int64_t(TExcelRange::Biff8Size) * count;
}

void TRangeValuesList::SaveRecordRanges(IRecordWriter& stream, int32_t recordIndex) const {
  const int32_t n = RangesInRecord(recordIndex, Count());
  std::vector<uint8_t> bytes(2 + static_cast<size_t>(n) * TExcelRange::Biff8Size);
  // The count goes out low byte first, as LoadFromRecord reads it.
  bytes[0] = static_cast<uint8_t>(n);
  bytes[1] = static_cast<uint8_t>(n >> 8);
  // Earlier records are all full, so the first range of this one follows by multiplication.
  const size_t first = static_cast<size_t>(recordIndex) * static_cast<size_t>(MaxRangesPerRecord);
  for (int32_t k = 0; k < n; ++k)
    ranges_[first + static_cast<size_t>(k)]->SaveToBiff8(ConvertLimits, bytes.data(),
                                                         2 + static_cast<size_t>(k) * TExcelRange::Biff8Size);
  stream.WriteBytes(bytes.data(), bytes.size());
}

// The counterpart of SaveRecordRanges for a part of the sheet. countInside has to be the number of
// ranges NextInside finds for the same area, since the record size is computed from it.
void TRangeValuesList::SaveRecordRangesInArea(IRecordWriter& stream, int32_t recordIndex, int32_t countInside,
                                              const TXlsCellRange& area) const {
  const int32_t n = RangesInRecord(recordIndex, countInside);
  std::vector<uint8_t> bytes(2 + static_cast<size_t>(n) * TExcelRange::Biff8Size);
  bytes[0] = static_cast<uint8_t>(n);
  bytes[1] = static_cast<uint8_t>(n >> 8);
  int32_t index = -1;
  const int64_t skip = int64_t(recordIndex) * MaxRangesPerRecord;
  // Ranges inside the area are scattered over the list, so those written by earlier records are
  // passed by walking over them.
  for (int64_t k = 0; k < skip; ++k) {
    index = NextInside(area, index);
    if (index < 0) break;
  }
  for (int32_t k = 0; k < n; ++k) {
    index = NextInside(area, index);
    if (index < 0) RaiseBrokenRecordInvariant();  // fewer areas inside than the count given
    ranges_[static_cast<size_t>(index)]->SaveToBiff8(ConvertLimits, bytes.data(),
                                                     2 + static_cast<size_t>(k) * TExcelRange::Biff8Size);
  }
  stream.WriteBytes(bytes.data(), bytes.size());
}

// ---- splitting and cutting ----

TExcelRange* TRangeValuesList::SplitAfter(TExcelRange* a, int32_t c, bool cols) {
  // The range keeps the part up to c and the new piece gets the rest: 2 to 9 split after 5 gives 2
  // to 5 and 6 to 9. c must lie inside the range and before its last index. The list holds
  // pointers, so a stays valid when the vector grows.
  std::unique_ptr<TExcelRange> piece = a->Clone();
  Lo(*piece, cols) = c + 1;
  Hi(*a, cols) = c;
  TExcelRange* p = piece.get();
  ranges_.push_back(std::move(piece));
  return p;
}

// The mirror of SplitAfter: the range keeps the part from c on. 2 to 9 split before 5 leaves 5 to
// 9, and the new piece is 2 to 4.
TExcelRange* TRangeValuesList::SplitBefore(TExcelRange* a, int32_t c, bool cols) {
  std::unique_ptr<TExcelRange> piece = a->Clone();
  Hi(*piece, cols) = c - 1;
  Lo(*a, cols) = c;
  TExcelRange* p = piece.get();
  ranges_.push_back(std::move(piece));
  return p;
}

// A true result means the piece has been destroyed, so the caller must let go of its pointer.
bool TRangeValuesList::DeleteIfOneCell(TExcelRange* piece) {
  if (KeepSingleCells || !piece->IsOneCell()) return false;
  Remove(piece);
  return true;
}

// Shrinks the range to its overlap with the area and leaves the rest as up to four new pieces. The
// two must intersect, or the bounds would come out inverted. The tag lets ArrangeMoveRange tell
// the ranges it has moved from the others.
void TRangeValuesList::CutToArea(int32_t index, const TExcelRange& area) {
  TExcelRange* a = ranges_[static_cast<size_t>(index)].get();
  a->Tagged = true;
  // The order of the cuts shapes the pieces. Cutting rows and columns 0 to 9 to 3 to 5 both ways
  // gives columns 6 to 9 at full height, then rows 6 to 9 over columns 0 to 5, columns 0 to 2 over
  // rows 0 to 5, and rows 0 to 2 over columns 3 to 5.
  if (area.LastCol < a->LastCol) DeleteIfOneCell(SplitAfterCol(a, area.LastCol));
  if (area.LastRow < a->LastRow) DeleteIfOneCell(SplitAfterRow(a, area.LastRow));
  if (a->FirstCol < area.FirstCol) DeleteIfOneCell(SplitBeforeCol(a, area.FirstCol));
  if (a->FirstRow < area.FirstRow) DeleteIfOneCell(SplitBeforeRow(a, area.FirstRow));
}

// ---- inserting and deleting ----

void TRangeValuesList::ShiftOrRemove(TExcelRange* piece, const TExcelRange& area, int32_t n, bool cols) {
  // A negative n deletes, so d is the signed distance that everything behind the area moves.
  const int64_t d = int64_t(n) * (int64_t(Hi(area, cols)) - Lo(area, cols) + 1);
  const int32_t max = MaxIndex(cols);
  // A first bound inside a deleted band lands on the start of the band. Deleting rows 4 to 6 gives
  // d = -3, so a piece at rows 5 to 10 becomes 4 to 7.
  if (Lo(*piece, cols) >= Lo(area, cols)) Lo(*piece, cols) = Clamp(Lo(*piece, cols) + d, Lo(area, cols), max);
  if (Hi(*piece, cols) >= Lo(area, cols))
    Hi(*piece, cols) = Clamp(Hi(*piece, cols) + d, int64_t(Lo(*piece, cols)) - 1, max);
  // An empty span means that all its cells were deleted: rows 5 to 6 in the case above come out as
  // 4 to 3. The return matters, as the piece no longer exists.
  if (Hi(*piece, cols) < Lo(*piece, cols)) {
    Remove(piece);
    return;
  }
  DeleteIfOneCell(piece);
}

// Shifts just the part of a range that lies in the band of the area. When rows are inserted over
// columns 3 to 5, a range over columns 0 to 9 is split, and columns 3 to 5 alone move.
void TRangeValuesList::ArrangeOne(int32_t index, const TExcelRange& area, int32_t n, bool cols) {
  TExcelRange* a = ranges_[static_cast<size_t>(index)].get();
  const bool across = !cols;  // the areas are split across the shift
  const int32_t lo = Lo(area, across), hi = Hi(area, across);
  const bool firstIn = Lo(*a, across) >= lo && Lo(*a, across) <= hi;
  const bool lastIn = Hi(*a, across) >= lo && Hi(*a, across) <= hi;
  if (firstIn && lastIn) {
    ShiftOrRemove(a, area, n, cols);
  } else if (firstIn) {
    DeleteIfOneCell(SplitAfter(a, hi, across));
    ShiftOrRemove(a, area, n, cols);
  } else if (lastIn) {
    // The range itself keeps the part before the band, so the new piece is the one to shift. It is
    // fetched before the range may be deleted as a single cell.
    TExcelRange* middle = SplitAfter(a, lo - 1, across);
    DeleteIfOneCell(a);
    ShiftOrRemove(middle, area, n, cols);
  } else if (Lo(*a, across) < lo && Hi(*a, across) > hi) {
    // The part behind the band goes first, so that the second split yields exactly the part inside
    // it.
    DeleteIfOneCell(SplitAfter(a, hi, across));
    TExcelRange* middle = SplitAfter(a, lo - 1, across);
    DeleteIfOneCell(a);
    ShiftOrRemove(middle, area, n, cols);
  }
}

// Positive counts insert and negative counts delete, in multiples of the height or width of the
// area.
void TRangeValuesList::ArrangeInsertRange(const TXlsCellRange& cellArea, int32_t rowCount, int32_t colCount) {
  if (rowCount == 0 && colCount == 0) return;
  const TExcelRange area = Area(cellArea);
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (rowCount != 0 && i < Count()) {
      if (ranges_[static_cast<size_t>(i)]->LastRow < area.FirstRow) continue;
      ArrangeOne(i, area, rowCount, false);
    }
    // The row step may have removed a range, so the index is checked again before it is used.
    if (colCount != 0 && i < Count()) {
      if (ranges_[static_cast<size_t>(i)]->LastCol < area.FirstCol) continue;
      ArrangeOne(i, area, colCount, true);
    }
  }
}

bool TRangeValuesList::ClearArea(const TXlsCellRange& cellArea) {
  const TExcelRange area = Area(cellArea);
  bool touched = false;
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TExcelRange* a = ranges_[static_cast<size_t>(i)].get();
    if (!a->Intersects(area)) continue;
    touched = true;
    // After the cut the range covers just the cells inside the area, so removing it clears those
    // and leaves the pieces around them.
    CutToArea(i, area);
    Remove(a);
  }
  return touched;
}

void TRangeValuesList::ArrangeMoveRange(const TXlsCellRange& cellArea, int32_t newRow, int32_t newCol,
                                        const TSheetInfo* sheetInfo) {
  // A move to another sheet leaves the list unchanged.
  if (sheetInfo && sheetInfo->SourceSheet != sheetInfo->DestSheet) return;
  const TExcelRange area = Area(cellArea);
  const int64_t dr = int64_t(newRow) - area.FirstRow, dc = int64_t(newCol) - area.FirstCol;
  // The first pass cuts out what lies in the source area and moves it. Old tags are reset on the
  // way, so that the second pass sees those of this move.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TExcelRange* a = ranges_[static_cast<size_t>(i)].get();
    a->Tagged = false;
    if (!a->Intersects(area)) continue;
    CutToArea(i, area);
    a->FirstRow = Clamp(a->FirstRow + dr, 0, WbConsts::MaxRowIndex);
    a->LastRow = Clamp(a->LastRow + dr, 0, WbConsts::MaxRowIndex);
    a->FirstCol = Clamp(a->FirstCol + dc, 0, WbConsts::MaxColumnIndex);
    a->LastCol = Clamp(a->LastCol + dc, 0, WbConsts::MaxColumnIndex);
    DeleteIfOneCell(a);
  }
  // The moved cells replace what was at the destination, so the second pass removes other ranges
  // from there.
  const TExcelRange dest(newRow, newCol, Clamp(area.LastRow + dr, 0, WbConsts::MaxRowIndex),
                         Clamp(area.LastCol + dc, 0, WbConsts::MaxColumnIndex));
  for (int32_t i = Count() - 1; i >= 0; --i) {
    if (i >= Count()) continue;
    TExcelRange* a = ranges_[static_cast<size_t>(i)].get();
    // Tagged ranges have just arrived at the destination and must survive.
    if (a->Tagged || !a->Intersects(dest)) continue;
    CutToArea(i, dest);
    Remove(a);
  }
}

// ---- copying ----

void TRangeValuesList::InsertAndCopyRange(const TXlsCellRange& cellArea, int32_t destRow, int32_t destCol,
                                          int32_t rowCount, int32_t colCount) {
  const TExcelRange area = Area(cellArea);
  const int64_t h = int64_t(area.LastRow) - area.FirstRow + 1, w = int64_t(area.LastCol) - area.FirstCol + 1;
  // The source moved on with the room only when it lies at or after the insertion and in the band that
  // made it, as the cells read it: the copies' own columns for rows (rows for columns), or the whole
  // sheet for whole rows (columns).
  auto moved = [&](bool cols, int32_t dest, int32_t destOther) {
    const bool other = !cols;
    const int64_t bandLo = destOther, bandHi = int64_t(destOther) + Hi(area, other) - Lo(area, other);
    return Lo(area, cols) >= dest && ((Lo(area, other) == 0 && Hi(area, other) == MaxIndex(other)) ||
                                      (Lo(area, other) <= bandHi && Hi(area, other) >= bandLo));
  };
  const bool rowsAfter = rowCount > 0 && moved(false, destRow, destCol);
  const bool colsAfter = colCount > 0 && moved(true, destCol, destRow);
  // Where the source moved, it is looked for further on by the whole inserted span.
  const int64_t rowSpan = rowsAfter ? int64_t(rowCount) * h : 0,
                colSpan = colsAfter ? int64_t(colCount) * w : 0;
  const int64_t top = area.FirstRow + rowSpan, bottom = area.LastRow + rowSpan;
  const int64_t left = area.FirstCol + colSpan, right = area.LastCol + colSpan;
  // The sources are cloned first, because AddMerged may grow or append to the ranges being
  // searched. A range that is partly outside the source is not copied.
  std::vector<std::unique_ptr<TExcelRange>> sources;
  for (const auto& r : ranges_)
    if (r->FirstRow >= top && r->LastRow <= bottom && r->FirstCol >= left && r->LastCol <= right)
      sources.push_back(r->Clone());
  for (const auto& s : sources) {
    for (int32_t j = 0; j < rowCount; ++j) {
      // A source behind the room is copied backwards. With rows 5 to 6 copied 3 times to row 5,
      // the source now stands at 11 to 12, and offsets of -2, -4 and -6 fill 9 to 10, 7 to 8 and 5
      // to 6.
      const int64_t k = rowsAfter ? -(int64_t(j) + 1) : j;
      std::unique_ptr<TExcelRange> c = s->Clone();
      const int64_t dr = int64_t(destRow) - area.FirstRow + k * h, dc = int64_t(destCol) - area.FirstCol;
      // A copy that would leave the sheet raises an error here, whereas CopyPiece clamps it.
      MoveBound(c->FirstRow, dr, false);
      MoveBound(c->LastRow, dr, false);
      MoveBound(c->FirstCol, dc, true);
      MoveBound(c->LastCol, dc, true);
      AddMerged(std::move(c));
    }
    for (int32_t j = 0; j < colCount; ++j) {
      const int64_t k = colsAfter ? -(int64_t(j) + 1) : j;
      std::unique_ptr<TExcelRange> c = s->Clone();
      const int64_t dc = int64_t(destCol) - area.FirstCol + k * w, dr = int64_t(destRow) - area.FirstRow;
      MoveBound(c->FirstRow, dr, false);
      MoveBound(c->LastRow, dr, false);
      MoveBound(c->FirstCol, dc, true);
      MoveBound(c->LastCol, dc, true);
      AddMerged(std::move(c));
    }
  }
}

// Appends to target the copies of the part of a that lies in piece, and widens bounds to cover
// them. The two must overlap. The list itself is not touched, so callers can walk it meanwhile.
void TRangeValuesList::CopyPiece(const TExcelRange& a, const TExcelRange& piece, int32_t destRow,
                                 int32_t destCol, int32_t rowCount, int32_t colCount,
                                 std::vector<std::unique_ptr<TExcelRange>>& target,
                                 TExcelRange& bounds) const {
  // Along rows (cols false) with count copies starting at dest, the other dimension placed at destOther.
  auto copyAlong = [&](bool cols, int32_t count, int64_t dest, int64_t destOther) {
    const bool other = !cols;
    const int64_t size = int64_t(Hi(piece, cols)) - Lo(piece, cols) + 1;
    const int64_t otherSize = int64_t(Hi(piece, other)) - Lo(piece, other) + 1;
    // In the other dimension the copy keeps its offset within the piece and is clipped to the
    // width of the piece.
    const int64_t o1 = std::max(destOther + Lo(a, other) - Lo(piece, other), destOther);
    const int64_t o2 = std::min(destOther + Hi(a, other) - Lo(piece, other), destOther + otherSize - 1);
    auto make = [&](int64_t lo, int64_t hi) {
      auto r = std::make_unique<TExcelRange>();
      Lo(*r, cols) = Clamp(lo, 0, MaxIndex(cols));
      Hi(*r, cols) = Clamp(hi, 0, MaxIndex(cols));
      Lo(*r, other) = Clamp(o1, 0, MaxIndex(other));
      Hi(*r, other) = Clamp(o2, 0, MaxIndex(other));
      r->Tagged = a.Tagged;
      Widen(bounds, *r);
      target.push_back(std::move(r));
    };
    // A range that fills the piece along the copying direction gives copies without gaps, so one
    // range covers them all: rows 5 to 6 copied 3 times to row 10 become 10 to 15.
    if (Lo(a, cols) <= Lo(piece, cols) && Hi(a, cols) >= Hi(piece, cols)) {
      make(dest, dest + count * size - 1);
      return;
    }
    // Otherwise each copy keeps the margins of the original. For a range at rows 6 to 7 in a piece
    // of rows 5 to 8, both insets are 1, and 2 copies at row 20 cover 21 to 22 and 25 to 26.
    const int64_t startInset = std::max<int64_t>(0, int64_t(Lo(a, cols)) - Lo(piece, cols));
    const int64_t endInset = std::max<int64_t>(0, int64_t(Hi(piece, cols)) - Hi(a, cols));
    for (int32_t j = 0; j < count; ++j)
      make(dest + j * size + startInset, dest + (j + 1) * size - 1 - endInset);
  };
  if (rowCount > 0) copyAlong(false, rowCount, destRow, destCol);
  if (colCount > 0) copyAlong(true, colCount, destCol, destRow);
}

void TRangeValuesList::ArrangeCopyRange(const TXlsCellRange& cellArea, int32_t destRow, int32_t destCol,
                                        int32_t rowCount, int32_t colCount, TExcelRange& bounds) {
  const TExcelRange area = Area(cellArea);
  // A snapshot of the ranges from before the copy, so that new copies are not copied again. The
  // pointers stay valid, as AddMerged extends or appends but does not remove.
  std::vector<TExcelRange*> present;
  present.reserve(ranges_.size());
  for (const auto& r : ranges_) present.push_back(r.get());
  std::vector<std::unique_ptr<TExcelRange>> copies;
  auto flush = [&] {
    // With CollectCopies set, the copies wait until both steps are done and are added at the end.
    if (CollectCopies) return;
    for (auto& c : copies) AddMerged(std::move(c));
    copies.clear();
  };
  // One step along rows (cols false) or columns.
  auto step = [&](bool cols, int32_t count, int32_t dest, int32_t destOther) {
    const bool other = !cols;
    const int64_t span = int64_t(count) * (int64_t(Hi(area, cols)) - Lo(area, cols) + 1);
    // The source moved on with the room only when it lies in the band that made it: the copies' own
    // rows (or columns), or the whole sheet for whole rows (or columns).
    const int64_t bandLo = destOther, bandHi = int64_t(destOther) + Hi(area, other) - Lo(area, other);
    const bool moved = (Lo(area, other) == 0 && Hi(area, other) == MaxIndex(other)) ||
                       (Lo(area, other) <= bandHi && Hi(area, other) >= bandLo);
    const int64_t shift = moved ? span : 0;
    // Finds where the source stands now. Rows 5 to 6 copied twice to row 5 have a span of 4, so
    // they are at 9 to 10.
    const int64_t first = Lo(area, cols) >= dest ? Lo(area, cols) + shift : Lo(area, cols);
    const int64_t last = Hi(area, cols) >= dest ? Hi(area, cols) + shift : Hi(area, cols);
    const bool same = destOther == Lo(area, other);
    TExcelRange piece = area;
    Lo(piece, cols) = Clamp(first, 0, MaxIndex(cols));
    Hi(piece, cols) = Clamp(last, 0, MaxIndex(cols));
    for (TExcelRange* a : present) {
      if (Hi(*a, cols) < first || Lo(*a, cols) > last || Hi(*a, other) < Lo(area, other) ||
          Lo(*a, other) > Hi(area, other))
        continue;
      if (Lo(area, cols) < dest) {
        // A range that already reaches into the room in the same band needs no copy.
        if (Hi(*a, cols) < dest || !same) {
          // A range that ends right before the room and covers the source is stretched over the
          // copies. With source rows 5 to 6, destination 7 and 2 copies, a range at rows 3 to 6
          // becomes 3 to 10.
          if (Hi(*a, cols) == int64_t(dest) - 1 && Lo(*a, cols) <= first && same) {
            Hi(*a, cols) = Clamp(Hi(*a, cols) + span, 0, MaxIndex(cols));
            Hi(bounds, cols) = std::max(Hi(bounds, cols), Hi(*a, cols));
          } else {
            // CopyPiece takes the row before the column, so the two destinations swap places for
            // columns, and the zero count switches the other direction off.
            CopyPiece(*a, piece, cols ? destOther : dest, cols ? dest : destOther, cols ? 0 : count,
                      cols ? count : 0, copies, bounds);
          }
        }
      } else {
        // The first index behind the room. With destination 5 and a span of 4, a range at rows 9
        // to 12 that covers the source grows back to 5 to 12.
        const int64_t v = int64_t(dest) + span;
        if (Lo(*a, cols) >= v || !same) {
          if (Lo(*a, cols) == v && Hi(*a, cols) >= last && same) {
            Lo(*a, cols) = Clamp(Lo(*a, cols) - span, 0, MaxIndex(cols));
            Lo(bounds, cols) = std::min(Lo(bounds, cols), Lo(*a, cols));
          } else {
            CopyPiece(*a, piece, cols ? destOther : dest, cols ? dest : destOther, cols ? 0 : count,
                      cols ? count : 0, copies, bounds);
          }
        }
      }
    }
    flush();
  };
  if (rowCount > 0) step(false, rowCount, destRow, destCol);
  if (colCount > 0) step(true, colCount, destCol, destRow);
  for (auto& c : copies) AddMerged(std::move(c));
}

// Leaves the list holding the copies alone; the ranges they were made from are dropped.
void TRangeValuesList::ReplaceWithCopies(const TXlsCellRange& cellArea, int32_t destRow, int32_t destCol,
                                         int32_t rowCount, int32_t colCount, TExcelRange& bounds) {
  const TExcelRange area = Area(cellArea);
  std::vector<std::unique_ptr<TExcelRange>> copies;
  auto step = [&](bool cols, int32_t count, int32_t dest, int32_t destOther) {
    const int64_t span = int64_t(count) * (int64_t(Hi(area, cols)) - Lo(area, cols) + 1);
    TExcelRange piece = area;
    Lo(piece, cols) =
        Clamp(Lo(area, cols) >= dest ? Lo(area, cols) + span : Lo(area, cols), 0, MaxIndex(cols));
    Hi(piece, cols) =
        Clamp(Hi(area, cols) >= dest ? Hi(area, cols) + span : Hi(area, cols), 0, MaxIndex(cols));
    for (const auto& a : ranges_)
      if (a->Intersects(piece))
        CopyPiece(*a, piece, cols ? destOther : dest, cols ? dest : destOther, cols ? 0 : count,
                  cols ? count : 0, copies, bounds);
  };
  if (rowCount > 0) step(false, rowCount, destRow, destCol);
  if (colCount > 0) step(true, colCount, destCol, destRow);
  // Assigned after both steps, since each of them reads the original ranges. The copies are not
  // merged.
  ranges_ = std::move(copies);
}

std::vector<TXlsCellRange> TRangeValuesList::CopiesOfArea(const TXlsCellRange& cellArea, int32_t rowOffset,
                                                          int32_t colOffset) const {
  const TExcelRange area = Area(cellArea);
  const int64_t h = int64_t(area.LastRow) - area.FirstRow + 1, w = int64_t(area.LastCol) - area.FirstCol + 1;
  // A zero offset would place the copy on the area itself, so it yields nothing, like an inverted
  // area.
  if (h < 1 || w < 1 || (rowOffset == 0 && colOffset == 0)) return {};
  // The work is done on a scratch list, because ReplaceWithCopies overwrites the list it runs on.
  std::unique_ptr<TRangeValuesList> scratch = NewWithSameOptions();
  scratch->CopyFrom(*this);
  TExcelRange bounds(WbConsts::MaxRowIndex, WbConsts::MaxColumnIndex, 0, 0);
  // The copy is made one block below (or right of) the area, where the source stays as it is.
  int64_t down = 0, right = 0;
  // The block below must fit on the sheet, or CopyPiece would clamp the copies and distort them.
  if (area.LastRow + h <= WbConsts::MaxRowIndex) {
    down = h;
    scratch->ReplaceWithCopies(cellArea, area.LastRow + 1, area.FirstCol, 1, 0, bounds);
  } else if (area.LastCol + w <= WbConsts::MaxColumnIndex) {
    right = w;
    scratch->ReplaceWithCopies(cellArea, area.FirstRow, area.LastCol + 1, 0, 1, bounds);
  } else {
    // The area is more than half the sheet both ways: the pieces are cut from the areas as they stand.
    std::vector<std::unique_ptr<TExcelRange>> pieces;
    for (const auto& a : ranges_)
      if (a->Intersects(area)) CopyPiece(*a, area, area.FirstRow, area.FirstCol, 1, 0, pieces, bounds);
    scratch->ranges_ = std::move(pieces);
  }
  std::vector<TXlsCellRange> copies;
  // The copy already lies one block away, so that distance is taken off. For rows 2 to 4 and an
  // offset of 10, the copy is at 5 to 7 and moves on by 7 to 12 to 14.
  const int64_t dr = rowOffset - down, dc = colOffset - right;
  for (const auto& c : scratch->ranges_) {
    // Parts beyond the sheet are cut off, and a copy wholly outside it is left out.
    const int64_t r1 = std::max<int64_t>(c->FirstRow + dr, 0), c1 = std::max<int64_t>(c->FirstCol + dc, 0);
    const int64_t r2 = std::min<int64_t>(c->LastRow + dr, WbConsts::MaxRowIndex);
    const int64_t c2 = std::min<int64_t>(c->LastCol + dc, WbConsts::MaxColumnIndex);
    if (r1 <= r2 && c1 <= c2)
      copies.push_back(TXlsCellRange::Create(static_cast<int32_t>(r1), static_cast<int32_t>(c1),
                                             static_cast<int32_t>(r2), static_cast<int32_t>(c2)));
  }
  return copies;
}

// ---- entries ----

std::unique_ptr<TRangeEntry> TRangeEntry::CopyTo(const TSheetInfo*) const {
  std::unique_ptr<TRangeEntry> copy = Clone();
  if (Ranges) {
    // The list is rebuilt with the same options and cloned ranges, so that later edits to one
    // entry do not reach the other.
    copy->Ranges = Ranges->NewWithSameOptions();
    copy->Ranges->CopyFrom(*Ranges);
  } else {
    copy->Ranges.reset();
  }
  return copy;
}

void TRangeEntry::ArrangeInsertRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount,
                                     const TSheetInfo*) {
  if (Ranges) Ranges->ArrangeInsertRange(area, rowCount, colCount);
}

void TRangeEntry::ArrangeMoveRanges(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                                    const TSheetInfo* sheetInfo) {
  if (Ranges) Ranges->ArrangeMoveRange(area, newRow, newCol, sheetInfo);
}

void TRangeEntry::InsertAndCopyRange(const TXlsCellRange& sourceArea, int32_t destRow, int32_t destCol,
                                     int32_t rowCount, int32_t colCount, int32_t, int32_t insertMode,
                                     const TSheetInfo* sheetInfo) {
  // Modes 0 and 1 leave the ranges as they are. For other modes just the room is made at the
  // destination, and no range is copied here.
  if (insertMode == 0 || insertMode == 1) return;
  ArrangeInsertRange(sourceArea.MoveToByMode(destRow, destCol, insertMode), rowCount, colCount, sheetInfo);
}

void TRangeEntry::DeleteRange(const TXlsCellRange& area, int32_t rowCount, int32_t colCount,
                              const TSheetInfo* sheetInfo) {
  // Deleting is inserting with negated counts, which ShiftOrRemove turns into a shift back.
  ArrangeInsertRange(area, -rowCount, -colCount, sheetInfo);
}

void TRangeEntry::ArrangeMoveRange(const TXlsCellRange& area, int32_t newRow, int32_t newCol,
                                   const TSheetInfo* sheetInfo) {
  ArrangeMoveRanges(area, newRow, newCol, sheetInfo);
}

std::unique_ptr<TRangeEntry> CloneEntry(const TRangeEntry* entry, const TSheetInfo* sheetInfo) {
  // A null entry gives a null copy.
  return entry ? entry->CopyTo(sheetInfo) : nullptr;
}

}  // namespace workbook
