// Date and time text parsing; ISO 8601, base64 and encoding names.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "workbook/foundations/base64_iso8601.h"
#include "workbook/foundations/date_parsing.h"

using namespace workbook;

namespace {
// Checks four converters by tables of input and expected output: free and exact date text, ISO
// 8601, base64, and code page names. Free-form cases go through Free and FreeFails, which pass the
// same style, so a time without a date gets no current day. Date results are mostly compared as
// text made by Show, which hides differences in the last bits of a double. Where the raising forms
// are tested, the exact message is part of the contract.
const int32_t kStyle = DateTimeStyleNoCurrentDateDefault;
rtl::TFormatSettings Us() { return rtl::TFormatSettings::EnUS(); }
// Us with only the short date pattern changed; that alone turns 3/4/2021 from March 4 into 4
// April.
rtl::TFormatSettings Gb() {
  auto s = rtl::TFormatSettings::EnUS();
  s.ShortDateFormat = u"dd/MM/yyyy";
  return s;
}
double D(int y, int m, int d) { return rtl::EncodeDate(y, m, d); }
// A date-time is a count of days, so a time is a fraction to add to D: 10:30 gives 10.5 / 24 =
// 0.4375.
double T(int h, int n, int s = 0, int ms = 0) { return rtl::EncodeTime(h, n, s, ms); }
std::string Show(double v) {
  return rtl::Utf16ToUtf8(rtl::FormatDateTime(u"yyyy-mm-dd hh:nn:ss.zzz", v, rtl::InvariantFormatSettings()));
}
double Free(std::u16string_view text, const rtl::TFormatSettings& fs) {
  // EXPECT_TRUE records a failed parse but goes on, so v starts at a number far from the dates
  // expected here instead of being uninitialized.
  double v = -1e9;
  EXPECT_TRUE(TryParseDateTimeText(text, fs, kStyle, v)) << rtl::Utf16ToUtf8(text);
  return v;
}
bool FreeFails(std::u16string_view text, const rtl::TFormatSettings& fs) {
  double v;
  return !TryParseDateTimeText(text, fs, kStyle, v);
}
}  // namespace

TEST(DateParsing, FreeParseByLocaleOrder) {
  EXPECT_EQ(Show(Free(u"3/4/2021", Us())), Show(D(2021, 3, 4)));
  EXPECT_EQ(Show(Free(u"3/4/2021", Gb())), Show(D(2021, 4, 3)));
  EXPECT_EQ(Show(Free(u"2021-03-04", Us())), Show(D(2021, 3, 4)));
  EXPECT_EQ(Show(Free(u"10:30", Us())), Show(T(10, 30)));
  EXPECT_EQ(Free(u"10:30", Us()), T(10, 30));  // the serial-zero day
  EXPECT_EQ(Show(Free(u"3/4/21", Us())), Show(D(2021, 3, 4)));
  EXPECT_EQ(Show(Free(u"3/4/35", Us())), Show(D(1935, 3, 4)));
  EXPECT_EQ(Show(Free(u"2021-03-04T10:30:00Z", Us())), Show(D(2021, 3, 4) + T(10, 30)));
  // The offset is accepted but not applied: 10:30 at +05:00 stays 10:30 and does not become 05:30.
  EXPECT_EQ(Show(Free(u"2021-03-04T10:30:00+05:00", Us())), Show(D(2021, 3, 4) + T(10, 30)));
  EXPECT_TRUE(FreeFails(u"31/4/2021", Gb()));
  EXPECT_EQ(Show(Free(u"1:00 PM", Us())), Show(T(13, 0)));
  EXPECT_EQ(Show(Free(u"12:15 AM", Us())), Show(T(0, 15)));
  EXPECT_EQ(Show(Free(u"3/4/2021 10:20:30", Us())), Show(D(2021, 3, 4) + T(10, 20, 30)));
  EXPECT_EQ(Show(Free(u"March 4, 2021", Us())), Show(D(2021, 3, 4)));
  EXPECT_EQ(Show(Free(u"4 March 2021", Gb())), Show(D(2021, 3, 4)));
  EXPECT_EQ(Show(Free(u"Thursday, March 4, 2021", Us())), Show(D(2021, 3, 4)));
  EXPECT_TRUE(FreeFails(u"Monday, March 4, 2021", Us()));  // March 4, 2021 was a Thursday
  EXPECT_EQ(Show(Free(u"10:30:00.12345678", Us())), Show(T(10, 30, 0, 123)));
  EXPECT_TRUE(FreeFails(u"", Us()));
  EXPECT_TRUE(FreeFails(u"hello", Us()));
  EXPECT_TRUE(FreeFails(u"25:00", Us()));
  EXPECT_TRUE(FreeFails(u"2/30/2021", Us()));
}

