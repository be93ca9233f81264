#include "workbook/drawingml/client_anchor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/workbook/cells/calibri_sheet.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"

using namespace workbook;

namespace {

// A sheet of Calibri 11 (7-pixel digits): default rows of 20 pixels, columns of 64 pixels; a few
// rows may carry records. Every size look-up is counted.
class CountingSheet : public tess_test::TCalibriSheet {
 public:
  // 300 twips are 20 pixels, at 15 twips to the pixel.
  double GetDefaultRowHeightTwips() const override { return ++lookups, 300; }
  bool RowHasNoRecord(int32_t row) const override { return ++lookups, rows.count(row) == 0; }
  // `at` throws for a row without a record, so the code under test must ask RowHasNoRecord before
  // it asks for a height.
  double GetRowHeightTwips(int32_t row, bool) const override { return ++lookups, rows.at(row); }
  // Widths are in 1/256 of a digit: 64 pixels over 7-pixel digits, times 256.
  double GetColWidth(int32_t, bool) const override { return ++lookups, 64 * 256.0 / 7; }
  double GetDefaultColWidth() const override { return ++lookups, 64 * 256.0 / 7; }
  // Gives the row before the next record at or after `row`, or the sheet's last row if there is
  // none. With records at 5 and 500000, row 6 gives 499999. A row that has a record itself gives
  // row - 1, an empty run.
  int32_t LastRowOfDefaultRun(int32_t row) const override {
    ++lookups;
    auto it = rows.lower_bound(row);
    return it == rows.end() ? WbConsts::MaxRowIndex + 1 : it->first - 1;
  }
  // Mirrors the look-up above by searching backwards: with records at 5 and 500000, row 499999
  // gives 6. Rows count from 1, which is the answer when no record comes at or before `row`.
  int32_t FirstRowOfDefaultRun(int32_t row) const override {
    ++lookups;
    auto it = rows.upper_bound(row);
    if (it == rows.begin()) return 1;
    return std::prev(it)->first + 1;
  }

