// The user's format settings from the C library's locale data.
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"

namespace rtl {

namespace {

// A locale of the C library for some categories, freed with the object.
class TLocaleHandle {
 public:
  TLocaleHandle(int mask, const std::string& name)
      : locale_(newlocale(mask, name.c_str(), static_cast<locale_t>(nullptr))) {}
  ~TLocaleHandle() {
    if (locale_ != static_cast<locale_t>(nullptr)) freelocale(locale_);
  }
  TLocaleHandle(const TLocaleHandle&) = delete;
  TLocaleHandle& operator=(const TLocaleHandle&) = delete;

  bool Valid() const { return locale_ != static_cast<locale_t>(nullptr); }
  const char* Item(nl_item item) const { return nl_langinfo_l(item, locale_); }
  // An item that is one number (the monetary layout flags).
  int Number(nl_item item) const { return static_cast<unsigned char>(*Item(item)); }
  // A text item in UTF-16, converted from the locale's character set.
  std::u16string Text(nl_item item) const { return ToUtf16(Item(item)); }

 private:
  std::u16string ToUtf16(const char* text) const {
    const std::string_view codeset = Item(CODESET);
    if (codeset == "UTF-8") return Utf8ToUtf16(text);
    iconv_t cd = iconv_open("UTF-8", std::string(codeset).c_str());
    if (reinterpret_cast<intptr_t>(cd) == -1) return Utf8ToUtf16(text);  // (iconv_t)-1: no such conversion
    std::string in = text, out(in.size() * 4 + 4, '\0');
    char* src = in.data();
    char* dst = out.data();
    size_t left = in.size(), room = out.size();
    const size_t done = iconv(cd, &src, &left, &dst, &room);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1)) return Utf8ToUtf16(text);
    out.resize(out.size() - room);
    return Utf8ToUtf16(out);
  }

  locale_t locale_;
};

// The locale the environment names for a category: LC_ALL, then the category's own variable, then LANG.
std::string EnvironmentLocale(const char* category) {
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != 0) return value;
  }
  return std::string();
}

// The portable locale stands for the en-US settings.
bool IsPortableLocale(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || name.substr(0, 2) == "C.";
}

char16_t OneChar(const std::u16string& text, char16_t fallback) {
  return text.size() == 1 ? text[0] : fallback;
}

void ReadNumeric(const TLocaleHandle& l, TFormatSettings& fs) {
  fs.DecimalSeparator = OneChar(l.Text(RADIXCHAR), u'.');
  const char16_t other = fs.DecimalSeparator == u',' ? u'.' : u',';
  fs.ThousandSeparator = OneChar(l.Text(THOUSEP), other);
  if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = other;
  // Lists are parted by a semicolon where the comma is the decimal separator.
  fs.ListSeparator = fs.DecimalSeparator == u',' ? u';' : u',';
}

// The positive layouts 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; the negative ones 0 to 15 as the platform
// numbers them, from where the symbol, the space and the sign stand.
uint8_t PositiveCurrencyFormat(bool precedes, bool space) {
  return static_cast<uint8_t>((precedes ? 0 : 1) + (space ? 2 : 0));
}

uint8_t NegativeCurrencyFormat(bool precedes, bool space, int signPosition) {
  // Rows: symbol first without space, symbol last without space, symbol first with space, symbol last
  // with space; columns: the sign position 0 (parentheses) to 4.
  static const uint8_t kLayouts[4][5] = {
      {0, 1, 3, 1, 2}, {4, 5, 7, 6, 7}, {14, 9, 11, 9, 12}, {15, 8, 10, 13, 10}};
  const int row = (precedes ? 0 : 1) + (space ? 2 : 0);
  return kLayouts[row][signPosition >= 0 && signPosition <= 4 ? signPosition : 1];
}

