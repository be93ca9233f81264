// The series of an xlsx chart with their parts (data points, markers, trendlines, error bars), the
// chart groups that hold them, and the axes the groups are plotted on. Groups and axes are tied only
// by axis ids; nothing joins them while reading.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/charts/chart_enums.h"
#include "workbook/charts/xlsx_chart_data.h"

namespace workbook {

// How a picture fills a floor, wall, bar or area series or data point.
enum class TXlsxChartPictureFormat : int32_t { Stretch = 0, Stack = 1, StackScale = 2 };

class TXlsxChartPictureOptions : public TVadiDazObject {
 public:
  bool ApplyToFront = false, ApplyToSides = false, ApplyToEnd = false;
  TXlsxChartPictureFormat PictureFormat = TXlsxChartPictureFormat::Stretch;
  double PictureStackUnit = 0;
};

class TXlsxChartMarker : public TVadiDazObject {
 public:
  bool Automatic = true;
  int32_t Symbol = 0;  // TChartMarkerType
  int32_t Size = 0;    // 0: not given, else 2..72
  TChartSpPr SpPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartDPt : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  bool InvertIfNegative = false;
  std::unique_ptr<TXlsxChartMarker> Marker;
  bool Bubble3D = false;
  std::optional<int64_t> Explosion;
  TChartSpPr SpPr;
  std::unique_ptr<TXlsxChartPictureOptions> PictureOptions;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartDPtList : public TVadiDazObject {
 public:
  std::vector<std::unique_ptr<TXlsxChartDPt>> Items;
};

enum class TXlsxChartTrendlineType : int32_t {
  Exp = 0,
  Linear = 1,
  Log = 2,
  MovingAvg = 3,
  Poly = 4,
  Power = 5
};

class TXlsxChartTrendline : public TVadiDazObject {
 public:
  std::u16string Name;
  TChartSpPr SpPr;
  TXlsxChartTrendlineType TrendlineType = TXlsxChartTrendlineType::Linear;
  int32_t Order = 2;   // 2..6
  int64_t Period = 2;  // at least 2
  double Forward = 0, Backward = 0;
  std::optional<double> Intercept;
  bool DispRSqr = false, DispEq = false;
  std::unique_ptr<TXlsxChartTrendlineLbl> TrendlineLbl;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

enum class TXlsxChartErrDir : int32_t { X = 0, Y = 1 };
enum class TXlsxChartErrBarType : int32_t { Both = 0, Minus = 1, Plus = 2 };
enum class TXlsxChartErrValType : int32_t { Cust = 0, FixedVal = 1, Percentage = 2, StdDev = 3, StdErr = 4 };

class TXlsxChartErrBars : public TVadiDazObject {
 public:
  TXlsxChartErrDir ErrDir = TXlsxChartErrDir::X;
  TXlsxChartErrBarType ErrBarType = TXlsxChartErrBarType::Both;
  TXlsxChartErrValType ErrValType = TXlsxChartErrValType::FixedVal;
  bool NoEndCap = false;
  std::unique_ptr<TXlsxChartNumDataSource> Plus, Minus;
  double Val = 0;
  TChartSpPr SpPr;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// ---- Series.

class TXlsxChartSerBase : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  int64_t Order = 0;
  std::unique_ptr<TXlsxChartSerTx> Tx;
  TChartSpPr SpPr;
  // The inverted solid fill of the series' extension, kept as the shape XML it came in.
  TChartSpPr InvertSolidFill;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartSerBaseWithAxis : public TXlsxChartSerBase {
 public:
  std::unique_ptr<TXlsxChartAxDataSource> Cat;
  std::unique_ptr<TXlsxChartNumDataSource> Val;
  std::unique_ptr<TXlsxChartStrRef> DataLabelsRange;
  std::unique_ptr<TXlsxChartDLbls> DLbls;
  std::unique_ptr<TXlsxChartDPtList> DPt;
};

class TXlsxChartSerBaseWithAxisAndErrBars : public TXlsxChartSerBaseWithAxis {
 public:
  std::vector<std::unique_ptr<TXlsxChartErrBars>> ErrBars;  // entries may be nil
  std::unique_ptr<TXlsxChartTrendline> Trendline;
};

class TXlsxChartAreaSer : public TXlsxChartSerBaseWithAxisAndErrBars {
 public:
  std::unique_ptr<TXlsxChartPictureOptions> PictureOptions;
};

class TXlsxChartBarSer : public TXlsxChartSerBaseWithAxisAndErrBars {
 public:
  bool InvertIfNegative = false;
  std::unique_ptr<TXlsxChartPictureOptions> PictureOptions;
  int32_t Shape = 0;  // TXlsxChartShape
};

class TXlsxChartBubbleSer : public TXlsxChartSerBaseWithAxisAndErrBars {
 public:
  bool InvertIfNegative = false;
  std::unique_ptr<TXlsxChartNumDataSource> BubbleSize;
  bool Bubble3D = false;
};

class TXlsxChartLineSer : public TXlsxChartSerBaseWithAxisAndErrBars {
 public:
  std::unique_ptr<TXlsxChartMarker> Marker;
  bool Smooth = false;
};

class TXlsxChartScatterSer : public TXlsxChartSerBaseWithAxisAndErrBars {
 public:
  std::unique_ptr<TXlsxChartMarker> Marker;
  bool Smooth = false;
};

class TXlsxChartPieSer : public TXlsxChartSerBaseWithAxis {
 public:
  int64_t Explosion = 0;
};

class TXlsxChartRadarSer : public TXlsxChartSerBaseWithAxis {
 public:
  std::unique_ptr<TXlsxChartMarker> Marker;
};

class TXlsxChartSurfaceSer : public TXlsxChartSerBaseWithAxis {};

// A new empty series of the class a group of the kind holds (a group of no known kind holds the
// common series): the one factory of the reader and of the chart interface's AddSeries.
std::unique_ptr<TXlsxChartSerBaseWithAxis> NewXlsxChartSeries(TChartType kind);

// ---- Groups.

enum class TXlsxChartGrouping : int32_t { Standard = 0, Clustered = 1, Stacked = 2, PercentStacked = 3 };
enum class TXlsxChartBarDir : int32_t { Bar = 0, Col = 1 };

class TXlsxChartUpDownBars : public TVadiDazObject {
 public:
  double GapWidth = 1.5;
  TChartSpPr UpBars, DownBars;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

class TXlsxChartBandFmt : public TVadiDazObject {
 public:
  int64_t Idx = 0;
  TChartSpPr SpPr;
};

// A chart group: one chart kind with its settings and its series in document order. The element it
// was read from names its kind (`Element`, e.g. "barChart" or "bar3DChart").
class TXlsxChartDefinition : public TVadiDazObject {
 public:
  TXlsxChartDefinition(TChartType kind, std::u16string element) : Kind(kind), Element(std::move(element)) {}
  int32_t SeriesCount() const { return static_cast<int32_t>(Series.size()); }
  TXlsxChartSerBaseWithAxis* SeriesAt(int32_t index) const {
    return Series.at(static_cast<size_t>(index)).get();
  }
  bool HasAxisIds() const { return Kind != TChartType::Pie; }
  // The chart interface's services (the reader fills Series itself): a new empty series of the
  // group's class appended, numbered after the group's others; the series at the index removed (an
  // index outside the series is TCoreError::ParameterOutOfRange).
  TXlsxChartSerBaseWithAxis& AddSeries();
  void DeleteSeries(int32_t index);

