// Small stateless routines the drawing model shares: byte-array and string-array equality and order,
// a modulo that never goes negative, rounding to eight decimals (the quantum of colour and
// coordinate comparison and hashing) and the removal of quotes around a text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/foundations/byte_utils.h"

namespace workbook {

// False when either range runs past the end of its array.
bool ByteRangesEqual(const TBytes& a, int64_t startA, const TBytes& b, int64_t startB, int64_t count);
// Empty arrays first, then shorter arrays, then the first differing string (ordinal).
int32_t CompareStringArrays(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b);
// For a positive b a result in [0, b), also for a negative a; NaN or a zero b give 0.
double PositiveModulo(double a, double b);
// Rounded half to even at eight decimals; a value too large for that comes back as it is, NaN as 0.
double RoundTo8Digits(double x);
// Removes the quotes around a text; a doubled quote inside stands for one quote.
std::u16string UnquoteText(const std::u16string& text, char16_t quote);

// Ordering and hashing of doubles at eight decimals: a total order whose equality agrees with the
// hash (values equal here hash equal).
int32_t CompareRounded(double a, double b);
size_t HashRounded(double x);
// Boost-style hash mixing.
inline size_t HashMix(size_t seed, size_t v) {
  return seed ^ (v + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace workbook
