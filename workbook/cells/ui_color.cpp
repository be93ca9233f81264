/*
 * Converts colours between ARGB bytes, HSL and linear RGB, and applies DrawingML transforms to
 * them. TColorTransform::Apply takes a colour into the working space its kind needs, changes it
 * there and converts back, restoring the alpha that the working spaces do not carry. Clamp01 and
 * FractionToByte bring results back into range at the end, so the steps between may overshoot. The
 * name and system colour tables are indexed by number and guarded by range checks.
 */
#include "workbook/cells/ui_color.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "workbook/foundations/number_utils.h"

namespace workbook {

namespace {

// A NaN (from a damaged file or a degenerate transform) counts as 0, so colour bytes stay defined.
double Clamp01(double x) { return !(x > 0) ? 0 : (x > 1 ? 1 : x); }

// Set when the two doubles are further apart than the tiniest subnormal step.
constexpr double kTiny = 2 * 4.9406564584124654e-324;

const uint8_t kSystemColors[31][3] = {
    {200, 200, 200}, {0, 0, 0},       {153, 180, 209}, {191, 205, 219}, {240, 240, 240}, {255, 255, 255},
    {100, 100, 100}, {0, 0, 0},       {0, 0, 0},       {0, 0, 0},       {180, 180, 180}, {244, 247, 252},
    {171, 171, 171}, {0, 120, 215},   {255, 255, 255}, {240, 240, 240}, {160, 160, 160}, {109, 109, 109},
    {0, 0, 0},       {67, 78, 84},    {255, 255, 255}, {105, 105, 105}, {227, 227, 227}, {0, 0, 0},
    {255, 255, 225}, {255, 255, 255}, {0, 102, 204},   {185, 209, 234}, {215, 228, 242}, {51, 153, 255},
    {240, 240, 240}};

// DrawingML system colour k (1..31) to its table number.
const int32_t kSystemGetterTable[31] = {16, 22, 10, 2,  12, 15, 15, 20, 16, 18, 9, 27, 28, 17, 13, 14,
                                        22, 11, 3,  19, 24, 23, 4,  30, 29, 7,  0, 5,  6,  8,  16};

// Gives one channel from the low level p, the high level q and the channel's position t on the hue
// circle, measured in turns. The value ramps up over the first sixth, holds q until a half, ramps
// down until two thirds and then stays at p. One wrap is enough, because callers pass a hue of
// 0..1 shifted by at most a third.
double HueToChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 0.5) return q;
  if (t < 2.0 / 3) return p + (q - p) * 6 * (2.0 / 3 - t);
  return p;
}

}  // namespace

// Hashes the same field that Equals compares, so equal colours, the empty one included, share a
// hash.
size_t TUIColor::GetHashCode() const { return std::hash<int64_t>()(Value); }

uint32_t SwapRedBlue(uint32_t v) { return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); }

TUIColor SystemColorTable(int32_t number) {
  if (number < 0 || number > 30) return TUIColor::FromRgb(255, 255, 255);
  const uint8_t* c = kSystemColors[number];
  return TUIColor::FromRgb(c[0], c[1], c[2]);
}

TUIColor TUIColor::FromColorValue(uint32_t v) {
  // This test has to come first: the high byte of the no-colour value is not zero, so the next
  // line would take it for a system colour.
  if (v == 0x1FFFFFFFu) return Empty();
  if ((v >> 24) != 0) return SystemColorTable(int32_t(v & 0xFF));
  // Red is the lowest byte: 0x000000FF is pure red.
  return FromRgb(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16));
}

TUIColor TUISystemColors::Get(int32_t number) {
  if (number < 1 || number > 31) return TUIColor::Empty();
  // The high byte is set so that FromColorValue takes its system colour branch. Number 1 reads
  // entry 0, which is 16, and passes 0xFF000010.
  return TUIColor::FromColorValue(0xFF000000u + uint32_t(kSystemGetterTable[number - 1]));
}

// Clamping first makes a NaN 0 and keeps the cast in range. For example 0.5 gives 127.5, which
// rounds to the even 128.
uint8_t FractionToByte(double x) { return uint8_t(RoundHalfEven(Clamp01(x) * 255)); }

