// The shared strings and cell reader: whole packages through the sheet list, the shared strings and
// the sheetData rows, printed as the xlsx-cells tool prints them.
#include "workbook/xlsx/xlsx_cell_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/workbook/xlsx/xlsx_cells_print.h"
#include "tests/workbook/xlsx/xlsx_sheet_data_print.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/cells/date_serial.h"

namespace workbook {
namespace {

using namespace xlsxtest;

const char* kSheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kSstRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

TBytes Book(const std::string& sheetData, const std::string& sst = "", const std::string& workbookPr = "") {
  std::string wb = std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs + "\">" + workbookPr +
                   "<sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                   "<sheet name=\"Two\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/></sheets></workbook>";
  std::vector<Rel> rels = {{"rId1", kSheetRel, "worksheets/sheet1.xml"},
                           {"rId2", kSheetRel, "worksheets/sheet2.xml"}};
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml", wb},
      {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>" +
                                       sheetData + "</sheetData></worksheet>"},
      {"xl/worksheets/sheet2.xml", std::string("<worksheet xmlns=\"") + kMainNs + "\"/>"}};
  if (!sst.empty()) {
    rels.push_back({"rId3", kSstRel, "sharedStrings.xml"});
    parts.emplace_back("xl/sharedStrings.xml",
                       std::string("<sst xmlns=\"") + kMainNs + "\">" + sst + "</sst>");
  }
  parts.emplace_back("xl/_rels/workbook.xml.rels", Rels(rels));
  return BuildPackage(parts);
}

std::vector<std::string> Cells(const TBytes& bytes) {
  TReadOnlyMemoryStream s(bytes);
  std::vector<std::string> lines;
  xlsxcells::PrintXlsxCells(s, u"book.xlsx", [&](const std::string& l) {
    if (l.rfind("cell\t", 0) == 0) lines.push_back(l.substr(5));
  });
  return lines;
}

TEST(XlsxCellReader, ValueKinds) {
  struct Case {
    const char* cell;
    const char* expected;  // "" when the cell prints nothing (blank)
  } cases[] = {
      {"<c r=\"A1\"><v>2.5</v></c>", "1\tA1\tnumber\t2.5"},
      {"<c r=\"A1\" t=\"n\"><v>42</v></c>", "1\tA1\tnumber\t42"},
      {"<c r=\"A1\" t=\"b\"><v>1</v></c>", "1\tA1\tbool\tTRUE"},
      {"<c r=\"A1\" t=\"e\"><v>#DIV/0!</v></c>", "1\tA1\terror\t#DIV/0!"},
      {"<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", "1\tA1\terror\t#N/A"},
      // An error name of a newer version: #VALUE! instead of a failed workbook.
      {"<c r=\"A1\" t=\"e\"><v>#BOGUS!</v></c>", "1\tA1\terror\t#VALUE!"},
      {"<c r=\"A1\" t=\"s\"><v>1</v></c>", "1\tA1\tstring\tsecond"},
      {"<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c>", "1\tA1\tstring\tab"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>inline</t></is></c>", "1\tA1\tstring\tinline"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>ri</t></r><r><rPr><b/></rPr><t>ch</t></r></is></c>",
       "1\tA1\tstring\trich"},
      {"<c r=\"A1\" t=\"d\"><v>2024-01-15T12:00:00</v></c>", "1\tA1\tnumber\t45306.5"},
      {"<c r=\"A1\" t=\"d\"><v>12:00:00</v></c>", "1\tA1\tnumber\t0.5"},
      {"<c r=\"A1\"><f>NA()</f><v>4</v></c>", "1\tA1\tnumber\t4"},
      {"<c r=\"A1\" s=\"4\"/>", ""},
      {"<c r=\"A1\" t=\"s\"/>", ""},
      {"<c r=\"A1\" t=\"s\"><v></v></c>", ""},
      // A number that does not parse stays as its text.
      {"<c r=\"A1\"><v>12abc</v></c>", "1\tA1\tstring\t12abc"},
  };
  const std::string sst = "<si><t>first</t></si><si><t>second</t></si>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::vector<std::string> cells = Cells(Book(std::string("<row r=\"1\">") + c.cell + "</row>", sst));
    if (*c.expected == 0) {
      EXPECT_TRUE(cells.empty()) << c.cell;
    } else {
      ASSERT_EQ(cells.size(), 1u) << c.cell;
      EXPECT_EQ(cells[0], c.expected) << c.cell;
    }
  }
}

