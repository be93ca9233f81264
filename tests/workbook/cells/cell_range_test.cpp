/*
 * Checks ranges of cells read from text, the arithmetic on them and ranges that span sheets. Text
 * that cannot be read raises an error with a code and a message quoting the whole text. Ranges
 * keep their corners as plain integers that may count from 1 or from 0, and Inc and Dec shift all
 * four between the two. Sums that leave the integer range throw instead of wrapping.
 */
#include "workbook/cells/cell_range.h"

#include <gtest/gtest.h>

#include <climits>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

TEST(CellRange, FromText) {
  // Spaces around the text are ignored. Whole columns such as A:C take all rows and whole rows
  // such as 2:5 take all columns.
  const struct {
    const char16_t* text;
    int32_t top, left, bottom, right;
  } cases[] = {
      {u" B3:D10 ", 3, 2, 10, 4}, {u"$A$1:$B$2", 1, 1, 2, 2}, {u"C7", 7, 3, 7, 3},
      {u"A:C", 1, 1, 1048576, 3}, {u"2:5", 2, 1, 5, 16384},   {u"XFD1048576", 1048576, 16384, 1048576, 16384},
  };
  for (const auto& c : cases) {
    TXlsCellRange r = TXlsCellRange::CreateFromText(c.text);
    EXPECT_TRUE(r.Assigned);
    EXPECT_EQ(r.Top, c.top);
    EXPECT_EQ(r.Left, c.left);
    EXPECT_EQ(r.Bottom, c.bottom);
    EXPECT_EQ(r.Right, c.right);
  }
}

TEST(CellRange, RefusedTexts) {
  // Code 28 is for text without the form of a range, a sheet name included. Code 26 is for a range
  // with a bad part, such as A:3, which mixes a column with a row.
  const struct {
    const char16_t* text;
    int32_t code;
    const char16_t* message;
  } cases[] = {
      {u"", 28, u"Invalid range: \"\". A valid range is for example A1:A2"},
      {u"Sheet1!A1:B2", 28, u"Invalid range: \"Sheet1!A1:B2\". A valid range is for example A1:A2"},
      {u"A1:", 26, u"Invalid Cell: \"A1:\""},
      {u"XFE1", 26, u"Invalid Cell: \"XFE1\""},
      {u"A0:B2", 26, u"Invalid Cell: \"A0:B2\""},
      {u"A:3", 26, u"Invalid Cell: \"A:3\""},
  };
  for (const auto& c : cases) {
    try {
      TXlsCellRange::CreateFromText(c.text);
      // Without this line a text that is wrongly accepted would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(CellRange, Operations) {
  TXlsCellRange n = TXlsCellRange::CreateNull();
  EXPECT_TRUE(n.IsNull());
  // A null range still counts one row and one column.
  EXPECT_EQ(n.RowCount(), 1);
  EXPECT_EQ(n.ColCount(), 1);
  TXlsCellRange r = TXlsCellRange::Create(2, 1, 5, 3);
  EXPECT_EQ(r.Transpose(), TXlsCellRange::Create(1, 2, 3, 5));
  EXPECT_EQ(r.MoveTo(10, 20), TXlsCellRange::Create(10, 20, 13, 22));
  // Mode 3 moves the columns and puts the rows at 0, keeping their number: rows 2 to 5 become 0 to
  // 3. Mode 2 does the opposite.
  EXPECT_EQ(r.MoveToByMode(10, 20, 3), TXlsCellRange::Create(0, 20, 3, 22));
  EXPECT_EQ(r.MoveToByMode(10, 20, 2), TXlsCellRange::Create(10, 0, 13, 2));
  EXPECT_EQ(r.Dec(), TXlsCellRange::Create(1, 0, 4, 2));
  EXPECT_EQ(r.Dec().Inc(), r);
  EXPECT_TRUE(r.HasCell(5, 3));
  EXPECT_FALSE(r.HasCell(6, 3));
  EXPECT_FALSE(r.IsOneCell());
  EXPECT_EQ(TXlsCellRange::CreateFullSheet().RowCount(), 1048576);
  EXPECT_EQ(TXlsCellRange::CreateFullSheet().ColCount(), 16384);
  TXlsCellRange unassigned = r;
  unassigned.Assigned = false;
  EXPECT_FALSE(r.Equals(unassigned));
  EXPECT_EQ(r.ToString(), u"A2:C5");
  // The difference of the two rows does not fit in 32 bits, so counting them throws.
  EXPECT_THROW(TXlsCellRange::Create(INT_MIN, 1, INT_MAX, 1).RowCount(), EIntOverflow);
  EXPECT_THROW(TXlsCellRange::Create(1, 1, INT_MAX, 1).Inc(), EIntOverflow);
}

TEST(CellRange, TopLeftOf) {
  std::vector<TXlsCellRange> ranges = {TXlsCellRange::Create(4, 2, 6, 2), TXlsCellRange::Create(1, 7, 1, 9)};
  // The smallest row and the smallest column may come from different ranges: here 1 and 2. The
  // true argument adds one to each, giving row 2 and column 3.
  TCellAddress a = TXlsCellRange::TopLeftOf(&ranges, true);
  EXPECT_EQ(a.Row, 2);
  EXPECT_EQ(a.Col, 3);
  // Without ranges the result is the first cell, counted from 1 or from 0 by the same argument.
  EXPECT_EQ(TXlsCellRange::TopLeftOf(nullptr, true).Row, 1);
  EXPECT_EQ(TXlsCellRange::TopLeftOf(nullptr, false).Col, 0);
}

TEST(Range3D, SingleCellAndEquality) {
  EXPECT_TRUE(TXls3DRange::Create(1, 1, 3, 3, 3, 3).IsSingleCell());
  // A range in another workbook is not a single cell, whatever its size, and neither is one over
  // two sheets.
  EXPECT_FALSE(TXls3DRange::CreateExternal(u"book.xlsx", 1, 1, 3, 3, 3, 3).IsSingleCell());
  EXPECT_FALSE(TXls3DRange::Create(1, 2, 3, 3, 3, 3).IsSingleCell());
  EXPECT_FALSE(TXls3DRange::CreateExternal(u"a.xlsx", 0, 0, 1, 1, 1, 1)
                   .Equals(TXls3DRange::CreateExternal(u"A.xlsx", 0, 0, 1, 1, 1, 1)));
  TXls3DRange c = TXls3DRange::Create(1, 1, 3, 3, 3, 3);
  c.Clear();
  EXPECT_TRUE(c.Equals(TXls3DRange()));
}
