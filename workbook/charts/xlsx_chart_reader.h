// The reader of xlsx chart parts: one forward pass over a chart part's XML into a chart space. Every
// element with children is read the same way: an empty element makes nothing, the model object is
// stored in its owner before its children are read, known children are read by their own operation,
// `extLst` children are kept whole, anything else is passed over. Value elements carry their value in
// "val": a boolean without "val" is true, numbers without it are 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "workbook/charts/xlsx_chart_space.h"

namespace workbook {

class IFormulaWorkbook;
class IWorkbookColors;
class TOpenXmlReader;
class TPendingStructRefList;

class TXlsxChartReader {
 public:
  // workbook: what chart formulas are converted against (nil: formulas keep no tokens); sheetNumber:
  // the 1-based sheet the chart belongs to, the sheet unqualified references bind to; chartName: how
  // traces name the chart.
  // colors resolves the theme colours of the shapes drawn over the chart (nil: the default theme).
  TXlsxChartReader(IFormulaWorkbook* workbook, TOpenXmlReader& xml, int32_t sheetNumber,
                   std::u16string chartName = {}, const IWorkbookColors* colors = nullptr);
  // Where the table references of the chart's formulas wait until the workbook's tables are all read
  // (the loader's list, which completes them after the load); nil: they are never completed.
  void SetPendingStructRefs(TPendingStructRefList* pending) { pending_ = pending; }

  // Reads the chart part the current part relates by the id into the space, and returns to the
  // current part (also when reading fails; the failure then goes on).
  void ReadChartPart(std::u16string_view relationshipId, TXlsxChartSpace& space);
  // Reads the current `chartSpace` element.
  void ReadChartSpace(TXlsxChartSpace& space);
  // Reads the current part to its end: its `chartSpace` element into the space, anything else skipped.
  void ReadChartRoot(TXlsxChartSpace& space);

  // Value readers (on an element whose value is its "val"; each moves past the element).
  bool ReadBoolValue();
  double ReadDoubleValue();
  // A bound without a number ("val" missing or no number, traced) is none: the axis takes its own.
  std::optional<double> ReadNullableDoubleValue();
  int64_t ReadInt64Value();
  int32_t ReadIntValue();
  double ReadPercentValue();
  double ReadPercentValueDefault(double defaultValue);
  double ReadGapWidth() { return ReadPercentValueDefault(150); }

 private:
  double ValDouble(const std::u16string& text, double defaultValue) const;
  // An element's name as the chart reader's tag.
  using TName = int32_t;
  template <class F>
  void Children(F&& onChild);
  // Children of an extension, whose own elements lie in the extension's namespace.
  template <class F>
  void ExtensionChildren(std::u16string_view extensionNamespace, F&& onChild);
  bool PassEmpty();
  void Skip();
  std::u16string Val() const;
  void Keep(std::unique_ptr<TFutureStorage>& storage);

  void ReadLang(TXlsxChartSpace& space);
  void SkipExternalData();
  void ReadChartSpaceExtLst(TXlsxChartSpace& space);
  void ReadStyle(TXlsxChartSpace& space);
  void ReadClrMapOvr(TXlsxChartSpace& space);
  void ReadPivotSource(TXlsxChartSpace& space);
  void ReadProtection(TXlsxChartSpace& space);
  void ReadUserShapes(TXlsxChartSpace& space);
  void ReadShapeProperties(TChartSpPr& props);
  // Over what props holds already: the geometry alone, or what a chart element's spPr gives.
  void ReadLabelShapeProperties(TChartSpPr& props, bool geometryOnly);
  void ReadTextProperties(TChartTxPr& txPr);
  void ReadRich(TChartTxPr& txPr);
  void ReadPrintSettings(TXlsxChartSpace& space);
  void ReadPictureOptions(std::unique_ptr<TXlsxChartPictureOptions>& options);

  // Chart element and plot area.
  void ReadChart(TXlsxChartChartRecord& chart);
  void ReadPivotFmts(std::unique_ptr<TXlsxChartPivotFmts>& fmts);
  void ReadView3D(std::unique_ptr<TXlsxChartView3D>& view);
  void ReadSurface(std::unique_ptr<TXlsxChartSurface>& surface);
  void ReadPlotArea(std::unique_ptr<TXlsxChartPlotArea>& plotArea);
  void ReadDTable(std::unique_ptr<TXlsxChartDTable>& table);

  // Data references and caches.
  std::unique_ptr<TXlsxChartFormulaRecord> ReadFormula();
  std::unique_ptr<TXlsxChartStrRef> ReadStrRef();
  std::unique_ptr<TXlsxChartStrRef> ReadStrLit();
  std::unique_ptr<TXlsxChartStrData> ReadStrData();
  void ReadStrPoint(TXlsxChartStrVal& point);
  std::unique_ptr<TXlsxChartNumRef> ReadNumRef();
  std::unique_ptr<TXlsxChartNumRef> ReadNumLit();
  std::unique_ptr<TXlsxChartNumData> ReadNumData();
  std::unique_ptr<TXlsxChartMultiLvlStrRef> ReadMultiLvlStrRef();
  std::unique_ptr<TXlsxChartAxDataSource> ReadAxDataSource();
  std::unique_ptr<TXlsxChartNumDataSource> ReadNumDataSource();

