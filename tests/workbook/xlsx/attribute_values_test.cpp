// Attribute values that are not of their attribute's kind: each typed getter of the reader answers
// its default for them and traces the attribute with its element and part; a workbook whose parts hold
// such values opens with every cell.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/ci_required.h"
#include "tests/support/shell.h"
#include "tests/support/temp_dir.h"
#include "tests/support/utf8_text.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/cells/cell_address.h"
#include "workbook/cells/cell_range.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

using xlsxtest::TTraceHandler;
using xlsxtest::XmlFixture;

using tess_test::U8;

// What the getter answers for the attribute "a" of <e a="TEXT"/>, as text, and what it traced.
struct TGetterCase {
  // Has to match one of the names Read compares against; an unknown name makes Read add a failure
  // and answer an empty text.
  const char* Getter;
  // Spliced unescaped between double quotes into the XML of the case, so it must hold no double
  // quote, ampersand or opening angle bracket.
  const char* Text;
  const char* Answer;  // the value read, or the default
  // True asks for exactly one trace entry that holds this text, false for no entry at all.
  bool Traced;
};

// Calls the getter named by `getter` on the reader's current element and turns its answer into
// text, so that one table can cover getters of different types. The numeric defaults, -7 and -7.5,
// are values that no readable case of the table yields, so a default cannot pass for a value read.
// A nullable getter that answers nothing gives "none".
std::string Read(const std::string& getter, TOpenXmlReader& r) {
  // %g keeps up to six significant digits and drops trailing zeros, so 90.0 becomes "90" and 0.5
  // stays "0.5"; the table's answers are written in that form. The longest text %g gives for a
  // double fits easily in the 32 bytes.
  const auto show = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return std::string(text);
  };
  if (getter == "Int") return std::to_string(r.GetAttributeInt(u"a", -7));
  if (getter == "NullableInt") {
    const std::optional<int32_t> v = r.GetAttributeNullableInt(u"a");
    return v ? std::to_string(*v) : "none";
  }
  if (getter == "Int64") return std::to_string(r.GetAttributeInt64(u"a", -7));
  if (getter == "Hex") return std::to_string(r.GetAttributeHex(u"a", -7));
  if (getter == "Double") return show(r.GetAttributeDouble(u"a", -7.5));
  // The default is given in the attribute's own unit, 60000 to the degree, and is converted as a
  // read value is: 5400000 / 60000 answers 90, and the default 60000 answers 1, which is what the
  // "90deg" case expects.
  if (getter == "Angle") return show(r.GetAttributeAngle(u"a", 60000));
  // With true as the default, the answer alone cannot tell "on", which is read as true, from
  // "yes", which falls back to it. Only the Traced column separates the two cases.
  if (getter == "Bool") return r.GetAttributeBool(u"a", true) ? "true" : "false";
  if (getter == "NullableBool") {
    const std::optional<bool> v = r.GetAttributeNullableBool(u"a");
    return v ? (*v ? "true" : "false") : "none";
  }
  // The table expects 0.5 both for "50%" and for "50000": a number without a sign counts in
  // thousandths of a percent, so 100000 stands for the whole.
  if (getter == "Percent") return show(r.GetAttributePercent(u"a", -7.5));
  if (getter == "NullablePercent") {
    const std::optional<double> v = r.GetAttributeNullablePercent(u"a");
    return v ? show(*v) : "none";
  }
  // A bare number and a length with a unit end in the same unit: "12700" and "1pt" both answer
  // 12700, as a point is 12700 EMU.
  if (getter == "Coordinate") return std::to_string(r.GetAttributeCoordinate(u"a", -7));
  if (getter == "NullableCoordinate") {
    const std::optional<int64_t> v = r.GetAttributeNullableCoordinate(u"a");
    return v ? std::to_string(*v) : "none";
  }
  if (getter == "CellAddress") {
    const TCellAddress v = r.GetAttributeCellAddress(u"a");
    return v.IsNull() ? "none" : U8(v.ToA1Text());
  }
  // Only the rows go into the text, so "A2:C4" answers "2:4" and a wrong column would not show
  // here.
  if (getter == "Range") {
    const TXlsCellRange v = r.GetAttributeRange(u"a", true);
    return v.IsNull() ? "none" : std::to_string(v.Top) + ":" + std::to_string(v.Bottom);
  }
  // An empty list and no list are different answers. An empty attribute is a valid list of no
  // ranges, "0", and is not traced; a single bad range among good ones, as in "A1:B2 A1: C3",
  // drops the whole list and answers "none".
  if (getter == "RangeList") {
    const std::optional<std::vector<TXlsCellRange>> v = r.GetAttributeRangeList(u"a", true);
    return v ? std::to_string(v->size()) : "none";
  }
  // A fatal ASSERT or FAIL returns without a value, so it does not compile in a function that
  // returns a string. This failure lets the run go on, and the empty text then fails the caller's
  // comparison as well.
  ADD_FAILURE() << "no getter " << getter;
  return "";
}

