/*
 * Opens a workbook from a file or from bytes, choosing the reader by the content and the requested
 * format, and then answers questions about its sheets. Open reads the file and passes the bytes to
 * OpenBytes, which drops the previous workbook, loads a new one into a local object and keeps it
 * only once loading has succeeded. The sheet methods reach that workbook through CheckOpen, which
 * raises an error when none is held. Callers count sheets, rows and columns from 1 while the model
 * counts from 0, so the methods here convert in both directions.
 */
#include "workbook/model/xls_file.h"

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// Tests for the signature of a zip local file header. Fewer than four bytes are never a package,
// and an archive without entries, which starts with a different signature, is not taken for one
// either.
bool IsZipPackage(const std::vector<uint8_t>& bytes) {
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}
}  // namespace

TWorkbook::TWorkbook() : Globals(std::make_unique<TWorkbookGlobals>()) {}

// The index counts from 0. Callers that pass a 1-based number minus one rely on this check: sheet
// 0 becomes -1 and throws.
TSheet& TWorkbook::Sheet(int32_t index) const {
  if (index < 0 || index >= SheetCount()) throw EArgumentOutOfRangeException("Index out of bounds");
  return *Sheets[static_cast<size_t>(index)];
}

TWorkbook::~TWorkbook() {
  // Cells go before the globals whose shared strings they refer to.
  Sheets.clear();
}

// TWorkbook::LoadFromBiff8 is the BIFF8 reader's (workbook/biff8/biff8_reader.cpp).

std::u16string TWorkbook::GetSheetName(int32_t sheet) const {
  if (sheet < 0 || sheet >= Globals->GetBoundSheetCount()) return {};
  return Globals->GetBoundSheetName(sheet);
}

// Compares names exactly, including case, and returns the first match counting from 0. A missing
// name raises an error or gives -1, depending on raise.
int32_t TWorkbook::GetSheetIndex(const std::u16string& name, bool raise) const {
  for (int32_t i = 0; i < Globals->GetBoundSheetCount(); ++i)
    if (Globals->GetBoundSheetName(i) == name) return i;
  if (raise) RaiseXlsAdapterError(4);
  return -1;
}

void TWorkbook::GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                   std::u16string& firstSheet, std::u16string& lastSheet) {
  outside = false;
  fileName.clear();
  firstSheet = lastSheet = GetSheetName(externSheet);
}

TXlsFile::TXlsFile() : Protection(nullptr, this) {}
TXlsFile::~TXlsFile() = default;

// Leaves fileName_ alone, because Open sets it before OpenBytes calls this and the xlsx reader
// still needs it.
void TXlsFile::Reset() {
  workbook_.reset();
  activeSheet_ = 0;
  formatName_ = "";
}

void TXlsFile::Open(const std::string& fileName, TFileFormats format) {
  // Reading comes before any change of state, so an exception here leaves the object as it was.
  std::vector<uint8_t> bytes = rtl::ReadFileBytes(fileName);
  fileName_ = rtl::Utf8ToUtf16(fileName);
  try {
    OpenBytes(std::move(bytes), format);
  } catch (...) {
    // The name is cleared after failure and success alike, so that a later OpenBytes does not pass
    // an old file's name to the xlsx reader.
    fileName_.clear();
    throw;
  }
  fileName_.clear();
}

