// Fuzz target: the zip reader over arbitrary bytes, reading every entry.
#include <cstddef>
#include <cstdint>

#include "platform/rtl/errors.h"
#include "workbook/foundations/package/zip_reader.h"

// Opens the input as an archive and reads up to 64 entries in pieces of 4096 bytes; a failed open
// ends the run, a failed entry only moves it to the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  TReadOnlyMemoryStream stream(data, size);
  TZippyReader zip(true);
  try {
    zip.Open(&stream, false);
  } catch (const rtl::Exception&) {
    return 0;
  }
  for (int32_t i = 0; i < zip.Entries().Count() && i < 64; ++i) {
    try {
      auto entry = zip.OpenEntryStream(zip.Entries()[i]);
      uint8_t buf[4096];
      while (entry->Read(buf, sizeof buf) > 0) {
      }
      // Going back after the end makes the entry stream deliver its beginning a second time.
      entry->Seek(0, TSeekOrigin::Begin);
      entry->Read(buf, 10);
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
