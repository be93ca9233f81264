// The file object's cell reads: values with their XF, walking a row by position, and the text a cell
// shows through the number-format engine.
#include "workbook/cells/cell_value.h"
#include "workbook/cells/number_format.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

namespace {

// What the number-format engine asks of the workbook a cell belongs to.
class TCellTextContext final : public INumberFormatWorkbook {
 public:
  // Keeps a reference to the globals, so a context must not outlive the workbook. The readers
  // below build one on the stack for each call.
  TCellTextContext(const TWorkbookGlobals& globals, bool hideZero) : globals_(globals), hideZero_(hideZero) {}
  bool GetDates1904() const override { return globals_.Dates1904; }
  bool GetHideZeroValues() const override { return hideZero_; }
  uint32_t GetPaletteColorArgb(int32_t index) const override {
    // Palette indexes come in counted from 1, so index 1 reads entry 0. Black stands in where the
    // palette has no colour.
    return globals_.GetPaletteColorOrDefault(index - 1, TUIColor::FromRgb(0, 0, 0)).ToArgb();
  }

 private:
  const TWorkbookGlobals& globals_;
  bool hideZero_;
};

bool SheetHidesZeros(const TSheet& sheet) {
  // Only the first window decides. A sheet with no window, or whose first window has no Window2
  // record, shows its zeros.
  return sheet.WindowCount() > 0 && sheet.Windows[0]->Window2 &&
         sheet.Windows[0]->Window2->GetHideZeroValues();
}

// Formula texts name sheets, external books and defined names through the workbook, with the file
// object's references; with the omit option they are not built at all.
TFormulaTextSettings WithTexts(TWorkbook& book, TReferenceStyle mode, bool omit) {
  TFormulaTextSettings settings;
  // The settings keep a bare pointer to the workbook, so they are made afresh for each read and
  // not stored.
  settings.Workbook = &book;
  settings.R1C1 = mode == TReferenceStyle::R1C1;
  settings.SuppressText = omit;
  return settings;
}

// The shown text needs the cached result only.
const TFormulaTextSettings kNoTexts{false, true, nullptr};

}  // namespace

TCellValue TXlsFile::GetCellValueWithXF(int32_t row, int32_t col, int32_t& xf) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  TCellValue value;
  const TFormulaTextSettings settings = WithTexts(CheckOpen(), formulaReferenceMode_, omitRangeNameFormulas_);
  // The -1 stands for a position in the row that is not known; GetCellValueByIndex passes the real
  // one.
  Active().Cells.GetCellValueAndXF(row - 1, col - 1, -1, &settings, value, xf);
  return value;
}

TCellValue TXlsFile::GetCellValueOnSheet(int32_t sheet, int32_t row, int32_t col, int32_t& xf) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  TCellValue value;
  const TFormulaTextSettings settings = WithTexts(CheckOpen(), formulaReferenceMode_, omitRangeNameFormulas_);
  CheckSheet(sheet).Cells.GetCellValueAndXF(row - 1, col - 1, -1, &settings, value, xf);
  return value;
}

// Reads by position among the cells the row holds, not by column. With cells in columns B and E,
// index 2 reads E: At(1).Col() is 4, and position 1 goes along with it. A position outside the row
// raises InvalidColumn, where ColFromIndexOnSheet answers 0.
TCellValue TXlsFile::GetCellValueByIndex(int32_t sheet, int32_t row, int32_t index, int32_t& xf) const {
  CheckOpen();
  CheckRow(row);
  const TCellList& cells = CheckSheet(sheet).Cells;
  if (index < 1) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {-1});
  if (row - 1 >= cells.Count()) throw EArgumentOutOfRangeException("Index out of bounds");
  const TCellAndRowRecordList* r = cells.CellRow(row - 1);
  // A row without a cell list fails the same way as an index past its end, and the null test has
  // to come first.
  if (!r || index > r->Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidColumn, {-1});
  TCellValue value;
  const TFormulaTextSettings settings = WithTexts(CheckOpen(), formulaReferenceMode_, omitRangeNameFormulas_);
  cells.GetCellValueAndXF(row - 1, r->At(index - 1).Col(), index - 1, &settings, value, xf);
  return value;
}

