// The formulas of an xlsx chart's series as the loaded workbook holds them: every cell reference a
// 3-D one (an unqualified one on the chart's sheet), and table references complete once the workbook
// is read, whichever sheet holds the table, so that they name the table's cells and follow its columns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/charts/xlsx_chart_series.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

using xlsxtest::BuildPackage;
using xlsxtest::Rel;
using xlsxtest::Rels;

const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string RelType(const char* kind) { return std::string(kRelType) + kind; }

// One bar series whose values and categories are the formulas.
struct TSeriesFormulas {
  std::string Values;
  std::string Categories;
};

// A workbook whose first sheet (Sheet1, numbers 1..5 in B1:B5) shows one chart of the series, and whose
// second sheet (Data) holds the table Table1 over A1:B4: Item (id 1) and Sales (id 2), with sales 10, 20,
// 30 and a totals row when asked.
TBytes ChartFormulasBook(const std::vector<TSeriesFormulas>& series, bool totalsRow = false) {
  const std::string mainNs = xlsxtest::kMainNs, rNs = xlsxtest::kRNs;
  std::string sheet1 = "<worksheet xmlns=\"" + mainNs + "\" xmlns:r=\"" + rNs + "\"><sheetData>";
  for (int r = 1; r <= 5; ++r)
    sheet1 += "<row r=\"" + std::to_string(r) + "\"><c r=\"B" + std::to_string(r) + "\"><v>" +
              std::to_string(r) + "</v></c></row>";
  sheet1 += "</sheetData><drawing r:id=\"rId1\"/></worksheet>";
  std::string data = "<worksheet xmlns=\"" + mainNs + "\" xmlns:r=\"" + rNs +
                     "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Item</t></is></c>"
                     "<c r=\"B1\" t=\"inlineStr\"><is><t>Sales</t></is></c></row>";
  const char* items[] = {"bolt", "nut", "gear"};
  for (int r = 2; r <= 4; ++r)
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>" + items[r - 2] + "</t></is></c><c r=\"B" + std::to_string(r) +
            "\"><v>" + std::to_string(10 * (r - 1)) + "</v></c></row>";
  if (totalsRow) data += "<row r=\"5\"><c r=\"B5\"><v>60</v></c></row>";
  data += "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
  const std::string table =
      "<table xmlns=\"" + mainNs + "\" id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"" +
      (totalsRow ? "A1:B5\" totalsRowCount=\"1\"" : "A1:B4\"") +
      "><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Item\"/><tableColumn id=\"2\" name=\"Sales\"/>"
      "</tableColumns></table>";
  const std::string drawing =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" +
      rNs +
      "\"><xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
      "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff>"
      "<xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
      "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/>"
      "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
      "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
      "<c:chart r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/>"
      "</xdr:twoCellAnchor></xdr:wsDr>";
  std::string chart =
      "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
      rNs + "\"><c:chart><c:plotArea><c:barChart><c:barDir val=\"col\"/>";
  for (size_t i = 0; i < series.size(); ++i) {
    chart += "<c:ser><c:idx val=\"" + std::to_string(i) + "\"/><c:order val=\"" + std::to_string(i) + "\"/>";
    if (!series[i].Categories.empty())
      chart += "<c:cat><c:strRef><c:f>" + series[i].Categories + "</c:f></c:strRef></c:cat>";
    chart += "<c:val><c:numRef><c:f>" + series[i].Values + "</c:f></c:numRef></c:val></c:ser>";
  }
  chart += "</c:barChart></c:plotArea></c:chart></c:chartSpace>";
  return BuildPackage(
      {{"xl/workbook.xml", "<workbook xmlns=\"" + mainNs + "\" xmlns:r=\"" + rNs +
                               "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "<sheet name=\"Data\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", Rels({{"rId1", RelType("worksheet"), "worksheets/sheet1.xml"},
                                            {"rId2", RelType("worksheet"), "worksheets/sheet2.xml"}})},
       {"xl/worksheets/sheet1.xml", sheet1},
       {"xl/worksheets/_rels/sheet1.xml.rels",
        Rels({{"rId1", RelType("drawing"), "../drawings/drawing1.xml"}})},
       {"xl/drawings/drawing1.xml", drawing},
       {"xl/drawings/_rels/drawing1.xml.rels", Rels({{"rId1", RelType("chart"), "../charts/chart1.xml"}})},
       {"xl/charts/chart1.xml", chart},
       {"xl/worksheets/sheet2.xml", data},
       {"xl/worksheets/_rels/sheet2.xml.rels", Rels({{"rId1", RelType("table"), "../tables/table1.xml"}})},
       {"xl/tables/table1.xml", table}});
}

