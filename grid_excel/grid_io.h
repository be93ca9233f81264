// The grid IO component: ties one sheet grid to Excel files. It carries where the grid and the sheet
// start, the import zoom, the import and export switches, the sheet names read last, two progress
// counters and the cell events. The import (grid_import.cpp) reads a sheet of a workbook into the
// grid; the export (grid_export.cpp) writes the grid into a sheet of a new or existing .xls.
//
// Grid cells are (column, row), 0-based as the grid counts; sheet cells are 1-based. Sheet cell
// (r, c) goes to grid cell (c - XlsStartCol + GridStartCol, r - XlsStartRow + GridStartRow).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/sheetgrid/sheet_grid.h"
#include "xls_compact/excel_file.h"
#include "xls_compact/vocabulary/xls_formats.h"

namespace workbook {
class TXlsFile;
}

namespace grid_excel {

// What the export does when the target file exists.
enum TOverwriteMode : uint8_t { omNever, omAlways, omWarn };

// How the export treats the sheet it writes into.
enum TInsertInSheet : uint8_t {
  InsertInSheet_Clear,
  InsertInSheet_OverwriteCells,
  InsertInSheet_InsertRows,
  InsertInSheet_InsertCols,
  InsertInSheet_InsertRowsExceptFirstAndSecond,
  InsertInSheet_InsertColsExceptFirstAndSecond
};

// The import and export switches.
class TASGIOOptions {
 public:
  bool ImportFormulas = true;
  bool ImportImages = true;
  bool ImportCellFormats = true;
  bool ImportCellProperties = false;
  bool ImportCellSizes = true;
  bool ImportClearCells = true;
  bool ImportLockedCellsAsReadonly = false;
  TOverwriteMode ExportOverwrite = omNever;
  std::u16string ExportOverwriteMessage = u"File %s already exists\rOk to overwrite ?";
  bool ExportFormulas = true;
  bool ExportCellFormats = true;
  bool ExportCellProperties = true;
  bool ExportCellSizes = true;
  bool ExportHiddenColumns = false;
  bool ExportImages = true;
  bool ExportReadonlyCellsAsLocked = false;
  bool ExportWordWrapped = false;
  bool ExportHTMLTags = true;
  bool ExportShowInExcel = false;
  bool ExportHardBorders = false;
  bool ExportShowGridLines = true;
  bool ExportPrintOptions = true;
  bool ImportPrintOptions = true;
  bool ExportSummaryRowsBelowDetail = false;
  bool ExportCellMargins = false;
  bool UseExcelStandardColorPalette = true;
  // Not published: rows go out in the grid's own order instead of through the displayed rows.
  bool ExportHiddenRows = false;

  // Copies the import switches of another options object; the others keep their values.
  void Assign(const TASGIOOptions& source);
};

// Event types. Sender is the component (progress, column format) or its grid (the cell events).
using TASGIOProgressEvent =
    std::function<void(void* Sender, int SheetNum, int SheetTot, int RowNum, int RowTot)>;
using TWbFormatCellEvent =
    std::function<void(sheetgrid::TSheetGridData* Sender, int GridCol, int GridRow, int XlsCol, int XlsRow,
                       const std::u16string& Value, std::u16string& DateFormat, std::u16string& TimeFormat)>;
using TWbFormatCellGenericEvent =
    std::function<void(sheetgrid::TSheetGridData* Sender, int GridCol, int GridRow, int XlsCol, int XlsRow,
                       const std::u16string& Value, xls_compact::TWbFormat& Format)>;
using TExportColumnFormatEvent =
    std::function<void(void* Sender, int GridCol, int GridRow, int XlsCol, int XlsRow,
                       const std::u16string& Value, bool& ExportCellAsString)>;
using TWbGetCellFormulaEvent = std::function<void(sheetgrid::TSheetGridData* Sender, int GridCol, int GridRow,
                                                  const std::u16string& Value, std::u16string& Formula)>;
// Asked for the result to store with a formula written from the grid; an empty result stores none.
using TGetCellFormulaResultEvent =
    std::function<void(sheetgrid::TSheetGridData* Sender, int GridCol, int GridRow,
                       const std::u16string& Formula, rtl::Variant& Result)>;

class TSheetGridExcelIO {
 public:
  explicit TSheetGridExcelIO(sheetgrid::TSheetGridData* grid = nullptr);
  ~TSheetGridExcelIO();
  TSheetGridExcelIO(const TSheetGridExcelIO&) = delete;
  TSheetGridExcelIO& operator=(const TSheetGridExcelIO&) = delete;