// Wraps the hue, clamps the other two and computes the RGB bytes at once, since ToColor only
// returns the stored bytes. Hue 120, saturation 1, luminance 0.25 gives q 0.5 and p 0, hence the
// bytes 0, 128, 0.
THSLColor THSLColor::Create(double hue, double saturation, double luminance) {
  THSLColor c;
  c.Hue = PositiveModulo(hue, 360);
  c.Saturation = Clamp01(saturation);
  c.Luminance = Clamp01(luminance);
  const double s = c.Saturation, l = c.Luminance;
  const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const double p = 2 * l - q;
  const double h = c.Hue / 360;
  c.Red = FractionToByte(HueToChannel(p, q, h + 1.0 / 3));
  c.Green = FractionToByte(HueToChannel(p, q, h));
  c.Blue = FractionToByte(HueToChannel(p, q, h - 1.0 / 3));
  return c;
}

// Keeps the original bytes beside the computed values, so ToColor right afterwards loses nothing
// but the alpha. The empty colour reads as white, because its channel bytes are 255.
THSLColor THSLColor::CreateFromColor(TUIColor color) {
  THSLColor c;
  c.Red = color.R();
  c.Green = color.G();
  c.Blue = color.B();
  const double r = c.Red / 255.0, g = c.Green / 255.0, b = c.Blue / 255.0;
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  c.Luminance = (mx + mn) / 2;
  const double d = mx - mn;
  // A grey has no hue; it leaves with hue and saturation 0, before the divisions by d.
  if (d <= kTiny) return c;
  c.Saturation = c.Luminance < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
  // The largest channel picks the sector, centred on 0, 120 or 240 degrees. Red adds 360 before
  // the modulo because g - b can be negative: 255, 0, 128 gives about -30.1, hence 329.9.
  if (r == mx)
    c.Hue = FloatModulo((g - b) * 60 / d + 360, 360);
  else if (g == mx)
    c.Hue = (b - r) * 60 / d + 120;
  else
    c.Hue = (r - g) * 60 / d + 240;
  return c;
}

// Orders by hue, then saturation, then luminance; the stored RGB bytes take no part.
int32_t THSLColor::CompareTo(const THSLColor& o) const {
  if (int32_t r = CompareDouble(Hue, o.Hue)) return r;
  if (int32_t r = CompareDouble(Saturation, o.Saturation)) return r;
  return CompareDouble(Luminance, o.Luminance);
}

// Undoes the sRGB curve, with a straight segment near black; 0.5 becomes about 0.214.
double SrgbToLinear(double x) {
  x = Clamp01(x);
  return x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92;
}

