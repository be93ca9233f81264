// Formatting numbers with the common formats of real workbooks: values per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "workbook/cells/number_format.h"

namespace {

const std::vector<std::u16string>& Formats() {
  static const std::vector<std::u16string> formats = {
      u"General", u"0", u"0.00", u"#,##0.00", u"0%", u"0.00E+00", u"m/d/yyyy", u"$#,##0_);($#,##0)",
  };
  return formats;
}

void BM_FormatNumbers(benchmark::State& state) {
  const std::u16string& format = Formats()[static_cast<size_t>(state.range(0))];
  double x = 1.0;
  size_t chars = 0;
  for (auto _ : state) {
    x = x * 1.0001 + 0.37;
    if (x > 1e7) x = 1.0;
    auto text = workbook::TWbNumberFormat::FormatValue(workbook::TFormatValue::FromNumber(x), format);
    chars += text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["values/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(format.begin(), format.end()));
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_FormatNumbers)->DenseRange(0, 7)->Iterations(1250000);

}  // namespace

BENCHMARK_MAIN();
