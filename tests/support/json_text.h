#pragma once
// A UTF-8 text as a JSON string: quotes and backslashes escaped, control characters as \u00XX, every
// other byte as it stands.
#include <cstdio>
#include <string>
#include <string_view>

namespace tess_test {

inline std::string JsonQuote(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace tess_test
