#include "workbook/foundations/byte_utils.h"

#include <cstring>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
inline void CheckRange(size_t size, int64_t offset, int64_t width) {
  if (offset < 0 || width < 0 || static_cast<uint64_t>(offset) > size ||
      static_cast<uint64_t>(width) > size - static_cast<uint64_t>(offset))
    RaiseRangeError();
}
template <class T>
TBytes ToBytes(T v) {
  TBytes b(sizeof(T));
  std::memcpy(b.data(), &v, sizeof(T));
  return b;
}
}  // namespace

void ByteArrayCopy(const TBytes& source, int64_t sourceIndex, TBytes& dest, int64_t destIndex,
                   int64_t count) {
  if (count == 0) return;
  CheckRange(source.size(), sourceIndex, count);
  CheckRange(dest.size(), destIndex, count);
  std::memmove(dest.data() + destIndex, source.data() + sourceIndex, static_cast<size_t>(count));
}

void CopyMemToByteArray(const void* source, TBytes& dest, int64_t destIndex, int64_t count) {
  CopyMemOffsetToByteArray(source, 0, dest, destIndex, count);
}

void CopyMemOffsetToByteArray(const void* source, int64_t sourceOffset, TBytes& dest, int64_t destIndex,
                              int64_t count) {
  if (count == 0) return;
  CheckRange(dest.size(), destIndex, count);
  std::memmove(dest.data() + destIndex, static_cast<const uint8_t*>(source) + sourceOffset,
               static_cast<size_t>(count));
}

void ByteArrayCopyPrefix(const TBytes& source, TBytes& dest, int64_t count) {
  ByteArrayCopy(source, 0, dest, 0, count);
}

bool ByteArraysEqual(const TBytes& a, const TBytes& b) { return a == b; }

TBytes ByteArrayFromBytes(std::initializer_list<uint8_t> bytes) { return TBytes(bytes); }

TBytes ByteArrayFromMemory(const void* data, int64_t count) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  return count > 0 ? TBytes(p, p + count) : TBytes();
}

std::vector<std::u16string> StringArrayFromStrings(std::initializer_list<std::u16string> strings) {
  return std::vector<std::u16string>(strings);
}

TBytes Int16ToBytes(int16_t v) { return ToBytes(v); }
TBytes UInt16ToBytes(uint16_t v) { return ToBytes(v); }
TBytes Int32ToBytes(int32_t v) { return ToBytes(v); }
TBytes UInt32ToBytes(uint32_t v) { return ToBytes(v); }
TBytes Int64ToBytes(int64_t v) { return ToBytes(v); }
TBytes DoubleToBytes(double v) { return ToBytes(v); }

void DoubleToByteArrayAt(TBytes& array, int64_t index, double value) { WriteLE<double>(array, index, value); }

}  // namespace workbook
