// Reading in virtual mode: the cells go to a handler, which picks the sheets and may stop, from the
// same five-sheet workbook as .xls and as .xlsx (tests/fixtures/workbook/make_golden.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/cells/sst.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace workbook {
namespace {

struct TSeen {
  int32_t Sheet, Row, Col;
  std::string Value;
  std::string Next;
};

std::string ValueText(const TCellValue& v) {
  if (v.IsNumber()) return std::to_string(static_cast<int64_t>(v.AsNumber()));
  if (v.IsString()) return rtl::Utf16ToUtf8(v.RawText().Text());
  return "?";
}

class VirtualCells : public ::testing::TestWithParam<const char*> {
 protected:
  std::string Path() const { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + GetParam(); }
  // Opens in virtual mode; start may change the sheet to read, read may act on each cell.
  void Open(const std::u16string& first,
            const std::function<void(TVirtualCellReadEventArgs&)>& act = nullptr) {
    xls.VirtualMode = true;
    xls.OnVirtualCellStartReading = [&, first](TVirtualCellStartReadingEventArgs& a) {
      names = a.SheetNames;
      if (!first.empty()) a.SheetToRead = first;
    };
    xls.OnVirtualCellRead = [&, act](TVirtualCellReadEventArgs& a) {
      seen.push_back({a.Cell.SheetIndex, a.Cell.Row, a.Cell.Col, ValueText(a.Cell.Value),
                      rtl::Utf16ToUtf8(a.NextSheet)});
      if (act) act(a);
    };
    xls.OnEndReading = [&] { ++ends; };
    xls.Open(Path());
  }
  TXlsFile xls;
  std::vector<std::u16string> names;
  std::vector<TSeen> seen;
  int32_t ends = 0;
};

TEST_P(VirtualCells, FromTheThirdSheetOn) {
  Open(u"S3");
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[4], u"S5");
  ASSERT_EQ(seen.size(), 12u);
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].Sheet, 3 + static_cast<int32_t>(i / 4)) << i;
  EXPECT_EQ(seen[0].Value, "301");
  EXPECT_EQ(seen[0].Row, 1);
  EXPECT_EQ(seen[0].Col, 1);
  EXPECT_EQ(seen[0].Next, "S3");
  // The last cell of a sheet names the following one; the last of the last sheet names none.
  EXPECT_EQ(seen[3].Value, "S3");
  EXPECT_EQ(seen[3].Row, 3);
  EXPECT_EQ(seen[3].Col, 3);
  EXPECT_EQ(seen[3].Next, "S4");
  EXPECT_EQ(seen[11].Next, "");
  EXPECT_EQ(ends, 1);
  // No cell is kept; sheets before the first read are empty too.
  ASSERT_EQ(xls.SheetCount(), 5);
  for (int32_t s = 1; s <= 5; ++s)
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(xls.ColCountInRowOnSheet(s, r), 0) << s << " " << r;
}

TEST_P(VirtualCells, StopWithoutNextSheetEndsTheReading) {
  Open(u"", [](TVirtualCellReadEventArgs& a) {
    a.StopReadingSheet = true;
    a.NextSheet.clear();
  });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Value, "101");
  EXPECT_EQ(xls.SheetCount(), 5);
  EXPECT_EQ(ends, 1);
}

TEST_P(VirtualCells, GivingUpASheetForALaterOne) {
  Open(u"", [](TVirtualCellReadEventArgs& a) {
    if (a.Cell.SheetIndex == 1) {
      a.StopReadingSheet = true;
      a.NextSheet = u"S4";
    }
  });
  ASSERT_EQ(seen.size(), 1u + 4u + 4u);
  EXPECT_EQ(seen[1].Sheet, 4);
  EXPECT_EQ(seen[1].Value, "401");
}

TEST_P(VirtualCells, SheetChoiceErrors) {
  try {
    Open(u"Nope");
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 9);
  }
  EXPECT_FALSE(xls.IsOpen());
  seen.clear();
  try {
    Open(u"", [](TVirtualCellReadEventArgs& a) {
      a.StopReadingSheet = true;
      a.NextSheet = u"s1";  // the sheet just given up
    });
    FAIL();
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 90);
    EXPECT_NE(rtl::Utf16ToUtf8(e.Message()).find("s1"), std::string::npos);
  }
  EXPECT_EQ(ends, 0);
}

TEST_P(VirtualCells, NoSheetToRead) {
  xls.VirtualMode = true;
  xls.OnVirtualCellStartReading = [](TVirtualCellStartReadingEventArgs& a) { a.SheetToRead.clear(); };
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs&) { seen.push_back({}); };
  xls.Open(Path());
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(xls.SheetCount(), 5);
}

