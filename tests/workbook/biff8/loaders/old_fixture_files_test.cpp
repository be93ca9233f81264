// The generated Excel 2-4 and Excel 5/95 files dump as their goldens: the format, the sheet named after
// the file, values, shown texts, formulas, widths and heights, names and the whole notes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/shell.h"
#include "workbook/model/comment_properties.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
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
                         ::testing::Values("b2.xls", "b3.xls", "b4.xls", "b5.xls", "g5.xls", "v1.pxl",
                                           "v2.pxl"),
                         [](const auto& p) { return p.param.substr(0, 2); });

// The notes of the old formats get a box beside their cell in the sheet's drawing, grown from the
// standard box to hold the text: a short note keeps the standard size, a long one is larger.
TEST(OldFixtureNotes, BoxesSizedForTheirText) {
  const auto boxOf = [](const std::string& file, double& height, double& width, std::u16string& text) {
    TXlsFile xls;
    xls.Open(std::string(OLD_XLS_FIXTURES) + "/" + file);
    const ICommentProperties box = xls.GetCommentPropertiesAt(1, 1);
    ASSERT_NE(box, nullptr) << file;
    EXPECT_EQ(box->Anchor.Row1, 1) << file;  // beside A1: from the first row, in the second column
    EXPECT_EQ(box->Anchor.Col1, 2) << file;
    TSheetRowColSize sizes(xls);
    box->Anchor.CalcImageSize(height, width, sizes);
    text = xls.GetCommentTextAt(1, 1).Text();
  };
  double shortHeight = 0, shortWidth = 0, longHeight = 0, longWidth = 0;
  std::u16string shortText, longText;
  boxOf("b4.xls", shortHeight, shortWidth, shortText);
  boxOf("b5.xls", longHeight, longWidth, longText);
  EXPECT_EQ(shortText, u"Checked by the auditors");
  EXPECT_NEAR(shortHeight, 75, 2);
  EXPECT_NEAR(shortWidth, 130, 2);
  EXPECT_EQ(longText.size(), 3000u);
  EXPECT_GT(longWidth, 400);
  // Wider than high by about the aspect ratio, and high enough for the text at that width.
  EXPECT_GT(longWidth / longHeight, 1.2);
  EXPECT_LT(longWidth / longHeight, 2.0);
}

// The lines of a dump that begin with the kind given.
std::string LinesOfKind(const std::string& dump, const std::string& kind) {
  std::istringstream in(dump);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) == 0) out += line + "\n";
  return out;
}

// An Excel 5/95 workbook written by another program reads as that format, with the cells of the
// workbook it was converted from.
TEST(OldFixtureDump, OtherWritersExcel95WorkbookHasItsSourcesCells) {
  const std::string dir = std::string(OLD_XLS_FIXTURES) + "/";
  const std::string old =
      tess_test::RunAndRead(std::string(TESS_DUMP) + " --parts all " + tess_test::ShellQuote(dir + "g5.xls"));
  const std::string source = tess_test::RunAndRead(std::string(TESS_DUMP) + " --parts all " +
                                                   tess_test::ShellQuote(dir + "g5_source.xlsx"));
  EXPECT_EQ(LinesOfKind(old, "workbook").substr(0, 13), "workbook\txls5");
  const std::string cells = LinesOfKind(old, "cell");
  EXPECT_NE(cells.find("=A1*2+B1"), std::string::npos);
  EXPECT_EQ(cells, LinesOfKind(source, "cell"));
  EXPECT_EQ(LinesOfKind(old, "sheet"), LinesOfKind(source, "sheet"));
  EXPECT_EQ(LinesOfKind(old, "comment").empty(), false);
}
#endif

}  // namespace
}  // namespace workbook
