// The merged cells of a worksheet: ranges read from MERGEDCELLS records, kept apart from overlapping,
// moved with inserted, deleted and copied rows and columns, and written as records of at most 513 ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

struct TExcelRange {
  uint16_t R1 = 0, R2 = 0, C1 = 0, C2 = 0;
  bool operator==(const TExcelRange&) const = default;
};

class TMergedCells {
 public:
  static constexpr int MaxRangesPerRecord = 513;

  // Appends the ranges of a MERGEDCELLS record (its CONTINUE records included).
  void LoadFromRecord(const TBaseRecord& record);
  void SaveToStream(TBiffStream& stream) const;
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const;
  int64_t TotalSize() const;
  int64_t TotalRangeSize(const TXlsCellRange& range) const;

  int MergedCount() const { return static_cast<int>(FRanges.size()); }
  TXlsCellRange MergedCell(int index) const;
  // The first range holding the cell.
  bool CheckCell(int row, int col, TXlsCellRange& cellBounds) const;
  // Merges the range (corners in any order), swallowing the ranges it overlaps; single cells and
  // ranges outside the sheet are ignored.
  void MergeCells(int firstRow, int firstCol, int lastRow, int lastCol);
  void UnMergeCells(int firstRow, int firstCol, int lastRow, int lastCol);
  void Clear() { FRanges.clear(); }

  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount);
  void DeleteRowsOrCols(int first, int count, bool useCols);
  void InsertAndCopyRowsOrCols(int first, int last, int dest, int count, bool useCols);

 private:
  std::vector<TExcelRange> FRanges;
};

}  // namespace xls_compact
