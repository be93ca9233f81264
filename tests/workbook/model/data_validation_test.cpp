// Data validations through the file object: rule values, one rule over several ranges, ranges cut out,
// the checks of values (constants here, formulas through a test evaluator), the errors of bad rules;
// and the protection operations over the stored records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/xlsx/custom_xml.h"

namespace workbook {
namespace {

using DT = TDataValidationDataType;
using CT = TDataValidationConditionType;

using tess_test::U8;

// The code of the engine error f raises; -1 for none.
int32_t ErrorCode(const std::function<void()>& f, std::string* message = nullptr) {
  // The message is stored before the class is looked at, so it is available even for -2, the
  // answer for an engine exception of neither coded class. Exceptions outside the engine's base
  // class aren't caught and fail the test.
  try {
    f();
  } catch (const EVadiDazException& e) {
    if (message) *message = U8(e.Message());
    if (auto* x = dynamic_cast<const EVadiDazXlsAdapterException*>(&e))
      return static_cast<int32_t>(x->ErrorCode());
    if (auto* c = dynamic_cast<const EVadiDazCoreException*>(&e)) return static_cast<int32_t>(c->ErrorCode());
    return -2;
  }
  return -1;
}

using model_test::R;

// Fills the flags with fixed values, leaves the box texts empty and sets the Stop icon, so that
// tests vary just type, condition and formulas. An omitted f2 means an empty second formula. Tests
// that need an explicit list or another treatment of blanks change the returned copy before adding
// it.
TDataValidationInfo Rule(DT type, CT condition, std::u16string f1, std::u16string f2 = {}) {
  TDataValidationInfo info;
  info.Create(type, condition, std::move(f1), std::move(f2), false, true, false, true, u"", u"", false, u"",
              u"", TDataValidationIcon::Stop);
  return info;
}

// GoogleTest builds a new fixture object and runs SetUp for each test, so rules and cells don't
// carry over between tests. Loops inside one test do share the file and have to clear or overwrite
// rules themselves.
struct DataValidationFile : ::testing::Test {
  void SetUp() override { xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2019)); }
  TXlsFile xls;
};
// Adds nothing to the setup; a separate class is what lets the protection tests run under a suite
// name of their own.
struct ProtectionAccess : DataValidationFile {};

TEST(DataValidationInfo, CreateResetsImeModeAndClearEmptiesEveryField) {
  TDataValidationInfo info;
  // ImeMode isn't an argument of Create. It is set to another value first, so that the reset to
  // NoControl can be seen.
  info.ImeMode = TDataValidationImeMode::Hiragana;
  info.Create(DT::List, CT::EqualTo, u"=A1", u"=B1", true, true, true, true, u"t", u"x", true, u"p", u"q",
              TDataValidationIcon::Information);
  EXPECT_EQ(info.ImeMode, TDataValidationImeMode::NoControl);
  EXPECT_EQ(info.ErrorIcon, TDataValidationIcon::Information);
  EXPECT_EQ(U8(info.InputBoxText), "q");
  info.Clear();
  EXPECT_EQ(info, TDataValidationInfo());
  EXPECT_EQ(info.ValidationType, DT::AnyValue);
  // The flags handed to Create were all true, so a false here comes from Clear and not from an
  // untouched field.
  EXPECT_FALSE(info.IgnoreEmptyCells);
  EXPECT_TRUE(info.FirstFormula.empty());
}

// Follows the two ways a rule list changes. Adding an identical rule extends the ranges of the
// existing entry, and adding a different one takes its cells away from whatever covered them.
TEST_F(DataValidationFile, OneRuleOnTwoRangesStaysOneAndAnotherRuleCutsItsCellOut) {
  const TDataValidationInfo whole = Rule(DT::WholeNumber, CT::Between, u"=1", u"=10");
  xls.AddDataValidation(R(1, 1, 5, 1), whole);
  xls.AddDataValidation(R(1, 3, 5, 3), whole);
  ASSERT_EQ(xls.GetDataValidationCount(), 1);
  EXPECT_EQ(xls.GetDataValidationRanges(1), (std::vector<TXlsCellRange>{R(1, 1, 5, 1), R(1, 3, 5, 3)}));
  // A3 lies inside A1:A5, so that range splits into A1:A2 and A4:A5, which stand in its place
  // ahead of C1:C5. The new rule becomes the second entry, and the first keeps its index.
  xls.AddDataValidation(R(3, 1, 3, 1), Rule(DT::Decimal, CT::GreaterThan, u"=0"));
  ASSERT_EQ(xls.GetDataValidationCount(), 2);
  EXPECT_EQ(xls.GetDataValidationRanges(1),
            (std::vector<TXlsCellRange>{R(1, 1, 2, 1), R(4, 1, 5, 1), R(1, 3, 5, 3)}));
  TXlsCellRange where;
  // The last argument is an output: it receives the one range of the rule that holds the asked
  // cell, not the full list. For C4 below that is C1:C5.
  const TDataValidationInfo a3 = xls.GetDataValidation(3, 1, where);
  EXPECT_EQ(a3.ValidationType, DT::Decimal);
  EXPECT_EQ(where, R(3, 1, 3, 1));
  const TDataValidationInfo c4 = xls.GetDataValidation(4, 3, where);
  EXPECT_EQ(U8(c4.FirstFormula), "=1");
  EXPECT_EQ(U8(c4.SecondFormula), "=10");
  EXPECT_EQ(where, R(1, 3, 5, 3));
  // Clearing every cell of a validation removes it; the header goes with the last one.
  xls.ClearDataValidation(R(3, 1, 3, 1));
  EXPECT_EQ(xls.GetDataValidationCount(), 1);
  EXPECT_TRUE(TXlsFileInternals::GetSheet(xls, 1).DataValidations.HasHeader());
  // The cleared block reaches down to row 10 and across column B, where no rule lies; clearing
  // more than is covered raises no error.
  xls.ClearDataValidation(R(1, 1, 10, 3));
  EXPECT_EQ(xls.GetDataValidationCount(), 0);
  EXPECT_FALSE(TXlsFileInternals::GetSheet(xls, 1).DataValidations.HasHeader());
}

