// The file object's rows and columns: used counts, formats, options, heights, widths, hidden states,
// outline levels and autofit.
#include <algorithm>
#include <cmath>

#include "platform/rtl/scope_exit.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/number_format.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

// Reads and changes the row and column settings of a workbook's sheets. Callers give one-based
// positions, which are checked and then lowered by one for the sheet's two stores: Cells, which
// holds row records and cells, and Columns, a list of entries that each cover a range of columns.
// Setters work on the active sheet, so a pass over the whole workbook has to switch sheets and
// switch back. Changes to heights, widths, options or hidden states end by updating object
// positions. Autofit measures cell contents first, then writes sizes through the same stores.
int32_t TXlsFile::GetRowCountOnSheet(int32_t sheet) const {
  return CheckOpen().Sheet(sheet - 1).Cells.Count();
}

// The larger of the two counts is taken, since a column can have settings without cells and cells
// without settings.
int32_t TXlsFile::GetColCountOnSheet(int32_t sheet, bool withColumnInfo) const {
  const TSheet& s = CheckOpen().Sheet(sheet - 1);
  const int32_t cells = s.Cells.ColCount();
  return withColumnInfo ? std::max(cells, s.Columns.ColCount()) : cells;
}

int32_t TXlsFile::GetColCount() const {
  const TSheet& s = Active();
  // Column information that runs to the sheet's last column (a COLINFO to its end, an xlsx <col>
  // up to 16384, a range set up to it, with the entry past the last column such a range leaves)
  // counts no column: the entry before it gives the count.
  const TColInfoList& c = s.Columns;
  int32_t n = c.Count();
  while (n > 0 && c.Item(n - 1).Last >= WbConsts::MaxColumnIndex) --n;
  // Last is zero-based, so one is added to make a count. With cells in 3 columns and a remaining
  // entry ending at index 5, the result is 6.
  return std::max(s.Cells.ColCount(), n > 0 ? c.Item(n - 1).Last + 1 : 0);
}

int32_t TXlsFile::GetCellColCount() const { return Active().Cells.ColCount(); }

// Only the last entry is looked at, which relies on the list being in column order. The cap keeps
// an entry that lies past the last column from raising the count above EndPosition; an empty list
// gives 0.
int32_t TXlsFile::GetColInfoColCount() const {
  const TColInfoList& c = Active().Columns;
  return c.Count() == 0 ? 0 : std::min(c.Item(c.Count() - 1).Last, TColInfoList::EndPosition - 1) + 1;
}

// The test is for a row record, not for cells: a row without cells that was given a format by
// SetRowFormat has a record and is therefore not empty.
bool TXlsFile::IsEmptyRow(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return !s.Cells.HasRowRecord(row - 1);
}

// Any settings entry makes this false, so a column that only had its width set also counts as
// formatted.
bool TXlsFile::IsNotFormattedCol(int32_t col) const {
  const TSheet& s = Active();
  CheckCol(col);
  return !s.Columns.HasColInfo(col - 1);
}

namespace {

// Gives -1 both for a row without a record and for a record whose format is not marked as
// explicit, so callers can tell "no format" from format 0. The row index is zero-based.
int32_t RowFormatOf(const TSheet& s, int32_t row0) {
  const TCellAndRowRecordList* r = s.Cells.CellRow(row0);
  if (!r || !r->RowRecord() || !r->RowRecord()->GetHasFormat()) return -1;
  return r->RowRecord()->GetFormatXF();
}

}  // namespace

int32_t TXlsFile::GetRowFormat(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return RowFormatOf(s, row - 1);
}

int32_t TXlsFile::GetRowFormatOnSheet(int32_t sheet, int32_t row) const {
  Active();
  CheckRow(row);
  return RowFormatOf(CheckSheet(sheet), row - 1);
}

