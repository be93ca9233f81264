// Formula text to tokens and back, moving references, and the formula, name, shared-formula and
// table records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "xls_compact/formulas/cell_formulas.h"
#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/formulas/formula_text.h"
#include "xls_compact/records/cell_store.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/records/token_arrange.h"
#include "xls_compact/vocabulary/xls_utils.h"
#include "xls_compact/workbook.h"

namespace xls_compact {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes FormulasHex(const char* text) {
  Bytes out;
  for (const char* p = text; *p;) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

std::string HexOf(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t c : b) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

using tess_test::U8;

// Sheets Sheet1, Sheet2 and "My Sheet"; extern-sheet entry i is the pair added i-th.
class FakeGlobals : public TFormulaReferences {
 public:
  std::vector<std::u16string> sheets{u"Sheet1", u"Sheet2", u"My Sheet"};
  std::vector<std::pair<int, int>> externs;
  std::vector<std::u16string> names{u"Total"};
  std::u16string GetSheetName(int ext) override {
    if (ext < 0 || ext >= static_cast<int>(externs.size())) RaiseMessage(ErrInvalidSheet, {ext});
    const auto& [a, b] = externs[static_cast<size_t>(ext)];
    std::u16string n = sheets[static_cast<size_t>(a)];
    if (b != a) n += u":" + sheets[static_cast<size_t>(b)];
    return u"'" + n + u"'!";
  }
  std::u16string GetName(int, int index) override { return names.at(static_cast<size_t>(index)); }
  bool FindSheet(std::u16string_view name, int& index) override {
    for (size_t i = 0; i < sheets.size(); ++i) {
      if (XlsUpperCase(sheets[i]) == XlsUpperCase(name)) {
        index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  int AddExternSheet(int first, int last) override {
    for (size_t i = 0; i < externs.size(); ++i) {
      if (externs[i] == std::make_pair(first, last)) return static_cast<int>(i);
    }
    externs.emplace_back(first, last);
    return static_cast<int>(externs.size()) - 1;
  }
};

struct TFormulaSheet {
  TSST sst;
  TColInfoList cols;
  FakeGlobals globals;
  TCells cells{&sst, &cols};
  TFormulaSheet() { cells.CellList().SetGlobals(&globals); }
  TCellList& list() { return cells.CellList(); }
};

// Parses in value mode; returns the tokens (without the length word).
Bytes Parse(TFormulaSheet& sheet, std::u16string_view text, TFmReturnType mode = TFmReturnType::fmValue) {
  TParseString p(text, &sheet.list(), mode);
  p.Parse();
  return p.ParsedData();
}

std::u16string Print(TFormulaSheet& sheet, const Bytes& tokens) {
  Bytes buf(2);
  buf[0] = static_cast<uint8_t>(tokens.size());
  buf[1] = static_cast<uint8_t>(tokens.size() >> 8);
  buf.insert(buf.end(), tokens.begin(), tokens.end());
  return TokensToFormulaText(buf.data(), buf.size(), 2, &sheet.list());
}

std::string FormulasMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(FormulaParser, TextToTokensAndBack) {
  struct Case {
    const char16_t* text;
    const char* tokens;
    const char16_t* back;  // nullptr: the text itself
  };
  const Case cases[] = {
      {u"=1+2*3", "1E 01 00 1E 02 00 1E 03 00 05 03", nullptr},
      {u"=SUM(A1:B2)", "25 00 00 01 00 00 C0 01 C0 42 01 04 00", nullptr},
      {u"=2^3^2", "1E 02 00 1E 03 00 07 1E 02 00 07", nullptr},
      {u"=A1", "44 00 00 00 C0", nullptr},
      {u"=$B$3", "44 02 00 01 00", nullptr},
      {u"= A1", "19 40 00 01 44 00 00 00 C0", nullptr},
      {u"=PI()", "41 13 00", nullptr},
      {u"=TRUE", "1D 01", nullptr},
      {u"=TRUE()", "41 22 00", nullptr},
      {u"=#n/a", "1C 2A", u"=#N/A"},
      // A reference to a sheet that is gone ("#REF!B2") is the reference error.
      {u"=#REF!B2*2", "1C 17 1E 02 00 05", u"=#REF!*2"},
      {u"=SUM(#REF!$A$1:B2)", "1C 17 42 01 04 00", u"=SUM(#REF!)"},
      {u"=#REF!1:2", "1C 17", u"=#REF!"},
      {u"=#REF!+1", "1C 17 1E 01 00 03", nullptr},
      {u"=-+A1", "44 00 00 00 C0 13 12", u"=+-A1"},  // signs are written in text order
      {u"=-1", "1E 01 00 13", nullptr},
      {u"=65535", "1E FF FF", nullptr},
      {u"=65536", "1F 00 00 00 00 00 00 F0 40", nullptr},
      {u"=1.5", "1F 00 00 00 00 00 00 F8 3F", nullptr},
      {u"=1E3", "1E E8 03", u"=1000"},
      {u"=A:A", "45 00 00 FF FF 00 40 00 40", nullptr},
      {u"=2:$3", "45 01 00 02 00 00 80 FF 00", nullptr},
      {u"=1:1", "45 00 00 00 00 00 80 FF 80", nullptr},
      {u"=A1:IV1", "45 00 00 00 00 00 C0 FF C0", nullptr},
      {u"=IV1", "44 00 00 FF C0", nullptr},
      {u"=IF(A1,1,2)", "44 00 00 00 C0 1E 01 00 1E 02 00 42 03 01 00", nullptr},
      {u"=SUM((A1,B1))", "24 00 00 00 C0 24 00 00 01 C0 10 15 42 01 04 00", nullptr},
      {u"=SUM(A1,B1)", "24 00 00 00 C0 24 00 00 01 C0 42 02 04 00", nullptr},
      {u"=\"a\"\"b\"&\"\"", "17 03 00 61 22 62 17 00 00 08", nullptr},
      {u"=A1<>B1", "44 00 00 00 C0 44 00 00 01 C0 0E", nullptr},
      {u"=50%", "1E 32 00 14", nullptr},
      {u"=ROUND( 1 ,2 )", "19 40 00 01 1E 01 00 1E 02 00 19 40 04 01 41 1B 00", u"=ROUND( 1,2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    TFormulaSheet sheet;
    const Bytes tokens = Parse(sheet, c.text);
    EXPECT_EQ(HexOf(tokens), c.tokens);
    EXPECT_EQ(U8(Print(sheet, tokens)), U8(c.back ? c.back : c.text));
  }
}

TEST(FormulaParser, ReferenceModeAndSheets) {
  TFormulaSheet sheet;
  EXPECT_EQ(HexOf(Parse(sheet, u"=A1", TFmReturnType::fmRef)), "24 00 00 00 C0");
  const Bytes t = Parse(sheet, u"='My Sheet'!$B$2");
  EXPECT_EQ(HexOf(t), "5A 00 00 01 00 01 00");
  EXPECT_EQ(U8(Print(sheet, t)), "='My Sheet'!$B$2");
  const Bytes area = Parse(sheet, u"=SUM(Sheet2!A1:B3)");
  EXPECT_EQ(HexOf(area), "3B 01 00 00 00 02 00 00 C0 01 C0 42 01 04 00");
  EXPECT_EQ(U8(Print(sheet, area)), "=SUM('Sheet2'!A1:B3)");

  // Under Force3d a reference without a sheet becomes an absolute 3-D reference to the default sheet.
  TParseString p = TParseString::CreateExt(u"=A1", &sheet.list(), true, u"Sheet1", TFmReturnType::fmRef);
  p.Parse();
  EXPECT_EQ(HexOf(p.ParsedData()), "3A 02 00 00 00 00 00");
}

TEST(FormulaParser, ErrorsCarryTheEngineMessages) {
  struct Case {
    const char16_t* text;
    const char* message;
  };
  const Case cases[] = {
      {u"=ROUND(1)", "Invalid number of parameters to function \"ROUND\": Expected 2 and found 1"},
      {u"=FOO(1)", "Function not found: \"FOO\" on formula \"=FOO(1)\""},
      {u"=IW1", "Unexpected Identifier: \"IW1\" on formula \"=IW1\""},
      {u"=A65537", "Unexpected Identifier: \"A65537\" on formula \"=A65537\""},
      {u"=Sheet9!A1", "Invalid sheet: SHEET9"},
      {u"=Sheet1!Total", "External names are not supported: TOTAL"},
      {u"=MyName", "Unexpected Identifier: \"MYNAME\" on formula \"=MyName\""},
      {u"=A1 B1", "Unexpected char \" \" at pos 4 on formula: \"=A1 B1\""},
      {u"=A1 ", "Unexpected char \" \" at pos 4 on formula: \"=A1 \""},
      {u"=SUM(A1", "Unexpected end of formula: \"=SUM(A1\""},
      {u"=(1", "Missing closing parentheses on formula: \"=(1\""},
      {u"=()", "VadiDaz: Logical Error"},
      {u"={1,2}", "Writing array formulas is not yet supported"},
      {u"A1", "Formula must start with \"=\": \"A1\""},
      {u"=\"abc", "Unterminated string on formula: \"=\"abc\""},
      {u"=#FOO!", "Unexpected Identifier: \"#FOO!\" on formula \"=#FOO!\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.text));
    TFormulaSheet sheet;
    EXPECT_EQ(FormulasMessageOf([&] { Parse(sheet, c.text); }), c.message);
  }
  TFormulaSheet sheet;
  const std::u16string longText = u"=" + std::u16string(1100, u'1');
  EXPECT_EQ(FormulasMessageOf([&] { Parse(sheet, longText); }), "Formula too long: \"" + U8(longText) + "\"");
}

TEST(FormulaText, TokensPrintAsThePublishedFormat) {
  struct Case {
    const char* tokens;
    const char* text;
  };
  const Case cases[] = {
      {"1E 01 00 1E 02 00 19 40 00 01 03", "=1 +2"},
      {"44 00 00 00 C0 19 40 04 02 19 40 02 01 15", "= (A1  )"},
      {"25 00 00 FF FF 00 C0 02 C0", "=A:C"},
      {"25 00 00 FF FF 00 00 02 00", "=$A:$C"},
      {"1C 63", "=#VADIDAZ_UNKNOWN"},
      {"1F 00 00 00 00 00 00 E0 3F", "=0.5"},
      {"1F 00 00 00 00 00 6A F8 40", "=100000"},
      {"1E 01 00 1E 02 00 1E 03 00 42 83 04 00", "=SUM(1,2,3)"},
      {"2A 00 00 00 00", "=#REF!"},
      {"1E 02 00 19 10 00 00", "=SUM(2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    TFormulaSheet sheet;
    EXPECT_EQ(U8(Print(sheet, FormulasHex(c.tokens))), c.text);
  }
  TFormulaSheet sheet;
  EXPECT_EQ(FormulasMessageOf([&] { Print(sheet, {}); }), "String Stack is empty");
  EXPECT_EQ(FormulasMessageOf([&] { Print(sheet, FormulasHex("21 90 01")); }),
            "The index \"400\" of the property \"Function name\" is not in the range 0-367");
  EXPECT_EQ(FormulasMessageOf([&] { Print(sheet, FormulasHex("18 00")); }),
            "Error reading formula, Token Id: 0x18 is not supported");
  // A token cut short by the end of the token string is an error, never a read past the bytes.
  EXPECT_EQ(FormulasMessageOf([&] { Print(sheet, FormulasHex("1F 00 00")); }),
            "Error reading formula, Token Id: 0x1F is not supported");
  EXPECT_EQ(FormulasMessageOf([&] { Print(sheet, FormulasHex("17 09 00 61")); }), "Error reading record");
}

// Operands joined by operators and calls where they stand, with the whitespace each token carries, the
// quotes of texts doubled, and a sheet named again and again in one formula.
TEST(FormulaText, OperandsJoinWithTheirWhitespace) {
  struct Case {
    const char* tokens;
    const char* extra;  // the additional data after the tokens
    const char* text;
  };
  const Case cases[] = {
      {"24 00 00 00 C0 19 40 00 01 24 00 00 01 C0 42 02 04 00", "", "=SUM(A1, B1)"},
      {"1E 01 00 19 40 00 01 13", "", "= -1"},
      {"1E 32 00 19 40 00 02 14", "", "=50  %"},
      {"1E 01 00 19 40 01 02 1E 02 00 03", "", "=1+\r\r2"},
      {"44 00 00 00 C0 1E 01 00 0D 25 00 00 01 00 01 C0 02 C0 42 01 04 00 1E 01 00 13 42 03 01 00", "",
       "=IF(A1>1,SUM(B1:C2),-1)"},
      {"1E 01 00 1E 02 00 1E 03 00 42 02 04 00 1E 04 00 42 03 04 00 42 01 04 00", "",
       "=SUM(SUM(1,SUM(2,3),4))"},
      {"23 01 00 00 00 42 01 FF 00", "", "=Total()"},
      {"23 01 00 00 00 1E 05 00 42 02 FF 00", "", "=Total(5)"},
      {"23 01 00 00 00 1E 01 00 1E 02 00 42 03 FF 00", "", "=Total(1,2)"},
      {"44 00 00 1B C0 44 00 00 FF 40 03", "", "=AB1+IV$1"},
      {"17 04 01 22 00 61 00 22 00 22 00", "", "=\"\"\"a\"\"\"\"\""},
      {"3A 00 00 00 00 00 C0 3A 01 00 00 00 00 C0 03 3B 00 00 01 00 02 00 01 C0 01 C0 03", "",
       "='Sheet1'!A1+'Sheet2'!A1+'Sheet1'!B2:B3"},
      {"20 00 00 00 00 00 00 00", "00 01 00 02 02 00 00 78 22 01 00 00 00 00 00 00 F8 3F",
       "={\"x\"\"\";1.5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    TFormulaSheet sheet;
    sheet.globals.externs = {{0, 0}, {1, 1}};
    const Bytes tokens = FormulasHex(c.tokens), extra = FormulasHex(c.extra);
    Bytes buf = {static_cast<uint8_t>(tokens.size()), 0};
    buf.insert(buf.end(), tokens.begin(), tokens.end());
    buf.insert(buf.end(), extra.begin(), extra.end());
    EXPECT_EQ(U8(TokensToFormulaText(buf.data(), buf.size(), 2, &sheet.list())), c.text);
  }
}

// A failed text leaves nothing behind for the next one, and a sheet's name is asked again for every
// formula (a renamed sheet reads with its new name).
TEST(FormulaText, EachTextStartsAfresh) {
  TFormulaSheet sheet;
  sheet.globals.externs = {{0, 0}};
  const Bytes ref = FormulasHex("3A 00 00 00 00 00 C0");
  EXPECT_EQ(U8(Print(sheet, ref)), "='Sheet1'!A1");
  sheet.globals.sheets[0] = u"Renamed";
  EXPECT_EQ(U8(Print(sheet, ref)), "='Renamed'!A1");
  const char* const broken[] = {"1E 01 00 03", "1E 01 00 42 02 04 00", "1E 01 00 1E 02 00 1F 00"};
  for (const char* tokens : broken) {
    SCOPED_TRACE(tokens);
    const std::string message = FormulasMessageOf([&] { Print(sheet, FormulasHex(tokens)); });
    EXPECT_TRUE(message == "String Stack is empty" ||
                message == "Error reading formula, Token Id: 0x1F is not supported")
        << message;
    EXPECT_EQ(U8(Print(sheet, FormulasHex("1E 07 00 1E 08 00 05"))), "=7*8");
  }
}

// A name reached through an extern-sheet entry of the workbook itself (Excel writes 0xFFFE for its
// sheets) reads as a name of the workbook: alone, or after its sheet for a sheet's name.
TEST(FormulaText, NamesThroughTheWorkbooksOwnExternSheetEntry) {
  TWorkbook wb;
  wb.NewFile();
  TCellList& list = wb.WorkSheet(0)->CellList();
  for (const auto& [name, scope] : {std::pair<const char16_t*, int>{u"BOB", -1}, {u"col1_", 0}}) {
    TXlsNamedRange range;
    range.Name = name;
    range.RangeFormula = u"=$A$1";
    range.NameSheetIndex = scope;
    wb.Globals().AddName(range, &list);
  }
  auto indexOf = [&](std::u16string_view name) {
    for (int i = 0; i < wb.Globals().Names().Count(); ++i)
      if (wb.Globals().Names().Name(i) && wb.Globals().Names().Name(i)->Name() == name) return i + 1;
    return 0;
  };
  const int ext = wb.Globals().AddExternSheet(0xFFFE, 0xFFFE);
  auto nameX = [&](int name) {
    Bytes t = {0x59, 0, 0, 0, 0, 0, 0};
    t[1] = static_cast<uint8_t>(ext);
    t[3] = static_cast<uint8_t>(name);
    Bytes buf = {static_cast<uint8_t>(t.size()), 0};
    buf.insert(buf.end(), t.begin(), t.end());
    return U8(TokensToFormulaText(buf.data(), buf.size(), 2, &list));
  };
  EXPECT_EQ(nameX(indexOf(u"BOB")), "=BOB");
  EXPECT_EQ(nameX(indexOf(u"col1_")), "='Sheet1'!col1_");
}

// A data table's cell shows TABLE(row input,column input) with the inputs as Excel shows them: a table
// of one input has it before the comma when it is a row input (bit 2) and after it otherwise.
TEST(FormulaText, DataTablesShowTheirRowAndColumnInputs) {
  struct Case {
    const char* options;
    const char* text;
  };
  const Case cases[] = {
      {"00 00", "{=TABLE(,A5)}"},
      {"04 00", "{=TABLE(A5,)}"},
      {"08 00", "{=TABLE(A5,C7)}"},
      {"0C 00", "{=TABLE(A5,C7)}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    TFormulaSheet sheet;
    sheet.cells.AddRow(TRowRecord::CreateStandard(3));
    // E4 of the table E4:G9, its tokens tTbl(E4); inputs A5 and C7.
    Bytes f(27, 0);
    f[0] = 3;
    f[2] = 4;
    f[4] = 15;
    f[20] = 5;
    f[22] = 0x02;
    f[23] = 3;
    f[25] = 4;
    auto cell = std::make_unique<TFormulaRecord>(0x0006, f);
    Bytes t = FormulasHex("03 00 08 00 04 06");
    const Bytes rest = FormulasHex((std::string(c.options) + " 04 00 00 00 06 00 02 00").c_str());
    t.insert(t.end(), rest.begin(), rest.end());
    cell->SetTableRecord(std::make_unique<TTableRecord>(0x0236, t));
    sheet.cells.AddCell(std::move(cell), 3);
    EXPECT_EQ(U8(TCellFormulas(sheet.list()).GetFormula(3, 4)), c.text);
  }
}

// Moves the formula of A-cells through the cell store: rows inserted and deleted on the formula's sheet.
TEST(TokenArrange, InsertedAndDeletedRowsMoveReferences) {
  struct Case {
    const char16_t* formula;
    int rowPos, rowCount;  // a negative count deletes
    const char* after;
  };
  const Case cases[] = {
      {u"=A5", 2, 2, "=A7"},
      {u"=A1", 2, 2, "=A1"},
      {u"=$A$5", 2, 2, "=$A$7"},
      {u"=SUM(A2:A10)", 3, -3, "=SUM(A2:A7)"},
      {u"=SUM(A4:A5)", 3, -3, "=SUM(#REF!)"},
      {u"=SUM(A1:A4)", 3, -3, "=SUM(A1:A3)"},
      {u"=A3", 2, -2, "=#REF!"},
      {u"=A5", 2, -2, "=A3"},
      {u"=SUM(A:A)", 2, 5, "=SUM(A:A)"},
      {u"=SUM(A:A)", 2, -1, "=SUM(A:A)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.formula));
    TFormulaSheet sheet;
    TCellFormulas(sheet.list()).SetFormula(0, 5, c.formula);  // F1 holds the formula, above every moved row
    TSheetInfo info;
    info.InsSheet = 0;
    info.FormulaSheet = 0;
    sheet.list().ArrangeInsertRowsAndCols(c.rowPos, c.rowCount, 0x10000, 0, info);
    EXPECT_EQ(U8(TCellFormulas(sheet.list()).GetFormula(0, 5)), c.after);
  }
}

// Deleted columns shrink an area the way deleted rows do: an area inside the deleted block becomes an
// error, one that ends inside it ends right before it, whole-row areas keep their last column.
TEST(TokenArrange, DeletedColumnsShrinkAreas) {
  struct Case {
    const char16_t* formula;
    int colPos, colCount;  // columns colPos .. colPos + colCount - 1 are deleted
    const char* after;
  };
  const Case cases[] = {
      {u"=SUM(C1:E1)", 0, 1, "=SUM(B1:D1)"},       {u"=SUM($C$1:E1)", 0, 1, "=SUM($B$1:D1)"},
      {u"=SUM(B1:C1)", 1, 2, "=SUM(#REF!)"},       {u"=SUM(A1:D1)", 1, 2, "=SUM(A1:B1)"},
      {u"=SUM(A1:C1)", 2, 3, "=SUM(A1:B1)"},       {u"=SUM(C1:F1)", 1, 3, "=SUM(B1:C1)"},
      {u"=SUM(A1:A3)", 1, 1, "=SUM(A1:A3)"},       {u"=SUM(1:1)", 0, 1, "=SUM(1:1)"},
      {u"=C1+SUM(D1:D2)", 1, 1, "=B1+SUM(C1:C2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.formula));
    TFormulaSheet sheet;
    Bytes t = Parse(sheet, c.formula);
    TSheetInfo info;
    info.InsSheet = info.FormulaSheet = 0;
    ArrangeTokensInsertRowsAndCols(t.data(), 0, t.size(), 0x10000, 0, 0, c.colPos, -c.colCount, 0, info,
                                   true);
    EXPECT_EQ(U8(Print(sheet, t)), c.after);
  }
  // Through the cell store: the formula in A5 follows column B's deletion.
  TFormulaSheet sheet;
  TCellFormulas(sheet.list()).SetFormula(4, 0, u"=SUM(C1:E1)");
  TSheetInfo info;
  info.InsSheet = info.FormulaSheet = 0;
  sheet.cells.DeleteCols(1, 1, info);
  EXPECT_EQ(U8(TCellFormulas(sheet.list()).GetFormula(4, 0)), "=SUM(B1:D1)");
}

// Areas over whole columns or whole rows keep that span through rows and columns inserted, deleted and
// copied at the sheet's start; only their other direction moves. Areas that reach the sheet's end without
// spanning it move their first bound only.
TEST(TokenArrange, WholeColumnAndRowAreasKeepTheirSpan) {
  enum TEdit { InsertRows, InsertCols, DeleteRow, DeleteCol, Copy };
  struct Case {
    const char16_t* formula;
    const char* after[5];  // by TEdit
  };
  const Case cases[] = {
      {u"=SUM(A:A)", {"=SUM(A:A)", "=SUM(C:C)", "=SUM(A:A)", "=SUM(#REF!)", "=SUM(C:C)"}},
      {u"=SUM($A:$A)", {"=SUM($A:$A)", "=SUM($C:$C)", "=SUM($A:$A)", "=SUM(#REF!)", "=SUM($A:$A)"}},
      {u"=SUM(B:C)", {"=SUM(B:C)", "=SUM(D:E)", "=SUM(B:C)", "=SUM(A:B)", "=SUM(D:E)"}},
      {u"=SUM(1:1)", {"=SUM(4:4)", "=SUM(1:1)", "=SUM(#REF!)", "=SUM(1:1)", "=SUM(3:3)"}},
      {u"=SUM($2:$3)", {"=SUM($5:$6)", "=SUM($2:$3)", "=SUM($1:$2)", "=SUM($2:$3)", "=SUM($2:$3)"}},
      {u"=SUM(A1:IV1)", {"=SUM(A4:IV4)", "=SUM(A1:IV1)", "=SUM(#REF!)", "=SUM(A1:IV1)", "=SUM(A3:IV3)"}},
      {u"=SUM(A2:A65536)", {"=SUM(A5:A65536)", "=SUM(C2:C65536)", "=SUM(A:A)", "=SUM(#REF!)", "=SUM(#REF!)"}},
  };
  for (const Case& c : cases) {
    for (int edit = InsertRows; edit <= Copy; ++edit) {
      SCOPED_TRACE(U8(c.formula) + " edit " + std::to_string(edit));
      TFormulaSheet sheet;
      Bytes t = Parse(sheet, c.formula);
      TSheetInfo info;
      info.InsSheet = info.FormulaSheet = 0;
      const size_t n = t.size();
      switch (edit) {
        case InsertRows:
          ArrangeTokensInsertRowsAndCols(t.data(), 0, n, 0, 3, 0, 0x10000, 0, 0, info, true);
          break;
        case InsertCols:
          ArrangeTokensInsertRowsAndCols(t.data(), 0, n, 0x10000, 0, 0, 0, 2, 0, info, true);
          break;
        case DeleteRow:
          ArrangeTokensInsertRowsAndCols(t.data(), 0, n, 0, -1, 0, 0x10000, 0, 0, info, true);
          break;
        case DeleteCol:
          ArrangeTokensInsertRowsAndCols(t.data(), 0, n, 0x10000, 0, 0, 0, -1, 0, info, true);
          break;
        default: {
          const TSheetInfo own;  // two rows down and two columns right
          ArrangeTokensInsertRowsAndCols(t.data(), 0, n, 0, 0, 2, 0, 0, 2, own, true);
          break;
        }
      }
      EXPECT_EQ(U8(Print(sheet, t)), c.after[edit]);
    }
  }
}

TEST(TokenArrange, CopiesSharedFormulasAndBadTokens) {
  TFormulaSheet sheet;
  // Copying =A1+$B$1 two rows down moves only the relative reference; two rows up it leaves the sheet.
  Bytes t = Parse(sheet, u"=A1+$B$1");
  TSheetInfo own;
  ArrangeTokensInsertRowsAndCols(t.data(), 0, t.size(), 0, 0, 2, 0, 0, 0, own, true);
  EXPECT_EQ(U8(Print(sheet, t)), "=A3+$B$1");
  t = Parse(sheet, u"=A1");
  ArrangeTokensInsertRowsAndCols(t.data(), 0, t.size(), 0, 0, -2, 0, 0, 0, own, true);
  EXPECT_EQ(U8(Print(sheet, t)), "=#REF!");
  // =IV1 with a column inserted before it leaves the sheet.
  t = Parse(sheet, u"=IV1");
  TSheetInfo info;
  info.InsSheet = info.FormulaSheet = 0;
  ArrangeTokensInsertRowsAndCols(t.data(), 0, t.size(), 0x10000, 0, 0, 0, 1, 0, info, true);
  EXPECT_EQ(U8(Print(sheet, t)), "=#REF!");

  // A shared formula's relative token (one row above, same column) mixed into D11 reads D10; one
  // column to the left reads C10 with the flags kept.
  Bytes shared = FormulasHex("4C FF FF 00 C0 4C FF FF FF C0 03");
  ArrangeTokensSharedFormula(shared.data(), 0, shared.size(), 10, 3);
  EXPECT_EQ(HexOf(shared), "44 09 00 03 C0 44 09 00 02 C0 03");
  EXPECT_EQ(U8(Print(sheet, shared)), "=D10+C10");

  Bytes memory = FormulasHex("26 00 00 00 00 00 00");
  try {
    ArrangeTokensInsertRowsAndCols(memory.data(), 0, memory.size(), 0, 1, 0, 0, 0, 0, info, true);
    FAIL();
  } catch (const ETokenException& e) {
    EXPECT_EQ(e.Token, 0x26);
  }
}

TEST(FormulaRecords, CachedValuesAndStringRecords) {
  auto r = TFormulaRecord::CreateFromData(0x0006, 27, 0, 0, 15, TXlsVariant::FromInt64(3), false);
  EXPECT_EQ(r->GetDouble(6), 3.0);
  EXPECT_EQ(r->GetW(14), 2);
  auto d = TFormulaRecord::CreateFromData(0x0006, 27, 0, 0, 15, TXlsVariant::FromDate(1463), true);
  EXPECT_EQ(d->GetDouble(6), 1.0);

  auto text = TFormulaRecord::CreateFromData(0x0006, 27, 0, 0, 15, TXlsVariant::FromText(u"abc"), false);
  EXPECT_EQ(text->GetByte(6), 0);
  EXPECT_EQ(text->GetW(12), 0xFFFF);
  TMemoryBiffStream out;
  text->SaveToStream(out);
  const Bytes& b = out.Bytes();
  ASSERT_EQ(b.size(), 4u + 27 + 4 + 6);
  EXPECT_EQ(HexOf(Bytes(b.begin() + 31, b.end())), "07 02 06 00 03 00 00 61 62 63");
  EXPECT_EQ(text->TotalSize(), static_cast<int64_t>(b.size()));

  auto big = TFormulaRecord::CreateFromData(0x0006, 27, 0, 0, 15,
                                            TXlsVariant::FromText(std::u16string(10000, u'x')), false);
  TMemoryBiffStream out2;
  big->SaveToStream(out2);
  const Bytes& b2 = out2.Bytes();
  EXPECT_EQ(b2[31 + 2] | (b2[31 + 3] << 8), 8219);
  const size_t cont = 31 + 4 + 8219;
  EXPECT_EQ(b2[cont] | (b2[cont + 1] << 8), 0x003C);
  EXPECT_EQ(b2[cont + 2] | (b2[cont + 3] << 8), 1785);
  EXPECT_EQ(big->TotalSize(), static_cast<int64_t>(b2.size()));

  // A loaded error result: code 7 reads #DIV/0!, an unknown code an empty value; loading sets the
  // calculate-on-open flag.
  Bytes data(27, 0);
  data[6] = 2;
  data[8] = 7;
  data[12] = data[13] = 0xFF;
  data[20] = 5;
  TFormulaRecord loaded(0x0006, data);
  EXPECT_EQ(U8(loaded.GetValue().Text()), "#DIV/0!");
  EXPECT_EQ(loaded.GetByte(14) & 2, 2);
  data[8] = 99;
  EXPECT_TRUE(TFormulaRecord(0x0006, data).GetValue().IsEmpty());
  uint32_t key;
  EXPECT_FALSE(loaded.IsExp(key));  // a 27-byte record whose first token is not tExp

  // A copy keeps its tokens, forgets its result and reads as error code 0 until recalculated.
  auto copy = r->CopyTo();
  auto* fc = static_cast<TFormulaRecord*>(copy.get());
  EXPECT_TRUE(fc->GetValue().IsEmpty());
  EXPECT_EQ(fc->GetByte(6), 2);
  EXPECT_EQ(fc->GetW(12), 0xFFFF);
}

TEST(FormulaRecords, SharedFormulasExpandIntoTheirCells) {
  TFormulaSheet sheet;
  // FORMULA at D11 pointing at the shared block anchored at D11; the block's tokens are =D10 relative.
  Bytes f(27, 0);
  f[0] = 10;
  f[2] = 3;
  f[4] = 15;
  f[20] = 5;
  f[22] = 0x01;
  f[23] = 10;
  f[25] = 3;
  sheet.cells.AddRow(TRowRecord::CreateStandard(10));
  sheet.cells.AddCell(std::make_unique<TFormulaRecord>(0x0006, f), 10);
  TShrFmlaRecordList shared;
  auto s =
      std::make_unique<TShrFmlaRecord>(0x04BC, FormulasHex("0A 00 0A 00 03 03 00 01 05 00 4C FF FF 00 C0"));
  s->Key = (3u << 16) | 10u;
  shared.Add(std::move(s));
  sheet.list().FixFormulas(shared);
  EXPECT_EQ(U8(TCellFormulas(sheet.list()).GetFormula(10, 3)), "=D10");
}

TEST(FormulaRecords, NamesAndTables) {
  TFormulaSheet sheet;
  TXlsNamedRange range;
  range.Name = u"Block";
  range.RangeFormula = u"=Sheet2!$A$1:$C$5";
  range.NameSheetIndex = -1;
  auto n = CreateNameRecord(range, u"Sheet1", &sheet.list());
  EXPECT_EQ(U8(n->Name()), "Block");
  EXPECT_EQ(n->RangeSheet(), -1);
  EXPECT_EQ(n->GetR1(), 0);
  EXPECT_EQ(n->GetR2(), 4);
  EXPECT_EQ(n->GetC1(), 0);
  EXPECT_EQ(n->GetC2(), 2);
  n->SetR2(9);
  EXPECT_EQ(n->GetR2(), 9);

  range.RangeFormula = u"=Sheet2!$B$3";
  auto one = CreateNameRecord(range, u"Sheet1", &sheet.list());
  EXPECT_EQ(one->FormulaLength(), 7);
  EXPECT_EQ(one->GetR1(), 2);
  EXPECT_EQ(one->GetC2(), 1);
  one->SetC2(3);
  EXPECT_EQ(one->FormulaLength(), 11);
  EXPECT_EQ(one->GetC1(), 1);
  EXPECT_EQ(one->GetC2(), 3);
  EXPECT_EQ(one->GetR2(), 2);

  range.RangeFormula = u"=10";
  EXPECT_EQ(CreateNameRecord(range, u"Sheet1", &sheet.list())->GetR1(), -1);

  range.RangeFormula = u"=$A$1";
  range.NameSheetIndex = 2;
  auto local = CreateNameRecord(range, u"Sheet1", &sheet.list());
  EXPECT_EQ(local->GetW(8), 3);
  local->ArrangeInsertSheets(1, 2);
  EXPECT_EQ(local->GetW(8), 5);

  // TABLE: inserting 3 rows at row 3 moves the range from 4 and keeps the input at row 2.
  TTableRecord table(0x0236, FormulasHex("04 00 06 00 02 03 00 00 02 00 01 00 FF FF FF FF"));
  EXPECT_EQ(table.GetW(6) & 3, 3);
  table.ArrangeInsertRowsAndCols(3, 3, 0x10000, 0);
  EXPECT_EQ(table.GetW(0), 7);
  EXPECT_EQ(table.GetW(8), 2);
  table.ArrangeInsertRowsAndCols(0, 3, 0x10000, 0);
  EXPECT_EQ(table.GetW(8), 5);
  TTableRecord wide(0x0236, FormulasHex("04 00 06 00 02 03 00 00 02 00 FA 00 FF FF FF FF"));
  wide.ArrangeCopyRowsAndCols(0, 10);
  EXPECT_EQ(wide.GetW(8), 0xFFFF);
  EXPECT_EQ(FormulasMessageOf([&] { wide.ArrangeCopyRowsAndCols(0, 300); }),
            "Too many entries for this kind of record (312 out of a maximum of 255)");
}

TEST(CellStoreFormulas, AssignFormulaKeepsTheOldCellOnError) {
  TFormulaSheet sheet;
  sheet.list().SetValueX2(0, 0, TXlsVariant::FromDouble(4), -1, nullptr, false);
  EXPECT_THROW(TCellFormulas(sheet.list()).SetFormula(0, 0, u"=ROUND(1)"), rtl::Exception);
  int xf;
  bool isFormula;
  EXPECT_EQ(sheet.list().GetValueX2(0, 0, xf, isFormula).AsDouble(), 4);
  TCellFormulas(sheet.list()).AssignFormulaX(0, 0, u"=1+2*3", TXlsVariant::FromDouble(7), -1, false);
  EXPECT_EQ(sheet.list().GetValueX2(0, 0, xf, isFormula).AsDouble(), 7);
  EXPECT_TRUE(isFormula);
  EXPECT_EQ(U8(TCellFormulas(sheet.list()).GetFormula(0, 0)), "=1+2*3");
  EXPECT_EQ(FormulasMessageOf([&] { sheet.list().ArrayFormula(0, 0); }),
            "Formula at Row 0, column 0 is not supported. Token Id: 0x 1");
  EXPECT_EQ(FormulasMessageOf([&] { TCellFormulas(sheet.list()).GetFormula(65536, 0); }),
            "Invalid Row (65536)");
}

}  // namespace
}  // namespace xls_compact

namespace xls_compact {
namespace {

// Cells of array formulas print as {=...}: the anchor and every other cell of the array read the
// ARRAY record of the anchor (array constants inside it included); an Exp without an array record
// or one inside an array's own tokens is refused (the token byte right-aligned in two characters).
TEST(FormulaText, ArrayFormulasPrintInBraces) {
  // FORMULA at (row, col) with the tokens Exp(anchorRow, anchorCol).
  auto expFormula = [](int row, int col, int anchorRow, int anchorCol) {
    Bytes f(27, 0);
    f[0] = static_cast<uint8_t>(row);
    f[2] = static_cast<uint8_t>(col);
    f[4] = 15;
    f[20] = 5;
    f[22] = 0x01;
    f[23] = static_cast<uint8_t>(anchorRow);
    f[25] = static_cast<uint8_t>(anchorCol);
    return std::make_unique<TFormulaRecord>(0x0006, f);
  };
  // ARRAY over rows 0-1 of column 7: range, options, reserved, then the token length and tokens.
  auto array = [](const char* tokens, const char* extra) {
    Bytes a = FormulasHex("00 00 01 00 07 07 00 00 00 00 00 00");
    const Bytes t = FormulasHex(tokens);
    a.push_back(static_cast<uint8_t>(t.size()));
    a.push_back(0);
    a.insert(a.end(), t.begin(), t.end());
    const Bytes e = FormulasHex(extra);
    a.insert(a.end(), e.begin(), e.end());
    return std::make_unique<TArrayRecord>(0x0221, a);
  };
  struct Case {
    const char* what;
    const char* arrayTokens;  // nullptr: the anchor has no ARRAY record
    const char* extra;        // what follows the tokens (the values of array constants)
    const char* anchorText;
    const char* otherText;
  };
  const Case cases[] = {
      {"a sum of products", "25 00 00 02 00 02 C0 02 C0 25 00 00 02 00 03 C0 03 C0 05 42 01 04 00", "",
       "{=SUM(C1:C3*D1:D3)}", "{=SUM(C1:C3*D1:D3)}"},
      {"an array constant", "60 00 00 00 00 00 00 00 42 01 04 00",
       "01 00 00 01 00 00 00 00 00 00 F0 3F 01 00 00 00 00 00 00 00 40", "{=SUM({1,2})}", "{=SUM({1,2})}"},
      {"no array record", nullptr, "", "Formula at Row 0, column 7 is not supported. Token Id: 0x 1",
       "Formula at Row 0, column 7 is not supported. Token Id: 0x 1"},
      {"an Exp inside the array's tokens", "01 00 00 07 00", "",
       "Error reading formula, Token Id: 0x 1 is not supported",
       "Error reading formula, Token Id: 0x 1 is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TFormulaSheet sheet;
    sheet.cells.AddRow(TRowRecord::CreateStandard(0));
    sheet.cells.AddRow(TRowRecord::CreateStandard(1));
    auto anchor = expFormula(0, 7, 0, 7);
    if (c.arrayTokens) anchor->SetArrayRecord(array(c.arrayTokens, c.extra));
    sheet.cells.AddCell(std::move(anchor), 0);
    sheet.cells.AddCell(expFormula(1, 7, 0, 7), 1);
    EXPECT_EQ(
        FormulasMessageOf([&] { throw rtl::Exception(U8(TCellFormulas(sheet.list()).GetFormula(0, 7))); }),
        c.anchorText);
    EXPECT_EQ(
        FormulasMessageOf([&] { throw rtl::Exception(U8(TCellFormulas(sheet.list()).GetFormula(1, 7))); }),
        c.otherText);
  }
}

}  // namespace
}  // namespace xls_compact
