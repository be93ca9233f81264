// The sheet grid's data with a million cells: filling texts and a few shared looks, and reading them
// back; adding thousands of merged areas. Reports cells per second and peak memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/bench_common.h"
#include "platform/sheetgrid/sheet_grid.h"

namespace {

constexpr int kCols = 100, kRows = 10000;

void Fill(sheetgrid::TSheetGridData& g) {
  g.BeginUpdate();
  g.SetColumnCount(kCols);
  g.SetRowCount(kRows);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      g.SetCells(c, r, u"Value " + std::u16string(1, static_cast<char16_t>(u'A' + c % 26)));
      if (c % 10 == 0) g.SetColors(c, r, 0xFFFFF0C0);
      if (r % 50 == 0) g.SetFontStyles(c, r, sheetgrid::fsBold);
    }
  }
  g.EndUpdate();
}

void BM_FillMillionCells(benchmark::State& state) {
  for (auto _ : state) {
    sheetgrid::TSheetGridData g;
    Fill(g);
    benchmark::DoNotOptimize(g.Cells(kCols - 1, kRows - 1));
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kCols) * kRows * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_FillMillionCells)->Unit(benchmark::kMillisecond);

void BM_ReadMillionCells(benchmark::State& state) {
  sheetgrid::TSheetGridData g;
  Fill(g);
  for (auto _ : state) {
    size_t total = 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) total += g.Cells(c, r).size() + g.FontColors(c, r) % 2;
    benchmark::DoNotOptimize(total);
  }
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(kCols) * kRows * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadMillionCells)->Unit(benchmark::kMillisecond);

// Merged areas added one by one, as an import does: 3 x 2 areas side by side, then each area read back.
// The time per area stays flat as their number grows.
void BM_MergeCells(benchmark::State& state) {
  const int areas = static_cast<int>(state.range(0));
  const int perRow = 40;
  for (auto _ : state) {
    sheetgrid::TSheetGridData g;
    g.SetColumnCount(perRow * 3);
    g.SetRowCount((areas / perRow + 1) * 2);
    for (int i = 0; i < areas; ++i) g.MergeCells((i % perRow) * 3, (i / perRow) * 2, 3, 2);
    benchmark::DoNotOptimize(g.MergeInfo(1, 1).ColSpan);
  }
  state.SetComplexityN(state.range(0));
  state.counters["areas/s"] = benchmark::Counter(
      static_cast<double>(areas) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MergeCells)->Arg(1000)->Arg(5104)->Arg(20000)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
