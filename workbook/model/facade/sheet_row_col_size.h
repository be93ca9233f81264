// The sizes of an open workbook's active sheet as the drawing code asks for them: the general
// factors of the workbook, the row heights and column widths of the sheet, and runs of rows without
// a ROW record, so that placing a drawing object over a long extent costs a few look-ups per row
// that has a record, never one per row of the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/cells/excel_metrics.h"

namespace workbook {

class TXlsFile;
class TSheet;

class TSheetRowColSize : public IRowColSize {
 public:
  explicit TSheetRowColSize(const TXlsFile& xls) : xls_(xls) {}

  TWbFont GetDefaultFont() const override;
  int32_t GetScreenScaling() const override;
  double GetColWidthFactor() const override;
  double GetRowHeightFactor() const override;
  bool ActiveSheetShowsFormulas() const override;
  // The workbook's cache, shared by every size view of it.
  TCachedFontWidth GetCachedFontWidth() const override;
  void SetCachedFontWidth(const TCachedFontWidth& cache) override;

  double GetDefaultRowHeightTwips() const override;
  bool RowHasNoRecord(int32_t row) const override;
  double GetRowHeightTwips(int32_t row, bool hiddenAsZero) const override;
  double GetColWidth(int32_t col, bool hiddenAsZero) const override;
  double GetDefaultColWidth() const override;
  int32_t LastRowOfDefaultRun(int32_t row) const override;
  int32_t FirstRowOfDefaultRun(int32_t row) const override;

  // Forgets the rows with records learnt so far; needed after rows of the same sheet got records
  // (another active sheet or another row count is noticed without it).
  void Refresh() { cachedSheet_ = -1; }

 private:
  const TSheet& Active() const;
  // The 1-based rows of the active sheet that have a record, ascending; learnt on first use and
  // again when another sheet becomes active, the sheet's row count changes or Refresh is called.
  const std::vector<int32_t>& RecordRows() const;

  const TXlsFile& xls_;
  mutable std::vector<int32_t> recordRows_;
  mutable int32_t cachedSheet_ = -1;
  mutable int32_t cachedRowCount_ = -1;
};

}  // namespace workbook
