// Structural edits that do not fit on the sheet: the error comes before anything moves, so the
// sheet reads as it did before the edit.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/cells/cell_value.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

constexpr int32_t kRefusedEditsRows = 1048576, kRefusedEditsCols = 16384;

using model_test::R;

void PutFormula(TXlsFile& xls, int32_t row, int32_t col, const char16_t* text) {
  xls.SetCellValue(row, col,
                   TCellValue::FromFormula(TFormula::Create(text, {}, TFormulaSpan::CreateSingleCell())));
}

// What an edit could change: every stored cell (value or formula text, and format), the column
// settings, the rows' records and the page breaks.
std::string State(TXlsFile& xls) {
  std::string out = "rows " + std::to_string(xls.GetRowCount()) + "\n";
  std::vector<int32_t> rows;
  for (int32_t r = 1; r <= 12; ++r) rows.push_back(r);
  for (int32_t r = kRefusedEditsRows - 3; r <= kRefusedEditsRows; ++r) rows.push_back(r);
  for (const int32_t r : rows) {
    out += "row " + std::to_string(r) + " h" + std::to_string(xls.GetRowHeight(r)) + " o" +
           std::to_string(xls.GetRowOptions(r)) + ":";
    for (int32_t i = 1; i <= xls.ColCountInRow(r); ++i) {
      const int32_t c = xls.ColFromIndex(r, i);
      int32_t xf = -1;
      const TCellValue v = xls.GetCellValueWithXF(r, c, xf);
      out += " " + std::to_string(c) + "=" +
             (v.IsFormula() ? rtl::Utf16ToUtf8(v.AsFormula().Text)
                            : rtl::Utf16ToUtf8(xls.GetStringFromCellOnSheet(xls.GetActiveSheet(), r, c))) +
             "/" + std::to_string(xf);
    }
    out += "\n";
  }
  out += "cols " + std::to_string(xls.GetColInfoColCount()) + ":";
  for (const int32_t c : {1, 2, 3, 4, kRefusedEditsCols - 1, kRefusedEditsCols})
    out += " " + std::to_string(xls.GetColWidth(c)) + "/" + std::to_string(xls.GetColFormat(c));
  out +=
      "\nbreaks " + std::to_string(xls.GetHPageBreakCount()) + " " + std::to_string(xls.GetVPageBreakCount());
  out += "\nmerged " + std::to_string(xls.GetCellMergedListCount()) + "\ncomments";
  for (const int32_t r : rows)
    for (int32_t i = 1; r <= xls.GetCommentRowCount() && i <= xls.GetCommentCountInRow(r); ++i)
      out += " " + std::to_string(r) + ":" + std::to_string(xls.GetCommentCol(r, i));
  return out + "\n";
}

struct TRefusedCase {
  const char* What;
  std::function<void(TXlsFile&)> Fill;
  std::function<void(TXlsFile&)> Edit;
  int32_t Error;
};

TEST(RefusedEdits, LeaveTheSheetAsItWas) {
  rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
  const TRefusedCase cases[] = {
      {"whole columns push a cell off, column settings and a break beside",
       [](TXlsFile& x) {
         x.SetColWidth(2, 4000);
         x.SetColFormat(3, 1, false);
         x.InsertVPageBreak(3);
         x.SetCellValue(1, 2, TCellValue::FromNumber(1));
         PutFormula(x, 2, 1, u"=B1");
         x.SetCellValue(1, kRefusedEditsCols, TCellValue::FromNumber(3));
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 2, 1, 2), 1, 2, 1, 3, 0); }, 50},
      {"a whole row pushes the last row off",
       [](TXlsFile& x) {
         x.SetCellValue(2, 1, TCellValue::FromNumber(1));
         PutFormula(x, 1, 2, u"=A2");
         x.SetCellValue(kRefusedEditsRows, 1, TCellValue::FromNumber(5));
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(2, 1, 2, 1), 2, 1, 1, 2, 2); }, 49},
      {"cells shifted right push the last column off in a later row",
       [](TXlsFile& x) {
         x.SetCellValue(1, 1, TCellValue::FromNumber(1));
         PutFormula(x, 1, 3, u"=A1+A2");
         x.SetCellValue(2, 1, TCellValue::FromNumber(2));
         x.SetCellValue(2, kRefusedEditsCols, TCellValue::FromNumber(3));
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 1, 2, 1), 1, 1, 1, 5, 2); }, 50},
      {"a note on the last row, below every cell",
       [](TXlsFile& x) {
         x.SetCellValue(2, 1, TCellValue::FromNumber(1));
         PutFormula(x, 1, 2, u"=A2");
         x.SetCommentText(kRefusedEditsRows, 3, u"last", u"me");
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(2, 1, 2, 1), 2, 1, 1, 2, 2); }, 49},
      {"a row record on the last row, with row settings and a page break above",
       [](TXlsFile& x) {
         x.SetCellValue(3, 1, TCellValue::FromNumber(1));
         PutFormula(x, 1, 2, u"=A3");
         x.SetRowHeight(4, 600);
         x.InsertHPageBreak(5);
         x.SetRowHeight(kRefusedEditsRows, 500);
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 1, 1, 1), 2, 1, 2, 2, 0); }, 49},
      {"copies of cells shifted down that would land past the last column",
       [](TXlsFile& x) {
         x.SetCellValue(1, 1, TCellValue::FromNumber(1));
         x.SetCellValue(1, 3, TCellValue::FromNumber(3));
         x.SetCellValue(1, kRefusedEditsCols - 1, TCellValue::FromNumber(4));
         x.SetCellValue(2, kRefusedEditsCols - 1, TCellValue::FromNumber(5));
         PutFormula(x, 3, kRefusedEditsCols, u"=XFC2");
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(1, 1, 1, 3), 1, kRefusedEditsCols - 1, 1, 4, 0); }, 50},
      {"cells shifted down in one column push its last cell off",
       [](TXlsFile& x) {
         x.SetCellValue(1, 2, TCellValue::FromNumber(1));
         x.SetCellValue(2, 2, TCellValue::FromNumber(2));
         PutFormula(x, 1, 1, u"=B2");
         x.MergeCells(3, 2, 4, 3);
         x.SetCellValue(kRefusedEditsRows, 2, TCellValue::FromNumber(3));
       },
       [](TXlsFile& x) { x.InsertAndCopyRange(R(2, 2, 2, 2), 2, 2, 1, 4, 2); }, 49},
  };
  for (const TRefusedCase& c : cases) {
    SCOPED_TRACE(c.What);
    TXlsFile xls;
    xls.NewFile();
    c.Fill(xls);
    const std::string before = State(xls);
    EXPECT_EQ(XlsErrorOf([&] { c.Edit(xls); }), c.Error);
    EXPECT_EQ(State(xls), before);
  }
}

}  // namespace
}  // namespace workbook
