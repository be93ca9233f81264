#include "xls_compact/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace xls_compact {

namespace {

constexpr std::u16string_view kNoRoom = u"###################";

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool IsLiteralChar(char16_t c) {
  switch (c) {
    case u' ':
    case u'!':
    case u'$':
    case u'&':
    case u'\'':
    case u'(':
    case u')':
    case u'<':
    case u'=':
    case u'>':
    case u'^':
    case u'{':
    case u'}':
    case u'~':
    case 0x00B4:
      return true;
    default:
      return false;
  }
}

bool IsDateTimeChar(char16_t c) {
  switch (UpperAscii(c)) {
    case u'.':
    case u'/':
    case u':':
    case u'A':
    case u'C':
    case u'D':
    case u'H':
    case u'M':
    case u'N':
    case u'P':
    case u'Q':
    case u'S':
    case u'T':
    case u'W':
    case u'Y':
    case u'\\':
      return true;
    default:
      return false;
  }
}

bool IsNumberChar(char16_t c) {
  switch (c) {
    case u'"':
    case u'#':
    case u'%':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'0':
    case u'?':
    case u'E':
    case u'e':
    case u'\\':
      return true;
    default:
      return false;
  }
}

struct TColorName {
  std::u16string_view Name;
  uint32_t Value;
};

constexpr std::array<TColorName, 8> kColors{{{u"Black", 0x000000},
                                             {u"Cyan", 0xFFFF00},
                                             {u"Blue", 0xFF0000},
                                             {u"Green", 0x008000},
                                             {u"Magenta", 0xFF00FF},
                                             {u"Red", 0x0000FF},
                                             {u"White", 0xFFFFFF},
                                             {u"Yellow", 0x00FFFF}}};

// A known colour "[Name]" at the start of the section: its length, else 0.
size_t LeadingColor(std::u16string_view section, uint32_t& value) {
  if (section.empty() || section[0] != u'[') return 0;
  const size_t close = section.find(u']');
  if (close == std::u16string_view::npos) return 0;
  const std::u16string_view name = section.substr(1, close - 1);
  for (const TColorName& c : kColors) {
    if (c.Name == name) {
      value = c.Value;
      return close + 1;
    }
  }
  return 0;
}

// A condition "[op number]" starting at the "[" of pos, parsed: its operator (an index into kOps) and
// number; false when it is none.
constexpr std::array<std::u16string_view, 6> kOps{u"<=", u"<>", u">=", u"<", u"=", u">"};

struct TParsedCondition {
  bool Present = false;
  uint8_t Op = 0;
  double Number = 0;
};

bool ParseCondition(std::u16string_view f, size_t pos, TParsedCondition& parsed) {
  const size_t close = f.find(u']', pos);
  if (close == std::u16string_view::npos) return false;
  std::u16string_view body = f.substr(pos + 1, close - pos - 1);
  for (size_t k = 0; k < kOps.size(); ++k) {
    const std::u16string_view op = kOps[k];
    if (body.substr(0, op.size()) != op) continue;
    double v = 0;
    if (!TryValToFloat(body.substr(op.size()), v)) return false;
    parsed = TParsedCondition{true, static_cast<uint8_t>(k), v};
    return true;
  }
  return false;
}

// The parsed condition judged for the value x.
TResultCondition EvaluateCondition(const TParsedCondition& p, double x) {
  TResultCondition c;
  if (!p.Present) return c;
  const double v = p.Number;
  bool holds = false;
  c.Assigned = true;
  switch (p.Op) {
    case 0:  // <=
      holds = x <= v;
      c.SupressNeg = v <= 0;
      c.SupressNegComp = true;
      break;
    case 1:  // <>
      holds = x != v;
      c.SupressNegComp = true;
      break;
    case 2:  // >=
      holds = x >= v;
      c.SupressNegComp = v <= 0;
      break;
    case 3:  // <
      holds = x < v;
      c.SupressNeg = v <= 0;
      c.SupressNegComp = true;
      break;
    case 4:  // =
      holds = x == v;
      c.SupressNeg = true;
      break;
    default:  // >
      holds = x > v;
      c.SupressNegComp = v <= 0;
      break;
  }
  c.Complement = !holds;
  return c;
}

// Splits the format into at most four sections with the (last readable) condition of each.
void SplitParsedSections(std::u16string_view f, std::vector<std::u16string_view>& sections,
                         std::array<TParsedCondition, 4>& conds) {
  sections.clear();
  conds = {};
  bool quoted = false;
  size_t start = 0;
  size_t i = 0;
  const size_t n = f.size();
  while (i < n) {
    const char16_t c = f[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (quoted) {
      ++i;
      continue;
    }
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'[') {
      if (i + 2 < n) {
        TParsedCondition cond;
        if (ParseCondition(f, i, cond)) conds[sections.size()] = cond;
      }
      const size_t close = f.find(u']', i);
      i = close == std::u16string_view::npos ? n : close + 1;
      continue;
    }
    if (c == u';') {
      sections.push_back(f.substr(start, i - start));
      start = i + 1;
      ++i;
      if (sections.size() == 4) return;
      continue;
    }
    ++i;
  }
  sections.push_back(f.substr(std::min(start, n)));
}

// Splits the format into at most four sections and reads their conditions for the value.
void SplitSections(std::u16string_view f, double x, std::vector<std::u16string_view>& sections,
                   std::array<TResultCondition, 4>& conds) {
  std::array<TParsedCondition, 4> parsed;
  SplitParsedSections(f, sections, parsed);
  for (size_t k = 0; k < 4; ++k) conds[k] = EvaluateCondition(parsed[k], x);
}

// The section for the value (0-based) and whether the minus sign is suppressed.
size_t ChooseSection(double x, size_t n, const std::array<TResultCondition, 4>& conds, bool& suppress) {
  suppress = false;
  for (size_t s = 0; s < n && s < 4; ++s) {
    if (conds[s].Assigned && !conds[s].Complement) {
      suppress = conds[s].SupressNeg;
      return s;
    }
  }
  if (!conds[0].Assigned && (x > 0 || n == 1 || (x == 0 && n <= 2))) return 0;
  if (!conds[1].Assigned && (x < 0 || n <= 2)) {
    suppress = (n == 2 && conds[0].Assigned) ? conds[0].SupressNegComp : true;
    return 1;
  }
  return conds[2].Assigned ? 3 : 2;
}

// Whether the section holds the text placeholder "@" (outside quotes, brackets and escapes).
bool HoldsTextPlaceholder(std::u16string_view section) {
  for (size_t i = 0; i < section.size(); ++i) {
    const char16_t c = section[i];
    if (c == u'@') return true;
    if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'"') {
      while (++i < section.size() && section[i] != u'"') {
      }
    } else if (c == u'[') {
      while (++i < section.size() && section[i] != u']') {
      }
    }
  }
  return false;
}

