// Formatting numbers with the common formats of real workbooks: values per second, through the full
// engine (the format read on every call) and through compiled formats (the format parsed once). After
// the benchmarks CPython's format() formats the same values with the matching formats in the same run
// and the ratio is printed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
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
BENCHMARK(BM_FormatNumbers)->DenseRange(0, 7)->Iterations(250000);

// The values both sides format: one million serials from 1900 to 2099 with times of day to the
// second, which read as amounts just as well.
const std::vector<double>& Values() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 rng(2026);
    std::uniform_real_distribution<double> days(1.0, 73000.0);
    for (int i = 0; i < 1000000; ++i) v.push_back(std::round(days(rng) * 86400.0) / 86400.0);
    return v;
  }();
  return values;
}

const std::vector<std::u16string>& PeerFormats() {
  static const std::vector<std::u16string> formats = {u"General", u"0.00", u"#,##0.00", u"m/d/yyyy",
                                                      u"h:mm:ss"};
  return formats;
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::map<std::string, double> oursPerSecond;

void BM_CompiledFormat(benchmark::State& state) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const std::u16string& format = PeerFormats()[static_cast<size_t>(state.range(0))];
  workbook::TNumberFormatCache cache;
  const std::vector<double>& values = Values();
  size_t chars = 0;
  double seconds = 0;
  for (auto _ : state) {
    const double t0 = CpuSeconds();
    for (double x : values) {
      // As a cell reader does it: the compiled format of the cell's format index, then its text.
      const workbook::TCompiledNumberFormat& f = cache.Get(164, format);
      std::u16string text = f.FormatNumber(x);
      chars += text.size();
      benchmark::DoNotOptimize(text);
    }
    seconds += CpuSeconds() - t0;
  }
  const double perSecond = static_cast<double>(values.size() * state.iterations()) / seconds;
  oursPerSecond[std::string(format.begin(), format.end())] = perSecond;
  state.counters["values/s"] = perSecond;
  state.SetLabel(std::string(format.begin(), format.end()));
  benchmark::DoNotOptimize(chars);
}
BENCHMARK(BM_CompiledFormat)->DenseRange(0, 4)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (oursPerSecond.empty()) return 0;
  std::filesystem::create_directories(BENCH_NUMFMT_DATA_DIR);
  const std::string path = std::string(BENCH_NUMFMT_DATA_DIR) + "/numfmt_values.txt";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    for (double x : Values()) {
      char buf[40];
      auto r = std::to_chars(buf, buf + sizeof buf, x);
      *r.ptr = '\0';
      std::fprintf(f, "%s\n", buf);
    }
    std::fclose(f);
  }
  const std::string command = std::string("/usr/bin/python3 '") + BENCH_NUMFMT_PEER + "' '" + path + "'";
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    std::printf("CPython did not run\n");
    return 0;
  }
  char name[64];
  double theirs = 0;
  long chars = 0;
  std::printf("%-10s %14s %14s %8s\n", "format", "ours values/s", "format() v/s", "ratio");
  while (std::fscanf(p, "%63s %lf %ld", name, &theirs, &chars) == 3) {
    const double ours = oursPerSecond.count(name) ? oursPerSecond[name] : 0;
    std::printf("%-10s %14.0f %14.0f %7.1fx\n", name, ours, theirs, theirs > 0 ? ours / theirs : 0);
  }
  pclose(p);
  return 0;
}
