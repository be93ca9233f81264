/*
 * Checks the table of workbook functions and commands from two sides: row by row against its
 * tab-separated listing, and against values written out by hand for chosen entries. The first test
 * asks the generator script whether its output is current; the second parses the listing and
 * requires each row to be found by id with equal columns. The remaining tests pin down lookups,
 * parameter classes, prefixed names and placeholder entries, and need no setup of their own.
 */
#include "workbook/formulas/function_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

// Each byte becomes one UTF-16 unit, so this is right for ASCII text only.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// ReadTable fills this by position, so the field order must match its initializer; the columns of
// the listing come in another order.
struct Row {
  std::string kind, name, params;
  int id, min, max, ret;
  bool isVolatile, keeps, fxls, fxlsx, xlws, supported;
};

// A file that can't be opened gives no rows and no error here; the row count asserted by the
// caller catches it.
std::vector<Row> ReadTable() {
  std::ifstream in(std::string(TESS_SOURCE_DIR) + "/workbook/formulas/function_table.tsv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    // getline yields no field after a trailing tab, so a line whose last column is empty splits
    // into 12 fields and is reported as bad.
    if (f.size() != 13) {
      ADD_FAILURE() << "bad row: " << line;
      continue;
    }
    rows.push_back({f[0], f[2], f[7], std::stoi(f[1]), std::stoi(f[3]), std::stoi(f[4]), std::stoi(f[6]),
                    f[5] == "1", f[8] == "1", f[9] == "1", f[10] == "1", f[11] == "1", f[12] == "1"});
  }
  return rows;
}

}  // namespace

TEST(FunctionTable, GeneratedFilesMatchTheList) {
  const std::string command =
      "/usr/bin/python3 '" + std::string(TESS_SOURCE_DIR) + "/workbook/formulas/function_table.py' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "function_table.inc/.tsv are stale: run function_table.py";
}

TEST(FunctionTable, EveryListedFunctionResolvesWithItsColumns) {
  const std::vector<Row> rows = ReadTable();
  ASSERT_EQ(rows.size(), 470u + 396u);
  int functions = 0, commands = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    bool found = false;
    const TCellFunctionData* byId = TXlsFunction::TryFindById(r.id, found);
    ASSERT_TRUE(found);
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->Name, Widen(r.name));
    if (r.kind == "function") {
      ++functions;
      // Pointers are compared, not contents: both lookups must lead to the same entry.
      EXPECT_EQ(TXlsFunction::FindByName(Widen(r.name)), byId);
    } else {
      ++commands;
      // Compared with the entry instead of null, which leaves room for a function that shares a
      // command's name.
      EXPECT_EQ(TXlsFunction::FindByName(Widen(r.name)) == byId, false) << "commands are not found by name";
    }
    EXPECT_EQ(byId->Id, r.id);
    EXPECT_EQ(byId->MinArgCount, r.min);
    EXPECT_EQ(byId->MaxArgCount, r.max);
    EXPECT_EQ(byId->IsVolatile, r.isVolatile);
    EXPECT_EQ(byId->ReturnClass, r.ret);
    EXPECT_EQ(byId->ParamClasses, Widen(r.params));
    EXPECT_EQ(byId->KeepsArrayArgs, r.keeps);
    EXPECT_EQ(byId->FutureInXls, r.fxls);
    EXPECT_EQ(byId->FutureInXlsx, r.fxlsx);
    EXPECT_EQ(byId->FutureXlws, r.xlws);
    EXPECT_EQ(byId->HasCalculation, r.supported);
  }
  // Counted by kind because the total of 866 would stay the same if a row changed from function to
  // command.
  EXPECT_EQ(functions, 470);
  EXPECT_EQ(commands, 396);
  EXPECT_EQ(TXlsFunction::NameCount(), 470);
  EXPECT_EQ(TXlsFunction::CommandCount(), 396);
}

TEST(FunctionTable, LookupsByName) {
  const TCellFunctionData* sum = TXlsFunction::FindByName(u"SUM");
  ASSERT_NE(sum, nullptr);
  EXPECT_EQ(sum->Id, 4);
  EXPECT_EQ(sum->MinArgCount, 0);
  EXPECT_EQ(sum->MaxArgCount, 255);
  EXPECT_EQ(sum->ParamClasses, u"R");
  EXPECT_EQ(TXlsFunction::FindByName(u"sum"), nullptr);
  EXPECT_EQ(TXlsFunction::FindByName(u"_xlfn.IFS"), nullptr);
  ASSERT_NE(TXlsFunction::FindByName(u"IFS"), nullptr);
  EXPECT_EQ(TXlsFunction::FindByName(u"IFS")->Id, 600);
  EXPECT_EQ(TXlsFunction::FindByName(u"LET")->MaxArgCount, 253);
  EXPECT_EQ(TXlsFunction::FindByName(u"CALL")->MaxArgCount, 32);
  EXPECT_EQ(TXlsFunction::FindByName(u"USER.DEFINED")->Id, 255);
}

