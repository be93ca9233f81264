// Charts as drawing objects through the file object: the embedded charts of an .xls sheet copied into
// another workbook, charts added to the sheets of a workbook read from .xls, and the shapes drawn over
// an xlsx chart sheet's chart following the sheet's drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/support/utf8_text.h"
#include "workbook/biff8/drawing/escher_record.h"
#include "workbook/biff8/drawing/obj_record.h"
#include "workbook/cells/cell_value.h"
#include "workbook/charts/chart_loader.h"
#include "workbook/charts/chart_options.h"
#include "workbook/charts/chart_series_refs.h"
#include "workbook/charts/chart_typed_records.h"
#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/drawingml/shape_options.h"
#include "workbook/drawingml/shape_properties.h"
#include "workbook/foundations/biff8_record_ids.h"
#include "workbook/model/excel_chart.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"
#include "workbook/model/sheet_kinds.h"
#include "workbook/model/workbook_globals.h"
#include "workbook/styles/font_record.h"
#include "workbook/styles/format_record.h"

namespace workbook {
namespace {

std::string ChartObjectsFixture(const std::string& path) {
  return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/" + path;
}

using tess_test::U8;

// Every chart object of the active sheet: its series' values link, one line per object.
std::vector<std::string> ChartLinks(TXlsFile& xls) {
  std::vector<std::string> out;
  for (int32_t i = 1; i <= xls.GetObjectCount(); ++i) {
    std::shared_ptr<IExcelChart> chart = xls.GetChart(i, u"");
    if (!chart) continue;
    std::string line = std::to_string(chart->SeriesCount()) + ":";
    for (int32_t s = 0; s < chart->SeriesCount(); ++s)
      line += " " + U8(chart->GetSeriesLink(s, TChartLinkKind::Values));
    out.push_back(line);
  }
  return out;
}

// The records a save writes for each embedded chart of the sheet, read again as charts: the values
// links of their series in the form of ChartLinks, sorted.
std::vector<std::string> SavedChartLinks(TXlsFile& xls, int32_t sheetIndex) {
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, sheetIndex);
  std::vector<std::string> out;
  for (const TEscherClientDataRecord* object : sheet.EmbeddedChartObjects) {
    const auto* obj = object ? dynamic_cast<const TMsObj*>(object->ClientData.get()) : nullptr;
    if (!obj) continue;
    TChartDef reread;
    if (!reread.LoadFromSubstream(obj->ChartRecords(),
                                  ChartLoadContextOf(sheet.Globals, &xls.FormulaWorkbook())) ||
        !reread.Chart)
      continue;
    const std::vector<const TChartSeriesRecord*> series = SeriesInPlotOrder(reread.Chart->Cache());
    std::string line = std::to_string(series.size()) + ":";
    for (const TChartSeriesRecord* s : series)
      line += " =" + U8(GetSeriesRefs(*s, &xls.FormulaWorkbook()).Values);
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The first series' values as the copy's cells give them.
std::vector<double> FirstSeriesValues(TXlsFile& xls, int32_t object) {
  std::shared_ptr<IExcelChart> chart = xls.GetChart(object, u"");
  std::vector<double> out;
  if (!chart) return out;
  for (const auto& row : chart->GetSeriesValues(0, TChartLinkKind::Values).Array)
    for (const TSingleFormulaValue& v : row) out.push_back(v.AsNumber());
  return out;
}

// The fonts and number formats the chart records of a sheet's chart objects name, as that sheet's
// workbook holds them: one line per FONTX font, ALRUNS run font and IFMT format, in record order; the
// records kept for saving and the typed charts read from them.
std::vector<std::string> ChartFontsAndFormats(TXlsFile& xls, int32_t sheetIndex) {
  TSheet& sheet = TXlsFileInternals::GetSheet(xls, sheetIndex);
  const TWorkbookStyles& styles = sheet.Globals->Styles;
  const auto font = [&](int32_t index) {
    const TWbFont f = styles.Fonts.GetWbFont(index);
    return U8(f.Name) + " " + std::to_string(f.Size20);
  };
  std::vector<std::string> out;
  for (const TEscherClientDataRecord* object : sheet.EmbeddedChartObjects) {
    const auto* obj = object ? dynamic_cast<const TMsObj*>(object->ClientData.get()) : nullptr;
    if (!obj) continue;
    for (const TRecordPtr<TxBaseRecord>& r : obj->ChartRecords()) {
      if (!r) continue;
      const std::vector<uint8_t>& d = r->Data;
      const auto word = [&d](size_t at) { return static_cast<int32_t>(d[at] | (d[at + 1] << 8)); };
      if (r->Id() == ChartIds::FontX && d.size() >= 2) out.push_back("font " + font(word(0)));
      if (r->Id() == ChartIds::ALRuns)
        for (size_t at = 4; at + 2 <= d.size(); at += 4) out.push_back("run " + font(word(at)));
      if (r->Id() == ChartIds::IFmt && d.size() >= 2)
        out.push_back("format " + U8(styles.Formats.GetFormatString(word(0))));
    }
  }
  std::function<void(const TChartRecordList*)> walk = [&](const TChartRecordList* list) {
    if (!list) return;
    for (const TRecordPtr<TBaseRecord>& r : list->Records()) {
      if (const auto* x = dynamic_cast<const TChartFontXRecord*>(r.get()))
        out.push_back("typed font " + font(x->FontIndex()));
      if (const auto* x = dynamic_cast<const TChartIFmtRecord*>(r.get()))
        out.push_back("typed format " + U8(styles.Formats.GetFormatString(x->FormatIndex())));
      if (const auto* chart = dynamic_cast<const TChartBaseRecord*>(r.get())) walk(chart->Children());
    }
  };
  for (const std::shared_ptr<TChartDef>& chart : sheet.EmbeddedCharts)
    if (chart) walk(chart->Chart.get());
  return out;
}

// Sheet 1 of charts.xls and charts.xlsx (five charts of 3, 3, 1, 2 and 2 series) copied between two
// sheets of another workbook: every object keeps its own chart, and the series read the copy, whether
// or not the target had external sheets of its own before.
TEST(ChartObjectCopies, ChartsIntoAnotherWorkbook) {
  for (const char* file : {"charts/charts.xls", "charts/charts.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile source;
    source.Open(ChartObjectsFixture(file));
    source.SetActiveSheet(1);
    const std::vector<std::string> expected = ChartLinks(source);
    ASSERT_EQ(expected.size(), 5u);
    const bool xls = std::string(file).ends_with(".xls");
    for (const bool externSheets : {false, true}) {
      SCOPED_TRACE(externSheets ? "target with external sheets" : "target without external sheets");
      TXlsFile target;
      target.NewFile(3);
      // Six fonts the source does not have: the copied charts' font indexes must name the target's own.
      for (int32_t n = 1; n <= 6; ++n) {
        TWbFont extra = TWbFont::CreateDefault();
        extra.Name = u"Zza " + rtl::Utf8ToUtf16(std::to_string(n + 7));
        extra.Size20 = 260;
        target.AddFont(extra);
      }
      for (int32_t s = 1; s <= 3; ++s) {
        target.SetActiveSheet(s);
        target.SetActiveSheetName(u"T" + rtl::Utf8ToUtf16(std::to_string(s)));
        target.SetCellValue(2, 2, TCellValue::FromNumber(100 * s));
      }
      // A formula that names another sheet makes the target's first external sheet (T3).
      if (externSheets) {
        target.SetActiveSheet(1);
        target.SetCellValue(1, 1, TCellValue::FromFormula(TFormula::CreateFromText(u"=T3!B2")));
      }
      target.CopySheetsFromFile({1}, 2, &source);
      target.SetActiveSheet(2);
      ASSERT_EQ(U8(target.GetActiveSheetName()), "Sheet1");
      EXPECT_EQ(target.GetObjectCount(), 5);
      const TSheet& copy = TXlsFileInternals::GetSheet(target, 2);
      EXPECT_EQ(xls ? copy.EmbeddedCharts.size() : copy.XlsxCharts.size(), 5u);
      if (xls) {
        EXPECT_EQ(copy.EmbeddedChartObjects.size(), 5u);
        // The records kept for saving name the copy's cells too.
        std::vector<std::string> sorted = expected;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(SavedChartLinks(target, 2), sorted);
        // The fonts and formats of the copied charts are those of the source's charts.
        const std::vector<std::string> looks = ChartFontsAndFormats(source, 1);
        ASSERT_FALSE(looks.empty());
        EXPECT_EQ(ChartFontsAndFormats(target, 2), looks);
      }
      EXPECT_EQ(ChartLinks(target), expected);
      EXPECT_EQ(FirstSeriesValues(target, 1), (std::vector<double>{10, 12, 9, 14}));
    }
  }
}

// A chart object deleted from sheet 1 of charts.xls and charts.xlsx takes its chart with it; the
// others keep theirs.
TEST(ChartObjectCopies, ADeletedChartObjectTakesItsChart) {
  for (const char* file : {"charts/charts.xls", "charts/charts.xlsx"}) {
    SCOPED_TRACE(file);
    TXlsFile xls;
    xls.Open(ChartObjectsFixture(file));
    xls.SetActiveSheet(1);
    std::vector<std::string> expected = ChartLinks(xls);
    ASSERT_EQ(expected.size(), 5u);
    xls.DeleteObject(2, u"");
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ChartLinks(xls), expected);
    const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
    if (std::string(file).ends_with(".xls")) {
      EXPECT_EQ(sheet.EmbeddedCharts.size(), 4u);
    } else {
      EXPECT_EQ(sheet.XlsxCharts.size(), 4u);
    }
  }
}

// A chart whose link names a sheet the target lacks: the copy's link is left without its formula
// rather than read from another sheet.
TEST(ChartObjectCopies, ALinkToASheetTheTargetLacksIsLeftOut) {
  TXlsFile source;
  source.Open(ChartObjectsFixture("charts/charts.xls"));
  source.SetActiveSheet(1);
  std::shared_ptr<IExcelChart> chart = source.GetChart(1, u"");
  ASSERT_NE(chart, nullptr);
  source.InsertAndCopySheets(0, 3, 1);
  const std::u16string other = source.GetSheetName(3);
  chart->SetSeriesLink(0, TChartLinkKind::Values, u"='" + other + u"'!$A$1:$A$4");
  TXlsFile target;
  target.NewFile(1);
  target.SetActiveSheet(1);
  target.SetActiveSheetName(u"Only");
  target.CopySheetsFromFile({1}, 2, &source);
  target.SetActiveSheet(2);
  std::shared_ptr<IExcelChart> copied = target.GetChart(1, u"");
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(U8(copied->GetSeriesLink(0, TChartLinkKind::Values)), "");
  EXPECT_EQ(U8(copied->GetSeriesLink(1, TChartLinkKind::Values)), "=Sheet1!$C$2:$C$5");
}

}  // namespace
}  // namespace workbook

namespace workbook {
namespace {

// A chart added to a worksheet of a workbook read from .xls, among its chart objects or on a sheet
// with none: the new object has a shape id of its own and the name "Chart N", and hands over its chart
// like the objects read with the sheet.
TEST(ChartObjectsAdded, OnTheSheetsOfAnXlsWorkbook) {
  struct TCase {
    const char* File;
    int32_t Sheet;
  };
  for (const TCase& c : {TCase{"charts/charts.xls", 1}, TCase{"workbook/sheet_ops.xls", 1}}) {
    SCOPED_TRACE(c.File);
    TXlsFile xls;
    xls.Open(ChartObjectsFixture(c.File));
    xls.SetActiveSheet(c.Sheet);
    const std::vector<std::string> before = ChartLinks(xls);
    const int32_t objects = xls.GetObjectCount();
    const TClientAnchor anchor =
        TClientAnchor::Create(TWbAnchorType::MoveAndResize, 40, 0, 2, 0, 55, 0, 8, 0);
    const IChartOptions options = TChartGroupOptions::Create(TChartType::Line, 0, 0, 0, nullptr, nullptr);
    const std::shared_ptr<IExcelChart> chart = xls.AddChart(anchor, options, 2, false);
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(xls.GetObjectCount(), objects + 1);
    const int32_t added = objects + 1;
    const int64_t id = xls.GetObjectShapeId(added);
    EXPECT_GT(id, 0);
    EXPECT_EQ(xls.FindObjectByShapeId(id), added);
    EXPECT_EQ(U8(xls.GetObjectName(added)), "Chart " + std::to_string(id));
    EXPECT_TRUE(xls.GetObjectAnchor(added, u"").Equals(anchor));
    // The object hands over the same chart, which takes series over the sheet's cells.
    ASSERT_NE(xls.GetChart(added, u""), nullptr);
    EXPECT_EQ(xls.GetChart(added, u"")->XlsxChart(), chart->XlsxChart());
    // One line group on a pair of axes of its own.
    ASSERT_EQ(chart->GetChartOptions().size(), 1u);
    EXPECT_EQ(chart->GetChartOptions()[0]->GetChartType(), TChartType::Line);
    EXPECT_EQ(chart->GetChartAxes().size(), 1u);
    EXPECT_EQ(chart->AddSeries(0, u"=$B$2:$B$5", u"", u"Added"), 0);
    EXPECT_EQ(U8(xls.GetChart(added, u"")->GetSeriesLink(0, TChartLinkKind::Title)), "Added");
    // The charts read with the sheet keep theirs.
    std::vector<std::string> now = ChartLinks(xls);
    ASSERT_EQ(now.size(), before.size() + 1);
    now.pop_back();
    EXPECT_EQ(now, before);
    // Its links follow rows inserted above them.
    xls.InsertAndCopyRange(TXlsCellRange::Create(1, 1, 1, 1), 1, 1, 1, 2, 2);
    EXPECT_EQ(U8(xls.GetChart(xls.FindObjectByShapeId(id), u"")->GetSeriesLink(0, TChartLinkKind::Values))
                  .substr(U8(xls.GetActiveSheetName()).size() + 1),
              "!$B$3:$B$6");
  }
}

// The shapes drawn over the chart sheet's chart of charts-shapes.xlsx follow the sheet's drawing: an
// added shape gets an entry with its anchor in fractions of the chart area, a deleted object takes its
// own entry with it.
TEST(ChartObjectsAdded, ChartSheetShapesFollowTheDrawing) {
  TXlsFile xls;
  xls.Open(ChartObjectsFixture("xlsx_charts/charts-shapes.xlsx"));
  xls.SetActiveSheet(2);
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 2);
  ASSERT_EQ(sheet.XlsxCharts.size(), 1u);
  const TXlsxChartSpace& chart = *sheet.XlsxCharts[0];
  ASSERT_NE(chart.UserShapes, nullptr);
  ASSERT_EQ(xls.GetObjectCount(), 2);
  ASSERT_EQ(chart.UserShapes->size(), 2u);

