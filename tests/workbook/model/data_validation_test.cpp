// Data validations through the file object: rule values, one rule over several ranges, ranges cut out,
// the checks of values (constants here, formulas through a test evaluator), the errors of bad rules;
// and the protection operations over the stored records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/rtl/unicode.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/sheet.h"
#include "workbook/model/xls_file.h"

namespace workbook {
namespace {

using DT = TDataValidationDataType;
using CT = TDataValidationConditionType;

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

// The code of the engine error f raises; -1 for none.
int32_t ErrorCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazException& e) {
    if (message) *message = U8(e.Message());
    if (auto* x = dynamic_cast<const EVadiDazXlsAdapterException*>(&e))
      return static_cast<int32_t>(x->ErrorCode());
    if (auto* c = dynamic_cast<const EVadiDazCoreException*>(&e)) return static_cast<int32_t>(c->ErrorCode());
    return -2;
  }
  return -1;
}

TXlsCellRange R(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return TXlsCellRange::Create(r1, c1, r2, c2);
}

TDataValidationInfo Rule(DT type, CT condition, std::u16string f1, std::u16string f2 = {}) {
  TDataValidationInfo info;
  info.Create(type, condition, std::move(f1), std::move(f2), false, true, false, true, u"", u"", false, u"",
              u"", TDataValidationIcon::Stop);
  return info;
}

struct DataValidationFile : ::testing::Test {
  void SetUp() override { xls.OpenBytes(GetEmptyWorkbookStream(TExcelFileFormat::v2019)); }
  TXlsFile xls;
};
struct ProtectionAccess : DataValidationFile {};

TEST(DataValidationInfo, CreateResetsImeModeAndClearEmptiesEveryField) {
  TDataValidationInfo info;
  info.ImeMode = TDataValidationImeMode::Hiragana;
  info.Create(DT::List, CT::EqualTo, u"=A1", u"=B1", true, true, true, true, u"t", u"x", true, u"p", u"q",
              TDataValidationIcon::Information);
  EXPECT_EQ(info.ImeMode, TDataValidationImeMode::NoControl);
  EXPECT_EQ(info.ErrorIcon, TDataValidationIcon::Information);
  EXPECT_EQ(U8(info.InputBoxText), "q");
  info.Clear();
  EXPECT_EQ(info, TDataValidationInfo());
  EXPECT_EQ(info.ValidationType, DT::AnyValue);
  EXPECT_FALSE(info.IgnoreEmptyCells);
  EXPECT_TRUE(info.FirstFormula.empty());
}

TEST_F(DataValidationFile, OneRuleOnTwoRangesStaysOneAndAnotherRuleCutsItsCellOut) {
  const TDataValidationInfo whole = Rule(DT::WholeNumber, CT::Between, u"=1", u"=10");
  xls.AddDataValidation(R(1, 1, 5, 1), whole);
  xls.AddDataValidation(R(1, 3, 5, 3), whole);
  ASSERT_EQ(xls.GetDataValidationCount(), 1);
  EXPECT_EQ(xls.GetDataValidationRanges(1), (std::vector<TXlsCellRange>{R(1, 1, 5, 1), R(1, 3, 5, 3)}));
  xls.AddDataValidation(R(3, 1, 3, 1), Rule(DT::Decimal, CT::GreaterThan, u"=0"));
  ASSERT_EQ(xls.GetDataValidationCount(), 2);
  EXPECT_EQ(xls.GetDataValidationRanges(1),
            (std::vector<TXlsCellRange>{R(1, 1, 2, 1), R(4, 1, 5, 1), R(1, 3, 5, 3)}));
  TXlsCellRange where;
  const TDataValidationInfo a3 = xls.GetDataValidation(3, 1, where);
  EXPECT_EQ(a3.ValidationType, DT::Decimal);
  EXPECT_EQ(where, R(3, 1, 3, 1));
  const TDataValidationInfo c4 = xls.GetDataValidation(4, 3, where);
  EXPECT_EQ(U8(c4.FirstFormula), "=1");
  EXPECT_EQ(U8(c4.SecondFormula), "=10");
  EXPECT_EQ(where, R(1, 3, 5, 3));
  // Clearing every cell of a validation removes it; the header goes with the last one.
  xls.ClearDataValidation(R(3, 1, 3, 1));
  EXPECT_EQ(xls.GetDataValidationCount(), 1);
  EXPECT_TRUE(xls.GetSheet(1).DataValidations.HasHeader());
  xls.ClearDataValidation(R(1, 1, 10, 3));
  EXPECT_EQ(xls.GetDataValidationCount(), 0);
  EXPECT_FALSE(xls.GetSheet(1).DataValidations.HasHeader());
}

