// Feeds hostile JPEG marker chains and EXIF directories to the orientation reader.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/drawingml/image_data.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TByteView bytes(data, size);
  try {
    const auto o = static_cast<int32_t>(GetJpegExifOrientation(bytes));
    if (o < 0 || o > 7) __builtin_trap();
    (void)ReadTiffOrientation(bytes, 0);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