  // ---- properties ----
  sheetgrid::TSheetGridData* Grid() const { return grid_; }
  void SetGrid(sheetgrid::TSheetGridData* grid) { grid_ = grid; }
  // When set, the adapter hands out the workbook object of each export (not owned).
  xls_compact::TExcelAdapter* Adapter() const { return adapter_; }
  void SetAdapter(xls_compact::TExcelAdapter* adapter) { adapter_ = adapter; }
  // Clears the grid or adapter reference when that object goes away.
  void Notification(const void* component);

  bool AutoResizeGrid = true;
  bool UseUnicode = false;
  int GridStartCol() const { return gridStartCol_; }
  void SetGridStartCol(int v) { gridStartCol_ = v < 0 ? 1 : v; }
  int GridStartRow() const { return gridStartRow_; }
  void SetGridStartRow(int v) { gridStartRow_ = v < 0 ? 1 : v; }
  int XlsStartCol() const { return xlsStartCol_; }
  void SetXlsStartCol(int v) { xlsStartCol_ = v <= 0 ? 1 : v; }
  int XlsStartRow() const { return xlsStartRow_; }
  void SetXlsStartRow(int v) { xlsStartRow_ = v <= 0 ? 1 : v; }
  bool ZoomSaved = true;
  int Zoom() const { return zoom_; }
  void SetZoom(int v) { zoom_ = v < 10 ? 10 : (v > 400 ? 400 : v); }
  std::u16string DateFormat, TimeFormat;
  TASGIOOptions& Options() { return *options_; }
  const TASGIOOptions& Options() const { return *options_; }
  // The component keeps the options object it is given.
  void SetOptions(std::unique_ptr<TASGIOOptions> options);
  const std::u16string& Version() const { return version_; }
  void SetVersion(const std::u16string&) {}  // read-only in effect
  static std::u16string GetVersionNumber(int maj, int min, int rel, int bld);

  // The sheet names read by the last import or LoadSheetNames, in workbook order.
  std::u16string GetSheetNames(int index) const;
  int GetSheetNamesCount() const { return static_cast<int>(sheetNames_.size()); }
  // The sheet number and sheet count handed to OnProgress.
  int WorkSheet() const { return workSheet_; }
  int WorkSheetCount() const { return workSheetCount_; }

  // The cells (A1 names) of the last export whose formula could not be written: each holds the result
  // the file had cached for it instead.
  std::vector<std::u16string> FormulasKeptAsValues;

  TASGIOProgressEvent OnProgress;
  TWbFormatCellEvent OnDateTimeFormat;
  TWbFormatCellGenericEvent OnCellFormat;
  TExportColumnFormatEvent OnExportColumnFormat;
  TWbGetCellFormulaEvent OnGetCellFormula;
  TGetCellFormulaResultEvent OnGetCellFormulaResult;

  // ---- import (grid_import.cpp) ----
  // The first sheet.
  void XLSImport(const std::u16string& FileName);
  // Sheet SheetNumber (1-based); 0 or below: the first sheet.
  void XLSImport(const std::u16string& FileName, int SheetNumber);
  // The sheet of that name (compared case-insensitively); an empty name raises.
  void XLSImport(const std::u16string& FileName, const std::u16string& SheetName);
  // Fills the sheet-name list from the file without touching the grid.
  void LoadSheetNames(const std::u16string& FileName);
  // The same from a workbook already open.
  void LoadSheetNames(const workbook::TXlsFile& xls);

  // ---- export (grid_export.cpp) ----
  // Writes the grid into sheet SheetName of FileName; SheetPos is the 1-based position of a new sheet,
  // SelectSheet the sheet selected on opening.
  void XLSExport(const std::u16string& FileName, const std::u16string& SheetName = u"", int SheetPos = -1,
                 int SelectSheet = 1, TInsertInSheet InsertInSheet = InsertInSheet_Clear);

 private:
  friend class TGridImporter;
  void ImportFromWorkbook(const std::u16string& FileName, int SheetNumber, const std::u16string& SheetName);

  sheetgrid::TSheetGridData* grid_ = nullptr;
  xls_compact::TExcelAdapter* adapter_ = nullptr;
  int gridStartCol_ = 1, gridStartRow_ = 1, xlsStartCol_ = 1, xlsStartRow_ = 1;
  int zoom_ = 100;
  std::unique_ptr<TASGIOOptions> options_;
  std::u16string version_ = u"3.6.2";
  std::vector<std::u16string> sheetNames_;
  int workSheet_ = 0, workSheetCount_ = 0;
};

}  // namespace grid_excel