// The getters hand a rule's formulas out in the file's reference mode, as cell formulas are; a rule
// added in either mode reads the same in both.
TEST_F(DataValidationFile, FormulasComeBackInTheReferenceModeOfTheFile) {
  // Both rows spell one pair of formulas as seen from A1, the first cell of the range. From there
  // B2 is one row down and one column right, R[1]C[1], and C$3 is fixed row 3 two columns to the
  // right, R3C[2].
  struct TCase {
    TReferenceStyle AddedIn;
    const char16_t* First;
    const char16_t* Second;
  };
  for (const TCase& c : {TCase{TReferenceStyle::A1, u"=$E$1+B2", u"=C$3"},
                         TCase{TReferenceStyle::R1C1, u"=R1C5+R[1]C[1]", u"=R3C[2]"}}) {
    SCOPED_TRACE(c.AddedIn == TReferenceStyle::A1 ? "added in A1" : "added in R1C1");
    // Both passes use the same file, so the rule from the first pass is removed before the second
    // adds its own.
    xls.ClearDataValidations();
    xls.SetFormulaReferenceMode(c.AddedIn);
    xls.AddDataValidation(R(1, 1, 3, 1), Rule(DT::Decimal, CT::Between, c.First, c.Second));
    TXlsCellRange where;
    xls.SetFormulaReferenceMode(TReferenceStyle::R1C1);
    EXPECT_EQ(U8(xls.GetDataValidation(2, 1, where).FirstFormula), "=R1C5+R[1]C[1]");
    EXPECT_EQ(U8(xls.GetDataValidationInfo(1).FirstFormula), "=R1C5+R[1]C[1]");
    EXPECT_EQ(U8(xls.GetDataValidationInfo(1).SecondFormula), "=R3C[2]");
    xls.SetFormulaReferenceMode(TReferenceStyle::A1);
    // The question is about A2, yet the answer is written relative to A1, where the range starts.
    // A formula shifted to the asked cell would show B3 instead of B2.
    EXPECT_EQ(U8(xls.GetDataValidation(2, 1, where).FirstFormula), "=$E$1+B2");
    EXPECT_EQ(U8(xls.GetDataValidationInfo(1).SecondFormula), "=C$3");
  }
}

TEST_F(DataValidationFile, FirstValidationMakesTheFourteenByteHeader) {
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::AnyValue, CT::Between, u""));
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  // Compares the vectors as a whole, so the length of 14 is checked along with the content.
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).DataValidations.Header(), expected);
  xls.ClearDataValidations();
  EXPECT_EQ(xls.GetDataValidationCount(), 0);
  EXPECT_FALSE(TXlsFileInternals::GetSheet(xls, 1).DataValidations.HasHeader());
}

// Runs rules at the edges of what AddDataValidation accepts. A second formula is required for
// Between and NotBetween with numbers and dates, while List and Custom ignore the condition and do
// without it.
TEST_F(DataValidationFile, BadRulesRaiseTheirErrorsAndAddNothing) {
  // The equals sign counts towards the length. With 254 digits the text has 255 characters and is
  // accepted; one digit more makes 256 and raises 75 for the first formula or 76 for the second.
  const std::u16string f255 = u"=" + std::u16string(254, u'1');
  const std::u16string f256 = u"=" + std::u16string(255, u'1');
  struct Case {
    const char* Name;
    TDataValidationInfo Info;
    int32_t Code;
  } cases[] = {
      {"any value without formulas", Rule(DT::AnyValue, CT::Between, u""), -1},
      {"between without second", Rule(DT::WholeNumber, CT::Between, u"=1"), 78},
      {"not between without second", Rule(DT::Date, CT::NotBetween, u"=1"), 78},
      {"greater than without second", Rule(DT::WholeNumber, CT::GreaterThan, u"=1"), -1},
      {"list without second", Rule(DT::List, CT::Between, u"=$A$1:$A$3"), -1},
      {"custom without second", Rule(DT::Custom, CT::Between, u"=TRUE"), -1},
      {"whole number without first", Rule(DT::WholeNumber, CT::GreaterThan, u""), 77},
      {"first of 255 characters", Rule(DT::Decimal, CT::GreaterThan, f255), -1},
      {"first of 256 characters", Rule(DT::Decimal, CT::GreaterThan, f256), 75},
      {"second of 256 characters", Rule(DT::Decimal, CT::Between, u"=1", f256), 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Starts from an empty list, so the count after the call is 1 or 0 through this case alone.
    xls.ClearDataValidations();
    std::string message;
    EXPECT_EQ(ErrorCode([&] { xls.AddDataValidation(R(2, 2, 2, 2), c.Info); }, &message), c.Code);
    // An expected code of -1 means the rule was accepted. A refused rule must leave the list
    // empty, not half filled.
    EXPECT_EQ(xls.GetDataValidationCount(), c.Code == -1 ? 1 : 0);
    if (c.Code == 75) {
      // The message ends with the formula in quotes, so its last three characters are the final
      // digit, the closing quote and the full stop.
      EXPECT_EQ(message.substr(message.size() - 3), "1\".");
    }
  }
}

TEST_F(DataValidationFile, IndexesAreChecked) {
  // Asking for entry 1 of an empty list has its own error, distinct from the out-of-range error
  // that index 2 gets once a single entry exists. Indexes start at 1.
  EXPECT_EQ(ErrorCode([&] { xls.GetDataValidationInfo(1); }),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::AnyValue, CT::Between, u""));
  std::string message;
  EXPECT_EQ(ErrorCode([&] { xls.GetDataValidationRanges(2); }, &message),
            static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  EXPECT_NE(message.find("DataValidationIndex"), std::string::npos);
  // This object has had no workbook opened, so even a plain count raises NoOpenFile instead of
  // returning 0.
  TXlsFile none;
  EXPECT_EQ(ErrorCode([&] { none.GetDataValidationCount(); }), static_cast<int32_t>(TCoreError::NoOpenFile));
}

TEST_F(DataValidationFile, ExplicitListsKeepTheirItemsSeparatedByNul) {
  // The length 8 is passed explicitly, because building the string from the pointer alone would
  // stop at the first NUL. It counts the equals sign, two quotes, three letters and two
  // separators.
  TDataValidationInfo list = Rule(DT::List, CT::Between, std::u16string(u"=\"a\0b\0c\"", 8));
  list.ExplicitList = true;
  xls.AddDataValidation(R(2, 7, 10, 7), list);
  TXlsCellRange where;
  const TDataValidationInfo got = xls.GetDataValidation(5, 7, where);
  EXPECT_TRUE(got.ExplicitList);
  EXPECT_EQ(got.FirstFormula, std::u16string(u"=\"a\0b\0c\"", 8));
  // The check returns -1 for an accepted value and otherwise the one-based index of the violated
  // validation, here 1.
  EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"b"), false), -1);
  EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"B"), false), 1);  // pieces compare exactly
  EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"d"), false), 1);
}

