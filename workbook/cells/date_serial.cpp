/*
 * Converts between date-times, which count days from 1899-12-30, and Excel serials in the 1900 and
 * 1904 systems, and reads and writes texts for numbers and dates. One range check guards the
 * serial conversions in both directions; the raising forms report a failure as a core error, the
 * Try forms as false. Number text first loses its parentheses, percent and currency signs, then
 * its thousands separators, and is then read strictly. Date text without given patterns goes to
 * the date parser and, if refused there, to a reader for long times such as 27:30.
 */
#include "workbook/cells/date_serial.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

namespace {

using cells_detail::CoreError;
using cells_detail::CurrentSettings;
using cells_detail::FloatText;
using cells_detail::IntText;
using cells_detail::InvariantSettings;

// Twice Days1904 beyond the range: a coarse first bound, which infinities fail too, before
// IsOutOfRange shifts the value.
constexpr double kOuterLimitHigh = WbDateTime::MaxDateTime + 2924;  // 2961390
constexpr double kOuterLimitLow = WbDateTime::MinDateTime - 2924;   // -660359

using rtl::CivilFromDays;
using rtl::DaysFromCivil;

const int64_t kEpochShift = DaysFromCivil(1899, 12, 30);  // days of 1899-12-30 from 1970-01-01

struct Stamp {
  int year, month, day, hour, minute, second, ms;
};

// Splits a date-time into its fields; whole days by truncation, the time from the absolute fraction.
Stamp Decode(TDateTime value) {
  // The fraction counts forward even for negative values: -1.25 is day -1, 1899-12-29, at 06:00.
  double days = std::trunc(value);
  int64_t ms = std::llround(std::fabs(value - days) * 86400000.0);
  // Rounding to milliseconds can fill a whole day, which would decode as hour 24: 0.999999999
  // gives 86400000 ms and becomes 00:00 of day 1.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += value < 0 ? -1 : 1;
  }
  Stamp s{};
  CivilFromDays(static_cast<int64_t>(days) + kEpochShift, s.year, s.month, s.day);
  s.hour = static_cast<int>(ms / 3600000);
  s.minute = static_cast<int>(ms / 60000 % 60);
  s.second = static_cast<int>(ms / 1000 % 60);
  s.ms = static_cast<int>(ms % 1000);
  return s;
}

std::u16string Digits(int value, int width) { return StrPadLeft(IntText(value), width, u'0'); }

std::u16string DateText(const Stamp& s) {
  return Digits(s.year, 4) + u"-" + Digits(s.month, 2) + u"-" + Digits(s.day, 2);
}

std::u16string TimeText(const Stamp& s, bool withMs) {
  std::u16string t = Digits(s.hour, 2) + u":" + Digits(s.minute, 2) + u":" + Digits(s.second, 2);
  if (withMs) t += u"." + Digits(s.ms, 3);
  return t;
}

// Out of range for a conversion in direction d (+1 serial to date-time, -1 date-time to serial).
bool IsOutOfRange(double x, int d, bool dates1904) {
  if (!(x <= kOuterLimitHigh && x >= kOuterLimitLow)) return true;  // NaN too
  double moved = x;
  if (dates1904)
    moved += d * WbDateTime::Days1904;
  else if (x < 60)
    moved += d;
  // The shifted value is tested, and both limits are themselves outside: the last whole serial of
  // the 1900 system is 2958465, 9999-12-31.
  return moved >= WbDateTime::MaxDateTime || moved <= WbDateTime::MinDateTime;
}

[[noreturn]] void RaiseDateRange(double value) {
  CoreError(TCoreError::ParameterOutOfRange,
            {u"Date", FloatText(value, CurrentSettings()), u"-657435", u"2958466"});
}

bool IsDateBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' || c == 0xA0;
}

std::u16string TrimmedText(std::u16string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsDateBlank(s[b])) ++b;
  while (e > b && IsDateBlank(s[e - 1])) --e;
  return std::u16string(s.substr(b, e - b));
}

bool IsDigitChar(char16_t c) { return c >= u'0' && c <= u'9'; }

