/*
 * Places drawings on a sheet: it converts between pixel, twip or scaled measures and anchors made
 * of cells plus offsets in 1/1024 of a column's width and 1/255 of a row's height. Building an
 * anchor walks over rows and columns from a starting cell until the distance is used up; measuring
 * one adds the sizes of the cells it spans. Both go through TSheetSizes, which fixes the unit once
 * and lets runs of default-height rows be taken in one step instead of row by row. Cells are
 * 1-based while sizes are looked up, and the walks use 64-bit positions that may run slightly past
 * the sheet before the result is pulled back.
 */
#include "workbook/drawingml/client_anchor.h"

#include <algorithm>
#include <cmath>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"

namespace workbook {

namespace {

constexpr int64_t LastRow = int64_t{WbConsts::MaxRowIndex} + 1;     // 1-based
constexpr int64_t LastCol = int64_t{WbConsts::MaxColumnIndex} + 1;  // 1-based

// The sizes of one sheet divided into one unit (pixels, twips or scaled pixels). Rows without a
// ROW record all have the default height, so runs of them are measured by multiplication.
class TSheetSizes {
 public:
  // Keeps a reference to the sheet's sizes, so an instance must not outlive them. Heights and
  // widths have separate divisors because they are stored in different units.
  TSheetSizes(IRowColSize& rcs, double rowDivisor, double colDivisor)
      : rcs_(rcs), rowDivisor_(rowDivisor), colDivisor_(colDivisor) {}

  static TSheetSizes Pixels(IRowColSize& rcs) {
    // 15 twips make one pixel at 96 dpi (1440 / 96).
    return {rcs, 15, ExcelMetrics::ColumnWidthUnitsPerPixel(rcs)};
  }
  static TSheetSizes Twips(IRowColSize& rcs) { return {rcs, 1, 1}; }
  static TSheetSizes Scaled(IRowColSize& rcs) {
    // Enlarging the divisor by 100/72 shrinks the result: what would measure 100 with the plain
    // divisor measures 72 here.
    return {rcs, ExcelMetrics::RowHeightUnitsPerPixel(rcs) * 100 / 72,
            ExcelMetrics::ColumnWidthUnitsPerDrawingPixel(rcs) * 100 / 72};
  }

  double DefaultRow() const { return rcs_.GetDefaultRowHeightTwips() / rowDivisor_; }

  double Row(int64_t row) const {
    // Rows outside the sheet are never looked up; they count as default rows, which lets the walks
    // step past either end.
    if (row >= 1 && row <= LastRow) {
      const auto r = static_cast<int32_t>(row);
      if (!rcs_.RowHasNoRecord(r)) return rcs_.GetRowHeightTwips(r, true) / rowDivisor_;
    }
    return DefaultRow();
  }

  double Col(int64_t col) const {
    if (col >= 1 && col <= LastCol) return rcs_.GetColWidth(static_cast<int32_t>(col), true) / colDivisor_;
    return rcs_.GetDefaultColWidth() / colDivisor_;
  }

  // The last row r (row ≤ r ≤ limit) such that rows row..r all have the default height; row - 1
  // when `row` itself does not.
  int64_t DefaultRunEnd(int64_t row, int64_t limit) const {
    // A result below `row` tells the caller that there is no run to take in bulk.
    if (row > limit) return row - 1;
    if (row < 1) return std::min<int64_t>(0, limit);
    if (row > LastRow) return limit;
    const auto r = static_cast<int32_t>(row);
    if (!rcs_.RowHasNoRecord(r)) return row - 1;
    int64_t end = rcs_.LastRowOfDefaultRun(r);
    if (end < row) end = row;
    // Rows after the sheet's end are default rows too, so a run that reaches the last row
    // continues up to the limit.
    if (end >= LastRow) end = std::max(limit, row);
    return std::min(end, limit);
  }

