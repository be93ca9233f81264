// Conversions give the same results whatever decimal separator the C library's locale has.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "platform/rtl/variant.h"
#include "tests/platform/rtl/comma_locale.h"
#include "tests/support/ci_required.h"

using namespace rtl;

// The C library keeps the LOCPATH list that loading the test locale parsed; LeakSanitizer reads
// this list in sanitizer builds.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

TEST(CLocale, ConversionsIgnoreTheCLibraryDecimalSeparator) {
  tess_test::CommaDecimalLocale comma;
  if (!comma.available()) TESS_SKIP_UNLESS_CI("localedef cannot make a test locale here");
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);  // the locale is in force: "." is no separator
  const auto& en = InvariantFormatSettings();
  EXPECT_EQ(Utf16ToUtf8(VarToStr(Variant::FromSingle(1.5f))), "1.5");
  EXPECT_EQ(Utf16ToUtf8(VarToStr(Variant::FromSingle(0.1f))), "0.1");
  struct Case {
    const char16_t* text;
    double value;
  } const cases[] = {{u"1.5e-400", 0}, {u"-2.5e-400", 0}, {u"12.5", 12.5}};
  for (const auto& c : cases) {
    double v = -1;
    EXPECT_TRUE(TryStrToFloat(c.text, v, en)) << Utf16ToUtf8(c.text);
    EXPECT_EQ(v, c.value) << Utf16ToUtf8(c.text);
  }
  double v = 0;
  EXPECT_FALSE(TryStrToFloat(u"1.5e400", v, en));
}