std::shared_ptr<IExcelChart> FirstChart(TXlsFile& xls) {
  xls.SetActiveSheet(1);
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (std::shared_ptr<IExcelChart> chart = xls.GetChart(i, u"")) return chart;
  return nullptr;
}

// The value tokens of the chart's series.
const TParsedTokenList& ValueTokens(TXlsFile& xls, size_t series) {
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  return *sheet.XlsxCharts.at(0)->AllSeries().at(series)->Val->Ref->Formula->Tokens;
}

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

// The numbers of a column of values.
std::vector<double> Numbers(const TFormulaOrCellArray& values) {
  std::vector<double> out;
  for (const auto& row : values.Array)
    for (const TSingleFormulaValue& v : row) out.push_back(v.AsNumber());
  return out;
}

// A series over a table on a later sheet: its references complete once the table is read, read back
// as the table's references, name the table's cells and follow a renamed header.
TEST(XlsxChartFormulas, TableReferencesOfALaterSheetComplete) {
  TXlsFile xls;
  xls.OpenBytes(ChartFormulasBook({{"Table1[Sales]", "Table1[Item]"}}));
  const std::shared_ptr<IExcelChart> chart = FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  const TParsedTokenList& tokens = ValueTokens(xls, 0);
  ASSERT_EQ(tokens.Count(), 1);
  const auto* ref = dynamic_cast<const TStructRefToken*>(tokens.GetToken(0));
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->Args.FirstColumn, 2);
  EXPECT_EQ(ref->Args.LastColumn, 2);
  EXPECT_EQ(U8(ref->Args.FirstColumnName), "Sales");

  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Table1[Sales]");
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Categories)), "=Table1[Item]");
  EXPECT_EQ(Numbers(chart->GetSeriesValues(0, TChartLinkKind::Values)), (std::vector<double>{10, 20, 30}));
  const TFormulaOrCellArray items = chart->GetSeriesValues(0, TChartLinkKind::Categories);
  ASSERT_EQ(items.Array.size(), 3u);
  EXPECT_EQ(U8(items.Array[2][0].AsString()), "gear");

  // The reference names the column by its id: a new header text is the reference's new text.
  xls.SetActiveSheet(2);
  xls.SetCellValue(1, 2, TCellValue::FromString(u"Revenue"));
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Table1[Revenue]");
  EXPECT_EQ(Numbers(chart->GetSeriesValues(0, TChartLinkKind::Values)), (std::vector<double>{10, 20, 30}));
}

// The rows a table reference covers follow its item specifiers.
TEST(XlsxChartFormulas, TableReferenceRowsFollowTheSpecifiers) {
  const struct {
    const char* Formula;
    bool TotalsRow;
    std::vector<double> Values;  // of column B; the header reads as 0 here
  } cases[] = {
      {"Table1[Sales]", true, {10, 20, 30}},
      {"Table1[[#Data],[Sales]]", true, {10, 20, 30}},
      {"Table1[[#Totals],[Sales]]", true, {60}},
      {"Table1[[#Data],[#Totals],[Sales]]", true, {10, 20, 30, 60}},
      {"Table1[[#All],[Sales]]", false, {0, 10, 20, 30}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Formula);
    TXlsFile xls;
    xls.OpenBytes(ChartFormulasBook({{c.Formula, ""}}, c.TotalsRow));
    const std::shared_ptr<IExcelChart> chart = FirstChart(xls);
    ASSERT_NE(chart, nullptr);
    const TFormulaOrCellArray values = chart->GetSeriesValues(0, TChartLinkKind::Values);
    std::vector<double> numbers;
    for (const auto& row : values.Array) numbers.push_back(row.at(0).IsNumber() ? row[0].AsNumber() : 0);
    EXPECT_EQ(numbers, c.Values);
  }
}

