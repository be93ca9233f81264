// Column settings as blocks, copied between workbooks, and a whole sheet autofitted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

std::string ColumnBlocksFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

TEST(ColumnBlocks, BlocksCopiesAndClearedGaps) {
  TXlsFile source;
  source.Open(ColumnBlocksFixture("five_sheets.xls"));
  source.SetActiveSheet(1);
  source.SetColWidth(2, 5000);
  source.SetColWidth(3, 5000);
  TWbFormat bold = source.GetFormat(0);
  bold.Font.Style |= TWbFontStyle::Bold;
  const int32_t boldXF = source.AddFormat(bold);
  source.SetColFormat(4, boldXF, false);

  const std::vector<TColumnBlock> blocks = source.GetColumnBlocks(1, 1, 10);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].First, 2);
  EXPECT_EQ(blocks[0].Last, 3);
  EXPECT_EQ(blocks[0].Width, 5000);
  EXPECT_EQ(blocks[1].First, 4);
  EXPECT_EQ(blocks[1].XF, boldXF);

  TXlsFile dest;
  dest.Open(ColumnBlocksFixture("golden.xls"));
  dest.SetActiveSheet(1);
  dest.SetColWidth(12, 7000);  // lies in the destination run without a source block: cleared
  // Source columns 1..6 to destination columns 10..15.
  dest.CopyColumnsFromFile(source, 1, 1, 10, 6);
  EXPECT_EQ(dest.GetColWidth(11), 5000);
  EXPECT_EQ(dest.GetColWidth(12), 5000);
  EXPECT_EQ(dest.GetColWidth(10), dest.GetDefaultColWidth());
  EXPECT_TRUE(dest.GetFormat(dest.GetColFormat(13)).Font.Style != dest.GetFormat(0).Font.Style);
  EXPECT_EQ(dest.GetColWidth(15), dest.GetDefaultColWidth());
  // Column E of "Data" is hidden and stays: it is outside the run.
  EXPECT_TRUE(dest.GetColHidden(5));
  // Checks: the active sheet, then the columns.
  EXPECT_THROW(dest.CopyColumnsFromFile(source, 1, 0, 1, 1), EVadiDazException);
  EXPECT_THROW(dest.GetColumnBlocks(9, 1, 2), EVadiDazException);
  TXlsFile closed;
  EXPECT_THROW(closed.CopyColumnsFromFile(source, 1, 1, 1, 1), EVadiDazException);
}

TEST(ColumnBlocks, AutofitSheetSizesUsedRowsAndColumns) {
  TXlsFile xls;
  xls.Open(ColumnBlocksFixture("five_sheets.xls"));
  xls.SetActiveSheet(2);
  xls.SetCellValueString(3, 3, u"a rather long text that needs a wide column");
  const int32_t before = xls.GetColWidth(3);
  xls.AutofitSheet(true, true, false);
  EXPECT_GT(xls.GetColWidth(3), before);
  // Columns without cells keep their width.
  EXPECT_EQ(xls.GetColWidth(7), xls.GetDefaultColWidth());
  TXlsFile closed;
  EXPECT_THROW(closed.AutofitSheet(true, true), EVadiDazException);
}

}  // namespace
}  // namespace workbook
