// The grid export: grids written to .xls through the compact engine, read back through the engine,
// python3-xlrd and LibreOffice.
#include "grid_excel/grid_export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "grid_excel/grid_import.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/grid_test_support.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using namespace xls_compact;
using sheetgrid::TSheetGridData;
using sheetgrid::TTextAlign;

using tess_test::ShellQuote;

using tess_test::RunAndRead;

bool HaveXlrd() { return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0; }

std::string XlrdSummary(const std::u16string& file) {
  const std::string script = std::string(TESS_SOURCE_DIR) + "/tests/grid_excel/xls_summary.py";
  return RunAndRead("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(rtl::Utf16ToUtf8(file)) +
                    " 2>&1");
}

bool Has(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

// The grid of the acceptance: B2:D3 merged, filled red, bold Arial 11.5 pt, row 2 of 21 pixels, column B
// of 64 pixels and a PNG in B2 (grid cell (2, 2): the grid starts at (1, 1), the sheet at A1).
void MakeAcceptanceGrid(TSheetGridData& g) {
  MakeFormattedGrid(g);
  g.SetCells(1, 1, u"12.5");
  g.SetCells(5, 5, u"last");
}

TEST(GridExport, AcceptanceGridSurvivesTheExport) {
  TempDir dir("accept");
  TSheetGridData g;
  MakeAcceptanceGrid(g);
  TSheetGridExcelIO io(&g);
  const std::u16string file = dir.File("grid.xls");
  io.XLSExport(file, u"Data", -1, 1, InsertInSheet_Clear);
  EXPECT_EQ(io.WorkSheet(), 1);
  EXPECT_EQ(io.WorkSheetCount(), 1);

  // Read back through the engine.
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  ASSERT_EQ(xls.SheetCount(), 1);
  EXPECT_EQ(xls.GetActiveSheetName(), u"Data");
  ASSERT_EQ(xls.CellMergedListCount(), 1);
  EXPECT_EQ(xls.GetCellMergedList(0), (TXlsCellRange{2, 2, 4, 3}));
  EXPECT_EQ(xls.GetRowHeight(2), 300);
  EXPECT_EQ(xls.GetRowHeight(1), 255);  // (18 - 1) x 15
  EXPECT_EQ(xls.GetColumnWidth(2), 2304);
  const TWbFormat f = xls.GetFormatList(xls.GetCellFormat(2, 2));
  EXPECT_EQ(f.Font.Name, u"Arial");
  EXPECT_EQ(f.Font.Size20, 230);
  EXPECT_TRUE(f.Font.Style.Contains(flsBold));
  EXPECT_EQ(f.FillPattern.Pattern, 2);
  EXPECT_EQ(xls.GetColorPalette(f.FillPattern.FgColorIndex), 0x0000FFu);  // red in the low byte
  EXPECT_EQ(f.Indent, 2);                                                 // a picture 16 pixels wide
  // Every cell of the merged area carries the base cell's format.
  for (int r = 2; r <= 3; ++r)
    for (int c = 2; c <= 4; ++c) EXPECT_EQ(xls.GetCellFormat(r, c), xls.GetCellFormat(2, 2)) << r << "," << c;
  EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(2, 2)), u"Merged");
  EXPECT_EQ(xls.GetCellValue(1, 1).AsDouble(), 12.5);  // typed as a number
  xls.BeginSheet();
  ASSERT_EQ(xls.GetPicturesCount(2), 1);
  TMemoryStream pic;
  TXlsImgTypes type = xli_Unknown;
  TClientAnchor anchor;
  xls.GetPicture(2, 0, &pic, type, anchor);
  EXPECT_EQ(type, xli_Png);
  EXPECT_EQ(pic.Bytes(), kRedPng);
  EXPECT_EQ(anchor.Row1, 2);
  EXPECT_EQ(anchor.Col1, 2);
  EXPECT_EQ(anchor.Dx1, 0);
  EXPECT_EQ(anchor.Dy1, 0);

  // Read back by python3-xlrd.
  if (tess_test::PresentUnlessCi(HaveXlrd(), "python3-xlrd")) {
    const std::string s = XlrdSummary(file);
    EXPECT_TRUE(Has(s, "sheets\tData\n")) << s;
    EXPECT_TRUE(Has(s, "merge\tB2:D3\n")) << s;
    EXPECT_TRUE(Has(s, "rowheight\t2\t300\n")) << s;
    EXPECT_TRUE(Has(s, "colwidth\t2\t2304\n")) << s;
    EXPECT_TRUE(Has(s, "cell\tB2\ttext\tMerged\tArial\t230\t700\t1\tFF0000\n")) << s;
    EXPECT_TRUE(Has(s, "cell\tA1\tnumber\t12.5\t")) << s;
  }

  // Read back by the workbook engine (the road the grid import takes): the dump is built with the test.
  ASSERT_TRUE(fs::exists(TESS_DUMP)) << TESS_DUMP;
  const std::string d =
      RunAndRead(ShellQuote(TESS_DUMP) + " --parts all " + ShellQuote(rtl::Utf16ToUtf8(file)));
  EXPECT_TRUE(Has(d, "sheet\t1\tData\tworksheet\tvisible\n")) << d;
  EXPECT_TRUE(Has(d, "cell\t1\tB2\tstring\tMerged\tMerged\t\n")) << d;
  EXPECT_TRUE(Has(d, "merge\t1\tB2:D3\n")) << d;
  EXPECT_TRUE(Has(d, "rowheight\t1\t2\t300\t0\n")) << d;
  EXPECT_TRUE(Has(d, "colwidth\t1\t2\t2304\t0\n")) << d;

  // LibreOffice converts the file and shows the merge and the picture.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const std::string cmd = "cd " + ShellQuote(dir.path.string()) +
                          " && soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                          " --headless --convert-to ods --outdir . grid.xls >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string content =
      RunAndRead("unzip -p " + ShellQuote((dir.path / "grid.ods").string()) + " content.xml");
  ASSERT_FALSE(content.empty());
  EXPECT_TRUE(Has(content, "table:name=\"Data\""));
  EXPECT_TRUE(Has(content, "table:number-columns-spanned=\"3\" table:number-rows-spanned=\"2\"")) << content;
  EXPECT_TRUE(Has(content, "<draw:image")) << content;
  EXPECT_TRUE(Has(content, "fo:background-color=\"#ff0000\"")) << content;
  EXPECT_TRUE(Has(content, "fo:font-size=\"11.5pt\"")) << content;
  EXPECT_TRUE(Has(content, "fo:font-weight=\"bold\"")) << content;
  EXPECT_TRUE(Has(content, "style:row-height=\"0.2083in\"") || Has(content, "style:row-height=\"0.529cm\""))
      << content;
}

