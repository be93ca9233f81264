// Little-endian record bodies for the scripted record streams of the model's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace workbook::test_bytes {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A body of 16-bit words.
inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes d;
  for (uint32_t w : words) Put16(d, w);
  return d;
}

}  // namespace workbook::test_bytes
