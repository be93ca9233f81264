/*
 * Converts the parsed model of an xlsx chart into the option objects used by the rest of the
 * charts code, one exported function per chart part. Values, names and categories are taken from
 * the caches stored in the chart, while formula text is produced with the help of the workbook.
 * Shape properties are not carried over; for series and points only their presence is recorded.
 * Axes and chart groups are converted separately and meet through an axis group number, which both
 * derive from the same list of axis id pairs, so they must be given the same plot area. The last
 * function goes the other way, from trendline label options back to the xlsx model.
 */
#include "workbook/charts/xlsx_chart_options.h"

#include <limits>

#include "workbook/charts/xlsx_chart_refs.h"

namespace workbook {

namespace {

// Appends to both lists in step, so values[i] and formats[i] describe the same point. The lists
// are not cleared first, and a nil cache leaves them as they were.
void NumberCache(const TXlsxChartNumData* data, std::vector<TCellValue>& values,
                 std::vector<std::u16string>& formats) {
  if (!data) return;
  for (const TXlsxChartNumVal& p : data->Points) {
    values.push_back(p.Value);
    // A point without its own format takes the one of the whole cache: with "0.00" on the cache,
    // an empty point format yields "0.00" and a point format of "0%" stays "0%".
    formats.push_back(p.FormatCode.empty() ? data->FormatCode : p.FormatCode);
  }
}

std::vector<TCellValue> StringValues(const std::vector<TXlsxChartStrVal>& points) {
  std::vector<TCellValue> out;
  out.reserve(points.size());
  for (const TXlsxChartStrVal& p : points) out.push_back(TCellValue::FromString(p.Value));
  return out;
}

// NumberCache fills two lists at once; callers of this function need only the numbers, so the
// formats are collected and dropped. A missing source or reference gives an empty list.
std::vector<TCellValue> NumberValues(const TXlsxChartNumDataSource* source) {
  std::vector<TCellValue> values;
  std::vector<std::u16string> formats;
  if (source && source->Ref) NumberCache(source->Ref->Cache.get(), values, formats);
  return values;
}

std::u16string SourceFormula(const TXlsxChartNumDataSource* source, IFormulaWorkbook* workbook) {
  return source && source->Ref ? XlsxChartFormulaText(source->Ref->Formula.get(), workbook)
                               : std::u16string();
}

// The branch is picked by the actual class of the reference, not by the Kind field. Literals are
// held in the same classes with a nil formula, so they take the same path as references. Only
// numeric categories fill CategoryFormats.
void Categories(const TXlsxChartAxDataSource* cat, TChartSeries& out) {
  if (!cat || !cat->Ref) return;
  const TXlsxChartRef* ref = cat->Ref.get();
  if (auto* s = dynamic_cast<const TXlsxChartStrRef*>(ref)) {
    if (s->Cache) out.Categories = StringValues(s->Cache->Points);
  } else if (auto* n = dynamic_cast<const TXlsxChartNumRef*>(ref)) {
    NumberCache(n->Cache.get(), out.Categories, out.CategoryFormats);
  } else if (auto* m = dynamic_cast<const TXlsxChartMultiLvlStrRef*>(ref)) {
    if (!m->Cache) return;
    for (const TXlsxChartLvl& level : m->Cache->Levels)
      out.CategoryLevels.push_back(StringValues(level.Points));
    // The first stored level also serves as the flat category list, for users that know nothing of
    // levels. With levels {Jan, Feb} and {2020}, Categories becomes Jan, Feb while CategoryLevels
    // keeps both.
    if (!out.CategoryLevels.empty()) out.Categories = out.CategoryLevels.front();
  }
}

// Returns a pointer borrowed from the series, or null when the series kind has no marker or none
// was given. The smooth argument is set on every path; it can become true only for line and
// scatter series.
const TXlsxChartMarker* MarkerOf(const TXlsxChartSerBaseWithAxis& series, bool& smooth) {
  smooth = false;
  if (auto* line = dynamic_cast<const TXlsxChartLineSer*>(&series)) {
    smooth = line->Smooth;
    return line->Marker.get();
  }
  if (auto* scatter = dynamic_cast<const TXlsxChartScatterSer*>(&series)) {
    smooth = scatter->Smooth;
    return scatter->Marker.get();
  }
  if (auto* radar = dynamic_cast<const TXlsxChartRadarSer*>(&series)) return radar->Marker.get();
  return nullptr;
}

std::unique_ptr<TChartSeriesMarkerOptions> MarkerOptions(const TXlsxChartMarker* marker) {
  if (!marker) return nullptr;
  // Sizes are points (0: not given, the default 5); the options hold twentieths of a point.
  const int32_t points = marker->Size == 0 ? 5 : marker->Size;
  // A size of 7 is stored as 140, and a size of 0 becomes 5 points and is stored as 100. The
  // symbol is cast by number, so the two marker enumerations have to keep the same order.
  return std::make_unique<TChartSeriesMarkerOptions>(nullptr, nullptr,
                                                     static_cast<TChartMarkerType>(marker->Symbol), true,
                                                     true, points * 20, 0.0, 0.0, marker->Automatic);
}

// Mapped name by name, so the two enumerations may be numbered differently. None is reached only
// by a value outside the three listed ones.
TChartErrorBarBarType BarTypeOf(TXlsxChartErrBarType t) {
  switch (t) {
    case TXlsxChartErrBarType::Both:
      return TChartErrorBarBarType::Both;
    case TXlsxChartErrBarType::Plus:
      return TChartErrorBarBarType::Plus;
    case TXlsxChartErrBarType::Minus:
      return TChartErrorBarBarType::Minus;
  }
  return TChartErrorBarBarType::None;
}

TChartErrorBarErrorType ErrorTypeOf(TXlsxChartErrValType t) {
  switch (t) {
    case TXlsxChartErrValType::Cust:
      return TChartErrorBarErrorType::Custom;
    case TXlsxChartErrValType::FixedVal:
      return TChartErrorBarErrorType::FixedValue;
    case TXlsxChartErrValType::Percentage:
      return TChartErrorBarErrorType::Percentage;
    case TXlsxChartErrValType::StdDev:
      return TChartErrorBarErrorType::StandardDeviation;
    case TXlsxChartErrValType::StdErr:
      return TChartErrorBarErrorType::StandardError;
  }
  return TChartErrorBarErrorType::None;
}

TChartLayoutMode ModeOf(const std::optional<TXlsxChartLayoutMode>& m) {
  if (!m) return TChartLayoutMode::Factor;  // the element's default
  return *m == TXlsxChartLayoutMode::Edge ? TChartLayoutMode::Edge : TChartLayoutMode::Factor;
}

// Without a manual layout the result stays unassigned, which keeps "no layout" distinct from a
// manual layout whose coordinates are all missing.
NullableTChartRelativeRectangle ManualLayoutOf(const TXlsxChartLayout* layout) {
  NullableTChartRelativeRectangle out;
  if (layout && layout->ManualLayout) out.Assign(XlsxChartLayoutRectangle(*layout->ManualLayout));
  return out;
}

// A negative index means that no axis has this id. The pointer is owned by the plot area, and
// callers must be ready for null.
const TXlsxChartAxis* AxisById(const TXlsxChartPlotArea& plotArea, int64_t id) {
  const int32_t i = plotArea.AxisIndexById(id);
  return i < 0 ? nullptr : plotArea.Axes[static_cast<size_t>(i)].get();
}

// The tick marks and label position are cast by number, so the xlsx model and the option
// enumerations must stay aligned.
std::unique_ptr<TAxisTickOptions> TickOptionsOf(const TXlsxChartAxis& axis) {
  return std::make_unique<TAxisTickOptions>(static_cast<TTickType>(axis.MajorTickMark),
                                            static_cast<TTickType>(axis.MinorTickMark),
                                            static_cast<TAxisLabelPosition>(axis.TickLblPos),
                                            TBackgroundMode::None, nullptr, TDrawingColor(), std::nullopt);
}

// Fills the part common to value and category axes; both converters call it before setting their
// own fields. Without a scaling element LogBase keeps the default of the new axis.
void BaseAxisOf(const TXlsxChartAxis& axis, TBaseAxis& out) {
  out.AxisPosition = static_cast<TChartAxisPos>(axis.AxPos);
  out.NumberFormat = axis.NumFmt.FormatCode;
  out.NumberFormatLinked = axis.NumFmt.SourceLinked;
  out.SetTickOptions(TickOptionsOf(axis));
  auto lines = std::make_unique<TAxisLineOptions>();
  // A deleted axis is still converted, with its line marked hidden, so its scale and number format
  // remain available.
  lines->AxisLineHidden = axis.Delete;
  out.SetLineOptions(std::move(lines));
  if (axis.Scaling) out.LogBase = axis.Scaling->LogBase;
}

// Each limit and unit is either copied or flagged as automatic, never both. Presence decides, not
// the value: an explicit minimum of 0 with no maximum gives Min = 0 without AutoMin, and sets
// AutoMax.
std::unique_ptr<TValueAxis> ValueAxisOf(const TXlsxChartAxis& axis) {
  auto out = std::make_unique<TValueAxis>();
  out->Font.ResetToDefault();
  BaseAxisOf(axis, *out);
  int32_t options = 0;
  const TXlsxChartScaling* s = axis.Scaling.get();
  if (s && s->Min)
    out->Min = *s->Min;
  else
    options |= ValueAxisOption::AutoMin;
  if (s && s->Max)
    out->Max = *s->Max;
  else
    options |= ValueAxisOption::AutoMax;
  if (axis.MajorUnit)
    out->Major = *axis.MajorUnit;
  else
    options |= ValueAxisOption::AutoMajor;
  if (axis.MinorUnit)
    out->Minor = *axis.MinorUnit;
  else
    options |= ValueAxisOption::AutoMinor;
  if (axis.Crosses == static_cast<int32_t>(TXlsxChartCrosses::AtValue))
    out->CrossesAt = axis.CrossesAt;
  else
    options |= ValueAxisOption::AutoCross;
  // A log base of 0 means a linear scale.
  if (s && s->LogBase != 0) options |= ValueAxisOption::Log;
  if (s && s->Orientation == 1) options |= ValueAxisOption::Reverse;
  // Max is not AtValue, so an axis crossing at the maximum carries both AutoCross, set above, and
  // CrossAtMax.
  if (axis.Crosses == static_cast<int32_t>(TXlsxChartCrosses::Max)) options |= ValueAxisOption::CrossAtMax;
  out->Options = options;
  return out;
}

std::unique_ptr<TCategoryAxis> CategoryAxisOf(const TXlsxChartAxis& axis) {
  auto out = std::make_unique<TCategoryAxis>();
  out->Font.ResetToDefault();
  BaseAxisOf(axis, *out);
  out->LabelOffset = axis.LblOffset * 100.0;
  // Starts with everything automatic; the code below takes back only what the axis states
  // explicitly.
  int32_t options = CategoryAxisOption::AutoMin | CategoryAxisOption::AutoMax |
                    CategoryAxisOption::AutoMajor | CategoryAxisOption::AutoMinor |
                    CategoryAxisOption::AutoBase;
  // Time units are read only for a date axis. An explicit base unit also clears AutoBase, since
  // otherwise the unit would be stored and still be flagged as automatic.
  if (axis.Kind == TChartAxisType::Date) {
    options |= CategoryAxisOption::DateAxis;
    if (axis.BaseTimeUnit) {
      out->BaseTimeUnit = *axis.BaseTimeUnit;
      options &= ~CategoryAxisOption::AutoBase;
    }
    if (axis.MajorTimeUnit) out->MajorTimeUnit = *axis.MajorTimeUnit;
    if (axis.MinorTimeUnit) out->MinorTimeUnit = *axis.MinorTimeUnit;
  }
  // Independent of the axis kind: a plain category axis can carry AutoDate without DateAxis.
  if (axis.Auto) options |= CategoryAxisOption::AutoDate;
  if (axis.Crosses == static_cast<int32_t>(TXlsxChartCrosses::AtValue))
    out->CrossCategory = static_cast<int32_t>(axis.CrossesAt);
  else
    options |= CategoryAxisOption::AutoCross;
  out->Options = options;
  // A skip outside 1 to the int32 maximum falls back to 1 instead of being clamped: 3 stays 3,
  // while 0 and 3000000000 both give 1. The range is tested before the cast, so the cast cannot
  // change the number.
  const int32_t labelSkip = axis.TickLblSkip > 0 && axis.TickLblSkip <= std::numeric_limits<int32_t>::max()
                                ? static_cast<int32_t>(axis.TickLblSkip)
                                : 1;
  const int32_t markSkip = axis.TickMarkSkip > 0 && axis.TickMarkSkip <= std::numeric_limits<int32_t>::max()
                               ? static_cast<int32_t>(axis.TickMarkSkip)
                               : 1;
  out->SetRangeOptions(std::make_unique<TAxisRangeOptions>(
      labelSkip, markSkip, false, axis.Crosses == static_cast<int32_t>(TXlsxChartCrosses::Max),
      axis.Scaling && axis.Scaling->Orientation == 1, !axis.NoMultiLvlLbl));
  return out;
}

// The axis ids a group is plotted on (its first two), or none.
std::pair<int64_t, int64_t> AxisPair(const TXlsxChartDefinition& group) {
  // The pair {0, 0} stands for "no axes"; DistinctPairs leaves it out, so such a group never
  // creates an axis group.
  if (!group.HasAxisIds() || group.AxisIds.size() < 2) return {0, 0};
  return {group.AxisIds[0], group.AxisIds[1]};
}

// Lists each pair once, in order of first use; the position in this list is the axis group number.
// Groups on (10, 20), (10, 20) and (30, 40) give two entries, numbered 0 and 1. The order inside a
// pair counts, so (20, 10) would be a third entry.
std::vector<std::pair<int64_t, int64_t>> DistinctPairs(const TXlsxChartPlotArea& plotArea) {
  std::vector<std::pair<int64_t, int64_t>> pairs;
  for (const auto& group : plotArea.ChartGroups) {
    if (!group) continue;
    const auto pair = AxisPair(*group);
    if (pair == std::pair<int64_t, int64_t>{0, 0}) continue;
    bool seen = false;
    for (const auto& p : pairs) seen = seen || p == pair;
    if (!seen) pairs.push_back(pair);
  }
  return pairs;
}

}  // namespace

// Coordinates missing from the element stay unset instead of becoming 0, which would be a real
// position. The modes are written in every case, with Factor for a missing one.
TChartRelativeRectangle XlsxChartLayoutRectangle(const TXlsxChartManualLayout& layout) {
  TChartRelativeRectangle r = TChartRelativeRectangle::Unset();
  if (layout.X) r.X = *layout.X;
  if (layout.Y) r.Y = *layout.Y;
  if (layout.W) r.Width = *layout.W;
  if (layout.H) r.Height = *layout.H;
  r.XMode = ModeOf(layout.XMode);
  r.YMode = ModeOf(layout.YMode);
  r.WidthMode = ModeOf(layout.WMode);
  r.HeightMode = ModeOf(layout.HMode);
  return r;
}

// Plus and minus amounts are each passed as formula text together with cached numbers; a side that
// is absent gives an empty formula and an empty list. A direction other than Y is treated as X,
// and the end cap flag is inverted because the model stores its absence.
std::unique_ptr<TChartErrorBars> XlsxChartErrorBarsOptions(const TXlsxChartErrBars& bars,
                                                           IFormulaWorkbook* workbook) {
  const auto direction =
      bars.ErrDir == TXlsxChartErrDir::Y ? TChartErrorBarDirection::Y : TChartErrorBarDirection::X;
  return std::make_unique<TChartErrorBars>(
      direction, BarTypeOf(bars.ErrBarType), ErrorTypeOf(bars.ErrValType), !bars.NoEndCap, bars.Val, nullptr,
      SourceFormula(bars.Plus.get(), workbook), NumberValues(bars.Plus.get()),
      SourceFormula(bars.Minus.get(), workbook), NumberValues(bars.Minus.get()));
}

IChartSeries XlsxChartSeriesOptions(const TXlsxChartSerBaseWithAxis& series, int32_t chartGroupIndex,
                                    IFormulaWorkbook* workbook) {
  IChartSeries out = TChartSeries::Create();
  const TChartSeriesRefs refs = GetXlsxSeriesRefs(series, workbook);
  // Only a name taken from a cell has a formula. A literal name leaves this empty and goes to
  // TitleValue below.
  out->TitleFormula = series.Tx && series.Tx->StrRef ? refs.Name : std::u16string();
  out->ValuesFormula = refs.Values;
  out->CategoriesFormula = refs.Categories;
  if (series.Tx) {
    // For a referenced name the first cached point is the title. If the cache is missing or empty,
    // TitleValue keeps its default, and the formula alone identifies the name.
    if (series.Tx->StrRef && series.Tx->StrRef->Cache && !series.Tx->StrRef->Cache->Points.empty())
      out->TitleValue = TCellValue::FromString(series.Tx->StrRef->Cache->Points.front().Value);
    else if (!series.Tx->StrRef)
      out->TitleValue = TCellValue::FromString(series.Tx->Value);
  }
  if (series.Val && series.Val->Ref)
    NumberCache(series.Val->Ref->Cache.get(), out->Values, out->ValueFormats);
  Categories(series.Cat.get(), *out);
  out->ChartGroupIndex = chartGroupIndex;
  // Narrows 64-bit numbers to a non-negative int32: -3 becomes 0 and 5000000000 becomes
  // 2147483647.
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(
        v < 0 ? 0 : (v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : v));
  };
  out->PlotOrder = clamp(series.Order);
  out->SeriesIndex = clamp(series.Idx);

