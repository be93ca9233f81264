/*
 * Builds the default axes, completes an axis pair and copies the legend and the plot area. The
 * TChartAxis constructor calls CreateDefault for a side it was not given, so its accessors can
 * return references; IsDefaultAxis then tells a filled-in axis from a supplied one. Both Clone
 * functions copy the frame behind its handle, so changing the frame of a copy leaves the source
 * alone.
 */
#include "workbook/charts/chart_elements.h"

namespace workbook {

TChartSeries::TChartSeries()
    : options_(std::make_unique<TSeriesOptionsList>()),
      legendOptions_(std::make_unique<TLegendOptionsList>()) {}

void TBaseAxis::SetDefaults(TChartAxisPos position) {
  Font.ResetToDefault();
  AxisPosition = position;
}

std::unique_ptr<TCategoryAxis> TCategoryAxis::CreateDefault() {
  auto axis = std::make_unique<TCategoryAxis>();
  axis->SetDefaults(TChartAxisPos::Bottom);
  axis->LabelOffset = 100.0;
  axis->Options = 0xFF & ~CategoryAxisOption::DateAxis;
  return axis;
}

std::unique_ptr<TValueAxis> TValueAxis::CreateDefault() {
  auto axis = std::make_unique<TValueAxis>();
  axis->SetDefaults(TChartAxisPos::Left);
  axis->Options = ValueAxisOption::AutoMin | ValueAxisOption::AutoMax | ValueAxisOption::AutoMajor |
                  ValueAxisOption::AutoMinor | ValueAxisOption::AutoCross;
  return axis;
}

TChartAxis::TChartAxis(int32_t axisGroup, std::unique_ptr<TCategoryAxis> category,
                       std::unique_ptr<TValueAxis> value)
    : AxisGroup(axisGroup), category_(std::move(category)), value_(std::move(value)) {
  if (!category_) {
    category_ = TCategoryAxis::CreateDefault();
    category_->IsDefaultAxis = 1;
  }
  if (!value_) {
    value_ = TValueAxis::CreateDefault();
    value_->IsDefaultAxis = 1;
  }
}

IChartLegend TChartLegend::Clone() const {
  auto copy = std::make_shared<TChartLegend>(*this);
  // The copy constructor leaves both legends on one frame until this line; a null frame stays
  // null.
  if (Frame) copy->Frame = Frame->Clone();
  return copy;
}

bool TChartPlotAreaLayout::IsAutomatic() const {
  // Width 0.5 with height 0 gives true even for Manual.
  return Position != TChartPlotAreaPosition::Manual || Rectangle.WidthMode == TChartLayoutMode::Automatic ||
         Rectangle.HeightMode == TChartLayoutMode::Automatic || Rectangle.Width == 0 || Rectangle.Height == 0;
}

IChartPlotArea TChartPlotArea::Clone() const {
  return std::make_shared<TChartPlotArea>(Frame ? Frame->Clone() : nullptr, Layout, PlotAreaOption);
}

}  // namespace workbook
