// Fonts, borders, fills and the complete cell format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/excel_color.h"

namespace workbook {

// Bit 0 bold, 1 italic, 2 strike-out, 3 superscript, 4 subscript, 5 outline, 6 shadow, 7 condense, 8 extend.
using TWbFontStyles = uint16_t;
namespace TWbFontStyle {
inline constexpr TWbFontStyles Bold = 1, Italic = 2, StrikeOut = 4, Superscript = 8, Subscript = 16,
                               Outline = 32, Shadow = 64, Condense = 128, Extend = 256;
}

enum class TWbUnderline : int32_t {
  None = 0,
  Single = 1,
  Double = 2,
  SingleAccounting = 3,
  DoubleAccounting = 4
};
enum class TFontScheme : int32_t { None = 0, Minor = 1, Major = 2 };

struct TWbFont {
  std::u16string Name;
  int32_t Size20 = 0;  // twips
  TExcelColor Color;
  TWbFontStyles Style = 0;
  TWbUnderline Underline = TWbUnderline::None;
  uint8_t Family = 0;
  uint8_t CharSet = 0;
  TFontScheme Scheme = TFontScheme::None;

  static TWbFont CreateDefault();
  static TWbFont Create(std::u16string name, int32_t size20, TExcelColor color, TWbFontStyles style,
                        TWbUnderline underline, uint8_t family, uint8_t charSet, TFontScheme scheme);
  static TWbFont CreateEmpty();
  void CopyTo(TWbFont& target) const { target = *this; }
  bool IsNull() const { return Name.empty(); }
  bool HasValue() const { return !Name.empty(); }
  // Only the bold and italic bits: what measuring needs.
  TWbFontStyles MeasuringStyle() const { return Style & (TWbFontStyle::Bold | TWbFontStyle::Italic); }
  bool Equals(const TWbFont& o) const;
  bool operator==(const TWbFont& o) const { return Equals(o); }
  size_t GetHashCode() const;  // the style bits are not hashed
};

struct TWbFontComparer {
  size_t operator()(const TWbFont& f) const { return f.GetHashCode(); }
};

using TWbBorderStyle = int32_t;  // 0 no line, else the BIFF8 line styles
enum class TWbDiagonalBorder : int32_t { None = 0, DiagDown = 1, DiagUp = 2, Both = 3 };

struct TWbOneBorder {
  TWbBorderStyle Style = 0;
  TExcelColor Color;

  bool Equals(const TWbOneBorder& o) const;
  bool operator==(const TWbOneBorder& o) const { return Equals(o); }
  size_t GetHashCode() const;
};

struct TWbBorders {
  TWbOneBorder Left, Right, Top, Bottom, Diagonal;
  TWbDiagonalBorder DiagonalStyle = TWbDiagonalBorder::None;

  static TWbBorders Create();
  bool HasValue() const { return assigned_; }
  bool IsNull() const { return !assigned_; }
  TWbBorders Copy() const { return *this; }
  bool Equals(const TWbBorders& o) const;
  bool operator==(const TWbBorders& o) const { return Equals(o); }
  size_t GetHashCode() const;

 private:
  bool assigned_ = false;
};

struct TWbBordersComparer {
  size_t operator()(const TWbBorders& b) const { return b.GetHashCode(); }
};

struct TGradientStop {
  double Position = 0;
  TExcelColor Color;

  // TCoreError::ParameterOutOfRange when the position is outside 0..1.
  static TGradientStop Create(double position, const TExcelColor& color);
  int32_t CompareTo(const TGradientStop& o) const;
  bool Equals(const TGradientStop& o) const { return CompareTo(o) == 0; }
  size_t GetHashCode() const;
};

enum class TGradientType : int32_t { Linear = 0, Rectangular = 1 };

class TExcelGradient;
// Gradients are shared between copies of a fill until a fill or format is cloned.
using IExcelGradient = std::shared_ptr<TExcelGradient>;

class TExcelGradient {
 public:
  explicit TExcelGradient(TGradientType kind) : kind_(kind) {}
  virtual ~TExcelGradient() = default;
  // A new object of the same class with the same fields and its own copy of the stops.
  virtual IExcelGradient Clone() const;
  TGradientType GradientType() const { return kind_; }
  const std::vector<TGradientStop>* GetStops() const { return hasStops_ ? &stops_ : nullptr; }
  void SetStops(const std::vector<TGradientStop>* stops);
  void SetStopCount(int32_t count);
  void SetStop(int32_t index, const TGradientStop& stop) { stops_.at(static_cast<size_t>(index)) = stop; }
  virtual bool Equals(const TExcelGradient& o) const;
  virtual size_t GetHashCode() const;
  size_t StopsHash() const;

