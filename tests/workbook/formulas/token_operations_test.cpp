/*
 * Exercises the passes that inspect or rewrite whole token lists: finding tokens that need an
 * extern sheet, anchoring relative references at a cell, and tracking the names and tables a
 * formula uses. The tests build small lists from raw tokens, run a pass and look at its result or
 * at the tokens left in the list. The name tests share a TDeletedRanges between calls: it first
 * gathers use flags and then, with Renumbering set, steers the index changes. The flags must
 * therefore be complete before renumbering starts.
 */
#include "workbook/formulas/token_operations.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_workbook.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

namespace {

// The list takes over the raw tokens and frees those that are not shared; operator instances may
// be mixed in freely.
std::unique_ptr<TParsedTokenList> List(std::vector<TBaseParsedToken*> tokens) {
  return std::make_unique<TParsedTokenList>(std::move(tokens));
}
// The index is 1-based, so Name(1) means item 0 of the name list.
TBaseParsedToken* Name(int32_t index) { return new TNameToken(ptg::Name, index); }

}  // namespace

TEST(TokenOperations, UsesExternSheets) {
  struct Case {
    const char* what;
    std::vector<TBaseParsedToken*> tokens;
    // Expected answers with the second argument of UsesExternSheets false and true; true makes
    // defined names count as well.
    bool plain, withNames;
  };
  std::vector<Case> cases;
  cases.push_back({"cell only", {new TRefToken(ptg::Ref, 0, 0, false, false)}, false, false});
  // 0x5A is the value-class form of 0x3A, so a comparison with the unclassed id alone would miss
  // this token.
  cases.push_back({"3-D cell", {new TRef3dToken(0x5A, 0, 1, 1, true, true)}, true, true});
  cases.push_back({"3-D area, array class",
                   {new TAreaToken(ptg::Area, 0, 0, true, true, 1, 1, true, true),
                    new TArea3dToken(0x7B, 1, 0, 0, true, true, 2, 2, true, true)},
                   true,
                   true});
  // An external name carries its own extern sheet index and counts under both settings, unlike the
  // defined name in the next case.
  cases.push_back({"external name", {new TNameXToken(0x39, 0, 1)}, true, true});
  // Its token holds no extern sheet, so it counts when names are asked for and not otherwise.
  cases.push_back({"defined name", {Name(1)}, false, true});
  cases.push_back(
      {"3-D error reference only", {new TRef3dToken(ptg::RefErr3d, 0, 0, 0, true, true)}, false, false});
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From here the list owns the tokens; the raw pointers in Case free nothing themselves.
    std::unique_ptr<TParsedTokenList> list(List(std::move(c.tokens)));
    EXPECT_EQ(UsesExternSheets(*list, false), c.plain);
    EXPECT_EQ(UsesExternSheets(*list, true), c.withNames);
  }
}

TEST(TokenOperations, AnchorsRelativeReferencesAtTheCell) {
  // A1 one row below the formula cell, relative row and column, anchored at row 9 column 2.
  std::unique_ptr<TParsedTokenList> list(
      List({new TRefNToken(0x4C, 1, 0, false, false, 1), new TRefToken(ptg::Ref, 3, 3, true, true),
            TAddToken::Instance()}));
  // Row 9 plus offset 1 gives 10 and column 2 plus offset 0 gives 2. The absolute reference and
  // the operator share the list to show that the pass copes with them.
  AnchorRelativeRefs(*list, 9, 2, 1);
  // Read back by index, since anchoring may put a different token object in this place.
  auto* anchored = dynamic_cast<TRefToken*>(list->GetToken(0));
  ASSERT_NE(anchored, nullptr);
  EXPECT_EQ(anchored->GetId(), 0x44);  // value class kept
  EXPECT_FALSE(anchored->IsRelativeForm());
  EXPECT_EQ(anchored->Row, 10);
  EXPECT_EQ(anchored->Col, 2);
  // Wrapping at the sheet edge: one row up from row 0 is the last row of the sheet kind.
  for (auto [kind, last] : {std::pair{1, 65535}, std::pair{0, 16383}}) {
    // Row offset -1 from row 0 adds the sheet's row count: 65536 - 1 for kind 1, 16384 - 1 for
    // kind 0.
    std::unique_ptr<TParsedTokenList> up(List({new TRefNToken(ptg::RefN, -1, 0, false, false, kind)}));
    AnchorRelativeRefs(*up, 0, 0, kind);
    EXPECT_EQ(dynamic_cast<TRefToken*>(up->GetToken(0))->Row, last);
  }
}

