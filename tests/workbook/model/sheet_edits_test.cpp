// The file object's structural edits (insert modes, copies from this sheet and other workbooks, moves
// with room made, deletes over sheets), the parts of a sheet that follow them, subtotals, panes,
// header sections and the clipboard text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/format_settings.h"
#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/model/cell_range_of.h"
#include "workbook/cells/cell_value.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/styles/cf_public.h"

namespace workbook {
namespace {

using tess_test::U8;

using model_test::R;

// A conditional format rule that makes the font bold where the formula holds.
std::shared_ptr<TConditionalExpressionRule> BoldWhere(const char16_t* formula) {
  auto rule = std::make_shared<TConditionalExpressionRule>(1, false, formula);
  rule->GetFormatDef()->ApplyFontStyle = true;
  rule->GetFormatDef()->FontStyle = TWbFontStyle::Bold;
  return rule;
}

// A custom data validation that stops what the formula refuses.
TDataValidationInfo CustomValidation(const char16_t* formula) {
  TDataValidationInfo info;
  info.Create(TDataValidationDataType::Custom, TDataValidationConditionType::EqualTo, formula, u"", true,
              true, true, true, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  return info;
}

class SheetEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::SetUserFormatSettings(rtl::TFormatSettings::EnUS());
    xls.NewFile();
  }
  void Put(int32_t row, int32_t col, double v) { xls.SetCellValue(row, col, TCellValue::FromNumber(v)); }
  void PutText(int32_t row, int32_t col, const char16_t* s) { xls.SetCellValueString(row, col, s); }
  void PutFormula(int32_t row, int32_t col, const char16_t* f) {
    xls.SetCellValue(row, col,
                     TCellValue::FromFormula(TFormula::Create(f, {}, TFormulaSpan::CreateSingleCell())));
  }
  // "-" for no value; the shown text, or the formula text for a formula.
  std::string At(int32_t row, int32_t col) {
    int32_t xf = -1;
    const TCellValue v = xls.GetCellValueWithXF(row, col, xf);
    if (v.IsFormula()) return U8(v.AsFormula().Text);
    if (!v.HasValue()) return "-";
    return U8(xls.GetStringFromCellOnSheet(xls.GetActiveSheet(), row, col));
  }
  // Column c of rows r1..r2, joined by spaces.
  std::string Column(int32_t c, int32_t r1, int32_t r2) {
    std::string out;
    for (int32_t r = r1; r <= r2; ++r) out += (r > r1 ? " " : "") + At(r, c);
    return out;
  }
  TXlsFile xls;
};

TEST_F(SheetEdits, InsertModesZeroAndTwo) {
  Put(1, 1, 1);
  Put(1, 2, 2);
  Put(2, 1, 3);
  PutFormula(2, 2, u"=A2*2");
  Put(10, 1, 99);
  // Mode 0: three copies from row 10 down, nothing shifted (row 10 is overwritten).
  xls.InsertAndCopyRange(R(1, 1, 2, 2), 10, 1, 3, 0);
  EXPECT_EQ(Column(1, 9, 16), "- 1 3 1 3 1 3 -");
  EXPECT_EQ(Column(2, 10, 15), "2 =A11*2 2 =A13*2 2 =A15*2");
  EXPECT_EQ(xls.GetRowCount(), 15);

  // Mode 2: six whole rows inserted at row 10, the copies in them; what stood there moves down.
  xls.NewFile();
  Put(1, 1, 1);
  Put(2, 1, 3);
  Put(10, 1, 99);
  PutFormula(11, 3, u"=SUM(A10:A10)");
  xls.InsertAndCopyRange(R(1, 1, 2, 2), 10, 1, 3, 2);
  EXPECT_EQ(Column(1, 10, 16), "1 3 1 3 1 3 99");
  EXPECT_EQ(At(17, 3), "=SUM(A16:A16)");
}

TEST_F(SheetEdits, MoveRowsWithRoomMade) {
  for (int32_t r = 1; r <= 12; ++r) Put(r, 1, r);
  PutFormula(1, 3, u"=A5+A2");
  // Rows 5..10 to row 2: six rows go in at 2, the source (now 11..16) moves to 2..7, its rows go.
  xls.MoveRange(R(5, 1, 10, 1), 2, 1, 2);
  EXPECT_EQ(Column(1, 1, 12), "1 5 6 7 8 9 10 2 3 4 11 12");
  EXPECT_EQ(At(1, 3), "=A2+A8");
  // Mode 5 on one block: the cells go right of the room and come back in place.
  xls.NewFile();
  Put(1, 1, 1);
  Put(1, 2, 2);
  Put(1, 3, 3);
  xls.MoveRange(R(1, 3, 1, 3), 1, 1, 5);
  EXPECT_EQ(At(1, 1) + " " + At(1, 2) + " " + At(1, 3) + " " + At(1, 4), "3 1 2 -");
}

TEST_F(SheetEdits, MoveChecks) {
  Put(1, 1, 1);
  struct Case {
    TXlsCellRange range;
    int32_t row, col, mode, error;
  };
  const std::vector<Case> cases = {
      {R(1, 1, 3, 3), 2, 2, 4, 69},        // inside the range, shifting
      {R(1, 1, 3, 3), 1048575, 1, 0, 72},  // pushed past the last row
      {R(1, 1, 1, 3), 1, 16383, 2, 72},    // past the last column
  };
  for (const Case& c : cases)
    EXPECT_EQ(XlsErrorOf([&] { xls.MoveRange(c.range, c.row, c.col, c.mode); }), c.error)
        << c.row << "," << c.col;
  // A destination inside the range without shifting is allowed.
  Put(2, 2, 5);
  xls.MoveRange(R(1, 1, 2, 2), 2, 2, 0);
  EXPECT_EQ(At(3, 3), "5");
  // To its own first cell: nothing, and nothing to recalculate.
  xls.NewFile();
  xls.MoveRange(R(1, 1, 2, 2), 1, 1, 4);
  EXPECT_FALSE(xls.GetRecalcPending());
}

TEST_F(SheetEdits, DeleteOnSheets) {
  Put(1, 1, 1);
  Put(2, 1, 2);
  Put(3, 1, 3);
  xls.DeleteRangeOnSheets(1, 0, R(1, 1, 1, 1), 2, true);  // last before first
  xls.DeleteRangeOnSheets(1, 1, R(1, 1, 1, 1), 7, true);  // no such mode
  EXPECT_EQ(Column(1, 1, 3), "1 2 3");
  xls.DeleteRangeOnSheets(1, 1, R(1, 1, 1, 1), 2, true);
  EXPECT_EQ(Column(1, 1, 3), "2 3 -");
  xls.DeleteRange(R(1, 1, 1, 1), 0);
  EXPECT_EQ(Column(1, 1, 2), "- 3");
}

// Merged ranges, comments, hyperlinks and validations follow inserted and deleted rows and columns.
TEST_F(SheetEdits, RangePartsFollow) {
  xls.MergeCells(5, 2, 6, 3);
  xls.SetComment(8, 4, TRichString::Create(u"note"), u"me");
  THyperLink link = THyperLink::CreateEmpty();
  link.Text = u"https://example.com/";
  xls.AddHyperLink(R(9, 5, 9, 5), link);
  TDataValidationInfo list;
  list.Create(TDataValidationDataType::List, TDataValidationConditionType::EqualTo, u"\"a,b\"", u"", true,
              true, true, true, u"", u"", false, u"", u"", TDataValidationIcon::Stop);
  xls.AddDataValidation(R(2, 6, 20, 6), list);

  xls.InsertAndCopyRange(R(4, 1, 4, 1), 4, 1, 3, 2, 2);  // three rows at row 4
  EXPECT_EQ(xls.GetCellMergedList(1), R(8, 2, 9, 3));
  EXPECT_EQ(U8(xls.GetCommentTextAt(11, 4).Text()), "note");
  EXPECT_EQ(U8(xls.GetCommentTextAt(8, 4).Text()), "");
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(12, 5, 12, 5));
  EXPECT_EQ(xls.GetDataValidationRanges(1), std::vector<TXlsCellRange>{R(2, 6, 23, 6)});

