// The file object's formats, styles, merged ranges, rows and columns, palette, theme and properties,
// on a workbook read from a fixture and changed through the interface.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/cells/number_format.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/styles/style_record.h"

namespace workbook {
namespace {

// Turns an expected failure into a number the tests can compare. It gives -1 when f returns
// normally, so a call that should have thrown shows up as -1 against the expected code. Only core
// exceptions are caught; another type passes through and fails the test by itself.
int32_t XlsFileAccessCoreErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return e.ErrorCode();
  }
  return -1;
}

// Each test gets its own object freshly opened from the fixture, so formats, styles or merges
// added by one test don't change the counts another starts from. If SetUp's assertion fails, gtest
// skips the test body.
class XlsFileAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/formats.xls");
    ASSERT_TRUE(xls.IsOpen());
  }
  TXlsFile xls;
};

struct TRange {
  int32_t t, l, b, r;
};
// Copies the merged list by its public interface. The list counts from 1 to
// GetCellMergedListCount() inclusive, and index 0 is an error.
std::vector<TRange> Merged(const TXlsFile& x) {
  std::vector<TRange> out;
  for (int32_t i = 1; i <= x.GetCellMergedListCount(); ++i) {
    TXlsCellRange m = x.GetCellMergedList(i);
    out.push_back({m.Top, m.Left, m.Bottom, m.Right});
  }
  return out;
}

// ---- Formats and styles

TEST_F(XlsFileAccess, FormatsOutsideTheListReadAsTheFirst) {
  const TWbFormat first = xls.GetFormat(0);
  // The nearest index outside the list on either side: one below the first and one past the last.
  for (int32_t xf : {-1, xls.GetFormatCount()}) {
    const TWbFormat f = xls.GetFormat(xf);
    EXPECT_EQ(f.Format, first.Format);
    EXPECT_TRUE(f.Font == first.Font);
  }
}

TEST_F(XlsFileAccess, AddFormatFindsEqualFormatsAndNormalisesColours) {
  // A format not yet in the list goes to its end, so the index it gets equals the count taken here
  // before the first add.
  const int32_t count = xls.GetFormatCount();
  TWbFormat f = xls.GetFormat(0);
  f.Format = u"0.000";
  const int32_t added = xls.AddFormat(f);
  EXPECT_EQ(added, count);
  // Adding an equal format again gives the same index and leaves the list as it was, so the two
  // calls together raise the count by one.
  EXPECT_EQ(xls.AddFormat(f), added);
  EXPECT_EQ(xls.GetFormatCount(), count + 1);
  EXPECT_EQ(xls.GetFormat(added).Format, u"0.000");

  // An automatic font colour of another kind, or a mapped theme index, is the same format.
  TWbFormat a = f;
  // The two formats differ only in the number inside the automatic colour, 0 against 8. They have
  // to end up at one index.
  a.Font.Color = TExcelColor::FromAutomatic(0);
  TWbFormat b = f;
  b.Font.Color = TExcelColor::FromAutomatic(8);
  EXPECT_EQ(xls.AddFormat(a), xls.AddFormat(b));
  TWbFormat t1 = f, t257 = f, t0 = f, t20 = f;
  t1.Font.Color = TExcelColor::FromThemeTint(1, 0.25);
  t257.Font.Color = t1.Font.Color;
  // Only the theme index is changed, and the tint of 0.25 stays, so the comparison isolates the
  // mapping of 257 to 1. Below, 20 lies outside the theme's colours and is expected to count as 0.
  t257.Font.Color.ThemeColor = 257;
  t0.Font.Color = TExcelColor::FromThemeTint(0, 0);
  t20.Font.Color = t0.Font.Color;
  t20.Font.Color.ThemeColor = 20;
  EXPECT_EQ(xls.AddFormat(t257), xls.AddFormat(t1));
  EXPECT_EQ(xls.AddFormat(t20), xls.AddFormat(t0));

  // The list taken by AddFormat is for cell formats; a format flagged as a style is refused with
  // 163 instead of being stored.
  TWbFormat style = f;
  style.IsStyle = true;
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.AddFormat(style); }), 163);
}

TEST_F(XlsFileAccess, SetFormatChecksIndexAndKind) {
  TWbFormat f = xls.GetFormat(0);
  // Indexes run from 0 to count - 1, so the count itself is the first one refused. Unlike
  // GetFormat, which falls back to the first format, the setter reports an error.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetFormat(xls.GetFormatCount(), f); }), 5);
  f.Format = u"0.0%";
  xls.SetFormat(1, f);
  EXPECT_EQ(xls.GetFormat(1).Format, u"0.0%");
}

TEST_F(XlsFileAccess, CellFormatsCreateBlankCellsOnlyForFormats) {
  // -1 means that there is no cell here. The position is chosen far from the fixture's data, so
  // the steps that follow can tell a missing cell from one with format 0.
  EXPECT_EQ(xls.GetCellFormat(900, 20), -1);
  // A negative format on a missing cell must not create it, while the format 3 that follows does.
  // The same negative value has another effect once the cell exists.
  xls.SetCellFormat(900, 20, -1);
  EXPECT_EQ(xls.GetCellFormat(900, 20), -1);
  xls.SetCellFormat(900, 20, 3);
  EXPECT_EQ(xls.GetCellFormat(900, 20), 3);
  EXPECT_EQ(xls.GetCellVisibleXF(900, 20), 3);
  xls.SetCellFormat(900, 20, -5);  // an existing cell takes 0
  EXPECT_EQ(xls.GetCellFormat(900, 20), 0);

  // The bounds go top, left, bottom, right, and both ends are included: rows 910 and 911 by
  // columns 3 and 4 make four cells.
  xls.SetCellFormatRange(910, 3, 911, 4, 2);
  for (int32_t r : {910, 911})
    for (int32_t c : {3, 4}) EXPECT_EQ(xls.GetCellFormat(r, c), 2);
  xls.SetCellFormatRange(921, 3, 920, 4, 2);  // bounds not swapped: nothing
  EXPECT_EQ(xls.GetCellFormat(920, 3), -1);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetCellFormat(0, 1); }), 3);
  // 16385 is one past the last column, 16384. Rows and columns have separate codes, 3 and 4.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetCellFormat(1, 16385); }), 4);
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellFormatOnSheet(99, 1, 1); }), 34);
}

