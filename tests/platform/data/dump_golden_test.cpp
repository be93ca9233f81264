// tesselyn-dump over the checked-in dBase files compared with the checked-in text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/platform/data/test_util.h"

using namespace datatest;

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST(DumpGolden, DBaseTablesPrintAsCheckedIn) {
  const std::string tool = std::string(TESS_BINARY_DIR) + "/tests/tools/tesselyn-dump";
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/data/";
  struct Case {
    std::string file, golden;
  } cases[] = {
      {std::string(TESS_SHARED_DIR) + "/fixtures/real/dbase/memotest.dbf", "memotest.dump.txt"},
      {fixtures + "memo_db3.dbf", "memo_db3.dump.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shell(Sh(tool) + " " + Sh(c.file)), ReadText(fixtures + c.golden)) << c.file;
  }
}