  IShapeProperties shape = TShapeProperties::CreateShapeProperties();
  shape->ShapeType = 1;
  shape->ShapeName = u"Box";
  shape->Anchor = TClientAnchor::Create(TWbAnchorType::MoveAndResize, 1000, 0, 500, 0, 3000, 0, 2500, 0);
  shape->ShapeOptions = CreateShapeOptionList();
  xls.AddAutoShape(shape);
  ASSERT_EQ(xls.GetObjectCount(), 3);
  ASSERT_EQ(chart.UserShapes->size(), 3u);
  const TChartShapeProps& box = *chart.UserShapes->back();
  const TClientAnchor a = sheet.DrawingObjects->Object(2)->Anchor();
  EXPECT_DOUBLE_EQ(box.FromX, a.Col1 / 4000.0);
  EXPECT_DOUBLE_EQ(box.FromY, a.Row1 / 4000.0);
  EXPECT_DOUBLE_EQ(box.ToX, a.Col2 / 4000.0);
  EXPECT_DOUBLE_EQ(box.ToY, a.Row2 / 4000.0);
  EXPECT_GT(box.ToX, box.FromX);
  EXPECT_EQ(box.AbsoluteSize, 0);

  // The first object (the text box "Note") and then the picture go; the added box's entry stays.
  xls.DeleteObject(1, u"");
  xls.DeleteObject(1, u"");
  ASSERT_EQ(xls.GetObjectCount(), 1);
  ASSERT_EQ(chart.UserShapes->size(), 1u);
  EXPECT_EQ(chart.UserShapes->front().get(), &box);
}

}  // namespace
}  // namespace workbook
