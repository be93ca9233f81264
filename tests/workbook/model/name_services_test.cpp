// Defined-name edits, the services formulas reach the workbook through (names, linked files, sheet
// references), user-defined functions, workspaces and the calculation entry points, which hand over to
// a calculation engine the program does not have.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/messages.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/data_validation.h"
#include "workbook/model/facade/workspace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/styles/cf_public.h"

namespace workbook {
namespace {

std::string NameServicesFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}
using tess_test::U8;

// names.xls: sheets Data and Other; names Print_Area, _FilterDatabase, Block, Rate, Local.
class NameServices : public ::testing::Test {
 protected:
  void SetUp() override { xls.Open(NameServicesFixture("names.xls")); }
  TXlsFile xls;
};

TEST_F(NameServices, AddedRangeReadsBackOneBased) {
  const int32_t index = xls.AddNamedRange(TXlsNamedRange::Create(u"Rates", 2, 3, 2, 5, 4, 0));
  EXPECT_EQ(index, 6);
  const TXlsNamedRange n = xls.GetNamedRange(index);
  EXPECT_EQ(U8(n.Name), "Rates");
  EXPECT_EQ(n.NameSheetIndex, 0);
  EXPECT_EQ(n.SheetIndex, 2);
  EXPECT_EQ(n.Top, 3);
  EXPECT_EQ(n.Left, 2);
  EXPECT_EQ(n.Bottom, 5);
  EXPECT_EQ(n.Right, 4);
  EXPECT_EQ(U8(n.RangeFormula), "=Other!$B$3:$D$5");
  EXPECT_TRUE(xls.GetRecalcPending());
  // A formula name: no range, its text kept with the omit option on.
  xls.SetOmitRangeNameFormulas(true);
  const int32_t tax = xls.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Tax", 0, 0, u"=0.2*Data!$B$1"));
  EXPECT_EQ(U8(xls.GetNamedRange(tax).RangeFormula), "=0.2*Data!$B$1");
  EXPECT_EQ(xls.GetNamedRange(tax).SheetIndex, 0);
  EXPECT_EQ(xls.GetNamedRange(index).RangeFormula, u"");
}

TEST_F(NameServices, ErrorsOfTheNameOperations) {
  struct Case {
    const char* What;
    bool Core;
    int32_t Code;
    std::function<void()> Action;
  };
  const Case cases[] = {
      {"index 0", true, 5, [&] { xls.GetNamedRange(0); }},
      {"index past the names", true, 5, [&] { xls.GetNamedRange(6); }},
      {"starts with a digit", false, 55,
       [&] { xls.AddNamedRange(TXlsNamedRange::Create(u"1abc", 1, 1, 1, 1, 1, 0)); }},
      {"set to another name's text", false, 56,
       [&] { xls.SetNamedRange(3, TXlsNamedRange::Create(u"Rate", 2, 1, 1, 1, 1, 0)); }},
      {"set to an invalid text", false, 55,
       [&] { xls.SetNamedRange(3, TXlsNamedRange::Create(u"a b", 2, 1, 1, 1, 1, 0)); }},
      {"set past the names", false, 31,
       [&] { xls.SetNamedRange(9, TXlsNamedRange::Create(u"New", 2, 1, 1, 1, 1, 0)); }},
      {"delete past the names", false, 31, [&] { xls.DeleteNamedRange(9); }},
      {"extern sheet past the table", false, 31,
       [&] {
         std::u16string file, text;
         int32_t number = 0;
         bool flag = false, notFound = false;
         xls.GetExternNameTokens(999, 1, file, text, number, flag, notFound);
       }},
  };
  for (const Case& c : cases) {
    const int32_t code = c.Core ? CoreErrorOf(c.Action) : XlsErrorOf(c.Action);
    EXPECT_EQ(code, c.Code) << c.What;
    EXPECT_EQ(xls.GetNamedRangeCount(), 5) << c.What << ": a failed edit leaves the names";
    EXPECT_EQ(U8(xls.GetNamedRange(3).Name), "Block") << c.What;
  }
  try {
    xls.GetNamedRange(0);
  } catch (const EVadiDazCoreException& e) {
    EXPECT_NE(U8(e.Message()).find("\"NamedRangeIndex\""), std::string::npos) << U8(e.Message());
  }
  TXlsFile closed;
  EXPECT_EQ(CoreErrorOf([&] { closed.AddNamedRange(TXlsNamedRange::Create(u"A", 1, 1, 1, 1, 1, 0)); }), 2);
  EXPECT_EQ(CoreErrorOf([&] { closed.GetUsedNamedRanges(); }), 2);
}

TEST_F(NameServices, AddReplacesTheSameTextAndScopeInPlace) {
  // Rate is workbook-level at index 4: the same text and scope replaces it there.
  EXPECT_EQ(xls.AddNamedRange(TXlsNamedRange::Create(u"RATE", 1, 4, 4, 4, 4, 0)), 4);
  EXPECT_EQ(xls.GetNamedRangeCount(), 5);
  EXPECT_EQ(U8(xls.GetNamedRange(4).RangeFormula), "=Data!$D$4");
  // Another scope is another name.
  TXlsNamedRange local = TXlsNamedRange::Create(u"Rate", 1, 0, 0, 0, 0, 0);
  local.NameSheetIndex = 2;
  EXPECT_EQ(xls.AddNamedRange(local), 6);
  EXPECT_EQ(xls.FindNamedRange(u"Rate", 2), 6);
  EXPECT_EQ(xls.FindNamedRange(u"Rate", 0), 4);
  EXPECT_EQ(xls.FindNamedRange(u"Local", 0), -1);
  // Set renames in place.
  xls.SetNamedRange(3, TXlsNamedRange::Create(u"Renamed", 2, 2, 2, 2, 2, 0));
  EXPECT_EQ(U8(xls.GetNamedRange(3).Name), "Renamed");
  EXPECT_EQ(U8(xls.GetNamedRange(3).RangeFormula), "=Other!$B$2");
}

TEST_F(NameServices, ReadsByTextFilterByRangeSheetAndScope) {
  EXPECT_EQ(U8(xls.GetNamedRangeByName(u"rate", 0).RangeFormula), "=Other!$A$1");
  EXPECT_EQ(U8(xls.GetNamedRangeByName(u"Rate", 2).RangeFormula), "=Other!$A$1");
  EXPECT_TRUE(xls.GetNamedRangeByName(u"Rate", 1).IsEmpty());
  EXPECT_TRUE(xls.GetNamedRangeByName(u"Missing", 0).IsEmpty());
  EXPECT_EQ(U8(xls.GetNamedRangeOnSheet(u"Local", 0, 1).RangeFormula), "=Data!$B$2");
  EXPECT_TRUE(xls.GetNamedRangeOnSheet(u"Local", 0, 0).IsEmpty());
  EXPECT_TRUE(xls.GetNamedRangeOnSheet(u"Local", 2, 1).IsEmpty());
}

TEST_F(NameServices, UsedNamesAndDeletion) {
  // Cells use Rate (=Rate*2) and Local (=Local+1); nothing uses Block.
  std::vector<bool> used = xls.GetUsedNamedRanges();
  ASSERT_EQ(used.size(), 5u);
  EXPECT_FALSE(used[2]);
  EXPECT_TRUE(used[3]);
  EXPECT_TRUE(used[4]);
  xls.SetCellValueOnSheet(2, 20, 1, TCellValue::FromFormula(TFormula::CreateFromText(u"=SUM(Block)")));
  EXPECT_TRUE(xls.GetUsedNamedRanges()[2]);
  xls.SetCellValueOnSheet(2, 20, 1, TCellValue::FromNumber(1));
  EXPECT_FALSE(xls.GetUsedNamedRanges()[2]);
  // A used name stays with an empty formula; an unused one goes and the formulas follow.
  xls.DeleteNamedRange(4);
  EXPECT_EQ(xls.GetNamedRangeCount(), 5);
  EXPECT_EQ(U8(xls.GetNamedRange(4).Name), "Rate");
  EXPECT_EQ(xls.GetNamedRange(4).RangeFormula, u"");
  xls.DeleteNamedRange(3);
  EXPECT_EQ(xls.GetNamedRangeCount(), 4);
  EXPECT_EQ(U8(xls.GetNamedRange(3).Name), "Rate");
  int32_t xf = -1;
  EXPECT_EQ(U8(xls.GetCellValueOnSheet(1, 6, 1, xf).AsFormula().Text), "=Rate*2");
  EXPECT_EQ(U8(xls.GetCellValueOnSheet(1, 6, 2, xf).AsFormula().Text), "=Local+1");
  TXlsFile none;
  none.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/golden.xls");
  EXPECT_TRUE(none.GetUsedNamedRanges().empty());
}

// Names used only by a validation or a conditional format count as used: deleting one keeps it with an
// empty formula, and deleting an unused name before them renumbers the rules' tokens.
TEST_F(NameServices, RuleFormulasTakePartInTheNamePass) {
  // Block (3) is used by no cell; Rate (4) and Local (5) are.
  ASSERT_FALSE(xls.GetUsedNamedRanges()[2]);
  xls.SetActiveSheet(1);
  TDataValidationInfo list;
  list.Create(TDataValidationDataType::List, TDataValidationConditionType::Between, u"=Block", u"", true,
              true, false, false, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  xls.AddDataValidation(TXlsCellRange::Create(1, 5, 3, 5), list);
  EXPECT_TRUE(xls.GetUsedNamedRanges()[2]);
  xls.DeleteNamedRange(3);
  EXPECT_EQ(xls.GetNamedRangeCount(), 5);
  EXPECT_EQ(U8(xls.GetNamedRange(3).Name), "Block");

  // The same for a conditional format only.
  xls.ClearDataValidations();
  EXPECT_FALSE(xls.GetUsedNamedRanges()[2]);
  auto rule = std::make_shared<TConditionalExpressionRule>(1, false, u"=A1>SUM(Block)");
  rule->GetFormatDef()->ApplyFontStyle = true;
  rule->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  xls.AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange::Create(1, 6, 2, 6)}, {rule}, false));
  EXPECT_TRUE(xls.GetUsedNamedRanges()[2]);
  xls.ClearConditionalFormats();

  // Rules naming the names after Block follow its deletion.
  TDataValidationInfo whole;
  whole.Create(TDataValidationDataType::WholeNumber, TDataValidationConditionType::Between, u"=Rate",
               u"=Local", true, false, false, false, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  xls.AddDataValidation(TXlsCellRange::Create(1, 5, 1, 5), whole);
  auto later = std::make_shared<TConditionalExpressionRule>(1, false, u"=A1>Local");
  later->GetFormatDef()->ApplyFontStyle = true;
  later->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  xls.AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange::Create(1, 6, 2, 6)}, {later}, false));
  xls.DeleteNamedRange(3);
  ASSERT_EQ(xls.GetNamedRangeCount(), 4);
  TXlsCellRange at;
  const TDataValidationInfo back = xls.GetDataValidation(1, 5, at);
  EXPECT_EQ(U8(back.FirstFormula), "=Rate");
  EXPECT_EQ(U8(back.SecondFormula), "=Local");
  const TConditionalFormat format = xls.GetConditionalFormat(1);
  auto* expression = dynamic_cast<TConditionalExpressionRule*>(format.Rules.at(0).get());
  ASSERT_NE(expression, nullptr);
  EXPECT_EQ(U8(expression->GetFormula()), "=A1>Local");
}

