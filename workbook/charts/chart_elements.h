// The rest of the chart option model: a series as data (formulas, cached values, number formats,
// indexes, per-point options, error bars), bubble sizes, trendlines, the axes with their defaults, the
// legend, the plot area, the 3-D view and the walls. Same conventions as chart_options.h.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/charts/chart_options.h"

namespace workbook {

// ---- Error bars.

enum class TChartErrorBarDirection : int32_t { Y = 0, X = 1 };
enum class TChartErrorBarBarType : int32_t { None = 0, Both = 1, Plus = 2, Minus = 3 };
enum class TChartErrorBarErrorType : int32_t {
  None = 0,
  Percentage = 1,
  FixedValue = 2,
  StandardDeviation = 3,
  Custom = 4,
  StandardError = 5
};

// Error bars in one direction. TChartSeries has an X and a Y slot, and its setters do not look at
// Direction, so the caller must put the object in the slot that matches it.
class TChartErrorBars : public TVadiDazObject {
 public:
  TChartErrorBars(TChartErrorBarDirection direction, TChartErrorBarBarType barType,
                  TChartErrorBarErrorType errorType, bool endCap, double value, IChartLineOptions line,
                  std::u16string plusFormula, std::vector<TCellValue> plusValues, std::u16string minusFormula,
                  std::vector<TCellValue> minusValues)
      : Direction(direction),
        BarType(barType),
        ErrorType(errorType),
        EndCap(endCap),
        Value(value),
        Line(std::move(line)),
        PlusFormula(std::move(plusFormula)),
        MinusFormula(std::move(minusFormula)),
        PlusValues(std::move(plusValues)),
        MinusValues(std::move(minusValues)) {}
  // A member-wise copy: the formulas and value lists are duplicated, but Line is copied as a
  // handle, without a Clone of the line behind it.
  std::unique_ptr<TChartErrorBars> Clone() const { return std::make_unique<TChartErrorBars>(*this); }
  // Hands the line over: the object keeps none.
  IChartLineOptions TakeLine() { return std::move(Line); }

  TChartErrorBarDirection Direction;
  TChartErrorBarBarType BarType;
  TChartErrorBarErrorType ErrorType;
  bool EndCap;
  double Value;
  IChartLineOptions Line;
  // Computed when a chart is drawn; empty here.
  std::vector<double> PlusAmounts, MinusAmounts;
  double Mean = 0;
  std::u16string PlusFormula, MinusFormula;
  std::vector<TCellValue> PlusValues, MinusValues;
};

// ---- Series.

class TChartSeries;
using IChartSeries = std::shared_ptr<TChartSeries>;

// Owns its option lists and error bars through unique pointers, so a series cannot be copied and
// is passed around as a shared pointer.
class TChartSeries : public TRefCountObject {
 public:
  TChartSeries();
  static IChartSeries Create() { return std::make_shared<TChartSeries>(); }

  // A reference will do here: the constructor makes this list and no setter replaces it. The
  // legend list has a setter that accepts null, so it is handed out as a pointer to check.
  TSeriesOptionsList& Options() { return *options_; }
  const TSeriesOptionsList& Options() const { return *options_; }
  TLegendOptionsList* GetLegendOptions() const { return legendOptions_.get(); }
  void SetLegendOptions(std::unique_ptr<TLegendOptionsList> v) { legendOptions_ = std::move(v); }
  // Null until set. The series keeps ownership, and a later SetXErrorBars destroys the object
  // behind a pointer taken earlier.
  TChartErrorBars* GetXErrorBars() const { return xErrorBars_.get(); }
  void SetXErrorBars(std::unique_ptr<TChartErrorBars> v) { xErrorBars_ = std::move(v); }
  TChartErrorBars* GetYErrorBars() const { return yErrorBars_.get(); }
  void SetYErrorBars(std::unique_ptr<TChartErrorBars> v) { yErrorBars_ = std::move(v); }

