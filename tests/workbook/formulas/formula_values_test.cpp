/*
 * Checks conversions between workbook values and texts: cell and formula values to strings,
 * numbers or scalars, keywords to tags, range texts to bounds, and xlsx formula texts to token
 * lists. Tests that look up sheet names first fill a FakeWorkbook, whose sheet order fixes the
 * numbers expected. In the last test its Tolerant switch decides whether an unreadable formula
 * throws or gives null, and an error trace handler collects the cell that was reported.
 */
#include "workbook/cells/formula_values.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/rtl/unicode.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "workbook/cells/keywords.h"
#include "workbook/formulas/range_reference.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

TEST(FormulaValues, TextsAndSerials) {
  EXPECT_EQ(CellValueToString(TCellValue::Empty()), u"");
  EXPECT_EQ(CellValueToString(TCellValue::FromBoolean(true)), u"TRUE");
  EXPECT_EQ(CellValueToString(TCellValue::FromNumber(2.5)), u"2.5");
  const TCellValue date = TCellValue::FromDateTime(2.0);  // 1900-01-01
  // The date serial 2.0 becomes the number 1.0: for this date the two scales are one apart.
  const TCellValue asNumber = CellValueDateToNumber(date, false);
  ASSERT_TRUE(asNumber.IsNumber());
  EXPECT_EQ(asNumber.AsNumber(), 1.0);
  const TCellValue formula = TCellValue::FromFormula(
      TFormula::Create(u"=A1", TSingleFormulaValue::FromDateTime(2.0), TFormulaSpan::CreateSingleCell()));
  // Only a plain date cell is turned into a number here; a formula whose result is a date comes
  // back still as a date.
  EXPECT_TRUE(CellValueDateToNumber(formula, false).IsDateTime());
  auto array = NewFormulaValueArray(2, 3);
  (*array)[0][0] = TSingleFormulaValue::FromNumber(7);
  // An array gives its top left element, the only one filled above, and a missing argument counts
  // as 0.
  EXPECT_EQ(FormulaValueToScalar(TFormulaValue::FromArray(array), false).AsNumber(), 7.0);
  EXPECT_EQ(FormulaValueToScalar(TFormulaValue::MissingArg(), false).AsNumber(), 0.0);
  // The mask 255 makes a cycle of 256: 255 - 256 = -1 and -129 + 256 = 127, while 127 needs no
  // wrap.
  EXPECT_EQ(WrapSignedOffset(255, 255), -1);
  EXPECT_EQ(WrapSignedOffset(-129, 255), 127);
  EXPECT_EQ(WrapSignedOffset(127, 255), 127);
}

TEST(Keywords, TagsAndBooleans) {
  EXPECT_EQ(StructRefItemTag(u"#this row"), 55);
  // Lookups depend on case and 0 means no match. The spelling that counts differs by table: lower
  // case here, mixed case for the built-in name below.
  EXPECT_EQ(StructRefItemTag(u"#This Row"), 0);
  EXPECT_EQ(BuiltInNameTag(u"_xlnm.Print_Area"), 70);
  EXPECT_EQ(BuiltInNameTag(u"_xlnm.print_area"), 0);
  EXPECT_EQ(HtmlFontAttributeTag(u"color"), 99);
  EXPECT_EQ(CssPropertyTag(u"color"), 99);
  EXPECT_EQ(CssFontSizeTag(u"Small"), 0);
  EXPECT_EQ(CssFontSizeTag(u"small"), HtmlElementTag(u"small"));
  EXPECT_EQ(CssFontStyleTag(u"normal"), CssFontWeightTag(u"normal"));
  EXPECT_EQ(HtmlElementTag(u"/b"), 34);
  EXPECT_NE(HtmlColorNameTag(u"red"), HtmlColorNameTag(u"blue"));
  EXPECT_TRUE(ParseXmlBoolean(u"1"));
  EXPECT_TRUE(ParseXmlBoolean(u"on"));
  EXPECT_FALSE(ParseXmlBoolean(u"off"));
  for (const char16_t* bad : {u" true", u"TRUE", u""}) {
    try {
      ParseXmlBoolean(bad);
      ADD_FAILURE() << "no error";
    } catch (const EVadiDazCoreException& e) {
      EXPECT_EQ(e.ErrorCode(), 1);
    }
  }
}

