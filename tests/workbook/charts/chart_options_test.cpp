// The chart option model: ownership and copies, the ordering and hash of chart-group options, the
// default axes, and the option objects built on request from a chart read from a workbook.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "workbook/charts/chart_elements.h"
#include "workbook/charts/xlsx_chart_options.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace workbook {
namespace {

// Counts the live objects of a marker-options subclass, so a test sees what was freed.
int gLiveMarkers = 0;
// Only the default constructor counts up while the destructor always counts down, so objects must
// be made through that constructor or the count drifts. The destructor overrides a virtual one, so
// freeing through a base pointer is counted too. A marker freed twice would push the count below
// zero, and a leaked one would leave it above.
struct TCountedMarker : TChartSeriesMarkerOptions {
  TCountedMarker()
      : TChartSeriesMarkerOptions(nullptr, nullptr, TChartMarkerType::Circle, true, true, 100, 0, 0, false) {
    ++gLiveMarkers;
  }
  ~TCountedMarker() override { --gLiveMarkers; }
};

TEST(ChartOptions, AxisWithoutAxesOwnsDefaultAxes) {
  // Passing null for both axes makes Create build them itself, which is what IsDefaultAxis = 1
  // reports further down.
  IChartAxis axis = TChartAxis::Create(1, nullptr, nullptr);
  EXPECT_EQ(axis->AxisGroup, 1);
  const TCategoryAxis& cat = axis->CategoryAxis();
  EXPECT_EQ(cat.LabelOffset, 100.0);
  EXPECT_EQ(cat.Options, 239);
  EXPECT_EQ(cat.AxisPosition, TChartAxisPos::Bottom);
  EXPECT_EQ(cat.IsDefaultAxis, 1);
  EXPECT_TRUE(cat.Font.HasFont());
  const TValueAxis& val = axis->ValueAxis();
  EXPECT_EQ(val.Options, 31);
  EXPECT_EQ(val.AxisPosition, TChartAxisPos::Left);
  EXPECT_EQ(val.IsDefaultAxis, 1);
  // A given axis is kept as it is.
  auto given = std::make_unique<TValueAxis>();
  // The 7 serves only to recognise this axis later. Create takes ownership, so given is empty
  // after the move and the value has to be read back through mixed.
  given->Max = 7;
  IChartAxis mixed = TChartAxis::Create(0, nullptr, std::move(given));
  EXPECT_EQ(mixed->ValueAxis().Max, 7);
  EXPECT_EQ(mixed->ValueAxis().IsDefaultAxis, 0);
  // The two axes are filled in separately: giving a value axis does not stop the missing category
  // axis from getting its default.
  EXPECT_EQ(mixed->CategoryAxis().IsDefaultAxis, 1);
}

TEST(ChartOptions, GroupsRankByZOrderAndHashAlikeWhenEqual) {
  // bar and line differ in chart type and in the second and fourth arguments but share the ZOrder
  // 3. They still have to be equal and hash alike, so neither Equals nor GetHashCode may look at
  // anything else that differs here.
  IChartOptions bar = TChartGroupOptions::Create(TChartType::Bar, 0, 3, 0, nullptr, nullptr);
  IChartOptions line = TChartGroupOptions::Create(TChartType::Line, 1, 3, 1, nullptr, nullptr);
  IChartOptions pie = TChartGroupOptions::Create(TChartType::Pie, 0, -2, 0, nullptr, nullptr);
  EXPECT_TRUE(bar->Equals(line.get()));
  EXPECT_EQ(bar->GetHashCode(), line->GetHashCode());
  // Null ranks after a group, hence -1. The casts choose between the two overloads, which a bare
  // nullptr could not do.
  EXPECT_EQ(bar->CompareTo(static_cast<const TChartOptions*>(nullptr)), -1);
  EXPECT_EQ(bar->CompareTo(static_cast<const TVadiDazObject*>(nullptr)), -1);
  TChartSeriesPieOptions other(0);
  EXPECT_FALSE(bar->Equals(&other));
  EXPECT_FALSE(bar->Equals(pie.get()));
  // The result is a sign and not the difference: -2 against 3 gives -1, not -5.
  EXPECT_EQ(pie->CompareTo(bar.get()), -1);
  EXPECT_EQ(bar->CompareTo(pie.get()), 1);
  // The hash is MurmurHash3 of the ZOrder as a little-endian 64-bit integer: a sign-extended -2
  // differs from the 32-bit pattern hashed alone.
  EXPECT_NE(pie->GetHashCode(), bar->GetHashCode());
  std::vector<IChartOptions> list = {bar, pie, line};
  // The comparer has to agree with CompareTo, so pie with ZOrder -2 moves ahead of the two groups
  // with 3.
  std::stable_sort(list.begin(), list.end(), TChartOptionsComparer());
  EXPECT_EQ(list[0], pie);
  // A copy of a group keeps its kind and its own series options.
  auto seriesOptions =
      std::make_unique<TChartSeriesOptions>(-1, nullptr, nullptr, nullptr, nullptr, nullptr, false);
  IChartOptions withOptions =
      TChartGroupOptions::Create(TChartType::Area, 0, 1, 0, std::move(seriesOptions), nullptr);
  IChartOptions copy = withOptions->Clone();
  EXPECT_EQ(copy->GetChartType(), TChartType::Area);
  // These are addresses: equal ones would mean that both groups hold the same series options.
  EXPECT_NE(copy->GetSeriesOptions(), withOptions->GetSeriesOptions());
}

TEST(ChartOptions, OwnedPartsAreFreedOnceAndNeverShared) {
  {
    // The options take over the marker and the misc part, so from here on the live count follows
    // the lifetime of their holder.
    auto options = std::make_unique<TChartSeriesOptions>(
        -1, TChartSeriesFillOptions::Create(nullptr, nullptr, true, false), nullptr, nullptr,
        std::make_unique<TCountedMarker>(), std::make_unique<TChartSeriesMiscOptions>(true, false, false),
        false);
    EXPECT_EQ(gLiveMarkers, 1);
    // Copies of the marker are plain marker options; the counted original is freed by its holder.
    auto copy = options->Clone();
    EXPECT_NE(copy->GetMarker(), options->GetMarker());
    EXPECT_NE(copy->GetMisc(), options->GetMisc());
    // Fill compares equal in the copy, in contrast to marker and misc, whose addresses must
    // differ.
    EXPECT_EQ(copy->Fill, options->Fill);
    // The new marker exists before the old one is released, so the count goes from 1 to 2 and back
    // to 1.
    options->SetMarker(std::make_unique<TCountedMarker>());
    EXPECT_EQ(gLiveMarkers, 1);
    // The list replaces and frees what an index held; TryGet(-1) gives the series' own options.
    TSeriesOptionsList list;
    // The list files the options under their PointIndex, here -1. The local pointer is empty
    // afterwards, so the later checks go through the list.
    list.Add(std::move(options));
    // A null entry is ignored, which is why Count is 2 and not 3 below.
    list.Add(nullptr);
    list.Add(std::make_unique<TChartSeriesOptions>(2, nullptr, nullptr, nullptr,
                                                   std::make_unique<TCountedMarker>(), nullptr, false));
    EXPECT_EQ(gLiveMarkers, 2);
    // The replacement has no marker, so the count falls from 2 to 1 as the old entry for index 2
    // is freed.
    list.Set(2, std::make_unique<TChartSeriesOptions>(2, nullptr, nullptr, nullptr, nullptr, nullptr, false));
    EXPECT_EQ(gLiveMarkers, 1);
    EXPECT_EQ(list.Count(), 2);
    ASSERT_NE(list.TryGet(-1), nullptr);
    EXPECT_EQ(list.TryGet(-1)->PointIndex, -1);
    EXPECT_EQ(list.TryGet(5), nullptr);
  }
  // This check stands outside the block because list and copy must be destroyed before the count
  // can reach zero.
  EXPECT_EQ(gLiveMarkers, 0);
}

TEST(ChartOptions, CopiesOfLabelsFramesAndTrendlinesAreTheirOwn) {
  IDataLabel label = TDataLabel::Create();
  auto options = std::make_unique<TDataLabelOptions>();
  options->ShowValue = true;
  label->SetLabelOptions(std::move(options));
  // The argument copies the current options before the call replaces them, so the label is given a
  // duplicate of what it is about to release and ShowValue stays true.
  label->SetLabelOptions(std::make_unique<TDataLabelOptions>(*label->GetLabelOptions()));
  label->TextOptions = TChartTextOptions::Create();
  label->TextOptions->TextFill =
      TChartFillOptions::CreateFromColor(TUIColor::FromRgb(0x11, 0x22, 0x33), true);
  IDataLabel copy = label->Clone();
  copy->GetLabelOptions()->ShowValue = false;
  EXPECT_TRUE(label->GetLabelOptions()->ShowValue);
  // The copy goes all the way down: text options and fill are new objects, while the shape fill
  // inside still compares equal by content.
  EXPECT_NE(copy->TextOptions, label->TextOptions);
  EXPECT_NE(copy->TextOptions->TextFill, label->TextOptions->TextFill);
  EXPECT_TRUE(copy->TextOptions->TextFill->GetShapeFill()->Equals(
      label->TextOptions->TextFill->GetShapeFill().get()));

  IChartFrameOptions frame = TChartFrameOptions::Create(nullptr, nullptr, true);
  frame->HasShapeProperties = true;
  IChartFrameOptions frameCopy = frame->Clone();
  // HasShapeProperties does not travel with Clone, whereas InvertIfNegative, given to Create as
  // true, does.
  EXPECT_FALSE(frameCopy->HasShapeProperties);
  EXPECT_TRUE(frameCopy->InvertIfNegative);

  IChartTrendline trendline = TChartTrendline::Create();
  TChartTrendlineLabel l;
  l.NumberFormat = u"0.0";
  // A label is copied on the way in and on the way out, so editing got does not reach the
  // trendline. To change a label, set it again.
  trendline->SetLabel(&l);
  auto got = trendline->GetLabel();
  got->NumberFormat = u"changed";
  EXPECT_EQ(trendline->GetLabel()->NumberFormat, u"0.0");
  // Both temporaries live until the end of the statement, so different addresses prove two
  // separate copies and not one reused block of memory.
  EXPECT_NE(trendline->GetLabel().get(), trendline->GetLabel().get());
  trendline->SetLabel(nullptr);
  EXPECT_EQ(trendline->GetLabel(), nullptr);

  TChartPlotAreaLayout layout;
  layout.Position = TChartPlotAreaPosition::Manual;
  layout.Rectangle = {0.1,
                      0.2,
                      0.5,
                      0.5,
                      TChartLayoutMode::Edge,
                      TChartLayoutMode::Edge,
                      TChartLayoutMode::Factor,
                      TChartLayoutMode::Factor};
  auto plot = std::make_shared<TChartPlotArea>(nullptr, layout, 3);
  plot->InnerRectangle.X = 0.4;
  IChartPlotArea plotCopy = plot->Clone();
  EXPECT_EQ(plotCopy->Layout.Rectangle, layout.Rectangle);
  // Clone keeps the layout and the option value but starts with an empty InnerRectangle, so the
  // 0.4 set above must not appear.
  EXPECT_EQ(plotCopy->InnerRectangle, TChartRelativeRectangle::Empty());
  EXPECT_EQ(plotCopy->PlotAreaOption, 3);
  EXPECT_FALSE(plotCopy->Layout.IsAutomatic());
  // A manual position alone is not enough: with a width of zero the layout counts as automatic
  // again.
  layout.Rectangle.Width = 0;
  EXPECT_TRUE(layout.IsAutomatic());
}

TEST(ChartOptions, SeriesSettersFreeWhatTheyReplace) {
  IChartSeries series = TChartSeries::Create();
  EXPECT_EQ(series->GetXErrorBars(), nullptr);
  EXPECT_NE(series->GetLegendOptions(), nullptr);
  // Each call builds a new object because the setters take ownership, so one instance could not
  // serve three calls.
  auto bars = [] {
    return std::make_unique<TChartErrorBars>(TChartErrorBarDirection::X, TChartErrorBarBarType::Both,
                                             TChartErrorBarErrorType::FixedValue, true, 1.0, nullptr, u"",
                                             std::vector<TCellValue>(), u"", std::vector<TCellValue>());
  };
  series->SetYErrorBars(bars());
  // The raw pointer stays valid only while nobody replaces the Y bars. Comparing it after two X
  // assignments shows that the two slots are independent.
  const TChartErrorBars* y = series->GetYErrorBars();
  series->SetXErrorBars(bars());
  series->SetXErrorBars(bars());
  EXPECT_EQ(series->GetYErrorBars(), y);
  auto legend = std::make_unique<TLegendOptionsList>();
  legend->Add(0, std::make_unique<TLegendEntryOptions>(true, nullptr));
  // A second entry for the same index replaces the first, so Deleted reads false at the end, and
  // the null given for index 1 leaves no entry there.
  legend->Add(0, std::make_unique<TLegendEntryOptions>(false, nullptr));
  legend->Add(1, nullptr);
  series->SetLegendOptions(std::move(legend));
  ASSERT_NE(series->GetLegendOptions()->TryGet(0), nullptr);
  EXPECT_FALSE(series->GetLegendOptions()->TryGet(0)->Deleted);
  EXPECT_EQ(series->GetLegendOptions()->TryGet(1), nullptr);
}

TEST(ChartOptions, RectanglesAndDrawingValuesRefuseTheWrongRead) {
  NullableTChartRelativeRectangle r;
  EXPECT_THROW(r.Value(), std::logic_error);
  // An unset rectangle reads as -1 in its fields and Automatic in its modes. That differs from an
  // assigned Empty rectangle, which is a real value with X = 0.
  const TChartRelativeRectangle unset = r.ValueOrUnset();
  EXPECT_EQ(unset.X, -1.0);
  EXPECT_EQ(unset.Height, -1.0);
  EXPECT_EQ(unset.WidthMode, TChartLayoutMode::Automatic);
  r.Assign(TChartRelativeRectangle::Empty());
  EXPECT_EQ(r.Value().X, 0.0);
  r.Clear();
  EXPECT_TRUE(r.IsNull());

  const TDrawingValue number = TDrawingValue::FromCellValue(TCellValue::FromNumber(2));
  EXPECT_EQ(number.AsCellValue().AsNumber(), 2);
  // The message is compared as well as the type, hence the explicit try. FAIL makes the test fail
  // if the read does not throw.
  try {
    (void)number.AsRichString();
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(),
              u"The TCellValue contains a CellValue and it can't be automatically converted to "
              u"DrawingRichString");
  }
  // A default value holds no cell value either, so the cell read throws here too.
  EXPECT_THROW((void)TDrawingValue().AsCellValue(), EVadiDazCoreException);
  const auto values =
      TDrawingValue::FromCellValues({TCellValue::FromNumber(1), TCellValue::FromString(u"a")});
  ASSERT_EQ(values.size(), 2u);
  EXPECT_TRUE(values[1].IsCellValue());
  EXPECT_TRUE(TDrawingValue::FromRichString(TDrawingRichString::CreateFromText(u"x")).IsRichString());
}

