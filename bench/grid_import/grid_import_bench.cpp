// Opens the 2,000,000-cell .xlsx of the xlsx benchmark into the sheet grid as View/Edit does: the
// workbook engine opens the file, the import bridge copies the active sheet into the grid's data and the
// grid view paints its first screen (offscreen). Prints each step's time, the time to the first screen
// and the peak memory. Set BENCH_XLSX_FILE to use another workbook.
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/bench_common.h"
#include "grid_excel/grid_import.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "workbook/model/facade/xls_file.h"

namespace {

double Seconds(const std::chrono::steady_clock::time_point& start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Resident memory now, from /proc/self/statm.
double ResidentMb() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  long pages = 0, resident = 0;
  const int read = std::fscanf(f, "%ld %ld", &pages, &resident);
  std::fclose(f);
  return read == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1048576.0) : 0;
}

// Processor time of the process so far (user and system), seconds: less swayed by a busy machine than
// the elapsed times.
double CpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path = bench::InputFile("BENCH_XLSX_FILE", BENCH_XLSX_DATA, BENCH_XLSX_SCRIPT);
  if (path.empty()) return 1;
  const double before = bench::PeakMegabytes();

  sheetgrid::TSheetGrid view;
  view.resize(1200, 800);
  grid_excel::TSheetGridExcelImport import(&view.GridData());

  const double cpuStart = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  workbook::TXlsFile xls;
  xls.Open(path);
  const double open = Seconds(start);
  const double cpuOpen = CpuSeconds() - cpuStart;
  const double afterOpen = bench::PeakMegabytes();

  const double residentBeforeImport = ResidentMb();
  const auto importStart = std::chrono::steady_clock::now();
  import.ImportFrom(xls, u"");
  const double fill = Seconds(importStart);
  const double cpuFill = CpuSeconds() - cpuStart - cpuOpen;
  const double gridResident = ResidentMb() - residentBeforeImport;

  const auto paintStart = std::chrono::steady_clock::now();
  const QPixmap first = view.grab();
  const double paint = Seconds(paintStart);
  const double total = Seconds(start);

  const sheetgrid::TSheetGridData& d = view.GridData();
  int64_t cells = 0;
  for (int r = 0; r < d.RowCount(); ++r) {
    for (int c = 0; c < d.TotalColCount(); ++c) cells += d.Cells(c, r).empty() ? 0 : 1;
  }
  std::printf("grid import: %lld cells with text, %d rows x %d columns, %d styles\n",
              static_cast<long long>(cells), d.RowCount(), d.TotalColCount(), d.StyleCount());
  std::printf("open (workbook engine)   %8.3f s   peak %.1f MB (%.1f MB before), %.3f s processor time\n",
              open, afterOpen, before, cpuOpen);
  std::printf("import into the grid     %8.3f s   %.2f M cells/s, %.3f s processor time\n", fill,
              cells / fill / 1e6, cpuFill);
  std::printf(
      "grid memory              %8.1f MB  resident growth over the import (%.1f MB in cells,"
      " texts and sources)\n",
      gridResident, d.CellBytes() / 1048576.0);
  std::printf("first screen painted     %8.3f s   %d cells laid out\n", paint, view.LastLaidOutCells());
  std::printf("time to first screen     %8.3f s   (the whole import comes first)\n", total);
  std::printf("peak memory              %8.1f MB  (grid and workbook both held)\n", bench::PeakMegabytes());
  return first.isNull() ? 1 : 0;
}
