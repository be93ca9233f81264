// A user's text turned into a cell value and a number format, and cell writes through the file object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/styles/format_record.h"

namespace workbook {
namespace {

// Feeds typed text to the workbook's string conversion and checks the two results: the kind and
// amount of the cell value, and the XF index, which the call replaces when the text asks for
// another number format. The Convert helper starts from XF 0, so an index still at 0 afterwards
// means that the format was kept. The conversion follows the user format settings, which live
// outside the fixture; tests that change them do so before they convert. The last two tests write
// cells through the file object and read back the stored value, the shown text or the error code.
class ConvertString : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/styles/formats.xls");
    // A fatal failure in SetUp makes googletest skip the test body, so no test converts against a
    // workbook that did not open.
    ASSERT_TRUE(xls.IsOpen());
  }
  // Runs after a failed ASSERT too, so the euro or German settings of one test do not reach the
  // next.
  void TearDown() override { rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS()); }
  // The value of the text and the number format of the resulting XF, starting from XF 0.
  TCellValue Convert(const std::u16string& text, std::u16string& format, int32_t& xf) {
    // The index goes both ways: it names the format to start from and comes back as the format to
    // use.
    xf = 0;
    const TCellValue v = xls.ConvertString(TRichString::Create(text), xf);
    format = xls.GetFormat(xf).Format;
    return v;
  }
  TXlsFile xls;
};

TEST_F(ConvertString, NumbersAndTheirFormats) {
  struct Case {
    std::u16string text;
    double value;
    int32_t builtIn;  // -1: the XF's format stays
  };
  // A percent sign divides by 100 and the decimals choose the format: "12%" is 0.12 with built-in
  // 9, "12.5%" is 0.125 with built-in 10. A thousands separator alone asks for no new format.
  const std::vector<Case> cases = {
      {u"12%", 0.12, 9}, {u"12.5%", 0.125, 10}, {u"1.5E+3", 1500, 11},
      {u"42", 42, -1},   {u"-3.25", -3.25, -1}, {u"1,234", 1234, -1},
  };
  // Read before the conversions and compared after them: a new format must arrive as another XF,
  // because changing XF 0 itself would restyle the cells that use it.
  const std::u16string general = xls.GetFormat(0).Format;
  for (const Case& c : cases) {
    std::u16string format;
    int32_t xf = 0;
    const TCellValue v = Convert(c.text, format, xf);
    ASSERT_TRUE(v.IsNumber()) << rtl::Utf16ToUtf8(c.text);
    EXPECT_DOUBLE_EQ(v.AsNumber(), c.value) << rtl::Utf16ToUtf8(c.text);
    if (c.builtIn < 0) {
      EXPECT_EQ(xf, 0) << rtl::Utf16ToUtf8(c.text);
    } else {
      EXPECT_EQ(format, TFormatRecordList::GetBuiltInFormat(c.builtIn)) << rtl::Utf16ToUtf8(c.text);
    }
  }
  EXPECT_EQ(xls.GetFormat(0).Format, general);
}

TEST_F(ConvertString, CurrencyFollowsTheLocale) {
  rtl::TFormatSettings fs = rtl::TFormatSettings::EnUS();
  fs.CurrencyString = u"$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  rtl::SetUserFormatSettings(fs);
  std::u16string format;
  int32_t xf = 0;
  TCellValue v = Convert(u"$1,234.50", format, xf);
  ASSERT_TRUE(v.IsNumber());
  EXPECT_DOUBLE_EQ(v.AsNumber(), 1234.5);
  // The part after the semicolon is for negative numbers, here red and in parentheses; "_)" leaves
  // the width of a parenthesis so that positive amounts line up with them.
  EXPECT_EQ(format, u"$###,###.00_);[Red]\\($###,###.00\\)");
  v = Convert(u"$12", format, xf);
  // The typed text decides whether decimals are shown: "$12" has none and gets none, although
  // CurrencyDecimals is still 2.
  EXPECT_EQ(format, u"$###,###_);[Red]\\($###,###\\)");
  fs.CurrencyString = u"\u20AC";
  fs.CurrencyFormat = 3;
  fs.NegCurrFormat = 8;
  rtl::SetUserFormatSettings(fs);
  v = Convert(u"5 \u20AC", format, xf);
  ASSERT_TRUE(v.IsNumber());
  // With these settings the symbol follows the number after an escaped space, and a minus sign
  // replaces the parentheses.
  EXPECT_EQ(format, u"###,###\\ \u20AC;[Red]-###,###\\ \u20AC");
}

