/*
 * Pins the conversions between UTF-16 text and numbers, dates and times, mostly through tables of
 * input and expected result. Small helpers format with the invariant settings and convert to
 * UTF-8, so that expected values are plain literals. Tests that need other separators or field
 * orders change a local copy of the en-US settings and pass it in, which leaves shared settings
 * alone. Dates are day counts with the time of day as the fraction; 45000 is 15 March 2023 and is
 * the usual sample.
 */
#include "platform/rtl/convert.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

using namespace rtl;

namespace {
std::string FF(const char16_t* f, double v) {
  return Utf16ToUtf8(FormatFloat(f, v, InvariantFormatSettings()));
}
std::string FD(const char16_t* f, double v) {
  return Utf16ToUtf8(FormatDateTime(f, v, InvariantFormatSettings()));
}
std::string FS(double v) { return Utf16ToUtf8(FloatToStr(v, InvariantFormatSettings())); }
}  // namespace

// Halves round away from zero, so 2.5 gives 3 and -0.5 gives -1. In binary, 2.675 and 1.005 lie
// just below the half, yet they must round up, so rounding the exact binary value would fail here.
// A carry may reach the exponent: 9.999 becomes 1.00E+01. Digits beyond the placeholders go in
// front of the first one, so 1234 under "0-00" gives 12-34.
TEST(FormatFloat, Table) {
  // Sections are positive;negative;zero, and the choice follows the rounded value: -0.04 shows as
  // 0.0, so it takes the zero section, or loses its sign when there is only one section. An empty
  // negative section falls back to the first one with a minus sign. A percent sign is plain text
  // and does not multiply by 100.
  struct C {
    const char16_t* f;
    double v;
    const char* e;
  } cases[] = {
      {u"0", 0.5, "1"},
      {u"0", -0.5, "-1"},
      {u"0", 2.5, "3"},
      {u"0.00", 2.675, "2.68"},
      {u"0.00", 1.005, "1.01"},
      {u"#,##0", 1234567, "1,234,567"},
      {u"#,##0", 123, "123"},
      {u"#,##0.00", -1234.5, "-1,234.50"},
      {u"#.##", 0.5, ".5"},
      {u"0.##", 1, "1"},
      {u"0.0#", 1.234, "1.23"},
      {u"0.0#", 1.2, "1.2"},
      {u"000", 7, "007"},
      {u"#", 0, ""},
      {u"0.00", 0, "0.00"},
      {u"0.0", -0.04, "0.0"},
      {u"0.0;(0.0);zero", -0.04, "zero"},
      {u"0.0;(0.0);\"nil\"", 0, "nil"},
      {u"0.0;;zero", -3, "-3.0"},
      {u"\"$\"#,##0.00", 1234.5, "$1,234.50"},
      {u"'x'0'y'", 5, "x5y"},
      {u"0%", 12, "12%"},
      {u"0.00E+00", 0.000123456, "1.23E-04"},
      {u"0.00E-00", 1500, "1.50E03"},
      {u"0.00e+0", 1500, "1.50e+3"},
      {u"00.0E+00", 1500, "15.0E+02"},
      {u"0.00E+00", 9.999, "1.00E+01"},
      {u"0.00E+00", 0, "0.00E+00"},
      {u"0.000", 1e-10, "0.000"},
      {u"0", 1e15, "1000000000000000"},
      {u"0.00", 0.1 + 0.2, "0.30"},
      {u"", 1.5, "1.5"},
      {u"0-00", 1234, "12-34"},
  };
  for (const auto& c : cases) EXPECT_EQ(FF(c.f, c.v), c.e) << Utf16ToUtf8(c.f) << " of " << c.v;
}

TEST(FormatFloat, UsesTheSettingsSeparators) {
  TFormatSettings de = TFormatSettings::EnUS();
  de.DecimalSeparator = u',';
  de.ThousandSeparator = u'.';
  EXPECT_EQ(Utf16ToUtf8(FormatFloat(u"#,##0.00", 1234567.891, de)), "1.234.567,89");
}