// The sections that show numbers: a later section among the first three that holds "@" is the text
// section, and numbers never take it or the sections after it ("0.00;@" shows -1 as -1.00).
size_t NumberSectionCount(const std::vector<std::u16string_view>& sections) {
  for (size_t k = 1; k < sections.size() && k < 3; ++k)
    if (HoldsTextPlaceholder(sections[k])) return k;
  return sections.size();
}

std::u16string PlainNumber(double x) { return rtl::FloatToStr(x); }

struct TRenderState {
  double X = 0;
  bool Dates1904 = false;
  bool HasDate = false;
  bool HasTime = false;
  bool AfterHours = false;
  const rtl::TFormatSettings* DateSettings = nullptr;
};

// Handlers of one pass; each returns the new position (unchanged when it does not apply).
size_t CurrencyTag(std::u16string_view s, size_t p, std::u16string& out) {
  if (p + 3 >= s.size() || s[p] != u'[' || s[p + 1] != u'$') return p;
  size_t i = p + 2;
  while (i < s.size() && s[i] != u'-' && s[i] != u']') out += s[i++];
  while (i < s.size() && s[i] != u']') ++i;
  return i < s.size() ? i + 1 : i;
}

// An elapsed-time bracket "[h]", "[mm]", "[ss]" at p: its end, its factor (units per day) and digits.
size_t ParseElapsed(std::u16string_view s, size_t p, double& factor, size_t& digits) {
  if (p >= s.size() || s[p] != u'[' || p + 1 >= s.size()) return p;
  const char16_t letter = UpperAscii(s[p + 1]);
  if (letter != u'H' && letter != u'M' && letter != u'S') return p;
  size_t i = p + 1;
  while (i < s.size() && UpperAscii(s[i]) == letter) ++i;
  if (i >= s.size() || s[i] != u']') return p;
  digits = i - p - 1;
  factor = letter == u'H' ? 24.0 : letter == u'M' ? 1440.0 : 86400.0;
  return i + 1;
}

void AppendElapsed(double x, double factor, size_t digits, std::u16string& out) {
  // The value is read to the millisecond first, so that 2.675 days are 3852 minutes and not the
  // 3851.9999... that the product in binary gives.
  constexpr double kMsPerDay = 86400000.0;
  const double v = std::trunc(std::round(x * kMsPerDay) / (kMsPerDay / factor));
  if (std::isfinite(v) && std::fabs(v) < 1e15) {
    const long long whole = static_cast<long long>(v);
    std::string d = std::to_string(whole < 0 ? -whole : whole);
    if (d.size() < digits) d.insert(0, digits - d.size(), '0');
    if (whole < 0) out += u'-';
    for (char c : d) out += static_cast<char16_t>(c);
  } else {
    out += u"##";
  }
}

size_t ElapsedTime(std::u16string_view s, size_t p, TRenderState& st, std::u16string& out) {
  double factor = 0;
  size_t digits = 0;
  const size_t i = ParseElapsed(s, p, factor, digits);
  if (i == p) return p;
  AppendElapsed(st.X, factor, digits, out);
  st.HasTime = true;
  st.AfterHours = true;
  return i;
}

size_t OtherBracket(std::u16string_view s, size_t p, std::u16string& out) {
  if (p >= s.size() || s[p] != u'[') return p;
  size_t i = p + 1;
  if (i < s.size() && s[i] == u'$') {
    ++i;
    while (i < s.size() && s[i] != u'-' && s[i] != u']') out += s[i++];
  }
  while (i < s.size() && s[i] != u']') ++i;
  return i < s.size() ? i + 1 : i;
}

