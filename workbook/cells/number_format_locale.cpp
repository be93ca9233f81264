// Locale brackets of number formats, culture names of Windows locale ids, native digits and the
// user's default date formats.
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/rtl/convert.h"
#include "workbook/cells/number_format.h"
#include "workbook/foundations/format_settings.h"

namespace workbook {

namespace {

// Windows locale id and culture name, as Excel writes them in "[$-xxx]".
constexpr const char* kCultureTable =
    "0401 ar-SA,0402 bg-BG,0403 ca-ES,0404 zh-TW,0405 cs-CZ,0406 da-DK,0407 de-DE,0408 el-GR,0409 en-US,"
    "040A es-ES,040B fi-FI,040C fr-FR,040D he-IL,040E hu-HU,040F is-IS,0410 it-IT,0411 ja-JP,0412 ko-KR,"
    "0413 nl-NL,0414 nb-NO,0415 pl-PL,0416 pt-BR,0417 rm-CH,0418 ro-RO,0419 ru-RU,041A hr-HR,041B sk-SK,"
    "041C sq-AL,041D sv-SE,041E th-TH,041F tr-TR,0420 ur-PK,0421 id-ID,0422 uk-UA,0423 be-BY,0424 sl-SI,"
    "0425 et-EE,0426 lv-LV,0427 lt-LT,0428 tg-Cyrl-TJ,0429 fa-IR,042A vi-VN,042B hy-AM,042C az-Latn-AZ,"
    "042D eu-ES,042E hsb-DE,042F mk-MK,0432 tn-ZA,0434 xh-ZA,0435 zu-ZA,0436 af-ZA,0437 ka-GE,0438 fo-FO,"
    "0439 hi-IN,043A mt-MT,043B se-NO,043E ms-MY,043F kk-KZ,0440 ky-KG,0441 sw-KE,0442 tk-TM,0443 uz-Latn-UZ,"
    "0444 tt-RU,0445 bn-IN,0446 pa-IN,0447 gu-IN,0448 or-IN,0449 ta-IN,044A te-IN,044B kn-IN,044C ml-IN,"
    "044D as-IN,044E mr-IN,044F sa-IN,0450 mn-MN,0451 bo-CN,0452 cy-GB,0453 km-KH,0454 lo-LA,0456 gl-ES,"
    "0457 kok-IN,045A syr-SY,045B si-LK,045D iu-Cans-CA,045E am-ET,0461 ne-NP,0462 fy-NL,0463 ps-AF,"
    "0464 fil-PH,0465 dv-MV,0468 ha-Latn-NG,046A yo-NG,046B quz-BO,046C nso-ZA,046D ba-RU,046E lb-LU,"
    "046F kl-GL,0470 ig-NG,0478 ii-CN,047A arn-CL,047C moh-CA,047E br-FR,0480 ug-CN,0481 mi-NZ,0482 oc-FR,"
    "0483 co-FR,0484 gsw-FR,0485 sah-RU,0486 quc-Latn-GT,0487 rw-RW,0488 wo-SN,048C prs-AF,0801 ar-IQ,"
    "0804 zh-CN,0807 de-CH,0809 en-GB,080A es-MX,080C fr-BE,0810 it-CH,0813 nl-BE,0814 nn-NO,0816 pt-PT,"
    "081A sr-Latn-CS,081D sv-FI,082C az-Cyrl-AZ,083C ga-IE,083E ms-BN,0843 uz-Cyrl-UZ,0845 bn-BD,"
    "0850 mn-Mong-CN,085F tzm-Latn-DZ,086B quz-EC,0C01 ar-EG,0C04 zh-HK,0C07 de-AT,0C09 en-AU,0C0A es-ES,"
    "0C0C fr-CA,0C1A sr-Cyrl-CS,0C6B quz-PE,1001 ar-LY,1004 zh-SG,1007 de-LU,1009 en-CA,100A es-GT,"
    "100C fr-CH,101A hr-BA,1401 ar-DZ,1404 zh-MO,1407 de-LI,1409 en-NZ,140A es-CR,140C fr-LU,141A bs-Latn-BA,"
    "1801 ar-MA,1809 en-IE,180A es-PA,180C fr-MC,1C01 ar-TN,1C09 en-ZA,1C0A es-DO,2001 ar-OM,2009 en-JM,"
    "200A es-VE,2401 ar-YE,2409 en-029,240A es-CO,2801 ar-SY,2809 en-BZ,280A es-PE,2C01 ar-JO,2C09 en-TT,"
    "2C0A es-AR,3001 ar-LB,3009 en-ZW,300A es-EC,3401 ar-KW,3409 en-PH,340A es-CL,3801 ar-AE,380A es-UY,"
    "3C01 ar-BH,3C0A es-PY,4001 ar-QA,4009 en-IN,400A es-BO,4409 en-MY,440A es-SV,4809 en-SG,480A es-HN,"
    "4C0A es-NI,500A es-PR,540A es-US";

// Parses kCultureTable once, on first use; C++ makes the initialisation of a function-local static
// safe across threads. Each entry must be a hexadecimal id, one blank and a name, with a single
// comma between entries, because std::stoul throws on an entry that doesn't start with a number.
const std::unordered_map<uint32_t, std::u16string>& CultureMap() {
  static const std::unordered_map<uint32_t, std::u16string> map = [] {
    std::unordered_map<uint32_t, std::u16string> m;
    std::string_view all(kCultureTable);
    while (!all.empty()) {
      auto comma = all.find(',');
      // For the last entry comma is npos, so substr takes all that remains and the next statement
      // empties the view, which ends the loop.
      std::string_view item = all.substr(0, comma);
      all = comma == std::string_view::npos ? std::string_view() : all.substr(comma + 1);
      auto space = item.find(' ');
      // Base 16, as in the bracket itself: "0407 de-DE" is stored under 0x0407, which is 1031.
      uint32_t id = static_cast<uint32_t>(std::stoul(std::string(item.substr(0, space)), nullptr, 16));
      std::u16string name;
      for (char c : item.substr(space + 1)) name.push_back(static_cast<char16_t>(c));
      m.emplace(id, std::move(name));
    }
    return m;
  }();
  return map;
}

// Digit sets: zero to nine, or empty for no replacement.
const std::u16string& DigitSet(int32_t n) {
  static const std::vector<std::u16string> sets = [] {
    // Slots that get no assignment below (0, 1 and 20 to 26) stay empty, and ToNativeDigits takes
    // an empty set as "leave the text alone". A filled slot must hold exactly ten UTF-16 units,
    // indexed by digit value.
    std::vector<std::u16string> s(40);
    auto range = [](char16_t zero) {
      std::u16string r;
      for (char16_t i = 0; i < 10; ++i) r.push_back(static_cast<char16_t>(zero + i));
      return r;
    };
    s[2] = range(0x0660);
    s[3] = range(0x06F0);
    s[4] = range(0x0966);
    s[5] = range(0x09E6);
    s[6] = range(0x0A66);
    s[7] = range(0x0AE6);
    s[8] = range(0x0B66);
    // Not a contiguous range: zero stays the ASCII character and only one to nine are replaced, so
    // range() can't build it. Slot 17 is made the same way.
    s[9] = u"0\u0BE7\u0BE8\u0BE9\u0BEA\u0BEB\u0BEC\u0BED\u0BEE\u0BEF";
    s[10] = range(0x0C66);
    s[11] = range(0x0CE6);
    s[12] = range(0x0D66);
    s[13] = range(0x0E50);
    s[14] = range(0x0ED0);
    s[15] = range(0x0F20);
    s[16] = range(0x1040);
    s[17] = u"0\u1369\u136A\u136B\u136C\u136D\u136E\u136F\u1370\u1371";
    s[18] = range(0x17E0);
    s[19] = range(0x1810);
    s[27] = u"\u3007\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D";
    s[28] = u"\u3007\u58F1\u5F10\u53C2\u56DB\u4F0D\u516D\u4E03\u516B\u4E5D";
    s[29] = s[32] = s[35] = s[38] = range(0xFF10);
    s[30] = s[33] = u"\u25CB\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D";
    s[31] = u"\u96F6\u58F9\u8D30\u53C1\u8086\u4F0D\u9646\u67D2\u634C\u7396";
    s[34] = u"\u96F6\u58F9\u8CB3\u53C3\u8086\u4F0D\u9678\u67D2\u634C\u7396";
    s[36] = u"\uFF10\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B\u4E5D";
    s[37] = u"\u96F6\u58F9\u8CB3\u53C3\u56DB\u4F0D\u516D\u4E03\u516B\u4E5D";
    s[39] = u"\uC601\uC77C\uC774\uC0BC\uC0AC\uC624\uC721\uCE60\uD314\uAD6C";
    return s;
  }();
  static const std::u16string empty;
  // The digit set taken from a locale bracket can be as high as 127, so the index is checked
  // before it reaches the table.
  if (n < 0 || n >= 40) return empty;
  return sets[static_cast<size_t>(n)];
}

// Copies by explicit length because an ICU buffer need not end in a null character. The result
// owns its text, so it may outlive the ICU object.
std::u16string FromIcu(const icu::UnicodeString& s) {
  return std::u16string(reinterpret_cast<const char16_t*>(s.getBuffer()), static_cast<size_t>(s.length()));
}

// An ICU date pattern in the platform's pattern language.
std::u16string IcuPatternToPlatform(const icu::UnicodeString& icuPattern) {
  std::u16string p = FromIcu(icuPattern);
  std::u16string r;
  // Works run by run, since the length of a run of equal letters selects the form. For example
  // "EEEE, d. MMMM y" becomes "dddd, d. mmmm yyyy".
  for (size_t i = 0; i < p.size();) {
    char16_t c = p[i];
    if (c == u'\'') {
      // ICU quotes literals with apostrophes and the target uses double quotes. Two adjacent
      // apostrophes stand for one literal apostrophe; a quote that is never closed runs to the end
      // of the pattern.
      size_t j = p.find(u'\'', i + 1);
      if (j == std::u16string::npos) j = p.size();
      if (j == i + 1) {
        r += u"\"'\"";
      } else {
        r += u'"';
        r += p.substr(i + 1, j - i - 1);
        r += u'"';
      }
      i = j + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    switch (c) {
      case u'y':
        // Just a run of exactly two gives the short year; a single "y", which in ICU means the
        // full year, becomes "yyyy".
        r += run == 2 ? u"yy" : u"yyyy";
        break;
      case u'M':
      case u'L':
        // Month and minute differ by case in ICU but not here: months take "m" and minutes,
        // further down, take "n". Runs are capped at four, so the narrow form "MMMMM" becomes the
        // full name.
        r.append(std::min<size_t>(run, 4), u'm');
        break;
      case u'd':
        r.append(std::min<size_t>(run, 2), u'd');
        break;
      case u'E':
      case u'c':
        // Weekdays need at least three letters, because "d" and "dd" are the day of the month.
        r += run >= 4 ? u"dddd" : u"ddd";
        break;
      case u'H':
      case u'h':
      case u'K':
      case u'k':
        // All four ICU hour letters fold into "h", so a 12-hour clock shows in the result only
        // through the "ampm" token.
        r.append(std::min<size_t>(run, 2), u'h');
        break;
      case u'm':
        r.append(std::min<size_t>(run, 2), u'n');
        break;
      case u's':
        r.append(std::min<size_t>(run, 2), u's');
        break;
      case u'S':
        r.append(std::min<size_t>(run, 3), u'z');
        break;
      case u'a':
      case u'b':
      case u'B':
        r += u"ampm";
        break;
      case u'G':
        r += u"g";
        break;
      default:
        // Only ASCII letters are pattern fields in ICU. Everything else, such as punctuation,
        // blanks or the CJK signs for year and month, is literal text and is copied with its full
        // run.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
          // A field the platform's patterns have no letter for: drop it.
        } else {
          r.append(run, c);
        }
    }
    i += run;
  }
  // Trim blanks left where a dropped field stood.
  while (!r.empty() && r.back() == u' ') r.pop_back();
  while (!r.empty() && r.front() == u' ') r.erase(r.begin());
  return r;
}

// One cache entry of TryGetCultureFormatSettings. When ok is false, fs holds nothing usable, and
// the entry just records that the culture couldn't be loaded.
struct CultureData {
  bool ok = false;
  rtl::TFormatSettings fs;
};

// Builds the settings of a culture from ICU's locale data. Every early return leaves ok false, and
// ok is set only after all the fields are filled.
CultureData LoadCulture(std::u16string_view name) {
  CultureData d;
  std::string tag;
  for (char16_t c : name) tag.push_back(static_cast<char>(c));
  UErrorCode st = U_ZERO_ERROR;
  icu::Locale loc = icu::Locale::forLanguageTag(tag, st);
  // A tag without a language is rejected here, as it would otherwise yield the root locale's
  // generic names.
  if (U_FAILURE(st) || loc.isBogus() || std::string(loc.getLanguage()).empty()) return d;
  icu::DateFormatSymbols sym(loc, st);
  if (U_FAILURE(st)) return d;
  // Starts from the en-US settings so that fields not filled below, among them the separators and
  // currency fields, still have values.
  d.fs = rtl::TFormatSettings::EnUS();
  int32_t n = 0;
  const icu::UnicodeString* months =
      sym.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  for (int32_t i = 0; i < 12 && i < n; ++i) d.fs.LongMonthNames[i] = FromIcu(months[i]);
  months = sym.getMonths(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int32_t i = 0; i < 12 && i < n; ++i) d.fs.ShortMonthNames[i] = FromIcu(months[i]);
  const icu::UnicodeString* days =
      sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE);
  // ICU's weekday array starts at index 1 with Sunday and leaves index 0 unused, so each name
  // moves down one place: days[1] goes to LongDayNames[0].
  for (int32_t i = 1; i <= 7 && i < n; ++i) d.fs.LongDayNames[i - 1] = FromIcu(days[i]);
  days = sym.getWeekdays(n, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::ABBREVIATED);
  for (int32_t i = 1; i <= 7 && i < n; ++i) d.fs.ShortDayNames[i - 1] = FromIcu(days[i]);
  const icu::UnicodeString* ampm = sym.getAmPmStrings(n);
  if (n >= 2) {
    d.fs.TimeAMString = FromIcu(ampm[0]);
    d.fs.TimePMString = FromIcu(ampm[1]);
  }
  // Takes ownership of the formatter it is given. A null pointer, or a formatter that isn't a
  // SimpleDateFormat, fails the cast and gives an empty pattern.
  auto pattern = [&](icu::DateFormat* f) {
    std::unique_ptr<icu::DateFormat> owned(f);
    icu::UnicodeString p;
    if (auto* sdf = dynamic_cast<icu::SimpleDateFormat*>(owned.get())) sdf->toPattern(p);
    return IcuPatternToPlatform(p);
  };
  d.fs.ShortDateFormat = pattern(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, loc));
  d.fs.LongDateFormat = pattern(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, loc));
  d.fs.ShortTimeFormat = pattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, loc));
  // Uses the medium style because it has seconds but no time zone, which ICU's long and full time
  // styles add.
  d.fs.LongTimeFormat = pattern(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, loc));
  d.ok = true;
  return d;
}

