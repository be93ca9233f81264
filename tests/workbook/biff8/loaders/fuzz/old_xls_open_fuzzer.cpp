// Fuzz target: hostile bytes as an Excel 2-4 worksheet stream (the first byte chooses: as they are, or
// as the "Book" stream of an Excel 5/95 compound file), opened through the file object, then every
// cell's value and shown text and every note read back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "tests/support/compound_file_builder.h"
#include "workbook/cells/cell_value.h"
#include "workbook/cells/note_record.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace workbook;
  if (size < 1) return 0;
  std::vector<uint8_t> stream(data + 1, data + size);
  TXlsFile xls;
  try {
    if (data[0] & 1)
      xls.OpenBytes(cfbtest::BuildCompoundFile({{u"Book", stream}}).Data, TFileFormats::Xls);
    else
      xls.OpenBytes(stream, TFileFormats::Xls);
  } catch (const rtl::Exception&) {
    return 0;
  }
  int64_t budget = 100000;
  for (int32_t n = 1; n <= xls.SheetCount() && budget > 0; ++n) {
    try {
      const TSheet& sheet = TXlsFileInternals::GetSheet(xls, n);
      const TCellList& cells = sheet.Cells;
      for (int32_t r = 0; r < cells.Count() && budget > 0; ++r) {
        const TCellAndRowRecordList* row = cells.CellRow(r);
        for (int32_t i = 0; row && i < row->Count() && budget > 0; ++i, --budget) {
          const int32_t col = row->At(i).Col();
          int32_t xf = -1;
          xls.GetCellValueOnSheet(n, r + 1, col + 1, xf);
          xls.GetStringFromCellOnSheet(n, r + 1, col + 1);
          if (TNoteRecord* note = sheet.Notes.GetNote(r, col)) (void)note->GetText();
        }
      }
    } catch (const rtl::Exception&) {
    }
  }
  return 0;
}
