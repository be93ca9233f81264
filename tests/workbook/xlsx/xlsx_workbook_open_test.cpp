// Opening xlsx packages into the workbook model: workbook part, styles, sheet parts and the
// file object's detection of the xlsx family.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/workbook/foundations/xls_error_of.h"
#include "tests/workbook/xlsx/xlsx_test_util.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/foundations/error_trace.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/styles/dxf_record.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"
#include "workbook/styles/style_record.h"
#include "workbook/styles/table_styles.h"
#include "workbook/xlsx/xlsx_worksheet_reader.h"

namespace workbook {
namespace {

using xlsxtest::BuildPackage;
using xlsxtest::kMainNs;
using xlsxtest::kRNs;
using xlsxtest::Rel;
using xlsxtest::Rels;
using xlsxtest::TTraceHandler;
using xlsxtest::U;

// A target such as worksheets/sheet1.xml is resolved against the folder of the part that owns the
// relationships. From xl/workbook.xml it therefore names /xl/worksheets/sheet1.xml, the name the
// tests give the sheet part.
const char* kOpenSheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
const char* kChartSheetRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
const char* kStylesRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";

// Binds the main namespace as the default and the prefix r on the root, so a body can write plain
// element names and r:id without declaring anything. The body goes in as it is: the caller escapes
// the text and puts the children in order.
std::string Workbook(const std::string& body) {
  return std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs + "\">" + body + "</workbook>";
}
// Works like Workbook for a sheet part. It writes no XML declaration, so the text counts as UTF-8
// unless a caller puts a declaration in front, as the test of the Unicode marks does. A test that
// needs another root element or more prefixes on the root writes the part out itself.
std::string Sheet(const std::string& body) {
  return std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs + "\">" + body +
         "</worksheet>";
}

// A workbook of one sheet part (sheet1.xml) with an optional styles part.
TBytes OneSheet(const std::string& sheetBody, const std::string& styles = "",
                const std::string& workbookExtra = "") {
  // The id must equal the r:id of the sheet element below, because that pair is the only link from
  // the sheet's name to its part.
  std::vector<Rel> rels = {{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}};
  // workbookExtra lands ahead of the sheets element, which is the place for bookViews. A test that
  // needs definedNames or calcPr after the sheets builds its own workbook text instead.
  std::vector<std::pair<std::string, std::string>> parts = {
      {"xl/workbook.xml",
       Workbook(workbookExtra + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
      {"xl/worksheets/sheet1.xml", Sheet(sheetBody)}};
  // The relationship and the styles part are added together or not at all. A relationship alone
  // would name a part the package does not hold, which is a different situation from a workbook
  // without styles.
  if (!styles.empty()) {
    rels.push_back({"rId2", kStylesRel, "styles.xml"});
    parts.emplace_back("xl/styles.xml",
                       std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + styles + "</styleSheet>");
  }
  // Written after the styles branch, because only then is the list of relationships complete.
  parts.emplace_back("xl/_rels/workbook.xml.rels", Rels(rels));
  // Neither the content types nor the package relationships are among the parts, so BuildPackage
  // adds its defaults for both, and the latter lead to xl/workbook.xml.
  return BuildPackage(parts);
}

// Three sheets differ in state and kind, and the sheets are expected in the order of their sheet
// elements. The two parts called sheet1.xml do not clash, since they lie in different folders, and
// each is reached through its own relationship id.
TEST(XlsxWorkbookOpen, SheetsVisibilityKindsAndActiveTab) {
  TBytes bytes = BuildPackage({
      {"xl/workbook.xml",
       Workbook("<bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
                "<sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                "<sheet name=\"Two\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
                "<sheet name=\"Chart\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/></sheets>")},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"},
                                           {"rId2", kOpenSheetRel, "worksheets/sheet2.xml"},
                                           {"rId3", kChartSheetRel, "chartsheets/sheet1.xml"}})},
      {"xl/worksheets/sheet1.xml",
       Sheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>")},
      {"xl/worksheets/sheet2.xml", Sheet("")},
      {"xl/chartsheets/sheet1.xml", std::string("<chartsheet xmlns=\"") + kMainNs + "\"/>"},
  });
  TXlsFile xls;
  int ended = 0;
  // Counting the calls, instead of setting a flag, shows that the event comes once for the whole
  // open and not once for each of the three sheets.
  xls.OnEndReading = [&] { ++ended; };
  xls.OpenBytes(bytes);
  EXPECT_EQ(ended, 1);
  EXPECT_STREQ(xls.FormatName(), "xlsx");
  ASSERT_EQ(xls.SheetCount(), 3);
  // activeTab counts from 0 and GetActiveSheet from 1, so 1 becomes sheet 2. That sheet is hidden,
  // and the active sheet is still not moved to a visible one.
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  EXPECT_EQ(xls.GetSheetName(3), u"Chart");
  // The first sheet element has no state attribute, which means visible.
  EXPECT_EQ(xls.GetSheetVisible(1), TXlsSheetVisible::Visible);
  EXPECT_EQ(xls.GetSheetVisible(2), TXlsSheetVisible::Hidden);
  EXPECT_EQ(xls.GetSheetVisible(3), TXlsSheetVisible::VeryHidden);
  EXPECT_EQ(xls.GetSheetType(1), TSheetType::Worksheet);
  EXPECT_EQ(xls.GetSheetType(3), TSheetType::Chart);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Cells.Count(), 1);
}

TEST(XlsxWorkbookOpen, ColumnsMergesPanesAndDefaults) {
  TXlsFile xls;
  // The sheet mixes usable and unusable entries: a col range that starts at 0, one that runs past
  // the last column, an outline level of 9, a merge of a single cell and a row break without the
  // man attribute. The workbook gets a bookViews element here so that workbookViewId 0 names an
  // existing view.
  xls.OpenBytes(
      OneSheet("<sheetViews><sheetView tabSelected=\"1\" zoomScale=\"150\" workbookViewId=\"0\">"
               "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
               "<selection pane=\"bottomLeft\" activeCell=\"B3\" sqref=\"B3\"/></sheetView></sheetViews>"
               "<sheetFormatPr defaultRowHeight=\"15\"/>"
               "<cols><col min=\"2\" max=\"2\" width=\"20.7109375\" customWidth=\"1\"/>"
               "<col min=\"0\" max=\"3\" width=\"5\"/><col min=\"4\" max=\"5\" hidden=\"1\" "
               "outlineLevel=\"9\" collapsed=\"1\"/>"
               "<col min=\"16000\" max=\"99999\" width=\"3\"/></cols>"
               "<sheetData/><mergeCells><mergeCell ref=\"B1:C1\"/><mergeCell ref=\"D4\"/></mergeCells>"
               "<rowBreaks><brk id=\"5\" max=\"16383\" man=\"1\"/><brk id=\"9\" max=\"16383\"/></rowBreaks>",
               "", "<bookViews><workbookView/></bookViews>"));
  TSheet& s = TXlsFileInternals::GetSheet(xls, 1);
  // The second col element, 0 to 3 with width 5, covers this column too. Had it been applied, the
  // width would be 5 * 256 = 1280, so the range that starts at 0 is seen to be ignored.
  EXPECT_EQ(xls.GetColWidth(2), 5302);  // 20.7109375 * 256
  // The column lists of the sheet count from 0, unlike the file object, so index 1 is column 2 of
  // the part. The bit comes from customWidth.
  EXPECT_EQ(s.Columns.GetColOptions(1), 0x2);
  EXPECT_TRUE(xls.GetColHidden(4));
  // Index 4 is column 5, the second column of the hidden range. The outline level 9 is expected as
  // level 1 at bit 8, which is what 9 & 7 leaves in three bits; the other two bits stand for
  // hidden and collapsed.
  EXPECT_EQ(s.Columns.GetColOptions(4), 0x1 | (1 << 8) | 0x1000);
  // Width 3 gives 3 * 256 = 768 on column 16384, although the range ends at 99999. An end past the
  // sheet shortens the range and does not discard it.
  EXPECT_EQ(xls.GetColWidth(16384), 768);  // cut at the last column
  // Only B1:C1 counts. The reference D4 covers one cell and makes no merge.
  ASSERT_EQ(xls.MergedCellCount(), 1);
  TXlsCellRange m = xls.MergedCell(1);
  EXPECT_EQ(m.Top, 1);
  EXPECT_EQ(m.Left, 2);
  EXPECT_EQ(m.Right, 3);
  // Of the two row breaks only the one with man="1" is kept.
  EXPECT_EQ(s.SheetGlobals.HPageBreaks.Count(), 1);
  // Heights are points in the part and twentieths of a point in the model: 15 * 20 = 300.
  EXPECT_EQ(xls.GetDefaultRowHeight(), 300);
  TWindow& w = s.GetCurrentWindow();
  EXPECT_TRUE(w.GetFrozen());
  // With a frozen pane ySplit is a number of rows. There is no xSplit, so the number of frozen
  // columns stays 0.
  EXPECT_EQ(w.FrozenRows(), 1);
  EXPECT_EQ(w.FrozenCols(), 0);
  EXPECT_EQ(w.Options() & 0x200, 0x200);
  EXPECT_EQ(xls.GetSheetZoom(), 150);
  // Selections are held per pane, and the one written for bottomLeft is read back as pane 2. Row 3
  // of B3 is counted from 1 here.
  EXPECT_EQ(w.Selection.GetActiveCell(2).Row, 3);
}

TEST(XlsxWorkbookOpen, ViewOfNoWorkbookViewIsDropped) {
  TXlsFile xls;
  // OneSheet writes no bookViews in this call, so id 3 names no workbook view. The zoom of 50 goes
  // away with the sheet view, and the sheet reads the default of 100.
  xls.OpenBytes(OneSheet("<sheetViews><sheetView zoomScale=\"50\" workbookViewId=\"3\"/></sheetViews>"));
  EXPECT_EQ(xls.GetSheetZoom(), 100);
}

TEST(XlsxWorkbookOpen, StylesKeepPartPositions) {
  TXlsFile xls;
  // The second cell format points at the last font, fill and border of the part (5, 2 and 1). The
  // empty entries before them must still take up a position, or the indexes would reach the wrong
  // records. Cell B1 asks for format 77 where only 0 and 1 exist.
  xls.OpenBytes(OneSheet(
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>45306</v></c><c r=\"B1\" "
      "s=\"77\"><v>1</v></c></row></sheetData>",
      "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/></numFmts>"
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/></font><font/><font/><font/>"
      "<font><sz val=\"20\"/><name val=\"Courier\"/></font></fonts>"
      "<fills><fill><patternFill patternType=\"solid\"/></fill><fill/>"
      "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
      "<borders><border><left style=\"thick\"/></border><border diagonalUp=\"1\" diagonalDown=\"1\">"
      "<left style=\"thin\"><color rgb=\"FF00FF00\"/></left></border></borders>"
      "<cellStyleXfs><xf/></cellStyleXfs>"
      "<cellXfs><xf/><xf numFmtId=\"14\" fontId=\"5\" fillId=\"2\" borderId=\"1\" applyFont=\"1\">"
      "<alignment horizontal=\"center\" wrapText=\"1\"/></xf></cellXfs>"
      "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<colors><indexedColors><rgbColor rgb=\"FF000000\"/><rgbColor/><rgbColor/><rgbColor/><rgbColor/>"
      "<rgbColor/><rgbColor/><rgbColor/><rgbColor rgb=\"FF123456\"/></indexedColors></colors>"));
  TWorkbookGlobals& g = *TXlsFileInternals::GetSheet(xls, 1).Globals;
  TWorkbookStyles& st = g.Styles;
  ASSERT_EQ(st.CellXFs.Count(), 2);
  TXFRecord* xf = st.CellXFs.GetItem(1);
  EXPECT_EQ(xf->FontIndex, 6);  // font 5 of the part: number 4 is never used
  EXPECT_EQ(xf->FormatIndex, 14);
  EXPECT_FALSE(xf->LinkedStyle.Flags[2]);
  EXPECT_TRUE(xf->LinkedStyle.Flags[1]);
  EXPECT_EQ(xf->Alignment.HAlignment, THWbAlignment::Center);
  EXPECT_TRUE(xf->Alignment.WrapText);
  TWbFormat f = g.GetCellFormat(1);
  // The size is held in twentieths of a point: 20 * 20 = 400. Name and size together show that the
  // format resolves to the Courier font and not to a neighbour of it.
  EXPECT_EQ(f.Font.Size20, 400);
  EXPECT_EQ(f.Font.Name, u"Courier");
  EXPECT_EQ(f.FillPattern.Pattern, 2);
  EXPECT_EQ(f.Borders.Left.Style, 1);
  // The two attributes diagonalUp and diagonalDown become one value; given together they make
  // Both.
  EXPECT_EQ(f.Borders.DiagonalStyle, TWbDiagonalBorder::Both);
  // The first two fills and the first border are the fixed ones whatever the part says.
  EXPECT_EQ(st.Fills.GetFill(0).Pattern, 1);
  // The part gives a solid first fill and an empty second one. Solid reads as pattern 2, as the
  // cell format above shows, so the values 1 and 18 cannot come from the part.
  EXPECT_EQ(st.Fills.GetFill(1).Pattern, 18);
  EXPECT_EQ(st.Borders.GetBorders(0).Left.Style, 0);
  EXPECT_EQ(st.Formats.GetFormatString(164), u"0.000");
  // The rgbColor with a value is the ninth, number 8 counted from 0, and the first eight do not
  // reach the palette, so it lands on colour 1. The leading FF of FF123456 is the alpha byte and
  // is not part of the colour.
  EXPECT_EQ(st.GetPaletteColor(1), TUIColor::FromRgb(0x12, 0x34, 0x56));
  // A cell whose format is past the list reads format 0.
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).Cells.CellRow(0)->At(1).XF(), 0);
}

