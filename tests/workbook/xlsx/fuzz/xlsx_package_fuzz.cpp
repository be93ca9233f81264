// Fuzz target: a whole xlsx package opened into the workbook model (workbook part, styles, theme,
// shared strings, every sheet part), then every cell's value and shown text read back. The seeds are
// small packages, most of them with stored (not deflated) entries so that mutations reach the XML.
// Before the package is opened, the checksums of its stored entries are set to what their mutated
// bytes give, so that a mutation in one part does not end the workbook at that part's checksum and
// the later parts are read too.
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace {

uint32_t Crc32(const uint8_t* p, size_t n) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

uint32_t Get(const std::vector<uint8_t>& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | b[at + static_cast<size_t>(i)];
  return v;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Sets the checksum of every stored entry of the central directory (and of its local header) to the
// checksum of the entry's bytes. Anything that does not fit the bytes is left as it is.
void FixStoredChecksums(std::vector<uint8_t>& b) {
  if (b.size() < 22) return;
  size_t end = b.size() - 22;
  const size_t lowest = b.size() > 22 + 65535 ? b.size() - 22 - 65535 : 0;
  while (Get(b, end, 4) != 0x06054b50) {
    if (end == lowest) return;
    --end;
  }
  size_t at = Get(b, end + 16, 4);
  for (uint32_t n = Get(b, end + 10, 2); n > 0; --n) {
    if (at > b.size() || b.size() - at < 46 || Get(b, at, 4) != 0x02014b50) return;
    const size_t next = at + 46 + Get(b, at + 28, 2) + Get(b, at + 30, 2) + Get(b, at + 32, 2);
    const size_t local = Get(b, at + 42, 4), length = Get(b, at + 20, 4);
    if (Get(b, at + 10, 2) == 0 && local < b.size() && b.size() - local >= 30 &&
        Get(b, local, 4) == 0x04034b50) {
      const size_t start = local + 30 + Get(b, local + 26, 2) + Get(b, local + 28, 2);
      if (start <= b.size() && b.size() - start >= length) {
        const uint32_t crc = Crc32(b.data() + start, length);
        Put32(b, at + 16, crc);
        Put32(b, local + 14, crc);
      }
    }
    at = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  TXlsFile xls;
  std::vector<uint8_t> bytes(data, data + size);
  FixStoredChecksums(bytes);
  try {
    xls.OpenBytes(std::move(bytes), TFileFormats::Xlsx);
  } catch (const rtl::Exception&) {
    return 0;
  }
  int64_t budget = 200000;  // cells read back per input
  for (int32_t n = 1; n <= xls.SheetCount() && budget > 0; ++n) {
    try {
      const TCellList& cells = TXlsFileInternals::GetSheet(xls, n).Cells;
      for (int32_t r = 0; r < cells.Count() && budget > 0; ++r) {
        const TCellAndRowRecordList* row = cells.CellRow(r);
        for (int32_t i = 0; row && i < row->Count() && budget > 0; ++i, --budget) {
          const int32_t col = row->At(i).Col();
          int32_t xf = -1;
          xls.GetCellValueOnSheet(n, r + 1, col + 1, xf);
          xls.GetStringFromCellOnSheet(n, r + 1, col + 1);
        }
      }
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