TEST_F(DataValidationFile, FirstValidationMakesTheFourteenByteHeader) {
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::AnyValue, CT::Between, u""));
  const std::vector<uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(xls.GetSheet(1).DataValidations.Header(), expected);
  xls.ClearDataValidations();
  EXPECT_EQ(xls.GetDataValidationCount(), 0);
  EXPECT_FALSE(xls.GetSheet(1).DataValidations.HasHeader());
}

TEST_F(DataValidationFile, BadRulesRaiseTheirErrorsAndAddNothing) {
  const std::u16string f255 = u"=" + std::u16string(254, u'1');
  const std::u16string f256 = u"=" + std::u16string(255, u'1');
  struct Case {
    const char* Name;
    TDataValidationInfo Info;
    int32_t Code;
  } cases[] = {
      {"any value without formulas", Rule(DT::AnyValue, CT::Between, u""), -1},
      {"between without second", Rule(DT::WholeNumber, CT::Between, u"=1"), 78},
      {"not between without second", Rule(DT::Date, CT::NotBetween, u"=1"), 78},
      {"greater than without second", Rule(DT::WholeNumber, CT::GreaterThan, u"=1"), -1},
      {"list without second", Rule(DT::List, CT::Between, u"=$A$1:$A$3"), -1},
      {"custom without second", Rule(DT::Custom, CT::Between, u"=TRUE"), -1},
      {"whole number without first", Rule(DT::WholeNumber, CT::GreaterThan, u""), 77},
      {"first of 255 characters", Rule(DT::Decimal, CT::GreaterThan, f255), -1},
      {"first of 256 characters", Rule(DT::Decimal, CT::GreaterThan, f256), 75},
      {"second of 256 characters", Rule(DT::Decimal, CT::Between, u"=1", f256), 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    xls.ClearDataValidations();
    std::string message;
    EXPECT_EQ(ErrorCode([&] { xls.AddDataValidation(R(2, 2, 2, 2), c.Info); }, &message), c.Code);
    EXPECT_EQ(xls.GetDataValidationCount(), c.Code == -1 ? 1 : 0);
    if (c.Code == 75) {
      EXPECT_EQ(message.substr(message.size() - 3), "1\".");
    }
  }
}

TEST_F(DataValidationFile, IndexesAreChecked) {
  EXPECT_EQ(ErrorCode([&] { xls.GetDataValidationInfo(1); }),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  xls.AddDataValidation(R(1, 1, 1, 1), Rule(DT::AnyValue, CT::Between, u""));
  std::string message;
  EXPECT_EQ(ErrorCode([&] { xls.GetDataValidationRanges(2); }, &message),
            static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  EXPECT_NE(message.find("DataValidationIndex"), std::string::npos);
  TXlsFile none;
  EXPECT_EQ(ErrorCode([&] { none.GetDataValidationCount(); }), static_cast<int32_t>(TCoreError::NoOpenFile));
}

TEST_F(DataValidationFile, ExplicitListsKeepTheirItemsSeparatedByNul) {
  TDataValidationInfo list = Rule(DT::List, CT::Between, std::u16string(u"=\"a\0b\0c\"", 8));
  list.ExplicitList = true;
  xls.AddDataValidation(R(2, 7, 10, 7), list);
  TXlsCellRange where;
  const TDataValidationInfo got = xls.GetDataValidation(5, 7, where);
  EXPECT_TRUE(got.ExplicitList);
  EXPECT_EQ(got.FirstFormula, std::u16string(u"=\"a\0b\0c\"", 8));
  EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"B"), false), -1);
  EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"d"), false), 1);
}