size_t OneLiteral(std::u16string_view s, size_t p, std::u16string& out) {
  if (p >= s.size()) return p;
  const char16_t c = s[p];
  if (IsLiteralChar(c)) {
    out += c;
    return p + 1;
  }
  if (c == u'\\' || c == u'*') {
    if (p + 1 < s.size()) out += s[p + 1];
    return std::min(p + 2, s.size());
  }
  if (c == u'_') {
    out += u' ';
    return std::min(p + 2, s.size());
  }
  if (c == u'"') {
    size_t i = p + 1;
    while (i < s.size() && s[i] != u'"') out += s[i++];
    return i < s.size() ? i + 1 : i;
  }
  return p;
}

// A character taken as it is into a run-time pattern.
void AppendQuoted(std::u16string& pattern, char16_t c) {
  const char16_t q = c == u'"' ? u'\'' : u'"';
  pattern += q;
  pattern += c;
  pattern += q;
}

// Fractions of a second: "." and zeros right after the seconds ("ss.00"); their end, or p.
size_t SecondFractionAt(std::u16string_view s, size_t p) {
  if (p == 0 || p + 1 >= s.size() || s[p] != u'.' || UpperAscii(s[p - 1]) != u'S' || s[p + 1] != u'0')
    return p;
  size_t i = p + 1;
  while (i < s.size() && s[i] == u'0') ++i;
  return i;
}

// The tenths, hundredths or thousandths of the second of the value (digits places), after the decimal
// separator; the seconds before them are the run-time's, which reads a time to the millisecond.
void AppendSecondFraction(double x, size_t places, char16_t separator, std::u16string& out) {
  out += separator;
  int ms = rtl::DecodeTime(x).millisecond;
  for (size_t k = 0; k < places; ++k) {
    if (k < 3) {
      out += static_cast<char16_t>(u'0' + ms / 100);
      ms = ms % 100 * 10;
    } else {
      out += u'0';
    }
  }
}

size_t SecondFraction(std::u16string_view s, size_t p, const TRenderState& st, std::u16string& out) {
  const size_t i = SecondFractionAt(s, p);
  if (i != p) AppendSecondFraction(st.X, i - p - 1, st.DateSettings->DecimalSeparator, out);
  return i;
}

// The run-time pattern of the date-time run at p (its end; p when there is none), noting in st the
// date and time parts it uses.
size_t DateTimePattern(std::u16string_view s, size_t p, TRenderState& st, std::u16string& pattern) {
  size_t i = p;
  while (i < s.size() && IsDateTimeChar(s[i])) {
    const char16_t c = s[i];
    const char16_t u = UpperAscii(c);
    if (c == u'\\') {
      if (i + 1 < s.size()) AppendQuoted(pattern, s[i + 1]);
      i += 2;
      continue;
    }
    if (SecondFractionAt(s, i) > i) break;  // fractions of a second follow: a part of their own
    if (u == u'A' && i + 5 <= s.size() && UpperAscii(s[i + 1]) == u'M' && s[i + 2] == u'/' &&
        UpperAscii(s[i + 3]) == u'P' && UpperAscii(s[i + 4]) == u'M') {
      pattern += u"ampm";
      st.HasTime = true;
      if (!st.AfterHours) st.HasDate = true;  // its M counts as a month letter
      i += 5;
      continue;
    }
    switch (u) {
      case u'C':
      case u'D':
      case u'Y':
        st.HasDate = true;
        pattern += c;
        ++i;
        break;
      case u'H':
        st.HasTime = true;
        st.AfterHours = true;
        pattern += c;
        ++i;
        break;
      case u'N':
      case u'S':
        st.HasTime = true;
        pattern += c;
        ++i;
        break;
      case u'M':
        if (st.AfterHours) {
          while (i < s.size() && UpperAscii(s[i]) == u'M') {
            pattern += u'n';
            ++i;
          }
          st.AfterHours = false;
          st.HasTime = true;
        } else {
          st.HasDate = true;
          pattern += c;
          ++i;
        }
        break;
      default:
        pattern += c;
        ++i;
        break;
    }
  }
  return i;
}

size_t DateTimeRun(std::u16string_view s, size_t p, TRenderState& st, std::u16string& out) {
  std::u16string pattern;
  const size_t i = DateTimePattern(s, p, st, pattern);
  if (i == p) return p;
  out += FormatDateTimeSafe(pattern, st.X, st.Dates1904, *st.DateSettings);
  return i;
}

// The run-time pattern of the number run at p (its end; p when there is none) and how many times
// the value is multiplied by 100. A run without a digit placeholder ("-" or ", " between date parts)
// shows no number: literal gets its characters as they show, and digits tells which case it is.
size_t NumberPattern(std::u16string_view s, size_t p, std::u16string& pattern, int& percents,
                     std::u16string& literal, bool& digits) {
  size_t i = p;
  percents = 0;
  digits = false;
  while (i < s.size() && IsNumberChar(s[i])) {
    const char16_t c = s[i];
    if (c == u'%') {
      ++percents;
      pattern += c;
      literal += c;
      ++i;
    } else if (c == u'\\' || c == u'*') {
      if (i + 1 < s.size()) {
        AppendQuoted(pattern, s[i + 1]);
        literal += s[i + 1];
      }
      i += 2;
    } else if (c == u'?') {
      pattern += u'#';
      digits = true;
      ++i;
    } else if (c == u'"' && i > p) {
      ++i;
      while (i < s.size() && s[i] != u'"') {
        if (s[i] != u'\\') {
          pattern += s[i];
          literal += s[i];
        }
        ++i;
      }
      if (i < s.size()) ++i;
    } else {
      if (c == u'0' || c == u'#') digits = true;
      pattern += c;
      literal += c;
      ++i;
    }
  }
  return std::min(i, s.size());
}

