/*
 * Reads one range from text in A1 or R1C1 notation and fills a TRangeReference. The sheet part is
 * split off first, since it settles which workbook and sheets the cells belong to; text without
 * one takes the caller's current sheet. The cells are then tried as whole columns or rows in A1,
 * and after that as one or two cell addresses. Failure is reported as false, with the result
 * possibly half filled; ParseRangeReference turns it into an exception.
 */
#include "workbook/formulas/range_reference.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/convert.h"
#include "workbook/cells/cell_address.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

// The sheet part of "sheet!cells" and the position of its "!"; false for an empty text or a lone quote.
bool ExtractSheetPart(const std::u16string& text, std::u16string& part, size_t& position) {
  if (text.empty() || text == u"'") return false;
  // In a quoted name two quotes stand for one, and a single quote ends it. 'It''s'!A1 gives the
  // part It's and position 7, just after the closing quote, where the caller expects the "!".
  if (text[0] == u'\'') {
    size_t i = 1;
    part.clear();
    while (i < text.size()) {
      if (text[i] == u'\'') {
        if (i + 1 < text.size() && text[i + 1] == u'\'') {
          part += u'\'';
          i += 2;
          continue;
        }
        break;
      }
      part += text[i++];
    }
    // Running off the end means the closing quote is missing.
    if (i >= text.size()) return false;
    position = i + 1;
    return true;
  }
  position = text.rfind(u'!');
  part = text.substr(0, position);
  return true;
}

// The workbook pointer is changed in place when a file is named, so the sheet indexes and the
// caller's result both refer to the linked workbook. [Book2.xlsx]Sheet1 gives the file name
// Book2.xlsx and the sheet Sheet1.
bool ParseSheetRange(IFormulaWorkbook*& workbook, const std::u16string& sheetPart, std::u16string& fileName,
                     int32_t& first, int32_t& last) {
  std::u16string names = sheetPart;
  const size_t close = names.rfind(u']');
  if (close != std::u16string::npos && close > 0 && close + 1 < names.size()) {
    // The book's "[" is the first one before the "]".
    const int32_t open = StrIndexOfRange(names, u"[", 0, static_cast<int32_t>(close));
    const size_t from = open < 0 ? 0 : static_cast<size_t>(open) + 1;
    fileName = names.substr(from, close - from);
    names = names.substr(close + 1);
  }
  // Split only after the book part is gone, as a colon in a file path would otherwise count as a
  // sheet separator.
  const std::vector<std::u16string> sheets = StrSplit(names, u":");
  if (sheets.size() > 2) return false;
  if (!fileName.empty()) {
    workbook = workbook->GetLinkedWorkbook(fileName);
    if (workbook == nullptr) return false;
  }
  first = workbook->GetSheetIndex(sheets[0], false);
  if (first <= 0) return false;
  last = sheets.size() == 1 ? first : workbook->GetSheetIndex(sheets[1], false);
  return last > 0;
}

// Letters are read as base 26 digits running from 1 to 26, so AB is 1 * 26 + 2 = 28. The length
// check comes first and keeps the sum small.
bool IsColumnLettersText(const std::u16string& text, int32_t& column) {
  size_t i = text.size() > 0 && text[0] == u'$' ? 1 : 0;
  if (i >= text.size() || text.size() - i > static_cast<size_t>(WbConsts::MaxColumnLetterIndex)) return false;
  column = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = CharToUpper(text[i]);
    if (c < u'A' || c > u'Z') return false;
    column = column * 26 + (c - u'A' + 1);
  }
  return column <= WbConsts::MaxColumnCount;
}

bool IsRowNumberText(const std::u16string& text, int32_t& row) {
  size_t i = text.size() > 0 && text[0] == u'$' ? 1 : 0;
  // Seven characters at most keep the number within 32 bits for the cast below.
  if (i >= text.size() || text.size() - i > 7) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(text, i);
  if (!digits.WholeOf(text.size(), i)) return false;
  row = static_cast<int32_t>(digits.Value);
  return row >= 1 && row <= WbConsts::MaxRowCount;
}