TEST_F(NameServices, ParserServicesAndNameEvaluation) {
  std::u16string text;
  bool isFunction = true, notFound = false;
  const TParsedTokenList* tokens = xls.GetNameTokens(4, text, isFunction, notFound);
  ASSERT_NE(tokens, nullptr);
  EXPECT_EQ(tokens->Count(), 1);
  EXPECT_FALSE(isFunction);
  EXPECT_FALSE(notFound);
  EXPECT_EQ(xls.GetNameTokens(0, text, isFunction, notFound), nullptr);
  EXPECT_TRUE(notFound);
  EXPECT_EQ(&xls.GetNameListIntf(), &TXlsFileInternals::Workbook(xls).Globals->Names);
  // A name the parser refers to before it exists: added once, with no formula.
  const int32_t later = xls.LookupNameIndex(u"Later", 0, 0);
  EXPECT_EQ(later, 5);
  EXPECT_EQ(xls.LookupNameIndex(u"LATER", 0, 0), 5);
  EXPECT_EQ(xls.GetNamedRangeCount(), 6);
  // A missing name or one without formula is #N/A; any other needs the calculation.
  EXPECT_EQ(xls.EvaluateName(99, 1, nullptr).AsError(), 42);
  EXPECT_EQ(xls.EvaluateName(later + 1, 1, nullptr).AsError(), 42);
  EXPECT_THROW(xls.EvaluateName(4, 1, nullptr), ECalculationNotAvailable);
}

