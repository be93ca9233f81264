/*
 * Turns the texts of VML attributes and elements into flags, numbers, lengths, colours and style
 * codes. The functions work on the text passed in and keep nothing between calls except fixed word
 * tables. Both length functions share SplitLength and differ in the factor it picks. ParseVmlColor
 * is the entry for colours and hands a text on to the bracketed, HTML and system colour readers in
 * turn. Unreadable input is answered in different ways: ParseVmlNumber throws, while the others
 * fall back to a default, 0, -1, false or an empty optional.
 */
#include "workbook/xlsx/vml_values.h"

#include <array>
#include <cmath>
#include <limits>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/html.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

namespace T = TXlsxTag;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view TrimVml(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A decimal 32-bit integer with an optional sign and nothing else.
bool TryInt32(std::u16string_view text, int32_t& value) {
  // On failure value keeps what it held, so a caller may not read it without checking the answer.
  text = TrimVml(text);
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == u'-' || text[0] == u'+') {
    negative = text[0] == u'-';
    i = 1;
  }
  if (i == text.size()) return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(text, i);
  if (!digits.WholeOf(text.size(), i)) return false;
  // The sign is applied in 64 bits, so "-2147483648" passes the range check although its digits
  // alone exceed the largest int32_t.
  int64_t v = digits.Value;
  if (negative) v = -v;
  if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Throws EConvertError where TryInt32 would answer false; ParseVmlNumber passes the exception on
// to its caller.
double InvariantNumber(std::u16string_view text) {
  double v = 0;
  if (!rtl::TryStrToFloat(TrimVml(text), v, rtl::InvariantFormatSettings()))
    throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text) + "' is not a valid floating point value");
  return v;
}

int64_t Clamped64(double v) {
  if (std::isnan(v)) return 0;
  // The constant is 2^63, one more than int64_t holds, hence ">=". Casting a double outside the
  // range is undefined in C++, so NaN and both ends are dealt with before the cast, which drops
  // the fraction.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// The number and the factor of a length; false for a text that gives 0.
bool SplitLength(std::u16string_view text, bool pixels, double& number, double& factor) {
  text = TrimVml(text);
  if (text.empty()) return false;
  std::u16string_view digits = text;
  std::u16string_view unit;
  // The last two characters are the unit unless both are digits: "12pt" splits into "12" and "pt",
  // while "120" stays whole. Texts of one or two characters are taken as a number without a unit.
  if (text.size() >= 3 && !(IsDigit(text[text.size() - 1]) && IsDigit(text[text.size() - 2]))) {
    unit = text.substr(text.size() - 2);
    digits = TrimVml(text.substr(0, text.size() - 2));
  }
  if (!rtl::TryStrToFloat(digits, number, rtl::InvariantFormatSettings())) return false;
  // A bare number is already in the target measure, so "20" is 20 pixels for one caller and 20 EMU
  // for the other.
  if (unit.empty()) {
    factor = 1;
    return true;
  }
  // Pixels are counted at 96 and EMU at 914400 to the inch, which makes a pixel 9525 EMU. "12pt"
  // is thus 12 * 96 / 72 = 16 pixels or 12 * 12700 = 152400 EMU. Both columns of factors must stay
  // in step.
  static const TTagSwitch kUnits{T::pt, T::px, T::pc, T::cm, T::in, T::mm};
  switch (kUnits(unit)) {
    case T::pt:
      factor = pixels ? 96.0 / 72.0 : 12700;
      return true;
    case T::px:
      factor = pixels ? 1 : 9525;
      return true;
    case T::pc:
      factor = pixels ? 1152.0 / 72.0 : 152400;
      return true;
    case T::cm:
      factor = pixels ? 96.0 / 2.54 : 360000;
      return true;
    case T::in:
      factor = pixels ? 96 : 914400;
      return true;
    case T::mm:
      factor = pixels ? 96.0 / 25.4 : 36000;
      return true;
    default:
      return false;
  }
}

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// The system colours by their lower-case names, and the number of each.
const TWordValues& SystemColorWords() {
  // The position of a word here is the index into kSystemColorNumbers, so both lists must be
  // changed together and in the same order.
  static const TWordValues w{T::buttonface,  T::buttonhighlight, T::buttonshadow, T::buttontext,
                             T::highlight,   T::infobackground,  T::scrollbar,    T::window,
                             T::windowframe, T::windowtext};
  return w;
}
constexpr std::array<uint32_t, 10> kSystemColorNumbers{7, 8, 9, 10, 15, 21, 27, 28, 29, 30};

// Leaves color untouched when the text is no HTML colour, so the callers can try the next form.
bool HtmlColor(std::u16string_view text, TVmlColor& color) {
  const TUIColor c = THtmlColors::HtmlToColor(TrimVml(text));
  if (c.IsEmpty()) return false;
  color = TVmlColor::Rgb(c.R(), c.G(), c.B());
  return true;
}

}  // namespace

