/*
 * Computes MD5 digests byte by byte. Write and WriteRange end in AddByte, which packs bytes into a
 * 16-word block and transforms it once 64 have arrived. Finish pads through the same path and
 * resets the stream, while GetState only reads the chaining values, so bytes of a partly filled
 * block don't show in it. Md5Of pads the whole message itself and can therefore take GetState's
 * result as the digest.
 */
#include "workbook/foundations/ole2/md5_stream.h"

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
#include "platform/rtl/hash.h"
#include "workbook/foundations/ole2/crypto.h"

namespace workbook {

namespace {

constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must be 1 to 31, since a shift by 32 is undefined; kShifts stays within 4 to 23.
uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }

}  // namespace

int64_t TMd5Stream::Write(const void* buffer, int64_t count) {
  if (!buffer || count <= 0) return 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int64_t k = 0; k < count; ++k) AddByte(p[k]);
  return count;
}

void TMd5Stream::AddByte(uint8_t b) {
  // Bytes are ORed in little-endian order, so the block must be zero before filling; Reset and
  // TransformBlock clear it. With Count 5 the byte lands in bits 8 to 15 of word 1.
  Block[Count / 4] |= static_cast<uint32_t>(b) << (8 * (Count % 4));
  if (++Count == 64) TransformBlock();
}

void TMd5Stream::Reset() {
  BlockCount = 0;
  Count = 0;
  Block.fill(0);
  State = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
}

void TMd5Stream::TransformBlock() {
  uint32_t a = State[0], b = State[1], c = State[2], d = State[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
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
    b = b + Rotl(a + f + kSines[i] + Block[static_cast<size_t>(g)], kShifts[i]);
    a = t;
  }
  State[0] += a;
  State[1] += b;
  State[2] += c;
  State[3] += d;
  ++BlockCount;
  Count = 0;
  Block.fill(0);
}

TBytes TMd5Stream::GetState() const {
  TBytes out(16);
  for (size_t k = 0; k < 4; ++k) rtl::StoreLE<uint32_t>(out.data() + 4 * k, State[k]);
  return out;
}

TBytes TMd5Stream::Finish() {
  // Taken before padding, because AddByte advances the counters.
  const uint64_t bits = BlockCount * 512 + static_cast<uint64_t>(Count) * 8;
  AddByte(0x80);
  // A 60-byte message has Count 61 here: eight zeros wrap to 5 in the next block, then the loop
  // adds 51 to reach 56, leaving eight bytes for the length.
  if (Count > 56) {
    for (int k = 0; k < 8; ++k) AddByte(0);
  }
  while (Count != 56) AddByte(0);
  for (int k = 0; k < 8; ++k) AddByte(static_cast<uint8_t>(bits >> (8 * k)));
  TBytes digest = GetState();
  Reset();
  return digest;
}

std::string TMd5Stream::GetDigestText() {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : Finish()) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

void TMd5Stream::WriteRange(const TBytes& bytes, int32_t index, int32_t count) {
  if (index < 0 || static_cast<size_t>(index) >= bytes.size() || count <= 0) return;
  // Clamps to the array's end: index 10 and count 100 on 64 bytes feed 54.
  const size_t n = std::min(static_cast<size_t>(count), bytes.size() - static_cast<size_t>(index));
  Write(bytes.data() + index, static_cast<int64_t>(n));
}

// Does not reset first, so on a used stream the result continues from the earlier bytes.
TBytes TMd5Stream::HashBytes(const TBytes& bytes) {
  Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  return GetState();
}

TBytes Md5Of(const uint8_t* data, size_t size) {
  // The message padded as the digest pads it (0x80, zeros, the length in bits) makes whole blocks;
  // once they are fed the chaining values are the digest.
  TBytes blocks(data, data + size);
  blocks.push_back(0x80);
  // Leaves eight bytes for the length: a 55-byte message gives 56 here and one block, a 56-byte
  // one gives 120 and two.
  blocks.resize((blocks.size() + 8 + 63) / 64 * 64 - 8, 0);
  const uint64_t bits = static_cast<uint64_t>(size) * 8;
  rtl::AppendLE<uint64_t>(blocks, bits);
  TMd5Stream md5;
  TBytes digest = md5.HashBytes(blocks);
  // The padded copy holds the message, which may be key material.
  SecureWipe(blocks);
  md5.Reset();
  return digest;
}

}  // namespace workbook
