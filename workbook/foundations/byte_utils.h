// Little-endian values in byte arrays. Every read checks that the whole value lies inside the
// array (ERangeError otherwise).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/streams.h"

namespace workbook {

void ByteArrayCopy(const TBytes& source, int64_t sourceIndex, TBytes& dest, int64_t destIndex, int64_t count);

// The engine's checked reads and writes: the value must lie wholly inside the bytes (ERangeError).
template <rtl::LittleEndianValue T>
inline T ReadLE(std::span<const uint8_t> bytes, int64_t offset) {
  return rtl::ReadLE<T>(bytes, offset, RaiseRangeError);
}
template <rtl::LittleEndianValue T>
inline void WriteLE(std::span<uint8_t> bytes, int64_t offset, T value) {
  rtl::WriteLE<T>(bytes, offset, value, RaiseRangeError);
}

void DoubleToByteArrayAt(TBytes& array, int64_t index, double value);

// The count bytes from startA in a and from startB in b are the same; false when either range runs
// past the end of its array. Every byte of the ranges is looked at (no early end), so that comparing
// a password's hash takes the same time wherever it differs.
bool ByteRangesEqual(const TBytes& a, int64_t startA, const TBytes& b, int64_t startB, int64_t count);

// Appends to a record body being built, low byte first; a value wider than its field keeps its low
// bytes. A namespace of their own keeps the short names out of the way of other code's helpers.
namespace record_bytes {
inline void Put8(std::vector<uint8_t>& d, int32_t v) { d.push_back(static_cast<uint8_t>(v & 0xFF)); }
inline void Put16(std::vector<uint8_t>& d, int32_t v) {
  Put8(d, v);
  Put8(d, v >> 8);
}
inline void Put32(std::vector<uint8_t>& d, uint32_t v) {
  Put16(d, static_cast<int32_t>(v & 0xFFFF));
  Put16(d, static_cast<int32_t>(v >> 16));
}
inline void PutDouble(std::vector<uint8_t>& d, double v) {
  const size_t at = d.size();
  d.resize(at + 8);
  rtl::StoreLE<double>(d.data() + at, v);
}
}  // namespace record_bytes

}  // namespace workbook
