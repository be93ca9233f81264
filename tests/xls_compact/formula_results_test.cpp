// The results formulas carry in a written workbook: each kind of cached result is written so that
// python3-xlrd opens the file and reads the result, and LibreOffice reads the formula and its value.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/files.h"
#include "platform/rtl/unicode.h"
#include "platform/rtl/variant.h"
#include "tests/support/biff_records.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/ole2_file.h"
#include "xls_compact/vocabulary/record_ids.h"
#include "xls_compact/workbook.h"
#include "xls_compact/xls_file.h"
#include "xls_compact/xls_stream.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using tess_test::ShellQuote;

bool HaveXlrd() { return std::system("/usr/bin/python3 -c 'import xlrd' >/dev/null 2>&1") == 0; }
bool HaveOffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Each cell of the first sheet as "CELL ctype value" (xlrd's cell types: 1 text, 2 number, 4 Boolean,
// 5 error), one a line; or what xlrd said when it refused the file.
std::string XlrdCells(const std::string& file) {
  int code = -1;
  const std::string out = tess_test::RunPython(
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "  for c in range(s.ncols):\n"
      "    x = s.cell(r, c)\n"
      "    if x.ctype: print(xlrd.cellname(r, c), x.ctype, repr(x.value))\n",
      {file}, &code);
  return code == 0 ? out : "refused: " + out;
}

// The formula cell's kind of cached result, and what the readers find in it.
struct TResultCase {
  const char* Name;
  const char16_t* Formula;
  bool HasResult;
  rtl::Variant Result;
  const char* Xlrd;        // the formula cell B1 as XlrdCells prints it
  const char* OfficeLine;  // the formula cell B1 as lo_formulas.py prints it (file name aside)
};

const TResultCase kResults[] = {
    {"empty_text", u"=IF(A1=1,\"\",\"x\")", true, rtl::Variant::FromString(u""), "B1 1 ''",
     "Sheet1\tB1\t=IF(A1=1,\"\",\"x\")\t\t"},
    {"text", u"=IF(A1=1,\"yes\",\"x\")", true, rtl::Variant::FromString(u"yes"), "B1 1 'yes'",
     "Sheet1\tB1\t=IF(A1=1,\"yes\",\"x\")\t\tyes"},
    {"boolean", u"=A1=1", true, rtl::Variant::FromBoolean(true), "B1 4 1", "Sheet1\tB1\t=A1=1\t\t1"},
    {"error", u"=1/0", true, rtl::Variant(), "B1 5 7", "Sheet1\tB1\t=1/0\t\t#DIV/0!"},
    {"number", u"=A1*2.5", true, rtl::Variant::FromDouble(2.5), "B1 2 2.5", "Sheet1\tB1\t=A1*2.5\t\t2.5"},
    {"none", u"=A1+1", false, rtl::Variant(), "B1 2 0.0", "Sheet1\tB1\t=A1+1\t\t2"},
};

// A workbook of one formula beside the value 1 in A1, with the case's cached result.
void WriteResultBook(const TResultCase& c, const std::string& file) {
  TXLSFile xls;
  xls.Connect();
  xls.NewFile(1);
  xls.SetCellValue(1, 1, rtl::Variant::FromDouble(1));
  if (std::string(c.Name) == "error")
    xls.SetCellError(1, 2, c.Formula, u"#DIV/0!");
  else if (c.HasResult)
    xls.SetCellFormulaX(1, 2, c.Formula, c.Result);
  else
    xls.SetCellFormula(1, 2, c.Formula);
  xls.Save(false, rtl::Utf8ToUtf16(file), nullptr);
}

// The workbook stream of a saved file.
std::vector<uint8_t> WorkbookStreamOf(const std::string& file) {
  const std::vector<uint8_t> bytes = rtl::ReadFileBytes(file);
  TReadOnlyMemoryStream in(bytes.data(), bytes.size());
  TOle2File ole(&in);
  ole.SelectStream(u"Workbook");
  std::vector<uint8_t> stream(static_cast<size_t>(ole.Length()));
  if (!stream.empty()) ole.ReadMem(stream.data(), static_cast<uint32_t>(stream.size()));
  return stream;
}

// Every FORMULA record whose cached result is a text is followed by the STRING record that holds the
// text; one with no text result has none.
TEST(FormulaResults, ATextResultIsFollowedByItsString) {
  const tess_test::TTempDir dir("tess_formula_results");
  for (const TResultCase& c : kResults) {
    SCOPED_TRACE(c.Name);
    const std::string file = (dir / (std::string(c.Name) + ".xls")).string();
    WriteResultBook(c, file);
    const std::vector<uint8_t> stream = WorkbookStreamOf(file);
    const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(stream);
    int formulas = 0;
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].Id != RecordId::Formula) continue;
      ++formulas;
      const bool textResult = records[i].U16(12) == 0xFFFF && records[i].Body[6] == 0;
      const bool stringFollows = i + 1 < records.size() && records[i + 1].Id == RecordId::String;
      EXPECT_EQ(stringFollows, textResult);
    }
    EXPECT_EQ(formulas, 1);
  }
}

