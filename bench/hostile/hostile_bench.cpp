// What hostile files cost before they are refused: a zip attachment whose entry inflates to 3 GB, and
// encrypted packages whose descriptors ask for ten million hash rounds per password or a hash size of
// 0; beside them, what the limits let through: a 256 MB entry streamed to disk and a password tried at
// the largest spin count accepted. Reports the peak memory of the process.
//
// BM_HostileInput opens each input of the table below the way the program does (the load memory limit
// the program sets without a setting of the user's, the roads of its windows and of its batch work) in a
// process of its own, so that each input's time and peak memory are its own, and prints them against
// the bound every load must keep: a clear refusal or a correct read within 10 s and 1 GB. The inputs
// are made in code (tests/support/hostile_files.h) into a temporary folder; a child process runs under
// a 3 GB address-space limit, so that even a load that does not stop cannot take the machine.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/common/bench_common.h"
#include "platform/cds/client_dataset.h"
#include "platform/rtl/memory.h"
#include "platform/rtl/unicode.h"
#include "sharing/mail_attachments.h"
#include "tests/support/compound_file_builder.h"
#include "tests/support/hostile_files.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "xls_compact/xls_file.h"

namespace {

workbook::TBytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return workbook::TBytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// The EncryptionInfo descriptor of the agile fixture, one attribute changed.
workbook::TBytes Descriptor(const std::string& from, const std::string& to) {
  const workbook::TBytes file = ReadAll(BENCH_ENCRYPTED);
  workbook::TReadOnlyMemoryStream s(file.data(), file.size());
  std::unique_ptr<workbook::TOle2File> ole = workbook::TOle2File::CreateOnStream(s);
  ole->SelectStream(u"EncryptionInfo");
  const workbook::TBytes info = ole->ReadBytes(ole->GetLength());
  std::string text(info.begin(), info.end());
  if (!from.empty()) text.replace(text.find(from), from.size(), to);
  return workbook::TBytes(text.begin(), text.end());
}

void BM_ZipBombRefused(benchmark::State& state) {
  const std::string bomb = bench::InputFile("BENCH_BOMB_FILE", BENCH_BOMB_DATA, BENCH_BOMB_SCRIPT);
  if (bomb.empty()) {
    state.SkipWithError("the zip bomb could not be made");
    return;
  }
  QTemporaryDir dir;
  for (auto _ : state) {
    const sharing::TZipExtraction got = sharing::ExtractZip(QString::fromStdString(bomb), dir.path());
    if (got.Stopped.isEmpty()) state.SkipWithError("the bomb was unpacked");
    benchmark::DoNotOptimize(got);
  }
  state.counters["archive_MB"] = static_cast<double>(QFile(QString::fromStdString(bomb)).size()) / 1e6;
  state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_ZipBombRefused)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipEntryStreamedToDisk(benchmark::State& state) {
  QTemporaryDir dir;
  const QString zip = dir.filePath(QStringLiteral("big.zip"));
  const std::string command =
      "/usr/bin/python3 -c \"import sys, zipfile\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  with z.open('big.bin', 'w') as e:\n"
      "    for i in range(256): e.write(bytes([i % 251]) * (1 << 20))\" '" +
      zip.toStdString() + "'";
  if (std::system(command.c_str()) != 0) {
    state.SkipWithError("the zip could not be made");
    return;
  }
  const QString out = dir.filePath(QStringLiteral("out"));
  for (auto _ : state) {
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const sharing::TZipExtraction got = sharing::ExtractZip(zip, out);
    if (got.Entries.size() != 1) state.SkipWithError("the entry was not unpacked");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{256} << 20));
  state.counters["peak_MB"] = bench::PeakMegabytes();
}
BENCHMARK(BM_ZipEntryStreamedToDisk)->Unit(benchmark::kMillisecond)->Iterations(2);

// One password tried at the largest spin count accepted: the whole spin of SHA-512.
void BM_PasswordAtTheSpinCap(benchmark::State& state) {
  const workbook::TBytes descriptor = Descriptor("", "");
  for (auto _ : state) {
    workbook::TEncryptionInfo info = workbook::ReadEncryptionInfo(descriptor);
    benchmark::DoNotOptimize(info.Verifier->VerifyPassword(u"secret", info.PasswordSettings,
                                                           *info.PasswordKey, info.DataKey->KeySize));
  }
  state.counters["rounds"] = static_cast<double>(workbook::MaxSpinCount);
}
BENCHMARK(BM_PasswordAtTheSpinCap)->Unit(benchmark::kMillisecond);

