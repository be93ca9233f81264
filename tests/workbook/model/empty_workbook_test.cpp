// The empty-workbook templates of each Excel version: what their worksheet holds, the worksheets made
// from them, and what xlrd and LibreOffice read of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "tests/support/ci_required.h"
#include "tests/support/temp_dir.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/ole2/ole2_file.h"
#include "workbook/foundations/streams.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

// Checks each version's built-in empty workbook from several sides, with one table of expected
// values behind most of the tests. Two tests open the template bytes, one through the file
// interface and one record by record from the raw Workbook stream. Two others build on the
// templates, making a lone worksheet and new files of many sheets. The last two write the
// templates to a temporary folder, run an outside program over them and compare what it reports.
// These two skip when the program is missing, unless continuous integration requires it.
struct TTemplateCase {
  TExcelFileFormat Format;
  const char* File;
  int32_t RowHeight;
  int32_t ColWidth;  // DEFCOLWIDTH in characters
  bool Modern;       // margins 0.7/0.7/0.75/0.75, PLV, HEADERFOOTER
  // Holds for the template's own sheet; a worksheet made from the template is expected to have no
  // printer settings whatever this says.
  bool PrinterSettings;
  bool Pls;
};

// The row order matters: the files are handed to xlrd in this order and its output is compared
// line by line. Version 2021 has no row because it shares the 2019 template.
const TTemplateCase kCases[] = {
    {TExcelFileFormat::v2003, "EmptyWorkbook.xls", 255, 10, false, false, false},
    {TExcelFileFormat::v2007, "EmptyWorkbook2007.xls", 300, 8, true, true, false},
    {TExcelFileFormat::v2010, "EmptyWorkbook2010.xls", 300, 8, true, true, false},
    {TExcelFileFormat::v2013, "EmptyWorkbook2013.xls", 300, 8, true, true, false},
    {TExcelFileFormat::v2016, "EmptyWorkbook2016.xls", 300, 8, true, true, true},
    {TExcelFileFormat::v2019, "EmptyWorkbook2019.xls", 285, 8, true, false, false},
};

// Narrows each UTF-16 unit to one byte, so it is right for ASCII names only. The pointer must not
// be null and the text must end in a zero unit.
std::string EmptyWorkbookUtf8(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out.push_back(static_cast<char>(*s));
  return out;
}

TEST(EmptyWorkbook, EntryByVersion) {
  EXPECT_EQ(EmptyWorkbookUtf8(EmptyWorkbookEntryName(TExcelFileFormat::v2021)), "EmptyWorkbook2019.xls");
  EXPECT_EQ(EmptyWorkbookUtf8(EmptyWorkbookEntryName(TExcelFileFormat::v2003)), "EmptyWorkbook.xls");
  // A value outside the enumeration falls back to the 97-2003 template instead of failing.
  EXPECT_EQ(EmptyWorkbookUtf8(EmptyWorkbookEntryName(static_cast<TExcelFileFormat>(99))),
            "EmptyWorkbook.xls");
  EXPECT_EQ(GetEmptyWorkbookStream(TExcelFileFormat::v2021), GetEmptyWorkbookStream(TExcelFileFormat::v2019));
}

