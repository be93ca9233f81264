// Small records beside the cells: code names and their rules, EXTERNNAME data made anew, the cached
// external sheets, protection FEAT bodies written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/formulas/external_sheet_data.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/code_name.h"
#include "workbook/model/protection_feat.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

int32_t XlsCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    if (message) *message = U8(e.Message());
    return e.ErrorCode();
  }
  return -1;
}

TEST(CodeNames, ValidationRulesInTheirOrder) {
  struct Case {
    std::u16string Name;
    int32_t Code;  // -1: valid
    const char* MessagePart;
  };
  const Case cases[] = {
      {u"", -1, ""},
      {u"Sheet1", -1, ""},
      {u"_Sheet", 107, "CodeNames must start with a letter"},
      {u"1abc", 107, "\"1abc\""},
      {std::u16string(31, u'a'), -1, ""},
      {std::u16string(32, u'a'), 109, "must have less than 32 characters"},
      {u"A-b", 108, "position 1 in CodeName \"A-b\""},
      {u"Ab\u00E9", 108, "position 2"},
      // The length is checked before the characters.
      {u"A-" + std::u16string(31, u'b'), 109, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.Name));
    std::string message;
    EXPECT_EQ(XlsCode([&] { ValidateCodeName(c.Name, true); }, &message), c.Code);
    EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
    EXPECT_EQ(ValidateCodeName(c.Name, false), c.Code < 0);
  }
}

