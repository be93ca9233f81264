// The chart programming interface the workbook hands a chart over through: an adapter over the chart's
// model (the DrawingML chart part of an xlsx chart, or the BIFF8 chart records) and the cells its
// series read. The workbook chooses the chart and the cells; the adapter works on them.
#pragma once

#include <memory>
#include <vector>

#include "workbook/charts/chart_elements.h"
#include "workbook/charts/chart_enums.h"
#include "workbook/charts/chart_records.h"
#include "workbook/model/chart_access.h"

namespace workbook {

// The walls and the floor of a 3-D chart.
enum class TChartWall : int32_t { Back = 0, Side = 1, Floor = 2 };

// What a series links to the cells: its title, its values, its categories or its bubble sizes.
enum class TChartLinkKind : int32_t { Title = 0, Values = 1, Categories = 2, BubbleSizes = 3 };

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

  // ---- Series, numbered from 0 in plot order (the xlsx chart's groups one after the other). A
  // series number outside them is TCoreError::ParameterOutOfRange.
  virtual int32_t SeriesCount() const = 0;
  // The link as text: "=" and its formula, its literal text, or empty when it has none.
  virtual std::u16string GetSeriesLink(int32_t series, TChartLinkKind kind) const = 0;
  // A text beginning with "=" links the formula (read against the chart's sheet), any other text is a
  // literal, the empty text leaves the link automatic. A formula the engine cannot read or store
  // raises and changes nothing. The saved file carries the new link.
  virtual void SetSeriesLink(int32_t series, TChartLinkKind kind, const std::u16string& text) = 0;
  // What the link resolves to: the cells of a formula's range (their values as the cells hold them),
  // or a literal text as one value; nothing for an automatic link. A formula that is not one range
  // of the workbook needs a calculation (ECalculationNotAvailable).
  virtual TFormulaOrCellArray GetSeriesValues(int32_t series, TChartLinkKind kind) const = 0;
  // A new series after the last of the chart group (0-based, in plot order) with the given values,
  // categories and title (texts as for SetSeriesLink); its number is answered.
  virtual int32_t AddSeries(int32_t group, const std::u16string& values, const std::u16string& categories,
                            const std::u16string& title) = 0;
  virtual void DeleteSeries(int32_t series) = 0;
  // A new chart group of the kind, with a category and a value axis of its own unless it is a pie. A
  // BIFF8 chart puts it into its second axis group; one that has that already refuses
  // (TCoreError::ParameterOutOfRange).
  virtual void AddChartGroup(TChartType kind) = 0;

  // ---- The chart's data and formatting as option objects, built afresh from the stored chart on
  // every request: the chart keeps no reference to them, and changing them changes nothing stored.
  // The series (numbered as above) as data: formulas, values, indexes, the options of the series
  // and of its points, legend entries and error bars.
  virtual IChartSeries GetSeriesOptions(int32_t series) const = 0;
  // The series' data labels as a whole; nil when it sets none.
  virtual IDataLabel GetSeriesDataLabels(int32_t series) const = 0;
  // The series' trendlines in order (a BIFF8 chart's are auxiliary series naming the series).
  virtual std::vector<IChartTrendline> GetSeriesTrendlines(int32_t series) const = 0;
  // The chart groups in document order.
  virtual std::vector<IChartOptions> GetChartOptions() const = 0;
  // One category and one value axis for each axis group.
  virtual std::vector<IChartAxis> GetChartAxes() const = 0;
  // Nil without a legend, or without a 3-D view.
  virtual IChartLegend GetLegend() const = 0;
  virtual IChart3DOptions Get3DOptions() const = 0;
  // The plot area with its layout.
  virtual IChartPlotArea GetPlotArea() const = 0;
  // A wall or the floor of a 3-D xlsx chart; nil when the chart has none (a BIFF8 chart keeps its
  // walls with its axes' records).
  virtual std::unique_ptr<TChartWallOptions> GetWall(TChartWall wall) const = 0;
};

// The adapter for the chosen chart: the xlsx adapter for a DrawingML chart, the BIFF8 one otherwise.
std::shared_ptr<IExcelChart> CreateChartAdapter(TChartChoice choice);

// The element of a DrawingML chart group of the kind ("barChart" for kinds without one of their own).
const char16_t* ChartGroupElement(TChartType kind);

}  // namespace workbook