TEST_F(DataValidationFile, CheckPutsTheValueBackUnlessAskedToKeepAValidOne) {
  xls.AddDataValidation(R(2, 8, 2, 8), Rule(DT::WholeNumber, CT::Between, u"=1", u"=10"));
  xls.SetCellValue(2, 8, TCellValue(7));
  struct Case {
    TCellValue Value;
    bool Keep;
    int32_t Result;
    double After;
  } cases[] = {
      {TCellValue(3), false, -1, 7}, {TCellValue(3), true, -1, 3},    {TCellValue(11), true, 1, 3},
      {TCellValue(2.5), true, 1, 3}, {TCellValue(u"5"), false, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(xls.CheckDataValidationValue(2, 8, c.Value, c.Keep), c.Result);
    int32_t xf = -1;
    EXPECT_EQ(xls.GetCellValueWithXF(2, 8, xf).AsNumber(), c.After);
  }
  // A cell without validation checks as -1 and keeps its value unless asked.
  EXPECT_EQ(xls.CheckDataValidationValue(9, 9, TCellValue(5), false), -1);
  int32_t xf = -1;
  EXPECT_TRUE(xls.GetCellValueWithXF(9, 9, xf).IsEmpty());
  EXPECT_EQ(xls.CheckDataValidationValue(9, 9, TCellValue(5), true), -1);
  EXPECT_EQ(xls.GetCellValueWithXF(9, 9, xf).AsNumber(), 5);
}

// Stands for the calculation: every formula is the number its test gives.
struct TFixedEvaluator : IDataValidationEvaluator {
  double Value = 0;
  std::vector<std::u16string> Seen;
  bool Evaluate(const std::u16string& formula, int32_t, int32_t, int32_t,
                std::vector<TCellValue>& values) override {
    Seen.push_back(formula);
    values = {TCellValue(Value)};
    return true;
  }
};

TEST_F(DataValidationFile, FormulasGoThroughTheEvaluatorAndInvalidCellWalksStopAtTheMaximum) {
  auto evaluator = std::make_shared<TFixedEvaluator>();
  evaluator->Value = 4;
  xls.SetDataValidationEvaluator(evaluator);
  xls.AddDataValidation(R(1, 1, 3, 2), Rule(DT::Decimal, CT::LessThan, u"=$D$1*2"));
  for (int32_t r = 1; r <= 3; ++r)
    for (int32_t c = 1; c <= 2; ++c) xls.SetCellValue(r, c, TCellValue(r * c));
  const std::vector<TCellAddress> bad = xls.GetInvalidCellsOfValidation(1, 0);
  ASSERT_EQ(bad.size(), 2u);  // 4 and 6 fail "< 4"
  EXPECT_EQ(bad[0].Row, 2);
  EXPECT_EQ(bad[0].Col, 2);
  EXPECT_EQ(U8(bad[0].Sheet), "Sheet1");
  EXPECT_EQ(bad[1].Row, 3);
  EXPECT_EQ(bad[1].Col, 2);
  ASSERT_FALSE(evaluator->Seen.empty());
  EXPECT_EQ(U8(evaluator->Seen[0]), "=$D$1*2");
  EXPECT_EQ(xls.GetInvalidCellsInWorkbook(1).size(), 1u);
  EXPECT_EQ(xls.GetInvalidCellsOnSheet(1, 0).size(), 2u);
  EXPECT_NE(ErrorCode([&] { xls.GetInvalidCellsOnSheet(2, 0); }), -1);
  // Without an evaluator nothing can be shown to fail.
  xls.SetDataValidationEvaluator(nullptr);
  EXPECT_TRUE(xls.GetInvalidCellsOfValidation(1, 0).empty());
}

TEST_F(ProtectionAccess, WithoutProtectionRecordsTheDefaultsRead) {
  EXPECT_FALSE(xls.GetHasWorkbookPassword());
  EXPECT_EQ(xls.GetWorkbookProtectionOptions(), TWorkbookProtectionOptions());
  const TSheetProtectionOptions o = xls.GetSheetProtectionOptions();
  TSheetProtectionOptions expected;
  expected.Objects = expected.Scenarios = expected.SelectLockedCells = expected.SelectUnlockedCells = true;
  EXPECT_EQ(o, expected);
  EXPECT_FALSE(xls.GetHasSheetPassword());
}

TEST_F(ProtectionAccess, ModifyPasswordMakesAndRemovesTheFileSharingRecords) {
  xls.SetModifyPassword(u"abc", true, u"me");
  EXPECT_TRUE(xls.GetHasWriteProtection());
  EXPECT_TRUE(xls.GetReadOnlyRecommended());
  xls.SetReadOnlyRecommended(false);
  EXPECT_FALSE(xls.GetReadOnlyRecommended());
  xls.SetModifyPassword(u"", false, u"");
  EXPECT_FALSE(xls.GetHasWriteProtection());
  for (const auto& r : xls.Workbook().Globals->FileEncryptionRecords)
    EXPECT_TRUE(r->Id() != 0x005B && r->Id() != 0x0086);
  EXPECT_EQ(ErrorCode([&] { xls.SetModifyPassword(std::u16string(16, u'x'), false, u""); }), 53);
}

TEST_F(ProtectionAccess, PasswordsStoreTheirVerifiers) {
  xls.SetWorkbookPassword(u"", {false, true});
  EXPECT_FALSE(xls.GetHasWorkbookPassword());  // verifier 0
  EXPECT_TRUE(xls.GetWorkbookProtectionOptions().Structure);
  xls.SetWorkbookPassword(u"secret", {true, false});
  EXPECT_TRUE(xls.GetHasWorkbookPassword());
  EXPECT_TRUE(xls.GetWorkbookProtectionOptions().Window);
  xls.SetSharedWorkbookPassword(u"x", {true});
  EXPECT_TRUE(xls.GetHasSharedWorkbookPassword());
  TSheetProtectionOptions o;
  o.Contents = true;
  o.CellFormatting = true;
  xls.SetSheetPassword(u"pw", o);
  EXPECT_TRUE(xls.GetHasSheetPassword());
  EXPECT_EQ(xls.GetSheetProtectionOptions(), o);
  EXPECT_NE(xls.GetSheet(1).Protection.Password, 0);
}

TEST_F(ProtectionAccess, ProtectedRangesComeBackOneBased) {
  EXPECT_EQ(ErrorCode([&] { xls.GetProtectedRange(1); }),
            static_cast<int32_t>(TCoreError::ParameterEmptyList));
  TProtectedRange range;
  range.Name = u"Edit";
  range.SetRanges({R(2, 3, 4, 5)});
  xls.AddProtectedRange(range);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 1);
  EXPECT_EQ(xls.GetSheet(1).Protection.ProtectedRanges.GetRange(0).Ranges[0], R(1, 2, 3, 4));
  EXPECT_EQ(xls.GetProtectedRange(1).Ranges[0], R(2, 3, 4, 5));
  EXPECT_EQ(ErrorCode([&] { xls.GetProtectedRange(0); }),
            static_cast<int32_t>(TCoreError::ParameterOutOfRange));
  xls.DeleteProtectedRange(1);
  EXPECT_EQ(xls.GetProtectedRangeCount(), 0);
}