TEST_F(NameServices, LinkedFilesNumberedOverTheSupBooks) {
  TWorkbook& book = TXlsFileInternals::Workbook(xls);
  const int32_t books = book.Globals->References.SupBookCount();
  bool own = true;
  int32_t sheet = 0;
  const int32_t a = book.GetExternSheetIndexEx(u"[Book2.xlsx]Sheet1", true, false, false, false, own, sheet);
  EXPECT_FALSE(own);
  const int32_t b = book.GetExternSheetIndexEx(u"[Book2.xlsx]Sheet1", true, false, false, false, own, sheet);
  EXPECT_EQ(a, b);
  EXPECT_EQ(book.Globals->References.SupBookCount(), books + 1);
  const int32_t count = xls.GetLinkedFileCount();
  ASSERT_GE(count, 1);
  EXPECT_EQ(U8(xls.GetLinkedFileName(count)), "Book2.xlsx");
  // A folder before the bracket belongs to the file name.
  book.GetExternSheetIndexEx(u"C:\\dir\\[Book3.xls]Sheet1", true, false, false, false, own, sheet);
  EXPECT_EQ(U8(xls.GetLinkedFileName(count + 1)), "C:\\dir\\Book3.xls");
  EXPECT_EQ(CoreErrorOf([&] { xls.GetLinkedFileName(0); }), 5);
  EXPECT_EQ(CoreErrorOf([&] { xls.GetLinkedFileName(count + 2); }), 5);

  struct Case {
    const char* Text;
    bool AllowRanges;
    int32_t Code;
  };
  const Case errors[] = {
      {"Data:Other", false, 26},        {"Data:Other:Data", true, 26}, {"Data:Nowhere", true, 9},
      {"[Book2.xlsx]S1:S2", false, 26}, {"[Book2.xlsx]", true, 9},
  };
  for (const Case& c : errors) {
    EXPECT_EQ(CoreErrorOf([&] {
                book.GetExternSheetIndexEx(rtl::Utf8ToUtf16(c.Text), c.AllowRanges, false, false, false, own,
                                           sheet);
              }),
              c.Code)
        << c.Text;
  }
  // One sheet written as a range is no range.
  EXPECT_EQ(book.GetExternSheetIndexEx(u"Data:Data", false, false, false, false, own, sheet),
            book.GetExternSheetIndexEx(u"Data", false, false, false, false, own, sheet));
  EXPECT_TRUE(own);
  EXPECT_EQ(sheet, 1);
}

