// DrawingML pattern, group and picture-mode fills.
#include "workbook/styles/drawing_fills.h"

#include <gtest/gtest.h>

#include "workbook/foundations/platform_errors.h"

using namespace workbook;

// Checks that fills and picture modes behave as values: equal content means equal hashes, ordering
// is consistent, and replacing a placeholder yields a new fill while the old one keeps its colour.
TEST(DrawingFills, PlaceholderReplacementEqualityAndOrder) {
  const TDrawingColor placeholder = TDrawingColor::FromTheme(PlaceholderSchemeColor);
  const TDrawingColor white = TDrawingColor::FromRgb(0xFFFFFF);
  IFillStyle fill = NewPatternFill(placeholder, white, 7);
  // The transform is there to show that the replacement colour goes in whole, not just its RGB
  // part.
  const TDrawingColor red = TDrawingColor::WithTransforms(
      TDrawingColor::FromRgb(0xFF0000u), {TColorTransform::Create(TColorTransformType::LumMod, 0.5)});
  IFillStyle replaced = fill->ReplacePlaceholderColor(red);
  auto* p = dynamic_cast<const TPatternFill*>(replaced.get());
  // p points into the fill owned by replaced, which has to stay alive for the checks below.
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->GetForeground().Equals(red));
  EXPECT_TRUE(p->GetBackground().Equals(white));
  EXPECT_EQ(p->GetPattern(), 7);
  EXPECT_FALSE(fill->Equals(*replaced));
  EXPECT_TRUE(fill->Equals(*fill->Clone()));
  EXPECT_EQ(fill->GetHashCode(), fill->Clone()->GetHashCode());
  EXPECT_EQ(fill->CompareTo(NewGroupFill().get()), -1);
  // Group fills are all equal.
  IFillStyle g1 = NewGroupFill(), g2 = NewGroupFill();
  EXPECT_TRUE(g1->Equals(*g2));
  EXPECT_EQ(g1->GetHashCode(), g2->GetHashCode());
  EXPECT_EQ(g1->CompareTo(g2.get()), 0);
  EXPECT_EQ(g1->Kind(), TFillStyleType::Group);
}

TEST(DrawingFills, PictureModes) {
  TBlipFillTile a, b;
  EXPECT_EQ(a.Alignment, TDrawingRectAlign::TopLeft);
  EXPECT_EQ(a.Flip, TFlipMode::None);
  EXPECT_EQ(a.ScaleX, 1);
  EXPECT_TRUE(a.Equals(b));  // modes compare by value
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_TRUE(a.Equals(a));
  EXPECT_EQ(a.CompareTo(&b), 0);
  // ScaleY is now the sole difference, and it alone must decide both order and equality.
  b.ScaleY = 2;
  EXPECT_EQ(a.CompareTo(&b), -1);
  EXPECT_FALSE(a.Equals(b));
  TBlipFillStretch s(TDrawingRelativeRect{0.1, 0.2, 0.3, 0.4});
  EXPECT_EQ(a.CompareTo(&s), -1);  // a tile orders before a stretch, from both sides
  EXPECT_EQ(s.CompareTo(&a), 1);
  // An offset of 2 to the power 40 does not fit 32 bits, and hashing it raises a range error
  // instead of wrapping.
  TBlipFillTile far(TDrawingRectAlign::Center, TFlipMode::Both, int64_t(1) << 40, 0, 1, 1);
  EXPECT_THROW(far.GetHashCode(), ERangeError);
}
