/*
 * Holds a colour as one of four kinds (automatic, RGB, theme or palette index) with a tint, and
 * converts it to and from file indexes, file bytes and screen colours. The factories here build
 * through CreateFull, which keeps the tint within -1 to 1 and checks theme and palette numbers.
 * Palette numbers are stored as the BIFF index minus 7, so 1 to 56 are palette entries and -7 to 0
 * the eight fixed colours. Theme and palette entries hold only a number, so turning them into a
 * real colour needs the workbook passed in.
 */
#include "workbook/cells/excel_color.h"

#include <cstring>
#include <functional>

#include "platform/rtl/byte_reader.h"
#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

using cells_detail::CoreError;

constexpr uint32_t kNoRgb = 0xFFFFFFFFu;
// Lies outside both the palette entries 1 to 56 and the fixed colours -7 to 0.
constexpr int32_t kNoIndex = -9;

// CompareTo and GetHashCode both round tints with this, so that colours which compare equal also
// hash alike.
double Round8(double t) { return RoundHalfEvenDigits(t, 8); }

uint8_t ByteAt(const std::vector<uint8_t>& d, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(d.size())) RaiseRangeError();
  return d[static_cast<size_t>(i)];
}

}  // namespace

std::u16string ColorTypeName(int32_t kind) {
  switch (kind) {
    case 0:
      return u"Automatic";
    case 1:
      return u"RGB";
    case 2:
      return u"Theme";
    case 3:
      return u"Indexed";
  }
  return {};
}

bool IsValidThemeColor(int32_t t) { return (t >= 0 && t <= 11) || (t >= 256 && t <= 259); }

// 0 means that the index names no automatic kind. AutomaticTypeToBiffIndex is the inverse and has
// to change together with this: 66 gives 9 and 9 gives 66.
TAutomaticColor BiffIndexToAutomaticType(int32_t b) {
  if (b >= 66 && b <= 76) return b - 66 + 9;
  switch (b) {
    case 64:
      return 1;
    case 65:
      return 2;
    case 77:
      return 3;
    case 78:
      return 4;
    case 79:
      return 5;
    case 80:
      return 20;
    case 81:
      return 6;
    case 127:
      return 7;
    case 32767:
      return 8;
  }
  return 0;
}

// Kinds without a case, 0 and 8 among them, give 32767, which reads back as 8.
int32_t AutomaticTypeToBiffIndex(TAutomaticColor k) {
  if (k >= 9 && k <= 19) return k - 9 + 66;
  switch (k) {
    case 1:
      return 64;
    case 2:
      return 65;
    case 3:
      return 77;
    case 4:
      return 78;
    case 5:
      return 79;
    case 6:
      return 81;
    case 7:
      return 127;
    case 20:
      return 80;
  }
  return 32767;
}

TExcelColor TExcelColor::CreateFull(TColorType kind, TAutomaticColor automaticKind, uint32_t rgb,
                                    TThemeColor theme, int32_t index, double tint, bool biff) {
  TExcelColor c;
  c.Kind = kind;
  c.Tint = tint < -1 ? -1 : (tint > 1 ? 1 : tint);
  if (tint != tint) c.Tint = 0;  // NaN
  c.AutoKind = automaticKind;
  c.RgbValue = rgb;
  if (kind == TColorType::Theme && (!IsValidThemeColor(theme) || theme == -1))
    CoreError(TCoreError::ColorValueNotInEnum, {u"Theme"});
  c.ThemeColor = theme;
  // An index outside the palette becomes automatic unless it came from BIFF: 57 gives BIFF index
  // 64 and so kind 1. BIFF input is let through because its fixed colours are stored as -7 to 0.
  if (!biff && kind == TColorType::Indexed && (index < 1 || index > 56)) {
    c.Kind = TColorType::Automatic;
    c.AutoKind = BiffIndexToAutomaticType(index + 7);
  }
  c.PaletteIndex = index;
  return c;
}

TExcelColor TExcelColor::Automatic() {
  return CreateFull(TColorType::Automatic, 0, kNoRgb, -1, kNoIndex, 0, false);
}

TExcelColor TExcelColor::FromAutomatic(TAutomaticColor kind) {
  return CreateFull(TColorType::Automatic, kind, kNoRgb, -1, kNoIndex, 0, false);
}

TExcelColor TExcelColor::FromArgbTint(uint32_t argb, double tint) {
  return CreateFull(TColorType::RGB, 0, argb, -1, kNoIndex, tint, false);
}