TEST(LinkedFiles, AWorkbookWithoutLinksHasNoLinkedFileName) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/golden.xls");
  ASSERT_EQ(xls.GetLinkedFileCount(), 0);
  EXPECT_EQ(CoreErrorOf([&] { xls.GetLinkedFileName(1); }), 6);
  EXPECT_EQ(xls.GetLinkedWorkbook(u"Book2.xlsx"), nullptr);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A linked file renamed: the formulas that refer to it name the new file; the checks are those of
// GetLinkedFileName.
TEST(LinkedFiles, SetLinkedFileNameRenamesTheFileTheFormulasReferTo) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/links.xlsx");
  xls.SetActiveSheet(1);
  ASSERT_EQ(xls.GetLinkedFileCount(), 1);
  ASSERT_EQ(xls.GetLinkedFileName(1), u"C:\\My Docs\\b.xlsx");
  int32_t row = 0, col = 0;
  std::u16string before;
  for (int32_t r = 1; r <= 5 && before.empty(); ++r)
    for (int32_t c = 1; c <= 5 && before.empty(); ++c) {
      int32_t xf = 0;
      const TCellValue v = xls.GetCellValueOnSheet(1, r, c, xf);
      if (v.IsFormula() && v.AsFormula().Text.find(u"b.xlsx") != std::u16string::npos) {
        before = v.AsFormula().Text;
        row = r;
        col = c;
      }
    }
  ASSERT_FALSE(before.empty()) << "a formula on the link";
  xls.SetLinkedFileName(1, u"D:\\Other\\c.xlsx");
  EXPECT_EQ(xls.GetLinkedFileName(1), u"D:\\Other\\c.xlsx");
  int32_t xf = 0;
  const std::u16string after = xls.GetCellValueOnSheet(1, row, col, xf).AsFormula().Text;
  EXPECT_NE(after.find(u"D:\\Other\\[c.xlsx]"), std::u16string::npos) << rtl::Utf16ToUtf8(after);
  EXPECT_EQ(after.find(u"b.xlsx"), std::u16string::npos);
  EXPECT_EQ(CoreErrorOf([&] { xls.SetLinkedFileName(0, u"x.xlsx"); }), 5);
  EXPECT_EQ(CoreErrorOf([&] { xls.SetLinkedFileName(2, u"x.xlsx"); }), 5);
  TXlsFile none;
  none.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/golden.xls");
  EXPECT_EQ(CoreErrorOf([&] { none.SetLinkedFileName(1, u"x.xlsx"); }), 6);
}

