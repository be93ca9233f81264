/*
 * Walks the packed fields of a validation record to find its two formulas and its range list, then
 * edits them in place. Every edit first asks Layout for the offsets and leaves a record it cannot
 * follow unchanged, still returning true. Formula tokens are shifted inside their existing bytes;
 * only the range list changes length, and it is the last field. Deleting trims the ranges before
 * shifting references, while copying shifts first and then adds the ranges of the copies.
 */
#include "xls_compact/records/data_validation.h"

#include "xls_compact/records/cond_fmt.h"
#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

TDVRecord::TDVRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {}

// With four one-character 8-bit texts the strings end at 4 + 4 * 4 = 20, so f1 is 24. With cce1 =
// 3 and cce2 = 0, f2 is 31 and so is ranges, and a single range requires a size of 31 + 2 + 8 =
// 41. The outputs are meaningful only when the result is true.
bool TDVRecord::Layout(size_t& f1, size_t& cce1, size_t& f2, size_t& cce2, size_t& ranges) const {
  // Offsets here index Data alone, so a record that goes on in a CONTINUE is not followed.
  if (Continue) return false;
  const size_t size = Data.size();
  size_t pos = 4;  // option flags
  // Prompt title, error title, prompt and error texts.
  for (int i = 0; i < 4; ++i) {
    if (pos + 3 > size) return false;
    const size_t chars = rtl::LoadLE<uint16_t>(&Data[pos]);
    // Two count bytes and an option byte precede the characters, whose width is bit 0 of that
    // byte. A text running past the end is caught by the next bounds check.
    pos += 3 + chars * ((Data[pos + 2] & 1) ? 2 : 1);
  }
  if (pos + 4 > size) return false;
  cce1 = rtl::LoadLE<uint16_t>(&Data[pos]);
  f1 = pos + 4;
  pos = f1 + cce1;
  if (pos + 4 > size) return false;
  cce2 = rtl::LoadLE<uint16_t>(&Data[pos]);
  f2 = pos + 4;
  pos = f2 + cce2;
  if (pos + 2 > size) return false;
  ranges = pos;
  // The list must end exactly at the end of the data, otherwise the resize in SetRanges would cut
  // off or misplace other bytes.
  return pos + 2 + 8 * static_cast<size_t>(rtl::LoadLE<uint16_t>(&Data[pos])) == size;
}

std::vector<TExcelRange> TDVRecord::Ranges() const {
  size_t f1, cce1, f2, cce2, at;
  std::vector<TExcelRange> out;
  if (!Layout(f1, cce1, f2, cce2, at)) return out;
  const size_t n = rtl::LoadLE<uint16_t>(&Data[at]);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = &Data[at + 2 + 8 * i];
    out.push_back({rtl::LoadLE<uint16_t>(p), rtl::LoadLE<uint16_t>(p + 2), rtl::LoadLE<uint16_t>(p + 4),
                   rtl::LoadLE<uint16_t>(p + 6)});
  }
  return out;
}

void TDVRecord::SetRanges(const std::vector<TExcelRange>& ranges) {
  size_t f1, cce1, f2, cce2, at;
  if (!Layout(f1, cce1, f2, cce2, at)) return;
  Data.resize(at + 2 + 8 * ranges.size());
  rtl::StoreLE<uint16_t>(&Data[at], static_cast<uint32_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i) {
    uint8_t* p = &Data[at + 2 + 8 * i];
    rtl::StoreLE<uint16_t>(p, ranges[i].R1);
    rtl::StoreLE<uint16_t>(p + 2, ranges[i].R2);
    rtl::StoreLE<uint16_t>(p + 4, ranges[i].C1);
    rtl::StoreLE<uint16_t>(p + 6, ranges[i].C2);
  }
}

bool TDVRecord::ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount,
                                         const TSheetInfo& info) {
  size_t f1, cce1, f2, cce2, at;
  if (!Layout(f1, cce1, f2, cce2, at)) return true;
  // Formulas go before ranges, so when a token raises, the ranges are still the old ones and can
  // locate the error.
  try {
    if (cce1) {
      ArrangeTokensInsertRowsAndCols(Data.data(), f1, f1 + cce1, rowPos, rowCount, 0, colPos, colCount, 0,
                                     info, false);
    }
    if (cce2) {
      ArrangeTokensInsertRowsAndCols(Data.data(), f2, f2 + cce2, rowPos, rowCount, 0, colPos, colCount, 0,
                                     info, false);
    }
  } catch (const ETokenException& e) {
    // Reported positions count from 1: a first range at R1 = 4, C1 = 2 gives row 5, column 3.
    const std::vector<TExcelRange> ranges = Ranges();
    const int row = ranges.empty() ? 0 : ranges[0].R1, col = ranges.empty() ? 0 : ranges[0].C1;
    RaiseMessage(ErrBadFormula, {row + 1, col + 1, e.Token});
  }
  std::vector<TExcelRange> ranges = Ranges();
  range_list::ArrangeInsertRowsAndCols(ranges, rowPos, rowCount, colPos, colCount);
  SetRanges(ranges);
  return true;
}

bool TDVRecord::DeleteRowsOrCols(int first, int count, const TSheetInfo& info, bool useCols) {
  size_t f1, cce1, f2, cce2, at;
  if (!Layout(f1, cce1, f2, cce2, at)) return true;
  std::vector<TExcelRange> ranges = Ranges();
  // Tells a record that lost its last range from one that had none to begin with; only the former
  // returns false.
  const bool had = !ranges.empty();
  range_list::DeleteRows(ranges, first, count, useCols);
  SetRanges(ranges);
  // 0x10000 lies past every row and column and goes with a count of 0, so the other axis does not
  // move.
  if (useCols)
    ArrangeInsertRowsAndCols(0x10000, 0, first, -count, info);
  else
    ArrangeInsertRowsAndCols(first, -count, 0x10000, 0, info);
  return !had || !ranges.empty();
}

bool TDVRecord::InsertAndCopyRowsOrCols(int first, int last, int dest, int count, const TSheetInfo& info,
                                        bool useCols) {
  size_t f1, cce1, f2, cce2, at;
  if (!Layout(f1, cce1, f2, cce2, at)) return true;
  // Copying rows 2..4 twice inserts 2 * 3 = 6 rows.
  const int inserted = count * (last - first + 1);
  if (useCols)
    ArrangeInsertRowsAndCols(0x10000, 0, dest, inserted, info);
  else
    ArrangeInsertRowsAndCols(dest, inserted, 0x10000, 0, info);
  // Read only now, because the shift above has rewritten the list in Data.
  std::vector<TExcelRange> ranges = Ranges();
  int lowest = 0x7FFFFFFF, highest = -1;
  range_list::CopyRowsInclusive(ranges, first, last, dest, count, lowest, highest, useCols);
  SetRanges(ranges);
  return true;
}

}  // namespace xls_compact
