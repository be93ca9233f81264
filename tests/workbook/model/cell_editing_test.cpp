// Writing cells into a worksheet's cell store: values, formats, data tables and array pointers, and
// cells copied between workbooks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/sst.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/sheet.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

TCellValue Formula(const char16_t* text, int32_t rows, int32_t cols, bool topLeft) {
  return TCellValue::FromFormula(
      TFormula::Create(text, TSingleFormulaValue(), TFormulaSpan::Create(rows, cols, topLeft)));
}

TEST(CellEditing, DataTableReadsBackWithItsInputs) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TCellList& cells = sheet.Cells;
  cells.SetCellValue(0, 0, Formula(u"{=TABLE(A1,B1)}", 3, 2, true), -1);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 2; ++c) {
      TFormulaCellRecord* f = cells.GetCell(r, c).FormulaRecord();
      ASSERT_NE(f, nullptr) << r << "," << c;
      EXPECT_EQ(f->TableRecord() != nullptr, r == 0 && c == 0);
    }
  }
  EXPECT_TRUE(cells.GetCell(3, 0).IsNull());
  TDataTable t = cells.GetDataTable(0, 0);
  EXPECT_EQ(t.Range, TXlsCellRange::Create(1, 1, 3, 2));
  EXPECT_EQ(t.RowInput, TCellAddress::Create(1, 1));
  EXPECT_EQ(t.ColInput, TCellAddress::Create(1, 2));
  const TTableRecord* table = cells.GetCell(0, 0).FormulaRecord()->TableRecord();
  EXPECT_EQ(table->Options, 0x08);
  EXPECT_EQ(table->RowInput1, 0);
  EXPECT_EQ(table->ColInput1, 0);
  EXPECT_EQ(table->RowInput2, 0);
  EXPECT_EQ(table->ColInput2, 1);
  EXPECT_EQ(cells.GetDataTableCells(), std::vector<TCellAddress>{TCellAddress::Create(1, 1)});
  TCellValue v;
  int32_t xf = 0;
  cells.GetCellValueAndXF(2, 1, -1, nullptr, v, xf);
  EXPECT_TRUE(v.IsFormula());

  // A one-input table whose input is a row input; a cell that is not the span's top-left only takes
  // the format.
  cells.SetCellValue(5, 0, Formula(u"{=table(A1,)}", 2, 1, true), -1);
  EXPECT_EQ(cells.GetCell(5, 0).FormulaRecord()->TableRecord()->Options, 0x04);
  TDataTable one = cells.GetDataTable(5, 0);
  EXPECT_EQ(one.RowInput, TCellAddress::Create(1, 1));
  EXPECT_TRUE(one.ColInput.IsNull());
  cells.SetCellValue(9, 0, Formula(u"{=TABLE(A1,B1)}", 2, 2, false), 3);
  EXPECT_TRUE(cells.GetCell(9, 0).IsBlank());
  EXPECT_EQ(cells.GetCell(9, 0).XF(), 3);
  EXPECT_TRUE(cells.GetDataTable(9, 0).Range.IsNull());
}

TEST(CellEditing, DataTableRecognition) {
  TCellAddress r, c;
  struct Case {
    const char16_t* Text;
    bool IsTable;
  } cases[] = {{u"{=TABLE(A1,B1)}", true},     {u"{=table( A1 , )}", true}, {u"{=TABLE(A1)}", false},
               {u"{=TABLE(A1,B1,C1)}", false}, {u"=TABLE(A1,B1)", false},   {u"{=TABLE(A1,B1)", false}};
  for (const Case& k : cases)
    EXPECT_EQ(TCellList::IsDataTableFormula(k.Text, r, c), k.IsTable) << static_cast<int>(&k - cases);
  ASSERT_TRUE(TCellList::IsDataTableFormula(u"{=TABLE(,C7)}", r, c));
  EXPECT_TRUE(r.IsNull());
  EXPECT_EQ(c, TCellAddress::Create(7, 3));
}

