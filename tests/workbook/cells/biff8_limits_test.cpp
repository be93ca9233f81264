// The limits a written BIFF8 row or column meets: the engine's last row and column stand for the
// sheet's end and shrink to BIFF8's; any other value past 65535 rows or 256 columns is refused with
// its 1-based number.
#include <gtest/gtest.h>

#include <string>

#include "workbook/cells/excel_range.h"
#include "workbook/foundations/sheet_limits.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {
namespace {

TEST(Biff8Limits, ShrinkRowsAndColumns) {
  struct Case {
    bool Row;
    int32_t In;
    int32_t Out;            // when no error
    int32_t Error;          // 0: none
    const char16_t* Shown;  // the number the message names
  } cases[] = {
      {true, WbConsts::MaxRowIndex, 65535, 0, nullptr},
      {true, 65535, 65535, 0, nullptr},
      {true, 0, 0, 0, nullptr},
      {true, 65536, 0, 49, u"(65537)"},
      {true, WbConsts::MaxRowIndex - 1, 0, 49, u"(1048575)"},
      {true, -1, 0, 49, u"(0)"},
      {false, WbConsts::MaxColumnIndex, 255, 0, nullptr},
      {false, 255, 255, 0, nullptr},
      {false, 256, 0, 50, u"(257)"},
      {false, WbConsts::MaxColumnIndex - 1, 0, 50, u"(16383)"},
      {false, -3, 0, 50, u"(-2)"},
  };
  for (const Case& c : cases) {
    try {
      const int32_t out = c.Row ? ShrinkToBiff8Row(c.In) : ShrinkToBiff8Col(c.In);
      EXPECT_EQ(c.Error, 0) << c.In;
      EXPECT_EQ(out, c.Out) << c.In;
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), c.Error) << c.In;
      ASSERT_NE(c.Shown, nullptr) << c.In;
      EXPECT_NE(e.Message().find(c.Shown), std::u16string::npos) << c.In;
      EXPECT_NE(e.Message().find(c.Row ? u"is 65536." : u"is 256."), std::u16string::npos) << c.In;
    }
  }
}

}  // namespace
}  // namespace workbook
