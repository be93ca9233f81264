// The number-format engine: the text shown for a value under a format string.
#include "workbook/cells/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/cells/cell_value.h"

using namespace workbook;

namespace {

using tess_test::U8;
// Lets the tables below hold formats as plain UTF-8 literals, while the engine takes UTF-16.
std::u16string U16(const std::string& s) { return rtl::Utf8ToUtf16(s); }

// The user format settings outlive a single test, and several tests here replace them. Setting
// en-US both before and after each test keeps a changed pattern from reaching the next one, even
// when an ASSERT leaves the test early.
class NumberFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
  void TearDown() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
};

// Formats without a workbook and returns the text only. Tests that look at the colour, the gaps or
// the fill position call FormatValueEx instead.
std::string NumberFormatFmt(double x, const std::string& format) {
  return U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(x), U16(format)));
}

// A row of the tables that run through NumberFormatFmt; the expected text is UTF-8 and must match
// exactly, blanks included.
struct TNumberFormatCase {
  double value;
  const char* format;
  const char* expected;
};

// Stands in for the workbook settings that formatting asks for. By default it uses the 1900 date
// system and shows zeros; a test flips the public fields between calls.
class FakeWorkbook : public INumberFormatWorkbook {
 public:
  bool dates1904 = false;
  bool hideZero = false;
  bool GetDates1904() const override { return dates1904; }
  bool GetHideZeroValues() const override { return hideZero; }
  uint32_t GetPaletteColorArgb(int32_t index) const override {
    // The index is placed in the low bits of an opaque colour, so a test can tell which palette
    // entry was asked for: index 10 gives 0xFF00000A.
    return 0xFF000000u + static_cast<uint32_t>(index);
  }
};

}  // namespace

// A comma after the last digit placeholder divides by a thousand, so 7654321 under "#,##0,"
// becomes 7654.321 and shows 7,654. Each percent sign multiplies by a hundred, so 0.5 under "0%%"
// shows 5000%%. With three integer placeholders the exponent moves in steps of three: 98765 is
// 98.765E+3 and shows 98.8E+3. Digits past the fifteenth show as zeros, and ties go by the decimal
// number as written: 1.005 gives 1.01 although its double lies just below the tie.
TEST_F(NumberFormatTest, NumberPlaceholders) {
  const TNumberFormatCase cases[] = {
      {7654321.987, "#,##0.00", "7,654,321.99"},
      {0, "#,##0", "0"},
      {0, "#,###", ""},
      {0.5, "#.##", ".5"},
      {2, "0.##", "2."},
      {0.4321, "0.00%", "43.21%"},
      {0.5, "0%%", "5000%%"},
      {7654321, "#,##0,", "7,654"},
      {987654321, "0.0,,", "987.7"},
      {98765, "0.00E+00", "9.88E+04"},
      {0.00012, "0.00E+00", "1.20E-04"},
      {98765, "0.00E-00", "9.88E04"},
      {98765, "##0.0E+0", "98.8E+3"},
      {987654321098765432.0, "0", "987654321098765000"},
      {1.005, "0.00", "1.01"},
      {0.125, "0.00", "0.13"},
      {2.5, "0", "3"},
      // Ties whose step away from zero is lost again once scaled still round away from zero.
      {48.925, "#,##0.00", "48.93"},
      {7.725, "0.00", "7.73"},
      {-48.925, "0.00", "-48.93"},
      {0.0595, "0.0%", "6.0%"},
      {5, "000", "005"},
      {3.14159, "#0.0#", "3.14"},
      {12, "0 \"kg\"", "12 kg"},
      {12.5, ".00", "12.50"},
      {1234.5, "#,##0.00", "1,234.50"},
      {-1234.5, "#,##0.00", "-1,234.50"},
      {1e15, "#,##0", "1,000,000,000,000,000"},
      {0, "0.00E+00", "0.00E+00"},
      {1e100, "0.0E+0", "1.0E+100"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
}

// Rounding can lengthen the mantissa: 9.999 at two decimals becomes 10.00, which must be written
// as 1.00 with the exponent one higher. With a negative exponent, 9.999E-04 moves to 1.00E-03.
TEST_F(NumberFormatTest, MantissaRoundingCarriesIntoTheExponent) {
  EXPECT_EQ(NumberFormatFmt(9.999, "0.00E+00"), "1.00E+01");
  EXPECT_EQ(NumberFormatFmt(99999, "0.0E+0"), "1.0E+5");
  EXPECT_EQ(NumberFormatFmt(0.0009999, "0.00E+00"), "1.00E-03");
}

TEST_F(NumberFormatTest, GapsAndFills) {
  // "_)" puts one blank in the text and records beside it that the blank should be as wide as ")".
  // Positions count from zero, so the blank after "12" is at 2.
  auto r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(12), u"0_)");
  EXPECT_EQ(U8(r.Text), "12 ");
  ASSERT_EQ(r.Adaptative.Spacings.size(), 1u);
  EXPECT_EQ(r.Adaptative.Spacings[0].Position, 2);
  EXPECT_EQ(U8(r.Adaptative.Spacings[0].Chars), ")");

  // A "?" without a digit to show also leaves a blank, recorded with "0" as its character so that
  // it takes the width of a digit.
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(1.5), u"?.??");
  EXPECT_EQ(U8(r.Text), "1.5 ");
  ASSERT_EQ(r.Adaptative.Spacings.size(), 1u);
  EXPECT_EQ(r.Adaptative.Spacings[0].Position, 3);
  EXPECT_EQ(U8(r.Adaptative.Spacings[0].Chars), "0");

  // The negative section brings its own parentheses, so no minus sign is added; 4321.5 rounds away
  // from zero to 4,322.
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(-4321.5), u"$#,##0_);($#,##0)");
  EXPECT_EQ(U8(r.Text), "($4,322)");
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(4321.5), u"$#,##0_);($#,##0)");
  EXPECT_EQ(U8(r.Text), "$4,322 ");
  ASSERT_EQ(r.Adaptative.Spacings.size(), 1u);
  EXPECT_EQ(r.Adaptative.Spacings[0].Position, 6);

  // The character after "*" is written once, and FillPosition records where it stands so that it
  // can be repeated there to fill the width.
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(5), u"*-0");
  EXPECT_EQ(U8(r.Text), "-5");
  EXPECT_EQ(r.Adaptative.FillPosition, 0);
}