// Index of the first character of p that is one of letters, or -1. Only p is lowered, so letters
// must be passed in lower case.
int32_t IndexOfLetters(std::u16string_view p, std::u16string_view letters) {
  for (size_t i = 0; i < p.size(); ++i) {
    char16_t c = p[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (letters.find(c) != std::u16string_view::npos) return static_cast<int32_t>(i);
  }
  return -1;
}

// Counts a letter in both cases over the whole pattern, not just one run. The argument must be a
// lower-case ASCII letter, since 32 is subtracted to get the capital.
int32_t CountLetter(std::u16string_view p, char16_t lower) {
  int32_t n = 0;
  for (char16_t c : p)
    if (c == lower || c == lower - 32) ++n;
  return n;
}

}  // namespace

// Looks up the whole value, so a caller must first mask off the calendar and digit bits, as
// ParseLocaleBracket does. An unknown id gives an empty string.
std::u16string LcidToCultureName(uint32_t lcid) {
  auto& m = CultureMap();
  auto it = m.find(lcid);
  return it == m.end() ? std::u16string() : it->second;
}

std::u16string ToNativeDigits(std::u16string_view text, int32_t digitSet) {
  const std::u16string& set = DigitSet(digitSet);
  // Covers both an index outside the table and a slot with no digits: the text comes back
  // unchanged.
  if (set.size() != 10) return std::u16string(text);
  std::u16string r(text);
  for (auto& c : r)
    if (c >= u'0' && c <= u'9') c = set[c - u'0'];
  return r;
}

