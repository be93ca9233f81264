/*
 * Assembles binary name records byte by byte, reads them and checks the result, then exercises the
 * list that holds the names. In the reading tests Build turns a NameBytes into bytes,
 * CreateFromBiff8 parses them and Text writes the formula back for comparison; the sheet
 * references must be in the workbook before that. The list tests start from CreateFromValues and
 * cover lookup, comments, replacement and deletion. Two numberings meet here: list positions and
 * SheetIndex count from 0, while name tokens and the record's sheet word count from 1.
 */
#include "workbook/formulas/name_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "test_workbook.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/token_operations.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

namespace {

// Little-endian, low 16 bits only: 0x0894 goes out as 94 08.
void Word(std::vector<uint8_t>& d, int v) {
  d.push_back(static_cast<uint8_t>(v & 0xFF));
  d.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Field values of one record. Texts may hold fewer than four entries, since Build writes a count
// of 0 for those left out; with Wide unset, characters must fit in one byte.
struct NameBytes {
  int Options = 0;
  int Shortcut = 0;
  std::u16string Name;
  std::vector<uint8_t> Formula;
  int SheetWord = 0;
  std::vector<std::u16string> Texts;  // custom menu, description, help topic, status bar
  bool Wide = false;

  // The header takes 14 bytes: options at 0, shortcut at 2, name count at 3, formula size at 4,
  // sheet word at 8 and the four text counts at 10. The name, the formula and the texts follow in
  // that order. Tests that damage a record rely on these offsets.
  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> d;
    Word(d, Options);
    d.push_back(static_cast<uint8_t>(Shortcut));
    // Counts characters, not bytes: a wide name of 5 has count 5 but takes 10 bytes plus its flag
    // byte.
    d.push_back(static_cast<uint8_t>(Name.size()));
    Word(d, static_cast<int>(Formula.size()));
    Word(d, 0);
    Word(d, SheetWord);
    for (size_t i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(i < Texts.size() ? Texts[i].size() : 0));
    auto chars = [&](const std::u16string& s) {
      d.push_back(Wide ? 1 : 0);
      for (char16_t c : s) {
        d.push_back(static_cast<uint8_t>(c & 0xFF));
        if (Wide) d.push_back(static_cast<uint8_t>(c >> 8));
      }
    };
    if (!Name.empty()) chars(Name);
    d.insert(d.end(), Formula.begin(), Formula.end());
    for (const auto& t : Texts)
      if (!t.empty()) chars(t);
    return d;
  }
};

// ptgArea3d (reference class) to rows r1..r2, columns c1..c2, all absolute.
std::vector<uint8_t> Area3d(int externSheet, int r1, int r2, int c1, int c2) {
  // One token byte and five words, 11 bytes in all. Rows and columns count from 0: rows 0 to 2
  // with columns 0 to 1 read as $A$1:$B$3.
  std::vector<uint8_t> d = {0x3B};
  Word(d, externSheet);
  Word(d, r1);
  Word(d, r2);
  Word(d, c1);
  Word(d, c2);
  return d;
}

std::unique_ptr<TNameRecord> Read(FakeWorkbook& wb, const NameBytes& n) {
  const std::vector<uint8_t> d = n.Build();
  return TNameRecord::CreateFromBiff8(wb, d.data(), d.size());
}

std::u16string Text(FakeWorkbook& wb, const TNameRecord& r) {
  return TFormulaConvertInternalToText::FormulaToText(r.Tokens(), -1, -1, &wb, nullptr);
}

// The position in this list is the externSheet value given to Area3d: 0 is Sheet1, 1 is My Sheet.
void AddSheetRefs(FakeWorkbook& wb) {
  wb.ExternSheets.push_back({0, u"Sheet1", u"Sheet1"});
  wb.ExternSheets.push_back({0, u"My Sheet", u"My Sheet"});
}

}  // namespace

