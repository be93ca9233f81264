// Tables through the file object: found by name and cell, described, added, renamed with their
// structured references, deleted; table styles by name; the style a table gives its cells.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/table_definition.h"

namespace workbook {
namespace {

// Checks how an opened workbook finds, describes, changes and draws its tables. Fixture tests
// start from a fresh copy of one workbook, edit it through the file object and read the result
// back, as table definitions, formula text or shown cell formats. The tests on the second fixture
// file open it themselves, because what they check happens during the open. Refused calls are
// compared by error number. Error-trace handlers are installed before an open and removed straight
// after it.
std::string TablesFile() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/tables.xlsx"; }

// Gives an empty string for a cell that holds no formula, so a formula lost by an edit shows up as
// a text mismatch. The format index that comes back in xf is not used.
std::u16string FormulaText(const TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = 0;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  return v.IsFormula() ? v.AsFormula().Text : std::u16string();
}

// GoogleTest builds a new fixture object for each test, so a rename or delete in one test cannot
// reach the next.
class TablesFixture : public ::testing::Test {
 protected:
  void SetUp() override { xls.Open(TablesFile()); }
  TXlsFile xls;
};

TEST_F(TablesFixture, FindsTablesByNameAndCell) {
  // Asked for in lower case, while the stored name is "Sales": lookups ignore letter case, but the
  // definition keeps the stored spelling.
  const std::optional<TTableDefinition> sales = xls.GetTable(u"sales");
  ASSERT_TRUE(sales.has_value());
  EXPECT_EQ(sales->Name, u"Sales");
  // Top, left, bottom, right, counted from 1: B2:D10, with the header in row 2 and the totals in
  // row 10.
  EXPECT_EQ(sales->Range, TXlsCellRange::Create(2, 2, 10, 4));
  EXPECT_TRUE(sales->HasHeaderRow);
  EXPECT_TRUE(sales->HasTotalsRow);
  EXPECT_TRUE(sales->HasAutoFilter);
  EXPECT_EQ(sales->TableStyle, (TTableStyle{u"TableStyleMedium9", false, false, false, true}));
  ASSERT_EQ(sales->GetColumnCount(), 3);
  // Column indexes start at 0 while Ids here start at 1, so index 2 is the third column, with Id
  // 3.
  EXPECT_EQ(sales->GetColumn(2).Name, u"Tax");
  EXPECT_EQ(sales->GetColumn(2).Id, 3);
  EXPECT_EQ(xls.GetTableSheet(u"STOCK"), 2);
  const std::optional<TTableDefinition> stock = xls.GetTable(u"Stock");
  ASSERT_TRUE(stock.has_value());
  EXPECT_FALSE(stock->HasHeaderRow);
  EXPECT_FALSE(stock->HasTotalsRow);

  EXPECT_EQ(xls.GetTableNameAt(1, 5, 3), u"Sales");
  EXPECT_EQ(xls.GetTableNameAt(1, 1, 1), u"");
  EXPECT_FALSE(xls.GetTableAtCell(1, 1, 1).has_value());
  ASSERT_TRUE(xls.GetTableAtCell(1, 5, 3).has_value());
  EXPECT_EQ(*xls.GetTableAtCell(1, 5, 3), *sales) << "two readings of one table are equal";
  EXPECT_EQ(xls.GetTableAtCell(1, 5, 3)->GetHashCode(), sales->GetHashCode());

  EXPECT_FALSE(xls.GetTable(u"Missing").has_value());
  // GetTable answers an unknown name with an empty optional, but GetTableSheet has no such result
  // and raises error 16.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.GetTableSheet(u"Missing"); }), 16);
  // The workbook's tables, the active sheet's tables and the sheet's table by number.
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetTableCount(), 2);
  EXPECT_EQ(xls.GetSheetTableCount(), 1);
  EXPECT_EQ(xls.GetTableAt(1).Name, u"Sales");
  EXPECT_TRUE(xls.HasTable(u"SALES"));
}

// Rows inserted above a table move its autofilter with it; rows inserted inside it widen it with
// the table.
TEST_F(TablesFixture, AutofilterFollowsInsertedRows) {
  xls.SetActiveSheet(1);
  // Fetches the table anew at each call, so a check never reads through a reference taken before
  // an insert. Sheet(0) is the sheet the file object calls 1.
  const auto sales = [&]() -> const TXlsxTable& {
    return TXlsFileInternals::Workbook(xls).Sheet(0).TableList.GetItem(0);
  };
  ASSERT_TRUE(sales().HasAutoFilter);
  const TXlsCellRange before = sales().AutoFilterRange;
  // The internal range counts rows from 0, so 1 is sheet row 2, the table's header row.
  ASSERT_EQ(before.Top, 1);
  // Three copies of row 1 go in above the table, so top and bottom both move by 3: the top goes
  // from 1 to 4, which is sheet row 5.
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 3, 2, 2);
  EXPECT_EQ(sales().AutoFilterRange,
            TXlsCellRange::Create(before.Top + 3, before.Left, before.Bottom + 3, before.Right));
  // Row 7 now lies below the header in row 5, so these two rows fall inside the table. The top
  // stays put and only the bottom grows, 3 from the first insert plus 2 from this one.
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 7, 1, 2, 2, 2);
  EXPECT_EQ(sales().AutoFilterRange,
            TXlsCellRange::Create(before.Top + 3, before.Left, before.Bottom + 5, before.Right));
  EXPECT_TRUE(sales().HasAutoFilter);
}