  bool smooth = false;
  const TXlsxChartMarker* marker = MarkerOf(series, smooth);
  bool invert = false;
  if (auto* bar = dynamic_cast<const TXlsxChartBarSer*>(&series)) invert = bar->InvertIfNegative;
  if (auto* bubble = dynamic_cast<const TXlsxChartBubbleSer*>(&series)) invert = bubble->InvertIfNegative;
  std::unique_ptr<TChartSeriesPieOptions> pie;
  if (auto* p = dynamic_cast<const TXlsxChartPieSer*>(&series))
    pie = std::make_unique<TChartSeriesPieOptions>(clamp(p->Explosion));
  bool bubble3D = false;
  if (auto* b = dynamic_cast<const TXlsxChartBubbleSer*>(&series)) bubble3D = b->Bubble3D;
  // Index -1 marks the options of the whole series; the entries added below use the index of their
  // point. Fill and line get null contents plus a flag that is true when the series has no shape
  // properties of its own.
  out->Options().Add(std::make_unique<TChartSeriesOptions>(
      -1, TChartSeriesFillOptions::Create(nullptr, nullptr, !series.SpPr, invert),
      TChartSeriesLineOptions::Create(nullptr, !series.SpPr), std::move(pie), MarkerOptions(marker),
      std::make_unique<TChartSeriesMiscOptions>(smooth, bubble3D, false), static_cast<bool>(series.SpPr)));
  if (series.DPt) {
    for (const auto& point : series.DPt->Items) {
      // Points with an unusable index are skipped, not clamped, because clamping would move their
      // formatting to another point. Refusing negative indexes also keeps a point from being
      // mistaken for the -1 entry of the series.
      if (!point || point->Idx < 0 || point->Idx >= std::numeric_limits<int32_t>::max()) continue;
      std::unique_ptr<TChartSeriesPieOptions> slice;
      // Slice options exist only when the point states its own explosion, so a null here differs
      // from an explicit 0.
      if (point->Explosion) slice = std::make_unique<TChartSeriesPieOptions>(clamp(*point->Explosion));
      out->Options().Add(std::make_unique<TChartSeriesOptions>(
          static_cast<int32_t>(point->Idx),
          TChartSeriesFillOptions::Create(nullptr, nullptr, !point->SpPr, point->InvertIfNegative),
          TChartSeriesLineOptions::Create(nullptr, !point->SpPr), std::move(slice),
          MarkerOptions(point->Marker.get()),
          std::make_unique<TChartSeriesMiscOptions>(false, point->Bubble3D, false),
          static_cast<bool>(point->SpPr)));
    }
  }
  // Error bars are sorted by direction into the separate X and Y slots of the series; nil entries
  // are passed over.
  if (auto* withBars = dynamic_cast<const TXlsxChartSerBaseWithAxisAndErrBars*>(&series)) {
    for (const auto& bars : withBars->ErrBars) {
      if (!bars) continue;
      auto options = XlsxChartErrorBarsOptions(*bars, workbook);
      if (options->Direction == TChartErrorBarDirection::Y)
        out->SetYErrorBars(std::move(options));
      else
        out->SetXErrorBars(std::move(options));
    }
  }
  return out;
}

