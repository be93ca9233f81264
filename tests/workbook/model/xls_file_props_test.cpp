// Workbook and sheet properties through the file object: each value read back after it is set (with
// the clamps and masks the accessors apply), the defaults of a workbook that lacks the records, the
// counts of the lists behind them, and the errors with their codes and texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace workbook {
namespace {

// The error code and message of what f raises: core errors as positive codes, xls errors negated;
// 0 when nothing is raised.
struct TRaised {
  // The sign keeps the two error families apart: core error 5 is 5 and xls error 31 is -31, so
  // equal numbers from both cannot be confused.
  int32_t Code = 0;
  std::string Message;
};

// Turns a raise into a value so that a table of calls can compare code and text in one loop. Other
// exception types are not caught and fail the test that made the call.
TRaised Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const EVadiDazCoreException& e) {
    return {e.ErrorCode(), e.what()};
  } catch (const EVadiDazXlsAdapterException& e) {
    return {-e.ErrorCode(), e.what()};
  }
  return {};
}

std::string XlsFilePropsReal(const char* path) { return std::string(TESS_FIXTURES_DIR) + "/real/" + path; }

class XlsFileProps : public ::testing::Test {
 protected:
  // Runs before each test on a new fixture object, so a test may change the workbook without the
  // next one seeing it.
  void SetUp() override {
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/golden.xls");
    // A fatal failure in SetUp keeps the test body from running against a file object with nothing
    // open.
    ASSERT_TRUE(xls.IsOpen());
  }
  TXlsFile xls;
};

