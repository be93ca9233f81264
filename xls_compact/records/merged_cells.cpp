/*
 * Keeps a sheet's merged ranges in one vector, which loading appends to and every other operation
 * searches, edits or writes out. Size calculation and writing split the list by the same record
 * limit and use the same containment test, so the sizes announced match the bytes written.
 * Deleting and copying rows or columns both build on ArrangeInsertRowsAndCols: a deletion drops
 * ranges first and then shifts by a negative count, while a copy shifts first to make room and
 * then duplicates the source's ranges.
 */
#include "xls_compact/records/merged_cells.h"

#include <algorithm>

#include "xls_compact/vocabulary/biff_buffer.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

namespace {

// The merged range must lie wholly inside c; one that is only partly covered does not count.
bool InsideMergedRange(const TExcelRange& r, const TXlsCellRange& c) {
  return r.R1 >= c.Top && r.R2 <= c.Bottom && r.C1 >= c.Left && r.C2 <= c.Right;
}

int64_t SizeOf(size_t n) {
  // Zero needs its own case, as n - 1 would wrap around.
  if (n == 0) return 0;
  const size_t records = (n - 1) / TMergedCells::MaxRangesPerRecord + 1;
  // Each record costs a 4-byte header and a 2-byte count, each range 8 bytes: 514 ranges need 2
  // records and 12 + 4112 = 4124 bytes.
  return static_cast<int64_t>(6 * records + 8 * n);
}

void Write(TBiffStream& stream, const std::vector<TExcelRange>& ranges) {
  for (size_t k = 0; k < ranges.size(); k += TMergedCells::MaxRangesPerRecord) {
    const size_t m = std::min<size_t>(TMergedCells::MaxRangesPerRecord, ranges.size() - k);
    std::vector<uint8_t> d(6 + 8 * m);
    rtl::StoreLE<uint16_t>(&d[0], RecordId::MergeCells);
    // The length leaves out the 4-byte header, so a full record of 513 ranges states 4106.
    rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(2 + 8 * m));
    rtl::StoreLE<uint16_t>(&d[4], static_cast<uint32_t>(m));
    for (size_t i = 0; i < m; ++i) {
      const TExcelRange& r = ranges[k + i];
      rtl::StoreLE<uint16_t>(&d[6 + 8 * i], r.R1);
      rtl::StoreLE<uint16_t>(&d[8 + 8 * i], r.R2);
      rtl::StoreLE<uint16_t>(&d[10 + 8 * i], r.C1);
      rtl::StoreLE<uint16_t>(&d[12 + 8 * i], r.C2);
    }
    stream.WriteMem(d.data(), d.size());
  }
}

}  // namespace

void TMergedCells::LoadFromRecord(const TBaseRecord& record) {
  const TBaseRecord* r = &record;
  size_t pos = 0;
  uint8_t b[8];
  ReadRecordBytes(r, pos, 2, b);
  const size_t n = rtl::LoadLE<uint16_t>(b);
  for (size_t i = 0; i < n; ++i) {
    ReadRecordBytes(r, pos, 8, b);
    FRanges.push_back({rtl::LoadLE<uint16_t>(b), rtl::LoadLE<uint16_t>(b + 2), rtl::LoadLE<uint16_t>(b + 4),
                       rtl::LoadLE<uint16_t>(b + 6)});
  }
}

void TMergedCells::SaveToStream(TBiffStream& stream) const { Write(stream, FRanges); }

void TMergedCells::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const {
  std::vector<TExcelRange> inside;
  for (const auto& r : FRanges) {
    if (InsideMergedRange(r, range)) inside.push_back(r);
  }
  Write(stream, inside);
}

int64_t TMergedCells::TotalSize() const { return SizeOf(FRanges.size()); }

int64_t TMergedCells::TotalRangeSize(const TXlsCellRange& range) const {
  return SizeOf(static_cast<size_t>(std::count_if(
      FRanges.begin(), FRanges.end(), [&](const TExcelRange& r) { return InsideMergedRange(r, range); })));
}

TXlsCellRange TMergedCells::MergedCell(int index) const {
  // An index out of range, negative ones included, makes at() throw std::out_of_range.
  const TExcelRange& r = FRanges.at(static_cast<size_t>(index));
  return {r.C1, r.R1, r.C2, r.R2};
}

// cellBounds is left untouched when no range holds the cell.
bool TMergedCells::CheckCell(int row, int col, TXlsCellRange& cellBounds) const {
  for (const auto& r : FRanges) {
    if (row >= r.R1 && row <= r.R2 && col >= r.C1 && col <= r.C2) {
      cellBounds = {r.C1, r.R1, r.C2, r.R2};
      return true;
    }
  }
  return false;
}