TEST_F(NumberFormatTest, AdaptativeBookkeeping) {
  TAdaptativeFormats a;
  // Spacings are kept in order of position whatever the order of the calls, and a second one at
  // the same position replaces the first. These three calls leave ")" at 2 and "]" at 5.
  a.AddSpacing(u")", 5);
  a.AddSpacing(u")", 2);
  a.AddSpacing(u"]", 5);
  ASSERT_EQ(a.Spacings.size(), 2u);
  EXPECT_EQ(a.Spacings[0].Position, 2);
  EXPECT_EQ(U8(a.Spacings[1].Chars), "]");
  a.FillPosition = 3;
  // Deleting the very character the fill stands on drops the fill, which is what -1 means. The
  // spacing at 5 moves to 4 in the same call.
  a.ShiftForDelete(3, 1);
  EXPECT_EQ(a.FillPosition, -1);
  a.FillPosition = 4;
  // This deletion lies before everything recorded, so all of it moves down by one: the fill from 4
  // to 3 and the spacings from 2 and 4 to 1 and 3.
  a.ShiftForDelete(1, 1);
  EXPECT_EQ(a.FillPosition, 3);
  EXPECT_EQ(a.Spacings[0].Position, 1);
  EXPECT_EQ(a.Spacings[1].Position, 3);
  // Taking out a range that lies past every recorded position gives an empty result.
  TAdaptativeFormats e = TAdaptativeFormats::Extract(a, 100, 5);
  EXPECT_TRUE(e.IsEmpty());
  TAdaptativeFormats s;
  // This character takes two UTF-16 units, so it replaces two blanks and the text keeps its
  // length. With a single blank there is no room for both units, and the text stays as it was.
  s.AddSpacing(u"\U0001F600", 0);
  EXPECT_EQ(U8(s.ApplySpacingChars(u"  x")), "\xF0\x9F\x98\x80x");
  EXPECT_EQ(U8(s.ApplySpacingChars(u" ")), " ");  // never written past the end
}

