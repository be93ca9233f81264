// Number placeholders ("#,##0.00", "0%", "0.00E+00") and fractions ("# ?/?") of number formats.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "platform/rtl/convert.h"
#include "workbook/cells/number_format_internal.h"
#include "workbook/foundations/integer_lists.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

TContinuedFractionResult ContinuedFraction(double value, double maxDenominator) {
  // The best approximation p/q of value with q <= maxDenominator: the last convergent of the continued
  // fraction, or the semiconvergent after it when that one is closer. Each partial quotient comes from
  // the errors value * q - p of the two convergents before it, each taken with one rounding (fma), so
  // the quotients stay right up to denominators of 15 digits (repeated reciprocals of the remainder
  // lose a digit at every step and, with nine-digit denominators, end at a fraction of another number).
  // Once a fraction reads back as value itself, the one with the smallest denominator that does is the
  // answer: 4051/8750153 rather than a longer fraction of the same double.
  TContinuedFractionResult r{0, 1};
  if (!(value > 0) || !std::isfinite(value) || maxDenominator < 1) return r;
  double p0 = 0, q0 = 1, e0 = value;  // the convergent before the last, and its error
  double p1 = 1, q1 = 0, e1 = -1;     // the last convergent
  // The semiconvergents (j * p1 + p0) / (j * q1 + q0) approach value from one side as j grows, so
  // those that read back as value are the ones from some j on; the one at jMax does. The search is
  // bounded: past 2^53 the doubles hold no j in between.
  auto smallestExact = [&](double jMax) {
    double lo = 1, hi = jMax;
    for (int i = 0; i < 128 && lo < hi; ++i) {
      const double mid = std::floor(lo + (hi - lo) / 2);
      if ((mid * p1 + p0) / (mid * q1 + q0) == value)
        hi = mid;
      else
        lo = mid + 1;
    }
    return TContinuedFractionResult{hi * p1 + p0, hi * q1 + q0};
  };
  for (int step = 0; step < 100 && e1 != 0; ++step) {
    const double a = std::floor(std::fabs(e0) / std::fabs(e1));
    const double p2 = a * p1 + p0;
    const double q2 = a * q1 + q0;
    if (!(q2 <= maxDenominator)) break;
    if (p2 / q2 == value) return smallestExact(a);
    p0 = p1;
    q0 = q1;
    e0 = e1;
    p1 = p2;
    q1 = q2;
    e1 = std::fma(value, q1, -p1);
  }
  if (q1 == 0) return r;
  r.Numerator = p1;
  r.Denominator = q1;
  const double k = std::floor((maxDenominator - q0) / q1);
  if (k >= 1) {
    const double sp = p0 + k * p1, sq = q0 + k * q1;
    if (sq <= maxDenominator) {
      if (sp / sq == value) return smallestExact(k);
      if (std::fabs(std::fma(value, sq, -sp)) / sq < std::fabs(e1) / q1) {
        r.Numerator = sp;
        r.Denominator = sq;
      }
    }
  }
  return r;
}