TEST(AttributeValues, AValueNotOfItsKindReadsAsTheDefaultAndIsTraced) {
  // A getter added to Read needs rows here to be tested at all: a value it reads, with Traced
  // false, and one that it cannot read, with Traced true and the default as its answer.
  const TGetterCase cases[] = {
      {"Int", "12", "12", false},
      {"Int", "-3", "-3", false},
      {"Int", "9.0", "-7", true},
      {"Int", "x", "-7", true},
      {"Int", "99999999999", "-7", true},
      {"NullableInt", "4", "4", false},
      {"NullableInt", "4x", "none", true},
      {"Int64", "99999999999", "99999999999", false},
      {"Int64", "1e3", "-7", true},
      {"Hex", "FF", "255", false},
      {"Hex", "GG", "-7", true},
      {"Double", "1.5", "1.5", false},
      {"Double", "1,5", "-7.5", true},
      {"Double", "85%", "-7.5", true},
      {"Angle", "5400000", "90", false},
      {"Angle", "90deg", "1", true},
      {"Bool", "0", "false", false},
      {"Bool", "on", "true", false},
      {"Bool", "yes", "true", true},
      {"NullableBool", "false", "false", false},
      {"NullableBool", "t", "none", true},
      {"Percent", "50%", "0.5", false},
      {"Percent", "50000", "0.5", false},
      {"Percent", "half", "-7.5", true},
      {"NullablePercent", "x%", "none", true},
      {"Coordinate", "12700", "12700", false},
      {"Coordinate", "1pt", "12700", false},
      {"Coordinate", "wide", "-7", true},
      {"NullableCoordinate", "3furlongs", "none", true},
      {"CellAddress", "B3", "B3", false},
      {"CellAddress", "ZZZZZ9", "none", true},
      {"CellAddress", "ZZZZZZ1", "none", true},
      {"CellAddress", "A", "none", true},
      {"Range", "A2:C4", "2:4", false},
      {"Range", "A1:", "none", true},
      {"Range", "bogus", "none", true},
      {"RangeList", "A1:B2 C3", "2", false},
      {"RangeList", "", "0", false},
      {"RangeList", "A1:B2 A1: C3", "none", true},
      {"RangeList", "%%", "none", true},
  };
  for (const TGetterCase& c : cases) {
    SCOPED_TRACE(std::string(c.Getter) + " \"" + c.Text + "\"");
    std::vector<std::string> traced;
    // Declared after `traced`, which the lambda holds by reference, so the handler is destroyed
    // first. The assertion in the lambda leaves only the lambda: an entry of another kind is
    // recorded as a failure and not dereferenced, and the case goes on.
    const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
      const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
      ASSERT_NE(bad, nullptr);
      traced.push_back(U8(bad->Element) + " " + U8(bad->Attribute) + " " + U8(bad->Value));
    });
    XmlFixture f(std::string("<e a=\"") + c.Text + "\"/>");
    // Moves the reader onto <e>; the getters read the attributes of the element the reader stands
    // on, so this has to come before Read.
    ASSERT_TRUE(f.reader->Read());
    EXPECT_EQ(Read(c.Getter, *f.reader), c.Answer);
    // The whole vector is compared, so a getter that traced one bad value twice, or traced a good
    // one, fails here even when its answer is right.
    EXPECT_EQ(traced,
              c.Traced ? std::vector<std::string>{std::string("e a ") + c.Text} : std::vector<std::string>{});
  }
}

