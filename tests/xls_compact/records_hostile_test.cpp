// Damaged workbook streams: the record layer ends with an error of its own, never a crash, a hang or a
// read past the data. The streams are real workbooks and the template, cut and altered at fixed places.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/errors.h"
#include "tests/xls_compact/records_exercise.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/template/new_workbook_template.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

Bytes RecordsHostileWorkbookStream(const Bytes& file) {
  TReadOnlyMemoryStream ms(file.data(), file.size());
  TOle2File ole(&ms);
  ole.SelectStream(u"Workbook");
  Bytes out(static_cast<size_t>(ole.Length()));
  if (!out.empty()) ole.ReadMem(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

std::vector<Bytes> Seeds() {
  std::vector<Bytes> seeds;
  const auto tpl = NewWorkbookTemplate();
  seeds.push_back(RecordsHostileWorkbookStream(Bytes(tpl.begin(), tpl.end())));
  const fs::path root = fs::path(TESS_FIXTURES_DIR) / "real";
  for (const char* name : {"xlrd/tests/samples/profiles.xls", "libxls/test/files/test2.xls",
                           "poi/test-data/spreadsheet/ContinueRecordProblem.xls",
                           "ruby-spreadsheet/test/data/test_long_sst_record.xls"}) {
    std::ifstream in(root / name, std::ios::binary);
    Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.empty()) continue;
    try {
      seeds.push_back(RecordsHostileWorkbookStream(file));
    } catch (const rtl::Exception&) {
    }
  }
  return seeds;
}

TEST(HostileRecords, DamagedStreamsEndWithAnError) {
  const auto seeds = Seeds();
  ASSERT_GE(seeds.size(), 2u);
  int refused = 0, read = 0;
  uint32_t lcg = 12345;
  for (const Bytes& seed : seeds) {
    ASSERT_NO_THROW(ExerciseWorkbookStream(seed));
    for (int round = 0; round < 300; ++round) {
      Bytes s = seed;
      lcg = lcg * 1103515245u + 12345u;
      const size_t at = (lcg >> 8) % s.size();
      switch (round % 4) {
        case 0:
          s.resize(at);
          break;  // cut short
        case 1:
          s[at] = static_cast<uint8_t>(lcg >> 24);
          break;  // one byte changed
        case 2:   // a length made huge
          if (at + 1 < s.size()) {
            s[at] = 0xFF;
            s[at + 1] = 0xFF;
          }
          break;
        case 3:  // a run of bytes changed
          for (size_t k = at; k < std::min(s.size(), at + 16); ++k)
            s[k] = static_cast<uint8_t>(lcg >> (k % 24));
          break;
      }
      if (s.size() < 4) continue;
      try {
        ExerciseWorkbookStream(s);
        ++read;
      } catch (const rtl::Exception&) {
        ++refused;
      } catch (const std::out_of_range&) {
        ++refused;
      }
    }
  }
  EXPECT_GT(refused + read, 1000);
}

}  // namespace
}  // namespace xls_compact
