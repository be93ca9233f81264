#include "grid_excel/grid_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "grid_excel/grid_html.h"
#include "grid_excel/grid_io.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/grid_excel/grid_test_support.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"

namespace grid_excel {
namespace {

std::u16string GridImportFixture(const char* name) {
  const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/grid_excel/" + name;
  return std::u16string(path.begin(), path.end());
}

class SalesCosts : public ::testing::TestWithParam<const char*> {};

// The LibreOffice-made workbook: sheets Sales (active) and Costs, B2:D3 merged, 2.5 shown as "0.00" in
// E2, TRUE in A3, a red fill in A4, =E2*2 in E4.
TEST_P(SalesCosts, ImportShowsTheActiveSheetAsSaved) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.Import(GridImportFixture(GetParam()), u"");
  EXPECT_EQ(import.SheetCount(), 2);
  // The sheet's used range is 4 rows by 5 columns: row and column 0 stay free.
  EXPECT_EQ(grid.RowCount(), 5);
  EXPECT_EQ(grid.ColumnCount(), 6);
  EXPECT_EQ(grid.Cells(1, 1), u"Region");
  EXPECT_TRUE(grid.FontStyles(1, 1) & sheetgrid::fsBold);
  const sheetgrid::TMergeInfo m = grid.MergeInfo(2, 2);
  EXPECT_EQ(m.BaseCol, 2);
  EXPECT_EQ(m.BaseRow, 2);
  EXPECT_EQ(m.ColSpan, 3);
  EXPECT_EQ(m.RowSpan, 2);
  EXPECT_EQ(grid.Cells(2, 2), u"North");
  EXPECT_EQ(grid.Cells(3, 2), u"");
  EXPECT_EQ(grid.Cells(2, 3), u"");
  EXPECT_EQ(grid.Cells(5, 2), u"2.50");
  EXPECT_EQ(grid.HorzAlignments(5, 2), sheetgrid::TTextAlign::Trailing);
  EXPECT_EQ(grid.Cells(1, 4), u"Total");
  EXPECT_EQ(grid.HorzAlignments(1, 4), sheetgrid::TTextAlign::Leading);
  EXPECT_EQ(grid.Colors(1, 4), 0xFFFF0000u);
  // Formula cells show their formula text by default (LibreOffice stores TRUE as =TRUE() in .xls; the
  // engine gives .xlsx formulas as values for now); without it, the result through the format.
  if (std::string(GetParam()).ends_with(".xls")) {
    EXPECT_EQ(grid.Cells(5, 4), u"=E2*2");
    EXPECT_EQ(grid.Cells(1, 3).substr(0, 5), u"=TRUE");
  }
  import.ImportOptions().Formulas = false;
  import.Import(GridImportFixture(GetParam()), u"");
  EXPECT_EQ(grid.Cells(5, 4), u"5.00");
  EXPECT_EQ(grid.Cells(1, 3), u"TRUE");
  EXPECT_EQ(grid.HorzAlignments(1, 3), sheetgrid::TTextAlign::Center);
}

TEST_P(SalesCosts, ChoosingASheetByNameImportsIt) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.Import(GridImportFixture(GetParam()), u"Costs");
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
  EXPECT_EQ(grid.Cells(2, 1), u"12.00");
  EXPECT_EQ(grid.Cells(1, 2), u"Rent");
  EXPECT_EQ(grid.MergedAreas().size(), 0u);
  // A name the workbook does not have is the engine's error; the grid keeps what it showed.
  EXPECT_THROW(import.Import(GridImportFixture(GetParam()), u"Nowhere"), std::exception);
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
}

// The cells the sheet holds as text are told with their grid places; numbers, booleans and formulas
// are not (the grid shows all of them as texts).
TEST_P(SalesCosts, TextCellsAreToldWithTheirGridPlaces) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  std::vector<std::pair<int, int>> told;
  import.OnTextCell = [&](int col, int row) { told.emplace_back(col, row);
};
import.Import(GridImportFixture(GetParam()), u"");
auto has = [&](int col, int row) {
  return std::find(told.begin(), told.end(), std::make_pair(col, row)) != told.end();
};
EXPECT_TRUE(has(1, 1));   // "Region"
EXPECT_TRUE(has(2, 2));   // "North", the merged area's base
EXPECT_TRUE(has(1, 4));   // "Total"
EXPECT_FALSE(has(5, 2));  // 2.5
EXPECT_FALSE(has(5, 4));  // =E2*2
EXPECT_FALSE(has(1, 3));  // TRUE
for (const auto& [col, row] : told) EXPECT_FALSE(grid.Cells(col, row).empty()) << col << "," << row;
told.clear();
import.LocationOptions().SetGridStartCol(3);
import.Import(GridImportFixture(GetParam()), u"Costs");
EXPECT_TRUE(has(3, 1));   // "Item", two columns further right
EXPECT_FALSE(has(4, 1));  // 12
}  // namespace

