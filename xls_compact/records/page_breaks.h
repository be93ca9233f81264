// A worksheet's manual page breaks in one direction: breaks above rows (HORIZONTALPAGEBREAKS) or left
// of columns (VERTICALPAGEBREAKS), kept sorted, moved with rows and columns, written as one record of
// at most 1026 breaks, the most a sheet holds in Excel.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TPageBreakList {
 public:
  // Breaks added here stop at this count; a loaded record keeps all of its own, but a save writes the
  // first this many (in key order): Excel holds no more, and more would not fit in one record.
  static constexpr int MaxBreaks = 1026;
  explicit TPageBreakList(bool horizontal) : FHorizontal(horizontal) {}

  // Reads a page-break record: one break per key.
  void LoadFromRecord(const TBaseRecord& record);
  void SaveToStream(TBiffStream& stream) const;
  // The breaks whose key lies within the range's rows (columns for vertical breaks), as one record;
  // nothing when none does.
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const;
  int64_t TotalRangeSize(const TXlsCellRange& range) const;
  int64_t TotalSize() const { return SizeOf(FBreaks.size()); }

  int Count() const { return static_cast<int>(FBreaks.size()); }
  int Key(int i) const { return FBreaks[static_cast<size_t>(i)][0]; }
  // Fails with "Too many manual Page breaks for this sheet" when the list is full.
  void AddBreak(int key);
  void DeleteBreak(int key);
  bool HasPageBreak(int key) const;
  void InsertRows(int dest, int count);
  void DeleteRows(int first, int count);

 private:
  bool Find(int key, size_t& index) const;
  // The size of the record of n breaks (none: no record), the cut to MaxBreaks included.
  static int64_t SizeOf(size_t n) {
    return n == 0 ? 0 : 6 + 6 * static_cast<int64_t>(std::min<size_t>(n, MaxBreaks));
  }
  // The breaks first..last-1 are those of the range; false when there are none.
  bool RangeRun(const TXlsCellRange& range, size_t& first, size_t& last) const;
  void SaveBreaks(TBiffStream& stream, size_t first, size_t last) const;
  bool FHorizontal;
  std::vector<std::array<uint16_t, 3>> FBreaks;  // key, first, last; ascending keys
};

}  // namespace xls_compact
