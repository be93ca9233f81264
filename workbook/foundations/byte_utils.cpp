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
T Get(const TBytes& b, int64_t offset) {
  CheckRange(b.size(), offset, sizeof(T));
  T v;
  std::memcpy(&v, b.data() + offset, sizeof(T));
  return v;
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

uint16_t BytesGetUInt16(const TBytes& b, int64_t o) { return Get<uint16_t>(b, o); }
int16_t BytesGetInt16(const TBytes& b, int64_t o) { return Get<int16_t>(b, o); }
uint32_t BytesGetUInt32(const TBytes& b, int64_t o) { return Get<uint32_t>(b, o); }
int32_t BytesGetInt32(const TBytes& b, int64_t o) { return Get<int32_t>(b, o); }
int64_t BytesGetInt64(const TBytes& b, int64_t o) { return Get<int64_t>(b, o); }
float BytesGetSingle(const TBytes& b, int64_t o) { return Get<float>(b, o); }
double BytesGetDouble(const TBytes& b, int64_t o) { return Get<double>(b, o); }

TBytes Int16ToBytes(int16_t v) { return ToBytes(v); }
TBytes UInt16ToBytes(uint16_t v) { return ToBytes(v); }
TBytes Int32ToBytes(int32_t v) { return ToBytes(v); }
TBytes UInt32ToBytes(uint32_t v) { return ToBytes(v); }
TBytes Int64ToBytes(int64_t v) { return ToBytes(v); }
TBytes DoubleToBytes(double v) { return ToBytes(v); }

void DoubleToByteArrayAt(TBytes& array, int64_t index, double value) {
  CheckRange(array.size(), index, 8);
  std::memcpy(array.data() + index, &value, 8);
}

}  // namespace workbook
