/*
 * Checks the conversion between drawing text, made of paragraphs and runs, and the cell-style rich
 * string, which is one text with font runs that start at character positions. Small helpers build
 * the input, and each test converts it and reads the text, the run starts and the fonts.
 * Paragraphs correspond to lines split by a newline, so that character counts in the run
 * positions. Sizes change unit on the way: hundredths of a point in drawings, twentieths in cell
 * fonts, a factor of 5.
 */
#include "workbook/drawingml/drawing_rich_convert.h"

#include <gtest/gtest.h>

#include "workbook/cells/excel_color.h"

using namespace workbook;

namespace {

TDrawingTextRun TextRun(const std::u16string& text, const TDrawingTextProperties& p = {}) {
  return TDrawingTextRun::Create(text, p);
}

// Empty defaults are left out, so the paragraph keeps its default properties.
// WithDefaultRunProperties returns a changed copy, which has to be assigned.
TDrawingTextParagraph Paragraph(std::vector<TDrawingTextRun> runs,
                                const TDrawingTextProperties& defaults = {},
                                const TDrawingTextProperties& end = {}) {
  TDrawingParagraphProperties pp = TDrawingParagraphProperties::Default();
  if (!defaults.IsEmpty()) pp = pp.WithDefaultRunProperties(defaults);
  return TDrawingTextParagraph::Create(std::move(runs), pp, end);
}

// The size is in hundredths of a point, so 1100 means 11 points.
TDrawingTextProperties Sized(int32_t size) {
  TDrawingTextProperties p;
  p.Attributes.Size = size;
  return p;
}

TDrawingTextProperties Caps(TDrawingTextCapitalization c) {
  TDrawingTextProperties p;
  p.Attributes.Capitalization = NullableTDrawingTextCapitalization::Create(c);
  return p;
}

TEST(ToRichString, PlainParagraphsGiveNoRuns) {
  const TRichString r =
      ToRichString(TDrawingRichString::Create({Paragraph({TextRun(u"ab")}), Paragraph({TextRun(u"cd")})}),
                   nullptr, nullptr);
  EXPECT_EQ(r.Text(), u"ab\ncd");
  // Text without any properties yields no font runs, so the reader's own default font applies to
  // it.
  EXPECT_EQ(r.RunCount(), 0);
}

TEST(ToRichString, SizedRunFallsBackToTahoma) {
  const TRichString r = ToRichString(
      TDrawingRichString::Create({Paragraph({TextRun(u"ab")}), Paragraph({TextRun(u"cd", Sized(1100))})}),
      nullptr, nullptr);
  ASSERT_EQ(r.RunCount(), 1);
  // The paragraph break takes a position: a and b are 0 and 1, the newline is 2, and the sized
  // text starts at 3.
  EXPECT_EQ(r.GetRun(0).FirstChar, 3);
  EXPECT_EQ(r.GetRun(0).Font.Name, u"Tahoma");
  // 1100 / 5 = 220. Name and colour were not given, so they fall back to Tahoma and opaque black.
  EXPECT_EQ(r.GetRun(0).Font.Size20, 220);
  EXPECT_TRUE(r.GetRun(0).Font.Color.Equals(TExcelColor::FromArgb(0xFF000000)));
}

TEST(ToRichString, CapitalisationAndMergedRuns) {
  // The run's own setting wins over the paragraph's default: Small replaces the inherited All and
  // leaves the letters as they are. Only All changes the text itself.
  const struct {
    TDrawingTextProperties run, defaults;
    const char16_t* text;
  } cases[] = {
      {Caps(TDrawingTextCapitalization::All), {}, u"AB"},
      {Caps(TDrawingTextCapitalization::Small), Caps(TDrawingTextCapitalization::All), u"ab"},
      {{}, Caps(TDrawingTextCapitalization::All), u"AB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToRichString(TDrawingRichString::Create({Paragraph({TextRun(u"ab", c.run)}, c.defaults)}),
                           nullptr, nullptr)
                  .Text(),
              c.text);

  // Two runs with the same resulting font make one font run.
  const TRichString merged = ToRichString(
      TDrawingRichString::Create(
          {Paragraph({TextRun(u"a", Sized(1000)), TextRun(u"b", Sized(1000)), TextRun(u"c", Sized(900))})}),
      nullptr, nullptr);
  // The runs start at 0 and 2, because b has the same font as a and opens no new one.
  ASSERT_EQ(merged.RunCount(), 2);
  EXPECT_EQ(merged.GetRun(1).FirstChar, 2);
}

TEST(ToRichString, EmptyLineKeepsItsEndFont) {
  TDrawingTextProperties bold;
  bold.Attributes.Bold = true;
  const TRichString r = ToRichString(
      TDrawingRichString::Create({Paragraph({TextRun(u"a")}), Paragraph({}, {}, bold)}), nullptr, nullptr);
  EXPECT_EQ(r.Text(), u"a\n");
  ASSERT_EQ(r.RunCount(), 1);
  // The run starts at 2, the length of the text, so it covers no character. It is kept because it
  // is the only place that holds the font of the empty last line.
  EXPECT_EQ(r.GetRun(0).FirstChar, 2);
  EXPECT_TRUE(r.GetRun(0).Font.Style & TWbFontStyle::Bold);
}

TEST(ToRichString, ThemeFontsAndBaseline) {
  TDrawingTextProperties p;
  p.Latin.Data = TThemeTextFont::Create(u"+mn-lt", u"", 34, 0);
  p.Attributes.Baseline = 0.3;
  const TRichString r =
      ToRichString(TDrawingRichString::Create({Paragraph({TextRun(u"x", p)})}), nullptr, nullptr);
  ASSERT_EQ(r.RunCount(), 1);
  // The typeface name +mn-lt refers to the theme's minor Latin font and becomes a scheme, not a
  // literal font name.
  EXPECT_EQ(r.GetRun(0).Font.Scheme, TFontScheme::Minor);
  // 34 is 2 × 16 + 2: the family is the upper part, the pitch the lower.
  EXPECT_EQ(r.GetRun(0).Font.Family, 2);
  // A baseline above zero means raised text; the amount itself has no place in a cell font.
  EXPECT_TRUE(r.GetRun(0).Font.Style & TWbFontStyle::Superscript);
}

// The size is in twentieths of a point, so the default 200 is 10 points.
TWbFont Font(TWbFontStyles style, TFontScheme scheme = TFontScheme::None, int32_t size = 200) {
  return TWbFont::Create(u"Arial", size, TExcelColor::FromArgb(0xFF102030), style, TWbUnderline::Single, 2, 0,
                         scheme);
}

TEST(FromRichString, RunsSplitAtFontRuns) {
  // The only font run starts at character 1, so the text before it has no font of its own.
  const TRichString rich = TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(1, Font(TWbFontStyle::Bold))});
  const TDrawingRichString d = FromRichString(rich, nullptr, TDrawingAlignment::Center);
  ASSERT_EQ(d.ParagraphCount(), 1);
  const TDrawingTextParagraph& p = d.GetParagraph(0);
  ASSERT_EQ(p.GetRunCount(), 2);
  EXPECT_EQ(p.GetRun(0).Text, u"a");
  // The a before the first font run gets empty properties, which is what lets the way back produce
  // a single run again.
  EXPECT_TRUE(p.GetRun(0).Properties.IsEmpty());
  EXPECT_EQ(p.GetRun(1).Text, u"b");
  EXPECT_EQ(p.GetRun(1).Properties.Attributes.Bold, true);
  EXPECT_EQ(p.GetProperties().Alignment.Value(), TDrawingAlignment::Center);
  // And back.
  const TRichString back = ToRichString(d, nullptr, nullptr);
  EXPECT_EQ(back.Text(), u"ab");
  ASSERT_EQ(back.RunCount(), 1);
  EXPECT_EQ(back.GetRun(0).FirstChar, 1);
  EXPECT_TRUE(back.GetRun(0).Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(back.GetRun(0).Font.Name, u"Arial");
}