  std::u16string TitleFormula, ValuesFormula, CategoriesFormula;
  TCellValue TitleValue;
  std::vector<TCellValue> Values;
  int32_t ValuesEmpty = 0;
  std::vector<TCellValue> Categories;
  std::vector<std::vector<TCellValue>> CategoryLevels;
  std::vector<std::u16string> ValueFormats, CategoryFormats;
  std::vector<std::vector<std::u16string>> CategoryLevelFormats;
  int32_t ChartGroupIndex = 0;
  int32_t PlotOrder = 0;
  int32_t SeriesIndex = 0;

 private:
  std::unique_ptr<TSeriesOptionsList> options_;
  std::unique_ptr<TLegendOptionsList> legendOptions_;
  std::unique_ptr<TChartErrorBars> xErrorBars_, yErrorBars_;
};

class TChartBubbleSeries;
using IChartBubbleSeries = std::shared_ptr<TChartBubbleSeries>;

class TChartBubbleSeries : public TRefCountObject {
 public:
  static IChartBubbleSeries Create() { return std::make_shared<TChartBubbleSeries>(); }
  std::vector<TCellValue> BubbleSizes;
  std::u16string BubbleSizesFormula;
};

// ---- Trendlines.

enum class TChartTrendlineType : int32_t {
  Exponential = 0,
  Linear = 1,
  Logarithmic = 2,
  MovingAverage = 3,
  Polynomial = 4,
  Power = 5
};

class TChartTrendlineLabel : public TVadiDazObject {
 public:
  std::unique_ptr<TChartTrendlineLabel> Clone() const {
    return std::make_unique<TChartTrendlineLabel>(*this);
  }
  TChartRelativeRectangle Layout;
  std::u16string NumberFormat;
  bool LinkedToSource = false;
};

class TChartTrendline;
using IChartTrendline = std::shared_ptr<TChartTrendline>;

// Line and label are private and pass through Clone in both directions, unlike the parts of a
// series or an axis that are reached by pointer.
class TChartTrendline : public TRefCountObject {
 public:
  static IChartTrendline Create() { return std::make_shared<TChartTrendline>(); }

  // Own copies in and out: changing what a getter gives leaves the trendline unchanged.
  IChartLineOptions GetLine() const { return line_ ? line_->Clone() : nullptr; }
  void SetLine(const IChartLineOptions& v) { line_ = v ? v->Clone() : nullptr; }
  std::unique_ptr<TChartTrendlineLabel> GetLabel() const { return label_ ? label_->Clone() : nullptr; }
  // Takes no ownership: the argument is cloned and stays the caller's, and null removes the label.
  void SetLabel(const TChartTrendlineLabel* v) { label_ = v ? v->Clone() : nullptr; }

  std::u16string Name;
  TChartTrendlineType TrendlineType = TChartTrendlineType::Exponential;
  int32_t Order = 0;
  int64_t Period = 0;
  double Forward = 0, Backward = 0;
  // No value and 0 differ: 0 is an intercept fixed at the origin, while an empty optional means
  // none was given.
  std::optional<double> Intercept;
  bool DisplayRSquared = false;
  bool DisplayEquation = false;