// The monetary numbers of a locale without them (the portable one) read as 255 each.
void ReadMonetary(const TLocaleHandle& l, TFormatSettings& fs) {
  const std::u16string symbol = l.Text(CURRENCY_SYMBOL);
  if (!symbol.empty()) fs.CurrencyString = symbol;
  const int decimals = l.Number(FRAC_DIGITS);
  if (decimals <= 18) fs.CurrencyDecimals = static_cast<uint8_t>(decimals);
  auto precedes = [&](nl_item item) { return l.Number(item) == 1; };
  // 1: a space between the symbol and the amount; 2: between the symbol and the sign.
  auto spaced = [&](nl_item item) { return l.Number(item) == 1 || l.Number(item) == 2; };
  fs.CurrencyFormat = PositiveCurrencyFormat(precedes(P_CS_PRECEDES), spaced(P_SEP_BY_SPACE));
  fs.NegCurrFormat =
      NegativeCurrencyFormat(precedes(N_CS_PRECEDES), spaced(N_SEP_BY_SPACE), l.Number(N_SIGN_POSN));
}

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The first separator a pattern writes between its fields.
char16_t FirstSeparator(const std::u16string& pattern, char16_t fallback) {
  bool quoted = false;
  for (char16_t c : pattern) {
    if (c == u'"') quoted = !quoted;
    if (quoted || c == u'"' || IsAsciiLetter(c) || c == u' ') continue;
    return c;
  }
  return fallback;
}

// The pattern without its seconds and the separator before them.
std::u16string WithoutSeconds(const std::u16string& pattern) {
  const size_t s = pattern.find(u's');
  if (s == std::u16string::npos) return pattern;
  size_t end = s;
  while (end < pattern.size() && pattern[end] == u's') ++end;
  size_t start = s;
  while (start > 0 && !IsAsciiLetter(pattern[start - 1]) && pattern[start - 1] != u' ' &&
         pattern[start - 1] != u'"')
    --start;
  return pattern.substr(0, start) + pattern.substr(end);
}

void ReadTime(const TLocaleHandle& l, TFormatSettings& fs) {
  fs.ShortDateFormat = StrftimeToDatePattern(l.Text(D_FMT));
  fs.DateSeparator = FirstSeparator(fs.ShortDateFormat, u'/');
  fs.LongTimeFormat = StrftimeToDatePattern(l.Text(T_FMT));
  fs.TimeSeparator = FirstSeparator(fs.LongTimeFormat, u':');
  fs.ShortTimeFormat = WithoutSeconds(fs.LongTimeFormat);
  fs.TimeAMString = l.Text(AM_STR);
  fs.TimePMString = l.Text(PM_STR);
  // The C library has no long date: the short date's order with the names written out.
  const std::u16string& d = fs.ShortDateFormat;
  const size_t day = d.find(u'd'), month = d.find(u'M'), year = d.find(u'y');
  if (day < month && month < year)
    fs.LongDateFormat = fs.DateSeparator == u'.' ? u"dddd, d. MMMM yyyy" : u"dddd, d MMMM yyyy";
  else if (year < month && month < day)
    fs.LongDateFormat = u"dddd, yyyy MMMM d";
  else
    fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  for (int i = 0; i < 12; ++i) {
    const std::u16string shortName = l.Text(ABMON_1 + i), longName = l.Text(MON_1 + i);
    if (!shortName.empty()) fs.ShortMonthNames[static_cast<size_t>(i)] = shortName;
    if (!longName.empty()) fs.LongMonthNames[static_cast<size_t>(i)] = longName;
  }
  for (int i = 0; i < 7; ++i) {
    const std::u16string shortName = l.Text(ABDAY_1 + i), longName = l.Text(DAY_1 + i);
    if (!shortName.empty()) fs.ShortDayNames[static_cast<size_t>(i)] = shortName;
    if (!longName.empty()) fs.LongDayNames[static_cast<size_t>(i)] = longName;
  }
}

// Reads one category of a locale into the settings; false when the locale is not installed.
bool ReadCategory(int mask, const std::string& name, void (*read)(const TLocaleHandle&, TFormatSettings&),
                  TFormatSettings& fs) {
  if (IsPortableLocale(name)) return true;
  const TLocaleHandle l(mask, name);
  if (!l.Valid()) return false;
  read(l, fs);
  return true;
}

