/*
 * Builds small grids in memory, turns them into HTML with TSheetGridHTMLWriter or the free
 * SaveToHTML, and checks the markup, the picture files and the report lines that result. Tests of
 * markup alone read the string from BuildHtmlTable, while tests of encoding, pictures, header
 * files and appending write into a temporary folder and read the files back. Cells are addressed
 * by column first, then row. A writer reads its grid and options when a page is built, so several
 * tests change either one and build again with the same writer. The picture tests also depend on
 * the process-wide graphics factory, which decides whether a bitmap can become a PNG.
 */
#include "grid_excel/grid_html.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/grid_test_support.h"
#include "tests/support/shell.h"
#include "tests/workbook/drawingml/test_graphics.h"
#include "workbook/drawingml/graphics.h"
#include "workbook/drawingml/image_data.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using sheetgrid::TSheetGridData;
using sheetgrid::TTextAlign;

// Page text is compared as UTF-8 so that it can be searched with plain literals and printed when a
// check fails.
std::string Utf8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

void GridHtmlMakeGrid(TSheetGridData& g, int cols, int rows) {
  g.SetColumnCount(cols);
  g.SetRowCount(rows);
}

// A 2 x 2 grid with default options gives the committed page, byte for byte (ASCII), and the same
// text as UTF-16 with its byte-order mark.
TEST(GridHtml, TwoByTwoGridEqualsGolden) {
  TSheetGridData g;
  GridHtmlMakeGrid(g, 2, 2);
  g.SetCells(0, 0, u"a");
  g.SetCells(1, 0, u"b");
  g.SetFontStyles(1, 0, sheetgrid::fsBold);
  g.SetCells(1, 1, u"12");
  g.SetHorzAlignments(1, 1, TTextAlign::Trailing);
  const std::string golden =
      tess_test::ReadText(fs::path(TESS_SOURCE_DIR) / "tests/grid_excel/golden/grid_2x2.html");
  // An empty expected text ends the test here, before any page is compared with it.
  ASSERT_FALSE(golden.empty());

  TempDir dir("golden");
  const fs::path ascii = dir.path / "page.htm";
  // The last argument picks the encoding: false writes one byte a character, true writes UTF-16.
  // The one before it asks for the finished page to be opened, which a test run must not do.
  SaveToHTML(g, TSheetGridHTMLExportOptions{}, rtl::Utf8ToUtf16(ascii.string()), false, false);
  EXPECT_EQ(tess_test::ReadText(ascii), golden);

  const fs::path wide = dir.path / "wide.htm";
  SaveToHTML(g, TSheetGridHTMLExportOptions{}, rtl::Utf8ToUtf16(wide.string()), false, true);
  const std::string bytes = tess_test::ReadText(wide);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  std::string narrow;
  // Starts after the two bytes of the mark and keeps the low byte of each little-endian unit, so
  // 61 00 62 00 becomes "ab". This is enough because the expected page is pure ASCII; the high
  // bytes are dropped unchecked.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
  EXPECT_EQ(narrow, golden);
}

// Cell texts: one case per row of what the data cell steps do to a text.
TEST(GridHtml, DataCellTexts) {
  // The two flags default to false, so a row names them only where it needs them. In the row with
  // convertSpecial, U+00E9 comes out as the decimal reference 233, which is 14 * 16 + 9.
  struct Case {
    std::u16string text;
    std::string expected;  // the TD's content
    bool convertSpecial = false;
    bool nonBreaking = false;
  } cases[] = {
      {u"", "&nbsp;"},
      {u"   ", "&nbsp;"},
      {u"a\rb", "a<br>b"},
      {u"a\r\nb\nc", "a<br>b<br>c"},
      // Text from a file never becomes markup of the page.
      {u"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {u"Tom & \"Jerry\"", "Tom &amp; &quot;Jerry&quot;"},
      {u"caf\u00E9", "caf&#233;", true},
      {u"a b", "a&nbsp;b", false, true},
      {u"http://example.com/x?a=1&b=2",
       "<a href=\"http://example.com/x?a=1&amp;b=2\">http://example.com/x?a=1&amp;b=2</a>"},
      {u"mailto:me@example.com", "<a href=\"mailto:me@example.com\">mailto:me@example.com</a>"},
      // Only web and mail addresses become links.
      {u"javascript://%0Aalert(1)", "javascript://%0Aalert(1)"},
      {u"see http://x.org now", "see http://x.org now"},
      {u"http://x.org\"onclick=\"alert(1)", "http://x.org&quot;onclick=&quot;alert(1)"},
  };
  // Each case gets its own grid and writer, so no class or option carries over and the single cell
  // has the first class, c0.
  for (const Case& c : cases) {
    TSheetGridData g;
    GridHtmlMakeGrid(g, 1, 1);
    g.SetCells(0, 0, c.text);
    TSheetGridHTMLWriter w(g);
    w.HTMLExport.ConvertSpecialChars = c.convertSpecial;
    w.HTMLExport.NonBreakingText = c.nonBreaking;
    const std::string page = Utf8(w.BuildHtmlTable(u""));
    // The opening and closing tags are part of the search, so the cell must hold exactly the
    // expected text. A longer content that merely contains it would not match.
    EXPECT_NE(page.find("<TD class=\"c0\">" + c.expected + "</td>"), std::string::npos)
        << Utf8(c.text) << "\n"
        << page;
  }
}