void TMergedCells::MergeCells(int firstRow, int firstCol, int lastRow, int lastCol) {
  if (firstRow > lastRow) std::swap(firstRow, lastRow);
  if (firstCol > lastCol) std::swap(firstCol, lastCol);
  if (firstRow < 0 || lastRow > 65535 || firstCol < 0 || lastCol > 255) return;
  if (firstRow == lastRow && firstCol == lastCol) return;
  // Grow the candidate over every range it overlaps until nothing more overlaps it.
  bool changed = true;
  // A pass that swallowed something is repeated, because the grown candidate may now touch a range
  // already passed over. Merging row 0, columns 0..1 takes in rows 0..1, columns 1..2, and only
  // then overlaps a range at rows 1..2, column 0.
  while (changed) {
    changed = false;
    // Going backwards keeps the indexes still to be visited valid after an erase.
    for (size_t i = FRanges.size(); i-- > 0;) {
      const TExcelRange& r = FRanges[i];
      if (std::max<int>(r.R1, firstRow) <= std::min<int>(r.R2, lastRow) &&
          std::max<int>(r.C1, firstCol) <= std::min<int>(r.C2, lastCol)) {
        // r refers into the vector, so its bounds have to be taken over before the erase.
        firstRow = std::min<int>(firstRow, r.R1);
        lastRow = std::max<int>(lastRow, r.R2);
        firstCol = std::min<int>(firstCol, r.C1);
        lastCol = std::max<int>(lastCol, r.C2);
        FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
      }
    }
  }
  FRanges.push_back({static_cast<uint16_t>(firstRow), static_cast<uint16_t>(lastRow),
                     static_cast<uint16_t>(firstCol), static_cast<uint16_t>(lastCol)});
}

// Removes exact matches only. Unlike MergeCells it does not reorder the corners, so they must come
// as first and last.
void TMergedCells::UnMergeCells(int firstRow, int firstCol, int lastRow, int lastCol) {
  for (size_t i = FRanges.size(); i-- > 0;) {
    const TExcelRange& r = FRanges[i];
    if (r.R1 == firstRow && r.C1 == firstCol && r.R2 == lastRow && r.C2 == lastCol) {
      FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void TMergedCells::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount) {
  for (size_t i = FRanges.size(); i-- > 0;) {
    TExcelRange& r = FRanges[i];
    if (r.R1 >= rowPos) IncWordClamped(r.R1, rowCount, 65535, rowPos);
    // The end receives the already moved start as its last argument, so the start has to be
    // handled first.
    if (r.R2 >= rowPos) IncWordClamped(r.R2, rowCount, 65535, r.R1);
    if (r.C1 >= colPos) IncWordClamped(r.C1, colCount, 255, colPos);
    if (r.C2 >= colPos) IncWordClamped(r.C2, colCount, 255, r.C1);
  }
}

void TMergedCells::DeleteRowsOrCols(int first, int count, bool useCols) {
  for (size_t i = FRanges.size(); i-- > 0;) {
    const TExcelRange& r = FRanges[i];
    const int a = useCols ? r.C1 : r.R1, b = useCols ? r.C2 : r.R2;
    const bool oneWide = useCols ? r.R1 == r.R2 : r.C1 == r.C2;
    // Drops ranges inside the deleted band, and also those of a single row or column across that
    // would keep just one cell behind it. Deleting rows 3..4 removes a merge of rows 4..5 in one
    // column, but one over two columns stays as row 5. The test uses positions from before the
    // shift below.
    if (a >= first && (b < first + count || (b == first + count && oneWide))) {
      FRanges.erase(FRanges.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (useCols)
    ArrangeInsertRowsAndCols(0, 0, first, -count);
  else
    ArrangeInsertRowsAndCols(first, -count, 0, 0);
}

void TMergedCells::InsertAndCopyRowsOrCols(int first, int last, int dest, int count, bool useCols) {
  const int h = last - first + 1;
  if (useCols)
    ArrangeInsertRowsAndCols(0, 0, dest, count * h);
  else
    ArrangeInsertRowsAndCols(dest, count * h, 0, 0);
  // Where the source block lies after the insertion: it has moved by h * count if it began at or
  // after dest.
  const int lo = first >= dest ? first + h * count : first;
  const int hi = last >= dest ? last + h * count : last;
  const int limit = useCols ? 255 : 65535;
  // Fixed before the loop, so that the copies appended here are not copied again.
  const size_t present = FRanges.size();
  for (size_t i = 0; i < present; ++i) {
    // Taken by value, since push_back may reallocate the vector.
    const TExcelRange r = FRanges[i];
    const int a = useCols ? r.C1 : r.R1, b = useCols ? r.C2 : r.R2;
    if (a < lo || b > hi) continue;
    for (int k = 0; k < count; ++k) {
      // With source 2..3 and count 2, dest 5 gives shifts 3 and 5, so copies at 5..6 and 7..8.
      // With dest 2 the source now sits at 6..7, and shifts -2 and -4 fill 4..5 and 2..3.
      const int shift = first < dest ? (dest - first) + k * h : (dest - first) - h * (k + 1);
      TExcelRange c = r;
      IncWordChecked(useCols ? c.C1 : c.R1, shift, limit);
      IncWordChecked(useCols ? c.C2 : c.R2, shift, limit);
      FRanges.push_back(c);
    }
  }
}

}  // namespace xls_compact
