// Anchors of chart user shapes and form controls, and the width of a chart style's theme line.
#include "workbook/drawingml/chart_drawing_anchors.h"

#include <gtest/gtest.h>

#include <limits>

#include "tests/workbook/cells/calibri_sheet.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {
namespace {

TEST(ChartDrawingAnchors, UserShapeCornersBecomeFourThousandthsOfTheChart) {
  // The arguments come as x, y pairs while the anchor stores rows and columns: 0.1 * 4000 = 400 is
  // the first column and 0.2 * 4000 = 800 the first row. Swapping the two would still give
  // plausible numbers.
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
  // 1e7 * 4000 is 4e10, far beyond the 32-bit maximum of 2147483647, so it must throw instead of
  // wrapping.
  EXPECT_THROW(ChartUserShapeAnchor(1e7, 0, 0, 0), ERangeError);
  // NaN compares false with any bound, so a check that merely asks whether the value is too large
  // or too small would let it through.
  EXPECT_THROW(ChartUserShapeAnchor(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0), ERangeError);
}

TEST(ChartDrawingAnchors, ControlAnchorTypeFollowsItsFlags) {
  EXPECT_EQ(ControlAnchorType(true, true), TWbAnchorType::MoveAndResize);
  EXPECT_EQ(ControlAnchorType(true, false), TWbAnchorType::MoveDontResize);
  // Without the first flag the second has no effect: a control that does not move with its cells
  // does not resize with them either.
  EXPECT_EQ(ControlAnchorType(false, true), TWbAnchorType::DontMoveDontResize);
  EXPECT_EQ(ControlAnchorType(false, false), TWbAnchorType::DontMoveDontResize);
}

TEST(ChartDrawingAnchors, ControlAnchorsKeepTheFilesCellsPlusOne) {
  tess_test::TCalibriSheet sheet;
  // The first member marks the position as present; the next two are the row and column, counted
  // from 0. Row 1 and column 2 thus become Row1 = 2 and Col1 = 3 in the anchor.
  const TControlCellPosition from{true, 1, 2, 0, 0};
  const TControlCellPosition to{true, 4, 5, 0, 0};
  const auto a = ControlCellAnchor(false, true, from, to, &sheet);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->AnchorType, TWbAnchorType::DontMoveDontResize);
  EXPECT_EQ(a->Row1, 2);
  EXPECT_EQ(a->Col1, 3);
  EXPECT_EQ(a->Row2, 5);
  EXPECT_EQ(a->Col2, 6);
  EXPECT_FALSE(a->InChartCoordinates);
  // The flags change the anchor type through the same rule as the test above.
  EXPECT_EQ(ControlCellAnchor(true, true, from, to, &sheet)->AnchorType, TWbAnchorType::MoveAndResize);
  // No "to", or no sheet to measure: no anchor.
  EXPECT_FALSE(ControlCellAnchor(true, true, from, TControlCellPosition{}, &sheet).has_value());
  EXPECT_FALSE(ControlCellAnchor(true, true, from, to, nullptr).has_value());
}

TEST(ChartDrawingAnchors, ThemeLineWidthScalesWithoutWrapping) {
  EXPECT_EQ(ScaleLineWidth(12700, 2), std::optional<int32_t>(25400));
  // A missing width stays missing, so a caller can still tell it from a width of 0.
  EXPECT_EQ(ScaleLineWidth(std::nullopt, 2), std::nullopt);
  EXPECT_THROW(ScaleLineWidth(std::numeric_limits<int32_t>::max(), 2), EIntOverflow);
  // The product is -2 to the power 32, whose low 32 bits are all zero. A wrapped result would look
  // like a valid width of 0, so the overflow has to be caught in the multiplication itself.
  EXPECT_THROW(ScaleLineWidth(1 << 20, -(1 << 12)), EIntOverflow);
}

// A default theme whose line list gains a 12700 EMU line with a placeholder fill; its index.
int32_t AddThemeLine(ITheme& theme) {
  // A reference into the theme, so the line added below changes the theme that the caller passed
  // in.
  TLineStyleList& lines = theme.GetElements()->GetFormatScheme()->GetLineStyles();
  TLineStyleProps p;
  p.Width = 12700;
  p.LineJoin = TLineJoin::Round;
  lines.Add(TLineStyle::CreateLineStyle(
      TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(PlaceholderSchemeColor)), p));
  // The new line is last, so its index counted from 0 is the count minus one.
  return lines.Count() - 1;
}

