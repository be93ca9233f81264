// TXLSFile: rows and columns, automatic fitting, structure changes, page breaks, view and print settings
// and the autofilter of the active sheet.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/rtl/convert.h"
#include "xls_compact/number_format.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/print_records.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/xls_file.h"

namespace xls_compact {

// ---------------------------------------------------------------- font measuring

namespace {

// Built-in metrics: a line takes 1.275 times the font size (12.75 pt for 10 pt), characters average
// 0.55 of the size in width.
class TBuiltInFontMeasuring : public IXlsFontMeasuring {
 public:
  // Size20 counts twentieths of a point, so the result comes out in twips: size 200 (10 pt) gives
  // 255. The tiny subtraction keeps a product that lands a hair above a whole number from being
  // rounded up to the next twip.
  int LineHeightTwips(const TWbFont& font) override {
    return static_cast<int>(std::ceil(font.Size20 * 1.275 - 1e-9));
  }
  // The result is in pixels at 96 per inch: ten characters at 10 pt give 10 * 10 * 0.55 * 96 / 72,
  // about 73.3, and bold adds a tenth. Length is counted in UTF-16 units, so a surrogate pair
  // counts as two characters.
  double TextWidth96(std::u16string_view text, const TWbFont& font) override {
    const double points = font.Size20 / 20.0;
    const double bold = font.Style.Contains(flsBold) ? 1.1 : 1.0;
    return static_cast<double>(text.size()) * points * 0.55 * bold * 96.0 / 72.0;
  }
};

// The mutex is a function-local static, so it is built on first use and also works when called
// during the start-up of other static objects. It guards the slot below, not the measuring calls
// themselves.
std::mutex& MeasuringLock() {
  static std::mutex m;
  return m;
}

// Read or write the slot only while holding MeasuringLock; the returned reference is to the shared
// pointer itself, not to a copy.
std::shared_ptr<IXlsFontMeasuring>& MeasuringSlot() {
  static std::shared_ptr<IXlsFontMeasuring> slot;
  return slot;
}

}  // namespace

// Passing null empties the slot, and the next GetXlsFontMeasuring then puts the built-in metrics
// back. A caller that already holds the previous object keeps using it.
void SetXlsFontMeasuring(std::shared_ptr<IXlsFontMeasuring> measuring) {
  std::lock_guard<std::mutex> lock(MeasuringLock());
  MeasuringSlot() = std::move(measuring);
}

// The built-in metrics are created the first time they are needed. Returning a shared pointer
// keeps the object alive for the caller even if another one is set meanwhile, but calls on it run
// outside the lock.
std::shared_ptr<IXlsFontMeasuring> GetXlsFontMeasuring() {
  std::lock_guard<std::mutex> lock(MeasuringLock());
  if (!MeasuringSlot()) MeasuringSlot() = std::make_shared<TBuiltInFontMeasuring>();
  return MeasuringSlot();
}

namespace {

// The height a cell's text needs: its lines (line feeds; wrapped text by the column's width) in its
// format's font, the text being the value as its number format shows it.
class TMeasuredRowHeight : public TRowHeightCalc {
 public:
  // The measuring object is fetched once here, so one fitting pass uses the same metrics
  // throughout even if SetXlsFontMeasuring is called during it. The file and sheet are held by
  // reference and must outlive the calculator.
  TMeasuredRowHeight(TXLSFile& file, TWorkSheet& sheet)
      : file_(file), sheet_(sheet), measuring_(GetXlsFontMeasuring()) {}
  // Row and Col are 1-based, while the cell list is 0-based. The passed text only tells whether
  // the cell is empty; what gets measured is the cell's value read again and rendered through its
  // number format. The result is in twips, the line height times the number of lines.
  int CalcCellHeight(int Row, int Col, std::u16string_view text, int XF, double, double) override {
    // A negative XF means no format was given: the cell list is asked for the default at that
    // position, and 15 is used if that is negative too. With Col at 0 there is no cell to ask
    // about, so 15 applies directly.
    if (XF < 0 && Col > 0) XF = sheet_.CellList().DefaultFormat(Row - 1, Col - 1);
    if (XF < 0) XF = 15;
    const TWbFormat fmt = file_.GetFormatList(XF);
    const int line = measuring_->LineHeightTwips(fmt.Font);
    // An empty cell, or a call for the row as a whole with no column, needs one line of the
    // format's font. Returning here also keeps Col - 1 from reaching the cell list as a negative
    // index.
    if (Col <= 0 || text.empty()) return line;
    uint32_t color = 0;
    int xf = -1;
    bool formula = false;
    const TXlsVariant v = sheet_.CellList().GetValueX2(Row - 1, Col - 1, xf, formula);
    const std::u16string shown =
        file_.CompiledFormatOfXF(XF).Render(XlsToVariant(v), file_.GetOptions1904Dates(), color);
    int lines = 1;
    // Column widths are in 1/256 of a character. At 7 pixels per character plus 5 of padding, a
    // width of 2560 becomes 10 * 7 + 5 = 75 pixels.
    const int width96 = static_cast<int>(sheet_.RowColSettings().GetColWidth(Col - 1) / 256.0 * 7 + 5);
    size_t start = 0;
    lines = 0;
    // The loop runs once more than there are line feeds, so a trailing line feed adds an empty
    // line: "a", line feed, "b", line feed counts as three lines.
    while (true) {
      const size_t lf = shown.find(u'\n', start);
      const std::u16string_view part =
          std::u16string_view(shown).substr(start, lf == std::u16string::npos ? lf : lf - start);
      // Without wrapping, each part between line feeds is one line however long it is.
      int partLines = 1;
      if (fmt.WrapText && width96 > 0) {
        const double w = measuring_->TextWidth96(part, fmt.Font);
        // Wrapped lines are estimated from total width, not from word breaks: 150 pixels of text
        // in a 75 pixel column make 2 lines, 151 make 3. The minimum of 1 keeps an empty part,
        // whose width is 0, counted as a line.
        partLines = std::max(1, static_cast<int>(std::ceil(w / width96)));
      }
      lines += partLines;
      if (lf == std::u16string::npos) break;
      start = lf + 1;
    }
    return line * std::max(lines, 1);
  }

