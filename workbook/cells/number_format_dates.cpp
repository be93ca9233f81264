// Date and time sections of number formats: token runs, elapsed-time brackets and the date-time
// pattern formatter they are translated for.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/rtl/datetime.h"
#include "workbook/cells/date_serial.h"
#include "workbook/cells/number_format_internal.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/text_utils.h"

namespace workbook::numfmt {

namespace {

struct Civil {
  int64_t year;
  int month, day, hour, minute, second, ms, dayOfWeek;  // dayOfWeek 0 = Sunday
};

// Days since 1899-12-30 (with the time as the fraction) to calendar fields, rounded to the millisecond.
Civil Decode(double dt) {
  double whole = std::floor(dt);
  auto msOfDay = static_cast<int64_t>(std::llround((dt - whole) * 86400000.0));
  if (msOfDay >= 86400000) {
    msOfDay -= 86400000;
    whole += 1;
  }
  Civil c{};
  int year = 0;
  rtl::CivilFromDays(static_cast<int64_t>(whole) - rtl::kDateTimeToUnixDays, year, c.month, c.day);
  c.year = year;
  const int64_t days = static_cast<int64_t>(whole);
  c.dayOfWeek = static_cast<int>(((days - 1) % 7 + 7) % 7);  // 1899-12-31 (day 1) was a Sunday
  c.hour = static_cast<int>(msOfDay / 3600000);
  c.minute = static_cast<int>((msOfDay / 60000) % 60);
  c.second = static_cast<int>((msOfDay / 1000) % 60);
  c.ms = static_cast<int>(msOfDay % 1000);
  return c;
}

void AppendNumber(std::u16string& out, int64_t v, int width) { AppendPadded(out, v, width); }

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool StartsWithNoCase(std::u16string_view s, size_t at, std::u16string_view what) {
  if (at + what.size() > s.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Lower(s[at + i]) != Lower(what[i])) return false;
  return true;
}

// Whether the first "a" after position i (before any further "h") starts an am/pm marker.
bool TwelveHourAfter(std::u16string_view p, size_t i) {
  bool inQuote = false;
  char16_t q = 0;
  for (; i < p.size(); ++i) {
    char16_t ch = p[i];
    if (inQuote) {
      if (ch == q) inQuote = false;
      continue;
    }
    if (ch == u'"' || ch == u'\'') {
      inQuote = true;
      q = ch;
      continue;
    }
    char16_t l = Lower(ch);
    if (l == u'h') return false;
    if (l == u'a')
      return StartsWithNoCase(p, i, u"am/pm") || StartsWithNoCase(p, i, u"a/p") ||
             StartsWithNoCase(p, i, u"ampm");
  }
  return false;
}

// The pattern formatter's state while it walks a pattern; the system's date and time patterns ("ddddd",
// "c", "t") nest at most two deep.
struct TPatternWalk {
  const Civil& c;
  bool timeIsZero;
  const rtl::TFormatSettings& fs;
  std::u16string& out;
  int depth;
  bool twelve = false;      // the hours before an am/pm marker use the 12-hour clock
  char16_t lastLetter = 0;  // "m" after "h" is the minute
};

void FormatPattern(std::u16string_view p, const Civil& c, bool timeIsZero, const rtl::TFormatSettings& fs,
                   std::u16string& out, int depth);

void FormatNested(const TPatternWalk& w, std::u16string_view pattern) {
  if (w.depth < 2) FormatPattern(pattern, w.c, w.timeIsZero, w.fs, w.out, w.depth + 1);
}

// "am/pm", "a/p" (in the letter case written), "ampm" (the settings' designators), "aaa"/"aaaa" (day
// names) or a plain "a" at i; returns the index after what it took.
size_t FormatAmPm(std::u16string_view p, size_t i, size_t run, const TPatternWalk& w) {
  const Civil& c = w.c;
  if (StartsWithNoCase(p, i, u"am/pm")) {
    // "am" or "pm" in the letter case written for that half of the token.
    const size_t at = c.hour < 12 ? i : i + 3;
    std::u16string t = c.hour < 12 ? u"am" : u"pm";
    for (size_t k = 0; k < 2; ++k)
      if (p[at + k] >= u'A' && p[at + k] <= u'Z') t[k] = static_cast<char16_t>(t[k] - 32);
    w.out += t;
    return i + 5;
  }
  if (StartsWithNoCase(p, i, u"a/p")) {
    char16_t t = c.hour < 12 ? u'a' : u'p';
    const char16_t written = c.hour < 12 ? p[i] : p[i + 2];
    if (written >= u'A' && written <= u'Z') t = static_cast<char16_t>(t - 32);
    w.out += t;
    return i + 3;
  }
  if (StartsWithNoCase(p, i, u"ampm")) {
    w.out += c.hour < 12 ? w.fs.TimeAMString : w.fs.TimePMString;
    return i + 4;
  }
  if (run >= 4) {
    w.out += w.fs.LongDayNames[static_cast<size_t>(c.dayOfWeek)];
    return i + run;
  }
  if (run == 3) {
    w.out += w.fs.ShortDayNames[static_cast<size_t>(c.dayOfWeek)];
    return i + run;
  }
  w.out += p[i];
  return i + 1;
}

// A run of "d": day, day names, or the system's short ("ddddd") or long date.
void FormatDays(size_t run, TPatternWalk& w) {
  if (run <= 2)
    AppendNumber(w.out, w.c.day, static_cast<int>(run));
  else if (run == 3)
    w.out += w.fs.ShortDayNames[static_cast<size_t>(w.c.dayOfWeek)];
  else if (run == 4)
    w.out += w.fs.LongDayNames[static_cast<size_t>(w.c.dayOfWeek)];
  else
    FormatNested(w, run == 5 ? w.fs.ShortDateFormat : w.fs.LongDateFormat);
}

// A run of "m": the minute right after hours, else the month, its short or long name.
void FormatMonths(size_t run, TPatternWalk& w) {
  if (w.lastLetter == u'h' && run <= 2)
    AppendNumber(w.out, w.c.minute, static_cast<int>(run));
  else if (run <= 2)
    AppendNumber(w.out, w.c.month, static_cast<int>(run));
  else if (run == 3)
    w.out += w.fs.ShortMonthNames[static_cast<size_t>(w.c.month - 1)];
  else
    w.out += w.fs.LongMonthNames[static_cast<size_t>(w.c.month - 1)];
}

// The run of `run` equal letters (in either case) at i; returns the index after what it took.
size_t FormatRun(std::u16string_view p, size_t i, size_t run, TPatternWalk& w) {
  const Civil& c = w.c;
  const char16_t l = Lower(p[i]);
  switch (l) {
    case u'd':
      FormatDays(run, w);
      break;
    case u'm':
      FormatMonths(run, w);
      break;
    case u'n':
      AppendNumber(w.out, c.minute, run >= 2 ? 2 : 1);
      break;
    case u'y':
      if (run <= 2)
        AppendNumber(w.out, ((c.year % 100) + 100) % 100, 2);
      else
        AppendNumber(w.out, c.year, 4);
      break;
    case u'h': {
      if (!w.twelve) w.twelve = TwelveHourAfter(p, i + run);
      int h = c.hour;
      if (w.twelve) h = (h % 12 == 0) ? 12 : h % 12;
      AppendNumber(w.out, h, run >= 2 ? 2 : 1);
      break;
    }
    case u's':
      AppendNumber(w.out, c.second, run >= 2 ? 2 : 1);
      break;
    case u'z':
      AppendNumber(w.out, c.ms, run >= 3 ? 3 : 1);
      break;
    case u'a':
      return FormatAmPm(p, i, run, w);
    case u'c':
      FormatNested(w, w.fs.ShortDateFormat);
      if (w.depth < 2 && !w.timeIsZero) {
        w.out += u' ';
        FormatNested(w, w.fs.LongTimeFormat);
      }
      return i + 1;
    case u't':
      FormatNested(w, run >= 2 ? w.fs.LongTimeFormat : w.fs.ShortTimeFormat);
      return i + run;
    case u'e':
      AppendNumber(w.out, c.year, 1);
      return i + run;
    case u'g':
      w.out += c.year > 0 ? u"A.D." : u"B.C.";
      return i + run;
    case u'/':
      w.out += w.fs.DateSeparator;
      return i + 1;
    case u':':
      w.out += w.fs.TimeSeparator;
      return i + 1;
    default:
      w.out += p[i];
      return i + 1;
  }
  // The letters after which an "m" may be the minute.
  w.lastLetter = l;
  return i + run;
}

void FormatPattern(std::u16string_view p, const Civil& c, bool timeIsZero, const rtl::TFormatSettings& fs,
                   std::u16string& out, int depth) {
  TPatternWalk w{c, timeIsZero, fs, out, depth, false, 0};
  size_t i = 0;
  while (i < p.size()) {
    const char16_t ch = p[i];
    if (ch == u'"' || ch == u'\'') {
      size_t close = p.find(ch, i + 1);
      if (close == std::u16string_view::npos) close = p.size();
      out.append(p.substr(i + 1, close - i - 1));
      i = close + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && Lower(p[i + run]) == Lower(ch)) ++run;
    i = FormatRun(p, i, run, w);
  }
}

// The case "AM/PM" and "A/P" take from the settings' designators.
std::u16string AdaptAmPmCase(std::u16string_view written, const rtl::TFormatSettings& fs) {
  auto caseOf = [](const std::u16string& designator, char16_t letter) -> int {
    for (char16_t ch : designator) {
      if (ch == letter) return 1;                              // lower
      if (ch == static_cast<char16_t>(letter - 32)) return 2;  // upper
    }
    return 0;
  };
  const int amCase = caseOf(fs.TimeAMString, u'a');
  const int pmCase = caseOf(fs.TimePMString, u'p');
  std::u16string r(written);
  int current = 0;
  for (auto& ch : r) {
    const char16_t l = Lower(ch);
    if (ch == u'/') continue;
    int use = current;
    if (l == u'a') use = current = amCase;
    if (l == u'p') use = current = pmCase;
    if (use == 1)
      ch = l;
    else if (use == 2)
      ch = static_cast<char16_t>(l - 32);
  }
  return r;
}

void AppendQuoted(std::u16string& pattern, std::u16string_view text) {
  pattern += u'"';
  pattern.append(text);
  pattern += u'"';
}

// Whether an "S" follows position i before any of "[", "]", "D", "M", "Y", "H".
bool SecondsFollow(std::u16string_view s, size_t i) {
  while (i < s.size()) {
    const char16_t c = s[i];
    if (c == u'"') {
      size_t close = s.find(u'"', i + 1);
      if (close == std::u16string_view::npos) return false;
      i = close + 1;
      continue;
    }
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'S') return true;
    if (c == u'[' || c == u']' || c == u'D' || c == u'M' || c == u'Y' || c == u'H') return false;
    ++i;
  }
  return false;
}

// The date-time rounded to `digits` decimals of a second (half to even); units receives the time of
// day in those units.
double RoundToSeconds(double dt, int32_t digits, int64_t* units = nullptr) {
  const double scale = digits <= 0 ? 1.0 : digits == 1 ? 10.0 : digits == 2 ? 100.0 : 1000.0;
  const double whole = std::floor(dt);
  const double u = RoundHalfEven((dt - whole) * 86400.0 * scale);
  if (units) *units = static_cast<int64_t>(u);
  return whole + u / (86400.0 * scale);
}

// Whether a translated pattern shows seconds (an "s" outside quotes).
bool ShowsSeconds(std::u16string_view pattern) {
  bool quoted = false;
  for (char16_t c : pattern) {
    if (c == u'"') quoted = !quoted;
    if (!quoted && (c == u's' || c == u'S')) return true;
  }
  return false;
}

}  // namespace