// Words outside this list count as false, the opposite of VmlElementBool.
bool IsVmlTrue(std::u16string_view text) {
  static const TTagSwitch kTrue{T::t, T::upperT, T::true_, T::True};
  return kTrue(text) != 0;
}

// The default stands in for an empty text alone; an unknown word gives false even when the default
// is true.
bool ParseVmlBool(std::u16string_view text, bool defaultValue) {
  return text.empty() ? defaultValue : IsVmlTrue(text);
}

// Whatever is not a word for false counts as true, so an element that is present without content
// switches its flag on.
bool VmlElementBool(std::u16string_view text) {
  static const TTagSwitch kFalse{T::false_, T::f, T::False};
  return kFalse(text) == 0;
}

// Answers false, with value 0, for a blank text; a text that is there but malformed throws
// instead.
bool ParseVmlNumber(std::u16string_view text, double& value) {
  value = 0;
  text = TrimVml(text);
  if (text.empty()) return false;
  if (text.back() == u'f') {
    int64_t n = 0;
    const std::u16string_view digits = TrimVml(text.substr(0, text.size() - 1));
    if (!rtl::TryStrToInt(digits, n))
      throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(digits) + "' is not a valid integer value");
    // An "f" marks 16.16 fixed point. The upper half is read as signed and the lower half as a
    // positive fraction: "32768f" is 0 + 0.5, and "-32768f" is 0xFFFF8000, which gives -1 + 0.5 =
    // -0.5.
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(n));
    value = static_cast<int16_t>(low >> 16) + (low & 0xFFFF) / 65536.0;
    return true;
  }
  if (text.back() == u'%') {
    value = InvariantNumber(text.substr(0, text.size() - 1)) / 100.0;
    return true;
  }
  value = InvariantNumber(text);
  return true;
}

