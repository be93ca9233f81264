/*
 * Checks the value types that make up a cell format and the selectors that copy chosen parts of
 * one format onto another. Equality looks at what would show: colours that have no effect under
 * the given border style or fill pattern are ignored, and values that compare equal must hash
 * alike. The selectors' Apply takes the target first and the source second and returns whether the
 * target changed, so a second call with the same arguments returns false.
 */
#include "workbook/cells/cell_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "workbook/cells/apply_format.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {
TExcelColor Red() { return TExcelColor::FromArgb(0xFFFF0000); }
TWbOneBorder Side(int32_t style, TExcelColor c) { return TWbOneBorder{style, c}; }
// Makes a new gradient object on each call, so two fills that compare equal do so by content and
// not by sharing a pointer.
IExcelGradient TwoStopGradient(TExcelColor second) {
  auto g = std::make_shared<TExcelLinearGradient>(90);
  std::vector<TGradientStop> stops = {TGradientStop::Create(0, TExcelColor::FromTheme(1)),
                                      TGradientStop::Create(1, second)};
  g->SetStops(&stops);
  return g;
}
}  // namespace

TEST(WbFont, EqualityAndHash) {
  TWbFont a = TWbFont::CreateDefault();
  TWbFont b = a;
  // Font names are compared with their case: "arial" is not the name of the default font.
  b.Name = u"arial";
  EXPECT_FALSE(a.Equals(b));
  TWbFont bold = a;
  bold.Style = TWbFontStyle::Bold;
  EXPECT_FALSE(a.Equals(bold));
  // Unequal fonts may share a hash; the bold style makes a difference to Equals but not to the
  // hash.
  EXPECT_EQ(a.GetHashCode(), bold.GetHashCode());
  EXPECT_TRUE(TWbFont::CreateEmpty().IsNull());
  EXPECT_EQ(TWbFont::CreateDefault().Color.AutomaticKind(), 8);
}

TEST(WbBorders, SideEquality) {
  // Style 0 draws no line, so its colour does not count. With a line the colours do count, though
  // the automatic colours 1 and 8 are taken as the same.
  const struct {
    TWbOneBorder a, b;
    bool equal;
  } cases[] = {
      {Side(0, Red()), Side(0, TExcelColor::Automatic()), true},
      {Side(1, TExcelColor::FromAutomatic(1)), Side(1, TExcelColor::FromAutomatic(8)), true},
      {Side(1, Red()), Side(1, TExcelColor::Automatic()), false},
      {Side(1, Red()), Side(2, Red()), false},
      {Side(0, Red()), Side(1, TExcelColor::Automatic()), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Equals(c.b), c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.GetHashCode(), c.b.GetHashCode());
    }
  }
  TWbBorders x = TWbBorders::Create(), y = TWbBorders::Create();
  // A red side without a line keeps the whole set equal to a fresh one, in the hash as well.
  y.Left = Side(0, Red());
  EXPECT_TRUE(x.Equals(y));
  EXPECT_EQ(x.GetHashCode(), y.GetHashCode());
  EXPECT_TRUE(x.HasValue());
  // A default-constructed set has no value, unlike one made by Create.
  EXPECT_FALSE(TWbBorders().HasValue());
}

TEST(WbFill, Equality) {
  TWbFillPattern none1 = TWbFillPattern::Create(), none2 = TWbFillPattern::Create();
  // A colour set on a fresh fill has no effect on equality while the pattern is unchanged.
  none2.FgColor = Red();
  EXPECT_TRUE(none1.Equals(none2));
  TWbFillPattern solid1 = TWbFillPattern::Create(), solid2;
  solid1.Pattern = 2;
  solid1.FgColor = Red();
  solid2 = solid1;
  // Pattern 2 shows the foreground alone, so the background is left out of both equality and hash.
  solid2.BgColor = TExcelColor::FromIndex(5);
  EXPECT_TRUE(solid1.Equals(solid2));
  EXPECT_EQ(solid1.GetHashCode(), solid2.GetHashCode());
  TWbFillPattern hatch1 = solid1, hatch2 = solid2;
  // A hatch shows both colours, and the background that did not matter for the solid fill now
  // makes the two differ.
  hatch1.Pattern = hatch2.Pattern = 5;
  EXPECT_FALSE(hatch1.Equals(hatch2));
  TWbFillPattern g1 = TWbFillPattern::Create(), g2 = TWbFillPattern::Create();
  g1.SetGradient(TwoStopGradient(Red()));
  g2.SetGradient(TwoStopGradient(Red()));
  // Setting a gradient also switches the pattern to 40; the caller does not do it.
  EXPECT_EQ(g1.Pattern, 40);
  EXPECT_TRUE(g1.Equals(g2));
  EXPECT_EQ(g1.GetHashCode(), g2.GetHashCode());
  g2.SetGradient(TwoStopGradient(TExcelColor::FromIndex(9)));
  EXPECT_FALSE(g1.Equals(g2));
}