TEST(FromRichString, Lines) {
  const TDrawingRichString two =
      FromRichString(TRichString::Create(u"x\ny"), nullptr, TDrawingAlignment::Right);
  ASSERT_EQ(two.ParagraphCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    ASSERT_EQ(two.GetParagraph(i).GetRunCount(), 1);
    // The alignment given to the call is applied to each paragraph, not just the first.
    EXPECT_EQ(two.GetParagraph(i).GetProperties().Alignment.Value(), TDrawingAlignment::Right);
  }
  EXPECT_EQ(two.GetParagraph(0).GetRun(0).Text, u"x");
  EXPECT_EQ(two.GetParagraph(1).GetRun(0).Text, u"y");

  const TDrawingRichString trailing =
      FromRichString(TRichString::Create(u"ab\n"), nullptr, TDrawingAlignment::Left);
  ASSERT_EQ(trailing.ParagraphCount(), 2);
  // A newline at the end opens a second paragraph. It receives one empty run, and joining the
  // paragraphs restores the final newline.
  ASSERT_EQ(trailing.GetParagraph(1).GetRunCount(), 1);
  EXPECT_EQ(trailing.GetParagraph(1).GetRun(0).Text, u"");
  EXPECT_EQ(trailing.Text(), u"ab\n");
}