 private:
  IChartLineOptions line_;
  std::unique_ptr<TChartTrendlineLabel> label_;
};

// ---- Axes.

enum class TChartAxisPos : int32_t { Left = 0, Top = 1, Right = 2, Bottom = 3 };

// Bits of TValueAxisOptions: automatic minimum, maximum, major unit, minor unit and crossing, then
// logarithmic scale, values in reverse order, the category axis crossing at the maximum.
namespace ValueAxisOption {
// The automatic bits add up as 1+2+4+8+16 = 31; fixing the minimum clears bit 1 and leaves 30, and
// a logarithmic scale on top of 31 gives 63.
inline constexpr int32_t AutoMin = 1, AutoMax = 2, AutoMajor = 4, AutoMinor = 8, AutoCross = 16, Log = 32,
                         Reverse = 64, CrossAtMax = 128;
}
// Bits of TCategoryAxisOptions: automatic minimum, maximum, major and minor unit, date axis,
// automatic base unit, automatic crossing, automatic date detection.
namespace CategoryAxisOption {
// The two sets do not share a layout: 16 is DateAxis here but AutoCross for a value axis, whose
// 32, 64 and 128 also mean something else. Test an Options field with the constants of its own
// axis kind.
inline constexpr int32_t AutoMin = 1, AutoMax = 2, AutoMajor = 4, AutoMinor = 8, DateAxis = 16, AutoBase = 32,
                         AutoCross = 64, AutoDate = 128;
}

class TAxisTickOptions : public TVadiDazObject {
 public:
  // The optional rotation is split into two fields: none gives Rotation 0 with HasRotation false,
  // an explicit 0 gives 0 with true. Read HasRotation first, since the number alone cannot tell
  // them apart.
  TAxisTickOptions(TTickType major, TTickType minor, TAxisLabelPosition labelPosition,
                   TBackgroundMode background, IShapeFill labelFill, const TDrawingColor& labelColor,
                   std::optional<int32_t> rotation)
      : MajorTickType(major),
        MinorTickType(minor),
        LabelPosition(labelPosition),
        BackgroundMode(background),
        LabelFill(std::move(labelFill)),
        LabelColor(labelColor),
        Rotation(rotation.value_or(0)),
        HasRotation(rotation.has_value()) {}
  std::unique_ptr<TAxisTickOptions> Clone() const { return std::make_unique<TAxisTickOptions>(*this); }
  TTickType MajorTickType, MinorTickType;
  TAxisLabelPosition LabelPosition;
  TBackgroundMode BackgroundMode;
  IShapeFill LabelFill;
  TDrawingColor LabelColor;
  int32_t Rotation;
  bool HasRotation;
};

class TAxisLineOptions : public TVadiDazObject {
 public:
  IChartLineOptions AxisLine, MajorGridLines, MinorGridLines;
  bool AxisLineHidden = false;
};

// Held by the category axis; a value axis states reversal and crossing at the maximum as Options
// bits instead.
class TAxisRangeOptions : public TVadiDazObject {
 public:
  // Several bool parameters stand side by side, so a swapped pair still compiles: keep to crossing
  // between, crossing at the maximum, reversed. Multi-level labels are on unless turned off.
  TAxisRangeOptions(int32_t labelFrequency, int32_t tickMarkFrequency, bool crossBetween, bool crossAtMaximum,
                    bool reversed, bool multiLevelLabels = true)
      : LabelFrequency(labelFrequency),
        TickMarkFrequency(tickMarkFrequency),
        CrossBetween(crossBetween),
        CrossAtMaximum(crossAtMaximum),
        Reversed(reversed),
        MultiLevelLabels(multiLevelLabels) {}
  std::unique_ptr<TAxisRangeOptions> Clone() const { return std::make_unique<TAxisRangeOptions>(*this); }
  int32_t LabelFrequency, TickMarkFrequency;
  bool CrossBetween, CrossAtMaximum, Reversed, MultiLevelLabels;
};

// What both axis kinds share. The unique pointers make an axis impossible to copy, so it is handed
// to TChartAxis by transfer of ownership.
class TBaseAxis : public TVadiDazObject {
 public:
  // Null until set, here and for the line options; the axis owns the object, and the next call of
  // its setter destroys it.
  TAxisTickOptions* GetTickOptions() const { return tickOptions_.get(); }
  void SetTickOptions(std::unique_ptr<TAxisTickOptions> v) { tickOptions_ = std::move(v); }
  TAxisLineOptions* GetLineOptions() const { return lineOptions_.get(); }
  void SetLineOptions(std::unique_ptr<TAxisLineOptions> v) { lineOptions_ = std::move(v); }
  const IDataLabel& GetCaption() const { return caption_; }
  // Stores the caption's own copy.
  void SetCaption(const IDataLabel& v) { caption_ = v ? v->Clone() : nullptr; }

