/*
 * Converts numbers, dates and times to text and back, using the separators, names and formats of a
 * TFormatSettings. Floats are first turned into a string of decimal digits with an exponent, and
 * rounding and layout work on those digits instead of on the binary value. Format strings are
 * walked code by code: a float format is scanned once for its placeholders and then again to write
 * the text, while a date format may expand into the settings' own formats. Date and time parsing
 * moves one cursor over the text, and a part that does not match puts the cursor back. The Try
 * functions store their result only on success.
 */
#include "platform/rtl/convert.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace rtl {

namespace {

// A decimal number: value = 0.d1d2d3... x 10^exp; digits has no leading or trailing zeros; zero is
// the empty digit string.
struct Dec {
  // 123.45 is "12345" with exp 3, and 0.0012 is "12" with exp -2.
  std::string digits;
  int exp = 0;
};

// Brings the digits back to the form Dec promises. A leading zero dropped lowers exp by one
// ("0012" with exp 3 becomes "12" with exp 1, both 1.2); trailing zeros carry no value. Callers
// test for zero by the empty string, so it must hold after each change.
void Normalize(Dec& d) {
  size_t lead = 0;
  while (lead < d.digits.size() && d.digits[lead] == '0') ++lead;
  d.digits.erase(0, lead);
  d.exp -= static_cast<int>(lead);
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp = 0;
}

// Parses "d.ddde+XX" as printed by printf or to_chars.
Dec FromScientific(const char* s, size_t n) {
  Dec d;
  size_t i = 0;
  int e = 0;
  // Keeps digits only, which also skips the decimal point whatever character the process locale
  // makes printf use for it.
  for (; i < n && s[i] != 'e' && s[i] != 'E'; ++i)
    if (s[i] >= '0' && s[i] <= '9') d.digits.push_back(s[i]);
  if (i < n) {
    ++i;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
    std::from_chars(s + i + (s[i] == '+' ? 1 : 0), s + n, e);
  }
  // The printed form has one digit before its point and Dec has none: "1.25e+02" becomes "125"
  // with exp 3.
  d.exp = e + 1;
  Normalize(d);
  return d;
}

// The shortest decimal text that reads back as the same double: the value "as shown".
Dec ShortestDec(double v) {
  // Later rounding sees the digits a user would see. 1.005 is stored slightly below that value,
  // yet yields "1005" and so rounds to 1.01 at two decimals. The sign is dropped here and left to
  // the callers.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  return FromScientific(buf, static_cast<size_t>(r.ptr - buf));
}

// Gives the value at a fixed number of significant digits; %e prints one digit before the point,
// hence precision - 1.
Dec PrecisionDec(double v, int precision) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%.*e", precision - 1, std::fabs(v));
  return FromScientific(buf, static_cast<size_t>(n));
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundDigits(Dec& d, int keep) {
  if (d.digits.empty()) return;
  // The rounding place lies more than one position left of the first digit, so the value is under
  // half a unit: 0.0006 at two decimals gives keep = -1 and becomes zero.
  if (keep < 0) {
    d.digits.clear();
    d.exp = 0;
    return;
  }
  if (static_cast<size_t>(keep) >= d.digits.size()) return;
  // keep may be 0 here. 0.006 at two decimals has digits "6" and exp -2; the 6 rounds up, nothing
  // is kept, and the carry below makes it "1" with exp -1, which is 0.01.
  const bool up = d.digits[static_cast<size_t>(keep)] >= '5';
  d.digits.resize(static_cast<size_t>(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
      d.digits[static_cast<size_t>(i)] = '0';
      --i;
    }
    // The carry ran past the first digit: 9.96 kept to two digits turns "99" into "00", then "100"
    // with exp 2, which is 10.
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exp += 1;
    } else {
      d.digits[static_cast<size_t>(i)]++;
    }
  }
  Normalize(d);
}

