// The compact engine opens the .xls files the workbook engine opens, and reads the same cells from them;
// its errors name the file.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "xls_compact/xls_file.h"

namespace grid_excel {
namespace {

TEST(EnginesOpenAlike, CompactEngineReadsWhatTheWorkbookEngineReads) {
  const std::string real = std::string(TESS_FIXTURES_DIR) + "/real/";
  const std::string made = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  const std::string files[] = {
      // A BIFF8 workbook in a stream named "BOOK" and one in "Book".
      real + "calamine/tests/capitalized_wbook_stream.xls",
      real + "ruby-spreadsheet/test/data/test_missing_row.xls",
      // The shared-string table declares more strings than it holds.
      real + "calamine/tests/gh548_incorrect_sst_unique_count.xls",
      // A cell names a shared string past the table.
      made + "sst_past_end.xls",
  };
  int cellsCompared = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The workbook engine opens them as the program does: a strict open ends at what is out of place
    // (an OBJ outside a drawing, a string past the table).
    workbook::TXlsFile wb;
    wb.RecoveryMode = true;
    ASSERT_NO_THROW(wb.Open(file));
    xls_compact::TXLSFile compact;
    ASSERT_NO_THROW(compact.OpenFile(rtl::Utf8ToUtf16(file)));
    ASSERT_EQ(compact.SheetCount(), wb.SheetCount());
    for (int32_t n = 1; n <= wb.SheetCount(); ++n) {
      compact.SetActiveSheet(n);
      const workbook::TCellList& cells = workbook::TXlsFileInternals::GetSheet(wb, n).Cells;
      for (int32_t r = 0; r < cells.Count(); ++r) {
        const workbook::TCellAndRowRecordList* row = cells.CellRow(r);
        for (int32_t i = 0; row && i < row->Count(); ++i) {
          const int32_t col = row->At(i).Col();
          int32_t xf = -1;
          const workbook::TCellValue v = wb.GetCellValueOnSheet(n, r + 1, col + 1, xf);
          const rtl::Variant c = compact.GetCellValue(r + 1, col + 1);
          if (v.IsString()) {
            EXPECT_EQ(rtl::Utf16ToUtf8(c.AsString()), rtl::Utf16ToUtf8(v.AsStringValue())) << r << "," << col;
          } else if (v.IsNumber()) {
            EXPECT_DOUBLE_EQ(c.AsDouble(), v.AsNumber()) << r << "," << col;
          } else if (v.IsEmpty()) {
            EXPECT_TRUE(c.IsEmptyOrNull()) << r << "," << col;
          }
          ++cellsCompared;
        }
      }
    }
  }
  EXPECT_GT(cellsCompared, 10);
}

TEST(EnginesOpenAlike, CompactErrorsNameTheFile) {
  const std::string notAWorkbook = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/make_tolerant.py";
  xls_compact::TXLSFile compact;
  try {
    compact.OpenFile(rtl::Utf8ToUtf16(notAWorkbook));
    FAIL() << "opened";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + notAWorkbook + "\""), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace grid_excel
