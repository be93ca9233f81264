// Conditional formats through the file object: reading LibreOffice's cf.xls as public records, adding,
// replacing and deleting formats with their error texts, and the format a cell shows once its rules
// are applied (one case per rule kind on a hand-made sheet, and the real file).
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/table_styles.h"

namespace workbook {
namespace {

using tess_test::U8;

// Runs f and turns its outcome into a string, so a test can check an error with one string
// comparison. A Message() goes through U8 because the expected texts are plain char strings. "no
// error" stands for a normal return; some tests compare against it with EXPECT_NE to ask just that
// something was thrown. An exception that matches neither handler leaves this helper and fails the
// calling test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazException& e) {
    return U8(e.Message());
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

// Opens the shared fixture and selects sheet 1, because the conditional format and cell calls in
// these tests name no sheet. The file arrives with 8 formats of its own, so a test that needs a
// known set clears them first.
void OpenCf(TXlsFile& xls) {
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xls");
  xls.SetActiveSheet(1);
}

using model_test::R;

// Reads two formats through the record types and writes one of them back. Each downcast uses the
// raw pointer inside the rule handle, so the rule stays owned by the record, which must outlive
// the pointer.
TEST(ConditionalFormatInterface, ReadsTheFileAsPublicRecords) {
  TXlsFile xls;
  OpenCf(xls);
  // The error tests below depend on this count too: their messages spell out the range 1 - 8.
  ASSERT_EQ(xls.GetConditionalFormatCount(), 8);
  const TConditionalFormat first = xls.GetConditionalFormat(1);
  ASSERT_EQ(first.Ranges.size(), 1u);
  EXPECT_EQ(first.Ranges[0], R(1, 1, 10, 1));
  ASSERT_EQ(first.Rules.size(), 1u);
  // Rules come back as handles to a base type. dynamic_cast gives null for another rule kind, and
  // the ASSERT after it keeps the getters below from running on a null pointer.
  auto* cellIs = dynamic_cast<TConditionalCellIsRule*>(first.Rules[0].get());
  ASSERT_NE(cellIs, nullptr);
  EXPECT_EQ(cellIs->GetOperator(), TConditionType::Between);
  EXPECT_EQ(U8(cellIs->GetFormula1()), "=1");
  EXPECT_EQ(U8(cellIs->GetFormula2()), "=5");
  EXPECT_EQ(cellIs->GetPriority(), 1);
  EXPECT_TRUE(cellIs->GetStopIfTrue());
  const TConditionalFormatDefStandard& def = *cellIs->GetFormatDef();
  // Each property of the definition has its own apply flag. Style and colour are set by this rule
  // while the size is not, so a reader has to look at the flag before using the value.
  EXPECT_TRUE(def.ApplyFontStyle);
  EXPECT_EQ(def.FontStyle & TWbFontStyle::Bold, TWbFontStyle::Bold);
  EXPECT_TRUE(def.ApplyFontColor);
  EXPECT_FALSE(def.ApplyFontSize);

  // Formulas are handed out as written for cell A1: the A1 of C1:C10's "=A1>3" (two columns to the
  // left of the cell tested) reads as the column two to the left of A1. Stored back, it still tests
  // the column two to the left of each cell.
  TConditionalFormat second = xls.GetConditionalFormat(2);
  auto* expression = dynamic_cast<TConditionalExpressionRule*>(second.Rules[0].get());
  ASSERT_NE(expression, nullptr);
  // The column wraps round the sheet's 16384 columns: two to the left of column 1 is -1, and -1 +
  // 16384 = 16383, which is XFC.
  EXPECT_EQ(U8(expression->GetFormula()), "=XFC1>3");
  // The record goes back unchanged, so the two checks below show that the wrapped reference still
  // lands on column A when the rule is applied to column C.
  xls.SetConditionalFormat(2, second);
  const TWbFormat base = xls.GetDefaultFormat();
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 5, 3, false).HasValue());  // A5 = 5
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 2, 3, false).IsNull());    // A2 = 2
}

