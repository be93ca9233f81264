#include "xls_compact/records/chart_records.h"

#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

namespace {

// Calls move(data, start, end) for the formula of every BRAI record that has one; a token the mover
// does not know becomes the chart formula error.
template <class Move>
void ForEachChartFormula(TBaseRecordList& records, Move move) {
  for (int i = 0; i < records.Count(); ++i) {
    TBaseRecord* r = records[i];
    if (!r || r->Id != RecordId::ChartAi || r->Continue || r->Data.size() < 8) continue;
    const size_t cce = r->GetW(6);
    if (cce == 0 || 8 + cce > r->Data.size()) continue;
    try {
      move(r->Data.data(), 8, 8 + cce);
    } catch (const ETokenException& e) {
      RaiseMessage(ErrBadChartFormula, {e.Token});
    }
  }
}

}  // namespace

void ArrangeChartFormulas(TBaseRecordList& records, int rowPos, int rowCount, int colPos, int colCount,
                          const TSheetInfo& info) {
  // A chart's references all name their sheet: none is relative to the chart's own place.
  TSheetInfo chartInfo = info;
  chartInfo.FormulaSheet = -1;
  ForEachChartFormula(records, [&](uint8_t* data, size_t start, size_t end) {
    ArrangeTokensInsertRowsAndCols(data, start, end, rowPos, rowCount, 0, colPos, colCount, 0, chartInfo,
                                   false);
  });
}

void ArrangeChartFormulasCopy(TBaseRecordList& records, int rowOffset, int colOffset) {
  const TSheetInfo none;  // no sheet is being changed
  ForEachChartFormula(records, [&](uint8_t* data, size_t start, size_t end) {
    ArrangeTokensInsertRowsAndCols(data, start, end, 0, 0, rowOffset, 0, 0, colOffset, none, false);
  });
}

void ArrangeChartFormulasCopySheet(TBaseRecordList& records, const TSheetInfo& info) {
  ForEachChartFormula(records, [&](uint8_t* data, size_t start, size_t end) {
    ArrangeTokensCopySheet(data, start, end, info);
  });
}

}  // namespace xls_compact
