// tesselyn-dump on a client data-set file gives the checked-in text.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/files.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"

namespace {

using tess_test::ShellQuote;

TEST(CdsDump, GoldenText) {
  const std::string tool = std::string(TESS_BINARY_DIR) + "/tests/tools/tesselyn-dump";
  if (!rtl::FileExists(tool)) TESS_SKIP_UNLESS_CI("tesselyn-dump is not built");
  // people_xml.cds: the documented packet with every kind of value. latin1_xml.cds: a packet whose
  // 8-bit text is Latin-1 (a field name among it), with texts that look like escapes.
  for (const char* name : {"people_xml.cds", "latin1_xml.cds"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(TESS_SOURCE_DIR) + "/tests/platform/cds/data/" + name;
    int code = -1;
    const std::string out = tess_test::RunAndRead(ShellQuote(tool) + " " + ShellQuote(file), &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, tess_test::ReadText(file + ".txt"));
  }
}

}  // namespace