TEST(CellEditing, DataTableInputsReadInTheWorkbooksReferenceStyle) {
  struct Case {
    const char16_t* Text;
    TReferenceStyle Style;
    int32_t RowInputRow, RowInputCol, ColInputRow, ColInputCol;  // 0: empty
  } cases[] = {
      {u"{=TABLE(R1C2,R3C4)}", TReferenceStyle::R1C1, 1, 2, 3, 4},
      {u"{=TABLE(R[-1]C,)}", TReferenceStyle::R1C1, 5, 3, 0, 0},  // relative to the cell F3 (5, 2)
      {u"{=TABLE(A1,B1)}", TReferenceStyle::R1C1, 0, 0, 0, 0},    // A1 texts do not read in R1C1
      {u"{=TABLE(R1C2,B1)}", TReferenceStyle::A1, 0, 0, 1, 2},    // nor R1C1 texts in A1
      {u"{=TABLE(R1,C2)}", TReferenceStyle::R1C1, 0, 0, 0, 0},    // a row or a column alone
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(&k - cases));
    TCellAddress r, c;
    ASSERT_TRUE(TCellList::IsDataTableFormula(k.Text, r, c, k.Style, 5, 2));
    EXPECT_EQ(r.IsNull(), k.RowInputRow == 0);
    if (!r.IsNull()) {
      EXPECT_EQ(r.Row, k.RowInputRow);
      EXPECT_EQ(r.Col, k.RowInputCol);
    }
    EXPECT_EQ(c.IsNull(), k.ColInputRow == 0);
    if (!c.IsNull()) {
      EXPECT_EQ(c.Row, k.ColInputRow);
      EXPECT_EQ(c.Col, k.ColInputCol);
    }
  }

  // A workbook whose formula texts read R1C1: the table written into its sheet takes those inputs.
  TWorkbook book;
  book.FormulaTextsR1C1 = true;
  TWorkSheet sheet(book.Globals.get());
  sheet.FormulaFactory.SetWorkbook(&book, 1);
  sheet.Cells.SetCellValue(0, 0, Formula(u"{=TABLE(R1C2,R3C4)}", 2, 2, true), -1);
  TDataTable t = sheet.Cells.GetDataTable(0, 0);
  EXPECT_EQ(t.RowInput.Row, 1);
  EXPECT_EQ(t.RowInput.Col, 2);
  EXPECT_EQ(t.ColInput.Row, 3);
  EXPECT_EQ(t.ColInput.Col, 4);
}

// An empty value takes the row's format before the column's: it leaves no cell where it matches that
// default and a blank cell where it does not.
TEST(CellEditing, EmptyValuesCompareWithTheRowFormatBeforeTheColumnFormat) {
  struct Case {
    bool rowFormatted;
    int32_t xf;
    int32_t expectedXF;  // -1: no cell
  } cases[] = {
      {true, -1, -1}, {true, 5, -1}, {true, 7, 7}, {false, 7, -1}, {false, 5, 5}, {false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(&c - cases));
    TWorkbookGlobals g;
    TWorkSheet sheet(&g);
    sheet.Columns.SetColFormat(2, 2, 7);
    auto row = MakeRecord<TRowRecord>(255, true);
    if (c.rowFormatted) {
      row->Flags = 0x80;
      row->XF = 5;
    }
    sheet.Cells.SetRowRecord(3, std::move(row));
    sheet.Cells.SetCellValue(3, 2, TCellValue(), c.xf);
    const TCell cell = sheet.Cells.GetCell(3, 2);
    EXPECT_EQ(cell.IsNull(), c.expectedXF < 0);
    if (!cell.IsNull()) {
      EXPECT_EQ(cell.XF(), c.expectedXF);
    }
  }
}

