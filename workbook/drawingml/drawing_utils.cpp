#include "workbook/drawingml/drawing_utils.h"

#include <cmath>
#include <functional>

#include "workbook/foundations/number_utils.h"

namespace workbook {

bool ByteRangesEqual(const TBytes& a, int64_t startA, const TBytes& b, int64_t startB, int64_t count) {
  if (startA < 0 || startB < 0 || count < 0) return false;
  if (startA > static_cast<int64_t>(a.size()) - count || startB > static_cast<int64_t>(b.size()) - count)
    return false;
  for (int64_t i = 0; i < count; ++i)
    if (a[static_cast<size_t>(startA + i)] != b[static_cast<size_t>(startB + i)]) return false;
  return true;
}

int32_t CompareStringArrays(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i)
    if (int32_t c = a[i].compare(b[i])) return c < 0 ? -1 : 1;
  return 0;
}

double PositiveModulo(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0) return 0;
  double r = std::fmod(std::fmod(a, b) + b, b);
  return r == 0 ? 0 : r;  // no negative zero
}

double RoundTo8Digits(double x) {
  if (std::isnan(x)) return 0;
  if (!std::isfinite(x) || std::fabs(x) >= 1e12) return x;
  const double r = RoundHalfEvenDigits(x, 8);
  return r == 0 ? 0 : r;
}

std::u16string UnquoteText(const std::u16string& text, char16_t quote) {
  if (text.empty() || text[0] != quote || text.size() == 1) return text;
  std::u16string out;
  size_t i = 1;
  const size_t last = text.size() - 1;
  while (i < last) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      out += text.substr(i + 1);  // closing quote: the rest follows unchanged
      return out;
    }
    out += text[i++];
  }
  return out;
}

int32_t CompareRounded(double a, double b) {
  const double x = RoundTo8Digits(a), y = RoundTo8Digits(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

size_t HashRounded(double x) { return std::hash<double>()(RoundTo8Digits(x)); }

}  // namespace workbook
