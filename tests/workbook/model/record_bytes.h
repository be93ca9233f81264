// Little-endian record bodies for the scripted record streams of the model's tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "tests/support/le_append.h"

namespace workbook::test_bytes {

using Bytes = std::vector<uint8_t>;

using tess_test::Put16;

// A body of 16-bit words.
inline Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes d;
  for (uint32_t w : words) Put16(d, w);
  return d;
}

}  // namespace workbook::test_bytes
