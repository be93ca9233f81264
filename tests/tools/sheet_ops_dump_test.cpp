// Sheet operations (rename, insert, copy, delete) and a range move made through the dump tool's --edit
// on the real .xls and .xlsx of tests/fixtures/workbook/make_sheet_ops.py: every formula and name that
// points across the sheets is read back through the dump.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/shell.h"

namespace {

std::string SheetOpsDumpFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

// The edits go inside single quotes because they may hold spaces, as in renamesheet,1,My Data, and
// the shell must pass them as one argument. Keeping the lines in a set means tests can ask whether
// a line exists, but not where or how often.
std::set<std::string> DumpLines(const std::string& edits, const std::string& file) {
  const std::string out = tess_test::RunAndRead(std::string(TESS_DUMP) + " --parts name --edit '" + edits +
                                                "' " + SheetOpsDumpFixture(file));
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// "cell<TAB>SHEET<TAB>A1<TAB>...<TAB>FORMULA": the formula field of the cell's line ("?" without one).
std::string FormulaOf(const std::set<std::string>& lines, int sheet, const std::string& cell) {
  // The tab after the cell address ends the match there, so a search for A1 does not stop at the
  // line of A10.
  const std::string head = "cell\t" + std::to_string(sheet) + "\t" + cell + "\t";
  for (const std::string& line : lines)
    if (line.rfind(head, 0) == 0) return line.substr(line.rfind('\t') + 1);
  return "?";
}

// The numbers in both lists are positions after the edit, counted from 1; a name line with 0
// belongs to the whole workbook.
struct TSheetOpsCase {
  const char* Edit;
  std::vector<std::string> Lines;                             // whole lines the dump prints
  std::vector<std::pair<std::string, std::string>> Formulas;  // "SHEET A1", formula
};

TEST(SheetOperationsThroughTheDump, EveryReferenceFollows) {
  // Inserting at position 2 pushes Calc from 2 to 3 and Other from 3 to 4, and their local names
  // move along. Copying Calc to position 4 gives a second Local: the copy's own references turn to
  // Sheet5, while those to Data stay. Deleting Data leaves #REF! in its place.
  const TSheetOpsCase cases[] = {
      {"renamesheet,1,My Data",
       {"sheet\t1\tMy Data\tworksheet\tvisible", "name\t0\tTotal\t='My Data'!$A$1:$A$3"},
       {{"2 A1", "=SUM('My Data'!A1:A3)"}, {"2 A2", "='My Data'!A1*2"}, {"2 A5", "=Total"}}},
      {"insertsheets,0,2,1",
       {"sheet\t2\tSheet5\tworksheet\tvisible", "sheet\t3\tCalc\tworksheet\tvisible",
        "name\t3\tLocal\t=Calc!$A$1", "name\t4\tFar\t=Other!$A$1", "name\t0\tTotal\t=Data!$A$1:$A$3"},
       {{"3 A1", "=SUM(Data!A1:A3)"}, {"3 A4", "=Calc!A1+1"}}},
      {"insertsheets,2,4,1",
       {"sheet\t4\tSheet5\tworksheet\tvisible", "name\t2\tLocal\t=Calc!$A$1", "name\t4\tLocal\t=Sheet5!$A$1",
        "name\t3\tFar\t=Other!$A$1"},
       {{"4 A1", "=SUM(Data!A1:A3)"}, {"4 A4", "=Sheet5!A1+1"}, {"2 A4", "=Calc!A1+1"}}},
      {"deletesheets,1,1",
       {"sheet\t1\tCalc\tworksheet\tvisible", "name\t1\tLocal\t=Calc!$A$1", "name\t2\tFar\t=Other!$A$1"},
       {{"1 A1", "=SUM(#REF!A1:A3)"}, {"1 A4", "=Calc!A1+1"}}},
      {"move,A1:A3,1,3,0",
       {"name\t0\tTotal\t=Data!$C$1:$C$3"},
       {{"2 A1", "=SUM(Data!C1:C3)"}, {"2 A2", "=Data!C1*2"}}},
  };
  // The expectations are shared, so the two file formats must print identical lines after the same
  // edit.
  for (const char* file : {"sheet_ops.xls", "sheet_ops.xlsx"}) {
    for (const TSheetOpsCase& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.Edit);
      const std::set<std::string> lines = DumpLines(c.Edit, file);
      // An empty dump ends the whole test at once, instead of failing on the expected lines one
      // after another.
      ASSERT_FALSE(lines.empty());
      for (const std::string& line : c.Lines) EXPECT_TRUE(lines.count(line)) << line;
      for (const auto& [where, formula] : c.Formulas) {
        // Splits "2 A1" at the space into sheet number 2 and cell A1. A cell that has no line
        // gives "?", which then shows in the failure message.
        const size_t space = where.find(' ');
        EXPECT_EQ(FormulaOf(lines, std::stoi(where.substr(0, space)), where.substr(space + 1)), formula)
            << where;
      }
    }
  }
}

}  // namespace
