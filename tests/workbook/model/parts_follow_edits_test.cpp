// Structural edits and copies on real drawings, tables and charts read from files (parts.xls and
// parts.xlsx, made by tests/fixtures/edits/make_parts.py): every part of the first sheet follows the
// cells as its kind says.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/xlsx_chart_refs.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/model/xls_file.h"

namespace workbook {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/edits/" + name;
}

std::string U8(const std::u16string& s) { return rtl::Utf16ToUtf8(s); }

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
std::vector<TObjectPlace> Objects(TXlsFile& xls) {
  std::vector<TObjectPlace> out;
  ISheetDrawing* drawing = xls.GetSheet(xls.GetActiveSheet()).DrawingObjects.get();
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
  TSheet& sheet = xls.GetSheet(sheetIndex);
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

// References to Data's rows moved down by n: "Data!$B$2:$B$6" -> "Data!$B$5:$B$9".
std::string RowsDown(const std::string& text, int32_t n) {
  static const std::regex cell(R"((Data!\$?[A-Z]+\$?)(\d+)(:\$?[A-Z]+\$?)?(\d+)?)");
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), cell);
  size_t at = 0;
  for (auto m = begin; m != std::sregex_iterator(); ++m) {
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
    xls.Open(Fixture(GetParam()));
    xls.SetActiveSheet(1);
  }
  bool IsXlsx() const { return std::string(GetParam()).find(".xlsx") != std::string::npos; }
  TXlsFile xls;
};

// The fixture holds what the edits are about: objects of the three anchor kinds, a chart, a comment.
TEST_P(PartsFile, HoldsEveryPart) {
  const std::vector<TObjectPlace> objects = Objects(xls);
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
  const std::vector<TObjectPlace> before = Objects(xls);
  const std::vector<std::string> series = AllSeries(xls);
  // The comment box of the .xls file (an xlsx note's box is drawn from the note alone).
  const ICommentProperties box = xls.GetCommentPropertiesAt(3, 2);
  EXPECT_EQ(box != nullptr, !IsXlsx());
  const std::vector<TXlsCellRange> validations = xls.GetDataValidationRanges(1);
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 3, 2, 2);

  const std::vector<TObjectPlace> after = Objects(xls);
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
  TSheet& source = xls.GetSheet(1);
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
  const std::vector<TObjectPlace> before = Objects(xls);
  xls.DeleteRange(TXlsCellRange::Create(1, 4, 1, 4), 3);
  xls.InsertAndCopyRange(TXlsCellRange::Create(1, 2, 1, 2), 1, 2, 1, 3, 2);
  const std::vector<std::string> series = Series(xls, 1);
  ASSERT_EQ(series.size(), 1u);
  EXPECT_EQ(series[0], "Data!$C$1 Data!$A$2:$A$6 Data!$C$2:$C$6");
  const std::vector<TObjectPlace> after = Objects(xls);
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

INSTANTIATE_TEST_SUITE_P(BothKinds, PartsFile, ::testing::Values("parts.xls", "parts.xlsx"));

// The drawing of an .xls file takes a new anchor on each of its top-level objects, of any kind; the
// anchor reads back as set.
TEST(BiffShapes, TakeANewAnchorOfEachKind) {
  TXlsFile xls;
  xls.Open(Fixture("parts.xls"));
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
    xls.Open(Fixture("parts.xls"));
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

}  // namespace
}  // namespace workbook