// Rows without cells at the end of the sheet keep their ROW record only when it differs from the
// default row; a flag alone is a difference.
TEST(CellEditing, FixRowsKeepsTrailingRowsThatDifferByAFlag) {
  struct Case {
    const char* what;
    uint8_t flags;
    uint16_t xf;
    int32_t height;
    bool kept;
  } cases[] = {
      {"default", 0, 0, 255, false},
      {"custom height flag", 0x40, 0, 255, true},
      {"format with an XF", 0x80, 9, 255, true},
      {"outline level", 0x01, 0, 255, true},
      {"hidden", 0x20, 0, 255, true},
      {"another height", 0, 0, 300, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWorkbookGlobals g;
    TWorkSheet sheet(&g);
    sheet.Cells.SetCellValue(0, 0, TCellValue::FromNumber(1), -1);
    auto row = MakeRecord<TRowRecord>(c.height, c.flags == 0);
    row->Flags = c.flags;
    row->XF = c.xf;
    sheet.Cells.SetRowRecord(5, std::move(row));
    sheet.Cells.FixRows(255, 0, nullptr);
    EXPECT_EQ(sheet.Cells.HasRowRecord(5), c.kept);
  }
}

TEST(CellEditing, ValuesFormatsAndLimits) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TCellList& cells = sheet.Cells;
  cells.SetNumber(0, 0, 12, -1);
  EXPECT_TRUE(cells.GetCell(0, 0).IsInline());
  EXPECT_EQ(cells.GetCell(0, 0).InlineNumber(), 12);
  cells.SetNumber(0, 1, 1.0 / 3, 5);
  EXPECT_EQ(cells.GetCell(0, 1).InlineNumber(), 1.0 / 3);
  EXPECT_EQ(cells.GetCell(0, 1).XF(), 5);
  cells.SetNumber(0, 1, 2, -1);  // keeps its format
  EXPECT_EQ(cells.GetCell(0, 1).XF(), 5);
  cells.StoreValue(0, 2, TCellValue::FromBoolean(true), -1);
  TCellValue v;
  int32_t xf = 0;
  cells.GetCellValueAndXF(0, 2, -1, nullptr, v, xf);
  EXPECT_TRUE(v.IsBoolean() && v.AsBoolean());

  // An empty value (or an empty text) with the position's default removes the cell; with another
  // format it leaves a blank.
  cells.StoreValue(0, 0, TCellValue::Empty(), 0);
  EXPECT_TRUE(cells.GetCell(0, 0).IsNull());
  cells.SetString(0, 2, u"", 0);
  EXPECT_TRUE(cells.GetCell(0, 2).IsNull());
  cells.StoreValue(0, 3, TCellValue::Empty(), 7);
  EXPECT_TRUE(cells.GetCell(0, 3).IsBlank());
  cells.SetCellXF(0, 4, 9);
  EXPECT_EQ(cells.GetCell(0, 4).XF(), 9);
  cells.ClearFormats(TXlsCellRange::Create(0, 0, 0, 10));
  EXPECT_TRUE(cells.GetCell(0, 3).IsNull());
  EXPECT_EQ(cells.GetCell(0, 1).XF(), 0);
  cells.DeleteCell(0, 1);
  EXPECT_TRUE(cells.GetCell(0, 1).IsNull());

  EXPECT_EQ(XlsErrorOf([&] { cells.SetNumber(1048576, 0, 1, -1); }), 37);
  EXPECT_EQ(XlsErrorOf([&] { cells.SetNumber(0, 16384, 1, -1); }), 38);
  EXPECT_EQ(XlsErrorOf([&] { cells.SetNumber(-1, 0, 1, -1); }), 37);
}

TEST(CellEditing, ArrayPointers) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  // Without a workbook to parse the text against, the array's own formula cannot be made: the error
  // comes after the pointers, as the top-left cell always holds a formula.
  EXPECT_ANY_THROW(sheet.Cells.SetCellValue(0, 0, Formula(u"{=A1:B2*2}", 2, 2, true), -1));
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 2; ++c) EXPECT_NE(sheet.Cells.GetCell(r, c).FormulaRecord(), nullptr);
}

TEST(CellEditing, CopyBetweenWorkbooks) {
  TWorkbookGlobals g1, g2;
  TWorkSheet source(&g1), dest(&g2);
  source.Cells.SetString(0, 0, u"shared text", 4);
  source.Cells.SetNumber(0, 1, 2.5, -1);
  source.Cells.StoreValue(0, 2, TCellValue::Empty(), 6);
  ASSERT_EQ(g2.GetSST().Count(), 0);

  dest.Cells.CopyCell(source.Cells, 0, 0, 3, 3, 0);
  TSSTEntry* entry = dest.Cells.GetCell(3, 3).SSTEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(g2.GetSST().Count(), 1);
  EXPECT_EQ(entry->RefCount, 1);
  EXPECT_EQ(dest.Cells.GetCell(3, 3).XF(), 4);
  dest.Cells.CopyCell(source.Cells, 0, 0, 4, 3, 0);
  EXPECT_EQ(entry->RefCount, 2);
  EXPECT_EQ(source.Cells.GetCell(0, 0).SSTEntry()->RefCount, 1);

  dest.Cells.CopyCell(source.Cells, 0, 1, 3, 4, 0);
  EXPECT_EQ(dest.Cells.GetCell(3, 4).InlineNumber(), 2.5);
  // Mode 1 copies formulas only; mode 2 only the format.
  dest.Cells.CopyCell(source.Cells, 0, 1, 5, 0, 1);
  EXPECT_TRUE(dest.Cells.GetCell(5, 0).IsNull());
  dest.Cells.CopyCell(source.Cells, 0, 2, 5, 1, 2);
  EXPECT_TRUE(dest.Cells.GetCell(5, 1).IsBlank());
  EXPECT_EQ(dest.Cells.GetCell(5, 1).XF(), 6);
  // A missing source clears the destination.
  dest.Cells.CopyCell(source.Cells, 9, 9, 3, 4, 0);
  EXPECT_TRUE(dest.Cells.GetCell(3, 4).IsNull());
  // A cell without format copied as a format onto an empty destination: a blank with XF 0.
  dest.Cells.CopyCellFormat(source.Cells, 9, 9, 6, 0);
  EXPECT_TRUE(dest.Cells.GetCell(6, 0).IsBlank());
  EXPECT_EQ(dest.Cells.GetCell(6, 0).XF(), 0);
}

