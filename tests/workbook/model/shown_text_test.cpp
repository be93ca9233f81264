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