// A formula whose cached result is text shows that text when the grid shows results, and is told as a
// text cell then (so "007" goes back out as text); shown as its formula, it is not, and its cached
// result is told instead.
// ---- Fault: a merged area reaching past the sheet's last filled column was cut at the grid's edge, so
// its centred text was clipped on both sides ----

// The grid reaches the last column of a merged area that starts among the sheet's cells; an area as wide
// as a whole row does not stretch the grid to it.
TEST(GridImport, AMergedAreaPastTheLastFilledColumnIsWhole) {
  sheetgrid::TSheetGridData g;
  TSheetGridExcelImport import(&g);
  import.Import(GridImportFixture("merge_past_cells.xlsx"), u"");
  EXPECT_EQ(g.TotalColCount(), 4);  // the margin, A, B and C
  const sheetgrid::TMergeInfo title = g.MergeInfo(2, 2);
  EXPECT_EQ(title.BaseCol, 2);
  EXPECT_EQ(title.ColSpan, 2);
  EXPECT_EQ(g.Cells(2, 2), u"A centred title much wider than the two merged cells");
}

TEST(TextFormula, ATextResultShownAsTheResultIsATextCell) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport reader(&grid);
  std::vector<std::pair<int, int>> told;
  std::vector<std::string> results;
  reader.OnTextCell = [&](int col, int row) { told.emplace_back(col, row); };
  reader.OnFormulaResult = [&](int col, int row, const rtl::Variant& result) {
    const std::u16string text = result.AsString();
    results.push_back(std::to_string(col) + "," + std::to_string(row) + "=" +
                      std::string(text.begin(), text.end()));
  };
  auto has = [&](int col, int row) {
    return std::find(told.begin(), told.end(), std::make_pair(col, row)) != told.end();
  };
  reader.ImportOptions().Formulas = false;
  reader.Import(GridImportFixture("text_formula.xls"), u"");
  EXPECT_EQ(grid.Cells(1, 2), u"007");
  EXPECT_TRUE(has(1, 2));   // ="00"&"7"
  EXPECT_FALSE(has(2, 2));  // =1+1
  EXPECT_TRUE(has(3, 2));   // "abc"
  EXPECT_TRUE(results.empty());
  told.clear();
  reader.ImportOptions().Formulas = true;
  reader.Import(GridImportFixture("text_formula.xls"), u"");
  EXPECT_EQ(grid.Cells(1, 2).substr(0, 1), u"=");
  EXPECT_FALSE(has(1, 2));
  EXPECT_TRUE(has(3, 2));
  EXPECT_EQ(results, (std::vector<std::string>{"1,2=007", "2,2=2"}));
}

TEST_P(SalesCosts, SheetNamesInWorkbookOrder) {
  const TWorkbookSheets sheets = ReadSheetNames(GridImportFixture(GetParam()));
  ASSERT_EQ(sheets.Names.size(), 2u);
  EXPECT_EQ(sheets.Names[0], u"Sales");
  EXPECT_EQ(sheets.Names[1], u"Costs");
  EXPECT_EQ(sheets.Active, 1);

  TSheetGridExcelIO io;
  io.LoadSheetNames(GridImportFixture(GetParam()));
  EXPECT_EQ(io.GetSheetNamesCount(), 2);
  EXPECT_EQ(io.GetSheetNames(1), u"Costs");
}