// ---- Fault: rich text written into a new workbook (or any read from an .xls) failed with the
// engine's internal error: the cells had no way to the workbook's fonts ----

// A text with a bold red run goes into a cell of a new or loaded workbook of either format and reads
// back with its run; the run's font is added to the workbook once, however many cells use it.
TEST(CellEditing, RichTextGoesIntoNewAndLoadedWorkbooks) {
  const std::string fixtures = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  struct TSource {
    const char* Name;
    std::function<void(TXlsFile&)> Open;
  } const sources[] = {
      {"new 97-2003", [](TXlsFile& x) { x.NewFile(1); }},
      {"new 2021 of three sheets", [](TXlsFile& x) { x.NewFile(3, TExcelFileFormat::v2021); }},
      {"shapes.xls", [&](TXlsFile& x) { x.Open(fixtures + "shapes.xls"); }},
      {"golden.xlsx", [&](TXlsFile& x) { x.Open(fixtures + "golden.xlsx"); }},
  };
  for (const TSource& source : sources) {
    SCOPED_TRACE(source.Name);
    TXlsFile xls;
    source.Open(xls);
    TWbFont bold = xls.GetDefaultFont();
    bold.Style |= TWbFontStyle::Bold;
    bold.Color = TExcelColor::FromArgb(0xFFC00000);
    const std::vector<TRTFRun> runs = {TRTFRun::Create(6, bold)};
    const int32_t fontsBefore = xls.GetFontCount();
    xls.SetCellValueRich(200, 3, TRichString::CreateWithRuns(u"plain bold", runs));
    xls.SetCellValueRich(201, 3, TRichString::CreateWithRuns(u"other bold", runs));
    EXPECT_EQ(xls.GetFontCount(), fontsBefore + 1);
    for (const int32_t row : {200, 201}) {
      int32_t xf = -1;
      const TCellValue value = xls.GetCellValueWithXF(row, 3, xf);
      ASSERT_EQ(value.Kind(), TCellValueType::StringValue);
      const TRichString& text = value.AsRichString();
      EXPECT_TRUE(text.Text() == (row == 200 ? u"plain bold" : u"other bold"));
      ASSERT_EQ(text.RunCount(), 1);
      EXPECT_EQ(text.GetRun(0).FirstChar, 6);
      EXPECT_TRUE(text.GetRun(0).Font == bold);
    }
  }
}

TEST(CellEditing, CopyDataTableMovesIt) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  sheet.Cells.SetCellValue(0, 0, Formula(u"{=TABLE(A1,B1)}", 2, 2, true), -1);
  sheet.Cells.CopyCell(sheet.Cells, 0, 0, 10, 2, 0);
  TDataTable t = sheet.Cells.GetDataTable(10, 2);
  EXPECT_EQ(t.Range, TXlsCellRange::Create(11, 3, 12, 4));
  EXPECT_EQ(sheet.Cells.GetDataTableCells().size(), 2u);
}

// The numbers of row r from column 0 to cols - 1; -1 for an empty cell.
std::vector<double> RowNumbers(const TCellList& cells, int32_t row, int32_t cols) {
  std::vector<double> out;
  for (int32_t c = 0; c < cols; ++c) {
    TCell cell = cells.GetCell(row, c);
    out.push_back(cell.IsNull() ? -1 : cell.InlineNumber());
  }
  return out;
}

using Numbers = std::vector<double>;
const TSheetInfo kSame{0, 0};
constexpr int32_t kLastCol = 16383, kLastRow = 1048575;