// A year of two digits falls in 1930-2029.
TEST(DateParsing, TwoDigitYearsFallIn1930To2029) {
  const struct {
    const char16_t* Text;
    int Year;
  } cases[] = {{u"3/4/29", 2029}, {u"3/4/30", 1930}, {u"3/4/00", 2000}, {u"3/4/99", 1999}};
  for (const auto& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.Text));
    EXPECT_EQ(Show(Free(c.Text, Us())), Show(D(c.Year, 3, 4)));
    double v = 0;
    // The same window must hold for an explicit yy pattern, so both parsers are run on each case.
    ASSERT_TRUE(TryParseDateTimeExactList(c.Text, {u"M/d/yy"}, Us(), kStyle, v));
    EXPECT_EQ(Show(v), Show(D(c.Year, 3, 4)));
  }
}

TEST(DateParsing, RaisingFormMessages) {
  try {
    ParseDateTimeText(u"nonsense", Us(), kStyle);
    // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
    FAIL();
  } catch (const rtl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "String was not recognized as a valid DateTime.");
  }
  auto odd = Us();
  // A pattern with neither month nor day gives no field order. The same text as above now yields
  // the pattern's message, so that complaint takes precedence over the unreadable text.
  odd.ShortDateFormat = u"yyyy";
  try {
    ParseDateTimeText(u"nonsense", odd, kStyle);
    FAIL();
  } catch (const rtl::EConvertError& e) {
    EXPECT_STREQ(e.what(), "Order of month and date is not defined by yyyy");
  }
}

TEST(DateParsing, ExactList) {
  double v;
  EXPECT_FALSE(TryParseDateTimeExactList(u"2021-3-4", {u"yyyy-MM-dd"}, Us(), kStyle, v));
  // A failed parse still writes its output: v was uninitialized before the call.
  EXPECT_EQ(v, MinDateTimeValue);
  // A blank pattern in the list is passed over, and the next one is tried.
  ASSERT_TRUE(TryParseDateTimeExactList(u"2021-03-04", {u"  ", u"yyyy-MM-dd"}, Us(), kStyle, v));
  EXPECT_EQ(v, D(2021, 3, 4));
  ASSERT_TRUE(TryParseDateTimeExactList(u"04 Mar 2021 13:05", {u"dd MMM yyyy HH:mm"}, Us(), kStyle, v));
  EXPECT_EQ(Show(v), Show(D(2021, 3, 4) + T(13, 5)));
  ASSERT_TRUE(TryParseDateTimeExactList(u"1:05 PM", {u"h:mm tt"}, Us(), kStyle, v));
  EXPECT_EQ(Show(v), Show(T(13, 5)));
  // With a 24-hour HH the marker must agree with the hour: 01 contradicts PM, while 13 below fits
  // it.
  EXPECT_FALSE(TryParseDateTimeExactList(u"01:05 PM", {u"HH:mm tt"}, Us(), kStyle, v));
  ASSERT_TRUE(TryParseDateTimeExactList(u"13:05 PM", {u"HH:mm tt"}, Us(), kStyle, v));
  // The pattern is yyyy\'x after C++ unescaping; the backslash makes the quote a literal character
  // instead of the start of quoted text.
  ASSERT_TRUE(TryParseDateTimeExactList(u"2021'x", {u"yyyy\\'x"}, Us(), kStyle, v));
  EXPECT_FALSE(TryParseDateTimeExactList(u"2021-03-04 ", {u"yyyy-MM-dd"}, Us(), kStyle, v));
}

// Zone suffixes are read but do not shift the value: 10:20:30.5+01:00 stays 10:20:30.5. Seconds,
// or the whole time, may be left out.
TEST(Iso8601, Table) {
  struct {
    const char16_t* text;
    double value;
  } good[] = {
      {u"2021-03-04T10:20:30Z", D(2021, 3, 4) + T(10, 20, 30)},
      {u"2021-03-04T10:20:30.5+01:00", D(2021, 3, 4) + T(10, 20, 30, 500)},
      {u"2021-03-04T10:20", D(2021, 3, 4) + T(10, 20)},
      {u"2021-03-04", D(2021, 3, 4)},
      {u"2021-03-04T10:20:30.1234567Z", D(2021, 3, 4) + T(10, 20, 30, 123)},
      {u"2021-03-04T10:20:30-0800", D(2021, 3, 4) + T(10, 20, 30)},
      {u"1899-12-30T00:00:00Z", 0},
      {u"2021-03-04T10:20:30.12345678Z", D(2021, 3, 4) + T(10, 20, 30, 123)},  // extra digits skipped
  };
  for (const auto& g : good)
    EXPECT_EQ(Show(ParseIso8601DateTime(g.text)), Show(g.value)) << rtl::Utf16ToUtf8(g.text);
  // In order: a space in place of T, one-digit fields, hour 25, empty text, a zone without a time,
  // and February 29 in a common year.
  for (const char16_t* bad :
       {u"2021-03-04 10:20:30", u"2021-3-4", u"2021-03-04T25:00", u"", u"2021-03-04Z", u"2021-02-29"}) {
    EXPECT_THROW(ParseIso8601DateTime(bad), rtl::Exception) << rtl::Utf16ToUtf8(bad);
  }
  try {
    ParseIso8601DateTime(u"x");
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Can't parse the ISO8601 Date \"x\"");
  }
}