 private:
  TXLSFile& file_;
  TWorkSheet& sheet_;
  std::shared_ptr<IXlsFontMeasuring> measuring_;
};

// Finds the column width a cell needs by rendering its value with its number format and measuring
// the whole result as a single line. Line feeds and wrapping are not taken into account, unlike in
// TMeasuredRowHeight.
class TMeasuredColWidth : public TColWidthCalc {
 public:
  TMeasuredColWidth(TXLSFile& file, TWorkSheet& sheet)
      : file_(file), sheet_(sheet), measuring_(GetXlsFontMeasuring()) {}
  int CalcCellWidth(int Row, int Col, std::u16string_view, int XF, double, double) override {
    if (XF < 0) XF = 15;
    const TWbFormat fmt = file_.GetFormatList(XF);
    uint32_t color = 0;
    int xf = -1;
    bool formula = false;
    // The value is read again from the cell list, since the text handed in is not used. The xf and
    // formula outputs are required by the call and ignored afterwards.
    const TXlsVariant v = sheet_.CellList().GetValueX2(Row - 1, Col - 1, xf, formula);
    const std::u16string shown =
        file_.CompiledFormatOfXF(XF).Render(XlsToVariant(v), file_.GetOptions1904Dates(), color);
    // The 5 pixels are the same padding the row height calculation counts for a column.
    const double pixels = measuring_->TextWidth96(shown, fmt.Font) + 5;
    // Pixels go back to 1/256 of a character at 7 pixels each, rounded up so that the text is not
    // cut: 73.3 + 5 pixels gives about 2865.
    return static_cast<int>(std::ceil(pixels / 7.0 * 256.0));
  }

 private:
  TXLSFile& file_;
  TWorkSheet& sheet_;
  std::shared_ptr<IXlsFontMeasuring> measuring_;
};

}  // namespace

// ---------------------------------------------------------------- rows and columns

int TXLSFile::GetColumnWidth(int aCol) {
  // Row and column numbers in these public methods are 1-based and RowColSettings is 0-based,
  // hence the subtraction here and in the methods below. With no active worksheet, a getter
  // returns a fixed fallback instead of failing.
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetColWidth(aCol - 1) : 0;
}

int TXLSFile::GetColumnWidthHiddenIsZero(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetColWidth(aCol - 1, true) : 0;
}

int TXLSFile::GetRowHeight(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetRowHeight(aRow - 1) : 0;
}

int TXLSFile::GetRowHeightHiddenIsZero(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetRowHeight(aRow - 1, true) : 0;
}

// Reanchor comes after the new width is stored, and the row height and hidden setters follow the
// same order. It is called even when there is no active worksheet.
void TXLSFile::SetColumnWidth(int aCol, int value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetColWidth(aCol - 1, value);
  Reanchor();
}

void TXLSFile::SetRowHeight(int aRow, int value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetRowHeight(aRow - 1, value);
  Reanchor();
}

bool TXLSFile::GetRowHidden(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws && ws->RowColSettings().GetRowHidden(aRow - 1);
}

// Columns outside 1 to 256, the width of an XLS sheet, are reported as not hidden without asking
// the settings.
bool TXLSFile::GetColumnHidden(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws && aCol >= 1 && aCol <= 256 && ws->RowColSettings().GetColHidden(aCol - 1);
}

void TXLSFile::SetRowHidden(int aRow, bool value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetRowHidden(aRow - 1, value);
  Reanchor();
}

// A column outside 1 to 256 is ignored silently, and Reanchor is then not called either.
void TXLSFile::SetColumnHidden(int aCol, bool value) {
  if (aCol < 1 || aCol > 256) return;
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetColHidden(aCol - 1, value);
  Reanchor();
}

int TXLSFile::GetDefaultColWidth() {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().FDefColWidth : 10;
}

// The fallback of 255 twips is 12.75 pt, the same height the built-in metrics give for one line of
// a 10 pt font.
int TXLSFile::GetDefaultRowHeight() {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().FDefRowHeight : 255;
}

// With no active worksheet the answer is true, so a row counts as automatic by default.
bool TXLSFile::GetAutoRowHeight(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return !ws || ws->Cells().RowList().IsAutoRowHeight(aRow - 1);
}

// A row without an entry in the row list is left alone; the call does not create one to hold the
// flag.
void TXLSFile::SetAutoRowHeight(int aRow, bool value) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (ws && ws->Cells().RowList().HasRow(aRow - 1)) ws->Cells().RowList().AutoRowHeight(aRow - 1, value);
}

// With no active worksheet this returns -1, whereas GetRowFormat returns 0, so a caller cannot
// test both for the same value.
int TXLSFile::GetColumnFormat(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetColFormat(aCol - 1) : -1;
}

int TXLSFile::GetRowFormat(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetRowFormat(aRow - 1) : 0;
}

void TXLSFile::SetColumnFormat(int aCol, int value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetColFormat(aCol - 1, value);
}

void TXLSFile::SetRowFormat(int aRow, int value) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->RowColSettings().SetRowFormat(aRow - 1, value);
}

bool TXLSFile::HasRowEntry(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws && ws->Cells().RowList().HasRow(aRow - 1);
}

// Find demands an output for the position it found; only its yes or no answer is used here.
bool TXLSFile::HasColumnEntry(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  int index;
  return ws && ws->ColInfo().Find(aCol - 1, index);
}

int TXLSFile::GetRowOutlineLevel(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetRowOutlineLevel(aRow - 1) : 0;
}