TEST(CellRangeEdits, InsertCopiesOfRowsAndColumns) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TCellList& cells = sheet.Cells;
  for (int32_t r = 0; r < 4; ++r) cells.SetNumber(r, 0, r + 1, -1);
  // Two copies of row 2 inserted above it: whole rows.
  cells.InsertAndCopyRange(TXlsCellRange::Create(1, 0, 1, kLastCol), 1, 0, 2, 0, 0, kSame);
  Numbers column;
  for (int32_t r = 0; r < 6; ++r) column.push_back(RowNumbers(cells, r, 1)[0]);
  EXPECT_EQ(column, (Numbers{1, 2, 2, 2, 3, 4}));
  for (int32_t r = 0; r < 6; ++r) EXPECT_TRUE(cells.HasRowRecord(r)) << r;

  TWorkSheet wide(&g);
  for (int32_t c = 0; c < 3; ++c) wide.Cells.SetNumber(0, c, c + 1, -1);
  // One copy of column B inserted at B: C and the old B move right.
  wide.Cells.InsertAndCopyRange(TXlsCellRange::Create(0, 1, kLastRow, 1), 0, 1, 0, 1, 0, kSame);
  EXPECT_EQ(RowNumbers(wide.Cells, 0, 5), (Numbers{1, 2, 2, 3, -1}));
  // Mode 2 inserts empty space only.
  wide.Cells.InsertAndCopyRange(TXlsCellRange::Create(0, 0, kLastRow, 0), 0, 0, 0, 1, 2, kSame);
  EXPECT_EQ(RowNumbers(wide.Cells, 0, 5), (Numbers{-1, 1, 2, 2, 3}));
}

TEST(CellRangeEdits, DeleteRowsColumnsAndBlocks) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TCellList& cells = sheet.Cells;
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 3; ++c) cells.SetNumber(r, c, 10 * r + c, -1);
  // B2:B3 deleted, the cells of column B below move up by two.
  cells.DeleteRange(TXlsCellRange::Create(1, 1, 2, 1), 1, 0, kSame);
  EXPECT_EQ(RowNumbers(cells, 1, 3), (Numbers{10, 31, 12}));
  EXPECT_EQ(RowNumbers(cells, 2, 3), (Numbers{20, 41, 22}));
  EXPECT_EQ(RowNumbers(cells, 3, 3), (Numbers{30, -1, 32}));
  // Whole row 1 deleted.
  cells.DeleteRange(TXlsCellRange::Create(0, 0, 0, kLastCol), 1, 0, kSame);
  EXPECT_EQ(RowNumbers(cells, 0, 3), (Numbers{10, 31, 12}));
  // Whole column A deleted: the others move left.
  cells.DeleteRange(TXlsCellRange::Create(0, 0, kLastRow, 0), 0, 1, kSame);
  EXPECT_EQ(RowNumbers(cells, 0, 3), (Numbers{31, 12, -1}));
  EXPECT_EQ(XlsErrorOf([&] {
              cells.SetNumber(0, kLastCol, 1, -1);
              cells.InsertAndCopyRange(TXlsCellRange::Create(0, 0, kLastRow, 0), 0, 0, 0, 1, 2, kSame);
            }),
            50);
}

TEST(CellRangeEdits, MoveRangeAndFormulaPositions) {
  TWorkbookGlobals g;
  TWorkSheet sheet(&g);
  TCellList& cells = sheet.Cells;
  cells.SetNumber(0, 0, 1, -1);
  cells.SetNumber(1, 1, 2, -1);
  cells.SetNumber(5, 3, 99, -1);  // overwritten by the move
  cells.SetCellValue(0, 2, Formula(u"{=TABLE(A1,B1)}", 1, 1, true), -1);
  cells.MoveRange(TXlsCellRange::Create(0, 0, 1, 2), 4, 3, kSame, true);
  EXPECT_TRUE(cells.GetCell(0, 0).IsNull());
  EXPECT_EQ(cells.GetCell(4, 3).InlineNumber(), 1);
  EXPECT_EQ(cells.GetCell(5, 4).InlineNumber(), 2);
  EXPECT_TRUE(cells.GetCell(5, 3).IsNull());
  EXPECT_TRUE(cells.HasRowRecord(4));
  EXPECT_EQ(cells.GetDataTableCells(), std::vector<TCellAddress>{TCellAddress::Create(5, 6)});
  // Whole rows move with their ROW records.
  cells.SetRowHeight(4, 600);
  cells.MoveRange(TXlsCellRange::Create(4, 0, 5, kLastCol), 10, 0, kSame, false);
  EXPECT_EQ(cells.GetCell(10, 3).InlineNumber(), 1);
  EXPECT_EQ(cells.GetRowHeight(10, false), 600);
  EXPECT_EQ(cells.GetDataTableCells(), std::vector<TCellAddress>{TCellAddress::Create(11, 6)});
}