TEST(ConditionalFormatInterface, IndexErrorsAndCheckMessages) {
  TXlsFile xls;
  // This call has to come before OpenCf, while the object still has no file.
  EXPECT_EQ(MessageOf([&] { xls.GetConditionalFormatCount(); }), "There is no open file.");
  OpenCf(xls);
  // n is 8 here, so n + 1 asks for index 9, the number that the second message quotes.
  const int32_t n = xls.GetConditionalFormatCount();
  EXPECT_EQ(MessageOf([&] { xls.GetConditionalFormat(0); }),
            "Invalid value for parameter \"ConditionalFormatIndex\": 0 is not on the range 1 - 8");
  EXPECT_EQ(MessageOf([&] { xls.GetConditionalFormat(n + 1); }),
            "Invalid value for parameter \"ConditionalFormatIndex\": 9 is not on the range 1 - 8");
  // Deleting reports a bad index with a shorter text than reading does, and it names neither the
  // parameter nor the range.
  EXPECT_EQ(MessageOf([&] { xls.DeleteConditionalFormat(0); }), "Index out of bounds");

  // A valid rule with priority 1, shared by the cases whose fault lies in the range, so that the
  // rule itself cannot be what fails.
  auto rule = std::make_shared<TConditionalContainsBlanksRule>(1, false);
  // One record that must be refused, with the exact text expected for it.
  struct TCase {
    TConditionalFormat Record;
    std::string Message;
  };
  // The first case has two faults, no ranges and a priority of 0, and expects the text about
  // ranges, which pins the order of the checks. The inverted ranges have one pair of corners
  // swapped each: rows 3 to 2, then columns 3 to 2.
  const TCase cases[] = {
      {TConditionalFormat::Create({}, {std::make_shared<TConditionalContainsBlanksRule>(0, false)}, false),
       "There are no ranges."},
      {TConditionalFormat::Create({R(1, 1, 2, 2)}, {}, false), "There are no rules."},
      {TConditionalFormat::Create({R(1, 1, 2, 2)},
                                  {std::make_shared<TConditionalContainsBlanksRule>(0, false)}, false),
       "Priority must be bigger than 0."},
      {TConditionalFormat::Create({R(3, 1, 2, 2)}, {rule}, false),
       "One range has the top bigger than the bottom."},
      {TConditionalFormat::Create({R(1, 3, 2, 2)}, {rule}, false),
       "One range has the left bigger than the right."},
      {TConditionalFormat::Create({TXlsCellRange::CreateNull()}, {rule}, false),
       "Invalid range: \"nil\". A valid range is for example A1:A2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MessageOf([&] { xls.AddConditionalFormat(c.Record); }), c.Message);
    // A refused record must leave the list as it was, so the count is compared after each case and
    // not just at the end.
    EXPECT_EQ(xls.GetConditionalFormatCount(), n) << c.Message;
  }
  // Rows and columns outside the sheet are the cell checks' errors.
  EXPECT_NE(MessageOf([&] {
              // Rows count from 1, so row 0 is just outside. The test asks for some error here
              // without fixing its text.
              xls.AddConditionalFormat(TConditionalFormat::Create({R(0, 1, 2, 2)}, {rule}, false));
            }),
            "no error");
  EXPECT_NE(MessageOf([&] {
              // Column 16385 is one past the last column, 16384 (XFD).
              xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 2, 16385)}, {rule}, false));
            }),
            "no error");

  // An icon set whose values do not fit its icons, a colour scale with one value.
  auto icons = NewIconSetRule(1, u"");
  // Four icons need three thresholds and the rule gets one. The 3 and 2 in the expected message
  // are the example built into its text, not the counts of this set.
  icons->GetFormatDef()->IconSet = TCondFmtIconSet::Arrows4;
  icons->GetFormatDef()->Values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=50"));
  EXPECT_EQ(
      MessageOf(
          [&] { xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 2, 2)}, {icons}, false)); }),
      "An iconset must have a list of values with a count of the number of icons -1. So if the iconset has 3 "
      "icons, the values must be 2.");

  // With an empty list there is no range 1 - n to quote, so index 1 now gives a message with a
  // different ending.
  xls.ClearConditionalFormats();
  EXPECT_EQ(xls.GetConditionalFormatCount(), 0);
  EXPECT_EQ(MessageOf([&] { xls.GetConditionalFormat(1); }),
            "Invalid value for parameter \"ConditionalFormatIndex\": 1 There are no elements in the list.");
}

