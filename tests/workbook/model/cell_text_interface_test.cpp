// Cells as HTML both ways, cells copied from another file, positions in a row, the alignment lookups,
// the calculation's cell values, the convenience forms of the interface, named styles replaced in place,
// chart sheets added and the internal names of the older formats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/convert.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/formulas/name_records.h"
#include "workbook/formulas/name_tokens.h"
#include "workbook/model/calc_support.h"
#include "workbook/model/chart_series_data.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

std::string CellTextInterfaceFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/workbook/" + name;
}

std::string Utf8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

TEST(CellHtml, ReadIntoRunsAndWrittenBack) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellFromHtml(1, 1, u"plain <b>bold</b> <i>it</i>");
  const TCellValue v = xls.GetCellValue(1, 1);
  ASSERT_TRUE(v.IsString());
  const TRichString text = v.AsRichString();
  EXPECT_EQ(text.Text(), u"plain bold it");
  ASSERT_GE(text.RunCount(), 2);
  EXPECT_EQ(text.GetRun(0).FirstChar, 6);
  EXPECT_TRUE(text.GetRun(0).Font.Style & TWbFontStyle::Bold);
  // Written back, the runs are tags again; without format the plain part stays plain.
  const std::string html = Utf8(xls.GetHtmlFromCell(1, 1, 1, 0));
  EXPECT_NE(html.find("<b>bold</b>"), std::string::npos) << html;
  EXPECT_EQ(html.rfind("plain&nbsp;", 0), 0u) << html;
  // A number shows its format's text; a red negative section gives the colour tags.
  const int32_t red = xls.AddFormat([&] {
    TWbFormat f = xls.GetFormat(0);
    f.Format = u"0.0;[Red]-0.0";
    return f;
  }());
  xls.SetCellValueNumber(2, 1, -2.5, red);
  EXPECT_EQ(Utf8(xls.GetCellHtml(2, 1, 1, 0, false)), "<font color = 'red'>-2.5</font>");
  EXPECT_EQ(Utf8(xls.GetCellHtml(2, 1, 1, 1, false)), "<span style = 'color:red;'>-2.5</span>");
  EXPECT_EQ(xls.GetCellHtml(3, 1, 1, 0, false), u"");
  EXPECT_EQ(CoreErrorOf([&] { xls.GetCellHtml(0, 1, 1, 0, false); }), 3);
  EXPECT_EQ(CoreErrorOf([&] { xls.SetCellFromHtml(1, 16385, u"x"); }), 4);
}

// The font event of the HTML writers: told of each family a run's font names (quoted when it has a
// blank), and what the handler leaves is written; the header and footer HTML tells it of font codes.
class TFamilies final : public IHtmlFontEvent {
 public:
  void Invoke(THtmlFontEventArgs& args) override {
    Seen.push_back(args.FontFamily);
    args.FontFamily = u"serif";
  }
  std::vector<std::u16string> Seen;
};

TEST(CellHtml, FontEventChoosesTheFamily) {
  TXlsFile xls;
  xls.NewFile(1);
  xls.SetCellFromHtml(1, 1, u"a<font face = 'Times New Roman'>b</font>");
  TFamilies cellEvent;
  const std::string css = Utf8(xls.GetHtmlFromCell(1, 1, 1, 1, &cellEvent));
  EXPECT_NE(css.find("font-family:serif;"), std::string::npos) << css;
  EXPECT_EQ(cellEvent.Seen, (std::vector<std::u16string>{u"\"Times New Roman\""}));
  TFamilies withFormat;
  EXPECT_NE(Utf8(xls.GetCellHtml(1, 1, 1, 1, true, &withFormat)).find("font-family:serif;"),
            std::string::npos);
  EXPECT_FALSE(withFormat.Seen.empty());

  TFamilies headerEvent;
  EXPECT_EQ(Utf8(xls.GetPageHeaderOrFooterAsHtml(u"&\"Arial Black,Bold\"x", u"", 1, 1, 0,
                                                 TTextEncoding::Utf8(), &headerEvent)),
            "<span style = 'font-weight:bold;font-family:serif;'>x</span>");
  EXPECT_EQ(headerEvent.Seen, (std::vector<std::u16string>{u"\"Arial Black\""}));
}

