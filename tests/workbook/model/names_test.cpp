// Defined names and external references of the workbook model: both loaders fill one name list,
// formulas name other sheets and names through it, and records that cannot be read keep their place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/cells/cell_value.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_loader.h"

namespace workbook {
namespace {

std::string NamesFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}

using tess_test::U8;

struct TNameCase {
  const char* Name;
  int32_t Scope;  // 1-based sheet, 0 the workbook
  const char* Formula;
  int32_t RangeSheet, Top, Left, Bottom, Right;
};

// names.xls and names.xlsx (tests/fixtures/biff8/make_names.py) hold the same names; python3-xlrd
// reads the same texts and scopes from the .xls.
TEST(DefinedNames, BothFormatsFillTheNameList) {
  const TNameCase expected[] = {
      {"Print_Area", 1, "=Data!$A$1:$C$4", 1, 1, 1, 4, 3},
      {"_FilterDatabase", 1, "=Data!$A$1:$C$4", 1, 1, 1, 4, 3},
      {"Block", 0, "=Other!$A$1:$A$2", 2, 1, 1, 2, 1},
      {"Rate", 0, "=Other!$A$1", 2, 1, 1, 1, 1},
      {"Local", 1, "=Data!$B$2", 1, 2, 2, 2, 2},
  };
  for (const char* file : {"names.xls", "names.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(NamesFixture(file));
    ASSERT_EQ(xls.GetNamedRangeCount(), 5);
    for (int32_t i = 0; i < 5; ++i) {
      const TNameCase& c = expected[i];
      const TXlsNamedRange n = xls.GetNamedRange(i + 1);
      EXPECT_EQ(U8(n.Name), c.Name);
      EXPECT_EQ(n.NameSheetIndex, c.Scope) << c.Name;
      EXPECT_EQ(U8(n.RangeFormula), c.Formula) << c.Name;
      EXPECT_EQ(n.SheetIndex, c.RangeSheet) << c.Name;
      EXPECT_EQ(n.Top, c.Top) << c.Name;
      EXPECT_EQ(n.Left, c.Left) << c.Name;
      EXPECT_EQ(n.Bottom, c.Bottom) << c.Name;
      EXPECT_EQ(n.Right, c.Right) << c.Name;
    }
    EXPECT_EQ(xls.FindNamedRange(u"rate", 0), 4);
    EXPECT_EQ(xls.FindNamedRange(u"Local", 0), -1);  // a name of sheet 1 only
    EXPECT_EQ(xls.FindNamedRange(u"Local", 1), 5);
    EXPECT_THROW(xls.GetNamedRange(6), EVadiDazException);
  }
}

// Cell formulas print the sheets and names they refer to, the same from both formats.
TEST(DefinedNames, FormulaTextsNameSheetsAndNames) {
  const struct {
    int32_t Row, Col;
    const char* Text;
  } cases[] = {
      {5, 1, "=Other!A1*2"}, {5, 2, "=SUM(Other!A1:A2)"}, {5, 3, "=0.001*B2"},   {6, 1, "=Rate*2"},
      {6, 2, "=Local+1"},    {6, 3, "{=B2:B3*10}"},       {7, 3, "{=B2:B3*10}"}, {3, 3, "=B3*2"},
  };
  for (const char* file : {"names.xls", "names.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(NamesFixture(file));
    for (const auto& c : cases) {
      int32_t xf = -1;
      const TCellValue v = xls.GetCellValueOnSheet(1, c.Row, c.Col, xf);
      ASSERT_TRUE(v.IsFormula()) << c.Text;
      EXPECT_EQ(U8(v.AsFormula().Text), c.Text);
    }
  }
}

// Recalculation mode 2 forgets every stored formula result when a file opens; the texts stay, and the
// other modes keep the results.
TEST(DefinedNames, RecalcModeTwoForgetsStoredResults) {
  for (const char* file : {"names.xls", "names.xlsx"}) {
    for (int32_t mode : {0, 2}) {
      SCOPED_TRACE(std::string(file) + " mode " + std::to_string(mode));
      TXlsFile xls;
      xls.SetRecalcMode(mode);
      xls.Open(NamesFixture(file));
      for (const auto& [row, col] : {std::pair{3, 3}, std::pair{5, 1}, std::pair{6, 3}}) {
        int32_t xf = -1;
        const TCellValue v = xls.GetCellValueOnSheet(1, row, col, xf);
        ASSERT_TRUE(v.IsFormula());
        EXPECT_FALSE(v.AsFormula().Text.empty());
        EXPECT_EQ(v.AsFormula().Result.IsEmpty(), mode == 2);
      }
    }
  }
}

// The file object's reference mode writes formula texts with R1C1 references (and reads formulas written
// in them); the omit option leaves formula cells and single-range names without text.
TEST(DefinedNames, ReferenceModeAndOmitOption) {
  for (const char* file : {"names.xls", "names.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    // Set before the open: the file's own formulas are still read as they are written there.
    xls.SetFormulaReferenceMode(TReferenceStyle::R1C1);
    xls.Open(NamesFixture(file));
    const auto text = [&](int32_t row, int32_t col) {
      int32_t xf = -1;
      const TCellValue v = xls.GetCellValueOnSheet(1, row, col, xf);
      if (!v.IsFormula()) return std::string("no formula");
      char result[32];
      std::snprintf(result, sizeof result, "%g", v.AsFormula().Result.AsNumber());
      return U8(v.AsFormula().Text) + " -> " + result;
    };
    EXPECT_EQ(text(3, 3), "=RC[-1]*2 -> 5");
    EXPECT_EQ(text(5, 1), "=Other!R[-4]C*2 -> 20");
    EXPECT_EQ(U8(xls.GetNamedRange(4).RangeFormula), "=Other!R1C1");
    workbook::TXlsFileInternals::GetSheet(xls, 1).Cells.SetCellValue(
        9, 0,
        TCellValue::FromFormula(TFormula::Create(u"=R[-7]C[1]+Rate", {}, TFormulaSpan::CreateSingleCell())),
        -1);
    xls.SetFormulaReferenceMode(TReferenceStyle::A1);
    int32_t xf = -1;
    EXPECT_EQ(U8(xls.GetCellValueOnSheet(1, 10, 1, xf).AsFormula().Text), "=B3+Rate");
    EXPECT_EQ(text(3, 3), "=B3*2 -> 5");

    xls.SetOmitRangeNameFormulas(true);
    EXPECT_EQ(text(3, 3), " -> 5");
    const TXlsNamedRange rate = xls.GetNamedRange(4);
    EXPECT_EQ(U8(rate.RangeFormula), "");
    EXPECT_EQ(rate.SheetIndex, 2);
    EXPECT_EQ(rate.Top, 1);
  }
}

// A formula written as text reads the workbook's names and sheets.
TEST(DefinedNames, FormulasWrittenAsTextUseNamesAndSheets) {
  for (const char* file : {"names.xls", "names.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(NamesFixture(file));
    TSheet& data = workbook::TXlsFileInternals::GetSheet(xls, 1);
    data.Cells.SetCellValue(9, 0,
                            TCellValue::FromFormula(TFormula::Create(u"=Rate+Other!A2+Local", {},
                                                                     TFormulaSpan::CreateSingleCell())),
                            -1);
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValueOnSheet(1, 10, 1, xf);
    ASSERT_TRUE(v.IsFormula());
    EXPECT_EQ(U8(v.AsFormula().Text), "=Rate+Other!A2+Local");
    // A name the workbook does not define is an error, the cell stays as it was.
    EXPECT_THROW(data.Cells.SetCellValue(9, 1,
                                         TCellValue::FromFormula(TFormula::Create(
                                             u"=Nowhere*2", {}, TFormulaSpan::CreateSingleCell())),
                                         -1),
                 EVadiDazException);
    EXPECT_FALSE(xls.GetCellValueOnSheet(1, 10, 2, xf).HasValue());
  }
}

// NAME, SUPBOOK, EXTERNSHEET and EXTERNNAME records that cannot be read keep their place in their
// lists (formulas count entries by position) and the workbook still opens.
TEST(DefinedNames, UnreadableReferenceRecordsKeepTheirPlace) {
  TWorkbook book;
  TWorkbookGlobals& g = *book.Globals;
  g.AddBoundSheet(MakeRecord<TBoundSheetRecord>(0, 0, u"S"), 1);
  const std::vector<uint8_t> localBook = {1, 0, 1, 4};
  const std::vector<uint8_t> shortBook = {3, 0, 9};
  const std::vector<uint8_t> externName = {0, 0, 0, 0, 0, 0, 3, 0, 'F', 'O', 'O'};
  const std::vector<uint8_t> shortExternName = {0, 0, 0, 0, 0, 0, 9, 0, 'F'};
  // Two entries announced, one present: the local book's sheet 0.
  const std::vector<uint8_t> externSheet = {2, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> shortName = {0, 0, 0, 5, 0, 0};
  const std::vector<uint8_t> name = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'N'};
  g.LoadReferenceRecord(book, 0x01AE, localBook);
  g.LoadReferenceRecord(book, 0x01AE, shortBook);
  g.LoadReferenceRecord(book, 0x0023, externName);
  g.LoadReferenceRecord(book, 0x0023, shortExternName);
  g.LoadReferenceRecord(book, 0x0017, externSheet);
  g.LoadReferenceRecord(book, 0x0018, shortName);
  g.LoadReferenceRecord(book, 0x0018, name);
  EXPECT_EQ(g.References.SupBookCount(), 2);
  EXPECT_TRUE(g.References.IsLocalSupBook(0));
  ASSERT_EQ(g.References.SupBook(1)->ExternNames().size(), 2u);
  EXPECT_EQ(g.References.SupBook(1)->ExternNames()[0].Name, u"FOO");
  ASSERT_EQ(g.References.SheetRefCount(), 1);
  bool outside = true;
  std::u16string file, first, last;
  book.GetExternSheetInfo(0, outside, file, first, last);
  EXPECT_FALSE(outside);
  EXPECT_EQ(first, u"S");
  ASSERT_EQ(g.Names.Count(), 2);
  EXPECT_EQ(g.Names.GetItem(1)->Name, u"N");
}

// The autofilter's range is the sheet's FilterDatabase name: read from the file, set and removed.
TEST(AutoFilter, RangeLivesInTheFilterDatabaseName) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  ASSERT_TRUE(xls.HasAutoFilter());
  const TXlsCellRange r = xls.GetAutoFilterRange();
  EXPECT_EQ(r.Top, 1);
  EXPECT_EQ(r.Left, 1);
  EXPECT_EQ(r.Bottom, 4);
  EXPECT_EQ(r.Right, 3);
  EXPECT_TRUE(xls.HasAutoFilterAt(4, 3));
  EXPECT_FALSE(xls.HasAutoFilterAt(5, 3));

  xls.SetActiveSheet(2);
  EXPECT_FALSE(xls.HasAutoFilter());
  EXPECT_TRUE(xls.GetAutoFilterRange().IsNull());
  const int32_t names = xls.GetNamedRangeCount();
  xls.SetAutoFilter(1, 3, 2, 1);  // corners in any order
  EXPECT_TRUE(xls.HasAutoFilter());
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 2).SortAndFilter.AutoFilter->InfoCount,
            1);  // |1 - 3 + 1|
  const TXlsCellRange set = xls.GetAutoFilterRange();
  EXPECT_EQ(set.Top, 1);
  EXPECT_EQ(set.Left, 1);
  EXPECT_EQ(set.Bottom, 2);
  EXPECT_EQ(set.Right, 3);
  ASSERT_EQ(xls.GetNamedRangeCount(), names + 1);
  const TXlsNamedRange n = xls.GetNamedRange(names + 1);
  EXPECT_EQ(U8(n.Name), "_FilterDatabase");
  EXPECT_EQ(n.NameSheetIndex, 2);
  EXPECT_EQ(n.OptionFlags, 0x21);
  EXPECT_EQ(U8(n.RangeFormula), "=Other!$A$1:$C$2");
  // Set again: the name is replaced, not added.
  xls.SetAutoFilter(1, 1, 5, 2);
  EXPECT_EQ(xls.GetNamedRangeCount(), names + 1);
  EXPECT_EQ(xls.GetAutoFilterRange().Bottom, 5);
  // A refresh over the header row keeps the range; removing clears the filter.
  workbook::TXlsFileInternals::GetSheet(xls, 2).RefreshAutoFilter(
      *workbook::TXlsFileInternals::GetSheet(xls, 2).FormulaFactory.Workbook(), 1, 0, 0, 0, 0, true);
  EXPECT_EQ(xls.GetAutoFilterRange().Bottom, 5);
  xls.RemoveAutoFilter();
  EXPECT_FALSE(xls.HasAutoFilter());
  EXPECT_TRUE(xls.GetAutoFilterRange().IsNull());
}

// A new built-in filter name takes the place of the COUNTRY record; replacing it changes nothing more.
TEST(AutoFilter, ANewFilterNameDropsTheCountryRecord) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  TWorkbookGlobals& globals = *workbook::TXlsFileInternals::Workbook(xls).Globals;
  auto countries = [&] {
    int n = 0;
    for (const auto& r : globals.KeptRecords)
      if (r && r->Id() == 0x008C) ++n;
    return n;
  };
  ASSERT_TRUE(globals.HasCountry);
  ASSERT_EQ(countries(), 1);
  xls.SetAutoFilter(1, 1, 3, 3);  // replaces the filter name of the first sheet
  EXPECT_TRUE(globals.HasCountry);
  xls.SetActiveSheet(2);
  xls.SetAutoFilter(1, 1, 3, 3);
  EXPECT_FALSE(globals.HasCountry);
  EXPECT_EQ(countries(), 0);
}

// Deleting a name: one no formula uses goes and the formulas that name later ones still name them;
// one a formula uses stays with an empty formula.
TEST(DefinedNames, DeleteNameRenumbersTheFormulas) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  TNameRecordList& names = book.Globals->Names;
  const int32_t first = names.Count();
  for (const char16_t* n : {u"Gone", u"Used", u"Later"})
    names.SetNamedRange(TXlsNamedRange::Create(n, 0, 0, 0, 1, 1, 0), book);
  TSheet& data = workbook::TXlsFileInternals::GetSheet(xls, 1);
  data.Cells.SetCellValue(
      9, 0,
      TCellValue::FromFormula(TFormula::Create(u"=SUM(Later)+Used", {}, TFormulaSpan::CreateSingleCell())),
      -1);
  auto text = [&] {
    int32_t xf = -1;
    return U8(xls.GetCellValueOnSheet(1, 10, 1, xf).AsFormula().Text);
  };
  book.DeleteName(first);
  ASSERT_EQ(names.Count(), first + 2);
  EXPECT_EQ(U8(names.GetItem(first)->Name), "Used");
  EXPECT_EQ(text(), "=SUM(Later)+Used");
  book.DeleteName(first);  // still named by the cell
  ASSERT_EQ(names.Count(), first + 2);
  EXPECT_TRUE(names.GetItem(first)->Tokens().IsEmpty());
  EXPECT_EQ(U8(names.GetItem(first)->Name), "Used");
  EXPECT_EQ(text(), "=SUM(Later)+Used");
}

