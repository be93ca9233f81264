/*
 * Turns formulas into token lists and writes the lists back as text, comparing the result with
 * what is expected. Lists come from formula text through Parse, from BIFF8 bytes through Read, or
 * are built by hand from tokens; Display writes the form a user sees and FileForm the stored one.
 * Names, tables and sheets are looked up in a FakeWorkbook, which has to be filled before a
 * formula is read and must still be there when it is written. By default a BIFF8 formula that
 * cannot be read throws; with Tolerant set, Read returns null and the error trace handler is told.
 */
#include "workbook/formulas/formula_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "tests/workbook/formulas/token_dump.h"
#include "workbook/formulas/biff8_formula.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/xls_adapter_errors.h"

using namespace workbook;
using workbook::test::FakeWorkbook;

namespace {

std::u16string Utf16(const std::string& s) { return rtl::Utf8ToUtf16(s); }
using tess_test::U8;

// The names here are shared by the text and binary tests, so changing one changes expected texts
// in several places. Sheet names with a space or made of digits, and the column name with an
// apostrophe, bring quoting and escaping into play.
void SetUpWriterWorkbook(FakeWorkbook& wb) {
  wb.Sheets = {u"Sheet1", u"Sheet2", u"My Sheet", u"2019"};
  wb.Names = {{u"Rate", 0}, {u"Local", 2}};
  test::FakeTable* t = wb.AddTable(u"Table1", 1, 1, 5, 4, {u"Col", u"Amount", u"Q'ty"});
  // Ids run 5, 6, 7 while positions run 0, 1, 2, so an id never equals a position.
  for (size_t i = 0; i < t->Columns.size(); ++i) t->Columns[i].Id = static_cast<int32_t>(5 + i);
  // The key 1 is the table number that the binary table references further down carry.
  wb.TableIds[1] = u"Table1";
}

// The options and the cell must be set before Parse runs, and the tokens are taken out only
// afterwards. The caller owns the returned list.
std::unique_ptr<TParsedTokenList> Parse(FakeWorkbook& wb, const std::u16string& text, bool reading,
                                        int32_t row = 0, int32_t col = 0) {
  auto c = TFormulaConvertTextToInternal::CreateForReader(&wb, 1, text, true, false);
  // Making this call is what sets reading apart from typed input here, even though the pointer
  // passed is null.
  if (reading) c->SetPendingStructRefs(nullptr);
  c->SetCellRowCol(row, col);
  c->Parse();
  return c->ExtractTokens();
}

// Row and column count from zero and name the cell holding the formula; tokens that store offsets
// are resolved against it.
std::u16string Display(FakeWorkbook& wb, const TParsedTokenList& tokens, int32_t row = 0, int32_t col = 0) {
  return TFormulaConvertInternalToText::FormulaToText(tokens, row, col, &wb, nullptr);
}

// The file form has no leading equals sign: a call shown as =other(1) is written as other(1).
std::u16string FileForm(FakeWorkbook& wb, const TParsedTokenList& tokens) {
  TFormulaTextOptions o;
  o.FileForm = true;
  return TFormulaConvertInternalToText::TokensToText(tokens, 0, 0, &wb, nullptr, o);
}

// Little-endian bytes of a binary expression.
struct Bytes {
  // The appending methods return the object itself, so a row of test data is one chain that ends
  // by reading this field.
  std::vector<uint8_t> b;
  Bytes& u8(int v) {
    b.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  // The low byte goes first: 0xC001 is stored as 01 C0.
  Bytes& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Bytes& u32(uint32_t v) { return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>(v >> 16)); }
  // Copies the double's bytes in the order the machine holds them, which is the order wanted on a
  // little-endian machine.
  Bytes& f64(double d) {
    uint8_t raw[8];
    std::memcpy(raw, &d, 8);
    for (uint8_t x : raw) u8(x);
    return *this;
  }
};

// The extra bytes hold the values of array constants, which lie behind the expression and are not
// tokens themselves. Without flags the caller simply learns nothing about special functions.
std::unique_ptr<TParsedTokenList> Read(FakeWorkbook& wb, const std::vector<uint8_t>& expression,
                                       const std::vector<uint8_t>& extra = {}, bool relative = false,
                                       TBiff8FormulaFlags* flags = nullptr) {
  std::vector<uint8_t> data = expression;
  data.insert(data.end(), extra.begin(), extra.end());
  TBiff8FormulaInput in;
  in.Data = data.data();
  in.DataSize = data.size();
  in.Start = 0;
  // Length stops at the end of the expression while DataSize also covers the extra bytes. If
  // Length took them in too, array values would be read as tokens.
  in.Length = expression.size();
  in.Row = 4;
  in.Col = 1;
  in.RelativeMode = relative;
  return ParseBiff8Formula(wb, in, flags);
}

}  // namespace

