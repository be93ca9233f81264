// The number-format renderer over a table of formats and values.
#include "xls_compact/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"

namespace xls_compact {
namespace {

// One row of the table: a format, a value and everything one render call hands back for them, the
// text, the colour and both flags. The rows are filled in by position, so a new or moved field
// means changing each row of the table.
struct TNumberFormatCase {
  const char16_t* Format;
  // The kind of value matters as well as its number. A plain number of -1 under "d-mmm" shows
  // 29-Dec, counted back from day 0, while a date of -1 under "yyyy-mm-dd" shows a run of # signs.
  rtl::Variant Value;
  // A run of # signs is the expected text where the format cannot show the value: a negative date,
  // or a number such as 5 under "[<0]0", whose only section has a condition that the number fails.
  const char16_t* Shown;
  // Red sits in the low byte: [Red] gives 0x0000FF and [Blue] gives 0xFF0000. A colour counts only
  // when its own section is used, so 5 under "0.00;[Red]-0.00" leaves the starting colour as it
  // was.
  uint32_t Color;  // the colour after rendering, starting from 0x123456
  // The flag follows how the format's letters are read, not how the result looks. Under "mm:ss",
  // 45000.5 shows 03:00, where 03 is the month of March and 00 the seconds, so both flags are
  // expected. Elapsed forms such as "[h]:mm" expect the time flag alone.
  bool HasDate;
  bool HasTime;
};

// A colour that no row's format produces. If it is still there after a call, the renderer left the
// caller's colour alone; starting from 0 could not tell that apart from a renderer that writes
// black.
constexpr uint32_t kStart = 0x123456;

using tess_test::U8;

// Shared by two tests: one checks each row against its expected result, the other mixes the rows'
// formats and values freely. A row added here therefore widens both.
const std::vector<TNumberFormatCase>& Table() {
  // Built on the first call and kept for the whole run, so references to the rows stay valid.
  // Worked examples: 2.675 days under "[mm]" is 2.675 * 1440 = 3852 minutes; 0.3 under "# ?/?" is
  // 2/7, the closest fraction with a one-digit denominator; 1.97 under "# ?/8" rounds to 8/8 and
  // carries to 2. In "?\?/" one question mark is escaped because two of them followed by a slash
  // form the trigraph for a backslash.
  static const std::vector<TNumberFormatCase> cases = {
      // The chosen section's own minus sign and its colour.
      {u"0.00;[Red]-0.00", rtl::Variant::FromDouble(-5), u"-5.00", 0x0000FF, false, false},
      {u"0.00;[Red]-0.00", rtl::Variant::FromDouble(5), u"5.00", kStart, false, false},
      // Zero and the sections.
      {u"0;0", rtl::Variant::FromDouble(0), u"0", kStart, false, false},
      {u"0;0;", rtl::Variant::FromDouble(0), u"", kStart, false, false},
      {u"0;0;\"z\"0;@", rtl::Variant::FromDouble(0), u"z0", kStart, false, false},
      {u"[<0]0", rtl::Variant::FromDouble(5), u"###################", kStart, false, false},
      {u"[>=100][Blue]0;0.0", rtl::Variant::FromDouble(150), u"150", kStart, false, false},
      {u"[>=100]0;0.0", rtl::Variant::FromDouble(7), u"7.0", kStart, false, false},
      // Elapsed times.
      {u"[h]:mm", rtl::Variant::FromDouble(1.5), u"36:00", kStart, false, true},
      {u"[mm]", rtl::Variant::FromDouble(0.5), u"720", kStart, false, true},
      {u"[h]", rtl::Variant::FromDouble(2), u"48", kStart, false, true},
      {u"[ss]", rtl::Variant::FromDouble(1.0 / 1440), u"60", kStart, false, true},
      // Dates and times.
      {u"h:mm AM/PM", rtl::Variant::FromDouble(14.0 / 24 + 5.0 / 1440), u"14:05 PM", kStart, true, true},
      {u"h:mmAM/PM", rtl::Variant::FromDouble(14.0 / 24 + 5.0 / 1440), u"2:05PM", kStart, true, true},
      {u"mm:ss", rtl::Variant::FromDouble(45000.5), u"03:00", kStart, true, true},
      {u"yyyy-mm-dd", rtl::Variant::FromDouble(45000), u"2023-03-15", kStart, true, false},
      {u"d/m/yyyy", rtl::Variant::FromDouble(45000), u"15/3/2023", kStart, true, false},
      {u"yyyy-mm-dd", rtl::Variant::FromDate(-1), u"###################", kStart, false, false},
      // Numbers.
      {u"#,##0,", rtl::Variant::FromDouble(1234567), u"1,234,567", kStart, false, false},
      {u"0%", rtl::Variant::FromDouble(0.25), u"25%", kStart, false, false},
      {u"0.00%", rtl::Variant::FromDouble(0.125), u"12.50%", kStart, false, false},
      {u"0.00E+00", rtl::Variant::FromDouble(1000), u"1.00E+03", kStart, false, false},
      {u"#,##0.00", rtl::Variant::FromDouble(5678.5), u"5,678.50", kStart, false, false},
      {u"$#,##0.00_);[Red]\\($#,##0.00\\)", rtl::Variant::FromDouble(-5678.5), u"($5,678.50)", 0x0000FF,
       false, false},
      {u"\"$U\"\\ #,##0", rtl::Variant::FromDouble(1234), u"$U 1,234", kStart, false, false},
      {u"General", rtl::Variant::FromDouble(0.1 + 0.2), u"0.3", kStart, false, false},
      {u"[Red]General", rtl::Variant::FromDouble(2.5), u"2.5", 0x0000FF, false, false},
      // Fractions: the whole part, the nearest fraction within the denominator's places ("?" a blank
      // where no digit stands), blanks for a fraction of 0, a fraction of 1 carried into the whole part.
      {u"# ?/?", rtl::Variant::FromDouble(0.5), u" 1/2", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(-0.5), u"- 1/2", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(-1234.5), u"-1234 1/2", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(1), u"1    ", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(0), u"0    ", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(0.3), u" 2/7", kStart, false, false},
      {u"# ?/?", rtl::Variant::FromDouble(99999.999), u"100000    ", kStart, false, false},
      {u"# ?\?/??", rtl::Variant::FromDouble(2.675), u"2 27/40", kStart, false, false},
      {u"# ?\?/??", rtl::Variant::FromDouble(-0.5), u"-  1/2 ", kStart, false, false},
      {u"?/?", rtl::Variant::FromDouble(1.5), u"3/2", kStart, false, false},
      {u"# ?/8", rtl::Variant::FromDouble(1.25), u"1 2/8", kStart, false, false},
      {u"# ?/8", rtl::Variant::FromDouble(1.97), u"2    ", kStart, false, false},
      {u"# ?\?/100", rtl::Variant::FromDouble(0.25), u" 25/100", kStart, false, false},
      {u"0.0;(# ?/?)", rtl::Variant::FromDouble(-1.5), u"(1 1/2)", kStart, false, false},
      // Characters between date parts that the number rules read show as they stand, whatever the sign.
      {u"d-mmm", rtl::Variant::FromDouble(-1), u"29-Dec", kStart, true, false},
      {u"dddd, mmmm d, yyyy", rtl::Variant::FromDouble(45000), u"Wednesday, March 15, 2023", kStart, true,
       false},
      // A section holding "@" is for texts: a negative number keeps the first section and its sign.
      {u"0.00;@", rtl::Variant::FromDouble(-0.5), u"-0.50", kStart, false, false},
      {u"0.00;@", rtl::Variant::FromString(u"abc"), u"abc", kStart, false, false},
      {u"0;\\@0;@", rtl::Variant::FromDouble(-2), u"@2", kStart, false, false},
      // Elapsed times and fractions of a second are read to the millisecond.
      {u"[mm]", rtl::Variant::FromDouble(2.675), u"3852", kStart, false, true},
      {u"[ss]", rtl::Variant::FromDouble(-2.675), u"-231120", kStart, false, true},
      {u"mm:ss.0", rtl::Variant::FromDouble(0.5), u"12:00.0", kStart, true, true},
      {u"h:mm:ss.00", rtl::Variant::FromDouble(0.5 + 1.5 / 86400), u"12:00:01.50", kStart, false, true},
      // A character of code 255 and above: plain text unless escaped, quoted or in a currency tag.
      {u"#,##0 \u20AC", rtl::Variant::FromDouble(12), u"12", kStart, false, false},
      {u"#,##0 \\\u20AC", rtl::Variant::FromDouble(12), u"12 \u20AC", kStart, false, false},
      {u"#,##0 \"\u20AC\"", rtl::Variant::FromDouble(12), u"12 \u20AC", kStart, false, false},
      {u"[$\u20AC-407] #,##0", rtl::Variant::FromDouble(12), u"\u20AC 12", kStart, false, false},
      // Texts.
      {u"@", rtl::Variant::FromString(u"abc"), u"abc", kStart, false, false},
      {u"\"Name: \"@", rtl::Variant::FromString(u"abc"), u"Name: abc", kStart, false, false},
      {u"0;0;0;\"x\"@", rtl::Variant::FromString(u"abc"), u"xabc", kStart, false, false},
      {u"0.00", rtl::Variant::FromString(u"abc"), u"abc", kStart, false, false},
      {u"[Blue]", rtl::Variant::FromString(u"abc"), u"abc", 0xFF0000, false, false},
      {u"[Blue]0", rtl::Variant::FromString(u"abc"), u"abc", kStart, false, false},
      // Booleans and empty values.
      {u"0.00", rtl::Variant::FromBoolean(true), u"TRUE", kStart, false, false},
      {u"0.00", rtl::Variant::FromBoolean(false), u"FALSE", kStart, false, false},
      {u"0.00", rtl::Variant(), u"", kStart, false, false},
      {u"", rtl::Variant::FromDouble(1.5), u"1.5", kStart, false, false},
  };
  return cases;
}

TEST(NumberFormat, RendersTheTable) {
  for (const TNumberFormatCase& c : Table()) {
    uint32_t color = kStart;
    // Both flags start true although many rows expect false, so the renderer has to clear them
    // itself; a flag it merely left alone would fail those rows.
    bool hasDate = true, hasTime = true;
    const std::u16string shown = RenderCellValue(c.Value, c.Format, false, color, hasDate, hasTime);
    // The trace names the format only. Several rows share one, "# ?/?" for instance, and then the
    // expected text in the failure message tells which row it was.
    SCOPED_TRACE(U8(c.Format));
    EXPECT_EQ(U8(shown), U8(c.Shown));
    EXPECT_EQ(color, c.Color);
    EXPECT_EQ(hasDate, c.HasDate);
    EXPECT_EQ(hasTime, c.HasTime);
  }
}

TEST(NumberFormat, DatesOf1904AreFourYearsLater) {
  uint32_t color = 0;
  // Day 0 is 1904-01-01 in this date system. In the other one the same day has the number 1462,
  // four years of days with one leap day on top of the 1899-12-30 start.
  EXPECT_EQ(U8(FormatCellValueText(rtl::Variant::FromDouble(0), u"yyyy-mm-dd", true, color)), "1904-01-01");
}

// The F800 and F400 tags make the renderer take the long date or long time format from the
// settings passed in and drop the pattern written after the tag. The settings here differ from
// those patterns on purpose, so the results show which one was used.
TEST(NumberFormat, LongDateAndTimeTags) {
  rtl::TFormatSettings fs = rtl::TFormatSettings::EnUS();
  fs.LongDateFormat = u"yyyy mmmm d";
  fs.LongTimeFormat = u"hh:nn";
  uint32_t color = 7;
  bool hasDate = false, hasTime = false;
  // The weekday that "dddd" would give, Wednesday, must not appear: the text comes from
  // LongDateFormat alone.
  EXPECT_EQ(U8(RenderCellValue(rtl::Variant::FromDouble(45000.25), u"[$-F800]dddd", false, color, hasDate,
                               hasTime, &fs)),
            "2023 March 15");
  EXPECT_TRUE(hasDate);
  // The fraction .25 is a quarter of a day, six hours. The leading zero comes from "hh" in
  // LongTimeFormat; the "h:mm" after the tag would give 6:00.
  EXPECT_EQ(U8(RenderCellValue(rtl::Variant::FromDouble(45000.25), u"[$-F400]h:mm", false, color, hasDate,
                               hasTime, &fs)),
            "06:00");
  EXPECT_TRUE(hasTime);
  // Checked after both calls, so neither tag may touch the colour.
  EXPECT_EQ(color, 7u);
}

TEST(NumberFormat, FormatHasDateOrTime) {
  const struct {
    const char16_t* Format;
    bool Date, Time;
  } cases[] = {{u"0.00", false, false},     {u"d/m/yyyy", true, false}, {u"h:mm", false, true},
               {u"[h]:mm:ss", false, true}, {u"General", false, false}, {u"@", false, false}};
  for (const auto& c : cases) {
    bool d = false, t = false;
    // The return value must be true exactly when at least one flag is. No value is passed, so the
    // answer rests on the format text alone: "m" counts as a month in "d/m/yyyy" and as minutes in
    // "h:mm".
    EXPECT_EQ(FormatHasDateOrTime(c.Format, d, t), c.Date || c.Time) << U8(c.Format);
    EXPECT_EQ(d, c.Date) << U8(c.Format);
    EXPECT_EQ(t, c.Time) << U8(c.Format);
  }
}

// A compiled format shows what the format text shows: every format of the tables above, with the
// values of the table and a spread of numbers, dates, texts and Booleans around their edges.
TEST(NumberFormat, CompiledFormatsShowWhatTheTextShows) {
  // Besides common formats the list holds broken or cut-off ones, such as a lone "[", a lone quote
  // and "?/". No expected text is written down for them; the two ways of rendering only have to
  // agree.
  std::vector<std::u16string> formats = {u"General",
                                         u"0",
                                         u"0.00",
                                         u"#,##0",
                                         u"#,##0.00",
                                         u"0%",
                                         u"0.00%",
                                         u"0.00E+00",
                                         u"##0.0E+0",
                                         u"# ?/?",
                                         u"# ?\?/??",
                                         u"mm-dd-yy",
                                         u"d-mmm-yy",
                                         u"d-mmm",
                                         u"mmm-yy",
                                         u"h:mm AM/PM",
                                         u"h:mm:ss AM/PM",
                                         u"h:mm",
                                         u"h:mm:ss",
                                         u"m/d/yy h:mm",
                                         u"[h]:mm:ss",
                                         u"mm:ss.0",
                                         u"@",
                                         u"[$-F800]dddd, mmmm dd, yyyy",
                                         u"[$-F400]h:mm:ss AM/PM",
                                         u"[Red][<=100]0;[Blue][>100]0.0",
                                         u"0;-0;;@",
                                         u"\"x\"0\"y\"",
                                         u"[=1]\"one\";[=2]\"two\";\"many\"",
                                         u"[Green]#,##0;[Red]-#,##0",
                                         u"",
                                         u"[h]",
                                         u"[mm]:ss",
                                         u"0.0_);(0.0)",
                                         u"* #,##0",
                                         u"[Magenta]@",
                                         u"?",
                                         u"[",
                                         u"\"",
                                         u"# ?/8 \"lb\"",
                                         u"?/",
                                         u"#/#",
                                         u"0 0/0",
                                         u"# ?/?;(# ?/?)",
                                         u"mm:ss.000",
                                         u"[h]:mm:ss.00",
                                         u"d-mmm-yy;@"};
  // One value of each kind apart from plain doubles, which the loop below adds. The negative date
  // reaches the case where a date cannot be shown.
  std::vector<rtl::Variant> values = {rtl::Variant(),
                                      rtl::Variant::FromString(u"text"),
                                      rtl::Variant::FromBoolean(true),
                                      rtl::Variant::FromDate(45000.75),
                                      rtl::Variant::FromDate(-3),
                                      rtl::Variant::FromInteger(7)};
  // Several numbers sit on the edges of the formats above: 100, 100.5 and 101 lie around the
  // [<=100] and [>100] conditions, and 1 and 2 meet [=1] and [=2]. 45000.999999 is about 86
  // milliseconds before midnight, where rounding the seconds could carry into the next day.
  for (double x : {0.0,
                   -0.0,
                   1.0,
                   -1.0,
                   0.5,
                   -0.5,
                   2.0,
                   100.0,
                   100.5,
                   101.0,
                   1234.5678,
                   -1234.5678,
                   1e-5,
                   -1e-5,
                   0.1 + 0.2,
                   1.0 / 3,
                   123456789012345.0,
                   1e15,
                   1e16,
                   -1e20,
                   1e-300,
                   45000.999999,
                   1e300,
                   2.5e-4,
                   0.0001,
                   0.001,
                   999999999999999.9,
                   12345678.9,
                   0.000123456789012345}) {
    values.push_back(rtl::Variant::FromDouble(x));
  }
  // Formats and values go into separate lists, so each format of the table also meets the values
  // of all other rows, not just its own.
  for (const TNumberFormatCase& c : Table()) {
    formats.push_back(c.Format);
    values.push_back(c.Value);
  }
  for (const std::u16string& f : formats) {
    // Compiled once and then used for every value in both date systems, so anything one Render
    // call left behind would show up in a later comparison.
    const TCompiledCellFormat compiled(f);
    EXPECT_EQ(compiled.Format(), f);
    for (const rtl::Variant& v : values) {
      for (bool dates1904 : {false, true}) {
        // Both colours start equal, so they also match when neither way of rendering sets one.
        uint32_t colorA = kStart, colorB = kStart;
        // The flags start out opposite for the two calls. If both calls left a flag unwritten, the
        // values would still differ and the comparison would fail.
        bool dateA = true, timeA = true, dateB = false, timeB = false;
        const std::u16string a = RenderCellValue(v, f, dates1904, colorA, dateA, timeA);
        const std::u16string b = compiled.Render(v, dates1904, colorB, dateB, timeB);
        SCOPED_TRACE(U8(f) + " <- " + U8(rtl::VarToStr(v)));
        EXPECT_EQ(U8(b), U8(a));
        EXPECT_EQ(colorB, colorA);
        EXPECT_EQ(dateB, dateA);
        EXPECT_EQ(timeB, timeA);
      }
    }
  }
}

// The General text written with to_chars is FloatToStr's, digit for digit, for every magnitude.
TEST(NumberFormat, PlainNumberIsFloatToStr) {
  // Chosen edges: both zeros, the smallest and largest positive doubles, numbers next to 1e-4 and
  // 1e15, and sums or quotients with no short exact decimal form.
  std::vector<double> xs = {0.0,
                            -0.0,
                            1,
                            -1,
                            0.1,
                            0.5,
                            1e-3,
                            1e-4,
                            9.99999999999999e-5,
                            1e14,
                            1e15,
                            999999999999999.0,
                            1e16,
                            123456789012345678.0,
                            5e-324,
                            1.7976931348623157e308,
                            0.1 + 0.2,
                            1.0 / 3,
                            -2.0 / 3,
                            45000.25};
  // A fixed seed gives the same numbers on every run, so a failure can be repeated. The
  // multiplication below wraps modulo 2^64, which is well defined for unsigned integers.
  uint64_t seed = 12345;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift leaves 53 bits, as many as a double holds exactly, and the divisor is 2^53, so the
    // result lies in [0, 1).
    const double mantissa = static_cast<double>(seed >> 11) / 9007199254740992.0;
    // The remainder is 0 to 40, which makes the exponent -20 to 20.
    const int exponent = static_cast<int>((seed >> 3) % 41) - 20;
    xs.push_back((seed & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent));
  }
  // Whole numbers of tenths to ten-thousandths, as cells mostly hold them, up to fifteen digits.
  for (int i = 0; i < 20000; ++i) {
    // Carries on the sequence of the first loop, so changing that loop's count changes these
    // numbers too.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const int k = static_cast<int>((seed >> 5) % 5);
    // Odd rounds stay below a million, even rounds below 10^15. Both limits are under 2^53, so the
    // conversion to double is exact.
    const auto m = static_cast<double>((seed >> 12) % (i % 2 ? 1000000ULL : 1000000000000000ULL));
    // With k = 2, m = 1234567 becomes 12345.67. Dividing by a whole power of ten rounds once and
    // gives the double nearest to that decimal; multiplying by 0.01 would bring in a second
    // rounding error.
    xs.push_back((seed & 1 ? -1 : 1) * m / std::pow(10.0, k));
  }
  for (double x : xs) {
    // Text already in the string must survive, since the function appends; the expected value
    // below therefore starts with the same prefix.
    std::u16string out = u"pre";
    AppendPlainNumber(x, out);
    // Stops at the first mismatch, because one mistake could otherwise be reported for thousands
    // of the roughly 40,000 numbers.
    ASSERT_EQ(U8(out), "pre" + U8(rtl::FloatToStr(x))) << x;
  }
}

}  // namespace
}  // namespace xls_compact