int32_t TXlsFile::ColCountInRow(int32_t row) const {
  CheckOpen();
  return ColCountInRowOnSheet(activeSheet_ + 1, row);
}

// Counts the cells the row holds, not the last column used: cells in A and F give 2. It is the
// upper limit for the index of ColFromIndexOnSheet and GetCellValueByIndex.
int32_t TXlsFile::ColCountInRowOnSheet(int32_t sheet, int32_t row) const {
  CheckRow(row);
  const TCellList& cells = CheckSheet(sheet).Cells;
  // Rows past the end of the list are answered here, before CellRow is asked for them.
  if (row - 1 >= cells.Count()) return 0;
  const TCellAndRowRecordList* r = cells.CellRow(row - 1);
  return r ? r->Count() : 0;
}

int32_t TXlsFile::ColFromIndex(int32_t row, int32_t index) const {
  CheckOpen();
  return ColFromIndexOnSheet(activeSheet_ + 1, row, index);
}

// Gives the column, counted from 1, of the cell at a position, so 0 is free to mean that there is
// no such cell. With cells in B and E, index 2 gives 5 and index 3 gives 0.
int32_t TXlsFile::ColFromIndexOnSheet(int32_t sheet, int32_t row, int32_t index) const {
  CheckRow(row);
  const TCellList& cells = CheckSheet(sheet).Cells;
  if (row - 1 >= cells.Count() || !cells.HasRowRecord(row - 1)) return 0;
  const TCellAndRowRecordList* r = cells.CellRow(row - 1);
  if (!r || index < 1 || index > r->Count()) return 0;
  return r->At(index - 1).Col() + 1;
}

bool TXlsFile::GetRowCellColumns(int32_t row, std::vector<int32_t>& cols) const {
  const TCellAndRowRecordList* r = Active().Cells.CellRow(row - 1);
  // On false, cols keeps what it held before, so the caller must look at the result before using
  // the list.
  if (!r) return false;
  cols.resize(static_cast<size_t>(r->Count()));
  for (int32_t i = 0; i < r->Count(); ++i) cols[static_cast<size_t>(i)] = r->At(i).Col() + 1;
  return true;
}

// Drops the cells of a row the caller has finished with. It may do nothing, and the caller is not
// told.
void TXlsFile::ReleaseRowCells(int32_t row) {
  TCellList& cells = Active().Cells;
  // A formula may read any row: a sheet with formulas keeps them all.
  if (cells.FormulaCache().Count() > 0 || !cells.CellRow(row - 1)) return;
  cells.DetachRow(row - 1);
}

// Looks at the active sheet only, with the same test that makes ReleaseRowCells keep its rows.
bool TXlsFile::HasFormulaCells() const { return Active().Cells.FormulaCache().Count() > 0; }

// The list is returned by value, so changing it does not touch the sheet.
std::vector<TTableStyleTarget> TXlsFile::GetTableStyleTargets() const { return Active().Tables; }

TWbFormat TXlsFile::GetTableStyleFormat(const TTableStyleTarget& table, int32_t row, int32_t col,
                                        const TWbFormat& own) const {
  return TSheet::TableStyleFormat(*CheckOpen().Globals, table, row - 1, col - 1, own);
}

std::u16string TXlsFile::GetXFFormatString(int32_t xf) const {
  return Styles().GetCompiledFormat(xf).Format();
}

// The XF argument is ignored: the format comes from the XF stored with the cell.
TRichString TXlsFile::GetRichStringFromCellOnSheet(int32_t sheet, int32_t row, int32_t col, int32_t /*xf*/,
                                                   TUIColor& color) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TSheet& s = CheckSheet(sheet);
  int32_t cellXF = -1;
  TCellValue value;
  s.Cells.GetCellValueAndXF(row - 1, col - 1, -1, &kNoTexts, value, cellXF);
  // A cell with no XF, or with one past the end of the list, is shown through XF 0.
  if (cellXF < 0 || cellXF >= Styles().CellXFs.Count()) cellXF = 0;
  const TCellTextContext context(*CheckOpen().Globals, SheetHidesZeros(s));
  // Cleared first so that no colour from an earlier call is left in the caller's variable; empty
  // then means that the format gave none.
  color = TUIColor::Empty();
  return Styles().GetCompiledFormat(cellXF).FormatValueRich(value, color, &context);
}

