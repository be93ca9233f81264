// The file object's cells as HTML (read and written), cells copied from another file, the position of a
// column among a row's cells, the alignment lookups of the renderer and the calculation's cell values.
#include <string>

#include "platform/rtl/scope_exit.h"
#include "workbook/cells/html.h"
#include "workbook/cells/number_format.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

// Turns cells into HTML and back, copies cells between files, and answers position, alignment and
// value lookups for single cells. Sheets, rows and columns arrive counted from 1 and drop by one
// only where the cell lists are reached, while activeSheet_ counts from 0 and so is passed on as
// activeSheet_ + 1. HTML is parsed against a base font, taken from the given XF or, when that is
// negative, from the cell's visible format. Writing HTML takes the reverse path: value, then
// visible format, then tags around the encoded text.
void TXlsFile::SetCellFromHtml(int32_t row, int32_t col, const std::u16string& html, int32_t xf) {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TWbFormat format = xf >= 0 ? GetFormat(xf) : GetCellVisibleFormatDef(row, col);
  SetCellValueRich(row, col, TRichString::FromHtml(html, format.Font, &Styles()), xf);
}

std::u16string TXlsFile::GetCellHtml(int32_t row, int32_t col, THtmlVersion version, THtmlStyle style,
                                     bool withFormat, IHtmlFontEvent* fontEvent) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  int32_t xf = -1;
  TCellValue value = GetCellValueWithXF(row, col, xf);
  TWbFormat format = GetCellVisibleFormatDef(row, col);
  if (withFormat) {
    // The conditional format replaces the whole visible format, but only when one applies. Without
    // withFormat it is not consulted.
    const TWbFormat shown = GetCellConditionalFormat(format, row, col, true);
    if (shown.HasValue()) format = shown;
  }
  const TWbFont defaultFont = GetDefaultFont();
  // With the format, the text stands between the format's tags against the default font.
  const auto wrap = [&](const std::u16string& text) {
    // Numbers, formula texts and empty cells end here; rich strings build their own tags below,
    // because their runs need the font as well.
    if (!withFormat) return text;
    std::u16string closing;
    const std::u16string opening = THtmlTagCreator::RunTags(&Styles(), defaultFont, format.Font, style,
                                                            closing, fontEvent, false, false, 1.0, 1.0);
    return opening + text + closing;
  };
  if (value.IsFormula()) {
    if (GetShowFormulaText()) return wrap(THtmlEntities::HtmlEncode(value.AsFormula().Text, version, 0));
    // From here a formula is treated like a cell holding its cached result, so a text result takes
    // the string branch and a number goes through the number format.
    value = TCellValue::FromFormulaValue(value.AsFormula().Result);
  }
  if (value.IsString()) {
    const TRichString& text = value.AsRichString();
    // Without surrounding tags the runs are compared with the cell's own font. With them, the
    // opening tags already carry that font, so the runs are compared with the default font and the
    // closing tags are handed to RichStringToHtml.
    if (!withFormat)
      return RichStringToHtml(text, &Styles(), format.Font, version, style, fontEvent, false, 0, 1.0, u"");
    std::u16string closing;
    const std::u16string opening = THtmlTagCreator::RunTags(&Styles(), defaultFont, format.Font, style,
                                                            closing, fontEvent, false, false, 1.0, 1.0);
    return opening +
           RichStringToHtml(text, &Styles(), defaultFont, version, style, fontEvent, false, 0, 1.0, closing);
  }
  // The text the cell shows through its number format, with the colour of the section used.
  TUIColor color;
  const TRichString shown = GetRichStringFromCellOnSheet(activeSheet_ + 1, row, col, -1, color);
  if (shown.Text().empty()) return wrap(u"");
  std::u16string html = THtmlEntities::HtmlEncode(shown.Text(), version, 0);
  // The section colour goes inside the font tags added by wrap, so it wins over the font's colour.
  if (!color.IsEmpty())
    html = THtmlTagCreator::ColorOpenTag(color, style) + html + THtmlTagCreator::ColorCloseTag(style);
  return wrap(html);
}

