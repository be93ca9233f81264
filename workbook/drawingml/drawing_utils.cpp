/*
 * Orders string arrays, and compares and hashes doubles through one shared rounding step so that
 * both agree on what is equal.
 */
#include "workbook/drawingml/drawing_utils.h"

#include <cmath>
#include <functional>

#include "workbook/foundations/number_utils.h"

namespace workbook {

int32_t CompareStringArrays(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (int32_t c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
  return 0;
}

double RoundTo8Digits(double x) {
  // Left as NaN, it would tie with every number in CompareRounded.
  if (std::isnan(x)) return 0;
  if (!std::isfinite(x) || std::fabs(x) >= 1e12) return x;
  const double r = RoundHalfEvenDigits(x, 8);
  // Negative zero becomes plain zero here.
  return r == 0 ? 0 : r;
}

int32_t CompareRounded(double a, double b) {
  const double x = RoundTo8Digits(a), y = RoundTo8Digits(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

size_t HashRounded(double x) { return std::hash<double>()(RoundTo8Digits(x)); }

}  // namespace workbook