  // Texts, titles, layouts.
  std::unique_ptr<TXlsxChartTitle> ReadTitle();
  std::unique_ptr<TXlsxChartTx> ReadTx();
  std::unique_ptr<TXlsxChartLayout> ReadLayout();
  std::unique_ptr<TXlsxChartManualLayout> ReadManualLayout();
  TXlsxChartLayoutTarget ReadLayoutTarget();
  TXlsxChartLayoutMode ReadLayoutMode();
  std::unique_ptr<TXlsxChartSerTx> ReadSerTx();
  void ReadSeriesElement(const TName& name, TXlsxChartSerBaseWithAxis& series);
  void ReadSeriesExtLst(TXlsxChartSerBaseWithAxis& series);
  void ReadDataLabelsRange(TXlsxChartSerBaseWithAxis& series);
  void ReadInvertSolidFillFmt(TXlsxChartSerBaseWithAxis& series);

  // Data labels, legend, display units, trendline labels.
  std::unique_ptr<TXlsxChartDLbls> ReadDLbls();
  std::unique_ptr<TXlsxChartDLbl> ReadDLbl();
  void ReadDLblShared(const TName& name, TXlsxChartDLblShared& shared, bool inExtension);
  void ReadDLblsElement(const TName& name, TXlsxChartDLblsGroup& group, bool inExtension);
  void ReadDLblExtElement(const TName& name, TXlsxChartDLblGroup& group);
  void ReadNumFmt(TXlsxChartNumFmt& numFmt);
  std::unique_ptr<TXlsxChartLegend> ReadLegend();
  std::unique_ptr<TXlsxChartLegendEntry> ReadLegendEntry();
  std::unique_ptr<TXlsxChartDispUnits> ReadDispUnits();
  std::unique_ptr<TXlsxChartDispUnitsLbl> ReadDispUnitsLbl();
  std::unique_ptr<TXlsxChartTrendlineLbl> ReadTrendlineLbl();
  int32_t ReadDispBlanksAs();

  // Series, their parts, groups and axes.
  void ReadSeries(int32_t groupElement, TXlsxChartSerBaseWithAxis& series);
  void ReadDPt(std::vector<std::unique_ptr<TXlsxChartDPt>>& pending);
  void ReadMarker(std::unique_ptr<TXlsxChartMarker>& marker);
  void ReadTrendline(std::unique_ptr<TXlsxChartTrendline>& trendline);
  void ReadErrBars(std::unique_ptr<TXlsxChartErrBars>& errBars);
  void ReadGroup(int32_t element, TXlsxChartPlotArea& plotArea);
  void ReadChartLines(TChartSpPr& target);
  void ReadUpDownBars(std::unique_ptr<TXlsxChartUpDownBars>& target);
  void ReadBandFmts(std::vector<std::unique_ptr<TXlsxChartBandFmt>>& list);
  void ReadAxis(int32_t element, TXlsxChartPlotArea& plotArea);
  void ReadScaling(std::unique_ptr<TXlsxChartScaling>& target);

  IFormulaWorkbook* workbook_;
  TOpenXmlReader& xml_;
  int32_t sheetNumber_;
  std::u16string chartName_;
  std::u16string chartNamespace_;
  const IWorkbookColors* colors_;
  TPendingStructRefList* pending_ = nullptr;
};

// The chart parts' entry for the drawing readers: reads the chart part that the current part (a
// drawing) relates by the id into a new chart space, its table references waiting in the pending list
// (may be nil). A chart part that cannot be read is dropped with an error-trace entry naming `where`
// (nil result); the reader is back on the drawing part either way.
std::unique_ptr<TXlsxChartSpace> LoadXlsxChartPart(TOpenXmlReader& xml, IFormulaWorkbook* workbook,
                                                   int32_t sheetNumber, std::u16string_view relationshipId,
                                                   const std::u16string& where,
                                                   const IWorkbookColors* colors = nullptr,
                                                   TPendingStructRefList* pending = nullptr);

// The relationship ids of the charts a drawing part shows (graphic frames holding a chart), in
// document order; the reader stands on the drawing part, which it reads to its end.
std::vector<std::u16string> ReadDrawingChartIds(TOpenXmlReader& xml);

// The chart enumerations whose elements give their value as a "val" word (TickMark serves both tick
// marks, TimeUnit the three time units, LayoutMode the four modes of a manual layout).
enum class TChartWords : int32_t {
  Grouping,
  BarDir,
  Shape,
  OfPieType,
  SplitType,
  RadarStyle,
  ScatterStyle,
  SizeRepresents,
  DLblPos,
  LegendPos,
  BuiltInUnit,
  DispBlanksAs,
  Symbol,
  TrendlineType,
  ErrDir,
  ErrBarType,
  ErrValType,
  AxPos,
  TickMark,
  TickLblPos,
  Crosses,
  CrossBetween,
  LblAlgn,
  Orientation,
  TimeUnit,
  PictureFormat,
  LayoutTarget,
  LayoutMode
};

// The value a "val" word of the enumeration stands for (exact, case-sensitive; the enumeration's
// default for any other word).
int32_t ChartEnumValue(TChartWords kind, std::u16string_view text);

}  // namespace workbook