  std::map<int32_t, double> rows;  // twips of rows with a record
  // Mutable because the size look-ups that count themselves are const.
  mutable int64_t lookups = 0;
};

// Rows in anchors are one-based, so the last one is the zero-based maximum plus one, 1048576.
constexpr int32_t LastRow = WbConsts::MaxRowIndex + 1;

TEST(ClientAnchor, NullAndInit) {
  const TClientAnchor n = TClientAnchor::CreateNull();
  EXPECT_TRUE(n.IsNull());
  EXPECT_EQ(n.Row1, -1);
  EXPECT_EQ(n.Col1, -1);
  EXPECT_EQ(n.Row2, -1);
  EXPECT_EQ(n.Col2, -1);
  const TClientAnchor i = TClientAnchor::Init();
  EXPECT_TRUE(i.HasValue());
  // The OR of the four is zero only if each of them is zero.
  EXPECT_EQ(i.Row1 | i.Col1 | i.Row2 | i.Col2, 0);
  EXPECT_EQ(i.CellAnchorType, TCellAnchorType::TwoCellAnchor);
  EXPECT_TRUE(i.ChildAnchor.IsNull());
}

TEST(ClientAnchor, CheckedCellsReportTheFirstBadOne) {
  // Both ends of the range pass: index 0 as well as the last row and column 16384.
  EXPECT_NO_THROW(TClientAnchor::Create(TWbAnchorType::MoveAndResize, 0, 0, 0, 0, LastRow, 0, 16384, 0));
  // Two cases hold two bad values to fix the order of the checks: a bad row is reported before a
  // bad column, and the first column before the second.
  struct Case {
    int32_t row1, row2, col1, col2;
    const char16_t* message;
  } cases[] = {
      {LastRow + 1, 5, 0, 0, u"Invalid row index: \"1048577\""},
      {0, -1, 0, 0, u"Invalid row index: \"-1\""},
      {-3, 5, 16385, 0, u"Invalid row index: \"-3\""},
      {0, 5, 16385, -1, u"Invalid column index: \"16385\""},
      {0, 5, 0, -1, u"Invalid column index: \"-1\""},
  };
  for (const Case& c : cases) {
    try {
      TClientAnchor::Create(TWbAnchorType::MoveAndResize, c.row1, 0, c.col1, 0, c.row2, 0, c.col2, 0);
      ADD_FAILURE() << "no error";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 0);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // With the chart flag set, cell limits don't apply, so negative cells are stored as given.
  const TClientAnchor chart =
      TClientAnchor::CreateChecked(true, TWbAnchorType::MoveAndResize, -5, 10, -7, 20, 4000, 0, 4000, 0);
  EXPECT_EQ(chart.Row1, -5);
  EXPECT_EQ(chart.Col1, -7);
  EXPECT_TRUE(chart.InChartCoordinates);
}

TEST(ClientAnchor, OffsetsAreClamped) {
  TClientAnchor a = TClientAnchor::Init();
  a.SetDy1(300);
  EXPECT_EQ(a.Dy1, 255);
  a.SetDy1(-5);
  EXPECT_EQ(a.Dy1, 0);
  a.SetDx1(1025);
  EXPECT_EQ(a.Dx1, 1024);
  // Writing the field directly bypasses the setter's limits, so the raw 2000 stays and only the
  // clamped getter brings it into range.
  a.Dx1 = 2000;
  EXPECT_EQ(a.GetDx1Clamped(), 1024);
  a.Dy2 = -9;
  EXPECT_EQ(a.GetDy2Clamped(), 0);
}

TEST(ClientAnchor, FromSizeAndBack) {
  CountingSheet sheet;
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 10, 1, 32, 30, 64, &sheet);
  EXPECT_EQ(a.Row1, 1);
  EXPECT_EQ(a.Dy1, 128);  // 127.5 to even
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Dx1, 512);
  // The end lies 10 + 30 = 40 pixels down, exactly the bottom of row 2. It is kept as row 2 at
  // 255, not as row 3 at 0.
  EXPECT_EQ(a.Row2, 2);
  EXPECT_EQ(a.Dy2, 255);
  EXPECT_EQ(a.Col2, 2);
  EXPECT_EQ(a.Dx2, 512);
  double h = 0, w = 0;
  a.CalcImageSize(h, w, sheet);
  // Offsets are whole parts, so the round trip is inexact: 128/255 of 20 pixels is 10.04, which
  // leaves a height of 29.96.
  EXPECT_NEAR(h, 30, 0.1);
  EXPECT_NEAR(w, 64, 0.1);
  double top = 0, left = 0;
  a.CalcImageBounds(top, left, h, w, sheet);
  EXPECT_NEAR(top, 10, 0.1);
  EXPECT_NEAR(left, 32, 0.1);
  EXPECT_NEAR(a.CalcHeightTwips(sheet), 450, 1);
  EXPECT_EQ(a.Dy1Pixels(sheet), 10);
  EXPECT_EQ(a.Dx1Pixels(sheet), 32);
}

TEST(ClientAnchor, ObjectBelowTheLastRowIsMovedUp) {
  CountingSheet sheet;
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, LastRow, 0, 1, 0, 30, 10, &sheet);
  // The end is pinned at 254, one part short of the bottom of the last row, and the start moves up
  // to keep the height: two rows are 40 pixels, less 30 leaves 10 into the row before.
  EXPECT_EQ(a.Row2, LastRow);
  EXPECT_EQ(a.Dy2, 254);
  EXPECT_EQ(a.Row1, LastRow - 1);
  EXPECT_EQ(a.Dy1Pixels(sheet), 10);
}

