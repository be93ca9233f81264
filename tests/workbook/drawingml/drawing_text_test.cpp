/*
 * Checks the drawing text model from the inside out: attributes and properties, then runs,
 * paragraphs made of runs, and rich strings made of paragraphs. Calls that change a paragraph or
 * string return an altered copy, so the tests keep their objects const and compare the result with
 * the original. Ordering is tested at each level, with attention to which criterion decides first.
 * Tests that renew field ids run in a fixture that swaps the GUID source for a counter and puts
 * the old one back afterwards.
 */
#include "workbook/drawingml/drawing_text.h"

#include <gtest/gtest.h>

#include "workbook/drawingml/drawing_rich_string.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

// Field ids from a counter, so that the tests know every id.
class FixedGuids : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetGuidSource returns the source it replaces, which is kept for TearDown. The lambda
    // captures this, so it must not stay installed longer than the fixture lives.
    previous_ = SetGuidSource([this] {
      TGuid g;
      // The counter is raised before use, so the first id is 1. GoogleTest builds a new fixture
      // object for each test, so the count starts again every time.
      g.Data1 = ++count_;
      return g;
    });
  }
  void TearDown() override { SetGuidSource(previous_); }
  uint32_t count_ = 0;
  TGuidSource previous_;
};

TDrawingTextRun PlainRun(const std::u16string& text) {
  return TDrawingTextRun::Create(text, TDrawingTextProperties::Empty());
}

TDrawingTextParagraph PlainParagraph(std::vector<TDrawingTextRun> runs, std::u16string xml = {}) {
  return TDrawingTextParagraph::Create(std::move(runs), TDrawingParagraphProperties::Default(),
                                       TDrawingTextProperties::Empty(), std::move(xml));
}

TEST(DrawingTextProperties, EmptyUntilAnythingIsSaid) {
  EXPECT_TRUE(TDrawingTextProperties::Empty().IsEmpty());
  TDrawingTextProperties rtl;
  rtl.RightToLeft = true;
  EXPECT_FALSE(rtl.IsEmpty());
  TDrawingTextProperties bookmark;
  bookmark.Attributes.Bmk = u"b";
  EXPECT_FALSE(bookmark.IsEmpty());
  TDrawingTextProperties bold;
  bold.Attributes.Bold = false;  // present, even when false
  EXPECT_FALSE(bold.IsEmpty());
}

TEST(DrawingTextAttributes, AbsentOrdersAfterPresent) {
  TDrawingTextAttributes sized, plain;
  sized.Size = 1100;
  EXPECT_EQ(sized.CompareTo(plain), -1);
  EXPECT_EQ(plain.CompareTo(sized), 1);
  TDrawingTextAttributes bigger;
  bigger.Size = 1200;
  EXPECT_EQ(sized.CompareTo(bigger), -1);
  TDrawingTextAttributes a, b;
  // By code unit "B" (0x42) comes before "a" (0x61); a dictionary order would turn the sign round.
  a.Lang = u"B";
  b.Lang = u"a";
  EXPECT_EQ(a.CompareTo(b), -1);  // ordinal
}

TEST_F(FixedGuids, RunsFieldsAndLineBreaks) {
  TDrawingTextProperties bold;
  bold.Attributes.Bold = true;
  // Runs are ordered by their text and not by their formatting: bold and plain "ab" compare 0.
  EXPECT_EQ(PlainRun(u"ab").CompareTo(TDrawingTextRun::Create(u"ab", bold)), 0);
  EXPECT_EQ(PlainRun(u"").CompareTo(PlainRun(u"a")), -1);
  EXPECT_TRUE(PlainRun(u"\n").IsLineBreak());
  // Only a run that is exactly one newline counts as a line break.
  EXPECT_FALSE(PlainRun(u"\n\n").IsLineBreak());
  const TDrawingTextRun field = TDrawingTextRun::CreateField(u"slidenum", u"{old}", u"1", bold);
  EXPECT_TRUE(field.IsField());
  // Renewing returns a copy with the next id from the counter and leaves text and field type as
  // they were. A run that is not a field keeps its empty id.
  const TDrawingTextRun renewed = field.RenewFieldId();
  EXPECT_EQ(renewed.FieldId, u"{00000001-0000-0000-0000-000000000000}");
  EXPECT_EQ(renewed.Text, u"1");
  EXPECT_EQ(renewed.FieldType, u"slidenum");
  EXPECT_EQ(PlainRun(u"x").RenewFieldId().FieldId, u"");
}

TEST(DrawingParagraphs, DefaultsTextAndRuns) {
  const TDrawingParagraphProperties d = TDrawingParagraphProperties::Default();
  EXPECT_EQ(d.MarginLeft, 347663);
  EXPECT_EQ(d.Indent.Emu, -342900);
  EXPECT_EQ(d.FontAlignment, TDrawingFontAlign::Base);
  EXPECT_TRUE(d.EastAsianLineBreak && d.LatinLineBreak);
  try {
    (void)d.Alignment.Value();
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid operation, NullableTDrawingAlignment has no value");
  }

  const TDrawingTextParagraph p = PlainParagraph({PlainRun(u"a"), PlainRun(u"\n"), PlainRun(u"b")});
  EXPECT_EQ(p.GetText(), u"a\nb");
  // WithRun ignores an index outside 0 to 2 and returns the same text, whereas GetRun raises
  // ERangeError for 3.
  EXPECT_EQ(p.WithRun(-1, PlainRun(u"z")).GetText(), u"a\nb");
  EXPECT_EQ(p.WithRun(3, PlainRun(u"z")).GetText(), u"a\nb");
  EXPECT_EQ(p.WithRun(2, PlainRun(u"z")).GetText(), u"a\nz");
  EXPECT_THROW(p.GetRun(3), ERangeError);
}