TEST_P(SalesCosts, ComponentImportFindsSheetsByNameOrNumber) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelIO io(&grid);
  io.XLSImport(GridImportFixture(GetParam()), u"costs");  // names compare case-insensitively
  EXPECT_EQ(grid.Cells(1, 1), u"Item");
  EXPECT_EQ(io.WorkSheet(), 1);
  EXPECT_EQ(io.WorkSheetCount(), 1);
  io.XLSImport(GridImportFixture(GetParam()), u"Mar");  // no such sheet: the first one
  EXPECT_EQ(grid.Cells(1, 1), u"Region");
  EXPECT_EQ(grid.Cells(5, 2), u"2.50");
  try {
    io.XLSImport(GridImportFixture(GetParam()), 3);
    FAIL() << "sheet 3 of 2";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "The index \"3\" of the property \"ActiveSheet\" is not in the range 1-2");
  }
  try {
    io.XLSImport(GridImportFixture(GetParam()), std::u16string());
    FAIL() << "empty sheet name";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid sheet name: \"\"");
  }
}

// ---- Fault: a .csv or .txt name was refused as "not on any of the formats supported" ----

// A text file is read as one sheet: .csv separated by the list separator of the user's format settings,
// .txt by tabs, whatever the case of the extension; its fields stay data.
TEST(ComponentTextImport, CsvAndTxtNamesAreReadAsDelimitedText) {
  TempDir dir("component_text");
  struct TRestore {
    rtl::TFormatSettings settings = rtl::UserFormatSettings();
    ~TRestore() { rtl::SetUserFormatSettings(settings); }
  } restore;
  const struct {
    const char* name;
    const char* text;
    char16_t listSeparator;
    const char16_t* note;  // the third field of the second line
  } cases[] = {
      {"list.csv", "Name;Qty;Note\r\nAnn;3;a,b\r\nBo;=1+1;\r\n", u';', u"a,b"},
      {"LIST.CSV", "Name,Qty,Note\r\nAnn,3,a;b\r\nBo,=1+1,\r\n", u',', u"a;b"},
      {"list.txt", "Name\tQty\tNote\nAnn\t3\ta,b\nBo\t=1+1\t\n", u',', u"a,b"},
      {"list.Txt", "Name\tQty\tNote\nAnn\t3\ta;b\nBo\t=1+1\t\n", u';', u"a;b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rtl::TFormatSettings fs = restore.settings;
    fs.ListSeparator = c.listSeparator;
    rtl::SetUserFormatSettings(fs);
    {
      std::ofstream f(dir.path / c.name, std::ios::binary);
      f << c.text;
    }
    const std::u16string file = dir.File(c.name);
    TSheetGridExcelIO names;
    names.LoadSheetNames(file);
    ASSERT_EQ(names.GetSheetNamesCount(), 1);
    sheetgrid::TSheetGridData grid;
    TSheetGridExcelIO io(&grid);
    io.XLSImport(file);
    EXPECT_EQ(io.GetSheetNamesCount(), 1);
    EXPECT_EQ(grid.Cells(1, 1), u"Name");
    EXPECT_EQ(grid.Cells(3, 1), u"Note");
    EXPECT_EQ(grid.Cells(1, 2), u"Ann");
    EXPECT_EQ(grid.Cells(2, 2), u"3");
    EXPECT_EQ(grid.Cells(3, 2), c.note);
    EXPECT_EQ(grid.Cells(2, 3), u"=1+1");  // data, not a formula
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, SalesCosts, ::testing::Values("sales_costs.xlsx", "sales_costs.xls"));

// layout.xls (python3-xlwt): row 2 of 300 twips, column B of 2304 units, a red negative section, three
// rotations, an outline group, locked and unlocked cells; sheet Zoomed keeps the sizes at zoom 200.
TEST(GridImport, SizesZoomRotationOutlineAndLockedCells) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  import.ImportOptions().LockedCellsAsReadonly = true;
  import.Import(GridImportFixture("layout.xls"), u"");
  // 14.83 twips and 256/7 width units a pixel (the default font's digit is 7 pixels wide).
  EXPECT_EQ(grid.RowHeights(2), 20);
  EXPECT_EQ(grid.ColWidths(2), 63);
  EXPECT_EQ(grid.Cells(3, 3), u"-5.00");
  EXPECT_EQ(grid.FontColors(3, 3), 0xFFFF0000u);  // the format's [Red] section
  EXPECT_EQ(grid.Angles(4, 4), 45);
  EXPECT_EQ(grid.Angles(4, 5), -45);
  EXPECT_EQ(grid.Angles(4, 6), 0);  // stacked text keeps no angle
  ASSERT_EQ(grid.Nodes().size(), 1u);
  EXPECT_EQ(grid.Nodes()[0].Row, 4);  // the row above rows 5-7 heads the group of 4
  EXPECT_EQ(grid.Nodes()[0].Span, 4);
  EXPECT_TRUE(grid.ReadOnlys(5, 1));
  EXPECT_FALSE(grid.ReadOnlys(6, 1));

  import.Import(GridImportFixture("layout.xls"), u"Zoomed");  // the sheet's own zoom: 200
  EXPECT_EQ(grid.RowHeights(2), 40);
  EXPECT_EQ(grid.ColWidths(2), 126);
  import.SetZoom(50);  // the component's zoom wins
  import.Import(GridImportFixture("layout.xls"), u"Zoomed");
  EXPECT_EQ(grid.RowHeights(2), 10);

  // The grid IO component: 15 twips and 256/7 units a pixel, plus one.
  TSheetGridExcelIO io(&grid);
  io.XLSImport(GridImportFixture("layout.xls"));
  EXPECT_EQ(grid.RowHeights(2), 21);
  EXPECT_EQ(grid.ColWidths(2), 64);
  EXPECT_EQ(grid.FontColors(3, 3), sheetgrid::kBlack);  // cell properties are off by default
  EXPECT_TRUE(grid.Nodes().empty());
  io.Options().ImportCellProperties = true;
  io.XLSImport(GridImportFixture("layout.xls"), 2);
  EXPECT_EQ(grid.RowHeights(2), 41);
  io.ZoomSaved = false;
  io.SetZoom(200);
  io.XLSImport(GridImportFixture("layout.xls"), 1);
  EXPECT_EQ(grid.RowHeights(2), 41);
  EXPECT_EQ(grid.FontColors(3, 3), 0xFFFF0000u);
  ASSERT_EQ(grid.Nodes().size(), 1u);
}

// A row group the file keeps folded (its rows hidden) arrives as a folded node over rows that keep their
// heights: unfolding it shows them.
TEST(GridImport, AFoldedRowGroupUnfolds) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/objects.xls";
  import.Import(std::u16string(path.begin(), path.end()), u"");
  int folded = -1;
  for (size_t i = 0; i < grid.Nodes().size(); ++i)
    if (grid.Nodes()[i].Row == 5 && grid.Nodes()[i].Span == 4) folded = static_cast<int>(i);
  ASSERT_GE(folded, 0);
  EXPECT_FALSE(grid.Nodes()[static_cast<size_t>(folded)].Expanded);
  for (int row = 6; row <= 8; ++row) {
    EXPECT_FALSE(grid.RowVisible(row)) << row;
    EXPECT_GT(grid.RowHeights(row), 0) << row;
  }
  EXPECT_TRUE(grid.RowVisible(9));
  grid.SetNodeExpanded(folded, true);
  EXPECT_TRUE(grid.RowVisible(6));
  EXPECT_TRUE(grid.RowVisible(8));
}

