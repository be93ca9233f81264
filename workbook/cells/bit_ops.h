// Little-endian stores, counters and comparisons over byte arrays (reads: ReadLE of byte_utils.h).
// Every accessor raises ERangeError when the value does not lie wholly inside the array.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/foundations/byte_utils.h"

namespace workbook {

struct BitOps {
  using Bytes = std::vector<uint8_t>;

  static void SetWord(Bytes& data, int64_t index, uint16_t value);
  static void SetUInt32(Bytes& data, int64_t index, uint32_t value);
  // Adds delta to the 32-bit value at index, stores and returns it; overflow raises EIntOverflow.
  static int32_t IncUInt32(Bytes& data, int64_t index, int32_t delta);
  // a + b limited to [low, high]; a sum that overflows 32 bits raises EIntOverflow.
  static int32_t AddClamped(int32_t a, int32_t b, int32_t high, int32_t low);
  static int32_t FlagBit(bool flag, int32_t bit) { return flag ? (1 << bit) : 0; }
  static int32_t PackBools(const std::vector<bool>& flags);
  static bool SameBytes(const Bytes& a, const Bytes& b) { return a == b; }
  // True when a equals the bytes of b from offset (a must not be empty, offset inside b).
  static bool CompareBytesAt(const Bytes& a, const Bytes& b, int64_t offset);
  static bool SameMemory(const void* a, int64_t lengthA, const void* b, int64_t lengthB);
  // Shorter first; equal lengths byte by byte, unsigned.
  static int32_t CompareByteArrays(const Bytes& a, const Bytes& b);
  static int32_t CompareBytes(const void* a, int64_t lengthA, const void* b, int64_t lengthB);
};

}  // namespace workbook