// Strict number text: sign, digits, decimal separator, digits, exponent; blanks around allowed.
bool ParsePlainNumber(std::u16string_view text, const rtl::TFormatSettings& fs, double& value) {
  // The number is rebuilt in ASCII with a point in place of the settings' separator, ready for
  // strtod. value is written only on success.
  std::u16string t = TrimmedText(text);
  std::string ascii;
  size_t i = 0;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ascii += char(t[i++]);
  size_t mantDigits = 0;
  while (i < t.size() && IsDigitChar(t[i])) {
    ascii += char(t[i++]);
    ++mantDigits;
  }
  if (i < t.size() && t[i] == fs.DecimalSeparator) {
    ascii += '.';
    ++i;
    while (i < t.size() && IsDigitChar(t[i])) {
      ascii += char(t[i++]);
      ++mantDigits;
    }
  }
  // Digits may stand on either side of the separator, so "5." and ".5" pass but a separator alone
  // does not.
  if (mantDigits == 0) return false;
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ascii += char(t[i++]);
    size_t expDigits = 0;
    while (i < t.size() && IsDigitChar(t[i])) {
      ascii += char(t[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != t.size()) return false;
  char* end = nullptr;
  double v = std::strtod(ascii.c_str(), &end);
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// Removes thousands separators that stand between whole groups of three digits.
bool TryStrToDoubleGrouped(std::u16string_view text, double& value, const rtl::TFormatSettings& fs) {
  std::u16string t = TrimmedText(text);
  if (t.size() > 3 && t.find(fs.ThousandSeparator) != std::u16string::npos) {
    size_t intEnd = 0;
    size_t start = (!t.empty() && (t[0] == u'-' || t[0] == u'+')) ? 1 : 0;
    intEnd = start;
    while (intEnd < t.size() && (IsDigitChar(t[intEnd]) || t[intEnd] == fs.ThousandSeparator)) ++intEnd;
    std::u16string intPart = t.substr(start, intEnd - start);
    // The first group holds one to three digits and each later one exactly three: 1,234,567 is
    // cleaned to 1234567, while 12,34 keeps its separator and ParsePlainNumber refuses it.
    bool ok = !intPart.empty() && intPart.front() != fs.ThousandSeparator;
    size_t groupStart = 0;
    bool first = true;
    // The loop runs one step past the end so that the last group is checked too.
    for (size_t i = 0; ok && i <= intPart.size(); ++i) {
      if (i == intPart.size() || intPart[i] == fs.ThousandSeparator) {
        size_t len = i - groupStart;
        if (first ? (len < 1 || len > 3) : len != 3) ok = false;
        first = false;
        groupStart = i + 1;
      }
    }
    if (ok) {
      std::u16string cleaned = t.substr(0, start);
      for (char16_t c : intPart)
        if (c != fs.ThousandSeparator) cleaned += c;
      cleaned += t.substr(intEnd);
      t = cleaned;
    }
  }
  return ParsePlainNumber(t, fs, value);
}

bool OnlyChars(std::u16string_view s, std::u16string_view allowed) {
  for (char16_t c : s)
    if (allowed.find(c) == std::u16string_view::npos) return false;
  return true;
}

// Peels decorations from the outside in and notes each in r. With $ as the currency, ($5%) becomes
// $5%, then $5, then 5; the caller applies the sign and the division.
std::u16string CleanNumberText(std::u16string_view text, const rtl::TFormatSettings& fs,
                               TNumberTextReport& r) {
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] == u'e' || text[i] == u'E') r.Exponent = true;
  // Parentheses around a negative amount.
  std::u16string t = TrimmedText(text);
  if (t.size() >= 2 && t.front() == u'(' && t.back() == u')') {
    std::u16string inner = TrimmedText(std::u16string_view(t).substr(1, t.size() - 2));
    if (!inner.empty()) {
      // A sign inside keeps the parentheses in place, so (-5) is not read as a number.
      bool starts =
          IsDigitChar(inner[0]) || inner[0] == u'%' || inner[0] == fs.DecimalSeparator ||
          (!fs.CurrencyString.empty() && inner.compare(0, fs.CurrencyString.size(), fs.CurrencyString) == 0);
      if (starts) {
        r.Parentheses = true;
        t = inner;
      }
    }
  }
  // Percent sign in front or behind.
  t = TrimmedText(t);
  if (!t.empty() && t.front() == u'%') {
    t.erase(0, 1);
    r.Percent = true;
  } else if (!t.empty() && t.back() == u'%') {
    t.pop_back();
    r.Percent = true;
  }
  // Currency symbol before the amount (after a sign) or, where the locale puts it, after it.
  if (!fs.CurrencyString.empty()) {
    t = TrimmedText(t);
    size_t a = t.find(fs.CurrencyString);
    if (a != std::u16string::npos) {
      size_t after = a + fs.CurrencyString.size();
      // Only a minus or an opening parenthesis may stand before the symbol, two characters at
      // most: -$5 becomes -5.
      bool remove = a < 3 && OnlyChars(std::u16string_view(t).substr(0, a), u"-(");
      if (!remove && t.size() - after <= 2 && (fs.CurrencyFormat == 1 || fs.CurrencyFormat == 3) &&
          OnlyChars(std::u16string_view(t).substr(after), u"-)"))
        remove = true;
      if (remove) {
        t.erase(a, fs.CurrencyString.size());
        r.Currency = true;
        t = TrimmedText(t);
      }
    }
  }
  // "- 5" is "-5".
  if (t.size() >= 2 && t[0] == u'-' && IsDateBlank(t[1]))
    t = u"-" + TrimmedText(std::u16string_view(t).substr(1));
  return t;
}

// Works on the text as typed, decorations included. The length runs to the next separator or the
// end, so in 1,234.5 it is 5 and passes, while 1,23 gives 2 and fails.
bool ThousandsWellPlaced(std::u16string_view text, const rtl::TFormatSettings& fs) {
  if (text.empty()) return true;
  std::u16string t = TrimmedText(text);
  size_t pos = t.find(fs.ThousandSeparator);
  while (pos != std::u16string::npos) {
    size_t next = t.find(fs.ThousandSeparator, pos + 1);
    size_t len = (next == std::u16string::npos ? t.size() : next) - pos - 1;
    if (len < 3) return false;
    pos = next;
  }
  return true;
}

bool LooksLikeNumber(std::u16string_view text, const rtl::TFormatSettings& fs) {
  for (char16_t c : text) {
    // Where dates are written with points, 1.2.2024 has to reach the date parser.
    if (c == u'.' && fs.DateSeparator == u'.') return false;
    if (IsDateBlank(c) || IsDigitChar(c) || c == fs.ThousandSeparator || c == fs.DecimalSeparator ||
        c == u',' || c == u'.')
      continue;
    return false;
  }
  return true;
}

// Whole number; more than two characters must not start with "0".
bool TryParseWholeNumber(std::u16string_view t, double& v) {
  if (t.empty() || t.size() > 9) return false;
  if (t.size() > 2 && t[0] == u'0') return false;
  const rtl::TDigitRun digits = rtl::ReadDigits(t);
  if (!digits.WholeOf(t.size())) return false;
  v = static_cast<double>(digits.Value);
  return true;
}

bool TryParseDecimalPart(std::u16string_view t, const rtl::TFormatSettings& fs, double& v) {
  // An empty part counts as zero, so "27:" reads as 27 hours.
  if (t.empty()) {
    v = 0;
    return true;
  }
  if (t[0] == fs.DecimalSeparator) return false;
  size_t dec = t.find(fs.DecimalSeparator);
  // Two digits before the separator may start with 0, three or more may not: 07.5 passes, 007.5
  // does not.
  if (dec != std::u16string_view::npos && dec >= 3 && t[0] == u'0') return false;
  return TryStrToDoubleGrouped(t, v, fs);
}

// Reads hours and minutes, optionally with seconds, where the hours may pass a day. 27:30 is 27/24
// + 30/1440 = 1.1458 days; TryFromSerial then makes it date-time 2.1458, as it shifts serials
// below 60 by one day.
bool TryParseLongTime(std::u16string_view text, TDateTime& value) {
  const rtl::TFormatSettings& fs = CurrentSettings();
  size_t a = text.find(fs.TimeSeparator);
  if (a == std::u16string_view::npos || a == 0) return false;
  double hours = 0, minutes = 0, seconds = 0;
  if (!TryParseWholeNumber(text.substr(0, a), hours) || hours >= 10000) return false;
  std::u16string_view rest = text.substr(a + 1);
  size_t c = rest.find(fs.TimeSeparator);
  if (c != std::u16string_view::npos && c > 0) {
    if (!TryParseWholeNumber(rest.substr(0, c), minutes)) return false;
    if (!TryParseDecimalPart(rest.substr(c + 1), fs, seconds) || seconds < 0 || seconds >= 10000)
      return false;
  } else {
    double r = 0;
    if (!TryParseDecimalPart(rest, fs, r)) return false;
    size_t dec = rest.find(fs.DecimalSeparator);
    // Digits after a decimal separator turn the two parts into minutes and seconds: 27:30.5 is 27
    // minutes and 30.5 seconds.
    if (dec != std::u16string_view::npos && dec + 1 < rest.size()) {
      seconds = r;
      minutes = hours;
      hours = 0;
    } else {
      minutes = r;
    }
  }
  if (minutes < 0 || minutes > 9999 || seconds < 0) return false;
  // Parts within their own limits can still add up to too much: 9999:60 is 10000 hours.
  if (hours + minutes / 60 + seconds / 3600 >= 10000) return false;
  return WbDateTime::TryFromSerial(hours / 24 + minutes / 1440 + seconds / 86400, false, value);
}

}  // namespace