TEST(GridHtml, LinkTextWithoutFullShowsTheAddressPart) {
  TSheetGridData g;
  GridHtmlMakeGrid(g, 2, 1);
  g.SetCells(0, 0, u"https://example.com/a");
  g.SetCells(1, 0, u"mailto:me@example.com");
  TSheetGridHTMLWriter w(g);
  w.URLFull = false;
  const std::string page = Utf8(w.BuildHtmlTable(u""));
  EXPECT_NE(page.find(">example.com/a</a>"), std::string::npos) << page;
  EXPECT_NE(page.find(">me@example.com</a>"), std::string::npos) << page;
  // With URLShow off the same two cells give no link element at all.
  w.URLShow = false;
  EXPECT_EQ(Utf8(w.BuildHtmlTable(u"")).find("<a "), std::string::npos);
}

// Class names are numbered in the order the looks first appear: the plain header cells take c0,
// the red cells c1 and the red centred cell c2. The merged row at the bottom is plain again and
// goes back to c0.
TEST(GridHtml, ClassesSpansAndHeaderRow) {
  TSheetGridData g;
  GridHtmlMakeGrid(g, 3, 3);
  g.SetFixedRows(1);
  g.SetCells(0, 0, u"H1");
  g.SetCells(2, 0, u"");
  // Same font, colours and alignment share a class; another alignment gets a new one.
  g.SetColors(0, 1, 0xFFFF0000);
  g.SetColors(1, 1, 0xFFFF0000);
  g.SetColors(2, 1, 0xFFFF0000);
  g.SetHorzAlignments(2, 1, TTextAlign::Center);
  // Column, row, columns spanned, rows spanned: the area covers columns 0 and 1 of row 2, so
  // column 2 keeps a TD of its own.
  g.MergeCells(0, 2, 2, 1);
  g.SetCells(0, 2, u"wide");
  TSheetGridHTMLWriter w(g);
  // Two widths for three columns: the third header cell is expected without a WIDTH attribute.
  w.HTMLExport.ColumnWidths = {40, 50};
  const std::string page = Utf8(w.BuildHtmlTable(u""));
  // The header row takes the widths; data rows do not when a header was written.
  EXPECT_NE(page.find("<TD class=\"c0\" WIDTH=40>H1</td>\r\n<TD class=\"c0\" WIDTH=50>&nbsp;</td>\r\n"
                      "<TD class=\"c0\">&nbsp;</td>\r\n</TR>"),
            std::string::npos)
      << page;
  // The colour 0xFFFF0000 carries its alpha in the top byte; the style keeps only the lower three,
  // giving #FF0000.
  EXPECT_NE(page.find(".c1 {background-color: #FF0000;color: #000000;"), std::string::npos) << page;
  EXPECT_NE(page.find("<TD class=\"c1\">&nbsp;</td>\r\n<TD class=\"c1\">&nbsp;</td>\r\n<TD class=\"c2\">"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("text-align: center"), std::string::npos);
  // The merged area is one TD; its other cells are not written.
  EXPECT_NE(
      page.find("<TR>\r\n<TD class=\"c0\" COLSPAN=\"2\">wide</td>\r\n<TD class=\"c0\">&nbsp;</td>\r\n</TR>"),
      std::string::npos)
      << page;
  // The search is case-sensitive, so the header's upper-case WIDTH does not match and only a width
  // on a data cell would fail this.
  EXPECT_EQ(page.find("width="), std::string::npos);

  // Without fixed rows the data cells take the widths, in lower case.
  g.SetFixedRows(0);
  // The writer was made before the fixed row was removed, yet the new page follows the change: H1
  // is now a data cell and takes the first width.
  const std::string plain = Utf8(w.BuildHtmlTable(u""));
  EXPECT_NE(plain.find("<TD class=\"c0\" width=40>H1</td>"), std::string::npos) << plain;
}

TEST(GridHtml, XhtmlWrapsThePage) {
  TSheetGridData g;
  GridHtmlMakeGrid(g, 1, 1);
  TSheetGridHTMLWriter w(g);
  w.HTMLExport.XHTML = true;
  // The summary lands inside an attribute, so its quotes must be escaped. The suffix below is
  // markup already and goes out unchanged between the table and the closing HTML tag.
  w.HTMLExport.Summary = u"a \"b\"";
  w.HTMLExport.SuffixTag = u"<p>end</p>";
  const std::string page = Utf8(w.BuildHtmlTable(u""));
  // Searching backwards from position 0 can match only at the very start, so this demands that the
  // XML declaration is the first thing on the page.
  EXPECT_EQ(page.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", 0), 0u) << page;
  EXPECT_NE(page.find("//DTD XHTML 1.0 Strict//EN"), std::string::npos);
  EXPECT_NE(page.find("SUMMARY=\"a &quot;b&quot;\"  WIDTH=\"100%\">"), std::string::npos) << page;
  const std::string tail = "</TABLE>\r\n<p>end</p>\r\n</HTML>";
  ASSERT_GE(page.size(), tail.size());
  EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
  EXPECT_EQ(page.find("<HEAD"), std::string::npos);
  EXPECT_EQ(page.find("<BODY"), std::string::npos);
}

TEST(GridHtml, PicturesAreSavedBesideThePage) {
  TempDir dir("pictures");
  TSheetGridData g;
  GridHtmlMakeGrid(g, 2, 1);
  g.CreateBitmap(0, 0, kRedPng);
  g.CreateBitmap(1, 0, kRedPng);
  TSheetGridHTMLWriter w(g);
  // The slash at the end matters: the page joins this folder and "images/img1.png" directly into
  // the picture's address.
  const std::string folder = dir.path.string() + "/";
  const std::u16string file = rtl::Utf8ToUtf16(folder + "page.html");
  w.SaveToHTML(file, false, true);
  // Pictures are numbered from 1 in column order. Two cells with the same bytes still get a file
  // each, and the bytes must arrive unchanged.
  for (const char* name : {"images/img1.png", "images/img2.png"}) {
    const std::string bytes = tess_test::ReadText(dir.path / name);
    EXPECT_EQ(bytes, std::string(kRedPng.begin(), kRedPng.end())) << name;
  }
  // The argument is the folder that picture addresses start with. This second page from the same
  // writer names img1.png again, so the numbering starts afresh with each page.
  const std::string page = Utf8(w.BuildHtmlTable(rtl::Utf8ToUtf16(folder)));
  EXPECT_NE(page.find("<img src= \"file://" + folder + "images/img1.png\">"), std::string::npos) << page;

  // A picture folder that cannot be made stops the page.
  const fs::path blocker = dir.path / "blocked";
  // The unnamed stream closes at the end of this statement, so a plain file named "blocked" exists
  // before the export tries to make a folder below it.
  std::ofstream(blocker) << "a file where the folder would go";
  const std::string blockedPage = (blocker / "page.html").string();
  try {
    w.SaveToHTML(rtl::Utf8ToUtf16(blockedPage), false, false);
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create " + blocker.string() + "/images");
  }
}

// ---- Fault: a picture that is not PNG was written under a name ending in .png (ten metafiles of a
// workbook became img1.png ... img10.png, which no browser shows) ----

// A 2 x 1 bitmap of 24 bits: a blue and a red pixel.
std::vector<uint8_t> TwoPixelBmp() {
  // The size field of 62 is the 54 bytes of headers plus 8 bytes of pixels. The fields after it
  // give the pixel offset 54, an info header of 40 bytes, width 2, height 1, one plane and 24 bits
  // a pixel; resizing fills the rest of the headers with zeros.
  std::vector<uint8_t> b = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                            0,   0,   0,  2, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  b.resize(54, 0);
  // Two pixels of three bytes make 6, and a bitmap row is padded to a multiple of 4, hence the two
  // zeros at the end.
  for (uint8_t v : {255, 0, 0, 0, 0, 255, 0, 0}) b.push_back(v);  // blue, red (B G R), padding
  return b;
}

// The header record of an enhanced metafile, and nothing else.
std::vector<uint8_t> EmfHeader() {
  std::vector<uint8_t> b(88, 0);
  b[0] = 1;   // EMR_HEADER
  b[4] = 88;  // its size
  const char signature[] = " EMF";
  // The signature stands at offset 40 of the header record; copying exactly four characters leaves
  // out the literal's closing zero.
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(40 + i)] = static_cast<uint8_t>(signature[i]);
  return b;
}

TEST(GridHtml, PicturesArePngWhereTheyCanBeAndKeepTheirOwnKindElse) {
  // Registers the test factory for the length of this test and clears it in the destructor, so a
  // failed ASSERT that returns early does not leave it behind for other tests.
  struct TGraphics {
    TGraphics() { workbook::RegisterGraphicsFactory(std::make_shared<tess_test::TTestGraphicsFactory>()); }
    ~TGraphics() { workbook::RegisterGraphicsFactory(nullptr); }
  } graphics;
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',
                                     'F',  'I',  'F',  0x00, 0xFF, 0xD9};
  const std::vector<uint8_t> unknown = {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
  const struct {
    std::vector<uint8_t> bytes;
    // The number in the name counts the pictures written, not the columns: the unknown one in
    // column 4 uses none, so the PNG in column 5 becomes img5.png.
    const char* file;    // below the page folder; "" when nothing is written
    bool converted;      // written as PNG from other bytes
    const char* report;  // part of the report's line about it; "" for none
  } cases[] = {
      {kRedPng, "images/img1.png", false, ""},
      {TwoPixelBmp(), "images/img2.png", true, ""},
      {EmfHeader(), "images/img3.emf", false, "row 0, column 2 is an enhanced metafile (EMF)"},
      {jpeg, "images/img4.jpg", false, "is a JPEG picture"},
      {unknown, "", false, "row 0, column 4 is of a kind this program does not know"},
      {kRedPng, "images/img5.png", false, ""},
  };
  TempDir dir("picture_kinds");
  TSheetGridData g;
  GridHtmlMakeGrid(g, static_cast<int>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) g.CreateBitmap(static_cast<int>(i), 0, cases[i].bytes);
  TSheetGridHTMLWriter w(g);
  const std::string folder = dir.path.string() + "/";
  w.SaveToHTML(rtl::Utf8ToUtf16(folder + "page.html"), false, false);
  const std::string page = tess_test::ReadText(dir.path / "page.html");
  std::string report;
  for (const std::u16string& line : w.Report) report += Utf8(line) + "\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    if (*c.file) {
      const std::string written = tess_test::ReadText(dir.path / c.file);
      if (c.converted) {
        // The bytes of a converted picture depend on the encoder, so the file is checked by its
        // kind and by decoding it: one blue and one red pixel, in that order, as alpha, red, green
        // and blue. Pictures that are not converted must match byte for byte.
        const std::vector<uint8_t> bytes(written.begin(), written.end());
        EXPECT_EQ(workbook::GetImageType(bytes), workbook::TXlsImgType::Png);
        workbook::TReadOnlyMemoryStream in(bytes.data(), bytes.size());
        auto image = tess_test::TTestGraphicsFactory().DecodeImage(in);
        ASSERT_TRUE(image);
        EXPECT_EQ(static_cast<tess_test::TTestImage&>(*image).Pixels(),
                  (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
      } else {
        EXPECT_EQ(written, std::string(c.bytes.begin(), c.bytes.end()));
      }
      EXPECT_NE(page.find("<img src= \"file://" + folder + c.file + "\">"), std::string::npos);
    }
    if (*c.report) {
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
  }
  // One line each for the metafile, the JPEG and the unknown picture. The bitmap that became a PNG
  // is not reported.
  EXPECT_EQ(w.Report.size(), 3u) << report;
  EXPECT_NE(report.find("images/img3.emf"), std::string::npos) << report;
  // Nothing else went into the picture folder: no false .png name.
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir.path / "images")) {
    ++files;
    EXPECT_TRUE(e.path().extension() != ".png" || e.path().filename() == "img1.png" ||
                e.path().filename() == "img2.png" || e.path().filename() == "img5.png")
        << e.path();
  }
  // Six cells less the unknown picture. The count has to come before the last export below, which
  // adds img1.bmp to the same folder.
  EXPECT_EQ(files, 5);

  // Without platform graphics a bitmap stays a bitmap, under its own name, and the report says so.
  workbook::RegisterGraphicsFactory(nullptr);
  TSheetGridData one;
  GridHtmlMakeGrid(one, 1, 1);
  one.CreateBitmap(0, 0, TwoPixelBmp());
  TSheetGridHTMLWriter plain(one);
  plain.SaveToHTML(rtl::Utf8ToUtf16(folder + "plain.html"), false, false);
  const std::string bmp = tess_test::ReadText(dir.path / "images/img1.bmp");
  const std::vector<uint8_t> original = TwoPixelBmp();
  EXPECT_EQ(bmp, std::string(original.begin(), original.end()));
  ASSERT_EQ(plain.Report.size(), 1u);
  EXPECT_NE(Utf8(plain.Report[0]).find("a bitmap (BMP)"), std::string::npos);
}

