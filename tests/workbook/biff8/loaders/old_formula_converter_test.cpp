// The old formula tokens as BIFF8 tokens: operand sizes by version, relative flags, sheet tokens and
// 3-D headers through the extern-sheet lists, attributes, strings and array constants.
#include "workbook/biff8/loaders/old_formula_converter.h"

#include <gtest/gtest.h>

#include <optional>

#include "workbook/foundations/exceptions.h"

using namespace workbook;
using Bytes = std::vector<uint8_t>;

namespace {

struct Converted {
  Bytes Expression, Tail;
};

Converted Convert(const Bytes& tokens, int32_t version, const Bytes& tail = {},
                  TExternSheetList* sheets = nullptr, const TExternSheetInFileList* inFile = nullptr,
                  bool force3d = false, TOldCodePage codePage = DefaultOldCodePage(),
                  int32_t stringWidth = 1) {
  Bytes data = tokens;
  data.insert(data.end(), tail.begin(), tail.end());
  TExternSheetList own;
  TOldFormulaContext c;
  c.ExternSheets = sheets ? sheets : &own;
  c.ExternSheetsInFile = inFile;
  c.Version = version;
  c.Force3dRefs = force3d;
  c.Encoding = codePage;
  c.StringWidth = stringWidth;
  TBiff5FormulaConverter converter;
  converter.ConvertToBiff8(data.data(), data.size(), 0, tokens.size(), c);
  return {converter.Expression(), converter.Tail()};
}

TEST(OldFormulaConverter, Biff2SumOfAnAreaGrowsFromTenBytesToThirteen) {
  // SUM(A1:B2): relative area (row words carry the flags), then SUM with a one-byte function index.
  const Bytes old = {0x25, 0x00, 0xC0, 0x01, 0xC0, 0x00, 0x01, 0x22, 0x01, 0x04};
  ASSERT_EQ(old.size(), 10u);
  const Bytes expected = {0x25, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x01, 0xC0, 0x22, 0x01, 0x04, 0x00};
  EXPECT_EQ(Convert(old, 2).Expression, expected);
}

TEST(OldFormulaConverter, OperandSizesByVersion) {
  struct Case {
    int32_t version;
    Bytes old, expected;
  };
  const Case cases[] = {
      // ptgFunc ABS: one-byte index in BIFF2 and BIFF3, two bytes from BIFF4 on.
      {2, {0x1E, 0x05, 0x00, 0x41, 0x18}, {0x1E, 0x05, 0x00, 0x41, 0x18, 0x00}},
      {3, {0x1E, 0x05, 0x00, 0x41, 0x18}, {0x1E, 0x05, 0x00, 0x41, 0x18, 0x00}},
      {4, {0x1E, 0x05, 0x00, 0x41, 0x18, 0x00}, {0x1E, 0x05, 0x00, 0x41, 0x18, 0x00}},
      // ptgName: 7, 10 or 14 bytes become the index and two zero bytes.
      {2, {0x23, 0x03, 0x00, 1, 2, 3, 4, 5}, {0x23, 0x03, 0x00, 0x00, 0x00}},
      {4, {0x43, 0x03, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, {0x43, 0x03, 0x00, 0x00, 0x00}},
      {5, {0x23, 0x02, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0x23, 0x02, 0x00, 0x00, 0x00}},
      // ptgExp: BIFF2 stores its column in one byte.
      {2, {0x01, 0x04, 0x00, 0x02}, {0x01, 0x04, 0x00, 0x02, 0x00}},
      {5, {0x01, 0x04, 0x00, 0x02, 0x00}, {0x01, 0x04, 0x00, 0x02, 0x00}},
      // An area to the last old row ends at the last BIFF8 row.
      {5, {0x25, 0x00, 0x00, 0xFF, 0x3F, 0x00, 0x00}, {0x25, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
      // Memory-area wrappers go, their sub-expression stays.
      {5, {0x26, 0, 0, 0, 0, 0x07, 0x00, 0x24, 0x00, 0x00, 0x00}, {0x24, 0x00, 0x00, 0x00, 0x00}},
      // ptgNameX of an Excel 95 file: the #NAME? error constant.
      {5,
       Bytes{0x39, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x1C, 0x1D}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Convert(c.old, c.version).Expression, c.expected) << "version " << c.version;
}

TEST(OldFormulaConverter, AnIfLosesItsAttributeTokensOnly) {
  // IF(A1,1,2) in BIFF5: ref, attr IF, int 1, attr GOTO, int 2, attr GOTO, funcvar IF.
  const Bytes old = {0x44, 0x00, 0xC0, 0x00, 0x19, 0x02, 0x08, 0x00, 0x1E, 0x01, 0x00, 0x19, 0x08,
                     0x07, 0x00, 0x1E, 0x02, 0x00, 0x19, 0x08, 0x03, 0x00, 0x42, 0x03, 0x01, 0x00};
  const Bytes expected = {0x44, 0x00, 0x00, 0x00, 0xC0, 0x1E, 0x01, 0x00,
                          0x1E, 0x02, 0x00, 0x42, 0x03, 0x01, 0x00};
  EXPECT_EQ(Convert(old, 5).Expression, expected);
  // BIFF2: one-byte attribute data and function index.
  const Bytes old2 = {0x44, 0x00, 0xC0, 0x00, 0x19, 0x02, 0x06, 0x1E, 0x01, 0x00, 0x19,
                      0x08, 0x05, 0x1E, 0x02, 0x00, 0x19, 0x08, 0x02, 0x42, 0x03, 0x01};
  EXPECT_EQ(Convert(old2, 2).Expression, expected);
  // A kept attribute (SUM of one argument) of BIFF2 widens its data to 16 bits.
  EXPECT_EQ(Convert({0x1E, 0x01, 0x00, 0x19, 0x10, 0x00}, 2).Expression,
            (Bytes{0x1E, 0x01, 0x00, 0x19, 0x10, 0x00, 0x00}));
}

TEST(OldFormulaConverter, ArrayConstantsTakeTheBiff8Form) {
  // 256 columns store the count 0: the BIFF8 count byte is 255.
  Bytes tail = {0x00, 0x01, 0x00};
  for (int i = 0; i < 256; ++i) {
    tail.push_back(0x01);
    for (int k = 0; k < 8; ++k) tail.push_back(static_cast<uint8_t>(i + k));
  }
  const Converted wide = Convert({0x60, 0, 0, 0, 0, 0, 0, 0}, 5, tail);
  EXPECT_EQ(wide.Expression, (Bytes{0x60, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(wide.Tail.size(), tail.size());
  EXPECT_EQ(wide.Tail[0], 255);
  EXPECT_EQ(wide.Tail[1], 0);
  EXPECT_TRUE(std::equal(tail.begin() + 3, tail.end(), wide.Tail.begin() + 3));
  // Strings become BIFF8 strings with a 16-bit count; an empty one takes 3 bytes; the bytes after the
  // constant stay.
  const Converted text =
      Convert({0x40, 0, 0, 0, 0, 0, 0, 0}, 5, {0x02, 0x01, 0x00, 0x02, 0x02, 'h', 0xE9, 0x02, 0x00, 0xAA});
  EXPECT_EQ(text.Tail,
            (Bytes{0x01, 0x00, 0x00, 0x02, 0x02, 0x00, 0x00, 'h', 0xE9, 0x02, 0x00, 0x00, 0x00, 0xAA}));
  // An element type the format does not have.
  EXPECT_THROW(Convert({0x40, 0, 0, 0, 0, 0, 0, 0}, 5, {0x01, 0x01, 0x00, 0x07}), EVadiDazException);
}

TEST(OldFormulaConverter, SheetTokensBecomeThreeDReferences) {
  TExternSheetInFileList inFile;
  inFile.Add(u"\x02");
  inFile.Add(
      u"\x01"
      u"C:\\data\\Book2.xls");
  inFile.Add(u"\x01:");
  // BIFF3: ptgSheet naming EXTERNSHEET 1 (this workbook), A1, ptgEndSheet.
  const Bytes own = {0x1A, 0, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0x24, 0x00, 0xC0, 0x00, 0x1B, 0, 0, 0, 0};
  TExternSheetList sheets;
  EXPECT_EQ(Convert(own, 3, {}, &sheets, &inFile).Expression,
            (Bytes{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}));
  ASSERT_EQ(sheets.Count(), 1);
  EXPECT_TRUE(sheets.GetEntry(0).Local);
  // EXTERNSHEET 2: another workbook, named by its file.
  Bytes other = own;
  other[7] = 0x02;
  EXPECT_EQ(Convert(other, 3, {}, &sheets, &inFile).Expression,
            (Bytes{0x3A, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC0}));
  ASSERT_EQ(sheets.Count(), 2);
  EXPECT_EQ(sheets.GetEntry(1).FileName, u"C:\\data\\Book2.xls");
  EXPECT_EQ(sheets.GetEntry(1).FirstSheetName, u"Book2");
  // A name after a sheet token of the add-in entry: #REF! of the same class.
  const Bytes addIn = {0x1A, 0, 0, 0, 0, 0, 0, 0x03, 0,    0, 0, 0x43, 0x01, 0,
                       0,    0, 0, 0, 0, 0, 0, 0,    0x1B, 0, 0, 0,    0};
  EXPECT_EQ(Convert(addIn, 3, {}, &sheets, &inFile).Expression, (Bytes{0x4A, 0, 0, 0, 0}));
  // Names of the file's own book become external names of the local entry.
  Bytes ownName = addIn;
  ownName[7] = 0x01;
  EXPECT_EQ(Convert(ownName, 3, {}, &sheets, &inFile).Expression,
            (Bytes{0x59, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}));
  // Forced 3-D references: a plain A1 of a name.
  EXPECT_EQ(Convert({0x24, 0x00, 0x00, 0x00}, 2, {}, &sheets, &inFile, true).Expression,
            (Bytes{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(OldFormulaConverter, Biff5ThreeDHeaders) {
  TExternSheetList sheets;
  // Sheet2!B3 of this workbook (negative EXTERNSHEET reference), then sheets 1..3.
  const Bytes local = {0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00, 0x02, 0xC0, 0x01};
  EXPECT_EQ(Convert(local, 5, {}, &sheets).Expression, (Bytes{0x3A, 0x00, 0x00, 0x02, 0x00, 0x01, 0xC0}));
  Bytes range = {0x3B, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x02, 0x00, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Convert(range, 5, {}, &sheets).Expression[1], 0x01);
  EXPECT_EQ(sheets.Count(), 2);
  // Another workbook: the error form.
  const Bytes external = {0x5A, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01};
  const Bytes got = Convert(external, 5, {}, &sheets).Expression;
  EXPECT_EQ(got[0], 0x5C);
  EXPECT_EQ(got.size(), 7u);
}

TEST(OldFormulaConverter, StringConstants) {
  // 8-bit text in the code page: 0xE9 of 1252 is é.
  EXPECT_EQ(Convert({0x17, 0x02, 'a', 0xE9}, 5).Expression, (Bytes{0x17, 0x02, 0x00, 'a', 0xE9}));
  // Cyrillic 1251: 0xC0 is U+0410, a 16-bit character.
  EXPECT_EQ(Convert({0x17, 0x01, 0xC0}, 5, {}, nullptr, nullptr, false, TTextEncoding::FromCodePage(1251))
                .Expression,
            (Bytes{0x17, 0x01, 0x01, 0x10, 0x04}));
  // No code page: Windows 1252.
  EXPECT_EQ(Convert({0x17, 0x01, 0xE9}, 3, {}, nullptr, nullptr, false, std::nullopt).Expression,
            (Bytes{0x17, 0x01, 0x00, 0xE9}));
  // BIFF8 strings already (Pocket Excel): copied.
  const Bytes biff8 = {0x17, 0x02, 0x00, 'o', 'k'};
  EXPECT_EQ(Convert(biff8, 5, {}, nullptr, nullptr, false, std::nullopt, 2).Expression, biff8);
}

TEST(OldFormulaConverter, TokensThatCannotBeReadStopTheConversion) {
  try {
    Convert({0x1E, 0x01, 0x00, 0x18, 0x01}, 5);
    FAIL();
  } catch (const EVadiDazException& e) {
    EXPECT_NE(std::string(e.what()).find("0x18"), std::string::npos) << e.what();
  }
  // A token whose operand passes the end of the expression.
  EXPECT_THROW(Convert({0x24, 0x00}, 5), EVadiDazException);
  EXPECT_THROW(Convert({0x19, 0x04, 0xFF, 0xFF}, 5), EVadiDazException);
  // Function tokens need a version.
  EXPECT_THROW(Convert({0x21, 0x01, 0x00}, 7), EVadiDazException);
}

TEST(OldFormulaConverter, SharedFormulaOffsetsKeepTheirSign) {
  // ptgRefN one row up (offset -1 in 14 bits), same column: the BIFF8 offset is -1 in 16 bits.
  EXPECT_EQ(Convert({0x4C, 0xFF, 0xFF, 0x00}, 5).Expression, (Bytes{0x4C, 0xFF, 0xFF, 0x00, 0xC0}));
}

}  // namespace

namespace {

// BIFF5 tokens to BIFF8 and back: the references of this workbook's sheets find their sheets through
// the extern-sheet list the first direction made.
TEST(OldFormulaConverter, Biff8TokensBackToBiff5) {
  const Bytes header3d = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  auto ref3d = [&](uint8_t id, int first, int last, const Bytes& reference) {
    Bytes t = {id};
    t.insert(t.end(), header3d.begin(), header3d.end());
    t.insert(t.end(), {static_cast<uint8_t>(first), 0, static_cast<uint8_t>(last), 0});
    t.insert(t.end(), reference.begin(), reference.end());
    return t;
  };
  const Bytes cases[] = {
      {0x25, 0x00, 0xC0, 0x01, 0xC0, 0x00, 0x01, 0x42, 0x01, 0x04, 0x00},  // SUM(A1:B2)
      {0x44, 0x02, 0x80, 0x01, 0x1E, 0x02, 0x00, 0x05},                    // $B3*2
      {0x23, 0x03, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // a defined name
      ref3d(0x3A, 1, 1, {0x04, 0x00, 0x02}),                               // Sheet2!$C$5
      ref3d(0x3B, 0, 2, {0x00, 0x00, 0x09, 0x00, 0x00, 0x01}),             // Sheet1:Sheet3!$A$1:$B$10
      {0x1E, 0x01, 0x00, 0x1C, 0x07, 0x03},                                // 1+#DIV/0!
  };
  for (const Bytes& old : cases) {
    SCOPED_TRACE(testing::PrintToString(old));
    TExternSheetList sheets;
    const Bytes biff8 = Convert(old, 5, {}, &sheets).Expression;
    TBiff5FormulaConverter back;
    const std::optional<TFormulaErrorValue> stop = back.ConvertToBiff5(
        biff8.data(), biff8.size(), 0, [&](uint16_t index, int32_t& first, int32_t& last) {
          const TExternSheetEntry& e = sheets.GetEntry(index);
          first = e.FirstSheet;
          last = e.LastSheet;
          return e.Local;
        });
    EXPECT_FALSE(stop.has_value());
    EXPECT_EQ(back.Expression(), old);
  }
}

// What BIFF5 cannot hold stops the conversion at the token, without raising.
TEST(OldFormulaConverter, Biff8TokensBiff5CannotHold) {
  auto noSheets = [](uint16_t, int32_t&, int32_t&) { return false; };
  auto sheet300 = [](uint16_t, int32_t& first, int32_t& last) {
    first = last = 300;
    return true;
  };
  struct TCase {
    Bytes biff8;
    TSheetsOfExternSheet sheets;
    uint8_t stop;
  };
  const TCase cases[] = {
      {{0x24, 0x00, 0x40, 0x00, 0xC0}, noSheets, 0x24},                          // row 16385
      {{0x25, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0xC0, 0x00, 0xC0}, noSheets, 0x25},  // the whole column A
      {{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}, noSheets, 0x3A},              // another workbook
      {{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0}, sheet300, 0x3A},              // sheet 301
      {{0x01, 0x00, 0x00, 0x00, 0x00}, noSheets, 0x01},                          // a shared formula's ptgExp
      {{0x1E, 0x01, 0x00, 0x60, 0, 0, 0, 0, 0, 0, 0}, noSheets, 0x60},           // an array constant
      {{0x18, 0x19}, noSheets, 0x18},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.biff8));
    TBiff5FormulaConverter converter;
    const std::optional<TFormulaErrorValue> stop =
        converter.ConvertToBiff5(c.biff8.data(), c.biff8.size(), 0, c.sheets);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->TokenId, c.stop);
  }
  TBiff5FormulaConverter converter;
  const Bytes cut = {0x44, 0x01};
  EXPECT_THROW(converter.ConvertToBiff5(cut.data(), cut.size(), 0, noSheets), EVadiDazException);
}

}  // namespace