TEST(NameRecords, ReadsNameScopeFormulaAndTexts) {
  FakeWorkbook wb;
  AddSheetRefs(wb);
  NameBytes global;
  global.Name = u"Data";
  global.Formula = Area3d(0, 0, 2, 0, 1);
  std::unique_ptr<TNameRecord> g = Read(wb, global);
  EXPECT_EQ(g->Name, u"Data");
  // Sheet word 0 means the whole workbook and reads as -1; the 3 used below reads as index 2.
  EXPECT_EQ(g->SheetIndex, -1);
  EXPECT_EQ(g->OptionFlags, 0u);
  EXPECT_EQ(g->ShortcutKey, u"");
  EXPECT_EQ(Text(wb, *g), u"=Sheet1!$A$1:$B$3");

  // A print area local to the third sheet, with a shortcut and the optional texts, wide chars.
  NameBytes local;
  // 0x20 marks a built-in name, whose text is a single code character; 0x01 is the hidden flag.
  local.Options = 0x0021;
  local.Shortcut = 'K';
  local.Name = std::u16string(1, char16_t{6});
  local.Formula = Area3d(1, 4, 9, 2, 2);
  local.SheetWord = 3;
  local.Texts = {u"Menu", u"Beschreibung \u00e9", u"", u"Status"};
  local.Wide = true;
  std::unique_ptr<TNameRecord> p = Read(wb, local);
  EXPECT_EQ(p->SheetIndex, 2);
  EXPECT_EQ(p->OptionFlags, 0x21u);
  EXPECT_TRUE(p->IsBuiltIn());
  EXPECT_EQ(p->DisplayName(), u"Print_Area");
  EXPECT_EQ(p->ShortcutKey, u"K");
  EXPECT_EQ(p->CustomMenu, u"Menu");
  EXPECT_EQ(p->Description, u"Beschreibung \u00e9");
  EXPECT_EQ(p->HelpTopic, u"");
  EXPECT_EQ(p->StatusBar, u"Status");
  EXPECT_EQ(Text(wb, *p), u"='My Sheet'!$C$5:$C$10");

  // A record that ends right after the name: empty formula, no texts.
  NameBytes bare;
  bare.Name = u"Empty";
  std::vector<uint8_t> d = bare.Build();
  std::unique_ptr<TNameRecord> e = TNameRecord::CreateFromBiff8(wb, d.data(), d.size());
  EXPECT_EQ(e->Name, u"Empty");
  EXPECT_TRUE(e->Tokens().IsEmpty());
}

