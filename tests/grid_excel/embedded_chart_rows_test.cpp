// A chart embedded in a worksheet reads its series from cells of that sheet: rows inserted into or
// deleted from the sheet through the compact engine move the series' references as they move cell
// formulas. The saved file is read back by this project's reader (the chart's references and the moved
// cells) and by LibreOffice (run as a black box; its own export names each series' cells).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/grid_excel/always_calculate.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/xls_file.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using tess_test::RunAndRead;
using tess_test::ShellQuote;

fs::path Fixture() { return fs::path(TESS_SOURCE_DIR) / "tests/fixtures/grid_excel/embedded_chart.xls"; }

// The references of every chart formula (BRAI) of the file's Workbook stream, in file order, as
// "row1:row2/col1:col2" (0-based; a single cell as "row/col").
std::string ChartReferences(const fs::path& path) {
  const std::vector<uint8_t> s = grid_excel::WorkbookStreamOf(path.string());
  std::string refs;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(s)) {
    if (r.Id != xls_compact::RecordId::ChartAi || r.Body.size() < 8) continue;
    auto w = [&](size_t at) { return std::to_string(r.U16(at)); };
    const unsigned cce = r.U16(6);
    if (cce >= 11 && r.Body[8] == 0x3B)  // an area on a sheet
      refs += w(11) + ":" + w(13) + "/" + w(15) + ":" + w(17) + " ";
    else if (cce >= 7 && r.Body[8] == 0x3A)  // one cell on a sheet
      refs += w(11) + "/" + std::to_string(r.U16(13) & 0x3FFF) + " ";
  }
  return refs;
}

// The cell references of every series of each file's chart as LibreOffice reads them. One LibreOffice
// start converts every file (a start with a new profile costs seconds); its chart part numbers then
// run on from one file to the next, so the one chart part is found by pattern.
std::vector<std::string> LibreOfficeSeries(const std::vector<fs::path>& files) {
  const fs::path out = files.front().parent_path() / "lo";
  fs::create_directories(out);
  std::string names;
  for (const fs::path& f : files) names += " " + ShellQuote(f.string());
  RunAndRead("soffice --headless -env:UserInstallation=file://" + (out / "profile").string() +
             " --convert-to xlsx --outdir " + ShellQuote(out.string()) + names + " >/dev/null 2>&1");
  std::vector<std::string> all;
  const std::regex f("<c:f>([^<]*)</c:f>");
  for (const fs::path& file : files) {
    const std::string xml =
        RunAndRead("unzip -p " + ShellQuote((out / (file.stem().string() + ".xlsx")).string()) +
                   " 'xl/charts/chart*.xml' 2>/dev/null");
    std::string refs;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), f); it != std::sregex_iterator(); ++it)
      refs += (*it)[1].str() + " ";
    all.push_back(refs);
  }
  return all;
}

TEST(EmbeddedChartRows, SeriesFollowInsertedAndDeletedRows) {
  struct TCase {
    const char* name;
    std::function<void(xls_compact::TXLSFile&)> edit;
    const char* ours;         // the chart's references after the edit (title, values, names)
    const char* libreOffice;  // the series as LibreOffice reads them
    int32_t lastRow;          // the row of the last amount (80), read back by the workbook engine
  } const cases[] = {
      {"as read", [](xls_compact::TXLSFile&) {}, "0/1 1:8/1:1 1:8/0:0 ",
       "Data!B1 Data!$A$2:$A$9 Data!$B$2:$B$9 ", 9},
      {"a row deleted inside the series", [](xls_compact::TXLSFile& x) { x.DeleteRows(3, 1); },
       "0/1 1:7/1:1 1:7/0:0 ", "Data!B1 Data!$A$2:$A$8 Data!$B$2:$B$8 ", 8},
      {"two rows inserted inside the series",
       [](xls_compact::TXLSFile& x) { x.InsertAndCopyRows(30, 30, 5, 2, false); }, "0/1 1:10/1:1 1:10/0:0 ",
       "Data!B1 Data!$A$2:$A$11 Data!$B$2:$B$11 ", 11},
      {"a row inserted above everything",
       [](xls_compact::TXLSFile& x) { x.InsertAndCopyRows(30, 30, 1, 1, false); }, "1/1 2:9/1:1 2:9/0:0 ",
       "Data!B2 Data!$A$3:$A$10 Data!$B$3:$B$10 ", 10},
      {"rows deleted below the series", [](xls_compact::TXLSFile& x) { x.DeleteRows(20, 5); },
       "0/1 1:8/1:1 1:8/0:0 ", "Data!B1 Data!$A$2:$A$9 Data!$B$2:$B$9 ", 9},
  };
  const bool haveLibreOffice = std::system("command -v soffice >/dev/null 2>&1") == 0;
  const fs::path dir = fs::temp_directory_path() / ("tess_chart_rows_" + std::to_string(::getpid()));
  // The rows are inserted as copies of the empty row 30.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<fs::path> saves;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path saved = dir / ("saved" + std::to_string(saves.size()) + ".xls");
    saves.push_back(saved);
    {
      xls_compact::TXLSFile xls;
      xls.Connect();
      xls.OpenFile(rtl::Utf8ToUtf16(Fixture().string()));
      xls.SetActiveSheet(1);
      c.edit(xls);
      xls.Save(true, rtl::Utf8ToUtf16(saved.string()), nullptr);
    }
    EXPECT_EQ(ChartReferences(saved), c.ours);
    workbook::TXlsFile back;
    back.Open(saved.string());
    back.SetActiveSheetByName(u"Data");
    int32_t xf = -1;
    const workbook::TCellValue last = back.GetCellValueWithXF(c.lastRow, 2, xf);
    ASSERT_TRUE(last.IsNumber());
    EXPECT_EQ(last.AsNumber(), 80);
  }
  if (haveLibreOffice) {
    const std::vector<std::string> series = LibreOfficeSeries(saves);
    for (size_t i = 0; i < saves.size(); ++i) EXPECT_EQ(series[i], cases[i].libreOffice) << cases[i].name;
  }
  fs::remove_all(dir);
  if (!haveLibreOffice) TESS_SKIP_UNLESS_CI("LibreOffice is missing");
}

}  // namespace
}  // namespace grid_excel