// A workbook read only to be shown gives back each row once it is in the grid; the grid is the same as
// with the rows kept, outline included. A sheet with formulas keeps its rows.
TEST(GridImport, RowsReleasedAsReadGiveTheSameGrid) {
  struct TCase {
    const char* file;
    bool released;
  } const cases[] = {{"layout.xls", true},
                     {"sales_costs.xlsx", false},
                     {"sales_costs.xls", false},
                     {"keep_values.xls", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    sheetgrid::TSheetGridData kept, freed;
    workbook::TXlsFile keptBook, freedBook;
    const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/grid_excel/" + c.file;
    keptBook.Open(path);
    freedBook.Open(path);
    TSheetGridExcelImport a(&kept), b(&freed);
    a.ImportFrom(keptBook, u"");
    b.ImportOptions().ReleaseRowsRead = true;
    b.ImportFrom(freedBook, u"");
    ASSERT_EQ(freed.RowCount(), kept.RowCount());
    ASSERT_EQ(freed.TotalColCount(), kept.TotalColCount());
    for (int row = 0; row < kept.RowCount(); ++row) {
      for (int col = 0; col < kept.TotalColCount(); ++col) {
        EXPECT_EQ(freed.Cells(col, row), kept.Cells(col, row)) << col << "," << row;
        EXPECT_TRUE(freed.Style(col, row) == kept.Style(col, row)) << col << "," << row;
        EXPECT_EQ(freed.Source(col, row).has_value(), kept.Source(col, row).has_value());
        EXPECT_EQ(freed.ShowsReadNumber(col, row), kept.ShowsReadNumber(col, row));
      }
    }
    ASSERT_EQ(freed.Nodes().size(), kept.Nodes().size());
    for (size_t i = 0; i < kept.Nodes().size(); ++i) {
      EXPECT_EQ(freed.Nodes()[i].Row, kept.Nodes()[i].Row);
      EXPECT_EQ(freed.Nodes()[i].Span, kept.Nodes()[i].Span);
    }
    const workbook::TCellList& rows =
        workbook::TXlsFileInternals::GetSheet(freedBook, freedBook.GetActiveSheet()).Cells;
    int left = 0;
    for (int32_t r = 0; r < rows.Count(); ++r) left += rows.CellRow(r) ? 1 : 0;
    EXPECT_EQ(left == 0, c.released) << left << " rows left";
    EXPECT_GT(keptBook.GetRowCount(), 0);
  }
}

// The rows of a sheet copied on their own, as they are shown while a workbook is read, look as the
// import of the whole sheet shows them: texts, looks, sources and heights, with the location's offsets.
// Rows not asked for stay as they were; the grid grows to the rows asked for that the sheet has.
TEST(GridImport, RowsImportedApartLookAsTheWholeImportShowsThem) {
  struct TCase {
    const char* file;
    int first, last;
  } const cases[] = {{"layout.xls", 1, 6}, {"sales_costs.xlsx", 2, 4}, {"sales_costs.xls", 1, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.file);
    workbook::TXlsFile book;
    book.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/grid_excel/" + c.file);
    sheetgrid::TSheetGridData whole, part;
    TSheetGridExcelImport all(&whole), rows(&part);
    for (TSheetGridExcelImport* i : {&all, &rows}) {
      i->LocationOptions().SetGridStartRow(3);
      i->LocationOptions().SetGridStartCol(2);
    }
    all.ImportFrom(book, u"");
    part.SetRowCount(2);
    part.SetColumnCount(2);
    part.SetCells(1, 1, u"kept");
    rows.ImportRows(book, c.first, c.last);
    EXPECT_EQ(part.Cells(1, 1), u"kept");
    // Rows asked for past the sheet's last one are not made.
    EXPECT_EQ(part.RowCount(), std::min(c.last, book.GetRowCount()) + 2 + 1);
    for (int row = 0; row < part.RowCount(); ++row) {
      const bool asked = row >= c.first + 2 && row <= c.last + 2;
      for (int col = 2; col < std::min(part.TotalColCount(), whole.TotalColCount()); ++col) {
        if (!asked) {
          EXPECT_TRUE(part.Cells(col, row).empty()) << col << "," << row;
          continue;
        }
        // Merged areas are not read apart: their other cells are left out of the comparison.
        const sheetgrid::TMergeInfo m = whole.MergeInfo(col, row);
        if (m.Merged() && (m.BaseCol != col || m.BaseRow != row)) continue;
        EXPECT_EQ(part.Cells(col, row), whole.Cells(col, row)) << col << "," << row;
        EXPECT_TRUE(part.Style(col, row) == whole.Style(col, row)) << col << "," << row;
        EXPECT_EQ(part.Source(col, row).has_value(), whole.Source(col, row).has_value());
      }
      if (asked) {
        EXPECT_EQ(part.RowHeights(row), whole.RowHeights(row)) << row;
      }
    }
    EXPECT_EQ(part.DefaultRowHeight(), whole.DefaultRowHeight());
    for (int col = 2; col < part.TotalColCount(); ++col) EXPECT_EQ(part.ColWidths(col), whole.ColWidths(col));
    // With the pixels of the lines between cells: every size that is not 0 one larger.
    sheetgrid::TSheetGridData lined;
    TSheetGridExcelImport withLines(&lined);
    withLines.ImportRows(book, c.first, c.last, 1);
    EXPECT_EQ(lined.DefaultRowHeight(), whole.DefaultRowHeight() + 1);
    for (int row = c.first; row <= c.last; ++row) {
      const int h = part.RowHeights(row + 2);
      EXPECT_EQ(lined.RowHeights(row), h > 0 ? h + 1 : 0) << row;
    }
  }
}

TEST(GridImport, LocationProgressAndHtml) {
  sheetgrid::TSheetGridData grid;
  TSheetGridExcelImport import(&grid);
  std::vector<TExportProgressEventArgs> calls;
  import.OnProgress = [&](void* sender, const TExportProgressEventArgs& a) { EXPECT_EQ(sender, &import);
  calls.push_back(a);
};
// Sheet row 2 and column B land on the grid's first row and column.
import.LocationOptions().SetXlsStartRow(2);
import.LocationOptions().SetXlsStartCol(2);
import.LocationOptions().SetGridStartRow(0);
import.LocationOptions().SetGridStartCol(0);
import.ImportOptions().Formulas = false;
import.Import(GridImportFixture("sales_costs.xls"), u"");
EXPECT_EQ(grid.Cells(0, 0), u"North");
EXPECT_EQ(grid.MergeInfo(0, 0).ColSpan, 3);
EXPECT_EQ(grid.Cells(3, 0), u"2.50");
EXPECT_EQ(grid.Cells(3, 2), u"5.00");
EXPECT_EQ(grid.RowCount(), 3);  // sheet rows 2..4
ASSERT_EQ(calls.size(), 3u);
EXPECT_EQ(calls[0].SheetCount, 2);
EXPECT_EQ(calls[0].Row, 0);
EXPECT_EQ(calls[2].Row, 2);
EXPECT_EQ(calls[2].LastRow, 2);

import.LocationOptions().Assign(TLocationOptions());
import.ImportOptions().Html = true;
import.Import(GridImportFixture("sales_costs.xls"), u"");
EXPECT_NE(grid.Cells(1, 1).find(u"Region"), std::u16string::npos);
EXPECT_EQ(grid.Cells(5, 2), u"2.50");  // plain text stays plain
}  // namespace grid_excel

TEST(GridImport, NoGridAttached) {
  TSheetGridExcelImport import;
  try {
    import.Import(GridImportFixture("sales_costs.xls"), u"");
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "There is no Grid attached.");
  }
  TSheetGridExcelIO io;
  try {
    io.XLSImport(GridImportFixture("sales_costs.xls"));
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "There is no SheetGrid assigned to this component");
  }
}

