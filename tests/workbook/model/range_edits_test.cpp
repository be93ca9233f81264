// Structural edits of a workbook: rows and columns inserted, deleted and copied, ranges moved, and the
// formulas of every sheet and the defined names following them (checked through the formula writer).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/cells/cell_value.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/name_records.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

// Highest column and row of the xlsx grid, counted from 0: 16384 columns and 1048576 rows.
constexpr int32_t kRangeEditsLastCol = 16383, kLastRow = 1048575;

std::string RangeEditsFixture(const char* name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/biff8/" + name;
}

using tess_test::U8;

// Rows and columns count from 0 while the formula text uses sheet notation: row 9, column 7 is
// cell H10.
void Write(TWorkbook& book, int32_t sheet, int32_t row, int32_t col, const char16_t* text) {
  book.Sheet(sheet).Cells.SetCellValue(
      row, col, TCellValue::FromFormula(TFormula::Create(text, {}, TFormulaSpan::CreateSingleCell())), -1);
}

// The formula text of a cell (0-based), "-" for a cell without formula.
std::string Text(TWorkbook& book, int32_t sheet, int32_t row, int32_t col) {
  TFormulaTextSettings settings;
  settings.Workbook = &book;
  TCellValue v;
  int32_t xf = -1;
  book.Sheet(sheet).Cells.GetCellValueAndXF(row, col, -1, &settings, v, xf);
  return v.IsFormula() ? U8(v.AsFormula().Text) : "-";
}

// Takes the first name spelled exactly so, whichever sheet it belongs to. A name that is not there
// gives "?", which shows up as a mismatch instead of a crash.
std::string NameText(TWorkbook& book, const char16_t* name) {
  const TNameRecordList& names = book.Globals->Names;
  for (int32_t i = 0; i < names.Count(); ++i) {
    const TNameRecord* r = names.GetItem(i);
    if (r->DisplayName() == name)
      return U8(TFormulaConvertInternalToText::FormulaToText(r->Tokens(), 0, 0, &book, nullptr));
  }
  return "?";
}

// names.xls / names.xlsx (tests/fixtures/biff8/make_names.py): sheets Data and Other; names Local
// (Data!$B$2, of Data), Print_Area (Data!$A$1:$C$4), Rate (Other!$A$1). The test adds formulas in
// column H of Data (rows 10 to 13) and column C of Other.
void AddFormulas(TWorkbook& book) {
  // The formulas cover a relative cell, an area, absolute and relative cells mixed, another sheet
  // with a name, and references into Data from outside. They must be in place before the edit, as
  // the edit is what adjusts them.
  Write(book, 0, 9, 7, u"=A5");
  Write(book, 0, 10, 7, u"=SUM(A3:A6)");
  Write(book, 0, 11, 7, u"=$A$5+A2");
  Write(book, 0, 12, 7, u"=Other!A1+Local");
  Write(book, 1, 0, 2, u"=Data!A5");
  Write(book, 1, 1, 2, u"=SUM(Data!A3:A6)");
  Write(book, 1, 2, 2, u"=Data!$B$2*A1");
}

// The place is where the cell sits after the edit, counted from 0. With two rows inserted above,
// the formula written to row 9 is looked for in row 11.
struct TCellText {
  int32_t Sheet, Row, Col;
  const char* Text;
};

// Cells lists just the formulas worth checking for that edit, but the two names are compared in
// every case.
struct TEditCase {
  const char* What;
  std::function<void(TWorkbook&)> Edit;
  std::vector<TCellText> Cells;
  const char* PrintArea;
  const char* Local;
};

// A row counts as whole when its range reaches the last column; the case that shifts just column A
// passes a narrower range and leaves the other columns in place.
const TXlsCellRange WholeRows(int32_t first, int32_t last) {
  return TXlsCellRange::Create(first, 0, last, kRangeEditsLastCol);
}
const TXlsCellRange RangeEditsWholeCols(int32_t first, int32_t last) {
  return TXlsCellRange::Create(0, first, kLastRow, last);
}

