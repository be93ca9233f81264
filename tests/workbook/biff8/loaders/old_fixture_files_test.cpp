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
  const std::string base = std::string(OLD_XLS_FIXTURES) + "/" + GetParam();
  std::ifstream golden(base + "_dump.txt", std::ios::binary);
  ASSERT_TRUE(golden) << base;
  std::stringstream expected;
  expected << golden.rdbuf();
  const std::string got = tess_test::RunAndRead(std::string(TESS_DUMP) + " --parts all " +
                                                tess_test::ShellQuote(base + ".xls") + " 2>&1");
  EXPECT_EQ(got, expected.str());
}

INSTANTIATE_TEST_SUITE_P(Files, OldFixtureDump, ::testing::Values("b2", "b3", "b4", "b5"));
#endif

}  // namespace