  // Starts empty; the chart default comes in through SetDefaults, which CreateDefault calls.
  TWbChartFont Font = TWbChartFont::CreateEmpty();
  std::u16string NumberFormat;
  bool NumberFormatLinked = false;
  // 1 on an axis that the TChartAxis constructor filled in for a missing one; CreateDefault alone
  // leaves 0.
  int32_t IsDefaultAxis = 0;
  TChartAxisPos AxisPosition = TChartAxisPos::Left;
  double LogBase = 0;

 protected:
  // Chart font default and the given position.
  void SetDefaults(TChartAxisPos position);

 private:
  std::unique_ptr<TAxisTickOptions> tickOptions_;
  std::unique_ptr<TAxisLineOptions> lineOptions_;
  IDataLabel caption_;
};

class TCategoryAxis : public TBaseAxis {
 public:
  // Position bottom, labels at 100 percent, every automatic bit set but the date axis (239).
  static std::unique_ptr<TCategoryAxis> CreateDefault();
  TAxisRangeOptions* GetRangeOptions() const { return rangeOptions_.get(); }
  void SetRangeOptions(std::unique_ptr<TAxisRangeOptions> v) { rangeOptions_ = std::move(v); }

  // A number here counts once the matching automatic bit of Options is clear: to fix the minimum
  // at 5, store 5 and clear AutoMin, which turns 239 into 238.
  int32_t Min = 0, Max = 0, MajorUnit = 0;
  // MajorUnit is counted in this unit on a date axis: 2 with Days is a step of two days.
  TDateUnits MajorTimeUnit = TDateUnits::Days;
  int32_t MinorUnit = 0;
  TDateUnits MinorTimeUnit = TDateUnits::Days, BaseTimeUnit = TDateUnits::Days;
  int32_t CrossCategory = 0;
  double LabelOffset = 100.0;
  // 0 on a plainly constructed axis, so no automatic bit is set there; CreateDefault sets 239.
  int32_t Options = 0;  // CategoryAxisOption bits

 private:
  std::unique_ptr<TAxisRangeOptions> rangeOptions_;
};

class TValueAxis : public TBaseAxis {
 public:
  // Position left, the five automatic bits (31).
  static std::unique_ptr<TValueAxis> CreateDefault();

  double Min = 0, Max = 0, Major = 0, Minor = 0, CrossesAt = 0;
  int32_t Options = 0;  // ValueAxisOption bits
};

class TChartAxis;
using IChartAxis = std::shared_ptr<TChartAxis>;

// A category and a value axis of one axis group; a missing one is a default axis of its own.
class TChartAxis : public TRefCountObject {
 public:
  TChartAxis(int32_t axisGroup, std::unique_ptr<TCategoryAxis> category, std::unique_ptr<TValueAxis> value);
  static IChartAxis Create(int32_t axisGroup, std::unique_ptr<TCategoryAxis> category,
                           std::unique_ptr<TValueAxis> value) {
    return std::make_shared<TChartAxis>(axisGroup, std::move(category), std::move(value));
  }
  // The reference holds for the life of the pair: the constructor fills both pointers and no
  // setter replaces them. The method is const, yet the axis it gives can be changed.
  TCategoryAxis& CategoryAxis() const { return *category_; }
  TValueAxis& ValueAxis() const { return *value_; }

  int32_t AxisGroup;

