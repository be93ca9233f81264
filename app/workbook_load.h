// Reading a sheet of a workbook into a sheet grid on a thread of its own. The window goes on answering
// while the file is read: the caller's events are processed, progress arrives on the caller's thread,
// and the load can be cancelled. The sheet lands in a grid of its own, so a load that fails or is
// cancelled leaves the grid on screen as it was and nothing half-filled.
#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "app/excel_out.h"
#include "grid_excel/grid_import.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace app {

// A sheet read into a grid of its own, not yet shown.
struct TLoadedSheet {
  std::unique_ptr<sheetgrid::TSheetGridData> Grid;
  grid_excel::TWorkbookSheets Sheets;
  // The cells the grid shows as texts of the sheet, and the formulas' kept results.
  TTextCells TextCells;
};

// How far a load is: the file is being read (Sheet empty, rows 0), or rows Row of LastRow of the
// sheet are in the grid.
struct TLoadProgress {
  std::u16string Sheet;
  int Row = 0;
  int LastRow = 0;
};

class TWorkbookLoad {
 public:
  enum class TEnd { Done, Cancelled, Failed };

  // The new grid takes the fixed rows and columns, sizes and borders of `like`; the import reads
  // with the options, location and zoom of `import`.
  TWorkbookLoad(const sheetgrid::TSheetGridData& like, grid_excel::TSheetGridExcelImport& import);
  ~TWorkbookLoad();
  TWorkbookLoad(const TWorkbookLoad&) = delete;
  TWorkbookLoad& operator=(const TWorkbookLoad&) = delete;

  // Told on the caller's thread, in order: once when the file starts being read, then at most about
  // a hundred times while the rows are read, the last time with Row == LastRow.
  std::function<void(const TLoadProgress&)> OnProgress;

  // When FirstScreenRows is above 0 and the sheet has several times as many rows, told once on the
  // caller's thread with a copy of the grid as soon as its first FirstScreenRows rows are read (grid
  // lines drawn), so that they can be shown while the rest is read.
  int FirstScreenRows = 0;
  std::function<void(std::unique_ptr<sheetgrid::TSheetGridData>)> OnFirstScreen;

  // Reads the sheet named sheetName (the file's active sheet for an empty name) and returns when the
  // load has ended, processing the caller's events meanwhile.
  TEnd Run(const QString& fileName, const QString& sheetName);
  // Asks a running load to stop; it ends as Cancelled at the next row (after the file itself is read).
  void Cancel() { cancel_ = true; }
  bool Running() const { return running_; }
  bool CancelRequested() const { return cancel_; }

  // After Done: the sheet read. After Failed: the engine's error.
  TLoadedSheet& Result() { return result_; }
  std::exception_ptr Error() const { return error_; }

 private:
  void Work(const std::string& path, const std::u16string& sheet);
  // Posts a copy of the rows read so far to OnFirstScreen (on the worker's thread).
  void PostFirstScreen();

  grid_excel::TImportOptions options_;
  grid_excel::TLocationOptions location_;
  int zoom_ = 0;
  TLoadedSheet result_;
  std::exception_ptr error_;
  std::atomic<bool> cancel_{false};
  bool running_ = false;
  // Posts to the caller's thread; set while Run runs.
  std::function<void(std::function<void()>)> post_;
};

}  // namespace app
