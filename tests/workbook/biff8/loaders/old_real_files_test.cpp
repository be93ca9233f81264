// The Excel 2-4 and Excel 5/95 files of the real-file fixtures (tests/fixtures/real): raw values equal to
// python3-xlrd's, or, where xlrd refuses a file, shown texts equal to LibreOffice's (old_real_files.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/ci_required.h"
#include "tests/support/shell.h"

namespace {

#if defined(RAW_VALUES) && defined(TESS_DUMP)
TEST(OldRealFiles, ReadAsTheOraclesReadThem) {
  const std::filesystem::path root = std::filesystem::path(TESS_FIXTURES_DIR) / "real";
  if (!std::filesystem::exists(root)) TESS_SKIP_UNLESS_CI("no real files");
  if (std::system("/usr/bin/python3 -c 'import xlrd, olefile' >/dev/null 2>&1") != 0 ||
      std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("python3-xlrd, python3-olefile or LibreOffice");
  using tess_test::ShellQuote;
  const std::string output = tess_test::RunAndRead(
      "/usr/bin/python3 " + ShellQuote(std::string(OLD_XLS_TESTS) + "/old_real_files.py") + " " +
      ShellQuote(RAW_VALUES) + " " + ShellQuote(TESS_DUMP) + " " + ShellQuote(root.string()) +
      " 2>/dev/null; echo \"exit $?\"");
  EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
  EXPECT_NE(output.find("64130.xls: xlrd refuses"), std::string::npos) << output;
}
#endif

}  // namespace
