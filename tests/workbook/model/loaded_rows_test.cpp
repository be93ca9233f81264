// The rows of a loaded sheet: at the end of the load every row with cells has a ROW record, rows that
// only repeat the sheet's default row lose theirs and trailing ones go; the heights a ROW record's
// height word gives.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

std::string LoadedRowsFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/cells/" + name;
}

class LoadedRows : public ::testing::TestWithParam<const char*> {};

// Trailing: numbers in rows 1-3, then rows 4-6 whose entries repeat the defaults. Middle: numbers in
// rows 1 and 3, row 2 an entry of the defaults.
TEST_P(LoadedRows, RowsOfTheDefaultsAreTidiedAway) {
  for (bool recovery : {false, true}) {
    SCOPED_TRACE(recovery);
    TXlsFile xls;
    xls.RecoveryMode = recovery;
    xls.Open(LoadedRowsFixture(GetParam()));
    xls.SetActiveSheet(1);
    EXPECT_EQ(xls.GetRowCount(), 3);
    for (int32_t row = 1; row <= 3; ++row) EXPECT_EQ(xls.GetRowOptions(row), 0x100) << row;
    xls.SetActiveSheet(2);
    EXPECT_EQ(xls.GetRowCount(), 3);
    EXPECT_EQ(xls.GetRowOptions(1), 0x100);
    EXPECT_EQ(xls.GetRowOptions(2), 0) << "a row in the middle keeps no record of the defaults";
    EXPECT_EQ(xls.GetRowOptions(3), 0x100);
    EXPECT_EQ(xls.GetRowHeight(2), xls.GetDefaultRowHeight());
  }
}

// rows_no_format.xlsx: the same sheets without default row heights of their own.
INSTANTIATE_TEST_SUITE_P(Files, LoadedRows,
                         ::testing::Values("rows.xls", "rows.xlsx", "rows_no_format.xlsx"));

// The rows of a sheet without a default row height of its own read the sheet's default, and the row
// counts are those openpyxl reads.
TEST(LoadedRows, RowsOfAnXlsxSheetWithoutItsOwnDefaultsTakeTheSheetsDefault) {
  const std::string path = LoadedRowsFixture("rows_no_format.xlsx");
  TXlsFile xls;
  xls.Open(path);
  std::string counts;
  for (int32_t sheet = 1; sheet <= xls.GetSheetCount(); ++sheet) {
    xls.SetActiveSheet(sheet);
    counts += std::to_string(xls.GetRowCount()) + " ";
    for (int32_t row = 1; row <= 6; ++row) EXPECT_EQ(xls.GetRowHeight(row), xls.GetDefaultRowHeight()) << row;
  }
  int code = -1;
  const std::string oracle = tess_test::RunPython(
      "import sys, openpyxl\n"
      "print(' '.join(str(ws.max_row) for ws in openpyxl.load_workbook(sys.argv[1])), end=' ')\n",
      {path}, &code);
  if (code != 0) TESS_SKIP_UNLESS_CI("python3-openpyxl is not available: " + oracle);
  EXPECT_EQ(counts, oracle);
  EXPECT_EQ(counts, "3 3 ");
}

// A sheet whose rows with cells have no ROW record: each gets one of the sheet's defaults.
TEST(LoadedRows, RowsWithCellsButNoRecordGetOne) {
  TXlsFile xls;
  xls.Open(LoadedRowsFixture("rows_unlisted.xls"));
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetRowCount(), 3);
  for (int32_t row = 1; row <= 3; ++row) {
    EXPECT_EQ(xls.GetRowOptions(row), 0x100) << row;
    EXPECT_EQ(xls.GetRowHeight(row), 255) << row;
  }
}

// The older formats and Pocket Excel are read through the same road: their rows with cells but no ROW
// record get one of the sheet's defaults, and a row that had a record keeps it.
TEST(LoadedRows, OlderFormatsGiveTheirRowsWithCellsARecordToo) {
  const struct {
    const char* File;
    int32_t Unlisted;  // a row with cells but no ROW record in the file
    int32_t Listed;    // the row with a ROW record
    int32_t ListedHeight;
  } cases[] = {{"b2.xls", 4, 2, 600}, {"v1.pxl", 2, 1, 300}, {"v2.pxl", 2, 1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/old_xls/" + c.File);
    EXPECT_EQ(xls.GetRowOptions(c.Unlisted), 0x100);
    EXPECT_EQ(xls.GetRowHeight(c.Unlisted), xls.GetDefaultRowHeight());
    EXPECT_EQ(xls.GetRowHeight(c.Listed), c.ListedHeight);
  }
}

// The height word of a ROW record: 0x8000 alone is a row of the default height (285 twips); with the
// custom-height bit it is a row of height 0; heights are cut to 8190 twips, the largest a row can have.
TEST(LoadedRows, HeightWordsReadAsTheRowRecordSays) {
  TXlsFile xls;
  xls.Open(LoadedRowsFixture("rows.xls"));
  xls.SetActiveSheet(3);
  const struct {
    int32_t Row, Height;
    bool Automatic;
  } cases[] = {{1, 285, true}, {2, 8190, false}, {3, 0, false}, {4, 300, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(xls.GetRowHeight(c.Row), c.Height) << c.Row;
    EXPECT_EQ(xls.IsAutoRowHeight(c.Row), c.Automatic) << c.Row;
  }
}

}  // namespace
}  // namespace workbook