void AppendPadded(std::u16string& out, int64_t v, int width) {
  if (v < 0) {
    // As printf's "%0*lld" has it: the sign counts in the width.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(v));
    for (const char* p = buf; *p; ++p) out += static_cast<char16_t>(*p);
    return;
  }
  // The digits from the right end of the buffer back, zeros before them up to the width; appended at once.
  char16_t buf[24];
  char16_t* const end = buf + sizeof buf / sizeof buf[0];
  char16_t* p = end;
  auto u = static_cast<uint64_t>(v);
  do {
    *--p = static_cast<char16_t>(u'0' + u % 10);
    u /= 10;
  } while (u != 0);
  const auto digits = static_cast<size_t>(end - p);
  if (width > 0 && static_cast<size_t>(width) > digits) out.append(static_cast<size_t>(width) - digits, u'0');
  out.append(p, digits);
}

std::u16string FormatDateTimePattern(std::u16string_view pattern, double dateTime,
                                     const rtl::TFormatSettings& settings) {
  std::u16string out;
  const Civil c = Decode(dateTime);
  FormatPattern(pattern, c, c.hour == 0 && c.minute == 0 && c.second == 0 && c.ms == 0, settings, out, 0);
  return out;
}

bool SerialToDateTime(double serial, bool dates1904, std::u16string& result, double& dateTime,
                      std::u16string_view overflowText) {
  if (serial < 0) {
    if (!dates1904) {
      result = std::u16string(overflowText);
      return false;
    }
    serial = -serial;
  }
  if (!WbDateTime::TryFromSerial(serial, dates1904, dateTime)) {
    result = std::u16string(overflowText);
    return false;
  }
  return true;
}