// Descriptors refused before any key is derived.
void BM_RefusedDescriptor(benchmark::State& state) {
  const workbook::TBytes info = state.range(0) == 0
                                    ? Descriptor("spinCount=\"100000\"", "spinCount=\"10000000\"")
                                    : Descriptor("hashSize=\"64\"", "hashSize=\"0\"");
  for (auto _ : state) {
    try {
      workbook::ReadEncryptionInfo(info);
      state.SkipWithError("the descriptor was accepted");
    } catch (const std::exception&) {
    }
  }
  state.SetLabel(state.range(0) == 0 ? "spinCount 10,000,000" : "hashSize 0");
}
BENCHMARK(BM_RefusedDescriptor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- Hostile inputs opened as the program opens them ----

constexpr uint64_t kGB = 1'000'000'000;
constexpr double kBoundSeconds = 10;
constexpr double kBoundMegabytes = 1000;

// How an input is read: "open" as the batch roads and the dump open a workbook; "view" as the program's
// window does (told of the load's progress every few thousand cells and megabytes); "cancel" the same,
// the user pressing Cancel half a second into the load; "compact" through the compact engine; "cds" as
// a client data set.
struct THostileInput {
  const char* Name;
  const char* Road;
  const char* Extension;
  std::function<std::string()> Make;
};

std::string Xlsx(std::vector<hostile::TPart> parts) { return hostile::ZipBytes(parts); }

hostile::TPart Spread(const std::string& unit, uint64_t bytes, std::string before, std::string after) {
  auto [chunk, repeat] = hostile::Spread(unit, bytes);
  hostile::TPart p;
  p.Prefix = std::move(before);
  p.Chunk = std::move(chunk);
  p.Repeat = repeat;
  p.Suffix = std::move(after);
  return p;
}

std::string Styles(uint64_t blanks) {
  hostile::TPart styles =
      Spread(" ", blanks, std::string("<styleSheet xmlns=\"") + hostile::kMainNs + "\">", "</styleSheet>");
  styles.Name = "styles";
  return Xlsx(hostile::Workbook(hostile::SheetData("<row><c><v>1</v></c></row>", 1), 1, styles));
}

std::string OneText(uint64_t characters) {
  hostile::TPart strings = Spread(
      "a", characters, std::string("<sst xmlns=\"") + hostile::kMainNs + "\"><si><t>", "</t></si></sst>");
  strings.Name = "strings";
  return Xlsx(hostile::Workbook(hostile::SheetData("<row><c t=\"s\"><v>0</v></c></row>", 1), 1, {}, strings));
}

std::string SheetOf(const std::string& unit, uint64_t bytes, const std::string& before = {},
                    const std::string& after = {}, int sheets = 1) {
  auto [chunk, repeat] = hostile::Spread(unit, bytes);
  return Xlsx(hostile::Workbook(hostile::SheetData(chunk, repeat, before, after), sheets));
}

std::string FatPastTheFile() {
  cfbtest::Built b = cfbtest::Build({{u"Workbook", cfbtest::Pattern(6000)}});
  cfbtest::Put32(b.Data, b.FatEntryPos(b.FirstSector[0] + 2), 0x00F00000);
  return std::string(b.Data.begin(), b.Data.end());
}

const std::vector<THostileInput>& Inputs() {
  static const std::vector<THostileInput> inputs = {
      {"17 GB of number cells", "open", "xlsx", [] { return SheetOf(hostile::NumberRow(16384), 17 * kGB); }},
      {"16.7 M empty <c/>", "open", "xlsx",
       [] {
         std::string row = "<row>";
         for (int i = 0; i < 16384; ++i) row += "<c/>";
         return SheetOf(row + "</row>", 16384 * 4 * 1024 + 1024 * 11);
       }},
      {"one <t> of 10 G characters", "open", "xlsx", [] { return OneText(10 * kGB); }},
      {"one <t> of 600 M characters", "open", "xlsx", [] { return OneText(600'000'000); }},
      {"a comment of 10 GB", "open", "xlsx", [] { return SheetOf("a", 10 * kGB, "<!--", "-->"); }},
      {"a comment of 600 MB", "open", "xlsx", [] { return SheetOf("a", 600'000'000, "<!--", "-->"); }},
      {"10 GB of blanks in the sheet", "open", "xlsx",
       [] { return SheetOf(" ", 10 * kGB, "<row><c><v>1</v></c></row>"); }},
      {"10 GB of blanks in the styles", "open", "xlsx", [] { return Styles(10 * kGB); }},
      {"700 MB of blanks in the styles", "view", "xlsx", [] { return Styles(700'000'000); }},
      {"700 MB of blanks in the sheet, Cancel", "cancel", "xlsx",
       [] { return SheetOf(" ", 700'000'000, "<row><c><v>1</v></c></row>"); }},
      {"60 sheets sharing one 15.7 MB part", "open", "xlsx",
       [] { return SheetOf(" ", 15'700'000, "<row><c><v>1</v></c></row>", {}, 60); }},
      {"2,500 null records x 65,535 fields", "cds", "cds",
       [] { return hostile::WideNullPacket(65535, 2500); }},
      {"a FAT entry past the file", "compact", "xls", [] { return FatPastTheFile(); }},
  };
  return inputs;
}

// The cells of every sheet.
int64_t CellCount(workbook::TXlsFile& xls) {
  int64_t cells = 0;
  for (int32_t sheet = 1; sheet <= xls.SheetCount(); ++sheet) {
    xls.SetActiveSheet(sheet);
    const int32_t rows = xls.GetRowCount();
    for (int32_t row = 1; row <= rows; ++row) cells += xls.ColCountInRow(row);
  }
  return cells;
}

// The child's work: reads the file by the road and prints what came of it on one line.
int RunChild(const std::string& road, const std::string& path) {
  // What the program sets at start when its user has chosen no limit.
  rtl::SetLoadMemoryLimit(rtl::DefaultLoadMemoryLimit());
  const auto start = std::chrono::steady_clock::now();
  const auto seconds = [&start] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::string result;
  int reports = 0;
  double cancelledAt = -1;
  try {
    if (road == "cds") {
      cds::TClientDataSet ds;
      ds.SetFileName(path);
      ds.Open();
      result = "read: " + std::to_string(ds.RecordCount()) + " records of " +
               std::to_string(ds.FieldDefs().Count()) + " fields";
      ds.SetFileName({});  // nothing to write back
    } else if (road == "compact") {
      xls_compact::TXLSFile xls(nullptr, false);
      xls.OpenFile(rtl::Utf8ToUtf16(path));
      result = "read: " + std::to_string(xls.SheetCount()) + " sheets";
    } else {
      workbook::TXlsFile xls;
      if (road != "open") {
        struct TCancelled {};
        xls.OnRowsRead = [&](const workbook::TXlsFile::TRowsRead&) {
          ++reports;
          if (road == "cancel" && seconds() >= 0.5) {
            cancelledAt = seconds();
            throw std::runtime_error("cancelled");
          }
        };
      }
      xls.Open(path);
      const int64_t cells = CellCount(xls);
      result = "read: " + std::to_string(xls.SheetCount()) + " sheets, " + std::to_string(cells) + " cells";
    }
  } catch (const std::exception& e) {
    result = cancelledAt >= 0 ? "cancelled" : std::string("refused: ") + e.what();
  }
  if (road != "open" && road != "cds" && road != "compact")
    result += "; " + std::to_string(reports) + " reports";
  if (cancelledAt >= 0)
    result += "; stopped " + std::to_string(static_cast<int>((seconds() - cancelledAt) * 1000)) +
              " ms after Cancel";
  std::printf("%s\n", result.c_str());
  return 0;
}

struct TRun {
  double Seconds = 0;
  double PeakMegabytes = 0;
  std::string Result;
};

// The input read by a process of its own, under a 3 GB address-space limit.
TRun RunInput(const THostileInput& input, const std::string& path) {
  TRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    rlimit memory{rlim_t{3} << 30, rlim_t{3} << 30};
    setrlimit(RLIMIT_AS, &memory);
    rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);
    execl("/proc/self/exe", "bench_hostile", "--hostile-child", input.Road, path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (WIFSIGNALED(status))
    run.Result = "ended by signal " + std::to_string(WTERMSIG(status));
  else if (text.empty())
    run.Result = "ended with status " + std::to_string(WEXITSTATUS(status));
  else
    run.Result = text;
  return run;
}

void BM_HostileInput(benchmark::State& state) {
  const THostileInput& input = Inputs()[static_cast<size_t>(state.range(0))];
  QTemporaryDir dir;
  const std::string path = dir.filePath(QStringLiteral("input.")).toStdString() + input.Extension;
  const std::string bytes = input.Make();
  if (!hostile::WriteFile(path, bytes)) {
    state.SkipWithError("the input could not be written");
    return;
  }
  TRun run;
  for (auto _ : state) {
    run = RunInput(input, path);
    state.SetIterationTime(run.Seconds);
  }
  const bool bounded = run.Seconds <= kBoundSeconds && run.PeakMegabytes <= kBoundMegabytes &&
                       run.Result.rfind("ended", 0) != 0;
  state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
  state.counters["peak_MB"] = run.PeakMegabytes;
  state.counters["within_10s_1GB"] = bounded ? 1 : 0;
  state.SetLabel(std::string(input.Name) + " (" + input.Road + "): " + run.Result);
  std::fprintf(stderr, "| %s | %s | %.1f s | %.0f MB | %s |\n", input.Name, input.Road, run.Seconds,
               run.PeakMegabytes, run.Result.c_str());
}
BENCHMARK(BM_HostileInput)->DenseRange(0, 12)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--hostile-child") == 0) return RunChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
