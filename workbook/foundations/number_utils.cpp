/*
 * Converts numbers to and from text under a given set of separators, and compares, rounds and
 * reduces numbers with fixed rules for ties and tolerance. Doubles are read by rewriting the text
 * to plain ASCII with a point for std::from_chars, so the C locale plays no part. The Try
 * functions report bad text by returning false, and the StrTo functions turn that into
 * EConvertError. Doubles are written from the rounded digits and exponent that Digits delivers,
 * laid out by FormatGeneral or DoubleToStrCulture.
 */
#include "workbook/foundations/number_utils.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

int32_t CompareInt(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The tolerance is 1e-12 of the smaller magnitude but at least 1e-12 itself: near 1e15 it is about
// 1000, so 1e15 and 1e15 + 500 count as equal. Such equality is not transitive, so this does not
// give the strict ordering std::sort requires. A NaN on either side gives 1.
int32_t CompareDouble(double a, double b) {
  double tolerance = 1e-12 * std::min(std::fabs(a), std::fabs(b));
  if (tolerance < 1e-12) tolerance = 1e-12;
  if (std::fabs(a - b) <= tolerance) return 0;
  return a < b ? -1 : 1;
}

namespace {

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Integer text into a 64-bit value; `bits` is 32 or 64. Hexadecimal may use the full unsigned width.
bool ParseInteger(std::u16string_view text, int bits, int64_t& out) {
  // Blanks are skipped at the front only. A trailing blank reaches the digit loop and fails, so "
  // 12" reads and "12 " does not. The output is written on success alone.
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  // Refuses empty text, a lone sign and a prefix without digits.
  if (i >= text.size()) return false;
  const uint64_t unsignedMax = bits == 32 ? 0xFFFFFFFFull : 0xFFFFFFFFFFFFFFFFull;
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char16_t c = text[i];
    int d;
    if (c >= u'0' && c <= u'9') {
      d = c - u'0';
    } else if (hex && c >= u'a' && c <= u'f') {
      d = c - u'a' + 10;
    } else if (hex && c >= u'A' && c <= u'F') {
      d = c - u'A' + 10;
    } else {
      return false;
    }
    uint64_t base = hex ? 16 : 10;
    // Tests before multiplying, so value cannot wrap. For 32-bit decimal text, 429496729 may take
    // a further 5 but not a 6, because (4294967295 - 6) / 10 is 429496728.
    if (value > (unsignedMax - static_cast<uint64_t>(d)) / base) return false;
    value = value * base + static_cast<uint64_t>(d);
  }
  if (hex) {
    // Hexadecimal fills the whole width: 0xFFFFFFFF is -1 for 32 bits.
    int64_t v = bits == 32 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)))
                           : static_cast<int64_t>(value);
    out = negative ? -v : v;
    return true;
  }
  // The loop allowed the full unsigned width; decimal text must also fit the signed range, which
  // reaches one further on the negative side.
  const uint64_t limit = bits == 32 ? (negative ? 2147483648ull : 2147483647ull)
                                    : (negative ? 9223372036854775808ull : 9223372036854775807ull);
  if (value > limit) return false;
  // The lowest 64-bit value has no positive counterpart, so negating it after the cast would
  // overflow; it is set directly.
  if (negative)
    out =
        value == 9223372036854775808ull ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  else
    out = static_cast<int64_t>(value);
  return true;
}

[[noreturn]] void BadInteger(std::u16string_view text) {
  throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text) + "' is not a valid integer value");
}

}  // namespace

bool TryParseInt(std::u16string_view text, int32_t& value) {
  int64_t v;
  if (!ParseInteger(text, 32, v)) return false;
  value = static_cast<int32_t>(v);
  return true;
}
bool TryParseInt64(std::u16string_view text, int64_t& value) { return ParseInteger(text, 64, value); }