// Adds one format that carries nine kinds of rule, reads it back, then replaces and deletes it.
// The steps build on each other: with n = 8 there are 9 formats after the first add and 10 after
// the second, and the later indices rely on that.
TEST(ConditionalFormatInterface, AddReadBackReplaceDelete) {
  TXlsFile xls;
  OpenCf(xls);
  const int32_t n = xls.GetConditionalFormatCount();
  // The DXF table belongs to the workbook's styles and already has entries from the file, so the
  // test compares growth from this count and not absolute numbers.
  const int32_t dxfs = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Dxfs.Count();

  // GreaterThan needs one operand, so the second formula stays empty. Colour and number format are
  // both set to give the definition something to store in a DXF.
  auto cellIs = std::make_shared<TConditionalCellIsRule>(3, true, TConditionType::GreaterThan, u"=B1*2", u"");
  cellIs->GetFormatDef()->ApplyFontColor = true;
  cellIs->GetFormatDef()->FontColor = TExcelColor::FromArgb(0xFF112233);
  cellIs->GetFormatDef()->HasNumberFormat = true;
  cellIs->GetFormatDef()->NumberFormat = u"0.000";
  auto text = std::make_shared<TConditionalBeginsWithTextRule>(4, false, u"=\"x\"&A1");
  auto literal = std::make_shared<TConditionalContainsTextRule>(5, false, u"aBc");
  // The arguments after stop-if-true are the rank, the bottom flag and the percent flag, so this
  // rule means the bottom 3 percent.
  auto top = std::make_shared<TConditionalTopNRule>(6, false, 3, true, true);
  // Here the two flags mean below and equal included, and the last argument is the number of
  // standard deviations, 2.
  auto average = std::make_shared<TConditionalAboveAverageRule>(7, false, true, true, 2);
  auto period = std::make_shared<TConditionalTimePeriodRule>(8, false, TTimePeriod::LastMonth);
  // MinValue is left unset on purpose. The rule that comes back has a lower end, so it differs
  // from the one given and is checked field by field further down.
  auto bar = NewDataBarRule(9, u"");
  bar->GetFormatDef()->MaxValue = TConditionalFormatValueObject::Create(false, TCfvoType::Number, u"=100");
  bar->GetFormatDef()->MinLength = 5;
  auto scale = NewColorScaleRule(10, u"");
  scale->GetFormatDef()->ValuesAndColors.Values.Add(
      TConditionalFormatValueObject::Create(false, TCfvoType::Min, u""));
  scale->GetFormatDef()->ValuesAndColors.Values.Add(
      TConditionalFormatValueObject::Create(false, TCfvoType::Max, u""));
  scale->GetFormatDef()->ValuesAndColors.Colors = {TExcelColor::FromArgb(0xFFFF0000),
                                                   TExcelColor::FromArgb(0xFF00FF00)};
  // Three icons take two thresholds, one fewer than the icons, because the first icon covers all
  // that lies below the first threshold.
  auto icons = NewIconSetRule(11, u"");
  icons->GetFormatDef()->IconSet = TCondFmtIconSet::Arrows3;
  icons->GetFormatDef()->Values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=33"));
  icons->GetFormatDef()->Values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Percent, u"=67"));

  // The order matters: the checks below pick rules by position, 1 and 2 for the text rules, 6 for
  // the data bar and 8 for the icon set. Moving an entry means changing those numbers and the
  // index that the loop skips.
  const std::vector<IConditionalFormatRule> rules{cellIs, text, literal, top,  average,
                                                  period, bar,  scale,   icons};
  // Two separate ranges, B2:C5 and A8, show that a format keeps a list of ranges and its order.
  xls.AddConditionalFormat(TConditionalFormat::Create({R(2, 2, 5, 3), R(8, 1, 8, 1)}, rules, false));
  ASSERT_EQ(xls.GetConditionalFormatCount(), n + 1);

  const TConditionalFormat back = xls.GetConditionalFormat(n + 1);
  ASSERT_EQ(back.Ranges.size(), 2u);
  EXPECT_EQ(back.Ranges[1], R(8, 1, 8, 1));
  ASSERT_EQ(back.Rules.size(), rules.size());
  // Position 6 is the data bar, which gains a lower end on the way and so cannot be compared as a
  // whole.
  for (size_t i = 0; i < rules.size(); ++i)
    if (i != 6) {
      EXPECT_TRUE(back.Rules[i]->Equals(*rules[i])) << "rule " << i;
    }
  // A text that begins with "=" is a formula and comes back as its text; the other one is literal.
  EXPECT_EQ(U8(static_cast<TConditionalBaseTextRule&>(*back.Rules[1]).GetText()), "=\"x\"&A1");
  // The letter case of a literal text survives storage, although the matching itself ignores case.
  EXPECT_EQ(U8(static_cast<TConditionalBaseTextRule&>(*back.Rules[2]).GetText()), "aBc");
  // A data bar without its lower end keeps the automatic minimum.
  const TConditionalFormatDefDataBar& barBack =
      *static_cast<TConditionalDataBarRule&>(*back.Rules[6]).GetFormatDef();
  // The optional has to be asserted before it is dereferenced in the next checks.
  ASSERT_TRUE(barBack.MinValue.has_value());
  EXPECT_EQ(barBack.MinValue->ValueType, TCfvoType::AutoMin);
  EXPECT_EQ(U8(barBack.MinValue->Formula), "");
  EXPECT_EQ(U8(barBack.MaxValue->Formula), "=100");
  // An icon set stores its hidden first threshold and hands back the values it was given.
  EXPECT_EQ(static_cast<TConditionalIconSetRule&>(*back.Rules[8]).GetFormatDef()->Values.Count(), 2);

  // One DXF was added for the rules with formats (the cell-is rule); the others share one empty DXF.
  EXPECT_LE(TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Dxfs.Count(), dxfs + 2);
  // Counted after the first add, so the next add has to contribute nothing for the two numbers to
  // agree.
  const int32_t before = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Dxfs.Count();
  // This format on A30 is also the tenth, the one that has to move up when the ninth is deleted at
  // the end of the test.
  xls.AddConditionalFormat(TConditionalFormat::Create({R(30, 1, 30, 1)}, {cellIs->Clone()}, false));
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Dxfs.Count(),
            before);  // an equal definition shares its DXF

  // Replace, then delete.
  auto blanks = std::make_shared<TConditionalContainsBlanksRule>(1, false);
  // Replacing works in place: the index and the count stay the same while ranges, rules and the
  // pivot flag all change.
  xls.SetConditionalFormat(n + 1, TConditionalFormat::Create({R(1, 5, 1, 5)}, {blanks}, true));
  const TConditionalFormat replaced = xls.GetConditionalFormat(n + 1);
  EXPECT_TRUE(replaced.Pivot);
  ASSERT_EQ(replaced.Rules.size(), 1u);
  EXPECT_EQ(replaced.Rules[0]->GetRuleType(), TConditionalFormatKind::ContainsBlanks);
  // n + 3 is 11 while 10 formats are stored, so setting cannot be used to append past the end.
  EXPECT_EQ(MessageOf([&] {
              xls.SetConditionalFormat(n + 3, TConditionalFormat::Create({R(1, 5, 1, 5)}, {blanks}, false));
            }),
            "Invalid value for parameter \"ConditionalFormatIndex\": 11 is not on the range 1 - 10");
  // Removing number 9 moves the A30 format from 10 to 9, which the check on its range confirms.
  xls.DeleteConditionalFormat(n + 1);
  ASSERT_EQ(xls.GetConditionalFormatCount(), n + 1);
  EXPECT_EQ(xls.GetConditionalFormat(n + 1).Ranges[0], R(30, 1, 30, 1));
}

TEST(ConditionalFormatInterface, FormulaThatDoesNotParseChangesNothing) {
  TXlsFile xls;
  OpenCf(xls);
  const int32_t n = xls.GetConditionalFormatCount();
  // The formula ends right after an operator, so it fails while being parsed. The unchanged count
  // then shows that no half-built format was left behind.
  auto bad = std::make_shared<TConditionalExpressionRule>(1, false, u"=1+");
  EXPECT_NE(
      MessageOf([&] { xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 1, 1)}, {bad}, false)); }),
      "no error");
  EXPECT_EQ(xls.GetConditionalFormatCount(), n);
}

// ---- Applying

struct TApplyCase {
  // Shown when the pattern differs, since the cases run in a loop and share one line number.
  const char* Name;
  IConditionalFormatRule Rule;
  // One character for each row queried, row 1 first. The string must be as long as the loop that
  // builds the result: eight characters for A1:A8, four in the test on numbers as text.
  const char* Cells;  // the cells of A1:A8 that the rule changes, e.g. "--x-----"
};

