// Adding N comments to one sheet of a new workbook and saving it: linear in N. The counters give the
// time and the heap allocations per comment, for the adding and the save apart.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "xls_compact/workbook.h"

namespace {
std::atomic<long long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The blocks come from malloc above, so free is their match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

void AddComments(xls_compact::TWorkSheet* ws, int count) {
  for (int i = 0; i < count; ++i) {
    xls_compact::TImageProperties props;
    props.Row1 = i % 60000;
    props.Col1 = 1 + i / 60000;
    props.Row2 = props.Row1 + 3;
    props.Col2 = props.Col1 + 2;
    ws->SetComment(i % 60000, i / 60000, u"A comment of some length", props);
  }
}

void BM_AddComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    xls_compact::TWorkbook wb;
    wb.NewFile();
    AddComments(wb.WorkSheet(0), count);
    benchmark::DoNotOptimize(wb.SaveToBytes());
  }
  state.counters["per_comment_us"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_AddComments)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The adding alone, with the heap allocations it makes per comment.
void BM_AddCommentsOnly(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  long long made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto wb = std::make_unique<xls_compact::TWorkbook>();
    wb->NewFile();
    state.ResumeTiming();
    const long long before = allocations.load();
    AddComments(wb->WorkSheet(0), count);
    made += allocations.load() - before;
    state.PauseTiming();
    wb.reset();
    state.ResumeTiming();
  }
  state.counters["per_comment_us"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.counters["allocs_per_comment"] =
      static_cast<double>(made) / static_cast<double>(state.iterations()) / static_cast<double>(count);
}
BENCHMARK(BM_AddCommentsOnly)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The save alone of a sheet with N comments, with its heap allocations per comment.
void BM_SaveComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  xls_compact::TWorkbook wb;
  wb.NewFile();
  AddComments(wb.WorkSheet(0), count);
  long long made = 0;
  for (auto _ : state) {
    const long long before = allocations.load();
    benchmark::DoNotOptimize(wb.SaveToBytes());
    made += allocations.load() - before;
  }
  state.counters["per_comment_us"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
  state.counters["allocs_per_comment"] =
      static_cast<double>(made) / static_cast<double>(state.iterations()) / static_cast<double>(count);
}
BENCHMARK(BM_SaveComments)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