TEST_F(NumberFormatTest, SectionChoice) {
  struct S {
    const char* format;
    double x;
    // False when no section takes the value, as for 5 under "[>100]0;[<-100]0", which leaves
    // neither a section nor a text to show.
    bool ok;
    // The section as written, with its quotes and condition still in it; they are dealt with when
    // the section is rendered.
    const char* text;
    // Tells the renderer to format the absolute value. It is true for -5 under "0.00;(0.00)",
    // whose second section is there for negatives, and false for -50 under "[>=100]\"big\";0",
    // where the second section is a plain fallback and the minus sign must stay.
    bool removeSign;
  };
  const S cases[] = {
      {"0.00;(0.00)", -5, true, "(0.00)", true},
      {"0.00;(0.00)", 0, true, "0.00", false},
      {"0;-0;\"zero\"", 0, true, "\"zero\"", false},
      {"0", -5, true, "0", false},
      {"[>=100]\"big\";0", -50, true, "0", false},
      {"[>0]0;0", -3, true, "0", true},
      {"[=1]\"one\";[=2]\"two\";0", 3, true, "0", false},
      {"[=1]\"one\";[=2]\"two\";0", 1, true, "[=1]\"one\"", true},
      {"[>100]0;[<-100]0", 5, false, "", false},
      {"\"x;y\"0", 1, true, "\"x;y\"0", false},
  };
  for (const auto& c : cases) {
    TFormatSections s(U16(c.format));
    auto ch = s.GetSection(c.x);
    EXPECT_EQ(ch.Ok, c.ok) << c.format;
    EXPECT_EQ(U8(ch.Text), c.text) << c.format;
    EXPECT_EQ(ch.RemoveSign, c.removeSign) << c.format;
  }
  // At most four sections are kept. The fifth is dropped and not joined to the fourth, whose text
  // remains "d".
  TFormatSections five(u"a;b;c;d;e");
  EXPECT_EQ(five.Count, 4);
  EXPECT_EQ(U8(five.Sections[3].Text), "d");
  // A lone "@" is chosen for a number too, but marked as NotNumeric, and the number then shows as
  // in General.
  TFormatSections at(u"@");
  EXPECT_TRUE(at.GetSection(5).NotNumeric);
  TFormatSections comma(u"[>=1,5]0;0");
  EXPECT_EQ(comma.Sections[0].ConditionStart, 0);
  // A semicolon at the end opens a second section that is empty, so it counts.
  TFormatSections trailing(u"0;");
  EXPECT_EQ(trailing.Count, 2);
}

// A section without any placeholder for the value, such as "abc", falls back to General and its
// letters are not shown. The minus sign depends on the rounded result: -0.001 at two decimals is
// 0.00, while -0.006 is -0.01. An empty section shows nothing, whereas a value that no section
// takes shows the row of #.
TEST_F(NumberFormatTest, SectionRendering) {
  const TNumberFormatCase cases[] = {
      {0, "0.00;;", ""},
      {12, "\"Total: \"0", "Total: 12"},
      {3.5, "General\" units\"", "3.5 units"},
      {5, "abc", "5"},
      {-5, "abc", "-5"},
      {-0.001, "0.00", "0.00"},
      {-0.006, "0.00", "-0.01"},
      {5, "[>100]0;[<-100]0", "###################"},
      {-5, "[Red]0.00;[Blue]-0.00", "-5.00"},
      {-5, "0", "-5"},
      {-50, "[>=100]\"big\";0", "-50"},
      {5, "@", "5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;

  // The colour comes from the section that was chosen, as ARGB. The minus in "-5.00" is the
  // literal one of the second section, since the value's own sign was removed.
  auto r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(-5), u"[Red]0.00;[Blue]-0.00");
  EXPECT_TRUE(r.HasColor);
  EXPECT_EQ(r.Color, 0xFF0000FFu);
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(5), u"[Red]0.00;[Blue]-0.00");
  EXPECT_EQ(r.Color, 0xFFFF0000u);
  FakeWorkbook wb;
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(5), u"[COLOR10]0", &wb);
  EXPECT_TRUE(r.HasColor);
  EXPECT_EQ(r.Color, 0xFF00000Au);
  // A palette colour needs a workbook to look it up in. Without one the tag gives no colour, but
  // the number is still shown.
  r = TWbNumberFormat::FormatValueEx(TFormatValue::FromNumber(5), u"[COLOR10]0");
  EXPECT_FALSE(r.HasColor);
  EXPECT_EQ(U8(r.Text), "5");
}

