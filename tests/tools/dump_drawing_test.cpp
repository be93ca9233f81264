// Pictures and comments of .xls sheet drawings as the dump tool prints them: pictures in stream order
// with the SHA-256 of the files inserted, group members where their group stands, and comment texts
// equal to what python3-xlrd reads.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace {

std::string Lines(const std::string& text, const std::string& kind) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind(kind + "\t", 0) == 0) out += line + "\n";
  return out;
}

std::string Dump(const std::string& args) {
  return tess_test::RunAndRead(std::string(TESS_DUMP) + " " + args + " 2>&1");
}

std::string XlrdNotes(const std::string& path) {
  return tess_test::RunAndRead(
      "/usr/bin/python3 " +
      tess_test::ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/tools/xlrd_notes.py") + " " +
      tess_test::ShellQuote(path));
}

std::string Sha256Of(const std::string& path) {
  const std::string out = tess_test::RunAndRead("sha256sum " + tess_test::ShellQuote(path));
  return out.substr(0, 64);
}

}  // namespace

TEST(DumpDrawing, PicturesInStreamOrderAndCommentsOfAnXls) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  const std::string out = Dump("--parts all " + tess_test::ShellQuote(dir + "drawing.xls"));
  const std::string red = Sha256Of(dir + "drawing_red.png"), blue = Sha256Of(dir + "drawing_blue.jpg"),
                    green = Sha256Of(dir + "drawing_green.png"), grey = Sha256Of(dir + "drawing_grey.jpg");
  ASSERT_EQ(red.size(), 64u);
  // The group's two pictures lie where the group lies; the rectangle is no picture.
  const std::string pictures = "picture\t1\t1\tpng\t" + red + "\tB2:B3\n" + "picture\t1\t2\tjpeg\t" + blue +
                               "\tE10:E11\n" + "picture\t1\t3\tpng\t" + red + "\tH2:H3\n" +
                               "picture\t1\t4\tpng\t" + green + "\tB20:C21\n" + "picture\t1\t5\tjpeg\t" +
                               grey + "\tB20:C21\n";
  EXPECT_EQ(Lines(out, "picture"), pictures);
  const std::string notes = XlrdNotes(dir + "drawing.xls");
  EXPECT_EQ(notes, "comment\t1\tA1\tTess\talpha\ncomment\t1\tC3\tTess\tbeta\n");
  EXPECT_EQ(Lines(out, "comment"), notes);
}

TEST(DumpDrawing, CommentsOfRealFilesEqualXlrds) {
  for (const char* file :
       {"ruby-spreadsheet/test/data/test_comment.xls", "poi/test-data/spreadsheet/48026.xls"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(TESS_FIXTURES_DIR) + "/real/" + file;
    const std::string notes = XlrdNotes(path);
    ASSERT_NE(notes, "");
    EXPECT_EQ(Lines(Dump("--parts comment " + tess_test::ShellQuote(path)), "comment"), notes);
  }
}

// The shape lines of one drawing and of LibreOffice's .xls conversion of it: the picture's crop (the
// .xls one in 16.16 steps), the gradient (LibreOffice keeps two of its three stops), the click
// hyperlink and the text runs survive both; the text link and the pattern only the DrawingML.
TEST(DumpDrawing, ShapeLinesOfBothFileKinds) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/drawingml/";
  EXPECT_EQ(
      Lines(Dump("--parts shape " + tess_test::ShellQuote(dir + "dml-shapes.xlsx")), "shape"),
      "shape\t1\t1\tpicture\tCropped\t25000,10000,5000,20000\tnone\t-\t-\t-\n"
      "shape\t1\t2\tshape\tGradient\t0,0,0,0\tgradient:3\thttp://example.com/a\t-\tBig red{b,sz=20,#ff0000}\n"
      "shape\t1\t3\ttextbox\tLinked\t0,0,0,0\tpattern:dkUpDiag\t-\t$A$1\tstale{i,sz=11}\n"
      "shape\t1\t4\tshape\tCustom\t0,0,0,0\tsolid:#000000\t-\t-\t-\n");
  EXPECT_EQ(
      Lines(Dump("--parts shape " + tess_test::ShellQuote(dir + "dml-shapes-lo.xls")), "shape"),
      "shape\t1\t1\tpicture\tCropped\t25046,9949,5008,20024\tnone\t-\t-\t-\n"
      "shape\t1\t2\tshape\tGradient\t0,0,0,0\tgradient:2\thttp://example.com/a\t-\tBig red{b,sz=20,#ff0000}\n"
      "shape\t1\t3\tshape\tLinked\t0,0,0,0\tpicture\t-\t-\tstale{i,sz=11}\n"
      "shape\t1\t4\tshape\tCustom\t0,0,0,0\tsolid:#000000\t-\t-\t-\n");
}
