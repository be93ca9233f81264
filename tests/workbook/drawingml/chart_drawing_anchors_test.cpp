// Anchors of chart user shapes and form controls, and the width of a chart style's theme line.
#include "workbook/drawingml/chart_drawing_anchors.h"

#include <gtest/gtest.h>

#include <limits>

#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

TEST(ChartDrawingAnchors, UserShapeCornersBecomeFourThousandthsOfTheChart) {
  const TClientAnchor a = ChartUserShapeAnchor(0.1, 0.2, 0.5, 0.6);
  EXPECT_TRUE(a.InChartCoordinates);
  EXPECT_EQ(a.Row1, 800);
  EXPECT_EQ(a.Row2, 2400);
  EXPECT_EQ(a.Col1, 400);
  EXPECT_EQ(a.Col2, 2000);
  // An absolute-size anchor keeps its "to" corner at 0.
  const TClientAnchor abs = ChartUserShapeAnchor(0.25, 0.5, 0, 0);
  EXPECT_EQ(abs.Row1, 2000);
  EXPECT_EQ(abs.Col1, 1000);
  EXPECT_EQ(abs.Row2, 0);
  EXPECT_EQ(abs.Col2, 0);
  EXPECT_THROW(ChartUserShapeAnchor(1e7, 0, 0, 0), ERangeError);
  EXPECT_THROW(ChartUserShapeAnchor(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0), ERangeError);
}

TEST(ChartDrawingAnchors, ControlAnchorTypeFollowsItsFlags) {
  EXPECT_EQ(ControlAnchorType(true, true), TWbAnchorType::MoveAndResize);
  EXPECT_EQ(ControlAnchorType(true, false), TWbAnchorType::MoveDontResize);
  EXPECT_EQ(ControlAnchorType(false, true), TWbAnchorType::DontMoveDontResize);
  EXPECT_EQ(ControlAnchorType(false, false), TWbAnchorType::DontMoveDontResize);
}

TEST(ChartDrawingAnchors, ThemeLineWidthScalesWithoutWrapping) {
  EXPECT_EQ(ScaleLineWidth(12700, 2), std::optional<int32_t>(25400));
  EXPECT_EQ(ScaleLineWidth(std::nullopt, 2), std::nullopt);
  EXPECT_THROW(ScaleLineWidth(std::numeric_limits<int32_t>::max(), 2), EIntOverflow);
  EXPECT_THROW(ScaleLineWidth(1 << 20, -(1 << 12)), EIntOverflow);
}

}  // namespace
}  // namespace workbook