// A "?" denominator looks for the closest fraction with that many digits: for 0.3 and one digit,
// 2/7 is off by 0.014 and 1/3 by 0.033. A fixed denominator only rounds the numerator and is not
// reduced: 0.3 in eighths is 2.4, so 1.3 shows 1 2/8, and 0.25 in hundredths shows 25/100. Blanks
// matter in the expected texts: in "2    " they stand for the space, the numerator, the slash and
// the denominator.
TEST_F(NumberFormatTest, Fractions) {
  const TNumberFormatCase cases[] = {
      {1.5, "# ?/?", "1 1/2"},
      {0.5, "# ?/?", " 1/2"},
      {-1.5, "# ?/?", "-1 1/2"},
      {1.5, "?/?", "3/2"},
      {0.3, "?/?", "2/7"},
      {0.1, "?/?", "1/9"},
      {0.3, "?\?/??", " 3/10"},
      {1.3, "# ?/8", "1 2/8"},
      {0.25, "# ?\?/100", " 25/100"},
      {1.25, "# ?/8 lb", "1 2/8 lb"},
      {3.14159265358979, "# ?\?/??", "3 14/99"},
      // A whole number keeps blanks for the slash and the denominator's placeholders (a fixed
      // denominator leaves none), so it lines up with the fractions around it.
      {2, "# ?/?", "2    "},
      {-1, "# ?\?/??", "-1      "},
      {1, "#\\ ?/2", "1   "},
      {1.99, "# ?\?/16", "2    "},
      // A number too small for the fraction shows "0" at the whole part's place.
      {0.00046, "# ?/?", "0    "},
      {0, "# ?/?", "0    "},
      {0.00046, "#\\ ?\?/100", "0    "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
  // A numerator that rounds up to the denominator moves into the whole part.
  EXPECT_EQ(NumberFormatFmt(1.97, "# ?/8").substr(0, 2), "2 ");
  EXPECT_EQ(NumberFormatFmt(2, "# ?/?").find('/'), std::string::npos);
  // Called directly with a largest denominator of 9: 8/9 is off by about 0.011 and 7/8 by 0.025,
  // so 8/9 wins.
  auto f = ContinuedFraction(0.9, 9);
  EXPECT_EQ(f.Numerator, 8);
  EXPECT_EQ(f.Denominator, 9);
}

// "mm" means minutes beside hours or seconds and the month elsewhere, so the same serial gives
// 00:00 for "mm:ss" and 03 for "mm". Brackets count elapsed time past a day: 1.5 days are 36
// hours. Parts left out are cut off, not rounded: 59 minutes 59.5 seconds under "[mm]" is 59. A
// shortfall of a tenth of a millisecond still counts as the full hour and gives 60, which absorbs
// the error of storing times as fractions of a day.
TEST_F(NumberFormatTest, DatesAndTimes) {
  const TNumberFormatCase cases[] = {
      {45000.75, "m/d/yyyy h:mm", "3/15/2023 18:00"},
      {45000.75, "h:mm AM/PM", "6:00 PM"},
      {45000.75, "hh:mm am/pm", "06:00 PM"},
      {45000.75, "d-mmm-yy", "15-Mar-23"},
      {45000.75, "mmmmm", "M"},
      {45000.75, "dddd", "Wednesday"},
      {45000.75, "yyyy-mm-dd", "2023-03-15"},
      {45000.75, "dd/mm/yyyy", "15/03/2023"},
      {45000.75, "mm:ss", "00:00"},
      {45000.75, "mm", "03"},
      {45000.5 + 5.0 / 1440, "h mm", "12 05"},
      {1.5, "[h]:mm:ss", "36:00:00"},
      {1.25 / 86400, "mm:ss.000", "00:01.250"},
      {1.0 / 24 - 0.0001 / 86400, "[mm]", "60"},
      {(59 * 60 + 59.5) / 86400, "[mm]", "59"},
      {-1, "m/d/yyyy", "###################"},
      {45000.75, "[$-F800]", "Wednesday, March 15, 2023"},
      {45000.75, "[$-F400]", "6:00:00 PM"},
      // Clock and elapsed times are rounded to the seconds they show.
      {1234.5678, "h:mm:ss", "13:37:38"},
      {(3600 - 0.4) / 86400, "[h]:mm:ss", "1:00:00"},
      {(3600 - 0.4) / 86400, "h:mm", "0:59"},
      // Elapsed counts past any integer keep their digits; a count that overflows the double cannot be shown.
      {1e20, "[h]", "2400000000000000000000"},
      {-1e20, "[hh]", "-2400000000000000000000"},
      {1e304, "[ss]", "###################"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
}

// "AM/PM" and "A/P" are no date or time token by themselves: a section made only of them (and of
// literals) shows the value in General.
TEST_F(NumberFormatTest, AnAmPmSectionAloneShowsGeneral) {
  // Adding an hour is enough to make it a time, so 0.75 under "h AM/PM" shows 6 PM. Colour and
  // locale tags do not count as tokens, and with the fallback to General the quoted "x" disappears
  // as well.
  const TNumberFormatCase cases[] = {
      {0.75, "AM/PM", "0.75"},        {0.75, "\"x\"AM/PM", "0.75"}, {1, "A/P", "1"},
      {0.25, "am/pm", "0.25"},        {2.5, "AM/PM;A/P", "2.5"},    {0.75, "h AM/PM", "6 PM"},
      {0.75, "[$-409]AM/PM", "0.75"}, {0.75, "AM/PM;@", "0.75"},    {0.75, "[Red]AM/PM", "0.75"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
}

// The system's long time rounds to the seconds it shows, as the other clock formats do.
TEST_F(NumberFormatTest, TheLongTimeRoundsToTheSecond) {
  const double t = 40293.589941516206;  // 14:09:30.946
  EXPECT_EQ(NumberFormatFmt(t, "h:mm:ss AM/PM"), "2:09:31 PM");
  EXPECT_EQ(NumberFormatFmt(t, "[$-F400]"), "2:09:31 PM");
  EXPECT_EQ(NumberFormatFmt(t, "[$-F400]h:mm:ss AM/PM"), "2:09:31 PM");
  // The settings are changed on a copy and take effect only once they are installed; the fixture
  // restores en-US after the test.
  auto fs = rtl::TFormatSettings::EnUS();
  fs.LongTimeFormat = u"HH:mm";  // no seconds shown: the minutes are not rounded up
  rtl::SetUserFormatSettings(fs);
  // The value is 12:59:59.6. Rounded to the second it would read 13:00, so this checks that
  // rounding depends on whether the pattern shows seconds.
  EXPECT_EQ(NumberFormatFmt(40293.5 + (3600 - 0.4) / 86400, "[$-F400]"), "12:59");
}

// Serials before 1900-03-01 in the 1900 date system: a serial below 60 is one day later than the days
// counted from 1899-12-30, so 0 is 1899-12-31, 1 is 1900-01-01 and 59 and 60 are both 1900-02-28; day
// and month names are those of that date.
TEST_F(NumberFormatTest, SerialsBeforeMarch1900) {
  // The shift touches the date only: serial 0 under "h:mm:ss" and "[h]:mm" is still zero. The rows
  // for 59, 60 and 61 pin the place where the two ways of counting meet, with no serial showing a
  // 29 February.
  const TNumberFormatCase cases[] = {
      {0, "m/d/yyyy", "12/31/1899"}, {0.5, "m/d/yyyy h:mm", "12/31/1899 12:00"},
      {0, "d-mmm-yy", "31-Dec-99"},  {0, "mmmm d, yyyy", "December 31, 1899"},
      {0, "dddd", "Sunday"},         {0, "h:mm:ss", "0:00:00"},
      {0, "[h]:mm", "0:00"},         {1, "m/d/yyyy", "1/1/1900"},
      {1, "dddd", "Monday"},         {31, "ddd d-mmm", "Wed 31-Jan"},
      {59, "m/d/yyyy", "2/28/1900"}, {60, "m/d/yyyy", "2/28/1900"},
      {60, "dddd", "Wednesday"},     {61, "m/d/yyyy", "3/1/1900"},
      {61, "dddd", "Thursday"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
}

TEST_F(NumberFormatTest, ValuesThatRoundToZeroShowAsZero) {
  EXPECT_EQ(NumberFormatFmt(0, "##0.0E+0"), "0.0E+0");
  // The value rounds to 0.00 and "#" writes no digit for a zero, so only the decimal point is
  // left.
  EXPECT_EQ(NumberFormatFmt(0.001234, "#.##"), ".");
  EXPECT_EQ(NumberFormatFmt(0.001234, "0.0#"), "0.0");
  EXPECT_EQ(NumberFormatFmt(0.001234, "0.0000"), "0.0012");
  // In eighths the value is about 0.01 and rounds to nothing. The 0 goes to the whole part,
  // followed by blanks for the space, the numerator and the slash; the fixed 8 leaves none.
  EXPECT_EQ(NumberFormatFmt(0.001234, "# ?/8"), "0   ");
}

// The seconds are rounded as a whole at the decimals shown, before they are split into fields.
// Otherwise 0.9996 would read 00.000 or 00.1000, and 59.9996 would read 60.00 without moving into
// the minutes.
TEST_F(NumberFormatTest, FractionsOfASecondCarryIntoTheSeconds) {
  EXPECT_EQ(NumberFormatFmt(0.9996 / 86400, "ss.000"), "01.000");
  EXPECT_EQ(NumberFormatFmt(59.9996 / 86400, "mm:ss.00"), "01:00.00");
}

TEST_F(NumberFormatTest, Dates1904ShowNegativeSerials) {
  FakeWorkbook wb;
  wb.dates1904 = true;
  // Serial 0 is 1904-01-01 here. A negative serial shows the date of its absolute value with a
  // minus in front, so -1 is the second of January; in the 1900 system the same value gives the
  // row of #.
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(-1), u"m/d/yyyy", &wb)), "-1/2/1904");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(0), u"m/d/yyyy", &wb)), "1/1/1904");
}

TEST_F(NumberFormatTest, LocaleBracketsAndDigits) {
  // The tag supplies the currency sign, but the separators stay those of the user settings despite
  // its German locale. The expected text is split in two because a "1" right after \xAC would be
  // read as part of the hex escape.
  EXPECT_EQ(NumberFormatFmt(1234.5, "[$\xE2\x82\xAC-407]#,##0.00"),
            "\xE2\x82\xAC"
            "1,234.50");
  EXPECT_EQ(NumberFormatFmt(45000.75, "[$-409]mmmm"), "March");
  // Month names, unlike separators, do follow the locale of the tag.
  EXPECT_EQ(NumberFormatFmt(45000.75, "[$-407]mmmm"), "M\xC3\xA4rz");
  // Without a dash the whole bracket is the currency text.
  EXPECT_EQ(NumberFormatFmt(5, "[$USD]0"), "USD5");
  // The upper digits of a locale tag can also change the digits themselves, so 12 comes out in
  // other numerals, one for one.
  EXPECT_EQ(NumberFormatFmt(12, "[$-D00041E]0"), "\xE0\xB9\x91\xE0\xB9\x92");
  EXPECT_EQ(NumberFormatFmt(12, "[$-2000000]0"), "\xD9\xA1\xD9\xA2");
  EXPECT_EQ(U8(LcidToCultureName(0x409)), "en-US");
  EXPECT_EQ(U8(LcidToCultureName(0x0C0A)), "es-ES");
  // An unknown locale number gives an empty name, not a default culture.
  EXPECT_EQ(LcidToCultureName(0x9999), u"");
}

// "[$-F800]" and "[$-F400]" stand for the system's long date and long time: the section shows the
// long date or long time pattern of the format settings and the rest of the section is not read. Other
// locale tags only choose the names and patterns of their locale.
TEST_F(NumberFormatTest, SystemDateAndTimeTags) {
  // The row with "h:mm" shows that the rest of the section is ignored, since the seconds and the
  // PM come from the settings. The tag is accepted in lower case, and a serial past the last date
  // still gives the row of #.
  const TNumberFormatCase cases[] = {
      {45000.75, "[$-F400]h:mm:ss AM/PM", "6:00:00 PM"},
      {45000.75, "[$-F400]h:mm", "6:00:00 PM"},
      {45000.75, "[$-f400]", "6:00:00 PM"},
      {0.25, "[$-F400]h:mm:ss AM/PM", "6:00:00 AM"},
      {45000.75, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "Wednesday, March 15, 2023"},
      {45000.75, "[$-409]h:mm:ss AM/PM", "6:00:00 PM"},
      {45000.75, "[$-409]mmmm d, yyyy", "March 15, 2023"},
      {45000.75, "[$-407]dddd", "Mittwoch"},
      {3e6, "[$-F400]h:mm:ss AM/PM", "###################"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.format << " with " << c.value;
  auto fs = rtl::TFormatSettings::EnUS();
  // With a 24-hour system pattern the same format shows 18:00:00, although its own text asks for
  // AM/PM.
  fs.LongTimeFormat = u"HH:mm:ss";
  rtl::SetUserFormatSettings(fs);
  EXPECT_EQ(NumberFormatFmt(45000.75, "[$-F400]h:mm:ss AM/PM"), "18:00:00");
}

TEST_F(NumberFormatTest, LocalDefaultDateFormats) {
  EXPECT_EQ(U8(GetLocalShortDateFormat()), "m/d/yyyy");
  EXPECT_EQ(U8(GetLocalShortDateTimeFormat()), "m/d/yyyy h:mm");
  auto fs = rtl::TFormatSettings::EnUS();
  // The system pattern is turned into a number format: the month letters become lower case and the
  // dots are escaped, so that they are literals and not decimal points. The time part is reduced
  // to hours and minutes, so HH:mm:ss gives hh:mm.
  fs.ShortDateFormat = u"dd.MM.yyyy";
  fs.LongTimeFormat = u"HH:mm:ss";
  rtl::SetUserFormatSettings(fs);
  EXPECT_EQ(U8(GetLocalShortDateFormat()), "dd\\.mm\\.yyyy");
  EXPECT_EQ(U8(GetLocalShortDateTimeFormat()), "dd\\.mm\\.yyyy hh:mm");
  fs.ShortDateFormat = u"yyyy-MM-dd";
  // The settings are read on each call, so the new pattern shows at once.
  rtl::SetUserFormatSettings(fs);
  EXPECT_EQ(U8(GetLocalShortDateFormat()), "yyyy\\-mm\\-dd");
}

TEST_F(NumberFormatTest, GeneralFormat) {
  // A whole number of eleven digits still fits and is shown in full, while one of twelve changes
  // to scientific notation with six significant digits. An empty format behaves as General.
  const TNumberFormatCase cases[] = {
      {987654321012.0, "General", "9.87654E+11"},
      {98765432101.0, "General", "98765432101"},
      {0.0001, "General", "0.0001"},
      {0.00009876, "General", "9.876E-05"},
      // Fixed notation from a decimal exponent of -3 on (0.0001 to 0.000999...), scientific below it.
      {0.00001, "General", "1E-05"},
      {-0.00001, "General", "-1E-05"},
      {0.000123456789012, "General", "0.000123456789"},
      {0.1234567890123, "General", "0.123456789"},
      {12345678901.5, "General", "12345678902"},
      {7654321.987654, "General", "7654321.988"},
      {-2.5, "General", "-2.5"},
      {0, "", "0"},
      {1e20, "", "1E+20"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.value;
  EXPECT_EQ(U8(FormatGeneralNumberText(std::nan(""))), "#NUM!");
}

// General shows ten significant digits of the binary value, rounded once: rounding carries through
// nines into the exponent, and a value near a tie between two ten-digit numbers goes to the side its
// binary value lies on.
TEST_F(NumberFormatTest, GeneralRoundsTheBinaryValueOnce) {
  // An exact tie goes to the even digit: 1234567890.5 stays at ...890 and 1234567891.5 goes up to
  // ...892. For 9999999999.5 the carry runs through all ten nines and gives 1E+10.
  const TNumberFormatCase cases[] = {
      {9999999999.5, "General", "1E+10"},
      {0.99999999996, "General", "1"},
      {1.00000000005, "General", "1"},
      {2.0000000005, "General", "2.000000001"},
      {1234567890.5, "General", "1234567890"},
      {1234567891.5, "General", "1234567892"},
      {0.30000000000000004, "General", "0.3"},
      {123456.78905, "General", "123456.7891"},
      {99999.999995, "General", "100000"},
      {0.00099999999995, "General", "0.001"},
      {-7.77777777777, "General", "-7.777777778"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberFormatFmt(c.value, c.format), c.expected) << c.value;
  // A sweep against the C library's ten-digit rounding of the same values.
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  // The seed is fixed, so each run tests the same values and a failure can be repeated.
  for (int i = 0; i < 20000; ++i) {
    // The multiplication wraps modulo 2^64, which is well defined for unsigned integers. Shifting
    // right by 11 leaves 53 bits, as many as a double holds exactly.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // Odd steps: values of at most 15 digits with up to six decimals; even steps: full-precision ones.
    const double x = i % 2 ? static_cast<double>((seed >> 11) % 100000000000000ULL) / std::pow(10.0, i % 7)
                           : std::ldexp(static_cast<double>(seed >> 11), -53) * std::pow(10.0, i % 6);
    // Values outside this range are skipped: General may switch to scientific notation there and
    // show fewer than ten digits, so the comparison would not hold.
    if (x < 1e-3 || x >= 1e10) continue;
    char expected[40];
    // One digit before the point and nine after it make ten significant digits.
    std::snprintf(expected, sizeof expected, "%.9e", x);
    const std::string shown = U8(FormatGeneralNumberText(x));
    // Both texts are read back as numbers, so a difference in notation such as 0.5 against
    // 5.000000000e-01 does not count.
    ASSERT_EQ(std::strtod(shown.c_str(), nullptr), std::strtod(expected, nullptr))
        << shown << " " << expected;
  }
}

TEST_F(NumberFormatTest, ValueKinds) {
  // Booleans and errors have texts of their own, and a numeric format does not change them.
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromBoolean(true), u"0.00")), "TRUE");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromError(15), u"0.00")), "#VALUE!");
  // Text goes to the section with "@" even when it is not the fourth, and literals around the "@"
  // are added to it.
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromString(u"abc"), u"0;@")), "abc");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromString(u"abc"), u"0;0;0;\"<\"@\">\"")),
            "<abc>");
  // The flag marks a string that carries formatting runs. They can be kept only while the text is
  // unchanged; the literal "x" of the second format would shift them, so KeptRuns is false there.
  auto kept = TWbNumberFormat::FormatValueEx(TFormatValue::FromString(u"abc", true), u"General");
  EXPECT_TRUE(kept.KeptRuns);
  kept = TWbNumberFormat::FormatValueEx(TFormatValue::FromString(u"abc", true), u"0;0;0;\"x\"@");
  EXPECT_FALSE(kept.KeptRuns);
  EXPECT_EQ(U8(kept.Text), "xabc");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromDateTime(45000), u"d-mmm-yy")), "15-Mar-23");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(0.5), u"0%")), "50%");
  FakeWorkbook wb;
  // Hiding zeros is a workbook setting that wins over the format, even one that asks for 0.00.
  wb.hideZero = true;
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(0), u"0.00", &wb)), "");
  wb.hideZero = false;
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(0), u"0.00", &wb)), "0.00");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TFormatValue::FromNumber(INFINITY), u"0.00")), "#NUM!");
}