 private:
  std::unique_ptr<TCategoryAxis> category_;
  std::unique_ptr<TValueAxis> value_;
};

// ---- Legend, plot area, 3-D view, walls.

enum class TChartLegendPlacement : int32_t { Bottom = 0, Corner = 1, Top = 2, Right = 3, Left = 4 };

class TChartLegend;
using IChartLegend = std::shared_ptr<TChartLegend>;

class TChartLegend : public TRefCountObject {
 public:
  // Frame and text are taken as handles, and the frame may be null. Position and manual layout are
  // fixed from here on, having getters but no setters.
  TChartLegend(TChartLegendPlacement placement, int32_t overlay, IChartFrameOptions frame,
               IChartTextOptions text, const TChartRelativeRectangle& position,
               const NullableTChartRelativeRectangle& manualLayout)
      : Frame(std::move(frame)),
        Placement(placement),
        Overlay(overlay),
        TextOptions(std::move(text)),
        position_(position),
        manualLayout_(manualLayout) {}
  // The frame copied, the text options shared.
  IChartLegend Clone() const;
  const TChartRelativeRectangle& GetPosition() const { return position_; }
  const NullableTChartRelativeRectangle& GetManualLayout() const { return manualLayout_; }

  IChartFrameOptions Frame;
  TChartLegendPlacement Placement;
  int32_t Overlay;
  IChartTextOptions TextOptions;

 private:
  TChartRelativeRectangle position_;
  NullableTChartRelativeRectangle manualLayout_;
};

enum class TChartPlotAreaPosition : int32_t { Manual = 0, Automatic = 1 };
// Inner measures the plot area without its tick marks and axis labels, Outer with them.
enum class TChartLayoutTarget : int32_t { Inner = 0, Outer = 1 };

// Position set to Manual is not enough on its own, since the size modes and the sizes count too:
// ask IsAutomatic instead of comparing the field.
struct TChartPlotAreaLayout {
  TChartPlotAreaPosition Position = TChartPlotAreaPosition::Automatic;
  TChartRelativeRectangle Rectangle;
  TChartLayoutTarget Target = TChartLayoutTarget::Outer;
  int32_t LayoutKind = 0;  // 1 from a manual layout
  // Automatic unless placed with a rectangle of a size in both directions.
  bool IsAutomatic() const;
};

class TChartPlotArea;
using IChartPlotArea = std::shared_ptr<TChartPlotArea>;

class TChartPlotArea : public TRefCountObject {
 public:
  TChartPlotArea(IChartFrameOptions frame, const TChartPlotAreaLayout& layout, int32_t option)
      : Frame(std::move(frame)), Layout(layout), PlotAreaOption(option) {}
  // The frame copied, the same layout and option, an all-zero inner rectangle.
  IChartPlotArea Clone() const;

  IChartFrameOptions Frame;
  TChartPlotAreaLayout Layout;
  int32_t PlotAreaOption;
  // Not a constructor argument. Clone goes through the constructor, so a rectangle worked out for
  // one plot area is not carried to its copy.
  TChartRelativeRectangle InnerRectangle;
};

class TChart3DOptions;
using IChart3DOptions = std::shared_ptr<TChart3DOptions>;

class TChart3DOptions : public TRefCountObject {
 public:
  // Five doubles in a row: a swapped pair compiles, so keep the order. The values are stored as
  // given, with no range check.
  TChart3DOptions(double rotation, double elevation, double heightPercent, double depthPercent,
                  double perspective)
      : Rotation(rotation),
        Elevation(elevation),
        HeightPercent(heightPercent),
        DepthPercent(depthPercent),
        Perspective(perspective) {}
  double Rotation, Elevation, HeightPercent, DepthPercent, Perspective;
};

// Fill and line are stored as passed in, without a Clone, so the wall may share them with another
// holder.
class TChartWallOptions : public TVadiDazObject {
 public:
  TChartWallOptions(IChartFillOptions fill, IChartLineOptions line)
      : Fill(std::move(fill)), Line(std::move(line)) {}
  IChartFillOptions Fill;
  IChartLineOptions Line;
};

}  // namespace workbook