void AppendAscii(std::u16string& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

// The sign of a NaN is not shown.
std::u16string NonFinite(double v) {
  if (std::isnan(v)) return u"NAN";
  return v < 0 ? u"-INF" : u"INF";
}

// Shows up to 15 significant digits, which hides binary noise: 0.1 + 0.2 reads 0.3. Zero returns
// before the sign is written, so negative zero has no minus.
std::u16string GeneralFloat(double value, char16_t decSep) {
  if (!std::isfinite(value)) return NonFinite(value);
  Dec d = PrecisionDec(value, 15);
  if (d.digits.empty()) return u"0";
  std::u16string out;
  if (value < 0) out.push_back(u'-');
  const int n = static_cast<int>(d.digits.size());
  // Plain notation covers exp -3 to 15: 0.0001 is written out while 0.00001 becomes 1E-5, and 1E14
  // is written out while 1E15 keeps its exponent.
  if (d.exp > 15 || d.exp < -3) {
    out.push_back(static_cast<char16_t>(d.digits[0]));
    if (n > 1) {
      out.push_back(decSep);
      AppendAscii(out, std::string_view(d.digits).substr(1));
    }
    out.push_back(u'E');
    AppendAscii(out, std::to_string(d.exp - 1));
    return out;
  }
  if (d.exp <= 0) {
    out.push_back(u'0');
    out.push_back(decSep);
    out.append(static_cast<size_t>(-d.exp), u'0');
    AppendAscii(out, d.digits);
    return out;
  }
  // Places beyond the stored digits are zeros that Normalize removed: 1200 is "12" with exp 4.
  for (int i = 0; i < d.exp; ++i)
    out.push_back(i < n ? static_cast<char16_t>(d.digits[static_cast<size_t>(i)]) : u'0');
  if (n > d.exp) {
    out.push_back(decSep);
    AppendAscii(out, std::string_view(d.digits).substr(static_cast<size_t>(d.exp)));
  }
  return out;
}

// ---- FormatFloat ----

std::vector<std::u16string_view> SplitSections(std::u16string_view fmt) {
  // Cuts the format at each ";" outside quotes. The result has at least one section, possibly
  // empty, and its views point into fmt, which must outlive them. An unclosed quote takes in the
  // rest of the format.
  std::vector<std::u16string_view> out;
  size_t start = 0;
  char16_t quote = 0;
  for (size_t i = 0; i < fmt.size(); ++i) {
    char16_t c = fmt[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else if (c == u';') {
      out.push_back(fmt.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(fmt.substr(start));
  return out;
}

struct SectionInfo {
  int intPH = 0;   // digit placeholders before the decimal point
  int minInt = 0;  // from the first '0' before the point
  int decPH = 0;   // placeholders after the point
  int minDec = 0;  // up to the last '0' after the point
  bool hasPoint = false;
  bool thousands = false;
  bool scientific = false;
  int expDigits = 0;
};

// An "E" counts as an exponent only with a sign right after it; otherwise it is literal text. The
// caller must pass an index inside s.
bool IsExponentAt(std::u16string_view s, size_t i) {
  return (s[i] == u'E' || s[i] == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-');
}

// First pass over a section: counts what the layout must know before it writes anything.
// "#,##0.0#" gives intPH 4, minInt 1, decPH 2, minDec 1 and thousands. FormatSection repeats the
// same quote and exponent rules, so a change to them belongs in both.
SectionInfo ScanSection(std::u16string_view s) {
  SectionInfo info;
  int firstZero = -1;
  char16_t quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      continue;
    }
    if (info.scientific) continue;  // after the exponent everything is literal
    if (c == u'0' || c == u'#') {
      if (!info.hasPoint) {
        // Remembers how many placeholders stand before the first "0"; each one from there on
        // forces a digit.
        if (c == u'0' && firstZero < 0) firstZero = info.intPH;
        info.intPH++;
      } else {
        info.decPH++;
        if (c == u'0') info.minDec = info.decPH;
      }
    } else if (c == u'.' && !info.hasPoint) {
      info.hasPoint = true;
    } else if (c == u',' && !info.hasPoint) {
      info.thousands = true;
    } else if (IsExponentAt(s, i)) {
      info.scientific = true;
      size_t j = i + 2;
      // At most four zeros belong to the exponent; further ones are literal text.
      while (j < s.size() && s[j] == u'0' && info.expDigits < 4) {
        info.expDigits++;
        ++j;
      }
      i = j - 1;
    }
  }
  info.minInt = firstZero < 0 ? 0 : info.intPH - firstZero;
  return info;
}

struct Rendered {
  std::u16string text;
  bool zero = false;  // the value rounded to zero
};

// Rounds the value to what the section can show, splits it into integer and fraction digits, then
// walks the section and puts them in place of its placeholders. The value comes without a sign. A
// section with no placeholder, point or exponent shows its literal text alone.
Rendered FormatSection(std::u16string_view s, double absValue, const TFormatSettings& fs) {
  const SectionInfo info = ScanSection(s);
  Dec d = ShortestDec(absValue);
  std::string intDigits, fracDigits;
  std::u16string expText;
  bool zero;
  if (info.scientific) {
    int sig = info.intPH + info.decPH;
    if (sig < 1) sig = 1;
    RoundDigits(d, sig);
    zero = d.digits.empty();
    int exponent = 0;
    std::string all = d.digits;
    // Places intPH digits before the point. With "0.00E+00", 12345 rounds to "123" with exp 5, so
    // the exponent is 5 - 1 = 4 and the text is 1.23E+04.
    if (!zero) exponent = d.exp - info.intPH;
    // Puts back the trailing zeros that Normalize took away, so that both substr calls below find
    // their digits.
    all.resize(static_cast<size_t>(sig) > all.size() ? static_cast<size_t>(sig) : all.size(), '0');
    intDigits = all.substr(0, static_cast<size_t>(info.intPH));
    fracDigits = all.substr(static_cast<size_t>(info.intPH));
    // Leading zeros of the integer part go, down to the minimum.
    size_t lead = 0;
    // Only a zero value has leading zeros at this point; "##0E+0" trims its "000" to a single "0".
    while (lead < intDigits.size() && intDigits[lead] == '0' &&
           static_cast<int>(intDigits.size() - lead) > info.minInt)
      ++lead;
    intDigits.erase(0, lead);
    // The exponent as the section writes it.
    size_t epos = 0;
    char16_t quote = 0;
    // ScanSection has already found an exponent under the same quote rule, so this search stops on
    // it and s[epos] and s[epos + 1] exist.
    for (; epos < s.size(); ++epos) {
      char16_t c = s[epos];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
      } else if (IsExponentAt(s, epos)) {
        break;
      }
    }
    expText.push_back(s[epos]);
    if (exponent < 0)
      expText.push_back(u'-');
    else if (s[epos + 1] == u'+')
      expText.push_back(u'+');
    std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(e.size()) < info.expDigits)
      e.insert(0, static_cast<size_t>(info.expDigits) - e.size(), '0');
    AppendAscii(expText, e);
  } else {
    // Digits before the point plus the decimals asked for. For a value below 0.1 exp is negative,
    // which makes the sum smaller.
    RoundDigits(d, d.exp + info.decPH);
    zero = d.digits.empty();
    if (!zero) {
      if (d.exp > 0) {
        intDigits = d.digits.substr(0, std::min(d.digits.size(), static_cast<size_t>(d.exp)));
        intDigits.resize(static_cast<size_t>(d.exp), '0');
        if (d.digits.size() > static_cast<size_t>(d.exp))
          fracDigits = d.digits.substr(static_cast<size_t>(d.exp));
      } else {
        fracDigits = std::string(static_cast<size_t>(-d.exp), '0') + d.digits;
      }
    }
  }
  // A value below one has no integer digits yet: "0.00" needs one zero and shows 0.50, while
  // "#.00" needs none and shows .50.
  if (static_cast<int>(intDigits.size()) < info.minInt)
    intDigits.insert(0, static_cast<size_t>(info.minInt) - intDigits.size(), '0');
  // Decimals shown: all placeholders, less trailing zeros beyond the last '0'.
  fracDigits.resize(static_cast<size_t>(info.decPH), '0');
  // With "0.0##", 1.5 has the fraction "500"; the last two zeros go and the one decimal that
  // minDec demands stays.
  int shownDec = info.decPH;
  while (shownDec > info.minDec && fracDigits[static_cast<size_t>(shownDec - 1)] == '0') --shownDec;

  Rendered r;
  r.zero = zero;
  std::u16string& out = r.text;
  const int L = static_cast<int>(intDigits.size());
  // Writes integer digit j, then a separator when a multiple of three digits is still to come: in
  // 1234567 after the 1 and after the 4.
  auto emitInt = [&](int j) {
    out.push_back(static_cast<char16_t>(intDigits[static_cast<size_t>(j)]));
    const int rest = L - 1 - j;
    if (info.thousands && rest > 0 && rest % 3 == 0) out.push_back(fs.ThousandSeparator);
  };
  int intSeen = 0, decSeen = 0;
  bool inDec = false, expDone = false, intEmitted = false;
  char16_t quote = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out.push_back(c);
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      continue;
    }
    if (expDone) {
      out.push_back(c);
      continue;
    }
    if ((c == u'0' || c == u'#') && !inDec) {
      const int k = intSeen++;
      // More digits than placeholders: the first placeholder also takes the surplus. "0-00" with
      // 1234 writes "12" there, then "-", "3" and "4".
      if (k == 0 && L > info.intPH) {
        for (int j = 0; j <= L - info.intPH; ++j) emitInt(j);
      } else {
        // Fewer digits than placeholders: digits align to the right, and the placeholders left of
        // them write nothing.
        const int j = k - (info.intPH - L);
        if (j >= 0) emitInt(j);
      }
      intEmitted = true;
    } else if ((c == u'0' || c == u'#') && inDec) {
      const int k = decSeen++;
      if (k < shownDec) out.push_back(static_cast<char16_t>(fracDigits[static_cast<size_t>(k)]));
    } else if (c == u'.' && !inDec) {
      inDec = true;
      // A section such as ".00" has no place for the integer part, so it goes out before the
      // point: 12.5 gives 12.50.
      if (!intEmitted && info.intPH == 0) {
        for (int j = 0; j < L; ++j) emitInt(j);
        intEmitted = true;
      }
      // The separator goes when no decimals remain: "0.##" shows 5 as "5".
      if (shownDec > 0) out.push_back(fs.DecimalSeparator);
    } else if (c == u',') {
      // Grouping marks are not shown themselves.
    } else if (IsExponentAt(s, i)) {
      if (!intEmitted && info.intPH == 0 && !inDec) {
        for (int j = 0; j < L; ++j) emitInt(j);
        intEmitted = true;
      }
      out += expText;
      // Steps over the same zeros that ScanSection counted, since expText already holds the
      // exponent's digits.
      size_t j = i + 2;
      int n = 0;
      while (j < s.size() && s[j] == u'0' && n < 4) ++j, ++n;
      i = j - 1;
      expDone = true;
    } else {
      out.push_back(c);
    }
  }
  return r;
}

