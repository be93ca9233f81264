// The cell format as the workbook interface sees it (the XF and FONT records convert to and from it).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace xls_compact {

enum THWbAlignment : uint8_t {
  fha_general,
  fha_left,
  fha_center,
  fha_right,
  fha_fill,
  fha_justify,
  fha_center_across_selection
};

enum TVWbAlignment : uint8_t { fva_top, fva_center, fva_bottom, fva_justify, fva_distributed };

enum TWbBorderStyle : uint8_t {
  fbs_None,
  fbs_Thin,
  fbs_Medium,
  fbs_Dashed,
  fbs_Dotted,
  fbs_Thick,
  fbs_Double,
  fbs_Hair,
  fbs_Medium_dashed,
  fbs_Dash_dot,
  fbs_Medium_dash_dot,
  fbs_Dash_dot_dot,
  fbs_Medium_dash_dot_dot,
  fbs_Slanted_dash_dot
};

// The XF fill pattern plus one: 1 = no fill, 2 = solid, up to 19.
using TWbPatternStyle = uint8_t;

enum TWbDiagonalBorder : uint8_t { fdb_None, fdb_DiagDown, fdb_DiagUp, fdb_Both };

enum TWbFontStyle : uint8_t { flsBold, flsItalic, flsStrikeOut, flsSuperscript, flsSubscript };

// An 8-bit set of TWbFontStyle (bit n for the style of value n).
class SetOfTWbFontStyle {
 public:
  constexpr SetOfTWbFontStyle() = default;
  constexpr SetOfTWbFontStyle(std::initializer_list<TWbFontStyle> styles) {
    for (auto s : styles) bits_ |= static_cast<uint8_t>(1u << s);
  }
  static constexpr SetOfTWbFontStyle FromBits(uint8_t bits) {
    SetOfTWbFontStyle r;
    r.bits_ = bits & 0x1F;
    return r;
  }
  constexpr bool Contains(TWbFontStyle s) const { return (bits_ >> s) & 1u; }
  constexpr void Include(TWbFontStyle s) { bits_ |= static_cast<uint8_t>(1u << s); }
  constexpr void Exclude(TWbFontStyle s) { bits_ &= static_cast<uint8_t>(~(1u << s)); }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const SetOfTWbFontStyle&) const = default;

 private:
  uint8_t bits_ = 0;
};

// FONT underline codes 0, 1, 2, 33, 34.
enum TWbUnderline : uint8_t { fu_None, fu_Single, fu_Double, fu_SingleAccounting, fu_DoubleAccounting };
uint8_t UnderlineToCode(TWbUnderline u);
TWbUnderline CodeToUnderline(uint8_t code);  // unknown codes give fu_None

// The automatic font colour as a palette entry.
inline constexpr int32_t AutomaticFontColorIndex = 32760;

struct TWbFont {
  std::u16string Name;
  uint16_t Size20 = 200;    // twentieths of a point
  int32_t ColorIndex = 0;   // palette entry (Excel index minus 7)
  SetOfTWbFontStyle Style;  // bold means weight 700, otherwise 400
  TWbUnderline Underline = fu_None;
  uint8_t Family = 0;
  uint8_t CharSet = 0;
  bool operator==(const TWbFont&) const = default;
};

struct TWbOneBorder {
  TWbBorderStyle Style = fbs_None;
  int32_t ColorIndex = 0;
  bool operator==(const TWbOneBorder&) const = default;
};

struct TWbBorders {
  TWbOneBorder Left, Right, Top, Bottom, Diagonal;
  TWbDiagonalBorder DiagonalStyle = fdb_None;
  bool operator==(const TWbBorders&) const = default;
};

struct TWbFillPattern {
  TWbPatternStyle Pattern = 1;
  int32_t FgColorIndex = 0;
  int32_t BgColorIndex = 0;
  bool operator==(const TWbFillPattern&) const = default;
};

struct TWbFormat {
  TWbFont Font;
  TWbBorders Borders;
  std::u16string Format;  // the number format
  TWbFillPattern FillPattern;
  THWbAlignment HAlignment = fha_general;
  TVWbAlignment VAlignment = fva_bottom;
  bool Locked = true;
  bool Hidden = false;
  int32_t Parent = 0;  // the parent style XF
  bool WrapText = false;
  bool ShrinkToFit = false;
  uint8_t Rotation = 0;  // the XF rotation code
  uint8_t Indent = 0;    // 0..15
  bool operator==(const TWbFormat&) const = default;
};

}  // namespace xls_compact
