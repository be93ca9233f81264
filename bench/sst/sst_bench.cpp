// Shared-string tables of a BIFF8 workbook stream: many short strings over many CONTINUE records
// (time), and a file of very long strings for the peak memory of an open (--make FILE MB).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/compound_file_builder.h"
#include "workbook/model/biff8_load/biff8_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kMaxBody = 8224;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void Record(Bytes& out, uint16_t id, const Bytes& body) {
  Put16(out, id);
  Put16(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// The SST record and its CONTINUE records for 8-bit strings; a string's characters that go on in a
// CONTINUE record start it with their option byte, a string's header is never split.
void WriteSst(Bytes& out, const std::vector<std::string>& strings) {
  std::vector<Bytes> bodies(1);
  Put32(bodies[0], static_cast<uint32_t>(strings.size()));
  Put32(bodies[0], static_cast<uint32_t>(strings.size()));
  for (const std::string& s : strings) {
    if (bodies.back().size() + 4 > kMaxBody) bodies.emplace_back();
    Put16(bodies.back(), static_cast<uint32_t>(s.size()));
    bodies.back().push_back(0);
    size_t done = 0;
    while (done < s.size()) {
      if (bodies.back().size() >= kMaxBody) {
        bodies.emplace_back();
        bodies.back().push_back(0);  // the option byte of the characters that go on here
      }
      const size_t take = std::min(s.size() - done, kMaxBody - bodies.back().size());
      bodies.back().insert(bodies.back().end(), s.begin() + static_cast<std::ptrdiff_t>(done),
                           s.begin() + static_cast<std::ptrdiff_t>(done + take));
      done += take;
    }
  }
  Record(out, 0x00FC, bodies[0]);
  for (size_t i = 1; i < bodies.size(); ++i) Record(out, 0x003C, bodies[i]);
}

Bytes Bof(uint16_t kind) {
  Bytes b;
  Put16(b, 0x0600);
  Put16(b, kind);
  Put16(b, 0x0DBB);
  Put16(b, 0x07CC);
  Put32(b, 0);
  Put32(b, 0x0006);
  return b;
}

// A workbook stream of one sheet whose column A shows every string of the table once.
Bytes WorkbookStream(const std::vector<std::string>& strings) {
  Bytes out;
  Record(out, 0x0809, Bof(0x0005));
  const size_t boundSheetAt = out.size();
  Bytes bs;
  Put32(bs, 0);  // the sheet's offset, set below
  Put16(bs, 0);
  bs.push_back(6);
  bs.push_back(0);
  for (char c : std::string("Sheet1")) bs.push_back(static_cast<uint8_t>(c));
  Record(out, 0x0085, bs);
  WriteSst(out, strings);
  Record(out, 0x000A, {});
  const uint32_t sheetAt = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[boundSheetAt + 4 + i] = static_cast<uint8_t>(sheetAt >> (8 * i));
  Record(out, 0x0809, Bof(0x0010));
  const uint32_t rows = static_cast<uint32_t>(std::min<size_t>(strings.size(), 65536));
  for (uint32_t r = 0; r < rows; ++r) {
    Bytes cell;
    Put16(cell, r);
    Put16(cell, 0);
    Put16(cell, 15);
    Put32(cell, r);
    Record(out, 0x00FD, cell);
  }
  Record(out, 0x000A, {});
  return out;
}

std::string ShortString(int64_t i) { return "s" + std::to_string(i) + std::string(14, 'x'); }

// Many short strings: their table runs over strings / 450 CONTINUE records or so.
void BM_ManyContinueRecords(benchmark::State& state) {
  std::vector<std::string> strings;
  for (int64_t i = 0; i < state.range(0); ++i) strings.push_back(ShortString(i));
  const Bytes stream = WorkbookStream(strings);
  int64_t records = 0;
  for (size_t p = 0; p + 4 <= stream.size(); p += 4 + (stream[p + 2] | (stream[p + 3] << 8)))
    if (stream[p] == 0x3C && stream[p + 1] == 0) ++records;
  for (auto _ : state) {
    auto book = workbook::LoadBiff8Workbook(stream);
    benchmark::DoNotOptimize(book.get());
  }
  state.counters["continues"] = static_cast<double>(records);
  state.counters["strings_per_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ManyContinueRecords)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// --make FILE MB: an .xls of about MB megabytes of 32,000-character strings.
int Make(const char* path, int megabytes) {
  std::vector<std::string> strings;
  const int64_t count = int64_t(megabytes) * 1'000'000 / 32'000;
  for (int64_t i = 0; i < count; ++i) {
    std::string s = std::to_string(i) + ":";
    while (s.size() < 32'000) s += static_cast<char>('a' + (s.size() * 7 + static_cast<size_t>(i)) % 26);
    strings.push_back(std::move(s));
  }
  cfbtest::Entry book{u"Workbook", WorkbookStream(strings)};
  strings.clear();
  const cfbtest::Built built = cfbtest::Build({book});
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(built.Data.data()),
             static_cast<std::streamsize>(built.Data.size()));
  std::printf("%s: %lld strings, %zu bytes\n", path, static_cast<long long>(count), built.Data.size());
  return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make") return Make(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