TEST_F(XlsFileAccess, StylesByIndexAndName) {
  ASSERT_GT(xls.GetStyleCount(), 0);
  // Styles are numbered from 1, so 0 and count + 1 are the first bad indexes on either side and
  // share code 159.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetStyleName(0); }), 159);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetStyleFormatByIndex(xls.GetStyleCount() + 1); }), 159);
  // With true the result is a cell format based on the style: IsStyle is off and ParentStyle names
  // the style. With false the style's own format is asked for, and an unknown name gives a null
  // format instead of an error.
  const TWbFormat normal = xls.GetStyle(u"Normal", true);
  EXPECT_FALSE(normal.IsStyle);
  EXPECT_EQ(normal.ParentStyle, u"Normal");
  EXPECT_TRUE(xls.GetStyle(u"No such style", false).IsNull());

  int32_t id = -1, level = -1;
  // The level doesn't come back as it went in: the name made for level 1 reads back as level 2.
  // Both outputs start at -1, so the checks prove that the call wrote them.
  EXPECT_TRUE(xls.TryGetBuiltInStyleType(xls.GetBuiltInStyleName(1, 1), id, level));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(level, 2);
  EXPECT_FALSE(xls.TryGetBuiltInStyleType(u"Mine", id, level));
  // A failed lookup also writes its output: id goes from 1 to 0, so a caller can't count on the
  // earlier value surviving.
  EXPECT_EQ(id, 0);
}

TEST_F(XlsFileAccess, ApplyingFormatsToRanges) {
  const int32_t top = 700, left = 2;
  // A format with style 5 on all four sides, applied to the 3 by 3 block from row 700 to 702 and
  // column 2 to 4. The block is large enough to have corners, edge middles and one inner cell.
  TWbFormat thick = xls.GetFormat(0);
  thick.Borders = TWbBorders::Create();
  for (TWbOneBorder* b :
       {&thick.Borders.Left, &thick.Borders.Right, &thick.Borders.Top, &thick.Borders.Bottom})
    b->Style = 5;
  TWbApplyFormat borders;
  borders.Borders = TWbApplyBorders::CreateAll(true);
  // The final true treats the borders as an outline of the whole block, so each cell gets only the
  // sides that lie on its outer edge.
  xls.ApplyCellFormatRange(top, left, top + 2, left + 2, thick, borders, true);
  // The edges only: the middle cell is never made.
  EXPECT_EQ(xls.GetCellFormat(top + 1, left + 1), -1);
  // The top left cell lies on two outer edges and takes those two sides. Its bottom side faces
  // another cell of the block and stays 0.
  const TWbFormat corner = xls.GetFormat(xls.GetCellFormat(top, left));
  EXPECT_EQ(corner.Borders.Top.Style, 5);
  EXPECT_EQ(corner.Borders.Left.Style, 5);
  EXPECT_EQ(corner.Borders.Bottom.Style, 0);
  // Row 702, column 3 is on the bottom edge but on neither side edge, so only its bottom border is
  // set.
  const TWbFormat bottomMiddle = xls.GetFormat(xls.GetCellFormat(top + 2, left + 1));
  EXPECT_EQ(bottomMiddle.Borders.Bottom.Style, 5);
  EXPECT_EQ(bottomMiddle.Borders.Left.Style, 0);

  // A member the cells already have changes nothing and makes no cells.
  TWbApplyFormat same;
  // Only the number format is to be copied; the other members of the format passed in are ignored
  // by this mask.
  same.NumberFormat = true;
  xls.ApplyCellFormatRange(800, 1, 801, 2, xls.GetFormat(0), same, false);
  EXPECT_EQ(xls.GetCellFormat(800, 1), -1);
  TWbFormat percent = xls.GetFormat(0);
  percent.Format = u"0.0%";
  xls.ApplyCellFormatRange(800, 1, 801, 2, percent, same, false);
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(801, 2)).Format, u"0.0%");
  // Both cells started from the same format and got the same change, so they share one format
  // index instead of holding two equal formats.
  EXPECT_EQ(xls.GetCellFormat(801, 2), xls.GetCellFormat(800, 1));

  xls.ApplyRowFormat(805, percent, same, false);
  EXPECT_EQ(xls.GetFormat(xls.GetRowFormat(805)).Format, u"0.0%");
  xls.ApplyColFormat(250, percent, same, false);
  EXPECT_EQ(xls.GetFormat(xls.GetColFormat(250)).Format, u"0.0%");
  // There is no cell at row 9000 and no format on its row, so the visible format comes from the
  // column.
  EXPECT_EQ(xls.GetCellVisibleXF(9000, 250), xls.GetColFormat(250));
}

TEST_F(XlsFileAccess, SetStyleMakesANamedStyle) {
  const int32_t count = xls.GetStyleCount();
  TWbFormat f = xls.GetFormat(0);
  f.Format = u"0.000";
  xls.SetStyle(u"Three places", f);
  EXPECT_EQ(xls.GetStyleCount(), count + 1);
  EXPECT_EQ(xls.GetStyle(u"Three places", false).Format, u"0.000");
  // Style names are found without regard to case, but ParentStyle carries the spelling that was
  // asked for, not the one stored.
  EXPECT_EQ(xls.GetStyle(u"three PLACES", true).ParentStyle, u"three PLACES");

  xls.SetStyle(u"Other", f);
  // The clash check ignores case as well: "other" collides with the existing "Other" and gives
  // 160. A missing source gives 159, and a built-in name such as "Good" as the target gives 161.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.RenameStyle(u"Three places", u"other"); }), 160);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.RenameStyle(u"Missing", u"New"); }), 159);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.RenameStyle(u"Three places", u"Good"); }), 161);
  // The Normal style can't be deleted and has its own code, 162, apart from the 159 of a name that
  // doesn't exist.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.DeleteStyle(u"Normal"); }), 162);
  xls.RenameStyle(u"Three places", u"Thousandths");
  EXPECT_EQ(xls.GetStyle(u"Thousandths", false).Format, u"0.000");
  EXPECT_TRUE(xls.GetStyle(u"Three places", false).IsNull());
  xls.DeleteStyle(u"Thousandths");
  // Two styles were added and one deleted, which leaves one more than at the start. The rename in
  // between moved a style to a new name without adding one.
  EXPECT_EQ(xls.GetStyleCount(), count + 1);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.DeleteStyle(u"Thousandths"); }), 159);
}

