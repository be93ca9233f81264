// Tables read from table parts, the name index that keeps table names unique, and the shipped
// preset table style.
#include "workbook/xlsx/xlsx_table.h"

#include <gtest/gtest.h>

#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/cells/cell_format.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/table_definition.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/table_style_apply.h"
#include "workbook/xlsx/builtin_table_styles.h"
#include "workbook/xlsx/xlsx_table_reader.h"

namespace workbook {
namespace {

using xlsxtest::U;
using xlsxtest::XmlFixture;

// Runs the part reader over one XML text and hands back the tables it appended. The namespace is
// set before reading because the reader matches elements against it. The caller owns the result,
// which outlives the fixture and its reader; an empty vector means the part gave no table.
std::vector<std::unique_ptr<TXlsxTable>> XlsxTableReadPart(const std::string& xml) {
  XmlFixture f(xml);
  f.reader->SetDefaultNamespace(U(xlsxtest::kMainNs));
  std::vector<std::unique_ptr<TXlsxTable>> tables;
  ReadXlsxTablePart(*f.reader, tables);
  return tables;
}

// Wraps a body in a table root that lies in the main namespace. Attributes and body are pasted in
// as they are, without escaping, so callers must pass valid XML; an unprefixed child in the body
// inherits the main namespace.
std::string Table(const std::string& attributes, const std::string& body) {
  return std::string("<table xmlns=\"") + xlsxtest::kMainNs + "\" " + attributes + ">" + body + "</table>";
}

// One run of the naming rule: the names in filed go into the cache in order and must all stay
// unchanged, then added goes in and must come out as expected. Names in filed must therefore not
// clash with each other.
struct UniqueNameCase {
  std::vector<std::string> filed;
  std::string added;
  std::string expected;
};

class TableUniqueNames : public ::testing::TestWithParam<UniqueNameCase> {};

TEST_P(TableUniqueNames, GivesTheNextFreeName) {
  const UniqueNameCase& c = GetParam();
  TXlsxTableCache cache;
  // The tables are held by pointer so that their addresses stay put while the vector grows: the
  // cache hands back the address of the table it was given, as the last check shows.
  std::vector<std::unique_ptr<TXlsxTable>> tables;
  for (const std::string& name : c.filed) {
    tables.push_back(std::make_unique<TXlsxTable>());
    tables.back()->DisplayName = U(name);
    cache.AddTable(*tables.back(), nullptr);
    ASSERT_EQ(tables.back()->DisplayName, U(name)) << "a name filed first is kept";
  }
  TXlsxTable added;
  added.DisplayName = U(c.added);
  // Name starts out different from DisplayName to show that AddTable takes the wanted name from
  // DisplayName and then writes the name it settled on into both fields.
  added.Name = u"ignored";
  cache.AddTable(added, nullptr);
  EXPECT_EQ(added.DisplayName, U(c.expected));
  EXPECT_EQ(added.Name, U(c.expected));
  EXPECT_EQ(cache.Count(), static_cast<int32_t>(c.filed.size()) + 1);
  // The lookup must give the very object that was added, not a copy, and must find it under the
  // new name rather than the one it came with.
  EXPECT_EQ(cache.TryGetTable(U(c.expected)), &added);
}

// Clashes are found ignoring case, and the new name keeps the spelling of the added one: "SALES"
// against "Sales" gives "SALES2". A trailing number is counted up instead of extended, so "Table1"
// beside Table1 and Table2 gives "Table3", and "2023" gives "2024". With no trailing number 2 is
// appended, but an empty name that is taken becomes "1". "Sales" beside "Stock" has no clash and
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableUniqueNames,
    ::testing::Values(UniqueNameCase{{"Sales"}, "sales", "sales2"},
                      UniqueNameCase{{"Sales"}, "SALES", "SALES2"},
                      UniqueNameCase{{"Table1", "Table2"}, "Table1", "Table3"},
                      UniqueNameCase{{"Table1", "Table2"}, "TABLE2", "TABLE3"},
                      UniqueNameCase{{"2023"}, "2023", "2024"}, UniqueNameCase{{""}, "", "1"},
                      // The walk stops at Table1x; the name it gives (Table2) is taken: counting goes on.
                      UniqueNameCase{{"Table1", "Table1x", "Table2"}, "Table1", "Table3"},
                      UniqueNameCase{{"Stock"}, "Sales", "Sales"}));

TEST(TableUniqueNames, CheckerTakenNamesAreSkipped) {
  // Nothing is filed in this cache, so the checker alone makes names count as taken. It is asked
  // about the candidates too, not just the wanted name: "Sales1" is refused as well, which leaves
  // "Sales2". A name the checker lets through comes back unchanged.
  TXlsxTableCache cache;
  const TTableNameChecker checker = [](const std::u16string& n) { return n == u"Sales" || n == u"Sales1"; };
  EXPECT_EQ(cache.GetUniqueName(u"Sales", checker), u"Sales2");
  EXPECT_EQ(cache.GetUniqueName(u"Other", checker), u"Other");
}

TEST(TableCache, IdsAndLookups) {
  TXlsxTableCache cache;
  TXlsxTable a, b;
  a.DisplayName = u"A";
  a.Id = 3;
  a.SheetIndex = 0;
  b.DisplayName = u"B";
  b.Id = 7;
  b.SheetIndex = 1;
  cache.AddTable(a, nullptr);
  cache.AddTable(b, nullptr);
  // The highest id can rise without a table being added. The tables brought 3 and 7, so 9 becomes
  // the maximum and the next id is 10, which keeps new ids clear of every id seen so far.
  cache.RaiseMaxId(9);  // a single-cell mapping's id
  EXPECT_EQ(cache.MaxId, 9);
  EXPECT_EQ(cache.NextId(), 10);
  EXPECT_EQ(cache.GetTableSheetIndex(u"b"), 1);
  // An unknown name is an error both when asking for its sheet and when removing it, so callers
  // that are not sure must ask ContainsTable or TryGetTable first. Lookup and removal ignore case:
  // "b" finds B, and removing "a" drops A.
  EXPECT_THROW(cache.GetTableSheetIndex(u"C"), EVadiDazException);
  EXPECT_THROW(cache.Remove(u"C"), rtl::Exception);
  cache.Remove(u"a");
  EXPECT_FALSE(cache.ContainsTable(u"A"));
}

TEST(TableEnumerations, TextsGiveTheirCodes) {
  // The words are matched with their exact case, so "SUM" is as unknown as an empty text. Both
  // give 0, the code of "none", which means a misspelt function cannot be told from a column
  // without one.
  const std::pair<const char*, int32_t> totals[] = {
      {"sum", 1},    {"min", 2}, {"max", 3},    {"average", 4}, {"count", 5}, {"countNums", 6},
      {"stdDev", 7}, {"var", 8}, {"custom", 9}, {"none", 0},    {"SUM", 0},   {"", 0}};
  for (const auto& [text, code] : totals) EXPECT_EQ(TableTotalsRowFunctionCode(U(text)), code) << text;
  EXPECT_EQ(TableTypeCode(u"xml"), 1);
  EXPECT_EQ(TableTypeCode(u"queryTable"), 2);
  EXPECT_EQ(TableTypeCode(u"worksheet"), 0);
  EXPECT_EQ(TableTypeCode(u"other"), 0);
}

// The writer spells each totals-row function as the reader reads it; a code of none writes "none".
TEST(TableEnumerations, TotalsFunctionsWrittenAsTheyAreRead) {
  // The position of each word in this array is its code, so the order matters: a word moved or
  // inserted here shifts the expected code of those after it.
  const char16_t* const words[] = {u"none",  u"sum",       u"min",    u"max", u"average",
                                   u"count", u"countNums", u"stdDev", u"var", u"custom"};
  for (int32_t code = 0; code < 10; ++code) {
    EXPECT_EQ(TableTotalsRowFunctionText(code), words[code]) << code;
    EXPECT_EQ(TableTotalsRowFunctionCode(TableTotalsRowFunctionText(code)), code) << code;
  }
  // Codes just outside 0 to 9 on either side are tested because they would index past a table of
  // words; they fall back to "none" instead.
  EXPECT_EQ(TableTotalsRowFunctionText(10), u"none");
  EXPECT_EQ(TableTotalsRowFunctionText(-1), u"none");
  EXPECT_EQ(TableTypeCode(u"QueryTable"), 0);
  EXPECT_EQ(TableTypeCode(u""), 0);
}

TEST(TablePartReader, DefaultsOfAMinimalTable) {
  // The reference is stored 0-based with both ends included: B2:C5 becomes rows 1 to 4 and columns
  // 1 to 2. The attributes left out show the defaults: one header row, a totals row flagged as
  // shown, and -1 for ids that are not given, since 0 is a valid dxf index.
  auto tables = XlsxTableReadPart(Table("id=\"4\" name=\"T\" displayName=\"T\" ref=\"B2:C5\"", ""));
  ASSERT_EQ(tables.size(), 1u);
  const TXlsxTable& t = *tables[0];
  EXPECT_EQ(t.Range.FirstRow, 1);
  EXPECT_EQ(t.Range.FirstCol, 1);
  EXPECT_EQ(t.Range.LastRow, 4);
  EXPECT_EQ(t.Range.LastCol, 2);
  EXPECT_EQ(t.HeaderRowCount, 1);
  EXPECT_TRUE(t.TotalsRowShown);
  EXPECT_EQ(t.ConnectionId, -1);
  for (int32_t id : {t.HeaderRowDxfId, t.DataDxfId, t.TotalsRowDxfId, t.HeaderRowBorderDxfId,
                     t.TableBorderDxfId, t.TotalsRowBorderDxfId})
    EXPECT_EQ(id, -1);
  EXPECT_EQ(t.StyleInfo, nullptr);
  EXPECT_FALSE(t.HasAutoFilter);
  // A missing id gives -1 too and does not keep the table from being read. The vector returned
  // here is a temporary, which lives until the end of this statement, long enough for the element
  // access.
  EXPECT_EQ(XlsxTableReadPart(Table("name=\"T\" ref=\"A1:A2\"", ""))[0]->Id, -1);
}

TEST(TablePartReader, ColumnsFormulasStyleAndKeptChildren) {
  // One part that exercises several rules at once: kept and dropped children, an empty formula,
  // and a column id that does not follow its position. The order of the children matters, because
  // a reader that skipped too little or too much of the autofilter would lose the columns behind
  // it.
  auto tables = XlsxTableReadPart(Table(
      "id=\"1\" name=\"x\" displayName=\"Sales\" ref=\"A1:C6\" tableType=\"xml\" totalsRowCount=\"1\" "
      "totalsRowShown=\"0\" dataDxfId=\"3\"",
      // An autofilter without ref is passed over whole; the children after it are still read.
      "<autoFilter><filterColumn colId=\"0\"/></autoFilter><sortState ref=\"A2:C5\"/>"
      "<tableColumns count=\"3\">"
      "<tableColumn id=\"1\" name=\"Region\" totalsRowLabel=\"Total\"/>"
      "<tableColumn id=\"2\" name=\"Amount\" totalsRowFunction=\"countNums\"><totalsRowFormula array=\"1\">"
      "SUM(x)</totalsRowFormula><xmlColumnPr mapId=\"2\" xpath=\"/r/a\" "
      "xmlDataType=\"integer\"/></tableColumn>"
      "<tableColumn id=\"5\" name=\"Tax\"><calculatedColumnFormula></calculatedColumnFormula>"
      "<extLst><ext uri=\"u\"/></extLst></tableColumn>"
      "</tableColumns>"
      "<tableStyleInfo name=\"TableStyleMedium9\" showRowStripes=\"1\"/>"
      "<extLst><ext uri=\"t\"/></extLst>"));
  ASSERT_EQ(tables.size(), 1u);
  const TXlsxTable& t = *tables[0];
  EXPECT_EQ(t.DisplayName, u"Sales");
  EXPECT_EQ(t.TableType, 1);
  EXPECT_EQ(t.DataDxfId, 3);
  // The count of 1 in totalsRowCount is overruled by totalsRowShown="0". Row 5 is the 0-based last
  // row of A1:C6 and would be the totals row if it were shown; here it is treated as not being
  // one.
  EXPECT_EQ(t.ShownTotalsRowCount(), 0);
  EXPECT_FALSE(t.IsTotalsRow(5));
  EXPECT_FALSE(t.HasAutoFilter);
  ASSERT_EQ(t.Columns.size(), 3u);
  EXPECT_EQ(t.Columns[0]->TotalsRowLabel, u"Total");
  EXPECT_EQ(t.Columns[1]->TotalsRowFunction, 6);
  // Pointers to optional parts are checked with ASSERT before use, so a part that was not read
  // ends the test with a message instead of a null dereference.
  ASSERT_NE(t.Columns[1]->TotalsRowFormula, nullptr);
  EXPECT_EQ(t.Columns[1]->TotalsRowFormula->Text, u"SUM(x)");
  EXPECT_TRUE(t.Columns[1]->TotalsRowFormula->IsArray);
  ASSERT_NE(t.Columns[1]->XmlColumnPr, nullptr);
  EXPECT_EQ(t.Columns[1]->XmlColumnPr->MapId, 2);
  EXPECT_EQ(t.Columns[1]->XmlColumnPr->XPath, u"/r/a");
  // The id comes from the attribute, not from the position: the third column has id 5. Code that
  // looks up a column by id must not use it as an index.
  EXPECT_EQ(t.Columns[2]->Id, 5);
  EXPECT_EQ(t.Columns[2]->CalculatedColumnFormula, nullptr) << "an empty formula gives none";
  // Children the reader has no field for are kept in FutureStorage, here the column's own extLst.
  // The table has a separate store for its own, so the two extLst elements in this part must not
  // end up in the same list.
  ASSERT_EQ(t.Columns[2]->FutureStorage.size(), 1u);
  ASSERT_NE(t.StyleInfo, nullptr);
  EXPECT_EQ(t.StyleInfo->Name, u"TableStyleMedium9");
  EXPECT_TRUE(t.StyleInfo->ShowRowStripes);
  EXPECT_FALSE(t.StyleInfo->ShowFirstColumn);
  ASSERT_EQ(t.FutureStorage.size(), 1u) << "sortState is dropped, extLst kept";
  EXPECT_NE(t.FutureStorage[0].find(u"extLst"), std::u16string::npos);
}

TEST(TablePartReader, OtherRootsAndTablesWithoutCellsAddNothing) {
  EXPECT_TRUE(XlsxTableReadPart(std::string("<other xmlns=\"") + xlsxtest::kMainNs + "\"/>").empty());
  // A table without ref covers no cells, so it is dropped without an exception. The caller gets an
  // empty list and not a table with an empty range.
  EXPECT_TRUE(XlsxTableReadPart(Table("name=\"NoRef\"", "")).empty());
  auto tables = XlsxTableReadPart(
      Table("name=\"F\" ref=\"A1:B3\"", "<autoFilter ref=\"A1:B3\"><customX/></autoFilter>"));
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(tables[0]->HasAutoFilter);
  // With a ref the filter counts as present, and its child is stored in AutoFilterKept even though
  // the element customX is not a known one.
  EXPECT_EQ(tables[0]->AutoFilterKept.size(), 1u);
}

// An element of another namespace is never the table element of its local name.
TEST(TablePartReader, ElementsOfAnotherNamespaceAreNotRead) {
  // The declaration is repeated on each prefixed element because the root that Table writes
  // declares no prefix. A case moves just one element into urn:x and leaves the others, so the
  // expected values show that only that element is lost and its neighbours are still read.
  const std::string q = " xmlns:q=\"urn:x\"";
  const std::string columns =
      "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"A\"><totalsRowFormula>"
      "SUM(x)</totalsRowFormula></tableColumn></tableColumns>";
  const std::string style = "<tableStyleInfo name=\"TableStyleMedium9\"/>";
  const std::string filter = "<autoFilter ref=\"A1:A3\"/>";
  const struct {
    std::string Body;
    size_t Columns;
    // What each case should leave: the number of columns, then whether the first column has a
    // totals formula, the table has a style and it has a filter. Formula is checked only where
    // there is a column to look at.
    bool Formula, Style, Filter;
  } cases[] = {
      {filter + columns + style, 1, true, true, true},
      {"<q:autoFilter" + q + " ref=\"A1:A3\"/>" + columns + style, 1, true, true, false},
      {filter + "<q:tableColumns" + q + "><tableColumn id=\"1\" name=\"A\"/></q:tableColumns>" + style, 0,
       false, true, true},
      {filter + "<tableColumns><q:tableColumn" + q + " id=\"1\" name=\"A\"/></tableColumns>" + style, 0,
       false, true, true},
      {filter + "<tableColumns><tableColumn id=\"1\" name=\"A\"><q:totalsRowFormula" + q +
           ">SUM(x)</q:totalsRowFormula></tableColumn></tableColumns>" + style,
       1, false, true, true},
      {filter + columns + "<q:tableStyleInfo" + q + " name=\"TableStyleMedium9\"/>", 1, true, false, true},
  };
  for (const auto& c : cases) {
    auto tables = XlsxTableReadPart(Table("name=\"T\" ref=\"A1:A3\"", c.Body));
    // The table itself must come through each time. A foreign child costs the table that child and
    // nothing more; it does not make the part unreadable.
    ASSERT_EQ(tables.size(), 1u) << c.Body;
    const TXlsxTable& t = *tables[0];
    ASSERT_EQ(t.Columns.size(), c.Columns) << c.Body;
    // With no columns there is no first element to look into, so the formula check is skipped for
    // the two cases where the column or its container is foreign.
    if (c.Columns) {
      EXPECT_EQ(t.Columns[0]->TotalsRowFormula != nullptr, c.Formula) << c.Body;
    }
    EXPECT_EQ(t.StyleInfo != nullptr, c.Style) << c.Body;
    EXPECT_EQ(t.HasAutoFilter, c.Filter) << c.Body;
  }
  // A root of another namespace is no table.
  EXPECT_TRUE(XlsxTableReadPart("<q:table" + q + " name=\"T\" ref=\"A1:A3\"/>").empty());
}

TEST(TableList, TableAtGivesTheFirstCoveringTable) {
  TXlsxTableList list;
  // The ranges are given 0-based as first row, first column, last row, last column: One covers
  // A1:C5 and Two covers B3:D7, so they overlap in B3:C5. Real sheets do not overlap tables; the
  // overlap is here to fix which one wins.
  for (auto [name, r] : {std::pair{u"One", TXlsCellRange::Create(0, 0, 4, 2)},
                         std::pair{u"Two", TXlsCellRange::Create(2, 1, 6, 3)}}) {
    auto t = std::make_unique<TXlsxTable>();
    t->Name = t->DisplayName = name;
    // Name and range are set before Add because the list takes over the pointer, and t is empty
    // after the move.
    t->SetRange(r);
    list.Add(std::move(t));
  }
  // Row 3, column 2 lies in both ranges and gives One, which was added first. Row 6, column 3 is
  // the last corner of Two, so the far edges belong to the table. Row 7 is one below it and gives
  // an empty name and a null table.
  EXPECT_EQ(list.GetTableNameAt(3, 2), u"One");
  EXPECT_EQ(list.GetTableNameAt(6, 3), u"Two");
  EXPECT_EQ(list.GetTableNameAt(7, 0), u"");
  EXPECT_EQ(list.TableAt(7, 0), nullptr);
  EXPECT_EQ(list.IndexOfName(u"two"), 1);
}

TEST(BuiltinTableStyles, TheShippedStyleIsFoundIgnoringCase) {
  const TXlsxTableStyleRecord* style = nullptr;
  const TDXFRecordList* dxfs = nullptr;
  // The name is looked up ignoring case. The two pointers are handed out without ownership: they
  // point into the store of shipped styles, so callers must not delete them.
  ASSERT_TRUE(BuiltinTableStyles::TryGetStyle(u"tablestylemedium9", style, dxfs));
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(dxfs->Count(), 7);
  EXPECT_EQ(style->ElementCount(), 7);
  // 1-based indexes of the definitions became 0-based.
  EXPECT_EQ(style->GetElement(0)->DxfIndex, 6);
  EXPECT_EQ(style->GetElement(7)->DxfIndex, 0);
  // A failed lookup clears both pointers, which still held Medium9 from the call above. Callers
  // therefore never go on with the style of an earlier lookup by mistake.
  EXPECT_FALSE(BuiltinTableStyles::TryGetStyle(u"TableStyleMedium29", style, dxfs));
  EXPECT_EQ(style, nullptr);
  EXPECT_EQ(dxfs, nullptr);
}

TEST(BuiltinTableStyles, EveryPublishedTableAndPivotStyleIsShipped) {
  // The total matches the families below: 21 + 28 + 11 = 60 table styles and 3 times 28 = 84 pivot
  // styles make 144. Together with the lookup of each name this also shows that no unexpected
  // extra style is in the store.
  EXPECT_EQ(BuiltinTableStyles::Count(), 144);
  const struct {
    const char* family;
    int count;
  } families[] = {{"TableStyleLight", 21}, {"TableStyleMedium", 28}, {"TableStyleDark", 11},
                  {"PivotStyleLight", 28}, {"PivotStyleMedium", 28}, {"PivotStyleDark", 28}};
  for (const auto& f : families) {
    for (int i = 1; i <= f.count; ++i) {
      const std::string name = f.family + std::to_string(i);
      const TXlsxTableStyleRecord* style = nullptr;
      const TDXFRecordList* dxfs = nullptr;
      ASSERT_TRUE(BuiltinTableStyles::TryGetStyle(U(name), style, dxfs)) << name;
      EXPECT_GT(style->ElementCount(), 0) << name;
      for (int32_t slot = 0; slot < 28; ++slot) {
        const auto* e = style->GetElement(slot);
        // A slot may be empty, giving null, or hold an element with a negative index, which refers
        // to no dxf. Only the remaining ones are used as an index into the style's own dxfs and so
        // must stay below its count.
        if (e && e->DxfIndex >= 0) {
          EXPECT_LT(e->DxfIndex, dxfs->Count()) << name << " slot " << slot;
        }
      }
    }
  }
}

// Other preset styles than Medium9 give their header, stripes and borders the same way.
TEST(BuiltinTableStyles, LightAndDarkStylesShowTheirHeaderStripesAndBorders) {
  TTableStyleTarget table;
  // The range is 0-based with the ends included: row 0 is the header, rows 1 to 4 are data and row
  // 5 is the totals row. The stripes start counting at row 1, so row 1 is a first stripe and row 2
  // a second one.
  table.Range = TExcelRange(0, 0, 5, 2);  // A1:C6, one header row, a totals row
  table.HeaderRowCount = 1;
  table.TotalsRowCount = 1;
  table.ShowRowStripes = true;
  // Gives the format the style lays over a plain standard cell at a 0-based row and column. The
  // cell's own format is created afresh on each call, so nothing carries over from one cell to the
  // next.
  const auto at = [&](const char16_t* styleName, int32_t row, int32_t col) {
    const TXlsxTableStyleRecord* style = nullptr;
    const TDXFRecordList* dxfs = nullptr;
    EXPECT_TRUE(BuiltinTableStyles::TryGetStyle(styleName, style, dxfs));
    TWbFormat own = TWbFormat::CreateStandard();
    return ApplyTableStyle(table, row, col, own, *style, *dxfs, own.Font.Color);
  };
  // TableStyleLight1: a thin line under the header and over the totals, a grey first stripe.
  const TWbFormat lightHeader = at(u"TableStyleLight1", 0, 1);
  ASSERT_TRUE(lightHeader.HasValue());
  EXPECT_TRUE(lightHeader.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(lightHeader.Borders.Bottom.Style, 1);  // thin
  EXPECT_EQ(lightHeader.Borders.Bottom.Color.ThemeColor, 1);
  const TWbFormat lightFirst = at(u"TableStyleLight1", 1, 1);
  EXPECT_EQ(lightFirst.FillPattern.Pattern, 2);
  EXPECT_EQ(lightFirst.FillPattern.FgColor.ThemeColor, 0);
  EXPECT_NEAR(lightFirst.FillPattern.FgColor.Tint, -0.15, 1e-4);
  // Pattern 1 is the code for no fill. The style has nothing for the second stripe and no fill for
  // the whole table, so row 2 stays unfilled while row 1 has pattern 2, solid.
  EXPECT_EQ(at(u"TableStyleLight1", 2, 1).FillPattern.Pattern, 1) << "the second stripe has no fill";
  EXPECT_EQ(at(u"TableStyleLight1", 5, 1).Borders.Top.Style, 1) << "the totals row's line over it";
  // TableStyleDark11: a header on accent 6 with light text, accent 5 stripes, a double line over the totals.
  const TWbFormat darkHeader = at(u"TableStyleDark11", 0, 0);
  EXPECT_EQ(darkHeader.FillPattern.FgColor.ThemeColor, 9);
  EXPECT_EQ(darkHeader.Font.Color.ThemeColor, 0);
  const TWbFormat darkFirst = at(u"TableStyleDark11", 1, 2);
  EXPECT_EQ(darkFirst.FillPattern.FgColor.ThemeColor, 8);
  EXPECT_NEAR(darkFirst.FillPattern.FgColor.Tint, 0.6, 1e-4);
  // Row 2 is a second stripe without a fill of its own, so the whole table's lighter fill with
  // tint 0.8 shows through. On row 1 the first stripe's 0.6 covers it, which shows that stripes
  // are laid over the whole-table element.
  EXPECT_NEAR(at(u"TableStyleDark11", 2, 2).FillPattern.FgColor.Tint, 0.8, 1e-4) << "whole table";
  EXPECT_EQ(at(u"TableStyleDark11", 5, 0).Borders.Top.Style, 6);  // double
}

TEST(BuiltinTableStyles, BrokenDefinitionsAreRefused) {
  // Each text breaks one rule: the root has the wrong name, the dxfs element is missing,
  // tableStyles holds no style, and the style S is defined twice. The last would load if either
  // copy stood alone; it is the repeated name that is refused.
  const char* broken[] = {
      "<notPreset/>",
      "<presetTableStyles><S><tableStyles/></S></presetTableStyles>",
      "<presetTableStyles><S><dxfs/><tableStyles/></S></presetTableStyles>",
      "<presetTableStyles><S><dxfs/><tableStyles><tableStyle name=\"S\"/></tableStyles></S>"
      "<S><dxfs/><tableStyles><tableStyle name=\"S\"/></tableStyles></S></presetTableStyles>",
  };
  for (const char* text : broken) {
    std::unordered_map<std::u16string, std::unique_ptr<TBuiltinTableStyle>, TWbIStringComparer,
                       TWbIStringComparer>
        r;
    EXPECT_THROW(BuiltinTableStyles::LoadFromText(text, r), rtl::Exception) << text;
  }
}

// A table whose style is neither in the workbook nor shipped: the trace names it, the cells stay plain.
TEST(BuiltinTableStyles, AStyleNoOneHasIsNamedInTheTraceAndLeavesTheCellsPlain) {
  using namespace xlsxtest;
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const TBytes package = BuildPackage({
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
           "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>H</t></is></c></row>"
           "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData>"
           "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>"},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels({{"rId1", rel + "table", "../tables/table1.xml"}})},
      {"xl/tables/table1.xml",
       Table("id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:A2\"",
             "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"H\"/></tableColumns>"
             "<tableStyleInfo name=\"NoSuchStyle\" showRowStripes=\"1\"/>")},
  });
  std::vector<std::u16string> messages;
  // The handler writes into the local vector by reference, so it must be taken off again before
  // this function returns. It is removed right after the file is opened, which also limits the
  // messages to those that come from opening.
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { messages.push_back(info.Message); },
                       nullptr);
  TXlsFile xls;
  xls.OpenBytes(package);
  SetErrorTraceHandler(nullptr, nullptr);
  int32_t named = 0;
  // The comparison adds 0 or 1 per message. Other messages are allowed, but exactly one may name
  // the style, so the missing style must not be reported again for each cell. The quotes are part
  // of the search text.
  for (const std::u16string& m : messages) named += m.find(u"\"NoSuchStyle\"") != std::u16string::npos;
  EXPECT_EQ(named, 1);
  // The facade counts sheet, row and column from 1, so this is A2 on the first sheet, the table's
  // data cell. The table is still there although its style could not be found; only the formatting
  // has nothing to add.
  EXPECT_EQ(xls.GetTableNameAt(1, 2, 1), u"T");
  EXPECT_FALSE(xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(2, 1), 2, 1, true).HasValue());
}