// FirstRow and LastRow are both included: 3 to 5 sets the level on 0-based rows 2, 3 and 4. A
// reversed range returns before EnsureGuts and so leaves the sheet untouched.
void TXLSFile::SetRowOutlineLevel(int FirstRow, int LastRow, int Level) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws || LastRow < FirstRow) return;
  ws->EnsureGuts();
  TRowColSettings settings = ws->RowColSettings();
  for (int r = FirstRow; r <= LastRow; ++r) settings.SetRowOulineLevel(r - 1, Level);
}

int TXLSFile::GetColOutlineLevel(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->RowColSettings().GetColOutlineLevel(aCol - 1) : 0;
}

// Works as SetRowOutlineLevel does, with an inclusive range of 1-based columns.
void TXLSFile::SetColOutlineLevel(int FirstCol, int LastCol, int Level) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws || LastCol < FirstCol) return;
  ws->EnsureGuts();
  TRowColSettings settings = ws->RowColSettings();
  for (int c = FirstCol; c <= LastCol; ++c) settings.SetColOulineLevel(c - 1, Level);
}

// Takes 0-based rows and an explicit sheet, so that AutofitRow and AutofitRowsOnWorkbook can share
// it. Object coordinates are restored after the heights are recalculated, because the new heights
// move the cells the objects sit on.
void TXLSFile::ApplyAutofit(TWorkSheet& ws, int row1, int row2, bool all, bool keepAuto, double adjustment) {
  TMeasuredRowHeight calc(*this, ws);
  ws.RowColSettings().RecalcRowHeights(calc, row1, row2, all, keepAuto, adjustment);
  ws.RestoreObjectCoords();
}

void TXLSFile::AutofitRow(int row1, int row2, bool AutofitNotAutofittingRows, bool keepHeightAutomatic,
                          double adjustment) {
  if (TWorkSheet* ws = ActiveWorkSheet())
    ApplyAutofit(*ws, row1 - 1, row2 - 1, AutofitNotAutofittingRows, keepHeightAutomatic, adjustment);
}

void TXLSFile::AutofitCol(int Col1, int Col2, bool IgnoreStrings, double Adjustment) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  TMeasuredColWidth calc(*this, *ws);
  // IgnoreStrings and the adjustment are applied by RecalcColWidths; the calculator only answers
  // for one cell at a time.
  ws->RowColSettings().RecalcColWidths(calc, Col1 - 1, Col2 - 1, IgnoreStrings, Adjustment);
  ws->RestoreObjectCoords();
}

// Goes through every sheet of the book and fits the worksheets; entries that are not worksheets
// give null and are skipped.
void TXLSFile::AutofitRowsOnWorkbook(bool AutofitNotAutofittingRows, bool KeepSizesAutomatic,
                                     double Adjustment) {
  TWorkbook& book = Book();
  const int saved = FActiveSheet;
  for (int i = 0; i < book.SheetCount(); ++i) {
    if (TWorkSheet* ws = book.WorkSheet(i)) {
      // FActiveSheet is 1-based. It follows the loop so that whatever is reached through the file
      // object sees the sheet being fitted as the active one, and it is put back after the last
      // sheet.
      FActiveSheet = i + 1;
      // Rows 0 to 65535 are the full height of an XLS sheet.
      ApplyAutofit(*ws, 0, 65535, AutofitNotAutofittingRows, KeepSizesAutomatic, Adjustment);
    }
  }
  FActiveSheet = saved;
}

// ---------------------------------------------------------------- structure

// Rows and columns are inserted, copied and deleted on worksheets; on a chart or other kept sheet these do
// nothing (a sheet number outside the workbook still raises).
bool TXLSFile::ActiveSheetIsKeptSheet() {
  // A missing sheet gives false, so the caller goes on to the workbook call with that sheet number
  // instead of returning quietly.
  TSheet* s = ActiveAnySheet();
  return s && !s->IsWorksheet();
}

// The row numbers are shifted to 0-based but aCount is a quantity and is not. The four zeros stand
// in the column arguments, so the shared workbook method works on rows only. The modified flag is
// set after the call, so an exception leaves it as it was.
void TXLSFile::InsertAndCopyRows(int FirstRow, int LastRow, int DestRow, int aCount, bool OnlyFormulas) {
  if (ActiveSheetIsKeptSheet()) return;
  Book().InsertAndCopyRowsAndCols(FActiveSheet - 1, FirstRow - 1, LastRow - 1, DestRow - 1, aCount, 0, 0, 0,
                                  0, OnlyFormulas);
  IsFileModified = true;
}

// The mirror of InsertAndCopyRows: here the row arguments are zero and the column arguments are
// filled.
void TXLSFile::InsertAndCopyCols(int FirstCol, int LastCol, int DestCol, int aCount, bool OnlyFormulas) {
  if (ActiveSheetIsKeptSheet()) return;
  Book().InsertAndCopyRowsAndCols(FActiveSheet - 1, 0, 0, 0, 0, FirstCol - 1, LastCol - 1, DestCol - 1,
                                  aCount, OnlyFormulas);
  IsFileModified = true;
}

// The first row is shifted but the count is not: DeleteRows(3, 2) passes 2 and 2 and removes rows
// 3 and 4. The zero column count leaves columns alone.
void TXLSFile::DeleteRows(int aRow, int aCount) {
  if (ActiveSheetIsKeptSheet()) return;
  Book().DeleteRowsAndCols(FActiveSheet - 1, aRow - 1, aCount, 0, 0);
  IsFileModified = true;
}

void TXLSFile::DeleteCols(int aCol, int aCount) {
  if (ActiveSheetIsKeptSheet()) return;
  Book().DeleteRowsAndCols(FActiveSheet - 1, 0, 0, aCol - 1, aCount);
  IsFileModified = true;
}

namespace {
// Takes a 0-based row and returns the value of its first column as text, without applying the
// cell's number format.
std::u16string ColumnAText(TWorkSheet& ws, int row) {
  int xf;
  bool formula;
  return VariantToText(XlsToVariant(ws.CellList().GetValueX2(row, 0, xf, formula)));
}
}  // namespace