// A1:A8 = 1, 5, 10, "Apple", "banana", (empty), #DIV/0!, 10.
void FillSheet(TXlsFile& xls) {
  // Removes the fixture's own formats, which would otherwise show up in the results.
  xls.ClearConditionalFormats();
  // Empties A1:H30 before filling it. Later tests count on blank cells in this block, such as A6,
  // the dates' column C and the table area A10:C14.
  for (int32_t r = 1; r <= 30; ++r)
    for (int32_t c = 1; c <= 8; ++c) xls.SetCellValue(r, c, TCellValue());
  xls.SetCellValue(1, 1, TCellValue(1.0));
  xls.SetCellValue(2, 1, TCellValue(5.0));
  xls.SetCellValue(3, 1, TCellValue(10.0));
  xls.SetCellValue(4, 1, TCellValue(u"Apple"));
  xls.SetCellValue(5, 1, TCellValue(u"banana"));
  xls.SetCellValue(7, 1, TCellValue::FromError(0x07));
  // Repeats the 10 of A3, which gives the ranking rules a tie and the duplicates rule a pair.
  xls.SetCellValue(8, 1, TCellValue(10.0));
  xls.SetCellValue(1, 2, TCellValue(4.0));  // B1, for the expression rule
}

// Builds a rule of type T from its constructor arguments and makes its format bold, so a test can
// tell from one font bit whether the rule held. T needs a format definition with a font style;
// data bars, colour scales and icon sets are built with their own helpers instead.
template <class T, class... A>
IConditionalFormatRule Bold(A&&... args) {
  auto r = std::make_shared<T>(std::forward<A>(args)...);
  // The flag and the value go together: FontStyle says which style, ApplyFontStyle says that the
  // rule sets one.
  r->GetFormatDef()->ApplyFontStyle = true;
  r->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  return r;
}

// Applies one rule at a time to the same eight cells and compares the row pattern. The mixed data,
// with numbers, texts, a blank and an error, shows how each kind treats values it was not meant
// for.
TEST(ConditionalFormatApply, OneCasePerRuleKind) {
  using C = TConditionType;
  // Some patterns need their reason. Between accepts its bounds in either order. In comparisons a
  // text ranks above a number, so "Apple" is greater than 5, and the blank counts as 0, so it is
  // at most 5. The error cell matches no comparison. The average takes the four numbers: (1 + 5 +
  // 10 + 10) / 4 = 6.5; one deviation above that is more than 10, so no cell reaches it. Half of
  // four numbers is two, hence both tens for the top 50 %.
  const TApplyCase cases[] = {
      {"between", Bold<TConditionalCellIsRule>(1, false, C::Between, u"=10", u"=2"), "-xx----x"},
      {"not between", Bold<TConditionalCellIsRule>(1, false, C::NotBetween, u"=2", u"=10"), "x--xxx--"},
      {"greater", Bold<TConditionalCellIsRule>(1, false, C::GreaterThan, u"=5", u""), "--xxx--x"},
      {"less or equal", Bold<TConditionalCellIsRule>(1, false, C::LessThanOrEqual, u"=5", u""), "xx---x--"},
      {"equal text", Bold<TConditionalCellIsRule>(1, false, C::Equal, u"=\"APPLE\"", u""), "---x----"},
      {"equal to a cell", Bold<TConditionalCellIsRule>(1, false, C::Equal, u"=$A$3", u""), "--x----x"},
      {"expression", Bold<TConditionalExpressionRule>(1, false, u"=A1*2>$B$1"), "-xx----x"},
      {"expression with a function", Bold<TConditionalExpressionRule>(1, false, u"=ISNUMBER(A1)"),
       "--------"},
      {"top 2", Bold<TConditionalTopNRule>(1, false, 2, false, false), "--x----x"},
      {"bottom 1", Bold<TConditionalTopNRule>(1, false, 1, true, false), "x-------"},
      {"top 50 %", Bold<TConditionalTopNRule>(1, false, 50, false, true), "--x----x"},
      {"unique", Bold<TConditionalUniqueValuesRule>(1, false), "xx-xx-x-"},
      {"duplicates", Bold<TConditionalDuplicateValuesRule>(1, false), "--x----x"},
      {"contains", Bold<TConditionalContainsTextRule>(1, false, u"AN"), "----x---"},
      {"not contains", Bold<TConditionalNotContainsTextRule>(1, false, u"an"), "xxxx-x-x"},
      {"begins", Bold<TConditionalBeginsWithTextRule>(1, false, u"ap"), "---x----"},
      {"ends", Bold<TConditionalEndsWithTextRule>(1, false, u"0"), "--x----x"},
      {"blanks", Bold<TConditionalContainsBlanksRule>(1, false), "-----x--"},
      {"not blanks", Bold<TConditionalNotContainsBlanksRule>(1, false), "xxxxx-xx"},
      {"errors", Bold<TConditionalContainsErrorsRule>(1, false), "------x-"},
      {"not errors", Bold<TConditionalNotContainsErrorsRule>(1, false), "xxxxxx-x"},
      {"above average", Bold<TConditionalAboveAverageRule>(1, false, false, false, 0), "--x----x"},
      {"below or equal average", Bold<TConditionalAboveAverageRule>(1, false, true, true, 0), "xx------"},
      {"one deviation above", Bold<TConditionalAboveAverageRule>(1, false, false, false, 1), "--------"},
  };
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  const TWbFormat base = xls.GetDefaultFormat();
  for (const TApplyCase& c : cases) {
    // Without this the rules of earlier cases would stay in force and add their own bold cells.
    xls.ClearConditionalFormats();
    xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 8, 1)}, {c.Rule}, false));
    std::string got;
    for (int32_t row = 1; row <= 8; ++row) {
      const TWbFormat f = xls.GetCellConditionalFormat(base, row, 1, false);
      // A null format means that no rule applied, so HasValue is asked before the font is looked
      // at.
      got += f.HasValue() && (f.Font.Style & TWbFontStyle::Bold) ? 'x' : '-';
    }
    EXPECT_EQ(got, c.Cells) << c.Name;
  }
}

