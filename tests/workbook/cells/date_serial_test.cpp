/*
 * Checks the conversions between Excel serials, TDateTime values, XML and W3C texts and Windows
 * file times, and the parsing of typed numbers and dates. Most serial tests use the 1900 system,
 * whose numbering includes a 29 February 1900 that never existed; the 1904 system has its own
 * case. The text parsers report refusal through their return value, while the XML reader and the
 * range-checked conversions throw.
 */
#include "workbook/cells/date_serial.h"

#include <gtest/gtest.h>

#include "platform/rtl/format_settings.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {
// TDateTime of a date: days since 1899-12-30.
constexpr double k19000101 = 2, k19000227 = 59, k19000228 = 60, k19000301 = 61;
}  // namespace

// Below 60 a serial is one less than the TDateTime, so 59 becomes 60, 28 February. Serial 60 is
// the nonexistent leap day and lands on the same date; from 61 on both numbers agree.
TEST(DateSerial, FromSerial1900) {
  const struct {
    double serial, dateTime;
  } cases[] = {{1, k19000101}, {59, k19000228}, {60, k19000228}, {61, k19000301},
               {0.5, 1.5},     {0, 1},          {-1, 0},         {45292, 45292}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(WbDateTime::FromSerial(c.serial, false), c.dateTime) << c.serial;
}

// 28 February is written as 60, not 59, so serial 59 does not survive a round trip. TDateTime 1
// gives serial 1, the same as 1 January; the extended call with true as its last argument gives 0
// instead.
TEST(DateSerial, ToSerial1900) {
  const struct {
    double dateTime, serial;
  } cases[] = {{k19000101, 1}, {k19000227, 58}, {k19000228, 60}, {k19000301, 61}, {1, 1}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(WbDateTime::ToSerial(c.dateTime, false), c.serial) << c.dateTime;
  EXPECT_DOUBLE_EQ(WbDateTime::ToSerialEx(1, false, true), 0);
}

TEST(DateSerial, System1904) {
  // The 1904 system is a constant shift of 1462 days, so 1463 - 1462 = 1 on the way back.
  EXPECT_DOUBLE_EQ(WbDateTime::FromSerial(0, true), 1462);  // 1904-01-01
  EXPECT_DOUBLE_EQ(WbDateTime::ToSerial(1463, true), 1);
}

TEST(DateSerial, Range) {
  EXPECT_THROW(WbDateTime::FromSerial(2958466, false), EVadiDazCoreException);
  // The last day is valid with its time of day; the limit is the start of the following day,
  // 2958466.
  EXPECT_NO_THROW(WbDateTime::FromSerial(2958465.5, false));
  // Starts at a nonzero value to prove that a refused conversion resets the output to 0.
  double out = 7;
  EXPECT_FALSE(WbDateTime::TryFromSerial(1e300, false, out));
  EXPECT_EQ(out, 0);
  EXPECT_FALSE(WbDateTime::IsValidSerial(-657436, false));
  try {
    WbDateTime::ToSerial(3e6, false);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_EQ(e.Message(),
              u"Invalid value for parameter \"Date\": 3000000 is not on the range -657435 - 2958466");
  }
}

TEST(DateSerial, XmlTexts) {
  // The fraction and the whole part decide the form: 0.75 alone is the time 18:00, a whole serial
  // is a date, and both together are joined with T.
  EXPECT_EQ(WbDateTime::SerialToXmlText(0.75, false), u"18:00:00.000");
  EXPECT_EQ(WbDateTime::SerialToXmlText(45292, false), u"2024-01-01");
  EXPECT_EQ(WbDateTime::SerialToXmlText(45292.5, false), u"2024-01-01T12:00:00.000");
  EXPECT_EQ(WbDateTime::SerialToXmlText(60, false), u"1900-02-28");
  EXPECT_NEAR(WbDateTime::XmlTextToSerial(u"12:30:00", false), 12.5 / 24, 1e-12);
  EXPECT_DOUBLE_EQ(WbDateTime::XmlTextToSerial(u"2024-01-01", false), 45292);
  EXPECT_DOUBLE_EQ(WbDateTime::XmlTextToSerial(u"2024-01-01T12:00:00.000", false), 45292.5);
  EXPECT_DOUBLE_EQ(WbDateTime::XmlTextToSerial(u"", false), 0);
  EXPECT_ANY_THROW(WbDateTime::XmlTextToSerial(u"2024-13-01", false));
  EXPECT_ANY_THROW(WbDateTime::XmlTextToSerial(u"yesterday", false));
  EXPECT_EQ(WbDateTime::ToW3CText(45292.75), u"2024-01-01T18:00:00Z");
}

TEST(DateSerial, FileTimes) {
  // 2024-01-01 00:00 is 133485408000000000 ticks after 1601-01-01.
  EXPECT_DOUBLE_EQ(WbDateTime::FileTimeToDateTime(133485408000000000LL), 45292);
  // 45292 days plus the 109205 days from 1601-01-01 to 1899-12-30 make 154497 days of 864000000000
  // ticks. The comparison is on integers, so no rounding error is tolerated.
  EXPECT_EQ(WbDateTime::DateTimeToFileTime(45292), 133485408000000000LL);
}

TEST(NumberText, InvariantTable) {
  // Commas must separate groups of three digits, which is why 1,23 is refused. Parentheses negate
  // the number, and a percent sign on either side divides by 100.
  const struct {
    const char16_t* text;
    bool ok;
    double value;
    bool percent, parentheses, exponent;
  } cases[] = {
      {u"1,250.5", true, 1250.5, false, false, false}, {u"1,23", false, 0, false, false, false},
      {u"(12)", true, -12, false, true, false},        {u"12%", true, 0.12, true, false, false},
      {u"%12", true, 0.12, true, false, false},        {u"- 5", true, -5, false, false, false},
      {u"1e3", true, 1000, false, false, true},        {u".", false, 0, false, false, false},
      {u"()", false, 0, false, false, false},          {u"abc", false, 0, false, false, false},
      {u"  42 ", true, 42, false, false, false},       {u"1,234,567", true, 1234567, false, false, false},
  };
  for (const auto& c : cases) {
    double v = -1;
    TNumberTextReport r;
    EXPECT_EQ(TryParseNumberTextEx(c.text, false, v, r), c.ok)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // Value and flags are compared for accepted texts only, so the zeros in the refused rows are
    // not checked.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value);
      EXPECT_EQ(r.Percent, c.percent);
      EXPECT_EQ(r.Parentheses, c.parentheses);
      EXPECT_EQ(r.Exponent, c.exponent);
    }
  }
}

TEST(NumberText, Currency) {
  rtl::TFormatSettings fs = rtl::TFormatSettings::EnUS();
  fs.CurrencyString = u"$";
  // Format 0 puts the symbol directly before the amount; format 3, used below, puts it after the
  // amount with a space between.
  fs.CurrencyFormat = 0;
  double v = 0;
  TNumberTextReport r;
  EXPECT_TRUE(TryParseNumberWithSettings(u"$1,000", fs, v, r));
  EXPECT_DOUBLE_EQ(v, 1000);
  EXPECT_TRUE(r.Currency);
  EXPECT_TRUE(TryParseNumberWithSettings(u"-$5", fs, v, r));
  EXPECT_DOUBLE_EQ(v, -5);
  EXPECT_FALSE(
      TryParseNumberWithSettings(u"5$", fs, v, r));  // symbol after the amount only where the locale puts it
  fs.CurrencyString = u"€";
  fs.CurrencyFormat = 3;
  // Both separators change together, since a comma cannot mean decimals and thousands at once.
  fs.DecimalSeparator = u',';
  fs.ThousandSeparator = u'.';
  EXPECT_TRUE(TryParseNumberWithSettings(u"5,5 €", fs, v, r));
  EXPECT_DOUBLE_EQ(v, 5.5);
}

TEST(DateText, LongTimesAndRefusedNumbers) {
  TDateTime dt = 0;
  EXPECT_FALSE(TryParseDateText(u"1.5", false, dt));
  // Hours may exceed 23: 27:30 is 27.5 / 24, about 1.146 days. ASSERT stops the test here because
  // the next check reads dt.
  ASSERT_TRUE(TryParseDateText(u"27:30", false, dt));
  EXPECT_NEAR(WbDateTime::ToSerial(dt, false), 27.5 / 24, 1e-12);
  EXPECT_FALSE(TryParseDateText(u"", false, dt));
  std::vector<std::u16string> patterns = {u"yyyy-MM-dd"};
  ASSERT_TRUE(TryParseDateTextEx(u"2024-02-29", &patterns, false, dt));
  // 29 February is 59 days after 1 January: 45292 + 59 = 45351. In 2023 that day does not exist
  // and is refused, not rolled over to 1 March.
  EXPECT_DOUBLE_EQ(dt, 45351);
  EXPECT_FALSE(TryParseDateTextEx(u"2023-02-29", &patterns, false, dt));
}
