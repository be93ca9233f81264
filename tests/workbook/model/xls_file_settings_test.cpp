// Print, outline and calculation settings through the file object: each setter reads back through
// its getter, the printer setters make the printer settings valid, and every one needs a file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace workbook {
namespace {

class XlsFileSettings : public ::testing::Test {
 protected:
  // Each test gets its own xls; the setters change the open workbook in memory, and nothing is
  // saved back to the fixture.
  void SetUp() override { xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/golden.xls"); }
  TXlsFile xls;
};

TEST_F(XlsFileSettings, SettersReadBack) {
  // The comparison sits inside check, which returns a bool, because the getters differ in shape:
  // strings, integers, doubles, and GetPageStart with its out parameter.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<bool()> check;
  };
  // The cases run in order on one workbook, and a few rely on it. The page start is set to 5 and
  // then cleared; the sheet is made very hidden with 1 and then visible again with 7, which shows
  // that a value naming no hidden state counts as visible. The tab colour has no setter call and
  // checks that the cases before it left the colour automatic.
  const std::vector<Case> cases = {
      {"header", [&] { xls.SetPageHeader(u"&CTitle"); }, [&] { return xls.GetPageHeader() == u"&CTitle"; }},
      {"footer", [&] { xls.SetPageFooter(u"&P"); }, [&] { return xls.GetPageFooter() == u"&P"; }},
      {"hcenter", [&] { xls.SetPrintHCentered(true); }, [&] { return xls.GetPrintHCentered(); }},
      {"vcenter", [&] { xls.SetPrintVCentered(true); }, [&] { return xls.GetPrintVCentered(); }},
      {"fit", [&] { xls.SetPrintToFit(true); }, [&] { return xls.GetPrintToFit(); }},
      {"copies", [&] { xls.SetPrintCopies(3); }, [&] { return xls.GetPrintCopies() == 3; }},
      {"xres", [&] { xls.SetPrintXResolution(300); }, [&] { return xls.GetPrintXResolution() == 300; }},
      {"yres", [&] { xls.SetPrintYResolution(150); }, [&] { return xls.GetPrintYResolution() == 150; }},
      {"bw", [&] { xls.SetPrintBlackAndWhite(true); }, [&] { return xls.GetPrintBlackAndWhite(); }},
      {"scale", [&] { xls.SetPrintScale(75); }, [&] { return xls.GetPrintScale() == 75; }},
      {"pages across", [&] { xls.SetPrintNumberHorizontalPages(2); },
       [&] { return xls.GetPrintNumberHorizontalPages() == 2; }},
      {"pages down", [&] { xls.SetPrintNumberVerticalPages(4); },
       [&] { return xls.GetPrintNumberVerticalPages() == 4; }},
      {"paper", [&] { xls.SetPrintPaperSize(9); }, [&] { return xls.GetPrintPaperSize() == 9; }},
      {"page start", [&] { xls.SetPageStart(5); },
       [&] {
         // Starts at 0 so that the 5 can only come from GetPageStart.
         int32_t first = 0;
         return xls.GetPageStart(first) && first == 5;
       }},
      {"no page start", [&] { xls.SetPageStart(std::nullopt); },
       [&] {
         // Only the return value matters here: false says that no first page number is set.
         int32_t first = 0;
         return !xls.GetPageStart(first);
       }},
      {"rows below", [&] { xls.SetOutlineSummaryRowsBelowDetail(false); },
       [&] { return !xls.GetOutlineSummaryRowsBelowDetail(); }},
      {"cols right", [&] { xls.SetOutlineSummaryColsRightOfDetail(false); },
       [&] { return !xls.GetOutlineSummaryColsRightOfDetail(); }},
      {"outline styles", [&] { xls.SetOutlineAutomaticStyles(true); },
       [&] { return xls.GetOutlineAutomaticStyles(); }},
      {"r1c1", [&] { xls.SetR1C1References(true); }, [&] { return xls.GetR1C1References(); }},
      {"external values", [&] { xls.SetSaveExternalLinkValues(false); },
       [&] { return !xls.GetSaveExternalLinkValues(); }},
      {"iterate", [&] { xls.SetCalcIterate(true); }, [&] { return xls.GetCalcIterate(); }},
      {"iterations", [&] { xls.SetCalcMaxIterations(7); }, [&] { return xls.GetCalcMaxIterations() == 7; }},
      {"change", [&] { xls.SetCalcMaxChange(0.5); }, [&] { return xls.GetCalcMaxChange() == 0.5; }},
      {"calc mode", [&] { xls.SetCalcMode(0); }, [&] { return xls.GetCalcMode() == 0; }},
      {"force full", [&] { xls.SetForceFullCalculation(true); },
       [&] { return xls.GetForceFullCalculation(); }},
      {"compress", [&] { xls.SetCompressPictures(true); }, [&] { return xls.GetCompressPictures(); }},
      {"compatibility", [&] { xls.SetCheckCompatibility(false); },
       [&] { return !xls.GetCheckCompatibility(); }},
      {"tab colour", [] {}, [&] { return xls.GetSheetTabColor() == TExcelColor::Automatic(); }},
      {"very hidden", [&] { xls.SetSheetVisible(1); },
       [&] { return xls.GetSheetVisible(xls.GetActiveSheet()) == TXlsSheetVisible::VeryHidden; }},
      {"visible", [&] { xls.SetSheetVisible(7); },
       [&] { return xls.GetSheetVisible(xls.GetActiveSheet()) == TXlsSheetVisible::Visible; }},
  };
  for (const Case& c : cases) {
    // A later case may change the same property, so each check has to follow its own setter at
    // once; the name tells which pair failed.
    c.set();
    EXPECT_TRUE(c.check()) << c.name;
  }
  // Header setters switch off the even- and first-page texts.
  EXPECT_FALSE(
      TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet()).PageSetup.HeaderAndFooter.DiffFirstPage);
  // Printer values outside a word are refused.
  EXPECT_THROW(xls.SetPrintCopies(70000), EVadiDazException);
  EXPECT_THROW(xls.SetPrintOptions(-1), EVadiDazException);
}

TEST_F(XlsFileSettings, NeedAnOpenFile) {
  TXlsFile closed;
  // The argument is a valid one, so the raise can only come from the missing file.
  EXPECT_THROW(closed.SetPrintCopies(1), EVadiDazException);
  EXPECT_THROW(closed.GetPageHeader(), EVadiDazException);
  EXPECT_THROW(closed.SetCalcMode(1), EVadiDazException);
  // Getters check for a file as well, this one included, and do not fall back to a default font.
  EXPECT_THROW(closed.GetFirstStyleFont(), EVadiDazException);
  // The file object's own settings need none.
  closed.SetHeadingWidth(1000);
  EXPECT_EQ(closed.GetHeadingWidth(), 1000);
  // Not set in this test, so it reads the default of an object that has not opened anything.
  EXPECT_EQ(closed.GetLineSpacingFactor(), 1.0);
}

}  // namespace
}  // namespace workbook
