/*
 * Answers row heights, column widths and font settings for the active sheet, taking 1-based rows
 * and columns and passing 0-based ones on. The sheet is looked up on each call, so a change of
 * active sheet takes effect at once. Rows without a record share the default height, and the two
 * run methods find how far such a stretch reaches by searching a cached list of the rows that have
 * one.
 */
#include "workbook/model/facade/sheet_row_col_size.h"

#include <algorithm>

#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {
constexpr int32_t LastSheetRow = WbConsts::MaxRowIndex + 1;  // 1-based
constexpr int32_t LastSheetCol = WbConsts::MaxColumnIndex + 1;
}  // namespace

TWbFont TSheetRowColSize::GetDefaultFont() const { return xls_.GetDefaultFont(); }
int32_t TSheetRowColSize::GetScreenScaling() const { return xls_.GetScreenScaling(); }
double TSheetRowColSize::GetColWidthFactor() const { return xls_.GetColWidthFactor(); }
double TSheetRowColSize::GetRowHeightFactor() const { return xls_.GetRowHeightFactor(); }
bool TSheetRowColSize::ActiveSheetShowsFormulas() const { return xls_.GetShowFormulaText(); }

const TSheet& TSheetRowColSize::Active() const { return xls_.GetSheet(xls_.GetActiveSheet()); }

const std::vector<int32_t>& TSheetRowColSize::RecordRows() const {
  const TSheet& sheet = Active();
  const int32_t count = sheet.Cells.Count();
  // The list is built again when the active sheet's number or its row count changes. Rows go in
  // ascending, as the binary searches need.
  if (cachedSheet_ != xls_.GetActiveSheet() || cachedRowCount_ != count) {
    recordRows_.clear();
    for (int32_t r = 0; r < count; ++r)
      if (sheet.Cells.HasRowRecord(r)) recordRows_.push_back(r + 1);
    cachedSheet_ = xls_.GetActiveSheet();
    cachedRowCount_ = count;
  }
  return recordRows_;
}

double TSheetRowColSize::GetDefaultRowHeightTwips() const { return Active().GetDefaultRowHeight(); }

bool TSheetRowColSize::RowHasNoRecord(int32_t row) const {
  return row < 1 || row > LastSheetRow || !Active().Cells.HasRowRecord(row - 1);
}

double TSheetRowColSize::GetRowHeightTwips(int32_t row, bool hiddenAsZero) const {
  // Rows outside the sheet also count as having no record, and all such rows get the default
  // height whatever hiddenAsZero says.
  if (RowHasNoRecord(row)) return GetDefaultRowHeightTwips();
  return Active().GetRowHeight(row - 1, hiddenAsZero);
}

double TSheetRowColSize::GetColWidth(int32_t col, bool hiddenAsZero) const {
  if (col < 1 || col > LastSheetCol) return GetDefaultColWidth();
  return Active().GetColWidth(col - 1, hiddenAsZero);
}

double TSheetRowColSize::GetDefaultColWidth() const { return Active().GetDefaultColWidth(); }

int32_t TSheetRowColSize::LastRowOfDefaultRun(int32_t row) const {
  // A row that is in no default run yields row - 1, which makes the run empty.
  if (!RowHasNoRecord(row) || row < 1 || row > LastSheetRow) return row - 1;
  const std::vector<int32_t>& rows = RecordRows();
  auto next = std::upper_bound(rows.begin(), rows.end(), row);
  // With records at rows 3 and 10, row 5 finds 10 and gives 9, while row 11 finds none and gives
  // the last row of the sheet.
  return next == rows.end() ? LastSheetRow : *next - 1;
}

int32_t TSheetRowColSize::FirstRowOfDefaultRun(int32_t row) const {
  if (!RowHasNoRecord(row) || row < 1 || row > LastSheetRow) return row + 1;
  const std::vector<int32_t>& rows = RecordRows();
  auto next = std::lower_bound(rows.begin(), rows.end(), row);
  // With records at rows 3 and 10, row 5 gives 3 + 1 = 4, and row 2 has none before it and gives
  // 1.
  return next == rows.begin() ? 1 : *std::prev(next) + 1;
}

TCachedFontWidth TSheetRowColSize::GetCachedFontWidth() const { return xls_.GetCachedFontWidth(); }

void TSheetRowColSize::SetCachedFontWidth(const TCachedFontWidth& cache) { xls_.SetCachedFontWidth(cache); }

}  // namespace workbook