// Gives the row an explicit format and, with resetCells, passes it on to the cells already in the
// row. A negative format means "back to format 0" for a row that has a record; a row without one
// is left alone, so that clearing never creates records.
void TXlsFile::SetRowFormat(int32_t row, int32_t xf, bool resetCells) {
  TSheet& s = Active();
  CheckRow(row);
  const int32_t r0 = row - 1;
  if (xf < 0) {
    if (!s.Cells.HasRowRecord(r0)) return;
    xf = 0;
  }
  s.Cells.EnsureRowRecord(r0);
  TRowRecord* rr = s.Cells.CellRow(r0)->RowRecord();
  rr->XF = static_cast<uint16_t>(xf);
  // This bit marks the row's format as explicit. Without it the XF stored above would be there but
  // not count as the row's format.
  rr->Flags |= 0x80;
  if (!resetCells) return;
  TCellAndRowRecordList* list = s.Cells.CellRow(r0);
  // Runs from the end because Delete moves the later cells down; going forward would skip the cell
  // after each deleted one.
  for (int32_t i = list->Count() - 1; i >= 0; --i) {
    const TCell cell = list->At(i);
    // A blank cell whose column shows the same format goes: the column format shows it (a column
    // without settings shows format 0).
    if (cell.IsBlank() && s.Columns.GetColFormat(cell.Col()) == xf)
      list->Delete(i);
    else
      list->SetXF(i, xf);
  }
}

int32_t TXlsFile::GetColFormatOnSheet(int32_t sheet, int32_t col) const {
  Active();
  CheckCol(col);
  int32_t xf = -1;
  return CheckSheet(sheet).Columns.GetColXF(col - 1, xf) ? xf : -1;
}

// The column entry is written first with the format as given, because the column list itself deals
// with negative values. With resetCells only cells that already exist are rewritten; no cells are
// created.
void TXlsFile::SetColFormat(int32_t col, int32_t xf, bool resetCells) {
  TSheet& s = Active();
  CheckCol(col);
  // A negative format gives a column with settings format 0 and leaves a column without any alone.
  s.Columns.SetColFormat(col - 1, col - 1, xf);
  // Comes after the column call, which must still see the negative value, and before the cell
  // loop, where only a real format index may be stored.
  if (xf < 0) xf = 0;
  if (!resetCells) return;
  for (int32_t r = 0; r < s.Cells.Count(); ++r) {
    TCellAndRowRecordList* list = s.Cells.CellRow(r);
    int32_t index = 0;
    if (list && list->FindCol(col - 1, index)) list->SetXF(index, xf);
  }
}

// Like SetColFormat over an inclusive range, but each row's cells are walked once and filtered by
// column instead of being searched for column by column.
void TXlsFile::SetColFormatRange(int32_t col1, int32_t col2, int32_t xf, bool resetCells) {
  TSheet& s = Active();
  CheckCol(col1);
  CheckCol(col2);
  s.Columns.SetColFormat(col1 - 1, col2 - 1, xf);
  if (!resetCells) return;
  for (int32_t r = 0; r < s.Cells.Count(); ++r) {
    TCellAndRowRecordList* list = s.Cells.CellRow(r);
    for (int32_t i = 0; list && i < list->Count(); ++i) {
      const int32_t c = list->At(i).Col();
      if (c >= col1 - 1 && c <= col2 - 1) list->SetXF(i, xf < 0 ? 0 : xf);
    }
  }
}

// Merges the chosen parts of a format into the row's own format, with format 0 as the base when
// the row has none. The cells are then merged one at a time, each from its own format, so that
// they keep the properties that apply does not select.
void TXlsFile::ApplyRowFormat(int32_t row, const TWbFormat& format, const TWbApplyFormat& apply,
                              bool resetCells) {
  TSheet& s = Active();
  CheckRow(row);
  const int32_t current = GetRowFormat(row);
  TWbFormat f = GetFormat(current < 0 ? 0 : current);
  apply.Apply(f, format);
  // Passing false matters: true would overwrite each cell with the row's merged format and lose
  // the differences between cells before the loop below could merge them.
  SetRowFormat(row, AddFormat(f), false);
  if (!resetCells) return;
  TCellAndRowRecordList* list = s.Cells.CellRow(row - 1);
  TApplyCache cache;
  for (int32_t i = 0; list && i < list->Count(); ++i)
    ApplyToCell(s, row - 1, list->At(i).Col(), format, apply, cache);
}