TEST_F(XlsFileProps, ValuesReadBackWithTheirClampsAndMasks) {
  // One pair of set and read. The getters return bools, integers and doubles; int64_t takes them
  // all, so true compares as 1, and a factor of 1.5 is multiplied by 10 and compared as 15.
  struct Case {
    const char* name;
    std::function<void()> set;
    std::function<int64_t()> get;
    int64_t expected;
  };
  // The entries form one sequence on the same workbook, so their order matters. Some with an empty
  // set read what earlier ones left: bit 0x40 of the options comes from the right-to-left entry.
  // The refused column-width factor 2 must still read the 1.5 set before it. Input is clamped
  // (9000 to 8190, -5 to 0), masked (0xFFFF to 0x8F7; 0xFF to 0x3B, which drops 0x04, 0x40 and
  // 0x80) or mapped (visibility 5 to 2). The scale of 0 is written straight into the page setup to
  // test how the getter reads it.
  const std::vector<Case> cases = {
      {"default row height", [&] { xls.SetDefaultRowHeight(300); }, [&] { return xls.GetDefaultRowHeight(); },
       300},
      {"default row height above the limit", [&] { xls.SetDefaultRowHeight(9000); },
       [&] { return xls.GetDefaultRowHeight(); }, 8190},
      {"negative default row height", [&] { xls.SetDefaultRowHeight(-5); },
       [&] { return xls.GetDefaultRowHeight(); }, 0},
      {"default row height set by hand", [&] { xls.SetDefaultRowHeightAutomatic(false); },
       [&] { return xls.GetDefaultRowHeightAutomatic(); }, 0},
      {"default row height automatic", [&] { xls.SetDefaultRowHeightAutomatic(true); },
       [&] { return xls.GetDefaultRowHeightAutomatic(); }, 1},
      {"empty rows hidden", [&] { xls.SetDefaultRowHidden(true); }, [&] { return xls.GetDefaultRowHidden(); },
       1},
      {"default column width", [&] { xls.SetDefaultColWidth(3000); },
       [&] { return xls.GetDefaultColWidth(); }, 3000},
      {"grid headings", [&] { xls.SetShowGridHeaders(false); }, [&] { return xls.GetShowGridHeaders(); }, 0},
      {"formula text", [&] { xls.SetShowFormulaText(true); }, [&] { return xls.GetShowFormulaText(); }, 1},
      {"right to left", [&] { xls.SetSheetRightToLeft(true); }, [&] { return xls.GetSheetRightToLeft(); }, 1},
      {"right to left in the options", [] {}, [&] { return xls.GetSheetOptions() & 0x40; }, 0x40},
      {"hide zeros", [&] { xls.SetHideZeroValues(true); }, [&] { return xls.GetHideZeroValues(); }, 1},
      {"show zeros", [&] { xls.SetHideZeroValues(false); }, [&] { return xls.GetHideZeroValues(); }, 0},
      {"sheet options masked", [&] { xls.SetSheetOptions(0xFFFF); }, [&] { return xls.GetSheetOptions(); },
       0x8F7},
      {"sheet options cleared", [&] { xls.SetSheetOptions(0); }, [&] { return xls.GetSheetOptions(); }, 0},
      {"window options masked", [&] { xls.SetWindowOptions(0xFF); }, [&] { return xls.GetWindowOptions(); },
       0x3B},
      {"window options cleared", [&] { xls.SetWindowOptions(0); }, [&] { return xls.GetWindowOptions(); }, 0},
      {"first visible tab", [&] { xls.SetFirstSheetVisible(2); }, [&] { return xls.GetFirstSheetVisible(); },
       2},
      {"gridline colour", [&] { xls.SetGridLinesColor(TExcelColor::FromIndex(12)); },
       [&] { return xls.GetGridLinesColor().PaletteIndex; }, 12},
      {"print gridlines", [&] { xls.SetPrintGridLines(true); }, [&] { return xls.GetPrintGridLines(); }, 1},
      {"print headings", [&] { xls.SetPrintHeadings(true); }, [&] { return xls.GetPrintHeadings(); }, 1},
      {"print options", [&] { xls.SetPrintOptions(0x0A); }, [&] { return xls.GetPrintOptions(); }, 0x0A},
      {"landscape from the options", [] {}, [&] { return xls.GetPrintLandscape(); }, 0},
      {"scale of 0 reads 100",
       [&] { TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet()).PageSetup.Setup.SetWord(2, 0); },
       [&] { return xls.GetPrintScale(); }, 100},
      {"dates 1904", [&] { xls.SetDates1904(true); }, [&] { return xls.GetDates1904(); }, 1},
      {"precision as displayed", [&] { xls.SetPrecisionAsDisplayed(true); },
       [&] { return xls.GetPrecisionAsDisplayed(); }, 1},
      {"backup", [&] { xls.SetBackupFile(true); }, [&] { return xls.GetBackupFile(); }, 1},
      {"hidden", [&] { xls.SetSheetVisible(0); }, [&] { return xls.GetActiveSheetVisible(); }, 0},
      {"very hidden", [&] { xls.SetActiveSheetVisible(1); }, [&] { return xls.GetActiveSheetVisible(); }, 1},
      {"any other value shows", [&] { xls.SetActiveSheetVisible(5); },
       [&] { return xls.GetActiveSheetVisible(); }, 2},
      {"zoom in normal view", [&] { xls.SetSheetZoom(150); }, [&] { return xls.GetSheetView().ZoomNormal; },
       150},
      {"zoom 0: the window at 10", [&] { xls.SetSheetZoom(0); }, [&] { return xls.GetSheetZoom(); }, 10},
      {"zoom 0: the view keeps its default", [] {}, [&] { return xls.GetSheetView().ZoomNormal; }, 0},
      {"column-width factor", [&] { xls.SetColWidthFactor(1.5); },
       [&] { return static_cast<int64_t>(xls.GetColWidthFactor() * 10); }, 15},
      {"column-width factor 2 ignored", [&] { xls.SetColWidthFactor(2); },
       [&] { return static_cast<int64_t>(xls.GetColWidthFactor() * 10); }, 15},
      {"row-height factor 0 ignored", [&] { xls.SetRowHeightFactor(0); },
       [&] { return static_cast<int64_t>(xls.GetRowHeightFactor() * 10); }, 10},
      {"row-height factor", [&] { xls.SetRowHeightFactor(1.5); },
       [&] { return static_cast<int64_t>(xls.GetRowHeightFactor() * 10); }, 15},
      {"text-measure factor unchecked", [&] { xls.SetTextMeasureFactor(3); },
       [&] { return static_cast<int64_t>(xls.GetTextMeasureFactor()); }, 3},
      {"line-spacing factor unchecked", [&] { xls.SetLineSpacingFactor(-1); },
       [&] { return static_cast<int64_t>(xls.GetLineSpacingFactor()); }, -1},
      {"render option", [&] { xls.SetRenderIntOption(7); }, [&] { return xls.GetRenderIntOption(); }, 7},
      {"heading height", [&] { xls.SetHeadingHeight(300); },
       [&] { return static_cast<int64_t>(xls.GetHeadingHeight()); }, 300},
      {"empty strings stored", [&] { xls.SetStoreEmptyStrings(true); },
       [&] { return xls.GetStoreEmptyStrings(); }, 1},
      {"add-in functions", [&] { xls.SetUnknownFunctionsAsAddIns(true); },
       [&] { return xls.GetUnknownFunctionsAsAddIns(); }, 1},
      {"recalculation version", [&] { xls.SetRecalcVersion(1); }, [&] { return xls.GetRecalcVersion(); }, 1},
      {"full calculation on load mode", [&] { xls.SetFullCalcOnLoadMode(2); },
       [&] { return xls.GetFullCalcOnLoadMode(); }, 2},
      {"compatibility on save off by default", [] {}, [&] { return xls.GetCheckCompatibilityOnSave(); }, 0},
      {"compatibility on save set", [&] { xls.SetCheckCompatibilityOnSave(true); },
       [&] { return xls.GetCheckCompatibilityOnSave(); }, 1},
      {"compatibility on save", [&] { xls.SetCheckCompatibilityOnSave(false); },
       [&] { return xls.GetCheckCompatibilityOnSave(); }, 0},
      {"screen scaling at its lower bound", [&] { xls.SetScreenScaling(100); },
       [&] { return xls.GetScreenScaling(); }, 100},
      {"recalculation pending", [&] { xls.SetRecalcPending(true); }, [&] { return xls.GetRecalcPending(); },
       1},
  };
  for (const Case& c : cases) {
    // Set and read run back to back, before a later entry can change the same property; hidden,
    // very hidden and shown, for example, all write the visibility of the active sheet.
    c.set();
    EXPECT_EQ(c.get(), c.expected) << c.name;
  }
}

