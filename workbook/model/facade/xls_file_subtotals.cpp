// The file object's edits of the active sheet as a whole: subtotals with their outline, the panes of
// the current window, and the hand-overs to the engines the program does not have.
#include <algorithm>

#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"

namespace workbook {

namespace {

std::u16string A1(int32_t row, int32_t col) { return TCellAddress::Create(row, col).ToA1Text(); }

TCellValue FormulaValue(const std::u16string& text) {
  return TCellValue::FromFormula(TFormula::Create(text, {}, TFormulaSpan::CreateSingleCell()));
}

// Being marked noreturn, it lets methods with a result, such as Find, end in this call without a
// return statement.
[[noreturn]] void NoEngine(const char16_t* what) {
  throw EVadiDazException(std::u16string(u"The ") + what + u" engine has not been initialized.");
}

}  // namespace

// Walks down the group column and puts a total row after each run of equal values, then a grand
// total after the last one. Equal values must already stand together: A, B, A makes three groups.
// For rows 2 to 5 holding A, A, B, B with an empty cell below, the group totals land in rows 4 and
// 7 and the grand total in row 8.
void TXlsFile::Subtotal(const TXlsCellRange& range0, int32_t groupColumn, int32_t function,
                        const std::vector<int32_t>& totalColumns, const std::u16string& grandCaption,
                        const TSubtotalCallbacks& callbacks) {
  Active();
  CheckCol(groupColumn);
  // All columns are checked before the first row is inserted, so a bad one leaves the sheet
  // unchanged.
  for (int32_t c : totalColumns) CheckCol(c);
  TXlsCellRange range = range0;
  // A null range means the whole used area from the first cell on.
  if (range.IsNull()) range = TXlsCellRange::Create(1, 1, GetRowCount(), GetColCount());
  if (range.Top < 1) return;
  const auto value = [&](int32_t row, int32_t col) {
    int32_t xf = -1;
    return GetCellValueWithXF(row, col, xf);
  };
  const auto rowFormat = [&](int32_t row) {
    const int32_t xf = GetRowFormat(row);
    // A negative index means the row has no format of its own, and format 0 is used instead.
    return GetFormat(xf < 0 ? 0 : xf);
  };
  const auto bold = [&](int32_t row, int32_t col) {
    TWbFormat f = GetCellVisibleFormatDef(row, col);
    f.Font.Style |= TWbFontStyle::Bold;
    return f;
  };
  const auto insertRow = [&](int32_t row) {
    InsertAndCopyRange(TXlsCellRange::Create(row, 1, row, 1), row, 1, 1, 2, 2);
  };
  // Writes one formula per total column over the rows from first down to the one just above the
  // total. For function 9, column 3 and rows 2 to 4, the formula in row 5 covers C2:C4.
  const auto totals = [&](int32_t row, int32_t first, const auto& format) {
    for (int32_t c : totalColumns) {
      const std::u16string text = u"=Subtotal(" + rtl::Utf8ToUtf16(std::to_string(function)) + u", " +
                                  A1(first, c) + u":" + A1(row - 1, c) + u")";
      SetCellValue(row, c, FormulaValue(text), AddFormat(format(c)));
    }
  };

  int32_t groupStart = range.Top;
  TCellValue previous = value(range.Top, groupColumn);
  int32_t r = range.Top + 1;
  // Counts the inserted rows that pushed the end of the range down, so range.Bottom + inserted is
  // the present last data row.
  int32_t inserted = 0;
  for (;;) {
    // The walk goes one row past the data, because the last group is closed there.
    if (r > range.Bottom + inserted + 1 || r > GetRowCount() + 1) break;
    const TCellValue current = value(r, groupColumn);
    // The second test closes the last group even when the cell below the range holds the same
    // value.
    if (current == previous && r <= range.Bottom + inserted) {
      ++r;
      continue;
    }
    insertRow(r);
    // A row inserted past the last data row, for the last group, doesn't move that row and isn't
    // counted.
    if (r <= range.Bottom + inserted) ++inserted;
    const TCellValue above = value(r - 1, groupColumn);
    if (callbacks.GroupRowFormat)
      SetRowFormat(r, AddFormat(callbacks.GroupRowFormat(rowFormat(r - 1), above)), false);
    totals(r, groupStart, [&](int32_t c) {
      const TWbFormat f = GetCellVisibleFormatDef(r - 1, c);
      return callbacks.GroupTotalCellFormat ? callbacks.GroupTotalCellFormat(f, value(r - 1, c)) : f;
    });
    const std::u16string text = GetStringFromCellOnSheet(activeSheet_ + 1, r - 1, groupColumn);
    const std::u16string caption = callbacks.Caption ? callbacks.Caption(r - 1, groupColumn, above, text)
                                                     : text + u" " + GetSubtotalFunctionName(function);
    TWbFormat captionFormat = bold(r - 1, groupColumn);
    if (callbacks.GroupCaptionCellFormat)
      captionFormat = callbacks.GroupCaptionCellFormat(captionFormat, above);
    SetCellValueString(r, groupColumn, caption, AddFormat(captionFormat));
    // The group's detail rows get level 2; its total row is left for the grand total step, which
    // gives it level 1.
    SetRowOutlineLevel(groupStart, r - 1, 2);
    ++r;
    groupStart = r;
    previous = current;
    // An empty value ends the walk as soon as the group above it is closed, also inside the range,
    // and the grand total then follows directly.
    if (current.IsEmpty()) break;
  }

  // Without a grand caption there is neither a grand total row nor the level 1 outline.
  if (range.Top < r && !grandCaption.empty()) {
    insertRow(r);
    if (callbacks.GrandRowFormat)
      SetRowFormat(r, AddFormat(callbacks.GrandRowFormat(rowFormat(r - 1))), false);
    TWbFormat captionFormat = bold(r - 1, groupColumn);
    if (callbacks.GrandCaptionCellFormat) captionFormat = callbacks.GrandCaptionCellFormat(captionFormat);
    SetCellValueString(r, groupColumn, grandCaption, AddFormat(captionFormat));
    // The range takes in the group total rows as well, yet nothing counts twice, since SUBTOTAL
    // ignores cells that hold other subtotals.
    totals(r, range.Top, [&](int32_t c) {
      const TWbFormat f = GetCellVisibleFormatDef(r - 1, c);
      return callbacks.GrandTotalCellFormat ? callbacks.GrandTotalCellFormat(f) : f;
    });
    // Rows that already have a level, such as the details at 2, keep it. The grand total row
    // itself stays outside the outline.
    for (int32_t row = range.Top; row < r; ++row)
      if (GetRowOutlineLevel(row) < 1) SetRowOutlineLevel(row, row, 1);
  }
}

// ---- Panes of the current window.

void TXlsFile::FreezePanes(const TCellAddress& cell) {
  TSheet& s = Active();
  // A null cell removes the frozen panes, and so does the first cell, which also comes to 0, 0.
  // Otherwise the cell is the first one that scrolls: row 3, column 2 freezes two rows and one
  // column.
  if (cell.IsNull()) {
    s.FreezePanes(0, 0, 0);
    return;
  }
  CheckRow(cell.Row);
  CheckCol(cell.Col);
  s.FreezePanes(cell.Row - 1, cell.Col - 1, 0);
}

TCellAddress TXlsFile::GetFrozenPanes() const {
  const TSheet& s = Active();
  if (s.WindowCount() == 0) return TCellAddress::Create(1, 1);
  const TSheetCellPos p = s.GetFrozenPanes(0);
  return TCellAddress::Create(p.Row + 1, p.Col + 1);
}

void TXlsFile::SplitWindow(int32_t x, int32_t y) { Active().SplitWindow(x, y, 0); }

TSheetPoint TXlsFile::GetSplitWindow() const {
  const TSheet& s = Active();
  if (s.WindowCount() == 0) return {};
  return s.GetSplitWindow(0);
}

// Checks and converts all the ranges to 0-based ones before it touches the window, so a bad range
// leaves the old selection. An empty list selects the first cell.
void TXlsFile::SelectCells(const std::vector<TXlsCellRange>& ranges) {
  TSheet& s = Active();
  std::vector<TXlsCellRange> zeroBased;
  for (const TXlsCellRange& r : ranges) {
    if (r.IsNull()) RaiseCoreError(TCoreError::InvalidRange, {std::u16string()});
    CheckRow(r.Top);
    CheckCol(r.Left);
    CheckRow(r.Bottom);
    CheckCol(r.Right);
    zeroBased.push_back(r.Dec());
  }
  if (zeroBased.empty()) zeroBased.push_back(TXlsCellRange::Create(0, 0, 0, 0));
  s.EnsureWindow();
  TWindow& w = *s.Windows.front();
  // A window without panes keeps its selection under pane 3. GetSelectedCells chooses the pane by
  // the same rule, and the two must agree.
  const int32_t pane = w.Pane ? w.Pane->ActivePane : 3;
  // Copied out beforehand because the list is moved in the call below, and the order in which
  // arguments are evaluated isn't fixed. Its top left cell becomes the active cell.
  const TXlsCellRange first = zeroBased.front();
  w.Selection.SetPaneSelection(pane, std::move(zeroBased), first.Top, first.Left, 0);
}

std::vector<TXlsCellRange> TXlsFile::GetSelectedCells() const {
  const TSheet& s = Active();
  std::vector<TXlsCellRange> out;
  if (s.WindowCount() > 0) {
    const TWindow& w = *s.Windows.front();
    const int32_t pane = w.Pane ? w.Pane->ActivePane : 3;
    for (const TXlsCellRange& r : w.Selection.GetSelectedRanges(pane)) out.push_back(r.Inc());
  }
  // The result is never empty: a sheet without a window or selection reports its first cell.
  if (out.empty()) out.push_back(TXlsCellRange::Create(1, 1, 1, 1));
  return out;
}

void TXlsFile::ScrollWindow(int32_t pane, int32_t row, int32_t col) {
  TSheet& s = Active();
  CheckRow(row);
  CheckCol(col);
  s.EnsureWindow();
  s.SetScrollPosition(pane, row - 1, col - 1, 0);
}

TCellAddress TXlsFile::GetWindowScroll(int32_t pane) const {
  const TSheet& s = Active();
  if (s.WindowCount() == 0) return TCellAddress::Create(1, 1);
  const TSheetCellPos p = s.GetScrollPosition(pane, 0);
  return TCellAddress::Create(p.Row + 1, p.Col + 1);
}

// ---- Engines the program does not have.

TCellAddress TXlsFile::Find(const TCellValue&, const TXlsCellRange& range, const TCellAddress& start) const {
  Active();
  // The arguments are checked first, so a bad range or start raises its own error rather than the
  // one about the engine.
  if (!range.IsNull()) CheckCellRanges({range});
  if (!start.IsNull()) {
    CheckRow(start.Row);
    CheckCol(start.Col);
  }
  NoEngine(u"search");
}

int32_t TXlsFile::Replace(const TCellValue&, const TCellValue&, const TXlsCellRange& range,
                          const TReplaceCallback&) {
  Active();
  if (!range.IsNull()) CheckCellRanges({range});
  NoEngine(u"search and replace");
}

// Without a callback the value is written directly. With one, the callback gets the place, count,
// format and value in an action, and what the action holds afterwards is written, unless Handled
// says the callback has done the work itself.
void TXlsFile::ReplaceCellValue(int32_t row, int32_t col, int32_t replaceCount, const TCellValue& newValue,
                                const TReplaceCallback& callback) {
  Active();
  CheckRow(row);
  CheckCol(col);
  if (!callback) {
    SetCellValue(row, col, newValue);
    return;
  }
  TReplaceAction action = TReplaceAction::Create(row, col, replaceCount, GetCellFormat(row, col), newValue);
  callback(action);
  if (!action.Handled) SetCellValue(row, col, action.Value, action.XF);
}

void TXlsFile::Sort(const TXlsCellRange& range, bool, const std::vector<int32_t>& keys) {
  Active();
  if (!range.IsNull()) CheckCellRanges({range});
  for (int32_t k : keys) CheckCol(k);
  NoEngine(u"sort");
}

void TXlsFile::AutoPageBreaks(int32_t percentOfUsedSheet, int32_t pageScale) {
  Active();
  // Both percentages are checked, 0 to 100 and 50 to 100 with the ends included, before the call
  // ends in the engine error.
  CheckIndexRange(percentOfUsedSheet, 0, 100, u"PercentOfUsedSheet");
  CheckIndexRange(pageScale, 50, 100, u"PageScale");
  NoEngine(u"render");
}

}  // namespace workbook
