// What hostile files cost before they are refused: a zip attachment whose entry inflates to 3 GB, and
// encrypted packages whose descriptors ask for ten million hash rounds per password or a hash size of
// 0; beside them, what the limits let through: a 256 MB entry streamed to disk and a password tried at
// the largest spin count accepted. Reports the peak memory of the process.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <iterator>
#include <string>

#include "bench/common/bench_common.h"
#include "sharing/mail_attachments.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/ole2/package_encryption.h"
#include "workbook/foundations/streams.h"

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

}  // namespace

BENCHMARK_MAIN();
