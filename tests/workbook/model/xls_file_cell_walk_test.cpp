// The file object's walk over a sheet's stored cells for readers that go over them once: the columns of
// each row, rows let go once read (but on a sheet with formulas), and the formats tables give cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

TEST(XlsFileCellWalk, RowsGiveTheirStoredColumnsInOrder) {
  TXlsFile xls;
  xls.NewFile(1);
  for (const int32_t col : {5, 1, 3}) xls.SetCellValue(2, col, TCellValue::FromNumber(col));
  xls.SetCellFormat(4, 7, 1);  // a blank cell with a format is a stored cell too
  std::vector<int32_t> cols{99};
  ASSERT_TRUE(xls.GetRowCellColumns(2, cols));
  EXPECT_EQ(cols, (std::vector<int32_t>{1, 3, 5}));
  ASSERT_TRUE(xls.GetRowCellColumns(4, cols));
  EXPECT_EQ(cols, (std::vector<int32_t>{7}));
  // Rows the sheet does not hold leave the list as it was: before the first, past the last, row 0.
  for (const int32_t row : {1, 5, 0, 1048577}) {
    SCOPED_TRACE(row);
    std::vector<int32_t> kept{42};
    if (xls.GetRowCellColumns(row, kept)) {
      EXPECT_TRUE(kept.empty());  // a row slot the store keeps empty
    } else {
      EXPECT_EQ(kept, (std::vector<int32_t>{42}));
    }
  }
  // The walk is of the active sheet.
  xls.InsertAndCopySheets(1, 2, 1);
  xls.SetActiveSheet(2);
  xls.SetCellValue(2, 9, TCellValue::FromNumber(1));
  ASSERT_TRUE(xls.GetRowCellColumns(2, cols));
  EXPECT_EQ(cols.back(), 9);
  xls.SetActiveSheet(1);
  ASSERT_TRUE(xls.GetRowCellColumns(2, cols));
  EXPECT_EQ(cols, (std::vector<int32_t>{1, 3, 5}));
}

// A row let go reads as not held, the rows around it stay; a sheet with a formula keeps every row,
// since the formula may read any of them.
TEST(XlsFileCellWalk, ReleasedRowsGoButNotOnSheetsWithFormulas) {
  for (const bool formula : {false, true}) {
    SCOPED_TRACE(formula);
    TXlsFile xls;
    xls.NewFile(1);
    for (int32_t r = 1; r <= 3; ++r) xls.SetCellValue(r, 1, TCellValue::FromNumber(r));
    if (formula) {
      xls.SetCellValue(5, 1, TCellValue::FromFormula(TFormula::Create(u"=A2*2", {}, {})));
    }
    EXPECT_EQ(xls.HasFormulaCells(), formula);
    xls.ReleaseRowCells(2);
    xls.ReleaseRowCells(50);  // a row not held: nothing to let go
    std::vector<int32_t> cols;
    EXPECT_EQ(xls.GetRowCellColumns(2, cols), formula);
    EXPECT_EQ(xls.GetCellValue(2, 1).IsEmpty(), !formula);
    EXPECT_TRUE(xls.GetRowCellColumns(1, cols));
    EXPECT_TRUE(xls.GetRowCellColumns(3, cols));
    EXPECT_EQ(xls.GetCellValue(3, 1).AsNumber(), 3);
  }
}

// The tables of the active sheet with their styles, and the format a styled table gives a cell of its
// header over the cell's own format.
TEST(XlsFileCellWalk, TablesGiveTheirStyleFormats) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/tables.xlsx");
  xls.SetActiveSheet(1);
  const std::vector<TTableStyleTarget> tables = xls.GetTableStyleTargets();
  ASSERT_FALSE(tables.empty());
  const TTableStyleTarget* sales = nullptr;
  for (const TTableStyleTarget& t : tables)
    if (t.StyleName == u"TableStyleMedium9") sales = &t;
  ASSERT_NE(sales, nullptr);
  // The table spans B2:D10 (0-based in the target).
  EXPECT_TRUE(sales->Range.Contains(1, 1));
  EXPECT_TRUE(sales->Range.Contains(9, 3));
  const TWbFormat own = xls.GetFormat(0);
  const TWbFormat header = xls.GetTableStyleFormat(*sales, 2, 2, own);
  ASSERT_TRUE(header.HasValue());
  EXPECT_FALSE(header.Font.Equals(own.Font) && header.Borders.Equals(own.Borders) &&
               header.FillPattern.Equals(own.FillPattern));
  // A sheet without tables has none.
  xls.NewFile(1);
  EXPECT_TRUE(xls.GetTableStyleTargets().empty());
}

}  // namespace
}  // namespace workbook
