// Array formulas and data tables when rows and columns are inserted, deleted and copied: the block's
// range, its formula and its input cells move with its cells, in the engine and as LibreOffice reads
// the saved file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/byte_reader.h"
#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/utf8_text.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

namespace fs = std::filesystem;
using tess_test::ReadText;
using tess_test::RunAndRead;
using tess_test::ShellQuote;

// Sheet "Blocks" (0): numbers in A1:B4, arrays D6:D9 {=A1:A4*B1:B4} and E6:E7 {=$A$1:$A$2+100}; sheet
// "Other" (1): the array B2:B3 {=Blocks!A1:A2*2}.
const std::string kBlocks = std::string(TESS_FIXTURES_DIR) + "/xls_compact/blocks.xls";
// Sheet "OneVariable Table Completed" (3): the data table E4:G9 over the formulas of E3:G3, its input
// cell B5 and the values of D4:D9.
const std::string kTable = std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/44958.xls";
constexpr int kTableSheet = 3;

using tess_test::U8;

// Rows or columns inserted as the program inserts them: copies of the empty last row or column.
void InsertRows(TWorkbook& wb, int sheet, int row, int count) {
  wb.InsertAndCopyRowsAndCols(sheet, 65535, 65535, row, count, 0, 0, 0, 0, false);
}
void InsertCols(TWorkbook& wb, int sheet, int col, int count) {
  wb.InsertAndCopyRowsAndCols(sheet, 0, 0, 0, 0, 255, 255, col, count, false);
}
void CopyRows(TWorkbook& wb, int sheet, int first, int last, int dest) {
  wb.InsertAndCopyRowsAndCols(sheet, first, last, dest, 1, 0, 0, 0, 0, false);
}

// The first row, last row, first column and last column of a block record.
std::vector<int> RangeOf(const TRecordData& block) {
  return {rtl::LoadLE<uint16_t>(block.data()), rtl::LoadLE<uint16_t>(block.data() + 2), block[4], block[5]};
}

// The ARRAY record of an array's first cell follows its cells: its range and its formula (the text every
// cell of the array shows); a block whose last rows are deleted ends before them.
TEST(CellBlocks, ArrayRangeAndFormulaFollowTheCells) {
  struct TCase {
    const char* What;
    std::function<void(TWorkbook&)> Edit;
    int Sheet, Row, Col;     // the array's first cell after the edit
    std::vector<int> Range;  // first row, last row, first column, last column
    const char* Formula;
  };
  const TCase cases[] = {
      {"rows inserted above",
       [](TWorkbook& wb) { InsertRows(wb, 0, 0, 3); },
       0,
       8,
       3,
       {8, 11, 3, 3},
       "{=A4:A7*B4:B7}"},
      {"columns inserted left",
       [](TWorkbook& wb) { InsertCols(wb, 0, 0, 2); },
       0,
       5,
       5,
       {5, 8, 5, 5},
       "{=C1:C4*D1:D4}"},
      {"a row deleted above",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(0, 4, 1, 0, 0); },
       0,
       4,
       3,
       {4, 7, 3, 3},
       "{=A1:A4*B1:B4}"},
      {"its last rows deleted",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(0, 7, 2, 0, 0); },
       0,
       5,
       3,
       {5, 6, 3, 3},
       "{=A1:A4*B1:B4}"},
      {"copied below",
       [](TWorkbook& wb) { CopyRows(wb, 0, 5, 8, 11); },
       0,
       11,
       3,
       {11, 14, 3, 3},
       "{=A7:A10*B7:B10}"},
      {"copied above",
       [](TWorkbook& wb) { CopyRows(wb, 0, 5, 8, 0); },
       0,
       0,
       3,
       {0, 3, 3, 3},
       "{=#REF!*#REF!}"},
      {"the sheet it reads gets rows",
       [](TWorkbook& wb) { InsertRows(wb, 0, 0, 3); },
       1,
       1,
       1,
       {1, 2, 1, 1},
       "{='Blocks'!A4:A5*2}"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbook wb;
    wb.LoadFromFile(kBlocks);
    c.Edit(wb);
    TWorkbook back;
    back.LoadFromBytes(wb.SaveToBytes());
    TCellList& cells = back.WorkSheet(c.Sheet)->CellList();
    EXPECT_EQ(RangeOf(cells.ArrayFormula(c.Row, c.Col)), c.Range);
    EXPECT_EQ(U8(TCellFormulas(cells).GetFormula(c.Row, c.Col)), c.Formula);
    EXPECT_EQ(U8(TCellFormulas(cells).GetFormula(c.Range[1], c.Col)), c.Formula);  // the array's last cell
  }
}