  // The first row s (floor ≤ s ≤ row) such that rows s..row all have the default height; row + 1
  // when `row` itself does not.
  int64_t DefaultRunStart(int64_t row, int64_t floor) const {
    if (row < floor) return row + 1;
    // The run is cut at the sheet's end even if default rows lie before it; a caller walking
    // upwards picks those up in its next step.
    if (row > LastRow) return std::max(floor, LastRow + 1);
    if (row < 1) return std::max(floor, row);
    const auto r = static_cast<int32_t>(row);
    if (!rcs_.RowHasNoRecord(r)) return row + 1;
    int64_t start = rcs_.FirstRowOfDefaultRun(r);
    if (start > row) start = row;
    return std::max(start, floor);
  }

  // Sum of the heights of rows first..last.
  double SumRows(int64_t first, int64_t last) const {
    double total = 0;
    int64_t r = first;
    // Each pass takes either a whole default run or one row with its own height. For rows 5..104,
    // all default at 20 pixels, a single pass adds 100 * 20 = 2000. A range whose first row is
    // after its last gives 0.
    while (r <= last) {
      const int64_t end = DefaultRunEnd(r, last);
      if (end >= r) {
        total += static_cast<double>(end - r + 1) * DefaultRow();
        r = end + 1;
      } else {
        total += Row(r);
        ++r;
      }
    }
    return total;
  }

  double SumCols(int64_t first, int64_t last) const {
    double total = 0;
    // Columns are added one by one, starting no lower than 0; negative ones are added in one step
    // at the end.
    for (int64_t c = std::max<int64_t>(first, 0); c <= last; ++c) {
      if (c > LastCol + 1) {  // every column beyond the sheet has the default width
        total += static_cast<double>(last - c + 1) * Col(c);
        break;
      }
      total += Col(c);
    }
    // With first -3 and last 5 this adds the three columns -3..-1 at the default width.
    if (first < 0) total += static_cast<double>(std::min<int64_t>(last, -1) - first + 1) * Col(-1);
    return total;
  }

