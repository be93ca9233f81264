/*
 * Saves a sheet grid as an Excel workbook through TSheetGridExcelIO and holds the steps around
 * that: choosing a file name, asking before an existing file is changed, listing sheets and sizing
 * grids. ConfirmExcelTarget settles whether the save may go on and whether the file is replaced
 * whole, which is the replaceFile that ExportGridToXls takes. ExportGridToXls reads rows the grid
 * still owes, checks the format's limits and only then calls the bridge. While it runs,
 * TExportPump reports progress and TWriteAsText wraps the bridge's callbacks with the marks kept
 * in TTextCells; options and callbacks are put back on every way out, exceptions included.
 */
#include "app/excel_out.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <algorithm>
#include <utility>

#include "grid_excel/grid_import.h"
#include "grid_excel/grid_io.h"
#include "grid_excel/workbook_password.h"
#include "platform/rtl/abort.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/files.h"
#include "platform/rtl/scope_exit.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "platform/ui/ui_service.h"

namespace app {

namespace {

constexpr int kXlsMaxRows = 65536;
constexpr int kXlsMaxCols = 256;

// One report function serves all exports. As a local static it is built on first use, so setting
// it does not depend on the order in which static objects are initialised.
TExportProgressReport& ProgressReport() {
  static TExportProgressReport report;
  return report;
}

// The export's reports, every kCellsPerReport cells (or rows read), each followed by the window's paint
// and timer events; the last report (Done) is made on every way out once any was made.
class TExportPump {
 public:
  // Copies the report function, so a replacement set while events are processed does not affect an
  // export already running: its Done goes to the function that got its earlier reports.
  TExportPump(const QString& file, const QString& sheet) : report_(ProgressReport()) {
    progress_.File = file;
    progress_.Sheet = sheet;
  }
  // A small export that never reached kCellsPerReport ends silently. The report function must not
  // throw on Done, since an exception leaving a destructor ends the program.
  ~TExportPump() {
    if (!reported_) return;
    progress_.Done = true;
    report_(progress_);
  }
  TExportPump(const TExportPump&) = delete;
  TExportPump& operator=(const TExportPump&) = delete;