  xls.DeleteRange(R(1, 5, 1, 5), 3);  // column E: the link goes, the validation moves left
  EXPECT_EQ(xls.GetHyperLinkCount(), 0);
  EXPECT_EQ(xls.GetDataValidationRanges(1), std::vector<TXlsCellRange>{R(2, 5, 23, 5)});
  xls.DeleteRange(R(1, 5, 1, 5), 3);  // and then the validation's only column
  EXPECT_EQ(xls.GetDataValidationCount(), 0);
}

TEST_F(SheetEdits, CopyFromAnotherWorkbookAddsEachFormatOnce) {
  TXlsFile other;
  other.NewFile();
  TWbFormat red = other.GetFormat(0);
  red.Font.Style = TWbFontStyle::Bold | TWbFontStyle::Italic;
  red.Format = u"0.000";
  const int32_t xf = other.AddFormat(red);
  for (int32_t r = 1; r <= 4; ++r)
    for (int32_t c = 1; c <= 3; ++c) other.SetCellValue(r, c, TCellValue::FromNumber(r * 10 + c), xf);
  other.SetCellValueString(2, 2, u"text");
  other.MergeCells(3, 1, 3, 2);

  const int32_t before = xls.GetFormatCount();
  xls.InsertAndCopyRange(R(1, 1, 4, 3), 6, 2, 1, 0, 0, &other, 1);
  EXPECT_EQ(xls.GetFormatCount(), before + 1);
  EXPECT_EQ(At(6, 2), "11.000");
  EXPECT_EQ(At(7, 3), "text");
  EXPECT_EQ(At(9, 4), "43.000");
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(9, 4)).Format, u"0.000");
  EXPECT_EQ(xls.GetCellMergedList(1), R(8, 2, 8, 3));
  // The source sheet is checked.
  EXPECT_EQ(CoreErrorOf([&] { xls.InsertAndCopyRange(R(1, 1, 1, 1), 1, 1, 1, 0, 0, &other, 2); }), 5);
}