TEST_P(VirtualCells, OutsideVirtualModeOnlyTheEndEvent) {
  int32_t reads = 0, starts = 0;
  xls.OnVirtualCellStartReading = [&](TVirtualCellStartReadingEventArgs&) { ++starts; };
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs&) { ++reads; };
  xls.OnEndReading = [&] { ++ends; };
  xls.Open(Path());
  EXPECT_EQ(reads + starts, 0);
  EXPECT_EQ(ends, 1);
  int32_t xf = -1;
  EXPECT_EQ(ValueText(xls.GetCellValueOnSheet(5, 1, 2, xf)), "502");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, VirtualCells, ::testing::Values("five_sheets.xls", "five_sheets.xlsx"));

TEST(VirtualCellArgs, SetCellNamesTheNextSheetWhenTheSheetChanges) {
  TVirtualCellReadEventArgs a = TVirtualCellReadEventArgs::CreateEmpty();
  a.SetSheetNames({u"A", u"B"});
  a.SetCell(1, 1, 1, TCellValue::FromNumber(1), 0, 0);
  EXPECT_EQ(a.NextSheet, u"A");
  a.NextSheet = u"B";
  a.StopReadingSheet = true;
  a.SetCell(1, 1, 2, TCellValue::FromNumber(2), 0, 0);
  EXPECT_EQ(a.NextSheet, u"B");
  EXPECT_FALSE(a.StopReadingSheet);
  a.SetCell(1, 2, 1, TCellValue::FromNumber(3), 0, 2);
  EXPECT_EQ(a.NextSheet, u"");
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A cell as the comparisons below see it.
std::string VirtualCellsDescribe(int32_t sheet, int32_t row, int32_t col, const TCellValue& v,
                                 bool formulaTexts) {
  std::string text = std::to_string(sheet) + ":" + std::to_string(row) + ":" + std::to_string(col) + "=";
  if (v.IsFormula()) {
    if (formulaTexts) text += rtl::Utf16ToUtf8(v.AsFormula().Text);
    text += "|";
    const TSingleFormulaValue& r = v.AsFormula().Result;
    if (r.IsNumber()) text += std::to_string(r.AsNumber());
    if (r.IsString()) text += rtl::Utf16ToUtf8(r.AsString());
  } else if (v.IsNumber()) {
    text += std::to_string(v.AsNumber());
  } else if (v.IsString()) {
    text += rtl::Utf16ToUtf8(v.RawText().Text());
  } else if (v.IsBoolean()) {
    text += v.AsBoolean() ? "TRUE" : "FALSE";
  } else if (v.IsError()) {
    text += "#" + std::to_string(v.AsError());
  }
  return text;
}

// The cells a workbook opened normally keeps, in sheet, row and column order.
void NormalCells(TXlsFile& normal, std::vector<std::string>& expected, bool formulaTexts) {
  for (int32_t s = 1; s <= normal.SheetCount(); ++s) {
    const TCellList& cells = TXlsFileInternals::GetSheet(normal, s).Cells;
    for (int32_t r = 0; r < cells.Count(); ++r) {
      const TCellAndRowRecordList* row = cells.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) {
        int32_t xf = -1;
        const int32_t col = row->At(i).Col() + 1;
        expected.push_back(
            VirtualCellsDescribe(s, r + 1, col, normal.GetCellValueOnSheet(s, r + 1, col, xf), formulaTexts));
      }
    }
  }
}

// The cells virtual mode reports while it opens the file.
void VirtualModeCells(const std::string& path, std::vector<std::string>& seen, bool formulaTexts) {
  TXlsFile xls;
  xls.VirtualMode = true;
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs& a) {
    seen.push_back(
        VirtualCellsDescribe(a.Cell.SheetIndex, a.Cell.Row, a.Cell.Col, a.Cell.Value, formulaTexts));
  };
  xls.Open(path);
}

// The cells a normal open keeps and the cells virtual mode reports.
void NormalAndVirtualCells(const std::string& path, std::vector<std::string>& expected,
                           std::vector<std::string>& seen, bool formulaTexts) {
  TXlsFile normal;
  normal.Open(path);
  NormalCells(normal, expected, formulaTexts);
  VirtualModeCells(path, seen, formulaTexts);
}