// Units: heights in twips (15 per pixel), widths in 1/256 of a character (256/7 per pixel), a 1-pixel
// row as height 0, font sizes in twentieths of a point.
TEST(GridExport, SizesAndFontUnits) {
  struct Case {
    int rowPx, colPx;
    double points;
    int twips, width, size20;
  } cases[] = {
      {21, 64, 11.5, 300, 2304, 230},
      {1, 1, 10, 0, 0, 200},
      {2, 8, 8.25, 15, 256, 165},
      {30, 100, 12.025, 435, 3621, 240},  // 240.5 goes to the even neighbour
  };
  TempDir dir("units");
  for (const Case& c : cases) {
    TSheetGridData g;
    g.SetColumnCount(2);
    g.SetRowCount(2);
    g.SetRowHeights(1, c.rowPx);
    g.SetColWidths(1, c.colPx);
    g.SetCells(1, 1, u"x");
    g.SetFontSizes(1, 1, c.points);
    TSheetGridExcelIO io(&g);
    const std::u16string file = dir.File("u.xls");
    io.Options().ExportOverwrite = omAlways;
    io.XLSExport(file);
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    EXPECT_EQ(xls.GetRowHeight(1), c.twips) << c.rowPx;
    EXPECT_EQ(xls.GetColumnWidth(1), c.width) << c.colPx;
    EXPECT_EQ(xls.GetFormatList(xls.GetCellFormat(1, 1)).Font.Size20, c.size20) << c.points;
  }
}

TEST(GridExport, MatchPaletteColor) {
  TXLSFile xls;
  xls.Connect();
  xls.NewFile(1);
  // Exact palette colours match at once.
  EXPECT_EQ(MatchPaletteColor(xls, 0xFFFF0000, nullptr), 3);
  EXPECT_EQ(MatchPaletteColor(xls, 0xFF000000, nullptr), 1);
  // Otherwise the nearest entry.
  EXPECT_EQ(MatchPaletteColor(xls, 0xFF0A0000, nullptr), 1);
  // 000080 is both entry 11 and entry 25: the first of equally near entries.
  EXPECT_EQ(MatchPaletteColor(xls, 0xFF000080, nullptr), 11);
  EXPECT_EQ(MatchPaletteColor(xls, 0xFF000081, nullptr), 11);

  // With a used-colour array a free entry is redefined to the exact colour and not chosen again.
  std::vector<bool> used = xls.GetUsedPaletteColors();
  ASSERT_EQ(used.size(), 57u);
  const int first = MatchPaletteColor(xls, 0xFF123456, &used);
  EXPECT_GT(first, 2);
  EXPECT_EQ(xls.GetColorPalette(first), 0x563412u);
  EXPECT_TRUE(used[static_cast<size_t>(first)]);
  const int second = MatchPaletteColor(xls, 0xFF123457, &used);
  EXPECT_NE(second, first);
  EXPECT_EQ(xls.GetColorPalette(second), 0x573412u);
  // Once the exact colour is in the palette it matches at distance 0.
  EXPECT_EQ(MatchPaletteColor(xls, 0xFF123456, &used), first);

  // An entry no format used that shows a colour exactly is in use from then on: a colour next to it
  // takes another entry, and the cells of the first keep their colour.
  std::vector<bool> fresh = xls.GetUsedPaletteColors();
  int unused = 3;
  while (unused <= 56 && fresh[static_cast<size_t>(unused)]) ++unused;
  ASSERT_LE(unused, 56);
  const uint32_t shown = xls.GetColorPalette(unused);
  const sheetgrid::TUIColor exact =
      0xFF000000u | (shown & 0xFF) << 16 | (shown & 0xFF00) | (shown >> 16 & 0xFF);
  EXPECT_EQ(MatchPaletteColor(xls, exact, &fresh), unused);
  const int neighbour = MatchPaletteColor(xls, exact ^ 1u, &fresh);
  EXPECT_NE(neighbour, unused);
  EXPECT_EQ(xls.GetColorPalette(unused), shown);
}

