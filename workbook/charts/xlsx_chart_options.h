// The option objects of an xlsx chart, built on request from its stored chart model: a series as
// data with its per-point options and error bars, trendlines, data labels, the legend, the axes of
// each axis group, the chart groups and the 3-D view. Shape properties stay with the stored model
// (kept as XML): fills and lines of the objects built here are empty. Loading calls none of these.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/charts/chart_elements.h"
#include "workbook/charts/xlsx_chart_space.h"

namespace workbook {

class IFormulaWorkbook;

// Formulas as texts without "=" (empty without a workbook), cached values in cache order, one
// options entry per data point (index 0 up to the largest 32-bit index) and one at -1 for the series.
IChartSeries XlsxChartSeriesOptions(const TXlsxChartSerBaseWithAxis& series, int32_t chartGroupIndex,
                                    IFormulaWorkbook* workbook);
std::unique_ptr<TChartErrorBars> XlsxChartErrorBarsOptions(const TXlsxChartErrBars& bars,
                                                           IFormulaWorkbook* workbook);
IChartTrendline XlsxChartTrendlineOptions(const TXlsxChartTrendline& trendline);
// A trendline label made from its option object: its number format and whether that is linked to the
// source (the label's other parts stay unset).
std::unique_ptr<TXlsxChartTrendlineLbl> XlsxTrendlineLabelFromOptions(const TChartTrendlineLabel& label);
// The shared settings of a dLbls element as a data label; show flags not given read false.
IDataLabel XlsxChartDataLabelOptions(const TXlsxChartDLbls& labels);
IChartLegend XlsxChartLegendOptions(const TXlsxChartLegend& legend);
// One axis pair for each distinct pair of axis ids the groups name, in group order; the first is
// axis group 0. A missing axis is a default one.
std::vector<IChartAxis> XlsxChartAxesOptions(const TXlsxChartPlotArea& plotArea);
// The groups in document order: ZOrder their position, AxisGroup the axis group of their axes.
std::vector<IChartOptions> XlsxChartGroupOptions(const TXlsxChartPlotArea& plotArea);
IChart3DOptions XlsxChart3DOptions(const TXlsxChartView3D& view);
// The plot area placed by its manual layout (inner or outer as the layout's target says), else
// automatic.
IChartPlotArea XlsxChartPlotAreaOptions(const TXlsxChartPlotArea& plotArea);
// A wall or the floor (its fill and line stay with the stored model).
std::unique_ptr<TChartWallOptions> XlsxChartWallOptions(const TXlsxChartSurface& wall);
TChartRelativeRectangle XlsxChartLayoutRectangle(const TXlsxChartManualLayout& layout);

}  // namespace workbook
