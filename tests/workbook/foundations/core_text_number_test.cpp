/*
 * Checks the text, number, byte and error helpers of the workbook foundations against fixed
 * inputs, with much of the weight on edge cases such as empty text, ties, overflow and offsets
 * past the end. The number tests pass a culture argument, where 0 gives invariant formatting and 1
 * follows the user's locale. That locale and the error trace handler are shared by the whole
 * process, so a test that changes one puts it back or clears it before it ends. Failures are
 * expected as exceptions from the converting and reading helpers, and as a false result from the
 * Try functions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/errors.h"
#include "platform/rtl/format_settings.h"
#include "workbook/foundations/byte_utils.h"
#include "workbook/foundations/core_types.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"

namespace workbook {
namespace {

// Sets a user locale for one test and restores the previous one.
class UserLocale {
 public:
  // saved_ is set before the body runs, so it holds the locale from before the change. Fields
  // other than the two separators are carried over from it.
  explicit UserLocale(char16_t decimal, char16_t thousands) : saved_(rtl::UserFormatSettings()) {
    rtl::TFormatSettings fs = saved_;
    fs.DecimalSeparator = decimal;
    fs.ThousandSeparator = thousands;
    rtl::SetUserFormatSettings(fs);
  }
  ~UserLocale() { rtl::SetUserFormatSettings(saved_); }

 private:
  rtl::TFormatSettings saved_;
};

TEST(TextUtilsTest, StringOperations) {
  EXPECT_EQ(StrPadLeft(u"7", 3, u'0'), u"007");
  // The width is a minimum: longer text comes back whole and is not cut to three characters.
  EXPECT_EQ(StrPadLeft(u"5678", 3, u'0'), u"5678");
  EXPECT_EQ(StrIndexOfOrdinal(u"abc", u""), 0);
  EXPECT_EQ(StrSingleChar(u"ab"), -1);
  EXPECT_EQ(StrSingleChar(u"a"), 0x61);
  // The two characters are packed with the first in the high byte: c is 0x63 and m is 0x6D.
  EXPECT_EQ(ShortNameKey(u"cm"), 0x636Du);
  EXPECT_EQ(StrReplace(u"a.b.c", u".", u"::"), u"a::b::c");
  EXPECT_EQ(StrRemove(u"abcdef", 1, 2), u"adef");
  EXPECT_EQ(StrInsert(u"abef", 2, u"cd"), u"abcdef");
  EXPECT_EQ(StrSubstring(u"abcdef", 2, 3), u"cde");
  // The last argument is a comparison mode, not a start index: mode 1 ignores case and finds LL at
  // 2, mode 0 does not.
  EXPECT_EQ(StrIndexOf(u"Hello", u"LL", 1), 2);
  EXPECT_EQ(StrIndexOf(u"Hello", u"LL", 0), -1);
  // Start 3 with count 2 covers indexes 3 and 4 only. The c at index 5 comes into reach with count
  // 3.
  EXPECT_EQ(StrIndexOfRange(u"abcabc", u"c", 3, 2), -1);
  EXPECT_EQ(StrIndexOfRange(u"abcabc", u"c", 3, 3), 5);
  EXPECT_EQ(StrLastIndexOf(u"abcabc", u"bc"), 4);
  // The backward search starts at index 3, so the match that covers 4 and 5 is out of reach and
  // the one at 1 is found.
  EXPECT_EQ(StrLastIndexOfFrom(u"abcabc", u"bc", 3), 1);
  EXPECT_EQ(StrIndexOfAny(u"a,b;c", u";,"), 1);
  EXPECT_EQ(StrLastIndexOfAny(u"a,b;c", u";,"), 3);
  EXPECT_EQ(StrSplit(u"a,,b", u","), (std::vector<std::u16string>{u"a", u"", u"b"}));
  EXPECT_EQ(StrSplitEx(u"a,,b", u",", true), (std::vector<std::u16string>{u"a", u"b"}));
  // Splitting empty text gives one empty part, not an empty list.
  EXPECT_EQ(StrSplit(u"", u","), (std::vector<std::u16string>{u""}));
  EXPECT_TRUE(StrStartsWithMode(u"Sheet1", u"sheet", 1));
  EXPECT_FALSE(StrStartsWithMode(u"Sheet1", u"sheet", 0));
  EXPECT_TRUE(StrEndsWithMode(u"Book.XLSX", u".xlsx", 5));
  EXPECT_EQ(UnescapeUriString(u"a%20b%41"), u"a bA");
  // An escape needs two hex digits after the percent sign; a cut-off or non-hex one raises instead
  // of being copied through.
  EXPECT_THROW(UnescapeUriString(u"a%2"), rtl::EConvertError);
  EXPECT_THROW(UnescapeUriString(u"a%zz"), rtl::EConvertError);
}

TEST(TextUtilsTest, ComparisonModes) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int32_t mode;
    bool equal;
  };
  // Modes 1, 3 and 5 ignore case, while 0, 2 and 4 respect it. Mode 6 lies outside the range and
  // reports even identical texts as unequal.
  const Case cases[] = {
      {u"abc", u"ABC", 0, false}, {u"abc", u"ABC", 4, false}, {u"abc", u"ABC", 1, true},
      {u"abc", u"ABC", 5, true},  {u"abc", u"ABC", 2, false}, {u"abc", u"ABC", 3, true},
      {u"abc", u"abc", 6, false}, {u"abc", u"abc", 0, true},
  };
  for (const auto& c : cases) EXPECT_EQ(StrEqualsMode(c.a, c.b, c.mode), c.equal) << c.mode;
  EXPECT_EQ(StrCompareMode(u"a", u"b", 0), -1);
  EXPECT_EQ(StrCompareMode(u"b", u"a", 3), 1);
  // For an unknown mode the ordering function answers 0, whereas StrEqualsMode answers false, so
  // the two must not be swapped for each other there.
  EXPECT_EQ(StrCompareMode(u"a", u"b", 9), 0);
  // Compares three characters, from index 2 of the first text and index 0 of the second: ABC
  // against abc, ignoring case.
  EXPECT_EQ(StrCompareSubMode(u"xxABC", 2, u"abcyy", 0, 3, 1), 0);
  EXPECT_TRUE(IgnoreCaseStringComparer()(u"Xl/Workbook.xml", u"xl/workbook.XML"));
  // With one argument the comparer is a hash. Texts it calls equal must hash alike, or lookups in
  // a hashed container would miss them.
  EXPECT_EQ(IgnoreCaseStringComparer()(u"ABC"), IgnoreCaseStringComparer()(u"abc"));
}

TEST(NumberUtilsTest, FormattingAndParsing) {
  // 0.001 switches to an exponent while 0.0011 stays plain, so the choice depends on the length of
  // the digits and not just on the size of the value.
  EXPECT_EQ(DoubleToStrCulture(0.001, 0), u"1E-03");
  EXPECT_EQ(DoubleToStrCulture(0.0011, 0), u"0.0011");
  EXPECT_EQ(DoubleToStrCulture(1e14, 0), u"1E+14");
  EXPECT_EQ(DoubleToStrCulture(123456789012345678.0, 0), u"1.23456789012346E+17");
  EXPECT_EQ(DoubleToStrCulture(0, 0), u"0");
  EXPECT_EQ(DoubleToStrCulture(-2.5, 0), u"-2.5");
  EXPECT_EQ(FormatGeneralWithSignedExponent(1e20, 15, 0, InvariantFormatRecord()), u"1E+20");
  EXPECT_EQ(FormatGeneralWithSignedExponent(1.5e-7, 15, 0, InvariantFormatRecord()), u"1.5E-07");
  EXPECT_EQ(FormatGeneral(0.1 + 0.2, 15, 0, InvariantFormatRecord()), u"0.3");
  EXPECT_EQ(FormatGeneral(123456789012345.0, 15, 0, InvariantFormatRecord()), u"123456789012345");
  EXPECT_EQ(RemoveThousandSeparators(u',', u'.', u"1,000,000.25"), u"1000000.25");
  // Separators are removed only from proper groups of three; 98,76 is left as it is.
  EXPECT_EQ(RemoveThousandSeparators(u',', u'.', u"98,76"), u"98,76");
  double v = 0;
  EXPECT_TRUE(TryStrToDoubleWithThousands(u"1,234.5", v, InvariantFormatRecord()));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_DOUBLE_EQ(StrToDoubleCulture(u" 1.5e3 ", 0), 1500);
  EXPECT_THROW(StrToDoubleCulture(u"1,5", 0), rtl::EConvertError);
  int32_t i = 0;
  EXPECT_TRUE(TryParseInt(u"  -42", i));
  EXPECT_EQ(i, -42);
  EXPECT_TRUE(TryParseInt(u"0x1F", i));
  EXPECT_EQ(i, 31);
  EXPECT_FALSE(TryParseInt(u"12a", i));
  // One more than the largest int32_t, so it is refused and not wrapped to a negative number.
  EXPECT_FALSE(TryParseInt(u"2147483648", i));
  EXPECT_EQ(HexStrToInt(u"FF"), 255);
  EXPECT_THROW(StrToIntCulture(u"x", 0), rtl::EConvertError);
}

TEST(NumberUtilsTest, UserAndInvariantSettings) {
  {
    // The block ends the locale's life before the StrFormat call below it, which expects a decimal
    // point again.
    UserLocale german(u',', u'.');
    EXPECT_EQ(StrFormat(u"{0}", {1.5}), u"1,5");
    EXPECT_EQ(StrFormatInvariant(u"{0}", {1.5}), u"1.5");
    EXPECT_EQ(DoubleToStrCulture(98765.5, 1), u"98765,5");
    EXPECT_EQ(DoubleToStrCulture(98765.5, 0), u"98765.5");
    double v = 0;
    // The current settings are fetched while the German locale is active; there the point groups
    // thousands and the comma is the decimal sign.
    EXPECT_TRUE(TryStrToDoubleWithThousands(u"98.765,5", v, GetCurrentFormatSettings().Format()));
    EXPECT_DOUBLE_EQ(v, 98765.5);
  }
  EXPECT_EQ(StrFormat(u"{0}", {1.5}), u"1.5");
  const rtl::TFormatSettings& inv = GetInvariantFormatSettings().Format();
  EXPECT_EQ(inv.ShortDateFormat, u"MM/dd/yyyy");
  EXPECT_EQ(inv.LongMonthNames[0], u"January");
  EXPECT_EQ(inv.ShortDayNames[0], u"Sun");
  EXPECT_EQ(inv.DecimalSeparator, u'.');
  EXPECT_EQ(inv.ThousandSeparator, u',');
  EXPECT_EQ(GetInvariantFormatSettings().GetLocaleId(), 127u);
  EXPECT_EQ(LocaleNameToId(u"de-DE"), 1031u);
  EXPECT_EQ(LocaleNameToId(u"xx-YY"), 0u);
}

TEST(NumberUtilsTest, RoundingAndComparing) {
  EXPECT_EQ(CompareDouble(1, 1 + 1e-13), 0);
  EXPECT_EQ(CompareDouble(1, 1.000001), -1);
  EXPECT_EQ(FloatModulo(7, 3), 1);
  EXPECT_DOUBLE_EQ(FloatModulo(7.5, 2), 1.5);
  EXPECT_EQ(RoundHalfEven(2.5), 2);
  EXPECT_EQ(RoundHalfEven(3.5), 4);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_THROW(RoundToInt32(3e9), ERangeError);
  EXPECT_THROW(RoundHalfEvenDigits(1, 21), ERangeError);
  // 1.25 is exact in binary, so this is a true tie and goes to the even digit 2.
  EXPECT_DOUBLE_EQ(RoundHalfEvenDigits(1.25, 1), 1.2);
  // The value is the closest double below 3. With the flag set it counts as 3, without it the
  // plain floor gives 2.
  EXPECT_EQ(FloorTolerant(2.9999999999999996, true), 3);
  EXPECT_EQ(FloorTolerant(2.9999999999999996, false), 2);
  EXPECT_EQ(FloorTolerant(-1.5, true), -2);
  EXPECT_THROW(FloatModulo(1, 0), rtl::Exception);
}

TEST(CoreTypesTest, ValueRecordsAndGuids) {
  TAddress a;
  a.Clear();
  EXPECT_TRUE(a.IsEmpty());
  // An address made of zeros still counts as an address; only a cleared one is empty.
  EXPECT_FALSE(TAddress::Create(nullptr, 0, 0, 0).IsEmpty());
  EXPECT_TRUE(
      TAddress::CreateExternal(nullptr, u"b.xlsx", 1, 2, 3).NotEquals(TAddress::Create(nullptr, 1, 2, 3)));
  // A sum of 10 with a count of 0 becomes the error text without dividing; with a count of 4 it is
  // 10 / 4 = 2.5.
  TAverageValue avg{10, 0};
  EXPECT_EQ(avg.ToString(), u"#DIV/0!");
  avg.Count = 4;
  EXPECT_EQ(avg.ToString(), u"2.5");
  TGuid g{0xD5CDD505, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
  EXPECT_EQ(GuidToHexString(g), u"d5cdd505-2e9c-101b-9397-08002b2cf9ae");
  EXPECT_EQ(GuidToBracedString(g), u"{d5cdd505-2e9c-101b-9397-08002b2cf9ae}");
  EXPECT_EQ(GuidToCompactHex(g), u"D5CDD5052E9C101B939708002B2CF9AE");
  TUri u = TUri::Create(u"/xl/workbook.xml");
  EXPECT_TRUE(u.HasValue());
  u.Clear();
  EXPECT_TRUE(u.IsEmpty());
}

TEST(ByteUtilsTest, ReadsCheckTheWholeValue) {
  TBytes b = {1, 2, 3, 4, 5};
  EXPECT_EQ(ReadLE<uint16_t>(b, 3), 0x0504);
  EXPECT_EQ(ReadLE<uint32_t>(b, 1), 0x05040302u);
  EXPECT_THROW(ReadLE<uint16_t>(b, 4), ERangeError);  // offset inside, value not
  EXPECT_THROW(ReadLE<uint32_t>(b, 2), ERangeError);
  // Eight bytes are asked of a five-byte array, so even offset 0 fails.
  EXPECT_THROW(ReadLE<int64_t>(b, 0), ERangeError);
  EXPECT_THROW(ReadLE<uint16_t>(b, -1), ERangeError);
  EXPECT_THROW(ReadLE<uint16_t>(TBytes(), 0), ERangeError);
  TBytes d(8);
  DoubleToByteArrayAt(d, 0, 2.5);
  EXPECT_DOUBLE_EQ(ReadLE<double>(d, 0), 2.5);
  EXPECT_THROW(DoubleToByteArrayAt(d, 1, 2.5), ERangeError);
  TBytes dest(3);
  // Bytes 3 to 5 are wanted but the source ends at index 4. The destination would have room, so it
  // is the source check that raises.
  EXPECT_THROW(ByteArrayCopy(b, 3, dest, 0, 3), ERangeError);
}

TEST(ErrorTraceTest, ReportsAreFreedAlsoWhenTheHandlerRaises) {
  // Static because the member functions of a local class can't use the automatic variables of the
  // enclosing function.
  static int alive = 0;
  struct Counted : TVadiDazErrorInfo {
    Counted() : TVadiDazErrorInfo(259, u"m") { ++alive; }
    ~Counted() override { --alive; }
  };
  EXPECT_FALSE(IsErrorTraceActive());
  // With no handler set, the report is still taken over and destroyed.
  ReportRecoverableError(std::make_unique<Counted>());
  EXPECT_EQ(alive, 0);
  int calls = 0;
  SetErrorTraceHandler(
      [&](void*, const TVadiDazErrorInfo& info) {
        ++calls;
        EXPECT_EQ(info.ErrorKind, 259);
        throw std::runtime_error("handler");
      },
      nullptr);
  EXPECT_TRUE(IsErrorTraceActive());
  // The handler's exception reaches the caller of the report, and the count below shows that the
  // report was destroyed on the way out.
  EXPECT_THROW(ReportRecoverableError(std::make_unique<Counted>()), std::runtime_error);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(calls, 1);
  // The handler captures locals of this test by reference, so it has to be removed before they go
  // out of scope.
  SetErrorTraceHandler(nullptr, nullptr);
  TXlsxMissingPartError missing(FormatErrorMessage(TCoreError::InternalError), u"a.xlsx", u"/xl/x.xml");
  EXPECT_EQ(missing.ErrorKind, 259);
}

}  // namespace
}  // namespace workbook
