// Adding N comments to one sheet of a new workbook and saving it: linear in N.
#include <benchmark/benchmark.h>

#include "xls_compact/workbook.h"

namespace {

void BM_AddComments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    xls_compact::TWorkbook wb;
    wb.NewFile();
    xls_compact::TWorkSheet* ws = wb.WorkSheet(0);
    for (int i = 0; i < count; ++i) {
      xls_compact::TImageProperties props;
      props.Row1 = i % 60000;
      props.Col1 = 1 + i / 60000;
      props.Row2 = props.Row1 + 3;
      props.Col2 = props.Col1 + 2;
      ws->SetComment(i % 60000, i / 60000, u"A comment of some length", props);
    }
    benchmark::DoNotOptimize(wb.SaveToBytes());
  }
  state.counters["per_comment_us"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_AddComments)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