// The header and footer HTML of the file object fills the date and the time, and its colours come
// from the workbook's theme.
TEST(CellHtml, HeaderOrFooterFillsDateTimeAndThemeColours) {
  TXlsFile xls;
  xls.NewFile(1);
  const std::u16string before = rtl::DateToStr(rtl::Now());
  const std::u16string html = xls.GetPageHeaderOrFooterAsHtml(u"[&D][&T][&P/&N]", u"", 2, 5, 0);
  const std::u16string after = rtl::DateToStr(rtl::Now());
  EXPECT_TRUE(html.rfind(u"[" + before + u"][", 0) == 0 || html.rfind(u"[" + after + u"][", 0) == 0)
      << Utf8(html);
  EXPECT_EQ(html.find(u"[]"), std::u16string::npos) << Utf8(html);
  EXPECT_EQ(html.substr(html.size() - 5), u"[2/5]");
  xls.SetThemeColor(5, TDrawingColor::FromRgb(0x11, 0x22, 0x33));
  EXPECT_EQ(Utf8(xls.GetPageHeaderOrFooterAsHtml(u"&K05+000x", u"", 1, 1, 0)),
            "<span style = 'color:#112233;'>x</span>");
  TXlsFile closed;
  EXPECT_EQ(CoreErrorOf([&] { closed.GetPageHeaderOrFooterAsHtml(u"x", u"", 1, 1, 0); }), 2);
}

TEST(CellLookups, PositionsAlignmentsAndCalculation) {
  TXlsFile xls;
  xls.Open(CellTextInterfaceFixture("sheet_ops.xlsx"));
  xls.SetActiveSheet(1);
  xls.SetCellValueNumber(1, 5, 9);
  // Row 1 holds A1 and E1: C1 would stand second, E1 is second, F1 would be third.
  EXPECT_EQ(xls.ColToIndex(1, 3), 2);
  EXPECT_EQ(xls.ColToIndex(1, 5), 2);
  EXPECT_EQ(xls.ColToIndex(1, 6), 3);
  EXPECT_EQ(xls.ColToIndex(50, 1), 0);
  EXPECT_EQ(xls.GetSheetListCount(), 4);
  // A constant is its own value; a formula needs the calculation, which the program does not have.
  EXPECT_EQ(xls.CalcCellValue(1, 2, 1, nullptr).AsNumber(), 2);
  bool error = true;
  EXPECT_EQ(xls.CalcCellNumber(1, 3, 1, nullptr, error), 3);
  EXPECT_FALSE(error);
  EXPECT_THROW(xls.CalcCellValue(2, 1, 1, nullptr), ECalculationNotAvailable);
  // Alignment 3 (right), then a cell that wraps: it matches whatever alignment is asked.
  TWbFormat right = xls.GetFormat(0);
  right.HAlignment = THWbAlignment::Right;
  xls.SetCellFormat(1, 1, xls.AddFormat(right));
  EXPECT_EQ(xls.GetCellHAlignment(1, 1), 3);
  EXPECT_TRUE(xls.CellMatchesAlignment(1, 1, 3));
  EXPECT_FALSE(xls.CellMatchesAlignment(1, 1, 1));
  TWbFormat wrap = xls.GetFormat(0);
  wrap.WrapText = true;
  xls.SetCellFormat(2, 1, xls.AddFormat(wrap));
  EXPECT_TRUE(xls.CellMatchesAlignment(2, 1, 1));
  EXPECT_EQ(xls.GetCellHAlignment(40, 1), 0);
  EXPECT_FALSE(xls.CellMatchesAlignment(40, 1, 0));
}

