// Conditional formats of a worksheet: a CONDFMT record with the CF records that follow it, kept as one
// entry. Its ranges and the references of its formulas move with inserted, deleted and copied rows and
// columns; it is written as CONDFMT records of at most 513 ranges, each followed by every CF record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/merged_cells.h"
#include "xls_compact/vocabulary/sheet_info.h"

namespace xls_compact {

// The range-list moves shared by conditional formats and data validations (rows from 0..65535, columns
// from 0..255). Counts are negative for deletions.
namespace range_list {
void ArrangeInsertRowsAndCols(std::vector<TExcelRange>& ranges, int rowPos, int rowCount, int colPos,
                              int colCount);
// Removes the ranges wholly inside the deleted band; a range that would shrink to one cell stays.
void DeleteRows(std::vector<TExcelRange>& ranges, int first, int count, bool useCols);
// After copies of the band first..last were inserted count times at dest: ranges that touch the band
// grow over the copies or get copies of their own. lowest and highest follow the ranges' extent.
void CopyRowsInclusive(std::vector<TExcelRange>& ranges, int first, int last, int dest, int count,
                       int& lowest, int& highest, bool useCols);
}  // namespace range_list

// CF: its two formulas lie at the very end of the data (Cce1 then Cce2 bytes).
class TCFRecord : public TBaseRecord {
 public:
  using TBaseRecord::TBaseRecord;
  XLS_RECORD_COPY(TCFRecord)
  // A token the mover does not know raises "Bad Conditional format. Token Id: 0x..".
  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
};

class TCondFmt : public TBaseRecord {
 public:
  static constexpr int MaxRangesPerRecord = 513;
  // Takes the fields and ranges of a CONDFMT record (its CONTINUE data included); the record reader's
  // error when the ranges run past the data.
  explicit TCondFmt(const TBaseRecord& condFmt);
  TCondFmt(const TCondFmt& other);
  XLS_RECORD_COPY(TCondFmt)

  // The number of CF records the CONDFMT announced, and the ones read after it.
  int AnnouncedCount() const { return announced_; }
  void AddCF(std::unique_ptr<TCFRecord> cf) { cfs_.push_back(std::move(cf)); }
  int CFCount() const { return static_cast<int>(cfs_.size()); }
  const std::vector<TExcelRange>& Ranges() const { return ranges_; }
  const TExcelRange& AllRange() const { return all_; }

  void SaveToStream(TBiffStream& stream) override;
  int64_t TotalSize() const override;
  // Only the ranges wholly inside the cell range (nothing when none is); the bounds and the CF records
  // are written as they are.
  void SaveRangeToStream(TBiffStream& stream, const TXlsCellRange& range) const;
  int64_t TotalRangeSize(const TXlsCellRange& range) const;

  void ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
  void DeleteRowsOrCols(int first, int count, const TSheetInfo& info, bool useCols);
  void InsertAndCopyRowsOrCols(int first, int last, int dest, int count, const TSheetInfo& info,
                               bool useCols);

 private:
  void Write(TBiffStream& stream, const std::vector<TExcelRange>& ranges) const;
  int64_t SizeOf(size_t ranges) const;
  int announced_ = 0;
  uint16_t flag_ = 0;
  TExcelRange all_;
  std::vector<TExcelRange> ranges_;
  std::vector<std::unique_ptr<TCFRecord>> cfs_;
};

}  // namespace xls_compact
