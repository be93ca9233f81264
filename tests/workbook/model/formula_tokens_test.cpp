// Formulas handed out and taken back as public tokens: what a cell holds comes out as tokens that
// read back as the same formula, tokens built by hand become a cell's formula, and what has no public
// form is refused with the engine's errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

// The path is built from the source directory given at compile time, so that finding the fixture
// does not depend on where the tests are run.
std::string FormulaTokensFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}
using tess_test::U8;

// names.xls: sheet Data holds formulas with references to Other, names Rate (workbook) and Local
// (sheet), and the array formula {=B2:B3*10} over C6:C7.
class FormulaTokens : public ::testing::Test {
 protected:
  // Each test opens the workbook anew, so edits made by one do not reach another. Sheet 1 is made
  // active because calls such as SetCellValue(21, 2, ...) and GetCellFormat(21, 2) name no sheet.
  void SetUp() override {
    xls.Open(FormulaTokensFixture("names.xls"));
    xls.SetActiveSheet(1);
  }
  // Reads the formula text stored with the cell value, without going through tokens, so it checks
  // the token calls independently. The text for a cell without a formula has no leading "=", so it
  // cannot equal an expected formula.
  std::string CellFormula(int32_t sheet, int32_t row, int32_t col) {
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
    return v.IsFormula() ? U8(v.AsFormula().Text) : std::string("(no formula)");
  }
  TXlsFile xls;
};

TEST_F(FormulaTokens, EveryFormulaOfTheSheetReadsBackFromItsTokens) {
  struct TCase {
    int32_t Row, Col;
    const char* Text;
  };
  // Rows and columns count from 1, row first: {5, 2} is cell B5.
  const TCase cases[] = {{2, 3, "=B2*2"},     {5, 1, "=Other!A1*2"}, {5, 2, "=SUM(Other!A1:A2)"},
                         {5, 3, "=0.001*B2"}, {6, 1, "=Rate*2"},     {6, 2, "=Local+1"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const ITokenList tokens = xls.GetCellFormulaTokens(1, c.Row, c.Col);
    ASSERT_TRUE(tokens);
    EXPECT_FALSE(tokens->IsArrayFormula);
    // The stored text is compared first, so that a cell with another formula is told from a fault
    // in the conversion below.
    EXPECT_EQ(CellFormula(1, c.Row, c.Col), c.Text);
    EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(c.Row, c.Col, tokens)), c.Text);
  }
}

TEST_F(FormulaTokens, EveryKindOfTokenSurvivesTheRoundTrip) {
  // The result is compared character by character, so spacing has to travel too: the blank after
  // the comma in SUM(1, 2.5), the one between the two plus signs, and the one that intersects
  // B2:B3 with B3:C3. ROUND(B2,) has an argument left out, which must not vanish.
  const char16_t* texts[] = {u"=IF(TRUE,#N/A,\"a\")", u"=SUM(1, 2.5)",       u"=ROUND(B2,)",
                             u"=SUM({1,2;3,\"x\"})",  u"=-B2%+ +B3",         u"=SUM(B2:B3 B3:C3,(A1,B1))",
                             u"=(B2+1)*2^3&\"x\"",    u"=Other!$A$1<>#REF!", u"=B2>=1"};
  for (const char16_t* text : texts) {
    SCOPED_TRACE(U8(text));
    const ITokenList tokens = xls.ConvertFormulaToTokens(1, text);
    // An unsupported token is refused when a text is made from it, so looking at the kinds first
    // shows which step failed.
    for (const auto& token : *tokens) EXPECT_NE(token->Kind, TTokenType::Unsupported);
    // The parse was told no cell, and the text is asked for at row 3, column 5: B2 must still come
    // out as B2, not shifted by that position.
    EXPECT_EQ(xls.ConvertTokensToFormulaText(3, 5, tokens), text);
  }
}