TEST_F(ConvertString, BooleansKeepTheFormat) {
  for (const std::u16string text : {u"true", u"TRUE", u"True", u"fAlSe"}) {
    std::u16string format;
    int32_t xf = 0;
    const TCellValue v = Convert(text, format, xf);
    ASSERT_TRUE(v.IsBoolean()) << rtl::Utf16ToUtf8(text);
    // The first letter tells the expected value: "fAlSe" starts with f, so it must be false.
    EXPECT_EQ(v.AsBoolean(), text[0] == u't' || text[0] == u'T');
    EXPECT_EQ(xf, 0);
  }
}

TEST_F(ConvertString, DatesAndTimesPickAFormatByTheirShape) {
  struct Case {
    std::u16string text;
    int32_t builtIn;
  };
  const std::vector<Case> cases = {
      {u"3/15/2024", 14}, {u"3/15/2024 10:30", 22}, {u"10:30", 20},
      {u"10:30:15", 21},  {u"10:30 PM", 18},        {u"10:30:15 AM", 19},
  };
  for (const Case& c : cases) {
    std::u16string format;
    int32_t xf = 0;
    const TCellValue v = Convert(c.text, format, xf);
    ASSERT_TRUE(v.IsDateTime()) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(format, TFormatRecordList::GetBuiltInFormat(c.builtIn)) << rtl::Utf16ToUtf8(c.text);
  }
  // A format that already shows the text so is kept.
  int32_t xf = 0;
  std::u16string format;
  Convert(u"3/15/2024", format, xf);
  const int32_t dateXF = xf;
  // Calls the file object directly because the Convert helper would set xf back to 0; here the
  // date XF from the call before must go in.
  const TCellValue v = xls.ConvertString(TRichString::Create(u"4/1/2023"), xf);
  ASSERT_TRUE(v.IsDateTime());
  EXPECT_EQ(xf, dateXF);
}