TEST_F(SheetEdits, CloneSharesTheWorkbook) {
  std::unique_ptr<TXlsFile> clone = xls.CloneSharingData();
  clone->SetCellValueString(3, 3, u"shared");
  EXPECT_EQ(At(3, 3), "shared");
  xls.NewFile();  // the clone keeps the workbook it shares
  EXPECT_EQ(U8(clone->GetStringFromCellOnSheet(1, 3, 3)), "shared");
}

// The whole sheet from another workbook: its conditional formats replace this sheet's, and show on the
// copied cells.
TEST_F(SheetEdits, WholeSheetFromAnotherWorkbookTakesItsConditionalFormats) {
  TXlsFile other;
  other.NewFile();
  for (int32_t r = 1; r <= 5; ++r) other.SetCellValue(r, 1, TCellValue::FromNumber(r));
  other.AddConditionalFormat(TConditionalFormat::Create({R(1, 2, 5, 2)}, {BoldWhere(u"=XFD1>3")}, false));
  xls.AddConditionalFormat(TConditionalFormat::Create({R(1, 4, 1, 4)}, {BoldWhere(u"=TRUE")}, false));

  xls.InsertAndCopyRange(R(1, 1, WbConsts::MaxRowCount, WbConsts::MaxColumnCount), 1, 1, 1, 0, 0, &other, 1);
  ASSERT_EQ(xls.GetConditionalFormatCount(), 1);
  EXPECT_EQ(xls.GetConditionalFormat(1).Ranges, std::vector<TXlsCellRange>{R(1, 2, 5, 2)});
  const TWbFormat base = xls.GetDefaultFormat();
  EXPECT_EQ(xls.GetCellConditionalFormat(base, 5, 2, false).Font.Style & TWbFontStyle::Bold,
            TWbFontStyle::Bold);
  EXPECT_TRUE(xls.GetCellConditionalFormat(base, 3, 2, false).IsNull());
}

