// What-if tables and formula options of xlsx cells, read from data_tables.xlsx
// (tests/fixtures/xlsx/make_data_tables.py): each table's first cell holds the table's formula with its
// TABLE record, the table's other cells point to it with their own cached values, and "ca", "aca" and
// "bx" reach the formula records.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/cells/cell_list.h"
#include "workbook/formulas/formula_records.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

TXlsFile& Tables() {
  static const std::unique_ptr<TXlsFile> xls = [] {
    auto f = std::make_unique<TXlsFile>();
    f->Open(xlsxtest::FixturePath("data_tables.xlsx"));
    return f;
  }();
  return *xls;
}

const TFormulaRecord* FormulaAt(int32_t row, int32_t col) {  // 1-based
  TCellAndRowRecordList* cells = TXlsFileInternals::GetSheet(Tables(), 1).Cells.CellRow(row - 1);
  int32_t index = -1;
  if (!cells || !cells->FindCol(col - 1, index)) return nullptr;
  return dynamic_cast<const TFormulaRecord*>(cells->At(index).FormulaRecord());
}

TEST(XlsxDataTables, EveryCellOfATableShowsItsFormulaWithItsCachedValue) {
  TXlsFile& xls = Tables();
  xls.SetActiveSheet(1);
  struct Case {
    int32_t Row, Col;
    const char16_t* Text;
    double Value;
  };
  const Case cases[] = {
      {3, 4, u"{=TABLE(,A1)}", 10},    {4, 4, u"{=TABLE(,A1)}", 20},  {5, 4, u"{=TABLE(,A1)}", 30},
      {9, 7, u"{=TABLE(A1,A8)}", 4},   {9, 8, u"{=TABLE(A1,A8)}", 8}, {10, 7, u"{=TABLE(A1,A8)}", 5},
      {10, 8, u"{=TABLE(A1,A8)}", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col));
    const TCellValue v = xls.GetCellValue(c.Row, c.Col);
    ASSERT_TRUE(v.IsFormula());
    EXPECT_EQ(v.AsFormula().Text, c.Text);
    EXPECT_EQ(v.AsFormula().Result.AsNumber(), c.Value);
  }
  // The table's first cell holds the table; its span covers the table.
  const TFormulaSpan span = xls.GetCellValue(9, 7).AsFormula().Span;
  EXPECT_EQ(span.GetRowSpan(), 2);
  EXPECT_EQ(span.GetColSpan(), 2);
}

TEST(XlsxDataTables, TableRecordsCarryTheirRangeInputsAndOptions) {
  struct Case {
    int32_t Row, Col;  // the first cell, 1-based
    int32_t Options;
    int32_t FirstRow, FirstCol, LastRow, LastCol;  // 0-based
    int32_t Row1, Col1, Row2, Col2;
  };
  const Case cases[] = {
      // a column input: no flags
      {3, 4, 0x00, 2, 3, 4, 3, 0, 0, -1, -1},
      // two inputs, always calculated: 0x01 | 0x04 | 0x08
      {9, 7, 0x0D, 8, 6, 9, 7, 0, 0, 7, 0},
      // a row input whose cell was deleted: 0x04 | 0x10, no input cell
      {2, 11, 0x14, 1, 10, 1, 11, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Row) + "," + std::to_string(c.Col));
    const TFormulaRecord* f = FormulaAt(c.Row, c.Col);
    ASSERT_NE(f, nullptr);
    const TTableRecord* t = f->TableRecord();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Options, c.Options);
    EXPECT_EQ((std::vector<int32_t>{t->FirstRow, t->FirstCol, t->LastRow, t->LastCol}),
              (std::vector<int32_t>{c.FirstRow, c.FirstCol, c.LastRow, c.LastCol}));
    EXPECT_EQ((std::vector<int32_t>{t->RowInput1, t->ColInput1, t->RowInput2, t->ColInput2}),
              (std::vector<int32_t>{c.Row1, c.Col1, c.Row2, c.Col2}));
    EXPECT_EQ((f->Options & 0x01) != 0, (c.Options & 0x01) != 0) << "ca always calculates the table";
  }
  // The other cells point to the table and hold no TABLE record of their own.
  const TFormulaRecord* member = FormulaAt(10, 8);
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(member->TableRecord(), nullptr);
  EXPECT_EQ(FormulaAt(2, 12)->TableRecord(), nullptr);
}

TEST(XlsxDataTables, CalculateAlwaysArrayCalculateAndBxReachTheRecords) {
  const TFormulaRecord* plain = FormulaAt(12, 2);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Options & 0x01, 0x01);
  EXPECT_EQ(plain->Flags & 4, 4);
  const TFormulaRecord* array = FormulaAt(14, 2);
  ASSERT_NE(array, nullptr);
  ASSERT_NE(array->ArrayRecord(), nullptr);
  EXPECT_EQ(array->ArrayRecord()->Options & 0x01, 0x01);
  EXPECT_EQ(array->Options & 0x01, 0);
  EXPECT_EQ(array->Flags & 4, 0);
  const TFormulaRecord* other = FormulaAt(1, 2);  // =A1*10 says none of them
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Options, 0);
}

// A table whose input cell is no cell cannot be read: its cells keep their values, the problem goes to
// the error trace and the workbook opens.
TEST(XlsxDataTables, ATableWithAnInputThatIsNoCellKeepsItsValues) {
  using xlsxtest::BuildPackage;
  using xlsxtest::Rel;
  using xlsxtest::Rels;
  const std::string main = xlsxtest::kMainNs;
  const std::string r = xlsxtest::kRNs;
  std::vector<int32_t> kinds;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& info) { kinds.push_back(info.ErrorKind); },
                       nullptr);
  TXlsFile xls;
  xls.OpenBytes(BuildPackage({
      {"xl/workbook.xml",
       "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + r +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet",
              "worksheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + main +
           "\"><sheetData><row r=\"1\"><c r=\"A1\"><f t=\"dataTable\" ref=\"A1:A2\" "
           "r1=\"nowhere\"/><v>5</v></c>"
           "</row><row r=\"2\"><c r=\"A2\"><v>6</v></c></row></sheetData></worksheet>"},
  }));
  SetErrorTraceHandler(nullptr, nullptr);
  xls.SetActiveSheet(1);
  EXPECT_EQ(xls.GetCellValue(1, 1), TCellValue::FromNumber(5));
  EXPECT_EQ(xls.GetCellValue(2, 1), TCellValue::FromNumber(6));
  EXPECT_EQ(kinds, std::vector<int32_t>{TRecoveryInvalidFormulaTokens::Kind});
}

}  // namespace
}  // namespace workbook
