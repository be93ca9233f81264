// Small helpers the style records share: checked little-endian reads, BIFF8 strings, hash mixing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace workbook::styles_detail {

using Bytes = std::vector<uint8_t>;

// Each read raises ERangeError when the value does not lie wholly inside the data.
uint8_t Byte(const Bytes& data, int64_t offset);
double Double(const Bytes& data, int64_t offset);

// A BIFF8 unicode string at offset: count (8 or 16 bits), option byte (bit 0 wide characters, bit 2 an
// extension block, bit 3 rich-text runs), then the characters. Offset moves past the string and its
// trailing blocks. Anything past the data raises ERangeError.
std::u16string ReadBiff8String(const Bytes& data, int64_t& offset, bool longCount);
// count UTF-16LE characters at offset.
std::u16string ReadUtf16(const Bytes& data, int64_t offset, int64_t count);

inline size_t HashMix(size_t seed, size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
}

}  // namespace workbook::styles_detail

#include <initializer_list>

#include "workbook/cells/base_record.h"

namespace workbook {

// The hash of an ordered list of values, each already turned into its element hash (an integer is
// its own value, a boolean 1 or 0). h starts at 0 and takes each element e as
// (rotl(m, 5) + m) xor mix(e) with m = mix(h); mix is a 32-bit avalanche. Unsigned 32-bit wrap-around.
inline uint32_t HashOfValues(std::initializer_list<uint32_t> values) {
  const auto mix = [](uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
  };
  uint32_t h = 0;
  for (const uint32_t e : values) {
    const uint32_t m = mix(h);
    h = (((m << 5) | (m >> 27)) + m) ^ mix(e);
  }
  return h;
}

// A record the engine reads and keeps; writing it back belongs to the workbook writers, so the
// writer slots answer an internal error and no size.
class TReadOnlyRecord : public TBaseRecord {
 public:
  TRecordPtr<TBaseRecord> CopyTo(TRecordCopyContext*) const override { return NewInstanceCopy(); }
  void SaveToStream(IRecordWriter& writer, TRecordSaveContext* context) const override;
  int64_t TotalSize() const override { return 0; }
  int64_t TotalSizeNoHeaders() const override { return 0; }
};

}  // namespace workbook
