/*
 * Changes little-endian numbers inside byte arrays, packs flags into bits and compares blocks of
 * bytes. Sums are formed in 64 bits, so a result outside the 32-bit range throws instead of
 * wrapping.
 */
#include "workbook/cells/bit_ops.h"

#include <cstring>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

void BitOps::SetWord(Bytes& data, int64_t index, uint16_t value) { WriteLE<uint16_t>(data, index, value); }

void BitOps::SetUInt32(Bytes& data, int64_t index, uint32_t value) { WriteLE<uint32_t>(data, index, value); }

int32_t BitOps::IncUInt32(Bytes& data, int64_t index, int32_t delta) {
  // The stored value is read as signed: bytes FF FF FF FF are -1, and a delta of 1 gives 0. An
  // overflow throws before the write, leaving the data unchanged.
  int64_t v = static_cast<int64_t>(ReadLE<int32_t>(data, index)) + delta;
  if (v > INT32_MAX || v < INT32_MIN) throw EIntOverflow("Arithmetic overflow");
  SetUInt32(data, index, static_cast<uint32_t>(static_cast<int32_t>(v)));
  return static_cast<int32_t>(v);
}

int32_t BitOps::AddClamped(int32_t a, int32_t b, int32_t high, int32_t low) {
  int64_t sum = static_cast<int64_t>(a) + b;
  // Overflow throws even though the limits could have absorbed it. The low limit is applied last,
  // so it wins if low exceeds high.
  if (sum > INT32_MAX || sum < INT32_MIN) throw EIntOverflow("Arithmetic overflow");
  if (sum > high) sum = high;
  if (sum < low) sum = low;
  return static_cast<int32_t>(sum);
}

int32_t BitOps::PackBools(const std::vector<bool>& flags) {
  uint32_t r = 0;
  // Flag i becomes bit i, so {true, false, true} gives 5. Flags from index 32 on are ignored, and
  // flag 31 makes the result negative.
  for (size_t i = 0; i < flags.size() && i < 32; ++i)
    if (flags[i]) r |= 1u << i;
  return static_cast<int32_t>(r);
}

bool BitOps::CompareBytesAt(const Bytes& a, const Bytes& b, int64_t offset) {
  if (a.empty() || offset < 0 || static_cast<uint64_t>(offset) >= b.size()) return false;
  // The offset is already known to lie inside b, so this subtraction cannot wrap.
  if (a.size() > b.size() - static_cast<size_t>(offset)) return false;
  return std::memcmp(a.data(), b.data() + offset, a.size()) == 0;
}

bool BitOps::SameMemory(const void* a, int64_t lengthA, const void* b, int64_t lengthB) {
  if (lengthA != lengthB) return false;
  return lengthA == 0 || std::memcmp(a, b, static_cast<size_t>(lengthA)) == 0;
}

int32_t BitOps::CompareBytes(const void* a, int64_t lengthA, const void* b, int64_t lengthB) {
  // Length decides before content, so {9} sorts before {1, 2}.
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  if (lengthA == 0) return 0;
  int c = std::memcmp(a, b, static_cast<size_t>(lengthA));
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t BitOps::CompareByteArrays(const Bytes& a, const Bytes& b) {
  return CompareBytes(a.data(), static_cast<int64_t>(a.size()), b.data(), static_cast<int64_t>(b.size()));
}

}  // namespace workbook
