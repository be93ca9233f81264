// Small records beside the cells: code names and their rules, EXTERNNAME data made anew, the cached
// external sheets, protection FEAT bodies written and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/charts/crtmlfrt_queries.h"
#include "workbook/formulas/external_sheet_data.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/code_name.h"
#include "workbook/model/kept_record_queries.h"
#include "workbook/model/protection_feat.h"

namespace workbook {
namespace {

using Bytes = std::vector<uint8_t>;

using tess_test::U8;

// Runs a call and turns an adapter exception into its error code, or gives -1 when nothing is
// thrown, so the tables below can hold -1 for valid input. The message is filled in on a throw and
// otherwise left as it was; other exception types pass through and fail the test. The tests around
// it build record bodies by hand or with the Put helpers and compare what the writers and readers
// make of them, above all for input that is short or out of range.
int32_t XlsCode(const std::function<void()>& f, std::string* message = nullptr) {
  try {
    f();
  } catch (const EVadiDazXlsAdapterException& e) {
    if (message) *message = U8(e.Message());
    return e.ErrorCode();
  }
  return -1;
}

// The first character is checked first (107), then the length (109), then the remaining characters
// (108). An empty name passes, and 31 characters are still accepted while 32 are not.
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
    // An empty MessagePart is found in any text, so valid names, which leave the message empty,
    // pass this check as well.
    EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
    EXPECT_EQ(ValidateCodeName(c.Name, false), c.Code < 0);
  }
}

// Characters before the first letter are dropped and unsuitable ones become underscores, so "2
// Sales-Q1" gives "Sales_Q1". If nothing is left, "Sheet" is used. Thirty x are shortened even
// though the validator would accept 31.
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
  // The record has length 7 and width flag 1, then four two-byte characters. The CONTINUE begins
  // with a width flag of its own, 0, which must not be taken for a character; its three single
  // bytes complete the seven.
  TCodeNameRecord record(CodeNameRecordId, first, MakeRecord<TContinueRecord>(Bytes{0, 'l', 'l', 'e'}));
  EXPECT_EQ(U8(record.GetName()), "Tabelle");
  // A record cut short answers what it holds.
  EXPECT_EQ(U8(TCodeNameRecord(CodeNameRecordId, Bytes{5, 0, 0, 'A', 'b'}, nullptr).GetName()), "Ab");
  // The length says 5 but not even the width flag is present, so the name is empty instead of an
  // error.
  EXPECT_EQ(U8(TCodeNameRecord(CodeNameRecordId, Bytes{5, 0}, nullptr).GetName()), "");
  EXPECT_EQ(U8(TCodeNameRecord::CreateFromName(u"Blatt\u0416")->GetName()), "Blatt\xD0\x96");
}

TEST(ExternNames, BuiltRecordData) {
  // Six fixed bytes, the name length, the width flag, the characters, then a formula of two bytes
  // behind its own length word.
  EXPECT_EQ(ExternNameData::AddInFunction(u"EOMONTH"),
            (Bytes{0, 0, 0, 0, 0, 0, 7, 0, 'E', 'O', 'M', 'O', 'N', 'T', 'H', 2, 0, 0x1C, 0x17}));
  // The sheet number goes into the word at offset 2, and the formula length at the end is 0.
  EXPECT_EQ(ExternNameData::DefinedName(2, u"Rate"),
            (Bytes{0, 0, 2, 0, 0, 0, 4, 0, 'R', 'a', 't', 'e', 0, 0}));
  const Bytes ole = ExternNameData::OleItem(u"x", true, true, true);
  EXPECT_EQ(ole[0] | (ole[1] << 8), 0xFFF6);
  // Six fixed bytes, length, width flag and one character make 9: an item name has no formula
  // length behind it.
  EXPECT_EQ(ole.size(), 9u);
  const Bytes dde = ExternNameData::DdeItem(u"x", false, false, false);
  EXPECT_EQ(dde[0] | (dde[1] << 8), 0x7FE0);
  // 16-bit characters when the name needs them.
  EXPECT_EQ(ExternNameData::DefinedName(0, u"\u0416"), (Bytes{0, 0, 0, 0, 0, 0, 1, 1, 0x16, 0x04, 0, 0}));
  EXPECT_EQ(XlsCode([] { ExternNameData::AddInFunction(std::u16string(256, u'a')); }), 15);
  // The length has a single byte, so 255 is the longest name. The other 12 bytes are 6 in front,
  // length and width flag, and 4 for the formula with its length.
  EXPECT_EQ(ExternNameData::AddInFunction(std::u16string(255, u'a')).size(), 255u + 12u);
}

