// A sheet read into a grid and written back keeps what its cells hold, not what the grid shows of them:
// the same doubles, number formats, texts with their blanks, formulas with their cached results, bold
// red font and borders; a cell the user typed into is written as the value its text reads as under the
// cell's own format. Both roads are tried: the workbook import (formulas shown as results) with an
// export to a new file, and the grid IO import (formulas shown as formulas) with an export into the
// workbook it came from. python3-xlrd reads the results back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "grid_excel/grid_export.h"
#include "grid_excel/grid_import.h"
#include "grid_excel/grid_io.h"
#include "grid_excel/typed_number.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/always_calculate.h"
#include "tests/grid_excel/grid_test_support.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "workbook/model/facade/xls_file.h"
#include "xls_compact/vocabulary/xls_utils.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;
using sheetgrid::TSheetGridData;

using tess_test::ShellQuote;

using tess_test::RunAndRead;

bool GridKeepValuesHaveXlrd() {
  return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0;
}

std::string XlrdValues(const fs::path& file, const std::string& sheet) {
  const std::string script = std::string(TESS_SOURCE_DIR) + "/tests/grid_excel/xls_values.py";
  return RunAndRead("/usr/bin/python3 " + ShellQuote(script) + " " + ShellQuote(file.string()) + " " +
                    ShellQuote(sheet) + " 2>&1");
}

fs::path GridKeepValuesFixture() {
  return fs::path(TESS_SOURCE_DIR) / "tests/fixtures/grid_excel/keep_values.xls";
}

// The sheet Values of the fixture read into a grid as View/Edit shows it (formula cells their results).
void ImportValues(TSheetGridData& g) {
  TSheetGridExcelImport in(&g);
  in.ImportOptions().Formulas = false;
  in.Import(rtl::Utf8ToUtf16(GridKeepValuesFixture().string()), u"Values");
}

// What xlrd reads for each cell of the fixture's first sheet: A1 name, kind, value, number format,
// font weight, font colour index (32767: automatic), borders (left, top, right, bottom). A16 and A17 are
// typed over by the tests ("08/04/2008" and "1,234.50").
const char* const kKept[] = {
    "A1\tnumber\t0.3333333333333333\tGeneral\t400\t32767\t",
    "A2\tnumber\t0.30000000000000004\tGeneral\t400\t32767\t",
    "A3\tnumber\t123456789012345.6\tGeneral\t400\t32767\t",
    "A4\tnumber\t2.099999904633\t0.0\t400\t32767\t",
    "A5\tnumber\t1e-10\tGeneral\t400\t32767\t",
    "A6\tnumber\t1234.5\t#,##0.00\t400\t32767\t",
    "A7\txldate\t39545.0\tdd/mm/yyyy\t400\t32767\t",
    "A8\txldate\t1.0\tdd/mm/yy\t400\t32767\t",
    "A9\txldate\t40000.75\tdd/mm/yyyy\t400\t32767\t",
    "A10\ttext\t' '\tGeneral\t400\t32767\t",
    "A11\ttext\t'  x'\tGeneral\t400\t32767\t",
    "A12\ttext\t'007'\tGeneral\t400\t32767\t",
    "A13\ttext\t'=> note'\tGeneral\t400\t32767\t",
    "A14\tnumber\t1.0\t0.00\t400\t32767\t",
    "A15\ttext\t'Bold'\tGeneral\t700\t10\t1111",
    "A16\txldate\t39546.0\tdd/mm/yyyy\t400\t32767\t",
    "A17\tnumber\t1234.5\t#,##0.00\t400\t32767\t",
};

// A16 and A17 as the fixture has them.
const char* const kUntyped[] = {
    "A16\txldate\t39545.0\tdd/mm/yyyy\t400\t32767\t",
    "A17\tnumber\t5.25\t#,##0.00\t400\t32767\t",
};

void ExpectKept(const fs::path& file, const std::string& sheet, bool typed = true) {
  const std::string back = XlrdValues(file, sheet);
  for (const char* line : kKept) {
    if (!typed && (std::string(line).rfind("A16\t", 0) == 0 || std::string(line).rfind("A17\t", 0) == 0))
      continue;
    EXPECT_NE(back.find(std::string("\n") + line), std::string::npos) << line << "\n" << back;
  }
  if (typed) return;
  for (const char* line : kUntyped)
    EXPECT_NE(back.find(std::string("\n") + line), std::string::npos) << line << "\n" << back;
}