// A user cell style with an empty name or one too long to be a name is left out with a trace entry;
// the workbook opens with its other styles.
TEST(XlsxWorkbookOpen, CellStylesWithoutUsableNamesAreLeftOut) {
  // The handler below holds a reference to this list, so it must be taken off again before the
  // list goes out of scope.
  std::vector<std::u16string> records;
  SetErrorTraceHandler(
      [&records](void*, const TVadiDazErrorInfo& info) {
        // The kind stands in for a type test: the cast below is valid only for reports of this
        // kind, and reports of other kinds are passed over.
        if (info.ErrorKind == TRecoveryInvalidRecord::Kind)
          records.push_back(static_cast<const TRecoveryInvalidRecord&>(info).Record);
      },
      nullptr);
  TXlsFile xls;
  // The macro catches an exception and lets the test go on, so the handler is reset below even
  // when the open fails.
  EXPECT_NO_THROW(
      xls.OpenBytes(OneSheet("",
                             "<cellStyleXfs count=\"2\"><xf/><xf/></cellStyleXfs><cellXfs><xf/></cellXfs>"
                             "<cellStyles><cellStyle name=\"\" xfId=\"1\"><extLst/></cellStyle>"
                             "<cellStyle name=\"" +
                                 std::string(300, 'n') +
                                 "\" xfId=\"1\"/>"
                                 "<cellStyle name=\"Mine\" xfId=\"1\"/>"
                                 "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>")));
  SetErrorTraceHandler(nullptr, nullptr);
  // One entry for the empty name and one for the name of 300 characters. Mine uses the same xfId 1
  // as both of them and is still taken, so a refused name does not spoil the format it pointed to.
  EXPECT_EQ(records, (std::vector<std::u16string>{u"cellStyle", u"cellStyle"}));
  const TStyleRecordList& styles = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles.Styles;
  EXPECT_TRUE(styles.HasStyle(u"Mine"));
  EXPECT_TRUE(styles.HasStyle(u"Normal"));
}

