// The conditional-format reader of xlsx sheets on hand-written elements: the ordinary form with the
// defaults of its elements, the x14 extension merged into the rule of the same id or added as a format
// of its own, formulas relative to the top-left cell in both forms, inline x14 formats, and formats that
// cannot be read left out with an error-trace entry.
#include "workbook/xlsx/xlsx_cf_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/dxf_record.h"

namespace workbook {
namespace {

// This one is a whole attribute, ready to be put in a tag as the default namespace. The two below
// are bare URIs that each use binds to a prefix.
const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
const std::string kX14Ns = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
const std::string kXmNs = "http://schemas.microsoft.com/office/excel/2006/main";

// One ordinary element over the ranges.
std::u16string Main(const std::string& sqref, const std::string& rules) {
  return rtl::Utf8ToUtf16("<conditionalFormatting " + kMain + " sqref=\"" + sqref + "\">" + rules +
                          "</conditionalFormatting>");
}

// An extLst holding the x14 block with the given x14 conditionalFormatting elements.
std::u16string X14Block(const std::string& formats) {
  return rtl::Utf8ToUtf16(
      "<extLst " + kMain + "><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" xmlns:x14=\"" + kX14Ns +
      "\"><x14:conditionalFormattings>" + formats + "</x14:conditionalFormattings></ext></extLst>");
}

// Declares the xm prefix but not x14, so the result has to stand inside an element that declares
// x14, as X14Block's ext does. The cells come after the rules, so a reader going through the text
// in order meets the formulas before it knows which cells they belong to.
std::string X14Format(const std::string& sqref, const std::string& rules) {
  return "<x14:conditionalFormatting xmlns:xm=\"" + kXmNs + "\">" + rules + "<xm:sqref>" + sqref +
         "</xm:sqref></x14:conditionalFormatting>";
}

// Collects the error-trace entries reported while it lives. The handler holds a pointer to this
// object, so it must stay where it was built. The destructor sets the handler to null instead of
// restoring an earlier one, so two captures must not overlap.
struct TraceCapture {
  std::vector<std::u16string> Messages;
  std::vector<int32_t> Kinds;
  std::vector<std::u16string> Records;  // what a report of a record that cannot be read names
  TraceCapture() {
    SetErrorTraceEnabled(true);
    SetErrorTraceHandler(
        [this](void*, const TVadiDazErrorInfo& info) {
          Messages.push_back(info.Message);
          Kinds.push_back(info.ErrorKind);
          // The cast gives null for an entry of another kind, and an empty name is stored then.
          // That keeps the three vectors the same length, with one index describing one entry.
          const auto* record = dynamic_cast<const TRecoveryInvalidRecord*>(&info);
          Records.push_back(record ? record->Record : std::u16string());
        },
        nullptr);
  }
  ~TraceCapture() { SetErrorTraceHandler(nullptr, nullptr); }
};

// The reader is built on the book and the format list, so both are declared before it and outlive
// it. It reads for sheet 1. GoogleTest makes a new fixture for each test, so every test starts
// with no formats and an empty format list.
class XlsxCfReader : public ::testing::Test {
 protected:
  test::FakeWorkbook book;
  TDXFRecordList dxfs;
  TXlsxCfReader reader{book, 1, dxfs};

