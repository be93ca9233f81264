// The cell scanner: the shapes it takes from the markup and those it leaves to the general reading,
// and the cell reader giving the same cells, formulas and errors with and without it, on hand-made
// rows (good, unusual and broken ones, across the decoder's buffer) and on every real workbook.
#include "workbook/xlsx/xlsx_cell_scanner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/xlsx/xlsx_cells_print.h"
#include "tests/workbook/xlsx/xlsx_sheet_data_print.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/foundations/package/package_reader.h"

namespace workbook {
namespace {

using namespace xlsxtest;

// What the scanner made of a markup: "other", "incomplete", or the cell's parts.
std::string Scan(const std::string& markup, const std::string& prefix = "") {
  const std::u16string m = U(markup), p = U(prefix);
  TXlsxScannedCell cell;
  const TXlsxScan scan = ScanXlsxCell(m, p, cell);
  if (scan == TXlsxScan::Other) return "other";
  if (scan == TXlsxScan::Incomplete) return "incomplete";
  const std::u16string_view view(m);
  auto text = [&](const TXlsxScannedText& t) {
    return rtl::Utf16ToUtf8(view.substr(t.From, t.To - t.From)) + (t.Plain ? "" : "*");
  };
  std::string out = "r=" + rtl::Utf16ToUtf8(cell.Ref) + " s=" + rtl::Utf16ToUtf8(cell.Style) +
                    " t=" + rtl::Utf16ToUtf8(cell.Type);
  if (cell.Empty) out += " empty";
  for (int32_t i = 0; i < cell.ChildCount; ++i) {
    switch (cell.Children[i]) {
      case TXlsxCellChild::Value:
        out += " v[" + text(cell.Value) + "]";
        break;
      case TXlsxCellChild::Inline:
        out += " is[" + text(cell.Inline) + "]";
        break;
      case TXlsxCellChild::Formula:
        out += " f(" + rtl::Utf16ToUtf8(cell.FormulaType) + "," + rtl::Utf16ToUtf8(cell.FormulaRef) + "," +
               rtl::Utf16ToUtf8(cell.FormulaShared) + "," + rtl::Utf16ToUtf8(cell.FormulaCalculate) + ")[" +
               text(cell.Formula) + "]";
        break;
    }
  }
  // What follows, but for the one character the cases end with.
  std::string rest = rtl::Utf16ToUtf8(view.substr(cell.Length));
  if (rest.size() > 1) out += " +" + rest.substr(0, rest.size() - (rest.back() == '\n' ? 1 : 0));
  return out;
}

TEST(XlsxCellScanner, Shapes) {
  struct Case {
    const char* markup;
    const char* expected;
  } cases[] = {
      {"<c r=\"A1\" s=\"3\" t=\"s\"><v>12</v></c>", "r=A1 s=3 t=s v[12]"},
      {" \n\t<c r='B2'><v>1.5</v></c><c r=\"C2\"/>", "r=B2 s= t= v[1.5] +<c r=\"C2\"/>"},
      {"<c r=\"A1\" s=\"2\"/>", "r=A1 s=2 t= empty"},
      {"<c r=\"A1\" />", "r=A1 s= t= empty"},
      {"<c><v>7</v></c>", "r= s= t= v[7]"},
      {"<c r=\"A1\" cm=\"1\" vm=\"2\" ph=\"1\"><v>7</v></c>", "r=A1 s= t= v[7]"},
      {"<c r=\"A1\"><v xml:space=\"preserve\"> 7 </v></c>", "r=A1 s= t= v[ 7 ]"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><t>alpha</t></is></c>", "r=A1 s= t=inlineStr is[alpha]"},
      {"<c r=\"A1\" t=\"inlineStr\"><is>\n <t xml:space=\"preserve\"> a </t> </is></c>",
       "r=A1 s= t=inlineStr is[ a ]"},
      {"<c r=\"A1\"><f>SUM(A2:A3)</f><v>3</v></c>", "r=A1 s= t= f(,,,)[SUM(A2:A3)] v[3]"},
      {"<c r=\"B2\"><f t=\"shared\" ref=\"B2:B9\" si=\"0\" ca=\"1\" aca=\"false\">A1*2</f><v>4</v></c>",
       "r=B2 s= t= f(shared,B2:B9,0,1)[A1*2] v[4]"},
      {"<c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>", "r=B3 s= t= f(shared,,0,)[] v[6]"},
      // Texts to decode are marked, and decoded by the reader later.
      {"<c r=\"A1\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>a_x0042_</v></c>",
       "r=A1 s= t=str f(,,,)[\"a\"&amp;\"b\"*] v[a_x0042_*]"},
      {"<c r=\"A1\" t=\"str\"><v>a\r\nb</v></c>", "r=A1 s= t=str v[a\r\nb*]"},
      {"<x:c r=\"A1\"><x:v>1</x:v></x:c>", "other"},
      // Everything else is the general reading's.
      {"<c r=\"A1\" foo=\"1\"/>", "other"},
      {"<c r=\"A1\" r=\"A2\"/>", "other"},
      {"<c r=\"A&amp;1\"/>", "other"},
      {"<c r=\"A_x0031_\"/>", "other"},
      {"<c r = \"A1\"/>", "other"},
      {"<c r=\"A1\"s=\"1\"/>", "other"},
      {"<c x:r=\"A1\"/>", "other"},
      {"<c xmlns=\"urn:x\"/>", "other"},
      {"<cx r=\"A1\"/>", "other"},
      {"<c r=\"A1\"><v>1</v><v>2</v></c>", "other"},
      {"<c r=\"A1\"><v>1</v><!-- note --></c>", "other"},
      {"<c r=\"A1\"><v><![CDATA[1]]></v></c>", "other"},
      {"<c r=\"A1\"><v>1</v>text</c>", "other"},
      {"<c r=\"A1\"><v/></c>", "other"},
      {"<c r=\"A1\"><v>1</v></c >", "other"},
      {"<c r=\"A1\"><v>1</v></d>", "other"},
      {"<c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r></is></c>", "other"},
      {"<c r=\"A1\"><f t=\"dataTable\" r1=\"B1\">x</f></c>", "other"},
      {"<c r=\"A1\"><extLst/></c>", "other"},
      {"<row r=\"2\">", "other"},
      {"</row>", "other"},
      {"text<c/>", "other"},
  };
  // Each markup goes on after the element. An empty cell that ends with the markup counts as cut, one
  // with an end tag is whole.
  for (const Case& c : cases) EXPECT_EQ(Scan(std::string(c.markup) + "\n"), c.expected) << c.markup;
  for (const char* cut : {"", "  ", "<", "<c r=\"A1", "<c r=\"A1\"><v>1</v>", "<c r=\"A1\"><v>1</v></",
                          "<c r=\"A1\" t=\"inlineStr\"><is><t>al", "<c r=\"A1\"/>"})
    EXPECT_EQ(Scan(cut), "incomplete") << cut;
  EXPECT_EQ(Scan("<c r=\"A1\"><v>1</v></c>"), "r=A1 s= t= v[1]");
  // A prefixed row's cells carry its prefix.
  EXPECT_EQ(Scan("<x:c r=\"A1\"><x:f>1+1</x:f><x:v>2</x:v></x:c> ", "x:"), "r=A1 s= t= f(,,,)[1+1] v[2]");
  EXPECT_EQ(Scan("<c r=\"A1\"><v>1</v></c>", "x:"), "other");
  EXPECT_EQ(Scan("<x:c r=\"A1\"><v>1</v></x:c>", "x:"), "other");
}

// What the scanner made of a row start tag: "other", "incomplete", or the attributes it found.
std::string ScanRow(const std::string& markup) {
  const std::u16string m = U(markup);
  TXlsxScannedRow row;
  const TXlsxScan scan = ScanXlsxRowStart(m, u"", row);
  if (scan == TXlsxScan::Other) return "other";
  if (scan == TXlsxScan::Incomplete) return "incomplete";
  std::string out = row.Empty ? "empty" : "open";
  for (size_t k = 0; k < kXlsxRowAttributeCount; ++k)
    if (!row.Values[k].empty()) out += " " + std::to_string(k) + "=" + rtl::Utf16ToUtf8(row.Values[k]);
  const std::string rest = markup.substr(row.Length);
  return out + (rest.size() > 1 ? " +" + rest.substr(0, rest.size() - 1) : "");
}

TEST(XlsxCellScanner, RowTags) {
  struct Case {
    const char* markup;
    const char* expected;
  } cases[] = {
      {"<row r=\"1\">", "open 0=1"},
      {"\n<row r=\"2\" spans=\"1:3\" x14ac:dyDescent=\"0.25\"><c/>", "open 0=2 +<c/>"},
      {"<row r=\"3\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"1\" "
       "outlineLevel=\"2\" "
       "collapsed=\"0\" s=\"4\" ph=\"1\" thickTop=\"1\" thickBot=\"0\">",
       "open 0=3 1=4 2=false 3=12.8 4=1 5=0 6=false 7=2 8=1 9=1 10=0"},
      {"<row r=\"4\"/>", "empty 0=4"},
      {"<row>", "open"},
      // A prefix that hides an attribute the reader reads by its local name, a declaration, a repeat.
      {"<row r=\"1\" x:ht=\"20\">", "other"},
      {"<row r=\"1\" xmlns:x=\"urn:x\">", "other"},
      {"<row xmlns=\"urn:x\">", "other"},
      {"<row r=\"1\" r=\"2\">", "other"},
      {"<row r=\"1&amp;\">", "other"},
      {"<rows>", "other"},
      {"<x:row>", "other"},
      {"<c r=\"A1\"/>", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanRow(std::string(c.markup) + "<"), c.expected) << c.markup;
  for (const char* cut : {"<row r=\"1\"", "<ro", "<row r=\"1\">", "<row/>"})
    EXPECT_EQ(ScanRow(cut), "incomplete");
  size_t length = 0;
  EXPECT_EQ(ScanXlsxEndTag(u" </x:row><row>", u"x:row", length), TXlsxScan::Found);
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(ScanXlsxEndTag(u"</row >", u"row", length), TXlsxScan::Other);
  EXPECT_EQ(ScanXlsxEndTag(u"</rowx>", u"row", length), TXlsxScan::Other);
  EXPECT_EQ(ScanXlsxEndTag(u"<c/></row>", u"row", length), TXlsxScan::Other);
  EXPECT_EQ(ScanXlsxEndTag(u"</ro", u"row", length), TXlsxScan::Incomplete);
  EXPECT_EQ(ScanXlsxEndTag(u"</row>", u"row", length), TXlsxScan::Incomplete);
}

std::string SheetXml(const std::string& sheetData) {
  return std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:x=\"" + kMainNs + "\"><sheetData>" +
         sheetData + "</sheetData></worksheet>";
}

// The reading with the scanner, after checking that the general reading gives the same.
std::string ReadBothWays(const std::string& xml, bool tolerant = false) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(xml.data());
  const std::string scanned = xlsxcells::PrintSheetData(bytes, xml.size(), true, tolerant);
  EXPECT_EQ(scanned, xlsxcells::PrintSheetData(bytes, xml.size(), false, tolerant)) << xml.substr(0, 400);
  return scanned;
}

TEST(XlsxCellScanner, SameCellsAsTheGeneralReading) {
  const char* rows[] = {
      // The common shapes, and cells of every kind.
      "<row r=\"1\"><c r=\"A1\"><v>2.5</v></c><c r=\"B1\" s=\"3\"><v>-4</v></c><c r=\"C1\" "
      "t=\"b\"><v>1</v></c>"
      "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\" t=\"d\"><v>2024-01-15T12:00:00</v></c>"
      "<c r=\"F1\" t=\"inlineStr\"><is><t>alpha</t></is></c><c r=\"G1\" t=\"str\"><f>\"a\"&amp;\"b\"</f>"
      "<v>ab</v></c><c r=\"H1\" s=\"1\"/><c r=\"I1\"><v>12abc</v></c><c r=\"J1\" t=\"x\"><v>5</v></c></row>",
      // Cells without references follow the one before; texts to decode.
      "<row r=\"2\"><c><v>1</v></c><c r=\"D2\"><v>2</v></c><c><v>3</v></c>"
      "<c t=\"inlineStr\"><is><t>a&lt;b_x0041_&#x263A;\r\nc</t></is></c><c "
      "t=\"str\"><v>x&amp;y</v></c></row>",
      // Formulas: plain, shared with members, array, empty ones that make no formula, calculate flags.
      "<row r=\"3\"><c r=\"A3\"><f>SUM(A1:B1)</f><v>3</v></c><c r=\"B3\"><f t=\"shared\" ref=\"B3:B5\" "
      "si=\"0\">A3*2</f><v>6</v></c><c r=\"C3\"><f t=\"array\" ref=\"C3:C4\" "
      "aca=\"false\">A1:A2</f><v>1</v></c>"
      "<c r=\"D3\"><f/><v>1</v></c><c r=\"E3\"><f t=\"shared\" si=\"1\"/><v>2</v></c><c r=\"F3\"><f ca=\"1\">"
      "NOW()</f><v>4</v></c><c r=\"G3\"><v>9</v><f>1+&quot;8&quot;</f></c></row>"
      "<row r=\"4\"><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>",
      // Shapes the scanner leaves: the general reading takes them, and the scanner takes the cells after.
      "<row r=\"5\"><c r=\"A5\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>bo</t></r><r><t>ld</t></r></is></c>"
      "<c r=\"B5\"><v>1</v><!-- kept out --></c><c r=\"C5\"><v><![CDATA[7]]></v></c><c r=\"D5\" foo=\"x\">"
      "<v>2</v></c><c r=\"E5\" s = \"2\"><v>3</v></c><c r=\"F5\"><v>4</v><v>5</v></c><c r=\"G5\"><v/></c>"
      "<c r=\"H5\"><f t=\"dataTable\" ref=\"H5:H6\" dt2D=\"0\" dtr=\"0\" r1=\"A1\">x</f><v>1</v></c>"
      "<c r=\"I5\"><v>6</v></c></row>",
      // A prefixed row and cells.
      "<x:row r=\"6\"><x:c r=\"A6\"><x:v>1</x:v></x:c><x:c r=\"B6\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is>"
      "</x:c><c r=\"C6\"><v>3</v></c></x:row>",
      // Rows without cells, white space between cells, rows without numbers, row attributes.
      "<row r=\"7\"/><row r=\"8\"></row><row r=\"9\">\n  <c r=\"A9\"><v>1</v></c>\n  <c r=\"B9\"/>\n</row>"
      "<row><c><v>1</v></c></row><row spans=\"1:2\" x14ac:dyDescent=\"0.3\" ht=\"20.5\" customHeight=\"1\" "
      "hidden=\"true\" outlineLevel=\"1\" s=\"2\" customFormat=\"1\"><c><v>2</v></c></row>",
      // Rows the scanner leaves, and rows after them.
      "<row r=\"20\" x:ht=\"30\"><c><v>1</v></c></row><row r=\"21\"><c><v>2</v></c></row><!-- c -->"
      "<row r=\"22\" ><c><v>3</v></c></row>\n<x:row r=\"23\"><x:c><x:v>4</x:v></x:c></x:row><row r=\"24\"/>",
  };
  for (const char* row : rows) {
    const std::string read = ReadBothWays(SheetXml(row));
    EXPECT_EQ(read.find("error"), std::string::npos) << read;
  }
  EXPECT_EQ(
      ReadBothWays(SheetXml(rows[0])),
      "cell A1 xf 0 2.5\ncell B1 xf 3 -4\ncell C1 xf 0 TRUE\ncell D1 xf 0 #DIV/0!\ncell E1 xf 0 45306.5\n"
      "cell F1 xf 0 string alpha runs 0\ncell G1 xf 0 string ab runs 0\ncell H1 xf 1 \n"
      "cell I1 xf 0 string 12abc runs 0\ncell J1 xf 0 5\nformula G1 [] si -1 ref  ca 0 \"a\"&\"b\"\n");
  const std::string decoded = ReadBothWays(SheetXml(rows[1]));
  EXPECT_EQ(
      decoded,
      "cell A2 xf 0 1\ncell D2 xf 0 2\ncell E2 xf 0 3\ncell F2 xf 0 string a<bA\xE2\x98\xBA\\nc runs 0\n"
      "cell G2 xf 0 string x&y runs 0\n");
  const std::string formulas = ReadBothWays(SheetXml(rows[2]));
  EXPECT_NE(formulas.find("formula G3 [] si -1 ref  ca 0 1+\"8\""), std::string::npos) << formulas;
  EXPECT_EQ(formulas.find("formula D3"), std::string::npos) << formulas;
  EXPECT_NE(formulas.find("formula E3 [shared] si 1"), std::string::npos) << formulas;
}

// A cell of no value, no formula and no style is no cell, on both readings; a style alone keeps it (a
// formatted blank), and so does a formula without its value.
TEST(XlsxCellScanner, ACellOfNothingIsNoCell) {
  const std::string read = ReadBothWays(
      SheetXml("<row r=\"1\"><c r=\"A1\"/><c r=\"B1\" s=\"2\"/><c r=\"C1\"></c><c r=\"D1\"><v></v></c>"
               "<c r=\"E1\"><v/></c><c r=\"F1\" t=\"s\"/><c r=\"G1\" s=\"0\"/><c r=\"H1\"><f>1+1</f></c>"
               "<c r=\"I1\" t=\"n\" s=\"3\"><v></v></c><c/><c><v>5</v></c></row>"
               // The general reading takes the row after a cell of a shape the scanner leaves.
               "<row r=\"2\"><c r=\"A2\" foo=\"x\"/><c r=\"B2\"/><c r=\"C2\" s=\"1\"/><c r=\"D2\"></c>"
               "<c r=\"E2\"><v>1</v></c></row>"));
  EXPECT_EQ(read,
            "cell B1 xf 2 \ncell G1 xf 0 \ncell H1 xf 0 \ncell I1 xf 3 \ncell K1 xf 0 5\n"
            "cell C2 xf 1 \ncell E2 xf 0 1\nformula H1 [] si -1 ref  ca 0 1+1\n");
}

TEST(XlsxCellScanner, SameErrorsAsTheGeneralReading) {
  const char* rows[] = {
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>a&bogus;b</v></c></row>",
      "<row r=\"1\"><c r=\"A1\"><f>1&amp</f><v>1</v></c></row>",
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>abc</v></c></row>",
      "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>2</v></c></row>",
      "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c ><c r=\"B1\"><v>2</v></x></row>",
      "<row r=\"1\"><c r=\"A1\"><v>1</x:v></c></row>",
      "<row r=\"1\"><c r=\"A1\"><v>1</v></row>",
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c>",
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2",
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"B1\"><v>&#0;</v></c></row>",
  };
  for (const char* row : rows) {
    const std::string read = ReadBothWays(SheetXml(row));
    EXPECT_NE(read.find("error"), std::string::npos) << row << "\n" << read;
  }
}

// Read tolerantly, a value not of its cell's type leaves the cell blank with its format, and a row
// number that cannot be used follows the row before, both ways.
TEST(XlsxCellScanner, SameBlanksAsTheGeneralReadingWhenTolerant) {
  const std::string read = ReadBothWays(
      SheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\" s=\"2\"><v>abc</v></c><c r=\"B1\" t=\"b\"><v>2</v></c>"
               "<c r=\"C1\" t=\"d\"><v>x</v></c><c r=\"D1\"><v>4</v></c></row>"
               "<row r=\"x\"><c><v>5</v></c></row><row r=\"0\"><c><v>6</v></c></row>"),
      true);
  EXPECT_EQ(read,
            "cell A1 xf 2 \ncell B1 xf 0 \ncell C1 xf 0 \ncell D1 xf 0 4\ncell A2 xf 0 5\ncell A3 xf 0 6\n");
}

// An attribute of a row, a cell or a formula whose value is not of its kind reads as its default both
// ways, without an error: one attribute never refuses a workbook.
TEST(XlsxCellScanner, SameDefaultsForAttributesNotOfTheirKind) {
  const struct {
    const char* Row;
    const char* Plain;  // the same row with the attribute left out
  } rows[] = {
      {"<row r=\"1\"><c r=\"A1\" s=\"x\"><v>1</v></c></row>", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"},
      {"<row r=\"1\"><c r=\"A1\"><f si=\"q\" t=\"shared\"/><v>1</v></c></row>",
       "<row r=\"1\"><c r=\"A1\"><f t=\"shared\"/><v>1</v></c></row>"},
      {"<row r=\"1\"><c r=\"A1\"><f ca=\"maybe\">1</f></c></row>",
       "<row r=\"1\"><c r=\"A1\"><f>1</f></c></row>"},
      {"<row r=\"1\" ht=\"tall\" s=\"2.5\" customFormat=\"yes\" outlineLevel=\"x\"><c "
       "r=\"A1\"><v>1</v></c></row>",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"},
  };
  for (const auto& r : rows) {
    const std::string read = ReadBothWays(SheetXml(r.Row));
    EXPECT_EQ(read.find("error"), std::string::npos) << r.Row << "\n" << read;
    EXPECT_EQ(read, ReadBothWays(SheetXml(r.Plain))) << r.Row;
  }
}

TEST(XlsxCellScanner, SameCellsAndErrorsAtEveryCut) {
  // A part cut after every character: the same cells stored before the same error.
  const std::string xml = SheetXml(
      "<row r=\"1\" spans=\"1:4\"><c r=\"A1\" s=\"1\"><v>1.5</v></c><c r=\"B1\" "
      "t=\"inlineStr\"><is><t>a&amp;b"
      "</t></is></c><c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">A1*2</f><v>3</v></c><c r=\"D1\"/>"
      "</row><row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"D2\" t=\"s\"><v>0</v></c>"
      "<c r=\"E2\" t=\"inlineStr\"><is><r><t>r</t></r></is></c><c r=\"F2\"><v>5</v></c></row><row r=\"3\"/>");
  for (size_t cut = 0; cut <= xml.size(); ++cut) ReadBothWays(xml.substr(0, cut));
}

TEST(XlsxCellScanner, CellsAcrossTheDecodersBuffer) {
  // Rows long enough to cross the decoder's buffer many times, the cells shifted by a character from
  // row to row so that every kind of cell is cut at every place once.
  std::string data;
  for (int r = 1; r <= 120; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 60; ++c) {
      const std::string ref = xlsxcells::ColumnName(c) + std::to_string(r);
      switch ((r + c) % 5) {
        case 0:
          data += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 100 + c) + ".25</v></c>";
          break;
        case 1:
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>item &amp; " +
                  std::string(size_t(r % 7), 'x') + "</t></is></c>";
          break;
        case 2:
          data += "<c r=\"" + ref + "\" s=\"" + std::to_string(c % 4) + "\"><f>A" + std::to_string(r) +
                  "&lt;" + std::to_string(c) + "</f><v>1</v></c>";
          break;
        case 3:
          data += "<c r=\"" + ref + "\" s=\"1\"/>";
          break;
        default:
          data += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><r><t>rich</t></r></is></c>";
          break;
      }
    }
    data += "</row>";
  }
  const std::string read = ReadBothWays(SheetXml(data));
  EXPECT_EQ(read.find("error"), std::string::npos);
  EXPECT_NE(read.find("cell BH120 "), std::string::npos);
}

TEST(XlsxCellScanner, CellsBeforeAnUndecodableBufferAsTheGeneralReading) {
  // A byte that is no UTF-8 in the decoder's second buffer, the rows before it shifted a character at a
  // time so that a row tag, a cell or a row's end tag ends exactly where the first buffer does: the
  // cells before it are stored before the same error.
  std::string rows;
  for (int r = 1; rows.size() < 45000; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" +
            std::to_string(r * 7) + "</v></c><c r=\"B" + std::to_string(r) + "\" s=\"1\"/></row>";
  rows += "<row r=\"9999\"><c r=\"A9999\" t=\"inlineStr\"><is><t>\xAE</t></is></c></row>";
  for (size_t shift = 0; shift < 48; ++shift) {
    const std::string read = ReadBothWays(SheetXml(std::string(shift, ' ') + rows));
    EXPECT_NE(read.find("error"), std::string::npos) << shift;
  }
}

TEST(XlsxCellScanner, SameCellsOnTheRealWorkbooks) {
  int sheets = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(TESS_FIXTURES_DIR) + "/real")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".xlsx" && ext != ".xlsm")) continue;
    const TBytes bytes = ReadFileBytes(entry.path().string());
    std::vector<TBytes> parts;
    try {
      TReadOnlyMemoryStream stream(bytes);
      TPackageReader package(stream);
      const TZipFileList& entries = package.Zip().Entries();
      for (int32_t i = 0; i < entries.Count(); ++i) {
        const std::u16string& name = entries[i].Name;
        if (name.starts_with(u"xl/worksheets/") && name.ends_with(u".xml"))
          parts.push_back(package.ReadPartBytes(u"/" + name));
      }
    } catch (const rtl::Exception&) {
      continue;  // not a package the reader opens
    }
    for (const TBytes& part : parts) {
      const std::string scanned = xlsxcells::PrintSheetData(part.data(), part.size(), true);
      EXPECT_EQ(scanned, xlsxcells::PrintSheetData(part.data(), part.size(), false)) << entry.path();
      ++sheets;
    }
  }
  EXPECT_GT(sheets, 100);
}

}  // namespace
}  // namespace workbook