TEST_F(FormulaTokens, TokensCarryTheirKindsAndData) {
  const ITokenList sum = xls.GetCellFormulaTokens(1, 5, 2);  // =SUM(Other!A1:A2)
  // Tokens stand in postfix order, operands before what uses them: first the range, then the call
  // of SUM.
  ASSERT_EQ(sum->Count(), 2);
  const auto& range = dynamic_cast<const TTokenCellRange&>(sum->GetToken(0));
  EXPECT_EQ(range.Kind, TTokenType::CellRange);
  // The reference names a sheet, so it carries an index that is not negative; the name Rate below
  // has no sheet before it and carries -1.
  EXPECT_GE(range.ExternSheet, 0);
  // Positions inside tokens count from 0, unlike the cell arguments of the file's methods: A1 is
  // row 0, column 0, and A2 is row 1, column 0.
  EXPECT_EQ(range.First, (TTokenCellPart{0, 0, false, false}));
  EXPECT_EQ(range.Last, (TTokenCellPart{1, 0, false, false}));
  const auto& call = dynamic_cast<const TTokenFunction&>(sum->GetToken(1));
  EXPECT_EQ(U8(call.Name), "SUM");
  EXPECT_EQ(call.ArgCount, 1);

  const ITokenList rate = xls.GetCellFormulaTokens(1, 6, 1);  // =Rate*2
  // Postfix again: the name, the number 2, then the multiplication.
  ASSERT_EQ(rate->Count(), 3);
  const auto& name = dynamic_cast<const TTokenName&>(rate->GetToken(0));
  EXPECT_EQ(U8(name.Name), "Rate");
  EXPECT_EQ(name.ExternSheet, -1);
  const auto& two = dynamic_cast<const TTokenData&>(rate->GetToken(1));
  EXPECT_EQ(two.Value.AsNumber(), 2);
  EXPECT_EQ(rate->GetToken(2).Kind, TTokenType::Operator);
}

TEST_F(FormulaTokens, AnArrayCellGivesTheArraysTokensAndSpan) {
  // C6 and C7 are both asked: a cell below the first one gives the tokens of the whole array, not
  // an empty list.
  for (int32_t row : {6, 7}) {
    const ITokenList tokens = xls.GetCellFormulaTokens(1, row, 3);
    ASSERT_TRUE(tokens);
    EXPECT_TRUE(tokens->IsArrayFormula);
    EXPECT_EQ(tokens->Span.GetRowSpan(), 2);
    EXPECT_EQ(tokens->Span.GetColSpan(), 1);
    // The text is written for C6, the array's first cell, in both passes. It has no braces; that
    // it is an array is told by IsArrayFormula alone.
    EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(6, 3, tokens)), "=B2:B3*10");
  }
}

TEST_F(FormulaTokens, CellsWithoutAFormulaAndRowsPastTheStore) {
  EXPECT_FALSE(xls.GetCellFormulaTokens(1, 1, 1));  // a text
  EXPECT_FALSE(xls.GetCellFormulaTokens(1, 4, 9));  // nothing there
  // Row 4 above has nothing in column 9 and gives an empty list, but row 100 is past the stored
  // rows and raises error 37.
  EXPECT_EQ(XlsErrorOf([&] { xls.GetCellFormulaTokens(1, 100, 1); }), 37);
  EXPECT_ANY_THROW(xls.GetCellFormulaTokens(3, 1, 1));
}

TEST_F(FormulaTokens, ArrayFormulasAndTablesAreNotTakenAsText) {
  // Braces are refused with error 113. An array is made by parsing the text inside them and then
  // setting IsArrayFormula and Span on the list, as the tests below do.
  EXPECT_EQ(XlsErrorOf([&] { xls.ConvertFormulaToTokens(1, u"{=B2:B3*10}"); }), 113);
  EXPECT_EQ(XlsErrorOf([&] { xls.ConvertFormulaToTokens(1, u"{=TABLE(A1,B1)}"); }), 113);
}

TEST_F(FormulaTokens, TokensOfATextBecomeACellsFormula) {
  const ITokenList tokens = xls.ConvertFormulaToTokens(1, u"=IF(B2>1,\"big\",Other!A2)+Rate");
  // Cleared first, so that the check after the call proves that storing tokens asks for a
  // recalculation.
  xls.SetRecalcPending(false);
  xls.SetCellFormulaTokens(1, 9, 4, tokens);
  EXPECT_EQ(CellFormula(1, 9, 4), "=IF(B2>1,\"big\",Other!A2)+Rate");
  EXPECT_TRUE(xls.GetRecalcPending());
  // The same tokens on the other sheet keep their absolute meaning.
  xls.SetCellFormulaTokens(2, 1, 2, xls.ConvertFormulaToTokens(2, u"=$A$1*3"));
  EXPECT_EQ(CellFormula(2, 1, 2), "=$A$1*3");
}