// features.xlsx (python3-xlsxwriter) and LibreOffice's features.xls of it: the rules, the sheet password
// and the workbook's structure protection read through the file object.
TEST(DataValidationFeatures, BothFormatsGiveTheRulesAndProtection) {
  for (const char* name : {"features.xlsx", "features.xls"}) {
    SCOPED_TRACE(name);
    TXlsFile xls;
    xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name);
    xls.SetActiveSheet(1);
    TXlsCellRange where;
    const TDataValidationInfo g5 = xls.GetDataValidation(5, 7, where);
    EXPECT_EQ(g5.ValidationType, DT::List);
    EXPECT_TRUE(g5.ExplicitList);
    EXPECT_EQ(g5.FirstFormula, std::u16string(u"=\"a\0b\0c\"", 8));
    EXPECT_EQ(U8(g5.InputBoxCaption), "Pick");
    EXPECT_EQ(U8(g5.InputBoxText), "One of a, b, c");
    EXPECT_EQ(U8(g5.ErrorBoxCaption), "Wrong");
    EXPECT_EQ(U8(g5.ErrorBoxText), "Not in list");
    EXPECT_EQ(g5.ErrorIcon, TDataValidationIcon::Stop);
    EXPECT_TRUE(g5.DisplayInputBox);
    EXPECT_TRUE(g5.DisplayErrorBox);
    EXPECT_EQ(where, R(2, 7, 10, 7));
    const TDataValidationInfo h2 = xls.GetDataValidation(2, 8, where);
    EXPECT_EQ(h2.ValidationType, DT::WholeNumber);
    EXPECT_EQ(h2.Condition, CT::Between);
    EXPECT_EQ(U8(h2.FirstFormula), "=1");
    EXPECT_EQ(U8(h2.SecondFormula), "=10");
    EXPECT_EQ(xls.CheckDataValidationValue(2, 8, TCellValue(11), false), 2);
    EXPECT_EQ(xls.CheckDataValidationValue(5, 7, TCellValue(u"c"), false), -1);
    EXPECT_TRUE(xls.GetHasSheetPassword());
    EXPECT_TRUE(xls.GetSheetProtectionOptions().CellFormatting);
    // LibreOffice writes no PROTECT record into the globals of its conversion.
    EXPECT_EQ(xls.GetWorkbookProtectionOptions().Structure, std::string(name) == "features.xlsx");
  }
}

