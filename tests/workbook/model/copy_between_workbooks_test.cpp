// Formulas copied from another workbook (tests/fixtures/workbook/copy_source.*, made by
// make_copy_source.py) by every road a copy takes: one cell, a range, a sheet copied from the file and a
// sheet inserted as a copy; and the validations, conditional formats and own names of a copied sheet
// (copy_rules_source.*, made by make_copy_rules_source.py). What the formulas name is found in the
// destination by its name; what the destination lacks becomes #REF!. The source is closed before the
// copies are read: nothing of them may stay in the source's tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/model/data_validation_writer.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/table_definition.h"

namespace workbook {
namespace {

std::string CopyBetweenWorkbooksFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

// The formula text of a cell ("" for a cell without formula).
std::string FormulaAt(TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  return v.IsFormula() ? rtl::Utf16ToUtf8(v.AsFormula().Text) : "";
}

enum class TRoad { Cell, Range, SheetFromFile, InsertedSheet };

struct TRoadCase {
  const char* File;
  TRoad Road;
};

std::string CaseName(const ::testing::TestParamInfo<TRoadCase>& info) {
  static const char* const roads[] = {"Cell", "Range", "SheetFromFile", "InsertedSheet"};
  std::string file = info.param.File;
  for (char& c : file)
    if (c == '.' || c == '_') c = '_';
  return std::string(roads[static_cast<int>(info.param.Road)]) + "_" + file;
}

// A destination whose sheets Target, Mid and Other stand elsewhere than the source's, with a workbook
// name Rate of its own.
void MakeDestination(TXlsFile& dest) {
  dest.NewFile(3);
  const char16_t* names[] = {u"Target", u"Mid", u"Other"};
  for (int32_t i = 1; i <= 3; ++i) {
    dest.SetActiveSheet(i);
    dest.SetActiveSheetName(names[i - 1]);
  }
  dest.AddNamedRange(TXlsNamedRange::CreateForFormula(u"Rate", 0, 0, u"=Mid!$A$1"));
  dest.SetActiveSheet(1);
}

class CopiesFromAnotherWorkbook : public ::testing::TestWithParam<TRoadCase> {};

INSTANTIATE_TEST_SUITE_P(EveryRoad, CopiesFromAnotherWorkbook,
                         ::testing::Values(TRoadCase{"copy_source.xls", TRoad::Cell},
                                           TRoadCase{"copy_source.xlsx", TRoad::Cell},
                                           TRoadCase{"copy_source.xls", TRoad::Range},
                                           TRoadCase{"copy_source.xlsx", TRoad::Range},
                                           TRoadCase{"copy_source.xls", TRoad::SheetFromFile},
                                           TRoadCase{"copy_source.xlsx", TRoad::SheetFromFile},
                                           TRoadCase{"copy_source.xls", TRoad::InsertedSheet},
                                           TRoadCase{"copy_source.xlsx", TRoad::InsertedSheet}),
                         CaseName);

TEST_P(CopiesFromAnotherWorkbook, NameWhatTheDestinationHasAndNothingOfTheSource) {
  const TRoadCase& c = GetParam();
  const bool xlsx = std::string(c.File).ends_with(".xlsx");
  const int32_t lastRow = xlsx ? 9 : 8;
  TXlsFile dest;
  MakeDestination(dest);
  int32_t sheet = 1;
  {
    auto source = std::make_unique<TXlsFile>();
    source->Open(CopyBetweenWorkbooksFixture(c.File));
    switch (c.Road) {
      case TRoad::Cell:
        for (int32_t row = 1; row <= lastRow; ++row) dest.CopyCellFromFile(*source, 1, 1, row, 2, row, 2, 0);
        break;
      case TRoad::Range:
        dest.InsertAndCopyRange(TXlsCellRange::Create(1, 1, lastRow, 2), 1, 1, 1, 0, 0, source.get(), 1);
        break;
      case TRoad::SheetFromFile:
        dest.CopySheetsFromFile({1}, 4, source.get());
        sheet = 4;
        break;
      case TRoad::InsertedSheet:
        dest.InsertAndCopySheets(1, 4, 1, source.get());
        sheet = 4;
        break;
    }
  }
  const bool sheetCopy = c.Road == TRoad::SheetFromFile || c.Road == TRoad::InsertedSheet;
  const std::string self = c.Road == TRoad::SheetFromFile ? "Src" : "Sheet4";
  struct TExpected {
    int32_t Row;
    std::string Formula;
  };
  std::vector<TExpected> expected = {
      {1, "=A2*2"},                                        // plain
      {2, "=Other!A1*2"},                                  // a sheet the destination has, elsewhere
      {3, "=Rate*2"},                                      // a name the destination has
      {4, "=SUM(A2:A3)"},                                  // a function
      {5, "=#REF!+1"},                                     // a sheet the destination lacks
      {6, sheetCopy ? "=Local+1" : "=#REF!+1"},            // the sheet's own name comes with the sheet
      {7, sheetCopy ? "=" + self + "!A3*2" : "=#REF!*2"},  // the sheet naming itself names the copy
      {8, "=#REF!*2"},                                     // a name the destination lacks
  };
  // The newer function, stored as an array formula by the program that wrote the file.
  if (xlsx) expected.push_back({9, "{=XLOOKUP(3,A2:A3,A2:A3)}"});
  for (const TExpected& e : expected) {
    SCOPED_TRACE("row " + std::to_string(e.Row));
    EXPECT_EQ(FormulaAt(dest, sheet, e.Row, 2), e.Formula);
  }
  // The cached results come along.
  int32_t xf = -1;
  const TCellValue other = dest.GetCellValueOnSheet(sheet, 2, 2, xf);
  ASSERT_TRUE(other.IsFormula());
  EXPECT_EQ(other.AsFormula().Result.AsNumber(), 20);
}

// The text of the first formula of the first rule of a conditional format.
std::string RuleFormula(const TConditionalFormat& format) {
  if (format.Rules.empty()) return "";
  const auto* rule = dynamic_cast<const TConditionalExpressionRule*>(format.Rules[0].get());
  return rule ? rtl::Utf16ToUtf8(rule->GetFormula()) : "(not a formula rule)";
}

struct TSheetRoadCase {
  const char* File;
  bool Inserted;  // InsertAndCopySheets, else CopySheetsFromFile
};

class RulesOfASheetCopiedFromAnotherWorkbook : public ::testing::TestWithParam<TSheetRoadCase> {};

INSTANTIATE_TEST_SUITE_P(EveryRoad, RulesOfASheetCopiedFromAnotherWorkbook,
                         ::testing::Values(TSheetRoadCase{"copy_rules_source.xls", false},
                                           TSheetRoadCase{"copy_rules_source.xlsx", false},
                                           TSheetRoadCase{"copy_rules_source.xls", true},
                                           TSheetRoadCase{"copy_rules_source.xlsx", true}),
                         [](const ::testing::TestParamInfo<TSheetRoadCase>& p) {
                           std::string name =
                               std::string(p.param.Inserted ? "Inserted_" : "FromFile_") + p.param.File;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

// The validations, conditional formats and own names of a copied sheet all come along, each with its
// ranges and settings; their formulas follow the cells' rule: a sheet the destination has is found by
// name, the copied sheet names the copy, and a sheet the destination lacks (Lists) becomes #REF!. The
// validations are written as DV records that read back so. The source is closed first.
TEST_P(RulesOfASheetCopiedFromAnotherWorkbook, KeepEveryRuleAndNameWithRefErrorsForMissingSheets) {
  const TSheetRoadCase& c = GetParam();
  TXlsFile dest;
  MakeDestination(dest);
  std::vector<TDataValidationInfo> sourceInfos;
  std::vector<std::vector<TXlsCellRange>> sourceRanges;
  std::vector<std::string> sourceRules;
  {
    auto source = std::make_unique<TXlsFile>();
    source->Open(CopyBetweenWorkbooksFixture(c.File));
    source->SetActiveSheet(1);
    ASSERT_EQ(source->GetDataValidationCount(), 2);
    ASSERT_EQ(source->GetConditionalFormatCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
      sourceInfos.push_back(source->GetDataValidationInfo(i));
      sourceRanges.push_back(source->GetDataValidationRanges(i));
      sourceRules.push_back(RuleFormula(source->GetConditionalFormat(i)));
    }
    if (c.Inserted)
      dest.InsertAndCopySheets(1, 4, 1, source.get());
    else
      dest.CopySheetsFromFile({1}, 4, source.get());
  }
  const std::string self = c.Inserted ? "Sheet4" : "Src";
  dest.SetActiveSheet(4);

  // The validations: the list on A1:A3 names the sheet the destination lacks.
  ASSERT_EQ(dest.GetDataValidationCount(), 2);
  // (A list's unused second formula stays as the file has it.)
  const struct {
    const char* First;
    const char* Second;
  } formulas[] = {{"=#REF!", nullptr}, {"=Other!$A$1", "=$C$9"}};
  for (int32_t i = 1; i <= 2; ++i) {
    SCOPED_TRACE("validation " + std::to_string(i));
    TDataValidationInfo expected = sourceInfos[static_cast<size_t>(i - 1)];
    expected.FirstFormula = rtl::Utf8ToUtf16(formulas[i - 1].First);
    if (formulas[i - 1].Second) expected.SecondFormula = rtl::Utf8ToUtf16(formulas[i - 1].Second);
    const TDataValidationInfo copied = dest.GetDataValidationInfo(i);
    EXPECT_EQ(rtl::Utf16ToUtf8(copied.FirstFormula), formulas[i - 1].First);
    EXPECT_EQ(copied.SecondFormula, expected.SecondFormula);
    EXPECT_TRUE(copied == expected) << rtl::Utf16ToUtf8(copied.ErrorBoxCaption);
    EXPECT_EQ(dest.GetDataValidationRanges(i), sourceRanges[static_cast<size_t>(i - 1)]);
  }
  EXPECT_EQ(rtl::Utf16ToUtf8(sourceInfos[0].ErrorBoxCaption), "Pick one");

  // Written as DV records and read back.
  TWorkbook& book = workbook::TXlsFileInternals::Workbook(dest);
  book.SetFormulaActiveSheet(4);
  const TDataValidationRecords records =
      Biff8DataValidationRecords(workbook::TXlsFileInternals::GetSheet(dest, 4).DataValidations, nullptr);
  ASSERT_EQ(records.DV.size(), 2u);
  std::vector<std::string> readBack;
  for (const std::vector<uint8_t>& dv : records.DV) {
    TDataValidation validation;
    std::u16string reason;
    ASSERT_TRUE(ReadBiff8DataValidation(dv, book, validation, reason)) << rtl::Utf16ToUtf8(reason);
    const TDataValidationInfo info =
        InfoFromRule(validation.Rule, book, validation.Ranges[0].Top, validation.Ranges[0].Left);
    readBack.push_back(rtl::Utf16ToUtf8(info.FirstFormula));
  }
  EXPECT_EQ(readBack, (std::vector<std::string>{"=#REF!", "=Other!$A$1"}));

  // The conditional formats, each with its ranges (their formulas are told for the first cell of the
  // sheet; the .xls holds them without their sheets, as the program that wrote it stores them).
  const bool xlsx = std::string(c.File).ends_with(".xlsx");
  if (xlsx) {
    EXPECT_EQ(sourceRules, (std::vector<std::string>{"=A1>Lists!$A$1", "=A1>Other!$A$1"}));
  }
  ASSERT_EQ(dest.GetConditionalFormatCount(), 2);
  EXPECT_EQ(RuleFormula(dest.GetConditionalFormat(1)), xlsx ? "=A1>#REF!" : sourceRules[0]);
  EXPECT_EQ(dest.GetConditionalFormat(1).Ranges,
            (std::vector<TXlsCellRange>{TXlsCellRange::Create(1, 5, 3, 5)}));
  EXPECT_EQ(RuleFormula(dest.GetConditionalFormat(2)), sourceRules[1]);
  EXPECT_EQ(dest.GetConditionalFormat(2).Ranges,
            (std::vector<TXlsCellRange>{TXlsCellRange::Create(1, 6, 3, 6)}));

  // The sheet's own names.
  EXPECT_EQ(rtl::Utf16ToUtf8(dest.GetNamedRangeOnSheet(u"Items", 0, 4).RangeFormula), "=#REF!");
  EXPECT_EQ(rtl::Utf16ToUtf8(dest.GetNamedRangeOnSheet(u"Mine", 0, 4).RangeFormula),
            "=" + self + "!$A$1:$A$3");
}

// A table Sales on sheet Data (A1 down to row 4) whose columns are named and numbered as given, in
// that order; the header cells hold the names.
void AddSalesTable(TXlsFile& xls, const std::vector<TTableColumnDefinition>& columns) {
  xls.SetActiveSheet(2);
  xls.SetActiveSheetName(u"Data");
  TTableDefinition d;
  d.Name = u"Sales";
  d.Range = TXlsCellRange::Create(1, 1, 4, static_cast<int32_t>(columns.size()));
  d.HasHeaderRow = true;
  for (size_t i = 0; i < columns.size(); ++i) {
    const int32_t col = static_cast<int32_t>(i) + 1;
    xls.SetCellValueString(1, col, columns[i].Name);
    for (int32_t row = 2; row <= 4; ++row) xls.SetCellValueNumber(row, col, row * 10 + col);
    d.AddColumn(columns[i]);
  }
  xls.AddTable(d);
  xls.SetActiveSheet(1);
}

// The destination's table of the same name numbers its columns otherwise and lacks one: each column
// a reference names is found there by its name, a column it lacks makes the reference #REF!, and the
// special items stay. The first case is the file a program wrote.
TEST(CopiesFromAnotherWorkbook, TableColumnsAreFoundByNameInTheDestination) {
  TXlsFile dest;
  dest.NewFile(2, TExcelFileFormat::v2007);
  AddSalesTable(dest, {{u"Qty", 1}, {u"Item", 2}});
  {
    auto fromFile = std::make_unique<TXlsFile>();
    fromFile->RecoveryMode = true;
    fromFile->Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/tables/struct_refs.xlsx");
    ASSERT_EQ(fromFile->GetTable(u"Sales")->GetColumn(1).Name, u"Qty");
    ASSERT_EQ(fromFile->GetTable(u"Sales")->GetColumn(1).Id, 2);
    dest.CopyCellFromFile(*fromFile, 1, 1, 1, 1, 1, 1, 0);
  }
  EXPECT_EQ(FormulaAt(dest, 1, 1, 1), "=SUM(Sales[Qty])");

  const struct {
    const char16_t* Source;
    const char* Copied;
  } cases[] = {
      {u"=SUM(Sales[Item])", "=SUM(Sales[Item])"},
      {u"=Sales[[#Headers],[Qty]]", "=Sales[[#Headers],[Qty]]"},
      {u"=SUM(Sales[[#Data],[Item]:[Qty]])", "=SUM(Sales[[#Data],[Item]:[Qty]])"},
      {u"=SUM(Sales[Price])", "=SUM(#REF!)"},
      {u"=SUM(Sales[[Qty]:[Price]])", "=SUM(#REF!)"},
      {u"=ROWS(Sales[#All])", "=ROWS(Sales[#All])"},
  };
  {
    auto source = std::make_unique<TXlsFile>();
    source->NewFile(2, TExcelFileFormat::v2007);
    AddSalesTable(*source, {{u"Item", 1}, {u"Qty", 2}, {u"Price", 3}});
    for (int32_t row = 1; row <= static_cast<int32_t>(std::size(cases)); ++row)
      source->SetCellValue(row, 1, TCellValue::FromFormula(TFormula::CreateFromText(cases[row - 1].Source)));
    for (int32_t row = 1; row <= static_cast<int32_t>(std::size(cases)); ++row)
      dest.CopyCellFromFile(*source, 1, 1, row, 1, row, 2, 0);
  }
  for (int32_t row = 1; row <= static_cast<int32_t>(std::size(cases)); ++row)
    EXPECT_EQ(FormulaAt(dest, 1, row, 2), cases[row - 1].Copied) << rtl::Utf16ToUtf8(cases[row - 1].Source);
}

}  // namespace
}  // namespace workbook