// EXTERNSHEET entries by sheet names: local ones (the last name defaulting to the first) and those of
// another file, each found again rather than added twice; a local name no sheet has is engine error 9.
TEST(LinkedFiles, ExternSheetIndexByNames) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/five_sheets.xlsx");
  const TReferences& refs = TXlsFileInternals::Workbook(xls).Globals->References;
  const int32_t s2 = xls.GetExternSheetIndexByNames(u"", u"S2", u"");
  EXPECT_EQ(refs.SheetRef(s2).FirstSheet, 1);
  EXPECT_EQ(refs.SheetRef(s2).LastSheet, 1);
  EXPECT_TRUE(refs.IsLocalSheetRef(s2));
  EXPECT_EQ(xls.GetExternSheetIndexByNames(u"", u"s2", u"S2"), s2) << "found again, names without case";
  const int32_t range = xls.GetExternSheetIndexByNames(u"", u"S2", u"S4");
  EXPECT_NE(range, s2);
  EXPECT_EQ(refs.SheetRef(range).LastSheet, 3);
  const int32_t books = refs.SupBookCount();
  const int32_t other = xls.GetExternSheetIndexByNames(u"C:\\d\\Book.xlsx", u"Data", u"");
  EXPECT_FALSE(refs.IsLocalSheetRef(other));
  EXPECT_EQ(refs.SupBookCount(), books + 1);
  EXPECT_EQ(xls.GetExternSheetIndexByNames(u"C:\\d\\Book.xlsx", u"Data", u"Data"), other);
  EXPECT_EQ(refs.SupBookCount(), books + 1);
  bool outside = false;
  std::u16string file, first, last;
  TXlsFileInternals::Workbook(xls).GetExternSheetInfo(other, outside, file, first, last);
  EXPECT_TRUE(outside);
  EXPECT_EQ(first, u"Data");
  EXPECT_EQ(CoreErrorOf([&] { xls.GetExternSheetIndexByNames(u"", u"Nowhere", u""); }), 9);
}

// A partial recalculation keeps the calculated values it forgot once; after EndRecalcCells a forced
// cell recalculation forgets them again (a conditional format then sees a changed cell).
TEST(LinkedFiles, EndRecalcCellsClosesThePartialRecalculation) {
  TXlsFile xls;
  xls.NewFile(1);
  for (int32_t r = 1; r <= 3; ++r) xls.SetCellValue(r, 1, TCellValue::FromNumber(r));
  // The largest value of A1:A3 in bold.
  auto top = std::make_shared<TConditionalTopNRule>(1, false, 1, false, false);
  top->GetFormatDef()->ApplyFontStyle = true;
  top->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  xls.AddConditionalFormat(TConditionalFormat::Create({TXlsCellRange::Create(1, 1, 3, 1)}, {top}, false));
  const auto isBold = [&](int32_t row) {
    const TWbFormat f = xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(row, 1), row, 1, true);
    return f.HasValue() && (f.Font.Style & TWbFontStyle::Bold) != 0;
  };
  // A value changed behind the conditional formats' back.
  const auto change = [&](int32_t row, double value) {
    TXlsFileInternals::Workbook(xls).Sheet(0).Cells.AddCell(TCell::CreateNumber(0, 0, value), row - 1);
  };
  xls.SetCellValue(1, 2, TCellValue::FromFormula(TFormula::CreateFromText(u"=A1*2")));
  xls.BeginRecalcCells();
  EXPECT_TRUE(xls.GetPartialRecalc());
  ASSERT_TRUE(isBold(3));  // what the conditional format knows of its cells, kept from here on
  change(1, 10);
  EXPECT_THROW(xls.RecalcCell(1, 1, 2, true), ECalculationNotAvailable);
  EXPECT_TRUE(isBold(3)) << "inside the partial recalculation nothing is forgotten";
  xls.EndRecalcCells();
  EXPECT_FALSE(xls.GetPartialRecalc());
  EXPECT_THROW(xls.RecalcCell(1, 1, 2, true), ECalculationNotAvailable);
  EXPECT_TRUE(isBold(1));
  EXPECT_FALSE(isBold(3));
}

}  // namespace
}  // namespace workbook
