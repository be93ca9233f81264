// What tesselyn-dump prints for the checked-in dBase files, compared with the checked-in text. The
// dump tool's database reader is compiled into this test and called through its registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/platform/data/test_util.h"
#include "tests/tools/dump/registry.h"

using namespace datatest;

namespace {
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Dump(const std::string& path, const std::string& ext) {
  for (auto& r : tessdump::Readers()) {
    if (std::find(r.extensions.begin(), r.extensions.end(), ext) != r.extensions.end()) {
      std::ostringstream out, err;
      r.dump(path, out, err);
      return out.str() + err.str();
    }
  }
  return "no reader for " + ext;
}
}  // namespace

TEST(DumpGolden, DBaseTablesPrintAsCheckedIn) {
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/data/";
  struct Case {
    std::string file, golden;
  } cases[] = {
      {std::string(TESS_FIXTURES_DIR) + "/real/dbase/memotest.dbf", "memotest.dump.txt"},
      {fixtures + "memo_db3.dbf", "memo_db3.dump.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(Dump(c.file, ".DBF"), ReadText(fixtures + c.golden)) << c.file;
}

TEST(DumpGolden, MysqlArgumentsAreClaimed) {
  bool claimed = false;
  for (auto& c : tessdump::Claimers()) claimed = claimed || c.claims("mysql://u:p@127.0.0.1:3306/db");
  EXPECT_TRUE(claimed);
}