TEST(ChartStyleResolution, LinesFromTheThemeTheEntryOrTheExplicitLine) {
  auto theme = TTheme::CreateDefaultTheme();
  const int32_t index = AddThemeLine(*theme);
  bool fromStyle = false;
  // No explicit line: the theme line, its width times the factor, recoloured with the entry's colour.
  ILineStyle line = ResolveChartLine(theme.get(), {index, 4, 1.0, 2}, nullptr, false, fromStyle);
  EXPECT_TRUE(fromStyle);
  EXPECT_EQ(line->GetWidth(), std::optional<int32_t>(25400));
  EXPECT_EQ(line->GetLineJoin(), std::optional<TLineJoin>(TLineJoin::Round));
  EXPECT_TRUE(line->GetFill()->Equals(*TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(4))));
  // Factor 0: no theme line; a 9525 line of the theme colour, bevel joins.
  line = ResolveChartLine(theme.get(), {index, 4, 1.0, 0}, nullptr, false, fromStyle);
  // The flag stays true although no theme line is used: it tells that no explicit line was given,
  // not that the theme's line list supplied the result.
  EXPECT_TRUE(fromStyle);
  EXPECT_EQ(line->GetWidth(), std::optional<int32_t>(9525));
  EXPECT_EQ(line->GetLineJoin(), std::optional<TLineJoin>(TLineJoin::Bevel));
  EXPECT_EQ(line->GetFill()->Kind(), TFillStyleType::SolidFill);
  // An explicit line without width: 9525 unmerged; merged over the theme line, its width times 3.
  TLineStyleProps dashed;
  dashed.Dashing = TLineDashing::Dash;
  const ILineStyle explicitLine =
      TLineStyle::CreateLineStyle(TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(1, 2, 3)), dashed);
  line = ResolveChartLine(theme.get(), {index, -1, 1.0, 3}, explicitLine, false, fromStyle);
  EXPECT_FALSE(fromStyle);
  EXPECT_EQ(line->GetWidth(), std::optional<int32_t>(9525));
  // The theme line has round joins, so a missing join shows that nothing was merged from it; the
  // factor of 3 leaves the default 9525 alone as well.
  EXPECT_EQ(line->GetLineJoin(), std::nullopt);
  EXPECT_TRUE(line->GetFill()->Equals(*explicitLine->GetFill()));
  line = ResolveChartLine(theme.get(), {index, -1, 1.0, 3}, explicitLine, true, fromStyle);
  // Merged field by field: 12700 * 3 = 38100 and the round join come from the theme line, the
  // dashing from the explicit line.
  EXPECT_EQ(line->GetWidth(), std::optional<int32_t>(38100));
  EXPECT_EQ(line->GetDashing(), std::optional<TLineDashing>(TLineDashing::Dash));
  EXPECT_EQ(line->GetLineJoin(), std::optional<TLineJoin>(TLineJoin::Round));
}

TEST(ChartStyleResolution, FillsFromTheExplicitFillOrTheThemeWithATint) {
  // Starts as true so that the first check proves the call writes false, even when it returns no
  // fill.
  bool fromStyle = true;
  EXPECT_EQ(ResolveChartFill(nullptr, {-1, 4, 1.0, 0}, nullptr, fromStyle), nullptr);
  EXPECT_FALSE(fromStyle);
  // Index 0 with no theme to look in still gives a solid fill, made from the entry's own colour 4
  // and its tint of 0.4.
  const IFillStyle solid = ResolveChartFill(nullptr, {0, 4, 0.4, 0}, nullptr, fromStyle);
  EXPECT_TRUE(fromStyle);
  // Must stop the test on failure, since the cast below is valid only for a solid fill. The check
  // for an empty transform list guards the calls to back() in the same way.
  ASSERT_EQ(solid->Kind(), TFillStyleType::SolidFill);
  const TDrawingColor color = static_cast<const TSolidFill&>(*solid).GetColor();
  ASSERT_FALSE(color.Transforms().empty());
  EXPECT_EQ(color.Transforms().back().Kind, TColorTransformType::Tint);
  EXPECT_EQ(color.Transforms().back().Value, 0.4);
  const IFillStyle placeholder =
      TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(PlaceholderSchemeColor));
  // An explicit fill wins over the theme, but its placeholder colour is still replaced by the
  // entry's colour 5.
  const IFillStyle recoloured = ResolveChartFill(nullptr, {0, 5, 1.0, 0}, placeholder, fromStyle);
  EXPECT_FALSE(fromStyle);
  EXPECT_TRUE(recoloured->Equals(*TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(5))));
}

}  // namespace
}  // namespace workbook