TEST_F(XlsFileProps, DefaultsOfAWorkbookWithoutTheRecords) {
  // golden.xls, written by another program, has no BOOKBOOL, COMPAT12, MTRSETTINGS or
  // FORCEFULLCALCULATION record.
  EXPECT_TRUE(xls.GetSaveExternalLinkValues());
  EXPECT_TRUE(xls.GetCheckCompatibility());
  // With no record to give a count the getter answers -1, which cannot be a real number of
  // threads.
  EXPECT_EQ(xls.GetCalcThreadCount(), -1);
  EXPECT_FALSE(xls.GetForceFullCalculation());
  EXPECT_FALSE(xls.GetCompressPictures());
  EXPECT_EQ(xls.GetSheetTabColor(), TExcelColor::Automatic());
  EXPECT_EQ(xls.GetChartSheetFlag(), 0);
  EXPECT_EQ(xls.GetTableStyleCount(), 0);
  EXPECT_EQ(xls.GetLinkedFileCount(), 0);
  EXPECT_EQ(xls.GetCustomXmlPartCount(), 0);
  EXPECT_FALSE(xls.GetRecalculating());
  // The file object's own settings start at their defaults.
  TXlsFile fresh;
  EXPECT_EQ(fresh.GetScreenScaling(), 100);
  EXPECT_EQ(fresh.GetColWidthFactor(), 1.0);
  EXPECT_EQ(fresh.GetRowHeightFactor(), 1.0);
  EXPECT_EQ(fresh.GetHeadingWidth(), 0.0);
  EXPECT_EQ(fresh.GetRecalcMode(), 0);
  EXPECT_FALSE(fresh.GetRecalcPending());
  EXPECT_EQ(fresh.GetFileFormatWhenOpened(), 1);
}

