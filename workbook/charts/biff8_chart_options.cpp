/*
 * Turns the record tree of a BIFF8 chart into the option objects of the chart model: series,
 * trendlines, data labels, chart groups, axes, legend, 3-D view and plot area. The public
 * functions find their records either among the direct children of a given record or by walking
 * the whole tree with Visit, and recognise them by class or id. Records are only read. When a
 * record is absent, the result is null, an empty list or an object with default or automatic
 * settings, depending on the function. Later-format records, where looked up, refine what the
 * older ones say.
 */
#include "workbook/charts/biff8_chart_options.h"

#include <functional>

#include "platform/rtl/byte_reader.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/crtmlfrt_queries.h"

namespace workbook {

namespace {

// Every record of the list and of the blocks below it, children after their parent, with the record
// that holds the block it lies in (nil at the top).
void Visit(const TChartRecordList* list, const TChartBaseRecord* parent,
           const std::function<void(const TBaseRecord&, const TChartBaseRecord*)>& visit, int32_t depth) {
  // The depth limit bounds the recursion on deeply nested input; blocks more than 64 levels below
  // the starting list are skipped.
  if (!list || depth > 64) return;
  for (const TRecordPtr<TBaseRecord>& r : list->Records()) {
    if (!r) continue;
    visit(*r, parent);
    if (const auto* chart = dynamic_cast<const TChartBaseRecord*>(r.get()))
      Visit(chart->Children(), chart, visit, depth + 1);
  }
}

// Gives the first record of the class in walking order, at any level, or nil. The walk cannot be
// broken off, so the test on found keeps later matches from replacing the first.
template <class T>
const T* FirstOf(const TChartRecordList* list) {
  const T* found = nullptr;
  Visit(
      list, nullptr,
      [&](const TBaseRecord& r, const TChartBaseRecord*) {
        if (!found) found = dynamic_cast<const T*>(&r);
      },
      0);
  return found;
}

// The record of the class among the direct children; nil without one.
template <class T>
const T* ChildOf(const TChartBaseRecord& record) {
  if (!record.Children()) return nullptr;
  for (const TRecordPtr<TBaseRecord>& r : record.Children()->Records())
    if (const auto* child = dynamic_cast<const T*>(r.get())) return child;
  return nullptr;
}

// The bodies of the CRTMLFRT records among the direct children, in order.
std::vector<const std::vector<uint8_t>*> CrtMlFrtChildren(const TChartBaseRecord& record) {
  // The pointers lead into the records themselves, so they hold only as long as the record tree
  // does.
  std::vector<const std::vector<uint8_t>*> out;
  if (!record.Children()) return out;
  for (const TRecordPtr<TBaseRecord>& r : record.Children()->Records())
    if (const auto* x = dynamic_cast<const TxBaseRecord*>(r.get()); x && x->Id() == ChartIds::CrtMlFrt)
      out.push_back(&x->Data);
  return out;
}

// A colour of a chart record (red, green, blue in its low bytes).
TUIColor ColorOf(uint32_t rgb) {
  return TUIColor::FromRgb(static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                           static_cast<uint8_t>(rgb >> 16));
}

// Converts one data format record, for a whole series or a single point, into series options. Pie,
// marker and miscellaneous options stay null when their record is absent, whereas fill and line
// are created in any case and are then marked automatic.
std::unique_ptr<TChartSeriesOptions> DataFormatOptions(const TChartDataFormatRecord& format) {
  // Any negative index means the whole series and is brought to the one value -1.
  const int32_t point = format.PointIndex() < 0 ? -1 : format.PointIndex();
  const auto* area = ChildOf<TChartAreaFormatRecord>(format);
  const auto* line = ChildOf<TChartLineFormatRecord>(format);
  IChartSeriesFillOptions fill =
      area ? TChartSeriesFillOptions::CreateFromColor(ColorOf(area->Foreground()), area->FillPattern() != 0,
                                                      area->Automatic(), area->InvertIfNegative())
           : TChartSeriesFillOptions::Create(nullptr, nullptr, true, false);
  // Bit 0 of the flags marks an automatic line; with no line record the line is automatic too.
  IChartSeriesLineOptions stroke =
      TChartSeriesLineOptions::Create(nullptr, !line || (line->LineFlags() & 1) != 0);
  std::unique_ptr<TChartSeriesPieOptions> pie;
  if (const auto* p = ChildOf<TChartPieFormatRecord>(format))
    pie = std::make_unique<TChartSeriesPieOptions>(p->Explosion());
  std::unique_ptr<TChartSeriesMarkerOptions> marker;
  if (const auto* m = ChildOf<TChartMarkerFormatRecord>(format)) {
    const bool automatic = (m->MarkerFlags() & 1) != 0;
    // A later-format record of the data format may name the marker anew.
    int32_t kind = m->MarkerKind();
    // The kind found so far goes into each call and is replaced by its result, so with several
    // such records the last one has the final word.
    for (const std::vector<uint8_t>* body : CrtMlFrtChildren(format)) kind = CrtMlFrtTag34Value(*body, kind);
    // Bits 0x10 and 0x20 are passed on inverted: flags 0x21 give true for the first, false for the
    // second, and automatic is true.
    marker = std::make_unique<TChartSeriesMarkerOptions>(
        nullptr, nullptr, static_cast<TChartMarkerType>(kind), (m->MarkerFlags() & 0x10) == 0,
        (m->MarkerFlags() & 0x20) == 0, m->MarkerSize(), 0.0, 0.0, automatic);
  }
  std::unique_ptr<TChartSeriesMiscOptions> misc;
  if (const auto* f = ChildOf<TChartSerFmtRecord>(format))
    misc = std::make_unique<TChartSeriesMiscOptions>(f->Smoothed(), f->Bubbles3D(), f->Shadow());
  return std::make_unique<TChartSeriesOptions>(point, std::move(fill), std::move(stroke), std::move(pie),
                                               std::move(marker), std::move(misc), false);
}

// Maps a record id to the chart type it stands for. None also means that the record is no chart
// type record, which lets Biff8ChartGroupOptions go on to the next child.
TChartType GroupKind(const TBaseRecord& r) {
  switch (r.Id()) {
    case ChartIds::Area:
      return TChartType::Area;
    case ChartIds::Bar:
      return TChartType::Bar;
    case ChartIds::Line:
      return TChartType::Line;
    case ChartIds::Pie:
      return TChartType::Pie;
    case ChartIds::Radar:
      return TChartType::Radar;
    case ChartIds::Scatter:
      return TChartType::Scatter;
    case ChartIds::Surface:
      return TChartType::Surface;
    default:
      return TChartType::None;
  }
}

std::unique_ptr<TAxisTickOptions> TickOptionsOf(const TChartAxisRecord& axis) {
  const auto* tick = ChildOf<TChartTickRecord>(axis);
  // Null tells the axis builders to keep the tick options of their default axis.
  if (!tick) return nullptr;
  return std::make_unique<TAxisTickOptions>(
      static_cast<TTickType>(tick->MajorTick()), static_cast<TTickType>(tick->MinorTick()),
      static_cast<TAxisLabelPosition>(tick->LabelPosition()),
      static_cast<TBackgroundMode>(tick->BackgroundMode()), nullptr,
      TDrawingColor::FromRgb(static_cast<uint8_t>(tick->TickColor()),
                             static_cast<uint8_t>(tick->TickColor() >> 8),
                             static_cast<uint8_t>(tick->TickColor() >> 16)),
      tick->Rotation());
}

// Starts from the default axis and overwrites only the parts whose records are present, so an axis
// with no child records comes out as the default.
std::unique_ptr<TCategoryAxis> CategoryAxisOf(const TChartAxisRecord& axis) {
  std::unique_ptr<TCategoryAxis> out = TCategoryAxis::CreateDefault();
  if (auto tick = TickOptionsOf(axis)) out->SetTickOptions(std::move(tick));
  if (const auto* range = ChildOf<TChartCatSerRangeRecord>(axis)) {
    const int32_t flags = range->RangeFlags();
    out->CrossCategory = range->CrossCategory();
    // A later-format record of the axis may leave the multi-level labels out.
    bool multiLevel = true;
    // An empty optional means that the record does not speak of the labels, so the value so far
    // stays. The flag says "no multi-level labels", hence the negation.
    for (const std::vector<uint8_t>* body : CrtMlFrtChildren(axis))
      if (const std::optional<bool> none = CrtMlFrtTag46Flag(*body)) multiLevel = !*none;
    // The three lowest flag bits are handed over as separate switches: flags 5 give true, false,
    // true.
    out->SetRangeOptions(std::make_unique<TAxisRangeOptions>(range->LabelFrequency(), range->TickFrequency(),
                                                             (flags & 1) != 0, (flags & 2) != 0,
                                                             (flags & 4) != 0, multiLevel));
  }
  if (const auto* ext = ChildOf<TChartAxcExtRecord>(axis)) {
    out->Min = ext->MinCategory();
    out->Max = ext->MaxCategory();
    out->MajorUnit = ext->MajorUnit();
    out->MajorTimeUnit = static_cast<TDateUnits>(ext->MajorUnitKind());
    out->MinorUnit = ext->MinorUnit();
    out->MinorTimeUnit = static_cast<TDateUnits>(ext->MinorUnitKind());
    out->BaseTimeUnit = static_cast<TDateUnits>(ext->BaseUnit());
    // Only the low byte of the flags is kept.
    out->Options = ext->AxisFlags() & 0xFF;
  }
  return out;
}

// Works like CategoryAxisOf: defaults first, then the tick record and the value range record, if
// present, replace their parts.
std::unique_ptr<TValueAxis> ValueAxisOf(const TChartAxisRecord& axis) {
  std::unique_ptr<TValueAxis> out = TValueAxis::CreateDefault();
  if (auto tick = TickOptionsOf(axis)) out->SetTickOptions(std::move(tick));
  if (const auto* range = ChildOf<TChartValueRangeRecord>(axis)) {
    out->Min = range->Min();
    out->Max = range->Max();
    out->Major = range->Major();
    out->Minor = range->Minor();
    out->CrossesAt = range->Cross();
    out->Options = range->RangeFlags() & 0xFF;
  }
  return out;
}

}  // namespace

// The result stays unset both without a record and for an automatic position, so a caller need not
// tell the two apart.
NullableTChartRelativeRectangle Biff8ManualLayout(const TCrtLayout12Record* layout) {
  NullableTChartRelativeRectangle out;
  if (layout && !layout->IsAutomaticPosition()) out.Assign(layout->GetLayout());
  return out;
}

// Collects a series from its child records in one pass: links give the formulas and title, data
// formats the options, and legend exceptions the legend entries. The cell values come from the
// caller and are moved into the result.
IChartSeries Biff8ChartSeriesOptions(const TChartSeriesRecord& series, IFormulaWorkbook* workbook,
                                     std::vector<TCellValue> values) {
  IChartSeries out = TChartSeries::Create();
  const TChartRecordList* children = series.Children();
  if (!children) return out;
  for (const TRecordPtr<TBaseRecord>& r : children->Records()) {
    if (const auto* ai = dynamic_cast<const TChartAIRecord*>(r.get())) {
      // Only a formula reference has formula text; other reference types leave the formula empty.
      // A literal title is taken as text further down.
      const std::u16string formula = ai->ReferenceType == TChartAIRecord::RefFormula
                                         ? ChartAIFormulaText(*ai, workbook)
                                         : std::u16string();
      switch (ai->LinkKind) {
        case TChartAIRecord::LinkTitle:
          out->TitleFormula = formula;
          if (ai->ReferenceType == TChartAIRecord::RefLiteral)
            out->TitleValue = TCellValue::FromString(ai->GetText(workbook, children));
          break;
        case TChartAIRecord::LinkValues:
          out->ValuesFormula = formula;
          break;
        case TChartAIRecord::LinkCategories:
          out->CategoriesFormula = formula;
          break;
        default:
          break;
      }
    } else if (const auto* format = dynamic_cast<const TChartDataFormatRecord*>(r.get())) {
      // Only the format of the whole series carries the series index and plot order. Formats of
      // single points must not overwrite them, but their options are still added below.
      if (format->PointIndex() < 0) {
        out->SeriesIndex = format->SeriesIndex();
        out->PlotOrder = format->SeriesNumber();
      }
      out->Options().Add(DataFormatOptions(*format));
    } else if (const auto* legend = dynamic_cast<const TChartLegendXnRecord*>(r.get())) {
      // The list is created with the first exception, so a series without any keeps a null list.
      if (!out->GetLegendOptions()) out->SetLegendOptions(std::make_unique<TLegendOptionsList>());
      out->GetLegendOptions()->Add(legend->Entry(),
                                   std::make_unique<TLegendEntryOptions>(legend->Deleted(), nullptr));
    } else if (const auto* x = dynamic_cast<const TxBaseRecord*>(r.get());
               x && x->Id() == ChartIds::SerToCrt) {
      // The group index is the 16-bit number at the start of the record body.
      out->ChartGroupIndex = rtl::ReadLEOr<uint16_t>(x->Data, 0);
    }
  }
  // Set to 1 when the series refers to cells but no values were supplied. It has to be computed
  // before the next line moves the values away.
  out->ValuesEmpty = values.empty() && !out->ValuesFormula.empty() ? 1 : 0;
  out->Values = std::move(values);
  return out;
}

// Reads a trendline from the auxiliary series that carries it, or gives null when that series has
// no trend record. With several trend records the last one counts.
IChartTrendline Biff8ChartTrendlineOptions(const TChartSeriesRecord& auxiliary, IFormulaWorkbook* workbook) {
  const TxBaseRecord* trend = nullptr;
  if (auxiliary.Children())
    for (const TRecordPtr<TBaseRecord>& r : auxiliary.Children()->Records())
      if (const auto* x = dynamic_cast<const TxBaseRecord*>(r.get()); x && x->Id() == ChartIds::SerAuxTrend)
        trend = x;
  if (!trend) return nullptr;
  const std::vector<uint8_t>& b = trend->Data;
  const auto byte = [&b](size_t at) { return rtl::ReadLEOr<uint8_t>(b, static_cast<int64_t>(at)); };
  const auto number = [&b](size_t at) { return rtl::ReadLEOr<double>(b, static_cast<int64_t>(at)); };
  IChartTrendline out = TChartTrendline::Create();
  // The kind at 0 and its order or period at 1: a polynomial of order 1 is a straight line.
  const int32_t order = byte(1);
  switch (byte(0)) {
    case 0:
      out->TrendlineType = order <= 1 ? TChartTrendlineType::Linear : TChartTrendlineType::Polynomial;
      out->Order = order;
      break;
    case 1:
      out->TrendlineType = TChartTrendlineType::Exponential;
      break;
    case 2:
      out->TrendlineType = TChartTrendlineType::Logarithmic;
      break;
    case 3:
      out->TrendlineType = TChartTrendlineType::Power;
      break;
    // Any kind above 3 is taken as a moving average.
    default:
      out->TrendlineType = TChartTrendlineType::MovingAverage;
      out->Period = order;
      break;
  }
  // The intercept at 2 is unset when its top two bytes are 0xFFFF.
  if (rtl::ReadLEOr<uint16_t>(b, 8) != 0xFFFF && b.size() >= 10) out->Intercept = number(2);
  // The intercept fills bytes 2..9, so the two switches follow at 10 and 11, and the forward and
  // backward distances are doubles at 12 and 20.
  out->DisplayEquation = byte(10) != 0;
  out->DisplayRSquared = byte(11) != 0;
  out->Forward = number(12);
  out->Backward = number(20);
  // The child list needs no null test here, because the trend record was found in it. A literal
  // title link supplies the trendline's name.
  for (const TRecordPtr<TBaseRecord>& r : auxiliary.Children()->Records())
    if (const auto* ai = dynamic_cast<const TChartAIRecord*>(r.get());
        ai && ai->LinkKind == TChartAIRecord::LinkTitle && ai->ReferenceType == TChartAIRecord::RefLiteral)
      out->Name = ai->GetText(workbook, auxiliary.Children());
  return out;
}

// Finds the label settings of a whole series. A text record linked to the series takes precedence,
// since it also has position, alignment and rotation; failing that, the attached label switches of
// the series' data format are used. The result is null when neither exists.
IDataLabel Biff8ChartDataLabelOptions(const TChartRecordList& chart, const TChartSeriesRecord& series,
                                      int32_t seriesIndex) {
  IDataLabel out;
  Visit(
      &chart, nullptr,
      [&](const TBaseRecord& r, const TChartBaseRecord*) {
        const auto* text = dynamic_cast<const TChartTextRecord*>(&r);
        // Once a label has been built, the rest of the walk does nothing, so the first matching
        // text record wins.
        if (out || !text) return;
        const auto* link = ChildOf<TChartObjectLinkRecord>(*text);
        // Linked object 4 with this series index and a negative point index is the label of the
        // whole series; labels of single points are passed over.
        if (!link || link->LinkedObject() != 4 || link->SeriesIndex() != seriesIndex ||
            link->PointIndex() >= 0)
          return;
        out = TDataLabel::Create();
        out->LinkKind = link->LinkedObject();
        out->SeriesIndex = seriesIndex;
        out->PointIndex = -1;
        out->Offset.Kind = 1;
        out->Offset.X = text->X();
        out->Offset.Y = text->Y();
        out->ManualLayout = Biff8ManualLayout(ChildOf<TCrtLayout12Record>(*text));
        IChartTextOptions options = TChartTextOptions::Create();
        options->HAlign = text->HorizontalAlignment();
        options->VAlign = text->VerticalAlignment();
        options->BackgroundMode = static_cast<TBackgroundMode>(text->BackgroundMode());
        options->Rotation = text->Rotation();
        out->TextOptions = std::move(options);
        auto label = std::make_unique<TDataLabelOptions>();
        // Each switch is one bit: flags 0x4004 show the value and the category name.
        const int32_t flags = text->TextFlags();
        label->AutoColor = (flags & 0x0001) != 0;
        label->ShowLegendKey = (flags & 0x0002) != 0;
        label->ShowValue = (flags & 0x0004) != 0;
        label->AutoText = (flags & 0x0010) != 0 ? 1 : 0;
        label->Deleted = (flags & 0x0040) != 0;
        label->ShowPercentage = (flags & 0x1000) != 0;
        label->ShowBubbleSize = (flags & 0x2000) != 0;
        label->ShowCategoryName = (flags & 0x4000) != 0;
        // The extended contents record replaces the switches it shares with the flags and adds the
        // series name and separator. The legend key, automatic text and deleted switches still
        // come from the flags, so this must run after them.
        if (const auto* contents = ChildOf<TChartDataLabExtContentsRecord>(*text)) {
          label->ShowSeriesName = contents->ShowSeriesName();
          label->ShowCategoryName = contents->ShowCategoryName();
          label->ShowValue = contents->ShowValue();
          label->ShowPercentage = contents->ShowPercentage();
          label->ShowBubbleSize = contents->ShowBubbleSize();
          label->Separator = contents->Separator();
        }
        label->Position = text->LabelPosition();
        out->SetLabelOptions(std::move(label));
      },
      0);
  if (out || !series.Children()) return out;
  // The switches of the series' own DATAFORMAT.
  for (const TRecordPtr<TBaseRecord>& r : series.Children()->Records()) {
    const auto* format = dynamic_cast<const TChartDataFormatRecord*>(r.get());
    // The cast gives nil for other records, so the format is tested before use. Formats of single
    // points are skipped.
    const auto* attached =
        format && format->PointIndex() < 0 ? ChildOf<TChartAttachedLabelRecord>(*format) : nullptr;
    if (!attached) continue;
    // These bits are laid out differently from the text record's flags: 0x02 is the percentage
    // here but the legend key there. A value of 0x41 shows the value and the series name.
    const int32_t flags = rtl::ReadLEOr<uint16_t>(attached->Data, 0);
    out = TDataLabel::Create();
    out->LinkKind = 4;
    out->SeriesIndex = seriesIndex;
    out->PointIndex = -1;
    auto label = std::make_unique<TDataLabelOptions>();
    label->ShowValue = (flags & 0x01) != 0;
    label->ShowPercentage = (flags & 0x02) != 0;
    label->ShowCategoryName = (flags & 0x10) != 0;
    label->ShowBubbleSize = (flags & 0x20) != 0;
    label->ShowSeriesName = (flags & 0x40) != 0;
    label->AutoText = 1;
    out->SetLabelOptions(std::move(label));
    // The first data format with an attached label decides.
    break;
  }
  return out;
}

// Gives one entry per chart format record that has a block, in the order of the walk.
std::vector<IChartOptions> Biff8ChartGroupOptions(const TChartRecordList& chart) {
  std::vector<IChartOptions> out;
  Visit(
      &chart, nullptr,
      [&](const TBaseRecord& r, const TChartBaseRecord* parent) {
        const auto* format = dynamic_cast<const TChartChartFormatRecord*>(&r);
        if (!format || !format->Children()) return;
        TChartType kind = TChartType::None;
        // The first child that stands for a chart type decides the kind; if none does, the group
        // is still added, with kind None.
        for (const TRecordPtr<TBaseRecord>& child : format->Children()->Records())
          if (child && kind == TChartType::None) kind = GroupKind(*child);
        // The group takes its axis group from the axis parent record whose block it lies in, or 0
        // when it lies directly elsewhere.
        const auto* axes = dynamic_cast<const TChartAxisParentRecord*>(parent);
        out.push_back(TChartGroupOptions::Create(kind, format->VaryColors() ? 1 : 0, format->DrawingOrder(),
                                                 axes ? axes->AxisGroup() : 0, nullptr, nullptr));
      },
      0);
  return out;
}

// Gives one entry per axis parent record, even one that contains no axes.
std::vector<IChartAxis> Biff8ChartAxesOptions(const TChartRecordList& chart) {
  std::vector<IChartAxis> out;
  Visit(
      &chart, nullptr,
      [&](const TBaseRecord& r, const TChartBaseRecord*) {
        const auto* parent = dynamic_cast<const TChartAxisParentRecord*>(&r);
        if (!parent) return;
        std::unique_ptr<TCategoryAxis> category;
        std::unique_ptr<TValueAxis> value;
        if (parent->Children())
          for (const TRecordPtr<TBaseRecord>& child : parent->Children()->Records()) {
            const auto* axis = dynamic_cast<const TChartAxisRecord*>(child.get());
            if (!axis) continue;
            // Kind 0 is the category axis and kind 1 the value axis. The first of each is used and
            // other kinds are ignored; an axis that is not found is passed on as null.
            if (axis->AxisKind() == 0 && !category) category = CategoryAxisOf(*axis);
            if (axis->AxisKind() == 1 && !value) value = ValueAxisOf(*axis);
          }
        out.push_back(TChartAxis::Create(parent->AxisGroup(), std::move(category), std::move(value)));
      },
      0);
  return out;
}

// Builds the legend from the first legend record at any level, or gives null when the chart has
// none.
IChartLegend Biff8ChartLegendOptions(const TChartRecordList& chart) {
  const auto* legend = FirstOf<TChartLegendRecord>(&chart);
  if (!legend) return nullptr;
  TChartRelativeRectangle position;
  // The record stores position and size in 4000ths: an X of 1000 becomes 0.25.
  position.X = legend->X() / 4000.0;
  position.Y = legend->Y() / 4000.0;
  position.Width = legend->Width() / 4000.0;
  position.Height = legend->Height() / 4000.0;
  const int32_t placement = legend->Position();
  // The placement is checked before the cast, so a number outside 0..4 puts the legend on the
  // right instead of giving an enumeration value that does not exist.
  return std::make_shared<TChartLegend>(placement >= 0 && placement <= 4
                                            ? static_cast<TChartLegendPlacement>(placement)
                                            : TChartLegendPlacement::Right,
                                        0, nullptr, nullptr, position, Biff8ManualLayout(legend->Layout()));
}

IChart3DOptions Biff8Chart3DOptions(const TChartRecordList& chart) {
  const auto* view = FirstOf<TChart3DRecord>(&chart);
  if (!view) return nullptr;
  // The cast reads the elevation as a signed 16-bit number, so 0xFFF1 means -15.
  return std::make_shared<TChart3DOptions>(view->Rotation(), static_cast<int16_t>(view->Elevation()),
                                           view->HeightPercent(), view->DepthPercent(), view->Distance());
}

// Chooses the layout record for the plot area. The first one with an inner target wins and ends
// the search; without one, the last outer record met is used, and without either the result is
// null.
const TCrtLayout12ARecord* PlotAreaLayoutRecord(const TChartRecordList& chart) {
  const TCrtLayout12ARecord* inner = nullptr;
  const TCrtLayout12ARecord* outer = nullptr;
  Visit(
      &chart, nullptr,
      [&](const TBaseRecord& r, const TChartBaseRecord*) {
        if (inner) return;
        if (const auto* layout = dynamic_cast<const TCrtLayout12ARecord*>(&r))
          (layout->IsInnerTarget() ? inner : outer) = layout;
      },
      0);
  return inner ? inner : outer;
}

// Gives a plot area in any case: without a layout record, or with an automatic one, the default
// layout is passed on.
IChartPlotArea Biff8ChartPlotAreaOptions(const TChartRecordList& chart) {
  TChartPlotAreaLayout layout;
  const TCrtLayout12ARecord* record = PlotAreaLayoutRecord(chart);
  if (record && !record->IsAutoLayout()) {
    // The modes are copied along with the four numbers, since they say how each number is to be
    // read.
    const TCrtLayoutRect r = record->GetLayout();
    layout.Position = TChartPlotAreaPosition::Manual;
    layout.Rectangle = {r.X,
                        r.Y,
                        r.Width,
                        r.Height,
                        static_cast<TChartLayoutMode>(r.XMode),
                        static_cast<TChartLayoutMode>(r.YMode),
                        static_cast<TChartLayoutMode>(r.WidthMode),
                        static_cast<TChartLayoutMode>(r.HeightMode)};
    // Keeps the target the record was chosen by, so the rectangle stays tied to the inner or outer
    // plot area.
    layout.Target = record->IsInnerTarget() ? TChartLayoutTarget::Inner : TChartLayoutTarget::Outer;
    layout.LayoutKind = 1;
  }
  return std::make_shared<TChartPlotArea>(nullptr, layout, 0);
}

}  // namespace workbook
