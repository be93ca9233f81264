// Feeds hostile bytes to the cell store's readers: a BIFF8 workbook stream walked into cell stores
// (SST with CONTINUE records, cell records, ROW and NOTE records), and HTML read into font runs.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "../biff_walker.h"
#include "platform/rtl/errors.h"
#include "workbook/cells/html.h"

using namespace workbook;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode & 1) {
    std::u16string html;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) html += char16_t(bytes[i] | (bytes[i + 1] << 8));
    TRichString r = TRichString::FromHtml(html, TWbFont::CreateDefault(), nullptr, (mode & 2) != 0);
    (void)r.ToHtml(nullptr, TWbFont::CreateDefault(), 2, (mode >> 2) & 1);
    return 0;
  }
  // A workbook stream: a BIFF8 BOF is put in front so that the walk reaches the records.
  std::vector<uint8_t> stream = {0x09, 0x08, 0x10, 0x00, 0x00, 0x06, 0x05, 0x00, 0, 0,
                                 0,    0,    0,    0,    0,    0,    0,    0,    0, 0};
  stream.insert(stream.end(), bytes.begin(), bytes.end());
  try {
    testing_doubles::BiffWalker walker;
    walker.WalkStream(stream);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