// A copied band that cuts an array copies its cells as their values: the array is not copied whole.
TEST(CellBlocks, ArrayCutByCopiedRowsIsCopiedAsValues) {
  TWorkbook wb;
  wb.LoadFromFile(kBlocks);
  CopyRows(wb, 0, 6, 7, 11);  // D7:D8 of D6:D9 and E7 of E6:E7
  TCellList& cells = wb.WorkSheet(0)->CellList();
  struct TCell {
    int Row, Col;
    double Value;
  };
  for (const TCell& c : {TCell{11, 3, 40}, TCell{12, 3, 90}, TCell{11, 4, 102}}) {
    int xf;
    bool isFormula;
    EXPECT_EQ(cells.GetValueX2(c.Row, c.Col, xf, isFormula).AsDouble(), c.Value);
    EXPECT_FALSE(isFormula);
  }
  // The arrays themselves moved on with the rows below the copy.
  EXPECT_EQ(RangeOf(cells.ArrayFormula(5, 3)), (std::vector<int>{5, 8, 3, 3}));
}

// A data table follows its cells, its input cell with it; an input cell deleted becomes absent, and a
// table whose last rows are deleted ends before them.
TEST(CellBlocks, TableRangeAndInputFollowTheCells) {
  struct TCase {
    const char* What;
    std::function<void(TWorkbook&)> Edit;
    int Row, Col;            // the table's first cell after the edit
    std::vector<int> Range;  // first row, last row, first column, last column
    int InputRow, InputCol;  // -1: absent
  };
  const TCase cases[] = {
      {"rows inserted above",
       [](TWorkbook& wb) { InsertRows(wb, kTableSheet, 0, 3); },
       6,
       4,
       {6, 11, 4, 6},
       7,
       1},
      {"columns inserted left",
       [](TWorkbook& wb) { InsertCols(wb, kTableSheet, 0, 2); },
       3,
       6,
       {3, 8, 6, 8},
       4,
       3},
      {"a row deleted above",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(kTableSheet, 0, 1, 0, 0); },
       2,
       4,
       {2, 7, 4, 6},
       3,
       1},
      {"its input cell deleted",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(kTableSheet, 4, 0, 1, 1); },
       3,
       3,
       {3, 8, 3, 5},
       -1,
       -1},
      {"its last rows deleted",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(kTableSheet, 7, 4, 0, 0); },
       3,
       4,
       {3, 6, 4, 6},
       4,
       1},
      {"copied below",
       [](TWorkbook& wb) { CopyRows(wb, kTableSheet, 2, 8, 15); },
       16,
       4,
       {16, 21, 4, 6},
       17,
       1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbook wb;
    wb.LoadFromFile(kTable);
    c.Edit(wb);
    const TRecordData& table = wb.WorkSheet(kTableSheet)->CellList().TableFormula(c.Row, c.Col);
    EXPECT_EQ(RangeOf(table), c.Range);
    const int row = rtl::LoadLE<uint16_t>(table.data() + 8), col = rtl::LoadLE<uint16_t>(table.data() + 10);
    if (c.InputRow < 0) {
      EXPECT_EQ(std::make_pair(row, col), std::make_pair(0xFFFF, 0xFFFF));
    } else {
      EXPECT_EQ(std::make_pair(row, col), std::make_pair(c.InputRow, c.InputCol));
    }
  }
}