// 0xA0 is the no-break space, which some locales put between groups of digits.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xA0; }

std::u16string_view Trim(std::u16string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && IsBlank(s[a])) ++a;
  while (b > a && IsBlank(s[b - 1])) --b;
  return s.substr(a, b - a);
}

// ---- FormatDateTime ----

struct DtCtx {
  // One value taken apart once, shared by a format and the formats nested in it. fs is a
  // reference, so the settings must outlive the context.
  TDateTime value;
  const TFormatSettings& fs;
  DateParts date;
  TimeParts time;
  // Counts from 1; the name tables are indexed with dow - 1.
  int dow;
};

void AppendNumber(std::u16string& out, int v, int minDigits) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < minDigits) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
  AppendAscii(out, s);
}

char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c; }

bool StartsWithNoCase(std::u16string_view s, size_t i, std::u16string_view what) {
  if (i + what.size() > s.size()) return false;
  return SameTextAscii(s.substr(i, what.size()), what);
}

// Declared ahead because FormatDay and FormatDt call each other. depth counts the nesting and ends
// it at 2.
void FormatDt(std::u16string& out, std::u16string_view f, const DtCtx& ctx, int depth);

// "m", "mm": the month's number, or the minute after an hour code (tok 'N'); "mmm", "mmmm": its name.
void FormatMonth(std::u16string& out, int cnt, char16_t tok, const DtCtx& ctx) {
  if (cnt <= 2) {
    AppendNumber(out, tok == u'N' ? ctx.time.minute : ctx.date.month, cnt);
  } else if (cnt == 3) {
    out += ctx.fs.ShortMonthNames[static_cast<size_t>(ctx.date.month - 1)];
  } else {
    out += ctx.fs.LongMonthNames[static_cast<size_t>(ctx.date.month - 1)];
  }
}