TEST(WbFill, DeepCopyDoesNotShareTheGradient) {
  TWbFormat f = TWbFormat::CreateStandard();
  f.FillPattern.Pattern = 2;
  f.FillPattern.SetGradient(TwoStopGradient(Red()));
  EXPECT_EQ(f.FillPattern.Pattern, 40);
  TWbFormat copy = f.DeepCopy();
  // Changes the second stop of the copy alone. If the copy shared the gradient object, the
  // original would move from 1.0 to 0.5 too.
  copy.FillPattern.Gradient->SetStop(1, TGradientStop::Create(0.5, TExcelColor::FromIndex(4)));
  EXPECT_FALSE(GradientsEqual(f.FillPattern.Gradient, copy.FillPattern.Gradient));
  EXPECT_DOUBLE_EQ((*f.FillPattern.Gradient->GetStops())[1].Position, 1.0);
}

TEST(GradientStop, PositionRange) {
  // Both ends of the range from 0 to 1 are allowed, and values just outside throw.
  EXPECT_THROW(TGradientStop::Create(1.0001, Red()), EVadiDazCoreException);
  EXPECT_THROW(TGradientStop::Create(-0.1, Red()), EVadiDazCoreException);
  EXPECT_NO_THROW(TGradientStop::Create(0, Red()));
  EXPECT_NO_THROW(TGradientStop::Create(1, Red()));
}

TEST(WbFormat, StandardFormat) {
  TWbFormat f = TWbFormat::CreateStandard();
  EXPECT_EQ(f.Font.Name, u"Calibri");
  EXPECT_EQ(f.Font.Size20, 220);
  EXPECT_EQ(f.Font.Color.Theme(), 257);
  EXPECT_EQ(f.Font.Family, 2);
  EXPECT_EQ(f.Font.Scheme, TFontScheme::Minor);
  EXPECT_EQ(f.VAlignment, TVWbAlignment::Bottom);
  EXPECT_EQ(f.HAlignment, THWbAlignment::General);
  EXPECT_TRUE(f.Locked);
  EXPECT_FALSE(f.Hidden);
  EXPECT_EQ(f.FillPattern.Pattern, 1);
  EXPECT_TRUE(f.Borders.Equals(TWbBorders::Create()));
  EXPECT_EQ(f.ParentStyleName(), u"Normal");
  EXPECT_TRUE(f.HasValue());
  EXPECT_TRUE(TWbFormat::CreateEmpty().IsNull());
  // Init gives a format that is not null, whereas CreateEmpty gives a null one.
  EXPECT_FALSE(TWbFormat::Init().IsNull());
}

TEST(WbFormat, WrapsText) {
  TWbFormat f = TWbFormat::CreateStandard();
  EXPECT_FALSE(f.WrapsText());
  // Justified and distributed text wraps without any wrap setting. The horizontal alignment goes
  // back to Left below so that the vertical one is tested by itself.
  f.HAlignment = THWbAlignment::Justify;
  EXPECT_TRUE(f.WrapsText());
  f.HAlignment = THWbAlignment::Left;
  f.VAlignment = TVWbAlignment::Distributed;
  EXPECT_TRUE(f.WrapsText());
}

