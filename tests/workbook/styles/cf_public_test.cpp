// The public conditional-format objects: their checks, equality and copies, and the conversion of a
// standard rule's definition to a DXF of the workbook and back.
#include "workbook/styles/cf_public.h"

#include <gtest/gtest.h>

#include "workbook/styles/dxf_record.h"
#include "workbook/styles/format_record.h"

namespace workbook {
namespace {

// The kind is fixed at Percent, so two values made here can differ only in their text, which the
// equality test relies on.
TConditionalFormatValueObject V(const char16_t* text) {
  return TConditionalFormatValueObject::Create(true, TCfvoType::Percent, text);
}

TEST(ConditionalFormatPublic, ChecksOfRecordsRulesAndDefinitions) {
  auto rule = [](int32_t priority) {
    return std::make_shared<TConditionalContainsErrorsRule>(priority, false);
  };
  // The icon set and the number of values are chosen separately so that a case can make them
  // disagree. Arrows4 passes below with 3 values and is a count mismatch with 2.
  auto icons = [](TCondFmtIconSet set, int32_t values) {
    auto r = NewIconSetRule(1, u"");
    r->GetFormatDef()->IconSet = set;
    for (int32_t i = 0; i < values; ++i) r->GetFormatDef()->Values.Add(V(u"=1"));
    return r;
  };
  // Values and colours get separate counts. The colours are default-constructed by the resize, so
  // only how many there are matters: 2 and 2 pass, 1 and 1 are too few, 2 and 3 do not match.
  auto scale = [](int32_t values, int32_t colors) {
    auto r = NewColorScaleRule(1, u"");
    for (int32_t i = 0; i < values; ++i) r->GetFormatDef()->ValuesAndColors.Values.Add(V(u"=1"));
    r->GetFormatDef()->ValuesAndColors.Colors.resize(static_cast<size_t>(colors));
    return r;
  };
  const TXlsCellRange ok = TXlsCellRange::Create(1, 1, 2, 2);
  struct TCase {
    std::vector<TXlsCellRange> Ranges;
    std::vector<IConditionalFormatRule> Rules;
    TCFCheck Code;
  };
  // Rows and columns count from 1 here, so 0 already gives the "negative" codes, and 1048577 and
  // 16385 are one past the last row and column. The pair of rules with priorities 1 and 0 shows
  // that checking goes on past a good first rule, and a set of None is reported as such, not as a
  // count mismatch.
  const TCase cases[] = {
      {{ok}, {rule(1)}, TCFCheck::NoError},
      {{}, {rule(0)}, TCFCheck::NoRanges},  // no ranges wins over a bad rule
      {{ok}, {}, TCFCheck::NoRules},
      {{TXlsCellRange::Create(0, 1, 2, 2)}, {rule(1)}, TCFCheck::RangeTopNegative},
      {{TXlsCellRange::Create(1, 1, 1048577, 2)}, {rule(1)}, TCFCheck::RangeBottomTooBig},
      {{TXlsCellRange::Create(3, 1, 2, 2)}, {rule(1)}, TCFCheck::RangeTopAfterBottom},
      {{TXlsCellRange::Create(1, 0, 2, 2)}, {rule(1)}, TCFCheck::RangeLeftNegative},
      {{TXlsCellRange::Create(1, 1, 2, 16385)}, {rule(1)}, TCFCheck::RangeRightTooBig},
      {{TXlsCellRange::Create(1, 3, 2, 2)}, {rule(1)}, TCFCheck::RangeLeftAfterRight},
      {{ok}, {rule(1), rule(0)}, TCFCheck::PriorityNotPositive},
      {{ok}, {icons(TCondFmtIconSet::Arrows4, 3)}, TCFCheck::NoError},
      {{ok}, {icons(TCondFmtIconSet::Arrows4, 2)}, TCFCheck::IconValueCountMismatch},
      {{ok}, {icons(TCondFmtIconSet::None, 2)}, TCFCheck::IconSetNone},
      {{ok}, {scale(2, 2)}, TCFCheck::NoError},
      {{ok}, {scale(1, 1)}, TCFCheck::ColorScaleTooFewValues},
      {{ok}, {scale(2, 3)}, TCFCheck::ColorScaleCountMismatch},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(TConditionalFormat::Create(cases[i].Ranges, cases[i].Rules, false).Validate(), cases[i].Code)
        << "case " << i;
  // A rule can also be checked by itself, without a format or ranges around it, and gives the same
  // code for priority 0.
  auto bar = NewDataBarRule(0, u"");
  EXPECT_EQ(bar->Validate(), TCFCheck::PriorityNotPositive);
}

// The first half changes one pair of definitions step by step, and each expectation depends on the
// state left by the earlier steps, so their order matters.
TEST(ConditionalFormatPublic, Equality) {
  TConditionalFormatDefStandard a, b;
  a.FontSize = 200;  // not applied: not compared
  EXPECT_TRUE(a.Equals(b));
  // Equal objects must have equal hashes, so a font size that is not applied has to stay out of
  // the hash as well as out of the comparison.
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  a.ApplyFontSize = true;
  EXPECT_FALSE(a.Equals(b));
  b.ApplyFontSize = true;
  b.FontSize = 200;
  EXPECT_TRUE(a.Equals(b));
  a.FillPattern.Pattern = 3;  // the fill is always compared
  EXPECT_FALSE(a.Equals(b));
  b.FillPattern.Pattern = 3;
  // Both flags are set so that the left border takes part in the comparison and only its colour
  // differs.
  a.ApplyLeftBorder = b.ApplyLeftBorder = true;
  a.LeftBorder.Color = TExcelColor::FromArgb(0xFF123456);  // style 0: the colour does not count
  EXPECT_TRUE(a.Equals(b));

  // Letter case is ignored in the formula of an expression rule, but it counts in the text of a
  // text rule and in a value object. Text rules of different classes differ even when the text is
  // the same.
  auto e1 = std::make_shared<TConditionalExpressionRule>(1, false, u"=a1>3");
  auto e2 = std::make_shared<TConditionalExpressionRule>(1, false, u"=A1>3");
  EXPECT_TRUE(e1->Equals(*e2));
  auto t1 = std::make_shared<TConditionalContainsTextRule>(1, false, u"abc");
  auto t2 = std::make_shared<TConditionalContainsTextRule>(1, false, u"ABC");
  auto t3 = std::make_shared<TConditionalBeginsWithTextRule>(1, false, u"abc");
  EXPECT_FALSE(t1->Equals(*t2));
  EXPECT_FALSE(t1->Equals(*t3));
  EXPECT_FALSE(V(u"=a1") == V(u"=A1"));
  auto d1 = NewDataBarRule(1, u"=a1");
  auto d2 = NewDataBarRule(1, u"=A1");
  d1->GetFormatDef()->Colors.FillColor = TExcelColor::FromArgb(0xFF00FF00);  // colours are not compared
  EXPECT_TRUE(d1->Equals(*d2));
}

TEST(ConditionalFormatPublic, ClonesShareNothing) {
  auto rule = std::make_shared<TConditionalCellIsRule>(2, true, TConditionType::Equal, u"=1", u"");
  IConditionalFormatRule copy = rule->Clone();
  EXPECT_TRUE(copy->Equals(*rule));
  // The change goes through the definition held by the copy, so a clone that shared the pointer
  // would show it in the original too.
  static_cast<TConditionalCellIsRule&>(*copy).GetFormatDef()->ApplyFontColor = true;
  EXPECT_FALSE(rule->GetFormatDef()->ApplyFontColor);
  EXPECT_FALSE(copy->Equals(*rule));

  auto icons = NewIconSetRule(1, u"");
  icons->GetFormatDef()->Values.Add(V(u"=5"));
  IConditionalFormatRule iconsCopy = icons->Clone();
  // The value list has to be copied with the definition: clearing it in the copy must leave the
  // one value of the original.
  static_cast<TConditionalIconSetRule&>(*iconsCopy).GetFormatDef()->Values.Clear();
  EXPECT_EQ(icons->GetFormatDef()->Values.Count(), 1);
}

TEST(ConditionalFormatPublic, DefinitionsBecomeSharedDxfsAndComeBack) {
  TDXFRecordList dxfs;
  TFormatRecordList formats;
  TConditionalFormatContext context;
  // The context only points at these local lists, so every conversion in this test adds to or
  // searches the same DXF list.
  context.Dxfs = &dxfs;
  context.Formats = &formats;
  TConditionalFormatDefStandard def;
  // Each property is set together with its flag, because Equals skips properties that are not
  // applied and the round trip would then prove nothing about them.
  def.ApplyFontStyle = true;
  def.FontStyle = TWbFontStyle::Bold;
  def.ApplyUnderline = true;
  def.FontUnderline = 1;
  def.HasNumberFormat = true;
  def.NumberFormat = u"0.000";
  def.ApplyBgColor = true;
  def.FillPattern.Pattern = 2;
  def.FillPattern.BgColor = TExcelColor::FromArgb(0xFFFFFF00);
  def.ApplyTopBorder = true;
  // The style must not be 0, or the comparison after the round trip would ignore the border
  // colour.
  def.TopBorder.Style = 2;
  def.TopBorder.Color = TExcelColor::FromArgb(0xFF0000FF);
  const int32_t first = FormatDefToDxf(def, context);
  // Converting the same definition again must find the stored DXF: same index, and the count stays
  // 1.
  EXPECT_EQ(FormatDefToDxf(def, context), first);
  EXPECT_EQ(dxfs.Count(), 1);
  TConditionalFormatDefStandard back;
  DxfToFormatDef(*dxfs.GetItem(first), back);
  EXPECT_TRUE(back.Equals(def));
  EXPECT_EQ(back.NumberFormat, u"0.000");

  // A text rule: a literal (even empty) is one text constant; its text comes back unchanged.
  auto empty = std::make_shared<TConditionalEndsWithTextRule>(1, false, u"");
  // Even an empty text is stored as a real formula: string token 0x17, length 0 and an options
  // byte, three bytes in all.
  const TConditionalFormatRuleDXF stored = FromRule(*empty, context);
  EXPECT_EQ(stored.Formula1.Tokens, (std::vector<uint8_t>{0x17, 0, 1}));
  auto literal = std::make_shared<TConditionalContainsTextRule>(1, false, u"abc");
  const TConditionalFormatRuleDXF storedLiteral = FromRule(*literal, context);
  // The two rules differ in kind and text, but neither has formatting set, so they share one DXF
  // index.
  EXPECT_EQ(storedLiteral.DxfIndex, FromRule(*empty, context).DxfIndex);  // equal empty definitions

  // A kind outside the list cannot be converted.
  auto odd = std::make_shared<TConditionalContainsBlanksRule>(1, false);
  odd->SetRuleType(static_cast<TConditionalFormatKind>(18));
  EXPECT_ANY_THROW(FromRule(*odd, context));
  TConditionalFormatRuleDXF bad;
  // The way back must reject an unknown kind too, here one below the list instead of above it.
  bad.RuleType = static_cast<TConditionalFormatKind>(-1);
  EXPECT_ANY_THROW(ToRule(bad, context));
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The first lookup makes the sheet's priorities distinct, keeping gaps and the order of equal ones.
TEST(ConditionalFormatPublic, PrioritiesMadeDistinct) {
  // Each case pairs the stored priorities with the expected ones. A priority is raised only when
  // it is not above the one before it, and the lowest result is 1: for 2, 2, 5 the second 2
  // becomes 3 and 5 stays, while for 0, 3, 3 the 0 becomes 1, the first 3 stays and the second
  // becomes 4.
  const std::vector<std::vector<int32_t>> cases[] = {
      {{0, 0, 0}, {1, 2, 3}}, {{2, 2, 5}, {2, 3, 5}}, {{0, 3, 3}, {1, 3, 4}}};
  for (const auto& c : cases) {
    TConditionalFormatDXFList list;
    TConditionalFormatDXF f;
    f.Ranges.push_back({0, 0, 0, 0});
    for (int32_t p : c[0]) {
      TConditionalFormatRuleDXF r;
      r.Priority = p;
      f.Rules.push_back(r);
    }
    list.Add(std::move(f));
    // The result is dropped because the call is made for its side effect on the stored rules. It
    // has to come before they are read back below.
    list.FindRulesForCell(0, 0);
    std::vector<int32_t> got;
    for (const auto& r : list.GetItem(0).Rules) got.push_back(r.Priority);
    EXPECT_EQ(got, c[1]);
  }
}

}  // namespace
}  // namespace workbook
