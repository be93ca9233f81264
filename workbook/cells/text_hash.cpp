/*
 * Hashes cell text with 32-bit MurmurHash3. TextHash presents the UTF-16 units as little-endian
 * bytes, so a text hashes alike on hosts of either byte order.
 */
#include "workbook/cells/text_hash.h"

#include <bit>
#include <vector>

#include "platform/rtl/byte_reader.h"

namespace workbook {

namespace {
// The distance r must lie in 1..31, since a shift by 32 is undefined.
inline uint32_t Rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

uint32_t MurmurHash3X86_32(const uint8_t* data, size_t length, uint32_t seed) {
  const uint32_t c1 = 0xcc9e2d51u, c2 = 0x1b873593u;
  uint32_t h = seed;
  size_t blocks = length / 4;
  for (size_t i = 0; i < blocks; ++i) {
    const uint8_t* p = data + i * 4;
    uint32_t k = rtl::LoadLE<uint32_t>(p);
    k *= c1;
    k = Rotl(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl(h, 13);
    h = h * 5 + 0xe6546b64u;
  }
  const uint8_t* tail = data + blocks * 4;
  uint32_t k = 0;
  // The one to three bytes left after the whole blocks are gathered in little-endian order; with
  // none left, h stays as it is.
  switch (length & 3) {
    case 3:
      k ^= uint32_t(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= uint32_t(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl(k, 15);
      k *= c2;
      h ^= k;
  }
  h ^= static_cast<uint32_t>(length);
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  h *= 0xc2b2ae35u;
  h ^= h >> 16;
  return h;
}

uint32_t TextHash(std::u16string_view text) {
  // The full computation with seed 0 would also give 0 here.
  if (text.empty()) return 0;
  // UTF-16LE bytes, hashed in place on little-endian hosts.
  if constexpr (std::endian::native == std::endian::little) {
    return MurmurHash3X86_32(reinterpret_cast<const uint8_t*>(text.data()), text.size() * 2);
  } else {
    std::vector<uint8_t> bytes(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      // Low byte first: 0x0041 becomes 41 00.
      bytes[2 * i] = uint8_t(text[i]);
      bytes[2 * i + 1] = uint8_t(text[i] >> 8);
    }
    return MurmurHash3X86_32(bytes.data(), bytes.size());
  }
}

}  // namespace workbook