// bad_attributes.xlsx: the workbook's file version, a row's height and flag, a cell's format, a
// column's width, the sheet view's zoom and a font's size hold values not of their kind. The workbook
// opens with every cell, each of those attributes traced by its part, and reads as LibreOffice reads it.
TEST(AttributeValues, AWorkbookWithBadValuesOpensWithEveryCell) {
  const std::string file = xlsxtest::FixturePath("bad_attributes.xlsx");
  std::vector<std::string> traced;
  // In place before Open, because the entries come while the parts are being read. Entries of
  // other kinds are passed over here, unlike in the test above, which fails on them.
  const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
    if (const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info))
      traced.push_back(U8(bad->PartName) + " " + U8(bad->Element) + " " + U8(bad->Attribute));
  });
  TXlsFile xls;
  xls.Open(file);
  // The order is part of the expectation: the workbook part, then the styles, then the sheet from
  // its view through its columns to its rows and cells. A change in the order in which the parts
  // are read shows up here, as does an attribute traced twice.
  EXPECT_EQ(traced, (std::vector<std::string>{
                        "/xl/workbook.xml fileVersion lastEdited",
                        "/xl/workbook.xml fileVersion rupBuild",
                        "/xl/styles.xml sz val",
                        "/xl/worksheets/sheet1.xml sheetView zoomScale",
                        "/xl/worksheets/sheet1.xml col width",
                        "/xl/worksheets/sheet1.xml row ht",
                        "/xl/worksheets/sheet1.xml row customHeight",
                        "/xl/worksheets/sheet1.xml c s",
                    }));
  xls.SetActiveSheet(1);
  std::string ours;
  // Builds the sheet's text as CSV, a comma between columns and a newline after each row, so that
  // it can be compared as it stands with LibreOffice's export. No cell text holds a comma or a
  // quote, so nothing needs quoting.
  for (int32_t row = 1; row <= 3; ++row) {
    for (int32_t col = 1; col <= 2; ++col) {
      TCellValue v = xls.GetCellValue(row, col);
      // An export to CSV writes a formula's result and not its text, so the formula gives way to
      // its result: B3, =B2*2 with 1.5 in B2, shows as 3.
      if (v.IsFormula()) v = TCellValue::FromFormulaValue(v.AsFormula().Result);
      ours += (col > 1 ? "," : "") + U8(v.ToString());
    }
    ours += "\n";
  }
  EXPECT_EQ(ours, "name,value\none,1.5\ntwo,3\n");
  EXPECT_EQ(U8(xls.GetCellValue(3, 2).AsFormula().Text), "=B2*2");
  // The row has the height of the rows without one, the column a width of its own (it is not hidden).
  EXPECT_EQ(xls.GetRowHeight(2), xls.GetRowHeight(1));
  // A width of 0 would mean that the unreadable value had hidden the column.
  EXPECT_GT(xls.GetColWidth(2), 0);

  // The checks above have run by now, so without LibreOffice the test still covers the reader;
  // only the comparison of the two programs drops out.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
    TESS_SKIP_UNLESS_CI("LibreOffice is not available");
    return;
  }
  const tess_test::TTempDir dir("bad_attributes");
  const std::string folder = dir.Path().string();
  // The profile inside the temporary folder keeps this run apart from a LibreOffice that is
  // already open under the user's own profile. The steps are joined with &&, and the converter's
  // own output is discarded, so a failed conversion leaves `out` empty and fails the comparison
  // below.
  const std::string out = tess_test::RunAndRead(
      "cd " + tess_test::ShellQuote(folder) + " && soffice -env:UserInstallation=file://" + folder +
      "/profile --headless --convert-to csv --outdir . " + tess_test::ShellQuote(file) +
      " >/dev/null 2>&1 && cat bad_attributes.csv");
  EXPECT_EQ(out, ours);
}

// One workbook part holding a value that cannot be read. Read tolerantly, the workbook still opens
// with its cells; the value is traced and what it stood for takes its default or is left out. Read
// strictly, the workbook ends with the error it always gave, unless that read traced the value too.
struct TPartCase {
  // Shown with the read mode in the failure message, to tell which case and which of its two reads
  // went wrong.
  const char* Name;
  const char* SheetId;    // of the workbook's one sheet
  const char* NumFmts;    // the styles' number formats
  // Kept apart from SheetTail because a worksheet's elements have a fixed order: views, format
  // defaults and columns stand before <sheetData>, while the filter, merged cells, conditional
  // formats and validations follow it.
  const char* SheetHead;  // the worksheet's elements before its cells
  const char* Rows;       // the cells
  const char* SheetTail;  // the worksheet's elements after its cells
  // A1, A2, B2 as text, blank cells empty; whether A2 has a format of its own; the merged ranges, the
  // filter, the conditional formats and the validations the sheet holds.
  const char* Cells;
  // Looked for in every message of the read, and one hit is enough. An empty text would ask for no
  // trace.
  const char* Traced;       // a piece of the trace, if one is due
  const char* StrictError;  // a piece of a strict read's error; empty: it opens as a tolerant read does
};

