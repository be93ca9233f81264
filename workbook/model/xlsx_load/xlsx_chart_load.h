// The charts of an xlsx workbook: each sheet's drawing parts (a chart sheet's too) are searched for
// graphic frames that show a chart, and each chart part is read into the sheet's chart list.
#pragma once

#include <string>
#include <vector>

namespace workbook {

class TWorkbook;
class TOpenXmlReader;
class TPendingStructRefList;

// Reads the charts of every sheet in drawing order into TSheet::XlsxCharts. A drawing or chart part
// that cannot be read goes to the error trace (a chart that fails leaves a nil entry); the workbook
// loads on. The table references of the charts' formulas wait in the pending list (nil: none is
// completed); labels (may be nil) gets, for each entry the charts add, the name of its chart (an empty
// label for the entries before them), for the error trace of their completion.
void LoadXlsxCharts(TWorkbook& book, TOpenXmlReader& reader, TPendingStructRefList* pending = nullptr,
                    std::vector<std::u16string>* labels = nullptr);

}  // namespace workbook
