#include "xls_compact/records/chart_records.h"

#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

void ArrangeChartFormulas(TBaseRecordList& records, int rowPos, int rowCount, int colPos, int colCount,
                          const TSheetInfo& info) {
  // A chart's references all name their sheet: none is relative to the chart's own place.
  TSheetInfo chartInfo = info;
  chartInfo.FormulaSheet = -1;
  for (int i = 0; i < records.Count(); ++i) {
    TBaseRecord* r = records[i];
    if (!r || r->Id != 0x1051 || r->Continue || r->Data.size() < 8) continue;
    const size_t cce = r->GetW(6);
    if (cce == 0 || 8 + cce > r->Data.size()) continue;
    try {
      ArrangeTokensInsertRowsAndCols(r->Data.data(), 8, 8 + cce, rowPos, rowCount, 0, colPos, colCount, 0,
                                     chartInfo, false);
    } catch (const ETokenException& e) {
      RaiseMessage(ErrBadChartFormula, {e.Token});
    }
  }
}

}  // namespace xls_compact