TEST(ApplyFont, StyleMaskCopiesOnlySelectedBits) {
  TWbFont source = TWbFont::CreateDefault(), target = TWbFont::CreateDefault();
  source.Style = TWbFontStyle::Bold | TWbFontStyle::Italic;
  TWbApplyFont sel = TWbApplyFont::Create();
  // The mask picks single style bits: of bold and italic in the source, mask 1 lets bold through.
  // The second Apply finds that bit already equal and reports no change.
  sel.StyleMask = 1;
  EXPECT_TRUE(sel.Apply(target, source));
  EXPECT_EQ(target.Style, TWbFontStyle::Bold);
  EXPECT_FALSE(sel.Apply(target, source));
  TWbApplyFont m2 = TWbApplyFont::Create();
  m2.StyleMask = 2;
  EXPECT_FALSE(sel.Equals(m2));
  // Selectors made by Create and CreateNull are equal once their masks agree, so being null is no
  // part of equality.
  TWbApplyFont all1 = TWbApplyFont::Create(), all2 = TWbApplyFont::CreateNull();
  all1.StyleMask = all2.StyleMask = 511;
  EXPECT_TRUE(all1.Equals(all2));
  EXPECT_EQ(all1.GetHashCode(), all2.GetHashCode());
}

TEST(ApplyBorders, AllSidesAndEquality) {
  TWbBorders source = TWbBorders::Create(), target = TWbBorders::Create();
  source.Left = source.Right = source.Top = source.Bottom = source.Diagonal = Side(1, Red());
  source.DiagonalStyle = TWbDiagonalBorder::Both;
  TWbApplyBorders all = TWbApplyBorders::CreateAll(true);
  EXPECT_TRUE(all.Apply(target, source));
  EXPECT_TRUE(target.Equals(source));
  EXPECT_FALSE(all.Apply(target, source));
  TWbApplyBorders nullAll = TWbApplyBorders::CreateNull();
  // Selecting all sides does not end the null state, yet the selector now equals one made with
  // CreateAll.
  nullAll.SetAll(true);
  EXPECT_TRUE(all.Equals(nullAll));
  EXPECT_TRUE(nullAll.IsNull());
}

TEST(ApplyFill, GradientRemoval) {
  TWbFillPattern target = TWbFillPattern::Create();
  target.SetGradient(TwoStopGradient(Red()));
  TWbFillPattern source = TWbFillPattern::Create();
  TWbApplyFillPattern sel;
  // The gradient is selected and the pattern is not, so the target loses its gradient but keeps
  // pattern 40.
  sel.Gradient = true;
  EXPECT_TRUE(sel.Apply(target, source));
  EXPECT_EQ(target.Gradient, nullptr);
  EXPECT_EQ(target.Pattern, 40);
}

TEST(ApplyFormat, EmptinessAndParentStyle) {
  TWbApplyFormat onlyBorders;
  onlyBorders.Borders = TWbApplyBorders::CreateAll(true);
  // IsEmpty leaves borders out of account; a caller that cares about them has to ask IsEmptyEx
  // with true.
  EXPECT_TRUE(onlyBorders.IsEmpty());
  EXPECT_FALSE(onlyBorders.IsEmptyEx(true));

  TWbFormat target = TWbFormat::CreateStandard(), source = TWbFormat::CreateStandard();
  source.ParentStyle = u"Good";
  // Selecting the parent style also copies the link flags, except flag 0, which keeps the target's
  // value.
  source.LinkedStyle.Flags[0] = false;
  source.LinkedStyle.Flags[3] = false;
  source.Format = u"0.00";
  TWbApplyFormat sel;
  sel.ParentStyle = true;
  EXPECT_TRUE(sel.Apply(target, source));
  EXPECT_EQ(target.ParentStyle, u"Good");
  EXPECT_FALSE(target.LinkedStyle.Flags[3]);
  EXPECT_TRUE(target.LinkedStyle.Flags[0]);  // the automatic flag stays
  EXPECT_EQ(target.Format, u"");             // number format not selected
  // No change is reported although flag 0 and the number format still differ, since neither is
  // copied by this selection.
  EXPECT_FALSE(sel.Apply(target, source));
}
