// The compact engine against its peers, in the same run:
//  - loading a 650,000-cell .xls (made by xlwt on first use) and reading every value, against xlrd;
//  - writing a 1,000,000-cell sheet (numbers and 5,000 distinct texts) to .xls, against xlwt;
//  - both 650,000-cell files read as whole processes: this program (`--read FILE`: open, every value and
//    shown text) against xlrd's values-only read, and the heap the loaded workbook holds per cell;
//  - every formula text of a formula-heavy file (`--formulas [FILE]` alone), beside xlrd's open + every
//    value of the same file.
// After the benchmarks the peers run on the same input and the ratios of processor times are printed. Also
// reports the cell store's memory per stored cell.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "bench/common/bench_common.h"
#include "bench/common/count_allocations.h"
#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "xls_compact/workbook.h"
#include "xls_compact/xls_file.h"

extern char** environ;

namespace {

using namespace xls_compact;

// Processor time of this process, as the peers measure theirs.
double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string DataDir() {
  std::filesystem::create_directories(BENCH_XLS_DATA_DIR);
  return BENCH_XLS_DATA_DIR;
}

std::string LoadInput() {
  const std::string path = DataDir() + "/load650k.xls";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        std::string("/usr/bin/python3 '") + BENCH_XLS_PEERS + "' make-load '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

// The 650,000-cell workbook LibreOffice makes for the workbook engine's benchmark (numbers, texts and
// dates with their formats), made on first use.
std::string LibreOfficeInput() {
  const std::string path = DataDir() + "/biff8_load650k.xls";
  if (!std::filesystem::exists(path)) {
    const std::string command =
        std::string("/usr/bin/python3 '") + BENCH_BIFF8_PEERS + "' make-input '" + path + "'";
    if (std::system(command.c_str()) != 0) std::abort();
  }
  return path;
}

// The heap in use: blocks of the heap proper and blocks the allocator mapped on their own (large ones).
size_t HeapInUse() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// Mean processor seconds of one iteration.
double loadSeconds = 0, writeSeconds = 0, shownSeconds = 0;
int loadRuns = 0, writeRuns = 0, shownRuns = 0;
double bytesPerCell = 0;

void BM_LoadAndReadEveryCell(benchmark::State& state) {
  const std::vector<uint8_t> file = rtl::ReadFileBytes(LoadInput());
  int64_t cells = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    TWorkbook wb;
    wb.LoadFromBytes(file);
    cells = 0;
    double sum = 0;
    TCellList& list = wb.WorkSheet(0)->CellList();
    for (int r = 0; r < list.Count(); ++r) {
      TCellRecordList* row = list.Row(r);
      for (int i = 0; row && i < row->Count(); ++i) {
        int xf;
        bool isFormula;
        const TXlsVariant v = list.GetValueX2(r, row->Column(i), xf, isFormula);
        sum += v.IsNumber() ? v.AsDouble() : static_cast<double>(v.Text().size());
        ++cells;
      }
    }
    benchmark::DoNotOptimize(sum);
    loadSeconds += CpuSeconds() - t0;
    ++loadRuns;
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(cells) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAndReadEveryCell)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StoredBytesPerCell(benchmark::State& state) {
  const std::vector<uint8_t> file = rtl::ReadFileBytes(LoadInput());
  for (auto _ : state) {
    auto wb = std::make_unique<TWorkbook>();
    wb->LoadFromBytes(file);
    // The heap the loaded workbook holds, less the cell store's: what a stored cell costs is the rest.
    const size_t loaded = HeapInUse();
    wb->WorkSheet(0)->Cells().CellList().Clear();
    const size_t cleared = HeapInUse();
    bytesPerCell = static_cast<double>(loaded - cleared) / 650000.0;
    benchmark::DoNotOptimize(wb);
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
}
BENCHMARK(BM_StoredBytesPerCell)->Unit(benchmark::kMillisecond)->Iterations(1);

// The file opened as the program opens it, and every cell's value and shown text read, row by row and
// cell by cell through the column index walk.
// Opens the file as the program opens it and reads every cell's value and shown text; the number of
// cells.
int64_t ReadValuesAndShownTexts(const std::u16string& path, size_t& total) {
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(path);
  int64_t cells = 0;
  const int rows = xls.MaxRow();
  for (int r = 1; r <= rows; ++r) {
    const int n = xls.ColIndexCount(r);
    for (int i = 1; i <= n; ++i) {
      const int c = xls.ColByIndex(r, i);
      int xf;
      bool formula;
      const TXlsVariant v = xls.GetCellValueXls(r, c, xf, formula);
      uint32_t color = 0;
      total += xls.GetCellText(r, c, color).size() + (v.IsNumber() ? 1 : 0);
      ++cells;
    }
  }
  return cells;
}

void BM_OpenValuesAndShownTexts(benchmark::State& state) {
  const std::u16string path = rtl::Utf8ToUtf16(LibreOfficeInput());
  int64_t cells = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    size_t total = 0;
    cells = ReadValuesAndShownTexts(path, total);
    benchmark::DoNotOptimize(total);
    shownSeconds += CpuSeconds() - t0;
    ++shownRuns;
  }
  state.counters["cells"] = static_cast<double>(cells);
  state.counters["cells_per_s"] =
      benchmark::Counter(static_cast<double>(cells) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenValuesAndShownTexts)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every column of wide rows walked by index, as a grid import does: the time per cell stays flat as
// the rows grow wider.
void BM_ColByIndexWalk(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  constexpr int kRows = 400;
  TXLSFile xls;
  xls.Connect();
  xls.NewFile(1);
  for (int r = 1; r <= kRows; ++r)
    for (int c = width; c >= 1; --c) xls.SetCellValue(r, c, rtl::Variant::FromDouble(r + c));
  for (auto _ : state) {
    int64_t sum = 0;
    for (int r = 1; r <= kRows; ++r) {
      const int n = xls.ColIndexCount(r);
      for (int i = 1; i <= n; ++i) sum += xls.ColByIndex(r, i);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(state.range(0));
  state.counters["cells_per_s"] = benchmark::Counter(static_cast<double>(width) * kRows * state.iterations(),
                                                     benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ColByIndexWalk)->Arg(16)->Arg(64)->Arg(256)->Complexity()->Unit(benchmark::kMicrosecond);

std::u16string TextOf(int n) {
  const std::string s = "text " + std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

void BM_WriteMillionCells(benchmark::State& state) {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back(TextOf(i));
  size_t size = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    TWorkbook wb;
    wb.NewFile();
    TCellList& cells = wb.WorkSheet(0)->CellList();
    for (int r = 0; r < 62500; ++r) {
      for (int c = 0; c < 16; ++c) {
        if (c % 2 == 0)
          cells.SetValueX2(r, c, TXlsVariant::FromDouble(r * 16 + c + 0.5), -1, nullptr, false);
        else
          cells.SetValueX2(r, c, TXlsVariant::FromText(texts[static_cast<size_t>((r * 16 + c) % 5000)]), -1,
                           nullptr, false);
      }
    }
    const std::vector<uint8_t> bytes = wb.SaveToBytes();
    rtl::WriteFileAtomic(DataDir() + "/write1m_compact.xls", bytes);
    size = bytes.size();
    writeSeconds += CpuSeconds() - t0;
    ++writeRuns;
  }
  state.counters["file_bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_WriteMillionCells)->Unit(benchmark::kMillisecond)->Iterations(2);

// The heap the loaded workbook holds, per cell: everything it keeps (cells, rows, strings, formats).
double HeapBytesPerCell(const std::string& path) {
  const size_t before = HeapInUse();
  auto xls = std::make_unique<TXLSFile>();
  xls->Connect();
  xls->OpenFile(rtl::Utf8ToUtf16(path));
  const size_t loaded = HeapInUse();
  int64_t cells = 0;
  for (int r = 1; r <= xls->MaxRow(); ++r) cells += xls->ColIndexCount(r);
  return cells > 0 ? static_cast<double>(loaded - before) / static_cast<double>(cells) : 0;
}

// A program run to its end: its processor seconds and peak resident memory.
struct TProcessRun {
  double Cpu = -1;
  double PeakMb = 0;
};

TProcessRun RunProcess(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  TProcessRun run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      run.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
      run.PeakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

// Both readers as whole processes, best of three each (interleaved): this program reading values and
// shown texts, xlrd reading values.
void CompareWholeProcesses(const char* self, const std::string& path, const char* what) {
  double mine = 1e100, peer = 1e100, mineMb = 0;
  for (int i = 0; i < 3; ++i) {
    const TProcessRun m = RunProcess({self, "--read", path});
    const TProcessRun p = RunProcess({"/usr/bin/python3", BENCH_XLS_PEERS, "xlrd-load", path});
    if (m.Cpu < 0 || p.Cpu < 0) {
      std::printf("%s: a reader did not run\n", what);
      return;
    }
    mine = std::min(mine, m.Cpu);
    peer = std::min(peer, p.Cpu);
    mineMb = m.PeakMb;
  }
  std::printf(
      "%s as whole processes: compact values + shown texts %.3f s (peak %.1f MB), xlrd values only %.3f s "
      "(processor time), ratio %.1fx (goal >= 4x)\n",
      what, mine, mineMb, peer, peer / mine);
}

// The formula texts of a formula-heavy file (the fixtures' 57231_MixedGasReport.xls unless the path is
// given): every formula cell's text through TXLSFile::GetCellFormula, the best of five runs, with the
// heap allocations per formula of one run, beside the file's open alone and xlrd's open + every value
// in the same run.
void FormulaTexts(const std::string& path) {
  struct TPosition {
    int Sheet, Row, Col;
  };
  TXLSFile xls;
  xls.Connect();
  const double t0 = bench::CpuSeconds();
  xls.OpenFile(rtl::Utf8ToUtf16(path));
  const double open = bench::CpuSeconds() - t0;
  std::vector<TPosition> cells;
  for (int sheet = 1; sheet <= xls.SheetCount(); ++sheet) {
    xls.SetActiveSheet(sheet);
    const int rows = xls.MaxRow();
    for (int r = 1; r <= rows; ++r) {
      const int n = xls.ColIndexCount(r);
      for (int i = 1; i <= n; ++i) {
        const int c = xls.ColByIndex(r, i);
        int xf;
        bool formula = false;
        xls.GetCellValueXls(r, c, xf, formula);
        if (formula) cells.push_back({sheet, r, c});
      }
    }
  }
  size_t characters = 0;
  const auto readAll = [&] {
    characters = 0;
    int active = -1;
    for (const TPosition& p : cells) {
      if (p.Sheet != active) xls.SetActiveSheet(active = p.Sheet);
      characters += xls.GetCellFormula(p.Row, p.Col).size();
    }
  };
  const double count = static_cast<double>(std::max<size_t>(cells.size(), 1));
  const int64_t allocations0 = bench::allocationCount;
  readAll();
  const double allocations = static_cast<double>(bench::allocationCount - allocations0) / count;
  double best = 1e100;
  for (int run = 0; run < 5; ++run) {
    const double t1 = bench::CpuSeconds();
    readAll();
    best = std::min(best, bench::CpuSeconds() - t1);
  }
  long kb = 0, peerCells = 0;
  const double xlrd = bench::XlrdLoadSeconds(BENCH_BIFF8_PEERS, path, kb, peerCells);
  std::printf("%s: %zu formula cells, %zu characters of formula text\n", path.c_str(), cells.size(),
              characters);
  std::printf(
      "  every formula text %.4f s: %.2f us per formula (goal <= 2), %.2f heap allocations per formula\n",
      best, best / count * 1e6, allocations);
  if (xlrd > 0)
    std::printf(
        "  open alone %.4f s, open + every formula text %.4f s; xlrd open + every value %.4f s: %.1fx and "
        "%.1fx\n",
        open, open + best, xlrd, xlrd / open, xlrd / (open + best));
  else
    std::printf("  open alone %.4f s, open + every formula text %.4f s (xlrd did not run)\n", open,
                open + best);
}

double RunPeer(const std::string& mode, const std::string& path) {
  const std::string command =
      std::string("/usr/bin/python3 '") + BENCH_XLS_PEERS + "' " + mode + " '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  double seconds = -1;
  if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
  pclose(p);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--formulas") {
    std::printf("formula texts, load average %s, pinned to core %d with the peers\n",
                bench::LoadAverage().c_str(), bench::PinToOneCore());
    FormulaTexts(argc >= 3 ? argv[2] : BENCH_XLS_FORMULA_FILE);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--read") {
    size_t total = 0;
    const int64_t cells = ReadValuesAndShownTexts(rtl::Utf8ToUtf16(argv[2]), total);
    std::printf("%lld cells, %zu characters\n", static_cast<long long>(cells), total);
    return 0;
  }
  std::printf("load average %s, pinned to core %d with the peers\n", bench::LoadAverage().c_str(),
              bench::PinToOneCore());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FormulaTexts(BENCH_XLS_FORMULA_FILE);
  if (loadRuns > 0) {
    const double mine = loadSeconds / loadRuns;
    const double peer = RunPeer("xlrd-load", LoadInput());
    std::printf(
        "load 650,000 cells: compact %.3f s, xlrd %.3f s (processor time), ratio %.1fx (goal >= 4x)\n", mine,
        peer, peer / mine);
  }
  if (shownRuns > 0) {
    const double mine = shownSeconds / shownRuns;
    const std::string command =
        std::string("/usr/bin/python3 '") + BENCH_BIFF8_PEERS + "' xlrd-load '" + LibreOfficeInput() + "'";
    double peer = -1;
    if (FILE* p = popen(command.c_str(), "r")) {
      long kb = 0, cells = 0;  // read to the end: the peer prints its memory and cell count too
      if (std::fscanf(p, "%lf %ld %ld", &peer, &kb, &cells) < 1) peer = -1;
      pclose(p);
    }
    std::printf(
        "650,000 cells (LibreOffice): compact values + shown texts %.3f s, xlrd values only %.3f s "
        "(processor time), ratio %.1fx (goal >= 4x)\n",
        mine, peer, peer / mine);
  }
  if (bytesPerCell > 0)
    std::printf("memory after load: the cells' rows hold %.1f bytes per cell (goal <= 25)\n", bytesPerCell);
  // Both readers as whole processes, each process reading one file.
  CompareWholeProcesses("/proc/self/exe", LoadInput(), "650,000 cells (xlwt)");
  CompareWholeProcesses("/proc/self/exe", LibreOfficeInput(), "650,000 cells (LibreOffice)");
  std::printf(
      "heap held by the whole loaded workbook (cells, ROW records, strings, formats): %.1f bytes per cell "
      "(xlwt), %.1f (LibreOffice)\n",
      HeapBytesPerCell(LoadInput()), HeapBytesPerCell(LibreOfficeInput()));
  if (writeRuns > 0) {
    const double mine = writeSeconds / writeRuns;
    const double peer = RunPeer("xlwt-write", DataDir() + "/write1m_xlwt.xls");
    std::printf(
        "write 1,000,000 cells: compact %.3f s, xlwt %.3f s (processor time), ratio %.1fx (goal >= 5x)\n",
        mine, peer, peer / mine);
  }
  return 0;
}
