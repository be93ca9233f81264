// Structural edits and copies on real drawings, tables and charts read from files (parts.xls and
// parts.xlsx, made by tests/fixtures/edits/make_parts.py): every part of the first sheet follows the
// cells as its kind says.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"

namespace workbook {
namespace {

std::string PartsFollowEditsFixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}

using tess_test::U8;

// How an object follows its cells: 0 moves and sizes, 2 moves only, 3 stays.
int32_t Follows(const TClientAnchor& a) {
  const auto bits = static_cast<int32_t>(a.AnchorType);
  if ((bits & 2) == 0) return 0;
  return (bits & 1) ? 3 : 2;
}

struct TObjectPlace {
  int32_t Follow = 0;
  TClientAnchor Anchor;
};

// The top-level objects of the active sheet with their anchors (1-based), comment boxes left out.
std::vector<TObjectPlace> PartsFollowEditsObjects(TXlsFile& xls) {
  std::vector<TObjectPlace> out;
  ISheetDrawing* drawing = TXlsFileInternals::GetSheet(xls, xls.GetActiveSheet()).DrawingObjects.get();
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) {
    if (drawing && drawing->Object(i - 1) && drawing->Object(i - 1)->IsCommentBox()) continue;
    const TClientAnchor a = xls.GetObjectAnchor(i);
    out.push_back({Follows(a), a});
  }
  return out;
}

// The series of the charts of a sheet (embedded charts, a chart sheet's, xlsx charts): name, categories
// and values.
std::vector<std::string> Series(TXlsFile& xls, int32_t sheetIndex) {
  std::vector<std::string> out;
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, sheetIndex);
  IFormulaWorkbook& book = xls.FormulaWorkbook();
  for (const auto& chart : sheet.XlsxCharts)
    if (chart)
      for (const TXlsxChartSerBaseWithAxis* s : chart->AllSeries()) {
        const TChartSeriesRefs r = GetXlsxSeriesRefs(*s, &book);
        out.push_back(U8(r.Name) + " " + U8(r.Categories) + " " + U8(r.Values));
      }
  std::vector<const TChartRecordList*> charts;
  if (auto* chartSheet = dynamic_cast<TWbChart*>(&sheet)) charts.push_back(chartSheet->ChartDef.Chart.get());
  for (const auto& def : sheet.EmbeddedCharts) charts.push_back(def ? def->Chart.get() : nullptr);
  for (const TChartRecordList* chart : charts)
    if (chart)
      for (const TChartSeriesRecord* s : SeriesInPlotOrder(chart->Cache())) {
        const TChartSeriesRefs r = GetSeriesRefs(*s, &book);
        out.push_back(U8(r.Name) + " " + U8(r.Categories) + " " + U8(r.Values));
      }
  return out;
}

std::vector<std::string> AllSeries(TXlsFile& xls) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.SheetCount(); ++i)
    for (const std::string& s : Series(xls, i)) out.push_back(s);
  return out;
}

// References to the rows of a sheet (as formula texts name it) moved down by n:
// "Data!$B$2:$B$6" -> "Data!$B$5:$B$9".
std::string RowsDown(const std::string& text, int32_t n, const std::string& sheet = "Data") {
  const std::string quoted = std::regex_replace(sheet, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
  const std::regex cell("((?:" + quoted + "|'" + quoted + R"(')!\$?[A-Z]+\$?)(\d+)(:\$?[A-Z]+\$?)?(\d+)?)");
  std::string out;
  size_t at = 0;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), cell); m != std::sregex_iterator(); ++m) {
    out += text.substr(at, static_cast<size_t>(m->position()) - at);
    out += (*m)[1].str() + std::to_string(std::stoi((*m)[2].str()) + n);
    if ((*m)[3].matched) out += (*m)[3].str() + std::to_string(std::stoi((*m)[4].str()) + n);
    at = static_cast<size_t>(m->position() + m->length());
  }
  return out + text.substr(at);
}

class PartsFile : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    xls.Open(PartsFollowEditsFixture(GetParam()));
    xls.SetActiveSheet(1);
  }
  bool IsXlsx() const { return std::string(GetParam()).find(".xlsx") != std::string::npos; }
  TXlsFile xls;
};

