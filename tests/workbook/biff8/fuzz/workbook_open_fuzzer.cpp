// Fuzz target: hostile bytes as the workbook stream of an .xls file, opened through the file object
// (globals, every sheet, formulas, styles, names), then every cell's value and shown text, the merged
// ranges, the column widths and the row heights read back as the grid import reads them. The input is
// the stream only: a mutated compound file would mostly stop at its own directory.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/support/compound_file_builder.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  cfbtest::Bytes stream(data, data + size);
  TXlsFile xls;
  try {
    xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Workbook", stream}}).Data, TFileFormats::Xls);
  } catch (const rtl::Exception&) {
    return 0;
  }
  int64_t budget = 200000;  // cells read back per input
  for (int32_t n = 1; n <= xls.SheetCount() && budget > 0; ++n) {
    try {
      xls.SetActiveSheet(n);
      const TCellList& cells = TXlsFileInternals::GetSheet(xls, n).Cells;
      for (int32_t r = 0; r < cells.Count() && budget > 0; ++r) {
        const TCellAndRowRecordList* row = cells.CellRow(r);
        (void)xls.GetRowHeight(r + 1);
        for (int32_t i = 0; row && i < row->Count() && budget > 0; ++i, --budget) {
          const int32_t col = row->At(i).Col();
          int32_t xf = -1;
          xls.GetCellValueOnSheet(n, r + 1, col + 1, xf);
          xls.GetStringFromCellOnSheet(n, r + 1, col + 1);
          (void)xls.GetColWidth(col + 1);
        }
      }
      for (int32_t m = 1; m <= xls.GetCellMergedListCount(); ++m) (void)xls.GetCellMergedList(m);
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