namespace numfmt {

std::u16string UpperCase(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = UpperAscii(c);
  return r;
}

bool IsBlank(std::u16string_view s) {
  for (char16_t c : s)
    if (c != u' ') return false;
  return true;
}

int32_t SignificantDigits15(double value, char* digits) {
  // "d.dddddddddddddde+XX": the 15 significant digits, correctly rounded from the binary value.
  char buf[48];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const char* e = buf;
  int32_t n = 0;
  for (; e < r.ptr && *e != 'e'; ++e)
    if (*e != '.') digits[n++] = *e;
  // The exponent: its sign, then its digits.
  const std::string_view exponent(e + 1, static_cast<size_t>(r.ptr - e - 1));
  const bool negative = !exponent.empty() && exponent.front() == '-';
  const size_t at = !exponent.empty() && (exponent.front() == '-' || exponent.front() == '+') ? 1 : 0;
  const auto exp10 = static_cast<int32_t>(rtl::ReadDigits(exponent, at).Value);
  return negative ? -exp10 : exp10;
}

std::string FixedText(double value, int32_t decimals, int32_t scalePow) {
  if (decimals < 0) decimals = 0;
  if (decimals > 340) decimals = 340;
  if (!std::isfinite(value)) return value != value ? "nan" : "inf";
  value = std::fabs(value);
  // The 15 significant digits of the value, correctly rounded from its binary form; the point is then
  // moved by scalePow places in the text, so no division adds its own rounding.
  char digitBuf[24];
  int32_t count = 1;
  int32_t pointAt = 1;  // digits before the point
  if (value == 0) {
    digitBuf[0] = '0';
  } else {
    pointAt = SignificantDigits15(value, digitBuf) + 1 - scalePow;
    count = 15;
  }
  std::string digits(digitBuf, static_cast<size_t>(count));
  // Cut to the decimals asked for, rounding half up on the decimal digits.
  const int32_t keep = pointAt + decimals;  // digits of `digits` that stay
  if (keep < static_cast<int32_t>(digits.size())) {
    if (keep < 0) {
      digits = "0";
      pointAt = 1;
    } else {
      const bool up = digits[static_cast<size_t>(keep)] >= '5';
      digits.resize(static_cast<size_t>(keep));
      if (up) {
        int32_t i = keep - 1;
        for (; i >= 0; --i) {
          if (digits[static_cast<size_t>(i)] == '9') {
            digits[static_cast<size_t>(i)] = '0';
          } else {
            ++digits[static_cast<size_t>(i)];
            break;
          }
        }
        if (i < 0) {
          digits.insert(digits.begin(), '1');
          ++pointAt;
        }
      }
      if (digits.empty()) {
        digits = "0";
        pointAt = 1;
      }
    }
  }
  std::string out;
  if (pointAt <= 0) {
    out = "0";
  } else {
    for (int32_t i = 0; i < pointAt; ++i)
      out += i < static_cast<int32_t>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
  }
  if (decimals > 0) {
    out += '.';
    for (int32_t k = 0; k < decimals; ++k) {
      const int32_t i = pointAt + k;
      out += i >= 0 && i < static_cast<int32_t>(digits.size()) ? digits[static_cast<size_t>(i)] : '0';
    }
  }
  return out;
}

namespace {

bool IsPlaceholder(char16_t c) { return c == u'0' || c == u'#' || c == u'?'; }
bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c > 0x7F; }

struct DigitCollection {
  UInt32List positions;  // template index of every placeholder
  int32_t DecimalCount = -1;
  int32_t DecimalPosition = -1;
  int32_t Count() const { return positions.Count(); }
  int32_t At(int32_t k) const { return static_cast<int32_t>(positions.Get(k)); }
};

// Where the pieces of a fraction stand in the section.
struct TFraction {
  std::u16string_view Source;
  int32_t Start = 0;
  int32_t SlashPosition = -1;
  int32_t NumeratorStart = -1;
  int32_t NumeratorEnd = -1;
  bool HasWholePart = false;
  int32_t WholeEnd = -1;  // index of the whole part's last placeholder
  int32_t DenominatorStart = -1;
  int32_t DenominatorEnd = -1;
  bool DenominatorContiguous = true;
  double FixedDenominator = -1.0;
  double WholePart = 0, Numerator = 0, Denominator = 1;
  int32_t lastPlaceholder = -1;