// GetSheetData makes the entry it is asked for and extends the set up to it, so index 3 gives a
// count of 4. FindSheetData creates nothing and answers null for slot 0, which exists but is
// empty. The last index accepted is 65530.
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
  // A second value for the same cell replaces the first, hence a count of 1.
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
  // The second word chooses sheet 1, and the reader files the CRN rows that follow under it.
  EXPECT_TRUE(reader.ReadXct(Bytes{1, 0, 1, 0}));
  struct Case {
    const char* Name;
    Bytes Body;
    bool Read;
  };
  // A body holds last column, first column and a row word, then a kind byte and its data for each
  // value. Columns 1 and 0 therefore ask for two values where one is present, and {0, 1} runs
  // backwards.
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
  // The row with two values had a complete first one, yet nothing of it was stored: a row is kept
  // whole or not at all.
  EXPECT_EQ(set.FindSheetData(1)->Count(), 1);
  EXPECT_EQ(set.FindSheetData(1)->Find(1, 0)->AsNumber(), 1.0);
}

TEST(ProtectionFeat, WrittenAndReadBack) {
  TProtectedRange range;
  range.Name = u"Edit";
  range.SetPassword(u"CC1A");
  range.SetRanges({TXlsCellRange::Create(0, 0, 4, 1), TXlsCellRange::Create(9, 3, 1048575, 16383)});
  const Bytes body = WriteProtectionFeat(range);
  // ProtectionFeatSize includes the 4-byte record header, which the body lacks.
  EXPECT_EQ(static_cast<int32_t>(body.size()) + 4, ProtectionFeatSize(range));
  EXPECT_TRUE(IsProtectionFeatRecord(body));
  // The whole-sheet bounds are written at BIFF8's limits.
  EXPECT_EQ(body[27 + 8 + 2] | (body[27 + 8 + 3] << 8), 65535);
  // The second range starts at 27 + 8 = 35: its rows are at 35 and 37, its columns at 39 and 41.
  EXPECT_EQ(body[27 + 8 + 6] | (body[27 + 8 + 7] << 8), 255);
  TProtectedRange back;
  EXPECT_EQ(U8(ReadProtectionFeat(back, body)), "");
  // The range was written with its end clipped to 65535 and 255, so equality requires the reader
  // to widen those limits to 1048575 and 16383 again.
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
  // "back" still held the password of the first range, so reading has to clear what the new body
  // does not contain.
  EXPECT_TRUE(back.Password.empty());
  EXPECT_EQ(back.SecurityDescriptorBytes, descriptor);
  // Other kinds of feature, and bodies short for their counts.
  Bytes other = body;
  other[12] = 3;
  EXPECT_FALSE(IsProtectionFeatRecord(other));
  // The cuts fall inside the fixed part, after the first of two counted ranges, and one byte
  // before the end; each must produce an error text.
  for (size_t cut : {size_t{20}, size_t{27 + 8}, body.size() - 1}) {
    SCOPED_TRACE(cut);
    EXPECT_NE(
        U8(ReadProtectionFeat(back, Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)))),
        "");
  }
}

