/*
 * Writes numbers as text and raises core errors for the cell code, with short access to the
 * current and the invariant format settings.
 */
#include "workbook/cells/core_error_bridge.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"

namespace workbook::cells_detail {

void CoreError(TCoreError code, std::initializer_list<std::u16string> args) {
  std::vector<TFormatArg> list;
  for (const auto& a : args) list.emplace_back(a);
  RaiseCoreError(code, TFormatArgs(list.data(), list.size()));
}

std::u16string IntText(int64_t value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

const rtl::TFormatSettings& CurrentSettings() { return GetCurrentFormatSettings().Format(); }
const rtl::TFormatSettings& InvariantSettings() { return GetInvariantFormatSettings().Format(); }

std::u16string FloatText(double value, const rtl::TFormatSettings& settings) {
  if (std::isnan(value)) return u"NAN";
  if (std::isinf(value)) return value > 0 ? u"INF" : u"-INF";
  // Also catches -0.0, which would otherwise print with its sign.
  if (value == 0) return u"0";
  char buf[64];
  // Rounding to 15 digits comes before the exponent is read, so 999999999999999.9 becomes
  // 1.00000000000000e+15 and is written as 1E15.
  std::snprintf(buf, sizeof buf, "%.14e", value);
  const char* e = std::strchr(buf, 'e');
  int exp = e ? std::atoi(e + 1) : 0;
  std::string out;
  if (exp >= -5 && exp < 15) {
    // 14 - exp decimals keep 15 significant digits: 1234.5 has exp 3, prints with 11 decimals and
    // is trimmed back to 1234.5.
    std::snprintf(buf, sizeof buf, "%.*f", 14 - exp, value);
    out = buf;
    // Without a point the zeros belong to the number: 1E14 prints no decimals and must keep its
    // zeros.
    if (out.find('.') != std::string::npos) {
      while (!out.empty() && out.back() == '0') out.pop_back();
      if (!out.empty() && out.back() == '.') out.pop_back();
    }
  } else {
    std::string mant(buf, e ? static_cast<size_t>(e - buf) : std::strlen(buf));
    if (mant.find('.') != std::string::npos) {
      while (!mant.empty() && mant.back() == '0') mant.pop_back();
      if (!mant.empty() && mant.back() == '.') mant.pop_back();
    }
    out = mant + "E" + std::to_string(exp);
  }
  std::u16string r;
  for (char c : out) r += (c == '.') ? settings.DecimalSeparator : char16_t(c);
  return r;
}

}  // namespace workbook::cells_detail