void TXlsFile::OpenBytes(std::vector<uint8_t> bytes, TFileFormats format) {
  Reset();
  // Both checks stand after Reset and outside the try block: when they raise, the object already
  // holds no file.
  if (static_cast<int32_t>(format) < 0 || static_cast<int32_t>(format) > 5) RaiseXlsAdapterError(65);
  if (bytes.empty()) RaiseXlsAdapterError(84);
  try {
    auto wb = std::make_unique<TWorkbook>();
    TMemoryStream stream(bytes);
    // Zip packages are the xlsx family (.xlsx, .xlsm, .xltx, .xltm).
    if (IsZipPackage(bytes) && format != TFileFormats::Xls && format != TFileFormats::Text &&
        format != TFileFormats::Pxl) {
      wb->LoadFromXlsx(stream, fileName_);
      if (VirtualMode) {
        TVirtualCellReading reading(OnVirtualCellStartReading, OnVirtualCellRead);
        ReportLoadedCells(*wb, reading);
      }
      TWorkbookGlobals& g = *wb->Globals;
      // A tab beyond the last sheet selects the first sheet instead; here the window records
      // themselves stay as they were read.
      int32_t active = g.WindowCount() > 0 ? g.GetWindowActiveSheet(0) : 0;
      if (active >= wb->SheetCount()) active = 0;
      workbook_ = std::move(wb);
      activeSheet_ = active;
      formatName_ = "xlsx";
      // This call is still inside the try block, so an exception from the handler drops the
      // workbook just loaded.
      if (OnEndReading) OnEndReading();
      return;
    }
    std::unique_ptr<TOle2File> ole = TOle2File::CreateTolerant(stream, true);
    if (ole->NotOle2()) {
      // Bytes that are not a compound file end here. A zip package opened as Xls gives error 7,
      // while the same package opened as Text or Pxl gives 65.
      if (format == TFileFormats::Xls) RaiseXlsAdapterError(7);
      // Every other kind of file: no reader of this engine takes it.
      RaiseXlsAdapterError(65);
    }
    // An encrypted xlsx package is a compound file holding both of these streams; one of them
    // alone does not count.
    if (ole->TrySelectStream(u"EncryptionInfo", true) && ole->TrySelectStream(u"EncryptedPackage", true)) {
      RaiseXlsAdapterError(52);
    }
    // Some writers put BIFF8 records in the stream that BIFF5 files use ("Book"): read them there
    // too when the stream starts with a BIFF8 BOF.
    bool found = ole->TrySelectStream(u"Workbook", true);
    if (!found && ole->TrySelectStream(u"Book", true)) {
      const int64_t size = ole->GetLength();
      // The test below needs six bytes, and a stream cannot be longer than the file that contains
      // it.
      if (size >= 6 && size <= static_cast<int64_t>(bytes.size())) {
        const auto head = ole->ReadBytes(6);
        // A record starts with a two-byte id and a two-byte length, low byte first, so bytes 0 and
        // 1 give id 0x0809 and bytes 4 and 5 give version 0x0600. A BIFF5 stream has 0x0500 there
        // and is refused.
        found = head[0] == 0x09 && head[1] == 0x08 && head[4] == 0x00 && head[5] == 0x06;
      }
      // Six bytes have been consumed, so the stream is selected again to read it from its start.
      found = found && ole->TrySelectStream(u"Book", true);
    }
    if (!found) RaiseXlsAdapterError(format == TFileFormats::Xls ? 7 : 65);
    int64_t length = ole->GetLength();
    // The length is checked before the read, so a damaged directory entry cannot ask for more
    // bytes than the file has.
    if (length < 0 || length > static_cast<int64_t>(bytes.size())) RaiseXlsAdapterError(4);
    // Declared outside the if block because the workbook holds only a plain pointer to it, and it
    // has to live until loading ends.
    std::unique_ptr<TVirtualCellReading> reading;
    if (VirtualMode) {
      reading = std::make_unique<TVirtualCellReading>(OnVirtualCellStartReading, OnVirtualCellRead);
      wb->VirtualReading = reading.get();
    }
    wb->LoadFromBiff8(ole->ReadBytes(length));
    // The workbook outlives the reading object, so the pointer must be dropped before that object
    // is destroyed.
    wb->VirtualReading = nullptr;
    // The first window's active tab; a tab outside the workbook resets every window to tab 0.
    TWorkbookGlobals& g = *wb->Globals;
    int32_t active = g.WindowCount() > 0 ? g.GetWindowActiveSheet(0) : 0;
    if (active >= wb->SheetCount()) {
      for (int32_t w = 0; w < g.WindowCount(); ++w) {
        // Only windows whose own tab is out of range change, and only when the first window's is.
        // With 3 sheets, window tabs 5 and 1 become 0 and 1.
        if (g.GetWindowActiveSheet(w) >= wb->SheetCount()) g.SetWindowActiveSheet(w, 0);
      }
      active = 0;
    }
    workbook_ = std::move(wb);
    activeSheet_ = active;
    formatName_ = "xls8";
    fileFormatWhenOpened_ = 1;
  } catch (...) {
    Reset();
    throw;
  }
  // Stands after the try block, so an exception from the handler leaves the new workbook open.
  if (OnEndReading) OnEndReading();
}

void TXlsFile::ReportLoadedCells(TWorkbook& book, TVirtualCellReading& reading) {
  // The xlsx reader keeps a sheet's cells until the sheet is read: they are handed over from the
  // store in row order, and the store is emptied.
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < book.SheetCount(); ++i) names.push_back(book.GetSheetName(i));
  reading.Start(names);
  for (int32_t i = 0; i < book.SheetCount(); ++i) {
    TCellList& cells = book.Sheet(i).Cells;
    // When BeginSheet returns false the sheet's cells are not handed over and EndSheet is not
    // called, but its store is still emptied below.
    if (reading.BeginSheet(i, &cells)) {
      // Cancelling is tested before each row and each cell, so nothing follows the cell in hand.
      // EndSheet still runs for the sheet.
      for (int32_t r = 0; r < cells.Count() && !reading.IsReadingCancelled(); ++r) {
        const TCellAndRowRecordList* row = cells.CellRow(r);
        for (int32_t k = 0; row && k < row->Count() && !reading.IsReadingCancelled(); ++k) {
          TCellValue value;
          int32_t xf = -1;
          cells.GetCellValueAndXF(r, row->At(k).Col(), k, nullptr, value, xf);
          // The row is turned into a 1-based number, while the column is passed as the cell gives
          // it. k is the cell's position in the row's list, not its column.
          reading.HandOverValue(r + 1, row->At(k).Col(), value, xf);
        }
      }
      reading.EndSheet();
    }
    cells.Clear();
  }
}