 private:
  IRowColSize& rcs_;
  double rowDivisor_;
  double colDivisor_;
};

// Whole rows of the default height d that may be consumed in bulk while `amount` stays above the
// `reserve` rows' worth of height: a margin of one row keeps the final steps on the exact rule.
int64_t BulkRows(double amount, double d, int64_t available) {
  if (available <= 0) return 0;
  // Rows of zero height use up nothing, so all of them can be skipped at once; this also avoids
  // dividing by zero.
  if (!(d > 0)) return available;
  // With an amount of 100 and rows of 20, floor gives 5 and 4 rows are taken, leaving 20 for the
  // caller's own comparison to decide.
  const double n = std::floor(amount / d) - 1;
  if (!(n >= 1)) return 0;
  // The comparison is made in double before the cast, so a huge quotient never reaches the integer
  // conversion.
  return n >= static_cast<double>(available) ? available : static_cast<int64_t>(n);
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return std::min(std::max(v, lo), hi); }

int32_t ToInt32(int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw ERangeError("Range check error");
  return static_cast<int32_t>(v);
}

// A corner after conversion: X and Y are what remains in pixels inside the cell, Dx and Dy the
// same distances in 1/1024 of the column and 1/255 of the row.
struct TCorner {
  int64_t Row = 0;
  int64_t Col = 0;
  double X = 0;
  double Y = 0;
  int32_t Dx = 0;
  int32_t Dy = 0;
};

TCorner PixelsToCellOffsets(const TSheetSizes& s, int64_t row, double rowOffsetPx, int64_t col,
                            double colOffsetPx, bool normalize) {
  // Moves a corner until its offset lies inside its cell. Negative offsets walk back to earlier
  // cells in either mode; walking forward happens only when normalizing.
  TCorner c;
  double x = colOffsetPx;
  double y = rowOffsetPx;
  if (normalize || x < 0 || y < 0) {
    if (normalize) {
      // The comparison is strict, so an offset equal to the width stays in its column. With
      // columns of 64, an offset of 150 moves on two columns and leaves 22, which becomes Dx 352.
      // The bound lets the corner end just past the sheet, where callers can detect it.
      while (x > s.Col(col) && col <= LastCol + 1) {
        x -= s.Col(col);
        ++col;
      }
    }
    while (col > 1 && x < 0) {
      --col;
      x += s.Col(col);
    }
    if (normalize) {
      while (y > s.Row(row) && row <= LastRow + 1) {
        const int64_t end = s.DefaultRunEnd(row, LastRow + 1);
        // The bulk step leaves at least one default row's height in y, so it cannot step past the
        // target row.
        const int64_t bulk = BulkRows(y, s.DefaultRow(), end - row + 1);
        if (bulk > 0) {
          y -= static_cast<double>(bulk) * s.DefaultRow();
          row += bulk;
          continue;
        }
        y -= s.Row(row);
        ++row;
      }
    }
    while (row > 1 && y < 0) {
      // The run is sought from the row above, because that is the next one to be entered. From row
      // 10 with y -50 and rows of 20, the walk ends in row 7 with y 10.
      const int64_t start = s.DefaultRunStart(row - 1, 1);
      const int64_t bulk = BulkRows(-y, s.DefaultRow(), row - start);
      if (bulk > 0) {
        y += static_cast<double>(bulk) * s.DefaultRow();
        row -= bulk;
        continue;
      }
      --row;
      y += s.Row(row);
    }
  }
  // Reached when the offset points above the first row: the corner is pinned to the sheet's edge.
  // Columns are treated alike below.
  if (row < 1 || y < 0) {
    row = 1;
    y = 0;
  }
  if (col < 1 || x < 0) {
    col = 1;
    x = 0;
  }
  const double w = s.Col(col);
  // Without normalizing, this is where an offset beyond the cell is cut, so Dx is at most 1024.
  x = std::min(x, w);
  // A hidden column of width 0 would divide by zero; its offset is 0.
  c.Dx = w == 0 ? 0 : RoundToInt32(x * 1024 / w);
  const double h = s.Row(row);
  y = std::min(y, h);
  c.Dy = h == 0 ? 0 : RoundToInt32(y * 255 / h);
  c.Row = row;
  c.Col = col;
  c.X = x;
  c.Y = y;
  return c;
}

// The end offset is limited to its cell before it is rounded: it goes through the clamping setter
// anyway, and an extent beyond the sheet's end must not overflow on the way.
void EndRowFromHeight(const TSheetSizes& s, double height, int64_t row1, double y, int64_t& row2,
                      int32_t& dy2) {
  // acc is the distance from the shape's top to the bottom of the current row. With rows of 20, y
  // 5 and height 50 it grows 15, 35, 55; the last row is then filled to 15 of 20, which gives dy2
  // 191.
  double acc = s.Row(row1) - y;
  int64_t row = row1;
  while (height > acc && row <= LastRow + 1) {
    const int64_t end = s.DefaultRunEnd(row + 1, LastRow + 2);
    // One row of the run is held back besides BulkRows' own margin, so the end row is always
    // entered by the single step below.
    const int64_t bulk = BulkRows(height - acc, s.DefaultRow(), end - row - 1);
    if (bulk > 0) {
      row += bulk;
      acc += static_cast<double>(bulk) * s.DefaultRow();
      continue;
    }
    ++row;
    acc += s.Row(row);
  }
  row2 = row;
  const double h = s.Row(row);
  dy2 = h == 0 ? 0 : RoundToInt32(std::clamp((h - (acc - height)) / h * 255, 0.0, 255.0));
}

void EndColFromWidth(const TSheetSizes& s, double width, int64_t col1, double x, int64_t& col2,
                     int32_t& dx2) {
  double acc = s.Col(col1) - x;
  int64_t col = col1;
  // The same walk as for rows, one column at a time. It may stop past the last column, which the
  // caller must handle.
  while (width > acc && col <= LastCol + 1) {
    ++col;
    acc += s.Col(col);
  }
  col2 = col;
  const double w = s.Col(col);
  dx2 = w == 0 ? 0 : RoundToInt32(std::clamp((w - (acc - width)) / w * 1024, 0.0, 1024.0));
}

IRowColSize& RequireSizes(IRowColSize* rcs) {
  if (rcs == nullptr) RaiseCoreError(TCoreError::NoOpenFile);
  return *rcs;
}

// Size along one axis, the formula of CalcImageSize.
double RowExtent(const TSheetSizes& s, const TClientAnchor& a) {
  if (a.Row2 < a.Row1) return 0;
  const int32_t dy1 = a.GetDy1Clamped();
  const int32_t dy2 = a.GetDy2Clamped();
  // The part of the first row below the start offset. The sum that follows is empty when the rows
  // are equal or adjacent.
  double height = s.Row(a.Row1) * (255 - dy1) / 255;
  height += s.SumRows(int64_t{a.Row1} + 1, int64_t{a.Row2} - 1);
  // In a single row, the part below the end offset is taken off again: height 20 with offsets 51
  // and 204 gives 16 - 4 = 12.
  if (a.Row1 == a.Row2)
    height -= s.Row(a.Row2) * (255 - dy2) / 255;
  else
    height += s.Row(a.Row2) * dy2 / 255;
  return height;
}

double ColExtent(const TSheetSizes& s, const TClientAnchor& a) {
  // An anchor whose end column precedes its start has width 0 rather than a negative one.
  if (a.Col2 < a.Col1) return 0;
  const int32_t dx1 = a.GetDx1Clamped();
  const int32_t dx2 = a.GetDx2Clamped();
  double width = s.Col(a.Col1) * (1024 - dx1) / 1024;
  width += s.SumCols(int64_t{a.Col1} + 1, int64_t{a.Col2} - 1);
  if (a.Col1 == a.Col2)
    width -= s.Col(a.Col2) * (1024 - dx2) / 1024;
  else
    width += s.Col(a.Col2) * dx2 / 1024;
  return width;
}

}  // namespace

bool TChildAnchor::Equals(const TChildAnchor& other) const {
  return Valued == other.Valued && Dx1 == other.Dx1 && Dy1 == other.Dy1 && Dx2 == other.Dx2 &&
         Dy2 == other.Dy2;
}

TClientAnchor TClientAnchor::Init() {
  TClientAnchor a;
  a.Valued = true;
  return a;
}

TClientAnchor TClientAnchor::CreateNull() {
  TClientAnchor a = Init();
  a.Valued = false;
  // The cells are -1, so a null anchor differs from a real one in its positions as well as in the
  // flag.
  a.Row1 = a.Col1 = a.Row2 = a.Col2 = -1;
  return a;
}

TClientAnchor TClientAnchor::Create(TWbAnchorType anchorType, int32_t row1, int32_t dy1, int32_t col1,
                                    int32_t dx1, int32_t row2, int32_t dy2, int32_t col2, int32_t dx2) {
  return CreateChecked(false, anchorType, row1, dy1, col1, dx1, row2, dy2, col2, dx2);
}

TClientAnchor TClientAnchor::CreateChecked(bool inChartCoordinates, TWbAnchorType anchorType, int32_t row1,
                                           int32_t dy1, int32_t col1, int32_t dx1, int32_t row2, int32_t dy2,
                                           int32_t col2, int32_t dx2) {
  // Both 0 and LastRow are accepted, so 0-based and 1-based positions pass alike. Chart
  // coordinates are not cells and skip the check.
  if (!inChartCoordinates) {
    for (int32_t row : {row1, row2})
      if (row < 0 || row > LastRow)
        throw EVadiDazCoreException(FormatErrorMessage(TCoreError::InvalidRowIndex, {row}));
    for (int32_t col : {col1, col2})
      if (col < 0 || col > LastCol)
        throw EVadiDazCoreException(FormatErrorMessage(TCoreError::InvalidColumnIndex, {col}));
  }
  TClientAnchor a = Init();
  a.InChartCoordinates = inChartCoordinates;
  a.AnchorType = anchorType;
  a.Row1 = row1;
  a.Col1 = col1;
  a.Row2 = row2;
  a.Col2 = col2;
  // Unlike a bad cell, an offset out of range raises no error: the setter limits it, so a dy of
  // 300 becomes 255.
  a.SetDy1(dy1);
  a.SetDx1(dx1);
  a.SetDy2(dy2);
  a.SetDx2(dx2);
  return a;
}

TClientAnchor TClientAnchor::CreateFromSize(TWbAnchorType anchorType, int32_t row, double rowOffsetPx,
                                            int32_t col, double colOffsetPx, double height, double width,
                                            IRowColSize* rowColSize) {
  TClientAnchor a = Init();
  a.AnchorType = anchorType;
  IRowColSize& rcs = RequireSizes(rowColSize);
  const TSheetSizes s = TSheetSizes::Pixels(rcs);

  // The start is normalized first, because the end is measured from the cell and remainder it
  // yields.
  const TCorner c = PixelsToCellOffsets(s, row, rowOffsetPx, col, colOffsetPx, true);
  int64_t row1 = c.Row;
  int64_t col1 = c.Col;
  a.SetDy1(c.Dy);
  a.SetDx1(c.Dx);
  int64_t row2 = 0, col2 = 0;
  int32_t dy2 = 0, dx2 = 0;
  EndRowFromHeight(s, height, row1, c.Y, row2, dy2);
  EndColFromWidth(s, width, col1, c.X, col2, dx2);
  a.SetDy2(dy2);
  a.SetDx2(dx2);

  // The end is fixed at the last row and the start is found again by walking upwards until the
  // height is used up, so the shape keeps its height where the sheet has room.
  if (row2 > LastRow) {  // moved up to end at the last row
    row1 = LastRow;
    double rem = height;
    while (row1 > 0 && rem > 0) {
      const int64_t start = s.DefaultRunStart(row1, 1);
      const int64_t bulk = BulkRows(rem, s.DefaultRow(), row1 - start + 1);
      if (bulk > 0) {
        rem -= static_cast<double>(bulk) * s.DefaultRow();
        row1 -= bulk;
        continue;
      }
      rem -= s.Row(row1);
      --row1;
    }
    // Steps back to the row in which the height ran out.
    ++row1;
    const double h = s.Row(row1);
    // A negative rem is the unused top part of that row. With rows of 20 and height 56, rem goes
    // 36, 16, -4, so Dy1 is 51. A rem still above 0 means the shape is taller than the sheet, and
    // it starts at the top of row 1.
    a.Dy1 = (h == 0 || rem > 0) ? 0 : RoundToInt32(rem * -255 / h);
    row2 = LastRow;
    a.Dy2 = 254;
  }
  // Columns are handled independently, so a shape may be moved left without being moved up.
  if (col2 > LastCol) {
    col1 = LastCol;
    double rem = width;
    while (col1 > 0 && rem > 0) {
      rem -= s.Col(col1);
      --col1;
    }
    ++col1;
    const double w = s.Col(col1);
    a.Dx1 = (w == 0 || rem > 0) ? 0 : RoundToInt32(rem * -1024 / w);
    col2 = LastCol;
    a.Dx2 = 1023;
  }
  a.Row1 = ToInt32(std::max<int64_t>(row1, 1));
  a.Col1 = ToInt32(std::max<int64_t>(col1, 1));
  a.Row2 = ToInt32(row2);
  a.Col2 = ToInt32(col2);
  return a;
}

TClientAnchor TClientAnchor::CreateFromPixelCorners(TWbAnchorType anchorType, int32_t row1,
                                                    double row1OffsetPx, int32_t col1, double col1OffsetPx,
                                                    int32_t row2, double row2OffsetPx, int32_t col2,
                                                    double col2OffsetPx, IRowColSize* rowColSize,
                                                    bool normalize) {
  TClientAnchor a = Init();
  a.AnchorType = anchorType;
  IRowColSize& rcs = RequireSizes(rowColSize);
  const TSheetSizes s = TSheetSizes::Pixels(rcs);
  // The corners are converted separately and their order is not checked; an end before the start
  // later measures as 0.
  const TCorner c1 = PixelsToCellOffsets(s, row1, row1OffsetPx, col1, col1OffsetPx, normalize);
  const TCorner c2 = PixelsToCellOffsets(s, row2, row2OffsetPx, col2, col2OffsetPx, normalize);
  a.Row1 = ToInt32(std::max<int64_t>(c1.Row, 1));
  a.Col1 = ToInt32(std::max<int64_t>(c1.Col, 1));
  a.SetDy1(c1.Dy);
  a.SetDx1(c1.Dx);
  a.SetDy2(c2.Dy);
  a.SetDx2(c2.Dx);
  // An end past the sheet is cut to the last row. The start stays where it is, so the shape
  // shrinks here, whereas CreateFromSize moves it.
  if (c2.Row > LastRow) {
    a.Row2 = static_cast<int32_t>(LastRow);
    a.Dy2 = 254;
  } else {
    a.Row2 = ToInt32(c2.Row);
  }
  if (c2.Col > LastCol) {
    a.Col2 = static_cast<int32_t>(LastCol);
    a.Dx2 = 1023;
  } else {
    a.Col2 = ToInt32(c2.Col);
  }
  return a;
}

namespace {
int32_t Shifted(int32_t v, int32_t by) {
  int32_t r = 0;
  // Checked addition, since signed overflow would be undefined behaviour.
  if (__builtin_add_overflow(v, by, &r)) throw EIntOverflow("Arithmetic overflow");
  return r;
}
}  // namespace

TClientAnchor TClientAnchor::IncCellRefs() const {
  // Moves the four cell positions and leaves the offsets alone. The result is not checked against
  // the sheet's limits.
  TClientAnchor a = *this;
  a.Row1 = Shifted(Row1, 1);
  a.Col1 = Shifted(Col1, 1);
  a.Row2 = Shifted(Row2, 1);
  a.Col2 = Shifted(Col2, 1);
  return a;
}

TClientAnchor TClientAnchor::DecCellRefs() const {
  TClientAnchor a = *this;
  a.Row1 = Shifted(Row1, -1);
  a.Col1 = Shifted(Col1, -1);
  a.Row2 = Shifted(Row2, -1);
  a.Col2 = Shifted(Col2, -1);
  return a;
}

bool TClientAnchor::Equals(const TClientAnchor& o) const {
  // Compares the stored offsets, whereas Contains and the size calculations use the limited ones.
  return Valued == o.Valued && InChartCoordinates == o.InChartCoordinates && AnchorType == o.AnchorType &&
         Col1 == o.Col1 && Dx1 == o.Dx1 && Row1 == o.Row1 && Dy1 == o.Dy1 && Col2 == o.Col2 && Dx2 == o.Dx2 &&
         Row2 == o.Row2 && Dy2 == o.Dy2 && ChildAnchor.Equals(o.ChildAnchor);
}

bool TClientAnchor::Contains(const TClientAnchor& o) const {
  // Cells decide first; offsets matter only where both anchors share an edge cell. If both start
  // in row 5, an inner Dy1 of 50 under an outer 100 is outside, but an inner start in row 6 passes
  // with any offset. Equal anchors contain each other.
  if (o.Row1 < Row1 || o.Col1 < Col1 || Row2 < o.Row2 || Col2 < o.Col2) return false;
  if (o.Row1 == Row1 && o.GetDy1Clamped() < GetDy1Clamped()) return false;
  if (o.Row2 == Row2 && GetDy2Clamped() < o.GetDy2Clamped()) return false;
  if (o.Col1 == Col1 && o.GetDx1Clamped() < GetDx1Clamped()) return false;
  if (o.Col2 == Col2 && GetDx2Clamped() < o.GetDx2Clamped()) return false;
  return true;
}

TAnchorRect TClientAnchor::ApplyChildAnchor(const TAnchorRect& r) const {
  if (ChildAnchor.IsNull()) return r;
  const TChildAnchor& c = ChildAnchor;
  // The child's coordinates are fractions of the parent rectangle: for left 100 and width 200, Dx1
  // 0.25 and Dx2 0.75 give left 150 and width 100.
  return {r.Left + r.Width * c.Dx1, r.Top + r.Height * c.Dy1, r.Width * (c.Dx2 - c.Dx1),
          r.Height * (c.Dy2 - c.Dy1)};
}

int32_t TClientAnchor::GetDx1Clamped() const { return Clamp(Dx1, 0, 1024); }
int32_t TClientAnchor::GetDx2Clamped() const { return Clamp(Dx2, 0, 1024); }
int32_t TClientAnchor::GetDy1Clamped() const { return Clamp(Dy1, 0, 255); }
int32_t TClientAnchor::GetDy2Clamped() const { return Clamp(Dy2, 0, 255); }
void TClientAnchor::SetDx1(int32_t v) { Dx1 = Clamp(v, 0, 1024); }
void TClientAnchor::SetDx2(int32_t v) { Dx2 = Clamp(v, 0, 1024); }
void TClientAnchor::SetDy1(int32_t v) { Dy1 = Clamp(v, 0, 255); }
void TClientAnchor::SetDy2(int32_t v) { Dy2 = Clamp(v, 0, 255); }

void TClientAnchor::CalcImageSize(double& height, double& width, IRowColSize& rcs) const {
  const TSheetSizes s = TSheetSizes::Pixels(rcs);
  height = RowExtent(s, *this);
  width = ColExtent(s, *this);
}

void TClientAnchor::CalcImageBounds(double& top, double& left, double& height, double& width,
                                    IRowColSize& rcs) const {
  const TSheetSizes s = TSheetSizes::Pixels(rcs);
  // Adds the full rows above the anchor to the used part of its first row; for row 1 that sum is
  // empty.
  top = s.SumRows(1, int64_t{Row1} - 1) + s.Row(Row1) * GetDy1Clamped() / 255;
  left = s.SumCols(1, int64_t{Col1} - 1) + s.Col(Col1) * GetDx1Clamped() / 1024;
  CalcImageSize(height, width, rcs);
}

double TClientAnchor::CalcHeightTwips(IRowColSize& rcs) const {
  return RowExtent(TSheetSizes::Twips(rcs), *this);
}

void TClientAnchor::CalcScaledSize(double& height, double& width, IRowColSize& rcs) const {
  const TSheetSizes s = TSheetSizes::Scaled(rcs);
  // Height and width are decided separately, so a horizontal line has height 0 and keeps its
  // width.
  height = (Row1 == Row2 && Dy1 == Dy2) ? 0 : RowExtent(s, *this);
  width = (Col1 == Col2 && Dx1 == Dx2) ? 0 : ColExtent(s, *this);
}

int32_t TClientAnchor::Dx1Pixels(IRowColSize& rcs) const {
  // Rounded to whole pixels: an offset of 512 in a column of 64 pixels gives 32. The scaled
  // variants below stay unrounded.
  return RoundToInt32(GetDx1Clamped() * ColWidthPx(rcs, Col1) / 1024);
}
int32_t TClientAnchor::Dy1Pixels(IRowColSize& rcs) const {
  return RoundToInt32(GetDy1Clamped() * RowHeightPx(rcs, Row1) / 255);
}
int32_t TClientAnchor::Dx2Pixels(IRowColSize& rcs) const {
  return RoundToInt32(GetDx2Clamped() * ColWidthPx(rcs, Col2) / 1024);
}
int32_t TClientAnchor::Dy2Pixels(IRowColSize& rcs) const {
  return RoundToInt32(GetDy2Clamped() * RowHeightPx(rcs, Row2) / 255);
}
double TClientAnchor::Dx1Scaled(IRowColSize& rcs) const {
  return GetDx1Clamped() * TSheetSizes::Scaled(rcs).Col(Col1) / 1024;
}
double TClientAnchor::Dy1Scaled(IRowColSize& rcs) const {
  return GetDy1Clamped() * TSheetSizes::Scaled(rcs).Row(Row1) / 255;
}

// Rows and columns outside the sheet get the default size here instead of an error.
double RowHeightPx(IRowColSize& rcs, int64_t row) { return TSheetSizes::Pixels(rcs).Row(row); }
double RowHeightTwips(IRowColSize& rcs, int64_t row) { return TSheetSizes::Twips(rcs).Row(row); }
double ColWidthPx(IRowColSize& rcs, int64_t col) { return TSheetSizes::Pixels(rcs).Col(col); }
double RowHeightScaled(IRowColSize& rcs, int64_t row) { return TSheetSizes::Scaled(rcs).Row(row); }
double ColWidthScaled(IRowColSize& rcs, int64_t col) { return TSheetSizes::Scaled(rcs).Col(col); }

}  // namespace workbook
