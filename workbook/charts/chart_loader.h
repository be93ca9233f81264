// The records of one BIFF8 chart substream into its chart tree: each record built by id, nested under
// the record before each BEGIN up to its END, the AI records parsed with their formulas, the
// auxiliary series linked to their parents at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbook/charts/chart_records.h"

namespace workbook {

class IFormulaWorkbook;
class IWorkbookGlobals;

struct TChartLoadContext {
  // What AI formulas are parsed against; nil keeps their bytes without tokens.
  IFormulaWorkbook* Workbook = nullptr;
  IWorkbookGlobals* Globals = nullptr;
  // The number of fonts of the workbook and how one is kept out of the reuse of equal fonts (an FBI
  // inside the chart marks its font); nil marks nothing.
  int32_t FontCount = 0;
  std::function<void(int32_t position)> MarkFontNotShareable;
};

// Blocks nested deeper than this make the chart invalid (TXlsAdapterError::ErrorReadingRecords).
inline constexpr int32_t MaxChartNesting = 64;

// An AI record parsed from its body: a body shorter than 8 bytes is padded with zeros (with a
// trace); a formula the converter refuses is TXlsAdapterError::InvalidChart.
TRecordPtr<TChartAIRecord> LoadChartAIRecord(IFormulaWorkbook* workbook, int32_t id,
                                             std::vector<uint8_t> data);

// The chart tree of records[first] (the CHART record) and the records after it, up to the END that
// closes the first block or the end of records (the open blocks are then closed, with a trace).
// A BEGIN after a record that holds no block is TXlsAdapterError::InvalidChart, an END without its
// BEGIN TXlsAdapterError::ErrorReadingRecords. *next receives the index after the last record used.
std::unique_ptr<TChartRecordList> LoadChartTree(const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                                size_t first, const TChartLoadContext& context,
                                                size_t* next = nullptr);

// The same as LoadChartTree, but a chart that fails is dropped: nil, and the reason goes to the error
// trace.
std::unique_ptr<TChartRecordList> LoadChartTreeOrDrop(const std::vector<TRecordPtr<TxBaseRecord>>& records,
                                                      size_t first, const TChartLoadContext& context,
                                                      const std::u16string& where);

}  // namespace workbook
