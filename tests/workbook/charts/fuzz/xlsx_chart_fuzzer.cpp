// The xlsx chart reader on the text of a chart part: whatever the bytes, reading ends with the chart
// space filled or an engine error, and the series references of what was read can be asked for.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "workbook/charts/xlsx_chart_reader.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/streams.h"
#include "workbook/xlsx/openxml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  TReadOnlyMemoryStream stream(data, size);
  TXlsxChartSpace space;
  try {
    auto reader = TOpenXmlReader::CreateOnXmlStream(stream, false);
    reader->SetDefaultNamespace(u"http://schemas.openxmlformats.org/drawingml/2006/chart");
    reader->PushFileFormatLevel(TExcelFileFormat::v2010);
    TXlsxChartReader chart(nullptr, *reader, 1);
    chart.ReadChartRoot(space);
  } catch (const rtl::Exception&) {
  }
  for (const TXlsxChartSerBaseWithAxis* s : space.AllSeries()) {
    GetXlsxSeriesRefs(*s, nullptr);
    XlsxCachedCategories(*s);
    XlsxCachedValues(*s);
  }
  return 0;
}