// An existing file: a sheet is found by name without regard to case and cleared, or a new one is
// inserted at SheetPos (or after the last one).
TEST(GridExport, ExistingWorkbookSheets) {
  TempDir dir("existing");
  const std::u16string file = dir.File("book.xls");
  auto makeBook = [&] {
    TXLSFile xls(nullptr, true);
    xls.Connect();
    xls.NewFile(2);
    xls.SetActiveSheet(1);
    xls.SetActiveSheetName(u"A");
    xls.SetCellValue(1, 1, rtl::Variant::FromString(u"in A"));
    xls.SetActiveSheet(2);
    xls.SetActiveSheetName(u"B");
    xls.SetCellValue(5, 5, rtl::Variant::FromString(u"old B"));
    xls.Save(false, file, nullptr);
  };
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(2);
  g.SetCells(1, 1, u"new");
  TSheetGridExcelIO io(&g);

  struct Case {
    std::u16string sheet;
    int pos;
    std::vector<std::u16string> names;
    int written;  // the sheet holding the grid
  } cases[] = {
      {u"b", -1, {u"A", u"b"}, 2},
      {u"C", 5, {u"A", u"B", u"C"}, 3},
      {u"C", 1, {u"C", u"A", u"B"}, 1},
      {u"C", 2, {u"A", u"C", u"B"}, 2},
  };
  for (const Case& c : cases) {
    makeBook();
    io.XLSExport(file, c.sheet, c.pos, 1, InsertInSheet_Clear);
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    ASSERT_EQ(xls.SheetCount(), static_cast<int>(c.names.size())) << rtl::Utf16ToUtf8(c.sheet);
    for (int i = 1; i <= xls.SheetCount(); ++i) {
      xls.SetActiveSheet(i);
      EXPECT_EQ(xls.GetActiveSheetName(), c.names[static_cast<size_t>(i - 1)]);
    }
    xls.SetActiveSheet(c.written);
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 1)), u"new");
    // The found sheet was cleared; the other sheets keep their cells.
    EXPECT_TRUE(xls.GetCellValue(5, 5).IsEmpty());
    for (int i = 1; i <= xls.SheetCount(); ++i) {
      xls.SetActiveSheet(i);
      if (xls.GetActiveSheetName() == u"A") {
        EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 1)), u"in A");
      }
      if (xls.GetActiveSheetName() == u"B") {
        EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(5, 5)), u"old B");
      }
    }
  }
}

// A sheet of an existing file cleared for the grid takes its old texts with it: the saved string table
// holds the grid's text alone (fruit_texts.xls, python3-xlwt: A1:A4 apple, banana, apple, kiwi).
TEST(GridExport, AClearedSheetLeavesNoOldTextsInTheFile) {
  TempDir dir("cleared");
  const std::u16string file = dir.File("fruit.xls");
  fs::copy_file(fs::path(TESS_SOURCE_DIR) / "tests/fixtures/grid_excel/fruit_texts.xls",
                dir.path / "fruit.xls");
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(2);
  g.SetCells(1, 1, u"new");
  TSheetGridExcelIO io(&g);
  io.XLSExport(file, u"Fruit", -1, 1, InsertInSheet_Clear);
  if (!HaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is not installed");
  const std::string script = std::string(TESS_SOURCE_DIR) + "/tests/grid_excel/xls_shared_strings.py";
  EXPECT_EQ(RunAndRead("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(rtl::Utf16ToUtf8(file)) +
                       " 2>&1"),
            "new\n");
  const std::string s = XlrdSummary(file);
  EXPECT_TRUE(Has(s, "cell\tA1\ttext\tnew\t")) << s;
  for (const char* old : {"apple", "banana", "kiwi"}) EXPECT_FALSE(Has(s, old)) << s;
}

// LibreOffice writes a CONDFMT that announces a CF record for a colour scale, a data bar or an icon set
// and puts a record of its own there instead. Writing into such a workbook keeps its sheets and adds the
// grid's.
TEST(GridExport, AWorkbookWithConditionalFormatsShortOfTheirRulesIsWrittenInto) {
  TempDir dir("short_cf");
  const std::u16string file = dir.File("cf.xls");
  fs::copy_file(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xls", rtl::Utf16ToUtf8(file));
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(2);
  g.SetCells(1, 1, u"new");
  TSheetGridExcelIO io(&g);
  io.XLSExport(file, u"Grid", -1, 1, InsertInSheet_Clear);
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  ASSERT_EQ(xls.SheetCount(), 2);
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetActiveSheetName(), u"CF");
  EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(3, 2)), u"abc3");
  xls.SetActiveSheet(2);
  EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 1)), u"new");
}

TEST(GridExport, InsertRowsExceptFirstAndSecond) {
  TempDir dir("insert");
  const std::u16string file = dir.File("rows.xls");
  {
    TXLSFile xls;
    xls.Connect();
    xls.NewFile(1);
    xls.SetActiveSheetName(u"S");
    xls.SetCellValue(5, 3, rtl::Variant::FromString(u"below"));
    xls.Save(false, file, nullptr);
  }
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(10);
  TSheetGridExcelIO io(&g);
  io.XLSExport(file, u"S", -1, 1, InsertInSheet_InsertRowsExceptFirstAndSecond);
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  // 10 - 1 - 2 = 7 rows inserted at row 2: row 5 moved to row 12.
  EXPECT_TRUE(xls.GetCellValue(5, 3).IsEmpty());
  EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(12, 3)), u"below");
}

TEST(GridExport, HtmlTagsFormulasAndTyping) {
  TempDir dir("texts");
  struct Case {
    std::u16string stored;
    bool htmlTags, formulas, cellFormats;
    std::u16string value;    // the cell's value as text
    std::u16string formula;  // empty: none
  } cases[] = {
      {u"one<br>two", false, true, true, u"one\r\ntwo", u""},
      {u"one<BR>two", true, true, true, u"one<BR>two", u""},
      {u"a <b>bold</b> word", false, true, true, u"a bold word", u""},
      {u"x &amp; y</i>", false, true, true, u"x & y", u""},
      {u"=SUM(A1:A3)", true, true, true, u"", u"=SUM(A1:A3)"},
      {u"=SUM(A1:A3)", true, false, true, u"=SUM(A1:A3)", u""},
      {u"=SUM(A1:A3)", true, true, false, u"", u"=SUM(A1:A3)"},
      {u"42", true, true, false, u"42", u""},
      {u"a\r\nb\rc", true, true, true, u"a\nb\nc", u""},
  };
  for (const Case& c : cases) {
    TSheetGridData g;
    g.SetColumnCount(2);
    g.SetRowCount(2);
    g.SetCells(1, 1, c.stored);
    TSheetGridExcelIO io(&g);
    io.Options().ExportOverwrite = omAlways;
    io.Options().ExportHTMLTags = c.htmlTags;
    io.Options().ExportFormulas = c.formulas;
    io.Options().ExportCellFormats = c.cellFormats;
    const std::u16string file = dir.File("t.xls");
    io.XLSExport(file);
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    const std::string label = rtl::Utf16ToUtf8(c.stored);
    EXPECT_EQ(xls.GetCellFormula(1, 1), c.formula) << label;
    if (c.formula.empty()) {
      EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 1)), c.value) << label;
    }
    // Written as text when the typing is off.
    if (!c.cellFormats && c.formula.empty()) {
      EXPECT_EQ(xls.GetCellValue(1, 1).Type(), rtl::VarType::String) << label;
    }
  }
}

