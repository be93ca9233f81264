// The file object's windows and sheets: the active sheet and window, names, code names and
// identifiers of sheets, sheets inserted, copied (also from another file), cleared and deleted, the
// workbook's windows and the manual page breaks of the active sheet.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_style.h"
#include "workbook/charts/xlsx_chart_series.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/formula_transfer.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/sheet_name_text.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/code_name.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/xlsx/custom_xml.h"

namespace workbook {

namespace {

// Sheets a workbook holds at most (Excel counts 65531 in a file).
constexpr int32_t kMaxSheets = 65531;
// The last row and column a page break may stand at (0-based positions, the end included).
constexpr int32_t kMaxBreakRow = 1048576;
constexpr int32_t kMaxBreakCol = 16384;

// Restores the active sheet of a file when a copy ends, however it ends.
class TActiveSheetGuard {
 public:
  // Keeps the 1-based position, which is 0 when the file has no workbook; the destructor then does
  // nothing.
  explicit TActiveSheetGuard(TXlsFile& file) : file_(file), sheet_(file.GetActiveSheet()) {}
  // An exception that leaves a destructor ends the program, and this one may run while another
  // exception is already unwinding the copy. So the position is tested against the present sheet
  // count first, and a library error from the switch is swallowed.
  ~TActiveSheetGuard() {
    if (sheet_ >= 1 && sheet_ <= file_.GetSheetCount()) {
      try {
        file_.SetActiveSheet(sheet_);
      } catch (const EVadiDazException&) {  // NOLINT(bugprone-empty-catch) the sheet was checked above
      }
    }
  }
  TActiveSheetGuard(const TActiveSheetGuard&) = delete;
  TActiveSheetGuard& operator=(const TActiveSheetGuard&) = delete;