// The formula of A14 comes back with its cached result, read by the workbook engine.
void ExpectFormula(const fs::path& file, const std::u16string& sheet) {
  workbook::TXlsFile xls;
  xls.Open(file.string());
  xls.SetActiveSheetByName(sheet);
  int32_t xf = -1;
  const workbook::TCellValue v = xls.GetCellValueWithXF(14, 1, xf);
  ASSERT_TRUE(v.IsFormula());
  EXPECT_EQ(v.AsFormula().Text, u"=A1*3");
}

bool HaveLibreOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The first sheet as LibreOffice shows it, one line per row (its CSV export with the cells saved as
// shown, each through its number format).
std::vector<std::string> LibreOfficeRows(const fs::path& file) {
  const fs::path out = file.parent_path() / "lo";
  fs::create_directories(out);
  RunAndRead("soffice --headless -env:UserInstallation=file://" + (out / "profile").string() +
             " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true' --outdir " +
             ShellQuote(out.string()) + " " + ShellQuote(file.string()) + " >/dev/null 2>&1");
  std::vector<std::string> rows;
  std::ifstream in(out / (file.stem().string() + ".csv"));
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  return rows;
}

struct TRoad {
  const char* name;
  std::function<void(TSheetGridData&)> read;
  std::function<void(TSheetGridData&, const fs::path& dir, fs::path& written)> write;
};

TEST(GridKeepValues, ReadThenWrittenBackKeepsWhatCellsHold) {
  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  const TRoad roads[] = {
      {"workbook import, new file",
       [](TSheetGridData& g) {
         TSheetGridExcelImport in(&g);
         in.ImportOptions().Formulas = false;  // results shown, as View/Edit does
         in.Import(rtl::Utf8ToUtf16(GridKeepValuesFixture().string()), u"Values");
       },
       [](TSheetGridData& g, const fs::path& dir, fs::path& written) {
         written = dir / "new.xls";
         TSheetGridExcelIO out(&g);
         out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Values");
         EXPECT_TRUE(out.FormulasKeptAsValues.empty());
       }},
      {"grid IO import, into the same workbook",
       [](TSheetGridData& g) {
         TSheetGridExcelIO in(&g);
         in.Options().ImportCellProperties = true;  // formulas shown as formulas, as Create/Edit does
         in.XLSImport(rtl::Utf8ToUtf16(GridKeepValuesFixture().string()), u"Values");
       },
       [](TSheetGridData& g, const fs::path& dir, fs::path& written) {
         written = dir / "same.xls";
         fs::copy_file(GridKeepValuesFixture(), written);
         TSheetGridExcelIO out(&g);
         out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Values", 1, 1, InsertInSheet_Clear);
       }},
  };
  for (const TRoad& road : roads) {
    SCOPED_TRACE(road.name);
    TempDir dir(std::to_string(&road - roads));
    TSheetGridData g;
    road.read(g);
    // What the grid shows is not what the cells hold.
    ASSERT_NE(g.Cells(1, 3), u"123456789012345.6");
    // The user types over two cells: a date under dd/mm/yyyy and a number under #,##0.00.
    g.SetCells(1, 16, u"08/04/2008");
    g.SetCells(1, 17, u"1,234.50");
    fs::path written;
    road.write(g, dir.path, written);
    ExpectKept(written, "Values");
    ExpectFormula(written, u"Values");
    // The typed values may feed the formula: it keeps its cached result and is calculated again when a
    // spreadsheet opens the file.
    const std::vector<bool> flags = AlwaysCalculateFlags(written.string());
    ASSERT_FALSE(flags.empty());
    for (bool f : flags) EXPECT_TRUE(f);
    if (!HaveLibreOffice()) TESS_SKIP_UNLESS_CI("LibreOffice is missing");
    // LibreOffice shows the same: the dates day first, the typed date 8 April, the formats kept.
    const std::vector<std::string> rows = LibreOfficeRows(written);
    ASSERT_GE(rows.size(), 17u);
    EXPECT_EQ(rows[5], "\"1,234.50\"");
    EXPECT_EQ(rows[6], "07/04/2008");
    EXPECT_EQ(rows[11], "007");
    EXPECT_EQ(rows[13], "1.00");
    EXPECT_EQ(rows[15], "08/04/2008");
    EXPECT_EQ(rows[16], "\"1,234.50\"");
  }
}

TEST(GridKeepValues, WritingIntoTheWorkbookKeepsItsOtherSheets) {
  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  TempDir dir("sheets");
  const fs::path file = dir.path / "three.xls";
  fs::copy_file(GridKeepValuesFixture(), file);
  TSheetGridData g;
  TSheetGridExcelImport in(&g);
  in.Import(rtl::Utf8ToUtf16(file.string()), u"Second");
  g.SetRowCount(3);
  g.SetCells(1, 2, u"added");
  TSheetGridExcelIO out(&g);
  out.XLSExport(rtl::Utf8ToUtf16(file.string()), u"Second", 2, 1, InsertInSheet_Clear);
  EXPECT_NE(XlrdValues(file, "Second").find("sheets\tValues\tSecond\tThird"), std::string::npos);
  EXPECT_NE(XlrdValues(file, "Second").find("A2\ttext\t'added'"), std::string::npos);
  EXPECT_NE(XlrdValues(file, "Third").find("A1\tnumber\t3.5"), std::string::npos);
  ExpectKept(file, "Values", false);
  ExpectFormula(file, u"Values");
}

// A formula this writer cannot express keeps its cached value, and the export names the cell instead of
// failing as a whole; the cells around it are written as usual.
TEST(GridKeepValues, AnUnwritableFormulaKeepsItsCachedValueAndIsNamed) {
  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  TempDir dir("unwritable");
  const fs::path file = dir.path / "formula.xls";
  TSheetGridData g;
  g.SetColumnCount(3);
  g.SetRowCount(3);
  sheetgrid::TCellSource s;
  s.Kind = sheetgrid::TCellSource::skFormula;
  s.Formula = u"=SUM(1,";
  s.ResultKind = sheetgrid::TCellSource::skNumber;
  s.Number = 41.5;
  s.NumberFormat = u"0.0";
  s.Shown = u"41.5";
  g.SetCells(2, 1, u"41.5");
  g.SetSource(2, 1, s);
  g.SetCells(1, 1, u"left");
  TSheetGridExcelIO out(&g);
  out.XLSExport(rtl::Utf8ToUtf16(file.string()), u"Sheet1");
  ASSERT_EQ(out.FormulasKeptAsValues.size(), 1u);
  EXPECT_EQ(out.FormulasKeptAsValues[0], u"B1");
  const std::string back = XlrdValues(file, "Sheet1");
  EXPECT_NE(back.find("B1\tnumber\t41.5\t0.0"), std::string::npos) << back;
  EXPECT_NE(back.find("A1\ttext\t'left'"), std::string::npos) << back;
}

fs::path RealFormulas() { return fs::path(TESS_SOURCE_DIR) / "tests/fixtures/grid_excel/real_formulas.xls"; }

// The formula of a cell as the workbook engine reads it ("" for a cell without one).
std::u16string FormulaOf(const fs::path& file, int32_t row, int32_t col,
                         const std::u16string& sheet = u"Formulas") {
  workbook::TXlsFile xls;
  xls.Open(file.string());
  xls.SetActiveSheetByName(sheet);
  int32_t xf = -1;
  const workbook::TCellValue v = xls.GetCellValueWithXF(row, col, xf);
  return v.IsFormula() ? v.AsFormula().Text : std::u16string();
}

// A workbook made by another program, with formulas this writer has no words of its own for (a defined
// name, an add-in function, the intersection operator, an array formula), error values, underlined
// text and automatic and red fonts, a name local to the sheet and a formula of another sheet that reads
// it, read into the grid and saved on both roads without an edit: every value, error, underline and font
// colour reads back the same in xlrd. Written into the workbook it came from, every formula stays as the
// file had it, the other sheet's too; written to a new file, a formula this writer cannot express keeps
// its cached value and the export names the cell.
TEST(GridKeepValues, RealFormulasErrorsAndFontsComeBack) {
  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  // A1 name, kind, value, format, weight, colour index, borders, underline.
  const char* const kBack[] = {
      "C1\tnumber\t20.0\tGeneral\t400\t",
      "C2\txldate\t39575.0\tdd/mm/yyyy\t400\t",
      "C3\tnumber\t50.0\tGeneral\t400\t",
      "C4\tnumber\t300.0\tGeneral\t400\t",
      "C5\tnumber\t2.0\tGeneral\t400\t",
      "C6\terror\t7\tGeneral\t400\t",
      "C7\tnumber\t5.0\tGeneral\t400\t",
      "D1\terror\t42\tGeneral\t400\t",
      "D2\terror\t7\tGeneral\t400\t",
      "D3\ttext\t'Under'\tGeneral\t400\t32767\t0000\t1",
      "D4\ttext\t'Twice'\tGeneral\t400\t32767\t0000\t2",
      "D5\ttext\t'Red'\tGeneral\t400\t10\t0000\t0",
  };
  struct TCase {
    const char* name;
    std::function<void(TSheetGridData&)> read;
    std::function<std::vector<std::u16string>(TSheetGridData&, const fs::path& written)> write;
    std::vector<std::u16string> keptAsValues;
  } const cases[] = {
      {"workbook import, new file",
       [](TSheetGridData& g) {
         TSheetGridExcelImport in(&g);
         in.ImportOptions().Formulas = false;
         in.Import(rtl::Utf8ToUtf16(RealFormulas().string()), u"Formulas");
       },
       [](TSheetGridData& g, const fs::path& written) {
         TSheetGridExcelIO out(&g);
         out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Formulas");
         return out.FormulasKeptAsValues;
       },
       {u"C1", u"C2", u"C3", u"C4", u"C7"}},
      {"grid IO import, into the same workbook",
       [](TSheetGridData& g) {
         TSheetGridExcelIO in(&g);
         in.Options().ImportCellProperties = true;
         in.XLSImport(rtl::Utf8ToUtf16(RealFormulas().string()), u"Formulas");
       },
       [](TSheetGridData& g, const fs::path& written) {
         fs::copy_file(RealFormulas(), written);
         TSheetGridExcelIO out(&g);
         out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Formulas", 1, 1, InsertInSheet_Clear);
         return out.FormulasKeptAsValues;
       },
       {}},
      {"workbook import, into the same workbook",
       [](TSheetGridData& g) {
         TSheetGridExcelImport in(&g);
         in.ImportOptions().Formulas = false;
         in.Import(rtl::Utf8ToUtf16(RealFormulas().string()), u"Formulas");
       },
       [](TSheetGridData& g, const fs::path& written) {
         fs::copy_file(RealFormulas(), written);
         TSheetGridExcelIO out(&g);
         out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Formulas", 1, 1, InsertInSheet_Clear);
         return out.FormulasKeptAsValues;
       },
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("real" + std::to_string(&c - cases));
    TSheetGridData g;
    c.read(g);
    const fs::path written = dir.path / "saved.xls";
    EXPECT_EQ(c.write(g, written), c.keptAsValues);
    const std::string back = XlrdValues(written, "Formulas");
    for (const char* line : kBack)
      EXPECT_NE(back.find(std::string("\n") + line), std::string::npos) << line << "\n" << back;
    for (int32_t row = 1; row <= 7; ++row) {
      const std::u16string cell = u"C" + rtl::Utf8ToUtf16(std::to_string(row));
      const bool asValue =
          std::find(c.keptAsValues.begin(), c.keptAsValues.end(), cell) != c.keptAsValues.end();
      EXPECT_EQ(rtl::Utf16ToUtf8(FormulaOf(written, row, 3)),
                asValue ? std::string() : rtl::Utf16ToUtf8(FormulaOf(RealFormulas(), row, 3)))
          << "C" << row;
    }
    // Into the workbook: the other sheet's formula still reads the cell of the sheet written.
    if (c.keptAsValues.empty()) {
      EXPECT_EQ(rtl::Utf16ToUtf8(FormulaOf(written, 1, 1, u"Other")), "=Formulas!B2*2");
    }
  }
}

// Data tables of a workbook read into the grid and written back into it without an edit stay data tables:
// the sheet's formula texts equal the grid's, one input (a column input) and two inputs alike
// (44958.xls: E4:G9 over the column input B5; E4:H9 over the row input B7 and the column input B5).
TEST(GridKeepValues, DataTablesWrittenIntoTheirWorkbookStayTables) {
  const fs::path source = fs::path(TESS_FIXTURES_DIR) / "real/poi/test-data/spreadsheet/44958.xls";
  struct TCase {
    const char16_t* sheet;
    const char* text;
  } const cases[] = {{u"OneVariable Table Completed", "{=TABLE(,B5)}"},
                     {u"TwoVariable Table Example", "{=TABLE(B7,B5)}"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.sheet));
    ASSERT_EQ(rtl::Utf16ToUtf8(FormulaOf(source, 4, 5, c.sheet)), c.text);
    TempDir dir("tables");
    const fs::path written = dir.path / "tables.xls";
    fs::copy_file(source, written);
    TSheetGridData g;
    TSheetGridExcelImport in(&g);
    in.ImportOptions().Formulas = false;
    in.Import(rtl::Utf8ToUtf16(source.string()), c.sheet);
    TSheetGridExcelIO out(&g);
    out.XLSExport(rtl::Utf8ToUtf16(written.string()), c.sheet, 1, 1, InsertInSheet_Clear);
    EXPECT_TRUE(out.FormulasKeptAsValues.empty()) << rtl::Utf16ToUtf8(out.FormulasKeptAsValues.front());
    for (const auto& [row, col] : {std::pair{4, 5}, std::pair{5, 6}, std::pair{9, 7}})
      EXPECT_EQ(rtl::Utf16ToUtf8(FormulaOf(written, row, col, c.sheet)), c.text) << row << "," << col;
  }
}

// Typed dates are read in the order of the cell's date format, with its separator.
// A number typed over a cell with a number format shows through that format, as the cells read with
// it do, and is written back as that number with the format; other typing is left as typed.
TEST(GridKeepValues, ATypedNumberShowsThroughTheCellsFormat) {
  TSheetGridData g;
  ImportValues(g);
  struct TCase {
    int row;
    const char16_t* typed;
    bool formatted;
    const char16_t* shown;
  } const cases[] = {
      {17, u"2500.5", true, u"2,500.50"},  // #,##0.00
      {6, u" -3 ", true, u"-3.00"},        // #,##0.00, blanks around the number
      {7, u"39546", true, u"08/04/2008"},  // dd/mm/yyyy: the number is a date
      {14, u"2.5", true, u"2.50"},         // a formula of format 0.00 typed over
      {1, u"2500.5", false, u"2500.5"},    // General: as typed
      {12, u"8", false, u"8"},             // a text of the General format
      {4, u"abc", false, u"abc"},          // 0.0, not a number
      {4, u"1,5e", false, u"1,5e"},        // 0.0, not a number
      {9, u"", false, u""},                // emptied
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.typed));
    g.SetCells(1, c.row, c.typed);
    EXPECT_EQ(ShowTypedNumberFormatted(g, 1, c.row), c.formatted);
    EXPECT_EQ(g.Cells(1, c.row), c.shown);
    // A formatted number counts as a number of the workbook (fitted as one, written from its source).
    EXPECT_EQ(g.ShowsReadNumber(1, c.row), c.formatted);
    EXPECT_EQ(g.Unchanged(1, c.row), c.formatted);
  }
  EXPECT_FALSE(ShowTypedNumberFormatted(g, 3, 30));  // no cell there
  const std::optional<sheetgrid::TCellSource> s = g.Source(1, 14);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->Kind, sheetgrid::TCellSource::skNumber);
  EXPECT_EQ(s->Number, 2.5);
  EXPECT_TRUE(s->Formula.empty());
  EXPECT_EQ(s->NumberFormat, u"0.00");

  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  TempDir dir("typed_number");
  const fs::path written = dir.path / "typed.xls";
  TSheetGridExcelIO out(&g);
  out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Values");
  const std::string back = XlrdValues(written, "Values");
  for (const char* line :
       {"A17\tnumber\t2500.5\t#,##0.00\t", "A6\tnumber\t-3.0\t#,##0.00\t",
        "A7\txldate\t39546.0\tdd/mm/yyyy\t", "A14\tnumber\t2.5\t0.00\t", "A1\tnumber\t2500.5\tGeneral\t"})
    EXPECT_NE(back.find(std::string("\n") + line), std::string::npos) << line << "\n" << back;
}