// An element of another namespace is never a row, cell, value, formula or inline string of the same
// local name; the sheet's namespace under a prefix is the sheet's. With and without the scan of the
// common shapes.
TEST(XlsxCellReader, ElementsOfAnotherNamespaceAreNoCells) {
  const std::string q = " xmlns:q=\"urn:x\"";
  struct Case {
    std::string row;
    const char* expected;  // the cells and formulas kept
  } cases[] = {
      {"<row r=\"1\"><q:c r=\"A1\"" + q + "><q:v>1</q:v></q:c></row>", ""},
      {"<q:row r=\"1\"" + q + "><c r=\"A1\"><v>1</v></c></q:row>", ""},
      // A value of another namespace is none, and a cell of no value, formula or style is no cell.
      {"<row r=\"1\"><c r=\"A1\"><q:v" + q + ">1</q:v></c></row>", ""},
      {"<row r=\"1\"><c r=\"A1\"><q:v" + q + ">1</q:v><v>2</v></c></row>", "cell A1 xf 0 2\n"},
      {"<row r=\"1\"><c r=\"A1\"><q:f" + q + ">1/0</q:f><v>3</v></c></row>", "cell A1 xf 0 3\n"},
      {"<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><q:is" + q + "><t>x</t></q:is></c></row>",
       "cell A1 xf 0 string  runs 0\n"},
      {"<row r=\"1\"><c r=\"A1\"><v xmlns=\"urn:x\">1</v></c></row>", ""},
      {"<row r=\"1\"><c r=\"A1\" xmlns=\"urn:x\"><v>1</v></c></row>", ""},
      {std::string("<m:row r=\"1\" xmlns:m=\"") + kMainNs +
           "\"><m:c r=\"A1\"><m:f>1+3</m:f><m:v>4</m:v></m:c></m:row>",
       "cell A1 xf 0 4\nformula A1 [] si -1 ref  ca 0 1+3\n"},
  };
  for (const Case& c : cases) {
    const std::string xml =
        std::string("<worksheet xmlns=\"") + kMainNs + "\"><sheetData>" + c.row + "</sheetData></worksheet>";
    const auto* bytes = reinterpret_cast<const uint8_t*>(xml.data());
    EXPECT_EQ(xlsxcells::PrintSheetData(bytes, xml.size(), true), c.expected) << c.row;
    EXPECT_EQ(xlsxcells::PrintSheetData(bytes, xml.size(), false), c.expected) << c.row << " (not scanned)";
  }
}

TEST(XlsxCellReader, ImplicitRowsAndColumns) {
  // Rows without "r" follow the previous row; cells without "r" take the next column; a cell's own
  // row digits are ignored (B5 inside row 7 lands in row 7).
  auto cells =
      Cells(Book("<row><c><v>1</v></c><c><v>2</v></c></row>"
                 "<row r=\"7\"><c r=\"B5\"><v>3</v></c><c><v>4</v></c><c r=\"7\"><v>5</v></c></row>"
                 "<row><c r=\"$d\"><v>6</v></c></row>"));
  std::vector<std::string> expected = {"1\tA1\tnumber\t1", "1\tB1\tnumber\t2", "1\tB7\tnumber\t3",
                                       "1\tC7\tnumber\t4", "1\tD7\tnumber\t5", "1\tD8\tnumber\t6"};
  EXPECT_EQ(cells, expected);
}

