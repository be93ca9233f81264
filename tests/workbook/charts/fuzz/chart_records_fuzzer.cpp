// The chart record loop on a record stream: records up to the first CHART are skipped, the chart's
// records are read, built into a tree and its series references asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/record_stream.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  static TWorkbook book;
  TWorkbookGlobals globals;
  TWbChart chart(&globals);
  chart.FormulaBook = &book;
  TBiffRecordStream stream(data, size);
  try {
    chart.LoadFromStream(stream, nullptr);
  } catch (const rtl::Exception&) {
    return 0;
  }
  if (chart.ChartDef.Chart) {
    for (TChartSeriesRecord* s : chart.ChartDef.Chart->Cache().Series.Items()) {
      try {
        GetSeriesRefs(*s, &book);
      } catch (const rtl::Exception&) {
      }
      for (TChartSeriesRecord* aux : s->AuxiliarySeries()) (void)aux->ParentSeriesIndex();
    }
  }
  return 0;
}