// "d", "dd": the day; "ddd", "dddd": the weekday's name; "ddddd": the short date; longer: the long date.
void FormatDay(std::u16string& out, int cnt, const DtCtx& ctx, int depth) {
  switch (cnt) {
    case 1:
    case 2:
      AppendNumber(out, ctx.date.day, cnt);
      break;
    case 3:
      out += ctx.fs.ShortDayNames[static_cast<size_t>(ctx.dow - 1)];
      break;
    case 4:
      out += ctx.fs.LongDayNames[static_cast<size_t>(ctx.dow - 1)];
      break;
    case 5:
      // The settings' short date format may itself hold "ddddd" or "c". Without the depth limit
      // such a format would expand itself without end; at the limit the code writes nothing.
      if (depth < 2) FormatDt(out, ctx.fs.ShortDateFormat, ctx, depth + 1);
      break;
    default:
      if (depth < 2) FormatDt(out, ctx.fs.LongDateFormat, ctx, depth + 1);
      break;
  }
}

// The 12-hour clock when a morning/afternoon code follows from `from` before the next hour code.
bool TwelveHourClockFollows(std::u16string_view f, size_t from) {
  // The first unquoted "a" after the hour decides: "h:nn am/pm" uses the 12-hour clock and "h:nn"
  // does not. A later hour code ends the search, so each hour code is judged by what follows it.
  char16_t q = 0;
  for (size_t j = from; j < f.size(); ++j) {
    const char16_t x = f[j];
    if (q) {
      if (x == q) q = 0;
      continue;
    }
    if (x == u'"' || x == u'\'') {
      q = x;
    } else if (x == u'a' || x == u'A') {
      return StartsWithNoCase(f, j, u"am/pm") || StartsWithNoCase(f, j, u"a/p") ||
             StartsWithNoCase(f, j, u"ampm");
    } else if (x == u'h' || x == u'H') {
      return false;
    }
  }
  return false;
}