// The fixture holds what the edits are about: objects of the three anchor kinds, a chart, a comment.
TEST_P(PartsFile, HoldsEveryPart) {
  const std::vector<TObjectPlace> objects = PartsFollowEditsObjects(xls);
  std::vector<int32_t> kinds;
  for (const TObjectPlace& o : objects) kinds.push_back(o.Follow);
  // LibreOffice's .xls gives its objects the kinds 0 and 3 only (its comment box moves without sizing).
  for (int32_t kind : IsXlsx() ? std::vector<int32_t>{0, 2, 3} : std::vector<int32_t>{0, 3})
    EXPECT_NE(std::count(kinds.begin(), kinds.end(), kind), 0) << kind;
  EXPECT_FALSE(Series(xls, 1).empty());
  EXPECT_EQ(xls.GetCommentRowCount() >= 3, true);
  if (IsXlsx()) {
    EXPECT_EQ(xls.GetTableCount(), 1);
  }
}

// Three whole rows inserted at the top: every part moves down three rows but the objects that
// neither move nor size; the series of every sheet (the chart sheet's too) follow their cells.
TEST_P(PartsFile, ThreeRowsInsertedAtTheTop) {
  const std::vector<TObjectPlace> before = PartsFollowEditsObjects(xls);
  const std::vector<std::string> series = AllSeries(xls);
  // The comment box of the .xls file (an xlsx note's box is drawn from the note alone).
  const ICommentProperties box = xls.GetCommentPropertiesAt(3, 2);
  EXPECT_EQ(box != nullptr, !IsXlsx());
  const std::vector<TXlsCellRange> validations = xls.GetDataValidationRanges(1);
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 3, 2, 2);

  const std::vector<TObjectPlace> after = PartsFollowEditsObjects(xls);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    const int32_t down = before[i].Follow == 3 ? 0 : 3;
    EXPECT_EQ(after[i].Follow, before[i].Follow) << i;
    EXPECT_EQ(after[i].Anchor.Row1, before[i].Anchor.Row1 + down) << i;
    EXPECT_EQ(after[i].Anchor.Row2, before[i].Anchor.Row2 + down) << i;
    EXPECT_EQ(after[i].Anchor.Dy1, before[i].Anchor.Dy1) << i;
    EXPECT_EQ(after[i].Anchor.Col1, before[i].Anchor.Col1) << i;
    EXPECT_EQ(after[i].Anchor.Col2, before[i].Anchor.Col2) << i;
  }
  std::vector<std::string> expected;
  for (const std::string& s : series) expected.push_back(RowsDown(s, 3));
  EXPECT_EQ(AllSeries(xls), expected);
  // The comment moved with its cell, and its box with it, beside the cell as before.
  EXPECT_EQ(xls.GetCommentCountInRow(3), 0);
  ASSERT_EQ(xls.GetCommentCountInRow(6), 1);
  EXPECT_EQ(xls.GetCommentCol(6, 1), 2);
  if (box) {
    ASSERT_NE(xls.GetCommentPropertiesAt(6, 2), nullptr);
    const TClientAnchor moved = xls.GetCommentPropertiesAt(6, 2)->Anchor;
    EXPECT_EQ(moved.Row1, box->Anchor.Row1 + 3);
    EXPECT_EQ(moved.Row2, box->Anchor.Row2 + 3);
    EXPECT_EQ(moved.Col1, box->Anchor.Col1);
    EXPECT_EQ(moved.Dy1, box->Anchor.Dy1);
  }
  const std::vector<TXlsCellRange> validated = xls.GetDataValidationRanges(1);
  ASSERT_EQ(validated.size(), validations.size());
  EXPECT_EQ(validated[0].Top, validations[0].Top + 3);
  if (IsXlsx()) {
    const TXlsCellRange table = xls.GetTableAt(1).Range;
    EXPECT_EQ(table.Top, 4);
    EXPECT_EQ(table.Bottom, 9);
  }
}