// Text rules and "&" read a number as its text: 15 digits, a point, a signed exponent of two digits
// at least, and no exponent for 0.00001.
TEST(ConditionalFormatApply, NumbersAsTextForTextRules) {
  // The texts expected are 0.00001 for A1, 1E+20 for A2, 1.5E-07 for A3 and 0.333333333333333 for
  // A4. The "joined text" case repeats the first through the & operator, so both ways of turning a
  // number into text have to agree.
  const TApplyCase cases[] = {
      {"contains a small number", Bold<TConditionalContainsTextRule>(1, false, u"0.00001"), "x---"},
      {"begins with a signed exponent", Bold<TConditionalBeginsWithTextRule>(1, false, u"1E+"), "-x--"},
      {"ends with a padded exponent", Bold<TConditionalEndsWithTextRule>(1, false, u"E-07"), "--x-"},
      {"joined text", Bold<TConditionalExpressionRule>(1, false, u"=A1&\"\"=\"0.00001\""), "x---"},
      {"fifteen digits", Bold<TConditionalEndsWithTextRule>(1, false, u"33333333333333"), "---x"},
  };
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  // Replaces the first four values of FillSheet; the rules cover A1:A4, so the rest of the column
  // plays no part.
  xls.SetCellValue(1, 1, TCellValue(0.00001));
  xls.SetCellValue(2, 1, TCellValue(1e20));
  xls.SetCellValue(3, 1, TCellValue(1.5e-7));
  xls.SetCellValue(4, 1, TCellValue(1.0 / 3.0));
  const TWbFormat base = xls.GetDefaultFormat();
  for (const TApplyCase& c : cases) {
    xls.ClearConditionalFormats();
    xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 4, 1)}, {c.Rule}, false));
    std::string got;
    for (int32_t row = 1; row <= 4; ++row) {
      const TWbFormat f = xls.GetCellConditionalFormat(base, row, 1, false);
      got += f.HasValue() && (f.Font.Style & TWbFontStyle::Bold) ? 'x' : '-';
    }
    EXPECT_EQ(got, c.Cells) << c.Name;
  }
}

// Ranks and averages are kept between queries; writing a cell or moving cells must not leave them
// stale.
TEST(ConditionalFormatApply, RanksFollowCellWritesAndEdits) {
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  // With rank 1 and two equal maxima both cells match, because a tie shares the rank.
  xls.AddConditionalFormat(TConditionalFormat::Create(
      {R(1, 1, 8, 1)}, {Bold<TConditionalTopNRule>(1, false, 1, false, false)}, false));
  const TWbFormat base = xls.GetDefaultFormat();
  // Queries all eight rows anew on each call. The first call fills the kept ranks, so each later
  // one would show an old pattern if the change before it had not dropped them.
  const auto top = [&] {
    std::string got;
    for (int32_t row = 1; row <= 8; ++row) {
      const TWbFormat f = xls.GetCellConditionalFormat(base, row, 1, false);
      got += f.HasValue() && (f.Font.Style & TWbFontStyle::Bold) ? 'x' : '-';
    }
    return got;
  };
  EXPECT_EQ(top(), "--x----x");  // A3 and A8 hold 10
  // 50 becomes the single largest value, so the tens lose their place at once.
  xls.SetCellValue(2, 1, TCellValue(50.0));
  EXPECT_EQ(top(), "-x------");
  // The workbook's own methods count from 0, so the sheet is 0 and Dec() turns the 1-based corners
  // into 0-based ones. The tens are then found in rows 3 and 8 again, which shows that the cells
  // below did not move up.
  TXlsFileInternals::Workbook(xls).DeleteRange(0, R(1, 1, 2, 1).Dec(), 1);  // clears A1:A2 only
  EXPECT_EQ(top(), "--x----x");
  // A value put straight into the cell store is seen once a recalculation is asked for.
  TXlsFileInternals::Workbook(xls).Sheets[0]->Cells.SetCellValue(3, 0, TCellValue(60.0), 15);  // A4
  // The write above goes past the file object, so nothing has told the kept ranks about it. Asking
  // for a recalculation makes the next query see the 60 in A4 (row 3, column 0 counted from 0).
  xls.SetRecalcPending(true);
  EXPECT_EQ(top(), "---x----");
}