// ---- Merged ranges

TEST_F(XlsFileAccess, MergingAbsorbsWhatItTouches) {
  const size_t before = Merged(xls).size();
  // For a cell outside any merged range the bounds are the cell itself, not a null range.
  TXlsCellRange one = xls.GetCellMergedBounds(200, 7);
  EXPECT_EQ(one.Top, 200);
  EXPECT_EQ(one.Right, 7);

  xls.MergeCells(304, 4, 302, 2);  // swapped bounds: B302:D304
  for (int32_t r = 302; r <= 304; ++r) {
    TXlsCellRange m = xls.GetCellMergedBounds(r, 3);
    EXPECT_EQ(m.Top, 302);
    EXPECT_EQ(m.Left, 2);
    EXPECT_EQ(m.Bottom, 304);
    EXPECT_EQ(m.Right, 4);
  }
  xls.MergeCells(400, 1, 401, 2);
  // The two ranges share only the cell in row 401, column 2. The result is the rectangle round
  // both: rows 400 to 402 and columns 1 to 3.
  xls.MergeCells(401, 2, 402, 3);
  TXlsCellRange m = xls.GetCellMergedBounds(400, 1);
  EXPECT_EQ(m.Bottom, 402);
  EXPECT_EQ(m.Right, 3);
  // A chain: the third merge touches the first and grows to rows 500 to 501, columns 1 to 3. Only
  // this larger range touches the second one at row 501, column 3, so the search for overlaps has
  // to repeat after each growth. The end result is rows 500 to 502, columns 1 to 3.
  xls.MergeCells(500, 1, 500, 3);
  xls.MergeCells(501, 3, 502, 3);
  xls.MergeCells(500, 1, 501, 1);
  m = xls.GetCellMergedBounds(502, 1);
  EXPECT_EQ(m.Top, 500);
  EXPECT_EQ(m.Left, 1);
  EXPECT_EQ(m.Bottom, 502);
  EXPECT_EQ(m.Right, 3);
  // Six merges leave three new ranges, one for each group, so absorbed ranges must have left the
  // list.
  EXPECT_EQ(Merged(xls).size(), before + 3);

  xls.UnmergeCells(300, 1, 305, 5);  // larger than the range: stays
  EXPECT_EQ(Merged(xls).size(), before + 3);
  // UnmergeCells needs the bounds of the range itself; this call takes a larger block and removes
  // what it finds there, here rows 302 to 304.
  xls.UnmergeCellsInRange(300, 1, 305, 5, false);
  EXPECT_EQ(Merged(xls).size(), before + 2);
  xls.UnmergeCellsInRange(400, 1, 401, 5, true);  // 400..402 is not wholly inside
  EXPECT_EQ(Merged(xls).size(), before + 2);
  xls.UnmergeCells(400, 1, 402, 3);
  EXPECT_EQ(Merged(xls).size(), before + 1);

  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetCellMergedList(0); }), 5);
  // The position starts at 0 and is moved on by the call itself. The null range that ends the walk
  // doesn't move it, so it finishes equal to the number of ranges.
  int32_t position = 0, seen = 0;
  while (!xls.NextMergedRange(position).IsNull()) ++seen;
  EXPECT_EQ(seen, xls.GetCellMergedListCount());
  EXPECT_EQ(position, seen);
}

// ---- Rows and columns

TEST_F(XlsFileAccess, RowsAndTheirHeights) {
  const int32_t rows = xls.GetRowCount();
  // A negative format on a row that doesn't exist creates no row, so the row count must not grow
  // to reach it.
  xls.SetRowFormat(rows + 50, -1, false);
  EXPECT_EQ(xls.GetRowCount(), rows);
  EXPECT_TRUE(xls.IsEmptyRow(rows + 50));

  // Setting a height does create the row and extends the count to it. It also marks the height as
  // set by hand, so the row no longer counts as automatic, while an absent row still does.
  xls.SetRowHeight(rows + 10, 500);
  EXPECT_EQ(xls.GetRowCount(), rows + 10);
  EXPECT_EQ(xls.GetRowHeight(rows + 10), 500);
  EXPECT_FALSE(xls.IsAutoRowHeight(rows + 10));
  EXPECT_TRUE(xls.IsAutoRowHeight(rows + 20));
  xls.SetRowHidden(rows + 10, true);
  // The final true asks for the height as shown, which is 0 for a hidden row. The stored 500 is
  // kept for when the row is shown again.
  EXPECT_EQ(xls.GetRowHeightOnSheet(xls.GetActiveSheet(), rows + 10, true), 0);
  EXPECT_EQ(xls.GetRowHeight(rows + 10), 500);
  // Rows hold the outline level in the low bits of the options, so 0x03 reads as level 3. Columns
  // hold it one byte higher.
  xls.SetRowOptions(rows + 11, 0x03);
  EXPECT_EQ(xls.GetRowOutlineLevel(rows + 11), 3);
  xls.SetRowFormat(rows + 12, 4, false);
  EXPECT_EQ(xls.GetRowFormat(rows + 12), 4);
  EXPECT_EQ(xls.GetRowFormatOnSheet(xls.GetActiveSheet(), rows + 12), 4);

  xls.SetDefaultRowHidden(true);
  // Rows without a record follow the default, so hiding it gives them height 0 even through the
  // plain getter.
  EXPECT_EQ(xls.GetRowHeight(rows + 30), 0);
  xls.SetDefaultRowHidden(false);
  // A height above the limit is cut to 8190 twips, which is 409.5 points, instead of being
  // refused.
  xls.SetDefaultRowHeight(9000);
  EXPECT_EQ(xls.GetDefaultRowHeight(), 8190);
  // 1048577 is one past the last row, 1048576.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetRowHeight(1048577, 1); }), 3);
}