void FormatHour(std::u16string& out, int cnt, bool use12, const DtCtx& ctx) {
  int h = ctx.time.hour;
  if (use12) {
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    h %= 12;
    if (h == 0) h = 12;
  }
  AppendNumber(out, h, cnt > 2 ? 2 : cnt);
}

// "am/pm", "a/p" (the letters as written) and "ampm" (the settings' texts); any other "a" as it is.
void FormatAmPm(std::u16string& out, std::u16string_view f, size_t& i, const DtCtx& ctx) {
  const bool pm = ctx.time.hour >= 12;
  if (StartsWithNoCase(f, i, u"am/pm")) {
    // Copies the two letters from the format itself, so "AM/PM" and "am/pm" each keep their case;
    // the afternoon pair starts three characters on.
    out.append(f.substr(pm ? i + 3 : i, 2));
    i += 5;
  } else if (StartsWithNoCase(f, i, u"a/p")) {
    out.push_back(f[pm ? i + 2 : i]);
    i += 3;
  } else if (StartsWithNoCase(f, i, u"ampm")) {
    out += pm ? ctx.fs.TimePMString : ctx.fs.TimeAMString;
    i += 4;
  } else {
    out.push_back(f[i]);
    ++i;
  }
}

// Text in quotes, copied without them; an unclosed quote runs to the end.
void AppendQuoted(std::u16string& out, std::u16string_view f, size_t& i) {
  const char16_t quote = f[i];
  size_t j = i + 1;
  while (j < f.size() && f[j] != quote) ++j;
  out.append(f.substr(i + 1, j - i - 1));
  // Steps past the closing quote if there is one. The caller's loop goes on from i.
  i = j < f.size() ? j + 1 : j;
}

// Walks the format, and each case must move i forward or the loop would not end. Letters without a
// meaning and other characters are copied as they are.
void FormatDt(std::u16string& out, std::u16string_view f, const DtCtx& ctx, int depth) {
  const TFormatSettings& fs = ctx.fs;
  char16_t lastToken = 0;
  size_t i = 0;
  const size_t n = f.size();
  // Measures the run of one letter in either case and moves i past it. The length selects the
  // form, as in "d" against "dddd".
  auto countOf = [&](char16_t up) {
    size_t j = i;
    while (j < n && Upper(f[j]) == up) ++j;
    int c = static_cast<int>(j - i);
    i = j;
    return c;
  };
  while (i < n) {
    char16_t c = f[i];
    char16_t tok = Upper(c);
    if (tok >= u'A' && tok <= u'Z') {
      // In "hh:mm" the "m" means minutes. Only letters outside quotes update lastToken, so
      // separators between the two do not matter, while another code in between, as in "hh:ss mm",
      // makes it the month again.
      if (tok == u'M' && lastToken == u'H') tok = u'N';
      lastToken = tok;
    }
    switch (Upper(c)) {
      case u'Y': {
        const int cnt = countOf(u'Y');
        // "y" and "yy" give the last two digits of the year, longer runs at least four.
        AppendNumber(out, cnt <= 2 ? ctx.date.year % 100 : ctx.date.year, cnt <= 2 ? 2 : 4);
        break;
      }
      case u'M': {
        const int cnt = countOf(u'M');
        FormatMonth(out, cnt, tok, ctx);
        break;
      }
      case u'D': {
        const int cnt = countOf(u'D');
        FormatDay(out, cnt, ctx, depth);
        break;
      }
      case u'H': {
        const int cnt = countOf(u'H');
        FormatHour(out, cnt, TwelveHourClockFollows(f, i), ctx);
        break;
      }
      case u'N': {
        const int cnt = countOf(u'N');
        AppendNumber(out, ctx.time.minute, cnt > 2 ? 2 : cnt);
        break;
      }
      case u'S': {
        const int cnt = countOf(u'S');
        AppendNumber(out, ctx.time.second, cnt > 2 ? 2 : cnt);
        break;
      }
      case u'Z': {
        const int cnt = countOf(u'Z');
        // A single "z" is written without padding, so 7 ms is "7"; longer runs give "007".
        AppendNumber(out, ctx.time.millisecond, cnt > 1 ? 3 : 1);
        break;
      }
      case u'T': {
        const int cnt = countOf(u'T');
        if (depth < 2) FormatDt(out, cnt == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, ctx, depth + 1);
        break;
      }
      case u'C':
        countOf(u'C');
        // Short date, a blank and the long time; the time is written even at midnight.
        if (depth < 2) {
          FormatDt(out, fs.ShortDateFormat, ctx, depth + 1);
          out.push_back(u' ');
          FormatDt(out, fs.LongTimeFormat, ctx, depth + 1);
        }
        break;
      case u'A':
        FormatAmPm(out, f, i, ctx);
        break;
      case u'/':
        // A zero character in the settings stands for no separator and is left out.
        if (fs.DateSeparator) out.push_back(fs.DateSeparator);
        ++i;
        break;
      case u':':
        if (fs.TimeSeparator) out.push_back(fs.TimeSeparator);
        ++i;
        break;
      case u'"':
      case u'\'':
        AppendQuoted(out, f, i);
        break;
      default:
        out.push_back(c);
        ++i;
        break;
    }
  }
}