TEST(RangeReferences, Texts) {
  FakeWorkbook wb;
  wb.Sheets = {u"Sheet1", u"Sheet2", u"My Sheet", u"Sheet3"};
  // Sheets count from 1 in list order, so Sheet3 is 4. Reversed ends are sorted and the open
  // direction is filled: C:A becomes columns 1 to 3 over rows 1 to 1048576.
  struct Case {
    const char16_t* text;
    int32_t sheet1, sheet2, row1, col1, row2, col2;
  } cases[] = {
      {u"A1:B2", -1, -1, 1, 1, 2, 2},       {u"B2", -1, -1, 2, 2, 2, 2},
      {u"C:A", -1, -1, 1, 1, 1048576, 3},   {u"5:3", -1, -1, 3, 1, 5, 16384},
      {u"$A:$B", -1, -1, 1, 1, 1048576, 2}, {u"Sheet2!A1:B2", 2, 2, 1, 1, 2, 2},
      {u"'My Sheet'!A1", 3, 3, 1, 1, 1, 1}, {u"Sheet1:Sheet3!A1", 1, 4, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    TRangeReference r;
    ASSERT_TRUE(TryParseRangeReference(&wb, c.text, -1, r)) << rtl::Utf16ToUtf8(c.text);
    EXPECT_EQ(r.FirstSheet, c.sheet1);
    EXPECT_EQ(r.LastSheet, c.sheet2);
    EXPECT_EQ(r.FirstRow, c.row1);
    EXPECT_EQ(r.FirstCol, c.col1);
    EXPECT_EQ(r.LastRow, c.row2);
    EXPECT_EQ(r.LastCol, c.col2);
  }
  for (const char16_t* bad : {u"Sheet1!", u"A1:B2:C3", u"Nope!A1", u"[Book2.xlsx]Sheet1!A1", u"'"}) {
    TRangeReference r;
    EXPECT_FALSE(TryParseRangeReference(&wb, bad, -1, r)) << rtl::Utf16ToUtf8(bad);
  }
  TRangeReference r;
  // Without a workbook the sheet name cannot be looked up, so the text is refused.
  EXPECT_FALSE(TryParseRangeReference(nullptr, u"Sheet1!A1", -1, r));
  EXPECT_THROW(ParseRangeReference(&wb, u"A1:B2:C3", -1), EVadiDazCoreException);
  // With R1C1 notation on, R2:R5 means rows 2 to 5 over the full width, not cells of column R.
  ASSERT_TRUE(TryParseRangeReferenceEx(&wb, u"R2:R5", -1, true, 1, 1, r));
  EXPECT_EQ(r.FirstRow, 2);
  EXPECT_EQ(r.LastRow, 5);
  EXPECT_EQ(r.FirstCol, 1);
  EXPECT_EQ(r.LastCol, 16384);
}

TEST(XlsxFormulaRoad, AnUnreadableFormulaKeepsTheCellWhenLoadingIsTolerant) {
  FakeWorkbook wb;
  std::vector<std::u16string> cells;
  // The lambda captures nothing and reaches cells through the context pointer. The kind is
  // compared first because the cast is valid only for that type of error info.
  SetErrorTraceHandler(
      [](void* context, const TVadiDazErrorInfo& info) {
        if (info.ErrorKind == TRecoveryInvalidFormulaTokens::Kind)
          static_cast<std::vector<std::u16string>*>(context)->push_back(
              static_cast<const TRecoveryInvalidFormulaTokens&>(info).Cell);
      },
      &cells);
  EXPECT_THROW(ConvertXlsxCellFormula(wb, 1, u"1 2", 4, 1, false, nullptr), EVadiDazCoreException);
  wb.Tolerant = true;
  EXPECT_EQ(ConvertXlsxCellFormula(wb, 1, u"1 2", 4, 1, false, nullptr), nullptr);
  std::unique_ptr<TParsedTokenList> ok(ConvertXlsxCellFormula(wb, 1, u"=A1", 4, 1, true, nullptr).release());
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->Count(), 1);
  SetErrorTraceHandler(nullptr, nullptr);
  ASSERT_EQ(cells.size(), 1u);
  // Row 4 and column 1 count from zero, hence B5. The three conversions together leave this one
  // report.
  EXPECT_EQ(cells[0], u"Sheet1!B5");
}