void TXlsFile::CopyCellFromFile(const TXlsFile& source, int32_t sourceSheet, int32_t destSheet,
                                int32_t sourceRow, int32_t sourceCol, int32_t destRow, int32_t destCol,
                                int32_t copyMode) {
  CheckOpen();
  CheckRow(sourceRow);
  CheckCol(sourceCol);
  CheckRow(destRow);
  CheckCol(destCol);
  TSheet& from = source.CheckSheet(sourceSheet);
  TSheet& to = CheckSheet(destSheet);
  // Set before the copy, so a copy that throws still leaves the recalculation pending.
  recalcPending_ = true;
  to.Cells.CopyCell(from.Cells, sourceRow - 1, sourceCol - 1, destRow - 1, destCol - 1, copyMode);
}

int32_t TXlsFile::ColToIndex(int32_t row, int32_t col) const {
  CheckOpen();
  return ColToIndexOnSheet(activeSheet_ + 1, row, col);
}

int32_t TXlsFile::ColToIndexOnSheet(int32_t sheet, int32_t row, int32_t col) const {
  CheckRow(row);
  CheckCol(col);
  const TCellAndRowRecordList* cells = CheckSheet(sheet).Cells.CellRow(row - 1);
  if (cells == nullptr) return 0;
  int32_t index = 0;
  // The result of the search is not passed on: the caller gets the position FindCol left, plus
  // one. If it leaves 2, the answer is 3; a row without a cell list gives 0.
  cells->FindCol(col - 1, index);
  return index + 1;
}

// Gives 0 with no workbook open, where the other lookups go through CheckOpen.
int32_t TXlsFile::GetSheetListCount() const { return workbook_ ? workbook_->SheetCount() : 0; }

TCellValue TXlsFile::CalcCellValue(int32_t sheet, int32_t row, int32_t col, TCalcState* /*state*/) {
  int32_t xf = -1;
  TCellValue value = GetCellValueOnSheet(sheet, row, col, xf);
  // The cell's address stays on the trace while the cell is worked on.
  const rtl::TScopeExit guard([trace = unsupportedTrace_] {
    if (trace) trace->Pop();
  });
  if (unsupportedTrace_)
    unsupportedTrace_->Push(TCellAddressWithFileName::Create(
        activeFileName_, TCellAddress::CreateOnSheet(workbook_->Globals->GetBoundSheetName(sheet - 1), row,
                                                     col, false, false)));
  // Both ways out, this return and the throw below, run the guard and take the address off the
  // trace.
  if (!value.IsFormula()) return value;
  // A formula's value is the calculation's to give.
  throw ECalculationNotAvailable();
}

// Reduces a value to a number: TRUE gives 1, while text, empty cells and errors give 0, with
// isError telling the errors apart. For a formula cell CalcCellValue throws before isError is
// written.
double TXlsFile::CalcCellNumber(int32_t sheet, int32_t row, int32_t col, TCalcState* state, bool& isError) {
  const TCellValue value = CalcCellValue(sheet, row, col, state);
  isError = value.IsError();
  if (value.IsNumber() || value.IsDateTime()) return value.AsNumber();
  if (value.IsBoolean()) return value.AsBoolean() ? 1 : 0;
  return 0;
}

int32_t TXlsFile::GetCellHAlignment(int32_t row, int32_t col) const {
  const int32_t xf = GetCellFormat(row, col);
  // An XF outside the format list reads as alignment 0, so the caller cannot tell it from a real
  // 0.
  if (xf < 0 || xf >= GetFormatCount()) return 0;
  return static_cast<int32_t>(GetFormat(xf).HAlignment);
}

bool TXlsFile::CellMatchesAlignment(int32_t row, int32_t col, int32_t alignment) const {
  const int32_t xf = GetCellFormat(row, col);
  if (xf < 0 || xf >= GetFormatCount()) return false;
  const TWbFormat f = GetFormat(xf);
  // Wrapped text or a Rotation of 255 matches whatever alignment was asked for, so true does not
  // prove that HAlignment equals it. An XF outside the list gives false, even when asked for 0.
  return static_cast<int32_t>(f.HAlignment) == alignment || f.WrapsText() || f.Rotation == 255;
}

}  // namespace workbook
