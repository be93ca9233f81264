// Small stateless routines the drawing model shares: string-array order and rounding to eight
// decimals (the quantum of colour and coordinate comparison and hashing). Byte ranges compared, the
// modulo that never goes negative and the removal of quotes around a text serve the lower layers too
// and live with the foundations' byte, number and text helpers, included here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {

// Empty arrays first, then shorter arrays, then the first differing string (ordinal).
int32_t CompareStringArrays(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b);
// Rounded half to even at eight decimals; a value too large for that comes back as it is, NaN as 0.
double RoundTo8Digits(double x);

// Ordering and hashing of doubles at eight decimals: a total order whose equality agrees with the
// hash (values equal here hash equal).
int32_t CompareRounded(double a, double b);
size_t HashRounded(double x);

}  // namespace workbook