// The drop-down arrows of an autofilter: one per column block of the header row, a merged pair
// being one block; setting again replaces them and removing the filter removes them.
TEST(AutoFilter, OneDropDownPerHeaderBlock) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  xls.SetActiveSheet(2);
  xls.MergeCells(1, 2, 1, 3);  // B1:C1, 1-based
  xls.SetAutoFilter(1, 1, 4, 4);
  const auto& buttons = workbook::TXlsFileInternals::GetSheet(xls, 2).Drawing.AutoFilterButtons;
  ASSERT_EQ(buttons.size(), 3u);
  const int32_t expected[3][2] = {{0, 0}, {1, 2}, {3, 3}};
  for (size_t i = 0; i < buttons.size(); ++i) {
    EXPECT_EQ(buttons[i].Row, 0);
    EXPECT_EQ(buttons[i].FirstCol, expected[i][0]);
    EXPECT_EQ(buttons[i].LastCol, expected[i][1]);
  }
  xls.SetAutoFilter(1, 1, 4, 2);
  EXPECT_EQ(buttons.size(), 2u);
  xls.RemoveAutoFilter();
  EXPECT_TRUE(buttons.empty());
}

TEST(SheetTabColor, SetAndReadBack) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  EXPECT_TRUE(xls.GetSheetTabColor().IsAutomatic());
  const TExcelColor colors[] = {TExcelColor::FromIndex(3), TExcelColor::FromArgb(0xFF123456),
                                TExcelColor::FromThemeTint(4, 0.25)};
  for (const TExcelColor& c : colors) {
    xls.SetSheetTabColor(c);
    EXPECT_TRUE(xls.GetSheetTabColor() == c);
  }
  EXPECT_EQ(workbook::TXlsFileInternals::GetSheet(xls, 1).SheetExt.size(), 40u);
  xls.SetSheetTabColor(TExcelColor::Automatic());
  EXPECT_TRUE(xls.GetSheetTabColor().IsAutomatic());
  EXPECT_TRUE(workbook::TXlsFileInternals::GetSheet(xls, 1).SheetExt.empty());
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A cell copied into another workbook keeps its looks: its format is found or added there.
TEST(CellEditing, CopyBetweenWorkbooksMapsTheFormat) {
  TXlsFile source, dest;
  source.Open(NamesFixture("names.xls"));
  dest.Open(NamesFixture("geometry.xls"));
  TWbFormat format = source.GetFormat(0);
  format.Format = u"0.000%";
  format.Font.Size20 = 280;
  const int32_t xf = source.AddFormat(format);
  source.SetCellFormat(2, 2, xf);  // B2
  const int32_t before = dest.GetFormatCount();
  TCellList& cells = workbook::TXlsFileInternals::GetSheet(dest, 1).Cells;
  cells.CopyCell(workbook::TXlsFileInternals::GetSheet(source, 1).Cells, 1, 1, 20, 0, 0);
  const int32_t copied = cells.GetCellXF(20, 0);
  EXPECT_EQ(dest.GetXFFormatString(copied), u"0.000%");
  EXPECT_EQ(dest.GetFormat(copied).Font.Size20, 280);
  EXPECT_EQ(dest.GetFormatCount(), before + 1);
  // The same format again reuses the XF.
  cells.CopyCellFormat(workbook::TXlsFileInternals::GetSheet(source, 1).Cells, 1, 1, 21, 0);
  EXPECT_EQ(cells.GetCellXF(21, 0), copied);
  EXPECT_EQ(dest.GetFormatCount(), before + 1);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// edge_names.xls (tests/fixtures/biff8/make_edge_names.py): relative references of names wrap at the
// edge of the file's 65536 x 256 sheet, and a 3-D reference to EXTERNSHEET index 0xFFFF has no
// target; every name reads as LibreOffice reads it back (edge_names_oracle.txt).
TEST(DefinedNames, EdgeOffsetsAndMissingSheetsReadAsLibreOfficeDoes) {
  TXlsFile xls;
  xls.Open(NamesFixture("edge_names.xls"));
  std::ifstream oracle(NamesFixture("edge_names_oracle.txt"));
  std::string line;
  int32_t checked = 0;
  while (std::getline(oracle, line)) {
    const size_t a = line.find('\t'), b = line.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << line;
    const std::string name = line.substr(0, a), formula = line.substr(b + 1);
    const int32_t scope = std::stoi(line.substr(a + 1, b - a - 1));
    const int32_t index = xls.FindNamedRange(rtl::Utf8ToUtf16(name), scope);
    ASSERT_GT(index, 0) << name << " " << scope;
    EXPECT_EQ(U8(xls.GetNamedRange(index).RangeFormula), formula.empty() ? "" : "=" + formula) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Names of another workbook keep the sheet they belong to: a sheet-level and a workbook-level name of
// one text are two names, and the formula reads each back with its own prefix.
TEST(DefinedNames, ExternalNamesKeepTheirSheet) {
  TXlsFile xls;
  xls.Open(NamesFixture("names.xls"));
  workbook::TXlsFileInternals::GetSheet(xls, 1).Cells.SetCellValue(
      9, 0,
      TCellValue::FromFormula(
          TFormula::Create(u"=[Book.xls]Sheet1!Total+[Book.xls]!Total+[BOOK.XLS]Sheet1!total", {},
                           TFormulaSpan::CreateSingleCell())),
      -1);
  int32_t xf = -1;
  EXPECT_EQ(U8(xls.GetCellValueOnSheet(1, 10, 1, xf).AsFormula().Text),
            "=[Book.xls]Sheet1!TOTAL+Book.xls!TOTAL+[Book.xls]Sheet1!TOTAL");
}

// EXTERNNAME under its earlier record id takes its place in the book's list, so later names keep
// their positions.
TEST(DefinedNames, ExternNamesUnderTheEarlierIdAreRead) {
  TWorkbook book;
  TWorkbookGlobals& g = *book.Globals;
  TWorkbookLoader loader(g.Styles, &book);
  const std::vector<uint8_t> external = {1, 0, 5, 0, 0, 'B', '.', 'x', 'l', 's', 1, 0, 0, 'S'};
  struct Record {
    int32_t Id;
    std::vector<uint8_t> Data;
  } records[] = {
      {0x01AE, external},
      {0x0223, {0, 0, 0, 0, 0, 0, 3, 0, 'O', 'N', 'E'}},
      {0x0023, {0, 0, 0, 0, 0, 0, 3, 0, 'T', 'W', 'O'}},
  };
  for (Record& r : records) {
    g.LoadRecord(loader, r.Id, r.Data, nullptr);
  }
  ASSERT_EQ(g.References.SupBookCount(), 1);
  const auto& names = g.References.SupBook(0)->ExternNames();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].Name, u"ONE");
  EXPECT_EQ(names[1].Name, u"TWO");
}

}  // namespace
}  // namespace workbook

