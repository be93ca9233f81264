#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

namespace {
struct RunResult {
  int code;
  std::string output;
};

RunResult RunDump(const std::string& args) {
  std::string cmd = std::string(TESS_DUMP) + " " + args + " 2>&1";
  RunResult r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.output.append(buf.data(), n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
}  // namespace

TEST(DumpTool, UnknownTypeFailsWithClearMessage) {
  auto r = RunDump("/nonexistent/file.zzz");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.output.find("no reader for files of type \".ZZZ\""), std::string::npos) << r.output;
}

TEST(DumpTool, NoArgumentPrintsUsage) {
  auto r = RunDump("");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.output.find("usage"), std::string::npos);
}