TEST(CodeNames, MadeValid) {
  const std::pair<std::u16string, const char*> cases[] = {
      {u"2 Sales-Q1", "Sales_Q1"},
      {u"123", "Sheet"},
      {u"", "Sheet"},
      {std::u16string(30, u'x'), "xxxxxxxxxxxxxxxxxxxxxxxxx"},
      {u"987Abc", "Abc"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(U8(MakeValidCodeName(name)), expected) << U8(name);
    EXPECT_TRUE(ValidateCodeName(MakeValidCodeName(name), false));
  }
}

TEST(CodeNames, RecordNameAcrossAContinueRecord) {
  // "Tabelle" with 16-bit characters: four in the record, three in a CONTINUE that switches to 8 bits.
  Bytes first = {7, 0, 1};
  for (char c : std::string("Tabe")) first.insert(first.end(), {static_cast<uint8_t>(c), 0});
  TContinueRecord* chain = new TContinueRecord(Bytes{0, 'l', 'l', 'e'});
  TCodeNameRecord record(CodeNameRecordId, first, chain);
  EXPECT_EQ(U8(record.GetName()), "Tabelle");
  // A record cut short answers what it holds.
  TContinueRecord* none = nullptr;
  EXPECT_EQ(U8(TCodeNameRecord(CodeNameRecordId, Bytes{5, 0, 0, 'A', 'b'}, none).GetName()), "Ab");
  EXPECT_EQ(U8(TCodeNameRecord(CodeNameRecordId, Bytes{5, 0}, none).GetName()), "");
  EXPECT_EQ(U8(TCodeNameRecord::CreateFromName(u"Blatt\u0416")->GetName()), "Blatt\xD0\x96");
}

TEST(ExternNames, BuiltRecordData) {
  EXPECT_EQ(ExternNameData::AddInFunction(u"EOMONTH"),
            (Bytes{0, 0, 0, 0, 0, 0, 7, 0, 'E', 'O', 'M', 'O', 'N', 'T', 'H', 2, 0, 0x1C, 0x17}));
  EXPECT_EQ(ExternNameData::DefinedName(2, u"Rate"),
            (Bytes{0, 0, 2, 0, 0, 0, 4, 0, 'R', 'a', 't', 'e', 0, 0}));
  const Bytes ole = ExternNameData::OleItem(u"x", true, true, true);
  EXPECT_EQ(ole[0] | (ole[1] << 8), 0xFFF6);
  EXPECT_EQ(ole.size(), 9u);
  const Bytes dde = ExternNameData::DdeItem(u"x", false, false, false);
  EXPECT_EQ(dde[0] | (dde[1] << 8), 0x7FE0);
  // 16-bit characters when the name needs them.
  EXPECT_EQ(ExternNameData::DefinedName(0, u"\u0416"), (Bytes{0, 0, 0, 0, 0, 0, 1, 1, 0x16, 0x04, 0, 0}));
  EXPECT_EQ(XlsCode([] { ExternNameData::AddInFunction(std::u16string(256, u'a')); }), 15);
  EXPECT_EQ(ExternNameData::AddInFunction(std::u16string(255, u'a')).size(), 255u + 12u);
}

TEST(ExternalSheetData, SheetsAndCells) {
  TSheetDataSet set;
  ASSERT_NE(set.GetSheetData(3), nullptr);
  EXPECT_EQ(set.Count(), 4);
  EXPECT_EQ(set.FindSheetData(0), nullptr);
  EXPECT_NE(set.FindSheetData(3), nullptr);
  EXPECT_EQ(set.GetSheetData(65531), nullptr);
  EXPECT_EQ(set.GetSheetData(-1), nullptr);
  EXPECT_NE(set.GetSheetData(65530), nullptr);
  TExternalSheetData& sheet = *set.GetSheetData(3);
  sheet.Add(2, 1, TCellValue::FromNumber(1));
  sheet.Add(2, 1, TCellValue::FromString(u"later"));
  EXPECT_EQ(sheet.Count(), 1);
  EXPECT_EQ(U8(sheet.Find(2, 1)->AsStringValue()), "later");
}

TEST(ExternalSheetData, CrnBodiesAreCheckedAgainstTheirBytes) {
  TSheetDataSet set;
  TExternalCacheReader reader(set);
  // No XCT yet: nothing to file the row under.
  EXPECT_FALSE(reader.ReadCrn(Bytes{0, 0, 1, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_FALSE(reader.ReadXct(Bytes{1, 0, 0}));
  EXPECT_TRUE(reader.ReadXct(Bytes{1, 0, 1, 0}));
  struct Case {
    const char* Name;
    Bytes Body;
    bool Read;
  };
  const Case cases[] = {
      {"one number", {0, 0, 1, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, true},
      {"two values, one present", {1, 0, 2, 0, 0x01, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, false},
      {"string past the end", {0, 0, 3, 0, 0x02, 9, 0, 0, 'a'}, false},
      {"unknown kind", {0, 0, 4, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"reversed columns", {0, 1, 5, 0}, false},
      {"header only", {0, 0, 6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(reader.ReadCrn(c.Body), c.Read);
  }
  // Only the row that was read whole is kept.
  ASSERT_NE(set.FindSheetData(1), nullptr);
  EXPECT_EQ(set.FindSheetData(1)->Count(), 1);
  EXPECT_EQ(set.FindSheetData(1)->Find(1, 0)->AsNumber(), 1.0);
}

TEST(ProtectionFeat, WrittenAndReadBack) {
  TProtectedRange range;
  range.Name = u"Edit";
  range.SetPassword(u"CC1A");
  range.SetRanges({TXlsCellRange::Create(0, 0, 4, 1), TXlsCellRange::Create(9, 3, 1048575, 16383)});
  const Bytes body = WriteProtectionFeat(range);
  EXPECT_EQ(static_cast<int32_t>(body.size()) + 4, ProtectionFeatSize(range));
  EXPECT_TRUE(IsProtectionFeatRecord(body));
  // The whole-sheet bounds are written at BIFF8's limits.
  EXPECT_EQ(body[27 + 8 + 2] | (body[27 + 8 + 3] << 8), 65535);
  EXPECT_EQ(body[27 + 8 + 6] | (body[27 + 8 + 7] << 8), 255);
  TProtectedRange back;
  EXPECT_EQ(U8(ReadProtectionFeat(back, body)), "");
  EXPECT_TRUE(back.Equals(range)) << U8(back.Name) << " " << U8(back.Password);
  // No verifier: an empty text; a security descriptor travels with its size.
  TProtectedRange open;
  open.Name = u"Open";
  open.SetRanges({TXlsCellRange::Create(1, 1, 1, 1)});
  const Bytes descriptor = {1, 2, 3};
  open.SetSecurityDescriptorBytes(&descriptor);
  const Bytes withDescriptor = WriteProtectionFeat(open);
  EXPECT_EQ(static_cast<int32_t>(withDescriptor.size()) + 4, ProtectionFeatSize(open));
  EXPECT_EQ(U8(ReadProtectionFeat(back, withDescriptor)), "");
  EXPECT_TRUE(back.Password.empty());
  EXPECT_EQ(back.SecurityDescriptorBytes, descriptor);
  // Other kinds of feature, and bodies short for their counts.
  Bytes other = body;
  other[12] = 3;
  EXPECT_FALSE(IsProtectionFeatRecord(other));
  for (size_t cut : {size_t{20}, size_t{27 + 8}, body.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_NE(
        U8(ReadProtectionFeat(back, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)))),
        "");
  }
}

}  // namespace
}  // namespace workbook
