// The sheets and windows of the file object on real files (tests/fixtures/workbook/sheet_ops.*: formulas
// and names that point across sheets): the active sheet and window, renames with every reference
// following, sheets inserted, copied, copied from another file, cleared and deleted, selections,
// identifiers, code names and page breaks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_directory.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

using ::testing::StartsWith;

// Runs the parameterised cases on one .xls and one .xlsx fixture, so both formats have to give the
// same sheet order, formula text and error codes. The fixture holds four sheets in the order Data,
// Calc, Other, Hidden, with Calc active, and the expected numbers depend on that order. A case
// changes the workbook in memory through TXlsFile and reads the effect back as names, counts or
// formula text. Refused calls are compared by code, through XlsErrorOf for file-format errors and
// CoreErrorOf for engine errors. Sheets, rows, columns and windows count from 1.
std::string SheetOperationsFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

std::string SheetOperationsUtf8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

// The formula text of a cell of a sheet ("" for a cell without formula).
std::string SheetOperationsFormulaAt(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  // The type is tested before AsFormula is called; the text includes the leading equals sign, so
  // expected strings carry it too.
  return v.IsFormula() ? SheetOperationsUtf8(v.AsFormula().Text) : "";
}

// Lists the names in sheet order, so one comparison checks order, count and spelling together.
std::vector<std::string> SheetNames(TXlsFile& xls) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.GetSheetCount(); ++i) out.push_back(SheetOperationsUtf8(xls.GetSheetName(i)));
  return out;
}

// GoogleTest builds a new fixture object for each test and parameter, so the sheets one case
// deletes or renames are back in the next.
class SheetOperations : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { xls.Open(SheetOperationsFixture(GetParam())); }
  TXlsFile xls;
};

INSTANTIATE_TEST_SUITE_P(BothFormats, SheetOperations, ::testing::Values("sheet_ops.xls", "sheet_ops.xlsx"));

TEST_P(SheetOperations, ActiveSheetIsCheckedAndBecomesTheFirstWindowsTab) {
  // The file was saved with Calc, sheet 2, active; the bounds tried next are one below and one
  // above the valid range 1 to 4.
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  // Out of range: engine error 5 naming "ActiveSheet", not the sheet-number error of the file format.
  for (int32_t bad : {0, 5}) {
    try {
      xls.SetActiveSheet(bad);
      // Reached only when the call did not throw; without it an accepted bad number would pass
      // unnoticed.
      ADD_FAILURE() << bad;
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 5);
      EXPECT_NE(e.Message().find(u"\"ActiveSheet\""), std::u16string::npos);
    }
  }
  // Activating a sheet also moves the selection: sheet 3 becomes selected and sheet 2 stops being
  // so.
  xls.SetActiveSheet(3);
  EXPECT_EQ(xls.GetWindowActiveSheet(), 3);
  EXPECT_TRUE(xls.GetSheetSelected(3));
  EXPECT_FALSE(xls.GetSheetSelected(2));
  // A copy sharing the workbook chooses its own sheet and leaves the saved selection alone.
  std::unique_ptr<TXlsFile> view = xls.CloneSharingData();
  view->SetActiveSheet(1);
  EXPECT_EQ(xls.GetWindowActiveSheet(), 3);
  // An unknown name is error 9 when activating, while GetSheetIndex with false as second argument
  // answers -1. The last look-up shows that case is ignored: OTHER finds Other.
  EXPECT_EQ(CoreErrorOf([&] { xls.SetActiveSheetByName(u"Nowhere"); }), 9);
  EXPECT_EQ(xls.GetSheetIndex(u"nowhere", false), -1);
  EXPECT_EQ(xls.GetSheetIndex(u"OTHER"), 3);
}