// The whole sheet from another workbook (made here, or read from xlsx and xls): its data validations
// replace this sheet's with their rules and ranges, a relative formula still seen from its own cells.
TEST_F(SheetEdits, WholeSheetFromAnotherWorkbookTakesItsValidations) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/";
  for (const char* name : {"", "features.xlsx", "features.xls"}) {
    SCOPED_TRACE(name);
    xls.NewFile();
    const TDataValidationInfo info = CustomValidation(u"=A2>0");
    xls.AddDataValidation(R(1, 4, 3, 4), info);
    TXlsFile other;
    if (*name) {
      other.Open(dir + name);
    } else {
      other.NewFile();
      other.AddDataValidation(R(2, 2, 5, 2), info);
      other.AddDataValidation(R(8, 3, 9, 3), info);
    }
    other.SetActiveSheet(1);
    ASSERT_GT(other.GetDataValidationCount(), 0);

    xls.InsertAndCopyRange(R(1, 1, WbConsts::MaxRowCount, WbConsts::MaxColumnCount), 1, 1, 1, 0, 0, &other,
                           1);
    TXlsCellRange where;
    EXPECT_EQ(xls.GetDataValidation(2, 4, where).ValidationType, TDataValidationDataType::AnyValue);
    ASSERT_EQ(xls.GetDataValidationCount(), other.GetDataValidationCount());
    for (int32_t i = 1; i <= other.GetDataValidationCount(); ++i) {
      const std::vector<TXlsCellRange> ranges = other.GetDataValidationRanges(i);
      for (const TXlsCellRange& r : ranges) {
        const TDataValidationInfo want = other.GetDataValidation(r.Top, r.Left, where);
        const TDataValidationInfo got = xls.GetDataValidation(r.Top, r.Left, where);
        EXPECT_EQ(got.ValidationType, want.ValidationType) << i;
        EXPECT_EQ(U8(got.FirstFormula), U8(want.FirstFormula)) << i;
        EXPECT_EQ(U8(got.SecondFormula), U8(want.SecondFormula)) << i;
      }
      EXPECT_EQ(xls.GetDataValidationRanges(i), ranges) << i;
    }
  }
}

