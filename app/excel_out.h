// The window's glue between its sheet grids and workbooks; the reading and writing itself is the grid
// bridges' (grid_excel). A grid holds sheet cell (r, c) (1-based) at grid column c, row r; row 0 and
// column 0 are the grid's margin.
#pragma once

#include <QString>
#include <QStringList>

namespace sheetgrid {
class TSheetGridData;
}
namespace grid_excel {
class TSheetGridExcelIO;
}

namespace app {

// The sheet names of a workbook (.xls or .xlsx) in workbook order, read through the grid's IO bridge
// (which keeps them as its sheet-name list); throws with the engine's message.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const QString& fileName);
// Writes the bridge's grid into the sheet of that name (compared case-insensitively): an existing
// workbook keeps its other sheets and the named sheet is replaced in place or added at the end; a
// missing file becomes a new workbook with that one sheet; replaceFile starts a new workbook even when
// the file exists. A grid that does not fit on an Excel 97-2003 sheet is refused before anything is
// written. The bridge's overwrite mode is restored afterwards.
void ExportGridToXls(grid_excel::TSheetGridExcelIO& io, const QString& fileName, const QString& sheetName,
                     bool replaceFile = false);
// The last grid row (from 1) that holds any text in a column from 1 (0 when none).
int LastUsedGridRow(const sheetgrid::TSheetGridData& grid);
// Grows the grid so that it has the cell (col, row); rows grow at least twofold.
void GrowGrid(sheetgrid::TSheetGridData& grid, int col, int row);
// Empties the grid and gives it that size (margin row and column included).
void ResetGrid(sheetgrid::TSheetGridData& grid, int cols, int rows);

}  // namespace app