// ---- fractions

// A fraction "# ?/?", "?/??", "# ??/100": an optional whole part and the blanks after it, the numerator,
// "/" and the denominator, given by placeholders ("#", "0", "?") or written as a number.
struct TFractionPattern {
  std::u16string Whole, Gap, Numerator, Denominator;
  double Fixed = 0;  // a denominator written as a number (Denominator holds its digits)
};

bool IsPlaceholder(char16_t c) { return c == u'#' || c == u'0' || c == u'?'; }

// The fraction at p: its end, or p when there is none there.
size_t ParseFraction(std::u16string_view s, size_t p, TFractionPattern& f) {
  const size_t n = s.size();
  auto run = [&](size_t i) {
    while (i < n && IsPlaceholder(s[i])) ++i;
    return i;
  };
  TFractionPattern r;
  const size_t a = run(p);
  if (a == p || a >= n) return p;
  size_t i = a;
  if (s[i] == u'/') {
    r.Numerator = std::u16string(s.substr(p, a - p));
  } else {
    size_t g = i;
    while (g < n && s[g] == u' ') ++g;
    const size_t b = run(g);
    if (g == i || b == g || b >= n || s[b] != u'/') return p;
    r.Whole = std::u16string(s.substr(p, a - p));
    r.Gap = std::u16string(s.substr(i, g - i));
    r.Numerator = std::u16string(s.substr(g, b - g));
    i = b;
  }
  ++i;  // the slash
  size_t d = run(i);
  if (d > i) {
    if (d - i > 15) return p;
    r.Denominator = std::u16string(s.substr(i, d - i));
  } else {
    while (d < n && d - i < 15 && s[d] >= u'0' && s[d] <= u'9') ++d;
    if (d == i) return p;
    r.Denominator = std::u16string(s.substr(i, d - i));
    for (char16_t c : r.Denominator) r.Fixed = r.Fixed * 10 + (c - u'0');
  }
  f = std::move(r);
  return d;
}

// The fraction nearest v (not negative) whose denominator is at most maxDen: the last convergent of
// v's continued fraction within the limit, or the largest semiconvergent after it when that is nearer.
void NearestFraction(double v, double maxDen, double& num, double& den) {
  num = 0;
  den = 1;
  if (!(v > 0) || !std::isfinite(v)) return;
  double h0 = 0, k0 = 1, h1 = 1, k1 = 0;  // the two convergents before the next
  double x = v;
  for (int step = 0; step < 64; ++step) {
    const double a = std::floor(x);
    const double h2 = a * h1 + h0, k2 = a * k1 + k0;
    if (k2 > maxDen) {
      const double j = std::floor((maxDen - k0) / k1);
      const double hs = j * h1 + h0, ks = j * k1 + k0;
      if (j >= 1 && std::fabs(v - hs / ks) < std::fabs(v - h1 / k1)) {
        num = hs;
        den = ks;
      } else {
        num = h1;
        den = k1;
      }
      return;
    }
    h0 = h1;
    k0 = k1;
    h1 = h2;
    k1 = k2;
    const double rest = x - a;
    if (!(rest > 0) || h1 / k1 == v) break;
    x = 1 / rest;
  }
  num = h1;
  den = k1;
}

// A whole number (not negative) in the places of its placeholders: digits beyond them are all shown; a
// place without a digit shows "0" for "0", a blank for "?" and nothing for "#". Places without a digit
// stand before the digits, or after them for a denominator (fractions line up at the slash).
void AppendPlaces(double value, std::u16string_view places, bool digitsFirst, std::u16string& out) {
  char buf[400];
  size_t k = 0;
  if (value >= 1) {
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 0);
    k = static_cast<size_t>(r.ptr - buf);
  }
  std::u16string pads;
  if (k < places.size()) {
    for (char16_t c : digitsFirst ? places.substr(k) : places.substr(0, places.size() - k)) {
      if (c == u'0') pads += u'0';
      if (c == u'?') pads += u' ';
    }
  }
  if (!digitsFirst) out += pads;
  for (size_t i = 0; i < k; ++i) out += static_cast<char16_t>(buf[i]);
  if (digitsFirst) out += pads;
}