// The stream with the body of every STRING record replaced (the sheet's positions in the globals stay
// right: the STRING records come after the sheets' BOFs, and the workbook has one sheet).
std::vector<uint8_t> WithStringBodies(const std::vector<uint8_t>& stream, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  for (const tess_test::BiffRecord& r : tess_test::BiffRecords(stream)) {
    const std::span<const uint8_t> b = r.Id == RecordId::String ? std::span<const uint8_t>(body) : r.Body;
    out.push_back(static_cast<uint8_t>(r.Id));
    out.push_back(static_cast<uint8_t>(r.Id >> 8));
    out.push_back(static_cast<uint8_t>(b.size()));
    out.push_back(static_cast<uint8_t>(b.size() >> 8));
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A file may hold a text result whose STRING record is empty: saved again, the formula keeps a STRING
// record after it, and xlrd opens the file.
TEST(FormulaResults, AnEmptyTextReadFromAFileKeepsItsString) {
  TWorkbook made;
  made.NewFile();
  TCellList& cells = made.WorkSheet(0)->CellList();
  cells.SetValueX2(0, 0, TXlsVariant::FromDouble(2), -1, nullptr, false);
  TCellFormulas(cells).AssignFormulaX(0, 1, u"=IF(A1=1,\"x\",\"\")", TXlsVariant::FromText(u"x"), -1, false);
  const std::vector<uint8_t> read = WithStringBodies(made.SaveWorkbookStream(), {0, 0, 0});
  TWorkbook wb;
  wb.LoadFromWorkbookStream(read);
  int xf = 0;
  bool isFormula = false;
  EXPECT_EQ(wb.WorkSheet(0)->CellList().GetValueX2(0, 1, xf, isFormula, nullptr), TXlsVariant::FromText(u""));
  EXPECT_TRUE(isFormula);
  const std::vector<uint8_t> saved = wb.SaveWorkbookStream();
  const std::vector<tess_test::BiffRecord> records = tess_test::BiffRecords(saved);
  bool seen = false;
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].Id != RecordId::Formula) continue;
    seen = true;
    ASSERT_LT(i + 1, records.size());
    EXPECT_EQ(records[i + 1].Id, RecordId::String);
    EXPECT_EQ(std::vector<uint8_t>(records[i + 1].Body.begin(), records[i + 1].Body.end()),
              (std::vector<uint8_t>{0, 0, 0}));
  }
  EXPECT_TRUE(seen);
  if (!HaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is not installed");
  const tess_test::TTempDir dir("tess_formula_results_read");
  const std::string file = (dir / "read.xls").string();
  wb.SaveToFile(file);
  EXPECT_EQ(XlrdCells(file), "A1 2 2.0\nB1 1 ''\n");
}

TEST(FormulaResultsOracles, XlrdReadsEveryKindOfCachedResult) {
  if (!HaveXlrd()) TESS_SKIP_UNLESS_CI("python3-xlrd is not installed");
  const tess_test::TTempDir dir("tess_formula_results_xlrd");
  for (const TResultCase& c : kResults) {
    SCOPED_TRACE(c.Name);
    const std::string file = (dir / (std::string(c.Name) + ".xls")).string();
    WriteResultBook(c, file);
    EXPECT_EQ(XlrdCells(file), std::string("A1 2 1.0\n") + c.Xlrd + "\n");
  }
}

TEST(FormulaResultsOracles, LibreOfficeReadsEveryKindOfCachedResult) {
  if (!HaveOffice()) TESS_SKIP_UNLESS_CI("LibreOffice is not installed");
  const tess_test::TTempDir dir("tess_formula_results_lo");
  std::string files;
  for (const TResultCase& c : kResults) {
    const std::string file = (dir / (std::string(c.Name) + ".xls")).string();
    WriteResultBook(c, file);
    files += " " + ShellQuote(file);
  }
  int code = -1;
  const std::string out = tess_test::RunAndRead(
      "/usr/bin/python3 " + ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/lo_formulas.py") +
          " " + ShellQuote((dir / "work").string()) + files + " 2>&1",
      &code);
  ASSERT_EQ(code, 0) << out;
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  for (const TResultCase& c : kResults) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(lines.count(std::string(c.Name) + ".xls\t" + c.OfficeLine)) << out;
  }
}

}  // namespace
}  // namespace xls_compact
