// The window's glue between its sheet grids and workbooks; the reading and writing itself is the grid
// bridges' (grid_excel). A grid holds sheet cell (r, c) (1-based) at grid column c, row r; row 0 and
// column 0 are the grid's margin.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "grid_excel/grid_io.h"

namespace sheetgrid {
class TSheetGridData;
}

namespace app {

// The sheet names of a workbook (.xls or .xlsx) in workbook order, read through the grid's IO bridge
// (which keeps them as its sheet-name list); throws with the engine's message.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const QString& fileName);
// The grid cells that hold the values of text fields. The grid keeps only texts, so without this a
// text such as "007" or "=A1" would be written as the number or formula it looks like; the export
// writes these cells as text whatever they hold.
class TTextCells {
 public:
  void Mark(int col, int row);
  bool Contains(int col, int row) const;
  bool Empty() const { return cols_.empty(); }
  void Clear() { cols_.clear(); }
  // Forgets one cell (its text was changed).
  void Unmark(int col, int row);

 private:
  std::vector<std::vector<bool>> cols_;  // [column][row]
};

// While it lives, the bridge's exports write the non-empty cells of textCells as text (the bridge's
// own cell events still run first); the events are put back when it goes.
class TWriteAsText {
 public:
  TWriteAsText(grid_excel::TSheetGridExcelIO& io, const TTextCells* textCells);
  ~TWriteAsText();
  TWriteAsText(const TWriteAsText&) = delete;
  TWriteAsText& operator=(const TWriteAsText&) = delete;

 private:
  grid_excel::TSheetGridExcelIO& io_;
  grid_excel::TExportColumnFormatEvent columnFormat_;
  grid_excel::TWbGetCellFormulaEvent cellFormula_;
};

// Writes the bridge's grid into the sheet of that name (compared case-insensitively): an existing
// workbook keeps its other sheets and the named sheet is replaced in place or added at the end; a
// missing file becomes a new workbook with that one sheet; replaceFile starts a new workbook even when
// the file exists. A grid that does not fit on an Excel 97-2003 sheet is refused before anything is
// written. The cells of textCells are written as text. The bridge's overwrite mode and cell events
// are restored afterwards.
void ExportGridToXls(grid_excel::TSheetGridExcelIO& io, const QString& fileName, const QString& sheetName,
                     bool replaceFile = false, const TTextCells* textCells = nullptr);
// The last grid row (from 1) that holds any text in a column from 1 (0 when none).
int LastUsedGridRow(const sheetgrid::TSheetGridData& grid);
// Grows the grid so that it has the cell (col, row); rows grow at least twofold.
void GrowGrid(sheetgrid::TSheetGridData& grid, int col, int row);
// Empties the grid and gives it that size (margin row and column included).
void ResetGrid(sheetgrid::TSheetGridData& grid, int cols, int rows);

}  // namespace app