TEST(CellCopies, OneCellFromAnotherFile) {
  TXlsFile source;
  source.Open(CellTextInterfaceFixture("sheet_ops.xls"));
  TXlsFile target;
  target.NewFile(2);
  target.CopyCellFromFile(source, 1, 2, 3, 1, 5, 2, 0);
  int32_t xf = -1;
  EXPECT_EQ(target.GetCellValueOnSheet(2, 5, 2, xf).AsNumber(), 3);
  EXPECT_TRUE(target.GetCellValue(3, 1).IsEmpty());
  EXPECT_EQ(XlsErrorOf([&] { target.CopyCellFromFile(source, 9, 1, 1, 1, 1, 1, 0); }), 34);
  EXPECT_EQ(CoreErrorOf([&] { target.CopyCellFromFile(source, 1, 1, 0, 1, 1, 1, 0); }), 3);
}

TEST(ConvenienceForms, VisibleFormatsCommentsAndFunctions) {
  TXlsFile xls;
  xls.NewFileSheets(2);
  EXPECT_EQ(xls.GetSheetCount(), 2);
  TWbFormat bold = xls.GetFormat(0);
  bold.Font.Style = TWbFontStyle::Bold;
  const int32_t rowXF = xls.AddFormat(bold);
  xls.SetActiveSheet(2);
  xls.SetRowFormatAndCells(4, rowXF);
  xls.SetActiveSheet(1);
  // On another sheet than the active one: the row's format, else 0.
  EXPECT_EQ(xls.GetCellVisibleXFOnSheet(2, 4, 7), rowXF);
  EXPECT_EQ(xls.GetCellVisibleXFOnSheet(1, 4, 7), 0);
  EXPECT_TRUE(xls.GetCellVisibleFormatDefOnSheet(2, 4, 7).Font.Style & TWbFontStyle::Bold);
  xls.SetCommentText(2, 2, u"Note", u"Ann");
  const TRichString note = xls.GetCommentTextAt(2, 2);
  EXPECT_EQ(note.Text(), u"Note");
  ASSERT_EQ(note.RunCount(), 1);
  EXPECT_EQ(note.GetRun(0).Font.Name, u"Tahoma");
  EXPECT_EQ(note.GetRun(0).Font.Size20, 180);
  EXPECT_FALSE(xls.IsUserFunction(u"NOSUCHFUNCTION"));
  int32_t type = 0;
  std::vector<uint8_t> bytes;
  EXPECT_EQ(CoreErrorOf([&] { xls.GetImagePreferSvg(1, u"", type, bytes, false); }), 6);
  EXPECT_EQ(type, 9);
}

TEST(NamedStyles, SettingAStyleReplacesItsXFAndTheCellsFollow) {
  TXlsFile xls;
  xls.NewFile(1);
  TWbFormat look = xls.GetStyle(u"Normal", false);
  look.Font.Style = TWbFontStyle::Italic;
  xls.SetStyle(u"Mine", look);
  TWbFormat cell = xls.GetFormat(0);
  cell.Font = look.Font;
  cell.ParentStyle = u"Mine";
  const int32_t xf = xls.AddFormat(cell);
  EXPECT_TRUE(xls.GetFormat(xf).Font.Style & TWbFontStyle::Italic);
  // The style takes a new look in its place: the cell format built on it follows.
  look.Font.Style = TWbFontStyle::Bold;
  xls.SetStyle(u"Mine", look);
  EXPECT_TRUE(xls.GetStyle(u"Mine", false).Font.Style & TWbFontStyle::Bold);
  EXPECT_TRUE(xls.GetFormat(xf).Font.Style & TWbFontStyle::Bold);
  EXPECT_FALSE(xls.GetFormat(xf).Font.Style & TWbFontStyle::Italic);
}