// Passes a fixed day into the format lookup, so the results do not depend on the clock.
TEST(ConditionalFormatApply, TimePeriods) {
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  const double today = 46000;  // Tuesday 2025-12-09; C1 is December 1st
  // Steps of two days from 45992 to 46006 put December 1, 3, 5, 7, 9, 11, 13 and 15 into C1:C8.
  for (int32_t i = 0; i < 8; ++i) xls.SetCellValue(i + 1, 3, TCellValue(today - 8 + 2 * i));  // C1:C8
  // The patterns follow from those dates with today on the 9th. Yesterday is the 8th, which no
  // cell holds. The last seven days run from the 3rd to the 9th and include today. Weeks start on
  // Sunday, so this week is the 7th to the 13th and next week begins on the 14th, which leaves the
  // 15th for it.
  struct TCase {
    TTimePeriod Period;
    const char* Cells;
  } cases[] = {{TTimePeriod::Today, "----x---"},     {TTimePeriod::Yesterday, "--------"},
               {TTimePeriod::Last7Days, "-xxxx---"}, {TTimePeriod::ThisWeek, "---xxxx-"},
               {TTimePeriod::NextWeek, "-------x"},  {TTimePeriod::ThisMonth, "xxxxxxxx"}};
  // The lookup is made on the sheet itself because its method accepts the day as an argument. It
  // counts rows and columns from 0, so column 2 is C.
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  for (const TCase& c : cases) {
    xls.ClearConditionalFormats();
    xls.AddConditionalFormat(TConditionalFormat::Create(
        {R(1, 3, 8, 3)}, {Bold<TConditionalTimePeriodRule>(1, false, c.Period)}, false));
    std::string got;
    for (int32_t row = 0; row < 8; ++row) {
      const TWbFormat f =
          sheet.GetVisibleFormat(nullptr, 0, xls.GetDefaultFormat(), row, 2, false, nullptr, today);
      // A value is enough as proof here: the rule under test is the one format on the sheet, and
      // the table styles are not asked for.
      got += f.HasValue() ? 'x' : '-';
    }
    EXPECT_EQ(got, c.Cells) << static_cast<int>(c.Period);
  }
}

TEST(ConditionalFormatApply, PriorityStopIfTrueAndMerging) {
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  const TWbFormat base = xls.GetDefaultFormat();
  // Rule 1 (priority 1) makes the font red; rule 2 (priority 2) makes it blue and italic: red wins,
  // italic stays. With stop-if-true on rule 1, rule 2 is not applied at all.
  auto red = std::make_shared<TConditionalNotContainsBlanksRule>(1, false);
  red->GetFormatDef()->ApplyFontColor = true;
  red->GetFormatDef()->FontColor = TExcelColor::FromArgb(0xFFFF0000);
  auto blue = std::make_shared<TConditionalNotContainsBlanksRule>(2, false);
  blue->GetFormatDef()->ApplyFontColor = true;
  blue->GetFormatDef()->FontColor = TExcelColor::FromArgb(0xFF0000FF);
  blue->GetFormatDef()->ApplyFontStyle = true;
  blue->GetFormatDef()->FontStyle = TWbFontStyle::Italic;
  blue->GetFormatDef()->HasNumberFormat = true;
  blue->GetFormatDef()->NumberFormat = u"0.0";
  xls.ClearConditionalFormats();
  // Blue is added first although its priority comes second, so the expected red shows that
  // priority decides and not the position in the list. It also makes red format number 2, the
  // index replaced below.
  xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 8, 1)}, {blue}, false));
  xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 4, 1)}, {red}, false));
  // A2 lies in both ranges. The result takes each property from the first rule that sets it:
  // colour from red, italic and number format from blue.
  TWbFormat f = xls.GetCellConditionalFormat(base, 2, 1, true);
  ASSERT_TRUE(f.HasValue());
  EXPECT_EQ(f.Font.Color, TExcelColor::FromArgb(0xFFFF0000));
  EXPECT_EQ(f.Font.Style & TWbFontStyle::Italic, TWbFontStyle::Italic);
  EXPECT_EQ(U8(f.Format), "0.0");
  EXPECT_EQ(f.Font.Name, base.Font.Name);  // the rest of the base format stays
  // Outside the red range only blue applies; with the table flag the result is the same (no tables).
  f = xls.GetCellConditionalFormat(base, 5, 1, true);
  EXPECT_EQ(f.Font.Color, TExcelColor::FromArgb(0xFF0000FF));
  EXPECT_EQ(xls.GetCellConditionalFormat(base, 5, 1, false).Font.Color, f.Font.Color);
  // A cell outside every range, and a blank cell that the rules do not hold for: nothing applies.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 20, 1, false).IsNull());
  // A6 is inside blue's range but empty, so the not-blanks rule fails and there is no format to
  // return.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 6, 1, false).IsNull());

  red->SetStopIfTrue(true);
  // Stores the changed rule again over format 2, so that the sheet applies it with its new flag.
  xls.SetConditionalFormat(2, TConditionalFormat::Create({R(1, 1, 4, 1)}, {red}, false));
  f = xls.GetCellConditionalFormat(base, 2, 1, false);
  // Red sets neither a style nor a number format. With blue cut off, both fall back to the base
  // format.
  EXPECT_EQ(f.Font.Style & TWbFontStyle::Italic, 0);
  EXPECT_EQ(U8(f.Format), U8(base.Format));
}