  // More cells done (written, or read in the rows the grid owed).
  void Step(bool writing, int row, int lastRow, int cells = 1) {
    // Counts cells, not calls: 8192 steps of one cell make one report, and so does one step of
    // 10000. The count restarts at 0 and the surplus is dropped.
    steps_ += cells;
    if (!report_ || steps_ < kCellsPerReport) return;
    steps_ = 0;
    progress_.Writing = writing;
    // The last block of rows read can reach past the end of the grid, so the row is held at
    // lastRow.
    progress_.Row = std::min(row, lastRow);
    progress_.LastRow = lastRow;
    reported_ = true;
    report_(progress_);
    // Painting and timers go on, while clicks and keys wait in the queue, so the user cannot edit
    // the grid or start another save in the middle of this one.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }

 private:
  static constexpr int kCellsPerReport = 8192;
  const TExportProgressReport report_;
  TExportProgress progress_;
  int64_t steps_ = 0;
  bool reported_ = false;
};

// Searches from the right and stops at the first column with text in it. Row 0 and column 0 do not
// count, so 0 means that the sheet area is empty.
int LastUsedGridColumn(const sheetgrid::TSheetGridData& grid) {
  for (int c = grid.TotalColCount() - 1; c >= 1; --c)
    for (int r = 1; r < grid.RowCount(); ++r)
      if (grid.HasCell(c, r) && !grid.Cells(c, r).empty()) return c;
  return 0;
}

}  // namespace

// Returns the former function so that the caller can put it back. An empty function turns reports
// off, as Step checks for one.
TExportProgressReport SetExportProgressReport(TExportProgressReport report) {
  return std::exchange(ProgressReport(), std::move(report));
}

// "a.XLS" stays as it is, "b.csv" becomes "b.xls" and "b" becomes "b.xls". A name that is nothing
// but a suffix keeps it: ".csv" becomes ".csv.xls". Whatever follows the last dot counts as
// suffix, so "sales.v2" becomes "sales.xls".
QString ExcelTargetName(const QString& chosen) {
  const QFileInfo info(chosen);
  const QString suffix = info.suffix();
  if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0) return chosen;
  QString file = chosen;
  if (!suffix.isEmpty() && !info.completeBaseName().isEmpty()) file.chop(suffix.size() + 1);
  return file + QStringLiteral(".xls");
}

// Proposes a name that is neither taken nor the open file's own: with "b.xls" open it gives "b
// (2).xls", or the next free number. An empty result means there is no proposal.
QString ProposedExcelName(const QString& shown, const QString& openFile) {
  // The open file names the grid best; the status bar text may be something else (or just ".").
  const QString base = !openFile.isEmpty() ? openFile : shown;
  if (base.isEmpty() || QFileInfo(base).completeBaseName().isEmpty()) return QString();
  QString candidate = ExcelTargetName(base);
  // Canonical paths see through links, but they are empty for a missing file; without the exists
  // checks two missing files would count as the same one.
  const auto sameFile = [&](const QString& a) {
    if (openFile.isEmpty()) return false;
    const QFileInfo x(a), y(openFile);
    return x.absoluteFilePath() == y.absoluteFilePath() ||
           (x.exists() && y.exists() && x.canonicalFilePath() == y.canonicalFilePath());
  };
  // The open file is tested apart from existence, so its name is not proposed even if it has been
  // deleted meanwhile.
  if (!sameFile(candidate) && !QFileInfo::exists(candidate)) return candidate;
  // ExcelTargetName's result ends in ".xls" in some letter case, so cutting four characters leaves
  // the stem.
  const QString stem = candidate.left(candidate.size() - 4);
  for (int n = 2; n < 10000; ++n) {
    QString free = QStringLiteral("%1 (%2).xls").arg(stem).arg(n);
    if (!QFileInfo::exists(free)) return free;
  }
  return QString();
}

// False means that nothing may be written. On true, replaceFile tells whether the whole file goes
// or just one sheet is added or replaced.
bool ConfirmExcelTarget(QWidget* parent, const QString& file, const QString& sheet, bool& replaceFile) {
  replaceFile = false;
  try {
    // Tested before any question, so the user is not asked to confirm a save that cannot succeed.
    rtl::CheckTargetWritable(file.toStdString());
  } catch (const rtl::EFileError& e) {
    ui::ShowMessage(parent, QString::fromUtf8(e.what()) +
                                QStringLiteral(" The grid is still here: save it under another name."));
    return false;
  }
  if (!QFileInfo::exists(file)) return true;
  std::vector<std::u16string> names;
  try {
    // EAbort is caught ahead of std::exception, so a password that was not given ends the save and
    // does not lead to the offer to replace an unreadable file.
    names = grid_excel::ReadSheetNames(file.toStdU16String()).Names;
  } catch (const rtl::EAbort&) {
    return false;  // the password of an encrypted workbook was not given: nothing is written
  } catch (const std::exception& e) {
    // Set before the answer is known and left true on a No, so the caller has to look at the
    // return value first.
    replaceFile = true;
    return ui::AskYesNo(parent, QStringLiteral("%1 already exists and cannot be read as a workbook (%2). "
                                               "Replacing it loses everything it holds.\nReplace it?")
                                    .arg(file, QString::fromUtf8(e.what())));
  }
  QStringList others;
  bool replacesSheet = false;
  for (const std::u16string& n : names) {
    const QString name = QString::fromStdU16String(n);
    // Excel does not tell sheet names apart by case, so a grid saved as "sales" replaces the sheet
    // "Sales".
    if (name.compare(sheet, Qt::CaseInsensitive) == 0)
      replacesSheet = true;
    else
      others << QStringLiteral("\"%1\"").arg(name);
  }
  // The two-argument arg fills both places in one pass, so a "%2" inside a file name is not taken
  // for a place to fill.
  QString text = replacesSheet
                     ? QStringLiteral("%1 already exists. Its sheet \"%2\" will be replaced by this grid")
                           .arg(file, sheet)
                     : QStringLiteral("%1 already exists. This grid will be added to it as the sheet \"%2\"")
                           .arg(file, sheet);
  text += others.isEmpty() ? QStringLiteral(".")
                           : QStringLiteral("; its other sheets (%1) stay as they are.")
                                 .arg(others.join(QStringLiteral(", ")));
  return ui::AskYesNo(parent, text + QStringLiteral("\nContinue?"));
}

// Builds the question only and shows nothing. It words the case in which the sheet exists without
// checking that names holds it; the caller has to know that.
QString SheetReplaceQuestion(const QString& file, const QString& sheet,
                             const std::vector<std::u16string>& names) {
  QStringList others;
  for (const std::u16string& n : names) {
    const QString name = QString::fromStdU16String(n);
    if (name.compare(sheet, Qt::CaseInsensitive) != 0) others << QStringLiteral("\"%1\"").arg(name);
  }
  QString text =
      QStringLiteral("%1 already exists. Its sheet \"%2\" will be replaced by this grid").arg(file, sheet);
  text += others.isEmpty() ? QStringLiteral(".")
                           : QStringLiteral("; its other sheets (%1) stay as they are.")
                                 .arg(others.join(QStringLiteral(", ")));
  return text + QStringLiteral("\nOk to overwrite the sheet?");
}

// Reads the list held in io, so it belongs after the export and needs the same io; with an empty
// list no message appears.
void TellFormulasKeptAsValues(QWidget* parent, const grid_excel::TSheetGridExcelIO& io, const QString& file) {
  if (io.FormulasKeptAsValues.empty()) return;
  QStringList cells;
  for (const std::u16string& c : io.FormulasKeptAsValues) cells << QString::fromStdU16String(c);
  ui::ShowMessage(parent,
                  QStringLiteral("The formulas of %1 in %2 could not be written; those cells hold the "
                                 "values the formulas last gave.")
                      .arg(cells.join(QStringLiteral(", ")), file));
}

// The names are loaded into io first and copied from there, so io holds this file's list
// afterwards.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const QString& fileName) {
  io.LoadSheetNames(fileName.toStdU16String());
  QStringList names;
  for (int i = 0; i < io.GetSheetNamesCount(); ++i) names << QString::fromStdU16String(io.GetSheetNames(i));
  return names;
}