// The column counterpart of ApplyRowFormat: the column's own format is merged and stored without
// touching cells, then each existing cell in the column is merged separately, with one cache
// shared by all rows.
void TXlsFile::ApplyColFormat(int32_t col, const TWbFormat& format, const TWbApplyFormat& apply,
                              bool resetCells) {
  TSheet& s = Active();
  CheckCol(col);
  const int32_t current = s.Columns.GetColFormat(col - 1);
  TWbFormat f = GetFormat(current < 0 ? 0 : current);
  apply.Apply(f, format);
  SetColFormat(col, AddFormat(f), false);
  if (!resetCells) return;
  TApplyCache cache;
  for (int32_t r = 0; r < s.Cells.Count(); ++r) {
    TCellAndRowRecordList* list = s.Cells.CellRow(r);
    int32_t index = 0;
    if (list && list->FindCol(col - 1, index)) ApplyToCell(s, r, col - 1, format, apply, cache);
  }
}

int32_t TXlsFile::GetRowOptions(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return s.Cells.GetRowOptions(row - 1);
}

// Options include the hidden bit that SetRowHidden changes, so object positions have to be updated
// here as well.
void TXlsFile::SetRowOptions(int32_t row, int32_t options) {
  TSheet& s = Active();
  CheckRow(row);
  s.Cells.SetRowOptions(row - 1, options);
  UpdateObjectPositions();
}

int32_t TXlsFile::GetColOptions(int32_t col) const {
  const TSheet& s = Active();
  CheckCol(col);
  return s.Columns.GetColOptions(col - 1);
}

void TXlsFile::SetColOptions(int32_t col, int32_t options) {
  TSheet& s = Active();
  CheckCol(col);
  s.Columns.SetColOptions(col - 1, options);
  UpdateObjectPositions();
}

int32_t TXlsFile::GetRowHeightOnSheet(int32_t sheet, int32_t row, bool hiddenIsZero) const {
  Active();
  CheckRow(row);
  return CheckSheet(sheet).GetRowHeight(row - 1, hiddenIsZero);
}

void TXlsFile::SetRowHeight(int32_t row, int32_t height) {
  TSheet& s = Active();
  CheckRow(row);
  s.Cells.SetRowHeight(row - 1, height);
  UpdateObjectPositions();
}

int32_t TXlsFile::GetColWidthOnSheet(int32_t sheet, int32_t col, bool hiddenIsZero) const {
  Active();
  CheckCol(col);
  return CheckSheet(sheet).GetColWidth(col - 1, hiddenIsZero);
}

// Sets one column's width without changing its neighbours, even when they share a settings entry.
// A column that already has this width keeps its entry untouched, flags included.
void TXlsFile::SetColWidth(int32_t col, int32_t width) {
  TSheet& s = Active();
  CheckCol(col);
  const TColInfo* c = s.Columns.FindColInfo(col - 1);
  if (c && c->Width == width) return;
  // Copying the entry carries over its format and options; a column without one starts with format
  // 0 and no options.
  TColInfo one = c ? *c : TColInfo{col - 1, col - 1, width, 0, 0};
  // The copied entry may cover a range, say columns 2 to 8. Narrowing it to this column keeps the
  // new width from spreading to the others.
  one.First = one.Last = col - 1;
  one.Width = width;
  one.Options |= TColInfo::UserWidth;
  s.Columns.AddColInfo(one);
  UpdateObjectPositions();
}

void TXlsFile::SetColWidthRange(int32_t col1, int32_t col2, int32_t width) {
  TSheet& s = Active();
  CheckCol(col1);
  CheckCol(col2);
  s.Columns.SetColWidth(col1 - 1, col2 - 1, width);
  UpdateObjectPositions();
}

// Gives the default height in twips (1/20 point). Hidden default rows give 0, and a sheet without
// a stored default gives 255, which is 12.75 points. The font is consulted only when asked for,
// when the stored height was not set by hand (bit 0x1), and when font measuring is installed;
// otherwise the stored height stands.
int32_t TXlsFile::GetDefaultRowHeightEx(bool fromFont) const {
  const TSheetGlobals& g = Active().SheetGlobals;
  if (!g.HasDefaultRowHeight) return 255;
  if (g.DefaultRowOptions & 0x2) return 0;
  if (!fromFont || (g.DefaultRowOptions & 0x1)) return g.DefaultRowHeight;
  const TWbFont font = GetDefaultFont();
  if (!GetFontMeasuring()) return g.DefaultRowHeight;
  return ExcelMetrics::DefaultRowHeightForFont(font);
}