// A block from another workbook takes the notes with their boxes, the hyperlinks wholly inside it and
// its autofilter, all moved with the cells; what lands past the sheet's last row or column is cut.
TEST_F(SheetEdits, CopyFromAnotherWorkbookTakesNotesLinksAndTheFilter) {
  TXlsFile other;
  other.NewFile();
  for (int32_t r = 2; r <= 4; ++r)
    for (int32_t c = 2; c <= 3; ++c) other.SetCellValue(r, c, TCellValue::FromNumber(r * 10 + c));
  other.SetComment(2, 2, TRichString::Create(u"note"), u"Ann");
  THyperLink link = THyperLink::CreateEmpty();
  link.Text = u"https://example.com/";
  other.AddHyperLink(R(3, 2, 3, 3), link);
  other.AddHyperLink(R(1, 1, 1, 1), link);  // outside the block
  other.SetAutoFilter(2, 2, 2, 3);
  const ICommentProperties box = other.GetCommentPropertiesAt(2, 2);
  ASSERT_NE(box, nullptr);

  xls.InsertAndCopyRange(R(2, 2, 4, 3), 10, 5, 1, 0, 0, &other, 1);
  EXPECT_EQ(Column(6, 10, 12), "23 33 43");
  EXPECT_EQ(U8(xls.GetCommentTextAt(10, 5).Text()), "note");
  const ICommentProperties moved = xls.GetCommentPropertiesAt(10, 5);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(moved->Anchor.Row1, box->Anchor.Row1 + 8);
  EXPECT_EQ(moved->Anchor.Row2, box->Anchor.Row2 + 8);
  EXPECT_EQ(moved->Anchor.Col1, box->Anchor.Col1 + 3);
  EXPECT_EQ(moved->Anchor.Col2, box->Anchor.Col2 + 3);
  ASSERT_EQ(xls.GetHyperLinkCount(), 1);
  EXPECT_EQ(xls.GetHyperLinkCellRange(1), R(11, 5, 11, 6));
  EXPECT_EQ(xls.GetAutoFilterRange(), R(10, 5, 10, 6));

  // At the last row but one and the last column: one row and one column of the block fit, the link
  // (a row down and two columns wide) does not; the sheet's own autofilter stays.
  const int32_t lastRow = WbConsts::MaxRowCount, lastCol = WbConsts::MaxColumnCount;
  xls.InsertAndCopyRange(R(2, 2, 4, 3), lastRow - 1, lastCol, 1, 0, 0, &other, 1);
  EXPECT_EQ(At(lastRow - 1, lastCol), "22");
  EXPECT_EQ(At(lastRow, lastCol), "32");
  EXPECT_EQ(xls.GetHyperLinkCount(), 1);
  EXPECT_EQ(xls.GetAutoFilterRange(), R(10, 5, 10, 6));
}

// Whole rows from another workbook come with their height, options, format (added here) and
// keep-together level.
TEST_F(SheetEdits, WholeRowsFromAnotherWorkbookTakeTheirSettings) {
  TXlsFile other;
  other.NewFile();
  TWbFormat format = other.GetFormat(0);
  format.Format = u"0.0000";
  const int32_t xf = other.AddFormat(format);
  other.SetCellValue(2, 1, TCellValue::FromNumber(1));
  other.SetRowHeight(2, 600);
  other.SetRowFormat(2, xf, false);
  other.KeepRowsTogether(2, 2, 3, true);

  xls.InsertAndCopyRange(R(2, 1, 2, 1), 5, 1, 1, 2, 0, &other, 1);
  EXPECT_EQ(xls.GetRowHeight(5), 600);
  EXPECT_EQ(xls.GetRowOptions(5), other.GetRowOptions(2));
  ASSERT_GE(xls.GetRowFormat(5), 0);
  EXPECT_EQ(xls.GetFormat(xls.GetRowFormat(5)).Format, u"0.0000");
  EXPECT_EQ(xls.GetKeepRowsTogether(5), 3);
  EXPECT_EQ(At(5, 1), "1");  // the cell keeps its own format
}

// An insert mode outside 0-5 does nothing, with or without a source.
TEST_F(SheetEdits, AnInsertModeOutsideTheListChangesNothing) {
  Put(1, 1, 5);
  TXlsFile other;
  other.NewFile();
  other.SetCellValue(1, 1, TCellValue::FromNumber(6));
  xls.InsertAndCopyRange(R(1, 1, 1, 1), 3, 1, 2, 6);
  xls.InsertAndCopyRange(R(1, 1, 1, 1), 4, 1, 1, 7, 0, &other, 1);
  EXPECT_EQ(Column(1, 1, 6), "5 - - - - -");
}