TEST(FromRichString, FontsBecomeTextProperties) {
  const TDrawingTextProperties minor = FontToTextProperties(Font(0, TFontScheme::Minor), {}, nullptr);
  EXPECT_EQ(minor.Latin.Value().Typeface, u"+mn-lt");
  // Family 2 is written as 2 × 16 with no pitch bits, giving 32.
  EXPECT_EQ(minor.Latin.Value().PitchFamily, 32);
  // 200 twentieths × 5 = 1000 hundredths. The same factor would overflow for INT32_MAX, so the
  // result is capped there.
  EXPECT_EQ(minor.Attributes.Size, 1000);
  EXPECT_EQ(minor.Attributes.Underline.Value(), TDrawingUnderlineStyle::Single);
  // Cell fonts have only a flag for raised or lowered text, so fixed offsets of 0.3 and -0.25 are
  // used.
  EXPECT_EQ(FontToTextProperties(Font(TWbFontStyle::Superscript), {}, nullptr).Attributes.Baseline, 0.3);
  EXPECT_EQ(FontToTextProperties(Font(TWbFontStyle::Subscript), {}, nullptr).Attributes.Baseline, -0.25);
  EXPECT_EQ(FontToTextProperties(Font(0), {}, nullptr).Latin.Value().Typeface, u"Arial");
  TDrawingTextProperties base;
  base.RightToLeft = true;
  EXPECT_TRUE(FontToTextProperties(Font(0), base, nullptr).RightToLeft);  // the rest from the base
  // A hostile size stays inside 32 bits.
  EXPECT_EQ(FontToTextProperties(Font(0, TFontScheme::None, INT32_MAX), {}, nullptr).Attributes.Size,
            INT32_MAX);
}

TEST(FromRichString, TemplateFieldRunStartsEveryParagraph) {
  TDrawingTextProperties italic;
  italic.Attributes.Italic = true;
  const TDrawingRichString templ = TDrawingRichString::Create({TDrawingTextParagraph::Create(
      {TDrawingTextRun::CreateField(u"datetime", u"{id}", u"x", italic)},
      TDrawingParagraphProperties::CreateWithAlignment(TDrawingAlignment::Justified), {})});
  // The template has one paragraph but the text has two lines. Both take its field type, id,
  // italic style and alignment, so a line beyond the template's paragraphs is not left
  // unformatted.
  const TDrawingRichString d = FromRichStringWithTemplate(templ, TRichString::Create(u"p\nq"), nullptr);
  ASSERT_EQ(d.ParagraphCount(), 2);
  for (int32_t i = 0; i < 2; ++i) {
    const TDrawingTextRun& r = d.GetParagraph(i).GetRun(0);
    EXPECT_EQ(r.FieldType, u"datetime");
    EXPECT_EQ(r.FieldId, u"{id}");
    EXPECT_EQ(r.Properties.Attributes.Italic, true);
    EXPECT_EQ(d.GetParagraph(i).GetProperties().Alignment.Value(), TDrawingAlignment::Justified);
  }
}