TEST(NameRecords, EveryLengthIsCheckedAgainstTheData) {
  FakeWorkbook wb;
  AddSheetRefs(wb);
  NameBytes n;
  n.Name = u"Data";
  n.Formula = Area3d(0, 0, 2, 0, 1);
  n.Texts = {u"", u"Description"};
  const std::vector<uint8_t> good = n.Build();
  // The undamaged record must read, so that each failure below comes from its one change. It has
  // 42 bytes: 14 of header, 5 of name, 11 of formula and 12 of description.
  ASSERT_NO_THROW(TNameRecord::CreateFromBiff8(wb, good.data(), good.size()));
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<Case> cases;
  cases.push_back({"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 9)});
  cases.push_back({"name past the data", std::vector<uint8_t>(good.begin(), good.begin() + 16)});
  std::vector<uint8_t> longFormula = good;
  longFormula[4] = 0xFF;  // formula size 0x00FF past the data
  cases.push_back({"formula past the data", longFormula});
  cases.push_back({"optional text past the data", std::vector<uint8_t>(good.begin(), good.end() - 3)});
  std::vector<uint8_t> longName = good;
  longName[3] = 200;
  cases.push_back({"name count past the data", longName});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(TNameRecord::CreateFromBiff8(wb, c.data.data(), c.data.size()), EVadiDazXlsAdapterException);
  }
}

TEST(NameRecords, AnUnreadableFormulaKeepsTheNameWithAnEmptyFormula) {
  FakeWorkbook wb;
  AddSheetRefs(wb);
  NameBytes n;
  n.Name = u"Broken";
  n.Formula = {0x18, 0x01, 0, 0};  // an extended token that is not published
  n.Texts = {u"", u"kept"};
  const std::vector<uint8_t> d = n.Build();
  EXPECT_THROW(TNameRecord::CreateFromBiff8(wb, d.data(), d.size()), EVadiDazXlsAdapterException);

  wb.Tolerant = true;
  int reports = 0;
  SetErrorTraceHandler([](void* r, const TVadiDazErrorInfo&) { ++*static_cast<int*>(r); }, &reports);
  std::unique_ptr<TNameRecord> r = TNameRecord::CreateFromBiff8(wb, d.data(), d.size());
  // The handler holds the address of the local counter, so it is cleared before that counter goes
  // out of scope.
  SetErrorTraceHandler(nullptr, nullptr);
  EXPECT_EQ(r->Name, u"Broken");
  EXPECT_TRUE(r->Tokens().IsEmpty());
  // The text after the formula still reads, since the formula's size tells where it ends even if
  // its tokens can't be decoded.
  EXPECT_EQ(r->Description, u"kept");
  EXPECT_EQ(reports, 1);
}

TEST(NameRecords, CacheOrdersByTextThenScope) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Data", u"", 0));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Other", u"", -1));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Data", u"", 2));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"data", u"", -1));
  EXPECT_TRUE(list.Cache().IndexesValid());
  ASSERT_EQ(list.Cache().Count(), 4);
  // Names compare without case, then scope rises from -1, so the cache holds list positions 3, 0,
  // 2, 1.
  EXPECT_EQ(list.Cache().At(0)->SheetIndex, -1);
  EXPECT_EQ(list.Cache().At(1)->SheetIndex, 0);
  EXPECT_EQ(list.Cache().At(2)->SheetIndex, 2);
  EXPECT_EQ(list.Cache().At(3)->Name, u"Other");

  EXPECT_EQ(list.FindName(u"DATA", 2, true), 3);  // sheet 1 has none: the workbook-level one
  EXPECT_EQ(list.FindName(u"DATA", 2, false), -1);
  // The overload taking the text first counts sheets from 1, so 3 finds SheetIndex 2; the one
  // taking the index first counts from 0, with -1 for the workbook.
  EXPECT_EQ(list.FindName(u"data", 3, false), 2);
  EXPECT_EQ(list.FindName(0, u"Data"), 0);
  EXPECT_EQ(list.FindName(-1, u"Nothing"), -1);

  // A replacement in the middle clears the indexes; the next lookup renumbers them first.
  list.ClearNameFormula(1);
  EXPECT_FALSE(list.Cache().IndexesValid());
  EXPECT_EQ(list.FindName(-1, u"Other"), 1);
  EXPECT_TRUE(list.Cache().IndexesValid());
  EXPECT_EQ(list.GetItem(3)->ListIndex, 3);

  EXPECT_THROW(list.GetItem(4), EVadiDazXlsAdapterException);
}

