// tesselyn-dump on a client data-set file gives the checked-in text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/files.h"
#include "tests/support/ci_required.h"

namespace {

TEST(CdsDump, GoldenText) {
  const std::string tool = std::string(TESS_BINARY_DIR) + "/tests/tools/tesselyn-dump";
  if (!rtl::FileExists(tool)) TESS_SKIP_UNLESS_CI("tesselyn-dump is not built");
  const std::string file = std::string(TESS_SOURCE_DIR) + "/tests/platform/cds/data/people_xml.cds";
  std::FILE* p = popen(("'" + tool + "' '" + file + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  std::ifstream want(file + ".txt", std::ios::binary);
  std::stringstream ss;
  ss << want.rdbuf();
  EXPECT_EQ(out, ss.str());
}

}  // namespace