class TFields : public IDrawingFieldEvaluator {
 public:
  // Answers for one field type and gives an empty string for others, so the test can tell an empty
  // answer from no evaluator.
  TRichString Evaluate(const std::u16string& type) override {
    return TRichString::Create(type == u"slidenum" ? u"page 7" : u"");
  }
};

TEST(ToRichString, FieldsTakeTheEvaluatorsText) {
  const TDrawingRichString text = TDrawingRichString::Create({Paragraph(
      {TDrawingTextRun::CreateField(u"slidenum", u"{1}", u"1", Caps(TDrawingTextCapitalization::All)),
       TDrawingTextRun::CreateField(u"other", u"{2}", u"kept?", {})})});
  TFields fields;
  // Capitals are applied to the evaluated text, turning page 7 into PAGE 7. An empty answer
  // replaces the stored text too, so kept? disappears.
  EXPECT_EQ(ToRichString(text, nullptr, nullptr, TWbFont::CreateEmpty(), &fields).Text(), u"PAGE 7");
  EXPECT_EQ(ToRichString(text, nullptr, nullptr).Text(), u"1kept?");  // without an evaluator, the stored text
}

TEST(FirstRunFont, OverTheChartFont) {
  TWbChartFont chart;
  chart.Font = TWbFont::Create(u"Verdana", 180, TExcelColor::FromArgb(0xFF000000), 0, TWbUnderline::None, 0,
                               0, TFontScheme::None);
  // The chart font is the base and the run overrides only what it sets: the name stays Verdana,
  // while the size becomes 1400 / 5 = 280 in place of 180.
  const TRTFRun sized = FirstRunFont(TDrawingRichString::Create({Paragraph({TextRun(u"a", Sized(1400))})}),
                                     nullptr, nullptr, chart);
  EXPECT_EQ(sized.FirstChar, 0);
  EXPECT_EQ(sized.Font.Name, u"Verdana");
  EXPECT_EQ(sized.Font.Size20, 280);
  EXPECT_EQ(FirstRunFont(TDrawingRichString::Create({Paragraph({TextRun(u"a")})}), nullptr, nullptr, chart)
                .FirstChar,
            -1);
  // A FirstChar of -1 means that there is no font to apply, either because the first run sets
  // nothing or because the text has no paragraphs.
  EXPECT_EQ(FirstRunFont(TDrawingRichString(), nullptr, nullptr, chart).FirstChar, -1);
}

TEST(PitchFamilies, BothWays) {
  // The family is the value divided by 16, accepted when the remainder is a pitch from 0 to 2: 50
  // is 3 × 16 + 2 and gives 3. A remainder of 3, as in 19 and 83, or a negative value gives 0.
  const struct {
    int32_t pitch, family;
  } cases[] = {{16, 1}, {18, 1}, {19, 0}, {34, 2}, {50, 3}, {64, 4}, {82, 5}, {83, 0}, {0, 0}, {-16, 0}};
  for (const auto& c : cases) EXPECT_EQ(FamilyOfPitchFamily(c.pitch), c.family) << c.pitch;
  EXPECT_EQ(PitchFamilyOfFamily(3), 48);
  // A family without a counterpart gives 0.
  EXPECT_EQ(PitchFamilyOfFamily(6), 0);
}

}  // namespace