// Copies the settings of the trendline and, if there is a label, its number format and manual
// layout. The label's text and shape properties are not read.
IChartTrendline XlsxChartTrendlineOptions(const TXlsxChartTrendline& trendline) {
  IChartTrendline out = TChartTrendline::Create();
  out->Name = trendline.Name;
  out->TrendlineType = static_cast<TChartTrendlineType>(trendline.TrendlineType);
  out->Order = trendline.Order;
  out->Period = trendline.Period;
  out->Forward = trendline.Forward;
  out->Backward = trendline.Backward;
  out->Intercept = trendline.Intercept;
  out->DisplayRSquared = trendline.DispRSqr;
  out->DisplayEquation = trendline.DispEq;
  if (trendline.TrendlineLbl) {
    TChartTrendlineLabel label;
    label.NumberFormat = trendline.TrendlineLbl->NumFmt.FormatCode;
    label.LinkedToSource = trendline.TrendlineLbl->NumFmt.SourceLinked;
    const NullableTChartRelativeRectangle layout = ManualLayoutOf(trendline.TrendlineLbl->Layout.get());
    label.Layout = layout.ValueOrUnset();
    // The label is local to this block, so the pointer is valid only for the duration of this
    // call.
    out->SetLabel(&label);
  }
  return out;
}