TEST_F(XlsFileProps, SettingTheGridlineColourLeavesTheAutomaticColour) {
  TExcelColor automatic = xls.GetGridLinesColor();
  EXPECT_EQ(automatic.Kind, TColorType::Automatic);
  // Setting an indexed colour has to do two things: store the index and clear option bit 0x20. If
  // the bit stayed, the sheet would hold an indexed colour and still be marked as using the
  // default one.
  xls.SetGridLinesColor(TExcelColor::FromIndex(10));
  EXPECT_EQ(xls.GetGridLinesColor().Kind, TColorType::Indexed);
  // The default-gridline-colour option bit (0x20) is gone.
  EXPECT_EQ(xls.GetSheetOptions() & 0x20, 0);
}

TEST_F(XlsFileProps, ErrorsWithTheirCodesAndTexts) {
  struct Case {
    const char* name;
    std::function<void()> call;
    int32_t code;
    const char* message;
  };
  // Not opened at any point, so its calls in the table reach the check for an open file. It is
  // used again further down to show which settings work without one.
  TXlsFile closed;
  // The upper limit in the message is the sheet count, read from the fixture so that the expected
  // text follows the file.
  const std::string lastSheet = std::to_string(xls.SheetCount());
  // Kept in a named string because the table holds only its c_str() pointer; a temporary would
  // leave that pointer dangling by the time the loop compares it.
  const std::string firstVisible =
      "Invalid value for parameter \"FirstSheetVisible\": 0 is not on the range 1 - " + lastSheet;
  // Positive codes are core errors (2 no open file, 5 parameter out of range, 59 property locked
  // while a file is open), and -31 is xls error 31. The out-of-range calls sit one step outside
  // the limits: 99 and 501 around 100 - 500, 0 below the first tab, -1 and 65536 around 0 - 65535.
  const std::vector<Case> cases = {
      {"no file, sheet check", [&] { closed.GetDefaultRowHeight(); }, 2, "There is no open file."},
      {"no file, book check", [&] { closed.GetFirstSheetVisible(); }, 2, "There is no open file."},
      {"no file, window check", [&] { closed.SetSheetView({}); }, 2, "There is no open file."},
      {"no file, table styles", [&] { closed.GetTableStyleCount(); }, 2, "There is no open file."},
      {"no file, linked files", [&] { closed.GetLinkedFileCount(); }, 2, "There is no open file."},
      {"no file, function cache", [&] { closed.GetFunctionCache(); }, 2, "There is no open file."},
      {"screen scaling below", [&] { xls.SetScreenScaling(99); }, 5,
       "Invalid value for parameter \"ScreenScaling\": 99 is not on the range 100 - 500"},
      {"screen scaling above", [&] { xls.SetScreenScaling(501); }, 5,
       "Invalid value for parameter \"ScreenScaling\": 501 is not on the range 100 - 500"},
      {"first visible tab", [&] { xls.SetFirstSheetVisible(0); }, 5, firstVisible.c_str()},
      {"recalculation mode while open", [&] { xls.SetRecalcMode(2); }, 59,
       "Property \"RecalcMode\" can only be changed before opening any file."},
      {"print options", [&] { xls.SetPrintOptions(65536); }, -31,
       "The index \"65536\" of the property \"PrintOptions\" is not in the range 0-65535"},
      {"negative print options", [&] { xls.SetPrintOptions(-1); }, -31,
       "The index \"-1\" of the property \"PrintOptions\" is not in the range 0-65535"},
  };
  for (const Case& c : cases) {
    TRaised r = Raised(c.call);
    EXPECT_EQ(r.Code, c.code) << c.name;
    EXPECT_EQ(r.Message, c.message) << c.name;
  }
  // Nothing changed on the refused calls.
  EXPECT_EQ(xls.GetScreenScaling(), 100);
  EXPECT_EQ(xls.GetRecalcMode(), 0);
  // The printer setters refuse values outside a word, each naming its property.
  for (const auto& set : std::vector<std::function<void()>>{
           [&] { xls.SetPrintCopies(65536); }, [&] { xls.SetPrintXResolution(-1); },
           [&] { xls.SetPrintYResolution(70000); }, [&] { xls.SetPrintScale(65536); },
           [&] { xls.SetPrintPaperSize(-2); }})
    EXPECT_EQ(Raised(set).Code, -31);
  // The settings of the file object itself need no file.
  closed.SetScreenScaling(250);
  EXPECT_EQ(closed.GetScreenScaling(), 250);
  // The setter that raised 59 on the open file is accepted here, because this object has not
  // opened one.
  closed.SetRecalcMode(3);
  EXPECT_EQ(closed.GetRecalcMode(), 3);
  // Unlike the default row height, which raises without a file, this getter answers false.
  EXPECT_FALSE(closed.GetHideZeroValues());
}