// The reference stays valid only until the next open, which destroys the workbook behind it.
TWorkbook& TXlsFile::CheckOpen() const {
  if (!workbook_) RaiseCoreError(2);
  return *workbook_;
}

int32_t TXlsFile::SheetCount() const { return CheckOpen().SheetCount(); }

int32_t TXlsFile::GetActiveSheet() const {
  CheckOpen();
  return activeSheet_ + 1;
}

TSheet& TXlsFile::GetSheet(int32_t sheet) const { return CheckOpen().Sheet(sheet - 1); }

void TXlsFile::SetActiveSheet(int32_t sheet) {
  TWorkbook& wb = CheckOpen();
  if (sheet < 1 || sheet > wb.SheetCount()) RaiseXlsAdapterError(34, {sheet, 1, wb.SheetCount()});
  activeSheet_ = sheet - 1;
}

void TXlsFile::SetActiveSheetByName(const std::u16string& name) {
  int32_t i = CheckOpen().FindSheet(name);
  if (i < 0) RaiseCoreError(9, {name});
  activeSheet_ = i;
}

std::u16string TXlsFile::GetSheetName(int32_t sheet) const {
  TWorkbook& wb = CheckOpen();
  // Called only for its range check: a wrong number throws before the globals are asked.
  wb.Sheet(sheet - 1);
  return wb.Globals->GetBoundSheetName(sheet - 1);
}

TXlsSheetVisible TXlsFile::GetSheetVisible(int32_t sheet) const {
  TWorkbook& wb = CheckOpen();
  wb.Sheet(sheet - 1);
  return wb.Globals->GetSheetVisible(sheet - 1);
}

TSheetType TXlsFile::GetSheetType(int32_t sheet) const { return GetSheet(sheet).SheetType(); }

int32_t TXlsFile::GetSheetZoom() const { return Active().GetSheetZoom(0); }
int32_t TXlsFile::GetRowCount() const { return Active().Cells.Count(); }
int32_t TXlsFile::GetDefaultRowHeight() const {
  // Without a default height of its own the sheet gets 255 twips, which is 12.75 points.
  const TSheetGlobals& g = Active().SheetGlobals;
  return g.HasDefaultRowHeight ? g.DefaultRowHeight : 255;
}
int32_t TXlsFile::GetDefaultColWidth() const { return Active().GetDefaultColWidth(); }
bool TXlsFile::GetPrintLandscape() const { return Active().GetPrintLandscape(); }
int32_t TXlsFile::GetImageCount() const {
  Active();
  return 0;  // pictures arrive with the drawing layer
}
int32_t TXlsFile::GetRowHeight(int32_t row, bool hiddenIsZero) const {
  return Active().GetRowHeight(row - 1, hiddenIsZero);
}
bool TXlsFile::GetRowHidden(int32_t row) const { return Active().GetRowHidden(row - 1); }
int32_t TXlsFile::GetColWidth(int32_t col, bool hiddenIsZero) const {
  return Active().GetColWidth(col - 1, hiddenIsZero);
}
bool TXlsFile::GetColHidden(int32_t col) const { return Active().Columns.GetColHidden(col - 1); }
int32_t TXlsFile::GetColFormat(int32_t col) const { return Active().Columns.GetColFormat(col - 1); }
TXlsCellRange TXlsFile::CellMergedBounds(int32_t row, int32_t col) const {
  // The cell goes in counting from 0 and the range comes back counting from 1: rows 1 to 2 and
  // columns 0 to 3 become rows 2 to 3 and columns 1 to 4.
  TXlsCellRange r = Active().CellMergedBounds(row - 1, col - 1);
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}
int32_t TXlsFile::MergedCellCount() const { return Active().MergedCells.Count(); }
TXlsCellRange TXlsFile::MergedCell(int32_t index) const {
  const TMergedCellList& m = Active().MergedCells;
  if (index < 1 || index > m.Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  TXlsCellRange r = m.Item(index - 1);
  return TXlsCellRange::Create(r.Top + 1, r.Left + 1, r.Bottom + 1, r.Right + 1);
}
TUIColor TXlsFile::GetColorPalette(int32_t index) const {
  return CheckOpen().Globals->GetPaletteColor(index - 1);
}

}  // namespace workbook