void FormatElapsedTime(double serial, std::u16string_view upper, int32_t& position, std::u16string& result,
                       bool dates1904, bool& hasTime, int32_t& hoursEnd) {
  const auto len = static_cast<int32_t>(upper.size());
  if (position >= len || upper[position] != u'[') return;
  auto close = upper.find(u']', static_cast<size_t>(position));
  if (close == std::u16string_view::npos) return;
  const auto n = static_cast<int32_t>(close) - position - 1;
  if (n < 1) return;
  const char16_t letter = upper[position + 1];
  if (letter != u'H' && letter != u'M' && letter != u'S') return;
  for (int32_t k = 1; k <= n; ++k)
    if (upper[position + k] != letter) return;
  hasTime = true;
  const double x = serial;
  double v = letter == u'H' ? 24 * x : letter == u'M' ? 1440 * x : 86400 * x;
  const double sign = v < 0 ? -1.0 : 1.0;
  if (letter != u'S') {
    // When the section shows whole seconds after the bracket, the time is shown rounded to the second,
    // so a time half a second short of the next hour (or minute) already counts as that one.
    const bool wholeSeconds = upper.find(u'S', close) != std::u16string_view::npos &&
                              upper.find(u".0", close) == std::u16string_view::npos;
    const double step = wholeSeconds ? (letter == u'H' ? 0.5 / 3600 : 0.5 / 60) : 0.000011574074074074073;
    const double v2 = (std::fabs(v) + step) * sign;
    if (FloorTolerant(std::fabs(v), true) * sign != FloorTolerant(std::fabs(v2), true) * sign) {
      double dt = 0;
      if (WbDateTime::TryFromSerial(x, false, dt)) {
        if (wholeSeconds) dt = RoundToSeconds(dt, 0);
        const Civil c = Decode(dt);
        if ((letter == u'H' ? c.minute : c.second) == 0) v = v2;
      }
    }
  }
  double shown = FloorTolerant(std::fabs(v), true);
  std::u16string text;
  if (shown < 9e18) {
    AppendNumber(text, static_cast<int64_t>(shown), n);
  } else if (std::isfinite(shown)) {
    // Too many hours for an integer: the whole number's digits as the double holds them.
    char digits[400];
    const auto end = std::to_chars(digits, digits + sizeof digits, shown, std::chars_format::fixed, 0).ptr;
    text.assign(digits, end);
  } else {
    text = kOverflowText;  // the count of seconds or minutes itself overflowed
  }
  if (!dates1904 && v < 0 && shown != 0 && std::isfinite(shown)) text.insert(text.begin(), u'-');
  result += text;
  position = static_cast<int32_t>(close) + 1;
  if (letter == u'H') hoursEnd = position;
}

