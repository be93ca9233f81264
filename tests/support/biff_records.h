// The records of a BIFF stream, for tests that look at what an engine wrote or read: each record's id,
// the place of its header in the stream and its body. The walk stops before a record whose body would
// run past the end of the stream. The bodies point into the stream: keep it while they are used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/rtl/byte_reader.h"

namespace tess_test {

struct BiffRecord {
  uint16_t Id = 0;
  size_t Offset = 0;
  std::span<const uint8_t> Body;

  // The 16-bit value at `at` in the body (0 past its end, which the test's expectations then show).
  uint16_t U16(size_t at) const {
    return at + 2 <= Body.size() ? rtl::LoadLE<uint16_t>(Body.data() + at) : 0;
  }
  uint32_t U32(size_t at) const {
    return at + 4 <= Body.size() ? rtl::LoadLE<uint32_t>(Body.data() + at) : 0;
  }
};

inline std::vector<BiffRecord> BiffRecords(std::span<const uint8_t> stream) {
  std::vector<BiffRecord> out;
  for (size_t pos = 0; pos + 4 <= stream.size();) {
    const uint16_t id = rtl::LoadLE<uint16_t>(stream.data() + pos);
    const size_t size = rtl::LoadLE<uint16_t>(stream.data() + pos + 2);
    if (size > stream.size() - pos - 4) break;
    out.push_back({id, pos, stream.subspan(pos + 4, size)});
    pos += 4 + size;
  }
  return out;
}

}  // namespace tess_test