TEST_F(DataValidationFile, CheckPutsTheValueBackUnlessAskedToKeepAValidOne) {
  xls.AddDataValidation(R(2, 8, 2, 8), Rule(DT::WholeNumber, CT::Between, u"=1", u"=10"));
  xls.SetCellValue(2, 8, TCellValue(7));
  // The rows share one cell and must run in this order, since After builds on the row before. The
  // cell starts at 7 and 3 is tried without keeping it; then 3 is kept, and the later values 11,
  // 2.5 and the text 5 are refused, leaving 3 in place.
  struct Case {
    TCellValue Value;
    bool Keep;
    int32_t Result;
    double After;
  } cases[] = {
      {TCellValue(3), false, -1, 7}, {TCellValue(3), true, -1, 3},    {TCellValue(11), true, 1, 3},
      {TCellValue(2.5), true, 1, 3}, {TCellValue(u"5"), false, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xls.CheckDataValidationValue(2, 8, c.Value, c.Keep), c.Result);
    int32_t xf = -1;
    EXPECT_EQ(xls.GetCellValueWithXF(2, 8, xf).AsNumber(), c.After);
  }
  // A cell without validation checks as -1 and keeps its value unless asked.
  EXPECT_EQ(xls.CheckDataValidationValue(9, 9, TCellValue(5), false), -1);
  int32_t xf = -1;
  EXPECT_TRUE(xls.GetCellValueWithXF(9, 9, xf).IsEmpty());
  EXPECT_EQ(xls.CheckDataValidationValue(9, 9, TCellValue(5), true), -1);
  EXPECT_EQ(xls.GetCellValueWithXF(9, 9, xf).AsNumber(), 5);
}

// Stands for the calculation: every formula is the number its test gives.
struct TFixedEvaluator : IDataValidationEvaluator {
  double Value = 0;
  // Collects the formula texts in the order they arrive, so that a test can see what the engine
  // asked for.
  std::vector<std::u16string> Seen;
  bool Evaluate(const std::u16string& formula, int32_t, int32_t, int32_t,
                std::vector<TCellValue>& values) override {
    Seen.push_back(formula);
    values = {TCellValue(Value)};
    return true;
  }
};

// Covers six cells with one rule whose limit the evaluator fixes at 4, then asks for the failing
// cells per validation, per workbook and per sheet.
TEST_F(DataValidationFile, FormulasGoThroughTheEvaluatorAndInvalidCellWalksStopAtTheMaximum) {
  auto evaluator = std::make_shared<TFixedEvaluator>();
  evaluator->Value = 4;
  xls.SetDataValidationEvaluator(evaluator);
  xls.AddDataValidation(R(1, 1, 3, 2), Rule(DT::Decimal, CT::LessThan, u"=$D$1*2"));
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 2; ++c) xls.SetCellValue(r, c, TCellValue(r * c));
  // A maximum of 0 sets no limit, so both failing cells come back, row by row. The workbook call
  // below passes 1 and stops after the first.
  const std::vector<TCellAddress> bad = xls.GetInvalidCellsOfValidation(1, 0);
  ASSERT_EQ(bad.size(), 2u);  // 4 and 6 fail "< 4"
  EXPECT_EQ(bad[0].Row, 2);
  EXPECT_EQ(bad[0].Col, 2);
  EXPECT_EQ(U8(bad[0].Sheet), "Sheet1");
  EXPECT_EQ(bad[1].Row, 3);
  EXPECT_EQ(bad[1].Col, 2);
  ASSERT_FALSE(evaluator->Seen.empty());
  // The evaluator receives the rule's text with its equals sign, not a parsed or shifted form.
  EXPECT_EQ(U8(evaluator->Seen[0]), "=$D$1*2");
  EXPECT_EQ(xls.GetInvalidCellsInWorkbook(1).size(), 1u);
  EXPECT_EQ(xls.GetInvalidCellsOnSheet(1, 0).size(), 2u);
  // Checks that some engine error is raised for sheet 2 without fixing its code.
  EXPECT_NE(ErrorCode([&] { xls.GetInvalidCellsOnSheet(2, 0); }), -1);
  // Without an evaluator a rule that needs a calculation says so; it never lets every value pass.
  xls.SetDataValidationEvaluator(nullptr);
  // The limit $D$1*2 is an expression, which has to be calculated. Plain references to cells are
  // handled differently, as the next test shows.
  EXPECT_THROW(xls.GetInvalidCellsOfValidation(1, 0), ECalculationNotAvailable);
  EXPECT_THROW(xls.CheckDataValidationValue(1, 1, TCellValue(100), false), ECalculationNotAvailable);
  // The check had 100 in the cell when the exception came, so restoring the old value has to work
  // on the error path as well.
  EXPECT_EQ(xls.GetCellValue(1, 1).AsNumber(), 1);  // the value is put back
}