// Parsing each stored text of formulas.xlsx and writing it back in file form gives the stored text,
// except where the writer's own rules differ (listed with their reason).
TEST(FormulaWriter, FixtureTextsRoundTrip) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/formulas/";
  // Keyed by the id in the first column. Only the first string of the pair is compared; the second
  // is the reason, kept for the reader.
  const std::map<std::string, std::pair<std::string, const char*>> differences = {
      {"sheet-range", {"SUM('Sheet1:Sheet2'!A1)", "sheet ranges are always quoted"}},
  };
  FakeWorkbook wb;
  SetUpWriterWorkbook(wb);
  std::ifstream tsv(dir + "formulas.tsv");
  std::string line;
  int checked = 0;
  while (std::getline(tsv, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line holds id, kind and text, split at the first two tabs. The text is the whole rest of
    // the line, so it may contain further tabs.
    const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    const std::string id = line.substr(0, t1), kind = line.substr(t1 + 1, t2 - t1 - 1);
    std::string text = line.substr(t2 + 1);
    // A line break inside a formula is kept in the fixture as a backslash and an n, because a real
    // one would end the line. Each turn shortens the text by one character, so the loop ends.
    for (size_t p; (p = text.find("\\n")) != std::string::npos;) text.replace(p, 2, "\n");
    SCOPED_TRACE(id);
    const std::u16string stored = Utf16(text);
    // The fixture stores bare text, so the equals sign is added, with braces around it for an
    // array formula. The file form is then compared with the bare text, without either.
    std::unique_ptr<TParsedTokenList> tokens =
        Parse(wb, (kind == "array" ? u"{=" : u"=") + stored + (kind == "array" ? u"}" : u""), true);
    auto diff = differences.find(id);
    EXPECT_EQ(U8(FileForm(wb, *tokens)), diff == differences.end() ? text : diff->second.first);
    ++checked;
  }
  // A file that fails to open gives no lines, and the loop would then pass without comparing
  // anything; this count catches that.
  EXPECT_GT(checked, 60);
}

TEST(FormulaWriter, DisplayTexts) {
  FakeWorkbook wb;
  SetUpWriterWorkbook(wb);
  // Three rows do not come back as typed. -1E-14 is written out in decimals, whereas 1E-15 keeps
  // its exponent; 0.1234567890123456 is rounded to 15 significant digits; and [#This Row] with a
  // column shortens to the @ form.
  struct Case {
    const char16_t* text;
    const char16_t* shown;
  } cases[] = {
      {u"=1+2*3", u"=1+2*3"},
      {u"=(1+2)*3", u"=(1+2)*3"},
      {u"= SUM( A1 )", u"= SUM( A1 )"},
      {u"=IF(A1,,B1)", u"=IF(A1,,B1)"},
      {u"=IF(A1>0,A1,#N/A)", u"=IF(A1>0,A1,#N/A)"},
      {u"=SUM(#N/A)", u"=SUM(#N/A)"},
      {u"=PI()", u"=PI()"},
      {u"=\"a\"\"b\"", u"=\"a\"\"b\""},
      {u"={1,2;3,4}", u"={1,2;3,4}"},
      {u"=$A:$C", u"=$A:$C"},
      {u"=1:3", u"=1:3"},
      {u"=0.001", u"=0.001"},
      {u"=100000000000000", u"=100000000000000"},
      {u"=0.00001", u"=0.00001"},
      {u"=-1E-14", u"=-0.00000000000001"},
      {u"=1E-15", u"=1E-15"},
      {u"=1000000000000000", u"=1000000000000000"},
      {u"=1.5E+20", u"=1.5E+20"},
      {u"=0.1234567890123456", u"=0.123456789012346"},
      {u"=123.25", u"=123.25"},
      {u"=0.5", u"=0.5"},
      {u"='My Sheet'!$A$1:$B$2", u"='My Sheet'!$A$1:$B$2"},
      {u"=Sheet2!A1", u"=Sheet2!A1"},
      {u"=Table1[[#This Row],[Col]]", u"=Table1[@[Col]]"},
      {u"=LAMBDA(x,[y],x)(1)", u"=LAMBDA(x,[y],x)(1)"},
      {u"=IFERROR(1,2)", u"=IFERROR(1,2)"},
      {u"=#GETTING_DATA", u"=#GETTING_DATA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(Display(wb, *Parse(wb, c.text, false)), c.shown);
  }
  // In R1C1 notation, relative to the formula's cell.
  TParsedTokenList one({new TRefToken(ptg::Ref, 3, 2, false, false)});
  // The token is at row 3, column 2 and the formula at row 4, column 2. The row offset is 3 - 4 =
  // -1, and a column offset of 0 is written as a bare C.
  EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(one, 4, 2, &wb, nullptr, true), u"=R[-1]C");
  // Columns 0 to 16383 are the full width, so the area is written as a row alone; row 1 counted
  // from zero is R2.
  TParsedTokenList rows({new TAreaToken(ptg::Area, 1, 0, true, true, 1, 16383, true, true)});
  EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(rows, 0, 0, &wb, nullptr, true), u"=R2");
  TParsedTokenList empty;
  // A list with no tokens gives an empty text, without even the equals sign.
  EXPECT_EQ(Display(wb, empty), u"");
}