// A copy of the sheet carries every drawing object with its parts: pictures with their bytes, the
// chart with its series, the button, the comment box with its text; the copy's objects are its own.
TEST_P(PartsFile, SheetCopyCarriesTheDrawing) {
  TSheet& source = TXlsFileInternals::GetSheet(xls, 1);
  TSheetCopyContext context;
  context.DestSheetIndex = 0;
  std::unique_ptr<TSheet> copy = source.CopyTo(context);
  ASSERT_NE(copy->DrawingObjects, nullptr);
  ASSERT_EQ(copy->DrawingObjects->ObjectCount(), source.DrawingObjects->ObjectCount());
  for (int32_t i = 0; i < copy->DrawingObjects->ObjectCount(); ++i) {
    IDrawingShape* from = source.DrawingObjects->Object(i);
    IDrawingShape* to = copy->DrawingObjects->Object(i);
    EXPECT_NE(from, to);
    EXPECT_TRUE(from->Anchor().Equals(to->Anchor())) << i;
    EXPECT_EQ(from->HasPicture(), to->HasPicture()) << i;
    if (from->HasPicture()) {
      EXPECT_EQ(from->Picture(false, false).Bytes, to->Picture(false, false).Bytes) << i;
    }
    EXPECT_EQ(from->IsCommentBox(), to->IsCommentBox()) << i;
  }
  EXPECT_EQ(copy->EmbeddedCharts.size() + copy->XlsxCharts.size(),
            source.EmbeddedCharts.size() + source.XlsxCharts.size());
  // The copy's chart is its own: an edit of its formulas leaves the source's alone.
  if (!copy->XlsxCharts.empty()) {
    ASSERT_NE(copy->XlsxCharts[0], nullptr);
    EXPECT_NE(copy->XlsxCharts[0].get(), source.XlsxCharts[0].get());
    EXPECT_EQ(copy->XlsxCharts[0]->AllSeries().size(), source.XlsxCharts[0]->AllSeries().size());
  }
  if (!copy->EmbeddedCharts.empty()) {
    ASSERT_NE(copy->EmbeddedCharts[0], nullptr);
    ASSERT_NE(copy->EmbeddedCharts[0]->Chart, nullptr);
    EXPECT_EQ(copy->EmbeddedCharts[0]->Chart->Cache().AI.Count(),
              source.EmbeddedCharts[0]->Chart->Cache().AI.Count());
  }
  // The note of B3 keeps its text; on the .xls sheet through its copied box.
  TNoteRecord* note = copy->Notes.GetNote(2, 1);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(U8(note->GetText().Text()), "check this");
  EXPECT_EQ(note->ClientData() != nullptr, !IsXlsx());
  if (note->ClientData()) {
    EXPECT_NE(note->ClientData(), source.Notes.GetNote(2, 1)->ClientData());
  }
}

// Whole columns: column D deleted, then a column inserted at B, which lies inside the table.
TEST_P(PartsFile, ColumnsDeletedAndInserted) {
  const std::vector<TObjectPlace> before = PartsFollowEditsObjects(xls);
  xls.DeleteRange(TXlsCellRange::Create(1, 4, 1, 4), 3);
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 2, 1, 2), 1, 2, 1, 3, 2);
  const std::vector<std::string> series = Series(xls, 1);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0], "Data!$C$1 Data!$A$2:$A$6 Data!$C$2:$C$6");
  const std::vector<TObjectPlace> after = PartsFollowEditsObjects(xls);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    // Right of the deleted column and of the inserted one: back where they were when they move.
    if (before[i].Follow == 3 || before[i].Anchor.Col1 <= 4) continue;
    EXPECT_EQ(after[i].Anchor.Col1, before[i].Anchor.Col1) << i;
    EXPECT_EQ(after[i].Anchor.Col2, before[i].Anchor.Col2) << i;
  }
  if (IsXlsx()) {
    // The table grew by a column named by its header cell.
    const TTableDefinition table = xls.GetTableAt(1);
    EXPECT_EQ(table.Range.Left, 1);
    EXPECT_EQ(table.Range.Right, 4);
    ASSERT_EQ(table.ColumnCount(), 4);
    EXPECT_EQ(U8(table.GetColumn(1).Name), "Column1");
    EXPECT_EQ(U8(xls.GetStringFromCellOnSheet(1, 1, 2)), "Column1");
  }
}

// The charts of a copied sheet whose series read the sheet copied read the copy instead (taking the
// chart sheet for the copy of the first sheet: its series then read its own cells).
TEST_P(PartsFile, ChartsOfACopiedSheetReadTheCopy) {
  std::vector<std::string> expected;
  for (std::string line : Series(xls, 2)) {
    for (size_t at = line.find("Data!"); at != std::string::npos; at = line.find("Data!", at))
      line.replace(at, 4, "ChartSheet");
    expected.push_back(line);
  }
  TXlsFileInternals::Workbook(xls).ArrangeCopiedSheetObjects(0, 1);
  EXPECT_EQ(Series(xls, 2), expected);
  EXPECT_NE(expected[0].find("ChartSheet!$C$2:$C$6"), std::string::npos) << expected[0];
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PartsFile, ::testing::Values("parts.xls", "parts.xlsx"));