TEST_F(TablesFixture, StructuredReferencesOfEverySheetResolve) {
  EXPECT_EQ(FormulaText(xls, 1, 2, 6), u"=SUM(Sales[Amount])");
  // C10 is the totals row's cell under the Amount column.
  EXPECT_EQ(FormulaText(xls, 1, 10, 3), u"=SUBTOTAL(109,Sales[Amount])");
}

TEST_F(TablesFixture, RenameRewritesFormulasAndNames) {
  // The table's own name does not count as taken, so no number is added.
  EXPECT_EQ(xls.RenameTable(u"Sales", u"Sales"), u"Sales");
  EXPECT_EQ(xls.RenameTable(u"Sales", u"Revenue"), u"Revenue");
  EXPECT_EQ(FormulaText(xls, 1, 2, 6), u"=SUM(Revenue[Amount])");
  EXPECT_FALSE(xls.GetTable(u"Sales").has_value());
  EXPECT_EQ(xls.GetTableNameAt(1, 5, 3), u"Revenue");
  const TXlsNamedRange name = xls.GetNamedRange(1);
  EXPECT_EQ(name.RangeFormula, u"=Revenue[Amount]");
  // Only the case changes: no name check.
  EXPECT_EQ(xls.RenameTable(u"revenue", u"REVENUE"), u"REVENUE");
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTable(u"REVENUE", u"1bad"); }), 10000 + 98);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTable(u"Nothing", u"Other"); }), 16);
  EXPECT_TRUE(xls.HasTable(u"Revenue")) << "a refused rename leaves the table as it was";
  // A name a table already has is made unique.
  EXPECT_EQ(xls.RenameTable(u"REVENUE", u"stock"), u"stock2");
}

TEST_F(TablesFixture, AddAndDeleteTables) {
  xls.SetActiveSheet(1);
  TTableDefinition d;
  d.Name = u"Stock";  // taken by the second sheet's table
  d.Range = TXlsCellRange::Create(12, 2, 14, 3);
  d.HasHeaderRow = true;
  d.AddColumn({u"A", 1});
  d.AddColumn({u"B", 2});
  xls.AddTable(d);
  EXPECT_EQ(xls.GetSheetTableCount(), 2);
  EXPECT_EQ(xls.GetTableCount(), 3);
  // GetTableAt counts from 1 within the active sheet, and the new table comes after Sales.
  EXPECT_EQ(xls.GetTableAt(2).Name, u"Stock2");
  EXPECT_EQ(xls.GetTableNameAt(1, 13, 3), u"Stock2");
  d.Name = u"AmountColumn";  // a defined name's text counts as taken
  d.Range = TXlsCellRange::Create(20, 2, 22, 3);
  xls.AddTable(d);
  // The number added is not fixed: "Stock" became "Stock2", while this name gets 1.
  EXPECT_EQ(xls.GetTableAt(3).Name, u"AmountColumn1");
  d.Name = u"1bad";
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.AddTable(d); }), 10000 + 98);
  xls.DeleteTable(u"Stock2");
  EXPECT_FALSE(xls.HasTable(u"Stock2"));
  EXPECT_EQ(xls.GetTableNameAt(1, 13, 3), u"");
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.DeleteTable(u"Stock2"); }), 16);
  // Only the active sheet is emptied. Sales and AmountColumn1 go, and Stock on the second sheet is
  // the one table left in the workbook.
  xls.ClearSheetTables();
  EXPECT_EQ(xls.GetSheetTableCount(), 0);
  EXPECT_EQ(xls.GetTableCount(), 1);
  EXPECT_FALSE(xls.HasTable(u"Sales"));
  EXPECT_TRUE(xls.HasTable(u"Stock"));
}

