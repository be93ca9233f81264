// What the program takes from the desktop at start: the user's conventions and Qt's font measuring.
#include "app/desktop_settings.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/qt_graphics.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "platform/sheetgrid/sheet_grid_view.h"
#include "tests/support/built_locale.h"
#include "tests/support/ci_required.h"
#include "workbook/cells/excel_metrics.h"
#include "workbook/foundations/format_settings.h"
#include "workbook/model/facade/sheet_row_col_size.h"
#include "workbook/model/facade/xls_file.h"

using namespace workbook;

namespace {

// Puts back what a test changed of the process-wide settings.
class DesktopSettings : public ::testing::Test {
 protected:
  void TearDown() override {
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    SetFontMeasuring(nullptr);
    sheetgrid::TSheetGrid::SetDecimalSeparator(u'.');
    std::setlocale(LC_NUMERIC, "C");
  }
};

// Under a German desktop the program shows German separators and dates, the C library's own number
// texts stay portable, and fonts are measured.
TEST_F(DesktopSettings, AGermanDesktop) {
  tess_test::TBuiltLocale german("de_DE");
  if (!german.Available()) TESS_SKIP_UNLESS_CI("localedef or the de_DE locale source is missing");
  tess_test::TEnvironment env{{"LC_ALL", ""},
                              {"LC_NUMERIC", ""},
                              {"LC_MONETARY", ""},
                              {"LC_TIME", ""},
                              {"LANG", german.Name().c_str()}};
  // What Qt's application object does with the desktop's locale.
  ASSERT_NE(std::setlocale(LC_NUMERIC, ""), nullptr);
  ASSERT_EQ(std::strtod("1.5", nullptr), 1.0);

  app::InstallDesktopSettings();
  EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
  const rtl::TFormatSettings& user = GetCurrentFormatSettings().Format();
  EXPECT_EQ(user.DecimalSeparator, u',');
  EXPECT_EQ(rtl::Utf16ToUtf8(user.ShortDateFormat), "dd.MM.yyyy");
  EXPECT_EQ(GetInvariantFormatSettings().Format().DecimalSeparator, u'.');
  ASSERT_NE(GetFontMeasuring(), nullptr);
  EXPECT_EQ(sheetgrid::TSheetGrid::DecimalSeparator(), u',');

  TXlsFile xls;
  xls.NewFileDefault();
  TWbFormat money = xls.GetFormat(0);
  money.Format = u"#,##0.00";
  xls.SetCellValue(1, 1, TCellValue::FromNumber(1234.5), xls.AddFormat(money));
  EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(xls.GetActiveSheet(), 1, 1)), "1.234,50");
  // A date typed the German way is a date, shown in the German short date.
  const int32_t sheet = xls.GetActiveSheet();
  xls.SetCellFromString(sheet, 2, 1, TRichString::Create(u"4.3.2021"));
  const TCellValue typed = xls.GetCellValue(2, 1);
  ASSERT_TRUE(typed.IsNumber() || typed.IsDateTime());
  EXPECT_EQ(typed.RawNumber(), 44259);
  EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(sheet, 2, 1)), "04.03.2021");
}

TEST_F(DesktopSettings, QtMeasuresFonts) {
  const std::shared_ptr<IFontMeasuring> measuring = app::NewQtFontMeasuring();
  const std::unique_ptr<IMeasuringFont> regular = measuring->CreateFont(u"DejaVu Sans", 10, false, false);
  const std::unique_ptr<IMeasuringFont> bold = measuring->CreateFont(u"DejaVu Sans", 10, true, false);
  const std::unique_ptr<IMeasuringFont> big = measuring->CreateFont(u"DejaVu Sans", 20, false, false);
  const double digit = regular->TextWidth(u"0", 96);
  EXPECT_GT(digit, 4);
  EXPECT_LT(digit, 12);
  EXPECT_NEAR(regular->TextWidth(u"0", 192), 2 * digit, 1.5);  // twice the pixels at twice the resolution
  EXPECT_NEAR(big->TextWidth(u"0", 96), 2 * digit, 1.5);
  EXPECT_GE(bold->TextWidth(u"0", 96), digit);
  EXPECT_NEAR(regular->TextWidth(u"0000", 96), 4 * digit, 1);
  EXPECT_LT(regular->TextWidth(u" ", 96), digit);
  EXPECT_GT(regular->LineHeight(75), 0);
  // A font the desktop lacks is measured in the one it takes instead.
  EXPECT_GT(measuring->CreateFont(u"No Such Font", 10, false, false)->TextWidth(u"0", 96), 0);
  EXPECT_GT(measuring->CreateFallbackFont(u"No Such Font", 10, false, false)->TextWidth(u"0", 96), 0);
}

// With the program's measuring, a workbook whose default font has no known sizes still converts
// column widths to pixels, and a larger font gives wider columns.
TEST_F(DesktopSettings, WidthsOfAMeasuredDefaultFont) {
  TXlsFile xls;
  xls.NewFileDefault();
  TWbFont font = xls.GetDefaultFont();
  font.Name = u"DejaVu Sans Mono";
  font.Size20 = 400;
  xls.SetFont(0, font);
  TSheetRowColSize sizes(xls);
  EXPECT_ANY_THROW(ExcelMetrics::ColumnWidthUnitsPerPixel(sizes));
  app::InstallDesktopSettings();
  const double unitsPerPixel = ExcelMetrics::ColumnWidthUnitsPerPixel(sizes);
  EXPECT_LT(unitsPerPixel, 256.0 / 12);  // a 20-point digit is wider than 12 pixels
  EXPECT_GT(ExcelMetrics::DefaultRowHeightForFont(font), 255);
}

}  // namespace
