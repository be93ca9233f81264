/*
 * Keeps conditional formats in step with the sheet: the cell ranges they apply to, the box around
 * those ranges and the formulas of their conditions. A format is read from its CONDFMT record,
 * changed by inserting, deleting or copying rows or columns, and written back, split over several
 * records if it has many ranges. Inserting and deleting share one path, where a negative count
 * deletes. The range_list functions do the work on the ranges, and copying runs after the
 * insertion has already moved them.
 */
#include "xls_compact/records/cond_fmt.h"

#include <algorithm>

#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// Limits the value before it is narrowed to 16 bits, so a result below zero or past the last row
// cannot wrap round.
uint16_t Clamp(int v, int lo, int hi) { return static_cast<uint16_t>(std::clamp(v, lo, hi)); }

// Returns a reference into the range, so the same code can read and write either axis.
uint16_t& First(TExcelRange& r, bool useCols) { return useCols ? r.C1 : r.R1; }
uint16_t& Last(TExcelRange& r, bool useCols) { return useCols ? r.C2 : r.R2; }

bool WholeRows(const TExcelRange& r) { return r.R1 == 0 && r.R2 == 65535; }
bool WholeCols(const TExcelRange& r) { return r.C1 == 0 && r.C2 == 255; }

}  // namespace

namespace range_list {

void ArrangeInsertRowsAndCols(std::vector<TExcelRange>& ranges, int rowPos, int rowCount, int colPos,
                              int colCount) {
  for (size_t i = ranges.size(); i-- > 0;) {
    TExcelRange& r = ranges[i];
    // A range over whole columns keeps every row, one over whole rows every column.
    if (!WholeRows(r)) {
      if (r.R1 >= rowPos) r.R1 = Clamp(r.R1 + rowCount, rowPos, 65535);
      if (r.R2 >= rowPos) r.R2 = Clamp(r.R2 + rowCount, r.R1, 65535);
    }
    if (!WholeCols(r)) {
      if (r.C1 >= colPos) r.C1 = Clamp(r.C1 + colCount, colPos, 255);
      if (r.C2 >= colPos) r.C2 = Clamp(r.C2 + colCount, r.C1, 255);
    }
  }
}

// Removes only ranges that lie wholly within the deleted span; those partly inside are left for
// ArrangeInsertRowsAndCols to shrink. Walking from the back keeps the indexes still to be visited
// valid after an erase.
void DeleteRows(std::vector<TExcelRange>& ranges, int first, int count, bool useCols) {
  for (size_t i = ranges.size(); i-- > 0;) {
    const int a = First(ranges[i], useCols), b = Last(ranges[i], useCols);
    if (a >= first && b < first + count) ranges.erase(ranges.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void CopyRowsInclusive(std::vector<TExcelRange>& ranges, int first, int last, int dest, int count,
                       int& lowest, int& highest, bool useCols) {
  // The ranges were already moved by the insertion, so the source block has to be found at its new
  // place, a..b. Copying rows 10..12 once to 5 inserts s = 3 rows, and the source is now 13..15; a
  // block before dest stays where it was.
  const int h = last - first + 1, s = h * count;
  const int a = first < dest ? first : first + s;
  const int b = last < dest ? last : last + s;
  const int g = b - a + 1;
  const int limit = useCols ? 255 : 65535;
  // Stores one new range and widens lowest and highest to include it. The limit is tested before
  // the values are narrowed to 16 bits.
  auto add = [&](TExcelRange r, int x, int y) {
    if (x < 0 || y > limit) RaiseMessage(ErrTooManyEntries, {y, limit});
    First(r, useCols) = static_cast<uint16_t>(x);
    Last(r, useCols) = static_cast<uint16_t>(y);
    lowest = std::min(lowest, x);
    highest = std::max(highest, y);
    ranges.push_back(r);
  };
  // The count is fixed beforehand, so ranges appended by the loop are not copied again.
  const size_t present = ranges.size();
  for (size_t i = 0; i < present; ++i) {
    const int x = First(ranges[i], useCols), y = Last(ranges[i], useCols);
    if (x > b || y < a) continue;
    if (first >= dest) {
      if (x < dest + s) continue;  // spans the copies already
      // The range begins right after the copies and covers the block to its end, so it is extended
      // backwards instead of adding a range. With rows 5..6 copied twice to 5, a range moved to
      // 9..12 becomes 5..12.
      if (x == dest + s && y >= b) {
        First(ranges[i], useCols) = static_cast<uint16_t>(x - s);
        lowest = std::min(lowest, x - s);
        continue;
      }
    } else {
      if (y > dest - 1) continue;
      // The mirrored case: the range ends right before the copies and covers the block from its
      // start. With rows 2..4 copied twice to 5, a range 1..4 becomes 1..10.
      if (y == dest - 1 && x <= a) {
        if (y + s > limit) RaiseMessage(ErrTooManyEntries, {y + s, limit});
        Last(ranges[i], useCols) = static_cast<uint16_t>(y + s);
        highest = std::max(highest, y + s);
        continue;
      }
    }
    // A copy is needed because add appends to the same vector, which may move its storage.
    const TExcelRange r = ranges[i];
    // A range over the whole block gives copies that touch one another, so a single range holds
    // them all: rows 2..4 copied twice to 10 give 10..15.
    if (x <= a && y >= b) {
      add(r, dest, dest + g * count - 1);
      continue;
    }
    for (int k = 0; k < count; ++k) {
      // A range over part of the block leaves gaps between its copies, so each copy gets its own
      // range. With block 2..4, range 3..4, dest 10 and count 2, the results are 11..12 and
      // 14..15.
      const int nx = x > a ? x - a + dest + g * k : dest + g * k;
      const int ny = dest + g * (k + 1) - 1 - (y < b ? b - y : 0);
      add(r, nx, ny);
    }
  }
}

}  // namespace range_list

void TCFRecord::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                         const TSheetInfo& info) {
  // Formulas split over CONTINUE records are left as they are.
  if (Continue || Data.size() < 6) return;
  const size_t cce1 = GetW(2), cce2 = GetW(4);
  // Lengths that do not fit the record would make the subtractions below wrap, so such a record is
  // left alone.
  if (cce1 + cce2 + 6 > Data.size()) return;
  // The two formulas lie at the end of the record, so their places are counted back from there:
  // with 30 bytes and lengths 5 and 3, the first starts at 22 and the second at 27. What lies
  // before them is not touched.
  const size_t end2 = Data.size(), start2 = end2 - cce2, start1 = start2 - cce1;
  try {
    if (cce1) {
      ArrangeTokensInsertRowsAndCols(Data.data(), start1, start2, rowPos, rowCount, 0, colPos, colCount, 0,
                                     info, false);
    }
    if (cce2) {
      ArrangeTokensInsertRowsAndCols(Data.data(), start2, end2, rowPos, rowCount, 0, colPos, colCount, 0,
                                     info, false);
    }
  } catch (const ETokenException& e) {
    RaiseMessage(ErrBadCF, {e.Token});
  }
}

// Reads 12 bytes of head, the number of ranges, then 8 bytes per range, with pos carried from one
// read to the next. The conditions themselves are not read here; just their announced number is
// kept.
TCondFmt::TCondFmt(const TBaseRecord& condFmt) : TBaseRecord(RecordId::CondFmt, {}) {
  const TBaseRecord* r = &condFmt;
  size_t pos = 0;
  uint8_t b[12];
  ReadRecordBytes(r, pos, 12, b);
  announced_ = rtl::LoadLE<uint16_t>(b);
  flag_ = rtl::LoadLE<uint16_t>(b + 2);
  all_ = {rtl::LoadLE<uint16_t>(b + 4), rtl::LoadLE<uint16_t>(b + 6), rtl::LoadLE<uint16_t>(b + 8),
          rtl::LoadLE<uint16_t>(b + 10)};
  ReadRecordBytes(r, pos, 2, b);
  const size_t n = rtl::LoadLE<uint16_t>(b);
  for (size_t i = 0; i < n; ++i) {
    ReadRecordBytes(r, pos, 8, b);
    ranges_.push_back({rtl::LoadLE<uint16_t>(b), rtl::LoadLE<uint16_t>(b + 2), rtl::LoadLE<uint16_t>(b + 4),
                       rtl::LoadLE<uint16_t>(b + 6)});
  }
}

// The conditions are owned through unique pointers, so they are cloned one by one and the two
// formats share nothing that a later move of references could change.
TCondFmt::TCondFmt(const TCondFmt& other)
    : TBaseRecord(other),
      announced_(other.announced_),
      flag_(other.flag_),
      all_(other.all_),
      ranges_(other.ranges_) {
  for (const auto& cf : other.cfs_) cfs_.push_back(std::make_unique<TCFRecord>(*cf));
}

void TCondFmt::SaveToStream(TBiffStream& stream) { Write(stream, ranges_); }

namespace {
// A range that merely overlaps the saved area does not count. Saving and sizing both use this test
// and must go on doing so, or the sizes would not match.
bool Inside(const TExcelRange& r, const TXlsCellRange& range) {
  return r.R1 >= range.Top && r.R2 <= range.Bottom && r.C1 >= range.Left && r.C2 <= range.Right;
}
}  // namespace

void TCondFmt::SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const {
  std::vector<TExcelRange> inside;
  for (const TExcelRange& r : ranges_) {
    if (Inside(r, range)) inside.push_back(r);
  }
  Write(stream, inside);
}

int64_t TCondFmt::TotalRangeSize(const TXlsCellRange& range) const {
  return SizeOf(static_cast<size_t>(
      std::count_if(ranges_.begin(), ranges_.end(), [&](const TExcelRange& r) { return Inside(r, range); })));
}

// Starts a new record after every MaxRangesPerRecord ranges and repeats all the conditions after
// each, so each record is complete in itself. An empty list writes nothing, not even the
// conditions.
void TCondFmt::Write(TBiffStream& stream, const std::vector<TExcelRange>& ranges) const {
  for (size_t k = 0; k < ranges.size(); k += MaxRangesPerRecord) {
    const size_t m = std::min<size_t>(MaxRangesPerRecord, ranges.size() - k);
    // 4 bytes of header, 14 of fixed fields and 8 per range: three ranges take 42 bytes, and the
    // length field says 38.
    std::vector<uint8_t> d(18 + 8 * m);
    rtl::StoreLE<uint16_t>(&d[0], RecordId::CondFmt);
    rtl::StoreLE<uint16_t>(&d[2], static_cast<uint32_t>(14 + 8 * m));
    rtl::StoreLE<uint16_t>(&d[4], static_cast<uint32_t>(cfs_.size()));
    rtl::StoreLE<uint16_t>(&d[6], flag_);
    rtl::StoreLE<uint16_t>(&d[8], all_.R1);
    rtl::StoreLE<uint16_t>(&d[10], all_.R2);
    rtl::StoreLE<uint16_t>(&d[12], all_.C1);
    rtl::StoreLE<uint16_t>(&d[14], all_.C2);
    rtl::StoreLE<uint16_t>(&d[16], static_cast<uint32_t>(m));
    for (size_t i = 0; i < m; ++i) {
      const TExcelRange& r = ranges[k + i];
      rtl::StoreLE<uint16_t>(&d[18 + 8 * i], r.R1);
      rtl::StoreLE<uint16_t>(&d[20 + 8 * i], r.R2);
      rtl::StoreLE<uint16_t>(&d[22 + 8 * i], r.C1);
      rtl::StoreLE<uint16_t>(&d[24 + 8 * i], r.C2);
    }
    stream.WriteMem(d.data(), d.size());
    for (const auto& cf : cfs_) cf->SaveToStream(stream);
  }
}

int64_t TCondFmt::TotalSize() const { return SizeOf(ranges_.size()); }

// Must mirror Write: the number of records is rounded up, and the fixed part and the conditions
// are counted once per record, the ranges once overall.
int64_t TCondFmt::SizeOf(size_t ranges) const {
  if (ranges == 0) return 0;
  const int64_t records = static_cast<int64_t>((ranges - 1) / MaxRangesPerRecord + 1);
  int64_t cfs = 0;
  for (const auto& cf : cfs_) cfs += cf->TotalSize();
  return records * (18 + cfs) + 8 * static_cast<int64_t>(ranges);
}

void TCondFmt::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                        const TSheetInfo& info) {
  // The ranges are handled while the box still has its old bounds; if it ends before both
  // positions, no range inside it can be affected.
  if (all_.R2 >= rowPos || all_.C2 >= colPos)
    range_list::ArrangeInsertRowsAndCols(ranges_, rowPos, rowCount, colPos, colCount);
  if (all_.R2 >= rowPos && !WholeRows(all_)) {
    if (all_.R1 >= rowPos) all_.R1 = Clamp(all_.R1 + rowCount, rowPos, 65535);
    all_.R2 = Clamp(all_.R2 + rowCount, all_.R1, 65535);
  }
  if (all_.C2 >= colPos && !WholeCols(all_)) {
    if (all_.C1 >= colPos) all_.C1 = Clamp(all_.C1 + colCount, colPos, 255);
    all_.C2 = Clamp(all_.C2 + colCount, all_.C1, 255);
  }
  // Done even when the ranges stay put, because a condition may refer to cells elsewhere.
  for (auto& cf : cfs_) cf->ArrangeInsertRowsAndCols(rowPos, rowCount, colPos, colCount, info);
}

void TCondFmt::DeleteRowsOrCols(int first, int count, const TSheetInfo& info, bool useCols) {
  // Must come before the move, while the ranges still have the coordinates that first and count
  // refer to.
  range_list::DeleteRows(ranges_, first, count, useCols);
  if (useCols)
    ArrangeInsertRowsAndCols(0x10000, 0, first, -count, info);
  else
    ArrangeInsertRowsAndCols(first, -count, 0x10000, 0, info);
}

void TCondFmt::InsertAndCopyRowsOrCols(int first, int last, int dest, int count, const TSheetInfo& info,
                                       bool useCols) {
  const int a = First(all_, useCols), b = Last(all_, useCols);
  // Tested before the insertion, which moves the box away from the coordinates of first and last.
  const bool overlaps = first <= b && last >= a;
  const int inserted = count * (last - first + 1);
  if (useCols)
    ArrangeInsertRowsAndCols(0x10000, 0, dest, inserted, info);
  else
    ArrangeInsertRowsAndCols(dest, inserted, 0x10000, 0, info);
  if (!overlaps) return;
  // Read again after the insertion, as the box may have moved; the copy then widens these bounds,
  // and they become the new box.
  int lowest = First(all_, useCols), highest = Last(all_, useCols);
  range_list::CopyRowsInclusive(ranges_, first, last, dest, count, lowest, highest, useCols);
  First(all_, useCols) = static_cast<uint16_t>(lowest);
  Last(all_, useCols) = static_cast<uint16_t>(highest);
}

}  // namespace xls_compact