// Deletes each row whose column A text equals the mark exactly; a cell that merely contains the
// mark does not count.
void TXLSFile::DeleteMarkedRows(const std::u16string& Mark) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  // The scan goes from the bottom up because deleting a row moves the rows below it up. Going
  // down, the row after a deleted one would slip into its place and be skipped.
  for (int r = ws->CellList().Count() - 1; r >= 0; --r) {
    try {
      if (ColumnAText(*ws, r) == Mark) Book().DeleteRowsAndCols(FActiveSheet - 1, r, 1, 0, 0);
    } catch (const std::exception&) {
      // One row that cannot be read or deleted does not stop the scan.
    }
  }
  // The flag is set after every scan, even one that found no marked row.
  IsFileModified = true;
}

void TXLSFile::MakePageBreaks(const std::u16string& Mark) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  for (int r = ws->CellList().Count() - 1; r >= 0; --r) {
    try {
      if (ColumnAText(*ws, r) != Mark) continue;
      // The mark is cleared before the break is added. If clearing throws, the handler moves on to
      // the next row and this one keeps its mark and gets no break.
      ws->CellList().SetValueX2(r, 0, TXlsVariant::Null(), -1, nullptr, false);
      // The 0-based index goes in unshifted: a mark in row 5 has r = 4, which adds the same break
      // as InsertHPageBreak(4).
      ws->HPageBreaks().AddBreak(r);
    } catch (const std::exception&) {
      // One row's failure does not stop the scan.
    }
  }
}

// ---------------------------------------------------------------- page breaks

void TXLSFile::InsertHPageBreak(int aRow) {
  // Page break numbers are passed on as given, without the subtraction used for rows and columns
  // elsewhere. Insert, delete and query all do the same for both directions, so they agree with
  // each other.
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->HPageBreaks().AddBreak(aRow);
}

void TXLSFile::InsertVPageBreak(int aCol) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->VPageBreaks().AddBreak(aCol);
}

void TXLSFile::DeleteHPageBreak(int aRow) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->HPageBreaks().DeleteBreak(aRow);
}

void TXLSFile::DeleteVPageBreak(int aCol) {
  if (TWorkSheet* ws = ActiveWorkSheet()) ws->VPageBreaks().DeleteBreak(aCol);
}

bool TXLSFile::HasHPageBreak(int aRow) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws && ws->HPageBreaks().HasPageBreak(aRow);
}

bool TXLSFile::HasVPageBreak(int aCol) {
  TWorkSheet* ws = ActiveWorkSheet();
  return ws && ws->VPageBreaks().HasPageBreak(aCol);
}

// ---------------------------------------------------------------- view

TBaseRecord* TXLSFile::SheetRecord(uint16_t id) {
  // Finds a record on the active worksheet only; on a chart or other sheet it gives null and the
  // callers fall back to their defaults. AnySheetRecord is the variant for settings that every
  // sheet kind can hold.
  TWorkSheet* ws = ActiveWorkSheet();
  return ws ? ws->FindRecord(id) : nullptr;
}

TBaseRecord* TXLSFile::AnySheetRecord(uint16_t id) {
  TSheet* s = ActiveAnySheet();
  return s ? s->FindRecord(id) : nullptr;
}

namespace {
// The sheet's window settings on any sheet kind; none when the sheet has no whole WINDOW2 (a chart
// sheet's holds the 10 bytes before the zoom fields).
TWindow2Record* SheetWindow2(TSheet* s) {
  if (!s) return nullptr;
  // A worksheet hands over its own window record; for other sheet kinds the record is looked up
  // and must hold at least 10 bytes.
  if (s->IsWorksheet()) return static_cast<TWorkSheet*>(s)->Window2();
  auto* w = dynamic_cast<TWindow2Record*>(s->FindRecord(RecordId::Window2));
  return w && w->DataSize() >= 10 ? w : nullptr;
}

TPaneRecord* SheetPane(TSheet* s) {
  // A pane record shorter than 10 bytes counts as missing, so no field is read past its end.
  // FreezePanes then deletes it and inserts a full one.
  auto* pane = s ? dynamic_cast<TPaneRecord*>(s->FindRecord(RecordId::Pane)) : nullptr;
  return pane && pane->DataSize() >= 10 ? pane : nullptr;
}
}  // namespace

// Grid lines, headers and the zoom are window settings of every sheet kind (chart and macro sheets hold
// their own WINDOW2 and SCL).
bool TXLSFile::GetShowGridLines() {
  TWindow2Record* w = SheetWindow2(ActiveAnySheet());
  // Without a window record the grid lines are reported as shown; the setter has nothing to change
  // in that case and does nothing.
  return !w || w->ShowGridLines();
}

void TXLSFile::SetShowGridLines(bool value) {
  if (TWindow2Record* w = SheetWindow2(ActiveAnySheet())) w->SetShowGridLines(value);
}

bool TXLSFile::GetShowGridHeaders() {
  TWindow2Record* w = SheetWindow2(ActiveAnySheet());
  return !w || w->ShowGridHeaders();
}

void TXLSFile::SetShowGridHeaders(bool value) {
  if (TWindow2Record* w = SheetWindow2(ActiveAnySheet())) w->SetShowGridHeaders(value);
}

int TXLSFile::GetSheetZoom() {
  auto* r = dynamic_cast<TSCLRecord*>(AnySheetRecord(RecordId::Scl));
  // Zoom is reported as 100 percent when the SCL record is missing or shorter than its 4 bytes.
  return r && r->DataSize() >= 4 ? r->Zoom() : 100;
}