bool TXlsFile::GetRowHiddenOnSheet(int32_t sheet, int32_t row) const {
  Active();
  CheckRow(row);
  return CheckSheet(sheet).GetRowHidden(row - 1);
}

// Only bit 0x20 changes, so the outline level and the other options survive hiding and showing the
// row.
void TXlsFile::SetRowHidden(int32_t row, bool hidden) {
  TSheet& s = Active();
  CheckRow(row);
  const int32_t options = s.Cells.GetRowOptions(row - 1);
  s.Cells.SetRowOptions(row - 1, hidden ? (options | 0x20) : (options & ~0x20));
  UpdateObjectPositions();
}

void TXlsFile::SetColHidden(int32_t col, bool hidden) { SetColHiddenRange(col, col, hidden); }

void TXlsFile::SetColHiddenRange(int32_t col1, int32_t col2, bool hidden) {
  TSheet& s = Active();
  CheckCol(col1);
  CheckCol(col2);
  s.Columns.SetColHidden(col1 - 1, col2 - 1, hidden);
  UpdateObjectPositions();
}

bool TXlsFile::IsAutoRowHeight(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return s.Cells.IsAutoRowHeight(row - 1);
}

void TXlsFile::SetAutoRowHeight(int32_t row, bool automatic) {
  TSheet& s = Active();
  CheckRow(row);
  s.Cells.SetAutoRowHeight(row - 1, automatic);
}

// The level is the low three bits of the options, so it lies between 0 and 7. Options of 0x22 mean
// a hidden row at level 2.
int32_t TXlsFile::GetRowOutlineLevel(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return s.Cells.GetRowOptions(row - 1) & 0x7;
}

int32_t TXlsFile::GetColOutlineLevel(int32_t col) const {
  const TSheet& s = Active();
  CheckCol(col);
  const TColInfo* c = s.Columns.FindColInfo(col - 1);
  return c ? c->OutlineLevel() : 0;
}

// ---- Autofit

namespace {

// Text sizes of one font: through the installed font measuring, else from the font size alone.
class TTextMeasure {
 public:
  // A font that cannot be created is replaced by the measuring's fallback font; an exception from
  // the fallback itself goes on to the caller. Without installed measuring, measured_ stays null
  // and the methods estimate from the size.
  explicit TTextMeasure(const TWbFont& font) : font_(font) {
    if (std::shared_ptr<IFontMeasuring> m = GetFontMeasuring()) {
      const double points = font.Size20 / 20.0;
      const bool bold = (font.MeasuringStyle() & TWbFontStyle::Bold) != 0;
      const bool italic = (font.MeasuringStyle() & TWbFontStyle::Italic) != 0;
      try {
        measured_ = m->CreateFont(font.Name, points, bold, italic);
      } catch (const std::exception&) {
        measured_ = m->CreateFallbackFont(font.Name, points, bold, italic);
      }
    }
  }
  // Twips of one line.
  double LineTwips() const {
    if (measured_) {
      const double px = measured_->LineHeight(96);
      // At 96 dots per inch a pixel is 1440 / 96 = 15 twips.
      if (px > 0) return px * 15;
    }
    // Size20 is in twentieths of a point, which are twips already. A 10 point font gives 200 *
    // 1.275 = 255.
    return font_.Size20 * 1.275;
  }
  // Pixels at 96 dots per inch.
  double TextPixels(std::u16string_view text) const {
    if (measured_) return measured_->TextWidth(text, 96);
    // Points become pixels through 96/72, and a character is taken as 0.55 of the font size wide.
    // At 10 points that is about 7.3 pixels for each UTF-16 unit.
    return static_cast<double>(text.size()) * font_.Size20 / 20.0 * 96 / 72 * 0.55;
  }

 private:
  TWbFont font_;
  std::unique_ptr<IMeasuringFont> measured_;
};

// An empty text counts as one line, and a trailing line break adds a line: "a\n" gives 2.
int32_t LineCount(std::u16string_view text) {
  return 1 + static_cast<int32_t>(std::count(text.begin(), text.end(), u'\n'));
}

// The size an autofit pass sets: the measured size adjusted and held inside the limits.
int32_t AdjustedSize(double measured, double adjustment, int32_t constant, int32_t minSize, int32_t maxSize) {
  double size = measured * (adjustment > 0 ? adjustment : 1) + constant;
  if (minSize > 0) size = std::max(size, static_cast<double>(minSize));
  if (maxSize > 0) size = std::min(size, static_cast<double>(maxSize));
  return static_cast<int32_t>(std::lround(std::clamp(size, 0.0, 1e9)));
}

}  // namespace

