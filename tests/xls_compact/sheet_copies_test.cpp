// Sheets of every kind copied within a workbook: chart sheets and the sheets kept as records (macro
// sheets) as well as worksheets, read back by the engine, by the workbook engine (the dump tool), by
// xlrd and by LibreOffice.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tess_test::ShellQuote;

// Sheets "auto_1" (a worksheet) and "Graph2" (a chart sheet of two series over auto_1), made by Excel.
const std::string kChart =
    std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/44010-SingleChart.xls";

std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The records of each section of a workbook stream (the globals first), as id and body.
using TSection = std::vector<std::pair<uint16_t, Bytes>>;
std::vector<TSection> Sections(const Bytes& stream) {
  std::vector<TSection> out;
  int depth = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    if (r.Id == RecordId::Bof && depth++ == 0) out.emplace_back();
    if (!out.empty()) out.back().emplace_back(r.Id, Bytes(r.Body.begin(), r.Body.end()));
    if (r.Id == RecordId::Eof) --depth;
  }
  return out;
}

// A workbook of two worksheets whose second is turned into a macro sheet (its BOF type and its
// BOUNDSHEET's sheet type): the engine keeps it as records.
void LoadWithMacroSheet(TWorkbook& wb) {
  TWorkbook made;
  made.NewFile();
  made.InsertSheets(-1, 1, 1);
  made.WorkSheet(1)->CellList().SetValueX2(0, 0, TXlsVariant::FromDouble(7), -1, nullptr, false);
  Bytes stream = made.SaveWorkbookStream();
  int bofs = 0, sheets = 0;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    if (r.Id == RecordId::Bof && bofs++ == 2) stream[r.Offset + 6] = 0x40;
    if (r.Id == RecordId::BoundSheet && sheets++ == 1) stream[r.Offset + 4 + 5] = 0x01;
  }
  wb.LoadFromWorkbookStream(std::move(stream));
}