// Resetting a row's format takes every cell to it; a blank cell goes where its column shows the same
// format (a column without settings shows format 0).
TEST(XlsFileRowFormat, ResetRemovesBlanksTheirColumnShows) {
  struct TCase {
    int32_t colXF;  // -1: no column settings
    int32_t rowXF;
    int32_t cellsLeft;
  };
  // Traced by case: with no column settings the column shows 0, so a row format of 0 removes the
  // blank and 2 keeps it. With the column at 2 the same row format 2 removes it; with the column
  // at 3 it has to stay, or the position would show 3.
  for (const TCase& c : {TCase{-1, 0, 0}, TCase{-1, 2, 1}, TCase{2, 2, 0}, TCase{3, 2, 1}}) {
    SCOPED_TRACE(testing::Message() << "column " << c.colXF << ", row " << c.rowXF);
    TXlsFile xls;
    xls.NewFile(1);
    if (c.colXF >= 0) xls.SetColFormat(2, c.colXF, false);
    xls.SetCellFormat(3, 2, 1);  // a blank cell with a format of its own
    ASSERT_EQ(xls.ColCountInRow(3), 1);
    // The true is the reset. It overwrites the cell's own format 1 before blanks are compared with
    // their column, so that 1 never decides the outcome.
    xls.SetRowFormat(3, c.rowXF, true);
    EXPECT_EQ(xls.ColCountInRow(3), c.cellsLeft);
    EXPECT_EQ(xls.GetRowFormat(3), c.rowXF);
  }
}

// A negative column format gives a column with settings format 0 and leaves one without settings
// alone (its format reads -1, "none"); with the reset, the column's cells take format 0 either way.
TEST(XlsFileColFormat, NegativeFormat) {
  // In both cases the cell in row 1 starts with format 3, so its 0 at the end can only come from
  // the reset. It holds a value and therefore isn't removed.
  struct TCase {
    const char* What;
    bool hasSettings;
    int32_t colCount;  // afterwards
  };
  for (const TCase& c : {TCase{"no settings", false, 0}, TCase{"a width set", true, 5}}) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    xls.NewFile(1);
    if (c.hasSettings) {
      xls.SetColWidth(5, 4000);
      xls.SetColFormat(5, 2, false);
    }
    xls.SetCellValue(1, 5, TCellValue::FromNumber(1), 3);
    xls.SetColFormat(5, -1, true);
    // The count reaches the last column with settings: 5 when column 5 has them, and 0 when the
    // negative format has rightly created none.
    EXPECT_EQ(xls.GetColInfoColCount(), c.colCount);
    EXPECT_EQ(xls.GetColFormat(5), c.hasSettings ? 0 : -1);
    EXPECT_EQ(xls.GetColFormatOnSheet(1, 5), c.hasSettings ? 0 : -1);
    EXPECT_EQ(xls.GetCellVisibleXF(2, 5), 0);
    // Taking the format back to 0 must not drop the column's other settings, so the width of 4000
    // survives.
    EXPECT_EQ(xls.GetColWidth(5), c.hasSettings ? 4000 : xls.GetDefaultColWidth());
    EXPECT_EQ(xls.GetCellFormat(1, 5), 0);
  }
}

TEST_F(XlsFileAccess, ColumnsAndTheirWidths) {
  const int32_t col = 200;
  xls.SetColWidth(col, 4000);
  EXPECT_EQ(xls.GetColWidth(col), 4000);
  EXPECT_FALSE(xls.IsNotFormattedCol(col));
  xls.SetColHidden(col, true);
  // As with rows, true gives the width as shown, 0 when hidden, and false gives the stored width.
  EXPECT_EQ(xls.GetColWidth(col, true), 0);
  EXPECT_EQ(xls.GetColWidthOnSheet(xls.GetActiveSheet(), col, false), 4000);
  // Bits 8 and up hold a column's outline level: 0x0200 shifted right by 8 is 2.
  xls.SetColOptions(col + 1, 0x0200);
  EXPECT_EQ(xls.GetColOutlineLevel(col + 1), 2);
  xls.SetColFormat(col + 2, 5, false);
  EXPECT_EQ(xls.GetColFormat(col + 2), 5);
  EXPECT_EQ(xls.GetColFormatOnSheet(xls.GetActiveSheet(), col + 2), 5);
  EXPECT_GE(xls.GetColCountOnSheet(xls.GetActiveSheet(), true), col + 2);
  // Sets columns 203 to 205; the check reads the one in the middle, which neither bound names.
  xls.SetColWidthRange(col + 3, col + 5, 3000);
  EXPECT_EQ(xls.GetColWidth(col + 4), 3000);
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetColWidth(0, 1); }), 4);
}

// Seven pixels a character and 20-pixel lines at 96 dpi.
class TFakeFont : public IMeasuringFont {
 public:
  double TextWidth(std::u16string_view text, double) const override { return 7.0 * text.size(); }
  double LineHeight(double) const override { return 20; }
};
// The normal and the fallback font are the same fake, so it makes no difference to the result
// which of them the autofit picks. Name, size, bold and italic are ignored.
class TFakeMeasuring : public IFontMeasuring {
 public:
  std::unique_ptr<IMeasuringFont> CreateFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFakeFont>();
  }
  std::unique_ptr<IMeasuringFont> CreateFallbackFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFakeFont>();
  }
};