// ---- Fault: text typed into a cell that held a number showed right-aligned, as the number had
// (General alignment resolved once, when the sheet was read) ----

// A cell of the General alignment is aligned as what is typed into it: a text on the left, a number on
// the right. A cell the user aligned keeps that. A save writes the General alignment still.
TEST(GridKeepValues, ACellOfTheGeneralAlignmentIsAlignedAsWhatIsTypedIntoIt) {
  using sheetgrid::TTextAlign;
  TSheetGridData g;
  ImportValues(g);
  struct TCase {
    int row;
    const char16_t* typed;
    TTextAlign before, after;
    bool userAligned;  // the user centred the cell before typing
  } const cases[] = {
      {1, u"TEXTLONGER", TTextAlign::Trailing, TTextAlign::Leading, false},  // a number, General
      {12, u"42", TTextAlign::Leading, TTextAlign::Trailing, false},         // the text "007"
      {6, u"2500.5", TTextAlign::Trailing, TTextAlign::Trailing, false},     // #,##0.00, formatted
      {6, u"abc", TTextAlign::Trailing, TTextAlign::Leading, false},
      {15, u"more", TTextAlign::Leading, TTextAlign::Leading, false},
      {2, u"text", TTextAlign::Center, TTextAlign::Center, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.typed));
    if (c.userAligned) {
      sheetgrid::TCellStyle style = g.Style(1, c.row);
      style.HorzAlignment = TTextAlign::Center;
      g.SetStyle(1, c.row, style);
    }
    EXPECT_EQ(g.Style(1, c.row).HorzAlignment, c.before);
    g.SetCells(1, c.row, c.typed);
    ShowTypedNumberFormatted(g, 1, c.row);
    AlignTypedCell(g, 1, c.row);
    EXPECT_EQ(g.Style(1, c.row).HorzAlignment, c.after);
  }
  AlignTypedCell(g, 3, 30);  // no cell there: nothing happens

  if (!GridKeepValuesHaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is missing");
  TempDir dir("typed_alignment");
  const fs::path written = dir.path / "typed.xls";
  TSheetGridExcelIO out(&g);
  out.XLSExport(rtl::Utf8ToUtf16(written.string()), u"Values");
  const std::string script =
      "import sys, xlrd\n"
      "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
      "s = b.sheet_by_name('Values')\n"
      "print(' '.join('A%d=%r:%d' % (r + 1, s.cell_value(r, 0), b.xf_list[s.cell_xf_index(r, "
      "0)].alignment.hor_align)"
      " for r in (0, 11, 5, 14, 1)))\n";
  const std::string back =
      RunAndRead("/usr/bin/python3 -c " + ShellQuote(script) + " " + ShellQuote(written.string()) + " 2>&1");
  // General (0) where the file had it; the centred cell centred (2).
  EXPECT_EQ(back, "A1='TEXTLONGER':0 A12=42.0:0 A6='abc':0 A15='more':0 A2='text':2\n") << back;
}

