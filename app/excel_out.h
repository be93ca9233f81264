// Sheet grids and .xls files through the compact engine: the sheet names of a workbook, one sheet into
// a sheet grid, and a sheet grid written into one sheet of a workbook. A grid holds sheet cell (r, c)
// (1-based) at grid row r, column c; row 0 and column 0 are the grid's margin.
#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;

namespace app {

// The item role that keeps a cell's number, so a grid filled from a table writes numbers as numbers.
constexpr int kNumberRole = 0x0100 + 7;

// The sheet names of an .xls workbook in workbook order; throws rtl::Exception with the engine's message.
QStringList XlsSheetNames(const QString& fileName);
// Reads one sheet (the active sheet when the name is empty) into the grid: rows and columns as the
// sheet's used range plus the margin. Cells read as the text of their value.
void ImportXlsSheet(const QString& fileName, const QString& sheetName, QTableWidget* grid);
// Writes the grid's cells (rows and columns from 1) into the sheet of that name: an existing workbook
// keeps its other sheets and the named sheet is replaced in place or added at the end; a missing file
// becomes a new workbook with that one sheet; replaceFile starts a new workbook even when the file exists.
// Saved through a temporary file renamed over the target.
void ExportGridToXls(const QTableWidget* grid, const QString& fileName, const QString& sheetName,
                     bool replaceFile = false);
// The last grid row that holds any text (0 when none).
int LastUsedGridRow(const QTableWidget* grid);

}  // namespace app
