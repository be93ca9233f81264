// The root of an xlsx chart (the chart space of a chart part) with the chart element, its plot area,
// 3-D view, floor and walls, data table and pivot formats, and the holders of the shapes drawn over a
// chart (user shapes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/charts/xlsx_chart_series.h"
#include "workbook/drawingml/client_anchor.h"
#include "workbook/drawingml/xlsx_drawing_object.h"
#include "workbook/xlsx/xlsx_sheet_features.h"

namespace workbook {

class TEscherContainerRecord;
class IFormulaWorkbook;
class TParsedTokenList;
class TFunctionCache;
struct TStructuralEdit;

// Theme colour slots of a colour-map override: indexes into the theme's colour order
// (lt1 0, dk1 1, lt2 2, dk2 3, accent1..6 4..9, hlink 10, folHlink 11).
class TColorMapOvr : public TVadiDazObject {
 public:
  int32_t Bg1 = 0, Tx1 = 0, Bg2 = 0, Tx2 = 0;
  int32_t Accent[6] = {0, 0, 0, 0, 0, 0};
  int32_t Hlink = 0, FolHlink = 0;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TPivotSource : public TVadiDazObject {
 public:
  std::u16string Name;
  int32_t FmtId = 0;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TChartProtection : public TVadiDazObject {
 public:
  bool ChartObject = false, Data = false, Formatting = false, Selection = false, UserInterface = false;
};

// One shape drawn over a chart, from an anchor of the chart's user-shapes part: the corners as
// fractions of the chart area, the size of an absolute-size anchor, and the shape's DrawingML.
class TChartShapeProps : public TVadiDazObject {
 public:
  double FromX = 0, FromY = 0, ToX = 0, ToY = 0;
  double ExtCx = 0, ExtCy = 0;
  int32_t AbsoluteSize = 0;  // 1 absSizeAnchor, 0 relSizeAnchor
  // The chart anchor: rows and columns in 1/4000 of the chart area.
  TClientAnchor Anchor;
  std::u16string ShapeXml;
  // The shape read from ShapeXml, with the chart anchor; nil when the anchor holds none. A chart
  // sheet's shapes are handed to the sheet's drawing (Object nil then, ShapeRecord the drawing's
  // top-level group).
  std::unique_ptr<TXlsxDrawingObject> Object;
  TEscherContainerRecord* ShapeRecord = nullptr;
};
using TChartShapePropsList = std::vector<std::unique_ptr<TChartShapeProps>>;

class TXlsxChartPivotFmt : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  std::unique_ptr<TXlsxChartMarker> Marker;
  std::unique_ptr<TXlsxChartDLbl> DLbl;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartPivotFmts : public TVadiDazObject {
 public:
  std::vector<std::unique_ptr<TXlsxChartPivotFmt>> Items;
};

class TXlsxChartView3D : public TVadiDazObject {
 public:
  int32_t RotX = 0;         // -90..90
  double HPercent = 0;      // fraction
  int32_t RotY = 0;         // 0..360
  double DepthPercent = 0;  // fraction
  bool RAngAx = false;
  int32_t Perspective = 30;  // 0..240
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartSurface : public TVadiDazObject {
 public:
  double Thickness = 0;
  TChartSpPr SpPr;
  std::unique_ptr<TXlsxChartPictureOptions> PictureOptions;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartDTable : public TVadiDazObject {
 public:
  bool ShowHorzBorder = false, ShowVertBorder = false, ShowOutline = false, ShowKeys = false;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartPlotArea : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartLayout> Layout;
  std::vector<std::unique_ptr<TXlsxChartDefinition>> ChartGroups;  // document order
  std::vector<std::unique_ptr<TXlsxChartAxis>> Axes;               // document order
  std::unique_ptr<TXlsxChartDTable> DTable;
  TChartSpPr SpPr;
  std::unique_ptr<TFutureStorage> FutureStorage;

  // The position of the first axis with the id in Axes; -1 when none.
  int32_t AxisIndexById(int64_t id) const;
  // The chart interface's new group: a group of the kind (read as the element names it) appended, and
  // for a kind plotted on axes a new category (scatter and bubble: value) axis and a value axis that
  // cross each other, with ids no axis has.
  TXlsxChartDefinition& AddGroupWithAxes(TChartType kind, const std::u16string& element);
  // The series at a position counted over every group in order; nil outside them.
  TXlsxChartSerBaseWithAxis* SeriesAt(int32_t index) const;
};

class TXlsxChartChartRecord : public TVadiDazObject {
 public:
  std::unique_ptr<TXlsxChartTitle> Title;
  std::optional<bool> AutoTitleDeleted;
  std::unique_ptr<TXlsxChartPivotFmts> PivotFmts;
  std::unique_ptr<TXlsxChartView3D> View3D;
  std::unique_ptr<TXlsxChartSurface> Floor, SideWall, BackWall;
  std::unique_ptr<TXlsxChartPlotArea> PlotArea;
  std::unique_ptr<TXlsxChartLegend> Legend;
  bool PlotVisOnly = false;
  int32_t DispBlanksAs = 0;  // 0 gap, 1 zero, 2 span
  std::optional<bool> ShowDLblsOverMax;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// A chart: what its chart part holds. Kind 1 (chart) as an extension of a drawing object.
class TXlsxChartSpace : public TVadiDazObject {
 public:
  std::u16string Uri;
  int32_t Kind = 1;
  bool Date1904 = false;
  std::u16string Lang;
  bool RoundedCorners = false;
  int32_t Style = 0;  // 2 once a chart space is read
  std::unique_ptr<TColorMapOvr> ClrMapOvr;
  std::unique_ptr<TPivotSource> PivotSource;
  std::unique_ptr<TChartProtection> Protection;
  std::unique_ptr<TXlsxChartChartRecord> Chart;
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  // The print settings (page setup, margins, header and footer) as the workbook's page-setup readers
  // give them; nil without printSettings.
  std::unique_ptr<TXlsxPageSetup> PrintSettings;
  std::unique_ptr<TChartShapePropsList> UserShapes;
  std::unique_ptr<TFutureStorage> FutureStorage;
  // The 1-based sheet the chart belongs to (the chart sheet, or the sheet whose drawing holds it).
  int32_t SheetNumber = 0;

  // Every series of the chart: groups in document order, each group's series in document order.
  std::vector<const TXlsxChartSerBaseWithAxis*> AllSeries() const;

  // ---- Formula upkeep (xlsx_chart_upkeep.cpp; nothing on the reading road calls it). Every reference
  // of the chart (titles, series data, labels, error bars, trendline and display-units labels) takes
  // part; each operation answers whether a formula changed. A token that cannot be handled is
  // TXlsAdapterError::ErrorInChartFormula with its id.
  // References follow rows and columns inserted or deleted, or a range moved (the edit says which).
  bool ArrangeInsertRange(const TStructuralEdit& edit, IFormulaWorkbook* workbook);
  bool ArrangeMoveRange(const TStructuralEdit& edit, IFormulaWorkbook* workbook);
  bool ArrangeRenameTable(const std::u16string& oldName, const std::u16string& newName);
  // The sheet fromSheet was copied to toSheet (0-based): references naming it alone name the copy.
  bool ArrangeCopySheet(int32_t fromSheet, int32_t toSheet, IFormulaWorkbook* workbook);
  // The chart was copied rowOffset rows and colOffset columns away: relative references follow.
  bool ArrangeCopyRange(int32_t rowOffset, int32_t colOffset);
  // The model keeps no cached bounds of the references: nothing to drop.
  void ClearBoundsToExternalSheets() {}
  // Whether a reference reaches into the EXTERNSHEET table (another sheet or workbook).
  bool HasExternRefs() const;
  // Any change of every formula's tokens; op answers whether it changed them.
  bool EditFormulas(const std::function<bool(TParsedTokenList&)>& op);

  // A deep copy (xlsx_chart_clone.cpp): every part copied, nothing shared with this chart. The
  // formulas' function tokens come from targetCache when the copy goes to another workbook (nil: the
  // same workbook).
  std::unique_ptr<TXlsxChartSpace> Clone(TFunctionCache* targetCache = nullptr) const;
};

}  // namespace workbook