  const TChartType Kind;
  const std::u16string Element;
  std::unique_ptr<TXlsxChartDLbls> DLbls;
  std::unique_ptr<TFutureStorage> FutureStorage;
  std::vector<int64_t> AxisIds;  // not for pie groups
  // The series, all of the group's series class (line series for stock groups).
  std::vector<std::unique_ptr<TXlsxChartSerBaseWithAxis>> Series;

  // Settings; each applies to the kinds whose element carries it (defaults as the constructor sets).
  int32_t Grouping = 0;  // TXlsxChartGrouping
  bool VaryColors = false;
  TChartSpPr DropLines, HiLowLines;
  std::unique_ptr<TXlsxChartUpDownBars> UpDownBars;
  bool Marker = false, Smooth = false;
  double GapDepth = 1.5;
  int32_t BarDir = 1;  // TXlsxChartBarDir
  double GapWidth = 1.5;
  double Overlap = 0;
  std::vector<TChartSpPr> SerLines;  // entries may be nil
  int32_t Shape = 0;
  int32_t FirstSliceAng = 0;
  double HoleSize = 0.1;
  int32_t OfPieType = 0, SplitType = 0;
  double SplitPos = 0;
  std::vector<int64_t> CustSplit;
  double SecondPieSize = 0.75;
  bool Wireframe = false;
  std::vector<std::unique_ptr<TXlsxChartBandFmt>> BandFmts;
  int32_t RadarStyle = 0;
  int32_t ScatterStyle = 3;
  bool Bubble3D = false;
  double BubbleScale = 1.0;
  bool ShowNegBubbles = false;
  int32_t SizeRepresents = 0;
};

// ---- Axes.

class TXlsxChartScaling : public TVadiDazObject {
 public:
  double LogBase = 0;
  int32_t Orientation = 0;  // 0 minMax, 1 maxMin
  std::optional<double> Max, Min;
  std::unique_ptr<TFutureStorage> FutureStorage;
};

// 0 not given, 1 at CrossesAt, 2 autoZero, 3 max, 4 min.
enum class TXlsxChartCrosses : int32_t { NotGiven = 0, AtValue = 1, AutoZero = 2, Max = 3, Min = 4 };

class TXlsxChartAxis : public TVadiDazObject {
 public:
  explicit TXlsxChartAxis(TChartAxisType kind) : Kind(kind) {}
  const TChartAxisType Kind;
  int64_t AxId = 0;
  std::unique_ptr<TXlsxChartScaling> Scaling;
  bool Delete = false;
  int32_t AxPos = 0;  // 0 l, 1 t, 2 r, 3 b
  TChartSpPr MajorGridlines, MinorGridlines;
  std::unique_ptr<TXlsxChartTitle> Title;
  TXlsxChartNumFmt NumFmt;
  int32_t MajorTickMark = 2;  // TTickType
  int32_t MinorTickMark = 0;
  int32_t TickLblPos = 3;  // TAxisLabelPosition
  TChartSpPr SpPr;
  TChartTxPr TxPr;
  int64_t CrossAx = 0;
  int32_t Crosses = 0;  // TXlsxChartCrosses
  double CrossesAt = 0;
  std::unique_ptr<TFutureStorage> FutureStorage;

  // Value axis.
  int32_t CrossBetween = 0;
  std::optional<double> MajorUnit, MinorUnit;
  std::unique_ptr<TXlsxChartDispUnits> DispUnits;
  // Category and date axes.
  bool Auto = false;
  int32_t LblAlgn = 0;
  double LblOffset = 1.0;
  // Category and series axes.
  int64_t TickLblSkip = 0, TickMarkSkip = 0;
  bool NoMultiLvlLbl = false;
  // Date axis: units of 0 were not given.
  std::optional<TDateUnits> BaseTimeUnit, MajorTimeUnit, MinorTimeUnit;
  double DateMajorUnit = 0, DateMinorUnit = 0;

  // The text of the display-units label (value axes); nil without one.
  TXlsxChartTx* DispUnitsLabelTx() const {
    return DispUnits && DispUnits->DispUnitsLbl ? DispUnits->DispUnitsLbl->Tx.get() : nullptr;
  }
};

}  // namespace workbook