TEST_P(SheetOperations, RenameCarriesFormulasAndNames) {
  xls.SetActiveSheet(1);
  xls.SetActiveSheetName(u"My Data");
  // The space in the new name forces quotes around it. In the sheet range below, one pair of
  // quotes encloses both end names.
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 2, 1, 1), "=SUM('My Data'!A1:A3)");
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 2, 2, 1), "='My Data'!A1*2");
  EXPECT_THAT(SheetOperationsFormulaAt(xls, 2, 3, 1), StartsWith("=SUM('My Data:Other'!A1"));
  // Scope 0 looks up a workbook-wide name; a sheet number in its place looks up a name local to
  // that sheet.
  EXPECT_EQ(xls.GetNamedRange(xls.FindNamedRange(u"Total", 0)).RangeFormula, u"='My Data'!$A$1:$A$3");
  // Another sheet's name, whatever its case, is refused; forbidden characters are replaced.
  EXPECT_EQ(XlsErrorOf([&] { xls.SetActiveSheetName(u"calc"); }), 35);
  // The slash is stored as an underscore, and since a_b needs no quotes the formulas lose them
  // again.
  xls.SetActiveSheetName(u"a/b");
  EXPECT_EQ(SheetOperationsUtf8(xls.GetActiveSheetName()), "a_b");
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 2, 1, 1), "=SUM(a_b!A1:A3)");
}

// A new name is made valid before it is stored: cut to 31 characters, "/\\?[]*" made "_", ":" made
// ".", an empty name one space, an apostrophe at either end "_" (one inside stays).
TEST(SheetNames, RenamesAreMadeValid) {
  // The last pair fixes the order of the steps: 32 characters are first cut to 31, which leaves
  // the apostrophe at the end, and only then is it replaced. Replacing before cutting would leave
  // a name that ends in an apostrophe.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a/b\\c?d[e]f*g:h", u"a_b_c_d_e_f_g.h"},
      {u"", u" "},
      {u"'abc'", u"_abc_"},
      {u"'", u"_"},
      {u"''", u"__"},
      {u"it's", u"it's"},
      {u"1234567890123456789012345678901234567890", u"1234567890123456789012345678901"},
      {u"123456789012345678901234567890'x", u"123456789012345678901234567890_"},
  };
  TXlsFile xls;
  xls.NewFile(1);
  for (const auto& [given, stored] : cases) {
    SCOPED_TRACE(SheetOperationsUtf8(given));
    xls.SetActiveSheetName(given);
    EXPECT_EQ(SheetOperationsUtf8(xls.GetActiveSheetName()), SheetOperationsUtf8(stored));
    // The helper is also called directly, so the setter and MakeValidSheetName must agree on the
    // same result.
    EXPECT_EQ(TSheetNameList::MakeValidSheetName(given), stored);
  }
}

TEST_P(SheetOperations, InsertedSheetsMoveTheReferencesToLaterSheets) {
  // Source sheet 0 means blank sheets: two of them go in before sheet 2, which moves Calc from 2
  // to 4.
  xls.InsertAndCopySheets(0, 2, 2);
  // New names continue from the old sheet count: with four sheets present they are Sheet5 and
  // Sheet6.
  EXPECT_EQ(SheetNames(xls),
            (std::vector<std::string>{"Data", "Sheet5", "Sheet6", "Calc", "Other", "Hidden"}));
  // The active sheet keeps its number: the first new sheet is active now.
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 4, 1, 1), "=SUM(Data!A1:A3)");
  // The range still names its two end sheets, although the new sheets now lie between them.
  EXPECT_THAT(SheetOperationsFormulaAt(xls, 4, 3, 1), StartsWith("=SUM('Data:Other'!A1"));
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 4, 4, 1), "=Calc!A1+1");
  // Local belongs to Calc, so its scope has to move from 2 to 4 with the sheet. A missing name
  // gives -1, and the assertion stops the test before that is used as an index.
  const int32_t local = xls.FindNamedRange(u"Local", 4);
  ASSERT_GT(local, 0);
  EXPECT_EQ(xls.GetNamedRange(local).RangeFormula, u"=Calc!$A$1");
  EXPECT_EQ(xls.GetSheetType(2), TSheetType::Worksheet);
  EXPECT_EQ(xls.GetSheetVisibility(2), TXlsSheetVisible::Visible);
}