// The second argument has no effect: integer text reads the same in every culture mode.
int32_t StrToIntCulture(std::u16string_view text, int32_t) {
  int32_t v;
  if (!TryParseInt(text, v)) BadInteger(text);
  return v;
}
int64_t StrToInt64Culture(std::u16string_view text, int32_t) {
  int64_t v;
  if (!TryParseInt64(text, v)) BadInteger(text);
  return v;
}
// The added $ makes ParseInteger read hexadecimal, so FF gives 255 and FFFFFFFF gives -1. Only hex
// digits may follow it, so a sign, blank or prefix in the text is refused. The error quotes the
// text without the $.
int32_t HexStrToInt(std::u16string_view text) {
  std::u16string t = u"$";
  t += text;
  int32_t v;
  if (!TryParseInt(t, v)) BadInteger(text);
  return v;
}

bool TryStrToDoubleSettings(std::u16string_view text, double& value, const rtl::TFormatSettings& fs) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string ascii;
  size_t i = b;
  // A leading plus is dropped because std::from_chars does not accept one there; in the exponent
  // it does, so that sign is copied.
  if (i < e && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') ascii += '-';
    ++i;
  }
  size_t digits = 0;
  while (i < e && text[i] >= u'0' && text[i] <= u'9') {
    ascii += static_cast<char>(text[i++]);
    ++digits;
  }
  // The separator of the settings becomes a point: with a decimal comma, "1,5" is passed on as
  // 1.5.
  if (i < e && text[i] == fs.DecimalSeparator) {
    ascii += '.';
    ++i;
    while (i < e && text[i] >= u'0' && text[i] <= u'9') {
      ascii += static_cast<char>(text[i++]);
      ++digits;
    }
  }
  // Digits on one side of the separator are enough, so "5." and ".5" read, while a lone sign or
  // separator does not.
  if (digits == 0) return false;
  if (i < e && (text[i] == u'e' || text[i] == u'E')) {
    ascii += 'e';
    ++i;
    if (i < e && (text[i] == u'+' || text[i] == u'-')) ascii += static_cast<char>(text[i++]);
    size_t expDigits = 0;
    while (i < e && text[i] >= u'0' && text[i] <= u'9') {
      ascii += static_cast<char>(text[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  // Whatever is left over, thousand separators included, makes the text invalid.
  if (i != e) return false;
  double v = 0;
  auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
  // from_chars reports both directions with this one code, so the sign of the exponent decides:
  // 1e-400 reads as 0 and 1e400 fails.
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow gives zero; overflow is no valid number.
    if (ascii.find("e-") != std::string::npos) {
      value = 0;
      return true;
    }
    return false;
  }
  if (r.ec != std::errc() || r.ptr != ascii.data() + ascii.size()) return false;
  value = v;
  return true;
}

double StrToDoubleCulture(std::u16string_view text, int32_t cultureMode) {
  double v;
  if (!TryStrToDoubleSettings(text, v, FormatRecordForCulture(cultureMode)))
    throw rtl::EConvertError("'" + rtl::Utf16ToUtf8(text) + "' is not a valid floating point value");
  return v;
}

// Walks left from the decimal separator, or from the end, and removes a separator only where a
// group of three ends. "1,234,567.8" loses the commas at 5 and 1, while "12,34" keeps its comma
// and is refused by the parser later.
std::u16string RemoveThousandSeparators(char16_t thousands, char16_t decimal, std::u16string_view text) {
  std::u16string s(text);
  size_t d = s.find(decimal);
  int64_t point = d == std::u16string::npos ? static_cast<int64_t>(s.size()) : static_cast<int64_t>(d);
  while (true) {
    int64_t examined = point - 4;
    if (examined < 0) break;
    // A separator in the very first place has no digits before it and stays.
    if (examined > 0 && s[static_cast<size_t>(examined)] == thousands) {
      s.erase(static_cast<size_t>(examined), 1);
      // After the erase this index holds the first digit of the group just passed, which is where
      // the next group to the left ends.
      point = examined;
    } else {
      point -= 3;
    }
  }
  return s;
}

bool TryStrToDoubleWithThousands(std::u16string_view text, double& value, const rtl::TFormatSettings& fs) {
  // Three characters cannot hold a separator and a full group, and a separator of 0 means there is
  // none to remove.
  if (fs.ThousandSeparator != 0 && text.size() > 3)
    return TryStrToDoubleSettings(RemoveThousandSeparators(fs.ThousandSeparator, fs.DecimalSeparator, text),
                                  value, fs);
  return TryStrToDoubleSettings(text, value, fs);
}

namespace {

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string SpecialText(double value) {
  if (std::isnan(value)) return u"NAN";
  return value < 0 ? u"-INF" : u"INF";
}

// Significant digits (no trailing zeros) and the decimal exponent of |value| rounded to `precision`.
void Digits(double value, int precision, std::string& digits, int& exponent) {
  // The value must be finite. 1234.5 with precision 15 prints as 1.23450000000000e+03, which gives
  // digits 12345 and exponent 3. The exponent belongs to the rounded number: 999.9996 with
  // precision 6 gives digit 1 and exponent 3.
  char buf[64];
  auto r =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, precision - 1);
  std::string s(buf, r.ptr);
  size_t ePos = s.find('e');
  std::string mantissa = s.substr(0, ePos);
  exponent = std::stoi(s.substr(ePos + 1));
  digits.clear();
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

}  // namespace

std::u16string FormatGeneral(double value, int32_t precision, int32_t digits,
                             const rtl::TFormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  // Returns before the sign is looked at, so negative zero is written without a minus.
  if (value == 0) return u"0";
  std::string d;
  int exp;
  Digits(value, precision, d, exp);
  std::u16string out;
  if (value < 0) out += u'-';
  // With precision 15, 123456789012345 has exponent 14 and stays plain, while 1e15 becomes 1E15.
  // At the small end 0.00001 stays plain and 0.000001 becomes 1E-6.
  const bool scientific = exp >= precision || std::fabs(value) < 0.00001;
  if (!scientific) {
    if (exp < 0) {
      out += u'0';
      out += fs.DecimalSeparator;
      // For 0.0012 the exponent is -3, so two zeros go before the digits 12.
      out.append(static_cast<size_t>(-exp - 1), u'0');
      out += Widen(d);
    } else {
      // Digits dropped trailing zeros, so a whole part may need them back: 1200 arrives as 12 with
      // exponent 3 and is filled to four places.
      size_t intDigits = static_cast<size_t>(exp) + 1;
      std::string intPart =
          d.size() >= intDigits ? d.substr(0, intDigits) : d + std::string(intDigits - d.size(), '0');
      out += Widen(intPart);
      if (d.size() > intDigits) {
        out += fs.DecimalSeparator;
        out += Widen(d.substr(intDigits));
      }
    }
    return out;
  }
  out += static_cast<char16_t>(d[0]);
  if (d.size() > 1) {
    out += fs.DecimalSeparator;
    out += Widen(d.substr(1));
  }
  out += u'E';
  if (exp < 0) out += u'-';
  std::string e = std::to_string(exp < 0 ? -exp : exp);
  // The digits parameter is the least length of the exponent, not of the number: with 2, 1E5
  // becomes 1E05.
  if (static_cast<int32_t>(e.size()) < digits) e.insert(0, static_cast<size_t>(digits) - e.size(), '0');
  out += Widen(e);
  return out;
}

std::u16string FormatGeneralWithSignedExponent(double value, int32_t precision, int32_t digits,
                                               const rtl::TFormatSettings& fs) {
  std::u16string s = FormatGeneral(value, precision, digits, fs);
  // Plain numbers and the INF and NAN texts hold no E and pass unchanged. Otherwise 1E20 becomes
  // 1E+20 and 1E-6 becomes 1E-06.
  size_t e = s.find(u'E');
  if (e == std::u16string::npos) return s;
  if (e + 1 < s.size() && s[e + 1] >= u'0' && s[e + 1] <= u'9') s.insert(e + 1, 1, u'+');
  // Exactly one digit after the sign: pad it to two.
  if (s.size() == e + 3 && s[e + 2] >= u'0' && s[e + 2] <= u'9') s.insert(e + 2, 1, u'0');
  return s;
}

std::u16string DoubleToStrCulture(double value, int32_t cultureMode) {
  const rtl::TFormatSettings& fs = FormatRecordForCulture(cultureMode);
  if (!std::isfinite(value)) return SpecialText(value);
  double a = std::fabs(value);
  // Both limits are exclusive: 0.002 is written plainly, but 0.001 gives 1E-03 and 1e14 gives
  // 1E+14.
  if (a == 0 || (a > 0.001 && a < 1e14)) return FormatGeneral(value, 15, 0, fs);
  // "#.##############E+00": one integer digit, up to 14 decimals, signed exponent of two digits or more.
  std::string d;
  int exp;
  Digits(value, 15, d, exp);
  std::u16string out;
  if (value < 0) out += u'-';
  out += static_cast<char16_t>(d[0]);
  if (d.size() > 1) {
    out += fs.DecimalSeparator;
    out += Widen(d.substr(1));
  }
  out += u'E';
  out += exp < 0 ? u'-' : u'+';
  std::string e = std::to_string(exp < 0 ? -exp : exp);
  if (e.size() < 2) e.insert(0, 1, '0');
  out += Widen(e);
  return out;
}

// Ties go to the even neighbour under the default floating-point rounding mode: 2.5 gives 2 and
// 3.5 gives 4.
double RoundHalfEven(double x) { return std::nearbyint(x); }

int32_t RoundToInt32(double x) {
  double r = std::nearbyint(x);
  // The test is negated so that NaN, which fails both comparisons, raises too. It follows the
  // rounding: 2147483647.4 passes and 2147483647.5 raises.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) RaiseRangeError();
  return static_cast<int32_t>(r);
}

int64_t RoundToInt64(double x) {
  double r = std::nearbyint(x);
  // The upper bound is exclusive because the largest 64-bit integer is no exact double; the
  // nearest one, 2 to the 63rd, no longer fits.
  if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) RaiseRangeError();
  return static_cast<int64_t>(r);
}

double RoundHalfEvenDigits(double x, int32_t digits) {
  if (digits < -20 || digits > 20) RaiseRangeError();
  // Whole powers of ten are exact doubles: the table gives what pow gives, without its cost.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9, 1e10,
                                       1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
  // Negative digits round to the left of the point: 1234 with -2 scales to 12.34, rounds to 12 and
  // returns 1200. 0.125 with 2 meets the tie 12.5 and returns 0.12.
  double scale = digits >= 0 ? kPowers[digits] : std::pow(10.0, digits);
  double scaled = x * scale;
  // A value whose scaling overflows is far too large to have decimals, so it is returned as it
  // came, as are infinity and NaN.
  if (!std::isfinite(scaled)) return x;
  return std::nearbyint(scaled) / scale;
}

double FloorTolerant(double x, bool tolerant) {
  double t = 0;
  double ax = std::fabs(x);
  // The shift is eight units in the last place of x, so a value just under 3 through rounding
  // error counts as 3. The range test keeps zero, infinity and NaN away from ilogb.
  if (tolerant && ax > 1e-20 && ax < 1e20) t = std::ldexp(1.0, std::ilogb(x) - 49);
  double shifted = x + t;
  double c = std::trunc(shifted);
  // trunc goes towards zero, so negative values with a fraction need one more step down: -2.5
  // truncates to -2 and gives -3.
  return shifted - c < 0 ? c - 1 : c;
}

double FloatModulo(double a, double b) {
  // Whole operands within the 64-bit range use the exact integer remainder, which takes the sign
  // of a: -7 and 3 give -1.
  if (std::trunc(a) == a && std::trunc(b) == b && std::fabs(a) < 9.2e18 && std::fabs(b) < 9.2e18) {
    int64_t ia = static_cast<int64_t>(a), ib = static_cast<int64_t>(b);
    if (ib == 0) throw rtl::Exception("Division by zero");
    if (ib == -1) return 0;
    return static_cast<double>(ia % ib);
  }
  // Other operands scale the fraction of the quotient: 7.5 and 2 give 3.75, then 0.75 * 2 = 1.5.
  double q = a / b;
  return (q - std::trunc(q)) * b;
}

double PositiveModulo(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0) return 0;
  // The first remainder has the sign of a; adding b and reducing again moves it to the side of b.
  // -7 and 3 go through -1 and 2 to 2, while 7 and 3 go through 1 and 4 to 1.
  const double r = std::fmod(std::fmod(a, b) + b, b);
  return r == 0 ? 0 : r;  // no negative zero
}

}  // namespace workbook