// The zoom lives in two places, the SCL record and the zoom fields of WINDOW2, and both are
// updated here so they do not disagree. GetSheetZoom reads only SCL.
void TXLSFile::SetSheetZoom(int value) {
  TSheet* s = ActiveAnySheet();
  if (!s) return;
  auto* r = dynamic_cast<TSCLRecord*>(s->FindRecord(RecordId::Scl));
  // A record too short to hold the zoom is deleted and replaced as if it were missing.
  if (!r || r->DataSize() < 4) {
    // A new SCL follows the window settings: before the panes and selections, or the code name.
    s->DeleteRecords(RecordId::Scl);
    r = static_cast<TSCLRecord*>(s->InsertRecordBefore(
        TSCLRecord::CreateFromData(value), {RecordId::Pane, RecordId::Selection, RecordId::CodeName}));
  }
  r->SetZoom(value);
  // A chart sheet's WINDOW2 has no zoom fields.
  if (TWindow2Record* w = SheetWindow2(s); w && w->DataSize() >= 14) w->SetSheetZoom(value);
}

// Panes are frozen and split on any sheet kind that has a window record.
void TXLSFile::FreezePanes(int Row, int Col) {
  TSheet* s = ActiveAnySheet();
  TWindow2Record* w = SheetWindow2(s);
  if (!w) return;
  // Row and Col name the first cell that still scrolls, so cell (1, 1) or anything before it means
  // nothing is frozen. Both flags are cleared and the pane record goes with them.
  if (Row <= 1 && Col <= 1) {
    w->SetIsFrozen(false);
    w->SetIsFrozenButNoSplit(false);
    s->DeleteRecords(RecordId::Pane);
    return;
  }
  // An existing pane is reused, which keeps its scroll position for the code below; only a missing
  // or short one is replaced by 10 zero bytes.
  TPaneRecord* pane = SheetPane(s);
  if (!pane) {
    s->DeleteRecords(RecordId::Pane);
    pane = static_cast<TPaneRecord*>(s->InsertRecordBefore(
        std::make_unique<TPaneRecord>(RecordId::Pane, TRecordData(10, 0)), {RecordId::Selection}));
  }
  // The number of frozen rows is one less than the first scrolling row: FreezePanes(3, 2) stores 2
  // rows and 1 column. The clamp keeps the values within 16 bits and turns a Row or Col below 1
  // into no split that way.
  const int rows = std::clamp(Row - 1, 0, 0xFFFF), cols = std::clamp(Col - 1, 0, 0xFFFF);
  pane->SetColSplit(static_cast<uint32_t>(cols));
  pane->SetRowSplit(static_cast<uint32_t>(rows));
  // The panes below and right of the split show from the split on, and at least from row and
  // column 1.
  pane->SetFirstVisibleRow(
      std::max<uint32_t>(pane->FirstVisibleRow(), static_cast<uint32_t>(std::max(rows, 1))));
  pane->SetFirstVisibleCol(
      std::max<uint32_t>(pane->FirstVisibleCol(), static_cast<uint32_t>(std::max(cols, 1))));
  // Called once the splits and the first visible cells are in place, since it works on the pane as
  // it now stands.
  pane->EnsureSelectedVisible();
  // Both flags are set together here and cleared together when unfreezing or splitting.
  // GetFrozenPanes and GetSplitWindow test IsFrozen to tell how the pane's numbers are meant.
  w->SetIsFrozen(true);
  w->SetIsFrozenButNoSplit(true);
}

// Returns the same cell that FreezePanes took, with (1, 1) for nothing frozen. A pane without the
// frozen flag is a plain split and also gives (1, 1).
void TXLSFile::GetFrozenPanes(int& Row, int& Col) {
  Row = Col = 1;
  TSheet* s = ActiveAnySheet();
  TWindow2Record* w = SheetWindow2(s);
  TPaneRecord* pane = SheetPane(s);
  if (!w || !w->IsFrozen() || !pane) return;
  Row = pane->RowSplit() + 1;
  Col = pane->ColSplit() + 1;
}

void TXLSFile::SplitWindow(int xOffset, int yOffset) {
  TSheet* s = ActiveAnySheet();
  TWindow2Record* w = SheetWindow2(s);
  if (!w) return;
  // Splitting starts afresh: the frozen flags are cleared and the old pane is dropped, so no
  // scroll position or row count from a frozen pane survives as a split offset. Offsets of 0 and 0
  // just remove the split.
  w->SetIsFrozen(false);
  w->SetIsFrozenButNoSplit(false);
  s->DeleteRecords(RecordId::Pane);
  if (xOffset == 0 && yOffset == 0) return;
  auto* pane = static_cast<TPaneRecord*>(s->InsertRecordBefore(
      std::make_unique<TPaneRecord>(RecordId::Pane, TRecordData(10, 0)), {RecordId::Selection}));
  pane->SetColSplit(static_cast<uint32_t>(std::clamp(xOffset, 0, 0xFFFF)));
  pane->SetRowSplit(static_cast<uint32_t>(std::clamp(yOffset, 0, 0xFFFF)));
  // The active pane is 0 when both directions are split, 2 when only yOffset is given and 1 when
  // only xOffset is given.
  pane->SetActivePane(xOffset && yOffset ? 0 : yOffset ? 2 : 1);
}

// Row and column splits share the same pane fields with frozen panes, so a frozen sheet reports 0
// and 0 here rather than its counts of frozen rows and columns.
void TXLSFile::GetSplitWindow(int& xOffset, int& yOffset) {
  xOffset = yOffset = 0;
  TSheet* s = ActiveAnySheet();
  TPaneRecord* pane = SheetPane(s);
  TWindow2Record* w = SheetWindow2(s);
  if (!pane || (w && w->IsFrozen())) return;
  xOffset = pane->ColSplit();
  yOffset = pane->RowSplit();
}

// ---------------------------------------------------------------- print settings

namespace {
// These defaults are reported for a margin whose record is missing or is not exactly 8 bytes long;
// SetMargins does not use them.
constexpr double kDefaultSideMargin = 0.7480314960629921;
constexpr double kDefaultTopMargin = 0.984251968503937;

// Raises for a value outside 0 to 65535, naming the property in the message. The setters call it
// before looking for the record, so a bad value raises even on a sheet that could not store it,
// and the later cast to unsigned cannot see a negative number.
void CheckWord(int value, const char16_t* name) {
  if (value < 0 || value > 65535) RaiseMessage(ErrIndexOutOfBounds, {value, name, 0, 65535});
}
}  // namespace