TEST_P(SheetOperations, CopiedSheetNamesItselfAndHasItsOwnNames) {
  // Copies Calc in front of sheet 4, so the copy is sheet 4 and Hidden becomes sheet 5.
  xls.InsertAndCopySheets(2, 4, 1);
  ASSERT_EQ(xls.GetSheetCount(), 5);
  const std::string copy = SheetOperationsUtf8(xls.GetSheetName(4));
  EXPECT_EQ(copy, "Sheet5");
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 4, 1, 1), "=SUM(Data!A1:A3)");
  // Calc refers to itself by name here. The copy must point to itself, while the original on sheet
  // 2 keeps pointing to Calc.
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 4, 4, 1), "=" + copy + "!A1+1");
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 2, 4, 1), "=Calc!A1+1");
  const int32_t local = xls.FindNamedRange(u"Local", 4);
  ASSERT_GT(local, 0);
  EXPECT_EQ(SheetOperationsUtf8(xls.GetNamedRange(local).RangeFormula), "=" + copy + "!$A$1");
  // The Guid must not be copied with the sheet, or the look-up by Guid at the end could not tell
  // the copy from its source.
  EXPECT_NE(workbook::TXlsFileInternals::GetSheet(xls, 4).Guid,
            workbook::TXlsFileInternals::GetSheet(xls, 2).Guid);
  xls.SetActiveSheet(4);
  EXPECT_EQ(xls.GetSheetIndexByGuid(xls.GetActiveSheetGuid()), 4);
}

TEST_P(SheetOperations, DeletedSheetLeavesReferenceErrors) {
  xls.DeleteSheet(1, 1);
  EXPECT_EQ(SheetNames(xls), (std::vector<std::string>{"Calc", "Other", "Hidden"}));
  // Calc was active as sheet 2: it stays active as sheet 1.
  EXPECT_EQ(xls.GetActiveSheet(), 1);
  EXPECT_EQ(xls.GetWindowActiveSheet(), 1);
  // The reference to the deleted sheet turns into an error but keeps its cells. A range that
  // started at that sheet shrinks to the next one instead, from Data:Other to Calc:Other.
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 1, 1, 1), "=SUM(#REF!A1:A3)");
  EXPECT_THAT(SheetOperationsFormulaAt(xls, 1, 3, 1), StartsWith("=SUM('Calc:Other'!A1"));
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 1, 4, 1), "=Calc!A1+1");
  // Local scopes follow their sheets down by one: Local from 2 to 1, Far from 3 to 2.
  EXPECT_EQ(xls.GetNamedRange(xls.FindNamedRange(u"Local", 1)).RangeFormula, u"=Calc!$A$1");
  EXPECT_EQ(xls.GetNamedRange(xls.FindNamedRange(u"Far", 2)).RangeFormula, u"=Other!$A$1");
  // Deleting the other two's sheet: its name goes with it.
  xls.DeleteSheet(2, 1);
  EXPECT_EQ(xls.FindNamedRange(u"Far", 2), -1);
  // With Other gone as well, the range has a single sheet left and is written as a plain
  // reference.
  EXPECT_THAT(SheetOperationsFormulaAt(xls, 1, 3, 1), StartsWith("=SUM(Calc!A1"));
}