// Each template opened as a workbook: one sheet "Sheet1" with the version's defaults.
TEST(EmptyWorkbook, TemplatesHoldTheVersionsDefaults) {
  for (const TTemplateCase& c : kCases) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    xls.OpenBytes(GetEmptyWorkbookStream(c.Format));
    // Stops here on a wrong count, because the lines below address sheet 1.
    ASSERT_EQ(xls.SheetCount(), 1);
    EXPECT_TRUE(xls.GetSheetName(1) == u"Sheet1");
    EXPECT_EQ(xls.GetRowCount(), 0);
    TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
    EXPECT_EQ(sheet.GetDefaultRowHeight(), c.RowHeight);
    EXPECT_EQ(sheet.Columns.DefColWidthChars, c.ColWidth);
    const TPageSetup& ps = sheet.PageSetup;
    EXPECT_EQ(ps.Setup.HasPrinterSettings(), c.PrinterSettings);
    EXPECT_EQ(ps.Pls != nullptr, c.Pls);
    EXPECT_FALSE(xls.GetPrintLandscape());
    const TPrintMargins m = sheet.GetPrintMargins();
    if (c.Modern) {
      EXPECT_DOUBLE_EQ(ps.LeftMargin, 0.7);
      EXPECT_DOUBLE_EQ(ps.RightMargin, 0.7);
      EXPECT_DOUBLE_EQ(ps.TopMargin, 0.75);
      EXPECT_DOUBLE_EQ(ps.BottomMargin, 0.75);
      EXPECT_DOUBLE_EQ(m.Header, 0.3);
      EXPECT_DOUBLE_EQ(m.Footer, 0.3);
      EXPECT_TRUE(sheet.GetCurrentWindow().Plv != nullptr);
      EXPECT_EQ(sheet.GetSheetViewKind(0), 0);
      EXPECT_TRUE(sheet.GetSheetView(0).ShowRuler);
      EXPECT_TRUE(ps.HeaderAndFooter.ScaleWithDoc);
      EXPECT_TRUE(ps.HeaderAndFooter.AlignMargins);
      // The sheet-protection feature header: select locked and unlocked cells.
      EXPECT_TRUE(sheet.Protection.HasSheetProtection);
      EXPECT_TRUE(sheet.GetSheetProtectionOptions().SelectUnlockedCells);
    } else {
      // A negative margin means the sheet stores none of its own. GetPrintMargins then answers the
      // defaults, 19 mm (about 0.748 inch) at the left and 25 mm (about 0.984 inch) at the top.
      EXPECT_LT(ps.LeftMargin, 0);
      EXPECT_LT(ps.TopMargin, 0);
      EXPECT_DOUBLE_EQ(m.Left, 19 / 25.4);
      EXPECT_DOUBLE_EQ(m.Top, 25 / 25.4);
      EXPECT_DOUBLE_EQ(m.Header, 0);
      EXPECT_FALSE(sheet.GetCurrentWindow().Plv != nullptr);
      EXPECT_FALSE(ps.HeaderAndFooter.AlignMargins);
    }
    // WINDOW2 0x06B6 with gridline colour 64; one selection of A1 in pane 3.
    EXPECT_EQ(sheet.GetCurrentWindow().Options(), 0x06B6);
    EXPECT_NE(sheet.GetCurrentWindow().Selection.GetPaneSelection(3), nullptr);
    // Ranges at this level count from 0, so four zeros are A1, while the file interface counts
    // sheets and cells from 1.
    EXPECT_EQ(sheet.GetCurrentWindow().Selection.GetSelectedRanges(3),
              std::vector<TXlsCellRange>{TXlsCellRange::Create(0, 0, 0, 0)});
    EXPECT_TRUE(sheet.GetSheetSelected(0));
  }
}

// The globals of the 2007 template and later carry a THEME record naming the built-in Office theme
// (version 124226, no theme package); the 97-2003 one has none. The record comes before the globals' EOF.
TEST(EmptyWorkbook, ModernTemplatesCarryTheOfficeTheme) {
  for (const TTemplateCase& c : kCases) {
    SCOPED_TRACE(c.File);
    const std::vector<uint8_t> file = GetEmptyWorkbookStream(c.Format);
    TReadOnlyMemoryStream in(file);
    std::unique_ptr<TOle2File> ole = TOle2File::CreateOnStream(in);
    // The length and the bytes read below are those of the selected stream, so the selection comes
    // first.
    ole->SelectStream(u"Workbook");
    const TBytes book = ole->ReadBytes(ole->GetLength());
    std::vector<std::vector<uint8_t>> themes;
    // Each record is a two-byte id, a two-byte body size, both low byte first, and then the body.
    // The condition makes sure a whole header is left. With a header of 96 08 10 00 the id is
    // 0x0896 and the size 16, so the next record starts at p + 20.
    for (size_t p = 0; p + 4 <= book.size();) {
      const int id = book[p] | (book[p + 1] << 8), size = book[p + 2] | (book[p + 3] << 8);
      // Must hold before the body is copied, or a wrong size would take the iterators past the end
      // of the stream.
      ASSERT_LE(p + 4 + static_cast<size_t>(size), book.size());
      if (id == 0x0896)
        themes.emplace_back(book.begin() + static_cast<std::ptrdiff_t>(p + 4),
                            book.begin() + static_cast<std::ptrdiff_t>(p + 4 + size));
      p += 4 + static_cast<size_t>(size);
      // The sheet's own records follow in the same stream. Stopping here means a theme record
      // placed after the globals would not be counted, so the test also proves its position.
      if (id == 0x000A) break;  // the globals end here
    }
    if (!c.Modern) {
      EXPECT_TRUE(themes.empty());
      continue;
    }
    ASSERT_EQ(themes.size(), 1u);
    // The vectors are compared by length too, so a theme package following these 16 bytes would
    // fail the test.
    const std::vector<uint8_t> expected = {0x96, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x42, 0xE5, 0x01, 0x00};
    EXPECT_EQ(themes[0], expected);
  }
}

