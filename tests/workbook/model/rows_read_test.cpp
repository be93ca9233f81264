// The rows a workbook tells of while it is opened: a sheet's rows read so far, readable through the
// file object during the report, in both file kinds.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "workbook/model/facade/xls_file.h"

namespace {

using workbook::TXlsFile;

std::string RowsReadFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

class RowsRead : public ::testing::TestWithParam<const char*> {};

// Sheet 2 of 5,000 rows (the sheet the file opens on) is reported several times, its rows only
// growing, the last report the whole sheet. During each report the rows read so far show their values
// through the file object, with the sheet active and the sheets read so far there.
TEST_P(RowsRead, ASheetsRowsAreReportedAndReadableWhileTheFileIsRead) {
  TXlsFile xls;
  std::vector<TXlsFile::TRowsRead> reports;
  std::vector<std::u16string> seen;
  xls.OnRowsRead = [&](const TXlsFile::TRowsRead& e) {
    reports.push_back(e);
    if (e.Sheet != 2 || e.Rows == 0) return;
    EXPECT_EQ(xls.GetActiveSheet(), 2);
    EXPECT_EQ(xls.SheetCount(), 2);
    EXPECT_EQ(xls.GetSheetName(1), u"Before");
    EXPECT_EQ(xls.GetSheetName(2), u"Rows");
    int32_t xf = -1;
    // The first row and the last one reported.
    for (const int32_t row : {1, e.Rows}) {
      EXPECT_EQ(xls.GetCellValueOnSheet(2, row, 1, xf).AsNumber(), row);
      seen.push_back(xls.GetStringFromCellOnSheet(2, row, 2));
    }
  };
  xls.Open(RowsReadFixture(GetParam()));

  std::vector<int32_t> rows;
  int32_t expected = 0;
  for (const TXlsFile::TRowsRead& e : reports) {
    EXPECT_EQ(e.FileActiveSheet, 2);
    if (e.Sheet != 2) continue;
    rows.push_back(e.Rows);
    expected = e.ExpectedRows;
  }
  ASSERT_GE(rows.size(), 2u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_GT(rows[i], rows[i - 1]);
  EXPECT_EQ(rows.back(), 5000);
  EXPECT_EQ(expected, 5000);
  // The other sheets are told of too, after and before it.
  EXPECT_EQ(reports.front().Sheet, 1);
  EXPECT_EQ(reports.back().Sheet, 3);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), u"row 1");
  EXPECT_EQ(seen.back(), u"row 5000");
  // Once open, the file is as any other: every sheet there, the file's active sheet active.
  EXPECT_EQ(xls.SheetCount(), 3);
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  EXPECT_EQ(xls.GetStringFromCellOnSheet(3, 1, 1), u"after");
}

// A report that throws ends the open with its exception; no file is open then, and the same object
// opens the file afterwards.
TEST_P(RowsRead, AReportThatThrowsEndsTheOpen) {
  TXlsFile xls;
  int reports = 0;
  xls.OnRowsRead = [&](const TXlsFile::TRowsRead& e) {
    if (e.Sheet == 2 && e.Rows > 0 && ++reports == 1) throw std::runtime_error("stop");
  };
  EXPECT_THROW(xls.Open(RowsReadFixture(GetParam())), std::runtime_error);
  EXPECT_FALSE(xls.IsOpen());
  EXPECT_THROW(xls.SheetCount(), std::exception);
  xls.Open(RowsReadFixture(GetParam()));
  EXPECT_EQ(xls.SheetCount(), 3);
  EXPECT_EQ(xls.GetStringFromCellOnSheet(2, 5000, 2), u"row 5000");
}

INSTANTIATE_TEST_SUITE_P(BothKinds, RowsRead, ::testing::Values("rows_read.xls", "rows_read.xlsx"));

}  // namespace
