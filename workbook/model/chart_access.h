// The chart a chart entry point of the file object chooses, and the cells its series read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/base_record.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

class TFileProps;
class TSheet;
class TChartDef;
class TXlsxChartSpace;
class TWorkbook;

// The chart the chart interface is handed and the cells its series read.
struct TChartChoice {
  // The chart's definition: a DrawingML chart part (the xlsx adapter), or else BIFF8 chart records.
  std::shared_ptr<TXlsxChartSpace> XlsxChart;
  const TChartDef* Biff8Chart = nullptr;
  bool XlsxAdapter() const { return XlsxChart != nullptr; }
  // The cells: the active worksheet's own, or for any other sheet a new empty store of the workbook
  // the choice owns (then OwnCells holds it).
  TSheet* Cells = nullptr;
  std::shared_ptr<TSheet> OwnCells;
  // The workbook and the 1-based sheet holding the chart: link formulas are read against them and
  // their references resolved in the workbook's cells (nil when the choice is made without one).
  TWorkbook* Book = nullptr;
  int32_t Sheet = 0;
  // The records a save writes for a BIFF8 chart (the chart sheet's or the chart object's substream):
  // a link set through the chart interface is written into them too.
  std::vector<TRecordPtr<TxBaseRecord>>* Biff8Kept = nullptr;
};

// The standard property of an xlsx package's properties by its id (empty when it has none).
std::u16string XlsxDocumentProperty(const TFileProps& props, int32_t id);

}  // namespace workbook