// The options built from the charts of the generated workbook (LibreOffice's copy): the bar chart's
// labels and legend, the line chart's trendline, error bars, marker and value axis.
TEST(ChartOptions, BuiltOnRequestFromAReadChart) {
  const auto path =
      std::filesystem::path(CHARTS_TESTS) / ".." / ".." / "fixtures" / "xlsx_charts" / "charts-lo.xlsx";
  TXlsFile xls;
  xls.Open(path.string());
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  // ASSERT is used because the next lines index both charts and would read past the end of a
  // shorter list.
  ASSERT_GE(sheet.XlsxCharts.size(), 2u);
  const TXlsxChartSpace& bar = *sheet.XlsxCharts[0];
  const TXlsxChartSpace& line = *sheet.XlsxCharts[1];

  ASSERT_TRUE(bar.Chart->Legend);
  EXPECT_EQ(XlsxChartLegendOptions(*bar.Chart->Legend)->Placement, TChartLegendPlacement::Right);
  const auto& barSeries = *bar.Chart->PlotArea->ChartGroups[0]->Series[0];
  ASSERT_TRUE(barSeries.DLbls);
  IDataLabel label = XlsxChartDataLabelOptions(*barSeries.DLbls);
  EXPECT_TRUE(label->GetLabelOptions()->ShowValue);
  EXPECT_FALSE(label->GetLabelOptions()->ShowPercentage);

  const TXlsxChartPlotArea& plot = *line.Chart->PlotArea;
  // The cast to a reference throws if the first series is of another kind, so the test stops here
  // and does not go on with a wrong type.
  const auto& first = dynamic_cast<const TXlsxChartLineSer&>(*plot.ChartGroups[0]->Series[0]);
  // The range B2:B5 covers four rows, hence four values. The formula workbook is handed over along
  // with the series.
  IChartSeries series = XlsxChartSeriesOptions(first, 0, &xls.FormulaWorkbook());
  EXPECT_EQ(series->ValuesFormula, u"Sheet1!$B$2:$B$5");
  ASSERT_EQ(series->Values.size(), 4u);
  EXPECT_EQ(series->Values[1].AsNumber(), 12);
  EXPECT_EQ(series->Categories.size(), 4u);
  EXPECT_EQ(series->TitleValue.AsStringValue(), u"North");
  ASSERT_NE(series->GetYErrorBars(), nullptr);
  EXPECT_EQ(series->GetXErrorBars(), nullptr);
  EXPECT_EQ(series->GetYErrorBars()->ErrorType, TChartErrorBarErrorType::FixedValue);
  EXPECT_EQ(series->GetYErrorBars()->BarType, TChartErrorBarBarType::Both);
  EXPECT_EQ(series->GetYErrorBars()->Value, 1.0);
  const TChartSeriesOptions* whole = series->Options().TryGet(-1);
  ASSERT_NE(whole, nullptr);
  ASSERT_NE(whole->GetMarker(), nullptr);
  EXPECT_EQ(whole->GetMarker()->MarkerType, TChartMarkerType::Circle);
  // Marker sizes are held multiplied by 20, so a size of 7 becomes 140.
  EXPECT_EQ(whole->GetMarker()->Size, 7 * 20);
  ASSERT_TRUE(first.Trendline);
  EXPECT_EQ(XlsxChartTrendlineOptions(*first.Trendline)->TrendlineType, TChartTrendlineType::Linear);

  const auto axes = XlsxChartAxesOptions(plot);
  ASSERT_EQ(axes.size(), 1u);
  const TValueAxis& value = axes[0]->ValueAxis();
  EXPECT_EQ(value.IsDefaultAxis, 0);
  EXPECT_EQ(value.Min, 0);
  EXPECT_EQ(value.Max, 100);
  EXPECT_EQ(value.CrossesAt, 5.5);
  // Minimum, maximum and crossing point all have explicit values, so their automatic bits must be
  // clear. The mask leaves the other option bits out of the check.
  EXPECT_EQ(
      value.Options & (ValueAxisOption::AutoMin | ValueAxisOption::AutoMax | ValueAxisOption::AutoCross), 0);
  EXPECT_EQ(axes[0]->CategoryAxis().IsDefaultAxis, 0);
  const auto groups = XlsxChartGroupOptions(plot);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->GetChartType(), TChartType::Line);
}

}  // namespace
}  // namespace workbook