 private:
  TXlsFile& file_;
  int32_t sheet_;
};

}  // namespace

// The upper bound comes first and the lower one second, so a workbook without sheets goes from
// count - 1 = -1 to 0. With three sheets an index of 5 becomes 2.
void TXlsFile::ClampActiveSheet() {
  if (!workbook_) return;
  const int32_t count = workbook_->SheetCount();
  if (activeSheet_ >= count) activeSheet_ = count - 1;
  if (activeSheet_ < 0) activeSheet_ = 0;
}

// The field is 0-based and the public number 1-based. While a file is loading the number is given
// even though workbook_ may still be null; otherwise 0 means that no workbook is open.
int32_t TXlsFile::GetActiveSheet() const { return workbook_ || loading_ ? activeSheet_ + 1 : 0; }

// Takes a 1-based number and checks it before anything changes, so a bad number leaves the old
// sheet active. Sheet 3 is stored as index 2.
void TXlsFile::SetActiveSheet(int32_t sheet) {
  TWorkbook& book = CheckOpen();
  CheckIndexRange(sheet, 1, GetSheetCount(), u"ActiveSheet");
  // What a saved file opens on: the first window's active tab (a copy sharing the workbook keeps it).
  if (!sharesData_ && book.Globals->WindowCount() > 0) book.SetActiveSheet(0, sheet - 1);
  activeSheet_ = sheet - 1;
}

void TXlsFile::SetActiveSheetByName(const std::u16string& name) { SetActiveSheet(GetSheetIndex(name, true)); }

int32_t TXlsFile::GetWindowCount() const { return workbook_ ? workbook_->Globals->WindowCount() : 0; }

// Both numberings shift here: activeWindow_ is 1-based, while the workbook counts its windows and
// sheets from 0.
int32_t TXlsFile::GetWindowActiveSheet() const {
  TWorkbook& book = CheckOpen();
  CheckIndexRange(activeWindow_, 1, book.Globals->WindowCount(), u"Window");
  return book.GetWindowActiveSheet(activeWindow_ - 1) + 1;
}

// Changes the tab recorded for the window activeWindow_ names and leaves activeSheet_ alone, so
// later edits still go to the same sheet. SetActiveSheet does the reverse for editing and records
// its tab in the first window.
void TXlsFile::SetWindowActiveSheet(int32_t sheet) {
  TWorkbook& book = CheckOpen();
  CheckIndexRange(sheet, 1, GetSheetCount(), u"ActiveSheet");
  CheckIndexRange(activeWindow_, 1, book.Globals->WindowCount(), u"Window");
  book.SetActiveSheet(activeWindow_ - 1, sheet - 1);
}

// The version comes from the workbook's BOF record, and v2003 is the answer when there is none.
// The insert methods below pass it on with each new sheet.
TExcelFileFormat TXlsFile::GetLastSavedVersion() const {
  const TBOFRecord* bof = CheckOpen().Globals->Bof();
  return bof ? bof->GetExcelVersion() : TExcelFileFormat::v2003;
}

bool TXlsFile::GetIsTemplate() const { return CheckOpen().Globals->IsTemplate; }
void TXlsFile::SetIsTemplate(bool value) { CheckOpen().Globals->IsTemplate = value; }

// Hidden and very hidden sheets are both left out. Active() has to come first, since workbook_ is
// used after it without a test.
int32_t TXlsFile::GetVisibleSheetCount() const {
  Active();
  const TWorkbookGlobals& g = *workbook_->Globals;
  int32_t visible = 0;
  for (int32_t i = 0; i < g.GetBoundSheetCount(); ++i)
    if (g.GetSheetVisible(i) == TXlsSheetVisible::Visible) ++visible;
  return visible;
}

std::u16string TXlsFile::GetActiveSheetName() const {
  return CheckOpen().Globals->GetBoundSheetName(activeSheet_);
}

void TXlsFile::SetActiveSheetName(const std::u16string& name) { CheckOpen().RenameSheet(activeSheet_, name); }

std::u16string TXlsFile::GetActiveSheetCodeName() const { return Active().GetCodeName(); }

// A VBA project knows its sheets by their code names, so a workbook with macros refuses the change
// before the sheet is touched.
void TXlsFile::SetActiveSheetCodeName(const std::u16string& codeName) {
  TSheet& sheet = Active();
  if (workbook_->Globals->HasMacros()) RaiseXlsAdapterError(TXlsAdapterError::CantRenameCodeNameWithMacros);
  sheet.SetCodeName(codeName, true);
}

TGuid TXlsFile::GetActiveSheetGuid() const { return Active().Guid; }

void TXlsFile::GetExternSheetInfo(int32_t externSheet, bool& outside, std::u16string& fileName,
                                  std::u16string& firstSheet, std::u16string& lastSheet) const {
  TWorkbook& book = CheckOpen();
  // The three texts are emptied before the lookup, so that none still holds what the caller had in
  // it from an earlier call.
  fileName.clear();
  firstSheet.clear();
  lastSheet.clear();
  book.GetExternSheetInfo(externSheet, outside, fileName, firstSheet, lastSheet);
}

// The workbook's globals and each sheet hold their own list of windows, matched by index. A window
// is therefore added to all of them in one go; the new one, at the back of a sheet's list, then
// gets its view record for that kind of sheet.
void TXlsFile::AddWindow() {
  TWorkbook& book = CheckOpen();
  book.Globals->AddWindow();
  for (const std::unique_ptr<TSheet>& sheet : book.Sheets) {
    sheet->AddWindow();
    sheet->Windows.back()->EnsureWindow2(static_cast<int32_t>(sheet->SheetType()));
  }
}

// The count is tested before the number, so a workbook with one window gives the last window error
// whatever number is passed. The same 0-based index is then removed from the globals and from each
// sheet, which keeps their lists matched.
void TXlsFile::DeleteWindow(int32_t window) {
  TWorkbook& book = CheckOpen();
  const int32_t count = book.Globals->WindowCount();
  if (count <= 1) RaiseCoreError(TCoreError::LastWindowCantBeDeleted);
  CheckIndexRange(window, 1, count, u"SheetIndex");
  book.Globals->DeleteWindow(window - 1);
  for (const std::unique_ptr<TSheet>& sheet : book.Sheets) sheet->DeleteWindow(window - 1);
}

int32_t TXlsFile::GetSheetIndex(const std::u16string& name, bool raiseWhenMissing) const {
  return CheckOpen().GetSheetIndex(name, raiseWhenMissing);
}

// Gives the 1-based position of the first sheet with this identifier, or 0 when no sheet has it.
int32_t TXlsFile::GetSheetIndexByGuid(const TGuid& guid) const {
  Active();
  for (int32_t i = 0; i < workbook_->SheetCount(); ++i)
    if (workbook_->Sheet(i).Guid == guid) return i + 1;
  return 0;
}

TXlsSheetVisible TXlsFile::GetSheetVisibility(int32_t sheet) const {
  Active();
  return workbook_->Globals->GetSheetVisible(sheet - 1);
}

// Inserts count sheets before a 1-based position, where one past the last sheet appends. A
// copyFrom of 0 asks for empty sheets. Within the workbook one call does all the copies; from
// another file each sheet is inserted empty and then filled.
void TXlsFile::InsertAndCopySheets(int32_t copyFrom, int32_t insertBefore, int32_t count,
                                   const TXlsFile* source) {
  TWorkbook& book = CheckOpen();
  Active();
  // Naming this very file as the source means a copy within the workbook, so it takes the same
  // path as no source.
  if (source == this) source = nullptr;
  const int32_t sheets = GetSheetCount();
  CheckIndexRange(copyFrom, 0, source ? source->GetSheetCount() : sheets, u"SheetFrom");
  CheckIndexRange(insertBefore, 1, sheets + 1, u"SheetDest");
  // The limit is what is left up to kMaxSheets: a workbook with 3 sheets takes at most 65528 more.
  CheckIndexRange(count, 1, kMaxSheets - sheets, u"SheetCount");
  recalcPending_ = true;
  const TExcelFileFormat version = GetLastSavedVersion();
  if (!source) {
    // A copyFrom of 0 turns into -1 here, the same value the calls for empty sheets pass.
    book.InsertSheets(true, copyFrom - 1, insertBefore - 1, count, nullptr, version);
    // Chooses the same position again after the insertion, which also brings the first window's
    // recorded tab in line with it.
    SetActiveSheet(activeSheet_ + 1);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    // The position moves on with i, so the copies stand in order: three sheets inserted before
    // sheet 2 become sheets 2, 3 and 4.
    book.InsertSheets(false, -1, insertBefore - 1 + i, 1, nullptr, version);
    if (copyFrom < 1) continue;
    // CopySheetContentFrom fills the active sheet, so the new sheet has to be active during the
    // copy. The guard puts the former position back at the end of each pass, also when the copy
    // throws.
    TActiveSheetGuard restore(*this);
    SetActiveSheet(insertBefore + i);
    CopySheetContentFrom(*source, copyFrom);
  }
}

// Copies the listed sheets of another file in the order of the list. The source and all the
// numbers are checked before the first insertion, so a bad one leaves the workbook as it was. An
// empty list does nothing.
void TXlsFile::CopySheetsFromFile(const std::vector<int32_t>& sheets, int32_t insertBefore,
                                  const TXlsFile* source) {
  TWorkbook& book = CheckOpen();
  Active();
  if (source == nullptr || source == this) RaiseCoreError(TCoreError::WorkbookParameterNull);
  if (sheets.empty()) return;
  for (int32_t n : sheets) CheckIndexRange(n, 1, source->GetSheetCount(), u"SheetFrom");
  CheckIndexRange(insertBefore, 1, GetSheetCount() + 1, u"SheetDest");
  CheckIndexRange(static_cast<int32_t>(sheets.size()) + GetSheetCount(), 1, WbConsts::MaxColumnCount,
                  u"SheetCount");
  recalcPending_ = true;
  TActiveSheetGuard restore(*this);
  const TExcelFileFormat version = GetLastSavedVersion();
  const int32_t n = static_cast<int32_t>(sheets.size());
  // Placeholder names first, so no final name clashes while the copies are renamed.
  for (int32_t i = 0; i < n; ++i) {
    book.InsertSheets(false, -1, insertBefore - 1 + i, 1, nullptr, version);
    SetActiveSheet(insertBefore + i);
    SetActiveSheetName(u"#&#&__#$$$$$_" + rtl::IntToStr(i));
  }
  for (int32_t i = 0; i < n; ++i) {
    SetActiveSheet(insertBefore + i);
    SetActiveSheetName(source->GetSheetName(sheets[static_cast<size_t>(i)]));
  }
  // Content comes last, when all the copies have their final names. Formulas are said in this
  // workbook's terms as they arrive, so a formula in the first copy that refers to the second one
  // finds that sheet here.
  for (int32_t i = 0; i < n; ++i) {
    SetActiveSheet(insertBefore + i);
    CopySheetContentFrom(*source, sheets[static_cast<size_t>(i)]);
  }
}

// Fills the active sheet from a 1-based sheet of the source, so the caller must have inserted,
// named and activated it beforehand. The steps depend on their order: defined names, then a new
// sheet object, then the cells written into that object, then the chart links.
void TXlsFile::CopySheetContentFrom(const TXlsFile& source, int32_t sourceSheet) {
  TWorkbook& book = CheckOpen();
  TWorkbook& from = source.CheckOpen();
  const TSheet& original = from.Sheet(sourceSheet - 1);
  const std::u16string sourceName = from.Globals->GetBoundSheetName(sourceSheet - 1);
  const std::u16string destName = book.Globals->GetBoundSheetName(activeSheet_);
  // The sheet's own names first, so that the copied cells' formulas find them. From another workbook
  // their formulas are said in this workbook's terms as the cells' formulas are (the copy for the source
  // sheet, #REF! for a sheet or name this workbook lacks); within this one the copy's name replaces the
  // source sheet's.
  const TFormulaTransfer transfer{&from, &book, sourceSheet, activeSheet_ + 1, true};
  for (int32_t i = 1; i <= source.GetNamedRangeCount(); ++i) {
    TXlsNamedRange name = source.GetNamedRange(i);
    // Names that belong to the whole workbook or to another sheet are passed over; the rest are
    // given the copy's number.
    if (name.NameSheetIndex != sourceSheet) continue;
    name.NameSheetIndex = activeSheet_ + 1;
    try {
      const TParsedTokenList& tokens = from.Globals->Names.GetItem(i - 1)->Tokens();
      // Within one workbook, or where a name has no tokens, changing the sheet name in the text is
      // enough. Otherwise the tokens refer to the source's tables and have to be transferred.
      if (&from == &book || tokens.Count() == 0) {
        name.RangeFormula = RenameSheetInFormulaText(name.RangeFormula, sourceName, destName);
      } else {
        // The transfer changes the tokens in place, so it works on a clone and leaves the source's
        // name as it was.
        std::unique_ptr<TParsedTokenList> copy = tokens.Clone(false, nullptr);
        TransferTokens(*copy, transfer);
        name.RangeFormula = TFormulaConvertInternalToText::FormulaToText(
            *copy, 0, 0, &book, nullptr, formulaReferenceMode_ == TReferenceStyle::R1C1);
      }
      AddNamedRange(name);
    } catch (const EVadiDazException& e) {
      // The try block stands inside the loop, so a name that fails is reported and the remaining
      // names and the sheet itself are still copied.
      ReportRecoverableError(std::make_unique<TVadiDazErrorInfo>(
          0, u"A defined name of the copied sheet is left out: " + e.Message()));
    }
  }
  // The source sheet's settings, rows, columns, notes, pictures and tables, formats made this
  // workbook's own.
  TSheetCopyContext context;
  context.DestGlobals = book.Globals.get();
  context.DestSheetIndex = activeSheet_;
  context.DestWorkbook = &book;
  TWorkbookGlobals* sourceGlobals = from.Globals.get();
  TWorkbookGlobals* destGlobals = book.Globals.get();
  // A format index counts in the source's own table, so each one is imported into this workbook
  // and replaced by its index here.
  context.MapXF = [destGlobals, sourceGlobals](int32_t xf) {
    return destGlobals->ImportCellXF(*sourceGlobals, xf);
  };
  std::unique_ptr<TSheet> copy = original.CopyTo(context);
  // The copy must have as many windows as this workbook, and at least one, because windows are
  // addressed by the same index in all sheets.
  copy->SetWindowCount(std::max(book.Globals->WindowCount(), 1));
  // Excel treats selected sheets as a group and edits them together, so the copy starts unselected
  // in all its windows.
  for (int32_t w = 0; w < copy->WindowCount(); ++w) copy->SetSheetSelected(w, false);
  // This destroys the sheet object that stood here, so a TSheet reference taken earlier must not
  // be used after it. The sheets are bound again because the list has changed.
  book.Sheets[static_cast<size_t>(activeSheet_)] = std::move(copy);
  book.BindSheets();
  // The cells again through the range copy, which says their formulas again in this workbook's terms.
  const TXlsCellRange whole = TXlsCellRange::Create(1, 1, WbConsts::MaxRowCount, WbConsts::MaxColumnCount);
  // Has to come after the new object is in place, since cells written earlier would have gone with
  // the old one.
  InsertAndCopyRange(whole, 1, 1, 1, 0, 4, &source, sourceSheet);
  // The charts' links, read against the source, said again here with the copy's name for the source
  // sheet.
  if (&from != &book)
    book.TakeCopiedChartLinks(
        activeSheet_, from, [&](const TParsedTokenList& tokens) -> std::unique_ptr<TParsedTokenList> {
          try {
            // Goes through text: the link is written out against the source, the source sheet's
            // name is replaced, and the result is parsed against this workbook. With Data copied
            // to a sheet named Copy, a link to Data!A1 becomes one to Copy!A1.
            const std::u16string text = RenameSheetInFormulaText(
                TFormulaConvertInternalToText::FormulaToText(tokens, 0, 0, &from, nullptr), sourceName,
                destName);
            return ParseChartLinkFormula(&book, activeSheet_ + 1, text);
          } catch (const EVadiDazException&) {
            // A link that can't be said here gives null instead of an exception, so it doesn't end
            // the copy.
            return nullptr;
          }
        });
}

// Builds a chart with a single group, puts it on a new chart sheet and makes that sheet active.
// The sheet and the caller share the returned chart, so changes made through the result show in
// the sheet.
std::shared_ptr<TXlsxChartSpace> TXlsFile::AddChartSheet(int32_t position, TChartType chartType,
                                                         int32_t chartStyle) {
  TWorkbook& book = CheckOpen();
  Active();
  CheckIndexRange(position, 1, GetSheetCount() + 1, u"SheetDest");
  auto chart = std::make_shared<TXlsxChartSpace>();
  chart->Date1904 = book.Globals->Dates1904;
  chart->Style = StoredChartStyle(chartStyle);
  chart->Chart = std::make_unique<TXlsxChartChartRecord>();
  chart->Chart->PlotArea = std::make_unique<TXlsxChartPlotArea>();
  // The plot area needs a definite kind for its group, so None becomes Bar.
  const TChartType kind = chartType == TChartType::None ? TChartType::Bar : chartType;
  chart->Chart->PlotArea->ChartGroups.push_back(
      std::make_unique<TXlsxChartDefinition>(kind, ChartGroupElement(kind)));
  auto sheet = std::make_unique<TWbChart>(book.Globals.get());
  sheet->Guid = NewRandomGuid();
  sheet->XlsxCharts.push_back(chart);
  sheet->EnsureDefaults();
  recalcPending_ = true;
  book.InsertSheets(true, -1, position - 1, 1, std::move(sheet), GetLastSavedVersion());
  // A chart sheet's directory entry says so.
  TBoundSheetRecord& entry = book.Globals->BoundSheets.Get(position - 1);
  // Keeps the low byte and replaces the high one, which holds the sheet's type: 0x0001 becomes
  // 0x0201.
  entry.OptionFlags = static_cast<uint16_t>((entry.OptionFlags & 0xFF) | 0x0200);
  chart->SheetNumber = position;
  SetActiveSheet(position);
  return chart;
}

void TXlsFile::ClearSheet() {
  TWorkbook& book = CheckOpen();
  TSheet& sheet = Active();
  recalcPending_ = true;
  // The empty sheet is made from the old one, so this must happen before the list entry is
  // replaced. After that replacement the reference sheet is dead.
  std::unique_ptr<TSheet> empty = sheet.RecreateEmpty();
  empty->SetWindowCount(std::max(book.Globals->WindowCount(), 1));
  book.Sheets[static_cast<size_t>(activeSheet_)] = std::move(empty);
  book.BindSheets();
}

// Deletes count sheets from a 1-based position and keeps a sensible sheet active. All the checks
// come before the deletion, and a count of 0 ends quietly once the position has been found valid.
void TXlsFile::DeleteSheet(int32_t first, int32_t count) {
  TWorkbook& book = CheckOpen();
  Active();
  const int32_t sheets = GetSheetCount();
  if (first < 1 || first > sheets)
    RaiseXlsAdapterError(TXlsAdapterError::InvalidSheetNumber, {first, 1, sheets});
  if (count == 0) return;
  if (count > sheets - first + 1)
    RaiseXlsAdapterError(TXlsAdapterError::DeletingTooManySheets, {first, first + count - 1, sheets});
  // After the tests above this one still catches a negative count.
  CheckIndexRange(count, 0, sheets - first + 1, u"SheetCount");
  // The count reaches the number of sheets just when first is 1 and all are named; at least one
  // sheet has to stay.
  if (count >= sheets) RaiseXlsAdapterError(TXlsAdapterError::NoVisibleSheets);
  recalcPending_ = true;
  const int32_t active = activeSheet_ + 1;
  // Tells how many deleted sheets stood before the active one. With sheet 5 active, deleting 2 and
  // 3 gives min(3, 2) = 2 and the same sheet is now 3. With sheet 3 active, deleting 2 to 4 gives
  // min(1, 3) = 1, which leads to position 2, the sheet that followed the deleted ones.
  const int32_t shift = std::min(active - first, count);
  book.DeleteSheets(first - 1, count);
  const int32_t left = GetSheetCount();
  if (shift > 0) {
    int32_t chosen = active - shift;
    if (chosen > left) chosen = left;
    if (chosen < 1) chosen = 1;
    SetActiveSheet(chosen);
  }
  // Covers the case where the active sheet was the first one deleted, so shift is 0 and the
  // position stays unless it now lies past the end. Deleting the active sheet 5 of 5 makes sheet 4
  // active.
  if (activeSheet_ + 1 > left) SetActiveSheet(left);
}

bool TXlsFile::GetSheetSelected(int32_t sheet) const {
  TSheet& s = CheckSheet(sheet);
  CheckIndexRange(activeWindow_, 1, std::max(workbook_->Globals->WindowCount(), 1), u"Window");
  // Although this is a getter, it brings the sheet's window count in line with the workbook's, so
  // that the index read next exists.
  s.SetWindowCount(std::max(workbook_->Globals->WindowCount(), 1));
  return s.GetSheetSelected(activeWindow_ - 1);
}

void TXlsFile::SetSheetSelected(int32_t sheet, bool selected) {
  TSheet& s = CheckSheet(sheet);
  CheckIndexRange(activeWindow_, 1, std::max(workbook_->Globals->WindowCount(), 1), u"Window");
  // The count is set before the write for the same reason as in the getter: the sheet must have an
  // entry for this window.
  s.SetWindowCount(std::max(workbook_->Globals->WindowCount(), 1));
  s.SetSheetSelected(activeWindow_ - 1, selected);
}

namespace {

// Both ends are allowed: 0 and 1048576 pass, -1 and 1048577 raise an error.
void CheckBreakRow(int32_t row) {
  if (row < 0 || row > kMaxBreakRow) RaiseCoreError(TCoreError::InvalidRowIndex, {row});
}
void CheckBreakCol(int32_t col) {
  if (col < 0 || col > kMaxBreakCol) RaiseCoreError(TCoreError::InvalidColumnIndex, {col});
}

}  // namespace

bool TXlsFile::HasHPageBreak(int32_t row) const {
  TSheet& sheet = Active();
  CheckBreakRow(row);
  return sheet.SheetGlobals.HPageBreaks.HasBreak(row);
}

bool TXlsFile::HasVPageBreak(int32_t col) const {
  TSheet& sheet = Active();
  CheckBreakCol(col);
  return sheet.SheetGlobals.VPageBreaks.HasBreak(col);
}

// The position goes to the list as it is, without the step from 1-based to 0-based that sheet
// numbers get. The test, delete and column methods do the same, so a break is found again under
// the number it was added with.
void TXlsFile::InsertHPageBreak(int32_t row, bool staysOnInsert) {
  TSheet& sheet = Active();
  CheckBreakRow(row);
  sheet.SheetGlobals.HPageBreaks.AddBreak(row, staysOnInsert);
}

void TXlsFile::InsertVPageBreak(int32_t col, bool staysOnInsert) {
  TSheet& sheet = Active();
  CheckBreakCol(col);
  sheet.SheetGlobals.VPageBreaks.AddBreak(col, staysOnInsert);
}

void TXlsFile::DeleteHPageBreak(int32_t row) {
  TSheet& sheet = Active();
  CheckBreakRow(row);
  sheet.SheetGlobals.HPageBreaks.DeleteBreak(row);
}

void TXlsFile::DeleteVPageBreak(int32_t col) {
  TSheet& sheet = Active();
  CheckBreakCol(col);
  sheet.SheetGlobals.VPageBreaks.DeleteBreak(col);
}

}  // namespace workbook