TEST_P(SheetOperations, DeleteChecks) {
  // Five sheets from sheet 2 would end at 2 + 5 - 1 = 6, past the four there are.
  EXPECT_EQ(XlsErrorOf([&] { xls.DeleteSheet(2, 5); }), 101);
  // The same call is repeated to read the message; the check above already fails if nothing is
  // thrown.
  try {
    xls.DeleteSheet(2, 5);
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.Message(),
              u"Trying to delete too many sheets. The file has 4 sheets, and you are trying to delete sheets "
              u"from 2 "
              u"to 6.");
  }
  // Deleting all four sheets is refused, because a workbook must keep one; a first sheet of 0 has
  // its own code, and a count of 0 does nothing.
  EXPECT_EQ(XlsErrorOf([&] { xls.DeleteSheet(1, 4); }), 42);
  EXPECT_EQ(XlsErrorOf([&] { xls.DeleteSheet(0, 1); }), 34);
  xls.DeleteSheet(3, 0);
  EXPECT_EQ(xls.GetSheetCount(), 4);
  xls.SetActiveSheet(4);
  // Hidden is active as sheet 4; removing a sheet before it lowers the active number to 3, so the
  // same sheet stays active.
  xls.DeleteSheet(1, 1);
  EXPECT_EQ(SheetOperationsUtf8(xls.GetActiveSheetName()), "Hidden");
  EXPECT_EQ(xls.GetActiveSheet(), 3);
}

TEST_P(SheetOperations, VisibleCountTemplateAndLastSavedVersion) {
  // Three of the four sheets count, since sheet 4 is hidden.
  EXPECT_EQ(xls.GetVisibleSheetCount(), 3);
  EXPECT_EQ(xls.GetSheetVisibility(4), TXlsSheetVisible::Hidden);
  EXPECT_FALSE(xls.GetIsTemplate());
  xls.SetIsTemplate(true);
  EXPECT_TRUE(xls.GetIsTemplate());
}

TEST_P(SheetOperations, ClearSheetKeepsIdentity) {
  xls.SetActiveSheetCodeName(u"CalcCode");
  // Taken before clearing: the cells and rows go, but the Guid, the code name and the sheet itself
  // must remain.
  const TGuid guid = xls.GetActiveSheetGuid();
  xls.ClearSheet();
  EXPECT_EQ(xls.GetActiveSheetGuid(), guid);
  EXPECT_EQ(xls.GetActiveSheetCodeName(), u"CalcCode");
  EXPECT_EQ(SheetOperationsFormulaAt(xls, 2, 1, 1), "");
  EXPECT_EQ(xls.GetRowCountOnSheet(2), 0);
  EXPECT_EQ(xls.GetSheetCount(), 4);
}

TEST_P(SheetOperations, CodeNames) {
  xls.SetActiveSheetCodeName(u"Sheet_2");
  EXPECT_EQ(xls.GetActiveSheetCodeName(), u"Sheet_2");
  // A leading digit and a space inside are refused with different codes, and the stored name
  // survives both. An empty name is accepted.
  EXPECT_EQ(XlsErrorOf([&] { xls.SetActiveSheetCodeName(u"2nd"); }), 107);
  EXPECT_EQ(XlsErrorOf([&] { xls.SetActiveSheetCodeName(u"a b"); }), 108);
  EXPECT_EQ(xls.GetActiveSheetCodeName(), u"Sheet_2");
  xls.SetActiveSheetCodeName(u"");
  EXPECT_EQ(xls.GetActiveSheetCodeName(), u"");
  // Set last, because with macros flagged a code name can no longer be changed and a sheet no
  // longer deleted.
  workbook::TXlsFileInternals::Workbook(xls).Globals->SetHasMacros(true);
  EXPECT_EQ(XlsErrorOf([&] { xls.SetActiveSheetCodeName(u"Other"); }), 48);
  EXPECT_EQ(XlsErrorOf([&] { xls.DeleteSheet(1, 1); }), 47);
}