TExcelColor TExcelColor::FromRgbTint(uint8_t r, uint8_t g, uint8_t b, double tint) {
  return FromArgbTint(0xFF000000u + r * 65536u + g * 256u + b, tint);
}

TExcelColor TExcelColor::FromIndexTint(int32_t index, double tint) {
  return CreateFull(TColorType::Indexed, 0, kNoRgb, -1, index, tint, false);
}

TExcelColor TExcelColor::FromThemeTint(TThemeColor theme, double tint) {
  return CreateFull(TColorType::Theme, 0, kNoRgb, theme, kNoIndex, tint, false);
}

// Indexes from 64 up are automatic colours. Below that 7 is subtracted: 8 becomes palette entry 1,
// 63 becomes 56 and 0 becomes -7.
TExcelColor TExcelColor::FromBiffIndex(int32_t biffIndex) {
  const int32_t b = biffIndex & 0x7FFF;
  if (b >= 64) {
    TAutomaticColor k = BiffIndexToAutomaticType(b);
    return k == 0 ? Automatic() : FromAutomatic(k);
  }
  return CreateFull(TColorType::Indexed, 0, kNoRgb, -1, b - 7, 0, true);
}

// The kind numbers are the data's own, not those of ColorTypeName: 2 is RGB here and theme there.
// A kindOverride of 0 or more replaces the stored kind, and kindOffset is then not read. Kinds 0
// and 1 drop the tint, and unknown kinds read as automatic.
TExcelColor TExcelColor::FromFullColorBytes(const std::vector<uint8_t>& data, int64_t kindOffset,
                                            int64_t tintOffset, int64_t valueOffset, int64_t indexOffset,
                                            bool tintIs16Bit, int32_t kindOverride) {
  const int32_t kind =
      kindOverride >= 0 ? kindOverride : rtl::ReadLE<uint16_t>(data, kindOffset, RaiseRangeError);
  double tint;
  if (tintIs16Bit) {
    // The signed tint reaches 1 at 32767; -32768 falls just below -1, which the clamp further down
    // corrects.
    tint = int16_t(rtl::ReadLE<uint16_t>(data, tintOffset, RaiseRangeError)) / 32767.0;
  } else {
    uint64_t bits = uint64_t(rtl::ReadLE<uint32_t>(data, tintOffset, RaiseRangeError)) |
                    (uint64_t(rtl::ReadLE<uint32_t>(data, tintOffset + 4, RaiseRangeError)) << 32);
    static_assert(sizeof(double) == sizeof(uint64_t));
    std::memcpy(&tint, &bits, sizeof tint);
  }
  if (tint < -1) tint = -1;
  switch (kind) {
    case 0:
    case 1:
      return FromBiffIndex(ByteAt(data, indexOffset));
    case 2: {
      // Red is the lowest byte: 0x00332211 gives red 0x11, green 0x22 and blue 0x33. The top byte
      // is ignored and alpha is set to full.
      uint32_t v = rtl::ReadLE<uint32_t>(data, valueOffset, RaiseRangeError);
      return FromRgbTint(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), tint);
    }
    case 3: {
      // A theme number outside the theme reads as automatic rather than failing the file.
      int32_t theme = ByteAt(data, indexOffset);
      // Tested here because CreateFull raises on a bad theme number.
      if (!IsValidThemeColor(theme)) return Automatic();
      return FromThemeTint(theme, tint);
    }
  }
  return Automatic();
}

// The kind is at 0, the tint at 2 and the value at 4; a palette or theme number is the first byte
// of the value. The -1 makes the kind come from the data.
TExcelColor TExcelColor::FromFullColorExt(const std::vector<uint8_t>& data, int64_t offset) {
  return FromFullColorBytes(data, offset, offset + 2, offset + 4, offset + 4, true, -1);
}

void TExcelColor::CheckKind(TColorType needed, const char16_t* property) const {
  if (Kind == needed) return;
  CoreError(TCoreError::ColorPropertyWrongKind,
            {std::u16string(u"TExcelColor.") + property, ColorTypeName(static_cast<int32_t>(Kind)),
             ColorTypeName(static_cast<int32_t>(needed))});
}

uint32_t TExcelColor::RGB() const {
  CheckKind(TColorType::RGB, u"RGB");
  return uint32_t(RgbValue);
}

TAutomaticColor TExcelColor::AutomaticKind() const {
  CheckKind(TColorType::Automatic, u"Automatic");
  return AutoKind;
}

