// The user's format settings read from the C library's locale data.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/support/built_locale.h"
#include "tests/support/ci_required.h"

using namespace rtl;

namespace {

// Case matters in the patterns: MM is the month and mm the minute, HH the 24-hour clock and hh the
// 12-hour one. Literal letters get quotes, because the "d" of a bare "de" would read as a day
// field; punctuation and the East Asian date signs need none.
TEST(SystemLocale, StrftimeFormatsBecomePatterns) {
  struct Case {
    const char16_t* format;
    const char16_t* pattern;
  } const cases[] = {
      {u"%d.%m.%Y", u"dd.MM.yyyy"},
      {u"%m/%d/%y", u"MM/dd/yy"},
      {u"%Y-%m-%d", u"yyyy-MM-dd"},
      {u"%T", u"HH:mm:ss"},
      {u"%r", u"hh:mm:ss AMPM"},
      {u"%I:%M:%S %p", u"hh:mm:ss AMPM"},
      {u"%-d. %B %Y", u"d. MMMM yyyy"},
      {u"%e %b %Y", u"d MMM yyyy"},
      {u"%Y\u5E74%m\u6708%d\u65E5", u"yyyy\u5E74MM\u6708dd\u65E5"},
      {u"%d de %B de %Y", u"dd \"de\" MMMM \"de\" yyyy"},  // letters written as they are
      {u"%H h %M", u"HH \"h\" mm"},
      {u"%Ey.%Od%Z%z", u"yy.dd"},  // modifiers dropped; zones have no place
      {u"%H:%M %%", u"HH:mm %"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf16ToUtf8(StrftimeToDatePattern(c.format)), Utf16ToUtf8(c.pattern));
}

// The settings of the locale that LC_ALL names.
TFormatSettings SettingsOfLocale(const char* name) {
  // The variable has to stay set while the settings are read; the result is built before this
  // object leaves scope.
  const tess_test::TEnvironment env{{"LC_ALL", name}};
  return SystemFormatSettings();
}

TEST(SystemLocale, PortableLocaleIsEnUs) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    const TFormatSettings fs = SettingsOfLocale(name);
    EXPECT_EQ(fs.ShortDateFormat, TFormatSettings::EnUS().ShortDateFormat) << name;
    EXPECT_EQ(fs.DecimalSeparator, u'.') << name;
    // The C library's portable locale has an empty currency symbol, so "$" shows that the en-US
    // defaults are used instead of the locale's data.
    EXPECT_EQ(fs.CurrencyString, u"$") << name;
  }
}

// One German locale, made once for the suite.
class GermanLocale : public ::testing::Test {
 protected:
  // Runs before the first fixture object is made, which the reference member below relies on: it
  // dereferences the pointer during construction.
  static void SetUpTestSuite() { locale_ = std::make_unique<tess_test::TBuiltLocale>("de_DE"); }
  static void TearDownTestSuite() { locale_.reset(); }
  void SetUp() override {
    // Checked before each test body, as the expected values hold only for real de_DE data.
    if (!locale_->Available()) TESS_SKIP_UNLESS_CI("localedef or the de_DE locale source is missing");
  }
  static std::unique_ptr<tess_test::TBuiltLocale> locale_;
  const tess_test::TBuiltLocale& german_ = *locale_;
};
std::unique_ptr<tess_test::TBuiltLocale> GermanLocale::locale_;

