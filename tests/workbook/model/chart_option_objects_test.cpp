// The option objects the chart interface hands out: built from the stored chart on request, afresh
// each time, for the charts of parts.xls and parts.xlsx (tests/fixtures/edits/make_parts.py) and the
// manual legend layouts of a real .xls file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/charts/chart_elements.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using tess_test::U8;

std::shared_ptr<IExcelChart> FirstChart(TXlsFile& xls) {
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i)
    if (std::shared_ptr<IExcelChart> chart = xls.GetChart(i, u"")) return chart;
  return nullptr;
}

class ChartOptionObjects : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + GetParam());
    xls.SetActiveSheet(1);
    chart = FirstChart(xls);
    ASSERT_NE(chart, nullptr);
  }
  TXlsFile xls;
  std::shared_ptr<IExcelChart> chart;
};

// The series as data: its links as formulas, its values, its group and the options of the whole
// series; every request builds new objects.
TEST_P(ChartOptionObjects, SeriesAsData) {
  const IChartSeries series = chart->GetSeriesOptions(0);
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(U8(series->ValuesFormula), "Data!$B$2:$B$6");
  EXPECT_EQ(U8(series->CategoriesFormula), "Data!$A$2:$A$6");
  EXPECT_EQ(U8(series->TitleFormula).rfind("Data!$B$1", 0), 0u);
  std::vector<double> values;
  for (const TCellValue& v : series->Values) values.push_back(v.AsNumber());
  EXPECT_EQ(values, (std::vector<double>{3, 5, 2, 8, 4}));
  EXPECT_EQ(series->ChartGroupIndex, 0);
  EXPECT_EQ(series->SeriesIndex, 0);
  EXPECT_NE(series->Options().TryGet(-1), nullptr);
  EXPECT_NE(chart->GetSeriesOptions(0), series);
  EXPECT_THROW(chart->GetSeriesOptions(1), EVadiDazException);
  EXPECT_THROW(chart->GetSeriesDataLabels(-1), EVadiDazException);
  EXPECT_TRUE(chart->GetSeriesTrendlines(0).empty());
}

// The chart's groups, axes, legend and plot area.
TEST_P(ChartOptionObjects, GroupsAxesLegendAndPlotArea) {
  const std::vector<IChartOptions> groups = chart->GetChartOptions();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->GetChartType(), TChartType::Bar);
  EXPECT_EQ(groups[0]->AxisGroup, 0);
  const std::vector<IChartAxis> axes = chart->GetChartAxes();
  ASSERT_EQ(axes.size(), 1u);
  EXPECT_EQ(axes[0]->AxisGroup, 0);
  EXPECT_EQ(axes[0]->CategoryAxis().IsDefaultAxis, 0) << "the chart's own category axis";
  EXPECT_EQ(axes[0]->ValueAxis().IsDefaultAxis, 0) << "the chart's own value axis";
  const IChartPlotArea plot = chart->GetPlotArea();
  ASSERT_NE(plot, nullptr);
  EXPECT_NE(chart->GetPlotArea(), plot);
  EXPECT_EQ(chart->Get3DOptions(), nullptr);
  EXPECT_EQ(chart->GetWall(TChartWall::Floor), nullptr);
  // A new series shows in the next request.
  chart->AddSeries(0, u"=Data!$C$2:$C$6", u"", u"Price");
  EXPECT_EQ(U8(chart->GetSeriesOptions(1)->ValuesFormula), "Data!$C$2:$C$6");
}

INSTANTIATE_TEST_SUITE_P(Parts, ChartOptionObjects, ::testing::Values("parts.xls", "parts.xlsx"));

// trend.xls (tests/fixtures/edits/make_trend.py, saved by LibreOffice) and its xlsx source model: the
// first series has a linear trendline, the first two show their values as labels.
TEST(ChartOptionObjectsReal, TrendlinesAndLabelsOfABiff8Chart) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/trend.xls");
  xls.SetActiveSheet(1);
  const std::shared_ptr<IExcelChart> chart = FirstChart(xls);
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(chart->SeriesCount(), 3);
  const std::vector<IChartTrendline> trendlines = chart->GetSeriesTrendlines(0);
  ASSERT_EQ(trendlines.size(), 1u);
  EXPECT_EQ(trendlines[0]->TrendlineType, TChartTrendlineType::Linear);
  EXPECT_FALSE(trendlines[0]->Intercept.has_value());
  EXPECT_FALSE(trendlines[0]->DisplayEquation);
  EXPECT_TRUE(chart->GetSeriesTrendlines(1).empty());
  for (int32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const IDataLabel labels = chart->GetSeriesDataLabels(s);
    if (s == 2) {
      EXPECT_TRUE(labels == nullptr || !labels->GetLabelOptions()->ShowValue);
      continue;
    }
    ASSERT_NE(labels, nullptr);
    ASSERT_NE(labels->GetLabelOptions(), nullptr);
    EXPECT_TRUE(labels->GetLabelOptions()->ShowValue);
    EXPECT_FALSE(labels->GetLabelOptions()->ShowSeriesName);
  }
}

// 49581.xls: two of its embedded charts place their legends by a manual layout (CRTLAYOUT12, edge
// mode), the others leave theirs automatic.
TEST(ChartOptionObjectsReal, LegendLayoutsOfAnXlsFile) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/real/poi/test-data/spreadsheet/49581.xls");
  int32_t manual = 0, automatic = 0;
  for (int32_t sheet = 1; sheet <= xls.GetSheetCount(); ++sheet) {
    xls.SetActiveSheet(sheet);
    std::vector<std::shared_ptr<IExcelChart>> charts;
    if (xls.GetChartSheetFlag() == 1) charts.push_back(xls.GetChart(0, u""));
    for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) charts.push_back(xls.GetChart(i, u""));
    for (const std::shared_ptr<IExcelChart>& chart : charts) {
      const IChartLegend legend = chart ? chart->GetLegend() : nullptr;
      if (!legend) continue;
      if (!legend->GetManualLayout().HasValue()) {
        ++automatic;
        continue;
      }
      ++manual;
      const TChartRelativeRectangle& r = legend->GetManualLayout().Value();
      EXPECT_NEAR(r.X, 0.000314815, 1e-8);
      EXPECT_NEAR(r.Y, 0.0959157, 1e-6);
      EXPECT_NEAR(r.Width, 0.159259, 1e-6);
      EXPECT_NEAR(r.Height, 0.982515, 1e-6);
      EXPECT_EQ(r.XMode, TChartLayoutMode::Edge);
      EXPECT_EQ(r.HeightMode, TChartLayoutMode::Edge);
    }
  }
  EXPECT_EQ(manual, 2);
  EXPECT_GE(automatic, 6);
}

}  // namespace
}  // namespace workbook