int32_t TExcelColor::Index() const {
  CheckKind(TColorType::Indexed, u"Index");
  // The fixed colours map onto the first eight palette entries: -7 gives 1 and 0 gives 8.
  return PaletteIndex <= 0 ? PaletteIndex + 8 : PaletteIndex;
}

TThemeColor TExcelColor::Theme() const {
  CheckKind(TColorType::Theme, u"Theme");
  return ThemeColor;
}

// Theme numbers from 256 are folded down, so 257 gives 1. Raises if this is not a theme colour.
int32_t TExcelColor::ThemeIndexOrZero() const {
  int32_t t = Theme();
  if (t >= 256) t -= 256;
  if (t < 0 || t > 12) return 0;
  return t;
}

// 0 means no system colour, which AutomaticToColor turns into black.
int32_t TExcelColor::AutomaticSystemColor(TAutomaticColor k) {
  switch (k) {
    case 1:
    case 3:
    case 8:
    case 15:
      return 30;
    case 2:
    case 4:
    case 18:
      return 28;
    case 6:
      return 22;
    case 7:
    case 9:
    case 17:
    case 19:
      return 29;
    case 10:
      return 7;
    case 11:
      return 10;
    case 12:
      return 8;
    case 13:
      return 9;
    case 14:
      return 15;
    case 16:
      return 27;
    case 20:
      return 21;
  }
  return 0;
}

TUIColor TExcelColor::AutomaticToColor(TAutomaticColor kind) {
  int32_t n = AutomaticSystemColor(kind);
  if (n == 0) return TUIColor::FromRgb(0, 0, 0);
  return TUISystemColors::Get(n);
}

// Compares the kind, then the tint to 8 digits, then just the field this kind uses, so leftovers
// in the other fields do not matter. Tints 0.4 and 0.400000001 count as equal.
int32_t TExcelColor::CompareTo(const TExcelColor& o) const {
  if (int32_t r = CompareInt(static_cast<int32_t>(Kind), static_cast<int32_t>(o.Kind))) return r;
  if (int32_t r = CompareDouble(Round8(Tint), Round8(o.Tint))) return r;
  switch (Kind) {
    case TColorType::Automatic:
      return CompareInt(AutoKind, o.AutoKind);
    case TColorType::RGB:
      return CompareInt(RgbValue, o.RgbValue);
    case TColorType::Theme:
      return CompareInt(ThemeColor, o.ThemeColor);
    case TColorType::Indexed:
      return CompareInt(PaletteIndex, o.PaletteIndex);
  }
  return 0;
}

size_t TExcelColor::GetHashCode() const {
  size_t h = std::hash<int32_t>()(static_cast<int32_t>(Kind));
  int64_t v;
  switch (Kind) {
    case TColorType::Automatic:
      v = AutoKind;
      break;
    case TColorType::RGB:
      v = RgbValue;
      break;
    case TColorType::Theme:
      v = ThemeColor;
      break;
    case TColorType::Indexed:
      v = PaletteIndex;
      break;
    default:
      return h;
  }
  double t = Round8(Tint);
  if (t == 0) t = 0;  // -0.0 hashes as 0.0
  return HashMix(HashMix(h, std::hash<int64_t>()(v)), std::hash<double>()(t));
}

// Automatic colours are all equal here, whatever their kind or tint. In a hash table this goes
// with HashAutomaticAsOne, which gives them one constant; GetHashCode would tell them apart.
bool TExcelColor::SameOrBothAutomatic(const TExcelColor& a, const TExcelColor& b) {
  if (a.IsAutomatic()) return b.IsAutomatic();
  return a.Equals(b);
}

size_t TExcelColor::HashAutomaticAsOne() const { return IsAutomatic() ? 6473 : GetHashCode(); }

// The tint moves only the luminance; hue and saturation stay.
TUIColor TExcelColor::ApplyTint(TUIColor color) const {
  if (Tint == 0 || color.IsEmpty()) return color;
  THSLColor h = THSLColor::CreateFromColor(color);
  return THSLColor::Create(h.Hue, h.Saturation, ApplyTintToLuminance(h.Luminance, Tint)).ToColor();
}

