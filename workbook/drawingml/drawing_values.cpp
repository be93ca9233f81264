/*
 * Converts lengths between units, pixels and EMU, and orders, compares and hashes the small
 * drawing values. Text and pixel input ends up in UnitToEmu when a unit is involved, which does
 * the scaling, range check and rounding in one place. Gradient stops check their position when it
 * is set, and their sort relies on the same comparison as their equality.
 */
#include "workbook/drawingml/drawing_values.h"

#include <cmath>
#include <functional>

#include "workbook/drawingml/drawing_utils.h"
#include "workbook/foundations/invariants.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

// The units' suffixes in the order of TDrawingUnit; EMU has none.
const TWordValues& UnitSuffixWords() {
  namespace T = TXlsxTag;
  static const TWordValues w{0, T::cm, T::mm, T::in, T::pt, T::pc, T::pi};
  return w;
}

}  // namespace

std::u16string DrawingUnitSuffix(TDrawingUnit unit) {
  return std::u16string(UnitSuffixWords().Word(static_cast<int32_t>(unit)));
}

TDrawingCoordinate TDrawingCoordinate::UnitToEmu(double value, TDrawingUnit unit) {
  double emu;
  switch (unit) {
    case TDrawingUnit::Emu:
      emu = value;
      break;
    case TDrawingUnit::Cm:
      emu = value * 360000;
      break;
    case TDrawingUnit::Mm:
      emu = value * 360000 / 10;
      break;
    case TDrawingUnit::Inch:
      emu = value * 914400;
      break;
    case TDrawingUnit::Point:
      emu = value * 12700;
      break;
    // Both units are 12 points long: 12 * 12700 = 152400.
    case TDrawingUnit::Pc:
    case TDrawingUnit::Pi:
      emu = value * 152400;
      break;
    default:
      RaiseBrokenInvariant();
  }
  // Guarded instead of trapping: NaN and values beyond 64 bits are range errors.
  if (!(std::fabs(emu) < 9.2e18)) RaiseRangeError();
  // The limit above lies just below 2^63, about 9.223e18, so this cast cannot overflow. For
  // example, 2.54 cm * 360000 gives 914400, one inch.
  return TDrawingCoordinate{static_cast<int64_t>(RoundHalfEven(emu))};
}

TDrawingCoordinate TDrawingCoordinate::Parse(std::u16string_view text) {
  // A suffix takes two characters, so at least one must remain for the number. "12pt" splits into
  // "12" and unit 4, giving 152400 EMU.
  if (text.size() >= 3) {
    const int32_t unit = UnitSuffixWords().Value(text.substr(text.size() - 2), 0);
    // 0 is the fallback for an unknown suffix, and such text is then read whole as an EMU integer.
    if (unit != 0)
      return UnitToEmu(StrToDoubleCulture(text.substr(0, text.size() - 2), 0),
                       static_cast<TDrawingUnit>(unit));
  }
  return FromEmu(StrToInt64Culture(text, 0));
}

TDrawingCoordinate TDrawingCoordinate::PixelsToEmu(double pixels) {
  // 96 pixels become 72 points and so 914400 EMU; the result is rounded to a whole EMU, while
  // ToPixels returns an unrounded fraction.
  return PointsToEmu(pixels / 1.3333333333333333);
}

double TDrawingCoordinate::ToPixels() const { return static_cast<double>(Emu) / 12700 * 1.3333333333333333; }

size_t TDrawingCoordinate::GetHashCode() const { return std::hash<int64_t>()(Emu); }

void RaiseNoValue(const char* recordName) {
  RaisePlain(std::string("Invalid operation, ") + recordName + " has no value");
}

int32_t NullableTDrawingCoordinate::CompareTo(const NullableTDrawingCoordinate& o) const {
  return CompareOptional(
      Data.Optional(), o.Data.Optional(),
      [](const TDrawingCoordinate& a, const TDrawingCoordinate& b) { return a.CompareTo(b); });
}