// A renamed table is renamed in the formulas of validations (and the other formulas of the sheet).
TEST(TableRenames, ReachValidationFormulas) {
  TXlsFile xls;
  xls.Open(PartsFollowEditsFixture("parts.xlsx"));
  xls.SetActiveSheet(1);
  TDataValidationInfo info;
  info.ValidationType = TDataValidationDataType::List;
  info.FirstFormula = u"=Sales[Item]";
  xls.AddDataValidation(TXlsCellRange::Create(10, 1, 12, 1), info);
  const int32_t index = xls.GetDataValidationCount();
  xls.RenameTable(u"Sales", u"Orders");
  EXPECT_EQ(U8(xls.GetDataValidationInfo(index).FirstFormula), "=Orders[Item]");
}

// Real files made by other programs: three rows inserted at the top of the first sheet move its tables,
// pivot tables, pictures and objects (but those that neither move nor size) and every chart series
// that reads its cells, on any sheet.
class RealFile : public ::testing::TestWithParam<const char*> {};

TEST_P(RealFile, ThreeRowsInsertedAtTheTop) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/" + GetParam());
  xls.SetActiveSheet(1);
  const std::string first = U8(xls.GetSheetName(1));
  std::vector<TXlsCellRange> tables;
  for (int32_t i = 1; i <= xls.GetSheetTableCount(); ++i) tables.push_back(xls.GetTableAt(i).Range);
  const std::vector<TXlsCellRange> pivots = TXlsFileInternals::Workbook(xls).XlsxPivotLocations.empty()
                                                ? std::vector<TXlsCellRange>()
                                                : TXlsFileInternals::Workbook(xls).XlsxPivotLocations[0];
  std::vector<TClientAnchor> pictures;
  for (int32_t i = 1; i <= xls.GetImageCount(); ++i) pictures.push_back(xls.GetImageProperties(i)->Anchor);
  const std::vector<TObjectPlace> objects = PartsFollowEditsObjects(xls);
  const std::vector<std::string> series = AllSeries(xls);
  ASSERT_FALSE(tables.empty() && pivots.empty() && pictures.empty() && objects.empty() && series.empty());

  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 3, 2, 2);

  ASSERT_EQ(xls.GetSheetTableCount(), static_cast<int32_t>(tables.size()));
  for (size_t i = 0; i < tables.size(); ++i) {
    const TXlsCellRange r = xls.GetTableAt(static_cast<int32_t>(i) + 1).Range;
    EXPECT_EQ(r.Top, tables[i].Top + 3) << i;
    EXPECT_EQ(r.Bottom, tables[i].Bottom + 3) << i;
    EXPECT_EQ(r.Left, tables[i].Left) << i;
  }
  if (!pivots.empty()) {
    ASSERT_EQ(TXlsFileInternals::Workbook(xls).XlsxPivotLocations[0].size(), pivots.size());
    for (size_t i = 0; i < pivots.size(); ++i)
      EXPECT_EQ(TXlsFileInternals::Workbook(xls).XlsxPivotLocations[0][i].Top, pivots[i].Top + 3);
  }
  ASSERT_EQ(xls.GetImageCount(), static_cast<int32_t>(pictures.size()));
  for (size_t i = 0; i < pictures.size(); ++i) {
    const TClientAnchor a = xls.GetImageProperties(static_cast<int32_t>(i) + 1)->Anchor;
    const int32_t down = Follows(pictures[i]) == 3 ? 0 : 3;
    EXPECT_EQ(a.Row1, pictures[i].Row1 + down) << i;
    EXPECT_EQ(a.Col1, pictures[i].Col1) << i;
  }
  const std::vector<TObjectPlace> after = PartsFollowEditsObjects(xls);
  ASSERT_EQ(after.size(), objects.size());
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_EQ(after[i].Anchor.Row1, objects[i].Anchor.Row1 + (objects[i].Follow == 3 ? 0 : 3)) << i;
  std::vector<std::string> expected;
  for (const std::string& line : series) expected.push_back(RowsDown(line, 3, first));
  EXPECT_EQ(AllSeries(xls), expected);
}

INSTANTIATE_TEST_SUITE_P(Real, RealFile,
                         ::testing::Values("calamine/tests/table-multiple.xlsx",
                                           "calamine/tests/picture.xlsx", "calamine/tests/picture.xls",
                                           "calamine/tests/pivots.xlsx",
                                           "calamine/tests/xls_cross_sheet_chart.xls",
                                           "poi/test-data/spreadsheet/44010-SingleChart.xls",
                                           "poi/test-data/spreadsheet/WithThreeCharts.xlsx",
                                           "poi/test-data/spreadsheet/WithCheckBoxes.xls",
                                           "poi/test-data/spreadsheet/SingleCellTable.xlsx",
                                           "poi/test-data/spreadsheet/EmbeddedChartHeaderTest.xls",
                                           "poi/test-data/spreadsheet/WithFormattedGraphTitle.xls"));