// For a workbook that is already open: the names come from xls, and no file name is needed.
QStringList LoadSheetNameList(grid_excel::TSheetGridExcelIO& io, const workbook::TXlsFile& xls) {
  io.LoadSheetNames(xls);
  QStringList names;
  for (int i = 0; i < io.GetSheetNamesCount(); ++i) names << QString::fromStdU16String(io.GetSheetNames(i));
  return names;
}

// The caller owns the workbook. If opening throws, the unique_ptr frees it and the exception goes
// on to the caller.
std::unique_ptr<workbook::TXlsFile> OpenWorkbookFile(const QString& fileName) {
  auto book = std::make_unique<workbook::TXlsFile>();
  grid_excel::OpenWorkbook(*book, fileName.toStdU16String());
  return book;
}

// Makes each row and column one unit larger to leave room for the lines. Sizes of 0 stay 0, so
// hidden rows and columns stay hidden, and row 0 and column 0 are left alone. Call it once per
// loaded sheet: a second call would take a height of 20 from 21 to 22.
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
  // The defaults are raised after the loops, so no size read above already contains the extra
  // unit.
  grid.SetDefaultRowHeight(grid.DefaultRowHeight() + 1);
  grid.SetDefaultColumnWidth(grid.DefaultColumnWidth() + 1);
  grid.EndUpdate();
}

void ShowChartSheetNote(QWidget* grid, const QString& sheet, bool chart) {
  if (!grid) return;
  // The note is a child of the grid, found by its object name, so each grid gets one that is
  // reused, and Qt deletes it with the grid.
  auto* note = grid->findChild<QLabel*>(QStringLiteral("ChartSheetNote"), Qt::FindDirectChildrenOnly);
  if (!chart) {
    if (note) note->hide();
    return;
  }
  if (!note) {
    note = new QLabel(grid);
    note->setObjectName(QStringLiteral("ChartSheetNote"));
    note->setWordWrap(true);
    // A panel of its own colours, so that every window style shows it the same.
    note->setStyleSheet(
        QStringLiteral("QLabel#ChartSheetNote { background: #fffbe6; color: #303030; "
                       "border: 1px solid #c8b560; padding: 12px; }"));
  }
  note->setText(QStringLiteral("\"%1\" is a chart sheet: it holds a chart and no cells. Charts are not drawn "
                               "here; the values the chart shows are on the workbook's worksheets.")
                    .arg(sheet));
  // Below the margin row and the sheet's one empty row, as wide as the grid allows, as tall as the text
  // wrapped in the font the window's style gives it.
  note->ensurePolished();
  // A grid 500 wide gives a note of 420, one of 900 is held at 640, and one of 250 still gets 200.
  const int width = std::clamp(grid->width() - 80, 200, 640);
  constexpr int kPadding = 12;  // the style sheet's, with its border of 1
  // The width left for text, without padding and border: 420 - 24 - 2 = 394. Measuring with the
  // full width would wrap too late and make the note too short.
  const int inner = width - 2 * kPadding - 2;
  const QRect text =
      note->fontMetrics().boundingRect(QRect(0, 0, inner, 10000), Qt::TextWordWrap, note->text());
  note->setGeometry(40, 80, width, text.height() + 2 * kPadding + 4);
  note->raise();
  note->show();
}

