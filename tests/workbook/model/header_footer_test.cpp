/*
 * Compares complete HTML output with what header and footer strings holding & codes should give. A
 * test fills a THeaderFooterContext with the values the codes draw on (page numbers, time,
 * workbook colours, a font event) and passes it to HeaderFooterToHtml. Plain codes run through one
 * table, while dates, theme colours and fonts have tests of their own. The date test changes
 * format settings shared outside the test, so it has to put them back.
 */
#include "workbook/model/header_footer.h"

#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/theme.h"

namespace workbook {
namespace {

TEST(HeaderFooterToHtml, CodesAndStyles) {
  THeaderFooterContext ctx;
  ctx.PageNumber = 2;
  ctx.PageCount = 5;
  ctx.SheetName = u"Data";
  ctx.FilePath = u"/tmp/book.xls";
  // Some rows pin less obvious rules. A style code writes no span until text follows, so &U&S
  // gives one span with both decorations. A font code without a style part ends bold, as in
  // &B&"Arial"x, and a family of " - " keeps the current one. Size 10 adds no style, and a colour
  // cut short, as in &K12, is dropped.
  struct Case {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"Page &P of &N", u"Page 2 of 5"},
      {u"A && B", u"A &amp; B"},
      {u"&A - &F", u"Data - book.xls"},
      {u"&Bbold&B plain", u"<span style = 'font-weight:bold;'>bold</span> plain"},
      {u"&14Big", u"<span style = 'font-size:14pt;'>Big</span>"},
      {u"&KFF0000red", u"<span style = 'color:#FF0000;'>red</span>"},
      {u"&\"Arial,Bold Italic\"x",
       u"<span style = 'font-weight:bold;font-style:italic;font-family:Arial;'>x</span>"},
      {u"&\"a'><script>,Bold\"x", u"<span style = 'font-weight:bold;font-family:ascript;'>x</span>"},
      {u"a\nb", u"a<br>b"},
      {u"&Qx<y", u"x&lt;y"},
      {u"&K12", u""},
      {u"end&", u"end"},
      {u"&Ua&Ub", u"<span style = 'text-decoration:underline;'>a</span>b"},
      {u"&U&Sx", u"<span style = 'text-decoration:underline line-through;'>x</span>"},
      {u"&\"Times New Roman,Bold Italic\"x",
       u"<span style = 'font-weight:bold;font-style:italic;font-family:&quot;Times New "
       u"Roman&quot;;'>x</span>"},
      {u"&B&\"Arial\"x", u"<span style = 'font-family:Arial;'>x</span>"},
      {u"&\"Arial,Bold\"a&\" - ,Italic\"b",
       u"<span style = 'font-weight:bold;font-family:Arial;'>a</span>"
       u"<span style = 'font-style:italic;font-family:Arial;'>b</span>"},
      {u"&10x", u"x"},
      {u"a&&b", u"a&amp;b"},
      {u" x", u"&nbsp;x"},
      {u"caf\u00E9", u"caf&eacute;"},
      {u"&KFF", u""},
      {u"a  b&P ", u"a &nbsp;b2&nbsp;"},
      {u"x &Bb", u"x <span style = 'font-weight:bold;'>b</span>"},
  };
  // The subtraction gives the failing row's index; it works because c is a reference into the
  // array, not a copy.
  for (const Case& c : cases) EXPECT_EQ(HeaderFooterToHtml(c.in, ctx), c.out) << static_cast<int>(&c - cases);
  ctx.HtmlVersion = 1;
  EXPECT_EQ(HeaderFooterToHtml(u"a\nb", ctx), u"a<br />b");
}

// &D and &T give the moment's date and time in the user's settings.
TEST(HeaderFooterToHtml, DateAndTime) {
  // A copy by value, restored on the last line; the check between is an EXPECT, so a mismatch
  // still reaches the restore.
  const rtl::TFormatSettings saved = rtl::UserFormatSettings();
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  THeaderFooterContext ctx;
  ctx.PageNumber = 2;
  ctx.PageCount = 5;
  ctx.Now = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(14, 7, 0, 0);
  EXPECT_EQ(HeaderFooterToHtml(u"[&D][&T][&P/&N]", ctx), u"[3/5/2024][2:07 PM][2/5]");
  rtl::SetUserFormatSettings(saved);
}

// Theme colours of &K take the workbook's theme with the tint; RGB colours stand as they are.
TEST(HeaderFooterToHtml, ColoursThroughTheWorkbook) {
  class TColors final : public IWorkbookColors {
   public:
    TUIColor GetPaletteColor(int32_t) const override { return TUIColor::FromRgb(0, 0, 0); }
    int32_t GetNearestPaletteIndex(TUIColor) const override { return 1; }
    // Only theme index 1 has a colour of its own; a wrong index would come out black.
    TUIColor GetThemeColor(TThemeColor theme) const override {
      return theme == 1 ? TUIColor::FromRgb(0x20, 0x40, 0x80) : TUIColor::FromRgb(0, 0, 0);
    }
    int32_t GetCustomPaletteCount() const override { return 0; }
  } colors;
  THeaderFooterContext ctx;
  ctx.Workbook = &colors;
  // The expected colour comes from the converter itself, so the next two checks make sure that the
  // tint really changes it and that #204080 is the untinted value.
  const std::u16string expected = THtmlColors::ExcelColorToHtml(&colors, TExcelColor::FromThemeTint(1, 0.5));
  EXPECT_EQ(THtmlColors::ExcelColorToHtml(&colors, TExcelColor::FromThemeTint(1, 0)), u"#204080");
  EXPECT_NE(expected, u"#204080");
  // 01 is the theme index and +050 a tint of 50 percent, matching FromThemeTint(1, 0.5).
  EXPECT_EQ(HeaderFooterToHtml(u"&K01+050x", ctx), u"<span style = 'color:" + expected + u";'>x</span>");
  EXPECT_EQ(HeaderFooterToHtml(u"&KFF0000x", ctx), u"<span style = 'color:#FF0000;'>x</span>");
}

// The font event sees each family a font code names, quoted when it has a blank, and what it leaves
// is written.
TEST(HeaderFooterToHtml, FontEvent) {
  class TEvent final : public IHtmlFontEvent {
   public:
    void Invoke(THtmlFontEventArgs& args) override {
      // Recorded before the replacement below, so Seen holds the family as it was passed in.
      Seen.push_back(args.FontFamily);
      if (args.FontFamily == u"Courier") args.FontFamily = u"monospace";
    }
    std::vector<std::u16string> Seen;
  } event;
  THeaderFooterContext ctx;
  ctx.FontEvent = &event;
  EXPECT_EQ(HeaderFooterToHtml(u"&\"Courier\"a&\"Times New Roman\"b", ctx),
            u"<span style = 'font-family:monospace;'>a</span>"
            u"<span style = 'font-family:&quot;Times New Roman&quot;;'>b</span>");
  // The quotes are still plain here although the HTML has &quot;, so escaping comes after the
  // event.
  EXPECT_EQ(event.Seen, (std::vector<std::u16string>{u"Courier", u"\"Times New Roman\""}));
}

}  // namespace
}  // namespace workbook