TEST(ClientAnchor, NegativeOffsetsMoveLeftAndUp) {
  CountingSheet sheet;
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 3, -10, 3, -32, 5, 5, &sheet);
  // 32 pixels left of column 3 is the middle of the 64-pixel column 2, hence 512. In the same way,
  // 10 pixels above row 3 is half of row 2.
  EXPECT_EQ(a.Col1, 2);
  EXPECT_EQ(a.Dx1, 512);
  EXPECT_EQ(a.Row1, 2);
  EXPECT_EQ(a.Dy1, 128);
  const TClientAnchor b =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 0, 1, -500, 5, 5, &sheet);
  // There is nothing left of column 1, so the excess is dropped and the offset becomes 0.
  EXPECT_EQ(b.Col1, 1);
  EXPECT_EQ(b.Dx1, 0);
}

TEST(ClientAnchor, RowsWithRecordsAreMeasured) {
  CountingSheet sheet;
  sheet.rows = {{2, 600}, {3, 0}};  // row 2 is 40 px, row 3 hidden
  // 10 px into row 1, 60 px high: 10 px of row 1, 40 of row 2, none of row 3, 10 of row 4.
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 10, 1, 0, 60, 10, &sheet);
  EXPECT_EQ(a.Row2, 4);
  EXPECT_EQ(a.Dy2, 128);
  double h = 0, w = 0;
  a.CalcImageSize(h, w, sheet);
  EXPECT_NEAR(h, 60, 0.1);
  // A start offset beyond row 1 is normalised over the rows.
  const TClientAnchor b =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 75, 1, 0, 5, 10, &sheet);
  // Rows 1 to 3 take 20 + 40 + 0 = 60 of the 75 pixels. The other 15 fall in row 4: 15/20 of 255
  // is 191.25, rounded to 191.
  EXPECT_EQ(b.Row1, 4);
  EXPECT_EQ(b.Dy1, 191);  // 15 of 20 px
}

TEST(ClientAnchor, HugeExtentsNeedFewLookups) {
  CountingSheet sheet;
  sheet.rows = {{5, 600}, {500000, 900}};
  const TClientAnchor a =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 1e9, 64, &sheet);
  EXPECT_EQ(a.Row2, LastRow);
  EXPECT_EQ(a.Dy2, 254);
  EXPECT_EQ(a.Row1, 1);
  // The bound fails if the code walks the million rows one by one; it has to jump across runs of
  // default rows and stop only at the two records.
  EXPECT_LT(sheet.lookups, 500);
  RecordProperty("lookups", static_cast<int>(sheet.lookups));

  sheet.lookups = 0;
  const TClientAnchor b =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 1e9, 1, 0, 20, 64, &sheet);
  EXPECT_EQ(b.Row2, LastRow);
  EXPECT_LT(sheet.lookups, 500);

  // The same bound for the upward walk, which relies on FirstRowOfDefaultRun.
  sheet.lookups = 0;
  const TClientAnchor c =
      TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, LastRow, -1e9, 1, 0, 20, 64, &sheet);
  EXPECT_EQ(c.Row1, 1);
  EXPECT_EQ(c.Dy1, 0);
  EXPECT_LT(sheet.lookups, 500);

  sheet.lookups = 0;
  TClientAnchor d = TClientAnchor::Init();
  d.Row1 = 1;
  // Row2 is set past the sheet's end on purpose. Such rows still count at the default height, and
  // the sum, about 4.3e10, needs floating point.
  d.Row2 = INT32_MAX;
  double h = 0, w = 0;
  d.CalcImageSize(h, w, sheet);
  EXPECT_NEAR(h, (static_cast<double>(INT32_MAX) - 2) * 20 + 20 + 20 + 20, 1e3);
  EXPECT_LT(sheet.lookups, 500);
}