bool HasDigit(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

void AppendFraction(double x, bool suppress, const TFractionPattern& f, std::u16string& out) {
  if (!std::isfinite(x)) {
    out += u"##";
    return;
  }
  double v = std::fabs(x);
  double whole = 0, num = 0, den = 1;
  const bool hasWhole = !f.Whole.empty();
  if (hasWhole) {
    whole = std::floor(v);
    v -= whole;
  }
  if (f.Fixed > 0) {
    den = f.Fixed;
    num = std::nearbyint(v * den);
  } else {
    NearestFraction(v, std::pow(10.0, static_cast<double>(f.Denominator.size())) - 1, num, den);
  }
  if (hasWhole && num >= den) {  // the fraction rounds to one: the whole part takes it
    whole += 1;
    num = 0;
  }
  if (x < 0 && !suppress) out += u'-';
  if (hasWhole) {
    std::u16string w;
    AppendPlaces(whole, f.Whole, false, w);
    if (num == 0) {
      // No fraction: the whole part, "0" for none, and blanks where the fraction would stand.
      if (!HasDigit(w)) w += u'0';
      out += w;
      out.append(f.Gap.size() + f.Numerator.size() + 1 + f.Denominator.size(), u' ');
      return;
    }
    out += w;
    out += f.Gap;
  }
  std::u16string numerator;
  AppendPlaces(num, f.Numerator, false, numerator);
  if (!HasDigit(numerator)) numerator += u'0';
  out += numerator;
  out += u'/';
  if (f.Fixed > 0)
    out += f.Denominator;
  else
    AppendPlaces(den, f.Denominator, true, out);
}

size_t FractionRun(std::u16string_view s, size_t p, bool suppress, const TRenderState& st,
                   std::u16string& out) {
  TFractionPattern f;
  const size_t i = ParseFraction(s, p, f);
  if (i != p) AppendFraction(st.X, suppress, f, out);
  return i;
}

double PercentValue(double x, int percents) {
  for (int k = 0; k < percents; ++k) x *= 100;
  return x;
}

size_t NumberRun(std::u16string_view s, size_t p, bool suppress, const TRenderState& st,
                 std::u16string& out) {
  std::u16string pattern, literal;
  int percents = 0;
  bool digits = false;
  const size_t i = NumberPattern(s, p, pattern, percents, literal, digits);
  if (i == p) return p;
  if (!digits) {
    out += literal;
    return i;
  }
  double value = PercentValue(st.X, percents);
  if (suppress && value < 0) value = -value;
  out += rtl::FormatFloat(pattern, value);
  return i;
}

// Consecutive literal items (characters, escapes, quoted texts).
size_t Literal(std::u16string_view s, size_t p, std::u16string& out) {
  while (true) {
    const size_t next = OneLiteral(s, p, out);
    if (next == p) return p;
    p = next;
  }
}

std::u16string RenderNumberSection(std::u16string_view section, bool suppress, TRenderState& st,
                                   uint32_t& color, const rtl::Variant& value) {
  uint32_t c = 0;
  size_t p = LeadingColor(section, c);
  if (p) color = c;
  std::u16string out;
  while (p < section.size()) {
    const size_t start = p;
    p = CurrencyTag(section, p, out);
    p = ElapsedTime(section, p, st, out);
    p = OtherBracket(section, p, out);
    p = Literal(section, p, out);
    p = DateTimeRun(section, p, st, out);
    p = SecondFraction(section, p, st, out);
    p = FractionRun(section, p, suppress, st, out);
    p = NumberRun(section, p, suppress, st, out);
    if (p == start) {
      if (value.Type() == rtl::VarType::Date) return VariantToText(value);
      return PlainNumber(suppress && st.X < 0 ? -st.X : st.X);
    }
  }
  return out;
}

std::u16string RenderText(const std::u16string& text, std::u16string_view format, uint32_t& color) {
  std::vector<std::u16string_view> sections;
  std::array<TResultCondition, 4> conds;
  SplitSections(format, 0, sections, conds);
  const bool fourth = sections.size() == 4;
  const std::u16string_view section = fourth ? sections[3] : sections[0];
  uint32_t c = 0;
  size_t p = LeadingColor(section, c);
  if (!fourth && section.find(u'@') == std::u16string_view::npos) {
    if (p) {
      std::u16string rest;
      for (char16_t ch : section.substr(p)) rest += UpperAscii(ch);
      if (rest.empty() || rest == u"GENERAL") color = c;
    }
    return text;
  }
  if (p) color = c;
  std::u16string out;
  while (p < section.size()) {
    const size_t start = p;
    p = OtherBracket(section, p, out);
    p = Literal(section, p, out);
    if (p < section.size() && section[p] == u'@') {
      out += text;
      ++p;
    }
    if (p == start) return text;
  }
  return out;
}

// Kinds a number format renders as numbers, with nothing of their own. Dates and Booleans are not
// among them: a date goes through the format with a date's own rules (one before the first day has
// no text), and a Boolean reads TRUE or FALSE whatever the format.
bool IsPlainNumberKind(rtl::VarType t) {
  switch (t) {
    case rtl::VarType::SmallInt:
    case rtl::VarType::Integer:
    case rtl::VarType::Int64:
    case rtl::VarType::Byte:
    case rtl::VarType::Single:
    case rtl::VarType::Double:
    case rtl::VarType::Currency:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::u16string RenderCellValue(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                               uint32_t& color, bool& hasDate, bool& hasTime,
                               const rtl::TFormatSettings* settings) {
  hasDate = false;
  hasTime = false;
  const rtl::VarType kind = value.Type();
  if (value.IsEmptyOrNull()) return {};
  if (format.empty()) return VariantToText(value);
  if (kind == rtl::VarType::String) return RenderText(value.AsString(), format, color);
  if (kind == rtl::VarType::Boolean) return value.AsBoolean() ? u"TRUE" : u"FALSE";
  const bool isDate = kind == rtl::VarType::Date;
  if (!isDate && !IsPlainNumberKind(kind)) return VariantToText(value);

  const double x = value.AsDouble();
  std::vector<std::u16string_view> sections;
  std::array<TResultCondition, 4> conds;
  SplitSections(format, x, sections, conds);
  bool suppress = false;
  const size_t numbers = NumberSectionCount(sections);
  const size_t chosen = ChooseSection(x, numbers, conds, suppress);
  if (chosen >= numbers) return std::u16string(kNoRoom);
  const std::u16string_view section = sections[chosen];

  rtl::TFormatSettings dateSettings = CachedCurrentFormatSettings();
  EnsureAmPmStrings(dateSettings);
  const rtl::TFormatSettings& longSettings = settings ? *settings : CachedCurrentFormatSettings();
  std::u16string upper;
  for (char16_t c : section) upper += UpperAscii(c);
  if (upper.find(u"[$-F800]") != std::u16string::npos) {
    hasDate = true;
    return FormatDateTimeSafe(longSettings.LongDateFormat, x, dates1904, rtl::UserFormatSettings());
  }
  if (upper.find(u"[$-F400]") != std::u16string::npos) {
    hasTime = true;
    return FormatDateTimeSafe(longSettings.LongTimeFormat, x, dates1904, rtl::UserFormatSettings());
  }
  if (isDate && x < 0) return std::u16string(kNoRoom);

  TRenderState st;
  st.X = x;
  st.Dates1904 = dates1904;
  st.DateSettings = &dateSettings;
  std::u16string out = RenderNumberSection(section, suppress, st, color, value);
  hasDate = st.HasDate;
  hasTime = st.HasTime;
  return out;
}

std::u16string FormatCellValueText(const rtl::Variant& value, std::u16string_view format, bool dates1904,
                                   uint32_t& color, const rtl::TFormatSettings* settings) {
  bool hasDate = false;
  bool hasTime = false;
  return RenderCellValue(value, format, dates1904, color, hasDate, hasTime, settings);
}

bool FormatHasDateOrTime(std::u16string_view format, bool& hasDate, bool& hasTime,
                         const rtl::TFormatSettings* settings) {
  uint32_t color = 0;
  RenderCellValue(rtl::Variant::FromInteger(10), format, false, color, hasDate, hasTime, settings);
  return hasDate || hasTime;
}

}  // namespace xls_compact

// ---- compiled cell formats ----

namespace xls_compact {

namespace {

// The date settings of date-time runs: the cached user settings with AM and PM texts.
const rtl::TFormatSettings& AmPmDateSettings() {
  static const rtl::TFormatSettings settings = [] {
    rtl::TFormatSettings s = CachedCurrentFormatSettings();
    EnsureAmPmStrings(s);
    return s;
  }();
  return settings;
}

enum class TTokenKind : uint8_t { Text, Elapsed, DateTime, SecondFraction, Number, Fraction };

struct TToken {
  TTokenKind Kind = TTokenKind::Text;
  std::u16string Text;        // the literal text or the run-time pattern
  double Factor = 0;          // elapsed times: units per day
  size_t Digits = 0;          // elapsed times: the least number of digits; fractions of a second: places
  int Percents = 0;           // numbers: times the value is multiplied by 100
  TFractionPattern Fraction;  // fractions: their parts
};

void AppendAsciiDigits(const char* p, size_t n, std::u16string& out) {
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[i])));
}

}  // namespace