// Stores the low byte first and extends the buffer if needed, so a body can grow past the size it
// was created with.
void Put16(Bytes& b, size_t at, uint16_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void SmallRecordsPut32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
// Splits the bit pattern into two halves, low half first, so the bytes do not depend on the byte
// order of the machine.
void PutDouble(Bytes& b, size_t at, double d) {
  uint64_t bits = 0;
  std::memcpy(&bits, &d, sizeof d);
  SmallRecordsPut32(b, at, static_cast<uint32_t>(bits));
  SmallRecordsPut32(b, at + 4, static_cast<uint32_t>(bits >> 32));
}

TEST(KeptRecordQueries, AutoFilter12OwnerAndView) {
  Bytes b(60, 0);
  EXPECT_FALSE(AutoFilter12IsOutsideTable(b));
  // The owner is the 32-bit value at 40 and the view GUID fills 44 to 59. Bodies of 42 and 50
  // bytes end inside these fields and get the fallback answers.
  SmallRecordsPut32(b, 40, 0xFFFFFFFF);
  EXPECT_TRUE(AutoFilter12IsOutsideTable(b));
  EXPECT_EQ(AutoFilter12ViewGuid(b), TGuid());
  SmallRecordsPut32(b, 44, 0x12345678);
  Put16(b, 48, 0xABCD);
  b[59] = 0x7F;
  const TGuid g = AutoFilter12ViewGuid(b);
  EXPECT_EQ(g.Data1, 0x12345678u);
  EXPECT_EQ(g.Data2, 0xABCD);
  EXPECT_EQ(g.Data4[7], 0x7F);
  EXPECT_FALSE(AutoFilter12IsOutsideTable(Bytes(42, 0xFF)));  // short: read as inside a table
  EXPECT_EQ(AutoFilter12ViewGuid(Bytes(50, 0xFF)), TGuid());
}

// A CRTMLFRT body: chain size at 12, kind at 18, first token's tag at 22 and value at 24.
Bytes MlFrt(uint16_t kind, uint16_t tag, uint16_t value, size_t size) {
  Bytes b(size, 0);
  SmallRecordsPut32(b, 12, static_cast<uint32_t>(size));
  Put16(b, 18, kind);
  Put16(b, 22, tag);
  Put16(b, 24, value);
  // Cuts the body back to the requested size: with size 25 the value at 24 had extended it to 26
  // bytes, and the test for a short record would be lost.
  b.resize(size);
  return b;
}

TEST(KeptRecordQueries, CrtMlFrtSettings) {
  EXPECT_EQ(CrtMlFrtChartStyle(MlFrt(2, 3, 48, 29), 0), 148);
  // A value that is out of range gives 2 and not the fallback; the fallback is for a record of the
  // wrong length, as the 28-byte case shows.
  EXPECT_EQ(CrtMlFrtChartStyle(MlFrt(2, 3, 60, 29), 0), 2);
  EXPECT_EQ(CrtMlFrtChartStyle(MlFrt(2, 3, 48, 28), 9), 9);
  EXPECT_EQ(CrtMlFrtTag34Value(MlFrt(19, 34, 36, 30), -1), 2);
  EXPECT_EQ(CrtMlFrtTag34Value(MlFrt(19, 34, 36, 31), -1), -1);
  EXPECT_EQ(CrtMlFrtTag34Value(MlFrt(19, 34, 50, 30), -1), -1);
  EXPECT_EQ(CrtMlFrtTag46Flag(MlFrt(4, 46, 1, 26)), std::optional<bool>(true));
  EXPECT_EQ(CrtMlFrtTag46Flag(MlFrt(4, 46, 0, 26)), std::optional<bool>(false));
  EXPECT_EQ(CrtMlFrtTag46Flag(MlFrt(4, 46, 1, 25)), std::nullopt);

  // Tokens 89 (4 bytes), 91 (6 bytes), then 102 with 105.
  Bytes b(20, 0);
  Put16(b, 18, 5);
  Put16(b, 22, 89);
  Put16(b, 26, 91);
  Put16(b, 32, 102);
  Put16(b, 34, 105);
  // Must come after the Put16 calls, which extended the buffer from 20 to 36 bytes. The tokens
  // start at 22, 26 and 32, so the reader has to step over two of different lengths to reach the
  // value at 34.
  SmallRecordsPut32(b, 12, static_cast<uint32_t>(b.size()));
  EXPECT_EQ(CrtMlFrtPlotEmptyCells(b), std::optional<int32_t>(2));
  Bytes only(26, 0);
  Put16(only, 18, 5);
  Put16(only, 22, 102);
  Put16(only, 24, 104);
  SmallRecordsPut32(only, 12, 26);
  EXPECT_EQ(CrtMlFrtPlotEmptyCells(only), std::nullopt);
  SmallRecordsPut32(only, 12, 27);  // a chain longer than the record
  EXPECT_EQ(CrtMlFrtPlotEmptyCells(only), std::nullopt);
}

// CRTLAYOUT12 answers from its bytes: the automatic layout type, whether the position is automatic,
// the position and the layout as chart relative rectangles, and its checksum.
TEST(KeptRecordQueries, CrtLayout12Layouts) {
  // Builds a new record from the current bytes on each call, so every change to b shows up in the
  // next check.
  const auto record = [](const Bytes& b) { return MakeRecord<TCrtLayout12Record>(ChartIds::CrtLayout12, b); };
  Bytes b(58, 0);
  // The layout type sits above the low bit of its word, so 3 is stored as 6.
  Put16(b, 16, 3 << 1);
  EXPECT_TRUE(record(b)->IsValid());
  EXPECT_EQ(record(b)->AutoLayoutType(), 3);
  Put16(b, 24, 1);  // height mode
  // Setting the height mode adds 4 to the stored type: 3 + 4 = 7.
  EXPECT_EQ(record(b)->AutoLayoutType(), 7);
  Put16(b, 18, 2);
  EXPECT_TRUE(record(b)->IsAutomaticPosition());
  Put16(b, 18, 1);
  // The modes for X, Y, width and height are the words at 18, 20, 22 and 24, where 1 reads as
  // Factor and 2 as Edge; their doubles follow at 26, 34, 42 and 50.
  Put16(b, 20, 2);
  EXPECT_FALSE(record(b)->IsAutomaticPosition());
  PutDouble(b, 26, 0.25);
  PutDouble(b, 34, 0.5);
  PutDouble(b, 42, 0.75);
  PutDouble(b, 50, 0.125);
  TChartRelativeRectangle position;
  position.XMode = TChartLayoutMode::Factor;
  position.YMode = TChartLayoutMode::Edge;
  position.X = 0.25;
  position.Y = 0.5;
  EXPECT_EQ(record(b)->GetPosition(), position);
  TChartRelativeRectangle layout = position;
  layout.HeightMode = TChartLayoutMode::Factor;
  layout.Width = 0.75;
  layout.Height = 0.125;
  EXPECT_EQ(record(b)->GetLayout(), layout);
  Put16(b, 22, 7);  // a mode that is neither 1 nor 2 reads as automatic
  EXPECT_EQ(record(b)->GetLayout().WidthMode, TChartLayoutMode::Automatic);
  SmallRecordsPut32(b, 12, 0xFFFFFFFF);  // -1 sign-extended
  // The parts combine to 0xFFFF, which is -1 as a signed 16-bit number and therefore matches the
  // stored 0xFFFFFFFF.
  EXPECT_TRUE(record(b)->ChecksumMatches(0xFF00, 0x00FF, 0));
  EXPECT_FALSE(record(b)->ChecksumMatches(1, 2, 3));
  SmallRecordsPut32(b, 12, 0x7FFF);
  EXPECT_TRUE(record(b)->ChecksumMatches(0x17FFF, 0, 0));  // only the low 16 bits count
  EXPECT_EQ(record(Bytes(30, 0))->GetLayout().Width, 0);   // short: zeros
  // Fourteen bytes cannot hold the four checksum bytes at 12, so nothing matches, whatever the
  // bytes are.
  EXPECT_FALSE(record(Bytes(14, 0xFF))->ChecksumMatches(-1, 0, 0));
}

}  // namespace
}  // namespace workbook