bool NullableTDrawingColor::Equals(const NullableTDrawingColor& o) const {
  // Presence is settled first because Value() raises on an absent value.
  if (HasValue() != o.HasValue()) return false;
  return !HasValue() || Value().Equals(o.Value());
}

TDrawingGradientStop TDrawingGradientStop::Create(double position, const TDrawingColor& color) {
  TDrawingGradientStop s;
  s.color_ = color;
  s.SetPosition(position);
  return s;
}

void TDrawingGradientStop::SetPosition(double position) {
  // Written as a negated range test so that NaN is rejected too; the old position stays in place
  // when this raises.
  if (!(position >= 0 && position <= 1))
    RaiseCoreError(TCoreError::ParameterOutOfRange, {std::u16string(u"Position"), position, 0, 1});
  position_ = position;
}

int32_t TDrawingGradientStop::CompareTo(const TDrawingGradientStop& o) const {
  // Positions that agree at eight decimals, such as 0.5 and 0.500000001, count as a tie and the
  // colour decides.
  if (int32_t c = CompareRounded(position_, o.position_)) return c;
  return color_.CompareTo(o.color_);
}

size_t TDrawingGradientStop::GetHashCode() const {
  // Hashes the rounded position, since the raw one could give different hashes for stops that
  // compare equal.
  return HashMix(HashRounded(position_), color_.GetHashCode());
}

namespace {
// Sorts the half-open range from low up to but excluding high. Three stops split into [0,1) and
// [1,3).
void MergeSortStops(std::vector<TDrawingGradientStop>& items, std::vector<TDrawingGradientStop>& scratch,
                    size_t low, size_t high) {
  if (high - low < 2) return;
  const size_t mid = (low + high) / 2;
  MergeSortStops(items, scratch, low, mid);
  MergeSortStops(items, scratch, mid, high);
  // Cleared only after both recursive calls, because they use the same scratch buffer.
  scratch.clear();
  size_t i = low, j = mid;
  while (i < mid && j < high) {
    // The right item goes first only when the left is strictly greater; taking it on a tie would
    // break stability.
    if (items[i].CompareTo(items[j]) > 0)
      scratch.push_back(items[j++]);
    else
      scratch.push_back(items[i++]);
  }
  while (i < mid) scratch.push_back(items[i++]);
  while (j < high) scratch.push_back(items[j++]);
  // Scratch starts at 0 whereas the merged range starts at low, hence the offset.
  for (size_t k = 0; k < scratch.size(); ++k) items[low + k] = scratch[k];
}
}  // namespace

void SortGradientStops(std::vector<TDrawingGradientStop>& stops) {
  std::vector<TDrawingGradientStop> scratch;
  // No merge holds more than the full count, so the buffer never has to grow during the sort.
  scratch.reserve(stops.size());
  MergeSortStops(stops, scratch, 0, stops.size());
}

std::u16string ObjectTypeName(TObjectType type) {
  // The numbering has gaps: 10 and 21 to 24, for instance, reach the empty text at the end, while
  // -1 does have a name.
  switch (type) {
    case -1:
      return u"Undefined";
    case 0:
      return u"Group";
    case 1:
      return u"Line";
    case 2:
      return u"Rectangle";
    case 3:
      return u"Oval";
    case 4:
      return u"Arc";
    case 5:
      return u"Chart";
    case 6:
      return u"Text";
    case 7:
      return u"Button";
    case 8:
      return u"Picture";
    case 9:
      return u"Polygon";
    case 11:
      return u"CheckBox";
    case 12:
      return u"OptionButton";
    case 13:
      return u"EditBox";
    case 14:
      return u"Label";
    case 15:
      return u"DialogBox";
    case 16:
      return u"Spinner";
    case 17:
      return u"ScrollBar";
    case 18:
      return u"ListBox";
    case 19:
      return u"GroupBox";
    case 20:
      return u"ComboBox";
    case 25:
      return u"Comment";
    case 30:
      return u"MicrosoftOfficeDrawing";
  }
  return {};
}

}  // namespace workbook
