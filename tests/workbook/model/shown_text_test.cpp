// The shown text of cells written into one reused rich string gives what the one-call fetch gives for
// every kind of cell and format, whatever cell came before (a longer text, a coloured section).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/model/facade/xls_file.h"

using namespace workbook;

TEST(ShownText, ReusedStringGivesWhatTheOneCallFetchGives) {
  TXlsFile xls;
  xls.NewFile(1);
  auto xfFor = [&xls](std::u16string_view format) {
    TWbFormat f = xls.GetDefaultFormat();
    f.Format = std::u16string(format);
    return xls.AddFormat(f);
  };
  const std::u16string longText(300, u'w');
  struct Case {
    TCellValue Value;
    std::u16string_view Format;  // empty: General
  } cases[] = {
      {TCellValue::FromString(longText), u""},
      {TCellValue::FromNumber(1.5), u"0.00"},
      {TCellValue::FromNumber(-1234567.891), u""},
      {TCellValue::FromNumber(-2), u"[Red]0.0;[Blue]-0.0"},
      {TCellValue::FromString(u"plain"), u""},
      {TCellValue::FromNumber(45000.25), u"yyyy-mm-dd hh:mm"},
      {TCellValue::FromString(u"in quotes"), u"\"<\"@\">\""},
      {TCellValue::FromBoolean(true), u""},
      {TCellValue::FromError(7), u""},
      {TCellValue::FromNumber(0.125), u"0%"},
      {TCellValue(), u""},  // a cell never written
      {TCellValue::FromString(u""), u"0.0"},
  };
  int32_t row = 1;
  for (const Case& c : cases) {
    const int32_t xf = c.Format.empty() ? 0 : xfFor(c.Format);
    if (c.Value.HasValue()) {
      xls.SetCellValue(row, 2, c.Value, xf);
    }
    ++row;
  }
  TCellValue value;
  TRichString shown;
  for (int32_t r = 1; r < row; ++r) {
    SCOPED_TRACE(r);
    TCellValue expectedValue;
    int32_t expectedXF = -2, xf = -3;
    TUIColor expectedColor, color;
    const TRichString expected =
        xls.GetCellValueAndRichString(1, r, 2, expectedValue, expectedXF, expectedColor);
    xls.GetCellValueAndShownText(1, r, 2, value, xf, color, shown);
    EXPECT_EQ(shown.Text(), expected.Text());
    EXPECT_EQ(shown.Runs(), expected.Runs());
    EXPECT_TRUE(value == expectedValue);
    EXPECT_EQ(xf, expectedXF);
    EXPECT_EQ(color.Value, expectedColor.Value);
  }
  // Spot checks of what the texts are.
  int32_t xf = 0;
  TUIColor color;
  xls.GetCellValueAndShownText(1, 2, 2, value, xf, color, shown);
  EXPECT_EQ(shown.Text(), u"1.50");
  xls.GetCellValueAndShownText(1, 4, 2, value, xf, color, shown);
  EXPECT_EQ(shown.Text(), u"-2.0");
  EXPECT_FALSE(color.IsEmpty());
  xls.GetCellValueAndShownText(1, 5, 2, value, xf, color, shown);
  EXPECT_EQ(shown.Text(), u"plain");
  EXPECT_EQ(shown.RunCount(), 0);
}

// A section made only of "AM/PM" or "A/P" (and literals) has no date or time token: the cell shows its
// value in General, by either fetch; "[$-F400]" rounds to the second as "h:mm:ss AM/PM" does.
TEST(ShownText, MorningAfternoonAloneAndTheLongTime) {
  TXlsFile xls;
  xls.NewFile(1);
  struct Case {
    double Value;
    std::u16string_view Format;
    const char* Shown;
  } cases[] = {
      {0.75, u"AM/PM", "0.75"},
      {0.75, u"\"x\"AM/PM", "0.75"},
      {1, u"A/P", "1"},
      {0.75, u"h AM/PM", "6 PM"},
      {40293.589941516206, u"[$-F400]", "2:09:31 PM"},
      {40293.589941516206, u"h:mm:ss AM/PM", "2:09:31 PM"},
  };
  int32_t row = 1;
  for (const Case& c : cases) {
    TWbFormat f = xls.GetDefaultFormat();
    f.Format = std::u16string(c.Format);
    xls.SetCellValue(row++, 1, TCellValue::FromNumber(c.Value), xls.AddFormat(f));
  }
  for (int32_t r = 1; r < row; ++r) {
    const Case& c = cases[r - 1];
    SCOPED_TRACE(rtl::Utf16ToUtf8(std::u16string(c.Format)));
    TCellValue value;
    int32_t xf = -1;
    TUIColor color;
    EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetCellValueAndRichString(1, r, 1, value, xf, color).Text()), c.Shown);
    TRichString shown;
    xls.GetCellValueAndShownText(1, r, 1, value, xf, color, shown);
    EXPECT_EQ(rtl::Utf16ToUtf8(shown.Text()), c.Shown);
  }
}
