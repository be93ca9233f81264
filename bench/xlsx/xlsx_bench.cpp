// Opens a 2,000,000-cell .xlsx (200,000 rows x 10 columns of numbers, strings and dates, made on first
// use by make_bench_xlsx.py with python3-xlsxwriter) into the full workbook model with TXlsFile (sheets,
// names, styles, theme, shared strings, every cell into the store, formulas), then produces every
// cell's shown text. In the same run it times `unzip -p` of the file (the inflate floor) and
// python3-openpyxl's read-only load, and prints the ratios and the peak memory of the engine's open.
// Times are CPU seconds (user + system, children's for the commands) and the best of several runs, so
// that other work on the machine counts as little as it can; wall-clock seconds are printed beside. It
// also counts the heap allocations per cell of the open and of fetching every cell's value and shown
// text into kept storage, and times tests/tools/tesselyn-dump printing the file (a process of its own)
// against the engine's open + shown texts.
//
//   bench_xlsx            the whole comparison
//   bench_xlsx --once     one open and the shown texts only (for /usr/bin/time -v and profilers)
//   bench_xlsx --cells    also the cell reader alone (no styles, no model)
// Set BENCH_XLSX_FILE to use another workbook, BENCH_XLSX_RUNS for the number of engine runs.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "bench/common/bench_common.h"
#include "bench/common/count_allocations.h"
#include "tests/workbook/xlsx/xlsx_cells_print.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

using bench::allocationCount;

namespace {

struct TTimes {
  double Cpu = 1e100;
  double Wall = 1e100;
  void KeepBest(double cpu, double wall) {
    Cpu = std::min(Cpu, cpu);
    Wall = std::min(Wall, wall);
  }
};

double CpuSeconds(int who) {
  struct rusage usage {};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void TimeCommand(const std::string& command, TTimes& times) {
  const double cpu = CpuSeconds(RUSAGE_CHILDREN), wall = WallSeconds();
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  times.KeepBest(CpuSeconds(RUSAGE_CHILDREN) - cpu, WallSeconds() - wall);
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct TShown {
  int64_t Cells = 0;
  int64_t Chars = 0;
};

// Every cell's shown text, sheet by sheet, row by row.
TShown ShowEveryCell(const workbook::TXlsFile& file) {
  TShown shown;
  for (int32_t sheet = 1; sheet <= file.SheetCount(); ++sheet) {
    const int32_t rows = file.GetRowCountOnSheet(sheet);
    for (int32_t row = 1; row <= rows; ++row) {
      const int32_t cols = file.ColCountInRowOnSheet(sheet, row);
      for (int32_t i = 1; i <= cols; ++i) {
        const int32_t col = file.ColFromIndexOnSheet(sheet, row, i);
        if (col <= 0) continue;
        shown.Chars += static_cast<int64_t>(file.GetStringFromCellOnSheet(sheet, row, col).size());
        ++shown.Cells;
      }
    }
  }
  return shown;
}

// Every cell's value and shown text fetched as the grid import fetches them, into one value and one text
// kept from cell to cell.
TShown FetchEveryCell(const workbook::TXlsFile& file) {
  TShown shown;
  workbook::TCellValue value;
  workbook::TRichString text;
  for (int32_t sheet = 1; sheet <= file.SheetCount(); ++sheet) {
    const workbook::TCellList& list = workbook::TXlsFileInternals::GetSheet(file, sheet).Cells;
    for (int32_t r = 0; r < list.Count(); ++r) {
      const workbook::TCellAndRowRecordList* row = list.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) {
        int32_t xf = -1;
        workbook::TUIColor color;
        file.GetCellValueAndShownText(sheet, r + 1, row->At(i).Col() + 1, value, xf, color, text);
        shown.Chars += static_cast<int64_t>(text.Text().size());
        ++shown.Cells;
      }
    }
  }
  return shown;
}

// The dump tool printing the file as a process of its own (its output thrown away).
void TimeDump(const std::string& path, TTimes& times) {
  TimeCommand(std::string("'") + BENCH_DUMP + "' '" + path + "' > /dev/null", times);
}

}  // namespace

int main(int argc, char** argv) {
  bool once = false, cellReader = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--once") == 0) once = true;
    if (std::strcmp(argv[i], "--cells") == 0) cellReader = true;
  }
  const std::string path = bench::InputFile("BENCH_XLSX_FILE", BENCH_XLSX_DATA, BENCH_XLSX_SCRIPT);
  if (path.empty()) return 1;
  int runs = once ? 1 : 3;
  if (const char* env = std::getenv("BENCH_XLSX_RUNS")) runs = std::max(1, std::atoi(env));