TEST(GridExport, MergedAreaWritesOneRangeAndFiresNoProgressForCoveredCells) {
  TempDir dir("merge");
  TSheetGridData g;
  g.SetColumnCount(4);
  g.SetRowCount(5);
  g.SetCells(1, 1, u"10%");
  g.MergeCells(1, 1, 2, 3);
  TSheetGridExcelIO io(&g);
  int progress = 0;
  io.OnProgress = [&](void*, int, int, int, int) { ++progress; };
  const std::u16string file = dir.File("m.xls");
  io.XLSExport(file);
  EXPECT_EQ(progress, 3 * 4 - 5);  // 12 cells, 6 of them in the area, one of which is written
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  ASSERT_EQ(xls.CellMergedListCount(), 1);
  EXPECT_EQ(xls.GetCellMergedList(0), (TXlsCellRange{1, 1, 2, 3}));
  // The typed number format of the base cell covers the area.
  EXPECT_EQ(xls.GetFormatList(xls.GetCellFormat(1, 1)).Format, u"0%");
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 2; ++c) EXPECT_EQ(xls.GetCellFormat(r, c), xls.GetCellFormat(1, 1)) << r << "," << c;
}

// A grid read from a workbook fires the progress once for each cell written, as a typed grid does.
TEST(GridExport, CellsReadFromAWorkbookFireTheProgressToo) {
  TempDir dir("progress");
  TSheetGridData g;
  TSheetGridExcelImport in(&g);
  in.Import(u"" TESS_SOURCE_DIR "/tests/fixtures/grid_excel/notes_links.xls", u"");
  ASSERT_TRUE(g.Source(1, 1).has_value());
  TSheetGridExcelIO io(&g);
  int progress = 0;
  int lastRow = -1;
  io.OnProgress = [&](void*, int, int, int row, int) {
    ++progress;
    lastRow = row;
  };
  io.XLSExport(dir.File("p.xls"));
  EXPECT_EQ(progress, (g.RowCount() - 1) * (g.ColumnCount() - 1));
  EXPECT_EQ(lastRow, g.RowCount() - 2);
}

// The cells' comments go out as notes, their hyperlinks as links over the cells they cover, beside the
// pictures; xlrd, the compact engine and LibreOffice read them back.
TEST(GridExport, CommentsAndHyperlinksGoOutWithTheCells) {
  TempDir dir("notes");
  TSheetGridData g;
  g.SetColumnCount(7);
  g.SetRowCount(7);
  g.SetCells(2, 2, u"alpha");
  g.SetComments(2, 2, u"first note\r\nsecond line");
  g.SetComments(4, 2, u"on an empty cell");
  g.SetCells(3, 3, u"example");
  sheetgrid::TCellHyperlink web;
  web.Target = u"https://example.com/page";
  web.Description = u"example";
  web.Hint = u"Go there";
  web.ColSpan = 2;
  g.SetHyperlink(3, 3, web);
  g.SetCells(3, 4, u"home");
  sheetgrid::TCellHyperlink place;
  place.Kind = sheetgrid::TCellHyperlink::hkWorkbook;
  place.Location = u"Data!A1";
  place.Description = u"home";
  g.SetHyperlink(3, 4, place);
  g.CreateBitmap(5, 5, kRedPng);
  TSheetGridExcelIO io(&g);
  const std::u16string file = dir.File("notes.xls");
  io.XLSExport(file, u"Data", -1, 1, InsertInSheet_Clear);

  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  EXPECT_EQ(xls.GetCellComment(2, 2), u"first note\nsecond line");
  EXPECT_EQ(xls.GetCellComment(2, 4), u"on an empty cell");
  EXPECT_EQ(xls.GetCommentsCount(3), 0);
  ASSERT_EQ(xls.HyperLinkCount(), 2);
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), (TXlsCellRange{3, 3, 4, 3}));
  EXPECT_EQ(xls.GetHyperLink(1).Text, u"https://example.com/page");
  EXPECT_EQ(xls.GetHyperLink(1).Hint, u"Go there");
  EXPECT_EQ(xls.GetHyperLink(2).LinkType, hl_CurrentWorkbook);
  EXPECT_EQ(xls.GetHyperLink(2).TextMark, u"Data!A1");
  xls.BeginSheet();
  EXPECT_EQ(xls.GetPicturesCount(5), 1);

  if (tess_test::PresentUnlessCi(HaveXlrd(), "python3-xlrd")) {
    const std::string s = XlrdSummary(file);
    EXPECT_TRUE(Has(s, "note\tB2\tfirst note\\nsecond line\n")) << s;
    EXPECT_TRUE(Has(s, "note\tD2\ton an empty cell\n")) << s;
    EXPECT_TRUE(Has(s, "link\tC3:D3\turl\thttps://example.com/page\t\texample\tGo there\n")) << s;
    EXPECT_TRUE(Has(s, "link\tC4:C4\tworkbook\t\tData!A1\thome\t\n")) << s;
  }

  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const std::string cmd = "cd " + ShellQuote(dir.path.string()) +
                          " && soffice -env:UserInstallation=file://" + (dir.path / "profile").string() +
                          " --headless --convert-to ods --outdir . notes.xls >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string content =
      RunAndRead("unzip -p " + ShellQuote((dir.path / "notes.ods").string()) + " content.xml");
  EXPECT_TRUE(Has(content, "<office:annotation")) << content;
  EXPECT_TRUE(Has(content, "second line")) << content;
  EXPECT_TRUE(Has(content, "xlink:href=\"https://example.com/page\"")) << content;
  EXPECT_TRUE(Has(content, "<draw:image")) << content;
}

