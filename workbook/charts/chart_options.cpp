/*
 * Implements the copying, lookup and ordering of the chart option objects. Copies are built from
 * the top down, a chart group cloning its series options and default label, and these cloning
 * their own parts, with null parts staying null. Depth differs by type: some members are cloned
 * and others remain shared with the source, so check the Clone concerned before changing a copy in
 * place. The two list classes own their entries by index, and chart groups compare and hash by
 * ZOrder alone.
 */
#include "workbook/charts/chart_options.h"

#include <stdexcept>

#include "workbook/cells/text_hash.h"
#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

// Clear resets only the flag and leaves the old rectangle in value_, so has_ must be tested first.
// The returned reference points into this object and shows later Assign calls.
const TChartRelativeRectangle& NullableTChartRelativeRectangle::Value() const {
  if (!has_) throw std::logic_error("Invalid operation, NullableTChartRelativeRectangle has no value");
  return value_;
}

// ---- Drawing values.

namespace {

const char16_t* DrawingValueKindName(TDrawingValue::TKind kind) {
  switch (kind) {
    case TDrawingValue::TKind::CellValue:
      return u"CellValue";
    case TDrawingValue::TKind::DrawingRichString:
      return u"DrawingRichString";
    default:
      return u"Empty";
  }
}

// Builds the message from both kinds, so asking an empty value for its cell value reports Empty
// and CellValue.
[[noreturn]] void WrongDrawingValueKind(TDrawingValue::TKind have, TDrawingValue::TKind wanted) {
  throw EVadiDazCoreException(std::u16string(u"The TCellValue contains a ") + DrawingValueKindName(have) +
                              u" and it can't be automatically converted to " + DrawingValueKindName(wanted));
}

}  // namespace

// Only kind_ and the matching member are set; the other payload keeps its default, which is why
// the accessors test kind_ before returning a reference.
TDrawingValue TDrawingValue::FromCellValue(const TCellValue& v) {
  TDrawingValue r;
  r.kind_ = TKind::CellValue;
  r.cell_ = v;
  return r;
}

TDrawingValue TDrawingValue::FromRichString(const TDrawingRichString& v) {
  TDrawingValue r;
  r.kind_ = TKind::DrawingRichString;
  r.rich_ = v;
  return r;
}

// The result is of kind CellValue, so it is read back with AsCellValue; AsRichString raises on it.
TDrawingValue TDrawingValue::FromRichStringCell(const TRichString& v) {
  return FromCellValue(TCellValue::FromRichString(v));
}

std::vector<TDrawingValue> TDrawingValue::FromCellValues(const std::vector<TCellValue>& values) {
  std::vector<TDrawingValue> out;
  out.reserve(values.size());
  for (const TCellValue& v : values) out.push_back(FromCellValue(v));
  return out;
}

const TCellValue& TDrawingValue::AsCellValue() const {
  if (kind_ != TKind::CellValue) WrongDrawingValueKind(kind_, TKind::CellValue);
  return cell_;
}

const TDrawingRichString& TDrawingValue::AsRichString() const {
  if (kind_ != TKind::DrawingRichString) WrongDrawingValueKind(kind_, TKind::DrawingRichString);
  return rich_;
}

// ---- Fill and line options.

IShapeFill TChartFillOptions::SolidShapeFill(TUIColor color, bool hasFill) {
  return TShapeFill::CreateShapeFill(hasFill,
                                     TSolidFill::CreateFillStyle(TDrawingColor::CreateFromUIColor(color)));
}

IChartFillOptions TChartFillOptions::CreateFromColor(TUIColor color, bool hasFill) {
  return Create(SolidShapeFill(color, hasFill));
}

IChartFillOptions TChartFillOptions::Clone() const { return Create(CopyOf(shapeFill_)); }

IChartSeriesFillOptions TChartSeriesFillOptions::CreateFromColor(TUIColor color, bool hasFill, bool automatic,
                                                                 bool invertIfNegative) {
  // No inverted fill is supplied here, so GetInvertedShapeFill returns null even when
  // invertIfNegative is true.
  return Create(SolidShapeFill(color, hasFill), nullptr, automatic, invertIfNegative);
}