double WbDateTime::ToSerial(TDateTime value, bool dates1904) { return ToSerialEx(value, dates1904, false); }

// Excel's 1900 system counts a 29 February 1900 that never existed, so early dates have serials
// one below their day count: 1900-01-01 is date-time 2 and serial 1. Values up to 1 are left
// alone, which keeps a time of day such as 0.5, unless inclusive asks for those above 0 to be
// shifted too.
double WbDateTime::ToSerialEx(TDateTime value, bool dates1904, bool inclusive) {
  if (IsOutOfRange(value, -1, dates1904)) RaiseDateRange(value);
  // 1904-01-01 is date-time 1462 and becomes serial 0.
  if (dates1904) return value - Days1904;
  if (value < 60 && (inclusive ? value > 0 : value > 1)) return value - 1;
  return value;
}

// serial is filled in even when the result is false, so the result has to be checked before serial
// is used.
bool WbDateTime::TryToSerial(TDateTime value, bool dates1904, double& serial) {
  bool ok = !IsOutOfRange(value, -1, dates1904);
  if (dates1904)
    serial = value - Days1904;
  else
    serial = (value > 1 && value < 60) ? value - 1 : value;
  return ok;
}

TDateTime WbDateTime::FromSerial(double serial, bool dates1904) {
  TDateTime v;
  if (!TryFromSerial(serial, dates1904, v)) RaiseDateRange(serial);
  return v;
}

