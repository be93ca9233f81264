/*
 * Exercises the helpers for column letters, file lookup, number and date parsing, text matching
 * and date formatting. Each test stands alone, but several reuse output variables across calls or
 * preset them, so that a value left over from before would show up as a failure.
 */
#include "xls_compact/vocabulary/xls_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/rtl/datetime.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"

namespace xls_compact {
namespace {

using tess_test::U8;

TEST(XlsUtils, ColumnLetters) {
  // Numbering starts at 1 and has no zero digit, so the width grows just after Z and ZZ: 702 =
  // 26*26 + 26 is "ZZ", and 703 = 676 + 26 + 1 is "AAA".
  const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},   {27, "AA"},  {52, "AZ"},
                                               {53, "BA"}, {256, "IV"}, {702, "ZZ"}, {703, "AAA"}};
  for (auto [n, letters] : cases) EXPECT_EQ(U8(ColumnNumberToLetters(n)), letters) << n;
}

TEST(XlsUtils, LocateFile) {
  namespace fs = std::filesystem;
  const tess_test::TTempDir temp("xls_compact_locate");
  const fs::path& dir = temp.Path();
  // The unnamed stream is destroyed at the end of this statement, which closes the file before
  // LocateFile looks for it.
  std::ofstream(dir / "book.xls") << "x";
  const std::u16string base = rtl::Utf8ToUtf16(dir.string());
  EXPECT_EQ(U8(LocateFile(base, u"book.xls")), (dir / "book.xls").string());
  EXPECT_EQ(U8(LocateFile(u"", rtl::Utf8ToUtf16((dir / "book.xls").string()))), (dir / "book.xls").string());
  // Turns the outcome into a string, so a lookup that wrongly succeeds shows up as "(found)" in
  // the comparison.
  auto message = [](std::u16string_view b, std::u16string_view f) {
    try {
      LocateFile(b, f);
    } catch (const rtl::Exception& e) {
      return std::string(e.what());
    }
    return std::string("(found)");
  };
  // An absolute name that does not exist fails at once, whatever the base path holds.
  EXPECT_EQ(message(base, u"/no/such/book.xls"), "Can't find the file \"/no/such/book.xls\"");
  EXPECT_EQ(message(base, u"none.xls"), "Can't find the file \"" + dir.string() + "/none.xls\"");
  // A blank base path means the program's folder; the message then names the file alone.
  EXPECT_EQ(message(u"   ", u"none.xls"), "Can't find the file \"none.xls\"");
  // Drive and double-backslash forms must count as absolute on whichever platform runs the test.
  EXPECT_TRUE(IsAbsolutePath(u"C:\\x.xls"));
  EXPECT_TRUE(IsAbsolutePath(u"\\\\server\\share\\x.xls"));
  EXPECT_FALSE(IsAbsolutePath(u"x.xls"));
}

TEST(XlsUtils, TryValToFloat) {
  // Digits may be missing on one side of the point, as in "+.5" and "2.E-2", but not on both, as
  // "." below shows.
  const std::pair<const char16_t*, double> good[] = {
      {u"1", 1}, {u"-2.5", -2.5}, {u"+.5", 0.5}, {u"1e3", 1000}, {u"2.E-2", 0.02}};
  for (auto [text, v] : good) {
    double d = -1;
    EXPECT_TRUE(TryValToFloat(text, d)) << U8(text);
    EXPECT_DOUBLE_EQ(d, v);
  }
  // The entire text has to be a number: blanks, a comma, trailing letters or an exponent without
  // digits are refused, and so is 1e999, which is beyond the range of a double.
  for (const char16_t* text : {u"", u"1,5", u" 1", u"1x", u"e5", u"1e", u".", u"1e999"}) {
    double d = -1;
    EXPECT_FALSE(TryValToFloat(text, d)) << U8(text);
    // d started at -1, so this proves that a failed call overwrites the output with 0.
    EXPECT_EQ(d, 0);
  }
}

TEST(XlsUtils, UpperCaseAndMatching) {
  EXPECT_EQ(XlsUpperCase(u"caf\u00e9 \u00f1"), u"CAF\u00c9 \u00d1");
  // Upper-casing can lengthen the text: the single sharp s becomes "SS", so positions in the
  // result need not match those in the source.
  EXPECT_EQ(XlsUpperCase(u"stra\u00dfe"), u"STRASSE");
  // Positions count from 1, so "bc" is found at 2 in "abc". An empty pattern matches even past the
  // end.
  EXPECT_TRUE(TextMatchesAt(u"", u"abc", 9));
  EXPECT_TRUE(TextMatchesAt(u"bc", u"abc", 2));
  EXPECT_FALSE(TextMatchesAt(u"bcd", u"abc", 2));
  EXPECT_FALSE(TextMatchesAt(u"c", u"abc", 4));
  EXPECT_EQ(U8(ReplaceOutsideQuotes(u"h:mm ampm", u"AMPM", u"AM/PM")), "h:mm AM/PM");
  EXPECT_EQ(U8(ReplaceOutsideQuotes(u"h:mm \"ampm\" AmPm", u"AMPM", u"AM/PM")), "h:mm \"ampm\" AM/PM");
  // The sharp s ahead of the match must survive unchanged, and the replacement must still start at
  // the right character although upper-casing would shift it by one.
  EXPECT_EQ(U8(ReplaceOutsideQuotes(u"\u00dfampm", u"AMPM", u"x")), "\xc3\x9fx");
}

