/*
 * Converts between cell-plus-offset anchors and distances in fixed units, in both directions. Pos
 * and PosTo do the work for both axes: the public functions hand them the size method to call, the
 * number of parts per cell and, on the way back, the last index. Saving turns an anchor into a
 * rectangle; restoring walks the cells at their present sizes to find where its edges now fall. A
 * restore needs an earlier save under the same anchor type, because types 2 and 3 measure from
 * different origins.
 */
#include "workbook/biff8/drawing/escher_absolute_anchor.h"

#include <algorithm>
#include <cmath>

#include "workbook/biff8/drawing/escher_shapes.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"

namespace workbook {

namespace {

int64_t Add(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

int64_t Mul(int64_t a, int64_t b) {
  int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}

using TSizeOf = int64_t (IAnchorSheetSizes::*)(int32_t) const;

// Adds up the whole cells between `from` and `at`, negated when `at` comes first, then the part
// inside `at`. With columns 2560 wide, from 1, at 3 and d 512 this gives 2 * 2560 * 1024 + 512 *
// 2560 = 6553600.
int64_t Pos(const IAnchorSheetSizes& sheet, TSizeOf size, int64_t unit, int32_t from, int32_t at, int64_t d) {
  int64_t sum = 0;
  if (at >= from) {
    for (int32_t k = from; k < at; ++k) sum = Add(sum, Mul((sheet.*size)(k), unit));
  } else {
    for (int32_t k = at; k < from; ++k) sum = Add(sum, -Mul((sheet.*size)(k), unit));
  }
  return Add(sum, Mul(d, (sheet.*size)(at)));
}

// The inverse of Pos: walks from `from` to the cell holding `p`, keeping the distance to that
// cell's near edge in `start`. In the same 2560-wide columns, 6553600 from column 1 passes two
// columns, so start is 5242880 and the offset 1310720 / 2560 = 512.
void PosTo(const IAnchorSheetSizes& sheet, TSizeOf size, int64_t unit, int32_t last, int64_t limit,
           int32_t from, bool keep, int64_t p, int32_t& index, int32_t& offset, int64_t& start) {
  index = from;
  start = 0;
  if (!keep) {
    if (p < 0) {
      // Stops at cell 0 even when p lies further out; the clamp at the end then makes the negative
      // remainder offset 0.
      while (index > 0 && p < start) {
        --index;
        start = Add(start, -Mul((sheet.*size)(index), unit));
      }
    } else {
      // The walk stops at the sheet's last column or row; each step moves one cell.
      while (index < last) {
        const int64_t end = Add(start, Mul((sheet.*size)(index), unit));
        // Strictly less, so a point on a border belongs to the next cell at offset 0, and a cell
        // of size 0 is stepped over.
        if (p < end) break;
        start = end;
        ++index;
      }
    }
  }
  if (index < 0) {
    index = 0;
    offset = 0;
    return;
  }
  const int64_t w = (sheet.*size)(index);
  if (w == 0) {
    offset = 0;
    return;
  }
  const double d = std::nearbyint(static_cast<double>(p - start) / static_cast<double>(w));
  // Holds a point beyond the last cell, or outside a kept one, to the cell's edge. The full limit
  // is a possible result and means the far edge.
  offset = static_cast<int32_t>(std::clamp<double>(d, 0, static_cast<double>(limit)));
}

}  // namespace

int64_t AnchorColumnPos(const IAnchorSheetSizes& sheet, int32_t from, int32_t col, int64_t dx) {
  return Pos(sheet, &IAnchorSheetSizes::ColumnWidth, 1024, from, col, dx);
}

int64_t AnchorRowPos(const IAnchorSheetSizes& sheet, int32_t from, int32_t row, int64_t dy) {
  return Pos(sheet, &IAnchorSheetSizes::RowHeight, 255, from, row, dy);
}

void AnchorPosToColumn(const IAnchorSheetSizes& sheet, int32_t from, bool keep, int64_t position,
                       int32_t& col, int32_t& dx, int64_t& start) {
  PosTo(sheet, &IAnchorSheetSizes::ColumnWidth, 1024, WbConsts::MaxColumnIndex, 1024, from, keep, position,
        col, dx, start);
}

void AnchorPosToRow(const IAnchorSheetSizes& sheet, int32_t from, bool keep, int64_t position, int32_t& row,
                    int32_t& dy, int64_t& start) {
  PosTo(sheet, &IAnchorSheetSizes::RowHeight, 255, WbConsts::MaxRowIndex, 255, from, keep, position, row, dy,
        start);
}

bool AnchorExtentPixels(const TEscherImageAnchorRecord& a, const IAnchorSheetSizes& s, double& width,
                        double& height) {
  width = height = 0;
  if (a.IsChartSheetAnchor) return false;
  // Columns count 1024 parts of 1/256 of a digit, rows 255 parts of a twip.
  const double cols = static_cast<double>(AnchorColumnPos(s, a.Col1, a.Col2, a.Dx2) -
                                          AnchorColumnPos(s, a.Col1, a.Col1, a.Dx1));
  const double rows =
      static_cast<double>(AnchorRowPos(s, a.Row1, a.Row2, a.Dy2) - AnchorRowPos(s, a.Row1, a.Row1, a.Dy1));
  // A column 2560 wide comes to 2560 / 256 * 7 = 70 pixels, a row of 300 twips to 300 / 15 = 20.
  width = cols / 1024 / 256 * 7;
  height = rows / 255 / 15;
  return true;
}

void SaveAbsolutePosition(TEscherImageAnchorRecord& a, const IAnchorSheetSizes* sheet) {
  if (a.IsChartSheetAnchor || !sheet) return;
  const int32_t type = a.AnchorType();
  const IAnchorSheetSizes& s = *sheet;
  // Measured from the corner of the anchor's own first cell, so the sizes of the cells before it
  // do not enter.
  if (type == 2) {
    a.AbsolutePosition = std::make_unique<TAbsoluteAnchorRect>(TAbsoluteAnchorRect::Create(
        type, AnchorColumnPos(s, a.Col1, a.Col1, a.Dx1), AnchorRowPos(s, a.Row1, a.Row1, a.Dy1),
        AnchorColumnPos(s, a.Col1, a.Col2, a.Dx2), AnchorRowPos(s, a.Row1, a.Row2, a.Dy2)));
  } else if (type == 3) {
    const int64_t left = AnchorColumnPos(s, 0, a.Col1, a.Dx1), top = AnchorRowPos(s, 0, a.Row1, a.Dy1);
    // Taking the offset inside Col1 off `left` gives that column's start, which saves a second
    // walk from column 0. With columns 10 wide, Col1 2, Dx1 512, Col2 3 and Dx2 256: 25600 - 5120
    // + 12800 = 33280.
    const int64_t right =
        Add(Add(left, -AnchorColumnPos(s, a.Col1, a.Col1, a.Dx1)), AnchorColumnPos(s, a.Col1, a.Col2, a.Dx2));
    const int64_t bottom =
        Add(Add(top, -AnchorRowPos(s, a.Row1, a.Row1, a.Dy1)), AnchorRowPos(s, a.Row1, a.Row2, a.Dy2));
    a.AbsolutePosition =
        std::make_unique<TAbsoluteAnchorRect>(TAbsoluteAnchorRect::Create(type, left, top, right, bottom));
  }
}

void RestoreAbsolutePosition(TEscherImageAnchorRecord& a, const IAnchorSheetSizes* sheet) {
  if (a.IsChartSheetAnchor || !sheet || !a.AbsolutePosition) return;
  const IAnchorSheetSizes& s = *sheet;
  const TAbsoluteAnchorRect r = *a.AbsolutePosition;
  const int32_t type = a.AnchorType();
  int64_t start = 0;
  if (type == 2) {
    const int64_t width = Add(r.Right, -r.Left), height = Add(r.Bottom, -r.Top);
    int32_t keptCol = 0, keptRow = 0;
    // The first cell stays and only its offset is reworked. In a hidden cell the old offset is
    // kept, where PosTo would set 0.
    if (s.ColumnWidth(a.Col1) != 0) AnchorPosToColumn(s, a.Col1, true, r.Left, keptCol, a.Dx1, start);
    if (s.RowHeight(a.Row1) != 0) AnchorPosToRow(s, a.Row1, true, r.Top, keptRow, a.Dy1, start);
    // Where the near corner really lands after rounding and clamping; the far corner is placed
    // from here, so the saved width and height hold.
    const int64_t x = AnchorColumnPos(s, a.Col1, a.Col1, a.Dx1), y = AnchorRowPos(s, a.Row1, a.Row1, a.Dy1);
    AnchorPosToColumn(s, a.Col1, false, Add(width, x), a.Col2, a.Dx2, start);
    AnchorPosToRow(s, a.Row1, false, Add(height, y), a.Row2, a.Dy2, start);
    SaveAbsolutePosition(a, sheet);
  } else if (type == 3) {
    int64_t s1 = 0, t1 = 0;
    AnchorPosToColumn(s, 0, false, r.Left, a.Col1, a.Dx1, s1);
    // Needs the Col1 and s1 just found: the right edge is counted again from the start of Col1.
    // Unlike type 2, the stored rectangle is left as it was, so rounding does not build up over
    // repeated restores.
    AnchorPosToColumn(s, a.Col1, false, Add(r.Right, -s1), a.Col2, a.Dx2, start);
    AnchorPosToRow(s, 0, false, r.Top, a.Row1, a.Dy1, t1);
    AnchorPosToRow(s, a.Row1, false, Add(r.Bottom, -t1), a.Row2, a.Dy2, start);
  }
}

TAbsoluteAnchorRect GetRelativeRect(const TEscherImageAnchorRecord& a, const IAnchorSheetSizes& s,
                                    int32_t row, int32_t col) {
  if (a.IsChartSheetAnchor)
    return TAbsoluteAnchorRect::Create(a.AnchorType(), a.Col1, a.Row1, a.Col2, a.Row2);
  return TAbsoluteAnchorRect::Create(
      a.AnchorType(), AnchorColumnPos(s, col + 1, a.Col1, a.Dx1), AnchorRowPos(s, row, a.Row1, a.Dy1),
      AnchorColumnPos(s, col + 1, a.Col2, a.Dx2), AnchorRowPos(s, row, a.Row2, a.Dy2));
}

void SetFromRelativeRect(TEscherImageAnchorRecord& a, const TAbsoluteAnchorRect& r,
                         const IAnchorSheetSizes& s, int32_t row, int32_t col) {
  if (a.IsChartSheetAnchor) return;
  int64_t start = 0;
  // Negative positions, from an anchor left of or above the origin, walk backwards. The type in
  // `r` is not read.
  AnchorPosToColumn(s, col + 1, false, r.Left, a.Col1, a.Dx1, start);
  AnchorPosToRow(s, row, false, r.Top, a.Row1, a.Dy1, start);
  AnchorPosToColumn(s, col + 1, false, r.Right, a.Col2, a.Dx2, start);
  AnchorPosToRow(s, row, false, r.Bottom, a.Row2, a.Dy2, start);
}

}  // namespace workbook
