#include "workbook/model/header_footer.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {

TEST(HeaderFooterToHtml, CodesAndStyles) {
  THeaderFooterContext ctx;
  ctx.PageNumber = 2;
  ctx.PageCount = 5;
  ctx.SheetName = u"Data";
  ctx.FilePath = u"/tmp/book.xls";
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
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderFooterToHtml(c.in, ctx), c.out) << static_cast<int>(&c - cases);
}

}  // namespace
}  // namespace workbook
