/*
 * Turns formula texts into token lists over a fake workbook and compares a postfix dump of the
 * tokens, or the error raised, with the expected one. A text passes through a converter that is
 * given its cell, parses and then hands over the tokens. Structured references read before their
 * tables exist wait in a pending list, which holds pointers to tokens and is completed by
 * ResolveEach once the tables are there. The tests build their own workbook, but names and sheet
 * references pile up in it within a test, so the order of the expectations matters. Later tests
 * check defined names and the scopes of lambda parameters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/formulas/test_workbook.h"
#include "tests/workbook/formulas/token_dump.h"
#include "workbook/formulas/named_range.h"
#include "workbook/formulas/structured_reference.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/package/zip_reader.h"
#include "workbook/foundations/streams.h"

using namespace workbook;
using workbook::test::DumpTokens;
using workbook::test::FakeWorkbook;

namespace {

std::u16string U(const std::string& s) { return rtl::Utf8ToUtf16(s); }
using tess_test::U8;

// The workbook of formulas.xlsx: its sheets, names and table.
void SetUpFixtureWorkbook(FakeWorkbook& wb) {
  wb.Sheets = {u"Sheet1", u"Sheet2", u"My Sheet", u"2019"};
  // The number beside a name is its scope: 0 is the whole workbook, otherwise a one-based sheet,
  // so Local belongs to Sheet2. Dumps number names from 1 in this order, Rate being #1 and Local
  // #2, so a name put in front would shift the expected dumps.
  wb.Names = {{u"Rate", 0}, {u"Local", 2}};
  test::FakeTable* t = wb.AddTable(u"Table1", 1, 1, 5, 4, {u"Col", u"Amount", u"Q'ty"});
  // Ids start at 5 so that they can't be mistaken for positions: Col is 5, Amount 6 and Q'ty 7.
  // Tests that expect these numbers would fail if a column's index were stored instead.
  for (size_t i = 0; i < t->Columns.size(); ++i) t->Columns[i].Id = static_cast<int32_t>(5 + i);
}

// Tokens owns the list, so a pointer got from GetToken is good only while this object holds it.
// Dump is a snapshot made right after parsing; a later ResolveEach or RenameTable doesn't show in
// it.
struct Parsed {
  std::unique_ptr<TParsedTokenList> Tokens;
  std::string Dump;
};

// Text entered through the workbook (reading mode off).
Parsed ParseText(FakeWorkbook& wb, const std::u16string& text, int32_t row = 0, int32_t col = 0,
                 bool relative = false) {
  auto c = TFormulaConvertTextToInternal::CreateForReader(&wb, 1, text, true, relative);
  // The cell must be known before Parse, since relative references are worked out against it:
  // R[-1]C entered in row 4 has to give row 3.
  c->SetCellRowCol(row, col);
  c->Parse();
  Parsed p;
  // The converter dies at the end of this function, so the tokens are taken out of it first.
  p.Tokens = c->ExtractTokens();
  p.Dump = DumpTokens(*p.Tokens);
  return p;
}

// Text read from a file (reading mode on).
Parsed ReadText(FakeWorkbook& wb, const std::u16string& text, TPendingStructRefList* pending = nullptr,
                int32_t row = 0, int32_t col = 0) {
  auto c = TFormulaConvertTextToInternal::CreateForReader(&wb, 1, text, true, false);
  // Set before Parse, because entries are added to the list while the text is being parsed.
  c->SetPendingStructRefs(pending);
  c->SetCellRowCol(row, col);
  c->Parse();
  Parsed p;
  p.Tokens = c->ExtractTokens();
  p.Dump = DumpTokens(*p.Tokens);
  return p;
}

// Gives the error code of a failed parse, or -1 when the text parses, in which case message is
// left as it was. Only EVadiDazCoreException is caught; another exception type escapes and fails
// the calling test.
int32_t ErrorOf(FakeWorkbook& wb, const std::u16string& text, bool reading = false,
                std::u16string* message = nullptr) {
  try {
    if (reading)
      ReadText(wb, text);
    else
      ParseText(wb, text);
  } catch (const EVadiDazCoreException& e) {
    if (message != nullptr) *message = e.Message();
    return e.ErrorCode();
  }
  return -1;
}

// Goes through the text once and doesn't look again at what it has put out, so an escaped
// ampersand followed by "lt;" stays as that text and isn't turned into a less-than sign. An entity
// that matches none of the four names tested becomes an apostrophe.
std::string XmlUnescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out += s[i];
      continue;
    }
    const size_t semi = s.find(';', i);
    const std::string entity = s.substr(i + 1, semi - i - 1);
    out += entity == "amp"    ? "&"
           : entity == "lt"   ? "<"
           : entity == "gt"   ? ">"
           : entity == "quot" ? "\""
                              : "'";
    i = semi;
  }
  return out;
}

struct CellFormula {
  std::string Ref;
  // One-based, as in the cell reference; the fixture test subtracts 1 before handing it to the
  // parser.
  int32_t Row;
  bool Array;
  std::string Text;
};

// The <f> elements of the first sheet: cell reference, array flag and text.
std::vector<CellFormula> ReadCellFormulas(const std::string& path) {
  // Declared before the reader that is opened on it, so it is destroyed after that reader.
  TFileReadStream file(path);
  TZippyReader zip(false);
  zip.Open(&file, false);
  const TBytes bytes = zip.ReadEntryBytes(u"xl/worksheets/sheet1.xml");
  const std::string xml(bytes.begin(), bytes.end());
  std::vector<CellFormula> out;
  size_t pos = 0;
  // Plain text search instead of an XML parser: it relies on r being the first attribute of a cell
  // element.
  while ((pos = xml.find("<c r=\"", pos)) != std::string::npos) {
    const size_t refEnd = xml.find('"', pos + 6);
    const std::string ref = xml.substr(pos + 6, refEnd - pos - 6);
    const size_t cellEnd = xml.find("</c>", pos);
    const size_t f = xml.find("<f", pos);
    // Moved on before the check below, whose continue would otherwise find the same cell again
    // without end.
    pos = refEnd;
    // The search for the formula element isn't limited to the cell, so a hit beyond the cell's end
    // belongs to a later one and this cell has no formula.
    if (f == std::string::npos || f > cellEnd) continue;
    const size_t open = xml.find('>', f);
    const std::string attributes = xml.substr(f, open - f);
    const size_t close = xml.find("</f>", open);
    // The row is read after skipping one column letter: "A12" gives 12, but "AB3" would give 0.
    // Formulas in the fixture therefore have to stand in columns A to Z.
    out.push_back({ref, std::atoi(ref.c_str() + 1), attributes.find("t=\"array\"") != std::string::npos,
                   XmlUnescape(xml.substr(open + 1, close - open - 1))});
  }
  return out;
}

}  // namespace

// Every construct of formulas.xlsx, parsed as the xlsx reader does, gives the committed token dumps.
TEST(FormulaParser, FixtureFormulasGiveTheExpectedTokens) {
  const std::string dir = std::string(TESS_SOURCE_DIR) + "/tests/fixtures/formulas/";
  std::vector<std::string> ids;
  {
    // The id is the part before the first tab. Blank lines and lines starting with # are passed
    // over, and the remaining ones must follow the order of the formula cells, because the two are
    // paired by index.
    std::ifstream tsv(dir + "formulas.tsv");
    std::string line;
    while (std::getline(tsv, line))
      if (!line.empty() && line[0] != '#') ids.push_back(line.substr(0, line.find('\t')));
  }
  const std::vector<CellFormula> cells = ReadCellFormulas(dir + "formulas.xlsx");
  // Has to stop the test, not just report, since ids is indexed below by the position of a cell.
  ASSERT_EQ(cells.size(), ids.size());

  FakeWorkbook wb;
  SetUpFixtureWorkbook(wb);
  TPendingStructRefList pending;
  std::vector<std::unique_ptr<TParsedTokenList>> lists;
  for (const CellFormula& cell : cells) {
    // The file stores the text without its equals sign, so it is put back here, and an array
    // formula also gets its braces: SUM(A1:A3) becomes {=SUM(A1:A3)}.
    const std::u16string text = (cell.Array ? u"{=" : u"=") + U(cell.Text) + (cell.Array ? u"}" : u"");
    try {
      // Moving the list keeps the tokens at their addresses, so the entries in pending still point
      // at them after the temporary result is gone.
      lists.push_back(std::move(ReadText(wb, text, &pending, cell.Row - 1, 0).Tokens));
    } catch (const EVadiDazException& e) {
      ADD_FAILURE() << cell.Ref << " " << cell.Text << ": " << rtl::Utf16ToUtf8(e.Message());
      // An empty list stands in for the failed formula, keeping lists in step with cells and ids.
      lists.emplace_back(new TParsedTokenList());
    }
  }
  // Must come before the dumps below, which are made afresh from the lists: the dumps taken while
  // reading show structured references that aren't completed yet.
  pending.ResolveEach(wb);

  std::string actual;
  for (size_t i = 0; i < cells.size(); ++i)
    actual += cells[i].Ref + "\t" + ids[i] + "\t" + DumpTokens(*lists[i]) + "\n";
  const std::string expectedPath = dir + "formulas_tokens.txt";
  // With the variable set, the expected file is replaced before it is read, so the comparison
  // below then matches the new dumps against themselves. The temporary stream is closed at the end
  // of the statement, which makes the full text readable on the next line.
  if (std::getenv("TESS_UPDATE_GOLDEN") != nullptr) std::ofstream(expectedPath) << actual;
  std::ifstream in(expectedPath);
  std::stringstream expected;
  expected << in.rdbuf();
  std::istringstream a(actual), e(expected.str());
  std::string la, le;
  int line = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(a, la)), ge = static_cast<bool>(std::getline(e, le));
    ++line;
    // Ends only when both texts have run out, so surplus lines on either side are looked at too.
    if (!ga && !ge) break;
    EXPECT_EQ(la, le) << "line " << line;
  }
}

// Operators come out after their operands, which makes the grouping visible. =2^3^2 gives 2 3 ^ 2
// ^, that is (2^3)^2 = 64 and not 512, and in =-2^2 the minus is applied before the power, giving
// 4.
TEST(FormulaParser, OperatorOrderAndWhitespace) {
  FakeWorkbook wb;
  // Blanks are kept as space tokens, except the one that acts as the intersection operator: "A1
  // B1" has no space token, while "A1  B1" has one for the second blank. In "1 + 2" the blank
  // before the plus is put out just ahead of the operator, after the second operand.
  struct Case {
    const char16_t* text;
    // Rows and columns are zero-based, and for an area the row flags come before the column flags:
    // A:A is 0:1048575,0:0 with $$.. because its rows are fixed. The hex id carries the operand
    // class, so A1 is 24 as an argument of SUM but 44 as an operand of a comparison. The number
    // after a function is its argument count; in =(1)(2) the thing called counts too, hence 2.
    const char* dump;
  } cases[] = {
      {u"=1+2*3", "int 1 | int 2 | int 3 | op * | op +"},
      {u"=2^3^2", "int 2 | int 3 | op ^ | int 2 | op ^"},
      {u"=-2^2", "int 2 | op u- | int 2 | op ^"},
      {u"=--A1", "ref 44 0,0 .. | op u- | op u-"},
      {u"=-+A1", "ref 44 0,0 .. | op u+ | op u-"},
      {u"=A1 B1", "ref 24 0,0 .. | ref 24 0,1 .. | op isect"},
      {u"=A1  B1", "ref 24 0,0 .. | ref 24 0,1 .. | space k0 x1 | op isect"},
      {u"=1 + 2", "int 1 | space k0 x1 | int 2 | space k0 x1 | op +"},
      {u"=SUM((A1,B1))", "ref 24 0,0 .. | ref 24 0,1 .. | op union | paren | func 42 SUM/1"},
      {u"=SUM(A1,B1)", "ref 24 0,0 .. | ref 24 0,1 .. | func 42 SUM/2"},
      {u"=IF(,1)", "missarg | int 1 | func 42 IF/2"},
      {u"=IF(1,)", "int 1 | missarg | func 42 IF/2"},
      {u"=NOW()", "func 41 NOW/0"},
      {u"=A1<>B1", "ref 44 0,0 .. | ref 44 0,1 .. | op <>"},
      {u"=\"a\"\"b\"", "str \"a\"b\""},
      {u"=1.5E+3", "int 1500"},
      {u"=1.5E+30", "num 1.5e+30"},
      {u"=.5", "num 0.5"},
      {u"=#N/A", "err #N/A"},
      {u"=#REF!", "ref 4A 0,0 .."},
      {u"={1,2;3,4}", "array 40 {1,2;3,4}"},
      {u"=A1+1", "ref 44 0,0 .. | int 1 | op +"},
      {u"=SUM(A1:B2)", "area 25 0:1,0:1 .... | func 42 SUM/1"},
      {u"{=SUM(A1:A3*B1:B3)}", "area 65 0:2,0:0 .... | area 65 0:2,1:1 .... | op * | func 42 SUM/1"},
      {u"=$3:$5", "area 45 2:4,0:16383 $$$$"},
      {u"=A:A", "area 45 0:1048575,0:0 $$.."},
      {u"=1:1", "area 45 0:0,0:16383 ..$$"},
      {u"=XFD1048576", "ref 44 1048575,16383 .."},
      {u"=$B$3", "ref 44 2,1 $$"},
      {u"=(1)(2)", "int 1 | paren | int 2 | func 42 USER.DEFINED/2"},
      {u"=1%%", "int 1 | op % | op %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(ParseText(wb, c.text).Dump, c.dump);
  }
}

// A reference to a sheet that is gone reads "#REF!" and the cells ("#REF!B2"): the text reads back as the
// reference error, the cells going with their sheet.
TEST(FormulaParser, AReferenceAfterTheReferenceErrorGoesWithIt) {
  FakeWorkbook wb;
  struct Case {
    const char16_t* text;
    // The error still gets the class its place asks for: 4A as an operand of a multiplication, 2A
    // inside SUM. A blank ends the error's reach, so "#REF! B2" keeps B2 at 1,1 and intersects the
    // two.
    const char* dump;
  } cases[] = {
      {u"=#REF!B2*2", "ref 4A 0,0 .. | int 2 | op *"},
      {u"=#REF!$B$2", "ref 4A 0,0 .."},
      {u"=SUM(#REF!A1:B2)", "ref 2A 0,0 .. | func 42 SUM/1"},
      {u"=#REF!A:B", "ref 4A 0,0 .."},
      {u"=#REF!1:2", "ref 4A 0,0 .."},
      {u"=#REF!A1:B2+1", "ref 4A 0,0 .. | int 1 | op +"},
      // No reference after the error: the error alone.
      {u"=#REF!+1", "ref 4A 0,0 .. | int 1 | op +"},
      {u"=#REF! B2", "ref 2A 0,0 .. | ref 24 1,1 .. | op isect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    EXPECT_EQ(ParseText(wb, c.text).Dump, c.dump);
  }
}

// XFE1 and A1048577 lie one past the last column and the last row, so they aren't references and
// get code 13, the same as the undefined name Nowhere. LET(x,1,X,2,x) shows that parameter names
// clash regardless of case, and LAMBDA([x],y,x) that a required parameter can't follow an optional
// one.
TEST(FormulaParser, ErrorsAndTheirPositions) {
  FakeWorkbook wb;
  struct Case {
    const char16_t* text;
    int32_t code;
    // Positions are pinned as the parser reports them: the blank in "=1 2" is given as 2, its
    // index from zero, and the ">" in "=A1=>B1" as 5, one more than its index.
    const char16_t* message;  // empty: only the code is checked
  } cases[] = {
      {u"=1 2", 14, u"Unexpected character \" \" at pos 2 on formula: \"=1 2\""},
      {u"=1 ", 14, u"Unexpected character \" \" at pos 2 on formula: \"=1 \""},
      {u"=A1=>B1", 14, u"Unexpected character \">\" at pos 5 on formula: \"=A1=>B1\""},
      {u"1+1", 21, u"Formula must start with \"=\" or \"{=\": \"1+1\"'"},
      {u"=\"abc", 12, u""},
      {u"={1,2;3}", 103, u""},
      {u"={1,,2}", 208, u""},
      {u"={1,x\"a\"}", 209, u""},
      {u"={#BAD!}", 106, u""},
      {u"=#NULL", 13, u""},
      {u"=SUM(1", 20, u""},
      {u"=(1", 17, u""},
      {u"=ROUND(1)", 19,
       u"Invalid number of parameters to function \"ROUND\": Expected between 2 and 2 parameters and found "
       u"1"},
      {u"=FOO(1)", 24, u"Function not found: \"FOO\" on formula \"=FOO(1)\""},
      {u"=Nowhere", 13, u""},
      {u"=A1B", 13, u""},
      {u"=XFE1", 13, u""},
      {u"=A1048577", 13, u""},
      {u"=LAMBDA(x,x+1,2)", 211, u""},
      {u"=LET(x,1,X,2,x)", 212, u""},
      {u"=LAMBDA([x],y,x)", 214, u""},
      {u"=Nope[Col]", 15, u""},
      {u"=[1]Sheet1", 215, u""},
      {u"=SUM(A1,", 20, u""},
      {u"=SUM(A1;B1)", 14, u""},
      {u"{=1", 20, u""},
      {u"={=1", 17, u""},
      {u"=1+", 20, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    std::u16string message;
    EXPECT_EQ(ErrorOf(wb, c.text, false, &message), c.code);
    if (c.message[0] != 0) {
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(FormulaParser, LengthLimitCountsTheLeadingEquals) {
  FakeWorkbook wb;
  // The longest stored text (8,191 characters) with the "=" the reader puts in front reads.
  std::u16string longest = u"=1";
  while (longest.size() < 8192) longest += u"+1";
  // Growing from 2 by two characters lands exactly on 8192, so nothing is cut and the text already
  // ends in 1. These lines matter if the limit becomes odd: the cut would then leave a trailing
  // plus, which is replaced by a digit to keep the formula valid.
  longest.resize(8192);
  if (longest.back() == u'+') longest.back() = u'1';
  EXPECT_NO_THROW(ParseText(wb, longest));
  // Two more characters make 8194, which is refused with code 10.
  EXPECT_EQ(ErrorOf(wb, longest + u"+1"), 10);
}

std::u16string Repeat(const std::u16string& s, size_t n) {
  std::u16string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// Parentheses and argument lists nest to a bound, so that no text can run the parser's recursion
// off the stack; levels that close give their room back.
TEST(FormulaParser, NestingIsBounded) {
  FakeWorkbook wb;
  // The parser's own constant sets the cases, but the message check at the end spells out 255, so
  // changing the constant means changing that text as well.
  const size_t limit = TBaseFormulaParser::MaxNestingDepth;
  auto parens = [](size_t n) { return u"=" + Repeat(u"(", n) + u"1" + Repeat(u")", n); };
  auto calls = [](size_t n) { return u"=" + Repeat(u"ABS(", n) + u"1" + Repeat(u")", n); };
  // A pair adds two levels, one parenthesis and one call, which shows that both draw on the same
  // count. With a bound of 255, 127 pairs make 254 levels and pass, and 128 pairs make 256 and
  // fail.
  auto mixed = [](size_t pairs) { return u"=" + Repeat(u"(ABS(", pairs) + u"1" + Repeat(u"))", pairs); };
  // Nine groups of 200 levels joined by plus signs, with the equals sign of parens cut off. They
  // open 1,800 parentheses but no more than 200 at a time, so the text parses only if closing a
  // level lowers the count.
  const std::u16string siblings = u"=" + Repeat(parens(200).substr(1) + u"+", 9) + u"1";
  struct Case {
    const char* what;
    std::u16string text;
    int32_t code;
  };
  // -1 is what ErrorOf gives for a text that parses. The formula 4,000 deep has 8,002 characters,
  // below the length limit, so its nesting alone must cause the error; the 100,000 parentheses
  // exceed both limits and must still give 218.
  const Case cases[] = {
      {"parentheses at the bound", parens(limit), -1},
      {"parentheses past it", parens(limit + 1), 218},
      {"calls at the bound", calls(limit), -1},
      {"calls past it", calls(limit + 1), 218},
      {"both at the bound", mixed(limit / 2), -1},
      {"both past it", mixed(limit / 2 + 1), 218},
      {"siblings that close", siblings, -1},
      {"a valid formula 4,000 deep", parens(4000), 218},
      {"100,000 open parentheses", u"=" + Repeat(u"(", 100000), 218},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(wb, c.text), c.code);
    EXPECT_EQ(ErrorOf(wb, c.text, true), c.code);
  }
  std::u16string message;
  ErrorOf(wb, parens(limit + 1), false, &message);
  EXPECT_NE(message.find(u"more than 255 levels deep"), std::u16string::npos) << U8(message);
}

TEST(FormulaParser, ReferencesSheetsAndNames) {
  FakeWorkbook wb;
  SetUpFixtureWorkbook(wb);
  // The x number is a position in wb.ExternSheets, handed out at first use and then reused: My
  // Sheet takes x0, Sheet1:Sheet2 takes x1, and both references through Sheet2 share x2. Moving
  // these lines changes the numbers.
  EXPECT_EQ(ParseText(wb, u"='My Sheet'!A1").Dump, "ref3d 5A x0 0,0 ..");
  EXPECT_EQ(wb.ExternSheets[0].First, u"My Sheet");
  EXPECT_EQ(ParseText(wb, u"=Sheet1:Sheet2!A1").Dump, "ref3d 5A x1 0,0 ..");
  EXPECT_EQ(wb.ExternSheets[1].Last, u"Sheet2");
  EXPECT_EQ(ParseText(wb, u"=Sheet2!#REF!").Dump, "ref3d 5C x2 0,0 ..");
  EXPECT_EQ(ParseText(wb, u"=Sheet2!Local").Dump, "namex 59 x2 #2");
  EXPECT_EQ(ParseText(wb, u"=Rate").Dump, "name 43 #1");
  EXPECT_EQ(ErrorOf(wb, u"=Sheet9!A1"), 9);
  // Sheet-local names hide global ones of the same text on their sheet only.
  wb.Names.push_back({u"Rate", 1});
  // The helpers parse every formula as standing on sheet 1, the scope of the name just added, so
  // the third name wins over the global #1.
  EXPECT_EQ(ParseText(wb, u"=Rate").Dump, "name 43 #3");
  // A shared-formula master in B2 read in relative mode keeps offsets; all-absolute stays plain.
  EXPECT_EQ(ParseText(wb, u"=A1", 1, 1, true).Dump, "refn 4C -1,-1 ..");
  EXPECT_EQ(ParseText(wb, u"=$A$1", 1, 1, true).Dump, "ref 44 0,0 $$");
  // In reading mode an unknown name is added as a global name and an unknown function becomes a
  // user-defined call through a name.
  const size_t before = wb.Names.size();
  EXPECT_EQ(ReadText(wb, u"=NewName").Dump, "name 43 #" + std::to_string(before + 1));
  EXPECT_EQ(ReadText(wb, u"=FOO(1)").Dump,
            "name 23 #" + std::to_string(before + 2) + " | int 1 | func 42 USER.DEFINED/2");
  // External link numbers are read in reading mode.
  EXPECT_EQ(ReadText(wb, u"=[1]Sheet1!A1").Dump.substr(0, 9), "ref3d 5A ");
}

TEST(FormulaParser, R1C1References) {
  FakeWorkbook wb;
  wb.R1C1 = true;
  EXPECT_EQ(ParseText(wb, u"=R[-1]C", 4, 0).Dump, "ref 44 3,0 ..");
  // Row 4 minus 10 is -6, which wraps round the bottom of the sheet: 1048576 - 6 = 1048570.
  EXPECT_EQ(ParseText(wb, u"=R[-10]C", 4, 0).Dump, "ref 44 1048570,0 ..");
  EXPECT_EQ(ParseText(wb, u"=RC", 4, 2).Dump, "ref 44 4,2 ..");
  EXPECT_EQ(ParseText(wb, u"=R2C3").Dump, "ref 44 1,2 $$");
  // A row without a column part is the whole row, columns 0 to 16383. In the next case the two
  // rows aren't merged into one area but stay two areas joined by the range operator.
  EXPECT_EQ(ParseText(wb, u"=SUM(R2)").Dump, "area 25 1:1,0:16383 $$$$ | func 42 SUM/1");
  EXPECT_EQ(ParseText(wb, u"=SUM(R1:R3)").Dump,
            "area 25 0:0,0:16383 $$$$ | area 25 2:2,0:16383 $$$$ | op range | func 42 SUM/1");
}

TEST(FormulaParser, LambdaAndLet) {
  FakeWorkbook wb;
  // The counts include more than the values passed: LAMBDA/3 is two parameters and the body, and
  // USER.DEFINED/3 is the lambda itself and its two arguments.
  EXPECT_EQ(ParseText(wb, u"=LAMBDA(x,y,x+y)(1,2)").Dump,
            "param x | param y | paramref x | paramref y | op + | func 42 LAMBDA/3 | int 1 | int 2 | "
            "func 42 USER.DEFINED/3");
  EXPECT_EQ(ParseText(wb, u"=(LAMBDA(x,x))(1)").Dump,
            "param x | paramref x | func 42 LAMBDA/2 | paren | int 1 | func 42 USER.DEFINED/2");
  EXPECT_EQ(ParseText(wb, u"=LET(a,1,a+1)").Dump,
            "param a | int 1 | paramref a | int 1 | op + | func 42 LET/3");
  EXPECT_EQ(ParseText(wb, u"=LAMBDA(x,LAMBDA(x,x))").Dump,
            "param x | param x | paramref x | func 42 LAMBDA/2 | func 42 LAMBDA/2");
  EXPECT_EQ(ParseText(wb, u"=LAMBDA(x,[y],x)").Dump,
            "param x | param y optional | paramref x | func 42 LAMBDA/3");
  // The prefixes used in files are dropped while reading, so the tokens hold the bare name x.
  EXPECT_EQ(ReadText(wb, u"=_xlfn.LAMBDA(_xlpm.x,_xlpm.x+1)").Dump,
            "param x | paramref x | int 1 | op + | func 42 LAMBDA/2");
  // A LET value does not see the name it is assigned to.
  EXPECT_EQ(ErrorOf(wb, u"=LET(a,a,1)"), 13);
}

TEST(StructuredReferences, ReadAndWrittenBack) {
  FakeWorkbook wb;
  SetUpFixtureWorkbook(wb);
  struct Case {
    const char16_t* text;
    // Bits, as the cases show: 1 for #All, 2 for #Headers, 4 for #Data and 16 for this row; 0
    // means none was written.
    uint8_t specifiers;
    // Column ids, not positions. Without a named column the reference covers the whole table, 5 to
    // 7.
    int32_t first, last;
    // The display text and the file text differ for this row: [@Col] is shown as [@[Col]] but
    // stored as [[#This Row],[Col]]. Column names take the table's spelling, so col comes back as
    // Col, and the blank after a comma is kept.
    const char16_t* display;
    const char16_t* file;
  } cases[] = {
      {u"=Table1[col]", 0, 5, 5, u"Table1[Col]", u"Table1[Col]"},
      {u"=Table1[[#Headers],[Col]:[Amount]]", 2, 5, 6, u"Table1[[#Headers],[Col]:[Amount]]",
       u"Table1[[#Headers],[Col]:[Amount]]"},
      {u"=Table1[@Col]", 16, 5, 5, u"Table1[@[Col]]", u"Table1[[#This Row],[Col]]"},
      {u"=Table1[#all]", 1, 5, 7, u"Table1[#All]", u"Table1[#All]"},
      {u"=Table1[]", 0, 5, 7, u"Table1[]", u"Table1[]"},
      {u"=Table1[[#Data], [Col]]", 4, 5, 5, u"Table1[[#Data], [Col]]", u"Table1[[#Data], [Col]]"},
      {u"=Table1[Q''ty]", 0, 7, 7, u"Table1[Q''ty]", u"Table1[Q''ty]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    Parsed p = ParseText(wb, c.text);
    auto* t = dynamic_cast<TStructRefToken*>(p.Tokens->GetToken(0));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Args.Specifiers, c.specifiers);
    EXPECT_EQ(t->Args.FirstColumn, c.first);
    EXPECT_EQ(t->Args.LastColumn, c.last);
    EXPECT_EQ(t->GetText(false, &wb), c.display);
    EXPECT_EQ(t->GetText(true, &wb), c.file);
  }
  // Positions here count from zero in the text without its equals sign: in Table1[[Col][Amount]]
  // the bracket that opens Amount is at 12.
  struct Bad {
    const char16_t* text;
    int32_t code;
    const char16_t* message;
  } bad[] = {
      {u"=Table1[[Col][Amount]]", 14,
       u"Unexpected character \"[\" at pos 12 on formula: \"Table1[[Col][Amount]]\""},
      {u"=Table1[[Col]:[Amount]:[Col]]", 14, u""},
      {u"=Table1[[Col] x]", 14, u"Unexpected character \"x\" at pos 13 on formula: \"Table1[[Col] x]\""},
      {u"=Table1[Nope]", 201, u"The column \"Nope\" in formula \"Table1[Nope]\" doesn't exist."},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(U8(b.text));
    std::u16string message;
    EXPECT_EQ(ErrorOf(wb, b.text, false, &message), b.code);
    if (b.message[0] != 0) {
      EXPECT_EQ(message, b.message);
    }
  }
}

TEST(StructuredReferences, EscapesAndComparison) {
  EXPECT_EQ(TStructRefToken::EscapeColumnName(false, u"a[b"), u"a'[b");
  // An at sign is escaped only when the first argument is false. The apostrophe is the escape
  // character, so unescaping turns a doubled one into one and drops a lone one at the end.
  EXPECT_EQ(TStructRefToken::EscapeColumnName(false, u"@Total"), u"'@Total");
  EXPECT_EQ(TStructRefToken::EscapeColumnName(true, u"@Total"), u"@Total");
  EXPECT_EQ(TStructRefToken::UnescapeColumnName(u"a''b'"), u"a'b");
  FakeWorkbook wb;
  SetUpFixtureWorkbook(wb);
  wb.AddTable(u"Table2", 2, 1, 1, 3, {u"B"});
  Parsed a = ParseText(wb, u"=Table1[Col]"), a2 = ParseText(wb, u"=TABLE1[Col]"),
         b = ParseText(wb, u"=Table2[B]"), c = ParseText(wb, u"=Table1[Amount]");
  EXPECT_TRUE(a.Tokens->SameTokens(a2.Tokens.get()));
  EXPECT_FALSE(a.Tokens->SameTokens(b.Tokens.get()));
  EXPECT_FALSE(a.Tokens->SameTokens(c.Tokens.get()));
  // The old name is matched without regard to case, as it is when comparing tokens above.
  a.Tokens->RenameTable(u"TABLE1", u"Sales");
  EXPECT_EQ(static_cast<TStructRefToken*>(a.Tokens->GetToken(0))->TableName, u"Sales");
}

TEST(StructuredReferences, PendingReferencesCompleteAfterLoading) {
  FakeWorkbook wb;
  TPendingStructRefList pending;
  // Read before the workbook knows its tables: deferred, completed afterwards.
  Parsed named = ReadText(wb, u"=Table1[Amount]", &pending, 9, 0);
  // No table is named, so it has to be found from the cell: row 2, column 4 must lie inside Table1
  // of the fixture.
  Parsed implicit = ReadText(wb, u"=[@Col]*2", &pending, 2, 4);
  // A table that never appears keeps its names; its text comes from them and the load goes on.
  Parsed missing = ReadText(wb, u"=Gone[[#Data],[X]]", &pending, 0, 0);
  ASSERT_EQ(pending.Count(), 3);
  SetUpFixtureWorkbook(wb);
  int failures = 0;
  pending.ResolveEach(wb, [&failures](int32_t, const EVadiDazException&) { ++failures; });
  // The missing table Gone doesn't count as a failure, unlike the missing column further down. Its
  // token keeps -1 as the column and writes its text from the names it read.
  EXPECT_EQ(failures, 0);
  auto* t = static_cast<TStructRefToken*>(named.Tokens->GetToken(0));
  EXPECT_EQ(t->Args.FirstColumn, 6);
  auto* i = static_cast<TStructRefToken*>(implicit.Tokens->GetToken(0));
  EXPECT_EQ(i->TableName, u"Table1");
  EXPECT_EQ(i->Args.Specifiers, sref::ThisRow);
  auto* m = static_cast<TStructRefToken*>(missing.Tokens->GetToken(0));
  EXPECT_EQ(m->Args.FirstColumn, -1);
  EXPECT_EQ(m->GetText(false, &wb), u"Gone[[#Data],[X]]");

  // A column the table does not have: reported, the token keeps its names, the others complete.
  TPendingStructRefList second;
  Parsed bad = ReadText(wb, u"=Table1[Renamed]", &second);
  Parsed good = ReadText(wb, u"=Table1[Col]", &second);
  second.ResolveEach(wb, [&failures](int32_t, const EVadiDazException&) { ++failures; });
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(static_cast<TStructRefToken*>(bad.Tokens->GetToken(0))->GetText(false, &wb), u"Table1[Renamed]");
  EXPECT_EQ(static_cast<TStructRefToken*>(good.Tokens->GetToken(0))->Args.FirstColumn, 5);
}

TEST(StructuredReferences, AFailedParseWithdrawsItsPendingEntries) {
  FakeWorkbook wb;
  TPendingStructRefList pending;
  Parsed kept = ReadText(wb, u"=Table1[Col]", &pending);
  // The error comes at the trailing plus, after both references were read. Their tokens go with
  // the failed parse, so both entries have to leave the list while the earlier one stays.
  EXPECT_THROW(ReadText(wb, u"=Table1[Col]+Table1[Amount]+", &pending), EVadiDazCoreException);
  ASSERT_EQ(pending.Count(), 1);
  EXPECT_EQ(pending[0].Token, kept.Tokens->GetToken(0));
  SetUpFixtureWorkbook(wb);
  pending.ResolveEach(wb);  // under the sanitizers: no entry points at a released token
  EXPECT_EQ(static_cast<TStructRefToken*>(kept.Tokens->GetToken(0))->Args.FirstColumn, 5);
}

// A formula replaced while the workbook loads takes its waiting tokens with it: the list passes their
// entries over. A list that goes before its tokens leaves them nothing to point at.
TEST(StructuredReferences, TokensThatGoBeforeTheirListAreResolvedNoMore) {
  FakeWorkbook wb;
  TPendingStructRefList pending;
  std::optional<Parsed> replaced = ReadText(wb, u"=Table1[Amount]", &pending);
  Parsed kept = ReadText(wb, u"=Table1[Col]", &pending);
  Parsed copied = ReadText(wb, u"=Table1[Col]");
  replaced.reset();
  // The entry isn't removed when its token goes; its pointer is cleared, so the count stays 2 and
  // the positions of the others don't move.
  ASSERT_EQ(pending.Count(), 2);
  EXPECT_EQ(pending[0].Token, nullptr);
  SetUpFixtureWorkbook(wb);
  pending.ResolveEach(wb);  // under the sanitizers: no entry reaches a freed token
  EXPECT_EQ(static_cast<TStructRefToken*>(kept.Tokens->GetToken(0))->Args.FirstColumn, 5);
  // A copy of a waiting token waits for nothing.
  {
    TPendingStructRefList early;
    std::unique_ptr<TParsedTokenList> waiting = ReadText(wb, u"=Table1[Col]", &early).Tokens;
    copied.Tokens = waiting->Clone(false, nullptr);
    // Still one entry: cloning the list doesn't register the copy.
    ASSERT_EQ(early.Count(), 1);
    waiting.reset();
    EXPECT_EQ(early[0].Token, nullptr);
  }
  copied.Tokens.reset();  // after its list: it writes into no entry
}

TEST(FormulaParser, StringLengthCheckFollowsTheWorkbookOptions) {
  FakeWorkbook wb;
  const std::u16string text = u"=\"" + std::u16string(300, u'x') + u"\"";
  EXPECT_NO_THROW(ParseText(wb, text));
  wb.Actions = 0x12;
  EXPECT_EQ(ErrorOf(wb, text), 168);
  // The option is still set here, so it is the tolerant switch that lets the same 300 characters
  // through.
  wb.Tolerant = true;
  EXPECT_NO_THROW(ParseText(wb, text));
}

TEST(FormulaParser, SharedCallTokensKeepTheirClassAcrossFormulas) {
  FakeWorkbook wb;
  // Lets the unknown function FOO be entered without an error.
  wb.AcceptUnknown = true;
  // FOO(...) is a user-defined call; as the right operand of ":" this formula's call becomes a
  // reference-class call while the shared token other formulas hold keeps its value class.
  Parsed value = ParseText(wb, u"=FOO(1)+1");
  Parsed ref = ParseText(wb, u"=A1:INDEX(A1:A3,1)");
  EXPECT_NE(value.Dump.find("func 42 USER.DEFINED/2"), std::string::npos);
  EXPECT_NE(ref.Dump.find("func 22 INDEX/2"), std::string::npos) << ref.Dump;
  // Parsed after the reference-class call: 42 instead of 22 shows that the earlier formula didn't
  // change the token shared by INDEX calls.
  Parsed again = ParseText(wb, u"=INDEX(A1:A3,1)+0");
  EXPECT_NE(again.Dump.find("func 42 INDEX/2"), std::string::npos) << again.Dump;
}

TEST(DefinedNames, TextRules) {
  bool builtIn = false;
  // A built-in name is held as a single character whose code is its number, 6 for the print area.
  // The prefix and name must match in case; otherwise the text comes back unchanged and builtIn is
  // set to false.
  EXPECT_EQ(BuiltInNameFromText(u"_xlnm.Print_Area", builtIn), std::u16string(1, char16_t(6)));
  EXPECT_TRUE(builtIn);
  EXPECT_EQ(BuiltInNameToText(std::u16string(1, char16_t(6))), u"_xlnm.Print_Area");
  EXPECT_EQ(BuiltInNameFromText(u"_xlnm.print_area", builtIn), u"_xlnm.print_area");
  EXPECT_FALSE(builtIn);
  // Of U+007F-U+00BF some are allowed (U+00A1, U+00AA, U+00BC) and some not (U+007F, U+00A0, U+00BB);
  // nothing from U+00C0 on is refused.
  for (const char16_t* valid : {u"A1B", u"Sales_2024", u"_x", u"\\a", u"a?b", u"a.b", u"a\u00A1b", u"a\u00AA",
                                u"a\u00BC", u"a\u00C0", u"a\u4E2D\u6587", u"a\uFFFF"})
    EXPECT_TRUE(IsValidDefinedName(valid, builtIn)) << U8(valid);
  // Names that read as a reference in either notation are refused, even a bare R or c, and so are
  // the logical constants in any case.
  for (const char16_t* invalid : {u"A1", u"R1C1", u"R", u"c", u"TRUE", u"false", u"1A", u".a", u"$A", u"a b",
                                  u"a[b]", u"", u"a{b", u"a~", u"a\u007F", u"a\u00A0b", u"a\u00BB", u"a\tb"})
    EXPECT_FALSE(IsValidDefinedName(invalid, builtIn)) << U8(invalid);
  EXPECT_TRUE(IsValidDefinedName(std::u16string(254, u'a'), builtIn));
  EXPECT_FALSE(IsValidDefinedName(std::u16string(255, u'a'), builtIn));
}

TEST(DefinedNames, TokensOfANamedRange) {
  FakeWorkbook wb;
  std::unique_ptr<TParsedTokenList> blank(
      TXlsNamedRange::CreateForFormula(u"X", 0, 0, u" ").GetTokens(wb, 0));
  EXPECT_EQ(blank->Count(), 0);
  // The bounds are one-based, rows 2 to 5 and columns 2 to 4, and become 1:4,1:3 in the tokens.
  std::unique_ptr<TParsedTokenList> area(TXlsNamedRange::Create(u"R", 1, 2, 2, 5, 4, 0).GetTokens(wb, 1));
  EXPECT_EQ(DumpTokens(*area), "area3d 3B x0 1:4,1:3 $$$$");
  // A1 has no sheet in the text but still becomes a reference with a sheet, here x0, like the one
  // written with Sheet2.
  std::unique_ptr<TParsedTokenList> formula(
      TXlsNamedRange::CreateForFormula(u"F", 0, 0, u"=A1+Sheet2!$B$2").GetTokens(wb, 0));
  EXPECT_EQ(DumpTokens(*formula), "ref3d 5A x0 0,0 .. n | ref3d 5A x1 1,1 $$ n | op +");
}

TEST(LambdaParameters, NameRulesAndScopes) {
  TLambdaParameterParseStack stack;
  // Without an open scope there is nowhere to declare a parameter and nothing to close, so both
  // calls throw.
  EXPECT_THROW(stack.AddParameter(u"x", u"=f", false, false), EVadiDazCoreException);
  EXPECT_THROW(stack.PopScope(), EVadiDazCoreException);
  stack.PushScope();
  stack.AddParameter(u"a", u"=f", false, false);
  stack.PushScope();
  stack.AddParameter(u"A", u"=f", false, false);  // another scope may declare it again
  EXPECT_TRUE(stack.IsParameter(u"a"));
  stack.PopScope();
  // Closing the inner scope removes only its own A; the outer a is still found, since the lookup
  // ignores case.
  EXPECT_TRUE(stack.IsParameter(u"A"));
  stack.PopScope();
  EXPECT_FALSE(stack.IsParameter(u"a"));
  for (const char16_t* ok : {u"_x", u"\\x", u"xy"}) EXPECT_TRUE(IsValidLambdaParamName(ok, false)) << U8(ok);
  for (const char16_t* bad : {u"1x", u"a.b", u"a-b", u"A1", u"true"})
    EXPECT_FALSE(IsValidLambdaParamName(bad, false)) << U8(bad);
  // With the second argument true the refused references change: A1 becomes a valid name, while
  // R1C1 and R are not.
  EXPECT_TRUE(IsValidLambdaParamName(u"A1", true));
  EXPECT_FALSE(IsValidLambdaParamName(u"R1C1", true));
  EXPECT_FALSE(IsValidLambdaParamName(u"R", true));
  EXPECT_TRUE(IsValidLambdaParamName(std::u16string(254, u'a'), false));
  EXPECT_FALSE(IsValidLambdaParamName(std::u16string(255, u'a'), false));
  TLambdaParamDefinitionToken y(u"y", true), x(u"x", false);
  // The first argument asks for the file form, the second for brackets round an optional
  // parameter. In a file the prefix tells them apart instead, _xlop. for optional and _xlpm. for
  // required.
  EXPECT_EQ(y.GetText(false, true), u"[y]");
  EXPECT_EQ(y.GetText(false, false), u"y");
  EXPECT_EQ(y.GetText(true, false), u"_xlop.y");
  EXPECT_EQ(x.GetText(true, true), u"_xlpm.x");
  EXPECT_EQ(TLambdaParamReferenceToken(u"y").GetText(true), u"_xlpm.y");
  // Definitions that differ only in being optional aren't the same token. References compare by
  // exact case, unlike the scope lookup above.
  EXPECT_FALSE(TLambdaParamDefinitionToken(u"x", true).SameToken(&x));
  EXPECT_FALSE(
      TLambdaParamReferenceToken(u"x").SameToken(std::make_unique<TLambdaParamReferenceToken>(u"X").get()));
  EXPECT_EQ(x.GetId(), 28);
  EXPECT_EQ(x.GetBaseId(), -4);
  EXPECT_EQ(TLambdaParamReferenceToken(u"x").GetKindId(), -3);
}