// A workbook read into the grid and written again keeps its comment, hyperlinks and picture, from an
// .xls and from an .xlsx alike.
TEST(GridExport, AWorkbookReadAndWrittenKeepsItsNotesLinksAndPicture) {
  TempDir dir("keepnotes");
  for (const char* name : {"notes_links.xls", "notes_links.xlsx"}) {
    SCOPED_TRACE(name);
    TSheetGridData g;
    TSheetGridExcelImport in(&g);
    in.Import(rtl::Utf8ToUtf16(std::string(TESS_SOURCE_DIR "/tests/fixtures/grid_excel/") + name), u"");
    TSheetGridExcelIO io(&g);
    const std::u16string file = dir.File(std::string(name) + ".xls");
    io.XLSExport(file, u"Data", -1, 1, InsertInSheet_Clear);
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    EXPECT_EQ(xls.GetCellComment(2, 1), u"first note\nsecond line");
    ASSERT_EQ(xls.HyperLinkCount(), 2);
    EXPECT_EQ(xls.GetHyperLink(1).Text, u"https://example.com/page");
    EXPECT_EQ(xls.GetHyperLink(2).TextMark, u"Data!A1");
    xls.BeginSheet();
    ASSERT_EQ(xls.GetPicturesCount(5), 1);
    TMemoryStream pic;
    TXlsImgTypes type = xli_Unknown;
    TClientAnchor anchor;
    xls.GetPicture(5, 0, &pic, type, anchor);
    EXPECT_EQ(type, xli_Png);
    EXPECT_EQ(anchor.Col1, 3);
    if (tess_test::PresentUnlessCi(HaveXlrd(), "python3-xlrd")) {
      const std::string s = XlrdSummary(file);
      EXPECT_TRUE(Has(s, "note\tA2\tfirst note\\nsecond line\n")) << s;
      EXPECT_TRUE(Has(s, "link\tB2:B2\turl\thttps://example.com/page\t")) << s;
      EXPECT_TRUE(Has(s, "link\tB3:B3\tworkbook\t\tData!A1\t")) << s;
    }
  }
}

// A sheet written over with a grid whose link covers the cells of one of the sheet's own links ends
// with one link there, the grid's, in each mode that writes into the sheet; a link elsewhere stays. A
// picture 30 pixels right of and 7 below its cell's corner keeps both offsets through the import and
// the next export.
TEST(GridExport, AGridsLinkReplacesTheSheetsLinkOnItsCellsAndAPictureKeepsItsOffsets) {
  TempDir dir("inplace");
  for (const TInsertInSheet mode : {InsertInSheet_Clear, InsertInSheet_OverwriteCells}) {
    SCOPED_TRACE(static_cast<int>(mode));
    const std::u16string file = dir.File("links" + std::to_string(static_cast<int>(mode)) + ".xls");
    {
      TSheetGridData g;
      g.SetColumnCount(6);
      g.SetRowCount(6);
      g.SetCells(2, 2, u"site");
      g.SetCells(4, 4, u"other");
      sheetgrid::TCellHyperlink old, other;
      old.Target = u"https://old.example/";
      other.Target = u"https://other.example/";
      g.SetHyperlink(2, 2, old);
      g.SetHyperlink(4, 4, other);
      g.CreateBitmap(2, 2, kRedPng, 0, 0, 30, 7);
      TSheetGridExcelIO io(&g);
      io.XLSExport(file, u"Data", -1, 1, InsertInSheet_Clear);
    }
    // The sheet read into a grid: the picture where it was in its cell.
    TSheetGridData g;
    TSheetGridExcelImport in(&g);
    in.Import(file, u"Data");
    ASSERT_NE(g.Bitmap(2, 2), nullptr);
    EXPECT_EQ(g.Bitmap(2, 2)->Dx, 30);
    EXPECT_EQ(g.Bitmap(2, 2)->Dy, 7);
    // Only the grid's link on B2 is written there; the sheet's link on D4 is the grid's too.
    sheetgrid::TCellHyperlink fresh;
    fresh.Target = u"https://new.example/";
    g.SetHyperlink(2, 2, fresh);
    TSheetGridExcelIO io(&g);
    io.XLSExport(file, u"Data", -1, 1, mode);

    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    ASSERT_EQ(xls.HyperLinkCount(), 2);
    std::map<std::u16string, TXlsCellRange> links;
    for (int i = 1; i <= xls.HyperLinkCount(); ++i)
      links[xls.GetHyperLink(i).Text] = xls.GetHyperLinkCellRange(i);
    EXPECT_EQ(links.count(u"https://old.example/"), 0u);
    EXPECT_EQ(links[u"https://new.example/"], (TXlsCellRange{2, 2, 2, 2}));
    EXPECT_EQ(links[u"https://other.example/"], (TXlsCellRange{4, 4, 4, 4}));
    xls.CloseFile();
    TSheetGridData again;
    TSheetGridExcelImport(&again).Import(file, u"Data");
    ASSERT_EQ(again.Pictures().size(), 1u);
    ASSERT_NE(again.Bitmap(2, 2), nullptr);
    EXPECT_EQ(again.Bitmap(2, 2)->Dx, 30);
    EXPECT_EQ(again.Bitmap(2, 2)->Dy, 7);
    if (HaveXlrd()) {
      const std::string s = XlrdSummary(file);
      EXPECT_TRUE(Has(s, "link\tB2:B2\turl\thttps://new.example/\t")) << s;
      EXPECT_FALSE(Has(s, "old.example")) << s;
      EXPECT_TRUE(Has(s, "link\tD4:D4\turl\thttps://other.example/\t")) << s;
    }
    if (mode != InsertInSheet_OverwriteCells) continue;
    // A grid written over part of the sheet: its link takes B2's place, the sheet's link on D4 stays.
    TSheetGridData part;
    part.SetColumnCount(3);
    part.SetRowCount(3);
    part.SetCells(2, 2, u"site");
    sheetgrid::TCellHyperlink newer;
    newer.Target = u"https://newer.example/";
    part.SetHyperlink(2, 2, newer);
    TSheetGridExcelIO(&part).XLSExport(file, u"Data", -1, 1, mode);
    xls.OpenFile(file);
    links.clear();
    for (int i = 1; i <= xls.HyperLinkCount(); ++i)
      links[xls.GetHyperLink(i).Text] = xls.GetHyperLinkCellRange(i);
    EXPECT_EQ(xls.HyperLinkCount(), 2);
    EXPECT_EQ(links[u"https://newer.example/"], (TXlsCellRange{2, 2, 2, 2}));
    EXPECT_EQ(links[u"https://other.example/"], (TXlsCellRange{4, 4, 4, 4}));
    xls.CloseFile();
  }
}

