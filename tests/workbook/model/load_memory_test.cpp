// What an open may take and how it can be stopped: a file whose cells need more memory than the load
// may take (its own limit, else the program's) is refused with the file's name and the limit; no part of
// a package inflates past what the load could hold, and a part several sheets share counts once; a sheet
// of little but blanks, or any other part, still tells its caller while it is read, so that the caller
// can cancel the open.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/rtl/memory.h"
#include "platform/rtl/unicode.h"
#include "tests/support/hostile_files.h"
#include "tests/support/temp_dir.h"
#include "tests/workbook/model/record_splicer.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/exceptions.h"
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

// The program's limit, while the object lives.
struct TProgramLimit {
  explicit TProgramLimit(int64_t bytes) { rtl::SetLoadMemoryLimit(bytes); }
  ~TProgramLimit() { rtl::SetLoadMemoryLimit(0); }
  TProgramLimit(const TProgramLimit&) = delete;
  TProgramLimit& operator=(const TProgramLimit&) = delete;
};

// A workbook of one sheet of 200,000 numbers (NUMBER records spliced into a small .xls).
TBytes ManyCellsXls() {
  TRecordSplicer splicer(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/extras.xls");
  std::vector<uint8_t> records;
  for (int i = 0; i < 200000; ++i) {
    std::vector<uint8_t> body(14, 0);
    body[0] = static_cast<uint8_t>((i / 200) & 0xFF);
    body[1] = static_cast<uint8_t>((i / 200) >> 8);
    body[2] = static_cast<uint8_t>(i % 200);
    body[13] = 0x3F;  // 1.0 (0x3FF0000000000000) in its high bytes
    body[12] = 0xF0;
    const std::vector<uint8_t> r = Record(0x0203, body);
    records.insert(records.end(), r.begin(), r.end());
  }
  splicer.IntoSheet(0, records);
  return splicer.File();
}

void WriteBytes(const std::string& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The limit the program sets for every load bounds an open whose file object sets none, through either
// engine road of the workbook engine.
TEST(LoadMemory, TheProgramsLimitBoundsEveryOpenThatSetsNone) {
  const tess_test::TTempDir dir("tess_load_memory");
  const std::string xlsx = (dir / "cells.xlsx").string(), xls = (dir / "cells.xls").string();
  WriteBytes(xlsx, ManyCells());
  WriteBytes(xls, ManyCellsXls());
  for (const std::string& path : {xlsx, xls}) {
    SCOPED_TRACE(path);
    {
      const TProgramLimit limit(512 << 10);
      TXlsFile xlsFile;
      try {
        xlsFile.Open(path);
        FAIL() << "opened within the program's half a megabyte";
      } catch (const EVadiDazXlsAdapterException& e) {
        EXPECT_EQ(e.Message(), u"The file \"" + rtl::Utf8ToUtf16(path) +
                                   u"\" is too large to open: reading it would take more than the 1 MB of "
                                   u"memory this computer can give it.");
      }
      EXPECT_FALSE(xlsFile.IsOpen());
    }
    TXlsFile xlsFile;
    xlsFile.Open(path);
    EXPECT_TRUE(xlsFile.IsOpen());
  }
}

// A part that says it inflates to more than the load may hold is refused before any of it is
// inflated, whichever part it is, and whichever chose the limit (the load, the program); a limit chosen
// above a gigabyte is a part's limit, while without one chosen no part may pass a gigabyte.
TEST(LoadMemory, APartLargerThanTheLoadMayHoldIsRefusedBeforeItIsRead) {
  const std::string main = std::string("<worksheet xmlns=\"") + hostile::kMainNs + "\">";
  auto blanks = [](uint64_t bytes, std::string before, std::string after) {
    hostile::TPart p;
    p.Name = "part";
    p.Prefix = std::move(before);
    p.Chunk = std::string(1 << 20, ' ');
    p.Repeat = bytes >> 20;
    p.Suffix = std::move(after);
    return p;
  };
  const std::string sheetStart = main + "<sheetData><row><c><v>1</v></c></row>";
  const std::string sheetEnd = "</sheetData></worksheet>";
  const hostile::TPart cell = hostile::SheetData("<row><c><v>1</v></c></row>", 1);
  struct Case {
    const char* what;
    std::vector<hostile::TPart> parts;
    int64_t limit;
    std::string message;
    int64_t program = 0;  // the program's limit
  };
  const Case cases[] = {
      {"sheet", hostile::Workbook(blanks(300 << 20, sheetStart, sheetEnd)), 256 << 20,
       "The part \"xl/worksheets/sheet1.xml\" of the zip file inflates to 301 MB, more than the 256 MB one "
       "part may take."},
      {"styles",
       hostile::Workbook(cell, 1,
                         blanks(300 << 20, std::string("<styleSheet xmlns=\"") + hostile::kMainNs + "\">",
                                "</styleSheet>")),
       256 << 20,
       "The part \"xl/styles.xml\" of the zip file inflates to 301 MB, more than the 256 MB one part may "
       "take."},
      {"shared strings",
       hostile::Workbook(cell, 1, {},
                         blanks(300 << 20, std::string("<sst xmlns=\"") + hostile::kMainNs + "\"><si><t>",
                                "</t></si></sst>")),
       256 << 20,
       "The part \"xl/sharedStrings.xml\" of the zip file inflates to 301 MB, more than the 256 MB one part "
       "may take."},
      {"the program's limit", hostile::Workbook(blanks(300 << 20, sheetStart, sheetEnd)), 0,
       "The part \"xl/worksheets/sheet1.xml\" of the zip file inflates to 301 MB, more than the 256 MB one "
       "part may take.",
       256 << 20},
      {"a limit chosen above a gigabyte",
       hostile::Workbook(blanks(int64_t{1537} << 20, sheetStart, sheetEnd)), int64_t{1536} << 20,
       "The part \"xl/worksheets/sheet1.xml\" of the zip file inflates to 1538 MB, more than the 1536 MB one "
       "part may take."},
      {"no limit chosen", hostile::Workbook(blanks(int64_t{1536} << 20, sheetStart, sheetEnd)), 0,
       "The part \"xl/worksheets/sheet1.xml\" of the zip file inflates to 1537 MB, more than the 1024 MB one "
       "part may take."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a limit chosen, the machine's own must be above a gigabyte for its message.
    if (c.limit == 0 && c.program == 0 && rtl::AvailableMemoryBytes() / 10 * 9 <= (int64_t{1} << 30))
      continue;
    const TProgramLimit program(c.program);
    const std::string zip = hostile::ZipBytes(c.parts);
    TXlsFile xls;
    xls.LoadMemoryLimit = c.limit;
    try {
      xls.OpenBytes(TBytes(zip.begin(), zip.end()));
      FAIL() << "opened";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(rtl::Utf16ToUtf8(e.Message()), c.message);
    }
    EXPECT_FALSE(xls.IsOpen());
  }
}

// Sixty sheets that share one part of 12 MB, in a file of a few kilobytes: the part counts once against
// what the archive can give, and every sheet opens with its cell.
TEST(LoadMemory, APartSixtySheetsShareCountsOnce) {
  hostile::TPart sheet = hostile::SheetData(std::string(1 << 20, ' '), 12, "<row><c><v>7</v></c></row>");
  const std::string zip = hostile::ZipBytes(hostile::Workbook(sheet, 60));
  ASSERT_LT(zip.size(), 16u << 10) << "a file whose own cap is below the bytes its sheets read";
  TXlsFile xls;
  xls.OpenBytes(TBytes(zip.begin(), zip.end()));
  ASSERT_EQ(xls.SheetCount(), 60);
  for (int32_t s : {1, 30, 60}) {
    xls.SetActiveSheet(s);
    EXPECT_EQ(xls.GetCellValue(1, 1).AsNumber(), 7) << s;
  }
}

// The program's load is told while a part other than a sheet's cells is read (a styles part of twelve
// megabytes of blanks): with sheet 0, and a report that throws ends the open there.
TEST(LoadMemory, APartOtherThanTheCellsIsReportedWhileItIsReadAndCanBeCancelled) {
  hostile::TPart styles;
  styles.Name = "styles";
  styles.Prefix = std::string("<styleSheet xmlns=\"") + hostile::kMainNs + "\">";
  styles.Chunk = std::string(1 << 20, ' ');
  styles.Repeat = 12;
  styles.Suffix = "</styleSheet>";
  const std::string zip =
      hostile::ZipBytes(hostile::Workbook(hostile::SheetData("<row><c><v>1</v></c></row>", 1), 1, styles));
  struct TCancelled : std::runtime_error {
    TCancelled() : std::runtime_error("cancelled") {}
  };
  std::vector<TXlsFile::TRowsRead> reports;
  TXlsFile xls;
  xls.OnRowsRead = [&](const TXlsFile::TRowsRead& e) {
    reports.push_back(e);
    throw TCancelled();
  };
  EXPECT_THROW(xls.OpenBytes(TBytes(zip.begin(), zip.end())), TCancelled);
  EXPECT_FALSE(xls.IsOpen());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Sheet, 0) << "told while the styles are read, before any sheet";
}

// One comment of two megabytes in a sheet: the open ends with what was too long, where it starts and in
// which part, instead of holding it whole.
TEST(LoadMemory, AnXmlConstructPastItsCapEndsTheOpenSayingWhatAndWhere) {
  const std::string zip = hostile::ZipBytes(
      hostile::Workbook(hostile::SheetData("", 0, "<!--" + std::string(2 << 20, 'a') + "-->")));
  TXlsFile xls;
  try {
    xls.OpenBytes(TBytes(zip.begin(), zip.end()));
    FAIL() << "opened";
  } catch (const std::exception& e) {
    // The engine's error names the file's part around what the XML reader says.
    EXPECT_NE(
        std::string(e.what()).find(
            "The XML is too large to read: the comment at byte 88 of xl/worksheets/sheet1.xml is longer "
            "than 1048576 characters."),
        std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace workbook