// Returns a base pointer, but the object behind it is again a TChartSeriesFillOptions with both
// flags. CreateCopying relies on this when it casts the result back.
IChartFillOptions TChartSeriesFillOptions::Clone() const {
  return Create(CopyOf(shapeFill_), CopyOf(inverted_), Automatic, InvertIfNegative);
}

IChartLineOptions TChartLineOptions::Clone() const {
  return Create(shapeLine_ ? shapeLine_->Clone() : nullptr);
}

// Overridden so that a copy made through a base pointer keeps Automatic and the series type.
IChartLineOptions TChartSeriesLineOptions::Clone() const {
  return Create(shapeLine_ ? shapeLine_->Clone() : nullptr, Automatic);
}

// ---- Series options.

TChartSeriesOptions::TChartSeriesOptions(int32_t pointIndex, IChartSeriesFillOptions fill,
                                         IChartSeriesLineOptions line,
                                         std::unique_ptr<TChartSeriesPieOptions> pie,
                                         std::unique_ptr<TChartSeriesMarkerOptions> marker,
                                         std::unique_ptr<TChartSeriesMiscOptions> misc,
                                         bool hasShapeProperties)
    : PointIndex(pointIndex),
      Fill(std::move(fill)),
      Line(std::move(line)),
      HasShapeProperties(hasShapeProperties),
      pie_(std::move(pie)),
      marker_(std::move(marker)),
      misc_(std::move(misc)) {}

std::unique_ptr<TChartSeriesOptions> TChartSeriesOptions::CreateCopying(
    int32_t pointIndex, const IChartSeriesFillOptions& fill, const IChartSeriesLineOptions& line,
    const TChartSeriesPieOptions* pie, const TChartSeriesMarkerOptions* marker,
    const TChartSeriesMiscOptions* misc, bool hasShapeProperties) {
  // Clone is declared to return the base pointer, so the result is cast down to the series type.
  // An override that returned a plain fill or line would give null here and lose the formatting
  // without an error.
  return std::make_unique<TChartSeriesOptions>(
      pointIndex, fill ? std::dynamic_pointer_cast<TChartSeriesFillOptions>(fill->Clone()) : nullptr,
      line ? std::dynamic_pointer_cast<TChartSeriesLineOptions>(line->Clone()) : nullptr,
      pie ? pie->Clone() : nullptr, marker ? marker->Clone() : nullptr, misc ? misc->Clone() : nullptr,
      hasShapeProperties);
}

// Fill and Line are passed as the same shared pointers, so SetAutomatic on the copy's Fill also
// changes the original. CreateCopying is the way to get independent ones.
std::unique_ptr<TChartSeriesOptions> TChartSeriesOptions::Clone() const {
  return std::make_unique<TChartSeriesOptions>(PointIndex, Fill, Line, pie_ ? pie_->Clone() : nullptr,
                                               marker_ ? marker_->Clone() : nullptr,
                                               misc_ ? misc_->Clone() : nullptr, HasShapeProperties);
}

void TSeriesOptionsList::Add(std::unique_ptr<TChartSeriesOptions> options) {
  if (!options) return;
  // The key is taken once, at insertion. Changing PointIndex afterwards does not move the entry,
  // and a second Add with the same index replaces and frees the first.
  const int32_t index = options->PointIndex;
  items_[index] = std::move(options);
}

// The index given here wins over the options' own PointIndex. Null is stored as an entry: Count
// includes it, while TryGet returns null as if it were absent.
void TSeriesOptionsList::Set(int32_t index, std::unique_ptr<TChartSeriesOptions> options) {
  items_[index] = std::move(options);
}

// Uses find because operator[] would insert an empty entry. The list keeps ownership, and the
// pointer is valid until the entry is replaced or the list destroyed.
TChartSeriesOptions* TSeriesOptionsList::TryGet(int32_t index) const {
  auto it = items_.find(index);
  return it == items_.end() ? nullptr : it->second.get();
}

// ---- Text, frame and data labels.

IChartTextOptions TChartTextOptions::Clone() const {
  // The copy constructor duplicates the plain members but only shares TextFill, so the next line
  // replaces that pointer with a clone.
  auto copy = std::make_shared<TChartTextOptions>(*this);
  copy->TextFill = TextFill ? TextFill->Clone() : nullptr;
  return copy;
}

