// Reading a sheet of a workbook into a sheet grid while the window goes on answering. Everything runs
// on the window's thread: the workbook engine tells of the rows it has read every few thousand cells,
// and between those steps (and between the rows of the import that follows) the program's events are
// processed. Progress is reported, the rows read so far can be shown before the load ends, and the
// load can be cancelled. The sheet lands in a grid of its own, so a load that fails or is cancelled
// leaves the grid on screen as it was and nothing half-filled.
#pragma once

#include <QString>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/excel_out.h"
#include "grid_excel/grid_import.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "platform/sheetgrid/sheet_grid_view.h"

namespace workbook {
class TXlsFile;
}

namespace app {

// A sheet read into a grid of its own, not yet shown.
struct TLoadedSheet {
  TLoadedSheet() = default;
  TLoadedSheet(TLoadedSheet&& other) noexcept { *this = std::move(other); }
  TLoadedSheet& operator=(TLoadedSheet&& other) noexcept;

  std::unique_ptr<sheetgrid::TSheetGridData> Grid;
  grid_excel::TWorkbookSheets Sheets;
  // The cells the grid shows as texts of the sheet, and the formulas' kept results. The grid reads its
  // rows' cells from the workbook as they are first asked for, and marks them where TextCellsAt
  // points: at TextCells, which follows this object's moves, until MoveTextCellsTo hands them on.
  TTextCells TextCells;
  std::shared_ptr<TTextCells*> TextCellsAt;
  // Gives the text cells to the object kept beside the grid once it is shown; rows the grid fills later
  // mark theirs there.
  void MoveTextCellsTo(TTextCells& into);
  // Where the view was when the sheet, shown while it was read, was read whole.
  std::optional<sheetgrid::TSheetGrid::TViewPlace> PlaceWhileLoading;
};

// How far a load is: the file is being read (Sheet empty, LastRow 0); or the sheet's rows are being
// read (Showing false) or copied into the grid (Showing true): Row of LastRow, counted from the first
// row read. LastRow is the sheet's last row; while the rows are read it is -1 when the file does not
// say how many rows the sheet has (or says fewer than are there). Value of Range is the share of the
// whole load done, for a progress bar: it only grows, and the last report has Value == Range ==
// LastRow.
struct TLoadProgress {
  std::u16string Sheet;
  int Row = 0;
  int LastRow = 0;
  bool Showing = false;
  int Value = 0;
  int Range = 0;
};

class TWorkbookLoad {
 public:
  enum class TEnd { Done, Cancelled, Failed };

  // The new grid takes the fixed rows and columns, sizes and borders of `like`; the import reads
  // with the options, location and zoom of `gridImport`.
  TWorkbookLoad(const sheetgrid::TSheetGridData& like, grid_excel::TSheetGridExcelImport& gridImport);
  ~TWorkbookLoad();
  TWorkbookLoad(const TWorkbookLoad&) = delete;
  TWorkbookLoad& operator=(const TWorkbookLoad&) = delete;

  // Told in order: once when the file starts being read, then at most about a hundred times while the
  // rows are read and copied, the last time with Value == Range.
  std::function<void(const TLoadProgress&)> OnProgress;

  // When FirstScreenRows is above 0 and the sheet has several times as many rows: told once, as soon
  // as its first FirstScreenRows rows are read, with a grid holding them (grid lines drawn). The
  // handler shows them and answers the grid that shows them from then on (the one given, or one it
  // took the contents of), or null when it shows nothing. The load goes on filling that grid: the
  // rows the view shows (VisibleRows: first and last sheet row in sight) as they are read, then the
  // whole sheet, which it takes back into the loaded sheet's grid at the end.
  int FirstScreenRows = 0;
  std::function<sheetgrid::TSheetGridData*(std::unique_ptr<sheetgrid::TSheetGridData>)> OnFirstScreen;
  std::function<std::pair<int, int>()> VisibleRows;
  // Told before the program's events are processed while the whole sheet goes into that grid, whose
  // changes are held back till the end, when rows copied since the last time are in sight
  // (VisibleRows): the view draws them.
  std::function<void()> DrawShown;
  // The program's events are processed, and the view drawn again where it must be, at most this often
  // while the load goes on: often enough for the window to answer, seldom enough that drawing it costs
  // the load little. Zero: at every step of the load (each report of rows read, each row copied).
  std::chrono::milliseconds PumpInterval{80};

  // Reads the sheet named sheetName (the file's active sheet for an empty name) and returns when the
  // load has ended, processing the program's events meanwhile.
  TEnd Run(const QString& fileName, const QString& sheetName);
  // Asks a running load to stop; it ends as Cancelled at its next step.
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  bool CancelRequested() const { return cancel_; }
  // Whether rows of the sheet were shown before the load ended (OnFirstScreen answered a grid).
  bool ShownEarly() const { return shown_ != nullptr; }

  // After Done: the sheet read. After Failed: the engine's error.
  TLoadedSheet& Result() { return result_; }
  std::exception_ptr Error() const { return error_; }

 private:
  struct TCancelled {};
  void Load(const std::string& path, const std::u16string& sheet);
  // From the engine while the file is read (sheet 0 while a part other than a sheet's cells is read).
  void RowsRead(workbook::TXlsFile& book, int32_t sheet, int32_t rows, int32_t expectedRows,
                int32_t fileActiveSheet);
  // Copies the rows read so far that the view shows into the shown grid.
  void ShowRowsInView(workbook::TXlsFile& book, int32_t rows);
  void CopyRows(workbook::TXlsFile& book, sheetgrid::TSheetGridData& grid, int32_t first, int32_t last);
  // Processes the program's events when a while has passed since the last time; a cancel requested
  // meanwhile ends the load.
  void Pump();
  // Whether rows copied into the grid on screen since the last call are in sight.
  bool LiveRowsInView();
  void Report(const TLoadProgress& p);

  grid_excel::TImportOptions options_;
  grid_excel::TLocationOptions location_;
  int zoom_ = 0;
  TLoadedSheet result_;
  std::exception_ptr error_;
  bool cancel_ = false;
  bool live_ = false;  // the whole sheet goes into the grid that shows it
  bool running_ = false;
  std::u16string wanted_;  // the sheet asked for (empty: the file's active one)
  std::u16string shownName_;
  int32_t target_ = 0;  // the sheet to show (1-based) once known; -1: not among the sheets read
  int32_t rowsRead_ = 0;
  int32_t expectedRows_ = 0;
  sheetgrid::TSheetGridData* shown_ = nullptr;  // the grid that shows the rows early
  std::vector<bool> copied_;                    // sheet rows (from 1) already in the shown grid
  int64_t liveRows_ = 0;                        // while live: the last grid row copied
  int64_t drawnRows_ = 0;                       // liveRows_ when last looked at
  int lastValue_ = 0;
  std::chrono::steady_clock::time_point lastPump_;
};

}  // namespace app