TEST(GridHtml, HeaderFooterAppendAndShow) {
  TempDir dir("files");
  const fs::path header = dir.path / "head.txt", footer = dir.path / "foot.txt", page = dir.path / "p.htm";
  std::ofstream(header) << "<h1>Top</h1>\n";
  std::ofstream(footer) << "<p>Bottom</p>\n";
  TSheetGridData g;
  GridHtmlMakeGrid(g, 1, 1);
  g.SetCells(0, 0, u"x");
  TSheetGridHTMLWriter w(g);
  w.HTMLExport.HeaderFile = rtl::Utf8ToUtf16(header.string());
  w.HTMLExport.FooterFile = rtl::Utf8ToUtf16(footer.string());
  std::u16string opened;
  // Takes the place of opening the page on the desktop and records the name it was given.
  w.ShellOpen = [&](const std::u16string& f) { opened = f; };
  w.SaveToHTML(rtl::Utf8ToUtf16(page.string()), true, false);
  std::string text = tess_test::ReadText(page);
  // The header's text comes before the style block, and its single line feed arrives as a carriage
  // return and line feed, like the page's own line ends.
  EXPECT_EQ(text.rfind("<h1>Top</h1>\r\n<style>", 0), 0u) << text;
  EXPECT_NE(text.find("</TABLE>\r\n<p>Bottom</p>\r\n"), std::string::npos) << text;
  EXPECT_EQ(Utf8(opened), page.string());

  // Append keeps what the file holds (a UTF-16 page too).
  w.HTMLExport.HeaderFile.clear();
  w.HTMLExport.FooterFile.clear();
  // Writes the page anew as UTF-16, so that the next call has to append a single-byte page to a
  // file in the other encoding.
  w.SaveToHTML(rtl::Utf8ToUtf16(page.string()), false, true);
  w.ExportHtmlFile(rtl::Utf8ToUtf16(page.string()), true, false, false);
  text = tess_test::ReadText(page);
  // The style tag at offset 0 of the single-byte text shows that the UTF-16 content and its mark
  // were converted rather than left in front of the new page.
  EXPECT_EQ(text.find("<style>"), 0u);
  // The first tag takes up offsets 0 to 6, so a search from 10 can only find the one from the
  // appended page.
  EXPECT_NE(text.find("<style>", 10), std::string::npos);

  // A header file that cannot be read leaves the page as it was.
  w.HTMLExport.HeaderFile = rtl::Utf8ToUtf16((dir.path / "missing.txt").string());
  // The header must be read before the page is opened for writing; otherwise the error would leave
  // an emptied page and the comparison below would fail.
  EXPECT_THROW(w.SaveToHTML(rtl::Utf8ToUtf16(page.string()), false, false), rtl::Exception);
  EXPECT_EQ(tess_test::ReadText(page), text);
}

