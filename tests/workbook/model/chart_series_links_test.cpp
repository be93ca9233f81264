// The series of a chart through the chart interface of the file object, on the charts of parts.xls
// and parts.xlsx (tests/fixtures/edits/make_parts.py): the links read, resolved to the cells, set and
// carried into the records a save writes; series and groups added to and taken from an xlsx chart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_series.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

std::string ChartSeriesLinksFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}

using tess_test::U8;

// The chart of the first object that holds one on the active sheet.
std::shared_ptr<IExcelChart> ChartSeriesLinksFirstChart(TXlsFile& xls) {
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (std::shared_ptr<IExcelChart> chart = xls.GetChart(i, u"")) return chart;
  return nullptr;
}

// The records a save writes for the embedded chart of the data sheet, read again as a chart: the
// series as name, categories and values.
std::vector<std::string> ChartSeriesLinksSavedSeries(TXlsFile& xls) {
  TSheet& sheet = workbook::TXlsFileInternals::GetSheet(xls, 1);
  EXPECT_FALSE(sheet.EmbeddedChartObjects.empty());
  if (sheet.EmbeddedChartObjects.empty()) return {};
  auto* obj = dynamic_cast<TMsObj*>(sheet.EmbeddedChartObjects[0]->ClientData.get());
  EXPECT_NE(obj, nullptr);
  if (!obj) return {};
  TChartDef reread;
  EXPECT_TRUE(reread.LoadFromSubstream(obj->ChartRecords(),
                                       ChartLoadContextOf(sheet.Globals, &xls.FormulaWorkbook())));
  std::vector<std::string> out;
  if (!reread.Chart) return out;
  for (const TChartSeriesRecord* s : SeriesInPlotOrder(reread.Chart->Cache())) {
    const TChartSeriesRefs r = GetSeriesRefs(*s, &xls.FormulaWorkbook());
    out.push_back(U8(r.Name) + "|" + U8(r.Categories) + "|" + U8(r.Values));
  }
  return out;
}

class ChartLinks : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    xls.Open(ChartSeriesLinksFixture(GetParam()));
    xls.SetActiveSheet(1);
    chart = ChartSeriesLinksFirstChart(xls);
    ASSERT_NE(chart, nullptr);
  }
  bool IsXlsx() const { return std::string(GetParam()).find(".xlsx") != std::string::npos; }
  TXlsFile xls;
  std::shared_ptr<IExcelChart> chart;
};

// The links as the file gives them, and the values of the cells they name.
TEST_P(ChartLinks, ReadAndResolved) {
  ASSERT_EQ(chart->SeriesCount(), 1);
  EXPECT_EQ(chart->IsXlsxChart(), IsXlsx());
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Data!$B$2:$B$6");
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Categories)), "=Data!$A$2:$A$6");
  // LibreOffice's .xls names the title cell as a one-cell range.
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Title)).rfind("=Data!$B$1", 0), 0u);
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::BubbleSizes)), "");

  const TFormulaOrCellArray values = chart->GetSeriesValues(0, TChartLinkKind::Values);
  EXPECT_TRUE(values.Cells.empty());
  ASSERT_EQ(values.Array.size(), 5u);
  const double amounts[] = {3, 5, 2, 8, 4};
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_EQ(values.Array[i].size(), 1u);
    EXPECT_EQ(values.Array[i][0].AsNumber(), amounts[i]) << i;
  }
  const TFormulaOrCellArray categories = chart->GetSeriesValues(0, TChartLinkKind::Categories);
  ASSERT_EQ(categories.Array.size(), 5u);
  EXPECT_EQ(U8(categories.Array[3][0].AsString()), "clip");

  EXPECT_THROW(chart->GetSeriesLink(1, TChartLinkKind::Values), EVadiDazException);
  EXPECT_THROW(chart->GetSeriesLink(-1, TChartLinkKind::Values), EVadiDazException);
}