TRichString TXlsFile::GetCellValueAndRichString(int32_t sheet, int32_t row, int32_t col, TCellValue& value,
                                                int32_t& xf, TUIColor& color) const {
  TRichString shown;
  GetCellValueAndShownText(sheet, row, col, value, xf, color, shown);
  return shown;
}

// Reads the cell once and gives both its value and its shown text, which spares the caller a
// second lookup. Unlike the text-only readers it passes full formula settings, since the value
// itself goes back to the caller.
void TXlsFile::GetCellValueAndShownText(int32_t sheet, int32_t row, int32_t col, TCellValue& value,
                                        int32_t& xf, TUIColor& color, TRichString& shown) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TSheet& s = CheckSheet(sheet);
  xf = -1;
  // The caller may use the same variables for many cells, so nothing of the previous cell may
  // remain.
  value.Clear();
  const TFormulaTextSettings settings = WithTexts(CheckOpen(), formulaReferenceMode_, omitRangeNameFormulas_);
  s.Cells.GetCellValueAndXF(row - 1, col - 1, -1, &settings, value, xf);
  // The fallback to XF 0 is made on a copy, so the caller still receives the XF as it was read, -1
  // included.
  int32_t cellXF = xf;
  if (cellXF < 0 || cellXF >= Styles().CellXFs.Count()) cellXF = 0;
  const TCellTextContext context(*CheckOpen().Globals, SheetHidesZeros(s));
  color = TUIColor::Empty();
  Styles().GetCompiledFormat(cellXF).FormatValueRichInto(value, color, &context, shown);
}

// The plain text a value of the sheet shows through the format of XF cellXF (-1: XF 0).
std::u16string TXlsFile::CellString(const TSheet& s, const TCellValue& value, int32_t cellXF) const {
  // An empty cell shows nothing, whatever its format says.
  if (!value.HasValue()) return {};
  const TCellTextContext context(*CheckOpen().Globals, SheetHidesZeros(s));
  const TCompiledNumberFormat& format = Styles().GetCompiledFormat(cellXF < 0 ? 0 : cellXF);
  // Numbers go straight to the formatter and text under a general format is returned as it is.
  // Only the remaining kinds of value, and text under another format, are converted for the engine
  // first.
  if (value.IsNumber()) return format.FormatNumber(value.AsNumber(), &context);
  if (value.IsString() && format.IsGeneral()) return value.AsRichString().Text();
  return format.FormatValue(TWbNumberFormat::ToFormatValue(value), &context);
}

std::u16string TXlsFile::GetStringFromCellOnSheet(int32_t sheet, int32_t row, int32_t col) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TSheet& s = CheckSheet(sheet);
  int32_t cellXF = -1;
  TCellValue value;
  // Only the text is wanted here, so no formula text is built.
  s.Cells.GetCellValueAndXF(row - 1, col - 1, -1, &kNoTexts, value, cellXF);
  return CellString(s, value, cellXF);
}

void TXlsFile::GetCellValueAndString(int32_t sheet, int32_t row, int32_t col, TCellValue& value, int32_t& xf,
                                     std::u16string& shown) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TSheet& s = CheckSheet(sheet);
  xf = -1;
  value.Clear();
  const TFormulaTextSettings settings = WithTexts(CheckOpen(), formulaReferenceMode_, omitRangeNameFormulas_);
  s.Cells.GetCellValueAndXF(row - 1, col - 1, -1, &settings, value, xf);
  // The XF goes on as read, and CellString itself turns -1 into XF 0, so the caller's xf stays
  // unchanged.
  shown = CellString(s, value, xf);
}

}  // namespace workbook
