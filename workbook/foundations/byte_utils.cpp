/*
 * Moves, stores and compares runs of bytes in byte arrays, testing each range against its array
 * before the bytes are touched.
 */
#include "workbook/foundations/byte_utils.h"

#include <cstring>

#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {
inline void CheckRange(size_t size, int64_t offset, int64_t width) {
  if (width < 0 || !rtl::BytesFit(size, offset, static_cast<size_t>(width))) RaiseRangeError();
}
}  // namespace

void ByteArrayCopy(const TBytes& source, int64_t sourceIndex, TBytes& dest, int64_t destIndex,
                   int64_t count) {
  // A zero count passes with whatever indexes, since neither range is tested.
  if (count == 0) return;
  CheckRange(source.size(), sourceIndex, count);
  CheckRange(dest.size(), destIndex, count);
  // memmove, not memcpy: source and dest may be the same array with overlapping ranges.
  std::memmove(dest.data() + destIndex, source.data() + sourceIndex, static_cast<size_t>(count));
}

void DoubleToByteArrayAt(TBytes& array, int64_t index, double value) { WriteLE<double>(array, index, value); }

bool ByteRangesEqual(const TBytes& a, int64_t startA, const TBytes& b, int64_t startB, int64_t count) {
  if (startA < 0 || startB < 0 || count < 0) return false;
  // Subtracting count avoids overflow in start + count: size 10 and count 4 allow starts up to 6.
  if (startA > static_cast<int64_t>(a.size()) - count || startB > static_cast<int64_t>(b.size()) - count)
    return false;
  uint8_t diff = 0;
  for (int64_t i = 0; i < count; ++i)
    diff |= static_cast<uint8_t>(a[static_cast<size_t>(startA + i)] ^ b[static_cast<size_t>(startB + i)]);
  return diff == 0;
}

}  // namespace workbook