// Each kind of text makes its kind of link; the records a save writes carry it (.xls), and it reads
// back through the interface.
TEST_P(ChartLinks, SetLinksOfEveryKind) {
  struct TCase {
    TChartLinkKind Kind;
    const char16_t* Text;
    const char* Expected;  // what the link reads back
  };
  const TCase cases[] = {
      {TChartLinkKind::Values, u"=Data!$C$2:$C$6", "=Data!$C$2:$C$6"},
      // Without a sheet name the reference is the chart's sheet's.
      {TChartLinkKind::Categories, u"=$A$3:$A$6", "=Data!$A$3:$A$6"},
      {TChartLinkKind::Title, u"Prices", "Prices"},
      {TChartLinkKind::Title, u"=Data!$C$1", "=Data!$C$1"},
      {TChartLinkKind::Title, u"", ""},
      {TChartLinkKind::Title, u"Amounts again", "Amounts again"},
  };
  for (const TCase& c : cases) {
    chart->SetSeriesLink(0, c.Kind, c.Text);
    EXPECT_EQ(U8(chart->GetSeriesLink(0, c.Kind)), c.Expected) << U8(c.Text);
  }
  const TFormulaOrCellArray title = chart->GetSeriesValues(0, TChartLinkKind::Title);
  ASSERT_EQ(title.Cells.size(), 1u);
  EXPECT_EQ(U8(title.Cells[0].AsStringValue()), "Amounts again");
  const TFormulaOrCellArray prices = chart->GetSeriesValues(0, TChartLinkKind::Values);
  ASSERT_EQ(prices.Array.size(), 5u);
  EXPECT_EQ(prices.Array[1][0].AsNumber(), 4.0);

  if (!IsXlsx()) {
    // One literal after the title's AI: the file's own SERIESTEXT gave way.
    EXPECT_EQ(ChartSeriesLinksSavedSeries(xls),
              std::vector<std::string>{"Amounts again|Data!$A$3:$A$6|Data!$C$2:$C$6"});
  }
  // The links follow a structural edit afterwards like those read from the file.
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 2, 2, 2);
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Data!$C$4:$C$8");
  if (!IsXlsx()) {
    EXPECT_EQ(ChartSeriesLinksSavedSeries(xls),
              std::vector<std::string>{"Amounts again|Data!$A$5:$A$8|Data!$C$4:$C$8"});
  }
}

// A text that is no formula, or a formula that is not one range, changes nothing / needs a calculation.
TEST_P(ChartLinks, BadTextsChangeNothing) {
  EXPECT_THROW(chart->SetSeriesLink(0, TChartLinkKind::Values, u"=Data!$C$2:"), EVadiDazException);
  EXPECT_THROW(chart->SetSeriesLink(0, TChartLinkKind::Values, u"=NoSuchSheet!$C$2:$C$6"), EVadiDazException);
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Values)), "=Data!$B$2:$B$6");
  if (!IsXlsx()) {
    EXPECT_EQ(ChartSeriesLinksSavedSeries(xls).size(), 1u);
  }
  chart->SetSeriesLink(0, TChartLinkKind::Values, u"=Data!$B$2:$B$6*2");
  EXPECT_THROW(chart->GetSeriesValues(0, TChartLinkKind::Values), ECalculationNotAvailable);
  // More than 255 characters do not fit a literal.
  if (!IsXlsx()) {
    EXPECT_THROW(chart->SetSeriesLink(0, TChartLinkKind::Title, std::u16string(256, u'x')),
                 EVadiDazException);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, ChartLinks, ::testing::Values("parts.xls", "parts.xlsx"));