// A link on a cell without a value, below the sheet's last row of cells, is read into the grid (which
// grows to it) and written back with the sheet.
TEST(GridExport, ALinkBelowTheLastRowOfCellsIsReadAndWrittenBack) {
  TempDir dir("linkbelow");
  const std::u16string file = dir.File("below.xls");
  {
    TXLSFile xls(nullptr, true);
    xls.Connect();
    xls.NewFile(1);
    xls.SetActiveSheet(1);
    xls.SetActiveSheetName(u"Data");
    for (int r = 1; r <= 3; ++r) xls.SetCellValue(r, 1, rtl::Variant::FromString(u"text"));
    THyperLink link;
    link.Text = u"https://example.com/below";
    xls.AddHyperLink(TXlsCellRange{6, 11, 6, 11}, link);
    xls.Save(false, file, nullptr);
  }
  TSheetGridData g;
  TSheetGridExcelImport(&g).Import(file, u"Data");
  ASSERT_GE(g.RowCount(), 12);
  ASSERT_NE(g.Hyperlink(6, 11), nullptr);
  EXPECT_EQ(g.Hyperlink(6, 11)->Target, u"https://example.com/below");
  TSheetGridExcelIO(&g).XLSExport(file, u"Data", -1, 1, InsertInSheet_Clear);
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  ASSERT_EQ(xls.HyperLinkCount(), 1);
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), (TXlsCellRange{6, 11, 6, 11}));
}

TEST(GridExport, PrintTitlesFromFixedRowsAndColumns) {
  TempDir dir("titles");
  struct Case {
    int fixedRows, fixedCols;
    std::u16string formula;
  } cases[] = {
      {1, 0, u"=$A$1:$IV$1"},
      {0, 2, u"=$A$1:$B$65536"},
      {1, 2, u"=$A$1:$IV$1,$A$1:$B$65536"},
  };
  for (const Case& c : cases) {
    TSheetGridData g;
    g.SetColumnCount(3);
    g.SetRowCount(3);
    g.SetFixedRows(c.fixedRows);
    g.SetFixedColumns(c.fixedCols);
    TSheetGridExcelIO io(&g);
    io.Options().ExportOverwrite = omAlways;
    const std::u16string file = dir.File("p.xls");
    io.XLSExport(file, u"Data");
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    ASSERT_EQ(xls.GetRangeCount(), 1);
    EXPECT_EQ(xls.GetRangeName(1), std::u16string(1, char16_t{7}));
    EXPECT_EQ(xls.GetRangeLocalSheet(1), 1);
    std::u16string formula = xls.GetRangeFormula(1);
    // The engine may name the sheet in each reference.
    for (size_t at; (at = formula.find(u"'Data'!")) != std::u16string::npos;) formula.erase(at, 7);
    EXPECT_EQ(formula, c.formula);
  }
}

TEST(GridExport, HiddenColumns) {
  TempDir dir("hidden");
  for (bool exportHidden : {false, true}) {
    TSheetGridData g;
    g.SetColumnCount(4);
    g.SetRowCount(2);
    g.SetCells(1, 1, u"a");
    g.SetCells(2, 1, u"hidden");
    g.SetCells(3, 1, u"c");
    g.HideColumn(2);
    TSheetGridExcelIO io(&g);
    io.Options().ExportOverwrite = omAlways;
    io.Options().ExportHiddenColumns = exportHidden;
    const std::u16string file = dir.File("h.xls");
    io.XLSExport(file);
    EXPECT_TRUE(g.IsHiddenColumn(2));  // hidden again afterwards
    TXLSFile xls;
    xls.Connect();
    xls.OpenFile(file);
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 1)), u"a");
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 2)), exportHidden ? u"hidden" : u"c");
    EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 3)), exportHidden ? u"c" : u"");
  }
}