// The row counterpart of LastUsedGridColumn: searches from the bottom, and 0 again means an empty
// sheet area.
int LastUsedGridRow(const sheetgrid::TSheetGridData& grid) {
  for (int r = grid.RowCount() - 1; r >= 1; --r)
    for (int c = 1; c < grid.TotalColCount(); ++c)
      if (grid.HasCell(c, r) && !grid.Cells(c, r).empty()) return r;
  return 0;
}

// Rows at least double, so filling a sheet row by row resizes the grid only a few times: with 100
// rows, row 100 gives 200 and row 500 gives 501. Spare empty rows may remain at the end. Columns
// grow just as far as needed, and nothing shrinks.
void GrowGrid(sheetgrid::TSheetGridData& grid, int col, int row) {
  if (row >= grid.RowCount()) grid.SetRowCount(std::max(row + 1, grid.RowCount() * 2));
  if (col >= grid.TotalColCount()) grid.SetColumnCount(col + 1);
}

// Clears before sizing, so no old cell survives inside the new bounds; the update bracket joins
// the three changes.
void ResetGrid(sheetgrid::TSheetGridData& grid, int cols, int rows) {
  grid.BeginUpdate();
  grid.Clear();
  grid.SetColumnCount(cols);
  grid.SetRowCount(rows);
  grid.EndUpdate();
}

// Storage grows only as far as the marks reach: marking (3, 10) makes four columns, of which the
// last has 11 rows and the others keep what they had.
void TTextCells::Mark(int col, int row) {
  if (col < 0 || row < 0) return;
  if (static_cast<size_t>(col) >= cols_.size()) cols_.resize(static_cast<size_t>(col) + 1);
  std::vector<bool>& rows = cols_[static_cast<size_t>(col)];
  if (static_cast<size_t>(row) >= rows.size()) rows.resize(static_cast<size_t>(row) + 1);
  rows[static_cast<size_t>(row)] = true;
}

// A cell beyond the stored columns or rows was never marked, so the answer is false and nothing is
// allocated.
bool TTextCells::Contains(int col, int row) const {
  if (col < 0 || row < 0 || static_cast<size_t>(col) >= cols_.size()) return false;
  const std::vector<bool>& rows = cols_[static_cast<size_t>(col)];
  return static_cast<size_t>(row) < rows.size() && rows[static_cast<size_t>(row)];
}

void TTextCells::Unmark(int col, int row) {
  if (Contains(col, row)) cols_[static_cast<size_t>(col)][static_cast<size_t>(row)] = false;
  // Drops the results of all formulas, even if this cell had no mark, since any of them may depend
  // on the cell that changed.
  results_.clear();
}

void TTextCells::SetFormulaResult(int col, int row, const rtl::Variant& result) {
  // An empty result removes the entry, so FormulaResult gives either null or a value that is not
  // empty.
  if (result.IsEmpty()) {
    results_.erase({col, row});
  } else {
    results_[{col, row}] = result;
  }
}

// The pointer leads into results_ and holds only until that entry is erased or the results are
// cleared.
const rtl::Variant* TTextCells::FormulaResult(int col, int row) const {
  const auto it = results_.find({col, row});
  return it == results_.end() ? nullptr : &it->second;
}