// ---- Date scanning ----

struct Scanner {
  // A cursor over the text being read. Number and Char skip blanks first, and they leave those
  // blanks skipped even when they fail, so callers that need the old place save i themselves.
  std::u16string_view s;
  size_t i = 0;
  void Blanks() {
    while (i < s.size() && IsBlank(s[i])) ++i;
  }
  bool Number(int& v, int& digits) {
    Blanks();
    size_t j = i;
    int64_t r = 0;
    while (j < s.size() && s[j] >= u'0' && s[j] <= u'9' && j - i < 9) r = r * 10 + (s[j++] - u'0');
    if (j == i) return false;
    // Nine digits fit an int. A longer run is refused as a whole instead of being split into two
    // numbers.
    if (j < s.size() && s[j] >= u'0' && s[j] <= u'9') return false;
    digits = static_cast<int>(j - i);
    v = static_cast<int>(r);
    i = j;
    return true;
  }
  bool Char(char16_t c) {
    Blanks();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  bool AtEnd() {
    Blanks();
    return i >= s.size();
  }
};

enum class DateOrder { MDY, DMY, YMD };

// Takes the order of day, month and year from the first such letter in the short date format;
// month first when there is none.
DateOrder OrderOf(std::u16string_view f) {
  for (char16_t c : f) {
    switch (Upper(c)) {
      case u'Y':
        return DateOrder::YMD;
      case u'M':
        return DateOrder::MDY;
      case u'D':
        return DateOrder::DMY;
      default:
        break;
    }
  }
  return DateOrder::MDY;
}

// Reads two or three numbers with the date separator between them. On failure the cursor returns
// to the start, so the caller can try the text as something else.
bool ScanDate(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
  int n1, n2, n3 = 0, l1, l2, l3 = 0;
  const size_t start = sc.i;
  if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2)) {
    sc.i = start;
    return false;
  }
  bool three = false;
  const size_t mark = sc.i;
  // The third number is optional. A separator with no number after it is given back and stays
  // unread.
  if (sc.Char(fs.DateSeparator)) {
    if (sc.Number(n3, l3))
      three = true;
    else
      sc.i = mark;
  }
  const DateOrder order = OrderOf(fs.ShortDateFormat);
  int y, m, d, yl;
  const int currentYear = DecodeDate(Today()).year;
  // Two numbers are a day and a month of the current year. Formats that begin with the year give
  // the month first.
  if (!three) {
    y = currentYear;
    yl = 4;
    if (order == DateOrder::DMY) {
      d = n1, m = n2;
    } else {
      m = n1, d = n2;
    }
  } else {
    switch (order) {
      case DateOrder::MDY:
        m = n1, d = n2, y = n3, yl = l3;
        break;
      case DateOrder::DMY:
        d = n1, m = n2, y = n3, yl = l3;
        break;
      default:
        y = n1, yl = l1, m = n2, d = n3;
        break;
    }
  }
  // Places a two-digit year in the hundred years that start at base. With the current year 2024
  // and a window of 50, base is 1974: 80 becomes 1980, and 30 becomes 1930, which is below base,
  // so 2030. A year typed with more digits, such as 0080, is taken as it is.
  if (yl <= 2 && y <= 99) {
    const int base = currentYear - fs.TwoDigitYearCenturyWindow;
    y += base / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
  }
  if (!TryEncodeDate(y, m, d, out)) {
    sc.i = start;
    return false;
  }
  return true;
}

bool MatchWord(Scanner& sc, std::u16string_view w) {
  // An empty word would match everywhere, and with an empty morning text in the settings each time
  // would read as AM.
  if (w.empty()) return false;
  sc.Blanks();
  if (StartsWithNoCase(sc.s, sc.i, w)) {
    sc.i += w.size();
    return true;
  }
  return false;
}

