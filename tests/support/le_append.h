#pragma once
// Little-endian values appended to a byte buffer, for tests that build record streams by hand.
#include <cstdint>
#include <vector>

#include "platform/rtl/byte_writer.h"

namespace tess_test {

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  rtl::AppendLE<uint16_t>(b, static_cast<uint16_t>(v));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) { rtl::AppendLE<uint32_t>(b, v); }

}  // namespace tess_test