TEST_F(XlsFileAccess, AutofitMeasuresThroughTheFontMeasuring) {
  // The measuring object is shared by all files, not held by this one. Each test that sets it puts
  // nullptr back at its end, so that later tests don't measure with the fake.
  SetFontMeasuring(std::make_shared<TFakeMeasuring>());
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet());
  const int32_t row = xls.GetRowCount() + 5;  // 1-based
  // The sheet's cell list counts from 0 and the public interface from 1: index 300 here is column
  // 301 below, and row - 1 is the row given to AutofitRows.
  sheet.Cells.AddCell(TCell::CreateNumber(300, 0, 12345), row - 1);
  xls.AutofitRows(row, row);
  EXPECT_EQ(xls.GetRowHeight(row), 300);  // 20 px = 300 twips
  EXPECT_TRUE(xls.IsAutoRowHeight(row));
  xls.AutofitCols(301, 301);
  // Five characters at 7 pixels are 35, and 5 pixels of padding make 40. In units of 1/256 of a
  // 7-pixel character that is 40 * 256 / 7 = 1462.86, rounded to 1463.
  EXPECT_EQ(xls.GetColWidth(301), std::lround((35 + 5) * 256 / 7.0));
  // A width set by hand stays unless asked otherwise.
  xls.SetColWidth(301, 1000);
  xls.AutofitCols(301, 301);
  EXPECT_EQ(xls.GetColWidth(301), 1000);
  // The false lifts the protection of sizes set by hand, so the 1000 gives way to the measured
  // width.
  xls.AutofitCols(301, 301, false);
  EXPECT_EQ(xls.GetColWidth(301), std::lround((35 + 5) * 256 / 7.0));
  SetFontMeasuring(nullptr);
}

// The measured size adjusted and held inside the limits; a row's or column's own settings take the
// place of the pass's and decide whether it is fitted.
TEST_F(XlsFileAccess, AutofitAdjustmentsLimitsAndOwnSettings) {
  SetFontMeasuring(std::make_shared<TFakeMeasuring>());
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet());
  const int32_t row = xls.GetRowCount() + 5;  // 1-based
  const int32_t col = 301;
  sheet.Cells.AddCell(TCell::CreateNumber(col - 1, 0, 12345), row - 1);  // one 20-px line, 35 px wide
  // Left unrounded, because the adjustments apply before rounding: twice the width is 2925.71 and
  // gives 2926, the same as 2 * 1463 only by chance.
  const double width = (35 + 5) * 256 / 7.0;
  struct TCase {
    TAutofitOptions options;
    int32_t height, colWidth;
  };
  // After the leading flag come a factor, an amount to add, a minimum and a maximum, where 0 sets
  // no limit. A factor of 0 counts as 1, so the third case gives 300 + 15 = 315. The minimum of
  // 400 lifts the row but leaves the wider column alone, and the maximum of 200 cuts both.
  const TCase cases[] = {
      {{false, 1, 0, 0, 0}, 300, static_cast<int32_t>(std::lround(width))},
      {{false, 2, 0, 0, 0}, 600, static_cast<int32_t>(std::lround(2 * width))},
      {{false, 0, 15, 0, 0}, 315, static_cast<int32_t>(std::lround(width + 15))},
      {{false, 1, 0, 400, 0}, 400, static_cast<int32_t>(std::lround(width))},
      {{false, 1, 0, 0, 200}, 200, 200},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.height);
    xls.AutofitRows(row, row, c.options);
    EXPECT_EQ(xls.GetRowHeight(row), c.height);
    xls.AutofitCols(col, col, c.options);
    EXPECT_EQ(xls.GetColWidth(col), c.colWidth);
  }
  // Own settings: fitted with them even over a height set by hand; switched off, left alone.
  xls.SetRowHeight(row, 1000);
  // The row's own factor gives 300 * 1.5 = 450. The call below passes no options, so the 1000 set
  // by hand would otherwise have been kept.
  xls.SetRowAutofitInfo(row, true, 1.5, 0, 0, 0, false);
  EXPECT_TRUE(xls.GetRowAutofitFlag(row));
  xls.AutofitRows(row, row);
  EXPECT_EQ(xls.GetRowHeight(row), 450);
  // With the row's own flag off, even a pass that overrides heights set by hand skips it.
  xls.SetRowAutofitInfo(row, false, 1, 0, 0, 0, false);
  xls.SetRowHeight(row, 1000);
  xls.AutofitRows(row, row, false);
  EXPECT_EQ(xls.GetRowHeight(row), 1000);
  xls.SetRowAutofitInfo(row, true, 1, 0, 0, 0, true);  // the flag goes to the second bit
  EXPECT_FALSE(xls.GetRowAutofitFlag(row));
  // A row without record keeps none.
  xls.SetRowAutofitInfo(row + 3, true, 1, 0, 0, 0, false);
  EXPECT_FALSE(xls.GetRowAutofitFlag(row + 3));
  EXPECT_TRUE(xls.IsEmptyRow(row + 3));

  xls.SetColWidth(col, 900);
  // The column's own settings add 100 to the unrounded width: 1462.86 + 100 gives 1563. Like the
  // row's, they win over the 900 set by hand.
  xls.SetColAutofitInfo(col, true, 1, 100, 0, 0, false);
  EXPECT_TRUE(xls.GetColAutofitFlag(col));
  EXPECT_FALSE(xls.GetColAutofitFlag(col + 1));
  xls.AutofitCols(col, col);
  EXPECT_EQ(xls.GetColWidth(col), static_cast<int32_t>(std::lround(width + 100)));
  SetFontMeasuring(nullptr);
}

TEST(XlsFileAutofit, RowsOfEveryWorksheet) {
  SetFontMeasuring(std::make_shared<TFakeMeasuring>());
  TXlsFile xls;
  xls.NewFile(3);
  for (int32_t s = 1; s <= 3; ++s)
    TXlsFileInternals::GetSheet(xls, s).Cells.AddCell(TCell::CreateNumber(0, 0, s), 1);
  // The pass has to visit other sheets, so a middle one is made active to show that it is active
  // again afterwards.
  xls.SetActiveSheet(2);
  TAutofitOptions twice;
  twice.Adjustment = 2;
  xls.AutofitRowsOnWorkbook(twice);
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  // The number was put at row index 1, which is row 2 here. One 20-pixel line is 300 twips,
  // doubled by the adjustment to 600.
  for (int32_t s = 1; s <= 3; ++s) EXPECT_EQ(xls.GetRowHeightOnSheet(s, 2, false), 600) << s;
  SetFontMeasuring(nullptr);
}