// Converts the settings shared by the whole label group; the entries for single points in DLblList
// are not read. A show flag missing from the chart counts as false.
IDataLabel XlsxChartDataLabelOptions(const TXlsxChartDLbls& labels) {
  IDataLabel out = TDataLabel::Create();
  const TXlsxChartDLblShared& s = labels.Group.Shared;
  auto options = std::make_unique<TDataLabelOptions>();
  options->ShowLegendKey = s.ShowLegendKey.value_or(false);
  options->ShowValue = s.ShowVal.value_or(false);
  options->ShowCategoryName = s.ShowCatName.value_or(false);
  options->ShowSeriesName = s.ShowSerName.value_or(false);
  options->ShowPercentage = s.ShowPercent.value_or(false);
  options->ShowBubbleSize = s.ShowBubbleSize.value_or(false);
  options->Separator = s.Separator;
  options->Deleted = labels.Delete;
  options->Position = static_cast<int32_t>(s.DLblPos);
  options->AutoText = 1;
  out->SetLabelOptions(std::move(options));
  out->NumberFormat = s.NumFmt.FormatCode;
  out->NumberFormatLinked = s.NumFmt.SourceLinked;
  out->ShowLeaderLines = labels.Group.ShowLeaderLines.value_or(false);
  out->LinkKind = 4;
  return out;
}

