// What a series of a BIFF8 chart plots: the references of its title, categories and values.
#pragma once

#include <string>
#include <vector>

namespace workbook {

class IFormulaWorkbook;
class TChartSeriesRecord;
class TChartAIRecord;
class TChartCache;

struct TChartSeriesRefs {
  std::u16string Name;        // the title's formula, or its literal text
  std::u16string Categories;  // formula texts without "="; empty when the link is not a formula
  std::u16string Values;
};

// The link text of an AI: its formula as text without "=" (nil workbook or no tokens: empty).
std::u16string ChartAIFormulaText(const TChartAIRecord& ai, IFormulaWorkbook* workbook);

// The references of a series from the AI records among its children (by link kind); a title linked
// to literal text gives the text of the last SERIESTEXT among them.
TChartSeriesRefs GetSeriesRefs(const TChartSeriesRecord& series, IFormulaWorkbook* workbook);

// The series of a chart's cache in plot order: by the series number of each series' own DATAFORMAT
// (the one for the whole series), a series without one after those that have it, ties in cache order.
std::vector<const TChartSeriesRecord*> SeriesInPlotOrder(const TChartCache& cache);

}  // namespace workbook