  // The engine first, so that the peak memory is its own.
  TTimes open, show, total;
  TShown shown;
  double openAllocations = 0, fetchAllocations = 0;
  for (int run = 0; run < runs; ++run) {
    const double cpu0 = CpuSeconds(RUSAGE_SELF), wall0 = WallSeconds();
    const int64_t allocations0 = allocationCount;
    workbook::TXlsFile file;
    file.Open(path);
    const double cpu1 = CpuSeconds(RUSAGE_SELF), wall1 = WallSeconds();
    const int64_t allocations1 = allocationCount;
    shown = ShowEveryCell(file);
    const double cpu2 = CpuSeconds(RUSAGE_SELF), wall2 = WallSeconds();
    open.KeepBest(cpu1 - cpu0, wall1 - wall0);
    show.KeepBest(cpu2 - cpu1, wall2 - wall1);
    total.KeepBest(cpu2 - cpu0, wall2 - wall0);
    if (run == 0) {
      const int64_t allocations2 = allocationCount;
      FetchEveryCell(file);
      openAllocations = static_cast<double>(allocations1 - allocations0) / static_cast<double>(shown.Cells);
      fetchAllocations =
          static_cast<double>(allocationCount - allocations2) / static_cast<double>(shown.Cells);
    }
  }
  const double peakMb = bench::PeakMegabytes();

  std::printf("xlsx open: %s\nload average %s\n", path.c_str(), LoadAverage().c_str());
  std::printf("%lld cells shown (%lld characters of text)\n", static_cast<long long>(shown.Cells),
              static_cast<long long>(shown.Chars));
  std::printf("                          cpu s    wall s\n");
  std::printf("engine open             %7.3f   %7.3f   peak %.1f MB (goal <= 150)\n", open.Cpu, open.Wall,
              peakMb);
  std::printf("engine shown texts      %7.3f   %7.3f\n", show.Cpu, show.Wall);
  std::printf("engine open + texts     %7.3f   %7.3f\n", total.Cpu, total.Wall);
  std::printf(
      "heap allocations per cell: %.3f opening, %.3f fetching value and shown text into kept storage "
      "(goal 0)\n",
      openAllocations, fetchAllocations);
  if (once) return 0;

  if (cellReader) {
    TTimes cells;
    int64_t count = 0;
    for (int run = 0; run < runs; ++run) {
      const double cpu0 = CpuSeconds(RUSAGE_SELF), wall0 = WallSeconds();
      workbook::TFileReadStream file(path);
      count = workbook::xlsxcells::PrintXlsxCells(file, u"bench.xlsx", [](const std::string&) {});
      cells.KeepBest(CpuSeconds(RUSAGE_SELF) - cpu0, WallSeconds() - wall0);
    }
    std::printf("cell reader alone       %7.3f   %7.3f   (%lld cells, no styles, no model)\n", cells.Cpu,
                cells.Wall, static_cast<long long>(count));
  }

  TTimes inflate, peer, dump;
  for (int run = 0; run < runs; ++run) {
    TimeCommand("unzip -p '" + path + "' > /dev/null", inflate);
    TimeDump(path, dump);
  }
  TimeCommand(std::string("/usr/bin/python3 '") + BENCH_XLSX_PEER + "' '" + path + "' > /dev/null", peer);
  std::printf("unzip -p                %7.3f   %7.3f\n", inflate.Cpu, inflate.Wall);
  std::printf("openpyxl read-only      %7.3f   %7.3f\n", peer.Cpu, peer.Wall);
  std::printf("tesselyn-dump           %7.3f   %7.3f   (a process of its own, printing every cell)\n",
              dump.Cpu, dump.Wall);
  std::printf("engine (open + texts) / inflate floor = %.2f cpu, %.2f wall (goal <= 2.5)\n",
              total.Cpu / inflate.Cpu, total.Wall / inflate.Wall);
  std::printf("tesselyn-dump / engine (open + texts) = %.2f cpu, %.2f wall (goal <= 1.3)\n",
              dump.Cpu / total.Cpu, dump.Wall / total.Wall);
  std::printf("engine open alone     / inflate floor = %.2f cpu, %.2f wall\n", open.Cpu / inflate.Cpu,
              open.Wall / inflate.Wall);
  std::printf("openpyxl / engine (open + texts)      = %.2f cpu, %.2f wall (goal >= 7)\n",
              peer.Cpu / total.Cpu, peer.Wall / total.Wall);
  return 0;
}
