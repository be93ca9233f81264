#include "grid_excel/grid_import.h"

#include <gtest/gtest.h>

#include <string>

#include "grid_excel/grid_io.h"

namespace grid_excel {
namespace {

std::u16string Fixture(const char* name) {
  const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/grid_excel/" + name;
  return std::u16string(path.begin(), path.end());
}

class SalesCosts : public ::testing::TestWithParam<const char*> {};

// The LibreOffice-made workbook: sheets Sales (active) and Costs, B2:D3 merged, 2.5 shown as "0.00" in
// E2, TRUE in A3, a red fill in A4, =E2*2 in E4.
TEST_P(SalesCosts, ImportShowsTheActiveSheetAsSaved) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.Import(Fixture(GetParam()), u"");
  EXPECT_EQ(import.SheetCount(), 2);
  // The sheet's used range is 4 rows by 5 columns: row and column 0 stay free.
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.ColumnCount(), 6);
  EXPECT_EQ(grid.Cells(1, 1), u"Region");
  EXPECT_TRUE(grid.FontStyles(1, 1) & sheetgrid::fsBold);
  const sheetgrid::TMergeInfo m = grid.MergeInfo(2, 2);
  EXPECT_EQ(m.BaseCol, 2);
  EXPECT_EQ(m.BaseRow, 2);
  EXPECT_EQ(m.ColSpan, 3);
  EXPECT_EQ(m.RowSpan, 2);
  EXPECT_EQ(grid.Cells(2, 2), u"North");
  EXPECT_EQ(grid.Cells(3, 2), u"");
  EXPECT_EQ(grid.Cells(2, 3), u"");
  EXPECT_EQ(grid.Cells(5, 2), u"2.50");
  EXPECT_EQ(grid.HorzAlignments(5, 2), sheetgrid::TTextAlign::Trailing);
  EXPECT_EQ(grid.Cells(1, 4), u"Total");
  EXPECT_EQ(grid.HorzAlignments(1, 4), sheetgrid::TTextAlign::Leading);
  EXPECT_EQ(grid.Colors(1, 4), 0xFFFF0000u);
  // Formula cells show their formula text by default (LibreOffice stores TRUE as =TRUE() in .xls; the
  // engine gives .xlsx formulas as values for now); without it, the result through the format.
  if (std::string(GetParam()).ends_with(".xls")) {
    EXPECT_EQ(grid.Cells(5, 4), u"=E2*2");
    EXPECT_EQ(grid.Cells(1, 3).substr(0, 5), u"=TRUE");
  }
  import.ImportOptions().Formulas = false;
  import.Import(Fixture(GetParam()), u"");
  EXPECT_EQ(grid.Cells(5, 4), u"5.00");
  EXPECT_EQ(grid.Cells(1, 3), u"TRUE");
  EXPECT_EQ(grid.HorzAlignments(1, 3), sheetgrid::TTextAlign::Center);
}

TEST_P(SalesCosts, ChoosingASheetByNameImportsIt) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.Import(Fixture(GetParam()), u"Costs");
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
  EXPECT_EQ(grid.Cells(2, 1), u"12.00");
  EXPECT_EQ(grid.Cells(1, 2), u"Rent");
  EXPECT_EQ(grid.MergedAreas().size(), 0u);
  // A name the workbook does not have is the engine's error; the grid keeps what it showed.
  EXPECT_THROW(import.Import(Fixture(GetParam()), u"Nowhere"), std::exception);
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
}

TEST_P(SalesCosts, SheetNamesInWorkbookOrder) {
  const TWorkbookSheets sheets = ReadSheetNames(Fixture(GetParam()));
  ASSERT_EQ(sheets.Names.size(), 2u);
  EXPECT_EQ(sheets.Names[0], u"Sales");
  EXPECT_EQ(sheets.Names[1], u"Costs");
  EXPECT_EQ(sheets.Active, 1);

  TSheetGridExcelIO io;
  io.LoadSheetNames(Fixture(GetParam()));
  EXPECT_EQ(io.GetSheetNamesCount(), 2);
  EXPECT_EQ(io.GetSheetNames(1), u"Costs");
}

TEST_P(SalesCosts, ComponentImportFindsSheetsByNameOrNumber) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelIO io(&grid);
  io.XLSImport(Fixture(GetParam()), u"costs");  // names compare case-insensitively
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
  EXPECT_EQ(io.WorkSheet(), 1);
  EXPECT_EQ(io.WorkSheetCount(), 1);
  io.XLSImport(Fixture(GetParam()), u"Mar");  // no such sheet: the first one
  EXPECT_EQ(grid.Cells(1, 1), u"Region");
  EXPECT_EQ(grid.Cells(5, 2), u"2.50");
  try {
    io.XLSImport(Fixture(GetParam()), 3);
    FAIL() << "sheet 3 of 2";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The index \"3\" of the property \"ActiveSheet\" is not in the range 1-2");
  }
  try {
    io.XLSImport(Fixture(GetParam()), std::u16string());
    FAIL() << "empty sheet name";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid sheet name: \"\"");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SalesCosts, ::testing::Values("sales_costs.xlsx", "sales_costs.xls"));

TEST(GridImport, NoGridAttached) {
  TSheetGridExcelImport import;
  try {
    import.Import(Fixture("sales_costs.xls"), u"");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "There is no Grid attached.");
  }
  TSheetGridExcelIO io;
  try {
    io.XLSImport(Fixture("sales_costs.xls"));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "There is no SheetGrid assigned to this component");
  }
}

TEST(GridImport, ZoomSetterKeepsOnlyTenToFourHundred) {
  TSheetGridExcelImport import;
  import.SetZoom(5);
  EXPECT_EQ(import.Zoom(), 0);
  import.SetZoom(50);
  EXPECT_EQ(import.Zoom(), 50);
  import.SetVersion(u"9");
  EXPECT_EQ(import.Version(), u"3.1");
}

}  // namespace
}  // namespace grid_excel