TEST(XlsUtils, AcceptableDateTexts) {
  EXPECT_TRUE(IsAcceptableDateText(u"anything", 45000));
  for (const char16_t* text : {u"5", u"1.x", u"a.b.c"})
    EXPECT_TRUE(IsAcceptableDateText(text, 0.25)) << U8(text);
  // Day 0 is 1899-12-30, so "30.12.1899" is a real date whose value is 0, and it is refused all
  // the same.
  for (const char16_t* text : {u"0.0", u"30.12.1899", u"1.2.3.4"})
    EXPECT_FALSE(IsAcceptableDateText(text, 0)) << U8(text);
}

TEST(XlsUtils, ParseCellDate) {
  rtl::TFormatSettings us = rtl::TFormatSettings::EnUS();
  double v = 0;
  std::u16string fmt;
  bool d = false, t = false;
  // A time alone is not accepted as a date, yet t is set, so the flags carry meaning even when the
  // call returns false.
  EXPECT_FALSE(TryParseCellDate(u"12:30", v, fmt, d, t, {}, {}, &us));
  EXPECT_TRUE(t);
  std::u16string typed = u"3/14/2024";
  ASSERT_TRUE(TryParseCellDate(typed, v, fmt, d, t, {}, {}, &us));
  EXPECT_TRUE(d);
  // t was left true by the time-only call, so this shows that the flag is reset on each parse.
  EXPECT_FALSE(t);
  EXPECT_EQ(fmt, us.ShortDateFormat);
  EXPECT_EQ(v, rtl::EncodeDate(2024, 3, 14));
  EXPECT_FALSE(TryParseCellDate(u"hello", v, fmt, d, t, {}, {}, &us));

  rtl::TFormatSettings de = us;
  de.DateSeparator = u'.';
  de.ShortDateFormat = u"dd.MM.yyyy";
  EXPECT_FALSE(TryParseCellDate(u"30.12.1899", v, fmt, d, t, {}, {}, &de));
  // With the day-first format this is 1 February, not 2 January. The time format passed in does
  // not reach fmt, as the text has no time part.
  ASSERT_TRUE(TryParseCellDate(u"01.02.2003", v, fmt, d, t, {}, u"hh:mm", &de));
  EXPECT_EQ(v, rtl::EncodeDate(2003, 2, 1));
  EXPECT_EQ(fmt, u"dd.MM.yyyy");
}

TEST(XlsUtils, FormatDateTimeSafe) {
  const rtl::TFormatSettings& us = rtl::InvariantFormatSettings();
  // The flag moves day 0 from 1899-12-30 to 1904-01-01, a shift of 1462 days.
  EXPECT_EQ(U8(FormatDateTimeSafe(u"yyyy-mm-dd", 0, true, us)), "1904-01-01");
  EXPECT_EQ(U8(FormatDateTimeSafe(u"yyyy-mm-dd", 0, false, us)), "1899-12-30");
  // Values that no date can represent, huge or NaN, give "##" instead of an exception.
  EXPECT_EQ(U8(FormatDateTimeSafe(u"yyyy-mm-dd", 1e300, false, us)), "##");
  EXPECT_EQ(U8(FormatDateTimeSafe(u"yyyy-mm-dd", std::nan(""), false, us)), "##");
}

TEST(XlsUtils, SmallHelpers) {
  TXlsCellRange r{1, 2, 3, 4};
  // The first offset is added to the second and fourth fields (2 + 10 = 12, 4 + 10 = 14), the
  // second to the first and third (1 - 1 = 0, 3 - 1 = 2).
  EXPECT_EQ(OffsetCellRange(r, 10, -1), (TXlsCellRange{0, 12, 2, 14}));
  TXlsNamedRange n{u"\x07", u"=Sheet1!$A$1", 33, 2};
  ClearNamedRange(n);
  EXPECT_EQ(n, TXlsNamedRange{});
  EXPECT_EQ(VariantToText(rtl::Variant()), u"");
  EXPECT_EQ(AnchorTypeToFlag(at_MoveAndDontResize), 2);
  EXPECT_EQ(AnchorTypeToFlag(at_DontMoveAndDontResize), 3);
  // Comparing addresses checks that repeated calls return the same object, not merely equal
  // settings.
  EXPECT_EQ(&CachedEnUsFormatSettings(), &CachedEnUsFormatSettings());
  EXPECT_EQ(&CachedCurrentFormatSettings(), &CachedCurrentFormatSettings());
  rtl::TFormatSettings fs;
  fs.TimeAMString.clear();
  fs.TimePMString = u"pm";
  // Only the empty marker is filled in; the lower-case "pm" already present is kept.
  EnsureAmPmStrings(fs);
  EXPECT_EQ(fs.TimeAMString, u"AM");
  EXPECT_EQ(fs.TimePMString, u"pm");
}

}  // namespace
}  // namespace xls_compact