// A real table in TableStyleLight1: its first data row takes the style's grey stripe.
TEST(BuiltinTableStyles, ARealTableInALightStyleShowsItsStripe) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/calamine/tests/table_with_absolute_paths.xlsx");
  const std::u16string name = xls.GetTableNameAt(1, 2, 1);
  ASSERT_FALSE(name.empty());
  ASSERT_EQ(xls.GetTable(name)->TableStyle.Name, u"TableStyleLight1");
  // The definition is copied out once, so the range used below stays the same through the calls
  // that follow.
  const TTableDefinition t = *xls.GetTable(name);
  // One row below the top is the first data row, as the table has a header. The range is used
  // directly in the facade calls, so it counts from 1 as they do, unlike the 0-based ranges given
  // to ApplyTableStyle in these tests.
  const int32_t row = t.Range.Top + 1, col = t.Range.Left;
  const TWbFormat f = xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(row, col), row, col, true);
  ASSERT_TRUE(f.HasValue());
  EXPECT_EQ(f.FillPattern.FgColor.ThemeColor, 0);
  EXPECT_NEAR(f.FillPattern.FgColor.Tint, -0.15, 1e-4);
  const TWbFormat header =
      xls.GetCellConditionalFormat(xls.GetCellVisibleFormatDef(t.Range.Top, col), t.Range.Top, col, true);
  EXPECT_EQ(header.Borders.Bottom.Style, 1);
}

