// Feeds hostile picture bytes to the format recognition and the OLE-object header removal.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/drawingml/image_data.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TByteView bytes(data, size);
  try {
    (void)GetImageType(bytes);
    for (int64_t offset : {1, 7, 40}) (void)GetImageTypeAt(bytes, offset);
    const TBytes stripped = StripOleObjectHeader(bytes);
    if (stripped.size() > size) __builtin_trap();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