// Every cell that virtual mode reports equals what a normal open keeps, formulas with string results
// and shared formulas included (LibreOffice's golden.xls of tests/fixtures/biff8).
TEST(VirtualCellsOnRealFormulas, SameValuesAsANormalOpen) {
  std::vector<std::string> expected, seen;
  NormalAndVirtualCells(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/golden.xls", expected, seen,
                        true);
  EXPECT_GT(expected.size(), 5u);
  EXPECT_EQ(seen, expected);
}

// Every BIFF8 file of the real fixtures that opens: virtual mode reports exactly the cells a normal open
// keeps, with their values and formula results. (Formula texts are left out: while the file is read the
// texts of references to other sheets and of names cannot be made yet.)
TEST(VirtualCellsOnRealFormulas, EveryRealBiff8FileGivesTheSameCells) {
  const std::filesystem::path real = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(real)) TESS_SKIP_UNLESS_CI("no real fixtures");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(real))
    if (e.is_regular_file() && e.path().extension() == ".xls") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  int32_t compared = 0;
  for (const std::string& path : files) {
    std::vector<std::string> expected, seen;
    TXlsFile normal;
    try {
      normal.Open(path);
      if (std::string(normal.FormatName()) != "xls8") continue;
    } catch (const std::exception&) {
      continue;
    }
    SCOPED_TRACE(path);
    try {
      NormalCells(normal, expected, false);
      VirtualModeCells(path, seen, false);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ++compared;
    // Cells come in the order the file has them; a normal open keeps them sorted by row and column.
    // Blank cells are left out: a normal open may hold blanks no cell record of the file gave.
    auto blank = [](const std::string& s) { return s.back() == '='; };
    seen.erase(std::remove_if(seen.begin(), seen.end(), blank), seen.end());
    expected.erase(std::remove_if(expected.begin(), expected.end(), blank), expected.end());
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> onlySeen, onlyExpected;
    std::set_difference(seen.begin(), seen.end(), expected.begin(), expected.end(),
                        std::back_inserter(onlySeen));
    std::set_difference(expected.begin(), expected.end(), seen.begin(), seen.end(),
                        std::back_inserter(onlyExpected));
    EXPECT_EQ(onlySeen, std::vector<std::string>());
    ASSERT_EQ(onlyExpected, std::vector<std::string>());
  }
  EXPECT_GT(compared, 100);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

using xlsxtest::BuildPackage;
using xlsxtest::Rels;

const std::string kWorksheetRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const std::string kSharedStringsRel =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

std::string Worksheet(const std::string& rows) {
  return std::string("<worksheet xmlns=\"") + xlsxtest::kMainNs + "\"><sheetData>" + rows +
         "</sheetData></worksheet>";
}

// A workbook of sheets S1, S2, ... with the given parts, and a shared-strings part of "a" and "b".
TBytes Workbook(const std::vector<std::string>& sheetParts) {
  std::string sheets;
  std::vector<xlsxtest::Rel> rels;
  std::vector<std::pair<std::string, std::string>> parts;
  for (size_t i = 0; i < sheetParts.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    sheets += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels.push_back({"rId" + n, kWorksheetRel, "worksheets/sheet" + n + ".xml"});
    parts.emplace_back("xl/worksheets/sheet" + n + ".xml", sheetParts[i]);
  }
  rels.push_back({"rIdS", kSharedStringsRel, "sharedStrings.xml"});
  parts.emplace_back("xl/workbook.xml", std::string("<workbook xmlns=\"") + xlsxtest::kMainNs +
                                            "\" xmlns:r=\"" + xlsxtest::kRNs + "\"><sheets>" + sheets +
                                            "</sheets></workbook>");
  parts.emplace_back("xl/_rels/workbook.xml.rels", Rels(rels));
  parts.emplace_back("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + xlsxtest::kMainNs +
                                                 "\"><si><t>a</t></si><si><t>b</t></si></sst>");
  return BuildPackage(parts);
}

// The xlsx reader hands each cell over as it reads it: a sheet the handler passes over is not read at
// all (here one whose part is broken), and the workbook keeps neither cells nor shared strings.
TEST(VirtualCellsXlsx, CellsGoOverAsTheyAreReadAndASheetPassedOverIsNotRead) {
  const TBytes book =
      Workbook({Worksheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2</v></c>"
                          "</row><row r=\"3\"><c r=\"C3\" t=\"s\"><v>1</v></c></row>"),
                "<worksheet><sheetData><row><c><v>1</v>"});
  TXlsFile normal;
  EXPECT_THROW(normal.OpenBytes(book), std::exception) << "the broken sheet fails a normal open";
  TXlsFile xls;
  std::vector<std::string> seen;
  xls.VirtualMode = true;
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs& a) {
    seen.push_back(std::to_string(a.Cell.SheetIndex) + ":" + std::to_string(a.Cell.Row) + ":" +
                   std::to_string(a.Cell.Col) + "=" + ValueText(a.Cell.Value));
    a.NextSheet.clear();  // nothing after this sheet
  };
  xls.OpenBytes(book);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1:1=a", "1:1:2=2", "1:3:3=b"}));
  ASSERT_EQ(xls.SheetCount(), 2);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Cells.Count(), 0) << "no cell kept";
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 2).Cells.Count(), 0);
  EXPECT_EQ(TXlsFileInternals::Workbook(xls).Globals->GetSST().Count(), 0)
      << "the shared strings went with the load";
}

