/*
 * Checks how column letters, A1 texts and R1C1 texts turn into row and column numbers and back.
 * Rows and columns of an address count from 1, up to 1048576 and 16384. Tables of texts go through
 * the non-throwing parsers, and the fields of the address are compared afterwards. R1C1 reading
 * also needs the cell that relative parts start from, which a small helper passes along. Sheet
 * names are quoted on output so that they read back as the same sheet.
 */
#include "workbook/cells/cell_address.h"

#include <gtest/gtest.h>

#include <string>

using namespace workbook;

TEST(ColumnLetters, Table) {
  // Letters count in base 26 without a zero digit: XFD is 24*676 + 6*26 + 4 = 16384, and ZZ = 702
  // is followed by AAA = 703.
  const struct {
    int32_t col;
    const char16_t* letters;
  } cases[] = {{1, u"A"},   {26, u"Z"},   {27, u"AA"},   {52, u"AZ"},
               {53, u"BA"}, {702, u"ZZ"}, {703, u"AAA"}, {16384, u"XFD"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColumnToLetters(c.col), c.letters) << c.col;
    int32_t back = 0;
    std::u16string l = c.letters;
    // A result equal to the length shows that all the letters were used.
    EXPECT_EQ(ParseColumnLetters(l, 0, false, back), static_cast<int32_t>(l.size()));
    EXPECT_EQ(back, c.col);
  }
}

// Leading zeros in the row are accepted, and a doubled quote inside a quoted sheet name stands for
// one. A quote that is never closed is kept as part of the name.
TEST(CellAddressA1, AcceptedTexts) {
  const struct {
    const char16_t* text;
    const char16_t* sheet;
    int32_t row, col;
    bool rowAbs, colAbs;
  } cases[] = {
      {u"A1", u"", 1, 1, false, false},
      {u"a1", u"", 1, 1, false, false},
      {u"$A$1", u"", 1, 1, true, true},
      {u"XFD1048576", u"", 1048576, 16384, false, false},
      {u"A007", u"", 7, 1, false, false},
      {u"'It''s'!B2", u"It's", 2, 2, false, false},
      {u"ab!C3", u"ab", 3, 3, false, false},
      {u"'x!A1", u"'x", 1, 1, false, false},
      {u"Sheet1!$B3", u"Sheet1", 3, 2, false, true},
  };
  for (const auto& c : cases) {
    TCellAddress a;
    // The assertion leaves the test at the first refused text, since the fields compared below
    // mean nothing without a successful parse.
    ASSERT_TRUE(a.TryParseA1(c.text))
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(a.Sheet, c.sheet);
    EXPECT_EQ(a.Row, c.row);
    EXPECT_EQ(a.Col, c.col);
    EXPECT_EQ(a.RowAbsolute, c.rowAbs);
    EXPECT_EQ(a.ColAbsolute, c.colAbs);
    EXPECT_TRUE(a.HasValue());
  }
}

TEST(CellAddressA1, RefusedTexts) {
  // XFE is column 16385 and 1048577 is one row too many. The others lack a part, use row 0 or
  // carry something after the row, where even a single space is refused.
  for (const char16_t* t :
       {u"XFE1", u"A0", u"A1048577", u"AAAAA1", u"A", u"1", u"A1 ", u"A1B", u"", u"$", u"A$"}) {
    TCellAddress a;
    EXPECT_FALSE(a.TryParseA1(t)) << std::string(t, t + std::char_traits<char16_t>::length(t));
    // The same texts make the throwing variant raise instead of returning false.
    EXPECT_ANY_THROW(TCellAddress::CreateFromText(t));
  }
}

TEST(CellAddressA1, TextOutput) {
  EXPECT_EQ(TCellAddress::CreateOnSheet(u"My Sheet", 3, 2, true, true).ToA1Text(), u"'My Sheet'!$B$3");
  EXPECT_EQ(TCellAddress::Create(10, 28).ToA1Text(), u"AB10");
}

TEST(CellAddress, RowAndColumnSetters) {
  TCellAddress a = TCellAddress::Create(1, 1);
  a.SetRow(1048576);
  a.SetCol(16384);
  EXPECT_ANY_THROW(a.SetRow(1048577));
  EXPECT_ANY_THROW(a.SetCol(-1));
  // A refused setter leaves the last good value in place.
  EXPECT_EQ(a.Row, 1048576);
  EXPECT_EQ(a.Col, 16384);
}

TEST(CellAddress, EqualityIgnoresTagButNotSheetCase) {
  EXPECT_FALSE(TCellAddress::CreateOnSheet(u"sheet1", 1, 1, false, false)
                   .Equals(TCellAddress::CreateOnSheet(u"Sheet1", 1, 1, false, false)));
  TCellAddress cleared = TCellAddress::Clear();
  // A cleared address and one made from 0, 0 compare equal although the first alone is null, so
  // equality cannot replace IsNull.
  TCellAddress zero = TCellAddress::Create(0, 0);
  EXPECT_TRUE(cleared.IsNull());
  EXPECT_FALSE(zero.IsNull());
  EXPECT_TRUE(cleared.Equals(zero));
  EXPECT_EQ(TCellAddress::Create(4, 5).GetHashCode(), TCellAddress::Create(4, 5).GetHashCode());
}

