// An xlsx sheet's autoFilter: the range becomes the sheet's autofilter (its hidden FilterDatabase name
// and the drop-downs of the header row), whether or not the workbook part defines the name; the
// children of the element stay with the filter as written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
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

// The children the sheet's filter keeps, as UTF-8 XML in their order; none when it keeps nothing.
std::vector<std::string> KeptFilterChildren(TXlsFile& xls, int32_t sheet) {
  std::vector<std::string> out;
  const TAutoFilter& filter = *TXlsFileInternals::Workbook(xls).Sheet(sheet).SortAndFilter.AutoFilter;
  if (!filter.FutureStorage) return out;
  for (int32_t i = 0; i < filter.FutureStorage->Count(); ++i)
    out.push_back(rtl::Utf16ToUtf8(filter.FutureStorage->Items(i).Xml));
  return out;
}

// The element's name and whether the XML holds every text of the list.
::testing::AssertionResult KeptChild(const std::string& xml, const std::string& element,
                                     std::initializer_list<const char*> texts) {
  if (xml.rfind("<" + element, 0) != 0) return ::testing::AssertionFailure() << xml << " is no " << element;
  for (const char* t : texts)
    if (xml.find(t) == std::string::npos) return ::testing::AssertionFailure() << xml << " lacks " << t;
  return ::testing::AssertionSuccess();
}

// Filter columns, the sort state, an extension list and an element the reader does not know stay
// with the filter in document order; a copy of the sheet carries them, and a filter over another range
// or none at all drops them.
TEST(XlsxAutoFilter, TheChildrenStayWithTheFilterAsWritten) {
  const std::string filter =
      "<autoFilter ref=\"A1:C3\"><filterColumn colId=\"1\"><customFilters and=\"1\">"
      "<customFilter operator=\"greaterThan\" val=\"1\"/></customFilters></filterColumn>"
      "<sortState ref=\"A2:C3\"><sortCondition descending=\"1\" ref=\"C2:C3\"/></sortState>"
      "<filterColumn colId=\"2\"><filters blank=\"1\"/></filterColumn>"
      "<mystery note=\"x\"/><extLst><ext uri=\"{0}\"/></extLst></autoFilter>";
  TXlsFile xls;
  xls.OpenBytes(FilteredBook(filter, ""));
  xls.SetActiveSheet(1);
  const std::vector<std::string> kept = KeptFilterChildren(xls, 0);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_TRUE(KeptChild(kept[0], "filterColumn", {"colId=\"1\"", "operator=\"greaterThan\"", "val=\"1\""}));
  EXPECT_TRUE(KeptChild(kept[1], "sortState", {"ref=\"A2:C3\"", "descending=\"1\"", "ref=\"C2:C3\""}));
  EXPECT_TRUE(KeptChild(kept[2], "filterColumn", {"colId=\"2\"", "blank=\"1\""}));
  EXPECT_TRUE(KeptChild(kept[3], "mystery", {"note=\"x\""}));
  EXPECT_TRUE(KeptChild(kept[4], "extLst", {"uri=\"{0}\""}));
  // Nothing of them reaches the sheet's own kept elements.
  const TSheet& sheet = TXlsFileInternals::Workbook(xls).Sheet(0);
  EXPECT_TRUE(!sheet.KeptElements || sheet.KeptElements->Count() == 0);

  xls.InsertAndCopySheets(1, 2, 1);
  EXPECT_EQ(KeptFilterChildren(xls, 1), kept) << "the copy of the sheet";

  xls.SetAutoFilter(1, 1, 3, 3);
  EXPECT_EQ(KeptFilterChildren(xls, 0), kept) << "the same range again";
  xls.SetAutoFilter(1, 1, 3, 2);
  EXPECT_TRUE(KeptFilterChildren(xls, 0).empty()) << "another range";
  xls.SetActiveSheet(2);
  xls.RemoveAutoFilter();
  EXPECT_TRUE(KeptFilterChildren(xls, 1).empty()) << "no filter";

  // Without a range there is no filter, and nothing is kept for one.
  TXlsFile bare;
  bare.OpenBytes(FilteredBook("<autoFilter><filterColumn colId=\"0\"/></autoFilter>", ""));
  bare.SetActiveSheet(1);
  EXPECT_FALSE(bare.HasAutoFilter());
  EXPECT_TRUE(KeptFilterChildren(bare, 0).empty());
}

// openpyxl writes a filter with a custom filter and a sort state; the children kept from its file, read
// by openpyxl again, are the filter column and sort state it reads from the file itself.
TEST(XlsxAutoFilter, KeptChildrenReadByOpenpyxlAreTheFilesOwn) {
  const tess_test::TTempDir dir("tess_xlsx_autofilter");
  const std::string path = (dir / "filtered.xlsx").string();
  int code = -1;
  const std::string made = tess_test::RunPython(
      "import sys, openpyxl\n"
      "from openpyxl.worksheet.filters import FilterColumn, CustomFilters, CustomFilter, SortState, "
      "SortCondition\n"
      "wb = openpyxl.Workbook(); ws = wb.active; ws.title = 'Stock'\n"
      "ws.append(['Item', 'Qty', 'Price'])\n"
      "for row in (['bolt', 12, 0.5], ['nut', 4, 0.2], ['gear', 30, 7.5], ['pin', 18, 0.1]): "
      "ws.append(row)\n"
      "ws.auto_filter.ref = 'A1:C5'\n"
      "ws.auto_filter.filterColumn.append(FilterColumn(colId=1, customFilters=CustomFilters(_and=True, "
      "customFilter=[CustomFilter(operator='greaterThan', val='10'), "
      "CustomFilter(operator='lessThan', val='25')])))\n"
      "ws.auto_filter.sortState = SortState(ref='A2:C5', "
      "sortCondition=[SortCondition(ref='C2:C5', descending=True)])\n"
      "wb.save(sys.argv[1])\n",
      {path}, &code);
  if (code != 0) TESS_SKIP_UNLESS_CI("python3-openpyxl is not available: " + made);

  TXlsFile xls;
  xls.Open(path);
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetAutoFilterRange(), TXlsCellRange::Create(1, 1, 5, 3));
  std::vector<std::string> args{path};
  for (const std::string& child : KeptFilterChildren(xls, 0)) args.push_back(child);
  ASSERT_EQ(args.size(), 3u);
  const std::string compared = tess_test::RunPython(
      "import sys, openpyxl\n"
      "from openpyxl.xml.functions import fromstring, tostring\n"
      "from openpyxl.worksheet.filters import FilterColumn, SortState\n"
      "f = openpyxl.load_workbook(sys.argv[1]).active.auto_filter\n"
      "own = list(f.filterColumn) + ([f.sortState] if f.sortState else [])\n"
      "kinds = {'filterColumn': FilterColumn, 'sortState': SortState}\n"
      "kept = []\n"
      "for xml in sys.argv[2:]:\n"
      "    el = fromstring(xml)\n"
      "    kept.append(kinds[el.tag.split('}')[-1]].from_tree(el))\n"
      "text = lambda items: [tostring(i.to_tree()).decode() for i in items]\n"
      "print('same' if text(kept) == text(own) else 'kept %s, the file %s' % (text(kept), text(own)))\n",
      args, &code);
  EXPECT_EQ(code, 0) << compared;
  EXPECT_EQ(compared, "same\n");
}

}  // namespace
}  // namespace workbook