// Giving up a sheet stops its rows being read; the next sheet named is read.
TEST(VirtualCellsXlsx, CancelStopsTheSheet) {
  std::string rows;
  for (int r = 1; r <= 200; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
  const TBytes book = Workbook({Worksheet(rows), Worksheet("<row r=\"1\"><c><v>7</v></c></row>")});
  TXlsFile xls;
  std::vector<std::string> seen;
  xls.VirtualMode = true;
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs& a) {
    seen.push_back(std::to_string(a.Cell.SheetIndex) + ":" + ValueText(a.Cell.Value));
    if (a.Cell.SheetIndex == 1 && a.Cell.Row == 3) {
      a.StopReadingSheet = true;
      a.NextSheet = u"S2";
    }
  };
  xls.OpenBytes(book);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:1", "1:2", "1:3", "2:7"}));
}

// The cells of an array formula's block after its first come as the block's formula with their own
// values as results; a shared formula's members carry their own copy; texts as a normal open reads them.
TEST(VirtualCellsXlsx, ArrayAndSharedFormulasAsANormalOpenReadsThem) {
  const TBytes book = Workbook({Worksheet(
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"array\" ref=\"B1:C2\">A1:B2*2</f><v>2</v></c>"
      "<c r=\"C1\"><v>4</v></c><c r=\"D1\"><f t=\"shared\" ref=\"D1:D2\" si=\"0\">A1+1</f><v>2</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>6</v></c><c r=\"C2\"><v>8</v></c>"
      "<c r=\"D2\"><f t=\"shared\" si=\"0\"/><v>4</v></c></row>")});
  std::vector<std::string> expected, seen;
  TXlsFile normal;
  normal.OpenBytes(book);
  for (int32_t r = 1; r <= 2; ++r)
    for (int32_t c = 1; c <= 4; ++c) {
      int32_t xf = -1;
      expected.push_back(VirtualCellsDescribe(1, r, c, normal.GetCellValueOnSheet(1, r, c, xf), true));
    }
  TXlsFile xls;
  xls.VirtualMode = true;
  xls.OnVirtualCellRead = [&](TVirtualCellReadEventArgs& a) {
    seen.push_back(VirtualCellsDescribe(a.Cell.SheetIndex, a.Cell.Row, a.Cell.Col, a.Cell.Value, true));
  };
  xls.OpenBytes(book);
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(seen.size(), 8u);
  EXPECT_EQ(seen[5], "1:2:2={=A1:B2*2}|6.000000") << "a covered cell, its own value as the result";
  EXPECT_EQ(seen[7], "1:2:4==A2+1|4.000000");
}

// Every .xlsx of the real fixtures that opens: virtual mode reports exactly the cells a normal open
// keeps, with their values and formula results.
TEST(VirtualCellsOnRealFormulas, EveryRealXlsxFileGivesTheSameCells) {
  const std::filesystem::path real = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(real)) TESS_SKIP_UNLESS_CI("no real fixtures");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(real))
    if (e.is_regular_file() && e.path().extension() == ".xlsx") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  int32_t compared = 0;
  for (const std::string& path : files) {
    TXlsFile normal;
    try {
      normal.Open(path);
    } catch (const std::exception&) {
      continue;
    }
    SCOPED_TRACE(path);
    std::vector<std::string> expected, seen;
    try {
      NormalCells(normal, expected, false);
      VirtualModeCells(path, seen, false);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ++compared;
    auto blank = [](const std::string& s) { return s.back() == '='; };
    seen.erase(std::remove_if(seen.begin(), seen.end(), blank), seen.end());
    expected.erase(std::remove_if(expected.begin(), expected.end(), blank), expected.end());
    std::sort(seen.begin(), seen.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
  }
  EXPECT_GT(compared, 50);
}

}  // namespace
}  // namespace workbook