// Differential formats keep which parts they give; table styles keep their elements with their
// DXF indexes (the first of a type, none without a DXF index or of an unknown type).
TEST(XlsxWorkbookOpen, DifferentialFormatsAndTableStyles) {
  // Collects messages of whatever kind, so that the count at the end also shows which of the
  // dropped elements make no report.
  std::vector<std::u16string> reports;
  SetErrorTraceHandler([&reports](void*, const TVadiDazErrorInfo& info) { reports.push_back(info.Message); },
                       nullptr);
  TXlsFile xls;
  // The four formats are a font with a fill, a mixed one with an inner border and an element of a
  // foreign namespace, one whose number format has no id, and an empty one. The empty one must
  // count too, because dxfId refers to formats by position.
  xls.OpenBytes(OneSheet(
      "",
      "<dxfs count=\"4\">"
      "<dxf><font><b/><color rgb=\"FF9C0006\"/></font><fill><patternFill><bgColor rgb=\"FFFF0000\"/>"
      "</patternFill></fill></dxf>"
      "<dxf><numFmt numFmtId=\"170\" formatCode=\"0.0%\"/><alignment horizontal=\"right\" indent=\"2\"/>"
      "<protection hidden=\"1\"/><border diagonalUp=\"1\"><top style=\"thin\"/>"
      "<horizontal style=\"thick\"/></border><x14:future xmlns:x14=\"urn:x\"/></dxf>"
      "<dxf><numFmt formatCode=\"0\"/><font><i/></font></dxf><dxf/></dxfs>"
      "<tableStyles count=\"2\" defaultTableStyle=\"TableStyleMedium9\" defaultPivotStyle=\"PivotLight16\">"
      "<tableStyle name=\"Mine\" pivot=\"0\" count=\"5\">"
      "<tableStyleElement type=\"wholeTable\" dxfId=\"1\"/>"
      "<tableStyleElement type=\"wholeTable\" dxfId=\"0\"/>"
      "<tableStyleElement type=\"firstRowStripe\" size=\"2\" dxfId=\"0\"/>"
      "<tableStyleElement type=\"headerRow\"/>"
      "<tableStyleElement type=\"noSuchRegion\" dxfId=\"0\"/></tableStyle>"
      "<tableStyle name=\"Other\"/></tableStyles>"));
  SetErrorTraceHandler(nullptr, nullptr);
  const TWorkbookStyles& st = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles;
  ASSERT_EQ(st.Dxfs.Count(), 4);
  const TDXFRecord& red = *st.Dxfs.GetItem(0);
  EXPECT_TRUE(red.FontFlags.HasValue());
  // The flags tell what the format gives and the values tell what was given. This font names a
  // colour but no name, and a consumer must not take the unflagged name for a setting.
  EXPECT_TRUE(red.FontFlags.Color);
  EXPECT_FALSE(red.FontFlags.Name);
  EXPECT_EQ(red.Fill.Pattern, 2);  // a differential pattern fill without a type is solid
  EXPECT_TRUE(red.FillFlags.BgColor);
  // The pattern reads as solid although its flag is off: the value is filled in for a missing
  // patternType, but the format does not claim to have given it.
  EXPECT_FALSE(red.FillFlags.Pattern);
  EXPECT_FALSE(red.NumberFormat);
  const TDXFRecord& second = *st.Dxfs.GetItem(1);
  ASSERT_TRUE(second.NumberFormat);
  EXPECT_EQ(second.NumberFormat->Text, u"0.0%");
  EXPECT_EQ(second.NumberFormat->Index, 170);
  EXPECT_EQ(second.Alignment.HAlignment, THWbAlignment::Right);
  EXPECT_TRUE(second.AlignmentFlags.HAlignment && second.AlignmentFlags.Indent);
  EXPECT_FALSE(second.AlignmentFlags.VAlignment);
  EXPECT_TRUE(second.ProtectionFlags.Hidden);
  EXPECT_FALSE(second.ProtectionFlags.Locked);
  // DiagonalKind is flagged by the diagonalUp attribute alone; the border holds no diagonal line
  // element.
  EXPECT_TRUE(second.BorderFlags.Top && second.BorderFlags.DiagonalKind);
  EXPECT_FALSE(second.BorderFlags.Left);
  // The horizontal border lies between the cells of a range and has no place among a cell's own
  // edges, so it is held apart from them. The record exists only when the format gives such a
  // border, hence the check before it is read.
  ASSERT_TRUE(second.InnerBorders);
  EXPECT_TRUE(second.InnerBorders->HorizontalPresent);
  // The x14:future element is the one no reader takes, and it is kept with its format.
  EXPECT_EQ(second.KeptElements.size(), 1u);
  // A number format without an id is left out with a report; the rest of that format stays.
  EXPECT_FALSE(st.Dxfs.GetItem(2)->NumberFormat);
  EXPECT_TRUE(st.Dxfs.GetItem(2)->FontFlags.HasValue());
  // The single report is that of the number format. The foreign element of the second format, the
  // repeated wholeTable, the headerRow without a dxfId and the unknown region are passed over
  // without a report.
  EXPECT_EQ(reports.size(), 1u);

  EXPECT_EQ(st.TableStyles.DefaultTableStyle, u"TableStyleMedium9");
  EXPECT_EQ(st.TableStyles.DefaultPivotStyle, u"PivotLight16");
  ASSERT_EQ(st.TableStyles.Count(), 2);
  const TXlsxTableStyleRecord* mine = nullptr;
  // The part spells the name Mine, so the lookup ignores letter case. The pointer only refers to a
  // record in the list and stays valid no longer than the workbook.
  ASSERT_TRUE(st.TableStyles.TryGetValue(u"mine", mine));
  EXPECT_FALSE(mine->Pivot);
  // The part gives pivot="0" and no table attribute, so Table being true is the default for a
  // missing attribute.
  EXPECT_TRUE(mine->Table);
  // Five elements go in and two stay: the first wholeTable and firstRowStripe. The second
  // wholeTable, the headerRow without a dxfId and the unknown type are dropped, whatever the count
  // attribute says.
  EXPECT_EQ(mine->ElementCount(), 2);
  EXPECT_EQ(mine->GetElement(0)->DxfIndex, 1);  // the first wholeTable stays
  // Elements are looked up by the number of their region and not by their position in the part: 0
  // is wholeTable, 1 headerRow and 5 firstRowStripe. A region without an element gives null.
  EXPECT_EQ(mine->GetElement(5)->StripeSize, 2);
  EXPECT_EQ(mine->GetElement(1), nullptr);  // no dxfId
}