IChartFrameOptions TChartFrameOptions::Clone() const {
  return Create(Line ? Line->Clone() : nullptr, Fill ? Fill->Clone() : nullptr, InvertIfNegative);
}

// Members are copied one by one because the unique pointer labelOptions_ rules out the implicit
// copy constructor. A new member has to be added here too, or copies will carry its default.
IDataLabel TDataLabel::Clone() const {
  auto copy = std::make_shared<TDataLabel>();
  copy->Offset = Offset;
  copy->ManualLayout = ManualLayout;
  copy->TextOptions = TextOptions ? TextOptions->Clone() : nullptr;
  copy->Frame = Frame ? Frame->Clone() : nullptr;
  copy->Values = Values;
  copy->TextFormula = TextFormula;
  copy->LinkKind = LinkKind;
  copy->SeriesIndex = SeriesIndex;
  copy->PointIndex = PointIndex;
  copy->NumberFormat = NumberFormat;
  copy->NumberFormatLinked = NumberFormatLinked;
  copy->ShowLeaderLines = ShowLeaderLines;
  // Copies the pointer only, so the leader lines stay shared with the source, unlike Frame and
  // TextOptions.
  copy->LeaderLines = LeaderLines;
  for (int i = 0; i < 4; ++i) copy->DrawnBounds[i] = DrawnBounds[i];
  copy->DrawnValue = DrawnValue;
  if (labelOptions_) copy->labelOptions_ = labelOptions_->Clone();
  return copy;
}

void TLegendOptionsList::Add(int32_t index, std::unique_ptr<TLegendEntryOptions> entry) {
  if (!entry) return;
  items_[index] = std::move(entry);
}

TLegendEntryOptions* TLegendOptionsList::TryGet(int32_t index) const {
  auto it = items_.find(index);
  return it == items_.end() ? nullptr : it->second.get();
}

// ---- Chart-group options.

TChartOptions::TChartOptions(TChartType type, int32_t varyColors, int32_t zOrder, int32_t axisGroup,
                             std::unique_ptr<TChartSeriesOptions> seriesOptions, IDataLabel defaultLabel)
    : VaryColors(varyColors),
      ZOrder(zOrder),
      AxisGroup(axisGroup),
      DefaultLabel(std::move(defaultLabel)),
      chartType_(type),
      seriesOptions_(std::move(seriesOptions)) {}

int32_t TChartOptions::CompareTo(const TChartOptions* other) const {
  if (!other) return -1;
  // Groups are ranked by ZOrder, so 1 sorts before 3, and two groups with the same ZOrder give 0
  // even if their chart types differ.
  return CompareInt(ZOrder, other->ZOrder);
}

int32_t TChartOptions::CompareTo(const TVadiDazObject* other) const {
  const auto* options = dynamic_cast<const TChartOptions*>(other);
  // The cast gives a TChartOptions pointer, so this calls the other overload and does not recurse.
  // Null fails the cast and also yields -1.
  return options ? CompareTo(options) : -1;
}

bool TChartOptions::Equals(const TVadiDazObject* other) const {
  const auto* options = dynamic_cast<const TChartOptions*>(other);
  return options && CompareTo(options) == 0;
}

uint32_t TChartOptions::GetHashCode() const {
  // Widening through int64_t extends the sign, so a ZOrder of -1 hashes as eight 0xFF bytes.
  const uint64_t z = static_cast<uint64_t>(static_cast<int64_t>(ZOrder));
  uint8_t bytes[8];
  // Shifting fixes the byte order on every host: 258 is written as 2, 1 and six zeros. Hashing
  // nothing but ZOrder keeps equal groups on equal hashes.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(z >> (8 * i));
  return MurmurHash3X86_32(bytes, sizeof bytes, 0);
}

// The label is cloned through TDataLabel::Clone, but the series options go through their own
// Clone, so the new group still shares their Fill and Line with this one.
IChartOptions TChartGroupOptions::Clone() const {
  return Create(chartType_, VaryColors, ZOrder, AxisGroup, seriesOptions_ ? seriesOptions_->Clone() : nullptr,
                DefaultLabel ? DefaultLabel->Clone() : nullptr);
}

}  // namespace workbook