namespace {

// A run of date tokens as it is translated into the date-time pattern language.
struct TDateRun {
  TDateRun(const rtl::TFormatSettings& base, int32_t digits, bool startAfterHours)
      : settings(base), digitSet(digits), afterHours(startAfterHours) {}
  SettingsHolder settings;  // changed by a locale bracket inside the run
  int32_t digitSet;
  bool afterHours;  // an "m" now means minutes
  int32_t calendar = 0;
  std::u16string pattern;
  bool anyToken = false, hasDate = false, hasTime = false;
  int32_t fractionDigits = 0;  // decimals of a second ("ss.00")
  bool monthLetterKnown = false;
  std::u16string monthLetter;  // "mmmmm": the first letter of the month's name
};

// The first letter of the serial's month name (empty when the serial is no date).
std::u16string MonthLetter(double serial, bool dates1904, const rtl::TFormatSettings& settings,
                           std::u16string_view overflowText) {
  double dt = 0;
  std::u16string ignored;
  if (!SerialToDateTime(serial, dates1904, ignored, dt, overflowText)) return {};
  const Civil cv = Decode(dt);
  const std::u16string& name = settings.LongMonthNames[static_cast<size_t>(cv.month - 1)];
  if (name.empty()) return {};
  return name.substr(0, IsHighSurrogate(name[0]) && name.size() > 1 ? 2 : 1);
}

// A run of "M" at i: minutes after hours or before seconds, else the month; returns the index after it.
int32_t TranslateMonthRun(std::u16string_view upper, int32_t i, double serial, bool dates1904,
                          std::u16string_view overflowText, TDateRun& run) {
  const auto len = static_cast<int32_t>(upper.size());
  int32_t k = 0;
  while (i + k < len && upper[i + k] == u'M') ++k;
  if (run.afterHours)
    run.hasTime = true;
  else
    run.hasDate = true;
  run.anyToken = true;
  const bool minutes =
      run.afterHours || (k <= 2 && SecondsFollow(upper, static_cast<size_t>(i) + static_cast<size_t>(k)));
  if (minutes) {
    run.pattern.append(static_cast<size_t>(k), u'n');
    run.afterHours = false;
  } else if (k == 5) {
    if (!run.monthLetterKnown) {
      run.monthLetterKnown = true;
      run.monthLetter = MonthLetter(serial, dates1904, run.settings.Get(), overflowText);
    }
    if (!run.monthLetter.empty()) AppendQuoted(run.pattern, run.monthLetter);
  } else {
    run.pattern.append(static_cast<size_t>(k), u'm');
  }
  return i + k;
}

// "D", "Y", "H" and "S": false for any other letter.
bool TranslateDateLetter(char16_t c, TDateRun& run) {
  if (c == u'D' || c == u'Y') {
    run.hasDate = run.anyToken = true;
    run.pattern += Lower(c);
  } else if (c == u'H') {
    run.hasTime = run.anyToken = true;
    run.afterHours = true;
    run.pattern += u'H';
  } else if (c == u'S') {
    run.hasTime = run.anyToken = true;
    run.pattern += u's';
  } else {
    return false;
  }
  return true;
}

// "AM/PM" or "A/P" at i: the hours before it turn to the 12-hour clock; returns the index after it,
// or i when there is none.
int32_t TranslateAmPm(std::u16string_view section, std::u16string_view upper, int32_t i, TDateRun& run) {
  const bool ampm = upper.substr(static_cast<size_t>(i), 5) == u"AM/PM";
  if (!ampm && upper.substr(static_cast<size_t>(i), 3) != u"A/P") return i;
  const int32_t w = ampm ? 5 : 3;
  auto last = run.pattern.find_last_of(u"Hh");
  if (last != std::u16string::npos) {
    run.pattern[last] = u'h';
    if (last > 0 && run.pattern[last - 1] == u'H') run.pattern[last - 1] = u'h';
  }
  run.pattern +=
      AdaptAmPmCase(section.substr(static_cast<size_t>(i), static_cast<size_t>(w)), run.settings.Get());
  return i + w;
}

// A "." after date or time tokens: the decimals of a second when zeros follow, else a literal point.
// Returns the index after it; the run ends there.
int32_t TranslateSecondFraction(std::u16string_view upper, int32_t i, TDateRun& run) {
  const auto len = static_cast<int32_t>(upper.size());
  if (i + 1 >= len || upper[i + 1] != u'0') {
    AppendQuoted(run.pattern, u".");
    return i + 1;
  }
  AppendQuoted(run.pattern, std::u16string(1, run.settings.Get().DecimalSeparator));
  int32_t j = i + 1;
  int32_t zeros = 0;
  while (j < len && upper[j] == u'0') {
    ++zeros;
    ++j;
  }
  run.fractionDigits = std::min(zeros, 3);
  return j;
}

// Any other character of the run: quoted texts, escapes, gaps, fills and plain characters; returns the
// index after what it took.
int32_t TranslateLiteral(std::u16string_view section, std::u16string_view upper, int32_t i,
                         std::u16string& pattern) {
  const auto len = static_cast<int32_t>(upper.size());
  const char16_t c = upper[i];
  if (c == u'F' || c == u'Z' || c == u'T' || c == u'G') {
    AppendQuoted(pattern, section.substr(static_cast<size_t>(i), 1));
    return i + 1;
  }
  if (c == u'\\') {
    if (i + 1 >= len) return i + 1;
    const size_t w = IsHighSurrogate(section[i + 1]) && i + 2 < len ? 2 : 1;
    AppendQuoted(pattern, section.substr(static_cast<size_t>(i) + 1, w));
    return i + 1 + static_cast<int32_t>(w);
  }
  if (c == u'"') {
    auto close = section.find(u'"', static_cast<size_t>(i) + 1);
    if (close == std::u16string_view::npos) {
      pattern.append(section.substr(static_cast<size_t>(i)));
      pattern += u'"';
      return len;
    }
    pattern.append(section.substr(static_cast<size_t>(i), close - static_cast<size_t>(i) + 1));
    return static_cast<int32_t>(close) + 1;
  }
  if (c == u'_' || c == u'*') {
    // A gap shows as one blank, a fill character once.
    if (i + 1 >= len) return i + 1;
    if (c == u'_')
      pattern += u' ';
    else
      AppendQuoted(pattern, section.substr(static_cast<size_t>(i) + 1, 1));
    return IsHighSurrogate(section[i + 1]) && i + 2 < len ? i + 3 : i + 2;
  }
  if (c == u'\'') {
    // An apostrophe would open a quoted text in the pattern language: keep it literal.
    pattern += u"\"'\"";
    return i + 1;
  }
  pattern += section[i];
  return i + 1;
}

// The text of the translated run for the serial, appended to result; false when the serial is no date
// (result then holds the overflow text).
bool RenderDateRun(TDateRun& run, double serial, bool dates1904, std::u16string_view overflowText,
                   std::u16string& result) {
  double dt = 0;
  if (!SerialToDateTime(serial, dates1904, result, dt, overflowText)) return false;
  if (run.pattern.empty() && run.fractionDigits == 0) return true;
  std::u16string fraction;
  if (run.fractionDigits > 0) {
    // Round once to the shown precision, so a fraction that rounds up carries into the seconds.
    int64_t units = 0;
    dt = RoundToSeconds(dt, run.fractionDigits, &units);
    const int64_t scale = run.fractionDigits == 1 ? 10 : run.fractionDigits == 2 ? 100 : 1000;
    AppendNumber(fraction, units % scale, run.fractionDigits);
  } else if (ShowsSeconds(run.pattern)) {
    dt = RoundToSeconds(dt, 0);
  }
  if (run.settings.Get().TimeAMString.empty()) run.settings.Mutable().TimeAMString = u"AM";
  if (run.settings.Get().TimePMString.empty()) run.settings.Mutable().TimePMString = u"PM";
  std::u16string text = FormatDateTimePattern(run.pattern + u" ", dt, run.settings.Get());
  if (!text.empty()) text.pop_back();
  text += fraction;
  result += ToNativeDigits(text, run.digitSet);
  return true;
}

}  // namespace