TEST(XlsxWorkbookOpen, DefinedNamesAndSettings) {
  // The names and calcPr stand after the sheets, where OneSheet has no slot, so the package is put
  // together by hand.
  std::string wb = Workbook(
      "<workbookPr date1904=\"1\" codeName=\"Book\"/><sheets><sheet name=\"S\" sheetId=\"1\" "
      "r:id=\"rId1\"/></sheets>"
      "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">S!$A$1:$C$8</definedName>"
      "<definedName name=\"Print_Area\" function=\"1\" functionGroupId=\"3\">1</definedName>"
      "<definedName name=\"Empty\"/></definedNames><calcPr calcMode=\"autoNoTable\" concurrentCalc=\"0\"/>");
  TBytes bytes =
      BuildPackage({{"xl/workbook.xml", wb},
                    {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
                    {"xl/worksheets/sheet1.xml", Sheet("")}});
  // Loads into the workbook model directly, without the file object, so the globals can be read
  // from the book and the book can be handed to the formula writer below.
  TWorkbook book;
  TMemoryStream stream(bytes);
  book.LoadFromXlsx(stream, u"book.xlsx");
  TWorkbookGlobals& g = *book.Globals;
  EXPECT_TRUE(g.Dates1904);
  EXPECT_EQ(g.CodeName, u"Book");
  EXPECT_EQ(g.CalcOptions.CalcMode, 2);
  // concurrentCalc="0" turns calculation on several threads off, which the model holds as a count
  // of 0.
  EXPECT_EQ(g.GetCalcThreadCount(), 0);
  // The names are the model's name list, their formulas tokens written back as text.
  ASSERT_EQ(g.Names.Count(), 3);
  const TNameRecord& area = *g.Names.GetItem(0);
  // The prefix _xlnm. marks a built-in name, which the model stores as one character holding its
  // code, 6 for the print area, and flags with 0x20.
  EXPECT_EQ(area.Name, std::u16string(1, char16_t(6)));
  EXPECT_EQ(area.OptionFlags, 0x20u);
  // localSheetId counts the sheets from 0, and the model keeps the same number.
  EXPECT_EQ(area.SheetIndex, 0);
  EXPECT_EQ(TFormulaConvertInternalToText::FormulaToText(area.Tokens(), 0, 0, &book, nullptr),
            u"=S!$A$1:$C$8");
  EXPECT_EQ(g.Names.GetItem(1)->Name, u"Print_Area");  // without the prefix it is a user name
  // Group 3 is shifted left by 6 bits, giving 0xC0, and function="1" adds 0x02. The built-in bit
  // 0x20 is not set, which separates this name from the print area above.
  EXPECT_EQ(g.Names.GetItem(1)->OptionFlags, 0xC2u);
  EXPECT_EQ(g.Names.GetItem(1)->Tokens().Count(), 1);
  // A definedName without text stays in the list with an empty formula, so the positions of the
  // names match the part.
  EXPECT_EQ(g.Names.GetItem(2)->Tokens().Count(), 0);
}

TEST(XlsxWorkbookOpen, MissingSheetPartIsAnErrorUnlessRecovering) {
  // The first sheet has a relationship whose part is not in the package, the second has no
  // relationship id at all. Both must survive as empty sheets when the open goes on.
  TBytes bytes = BuildPackage(
      {{"xl/workbook.xml", Workbook("<sheets><sheet name=\"Gone\" sheetId=\"1\" r:id=\"rId1\"/>"
                                    "<sheet name=\"NoId\" sheetId=\"2\"/></sheets>")},
       {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/missing.xml"}})}});
  // The file object's default error actions make a missing part error 88, which names it.
  TXlsFile xls;
  // The exception is caught by hand because both its code and its message are looked at. FAIL ends
  // the test when nothing is thrown.
  try {
    xls.OpenBytes(bytes);
    FAIL() << "opened";
  } catch (const EVadiDazXlsAdapterException& e) {
    EXPECT_EQ(e.ErrorCode(), 88);
    EXPECT_NE(e.Message().find(u"missing.xml"), std::u16string::npos);
  }
  // A refused open leaves the file object closed, not holding the half-read workbook.
  EXPECT_FALSE(xls.IsOpen());
  // Without that action, or in recovery mode, the sheet is empty and the open goes on.
  for (const bool recover : {false, true}) {
    // Each pass uses one of the two ways past the error: the first clears the error actions and
    // stays out of recovery mode, the second turns recovery on and leaves the actions at their
    // default.
    TXlsFile tolerant;
    tolerant.RecoveryMode = recover;
    if (!recover) tolerant.ErrorActions = 0;
    tolerant.OpenBytes(bytes);
    ASSERT_EQ(tolerant.SheetCount(), 2);
    EXPECT_EQ(TXlsFileInternals::GetSheet(tolerant, 1).Cells.Count(), 0);
  }
  // The model loaded without the file object has its own switch, and with it off the same package
  // ends in the same error 88.
  TWorkbook strict;
  strict.Tolerant = false;
  TMemoryStream stream(bytes);
  EXPECT_EQ(XlsErrorOf([&] { strict.LoadFromXlsx(stream, u"book.xlsx"); }), 88);
}

TEST(XlsxWorkbookOpen, BrokenPackagesEndWithTheEngineError) {
  struct Case {
    const char* what;
    TBytes bytes;
  };
  // Each package fails at a different stage: an empty sheet list, a cell position, the XML itself
  // and a number in the workbook part. The row 2000000000 still fits into 32 bits, so it is
  // refused for lying outside the sheet and not for being an unreadable number.
  std::vector<Case> cases = {
      {"no sheets", BuildPackage({{"xl/workbook.xml", Workbook("<sheets/>")}})},
      {"row past the sheet", OneSheet("<sheetData><row r=\"2000000000\"><c><v>1</v></c></row></sheetData>")},
      {"unclosed element", OneSheet("<sheetData><row r=\"1\"><c><v>1</v></c></sheetData>")},
      {"bad sheetId",
       BuildPackage({{"xl/workbook.xml", Workbook("<sheets><sheet name=\"A\" sheetId=\"x\"/></sheets>")}})},
  };
  for (Case& c : cases) {
    TXlsFile xls;
    // The type matters as much as the failure: classes derived from rtl::Exception pass, while an
    // exception of another family, such as one from the standard library, fails the case.
    EXPECT_THROW(xls.OpenBytes(c.bytes), rtl::Exception) << c.what;
    EXPECT_FALSE(xls.IsOpen()) << c.what;
  }
}

// A sheet part after a UTF-16 mark: UTF-16 text in the mark's byte order, and UTF-8 text (as some
// writers save it behind such a mark) open with the sheet's cells, strictly and tolerantly.
TEST(XlsxWorkbookOpen, SheetPartsAfterAUnicodeMark) {
  // The declaration names the encoding that is passed in, so the UTF-16 cases declare UTF-16 and
  // the others UTF-8. The text holds é, which needs two bytes in UTF-8 and would show a wrong
  // decoding, where plain letters might not.
  const auto text = [](const char* encoding) {
    return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\r\n" +
           Sheet(
               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>\xC3\xA9t\xC3\xA9</t></is></c>"
               "<c r=\"B1\"><v>2</v></c></row></sheetData>");
  };
  // Puts the mark first and then writes each 16-bit unit as two bytes. For é, 0x00E9, that is 00
  // E9 with the high byte first and E9 00 with the low byte first.
  const auto utf16 = [](const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t c : rtl::Utf8ToUtf16(utf8)) {
      const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
      // The braces build a string of exactly two characters. Half of the bytes are zero for plain
      // letters, and appending them as a C string would stop at the first zero.
      out += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return out;
  };
  const struct {
    const char* What;
    std::string Part;
  } cases[] = {
      {"UTF-16LE", utf16(text("UTF-16"), false)},
      {"UTF-16BE", utf16(text("UTF-16"), true)},
      {"UTF-8 after the LE mark", "\xFF\xFE" + text("UTF-8")},
      {"UTF-8 after the BE mark", "\xFE\xFF" + text("UTF-8")},
  };
  for (const auto& c : cases) {
    for (const bool tolerant : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (tolerant ? ", tolerant" : ", strict"));
      std::vector<std::string> traced;
      // Declared after the list it fills, so it is destroyed first and no report can reach a list
      // that is gone. A new one is made for each pass, which keeps the reports of the passes
      // apart.
      const TTraceHandler trace(
          [&](const TVadiDazErrorInfo& info) { traced.push_back(rtl::Utf16ToUtf8(info.Message)); });
      TXlsFile xls;
      xls.RecoveryMode = tolerant;
      xls.OpenBytes(BuildPackage({
          {"xl/workbook.xml", Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
          {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
          {"xl/worksheets/sheet1.xml", c.Part},
      }));
      EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetCellValue(1, 1).ToString()), "\xC3\xA9t\xC3\xA9");
      EXPECT_EQ(rtl::Utf16ToUtf8(xls.GetCellValue(1, 2).ToString()), "2");
      // An empty trace matters most in the tolerant pass: the part has to be read as it is and not
      // as a recovered one.
      EXPECT_EQ(traced, std::vector<std::string>{});
    }
  }
}

TEST(XlsxWorkbookOpen, DefaultColumnWidthOfTheBaseWidth) {
  // The result is in 1/256 of a character. 2340 agrees with a column of 64 pixels at 7 pixels a
  // digit: 64 * 256 / 7 = 2340.57, cut to 2340. Eight digits alone take 56 pixels, the rest is
  // padding. In the same way 2925 is 80 * 256 / 7.
  EXPECT_EQ(XlsxDefaultColWidth(8, 7), 2340);
  EXPECT_EQ(XlsxDefaultColWidth(10, 7), 2925);  // 11.42 characters
}

// Fonts whose "0" is 9 pixels at 96 dots per inch (in proportion at other resolutions) and whose
// line is 15 pixels at 75 dots per inch.
class TFixedMeasuring final : public IFontMeasuring {
  // The text is ignored, so sizes depend on the resolution alone: a digit is 9 pixels wide at 96
  // dots per inch and 13.5 at 144. That makes the expected widths independent of the fonts
  // installed where the test runs.
  class TFont final : public IMeasuringFont {
   public:
    double TextWidth(std::u16string_view, double dpi) const override { return 9 * dpi / 96; }
    double LineHeight(double dpi) const override { return 15 * dpi / 75; }
  };

 public:
  std::unique_ptr<IMeasuringFont> CreateFont(std::u16string_view, double, bool, bool) override {
    // Lets the test below see whether a font was asked for at all.
    ++Created;
    return std::make_unique<TFont>();
  }
  // Not counted, so Created speaks only of requests for a named font.
  std::unique_ptr<IMeasuringFont> CreateFallbackFont(std::u16string_view, double, bool, bool) override {
    return std::make_unique<TFont>();
  }
  int Created = 0;
};

// A sheet whose format properties leave a size out takes it from the workbook's default font: the
// digit width of the font at the file's screen scaling for the default column width, the font's
// default row height for the default row height.
TEST(XlsxWorkbookOpen, SheetDefaultsFollowTheDefaultFont) {
  // The measuring object is shared by the whole process, so the previous one is put back at the
  // end. Otherwise later tests would measure with these fixed sizes.
  const std::shared_ptr<IFontMeasuring> before = GetFontMeasuring();
  // The test keeps its own handle beside the one given to the library, so it can read and reset
  // the counter between the cases.
  auto measuring = std::make_shared<TFixedMeasuring>();
  SetFontMeasuring(measuring);
  // The Normal style leads to cell style format 0 and that one to font 0, the only font of the
  // part. This chain is what makes the font the workbook's default font.
  auto font = [](const char* name, const char* size) {
    return std::string("<fonts><font><sz val=\"") + size + "\"/><name val=\"" + name +
           "\"/></font></fonts><cellStyleXfs><xf fontId=\"0\"/></cellStyleXfs><cellXfs><xf/></cellXfs>"
           "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>";
  };
  struct Case {
    const char* what;
    std::string fonts;
    std::string formatPr;
    int32_t scaling;
    int32_t colWidth, rowHeight;
  };
  // Given sizes are only converted: 12.5 * 256 = 3200, 20 * 20 = 400 and 15.75 * 20 = 315. The
  // measured font has digits of 9 pixels, and 80 * 256 / 9 = 2275.6 is cut to 2275. At 150 % the
  // resolution is 144, the digit 13.5 pixels, and the expected width is worked out with 14.
  const Case cases[] = {
      {"Calibri 11", font("Calibri", "11"), "baseColWidth=\"8\" defaultRowHeight=\"15\"", 100, 2340, 300},
      {"Calibri 9", font("Calibri", "9"), "baseColWidth=\"8\" defaultRowHeight=\"12\"", 100, 2389, 240},
      {"Calibri 12", font("Calibri", "12"), "baseColWidth=\"8\" defaultRowHeight=\"15.75\"", 100, 2304, 315},
      {"Arial 10 without a row height", font("Arial", "10"), "baseColWidth=\"10\"", 100, 2925, 255},
      {"a measured font", font("Fixed", "10"), "baseColWidth=\"8\"", 100, 2275, 318},
      {"at 150 %", font("Fixed", "10"), "baseColWidth=\"8\"", 150, XlsxDefaultColWidth(8, 14), 318},
      {"widths given", font("Fixed", "10"), "defaultColWidth=\"12.5\" defaultRowHeight=\"20\"", 100, 3200,
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One measuring object serves all the cases, so the count starts again for each.
    measuring->Created = 0;
    TXlsFile xls;
    // Has to come before the open, since the default column width is worked out from the scaling
    // while the sheet is read.
    xls.SetScreenScaling(c.scaling);
    xls.OpenBytes(OneSheet("<sheetFormatPr " + c.formatPr + "/><sheetData/>", c.fonts));
    EXPECT_EQ(xls.GetDefaultColWidth(), c.colWidth);
    EXPECT_EQ(xls.GetDefaultRowHeight(), c.rowHeight);

    if (c.fonts.find("Calibri") != std::string::npos || c.fonts.find("Arial") != std::string::npos) {
      EXPECT_EQ(measuring->Created, 0);  // the fonts whose sizes are known need no measuring
    }
  }
  // Without a way to measure fonts the sizes of the common default stay.
  SetFontMeasuring(nullptr);
  // The same font and format properties as in the measured case, which gave 2275 and 318. Without
  // measuring they give 2340 and 255.
  TXlsFile xls;
  xls.OpenBytes(OneSheet("<sheetFormatPr baseColWidth=\"8\"/><sheetData/>", font("Fixed", "10")));
  EXPECT_EQ(xls.GetDefaultColWidth(), 2340);
  EXPECT_EQ(xls.GetDefaultRowHeight(), 255);
  SetFontMeasuring(before);
}

TEST(XlsxWorkbookOpen, LayoutFixtureOpens) {
  TXlsFile xls;
  // Unlike the packages built in memory, this one is a file opened by its path, so the way through
  // the file system is covered too.
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/layout/layout.xlsx");
  ASSERT_EQ(xls.SheetCount(), 3);
  EXPECT_EQ(xls.GetSheetVisible(2), TXlsSheetVisible::Hidden);
  EXPECT_EQ(xls.GetColWidth(2), 20 * 256 + 182);  // 20.7109375 characters
  EXPECT_EQ(xls.MergedCellCount(), 1);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).GetCurrentWindow().FrozenRows(), 1);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The kind of sheet a sheet part makes, by its root element's name and namespace. A macrosheet root
// makes a macro sheet in any namespace, and so does any root in the Excel 2006 main namespace.
TEST(XlsxWorkbookOpen, SheetKindsByRootNameAndNamespace) {
  const std::string xne = "http://schemas.microsoft.com/office/excel/2006/main";
  struct Case {
    const char* what;
    std::string root;  // the sheet part
    TSheetType kind;
  };
  // The parts are written out in full because Sheet would force a worksheet root. The rows for a
  // foreign namespace separate the two rules: the name macrosheet decides in any namespace, and
  // the Excel 2006 namespace decides for any name.
  const std::vector<Case> cases = {
      {"worksheet", "<worksheet xmlns=\"" + std::string(kMainNs) + "\"/>", TSheetType::Worksheet},
      {"dialogsheet", "<dialogsheet xmlns=\"" + std::string(kMainNs) + "\"/>", TSheetType::Dialog},
      {"macrosheet", "<macrosheet xmlns=\"" + std::string(kMainNs) + "\"/>", TSheetType::Macro},
      {"macrosheet in the Excel 2006 namespace", "<xne:macrosheet xmlns:xne=\"" + xne + "\"/>",
       TSheetType::Macro},
      {"macrosheet in another namespace", "<macrosheet xmlns=\"urn:other\"/>", TSheetType::Macro},
      {"another root in the Excel 2006 namespace", "<xne:sheet xmlns:xne=\"" + xne + "\"/>",
       TSheetType::Macro},
      {"an unknown root", "<notasheet xmlns=\"" + std::string(kMainNs) + "\"/>", TSheetType::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The relationship type is that of a worksheet in each case, so a different kind can only come
    // from the root element of the part.
    TBytes bytes = BuildPackage({
        {"xl/workbook.xml", Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
        {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml", c.root},
    });
    TXlsFile xls;
    xls.OpenBytes(bytes);
    // Holds for the unknown root as well: the sheet keeps its place in the workbook and is only
    // marked as another kind.
    ASSERT_EQ(xls.SheetCount(), 1);
    EXPECT_EQ(xls.GetSheetType(1), c.kind);
  }
}

// Row heights in points become twips, at most 8190 (409.5 points).
TEST(XlsxWorkbookOpen, RowHeightsUpToTheLargestRow) {
  struct Case {
    const char* ht;
    int32_t twips;
  };
  // Points times 20: 12.75 gives 255 and 409.45 gives 8189. 410 would give 8200 and is cut to
  // 8190. A height of 0 is kept and does not fall back to the default height.
  const std::vector<Case> cases = {{"409.5", 8190},  {"410", 8190},  {"500", 8190},
                                   {"409.45", 8189}, {"12.75", 255}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ht);
    TXlsFile xls;
    xls.OpenBytes(OneSheet(std::string("<sheetData><row r=\"2\" ht=\"") + c.ht +
                           "\" customHeight=\"1\"><c r=\"A2\"><v>1</v></c></row></sheetData>"));
    // The row index counts from 0, so 1 is the row written with r="2".
    EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 1).GetRowHeight(1, false), c.twips);
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// indexedColors: the n-th rgbColor (from 0) sets palette colour n - 8 for 8 <= n < 64; the first
// eight and any past the 64th change nothing.
TEST(XlsxWorkbookOpen, IndexedColorsOfSixtyFourEntriesAndMore) {
  std::string colors = "<colors><indexedColors>";
  // Eight hexadecimal digits and the closing zero need nine characters. Each number stays within
  // two digits, since the largest is 0x40 + 64 = 0x80.
  char rgb[16];
  // Runs to 64 inclusive, one entry more than the 64 that have a meaning, to show that the surplus
  // one does no harm.
  for (int n = 0; n < 65; ++n) {
    // Red holds the entry number and green the number plus 0x40, so a colour tells which entry it
    // came from. Entry 8 is FF084880, and a shift by one position would be seen in both channels.
    std::snprintf(rgb, sizeof rgb, "FF%02X%02X%02X", n, 0x40 + n, 0x80);
    colors += std::string("<rgbColor rgb=\"") + rgb + "\"/>";
  }
  colors += "</indexedColors></colors>";
  TXlsFile xls;
  xls.OpenBytes(OneSheet("", "<cellXfs><xf/></cellXfs>" + colors));
  const TWorkbookStyles& st = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles;
  struct Case {
    int32_t entry;   // rgbColor number, from 0
    int32_t colour;  // palette colour it sets (1-based), 0 none
  };
  // The first and last two entries that reach the palette; the colour is the entry number less 7.
  for (const Case& c : std::vector<Case>{{8, 1}, {9, 2}, {62, 55}, {63, 56}}) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(st.GetPaletteColor(c.colour),
              TUIColor::FromRgb(uint8_t(c.entry), uint8_t(0x40 + c.entry), 0x80));
  }
  // Entries 0-7 and 64 set nothing: colours 1-56 are all entries 8-63.
  for (int32_t k = 1; k <= 56; ++k)
    EXPECT_EQ(st.GetPaletteColor(k), TUIColor::FromRgb(uint8_t(k + 7), uint8_t(0x40 + k + 7), 0x80)) << k;
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// The slicer lists of a sheet's extensions are found by their extension uris, a GUID whose letter
// case carries no meaning.
TEST(XlsxWorkbookOpen, SlicerListsByUriInAnyLetterCase) {
  const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
  const char* kSlicerRel = "http://schemas.microsoft.com/office/2007/relationships/slicer";
  struct Case {
    const char* uri;
    // Tells which of the sheet's two lists the extension's uri leads to.
    bool tableSlicers;
  };
  for (const Case& c : {Case{"{A8765BA9-456A-4DAB-B4F3-ACF838C121DE}", false},
                        Case{"{a8765ba9-456a-4dab-b4f3-acf838c121de}", false},
                        Case{"{3A4CF648-6AED-40F4-86FF-DC5316D8AED3}", true}}) {
    SCOPED_TRACE(c.uri);
    // The slicer is reached in two steps: the extension holds only the id rId7, and the
    // relationships of the sheet part turn it into ../slicers/slicer1.xml, which from
    // xl/worksheets is /xl/slicers/slicer1.xml.
    TBytes bytes = BuildPackage({
        {"xl/workbook.xml", Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
        {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml",
         Sheet(std::string("<extLst><ext uri=\"") + c.uri + "\" xmlns:x14=\"" + x14 +
               "\"><x14:slicerList><x14:slicer r:id=\"rId7\"/></x14:slicerList></ext></extLst>")},
        {"xl/worksheets/_rels/sheet1.xml.rels", Rels({{"rId7", kSlicerRel, "../slicers/slicer1.xml"}})},
        {"xl/slicers/slicer1.xml",
         "<slicers xmlns=\"" + x14 + "\"><slicer name=\"Kind\" cache=\"C1\"/></slicers>"},
    });
    TXlsFile xls;
    xls.OpenBytes(bytes);
    const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
    // The expected list is chosen by the case and the other one must stay empty, so a slicer that
    // lands in the wrong list, or in both, fails.
    const std::vector<std::u16string>& found = c.tableSlicers ? sheet.TableSlicerList : sheet.SlicerList;
    const std::vector<std::u16string>& other = c.tableSlicers ? sheet.SlicerList : sheet.TableSlicerList;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].find(u"cache=\"C1\""), std::u16string::npos);
    EXPECT_TRUE(other.empty());
  }
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

const char* kCommentsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";

// A workbook of one sheet part with its own relationships and the parts they name.
TBytes SheetWithParts(const std::string& sheetBody, const std::vector<Rel>& sheetRels,
                      std::vector<std::pair<std::string, std::string>> parts) {
  // The sheet's relationships are resolved from xl/worksheets, so callers name parts of the xl
  // folder with a leading ../, as in ../comments1.xml. The caller's parts must not include the
  // four names added here.
  parts.emplace_back("xl/workbook.xml",
                     Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"));
  parts.emplace_back("xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}}));
  parts.emplace_back("xl/worksheets/sheet1.xml", Sheet(sheetBody));
  // The relationships of a part lie in a _rels folder beside it, under the part's name with .rels
  // added. Under another name the ids used in the sheet would lead nowhere.
  parts.emplace_back("xl/worksheets/_rels/sheet1.xml.rels", Rels(sheetRels));
  return BuildPackage(parts);
}

// What a comments part holds beside its authors and comments stays with the sheet's notes, as written.
TEST(XlsxWorkbookOpen, CommentsPartExtensionsAreKeptWithTheNotes) {
  TXlsFile xls;
  xls.OpenBytes(SheetWithParts(
      "", {{"rId5", kCommentsRel, "../comments1.xml"}},
      {{"xl/comments1.xml",
        std::string("<comments xmlns=\"") + kMainNs +
            "\"><authors><author>Ann</author></authors><commentList><comment ref=\"B2\" authorId=\"0\">"
            "<text><t>Hello</t></text></comment></commentList><extLst><ext "
            "uri=\"{AB}\"><mine/></ext></extLst>"
            "</comments>"}}));
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  // Rows and columns of notes count from 0, so (1, 1) is the cell B2.
  ASSERT_NE(sheet.Notes.GetNote(1, 1), nullptr);
  ASSERT_EQ(sheet.Notes.KeptElements.size(), 1u);
  EXPECT_NE(sheet.Notes.KeptElements[0].find(u"<mine"), std::u16string::npos);
  // rfind from position 0 matches only at the start of the text. The kept text thus begins with
  // the extLst tag itself and not with its content.
  EXPECT_EQ(sheet.Notes.KeptElements[0].rfind(u"<extLst", 0), 0u)
      << rtl::Utf16ToUtf8(sheet.Notes.KeptElements[0]);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A gradient whose edge or stop lies outside 0..1 cannot be made: its fill stays a plain one, the
// problem goes to the error trace and the workbook opens; the fills after it keep their positions.
TEST(XlsxWorkbookOpen, GradientsOutsideTheCellLeaveTheirFillPlain) {
  std::vector<std::u16string> trace;
  // Filled together with the messages, so the same index in both lists is the same report.
  std::vector<int32_t> kinds;
  SetErrorTraceHandler(
      [&](void*, const TVadiDazErrorInfo& info) {
        trace.push_back(info.Message);
        kinds.push_back(info.ErrorKind);
      },
      nullptr);
  TXlsFile xls;
  // Fill 2 has an edge of 1.5, fill 3 a stop at 1.5, and fill 4 is a sound gradient with its four
  // edges at 0.5. The cell format uses fill 4, which is found only if the two refused fills keep
  // their places in the list.
  xls.OpenBytes(OneSheet(
      "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c></row></sheetData>",
      "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill>"
      "<fill><gradientFill type=\"path\" top=\"0.5\" bottom=\"1.5\"><stop position=\"0\"><color "
      "rgb=\"FFFF0000\"/>"
      "</stop></gradientFill></fill>"
      "<fill><gradientFill degree=\"90\"><stop position=\"0\"><color rgb=\"FFFF0000\"/></stop>"
      "<stop position=\"1.5\"><color rgb=\"FF0000FF\"/></stop></gradientFill></fill>"
      "<fill><gradientFill type=\"path\" top=\"0.5\" left=\"0.5\" bottom=\"0.5\" right=\"0.5\">"
      "<stop position=\"0\"><color rgb=\"FFFF0000\"/></stop><stop position=\"1\"><color rgb=\"FF0000FF\"/>"
      "</stop></gradientFill></fill></fills>"
      "<cellXfs><xf/><xf fillId=\"4\" applyFill=\"1\"/></cellXfs>"));
  SetErrorTraceHandler(nullptr, nullptr);
  const TWorkbookStyles& st = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles;
  for (const int32_t bad : {2, 3}) {
    SCOPED_TRACE(bad);
    const TWbFillPattern fill = st.Fills.GetFill(bad);
    // Pattern 1 is also what the fixed first fill has, so nothing of the refused gradient remains,
    // neither a pattern nor the object.
    EXPECT_EQ(fill.Pattern, 1);
    EXPECT_EQ(fill.GetGradient(), nullptr);
  }
  ASSERT_EQ(trace.size(), 2u);
  // The reports come in the order of the fills, and each names the value that was refused: first
  // the edge, then the stop.
  EXPECT_NE(trace[0].find(u"Bottom"), std::u16string::npos) << rtl::Utf16ToUtf8(trace[0]);
  EXPECT_NE(trace[1].find(u"Position"), std::u16string::npos) << rtl::Utf16ToUtf8(trace[1]);
  EXPECT_EQ(kinds, (std::vector<int32_t>{TRecoveryInvalidRecord::Kind, TRecoveryInvalidRecord::Kind}));
  const TWbFillPattern good = st.Fills.GetFill(4);
  ASSERT_EQ(good.Pattern, 40);
  // The type path makes a rectangular gradient, which the cast confirms. The pointer owns nothing
  // and relies on the fill in good to keep the gradient alive.
  auto* rect = dynamic_cast<const TExcelRectangularGradient*>(good.GetGradient().get());
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ((std::vector<double>{rect->Top(), rect->Left(), rect->Bottom(), rect->Right()}),
            (std::vector<double>{0.5, 0.5, 0.5, 0.5}));
  ASSERT_NE(rect->GetStops(), nullptr);
  EXPECT_EQ(rect->GetStops()->size(), 2u);
  // The setters hold the edges to the cell, naming the side they refuse.
  TExcelRectangularGradient g;
  try {
    g.SetBottom(1.2);
    FAIL() << "1.2 accepted";
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_NE(e.Message().find(u"Bottom"), std::u16string::npos);
  }
  // The refused value leaves the edge as it was, at the 0 of a new gradient.
  EXPECT_EQ(g.Bottom(), 0);
  // The constructor checks its values as well. Comparisons with a NaN are false, so a test for
  // below 0 or above 1 alone would let it pass.
  EXPECT_THROW(TExcelRectangularGradient(0, std::nan(""), 0, 0), EVadiDazCoreException);
}

// What a styles part holds that the styles do not interpret stays with them as written: the recently
// used colours and the styleSheet children no reader takes.
TEST(XlsxWorkbookOpen, RecentColoursAndUnknownStyleElementsAreKept) {
  TXlsFile xls;
  xls.OpenBytes(
      OneSheet("",
               "<cellXfs><xf/></cellXfs><colors><mruColors><color rgb=\"FF123456\"/></mruColors>"
               "</colors><extLst><ext uri=\"{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}\"><x/></ext></extLst>"
               "<futureThing a=\"1\"/>"));
  const TWorkbookStyles& st = TXlsFileInternals::GetSheet(xls, 1).Globals->Styles;
  ASSERT_EQ(st.KeptRecentColors.size(), 1u);
  EXPECT_NE(st.KeptRecentColors[0].find(u"FF123456"), std::u16string::npos);
  // The colors element is not among these, since it has a reader. The two others stay in the order
  // of the part, which the next lines rely on.
  ASSERT_EQ(st.KeptXlsxElements.size(), 2u);
  EXPECT_EQ(st.KeptXlsxElements[0].rfind(u"<extLst", 0), 0u);
  EXPECT_EQ(st.KeptXlsxElements[1].rfind(u"<futureThing", 0), 0u);
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// Each kind of problem an open goes on after has its own kind of report, with what it is about: a part
// of the package that cannot be read (a comments part cut short), a part a relationship names that is
// missing, a table whose style nobody has.
TEST(XlsxWorkbookOpen, RecoverableProblemsAreReportedEachByItsOwnKind) {
  // A copy of what the checks need, because the report object is only lent to the handler for the
  // call.
  struct TReport {
    int32_t Kind;
    std::u16string Message, Detail;
  };
  std::vector<TReport> reports;
  auto report = [&](const TVadiDazErrorInfo& info) {
    std::u16string detail;
    // Each of the three kinds carries its own fields, so the detail is built by type. A report of
    // another type leaves the detail empty and is caught by the last loop of the test.
    if (auto* p = dynamic_cast<const TXlsxUnreadablePartError*>(&info)) detail = p->PartName;
    if (auto* m = dynamic_cast<const TXlsxMissingPartError*>(&info))
      detail = m->FileName + u"|" + m->PartName;
    if (auto* t = dynamic_cast<const TRecoveryMissingTableStyle*>(&info)) detail = t->Table + u"|" + t->Style;
    reports.push_back({info.ErrorKind, info.Message, detail});
  };
  const char* kTableRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
  const char* kVmlRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
  // Holds three problems at once: comments cut off in the middle, a legacyDrawing id rId9 that the
  // sheet's relationships do not have, and a table with an unknown style. Ids belong to the part
  // that owns them, so rId1 is the sheet for the workbook and the table for the sheet.
  TBytes bytes = BuildPackage({
      {"xl/workbook.xml", Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")},
      {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
      {"xl/comments1.xml", "<comments><commentList>"},
      {"xl/worksheets/sheet1.xml",
       Sheet(
           "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>H</t></is></c></row></sheetData>"
           "<legacyDrawing r:id=\"rId9\"/><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>")},
      {"xl/worksheets/_rels/sheet1.xml.rels", Rels({{"rId1", kTableRel, "../tables/table1.xml"},
                                                    {"rId2", kVmlRel, "../drawings/none.vml"},
                                                    {"rId3", kCommentsRel, "../comments1.xml"}})},
      {"xl/tables/table1.xml",
       std::string("<table xmlns=\"") + kMainNs +
           "\" id=\"1\" name=\"T\" displayName=\"T\" ref=\"A1:A2\"><tableColumns count=\"1\"><tableColumn "
           "id=\"1\" name=\"H\"/></tableColumns><tableStyleInfo name=\"NoSuchStyle\"/></table>"},
  });
  TXlsFile xls;
  // Needed for the open to get past the missing part, which the file object's default error
  // actions turn into an error.
  xls.RecoveryMode = true;
  {
    const TTraceHandler trace(report);
    xls.OpenBytes(bytes);
  }
  // Gives the first report of a kind, or null. The pointer leads into the list and holds because
  // nothing is added after the block above has ended.
  auto find = [&](int32_t kind) -> const TReport* {
    for (const TReport& r : reports)
      if (r.Kind == kind) return &r;
    return nullptr;
  };
  const TReport* comments = find(TXlsxUnreadablePartError::Kind);
  ASSERT_NE(comments, nullptr);
  // The part is named by its full name in the package, with the leading slash.
  EXPECT_EQ(comments->Detail, u"/xl/comments1.xml");
  const TReport* missing = find(TXlsxMissingPartError::Kind);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->Detail, u"|rId9") << "the file (opened from bytes, no name) and the relationship";
  const TReport* style = find(TRecoveryMissingTableStyle::Kind);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(style->Detail, u"T|NoSuchStyle");
  // No report of another kind stands in for these.
  for (const TReport& r : reports)
    EXPECT_TRUE(r.Kind == TXlsxUnreadablePartError::Kind || r.Kind == TXlsxMissingPartError::Kind ||
                r.Kind == TRecoveryMissingTableStyle::Kind)
        << r.Kind << " " << rtl::Utf16ToUtf8(r.Message);
}

// A part beside the sheets that cannot be read (broken, or named by a relationship but missing while a
// missing part is an error) is reported by what it held, and the workbook opens with its cells.
TEST(XlsxWorkbookOpen, UnreadablePartsBesideTheSheetsAreReportedAndLeftOut) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  struct Case {
    const char16_t* what;  // the part named in the report
    Rel relationship;      // from the workbook part, or from the package
    // Chooses whose relationships get the entry, which also decides the folder the target is
    // resolved from: xl for the workbook part and the root for the package.
    bool fromPackage;
    std::string partPath, content;  // no part when the path is empty
    std::string workbookExtra;      // after the sheets
  };
  // Theme, data connections and XML maps are present but cut off before their elements are closed.
  // Custom XML, kept parts and pivot caches are named by a relationship whose part is not in the
  // package. Both sorts are expected to end in the same kind of report.
  const std::vector<Case> cases = {
      {u"theme",
       {"rId2", rel + "theme", "theme/theme1.xml"},
       false,
       "xl/theme/theme1.xml",
       "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>",
       ""},
      {u"custom XML", {"rId2", rel + "customXml", "../customXml/item1.xml"}, false, "", "", ""},
      {u"kept parts",
       {"rId2", "http://schemas.microsoft.com/office/2006/relationships/ui/userCustomization",
        "userCustomization/customUI.xml"},
       true,
       "",
       "",
       ""},
      {u"data connections",
       {"rId2", rel + "connections", "connections.xml"},
       false,
       "xl/connections.xml",
       std::string("<connections xmlns=\"") + kMainNs + "\"><connection id=\"1\">",
       ""},
      {u"XML maps",
       {"rId2", rel + "xmlMaps", "xmlMaps.xml"},
       false,
       "xl/xmlMaps.xml",
       std::string("<MapInfo xmlns=\"") + kMainNs + "\"><Schema ID=\"Schema1\">",
       ""},
      {u"pivot caches",
       {"rId2", rel + "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml"},
       false,
       "",
       "",
       "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId2\"/></pivotCaches>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(rtl::Utf16ToUtf8(c.what));
    std::vector<Rel> workbookRels = {{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}};
    // The package relationships are always given here, so BuildPackage does not add its own. The
    // entry for the workbook part must therefore stand in this list, or the main part could not be
    // found.
    std::vector<Rel> packageRels = {{"rId1", xlsxtest::kOfficeDocRel, "xl/workbook.xml"}};
    (c.fromPackage ? packageRels : workbookRels).push_back(c.relationship);
    std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml",
         Workbook("<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + c.workbookExtra)},
        {"xl/_rels/workbook.xml.rels", Rels(workbookRels)},
        {"_rels/.rels", Rels(packageRels)},
        {"xl/worksheets/sheet1.xml",
         Sheet("<sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData>")}};
    // An empty path leaves the part out and so makes the case one of a missing part.
    if (!c.partPath.empty()) parts.emplace_back(c.partPath, c.content);
    std::vector<std::u16string> unreadable;
    TXlsFile xls;
    {
      const TTraceHandler trace([&](const TVadiDazErrorInfo& info) {
        if (auto* p = dynamic_cast<const TXlsxUnreadablePartError*>(&info)) unreadable.push_back(p->PartName);
      });
      // Recovery mode is off and the error actions are the default ones, under which a missing
      // sheet part ends the open. A part beside the sheets is only reported.
      xls.OpenBytes(BuildPackage(parts));
    }
    // Comparing the whole list also shows that the problem is reported once and that no second
    // part is blamed for it.
    EXPECT_EQ(unreadable, std::vector<std::u16string>{c.what});
    EXPECT_EQ(xls.GetCellValue(1, 1).AsNumber(), 7);
  }
}

// Bytes that are no package at all are refused as a format the load does not know.
TEST(XlsxWorkbookOpen, BytesThatAreNoPackageAreAnUnsupportedFormat) {
  TWorkbook book;
  TMemoryStream stream(xlsxtest::Utf8("plain text, no archive"));
  // The file name ends in .xlsx and the bytes are refused all the same, so the content decides and
  // not the name.
  EXPECT_EQ(XlsErrorOf([&] { book.LoadFromXlsx(stream, u"book.xlsx"); }),
            static_cast<int32_t>(TXlsAdapterError::UnsupportedFileFormat));
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

using xlsxtest::BuildPackage;
using xlsxtest::kMainNs;
using xlsxtest::kRNs;
using xlsxtest::Rels;

// Used for the parts that hang on kept elements, so the test can see whether such a part travels
// with its element.
const char* kCustomRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom";

// The sheet's extension list: an extension no reader takes is kept as a record with its uri and the
// part its relationship id names; a child that is no extension with an empty uri; a known extension
// in another letter case goes to its reader; an element of another namespace among the sheet's
// children, and an empty extension list, are kept with the sheet's kept elements. A copy of the sheet
// keeps them all.
TEST(XlsxWorkbookOpen, SheetExtensionListKeepsOneRecordPerExtension) {
  const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
  // Written without Sheet because the root must also declare the prefixes x14 and q. The
  // q:sheetData has the local name of the real cell table in another namespace, so a reader that
  // compares names alone would take its cell.
  const std::string sheet =
      std::string("<worksheet xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs + "\" xmlns:x14=\"" + x14 +
      "\" xmlns:q=\"urn:mine\"><sheetData/><q:sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
      "</q:sheetData><drawingHF r:id=\"rId9\"/>"
      "<extLst><ext uri=\"{11111111-2222-3333-4444-555555555555}\"><q:data r:id=\"rId8\"/></ext>"
      "<q:other/>"
      "<ext uri=\"{a8765ba9-456a-4DAB-b4f3-acf838c121de}\"><x14:slicerList><x14:slicer r:id=\"rId7\"/>"
      "</x14:slicerList></ext></extLst></worksheet>";
  // The content types are given here because the .bin parts need a default type that the standard
  // text lacks. The ids rId7, rId8 and rId9 lead to a slicer that is read and to two parts that
  // are only kept.
  TBytes bytes = BuildPackage({
      {"xl/workbook.xml",
       std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
           "<extLst><ext uri=\"{AAAAAAAA-0000-0000-0000-000000000000}\"><q:w xmlns:q=\"urn:q\" "
           "r:id=\"rId5\"/></ext><plain/><ext uri=\"{bbe1a952-aa13-448e-aadc-164f8a28a991}\"/>"
           "</extLst></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}, {"rId5", kCustomRel, "custom/book.bin"}})},
      {"[Content_Types].xml",
       xlsxtest::ContentTypes("<Default Extension=\"bin\" ContentType=\"application/octet-stream\"/>")},
      {"xl/custom/book.bin", "BOOK"},
      {"xl/worksheets/sheet1.xml", sheet},
      {"xl/worksheets/_rels/sheet1.xml.rels",
       Rels({{"rId7", "http://schemas.microsoft.com/office/2007/relationships/slicer",
              "../slicers/slicer1.xml"},
             {"rId8", kCustomRel, "../custom/data.bin"},
             {"rId9", kCustomRel, "../custom/hf.bin"}})},
      {"xl/slicers/slicer1.xml",
       "<slicers xmlns=\"" + x14 + "\"><slicer name=\"K\" cache=\"C1\"/></slicers>"},
      {"xl/custom/data.bin", "DATA"},
      {"xl/custom/hf.bin", "HF"},
  });
  TXlsFile xls;
  xls.OpenBytes(bytes);
  const TSheet& s = TXlsFileInternals::GetSheet(xls, 1);
  EXPECT_EQ(s.Cells.Count(), 0) << "cells of another namespace are no cells";
  ASSERT_EQ(s.SlicerList.size(), 1u) << "the slicer extension in another letter case is read";
  ASSERT_TRUE(s.WorksheetExtLst);
  // The records are the unknown extension and the q:other element. The third child, the slicer
  // extension, went to its reader and is not kept a second time.
  ASSERT_EQ(s.WorksheetExtLst->Count(), 2);
  const TFutureStorageRecord& unknown = s.WorksheetExtLst->Items(0);
  EXPECT_EQ(unknown.GetExtensionUri(), u"{11111111-2222-3333-4444-555555555555}");
  EXPECT_EQ(unknown.GetParentTag(), TParentTag());
  // The record holds the bytes of the part behind rId8 and not just the id, which would mean
  // nothing without the sheet's relationships.
  ASSERT_EQ(unknown.RelatedParts.size(), 1u);
  EXPECT_EQ(std::string(unknown.RelatedParts[0].Data->begin(), unknown.RelatedParts[0].Data->end()), "DATA");
  EXPECT_EQ(s.WorksheetExtLst->Items(1).GetExtensionUri(), u"");
  EXPECT_NE(s.WorksheetExtLst->Items(1).Xml.find(u"other"), std::u16string::npos);
  ASSERT_TRUE(s.KeptElements);
  // Kept are q:sheetData, for its namespace, and drawingHF, which comes with the part its id
  // names. The sheet's own sheetData and its extension list with entries are not among them.
  ASSERT_EQ(s.KeptElements->Count(), 2);
  EXPECT_NE(s.KeptElements->Items(0).Xml.find(u"sheetData"), std::u16string::npos);
  EXPECT_NE(s.KeptElements->Items(1).Xml.find(u"drawingHF"), std::u16string::npos);
  EXPECT_EQ(s.KeptElements->Items(1).RelatedParts.size(), 1u);

  const TWorkbookGlobals& g = *TXlsFileInternals::Workbook(xls).Globals;
  ASSERT_TRUE(g.ExtLstElements);
  // The workbook's uris are taken as written: the slicer caches' uri in lower case is no known one.
  ASSERT_EQ(g.ExtLstElements->Count(), 3);
  EXPECT_EQ(g.ExtLstElements->Items(0).GetExtensionUri(), u"{AAAAAAAA-0000-0000-0000-000000000000}");
  ASSERT_EQ(g.ExtLstElements->Items(0).RelatedParts.size(), 1u);
  EXPECT_EQ(g.ExtLstElements->Items(1).GetExtensionUri(), u"");
  EXPECT_EQ(g.ExtLstElements->Items(2).GetExtensionUri(), u"{bbe1a952-aa13-448e-aadc-164f8a28a991}");
  // The whole list is kept only when it is empty; here its three entries have their own records.
  EXPECT_FALSE(g.KeptExtLst);

  TXlsFile copy;
  copy.OpenBytes(bytes);
  // Puts one copy of sheet 1 at position 2, which is the sheet read below.
  copy.InsertAndCopySheets(1, 2, 1);
  const TSheet& copied = TXlsFileInternals::GetSheet(copy, 2);
  ASSERT_TRUE(copied.WorksheetExtLst);
  ASSERT_EQ(copied.WorksheetExtLst->Count(), 2);
  EXPECT_EQ(copied.WorksheetExtLst->Items(0).GetExtensionUri(), u"{11111111-2222-3333-4444-555555555555}");
  // The copy must bring the related part along, since the kept XML still refers to it by id.
  EXPECT_EQ(copied.WorksheetExtLst->Items(0).RelatedParts.size(), 1u);
  ASSERT_TRUE(copied.KeptElements);
  EXPECT_EQ(copied.KeptElements->Count(), 2);
}

// Empty extension lists are kept whole beside the records of the entries.
TEST(XlsxWorkbookOpen, EmptyExtensionListsAreKeptWhole) {
  TBytes bytes = OneSheet("<sheetData/><extLst/>", "", "<extLst/>");
  TXlsFile xls;
  xls.OpenBytes(bytes);
  const TSheet& s = TXlsFileInternals::GetSheet(xls, 1);
  // A list without entries makes no records, so the record list is not even created. The empty
  // element goes to the kept elements of the sheet instead, and to a member of its own in the
  // workbook.
  EXPECT_FALSE(s.WorksheetExtLst);
  ASSERT_TRUE(s.KeptElements);
  ASSERT_EQ(s.KeptElements->Count(), 1);
  EXPECT_EQ(s.KeptElements->Items(0).Xml.find(u"<extLst"), 0u);
  const TWorkbookGlobals& g = *TXlsFileInternals::Workbook(xls).Globals;
  EXPECT_FALSE(g.ExtLstElements);
  ASSERT_TRUE(g.KeptExtLst);
  EXPECT_EQ(g.KeptExtLst->Count(), 1);
}

// The x14 conditional formats of a sheet's extension list are read where they stand: their inline
// formats hold elements of the sheet's namespace without a prefix, which keep that namespace (an
// italic font stays italic). The extension is not kept besides.
TEST(XlsxWorkbookOpen, X14ConditionalFormatReadsItsInlineFormatInTheSheetsNamespace) {
  // The font and fill inside x14:dxf have no prefix and take the default namespace declared on the
  // worksheet root. Read as a separate piece of text without that declaration, they would belong
  // to no namespace and be lost. The range A1:B2 stands in an element and not in an attribute.
  const std::string body =
      "<sheetData/><extLst><ext uri=\"{78c0d931-6437-407D-a8ee-f0aad7539e65}\" "
      "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/"
      "main\"><x14:conditionalFormattings>"
      "<x14:conditionalFormatting xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\">"
      "<x14:cfRule type=\"expression\" priority=\"1\" id=\"{P}\"><xm:f>TRUE</xm:f>"
      "<x14:dxf><font><i/></font><fill><patternFill><bgColor rgb=\"FF00FF00\"/></patternFill></fill>"
      "</x14:dxf></x14:cfRule><xm:sqref>A1:B2</xm:sqref></x14:conditionalFormatting>"
      "</x14:conditionalFormattings></ext></extLst>";
  TXlsFile xls;
  xls.OpenBytes(OneSheet(body));
  const TSheet& s = TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_EQ(s.ConditionalFormats.Count(), 1);
  const TConditionalFormatDXF& f = s.ConditionalFormats.GetItem(0);
  ASSERT_EQ(f.Rules.size(), 1u);
  const TWorkbookStyles& styles = s.Globals->Styles;
  // The inline format becomes a record in the workbook's list and the rule refers to it by index.
  // The index is checked against both ends before it is used. The package has no styles part, so
  // the record can only come from this rule.
  ASSERT_GE(f.Rules[0].DxfIndex, 0);
  ASSERT_LT(f.Rules[0].DxfIndex, styles.Dxfs.Count());
  const TDXFRecord& dxf = *styles.Dxfs.GetItem(f.Rules[0].DxfIndex);
  // The mask says that the format sets italic and the style says to what. Both are needed, as a
  // format can also switch a style off.
  EXPECT_TRUE(dxf.FontFlags.StyleMask & TWbFontStyle::Italic);
  EXPECT_TRUE(dxf.Font.Style & TWbFontStyle::Italic);
  // Nothing is kept as unread, so both the font and the fill were recognised by their readers.
  EXPECT_TRUE(dxf.KeptElements.empty());
  EXPECT_FALSE(s.WorksheetExtLst);
}

// The calculation mode and reference style of calcPr as the calculation options read them.
TEST(XlsxWorkbookOpen, CalculationModeAndReferenceStyle) {
  // Modes are 0 for manual, 1 for automatic and 2 for automatic except tables. The attribute
  // values are matched in their exact letter case: Manual and r1c1 count as unknown and give the
  // defaults, automatic and A1, just as missing attributes do.
  struct Case {
    const char* calcPr;
    int32_t mode;
    bool a1;
  } cases[] = {
      {"<calcPr calcMode=\"manual\" refMode=\"R1C1\"/>", 0, false},
      {"<calcPr calcMode=\"autoNoTable\"/>", 2, true},
      {"<calcPr calcMode=\"auto\" refMode=\"A1\"/>", 1, true},
      {"<calcPr calcMode=\"Manual\" refMode=\"r1c1\"/>", 1, true},
      {"<calcPr/>", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calcPr);
    // calcPr follows the sheets, so the workbook text is written here and not by OneSheet.
    TBytes bytes = BuildPackage({
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMainNs + "\" xmlns:r=\"" + kRNs +
                                "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" +
                                c.calcPr + "</workbook>"},
        {"xl/_rels/workbook.xml.rels", Rels({{"rId1", kOpenSheetRel, "worksheets/sheet1.xml"}})},
        {"xl/worksheets/sheet1.xml", std::string("<worksheet xmlns=\"") + kMainNs + "\"/>"},
    });
    TXlsFile xls;
    xls.OpenBytes(bytes);
    const TCalcOptions& o = TXlsFileInternals::Workbook(xls).Globals->CalcOptions;
    EXPECT_EQ(o.CalcMode, c.mode);
    EXPECT_EQ(o.RefModeA1, c.a1);
  }
}

}  // namespace
}  // namespace workbook