// The whole sheet from another workbook: a conditional format or data validation whose formula names a
// sheet this workbook lacks comes along with #REF! for it, as a cell formula would; the others as they
// are. Nothing is left out.
TEST_F(SheetEdits, WholeSheetRulesNamingAMissingSheetKeepARefError) {
  TXlsFile other;
  other.NewFile(2);
  other.AddConditionalFormat(
      TConditionalFormat::Create({R(1, 1, 2, 1)}, {BoldWhere(u"=Sheet2!A1>0")}, false));
  other.AddConditionalFormat(TConditionalFormat::Create({R(1, 2, 2, 2)}, {BoldWhere(u"=A1>0")}, false));
  other.AddDataValidation(R(1, 3, 2, 3), CustomValidation(u"=Sheet2!A1>0"));
  other.AddDataValidation(R(1, 4, 2, 4), CustomValidation(u"=A1>0"));
  std::vector<std::u16string> traces;
  SetErrorTraceHandler([&](void*, const TVadiDazErrorInfo& e) { traces.push_back(e.Message); }, nullptr);
  try {
    xls.InsertAndCopyRange(R(1, 1, WbConsts::MaxRowCount, WbConsts::MaxColumnCount), 1, 1, 1, 0, 0, &other,
                           1);
  } catch (...) {
    SetErrorTraceHandler(nullptr, nullptr);
    throw;
  }
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(xls.GetSheetCount(), 1);
  ASSERT_EQ(xls.GetConditionalFormatCount(), 2);
  EXPECT_EQ(xls.GetConditionalFormat(1).Ranges, std::vector<TXlsCellRange>{R(1, 1, 2, 1)});
  EXPECT_EQ(xls.GetConditionalFormat(2).Ranges, std::vector<TXlsCellRange>{R(1, 2, 2, 2)});
  const auto formula = [&](int32_t i) {
    return U8(
        static_cast<const TConditionalExpressionRule&>(*xls.GetConditionalFormat(i).Rules[0]).GetFormula());
  };
  EXPECT_EQ(formula(1), "=#REF!>0");
  EXPECT_EQ(formula(2), "=A1>0");
  ASSERT_EQ(xls.GetDataValidationCount(), 2);
  EXPECT_EQ(xls.GetDataValidationRanges(1), std::vector<TXlsCellRange>{R(1, 3, 2, 3)});
  EXPECT_EQ(U8(xls.GetDataValidationInfo(1).FirstFormula), "=#REF!>0");
  EXPECT_EQ(xls.GetDataValidationRanges(2), std::vector<TXlsCellRange>{R(1, 4, 2, 4)});
  EXPECT_EQ(U8(xls.GetDataValidationInfo(2).FirstFormula), "=A1>0");
  EXPECT_TRUE(traces.empty()) << U8(traces.front());
}

// Rows 2-6 of column A hold A, A, B, B, B; column C the amounts.
TEST_F(SheetEdits, SubtotalGroupsAndGrandTotal) {
  PutText(1, 1, u"Key");
  const char16_t* keys[] = {u"A", u"A", u"B", u"B", u"B"};
  for (int32_t i = 0; i < 5; ++i) {
    PutText(2 + i, 1, keys[i]);
    Put(2 + i, 3, i + 1);
  }
  xls.Subtotal(R(2, 1, 6, 3), 1, 9, {3}, u"Grand Total");
  EXPECT_EQ(Column(1, 2, 9), "A A A Total B B B B Total Grand Total");
  EXPECT_EQ(At(4, 3), "=SUBTOTAL(9, C2:C3)");
  EXPECT_EQ(At(8, 3), "=SUBTOTAL(9, C5:C7)");
  EXPECT_EQ(At(9, 3), "=SUBTOTAL(9, C2:C8)");
  EXPECT_EQ(xls.GetFormat(xls.GetCellFormat(4, 1)).Font.Style & TWbFontStyle::Bold, TWbFontStyle::Bold);
  const std::vector<int32_t> levels = {0, 2, 2, 1, 2, 2, 2, 1, 0};
  for (int32_t r = 1; r <= 9; ++r)
    EXPECT_EQ(xls.GetRowOutlineLevel(r), levels[static_cast<size_t>(r - 1)]) << r;
}

