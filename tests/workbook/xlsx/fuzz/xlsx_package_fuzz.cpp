// Fuzz target: a whole xlsx package opened into the workbook model (workbook part, styles, theme,
// shared strings, every sheet part), then every cell's value and shown text read back. The seeds are
// small packages, most of them with stored (not deflated) entries so that mutations reach the XML.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/rtl/errors.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  TXlsFile xls;
  try {
    xls.OpenBytes(std::vector<uint8_t>(data, data + size), TFileFormats::Xlsx);
  } catch (const rtl::Exception&) {
    return 0;
  }
  int64_t budget = 200000;  // cells read back per input
  for (int32_t n = 1; n <= xls.SheetCount() && budget > 0; ++n) {
    try {
      const TCellList& cells = xls.GetSheet(n).Cells;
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