// Fits each row to its tallest cell, counting a cell's height as its font's line height times its
// explicit lines. Rows without cells, or past the last stored row, keep their height. A row's own
// autofit settings take precedence over the options, including KeepSizesSetByHand, which is
// checked only for rows without such settings.
void TXlsFile::AutofitRows(int32_t row1, int32_t row2, const TAutofitOptions& options) {
  TSheet& s = Active();
  CheckRow(row1);
  CheckRow(row2);
  const TWorkbookStyles& styles = Styles();
  const TWbFont defaultFont = GetDefaultFont();
  const double defaultLine = TTextMeasure(defaultFont).LineTwips();
  for (int32_t r = row1 - 1; r < row2 && r < s.Cells.Count(); ++r) {
    TCellAndRowRecordList* list = s.Cells.CellRow(r);
    if (!list || list->Count() == 0) continue;
    const TRowAutofitInfo own = s.Cells.GetRowAutofitInfo(r);
    if (own.HasSettings && !own.Flag) continue;
    if (!own.HasSettings && options.KeepSizesSetByHand && !s.Cells.IsAutoRowHeight(r)) continue;
    // Starting from the default font's line keeps a row with only blank cells or small fonts at
    // least one normal line high, before adjustment.
    double height = defaultLine;
    for (int32_t i = 0; i < list->Count(); ++i) {
      const TCell& cell = list->At(i);
      TCellValue value;
      int32_t xf = 0;
      s.Cells.GetCellValueAndXF(r, cell.Col(), i, nullptr, value, xf);
      if (value.IsEmpty()) continue;
      const TWbFont font = styles.Fonts.GetWbFont(
          xf >= 0 && xf < styles.CellXFs.Count() ? styles.CellXFs.GetItem(xf)->FontIndex : 0);
      const int32_t lines = value.IsString() ? LineCount(value.ToString()) : 1;
      height = std::max(height, TTextMeasure(font).LineTwips() * lines);
    }
    const int32_t fitted =
        own.HasSettings
            ? AdjustedSize(height, own.Adjustment, own.AdjustmentConstant, own.MinHeight, own.MaxHeight)
            : AdjustedSize(height, options.Adjustment, options.AdjustmentConstant, options.MinSize,
                           options.MaxSize);
    // The automatic state is read before the height is set and put back afterwards, so that
    // fitting a row does not change whether it counts as sized by hand.
    const bool automatic = s.Cells.IsAutoRowHeight(r);
    s.Cells.SetRowHeight(r, fitted);
    s.Cells.SetAutoRowHeight(r, automatic);
  }
  UpdateObjectPositions();
}