TEST(NameRecords, CommentsGoToTheFirstNameWithoutOne) {
  TNameRecordList list;
  TNameCmtRecord orphan;
  orphan.Name = u"Rate";
  orphan.Comment = u"dropped";
  list.AttachComment(orphan);  // empty list: nothing happens
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Rate", u"", -1));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"A", u"", -1));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"B", u"", -1));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"rate", u"", 1));

  // Twelve header bytes, then the character counts of name and comment, then each string behind
  // its flag byte: 12 + 4 + 5 + 8 = 29 bytes.
  std::vector<uint8_t> d = {0x94, 0x08, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Word(d, 4);
  Word(d, 7);
  d.push_back(0);
  for (char c : std::string("RATE")) d.push_back(static_cast<uint8_t>(c));
  d.push_back(0);
  for (char c : std::string("Yearly!")) d.push_back(static_cast<uint8_t>(c));
  std::unique_ptr<TNameCmtRecord> c = TNameCmtRecord::Create(d.data(), d.size());
  EXPECT_EQ(c->Name, u"RATE");
  EXPECT_EQ(c->Comment, u"Yearly!");
  list.AttachComment(*c);
  EXPECT_EQ(list.GetItem(0)->Comment, u"Yearly!");
  c->Comment = u"Second";
  // The first match already has a comment, so this one goes to the sheet-level name at position 3.
  // A third finds no matching name free and is dropped.
  list.AttachComment(*c);
  EXPECT_EQ(list.GetItem(3)->Comment, u"Second");
  c->Comment = u"Third";
  list.AttachComment(*c);
  EXPECT_EQ(list.GetItem(0)->Comment, u"Yearly!");
  EXPECT_EQ(list.GetItem(3)->Comment, u"Second");

  const std::vector<uint8_t> cut(d.begin(), d.end() - 2);
  EXPECT_THROW(TNameCmtRecord::Create(cut.data(), cut.size()), EVadiDazXlsAdapterException);
}

TEST(NameRecords, NameTextsInFormulas) {
  TNameRecordList list;
  list.Add(TNameRecord::CreateFromValues(nullptr, 0x20, std::u16string(1, char16_t{6}), u"", 0));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Rate", u"", -1));
  list.Add(TNameRecord::CreateFromValues(nullptr, 0, u"A1", u"", -1));
  EXPECT_EQ(list.GetNameText(0, false), u"Print_Area");
  EXPECT_EQ(list.GetNameText(0, true), u"_xlnm.Print_Area");
  EXPECT_EQ(list.GetNameText(1, false), u"Rate");
  EXPECT_EQ(list.GetNameText(2, false), u"'A1'");  // reads as a reference
  EXPECT_THROW(list.GetNameText(3, false), EVadiDazXlsAdapterException);
  EXPECT_TRUE(IsBuiltinNameCode(0));
  EXPECT_TRUE(IsBuiltinNameCode(13));
  EXPECT_FALSE(IsBuiltinNameCode(14));
  EXPECT_FALSE(IsBuiltinNameCode(-1));
}

// The fourteen built-in names (codes 0 to 13) are said by their names in formula texts, unquoted: the
// last of them, 13, is the autofilter's range.
TEST(NameRecords, BuiltInNamesReadByTheirNames) {
  const char16_t* const shown[14] = {
      u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",        u"Database",
      u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",       u"Data_Form",
      u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase"};
  TNameRecordList list;
  // Adding in code order makes the list position equal to the code. The count of 1 matters for
  // code 0, where the name is one null character and not an empty string.
  for (int32_t code = 0; code < 14; ++code)
    list.Add(
        TNameRecord::CreateFromValues(nullptr, 0x20, std::u16string(1, static_cast<char16_t>(code)), u"", 0));
  for (int32_t code = 0; code < 14; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(list.GetNameText(code, false), shown[code]);
    EXPECT_EQ(list.GetNameText(code, true), u"_xlnm." + std::u16string(shown[code]));
  }
}

TEST(NameRecords, EveryTruncationEndsCleanly) {
  FakeWorkbook wb;
  AddSheetRefs(wb);
  NameBytes n;
  n.Name = u"Na\u00efve";
  n.Wide = true;
  n.Formula = Area3d(0, 0, 2, 0, 1);
  n.Texts = {u"M", u"D", u"H", u"S"};
  const std::vector<uint8_t> d = n.Build();
  for (bool tolerant : {false, true}) {
    wb.Tolerant = tolerant;
    // The full record has 48 bytes: 14 of header, 11 of name, 11 of formula and 12 of texts. Each
    // length from 0 to 48 is tried in both modes.
    for (size_t size = 0; size <= d.size(); ++size) {
      SCOPED_TRACE(size);
      // A copy of just this size, so a read past the end doesn't land unnoticed in the rest of d.
      const std::vector<uint8_t> cut(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(size));
      try {
        std::unique_ptr<TNameRecord> r = TNameRecord::CreateFromBiff8(wb, cut.data(), cut.size());
        // Optional texts whose start lies past the data are left out; a formula is whole or absent.
        if (!r->Tokens().IsEmpty()) {
          EXPECT_EQ(Text(wb, *r), u"=Sheet1!$A$1:$B$3");
        }
      } catch (const EVadiDazXlsAdapterException&) {
      }
    }
  }
}

namespace {

// Gives 0 when nothing is thrown, so a case can list 0 for success. Exceptions of other types pass
// through and fail the test.
int XlsErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    return e.ErrorCode();
  }
  return 0;
}

// Indexes count from 1, as in the tokens: {3} refers to the name at list position 2. An empty
// argument makes a list without tokens.
std::unique_ptr<TParsedTokenList> NameList(std::vector<int32_t> indexes) {
  std::vector<TBaseParsedToken*> tokens;
  for (int32_t i : indexes) tokens.push_back(new TNameToken(ptg::Name, i));
  return std::make_unique<TParsedTokenList>(std::move(tokens));
}

}  // namespace