// Lists over cells and bounds in a cell are read from the cells, with no evaluator: a list over
// $E$1:$E$3 refuses what those cells do not hold, one over another sheet reads that sheet.
TEST_F(DataValidationFile, ListsAndBoundsOverCellsNeedNoEvaluator) {
  xls.SetCellValue(1, 5, TCellValue(u"apple"));
  xls.SetCellValue(2, 5, TCellValue(7));
  // The formula cell carries its result, pear, along with its text. The list matches that stored
  // result, so nothing has to be calculated.
  xls.SetCellValue(
      3, 5,
      TCellValue::FromFormula(TFormula::Create(u"=\"pe\"&\"ar\"", TSingleFormulaValue::FromString(u"pear"),
                                               TFormulaSpan::CreateSingleCell())));
  xls.SetCellValue(1, 6, TCellValue(10));
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::List, CT::Between, u"=$E$1:$E$3"));
  xls.AddDataValidation(R(2, 1, 2, 1), Rule(DT::WholeNumber, CT::LessThan, u"=$F$1"));
  // Sheet2 is made before the rule on A3 names it. Cell writes go to the active sheet, so the test
  // switches to sheet 2, fills A1 and switches back; without the return the last rule would land
  // on the wrong sheet.
  xls.InsertAndCopySheets(0, 2, 1);
  xls.SetActiveSheet(2);
  xls.SetCellValue(1, 1, TCellValue(u"other"));
  xls.SetActiveSheet(1);
  xls.AddDataValidation(R(3, 1, 3, 1), Rule(DT::List, CT::Between, u"=Sheet2!$A$1:$A$5"));
  // Row numbers choose the rule: 1 is the list over E1:E3, 2 the bound in F1, 3 the list on
  // Sheet2. APPLE passes because lists over cells ignore letter case. In row 2 the bound is 10, so
  // 9 passes and 10 fails. In row 3 apple fails although E1 of the first sheet holds it, which
  // shows that Sheet2 was read.
  const struct {
    int32_t Row;
    TCellValue Value;
    bool Obeyed;
  } cases[] = {
      {1, TCellValue(u"zzz"), false}, {1, TCellValue(u"APPLE"), true}, {1, TCellValue(7), true},
      {1, TCellValue(u"pear"), true}, {1, TCellValue(8), false},       {2, TCellValue(9), true},
      {2, TCellValue(10), false},     {3, TCellValue(u"other"), true}, {3, TCellValue(u"apple"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Value.ToString()));
    EXPECT_EQ(xls.CheckDataValidationValue(c.Row, 1, c.Value, false) == -1, c.Obeyed);
  }
}

// A list over a block of two columns holds the values of both, row by row.
TEST_F(DataValidationFile, AListOverTwoColumnsHoldsBoth) {
  xls.SetCellValue(1, 7, TCellValue(u"left"));
  xls.SetCellValue(1, 8, TCellValue(u"right"));
  // G2 stays empty, so the 5 can be reached just through the second column of the second row, and
  // a reader that stopped at column G would refuse it.
  xls.SetCellValue(2, 8, TCellValue(5));
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::List, CT::Between, u"=$G$1:$H$2"));
  const struct {
    TCellValue Value;
    bool Obeyed;
  } cases[] = {{TCellValue(u"left"), true},
               {TCellValue(u"RIGHT"), true},
               {TCellValue(5), true},
               {TCellValue(u"zzz"), false},
               {TCellValue(6), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.Value.ToString()));
    EXPECT_EQ(xls.CheckDataValidationValue(1, 1, c.Value, false) == -1, c.Obeyed);
  }
}

// Stands for the calculation by a table: each formula text gives the values listed for it (a range
// gives the values of its cells).
struct TTableEvaluator : IDataValidationEvaluator {
  // Keyed by the exact formula text, equals sign and dollar signs included, so a rule written in
  // another spelling finds no entry.
  std::map<std::u16string, std::vector<TCellValue>> Results;
  bool Evaluate(const std::u16string& formula, int32_t, int32_t, int32_t,
                std::vector<TCellValue>& values) override {
    auto found = Results.find(formula);
    // False reports that the formula couldn't be evaluated, which is not the same as an empty or
    // zero result.
    if (found == Results.end()) return false;
    values = found->second;
    return true;
  }
};