// Puts three rules with graphic results on the same cells. They do not compete: the scale gives a
// fill in the returned format, while bar and icon arrive through the extra result.
TEST(ConditionalFormatApply, ColorScaleDataBarAndIcons) {
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  const TWbFormat base = xls.GetDefaultFormat();
  auto scale = NewColorScaleRule(1, u"");
  // Taken by reference, so the values and colours below go into the rule and not into a copy. Each
  // value needs its colour at the same position.
  auto& vc = scale->GetFormatDef()->ValuesAndColors;
  vc.Values.Add(TConditionalFormatValueObject::Create(false, TCfvoType::Min, u""));
  vc.Values.Add(TConditionalFormatValueObject::Create(false, TCfvoType::Max, u""));
  vc.Colors = {TExcelColor::FromArgb(0xFF000000), TExcelColor::FromArgb(0xFFFFFFFF)};
  auto bar = NewDataBarRule(2, u"");
  // Fixed ends of 0 and 20 make the bar independent of the data, unlike the scale, which takes its
  // ends from the smallest and largest cell.
  bar->GetFormatDef()->MinValue = TConditionalFormatValueObject::Create(false, TCfvoType::Number, u"=0");
  bar->GetFormatDef()->MaxValue = TConditionalFormatValueObject::Create(false, TCfvoType::Number, u"=20");
  bar->GetFormatDef()->MinLength = 10;
  bar->GetFormatDef()->MaxLength = 90;
  bar->GetFormatDef()->ShowValue = true;
  bar->GetFormatDef()->Colors.FillColor = TExcelColor::FromArgb(0xFF638EC6);
  auto icons = NewIconSetRule(3, u"");
  icons->GetFormatDef()->IconSet = TCondFmtIconSet::Arrows3;
  icons->GetFormatDef()->ShowValue = false;
  // A value equal to a threshold already reaches the next icon: 5 gets icon 1, 10 gets icon 2 and
  // 1 stays below both with icon 0.
  icons->GetFormatDef()->Values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=5"));
  icons->GetFormatDef()->Values.Add(TConditionalFormatValueObject::Create(true, TCfvoType::Number, u"=10"));
  xls.ClearConditionalFormats();
  xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 8, 1)}, {scale, bar, icons}, false));

  TConditionalFormatRuleResult extra;
  TWbFormat f = xls.GetCellConditionalFormat(base, 2, 1, false, &extra);  // 5 of 1..10
  ASSERT_TRUE(f.HasValue());
  EXPECT_EQ(f.FillPattern.Pattern, 2);
  const TUIColor mid = f.FillPattern.FgColor.ToColor(nullptr);
  // The scale runs from 1 to 10, so 5 stands at (5 - 1) / (10 - 1) = 4/9, and 255 * 4/9 is about
  // 113.3.
  EXPECT_EQ(mid.R(), 113);  // 4/9 of the way from black to white
  EXPECT_TRUE(extra.HasDataBar);
  EXPECT_DOUBLE_EQ(extra.DataBarLength, 30);  // 10 + 5/20 of 80
  EXPECT_EQ(extra.DataBarFillColor, TExcelColor::FromArgb(0xFF638EC6));
  EXPECT_TRUE(extra.HasIcon);
  EXPECT_EQ(extra.IconSet, TCondFmtIconSet::Arrows3);
  EXPECT_EQ(extra.IconIndex, 1);
  EXPECT_TRUE(extra.HideValue);
  // The same result object is passed again on purpose. It still holds the data of A2, and each
  // query has to overwrite it.
  xls.GetCellConditionalFormat(base, 3, 1, false, &extra);
  EXPECT_EQ(extra.IconIndex, 2);
  xls.GetCellConditionalFormat(base, 1, 1, false, &extra);
  EXPECT_EQ(extra.IconIndex, 0);
  // A text cell gets neither colour, bar nor icon, and the result is cleared first.
  f = xls.GetCellConditionalFormat(base, 4, 1, false, &extra);
  EXPECT_TRUE(f.IsNull());
  EXPECT_FALSE(extra.HasDataBar);
  EXPECT_FALSE(extra.HasIcon);
}