TEST(NameRecords, ShortRecordsReadTheirHeaderFields) {
  FakeWorkbook wb;
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int error;  // 0: read
    int32_t sheetIndex;
  };
  // Ten bytes are enough when the name count is 0, as they reach through the sheet word; the text
  // counts may be missing. A formula size past the end then reads as an empty formula instead of
  // an error. A non-zero name count needs characters, which start at offset 14, so the twelve-byte
  // record is refused.
  const std::vector<Case> cases = {
      {"ten bytes, no name", {0x01, 0, 0, 0, 0, 0, 0, 0, 3, 0}, 0, 2},
      {"thirteen bytes, no name", {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, -1},
      {"formula size past the end, no name", {0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0}, 0, 0},
      {"twelve bytes with a name count", {0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0}, 14, 0},
      {"nine bytes", {0, 0, 0, 0, 0, 0, 0, 0, 1}, 14, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TNameRecord> r;
    EXPECT_EQ(XlsErrorOf([&] { r = TNameRecord::CreateFromBiff8(wb, c.data.data(), c.data.size()); }),
              c.error);
    if (c.error != 0) continue;
    ASSERT_TRUE(r);
    EXPECT_EQ(r->SheetIndex, c.sheetIndex);
    EXPECT_TRUE(r->Name.empty());
    EXPECT_TRUE(r->Tokens().IsEmpty());
  }
}

TEST(NameRecords, SetNamedRangeChecksTablesValidityAndReplaces) {
  FakeWorkbook wb;
  AddSheetRefs(wb);
  wb.AddTable(u"Sales", 0, 0, 0, 1, {u"A", u"B"});
  TNameRecordList names;
  // Counts the calls of BuiltInNameAdded, expected once for the new filter range and not for its
  // replacement or for plain names.
  int countryDrops = 0;
  names.BuiltInNameAdded = [&] { ++countryDrops; };
  names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"First", u"", -1));

  // The filter range of the second sheet: hidden, built-in, local to it.
  const std::u16string filter(1, char16_t(13));
  TXlsNamedRange range = TXlsNamedRange::Create(filter, 1, 0, 0, 9, 3, name_flags::Hidden);
  range.NameSheetIndex = 2;
  EXPECT_EQ(names.SetNamedRange(range, wb), 1);
  // Only Hidden was passed; the built-in bit 0x20 is added on the way in. NameSheetIndex counts
  // from 1, so its 2 is stored as 1.
  EXPECT_EQ(names.GetItem(1)->OptionFlags, 0x21u);
  EXPECT_EQ(names.GetItem(1)->SheetIndex, 1);
  EXPECT_EQ(countryDrops, 1);
  // A second one for the same sheet takes its place.
  range.Bottom = 20;
  EXPECT_EQ(names.SetNamedRange(range, wb), 1);
  EXPECT_EQ(names.Count(), 2);
  EXPECT_EQ(countryDrops, 1);
  EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(names.GetItem(1)->Tokens(), -1, -1, &wb, nullptr),
            u"=Sheet2!$A$1:$D$21");

  struct Case {
    std::u16string name;
    int32_t options;
    int error;
  };
  // The text with a space appears twice to show that flag 0x0008 alone turns error 55 into
  // success. A refused name must leave the count as it was.
  const std::vector<Case> cases = {
      {u"Sales", 0, 57},    // a table's name, before the validity test
      {u"sales", 0, 57},    // tables compare without case
      {u"1st", 0, 55},      // starts with a digit
      {u"A b", 0, 55},      // a space
      {u"A b", 0x0008, 0},  // macro names pass
      {u"Totals", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
    const int32_t before = names.Count();
    TXlsNamedRange r = TXlsNamedRange::Create(c.name, 0, 2, 2, 2, 2, c.options);
    EXPECT_EQ(XlsErrorOf([&] { names.SetNamedRange(r, wb); }), c.error);
    EXPECT_EQ(names.Count(), before + (c.error == 0 ? 1 : 0));
  }
  EXPECT_EQ(countryDrops, 1);
}

