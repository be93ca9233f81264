// A workbook edited through the compact engine and saved keeps every formula's stored result: the
// workbook engine and xlrd (run as a black box) read the same results from the saved file as from the
// original, and every formula is marked to be calculated again when a spreadsheet opens the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/grid_excel/always_calculate.h"
#include "tests/support/shell.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/messages.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/xls_file.h"

namespace grid_excel {
namespace {

namespace fs = std::filesystem;

using tess_test::RunAndRead;
using tess_test::ShellQuote;

// The cached result of every formula cell as the workbook engine reads it, keyed "sheet!row,col".
std::map<std::string, std::string> FormulaResults(const std::string& path) {
  workbook::TXlsFile xls;
  xls.Open(path);
  std::map<std::string, std::string> results;
  for (int32_t n = 1; n <= xls.SheetCount(); ++n) {
    const workbook::TCellList& cells = workbook::TXlsFileInternals::GetSheet(xls, n).Cells;
    for (int32_t r = 0; r < cells.Count(); ++r) {
      const workbook::TCellAndRowRecordList* row = cells.CellRow(r);
      for (int32_t i = 0; row && i < row->Count(); ++i) {
        const int32_t col = row->At(i).Col();
        int32_t xf = -1;
        const workbook::TCellValue v = xls.GetCellValueOnSheet(n, r + 1, col + 1, xf);
        if (!v.IsFormula()) continue;
        const workbook::TSingleFormulaValue res = v.AsFormula().Result;
        std::string text;
        if (res.IsNumber())
          text = "n:" + std::to_string(res.AsNumber());
        else if (res.IsString())
          text = "s:" + rtl::Utf16ToUtf8(res.AsString());
        else if (res.IsBoolean())
          text = res.AsBoolean() ? "b:1" : "b:0";
        else if (res.IsError())
          text = "e:" + rtl::Utf16ToUtf8(workbook::ErrorCodeToText(res.AsError()));
        else
          text = "other";
        results[std::to_string(n) + "!" + std::to_string(r) + "," + std::to_string(col)] = text;
      }
    }
  }
  return results;
}

TEST(CompactEditSave, OneEditKeepsEveryFormulaResult) {
  const fs::path dir = fs::temp_directory_path() / ("tess_compact_edit_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // Formulas of every result kind: numbers, texts, booleans and errors.
  const std::string cases[] = {"formula_test_names.xls", "formula_test_sjmachin.xls"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    const std::string original = std::string(TESS_FIXTURES_DIR) + "/real/xlrd/tests/samples/" + name;
    const std::string saved = (dir / name).string();
    {
      xls_compact::TXLSFile xls(nullptr, true);
      xls.OpenFile(rtl::Utf8ToUtf16(original));
      xls.SetActiveSheet(1);
      xls.SetCellValue(200, 20, rtl::Variant::FromString(u"edited"));
      ASSERT_TRUE(xls.GetInvalidateFormulas());
      xls.Save(false, rtl::Utf8ToUtf16(saved), nullptr);
    }
    const std::map<std::string, std::string> before = FormulaResults(original);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(FormulaResults(saved), before);

    const std::vector<bool> flags = AlwaysCalculateFlags(saved);
    ASSERT_EQ(flags.size(), before.size());
    for (bool f : flags) EXPECT_TRUE(f);

    // xlrd reads the same cells from both files but for the one edited cell.
    const std::string script =
        "import sys, xlrd\n"
        "def cells(p):\n"
        "  b = xlrd.open_workbook(p, logfile=open('/dev/null', 'w'))\n"
        "  return {(s.name, r, c): (s.cell(r, c).ctype, s.cell(r, c).value) for s in b.sheets()"
        " for r in range(s.nrows) for c in range(s.ncols) if s.cell(r, c).ctype not in (0, 6)}\n"
        "a, b = cells(sys.argv[1]), cells(sys.argv[2])\n"
        "for k in sorted(set(a) | set(b), key=str):\n"
        "  if a.get(k) != b.get(k): print(k[1], k[2], a.get(k), b.get(k))\n";
    const fs::path py = dir / "compare.py";
    std::ofstream(py) << script;
    EXPECT_EQ(RunAndRead("/usr/bin/python3 " + ShellQuote(py.string()) + " " + ShellQuote(original) + " " +
                         ShellQuote(saved) + " 2>&1"),
              "199 19 None (1, 'edited')\n");
  }
  fs::remove_all(dir);
}

// Rich text written into a new workbook is saved with its runs: our reader and xlrd (with the
// formatting information) read the text, where the run starts and the run's bold red font.
TEST(CompactEditSave, RichTextOfANewWorkbookKeepsItsRuns) {
  const fs::path dir = fs::temp_directory_path() / ("tess_compact_rich_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string saved = (dir / "rich.xls").string();
  int boldIndex = -1;
  {
    xls_compact::TXLSFile xls(nullptr, true);
    xls.NewFile(1);
    xls.SetActiveSheet(1);
    xls_compact::TWbFont bold = xls.GetFontList(0);
    bold.Style = xls_compact::SetOfTWbFontStyle{xls_compact::flsBold};
    bold.ColorIndex = 3;  // red (Excel index 10)
    boldIndex = xls.AddFont(bold);
    xls_compact::TXlsCellValue value;
    value.Value = rtl::Variant::FromString(u"plain bold");
    // First characters are 1-based here.
    xls.AssignCellValueX2(1, 1, value, {xls_compact::TRTFRun{7, static_cast<uint16_t>(boldIndex)}});
    xls.Save(false, rtl::Utf8ToUtf16(saved), nullptr);
  }
  ASSERT_GT(boldIndex, 4);  // a font of its own, past the four built-in ones and the unused index 4

  workbook::TXlsFile ours;
  ours.Open(saved);
  int32_t xf = -1;
  const workbook::TCellValue value = ours.GetCellValueWithXF(1, 1, xf);
  const workbook::TRichString& text = value.AsRichString();
  EXPECT_EQ(rtl::Utf16ToUtf8(text.Text()), "plain bold");
  ASSERT_EQ(text.RunCount(), 1);
  EXPECT_EQ(text.GetRun(0).FirstChar, 6);
  EXPECT_TRUE((text.GetRun(0).Font.Style & workbook::TWbFontStyle::Bold) != 0);

  const fs::path py = dir / "runs.py";
  std::ofstream(py) << "import sys, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                       "s = b.sheet_by_index(0)\n"
                       "for start, font in s.rich_text_runlist_map.get((0, 0), []):\n"
                       "  f = b.font_list[font]\n"
                       "  print(repr(s.cell_value(0, 0)), start, font, f.weight, f.colour_index)\n";
  EXPECT_EQ(RunAndRead("/usr/bin/python3 " + ShellQuote(py.string()) + " " + ShellQuote(saved) + " 2>&1"),
            "'plain bold' 6 " + std::to_string(boldIndex) + " 700 10\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace grid_excel