TEST(DrawingParagraphs, KeptXmlOrdersAfterAndOrdinally) {
  const TDrawingTextParagraph plain = PlainParagraph({PlainRun(u"zz"), PlainRun(u"zz")});
  const TDrawingTextParagraph upper = PlainParagraph({PlainRun(u"a")}, u"<a:X/>");
  const TDrawingTextParagraph lower = PlainParagraph({PlainRun(u"a")}, u"<a:x/>");
  // Kept XML is looked at before the number of runs: upper has one run against two and still sorts
  // last.
  EXPECT_EQ(upper.CompareTo(plain), 1);
  EXPECT_EQ(plain.CompareTo(upper), -1);
  // Ordinal: "X" (0x58) before "x" (0x78) on every machine, whatever its locale.
  EXPECT_EQ(upper.CompareTo(lower), -1);
  EXPECT_EQ(lower.CompareTo(upper), 1);
  EXPECT_EQ(PlainParagraph({PlainRun(u"b")}).CompareTo(PlainParagraph({PlainRun(u"a"), PlainRun(u"a")})),
            -1);  // run count first
}

TEST(DrawingRichStrings, TextOfParagraphs) {
  // A string without paragraphs is not the same as one made from empty text, which has one
  // paragraph. Only the first is IsEmpty, though both give empty text.
  const TDrawingRichString empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.ParagraphCount(), 0);
  EXPECT_EQ(empty.Text(), u"");

  const TDrawingRichString fromEmpty = TDrawingRichString::CreateFromText(u"");
  EXPECT_FALSE(fromEmpty.IsEmpty());
  EXPECT_EQ(fromEmpty.ParagraphCount(), 1);
  EXPECT_TRUE(fromEmpty.IsTextEmpty());

  const TDrawingRichString two =
      TDrawingRichString::Create({PlainParagraph({PlainRun(u"a")}), PlainParagraph({PlainRun(u"")})});
  // Paragraphs are joined by a newline, so the empty second one still shows as the trailing
  // newline, and TextLength counts it: 1 + 1 + 0 = 2.
  EXPECT_EQ(two.Text(), u"a\n");
  EXPECT_EQ(two.TextLength(), 2);
  EXPECT_TRUE(two.ReplaceParagraph(5, PlainParagraph({PlainRun(u"q")})).Equals(two));
  EXPECT_EQ(two.ReplaceParagraph(1, PlainParagraph({PlainRun(u"q")})).Text(), u"a\nq");
  EXPECT_EQ(two.Text(), u"a\n");  // the original is unchanged
  // The number of paragraphs decides before the text, so "zzz" with one paragraph sorts before
  // two.
  EXPECT_EQ(TDrawingRichString::CreateFromText(u"zzz").CompareTo(two), -1);
  EXPECT_THROW(two.GetParagraph(2), ERangeError);
  EXPECT_FALSE(two.HasKeptXml());
  EXPECT_TRUE(TDrawingRichString::Create({PlainParagraph({}, u"<a:x/>")}).HasKeptXml());

  const TDrawingRichString centred = TDrawingRichString::CreateFromText(u"c", TDrawingAlignment::Center);
  EXPECT_EQ(centred.GetParagraph(0).GetProperties().Alignment.Value(), TDrawingAlignment::Center);
}

TEST_F(FixedGuids, NewFieldIdsKeepTheText) {
  const TDrawingRichString s = TDrawingRichString::Create(
      {PlainParagraph({PlainRun(u"a"), TDrawingTextRun::CreateField(u"datetime", u"{1}", u"today", {})}),
       PlainParagraph({TDrawingTextRun::CreateField(u"datetime", u"{2}", u"now", {})})});
  const TDrawingRichString renewed = s.CloneWithNewFieldIds();
  EXPECT_EQ(renewed.Text(), s.Text());
  // Ids are handed out in reading order, 1 and then 2. The plain run in front of the first field
  // takes none, otherwise these numbers would be higher.
  EXPECT_EQ(renewed.GetParagraph(0).GetRun(1).FieldId, u"{00000001-0000-0000-0000-000000000000}");
  EXPECT_EQ(renewed.GetParagraph(1).GetRun(0).FieldId, u"{00000002-0000-0000-0000-000000000000}");
  EXPECT_EQ(renewed.GetParagraph(0).GetRun(0).FieldId, u"");
}

TEST(DrawingRichStrings, CellAlignments) {
  const struct {
    int32_t cell;
    TDrawingAlignment drawing;
  } cases[] = {
      {0, TDrawingAlignment::Left},   {1, TDrawingAlignment::Left},        {2, TDrawingAlignment::Center},
      {3, TDrawingAlignment::Right},  {4, TDrawingAlignment::Distributed}, {5, TDrawingAlignment::Justified},
      {6, TDrawingAlignment::Center}, {7, TDrawingAlignment::Distributed}, {9, TDrawingAlignment::Left}};
  // The mapping goes one way: 2 and 6 both become Center, 4 and 7 both Distributed, so the cell
  // value cannot be recovered from the drawing one.
  for (const auto& c : cases) EXPECT_EQ(CellHAlignToDrawingAlign(c.cell), c.drawing) << c.cell;
}

}  // namespace