// Keeps the bridge's present callbacks and puts wrappers in their place that call them first, so
// the text marks and kept results have the last word. Both io and textCells have to outlive this
// object, as the wrappers hold textCells by pointer.
TWriteAsText::TWriteAsText(grid_excel::TSheetGridExcelIO& io, const TTextCells* textCells)
    : io_(io),
      columnFormat_(io.OnExportColumnFormat),
      cellFormula_(io.OnGetCellFormula),
      formulaResult_(io.OnGetCellFormulaResult) {
  // Rows whose cells the grid has not read yet mark their text cells as they are read: read them all
  // now, so that an empty set means no text cell.
  if (sheetgrid::TSheetGridData* grid = io.Grid()) grid->FillAllRows();
  if (!textCells || textCells->Empty()) return;
  // A text cell goes out as the text it is: never read as a number or date, never as a formula.
  io.OnExportColumnFormat = [textCells, chained = columnFormat_](
                                void* sender, int gridCol, int gridRow, int xlsCol, int xlsRow,
                                const std::u16string& value, bool& asString) {
    if (chained) chained(sender, gridCol, gridRow, xlsCol, xlsRow, value, asString);
    // Only ever switches asString on; a choice made by the chained callback for other cells
    // stands. Empty values are left to it as well.
    if (!value.empty() && textCells->Contains(gridCol, gridRow)) asString = true;
  };
  io.OnGetCellFormula = [textCells, chained = cellFormula_](sheetgrid::TSheetGridData* sender, int gridCol,
                                                            int gridRow, const std::u16string& value,
                                                            std::u16string& formula) {
    if (chained) chained(sender, gridCol, gridRow, value, formula);
    // Clearing the formula makes the bridge write the cell's value, so a text such as "=A1" stays
    // text.
    if (textCells->Contains(gridCol, gridRow)) formula.clear();
  };
  io.OnGetCellFormulaResult = [textCells, chained = formulaResult_](
                                  sheetgrid::TSheetGridData* sender, int gridCol, int gridRow,
                                  const std::u16string& formula, rtl::Variant& result) {
    if (chained) chained(sender, gridCol, gridRow, formula, result);
    if (const rtl::Variant* kept = textCells->FormulaResult(gridCol, gridRow)) result = *kept;
  };
}

// Puts back the callbacks found at construction, so objects nested on one io have to end in the
// reverse of their order of creation.
TWriteAsText::~TWriteAsText() {
  io_.OnExportColumnFormat = std::move(columnFormat_);
  io_.OnGetCellFormula = std::move(cellFormula_);
  io_.OnGetCellFormulaResult = std::move(formulaResult_);
}

void ExportGridToXls(grid_excel::TSheetGridExcelIO& io, const QString& fileName, const QString& sheetName,
                     bool replaceFile, const TTextCells* textCells) {
  sheetgrid::TSheetGridData* grid = io.Grid();
  if (!grid) throw rtl::Exception("There is no SheetGrid assigned to this component");
  // An encrypted target asks its password once for the whole save.
  const grid_excel::TWorkbookPasswordMemo passwords;
  // Declared before restoreProgress, so it is destroyed after it: the OnProgress handler set below
  // refers to pump and is gone before pump is.
  TExportPump pump(fileName, sheetName);
  // The rows the grid still owes the workbook it shows are read first, a block at a time.
  for (int r = 0; r < grid->RowCount(); r += sheetgrid::TSheetGridData::kFillBlockRows) {
    if (!grid->RowOwed(r)) continue;
    grid->HasCell(0, r);  // a read of the row fills its block
    // Counted from the first sheet row (grid row 1), as the rows written are.
    pump.Step(false, std::max(r - 1, 0) + sheetgrid::TSheetGridData::kFillBlockRows - 1, grid->RowCount() - 2,
              sheetgrid::TSheetGridData::kFillBlockRows * std::max(1, grid->ColumnCount()));
  }
  // Said with the sheet and the file before the bridge is asked: an Excel 97-2003 sheet holds 65,536
  // rows and 256 columns.
  const int lastRow = LastUsedGridRow(*grid), lastCol = LastUsedGridColumn(*grid);
  // Grid row 1 is the sheet's first row, so the grid's numbers compare directly with the limits: a
  // last row of 65,536 passes and 65,537 throws, before the bridge has touched the file.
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
  // The caller's mode is kept and comes back through restore, so one replacing save does not make
  // later exports with the same io replace files too.
  const grid_excel::TOverwriteMode mode = o.ExportOverwrite;
  o.ExportOverwrite = replaceFile ? grid_excel::omAlways : grid_excel::omNever;
  const rtl::TScopeExit restore([&o, mode] { o.ExportOverwrite = mode; });
  // Its constructor reads all owed rows as well; the loop above has done so already, with progress
  // reports in between.
  const TWriteAsText asText(io, textCells);
  const grid_excel::TASGIOProgressEvent progress = io.OnProgress;
  const rtl::TScopeExit restoreProgress([&io, progress] { io.OnProgress = progress; });
  // The caller's own progress handler still gets each call, ahead of the pump. Each call counts as
  // one cell towards the next report.
  io.OnProgress = [&pump, progress](void* sender, int sheet, int sheets, int row, int rows) {
    if (progress) progress(sender, sheet, sheets, row, rows);
    pump.Step(true, row, rows);
  };
  io.XLSExport(fileName.toStdU16String(), sheetName.toStdU16String());
}

}  // namespace app
