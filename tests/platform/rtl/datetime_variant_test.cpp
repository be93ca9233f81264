/*
 * Checks date arithmetic, format settings, the variant type and the random generator. Dates are
 * doubles that count days from 30 December 1899, with the time of day as the fraction. The
 * settings test replaces the shared user settings, which calls without a settings argument use,
 * and then puts them back. The random test compares generator objects by seed and then uses the
 * shared generator behind RandSeed and Random.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/random.h"
#include "platform/rtl/unicode.h"
#include "platform/rtl/variant.h"

using namespace rtl;

TEST(DateTime, EncodeDecode) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
  EXPECT_EQ(EncodeDate(2023, 3, 15), 45000);
  EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  // The samples are both ends of the range, the days around day 0, and 59 to 61, which cross from
  // February to March 1900.
  for (double d : {-693593.0, -1.0, 0.0, 59.0, 60.0, 61.0, 45000.0, 2958465.0}) {
    DateParts p = DecodeDate(d);
    EXPECT_EQ(EncodeDate(p.year, p.month, p.day), d);
  }
  EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
  // Near 45000 a double moves in steps of about 0.6 microseconds, so the sum can fall just short
  // of the millisecond; cutting instead of rounding could then give 998.
  TimeParts t = DecodeTime(45000 + EncodeTime(23, 59, 59, 999));
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.millisecond, 999);
  EXPECT_EQ(DayOfWeek(45000), 4);  // Wednesday
  EXPECT_EQ(DayOfWeek(0), 7);      // Saturday
  // Sunday is 1 and Saturday is 7. In C++ the remainder of a negative number is not positive, so
  // days before day 0 need an adjustment to stay in that range.
  EXPECT_EQ(DayOfWeek(-1), 6);
  EXPECT_GT(Now(), 45000);
  EXPECT_EQ(Today(), static_cast<double>(static_cast<int64_t>(Now())));
}

TEST(FormatSettings, EnUSAndUser) {
  const auto& en = InvariantFormatSettings();
  EXPECT_EQ(en.ShortDateFormat, u"M/d/yyyy");
  EXPECT_EQ(en.LongDateFormat, u"dddd, MMMM d, yyyy");
  EXPECT_EQ(en.ShortTimeFormat, u"h:mm AMPM");
  EXPECT_EQ(en.LongTimeFormat, u"h:mm:ss AMPM");
  EXPECT_EQ(en.CurrencyString, u"$");
  EXPECT_EQ(en.TwoDigitYearCenturyWindow, 50);
  EXPECT_EQ(en.LongMonthNames[11], u"December");
  EXPECT_EQ(en.ShortDayNames[0], u"Sun");
  // This is a copy, so it keeps the old values after the change. The checks in between are EXPECT,
  // which carry on after a failure, so the restoring call is still reached.
  const TFormatSettings saved = UserFormatSettings();
  TFormatSettings de = TFormatSettings::EnUS();
  de.DecimalSeparator = u',';
  SetUserFormatSettings(de);
  EXPECT_EQ(Utf16ToUtf8(FloatToStr(1.5)), "1,5");
  EXPECT_EQ(InvariantFormatSettings().DecimalSeparator, u'.');
  SetUserFormatSettings(saved);
  EXPECT_EQ(Utf16ToUtf8(FloatToStr(1.5)), "1.5");
}

TEST(Variant, TypesAndVarToStr) {
  EXPECT_TRUE(Variant().IsEmpty());
  EXPECT_TRUE(Variant::Null().IsNull());
  EXPECT_EQ(VarToStr(Variant()), u"");
  EXPECT_EQ(VarToStr(Variant::Null()), u"");
  EXPECT_EQ(VarToStr(Variant::FromSmallInt(-5)), u"-5");
  EXPECT_EQ(VarToStr(Variant::FromInteger(123456)), u"123456");
  EXPECT_EQ(VarToStr(Variant::FromInt64(INT64_MIN)), u"-9223372036854775808");
  EXPECT_EQ(VarToStr(Variant::FromByte(255)), u"255");
  // Widened to double, 0.1f is about 0.10000000149, so a single has to be written with fewer
  // digits than a double.
  EXPECT_EQ(VarToStr(Variant::FromSingle(0.1f)), u"0.1");
  EXPECT_EQ(VarToStr(Variant::FromDouble(0.1 + 0.2)), u"0.3");
  // Currency holds ten-thousandths: 12345678 is 1234.5678, and -15000 is -1.5 with its trailing
  // zeros dropped.
  EXPECT_EQ(VarToStr(Variant::FromCurrency(Currency{12345678})), u"1234.5678");
  EXPECT_EQ(VarToStr(Variant::FromCurrency(Currency{-15000})), u"-1.5");
  EXPECT_EQ(VarToStr(Variant::FromBoolean(true)), u"True");
  EXPECT_EQ(VarToStr(Variant::FromString(u"x")), u"x");
  EXPECT_EQ(Variant::FromInteger(1).Type(), VarType::Integer);
  EXPECT_EQ(Variant::FromCurrency({}).Type(), VarType::Currency);
}

TEST(Variant, Conversions) {
  EXPECT_EQ(Variant::FromDouble(2.5).AsInt64(), 2);  // halves to even
  EXPECT_EQ(Variant::FromDouble(3.5).AsInt64(), 4);
  EXPECT_EQ(Variant::FromString(u" 42 ").AsInt64(), 42);
  // True converts to -1, not 1.
  EXPECT_EQ(Variant::FromBoolean(true).AsInt64(), -1);
  EXPECT_DOUBLE_EQ(Variant::FromString(u"1.25").AsDouble(), 1.25);
  EXPECT_THROW(Variant::FromString(u"abc").AsDouble(), EConvertError);
  EXPECT_THROW(Variant::Null().AsInt64(), EConvertError);
  // Empty converts to 0, while Null throws.
  EXPECT_EQ(Variant().AsInt64(), 0);
  EXPECT_TRUE(Variant::FromString(u"true").AsBoolean());
  EXPECT_FALSE(Variant::FromString(u"0").AsBoolean());
  // 1.23456 times 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(Variant::FromDouble(1.23456).AsCurrency().scaled, 12346);
  EXPECT_EQ(Currency::FromDouble(0.00005).scaled, 0);  // halves to even
  EXPECT_EQ(Variant::FromString(u"3/15/2023").AsDate(), 45000);
  EXPECT_EQ(Variant::FromInteger(7).AsString(), u"7");
}

TEST(Variant, Equality) {
  EXPECT_EQ(Variant(), Variant());
  // Both give an empty string in VarToStr, yet they are not equal.
  EXPECT_FALSE(Variant() == Variant::Null());
  EXPECT_EQ(Variant::FromInteger(3), Variant::FromDouble(3.0));
  EXPECT_EQ(Variant::FromString(u"a"), Variant::FromString(u"a"));
  EXPECT_FALSE(Variant::FromString(u"a") == Variant::FromString(u"A"));
  // A string that is no number compares unequal to an integer instead of throwing.
  EXPECT_FALSE(Variant::FromString(u"a") == Variant::FromInteger(1));
  EXPECT_EQ(Variant::FromCurrency(Currency{10000}), Variant::FromInteger(1));
}

TEST(Random, SeededAndInRange) {
  TRandom a(42), b(42), c(43);
  std::set<int32_t> seen;
  bool differs = false;
  // All three generators draw one integer and one double per round; a draw left out for b would
  // put it out of step with a.
  for (int i = 0; i < 1000; ++i) {
    int32_t x = a.Next(10);
    EXPECT_EQ(x, b.Next(10));
    if (x != c.Next(10)) differs = true;
    EXPECT_GE(x, 0);
    EXPECT_LT(x, 10);
    seen.insert(x);
    double d = a.NextDouble();
    b.NextDouble();
    c.NextDouble();
    EXPECT_GE(d, 0.0);
    EXPECT_LT(d, 1.0);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(seen.size(), 10u);
  // A bound of zero or less gives 0.
  EXPECT_EQ(a.Next(0), 0);
  EXPECT_EQ(a.Next(-3), 0);
  RandSeed(7);
  int32_t first = Random(1000);
  RandSeed(7);
  EXPECT_EQ(Random(1000), first);
  // The seed is not known after this, so only the range can be checked.
  Randomize();
  double r = RandomDouble();
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
}
