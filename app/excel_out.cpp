#include "app/excel_out.h"

#include <algorithm>

#include "grid_excel/grid_io.h"
#include "platform/rtl/errors.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace app {

namespace {

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxCols = 256;

int LastUsedGridColumn(const sheetgrid::TSheetGridData& grid) {
  for (int c = grid.TotalColCount() - 1; c >= 1; --c)
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.HasCell(c, r) && !grid.Cells(c, r).empty()) return c;
  return 0;
}

}  // namespace

QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const QString& fileName) {
  io.LoadSheetNames(fileName.toStdU16String());
  QStringList names;
  for (int i = 0; i < io.GetSheetNamesCount(); ++i) names << QString::fromStdU16String(io.GetSheetNames(i));
  return names;
}

void AddGridLines(sheetgrid::TSheetGridData& grid) {
  grid.BeginUpdate();
  for (int r = 1; r < grid.RowCount(); ++r) {
    const int h = grid.RowHeights(r);
    if (h > 0) grid.SetRowHeights(r, h + 1);
  }
  for (int c = 1; c < grid.TotalColCount(); ++c) {
    const int w = grid.ColWidths(c);
    if (w > 0) grid.SetColWidths(c, w + 1);
  }
  grid.SetDefaultRowHeight(grid.DefaultRowHeight() + 1);
  grid.SetDefaultColumnWidth(grid.DefaultColumnWidth() + 1);
  grid.EndUpdate();
}

int LastUsedGridRow(const sheetgrid::TSheetGridData& grid) {
  for (int r = grid.RowCount() - 1; r >= 1; --r)
    for (int c = 1; c < grid.TotalColCount(); ++c)
      if (grid.HasCell(c, r) && !grid.Cells(c, r).empty()) return r;
  return 0;
}

void GrowGrid(sheetgrid::TSheetGridData& grid, int col, int row) {
  if (row >= grid.RowCount()) grid.SetRowCount(std::max(row + 1, grid.RowCount() * 2));
  if (col >= grid.TotalColCount()) grid.SetColumnCount(col + 1);
}

void ResetGrid(sheetgrid::TSheetGridData& grid, int cols, int rows) {
  grid.BeginUpdate();
  grid.Clear();
  grid.SetColumnCount(cols);
  grid.SetRowCount(rows);
  grid.EndUpdate();
}

void TTextCells::Mark(int col, int row) {
  if (col < 0 || row < 0) return;
  if (static_cast<size_t>(col) >= cols_.size()) cols_.resize(static_cast<size_t>(col) + 1);
  std::vector<bool>& rows = cols_[static_cast<size_t>(col)];
  if (static_cast<size_t>(row) >= rows.size()) rows.resize(static_cast<size_t>(row) + 1);
  rows[static_cast<size_t>(row)] = true;
}

bool TTextCells::Contains(int col, int row) const {
  if (col < 0 || row < 0 || static_cast<size_t>(col) >= cols_.size()) return false;
  const std::vector<bool>& rows = cols_[static_cast<size_t>(col)];
  return static_cast<size_t>(row) < rows.size() && rows[static_cast<size_t>(row)];
}

void TTextCells::Unmark(int col, int row) {
  if (Contains(col, row)) cols_[static_cast<size_t>(col)][static_cast<size_t>(row)] = false;
  results_.clear();
}

void TTextCells::SetFormulaResult(int col, int row, const rtl::Variant& result) {
  if (result.IsEmpty()) {
    results_.erase({col, row});
  } else {
    results_[{col, row}] = result;
  }
}

const rtl::Variant* TTextCells::FormulaResult(int col, int row) const {
  const auto it = results_.find({col, row});
  return it == results_.end() ? nullptr : &it->second;
}

TWriteAsText::TWriteAsText(grid_excel::TSheetGridExcelIO& io, const TTextCells* textCells)
    : io_(io),
      columnFormat_(io.OnExportColumnFormat),
      cellFormula_(io.OnGetCellFormula),
      formulaResult_(io.OnGetCellFormulaResult) {
  if (!textCells || textCells->Empty()) return;
  // A text cell goes out as the text it is: never read as a number or date, never as a formula.
  io.OnExportColumnFormat = [textCells, chained = columnFormat_](
                                void* sender, int gridCol, int gridRow, int xlsCol, int xlsRow,
                                const std::u16string& value, bool& asString) {
    if (chained) chained(sender, gridCol, gridRow, xlsCol, xlsRow, value, asString);
    if (!value.empty() && textCells->Contains(gridCol, gridRow)) asString = true;
  };
  io.OnGetCellFormula = [textCells, chained = cellFormula_](sheetgrid::TSheetGridData* sender, int gridCol,
                                                            int gridRow, const std::u16string& value,
                                                            std::u16string& formula) {
    if (chained) chained(sender, gridCol, gridRow, value, formula);
    if (textCells->Contains(gridCol, gridRow)) formula.clear();
  };
  io.OnGetCellFormulaResult = [textCells, chained = formulaResult_](
                                  sheetgrid::TSheetGridData* sender, int gridCol, int gridRow,
                                  const std::u16string& formula, rtl::Variant& result) {
    if (chained) chained(sender, gridCol, gridRow, formula, result);
    if (const rtl::Variant* kept = textCells->FormulaResult(gridCol, gridRow)) result = *kept;
  };
}

TWriteAsText::~TWriteAsText() {
  io_.OnExportColumnFormat = std::move(columnFormat_);
  io_.OnGetCellFormula = std::move(cellFormula_);
  io_.OnGetCellFormulaResult = std::move(formulaResult_);
}

void ExportGridToXls(grid_excel::TSheetGridExcelIO& io, const QString& fileName, const QString& sheetName,
                     bool replaceFile, const TTextCells* textCells) {
  sheetgrid::TSheetGridData* grid = io.Grid();
  if (!grid) throw rtl::Exception("There is no SheetGrid assigned to this component");
  // Said with the sheet and the file before the bridge is asked: an Excel 97-2003 sheet holds 65,536
  // rows and 256 columns.
  const int lastRow = LastUsedGridRow(*grid), lastCol = LastUsedGridColumn(*grid);
  if (lastRow > kXlsMaxRows || lastCol > kXlsMaxCols) {
    throw rtl::Exception(
        QStringLiteral("The sheet %1 would need %2 rows and %3 columns; an Excel 97-2003 sheet "
                       "holds at most 65,536 rows and 256 columns. Nothing was written to %4.")
            .arg(sheetName)
            .arg(lastRow)
            .arg(lastCol)
            .arg(fileName)
            .toStdString());
  }
  grid_excel::TASGIOOptions& o = io.Options();
  const grid_excel::TOverwriteMode mode = o.ExportOverwrite;
  o.ExportOverwrite = replaceFile ? grid_excel::omAlways : grid_excel::omNever;
  struct TRestore {
    grid_excel::TASGIOOptions& o;
    grid_excel::TOverwriteMode mode;
    ~TRestore() { o.ExportOverwrite = mode; }
  } restore{o, mode};
  const TWriteAsText asText(io, textCells);
  io.XLSExport(fileName.toStdU16String(), sheetName.toStdU16String());
}

}  // namespace app