// Reads an hour with optional minutes, seconds, fraction and morning or afternoon text. Any
// failure puts the cursor back to where it started.
bool ScanTime(Scanner& sc, TDateTime& out, const TFormatSettings& fs) {
  const size_t start = sc.i;
  int h, m = 0, s = 0, ms = 0, l;
  auto fail = [&] {
    sc.i = start;
    return false;
  };
  if (!sc.Number(h, l)) return fail();
  bool hasMinutes = false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(m, l)) return fail();
    hasMinutes = true;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, l)) return fail();
      if (sc.i < sc.s.size() && sc.s[sc.i] == fs.DecimalSeparator) {
        ++sc.i;
        // The digits are a fraction of a second and are scaled to three places: ".5" becomes 500
        // ms, and ".1239" is cut to 123.
        if (!sc.Number(ms, l)) return fail();
        while (l > 3) ms /= 10, --l;
        while (l < 3) ms *= 10, ++l;
      }
    }
  }
  int ampm = 0;  // 1 = AM, 2 = PM
  // The settings' own text is tried first; "AM" and "PM" are accepted beside it in any language.
  if (MatchWord(sc, fs.TimeAMString) || MatchWord(sc, u"AM"))
    ampm = 1;
  else if (MatchWord(sc, fs.TimePMString) || MatchWord(sc, u"PM"))
    ampm = 2;
  // A number alone is not a time: "14" is refused, "14:00" and "2 PM" are read.
  if (!hasMinutes && ampm == 0) return fail();
  if (ampm) {
    if (h < 1 || h > 12) return fail();
    // 12 AM is hour 0, 12 PM stays 12, and 2 PM becomes 14.
    if (ampm == 1 && h == 12) h = 0;
    if (ampm == 2 && h < 12) h += 12;
  }
  if (!TryEncodeTime(h, m, s, ms, out)) return fail();
  return true;
}

}  // namespace

// Picks the section for positive, negative or zero values, in that order, and formats the absolute
// value with it. A missing or empty second or third section falls back to the first.
std::u16string FormatFloat(std::u16string_view format, double value, const TFormatSettings& fs) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (format.empty()) return GeneralFloat(value, fs.DecimalSeparator);
  auto sections = SplitSections(format);
  auto has = [&](size_t k) { return sections.size() > k && !sections[k].empty(); };
  size_t sec = value > 0 ? 0 : value < 0 ? 1 : 2;
  bool minus = false;
  // The first section knows nothing of the sign, so a minus is added later. A negative section
  // writes its own marks: "0;(0)" shows -5 as (5).
  if (sec == 1 && !has(1)) sec = 0, minus = true;
  if (sec == 2 && !has(2)) sec = 0;
  Rendered r = FormatSection(sections[sec], std::fabs(value), fs);
  // Known only after rounding: -0.001 with "0.00" must read 0.00, not -0.00, so the section is
  // chosen again.
  if (r.zero && value != 0) {
    // A value that rounds to zero shows as zero.
    minus = false;
    if (has(2))
      r = FormatSection(sections[2], 0.0, fs);
    else if (sec != 0)
      r = FormatSection(sections[0], 0.0, fs);
  }
  if (minus) r.text.insert(r.text.begin(), u'-');
  return r.text;
}

std::u16string FormatDateTime(std::u16string_view format, TDateTime value, const TFormatSettings& fs) {
  DtCtx ctx{value, fs, DecodeDate(value), DecodeTime(value), DayOfWeek(value)};
  std::u16string out;
  FormatDt(out, format.empty() ? std::u16string_view(u"c") : format, ctx, 0);
  return out;
}

std::u16string FloatToStr(double value, const TFormatSettings& fs) {
  return GeneralFloat(value, fs.DecimalSeparator);
}

std::u16string FloatToStrInvariant(double value) { return GeneralFloat(value, u'.'); }

// Copies the text into plain ASCII with "." as the point, checking its form on the way, and lets
// from_chars compute the value. Group separators are refused unless the settings use the same
// character as the decimal separator.
bool TryStrToFloat(std::u16string_view text, double& out, const TFormatSettings& fs) {
  std::u16string_view t = Trim(text);
  std::string a;
  size_t i = 0;
  const size_t n = t.size();
  if (i < n && (t[i] == u'+' || t[i] == u'-')) {
    // A plus is left out of the copy because from_chars does not accept one in front.
    if (t[i] == u'-') a.push_back('-');
    ++i;
  }
  int digits = 0;
  while (i < n && t[i] >= u'0' && t[i] <= u'9') a.push_back(static_cast<char>(t[i++])), ++digits;
  if (i < n && t[i] == fs.DecimalSeparator) {
    a.push_back('.');
    ++i;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') a.push_back(static_cast<char>(t[i++])), ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
  if (digits == 0) return false;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    a.push_back('e');
    ++i;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) a.push_back(static_cast<char>(t[i++]));
    int ed = 0;
    while (i < n && t[i] >= u'0' && t[i] <= u'9') a.push_back(static_cast<char>(t[i++])), ++ed;
    // "1e" is refused here.
    if (ed == 0) return false;
  }
  if (i != n) return false;
  double v = 0;
  auto r = std::from_chars(a.data(), a.data() + a.size(), v);
  if (r.ec != std::errc() || r.ptr != a.data() + a.size()) {
    if (r.ec != std::errc::result_out_of_range) return false;
    // Underflow reads as zero; overflow is refused. The C locale reads the text whatever locale the
    // process runs in (strtod alone would stop at "." where the decimal separator is ",").
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!cLocale) return false;
    double probe = strtod_l(a.c_str(), nullptr, cLocale);
    if (std::isinf(probe)) return false;
    v = probe;
  }
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

