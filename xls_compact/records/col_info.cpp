/*
 * Keeps column settings as a list with an entry per column and packs them into COLINFO records
 * again on saving. AddRecord spreads a record's column range over the list, and SaveOrSize joins
 * neighbouring columns with equal settings into runs. Between the two, columns can be shifted or
 * copied. Lookups rest on the list being in column order: Find sorts it when the Sorted flag is
 * off and yields the position where a missing column belongs, which keeps later inserts in order.
 */
#include "xls_compact/records/col_info.h"

#include <algorithm>

#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

// Some writers leave out the reserved word (10 or 11 bytes); its absence is read as 0.
TColInfoRecord::TColInfoRecord(uint16_t id, TRecordData data) : TBaseRecord(id, std::move(data)) {
  CheckSize(10);
}

// The word at offset 10 is read only when all 12 bytes are there; a record of 10 or 11 bytes gives
// 0.
TColInfoDat TColInfoRecord::D() const {
  return {GetW(0), GetW(2), GetW(4),
          GetW(6), GetW(8), static_cast<uint16_t>(DataSize() >= 12 ? GetW(10) : 0)};
}

// The sort is stable, so if a column occurs twice, the entry that came first stays first, and Find
// returns that one.
void TColInfoList::Sort() {
  std::stable_sort(items_.begin(), items_.end(),
                   [](const TColInfo& a, const TColInfo& b) { return a.Column < b.Column; });
  Sorted = true;
}

// When the column is missing, index is still set: it is the place to insert it. With columns 2 and
// 5 stored, looking for 4 returns false with index 1.
bool TColInfoList::Find(int column, int& index) {
  if (!Sorted) Sort();
  auto it = std::lower_bound(items_.begin(), items_.end(), column,
                             [](const TColInfo& c, int col) { return c.Column < col; });
  index = static_cast<int>(it - items_.begin());
  return it != items_.end() && it->Column == column;
}

void TColInfoList::AddRecord(std::unique_ptr<TColInfoRecord> record) {
  const TColInfoDat d = record->D();
  // A sheet has columns 0..255 (256 is kept as the end marker of whole-row ranges).
  // Records that overlap (a damaged or hostile sheet) add nothing for a column already described: the
  // first record read holds, and the list stays at one entry per column.
  const int last = std::min<int>(d.LastColumn, 256);
  for (int c = d.FirstColumn; c <= last; ++c) {
    int index;
    if (!Find(c, index)) Insert(index, {static_cast<uint16_t>(c), d.Width, d.XF, d.Options});
  }
}

// Measures and writes with the same loop, so the size announced and the bytes written agree; a
// null stream only measures. If columns 3 to 5 have equal settings and 6 differs, the result is
// two records, 3..5 and 6..6, or 32 bytes.
int64_t TColInfoList::SaveOrSize(TBiffStream* stream, const TXlsCellRange& range) {
  Sort();
  int64_t total = 0;
  int i = 0;
  while (i < Count()) {
    if (items_[static_cast<size_t>(i)].Column < range.Left ||
        items_[static_cast<size_t>(i)].Column > range.Right) {
      ++i;
      continue;
    }
    const TColInfo& first = items_[static_cast<size_t>(i)];
    int j = i + 1;
    // A run ends at a gap in the columns as well as at a change of settings; otherwise the record
    // would describe columns that have no entry.
    while (j < Count() && items_[static_cast<size_t>(j)].Column <= range.Right &&
           items_[static_cast<size_t>(j)].IsEqual(first) &&
           items_[static_cast<size_t>(j)].Column == items_[static_cast<size_t>(j - 1)].Column + 1) {
      ++j;
    }
    // Column 256 may close a run but not begin one. The list is sorted, so nothing writable can
    // follow.
    if (first.Column >= 256) break;
    const int lastCol = std::min<int>(items_[static_cast<size_t>(j - 1)].Column, 256);
    if (stream) {
      uint8_t d[16];
      rtl::StoreLE<uint16_t>(d, RecordId::ColInfo);
      // The length field counts the 12 bytes of data; with the 4 bytes of header that makes the 16
      // written.
      rtl::StoreLE<uint16_t>(d + 2, 12);
      rtl::StoreLE<uint16_t>(d + 4, first.Column);
      rtl::StoreLE<uint16_t>(d + 6, static_cast<uint32_t>(lastCol));
      rtl::StoreLE<uint16_t>(d + 8, first.Width);
      rtl::StoreLE<uint16_t>(d + 10, first.XF);
      rtl::StoreLE<uint16_t>(d + 12, first.Options);
      rtl::StoreLE<uint16_t>(d + 14, 0);
      stream->WriteMem(d, 16);
    }
    total += 16;
    i = j;
  }
  return total;
}

void TColInfoList::ArrangeInsertCols(int destCol, int colCount, const TSheetInfo& info) {
  if (info.InsSheet != info.FormulaSheet) return;
  // The settings of columns pushed past the last column leave the sheet with them.
  std::erase_if(items_, [&](const TColInfo& c) { return c.Column >= destCol && c.Column + colCount > 255; });
  // All entries from destCol on move by the same amount, so the list stays sorted and the flag
  // needs no change.
  for (auto& c : items_) {
    if (c.Column >= destCol) c.Column = static_cast<uint16_t>(c.Column + colCount);
  }
}

// Repeats the settings of firstCol..lastCol colCount times from destCol on, replacing entries
// already there. With columns 2..3 copied to 5, column 3 goes to 6 in the first block and to 8 in
// the second. Targets outside 0..255 are skipped.
void TColInfoList::CopyCols(int firstCol, int lastCol, int destCol, int colCount,
                            const TSheetInfo& /*info*/) {
  const int block = lastCol - firstCol + 1;
  for (int k = 0; k < colCount; ++k) {
    for (int i = 0; i < Count(); ++i) {
      // Taken by value, because Insert may move the vector's storage.
      const TColInfo src = items_[static_cast<size_t>(i)];
      if (src.Column < firstCol || src.Column > lastCol) continue;
      const int target = destCol + (src.Column - firstCol) + k * block;
      if (target < 0 || target > 255 || target == src.Column) continue;
      TColInfo copy = src;
      copy.Column = static_cast<uint16_t>(target);
      int index;
      if (Find(target, index)) {
        items_[static_cast<size_t>(index)] = copy;
      } else {
        Insert(index, copy);
        // An insert at or before i pushes the source entry one place up; without this step the
        // loop would meet the same entry again.
        if (index <= i) ++i;
      }
    }
  }
}

void TColInfoList::CalcGuts(TGutsRecord& guts) const {
  int level = 0;
  for (const auto& c : items_) level = std::max(level, c.GetColOutlineLevel());
  guts.SetColLevel(level);
}

}  // namespace xls_compact