  void Placeholder(int32_t index) {
    if (SlashPosition < 0) {
      if (lastPlaceholder >= 0 && index != lastPlaceholder + 1) {
        HasWholePart = true;
        WholeEnd = lastPlaceholder;
        NumeratorStart = index;
      }
      if (NumeratorStart == -1) NumeratorStart = index;
      NumeratorEnd = index;
    } else if (FixedDenominator <= 0) {
      if (DenominatorStart < 0) {
        DenominatorStart = index;
        DenominatorEnd = index;
      } else if (DenominatorContiguous && index == DenominatorEnd + 1) {
        DenominatorEnd = index;
      } else {
        DenominatorContiguous = false;
      }
    }
    lastPlaceholder = index;
  }
  void Slash(int32_t index) {
    if (SlashPosition < 0) SlashPosition = index;
  }
  bool IsFraction() const { return SlashPosition >= 0 && DenominatorStart >= 0 && NumeratorStart >= 0; }

  void Calculate(double v) {
    if (FixedDenominator <= 0) {
      const int32_t n = DenominatorEnd - DenominatorStart + 1;
      const double maxDen = std::pow(10.0, std::min(n, 15)) - 1;
      double rest = v;
      WholePart = 0;
      if (HasWholePart) {
        WholePart = FloorTolerant(v, true);
        rest = v - WholePart;
      }
      auto cf = ContinuedFraction(rest, maxDen);
      Numerator = cf.Numerator;
      Denominator = cf.Denominator;
      // A remainder that rounds to a whole belongs to the whole part.
      if (HasWholePart && Numerator >= Denominator) {
        WholePart += 1;
        Numerator -= Denominator;
      }
    } else {
      const double d = FixedDenominator;
      Denominator = d;
      if (HasWholePart) {
        WholePart = FloorTolerant(v, true);
        Numerator = RoundHalfEven((v - WholePart) * d);
        if (Numerator >= d) {
          WholePart += 1;
          Numerator -= d;
        }
      } else {
        WholePart = 0;
        Numerator = RoundHalfEven(v * d);
      }
    }
  }
  std::u16string WholeFormat() const { return std::u16string(Source.substr(Start, NumeratorStart - Start)); }
  std::u16string NumeratorFormat() const {
    const int32_t from = HasWholePart ? NumeratorStart : Start;
    return std::u16string(Source.substr(from, SlashPosition - from));
  }
  std::u16string DenominatorFormat() const {
    if (FixedDenominator > 0)
      return std::u16string(Source.substr(SlashPosition + 1, DenominatorStart - SlashPosition - 1)) + u"#";
    return std::u16string(Source.substr(SlashPosition + 1, DenominatorEnd - SlashPosition));
  }
  std::u16string SuffixFormat() const {
    if (DenominatorEnd < 0 || DenominatorEnd + 1 >= static_cast<int32_t>(Source.size())) return {};
    return std::u16string(Source.substr(DenominatorEnd + 1));
  }
};

// The template being filled, with its fill and gap record kept in step.
struct Template {
  std::u16string text;
  TAdaptativeFormats af;
  void Insert(int32_t at, std::u16string_view s) {
    text.insert(static_cast<size_t>(at), s);
    af.ShiftForInsert(at, static_cast<int32_t>(s.size()));
  }
  void Erase(int32_t at) {
    text.erase(static_cast<size_t>(at), 1);
    af.ShiftForDelete(at, 1);
  }
};

struct FillContext {
  const std::string* D;
  int32_t pointIdx;
  int32_t shift;
  int32_t lastSignificant;  // o
  bool grouping;
  std::u16string separator;
  bool force;
  bool denominator;
};

// The digit that power-of-ten m receives, or false when none.
bool DigitFor(const FillContext& c, int32_t m, char16_t& digit) {
  const int32_t vp = c.pointIdx + c.shift;
  int32_t g = vp - m - 1;
  if (g >= c.pointIdx) ++g;
  if ((m < 0 && g > c.lastSignificant) || (m >= 0 && g < 0)) return false;
  if (g < 0 || g > c.lastSignificant || g >= static_cast<int32_t>(c.D->size()))
    digit = u'0';
  else
    digit = static_cast<char16_t>((*c.D)[static_cast<size_t>(g)]);
  return true;
}

void FillCollection(Template& t, const DigitCollection& coll, const FillContext& c) {
  for (int32_t k = coll.Count() - 1; k >= 0; --k) {
    const int32_t f = coll.At(k);
    const int32_t m = coll.DecimalCount - k - 1;
    char16_t digit = u'0';
    const bool has = DigitFor(c, m, digit);
    const bool separator = c.grouping && m > 0 && m % 3 == 0 && !c.separator.empty();
    // A zero in an exponent format still shows its units and decimals ("0.0E+0" for "##0.0E+0").
    if (has || (c.force && m <= 0)) {
      t.text[static_cast<size_t>(f)] = digit;
      if (separator) t.Insert(f + 1, c.separator);
      continue;
    }
    switch (t.text[static_cast<size_t>(f)]) {
      case u'#':
        t.Erase(f);
        break;
      case u'0':
        if (separator) t.Insert(f + 1, c.separator);
        break;
      case u'?':
        if (c.denominator) {
          t.Erase(f);
          t.text += u' ';
        } else {
          t.text[static_cast<size_t>(f)] = u' ';
          t.af.AddSpacing(u"0", f);
        }
        break;
      default:
        break;
    }
  }
  // Integer digits beyond the placeholders go in front of the first one.
  if (coll.Count() == 0) return;
  int32_t at = coll.At(0);
  if (coll.DecimalPosition >= 0 && coll.DecimalPosition < at) at = coll.DecimalPosition;
  for (int32_t m = std::max(coll.DecimalCount, 0);; ++m) {
    char16_t digit = u'0';
    if (!DigitFor(c, m, digit)) break;
    std::u16string piece(1, digit);
    if (c.grouping && m > 0 && m % 3 == 0) piece += c.separator;
    t.Insert(at, piece);
    if (m > 400) break;
  }
}

int32_t LastSignificant(const std::string& D, int32_t pointIdx) {
  int32_t o = static_cast<int32_t>(D.size()) - 1;
  while (o > pointIdx && D[static_cast<size_t>(o)] == '0') --o;
  return o;
}

double Pow10(int32_t n) {
  static const double table[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (n >= 0 && n <= 22) return table[n];
  return std::pow(10.0, n);
}

double DivideByPow10(double v, int32_t n) {
  if (n >= 0) return v / Pow10(n);
  if (-n <= 22) return v * Pow10(-n);
  return v / Pow10(n);
}

double NudgeAwayFromZero(double v) {
  if (v == 0 || !std::isfinite(v) || std::fabs(v) > 1.5e308) return v;
  return std::nextafter(
      v, v > 0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity());
}

// Moves v to the next double away from zero, then rounds it half to even at the decimals. Values with
// no digits left at that place (and products that would overflow) stay exactly as they are.
double NudgeAndRound(double v, int32_t decimals) {
  if (std::fabs(v) >= 1e16 || decimals < -20 || decimals > 20) return v;
  const double nudged = NudgeAwayFromZero(v);
  const double scale = decimals >= 0 ? Pow10(decimals) : std::pow(10.0, decimals);
  const double scaled = nudged * scale;
  if (!std::isfinite(scaled)) return nudged;
  // The step away from zero can be lost again in the scaling (48.925 is 4892.5 once scaled, not just
  // above it): such a tie rounds away from zero too, as the step meant it to.
  const double whole = std::trunc(scaled);
  if (std::fabs(scaled - whole) == 0.5) return (whole + (scaled > 0 ? 1 : -1)) / scale;
  return std::nearbyint(scaled) / scale;
}

void FormatFraction(double x, TFraction& fr, double v, const rtl::TFormatSettings& settings, int32_t digitSet,
                    std::u16string& out, TAdaptativeFormats& af, bool& allZero) {
  fr.Calculate(v);
  int32_t dummyPercent = 0;
  auto sub = [&](double value, std::u16string_view format, bool denominator) {
    int32_t p = 0;
    FormatNumberPlaceholders(value, format, p, settings, digitSet, out, af, denominator, dummyPercent,
                             allZero);
  };
  if (fr.HasWholePart) {
    const size_t before = out.size();
    const TAdaptativeFormats afBefore = af;
    std::u16string whole = fr.WholeFormat();
    sub(fr.WholePart, whole, false);
    // Zero, or a number too small for the fraction to show, reads "0" rather than nothing: the whole
    // part's last placeholder shows it, so the blanks after it stay where they are.
    if ((x == 0 || (fr.WholePart == 0 && fr.Numerator == 0)) &&
        IsBlank(std::u16string_view(out).substr(before))) {
      out.resize(before);
      af = afBefore;
      whole[static_cast<size_t>(fr.WholeEnd - fr.Start)] = u'0';
      sub(fr.WholePart, whole, false);
    }
  }
  const size_t numBefore = out.size();
  sub(fr.Numerator, fr.NumeratorFormat(), false);
  if (!fr.HasWholePart && IsBlank(std::u16string_view(out).substr(numBefore)))
    out += ToNativeDigits(u"0", digitSet);
  if (!IsBlank(std::u16string_view(out).substr(numBefore))) {
    out += u'/';
    sub(fr.Denominator, fr.DenominatorFormat(), true);
  } else {
    // A whole number: the slash and the denominator's placeholders are blanks too, so that whole
    // numbers line up with the fractions above and below them (a fixed denominator leaves nothing).
    af.AddSpacing(u"/", static_cast<int32_t>(out.size()));
    out += u' ';
    if (fr.FixedDenominator <= 0) {
      for (int32_t k = fr.DenominatorStart; k <= fr.DenominatorEnd; ++k) {
        af.AddSpacing(u"0", static_cast<int32_t>(out.size()));
        out += u' ';
      }
    }
  }
  const std::u16string suffix = fr.SuffixFormat();
  if (!suffix.empty()) sub(0, u"#" + suffix, false);
}

// A number section once read: the template text with a placeholder at each digit place, and where
// its pieces stand.
struct TNumberSection {
  Template t;
  DigitCollection mant, expo;
  // Template index of every thousands comma; -index - 1 for one between placeholders (grouping).
  Int32List commas;
  int32_t expPos = -1;  // template index of the "E", -1 without exponent
  bool expNegativeOnly = false;
  int32_t percentCount = 0;
  bool anyPlaceholder = false;
  TFraction fr;
};

// The index after a "*", "_" (or "\") at i and the character it takes with it: a surrogate pair counts
// as one character.
int32_t AfterTakenChar(std::u16string_view section, int32_t i) {
  const auto len = static_cast<int32_t>(section.size());
  return IsHighSurrogate(section[i + 1]) && i + 2 < len ? i + 3 : i + 2;
}

// The digits of a fixed denominator ("# ?/16") after the slash; returns the index after them.
int32_t ReadFixedDenominator(std::u16string_view section, int32_t i, TNumberSection& s) {
  const auto len = static_cast<int32_t>(section.size());
  const int32_t first = i;
  // At most 15 digits: the value stays exact in a double.
  const rtl::TDigitRun digits =
      rtl::ReadDigits(section.substr(0, static_cast<size_t>(std::min(len, i + 15))), static_cast<size_t>(i));
  s.t.text += section.substr(static_cast<size_t>(i), digits.Count);
  i += static_cast<int32_t>(digits.Count);
  s.fr.FixedDenominator = static_cast<double>(digits.Value);
  s.fr.DenominatorStart = first;
  s.fr.DenominatorEnd = i - 1;
  return i;
}

// A comma: a literal after a letter, else a thousands separator or a scaling by 1000.
void ReadComma(std::u16string_view section, int32_t i, TNumberSection& s) {
  if (i == 0 || IsLetter(section[i - 1])) {
    s.t.text += u',';
    return;
  }
  const auto len = static_cast<int32_t>(section.size());
  const bool nextIsPlaceholder = i + 1 < len && IsPlaceholder(section[i + 1]);
  int32_t j = i - 1;
  while (j >= 0 && section[j] == u',') --j;
  const bool prevIsPlaceholder = j >= 0 && IsPlaceholder(section[j]);
  const auto tl = static_cast<int32_t>(s.t.text.size());
  s.commas.Add(nextIsPlaceholder && prevIsPlaceholder ? -tl - 1 : tl);
}

// One character of the section that is no placeholder, quote or locale bracket; returns the index
// after what it took.
int32_t ReadSymbol(std::u16string_view section, int32_t i, const rtl::TFormatSettings& settings,
                   TNumberSection& s) {
  const auto len = static_cast<int32_t>(section.size());
  const char16_t c = section[i];
  Template& t = s.t;
  switch (c) {
    case u'%':
      ++s.percentCount;
      t.text += u'%';
      return i + 1;
    case u'*':
      if (i + 1 >= len) return i + 1;
      t.text += section[i + 1];
      t.af.FillPosition = static_cast<int32_t>(t.text.size()) - 1;
      return AfterTakenChar(section, i);
    case u',':
      ReadComma(section, i, s);
      return i + 1;
    case u'.': {
      DigitCollection& coll = s.expPos >= 0 ? s.expo : s.mant;
      if (coll.DecimalCount == -1) {
        coll.DecimalCount = coll.Count();
        coll.DecimalPosition = static_cast<int32_t>(t.text.size());
      }
      t.text += settings.DecimalSeparator;
      return i + 1;
    }
    case u'/':
      t.text += u'/';
      s.fr.Slash(i);
      return i + 1;
    case u'E':
    case u'e':
      if (i + 1 >= len) return i + 1;
      if (s.expPos < 0) {
        s.expNegativeOnly = section[i + 1] == u'-';
        s.expPos = static_cast<int32_t>(t.text.size());
        t.text += c;
      }
      return i + 2;
    case u'\\':
      if (i + 1 >= len) return i + 1;
      t.text += section[i + 1];
      i += 2;
      if (IsHighSurrogate(section[i - 1]) && i < len) t.text += section[i++];
      return i;
    case u'_':
      if (i + 1 >= len) return i + 1;
      t.text += u' ';
      t.af.AddSpacingFromFormat(section, i + 1, static_cast<int32_t>(t.text.size()) - 1);
      return AfterTakenChar(section, i);
    default:
      t.text += c;
      return i + 1;
  }
}

// Reads the section from position to its end into s; a locale bracket changes the settings and the
// digit set.
void ReadNumberSection(std::u16string_view section, int32_t position, SettingsHolder& settings,
                       int32_t& digitSet, TNumberSection& s) {
  const auto len = static_cast<int32_t>(section.size());
  int32_t calendar = 0;
  s.fr.Source = section;
  s.fr.Start = position;
  int32_t i = position;
  while (i < len) {
    const char16_t c = section[i];
    if (c == u'[' && i + 1 < len && section[i + 1] == u'$') {
      int32_t p = i;
      ParseLocaleBracket(section, settings.Mutable(), calendar, digitSet, p, s.t.text, false);
      if (p == i) {
        s.t.text += c;
        ++i;
      } else {
        i = p;
      }
    } else if (s.fr.SlashPosition >= 0 && s.fr.DenominatorStart < 0 && c >= u'1' && c <= u'9') {
      i = ReadFixedDenominator(section, i, s);
    } else if (c == u'"') {
      auto close = section.find(u'"', static_cast<size_t>(i) + 1);
      if (close == std::u16string_view::npos) close = section.size();
      s.t.text.append(section.substr(i + 1, close - i - 1));
      i = static_cast<int32_t>(close) + 1;
    } else if (IsPlaceholder(c)) {
      (s.expPos >= 0 ? s.expo : s.mant).positions.Add(static_cast<uint32_t>(s.t.text.size()));
      s.t.text += c;
      s.fr.Placeholder(i);
      s.anyPlaceholder = true;
      ++i;
    } else {
      i = ReadSymbol(section, i, settings.Get(), s);
    }
  }
  // A collection without a point has its point after its last placeholder (the mantissa's before
  // the exponent).
  if (s.expo.DecimalCount == -1) {
    s.expo.DecimalCount = s.expo.Count();
    s.expo.DecimalPosition = static_cast<int32_t>(s.t.text.size());
  }
  if (s.mant.DecimalCount == -1) {
    s.mant.DecimalCount = s.mant.Count();
    s.mant.DecimalPosition = s.expPos >= 0 ? s.expPos : static_cast<int32_t>(s.t.text.size());
  }
}

// Whether the commas group thousands; commas after the last mantissa placeholder (up to the last
// grouping one) divide the value by 1000 each.
bool ApplyCommas(const TNumberSection& s, double& value) {
  const int32_t lastMantissa = s.mant.Count() > 0 ? s.mant.At(s.mant.Count() - 1) : -1;
  for (int32_t k = s.commas.Count() - 1; k >= 0; --k) {
    const int32_t v = s.commas.Get(k);
    if (v < 0) return true;
    if (v > lastMantissa) value /= 1000;
  }
  return false;
}

// The digits a number section shows: D holds them (no leading zeros) with a "." at pointIdx; the
// template's places are `shift` powers of ten away from D's.
struct TShownDigits {
  std::string D;
  int32_t pointIdx = 0;
  int32_t shift = 0;
  int32_t exponent = 0;
};

// The digits of value (at or above 0) for the mantissa's placeholders; false when they are no number.
bool ShownDigits(double value, bool hasExp, const DigitCollection& mant, TShownDigits& out) {
  const int32_t intCount = std::max(1, mant.DecimalCount);
  const int32_t decCount = mant.Count() - mant.DecimalCount;
  const double lg = value == 0 ? 0 : std::log(value) * 0.4342944819032518;
  int32_t exponent = static_cast<int32_t>(FloorTolerant(lg / intCount, true)) * intCount;
  const auto magnitude = static_cast<int32_t>(FloorTolerant(lg, true));
  if (exponent < -323) exponent = 0;
  int32_t shift = hasExp ? 0 : exponent;
  int32_t scalePow = exponent;
  int32_t digits = decCount + shift;
  if (!hasExp) {
    while (digits < 0) {
      ++shift;
      ++digits;
      ++scalePow;
    }
    const int32_t n = std::min(magnitude - shift, 15);
    digits = std::min(digits, 15 - n);
  } else if (digits < 0) {
    digits = 0;
  }
  digits = std::min(digits, 15);

  double shown = 0;  // the value whose digits D holds
  if (hasExp) {
    double mantissa = DivideByPow10(value, scalePow);
    if (decCount >= 0 && decCount <= 15) mantissa = NudgeAndRound(mantissa, digits);
    // A mantissa that rounds up to the next power carries into the exponent (9.999 -> 1.00E+01).
    if (value != 0 && mantissa >= Pow10(intCount)) {
      exponent += intCount;
      scalePow += intCount;
      mantissa = NudgeAndRound(DivideByPow10(value, scalePow), digits);
    }
    shown = mantissa;
  } else {
    double rounded = value;
    if (decCount >= 0 && decCount <= 15) {
      const int32_t dec = decCount > 0 && exponent > 250 ? 0 : decCount;
      rounded = NudgeAndRound(value, dec);
    }
    shown = rounded;
    // A value that rounds to zero at the places shown is shown as zero: no leading decimal zeros.
    if (rounded == 0 && value != 0) {
      shift = 0;
      scalePow = 0;
      digits = std::min(std::max(decCount, 0), 15);
    }
  }

  std::string& D = out.D;
  D = FixedText(shown, digits, hasExp ? 0 : scalePow);
  size_t lead = 0;
  while (lead < D.size() && D[lead] == '0') ++lead;
  D.erase(0, lead);
  if (!D.empty() && !((D[0] >= '0' && D[0] <= '9') || D[0] == '.' || D[0] == ',')) return false;
  if (D.find('.') == std::string::npos) D += '.';
  out.pointIdx = static_cast<int32_t>(D.find('.'));
  out.shift = shift;
  out.exponent = exponent;
  return true;
}

// The exponent's digits and sign into the template. It stands after the mantissa, so filling it moves
// nothing still to fill.
void FillExponent(TNumberSection& s, int32_t exponent) {
  std::string De = std::to_string(exponent < 0 ? -exponent : exponent) + ".";
  FillContext ce{&De,   static_cast<int32_t>(De.size()) - 1,
                 0,     LastSignificant(De, static_cast<int32_t>(De.size()) - 1),
                 false, {},
                 false, false};
  FillCollection(s.t, s.expo, ce);
  if (exponent < 0)
    s.t.Insert(s.expPos + 1, u"-");
  else if (!s.expNegativeOnly)
    s.t.Insert(s.expPos + 1, u"+");
}

}  // namespace

double RoundShownValue(double v, int32_t decimals) { return NudgeAndRound(v, decimals); }

void FormatNumberPlaceholders(double x, std::u16string_view section, int32_t& position,
                              const rtl::TFormatSettings& settingsIn, int32_t digitSet,
                              std::u16string& result, TAdaptativeFormats& adaptative, bool denominator,
                              int32_t& percentCount, bool& allZero) {
  const auto len = static_cast<int32_t>(section.size());
  if (position >= len) {
    allZero = false;
    return;
  }
  SettingsHolder settings(settingsIn);
  int32_t ds = digitSet;
  TNumberSection s;
  ReadNumberSection(section, position, settings, ds, s);
  if (!s.anyPlaceholder) {
    allZero = true;
    return;
  }
  percentCount += s.percentCount;
  position = len;

  if (s.fr.IsFraction()) {
    std::u16string out;
    TAdaptativeFormats faf;
    FormatFraction(x, s.fr, std::fabs(x) * std::pow(100.0, s.percentCount), settings.Get(), ds, out, faf,
                   allZero);
    const auto offset = static_cast<int32_t>(result.size());
    result += out;
    adaptative.Append(faf, offset);
    return;
  }

  const bool hasExp = s.expPos >= 0;
  double wv = std::fabs(x);
  for (int32_t k = 0; k < s.percentCount; ++k) wv *= 100;
  const bool grouping = ApplyCommas(s, wv);
  if (hasExp) wv = std::fabs(x);

  TShownDigits d;
  if (!ShownDigits(wv, hasExp, s.mant, d)) {
    result = u"#NUM!";
    adaptative = TAdaptativeFormats::Empty();
    return;
  }
  for (char ch : d.D)
    if (ch != '0' && ch != '.' && ch != ',') {
      allZero = false;
      break;
    }

  if (hasExp) FillExponent(s, d.exponent);
  std::u16string separator;
  if (settings.Get().ThousandSeparator != u'\0') separator.assign(1, settings.Get().ThousandSeparator);
  FillContext cm{&d.D,     d.pointIdx, d.shift,           LastSignificant(d.D, d.pointIdx),
                 grouping, separator,  hasExp && wv == 0, denominator};
  FillCollection(s.t, s.mant, cm);

  const auto offset = static_cast<int32_t>(result.size());
  result += ToNativeDigits(s.t.text, ds);
  adaptative.Append(s.t.af, offset);
}

}  // namespace numfmt
}  // namespace workbook
