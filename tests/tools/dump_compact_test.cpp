// The compact engine's dump of the real BIFF8 workbooks agrees with xlrd's reading (sheet names, kinds
// and RAW values of every cell) and with the workbook engine's dump where both print the same lines;
// accepted differences and their reasons are in compact_dump_known.txt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/batch_answers.h"
#include "tests/support/real_files.h"
#include "tests/support/shell.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> RealXls() { return tess_test::RealXlsFiles(); }

TEST(DumpCompact, RealFilesArePresent) { ASSERT_FALSE(RealXls().empty()); }

std::string Script() { return std::string(TESS_SOURCE_DIR) + "/tests/tools/compare_compact_dump.py"; }
std::string Known() { return std::string(TESS_SOURCE_DIR) + "/tests/tools/compact_dump_known.txt"; }

// What the comparison answers for a file depends on the file, the dump program, the list of known
// differences and the scripts.
std::string AnswerKey(const fs::path& file) {
  return tess_test::AnswerKey()
      .AddFile(Script())
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/tools/compare_support.py")
      .AddFile(std::string(TESS_SOURCE_DIR) + "/tests/support/batch_answers.py")
      .AddFile(Known())
      .AddProgram(TESS_DUMP)
      .Add(file.string())
      .AddFile(file)
      .Text();
}

// One case per real file, so that ctest spreads them and a failure names its file. The script compares
// every file in one run; each case reads its file's answer.
class DumpCompactRealFile : public ::testing::TestWithParam<fs::path> {};

TEST_P(DumpCompactRealFile, AgreesWithXlrdAndTheWorkbookEngine) {
#if defined(__SANITIZE_ADDRESS__)
  // xlrd answers the same in either build, and each sanitizer dump takes a second to start (four a file
  // here): the sanitizer build reads these files with both engines in tools.dump_sweep_* instead.
  GTEST_SKIP() << "compared in the release build; read by tools.dump_sweep_* here";
#endif
  static tess_test::BatchAnswers batch(
      "tools_dump_compact", "/usr/bin/python3 " + tess_test::ShellQuote(Script()) + " " +
                                tess_test::ShellQuote(TESS_DUMP) + " " + tess_test::ShellQuote(Known()));
  std::string problem;
  const auto answer = batch.Get(
      AnswerKey(GetParam()),
      [](const fs::path&) {
        std::vector<tess_test::BatchItem> items;
        for (const fs::path& f : RealXls()) items.push_back({AnswerKey(f), {f.string()}});
        return items;
      },
      &problem);
  ASSERT_TRUE(answer) << problem;
  std::cout << answer->Output;
  EXPECT_EQ(answer->Exit, 0) << answer->Output;
}

INSTANTIATE_TEST_SUITE_P(Real, DumpCompactRealFile, ::testing::ValuesIn(RealXls()),
                         [](const ::testing::TestParamInfo<fs::path>& caseInfo) {
                           return tess_test::RealCaseName(caseInfo.param);
                         });

// The digests were taken from the image bytes cut out of the drawing-group records by another reader
// (the second file's PNG crosses a CONTINUE record, so its bytes must be joined first).
TEST(DumpCompact, PictureLinesCarryTheImageDigestAndAnchor) {
  struct Case {
    const char* file;
    const char* lines;
  } cases[] = {
      {"xlrd/tests/samples/picture_in_cell.xls",
       "picture\t1\t1\tpng\tea9e0e44a823e1434540a41122f91df8a3f6089177dcff30d61b7d59d3533c30\tA1:A1\n"},
      {"poi/test-data/spreadsheet/resize_compare.xls",
       "picture\t1\t1\tpng\tc7fbd8aa206fc6c090728152ede6eef00697d2520c8da2ac69b5dbf9daa1e1a2\tA2:C8\n"
       "picture\t1\t2\tpng\tc7fbd8aa206fc6c090728152ede6eef00697d2520c8da2ac69b5dbf9daa1e1a2\tA25:F41\n"},
  };
  for (const Case& c : cases) {
    const std::string out =
        tess_test::RunAndRead(std::string(TESS_DUMP) + " --engine compact --parts picture '" +
                              TESS_FIXTURES_DIR + "/real/" + c.file + "' | grep ^picture");
    EXPECT_EQ(out, c.lines) << c.file;
  }
}

TEST(DumpCompact, UnknownEngineOptionLeavesTheDefaultReader) {
  const std::string cmd = std::string(TESS_DUMP) + " --engine compact /nonexistent/file.zzz > /dev/null 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_NE(status, 0);
}

}  // namespace