TEST(ConditionalFormatApply, LibreOfficeFile) {
  TXlsFile xls;
  OpenCf(xls);
  const TWbFormat base = xls.GetDefaultFormat();
  // A1:A10 = 1..10, between 1 and 5: bold red on yellow, stop-if-true.
  TWbFormat f = xls.GetCellConditionalFormat(base, 3, 1, false);
  ASSERT_TRUE(f.HasValue());
  EXPECT_EQ(f.Font.Style & TWbFontStyle::Bold, TWbFontStyle::Bold);
  // The colour is resolved with the workbook's styles, and the mask drops the alpha byte so that
  // just red, green and blue are compared.
  EXPECT_EQ(f.Font.Color.ToColor(&TXlsFileInternals::GetSheet(xls, 1).Globals->Styles).ToArgb() & 0xFFFFFF,
            0xFF0000u);
  EXPECT_EQ(
      f.FillPattern.FgColor.ToColor(&TXlsFileInternals::GetSheet(xls, 1).Globals->Styles).ToArgb() & 0xFFFFFF,
      0xFFFF00u);
  // A7 holds 7, outside 1 to 5, and no other rule covers the cell.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 7, 1, false).IsNull());
  // C1:C10, =A1>3 relative to each cell: C5 (A5 = 5) holds, C2 does not.
  EXPECT_EQ(xls.GetCellConditionalFormat(base, 5, 3, false).Font.Style & TWbFontStyle::Italic,
            TWbFontStyle::Italic);
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 2, 3, false).IsNull());
  // D1:D20 "=10" always holds; E1:E20 "=0" never.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 15, 4, false).HasValue());
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 15, 5, false).IsNull());
  // Row 0 must be refused by the query too, and not answered with an empty format.
  EXPECT_NE(MessageOf([&] { xls.GetCellConditionalFormat(base, 0, 1, false); }), "no error");
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A custom table style over A10:C14 (header row 10): bold header, a yellow first row stripe; a
// conditional format making the font red over the whole column A.
TEST(ConditionalFormatApply, TableStyleFirstThenConditionalFormats) {
  // Builds a table style by hand in the workbook's styles and attaches a table to the sheet, then
  // checks what it adds to a cell. The last argument of GetCellConditionalFormat switches the
  // table style on or off, so the same cell can be asked both ways.
  TXlsFile xls;
  OpenCf(xls);
  FillSheet(xls);
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  TWorkbookStyles& styles = sheet.Globals->Styles;
  // Creates an empty DXF, lets the caller fill it, appends it and returns its index counted from
  // 0. The filling has to come before the move, after which d no longer holds the record.
  auto addDxf = [&](const std::function<void(TDXFRecord&)>& fill) {
    TRecordPtr<TDXFRecord> d = TDXFRecord::CreateEmpty();
    fill(*d);
    styles.Dxfs.Add(std::move(d));
    return styles.Dxfs.Count() - 1;
  };
  // The font alone is not enough: a DXF carries separate flags for the parts it applies, and
  // StyleMask is set so that the bold counts.
  const int32_t boldDxf = addDxf([](TDXFRecord& d) {
    d.Font = TWbFont::Create(u".", 0, TExcelColor::Automatic(), TWbFontStyle::Bold, TWbUnderline::None, 0, 0,
                             TFontScheme::None);
    d.FontFlags = TWbApplyFont::Create();
    d.FontFlags.StyleMask = 3;
  });
  const int32_t stripeDxf = addDxf([](TDXFRecord& d) {
    TWbFillPattern f = TWbFillPattern::Create();
    f.Pattern = 2;
    f.FgColor = TExcelColor::FromArgb(0xFFFFFF00);
    // As with the font, the pattern and its colour are marked as applied; a fill without these
    // flags would not say which of its parts to use.
    TWbApplyFillPattern flags;
    flags.Pattern = flags.FgColor = true;
    d.SetFill(f, flags);
  });
  auto style = std::make_unique<TXlsxTableStyleRecord>(u"MyStyle", false, true);
  // Connects the style's parts with the DXFs by index: element 1 shows on the header row, element
  // 5 on the first row stripe. Both DXFs must therefore be in the table before this point.
  style->SetElement(1, 1, boldDxf);
  style->SetElement(5, 1, stripeDxf);
  styles.TableStyles.Add(std::move(style));
  TTableStyleTarget table;
  // Counted from 0 as top, left, bottom, right: rows 9 to 13 and columns 0 to 2 are A10:C14.
  table.Range = TExcelRange{9, 0, 13, 2};
  table.StyleName = u"mystyle";  // names match without regard to case
  sheet.Tables.push_back(table);

  const TWbFormat base = xls.GetDefaultFormat();
  // The header: bold with the table style, nothing without it.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 10, 2, true).Font.Style & TWbFontStyle::Bold);
  // FillSheet removed the conditional formats, so with the table flag off nothing is left that
  // could apply.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 10, 2, false).IsNull());
  // Data rows alternate: the first one striped, the second one not.
  EXPECT_EQ(xls.GetCellConditionalFormat(base, 11, 2, true).FillPattern.Pattern, 2);
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 12, 2, true).IsNull());
  // A cell with a fill of its own keeps it: nothing of the style applies there.
  TWbFormat filled = base.DeepCopy();
  // The fill goes into a deep copy, because base is used again below and has to stay without one.
  filled.FillPattern.Pattern = 3;
  EXPECT_TRUE(xls.GetCellConditionalFormat(filled, 11, 2, true).IsNull());
  // Outside the table nothing.
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 15, 2, true).IsNull());

  // A10 is empty after FillSheet, so a rule for blanks holds there and meets the bold header in
  // one cell.
  auto red = std::make_shared<TConditionalContainsBlanksRule>(1, false);
  red->GetFormatDef()->ApplyFontColor = true;
  red->GetFormatDef()->FontColor = TExcelColor::FromArgb(0xFFFF0000);
  xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 1, 30, 1)}, {red}, false));
  // The two sources set different properties, so both survive: bold from the table style and red
  // from the rule. The last check, with the table flag off, shows that the bold does not come from
  // the rule.
  const TWbFormat both = xls.GetCellConditionalFormat(base, 10, 1, true);
  EXPECT_TRUE(both.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(both.Font.Color, TExcelColor::FromArgb(0xFFFF0000));
  EXPECT_FALSE(xls.GetCellConditionalFormat(base, 10, 1, false).Font.Style & TWbFontStyle::Bold);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The xlsx twin of cf.xls also carries its colour scale (F), data bar (G) and icon set (H).
TEST(ConditionalFormatApply, LibreOfficeXlsxScalesBarsAndIcons) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/cf.xlsx");
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetConditionalFormatCount(), 8);
  // Writes the row number into F, G and H, so the smallest value is 1 in row 1 and the largest is
  // 20 in row 20. The expectations below rest on these ends.
  for (int32_t r = 1; r <= 20; ++r)
    for (int32_t c = 6; c <= 8; ++c) xls.SetCellValue(r, c, TCellValue(static_cast<double>(r)));
  const TWbFormat base = xls.GetDefaultFormat();
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 3, 1, false).Font.Style & TWbFontStyle::Bold);
  const TUIColor low = xls.GetCellConditionalFormat(base, 1, 6, false).FillPattern.FgColor.ToColor(nullptr);
  EXPECT_EQ(low.ToArgb() & 0xFFFFFF, 0xF8696Bu);  // the minimum takes the first colour
  TConditionalFormatRuleResult extra;
  xls.GetCellConditionalFormat(base, 20, 7, false, &extra);
  EXPECT_TRUE(extra.HasDataBar);
  EXPECT_DOUBLE_EQ(extra.DataBarLength, 90);  // the maximum: the longest bar
  xls.GetCellConditionalFormat(base, 20, 8, false, &extra);
  EXPECT_TRUE(extra.HasIcon);
  EXPECT_EQ(extra.IconSet, TCondFmtIconSet::Arrows3);
  // Icons count from 0, so 2 is the last of three. Row 20 holds the maximum and gets it, while row
  // 1 holds the minimum and gets icon 0.
  EXPECT_EQ(extra.IconIndex, 2);
  xls.GetCellConditionalFormat(base, 1, 8, false, &extra);
  EXPECT_EQ(extra.IconIndex, 0);
}

}  // namespace
}  // namespace workbook