TEST(FloatToStr, GeneralForm) {
  EXPECT_EQ(FS(0), "0");
  EXPECT_EQ(FS(1), "1");
  EXPECT_EQ(FS(-1.5), "-1.5");
  EXPECT_EQ(FS(1.0 / 3), "0.333333333333333");
  EXPECT_EQ(FS(2.0 / 3), "0.666666666666667");
  EXPECT_EQ(FS(123456789012345.0), "123456789012345");
  EXPECT_EQ(FS(1e15), "1E15");
  EXPECT_EQ(FS(1.5e20), "1.5E20");
  EXPECT_EQ(FS(0.0001), "0.0001");
  EXPECT_EQ(FS(0.00001), "1E-5");
  EXPECT_EQ(FS(-1.25e-7), "-1.25E-7");
  EXPECT_EQ(FS(INFINITY), "INF");
  EXPECT_EQ(FS(NAN), "NAN");
  TFormatSettings de = TFormatSettings::EnUS();
  de.DecimalSeparator = u',';
  EXPECT_EQ(Utf16ToUtf8(FloatToStr(2.5, de)), "2,5");
  EXPECT_EQ(Utf16ToUtf8(FloatToStrInvariant(2.5)), "2.5");
}

TEST(StrToFloat, AcceptsAndRefuses) {
  const auto& en = InvariantFormatSettings();
  double v;
  struct {
    const char16_t* t;
    // The last entry is below the smallest double and is accepted as 0, whereas 1e999 in the
    // refused list is too large and fails.
    double e;
  } good[] = {{u"1", 1},      {u"-1.5", -1.5}, {u"+2", 2},    {u".5", 0.5},        {u"5.", 5},
              {u"1e3", 1000}, {u"1E-2", 0.01}, {u"  7  ", 7}, {u"\t3.25\t", 3.25}, {u"1e-400", 0}};
  for (const auto& g : good) {
    ASSERT_TRUE(TryStrToFloat(g.t, v, en)) << Utf16ToUtf8(g.t);
    EXPECT_DOUBLE_EQ(v, g.e);
  }
  // Names for NaN and infinity, hexadecimal, currency signs, inner blanks and non-ASCII digits are
  // refused, and so is a comma while the decimal separator is a dot.
  for (const char16_t* bad : {u"", u" ", u".", u"-", u"nan", u"NaN", u"infinity", u"1,5", u"1.2.3", u"1e+",
                              u"0x1p3", u"$10", u"1 2", u"1e999", u"٣"}) {
    EXPECT_FALSE(TryStrToFloat(bad, v, en)) << Utf16ToUtf8(bad);
  }
  TFormatSettings de = TFormatSettings::EnUS();
  de.DecimalSeparator = u',';
  ASSERT_TRUE(TryStrToFloat(u"1,5", v, de));
  EXPECT_DOUBLE_EQ(v, 1.5);
  // The settings' separator replaces the dot and is not an addition to it.
  EXPECT_FALSE(TryStrToFloat(u"1.5", v, de));
  // The message is checked as well as the type, which EXPECT_THROW alone would not do; FAIL covers
  // a call that returns.
  try {
    StrToFloat(u"abc", en);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
}

TEST(StrToInt, DecimalOnly) {
  int64_t v;
  ASSERT_TRUE(TryStrToInt(u" -42 ", v));
  EXPECT_EQ(v, -42);
  ASSERT_TRUE(TryStrToInt(u"9223372036854775807", v));
  EXPECT_EQ(v, INT64_MAX);
  // The magnitude of INT64_MIN is one more than INT64_MAX, so reading a positive number first and
  // negating it afterwards would overflow. The same digits without the sign are refused below.
  ASSERT_TRUE(TryStrToInt(u"-9223372036854775808", v));
  EXPECT_EQ(v, INT64_MIN);
  EXPECT_FALSE(TryStrToInt(u"9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt(u"1.0", v));
  EXPECT_FALSE(TryStrToInt(u"0x10", v));
  EXPECT_FALSE(TryStrToInt(u"", v));
  EXPECT_FALSE(TryStrToInt(u"-", v));
  EXPECT_THROW(StrToInt(u"x"), EConvertError);
  EXPECT_EQ(IntToStr(-7), u"-7");
}

// The digits and their neighbours in the character table, a byte above 0x7F as a signed char, and a
// full-width digit.
TEST(HexDigitValue, DigitsAndTheirNeighbours) {
  // Where char is signed, '\xC1' widens to 0xFFFFFFC1. Its low seven bits are 0x41, the letter A,
  // so a lookup that dropped the high bits would wrongly return 10.
  const struct {
    char32_t c;
    int value;
  } cases[] = {{U'0', 0},  {U'9', 9},  {U'a', 10},      {U'f', 15},
               {U'A', 10}, {U'F', 15}, {U'/', -1},      {U':', -1},
               {U'`', -1}, {U'g', -1}, {U'@', -1},      {U'G', -1},
               {U' ', -1}, {0, -1},    {U'\uFF10', -1}, {static_cast<char32_t>('\xC1'), -1}};
  // The cast makes a failure print the character's code as a number.
  for (const auto& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<uint32_t>(c.c);
}

// The letter m means minutes after an hour field, even with quoted text between them, and month
// otherwise: "h \"x\" mm" gives 05 but "mm" alone gives 03. An am/pm marker anywhere in the format
// turns hour 13 into 1, and the slash forms keep the letter case of the format. Other format
// letters work in either case.
TEST(FormatDateTime, Table) {
  const double t =
      45000.0 + (13 * 3600 + 5 * 60 + 9) / 86400.0 + 0.007 / 86400.0;  // 2023-03-15 13:05:09.007 Wed
  struct {
    const char16_t* f;
    const char* e;
  } cases[] = {
      {u"d/m/yy", "15/3/23"},
      {u"dd/mm/yyyy", "15/03/2023"},
      {u"ddd dddd", "Wed Wednesday"},
      {u"mmm mmmm", "Mar March"},
      {u"ddddd", "3/15/2023"},
      {u"dddddd", "Wednesday, March 15, 2023"},
      {u"h:m:s", "13:5:9"},
      {u"hh:nn:ss.zzz", "13:05:09.007"},
      {u"h:mm am/pm", "1:05 pm"},
      {u"h:mm AM/PM", "1:05 PM"},
      {u"h:mm Am/pM", "1:05 pM"},
      {u"h a/p", "1 p"},
      {u"h:mm ampm", "1:05 PM"},
      {u"t", "1:05 PM"},
      {u"tt", "1:05:09 PM"},
      {u"c", "3/15/2023 1:05:09 PM"},
      {u"\"day\" d 'of' mmmm", "day 15 of March"},
      {u"YYYY-MM-DD", "2023-03-15"},
      {u"HH:MM", "13:05"},
      {u"h \"x\" mm", "13 x 05"},
      {u"mm", "03"},
      {u"z", "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FD(c.f, t), c.e) << Utf16ToUtf8(c.f);
  // On the 12-hour clock both hour 0 and hour 12 are written as 12.
  EXPECT_EQ(FD(u"hh AM/PM", 45000.0), "12 AM");
  EXPECT_EQ(FD(u"hh AM/PM", 45000.5), "12 PM");
  EXPECT_EQ(FD(u"yyyy-mm-dd", 1), "1899-12-31");
  // Day 2 is 1 January 1900 and that year has no 29 February, so 28 February is 2 + 31 + 27 = 60.
  EXPECT_EQ(FD(u"yyyy-mm-dd", 60), "1900-02-28");
  // The whole part and the fraction are read apart: -1 is the day before day 0, and the fraction
  // counts forward by its magnitude, so 0.25 is 06:00 on that same day.
  EXPECT_EQ(FD(u"yyyy-mm-dd hh:nn", -1.25), "1899-12-29 06:00");
  EXPECT_EQ(FD(u"hh:nn:ss", 0.99999999999), "00:00:00");  // rounds to the next day
}

// In a format, "/" and ":" stand for the separators of the settings and are not copied as they
// are.
TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
  TFormatSettings de = TFormatSettings::EnUS();
  de.DateSeparator = u'.';
  de.TimeSeparator = u'-';
  EXPECT_EQ(Utf16ToUtf8(FormatDateTime(u"dd/mm/yyyy hh:nn", 45000.5, de)), "15.03.2023 12-00");
}

// The short date format sets the field order, so 15/3/2023 fails as month 15 under M/d but is read
// under dd/MM. Leading zeros are optional, surrounding blanks are dropped, and a time after the
// date is refused.
TEST(StrToDate, ByShortDateFormat) {
  const auto& en = InvariantFormatSettings();
  TDateTime d;
  ASSERT_TRUE(TryStrToDate(u"3/15/2023", d, en));
  EXPECT_EQ(d, 45000);
  ASSERT_TRUE(TryStrToDate(u" 03/15/2023 ", d, en));
  EXPECT_EQ(d, 45000);
  EXPECT_FALSE(TryStrToDate(u"15/3/2023", d, en));
  EXPECT_FALSE(TryStrToDate(u"2/30/2023", d, en));
  EXPECT_FALSE(TryStrToDate(u"3/15/2023 12:00", d, en));
  EXPECT_FALSE(TryStrToDate(u"abc", d, en));
  ASSERT_TRUE(TryStrToDate(u"1/2/05", d, en));
  // The century depends on the current year: with a window of 50, 05 means 2005 while that year is
  // between 1956 and 2055.
  EXPECT_EQ(DecodeDate(d).year, 2005);
  TFormatSettings gb = TFormatSettings::EnUS();
  gb.ShortDateFormat = u"dd/MM/yyyy";
  ASSERT_TRUE(TryStrToDate(u"15/3/2023", d, gb));
  EXPECT_EQ(d, 45000);
  TFormatSettings iso = TFormatSettings::EnUS();
  iso.ShortDateFormat = u"yyyy-MM-dd";
  iso.DateSeparator = u'-';
  ASSERT_TRUE(TryStrToDate(u"2023-03-15", d, iso));
  EXPECT_EQ(d, 45000);
}

TEST(StrToDate, TwoDigitYearWindow) {
  TFormatSettings fs = TFormatSettings::EnUS();
  // The bounds come from the clock, so the test does not age. In 2030 the window would be 1980 to
  // 2079, making 75 into 2075 and 99 into 1999.
  const int now = DecodeDate(Today()).year;
  TDateTime d;
  // With a window of 50 years, a two-digit year lies within [now-50, now+49].
  for (int yy : {0, 25, 49, 50, 51, 75, 99}) {
    ASSERT_TRUE(TryStrToDate(u"1/1/" + IntToStr(yy), d, fs));
    int y = DecodeDate(d).year;
    EXPECT_EQ(y % 100, yy);
    EXPECT_GE(y, now - 50);
    EXPECT_LT(y, now + 50);
  }
  // Four digits are taken as written, so it is the number of digits and not a value under 100 that
  // brings in the window.
  ASSERT_TRUE(TryStrToDate(u"1/1/0099", d, fs));
  EXPECT_EQ(DecodeDate(d).year, 99);
}

TEST(StrToTime, Forms) {
  const auto& en = InvariantFormatSettings();
  TDateTime t;
  ASSERT_TRUE(TryStrToTime(u"13:05", t, en));
  EXPECT_EQ(Utf16ToUtf8(FormatDateTime(u"hh:nn:ss", t, en)), "13:05:00");
  ASSERT_TRUE(TryStrToTime(u"1:05:09 PM", t, en));
  EXPECT_EQ(Utf16ToUtf8(FormatDateTime(u"hh:nn:ss", t, en)), "13:05:09");
  ASSERT_TRUE(TryStrToTime(u"12 am", t, en));
  EXPECT_EQ(t, 0);
  EXPECT_FALSE(TryStrToTime(u"25:00", t, en));
  // A lone number is not a time; it needs minutes or an am/pm marker, as in "12 am" above, which
  // is 0.
  EXPECT_FALSE(TryStrToTime(u"13", t, en));
  ASSERT_TRUE(TryStrToDateTime(u"3/15/2023 12:00 PM", t, en));
  EXPECT_EQ(t, 45000.5);
  ASSERT_TRUE(TryStrToDateTime(u"3/15/2023", t, en));
  EXPECT_EQ(t, 45000);
}

TEST(DateTimeToStr, Forms) {
  const auto& en = InvariantFormatSettings();
  // The fraction 0.75 is 18 hours, and each function shows only its own part of the value.
  EXPECT_EQ(Utf16ToUtf8(DateToStr(45000.75, en)), "3/15/2023");
  EXPECT_EQ(Utf16ToUtf8(TimeToStr(45000.75, en)), "6:00:00 PM");
  EXPECT_EQ(Utf16ToUtf8(DateTimeToStr(45000.75, en)), "3/15/2023 6:00:00 PM");
}

// On overflow the value stays at INT64_MAX while the count goes on to the end of the run: 23 nines
// give a count of 23, so a caller can still step over them. A start past the end gives an empty
// run.
TEST(ReadDigits, ARunOfDigitsWithoutSignOrBlanks) {
  struct Case {
    const char16_t* Text;
    size_t At;
    int64_t Value;
    size_t Count;
    bool Overflow;
  };
  const Case cases[] = {
      {u"", 0, 0, 0, false},
      {u" 12", 0, 0, 0, false},  // a blank is no digit
      {u" 12", 1, 12, 2, false},
      {u"+3", 0, 0, 0, false},
      {u"-0", 0, 0, 0, false},
      {u"-0", 1, 0, 1, false},
      {u"12 ", 0, 12, 2, false},
      {u"1e3", 0, 1, 1, false},
      {u"007", 0, 7, 3, false},
      {u"12", 5, 0, 0, false},  // past the end
      {u"9223372036854775807", 0, INT64_MAX, 19, false},
      {u"9223372036854775808", 0, INT64_MAX, 19, true},
      {u"99999999999999999999999x", 0, INT64_MAX, 23, true},
  };
  for (const Case& c : cases) {
    const TDigitRun r = ReadDigits(std::u16string_view(c.Text), c.At);
    EXPECT_EQ(r.Value, c.Value) << Utf16ToUtf8(c.Text) << " at " << c.At;
    EXPECT_EQ(r.Count, c.Count) << Utf16ToUtf8(c.Text) << " at " << c.At;
    EXPECT_EQ(r.Overflow, c.Overflow) << Utf16ToUtf8(c.Text) << " at " << c.At;
    // The narrow form reads the same.
    const std::string narrow = Utf16ToUtf8(c.Text);
    // The texts are plain ASCII, so offsets and counts are the same in both encodings.
    const TDigitRun n = ReadDigits(std::string_view(narrow), c.At);
    EXPECT_EQ(n.Value, r.Value);
    EXPECT_EQ(n.Count, r.Count);
    EXPECT_EQ(n.Overflow, r.Overflow);
  }
  // WholeOf needs a run of exactly that length, not empty and not overflowed. The refused cases
  // break one condition each: two digits out of three, zero digits out of zero, and 19 digits too
  // large for the type.
  EXPECT_TRUE(ReadDigits(u"123").WholeOf(3));
  EXPECT_FALSE(ReadDigits(u"12 ").WholeOf(3));
  EXPECT_FALSE(ReadDigits(u"").WholeOf(0));
  EXPECT_FALSE(ReadDigits(u"9223372036854775808").WholeOf(19));
}