TEST(XlsxCellReader, ColumnLetters) {
  EXPECT_EQ(XlsxColumnFromReference(u"A1"), 0);
  EXPECT_EQ(XlsxColumnFromReference(u"$AB$3"), 27);
  EXPECT_EQ(XlsxColumnFromReference(u"xfd1"), 16383);
  EXPECT_EQ(XlsxColumnFromReference(u"XFE1"), -1);
  EXPECT_EQ(XlsxColumnFromReference(u"ABCDE1"), -1);
  EXPECT_EQ(XlsxColumnFromReference(u"12"), -1);
}

TEST(XlsxCellReader, CellsDoNotInheritTheTextOfTheCellBefore) {
  // The reader reuses its buffers from cell to cell: a cell reads the same after another cell as on
  // its own.
  const char* cells[] = {
      "<c r=\"B1\" t=\"inlineStr\"/>",
      "<c r=\"B1\" t=\"inlineStr\"><v>7</v></c>",
      "<c r=\"B1\"><f>A1</f></c>",
      "<c r=\"B1\" t=\"inlineStr\"><is/></c>",
      "<c r=\"B1\" t=\"inlineStr\"><is><t>y</t></is></c>",
  };
  for (const char* c : cells) {
    SCOPED_TRACE(c);
    const std::vector<std::string> alone = Cells(Book(std::string("<row r=\"1\">") + c + "</row>"));
    std::vector<std::string> after = Cells(
        Book(std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>x</t></r></is>"
                         "<v>5</v></c>") +
             c + "</row>"));
    ASSERT_FALSE(after.empty());
    after.erase(after.begin());
    EXPECT_EQ(after, alone);
  }
}

TEST(XlsxCellReader, NumberTextsReadAsTheGeneralNumberReaderReadsThem) {
  // Plain decimal texts take a direct road; every text must give what the general reader gives.
  // clang-format off
  const char16_t* texts[] = {
      u"0", u"-0", u"+5", u"42", u"0.25", u"-0.5", u"1.5E-3", u"1.5e+3", u"2E5", u".5", u"5.", u"-.5e+2",
      u"0.1", u"0.3333333333333333", u"43831.00069444445", u"9007199254740993", u"1e308",
      u"1.7976931348623157e308", u"1e309", u"-1e309", u"4.9e-324", u"2.2250738585072014e-308", u"1e-400",
      u"00012", u"1,000", u"1,5", u" 1", u"1 ", u"0x10", u"1e", u"e5", u"--1", u"+-1", u"-", u".", u"1.2.3",
      u"12abc", u"", u"NaN", u"inf", u"50%", u"(5)", u"$5", u"\x0661",
      u"123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890",
      u"0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000123"};
  // clang-format on
  for (const char16_t* t : texts) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(t));
    double direct = -1, general = -1;
    const bool directOk = ParseXlsxNumber(t, direct);
    const bool generalOk = TryParseNumberText(t, false, general);
    EXPECT_EQ(directOk, generalOk);
    if (directOk && generalOk) {
      EXPECT_EQ(direct, general);
      EXPECT_EQ(std::signbit(direct), std::signbit(general));
    }
  }
  // Decimals of up to 16 digits with the point anywhere: the same double, bit for bit.
  uint64_t seed = 88172645463325252ull;
  for (int k = 0; k < 20000; ++k) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    const int length = 1 + static_cast<int>(seed % 16);
    std::u16string t = (seed >> 8) % 3 == 0 ? u"-" : u"";
    const int point = static_cast<int>((seed >> 12) % static_cast<uint64_t>(length + 1));
    uint64_t digits = seed >> 20;
    for (int d = 0; d < length; ++d, digits /= 10) {
      if (d == point) t += u'.';
      t += static_cast<char16_t>(u'0' + digits % 10);
    }
    double direct = -1, general = -1;
    ASSERT_TRUE(ParseXlsxNumber(t, direct)) << rtl::Utf16ToUtf8(t);
    ASSERT_TRUE(TryParseNumberText(t, false, general)) << rtl::Utf16ToUtf8(t);
    ASSERT_EQ(std::bit_cast<uint64_t>(direct), std::bit_cast<uint64_t>(general)) << rtl::Utf16ToUtf8(t);
  }
}