bool TryGetCultureFormatSettings(std::u16string_view cultureName, rtl::TFormatSettings& settings) {
  static std::mutex lock;
  static std::map<std::u16string, CultureData> cache;
  // The lock is held during loading as well, so two threads asking for the same culture load it
  // once and neither sees a half-filled entry.
  std::lock_guard<std::mutex> guard(lock);
  auto key = std::u16string(cultureName);
  auto it = cache.find(key);
  // Failures are cached too, so an unknown culture costs one ICU lookup. On failure the caller's
  // settings are left as they were.
  if (it == cache.end()) it = cache.emplace(key, LoadCulture(cultureName)).first;
  if (!it->second.ok) return false;
  settings = it->second.fs;
  return true;
}

// Reads a bracket of the form "[$text-code]", where text and "-code" are each optional. The text
// goes to result, the code sets calendar, digitSet and settings, and position moves past the
// bracket. If position isn't at such a bracket, nothing changes, which a caller can tell from the
// unmoved position.
void ParseLocaleBracket(std::u16string_view section, rtl::TFormatSettings& settings, int32_t& calendar,
                        int32_t& digitSet, int32_t& position, std::u16string& result, bool quoted) {
  const auto len = static_cast<int32_t>(section.size());
  if (position < 0 || position >= len - 3) return;
  if (section[position] != u'[' || section[position + 1] != u'$') return;
  int32_t i = position + 2;
  const int32_t textStart = i;
  while (i < len && section[i] != u'-' && section[i] != u']') ++i;
  // An unclosed bracket swallows the rest of the section, and its text is not written.
  if (i >= len) {
    position = len;
    return;
  }
  std::u16string_view text = section.substr(textStart, i - textStart);
  if (!text.empty()) {
    if (quoted) {
      result += u'"';
      for (char16_t c : text) {
        // A double quote can't stand inside a quoted literal, so the literal is closed, the quote
        // is written with a backslash, and the literal is opened again: a"b comes out as "a"\""b".
        if (c == u'"')
          result += u"\"\\\"\"";
        else
          result += c;
      }
      result += u'"';
    } else {
      result.append(text);
    }
  }
  if (section[i] == u']') {
    position = i + 1;
    return;
  }
  // "-" then a hexadecimal code up to "]".
  const int32_t codeStart = i + 1;
  int32_t close = codeStart;
  while (close < len && section[close] != u']') ++close;
  if (close >= len) {
    position = len;
    return;
  }
  // Set before the code is checked, so a bracket with a malformed code is still consumed while
  // calendar, digitSet and settings keep their values.
  position = close + 1;
  // Only the last eight digits count, which is what fits in 32 bits; without this limit a longer
  // code would overflow.
  int32_t from = std::max(codeStart, close - 8);
  uint32_t code = 0;
  for (int32_t k = from; k < close; ++k) {
    char16_t c = section[k];
    if (rtl::HexDigitValue(c) < 0) return;
    uint32_t v = c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10;
    code = code * 16 + v;
  }
  // The low 16 bits are the locale id, with the calendar and the digit set in the two bytes above.
  // "[$-2010401]" reads as 0x02010401: locale 0x0401 (ar-SA), calendar 1, digit set 2.
  const uint32_t lcid = code & 0xFFFF;
  calendar = static_cast<int32_t>((code >> 16) & 0x7F);
  digitSet = static_cast<int32_t>((code >> 24) & 0x7F);
  // Calendar and digit set are already stored, so a code without a locale, such as "2000000",
  // still switches the digits. Ids missing from the table, such as F800, also leave the settings
  // alone.
  if (lcid == 0) return;
  std::u16string culture = LcidToCultureName(lcid);
  if (culture.empty()) return;
  rtl::TFormatSettings fresh;
  if (!TryGetCultureFormatSettings(culture, fresh)) return;
  // The bracket changes names and date patterns, but currency, number separators and date and time
  // separators stay those already in force. They are copied into fresh before it replaces
  // settings, as the assignment would otherwise overwrite them.
  fresh.CurrencyString = settings.CurrencyString;
  fresh.CurrencyFormat = settings.CurrencyFormat;
  fresh.CurrencyDecimals = settings.CurrencyDecimals;
  fresh.NegCurrFormat = settings.NegCurrFormat;
  fresh.ThousandSeparator = settings.ThousandSeparator;
  fresh.DecimalSeparator = settings.DecimalSeparator;
  fresh.DateSeparator = settings.DateSeparator;
  fresh.TimeSeparator = settings.TimeSeparator;
  settings = fresh;
}

