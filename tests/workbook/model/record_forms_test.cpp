// Records in the forms real files hold them, read through the file object like their usual forms:
// FORMULA and ARRAY records under the ids of older versions inside a BIFF8 stream, and array constants
// whose values are short texts. The cells' values are the ones python3-xlrd reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/utf8_text.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using tess_test::U8;
std::string RecordFormsFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}

// Every cell of the first sheet as "A1=value" lines, rows then columns: numbers with up to 15
// significant digits, texts as they stand.
std::string RecordFormsCells(TXlsFile& xls) {
  xls.SetActiveSheet(1);
  std::string out;
  for (int32_t row = 1; row <= xls.GetRowCount(); ++row)
    for (int32_t col = 1; col <= 10; ++col) {
      TCellValue v = xls.GetCellValue(row, col);
      if (v.IsFormula()) v = TCellValue::FromFormulaValue(v.AsFormula().Result);
      if (v.IsEmpty()) continue;
      std::string text;
      if (v.IsNumber()) {
        char number[32];
        std::snprintf(number, sizeof number, "%.15g", v.AsNumber());
        text = number;
      } else {
        text = U8(v.ToString());
      }
      out += std::string(1, static_cast<char>('A' + col - 1)) + std::to_string(row) + "=" + text + "\n";
    }
  return out;
}

// The same lines as python3-xlrd reads the file; empty when xlrd cannot run.
std::string XlrdCells(const std::string& file) {
  const std::string script =
      "import sys, xlrd\n"
      "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
      "for r in range(s.nrows):\n"
      "    for c in range(min(s.ncols, 10)):\n"
      "        v = s.cell_value(r, c)\n"
      "        if v == '': continue\n"
      "        t = ('%.15g' % v) if isinstance(v, float) else str(v)\n"
      "        print('%s%d=%s' % (chr(65 + c), r + 1, t))\n";
  int code = -1;
  const std::string out =
      tess_test::RunAndRead("PYTHONIOENCODING=utf-8 /usr/bin/python3 -c " + tess_test::ShellQuote(script) +
                                " " + tess_test::ShellQuote(file) + " 2>/dev/null",
                            &code);
  return code == 0 ? out : std::string();
}

struct TFormulaCell {
  int32_t Row, Col;
  const char16_t* Text;
};

void ExpectFormulas(TXlsFile& xls, const std::vector<TFormulaCell>& cells) {
  xls.SetActiveSheet(1);
  for (const TFormulaCell& c : cells) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col));
    const TCellValue v = xls.GetCellValue(c.Row, c.Col);
    ASSERT_TRUE(v.IsFormula());
    EXPECT_EQ(U8(v.AsFormula().Text), U8(c.Text));
  }
}

struct TTraceCount {
  TTraceCount() {
    SetErrorTraceHandler([this](void*, const TVadiDazErrorInfo&) { ++Reports; }, nullptr);
  }
  ~TTraceCount() { SetErrorTraceHandler(nullptr, nullptr); }
  int Reports = 0;
};

// formula_old_ids.xls: every FORMULA under the id 0x0406 and the ARRAY under 0x0021 (as written by
// older versions); read strictly, with nothing to report.
TEST(RecordForms, FormulasAndArraysUnderTheIdsOfOlderVersions) {
  const std::string file = RecordFormsFixture("formula_old_ids.xls");
  TTraceCount trace;
  TXlsFile xls;
  xls.Open(file);
  ExpectFormulas(xls, {{4, 1, u"=SUM(A2:A3)"},
                       {4, 2, u"=MAX(B2:B3)"},
                       {4, 3, u"=MAX(C2:C3)"},
                       {2, 5, u"{=A2:A3*10}"},
                       {3, 5, u"{=A2:A3*10}"}});
  const std::string ours = RecordFormsCells(xls);
  EXPECT_EQ(
      ours,
      "A1=count\nB1=rank\nC1=day\nA2=1\nB2=2\nC2=38353\nE2=10\nA3=2\nB3=1\nC3=38001\nE3=20\nA4=3\nB4=2\n"
      "C4=38353\n");
  EXPECT_EQ(trace.Reports, 0);
  const std::string xlrd = XlrdCells(file);
  if (xlrd.empty()) TESS_SKIP_UNLESS_CI("python3-xlrd is not available");
  EXPECT_EQ(ours, xlrd);
}

// formula_string_array.xls (LibreOffice): array constants of texts of one or two characters, shorter
// than a number's nine bytes, keep their formulas.
TEST(RecordForms, ArrayConstantsOfShortTexts) {
  const std::string file = RecordFormsFixture("formula_string_array.xls");
  TTraceCount trace;
  TXlsFile xls;
  xls.Open(file);
  const char16_t* array = u"{={\"a\",\"b\",\"c\";\"d\",\"e\",\"f\"}}";
  ExpectFormulas(xls, {{1, 1, array},
                       {1, 3, array},
                       {2, 2, array},
                       {1, 4, u"=INDEX({\"a\",\"b\",\"c\";\"d\",\"e\",\"f\"},2,3)"},
                       {1, 5, u"=INDEX({\"x\";\"yy\"},2,1)"}});
  EXPECT_EQ(trace.Reports, 0);
  const std::string ours = RecordFormsCells(xls);
  const std::string xlrd = XlrdCells(file);
  if (xlrd.empty()) TESS_SKIP_UNLESS_CI("python3-xlrd is not available");
  EXPECT_EQ(ours, xlrd);
}

}  // namespace
}  // namespace workbook
