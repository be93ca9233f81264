// Cell text and HTML: escaping, entities, colours, rich text to HTML and HTML back to runs.
#include "workbook/cells/html.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"

using namespace workbook;

namespace {

using tess_test::U8;

// The base font of these tests: 200 twentieths, that is 10 points, with automatic colour and no
// underline.
TWbFont Arial10(TWbFontStyles style = 0) {
  return TWbFont::Create(u"Arial", 200, TExcelColor::Automatic(), style, TWbUnderline::None, 0, 0,
                         TFontScheme::None);
}
// Takes the font by value, so the caller's font stays as it was; WithSize works the same way.
TWbFont WithName(TWbFont f, const char16_t* name) {
  f.Name = name;
  return f;
}
TWbFont WithSize(TWbFont f, int32_t size20) {
  f.Size20 = size20;
  return f;
}

}  // namespace

TEST(HtmlEncode, Table) {
  // The version decides how a break is spelled, and the style how text is escaped. In styles 0 and
  // 3 a line feed becomes a break element, in style 1 a character reference and in style 2 a
  // space. Style 3 leaves accented letters as they are but names the apostrophe. Of two spaces the
  // first stays plain and the second becomes non-breaking, since a browser would otherwise fold
  // them into one.
  struct Case {
    std::u16string text;
    int version, style;
    std::u16string expected;
  } cases[] = {
      {u" ", 2, 0, u"&nbsp;"},
      {u"a b", 2, 0, u"a b"},
      {u"a  b", 2, 0, u"a &nbsp;b"},
      {u"x<y & z", 2, 0, u"x&lt;y &amp; z"},
      {u"caf\u00e9", 2, 0, u"caf&eacute;"},
      {u"a\nb", 2, 0, u"a<br>b"},
      {u"a\nb", 1, 0, u"a<br />b"},
      {u"a\r\nb", 2, 0, u"a<br>b"},
      {u"it's", 2, 0, u"it's"},
      {u"say \"hi\"", 2, 0, u"say &quot;hi&quot;"},
      {u"it's", 2, 3, u"it&apos;s"},
      {u"caf\u00e9", 2, 3, u"caf\u00e9"},
      {u"a  b", 2, 3, u"a <span style='mso-spacerun:yes'>\u00a0</span>b"},
      {u"a\nb", 2, 3, u"a<br />b"},
      {u"a\nb", 2, 1, u"a&#x0A;b"},
      {u"a\nb", 2, 2, u"a b"},
      {u"", 2, 0, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(U8(THtmlEntities::HtmlEncode(c.text, c.version, c.style)), U8(c.expected))
        << U8(c.text) << " " << c.style;
}

TEST(HtmlEntities, TablesAndReferences) {
  // The two tables map names to codes and codes to names, so their counts have to agree.
  EXPECT_EQ(THtmlEntities::EntityNameTable().Count(), 252u);
  EXPECT_EQ(THtmlEntities::EntityCodeTable().Count(), 252u);
  // Names depend on case, so "Eacute" and "eacute" differ and "AMP" is unknown. Numeric references
  // take decimal or hexadecimal digits up to 0x10FFFF, which is 1114111, so 1114112 is the first
  // one refused. A stray letter among decimal digits refuses the whole reference.
  struct Case {
    const char16_t* name;
    int32_t code;  // -1: no entity
  } cases[] = {{u"amp", 38},     {u"AMP", -1},      {u"#65", 65},      {u"#x41", 65},      {u"#X41", 65},
               {u"#x", -1},      {u"#x110000", -1}, {u"#1114112", -1}, {u"#12345678", -1}, {u"euro", 8364},
               {u"Eacute", 201}, {u"eacute", 233},  {u"nbsp", 160},    {u"#", -1},         {u"#1a", -1}};
  for (const Case& c : cases) {
    // The code counts only when the call reports success, so the comparison below does not depend
    // on what a failed lookup leaves in it.
    int32_t code = -1;
    bool found = THtmlEntities::TryGetEntity(c.name, code);
    EXPECT_EQ(found ? code : -1, c.code) << U8(c.name);
  }
}

TEST(HtmlColors, TextsBothWays) {
  const TUIColor orange = TUIColor::FromRgb(0xFF, 0x88, 0x00);
  // Three digits are doubled one by one: F80 stands for FF, 88, 00. The case of the digits does
  // not matter.
  for (const char16_t* t : {u"#F80", u"#ff8800", u"#FF8800"})
    EXPECT_EQ(THtmlColors::HtmlToColor(t).Value, orange.Value);
  // A character that is no hexadecimal digit empties the whole colour, whereas missing digits
  // count as zero: "#" is black and "#ab" has AB as its red part.
  EXPECT_TRUE(THtmlColors::HtmlToColor(u"#ff88zz").IsEmpty());
  EXPECT_EQ(THtmlColors::HtmlToColor(u"#").Value, TUIColor::FromRgb(0, 0, 0).Value);
  EXPECT_EQ(THtmlColors::HtmlToColor(u"#ab").Value, TUIColor::FromRgb(0xAB, 0, 0).Value);
  // Colour names match in either case, but a leading space is not trimmed and makes the name
  // unknown.
  EXPECT_EQ(THtmlColors::HtmlToColor(u"RED").Value, TUIColor::FromRgb(255, 0, 0).Value);
  EXPECT_TRUE(THtmlColors::HtmlToColor(u" red").IsEmpty());
  // A colour with a name is written by that name, as 128, 128, 128 is. Half-transparent black
  // loses its alpha and is written as digits.
  EXPECT_EQ(THtmlColors::ColorToHtml(TUIColor::FromRgb(255, 128, 0)), u"#ff8000");
  EXPECT_EQ(THtmlColors::ColorToHtml(TUIColor::FromRgb(128, 128, 128)), u"gray");
  EXPECT_EQ(THtmlColors::ColorToHtml(TUIColor::FromArgb(128, 0, 0, 0)), u"#000000");
  EXPECT_EQ(THtmlColors::ExcelColorToHtml(nullptr, TExcelColor::FromArgb(0xFF102030u)), u"#102030");

  int32_t pos = 0;
  // After the K come two digits of theme index, a sign and three digits of tint in hundredths, so
  // +025 is 0.25. The position moves past all seven characters and stops at "rest".
  TExcelColor theme = THtmlColors::ReadHeaderFooterColor(u"K00+025rest", pos);
  EXPECT_EQ(theme.Kind, TColorType::Theme);
  EXPECT_EQ(theme.ThemeColor, 0);
  EXPECT_DOUBLE_EQ(theme.Tint, 0.25);
  EXPECT_EQ(pos, 7);
  pos = 0;
  TExcelColor rgb = THtmlColors::ReadHeaderFooterColor(u"KFF0000rest", pos);
  EXPECT_EQ(rgb.Kind, TColorType::RGB);
  pos = 0;
  // The same six digits with no text after them give the automatic colour, yet the position still
  // moves to 7.
  EXPECT_TRUE(THtmlColors::ReadHeaderFooterColor(u"KFF0000", pos).IsAutomatic());
  EXPECT_EQ(pos, 7);
}

TEST(RichTextToHtml, RunsAgainstTheBaseFont) {
  const TWbFont base = Arial10();
  // A run holds from its first character up to the start of the next one, so "cd" is bold and the
  // second run puts "ef" back to the base font. Only differences from the base font are written.
  TRichString abcdef = TRichString::CreateWithRuns(
      u"abcdef", {TRTFRun::Create(2, Arial10(TWbFontStyle::Bold)), TRTFRun::Create(4, Arial10())});
  EXPECT_EQ(abcdef.ToHtml(nullptr, base), u"ab<b>cd</b>ef");
  EXPECT_EQ(abcdef.ToHtml(nullptr, base, 2, 1), u"ab<span style ='font-weight:bold;'>cd</span>ef");
  // A bold base and a plain run: no element in style 0, "normal" in style 1.
  TRichString plain = TRichString::CreateWithRuns(u"xy", {TRTFRun::Create(1, Arial10())});
  // HTML has no element that switches bold off, so style 0 can only leave the run unmarked; CSS
  // can say "normal".
  EXPECT_EQ(plain.ToHtml(nullptr, Arial10(TWbFontStyle::Bold)), u"xy");
  EXPECT_EQ(plain.ToHtml(nullptr, Arial10(TWbFontStyle::Bold), 2, 1),
            u"x<span style ='font-weight:normal;'>y</span>");
  // HTML sizes from points.
  struct SizeCase {
    int32_t size20;
    const char16_t* html;
  } sizes[] = {{260, u"a<font size = '4'>b</font>"},
               {160, u"a<font size = '1'>b</font>"},
               {800, u"a<font size = '7'>b</font>"}};
  for (const SizeCase& c : sizes)
    EXPECT_EQ(TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(1, WithSize(Arial10(), c.size20))})
                  .ToHtml(nullptr, base),
              c.html);
  // A family name with spaces is put in double quotes, which fit inside the single-quoted
  // attribute.
  EXPECT_EQ(TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(1, WithName(Arial10(), u"Times New Roman"))})
                .ToHtml(nullptr, base, 2, 1),
            u"a<span style ='font-family:\"Times New Roman\";'>b</span>");
  // No runs: escaped text, then the closing prefix.
  EXPECT_EQ(TRichString::FromString(u"a&b").ToHtml(nullptr, base, 2, 0, nullptr, false, 0, 1.0, u"</td>"),
            u"a&amp;b</td>");
  // A run that starts before the one written before it is left out.
  EXPECT_EQ(TRichString::CreateWithRuns(u"abcd", {TRTFRun::Create(2, Arial10(TWbFontStyle::Italic)),
                                                  TRTFRun::Create(1, Arial10(TWbFontStyle::Bold))})
                .ToHtml(nullptr, base),
            u"ab<i>cd</i>");
  // A subscript, underlined base font with a first run at 3.
  TWbFont sub = Arial10(TWbFontStyle::Subscript);
  sub.Underline = TWbUnderline::Single;
  std::u16string html =
      TRichString::CreateWithRuns(u"abcde", {TRTFRun::Create(3, sub)}).ToHtml(nullptr, sub, 2, 1);
  EXPECT_EQ(html,
            u"<span style = 'text-decoration: underline;'><sub>abc</sub></span>"
            u"<span style ='text-decoration: underline;'><sub>de</sub></span>");
}

