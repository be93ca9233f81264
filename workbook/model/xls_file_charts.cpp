// Charts through the file object: a chart of the active sheet handed over to the chart adapter, and a
// new DrawingML chart added to a worksheet.
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/charts/chart_options.h"
#include "workbook/charts/chart_style.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xls_file.h"
#include "workbook/model/xlsx_sheet_drawing.h"

namespace workbook {

namespace {

// The adapter keeps what the choice holds: the chart and the cells (an empty store it owns when the
// chart is no worksheet's).
class TChartAdapter final : public IExcelChart {
 public:
  explicit TChartAdapter(TChartChoice choice) : choice_(std::move(choice)) {}
  bool IsXlsxChart() const override { return choice_.XlsxAdapter(); }
  TXlsxChartSpace* XlsxChart() const override { return choice_.XlsxChart.get(); }
  // A choice that holds a DrawingML chart hides any BIFF8 chart, so callers never get both.
  const TChartDef* Biff8Chart() const override { return choice_.XlsxChart ? nullptr : choice_.Biff8Chart; }
  TSheet& Cells() const override { return *choice_.Cells; }

 private:
  TChartChoice choice_;
};

}  // namespace

// Gives the DrawingML element name for a chart group. Bar and every kind without a case of its own
// become a bar chart. The names are literals, so nobody has to free them.
const char16_t* ChartGroupElement(TChartType kind) {
  switch (kind) {
    case TChartType::Area:
      return u"areaChart";
    case TChartType::Line:
      return u"lineChart";
    case TChartType::Pie:
      return u"pieChart";
    case TChartType::Radar:
      return u"radarChart";
    case TChartType::Scatter:
      return u"scatterChart";
    case TChartType::Surface:
      return u"surfaceChart";
    case TChartType::Stock:
      return u"stockChart";
    case TChartType::Bubble:
      return u"bubbleChart";
    default:
      return u"barChart";
  }
}

std::shared_ptr<IExcelChart> CreateChartAdapter(TChartChoice choice) {
  return std::make_shared<TChartAdapter>(std::move(choice));
}

// Finding no chart is not an error: the result is a null pointer, which callers must test.
std::shared_ptr<IExcelChart> TXlsFile::GetChart(int32_t objectIndex, const std::u16string& objectPath) const {
  std::optional<TChartChoice> choice = ChooseChart(objectIndex, objectPath);
  if (!choice) return nullptr;
  return CreateChartAdapter(std::move(*choice));
}

// The sheet and the anchor are checked before anything is built, so a refused call leaves the
// sheet unchanged. The new chart is returned through GetChart, so the caller gets the same kind of
// adapter as for a chart that was loaded.
std::shared_ptr<IExcelChart> TXlsFile::AddChart(const TClientAnchor& anchor, const IChartOptions& options,
                                                int32_t chartStyle, bool roundedCorners) {
  TSheet& sheet = Active();
  if (sheet.SheetType() != TSheetType::Worksheet) RaiseCoreError(TCoreError::ChartOnlyInWorksheets);
  if (!anchor.HasValue()) RaiseCoreError(TCoreError::ParameterNull, {std::u16string(u"anchor")});
  // Counted before the insertion so that the check at the end can prove that exactly one object
  // was added.
  const int32_t before = GetObjectCount();

  auto chart = std::make_shared<TXlsxChartSpace>();
  chart->Date1904 = GetDates1904();
  chart->Style = StoredChartStyle(chartStyle);
  chart->RoundedCorners = roundedCorners;
  // activeSheet_ counts from 0, the chart's sheet number from 1.
  chart->SheetNumber = activeSheet_ + 1;
  chart->Chart = std::make_unique<TXlsxChartChartRecord>();
  chart->Chart->PlotArea = std::make_unique<TXlsxChartPlotArea>();
  // Without options the chart keeps an empty plot area with no chart group.
  if (options) {
    // A type of None falls back to Bar. The group's kind and its element name both come from this
    // one value, so they cannot disagree.
    const TChartType kind =
        options->GetChartType() == TChartType::None ? TChartType::Bar : options->GetChartType();
    auto group = std::make_unique<TXlsxChartDefinition>(kind, ChartGroupElement(kind));
    group->VaryColors = options->VaryColors != 0;
    chart->Chart->PlotArea->ChartGroups.push_back(std::move(group));
  }
  // The drawing keeps its anchors counting rows and columns from 0.
  if (!AddXlsxChartFrame(sheet, anchor.DecCellRefs(), chart)) RaiseEscherNotSupported();
  const int32_t after = GetObjectCount();
  // The count must grow by exactly one, because it then serves as the new object's index: with 4
  // objects before, the chart is fetched as object 5. When this raises, the chart is already in
  // the drawing.
  if (after != before + 1) RaiseCoreError(TCoreError::InternalError);
  return GetChart(after, u"");
}

}  // namespace workbook