TEST(TokenOperations, FlagsNamesUsedThroughNamesAndRenumbers) {
  // Names: 0 Unused, 1 Base (uses itself), 2 Top (uses Base), 3 Other.
  TNameRecordList names;
  names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Unused", u"", -1));
  // Name(2) is Base itself, so following definitions has to stop at a name already flagged or it
  // would not end.
  names.Add(TNameRecord::CreateFromValues(List({Name(2)}), 0, u"Base", u"", -1));
  names.Add(TNameRecord::CreateFromValues(List({Name(2), TNegToken::Instance()}), 0, u"Top", u"", -1));
  names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Other", u"", -1));
  // Created after the names are added, because it takes their count for its flags.
  TDeletedRanges ranges(names.Count(), &names, nullptr, nullptr);
  // A cell formula uses Top (1-based 3) and a name past the list, which is left alone.
  std::unique_ptr<TParsedTokenList> cell(List({Name(3), Name(9), TAddToken::Instance()}));
  // Top is flagged directly and Base through Top's definition; index 9 exceeds the four names and
  // sets nothing.
  TTokenManipulator::FlagUsedNames(*cell, ranges);
  EXPECT_EQ(ranges.Used, (std::vector<uint8_t>{0, 1, 1, 0}));

  // Remove Unused: the cell's Top becomes 2, Top's Base becomes 1.
  ranges.AddRemovedName(0);
  // From now on the same call rewrites indexes instead of setting flags: one removed name lies
  // before Top, so 3 becomes 2.
  ranges.Renumbering = true;
  TTokenManipulator::FlagUsedNames(*cell, ranges);
  // Definitions get their own pass, and each token must be renumbered once: a second round would
  // lower Base's index again, onto the removed name.
  names.FlagUsedNames(-1, 0, ranges);
  EXPECT_EQ(dynamic_cast<TNameToken*>(cell->GetToken(0))->NameIndex, 2);
  // GetItem still uses the old positions, since renumbering changes tokens and leaves the records
  // where they are.
  EXPECT_EQ(dynamic_cast<TNameToken*>(names.GetItem(2)->Tokens().GetToken(0))->NameIndex, 1);
  EXPECT_EQ(dynamic_cast<TNameToken*>(names.GetItem(1)->Tokens().GetToken(0))->NameIndex, 1);
  // A token that still points at a removed (unflagged) name is an internal error.
  std::unique_ptr<TParsedTokenList> stale(List({Name(1)}));
  EXPECT_THROW(TTokenManipulator::FlagUsedNames(*stale, ranges), EVadiDazException);
}

TEST(TokenOperations, NamePassOverTheListSkipsTheGivenSheets) {
  TNameRecordList names;
  names.Add(TNameRecord::CreateFromValues(nullptr, 0, u"Target", u"", -1));
  names.Add(TNameRecord::CreateFromValues(List({Name(1)}), 0, u"OnSheet2", u"", 1));
  TDeletedRanges skip(names.Count(), &names, nullptr, nullptr);
  // The arguments are the first sheet to skip and how many. Sheet index 1 holds OnSheet2, so its
  // use of Target goes unseen; -1 with 0 skips nothing.
  names.FlagUsedNames(1, 1, skip);
  EXPECT_EQ(skip.Used[0], 0);
  // A fresh object, so that no flags carry over from the skipping pass.
  TDeletedRanges all(names.Count(), &names, nullptr, nullptr);
  names.FlagUsedNames(-1, 0, all);
  EXPECT_EQ(all.Used[0], 1);
}

TEST(TokenOperations, ReferenceToARemovedTableBecomesAReferenceError) {
  FakeWorkbook wb;
  wb.AddTable(u"Kept", 1, 1, 1, 3, {u"Col"});
  TNameRecordList names;
  // No names take part, hence the count of 0; the workbook is passed so that table names can be
  // looked up.
  TDeletedRanges ranges(0, &names, nullptr, &wb);
  std::unique_ptr<TParsedTokenList> list(
      List({new TStructRefToken(nullptr, -1, u"Gone", u"Col", u"", 0, true),
            new TStructRefToken(nullptr, -1, u"Kept", u"Col", u"", 0, true), TAddToken::Instance()}));
  TTokenManipulator::FlagUsedNames(*list, ranges);
  // The error token takes the place of the lost table, so the addition still has two operands.
  EXPECT_EQ(list->GetToken(0)->GetId(), ptg::RefErr);
  EXPECT_EQ(list->GetToken(1)->GetBaseId(), ptg::StructRef);
}