double StrToFloat(std::u16string_view text, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(text, v, fs))
    throw EConvertError("'" + Utf16ToUtf8(text) + "' is not a valid floating point value");
  return v;
}

namespace {

template <class Char>
TDigitRun ReadDigitsOf(std::basic_string_view<Char> text, size_t at) {
  // Reads the run of digits that starts at at; Count is 0 when there is none or at lies past the
  // end. After an overflow the loop goes on counting, so the caller can still step over the whole
  // run, and Value stays at INT64_MAX.
  TDigitRun r;
  constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
  uint64_t v = 0;
  for (size_t i = at; i < text.size() && text[i] >= Char('0') && text[i] <= Char('9'); ++i, ++r.Count) {
    const auto d = static_cast<uint64_t>(text[i] - Char('0'));
    // Tests before multiplying, so v * 10 + d cannot pass the maximum.
    if (r.Overflow || v > (kMax - d) / 10) {
      r.Overflow = true;
      continue;
    }
    v = v * 10 + d;
  }
  r.Value = r.Overflow ? INT64_MAX : static_cast<int64_t>(v);
  return r;
}

}  // namespace

TDigitRun ReadDigits(std::u16string_view text, size_t at) { return ReadDigitsOf(text, at); }
TDigitRun ReadDigits(std::string_view text, size_t at) { return ReadDigitsOf(text, at); }

bool TryStrToInt(std::u16string_view text, int64_t& out) {
  std::u16string_view t = Trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) neg = t[i++] == u'-';
  if (i >= t.size()) return false;
  uint64_t v = 0;
  // The negative range reaches one further, which lets "-9223372036854775808" be read.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  for (; i < t.size(); ++i) {
    char16_t c = t[i];
    if (c < u'0' || c > u'9') return false;
    const uint64_t d = static_cast<uint64_t>(c - u'0');
    // At the positive limit v is 922337203685477580: a final 7 still fits, and an 8 is refused.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negates in unsigned arithmetic, since the lowest value has no positive counterpart in int64_t.
  out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

int64_t StrToInt(std::u16string_view text) {
  int64_t v;
  if (!TryStrToInt(text, v)) throw EConvertError("'" + Utf16ToUtf8(text) + "' is not a valid integer value");
  return v;
}

std::u16string IntToStr(int64_t value) {
  std::u16string out;
  AppendAscii(out, std::to_string(value));
  return out;
}

bool TryStrToDate(std::u16string_view text, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc{text};
  TDateTime d;
  // The whole text must be used up; anything but blanks after the date refuses it.
  if (!ScanDate(sc, d, fs) || !sc.AtEnd()) return false;
  out = d;
  return true;
}

bool TryStrToTime(std::u16string_view text, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc{text};
  TDateTime t;
  if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
  out = t;
  return true;
}

// Accepts a date, a date followed by a time, or a time alone. Once a date has been read, a rest
// that is not a time refuses the text.
bool TryStrToDateTime(std::u16string_view text, TDateTime& out, const TFormatSettings& fs) {
  Scanner sc{text};
  TDateTime d = 0, t = 0;
  if (ScanDate(sc, d, fs)) {
    if (sc.AtEnd()) {
      out = d;
      return true;
    }
    if (!ScanTime(sc, t, fs) || !sc.AtEnd()) return false;
    // Before day zero the fraction still counts as time of day by its size, so it is taken away:
    // day -2 at 06:00 (0.25) is -2.25. Adding it would give -1.75, which belongs to another day.
    out = d < 0 ? d - t : d + t;
    return true;
  }
  return TryStrToTime(text, out, fs);
}

std::u16string DateToStr(TDateTime value, const TFormatSettings& fs) {
  // Five letters select the settings' short date format.
  return FormatDateTime(u"ddddd", value, fs);
}

std::u16string TimeToStr(TDateTime value, const TFormatSettings& fs) {
  // Two letters select the long time format; a single "t" would give the short one.
  return FormatDateTime(u"tt", value, fs);
}

std::u16string DateTimeToStr(TDateTime value, const TFormatSettings& fs) {
  return FormatDateTime(u"c", value, fs);
}

}  // namespace rtl