TEST(ChartSheets, AddedWithItsDataSets) {
  TXlsFile xls;
  xls.Open(CellTextInterfaceFixture("sheet_ops.xls"));
  std::shared_ptr<TXlsxChartSpace> chart = xls.AddChartSheet(2, TChartType::Line, 500);
  ASSERT_TRUE(chart);
  EXPECT_EQ(xls.GetSheetCount(), 5);
  EXPECT_EQ(xls.GetActiveSheet(), 2);
  EXPECT_EQ(xls.GetSheetType(2), TSheetType::Chart);
  EXPECT_EQ(TXlsFileInternals::GetSheet(xls, 2).XlsxCharts.front(), chart);
  EXPECT_EQ(chart->Style, 102);
  EXPECT_EQ(xls.AddChartSheet(1, TChartType::None, 7)->Style, 7);
  EXPECT_EQ(xls.AddChartSheet(1, TChartType::None, 49)->Style, 2);
  // A chart sheet holds the three data sets.
  const auto& sheet = static_cast<const TWbChart&>(TXlsFileInternals::GetSheet(xls, 4));
  const std::vector<TChartSIIndexRecord*> sets = ChartSeriesData(sheet);
  ASSERT_EQ(sets.size(), 3u);
  EXPECT_EQ(sets[0]->Index(), 1);
  EXPECT_EQ(sets[2]->Index(), 3);
  // The formulas of the sheets after it still name their sheets.
  int32_t xf = -1;
  EXPECT_EQ(xls.GetCellValueOnSheet(5, 1, 1, xf).AsFormula().Text, u"=SUM(Data!A1:A3)");
  EXPECT_EQ(CoreErrorOf([&] { xls.AddChartSheet(9, TChartType::Bar, 1); }), 5);
}

TEST(InternalNames, OfTheOlderFormatsAreInlinedAndDeleted) {
  TXlsFile xls;
  xls.NewFile(1);
  TXlsNamedRange inner;
  inner.Name = u"Inner";
  inner.RangeFormula = u"=Sheet1!$A$1+1";
  xls.AddNamedRange(inner);
  TXlsNamedRange outer;
  outer.Name = u"Outer";
  outer.RangeFormula = u"=Inner*2";
  xls.AddNamedRange(outer);
  TWorkbook& book = TXlsFileInternals::Workbook(xls);
  TNameRecordList& names = book.Globals->Names;
  names.GetItem(0)->Name = u"\x01Inner";
  names.Reindex();
  book.Globals->InlineInternalNames(book);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names.GetItem(0)->Name, u"Outer");
  const TParsedTokenList& tokens = names.GetItem(0)->Tokens();
  for (int32_t i = 0; i < tokens.Count(); ++i) EXPECT_NE(tokens.GetToken(i)->GetBaseId(), ptg::Name);
  EXPECT_NE(Utf8(xls.GetNamedRange(1).RangeFormula).find("Sheet1!$A$1"), std::string::npos);
}

// An Excel 4 file (tests/fixtures/old_xls/make_old_xls.py) whose name Outer is an internal name's
// $A$1+1 times 2: the internal name goes, Outer keeps its meaning (its text too, in parentheses), and
// the cell that uses it keeps its formula and value.
TEST(InternalNames, OfARealExcel4FileAreInlinedAndDeleted) {
  TXlsFile xls;
  xls.Open(std::string(TESS_SOURCE_DIR) + "/tests/fixtures/old_xls/b4_names.xls");
  ASSERT_EQ(xls.GetNamedRangeCount(), 1);
  EXPECT_EQ(xls.GetNamedRange(1).Name, u"Outer");
  EXPECT_EQ(Utf8(xls.GetNamedRange(1).RangeFormula), "=(b4_names!$A$1+1)*2");
  int32_t xf = -1;
  const TCellValue b1 = xls.GetCellValueOnSheet(1, 1, 2, xf);
  ASSERT_TRUE(b1.IsFormula());
  EXPECT_EQ(b1.AsFormula().Text, u"=Outer");
  EXPECT_EQ(b1.AsFormula().Result.AsNumber(), 42.0);
}

}  // namespace
}  // namespace workbook