TEST(GridHtml, AsciiPageWritesQuestionMarks) {
  TempDir dir("ascii");
  TSheetGridData g;
  GridHtmlMakeGrid(g, 1, 1);
  // U+00FC has no ASCII form and becomes one question mark, while the letters after it are kept.
  g.SetCells(0, 0, u"\u00FCber");
  const fs::path page = dir.path / "p.htm";
  SaveToHTML(g, TSheetGridHTMLExportOptions{}, rtl::Utf8ToUtf16(page.string()), false, false);
  EXPECT_NE(tess_test::ReadText(page).find(">?ber</td>"), std::string::npos);
}

TEST(GridHtml, AssignCopiesAllButColumnWidths) {
  TSheetGridHTMLExportOptions a, b;
  a.BorderSize = 3;
  a.XHTML = true;
  a.Summary = u"s";
  a.ColumnWidths = {1, 2};
  // The target has a width of its own, so the check at the end tells keeping it apart from both
  // copying {1, 2} and clearing the list.
  b.ColumnWidths = {9};
  b.Assign(a);
  EXPECT_EQ(b.BorderSize, 3);
  EXPECT_TRUE(b.XHTML);
  EXPECT_EQ(b.Summary, u"s");
  EXPECT_EQ(b.ColumnWidths, std::vector<int>{9});
}

}  // namespace
}  // namespace grid_excel