bool TXLSFile::GetPrintGridLines() {
  auto* r = dynamic_cast<TPrintGridLinesRecord*>(SheetRecord(RecordId::PrintGridlines));
  // A missing or short record is reported as true here, whereas the centering getters below report
  // false. The setter changes an existing record and does not create one.
  return !r || r->DataSize() < 2 || r->Value();
}

void TXLSFile::SetPrintGridLines(bool value) {
  if (auto* r = dynamic_cast<TPrintGridLinesRecord*>(SheetRecord(RecordId::PrintGridlines));
      r && r->DataSize() >= 2)
    r->SetValue(value);
}

// Headers, footers and margins belong to every sheet kind that prints; on a chart sheet a missing one
// goes before the chart's own records (UNITS, CHART).
std::u16string TXLSFile::GetPageHeader() {
  // A header whose text cannot be decoded is returned as an empty string, the same as a missing
  // one. The footer does likewise.
  auto* r = dynamic_cast<TPageHeaderFooterRecord*>(AnySheetRecord(RecordId::Header));
  try {
    return r ? r->Text() : std::u16string();
  } catch (const std::exception&) {
    return {};
  }
}

std::u16string TXLSFile::GetPageFooter() {
  auto* r = dynamic_cast<TPageHeaderFooterRecord*>(AnySheetRecord(RecordId::Footer));
  try {
    return r ? r->Text() : std::u16string();
  } catch (const std::exception&) {
    return {};
  }
}

// The listed ids are the records the new header must come before, which keeps the record order of
// the sheet. FOOTER stands first here and is left out of the footer's own list, so a header lands
// in front of an existing footer.
void TXLSFile::SetPageHeader(const std::u16string& value) {
  TSheet* ws = ActiveAnySheet();
  if (!ws) return;
  auto* r = dynamic_cast<TPageHeaderFooterRecord*>(ws->FindRecord(RecordId::Header));
  if (!r)
    r = static_cast<TPageHeaderFooterRecord*>(
        ws->InsertRecordBefore(std::make_unique<TPageHeaderRecord>(RecordId::Header, TRecordData{}),
                               {RecordId::Footer, RecordId::HCenter, RecordId::VCenter, RecordId::LeftMargin,
                                RecordId::Setup, RecordId::ChartUnits, RecordId::Chart}));
  r->SetText(value);
}

void TXLSFile::SetPageFooter(const std::u16string& value) {
  TSheet* ws = ActiveAnySheet();
  if (!ws) return;
  auto* r = dynamic_cast<TPageHeaderFooterRecord*>(ws->FindRecord(RecordId::Footer));
  if (!r)
    r = static_cast<TPageHeaderFooterRecord*>(
        ws->InsertRecordBefore(std::make_unique<TPageFooterRecord>(RecordId::Footer, TRecordData{}),
                               {RecordId::HCenter, RecordId::VCenter, RecordId::LeftMargin, RecordId::Setup,
                                RecordId::ChartUnits, RecordId::Chart}));
  // An inserted footer starts with no data, and SetText fills it in the same way as it replaces
  // existing text.
  r->SetText(value);
}

// The four page margins come from records of their own, while the header and footer margins sit
// inside SETUP. Without a SETUP of at least 34 bytes those two keep whatever TXlsMargins starts
// with.
TXlsMargins TXLSFile::GetMargins() {
  TXlsMargins m;
  auto margin = [&](uint16_t id, double def) {
    auto* r = dynamic_cast<TMarginRecord*>(AnySheetRecord(id));
    // The size must be exactly 8 bytes, the length of the one double the record holds.
    return r && r->DataSize() == 8 ? r->Value() : def;
  };
  m.Left = margin(RecordId::LeftMargin, kDefaultSideMargin);
  m.Right = margin(RecordId::RightMargin, kDefaultSideMargin);
  m.Top = margin(RecordId::TopMargin, kDefaultTopMargin);
  m.Bottom = margin(RecordId::BottomMargin, kDefaultTopMargin);
  if (auto* s = dynamic_cast<TSetupRecord*>(AnySheetRecord(RecordId::Setup)); s && s->DataSize() >= 34) {
    m.Header = s->HeaderMargin();
    m.Footer = s->FooterMargin();
  }
  return m;
}

void TXLSFile::SetMargins(const TXlsMargins& value) {
  TSheet* ws = ActiveAnySheet();
  if (!ws) return;
  // Reuses a margin record of the right size and otherwise deletes it and inserts a zeroed one.
  // Each list names only the records that come later, so calling it for left, right, top and
  // bottom builds them in that order on a sheet that has none.
  auto set = [&](uint16_t id, double v, std::initializer_list<uint16_t> before) {
    auto* r = dynamic_cast<TMarginRecord*>(ws->FindRecord(id));
    if (!r || r->DataSize() != 8) {
      ws->DeleteRecords(id);
      r = static_cast<TMarginRecord*>(
          ws->InsertRecordBefore(std::make_unique<TMarginRecord>(id, TRecordData(8, 0)), before));
    }
    r->SetValue(v);
  };
  set(RecordId::LeftMargin, value.Left,
      {RecordId::RightMargin, RecordId::TopMargin, RecordId::BottomMargin, RecordId::Pls, RecordId::Setup,
       RecordId::DefColWidth, RecordId::Dimensions, RecordId::ChartUnits, RecordId::Chart});
  set(RecordId::RightMargin, value.Right,
      {RecordId::TopMargin, RecordId::BottomMargin, RecordId::Pls, RecordId::Setup, RecordId::DefColWidth,
       RecordId::Dimensions, RecordId::ChartUnits, RecordId::Chart});
  set(RecordId::TopMargin, value.Top,
      {RecordId::BottomMargin, RecordId::Pls, RecordId::Setup, RecordId::DefColWidth, RecordId::Dimensions,
       RecordId::ChartUnits, RecordId::Chart});
  set(RecordId::BottomMargin, value.Bottom,
      {RecordId::Pls, RecordId::Setup, RecordId::DefColWidth, RecordId::Dimensions, RecordId::ChartUnits,
       RecordId::Chart});
  // The header and footer margins are stored only where a full SETUP record exists; none is
  // created for them.
  if (auto* s = dynamic_cast<TSetupRecord*>(ws->FindRecord(RecordId::Setup)); s && s->DataSize() >= 34) {
    s->SetHeaderMargin(value.Header);
    s->SetFooterMargin(value.Footer);
  }
}