// The drawing of an .xls file takes a new anchor on each of its top-level objects, of any kind; the
// anchor reads back as set.
TEST(BiffShapes, TakeANewAnchorOfEachKind) {
  TXlsFile xls;
  xls.Open(PartsFollowEditsFixture("parts.xls"));
  const struct {
    TWbAnchorType Type;
    int32_t Row1, Dy1, Col1, Dx1, Row2, Dy2, Col2, Dx2;
  } cases[] = {{TWbAnchorType::MoveAndResize, 5, 10, 2, 100, 8, 200, 4, 900},
               {TWbAnchorType::MoveDontResize, 1, 0, 1, 0, 1, 255, 1, 1024},
               {TWbAnchorType::DontMoveDontResize, 40, 128, 9, 512, 44, 0, 12, 0}};
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) {
    for (const auto& c : cases) {
      const TClientAnchor a =
          TClientAnchor::Create(c.Type, c.Row1, c.Dy1, c.Col1, c.Dx1, c.Row2, c.Dy2, c.Col2, c.Dx2);
      xls.SetObjectAnchor(i, u"", a);
      const TClientAnchor back = xls.GetObjectAnchor(i);
      EXPECT_TRUE(back.Equals(a)) << i;
      EXPECT_EQ(Follows(back), static_cast<int32_t>(c.Type)) << i;
    }
  }
}

// Row heights change: an object that moves and sizes keeps its cells; one that keeps its size spans
// fewer rows once rows under it grow; one that neither moves nor sizes keeps its place on the page, so a
// taller row above it moves it over other cells.
TEST(BiffShapes, RowsGrowUnderTheObjects) {
  // The second picture over rows 5..9 (1-based, offsets 0) in each kind; rows 2, 6 and 7 then twice
  // as high as the others.
  const int32_t picture = 3;
  const struct {
    TWbAnchorType Type;
    int32_t Row1, Row2;
  } cases[] = {{TWbAnchorType::MoveAndResize, 5, 9},
               {TWbAnchorType::MoveDontResize, 5, 7},
               {TWbAnchorType::DontMoveDontResize, 4, 7}};
  for (const auto& c : cases) {
    TXlsFile xls;
    xls.Open(PartsFollowEditsFixture("parts.xls"));
    xls.SetObjectAnchor(picture, u"", TClientAnchor::Create(c.Type, 5, 0, 3, 0, 9, 0, 5, 0));
    const int32_t height = xls.GetRowHeight(6);
    for (int32_t row = 1; row <= 9; ++row) ASSERT_EQ(xls.GetRowHeight(row), height) << row;
    for (int32_t row : {2, 6, 7}) xls.SetRowHeight(row, 2 * height);
    const TClientAnchor a = xls.GetObjectAnchor(picture);
    EXPECT_EQ(a.Row1, c.Row1) << static_cast<int32_t>(c.Type);
    EXPECT_EQ(a.Row2, c.Row2) << static_cast<int32_t>(c.Type);
    EXPECT_EQ(a.Dy1, 0) << static_cast<int32_t>(c.Type);
    EXPECT_EQ(a.Col1, 3) << static_cast<int32_t>(c.Type);
    EXPECT_EQ(a.Col2, 5) << static_cast<int32_t>(c.Type);
  }
}

// The chart settings kept in future records of a real file: of its eight charts, the last two lay their
// inner plot area out by hand (x and y as edges, width and height as factors); none names a chart style
// or how empty cells are plotted, so those read as the default and as no value.
TEST(ChartSettings, ReadFromARealFile) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/49581.xls");
  std::vector<const TChartDef*> charts;
  for (int32_t i = 1; i <= xls.SheetCount(); ++i)
    for (const auto& def : TXlsFileInternals::GetSheet(xls, i).EmbeddedCharts)
      if (def) charts.push_back(def.get());
  ASSERT_EQ(charts.size(), 8U);
  for (size_t i = 0; i < charts.size(); ++i) {
    EXPECT_EQ(charts[i]->GetChartStyle(-1), -1) << i;
    EXPECT_EQ(charts[i]->GetPlotEmptyCells(), std::nullopt) << i;
    const std::optional<TCrtLayoutRect> layout = charts[i]->GetPlotAreaLayout();
    ASSERT_EQ(layout.has_value(), i >= 6) << i;
    if (!layout) continue;
    EXPECT_EQ(layout->XMode, 2);
    EXPECT_EQ(layout->YMode, 2);
    EXPECT_EQ(layout->WidthMode, 1);
    EXPECT_EQ(layout->HeightMode, 1);
    EXPECT_NEAR(layout->X, 0.22185, 1e-5);
    EXPECT_NEAR(layout->Y, 0.05138, 1e-5);
    EXPECT_NEAR(layout->Width, 0.70477, 1e-5);
    EXPECT_NEAR(layout->Height, 0.82908, 1e-5);
  }
}

