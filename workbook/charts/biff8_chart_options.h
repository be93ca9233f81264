// The option objects of a BIFF8 chart, built on request from its typed records: a series as data with
// its per-point options (DATAFORMAT) and legend entries (LEGENDEXCEPTION), its data labels (TEXT with
// their manual layout), the chart groups, the axes of each axis group, the legend with its manual
// layout (CRTLAYOUT12), the 3-D view and the plot area's layout. Fills carry the colours of the
// AREAFORMAT records; lines, fonts and DrawingML shape properties stay with the records (those parts
// of the objects are empty). Loading calls none of these.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/charts/chart_elements.h"
#include "workbook/charts/chart_records.h"
#include "workbook/charts/chart_typed_records.h"

namespace workbook {

class IFormulaWorkbook;

// Formulas as texts without "=" (empty without a workbook) and the literal title; values holds what
// the values link resolves to (the chart keeps no values of its own). One options entry for each
// DATAFORMAT of the series (index -1 for the whole series).
IChartSeries Biff8ChartSeriesOptions(const TChartSeriesRecord& series, IFormulaWorkbook* workbook,
                                     std::vector<TCellValue> values);
// The labels of the series as a whole: the TEXT linked to its data labels (0-based series index of its
// DATAFORMAT) with its manual layout, else the switches of the ATTACHEDLABEL of its own DATAFORMAT;
// nil when it has neither.
IDataLabel Biff8ChartDataLabelOptions(const TChartRecordList& chart, const TChartSeriesRecord& series,
                                      int32_t seriesIndex);
// The trendline an auxiliary series describes (its SERAUXTREND); nil for any other series.
IChartTrendline Biff8ChartTrendlineOptions(const TChartSeriesRecord& auxiliary, IFormulaWorkbook* workbook);
// The groups (CHARTFORMAT) in document order: their kind, ZOrder their drawing order, AxisGroup that
// of the AXISPARENT holding them.
std::vector<IChartOptions> Biff8ChartGroupOptions(const TChartRecordList& chart);
// One axis pair for each AXISPARENT; a missing axis is a default one.
std::vector<IChartAxis> Biff8ChartAxesOptions(const TChartRecordList& chart);
// Nil without a LEGEND.
IChartLegend Biff8ChartLegendOptions(const TChartRecordList& chart);
// Nil without a CHART3D.
IChart3DOptions Biff8Chart3DOptions(const TChartRecordList& chart);
// The CRTLAYOUT12A that places the plot area: the inner plot area's, else the outer one's; nil without
// one.
const TCrtLayout12ARecord* PlotAreaLayoutRecord(const TChartRecordList& chart);
// The plot area placed by that layout when it is manual, else automatic.
IChartPlotArea Biff8ChartPlotAreaOptions(const TChartRecordList& chart);
// A manual layout of a legend or a text: its rectangle, or no value when its position is automatic.
NullableTChartRelativeRectangle Biff8ManualLayout(const TCrtLayout12Record* layout);

}  // namespace workbook