namespace {
// Gives the record only if it holds the full 34 bytes. With null, the getters below return their
// default and the setters leave the sheet unchanged.
TSetupRecord* Setup(TBaseRecord* r) {
  auto* s = dynamic_cast<TSetupRecord*>(r);
  return s && s->DataSize() >= 34 ? s : nullptr;
}
TWsBoolRecord* WsBool(TBaseRecord* r) {
  auto* w = dynamic_cast<TWsBoolRecord*>(r);
  return w && w->DataSize() >= 2 ? w : nullptr;
}
}  // namespace

bool TXLSFile::GetPrintToFit() {
  TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool));
  // Without a WSBOOL record, fit to page counts as off, while the two summary position getters
  // further down count as on.
  return w && w->FitToPage();
}

void TXLSFile::SetPrintToFit(bool value) {
  if (TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool))) w->SetFitToPage(value);
}

uint8_t TXLSFile::GetPrintOptions() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  // Only the low 8 bits of the record's options fit the return type.
  return s ? static_cast<uint8_t>(s->PrintOptions()) : 0;
}

void TXLSFile::SetPrintOptions(uint8_t value) {
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup))) s->SetPrintOptions(value);
}

int TXLSFile::GetPrintScale() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->Scale() : 100;
}

void TXLSFile::SetPrintScale(int value) {
  CheckWord(value, u"PrintScale");
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup))) s->SetScale(static_cast<uint32_t>(value));
}

// The number of pages across defaults to one. Excel follows this count only while the fit to page
// setting is on, so it goes together with SetPrintToFit.
uint16_t TXLSFile::GetPrintNumberOfHorizontalPages() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->FitWidth() : 1;
}

uint16_t TXLSFile::GetPrintNumberOfVerticalPages() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->FitHeight() : 1;
}

void TXLSFile::SetPrintNumberOfHorizontalPages(uint16_t value) {
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup))) s->SetFitWidth(value);
}

void TXLSFile::SetPrintNumberOfVerticalPages(uint16_t value) {
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup))) s->SetFitHeight(value);
}

bool TXLSFile::GetPrintHCentered() {
  auto* r = dynamic_cast<TPrintCenteredRecord*>(SheetRecord(RecordId::HCenter));
  return r && r->DataSize() >= 2 && r->Centered();
}

bool TXLSFile::GetPrintVCentered() {
  auto* r = dynamic_cast<TPrintCenteredRecord*>(SheetRecord(RecordId::VCenter));
  return r && r->DataSize() >= 2 && r->Centered();
}

// A sheet without a usable HCENTER record is left as it is, and the getter goes on reporting
// false.
void TXLSFile::SetPrintHCentered(bool value) {
  if (auto* r = dynamic_cast<TPrintCenteredRecord*>(SheetRecord(RecordId::HCenter)); r && r->DataSize() >= 2)
    r->SetCentered(value);
}

void TXLSFile::SetPrintVCentered(bool value) {
  if (auto* r = dynamic_cast<TPrintCenteredRecord*>(SheetRecord(RecordId::VCenter)); r && r->DataSize() >= 2)
    r->SetCentered(value);
}

int TXLSFile::GetPrintCopies() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->PrintCopies() : 1;
}

// Two fallbacks are told apart: 0 when the active sheet is not a worksheet, 1 when it is one but
// has no full SETUP record.
int TXLSFile::GetPrintPaperSize() {
  if (!ActiveWorkSheet()) return 0;
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->PrintPaperSize() : 1;
}

int TXLSFile::GetPrintXResolution() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->PrintXResolution() : 600;
}

int TXLSFile::GetPrintYResolution() {
  TSetupRecord* s = Setup(SheetRecord(RecordId::Setup));
  return s ? s->PrintYResolution() : 600;
}

void TXLSFile::SetPrintCopies(int value) {
  CheckWord(value, u"PrintCopies");
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup))) s->SetPrintCopies(static_cast<uint32_t>(value));
}

void TXLSFile::SetPrintPaperSize(int value) {
  CheckWord(value, u"PrintPaperSize");
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup)))
    s->SetPrintPaperSize(static_cast<uint32_t>(value));
}

void TXLSFile::SetPrintXResolution(int value) {
  CheckWord(value, u"PrintXResolution");
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup)))
    s->SetPrintXResolution(static_cast<uint32_t>(value));
}

void TXLSFile::SetPrintYResolution(int value) {
  CheckWord(value, u"PrintYResolution");
  if (TSetupRecord* s = Setup(SheetRecord(RecordId::Setup)))
    s->SetPrintYResolution(static_cast<uint32_t>(value));
}

// Data that cannot be read gives empty settings, the same as a missing record, so a caller need
// not handle an exception.
TPrinterDriverSettings TXLSFile::GetPrinterDriverSettings() {
  auto* r = dynamic_cast<TPlsRecord*>(SheetRecord(RecordId::Pls));
  if (!r) return {};
  try {
    return r->PrinterData();
  } catch (const std::exception&) {
    return {};
  }
}

