/*
 * Turns A1-form reference texts into 1-based cell ranges and carries the arithmetic on ranges:
 * sizes, moves, offsets, hashes and texts. Parsing runs from CreateFromText through ParseA1Range
 * to ParseCorner, once per corner; the two inner steps answer false for a bad text and the outer
 * one picks the error. Sums and differences of coordinates go through the checked helpers, so a
 * result beyond 32 bits throws EIntOverflow instead of wrapping.
 */
#include "workbook/cells/cell_range.h"

#include <algorithm>
#include <functional>

#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

int32_t CheckedAdd(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

int32_t CheckedSub(int32_t a, int32_t b) {
  int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

// The result is a view into the caller's text, which must outlive it; a text of blanks gives an
// empty view.
std::u16string_view TrimBlanks(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && CharIsWhiteSpace(s[b])) ++b;
  while (e > b && CharIsWhiteSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// One corner: a cell ("$B$3"), a whole column ("C") or a whole row ("7").
struct Corner {
  int32_t row = 0, col = 0;  // 0: not given
};

// For "$B$3" the first dollar is skipped, B gives column 2, the second dollar is skipped and the
// digits give row 3. On false the corner may already hold a column, so callers must drop it.
bool ParseCorner(std::u16string_view t, Corner& c) {
  int32_t pos = 0;
  const int32_t len = static_cast<int32_t>(t.size());
  if (pos < len && t[pos] == u'$') ++pos;
  int32_t col = 0;
  int32_t afterLetters = ParseColumnLetters(t, pos, false, col);
  if (afterLetters >= 0) {
    c.col = col;
    pos = afterLetters;
    if (pos == len) return true;  // a column only
    if (t[pos] == u'$') ++pos;
  } else if (pos > 0 && pos < len && t[pos] == u'$') {
    // Without column letters one dollar may stand before the row, as in "$7"; a second one, as in
    // "$$7", is refused.
    return false;
  }
  int32_t row = 0;
  if (ParseRowDigits(t, pos, row) < 0) return false;
  c.row = row;
  return true;
}

// A range text in A1 form; false when it is no reference.
bool ParseA1Range(std::u16string_view text, TXlsCellRange& range) {
  if (text.empty()) return false;
  const size_t colon = text.find(u':');
  Corner a, b;
  if (!ParseCorner(colon == std::u16string_view::npos ? text : text.substr(0, colon), a)) return false;
  if (colon == std::u16string_view::npos) {
    // A lone corner must be a full cell: "B3" reads as a one-cell range, while "C" or "7" needs
    // the colon form.
    if (a.row == 0 || a.col == 0) return false;
    b = a;
  } else if (!ParseCorner(text.substr(colon + 1), b)) {
    return false;
  }
  const bool aCell = a.row && a.col, bCell = b.row && b.col;
  if (aCell && bCell) {
    range = TXlsCellRange::Create(a.row, a.col, b.row, b.col);
  } else if (!a.row && !b.row && a.col && b.col) {
    // Whole columns span every row: "A:C" becomes rows 1 to MaxRowCount, columns 1 to 3.
    range = TXlsCellRange::Create(1, a.col, WbConsts::MaxRowCount, b.col);
  } else if (!a.col && !b.col && a.row && b.row) {
    range = TXlsCellRange::Create(a.row, 1, b.row, WbConsts::MaxColumnCount);
  } else {
    // Mixed corners such as "A1:C" or "A:7" are refused.
    return false;
  }
  return true;
}

}  // namespace

TXlsCellRange TXlsCellRange::CreateFromText(std::u16string_view text) {
  if (text.empty()) cells_detail::CoreError(TCoreError::InvalidRange, {u""});
  std::u16string_view t = TrimBlanks(text);
  if (t.empty()) cells_detail::CoreError(TCoreError::InvalidRange, {u""});
  // A range with a book or sheet name is not a range of one sheet.
  if (t.find(u'!') != std::u16string_view::npos) {
    // Both ways out of this branch are errors; the probe only picks which. "Data!A1:B2" has a
    // readable range after its last bang and gives InvalidRange, while "Data!" gives InvalidCell.
    const size_t bang = t.rfind(u'!');
    TXlsCellRange probe;
    if (!ParseA1Range(t.substr(bang + 1), probe))
      cells_detail::CoreError(TCoreError::InvalidCell, {std::u16string(t)});
    cells_detail::CoreError(TCoreError::InvalidRange, {std::u16string(text)});
  }
  TXlsCellRange r;
  if (!ParseA1Range(t, r)) cells_detail::CoreError(TCoreError::InvalidCell, {std::u16string(t)});
  return r;
}

// Both ends count, so rows 3 to 5 make 3. The order of the ends is not checked, and a range of all
// -1 counts 1.
int32_t TXlsCellRange::RowCount() const { return CheckedAdd(CheckedSub(Bottom, Top), 1); }
int32_t TXlsCellRange::ColCount() const { return CheckedAdd(CheckedSub(Right, Left), 1); }

// Keeps the size: rows 2 to 4 and columns 2 to 3 moved to (10, 5) become rows 10 to 12 and columns
// 5 to 6.
TXlsCellRange TXlsCellRange::MoveTo(int32_t row, int32_t col) const {
  TXlsCellRange r = *this;
  r.Top = row;
  r.Left = col;
  r.Bottom = CheckedAdd(row, CheckedSub(Bottom, Top));
  r.Right = CheckedAdd(col, CheckedSub(Right, Left));
  return r;
}

// Mode 3 ignores the row given and mode 2 the column, using 0 instead; other modes use both.
TXlsCellRange TXlsCellRange::MoveToByMode(int32_t row, int32_t col, int32_t mode) const {
  return MoveTo(mode == 3 ? 0 : row, mode == 2 ? 0 : col);
}

// One delta shifts both axes, so -1 turns a 1-based range into a 0-based one.
TXlsCellRange TXlsCellRange::Offset(int32_t delta) const {
  TXlsCellRange r = *this;
  r.Top = CheckedAdd(Top, delta);
  r.Left = CheckedAdd(Left, delta);
  r.Bottom = CheckedAdd(Bottom, delta);
  r.Right = CheckedAdd(Right, delta);
  return r;
}

// Assigned is mixed in, so an equality used with this hash must tell ranges apart by it too.
size_t TXlsCellRange::GetHashCode() const {
  size_t h = std::hash<bool>()(Assigned);
  for (int32_t v : {Top, Left, Bottom, Right}) h = HashMix(h, std::hash<int32_t>()(v));
  return h;
}

std::u16string TXlsCellRange::ToString() const {
  std::u16string a = TCellAddress::Create(Top, Left).ToA1Text();
  if (IsOneCell()) return a;
  return a + u":" + TCellAddress::Create(Bottom, Right).ToA1Text();
}

// The smallest row and column are sought separately, so the result may lie in none of the ranges:
// B5 and D2 give B2. Without ranges it is (0, 0), or (1, 1) with addOne.
TCellAddress TXlsCellRange::TopLeftOf(const std::vector<TXlsCellRange>* ranges, bool addOne) {
  const int32_t extra = addOne ? 1 : 0;
  if (!ranges || ranges->empty()) return TCellAddress::Create(extra, extra);
  int32_t row = (*ranges)[0].Top, col = (*ranges)[0].Left;
  for (const auto& r : *ranges) {
    row = std::min(row, r.Top);
    col = std::min(col, r.Left);
  }
  return TCellAddress::Create(CheckedAdd(row, extra), CheckedAdd(col, extra));
}

TXls3DRange TXls3DRange::Create(int32_t firstSheet, int32_t lastSheet, int32_t firstRow, int32_t firstCol,
                                int32_t lastRow, int32_t lastCol) {
  TXls3DRange r = CreateExternal(u"", firstSheet, lastSheet, firstRow, firstCol, lastRow, lastCol);
  // CreateExternal does not set this flag, so it is set here.
  r.Assigned = true;
  return r;
}

TXls3DRange TXls3DRange::CreateExternal(std::u16string_view fileName, int32_t firstSheet, int32_t lastSheet,
                                        int32_t firstRow, int32_t firstCol, int32_t lastRow,
                                        int32_t lastCol) {
  TXls3DRange r;
  r.FileName.assign(fileName);
  r.FirstSheet = firstSheet;
  r.LastSheet = lastSheet;
  r.Top = firstRow;
  r.Left = firstCol;
  r.Bottom = lastRow;
  r.Right = lastCol;
  return r;
}

bool TXls3DRange::Equals(const TXls3DRange& o) const {
  return Assigned == o.Assigned && FileName == o.FileName && Top == o.Top && Left == o.Left &&
         Bottom == o.Bottom && Right == o.Right && FirstSheet == o.FirstSheet && LastSheet == o.LastSheet;
}

}  // namespace workbook