// The checks by type, with every formula answered by the evaluator double.
TEST_F(DataValidationFile, ChecksByTypeAgainstTheEvaluator) {
  auto evaluator = std::make_shared<TTableEvaluator>();
  // Gives the bounds used below: 1 and 10 for the number ranges, the text x as an unusable bound,
  // and 3 for text lengths. The last two answer custom rules, one with a boolean and one with
  // text.
  evaluator->Results = {{u"=$Z$1", {TCellValue(1)}},    {u"=$Z$2", {TCellValue(10)}},
                        {u"=$Z$3", {TCellValue(u"x")}}, {u"=$Z$4", {TCellValue(3)}},
                        {u"=A1>0", {TCellValue(true)}}, {u"=B1>0", {TCellValue(u"maybe")}}};
  xls.SetDataValidationEvaluator(evaluator);
  // A list over cells reads the cells themselves.
  xls.SetCellValue(1, 1, TCellValue(u"x"));
  xls.SetCellValue(2, 1, TCellValue(2));
  xls.SetCellValue(3, 1, TCellValue(true));
  const TCellValue empty;
  // The field what names the case in failure output. The field allowBlank goes into
  // IgnoreEmptyCells, and obeyed says whether the value must be accepted.
  struct TCase {
    const char* what;
    DT type;
    CT condition;
    std::u16string first, second;
    bool allowBlank;
    TCellValue value;
    bool obeyed;
  };
  // An empty value passes when blanks are allowed and otherwise counts as 0, which lies outside 1
  // to 10. TRUE compares as 1. A text bound makes the rule fail even for NotBetween, where 0 would
  // pass against 10. Text length also applies to numbers: 98765 has five characters, more than 3.
  // The list over A1:A3 takes X for x, ignoring letter case. A custom rule whose result is text
  // rather than a boolean refuses the value.
  const TCase cases[] = {
      {"whole 5 in 1..10", DT::WholeNumber, CT::Between, u"=$Z$1", u"=$Z$2", false, TCellValue(5), true},
      {"whole 5.5", DT::WholeNumber, CT::Between, u"=$Z$1", u"=$Z$2", false, TCellValue(5.5), false},
      {"whole 11", DT::WholeNumber, CT::Between, u"=$Z$1", u"=$Z$2", false, TCellValue(11), false},
      {"whole empty, blanks allowed", DT::WholeNumber, CT::Between, u"=$Z$1", u"=$Z$2", true, empty, true},
      {"whole empty as 0", DT::WholeNumber, CT::Between, u"=$Z$1", u"=$Z$2", false, empty, false},
      {"decimal 0 not in 1..10", DT::Decimal, CT::NotBetween, u"=$Z$1", u"=$Z$2", false, TCellValue(0), true},
      {"decimal 5 not in 1..10", DT::Decimal, CT::NotBetween, u"=$Z$1", u"=$Z$2", false, TCellValue(5),
       false},
      {"second formula text", DT::Decimal, CT::NotBetween, u"=$Z$1", u"=$Z$3", false, TCellValue(0), false},
      {"text under decimal", DT::Decimal, CT::GreaterThan, u"=$Z$1", u"", false, TCellValue(u"abc"), false},
      {"TRUE as 1", DT::Decimal, CT::EqualTo, u"=$Z$1", u"", false, TCellValue(true), true},
      {"length abc <= 3", DT::TextLength, CT::LessThanOrEqualTo, u"=$Z$4", u"", false, TCellValue(u"abc"),
       true},
      {"length abcd", DT::TextLength, CT::LessThanOrEqualTo, u"=$Z$4", u"", false, TCellValue(u"abcd"),
       false},
      {"length of 98765", DT::TextLength, CT::LessThanOrEqualTo, u"=$Z$4", u"", false, TCellValue(98765),
       false},
      {"range list X", DT::List, CT::Between, u"=$A$1:$A$3", u"", false, TCellValue(u"X"), true},
      {"range list 2", DT::List, CT::Between, u"=$A$1:$A$3", u"", false, TCellValue(2), true},
      {"range list 3", DT::List, CT::Between, u"=$A$1:$A$3", u"", false, TCellValue(3), false},
      {"custom true", DT::Custom, CT::Between, u"=A1>0", u"", false, TCellValue(1), true},
      {"custom maybe", DT::Custom, CT::Between, u"=B1>0", u"", false, TCellValue(1), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    TDataValidationInfo info = Rule(c.type, c.condition, c.first, c.second);
    info.IgnoreEmptyCells = c.allowBlank;
    // A new rule on C3 takes the cell away from the previous one, which disappears with its last
    // cell. One validation is left at a time, so a refusal has index 1 in every pass.
    xls.AddDataValidation(R(3, 3, 3, 3), info);
    EXPECT_EQ(xls.CheckDataValidationValue(3, 3, c.value, false), c.obeyed ? -1 : 1);
  }
  // An explicit list compares its pieces exactly.
  TDataValidationInfo list = Rule(DT::List, CT::Between, std::u16string(u"=\"a\0b\0c\"", 8));
  list.ExplicitList = true;
  xls.AddDataValidation(R(3, 3, 3, 3), list);
  EXPECT_EQ(xls.CheckDataValidationValue(3, 3, TCellValue(u"b"), false), -1);
  EXPECT_EQ(xls.CheckDataValidationValue(3, 3, TCellValue(u"B"), false), 1);
  // Of two validations on a cell only the first is checked.
  xls.AddDataValidation(R(5, 5, 6, 5), Rule(DT::WholeNumber, CT::GreaterThan, u"=$Z$2"));
  // The list on C3 is entry 1 and the rule on E5:E6 entry 2. The value 3 isn't greater than 10,
  // and the result is the index of the rule that refused it.
  EXPECT_EQ(xls.CheckDataValidationValue(5, 5, TCellValue(3), false), 2);
}

// Reads the options of a new workbook in which nothing has been protected.
TEST_F(ProtectionAccess, WithoutProtectionRecordsTheDefaultsRead) {
  EXPECT_FALSE(xls.GetHasWorkbookPassword());
  EXPECT_EQ(xls.GetWorkbookProtectionOptions(), TWorkbookProtectionOptions());
  const TSheetProtectionOptions o = xls.GetSheetProtectionOptions();
  TSheetProtectionOptions expected;
  // Four options read as true when no protection is stored, while the others keep their default.
  // Comparing the whole structure also catches a flag that turns true unexpectedly.
  expected.Objects = expected.Scenarios = expected.SelectLockedCells = expected.SelectUnlockedCells = true;
  EXPECT_EQ(o, expected);
  EXPECT_FALSE(xls.GetHasSheetPassword());
}

TEST_F(ProtectionAccess, ModifyPasswordMakesAndRemovesTheFileSharingRecords) {
  // Stores a password, the read-only recommendation and a user name in one call. The
  // recommendation can be switched off afterwards by its own setter.
  xls.SetModifyPassword(u"abc", true, u"me");
  EXPECT_TRUE(xls.GetHasWriteProtection());
  EXPECT_TRUE(xls.GetReadOnlyRecommended());
  xls.SetReadOnlyRecommended(false);
  EXPECT_FALSE(xls.GetReadOnlyRecommended());
  xls.SetModifyPassword(u"", false, u"");
  EXPECT_FALSE(xls.GetHasWriteProtection());
  // Searches the stored records themselves, because the getters could answer false while a
  // leftover record was still kept. Neither id may remain once the password and the recommendation
  // are gone.
  for (const auto& r : TXlsFileInternals::Workbook(xls).Globals->FileEncryptionRecords)
    EXPECT_TRUE(r->Id() != 0x005B && r->Id() != 0x0086);
  // Sixteen characters are too many for this password and raise error 53.
  EXPECT_EQ(ErrorCode([&] { xls.SetModifyPassword(std::u16string(16, u'x'), false, u""); }), 53);
}

TEST_F(ProtectionAccess, PasswordsStoreTheirVerifiers) {
  // Protection options and password are independent: an empty password gives verifier 0, which
  // reads as no password, yet the structure flag is stored. The braces hold Window first and
  // Structure second, as the two checks of these options show.
  xls.SetWorkbookPassword(u"", {false, true});
  EXPECT_FALSE(xls.GetHasWorkbookPassword());  // verifier 0
  EXPECT_TRUE(xls.GetWorkbookProtectionOptions().Structure);
  xls.SetWorkbookPassword(u"secret", {true, false});
  EXPECT_TRUE(xls.GetHasWorkbookPassword());
  EXPECT_TRUE(xls.GetWorkbookProtectionOptions().Window);
  xls.SetSharedWorkbookPassword(u"x", {true});
  EXPECT_TRUE(xls.GetHasSharedWorkbookPassword());
  TSheetProtectionOptions o;
  o.Contents = true;
  o.CellFormatting = true;
  xls.SetSheetPassword(u"pw", o);
  EXPECT_TRUE(xls.GetHasSheetPassword());
  // The options come back exactly as set, with the password kept apart from them as a nonzero
  // verifier.
  EXPECT_EQ(xls.GetSheetProtectionOptions(), o);
  EXPECT_NE(TXlsFileInternals::GetSheet(xls, 1).Protection.Password, 0);
}

TEST_F(ProtectionAccess, ProtectedRangesComeBackOneBased) {
  // With no protected range stored, index 1 raises the empty-list error. Once one exists, a wrong
  // index such as 0 raises the out-of-range error.
  EXPECT_EQ(ErrorCode([&] { xls.GetProtectedRange(1); }),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  TProtectedRange range;
  range.Name = u"Edit";
  range.SetRanges({R(2, 3, 4, 5)});
  xls.AddProtectedRange(range);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 1);
  // Looks past the file object at the stored form, which counts rows and columns from 0: 2, 3, 4,
  // 5 is kept as 1, 2, 3, 4. The getter below adds the one back, so a caller sees the numbers it
  // passed in.
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Protection.ProtectedRanges.GetRange(0).Ranges[0],
            R(1, 2, 3, 4));
  EXPECT_EQ(xls.GetProtectedRange(1).Ranges[0], R(2, 3, 4, 5));
  EXPECT_EQ(ErrorCode([&] { xls.GetProtectedRange(0); }),
            static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  xls.DeleteProtectedRange(1);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 0);
}

