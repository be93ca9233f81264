// Fuzzes whole-workbook loading with raw workbook streams: globals, sheets, packed cells, shared and
// array formulas, drawings with pictures and comments; every formula is printed, every picture and
// comment read, and the workbook saved again. Engine errors are expected;
// anything else (a stray standard exception included) is a finding.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/errors.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  xls_compact::TWorkbook wb;
  try {
    wb.LoadFromWorkbookStream(std::vector<uint8_t>(data, data + size));
  } catch (const rtl::Exception&) {
    return 0;
  }
  for (int s = 0; s < wb.SheetCount(); ++s) {
    xls_compact::TWorkSheet* ws = wb.WorkSheet(s);
    if (!ws) continue;
    xls_compact::TCellList& cells = ws->CellList();
    for (int r = 0; r < cells.Count(); ++r) {
      xls_compact::TCellRecordList* row = cells.Row(r);
      for (int i = 0; row && i < row->Count(); ++i) {
        try {
          int xf;
          bool isFormula;
          (void)cells.GetValueX2(r, row->Column(i), xf, isFormula);
          if (isFormula) (void)xls_compact::TCellFormulas(cells).GetFormula(r, row->Column(i));
        } catch (const rtl::Exception&) {
        }
      }
    }
    // Pictures and comments as the interface reads them.
    try {
      for (int p = 0; p < ws->DrawingCount(); ++p) {
        xls_compact::TXlsImgTypes type;
        (void)ws->GetDrawingFromStream(p, type);
        (void)ws->GetAnchor(p);
        (void)ws->GetDrawingName(p);
      }
      for (int n = 0; n < ws->Notes().Count(); ++n) (void)ws->Notes().Items(n)->GetText();
    } catch (const rtl::Exception&) {
    }
  }
  try {
    (void)wb.SaveWorkbookStream();
  } catch (const rtl::Exception&) {
  }
  return 0;
}
