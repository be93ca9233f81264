// The DrawingML of xlsx charts read into the drawing model: shape properties of series and chart
// elements, text properties, rich titles, and the print settings of the chart space.
#include <gtest/gtest.h>

#include <string>

#include "workbook/charts/xlsx_chart_space.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/model/facade/xls_file.h"
#include "workbook/model/facade/xls_file_internals.h"
#include "workbook/model/sheet.h"

namespace workbook {
namespace {

std::string Charts() { return std::string(TESS_SOURCE_DIR) + "/tests/fixtures/xlsx_charts/"; }

// charts-lo.xlsx: the first chart's first series is filled 4F81BD without a line, its labels' text 10 pt.
TEST(XlsxChartDrawingML, SeriesShapeAndTextPropertiesAreModels) {
  TXlsFile xls;
  xls.Open(Charts() + "charts-lo.xlsx");
  const TSheet& sheet = TXlsFileInternals::GetSheet(xls, 1);
  ASSERT_FALSE(sheet.XlsxCharts.empty());
  const TXlsxChartSpace& space = *sheet.XlsxCharts[0];
  ASSERT_TRUE(space.Chart && space.Chart->PlotArea && !space.Chart->PlotArea->ChartGroups.empty());
  const TXlsxChartSerBaseWithAxis& series = *space.Chart->PlotArea->ChartGroups[0]->Series.at(0);
  ASSERT_TRUE(series.SpPr && series.SpPr->Fill);
  const auto* solid = dynamic_cast<const TSolidFill*>(series.SpPr->Fill->GetFillStyle().get());
  ASSERT_NE(solid, nullptr);
  EXPECT_EQ(solid->GetColor().ToUIColor(nullptr), TUIColor::FromRgb(0x4F, 0x81, 0xBD));
  ASSERT_TRUE(series.SpPr->Line && series.SpPr->Line->GetLineStyle());
  EXPECT_EQ(series.SpPr->Line->GetLineStyle()->GetWidth(), 0);
  EXPECT_EQ(series.SpPr->Line->GetLineStyle()->GetFill()->Kind(), TFillStyleType::NoFill);
  // A chart element's spPr reads no geometry and no transform.
  EXPECT_FALSE(series.SpPr->ShapeProperties->ShapeGeom);

  ASSERT_TRUE(series.DLbls);
  const TTxPr& labels = series.DLbls->Group.Shared.TxPr;
  ASSERT_EQ(labels.Text.ParagraphCount(), 1);
  const TDrawingParagraphProperties& paragraph = labels.Text.GetParagraph(0).GetProperties();
  ASSERT_TRUE(paragraph.HasDefaultRunProperties);
  EXPECT_EQ(paragraph.DefaultRunProperties.Attributes.Size, 1000);
  EXPECT_EQ(paragraph.DefaultRunProperties.Latin.Value().Typeface, u"Calibri");
  EXPECT_FALSE(labels.BodyPr.IsSet() && !labels.BodyPr.Wrap);

  // A copy of the shape properties shares nothing with them.
  const IObjectProperties copy = series.SpPr->CloneObject();
  EXPECT_NE(copy->Fill, series.SpPr->Fill);
  EXPECT_TRUE(copy->Fill->Equals(series.SpPr->Fill.get()));
}

TEST(XlsxChartDrawingML, PrintSettingsAreAPageSetup) {
  TXlsFile xls;
  xls.Open(std::string(TESS_FIXTURES_DIR) + "/real/poi/test-data/spreadsheet/WithThreeCharts.xlsx");
  int32_t checked = 0;
  for (int32_t n = 1; n <= xls.SheetCount(); ++n)
    for (const auto& space : TXlsFileInternals::GetSheet(xls, n).XlsxCharts) {
      ASSERT_TRUE(space->PrintSettings);
      EXPECT_TRUE(space->PrintSettings->HasMargins);
      EXPECT_NEAR(space->PrintSettings->LeftMargin, 0.7, 1e-9);
      EXPECT_NEAR(space->PrintSettings->HeaderMargin, 0.3, 1e-9);
      ++checked;
    }
  EXPECT_EQ(checked, 3);
}

}  // namespace
}  // namespace workbook