// features.xlsx (python3-xlsxwriter) and LibreOffice's features.xls of it: the rules, the sheet password
// and the workbook's structure protection read through the file object.
TEST(DataValidationFeatures, BothFormatsGiveTheRulesAndProtection) {
  for (const char* name : {"features.xlsx", "features.xls"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name);
    // Selects the sheet explicitly, so the checks don't depend on which sheet was active when the
    // file was saved.
    xls.SetActiveSheet(1);
    TXlsCellRange where;
    const TDataValidationInfo g5 = xls.GetDataValidation(5, 7, where);
    EXPECT_EQ(g5.ValidationType, DT::List);
    EXPECT_TRUE(g5.ExplicitList);
    // Both readers must deliver the list items separated by NUL, the form that ExplicitList stands
    // for, whatever separator the file format itself uses.
    EXPECT_EQ(g5.FirstFormula, std::u16string(u"=\"a\0b\0c\"", 8));
    EXPECT_EQ(U8(g5.InputBoxCaption), "Pick");
    EXPECT_EQ(U8(g5.InputBoxText), "One of a, b, c");
    EXPECT_EQ(U8(g5.ErrorBoxCaption), "Wrong");
    EXPECT_EQ(U8(g5.ErrorBoxText), "Not in list");
    EXPECT_EQ(g5.ErrorIcon, TDataValidationIcon::Stop);
    EXPECT_TRUE(g5.DisplayInputBox);
    EXPECT_TRUE(g5.DisplayErrorBox);
    EXPECT_EQ(where, R(2, 7, 10, 7));
    const TDataValidationInfo h2 = xls.GetDataValidation(2, 8, where);
    EXPECT_EQ(h2.ValidationType, DT::WholeNumber);
    EXPECT_EQ(h2.Condition, CT::Between);
    EXPECT_EQ(U8(h2.FirstFormula), "=1");
    EXPECT_EQ(U8(h2.SecondFormula), "=10");
    // The rule on column G comes first and the one on H2 second, so refusing 11 returns 2 in both
    // formats.
    EXPECT_EQ(xls.CheckDataValidationValue(2, 8, TCellValue(11), false), 2);
    EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"c"), false), -1);
    EXPECT_TRUE(xls.GetHasSheetPassword());
    EXPECT_TRUE(xls.GetSheetProtectionOptions().CellFormatting);
    // LibreOffice writes no PROTECT record into the globals of its conversion.
    EXPECT_EQ(xls.GetWorkbookProtectionOptions().Structure, std::string(name) == "features.xlsx");
  }
}

// The title of LibreOffice's features.xls comes from its summary property set; an xlsx open answers
// from the package's property parts. Standard ids leave out 9, 11, 13 and 18.
TEST(DocumentPropertySets, ReadFromTheCompoundFileOnly) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xls");
  EXPECT_EQ(U8(xls.GetDocumentProperty(2)), "Features");
  EXPECT_EQ(U8(xls.GetDocumentProperty(4)), "Tess Author");
  // An id without a stored value gives an empty text and no error.
  EXPECT_TRUE(xls.GetDocumentProperty(77).empty());
  const std::vector<int32_t> all = xls.GetDocumentPropertyIds(false);
  const std::vector<int32_t> standard = xls.GetDocumentPropertyIds(true);
  EXPECT_NE(std::find(standard.begin(), standard.end(), 2), standard.end());
  for (const int32_t id : {9, 11, 13, 18})
    EXPECT_EQ(std::find(standard.begin(), standard.end(), id), standard.end());
  // The standard list leaves ids out and adds none, so it can't be longer. Id 13 below is in the
  // full list while the loop found it missing from the standard one, which proves that the filter
  // had something to remove.
  EXPECT_GE(all.size(), standard.size());
  EXPECT_NE(std::find(all.begin(), all.end(), 13), all.end());
  TXlsFile xlsx;
  xlsx.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xlsx");
  // No compound file is kept after an xlsx open: only the package's property parts answer.
  EXPECT_TRUE(xlsx.GetKeptCompoundFile().empty());
  // GetDocumentProperty answers from the compound file, so it is empty after an xlsx open, while
  // GetStandardDocumentProperty finds the same title in the package's parts.
  EXPECT_TRUE(xlsx.GetDocumentProperty(2).empty());
  EXPECT_EQ(U8(xlsx.GetStandardDocumentProperty(2)), "Features");
  EXPECT_EQ(U8(xlsx.GetStandardDocumentProperty(65550)), "Tess Company");
  EXPECT_TRUE(xlsx.GetStandardDocumentProperty(77).empty());
  // The order is part of the expectation. Against the full list, the standard one loses just id
  // 18.
  EXPECT_EQ(xlsx.GetDocumentPropertyIds(false), (std::vector<int32_t>{4, 8, 2, 18, 65550}));
  EXPECT_EQ(xlsx.GetDocumentPropertyIds(true), (std::vector<int32_t>{4, 8, 2, 65550}));
  EXPECT_EQ(U8(xlsx.GetCustomDocumentProperty(u"count").Value), "42");
}