bool ParseCell(const std::u16string& text, bool r1c1, int32_t baseRow, int32_t baseCol, int32_t& row,
               int32_t& col, bool& noRow, bool& noCol) {
  TCellAddress a;
  // The A1 branch leaves both flags false; just the R1C1 reader sets them.
  noRow = noCol = false;
  if (!r1c1) {
    if (!a.TryParseA1(text)) return false;
  } else {
    bool trailingEmpty = false;
    if (!a.TryParseFull(text, TReferenceStyle::R1C1, baseRow, baseCol, false, noCol, noRow, trailingEmpty))
      return false;
  }
  row = a.Row;
  col = a.Col;
  return true;
}

}  // namespace

bool TryParseRangeReferenceEx(IFormulaWorkbook* workbook, const std::u16string& text, int32_t currentSheet,
                              bool r1c1, int32_t baseRow, int32_t baseCol, TRangeReference& r) {
  r = TRangeReference();
  r.Workbook = workbook;
  std::u16string cells;
  if (text.find(u'!') == std::u16string::npos) {
    r.FirstSheet = r.LastSheet = currentSheet;
    cells = text;
  } else {
    if (workbook == nullptr) return false;
    std::u16string part;
    size_t position = 0;
    if (!ExtractSheetPart(text, part, position)) return false;
    if (!ParseSheetRange(r.Workbook, part, r.FileName, r.FirstSheet, r.LastSheet)) return false;
    if (position >= text.size() || text[position] != u'!' || position + 1 >= text.size()) return false;
    cells = text.substr(position + 1);
  }
  const std::vector<std::u16string> parts = StrSplit(cells, u":");
  if (parts.size() > 2) return false;
  // Skipped for R1C1, where R and C mark rows and columns instead of naming columns. Both halves
  // must be of one kind and may come in either order: C:A gives columns 1 to 3 over all rows.
  if (!r1c1 && parts.size() == 2) {
    int32_t a = 0, b = 0;
    const std::u16string p0 = StrToUpperCulture(parts[0], 1), p1 = StrToUpperCulture(parts[1], 1);
    if (IsColumnLettersText(p0, a) && IsColumnLettersText(p1, b)) {
      r.FirstCol = std::min(a, b);
      r.LastCol = std::max(a, b);
      r.FirstRow = 1;
      r.LastRow = WbConsts::MaxRowCount;
      return true;
    }
    if (IsRowNumberText(p0, a) && IsRowNumberText(p1, b)) {
      r.FirstRow = std::min(a, b);
      r.LastRow = std::max(a, b);
      r.FirstCol = 1;
      r.LastCol = WbConsts::MaxColumnCount;
      return true;
    }
  }
  bool noRow1 = false, noCol1 = false, noRow2 = false, noCol2 = false;
  if (!ParseCell(parts[0], r1c1, baseRow, baseCol, r.FirstRow, r.FirstCol, noRow1, noCol1)) return false;
  if (parts.size() == 2) {
    if (!ParseCell(parts[1], r1c1, baseRow, baseCol, r.LastRow, r.LastCol, noRow2, noCol2)) return false;
  } else {
    // A single cell is its own last corner. The flags are copied too, so that a lone R2 passes the
    // test below and becomes row 2 over all columns.
    r.LastRow = r.FirstRow;
    r.LastCol = r.FirstCol;
    noRow2 = noRow1;
    noCol2 = noCol1;
  }
  if (r1c1) {
    if (noCol1 && noCol2) {
      r.FirstCol = 1;
      r.LastCol = WbConsts::MaxColumnCount;
    }
    if (noRow1 && noRow2) {
      r.FirstRow = 1;
      r.LastRow = WbConsts::MaxRowCount;
    }
  }
  return true;
}

bool TryParseRangeReference(IFormulaWorkbook* workbook, const std::u16string& text, int32_t currentSheet,
                            TRangeReference& result) {
  return TryParseRangeReferenceEx(workbook, text, currentSheet, false, 0, 0, result);
}

TRangeReference ParseRangeReference(IFormulaWorkbook* workbook, const std::u16string& text,
                                    int32_t currentSheet) {
  TRangeReference r;
  if (!TryParseRangeReferenceEx(workbook, text, currentSheet, false, 0, 0, r))
    RaiseCoreError(TCoreError::InvalidCell, {text});
  return r;
}

}  // namespace workbook