TEST(NameRecords, DeleteNameRenumbersOrClearsAUsedName) {
  FakeWorkbook wb;
  // Token numbers count from 1, so the second and fourth names refer to each other and nothing
  // refers to the first. With the cell below using the third, the first is the one that can be
  // removed outright.
  auto build = [](TNameRecordList& names) {
    names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Unused", u"", -1));
    names.Add(TNameRecord::CreateFromValues(NameList({4}), 0, u"OnlyAnUnusedNameUsesMe", u"", -1, u"", u"",
                                            u"", u"", u"Keep me"));
    names.Add(TNameRecord::CreateFromValues(NameList({}), 0, u"Third", u"", 2));
    names.Add(TNameRecord::CreateFromValues(NameList({2}), 0, u"Fourth", u"", -1));
  };
  // A cell formula uses the third name.
  auto walkCell = [](TParsedTokenList& cell) {
    // This callback is the only way DeleteName reaches the cell, so both noticing the use and
    // renumbering the token depend on it. It keeps a reference to the cell, which must outlive the
    // call.
    return [&cell](TDeletedRanges& ranges) { TTokenManipulator::FlagUsedNames(cell, ranges); };
  };

  {  // The first name goes; the cell's name 3 becomes 2, Fourth's name 2 becomes 1.
    TNameRecordList names;
    build(names);
    std::unique_ptr<TParsedTokenList> cell(NameList({3}));
    names.DeleteName(0, &wb, nullptr, walkCell(*cell));
    ASSERT_EQ(names.Count(), 3);
    EXPECT_EQ(names.GetItem(0)->Name, u"OnlyAnUnusedNameUsesMe");
    EXPECT_EQ(dynamic_cast<TNameToken*>(cell->GetToken(0))->NameIndex, 2);
    EXPECT_EQ(names.GetItem(2)->Name, u"Fourth");
    EXPECT_EQ(dynamic_cast<TNameToken*>(names.GetItem(2)->Tokens().GetToken(0))->NameIndex, 1);
    EXPECT_EQ(dynamic_cast<TNameToken*>(names.GetItem(0)->Tokens().GetToken(0))->NameIndex, 3);
    EXPECT_EQ(names.FindName(2, u"Third"), 1);
  }
  for (int32_t used : {1, 2}) {  // used by the cell, or only by an unused name: kept, formula emptied
    SCOPED_TRACE(used);
    TNameRecordList names;
    build(names);
    std::unique_ptr<TParsedTokenList> cell(NameList({3}));
    names.DeleteName(used, &wb, nullptr, walkCell(*cell));
    // Removing a used entry would leave tokens pointing at the wrong name or at none, so it stays
    // with its name, comment and scope, no position shifts, and the cell's number 3 is still
    // right.
    ASSERT_EQ(names.Count(), 4);
    const TNameRecord& kept = *names.GetItem(used);
    EXPECT_TRUE(kept.Tokens().IsEmpty());
    EXPECT_EQ(kept.Name, used == 1 ? u"OnlyAnUnusedNameUsesMe" : u"Third");
    EXPECT_EQ(kept.Comment, used == 1 ? u"Keep me" : u"");
    EXPECT_EQ(kept.SheetIndex, used == 1 ? -1 : 2);
    EXPECT_EQ(dynamic_cast<TNameToken*>(cell->GetToken(0))->NameIndex, 3);
  }
  {
    TNameRecordList names;
    build(names);
    // With four names, 4 is the first position past the end; it and -1 give the same error and
    // leave the count alone.
    EXPECT_EQ(XlsErrorOf([&] { names.DeleteName(4, &wb, nullptr, nullptr); }), 31);
    EXPECT_EQ(XlsErrorOf([&] { names.DeleteName(-1, &wb, nullptr, nullptr); }), 31);
    EXPECT_EQ(names.Count(), 4);
  }
}
