// An xlsx sheet's autoFilter: the range becomes the sheet's autofilter (its hidden FilterDatabase name
// and the drop-downs of the header row), whether or not the workbook part defines the name.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook.h"

namespace workbook {
namespace {

using xlsxtest::BuildPackage;
using xlsxtest::Rels;

// A workbook of one sheet holding the sheet part's content after its cells, with the given defined names.
TBytes FilteredBook(const std::string& afterCells, const std::string& definedNames) {
  const std::string sheet =
      std::string("<worksheet xmlns=\"") + xlsxtest::kMainNs + "\"><sheetData>" +
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"C1\"><v>3</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>4</v></c></row><row r=\"3\"><c r=\"A3\"><v>5</v></c></row>"
      "</sheetData>" +
      afterCells + "</worksheet>";
  return BuildPackage(
      {{"xl/workbook.xml", std::string("<workbook xmlns=\"") + xlsxtest::kMainNs + "\" xmlns:r=\"" +
                               xlsxtest::kRNs +
                               "\"><sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>" + "</sheets>" +
                               definedNames + "</workbook>"},
       {"xl/_rels/workbook.xml.rels",
        Rels({{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
               "worksheets/sheet1.xml"}})},
       {"xl/worksheets/sheet1.xml", sheet}});
}

const std::string kFilter =
    "<autoFilter ref=\"A1:C3\"><filterColumn colId=\"0\"><filters><filter val=\"1\"/></filters>"
    "</filterColumn><sortState ref=\"A2:C3\"><sortCondition ref=\"B2:B3\"/></sortState></autoFilter>";
const std::string kFilterName =
    "<definedNames><definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">"
    "S1!$A$1:$C$3</definedName></definedNames>";

std::vector<std::pair<int32_t, int32_t>> DropDownBlocks(TXlsFile& xls) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& b : TXlsFileInternals::Workbook(xls).Sheet(0).Drawing.AutoFilterButtons)
    out.emplace_back(b.FirstCol, b.LastCol);
  return out;
}

TEST(XlsxAutoFilter, TheRangeIsTheSheetsAutoFilter) {
  using TBlocks = std::vector<std::pair<int32_t, int32_t>>;
  const struct {
    const char* Name;
    std::string AfterFilter;
    std::string Names;
    TBlocks Blocks;
  } cases[] = {
      {"with the FilterDatabase name", "", kFilterName, {{0, 0}, {1, 1}, {2, 2}}},
      {"without it", "", "", {{0, 0}, {1, 1}, {2, 2}}},
      // Merged cells come after the filter in the part; the drop-downs still follow them.
      {"a merged header",
       "<mergeCells count=\"1\"><mergeCell ref=\"B1:C1\"/></mergeCells>",
       "",
       {{0, 0}, {1, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsFile xls;
    xls.OpenBytes(FilteredBook(kFilter + c.AfterFilter, c.Names));
    xls.SetActiveSheet(1);
    ASSERT_TRUE(xls.HasAutoFilter());
    EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange::Create(1, 1, 3, 3));
    EXPECT_TRUE(xls.HasAutoFilterAt(3, 3));
    EXPECT_FALSE(xls.HasAutoFilterAt(4, 1));
    EXPECT_EQ(DropDownBlocks(xls), c.Blocks);
    EXPECT_EQ(xls.GetNamedRangeCount(), 1) << "one FilterDatabase name for the sheet";
    EXPECT_EQ(TXlsFileInternals::Workbook(xls).Sheet(0).SortAndFilter.AutoFilter->InfoCount, 3);
  }
}

// A sheet without an autoFilter has none; a copy of a sheet read with one keeps it, and removing it
// leaves none.
TEST(XlsxAutoFilter, NoElementNoFilterAndTheFilterFollowsTheSheet) {
  TXlsFile plain;
  plain.OpenBytes(FilteredBook("", ""));
  plain.SetActiveSheet(1);
  EXPECT_FALSE(plain.HasAutoFilter());
  EXPECT_TRUE(plain.GetAutoFilterRange().IsNull());

  TXlsFile xls;
  xls.OpenBytes(FilteredBook(kFilter, kFilterName));
  xls.InsertAndCopySheets(1, 2, 1);
  xls.SetActiveSheet(2);
  ASSERT_TRUE(xls.HasAutoFilter());
  EXPECT_EQ(xls.GetAutoFilterRange(), TXlsCellRange::Create(1, 1, 3, 3));
  xls.SetActiveSheet(1);
  xls.RemoveAutoFilter();
  EXPECT_FALSE(xls.HasAutoFilter());
}

}  // namespace
}  // namespace workbook