TUIColor TExcelColor::ToColorOr(const IWorkbookColors* workbook, TUIColor defaultColor) const {
  // A given default wins over the automatic kind's system colour but still takes the tint.
  if (!defaultColor.IsEmpty() && IsAutomatic()) return ApplyTint(defaultColor);
  TUIColor c;
  switch (Kind) {
    case TColorType::Automatic:
      c = AutomaticToColor(AutoKind);
      break;
    case TColorType::RGB:
      c = TUIColor::FromUInt32(uint32_t(RgbValue) | 0xFF000000u);
      break;
    case TColorType::Theme:
      if (!workbook) return TUIColor::Empty();
      c = workbook->GetThemeColor(ThemeIndexOrZero());
      break;
    case TColorType::Indexed:
      if (PaletteIndex <= 0 && PaletteIndex >= -7) {
        // BIFF colour indexes 0-7 are fixed colours, whatever the palette holds.
        static const uint32_t fixed[8] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                          0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};
        c = TUIColor::FromUInt32(fixed[PaletteIndex + 7] | 0xFF000000u);
        break;
      }
      if (!workbook) return TUIColor::Empty();
      c = workbook->GetPaletteColor(Index());
      break;
    default:
      c = defaultColor;
      break;
  }
  return ApplyTint(c);
}

// An automatic colour uses defaultKind only if its own kind is 0. RGB and theme colours take the
// nearest palette entry, moved up by 7 into BIFF numbering, so entry 1 is 8. An indexed colour
// undoes the subtraction of FromBiffIndex.
int32_t TExcelColor::ToBiffIndex(const IWorkbookColors* workbook, TAutomaticColor defaultKind) const {
  switch (Kind) {
    case TColorType::Automatic:
      return AutomaticTypeToBiffIndex(AutoKind != 0 ? AutoKind : defaultKind);
    case TColorType::RGB:
    case TColorType::Theme:
      if (!workbook) return 0xFFFFFF;
      return workbook->GetNearestPaletteIndex(ToColor(workbook)) + 7;
    case TColorType::Indexed:
      return PaletteIndex + 7;
  }
  return 1;
}

// The result is zero-based, with 255 for automatic. Fixed colours go through Index, so BIFF 0 and
// palette entry 1 both give 0.
int32_t TExcelColor::ToPaletteIndex(const IWorkbookColors* workbook) const {
  switch (Kind) {
    case TColorType::Automatic:
      return 255;
    case TColorType::RGB:
    case TColorType::Theme:
      if (!workbook) return 0;
      return workbook->GetNearestPaletteIndex(ToColor(workbook)) - 1;
    case TColorType::Indexed:
      return Index() - 1;
  }
  return 255;
}

int32_t TExcelColor::ToBiffIndexCached(const IWorkbookColors* workbook, TAutomaticColor defaultKind,
                                       TColorIndexCache& cache) const {
  if (!workbook) return static_cast<int32_t>(TUIColor::Empty().ToAlphaColor());
  // A hit needs an unchanged colour and a palette entry that has the colour's exact ARGB. Argb
  // holds the colour itself, not the entry, so an approximate match is searched again each time.
  // Automatic results are 64 or more, fall outside entries 1 to 56 and are never served from the
  // cache, which is why defaultKind needs no check.
  if (cache.Filled && cache.CustomPaletteCount == workbook->GetCustomPaletteCount()) {
    int32_t idx = cache.IndexMinus7 <= 0 ? cache.IndexMinus7 + 8 : cache.IndexMinus7;
    if (idx >= 1 && idx <= 56 && !cache.Color.Differs(*this) &&
        workbook->GetPaletteColor(idx).ToArgb() == cache.Argb &&
        (Kind != TColorType::Theme || workbook->GetThemeColor(ThemeIndexOrZero()) == cache.ThemeColor))
      return cache.IndexMinus7 + 7;
  }
  int32_t result = ToBiffIndex(workbook, defaultKind);
  cache.Filled = true;
  cache.Color = *this;
  cache.CustomPaletteCount = workbook->GetCustomPaletteCount();
  cache.Argb = ToColor(workbook).ToArgb();
  cache.IndexMinus7 = result - 7;
  // A new theme can change the colour behind the same theme number, so the actual colour is kept
  // for comparison.
  if (Kind == TColorType::Theme) cache.ThemeColor = workbook->GetThemeColor(ThemeIndexOrZero());
  return result;
}

TExcelColor TExcelColor::RebaseForWorkbook(const IWorkbookColors* source,
                                           const IWorkbookColors* target) const {
  if (Kind != TColorType::Indexed || !source || !target) return *this;
  const int32_t i = Index();
  if (i < 1 || i > 56) return *this;
  TUIColor s = source->GetPaletteColor(i);
  // The index is kept where both palettes agree; otherwise the source's colour replaces it, since
  // the number would show another colour in the target.
  if (s.ToArgb() == target->GetPaletteColor(i).ToArgb()) return *this;
  return FromUIColor(s);
}

}  // namespace workbook
