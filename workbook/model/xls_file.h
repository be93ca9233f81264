// The workbook container (globals and sheets in tab order, read from a BIFF8 workbook stream) and the
// file object that opens a workbook from a file or from bytes, detects its format and selects sheets.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/foundations/streams.h"
#include "workbook/model/protection.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/xlsx_sheet_reader.h"

namespace workbook {

class TWorkbook {
 public:
  TWorkbook();
  // Reads a BIFF8 workbook stream: the globals substream, then one sheet per BOF. A stream that does
  // not start with a globals BOF, lists no sheet, or whose sheet count differs from the directory's is
  // xls error 4; an encrypted stream (FILEPASS) without a way to decipher it is xls error 52.
  void LoadFromBiff8(const uint8_t* data, size_t size);
  int32_t SheetCount() const { return static_cast<int32_t>(Sheets.size()); }
  // "Index out of bounds" outside the list.
  TSheet& Sheet(int32_t index) const;
  int32_t FindSheet(const std::u16string& name) const { return Globals->FindSheet(name); }
  // Reads an xlsx package (the stream must hold the whole file): workbook part, styles, shared
  // strings, then every sheet in tab order. With missingPartsAreErrors off, a part the package
  // lacks is reported through the error trace and the open goes on. A package that is no
  // spreadsheet is error 88, one without sheets xls error 4.
  void LoadFromXlsx(TStream& stream, const std::u16string& fileName, bool missingPartsAreErrors = false);

  std::unique_ptr<TWorkbookGlobals> Globals;
  std::vector<std::unique_ptr<TSheet>> Sheets;
  // xlsx: whether the main part is macro-enabled; the defined names and, per sheet, the cell
  // formulas as the file writes them (until the name list and formula cells of the model take them).
  bool MacroEnabled = false;
  std::vector<TXlsxDefinedName> XlsxNames;
  std::vector<std::vector<TXlsxCellFormula>> XlsxFormulas;

 private:
  std::unique_ptr<IWorkbookFonts> fonts_;
};

// 0 Automatic, 1 Xls, 2 Text, 3 Pxl, 4 Xlsx, 5 Xlsm.
enum class TFileFormats : int32_t { Automatic = 0, Xls = 1, Text = 2, Pxl = 3, Xlsx = 4, Xlsm = 5 };

class TXlsFile : public IProtectionOwner {
 public:
  TXlsFile();
  ~TXlsFile();

  // Opens a workbook: a compound file with a BIFF8 workbook stream, or an xlsx package (zip). Errors:
  // 84 zero bytes, 65 no reader for the bytes (random bytes), 7 a compound file without workbook stream when
  // the format is Xls, 52 an encrypted workbook, 4 a broken one. On any failure the object holds no file
  // (every sheet operation then raises engine error 2).
  void Open(const std::string& fileName, TFileFormats format = TFileFormats::Automatic);
  void OpenBytes(std::vector<uint8_t> bytes, TFileFormats format = TFileFormats::Automatic);
  bool IsOpen() const { return workbook_ != nullptr; }

  // Sheets, 1-based.
  int32_t SheetCount() const;
  int32_t GetActiveSheet() const;
  void SetActiveSheet(int32_t sheet);
  // A name not in the workbook is engine error 9.
  void SetActiveSheetByName(const std::u16string& name);
  std::u16string GetSheetName(int32_t sheet) const;
  TXlsSheetVisible GetSheetVisible(int32_t sheet) const;
  TSheetType GetSheetType(int32_t sheet) const;
  TSheet& GetSheet(int32_t sheet) const;
  // The format of the file opened: "xls8" or "xlsx" (also for .xlsm, .xltx and .xltm).
  const char* FormatName() const { return formatName_; }

  // The active sheet's view, sizes and print settings (engine error 2 without a file). Rows and
  // columns are 1-based.
  int32_t GetSheetZoom() const;
  int32_t GetRowCount() const;
  int32_t GetDefaultRowHeight() const;
  int32_t GetDefaultColWidth() const;
  bool GetPrintLandscape() const;
  int32_t GetImageCount() const;
  // Heights in twips; a row without ROW record has the sheet's default height.
  int32_t GetRowHeight(int32_t row, bool hiddenIsZero = false) const;
  bool GetRowHidden(int32_t row) const;
  // Widths in 1/256 of the "0" character.
  int32_t GetColWidth(int32_t col, bool hiddenIsZero = false) const;
  bool GetColHidden(int32_t col) const;
  int32_t GetColFormat(int32_t col) const;
  // The merged range holding the cell (1-based), or the cell itself.
  TXlsCellRange CellMergedBounds(int32_t row, int32_t col) const;
  int32_t MergedCellCount() const;
  TXlsCellRange MergedCell(int32_t index) const;
  // Palette entry 1..56; other indexes are xls error 31.
  TUIColor GetColorPalette(int32_t index) const;
  bool GetDates1904() const { return CheckOpen().Globals->Dates1904; }
  double GetColWidthFactor() const { return colWidthFactor_; }
  double GetRowHeightFactor() const { return rowHeightFactor_; }
  // Only 0 < value < 2 is stored.
  void SetColWidthFactor(double v) {
    if (v > 0 && v < 2) colWidthFactor_ = v;
  }
  void SetRowHeightFactor(double v) {
    if (v > 0 && v < 2) rowHeightFactor_ = v;
  }

  // Raised once after each successful open.
  std::function<void()> OnEndReading;

  TProtection Protection;

  bool GetReadOnlyRecommended() const override { return false; }
  bool GetHasWorkbookPassword() const override { return false; }
  bool GetHasSharedWorkbookPassword() const override { return false; }

 private:
  void Reset();
  TWorkbook& CheckOpen() const;
  TSheet& Active() const { return CheckOpen().Sheet(activeSheet_); }
  double colWidthFactor_ = 1.0;
  double rowHeightFactor_ = 1.0;
  std::unique_ptr<TWorkbook> workbook_;
  int32_t activeSheet_ = 0;  // 0-based
  const char* formatName_ = "";
  std::u16string fileName_;  // for the messages of the xlsx reader
};

}  // namespace workbook