TEST(GridExport, ReadOnlyCellsAsLockedAndHardBorders) {
  TempDir dir("locked");
  TSheetGridData g;
  g.SetColumnCount(3);
  g.SetRowCount(2);
  g.SetCells(1, 1, u"ro");
  g.SetReadOnlys(1, 1, true);
  g.SetCells(2, 1, u"rw");
  TSheetGridExcelIO io(&g);
  io.Options().ExportReadonlyCellsAsLocked = true;
  io.Options().ExportHardBorders = true;
  const std::u16string file = dir.File("l.xls");
  io.XLSExport(file);
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  const TWbFormat ro = xls.GetFormatList(xls.GetCellFormat(1, 1));
  const TWbFormat rw = xls.GetFormatList(xls.GetCellFormat(1, 2));
  EXPECT_TRUE(ro.Locked);
  EXPECT_FALSE(rw.Locked);
  EXPECT_TRUE(rw.WrapText);
  for (const TWbOneBorder& b : {ro.Borders.Left, ro.Borders.Top, ro.Borders.Right, ro.Borders.Bottom}) {
    EXPECT_EQ(b.Style, fbs_Thin);
    EXPECT_EQ(xls.GetColorPalette(b.ColorIndex), 0u);
  }
  // Only horizontal lines: no left or right border.
  g.SetCellBorders(sheetgrid::TCellBorders::bHorizontal);
  io.Options().ExportOverwrite = omAlways;
  io.XLSExport(file);
  TXLSFile again;
  again.Connect();
  again.OpenFile(file);
  const TWbFormat h = again.GetFormatList(again.GetCellFormat(1, 1));
  EXPECT_EQ(h.Borders.Top.Style, fbs_Thin);
  EXPECT_EQ(h.Borders.Left.Style, fbs_None);
  EXPECT_EQ(h.Borders.Right.Style, fbs_None);
}

TEST(GridExport, OverwriteModesNeverLoseTheFile) {
  TempDir dir("overwrite");
  const std::u16string file = dir.File("keep.xls");
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(2);
  g.SetCells(1, 1, u"first");
  TSheetGridExcelIO io(&g);
  io.XLSExport(file, u"One");
  const std::string before = tess_test::ReadText(rtl::Utf16ToUtf8(file));
  ASSERT_FALSE(before.empty());

  // omWarn: No leaves the file; without a dialog the answer is No.
  io.Options().ExportOverwrite = omWarn;
  std::u16string asked;
  GridExportServices().Confirm = [&](const std::u16string& m) {
    asked = m;
    return false;
  };
  g.SetCells(1, 1, u"second");
  io.XLSExport(file, u"Two");
  EXPECT_EQ(asked, u"File " + file + u" already exists\rOk to overwrite ?");
  EXPECT_EQ(tess_test::ReadText(rtl::Utf16ToUtf8(file)), before);
  GridExportServices().Confirm = nullptr;
  io.XLSExport(file, u"Two");
  EXPECT_EQ(tess_test::ReadText(rtl::Utf16ToUtf8(file)), before);

  // A failing export (here an event that raises) leaves the file as it was, under every mode, and
  // hides the hidden columns again.
  g.SetColumnCount(3);
  g.HideColumn(2);
  io.Options().ExportHiddenColumns = true;
  io.OnCellFormat = [](sheetgrid::TSheetGridData*, int, int, int, int, const std::u16string&, TWbFormat&) {
    throw rtl::Exception("cell refused");
  };
  for (TOverwriteMode mode : {omNever, omAlways, omWarn}) {
    io.Options().ExportOverwrite = mode;
    GridExportServices().Confirm = [](const std::u16string&) { return true; };
    EXPECT_THROW(io.XLSExport(file, u"Two"), rtl::Exception);
    EXPECT_EQ(tess_test::ReadText(rtl::Utf16ToUtf8(file)), before) << mode;
    EXPECT_TRUE(g.IsHiddenColumn(2));
  }
  io.OnCellFormat = nullptr;

  // Yes replaces the file with a workbook holding only the new sheet.
  io.Options().ExportOverwrite = omWarn;
  io.XLSExport(file, u"Two");
  GridExportServices().Confirm = nullptr;
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  ASSERT_EQ(xls.SheetCount(), 1);
  EXPECT_EQ(xls.GetActiveSheetName(), u"Two");
  EXPECT_FALSE(fs::exists(rtl::Utf16ToUtf8(file) + ".~" + std::to_string(::getpid()) + ".tmp"));
}

TEST(GridExport, NoGridIsAnError) {
  TSheetGridExcelIO io;
  try {
    io.XLSExport(u"/nonexistent/x.xls");
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "There is no SheetGrid assigned to this component");
  }
}

// An .xlsx name would receive Excel 97-2003 bytes (and an existing .xlsx would be replaced by them).
TEST(GridExport, NewerWorkbookNamesAreRefused) {
  TempDir dir("xlsx");
  const std::u16string file = dir.File("book.XLSX");
  { std::ofstream(rtl::Utf16ToUtf8(file)) << "not ours"; }
  TSheetGridData g;
  g.SetColumnCount(2);
  g.SetRowCount(2);
  TSheetGridExcelIO io(&g);
  io.Options().ExportOverwrite = omAlways;
  EXPECT_THROW(io.XLSExport(file), rtl::Exception);
  EXPECT_EQ(tess_test::ReadText(rtl::Utf16ToUtf8(file)), "not ours");
  for (const char16_t* name : {u"a.xlsm", u"a.xltx", u"dir.xlsx/a.xls", u"a.xls", u"a"})
    EXPECT_EQ(HasNewerWorkbookExtension(name),
              std::u16string_view(name).ends_with(u"m") || std::u16string_view(name).ends_with(u"x"))
        << rtl::Utf16ToUtf8(name);
}