TEST(ClientAnchor, PixelCornersClampTheEnd) {
  CountingSheet sheet;
  const TClientAnchor a = TClientAnchor::CreateFromPixelCorners(TWbAnchorType::MoveDontResize, 0, 0, 0, 0,
                                                                LastRow + 5, 0, 16390, 0, &sheet, false);
  // Cell 0 is raised to the first cell, while an end outside the sheet is pulled back to just
  // inside the last one: 254 of 255 and 1023 of 1024.
  EXPECT_EQ(a.Row1, 1);
  EXPECT_EQ(a.Col1, 1);
  EXPECT_EQ(a.Row2, LastRow);
  EXPECT_EQ(a.Dy2, 254);
  EXPECT_EQ(a.Col2, 16384);
  EXPECT_EQ(a.Dx2, 1023);
  EXPECT_EQ(a.AnchorType, TWbAnchorType::MoveDontResize);
}

TEST(ClientAnchor, MissingSizesRaiseError2) {
  try {
    TClientAnchor::CreateFromSize(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 5, 5, nullptr);
    ADD_FAILURE();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 2);
  }
  EXPECT_THROW(TClientAnchor::CreateFromPixelCorners(TWbAnchorType::MoveAndResize, 1, 0, 1, 0, 2, 0, 2, 0,
                                                     nullptr, false),
               EVadiDazCoreException);
}

TEST(ClientAnchor, SizesOfReversedAnchorsAreZero) {
  CountingSheet sheet;
  TClientAnchor a = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 5, 0, 5, 0, 3, 0, 2, 0);
  // Starting from 1 shows that the zeros are really written.
  double h = 1, w = 1;
  a.CalcImageSize(h, w, sheet);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(w, 0);
}

TEST(ClientAnchor, EqualsContainsAndCopies) {
  TClientAnchor a = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 10, 1, 100, 5, 200, 5, 900);
  TClientAnchor b = a;
  b.CellAnchorType = TCellAnchorType::OneCellAnchor;
  // Equality ignores CellAnchorType but takes ChildAnchor into account.
  EXPECT_TRUE(a.Equals(b));
  b.ChildAnchor = TChildAnchor::Create(0, 0, 1, 1);
  EXPECT_FALSE(a.Equals(b));
  EXPECT_FALSE(a.Equals(TClientAnchor::CreateNull()));

  const TClientAnchor inner =
      TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 10, 2, 0, 5, 199, 5, 900);
  // Edges count as inside: both anchors share the top edge and the right edge at column 5, offset
  // 900.
  EXPECT_TRUE(a.Contains(inner));
  const TClientAnchor above = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1, 9, 2, 0, 5, 100, 5, 100);
  EXPECT_FALSE(a.Contains(above));

  const TClientAnchor inc = a.IncCellRefs();
  EXPECT_EQ(inc.Row1, 2);
  EXPECT_EQ(inc.Col2, 6);
  EXPECT_EQ(inc.Dx2, 900);
  EXPECT_TRUE(inc.DecCellRefs().Equals(a));
  TClientAnchor top = a;
  top.Row2 = INT32_MAX;
  // The increment is checked and throws instead of wrapping to a negative row.
  EXPECT_THROW(top.IncCellRefs(), EIntOverflow);

  TChildAnchor nan = TChildAnchor::Create(std::nan(""), 0, 1, 1);
  // NaN differs from itself, and the comparison keeps that rule.
  EXPECT_FALSE(nan.Equals(nan));
  a.ChildAnchor = TChildAnchor::Create(0.25, 0.5, 0.75, 1);
  // The child holds left, top, right and bottom as fractions of the parent: left is 100 + 0.25 ×
  // 40 = 110, and width is (0.75 - 0.25) × 40 = 20.
  const TAnchorRect r = a.ApplyChildAnchor({100, 200, 40, 80});
  EXPECT_DOUBLE_EQ(r.Left, 110);
  EXPECT_DOUBLE_EQ(r.Top, 240);
  EXPECT_DOUBLE_EQ(r.Width, 20);
  EXPECT_DOUBLE_EQ(r.Height, 40);
}

}  // namespace
