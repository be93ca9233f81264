// xlsx-cells FILE: prints the sheets and cells the xlsx cell reader reads (see xlsx_cells_print.h).
// An unreadable file prints its error on stderr and exits 1.
#include <cstdio>
#include <exception>

#include "tests/workbook/xlsx/xlsx_cells_print.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: xlsx-cells FILE\n");
    return 2;
  }
  try {
    workbook::TFileReadStream file(argv[1]);
    workbook::xlsxcells::PrintXlsxCells(file, rtl::Utf8ToUtf16(argv[1]), [](const std::string& line) {
      std::fwrite(line.data(), 1, line.size(), stdout);
      std::fputc('\n', stdout);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