// Works in two passes: the first finds the widest displayed text of each column over all rows, the
// second turns those pixels into widths. Columns without visible text keep their width. The range
// must run upward, as it sizes the array of results.
void TXlsFile::AutofitCols(int32_t col1, int32_t col2, const TAutofitOptions& options) {
  TSheet& s = Active();
  CheckCol(col1);
  CheckCol(col2);
  const TWorkbookStyles& styles = Styles();
  const TTextMeasure defaultMeasure(GetDefaultFont());
  // Column widths are measured in digits of the default font, not of the cell's font. The floor of
  // 1 keeps the later division away from zero.
  const double digit = std::max(1.0, defaultMeasure.TextPixels(u"0"));
  TNumberFormatCache formats;
  std::vector<double> widest(static_cast<size_t>(col2 - col1 + 1), 0.0);
  for (int32_t r = 0; r < s.Cells.Count(); ++r) {
    TCellAndRowRecordList* list = s.Cells.CellRow(r);
    for (int32_t i = 0; list && i < list->Count(); ++i) {
      const int32_t c = list->At(i).Col();
      if (c < col1 - 1 || c > col2 - 1) continue;
      TCellValue value;
      int32_t xf = 0;
      s.Cells.GetCellValueAndXF(r, c, i, nullptr, value, xf);
      if (value.IsEmpty()) continue;
      const TXFRecord* rec = xf >= 0 && xf < styles.CellXFs.Count() ? styles.CellXFs.GetItem(xf) : nullptr;
      const TWbFont font = styles.Fonts.GetWbFont(rec ? rec->FontIndex : 0);
      const int32_t formatIndex = rec ? rec->FormatIndex : 0;
      // The formatted text is measured because its length can differ greatly from the value's: 0.5
      // shown as a percentage is "50%".
      const std::u16string text = formats.Get(formatIndex, styles.Formats.GetFormatString(formatIndex))
                                      .FormatValue(TWbNumberFormat::ToFormatValue(value));
      double px = 0;
      const TTextMeasure measure(font);
      size_t start = 0;
      // Measures each line separately, so a column fits its longest line and not the whole text.
      // For "ab\nc" the start goes 0, 3, 5 and the loop ends; at the last line find gives npos,
      // which min turns into the text's size.
      while (start <= text.size()) {
        const size_t end = std::min(text.find(u'\n', start), text.size());
        px = std::max(px, measure.TextPixels(std::u16string_view(text).substr(start, end - start)));
        start = end + 1;
      }
      // Here c is zero-based and col1 one-based. For the first column c - col1 is -1, and the
      // unsigned addition of 1 wraps it to slot 0.
      double& w = widest[static_cast<size_t>(c - col1) + 1];
      w = std::max(w, px);
    }
  }
  for (int32_t c = col1; c <= col2; ++c) {
    const double px = widest[static_cast<size_t>(c - col1)];
    if (px <= 0) continue;
    if (!s.Columns.GetColAutofitAllowed(c - 1)) continue;
    const bool own = s.Columns.HasColAutofit(c - 1);
    // Looked up again for each column, since SetColWidth on the previous one can change the list
    // that this pointer leads into.
    const TColInfo* info = s.Columns.FindColInfo(c - 1);
    if (!own && options.KeepSizesSetByHand && info && (info->Options & TColInfo::UserWidth) &&
        !info->HasDefaultWidth())
      continue;
    // Five pixels of margin, in 1/256 of the digit width.
    const double measured = (px + 5) / digit * 256;
    const TColAutofitParams p = s.Columns.GetColAutofitParams(c - 1);
    const int32_t width = own ? AdjustedSize(measured, p.Factor, p.Value1, p.Value2, p.Value3)
                              : AdjustedSize(measured, options.Adjustment, options.AdjustmentConstant,
                                             options.MinSize, options.MaxSize);
    // 255 characters is Excel's widest column. SetColWidth also updates object positions, so no
    // call is needed after the loop.
    SetColWidth(c, std::min(width, 255 * 256));
  }
}

void TXlsFile::SetRowAutofitInfo(int32_t row, bool autofit, double adjustment, int32_t adjustmentConstant,
                                 int32_t minHeight, int32_t maxHeight, bool alternative) {
  TSheet& s = Active();
  CheckRow(row);
  s.Cells.SetRowAutofitInfo(row - 1, autofit, adjustment, adjustmentConstant, minHeight, maxHeight,
                            alternative);
}

void TXlsFile::SetColAutofitInfo(int32_t col, bool autofit, double adjustment, int32_t adjustmentConstant,
                                 int32_t minWidth, int32_t maxWidth, bool alternative) {
  TSheet& s = Active();
  CheckCol(col);
  s.Columns.SetColAutofitInfo(col - 1, autofit, adjustment, adjustmentConstant, minWidth, maxWidth,
                              alternative);
}

bool TXlsFile::GetRowAutofitFlag(int32_t row) const {
  const TSheet& s = Active();
  CheckRow(row);
  return s.Cells.GetRowAutofitFlag(row - 1);
}

bool TXlsFile::GetColAutofitFlag(int32_t col) const {
  const TSheet& s = Active();
  CheckCol(col);
  return s.Columns.GetColAutofitFlag(col - 1);
}

}  // namespace workbook