// The insert calls take the sheet, the source range, the target row and column, how many times to
// repeat it down and across, and a mode. In these cases mode 2 makes empty room, while mode 0 also
// copies the source.
std::vector<TEditCase> RangeEditsCases() {
  // Two rows put in at row 4 turn A5 into A7 and A3:A6 into A3:A8, while A2 stays. Deleting rows 4
  // and 5 breaks A5 but only shortens the area to A3:A4; the area fails when all its rows go.
  // Copying three rows down by 3 gives A8 for A5 and leaves $A$5 alone, and the rows that were
  // below the source move down by 3.
  return {
      {"two rows inserted above the references (at row 4)",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, WholeRows(3, 3), 3, 0, 2, 0, 2); },
       {{0, 11, 7, "=A7"},
        {0, 12, 7, "=SUM(A3:A8)"},
        {0, 13, 7, "=$A$7+A2"},
        {0, 14, 7, "=Other!A1+Local"},
        {1, 0, 2, "=Data!A7"},
        {1, 1, 2, "=SUM(Data!A3:A8)"},
        {1, 2, 2, "=Data!$B$2*A1"},
        {0, 7, 0, "=Rate*2"},
        {0, 7, 1, "=Local+1"}},
       "=Data!$A$1:$C$6",
       "=Data!$B$2"},
      {"rows inserted below every reference",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, WholeRows(8, 8), 8, 0, 1, 0, 2); },
       {{0, 10, 7, "=A5"}, {0, 11, 7, "=SUM(A3:A6)"}, {1, 0, 2, "=Data!A5"}, {1, 1, 2, "=SUM(Data!A3:A6)"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
      {"a row inserted inside the areas (at row 6) makes them grow",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, WholeRows(5, 5), 5, 0, 1, 0, 2); },
       {{0, 10, 7, "=A5"}, {0, 11, 7, "=SUM(A3:A7)"}, {1, 1, 2, "=SUM(Data!A3:A7)"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
      {"rows 4 and 5 deleted: references into them fail, areas shrink",
       [](TWorkbook& b) { b.DeleteRange(0, WholeRows(3, 4), 2); },
       {{0, 7, 7, "=#REF!"},
        {0, 8, 7, "=SUM(A3:A4)"},
        {0, 9, 7, "=#REF!+A2"},
        {1, 0, 2, "=Data!#REF!"},
        {1, 1, 2, "=SUM(Data!A3:A4)"},
        {1, 2, 2, "=Data!$B$2*A1"}},
       "=Data!$A$1:$C$3",
       "=Data!$B$2"},
      {"rows 1 to 6 deleted: whole areas fail",
       [](TWorkbook& b) { b.DeleteRange(0, WholeRows(0, 5), 2); },
       {{0, 3, 7, "=#REF!"},
        {0, 4, 7, "=SUM(#REF!)"},
        {1, 1, 2, "=SUM(Data!#REF!)"},
        {1, 2, 2, "=Data!#REF!*A1"}},
       "=Data!#REF!",
       "=Data!#REF!"},
      {"a column inserted at A",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, RangeEditsWholeCols(0, 0), 0, 0, 0, 1, 2); },
       {{0, 9, 8, "=B5"}, {0, 10, 8, "=SUM(B3:B6)"}, {0, 11, 8, "=$B$5+B2"}, {1, 0, 2, "=Data!B5"}},
       "=Data!$B$1:$D$4",
       "=Data!$C$2"},
      {"cells of column A only shifted down at A5",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, TXlsCellRange::Create(4, 0, 4, 0), 4, 0, 1, 0, 2); },
       {{0, 9, 7, "=A6"}, {0, 10, 7, "=SUM(A3:A7)"}, {0, 11, 7, "=$A$6+A2"}, {1, 2, 2, "=Data!$B$2*A1"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
      {"A5:A6 moved to D20: references into it follow, a part of an area does not",
       [](TWorkbook& b) { b.MoveRange(0, TXlsCellRange::Create(4, 0, 5, 0), 19, 3, true); },
       {{0, 9, 7, "=D20"}, {0, 10, 7, "=SUM(A3:A6)"}, {0, 11, 7, "=$D$20+A2"}, {1, 0, 2, "=Data!D20"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
      {"B1 moved onto A5: references to the overwritten cell fail",
       [](TWorkbook& b) { b.MoveRange(0, TXlsCellRange::Create(0, 1, 0, 1), 4, 0, true); },
       {{0, 9, 7, "=#REF!"}, {0, 10, 7, "=SUM(A3:A6)"}, {1, 0, 2, "=Data!#REF!"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
      {"the formula rows copied below themselves: relative references move by the distance",
       [](TWorkbook& b) { b.InsertAndCopyRange(0, WholeRows(9, 11), 12, 0, 1, 0, 0); },
       {{0, 9, 7, "=A5"},
        {0, 12, 7, "=A8"},
        {0, 13, 7, "=SUM(A6:A9)"},
        {0, 14, 7, "=$A$5+A5"},
        {0, 15, 7, "=Other!A1+Local"},
        {1, 0, 2, "=Data!A5"}},
       "=Data!$A$1:$C$4",
       "=Data!$B$2"},
  };
}

TEST(RangeEdits, FormulasAndNamesFollow) {
  for (const char* file : {"names.xlsx", "names.xls"}) {
    for (const TEditCase& c : RangeEditsCases()) {
      SCOPED_TRACE(std::string(file) + ": " + c.What);
      TXlsFile xls;
      // Opened anew for each case, since an edit changes the workbook and the expected texts all
      // start from the unedited one.
      xls.Open(RangeEditsFixture(file));
      TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
      AddFormulas(book);
      c.Edit(book);
      for (const TCellText& t : c.Cells)
        EXPECT_EQ(Text(book, t.Sheet, t.Row, t.Col), t.Text) << t.Sheet << ":" << t.Row << "," << t.Col;
      EXPECT_EQ(NameText(book, u"Print_Area"), c.PrintArea);
      EXPECT_EQ(NameText(book, u"Local"), c.Local);
      // Rate points to the other sheet, so no edit of Data may touch it.
      EXPECT_EQ(NameText(book, u"Rate"), "=Other!$A$1");
    }
  }
}

// A formula copied cell by cell: relative parts move, absolute ones stay, and a reference pushed off
// the sheet fails.
TEST(RangeEdits, CopiedFormulas) {
  TXlsFile xls;
  xls.Open(RangeEditsFixture("names.xlsx"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  Write(book, 0, 9, 7, u"=A5+$B$2+B$1+Other!C3");
  TCellList& cells = book.Sheet(0).Cells;
  // From H10 to I12, two down and one right: A5 becomes B7, B$1 follows in its column alone and
  // becomes C$1, and C3 on the other sheet becomes D5.
  cells.CopyCell(cells, 9, 7, 11, 8, 0);
  EXPECT_EQ(Text(book, 0, 11, 8), "=B7+$B$2+C$1+Other!D5");
  // From H10 to H5, five up: A5 and C3 would land above row 1 and fail, while the references with
  // a fixed row survive.
  cells.CopyCell(cells, 9, 7, 4, 7, 0);
  EXPECT_EQ(Text(book, 0, 4, 7), "=#REF!+$B$2+B$1+Other!#REF!");
}

// Merged ranges, array formulas and data tables of the edited sheet move with their cells.
TEST(RangeEdits, MergedRangesArraysAndTables) {
  TXlsFile xls;
  xls.Open(RangeEditsFixture("names.xlsx"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  TSheet& data = book.Sheet(0);
  data.MergedCells.Add(TXlsCellRange::Create(10, 0, 11, 1));  // A11:B12
  data.MergedCells.Add(TXlsCellRange::Create(3, 4, 3, 5));    // E4:F4, deleted below
  // The table's corner is A21 and its 2 by 2 results start one row down and one column right, at
  // B22:C23.
  data.Cells.SetCellValue(
      20, 0,
      TCellValue::FromFormula(TFormula::Create(u"{=TABLE(A1,B11)}", {}, TFormulaSpan::Create(2, 2, true))),
      -1);
  book.InsertAndCopyRange(0, WholeRows(1, 1), 1, 0, 3, 0, 2);  // three rows at row 2
  EXPECT_EQ(data.MergedCells.Count(), 2);
  EXPECT_EQ(data.MergedCells.Item(0), TXlsCellRange::Create(13, 0, 14, 1));
  // The corner has moved from row 20 to row 23, and the table is looked up there.
  const TDataTable t = data.Cells.GetDataTable(23, 0);
  EXPECT_EQ(t.Range, TXlsCellRange::Create(24, 1, 25, 2));
  // Input cells count from 1, unlike the range above. A1 lies over the insertion and stays at 1,
  // 1; B11 moves to B14, which is 14, 2.
  EXPECT_EQ(t.RowInput, TCellAddress::Create(1, 1));
  EXPECT_EQ(t.ColInput, TCellAddress::Create(14, 2));
  // The array formula C6:C7 of the fixture ({=B2:B3*10}) moves and keeps pointing at its cells.
  EXPECT_EQ(Text(book, 0, 8, 2), "{=B5:B6*10}");
  // Both cells of the array show the same formula, as it belongs to the block and not to a single
  // cell.
  EXPECT_EQ(Text(book, 0, 9, 2), "{=B5:B6*10}");
  book.DeleteRange(0, WholeRows(6, 6), 2);  // E4:F4 sits in row 7 now
  // The merged range lay wholly in the deleted row and has to disappear, not shrink to an empty
  // entry.
  EXPECT_EQ(data.MergedCells.Count(), 1);
  EXPECT_EQ(Text(book, 0, 7, 2), "{=B5:B6*10}");
}

TEST(RangeEdits, ArgumentsChecked) {
  TXlsFile xls;
  xls.Open(RangeEditsFixture("names.xlsx"));
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(xls);
  // Catches the adapter's own exception type and gives its code, or -1 if the call was accepted.
  auto code = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const EVadiDazXlsAdapterException& e) {
      return e.ErrorCode();
    }
    return -1;
  };
  // A destination inside the copied rows; past the last column; another sheet; a move off the sheet.
  EXPECT_EQ(code([&] { book.InsertAndCopyRange(0, WholeRows(2, 5), 4, 0, 1, 0, 0); }), 43);
  // Two columns starting at the last one would need column 16384, one more than the sheet has.
  EXPECT_EQ(
      code([&] { book.InsertAndCopyRange(0, RangeEditsWholeCols(0, 1), 0, kRangeEditsLastCol, 0, 1, 2); }),
      44);
  // The fixture has two sheets, so index 5 names none.
  EXPECT_EQ(code([&] { book.DeleteRange(5, WholeRows(0, 0), 2); }), 34);
  // The range is two rows high, so its second row would fall below the last row of the sheet.
  EXPECT_EQ(code([&] { book.MoveRange(0, TXlsCellRange::Create(0, 0, 1, 1), kLastRow, 0, true); }), 45);
}

// Whole rows deleted under a row kept together with the rows below: that row keeps only the weakest
// link of the chain that goes (a deleted row without a row record breaks it).
TEST(RangeEdits, DeletedRowsLeaveTheRowAboveTheirWeakestKeepTogetherLevel) {
  // Stands for a row that is never touched, as opposed to level 0, where the row is set up but not
  // kept with the next.
  constexpr int32_t kNoRecord = -1;
  const struct {
    const char* What;
    std::vector<int32_t> Levels;  // rows 4 to 7 (1-based); rows 5 to 7 are deleted
    int32_t Expected;             // row 4 afterwards
  } cases[] = {
      {"a deleted row without a record", {3, 2, 2, kNoRecord}, 0},
      {"stronger deleted rows", {2, 3, 3, 3}, 2},
      {"the weakest of the chain", {3, 2, 1, 2}, 1},
      {"a deleted row of level 0 ends the chain", {3, 0, 3, 3}, 0},
      {"nothing kept above", {0, 1, 1, 1}, 0},
  };
  // The expected level is the lowest among row 4 and the deleted rows, with a missing record
  // counting as 0: levels 3, 2, 1, 2 give 1, and 2, 3, 3, 3 leave the 2 of row 4 itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    xls.NewFile();
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t row = 4 + i, level = c.Levels[static_cast<size_t>(i)];
      if (level == kNoRecord) continue;
      // Setting a height gives the row a record even when its level is 0, which keeps that case
      // apart from a row without one.
      xls.SetRowHeight(row, 300);
      xls.KeepRowsTogether(row, row, level, true);
    }
    // A marker below the deleted rows: three rows go, so it has to turn up in row 6.
    xls.SetCellValue(9, 1, TCellValue::FromNumber(1));
    // The file object counts rows and columns from 1, unlike the workbook calls in the tests
    // above. The range covers column A alone, yet the level of row 4 is adjusted as for whole
    // rows.
    xls.DeleteRange(TXlsCellRange::Create(5, 1, 7, 1), 2);
    EXPECT_EQ(xls.GetKeepRowsTogether(4), c.Expected);
    EXPECT_EQ(xls.GetCellValue(6, 1).AsNumber(), 1.0) << "the rows below moved up";
  }
}

}  // namespace
}  // namespace workbook