// Builds a one-sheet package around the case's pieces, opens it from memory and sums up the sheet
// in one line, such as "1,2,3;merged 1". Parts that count nothing add no text, so an element that
// should have been left out shows as extra text. An error in opening passes to the caller, which
// still has the entries traced up to then, because the vector is its own.
std::string OpenPart(const TPartCase& c, bool tolerant, std::vector<std::string>& traced) {
  using xlsxtest::BuildPackage;
  using xlsxtest::Rels;
  const std::string main = xlsxtest::kMainNs;
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const TTraceHandler trace([&](const TVadiDazErrorInfo& info) { traced.push_back(U8(info.Message)); });
  TXlsFile xls;
  // Has to be set before OpenBytes, as it decides whether that read recovers from a bad value or
  // raises.
  xls.RecoveryMode = tolerant;
  // The styles part has two cell XFs so that a cell's s="1" names one that exists, and one
  // differential format for the dxfId="0" of the conditional format rule.
  xls.OpenBytes(BuildPackage({
      {"[Content_Types].xml",
       xlsxtest::ContentTypes("<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
                              "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>")},
      {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
                              "\"><sheets><sheet name=\"S\" sheetId=\"" + c.SheetId +
                              "\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"}, {"rId2", rel + "styles", "styles.xml"}})},
      {"xl/styles.xml", "<styleSheet xmlns=\"" + main + "\">" + c.NumFmts +
                            "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Arial\"/></font></fonts>"
                            "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/>"
                            "<xf numFmtId=\"0\" fontId=\"0\"/></cellXfs>"
                            "<dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\">" + c.SheetHead + "<sheetData>" +
                                       c.Rows + "</sheetData>" + c.SheetTail + "</worksheet>"},
  }));
  xls.SetActiveSheet(1);
  std::string cells;
  const char* separator = "";
  // Every case puts its data in these three cells, so a cell that moved or lost its value changes
  // the text: a blank A2 gives "1,,3".
  for (const auto& [row, col] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{2, 2}}) {
    cells += separator + U8(xls.GetCellValue(row, col).ToString());
    separator = ",";
  }
  // Whether A2 keeps a format of its own.
  if (xls.GetCellFormat(2, 1) != xls.GetCellFormat(2, 2)) cells += ";own format";
  if (xls.GetCellMergedListCount() > 0) cells += ";merged " + std::to_string(xls.GetCellMergedListCount());
  if (xls.HasAutoFilter()) cells += ";filter";
  if (xls.GetConditionalFormatCount() > 0) cells += ";cf " + std::to_string(xls.GetConditionalFormatCount());
  if (xls.GetDataValidationCount() > 0) cells += ";dv " + std::to_string(xls.GetDataValidationCount());
  return cells;
}

