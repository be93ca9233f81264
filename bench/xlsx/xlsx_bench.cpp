// Opens a 2,000,000-cell .xlsx (200,000 rows x 10 columns of numbers, strings and dates, made on first
// use by make_bench_xlsx.py with python3-xlsxwriter) with the xlsx reader: sheet list, shared strings
// and every cell into the cell store, then every cell's text. In the same run it times `unzip -p` of
// the file (the inflate floor) and python3-openpyxl's read-only load, and prints the ratios and the
// peak memory of the engine's load. Set BENCH_XLSX_FILE to use another workbook.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/workbook/xlsx/xlsx_cells_print.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double TimeCommand(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return Seconds(start);
}

}  // namespace

int main() {
  std::string path;
  if (const char* env = std::getenv("BENCH_XLSX_FILE")) {
    path = env;
  } else {
    path = BENCH_XLSX_DATA;
    if (!std::filesystem::exists(path)) {
      std::filesystem::create_directories(std::filesystem::path(path).parent_path());
      std::string command = std::string("/usr/bin/python3 '") + BENCH_XLSX_SCRIPT + "' '" + path + "'";
      if (std::system(command.c_str()) != 0) return 1;
    }
  }

  // The engine first, so that the peak memory is its own.
  int64_t cells = 0;
  size_t textBytes = 0;
  double engine = 1e100;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    workbook::TFileReadStream file(path);
    cells = workbook::xlsxcells::PrintXlsxCells(file, u"bench.xlsx",
                                                [&](const std::string& line) { textBytes += line.size(); });
    engine = std::min(engine, Seconds(start));
  }
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double peakMb = usage.ru_maxrss / 1024.0;

  const double inflate = TimeCommand("unzip -p '" + path + "' > /dev/null");
  const double peer =
      TimeCommand(std::string("/usr/bin/python3 '") + BENCH_XLSX_PEER + "' '" + path + "' > /dev/null");

  std::printf("xlsx open: %lld cells (%zu bytes of text)\n", static_cast<long long>(cells), textBytes);
  std::printf("engine     %8.3f s   peak %.1f MB\n", engine, peakMb);
  std::printf("unzip -p   %8.3f s   engine / inflate floor = %.2f (goal <= 4)\n", inflate, engine / inflate);
  std::printf("openpyxl   %8.3f s   openpyxl / engine = %.2f (goal >= 7)\n", peer, peer / engine);
  return 0;
}
