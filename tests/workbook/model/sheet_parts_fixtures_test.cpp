// The fixtures of tests/fixtures/tables/make_sheetparts.py: sheetparts.xlsx (xlsxwriter: tables in two
// preset styles, document properties) and the hand-made links.xlsx (an external
// link with cached cells of every type, custom XML, an XML map, a VBA project, a single-cell mapping).
#include <gtest/gtest.h>

#include <string>

#include "workbook/foundations/document_properties.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/xml_map.h"

namespace workbook {
namespace {

// Opens two .xlsx fixtures and checks what the loader kept, partly through the TXlsFile facade and
// partly in the TWorkbook behind it. The first test looks at tables as a user sees them, with the
// preset style resolved into fonts, fills and borders, and at document properties. The second
// checks parts that are mostly carried along: a linked workbook, a VBA project and XML mappings.
// Neither test saves.
std::string SheetPartsFixturesFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/" + name;
}

TEST(SheetPartsFixture, TablesStylesAndProperties) {
  std::vector<std::u16string> trace;
  // The handler holds a reference to the local trace, so it is removed right after Open, before
  // that vector can go out of scope.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { trace.push_back(info.Message); }, nullptr);
  TXlsFile xls;
  // A table formula the parser does not read ("Sales[[#This Row],Amount]") keeps its value and text.
  xls.RecoveryMode = true;
  xls.Open(SheetPartsFixturesFixture("sheetparts.xlsx"));
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_TRUE(xls.HasTable(u"Sales"));
  // Table names are found whatever their case: the table is called Stock.
  ASSERT_TRUE(xls.HasTable(u"stock"));
  EXPECT_EQ(xls.GetTable(u"Sales")->TableStyle.Name, u"TableStyleMedium9");
  EXPECT_EQ(xls.GetTable(u"Stock")->TableStyle.Name, u"TableStyleLight1");
  int32_t missing = 0;
  // Adds 1 for each message that names the style, so 0 means the loader did not complain about it.
  for (const std::u16string& m : trace) missing += m.find(u"\"TableStyleLight1\"") != std::u16string::npos;
  EXPECT_EQ(missing, 0) << "every preset style is shipped";

  xls.SetActiveSheet(1);
  // Takes the cell's own format and lays the conditional and table formatting over it. It reads
  // the active sheet, so SetActiveSheet must come first.
  const auto shown = [&](int32_t row, int32_t col) {
    return xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(row, col), row, col, true);
  };
  const TWbFormat header = shown(1, 2);
  ASSERT_TRUE(header.HasValue());
  EXPECT_TRUE(header.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(header.Font.Color.ThemeColor, 0);
  EXPECT_EQ(header.FillPattern.FgColor.ThemeColor, 4);
  EXPECT_EQ(header.Borders.Bottom.Style, 5) << "thick";
  const TWbFormat first = shown(2, 2);
  EXPECT_EQ(first.FillPattern.FgColor.ThemeColor, 4);
  // A tint above 0 lightens the theme colour, here by about 60 percent; the -0.15 further down
  // darkens by 15 percent. Tints are fractions, hence the tolerance.
  EXPECT_NEAR(first.FillPattern.FgColor.Tint, 0.59999, 1e-5);
  EXPECT_EQ(first.Borders.Left.Style, 1) << "inside borders only (a DXF with only inside borders)";
  EXPECT_EQ(first.Borders.Bottom.Style, 1);
  xls.SetActiveSheet(2);
  // Stock (A1:B3, a header row) in TableStyleLight1: a bold header between thin lines, a grey first
  // stripe, a thin line under the table.
  const TWbFormat stockHeader = shown(1, 1);
  ASSERT_TRUE(stockHeader.HasValue());
  EXPECT_TRUE(stockHeader.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(stockHeader.Borders.Top.Style, 1);
  EXPECT_EQ(stockHeader.Borders.Bottom.Style, 1);
  const TWbFormat stockFirst = shown(2, 1);
  EXPECT_EQ(stockFirst.FillPattern.FgColor.ThemeColor, 0);
  EXPECT_NEAR(stockFirst.FillPattern.FgColor.Tint, -0.15, 1e-4);
  // Row 3 is the last row of the table, so the same cell shows both the unfilled second stripe and
  // the line under the table.
  EXPECT_EQ(shown(3, 2).FillPattern.Pattern, 1) << "the second stripe has no fill";
  EXPECT_EQ(shown(3, 2).Borders.Bottom.Style, 1);

  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Title), u"Parts");
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Author), u"Ann Example");
  EXPECT_EQ(xls.GetStandardDocumentProperty(TStandardPropertyId::Company), u"Example Ltd");
  const TFileProps* props = xls.GetXlsxProperties();
  // Both pointers are tested before use, and a failure ends the test here.
  ASSERT_TRUE(props && props->Custom);
  EXPECT_EQ(props->Custom->GetProperty(u"Checked by").Value, u"Bob");
  // Custom properties come back as text whatever their type: a number as 7, a date in ISO form.
  EXPECT_EQ(props->Custom->GetProperty(u"Revision").Value, u"7");
  EXPECT_EQ(props->Custom->GetProperty(u"Approved").Value, u"2024-03-01T00:00:00Z");
}

