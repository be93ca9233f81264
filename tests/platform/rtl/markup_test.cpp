// The markup characters' entities: the four characters of XML and HTML text, '"' kept in element
// text, every other character (surrogates and characters beyond the BMP included) as it is.
#include "platform/rtl/markup.h"

#include <gtest/gtest.h>

namespace {

TEST(Markup, EachMarkupCharacterHasItsEntity) {
  struct Case {
    char32_t c;
    std::string_view quoted;
    std::string_view unquoted;
  };
  const Case cases[] = {
      {U'&', "&amp;", "&amp;"},
      {U'<', "&lt;", "&lt;"},
      {U'>', "&gt;", "&gt;"},
      {U'"', "&quot;", ""},
      {U'\'', "", ""},
      {U'a', "", ""},
      {U'\n', "", ""},
      {0x1F600, "", ""},
      {0x2026 /* low byte is the code of the ampersand */, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(rtl::MarkupEntity(c.c), c.quoted);
    EXPECT_EQ(rtl::MarkupEntity(c.c, false), c.unquoted);
  }
}

TEST(Markup, AppendEscapesOnlyTheMarkupCharacters) {
  std::u16string out = u"x=";
  rtl::AppendMarkupEscaped(out, u"a<b & \"c\" > \U0001F600'");
  EXPECT_EQ(out, u"x=a&lt;b &amp; &quot;c&quot; &gt; \U0001F600'");
  std::u16string text;
  rtl::AppendMarkupEscaped(text, u"\"a&b\"", false);
  EXPECT_EQ(text, u"\"a&amp;b\"");
}

}  // namespace