// The old record is removed first, so the sheet never ends up with two. Empty data therefore means
// removal only, and SETUP is not touched in that case.
void TXLSFile::SetPrinterDriverSettings(const TPrinterDriverSettings& value) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  ws->DeleteRecords(RecordId::Pls);
  if (value.Data.empty()) return;
  ws->InsertRecordBefore(TPlsRecord::CreateFromData(value),
                         {RecordId::Setup, RecordId::DefColWidth, RecordId::Dimensions});
  // Clears just the bit of value 4 in the SETUP word at offset 10 and keeps the others, so 7
  // becomes 3.
  if (TSetupRecord* s = Setup(ws->FindRecord(RecordId::Setup))) s->SetW(10, s->GetW(10) & ~4u);
}

bool TXLSFile::GetOutlineSummaryRowsBelowDetail() {
  TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool));
  return !w || w->OutlineSummaryRowsBelowDetail();
}

bool TXLSFile::GetOutlineSummaryColsRightOfDetail() {
  TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool));
  return !w || w->OutlineSummaryColsRightOfDetail();
}

bool TXLSFile::GetOutlineAutomaticStyles() {
  TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool));
  return w && w->OutlineAutomaticStyles();
}

void TXLSFile::SetOutlineSummaryRowsBelowDetail(bool value) {
  if (TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool))) w->SetOutlineSummaryRowsBelowDetail(value);
}

void TXLSFile::SetOutlineSummaryColsRightOfDetail(bool value) {
  if (TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool))) w->SetOutlineSummaryColsRightOfDetail(value);
}

void TXLSFile::SetOutlineAutomaticStyles(bool value) {
  if (TWsBoolRecord* w = WsBool(SheetRecord(RecordId::WsBool))) w->SetOutlineAutomaticStyles(value);
}

// ---------------------------------------------------------------- autofilter

namespace {
// The sheet's built-in filter name (code 13), 1-based index, or 0.
int FilterNameIndex(TWorkbookGlobals& g, int sheet) {
  // The sheet argument is 0-based but the result is 1-based, which leaves 0 free to mean not
  // found. Null entries are skipped and the first match wins.
  TNameRecordList& names = g.Names();
  for (int i = 0; i < names.Count(); ++i) {
    TNameRecord* n = names.Name(i);
    if (n && n->RangeSheet() == sheet && n->Name() == std::u16string(1, char16_t(13))) return i + 1;
  }
  return 0;
}
}  // namespace

// The row and columns are 1-based. A last column before the first one is the way to ask for no
// filter and removes the current one.
void TXLSFile::SetAutoFilter(int row, int col1, int col2) {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  if (col2 < col1) {
    RemoveAutoFilter();
    return;
  }
  // An existing info record is reused and only its count changes; a new one goes before the column
  // width and dimension records.
  auto* info = dynamic_cast<TAutoFilterInfoRecord*>(ws->FindRecord(RecordId::AutoFilterInfo));
  if (!info) {
    info = static_cast<TAutoFilterInfoRecord*>(ws->InsertRecordBefore(
        std::make_unique<TAutoFilterInfoRecord>(RecordId::AutoFilterInfo, TRecordData(2, 0)),
        {RecordId::DefColWidth, RecordId::Dimensions}));
  }
  // Both ends count, so columns 2 to 4 make 3 drop-downs.
  info->SetDropDownCount(static_cast<uint32_t>(col2 - col1 + 1));
  // The old buttons go first, so setting a filter again does not pile a second set on top of the
  // first.
  ws->RemoveAutoFilterButtons();
  ws->AddAutoFilterButtons(row - 1, col1 - 1, col2 - 1);
  const std::u16string r = rtl::IntToStr(row);
  TXlsNamedRange range;
  // This is the name, the single character of code 13, by which FilterNameIndex finds the range
  // again.
  range.Name = std::u16string(1, char16_t(13));
  range.OptionFlags = 33;
  // The named range takes the 1-based sheet number, whereas FilterNameIndex is asked with the
  // 0-based one.
  range.NameSheetIndex = FActiveSheet;
  // The range covers just the given row: row 5 with columns 2 to 4 gives "=$B$5:$D$5".
  // HasAutoFilter(row, col) is therefore true for that row only.
  range.RangeFormula =
      u"=$" + ColumnNumberToLetters(col1) + u"$" + r + u":$" + ColumnNumberToLetters(col2) + u"$" + r;
  AddRange(range);
}

// Removes the filter's records and buttons but leaves the named range in the workbook. That is why
// the presence of a filter is judged by the info record and not by the name.
void TXLSFile::RemoveAutoFilter() {
  TWorkSheet* ws = ActiveWorkSheet();
  if (!ws) return;
  ws->DeleteRecords(RecordId::AutoFilterInfo);
  ws->DeleteRecords(RecordId::AutoFilter);
  ws->DeleteRecords(RecordId::FilterMode);
  ws->RemoveAutoFilterButtons();
}

bool TXLSFile::HasAutoFilter() { return SheetRecord(RecordId::AutoFilterInfo) != nullptr; }

// All fields are -1 when there is no active worksheet and 0 when the sheet has no filter or no
// filter name. The info record is checked first because the name can outlast the filter.
TXlsCellRange TXLSFile::GetAutoFilterRange() {
  if (!ActiveWorkSheet()) return {-1, -1, -1, -1};
  if (!HasAutoFilter()) return {0, 0, 0, 0};
  const int index = FilterNameIndex(Book().Globals(), FActiveSheet - 1);
  if (!index) return {0, 0, 0, 0};
  // Columns come before rows in this order, left, top, right, bottom.
  return {GetRangeC1(index), GetRangeR1(index), GetRangeC2(index), GetRangeR2(index)};
}

// When the name is missing, the range is all zeros, which matches no cell numbered from 1.
bool TXLSFile::HasAutoFilter(int row, int col) {
  if (!HasAutoFilter()) return false;
  const TXlsCellRange r = GetAutoFilterRange();
  return row >= r.Top && row <= r.Bottom && col >= r.Left && col <= r.Right;
}

}  // namespace xls_compact
