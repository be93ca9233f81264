// Lines, shadows and geometries read from hand-built escher option lists.
#include "workbook/drawingml/escher_shape_values.h"

#include <gtest/gtest.h>

#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/shape_geometry_reader.h"

namespace workbook {
namespace {

constexpr int32_t kAdjustValue = 327, kLineColor = 448, kLineWidth = 459, kLineFlags = 511,
                  kShadowOffsetX = 517, kShadowFlags = 575;

double AdjustOf(const IShapeGeom& g, const std::u16string& name) {
  IShapeGuide guide;
  if (!g || !g->GetAdjustValues().TryGetByName(name, guide)) return -1;
  return guide->Evaluate(0, TDrawingRelativeRect{}, TGeomStamp::New());
}

TEST(EscherShapeValues, DefaultShadowIsHalfAPointDiagonal) {
  TShapeOptionList o;
  EXPECT_FALSE(IsShadowOn(o));
  EXPECT_EQ(EscherShadowEffects(o, DecodeEscherRgb), nullptr);
  EXPECT_EQ(GetShadowDistance(o), 35921);
  EXPECT_DOUBLE_EQ(GetShadowDirection(o), 45);
  o.SetFlagBit(kShadowFlags, true, 1);
  IEffectStyle style = EscherShadowEffects(o, DecodeEscherRgb);
  ASSERT_NE(style, nullptr);
  ASSERT_TRUE(style->HasOuterShadow());
  const TOuterShadowEffect& shadow = *style->GetEffectList()->OuterShadow;
  EXPECT_EQ(shadow.Distance, 35921);
  EXPECT_DOUBLE_EQ(shadow.Direction, 45);
  // A shadow straight below.
  o.SetNumber(kShadowOffsetX, 0, -1);
  EXPECT_EQ(GetShadowDistance(o), 25400);
  EXPECT_DOUBLE_EQ(GetShadowDirection(o), 90);
}

TEST(EscherShapeValues, LinesFollowTheLineFlagAndDefaults) {
  TShapeOptionList o;
  o.SetNumber(kLineColor, 0x0000FF, -1);
  o.SetFlagBit(kLineFlags, false, 3);
  EXPECT_EQ(GetLineEx(o, DecodeEscherRgb), nullptr);
  IShapeLine drawn = GetLineEx(o, DecodeEscherRgb, true);
  ASSERT_NE(drawn, nullptr);
  o.SetFlagBit(kLineFlags, true, 3);
  IShapeLine line = GetLineEx(o, DecodeEscherRgb);
  ASSERT_NE(line, nullptr);
  ASSERT_NE(line->LineStyle, nullptr);
  EXPECT_EQ(line->LineStyle->GetWidth(), 9525);
  EXPECT_EQ(line->LineStyle->GetLineCap(), TLineCap::Flat);
  EXPECT_EQ(line->LineStyle->GetLineJoin(), TLineJoin::Miter);
  o.SetNumber(kLineWidth, 25400, -1);
  EXPECT_EQ(GetLineEx(o, DecodeEscherRgb)->LineStyle->GetWidth(), 25400);
  // Without force a table with no line colour has no line.
  TShapeOptionList none;
  EXPECT_EQ(GetLineEx(none, DecodeEscherRgb, false, true, false), nullptr);
}

TEST(EscherShapeValues, ArrowHeadsAreMeasuredAgainstTheShape) {
  TShapeOptionList o;
  o.SetNumber(kAdjustValue, 16200, -1);
  // A right arrow twice as wide as high.
  IShapeGeom right = BuildPresetGeometry(u"rightArrow", 1021, o, 200, 100);
  EXPECT_DOUBLE_EQ(AdjustOf(right, u"adj2"), 50000);
  EXPECT_DOUBLE_EQ(AdjustOf(right, u"adj1"), 50000);  // shaft from adjust2Value's default 5400
  TShapeOptionList left;
  left.SetNumber(kAdjustValue, 5400, -1);
  EXPECT_DOUBLE_EQ(AdjustOf(BuildPresetGeometry(u"leftArrow", 66, left, 200, 100), u"adj2"), 50000);
  EXPECT_EQ(ConvertArrowAdjust(13, 16200, 0, 100), 0);  // zero size

  // A rounded rectangle without adjustValue gets the preset's own value back.
  TShapeOptionList plain;
  IShapeGeom round = BuildPresetGeometry(u"roundRect", 2, plain, 100, 100);
  EXPECT_DOUBLE_EQ(AdjustOf(round, u"adj"), 16667);
  EXPECT_EQ(BuildPresetGeometry(u"noSuchShape", 1, plain, 1, 1), nullptr);

  // The instantiated geometry of a shape type carries its guides and paths.
  IShapeGeom shape = EscherShapeGeometry(2, plain, 100, 100);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->GetName(), u"roundRect");
  EXPECT_FALSE(shape->GetPaths().empty());
  EXPECT_EQ(EscherShapeGeometry(202, plain, 1, 1), nullptr);
}

TEST(EscherShapeValues, ArrowsSaveTheirAdjustValuesMeasuredAgainstTheirSize) {
  // (shape type, adjustValue, adjust2Value, width, height) -> (shaft id, head start, head id, shaft edge)
  struct Case {
    int32_t type, adjust, adjust2;
    double width, height;
    int32_t shaftId, headStart, headId, shaftEdge;
  };
  const Case cases[] = {
      {13, 10800, 10800, 200, 100, 327, 16200, 328, 5400},  // right arrow: the head starts 3/4 along
      {1021, 10800, 10800, 200, 100, 327, 16200, 328, 5400},
      {66, 10800, 10800, 200, 100, 327, 5400, 328, 5400},  // left arrow: counted from its own end
      {68, 4320, 10800, 100, 200, 327, 5400, 328, 8640},   // up arrow: the length is the height
      {67, 4320, 10800, 100, 200, 327, 16200, 328, 8640},  // down arrow
      {70, 0, 21600, 100, 100, 328, 21600, 327, 10800},    // up-down arrow: the ids change roles
      {13, 0, 21600 * 3, 100, 100, 327, 0, 328, 10800},    // a head longer than the shape is clamped
      {13, 0, -50, 100, 100, 327, 21600, 328, 10800},      // ... and one below zero too
      {13, 0, 5, 2, 1, 327, 21598, 328, 10800},            // 2.5 rounds to even
      {13, 0, 7, 2, 1, 327, 21596, 328, 10800},            // 3.5 rounds to even
      {13, -3, 10800, 0, 100, 327, 0, 328, 10801},         // no length: 0; the shaft halves towards 0
  };
  for (const Case& c : cases) {
    const auto v = ArrowAdjustValuesForSaving(c.type, c.adjust, c.adjust2, c.width, c.height);
    ASSERT_TRUE(v.has_value()) << c.type;
    EXPECT_EQ(v->ShaftId, c.shaftId) << c.type << " " << c.adjust2;
    EXPECT_EQ(v->HeadStart, c.headStart) << c.type << " " << c.adjust2;
    EXPECT_EQ(v->HeadId, c.headId) << c.type << " " << c.adjust2;
    EXPECT_EQ(v->ShaftEdge, c.shaftEdge) << c.type << " " << c.adjust2;
  }
  EXPECT_FALSE(ArrowAdjustValuesForSaving(1, 10800, 10800, 100, 100).has_value());  // a rectangle
  EXPECT_FALSE(ArrowAdjustValuesForSaving(77, 10800, 10800, 100, 100).has_value());
}

TEST(EscherShapeValues, SavedArrowValuesReadBackAsTheDrawingMLValues) {
  // A right arrow three times as wide as high with a shaft of 40% and a head of 80% of its height
  // saves escher values that the reading side turns into the same DrawingML guides.
  const int32_t adj1 = 40000, adj2 = 80000;
  const auto v = ArrowAdjustValuesForSaving(13, adj1 * 216 / 1000, adj2 * 216 / 1000, 300, 100);
  ASSERT_TRUE(v.has_value());
  TShapeOptionList saved;
  saved.SetNumber(v->ShaftId, v->HeadStart, -1);
  saved.SetNumber(v->HeadId, v->ShaftEdge, -1);
  IShapeGeom read = BuildPresetGeometry(u"rightArrow", 13, saved, 300, 100);
  EXPECT_DOUBLE_EQ(AdjustOf(read, u"adj1"), adj1);
  EXPECT_DOUBLE_EQ(AdjustOf(read, u"adj2"), adj2);
}

}  // namespace
}  // namespace workbook