TEST(AttributeValues, AValueAWorkbookCannotReadIsTracedOrEndsAStrictRead) {
  // The cells of the cases whose fault lies outside the cell data. They read as "1,2,3", so any
  // other text means that the bad value has harmed its surroundings.
  const char* const rows =
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
      "<c r=\"B2\"><v>3</v></c></row>";
  const std::string rule =
      "<cfRule type=\"expression\" dxfId=\"0\" priority=\"1\"><formula>TRUE</formula></cfRule>";
  // The first block has a bad range and the second a good one, so a tolerant read has to end with
  // one conditional format: the bad block goes and its neighbour stays. The table keeps a pointer
  // into this string, which therefore has to outlive the loop below. The validations that follow
  // are built on the same plan.
  const std::string twoFormats = "<conditionalFormatting sqref=\"A1 B2:\">" + rule +
                                 "</conditionalFormatting><conditionalFormatting sqref=\"A2\">" + rule +
                                 "</conditionalFormatting>";
  const char* const twoValidations =
      "<dataValidations count=\"2\"><dataValidation type=\"whole\" sqref=\"A1:\"><formula1>1</formula1>"
      "</dataValidation><dataValidation type=\"whole\" sqref=\"A2\"><formula1>1</formula1></dataValidation>"
      "</dataValidations>";
  // Pieces of the messages that strict reads raise: kCell for references that do not parse or lie
  // past the sheet, kRecords for bad row numbers and shared string indexes, kRange for widths and
  // heights past their limits.
  const char* const kCell = "Invalid Cell";
  const char* const kRecords = "Error reading Excel records";
  const char* const kRange = "Range check error";
  // In the cases of bad row numbers the cells carry no reference, so their place depends on the
  // row number the reader settles on. For "1,2,3" the row marked "three" has to become row 2, the
  // one after the row before it, and a first row marked "0" has to become row 1.
  const TPartCase cases[] = {
      {"numFmt id not a number", "1",
       "<numFmts count=\"1\"><numFmt numFmtId=\"abc\" formatCode=\"0.0\"/></numFmts>", "", rows, "", "1,2,3",
       "The number format \"0.0\" in /xl/styles.xml is left out: its id \"abc\" does not parse as a format "
       "number.",
       "too many custom numeric formats"},
      {"numFmt id too large", "1",
       "<numFmts count=\"1\"><numFmt numFmtId=\"4294967296\" formatCode=\"0.0\"/></numFmts>", "", rows, "",
       "1,2,3", "its id \"4294967296\" does not parse", "too many custom numeric formats"},
      {"numFmt id missing", "1", "<numFmts count=\"1\"><numFmt formatCode=\"0.0\"/></numFmts>", "", rows, "",
       "1,2,3", "its id \"\" does not parse", "too many custom numeric formats"},
      {"sheet id not a number", "two", "", "", rows, "", "1,2,3", "sheetId", "'two'"},
      {"sheet id of 23 digits", "12345678901234567890123", "", "", rows, "", "1,2,3", "sheetId",
       "12345678901234567890123"},
      {"row number not a number", "1", "", "",
       "<row r=\"1\"><c><v>1</v></c></row><row r=\"three\"><c><v>2</v></c><c><v>3</v></c></row>", "", "1,2,3",
       "\"three\"", kRecords},
      {"row number negative", "1", "", "",
       "<row r=\"1\"><c><v>1</v></c></row><row r=\"-3\"><c><v>2</v></c><c><v>3</v></c></row>", "", "1,2,3",
       "\"-3\"", kRecords},
      {"row number zero", "1", "", "",
       "<row r=\"0\"><c><v>1</v></c></row><row><c><v>2</v></c><c><v>3</v></c></row>", "", "1,2,3", "\"0\"",
       kRecords},
      {"row number past the sheet", "1", "", "",
       "<row r=\"1\"><c><v>1</v></c></row><row r=\"1048577\"><c><v>2</v></c><c><v>3</v></c></row>", "",
       "1,2,3", "\"1048577\"", kRecords},
      {"row number past 32 bits", "1", "", "",
       "<row r=\"1\"><c><v>1</v></c></row><row r=\"99999999999\"><c><v>2</v></c><c><v>3</v></c></row>", "",
       "1,2,3", "\"99999999999\"", kRecords},
      {"shared string index not a number", "1", "", "",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\" s=\"1\"><v>x</v></c>"
       "<c r=\"B2\"><v>3</v></c></row>",
       "", "1,,3;own format", "cell A2", kRecords},
      {"shared string index negative", "1", "", "",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>-1</v></c>"
       "<c r=\"B2\"><v>3</v></c></row>",
       "", "1,,3", "cell A2", kRecords},
      {"shared string index a fraction", "1", "", "",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
       "<c r=\"B2\" t=\"s\"><v>0.5</v></c></row>",
       "", "1,2,", "cell B2", kRecords},
      {"boolean not a boolean", "1", "", "",
       "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>x</v></c></row><row r=\"2\"><c r=\"A2\"><v>2</v></c>"
       "<c r=\"B2\"><v>3</v></c></row>",
       "", ",2,3", "cell A1", "Invalid cell value: \"x\""},
      {"date not a date", "1", "", "",
       "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"d\"><v>notadate</v></c>"
       "<c r=\"B2\"><v>3</v></c></row>",
       "", "1,,3", "cell A2", "not recognized as a valid DateTime"},
      {"default column width too wide", "1", "", "<sheetFormatPr defaultColWidth=\"1e300\"/>", rows, "",
       "1,2,3",
       "\"defaultColWidth\" of <sheetFormatPr> in /xl/worksheets/sheet1.xml holds \"1e300\", past its limit",
       kRange},
      {"base column width too wide", "1", "", "<sheetFormatPr baseColWidth=\"99999999999\"/>", rows, "",
       "1,2,3", "\"baseColWidth\" of <sheetFormatPr> in /xl/worksheets/sheet1.xml holds \"99999999999\"",
       kRange},
      {"column width too wide", "1", "", "<cols><col min=\"1\" max=\"1\" width=\"1e300\"/></cols>", rows, "",
       "1,2,3",
       "The attribute \"width\" of <col> in /xl/worksheets/sheet1.xml holds \"1e300\", past its limit; it is "
       "cut "
       "at 255 characters.",
       kRange},
      {"default row height too high", "1", "", "<sheetFormatPr defaultRowHeight=\"1e300\"/>", rows, "",
       "1,2,3",
       "The attribute \"defaultRowHeight\" of <sheetFormatPr> in /xl/worksheets/sheet1.xml holds \"1e300\", "
       "past its limit; it is cut at 409.5 points.",
       kRange},
      {"merged range unfinished", "1", "", "", rows, "<mergeCells><mergeCell ref=\"A1:\"/></mergeCells>",
       "1,2,3", "\"A1:\"", kCell},
      {"merged range no range", "1", "", "", rows, "<mergeCells><mergeCell ref=\"bogus\"/></mergeCells>",
       "1,2,3", "\"bogus\"", kCell},
      {"merged range beside one that is read", "1", "", "", rows,
       "<mergeCells><mergeCell ref=\"A1:\"/><mergeCell ref=\"A2:B2\"/></mergeCells>", "1,2,3;merged 1",
       "\"A1:\"", kCell},
      {"autofilter range unfinished", "1", "", "", rows, "<autoFilter ref=\"A1:\"/>", "1,2,3", "\"A1:\"",
       kCell},
      {"active cell past the sheet", "1", "",
       "<sheetViews><sheetView workbookViewId=\"0\"><selection "
       "activeCell=\"ZZZZZ9\"/></sheetView></sheetViews>",
       rows, "", "1,2,3", "\"ZZZZZ9\"", kCell},
      {"selected cells not ranges", "1", "",
       "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" "
       "sqref=\"A1 B2:\"/></sheetView></sheetViews>",
       rows, "", "1,2,3", "\"A1 B2:\"", kCell},
      {"top-left cell past the sheet", "1", "",
       "<sheetViews><sheetView workbookViewId=\"0\" topLeftCell=\"ZZZZZZ1\"/></sheetViews>", rows, "",
       "1,2,3", "\"ZZZZZZ1\"", kCell},
      {"pane top-left cell without a row", "1", "",
       "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A\" state=\"frozen\"/>"
       "</sheetView></sheetViews>",
       rows, "", "1,2,3", "\"A\"", kCell},
      // A strict read has always left these out with a trace entry of their own.
      {"conditional format cells not ranges", "1", "", "", rows, twoFormats.c_str(), "1,2,3;cf 1", "B2:\"",
       ""},
      {"validation cells not ranges", "1", "", "", rows, twoValidations, "1,2,3;dv 1", "\"A1:\"", ""},
  };
  for (const TPartCase& c : cases) {
    for (const bool tolerant : {true, false}) {
      SCOPED_TRACE(std::string(c.Name) + (tolerant ? ", tolerant" : ", strict"));
      std::vector<std::string> traced;
      std::string cells, error;
      // Only the library's own exception is turned into text; one of another type leaves the test
      // body and fails the test. `cells` stays empty when the read raises.
      try {
        cells = OpenPart(c, tolerant, traced);
      } catch (const EVadiDazException& e) {
        error = U8(e.Message());
      }
      // A strict read that should raise is judged by its message alone, since there is no workbook
      // to look at. If it did not raise, `error` is empty, the search finds nothing and the check
      // fails. Cases with an empty StrictError go on to the same checks as a tolerant read.
      if (!tolerant && *c.StrictError != '\0') {
        EXPECT_NE(error.find(c.StrictError), std::string::npos) << "the strict read gave \"" << error << "\"";
        continue;
      }
      EXPECT_EQ(error, "");
      EXPECT_EQ(cells, c.Cells);
      bool found = *c.Traced == '\0';
      // Runs to the end even after a hit, because every entry has to pass the check inside the
      // loop.
      for (const std::string& t : traced) {
        found = found || t.find(c.Traced) != std::string::npos;
        // A trace says what was wrong: a format left out for its id is no count of formats.
        EXPECT_EQ(t.find("too many"), std::string::npos) << t;
      }
      EXPECT_TRUE(found) << "no trace holds " << c.Traced;
    }
  }
}