// Serials below 60 move up a day, so 1 gives date-time 2, 1900-01-01. Serials 59 and 60 both give
// 1900-02-28, as the calendar has no 29th in that year. On failure value is 0.
bool WbDateTime::TryFromSerial(double serial, bool dates1904, TDateTime& value) {
  if (IsOutOfRange(serial, 1, dates1904)) {
    value = 0;
    return false;
  }
  if (dates1904)
    value = serial + Days1904;
  else
    value = serial < 60 ? serial + 1 : serial;
  return true;
}

bool WbDateTime::IsValidSerial(double serial, bool dates1904) { return !IsOutOfRange(serial, 1, dates1904); }

// The serial picks the form, not the date-time, which is already shifted: 0 and 0.5 are times, 2
// is a date alone, and 1.5 becomes 1900-01-01T12:00:00.000.
std::u16string WbDateTime::SerialToXmlText(double serial, bool dates1904) {
  TDateTime dt = FromSerial(serial, dates1904);
  Stamp s = Decode(dt);
  if (serial >= 0 && serial < 1) return TimeText(s, true);
  if (serial == std::floor(serial)) return DateText(s);
  return DateText(s) + u"T" + TimeText(s, true);
}

double WbDateTime::XmlTextToSerial(std::u16string_view text, bool dates1904) {
  if (text.empty()) return 0;
  const TDateTime dt = ParseDateTimeCulture(text, 0);
  double serial = ToSerial(dt, dates1904);
  // A time alone keeps just its fraction, whatever day the parser gave it.
  if (text.find(u'-') == std::u16string_view::npos) serial -= std::trunc(serial);
  return serial;
}