std::u16string GetLocalShortDateFormat() {
  const std::u16string& p = GetCurrentFormatSettings().Format().ShortDateFormat;
  const int32_t first = IndexOfLetters(p, u"dmy");
  // With no date letter there is no order to follow, so a fixed month-first pattern is returned.
  if (first < 0) return u"mm/dd/yyyy";
  // The separator: the character after the first run of date letters.
  int32_t i = first;
  const char16_t lead = static_cast<char16_t>(p[first] | 0x20);
  while (i < static_cast<int32_t>(p.size()) && static_cast<char16_t>(p[i] | 0x20) == lead) ++i;
  std::u16string sep = u"/";
  // A separator other than "/" is escaped with a backslash to make it a literal: "dd.mm.yyyy"
  // gives "dd\.mm\.yyyy". If the pattern ends after its first run, "/" is kept.
  if (i < static_cast<int32_t>(p.size()) && p[i] != u'/') sep = std::u16string(u"\\") + p[i];
  // Each field is reduced to one of two widths, so "M/d/yyyy" gives "m/d/yyyy". All three fields
  // are written, even if the pattern lacks one.
  const std::u16string years = CountLetter(p, u'y') >= 4 ? u"yyyy" : u"yy";
  const std::u16string months = CountLetter(p, u'm') >= 2 ? u"mm" : u"m";
  const std::u16string days = CountLetter(p, u'd') >= 2 ? u"dd" : u"d";
  // The first date letter alone decides the order: day first gives day, month, year; month first
  // gives month, day, year; year first gives year, month, day.
  if (lead == u'd') return days + sep + months + sep + years;
  if (lead == u'm') return months + sep + days + sep + years;
  return years + sep + months + sep + days;
}

// Joins the short date with hours and minutes taken from the user's long time pattern. Seconds and
// any am/pm mark are left out: "h:mm:ss" contributes "h:mm".
std::u16string GetLocalShortDateTimeFormat() {
  const std::u16string& p = GetCurrentFormatSettings().Format().LongTimeFormat;
  std::u16string hour = u"hh";
  std::u16string sep;
  int32_t h = IndexOfLetters(p, u"h");
  if (h >= 0) {
    int32_t end = h;
    while (end < static_cast<int32_t>(p.size()) && (p[end] == u'h' || p[end] == u'H')) ++end;
    hour = end - h >= 2 ? u"hh" : u"h";
    if (end < static_cast<int32_t>(p.size())) {
      char16_t c = p[end];
      char16_t lc = static_cast<char16_t>(c | 0x20);
      // A time letter directly after the hours means the pattern has no separator, so none is
      // written. A colon is kept as it is, and other characters are escaped as literals.
      if (lc == u'h' || lc == u'm' || lc == u's' || lc == u't')
        sep.clear();
      else if (c == u':')
        sep = u":";
      else
        sep = std::u16string(u"\\") + c;
    }
  }
  return GetLocalShortDateFormat() + u" " + hour + sep + u"mm";
}

}  // namespace workbook