// The conversions of the C library's date and time formats: the pattern, and the one of an unpadded
// ("%-d") conversion.
struct TStrftimeCode {
  char16_t Letter;
  const char16_t* Padded;
  const char16_t* Unpadded;
};
constexpr TStrftimeCode kStrftimeCodes[] = {
    {u'a', u"ddd", u"ddd"},
    {u'A', u"dddd", u"dddd"},
    {u'b', u"MMM", u"MMM"},
    {u'h', u"MMM", u"MMM"},
    {u'B', u"MMMM", u"MMMM"},
    {u'd', u"dd", u"d"},
    {u'e', u"d", u"d"},
    {u'm', u"MM", u"M"},
    {u'y', u"yy", u"yy"},
    {u'Y', u"yyyy", u"yyyy"},
    {u'G', u"yyyy", u"yyyy"},
    {u'H', u"HH", u"H"},
    {u'k', u"H", u"H"},
    {u'I', u"hh", u"h"},
    {u'l', u"h", u"h"},
    {u'M', u"mm", u"m"},
    {u'S', u"ss", u"s"},
    {u'p', u"AMPM", u"AMPM"},
    {u'P', u"AMPM", u"AMPM"},
    {u'T', u"HH:mm:ss", u"HH:mm:ss"},
    {u'R', u"HH:mm", u"HH:mm"},
    {u'r', u"hh:mm:ss AMPM", u"hh:mm:ss AMPM"},
    {u'D', u"MM/dd/yy", u"MM/dd/yy"},
    {u'F', u"yyyy-MM-dd", u"yyyy-MM-dd"},
    {u'n', u" ", u" "},
    {u't', u" ", u" "},
    {u'%', u"%", u"%"},
};

}  // namespace

std::u16string StrftimeToDatePattern(std::u16string_view format) {
  std::u16string out;
  std::u16string literal;  // letters written as they are go in quotes
  auto flushLiteral = [&]() {
    if (literal.empty()) return;
    out += u'"' + literal + u'"';
    literal.clear();
  };
  auto code = [&](std::u16string_view pattern) {
    flushLiteral();
    out += pattern;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    const char16_t c = format[i];
    if (c != u'%') {
      if (IsAsciiLetter(c)) {
        literal += c;
      } else {
        flushLiteral();
        // A quote character goes in the other kind of quotes.
        if (c == u'"')
          out += u"'\"'";
        else if (c == u'\'')
          out += u"\"'\"";
        else
          out += c;
      }
      continue;
    }
    if (++i >= format.size()) break;
    bool unpadded = false;
    while (i < format.size() &&
           (format[i] == u'-' || format[i] == u'_' || format[i] == u'0' || format[i] == u'^' ||
            format[i] == u'#' || format[i] == u'E' || format[i] == u'O')) {
      unpadded |= format[i] == u'-';
      ++i;
    }
    if (i >= format.size()) break;
    // Zones, week numbers and the like have no place in these patterns.
    for (const TStrftimeCode& k : kStrftimeCodes)
      if (k.Letter == format[i]) {
        code(unpadded ? k.Unpadded : k.Padded);
        break;
      }
  }
  flushLiteral();
  return out;
}

TFormatSettings SystemFormatSettings() {
  TFormatSettings fs = TFormatSettings::EnUS();
  // A category whose locale is not installed keeps the en-US values.
  ReadCategory(LC_NUMERIC_MASK, EnvironmentLocale("LC_NUMERIC"), ReadNumeric, fs);
  ReadCategory(LC_MONETARY_MASK, EnvironmentLocale("LC_MONETARY"), ReadMonetary, fs);
  ReadCategory(LC_TIME_MASK, EnvironmentLocale("LC_TIME"), ReadTime, fs);
  return fs;
}

}  // namespace rtl