// The Z is appended without any shift, so value must already be in UTC; fractions of a second are
// cut off.
std::u16string WbDateTime::ToW3CText(TDateTime value) {
  Stamp s = Decode(value);
  return DateText(s) + u"T" + TimeText(s, false) + u"Z";
}

namespace {
// Day number of 1601-01-01, where Windows file times begin: -109205.
const double kFileTimeBase = static_cast<double>(DaysFromCivil(1601, 1, 1) - DaysFromCivil(1899, 12, 30));
}

// Ticks are 100 ns each, 10000 to a millisecond: 864000000000 of them are one day and give
// 1601-01-02.
TDateTime WbDateTime::FileTimeToDateTime(int64_t ticks) {
  // NOLINTNEXTLINE(bugprone-integer-division): whole milliseconds, the ticks' finer part is dropped
  return kFileTimeBase + static_cast<double>(ticks / 10000) / 86400000.0;
}

int64_t WbDateTime::DateTimeToFileTime(TDateTime value) {
  double ms = std::fabs(value - kFileTimeBase) * 86400000.0;
  return static_cast<int64_t>(std::llround(ms)) * 10000;
}

bool TryParseNumberText(std::u16string_view text, bool currentSettings, double& value) {
  TNumberTextReport r;
  return TryParseNumberTextEx(text, currentSettings, value, r);
}

bool TryParseNumberTextEx(std::u16string_view text, bool currentSettings, double& value,
                          TNumberTextReport& report) {
  return TryParseNumberWithSettings(text, currentSettings ? CurrentSettings() : InvariantSettings(), value,
                                    report);
}

// report is reset first, so it describes this text alone. value is 0 if the text cannot be parsed
// but keeps the parsed number when only the separator check fails, so callers must go by the
// result.
bool TryParseNumberWithSettings(std::u16string_view text, const rtl::TFormatSettings& settings, double& value,
                                TNumberTextReport& report) {
  report = TNumberTextReport();
  value = 0;
  std::u16string cleaned = CleanNumberText(text, settings, report);
  if (cleaned.size() == 1 && cleaned[0] == settings.DecimalSeparator) return false;
  double v = 0;
  bool ok = TryStrToDoubleGrouped(cleaned, v, settings);
  // (50%) arrives here as 50, is divided to 0.5 and then negated.
  if (report.Percent) v /= 100;
  if (ok && report.Parentheses) v = -v;
  value = v;
  if (ok && !ThousandsWellPlaced(text, settings)) return false;
  return ok;
}

bool TryParseDateText(std::u16string_view text, bool dates1904, TDateTime& value) {
  return TryParseDateTextEx(text, nullptr, dates1904, value);
}

bool TryParseDateTextEx(std::u16string_view text, const std::vector<std::u16string>* patterns, bool dates1904,
                        TDateTime& value) {
  // One day above MinDateTime, the lowest whole day inside the limits; value keeps it on every
  // failure.
  value = -657434.0;
  if (text.empty()) return false;
  TDateTime parsed = 0;
  bool ok = false;
  if (patterns) {
    ok = TryParseDateTimeExact(text, *patterns, parsed);
  } else {
    const rtl::TFormatSettings& fs = CurrentSettings();
    if (LooksLikeNumber(text, fs)) return false;
    ok = TryParseDateTime(text, parsed);
    if (!ok && text.find(fs.TimeSeparator) != std::u16string_view::npos) ok = TryParseLongTime(text, parsed);
  }
  if (!ok) return false;
  double serial;
  // The conversion serves as a range check alone: serial is dropped and value gets the date-time.
  if (!WbDateTime::TryToSerial(parsed, dates1904, serial)) return false;
  value = parsed;
  return true;
}

}  // namespace workbook
