// Feeds hostile bitmap headers to the bitmap conversions: core header, DIB to bitmap file, bit count.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/drawingml/image_data.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TByteView bytes(data, size);
  try {
    TMemoryStream out;
    if (BmpToCoreHeaderBmp(bytes, out) && out.GetSize() > static_cast<int64_t>(size)) __builtin_trap();
  } catch (const rtl::Exception&) {
  }
  try {
    (void)IsBmpOver24Bits(bytes, 0);
  } catch (const rtl::Exception&) {
  }
  try {
    const TBytes file = DibToBmpFile(bytes, 0);
    if (file.size() != size + 14) __builtin_trap();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