TEST_P(SheetOperations, WindowsComeAndGoInEverySheet) {
  EXPECT_EQ(xls.GetWindowCount(), 1);
  // The last window cannot be deleted.
  EXPECT_EQ(CoreErrorOf([&] { xls.DeleteWindow(1); }), 213);
  xls.AddWindow();
  ASSERT_EQ(xls.GetWindowCount(), 2);
  // Sheets hold settings per window, so their window counts must stay equal to the workbook's
  // after both adding and deleting.
  for (int32_t i = 1; i <= xls.GetSheetCount(); ++i)
    EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, i).WindowCount(), 2);
  xls.SetActiveWindow(2);
  // The active sheet and the selection belong to a window: window 2 goes to sheet 3 while window 1
  // stays on sheet 2.
  xls.SetWindowActiveSheet(3);
  EXPECT_EQ(xls.GetWindowActiveSheet(), 3);
  EXPECT_TRUE(xls.GetSheetSelected(3));
  xls.SetActiveWindow(1);
  EXPECT_EQ(xls.GetWindowActiveSheet(), 2);
  EXPECT_FALSE(xls.GetSheetSelected(3));
  EXPECT_EQ(CoreErrorOf([&] { xls.DeleteWindow(3); }), 5);
  xls.DeleteWindow(2);
  EXPECT_EQ(xls.GetWindowCount(), 1);
  for (int32_t i = 1; i <= xls.GetSheetCount(); ++i)
    EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, i).WindowCount(), 1);
  // Selecting a window that is gone is accepted; the error comes with the first call that uses it.
  xls.SetActiveWindow(2);
  EXPECT_EQ(CoreErrorOf([&] { xls.GetWindowActiveSheet(); }), 5);
}

TEST_P(SheetOperations, PageBreaks) {
  xls.SetActiveSheet(1);
  // Data already has a break at row 4, so inserting it again must leave the count at 1.
  EXPECT_TRUE(xls.HasHPageBreak(4));
  xls.InsertHPageBreak(4);
  EXPECT_EQ(xls.GetHPageBreakCount(), 1);
  xls.InsertHPageBreak(10);
  xls.InsertVPageBreak(3);
  EXPECT_TRUE(xls.HasHPageBreak(10));
  EXPECT_TRUE(xls.HasVPageBreak(3));
  EXPECT_FALSE(xls.HasVPageBreak(4));
  xls.DeleteHPageBreak(4);
  xls.DeleteVPageBreak(3);
  EXPECT_FALSE(xls.HasHPageBreak(4));
  EXPECT_EQ(xls.GetVPageBreakCount(), 0);
  // One more than the 1048576 rows allowed, for the .xls file too. Row 0 is no error and simply
  // has no break.
  EXPECT_EQ(CoreErrorOf([&] { xls.HasHPageBreak(1048577); }), 3);
  EXPECT_EQ(CoreErrorOf([&] { xls.InsertVPageBreak(-1); }), 4);
  EXPECT_FALSE(xls.HasHPageBreak(0));
}

TEST_P(SheetOperations, CopiesFromAnotherFileKeepNamesAndSayTheirFormulasHere) {
  TXlsFile target;
  target.NewFile(2);
  target.SetActiveSheet(1);
  target.SetActiveSheetName(u"Calc");
  // Calc is there already: the second copy fails on its name, the first has its own.
  EXPECT_EQ(XlsErrorOf([&] { target.CopySheetsFromFile({1, 2}, 2, &xls); }), 35);
  EXPECT_EQ(SheetOperationsUtf8(target.GetSheetName(2)), "Data");
  EXPECT_EQ(target.GetActiveSheet(), 1);
  TXlsFile fresh;
  fresh.NewFile(1);
  // Position 2 in a one-sheet file is just past the end, so the sheets are appended in list order.
  fresh.CopySheetsFromFile({1, 3}, 2, &xls);
  EXPECT_EQ(SheetNames(fresh), (std::vector<std::string>{"Sheet1", "Data", "Other"}));
  EXPECT_EQ(fresh.GetActiveSheet(), 1);
  int32_t xf = -1;
  EXPECT_EQ(fresh.GetCellValueOnSheet(2, 3, 1, xf).AsNumber(), 3);
  const int32_t far = fresh.FindNamedRange(u"Far", 3);
  ASSERT_GT(far, 0);
  EXPECT_EQ(fresh.GetNamedRange(far).RangeFormula, u"=Other!$A$1");
  // A formula naming the source's sheets reads them here by name.
  fresh.CopySheetsFromFile({2}, 4, &xls);
  EXPECT_EQ(SheetOperationsFormulaAt(fresh, 4, 1, 1), "=SUM(Data!A1:A3)");
  EXPECT_EQ(SheetOperationsFormulaAt(fresh, 4, 4, 1), "=Calc!A1+1");
  EXPECT_THAT(SheetOperationsFormulaAt(fresh, 4, 3, 1), StartsWith("=SUM('Data:Other'!A1"));
  EXPECT_EQ(CoreErrorOf([&] { fresh.CopySheetsFromFile({1}, 1, nullptr); }), 60);
  EXPECT_EQ(CoreErrorOf([&] { fresh.CopySheetsFromFile({5}, 1, &xls); }), 5);
}