namespace {
TBytes B(const std::string& s) { return TBytes(s.begin(), s.end()); }
}  // namespace

TEST(Base64, EncodeTable) {
  struct {
    const char* in;
    const char16_t* out;
  } rfc4648[] = {{"", u""},
                 {"f", u"Zg=="},
                 {"fo", u"Zm8="},
                 {"foo", u"Zm9v"},
                 {"foob", u"Zm9vYg=="},
                 {"fooba", u"Zm9vYmE="},
                 {"foobar", u"Zm9vYmFy"}};
  for (const auto& c : rfc4648) {
    // For "f", 0x66 is 01100110: the first six bits are 25, Z, and the other two, filled with
    // zeros, are 32, g. Two padding signs complete the group of four.
    EXPECT_EQ(Base64Encode(B(c.in), false), c.out);
    EXPECT_EQ(Base64Decode(c.out), B(c.in));
  }
  // These bytes split into 62, 63 and 60, which covers the two symbols that are neither letters
  // nor digits.
  EXPECT_EQ(Base64Encode(TBytes{0xFB, 0xFF}, false), u"+/8=");
  // Line breaks: after every 76 characters, also at the very end.
  std::u16string s57 = Base64Encode(TBytes(57, 0), true);
  // 57 bytes are 19 groups of three, so 76 symbols fill one line exactly and the break adds two.
  EXPECT_EQ(s57.size(), 78u);
  EXPECT_EQ(s57.substr(76), u"\r\n");
  std::u16string s58 = Base64Encode(TBytes(58, 0), true);
  // The 58th byte adds four symbols after the break: 76 + 2 + 4 = 82. A short last line gets no
  // break.
  EXPECT_EQ(s58.size(), 82u);
  EXPECT_EQ(s58.substr(76, 2), u"\r\n");
  EXPECT_EQ(s58.substr(78), u"AA==");
  EXPECT_EQ(Base64Encode(TBytes(57, 0), false).size(), 76u);
}

TEST(Base64, DecodeTable) {
  TBytes b;
  ASSERT_TRUE(TryBase64Decode(u"Zm9v YmFy", b));
  EXPECT_EQ(b, B("foobar"));
  ASSERT_TRUE(TryBase64Decode(u"Zm\r\n9v\tYg==", b));
  EXPECT_EQ(b, B("foob"));
  ASSERT_TRUE(TryBase64Decode(u"Zg==  ", b));
  EXPECT_EQ(b, B("f"));
  ASSERT_TRUE(TryBase64Decode(u"Z", b));  // a single symbol gives no byte
  // b held "f" from the call before, so old contents must be replaced even when nothing is
  // decoded.
  EXPECT_EQ(b, TBytes{});
  // Padding may be missing: three symbols carry 18 bits, which give two bytes and two bits that
  // are dropped.
  ASSERT_TRUE(TryBase64Decode(u"Zm9", b));
  EXPECT_EQ(b, B("fo"));
  EXPECT_FALSE(TryBase64Decode(u"Zm9v!", b));
  EXPECT_FALSE(TryBase64Decode(u"Zm9vé", b));
  // Invalid characters after the padding are refused (the fault), more padding is not.
  EXPECT_FALSE(TryBase64Decode(u"Zg==!!", b));
  EXPECT_FALSE(TryBase64Decode(u"Zg== \u00e9", b));
  ASSERT_TRUE(TryBase64Decode(u"Zg==Zm9v", b));  // valid symbols after the padding are ignored
  EXPECT_EQ(b, B("f"));
  EXPECT_TRUE(TryBase64Decode(u"Zg===", b));
  // Padding before the first symbol is refused.
  EXPECT_FALSE(TryBase64Decode(u"=Zg", b));
  try {
    Base64Decode(u"a$b");
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "Invalid BASE64 String: a$b");
  }
  // Round trip of every byte value.
  TBytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  // Encoding with breaks makes the decoder skip them too: 256 bytes give 344 symbols, with four
  // breaks among them.
  EXPECT_EQ(Base64Decode(Base64Encode(all, true)), all);
}

TEST(EncodingNames, Table) {
  EXPECT_EQ(EncodingWebName(65001), u"utf-8");
  // Letter case differs between entries, capital here and lower case for 1250, and is compared
  // exactly.
  EXPECT_EQ(EncodingWebName(1252), u"Windows-1252");
  EXPECT_EQ(EncodingWebName(1250), u"windows-1250");
  EXPECT_EQ(EncodingWebName(50220), u"iso-2022-jp");
  // Two code pages share this name, so a name does not lead back to a single page.
  EXPECT_EQ(EncodingWebName(50222), u"iso-2022-jp");
  EXPECT_EQ(EncodingWebName(437), u"IBM437");
  // A number without a name gives an empty string, not an exception.
  EXPECT_EQ(EncodingWebName(28600), u"");
}
