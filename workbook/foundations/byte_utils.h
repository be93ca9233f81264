// Little-endian values in byte arrays. Every read checks that the whole value lies inside the
// array (ERangeError otherwise).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/byte_writer.h"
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

// Appends to a record body being built, low byte first (platform/rtl/byte_writer.h); a value wider
// than its field keeps its low bytes. A namespace of their own keeps the short names out of the way of
// other code's helpers.
namespace record_bytes {
inline void Put8(std::vector<uint8_t>& d, int32_t v) { rtl::AppendLE<uint8_t>(d, static_cast<uint8_t>(v)); }
inline void Put16(std::vector<uint8_t>& d, int32_t v) {
  rtl::AppendLE<uint16_t>(d, static_cast<uint16_t>(v));
}
inline void Put32(std::vector<uint8_t>& d, uint32_t v) { rtl::AppendLE<uint32_t>(d, v); }
inline void PutDouble(std::vector<uint8_t>& d, double v) { rtl::AppendLE<double>(d, v); }
}  // namespace record_bytes

}  // namespace workbook