// A row higher than the highest a row can be (409.5 points) is cut there, traced as a cut column width
// is, in either read; so is the sheet's default height in a tolerant read.
TEST(AttributeValues, ARowPastTheHighestIsCutThereAndTraced) {
  struct TCase {
    // Spliced directly after the element's name, so a text that is not empty has to begin with a
    // space.
    const char* Attributes;  // of <sheetFormatPr>, then of row 2
    const char* RowHt;
    // A point is 20 twips: the limit of 409.5 points is 8190, 12.75 points are 255 and 15 are 300.
    // Row 1 gives no height of its own and so shows the sheet's default, which the cases without
    // defaultRowHeight expect to be 255.
    int32_t Row1, Row2;  // the rows' heights in twips, tolerantly read
    const char* Traced;  // the attribute cut and its text; empty none
  };
  // The limit itself is allowed: 409.5 gives the same 8190 twips as 500 or 1e300 but leaves no
  // trace, for the row and for the default height alike.
  const TCase cases[] = {
      {"", "1e300", 255, 8190, "row ht 1e300"},
      {"", "500", 255, 8190, "row ht 500"},
      {"", "409.5", 255, 8190, ""},
      {"", "12.75", 255, 255, ""},
      {" defaultRowHeight=\"600\"", "15", 8190, 300, "sheetFormatPr defaultRowHeight 600"},
      {" defaultRowHeight=\"409.5\"", "15", 8190, 300, ""},
  };
  const std::string main = xlsxtest::kMainNs;
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Attributes) + " ht=" + c.RowHt);
    // Built once for each case and opened in both modes, so the two reads differ in nothing but
    // RecoveryMode.
    const TBytes package = xlsxtest::BuildPackage({
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + xlsxtest::kRNs +
             "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         xlsxtest::Rels({{"rId1", rel + "worksheet", "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main + "\"><sheetFormatPr" + c.Attributes +
             "/><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\" ht=\"" + c.RowHt +
             "\" customHeight=\"1\"><c r=\"A2\"><v>2</v></c></row></sheetData></worksheet>"},
    });
    for (const bool tolerant : {true, false}) {
      SCOPED_TRACE(tolerant ? "tolerant" : "strict");
      std::vector<std::string> traced;
      // An entry of another kind goes in as its bare message, so it makes the list differ from the
      // expected one and is not lost.
      const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
        const auto* bad = dynamic_cast<const TXlsxInvalidAttributeError*>(&info);
        traced.push_back(bad ? U8(bad->Element) + " " + U8(bad->Attribute) + " " + U8(bad->Value) + ": " +
                                   U8(info.Message)
                             : U8(info.Message));
      });
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      xls.OpenBytes(package);
      xls.SetActiveSheet(1);
      // A strict read cuts the sheet's default height, past the highest row, without a word.
      const bool defaultCut = *c.Attributes != '\0' && *c.Traced != '\0';
      // Row 2 states its own height, so the check holds in both modes. Row 1 depends on the
      // sheet's default and is left unchecked in the strict read of the case where that default is
      // cut.
      EXPECT_EQ(xls.GetRowHeight(2), c.Row2);
      if (!defaultCut || tolerant) {
        EXPECT_EQ(xls.GetRowHeight(1), c.Row1);
      }
      std::vector<std::string> want;
      // Rebuilds the whole entry from the three words of Traced, split at the first and the last
      // space. For "row ht 1e300" these are at 3 and 6, which gives the element "row", the
      // attribute "ht" and the value "1e300". The three words also open the entry, as the handler
      // above puts them before the message.
      if (*c.Traced != '\0' && (tolerant || !defaultCut)) {
        const std::string what = c.Traced;
        const size_t space = what.find(' '), value = what.rfind(' ');
        want.push_back(what + ": The attribute \"" + what.substr(space + 1, value - space - 1) + "\" of <" +
                       what.substr(0, space) + "> in /xl/worksheets/sheet1.xml holds \"" +
                       what.substr(value + 1) + "\", past its limit; it is cut at 409.5 points.");
      }
      EXPECT_EQ(traced, want);
    }
  }
}

}  // namespace
}  // namespace workbook
