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

}  // namespace workbook