TEST(GridImport, ZoomSetterKeepsOnlyTenToFourHundred) {
  TSheetGridExcelImport import;
  import.SetZoom(5);
  EXPECT_EQ(import.Zoom(), 0);
  import.SetZoom(50);
  EXPECT_EQ(import.Zoom(), 50);
  import.SetVersion(u"9");
  EXPECT_EQ(import.Version(), u"3.1");
}

}  // namespace grid_excel
}  // namespace grid_excel

namespace grid_excel {
namespace {

// ---- a sheet's cells read as their rows are first asked for ----

std::string RealFile(const char* name) { return std::string(TESS_FIXTURES_DIR) + "/real/" + name; }

// What the import tells of the cells it reads.
struct TCellEvents {
  std::set<std::pair<int, int>> Texts;
  std::map<std::pair<int, int>, rtl::Variant> Results;
  void Listen(TSheetGridExcelImport& import) {
    import.OnTextCell = [this](int c, int r) { Texts.emplace(c, r);
  };
  import.OnFormulaResult = [this](int c, int r, const rtl::Variant& v) { Results[{c, r}] = v;
};
}  // namespace
};  // namespace grid_excel

void ExpectSameSource(const std::optional<sheetgrid::TCellSource>& a,
                      const std::optional<sheetgrid::TCellSource>& b) {
  ASSERT_EQ(a.has_value(), b.has_value());
  if (!a) return;
  EXPECT_EQ(a->Kind, b->Kind);
  EXPECT_EQ(a->ResultKind, b->ResultKind);
  EXPECT_EQ(std::bit_cast<uint64_t>(a->Number), std::bit_cast<uint64_t>(b->Number));
  EXPECT_EQ(a->Text, b->Text);
  EXPECT_EQ(a->Formula, b->Formula);
  EXPECT_EQ(a->NumberFormat, b->NumberFormat);
  EXPECT_EQ(a->Shown, b->Shown);
  EXPECT_EQ(a->HAlign, b->HAlign);
  EXPECT_EQ(a->ShownHAlign, b->ShownHAlign);
  EXPECT_EQ(a->WrapText, b->WrapText);
  EXPECT_TRUE(std::equal(a->BorderStyles, a->BorderStyles + 4, b->BorderStyles));
  EXPECT_TRUE(std::equal(a->BorderColors, a->BorderColors + 4, b->BorderColors));
  EXPECT_EQ(a->FontAutomatic, b->FontAutomatic);
  EXPECT_EQ(a->ShownFontColor, b->ShownFontColor);
  EXPECT_EQ(a->Underline, b->Underline);
}

struct TLateCase {
  const char* file;
  const char* sheet;  // "": the active one
  bool formulas;      // the grid shows formula texts
};

class CellsReadLate : public ::testing::TestWithParam<TLateCase> {};

// The same sheet read at once and read as its rows are asked for (from the last row up, so blocks are
// filled out of order) gives the same grid, cell for cell, and the same cell events; the workbook's
// active sheet is the caller's again, though the rows are read after the import from the sheet asked for.
TEST_P(CellsReadLate, RowsReadWhenAskedForEqualRowsReadAtOnce) {
  const TLateCase& c = GetParam();
  const std::u16string sheet = rtl::Utf8ToUtf16(c.sheet);
  sheetgrid::TSheetGridData eager, late;
  TCellEvents eagerEvents, lateEvents;
  {
    workbook::TXlsFile book;
    book.Open(RealFile(c.file));
    TSheetGridExcelImport import(&eager);
    import.ImportOptions().Formulas = c.formulas;
    eagerEvents.Listen(import);
    import.ImportFrom(book, sheet);
  }
  auto book = std::make_shared<workbook::TXlsFile>();
  book->Open(RealFile(c.file));
  const int32_t active = book->GetActiveSheet();
  {
    TSheetGridExcelImport import(&late);
    import.ImportOptions().Formulas = c.formulas;
    lateEvents.Listen(import);
    import.ImportFrom(book, sheet);
  }
  EXPECT_EQ(book->GetActiveSheet(), active);
  ASSERT_TRUE(late.OwesRows());
  EXPECT_TRUE(lateEvents.Texts.empty() && lateEvents.Results.empty());
  ASSERT_EQ(late.RowCount(), eager.RowCount());
  ASSERT_EQ(late.TotalColCount(), eager.TotalColCount());
  int cells = 0;
  for (int r = late.RowCount() - 1; r >= 0; --r) {
    for (int col = 0; col < late.TotalColCount(); ++col) {
      SCOPED_TRACE(testing::Message() << "column " << col << ", row " << r);
      ASSERT_EQ(late.Cells(col, r), eager.Cells(col, r));
      ASSERT_EQ(late.Style(col, r), eager.Style(col, r));
      ExpectSameSource(late.Source(col, r), eager.Source(col, r));
      if (!eager.CellText(col, r).empty()) ++cells;
    }
  }
  EXPECT_FALSE(late.OwesRows());
  EXPECT_GT(cells, 200);
  EXPECT_EQ(book.use_count(), 1);  // every row read: the grid let the workbook go
  EXPECT_EQ(lateEvents.Texts, eagerEvents.Texts);
  EXPECT_EQ(lateEvents.Results, eagerEvents.Results);
  EXPECT_EQ(late.MergedAreas().size(), eager.MergedAreas().size());
  EXPECT_EQ(late.CommentCount(), eager.CommentCount());
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, CellsReadLate,
    ::testing::Values(TLateCase{"poi/test-data/spreadsheet/49219.xls", "", false},
                      TLateCase{"poi/test-data/spreadsheet/49219.xls", "", true},
                      TLateCase{"poi/test-data/spreadsheet/47245_test.xls", "OKLI", false},
                      TLateCase{"poi/test-data/spreadsheet/StructuredRefs-lots-with-lookups.xlsx", "Query",
                                true},
                      TLateCase{"poi/test-data/spreadsheet/58616.xlsx", "Template", false}));

}  // namespace
}  // namespace grid_excel