// ---- Palette and theme

TEST_F(XlsFileAccess, PaletteEntries) {
  const TUIColor def = TUIColor::FromRgb(1, 2, 3);
  // Palette entries run from 1 to 56, so 0 and 57 are the first bad indexes. The OrDefault form
  // returns the given colour where the plain getter fails.
  EXPECT_EQ(XlsErrorOf([&] { xls.GetPaletteColor(0); }), 31);
  EXPECT_EQ(XlsErrorOf([&] { xls.GetPaletteColor(57); }), 31);
  EXPECT_EQ(xls.GetPaletteColorOrDefault(57, def).ToArgb(), def.ToArgb());
  EXPECT_EQ(xls.GetNearestPaletteIndex(xls.GetPaletteColor(10)), 10);

  // One flag for each entry, with slot 0 unused so that the palette index can be used directly: 57
  // flags for 56 colours.
  std::vector<bool> used(57, false);
  for (int32_t k = 0; k <= 20; ++k) used[static_cast<size_t>(k)] = true;
  const TUIColor odd = TUIColor::FromRgb(17, 230, 91);
  // Given the flags, the call doesn't settle for a near colour: it writes the new one into an
  // entry not marked as used and marks that entry. With 0 to 20 marked, the index must be above
  // 20.
  const int32_t taken = xls.GetNearestPaletteIndexEx(odd, &used);
  EXPECT_GT(taken, 20);
  EXPECT_EQ(xls.GetPaletteColor(taken).ToArgb(), odd.ToArgb());
  EXPECT_TRUE(used[static_cast<size_t>(taken)]);
  EXPECT_EQ(xls.GetCustomPaletteCount(), 56);
  EXPECT_TRUE(xls.IsColorInPalette(TExcelColor::FromUIColor(odd)));
  EXPECT_EQ(xls.GetUsedPaletteColors().size(), 57u);
}

// A fill counts its foreground unless it has no pattern (1), its background unless it is solid (2) or
// has none, and a gradient its first stop besides. (A gradient format added takes its first stop for
// its foreground and the automatic background, so the colours given for those two are not used.)
TEST(XlsFilePalette, UsedPaletteColoursOfFills) {
  struct TCase {
    int32_t Pattern;
    bool Foreground, Background;
  };
  const TCase cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {40, false, false}};
  TXlsFile fresh;
  fresh.NewFile(1);
  // Four entries no format uses yet for each case: foreground, background, first and last stop.
  std::vector<int32_t> free;
  // Taken before the loop, since each format added there stays in the file and adds to the colours
  // in use.
  const std::vector<bool> before = fresh.GetUsedPaletteColors();
  for (int32_t k = 1; k <= 56; ++k)
    if (!before[static_cast<size_t>(k)]) free.push_back(k);
  ASSERT_GE(free.size(), 4 * std::size(cases));
  size_t next = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Pattern);
    // Each case draws four entries of its own. Sharing them would let a colour counted for an
    // earlier case show as used in a later one.
    const int32_t fg = free[next++], bg = free[next++], first = free[next++], last = free[next++];
    TWbFormat f = fresh.GetFormat(0);
    f.FillPattern.Pattern = c.Pattern;
    f.FillPattern.FgColor = TExcelColor::FromIndex(fg);
    f.FillPattern.BgColor = TExcelColor::FromIndex(bg);
    if (c.Pattern == 40) {
      auto gradient = std::make_shared<TExcelLinearGradient>(90);
      const std::vector<TGradientStop> stops = {TGradientStop::Create(0, TExcelColor::FromIndex(first)),
                                                TGradientStop::Create(1, TExcelColor::FromIndex(last))};
      gradient->SetStops(&stops);
      f.FillPattern.SetGradient(gradient);
    }
    fresh.AddFormat(f);
    const std::vector<bool> used = fresh.GetUsedPaletteColors();
    EXPECT_EQ(used[static_cast<size_t>(fg)], c.Foreground);
    EXPECT_EQ(used[static_cast<size_t>(bg)], c.Background);
    EXPECT_EQ(used[static_cast<size_t>(first)], c.Pattern == 40);
    EXPECT_FALSE(used[static_cast<size_t>(last)]);
  }
}

TEST_F(XlsFileAccess, OptimizedPaletteTakesTheColoursInUse) {
  TWbFormat f = xls.GetFormat(0);
  const TUIColor odd = TUIColor::FromRgb(3, 141, 59);
  f.Font.Color = TExcelColor::FromUIColor(odd);
  xls.AddFormat(f);
  // The colour must be missing beforehand, or finding it after the optimising would prove nothing.
  ASSERT_FALSE(xls.IsColorInPalette(TExcelColor::FromUIColor(odd)));
  // Taken before the palette changes. Afterwards the new entry itself may count as used, and the
  // last check, that no entry in use was overwritten, would lose its meaning.
  const std::vector<bool> used = xls.GetUsedPaletteColors();
  xls.OptimizeColorPalette();
  EXPECT_TRUE(xls.IsColorInPalette(TExcelColor::FromUIColor(odd)));
  const int32_t k = xls.GetNearestPaletteIndex(odd);
  EXPECT_GE(k, 3);
  EXPECT_FALSE(used[static_cast<size_t>(k)]);
}

TEST_F(XlsFileAccess, ThemeColoursAndNearest) {
  EXPECT_EQ(xls.GetThemeColor(257), xls.GetThemeColor(1));
  // Starts at a value the search must replace: an exact match has to write 0.
  double tint = 1;
  EXPECT_EQ(xls.GetNearestThemeColor(xls.GetThemeColor(4).ToUIColor(nullptr), tint), 4);
  EXPECT_EQ(tint, 0);
  // Makes theme colour 0 black and 1 white, so white has one exact match. The search returns its
  // mapped index 257, not the raw 1.
  xls.SetThemeColorRaw(0, TDrawingColor::FromRgb(0, 0, 0));
  xls.SetThemeColorRaw(1, TDrawingColor::FromRgb(255, 255, 255));
  EXPECT_EQ(xls.GetNearestThemeColor(TUIColor::FromRgb(255, 255, 255), tint), 257);
  EXPECT_EQ(tint, 0);
}