// The position is cast by number, so the placement enumeration must follow the numbering of
// LegendPos. A missing overlay flag becomes 0.
IChartLegend XlsxChartLegendOptions(const TXlsxChartLegend& legend) {
  return std::make_shared<TChartLegend>(
      static_cast<TChartLegendPlacement>(legend.LegendPos), legend.Overlay.value_or(false) ? 1 : 0, nullptr,
      nullptr, TChartRelativeRectangle::Empty(), ManualLayoutOf(legend.Layout.get()));
}

// Makes one axis object for each distinct id pair, numbered by its position in the list. Ids that
// match no axis are skipped, so an object may lack its category or value axis.
std::vector<IChartAxis> XlsxChartAxesOptions(const TXlsxChartPlotArea& plotArea) {
  std::vector<IChartAxis> out;
  const auto pairs = DistinctPairs(plotArea);
  for (size_t g = 0; g < pairs.size(); ++g) {
    std::unique_ptr<TCategoryAxis> category;
    std::unique_ptr<TValueAxis> value;
    // The order of the two ids matters: a later value axis replaces an earlier one, whereas the
    // first category or date axis is kept. For a scatter chart with value axes A and B, B is used
    // and the category axis stays null. Series axes are ignored.
    for (int64_t id : {pairs[g].first, pairs[g].second}) {
      const TXlsxChartAxis* axis = AxisById(plotArea, id);
      if (!axis) continue;
      if (axis->Kind == TChartAxisType::Value) {
        // Of two value axes (a scatter chart) the second plots the values.
        value = ValueAxisOf(*axis);
      } else if (axis->Kind != TChartAxisType::Series && !category) {
        category = CategoryAxisOf(*axis);
      }
    }
    out.push_back(TChartAxis::Create(static_cast<int32_t>(g), std::move(category), std::move(value)));
  }
  return out;
}

