// Fuzz target: the rows and cells of sheetData elements in arbitrary XML, read with the cell scanner
// and by the general reading alone; both must store the same cells and formulas and end with the
// same error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/workbook/xlsx/xlsx_sheet_data_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string scanned = workbook::xlsxcells::PrintSheetData(data, size, true);
  const std::string general = workbook::xlsxcells::PrintSheetData(data, size, false);
  if (scanned != general) {
    std::fprintf(stderr, "the scanner read:\n%s\nthe general reading:\n%s\n", scanned.c_str(),
                 general.c_str());
    std::abort();
  }
  return 0;
}
