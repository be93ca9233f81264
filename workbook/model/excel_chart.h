// The chart programming interface the workbook hands a chart over through: an adapter over the chart's
// model (the DrawingML chart part of an xlsx chart, or the BIFF8 chart records) and the cells its
// series read. The workbook chooses the chart and the cells; the adapter works on them.
#pragma once

#include <memory>

#include "workbook/charts/chart_enums.h"
#include "workbook/model/chart_access.h"

namespace workbook {

class IExcelChart {
 public:
  virtual ~IExcelChart() = default;
  // True for the adapter of an xlsx chart model, false for the BIFF8 one.
  virtual bool IsXlsxChart() const = 0;
  // The chart of each kind; nil for the other kind.
  virtual TXlsxChartSpace* XlsxChart() const = 0;
  virtual const TChartDef* Biff8Chart() const = 0;
  // The cells the chart's series read (a worksheet's own, or an empty store the adapter owns).
  virtual TSheet& Cells() const = 0;
};

// The adapter for the chosen chart: the xlsx adapter for a DrawingML chart, the BIFF8 one otherwise.
std::shared_ptr<IExcelChart> CreateChartAdapter(TChartChoice choice);

// The element of a DrawingML chart group of the kind ("barChart" for kinds without one of their own).
const char16_t* ChartGroupElement(TChartType kind);

}  // namespace workbook