// Produces one entry per non-nil group. The z counter advances only for those, so the numbers have
// no gaps: a bar group, a nil entry and a line group give 0 and 1.
std::vector<IChartOptions> XlsxChartGroupOptions(const TXlsxChartPlotArea& plotArea) {
  std::vector<IChartOptions> out;
  const auto pairs = DistinctPairs(plotArea);
  int32_t z = 0;
  for (const auto& group : plotArea.ChartGroups) {
    if (!group) continue;
    int32_t axisGroup = 0;
    const auto pair = AxisPair(*group);
    // Uses the same list as XlsxChartAxesOptions, so the number found here is the one given to the
    // matching axis object. A group without an axis pair matches nothing and stays in group 0.
    for (size_t g = 0; g < pairs.size(); ++g)
      if (pairs[g] == pair) axisGroup = static_cast<int32_t>(g);
    out.push_back(
        TChartGroupOptions::Create(group->Kind, group->VaryColors ? 1 : 0, z++, axisGroup, nullptr,
                                   group->DLbls ? XlsxChartDataLabelOptions(*group->DLbls) : nullptr));
  }
  return out;
}

IChart3DOptions XlsxChart3DOptions(const TXlsxChartView3D& view) {
  // The rotation around Y is passed before the one around X. Both percentages are multiplied by
  // 100, so 150 is handed over as 15000.
  return std::make_shared<TChart3DOptions>(view.RotY, view.RotX, view.HPercent * 100.0,
                                           view.DepthPercent * 100.0, view.Perspective);
}

