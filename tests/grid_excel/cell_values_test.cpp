// The values the cells of a read sheet hold, as the copies take them (not the texts the grid shows), and
// a cell copied into another grid with its value, look and (in its place) formula.
#include "grid_excel/cell_values.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "grid_excel/grid_import.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/unicode.h"

namespace grid_excel {
namespace {

using sheetgrid::TSheetGridData;

// keep_values.xls's sheet Values read as View/Edit reads it (formulas shown as their results).
void ReadValues(TSheetGridData& g) {
  TSheetGridExcelImport in(&g);
  in.ImportOptions().Formulas = false;
  in.Import(u"" TESS_SOURCE_DIR "/tests/fixtures/grid_excel/keep_values.xls", u"Values");
}

TEST(StoredValue, ACellGivesWhatTheSheetHoldsAndAnEditedCellItsText) {
  TSheetGridData g;
  ReadValues(g);
  using K = TStoredValue;
  struct Case {
    int row;
    TStoredValue::TKind kind;
    double number;
    const char16_t* text;  // StoredText
  };
  const Case cases[] = {
      {1, K::svNumber, 1.0 / 3, u"0.3333333333333333"},
      {2, K::svNumber, 0.1 + 0.2, u"0.30000000000000004"},
      {3, K::svNumber, 123456789012345.6, u"123456789012345.6"},
      {5, K::svNumber, 1e-10, u"1e-10"},
      {6, K::svNumber, 1234.5, u"1234.5"},
      {7, K::svDate, rtl::EncodeDate(2008, 4, 7), u"2008-04-07"},
      {8, K::svDate, rtl::EncodeDate(1900, 1, 1), u"1900-01-01"},
      {9, K::svDate, rtl::EncodeDate(2009, 7, 6) + 0.75, u"2009-07-06 18:00:00"},
      {10, K::svText, 0, u" "},
      {12, K::svText, 0, u"007"},
      {14, K::svNumber, 1, u"1"},  // a formula: its result
      {15, K::svText, 0, u"Bold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const TStoredValue v = StoredValue(g, 1, c.row);
    EXPECT_EQ(v.Kind, c.kind);
    if (c.kind != K::svText) {
      EXPECT_EQ(v.Number, c.number);
    }
    EXPECT_EQ(StoredText(v), c.text);
  }
  // What the grid shows is not what the cell holds.
  EXPECT_NE(g.Cells(1, 3), u"123456789012345.6");
  // A cell the user typed over gives the text typed; an empty or missing cell gives nothing.
  g.SetCells(1, 3, u"typed 5");
  EXPECT_EQ(StoredValue(g, 1, 3).Kind, K::svText);
  EXPECT_EQ(StoredText(StoredValue(g, 1, 3)), u"typed 5");
  EXPECT_EQ(StoredValue(g, 5, 5).Kind, K::svEmpty);
  EXPECT_EQ(StoredValue(g, 1000, 1000).Kind, K::svEmpty);
  EXPECT_EQ(StoredValue(g, -1, 1).Kind, K::svEmpty);
  // Booleans and errors.
  TStoredValue b{K::svBoolean, 1, {}};
  EXPECT_EQ(StoredText(b), u"TRUE");
  b.Number = 0;
  EXPECT_EQ(StoredText(b), u"FALSE");
  EXPECT_EQ(StoredText({K::svError, 0, u"#DIV/0!"}), u"#DIV/0!");
  EXPECT_EQ(StoredText({K::svDate, rtl::EncodeDate(2000, 2, 29) + rtl::EncodeTime(23, 59, 59, 500), {}}),
            u"2000-02-29 23:59:59.500");
  // A time that rounds to the next midnight is that day.
  EXPECT_EQ(StoredText({K::svDate, rtl::EncodeDate(2000, 2, 28) + 0.99999999999, {}}), u"2000-02-29");
}

// The picture, comment and hyperlinks of a sheet go with their cells, a picture's cell without text too.
TEST(CopyGridCell, CarriesPicturesCommentsAndHyperlinks) {
  TSheetGridData from;
  TSheetGridExcelImport in(&from);
  in.Import(u"" TESS_SOURCE_DIR "/tests/fixtures/grid_excel/notes_links.xlsx", u"");
  ASSERT_NE(from.Bitmap(3, 5), nullptr);
  TSheetGridData to;
  to.SetColumnCount(6);
  to.SetRowCount(12);
  for (int r = 1; r < from.RowCount(); ++r)
    for (int c = 1; c < from.TotalColCount(); ++c) CopyGridCell(from, c, r, to, c, r + 4);
  EXPECT_EQ(to.Comments(1, 6), u"first note\nsecond line");
  ASSERT_NE(to.Hyperlink(2, 6), nullptr);
  EXPECT_EQ(to.Hyperlink(2, 6)->Target, u"https://example.com/page");
  ASSERT_NE(to.Hyperlink(2, 7), nullptr);
  EXPECT_EQ(to.Hyperlink(2, 7)->Location, u"Data!A1");
  ASSERT_NE(to.Bitmap(3, 9), nullptr);
  EXPECT_EQ(to.Bitmap(3, 9)->Bytes, from.Bitmap(3, 5)->Bytes);
  EXPECT_EQ(to.Bitmap(3, 9)->Width, from.Bitmap(3, 5)->Width);
}

TEST(CopyGridCell, CarriesValueLookAndAFormulaThatKeepsItsPlace) {
  TSheetGridData from;
  TSheetGridExcelImport in(&from);
  in.ImportOptions().Formulas = true;  // formulas shown as formulas
  in.Import(u"" TESS_SOURCE_DIR "/tests/fixtures/grid_excel/keep_values.xls", u"Values");
  TSheetGridData to;
  to.SetColumnCount(4);
  to.SetRowCount(40);
  // In place: the same text, look and source, the formula with it.
  for (int r = 1; r <= 17; ++r) CopyGridCell(from, 1, r, to, 1, r);
  for (int r = 1; r <= 17; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(to.Cells(1, r), from.Cells(1, r));
    EXPECT_TRUE(to.Style(1, r) == from.Style(1, r));
    EXPECT_TRUE(to.Unchanged(1, r));
    EXPECT_EQ(to.Source(1, r)->NumberFormat, from.Source(1, r)->NumberFormat);
  }
  EXPECT_EQ(to.Source(1, 14)->Kind, sheetgrid::TCellSource::skFormula);
  EXPECT_EQ(to.Source(1, 14)->Formula, u"=A1*3");
  // Elsewhere (another column, another row, or both): the formula's result, with its number format;
  // the value of a plain cell unchanged.
  for (const auto& [col, row] : {std::pair{2, 30}, std::pair{1, 35}, std::pair{3, 14}}) {
    SCOPED_TRACE(testing::Message() << "column " << col << ", row " << row);
    CopyGridCell(from, 1, 14, to, col, row);
    const sheetgrid::TCellSource moved = *to.Source(col, row);
    EXPECT_EQ(moved.Kind, sheetgrid::TCellSource::skNumber);
    EXPECT_EQ(moved.Number, 1.0);
    EXPECT_TRUE(moved.Formula.empty());
    EXPECT_EQ(moved.NumberFormat, u"0.00");
    EXPECT_EQ(StoredValue(to, col, row).Number, 1.0);
  }
  CopyGridCell(from, 1, 7, to, 3, 31);
  EXPECT_EQ(StoredText(StoredValue(to, 3, 31)), u"2008-04-07");
  // A cell with nothing leaves the target as it was.
  to.SetCells(3, 32, u"kept");
  CopyGridCell(from, 3, 3, to, 3, 32);
  EXPECT_EQ(to.Cells(3, 32), u"kept");
}

}  // namespace
}  // namespace grid_excel
