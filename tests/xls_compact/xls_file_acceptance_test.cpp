// A workbook written through the compact engine's interface, read back by LibreOffice (converted to
// .ods): sheets, values with their formats, the formula and the merged range are there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "xls_compact/xls_file.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;

using tess_test::ShellQuote;

using tess_test::RunAndRead;

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(XlsFileAcceptance, LibreOfficeReadsANewWorkbook) {
  // The shell's lookup exits non-zero when soffice is not on the path; this is checked before any
  // folder is made.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  // The process id keeps test programs running at the same time apart. Clearing the folder first
  // drops what an earlier process with the same id may have left, and a missing folder is no
  // error.
  const fs::path work = fs::temp_directory_path() / ("tess_xls_file_lo_" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);

  TXLSFile xls;
  xls.Connect();
  xls.NewFile(3);
  xls.SetCellString(1, 1, u"12%");
  xls.SetCellString(2, 1, u"$5,678.50");
  xls.SetCellFormula(1, 2, u"=SUM(A1:A2)");
  xls.MergeCells(1, 3, 2, 4);
  // The box runs from column 2, row 1 to column 4, row 5; the zeros between are the offsets inside
  // those cells.
  xls.SetCellComment(1, 1, u"hello", TImageProperties{2, 0, 1, 0, 4, 0, 5, 0, u""});
  const std::string file = (work / "new.xls").string();
  xls.Save(false, rtl::Utf8ToUtf16(file), nullptr);

  // A profile of its own inside the work folder keeps the conversion apart from the user's
  // settings and from a LibreOffice already running. Changing into the folder first lets the
  // command use plain relative names.
  const std::string cmd = "cd " + ShellQuote(work.string()) + " && soffice -env:UserInstallation=file://" +
                          (work / "profile").string() +
                          " --headless --convert-to ods --outdir . new.xls >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string content =
      RunAndRead("unzip -p " + ShellQuote((work / "new.ods").string()) + " content.xml");
  ASSERT_FALSE(content.empty());
  // The blank after the tag name matters: without it, table:table-row, table:table-cell and the
  // like would be counted as sheets.
  EXPECT_EQ(Count(content, "<table:table "), 3u);
  for (const char* name : {"Sheet1", "Sheet2", "Sheet3"})
    EXPECT_NE(content.find(std::string("table:name=\"") + name + "\""), std::string::npos) << name;
  // The typed "12%" must arrive as the number 0.12 with a percentage type, not as text.
  EXPECT_NE(content.find("office:value-type=\"percentage\" office:value=\"0.12\""), std::string::npos);
  EXPECT_NE(content.find("office:value=\"5678.5\""), std::string::npos);
  EXPECT_NE(content.find("table:formula=\"of:=SUM([.A1:.A2])\""), std::string::npos);
  // Rows 1 to 2 and columns 3 to 4 were merged, which makes a span of two each way.
  EXPECT_NE(content.find("table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\""),
            std::string::npos);
  // Looking for the text from the annotation onwards keeps an earlier "hello" from passing for the
  // comment.
  const size_t note = content.find("<office:annotation");
  ASSERT_NE(note, std::string::npos);
  EXPECT_NE(content.find("hello", note), std::string::npos);
  fs::remove_all(work);
}

// The dump tool prints such a workbook through the interface: the values shown in their formats and
// the formula text.
TEST(XlsFileAcceptance, DumpShowsFormatsAndFormula) {
  const fs::path dump = fs::path(TESS_BINARY_DIR) / "tests" / "tools" / "tesselyn-dump";
  if (!fs::exists(dump)) TESS_SKIP_UNLESS_CI("tesselyn-dump is not built");
  const fs::path work = fs::temp_directory_path() / ("tess_xls_file_dump_" + std::to_string(::getpid()));
  fs::create_directories(work);
  TXLSFile xls;
  xls.Connect();
  xls.NewFile(3);
  xls.SetCellString(1, 1, u"12%");
  xls.SetCellString(2, 1, u"$5,678.50");
  xls.SetCellFormula(1, 2, u"=SUM(A1:A2)");
  xls.MergeCells(1, 3, 2, 4);
  xls.SetCellComment(1, 1, u"hello", TImageProperties{2, 0, 1, 0, 4, 0, 5, 0, u""});
  const std::string file = (work / "new.xls").string();
  xls.Save(false, rtl::Utf8ToUtf16(file), nullptr);
  // Error output is joined in, so a failing check prints the tool's own complaint along with what
  // it dumped.
  const std::string out =
      RunAndRead("'" + dump.string() + "' --engine compact --parts merge,comment '" + file + "' 2>&1");
  EXPECT_NE(out.find("workbook\txls8\t3\t1\n"), std::string::npos) << out;
  EXPECT_NE(out.find("sheet\t3\tSheet3\tworksheet\tvisible\n"), std::string::npos) << out;
  EXPECT_NE(out.find("cell\t1\tA1\tnumber\t0.12\t12%\t\n"), std::string::npos) << out;
  // The shown text ends in a blank because the currency format for positive numbers closes with
  // "_)", which reserves the width of a parenthesis.
  EXPECT_NE(out.find("cell\t1\tA2\tnumber\t5678.5\t$5,678.50 \t\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\t=SUM(A1:A2)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("merge\t1\tC1:D2\n"), std::string::npos) << out;
  // The comment's text and its cell are checked apart, so whatever the tool prints between them is
  // left open.
  EXPECT_NE(out.find("\thello\n"), std::string::npos) << out;
  EXPECT_NE(out.find("comment\t1\tA1\t"), std::string::npos) << out;
  fs::remove_all(work);
}

}  // namespace
}  // namespace xls_compact
