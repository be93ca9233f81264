// Little-endian values in byte arrays. Every read checks that the whole value lies inside the
// array (ERangeError otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

uint16_t BytesGetUInt16(const TBytes& buffer, int64_t offset);
int16_t BytesGetInt16(const TBytes& buffer, int64_t offset);
uint32_t BytesGetUInt32(const TBytes& buffer, int64_t offset);
int32_t BytesGetInt32(const TBytes& buffer, int64_t offset);
int64_t BytesGetInt64(const TBytes& buffer, int64_t offset);
float BytesGetSingle(const TBytes& buffer, int64_t offset);
double BytesGetDouble(const TBytes& buffer, int64_t offset);

TBytes Int16ToBytes(int16_t value);
TBytes UInt16ToBytes(uint16_t value);
TBytes Int32ToBytes(int32_t value);
TBytes UInt32ToBytes(uint32_t value);
TBytes Int64ToBytes(int64_t value);
TBytes DoubleToBytes(double value);
void DoubleToByteArrayAt(TBytes& array, int64_t index, double value);

}  // namespace workbook