TEST_F(SheetEdits, SubtotalStopsAtAnEmptyGroupCell) {
  PutText(1, 1, u"A");
  PutText(2, 1, u"A");
  Put(4, 1, 7);  // row 3 empty
  int32_t captions = 0;
  TXlsFile::TSubtotalCallbacks callbacks;
  callbacks.Caption = [&](int32_t row, int32_t col, const TCellValue&, const std::u16string& text) {
    ++captions;
    return u"<" + text + u"@" + rtl::Utf8ToUtf16(std::to_string(row) + "," + std::to_string(col)) + u">";
  };
  xls.Subtotal(R(1, 1, 4, 2), 1, 101, {2}, u"All", callbacks);
  EXPECT_EQ(Column(1, 1, 6), "A A <A@2,1> All - 7");
  EXPECT_EQ(captions, 1);
  EXPECT_EQ(At(4, 2), "=SUBTOTAL(101, B1:B3)");
}

TEST_F(SheetEdits, PanesAndEngines) {
  EXPECT_EQ(xls.GetFrozenPanes(), TCellAddress::Create(1, 1));
  xls.FreezePanes(TCellAddress::Create(3, 2));
  EXPECT_EQ(xls.GetFrozenPanes(), TCellAddress::Create(3, 2));
  EXPECT_EQ(xls.GetSplitWindow(), TSheetPoint{});
  xls.FreezePanes(TCellAddress::Clear());
  EXPECT_EQ(xls.GetFrozenPanes(), TCellAddress::Create(1, 1));
  EXPECT_EQ(CoreErrorOf([&] { xls.ScrollWindow(3, 0, 1); }), 3);
  EXPECT_THROW(xls.Sort(R(1, 1, 2, 2), true, {1}), EVadiDazException);
  EXPECT_EQ(CoreErrorOf([&] { xls.Sort(R(1, 1, 2, 2), true, {0}); }), 4);
  EXPECT_EQ(CoreErrorOf([&] { xls.AutoPageBreaks(101, 100); }), 5);
  TXlsFile closed;
  EXPECT_EQ(
      CoreErrorOf([&] { closed.Find(TCellValue::FromNumber(1), R(1, 1, 1, 1), TCellAddress::Create(1, 1)); }),
      2);
}

TEST(HeaderSections, Split) {
  struct Case {
    const char16_t* text;
    const char* left;
    const char* centre;
    const char* right;
  };
  const std::vector<Case> cases = {
      {u"plain", "", "plain", ""},
      {u"&Ronly", "", "", "only"},
      {u"&Rr&Ll&Cc", "l", "c", "r"},
      {u"&Lleft &P&Cmid", "left &P", "mid", ""},
      {u"", "", "", ""},
  };
  for (const Case& c : cases) {
    std::u16string l = u"x", m = u"x", r = u"x";
    TXlsFile::SplitPageHeaderOrFooter(c.text, l, m, r);
    EXPECT_EQ(U8(l) + "|" + U8(m) + "|" + U8(r), std::string(c.left) + "|" + c.centre + "|" + c.right)
        << U8(c.text);
  }
}

TEST_F(SheetEdits, ClipboardText) {
  xls.PasteFromTextClipboardFormat(2, 2, 0, u"1\t=2+2\r\nx\t\"a\tb\"");
  EXPECT_EQ(At(2, 2) + "|" + At(2, 3) + "|" + At(3, 2) + "|" + At(3, 3), "1|=2+2|x|a\tb");
  std::vector<uint8_t> out;
  xls.CopyToClipboardFormat(0, R(2, 2, 3, 3), out);
  std::u16string text;
  for (size_t i = 0; i + 1 < out.size(); i += 2) text += static_cast<char16_t>(out[i] | (out[i + 1] << 8));
  EXPECT_EQ(U8(text), "1\t=2+2\r\nx\t\"a\tb\"\r\n");
  EXPECT_THROW(xls.CopyToClipboardFormat(1, R(1, 1, 1, 1), out), EVadiDazException);
}

}  // namespace
}  // namespace workbook