// The custom properties of features.xls come from the user-defined section of its document summary
// set; standard properties set through the interface go to the core and extended properties, leaving
// the stored sets as read.
TEST(DocumentPropertySets, CustomAndSetPropertiesOfACompoundFile) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xls");
  xls.SetActiveSheet(1);
  // LibreOffice adds the application version and the company to the file's own three.
  EXPECT_EQ(xls.GetCustomDocumentPropertyNames(),
            (std::vector<std::u16string>{u"AppVersion", u"Checked by", u"Company", u"Count", u"Due"}));
  // Names are matched without regard to letter case: COUNT finds the property stored as Count.
  const TDocumentCustomProperty count = xls.GetCustomDocumentProperty(u"COUNT");
  EXPECT_EQ(count.KindValue(), TCustomPropertyKind::Number);
  EXPECT_EQ(U8(count.Value), "42");
  EXPECT_EQ(U8(xls.GetCustomDocumentProperty(u"Checked by").Value), "Ann");
  EXPECT_EQ(U8(xls.GetCustomDocumentProperty(u"Due").Value), "2024-05-17T00:00:00Z");
  // An unknown name comes back as a property of kind Other instead of raising an error, so callers
  // have to look at the kind.
  EXPECT_EQ(xls.GetCustomDocumentProperty(u"none").KindValue(), TCustomPropertyKind::Other);

  EXPECT_FALSE(xls.GetPreserveCreationDate());
  // Setting property 12, the creation date, also switches on preserving it. The flag for the
  // modified date is separate and stays off until it is set below.
  xls.SetStandardDocumentProperty(12, u"2020-01-02T03:04:05Z");
  EXPECT_TRUE(xls.GetPreserveCreationDate());
  EXPECT_FALSE(xls.GetPreserveModifiedDate());
  xls.SetPreserveModifiedDate(true);
  EXPECT_TRUE(xls.GetPreserveModifiedDate());
  xls.SetStandardDocumentProperty(2, u"Changed");
  EXPECT_EQ(U8(xls.GetStandardDocumentProperty(2)), "Changed");
  EXPECT_EQ(U8(xls.GetStandardDocumentProperty(4)), "Tess Author");  // taken over from the set
  // The two getters now differ on purpose: the standard one gives the new title, while this one
  // still reads the property set stored in the compound file.
  EXPECT_EQ(U8(xls.GetDocumentProperty(2)), "Features");
  // Id 65555 is the hyperlink base, so a value set by number is visible through the named getter
  // as well.
  xls.SetStandardDocumentProperty(65555, u"https://example.com/base/");
  EXPECT_EQ(U8(xls.GetHyperLinkBase()), "https://example.com/base/");

  TDocumentCustomProperty added;
  added.Name = u"Reviewer";
  added.Kind = static_cast<int32_t>(TCustomPropertyKind::Text);
  added.Value = u"Bo";
  xls.SetCustomDocumentProperty(added);
  EXPECT_EQ(U8(xls.GetCustomDocumentProperty(u"reviewer").Value), "Bo");
  // No id was given in the added property, so one is assigned on storing. It must be at least 2,
  // since writing a smaller id raises an error, as the last test in the file shows.
  EXPECT_GE(xls.GetCustomDocumentProperty(u"reviewer").PropId, 2);
  EXPECT_EQ(xls.GetCustomDocumentPropertyNames().size(), 6u);

  // Clearing drops the property objects and both property streams of the kept compound file.
  xls.ClearDocumentProperties();
  EXPECT_TRUE(xls.GetDocumentProperty(2).empty());
  EXPECT_TRUE(xls.GetStandardDocumentProperty(2).empty());
  EXPECT_TRUE(xls.GetCustomDocumentPropertyNames().empty());
  // The compound file itself has to survive the clearing; just the property streams inside it go.
  EXPECT_FALSE(xls.GetKeptCompoundFile().empty());
}