TEST_F(NumberFormatTest, IsDateTimeFormat) {
  EXPECT_TRUE(TWbNumberFormat::IsDateTimeFormat(u"m/d/yyyy"));
  EXPECT_TRUE(TWbNumberFormat::IsDateTimeFormat(u"h:mm"));
  // The system date tag counts as a date although no date letter follows it.
  EXPECT_TRUE(TWbNumberFormat::IsDateTimeFormat(u"[$-F800]"));
  EXPECT_FALSE(TWbNumberFormat::IsDateTimeFormat(u"0.00"));
  EXPECT_FALSE(TWbNumberFormat::IsDateTimeFormat(u"@"));
  EXPECT_FALSE(TWbNumberFormat::IsDateTimeFormat(u"0;0;\"none\""));
}

// These formats break off inside a bracket, a quote, an escape, a fill, a gap or an exponent, or
// hold a zero denominator or an oversized number. Only the absence of an exception is checked; the
// text they give is left open.
TEST_F(NumberFormatTest, HostileFormatsNeverThrow) {
  const char* formats[] = {"[",
                           "[$",
                           "[$-",
                           "[$-zz]0",
                           "\"",
                           "\\",
                           "*",
                           "_",
                           "0.0E",
                           "E+",
                           "[h",
                           "[>",
                           "#,##0,,,,,,,",
                           "0/",
                           "?/0",
                           "# /",
                           "[COLOR999]0",
                           "[$-FFFFFFFF]0",
                           "0000000000000000000000.00000000000000000000"};
  for (const char* f : formats) {
    // Besides zero and a negative number these are values near both ends of the double's range,
    // and a serial with a time part for the formats that contain date tokens.
    for (double x : {0.0, -1.5, 1e308, 1e-308, 45000.5}) {
      EXPECT_NO_THROW(NumberFormatFmt(x, f)) << f;
    }
  }
}

