// The charts of an xlsx workbook: each sheet's drawing parts (a chart sheet's too) are searched for
// graphic frames that show a chart, and each chart part is read into the sheet's chart list.
#pragma once

namespace workbook {

class TWorkbook;
class TOpenXmlReader;

// Reads the charts of every sheet in drawing order into TSheet::XlsxCharts. A drawing or chart part
// that cannot be read goes to the error trace (a chart that fails leaves a nil entry); the workbook
// loads on.
void LoadXlsxCharts(TWorkbook& book, TOpenXmlReader& reader);

}  // namespace workbook