  const TConditionalFormatDXF& Format(int32_t i) { return reader.Formats.GetItem(i); }
  // Writes a formula as it reads in one cell, given by zero-based row and column: (0, 1) is B1.
  // Asking for the same formula at two cells shows whether its references are relative.
  std::string Text(const TRuleFormula& f, int32_t row, int32_t col) {
    return rtl::Utf16ToUtf8(RuleFormulaText(f, book, row, col));
  }
};

// The ranges are chosen so that their common top-left cell belongs to neither: B2:C5 gives the
// smallest column, E1:E3 the smallest row, together B1. A reader that took the first cell of the
// first range would place the formulas at B2 and fail below.
TEST_F(XlsxCfReader, OrdinaryRulesTakeTheirAttributesAndDefaults) {
  reader.ReadConditionalFormattingXml(
      Main("B2:C5 E1:E3",
           "<cfRule type=\"cellIs\" dxfId=\"2\" priority=\"4\" stopIfTrue=\"1\" operator=\"between\">"
           "<formula>A1</formula><formula>5</formula><formula>99</formula></cfRule>"
           "<cfRule type=\"containsText\" priority=\"5\" operator=\"containsText\" text=\"ab\">"
           "<formula>NOT(ISERROR(SEARCH(\"zz\",B1)))</formula></cfRule>"
           "<cfRule type=\"aboveAverage\" priority=\"6\"/>"
           "<cfRule type=\"top10\" rank=\"3\" percent=\"1\"/>"
           "<cfRule type=\"timePeriod\" timePeriod=\"lastWeek\"/>"
           "<cfRule type=\"noSuchType\"/>"),
      false);
  ASSERT_EQ(reader.Formats.Count(), 1);
  const TConditionalFormatDXF& f = Format(0);
  ASSERT_EQ(f.Ranges.size(), 2u);
  // Ranges are zero-based, so E1 is row 0 and column 4.
  EXPECT_EQ(f.Ranges[1].FirstRow, 0);
  EXPECT_EQ(f.Ranges[1].FirstCol, 4);
  ASSERT_EQ(f.Rules.size(), 5u);  // the unknown type is left out

  const TConditionalFormatRuleDXF& cellIs = f.Rules[0];
  EXPECT_EQ(cellIs.RuleType, TConditionalFormatKind::CellIs);
  EXPECT_EQ(cellIs.DxfIndex, 2);
  EXPECT_EQ(cellIs.Priority, 4);
  EXPECT_TRUE(cellIs.StopIfTrue);
  EXPECT_EQ(cellIs.Operator, 1);
  // Relative to the top-left cell B1 of the ranges: at B1 it reads A1, at C3 B3.
  EXPECT_EQ(Text(cellIs.Formula1, 0, 1), "=A1");
  // C3 is one column right of and two rows below B1, so A1 becomes B3.
  EXPECT_EQ(Text(cellIs.Formula1, 2, 2), "=B3");
  EXPECT_EQ(Text(cellIs.Formula2, 0, 1), "=5");  // the third formula is ignored

  const TConditionalFormatRuleDXF& text = f.Rules[1];
  EXPECT_EQ(text.RuleType, TConditionalFormatKind::ContainsText);
  // The attribute says "ab" while the formula searches for "zz", so this result shows that the
  // text comes from the attribute.
  EXPECT_EQ(rtl::Utf16ToUtf8(text.GetTextRuleText(book, 0, 1)), "ab");
  EXPECT_FALSE(text.StopIfTrue);
  // The rule has no dxfId. -1 stands for no format, since 0 is a valid index into the format list.
  EXPECT_EQ(text.DxfIndex, -1);

  const TConditionalFormatRuleDXF& average = f.Rules[2];
  EXPECT_FALSE(average.BelowAverage);
  EXPECT_FALSE(average.EqualAverage);
  EXPECT_EQ(average.StdDev, 0);

  // Neither this rule nor the timePeriod one has a priority, and both are still read. The absent
  // "bottom" attribute reads as false.
  EXPECT_EQ(f.Rules[3].Rank, 3);
  EXPECT_TRUE(f.Rules[3].Percent);
  EXPECT_FALSE(f.Rules[3].Bottom);
  EXPECT_EQ(f.Rules[4].TimePeriod, 8);
}

// Covers the three kinds that carry a definition of their own: colour scale, data bar and icon
// set. All four rules share one element, so they must come out as four rules of one format, in the
// order written.
TEST_F(XlsxCfReader, DrawnRulesReadTheirDefinitions) {
  reader.ReadConditionalFormattingXml(
      Main("A1:A9",
           "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"min\"/>"
           "<cfvo type=\"percentile\" val=\"50\" gte=\"0\"/><cfvo type=\"max\"/>"
           "<color rgb=\"FFFF0000\"/><color rgb=\"FF00FF00\"/><color rgb=\"FF0000FF\"/></colorScale></cfRule>"
           "<cfRule type=\"dataBar\" priority=\"2\" id=\"{IGNORED}\"><dataBar><cfvo type=\"autoMin\"/>"
           "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>"
           "<cfRule type=\"iconSet\" priority=\"3\"><iconSet><cfvo type=\"percent\" val=\"0\"/>"
           "<cfvo type=\"percent\" val=\"33\"/><cfvo type=\"percent\" val=\"67\"/></iconSet></cfRule>"
           "<cfRule type=\"iconSet\" priority=\"4\"><iconSet iconSet=\"NoIcons\" reverse=\"1\" "
           "showValue=\"0\">"
           "<cfvo type=\"num\" val=\"1\"/></iconSet></cfRule>"),
      false);
  ASSERT_EQ(reader.Formats.Count(), 1);
  const auto& rules = Format(0).Rules;
  ASSERT_EQ(rules.size(), 4u);

  const auto& scale = *rules[0].ColorScaleDef;
  ASSERT_EQ(scale.Values.size(), 3u);
  EXPECT_EQ(scale.Values[0].ValueType, TCfvoType::Min);
  // A "min" value object has no "val" and so no formula. The percentile one below has val="50",
  // which is kept as the formula "=50" and not as a plain number.
  EXPECT_FALSE(scale.Values[0].Formula.Present);
  EXPECT_TRUE(scale.Values[0].GreaterOrEqual);  // "gte" defaults to true
  EXPECT_EQ(scale.Values[1].ValueType, TCfvoType::Percentile);
  EXPECT_FALSE(scale.Values[1].GreaterOrEqual);
  EXPECT_EQ(Text(scale.Values[1].Formula, 0, 0), "=50");
  ASSERT_EQ(scale.Colors.size(), 3u);
  // Only the last of the three colours has a blue part, so this also checks that the colours keep
  // their order.
  EXPECT_EQ(scale.Colors[2].ToColor(nullptr).B(), 0xFF);

  const auto& bar = *rules[1].DataBarDef;
  EXPECT_TRUE(rules[1].Id.empty());  // an ordinary bar's id comes from its extension list only
  // The element gives no lengths, so these are the defaults, 10 and 90. Other tests here use 10 as
  // the sign that no x14 settings reached a bar.
  EXPECT_EQ(bar.MinLength, 10);
  EXPECT_EQ(bar.MaxLength, 90);
  EXPECT_TRUE(bar.ShowValue);
  EXPECT_TRUE(bar.Gradient);
  EXPECT_EQ(bar.AxisPosition, 2);
  ASSERT_EQ(bar.Values.size(), 2u);
  EXPECT_EQ(bar.Values[0].ValueType, TCfvoType::AutoMin);
  // The red byte of FF638EC6, whose first byte is the alpha.
  EXPECT_EQ(bar.FillColor.ToColor(nullptr).R(), 0x63);

  EXPECT_EQ(rules[2].IconSetDef->IconSet, TCondFmtIconSet::TrafficLights13);  // no "iconSet": 4
  EXPECT_EQ(rules[2].IconSetDef->Values.size(), 3u);
  // "NoIcons" is an explicit choice of no icon set and differs from a missing name, which gives
  // the default set checked above. The rule still keeps its other attributes.
  EXPECT_EQ(rules[3].IconSetDef->IconSet, TCondFmtIconSet::None);
  EXPECT_TRUE(rules[3].IconSetDef->Reverse);
  EXPECT_FALSE(rules[3].IconSetDef->ShowValue);
}

// An ordinary data bar and its x14 twin give one rule: values, lengths and x14 options from the twin,
// fill colour and show-value from the ordinary rule. Ids match whatever their letter case.
TEST_F(XlsxCfReader, X14DataBarCompletesTheOrdinaryRuleOfItsId) {
  // The ordinary half: it hides the value, has a fill colour and names its id in the rule's
  // extension list. It must be read before the x14 block, since the twin looks for a rule already
  // registered under its id.
  reader.ReadConditionalFormattingXml(
      Main("G1:G20",
           "<cfRule type=\"dataBar\" priority=\"8\"><dataBar showValue=\"0\"><cfvo type=\"min\"/><cfvo "
           "type=\"max\"/>"
           "<color rgb=\"FF638EC6\"/></dataBar><extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" "
           "xmlns:x14=\"" +
               kX14Ns + "\"><x14:id>{ab-12}</x14:id></ext></extLst></cfRule>"),
      false);
  // The twin has neither a fill colour nor a showValue attribute, so the checks of those two below
  // show that absent x14 settings do not overwrite the ordinary ones with defaults.
  reader.ReadExtensionListXml(X14Block(X14Format(
      "G1:G20",
      "<x14:cfRule type=\"dataBar\" id=\"{AB-12}\"><x14:dataBar minLength=\"0\" maxLength=\"100\" "
      "border=\"1\" "
      "gradient=\"0\" direction=\"rightToLeft\" axisPosition=\"middle\"><x14:cfvo type=\"autoMin\"/>"
      "<x14:cfvo type=\"num\"><xm:f>A1*2</xm:f></x14:cfvo><x14:borderColor rgb=\"FF112233\"/>"
      "<x14:negativeFillColor rgb=\"FFFF0000\"/><x14:axisColor "
      "rgb=\"FF000000\"/></x14:dataBar></x14:cfRule>")));
  // One format with one rule: the twin was merged and did not add an entry.
  ASSERT_EQ(reader.Formats.Count(), 1);
  ASSERT_EQ(Format(0).Rules.size(), 1u);
  const TConditionalFormatRuleDXF& rule = Format(0).Rules[0];
  const auto& bar = *rule.DataBarDef;
  EXPECT_EQ(bar.MinLength, 0);
  EXPECT_EQ(bar.MaxLength, 100);
  EXPECT_TRUE(bar.Border);
  EXPECT_FALSE(bar.Gradient);
  // "rightToLeft" reads as 2, and "middle" on the next line as axis position 1, where a bar
  // without the attribute has 2.
  EXPECT_EQ(bar.Direction, 2);
  EXPECT_EQ(bar.AxisPosition, 1);
  EXPECT_FALSE(bar.ShowValue);
  EXPECT_EQ(bar.FillColor.ToColor(nullptr).R(), 0x63);
  EXPECT_EQ(bar.BorderColor.ToColor(nullptr).R(), 0x11);
  EXPECT_EQ(bar.NegativeFillColor.ToColor(nullptr).R(), 0xFF);
  // The twin's value objects replace the ordinary ones. Appending them would give four, and the
  // first would still be Min instead of AutoMin.
  ASSERT_EQ(bar.Values.size(), 2u);
  EXPECT_EQ(bar.Values[0].ValueType, TCfvoType::AutoMin);
  // Read at A1, then moved to the top-left cell G1: at G1 the formula still names A1.
  EXPECT_EQ(Text(bar.Values[1].Formula, 0, 6), "=A1*2");
  // Row 4, column 7 is H5, one column right of and four rows below G1, so A1 becomes B5.
  EXPECT_EQ(Text(bar.Values[1].Formula, 4, 7), "=B5*2");
}

// Of two ordinary rules with one id, the later one takes the x14 settings.
TEST_F(XlsxCfReader, X14SettingsGoToTheLaterOfTwoOrdinaryRulesWithOneId) {
  // The same rule text is read twice below, over A1:A3 and then over B1:B3, so both formats carry
  // the id {SAME}.
  const std::string bar =
      "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
      "<color rgb=\"FF000000\"/></dataBar><extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" "
      "xmlns:x14=\"" +
      kX14Ns + "\"><x14:id>{SAME}</x14:id></ext></extLst></cfRule>";
  reader.ReadConditionalFormattingXml(Main("A1:A3", bar), false);
  reader.ReadConditionalFormattingXml(Main("B1:B3", bar), false);
  // The id is written in lower case here, so the match has to ignore case as well as pick between
  // the two rules.
  reader.ReadExtensionListXml(X14Block(X14Format(
      "B1:B3",
      "<x14:cfRule type=\"dataBar\" id=\"{same}\"><x14:dataBar minLength=\"3\"><x14:cfvo type=\"autoMin\"/>"
      "<x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule>")));
  ASSERT_EQ(reader.Formats.Count(), 2);
  // The first bar keeps the default length of 10. Only the second, read later, has the twin's 3.
  EXPECT_EQ(Format(0).Rules[0].DataBarDef->MinLength, 10);
  EXPECT_EQ(Format(1).Rules[0].DataBarDef->MinLength, 3);
  EXPECT_EQ(Format(1).Rules[0].DataBarDef->Values[1].ValueType, TCfvoType::AutoMax);
}

// No ordinary rule has the id {NEW}, so there is nothing to merge into and the x14 rule must bring
// its own ranges, priority and definition. The ordinary rule read first must stay as the first
// format.
TEST_F(XlsxCfReader, X14RuleWithoutOrdinaryTwinBecomesAFormatOfItsOwn) {
  reader.ReadConditionalFormattingXml(
      Main("A1:A3",
           "<cfRule type=\"expression\" priority=\"1\" id=\"{OTHER}\"><formula>TRUE</formula></cfRule>"),
      false);
  // In the x14 form a value object holds its threshold in an xm:f child, where the ordinary form
  // has a "val" attribute. Both end up in the same Formula field, as the last check of this test
  // shows with "=67".
  reader.ReadExtensionListXml(X14Block(X14Format(
      "C1:C5 E2",
      "<x14:cfRule type=\"iconSet\" priority=\"2\" id=\"{NEW}\"><x14:iconSet iconSet=\"3Arrows\" "
      "custom=\"1\">"
      "<x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo><x14:cfvo "
      "type=\"percent\"><xm:f>33</xm:f></x14:cfvo>"
      "<x14:cfvo type=\"percent\"><xm:f>67</xm:f></x14:cfvo><x14:cfIcon iconSet=\"3Flags\" iconId=\"2\"/>"
      "<x14:cfIcon iconSet=\"NoIcons\"/><x14:cfIcon iconSet=\"5Boxes\" "
      "iconId=\"4\"/></x14:iconSet></x14:cfRule>")));
  ASSERT_EQ(reader.Formats.Count(), 2);
  const TConditionalFormatDXF& f = Format(1);
  ASSERT_EQ(f.Ranges.size(), 2u);
  EXPECT_EQ(f.Ranges[0].FirstCol, 2);
  // The second range is the single cell E2: row 1 and column 4, zero-based, with its first and
  // last cell the same.
  EXPECT_EQ(f.Ranges[1].FirstRow, 1);
  EXPECT_EQ(f.Ranges[1].LastCol, 4);
  ASSERT_EQ(f.Rules.size(), 1u);
  const auto& icons = *f.Rules[0].IconSetDef;
  EXPECT_EQ(icons.IconSet, TCondFmtIconSet::Arrows3);
  // One custom icon per cfIcon, in the order of the value objects. Each names its own set, so
  // icons of 3Flags and 5Boxes can appear in a rule whose own set is 3Arrows.
  ASSERT_EQ(icons.CustomIcons.size(), 3u);
  EXPECT_EQ(icons.CustomIcons[0].IconSet, TCondFmtIconSet::Flags3);
  EXPECT_EQ(icons.CustomIcons[0].Index, 2);
  // "NoIcons" for a single icon leaves that step without one. Its entry is still kept, so the icon
  // after it stays in third place.
  EXPECT_EQ(icons.CustomIcons[1].IconSet, TCondFmtIconSet::None);
  EXPECT_EQ(icons.CustomIcons[2].Index, 4);
  EXPECT_EQ(Text(icons.Values[2].Formula, 0, 2), "=67");
}

// An x14 formula naming A1 over B2:C3 reads as the ordinary rule with that formula over B2:C3; a text
// rule of the x14 form takes its second formula.
TEST_F(XlsxCfReader, X14FormulasAreRelativeToTheTopLeftCellLikeOrdinaryOnes) {
  reader.ReadConditionalFormattingXml(
      Main("B2:C3", "<cfRule type=\"expression\" priority=\"1\"><formula>A1&gt;$D$1</formula></cfRule>"),
      false);
  reader.ReadExtensionListXml(X14Block(X14Format(
      "B2:C3",
      "<x14:cfRule type=\"expression\" priority=\"2\" id=\"{X}\"><xm:f>A1&gt;$D$1</xm:f></x14:cfRule>"
      "<x14:cfRule type=\"beginsWith\" priority=\"3\" operator=\"beginsWith\" id=\"{Y}\" text=\"q\">"
      "<xm:f>LEFT(A1,LEN(Sheet2!$A$1))=Sheet2!$A$1</xm:f><xm:f>Sheet2!$A$1</xm:f></x14:cfRule>")));
  ASSERT_EQ(reader.Formats.Count(), 2);
  const TConditionalFormatRuleDXF& ordinary = Format(0).Rules[0];
  const TConditionalFormatRuleDXF& x14 = Format(1).Rules[0];
  // Compares the stored formulas themselves and not only their text. The x14 one must have been
  // moved to the top-left cell B2 exactly as the ordinary one was placed there when read.
  EXPECT_TRUE(ordinary.Formula1 == x14.Formula1);
  EXPECT_EQ(Text(x14.Formula1, 1, 1), "=A1>$D$1");
  // From B2 to C3 the relative A1 moves to B2, while the absolute $D$1 stays.
  EXPECT_EQ(Text(x14.Formula1, 2, 2), "=B2>$D$1");
  EXPECT_FALSE(ordinary.UsesExternSheets);
  const TConditionalFormatRuleDXF& begins = Format(1).Rules[1];
  // The rule has two formulas: the test LEFT(...) and the cell that holds the text. Formula1 holds
  // the second, so the text of the rule can come from a cell of another sheet.
  EXPECT_EQ(Text(begins.Formula1, 1, 1), "=Sheet2!$A$1");
  // Set because the formula names Sheet2 while the rule belongs to sheet 1. The ordinary rule
  // above names no sheet and leaves it false.
  EXPECT_TRUE(begins.UsesExternSheets);
}

// The list starts with one empty format, so the first inline format gets index 1. A result of 0 or
// -1 would then be visibly wrong.
TEST_F(XlsxCfReader, X14InlineFormatIsFoundOrAddedInTheWorkbookList) {
  dxfs.Add(TDXFRecord::CreateEmpty());
  const std::string bold = "<x14:dxf><font><b/></font></x14:dxf>";
  reader.ReadExtensionListXml(
      X14Block(X14Format("A1", "<x14:cfRule type=\"expression\" priority=\"1\" id=\"{P}\"><xm:f>TRUE</xm:f>" +
                                   bold + "</x14:cfRule>")));
  ASSERT_EQ(dxfs.Count(), 2);
  // Read as a second block to show that the search covers formats added by earlier blocks. {Q}
  // repeats the bold format and also names dxfId 7, which the list does not have; {R} brings an
  // italic format that is new.
  reader.ReadExtensionListXml(X14Block(X14Format(
      "A1:B2", "<x14:cfRule type=\"expression\" priority=\"2\" dxfId=\"7\" id=\"{Q}\"><xm:f>TRUE</xm:f>" +
                   bold +
                   "</x14:cfRule><x14:cfRule type=\"containsErrors\" priority=\"3\" id=\"{R}\">"
                   "<xm:f>ISERROR(A1)</xm:f><x14:dxf><font><i/></font></x14:dxf></x14:cfRule>")));
  ASSERT_EQ(reader.Formats.Count(), 2);
  EXPECT_EQ(Format(0).Rules[0].DxfIndex, 1);
  EXPECT_EQ(Format(1).Rules[0].DxfIndex, 1);  // the equal format already in the list, not dxfId 7
  EXPECT_EQ(Format(1).Rules[1].DxfIndex, 2);  // a new one appended, also for a kind without formulas
  // The empty format, the bold one and the italic one: three inline formats were read, but only
  // two were added.
  EXPECT_EQ(dxfs.Count(), 3);
  EXPECT_TRUE(dxfs.GetItem(2)->Font.Style & TWbFontStyle::Italic);
}

// Formats that cannot be read are left out with one error-trace entry each; the others stay.
TEST_F(XlsxCfReader, AFormatThatCannotBeReadIsSkippedWithATraceEntry) {
  // Each case gives one bad format: its ranges and its rule. The name is used for the failure
  // message only.
  struct Case {
    const char* name;
    std::string sqref, rule;
  };
  // Each case breaks at a different step: parsing a formula, reading a value-object kind, reading
  // the ranges, and making a text constant. The limits are passed by exactly one: an xlsx sheet
  // has 1048576 rows, and 256 characters stand against the 255 allowed.
  const Case cases[] = {
      {"formula that does not parse", "A1:A5",
       "<cfRule type=\"expression\" priority=\"1\"><formula>SUM(</formula></cfRule>"},
      {"unknown value-object kind", "A1:A5",
       "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"middle\"/><cfvo type=\"max\"/>"
       "<color rgb=\"FFFF0000\"/><color rgb=\"FF00FF00\"/></colorScale></cfRule>"},
      {"range outside the sheet", "A1:A1048577",
       "<cfRule type=\"expression\" priority=\"1\"><formula>1</formula></cfRule>"},
      {"text constant over 255 characters", "A1",
       "<cfRule type=\"containsText\" priority=\"1\" text=\"" + std::string(256, 'a') + "\"/>"},
  };
  // Every case gets its own workbook, format list, reader and capture, so the counts below belong
  // to one case alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeWorkbook wb;
    TDXFRecordList list;
    TXlsxCfReader r(wb, 1, list);
    TraceCapture trace;
    // A good format is read before the bad one and another after it. Both must be there at the
    // end, which shows that a failure neither removes what was read nor stops the reader.
    r.ReadConditionalFormattingXml(
        Main("C1", "<cfRule type=\"expression\" priority=\"1\"><formula>1</formula></cfRule>"), false);
    r.ReadConditionalFormattingXml(Main(c.sqref, c.rule), false);
    r.ReadConditionalFormattingXml(Main("D1", "<cfRule type=\"uniqueValues\" priority=\"3\"/>"), false);
    EXPECT_EQ(r.Formats.Count(), 2);
    // ASSERT and not EXPECT, because the lines below use entry 0 and must not run on an empty
    // list.
    ASSERT_EQ(trace.Messages.size(), 1u);
    // The message has to name the sheet, so that a user can find the format that is missing.
    EXPECT_NE(trace.Messages[0].find(u"Sheet1"), std::u16string::npos) << rtl::Utf16ToUtf8(trace.Messages[0]);
    // A record that could not be read, not the kind of a number format that was too long.
    EXPECT_EQ(trace.Kinds[0], TRecoveryInvalidRecord::Kind);
    EXPECT_EQ(trace.Records[0], u"conditionalFormatting");
  }
}

// A number attribute that does not read costs the format nothing: it reads as its default, with a trace
// entry that names it.
TEST_F(XlsxCfReader, ABadNumberAttributeKeepsTheFormat) {
  test::FakeWorkbook wb;
  TDXFRecordList list;
  TXlsxCfReader r(wb, 1, list);
  TraceCapture trace;
  // Only the priority is bad, "x" in place of a number. The contrast is with the test before:
  // there a bad part drops the whole format, here the format stays and the entry has a different
  // kind.
  r.ReadConditionalFormattingXml(Main("A1", "<cfRule type=\"top10\" priority=\"x\" rank=\"3\"/>"), false);
  EXPECT_EQ(r.Formats.Count(), 1);
  ASSERT_EQ(trace.Kinds.size(), 1u);
  EXPECT_EQ(trace.Kinds[0], TXlsxInvalidAttributeError::Kind);
  // The quotes belong to the text searched for: the message gives the attribute's name in quotes.
  EXPECT_NE(trace.Messages[0].find(u"\"priority\""), std::u16string::npos);
}

// A bad x14 format leaves the rest of the block and ends the merge (the ids are gone afterwards).
TEST_F(XlsxCfReader, BadX14FormatIsSkippedAndTheIdsAreClearedAfterTheBlock) {
  TraceCapture trace;
  reader.ReadConditionalFormattingXml(
      Main("A1:A3",
           "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
           "<color rgb=\"FF000000\"/></dataBar><extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\">"
           "<id>{D}</id></ext></extLst></cfRule>"),
      false);
  // Two formats in one block: the formula of the first does not parse, the second is sound. The
  // single trace entry and the count of two formats below show that the first was dropped and
  // reading went on to the second.
  reader.ReadExtensionListXml(X14Block(
      X14Format("A1:A3",
                "<x14:cfRule type=\"expression\" priority=\"2\" id=\"{E}\"><xm:f>SUM(</xm:f></x14:cfRule>") +
      X14Format("B1",
                "<x14:cfRule type=\"expression\" priority=\"3\" id=\"{F}\"><xm:f>B1=1</xm:f></x14:cfRule>")));
  EXPECT_EQ(trace.Messages.size(), 1u);
  ASSERT_EQ(reader.Formats.Count(), 2);
  // The twin of {D} comes after the block: nothing is registered any more, so it is a format of its own.
  reader.ReadExtensionListXml(X14Block(X14Format(
      "A1:A3",
      "<x14:cfRule type=\"dataBar\" id=\"{D}\"><x14:dataBar minLength=\"5\"><x14:cfvo type=\"autoMin\"/>"
      "<x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule>")));
  ASSERT_EQ(reader.Formats.Count(), 3);
  EXPECT_EQ(Format(0).Rules[0].DataBarDef->MinLength, 10);
}

// Through the whole workbook load: a sheet part's conditional formats reach the sheet, the x14 twin
// merged, the extension list still kept.
TEST(XlsxCfReaderWorkbook, SheetPartFormatsReachTheSheet) {
  using namespace xlsxtest;
  // A whole sheet part with a cell, an ordinary data bar over A1:A4, an expression whose formula
  // "(" does not parse, and the bar's twin in the sheet's own extension list. The twin comes last
  // in the part, after the ordinary formats, so the merge has its rule to look for.
  const std::string sheet =
      "<worksheet " + kMain +
      " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
      "<conditionalFormatting sqref=\"A1:A4\"><cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo "
      "type=\"min\"/>"
      "<cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar><extLst><ext "
      "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\" xmlns:x14=\"" +
      kX14Ns +
      "\"><x14:id>{1}</x14:id></ext></extLst></cfRule></conditionalFormatting>"
      "<conditionalFormatting sqref=\"B1\"><cfRule type=\"expression\" priority=\"2\"><formula>(</formula>"
      "</cfRule></conditionalFormatting>"
      "<extLst><ext uri=\"{78C0D931-6437-407d-A8EE-F0AAD7539E65}\" xmlns:x14=\"" +
      kX14Ns + "\"><x14:conditionalFormattings>" +
      X14Format("A1:A4",
                "<x14:cfRule type=\"dataBar\" id=\"{1}\"><x14:dataBar minLength=\"0\" maxLength=\"100\">"
                "<x14:cfvo type=\"autoMin\"/><x14:cfvo type=\"autoMax\"/></x14:dataBar></x14:cfRule>") +
      "</x14:conditionalFormattings></ext></extLst></worksheet>";
  // The workbook part lists one sheet, and rId1 leads through the relationships part to
  // sheet1.xml. Changing the id in one place only would leave the sheet without its part.
  const TBytes package = BuildPackage({
      {"xl/workbook.xml",
       "<workbook " + kMain +
           " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
              "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml", sheet},
  });
  TXlsFile xls;
  xls.OpenBytes(package);
  const TConditionalFormatDXFList& list = TXlsFileInternals::GetSheet(xls, 1).ConditionalFormats;
  ASSERT_EQ(list.Count(), 1);  // the bad expression is left out
  // One rule and not two: the twin found the id {1} in the load of a whole workbook too.
  ASSERT_EQ(list.GetItem(0).Rules.size(), 1u);
  const auto& bar = *list.GetItem(0).Rules[0].DataBarDef;
  // 100 is the twin's maxLength. An ordinary bar that found no twin would have 90, and its second
  // value would be Max and not AutoMax.
  EXPECT_EQ(bar.MaxLength, 100);
  EXPECT_EQ(bar.Values[1].ValueType, TCfvoType::AutoMax);
  EXPECT_EQ(xls.GetSheetName(1), u"S");
}

// What the reader made of the formats, as text: per format its ranges and per rule its kind, whether
// its first formula is there, its id, format index and drawn definition.
std::string Summary(const TXlsxCfReader& r) {
  // Absent parts print nothing, so a missing element shows as a shorter text. A data bar with an
  // id, two value objects and a minLength of 3 gives "[1 ranges kind 3 id {A} bar 2 min 3]", and a
  // reader without formats gives an empty string. The cases of the namespace test compare with
  // these texts literally, so a change here means changing them as well.
  std::string out;
  for (int32_t i = 0; i < r.Formats.Count(); ++i) {
    const TConditionalFormatDXF& f = r.Formats.GetItem(i);
    out += "[" + std::to_string(f.Ranges.size()) + " ranges";
    for (const TConditionalFormatRuleDXF& rule : f.Rules) {
      out += " kind " + std::to_string(static_cast<int32_t>(rule.RuleType));
      if (rule.Formula1.Present) out += " f1";
      if (!rule.Id.empty()) out += " id " + rtl::Utf16ToUtf8(rule.Id);
      // -1 means no format and prints nothing, while index 0 prints " dxf 0".
      if (rule.DxfIndex >= 0) out += " dxf " + std::to_string(rule.DxfIndex);
      if (rule.ColorScaleDef)
        out += " scale " + std::to_string(rule.ColorScaleDef->Values.size()) + "/" +
               std::to_string(rule.ColorScaleDef->Colors.size());
      if (rule.DataBarDef) {
        const auto& bar = *rule.DataBarDef;
        out += " bar " + std::to_string(bar.Values.size()) + " min " + std::to_string(bar.MinLength);
        // One " value" for each value object that has a formula, so an object that was read
        // without its threshold can be told from a complete one.
        for (const TConditionalFormatValueObjectDXF& v : bar.Values)
          if (v.Formula.Present) out += " value";
        // Recognises one colour only, by the red byte 0x11 of the FF112233 used in the fill-colour
        // case. The other bars have FF638EC6 or no fill colour and print nothing here.
        if (bar.FillColor.ToColor(nullptr).R() == 0x11) out += " fill";
      }
      // Three numbers: the icon set, the value objects and the custom icons. "icons 1/3/1" is
      // 3Arrows with three values and one custom icon.
      if (rule.IconSetDef)
        out += " icons " + std::to_string(static_cast<int32_t>(rule.IconSetDef->IconSet)) + "/" +
               std::to_string(rule.IconSetDef->Values.size()) + "/" +
               std::to_string(rule.IconSetDef->CustomIcons.size());
    }
    out += "]";
  }
  return out;
}

// Each element of a rule is read in its own form's namespace only: the ordinary form's in the sheet's,
// the x14 form's in x14's and its formulas and cells in xm's. "%" in the fixture becomes the element's
// own prefix, then another one (q: a foreign namespace, or the namespace of the other form).
TEST(XlsxCfReaderNamespaces, ElementsOfAnotherNamespaceAreNotRead) {
  // Complete content for an ordinary bar, so in the cases using it only the marked element decides
  // the result.
  const std::string bar = "<cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF638EC6\"/>";
  const std::string x14Cfvo = "<x14:cfvo type=\"percent\"><xm:f>0</xm:f></x14:cfvo>";
  // X14 chooses the form the rule is read in. Read is the summary expected when "%" becomes Own,
  // Passed the one when it becomes Other. An empty Passed means that no format is left at all, as
  // when the cfRule itself is foreign. When an inner element is foreign the rule stays without it:
  // a foreign formula turns "[1 ranges kind 0 f1]" into "[1 ranges kind 0]". An empty prefix puts
  // the element in the default namespace, which is the sheet's in both forms.
  const struct {
    bool X14;
    std::string Xml;
    const char* Own;
    const char* Other;
    const char* Read;
    const char* Passed;
  } cases[] = {
      {false, "<%cfRule type=\"expression\" priority=\"1\"><formula>1</formula></%cfRule>", "",
       "q:", "[1 ranges kind 0 f1]", ""},
      {false, "<%cfRule type=\"expression\" priority=\"1\"><formula>1</formula></%cfRule>", "",
       "x14:", "[1 ranges kind 0 f1]", ""},
      {false, "<cfRule type=\"expression\" priority=\"1\"><%formula>1</%formula></cfRule>", "",
       "q:", "[1 ranges kind 0 f1]", "[1 ranges kind 0]"},
      {false, "<cfRule type=\"expression\" priority=\"1\"><%formula>1</%formula></cfRule>", "",
       "xm:", "[1 ranges kind 0 f1]", "[1 ranges kind 0]"},
      {false,
       "<cfRule type=\"colorScale\" priority=\"1\"><%colorScale><cfvo type=\"min\"/><cfvo type=\"max\"/>"
       "<color rgb=\"FFFF0000\"/><color rgb=\"FF00FF00\"/></%colorScale></cfRule>",
       "", "x14:", "[1 ranges kind 2 scale 2/2]", "[1 ranges kind 2]"},
      {false,
       "<cfRule type=\"colorScale\" priority=\"1\"><colorScale><%cfvo type=\"min\"/><cfvo type=\"max\"/>"
       "<%color rgb=\"FFFF0000\"/><color rgb=\"FF00FF00\"/></colorScale></cfRule>",
       "", "q:", "[1 ranges kind 2 scale 2/2]", "[1 ranges kind 2 scale 1/1]"},
      {false, "<cfRule type=\"dataBar\" priority=\"1\"><%dataBar>" + bar + "</%dataBar></cfRule>", "",
       "q:", "[1 ranges kind 3 bar 2 min 10]", "[1 ranges kind 3]"},
      {false,
       "<cfRule type=\"iconSet\" priority=\"1\"><%iconSet iconSet=\"3Flags\"><cfvo type=\"percent\" "
       "val=\"0\"/>"
       "<cfvo type=\"percent\" val=\"50\"/><cfvo type=\"percent\" val=\"75\"/></%iconSet></cfRule>",
       "", "q:", "[1 ranges kind 4 icons 3/3/0]", "[1 ranges kind 4]"},
      // The id that joins an ordinary data bar to its x14 twin.
      {false,
       "<cfRule type=\"dataBar\" priority=\"1\"><dataBar>" + bar +
           "</dataBar><extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><%id>{B}</%id></ext>"
           "</extLst></cfRule>",
       "x14:", "", "[1 ranges kind 3 id {B} bar 2 min 10]", "[1 ranges kind 3 bar 2 min 10]"},
      {false,
       "<cfRule type=\"dataBar\" priority=\"1\"><dataBar>" + bar +
           "</dataBar><%extLst><ext uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{B}</x14:id>"
           "</ext></%extLst></cfRule>",
       "", "q:", "[1 ranges kind 3 id {B} bar 2 min 10]", "[1 ranges kind 3 bar 2 min 10]"},
      // The x14 form.
      {true, "<%cfRule type=\"expression\" priority=\"1\" id=\"{A}\"><xm:f>1</xm:f></%cfRule>", "x14:", "",
       "[1 ranges kind 0 f1 id {A}]", ""},
      {true, "<x14:cfRule type=\"expression\" priority=\"1\" id=\"{A}\"><%f>1</%f></x14:cfRule>",
       "xm:", "x14:", "[1 ranges kind 0 f1 id {A}]", "[1 ranges kind 0 id {A}]"},
      {true,
       "<x14:cfRule type=\"expression\" priority=\"1\" id=\"{A}\"><xm:f>1</xm:f><%dxf><font><b/></font>"
       "</%dxf></x14:cfRule>",
       "x14:", "", "[1 ranges kind 0 f1 id {A} dxf 0]", "[1 ranges kind 0 f1 id {A}]"},
      {true,
       "<x14:cfRule type=\"dataBar\" id=\"{A}\"><%dataBar minLength=\"3\"><x14:cfvo type=\"min\"/>"
       "<x14:cfvo type=\"max\"/></%dataBar></x14:cfRule>",
       "x14:", "", "[1 ranges kind 3 id {A} bar 2 min 3]", "[1 ranges kind 3 id {A}]"},
      {true,
       "<x14:cfRule type=\"dataBar\" id=\"{A}\"><x14:dataBar><%cfvo type=\"min\"/><x14:cfvo type=\"max\"/>"
       "<%fillColor rgb=\"FF112233\"/></x14:dataBar></x14:cfRule>",
       "x14:", "", "[1 ranges kind 3 id {A} bar 2 min 10 fill]", "[1 ranges kind 3 id {A} bar 1 min 10]"},
      {true,
       "<x14:cfRule type=\"dataBar\" id=\"{A}\"><x14:dataBar><x14:cfvo type=\"min\"/><x14:cfvo type=\"num\">"
       "<%f>5</%f></x14:cfvo></x14:dataBar></x14:cfRule>",
       "xm:", "x14:", "[1 ranges kind 3 id {A} bar 2 min 10 value]", "[1 ranges kind 3 id {A} bar 2 min 10]"},
      {true,
       "<x14:cfRule type=\"iconSet\" id=\"{A}\"><x14:iconSet iconSet=\"3Arrows\" custom=\"1\">" + x14Cfvo +
           x14Cfvo + x14Cfvo + "<%cfIcon iconSet=\"3Flags\" iconId=\"2\"/></x14:iconSet></x14:cfRule>",
       "x14:", "q:", "[1 ranges kind 4 id {A} icons 1/3/1]", "[1 ranges kind 4 id {A} icons 1/3/0]"},
  };
  // All prefixes are declared for every case, so a replaced prefix always names a real namespace
  // and the XML stays well formed. The element is then passed over for its namespace and not
  // because of a parse error.
  const std::string namespaces = " xmlns:q=\"urn:x\" xmlns:x14=\"" + kX14Ns + "\" xmlns:xm=\"" + kXmNs + "\"";
  for (const auto& c : cases) {
    // The same XML runs twice. The run with the element's own prefix shows that the fixture is
    // readable, without which the second result would prove nothing.
    for (const bool own : {true, false}) {
      std::string rules = c.Xml;
      // Replaces each "%", in the opening and the closing tag alike, so the tags still match. No
      // prefix contains "%", so the loop ends.
      for (size_t at = rules.find('%'); at != std::string::npos; at = rules.find('%'))
        rules.replace(at, 1, own ? c.Own : c.Other);
      // The format list is new for every run, which is why an inline format always has index 0 in
      // the expected text.
      test::FakeWorkbook book;
      TDXFRecordList dxfs;
      TXlsxCfReader r(book, 1, dxfs);
      if (c.X14)
        r.ReadExtensionListXml(X14Block("<x14:conditionalFormatting" + namespaces + ">" + rules +
                                        "<xm:sqref>A1:A3</xm:sqref></x14:conditionalFormatting>"));
      else
        r.ReadConditionalFormattingXml(
            rtl::Utf8ToUtf16("<conditionalFormatting " + kMain + namespaces + " sqref=\"A1:A3\">" + rules +
                             "</conditionalFormatting>"),
            false);
      EXPECT_EQ(Summary(r), own ? c.Read : c.Passed) << rules;
    }
  }
  // The cells of an x14 format lie in the xm namespace.
  for (const char* cells : {"xm:sqref", "x14:sqref", "q:sqref"}) {
    // The three names differ only in their prefix. The pointers are turned into std::string for
    // the comparison below, since comparing them directly would compare addresses.
    test::FakeWorkbook book;
    TDXFRecordList dxfs;
    TXlsxCfReader r(book, 1, dxfs);
    r.ReadExtensionListXml(
        X14Block("<x14:conditionalFormatting" + namespaces +
                 "><x14:cfRule type=\"expression\" priority=\"1\" id=\"{A}\"><xm:f>1</xm:f>"
                 "</x14:cfRule><" +
                 cells + ">A1:B2 D4</" + cells + "></x14:conditionalFormatting>"));
    // Without its cells the format covers none.
    EXPECT_EQ(Summary(r), std::string(cells) == "xm:sqref" ? "[2 ranges kind 0 f1 id {A}]"
                                                           : "[0 ranges kind 0 f1 id {A}]")
        << cells;
  }
}

// The words of the enumerated attributes of a rule: each the value it is written from, a word of none
// (letter case counts) the attribute's default, a type of no kind leaves the rule out.
TEST(XlsxCfReaderWords, EachWordReadsAsTheValueItIsWrittenFrom) {
  // Reads rules over A1 with a reader of its own and moves them out of it before it goes. A rule
  // that was left out and a format that failed both give an empty vector; where the difference
  // matters, the caller also looks at the trace.
  const auto read = [](const std::string& rules) {
    test::FakeWorkbook book;
    TDXFRecordList dxfs;
    auto r = std::make_unique<TXlsxCfReader>(book, 1, dxfs);
    r->ReadConditionalFormattingXml(Main("A1", rules), false);
    return r->Formats.Count() == 0 ? std::vector<TConditionalFormatRuleDXF>()
                                   : std::move(r->Formats.GetItem(0).Rules);
  };
  // Takes each word from the function that names the kinds, so names and reader are checked
  // against each other for the values 0 to 17. A kind added to the enumeration needs a higher
  // bound here. Kinds that normally have a definition are given without one and still yield their
  // rule.
  for (int32_t k = 0; k < 18; ++k) {
    const std::string word = ConditionalFormatKindName(static_cast<TConditionalFormatKind>(k));
    const std::vector<TConditionalFormatRuleDXF> rules =
        read("<cfRule type=\"" + word + "\" priority=\"1\"/>");
    ASSERT_EQ(rules.size(), 1u) << word;
    EXPECT_EQ(static_cast<int32_t>(rules[0].RuleType), k) << word;
  }
  // A wrong first letter, an unknown word and an empty one: none of them is a kind, so no rule
  // remains, and a format without rules is not kept.
  for (const char* word : {"CellIs", "noSuchType", ""})
    EXPECT_TRUE(read(std::string("<cfRule type=\"") + word + "\" priority=\"1\"/>").empty()) << word;

  // The numbers are written out, so a change of the stored values is noticed. The two defaults
  // differ: operators start at 1, so 0 is free to mean none, but 0 is "today" among the periods,
  // so an unknown period is -1. "containsText" is an operator word of text rules and has no number
  // here.
  const struct {
    const char* Word;
    int32_t Value;
  } operators[] = {{"between", 1},
                   {"notBetween", 2},
                   {"equal", 3},
                   {"notEqual", 4},
                   {"greaterThan", 5},
                   {"lessThan", 6},
                   {"greaterThanOrEqual", 7},
                   {"lessThanOrEqual", 8},
                   {"Equal", 0},
                   {"containsText", 0},
                   {"", 0}},
    periods[] = {{"today", 0},     {"yesterday", 1}, {"tomorrow", 2},  {"last7Days", 3},
                 {"thisMonth", 4}, {"lastMonth", 5}, {"nextMonth", 6}, {"thisWeek", 7},
                 {"lastWeek", 8},  {"nextWeek", 9},  {"Today", -1},    {"last30Days", -1}};
  for (const auto& c : operators) {
    // Two formulas are given for every word because "between" and "notBetween" compare with two
    // values.
    const auto rules = read(std::string("<cfRule type=\"cellIs\" priority=\"1\" operator=\"") + c.Word +
                            "\"><formula>1</formula><formula>2</formula></cfRule>");
    ASSERT_EQ(rules.size(), 1u) << c.Word;
    EXPECT_EQ(rules[0].Operator, c.Value) << c.Word;
  }
  for (const auto& c : periods) {
    const auto rules =
        read(std::string("<cfRule type=\"timePeriod\" priority=\"1\" timePeriod=\"") + c.Word + "\"/>");
    // An unknown period does not cost the rule: it stays, with -1 as its period.
    ASSERT_EQ(rules.size(), 1u) << c.Word;
    EXPECT_EQ(rules[0].TimePeriod, c.Value) << c.Word;
  }
  // Value kinds; one of no kind leaves the format out.
  for (int32_t k = 0; k < 8; ++k) {
    // The word under test is always the first value object; the second value and the two colours
    // stay the same to complete the scale. The names again come from the writing side, for the
    // values 0 to 7.
    const std::string word = CfvoTypeName(static_cast<TCfvoType>(k));
    const auto rules = read("<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"" + word +
                            "\" val=\"1\"/><cfvo type=\"max\"/><color rgb=\"FF000000\"/><color "
                            "rgb=\"FFFFFFFF\"/></colorScale></cfRule>");
    ASSERT_EQ(rules.size(), 1u) << word;
    EXPECT_EQ(static_cast<int32_t>(rules[0].ColorScaleDef->Values.at(0).ValueType), k) << word;
  }
  // The capture starts only now, so the entry counted below comes from the "Min" case alone. An
  // unknown value-object kind is an error that drops the format, unlike an unknown operator or
  // period.
  TraceCapture trace;
  EXPECT_TRUE(read("<cfRule type=\"colorScale\" priority=\"1\"><colorScale><cfvo type=\"Min\"/><cfvo "
                   "type=\"max\"/></colorScale></cfRule>")
                  .empty());
  EXPECT_EQ(trace.Messages.size(), 1u);
  // Icon sets; a name of none is no icon set, no name the default set.
  for (int32_t k = 1; k <= 20; ++k) {
    // One value object is enough here although these sets have several icons: the reader does not
    // compare the number of values with the set.
    const std::string word = IconSetName(static_cast<TCondFmtIconSet>(k));
    const auto rules = read("<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"" + word +
                            "\"><cfvo type=\"percent\" val=\"0\"/></iconSet></cfRule>");
    ASSERT_EQ(rules.size(), 1u) << word;
    EXPECT_EQ(static_cast<int32_t>(rules[0].IconSetDef->IconSet), k) << word;
  }
  // Besides "NoIcons" itself, a wrong letter case, a missing "s" and a count that does not exist
  // all give None, and the rule stays. Falling back to the default set, as for a missing name,
  // would show icons the file did not ask for.
  for (const char* word : {"NoIcons", "3arrows", "3Arrow", "6Arrows"}) {
    const auto rules = read(std::string("<cfRule type=\"iconSet\" priority=\"1\"><iconSet iconSet=\"") +
                            word + "\"><cfvo type=\"percent\" val=\"0\"/></iconSet></cfRule>");
    ASSERT_EQ(rules.size(), 1u) << word;
    EXPECT_EQ(rules[0].IconSetDef->IconSet, TCondFmtIconSet::None) << word;
  }
}

}  // namespace
}  // namespace workbook
