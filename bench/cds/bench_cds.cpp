// Loading and saving a client data-set file of 1,000,000 records with 8 fields (binary packet), and
// loading the same records as an XML packet.
// Reports records per second and the process's peak resident memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cds/client_dataset.h"

namespace {

// Shared by the file's maker and the rate counters, so the reported records per second match what
// was written.
constexpr int kRecords = 1000000;

// Runs make(path) in a child process, so the peak memory reported is that of loading and saving alone;
// returns the path.
std::string MadeInChild(std::string path, void (*make)(const std::string&)) {
  pid_t child = fork();
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
    // A child that failed or was killed by a signal leaves no usable file, so the run stops here
    // instead of measuring nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    return path;
  }
  make(path);
  // Leaves without running static destructors or flushing the stdio buffers copied from the
  // parent, which would print pending output twice.
  _exit(0);
}

const std::string& BenchFile() {
  // The static is set on the first call and reused afterwards. The path is built before the fork,
  // so it carries the parent's process id.
  static const std::string path =
      MadeInChild("/tmp/bench_cds_" + std::to_string(getpid()) + ".cds", [](const std::string& p) {
        cds::TClientDataSet ds;
        auto& d = ds.FieldDefs();
        d.Add(u"ID", cds::ftAutoInc);
        d.Add(u"Name", cds::ftString, 30);
        d.Add(u"Qty", cds::ftInteger);
        d.Add(u"Price", cds::ftCurrency);
        d.Add(u"Ratio", cds::ftFloat);
        d.Add(u"Day", cds::ftDate);
        d.Add(u"Ok", cds::ftBoolean);
        d.Add(u"Note", cds::ftWideString, 40);
        ds.CreateDataSet();
        // The fields are looked up by name once, ahead of the loop, so the million records don't
        // repeat the search.
        cds::TField& name = ds.FieldByName(u"Name");
        cds::TField& qty = ds.FieldByName(u"Qty");
        cds::TField& price = ds.FieldByName(u"Price");
        cds::TField& ratio = ds.FieldByName(u"Ratio");
        cds::TField& day = ds.FieldByName(u"Day");
        cds::TField& ok = ds.FieldByName(u"Ok");
        cds::TField& note = ds.FieldByName(u"Note");
        // Values follow from i, so each run writes the same data: record 28 gets "Customer C", Qty
        // 28, Price 0.28, Day 40028 and Ok true.
        for (int i = 0; i < kRecords; ++i) {
          ds.Append();
          name.SetAsString(u"Customer " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)));
          qty.SetAsInteger(i % 1000);
          price.SetAsFloat((i % 10000) / 100.0);
          ratio.SetAsFloat(i / 7.0);
          day.SetAsDateTime(40000 + i % 5000);
          ok.SetAsBoolean(i % 2 == 0);
          // Records 0, 3, 6 and so on leave Note unset, so the file mixes filled and unfilled
          // fields; the accented letter puts non-ASCII text into the rest.
          if (i % 3)
            note.SetAsString(u"note \u00e9 " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
          ds.Post();
        }
        ds.SaveToFile(p);
      });
  return path;
}

void ReportPeak(benchmark::State& state) {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  // Linux gives ru_maxrss in kilobytes. It is a high-water mark of the whole process, so a later
  // benchmark reports at least the peak of the earlier ones.
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Opens the file once per iteration.
void LoadFile(benchmark::State& state, const std::string& path) {
  // The dataset is created and destroyed inside the loop, so both are part of the measured time.
  for (auto _ : state) {
    cds::TClientDataSet ds;
    ds.SetFileName(path);
    ds.Open();
    benchmark::DoNotOptimize(ds.RecordCount());
    // The name is taken away before Close, so no file is attached to the dataset when it closes.
    ds.SetFileName({});
    ds.Close();
  }
  // The total over all iterations is divided by the measured time: three iterations count as
  // 3,000,000 records.
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(kRecords) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ReportPeak(state);
}

void BM_CdsLoad(benchmark::State& state) { LoadFile(state, BenchFile()); }
BENCHMARK(BM_CdsLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CdsSave(benchmark::State& state) {
  const std::string& path = BenchFile();
  cds::TClientDataSet ds;
  ds.SetFileName(path);
  ds.Open();
  std::string out = path + ".out.cds";
  // The load above is outside the timing; each iteration writes over the same output file, which
  // is removed below because Cleanup doesn't know its name.
  for (auto _ : state) ds.SaveToFile(out);
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(kRecords) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ReportPeak(state);
  std::remove(out.c_str());
}
BENCHMARK(BM_CdsSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CdsReadAllFields(benchmark::State& state) {
  const std::string& path = BenchFile();
  cds::TClientDataSet ds;
  ds.SetFileName(path);
  ds.Open();
  for (auto _ : state) {
    int64_t sum = 0;
    // First goes back to the start; without it the second iteration would begin at the end and
    // read nothing.
    for (ds.First(); !ds.Eof(); ds.Next()) {
      // Two fields are touched per record, one as an integer and one for its text length, not all
      // eight.
      sum += ds.Fields(2).AsInteger();
      sum += static_cast<int64_t>(ds.TextView(1).size());
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["records_per_s"] = benchmark::Counter(
      static_cast<double>(kRecords) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  ds.SetFileName({});
  ReportPeak(state);
}
BENCHMARK(BM_CdsReadAllFields)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same records as an XML packet, made from the binary file (registered last, so that the peak
// memory the others report is their own).
const std::string& XmlBenchFile() {
  // BenchFile() in the argument runs before the fork, so the binary file exists by then and the
  // child inherits the finished path instead of making its own.
  static const std::string path = MadeInChild(BenchFile() + ".xml", [](const std::string& p) {
    cds::TClientDataSet ds;
    ds.SetFileName(BenchFile());
    ds.Open();
    ds.SaveToFile(p);
    ds.SetFileName({});
  });
  return path;
}

void BM_CdsLoadXml(benchmark::State& state) { LoadFile(state, XmlBenchFile()); }
BENCHMARK(BM_CdsLoadXml)->Unit(benchmark::kMillisecond)->Iterations(3);

// Removes the input files at normal exit. The path is rebuilt here because BenchFile() could
// create the file just to delete it, or return a string already destroyed. Removing a file that
// was not made merely fails, and the result is ignored.
struct Cleanup {
  ~Cleanup() {
    std::string p = "/tmp/bench_cds_" + std::to_string(getpid()) + ".cds";
    std::remove(p.c_str());
    std::remove((p + ".xml").c_str());
  }
} cleanup;

}  // namespace

BENCHMARK_MAIN();