// The scheme keeps what was given: a system colour with its transform, not the RGB it resolves to;
// the mapped indexes 256..259 reach the four base colours, the raw form takes them as they are.
TEST_F(XlsFileAccess, ThemeColoursAreDrawingColours) {
  const TDrawingColor window =
      TDrawingColor::WithTransforms(TDrawingColor::FromSystemColor(SystemColorOfName(u"window")),
                                    {TColorTransform::Create(TColorTransformType::LumMod, 0.5)});
  for (int32_t mapped = 256; mapped <= 259; ++mapped) {
    xls.SetThemeColor(mapped, window);
    // Mapped index 256 is raw 0, up to 259 for raw 3. Reading through the other form shows that
    // both reach the same slot.
    const TDrawingColor raw = xls.GetThemeColorRaw(mapped - 256);
    EXPECT_EQ(raw.ColorType(), TDrawingColorType::System) << mapped;
    ASSERT_EQ(raw.Transforms().size(), 1u) << mapped;
    EXPECT_EQ(raw.Transforms()[0].Kind, TColorTransformType::LumMod);
    EXPECT_EQ(xls.GetThemeColor(mapped), raw);
  }
  EXPECT_EQ(xls.GetTheme()->GetThemeVersion(), 0);  // changed: written from its objects
  // The raw form has no mapping, so 256 is simply out of range. Its last index is 11, which makes
  // 12 the first one refused.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.GetThemeColorRaw(256); }),
            static_cast<int>(TCoreError::ColorValueNotInEnum));
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetThemeColorRaw(12, window); }),
            static_cast<int>(TCoreError::ColorValueNotInEnum));
  // An object that has opened nothing has no theme to change, and the call fails with 2.
  TXlsFile closed;
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { closed.SetThemeColor(4, window); }), 2);
}

TEST_F(XlsFileAccess, ThemeFonts) {
  TThemeFont font;
  font.Latin.Typeface = u"Arial";
  font.SetFont(u"Jpan", u"MS Gothic");
  // Font 2 is the minor font and 1 the major one. For 3, neither of them, the getter gives null
  // and the setter does nothing, as the checks below show.
  xls.SetThemeFont(2, font);
  std::unique_ptr<TThemeFont> minor = xls.GetThemeFont(2);
  ASSERT_TRUE(minor);
  EXPECT_TRUE(minor->Equals(font));
  minor->Latin.Typeface = u"Changed";  // a copy: the theme keeps its own
  EXPECT_EQ(xls.GetThemeFont(2)->Latin.Typeface, u"Arial");
  EXPECT_EQ(xls.GetThemeFont(3), nullptr);
  xls.SetThemeFont(3, font);  // nothing
  // Neither setter call may have reached the major font.
  EXPECT_NE(xls.GetThemeFont(1)->Latin.Typeface, u"Arial");
}

TEST_F(XlsFileAccess, ThemeObjects) {
  std::shared_ptr<ITheme> copy = xls.GetThemeCopy();
  // The copy is deep: a change made far down in it doesn't reach the file until SetTheme hands the
  // copy back.
  copy->GetElements()->GetFontScheme()->GetMajorFont()->Latin.Typeface = u"Georgia";
  EXPECT_NE(xls.GetThemeFont(1)->Latin.Typeface, u"Georgia");
  xls.SetTheme(copy);
  EXPECT_EQ(xls.GetThemeFont(1)->Latin.Typeface, u"Georgia");
  EXPECT_EQ(xls.GetTheme()->GetThemeVersion(), 0);  // changed: written from its objects
}

// An xlsx sheet without a headerFooter element aligns its headers and footers with the margins, as
// Excel has it; an .xls sheet without a HEADERFOOTER record does not.
TEST(XlsxPageSetup, HeadersAlignWithMarginsUnlessSaid) {
  TXlsFile xlsx;
  xlsx.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/sheet_ops.xlsx");
  EXPECT_TRUE(xlsx.GetPageHeaderAndFooter().AlignMargins);
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/formats.xls");
  EXPECT_FALSE(xls.GetPageHeaderAndFooter().AlignMargins);
}

// ---- Properties

TEST_F(XlsFileAccess, SheetViewsAndWindows) {
  // Each kind of view keeps its own zoom, and GetSheetZoom reads the one of the current kind. Kind
  // 2, the page-break preview, has none set here and reads 60. The normal zoom of 5 is stored but
  // raised to the minimum of 10.
  TXlsFile::TSheetView v;
  v.Kind = 2;
  v.ZoomNormal = 5;
  xls.SetSheetView(v);
  EXPECT_EQ(xls.GetSheetZoom(), 60);
  TXlsFile::TSheetView back = xls.GetSheetView();
  EXPECT_EQ(back.Kind, 2);
  EXPECT_EQ(back.ZoomNormal, 10);
  xls.SetSheetZoom(150);  // page-break preview: its own zoom changes
  EXPECT_EQ(xls.GetSheetView().ZoomPageBreakPreview, 150);
  EXPECT_EQ(xls.GetSheetView().ZoomNormal, 10);
  v.Kind = 1;
  // A stored zoom of 0 means none was chosen; in page layout view, kind 1, it reads as 100.
  v.ZoomPageLayout = 0;
  xls.SetSheetView(v);
  EXPECT_EQ(xls.GetSheetView().Kind, 1);
  EXPECT_EQ(xls.GetSheetZoom(), 100);

  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetFirstSheetVisible(xls.SheetCount() + 1); }), 5);
  xls.SetFirstSheetVisible(1);
  EXPECT_EQ(xls.GetFirstSheetVisible(), 1);
  xls.SetGridLinesColor(TExcelColor::FromIndex(10));
  EXPECT_EQ(xls.GetGridLinesColor().Kind, TColorType::Indexed);
}