IChartPlotArea XlsxChartPlotAreaOptions(const TXlsxChartPlotArea& plotArea) {
  TChartPlotAreaLayout layout;
  // Without a manual layout the default layout object is passed on unchanged.
  if (plotArea.Layout && plotArea.Layout->ManualLayout) {
    const TXlsxChartManualLayout& manual = *plotArea.Layout->ManualLayout;
    layout.Position = TChartPlotAreaPosition::Manual;
    layout.Rectangle = XlsxChartLayoutRectangle(manual);
    // An absent target compares unequal to Inner and therefore gives Outer.
    layout.Target = manual.LayoutTarget == TXlsxChartLayoutTarget::Inner ? TChartLayoutTarget::Inner
                                                                         : TChartLayoutTarget::Outer;
    layout.LayoutKind = 1;
  }
  return std::make_shared<TChartPlotArea>(nullptr, layout, 0);
}

// The surface itself is not read; the result has neither of its two parts set.
std::unique_ptr<TChartWallOptions> XlsxChartWallOptions(const TXlsxChartSurface&) {
  return std::make_unique<TChartWallOptions>(nullptr, nullptr);
}

// Carries back the number format and its link to the source; the layout, text and shape properties
// of the new label stay empty.
std::unique_ptr<TXlsxChartTrendlineLbl> XlsxTrendlineLabelFromOptions(const TChartTrendlineLabel& label) {
  auto made = std::make_unique<TXlsxChartTrendlineLbl>();
  made->NumFmt.FormatCode = label.NumberFormat;
  made->NumFmt.SourceLinked = label.LinkedToSource;
  return made;
}

}  // namespace workbook
