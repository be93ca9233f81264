// Resolved ARGB colours, the HSL and linear-RGB working spaces, DrawingML colour transforms and the
// fixed table of system colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace workbook {

// A 32-bit ARGB colour in the low bits, or -1 for no colour.
struct TUIColor {
  int64_t Value = -1;

  static TUIColor Empty() { return TUIColor{-1}; }
  bool IsEmpty() const { return Value == -1; }

  static TUIColor FromRgb(uint8_t r, uint8_t g, uint8_t b) { return FromArgb(255, r, g, b); }
  static TUIColor FromArgb(int32_t a, int32_t r, int32_t g, int32_t b) {
    return TUIColor{int64_t((uint32_t(a & 0xFF) << 24) | (uint32_t(r & 0xFF) << 16) |
                            (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF))};
  }
  static TUIColor WithAlpha(int32_t alpha, TUIColor c) { return FromArgb(alpha, c.R(), c.G(), c.B()); }
  static TUIColor FromInt32(int32_t argb) { return TUIColor{int64_t(uint32_t(argb))}; }
  static TUIColor FromUInt32(uint32_t argb) { return TUIColor{int64_t(argb)}; }
  // A platform colour value: BGR, a system colour when the high byte is set, 0x1FFFFFFF no colour.
  static TUIColor FromColorValue(uint32_t value);

  uint8_t A() const { return IsEmpty() ? 0 : uint8_t(Value >> 24); }
  uint8_t R() const { return uint8_t(Value >> 16); }
  uint8_t G() const { return uint8_t(Value >> 8); }
  uint8_t B() const { return uint8_t(Value); }
  double RedFraction() const { return R() / 255.0; }
  double GreenFraction() const { return G() / 255.0; }
  double BlueFraction() const { return B() / 255.0; }

  // The low 32 bits; the empty colour gives 0xFFFFFF.
  uint32_t ToArgb() const { return IsEmpty() ? 0xFFFFFFu : uint32_t(Value); }
  uint32_t AsUInt32() const { return ToArgb(); }
  int32_t AsInt32() const { return int32_t(ToArgb()); }
  uint32_t ToAlphaColor() const { return ToArgb(); }
  bool IsNamedColor() const { return false; }

  bool Equals(TUIColor o) const { return Value == o.Value; }
  bool operator==(TUIColor o) const { return Value == o.Value; }
  bool operator!=(TUIColor o) const { return Value != o.Value; }
  size_t GetHashCode() const;
};

struct TUIColorComparer {
  size_t operator()(TUIColor c) const { return c.GetHashCode(); }
};

// Bytes 0 and 2 exchanged, byte 1 kept, byte 3 cleared.
uint32_t SwapRedBlue(uint32_t value);

// The fixed system colours; number 0..30 of the table, anything else white.
TUIColor SystemColorTable(int32_t number);

// DrawingML system colours 1..30 (alphabetical ECMA-376 names); getter 31 is a second button shadow.
struct TUISystemColors {
  static TUIColor Get(int32_t number);  // the empty colour outside 1..31
};

struct THSLColor {
  double Hue = 0, Saturation = 0, Luminance = 0;
  uint8_t Red = 0, Green = 0, Blue = 0;

  static THSLColor Create(double hue, double saturation, double luminance);
  static THSLColor CreateFromColor(TUIColor color);
  TUIColor ToColor() const { return TUIColor::FromRgb(Red, Green, Blue); }
  int32_t CompareTo(const THSLColor& o) const;
};

struct TScRGBColor {
  double Red = 0, Green = 0, Blue = 0;

  static TScRGBColor Create(double r, double g, double b) { return TScRGBColor{r, g, b}; }
  static TScRGBColor CreateFromColor(TUIColor color);
  TUIColor ToColor() const;
  int32_t CompareTo(const TScRGBColor& o) const;
};

double SrgbToLinear(double x);
double LinearToSrgb(double x);
// A fraction 0..1 to a byte: clamped, times 255, rounded half to even.
uint8_t FractionToByte(double x);
double ApplyTintToLuminance(double luminance, double tint);
double TintBetweenLuminances(double from, double to);
double HueSaturationDistance(double hue1, double hue2, double sat1, double sat2);

enum class TColorTransformType : int32_t {
  Tint,
  Shade,
  Comp,
  Inv,
  Gray,
  Alpha,
  AlphaOff,
  AlphaMod,
  Hue,
  HueOff,
  HueMod,
  Sat,
  SatOff,
  SatMod,
  Lum,
  LumOff,
  LumMod,
  Red,
  RedOff,
  RedMod,
  Green,
  GreenOff,
  GreenMod,
  Blue,
  BlueOff,
  BlueMod,
  Gamma,
  InvGamma
};

// The element name of a transform kind ("lumMod"); empty outside the list.
std::u16string ColorTransformName(TColorTransformType kind);

struct TColorTransform {
  TColorTransformType Kind = TColorTransformType::Tint;
  double Value = 0;  // a fraction (1.0 is 100 %), degrees for the hue kinds

  static TColorTransform Create(TColorTransformType kind, double value) {
    return TColorTransform{kind, value};
  }
  TUIColor Apply(TUIColor color) const;
  int32_t CompareTo(const TColorTransform& o) const;
};

enum class TDrawingColorType : int32_t { HSL = 0, Preset = 1, RGB = 2, scRGB = 3, System = 4, Theme = 5 };
std::u16string DrawingColorTypeName(int32_t kind);
inline bool IsValidPresetColor(int32_t n) { return n >= 0 && n <= 140; }
inline bool IsValidSystemColor(int32_t n) { return n >= 0 && n <= 30; }

struct TLineArrow {
  int32_t Style = 0, Length = 1, Width = 1;

  static TLineArrow Create(int32_t style, int32_t length, int32_t width) {
    return TLineArrow{style, length, width};
  }
  static TLineArrow CreateDefault() { return TLineArrow{0, 1, 1}; }
  int32_t CompareTo(const TLineArrow& o) const;
  bool operator==(const TLineArrow& o) const { return CompareTo(o) == 0; }
  bool operator<(const TLineArrow& o) const { return CompareTo(o) < 0; }
  size_t GetHashCode() const;
};

}  // namespace workbook