TEST(SheetPartsFixture, LinksCustomXmlMapsVbaAndSingleCells) {
  TXlsFile xls;
  xls.Open(SheetPartsFixturesFixture("links.xlsx"));
  const TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  EXPECT_EQ(xls.GetLinkedFileCount(), 1);
  EXPECT_EQ(book.Globals->References.SupBook(1)->GetFileName(), u"C:\\My Docs\\b.xlsx");
  xls.SetActiveSheet(1);
  int32_t xf = 0;
  // Reads the stored result of a formula in row 1, so columns 1 to 5 cover a number, a boolean, an
  // error, a string and another number.
  const auto result = [&](int32_t col) { return xls.GetCellValueOnSheet(1, 1, col, xf).AsFormula().Result; };
  const TCellValue a1 = xls.GetCellValueOnSheet(1, 1, 1, xf);
  ASSERT_TRUE(a1.IsFormula());
  // The link is written out with its folder, the file name in brackets and quotes around the
  // whole, since the path contains a space.
  EXPECT_EQ(a1.AsFormula().Text, u"='C:\\My Docs\\[b.xlsx]Data'!A1*2");
  EXPECT_EQ(result(1).AsNumber(), 10);
  // The type test comes first, so AsBoolean is not called on another kind of value.
  EXPECT_TRUE(result(2).IsBoolean() && result(2).AsBoolean());
  EXPECT_TRUE(result(3).IsError());
  EXPECT_EQ(result(4).AsString(), u"text");
  EXPECT_EQ(result(5).AsNumber(), 45293);

  // These bytes are no real project, so the comparison shows that the part is kept byte for byte
  // without being parsed.
  const std::string vba = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not a real project";
  EXPECT_EQ(std::string(book.VbaProject.begin(), book.VbaProject.end()), vba);
  EXPECT_EQ(xls.GetCustomXmlPartCount(), 2);
  EXPECT_EQ(book.Globals->XmlMaps->MapCount(), 1);
  EXPECT_TRUE(book.Globals->XmlMaps->GetMap(0).PreserveFormat);
  // MaxId equals the Id of the single-cell item below, so a number above it cannot clash with that
  // item.
  EXPECT_EQ(book.Globals->TableCache.MaxId, 9);
  // The bounds-checked at guards the first index and the assertion the second, so the plain
  // indexing below stays in range.
  ASSERT_EQ(book.XlsxSingleCells.at(0).Items.size(), 1u);
  EXPECT_EQ(book.XlsxSingleCells[0].Items[0].Id, 9);
}

}  // namespace
}  // namespace workbook
