/*
 * Reads the typed records of a chart, without changing them, to tell what its series plot and in
 * which order. The links among a series' children are turned into text by formula conversion or,
 * for a literal title, by reading the stored text. The plot order comes from the whole-series
 * format among the same children.
 */
#include "workbook/charts/chart_series_refs.h"

#include <algorithm>
#include <climits>

#include "workbook/charts/chart_typed_records.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/token_list.h"

namespace workbook {

std::u16string ChartAIFormulaText(const TChartAIRecord& ai, IFormulaWorkbook* workbook) {
  if (!ai.Formula || !workbook) return {};
  TFormulaTextOptions options;
  options.NoEquals = true;
  std::u16string text =
      TFormulaConvertInternalToText::TokensToText(*ai.Formula, 0, 0, workbook, nullptr, options);
  // Strips a leading "=" that is still there, so callers can rely on text without one.
  if (!text.empty() && text.front() == u'=') text.erase(0, 1);
  return text;
}

TChartSeriesRefs GetSeriesRefs(const TChartSeriesRecord& series, IFormulaWorkbook* workbook) {
  TChartSeriesRefs refs;
  const TChartRecordList* children = series.Children();
  if (!children) return refs;
  for (const auto& record : children->Records()) {
    auto* ai = dynamic_cast<const TChartAIRecord*>(record.get());
    if (!ai) continue;
    // Stays empty for other reference types and for literal values or categories. It is assigned
    // all the same, so the last AI of a kind decides.
    std::u16string text;
    if (ai->ReferenceType == TChartAIRecord::RefFormula) {
      text = ChartAIFormulaText(*ai, workbook);
    } else if (ai->ReferenceType == TChartAIRecord::RefLiteral && ai->LinkKind == TChartAIRecord::LinkTitle) {
      text = ai->GetText(workbook, children);
    }
    switch (ai->LinkKind) {
      case TChartAIRecord::LinkTitle:
        refs.Name = text;
        break;
      case TChartAIRecord::LinkValues:
        refs.Values = text;
        break;
      case TChartAIRecord::LinkCategories:
        refs.Categories = text;
        break;
      default:
        break;
    }
  }
  return refs;
}

std::vector<const TChartSeriesRecord*> SeriesInPlotOrder(const TChartCache& cache) {
  std::vector<std::pair<int32_t, const TChartSeriesRecord*>> keyed;
  for (const TChartSeriesRecord* series : cache.Series.Items()) {
    // The largest key puts a series without a whole-series format at the end.
    int32_t key = INT32_MAX;
    if (const TChartRecordList* children = series->Children())
      for (const auto& record : children->Records())
        if (auto* format = dynamic_cast<const TChartDataFormatRecord*>(record.get());
            format && format->PointIndex() == -1) {
          key = format->SeriesNumber();
          // The first whole-series format decides; formats of single points are passed over.
          break;
        }
    keyed.emplace_back(key, series);
  }
  // Must be stable to keep cache order among equal keys: keys 2, none, 0, 2 give the third, first,
  // fourth and second series.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const TChartSeriesRecord*> ordered;
  ordered.reserve(keyed.size());
  for (const auto& k : keyed) ordered.push_back(k.second);
  return ordered;
}

}  // namespace workbook