namespace grid_excel {
namespace {

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A sheet whose cells are still owed is saved and exported as it would be with every cell read: the
// saved workbook holds the same cells, the HTML page is the same page.
TEST(CellsReadLate, ASaveAndAnExportBeforeAnyCellIsReadSeeEveryCell) {
  const TempDir dir("cells_read_late");
  const std::string file = RealFile("poi/test-data/spreadsheet/49219.xls");
  sheetgrid::TSheetGridData eager, late;
  {
    workbook::TXlsFile book;
    book.Open(file);
    TSheetGridExcelImport(&eager).ImportFrom(book, u"");
  }
  {
    auto book = std::make_shared<workbook::TXlsFile>();
    book->Open(file);
    TSheetGridExcelImport(&late).ImportFrom(book, u"");
  }
  ASSERT_TRUE(late.OwesRows());
  TSheetGridExcelIO(&eager).XLSExport(dir.File("eager.xls"));
  TSheetGridExcelIO(&late).XLSExport(dir.File("late.xls"));
  EXPECT_FALSE(late.OwesRows());
  workbook::TXlsFile a, b;
  a.Open((dir.path / "eager.xls").string());
  b.Open((dir.path / "late.xls").string());
  ASSERT_EQ(b.GetRowCount(), a.GetRowCount());
  int cells = 0;
  for (int32_t r = 1; r <= a.GetRowCount(); ++r) {
    ASSERT_EQ(b.ColCountInRowOnSheet(1, r), a.ColCountInRowOnSheet(1, r)) << "row " << r;
    for (int32_t i = 1; i <= a.ColCountInRowOnSheet(1, r); ++i) {
      const int32_t c = a.ColFromIndexOnSheet(1, r, i);
      ASSERT_EQ(b.GetStringFromCellOnSheet(1, r, c), a.GetStringFromCellOnSheet(1, r, c)) << r << "," << c;
      ++cells;
    }
  }
  EXPECT_GT(cells, 10000);

  sheetgrid::TSheetGridData lateAgain;
  {
    auto book = std::make_shared<workbook::TXlsFile>();
    book->Open(file);
    TSheetGridExcelImport(&lateAgain).ImportFrom(book, u"");
  }
  const TSheetGridHTMLExportOptions options;
  SaveToHTML(eager, options, dir.File("eager.html"), false, true);
  SaveToHTML(lateAgain, options, dir.File("late.html"), false, true);
  const std::string page = FileBytes(dir.path / "eager.html");
  EXPECT_GT(page.size(), 100000u);
  EXPECT_EQ(FileBytes(dir.path / "late.html"), page);
}

}  // namespace
}  // namespace grid_excel

