// The loosely typed values of legacy (VML) drawing parts: booleans written "t" / "f", lengths with
// unit suffixes, 16.16 fixed-point fractions with an "f" suffix, HTML colours, system colour names
// and bracketed palette indexes, index lists and style strings of "key:value" pairs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace workbook {

// True exactly for "t", "T", "true" and "True".
bool IsVmlTrue(std::u16string_view text);
// The default for an empty text, else IsVmlTrue.
bool ParseVmlBool(std::u16string_view text, bool defaultValue);
// The text of a boolean element: false only for "false", "f" and "False" (an empty element is true).
bool VmlElementBool(std::u16string_view text);

// A number: "N f" is N in 16.16 fixed point, "N%" a percentage, anything else a plain number.
// False (value 0) for an empty or blank text; a text that is no number is rtl::EConvertError.
bool ParseVmlNumber(std::u16string_view text, double& value);
// A 16.16 fixed-point value: "Nf" is N unchanged, a plain number is multiplied by 65536 (clamped to
// the 32-bit range, truncated); the default for a missing, blank or unreadable text.
int32_t ParseVmlFixed(std::u16string_view text, int32_t defaultValue);

// Lengths: a text of 3 or more characters whose last two are not both digits carries a two-letter
// unit (pt, px, pc, cm, in, mm); otherwise it is in EMU (respectively pixels). An unknown unit or a
// number that does not read gives 0. A three-letter unit such as "emu" is read as the unit "mu",
// unknown, and "1.5" as the unit ".5": both give 0, as the format's readers have it.
int64_t VmlLengthToEmu(std::u16string_view text);
int64_t VmlLengthToPixels(std::u16string_view text);

// Line values; nullopt for an unknown or empty text.
std::optional<int32_t> ParseVmlEndCap(std::u16string_view text);     // 0 round, 1 square, 2 flat
std::optional<int32_t> ParseVmlLineStyle(std::u16string_view text);  // 0 single .. 4 thickBetweenThin
std::optional<int32_t> ParseVmlDashStyle(std::u16string_view text);  // dashing numbers of the model
std::optional<int32_t> ParseVmlJoinStyle(std::u16string_view text);  // 0 bevel, 1 miter, 2 round

// List selection kind: 0 single, 1 multi, 2 extend.
int32_t ParseVmlSelType(std::u16string_view text);       // "Multi", "Extend"
int32_t ParseCtrlPropSelType(std::u16string_view text);  // "multi", "extend"
// Text alignments: vertical 0 top, 1 center, 2 bottom, 3 justify, 4 distributed; horizontal 1 left,
// 2 center, 3 right, 5 justify, 7 distributed.
int32_t ParseVmlTextVAlign(std::u16string_view text);
int32_t ParseVmlTextHAlign(std::u16string_view text);
// "1,3" gives true, false, true: entry n - 1 is set for each number n >= 1.
std::vector<bool> ParseVmlIndexList(std::u16string_view text);

// The "key:value" pairs of a style string, both trimmed; parts without a key or a value are left out.
std::vector<std::pair<std::u16string, std::u16string>> SplitVmlStyle(std::u16string_view style);
// Whether the style holds "visibility:hidden".
bool IsVmlStyleHidden(std::u16string_view style);

// A colour of a VML attribute.
struct TVmlColor {
  enum class TKind : int32_t { Empty = 0, Rgb = 1, System = 2, Palette = 3, BiffSystem = 4 };
  TKind Kind = TKind::Empty;
  // Rgb: 0xRRGGBB; System: the system colour number (7 button face, 21 info background, 28 window,
  // ...); Palette: the BIFF palette index (below 64); BiffSystem: the BIFF index (64 and above).
  uint32_t Value = 0;

  static TVmlColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return {TKind::Rgb, (uint32_t(r) << 16) | (uint32_t(g) << 8) | b};
  }
  static TVmlColor System(uint32_t number) { return {TKind::System, number}; }
  bool operator==(const TVmlColor&) const = default;
};

// The system colour names compare without letter case: "buttonFace" 7 ... "windowText" 30. A known
// name gives its colour and true; "none" the empty colour and false; any other name the default and
// true.
bool ParseVmlSystemColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor);
// "name [N]": an HTML colour name wins; else the system name decides; only "none" reads N (a palette
// index below 64, a BIFF system index from 64; no number gives system colour 28 and false).
bool ParseVmlIndexedColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor);
// An HTML colour ("#ffffe1", a colour name), an indexed colour or a system colour name; false for
// an empty text and for "none".
bool ParseVmlColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor);

// The number after the automatic-id prefix of a legacy shape id ("_x0000_s1025" as written, or
// U+0000 "s1025" decoded); -1 when the text is no such id.
int64_t LegacyShapeIdNumber(std::u16string_view text);

}  // namespace workbook