// Dates typed the ways people type them, in the user's conventions: ISO forms, month names, the
// day-first order of a locale that writes it so, and two-digit years below 30 in the 2000s.
TEST_F(ConvertString, DatesInTheUsersConventions) {
  // Starts from en-US, so the other long month names stay English. The dot becomes both date and
  // thousands separator, which is why "4.3.2021" has to be recognised as a date.
  rtl::TFormatSettings german = rtl::TFormatSettings::EnUS();
  german.DateSeparator = u'.';
  german.DecimalSeparator = u',';
  german.ThousandSeparator = u'.';
  german.ShortDateFormat = u"dd.MM.yyyy";
  german.LongMonthNames[2] = u"M\u00E4rz";
  struct Case {
    const char* what;
    std::u16string text;
    bool germanUser;
    double value;  // -1: stays a text
  };
  // The time case adds 10.5 / 24 of a day to this, 10:30 as written: the zone mark Z shifts
  // nothing.
  const double march4 = rtl::EncodeDate(2021, 3, 4);
  const std::vector<Case> cases = {
      {"ISO date", u"2021-03-04", false, march4},
      {"month name first", u"March 4, 2021", false, march4},
      {"day first with a month name", u"4 March 2021", false, march4},
      {"ISO date and time with a zone", u"2021-03-04T10:30:00Z", false, march4 + 10.5 / 24},
      {"two-digit year below 30", u"3/4/21", false, march4},
      {"two-digit year from 30", u"3/4/35", false, rtl::EncodeDate(1935, 3, 4)},
      {"a weekday that does not fit", u"Monday, March 4, 2021", false, -1},
      {"no month 13", u"13/4/2021", false, -1},
      {"German order", u"4.3.2021", true, march4},
      {"German month name", u"4. M\u00E4rz 2021", true, march4},
      {"a German number is no date", u"4,5", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set for both kinds of user in each round, so an en-US case does not depend on its place in
    // the list.
    rtl::SetUserFormatSettings(c.germanUser ? german : rtl::TFormatSettings::EnUS());
    std::u16string format;
    int32_t xf = 0;
    const TCellValue v = Convert(c.text, format, xf);
    if (c.value < 0) {
      // Rules out a date and nothing more; a result that is a number would pass as well.
      EXPECT_FALSE(v.IsDateTime());
      continue;
    }
    ASSERT_TRUE(v.IsDateTime());
    EXPECT_NEAR(v.AsDateTime(), c.value, 1e-9);
  }
}

TEST_F(ConvertString, FormulasTextsAndLineFeeds) {
  std::u16string format;
  int32_t xf = 0;
  TCellValue v = Convert(u"=1+2", format, xf);
  ASSERT_TRUE(v.IsFormula());
  EXPECT_EQ(v.AsFormula().Text, u"=1+2");
  // The sign alone and a call that is not closed are texts.
  for (const std::u16string text : {u"=", u"=SUM(1,", u"{", u"abc"}) {
    v = Convert(text, format, xf);
    ASSERT_TRUE(v.IsString()) << rtl::Utf16ToUtf8(text);
    // The text must come back whole: an unfinished formula keeps its equals sign.
    EXPECT_EQ(v.RawText().Text(), text);
    EXPECT_EQ(xf, 0);
  }
  // No text gives an empty value, not a string of length zero.
  EXPECT_TRUE(Convert(u"", format, xf).IsEmpty());
  v = Convert(u"two\nlines", format, xf);
  ASSERT_TRUE(v.IsString());
  // A line feed shows only in a cell that wraps, so the conversion moves to an XF with WrapText
  // on.
  EXPECT_NE(xf, 0);
  EXPECT_TRUE(xls.GetFormat(xf).WrapText);
  // A format that wraps already stays.
  const int32_t wrapped = xf;
  // Direct call again, so that the wrapping XF goes in rather than 0.
  xls.ConvertString(TRichString::Create(u"more\nlines"), xf);
  EXPECT_EQ(xf, wrapped);
}

TEST_F(ConvertString, SetCellFromStringStoresValueAndFormat) {
  xls.SetCellFromString(1, 40, 3, TRichString::Create(u"12.5%"));
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(1, 40, 3, xf);
  ASSERT_TRUE(v.IsNumber());
  EXPECT_DOUBLE_EQ(v.AsNumber(), 0.125);
  EXPECT_EQ(xls.GetFormat(xf).Format, u"0.00%");
  // The shown text comes from the stored 0.125 and its two-decimal format, hence "12.50%" and not
  // the typed "12.5%".
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 40, 3), u"12.50%");
  EXPECT_TRUE(xls.GetRecalcPending());
  xls.SetCellFromString(1, 41, 3, TRichString::Create(u"3/15/2024"));
  EXPECT_EQ(xls.GetStringFromCellOnSheet(1, 41, 3), u"3/15/2024");
}

TEST_F(ConvertString, WritesCheckTheirArguments) {
  // Turns the outcome of a call into one number: the code of a core exception, -2 for another
  // exception of the library, -1 when nothing is thrown.
  auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVadiDazCoreException& e) {
      return e.ErrorCode();
    } catch (const EVadiDazException&) {
      return -2;
    }
    return -1;
  };
  // One past the 1,048,576 rows of an xlsx sheet, and below it one past the 16,384 columns; rows
  // and columns have separate codes.
  EXPECT_EQ(code([&] { xls.SetCellValueNumber(1048577, 1, 1); }), 3);
  EXPECT_EQ(code([&] { xls.SetCellValueNumber(1, 16385, 1); }), 4);
  EXPECT_EQ(code([&] { xls.SetCellValueOnSheet(99, 1, 1, TCellValue::FromNumber(1)); }), -2);
  // Neither opened nor created, so both the write and the conversion must stop with code 2
  // although their arguments are in range.
  TXlsFile closed;
  EXPECT_EQ(code([&] { closed.SetCellValueNumber(1, 1, 1); }), 2);
  int32_t xf = 0;
  EXPECT_EQ(code([&] { closed.ConvertString(TRichString::Create(u"1"), xf); }), 2);
}

}  // namespace
}  // namespace workbook
