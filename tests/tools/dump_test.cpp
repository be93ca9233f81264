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

namespace {
std::string ReadFile(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  std::array<char, 4096> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) text.append(buf.data(), n);
  std::fclose(f);
  return text;
}
}  // namespace

// LibreOffice's geometry.xls (tests/fixtures/biff8/make_geometry.py): merges, column widths, row
// heights, outline levels, frozen panes, zoom, orientation and the active sheet.
TEST(DumpTool, WorkbookGeometryGolden) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/";
  auto r = RunDump("--parts all " + dir + "geometry.xls");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, ReadFile(dir + "geometry_dump.txt"));
  // Only the kinds asked for.
  auto merges = RunDump("--parts merge,page " + dir + "geometry.xls");
  EXPECT_EQ(merges.output,
            "workbook\txls8\t2\t2\nsheet\t1\tLayout\tworksheet\tvisible\nmerge\t1\tB6:D7\nmerge\t1\tA10:A12\n"
            "page\t1\tlandscape\nsheet\t2\tSecond\tworksheet\tvisible\npage\t2\tportrait\n");
  EXPECT_EQ(RunDump("--parts").code, 2);
}
