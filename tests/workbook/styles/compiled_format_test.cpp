// The compiled number format of a cell XF: parsed once, and made again when the XF's format changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/rtl/format_settings.h"
#include "workbook/styles/workbook_styles.h"

namespace workbook {
namespace {

int32_t AddXF(TWorkbookStyles& styles, const std::u16string& numberFormat) {
  TWbFormat format = styles.GetCellFormat(0);
  format.Format = numberFormat;
  TRecordPtr<TXFRecord> xf = TXFRecord::CreateFromWbFormat(format, false, styles, true);
  int32_t index = 0;
  if (!styles.CellXFs.FindXF(*xf, index)) {
    index = styles.CellXFs.Count();
    styles.CellXFs.Add(std::move(xf));
  }
  return index;
}

std::string Utf8(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(CompiledFormatOfXF, FollowsTheXFsNumberFormat) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  TWorkbookStyles styles;
  styles.FinishLoad(true);
  const int32_t money = AddXF(styles, u"#,##0.00");
  const int32_t date = AddXF(styles, u"yyyy-mm-dd");
  const TCompiledNumberFormat& first = styles.GetCompiledFormat(money);
  EXPECT_EQ(&styles.GetCompiledFormat(money), &first);
  EXPECT_EQ(Utf8(first.FormatNumber(1234.5)), "1,234.50");
  EXPECT_EQ(Utf8(styles.GetCompiledFormat(date).FormatNumber(43831)), "2020-01-01");
  // Outside the list: XF 0, General.
  EXPECT_EQ(Utf8(styles.GetCompiledFormat(-1).FormatNumber(0.25)), "0.25");
  EXPECT_EQ(Utf8(styles.GetCompiledFormat(styles.CellXFs.Count()).FormatNumber(0.25)), "0.25");

  // The XF takes another format: the next read shows it; the reference handed out before stays valid.
  styles.CellXFs.GetItem(money)->FormatIndex = styles.Formats.FindOrAddFormat(u"0%");
  EXPECT_EQ(Utf8(styles.GetCompiledFormat(money).FormatNumber(0.5)), "50%");
  EXPECT_EQ(Utf8(first.FormatNumber(2)), "2.00");
}

}  // namespace
}  // namespace workbook