// Cell references are 3-D: a qualified area is one 3-D area token; an unqualified one is on the chart's
// sheet; references the file wrote without "$" read back as written.
TEST(XlsxChartFormulas, CellReferencesAreThreeDimensional) {
  const struct {
    const char* Formula;
    const char* Text;
    std::vector<double> Values;
  } cases[] = {
      {"Sheet1!$B$1:$B$5", "=Sheet1!$B$1:$B$5", {1, 2, 3, 4, 5}},
      {"$B$2:$B$3", "=Sheet1!$B$2:$B$3", {2, 3}},
      {"Data!$B$2:$B$4", "=Data!$B$2:$B$4", {10, 20, 30}},
      {"Data!B3:B4", "=Data!B3:B4", {20, 30}},
  };
  std::vector<TSeriesFormulas> series;
  for (const auto& c : cases) series.push_back({c.Formula, ""});
  TXlsFile xls;
  xls.OpenBytes(ChartFormulasBook(series));
  const std::shared_ptr<IExcelChart> chart = FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Formula);
    const TParsedTokenList& tokens = ValueTokens(xls, i);
    ASSERT_EQ(tokens.Count(), 1);
    EXPECT_EQ(tokens.GetToken(0)->GetBaseId(), ptg::Area3d);
    EXPECT_NE(dynamic_cast<const TArea3dToken*>(tokens.GetToken(0)), nullptr);
    EXPECT_EQ(U8(chart->GetSeriesLink(static_cast<int32_t>(i), TChartLinkKind::Values)), cases[i].Text);
    EXPECT_EQ(Numbers(chart->GetSeriesValues(static_cast<int32_t>(i), TChartLinkKind::Values)),
              cases[i].Values);
  }
}

// A column the table does not have: loading tolerantly, the chart keeps the reference as written and
// the trace names the chart; loading strictly, the load ends.
TEST(XlsxChartFormulas, AColumnTheTableLacks) {
  std::vector<std::string> traced;
  {
    const xlsxtest::TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
      const auto* formula = dynamic_cast<const TRecoveryInvalidFormulaTokens*>(&info);
      traced.push_back(U8(info.Message) + "|" + (formula ? U8(formula->Cell) : std::string()));
    });
    TXlsFile xls;
    xls.RecoveryMode = true;
    xls.OpenBytes(ChartFormulasBook({{"Table1[Nope]", ""}}));
    const std::shared_ptr<IExcelChart> chart = FirstChart(xls);
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Table1[Nope]");
  }
  bool named = false;
  for (const std::string& t : traced)
    named |= t.find("Nope") != std::string::npos && t.find("|Sheet1 chart 1") != std::string::npos;
  EXPECT_TRUE(named) << ::testing::PrintToString(traced);

  TXlsFile strict;
  strict.RecoveryMode = false;
  EXPECT_THROW(strict.OpenBytes(ChartFormulasBook({{"Table1[Nope]", ""}})), EVadiDazException);
}

// A chart copied from another workbook names a table's column by its name there: the destination's
// table of that name numbers its columns otherwise, and the link follows the name.
TEST(XlsxChartFormulas, ACopiedChartFindsTheColumnByName) {
  const std::string mainNs = xlsxtest::kMainNs, rNs = xlsxtest::kRNs;
  // Table1 of the destination: Sales (id 1) over 7 and 8, Item (id 2) over x and y.
  const std::string data =
      "<worksheet xmlns=\"" + mainNs + "\" xmlns:r=\"" + rNs +
      "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Sales</t></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>Item</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>7</v></c>"
      "<c r=\"B2\" t=\"inlineStr\"><is><t>x</t></is></c></row><row r=\"3\"><c r=\"A3\"><v>8</v></c>"
      "<c r=\"B3\" t=\"inlineStr\"><is><t>y</t></is></c></row></sheetData><tableParts count=\"1\">"
      "<tablePart r:id=\"rId1\"/></tableParts></worksheet>";
  const std::string table = "<table xmlns=\"" + mainNs +
                            "\" id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"A1:B3\"><tableColumns "
                            "count=\"2\"><tableColumn id=\"1\" name=\"Sales\"/><tableColumn id=\"2\" "
                            "name=\"Item\"/></tableColumns></table>";
  const TBytes destination = BuildPackage(
      {{"xl/workbook.xml",
        "<workbook xmlns=\"" + mainNs + "\" xmlns:r=\"" + rNs +
            "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels", Rels({{"rId1", RelType("worksheet"), "worksheets/sheet1.xml"}})},
       {"xl/worksheets/sheet1.xml", data},
       {"xl/worksheets/_rels/sheet1.xml.rels", Rels({{"rId1", RelType("table"), "../tables/table1.xml"}})},
       {"xl/tables/table1.xml", table}});
  TXlsFile dst;
  dst.OpenBytes(destination);
  {
    auto src = std::make_unique<TXlsFile>();
    src->OpenBytes(ChartFormulasBook({{"Table1[Sales]", ""}}));
    dst.CopySheetsFromFile({1}, 1, src.get());
  }  // the source is closed before the copy is read
  const std::shared_ptr<IExcelChart> chart = FirstChart(dst);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Table1[Sales]");
  EXPECT_EQ(Numbers(chart->GetSeriesValues(0, TChartLinkKind::Values)), (std::vector<double>{7, 8}));
}

}  // namespace
}  // namespace workbook