namespace workbook {
// A call through a name (function 255) whose name is a newer function becomes that function; a name
// index the workbook does not have (yet) leaves the call as written instead of failing the formula.
TEST(DefinedNames, FutureFunctionNamesResolveOnlyWhenTheNameExists) {
  TWorkbook book;
  TWorkbookGlobals& g = *book.Globals;
  g.AddBoundSheet(MakeRecord<TBoundSheetRecord>(0, 0, u"S"), 1);
  std::vector<uint8_t> name = {0x0E, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (char c : std::string("_xlfn.IFS")) name.push_back(static_cast<uint8_t>(c));
  g.LoadReferenceRecord(book, 0x0018, name);
  ASSERT_EQ(g.Names.Count(), 1);
  struct Case {
    uint16_t nameIndex;
    int32_t tokens;
    const char16_t* text;
  } cases[] = {{1, 3, u"=IFS(TRUE,1)"}, {2, 4, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nameIndex);
    // name, TRUE, 1, call of function 255 with three arguments.
    const std::vector<uint8_t> bytes = {
        0x23, uint8_t(c.nameIndex), 0, 0, 0, 0x1D, 1, 0x1E, 1, 0, 0x42, 3, 255, 0};
    TBiff8FormulaInput in;
    in.Data = bytes.data();
    in.DataSize = bytes.size();
    in.Length = bytes.size();
    std::unique_ptr<TParsedTokenList> tokens = ParseBiff8Formula(book, in);
    ASSERT_NE(tokens, nullptr);
    ASSERT_EQ(tokens->Count(), c.tokens);
    if (c.text) {
      EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(*tokens, 0, 0, &book, nullptr), c.text);
    }
  }
}

}  // namespace workbook