 protected:
  TGradientType kind_;
  bool hasStops_ = false;
  std::vector<TGradientStop> stops_;
};

class TExcelLinearGradient : public TExcelGradient {
 public:
  explicit TExcelLinearGradient(double rotationAngle = 0)
      : TExcelGradient(TGradientType::Linear), RotationAngle(rotationAngle) {}
  IExcelGradient Clone() const override;
  bool Equals(const TExcelGradient& o) const override;
  size_t GetHashCode() const override;
  double RotationAngle;
};

// The inner rectangle's edges are fractions of the cell, each in 0..1: the setters (and the
// constructor, through them, in the order Top, Left, Bottom, Right) raise
// TCoreError::ParameterOutOfRange naming the side for anything else, NaN included.
class TExcelRectangularGradient : public TExcelGradient {
 public:
  TExcelRectangularGradient(double top = 0, double left = 0, double bottom = 0, double right = 0);
  IExcelGradient Clone() const override;
  bool Equals(const TExcelGradient& o) const override;
  size_t GetHashCode() const override;
  double Top() const { return top_; }
  double Left() const { return left_; }
  double Bottom() const { return bottom_; }
  double Right() const { return right_; }
  void SetTop(double value);
  void SetLeft(double value);
  void SetBottom(double value);
  void SetRight(double value);

 private:
  double top_ = 0, left_ = 0, bottom_ = 0, right_ = 0;
};

// A value in 0..1 is returned; anything else (NaN included) raises TCoreError::ParameterOutOfRange
// naming the side.
double ValidateGradientFraction(double value, const std::u16string& side);

// Equal when both are nil or the gradients are equal.
bool GradientsEqual(const IExcelGradient& a, const IExcelGradient& b);

using TWbPatternStyle = int32_t;  // 1 no fill, 2 solid, 3..19 hatches, 40 gradient

struct TWbFillPattern {
  IExcelGradient Gradient;
  TWbPatternStyle Pattern = 1;
  TExcelColor FgColor;
  TExcelColor BgColor;

  static TWbFillPattern Create();
  IExcelGradient GetGradient() const { return Pattern == 40 ? Gradient : nullptr; }
  // Stores a clone and sets pattern 40; nil removes the gradient and keeps the pattern.
  void SetGradient(const IExcelGradient& gradient);
  TWbFillPattern Clone() const;
  bool Equals(const TWbFillPattern& o) const;
  bool Differs(const TWbFillPattern& o) const { return !Equals(o); }
  bool operator==(const TWbFillPattern& o) const { return Equals(o); }
  size_t GetHashCode() const;
};

struct TWbFillPatternComparer {
  size_t operator()(const TWbFillPattern& f) const { return f.GetHashCode(); }
};

// [0] automatic, then whether the format follows its parent style for: [1] number format, [2] font,
// [3] alignment, [4] border, [5] fill, [6] protection.
struct TLinkedStyle {
  std::array<bool, 7> Flags{true, true, true, true, true, true, true};

  bool Equals(const TLinkedStyle& o) const { return Flags == o.Flags; }
  bool EqualsParts(const TLinkedStyle& o) const;
  void CopyParts(const TLinkedStyle& source);
  size_t GetHashCode() const;
};

void InitStyleLinkFlags(TLinkedStyle& links);

enum class THWbAlignment : int32_t {
  General = 0,
  Left = 1,
  Center = 2,
  Right = 3,
  Fill = 4,
  Justify = 5,
  CenterAcrossSelection = 6,
  Distributed = 7
};
enum class TVWbAlignment : int32_t { Top = 0, Center = 1, Bottom = 2, Justify = 3, Distributed = 4 };
enum class TWbReadingOrder : int32_t { Context = 0, LeftToRight = 1, RightToLeft = 2 };

struct TWbFormat {
  TWbFillPattern FillPattern;
  bool IsStyle = false;
  TWbFont Font;
  TWbBorders Borders;
  std::u16string Format;
  THWbAlignment HAlignment = THWbAlignment::General;
  TVWbAlignment VAlignment = TVWbAlignment::Top;
  bool Locked = false;
  bool Hidden = false;
  bool WrapText = false;
  bool ShrinkToFit = false;
  uint8_t Rotation = 0;
  uint8_t Indent = 0;
  bool Lotus123Prefix = false;
  std::u16string ParentStyle;
  TLinkedStyle LinkedStyle;
  TWbReadingOrder ReadingOrder = TWbReadingOrder::Context;

  static TWbFormat Init();
  static TWbFormat CreateStandard();
  static TWbFormat CreateEmpty();
  bool IsNull() const { return !assigned_; }
  bool HasValue() const { return assigned_; }
  TWbFormat DeepCopy() const;
  void CopyTo(TWbFormat& target) const { target = DeepCopy(); }
  std::u16string ParentStyleName() const { return ParentStyle.empty() ? u"Normal" : ParentStyle; }
  bool WrapsText() const;
  static void RebaseColors(TWbFormat& format, const IWorkbookColors* source, const IWorkbookColors* target);

 private:
  bool assigned_ = false;
};

}  // namespace workbook