struct TCompiledCellFormat::TSection {
  TParsedCondition Condition;
  bool ColorSet = false;
  uint32_t Color = 0;
  bool LongDate = false;  // "[$-F800]": the long date format
  bool LongTime = false;  // "[$-F400]": the long time format
  bool Fallback = false;  // a part the renderer does not understand: the plain value is shown
  bool HasDate = false;
  bool HasTime = false;
  std::vector<TToken> Tokens;

  void AddText(std::u16string_view t) {
    if (t.empty()) return;
    if (!Tokens.empty() && Tokens.back().Kind == TTokenKind::Text) {
      Tokens.back().Text += t;
      return;
    }
    TToken k;
    k.Text = std::u16string(t);
    Tokens.push_back(std::move(k));
  }
};

struct TCompiledCellFormat::TTextRule {
  bool ColorSet = false;
  uint32_t Color = 0;
  bool PassThrough = true;  // the text is shown as it is
  // Otherwise the pieces: literal texts, and the cell's text where At is set.
  struct TPiece {
    bool At = false;
    std::u16string Literal;
  };
  std::vector<TPiece> Pieces;
};

namespace {

// A number that is a whole number of ten-thousandths with at most fifteen significant digits: its digits
// as the fifteen-digit rounding below would give them, without the conversion. Such a number x is within
// a few units in its last binary place of m / 10^k, far closer than half a unit in its fifteenth decimal
// digit, so the rounding gives m's digits.
bool AppendShortDecimal(double x, std::u16string& out) {
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000};
  const double a = std::fabs(x);
  if (!(a >= 1e-4 && a < 1e14)) return false;
  for (int k = 0; k <= 4; ++k) {
    const double y = a * kScales[k];
    if (y >= 1e15) return false;
    // Below 1e15 the conversion to an integer is exact for a whole y.
    auto m = static_cast<uint64_t>(y);
    if (static_cast<double>(m) != y) continue;
    // The product can come out whole at a larger scale than the digits need (its rounding): the
    // fraction's trailing zeros go, so that its last digit is not 0.
    int places = k;
    while (places > 0 && m % 10 == 0) {
      m /= 10;
      --places;
    }
    const auto scale = static_cast<uint64_t>(kScales[places]);
    // The characters go into a buffer and join the text at once: one growth of the text at most.
    char digits[24];
    const auto whole = std::to_chars(digits, digits + sizeof digits, m / scale);
    char16_t shown[32];
    size_t n = 0;
    if (x < 0) shown[n++] = u'-';
    for (const char* q = digits; q < whole.ptr; ++q) shown[n++] = static_cast<char16_t>(*q);
    if (places > 0) {
      uint64_t fraction = m % scale;
      shown[n++] = rtl::UserFormatSettings().DecimalSeparator;
      n += static_cast<size_t>(places);
      for (size_t i = n; i-- > n - static_cast<size_t>(places);) {
        shown[i] = static_cast<char16_t>(u'0' + fraction % 10);
        fraction /= 10;
      }
    }
    out.append(shown, n);
    return true;
  }
  return false;
}

}  // namespace

