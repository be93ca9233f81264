// What an xlsx open may take and how it can be stopped: a package whose cells need more memory than the
// load may take is refused with the file's name and the limit, and a sheet of little but blanks still
// tells its caller of its rows while it is read, so that the caller can cancel the open.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

// A workbook of one sheet part with the given sheetData content.
TBytes OneSheet(const std::string& sheetData) {
  const std::string main = xlsxtest::kMainNs;
  return xlsxtest::BuildPackage({
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
           "\"><sheets><sheet name=\"Big\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       xlsxtest::Rels(
           {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
             "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main + "\"><sheetData>" + sheetData + "</sheetData></worksheet>"},
  });
}

// 100 rows of 2,000 numbers.
TBytes ManyCells() {
  std::string rows;
  for (int r = 1; r <= 100; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 2000; ++c) rows += "<c><v>1</v></c>";
    rows += "</row>";
  }
  return OneSheet(rows);
}

TEST(LoadMemory, AnOpenThatNeedsMoreThanItsLimitIsRefusedWithTheFileAndTheLimit) {
  const std::string path = ::testing::TempDir() + "tess_load_memory_big.xlsx";
  {
    const TBytes bytes = ManyCells();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  TXlsFile xls;
  xls.LoadMemoryLimit = 512 << 10;
  try {
    xls.Open(path);
    FAIL() << "opened within half a megabyte";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), static_cast<int32_t>(TXlsAdapterError::NotEnoughMemory));
    EXPECT_EQ(e.Message(), u"The file \"" + rtl::Utf8ToUtf16(path) +
                               u"\" is too large to open: reading it would take more than the 1 MB of memory "
                               u"this computer can give it.");
  }
  EXPECT_FALSE(xls.IsOpen());
  // Within what the machine can give, the same file opens.
  xls.LoadMemoryLimit = 0;
  xls.Open(path);
  std::remove(path.c_str());
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetCellValue(100, 2000).AsNumber(), 1);
}

// Twelve megabytes of blanks before the sheet's first row: the open tells of the sheet (no row read
// yet) while it reads them, and a report that throws ends the open there.
TEST(LoadMemory, ASheetOfBlanksIsReportedWhileItIsReadAndCanBeCancelled) {
  const TBytes bytes = OneSheet(std::string(12 << 20, ' ') + "<row r=\"1\"><c><v>1</v></c></row>");
  struct TCancelled : std::runtime_error {
    TCancelled() : std::runtime_error("cancelled") {}
  };
  std::vector<TXlsFile::TRowsRead> reports;
  TXlsFile xls;
  xls.OnRowsRead = [&](const TXlsFile::TRowsRead& e) {
    reports.push_back(e);
    throw TCancelled();
  };
  EXPECT_THROW(xls.OpenBytes(bytes), TCancelled);
  EXPECT_FALSE(xls.IsOpen());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Sheet, 1);
  EXPECT_EQ(reports[0].Rows, 0) << "told while the blanks are read, before the row";
}

}  // namespace
}  // namespace workbook
