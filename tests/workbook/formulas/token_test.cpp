/*
 * Pins down how formula tokens behave alone and in lists: ids, equality, offset folding, cloning,
 * editing and ownership. Two kinds of token run through the tests. Plain ones belong to the list
 * or pointer holding them and change in place; shared ones, such as operators and the call tokens
 * of a TFunctionCache, serve many formulas and are not freed by a list. SetId reflects this split:
 * null means the token itself stays in use, anything else is the token to use instead. List edits
 * act at a current position, which has to be set first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/formulas/attribute_tokens.h"
#include "workbook/formulas/constant_tokens.h"
#include "workbook/formulas/formula_workbook.h"
#include "workbook/formulas/function_tokens.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/formulas/operator_tokens.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

using Tokens = std::vector<TBaseParsedToken*>;
// The vector of pointers is copied, but the tokens are handed over: the list frees those that are
// not shared.
std::unique_ptr<TParsedTokenList> TokenList(Tokens tokens) {
  return std::make_unique<TParsedTokenList>(tokens);
}

// Row and column are zero-based, so Ref(0, 1) is B1; both flags false make it relative.
TRefToken* Ref(int row, int col) { return new TRefToken(ptg::Ref, row, col, false, false); }

}  // namespace

// From 0x20 up, the class bits fold away: 0x44 and 0x64 both give 0x24. Lower ids and negative
// ones must pass unchanged; -3 has those bits set too, so a bare mask would spoil it.
TEST(ParsedTokens, BaseIds) {
  struct Case {
    int32_t id, base;
  } cases[] = {{0x44, 0x24}, {0x64, 0x24}, {0x24, 0x24}, {0x60, 0x20}, {0x1C, 0x1C},
               {0x1F, 0x1F}, {-3, -3},     {0x46, 0x26}, {0x5A, 0x3A}, {0x19, 0x19}};
  for (const Case& c : cases) EXPECT_EQ(PtgBaseId(c.id), c.base) << c.id;
}

TEST(ParsedTokens, ConstantsCompareByClassAndValue) {
  TIntDataToken i(65535);
  TNumDataToken n(65535.0);
  // Read as unsigned: a signed 16-bit reading of 65535 would give -1.
  EXPECT_EQ(i.GetNumber(), 65535.0);
  // Equal numbers are not enough; an integer token and a double token differ by class.
  EXPECT_FALSE(i.SameToken(&n));
  EXPECT_FALSE(i.SameToken(nullptr));
  TStrDataToken a(u"a"), upperA(u"A"), a2(u"a");
  EXPECT_FALSE(a.SameToken(&upperA));
  EXPECT_TRUE(a.SameToken(&a2));
  EXPECT_EQ(i.SetId(0x44, nullptr), nullptr);  // stays in place
  // A constant has no operand class, so the requested 0x44 is ignored.
  EXPECT_EQ(i.GetId(), ptg::Int);
  TTokenPtr<> empty = TStrDataToken(u"").Clone();
  EXPECT_EQ(static_cast<TStrDataToken*>(empty.get())->Text, u"");
  // The temporary clone lives until the end of the full expression, so the raw pointer is valid
  // during the comparison.
  EXPECT_TRUE(TErrDataToken(7).SameToken(TErrDataToken(7).Clone().get()));
}

TEST(ParsedTokens, StringLengthCheck) {
  // The two lengths on either side of the limit of 255 characters.
  const std::u16string s255(255, u'x'), s256(256, u'x');
  EXPECT_NO_THROW(TStrDataToken(s255, u"=f", true));
  // With the last argument false the length is not checked and all 256 characters are kept.
  EXPECT_EQ(TStrDataToken(s256, u"=f", false).Text.size(), 256u);
  try {
    TStrDataToken(s256, u"=f", true);
    // FAIL returns from the test instead of throwing, so the catch below can't hide a missing
    // exception.
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 168);
  }
}

TEST(ReferenceTokens, Folding) {
  // Relative offsets fold into a signed range of one sheet length: 65535 - 65536 = -1.
  EXPECT_EQ(WrapRowOffset(65535, false, 1), -1);
  // Exactly half the sheet already counts as negative, while 32767, one less, stays positive.
  EXPECT_EQ(WrapRowOffset(32768, false, 1), -32768);
  EXPECT_EQ(WrapRowOffset(32767, false, 1), 32767);
  EXPECT_EQ(WrapColOffset(255, false, 1), -1);
  // Kind 2 has 16384 columns, so the half is 8192; kinds 0 and 1 have 256, and 127 stays as it is.
  EXPECT_EQ(WrapColOffset(8192, false, 2), -8192);
  EXPECT_EQ(WrapColOffset(127, false, 0), 127);
  EXPECT_EQ(WrapRowOffset(16383, false, 0), -1);
  // An absolute coordinate is returned untouched, even beyond the 65536 rows of kind 1.
  EXPECT_EQ(WrapRowOffset(70000, true, 1), 70000);
  // Indexes, unlike offsets, wrap into 0 to length - 1, so -1 is the last row.
  EXPECT_EQ(WrapRowIndex(-1, 1), 65535);
  EXPECT_EQ(WrapRowIndex(-1, 0), 16383);
  EXPECT_EQ(WrapRowIndex(-1, 2), 1048575);
  // An unknown kind gets the large row count but the small column count: 1048576 rows here, 256
  // columns below.
  EXPECT_EQ(WrapRowIndex(-1, 7), 1048575);
  EXPECT_EQ(WrapColIndex(-1, 1), 255);
  EXPECT_EQ(WrapColIndex(-1, 7), 255);
  EXPECT_EQ(WrapColIndex(-1, 2), 16383);
  EXPECT_EQ(WrapRowIndex(1048576, 2), 0);
  // INT32_MIN is -2048 times 1048576, so the remainder is 0; negating it on the way would
  // overflow.
  EXPECT_EQ(WrapRowIndex(INT32_MIN, 2), 0);
  // INT32_MAX is one less than 2048 times 1048576. The remainder 1048575 lies in the upper half
  // and folds to -1.
  EXPECT_EQ(WrapRowOffset(INT32_MAX, false, 2), -1);
}

TEST(ReferenceTokens, RelativeFormsResolveAtTheCell) {
  // The last argument is the kind used to fold the offsets given here; resolving the token later
  // goes by WrapKind.
  TRefNToken n(0x2C, -1, 0, false, false, 1);
  EXPECT_EQ(n.Row, -1);
  EXPECT_EQ(n.GetRow(0), 1048575);  // folded into the engine's sheet
  // A token told to wrap in the BIFF8 sheet (names read from .xls) resolves there, copies included.
  TRefNToken biff(0x2C, -1, -2, false, false, 1);
  biff.WrapKind = 1;
  EXPECT_EQ(biff.GetRow(0), 65535);
  // Column 0 with offset -2 wraps at 256 columns: 254.
  EXPECT_EQ(biff.GetCol(0), 254);
  TTokenPtr<> copy = biff.Clone();
  EXPECT_EQ(static_cast<TRefNToken*>(copy.get())->GetRow(0), 65535);
  // The kind passed here decides the wrap, so the result is 65535 although the token itself
  // resolves to 1048575.
  TTokenPtr<TBaseRefToken> abs = n.ToAbsoluteForm(0, 0, 1);
  // typeid demands the exact class; a cast would also accept a derived one.
  EXPECT_EQ(typeid(*abs), typeid(TRefToken));
  EXPECT_EQ(static_cast<TRefToken*>(abs.get())->Row, 65535);
  EXPECT_EQ(abs->GetId(), ptg::Ref);

  // Row 7 is absolute and ignores the cell; column 3 is an offset, so from column 2 it gives 5.
  TRefNToken fixed(0x4C, 7, 3, true, false, 2);
  for (int cell : {0, 5, 100000}) EXPECT_EQ(fixed.GetRow(cell), 7);
  EXPECT_EQ(fixed.GetCol(2), 5);

  // Rows +1 to +2 and columns -1 to +1 around row 10, column 10 give rows 11 to 12 and columns 9
  // to 11.
  TAreaNToken area(0x4D, 1, -1, false, false, 2, 1, false, false, 1);
  TTokenPtr<TBaseRefToken> absArea = area.ToAbsoluteForm(10, 10, 2);
  ASSERT_EQ(typeid(*absArea), typeid(TAreaToken));
  const auto& a = static_cast<const TAreaToken&>(*absArea);
  EXPECT_EQ(a.GetId(), 0x45);  // value class kept
  EXPECT_EQ(a.Row1, 11);
  EXPECT_EQ(a.Col1, 9);
  EXPECT_EQ(a.Row2, 12);
  EXPECT_EQ(a.Col2, 11);

  TRef3dToken plain3d(ptg::Ref3d, 0, 4, 4, false, false);
  // The flags are relative, but the token is not in relative form and holds positions rather than
  // offsets, so the shift leaves it alone.
  plain3d.ShiftRelative(1, 1, 2);
  EXPECT_EQ(plain3d.Row, 4);
  try {
    // Only a relative form can be converted; this one throws with code 0.
    plain3d.ToAbsoluteForm(0, 0, 2);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  TRefNToken shifting(ptg::RefN, 2, 2, false, true, 2);
  // The relative row moves from 2 to -1, while the absolute column keeps its 2 despite the shift
  // of 5.
  shifting.ShiftRelative(-3, 5, 2);
  EXPECT_EQ(shifting.Row, -1);
  EXPECT_EQ(shifting.Col, 2);
}

TEST(ReferenceTokens, ErrorFormsAndComparison) {
  TAreaToken area(ptg::Area + 0x20, 0, 0, false, false, 1, 1, false, false);
  area.MakeRefError();
  EXPECT_EQ(area.GetId(), ptg::AreaErr + 0x20);
  // Repeating the call must not move the id a second time.
  area.MakeRefError();
  EXPECT_EQ(area.GetId(), ptg::AreaErr + 0x20);
  EXPECT_TRUE(area.IsErrorForm());
  TRefNToken n(ptg::RefN, 0, 0, false, false, 2);
  n.MakeRefError();
  // The relative form ends in the same error id as a plain reference.
  EXPECT_EQ(n.GetId(), ptg::RefErr);

  // Same cell, different extern sheet: the sheet index is part of the token's identity.
  TRef3dToken r1(ptg::Ref3d, 1, 2, 3, false, false), r2(ptg::Ref3d, 2, 2, 3, false, false);
  TRefToken plain(ptg::Ref, 2, 3, false, false);
  TRefNToken rn(ptg::RefN, 2, 3, false, false, 2);
  EXPECT_FALSE(r1.SameToken(&r2));
  EXPECT_FALSE(r1.SameToken(&plain));
  // The numbers match, but in one token they are a position and in the other an offset.
  EXPECT_FALSE(plain.SameToken(&rn));
  TTokenPtr<> clone = r1.Clone();
  EXPECT_TRUE(r1.SameToken(clone.get()));
  EXPECT_EQ(plain.SetId(0x44, nullptr), nullptr);
  EXPECT_EQ(plain.GetId(), 0x44);
  // -1 says that the token has no extern sheet; 0 would be a usable index.
  EXPECT_EQ(plain.GetExternSheet(), -1);
  EXPECT_EQ(r1.GetExternSheet(), 1);
}

TEST(NameTokens, IdentityAndCopies) {
  // Same name index, different operand class, which is enough to make the tokens unequal.
  TNameToken a(0x23, 5), b(0x43, 5);
  TNameXToken x(0x39, 3, 5);
  EXPECT_FALSE(a.SameToken(&b));
  // Compared both ways round, so that neither class takes the other for its own kind on the
  // strength of the shared index 5.
  EXPECT_FALSE(x.SameToken(&a));
  EXPECT_FALSE(a.SameToken(&x));
  EXPECT_EQ(a.GetExternSheet(), -1);
  EXPECT_EQ(x.GetExternSheet(), 3);
  // Changing the class must leave the name index and the sheet as they were.
  EXPECT_EQ(x.SetId(0x59, nullptr), nullptr);
  EXPECT_EQ(x.NameIndex, 5);
  EXPECT_EQ(x.ExternSheet, 3);
  TTokenPtr<> c = x.Clone();
  EXPECT_TRUE(x.SameToken(c.get()));
}

TEST(AttributeTokens, IdsJumpsAndComparison) {
  TAttrGotoToken g(4);
  TAttrOptIfToken i(4);
  EXPECT_EQ(g.GetId(), 0x19);
  EXPECT_EQ(g.GetBaseId(), 0x19);
  // Both jump tokens hold target 4, so it is the class that tells them apart.
  EXPECT_FALSE(g.SameToken(&i));
  TSimpleMemToken m(0x46, 3);
  EXPECT_EQ(m.GetBaseId(), 0x26);
  EXPECT_EQ(m.SetId(0x66, nullptr), nullptr);
  EXPECT_EQ(m.GetId(), 0x66);
  TAttrOptChooseToken c1({1, 2, 3}), c2({1, 2, 3}), c3({1, 2}), none1, none2;
  EXPECT_TRUE(c1.SameToken(&c2));
  // c3 is a prefix of c1, so the lengths have to be compared as well as the targets.
  EXPECT_FALSE(c3.SameToken(&c1));
  // Default-built tokens have no targets; two of them are equal, and one against a filled token is
  // unequal in both directions.
  EXPECT_TRUE(none1.SameToken(&none2));
  EXPECT_FALSE(c1.SameToken(&none1));
  EXPECT_FALSE(none1.SameToken(&c1));
}

TEST(OperatorTokens, SingleInstances) {
  // Cloning a shared operator returns the same object, so pointer comparison is a valid check
  // here.
  EXPECT_EQ(TNegToken::Instance()->Clone().get(), TNegToken::Instance());
  EXPECT_EQ(TNegToken::Instance()->SetId(0x44, nullptr), nullptr);
  // The requested class must not stick: the one instance serves every formula that uses this
  // operator.
  EXPECT_EQ(TNegToken::Instance()->GetId(), ptg::Uminus);
  EXPECT_TRUE(TAddToken::Instance()->SameToken(TAddToken::Instance()));
  EXPECT_FALSE(TAddToken::Instance()->SameToken(TSubToken::Instance()));
  EXPECT_FALSE(TAddToken::Instance()->SameToken(nullptr));
  EXPECT_EQ(TRangeToken::Instance()->Clone().get(), TRangeToken::Instance());
  // Parentheses count 0 arguments although they enclose an expression, and so does a missing
  // argument, which is itself an operand.
  struct Case {
    TBaseParsedToken* token;
    int args, id;
  } cases[] = {{TNegToken::Instance(), 1, 0x13},     {TUPlusToken::Instance(), 1, 0x12},
               {TPercentToken::Instance(), 1, 0x14}, {TMissingArgDataToken::Instance(), 0, 0x16},
               {TPowerToken::Instance(), 2, 0x07},   {TConcatToken::Instance(), 2, 0x08},
               {TNEToken::Instance(), 2, 0x0E},      {TISectToken::Instance(), 2, 0x0F},
               {TUnionToken::Instance(), 2, 0x10},   {TRangeToken::Instance(), 2, 0x11},
               {TParenToken::Instance(), 0, 0x15}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.token->ArgCount, c.args) << c.id;
    EXPECT_EQ(c.token->GetId(), c.id);
    EXPECT_TRUE(c.token->IsShared());
  }
}

TEST(OperatorTokens, UnsupportedTokens) {
  // The argument count comes first, then the id; both take part in equality, as oneArg shows.
  TUnsupportedToken u(2, 0x25), same(2, 0x25), other(2, 0x26), oneArg(1, 0x25);
  EXPECT_EQ(u.GetId(), 0x25);
  EXPECT_TRUE(u.SameToken(&same));
  EXPECT_FALSE(u.SameToken(&other));
  EXPECT_FALSE(u.SameToken(&oneArg));
  TTokenPtr<> copy = u.DoClone();
  EXPECT_TRUE(u.SameToken(copy.get()));
  EXPECT_EQ(u.SetId(0x45, nullptr), nullptr);
  EXPECT_EQ(u.GetId(), 0x45);
  // Asked for these ids, the lookup returns an unsupported token with two arguments, not the
  // instances that exist for the first four.
  for (int id : {ptg::Isect, ptg::Range, ptg::Union, ptg::Paren, 0x1AB}) {
    TTokenPtr<> t = SharedOperatorToken(id);
    ASSERT_EQ(typeid(*t), typeid(TUnsupportedToken)) << id;
    EXPECT_EQ(t->ArgCount, 2);
    // The id is kept to its low byte: 0x1AB becomes 0xAB.
    EXPECT_EQ(t->GetId(), id & 0xFF);
  }
  EXPECT_EQ(SharedOperatorToken(ptg::Add).get(), TAddToken::Instance());
  EXPECT_EQ(SharedOperatorToken(ptg::Uminus).get(), TNegToken::Instance());
}

TEST(TokenLists, WalksOnEmptyAndSingleLists) {
  TParsedTokenList none;
  EXPECT_EQ(none.Count(), 0);
  EXPECT_TRUE(none.IsEmpty());
  EXPECT_TRUE(none.AtStart());
  EXPECT_TRUE(none.AtEnd());
  // With nothing to stand on, the last position is 0, so start and end coincide.
  none.ResetPositionToLast();
  EXPECT_EQ(none.GetPosition(), 0);
  std::unique_ptr<TParsedTokenList> noneCopy(none.Clone(false, nullptr));
  EXPECT_FALSE(noneCopy->HasArray());

  auto one = TokenList({Ref(0, 0)});
  one->ResetPositionToFirst();
  EXPECT_FALSE(one->AtEnd());
  // NextToken returns the token at the position and then steps on, so one read reaches the end of
  // this list.
  EXPECT_EQ(one->NextToken()->GetId(), ptg::Ref);
  EXPECT_TRUE(one->AtEnd());
  EXPECT_THROW(one->NextToken(), EArgumentOutOfRangeException);
  // The position goes behind the last token, here to 1, which is why AtStart is false until
  // PopToken steps back over it.
  one->ResetPositionToLast();
  EXPECT_FALSE(one->AtStart());
  one->PopToken();
  EXPECT_TRUE(one->AtStart());
}

TEST(TokenLists, FlushSkipsSubExpressions) {
  // A1, B1, +, ( : popping the parenthesis skips + and both references.
  auto l = TokenList({Ref(0, 0), Ref(0, 1), TAddToken::Instance(), TParenToken::Instance()});
  l->ResetPositionToLast();
  EXPECT_TRUE(l->Flush());
  EXPECT_EQ(l->GetPosition(), 0);

  // The addition finds one operand where it needs two; Flush reports this by returning false, not
  // by throwing.
  auto missing = TokenList({Ref(0, 0), TAddToken::Instance()});
  missing->ResetPositionToLast();
  EXPECT_FALSE(missing->Flush());

  auto unionParen = TokenList({Ref(0, 0), Ref(0, 1), TUnionToken::Instance(), TParenToken::Instance()});
  unionParen->ResetPositionToLast();
  EXPECT_TRUE(unionParen->Flush());
  EXPECT_EQ(unionParen->GetPosition(), 0);

  // A jump token is no operand, so flushing passes over it and consumes the reference before it.
  auto withGoto = TokenList({Ref(0, 0), new TAttrGotoToken(2)});
  withGoto->ResetPositionToLast();
  EXPECT_TRUE(withGoto->Flush());
  EXPECT_EQ(withGoto->GetPosition(), 0);

  TParsedTokenList empty;
  try {
    // Flush reports failure by its result, FlushOrFail by code 22 with the formula text in quotes,
    // empty for this list.
    empty.FlushOrFail();
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 22);
    EXPECT_EQ(e.Message(), u"Formula can't be evaluated: \"\"");
  }
}

TEST(TokenLists, SingleExpAndComparison) {
  EXPECT_TRUE(TokenList({new TExp_Token(1, 1)})->IsSingleExpToken());
  EXPECT_FALSE(TokenList({})->IsSingleExpToken());
  EXPECT_FALSE(TokenList({new TExp_Token(1, 1), Ref(0, 0)})->IsSingleExpToken());
  EXPECT_FALSE(TokenList({Ref(0, 0)})->IsSingleExpToken());
  auto a = TokenList({Ref(0, 0), Ref(0, 1), TAddToken::Instance()});
  auto b = TokenList({Ref(0, 0), Ref(0, 1), TAddToken::Instance()});
  // Differs from a in one column of the second reference, so equal length and token kinds are not
  // enough.
  auto c = TokenList({Ref(0, 0), Ref(0, 2), TAddToken::Instance()});
  EXPECT_TRUE(a->SameTokens(a.get()));
  EXPECT_TRUE(a->SameTokens(b.get()));
  EXPECT_FALSE(a->SameTokens(c.get()));
  EXPECT_FALSE(a->SameTokens(nullptr));
  EXPECT_FALSE(a->SameTokens(TokenList({Ref(0, 0)}).get()));
}

TEST(TokenLists, DeletingKeepsJumpTargets) {
  auto* first = new TAttrGotoToken(4);
  auto* fourth = new TAttrGotoToken(5);
  auto* keep = new TAttrGotoToken(2);
  auto l = TokenList({first, keep, Ref(0, 0), fourth, Ref(0, 1)});
  // Index 2, the plain reference, is deleted, and the tokens behind it move down by one.
  l->SetPosition(2);
  l->DeleteCurrentToken();
  // Targets behind the deleted index drop by one: 4 becomes 3.
  EXPECT_EQ(first->Target, 3);
  // A target equal to the deleted index stays, because the next token slides into that place.
  EXPECT_EQ(keep->Target, 2);
  EXPECT_EQ(l->GetToken(2), fourth);
  // Target 5 was the end of the five-token list, and 4 is the end of the shorter one.
  EXPECT_EQ(fourth->Target, 4);
  EXPECT_EQ(l->Count(), 4);
  EXPECT_EQ(l->GetPosition(), 2);
  // Far outside the list: deleting must throw and leave all four tokens in place.
  l->SetPosition(9);
  try {
    l->DeleteCurrentToken();
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  EXPECT_EQ(l->Count(), 4);
}

TEST(TokenLists, EditsAtThePosition) {
  TFunctionCache cache;
  auto* sum = GetFunctionToken(0x41, TXlsFunction::FindByName(u"SUM"), 1, cache);
  auto l = TokenList({sum});
  l->SetPosition(0);
  l->ReplaceCurrentWithRefError();  // the shared call token is not freed
  EXPECT_EQ(l->GetToken(0)->GetId(), ptg::RefErr);
  // Readable after the replacement because the cache, not the list, owns the call token.
  EXPECT_EQ(sum->ArgCount, 1);

  auto rel = TokenList({new TRefNToken(0x4C, 1, 1, false, false, 2)});
  rel->SetPosition(0);
  // Offset 1 from row 4 gives 5, and the value class carries over from 0x4C to 0x44.
  rel->MakeCurrentAbsolute(4, 4, 2);
  ASSERT_EQ(typeid(*rel->GetToken(0)), typeid(TRefToken));
  EXPECT_EQ(static_cast<TRefToken*>(rel->GetToken(0))->Row, 5);
  EXPECT_EQ(rel->GetToken(0)->GetId(), 0x44);
  rel->SetPosition(0);
  // The token is a plain reference by now, so a second conversion is refused.
  EXPECT_THROW(rel->MakeCurrentAbsolute(0, 0, 2), EVadiDazCoreException);
  auto notRef = TokenList({new TIntDataToken(1)});
  notRef->SetPosition(0);
  // A constant is no reference at all, so the cast itself fails, with another exception than a
  // reference in the wrong form.
  EXPECT_THROW(notRef->MakeCurrentAbsolute(0, 0, 2), std::bad_cast);
}

TEST(TokenListBuilder, OwnershipAndViews) {
  TParsedTokenListBuilder empty;
  std::unique_ptr<TParsedTokenList> none(empty.ToParsedTokenList());
  EXPECT_EQ(none->Count(), 0);

  TParsedTokenListBuilder b;
  for (int i = 0; i < 3; ++i) b.Add(TAddToken::Instance());
  b.Add(Ref(0, 0));
  // The remaining tokens move down, which puts the reference at index 2.
  b.Delete(0);  // a shared instance is removed, never freed
  EXPECT_EQ(TAddToken::Instance()->GetId(), ptg::Add);
  {
    const TTokenListView view = b.CopyToParsedTokenList();  // freeing it leaves the tokens alone
    // The view covers the builder's own tokens, not copies, as the pointer comparison shows.
    EXPECT_EQ(view->Count(), 3);
    EXPECT_EQ(view->GetToken(2), b.GetToken(2));
  }
  EXPECT_EQ(b.GetToken(2)->GetId(), ptg::Ref);
  EXPECT_EQ(b.GetToken(2)->SetId(0x44, nullptr), nullptr);            // changed in place
  b.SetToken(2, MakeToken<TRefToken>(ptg::Ref, 1, 1, false, false));  // the replaced one is released
  EXPECT_EQ(static_cast<TRefToken*>(b.GetToken(2))->Row, 1);
  // Three tokens remain, so 3 is the first invalid index for reading.
  EXPECT_THROW(b.GetToken(3), EArgumentOutOfRangeException);
  EXPECT_THROW(b.Insert(5, TAddToken::Instance()), EArgumentOutOfRangeException);
  // The tokens move into the first list and the builder is left empty, so a second call can't hand
  // out the same tokens to two owners.
  std::unique_ptr<TParsedTokenList> first(b.ToParsedTokenList());
  std::unique_ptr<TParsedTokenList> second(b.ToParsedTokenList());
  EXPECT_EQ(first->Count(), 3);
  EXPECT_EQ(second->Count(), 0);
}

TEST(FunctionCache, CallTokensAreSharedPerKey) {
  TFunctionCache cache;
  const TCellFunctionData* sum = TXlsFunction::FindByName(u"SUM");
  auto* two = GetFunctionToken(0x22, sum, 2, cache);
  // A call token is found by function, id and argument count together; changing the count gives
  // another token.
  EXPECT_EQ(GetFunctionToken(0x22, sum, 2, cache), two);
  EXPECT_NE(GetFunctionToken(0x22, sum, 1, cache), two);
  EXPECT_EQ(two->Clone().get(), two);
  // The id is the one it already has, so no new entry is made.
  EXPECT_EQ(two->SetId(0x22, &cache), nullptr);
  EXPECT_EQ(cache.FunctionTokenCount(), 2u);
  // A shared token can't change in place, so another class means another cached token. The raw
  // pointer outlives the temporary because the cache owns the token.
  TBaseParsedToken* asValue = two->SetId(0x42, &cache).get();
  EXPECT_NE(asValue, two);
  EXPECT_EQ(two->SetId(0x42, &cache).get(), asValue);
  // The original keeps its class for the formulas that still refer to it.
  EXPECT_EQ(two->GetId(), 0x22);
  EXPECT_EQ(asValue->GetId(), 0x42);

  TFunctionCache other;
  // Each cache has its own token for a key, and cloning again finds the one already added.
  TBaseParsedToken* there = two->CloneForCache(other).get();
  EXPECT_NE(there, two);
  EXPECT_EQ(two->CloneForCache(other).get(), there);
  EXPECT_TRUE(two->SameToken(there));

  EXPECT_THROW(cache.AddFunctionToken(sum->Id, 0x22, 2, nullptr), EDuplicateKeyException);
  // A token refused for a taken key goes with its owner (the leak check of the sanitizer build sees it).
  EXPECT_THROW(cache.AddFunctionToken(sum->Id, 0x22, 2, std::make_unique<TBaseFunctionToken>(2, 0x22, sum)),
               EDuplicateKeyException);
  // The refused additions left the first entry in place.
  EXPECT_EQ(GetFunctionToken(0x22, sum, 2, cache), two);

  // The class of a call token follows from the function: 255 gives a user-defined call, 612 a
  // lambda, and the others below the unsupported kind.
  EXPECT_EQ(typeid(*GetFunctionToken(0x42, TXlsFunction::FindById(255), 2, cache)),
            typeid(TUserDefinedToken));
  EXPECT_EQ(typeid(*GetFunctionToken(0x42, TXlsFunction::FindById(612), 2, cache)), typeid(TLambdaToken));
  EXPECT_EQ(typeid(*GetFunctionToken(0x42, TXlsFunction::FindByName(u"LINEST"), 2, cache)),
            typeid(TUnsupportedFunction));
  EXPECT_EQ(typeid(*GetFunctionToken(0x42, TXlsFunction::FindById(0x8000), 0, cache)),
            typeid(TUnsupportedFunction));
  EXPECT_EQ(typeid(*GetFunctionToken(0x42, TXlsFunction::GetPlaceholderFunction(400), 0, cache)),
            typeid(TUnsupportedFunction));

  TAttrSumToken* attrSum = TAttrSumToken::Instance();
  EXPECT_EQ(attrSum->GetId(), 0x19);
  // This token stands for a call with one argument and is a single instance, so neither SetId nor
  // Clone makes another.
  EXPECT_EQ(attrSum->ArgCount, 1);
  EXPECT_EQ(attrSum->SetId(0x42, &cache), nullptr);
  EXPECT_EQ(attrSum->Clone().get(), attrSum);
}

TEST(FunctionCache, WhitespaceAndArrays) {
  TFunctionCache cache;
  TAttrSpaceToken* s = cache.GetAttrSpaceToken(0, 3, false);
  EXPECT_EQ(cache.GetAttrSpaceToken(0, 3, false), s);
  // The third argument is part of the key, beside kind and count.
  EXPECT_NE(cache.GetAttrSpaceToken(0, 3, true), s);
  // An unknown kind is refused instead of being cached.
  EXPECT_THROW(cache.GetAttrSpaceToken(7, 1, false), ERangeError);
  TFunctionCache other;
  // Cloning and asking the other cache directly must lead to the same token.
  EXPECT_EQ(s->CloneForCache(other).get(), other.GetAttrSpaceToken(0, 3, false));

  auto values = NewFormulaValueArray(1, 2);
  (*values)[0][0] = TSingleFormulaValue::FromNumber(1);
  (*values)[0][1] = TSingleFormulaValue::FromString(u"a");
  auto same = NewFormulaValueArray(1, 2);
  (*same)[0][0] = TSingleFormulaValue::FromNumber(1);
  (*same)[0][1] = TSingleFormulaValue::FromString(u"a");
  TArrayDataToken* a = cache.AddArrayToken(std::make_unique<TArrayDataToken>(0x20, values));
  TArrayDataToken* b = cache.AddArrayToken(std::make_unique<TArrayDataToken>(0x40, same));
  // Equal by content, though the ids 0x20 and 0x40 differ.
  EXPECT_TRUE(a->SameToken(b));
  (*same)[0][1] = TSingleFormulaValue::FromString(u"b");
  // The token refers to the array it was given, so the change made through the caller's handle
  // shows in b.
  EXPECT_FALSE(a->SameToken(b));
  EXPECT_EQ(a->SetId(0x20, &cache), nullptr);
  auto* asArray = static_cast<TArrayDataToken*>(a->SetId(0x60, &cache).get());
  EXPECT_NE(asArray, a);
  // The new class gets its own token but shares the values instead of copying them.
  EXPECT_EQ(asArray->Values, a->Values);
  // The tokens a, b and the array-class one; equal contents did not merge a and b.
  EXPECT_EQ(cache.ArrayTokenCount(), 3u);
  auto* copied = static_cast<TArrayDataToken*>(a->CloneForCache(other).get());
  EXPECT_EQ(copied->Values, a->Values);
  EXPECT_EQ(other.ArrayTokenCount(), 1u);
}

TEST(FunctionCache, CloningAFormulaIntoAnotherWorkbook) {
  TFunctionCache mine, theirs;
  const TCellFunctionData* sum = TXlsFunction::FindByName(u"SUM");
  auto source =
      TokenList({Ref(0, 0), mine.GetAttrSpaceToken(0, 1, false), GetFunctionToken(0x22, sum, 1, mine)});
  std::unique_ptr<TParsedTokenList> same(source->Clone(false, nullptr));
  // Within one workbook the clone reuses shared call tokens and copies owned ones such as the
  // reference.
  EXPECT_EQ(same->GetToken(2), source->GetToken(2));
  EXPECT_NE(same->GetToken(0), source->GetToken(0));
  std::unique_ptr<TParsedTokenList> other(source->Clone(true, &theirs));
  TBaseFunctionToken* theirSum = nullptr;
  // TryGetFunctionToken looks up without being asked to create, so finding SUM (id 4) shows that
  // the clone entered it in the target cache.
  ASSERT_TRUE(theirs.TryGetFunctionToken(4, 0x22, 1, theirSum));
  EXPECT_EQ(other->GetToken(2), theirSum);
  EXPECT_EQ(other->GetToken(1), theirs.GetAttrSpaceToken(0, 1, false));
  EXPECT_TRUE(source->SameTokens(other.get()));
}

// Built and freed under the sanitizers: shared instances are never freed by a list, owned tokens
// always are.
TEST(FunctionCache, ManyListsShareOperatorsAndCallTokens) {
  // Declared before the lists so that it is destroyed after them: they point to tokens it owns.
  TFunctionCache cache;
  const TCellFunctionData* sum = TXlsFunction::FindByName(u"SUM");
  std::vector<std::unique_ptr<TParsedTokenList>> lists;
  for (int i = 0; i < 1000; ++i) {
    TParsedTokenListBuilder b;
    if (i % 2 == 0) {  // =A1+B1
      b.Add(Ref(0, 0));
      b.Add(Ref(0, 1));
      b.Add(SharedOperatorToken(ptg::Add));
    } else {  // =SUM(A1:B2)
      b.Add(new TAreaToken(ptg::Area, 0, 0, false, false, 1, 1, false, false));
      b.Add(GetFunctionToken(0x22, sum, 1, cache));
    }
    lists.emplace_back(b.ToParsedTokenList());
  }
  // The 500 SUM formulas all use one call token.
  EXPECT_EQ(cache.FunctionTokenCount(), 1u);
  EXPECT_EQ(lists[0]->GetToken(2), lists[998]->GetToken(2));
  EXPECT_EQ(lists[1]->GetToken(1), lists[999]->GetToken(1));
  // Removing an even number keeps the pattern: index 0 is still an addition and index 1 still a
  // SUM.
  lists.erase(lists.begin(), lists.begin() + 500);
  EXPECT_EQ(lists[0]->GetToken(2), TAddToken::Instance());
  EXPECT_EQ(lists[1]->GetToken(1)->ArgCount, 1);
  lists.clear();
  EXPECT_EQ(TAddToken::Instance()->GetId(), ptg::Add);
}

namespace {
// Sheets A, B, C; EXTERNSHEET 1 is B, 2 is A:C, 3 names an unknown sheet, 9 another book.
class SheetsOnly : public test::FakeWorkbook {
 public:
  SheetsOnly() {
    Sheets = {u"A", u"B", u"C"};
    ExternSheets = {{0, u"A", u"A"}, {0, u"B", u"B"}, {0, u"A", u"C"}, {0, u"Q", u"C"}};
    // Fills indexes 4 to 8 so that the external entry lands on 9. The first number of an entry is
    // 0 for this book and 1 for the other.
    for (int i = 4; i < 9; ++i) ExternSheets.push_back({0, u"A", u"A"});
    ExternSheets.push_back({1, u"A", u"A"});
  }
  // Gives the kind of the last note reported, or -1 if there is none.
  int32_t unsupportedKind() const { return Unsupported.empty() ? -1 : Unsupported.back().first; }
};
}  // namespace

TEST(ParsedTokens, SheetRangeOfThreeDTokens) {
  SheetsOnly wb;
  std::u16string file;
  int32_t first = 0, last = 0;
  EXPECT_EQ(TRef3dToken(ptg::Ref3d, 1, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeFound);
  // Sheet numbers are 1-based: B is 2, and the range A to C gives 1 and 3.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(TRef3dToken(ptg::Ref3d, 2, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeFound);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(TRef3dToken(ptg::Ref3d, 3, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeFound);
  // A known entry with an unknown sheet still counts as found; first is set to -1 to mark the
  // missing sheet.
  EXPECT_EQ(first, -1);
  EXPECT_EQ(TRef3dToken(ptg::Ref3d, 0xFFFF, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeNotAvailable);
  // An index outside the table leaves 0, which differs from the -1 of an unknown sheet.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(TRefToken(ptg::Ref, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeNotAvailable);
  // An external book is never opened: no linked workbook, so #N/A and a note naming the file.
  EXPECT_EQ(TRef3dToken(ptg::Ref3d, 9, 0, 0, false, false).GetSheetRange(wb, file, first, last),
            SheetRangeNotAvailable);
  EXPECT_EQ(first, -1);
  // The file name stays empty; the reported note carries the book as [1].
  EXPECT_EQ(file, u"");
  EXPECT_EQ(wb.unsupportedKind(), 4);
  EXPECT_EQ(wb.Unsupported.back().second, u"[1]");
}