// TableStyleMedium9 over B2:D10 with one header row, a totals row and row stripes.
class Medium9 : public ::testing::Test {
 protected:
  // If the style is not found the fixture stops here, and gtest skips the test body, so At never
  // dereferences null pointers.
  void SetUp() override {
    ASSERT_TRUE(BuiltinTableStyles::TryGetStyle(u"TableStyleMedium9", style, dxfs));
    // In 0-based numbers row 1 is the header, rows 2 to 8 are data and row 9 is the totals row;
    // columns run from 1 to 3, which makes column 2 the only one that touches neither side edge.
    table.Range = TExcelRange(1, 1, 9, 3);
    table.HeaderRowCount = 1;
    table.TotalsRowCount = 1;
    table.StyleName = u"TableStyleMedium9";
    table.ShowRowStripes = true;
  }
  // Row and column are 0-based positions on the sheet, not offsets into the table: At(1, 2) is
  // cell C2 in the header. It starts from a new standard format, so the result shows only that
  // format and the style's own parts.
  TWbFormat At(int32_t row, int32_t col) const {
    TWbFormat own = TWbFormat::CreateStandard();
    return ApplyTableStyle(table, row, col, own, *style, *dxfs, own.Font.Color);
  }
  TTableStyleTarget table;
  const TXlsxTableStyleRecord* style = nullptr;
  const TDXFRecordList* dxfs = nullptr;
};