void AppendPlainNumber(double x, std::u16string& out) {
  if (!std::isfinite(x)) {
    out += std::isnan(x) ? u"NAN" : x < 0 ? u"-INF" : u"INF";
    return;
  }
  if (AppendShortDecimal(x, out)) return;
  // Fifteen significant digits, as "%.14e" writes them: "d.dddddddddddddde+XX".
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
  const char* e = std::find(buf, r.ptr, 'e');
  char digits[16];
  size_t n = 0;
  for (const char* q = buf; q < e; ++q)
    if (*q >= '0' && *q <= '9') digits[n++] = *q;
  int exponent = 0;
  if (e < r.ptr) std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), r.ptr, exponent);
  while (n > 0 && digits[n - 1] == '0') --n;
  if (n == 0) {
    out += u'0';
    return;
  }
  const int exp = exponent + 1;  // the value is 0.d1d2... x 10^exp
  const char16_t decSep = rtl::UserFormatSettings().DecimalSeparator;
  if (x < 0) out += u'-';
  if (exp > 15 || exp < -3) {
    out += static_cast<char16_t>(digits[0]);
    if (n > 1) {
      out += decSep;
      AppendAsciiDigits(digits + 1, n - 1, out);
    }
    out += u'E';
    char eb[8];
    const auto er = std::to_chars(eb, eb + sizeof eb, exp - 1);
    AppendAsciiDigits(eb, static_cast<size_t>(er.ptr - eb), out);
    return;
  }
  if (exp <= 0) {
    out += u'0';
    out += decSep;
    out.append(static_cast<size_t>(-exp), u'0');
    AppendAsciiDigits(digits, n, out);
    return;
  }
  const size_t whole = static_cast<size_t>(exp);
  for (size_t i = 0; i < whole; ++i) out += i < n ? static_cast<char16_t>(digits[i]) : u'0';
  if (n > whole) {
    out += decSep;
    AppendAsciiDigits(digits + whole, n - whole, out);
  }
}

TCompiledCellFormat::TCompiledCellFormat(std::u16string_view format) : format_(format) {
  std::vector<std::u16string_view> parts;
  std::array<TParsedCondition, 4> conds;
  SplitParsedSections(format_, parts, conds);
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::u16string_view section = parts[k];
    auto sec = std::make_unique<TSection>();
    sec->Condition = conds[k];
    std::u16string upper;
    for (char16_t c : section) upper += UpperAscii(c);
    sec->LongDate = upper.find(u"[$-F800]") != std::u16string::npos;
    sec->LongTime = upper.find(u"[$-F400]") != std::u16string::npos;
    uint32_t c = 0;
    size_t p = LeadingColor(section, c);
    sec->ColorSet = p != 0;
    sec->Color = c;
    TRenderState st;
    while (p < section.size()) {
      const size_t start = p;
      std::u16string text;
      p = CurrencyTag(section, p, text);
      sec->AddText(text);
      TToken elapsed;
      elapsed.Kind = TTokenKind::Elapsed;
      if (const size_t q = ParseElapsed(section, p, elapsed.Factor, elapsed.Digits); q != p) {
        sec->Tokens.push_back(std::move(elapsed));
        st.HasTime = true;
        st.AfterHours = true;
        p = q;
      }
      text.clear();
      p = OtherBracket(section, p, text);
      p = Literal(section, p, text);
      sec->AddText(text);
      TToken run;
      run.Kind = TTokenKind::DateTime;
      if (const size_t q = DateTimePattern(section, p, st, run.Text); q != p) {
        sec->Tokens.push_back(std::move(run));
        p = q;
      }
      if (const size_t q = SecondFractionAt(section, p); q != p) {
        TToken second;
        second.Kind = TTokenKind::SecondFraction;
        second.Digits = q - p - 1;
        sec->Tokens.push_back(std::move(second));
        p = q;
      }
      TToken fraction;
      fraction.Kind = TTokenKind::Fraction;
      if (const size_t q = ParseFraction(section, p, fraction.Fraction); q != p) {
        sec->Tokens.push_back(std::move(fraction));
        p = q;
      }
      TToken number;
      number.Kind = TTokenKind::Number;
      std::u16string literal;
      bool digits = false;
      if (const size_t q = NumberPattern(section, p, number.Text, number.Percents, literal, digits); q != p) {
        if (digits)
          sec->Tokens.push_back(std::move(number));
        else
          sec->AddText(literal);
        p = q;
      }
      if (p == start) {
        sec->Fallback = true;
        sec->Tokens.clear();
        break;
      }
    }
    sec->HasDate = st.HasDate;
    sec->HasTime = st.HasTime;
    sections_.push_back(std::move(sec));
  }
  numberSections_ = NumberSectionCount(parts);

  // Texts: the fourth section, or the first when it has an "@".
  text_ = std::make_unique<TTextRule>();
  const bool fourth = parts.size() == 4;
  const std::u16string_view section = fourth ? parts[3] : parts[0];
  uint32_t c = 0;
  size_t p = LeadingColor(section, c);
  if (!fourth && section.find(u'@') == std::u16string_view::npos) {
    if (p) {
      std::u16string rest;
      for (char16_t ch : section.substr(p)) rest += UpperAscii(ch);
      text_->ColorSet = rest.empty() || rest == u"GENERAL";
      text_->Color = c;
    }
    return;
  }
  text_->ColorSet = p != 0;
  text_->Color = c;
  text_->PassThrough = false;
  while (p < section.size()) {
    const size_t start = p;
    std::u16string literal;
    p = OtherBracket(section, p, literal);
    p = Literal(section, p, literal);
    if (!literal.empty()) text_->Pieces.push_back({false, std::move(literal)});
    if (p < section.size() && section[p] == u'@') {
      text_->Pieces.push_back({true, {}});
      ++p;
    }
    if (p == start) {
      text_->PassThrough = true;  // a part it does not understand: the text as it is
      text_->Pieces.clear();
      break;
    }
  }
}

