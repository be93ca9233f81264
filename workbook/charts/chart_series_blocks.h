// Series and chart groups composed into, and taken out of, the records a save writes for a BIFF8
// chart: the flat list from the CHART record on, its blocks written as BEGIN … END. The typed chart
// is read again from the list afterwards, so the list is what every edit here changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/charts/chart_enums.h"

namespace workbook {

class TChartAIRecord;

using TChartKeptRecords = std::vector<TRecordPtr<TxBaseRecord>>;

// A series' records: the SERIES record and its block up to the END closing it (End one past it).
struct TChartSeriesSpan {
  size_t First = 0;
  size_t End = 0;
};

// The position of the first CHART record; the list's size when there is none.
size_t FindChartRecord(const TChartKeptRecords& records);
// One past the END closing the block of the record at `at` (at + 1 when no BEGIN follows it; the
// list's size when the block is never closed).
size_t ChartBlockEnd(const TChartKeptRecords& records, size_t at);
// The SERIES records of the chart's own block, auxiliary ones too, in the order of the list (the
// order a series' number in the file counts).
std::vector<TChartSeriesSpan> ChartSeriesSpans(const TChartKeptRecords& records);
// The chart groups (CHARTFORMAT records of the axis groups) in the order of the list: their numbers
// as SERTOCRT names them.
std::vector<int32_t> ChartGroupNumbers(const TChartKeptRecords& records);

// What a new series holds besides its links.
struct TNewChartSeries {
  // The title, values, categories and bubble sizes; each AI's SERIESTEXT (a literal) goes after it.
  const TChartAIRecord* Links[4] = {};
  uint16_t CategoryType = 1;  // 1 numbers, 3 texts
  uint16_t CategoryCount = 0;
  uint16_t ValueCount = 0;
  uint16_t BubbleCount = 0;
  int32_t Group = 0;  // the chart group's number
};

// Appends a series after the chart's last one (or where the first series goes: before the sheet
// properties and the axes); its DATAFORMAT numbers it after every series plotted. Answers its number
// in the file. A list without a chart block (a damaged chart) is TXlsAdapterError::InvalidChart.
int32_t InsertChartSeries(TChartKeptRecords& records, const TNewChartSeries& series);
// Takes the series of the file number out with the trendline and error-bar series that belong to it;
// the other series' numbers (their DATAFORMATs, SERPARENTs and the cached data after the chart) close
// the gap. Answers the numbers taken out, ascending.
std::vector<int32_t> DeleteChartSeries(TChartKeptRecords& records, int32_t number);
// The AI goes into the block of the series of the file number, after the AIs of lower link kinds
// (with its SERIESTEXT when it holds a literal).
void InsertChartSeriesLink(TChartKeptRecords& records, int32_t number, const TChartAIRecord& ai);
// A second axis group holding a new chart group of the kind, with a category and a value axis unless
// it is a pie; answers the new group's number. A chart that has its second
// axis group already cannot take one more (TCoreError::ParameterOutOfRange); one without a first
// is TXlsAdapterError::InvalidChart.
int32_t AddChartGroupWithAxes(TChartKeptRecords& records, TChartType kind);

}  // namespace workbook