TEST_F(XlsFileProps, ColumnInformationToTheLastColumnCountsNoColumn) {
  // The active sheet "Zoomed" holds A1 only, and one COLINFO over all its columns.
  ASSERT_EQ(xls.GetCellColCount(), 1);
  // The entry over all columns makes the column information reach the last column, 16384, yet the
  // sheet's column count stays 1, as only the cell in A1 counts.
  EXPECT_EQ(xls.GetColInfoColCount(), 16384);
  EXPECT_EQ(xls.GetColCount(), 1);
  struct Step {
    int32_t col1, col2;
    int32_t colCount;
  };
  // Each step works on what the last one left. After the first, columns 1-4 keep the old entry and
  // 5-16384 have a new one, which gives 4. The second cuts column 7 out of that run, leaving
  // 8-16384 to reach the end, which gives 7. The third covers 2-16384 and replaces both, leaving
  // column 1.
  const Step steps[] = {
      {5, 16384, 4},  // the entry before the ones that run to the end gives the count
      {7, 7, 7},
      {2, 16384, 1},  // nothing but the cells left
  };
  for (const Step& s : steps) {
    // The widths come out as 1005, 1007 and 1002, so a new range never has the same width as a
    // neighbour from an earlier step.
    xls.SetColWidthRange(s.col1, s.col2, 1000 + s.col1);
    // The column information still ends at 16384 after each step, so the count checked next cannot
    // be a plain copy of it.
    EXPECT_EQ(xls.GetColInfoColCount(), 16384) << s.col1;
    EXPECT_EQ(xls.GetColCount(), s.colCount) << s.col1;
  }
}

TEST(XlsFilePropsReal, CountsOfTheListsBehindTheProperties) {
  struct Case {
    const char* file;
    int32_t tableStyles;
    // Counts other files only: a SUPBOOK that stands for the workbook itself is left out.
    int32_t linkedFiles;
  };
  // One custom table style; SUPBOOKs of the workbook itself and of one or three other files.
  const Case cases[] = {
      {"poi/test-data/spreadsheet/tableStyle.xlsx", 1, 0},
      {"poi/test-data/spreadsheet/49896.xls", 0, 1},
      {"poi/test-data/spreadsheet/external_name.xls", 0, 3},
  };
  for (const Case& c : cases) {
    // A new file object for each case, so no list can carry over from the file before.
    TXlsFile xls;
    xls.Open(XlsFilePropsReal(c.file));
    EXPECT_EQ(xls.GetTableStyleCount(), c.tableStyles) << c.file;
    EXPECT_EQ(xls.GetLinkedFileCount(), c.linkedFiles) << c.file;
    // Equal addresses show that the getter hands out the workbook's own cache by reference and not
    // a copy.
    EXPECT_EQ(&xls.GetFunctionCache(), &TXlsFileInternals::Workbook(xls).GetFunctionCache()) << c.file;
  }
}

}  // namespace
}  // namespace workbook
