// Section rendering, the General format and the entry points of the number-format engine.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/rtl/convert.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/number_format_internal.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"

namespace workbook {

namespace {

using numfmt::UpperAscii;

// The length test comes first, so a text too short for the word gives false and the loop never
// reads past the end of s.
bool StartsWithNoCase(std::u16string_view s, size_t at, std::u16string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (UpperAscii(s[at + i]) != UpperAscii(what[i])) return false;
  return true;
}

struct FormatColorName {
  std::u16string_view name;
  uint32_t argb;
};
// Opaque ARGB values. GREEN is the half-bright 008000, not 00FF00.
constexpr FormatColorName kSectionColors[] = {
    {u"BLACK", 0xFF000000u},   {u"CYAN", 0xFF00FFFFu}, {u"BLUE", 0xFF0000FFu},  {u"GREEN", 0xFF008000u},
    {u"MAGENTA", 0xFFFF00FFu}, {u"RED", 0xFFFF0000u},  {u"WHITE", 0xFFFFFFFFu}, {u"YELLOW", 0xFFFFFF00u},
};

// Stays at has = false unless a colour bracket is recognised, so a caller can tell "no colour"
// from any ARGB value.
struct ColorOut {
  bool has = false;
  uint32_t argb = 0;
};

// A colour bracket at the start of a section; position moves past it when one is found.
void ParseSectionColor(const INumberFormatWorkbook* workbook, std::u16string_view section, ColorOut& color,
                       int32_t& position) {
  // Only a bracket that is the very first character counts. On each return that finds no colour,
  // position stays 0 and color is untouched, and AppendLiteralChar later skips the bracket without
  // output.
  position = 0;
  if (section.empty() || section[0] != u'[') return;
  auto close = section.find(u']', 1);
  if (close == std::u16string_view::npos) return;
  std::u16string_view name = section.substr(1, close - 1);
  for (const auto& c : kSectionColors) {
    // StartsWithNoCase alone would accept a longer name such as "REDDISH"; the equal sizes turn
    // the prefix test into a match of the full name.
    if (name.size() == c.name.size() && StartsWithNoCase(name, 0, c.name)) {
      color = {true, c.argb};
      position = static_cast<int32_t>(close) + 1;
      return;
    }
  }
  // "COLOR" and one to three more characters, read as digits from index 5: "[Color12]" gives n =
  // 12.
  if (name.size() >= 6 && name.size() <= 8 && StartsWithNoCase(name, 0, u"COLOR")) {
    const rtl::TDigitRun digits = rtl::ReadDigits(name, 5);
    if (!digits.WholeOf(name.size(), 5)) return;
    const auto n = static_cast<int32_t>(digits.Value);
    // Palette numbers start at 1, and without a workbook there is no palette to look them up in.
    if (workbook == nullptr || n < 1 || n > workbook->GetPaletteSize()) return;
    color = {true, workbook->GetPaletteColorArgb(n)};
    position = static_cast<int32_t>(close) + 1;
  }
}

// Literal characters, quoted text, escapes, fill and gap characters and skipped brackets.
void AppendLiteralChar(std::u16string_view section, int32_t& position, std::u16string& result,
                       TAdaptativeFormats& af) {
  // Takes at most one literal item per call. A character not listed below leaves position where it
  // is, which is how the callers' loops learn that the placeholder, date or "@" handling has to
  // deal with it. So 1 to 9 are literals here, but 0 is not.
  const auto len = static_cast<int32_t>(section.size());
  if (position >= len) return;
  const char16_t c = section[position];
  switch (c) {
    case u' ':
    case u'$':
    case u'(':
    case u')':
    case u'!':
    case u'^':
    case u'&':
    case u'\'':
    case u'-':
    case u'\u00B4':
    case u'~':
    case u'{':
    case u'}':
    case u'=':
    case u'<':
    case u'>':
    case u'/':
    case u'1':
    case u'2':
    case u'3':
    case u'4':
    case u'5':
    case u'6':
    case u'7':
    case u'8':
    case u'9':
      result += c;
      ++position;
      return;
    case u'\\':
      if (position + 1 < len) {
        result += section[position + 1];
        position += 2;
        // position already stands after the escaped unit, so position - 1 is that unit. If it is a
        // high surrogate, its second half has to follow it into the result, or the character would
        // be cut in two.
        if (numfmt::IsHighSurrogate(section[position - 1]) && position < len) result += section[position++];
      } else {
        ++position;
      }
      return;
    case u'*':
      if (position + 1 < len) {
        result += section[position + 1];
        // An index into result, not into section. A later "*" overwrites it, so the last fill
        // character of a section wins.
        af.FillPosition = static_cast<int32_t>(result.size()) - 1;
        position += numfmt::IsHighSurrogate(section[position + 1]) && position + 2 < len ? 3 : 2;
      } else {
        ++position;
      }
      return;
    case u'_':
      if (position + 1 < len) {
        // The blank holds the place of the gap; the spacing entry ties its index in result to the
        // character after the "_" in the section.
        result += u' ';
        af.AddSpacingFromFormat(section, position + 1, static_cast<int32_t>(result.size()) - 1);
        position += numfmt::IsHighSurrogate(section[position + 1]) && position + 2 < len ? 3 : 2;
      } else {
        ++position;
      }
      return;
    case u'"': {
      auto close = section.find(u'"', static_cast<size_t>(position) + 1);
      // A quote that is never closed runs to the end of the section. In that case close + 1 would
      // lie past the end, hence the min for position below.
      if (close == std::u16string_view::npos) close = section.size();
      result.append(
          section.substr(static_cast<size_t>(position) + 1, close - static_cast<size_t>(position) - 1));
      position = static_cast<int32_t>(std::min(close + 1, section.size()));
      return;
    }
    case u'[': {
      auto close = section.find(u']', static_cast<size_t>(position));
      if (close == std::u16string_view::npos) {
        // An opening bracket without a closing one swallows the rest of the section.
        position = len;
        return;
      }
      // Of a currency bracket only the text between "$" and the first "-" is shown: "[$EUR-407]"
      // gives "EUR". Without a "-" the text runs up to the bracket's end. Other brackets vanish.
      if (position + 1 < len && section[position + 1] == u'$') {
        size_t end = static_cast<size_t>(position) + 2;
        while (end < close && section[end] != u'-') ++end;
        result.append(
            section.substr(static_cast<size_t>(position) + 2, end - static_cast<size_t>(position) - 2));
      }
      position = static_cast<int32_t>(close) + 1;
      return;
    }
    default:
      return;
  }
}

std::u16string PlainNumberText(double x) { return rtl::FloatToStr(x, GetCurrentFormatSettings().Format()); }

// Walks the section with one shared position. In each pass the readers below are tried in a fixed
// order, and each either moves pos past what it took or leaves it alone. For "$0.00" and 2.5,
// AppendLiteralChar takes "$", then FormatNumberPlaceholders takes the remaining "0.00" in the
// same pass and gives "$2.50".
std::u16string FormatNumberSection(const INumberFormatWorkbook* workbook, double x, bool removeSign,
                                   std::u16string_view section, bool dates1904, TGeneralDigits digits,
                                   ColorOut& color, bool& hasDate, bool& hasTime, int32_t& percentCount,
                                   TAdaptativeFormats& af, std::u16string_view overflowText) {
  if (!std::isfinite(x)) return u"#NUM!";
  numfmt::SettingsHolder fs(GetCurrentFormatSettings().Format());
  int32_t digitSet = 0;
  bool atSeen = false;
  bool allZero = true;
  // Upper-casing goes unit by unit and keeps the length, so pos is valid in both section and
  // upper.
  const std::u16string upper = numfmt::UpperCase(section);
  std::u16string result;
  const auto len = static_cast<int32_t>(section.size());
  int32_t pos = 0;
  ParseSectionColor(workbook, section, color, pos);
  int32_t hoursEnd = -1;
  int32_t calendar = 0;
  // Sections without any date or time letter (outside quotes) never start a run of date tokens.
  bool dateLetters = false;
  // A rough test: only quotes are honoured, so the D in "[Red]" also sets the flag. It may let a
  // section through needlessly but must not miss a date letter.
  for (size_t i = 0, inQuotes = 0; i < upper.size() && !dateLetters; ++i) {
    const char16_t c = upper[i];
    if (c == u'"') inQuotes ^= 1;
    if (!inQuotes && (c == u'D' || c == u'Y' || c == u'M' || c == u'H' || c == u'S')) dateLetters = true;
  }
  while (pos < len) {
    const int32_t before = pos;
    // Has to run before AppendLiteralChar, which would take the same bracket as plain text and
    // leave fs and digitSet unchanged for the tokens after it.
    if (numfmt::AtLocaleBracket(section, pos))
      ParseLocaleBracket(section, fs.Mutable(), calendar, digitSet, pos, result, false);
    numfmt::FormatElapsedTime(x, upper, pos, result, dates1904, hasTime, hoursEnd);
    AppendLiteralChar(section, pos, result, af);
    if (dateLetters)
      numfmt::FormatDateTokens(fs, digitSet, x, section, upper, dates1904, pos, result, hoursEnd == pos,
                               hasDate, hasTime, overflowText);
    // Once it meets a placeholder, this call reads the section to its end. After a date or time
    // token it must not run, or it would take the remaining tokens as number text.
    if (!hasDate && !hasTime)
      numfmt::FormatNumberPlaceholders(x, section, pos, fs.Get(), digitSet, result, af, false, percentCount,
                                       allZero);
    if (pos < len && section[pos] == u'@') {
      // The text made from x carries its own sign, so atSeen keeps the minus from being added a
      // second time below.
      result += PlainNumberText(x);
      atSeen = true;
      ++pos;
    }
    // No reader moved pos. Either "General" stands here and is filled in, or the section cannot be
    // read, and the plain General text replaces all that was built so far, gaps and fill included.
    // Without one of these two exits the loop would not end.
    if (pos == before) {
      const std::u16string general = FormatGeneralNumberText(std::fabs(x), digits);
      // FormatNumberPlaceholders sets allZero to true when it finds no placeholder; left so, the
      // minus of a negative number would be lost below.
      allZero = false;
      if (StartsWithNoCase(section, static_cast<size_t>(pos), u"general")) {
        result += general;
        pos += 7;
        continue;
      }
      result = general;
      af = TAdaptativeFormats::Empty();
      break;
    }
  }
  const bool dateOrTime = hasDate || hasTime;
  // The readers work on the magnitude, so the minus is added last. It is left out when the section
  // choice asked for that, for dates in the 1900 system, and when only zeros show: -0.2 under "0"
  // reads "0", not "-0".
  if (x < 0 && !atSeen && !removeSign && !(dateOrTime && !dates1904) && !(allZero && !dateOrTime)) {
    result.insert(result.begin(), u'-');
    // Every recorded index moves by one with the inserted minus, or gaps and fill would point at
    // the wrong characters.
    af.ShiftForInsert(0, 1);
  }
  return result;
}

std::u16string FormatTextSection(const INumberFormatWorkbook* workbook, const std::u16string& text,
                                 const TFormatSections& sections, ColorOut& color, TAdaptativeFormats& af) {
  // With fewer than four sections the text comes back unchanged. The first section lends its
  // colour only if nothing or just "General" follows the bracket: "[Red]General" colours text,
  // "[Red]0.00" does not.
  if (sections.Count < 4) {
    const std::u16string& s0 = sections.Sections[0].Text;
    ColorOut c;
    int32_t pos = 0;
    ParseSectionColor(workbook, s0, c, pos);
    if (pos > 0) {
      std::u16string_view rest = std::u16string_view(s0).substr(static_cast<size_t>(pos));
      if (rest.empty() || (rest.size() == 7 && StartsWithNoCase(rest, 0, u"general"))) color = c;
    }
    return text;
  }
  const std::u16string& s3 = sections.Sections[3].Text;
  const auto len = static_cast<int32_t>(s3.size());
  int32_t pos = 0;
  ParseSectionColor(workbook, s3, color, pos);
  std::u16string result;
  // Literals are copied and each "@" is replaced by the text: "<"@">" with the quotes as written
  // turns abc into <abc>.
  while (pos < len) {
    const int32_t before = pos;
    AppendLiteralChar(s3, pos, result, af);
    if (pos < len && s3[pos] == u'@') {
      result += text;
      ++pos;
    }
    // A character that is neither literal nor "@" makes the section unusable for text: the value
    // is returned as it is and the gaps are dropped, while a colour already read stays.
    if (pos == before) {
      af = TAdaptativeFormats::Empty();
      return text;
    }
  }
  return result;
}

std::u16string DateTimePlainText(double dt) {
  return numfmt::FormatDateTimePattern(u"c", dt, GetCurrentFormatSettings().Format());
}

}  // namespace

namespace {

// 10^n: exact from the table where a double holds it exactly (what std::pow gives there), else pow.
double TenToThe(int32_t n) {
  // The table ends at 22 because 10^22 is the last power of ten a double holds exactly (5^22 is
  // below 2^53, 5^23 is not).
  static constexpr double kTable[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return n >= 0 && n <= 22 ? kTable[n] : std::pow(10.0, n);
}

// The shortest digits of a positive value that is a whole number of millionths or coarser, with at
// most 15 digits: the value times 10^k rounded to a whole number N reads back as the value when N / 10^k
// (both exact, the division correctly rounded) gives it again, and no other decimal of at most 15 digits
// reads back as the same value. The first k that works has the fewest digits. False for other values.
bool FewDecimalDigits(double a, char* mant, int32_t& m, int32_t& exp10) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  for (int32_t k = 0; k < 7; ++k) {
    const double scaled = a * kPowers[k];
    // A larger k only makes the product larger, so there is no point in trying on.
    if (scaled >= 1e15) return false;
    const double whole = std::nearbyint(scaled);
    // For 0.25, k = 0 rounds to 0 and k = 1 gives 2 / 10, which is not 0.25; k = 2 gives 25 / 100,
    // which is.
    if (whole < 1 || whole / kPowers[k] != a) continue;
    char digits[20];
    int32_t n = 0;
    // The digits come out lowest first, so 25 is stored as "52" and is turned round when copied to
    // mant.
    for (auto v = static_cast<uint64_t>(whole); v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
    // Taken before the zeros are dropped, since they count for the magnitude: 1200 has n = 4 and
    // exponent 3, though mant becomes just "12". For 0.25 it is 2 - 1 - 2 = -1.
    exp10 = n - 1 - k;
    int32_t zeros = 0;
    while (zeros < n - 1 && digits[zeros] == '0') ++zeros;
    m = 0;
    for (int32_t i = n - 1; i >= zeros; --i) mant[m++] = digits[i];
    return true;
  }
  return false;
}

// The digits (without the point) and the exponent of a number written as d.ddd...e[+-]xx.
void ParseScientific(const char* first, const char* last, char* mant, int32_t& m, int32_t& exp10) {
  // mant gets no terminating zero; m is its length. "1.5e-07" gives the digits "15", m = 2 and
  // exponent -7.
  m = 0;
  const char* e = first;
  for (; e < last && *e != 'e'; ++e)
    if (*e != '.') mant[m++] = *e;
  exp10 = 0;
  bool negativeExp = false;
  for (++e; e < last && (*e == '-' || *e == '+'); ++e) negativeExp = negativeExp || *e == '-';
  if (e < last)
    exp10 = static_cast<int>(rtl::ReadDigits(std::string_view(e, static_cast<size_t>(last - e))).Value);
  if (negativeExp) exp10 = -exp10;
}

}  // namespace

// Works in two stages: the digits of the magnitude go into mant (m of them) with the decimal
// exponent exp10, rounded to p digits, and are then laid out as fixed or scientific text. The sign
// is taken from x only at the end.
void AppendGeneralNumberText(double x, TGeneralDigits digits, std::u16string& out) {
  if (!std::isfinite(x)) {
    out += u"#NUM!";
    return;
  }
  if (x == 0) {
    out += u'0';
    return;
  }
  const double a = std::fabs(x);
  // Counts of zero or below mean "not given" and fall back to 10 and 11.
  const int32_t d = digits.Digits > 0 ? digits.Digits : 10;
  const int32_t l = digits.LongDigits > 0 ? digits.LongDigits : 11;
  int32_t p = d;
  // Three ranges set the precision. With 10 and 11 digits, values below 1e10 get 10 digits,
  // 12345678901 gets 11 and shows in full, and 123456789012 gets 6 and reads 1.23457E+11.
  const double shortLimit = TenToThe(d), longLimit = TenToThe(l);
  if (a >= shortLimit && a < longLimit)
    p = l;
  else if (a >= longLimit)
    p = 6;
  // 17 digits tell any two doubles apart, and the bound keeps the text within the fixed buffers
  // mant and o.
  p = std::clamp(p, 2, 17);
  // d.ddddde[+-]xx, the digits correctly rounded from the binary value. The shortest digits that
  // read back as the value are those digits whenever they are no more than p and p is at most 15:
  // the value then lies nearer to them than half a step of p digits. Only longer ones are rounded.
  char buf[64];
  char mant[24];
  int32_t m = 0;
  int32_t exp10 = 0;
  if (p > 15 || !FewDecimalDigits(a, mant, m, exp10))
    ParseScientific(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific).ptr, mant, m,
                    exp10);
  // Here the binary value itself is written to p digits instead of its shortest form: with 17
  // digits, 0.1 shows as 0.10000000000000001.
  if (p > 15) {
    ParseScientific(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, p - 1).ptr,
                    mant, m, exp10);
  } else if (m > p) {
    // The shortest digits are rounded to p. That gives the digits of the binary value rounded to p,
    // except when the dropped digits are a lone 5: the value may then lie on either side of the tie.
    if (m == p + 1 && mant[p] == '5') {
      // 1.005 to three digits is such a case: its double lies just below the tie, so converting
      // again gives 1.00, where rounding the text "1005" up would give 1.01.
      ParseScientific(buf, std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, p - 1).ptr,
                      mant, m, exp10);
    } else {
      const bool up = mant[p] >= '5';
      m = p;
      if (up) {
        // The carry runs left through the nines. If all of them were nines, the number becomes a 1
        // followed by zeros and one power larger: 9999.96 to five digits turns into "10000" with
        // exponent 4.
        int32_t k = m - 1;
        while (k >= 0 && mant[k] == '9') mant[k--] = '0';
        if (k >= 0) {
          ++mant[k];
        } else {
          mant[0] = '1';
          ++exp10;
        }
      }
    }
  }
  while (m > 1 && mant[m - 1] == '0') --m;
  // The number of digits before the point; zero or negative when the value is below 1.
  const int32_t E = exp10 + 1;
  const char16_t sep = GetCurrentFormatSettings().Format().DecimalSeparator;
  char16_t o[48];
  int32_t n = 0;
  if (x < 0) o[n++] = u'-';
  // Fixed notation as long as the integer part fits into p digits and at most three zeros follow
  // the point: 0.0001 has E = -3 and stays fixed, 0.00001 becomes 1E-05.
  if (E >= -3 && E <= p) {
    if (E <= 0) {
      o[n++] = u'0';
      o[n++] = sep;
      for (int32_t k = 0; k < -E; ++k) o[n++] = u'0';
      for (int32_t k = 0; k < m; ++k) o[n++] = static_cast<char16_t>(mant[k]);
    } else if (E >= m) {
      for (int32_t k = 0; k < m; ++k) o[n++] = static_cast<char16_t>(mant[k]);
      // Puts back the trailing zeros that were trimmed from mant: 1200 has m = 2 and E = 4.
      for (int32_t k = m; k < E; ++k) o[n++] = u'0';
    } else {
      for (int32_t k = 0; k < E; ++k) o[n++] = static_cast<char16_t>(mant[k]);
      o[n++] = sep;
      for (int32_t k = E; k < m; ++k) o[n++] = static_cast<char16_t>(mant[k]);
    }
  } else {
    o[n++] = static_cast<char16_t>(mant[0]);
    if (m > 1) {
      o[n++] = sep;
      for (int32_t k = 1; k < m; ++k) o[n++] = static_cast<char16_t>(mant[k]);
    }
    o[n++] = u'E';
    o[n++] = exp10 < 0 ? u'-' : u'+';
    const int32_t ae = exp10 < 0 ? -exp10 : exp10;
    // The exponent has at least two digits; a third appears only from 100 on, and a double's
    // exponent never needs a fourth.
    if (ae >= 100) o[n++] = static_cast<char16_t>(u'0' + ae / 100);
    o[n++] = static_cast<char16_t>(u'0' + (ae / 10) % 10);
    o[n++] = static_cast<char16_t>(u'0' + ae % 10);
  }
  out.append(o, static_cast<size_t>(n));
}

