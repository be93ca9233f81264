// A data validation (DV): its ranges and the references of its two formulas move with inserted, deleted
// and copied rows and columns of its sheet. A DV whose fields cannot be followed is written back as read.
#pragma once

#include <cstddef>
#include <vector>

#include "xls_compact/records/base_record.h"
#include "xls_compact/records/merged_cells.h"
#include "xls_compact/vocabulary/sheet_info.h"

namespace xls_compact {

class TDVRecord : public TBaseRecord {
 public:
  TDVRecord(uint16_t id, TRecordData data);
  XLS_RECORD_COPY(TDVRecord)

  // The cell ranges the validation covers (empty when they cannot be read).
  std::vector<TExcelRange> Ranges() const;
  // False when every range was deleted: the record should go.
  bool ArrangeInsertRowsAndCols(int rowPos, int rowCount, int colPos, int colCount, const TSheetInfo& info);
  bool DeleteRowsOrCols(int first, int count, const TSheetInfo& info, bool useCols);
  bool InsertAndCopyRowsOrCols(int first, int last, int dest, int count, const TSheetInfo& info,
                               bool useCols);

 private:
  // Offsets of the formulas and of the range list; false when the record does not hold them.
  bool Layout(size_t& f1, size_t& cce1, size_t& f2, size_t& cce2, size_t& ranges) const;
  void SetRanges(const std::vector<TExcelRange>& ranges);
};

}  // namespace xls_compact