namespace workbook {

// Rows are fitted over the used range, held to the last valid row so that CheckRow accepts it. The
// column range ends at the rightmost cell of any row, and a sheet without cells is left alone.
void TXlsFile::AutofitSheet(bool rows, bool cols, const TAutofitOptions& options) {
  TSheet& s = Active();
  if (rows && s.Cells.Count() > 0)
    AutofitRows(1, std::min(s.Cells.Count(), WbConsts::MaxRowIndex + 1), options);
  if (!cols) return;
  int32_t last = -1;
  for (int32_t r = 0; r < s.Cells.Count(); ++r) {
    const TCellAndRowRecordList* list = s.Cells.CellRow(r);
    // The last item in a row is its rightmost cell because the list is kept in column order.
    if (list && list->Count() > 0) last = std::max(last, list->At(list->Count() - 1).Col());
  }
  if (last >= 0) AutofitCols(1, last + 1, options);
}

void TXlsFile::AutofitRowsOnWorkbook(const TAutofitOptions& options) {
  const int32_t active = GetActiveSheet();
  // AutofitRows works on the active sheet, so the loop has to switch sheets. The scope exit brings
  // the caller's sheet back even when a row pass throws.
  const rtl::TScopeExit restore([this, active] { SetActiveSheet(active); });
  for (int32_t sheet = 1; sheet <= SheetCount(); ++sheet) {
    if (GetSheetType(sheet) != TSheetType::Worksheet) continue;
    SetActiveSheet(sheet);
    const int32_t used = Active().Cells.Count();
    if (used > 0) AutofitRows(1, std::min(used, WbConsts::MaxRowIndex + 1), options);
  }
}

std::vector<TColumnBlock> TXlsFile::GetColumnBlocks(int32_t sheet, int32_t col1, int32_t col2) const {
  CheckOpen();
  CheckCol(col1);
  CheckCol(col2);
  return CheckSheet(sheet).Columns.GetColumnBlocks(col1 - 1, col2 - 1);
}

// Copies column settings, not cells, from a sheet of this or another workbook to the active sheet.
// Destination columns whose source has no settings are cleared, so no old settings remain between
// or after the copied blocks. Copying 4 columns from 3 to 10 gives offset 7; if only source column
// 5 has settings, zero-based columns 9 and 10 are cleared, 11 is written and 12 is cleared.
void TXlsFile::CopyColumnsFromFile(const TXlsFile& source, int32_t sourceSheet, int32_t sourceCol,
                                   int32_t destCol, int32_t count) {
  TSheet& dest = Active();
  CheckCol(sourceCol);
  CheckCol(destCol);
  if (count <= 0) return;
  const int32_t end = TColInfoList::EndPosition;
  const int32_t c0 = sourceCol - 1, d0 = destCol - 1, offset = d0 - c0;
  const int32_t sourceEnd = std::min(c0 + count - 1, end);
  const int32_t destEnd = std::min(d0 + count - 1, end);
  // The blocks are collected before the destination changes, so overlapping ranges on one sheet
  // still copy the original settings. Their bounds are one-based, hence the subtraction in the
  // loop.
  const std::vector<TColumnBlock> blocks =
      source.GetColumnBlocks(sourceSheet, sourceCol, std::min(sourceEnd, end - 1) + 1);
  const int32_t sourceDefault = source.CheckSheet(sourceSheet).GetDefaultColWidth();
  const int32_t destDefault = dest.GetDefaultColWidth();
  int32_t done = c0 - 1;  // the last source column handled
  for (const TColumnBlock& b : blocks) {
    const int32_t first = std::max(b.First - 1, c0), last = std::min(b.Last - 1, sourceEnd);
    if (first > last) continue;
    if (first > done + 1) dest.Columns.ClearColumns(done + 1 + offset, first - 1 + offset);
    int32_t xf = b.XF;
    // A format index means something only within its own workbook, so it is imported when the
    // files differ and used as it is when they share one.
    if (source.workbook_ != workbook_) xf = workbook_->Globals->ImportCellXF(*source.workbook_->Globals, xf);
    int32_t options = b.Options;
    // Only a width equal to both sheets' defaults can go unmarked. Where the defaults differ, the
    // column needs the flag to show that its width is its own and not the destination's default.
    if (!(b.Width == sourceDefault && b.Width == destDefault)) options |= TColInfo::UserWidth;
    dest.Columns.AddColInfo(TColInfo{first + offset, last + offset, b.Width, xf, options});
    done = last;
    if (last + offset >= destEnd) return;
  }
  // Clears what follows the last copied block, or the whole destination range when the source had
  // no blocks.
  if (done + 1 + offset <= destEnd) dest.Columns.ClearColumns(done + 1 + offset, destEnd);
}

}  // namespace workbook