// Tokens become the cell's formula as they are, whatever reference style the file reads texts in; the
// array's cells keep their formats.
TEST_F(FormulaTokens, TokensAreTakenAsTheyAreInEitherReferenceStyle) {
  for (const TReferenceStyle style : {TReferenceStyle::A1, TReferenceStyle::R1C1}) {
    SCOPED_TRACE(style == TReferenceStyle::A1 ? "A1" : "R1C1");
    // The texts below are in A1 style, so they are parsed in that mode; the style under test is
    // set only around the storing of the tokens.
    xls.SetFormulaReferenceMode(TReferenceStyle::A1);
    const ITokenList single = xls.ConvertFormulaToTokens(1, u"=SUM(B2:B3)*Rate");
    ITokenList array = xls.ConvertFormulaToTokens(1, u"=B2:B3*$B$2");
    array->IsArrayFormula = true;
    array->Span = TFormulaSpan::Create(2, 1, true);
    // B21 gets a number with format 5 before the array over B20:B21 is stored. The array must
    // replace the number and leave the format.
    xls.SetCellValue(21, 2, TCellValue::FromNumber(1), 5);
    xls.SetFormulaReferenceMode(style);
    xls.SetCellFormulaTokens(1, 20, 1, single);
    xls.SetCellFormulaTokens(1, 20, 2, array);
    // Back to A1 before reading, or the formulas of the second pass would not be compared in the
    // style of the expected texts.
    xls.SetFormulaReferenceMode(TReferenceStyle::A1);
    EXPECT_EQ(CellFormula(1, 20, 1), "=SUM(B2:B3)*Rate");
    // B21 is asked for its tokens, but the text is written for B20, where the array starts.
    EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(20, 2, xls.GetCellFormulaTokens(1, 21, 2))), "=B2:B3*$B$2");
    EXPECT_EQ(xls.GetCellFormat(21, 2), 5);
  }
}

TEST_F(FormulaTokens, AnArrayOfTokensFillsItsSpanOrNothing) {
  ITokenList tokens = xls.ConvertFormulaToTokens(1, u"=B2:B3*2");
  tokens->IsArrayFormula = true;
  // Two rows by two columns from row 10, column 5, which is E10:F11.
  tokens->Span = TFormulaSpan::Create(2, 2, true);
  xls.SetCellFormulaTokens(1, 10, 5, tokens);
  for (int32_t r : {10, 11})
    for (int32_t c : {5, 6}) {
      const ITokenList back = xls.GetCellFormulaTokens(1, r, c);
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->IsArrayFormula);
      EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(10, 5, back)), "=B2:B3*2");
    }
  xls.SetCellFormulaTokens(1, WbConsts::MaxRowCount, 1, tokens);  // the span runs off the sheet
  int32_t xf = -1;
  // A two-row span starting on the last row does not fit, so not even its first cell gets the
  // formula, and the call raises nothing.
  EXPECT_FALSE(xls.GetCellValueOnSheet(1, WbConsts::MaxRowCount, 1, xf).IsFormula());
}

