/*
 * Builds descriptions of sheet edits and works out where a cell or rectangle ends up under one.
 * The factories fill a TStructuralEdit; ArrangeCell and ArrangeArea then pick the axis by kind,
 * filter on the other axis and pass the coordinates to ShiftLine or ShiftSpan, while moves are
 * handled in place. Coordinates are rewritten only when the result is Moved. Neither function
 * reads Sheet, so matching the edit to the right sheet is up to the caller.
 */
#include "workbook/cells/structural_edit.h"

#include "workbook/foundations/sheet_limits.h"

namespace workbook {

TStructuralEdit TStructuralEdit::Rows(int32_t sheet, int32_t at, int32_t count, int32_t firstCol,
                                      int32_t lastCol) {
  TStructuralEdit e;
  e.Kind = TKind::Rows;
  e.Sheet = sheet;
  e.At = at;
  e.Count = count;
  e.CrossFirst = firstCol;
  e.CrossLast = lastCol;
  return e;
}

TStructuralEdit TStructuralEdit::Cols(int32_t sheet, int32_t at, int32_t count, int32_t firstRow,
                                      int32_t lastRow) {
  // Only the kind differs: for Cols the cross limits hold rows, which is how the Arrange functions
  // read them.
  TStructuralEdit e = Rows(sheet, at, count, firstRow, lastRow);
  e.Kind = TKind::Cols;
  return e;
}

TStructuralEdit TStructuralEdit::Move(int32_t sheet, const TXlsCellRange& range, int32_t newRow,
                                      int32_t newCol) {
  TStructuralEdit e;
  e.Kind = TKind::Move;
  e.Sheet = sheet;
  e.Range = range;
  // Offsets are measured from the top left corner: a range starting at row 2 and sent to row 7
  // gets RowOffset 5.
  e.RowOffset = newRow - range.Top;
  e.ColOffset = newCol - range.Left;
  return e;
}

bool TStructuralEdit::IsEmpty() const {
  if (Kind == TKind::Move) return Range.IsNull() || (RowOffset == 0 && ColOffset == 0);
  // A reversed cross span holds no cells, so it counts as no edit.
  return Count == 0 || CrossLast < CrossFirst;
}

namespace {

// One line (a row or a column index) under an insertion or deletion along its axis.
TEditResult ShiftLine(int32_t& v, int32_t at, int32_t count, int32_t last) {
  if (count > 0) {
    if (v < at) return TEditResult::Unchanged;
    // Summed in 64 bits, so a large count cannot overflow before the limit test.
    const int64_t n = static_cast<int64_t>(v) + count;
    if (n > last) return TEditResult::Deleted;
    v = static_cast<int32_t>(n);
    return TEditResult::Moved;
  }
  const int64_t lastDeleted = static_cast<int64_t>(at) - count - 1;
  if (v < at) return TEditResult::Unchanged;
  if (v <= lastDeleted) return TEditResult::Deleted;
  v = static_cast<int32_t>(v + static_cast<int64_t>(count));
  return TEditResult::Moved;
}

// The span a..b of an area along the axis of an insertion or deletion.
TEditResult ShiftSpan(int32_t& a, int32_t& b, int32_t at, int32_t count, int32_t last) {
  int64_t na = a, nb = b;
  if (count > 0) {
    if (a >= at) na += count;
    if (b >= at) nb += count;
    if (na > last) return TEditResult::Deleted;
    if (nb > last) nb = last;
  } else {
    const int64_t n = -static_cast<int64_t>(count), lastDeleted = at + n - 1;
    // A start inside the deletion lands on the first line after it, an end inside on the last line
    // before it. Deleting 5..7 turns 2..6 into 2..4 and 6..10 into 5..7.
    if (a >= at) na = a > lastDeleted ? a - n : at;
    if (b >= at) nb = b > lastDeleted ? b - n : static_cast<int64_t>(at) - 1;
    // A span wholly inside the deletion comes out reversed: 5..7 gives 5..4.
    if (nb < na) return TEditResult::Deleted;
  }
  if (na == a && nb == b) return TEditResult::Unchanged;
  a = static_cast<int32_t>(na);
  b = static_cast<int32_t>(nb);
  return TEditResult::Moved;
}

bool Inside(const TXlsCellRange& r, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return r1 >= r.Top && r2 <= r.Bottom && c1 >= r.Left && c2 <= r.Right;
}

TXlsCellRange Landed(const TStructuralEdit& e) {
  return TXlsCellRange::Create(e.Range.Top + e.RowOffset, e.Range.Left + e.ColOffset,
                               e.Range.Bottom + e.RowOffset, e.Range.Right + e.ColOffset);
}

}  // namespace

TEditResult ArrangeCell(const TStructuralEdit& e, int32_t& row, int32_t& col) {
  if (e.IsEmpty()) return TEditResult::Unchanged;
  switch (e.Kind) {
    case TStructuralEdit::TKind::Rows:
      if (col < e.CrossFirst || col > e.CrossLast) return TEditResult::Unchanged;
      return ShiftLine(row, e.At, e.Count, WbConsts::MaxRowIndex);
    case TStructuralEdit::TKind::Cols:
      if (row < e.CrossFirst || row > e.CrossLast) return TEditResult::Unchanged;
      return ShiftLine(col, e.At, e.Count, WbConsts::MaxColumnIndex);
    case TStructuralEdit::TKind::Move:
      // The source is tested before the landing area, so where the two overlap a cell moves
      // instead of being deleted. With rows 0..4 moved down by 2, row 3 goes to 5, while row 6 is
      // overwritten.
      if (e.Range.HasCell(row, col)) {
        row += e.RowOffset;
        col += e.ColOffset;
        return TEditResult::Moved;
      }
      return Landed(e).HasCell(row, col) ? TEditResult::Deleted : TEditResult::Unchanged;
  }
  return TEditResult::Unchanged;
}

TEditResult ArrangeArea(const TStructuralEdit& e, int32_t& r1, int32_t& c1, int32_t& r2, int32_t& c2) {
  if (e.IsEmpty()) return TEditResult::Unchanged;
  switch (e.Kind) {
    case TStructuralEdit::TKind::Rows:
      if (c1 < e.CrossFirst || c2 > e.CrossLast) return TEditResult::Unchanged;
      // Without this test an insertion at row 0 would turn a whole-column area into one starting
      // lower down.
      if (r1 <= 0 && r2 >= WbConsts::MaxRowIndex) return TEditResult::Unchanged;
      return ShiftSpan(r1, r2, e.At, e.Count, WbConsts::MaxRowIndex);
    case TStructuralEdit::TKind::Cols:
      if (r1 < e.CrossFirst || r2 > e.CrossLast) return TEditResult::Unchanged;
      if (c1 <= 0 && c2 >= WbConsts::MaxColumnIndex) return TEditResult::Unchanged;
      return ShiftSpan(c1, c2, e.At, e.Count, WbConsts::MaxColumnIndex);
    case TStructuralEdit::TKind::Move:
      // A rectangle only partly inside the moved range fails this test and keeps its place, unless
      // the landing area covers it.
      if (Inside(e.Range, r1, c1, r2, c2)) {
        r1 += e.RowOffset;
        r2 += e.RowOffset;
        c1 += e.ColOffset;
        c2 += e.ColOffset;
        return TEditResult::Moved;
      }
      return Inside(Landed(e), r1, c1, r2, c2) ? TEditResult::Deleted : TEditResult::Unchanged;
  }
  return TEditResult::Unchanged;
}

}  // namespace workbook
