// Byte strings for the cryptography tests: hexadecimal texts of published test vectors and back.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/foundations/ole2/crypto.h"

namespace workbook::testing_support {

inline TBytes Hex(const std::string& h) {
  TBytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

inline std::string ToHex(const TBytes& b) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t x : b) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 15]);
  }
  return s;
}

inline TBytes Str(const std::string& s) { return TBytes(s.begin(), s.end()); }

}  // namespace workbook::testing_support