// A call whose callee is a lambda value, not a name, travels as its own kind and comes back as the
// same call; a call of a defined name stays a function token after its name.
TEST_F(FormulaTokens, CallsOfLambdaValues) {
  struct TCase {
    const char16_t* Text;
    int32_t LambdaCalls;
    int32_t LastArgCount;  // of the last lambda call
  };
  // The argument count includes the callee: LAMBDA(x,x+1)(2) has one argument and counts 2, f(3,4)
  // counts 3. The third text holds three calls, and in its last one the callee is itself the
  // result of a call.
  const TCase cases[] = {
      {u"=LAMBDA(x,x+1)(2)", 1, 2},
      {u"=LET(f,LAMBDA(x,y,x*y),f(3,4))", 1, 3},
      {u"=(LAMBDA(x,x))(1)+LAMBDA(a,a)(2)(3)", 3, 2},
      {u"=Local(2)", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    const ITokenList tokens = xls.ConvertFormulaToTokens(1, c.Text);
    int32_t calls = 0, argCount = 0;
    for (const auto& token : *tokens) {
      EXPECT_NE(token->Kind, TTokenType::Unsupported);
      // The kind is tested before the cast, since a dynamic_cast to a reference throws on any
      // other token type.
      if (token->Kind != TTokenType::LambdaCallName) continue;
      const auto& call = dynamic_cast<const TTokenLambdaCallName&>(*token);
      // The low five bits tell the sort of token and the bits above them its class, so the mask
      // accepts 0x22, 0x42 and 0x62 alike.
      EXPECT_EQ(call.TokenId & 0x1F, 0x02);  // a variable-argument call
      argCount = call.ArgCount;
      ++calls;
    }
    EXPECT_EQ(calls, c.LambdaCalls);
    EXPECT_EQ(argCount, c.LastArgCount);
    EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(3, 5, tokens)), U8(c.Text));
  }
  const ITokenList named = xls.ConvertFormulaToTokens(1, u"=Local(2)");
  // The name comes first, then the argument 2, then the function token that calls it.
  ASSERT_EQ(named->Count(), 3);
  EXPECT_EQ(named->GetToken(0).Kind, TTokenType::Name);
  EXPECT_EQ(named->GetToken(2).Kind, TTokenType::Function);

  // Built by hand: the callee, its argument, the call; a cell takes it as its formula.
  ITokenList list = xls.ConvertFormulaToTokens(1, u"=LAMBDA(x,x*10)");
  auto three = std::make_unique<TTokenData>();
  // In BIFF8 0x1F is a floating point number; 0x1E, used further down, is a 16-bit integer.
  three->TokenId = 0x1F;
  three->Value = TSingleFormulaValue::FromNumber(3);
  list->Add(std::move(three));
  auto call = std::make_unique<TTokenLambdaCallName>();
  call->TokenId = 0x42;
  // The lambda and the number 3 make two.
  call->ArgCount = 2;
  list->Add(std::move(call));
  xls.SetCellFormulaTokens(1, 9, 5, list);
  EXPECT_EQ(CellFormula(1, 9, 5), "=LAMBDA(x,x*10)(3)");
  // Three ways to be wrong: 0x41 has 1 in its low five bits, not the 2 of a variable-argument
  // call; a count of 0 leaves no room for the callee; 256 does not fit in a byte.
  for (const auto& [id, args] : {std::pair{0x41, 2}, std::pair{0x42, 0}, std::pair{0x42, 256}}) {
    SCOPED_TRACE(id);
    ITokenList bad = xls.ConvertFormulaToTokens(1, u"=LAMBDA(x,x)");
    auto wrong = std::make_unique<TTokenLambdaCallName>();
    wrong->TokenId = id;
    wrong->ArgCount = args;
    bad->Add(std::move(wrong));
    EXPECT_EQ(XlsErrorOf([&] { xls.ConvertTokensToFormulaText(1, 1, bad); }), 10);
  }
}

TEST_F(FormulaTokens, HandBuiltTokens) {
  ITokenList list = CreateTokenList();
  auto cell = std::make_unique<TTokenCellAddress>();
  cell->TokenId = 0x44;  // a value-class cell reference
  // The flags are row absolute, then column absolute: row 1 and column 1 counted from 0, with the
  // row fixed, give B$2.
  cell->Cell = TTokenCellPart{1, 1, true, false};
  list->Add(std::move(cell));
  auto max = std::make_unique<TTokenFunction>();
  max->TokenId = 0x42;
  max->ArgCount = 1;
  max->Name = u"MAX";  // found by name
  list->Add(std::move(max));
  EXPECT_EQ(U8(xls.ConvertTokensToFormulaText(1, 1, list)), "=MAX(B$2)");

  // The table is const and a std::unique_ptr can only be moved, so each case holds a function that
  // makes its token.
  struct TBad {
    const char* What;
    std::function<std::unique_ptr<TToken>()> Make;
  };
  const TBad bad[] = {
      {"unsupported", [] { return std::make_unique<TTokenUnsupported>(); }},
      {"unknown function",
       [] {
         auto f = std::make_unique<TTokenFunction>();
         f->TokenId = 0x42;
         f->Name = u"NOSUCHFUNCTION";
         return f;
       }},
      {"cell with an area id",
       [] {
         auto c = std::make_unique<TTokenCellAddress>();
         // The low five bits are 5 here, but 4 in the 0x44 of the cell reference above, so the id
         // contradicts the token's type.
         c->TokenId = 0x25;
         return c;
       }},
      {"integer out of range",
       [] {
         auto d = std::make_unique<TTokenData>();
         d->TokenId = 0x1E;
         // An integer token holds at most 65535.
         d->Value = TSingleFormulaValue::FromNumber(70000);
         return d;
       }},
  };
  for (const TBad& b : bad) {
    SCOPED_TRACE(b.What);
    ITokenList one = CreateTokenList();
    one->Add(b.Make());
    // Adding a bad token raises nothing; it is refused with error 10 when the list is turned into
    // text.
    EXPECT_EQ(XlsErrorOf([&] { xls.ConvertTokensToFormulaText(1, 1, one); }), 10);
  }
}

}  // namespace
}  // namespace workbook