TEST(DocumentPropertySets, VbaBytesAndCustomXmlParts) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xls");
  xls.SetActiveSheet(1);
  EXPECT_FALSE(xls.HasVbaProjectData());
  EXPECT_FALSE(xls.HasMacros());
  EXPECT_FALSE(xls.HasUserNames());
  EXPECT_TRUE(xls.GetVbaProjectData().empty());
  // Three arbitrary bytes are enough for the workbook to report macros, so the getters answer from
  // the presence of data and not from its content.
  xls.SetVbaProjectData(TBytes{1, 2, 3});
  xls.SetVbaProjectData(std::nullopt);  // keeps the bytes
  EXPECT_TRUE(xls.HasVbaProjectData());
  EXPECT_TRUE(xls.HasMacros());
  EXPECT_EQ(xls.GetVbaProjectData(), (TBytes{1, 2, 3}));
  xls.RemoveMacros();
  EXPECT_FALSE(xls.HasVbaProjectData());
  EXPECT_FALSE(xls.HasMacros());

  // The count is remembered and compared at the end. The error below shows that the list starts
  // empty, which is why the added part can be fetched with index 1.
  const int32_t before = xls.GetCustomXmlPartCount();
  EXPECT_EQ(ErrorCode([&] { xls.RemoveCustomXmlPart(1); }),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  TCustomXmlPart part;
  part.ItemId = GuidFromText(u"{12345678-1234-1234-1234-123456789ABC}");
  // The text has an accented letter and an encoding declaration, and both must come back
  // unchanged.
  part.Xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><root>caf\u00e9</root>";
  part.SetSchemaRefs({u"urn:tess:one"});
  xls.AddCustomXmlPart(part);
  ASSERT_EQ(xls.GetCustomXmlPartCount(), before + 1);
  const TCustomXmlPart back = xls.GetCustomXmlPart(1);
  EXPECT_EQ(U8(back.Xml), U8(part.Xml));
  EXPECT_EQ(back.GetSchemaRefs(), part.SchemaRefs);
  EXPECT_TRUE(back.ItemId == part.ItemId);
  std::string message;
  EXPECT_EQ(ErrorCode([&] { xls.GetCustomXmlPart(2); }, &message),
            static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  // The message has to name the offending parameter, so that a caller can tell which argument was
  // out of range.
  EXPECT_NE(message.find("Position"), std::string::npos);
  xls.RemoveCustomXmlPart(1);
  EXPECT_EQ(xls.GetCustomXmlPartCount(), before);
}

// The custom-properties part written from features.xlsx's properties, put into a copy of the package,
// reads back through openpyxl with the same names and values (an openpyxl without custom properties
// opens the package, and the part is read as XML).
TEST(CustomPropertiesPart, WrittenPartReadsBackThroughOpenpyxl) {
  TXlsFile xlsx;
  xlsx.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xlsx");
  ASSERT_TRUE(xlsx.GetXlsxProperties() && xlsx.GetXlsxProperties()->Custom);
  // Works on a copy, so the additions below don't alter the properties held by the opened file.
  TCustomFileProps custom = *xlsx.GetXlsxProperties()->Custom;
  // Ids 9, 10 and 11 are given explicitly and have to differ from those in the file, because a
  // record is keyed by its id and format id. The note further down holds characters that XML
  // requires to be escaped.
  custom.SetProperty(u"Ratio", static_cast<int32_t>(TCustomPropertyKind::Number), u"2.5", 9);
  custom.SetProperty(u"Ok", static_cast<int32_t>(TCustomPropertyKind::Boolean), u"true", 10);
  custom.SetProperty(u"Note", static_cast<int32_t>(TCustomPropertyKind::Text), u"a<b & \"c\"", 11);
  const std::string xml = U8(CustomPropertiesPartXml(custom));
  const std::string dir = tess_test::ProcessTempDir().string();
  const std::string partPath = dir + "/custom_props_part.xml", outPath = dir + "/custom_props.xlsx";
  {
    // The braces end the stream's life here, which flushes and closes the file before Python opens
    // it. The script below is written the same way.
    std::ofstream out(partPath, std::ios::binary);
    out << xml;
  }
  // Copies the package entry by entry and swaps in the new part where the name matches, so the
  // source package must already contain that entry. It then prints name and value pairs joined by
  // semicolons, either from openpyxl's own objects or from the raw XML.
  const std::string script =
      "import sys, zipfile, openpyxl\n"
      "src, part, dst = sys.argv[1:4]\n"
      "with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w') as b:\n"
      "    for i in a.infolist():\n"
      "        b.writestr(i, open(part, 'rb').read() if i.filename == 'docProps/custom.xml' else a.read(i))\n"
      "wb = openpyxl.load_workbook(dst)\n"
      "if hasattr(wb, 'custom_doc_props'):\n"
      "    print(';'.join('%s=%s' % (p.name, p.value) for p in wb.custom_doc_props.props))\n"
      "else:\n"
      "    import xml.etree.ElementTree as ET\n"
      "    root = ET.fromstring(zipfile.ZipFile(dst).read('docProps/custom.xml'))\n"
      "    print(';'.join('%s=%s' % (p.get('name'), p[0].text) for p in root))\n";
  const std::string scriptPath = dir + "/custom_props_check.py";
  {
    std::ofstream out(scriptPath, std::ios::binary);
    out << script;
  }
  FILE* pipe = popen(("PYTHONIOENCODING=utf-8 /usr/bin/python3 " + scriptPath + " " + TESS_SOURCE_DIR +
                      "/tests/fixtures/workbook/features.xlsx " + partPath + " " + outPath + " 2>/dev/null")
                         .c_str(),
                     "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  // The output is read to its end before pclose, which waits for the process and returns its
  // status.
  const int status = pclose(pipe);
  // The files are deleted before the status is looked at, so they also go when the test ends early
  // on the next line.
  for (const std::string& p : {partPath, outPath, scriptPath}) std::remove(p.c_str());
  if (status != 0) TESS_SKIP_UNLESS_CI("python3-openpyxl is not available");
  // openpyxl's values, or the element texts as written.
  const std::string typed =
      "Checked by=Ann;Count=42;Due=2024-05-17 00:00:00;Ratio=2.5;Ok=True;Note=a<b & \"c\"\n";
  // The two accepted outputs differ in the date and the boolean: openpyxl prints converted values,
  // while the raw route prints the element texts. Any other line fails.
  const std::string texts =
      "Checked by=Ann;Count=42;Due=2024-05-17T00:00:00Z;Ratio=2.5;Ok=true;Note=a<b & \"c\"\n";
  EXPECT_TRUE(out == typed || out == texts) << out;

  // An id below 2 cannot be written. (Two records with one id and format id, error 94, cannot be held:
  // they share one key.)
  TCustomFileProps bad;
  // SetProperty accepts id 1 without complaint; the error comes when the part is written.
  bad.SetProperty(u"x", 0, u"v", 1);
  std::u16string ignored;
  EXPECT_EQ(ErrorCode([&] { bad.WriteXlsxPart(ignored); }), 95);
}

}  // namespace
}  // namespace workbook