// A worksheet made from a template: the template's defaults, not selected, no printer settings.
TEST(EmptyWorkbook, CreateEmptyWorksheet) {
  for (const TTemplateCase& c : kCases) {
    SCOPED_TRACE(c.File);
    // The sheet is given the address of these globals, so they are declared first and destroyed
    // after it.
    TWorkbookGlobals globals;
    std::unique_ptr<TWorkSheet> sheet = TWorkSheet::CreateEmpty(&globals, 0, c.Format);
    EXPECT_EQ(sheet->SheetType(), TSheetType::Worksheet);
    EXPECT_EQ(sheet->GetDefaultRowHeight(), c.RowHeight);
    EXPECT_EQ(sheet->Columns.DefColWidthChars, c.ColWidth);
    EXPECT_FALSE(sheet->GetSheetSelected(0));
    // The templates' own sheets have both of these bits set, as 0x06B6 & 0x0600 is 0x0600. In a
    // sheet made to be added to a workbook both must be clear.
    EXPECT_EQ(sheet->GetCurrentWindow().Options() & 0x0600, 0);
    EXPECT_FALSE(sheet->PageSetup.Setup.HasPrinterSettings());
    EXPECT_FALSE(sheet->PageSetup.Pls);
    // The sign tells whether a margin is stored: 0.7 in the modern templates, negative in the
    // 97-2003 one.
    EXPECT_EQ(sheet->PageSetup.LeftMargin >= 0, c.Modern);
    EXPECT_EQ(sheet->GetCurrentWindow().Plv != nullptr, c.Modern);
    EXPECT_DOUBLE_EQ(sheet->GetPrintMargins().Header, c.Modern ? 0.3 : 0.0);
  }
}

// ---- Fault: a new file of more than one sheet was refused ----

// NewFile takes 1 to 65531 sheets: the template's sheet "Sheet1", active and selected, then empty
// worksheets of the same version "Sheet2" ... "SheetN"; 0 and 65532 are refused naming "SheetCount",
// and leave no file open.
TEST(EmptyWorkbook, NewFileTakesOneTo65531Sheets) {
  struct TCase {
    int32_t Count;
    TExcelFileFormat Format;
    int32_t RowHeight;  // of every sheet; 0: refused
  } const cases[] = {
      {0, TExcelFileFormat::v2003, 0},       {1, TExcelFileFormat::v2003, 255},
      {2, TExcelFileFormat::v2003, 255},     {3, TExcelFileFormat::v2021, 285},
      {65531, TExcelFileFormat::v2003, 255}, {65532, TExcelFileFormat::v2003, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Count);
    TXlsFile xls;
    if (c.RowHeight == 0) {
      try {
        xls.NewFile(c.Count, c.Format);
        // Reached only when NewFile did not throw; without it an accepted count could go unnoticed
        // here.
        ADD_FAILURE() << "accepted";
      } catch (const EVadiDazCoreException& e) {
        EXPECT_EQ(e.ErrorCode(), 5);
        EXPECT_EQ(std::string(e.what()), "Invalid value for parameter \"SheetCount\": " +
                                             std::to_string(c.Count) + " is not on the range 1 - 65531");
      }
      EXPECT_FALSE(xls.IsOpen());
      continue;
    }
    xls.NewFile(c.Count, c.Format);
    ASSERT_EQ(xls.SheetCount(), c.Count);
    EXPECT_EQ(xls.GetActiveSheet(), 1);
    // Every sheet needs one view for each workbook window, so the added sheets are held to this
    // count as well as the template's own.
    const int32_t windows = TXlsFileInternals::Workbook(xls).Globals->WindowCount();
    for (int32_t n = 1; n <= c.Count; ++n) {
      // For 65531 sheets this checks 1, 2, 3 and 65531; with three sheets or fewer nothing is
      // skipped.
      if (n > 3 && n < c.Count) continue;  // the first ones and the last stand for all
      SCOPED_TRACE(n);
      const std::string name = "Sheet" + std::to_string(n);
      EXPECT_TRUE(xls.GetSheetName(n) == std::u16string(name.begin(), name.end()));
      TSheet& sheet = TXlsFileInternals::GetSheet(xls, n);
      EXPECT_EQ(xls.GetSheetType(n), TSheetType::Worksheet);
      EXPECT_EQ(sheet.GetDefaultRowHeight(), c.RowHeight);
      EXPECT_EQ(sheet.WindowCount(), windows);
      EXPECT_EQ(sheet.GetSheetSelected(0), n == 1);
    }
    // The last sheet takes a value like the first.
    xls.SetActiveSheet(c.Count);
    xls.SetCellValueString(2, 2, u"last");
    int32_t xf = -1;
    EXPECT_TRUE(xls.GetCellValueWithXF(2, 2, xf).AsRichString().Text() == u"last");
  }
}