// The result is the raw 16.16 value, not a fraction: "32768f" and "0.5" both give 32768. Unlike
// ParseVmlNumber this does not throw; malformed text gives the default.
int32_t ParseVmlFixed(std::u16string_view text, int32_t defaultValue) {
  text = TrimVml(text);
  if (text.empty()) return defaultValue;
  if (text.back() == u'f') {
    int32_t n = 0;
    return TryInt32(text.substr(0, text.size() - 1), n) ? n : defaultValue;
  }
  double v = 0;
  if (!rtl::TryStrToFloat(text, v, rtl::InvariantFormatSettings())) return defaultValue;
  v *= 65536;
  // Limits the scaled value before the cast: "40000" would become 2621440000, which int32_t cannot
  // hold.
  if (v > 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// A result of 0 can mean a zero length or an unreadable one; the caller cannot tell them apart.
int64_t VmlLengthToEmu(std::u16string_view text) {
  double number = 0, factor = 0;
  return SplitLength(text, false, number, factor) ? Clamped64(number * factor) : 0;
}

int64_t VmlLengthToPixels(std::u16string_view text) {
  double number = 0, factor = 0;
  return SplitLength(text, true, number, factor) ? Clamped64(number * factor) : 0;
}

// An unknown word gives an empty optional rather than 0, because 0 is itself a style; the line,
// dash and join parsers below do the same.
std::optional<int32_t> ParseVmlEndCap(std::u16string_view t) {
  static const TTagSwitch kWords{T::round_, T::square, T::flat};
  switch (kWords(t)) {
    case T::round_:
      return 0;
    case T::square:
      return 1;
    case T::flat:
      return 2;
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> ParseVmlLineStyle(std::u16string_view t) {
  static const TTagSwitch kWords{T::single, T::thinThin, T::thickThin, T::thinThick, T::thickBetweenThin};
  switch (kWords(t)) {
    case T::single:
      return 0;
    case T::thinThin:
      return 1;
    case T::thickThin:
      return 2;
    case T::thinThick:
      return 3;
    case T::thickBetweenThin:
      return 4;
    default:
      return std::nullopt;
  }
}

// The codes are not consecutive, so they cannot be derived from a word's place in the list.
std::optional<int32_t> ParseVmlDashStyle(std::u16string_view t) {
  static const TTagSwitch kWords{T::solid,    T::dash_1_1, T::dot,         T::dash,
                                 T::longDash, T::dashDot,  T::longDashDot, T::longDashDotDot};
  switch (kWords(t)) {
    case T::solid:
      return 0;
    case T::dash_1_1:
      return 2;
    case T::dot:
      return 5;
    case T::dash:
      return 6;
    case T::longDash:
      return 7;
    case T::dashDot:
      return 8;
    case T::longDashDot:
      return 9;
    case T::longDashDotDot:
      return 10;
    default:
      return std::nullopt;
  }
}

std::optional<int32_t> ParseVmlJoinStyle(std::u16string_view t) {
  static const TTagSwitch kWords{T::bevel, T::miter, T::round_};
  switch (kWords(t)) {
    case T::bevel:
      return 0;
    case T::miter:
      return 1;
    case T::round_:
      return 2;
    default:
      return std::nullopt;
  }
}

int32_t ParseVmlSelType(std::u16string_view t) {
  static const TTagSwitch kWords{T::Multi, T::Extend};
  const int32_t tag = kWords(t);
  return tag == T::Multi ? 1 : tag == T::Extend ? 2 : 0;
}

// Gives the same numbers as ParseVmlSelType, from the lower-case spelling of the words.
int32_t ParseCtrlPropSelType(std::u16string_view t) {
  static const TTagSwitch kWords{T::multi, T::extend};
  const int32_t tag = kWords(t);
  return tag == T::multi ? 1 : tag == T::extend ? 2 : 0;
}

// The codes differ from the horizontal ones: Center is 1 here and 2 in ParseVmlTextHAlign. The
// fallbacks, 0 here and 1 there, equal the initial alignments of TVmlShape.
int32_t ParseVmlTextVAlign(std::u16string_view t) {
  static const TTagSwitch kWords{T::Center, T::Bottom, T::Justify, T::Distributed};
  switch (kWords(t)) {
    case T::Center:
      return 1;
    case T::Bottom:
      return 2;
    case T::Justify:
      return 3;
    case T::Distributed:
      return 4;
    default:
      return 0;
  }
}

int32_t ParseVmlTextHAlign(std::u16string_view t) {
  static const TTagSwitch kWords{T::Center, T::Right, T::Justify, T::Distributed};
  switch (kWords(t)) {
    case T::Center:
      return 2;
    case T::Right:
      return 3;
    case T::Justify:
      return 5;
    case T::Distributed:
      return 7;
    default:
      return 1;
  }
}

// The numbers are 1-based and the flags 0-based: "1,3" gives true, false, true. Pieces that are no
// integer are skipped, a repeated number sets the same flag again, and an empty text gives an
// empty list.
std::vector<bool> ParseVmlIndexList(std::u16string_view text) {
  std::vector<int32_t> numbers;
  int32_t largest = 0;
  size_t start = 0;
  while (!text.empty() && start <= text.size()) {
    size_t comma = text.find(u',', start);
    if (comma == std::u16string_view::npos) comma = text.size();
    int32_t n = 0;
    if (TryInt32(text.substr(start, comma - start), n)) {
      numbers.push_back(n);
      largest = std::max(largest, n);
    }
    start = comma + 1;
  }
  // A list longer than any control holds is a hostile one: the flags stop at the sheet's row count.
  constexpr int32_t kMaxItems = 1048576;
  // largest starts at 0, so a list of negative numbers gives size 0 instead of a huge unsigned
  // one.
  std::vector<bool> flags(static_cast<size_t>(std::min(largest, kMaxItems)), false);
  // The upper bound matters as well as the lower: a number above kMaxItems has no flag in the
  // shortened list.
  for (int32_t n : numbers)
    if (n >= 1 && n <= kMaxItems) flags[static_cast<size_t>(n - 1)] = true;
  return flags;
}

std::vector<std::pair<std::u16string, std::u16string>> SplitVmlStyle(std::u16string_view style) {
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  size_t start = 0;
  while (start < style.size()) {
    size_t semi = style.find(u';', start);
    if (semi == std::u16string_view::npos) semi = style.size();
    const std::u16string_view part = TrimVml(style.substr(start, semi - start));
    start = semi + 1;
    const size_t colon = part.find(u':');
    // Since the part is trimmed first, these tests guarantee that key and value both hold
    // something. The first colon splits, so later ones stay in the value.
    if (part.empty() || colon == std::u16string_view::npos || colon == 0 || colon >= part.size() - 1)
      continue;
    pairs.emplace_back(std::u16string(TrimVml(part.substr(0, colon))),
                       std::u16string(TrimVml(part.substr(colon + 1))));
  }
  return pairs;
}

bool IsVmlStyleHidden(std::u16string_view style) {
  static const TTagSwitch kKeys{T::visibility};
  static const TTagSwitch kValues{T::hidden};
  for (const auto& [key, value] : SplitVmlStyle(style))
    if (kKeys(key) == T::visibility && kValues(value) == T::hidden) return true;
  return false;
}

// Answers false for "none" alone, which also resets color. An unknown name takes defaultColor and
// still answers true, so true does not mean the name was recognised.
bool ParseVmlSystemColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor) {
  const std::u16string lower = Lower(TrimVml(text));
  if (const int32_t i = SystemColorWords().Value(lower, -1); i >= 0) {
    color = TVmlColor::System(kSystemColorNumbers[static_cast<size_t>(i)]);
    return true;
  }
  static const TTagSwitch kNone{T::none};
  if (kNone(lower) == T::none) {
    color = TVmlColor();
    return false;
  }
  color = defaultColor;
  return true;
}

bool ParseVmlIndexedColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor) {
  const size_t open = text.find(u'[');
  const size_t close = text.find(u']');
  if (open == std::u16string_view::npos || close == std::u16string_view::npos || close < open) {
    color = defaultColor;
    return false;
  }
  // The name ends one character before the bracket (the blank between them).
  const std::u16string_view name = text.substr(0, open > 0 ? open - 1 : 0);
  if (HtmlColor(name, color)) return true;
  // This fails for "none" alone, so the number in the brackets is read just for that name: "none
  // [12]" gives palette entry 12, if HtmlColor refuses the name.
  if (ParseVmlSystemColor(name, color, defaultColor)) return true;
  int32_t n = 0;
  if (!TryInt32(text.substr(open + 1, close - open - 1), n)) {
    // 28 is the number that kSystemColorNumbers pairs with "window".
    color = TVmlColor::System(28);
    return false;
  }
  // Numbers from 64 up are system colours and those below are palette entries; a negative number
  // becomes entry 0.
  color = n >= 64 ? TVmlColor{TVmlColor::TKind::BiffSystem, static_cast<uint32_t>(n)}
                  : TVmlColor{TVmlColor::TKind::Palette, static_cast<uint32_t>(std::max(n, 0))};
  return true;
}

bool ParseVmlColor(std::u16string_view text, TVmlColor& color, const TVmlColor& defaultColor) {
  if (text.find(u'[') != std::u16string_view::npos) return ParseVmlIndexedColor(text, color, defaultColor);
  if (HtmlColor(text, color)) return true;
  // Without this test a blank text would reach ParseVmlSystemColor and come back as defaultColor
  // with true. Here color stays untouched.
  if (TrimVml(text).empty()) return false;
  return ParseVmlSystemColor(text, color, defaultColor);
}

// Accepts the prefix both as written and with its escape decoded to U+0000: "_x0000_s1025" gives
// 1025. Other ids give -1.
int64_t LegacyShapeIdNumber(std::u16string_view text) {
  std::u16string_view rest;
  if (text.size() >= 2 && text[0] == u'\0' && text[1] == u's')
    rest = text.substr(2);
  else if (text.size() >= 8 && text.substr(0, 8) == u"_x0000_s")
    rest = text.substr(8);
  else
    return -1;
  const rtl::TDigitRun digits = rtl::ReadDigits(rest);
  // Eighteen digits stay below 10^18 and so fit int64_t; longer runs are refused.
  if (rest.size() > 18 || !digits.WholeOf(rest.size())) return -1;
  return digits.Value;
}

}  // namespace workbook