// The title of LibreOffice's features.xls comes from its summary property set; an xlsx open answers
// from the package's property parts. Standard ids leave out 9, 11, 13 and 18.
TEST(DocumentPropertySets, ReadFromTheCompoundFileOnly) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xls");
  EXPECT_EQ(U8(xls.GetDocumentProperty(2)), "Features");
  EXPECT_EQ(U8(xls.GetDocumentProperty(4)), "Tess Author");
  EXPECT_TRUE(xls.GetDocumentProperty(77).empty());
  const std::vector<int32_t> all = xls.GetDocumentPropertyIds(false);
  const std::vector<int32_t> standard = xls.GetDocumentPropertyIds(true);
  EXPECT_NE(std::find(standard.begin(), standard.end(), 2), standard.end());
  for (const int32_t id : {9, 11, 13, 18})
    EXPECT_EQ(std::find(standard.begin(), standard.end(), id), standard.end());
  EXPECT_GE(all.size(), standard.size());
  EXPECT_NE(std::find(all.begin(), all.end(), 13), all.end());
  TXlsFile xlsx;
  xlsx.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/features.xlsx");
  EXPECT_EQ(U8(xlsx.GetDocumentProperty(2)), "Features");
  EXPECT_EQ(U8(xlsx.GetDocumentProperty(65550)), "Tess Company");
  EXPECT_TRUE(xlsx.GetDocumentProperty(77).empty());
  const std::vector<int32_t> fromPackage = xlsx.GetDocumentPropertyIds(false);
  EXPECT_EQ(fromPackage, (std::vector<int32_t>{2, 4, 8, 18, 65550}));
}

}  // namespace
}  // namespace workbook
