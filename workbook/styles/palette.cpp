/*
 * Keeps a 56-colour palette as raw record bytes together with caches derived from them: the UI
 * colours, their L*a*b* forms and a set for membership tests. Construction completes a short body
 * from the built-in defaults and then fills the caches, and SetColor updates bytes and caches
 * together, so they must never be changed separately. The L*a*b* helpers turn a colour into
 * coordinates whose distances can be compared.
 */
#include "workbook/styles/palette.h"

#include <algorithm>
#include <cmath>

#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

namespace {
// Written as 0xRRGGBB. Some colours occur twice, such as 0x000080 at positions 10 and 24, so a
// colour does not identify one slot.
const uint32_t kDefaultRgb[TPaletteRecord::ColorCount] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// Lays out a 16-bit count, then four bytes per colour: red, green, blue and zero. Entry 2,
// 0xFF0000, becomes FF 00 00 00 at bytes 10 to 13.
std::vector<uint8_t> DefaultBody() {
  std::vector<uint8_t> body(2 + 4 * TPaletteRecord::ColorCount, 0);
  body[0] = TPaletteRecord::ColorCount;
  for (int k = 0; k < TPaletteRecord::ColorCount; ++k) {
    body[2 + 4 * k] = static_cast<uint8_t>(kDefaultRgb[k] >> 16);
    body[3 + 4 * k] = static_cast<uint8_t>(kDefaultRgb[k] >> 8);
    body[4 + 4 * k] = static_cast<uint8_t>(kDefaultRgb[k]);
  }
  return body;
}

// Undoes the sRGB gamma curve, because the matrix in FromUIColor needs linear light.
double Linear(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
}
// The L*a*b* cube root, with a straight line near zero where the root would be too steep.
double F(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
}  // namespace

TUIColor FixedBiffColor(int32_t index) {
  if (index < 0 || index > 7) return TUIColor::FromRgb(0, 0, 0);
  const uint32_t rgb = kDefaultRgb[index];
  return TUIColor::FromRgb(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

TLabColor TLabColor::FromUIColor(TUIColor c) {
  const double r = Linear(c.R() / 255.0), g = Linear(c.G() / 255.0), b = Linear(c.B() / 255.0);
  const double x = 0.412453 * r + 0.35758 * g + 0.180423 * b;
  const double y = 0.212671 * r + 0.71516 * g + 0.072169 * b;
  const double z = 0.019334 * r + 0.119193 * g + 0.950227 * b;
  TLabColor lab;
  // Pure white gives y = 1, so L is 116 - 16 = 100; black gives 0.
  lab.L = 116 * F(y) - 16;
  lab.a = 500 * (F(x / 0.9505) - F(y));
  lab.b = 200 * (F(y) - F(z / 1.089));
  lab.Red = static_cast<uint8_t>(c.R());
  lab.Green = static_cast<uint8_t>(c.G());
  lab.Blue = static_cast<uint8_t>(c.B());
  return lab;
}

// A squared distance, so compare it only with other results of this method. When a or b differs in
// sign, or one is zero, its term is weighted by 100000: 1 against 3 adds 4, but 1 against -1 adds
// 400000.
double TLabColor::Distance(const TLabColor& o) const {
  auto weight = [](double p, double q) { return (p * q <= 0) ? 100000.0 : 1.0; };
  return (L - o.L) * (L - o.L) + weight(a, o.a) * (a - o.a) * (a - o.a) +
         weight(b, o.b) * (b - o.b) * (b - o.b);
}

TPaletteRecord::TPaletteRecord(int32_t id, std::vector<uint8_t> data, TContinueChain chain)
    : TxBaseRecord(id, std::move(data), std::move(chain)) {
  Build();
}

TPaletteRecord::TPaletteRecord(int32_t id, std::vector<uint8_t> data) : TxBaseRecord(id, std::move(data)) {
  Build();
}

void TPaletteRecord::Build() {
  const uint16_t count = GetWord(0);
  static const std::vector<uint8_t> defaults = DefaultBody();
  // A full body has 2 + 4 * 56 = 226 bytes. One holding three colours has 14, so bytes 14 to 225
  // come from the defaults.
  if (Data.size() < defaults.size() || count < ColorCount) {
    const size_t own = std::min(Data.size(), defaults.size());
    Data.resize(defaults.size());
    for (size_t i = own; i < defaults.size(); ++i) Data[i] = defaults[i];
    SetWord(0, ColorCount);
  }
  colorSet_.clear();
  for (int32_t k = 0; k < ColorCount; ++k) {
    const uint32_t v = GetCardinal(2 + 4 * k);
    colors_[static_cast<size_t>(k)] = TUIColor::FromRgb(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
    lab_[static_cast<size_t>(k)] = TLabColor::FromUIColor(colors_[static_cast<size_t>(k)]);
    colorSet_.insert(static_cast<int32_t>(colors_[static_cast<size_t>(k)].ToArgb()));
  }
}

TRecordPtr<TBaseRecord> TPaletteRecord::NewInstanceCopy() const {
  auto r = MakeRecord<TPaletteRecord>(id_, Data);
  // The constructor rebuilds the caches from the bytes, but the change count is not in them and
  // must be carried over.
  r->changeCount_ = changeCount_;
  return r;
}

namespace {
void CheckIndex(int32_t k) {
  if (k < 0 || k >= TPaletteRecord::ColorCount)
    RaiseXlsAdapterError(TXlsAdapterError::PropertyIndexOutOfRange,
                         {k, std::u16string(u"Palette Color Index"), int32_t(0), int32_t(55)});
}
}  // namespace

uint32_t TPaletteRecord::GetStoredColor(int32_t k) const {
  CheckIndex(k);
  return GetCardinal(2 + 4 * k);
}

TUIColor TPaletteRecord::GetColor(int32_t k) const {
  CheckIndex(k);
  return colors_[static_cast<size_t>(k)];
}

TLabColor TPaletteRecord::GetLabColor(int32_t k) const {
  CheckIndex(k);
  return lab_[static_cast<size_t>(k)];
}

void TPaletteRecord::SetColor(int32_t k, TUIColor c) {
  if (k < 0 || k >= ColorCount) RaiseXlsAdapterError(TXlsAdapterError::TooManyEntries, {k, int32_t(55)});
  // Alpha is dropped, as the record has no place for it and the cached colours are opaque too.
  const TUIColor opaque = TUIColor::FromRgb(uint8_t(c.R()), uint8_t(c.G()), uint8_t(c.B()));
  SetCardinal(2 + 4 * k, uint32_t(opaque.R()) | (uint32_t(opaque.G()) << 8) | (uint32_t(opaque.B()) << 16));
  // Look up the old colour before colors_ is overwritten. Erasing by iterator removes a single
  // occurrence, so a colour that another slot still uses stays in the set.
  auto it = colorSet_.find(static_cast<int32_t>(colors_[static_cast<size_t>(k)].ToArgb()));
  if (it != colorSet_.end()) colorSet_.erase(it);
  colors_[static_cast<size_t>(k)] = opaque;
  lab_[static_cast<size_t>(k)] = TLabColor::FromUIColor(opaque);
  colorSet_.insert(static_cast<int32_t>(opaque.ToArgb()));
  ++changeCount_;
}

// Compares the stored 32-bit values, so the fourth byte of each entry counts as well.
bool TPaletteRecord::IsDefaultPalette() const {
  for (int32_t k = 0; k < ColorCount; ++k)
    if (GetStoredColor(k) != DefaultPalette().GetStoredColor(k)) return false;
  return true;
}

TRecordPtr<TPaletteRecord> NewDefaultPaletteRecord() {
  return MakeRecord<TPaletteRecord>(TPaletteRecord::PaletteId, DefaultBody());
}

const TPaletteRecord& DefaultPalette() {
  // Built on the first call and shared afterwards.
  static const TRecordPtr<TPaletteRecord> palette = NewDefaultPaletteRecord();
  return *palette;
}

}  // namespace workbook