TEST_F(XlsFileAccess, PaperDimensions) {
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet());
  xls.SetPrintLandscape(false);  // printer settings made valid
  // Word 0 of the setup record is the paper size: 1 is Letter and 9 is A4. Sizes come back in
  // hundredths of an inch, so 8.5 inches is 850 and 297 mm is 297 * 100 / 25.4.
  sheet.PageSetup.Setup.SetWord(0, 1);
  TXlsFile::TPaperDimensions letter = xls.GetPrintPaperDimensions();
  EXPECT_EQ(letter.Name, u"Letter");
  EXPECT_DOUBLE_EQ(letter.Width, 850);
  sheet.PageSetup.Setup.SetWord(0, 9);
  EXPECT_NEAR(xls.GetPrintPaperDimensions().Height, 297 * 100 / 25.4, 1e-9);
  sheet.PageSetup.Setup.SetWord(0, 500);  // unknown, no printer settings: A4 without a name
  TXlsFile::TPaperDimensions unknown = xls.GetPrintPaperDimensions();
  EXPECT_EQ(unknown.Name, u"");
  EXPECT_NEAR(unknown.Width, 210 * 100 / 25.4, 1e-9);
}

TEST_F(XlsFileAccess, PropertiesClampAndCheck) {
  // The zoom is pulled into 10 to 400 without an error, while screen scaling outside 100 to 500 is
  // refused with 5 and not stored.
  xls.SetSheetZoom(5);
  EXPECT_EQ(xls.GetSheetZoom(), 10);
  xls.SetSheetZoom(1000);
  EXPECT_EQ(xls.GetSheetZoom(), 400);
  for (int32_t bad : {99, 501}) EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetScreenScaling(bad); }), 5);
  xls.SetScreenScaling(500);
  EXPECT_EQ(xls.GetScreenScaling(), 500);
  struct Threads {
    int32_t set, get;
  };
  // Values above 1024 are cut to it, and negative ones become -1. 0 is kept as it is and isn't
  // treated as negative.
  for (Threads t : {Threads{4, 4}, Threads{2000, 1024}, Threads{-7, -1}, Threads{0, 0}}) {
    xls.SetCalcThreadCount(t.set);
    EXPECT_EQ(xls.GetCalcThreadCount(), t.get);
  }
  // The recalculation mode can't be changed once a file is open. The object without a file below
  // accepts the same call.
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { xls.SetRecalcMode(1); }), 59);
  xls.SetShowGridLines(false);
  EXPECT_FALSE(xls.GetShowGridLines());
  xls.SetHideZeroValues(true);
  EXPECT_TRUE(xls.GetHideZeroValues());
  xls.SetPrintLandscape(true);
  EXPECT_TRUE(xls.GetPrintLandscape());
  xls.SetPrintLandscape(false);
  EXPECT_FALSE(xls.GetPrintLandscape());
  xls.SetActiveSheetVisible(0);
  EXPECT_EQ(xls.GetActiveSheetVisible(), 0);
  EXPECT_EQ(xls.GetFileFormatWhenOpened(), 1);

  TXlsFile closed;
  // Without a file some getters still answer with a default, here false, while others such as the
  // grid lines one fail with 2.
  EXPECT_FALSE(closed.GetHideZeroValues());
  EXPECT_EQ(XlsFileAccessCoreErrorOf([&] { closed.GetShowGridLines(); }), 2);
  closed.SetRecalcMode(1);
  EXPECT_EQ(closed.GetRecalcMode(), 1);
}

// Every number of every real workbook: the text of its cell format's compiled form is the engine's.
TEST(XlsFileRealFiles, CompiledFormatsShowWhatTheEngineShows) {
  // Separators and date texts depend on the user's settings; fixing them keeps the result
  // independent of the machine.
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  int64_t numbers = 0;
  int32_t files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(TESS_FIXTURES_DIR) + "/real")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xls") continue;
    TXlsFile xls;
    try {
      xls.Open(entry.path().string());
    } catch (const std::exception&) {
      continue;  // broken and encrypted files are other tests' business
    }
    ++files;
    for (int32_t s = 1; s <= xls.SheetCount(); ++s) {
      const TSheet& sheet = TXlsFileInternals::GetSheet(xls, s);
      const TWorkbookStyles& styles = sheet.Globals->Styles;
      const TCellList& cells = sheet.Cells;
      for (int32_t r = 0; r < cells.Count(); ++r) {
        // An empty row may have no list, hence the null check in the loop condition below.
        const TCellAndRowRecordList* row = cells.CellRow(r);
        for (int32_t i = 0; row && i < row->Count(); ++i) {
          TCellValue value;
          int32_t xf = 0;
          cells.GetCellValueAndXF(r, row->At(i).Col(), i, nullptr, value, xf);
          if (!value.IsNumber()) continue;
          // A format index outside the list counts as 0 for the expected text. The compiled side
          // gets the raw index instead, so its own fallback is checked too.
          const int32_t x = xf >= 0 && xf < styles.CellXFs.Count() ? xf : 0;
          const std::u16string format =
              styles.CellXFs.Count() > 0
                  ? styles.Formats.GetFormatString(styles.CellXFs.GetItem(x)->FormatIndex)
                  : u"";
          const std::u16string expected =
              TWbNumberFormat::FormatValue(TFormatValue::FromNumber(value.AsNumber()), format);
          ASSERT_EQ(styles.GetCompiledFormat(xf).FormatNumber(value.AsNumber()), expected)
              << entry.path() << " sheet " << s << " row " << r;
          ++numbers;
        }
      }
    }
  }
  // Since files that can't be opened are skipped, a wrong folder or a reader failing on everything
  // would otherwise pass with nothing compared.
  EXPECT_GT(files, 10);
  EXPECT_GT(numbers, 1000);
}

}  // namespace
}  // namespace workbook