TEST_F(NumberFormatTest, CellValues) {
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TCellValue::FromNumber(1234.5), u"#,##0.00")), "1,234.50");
  // A formula cell is shown by its stored result, here 0.5, and not by the text of the formula.
  TFormula f = TFormula::Create(u"=A1/2", TSingleFormulaValue::FromNumber(0.5), TFormulaSpan());
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TCellValue::FromFormula(f), u"0%")), "50%");
  EXPECT_EQ(U8(TWbNumberFormat::FormatValue(TCellValue::FromBoolean(false), u"0.00")), "FALSE");
  TUIColor color = TUIColor::Empty();
  // The colour is returned through the last argument, next to the rich text. The second section is
  // there for negatives, so the 2 appears without a sign and in blue.
  auto rich = TWbNumberFormat::FormatValueRich(TCellValue::FromNumber(-2), u"[Red]0;[Blue]0", color);
  EXPECT_EQ(U8(rich.Text()), "2");
  EXPECT_EQ(color.Value, 0xFF0000FF);
  // The colour is cleared first, so that the blue of the previous call cannot be mistaken for the
  // result of a format that names no colour.
  color = TUIColor::Empty();
  TWbNumberFormat::FormatValueRich(TCellValue::FromNumber(2), u"0", color);
  EXPECT_TRUE(color.IsEmpty());
}