TEST(CellAddress, QuoteSheetName) {
  // Quotes are needed where the bare name would read as a number, a reference or a logical value,
  // or holds a space or a quote. A closed bracket prefix is judged apart from the rest:
  // [Book1]Sheet1 stays bare, [Book1]1 does not.
  const struct {
    const char16_t* name;
    const char16_t* quoted;
  } cases[] = {{u"Sheet1", u"Sheet1"},
               {u"My Sheet", u"'My Sheet'"},
               {u"1st", u"'1st'"},
               {u"A1", u"'A1'"},
               {u"R1C1", u"'R1C1'"},
               {u"r", u"'r'"},
               {u"TRUE", u"'TRUE'"},
               {u"O'Brien", u"'O''Brien'"},
               {u"[Book1]Sheet1", u"[Book1]Sheet1"},
               {u"[Book1]1", u"'[Book1]1'"},
               {u"[Book1", u"'[Book1'"},
               {u"", u""}};
  for (const auto& c : cases) EXPECT_EQ(TCellAddress::QuoteSheetName(c.name), c.quoted);
  // A quoted name reads back to the same sheet.
  TCellAddress a;
  ASSERT_TRUE(a.TryParseA1(TCellAddress::QuoteSheetName(u"O'Brien") + u"!C4"));
  EXPECT_EQ(a.Sheet, u"O'Brien");
}

TEST(CellAddress, IsReferenceText) {
  // A leading R1C1 part is enough, so R2x counts as a reference, while A1B does not. Row 0 does
  // not count in either style.
  for (const char16_t* t : {u"A1", u"R1C1", u"RC", u"R", u"c", u"False", u"R2x", u"C5", u"R1abc"})
    EXPECT_TRUE(TCellAddress::IsReferenceText(t));
  for (const char16_t* t : {u"Total", u"", u"A1B", u"R0", u"R0C0"})
    EXPECT_FALSE(TCellAddress::IsReferenceText(t));
}

namespace {
struct R1C1Result {
  bool ok;
  int32_t row, col;
  bool rowAbs, colAbs;
};
// Copies the fields even when the parse fails, so callers have to look at ok first. Trailing text
// is not allowed here.
R1C1Result ReadR1C1(std::u16string_view text, int32_t currentRow1, int32_t currentCol1) {
  TCellAddress a;
  bool noCol, noRow, trailing;
  R1C1Result r{};
  r.ok = a.TryParseFull(text, TReferenceStyle::R1C1, currentRow1, currentCol1, false, noCol, noRow, trailing);
  r.row = a.Row;
  r.col = a.Col;
  r.rowAbs = a.RowAbsolute;
  r.colAbs = a.ColAbsolute;
  return r;
}
}  // namespace

TEST(CellAddressR1C1, Reading) {
  // Relative parts wrap around the sheet. From row 1, R[-1] gives row 0 and so 1048576, and
  // R[1048576] gives 1048577 and so row 1. A missing column part is reported as -1.
  const struct {
    const char16_t* text;
    R1C1Result expected;
  } cases[] = {
      {u"R[-1]C", {true, 1048576, 1, false, false}},
      {u"R[1048576]C1", {true, 1, 1, false, true}},
      {u"R", {true, 1, -1, false, false}},
      {u"R1C1", {true, 1, 1, true, true}},
      {u"R1C", {true, 1, 1, true, false}},
      {u"R[2]C[-1]", {true, 3, 16384, false, false}},
      {u"R1048576C16384", {true, 1048576, 16384, true, true}},
  };
  for (const auto& c : cases) {
    R1C1Result r = ReadR1C1(c.text, 1, 1);
    EXPECT_EQ(r.ok, c.expected.ok);
    EXPECT_EQ(r.row, c.expected.row);
    EXPECT_EQ(r.col, c.expected.col);
    EXPECT_EQ(r.rowAbs, c.expected.rowAbs);
    EXPECT_EQ(r.colAbs, c.expected.colAbs);
  }
}

TEST(CellAddressR1C1, AbsolutePartsOutsideTheSheetAreRefused) {
  // Wrapping applies to relative parts; an absolute number outside the sheet fails instead.
  for (const char16_t* t : {u"R0C1", u"R1048577C1", u"R1C0", u"R1C16385", u"R99999999C1"})
    EXPECT_FALSE(ReadR1C1(t, 1, 1).ok);
}

TEST(CellAddressR1C1, TrailingText) {
  TCellAddress a;
  bool noCol, noRow, trailingEmpty;
  EXPECT_FALSE(a.TryParseFull(u"R2C3 x", TReferenceStyle::R1C1, 1, 1, false, noCol, noRow, trailingEmpty));
  EXPECT_TRUE(a.TryParseFull(u"R2C3 x", TReferenceStyle::R1C1, 1, 1, true, noCol, noRow, trailingEmpty));
  EXPECT_FALSE(trailingEmpty);
  EXPECT_EQ(a.Row, 2);
  EXPECT_EQ(a.Col, 3);
  // A trailing space passes even with trailing text disallowed. C[2] from column 4 gives column 6,
  // and the missing row is reported through noRow.
  EXPECT_TRUE(a.TryParseFull(u"Data!C[2] ", TReferenceStyle::R1C1, 4, 4, false, noCol, noRow, trailingEmpty));
  EXPECT_TRUE(noRow);
  EXPECT_FALSE(noCol);
  EXPECT_EQ(a.Sheet, u"Data");
  EXPECT_EQ(a.Col, 6);
}

TEST(CellAddressR1C1, TextOutput) {
  TCellAddress a = TCellAddress::CreateWithFlags(5, 2, false, true);
  // The base cell is counted from 0 here, unlike in reading: base row 2 is row 3, so row 5 is
  // written as R[2].
  EXPECT_EQ(a.ToR1C1Text(2, 7), u"R[2]C2");
  EXPECT_EQ(R1C1ReferenceText(3, 8, 2, 7, false, false), u"RC");
}

TEST(CellAddressR1C1, PositionGuardRaises) {
  int32_t pos = 0;
  bool ra, ca, nc, nr;
  int32_t row, col;
  EXPECT_ANY_THROW(ParseR1C1Reference(u"R[12]C", pos, false, 0, 0, ra, ca, row, col, nc, nr, 3));
}