// A user-defined call reads with the name its function is registered under (found by its stored
// name, whatever the case); a call of an unregistered function, and the file form, keep the name the
// formula stores.
TEST(FormulaWriter, UserDefinedCallsShowTheirRegisteredNames) {
  FakeWorkbook wb;
  wb.UserFunctions = {{u"_stored", u"Shown"}};
  struct TCase {
    const char16_t* Text;
    const char* Shown;
    const char* File;
  };
  // In the second row _STORED is found in spite of its case, and the file form then writes it as
  // _stored, the spelling under which it is registered.
  const TCase cases[] = {
      {u"=_stored(1)", "=Shown(1)", "_stored(1)"},
      {u"=_STORED(1,A1)+_stored()", "=Shown(1,A1)+Shown()", "_stored(1,A1)+_stored()"},
      {u"=SUM(_stored(2),3)", "=SUM(Shown(2),3)", "SUM(_stored(2),3)"},
      {u"=other(1)", "=other(1)", "other(1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(U8(c.Text));
    std::unique_ptr<TParsedTokenList> tokens = Parse(wb, c.Text, true);
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(U8(Display(wb, *tokens)), c.Shown);
    EXPECT_EQ(U8(FileForm(wb, *tokens)), c.File);
  }
}

TEST(FormulaWriter, ABrokenListIsAnEngineError) {
  FakeWorkbook wb;
  // The addition needs two operands and the list supplies one, so writing stops with error 22.
  TParsedTokenList add({new TIntDataToken(1), TAddToken::Instance()});
  try {
    Display(wb, add);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 22);
  }
  // A token the writer has no text for is a different matter from a broken list: it must not make
  // the writer throw.
  TParsedTokenList odd({new TUnsupportedToken(0, 0x1A + 0x40)});
  EXPECT_NO_THROW(Display(wb, odd));
}

