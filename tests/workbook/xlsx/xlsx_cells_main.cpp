// xlsx-cells FILE: prints the sheets and cells the xlsx cell reader reads (see xlsx_cells_print.h).
// An unreadable file prints its error on stderr and exits 1.
// xlsx-cells FILE FILE...: the same for each file, its lines after a line "# FILE name" and followed
// by "# END 0", or "# END 1" and its error for a file that does not open (the run then ends with
// exit 1). Several files in one run spare a start-up per file.
#include <cstdio>
#include <exception>

#include "tests/workbook/xlsx/xlsx_cells_print.h"

namespace {

void PrintCells(const char* path) {
  workbook::TFileReadStream file(path);
  workbook::xlsxcells::PrintXlsxCells(file, rtl::Utf8ToUtf16(path), [](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: xlsx-cells FILE...\n");
    return 2;
  }
  if (argc == 2) {
    try {
      PrintCells(argv[1]);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      return 1;
    }
    return 0;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::printf("# FILE %s\n", argv[i]);
    try {
      PrintCells(argv[i]);
      std::printf("# END 0\n");
    } catch (const std::exception& e) {
      std::printf("# END 1\t%s\n", e.what());
      status = 1;
    }
    std::fflush(stdout);
  }
  return status;
}