// An xlsx chart takes new series and groups (a BIFF8 chart's: chart_series_biff8_test.cpp).
TEST(ChartSeriesAndGroups, AddedAndDeletedOnAnXlsxChart) {
  TXlsFile xls;
  xls.Open(ChartSeriesLinksFixture("parts.xlsx"));
  xls.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesLinksFirstChart(xls);
  ASSERT_NE(chart, nullptr);
  const int32_t added = chart->AddSeries(0, u"=Data!$C$2:$C$6", u"=Data!$A$2:$A$6", u"Price");
  EXPECT_EQ(added, 1);
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Values)), "=Data!$C$2:$C$6");
  EXPECT_EQ(U8(chart->GetSeriesLink(1, TChartLinkKind::Title)), "Price");
  const auto& group = *chart->XlsxChart()->Chart->PlotArea->ChartGroups[0];
  EXPECT_EQ(group.Series[1]->Idx, 1);
  EXPECT_EQ(group.Series[1]->Order, 1);
  // A literal is no source of values; the failed series is not kept.
  EXPECT_THROW(chart->AddSeries(0, u"1,2,3", u"", u""), EVadiDazException);
  EXPECT_EQ(chart->SeriesCount(), 2);
  EXPECT_THROW(chart->AddSeries(3, u"=Data!$C$2:$C$6", u"", u""), EVadiDazException);

  chart->AddChartGroup(TChartType::Line);
  const auto& plot = *chart->XlsxChart()->Chart->PlotArea;
  ASSERT_EQ(plot.ChartGroups.size(), 2u);
  EXPECT_EQ(plot.ChartGroups[1]->AxisIds.size(), 2u);
  EXPECT_EQ(chart->AddSeries(1, u"=Data!$B$2:$B$6", u"", u"=Data!$B$1"), 2);
  EXPECT_EQ(U8(chart->GetSeriesLink(2, TChartLinkKind::Title)), "=Data!$B$1");

  chart->DeleteSeries(0);
  ASSERT_EQ(chart->SeriesCount(), 2);
  EXPECT_EQ(U8(chart->GetSeriesLink(0, TChartLinkKind::Title)), "Price");
  EXPECT_THROW(chart->DeleteSeries(2), EVadiDazException);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Series of an xlsx chart with two groups: a new series is numbered after every series of the chart
// (whichever group holds it, whatever the file numbered them), and a series number counts through the
// groups in order when one is deleted.
TEST(ChartSeriesAndGroups, NumberedAndDeletedAcrossGroups) {
  TXlsFile xls;
  xls.Open(ChartSeriesLinksFixture("parts.xlsx"));
  xls.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = ChartSeriesLinksFirstChart(xls);
  ASSERT_NE(chart, nullptr);
  auto& plot = *chart->XlsxChart()->Chart->PlotArea;
  // The file's series: order above its index.
  plot.ChartGroups[0]->Series[0]->Order = 4;
  EXPECT_EQ(chart->AddSeries(0, u"=Data!$C$2:$C$6", u"", u"Second"), 1);
  EXPECT_EQ(plot.ChartGroups[0]->Series[1]->Idx, 5);
  EXPECT_EQ(plot.ChartGroups[0]->Series[1]->Order, 5);
  chart->AddChartGroup(TChartType::Line);
  EXPECT_EQ(chart->AddSeries(1, u"=Data!$B$2:$B$6", u"", u"Third"), 2);
  EXPECT_EQ(chart->AddSeries(1, u"=Data!$C$2:$C$6", u"", u"Fourth"), 3);
  EXPECT_EQ(plot.ChartGroups[1]->Series[0]->Idx, 6);
  EXPECT_EQ(plot.ChartGroups[1]->Series[1]->Idx, 7);

  const auto titles = [&] {
    std::vector<std::string> out;
    for (int32_t s = 0; s < chart->SeriesCount(); ++s)
      out.push_back(U8(chart->GetSeriesLink(s, TChartLinkKind::Title)));
    return out;
  };
  // The first series of the second group, then the last of the first.
  chart->DeleteSeries(2);
  EXPECT_EQ(titles(), (std::vector<std::string>{"=Data!$B$1", "Second", "Fourth"}));
  chart->DeleteSeries(1);
  EXPECT_EQ(titles(), (std::vector<std::string>{"=Data!$B$1", "Fourth"}));
  EXPECT_EQ(plot.ChartGroups[0]->SeriesCount(), 1);
  EXPECT_EQ(plot.ChartGroups[1]->SeriesCount(), 1);
}

}  // namespace
}  // namespace workbook