// A chart sheet or a macro sheet copied twice after itself: the copies are of its kind, carry its
// records (less its code name; their windows are not selected) and are written as their own sections.
TEST(SheetCopies, ChartAndMacroSheetsAreCopiedWithTheirRecords) {
  struct TCase {
    const char* What;
    std::function<void(TWorkbook&)> Load;
    int Source;
    uint8_t Kind;          // the BOUNDSHEET's sheet type
    const char16_t* Name;  // the first copy's
  };
  const TCase cases[] = {
      {"a chart sheet", [](TWorkbook& wb) { wb.LoadFromFile(kChart); }, 1, 0x02, u"Sheet1"},
      {"a macro sheet", LoadWithMacroSheet, 1, 0x01, u"Sheet3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbook wb;
    c.Load(wb);
    ASSERT_EQ(wb.WorkSheet(c.Source), nullptr);
    wb.Sheet(c.Source).SetCodeName(u"Kept");
    wb.InsertSheets(c.Source, c.Source + 1, 2);
    ASSERT_EQ(wb.SheetCount(), 4);
    for (int copy = c.Source + 1; copy <= c.Source + 2; ++copy) {
      EXPECT_EQ(wb.WorkSheet(copy), nullptr);
      EXPECT_TRUE(wb.Sheet(copy).CodeName().empty());
      EXPECT_EQ(wb.Globals().BoundSheets().Sheet(copy)->OptionFlags() >> 8, c.Kind);
    }
    // (A save gives the copies code names of their own where the workbook has a macro project.)
    const Bytes stream = wb.SaveWorkbookStream();
    std::vector<TSection> sections = Sections(stream);
    ASSERT_EQ(sections.size(), 5u);
    for (TSection& section : sections)
      std::erase_if(section, [](const auto& r) { return r.first == RecordId::CodeName; });
    const TSection& source = sections[1 + static_cast<size_t>(c.Source)];
    for (int copy = c.Source + 1; copy <= c.Source + 2; ++copy) {
      SCOPED_TRACE(copy);
      const TSection& section = sections[1 + static_cast<size_t>(copy)];
      ASSERT_EQ(section.size(), source.size());
      for (size_t i = 0; i < section.size(); ++i) {
        Bytes want = source[i].second;
        if (source[i].first == RecordId::Window2) want[1] &= ~0x06;  // not selected, not shown
        EXPECT_EQ(section[i].first, source[i].first) << i;
        EXPECT_EQ(section[i].second, want) << i;
      }
    }
    // Read again, the copies are sheets of the same kind.
    TWorkbook back;
    back.LoadFromWorkbookStream(stream);
    ASSERT_EQ(back.SheetCount(), 4);
    EXPECT_EQ(back.WorkSheet(c.Source + 2), nullptr);
    EXPECT_EQ(back.Globals().SheetNameByIndex(c.Source + 1), c.Name);
  }
}

// A sheet number past the last sheet is refused with the range of numbers that may be copied; every
// sheet in that range may be.
TEST(SheetCopies, OnlySheetsPastTheLastAreRefused) {
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  EXPECT_EQ(MessageOf([&] { wb.InsertSheets(2, 0, 1); }),
            "Sheet number \"2\" invalid. Must be between -1 and 1");
  EXPECT_EQ(MessageOf([&] { wb.InsertSheets(1, 0, 1); }), "(no error)");
  EXPECT_EQ(wb.WorkSheet(0), nullptr);
  EXPECT_EQ(wb.Globals().SheetNameByIndex(2), u"Graph2");
}

// In a workbook with a macro project (the chart file has one), a copied chart sheet gets a code name of
// its own on save.
TEST(SheetCopies, CopiesGetFreeCodeNamesInAMacroWorkbook) {
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  wb.Sheet(0).SetCodeName(u"Sheet1");
  wb.Sheet(1).SetCodeName(u"Chart1");
  wb.InsertSheets(1, 2, 1);
  (void)wb.SaveWorkbookStream();
  EXPECT_EQ(wb.Sheet(1).CodeName(), u"Chart1");
  EXPECT_EQ(wb.Sheet(2).CodeName(), u"Sheet2");  // its name is "Sheet1", whose code name is taken
}

// The workbook engine (the dump tool) reads the copied chart sheet with the series of its source;
// xlrd opens the file; LibreOffice converts it with a chart on each chart sheet.
TEST(SheetCopiesOracles, ACopiedChartSheetIsReadByOthers) {
  const fs::path dump = fs::path(TESS_BINARY_DIR) / "tests" / "tools" / "tesselyn-dump";
  if (!fs::exists(dump)) TESS_SKIP_UNLESS_CI("tesselyn-dump is not built");
  if (!fs::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  const fs::path dir = fs::temp_directory_path() / ("tess_sheet_copies_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  TWorkbook wb;
  wb.LoadFromFile(kChart);
  wb.InsertSheets(1, 2, 1);
  const std::string saved = (dir / "copied.xls").string();
  wb.SaveToFile(saved);

  int code = -1;
  const std::string lines =
      tess_test::RunAndRead(ShellQuote(dump.string()) + " --parts series " + ShellQuote(saved), &code);
  EXPECT_EQ(code, 0);
  for (const char* want : {"sheet\t2\tGraph2\tchart\tvisible\n", "sheet\t3\tSheet1\tchart\tvisible\n",
                           "series\t3\t1\t0\tauto_1!$C$1\t\tauto_1!$C$2:$C$10\n",
                           "series\t3\t1\t1\tauto_1!$D$1\t\tauto_1!$D$2:$D$10\n"}) {
    EXPECT_NE(lines.find(want), std::string::npos) << want << lines;
  }
  const std::string xlrd = tess_test::RunAndRead(
      "/usr/bin/python3 -c 'import sys, xlrd; b = xlrd.open_workbook(sys.argv[1]); "
      "print(b.nsheets, b.sheet_by_index(0).nrows)' " +
          ShellQuote(saved) + " 2>&1",
      &code);
  EXPECT_EQ(code, 0) << xlrd;
  EXPECT_EQ(xlrd, "1 10\n");  // xlrd lists the worksheet only
  const std::string office =
      "cd " + ShellQuote(dir.string()) + " && timeout 300 /usr/bin/soffice -env:UserInstallation=file://" +
      (dir / "profile").string() + " --headless --convert-to xlsx copied.xls > log.txt 2>&1";
  ASSERT_EQ(std::system(office.c_str()), 0) << tess_test::ReadText((dir / "log.txt").string());
  const std::string parts = tess_test::RunAndRead("unzip -l " + ShellQuote((dir / "copied.xlsx").string()));
  for (const char* part : {"xl/worksheets/sheet3.xml", "xl/charts/chart1.xml", "xl/charts/chart2.xml"})
    EXPECT_NE(parts.find(part), std::string::npos) << part << parts;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xls_compact