void FormatDateTokens(SettingsHolder& settings, int32_t& digitSet, double serial, std::u16string_view section,
                      std::u16string_view upper, bool dates1904, int32_t& position, std::u16string& result,
                      bool afterHours, bool& hasDate, bool& hasTime, std::u16string_view overflowText) {
  const auto len = static_cast<int32_t>(upper.size());
  TDateRun run(settings.Get(), digitSet, afterHours);
  int32_t i = position;
  while (i < len) {
    const char16_t c = upper[i];
    if (c == u'[') {
      // Only a locale bracket belongs to the run.
      int32_t p = i;
      if (i + 1 < len && upper[i + 1] == u'$')
        ParseLocaleBracket(section, run.settings.Mutable(), run.calendar, run.digitSet, p, run.pattern, true);
      if (p == i) break;
      i = p;
    } else if (c == u'M') {
      i = TranslateMonthRun(upper, i, serial, dates1904, overflowText, run);
    } else if (TranslateDateLetter(c, run)) {
      ++i;
    } else if (const int32_t after = TranslateAmPm(section, upper, i, run); after != i) {
      i = after;
    } else if (c == u'.' && (run.hasDate || run.hasTime || hasDate || hasTime)) {
      i = TranslateSecondFraction(upper, i, run);
      break;
    } else {
      i = TranslateLiteral(section, upper, i, run.pattern);
    }
  }
  if (!run.anyToken) return;
  if (run.settings.Changed()) settings.Mutable() = run.settings.Get();
  digitSet = run.digitSet;
  hasDate = hasDate || run.hasDate;
  hasTime = hasTime || run.hasTime;
  position = RenderDateRun(run, serial, dates1904, overflowText, result) ? i : len;
}