TEST(GridKeepValues, TypedDateFollowsTheCellsFormat) {
  struct TCase {
    const char16_t* text;
    const char16_t* format;
    double value;
  } const cases[] = {
      {u"07/04/2008", u"dd/mm/yyyy", 39545},
      {u"04/07/2008", u"mm/dd/yyyy", 39545},
      {u"2008-04-07", u"yyyy-mm-dd", 39545},
      {u"07.04.2008", u"dd.mm.yyyy", 39545},
  };
  for (const TCase& c : cases) {
    rtl::TDateTime v = 0;
    std::u16string fmt;
    bool hasDate = false, hasTime = false;
    ASSERT_TRUE(xls_compact::TryParseCellDate(c.text, v, fmt, hasDate, hasTime, c.format, {}))
        << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(v, c.value) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(fmt, c.format);
  }
  EXPECT_TRUE(xls_compact::IsDateNumberFormat(u"dd/mm/yyyy"));
  EXPECT_TRUE(xls_compact::IsDateNumberFormat(u"[$-409]mmm-yy"));
  EXPECT_FALSE(xls_compact::IsDateNumberFormat(u"#,##0.00"));
  EXPECT_FALSE(xls_compact::IsDateNumberFormat(u"\"day\" 0"));
  EXPECT_FALSE(xls_compact::IsDateNumberFormat(u"h:mm"));
}

}  // namespace
}  // namespace grid_excel