TEST(XlsxCellReader, SharedStringsKeepPartPositions) {
  // Two equal items share one entry, but the cells' indexes stay those of the part.
  auto cells =
      Cells(Book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                 "<c r=\"C1\" t=\"s\"><v>2</v></c></row>",
                 "<si><t>x</t></si><si><t>x</t></si><si><r><t>y</t></r><r><t>z</t></r></si><extLst/>"));
  std::vector<std::string> expected = {"1\tA1\tstring\tx", "1\tB1\tstring\tx", "1\tC1\tstring\tyz"};
  EXPECT_EQ(cells, expected);
}

TEST(XlsxCellReader, Dates1904) {
  auto cells = Cells(Book("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>1904-01-02T00:00:00</v></c></row>", "",
                          "<workbookPr date1904=\"1\"/>"));
  ASSERT_EQ(cells.size(), 1u);
  EXPECT_EQ(cells[0], "1\tA1\tnumber\t1");
}

TEST(XlsxCellReader, BrokenInputEndsWithError4) {
  // Rows outside the sheet, columns past the last, negative string indexes: file error 4 in a strict
  // read, never a store grown to a crafted size. (A string index past the table empties its cell
  // alone; a tolerant read keeps rows and cells it can place: see the attribute-values tests.)
  const char* cases[] = {
      "<row r=\"0\"><c><v>1</v></c></row>",
      "<row r=\"1048577\"><c><v>1</v></c></row>",
      "<row r=\"2000000000\"><c><v>1</v></c></row>",
      "<row r=\"x\"><c><v>1</v></c></row>",
      "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
      "<row r=\"1\"><c t=\"s\"><v>-1</v></c></row>",
  };
  for (const char* c : cases)
    EXPECT_EQ(AdapterErrorCode([&] { Cells(Book(c, "<si><t>a</t></si>")); }), 4) << c;
}

TEST(XlsxCellReader, RowRecords) {
  TBytes bytes = Book(
      "<row r=\"2\" ht=\"15\" customHeight=\"1\" s=\"3\"/>"
      "<row r=\"3\" ht=\"500\" hidden=\"1\" outlineLevel=\"9\" collapsed=\"1\" s=\"2\" customFormat=\"1\"/>");
  TReadOnlyMemoryStream s(bytes);
  bool strict = false;
  auto reader = TOpenXmlReader::CreateOnPackage(s, true, nullptr, u"b.xlsx", 127, false, true, strict);
  TXlsxWorkbookInfo info = ReadXlsxWorkbookInfo(*reader);
  ASSERT_EQ(info.Sheets.size(), 2u);
  EXPECT_EQ(info.Sheets[1].State, u"hidden");
  TWorkbookGlobals globals;
  TCellList cells(&globals, nullptr, nullptr, false);
  TXlsxSheetDataReader data(*reader, cells, globals.GetSST(), nullptr, false, 10);
  ReadXlsxWorksheetCells(*reader, info.Sheets[0].RelationshipId, data);
  ASSERT_TRUE(cells.HasRowRecord(1));
  ASSERT_TRUE(cells.HasRowRecord(2));
  TRowRecord* r2 = cells.CellRow(1)->RowRecord();
  EXPECT_EQ(r2->Height(), 300);
  EXPECT_EQ(r2->Flags, 0x40);
  EXPECT_EQ(r2->XF, 0) << "no customFormat: the row keeps XF 0";
  TRowRecord* r3 = cells.CellRow(2)->RowRecord();
  EXPECT_EQ(r3->Height(), 8190);
  EXPECT_EQ(r3->Flags, 0x10 | 0x20 | 0x80 | 1);
  EXPECT_EQ(r3->XF, 2);
}

}  // namespace
}  // namespace workbook