namespace grid_excel {
namespace {

// An import into a grid that is not started afresh (not cleared, or not sized to the sheet) reads the
// cells at once, over what the grid holds, even given a workbook the grid could keep.
TEST(CellsReadLate, AnImportIntoAGridNotStartedAfreshReadsItsCellsAtOnce) {
  for (const bool clear : {false, true}) {
    SCOPED_TRACE(clear ? "not resized" : "not cleared");
    sheetgrid::TSheetGridData grid;
    grid.SetColumnCount(20);
    grid.SetRowCount(2000);
    grid.SetCells(0, 0, u"kept");
    auto book = std::make_shared<workbook::TXlsFile>();
    book->Open(RealFile("poi/test-data/spreadsheet/49219.xls"));
    TSheetGridExcelImport import(&grid);
    import.ImportOptions().ClearCells = clear;
    import.ImportOptions().ResizeGrid = !clear;
    import.ImportFrom(book, u"");
    EXPECT_FALSE(grid.OwesRows());
    EXPECT_EQ(book.use_count(), 1);
    EXPECT_EQ(grid.Cells(0, 0), clear ? u"" : u"kept");
    EXPECT_EQ(grid.Cells(1, 1), book->GetStringFromCellOnSheet(1, 1, 1));
  }
}

// A sheet whose last rows hold nothing but row entries of the sheet's defaults: the grid takes the rows
// of cells only (and its margin row).
TEST(GridImport, TrailingRowsOfTheDefaultsAddNoGridRows) {
  for (const char* name : {"rows.xls", "rows.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string path = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/cells/" + name;
    sheetgrid::TSheetGridData grid;
    TSheetGridExcelImport import(&grid);
    import.Import(std::u16string(path.begin(), path.end()), u"Trailing");
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Cells(1, 3), u"3");
  }
}

}  // namespace
}  // namespace grid_excel
