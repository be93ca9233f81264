// Conditional formats through the file object (the active sheet's list, 1-based), and the format a
// cell shows with its conditional formats applied.
#include "platform/rtl/unicode.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {

// Resolves the format a cell shows by layering table style and conditional formats over its base
// format, and lets callers read and edit the active sheet's conditional formats. The file object's
// methods take 1-based indexes and cells and subtract one before reaching the sheet, which counts
// from 0. Edits check their ranges, then convert the format through a context bound to the
// workbook's style tables. An empty result from the format lookup means neither layer supplied a
// format, so the caller keeps its base format.
TWbFormat TSheet::GetVisibleFormat(IFormulaWorkbook* workbook, int32_t /*sheetIndex*/,
                                   const TWbFormat& baseFormat, int32_t row, int32_t col, bool withTables,
                                   TConditionalFormatRuleResult* result, double today) {
  if (result) result->Clear();
  // With withTables, the style of a table covering the cell first; the conditional formats over it.
  TWbFormat tableFormat = TWbFormat::CreateEmpty();
  if (withTables && Globals) {
    // The first table in list order that covers the cell decides; later ones are not consulted.
    for (const TTableStyleTarget& table : Tables) {
      if (!table.Range.Contains(row, col)) continue;
      tableFormat = TableStyleFormat(*Globals, table, row, col, baseFormat);
      break;
    }
  }
  TConditionalFormatApplyContext context;
  context.Workbook = workbook;
  context.Cells = &Cells;
  context.Dxfs = Globals ? &Globals->Styles.Dxfs : nullptr;
  context.Colors = Globals ? &Globals->Styles : nullptr;
  context.Today = today;
  // Rules start from the table format when there is one, otherwise from the base format.
  const TWbFormat conditional = ConditionalFormatEvaluator.ApplyToFormat(
      ConditionalFormats, context, tableFormat.HasValue() ? tableFormat : baseFormat, row, col, result);
  // Without a conditional result the table format is returned, which is still empty if no table
  // applied.
  return conditional.HasValue() ? conditional : tableFormat;
}

TConditionalFormatContext TXlsFile::ConditionalFormatContext() const {
  TWorkbook& book = CheckOpen();
  // Changes the workbook even though the method is const: the formula sheet, counted from 1, must
  // be the active one before formulas are converted.
  book.SetFormulaActiveSheet(activeSheet_ + 1);
  TConditionalFormatContext context;
  context.Workbook = &book;
  context.Dxfs = &book.Globals->Styles.Dxfs;
  context.Formats = &book.Globals->Styles.Formats;
  return context;
}

void TXlsFile::CheckCellRanges(const std::vector<TXlsCellRange>& ranges) const {
  Active();
  for (const TXlsCellRange& r : ranges) {
    // A null range is refused before its corners are checked; an empty list passes.
    if (r.IsNull()) RaiseCoreError(TCoreError::InvalidRange, {std::u16string(u"nil")});
    CheckRow(r.Top);
    CheckRow(r.Bottom);
    CheckCol(r.Left);
    CheckCol(r.Right);
  }
}

TConditionalFormat TXlsFile::GetConditionalFormat(int32_t index) const {
  TSheet& sheet = Active();
  // With three formats, indexes 1 to 3 pass and 3 reads item 2.
  CheckIndexRange(index, 1, sheet.ConditionalFormats.Count(), u"ConditionalFormatIndex");
  return ToConditionalFormat(sheet.ConditionalFormats.GetItem(index - 1), ConditionalFormatContext());
}

void TXlsFile::AddConditionalFormat(const TConditionalFormat& format) {
  CheckCellRanges(format.Ranges);
  TSheet& sheet = Active();
  sheet.ConditionalFormats.Add(FromConditionalFormat(format, ConditionalFormatContext()));
}

void TXlsFile::SetConditionalFormat(int32_t index, const TConditionalFormat& format) {
  TSheet& sheet = Active();
  CheckIndexRange(index, 1, sheet.ConditionalFormats.Count(), u"ConditionalFormatIndex");
  CheckCellRanges(format.Ranges);
  // Conversion finishes before SetItem runs, so an exception there leaves the old format in place.
  sheet.ConditionalFormats.SetItem(index - 1, FromConditionalFormat(format, ConditionalFormatContext()));
}

void TXlsFile::DeleteConditionalFormat(int32_t index) { Active().ConditionalFormats.Delete(index - 1); }

void TXlsFile::ClearConditionalFormats() { Active().ConditionalFormats.Clear(); }

TWbFormat TXlsFile::GetCellConditionalFormat(const TWbFormat& baseFormat, int32_t row, int32_t col,
                                             bool withTables,
                                             TConditionalFormatRuleResult* ruleResult) const {
  TSheet& sheet = Active();
  CheckRow(row);
  CheckCol(col);
  // Cleared only after the row and column pass, so a rejected cell leaves the caller's result
  // untouched.
  if (ruleResult) ruleResult->Clear();
  TWorkbook& book = CheckOpen();
  book.SetFormulaActiveSheet(activeSheet_ + 1);
  return sheet.GetVisibleFormat(&book, activeSheet_, baseFormat, row - 1, col - 1, withTables, ruleResult);
}

}  // namespace workbook