// A two-input data table: both input cells follow their cells, each on its own, and one deleted becomes
// absent while the other stays.
TEST(CellBlocks, BothInputsOfATwoInputTableFollowTheirCells) {
  // Sheet "TwoVariable Table Example" (4): the table E4:H9, its row input B7 and its column input B5.
  constexpr int kTwoInputSheet = 4;
  struct TCase {
    const char* What;
    std::function<void(TWorkbook&)> Edit;
    int Row, Col;             // the table's first cell after the edit
    std::vector<int> Inputs;  // row and column of the first and of the second input cell (0xFFFF: absent)
  };
  const TCase cases[] = {
      {"as read", [](TWorkbook&) {}, 3, 4, {6, 1, 4, 1}},
      {"rows inserted above",
       [](TWorkbook& wb) { InsertRows(wb, kTwoInputSheet, 0, 3); },
       6,
       4,
       {9, 1, 7, 1}},
      {"a row inserted between the inputs",
       [](TWorkbook& wb) { InsertRows(wb, kTwoInputSheet, 5, 1); },
       3,
       4,
       {7, 1, 4, 1}},
      {"columns inserted left",
       [](TWorkbook& wb) { InsertCols(wb, kTwoInputSheet, 0, 2); },
       3,
       6,
       {6, 3, 4, 3}},
      {"the second input's row deleted",
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(kTwoInputSheet, 4, 1, 0, 0); },
       3,
       4,
       {5, 1, 0xFFFF, 0xFFFF}},
      {"copied below", [](TWorkbook& wb) { CopyRows(wb, kTwoInputSheet, 2, 8, 15); }, 16, 4, {19, 1, 17, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TWorkbook wb;
    wb.LoadFromFile(kTable);
    c.Edit(wb);
    const TRecordData& table = wb.WorkSheet(kTwoInputSheet)->CellList().TableFormula(c.Row, c.Col);
    ASSERT_GE(table.size(), 16u);
    EXPECT_EQ(table[6] & 0x08, 0x08);  // two inputs
    const std::vector<int> inputs = {
        rtl::LoadLE<uint16_t>(table.data() + 8), rtl::LoadLE<uint16_t>(table.data() + 10),
        rtl::LoadLE<uint16_t>(table.data() + 12), rtl::LoadLE<uint16_t>(table.data() + 14)};
    EXPECT_EQ(inputs, c.Inputs);
  }
}

// LibreOffice reads the saved blocks at their new places, with their formulas and the values they
// calculate: for each edit, lines SHEET<TAB>CELL<TAB>FORMULA<TAB>ARRAY<TAB>VALUE it must show.
TEST(CellBlocksOracles, LibreOfficeReadsMovedBlocks) {
  if (!fs::exists("/usr/bin/soffice")) TESS_SKIP_UNLESS_CI("no LibreOffice");
  struct TCase {
    const char* Name;
    const std::string& File;
    std::function<void(TWorkbook&)> Edit;
    std::vector<std::string> Lines;
  };
  const std::string tableSheet = "OneVariable Table Completed\t";
  const TCase cases[] = {
      {"array_rows_inserted",
       kBlocks,
       [](TWorkbook& wb) { InsertRows(wb, 0, 0, 3); },
       {"Blocks\tD9\t=A4:A7*B4:B7\tD9:D12\t10", "Blocks\tD12\t\t\t160",
        "Blocks\tE9\t=$A$4:$A$5+100\tE9:E10\t101", "Blocks\tE10\t\t\t102",
        "Other\tB2\t=Blocks!A4:A5*2\tB2:B3\t2", "Other\tB3\t\t\t4"}},
      {"array_cols_inserted",
       kBlocks,
       [](TWorkbook& wb) { InsertCols(wb, 0, 0, 2); },
       {"Blocks\tF6\t=C1:C4*D1:D4\tF6:F9\t10", "Blocks\tF9\t\t\t160",
        "Blocks\tG6\t=$C$1:$C$2+100\tG6:G7\t101", "Other\tB2\t=Blocks!C1:C2*2\tB2:B3\t2"}},
      {"array_rows_deleted",
       kBlocks,
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(0, 4, 1, 0, 0); },
       {"Blocks\tD5\t=A1:A4*B1:B4\tD5:D8\t10", "Blocks\tD8\t\t\t160",
        "Blocks\tE5\t=$A$1:$A$2+100\tE5:E6\t101", "Blocks\tE6\t\t\t102"}},
      {"array_rows_copied",
       kBlocks,
       [](TWorkbook& wb) { CopyRows(wb, 0, 5, 8, 11); },
       {"Blocks\tD6\t=A1:A4*B1:B4\tD6:D9\t10", "Blocks\tD12\t=A7:A10*B7:B10\tD12:D15\t0",
        "Blocks\tE12\t=$A$1:$A$2+100\tE12:E13\t101", "Blocks\tE13\t\t\t102"}},
      {"array_rows_cut",
       kBlocks,
       [](TWorkbook& wb) { CopyRows(wb, 0, 6, 7, 11); },
       {"Blocks\tD6\t=A1:A4*B1:B4\tD6:D9\t10", "Blocks\tD12\t\t\t40", "Blocks\tD13\t\t\t90",
        "Blocks\tE12\t\t\t102"}},
      {"table_rows_inserted",
       kTable,
       [](TWorkbook& wb) { InsertRows(wb, kTableSheet, 0, 3); },
       {tableSheet + "E7\t=TABLE(E$6,$B$8,$D7)\t\t356.105307407563",
        tableSheet + "G12\t=TABLE(G$6,$B$8,$D12)\t\t16721.2031065023"}},
      {"table_cols_inserted",
       kTable,
       [](TWorkbook& wb) { InsertCols(wb, kTableSheet, 0, 2); },
       {tableSheet + "G4\t=TABLE(G$3,$D$5,$F4)\t\t356.105307407563",
        tableSheet + "I9\t=TABLE(I$3,$D$5,$F9)\t\t16721.2031065023"}},
      {"table_rows_deleted",
       kTable,
       [](TWorkbook& wb) { wb.DeleteRowsAndCols(kTableSheet, 0, 1, 0, 0); },
       {tableSheet + "E3\t=TABLE(E$2,$B$4,$D3)\t\t356.105307407563",
        tableSheet + "G8\t=TABLE(G$2,$B$4,$D8)\t\t16721.2031065023"}},
      {"table_rows_copied",
       kTable,
       [](TWorkbook& wb) { CopyRows(wb, kTableSheet, 2, 8, 15); },
       {tableSheet + "E4\t=TABLE(E$3,$B$5,$D4)\t\t356.105307407563",
        tableSheet + "E17\t=TABLE(E$16,$B$18,$D17)\t\t0", tableSheet + "G22\t=TABLE(G$16,$B$18,$D22)\t\t0"}},
  };
  const fs::path dir = fs::temp_directory_path() / ("tess_blocks_lo_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string files;
  for (const TCase& c : cases) {
    TWorkbook wb;
    wb.LoadFromFile(c.File);
    c.Edit(wb);
    const fs::path saved = dir / (std::string(c.Name) + ".xls");
    wb.SaveToFile(saved.string());
    files += " " + ShellQuote(saved.string());
  }
  int code = -1;
  const std::string out = RunAndRead(
      "/usr/bin/python3 " + ShellQuote(std::string(TESS_SOURCE_DIR) + "/tests/xls_compact/lo_formulas.py") +
          " " + ShellQuote((dir / "work").string()) + files + " 2>&1",
      &code);
  ASSERT_EQ(code, 0) << out;
  std::set<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& want : c.Lines) {
      EXPECT_TRUE(lines.count(std::string(c.Name) + ".xls\t" + want)) << want;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace xls_compact