// A file that is missing or cannot be opened gives an empty string, not an error; the LibreOffice
// test relies on this to notice a missing result.
std::string EmptyWorkbookReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns the paths ready to append to a shell command, each with a space before it and in single
// quotes, as in " 'dir/EmptyWorkbook.xls' 'dir/EmptyWorkbook2007.xls'". The folder name must
// therefore hold no single quote.
std::string WriteTemplates(const std::string& folder) {
  std::filesystem::create_directories(folder);
  std::string list;
  for (const TTemplateCase& c : kCases) {
    const std::string path = folder + "/" + c.File;
    rtl::WriteFileAtomic(path, GetEmptyWorkbookStream(c.Format));
    list += " '" + path + "'";
  }
  return list;
}

// xlrd reads each template as one empty sheet "Sheet1" with the version's default column width.
TEST(EmptyWorkbook, XlrdReadsTemplates) {
  // The import fails the same way whether Python or the module is missing, so one probe covers
  // both.
  if (std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") != 0)
    TESS_SKIP_UNLESS_CI("xlrd is not available");
  const std::string folder = tess_test::ProcessTempDir().string() + "/empty_workbooks_xlrd";
  const std::string files = WriteTemplates(folder);
  const std::string out = folder + "/xlrd.txt";
  // The script stands in double quotes for the shell, so it must hold no double quotes or dollar
  // signs, and its line breaks are real ones, which the Python loop needs. Error output goes to
  // the same file, so a failure message can show it, and a stray warning would also break the
  // comparison.
  const std::string cmd =
      "/usr/bin/python3 -c \"import sys,xlrd\n"
      "for f in sys.argv[1:]:\n"
      "  b=xlrd.open_workbook(f, formatting_info=True); s=b.sheet_by_index(0)\n"
      "  print(b.nsheets, s.name, s.nrows, s.ncols, s.defcolwidth)\"" +
      files + " > '" + out + "' 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << EmptyWorkbookReadText(out);
  std::string expected;
  // One line for each file: sheet count, name, rows, columns and default width. The 97-2003
  // template gives "1 Sheet1 0 0 10".
  for (const TTemplateCase& c : kCases) expected += "1 Sheet1 0 0 " + std::to_string(c.ColWidth) + "\n";
  EXPECT_EQ(EmptyWorkbookReadText(out), expected);
}

// LibreOffice opens each template as a spreadsheet with the one sheet "Sheet1".
TEST(EmptyWorkbook, LibreOfficeOpensTemplates) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0)
    TESS_SKIP_UNLESS_CI("LibreOffice is not available");
  const std::string folder = tess_test::ProcessTempDir().string() + "/empty_workbooks_lo";
  // Clears results of an earlier run, which could otherwise pass for new ones. It must come before
  // WriteTemplates, or it would delete the templates just written.
  std::filesystem::remove_all(folder);
  const std::string files = WriteTemplates(folder);
  // A profile inside the test folder keeps the run apart from the user's own settings and from an
  // instance already open. The fods format is a single plain XML file, so the result can be
  // searched as text.
  const std::string cmd = "cd '" + folder + "' && soffice -env:UserInstallation=file://" + folder +
                          "/profile --headless --convert-to fods --outdir '" + folder + "/out'" + files +
                          " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  for (const TTemplateCase& c : kCases) {
    SCOPED_TRACE(c.File);
    std::string name = c.File;
    // Drops the four characters of ".xls", so EmptyWorkbook2007.xls is looked for as
    // EmptyWorkbook2007.fods.
    const std::string fods =
        EmptyWorkbookReadText(folder + "/out/" + name.substr(0, name.size() - 4) + ".fods");
    ASSERT_FALSE(fods.empty());
    size_t tables = 0;
    // The space at the end of the search text matters: without it the row, column and cell
    // elements, whose names also begin with table:table, would be counted as sheets.
    for (size_t p = fods.find("<table:table "); p != std::string::npos; p = fods.find("<table:table ", p + 1))
      ++tables;
    EXPECT_EQ(tables, 1u);
    EXPECT_NE(fods.find("table:name=\"Sheet1\""), std::string::npos);
  }
}

}  // namespace
}  // namespace workbook
