// The services the chart interface edits an xlsx chart's model with: a group added with a pair of
// axes of its own, and series numbered after every other.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "workbook/charts/xlsx_chart_series.h"
#include "workbook/charts/xlsx_chart_space.h"

namespace workbook {
namespace {

std::unique_ptr<TXlsxChartAxis> Axis(TChartAxisType kind, int64_t id) {
  auto axis = std::make_unique<TXlsxChartAxis>(kind);
  axis->AxId = id;
  return axis;
}

// Each new group of a kind plotted on axes gets two new axes with ids above every axis there is,
// crossing each other; a pie group gets none.
TEST(XlsxChartEditing, GroupsAddedWithAxesOfTheirOwn) {
  TXlsxChartPlotArea plot;
  plot.Axes.push_back(Axis(TChartAxisType::Category, 50));
  plot.Axes.push_back(Axis(TChartAxisType::Value, 7));
  struct TCase {
    TChartType Kind;
    const char16_t* Element;
    bool Axes;
    TChartAxisType First;
  };
  const TCase cases[] = {
      {TChartType::Line, u"lineChart", true, TChartAxisType::Category},
      {TChartType::Pie, u"pieChart", false, TChartAxisType::Category},
      {TChartType::Scatter, u"scatterChart", true, TChartAxisType::Value},
      {TChartType::Bubble, u"bubbleChart", true, TChartAxisType::Value},
  };
  int64_t next = 51;
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    const size_t axes = plot.Axes.size();
    TXlsxChartDefinition& group = plot.AddGroupWithAxes(c.Kind, c.Element);
    EXPECT_EQ(&group, plot.ChartGroups.back().get());
    EXPECT_EQ(group.Kind, c.Kind);
    EXPECT_EQ(group.Element, c.Element);
    if (!c.Axes) {
      EXPECT_TRUE(group.AxisIds.empty());
      EXPECT_EQ(plot.Axes.size(), axes);
      continue;
    }
    ASSERT_EQ(plot.Axes.size(), axes + 2);
    const TXlsxChartAxis& first = *plot.Axes[axes];
    const TXlsxChartAxis& second = *plot.Axes[axes + 1];
    EXPECT_EQ(group.AxisIds, (std::vector<int64_t>{next, next + 1}));
    EXPECT_EQ(first.AxId, next);
    EXPECT_EQ(second.AxId, next + 1);
    EXPECT_EQ(first.Kind, c.First);
    EXPECT_EQ(second.Kind, TChartAxisType::Value);
    EXPECT_EQ(first.CrossAx, second.AxId);
    EXPECT_EQ(second.CrossAx, first.AxId);
    EXPECT_EQ(first.AxPos, 3);
    EXPECT_EQ(second.AxPos, 0);
    EXPECT_NE(first.Scaling, nullptr);
    EXPECT_NE(second.Scaling, nullptr);
    EXPECT_EQ(plot.AxisIndexById(next), static_cast<int32_t>(axes));
    next += 2;
  }
}

// A new series takes an index and an order above those of every series of its group, whichever of the
// two is larger.
TEST(XlsxChartEditing, SeriesAddedAfterEveryOther) {
  struct TCase {
    std::vector<std::pair<int64_t, int64_t>> Series;  // idx, order
    int64_t Next;
  };
  const TCase cases[] = {
      {{}, 0},
      {{{0, 0}, {1, 1}}, 2},
      {{{0, 5}, {3, 1}}, 6},
      {{{9, 2}}, 10},
  };
  for (const TCase& c : cases) {
    TXlsxChartDefinition group(TChartType::Bar, u"barChart");
    for (const auto& [idx, order] : c.Series) {
      auto s = std::make_unique<TXlsxChartBarSer>();
      s->Idx = idx;
      s->Order = order;
      group.Series.push_back(std::move(s));
    }
    TXlsxChartSerBaseWithAxis& added = group.AddSeries();
    EXPECT_EQ(added.Idx, c.Next);
    EXPECT_EQ(added.Order, c.Next);
    EXPECT_NE(dynamic_cast<TXlsxChartBarSer*>(&added), nullptr);
    EXPECT_EQ(group.SeriesCount(), static_cast<int32_t>(c.Series.size()) + 1);
  }
}

}  // namespace
}  // namespace workbook