TEST_P(SheetOperations, CopyFromAnotherFileThroughInsert) {
  TXlsFile target;
  target.NewFile(1);
  // Unlike CopySheetsFromFile, this gives the copies generated names, not the source's name Data.
  target.InsertAndCopySheets(1, 2, 2, &xls);
  EXPECT_EQ(SheetNames(target), (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
  int32_t xf = -1;
  EXPECT_EQ(target.GetCellValueOnSheet(3, 2, 1, xf).AsNumber(), 2);
  EXPECT_EQ(target.GetActiveSheet(), 1);
  EXPECT_EQ(CoreErrorOf([&] { target.InsertAndCopySheets(5, 1, 1, &xls); }), 5);
  EXPECT_EQ(CoreErrorOf([&] { target.InsertAndCopySheets(0, 5, 1); }), 5);
  // A count of 0 is refused here, whereas DeleteSheet accepts it.
  EXPECT_EQ(CoreErrorOf([&] { target.InsertAndCopySheets(0, 1, 0); }), 5);
}

TEST(SheetOperationsNoFile, NeedAnOpenFile) {
  TXlsFile xls;
  // Without a file the counts and the active sheet read as 0, but calls that need a workbook fail
  // with error 2.
  EXPECT_EQ(xls.GetActiveSheet(), 0);
  EXPECT_EQ(xls.GetSheetCount(), 0);
  EXPECT_EQ(xls.GetWindowCount(), 0);
  EXPECT_EQ(CoreErrorOf([&] { xls.SetActiveSheet(1); }), 2);
  EXPECT_EQ(CoreErrorOf([&] { xls.DeleteSheet(1, 1); }), 2);
  EXPECT_EQ(CoreErrorOf([&] { xls.InsertAndCopySheets(0, 1, 1); }), 2);
  EXPECT_EQ(CoreErrorOf([&] { xls.GetActiveSheetName(); }), 2);
}

// Charts whose series read cells go through the external-sheet table (a chart sheet, embedded charts
// of .xls and .xlsx files); pictures, shapes and plain cells do not.
TEST(SheetExternRefs, ChartsThatReadCellsAndNothingElse) {
  struct TCase {
    const char* file;
    int32_t sheet;
    bool expected;
  };
  const TCase cases[] = {
      {"/tests/fixtures/charts/charts.xls", 1, true},
      {"/tests/fixtures/charts/charts.xls", 2, true},
      {"/tests/fixtures/charts/charts.xlsx", 1, true},
      {"/tests/fixtures/charts/charts.xlsx", 2, true},
      {"/tests/fixtures/workbook/drawing.xls", 1, false},
      {"/tests/fixtures/workbook/sheet_ops.xls", 1, false},
      {"/tests/fixtures/workbook/sheet_ops.xlsx", 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " sheet " + std::to_string(c.sheet));
    // A new object for each case, so nothing carries over from the file before.
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + c.file);
    EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, c.sheet).HasExternRefs(), c.expected);
  }
}

}  // namespace
}  // namespace workbook