TEST_F(TablesFixture, HeaderCellsNameTheColumns) {
  // A copy taken before the header cell is edited, so its own column names stay as they were read.
  TTableDefinition d = *xls.GetTable(u"Sales");
  // The argument is a column Id, not an index: Id 2 is the second column of a table starting at
  // sheet column 2, hence 3. An unknown Id gives -1.
  EXPECT_EQ(d.GetColumnSheetPosition(2), 3);
  EXPECT_EQ(d.GetColumnSheetPosition(7), -1);
  EXPECT_EQ(d.FindColumnByName(u"amount", nullptr, 0).Id, 2);
  xls.SetActiveSheet(1);
  xls.SetCellValue(2, 3, TCellValue(std::u16string_view(u"Revenue")));
  TWorkbook& book = TXlsFileInternals::Workbook(xls);
  // Given a workbook, the lookup takes names from the header cells instead of the definition. C2
  // now says "Revenue", so "Amount" is no longer found and the returned column has Id -1.
  EXPECT_EQ(d.FindColumnByName(u"Amount", &book, 1).Id, -1);
  const TTableColumnDefinition found = d.FindColumnByName(u"revenue", &book, 1);
  EXPECT_EQ(found.Name, u"Revenue");
  EXPECT_EQ(found.Id, 2);
  EXPECT_EQ(d.GetColumnById(2, &book, 1).Name, u"Revenue");
  EXPECT_EQ(d.GetColumnById(2, nullptr, 1).Name, u"Amount");
  // The three columns have indexes 0 to 2, so 3 is just past the end.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { d.GetColumn(3); }), 5);
}

std::string StructRefsFile() {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/struct_refs.xlsx";
}

// Table references read from a file are completed once every table is read, the table here on a
// sheet after the formulas that name it: the column is found whatever its letter case and then
// follows its header cell, in a plain formula, in each cell of a shared formula and in a defined name.
TEST(TablesFromFile, ReferencesReadFromAFileFollowTheirColumns) {
  TXlsFile xls;
  // The file also holds a reference to a column its table lacks, which would end a strict open
  // with error 201.
  xls.RecoveryMode = true;
  xls.Open(StructRefsFile());
  ASSERT_EQ(xls.GetSheetName(1), u"Calc");
  // Row 2 is left out because it holds the unresolvable reference, which the next test covers.
  const struct {
    int32_t Row;
    const char16_t* Read;
    const char16_t* Renamed;
  } cells[] = {
      {1, u"=SUM(Sales[Qty])", u"=SUM(Sales[Amount])"},
      {3, u"=Sales[Qty]*2", u"=Sales[Amount]*2"},
      {4, u"=Sales[Qty]*2", u"=Sales[Amount]*2"},
  };
  for (const auto& c : cells) EXPECT_EQ(FormulaText(xls, 1, c.Row, 1), c.Read) << c.Row;
  EXPECT_EQ(xls.GetNamedRange(1).RangeFormula, u"=SUM(Sales[Qty])");
  // The header cell renamed through the file object.
  xls.SetActiveSheet(2);
  xls.SetCellValue(1, 2, TCellValue(std::u16string_view(u"Amount")));
  for (const auto& c : cells) EXPECT_EQ(FormulaText(xls, 1, c.Row, 1), c.Renamed) << c.Row;
  EXPECT_EQ(xls.GetNamedRange(1).RangeFormula, u"=SUM(Sales[Amount])");
}

// A column its table does not have: a strict open ends with message 201; a tolerant one names the cell
// in the error trace, and the formula keeps the text it was written with.
TEST(TablesFromFile, AColumnTheTableLacksIsMessage201) {
  TXlsFile strict;
  EXPECT_EQ(CoreOrXlsErrorOf([&] { strict.Open(StructRefsFile()); }), 201);
  std::vector<std::u16string> messages;
  SetErrorTraceHandler(
      [&](void*, const TVadiDazErrorInfo& info) {
        // Other kinds of trace message are passed over; only this type carries the cell to report.
        if (const auto* f = dynamic_cast<const TRecoveryInvalidFormulaTokens*>(&info))
          messages.push_back(info.Message + u" @ " + f->Cell);
      },
      nullptr);
  TXlsFile tolerant;
  tolerant.RecoveryMode = true;
  tolerant.Open(StructRefsFile());
  // The handler captures the local messages vector by reference, so it must not stay installed
  // after the test returns.
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(rtl::Utf16ToUtf8(messages[0]),
            "The column \"Nope\" in formula \"Sales[Nope]\" doesn't exist. @ Calc!A2");
  EXPECT_EQ(FormulaText(tolerant, 1, 2, 1), u"=Sales[Nope]");
}

