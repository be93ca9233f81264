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
void CopyMemToByteArray(const void* source, TBytes& dest, int64_t destIndex, int64_t count);
void CopyMemOffsetToByteArray(const void* source, int64_t sourceOffset, TBytes& dest, int64_t destIndex,
                              int64_t count);
void ByteArrayCopyPrefix(const TBytes& source, TBytes& dest, int64_t count);
bool ByteArraysEqual(const TBytes& a, const TBytes& b);
TBytes ByteArrayFromBytes(std::initializer_list<uint8_t> bytes);
TBytes ByteArrayFromMemory(const void* data, int64_t count);
std::vector<std::u16string> StringArrayFromStrings(std::initializer_list<std::u16string> strings);

// The engine's checked reads and writes: the value must lie wholly inside the bytes (ERangeError).
template <rtl::LittleEndianValue T>
inline T ReadLE(std::span<const uint8_t> bytes, int64_t offset) {
  return rtl::ReadLE<T>(bytes, offset, RaiseRangeError);
}
template <rtl::LittleEndianValue T>
inline void WriteLE(std::span<uint8_t> bytes, int64_t offset, T value) {
  rtl::WriteLE<T>(bytes, offset, value, RaiseRangeError);
}

TBytes Int16ToBytes(int16_t value);
TBytes UInt16ToBytes(uint16_t value);
TBytes Int32ToBytes(int32_t value);
TBytes UInt32ToBytes(uint32_t value);
TBytes Int64ToBytes(int64_t value);
TBytes DoubleToBytes(double value);
void DoubleToByteArrayAt(TBytes& array, int64_t index, double value);

}  // namespace workbook