TEST(RichTextToHtml, FontNamesFromFilesCannotLeaveTheAttribute) {
  const TWbFont base = Arial10();
  TRichString evil =
      TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(1, WithName(Arial10(), u"x' onmouseover='y"))});
  EXPECT_EQ(evil.ToHtml(nullptr, base), u"a<font face = 'x&#39; onmouseover=&#39;y'>b</font>");
  TRichString css =
      TRichString::CreateWithRuns(u"ab", {TRTFRun::Create(1, WithName(Arial10(), u"a'b\"c<d"))});
  EXPECT_EQ(css.ToHtml(nullptr, base, 2, 1), u"a<span style ='font-family:a&#39;b\\&quot;c&lt;d;'>b</span>");
}

TEST(HtmlParsedString, TextAndTags) {
  // White space folds to one space and is trimmed at the ends, except inside a pre element. An
  // unknown entity, or one without its semicolon, stays as typed. List items are indented by four
  // spaces a level, and a break inside an item lines up with the item's text: four spaces plus the
  // three of "1. ". Lettered lists run past Z, so item 27 is AA. The start number is honoured in
  // the quoted cases; the unquoted one begins at 1.
  struct Case {
    std::u16string html;
    std::u16string text;
  } cases[] = {
      {u"a  b", u"a b"},
      {u"a\tb", u"a b"},
      {u"a\nb", u"a b"},
      {u"  a  ", u"a"},
      {u"&lt;b&gt;", u"<b>"},
      {u"AT&T", u"AT&T"},
      {u"a & b", u"a & b"},
      {u"&foo;", u"&foo;"},
      {u"&copy", u"&copy"},
      {u"&nbsp;&nbsp;x", u"  x"},
      {u"&#x41;", u"A"},
      {u"a<br>b", u"a\nb"},
      {u"a <br>b", u"a \nb"},
      {u"a<p>b</p>c", u"a\n\nb\n\nc"},
      {u"<p>x</p>", u"\nx\n"},
      {u"<ul><li>one<li>two</ul>", u"    \u2022 one\n    \u2022 two"},
      {u"<ol start='3' type='i'><li>x<li>y</ol>", u"    iii. x\n    iv. y"},
      {u"<ol start=3><li>x</ol>", u"    1. x"},
      {u"<ol type='A' start='27'><li>x</ol>", u"    AA. x"},
      {u"<ol><li>x<br>y</ol>", u"    1. x\n       y"},
      {u"<ul><li>a<ul><li>b</ul></ul>", u"    \u2022 a\n        \u25E6 b"},
      {u"a < b", u"a < b"},
      {u"a<>b", u"a<>b"},
      {u"a<", u"a<"},
      {u"<pre> a\r\n b</pre>", u" a\n b"},
      {u"&#128512;", u"\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(THtmlParsedString(c.html).Text), U8(c.text)) << U8(c.html);
  THtmlParsedString b(u"<b>x</b>");
  // Positions count characters of the resulting text, not of the HTML: the closing tag stands at
  // 1, after the single "x".
  ASSERT_EQ(b.Tags.size(), 2u);
  EXPECT_EQ(b.Tags[0].Text, u"b");
  EXPECT_EQ(b.Tags[0].Position, 0);
  EXPECT_EQ(b.Tags[1].Text, u"/b");
  EXPECT_EQ(b.Tags[1].Position, 1);
  // A tag keeps its case and its attributes but not its brackets. A break has already become a
  // line feed in the text, so it leaves no tag.
  EXPECT_EQ(THtmlParsedString(u"<FONT color=red>x").Tags[0].Text, u"FONT color=red");
  EXPECT_TRUE(THtmlParsedString(u"a<br>b").Tags.empty());
  // The whole tag name is compared without regard to case, so "pre" is not taken for "P", and a
  // slash ends the name.
  EXPECT_TRUE(HtmlIsTag(u"<BR/>", 0, u"br"));
  EXPECT_FALSE(HtmlIsTag(u"<pre>", 0, u"P"));
}

namespace {
// What a test expects of one run: its first character, its size in twentieths of a point and
// whether it is bold.
struct RunSpec {
  int32_t first;
  int32_t size20;
  bool bold;
};
void ExpectRuns(const TRichString& s, std::vector<RunSpec> runs) {
  // The count is asserted first so that the loop does not ask for a run that is not there. ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(s.RunCount(), static_cast<int32_t>(runs.size())) << U8(s.Text());
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(s.GetRun(int32_t(i)).FirstChar, runs[i].first) << i;
    EXPECT_EQ(s.GetRun(int32_t(i)).Font.Size20, runs[i].size20) << i;
    EXPECT_EQ((s.GetRun(int32_t(i)).Font.Style & TWbFontStyle::Bold) != 0, runs[i].bold) << i;
  }
}
}  // namespace

TEST(HtmlToRuns, FormattingTags) {
  const TWbFont f = Arial10();
  TRichString r = TRichString::FromHtml(u"a<b>b</b>c", f, nullptr);
  EXPECT_EQ(r.Text(), u"abc");
  // The closing tag starts a second run that goes back to the base font at "c".
  ExpectRuns(r, {{1, 200, true}, {2, 200, false}});
  // When no text follows the closing tag there is no run for it, and an element without text
  // leaves none at all.
  ExpectRuns(TRichString::FromHtml(u"<b>abc</b>", f, nullptr), {{0, 200, true}});
  ExpectRuns(TRichString::FromHtml(u"a<b></b>c", f, nullptr), {});
  // Bold is not counted by depth: the inner closing tag already ends it, so "c" at position 2 is
  // plain.
  ExpectRuns(TRichString::FromHtml(u"<b>a<b>b</b>c</b>", f, nullptr), {{0, 200, true}, {2, 200, false}});
  ExpectRuns(TRichString::FromHtml(u"<h2>x</h2>y", f, nullptr), {{0, 360, true}, {1, 200, false}});
  // A closing tag that was never opened changes nothing.
  ExpectRuns(TRichString::FromHtml(u"x</h2>y", f, nullptr), {});
  // With a base of 10 points, relative sizes start from 200: 1.5em and 150% both give 300. Pixels
  // convert at 96 to the inch, so 16px is 12 points, or 240. HTML sizes outside the usual 1 to 7
  // are held to the ends of the scale, here 680 and 160.
  struct SizeCase {
    const char16_t* html;
    int32_t size20;
  } sizes[] = {{u"<font size=3>x</font>y", 240},
               {u"<font size='+1'>x</font>y", 240},
               {u"<big>x</big>y", 240},
               {u"<font size=9>x</font>y", 680},
               {u"<font size=0>x</font>y", 160},
               {u"<font style='font-size:12pt'>x</font>y", 240},
               {u"<font style='font-size:16px'>x</font>y", 240},
               {u"<font style='font-size:1.5em'>x</font>y", 300},
               {u"<font style='font-size:150%'>x</font>y", 300},
               {u"<font style='font-size:large'>x</font>y", 270},
               {u"<font style='font-size:larger'>x</font>y", 240}};
  for (const SizeCase& c : sizes) {
    TRichString s = TRichString::FromHtml(c.html, f, nullptr);
    ASSERT_GE(s.RunCount(), 1) << U8(c.html);
    EXPECT_EQ(s.GetRun(0).Font.Size20, c.size20) << U8(c.html);
  }
  // A CSS size without a unit is ignored.
  EXPECT_EQ(TRichString::FromHtml(u"<font style='font-size:12'>x</font>", f, nullptr).RunCount(), 0);
  // An unreadable size ends the reading of the tag's attributes, so the colour after it is not
  // applied either and no run appears.
  TRichString stop = TRichString::FromHtml(u"<font size=abc color=red>x</font>", f, nullptr);
  EXPECT_EQ(stop.RunCount(), 0);
}

TEST(HtmlToRuns, FacesColoursAndWeights) {
  const TWbFont f = Arial10();
  // Comment HTML of xlsx files: sizes in twentieths; the face keeps its case.
  TRichString c =
      TRichString::FromHtml(u"<font face='Tahoma' size='160' color='auto'>x</font>y", f, nullptr, true);
  ASSERT_GE(c.RunCount(), 1);
  EXPECT_EQ(c.GetRun(0).Font.Name, u"Tahoma");
  EXPECT_EQ(c.GetRun(0).Font.Size20, 160);
  EXPECT_TRUE(c.GetRun(0).Font.Color.IsAutomatic());
  TRichString t = TRichString::FromHtml(u"<font face='Times New Roman, serif'>x</font>", f, nullptr);
  // Only the first family of the list is kept.
  EXPECT_EQ(t.GetRun(0).Font.Name, u"Times New Roman");
  TRichString red = TRichString::FromHtml(u"<font color='#FF0000'>x</font>", f, nullptr);
  EXPECT_EQ(red.GetRun(0).Font.Color.ToColor(nullptr).Value, TUIColor::FromRgb(255, 0, 0).Value);
  TRichString teal = TRichString::FromHtml(u"<font color='teal'>x</font>", f, nullptr);
  EXPECT_EQ(teal.GetRun(0).Font.Color.ToColor(nullptr).Value, TUIColor::FromRgb(0, 128, 128).Value);
  EXPECT_TRUE(
      (TRichString::FromHtml(u"<font style='font-weight:700'>x</font>", f, nullptr).GetRun(0).Font.Style &
       TWbFontStyle::Bold) != 0);
  // The base is bold here, so the numeric weight 400 has to clear the style and not merely leave
  // it alone.
  EXPECT_EQ(
      TRichString::FromHtml(u"<font style='font-weight:400'>x</font>", Arial10(TWbFontStyle::Bold), nullptr)
          .GetRun(0)
          .Font.Style,
      0);
  // Oblique counts as italic, and the angle after it does no harm.
  EXPECT_TRUE((TRichString::FromHtml(u"<font style='font-style:oblique 10deg'>x</font>", f, nullptr)
                   .GetRun(0)
                   .Font.Style &
               TWbFontStyle::Italic) != 0);
  // An underline asked for through CSS is not read, so the font stays equal to the base and there
  // is no run.
  EXPECT_EQ(TRichString::FromHtml(u"<font style='text-decoration:underline'>x</font>", f, nullptr).RunCount(),
            0);
  // What the writer writes reads back to the same runs.
  TRichString written = TRichString::CreateWithRuns(
      u"abcdef", {TRTFRun::Create(2, Arial10(TWbFontStyle::Bold)), TRTFRun::Create(4, Arial10())});
  TRichString back = TRichString::FromHtml(written.ToHtml(nullptr, f), f, nullptr);
  EXPECT_TRUE(back.Equals(written));
}
