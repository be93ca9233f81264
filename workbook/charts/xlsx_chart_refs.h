// What a series of an xlsx chart plots, in the form the BIFF8 charts give it: the references of its
// name, categories and values as formula texts without "=", and the values its caches hold.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_space.h"

namespace workbook {

class IFormulaWorkbook;

// The formula of a reference as text without "=" (nil formula, no tokens or no workbook: empty).
std::u16string XlsxChartFormulaText(const TXlsxChartFormulaRecord* formula, IFormulaWorkbook* workbook);

// Name: the reference's formula or the literal name; categories and values: the formulas (empty for
// literals).
TChartSeriesRefs GetXlsxSeriesRefs(const TXlsxChartSerBaseWithAxis& series, IFormulaWorkbook* workbook);

// One cached point: its index and its value as text (numbers in their shortest form, errors by
// their text).
struct TXlsxCachedPoint {
  int64_t Idx = 0;
  std::u16string Text;
};
// The cached points of the categories (string, numeric, or the first level of a multi-level cache)
// and of the values, in cache order.
std::vector<TXlsxCachedPoint> XlsxCachedCategories(const TXlsxChartSerBaseWithAxis& series);
std::vector<TXlsxCachedPoint> XlsxCachedValues(const TXlsxChartSerBaseWithAxis& series);

// Calls visit for every formula the chart holds: series names, categories, values, bubble sizes,
// custom error bars and label ranges, and the references of titles and labels (chart, axes, data
// labels, trendline labels, display-unit labels, pivot formats). Missing parts are passed over.
void ForEachXlsxChartFormula(TXlsxChartSpace& chart,
                             const std::function<void(TXlsxChartFormulaRecord&)>& visit);
// The same for the formulas of one series (name, categories, values, bubble sizes, error bars, label
// range, its labels and its trendline's label).
void ForEachXlsxSeriesFormula(TXlsxChartSerBaseWithAxis& series,
                              const std::function<void(TXlsxChartFormulaRecord&)>& visit);

}  // namespace workbook