std::u16string FormatGeneralNumberText(double x, TGeneralDigits digits) {
  std::u16string out;
  AppendGeneralNumberText(x, digits, out);
  return out;
}

std::u16string FormatGeneralValue(const TFormatValue& value, TGeneralDigits digits) {
  switch (value.Kind) {
    case TFormatValueKind::Number:
      return FormatGeneralNumberText(value.Number, digits);
    case TFormatValueKind::Error:
      return ErrorCodeToText(value.ErrorCode);
    case TFormatValueKind::Boolean:
      return BoolToFormulaText(value.Boolean);
    case TFormatValueKind::DateTime:
      return DateTimePlainText(value.Number);
    case TFormatValueKind::Empty:
      return {};
    default:
      return value.Text;
  }
}

TNumberFormatResult TWbNumberFormat::FormatValueWithOptions(const TFormatValue& value,
                                                            std::u16string_view format,
                                                            const INumberFormatWorkbook* workbook,
                                                            TGeneralDigits digits, bool hideZero,
                                                            std::u16string_view overflowText) {
  TNumberFormatResult r;
  // Checked before the format is read, so a hidden zero has empty text even if its section holds
  // only literals.
  if (value.Kind == TFormatValueKind::Number && value.Number == 0 && hideZero) return r;
  const TFormatSections sections(format);
  // The formatted runs still fit only if the text is untouched; KeptRuns tells the caller so.
  if (value.Kind == TFormatValueKind::String && value.HasRuns && !sections.ReformatsText()) {
    r.Text = value.Text;
    r.KeptRuns = true;
    return r;
  }
  const bool dates1904 = workbook != nullptr && workbook->GetDates1904();
  ColorOut color;
  if (format.empty() || (value.Kind == TFormatValueKind::Number && format.size() == 7 &&
                         StartsWithNoCase(format, 0, u"general"))) {
    r.Text = FormatGeneralValue(value, digits);
    return r;
  }
  // Shared by the Number and DateTime cases. Besides returning the text, it writes the date and
  // time flags, percent count, gaps and colour straight into r and color.
  auto numberSection = [&](double x, const TFormatSections::Choice& ch) {
    const std::u16string upper = numfmt::UpperCase(ch.Text);
    if (const int32_t kind = numfmt::SystemDateKind(upper); kind != 0) {
      double dt = 0;
      // Set before the conversion, so the flags still describe the format when the serial is out
      // of range and only overflowText comes back.
      if (kind == 1)
        r.HasDate = true;
      else
        r.HasTime = true;
      if (!WbDateTime::TryFromSerial(x, dates1904, dt)) return std::u16string(overflowText);
      return numfmt::FormatSystemDate(dt, kind, GetCurrentFormatSettings().Format());
    }
    return FormatNumberSection(workbook, x, ch.RemoveSign, ch.Text, dates1904, digits, color, r.HasDate,
                               r.HasTime, r.PercentCount, r.Adaptative, overflowText);
  };
  switch (value.Kind) {
    case TFormatValueKind::Empty:
      break;
    case TFormatValueKind::Number: {
      const double x = value.Number;
      if (!std::isfinite(x)) {
        r.Text = u"#NUM!";
        break;
      }
      const auto ch = sections.GetSection(x);
      if (!ch.Ok)
        r.Text = std::u16string(overflowText);
      else if (ch.NotNumeric)
        r.Text = FormatGeneralNumberText(x, digits);
      else
        r.Text = numberSection(x, ch);
      break;
    }
    case TFormatValueKind::DateTime: {
      double serial = 0;
      // The section is chosen by the serial number, so conditions and signs treat a date just as
      // they treat a number.
      if (!WbDateTime::TryToSerial(value.Number, dates1904, serial)) {
        r.Text = std::u16string(overflowText);
        break;
      }
      const auto ch = sections.GetSection(serial);
      if (!ch.Ok) {
        r.Text = std::u16string(overflowText);
      } else if (ch.NotNumeric) {
        r.Text = DateTimePlainText(value.Number);
      } else if (const int32_t kind = numfmt::SystemDateKind(numfmt::UpperCase(ch.Text)); kind != 0) {
        (kind == 1 ? r.HasDate : r.HasTime) = true;
        // Uses the original date value directly, with no way back from the serial.
        r.Text = numfmt::FormatSystemDate(value.Number, kind, GetCurrentFormatSettings().Format());
      } else if (serial >= 0) {
        r.Text = numberSection(serial, ch);
      } else if (dates1904) {
        // Dates before the start of the 1904 system show as a minus and the magnitude. The section
        // gets a positive number and so adds no minus of its own; the gaps are shifted once it has
        // filled them in.
        r.Text = u"-" + numberSection(-serial, ch);
        r.Adaptative.ShiftForInsert(0, 1);
      } else {
        r.Text = std::u16string(overflowText);
      }
      break;
    }
    case TFormatValueKind::String:
      r.Text = FormatTextSection(workbook, value.Text, sections, color, r.Adaptative);
      break;
    case TFormatValueKind::Boolean:
      r.Text = BoolToFormulaText(value.Boolean);
      break;
    case TFormatValueKind::Error:
      r.Text = ErrorCodeToText(value.ErrorCode);
      break;
    default:
      r.Text = value.Text;
      break;
  }
  // The section functions fill color along the way; the early returns above leave the result
  // without one.
  r.HasColor = color.has;
  r.Color = color.argb;
  return r;
}

std::u16string TWbNumberFormat::FormatValue(const TFormatValue& value, std::u16string_view format,
                                            const INumberFormatWorkbook* workbook) {
  return FormatValueEx(value, format, workbook).Text;
}

TNumberFormatResult TWbNumberFormat::FormatValueEx(const TFormatValue& value, std::u16string_view format,
                                                   const INumberFormatWorkbook* workbook) {
  // Without a workbook, zeros are shown and the 1904 date system is off.
  const bool hideZero = workbook != nullptr && workbook->GetHideZeroValues();
  return FormatValueWithOptions(value, format, workbook, TGeneralDigits::Default(), hideZero, kOverflowText);
}

bool TWbNumberFormat::IsDateTimeFormat(std::u16string_view format) {
  // Formats a zero and looks at the flags rather than the text. Zero hiding has to be off, since
  // it would return before the format is read, and only the section chosen for 0 has a say.
  const auto r = FormatValueWithOptions(TFormatValue::FromNumber(0), format, nullptr,
                                        TGeneralDigits::Default(), false, kOverflowText);
  return r.HasDate || r.HasTime;
}

}  // namespace workbook
