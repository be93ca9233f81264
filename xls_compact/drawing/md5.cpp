/*
 * Computes an MD5 digest over data that arrives in pieces of any size. Write sends full 64-byte
 * blocks through the compression step and keeps the remainder in a buffer until later calls fill
 * it. GetDigest pushes the padding and the bit length through that same path, reads the result
 * from the state and resets the object, so one instance can produce several digests in turn.
 */
#include "xls_compact/drawing/md5.h"

#include <algorithm>
#include <cstring>

namespace xls_compact {

namespace {

constexpr uint32_t kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The count must stay within 1 to 31, because shifting a 32-bit value by 32 is undefined. The
// shift table keeps it between 4 and 23.
uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }

}  // namespace

void TMd5Stream::Start() {
  blocks_ = 0;
  waiting_ = 0;
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
}

void TMd5Stream::Block(const uint8_t* p) {
  uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    // Words are built byte by byte, lowest first, so the result depends neither on the byte order
    // of the machine nor on the alignment of p.
    m[i] = static_cast<uint32_t>(p[4 * i]) | (static_cast<uint32_t>(p[4 * i + 1]) << 8) |
           (static_cast<uint32_t>(p[4 * i + 2]) << 16) | (static_cast<uint32_t>(p[4 * i + 3]) << 24);
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f, g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const uint32_t t = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = t;
  }
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  ++blocks_;
}

size_t TMd5Stream::Write(const void* buffer, size_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  size_t left = count;
  if (waiting_) {
    const size_t take = std::min(left, 64 - waiting_);
    std::memcpy(buffer_.data() + waiting_, p, take);
    waiting_ += take, p += take, left -= take;
    // All input went into the buffer. Going on would set waiting_ to 0 below and lose the bytes
    // held.
    if (waiting_ < 64) return count;
    Block(buffer_.data());
    waiting_ = 0;
  }
  while (left >= 64) {
    Block(p);
    p += 64, left -= 64;
  }
  if (left) std::memcpy(buffer_.data(), p, left);
  waiting_ = left;
  return count;
}

std::array<uint8_t, 16> TMd5Stream::GetDigest() {
  // Must be taken before the padding is written, since Write changes both counters.
  const uint64_t bits = (blocks_ * 64 + waiting_) * 8;
  uint8_t pad[72] = {0x80};
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes waiting, 53 are added (3 +
  // 53 + 8 = 64); with 60 waiting, 60 are added and the total is 128, two blocks.
  const size_t padLen = (waiting_ < 56 ? 56 : 120) - waiting_;
  uint8_t len[8];
  for (int i = 0; i < 8; ++i) len[i] = static_cast<uint8_t>(bits >> (8 * i));
  Write(pad, padLen);
  Write(len, 8);
  std::array<uint8_t, 16> out{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      out[static_cast<size_t>(4 * i + j)] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
  Start();
  return out;
}

}  // namespace xls_compact
