// Number comparison, rounding and conversion with explicit culture modes (1 the user's current
// settings, every other value the invariant ones).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace workbook {

// Boost-style hash mixing.
inline size_t HashMix(size_t seed, size_t v) {
  return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

int32_t CompareInt(int64_t a, int64_t b);
// 0 when |a - b| <= max(1e-12 * min(|a|, |b|), 1e-12).
int32_t CompareDouble(double a, double b);

// Integer text: blanks, one sign, decimal or hexadecimal after "$", "x", "X", "0x", "0X".
bool TryParseInt(std::u16string_view text, int32_t& value);
bool TryParseInt64(std::u16string_view text, int64_t& value);
int32_t StrToIntCulture(std::u16string_view text, int32_t cultureMode = 0);    // rtl::EConvertError
int64_t StrToInt64Culture(std::u16string_view text, int32_t cultureMode = 0);  // rtl::EConvertError
int32_t HexStrToInt(std::u16string_view text);                                 // rtl::EConvertError

// A double with the settings' decimal separator; blanks around, "E"/"e" exponent, no thousands.
bool TryStrToDoubleSettings(std::u16string_view text, double& value, const rtl::TFormatSettings& fs);
double StrToDoubleCulture(std::u16string_view text, int32_t cultureMode);  // rtl::EConvertError
std::u16string RemoveThousandSeparators(char16_t thousands, char16_t decimal, std::u16string_view text);
bool TryStrToDoubleWithThousands(std::u16string_view text, double& value, const rtl::TFormatSettings& fs);

// General format: up to `precision` significant digits, exponent form for large and tiny values,
// at least `digits` exponent digits.
std::u16string FormatGeneral(double value, int32_t precision, int32_t digits, const rtl::TFormatSettings& fs);
std::u16string FormatGeneralWithSignedExponent(double value, int32_t precision, int32_t digits,
                                               const rtl::TFormatSettings& fs);
// General form (15 digits) for 0 and 0.001 < |v| < 1e14, else "#.##############E+00".
std::u16string DoubleToStrCulture(double value, int32_t cultureMode);

int32_t RoundToInt32(double x);  // halves to even; ERangeError outside 32 bits
int64_t RoundToInt64(double x);
double RoundHalfEven(double x);
double RoundHalfEvenDigits(double x, int32_t digits);  // digits -20..20, else ERangeError
double FloorTolerant(double x, bool tolerant);
double FloatModulo(double a, double b);
// The modulo that never goes negative: for a positive b a result in [0, b), also for a negative a (an
// angle of -90 by 360 is 270); a value that is not finite or a zero b gives 0.
double PositiveModulo(double a, double b);
inline double CurrencyToDouble(int64_t value) { return static_cast<double>(value) / 10000.0; }

}  // namespace workbook