TCompiledCellFormat::~TCompiledCellFormat() = default;

void TCompiledCellFormat::AppendNumber(double x, bool isDate, bool dates1904, uint32_t& color, bool& hasDate,
                                       bool& hasTime, const rtl::TFormatSettings* settings,
                                       std::u16string& out) const {
  hasDate = false;
  hasTime = false;
  const size_t n = numberSections_;
  std::array<TResultCondition, 4> conds{};
  for (size_t k = 0; k < n && k < 4; ++k) conds[k] = EvaluateCondition(sections_[k]->Condition, x);
  bool suppress = false;
  const size_t chosen = ChooseSection(x, n, conds, suppress);
  if (chosen >= n) {
    out += kNoRoom;
    return;
  }
  const TSection& sec = *sections_[chosen];
  if (sec.LongDate || sec.LongTime) {
    const rtl::TFormatSettings& longSettings = settings ? *settings : CachedCurrentFormatSettings();
    if (sec.LongDate) {
      hasDate = true;
      out += FormatDateTimeSafe(longSettings.LongDateFormat, x, dates1904, rtl::UserFormatSettings());
    } else {
      hasTime = true;
      out += FormatDateTimeSafe(longSettings.LongTimeFormat, x, dates1904, rtl::UserFormatSettings());
    }
    return;
  }
  if (isDate && x < 0) {
    out += kNoRoom;
    return;
  }
  if (sec.ColorSet) color = sec.Color;
  hasDate = sec.HasDate;
  hasTime = sec.HasTime;
  if (sec.Fallback) {
    if (isDate)
      out += VariantToText(rtl::Variant::FromDate(x));
    else
      AppendPlainNumber(suppress && x < 0 ? -x : x, out);
    return;
  }
  for (const TToken& t : sec.Tokens) {
    switch (t.Kind) {
      case TTokenKind::Text:
        out += t.Text;
        break;
      case TTokenKind::Elapsed:
        AppendElapsed(x, t.Factor, t.Digits, out);
        break;
      case TTokenKind::DateTime:
        out += FormatDateTimeSafe(t.Text, x, dates1904, AmPmDateSettings());
        break;
      case TTokenKind::Number: {
        double value = PercentValue(x, t.Percents);
        if (suppress && value < 0) value = -value;
        out += rtl::FormatFloat(t.Text, value);
        break;
      }
      case TTokenKind::Fraction:
        AppendFraction(x, suppress, t.Fraction, out);
        break;
      case TTokenKind::SecondFraction:
        AppendSecondFraction(x, t.Digits, AmPmDateSettings().DecimalSeparator, out);
        break;
    }
  }
}

bool TCompiledCellFormat::ShowsTextAsItIs(uint32_t& color) const {
  if (format_.empty()) return true;
  if (!text_->PassThrough) return false;
  if (text_->ColorSet) color = text_->Color;
  return true;
}

std::u16string TCompiledCellFormat::Render(const rtl::Variant& value, bool dates1904, uint32_t& color,
                                           bool& hasDate, bool& hasTime,
                                           const rtl::TFormatSettings* settings) const {
  hasDate = false;
  hasTime = false;
  const rtl::VarType kind = value.Type();
  if (value.IsEmptyOrNull()) return {};
  if (format_.empty()) return VariantToText(value);
  if (kind == rtl::VarType::String) {
    if (text_->ColorSet) color = text_->Color;
    if (text_->PassThrough) return value.AsString();
    std::u16string out;
    for (const TTextRule::TPiece& piece : text_->Pieces) {
      if (piece.At)
        out += value.AsString();
      else
        out += piece.Literal;
    }
    return out;
  }
  if (kind == rtl::VarType::Boolean) return value.AsBoolean() ? u"TRUE" : u"FALSE";
  const bool isDate = kind == rtl::VarType::Date;
  if (!isDate && !IsPlainNumberKind(kind)) return VariantToText(value);
  std::u16string out;
  AppendNumber(value.AsDouble(), isDate, dates1904, color, hasDate, hasTime, settings, out);
  return out;
}

}  // namespace xls_compact