TEST(CellRangeEdits, KeepTogetherOverDeletedRows) {
  struct Case {
    std::vector<int32_t> Levels;  // rows 0.., -1: no ROW record
    int32_t First, Count;
    int32_t Expected;  // level of row First - 1 afterwards
  } cases[] = {{{0, 0, 0, 0, 3, 2, 2, -1}, 5, 3, 0}, {{0, 2, 3, 3}, 2, 2, 2}, {{0, 3, 2, 1}, 2, 2, 1}};
  for (const Case& c : cases) {
    TWorkbookGlobals g;
    TWorkSheet sheet(&g);
    for (size_t r = 0; r < c.Levels.size(); ++r) {
      const int32_t row = static_cast<int32_t>(r);
      sheet.Cells.SetNumber(row, 0, 1, -1);
      if (c.Levels[r] < 0) {
        sheet.Cells.GetRow(row);
        static_cast<TCellAndRowRecordList&>(sheet.Cells.GetRow(row)).SetRowRecord(nullptr);
      } else {
        sheet.Cells.SetKeepTogether(row, row + 1, c.Levels[r], true);
      }
    }
    sheet.Cells.DeleteRange(TXlsCellRange::Create(c.First, 0, c.First + c.Count - 1, kLastCol), 1, 0, kSame);
    EXPECT_EQ(sheet.Cells.GetKeepTogether(c.First - 1), c.Expected) << static_cast<int>(&c - cases);
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// An empty text written into a cell stays a string cell only while the file says empty strings are
// stored; a workbook made after the setting takes it too.
TEST(CellEditing, EmptyStringsKeptWhenTheFileSaysSo) {
  enum class TWhen { Never, BeforeTheFile, AfterTheFile };
  for (const TWhen when : {TWhen::Never, TWhen::BeforeTheFile, TWhen::AfterTheFile}) {
    SCOPED_TRACE(static_cast<int>(when));
    TXlsFile xls;
    if (when == TWhen::BeforeTheFile) xls.SetStoreEmptyStrings(true);
    xls.NewFile();
    if (when == TWhen::AfterTheFile) xls.SetStoreEmptyStrings(true);
    xls.SetCellValueString(1, 1, u"");
    xls.SetCellValue(1, 2, TCellValue::FromString(u""));
    for (const int32_t col : {1, 2}) {
      const TCellValue v = xls.GetCellValue(1, col);
      if (when == TWhen::Never) {
        EXPECT_FALSE(v.HasValue()) << col;
      } else {
        ASSERT_EQ(v.Kind(), TCellValueType::StringValue) << col;
        EXPECT_TRUE(v.AsRichString().Text().empty());
      }
    }
    EXPECT_EQ(xls.ColCountInRow(1), when == TWhen::Never ? 0 : 2);
  }
}

// An array formula or data table entered without a format keeps every cell's own format, and a cell
// that had none takes its position's default (here the column's).
TEST(CellEditing, ArrayFormulasAndDataTablesKeepEachCellsFormat) {
  for (const char16_t* text : {u"{=C1:D2*2}", u"{=TABLE(A5,B5)}"}) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(text));
    TXlsFile xls;
    xls.NewFile();
    TWbFormat f = xls.GetFormat(0);
    f.Format = u"0.0";
    const int32_t a = xls.AddFormat(f);
    f.Format = u"0.00";
    const int32_t b = xls.AddFormat(f);
    f.Format = u"0.000";
    const int32_t column = xls.AddFormat(f);
    xls.SetCellValue(1, 1, TCellValue::FromNumber(1), a);
    xls.SetCellValue(2, 2, TCellValue::FromNumber(2), b);
    xls.SetColFormat(2, column, false);
    xls.SetCellValue(1, 1, Formula(text, 2, 2, true), -1);
    EXPECT_EQ(xls.GetCellFormat(1, 1), a);
    EXPECT_EQ(xls.GetCellFormat(1, 2), column);
    EXPECT_EQ(xls.GetCellFormat(2, 1), 0);
    EXPECT_EQ(xls.GetCellFormat(2, 2), b);
    int32_t xf = -1;
    EXPECT_TRUE(xls.GetCellValueWithXF(2, 2, xf).IsFormula());
  }
}

}  // namespace
}  // namespace workbook
