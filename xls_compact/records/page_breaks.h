// A worksheet's manual page breaks in one direction: breaks above rows (HORIZONTALPAGEBREAKS) or left
// of columns (VERTICALPAGEBREAKS), kept sorted, moved with rows and columns, written as one record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TPageBreakList {
 public:
  static constexpr int MaxBreaks = 1026;  // breaks added here; a loaded record keeps all of its own
  explicit TPageBreakList(bool horizontal) : FHorizontal(horizontal) {}

  // Reads a page-break record: one break per key; breaks past the limit are left out, so the list
  // always fits in one record.
  void LoadFromRecord(const TBaseRecord& record);
  void SaveToStream(TBiffStream& stream) const;
  // The breaks whose key lies within the range's rows (columns for vertical breaks), as one record;
  // nothing when none does.
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const;
  int64_t TotalRangeSize(const TXlsCellRange& range) const;
  int64_t TotalSize() const { return FBreaks.empty() ? 0 : 6 + 6 * static_cast<int64_t>(FBreaks.size()); }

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
  // The breaks first..last-1 are those of the range; false when there are none.
  bool RangeRun(const TXlsCellRange& range, size_t& first, size_t& last) const;
  void SaveBreaks(TBiffStream& stream, size_t first, size_t last) const;
  bool FHorizontal;
  std::vector<std::array<uint16_t, 3>> FBreaks;  // key, first, last; ascending keys
};

}  // namespace xls_compact
