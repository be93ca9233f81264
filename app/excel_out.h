// The window's glue between its sheet grids and workbooks; the reading and writing itself is the grid
// bridges' (grid_excel). A grid holds sheet cell (r, c) (1-based) at grid column c, row r; row 0 and
// column 0 are the grid's margin.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "grid_excel/grid_io.h"
#include "workbook/model/facade/xls_file.h"

class QWidget;

namespace sheetgrid {
class TSheetGridData;
}

namespace app {

// The sheet names of a workbook (.xls or .xlsx) in workbook order, read through the grid's IO bridge
// (which keeps them as its sheet-name list); throws with the engine's message.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const QString& fileName);
// The same from a workbook already open.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const workbook::TXlsFile& xls);
// Opens a workbook for a window; an encrypted one asks for its password, and Cancel there raises
// rtl::EAbort. A window reads the workbook through this before it changes anything, so that a Cancel
// or an unreadable file leaves what it shows as it was.
std::unique_ptr<workbook::TXlsFile> OpenWorkbookFile(const QString& fileName);
// The grid cells that hold the values of text fields. The grid keeps only texts, so without this a
// text such as "007" or "=A1" would be written as the number or formula it looks like; the export
// writes these cells as text whatever they hold.
// It also keeps the results a read workbook held for the formulas the grid shows as formula texts, so
// that writing the sheet back keeps them; they are dropped as soon as any value of the grid changes.
class TTextCells {
 public:
  void Mark(int col, int row);
  bool Contains(int col, int row) const;
  bool Empty() const { return cols_.empty() && results_.empty(); }
  void Clear() {
    cols_.clear();
    results_.clear();
  }
  // Forgets one cell (its text was changed); the formula results go with it.
  void Unmark(int col, int row);
  void SetFormulaResult(int col, int row, const rtl::Variant& result);
  // The result kept for the formula in that cell; nullptr when none.
  const rtl::Variant* FormulaResult(int col, int row) const;
  // The grid's values changed: no kept result can be trusted any more.
  void DropFormulaResults() { results_.clear(); }

 private:
  std::vector<std::vector<bool>> cols_;  // [column][row]
  std::map<std::pair<int, int>, rtl::Variant> results_;
};

// While it lives, the bridge's exports write the non-empty cells of textCells as text and its formulas
// with the results textCells keeps for them (the bridge's own cell events still run first); the events
// are put back when it goes.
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
  grid_excel::TGetCellFormulaResultEvent formulaResult_;
};

// How far an export into a workbook is: the rows the grid still owed its workbook being read (Writing
// false) or the grid's rows being written (Writing true), Row of LastRow (both counted from 0, the first
// sheet row); Done once at the end, however it ends.
struct TExportProgress {
  QString File;
  QString Sheet;
  bool Writing = false;
  int Row = 0;
  int LastRow = 0;
  bool Done = false;
};
using TExportProgressReport = std::function<void(const TExportProgress&)>;
// The report every ExportGridToXls makes (process-wide; the main window installs its status bar). While
// an export runs it is told every few thousand cells, and after each report the program's paint and
// timer events are processed (clicks and keys wait until the export ends), so the window repaints.
// Returns the report it replaces.
TExportProgressReport SetExportProgressReport(TExportProgressReport report);

// Writes the bridge's grid into the sheet of that name (compared case-insensitively): an existing
// workbook keeps its other sheets and the named sheet is replaced in place or added at the end; a
// missing file becomes a new workbook with that one sheet; replaceFile starts a new workbook even when
// the file exists. A grid that does not fit on an Excel 97-2003 sheet is refused before anything is
// written. The cells of textCells are written as text. An encrypted workbook is written encrypted
// again with the password that opens it (asked once, see TWorkbookPasswordMemo). The bridge's overwrite
// mode and cell events are restored afterwards.
void ExportGridToXls(grid_excel::TSheetGridExcelIO& io, const QString& fileName, const QString& sheetName,
                     bool replaceFile = false, const TTextCells* textCells = nullptr);
// The name Create Excel writes for the name the user chose: an Excel 97-2003 workbook, so any other
// extension is replaced by ".xls" (decided before anyone is asked about an existing file).
QString ExcelTargetName(const QString& chosen);
// The name Create Excel proposes for a grid shown from openFile (shown, the name in the status bar,
// stands in when no file is open): that name as an .xls, or, when that is the open file itself or any
// existing file, a free name beside it ("book (2).xls").
QString ProposedExcelName(const QString& shown, const QString& openFile);
// Asks before a grid is written as sheet `sheet` of an existing file, saying what happens to it: a
// workbook keeps its other sheets (named in the question); a file that cannot be read as a workbook is
// replaced whole (replaceFile set). A read-only file is refused with a message. True to go on; a file
// that does not exist needs no question; false, with nothing asked further, when the password of an
// encrypted workbook is not given.
bool ConfirmExcelTarget(QWidget* parent, const QString& file, const QString& sheet, bool& replaceFile);
// The question before a grid replaces sheet `sheet` of the existing workbook `file` whose sheets are
// `names`: which sheet is replaced, and that the others stay as they are.
QString SheetReplaceQuestion(const QString& file, const QString& sheet,
                             const std::vector<std::u16string>& names);
// Tells the user which cells of the last export hold the cached value of a formula the export could
// not write (nothing when there are none).
void TellFormulasKeptAsValues(QWidget* parent, const grid_excel::TSheetGridExcelIO& io, const QString& file);
// The workbook import gives a row's height and a column's width as the sheet has them; the grid IO
// component's export (and the feature panels) count the grid line in as well. A sheet read into a grid
// that is written back through that component is given the grid line, so that writing it keeps its
// sizes instead of making every row and column a pixel smaller each time. Rows and columns of no size
// (hidden) stay so; the margin row and column take the new defaults.
void AddGridLines(sheetgrid::TSheetGridData& grid);
// Over a sheet grid: a note saying that the sheet shown is a chart sheet, which has no cells and whose
// chart is not drawn here (shown when chart is true, hidden otherwise).
void ShowChartSheetNote(QWidget* grid, const QString& sheet, bool chart);
// The last grid row (from 1) that holds any text in a column from 1 (0 when none).
int LastUsedGridRow(const sheetgrid::TSheetGridData& grid);
// Grows the grid so that it has the cell (col, row); rows grow at least twofold.
void GrowGrid(sheetgrid::TSheetGridData& grid, int col, int row);
// Empties the grid and gives it that size (margin row and column included).
void ResetGrid(sheetgrid::TSheetGridData& grid, int cols, int rows);

}  // namespace app