// Empty cells past the sheet's last column are left out; a value there stops the export before the
// file is written.
TEST(GridExport, GridWiderThanTheSheet) {
  TempDir dir("wide");
  TSheetGridData g;
  g.SetColumnCount(300);
  g.SetRowCount(2);
  g.SetCells(256, 1, u"last column");
  TSheetGridExcelIO io(&g);
  const std::u16string file = dir.File("w.xls");
  io.XLSExport(file);
  TXLSFile xls;
  xls.Connect();
  xls.OpenFile(file);
  EXPECT_EQ(rtl::VarToStr(xls.GetCellValue(1, 256)), u"last column");

  g.SetCells(257, 1, u"beyond");
  io.Options().ExportOverwrite = omAlways;
  const std::string before = tess_test::ReadText(rtl::Utf16ToUtf8(file));
  try {
    io.XLSExport(file);
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("cell IW1 has a value"), std::string::npos) << e.what();
  }
  EXPECT_EQ(tess_test::ReadText(rtl::Utf16ToUtf8(file)), before);
}

TEST(GridExport, CalcPictureAnchor) {
  TXLSFile xls;
  xls.Connect();
  xls.NewFile(1);
  xls.SetRowHeight(2, 300);     // 20 pixels
  xls.SetColumnWidth(2, 2560);  // 70 pixels
  xls.SetColumnWidth(3, 2560);
  xls.SetCellValue(2, 1, rtl::Variant::FromString(u"row"));
  xls.SetCellValue(3, 1, rtl::Variant::FromString(u"row"));
  xls.SetRowHeight(3, 300);
  // 16 x 16 at the corner of B2.
  TImageProperties p = CalcPictureAnchor(&xls, 2, 2, 0, 0, 16, 16);
  EXPECT_EQ(p.Row1, 2);
  EXPECT_EQ(p.Col1, 2);
  EXPECT_EQ(p.dx1, 0);
  EXPECT_EQ(p.dy1, 0);
  EXPECT_EQ(p.Row2, 2);
  EXPECT_EQ(p.Col2, 2);
  EXPECT_EQ(p.dy2, 204);  // 16 / 20 x 255
  EXPECT_EQ(p.dx2, 234);  // 16 / 70 x 1024
  // An offset past the cell moves into the next one; a picture taller than the row reaches the next.
  p = CalcPictureAnchor(&xls, 2, 2, 25, 80, 20, 10);
  EXPECT_EQ(p.Col1, 3);
  EXPECT_EQ(p.dx1, 146);  // 10 / 70 x 1024
  EXPECT_EQ(p.Row1, 3);
  EXPECT_EQ(p.dy1, 64);  // 5 / 20 x 255
  EXPECT_EQ(p.Row2, 4);
  // At the sheet's edge the picture moves back inside.
  p = CalcPictureAnchor(&xls, 65536, 256, 0, 0, 100, 1000);
  EXPECT_EQ(p.Row2, 65536);
  EXPECT_EQ(p.Col2, 256);
  EXPECT_LT(p.Row1, 65536);
  EXPECT_LT(p.Col1, 256);
  // Negative offsets and sizes count as 0.
  p = CalcPictureAnchor(&xls, 2, 2, -5, -7, -16, -16);
  EXPECT_EQ(p.dx1, 0);
  EXPECT_EQ(p.dy1, 0);
  EXPECT_EQ(p.Row2, 2);
  EXPECT_EQ(p.Col2, 2);
  EXPECT_THROW(CalcPictureAnchor(nullptr, 1, 1, 0, 0, 1, 1), std::exception);
}

TEST(GridExport, PictureKindAndSize) {
  TXlsImgTypes kind = xli_Unknown;
  int w = 0, h = 0;
  ASSERT_TRUE(PictureKindAndSize(kRedPng, kind, w, h));
  EXPECT_EQ(kind, xli_Png);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 16);
  const std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF,
                                     0xC0, 0x00, 0x11, 0x08, 0x00, 0x30, 0x00, 0x40, 0x03};
  ASSERT_TRUE(PictureKindAndSize(jpeg, kind, w, h));
  EXPECT_EQ(kind, xli_Jpeg);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // Cut short or unknown: no picture.
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>(kRedPng.begin(), kRedPng.begin() + 20),
        std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40},
        std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}, std::vector<uint8_t>{}}) {
    EXPECT_FALSE(PictureKindAndSize(bad, kind, w, h));
  }
  // BMP headers of 26 bytes: the info header's signed sizes (a negative height is a top-down bitmap),
  // the core header's 16-bit ones; the most negative width has no size and is refused.
  struct Bmp {
    uint32_t header, width, height;
    bool ok;
    int w, h;
  };
  const Bmp bmps[] = {
      {40, 100, 50, true, 100, 50},
      {40, 100, static_cast<uint32_t>(-50), true, 100, 50},
      {40, 0x7FFFFFFF, 1, true, 0x7FFFFFFF, 1},
      {40, 0x80000000u, 1, false, 0, 0},
      {40, 1, 0x80000000u, false, 0, 0},
      {12, 0x00200010, 0, true, 16, 32},
  };
  for (const Bmp& b : bmps) {
    std::vector<uint8_t> bytes(26, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    for (int i = 0; i < 4; ++i) {
      bytes[14 + i] = static_cast<uint8_t>(b.header >> (8 * i));
      bytes[18 + i] = static_cast<uint8_t>(b.width >> (8 * i));
      bytes[22 + i] = static_cast<uint8_t>(b.height >> (8 * i));
    }
    w = h = -1;
    EXPECT_EQ(PictureKindAndSize(bytes, kind, w, h), b.ok) << b.width << "x" << b.height;
    if (!b.ok) continue;
    EXPECT_EQ(kind, xli_Bmp);
    EXPECT_EQ(w, b.w);
    EXPECT_EQ(h, b.h);
  }
}

}  // namespace
}  // namespace grid_excel