TEST(TableDefinition, EqualityCoversEveryPart) {
  TTableDefinition a;
  a.Name = u"T";
  a.Range = TXlsCellRange::Create(2, 2, 10, 3);
  a.AddColumn({u"Region", 1});
  a.AddColumn({u"Sales", 2});
  TTableDefinition b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  b.TableStyle.ShowRowStripes = true;
  EXPECT_FALSE(a == b);
  b = a;
  b.AddColumn({u"X", 3});
  EXPECT_FALSE(a == b);
  b = a;
  // Names and column count match those of a; only the second Id differs, 3 against 2, so equality
  // must compare Ids too.
  b.ClearColumns();
  b.AddColumn({u"Region", 1});
  b.AddColumn({u"Sales", 3});
  EXPECT_FALSE(a == b);
}

TEST_F(TablesFixture, TableStylesByName) {
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetTableStyleCount(), 1);
  EXPECT_TRUE(xls.HasTableStyle(u"mystyle"));
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTableStyle(u"MyStyle", u""); }), 202);
  // 255 characters is the longest name accepted: 256 is refused here, and 255 succeeds below.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTableStyle(u"MyStyle", std::u16string(256, u'a')); }), 158);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTableStyle(u"Nope", u"Other"); }), 203);
  // Unlike RenameTable, a change of case alone is refused here, since the name already exists when
  // case is ignored.
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.RenameTableStyle(u"MyStyle", u"MYSTYLE"); }), 204);
  xls.RenameTableStyle(u"MyStyle", std::u16string(255, u'a'));
  EXPECT_TRUE(xls.HasTableStyle(std::u16string(255, u'a')));
  xls.DeleteTableStyle(std::u16string(255, u'A'));
  EXPECT_EQ(xls.GetTableStyleCount(), 0);
  EXPECT_EQ(CoreOrXlsErrorOf([&] { xls.DeleteTableStyle(u"MyStyle"); }), 203);
}

TEST_F(TablesFixture, CellsShowTheirTableStyle) {
  xls.SetActiveSheet(1);
  // Starts from the cell's own visible format and returns what is laid over it. The result has no
  // value when nothing applies, as for A1 below.
  const auto shown = [&](int32_t row, int32_t col) {
    return xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(row, col), row, col, true);
  };
  const TWbFormat header = shown(2, 3);
  ASSERT_TRUE(header.HasValue());
  EXPECT_TRUE(header.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(header.FillPattern.FgColor.ThemeColor, 4);
  EXPECT_FALSE(shown(1, 1).HasValue()) << "outside every table";

  // A custom style named like a preset wins; stripes of sizes 2 and 1 go first, first, second.
  TTableDefinition d = *xls.GetTable(u"Sales");
  d.TableStyle.Name = u"MyStyle";
  xls.SetTable(d);
  std::vector<bool> yellow;
  // Rows 3 to 8 are data rows, directly below the header in row 2.
  for (int32_t row = 3; row <= 8; ++row) {
    const TWbFormat f = shown(row, 3);
    ASSERT_TRUE(f.HasValue());
    EXPECT_TRUE(f.Font.Style & TWbFontStyle::Italic) << row;
    yellow.push_back(f.FillPattern.Pattern != 1);
  }
  // Rows 3 and 4 are in the first stripe, 5 in the second, 6 and 7 in the first again, and 8 in
  // the second.
  EXPECT_EQ(yellow, (std::vector<bool>{true, true, false, true, true, false}));
  xls.RenameTableStyle(u"MyStyle", u"TableStyleMedium9");
  // Written in lower case to show that the workbook's own styles are matched without regard to
  // case before a preset is used.
  d.TableStyle.Name = u"tablestylemedium9";
  xls.SetTable(d);
  EXPECT_TRUE(shown(3, 3).Font.Style & TWbFontStyle::Italic) << "the workbook's own style of that name";
}

TEST(TablesTrace, APresetStyleTheFileDoesNotHoldIsShippedAndShown) {
  std::vector<std::u16string> messages;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { messages.push_back(info.Message); },
                       nullptr);
  TXlsFile xls;
  xls.Open(TablesFile());
  SetErrorTraceHandler(nullptr, nullptr);
  // Other trace messages are allowed; only one naming this style would mean the preset was not
  // found.
  for (const std::u16string& m : messages)
    EXPECT_EQ(m.find(u"\"TableStyleLight1\""), std::u16string::npos) << rtl::Utf16ToUtf8(m);
  // Table Stock (A1:B4 of sheet 2, no header row) in TableStyleLight1: grey first stripes.
  xls.SetActiveSheet(2);
  // Without a header row the stripes begin in the table's first row, so A1 is already in the first
  // stripe.
  const TWbFormat first = xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(1, 1), 1, 1, true);
  ASSERT_TRUE(first.HasValue());
  EXPECT_EQ(first.FillPattern.FgColor.ThemeColor, 0);
  // A negative tint darkens the theme colour, which is what makes the stripe grey.
  EXPECT_LT(first.FillPattern.FgColor.Tint, 0);
}

}  // namespace
}  // namespace workbook
