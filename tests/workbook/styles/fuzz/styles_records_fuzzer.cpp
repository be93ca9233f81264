// Feeds a sequence of style records (2-byte id selector, 2-byte size, body) to the BIFF8 styles loader,
// then resolves every XF.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/styles/workbook_styles.h"
#include "workbook/styles/xf_checksum.h"

// Cuts the input into records and loads them into one set of styles. One byte modulo 12 picks the
// id, and two bytes, low first, give a size modulo 300. Finish runs before the XFs are resolved,
// even when the input ends in a cut record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const uint16_t ids[] = {0x0031, 0x041E, 0x00E0, 0x0293, 0x0892, 0x0092,
                                 0x087C, 0x087D, 0x0896, 0x088D, 0x088E, 0x105C};
  workbook::TWorkbookStyles styles;
  try {
    workbook::TBiff8StylesLoader loader(styles);
    size_t p = 0;
    while (p + 3 <= size) {
      const uint16_t id = ids[data[p] % (sizeof ids / sizeof ids[0])];
      const size_t n = static_cast<size_t>(data[p + 1] | (data[p + 2] << 8)) % 300;
      p += 3;
      if (p + n > size) break;
      std::vector<uint8_t> body(data + p, data + p + n);
      p += n;
      workbook::TContinueChain chain;
      // Caught per record, so one refused record does not end the run and later ones meet the
      // state it left.
      try {
        loader.LoadRecord(id, body, chain);
      } catch (const rtl::Exception&) {
      }
    }
    loader.Finish();
    for (int32_t i = 0; i < styles.CellXFs.Count(); ++i) (void)styles.GetCellFormat(i);
    for (int32_t i = 0; i < styles.StyleXFs.Count(); ++i) (void)styles.GetStyleFormat(i);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
