// Reading a sheet of a workbook (.xls or .xlsx, through the workbook engine) into a sheet grid.
//
// TSheetGridExcelImport shows a workbook in a grid: it opens the file, makes the requested sheet (the
// active one for an empty name) current and copies every cell's shown text, the cell formats, merged
// areas, comments, row heights, column widths, row outline and the page orientation, as its options
// say. The grid IO component's import (TSheetGridExcelIO::XLSImport) goes through the same reader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace workbook {
class TXlsFile;
}

namespace grid_excel {

struct TReadPlan;

// What the import copies.
class TImportOptions {
 public:
  bool Formulas = true;
  bool Images = true;
  bool Comments = true;
  bool CellFormatting = true;
  bool CellSizes = true;
  bool LockedCellsAsReadonly = false;
  bool Html = false;
  bool PrintOptions = true;
  bool Outlines = true;
  bool ClearCells = true;
  bool ResizeGrid = true;
  bool ActiveSheet = false;  // kept with the options; the import does not read it
  // For a workbook read only to be shown and then dropped: each sheet row is freed in the workbook once
  // it is in the grid, so the two never hold the whole sheet at once (not for a sheet with formulas).
  // The workbook's cells of that sheet are gone afterwards.
  bool ReleaseRowsRead = false;

  void Assign(const TImportOptions& source) { *this = source; }
};

// Where the sheet lands in the grid: sheet cell (XlsStartRow, XlsStartCol) goes to grid cell
// (GridStartCol, GridStartRow); rows and columns of the sheet count from 1, the grid's from 0.
class TLocationOptions {
 public:
  int GridStartRow() const { return gridStartRow_; }
  void SetGridStartRow(int v) { gridStartRow_ = v < 0 ? 1 : v; }
  int GridStartCol() const { return gridStartCol_; }
  void SetGridStartCol(int v) { gridStartCol_ = v < 0 ? 1 : v; }
  int XlsStartRow() const { return xlsStartRow_; }
  void SetXlsStartRow(int v) { xlsStartRow_ = v <= 0 ? 1 : v; }
  int XlsStartCol() const { return xlsStartCol_; }
  void SetXlsStartCol(int v) { xlsStartCol_ = v <= 0 ? 1 : v; }

  void Assign(const TLocationOptions& source) { *this = source; }

 private:
  int gridStartRow_ = 1, gridStartCol_ = 1, xlsStartRow_ = 1, xlsStartCol_ = 1;
};

// Progress after each sheet row: sheet number, sheet count, the row (counted from XlsStartRow) and
// the last row read (likewise).
struct TExportProgressEventArgs {
  int32_t SheetNumber = 0;
  int32_t SheetCount = 0;
  int32_t Row = 0;
  int32_t LastRow = 0;
};
using TExportProgressEvent = std::function<void(void* Sender, const TExportProgressEventArgs& Args)>;

class TSheetGridExcelImport {
 public:
  explicit TSheetGridExcelImport(sheetgrid::TSheetGridData* grid = nullptr);
  ~TSheetGridExcelImport();
  TSheetGridExcelImport(const TSheetGridExcelImport&) = delete;
  TSheetGridExcelImport& operator=(const TSheetGridExcelImport&) = delete;

  sheetgrid::TSheetGridData* Grid() const { return grid_; }
  void SetGrid(sheetgrid::TSheetGridData* grid) { grid_ = grid; }
  // Clears the grid reference when that grid goes away.
  void Notification(const void* component) {
    if (component != nullptr && component == grid_) grid_ = nullptr;
  }
  TImportOptions& ImportOptions() { return *importOptions_; }
  void SetImportOptions(std::unique_ptr<TImportOptions> options) {
    if (options) importOptions_ = std::move(options);
  }
  TLocationOptions& LocationOptions() { return *locationOptions_; }
  void SetLocationOptions(std::unique_ptr<TLocationOptions> options) {
    if (options) locationOptions_ = std::move(options);
  }
  // Percent applied to sizes; 0 takes the sheet's own zoom. Values outside 10..400 store 0.
  int Zoom() const { return zoom_; }
  void SetZoom(int v) { zoom_ = v < 10 || v > 400 ? 0 : v; }
  const std::u16string& Version() const { return version_; }
  void SetVersion(const std::u16string&) {}  // read-only in effect
  // The sheet count of the workbook read last.
  int SheetCount() const { return sheetCount_; }
  TExportProgressEvent OnProgress;
  // Told, during an import, of each cell the grid shows as a text of the sheet (a string, or the text
  // result of a formula the grid shows as its result) with its grid column and row, so that a caller
  // writing the grid back can keep "007" a text rather than the number it looks like.
  std::function<void(int GridCol, int GridRow)> OnTextCell;
  // Told, during an import, of each formula the grid shows as its formula text, with the result the
  // file holds for it, so that writing the grid back keeps that result until the formula changes.
  std::function<void(int GridCol, int GridRow, const rtl::Variant& Result)> OnFormulaResult;

  // Opens the file (its format is detected) and reads the sheet named SheetName into the grid; an
  // empty name reads the sheet that is active in the file. A sheet name the workbook does not have,
  // or a file that cannot be read, raises the workbook engine's error and leaves the grid as it was.
  void Import(const std::u16string& FileName, const std::u16string& SheetName);
  // The same over a workbook already open; the workbook's active sheet is restored afterwards.
  void ImportFrom(workbook::TXlsFile& xls, const std::u16string& SheetName);
  // The same over a workbook the grid may keep: when the import clears the grid and sizes it to the
  // sheet (ClearCells and ResizeGrid), everything but the cells is read at once and the cells (their
  // texts, styles and sources, and the OnTextCell and OnFormulaResult events) are read into the grid as
  // their rows are first asked for; the grid holds the workbook until then (ReleaseRowsRead is not
  // followed). Anything else reads as the other ImportFrom.
  void ImportFrom(std::shared_ptr<workbook::TXlsFile> xls, const std::u16string& SheetName);
  // Copies sheet rows FirstRow..LastRow (1-based) of the workbook's active sheet as the import does
  // (cells, row heights, the widths of the columns they reach); the grid grows to hold them and keeps
  // everything else. Merged areas, comments, pictures, the outline and the page settings are left
  // out: this shows the rows read so far of a workbook still being opened, before the import proper.
  // LinePixels are added to the sizes that are not 0, for the lines the program draws between cells.
  void ImportRows(workbook::TXlsFile& xls, int32_t FirstRow, int32_t LastRow, int LinePixels = 0);

 private:
  TReadPlan MakePlan() const;
  void ImportSheet(workbook::TXlsFile& xls, const std::u16string& SheetName,
                   std::shared_ptr<workbook::TXlsFile> keep);

  sheetgrid::TSheetGridData* grid_ = nullptr;
  std::unique_ptr<TImportOptions> importOptions_;
  std::unique_ptr<TLocationOptions> locationOptions_;
  int zoom_ = 0;
  std::u16string version_ = u"3.1";
  int sheetCount_ = 0;
};

// The sheet names of a workbook (.xls or .xlsx) in workbook order, and the sheet active in it (1-based).
struct TWorkbookSheets {
  std::vector<std::u16string> Names;
  int32_t Active = 0;
  // Per sheet, in the order of Names: true for a chart sheet (it has no cells to show).
  std::vector<bool> Charts;
  bool IsChart(const std::u16string& name) const;
};
TWorkbookSheets ReadSheetNames(const std::u16string& FileName);
TWorkbookSheets SheetsOf(const workbook::TXlsFile& xls);

}  // namespace grid_excel