// The inverse of SrgbToLinear. Its clamp also cuts values that a linear transform pushed outside
// 0..1, and keeps negative ones away from pow.
double LinearToSrgb(double x) {
  x = Clamp01(x);
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

TScRGBColor TScRGBColor::CreateFromColor(TUIColor color) {
  return TScRGBColor{SrgbToLinear(color.R() / 255.0), SrgbToLinear(color.G() / 255.0),
                     SrgbToLinear(color.B() / 255.0)};
}

// The result is opaque; a caller that needs another alpha has to set it afterwards.
TUIColor TScRGBColor::ToColor() const {
  return TUIColor::FromRgb(FractionToByte(LinearToSrgb(Red)), FractionToByte(LinearToSrgb(Green)),
                           FractionToByte(LinearToSrgb(Blue)));
}

int32_t TScRGBColor::CompareTo(const TScRGBColor& o) const {
  if (int32_t r = CompareDouble(Red, o.Red)) return r;
  if (int32_t r = CompareDouble(Green, o.Green)) return r;
  return CompareDouble(Blue, o.Blue);
}

double ApplyTintToLuminance(double luminance, double tint) {
  const double l = Clamp01(luminance);
  const double t = tint < -1 ? -1 : (tint > 1 ? 1 : tint);
  // A negative tint scales towards black, a positive one covers part of the way to white: 0.4
  // becomes 0.2 with -0.5 and 0.7 with 0.5.
  return t < 0 ? l * (1 + t) : l + (1 - l) * t;
}

// Finds the tint with which ApplyTintToLuminance turns the first luminance into the second: 0.4 to
// 0.7 gives 0.3 / 0.6 = 0.5, and 0.4 to 0.2 gives -0.5.
double TintBetweenLuminances(double from, double to) {
  const double a = Clamp01(from), b = Clamp01(to);
  if (a == b) return 0;
  if (a < b) return std::fabs(1 - a) < kTiny ? 0 : (b - a) / (1 - a);
  return std::fabs(a) < kTiny ? 0 : b / a - 1;
}

// Treats the colours as points at an angle (hue in degrees) and a radius (saturation to the power
// 0.1), and weights the sideways gap 100 against 32 for the gap along the first colour's
// direction. The small power makes 0.1 a radius of about 0.79, so mainly near-greys differ in
// radius. No root is taken, so the result is a squared distance.
double HueSaturationDistance(double hue1, double hue2, double sat1, double sat2) {
  const double angle = std::fabs(hue1 - hue2) * std::numbers::pi / 180;
  const double x = std::pow(sat1, 0.1), y = std::pow(sat2, 0.1);
  const double a = std::sin(angle) * y, b = x - y * std::cos(angle);
  return 100 * a * a + 32 * b * b;
}

std::u16string ColorTransformName(TColorTransformType kind) {
  // The names follow the order of TColorTransformType; a new kind needs its name at the same
  // position and a higher bound below.
  static const char16_t* const kNames[] = {
      u"tint",     u"shade",    u"comp",   u"inv",     u"gray",    u"alpha",  u"alphaOff",
      u"alphaMod", u"hue",      u"hueOff", u"hueMod",  u"sat",     u"satOff", u"satMod",
      u"lum",      u"lumOff",   u"lumMod", u"red",     u"redOff",  u"redMod", u"green",
      u"greenOff", u"greenMod", u"blue",   u"blueOff", u"blueMod", u"gamma",  u"invGamma"};
  const int32_t k = static_cast<int32_t>(kind);
  if (k < 0 || k >= 28) return {};
  return kNames[k];
}

TUIColor TColorTransform::Apply(TUIColor color) const {
  using K = TColorTransformType;
  const double v = Value;
  const int32_t alpha = color.A();
  // The change edits only the HSL fields, so the colour is rebuilt through Create; calling ToColor
  // on h directly would return the old bytes. Create also wraps the hue and clamps the rest.
  auto viaHsl = [&](auto change) {
    THSLColor h = THSLColor::CreateFromColor(color);
    change(h);
    return TUIColor::WithAlpha(alpha, THSLColor::Create(h.Hue, h.Saturation, h.Luminance).ToColor());
  };
  auto viaLinear = [&](auto change) {
    TScRGBColor l = TScRGBColor::CreateFromColor(color);
    change(l);
    return TUIColor::WithAlpha(alpha, l.ToColor());
  };
  // Cut to 0..255 before use, because FromArgb keeps only the low eight bits: 300 would otherwise
  // become 44.
  auto clampByte = [](double x) { return int32_t(x < 0 ? 0 : (x > 255 ? 255 : x)); };
  switch (Kind) {
    case K::Tint:
      return viaLinear([&](TScRGBColor& l) {
        // Mixes with white in linear light: a value of 1 keeps the colour, 0 gives white.
        l.Red = l.Red * v + 1 - v;
        l.Green = l.Green * v + 1 - v;
        l.Blue = l.Blue * v + 1 - v;
      });
    case K::Shade:
      return viaLinear([&](TScRGBColor& l) {
        l.Red *= v;
        l.Green *= v;
        l.Blue *= v;
      });
    case K::Comp:
      return viaHsl([&](THSLColor& h) { h.Hue += 180; });
    case K::Inv:
      return viaLinear([&](TScRGBColor& l) {
        l.Red = 1 - l.Red;
        l.Green = 1 - l.Green;
        l.Blue = 1 - l.Blue;
      });
    case K::Gray:
      return viaHsl([&](THSLColor& h) { h.Saturation = 0; });
    case K::Alpha:
      return TUIColor::WithAlpha(clampByte(RoundHalfEven(v * 255)), color);
    case K::AlphaOff:
      return TUIColor::WithAlpha(clampByte(RoundHalfEven((alpha / 255.0 + v) * 255)), color);
    case K::AlphaMod:
      return TUIColor::WithAlpha(clampByte(RoundHalfEven(alpha * v)), color);
    case K::Hue:
      return viaHsl([&](THSLColor& h) { h.Hue = v; });
    case K::HueOff:
      // The sum stops at the ends instead of going round: 350 plus 20 gives 360, which Create
      // treats as hue 0. Comp and HueMod do go round.
      return viaHsl([&](THSLColor& h) { h.Hue = std::clamp(h.Hue + v, 0.0, 360.0); });
    case K::HueMod:
      return viaHsl([&](THSLColor& h) { h.Hue *= v; });
    case K::Sat:
      return viaHsl([&](THSLColor& h) { h.Saturation = v; });
    case K::SatOff:
      return viaHsl([&](THSLColor& h) { h.Saturation += v; });
    case K::SatMod:
      return viaHsl([&](THSLColor& h) { h.Saturation *= v; });
    case K::Lum:
      return viaHsl([&](THSLColor& h) { h.Luminance = v; });
    case K::LumOff:
      return viaHsl([&](THSLColor& h) { h.Luminance += v; });
    case K::LumMod:
      return viaHsl([&](THSLColor& h) { h.Luminance *= v; });
    case K::Red:
      return viaLinear([&](TScRGBColor& l) { l.Red = v; });
    case K::RedOff:
      return viaLinear([&](TScRGBColor& l) { l.Red += v; });
    case K::RedMod:
      return viaLinear([&](TScRGBColor& l) { l.Red *= v; });
    case K::Green:
      return viaLinear([&](TScRGBColor& l) { l.Green = v; });
    case K::GreenOff:
      return viaLinear([&](TScRGBColor& l) { l.Green += v; });
    case K::GreenMod:
      return viaLinear([&](TScRGBColor& l) { l.Green *= v; });
    case K::Blue:
      return viaLinear([&](TScRGBColor& l) { l.Blue = v; });
    case K::BlueOff:
      return viaLinear([&](TScRGBColor& l) { l.Blue += v; });
    case K::BlueMod:
      return viaLinear([&](TScRGBColor& l) { l.Blue *= v; });
    case K::Gamma:
      // The curve is applied straight to the stored fractions, with no linear round trip, which
      // would cancel it.
      return TUIColor::WithAlpha(alpha, TUIColor::FromRgb(FractionToByte(LinearToSrgb(color.R() / 255.0)),
                                                          FractionToByte(LinearToSrgb(color.G() / 255.0)),
                                                          FractionToByte(LinearToSrgb(color.B() / 255.0))));
    case K::InvGamma:
      return TUIColor::WithAlpha(alpha, TUIColor::FromRgb(FractionToByte(SrgbToLinear(color.R() / 255.0)),
                                                          FractionToByte(SrgbToLinear(color.G() / 255.0)),
                                                          FractionToByte(SrgbToLinear(color.B() / 255.0))));
  }
  // Reached only for a kind outside the enumeration, which leaves the colour unchanged.
  return color;
}

int32_t TColorTransform::CompareTo(const TColorTransform& o) const {
  if (int32_t r = CompareInt(static_cast<int32_t>(Kind), static_cast<int32_t>(o.Kind))) return r;
  return CompareDouble(Value, o.Value);
}

std::u16string DrawingColorTypeName(int32_t kind) {
  // In the order of TDrawingColorType, whose values index this array.
  static const char16_t* const kNames[] = {u"HSL", u"Preset", u"RGB", u"scRGB", u"System", u"Theme"};
  if (kind < 0 || kind > 5) return {};
  return kNames[kind];
}

// Compares style, then length, then width. The operators == and < rest on this order, and
// GetHashCode mixes the same three fields, so equal arrows hash alike.
int32_t TLineArrow::CompareTo(const TLineArrow& o) const {
  if (Style != o.Style) return Style < o.Style ? -1 : 1;
  if (Length != o.Length) return Length < o.Length ? -1 : 1;
  if (Width != o.Width) return Width < o.Width ? -1 : 1;
  return 0;
}

size_t TLineArrow::GetHashCode() const {
  return HashMix(HashMix(std::hash<int32_t>()(Style), std::hash<int32_t>()(Length)),
                 std::hash<int32_t>()(Width));
}

}  // namespace workbook
