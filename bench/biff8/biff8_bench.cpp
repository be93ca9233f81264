// BIFF8 reading against xlrd, in the same run: a 650,000-cell .xls (65,000 rows x 10 columns of
// numbers, texts and dates, made by LibreOffice on first use) opened and every cell value read; and a
// workbook of 100,000 cells in two shared formulas (LibreOffice, on first use) opened and every value
// read, with the heap allocations per cell of the open.
// After the benchmark xlrd reads the same file and the ratio of processor times (best runs) is printed,
// with the growth of the peak resident memory of both and the load average.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>

#include "bench/common/bench_common.h"
#include "bench/common/count_allocations.h"
#include "platform/rtl/files.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/biff8_load/biff8_reader.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

using bench::allocationCount;
using bench::LoadAverage;

namespace {

using namespace workbook;

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

std::string Input() {
  std::filesystem::create_directories(BENCH_BIFF8_DATA_DIR);
  const std::string path = std::string(BENCH_BIFF8_DATA_DIR) + "/biff8_load650k.xls";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        std::string("/usr/bin/python3 '") + BENCH_BIFF8_PEERS + "' make-input '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

// The shared-formula workbook: 100,000 formula cells in two shared formulas, beside 100,000 numbers.
std::string SharedInput() {
  std::filesystem::create_directories(BENCH_BIFF8_DATA_DIR);
  const std::string path = std::string(BENCH_BIFF8_DATA_DIR) + "/biff8_shared100k.xls";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        std::string("/usr/bin/python3 '") + BENCH_BIFF8_PEERS + "' make-shared '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

// Calls fn(sheet, row, column), all counted from 1, for every stored cell, sheet by sheet and row by row.
template <typename Fn>
void ForEachCell(TXlsFile& xls, Fn fn) {
  for (int32_t sheet = 1; sheet <= xls.SheetCount(); ++sheet) {
    const TCellList& list = TXlsFileInternals::GetSheet(xls, sheet).Cells;
    for (int32_t r = 0; r < list.Count(); ++r) {
      const TCellAndRowRecordList* row = list.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) fn(sheet, r + 1, row->At(i).Col() + 1);
    }
  }
}

// Every cell's value and shown text fetched as the grid import fetches them, their storage kept from
// cell to cell; the texts' total length (and the number of cells, when asked).
size_t FetchShownTexts(TXlsFile& xls, int64_t* cells = nullptr) {
  size_t total = 0;
  TCellValue v;
  TRichString shown;
  ForEachCell(xls, [&](int32_t sheet, int32_t row, int32_t col) {
    int32_t xf;
    TUIColor color;
    xls.GetCellValueAndShownText(sheet, row, col, v, xf, color, shown);
    total += shown.Text().size();
    if (cells) ++*cells;
  });
  return total;
}

double openFirstSeconds = -1;  // the first run pays the one-time set-up of the engine's tables
double openSeconds = 1e100;    // the best run: other work on the machine counts as little as it can
int openRuns = 0;
long openGrowthKb = -1;
int64_t openCells = 0;

// The file opened as the program opens it (TXlsFile::Open: the file read, the workbook stream, the
// model) and every cell's value and shown text taken in one fetch each.
void BM_OpenFileValuesAndShownTexts(benchmark::State& state) {
  const std::string path = Input();
  for (auto _ : state) {
    const long peakBefore = PeakKb();
    const double t0 = CpuSeconds();
    TXlsFile xls;
    xls.Open(path);
    // As the grid import: one value and one shown text, their storage kept from cell to cell.
    openCells = 0;
    const size_t total = FetchShownTexts(xls, &openCells);
    benchmark::DoNotOptimize(total);
    if (openFirstSeconds < 0) openFirstSeconds = CpuSeconds() - t0;
    openSeconds = std::min(openSeconds, CpuSeconds() - t0);
    ++openRuns;
    if (openGrowthKb < 0) openGrowthKb = PeakKb() - peakBefore;
  }
  state.counters["cells"] = static_cast<double>(openCells);
}
BENCHMARK(BM_OpenFileValuesAndShownTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Heap allocations per cell of the two fetches of a cell's value and shown text: the one that returns
// a new rich string per cell, and the one that writes into a kept one (as the grid import does).
void CountFetchAllocations(double& perCellReturned, double& perCellKept) {
  TXlsFile xls;
  xls.Open(Input());
  int64_t cells = 0;
  size_t total = 0;
  int64_t before = allocationCount;
  ForEachCell(xls, [&](int32_t sheet, int32_t row, int32_t col) {
    TCellValue v;
    int32_t xf;
    TUIColor color;
    total += xls.GetCellValueAndRichString(sheet, row, col, v, xf, color).Text().size();
    ++cells;
  });
  perCellReturned = static_cast<double>(allocationCount - before) / static_cast<double>(cells);
  before = allocationCount;
  total += FetchShownTexts(xls);
  perCellKept = static_cast<double>(allocationCount - before) / static_cast<double>(cells);
  benchmark::DoNotOptimize(total);
}

double loadSeconds = 1e100;
int loadRuns = 0;
long peakGrowthKb = -1;

void BM_OpenXlsAndReadEveryCell(benchmark::State& state) {
  const std::vector<uint8_t> file = rtl::ReadFileBytes(Input());
  int64_t cells = 0;
  for (auto _ : state) {
    const long peakBefore = PeakKb();
    const double t0 = CpuSeconds();
    std::unique_ptr<TWorkbook> book = LoadXlsBytes(file);
    cells = 0;
    double sum = 0;
    for (const auto& sheet : book->Sheets) {
      const TCellList& list = sheet->Cells;
      for (int32_t r = 0; r < list.Count(); ++r) {
        const TCellAndRowRecordList* row = list.CellRow(r);
        for (int32_t i = 0; row && i < row->Count(); ++i) {
          TCellValue v;
          int32_t xf;
          list.GetCellValueAndXF(r, row->At(i).Col(), i, nullptr, v, xf);
          sum += v.IsNumber() ? v.AsNumber() : static_cast<double>(v.ToString().size());
          ++cells;
        }
      }
    }
    benchmark::DoNotOptimize(sum);
    loadSeconds = std::min(loadSeconds, CpuSeconds() - t0);
    ++loadRuns;
    if (peakGrowthKb < 0) peakGrowthKb = PeakKb() - peakBefore;
  }
  state.counters["cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_OpenXlsAndReadEveryCell)->Unit(benchmark::kMillisecond)->Iterations(3);

double sharedSeconds = 1e100, sharedTextSeconds = 1e100, sharedFormulaTextSeconds = 1e100;
int64_t sharedCells = 0;
double sharedAllocationsPerCell = -1;

// Every cell's value as xlrd reads it: a formula's cached result, no formula text.
double SumValues(TXlsFile& xls) {
  double sum = 0;
  TCellValue v;
  ForEachCell(xls, [&](int32_t sheet, int32_t row, int32_t col) {
    int32_t xf;
    v = xls.GetCellValueOnSheet(sheet, row, col, xf);
    const TSingleFormulaValue r = v.IsFormula() ? v.AsFormula().Result : v.ToFormulaValue();
    sum += r.IsNumber() ? r.AsNumber() : 1;
  });
  return sum;
}

// The shared-formula workbook opened as the program opens it and every value read (a formula's cached
// result without its formula text, as xlrd reads it: the file object's omit option); then, apart, every
// value with the formulas' texts, and every shown text.
void BM_SharedFormulas(benchmark::State& state) {
  const std::string path = SharedInput();
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    const int64_t allocationsBefore = allocationCount;
    TXlsFile xls;
    xls.Open(path);
    const int64_t allocations = allocationCount - allocationsBefore;
    xls.SetOmitRangeNameFormulas(true);
    benchmark::DoNotOptimize(SumValues(xls));
    sharedSeconds = std::min(sharedSeconds, CpuSeconds() - t0);
    xls.SetOmitRangeNameFormulas(false);
    const double tf = CpuSeconds();
    benchmark::DoNotOptimize(SumValues(xls));
    sharedFormulaTextSeconds = std::min(sharedFormulaTextSeconds, CpuSeconds() - tf);
    sharedCells = 0;
    ForEachCell(xls, [&](int32_t, int32_t, int32_t) { ++sharedCells; });
    sharedAllocationsPerCell = static_cast<double>(allocations) / static_cast<double>(sharedCells);
    const double t1 = CpuSeconds();
    benchmark::DoNotOptimize(FetchShownTexts(xls));
    sharedTextSeconds = std::min(sharedTextSeconds, CpuSeconds() - t1);
  }
  state.counters["cells"] = static_cast<double>(sharedCells);
}
BENCHMARK(BM_SharedFormulas)->Unit(benchmark::kMillisecond)->Iterations(3);

// xlrd's best of three runs, as ours.
double XlrdSeconds(const std::string& path, long& kb, long& cells) {
  return bench::XlrdLoadSeconds(BENCH_BIFF8_PEERS, path, kb, cells);
}

// --open FILE: one open of FILE as the program opens it and every cell's shown text, for
// /usr/bin/time -v (peak memory of the whole road; two sizes give the memory per cell at the margin).
int OpenOnce(const char* path) {
  TXlsFile xls;
  xls.Open(path);
  int64_t cells = 0;
  const size_t total = FetchShownTexts(xls, &cells);
  std::printf("%lld cells, %zu characters shown, peak %ld KB\n", static_cast<long long>(cells), total,
              PeakKb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--open") return OpenOnce(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("load average %s\n", LoadAverage().c_str());
  if (sharedCells > 0) {
    long kb = 0, cells = 0;
    const double xlrd = XlrdSeconds(SharedInput(), kb, cells);
    std::printf(
        "shared formulas (%lld cells, 100,000 of them formulas): open + every value ours %.3f s, xlrd %.3f "
        "s: "
        "%.1fx faster (goal >= 3x)\n",
        static_cast<long long>(sharedCells), sharedSeconds, xlrd, xlrd / sharedSeconds);
    std::printf(
        "  heap allocations per cell while opening: %.2f; every value again with the formulas' texts: %.3f "
        "s; every shown text: %.3f s\n",
        sharedAllocationsPerCell, sharedFormulaTextSeconds, sharedTextSeconds);
  }
  if (loadRuns == 0 && openRuns == 0) return 0;
  long xlrdKb = 0, xlrdCells = 0;
  const double xlrdSeconds = XlrdSeconds(Input(), xlrdKb, xlrdCells);
  if (xlrdSeconds < 0) {
    std::printf("xlrd did not run\n");
    return 0;
  }
  const double ours = loadRuns > 0 ? loadSeconds : 0;
  std::printf("open + read every cell: ours %.3f s, xlrd %.3f s (%ld cells): %.1fx faster\n", ours,
              xlrdSeconds, xlrdCells, xlrdSeconds / ours);
  std::printf("peak memory growth: ours %ld KB, xlrd %ld KB\n", peakGrowthKb, xlrdKb);
  if (openRuns > 0 && openCells > 0) {
    const double open = openSeconds;
    std::printf(
        "open file + values + shown texts: ours %.3f s, xlrd values only %.3f s: %.1fx faster (goal >= 5x)\n",
        open, xlrdSeconds, xlrdSeconds / open);
    std::printf("  first run (with the engine's one-time set-up): %.3f s: %.1fx faster\n", openFirstSeconds,
                xlrdSeconds / openFirstSeconds);
    std::printf("open file: peak memory growth %ld KB, %.1f bytes per cell (goal <= 40 at the margin)\n",
                openGrowthKb, openGrowthKb * 1024.0 / static_cast<double>(openCells));
    double returned = 0, kept = 0;
    CountFetchAllocations(returned, kept);
    std::printf(
        "heap allocations per cell of value + shown text: %.2f returning a rich string, %.2f into a kept "
        "one\n",
        returned, kept);
  }
  return 0;
}