bool CompileDateSection(std::u16string_view escapedSection, std::u16string& pattern, bool& showsSeconds) {
  pattern.clear();
  if (escapedSection.empty()) return false;
  // An escaped dash, space or comma shows itself, as the plain one does ("yyyy\-mm\-dd"); other escapes
  // stay with the full engine.
  std::u16string unescaped;
  for (size_t i = 0; i < escapedSection.size(); ++i) {
    char16_t c = escapedSection[i];
    if (c == u'\\') {
      if (i + 1 >= escapedSection.size()) return false;
      c = escapedSection[++i];
      if (c != u'-' && c != u' ' && c != u',') return false;
    }
    unescaped += c;
  }
  const std::u16string_view section = unescaped;
  std::u16string upper(section);
  for (auto& c : upper) c = UpperAscii(c);
  const char16_t first = upper[0];
  if (first != u'D' && first != u'M' && first != u'Y' && first != u'H' && first != u'S') return false;
  for (char16_t c : upper) {
    const bool letter = c == u'D' || c == u'M' || c == u'Y' || c == u'H' || c == u'S';
    const bool separator = c == u'/' || c == u':' || c == u'-' || c == u' ' || c == u',';
    if (!letter && !separator) return false;
  }
  // As the token run of the full engine translates it.
  bool afterHours = false;
  const auto len = upper.size();
  size_t i = 0;
  while (i < len) {
    const char16_t c = upper[i];
    if (c == u'M') {
      size_t k = 0;
      while (i + k < len && upper[i + k] == u'M') ++k;
      if (k >= 5) return false;
      const bool minutes = afterHours || (k <= 2 && SecondsFollow(upper, i + k));
      if (minutes) {
        pattern.append(k, u'n');
        afterHours = false;
      } else {
        pattern.append(k, u'm');
      }
      i += k;
      continue;
    }
    if (c == u'D' || c == u'Y') {
      pattern += Lower(c);
    } else if (c == u'H') {
      afterHours = true;
      pattern += u'H';
    } else if (c == u'S') {
      pattern += u's';
    } else {
      pattern += section[i];
    }
    ++i;
  }
  showsSeconds = ShowsSeconds(pattern);
  return true;
}