// The chart interface's services on a chart read from a file: a new group of a kind plotted on axes gets
// two axes of its own that cross each other (a scatter group values on both), a pie group none; a new
// series is numbered after its group's others; a series removed leaves the others in order, and an
// index outside the series is refused.
TEST(XlsxChartServices, GroupsAndSeriesAddedAndRemoved) {
  TXlsFile xls;
  xls.Open(PartsFollowEditsFixture("parts.xlsx"));
  TXlsxChartPlotArea* found = nullptr;
  for (int32_t i = 1; i <= xls.SheetCount() && !found; ++i)
    for (const auto& c : TXlsFileInternals::GetSheet(xls, i).XlsxCharts)
      if (!found && c && c->Chart && c->Chart->PlotArea && !c->Chart->PlotArea->ChartGroups.empty())
        found = c->Chart->PlotArea.get();
  ASSERT_NE(found, nullptr);
  TXlsxChartPlotArea& plot = *found;

  const struct {
    TChartType Kind;
    const char16_t* Element;
    size_t NewAxes;
    TChartAxisType First;
  } cases[] = {{TChartType::Line, u"lineChart", 2, TChartAxisType::Category},
               {TChartType::Scatter, u"scatterChart", 2, TChartAxisType::Value},
               {TChartType::Pie, u"pieChart", 0, TChartAxisType::Value}};
  for (const auto& c : cases) {
    std::set<int64_t> ids;
    for (const auto& a : plot.Axes) ids.insert(a->AxId);
    const size_t axes = plot.Axes.size();
    const TXlsxChartDefinition& group = plot.AddGroupWithAxes(c.Kind, c.Element);
    EXPECT_EQ(&group, plot.ChartGroups.back().get());
    ASSERT_EQ(plot.Axes.size(), axes + c.NewAxes) << rtl::Utf16ToUtf8(c.Element);
    if (c.NewAxes == 0) continue;
    const TXlsxChartAxis& first = *plot.Axes[axes];
    const TXlsxChartAxis& second = *plot.Axes[axes + 1];
    EXPECT_EQ(ids.count(first.AxId) + ids.count(second.AxId), 0U);
    EXPECT_NE(first.AxId, second.AxId);
    EXPECT_EQ(first.CrossAx, second.AxId);
    EXPECT_EQ(second.CrossAx, first.AxId);
    EXPECT_EQ(first.Kind, c.First);
    EXPECT_EQ(second.Kind, TChartAxisType::Value);
    EXPECT_EQ(group.AxisIds, (std::vector<int64_t>{first.AxId, second.AxId}));
  }

  TXlsxChartDefinition& group = *plot.ChartGroups.front();
  const int32_t count = group.SeriesCount();
  ASSERT_GT(count, 0);
  int64_t highest = 0;
  for (int32_t i = 0; i < count; ++i)
    highest = std::max({highest, group.SeriesAt(i)->Idx, group.SeriesAt(i)->Order});
  const TXlsxChartSerBaseWithAxis& added = group.AddSeries();
  EXPECT_EQ(group.SeriesCount(), count + 1);
  EXPECT_EQ(added.Idx, highest + 1);
  EXPECT_EQ(added.Order, highest + 1);
  const TXlsxChartSerBaseWithAxis* second = group.SeriesAt(1);
  group.DeleteSeries(0);
  EXPECT_EQ(group.SeriesCount(), count);
  EXPECT_EQ(group.SeriesAt(0), second);
  EXPECT_THROW(group.DeleteSeries(count), EVadiDazException);
  EXPECT_THROW(group.DeleteSeries(-1), EVadiDazException);
  EXPECT_EQ(group.SeriesCount(), count);
}

}  // namespace
}  // namespace workbook