TEST(FunctionTable, LookupsById) {
  EXPECT_EQ(TXlsFunction::FindById(32768)->Name, u"BEEP");
  EXPECT_EQ(TXlsFunction::FindById(0x8000 + 95)->Name, u"WORKSPACE ");
  EXPECT_EQ(TXlsFunction::FindById(0x8000 + 324)->Name, u"VBAActivate");
  // Starts as true so that the check below proves a miss resets it.
  bool found = true;
  EXPECT_EQ(TXlsFunction::TryFindById(-1, found), nullptr);
  EXPECT_FALSE(found);
  // 103 and 577 lie within 0 to 767 yet have no entry, and 32786 is 0x8000 + 18, a gap in the
  // upper range. Gaps and out-of-range ids end in the same error code.
  for (int id : {32786, 103, 768, -5, 577, 70000}) {
    SCOPED_TRACE(id);
    try {
      TXlsFunction::FindById(id);
      ADD_FAILURE() << "no error";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 5);
    }
  }
  try {
    TXlsFunction::FindById(768);
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.Message(), u"Invalid value for parameter \"Function id\": 768 is not on the range 0 - 767");
  }
}

TEST(FunctionTable, ParameterClasses) {
  // Position i of classes is the expected result for argument i. SUMIFS gives 1 and then repeats
  // 1, 0; PI, which takes no arguments, still answers 0 for positions 0 and 1.
  struct Case {
    const char16_t* name;
    std::vector<int> classes;
  } cases[] = {
      {u"SUMIFS", {1, 1, 0, 1, 0, 1, 0}},
      {u"COUNTIFS", {1, 0, 1, 0}},
      {u"IF", {0, 1, 1, 1, 1, 1, 1, 1}},
      {u"SIN", {0, 0, 0, 0}},
      {u"SORTBY", {2, 2, 2, 2, 2}},
      {u"IFS", {0, 1, 0, 1, 0, 1}},
      {u"PI", {0, 0}},
      {u"XLOOKUP", {0, 2, 2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const TCellFunctionData* d = TXlsFunction::FindByName(c.name);
    ASSERT_NE(d, nullptr);
    for (size_t i = 0; i < c.classes.size(); ++i)
      EXPECT_EQ(d->GetParamClass(static_cast<int32_t>(i)), c.classes[i])
          << rtl::Utf16ToUtf8(c.name) << " " << i;
  }
}

TEST(FunctionTable, PrefixedNames) {
  EXPECT_EQ(TXlsFunction::FindByName(u"FILTER")->GetPrefixedName(), u"_xlfn._xlws.FILTER");
  EXPECT_EQ(TXlsFunction::FindByName(u"SORT")->GetPrefixedName(), u"_xlfn._xlws.SORT");
  EXPECT_EQ(TXlsFunction::FindByName(u"IFERROR")->GetPrefixedName(), u"_xlfn.IFERROR");
  EXPECT_EQ(TXlsFunction::FindByName(u"CONCAT")->GetPrefixedName(), u"_xlfn.CONCAT");
  EXPECT_EQ(TXlsFunction::FindByName(u"SUM")->GetPrefixedName(), u"");
  // IFERROR has a prefixed name though this flag is false, so a non-empty prefixed name doesn't
  // imply FutureInXlsx.
  EXPECT_FALSE(TXlsFunction::FindByName(u"IFERROR")->FutureInXlsx);
  EXPECT_TRUE(TXlsFunction::FindByName(u"CONCAT")->FutureInXlsx);
}

TEST(FunctionTable, PlaceholdersAreMadeOncePerId) {
  const TCellFunctionData* a = TXlsFunction::GetPlaceholderFunction(400);
  const TCellFunctionData* b = TXlsFunction::GetPlaceholderFunction(400);
  // The second call must return the first call's object, so placeholders for one id can be
  // compared by address.
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->Name, u"Unknown400");
  EXPECT_EQ(a->MinArgCount, 0);
  EXPECT_EQ(a->MaxArgCount, 255);
  EXPECT_EQ(a->ParamClasses, u"V");
  EXPECT_EQ(a->ReturnClass, 0);
  EXPECT_FALSE(a->IsVolatile);
  EXPECT_NE(TXlsFunction::GetPlaceholderFunction(401), a);
}