bool AppendDateSection(std::u16string_view pattern, bool showsSeconds, double serial,
                       const rtl::TFormatSettings& settings, std::u16string& out) {
  double dt = 0;
  if (serial < 0 || !WbDateTime::TryFromSerial(serial, false, dt)) return false;
  if (showsSeconds) dt = RoundToSeconds(dt, 0);
  const Civil c = Decode(dt);
  FormatPattern(pattern, c, c.hour == 0 && c.minute == 0 && c.second == 0 && c.ms == 0, settings, out, 0);
  return true;
}

int32_t SystemDateKind(std::u16string_view upperSection) {
  if (StrIndexOfOrdinal(upperSection, u"[$-F800]") >= 0) return 1;
  if (StrIndexOfOrdinal(upperSection, u"[$-F400]") >= 0) return 2;
  return 0;
}

std::u16string FormatSystemDate(double dateTime, int32_t kind, const rtl::TFormatSettings& settings) {
  const std::u16string& pattern = kind == 1 ? settings.LongDateFormat : settings.LongTimeFormat;
  // The long time rounds to the seconds it shows, as the other clock formats do.
  if (kind == 2 && ShowsSeconds(pattern)) dateTime = RoundToSeconds(dateTime, 0);
  return FormatDateTimePattern(pattern, dateTime, settings);
}

}  // namespace workbook::numfmt
