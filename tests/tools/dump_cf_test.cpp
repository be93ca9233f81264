// Conditional-format lines of the dump: LibreOffice's cf.xlsx and cf.xls, written from one sheet by
// tests/fixtures/styles/make_cf.py, dump as their committed goldens, and the rules BIFF8 holds (cell
// value and expression rules) read alike from both.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace {

std::string DumpOf(const std::string& args) {
  return tess_test::RunAndRead(std::string(TESS_DUMP) + " " + args + " 2>&1");
}

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(line);
  while (std::getline(in, item, sep)) out.push_back(item);
  return out;
}

// The cell-value and expression rules of a dump: ranges, kind, operator, formulas, the font parts
// the format turns on, the fill. Priorities and stop-if-true are left out: the two formats differ there
// by their own rules (xlsx priorities as written, BIFF8 rules stop by default).
std::set<std::string> HeldByBiff8(const std::string& dump) {
  std::set<std::string> out;
  std::istringstream in(dump);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Split(line, '\t');
    if (f.size() < 10 || f[0] != "cf" || (f[4] != "cellIs" && f[4] != "expression")) continue;
    std::string op;
    for (const std::string& p : Split(f[5], ' '))
      if (p.rfind("op=", 0) == 0) op = p;
    std::string font;
    for (const std::string& w : Split(f[8], ' '))
      if (w.rfind("not", 0) != 0) font += w + " ";
    out.insert(f[2] + "|" + f[4] + "|" + op + "|" + f[6] + "|" + f[7] + "|" + font + "|" + f[9]);
  }
  return out;
}

TEST(DumpTool, ConditionalFormatsOfCfXlsxAndCfXls) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/";
  const std::string xlsx = DumpOf("--parts cf " + dir + "cf.xlsx");
  const std::string xls = DumpOf("--parts cf " + dir + "cf.xls");
  EXPECT_EQ(xlsx, tess_test::ReadText(dir + "cf_xlsx_dump.txt"));
  EXPECT_EQ(xls, tess_test::ReadText(dir + "cf_xls_dump.txt"));
  // LibreOffice writes the text, top-10 and average rules to .xls as plain CF records holding only a
  // constant, so the .xls has more expression rules; each cell-value and expression rule of the xlsx
  // is among them.
  const std::set<std::string> a = HeldByBiff8(xlsx), b = HeldByBiff8(xls);
  EXPECT_EQ(a.size(), 2u);
  for (const std::string& rule : a) EXPECT_TRUE(b.count(rule)) << rule;
}

}  // namespace