TEST(Biff8Formulas, ReferencesOperatorsAndConstants) {
  FakeWorkbook wb;
  SetUpWriterWorkbook(wb);
  // Operands come before their operator, so the first row holds two references and then the plus.
  // In the second, columns 0 to 0xFF over rows 0 to 0xFFFF, the whole old sheet, become
  // $1:$1048576. A sheet reference with index 0xFFFF, which the set-up does not provide, reads as
  // #N/A instead of failing.
  struct Case {
    std::vector<uint8_t> bytes;
    const char16_t* text;
  } cases[] = {
      {Bytes().u8(0x44).u16(0).u16(0xC000).u8(0x44).u16(0).u16(0xC001).u8(0x03).b, u"=A1+B1"},
      {Bytes().u8(0x25).u16(0).u16(0xFFFF).u16(0).u16(0x00FF).b, u"=$1:$1048576"},
      {Bytes().u8(0x1E).u16(65535).u8(0x1F).f64(0.5).u8(0x05).b, u"=65535*0.5"},
      {Bytes().u8(0x17).u8(3).u8(0).u8('a').u8('"').u8('b').b, u"=\"a\"\"b\""},
      {Bytes().u8(0x17).u8(2).u8(1).u16(0x00E9).u16(0x4E2D).b, u"=\"\u00E9\u4E2D\""},
      {Bytes().u8(0x1D).u8(1).u8(0x1C).u8(7).u8(0x0B).b, u"=TRUE=#DIV/0!"},
      {Bytes().u8(0x3A).u16(0xFFFF).u16(0).u16(0).b, u"=#N/A"},
      {Bytes().u8(0x16).u8(0x1E).u16(1).u8(0x42).u8(2).u16(1).b, u"=IF(,1)"},
      {Bytes().u8(0x21).u16(19).b, u"=PI()"},
      {Bytes().u8(0x19).u8(0x40).u8(0).u8(2).u8(0x1E).u16(1).b, u"=  1"},
      {Bytes().u8(0x24).u16(0).u16(0xC000).u8(0x19).u8(0x10).u16(0).b, u"=SUM(A1)"},
      {Bytes().u8(0x1E).u16(1).u8(0x15).u8(0x14).b, u"=(1)%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    std::unique_ptr<TParsedTokenList> tokens = Read(wb, c.bytes);
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(Display(wb, *tokens), c.text);
  }
  // Relative forms resolve at the formula's cell: one row up, one column left of F6 is E5.
  std::unique_ptr<TParsedTokenList> rel = Read(wb, Bytes().u8(0x4C).u16(0xFFFF).u16(0xC0FF).b);
  // Both offsets are -1, as 0xFFFF in the row and 0xFF in the low byte of the column. Read was
  // given row 4 and column 1, yet the answer follows the cell passed here, so the token keeps
  // offsets until it is written.
  EXPECT_EQ(Display(wb, *rel, 5, 5), u"=E5");
  // Value and array classes keep their byte.
  EXPECT_EQ(Read(wb, Bytes().u8(0x64).u16(0).u16(0).b)->GetToken(0)->GetId(), 0x64);
  // An empty expression gives an empty list, not null; null is kept for a formula that could not
  // be read.
  EXPECT_EQ(Read(wb, {})->Count(), 0);
}

// Only an area over every row (or every column) of the old sheet grows to the whole sheet; the old
// last row or column on its own, or as the end of a shorter area, stays where it is.
TEST(Biff8Formulas, OnlyWholeRowsAndColumnsGrowToTheSheet) {
  FakeWorkbook wb;
  SetUpWriterWorkbook(wb);
  // The rows that name a sheet carry index 0 after their first byte, which picks this entry; its
  // first and last sheet are the same.
  wb.ExternSheets = {{0, u"Sheet2", u"Sheet2"}};
  // The old sheet ends at row 65536 and column IV, stored as 65535 and 0xFF. Rows 0 to 65535 of
  // column C become $C:$C, but rows 4 to 65535 stay $A$5:$A$65536. In $2:$65536 only the columns
  // span the old sheet, so the width grows and the last row does not. In the column word, 0x4000
  // makes the column relative and 0x8000 the row.
  struct Case {
    std::vector<uint8_t> bytes;
    bool relative;
    const char16_t* text;
  } cases[] = {
      {Bytes().u8(0x24).u16(65535).u16(0x0000).b, false, u"=$A$65536"},
      {Bytes().u8(0x24).u16(4).u16(0x00FF).b, false, u"=$IV$5"},
      {Bytes().u8(0x44).u16(65535).u16(0xC0FF).b, false, u"=IV65536"},
      {Bytes().u8(0x25).u16(4).u16(65535).u16(0).u16(0).b, false, u"=$A$5:$A$65536"},
      {Bytes().u8(0x25).u16(0).u16(0).u16(3).u16(0x00FF).b, false, u"=$D$1:$IV$1"},
      {Bytes().u8(0x25).u16(1).u16(65535).u16(0).u16(0x00FF).b, false, u"=$2:$65536"},
      {Bytes().u8(0x25).u16(0).u16(65535).u16(2).u16(2).b, false, u"=$C:$C"},
      {Bytes().u8(0x25).u16(4).u16(4).u16(0).u16(0x00FF).b, false, u"=$5:$5"},
      {Bytes().u8(0x3A).u16(0).u16(65535).u16(0).b, false, u"=Sheet2!$A$65536"},
      {Bytes().u8(0x3B).u16(0).u16(0).u16(65535).u16(1).u16(1).b, false, u"=Sheet2!$B:$B"},
      {Bytes().u8(0x3B).u16(0).u16(7).u16(65535).u16(1).u16(1).b, false, u"=Sheet2!$B$8:$B$65536"},
      {Bytes().u8(0x3A).u16(0).u16(65535).u16(0x00FF).b, true, u"=Sheet2!$IV$65536"},
      {Bytes().u8(0x3B).u16(0).u16(0).u16(65535).u16(1).u16(1).b, true, u"=Sheet2!$B:$B"},
      {Bytes().u8(0x2C).u16(65535).u16(0x4000).b, false, u"=A$65536"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    std::unique_ptr<TParsedTokenList> tokens = Read(wb, c.bytes, {}, c.relative);
    ASSERT_NE(tokens, nullptr);
    EXPECT_EQ(Display(wb, *tokens), c.text);
  }
}

TEST(Biff8Formulas, JumpsBecomeTokenIndexes) {
  FakeWorkbook wb;
  // IF(A1,1,2) with its IF and goto attributes.
  Bytes b;
  b.u8(0x44).u16(0).u16(0xC000);  // 0: A1
  b.u8(0x19).u8(0x02).u16(7);     // 5: IF attribute, false branch 7 bytes after its data
  b.u8(0x1E).u16(1);              // 9: 1
  b.u8(0x19).u8(0x08).u16(6);     // 12: goto past the false branch
  b.u8(0x1E).u16(2);              // 16: 2
  b.u8(0x19).u8(0x08).u16(3);     // 19: goto the end
  b.u8(0x42).u8(3).u16(1);        // 23: IF with 3 arguments
  std::unique_ptr<TParsedTokenList> tokens = Read(wb, b.b);
  ASSERT_NE(tokens, nullptr);
  EXPECT_EQ(Display(wb, *tokens), u"=IF(A1,1,2)");
  // The IF attribute's data ends at byte 9, and 9 + 7 = 16 is where token 4 starts.
  EXPECT_EQ(static_cast<TAttrGotoToken*>(tokens->GetToken(1))->Target, 4);
  // A goto stores one less than its distance: its data ends at byte 16, and 16 + 6 + 1 = 23 is the
  // start of token 6. The last goto gives 23 + 3 + 1 = 27, just behind the final token.
  EXPECT_EQ(static_cast<TAttrGotoToken*>(tokens->GetToken(3))->Target, 6);
  EXPECT_EQ(static_cast<TAttrGotoToken*>(tokens->GetToken(5))->Target, 7);  // the end: the token count
  // CHOOSE with three choices has four targets.
  Bytes c;
  // Offsets count from the start of the offset table. Four of two bytes each make a table of 8
  // bytes, so an offset of 8 points at the token right behind it.
  c.u8(0x1E).u16(1).u8(0x19).u8(0x04).u16(3).u16(8).u16(8).u16(8).u16(8).u8(0x1E).u16(7);
  std::unique_ptr<TParsedTokenList> choose = Read(wb, c.b);
  ASSERT_NE(choose, nullptr);
  EXPECT_EQ(static_cast<TAttrOptChooseToken*>(choose->GetToken(1))->Targets.size(), 4u);
}

TEST(Biff8Formulas, FutureFunctionsAndPlaceholders) {
  FakeWorkbook wb;
  // Tokens refer to names by a number that starts at 1, so IFERROR is 1, SORT is 2 and AGGREGATE
  // is 3.
  wb.Names = {{u"_xlfn.IFERROR", 0, true}, {u"_XLFN._XLWS.SORT", 0, true}, {u"_xlfn.AGGREGATE", 0, true}};
  TBiff8FormulaFlags flags;
  // name, A1, 0, user-defined call with 3 arguments: IFERROR(A1,0).
  std::unique_ptr<TParsedTokenList> f = Read(
      wb,
      Bytes().u8(0x23).u16(1).u16(0).u8(0x44).u16(0).u16(0xC000).u8(0x1E).u16(0).u8(0x42).u8(3).u16(255).b,
      {}, false, &flags);
  ASSERT_NE(f, nullptr);
  // The name token is gone and the call has become IFERROR itself. The stored count of 3 included
  // the name, which leaves 2 real arguments.
  EXPECT_EQ(test::DumpTokens(*f), "ref 44 0,0 .. | int 0 | func 42 IFERROR/2");
  EXPECT_EQ(Display(wb, *f), u"=IFERROR(A1,0)");
  EXPECT_FALSE(flags.UsesAggregate);
  // The second prefix counts only in its exact case: the call keeps its name argument.
  std::unique_ptr<TParsedTokenList> g = Read(wb, Bytes().u8(0x23).u16(2).u16(0).u8(0x42).u8(1).u16(255).b);
  EXPECT_EQ(test::DumpTokens(*g), "name 23 #2 | func 42 USER.DEFINED/1");
  // The list is dropped at once; what matters is that reading it sets the flag, which IFERROR had
  // left unset.
  Read(wb, Bytes().u8(0x23).u16(3).u16(0).u8(0x1E).u16(9).u8(0x42).u8(2).u16(255).b, {}, false, &flags);
  EXPECT_TRUE(flags.UsesAggregate);
  std::unique_ptr<TParsedTokenList> unknown = Read(wb, Bytes().u8(0x1E).u16(1).u8(0x42).u8(1).u16(400).b);
  // This call stores its argument count, so a function number without a known name can still be
  // read and shown.
  EXPECT_EQ(Display(wb, *unknown), u"=Unknown400(1)");
}

TEST(Biff8Formulas, TableReferencesBehindTheExtendedToken) {
  FakeWorkbook wb;
  SetUpWriterWorkbook(wb);
  // ptg 0x18, eptg 0x19 (list): book -1, table 1, one column (0) with #Headers.
  std::unique_ptr<TParsedTokenList> list =
      Read(wb, Bytes().u8(0x18).u8(0x19).u16(0xFFFF).u32(1).u16(0x01 | (2 << 2)).u16(0).u16(0).b);
  ASSERT_NE(list, nullptr);
  // The flag word is 0x01 | 8 = 9: the low two bits choose a single column, the bits above them
  // the headers. The column is given by position, so 0 means Col although its id is 5.
  EXPECT_EQ(Display(wb, *list), u"=Table1[[#Headers],[Col]]");
  std::unique_ptr<TParsedTokenList> range =
      Read(wb, Bytes().u8(0x18).u8(0x19).u16(0xFFFF).u32(1).u16(0x02).u16(0).u16(1).b);
  // Low bits of 2 choose a range of columns, here positions 0 to 1.
  EXPECT_EQ(Display(wb, *range), u"=Table1[[Col]:[Amount]]");
}

TEST(Biff8Formulas, AFormulaThatCannotBeReadKeepsTheWorkbookOpen) {
  FakeWorkbook wb;
  // In the second row the goto ends at byte 7 and aims at 7 + 40 + 1 = 48, far past the end. In
  // the third it aims at 7 + 0 + 1 = 8, inside the number that fills bytes 7 to 9. A fixed call
  // stores no argument count, so it cannot stand for SUM, which takes a varying number, nor for an
  // unknown function.
  const std::vector<std::vector<uint8_t>> broken = {
      Bytes().u8(0x18).u8(0x01).u16(0).b,                                  // unpublished extended token
      Bytes().u8(0x1E).u16(1).u8(0x19).u8(0x08).u16(40).b,                 // jump past the end
      Bytes().u8(0x1E).u16(1).u8(0x19).u8(0x08).u16(0).u8(0x1E).u16(2).b,  // jump into a token
      Bytes().u8(0x44).u16(0).b,                                           // cut off
      Bytes().u8(0x21).u16(4).b,                                           // fixed call of SUM
      Bytes().u8(0x21).u16(103).b,                                         // no such function
      Bytes().u8(0x00).b,
  };
  for (const auto& bytes : broken) {
    try {
      Read(wb, bytes);
      // Adds a failure without leaving the loop, so the remaining inputs are still tried.
      ADD_FAILURE() << "read";
    } catch (const EVadiDazXlsAdapterException& e) {
      EXPECT_EQ(e.ErrorCode(), 8);
    }
  }
  // An array constant of a type that does not exist, and one claiming more values than follow.
  EXPECT_THROW(Read(wb, Bytes().u8(0x60).u8(0).u16(0).u32(0).b, Bytes().u8(0).u16(0).u8(0x03).f64(0).b),
               EVadiDazXlsAdapterException);
  // The header stores counts less one, so this claims 256 columns by 65536 rows, over 16 million
  // values, with no bytes behind it. It has to be refused.
  EXPECT_THROW(Read(wb, Bytes().u8(0x60).u8(0).u16(0).u32(0).b, Bytes().u8(255).u16(65535).b),
               EVadiDazXlsAdapterException);

  wb.Tolerant = true;
  int reports = 0;
  // The counter is reached through the context pointer, so it must stay alive for as long as the
  // handler is set.
  SetErrorTraceHandler([](void* n, const TVadiDazErrorInfo&) { ++*static_cast<int*>(n); }, &reports);
  for (const auto& bytes : broken) EXPECT_EQ(Read(wb, bytes), nullptr);
  SetErrorTraceHandler(nullptr, nullptr);
  // One report for each formula. The strict pass above adds nothing, since the handler was not yet
  // set.
  EXPECT_EQ(reports, static_cast<int>(broken.size()));
  // A good array constant reads.
  std::unique_ptr<TParsedTokenList> array = Read(wb, Bytes().u8(0x40).u8(0).u16(0).u32(0).b,
                                                 Bytes()
                                                     .u8(1)
                                                     .u16(1)
                                                     .u8(1)
                                                     .f64(1.5)
                                                     .u8(2)
                                                     .u16(1)
                                                     .u8(0)
                                                     .u8('x')
                                                     .u8(4)
                                                     .u8(1)
                                                     .u32(0)
                                                     .u16(0)
                                                     .u8(0)
                                                     .u8(0x10)
                                                     .u8(42)
                                                     .u32(0)
                                                     .u16(0)
                                                     .u8(0)
                                                     .b);
  ASSERT_NE(array, nullptr);
  // The header 1, 1 means two columns and two rows, and values follow row by row. The boolean and
  // the error fill nine bytes each, like the number: a type byte, the value and seven bytes of
  // padding.
  EXPECT_EQ(Display(wb, *array), u"={1.5,\"x\";TRUE,#N/A}");
}

// Array constants of texts: a text takes three bytes and its characters, fewer than a number's nine, so
// an array of short or empty texts fills fewer bytes than nine a value. Such arrays read; one that
// claims more values than its bytes can hold is still refused.
TEST(Biff8Formulas, ArrayConstantsOfShortTexts) {
  FakeWorkbook wb;
  // Writes the header, then for each text a type byte, a two-byte length, a zero byte and the
  // characters. It does not compare the number of values with columns times rows, which lets the
  // last check claim too many.
  const auto texts = [](int columns, int rows, const std::vector<std::string>& values) {
    Bytes b;
    b.u8(columns - 1).u16(rows - 1);
    for (const std::string& v : values) {
      b.u8(2).u16(static_cast<int>(v.size())).u8(0);
      for (char c : v) b.u8(c);
    }
    return b.b;
  };
  // The six one-letter texts take 5 bytes each, 30 in all, where nine a value would ask for 54.
  const struct {
    std::vector<uint8_t> extra;
    const char16_t* text;
  } cases[] = {
      {texts(3, 2, {"a", "b", "c", "d", "e", "f"}), u"={\"a\",\"b\",\"c\";\"d\",\"e\",\"f\"}"},
      {texts(2, 1, {"", ""}), u"={\"\",\"\"}"},
      {texts(1, 3, {"", "x", "yy"}), u"={\"\";\"x\";\"yy\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(U8(c.text));
    // The expression is the same for every row and holds only the array token; size and values
    // come from the extra bytes.
    std::unique_ptr<TParsedTokenList> array = Read(wb, Bytes().u8(0x40).u8(0).u16(0).u32(0).b, c.extra);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(Display(wb, *array), c.text);
  }
  // Three empty texts claimed in the bytes of two.
  const std::vector<uint8_t> tooFew = texts(3, 1, {"", ""});
  // Two empty texts fill 8 bytes. Three would need at least 9 even at three bytes each, so the
  // claim cannot be met.
  EXPECT_THROW(Read(wb, Bytes().u8(0x40).u8(0).u16(0).u32(0).b, tooFew), EVadiDazXlsAdapterException);
}