TEST_F(Medium9, HeaderCellIsBoldOnTheAccentFillWithAThickBottomBorder) {
  const TWbFormat f = At(1, 2);
  ASSERT_TRUE(f.HasValue());
  EXPECT_TRUE(f.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(f.Font.Color.Kind, TColorType::Theme);
  EXPECT_EQ(f.Font.Color.ThemeColor, 0);
  EXPECT_EQ(f.FillPattern.FgColor.ThemeColor, 4);
  EXPECT_DOUBLE_EQ(f.FillPattern.FgColor.Tint, 0);
  EXPECT_EQ(f.Borders.Bottom.Style, 5);  // thick
  EXPECT_EQ(f.Borders.Bottom.Color.ThemeColor, 0);
}

TEST_F(Medium9, DataRowsTakeTheStripeFillAndTheInsideBorders) {
  // Row 2 is the first data row and so the first stripe; column 2 is the middle column, where
  // inside borders can show on both sides.
  const TWbFormat first = At(2, 2);
  EXPECT_EQ(first.FillPattern.FgColor.ThemeColor, 4);
  EXPECT_NEAR(first.FillPattern.FgColor.Tint, 0.59999, 1e-5);
  EXPECT_EQ(first.Font.Color.ThemeColor, 1);
  // Only inside borders: they reach the cells away from the table's outline.
  EXPECT_EQ(first.Borders.Left.Style, 1);
  EXPECT_EQ(first.Borders.Right.Style, 1);
  EXPECT_EQ(first.Borders.Top.Style, 1);
  EXPECT_EQ(first.Borders.Bottom.Style, 1);
  // The same row one column to the left: this cell's left side is the outline of the table, and an
  // inside border must not be drawn there.
  EXPECT_EQ(At(2, 1).Borders.Left.Style, 0) << "the table's left edge";
  // Row 3 is the second stripe. It has no fill of its own, so the lighter tint of the whole table
  // remains visible.
  const TWbFormat second = At(3, 2);
  EXPECT_NEAR(second.FillPattern.FgColor.Tint, 0.79998, 1e-5) << "the whole table's band";
  const TWbFormat totals = At(9, 2);
  EXPECT_TRUE(totals.Font.Style & TWbFontStyle::Bold);
  EXPECT_EQ(totals.Borders.Top.Style, 5);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A table's column formulas become tokens once every table of the workbook is known: a structured
// reference to a table of a later sheet resolves, the formula is parsed at the table's top-left cell,
// and one that cannot be read stays as written with a trace entry while the workbook opens.
TEST(TableFormulas, ColumnFormulasBecomeTokensOnceEveryTableIsKnown) {
  using xlsxtest::BuildPackage;
  using xlsxtest::Rel;
  using xlsxtest::Rels;
  const std::string main = xlsxtest::kMainNs;
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  // Both sheets can use the id rId1 for their table because relationship ids are looked up in the
  // .rels part that belongs to the sheet, and those two name different table parts.
  auto sheet = [&](const std::string& rows) {
    return "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs + "\"><sheetData>" + rows +
           "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
  };
  // Three formulas for three outcomes. The first refers to its own table, the second to Later,
  // whose sheet is read afterwards, so it can be resolved only once all sheets are in. The third
  // has an unclosed bracket after #This Row and cannot be parsed.
  const std::string first =
      Table("id=\"1\" name=\"First\" displayName=\"First\" ref=\"B2:C4\" totalsRowCount=\"1\"",
            "<tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Qty\" totalsRowFunction=\"custom\">"
            "<totalsRowFormula>SUBTOTAL(109,First[Qty])</totalsRowFormula></tableColumn>"
            "<tableColumn id=\"2\" name=\"Share\"><calculatedColumnFormula>SUM(Later[Amount])"
            "</calculatedColumnFormula><totalsRowFormula>First[[#This Row],Qty</totalsRowFormula>"
            "</tableColumn></tableColumns>");
  const std::string later =
      Table("id=\"2\" name=\"Later\" displayName=\"Later\" ref=\"A1:A3\"",
            "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"Amount\"/></tableColumns>");
  const TBytes bytes = BuildPackage({
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
                              "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"B\" "
                              "sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"},
                                           {"rId2", rel + "worksheet", "worksheets/sheet2.xml"}})},
      {"xl/worksheets/sheet1.xml",
       sheet(
           "<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>Qty</t></is></c><c r=\"C2\" t=\"inlineStr\"><is>"
           "<t>Share</t></is></c></row><row r=\"3\"><c r=\"B3\"><v>4</v></c></row>")},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels({{"rId1", rel + "table", "../tables/table1.xml"}})},
      {"xl/tables/table1.xml", first},
      {"xl/worksheets/sheet2.xml",
       sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Amount</t></is></c></row><row r=\"2\"><c "
             "r=\"A2\">"
             "<v>7</v></c></row>")},
      {"xl/worksheets/_rels/sheet2.xml.rels", Rels({{"rId1", rel + "table", "../tables/table2.xml"}})},
      {"xl/tables/table2.xml", later},
  });
  std::vector<int32_t> kinds;
  TXlsFile xls;
  {
    // The handler is held by an object in this inner block, so its lifetime covers opening the
    // file and nothing after it; the checks below cannot add to kinds.
    const xlsxtest::TTraceHandler trace(
        [&](const TVadiDazErrorInfo& info) { kinds.push_back(info.ErrorKind); });
    xls.OpenBytes(bytes);
  }
  ASSERT_EQ(TXlsFileInternals::GetSheet(xls, 1).TableList.Count(), 1);
  const TXlsxTable& table = TXlsFileInternals::GetSheet(xls, 1).TableList.GetItem(0);
  ASSERT_EQ(table.Columns.size(), 2u);
  // Pairs a stored formula with the text expected from its tokens. The pointers belong to the
  // table in xls and stay usable only as long as xls is alive and unchanged.
  struct Case {
    const TTableTotalFormula* Formula;
    const char16_t* Text;  // as written back from the tokens, with its "="
  };
  for (const Case& c : {Case{table.Columns[0]->TotalsRowFormula.get(), u"=SUBTOTAL(109,First[Qty])"},
                        Case{table.Columns[1]->CalculatedColumnFormula.get(), u"=SUM(Later[Amount])"}}) {
    ASSERT_NE(c.Formula, nullptr);
    // A null here would mean that the formula was kept as text only; the message then shows which
    // one. It must be an ASSERT because the next call dereferences the tokens.
    ASSERT_NE(c.Formula->Formula, nullptr) << rtl::Utf16ToUtf8(c.Formula->Text);
    // The tokens are turned back into text at the table's top-left cell, the same position they
    // were parsed at, so relative references would come out as they went in. The workbook is
    // passed because table names and columns are looked up in it.
    EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(*c.Formula->Formula, table.Range.FirstRow,
                                                           table.Range.FirstCol,
                                                           &TXlsFileInternals::Workbook(xls), nullptr),
              c.Text);
  }
  const TTableTotalFormula* broken = table.Columns[1]->TotalsRowFormula.get();
  ASSERT_NE(broken, nullptr);
  // No tokens and an unchanged text together mark a formula that could not be read. Code that uses
  // column formulas must be ready for a null Formula beside a filled Text.
  EXPECT_EQ(broken->Formula, nullptr);
  EXPECT_EQ(broken->Text, u"First[[#This Row],Qty");
  // Comparing the whole list shows two things: the broken formula is reported exactly once, and
  // the two good ones, including the reference to the later sheet, add no entry of any kind.
  EXPECT_EQ(kinds, std::vector<int32_t>{TRecoveryInvalidFormulaTokens::Kind});
}

}  // namespace
}  // namespace workbook