TEST_F(GermanLocale, EveryMemberTheEngineReads) {
  const TFormatSettings fs = SettingsOfLocale(german_.Name().c_str());
  EXPECT_EQ(fs.DecimalSeparator, u',');
  EXPECT_EQ(fs.ThousandSeparator, u'.');
  EXPECT_EQ(fs.ListSeparator, u';');
  EXPECT_EQ(fs.DateSeparator, u'.');
  EXPECT_EQ(fs.TimeSeparator, u':');
  EXPECT_EQ(Utf16ToUtf8(fs.ShortDateFormat), "dd.MM.yyyy");
  EXPECT_EQ(Utf16ToUtf8(fs.LongDateFormat), "dddd, d. MMMM yyyy");
  EXPECT_EQ(Utf16ToUtf8(fs.LongTimeFormat), "HH:mm:ss");
  EXPECT_EQ(Utf16ToUtf8(fs.ShortTimeFormat), "HH:mm");
  // The German time format has a 24-hour clock, so there is no text for the morning.
  EXPECT_TRUE(fs.TimeAMString.empty());
  EXPECT_EQ(Utf16ToUtf8(fs.CurrencyString), "\u20AC");
  EXPECT_EQ(fs.CurrencyDecimals, 2);
  EXPECT_EQ(fs.CurrencyFormat, 3);  // "1 €"
  EXPECT_EQ(fs.NegCurrFormat, 8);   // "-1 €"
  // Month and day names count from zero: 2 is March, 9 is October, and day 0 is Sunday.
  EXPECT_EQ(Utf16ToUtf8(fs.LongMonthNames[2]), "M\u00E4rz");
  EXPECT_EQ(Utf16ToUtf8(fs.ShortMonthNames[9]), "Okt");
  EXPECT_EQ(Utf16ToUtf8(fs.LongDayNames[0]), "Sonntag");
  EXPECT_EQ(Utf16ToUtf8(fs.ShortDayNames[1]), "Mo");
  EXPECT_EQ(fs.TwoDigitYearCenturyWindow, 50);
  // What the conversions make of them.
  const TDateTime when = EncodeDate(2021, 3, 4) + EncodeTime(13, 5, 0, 0);
  // The comma and point in the pattern are placeholders, replaced by the separators of the
  // settings: 1234.5 becomes "1.234,50".
  EXPECT_EQ(Utf16ToUtf8(FormatFloat(u"#,##0.00", 1234.5, fs)), "1.234,50");
  // The short date and the long time, joined by a blank.
  EXPECT_EQ(Utf16ToUtf8(DateTimeToStr(when, fs)), "04.03.2021 13:05:00");
  // Six d's stand for the whole long date format, here with weekday and month name.
  EXPECT_EQ(Utf16ToUtf8(FormatDateTime(u"dddddd", when, fs)), "Donnerstag, 4. M\u00E4rz 2021");
}

// Each category follows the variable that names it; one whose locale is missing keeps en-US.
TEST_F(GermanLocale, TheEnvironmentNamesEachCategory) {
  // The cases keep pointers into this string, so it must outlive them.
  const std::string de = german_.Name();
  struct Case {
    const char* what;
    // LC_ALL comes first, then the category's own variable, then LANG; an empty value counts as
    // unset. With LC_TIME "C" and LANG German, the numbers fall through to German while the dates
    // stay portable.
    const char *all, *numeric, *time, *lang;
    char16_t decimal;
    const char* shortDate;
  } const cases[] = {
      {"LANG alone", "", "", "", de.c_str(), u',', "dd.MM.yyyy"},
      {"LC_ALL wins", de.c_str(), "C", "C", "C", u',', "dd.MM.yyyy"},
      {"German numbers, portable dates", "", "", "C", de.c_str(), u',', "M/d/yyyy"},
      {"German dates only", "", "", de.c_str(), "C", u'.', "dd.MM.yyyy"},
      {"a locale not installed", "", "", "", "xx_YY.UTF-8", u'.', "M/d/yyyy"},
      {"nothing set", "", "", "", "", u'.', "M/d/yyyy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All five are set for each case, even when empty, so that the environment the tests are
    // started from cannot decide the outcome.
    tess_test::TEnvironment env{{"LC_ALL", c.all},
                                {"LC_NUMERIC", c.numeric},
                                {"LC_MONETARY", ""},
                                {"LC_TIME", c.time},
                                {"LANG", c.lang}};
    const TFormatSettings fs = SystemFormatSettings();
    // The separator follows the numeric category and the date pattern the time category, so the
    // two checks can tell a mixed environment apart.
    EXPECT_EQ(fs.DecimalSeparator, c.decimal);
    EXPECT_EQ(Utf16ToUtf8(fs.ShortDateFormat), c.shortDate);
  }
}

}  // namespace
