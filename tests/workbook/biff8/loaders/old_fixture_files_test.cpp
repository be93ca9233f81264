// The generated Excel 2-4 and Excel 5/95 files dump as their goldens: the format, the sheet named after
// the file, values, shown texts, formulas, widths and heights, names and the whole notes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/shell.h"

namespace {

#if defined(TESS_DUMP)
class OldFixtureDump : public ::testing::TestWithParam<std::string> {};

TEST_P(OldFixtureDump, MatchesItsGolden) {
  const std::string file = std::string(OLD_XLS_FIXTURES) + "/" + GetParam();
  const std::string base = file.substr(0, file.rfind('.'));
  std::ifstream golden(base + "_dump.txt", std::ios::binary);
  ASSERT_TRUE(golden) << base;
  std::stringstream expected;
  expected << golden.rdbuf();
  const std::string got =
      tess_test::RunAndRead(std::string(TESS_DUMP) + " --parts all " + tess_test::ShellQuote(file) + " 2>&1");
  EXPECT_EQ(got, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Files, OldFixtureDump,
                         ::testing::Values("b2.xls", "b3.xls", "b4.xls", "b5.xls", "v1.pxl", "v2.pxl"),
                         [](const auto& p) { return p.param.substr(0, 2); });
#endif

}  // namespace
