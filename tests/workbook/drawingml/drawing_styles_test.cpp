// Fills, gradient stops, line styles, effects, EMU coordinates and the drawing utility routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "workbook/drawingml/drawing_effects.h"
#include "workbook/drawingml/drawing_gradient_fill.h"
#include "workbook/drawingml/drawing_utils.h"
#include "workbook/drawingml/drawing_values.h"
#include "workbook/drawingml/line_style.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

using T = TColorTransformType;

// Sorts with std::sort after checking that the comparison is an order: antisymmetric, transitive,
// and equal items hash equal.
template <class Item>
void CheckOrder(std::vector<Item> items, const std::function<int32_t(const Item&, const Item&)>& compare,
                const std::function<size_t(const Item&)>& hash) {
  // Each item is also paired with itself. There the antisymmetry check reads c == -c, which holds
  // only for 0, so it proves that an item equals itself as well.
  for (const Item& x : items)
    for (const Item& y : items) {
      // A failed ASSERT returns from this helper only, so the sort below is skipped but the
      // calling test goes on with its next statement.
      ASSERT_EQ(compare(x, y), -compare(y, x));
      // Hashes are tied to the order in one direction only: items that compare 0 must share a
      // hash, while different items may collide.
      if (compare(x, y) == 0) {
        EXPECT_EQ(hash(x), hash(y));
      }
      for (const Item& z : items) {
        // With x before y and y before z, x must come before z. A comparison that looks at
        // different fields for different pairs fails here with a cycle, even when each pair is
        // antisymmetric.
        if (compare(x, y) < 0 && compare(y, z) < 0) {
          ASSERT_LT(compare(x, z), 0);
        }
      }
    }
  // std::sort needs a strict weak ordering and has undefined behaviour without one, which is why
  // the checks above come first. The list is a by-value parameter, so the caller's order is left
  // alone.
  std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return compare(a, b) < 0; });
  // Starting at 1 pairs each item with the one before it, and an empty or one-item list passes
  // without a comparison.
  for (size_t i = 1; i < items.size(); ++i) EXPECT_LE(compare(items[i - 1], items[i]), 0);
}

TDrawingGradientStop Stop(double p, const TDrawingColor& c) { return TDrawingGradientStop::Create(p, c); }

// Everything but the stops and the optional tile rectangle is fixed, so two gradients made here
// can differ only in those two. The stops are handed over in the caller's order; sorting is left
// to CreateFillStyle.
IFillStyle Gradient(std::vector<TDrawingGradientStop> stops, bool tile = false) {
  NullableTDrawingRelativeRect rect;
  if (tile) rect = NullableTDrawingRelativeRect::FromValue(TDrawingRelativeRect::Create(0, 0, 1, 1));
  return TGradientFill::CreateFillStyle(rect, true, TDrawingTileFlip::None, std::move(stops),
                                        std::make_unique<TDrawingLinearGradient>(90, false));
}

}  // namespace

TEST(GradientFill, StopsAreSortedStably) {
  const TDrawingColor red = TDrawingColor::FromRgb(255, 0, 0), blue = TDrawingColor::FromRgb(0, 0, 255);
  // Given as 1.0, 0, 0.5 blue, 0.5 red, the stops must come back as 0, 0.5 blue, 0.5 red, 1.0.
  const IFillStyle f = Gradient({Stop(1.0, red), Stop(0, red), Stop(0.5, blue), Stop(0.5, red)});
  // A dynamic_cast to a reference throws std::bad_cast when the fill is of another class, so the
  // test fails here instead of reading a wrong object.
  const auto& stops = dynamic_cast<const TGradientFill&>(*f).GetStops();
  // This has to be fatal, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(stops.size(), 4u);
  EXPECT_EQ(stops[0].Position(), 0);
  EXPECT_EQ(stops[1].Position(), 0.5);
  EXPECT_TRUE(stops[1].Color().Equals(blue));  // same position: colour order
  EXPECT_EQ(stops[3].Position(), 1.0);
  // Equal stops keep their order: tell them apart through a colour that compares equal.
  const TDrawingColor a = TDrawingColor::FromHsl(10, 0.5, 0.5),
                      b = TDrawingColor::FromHsl(10 + 1e-12, 0.5, 0.5);
  // The stop at 0.1 must move to the front, while b stays ahead of a at 0.3. If the comparison saw
  // the hue difference of 1e-12, a would come first, since its hue is the smaller one.
  std::vector<TDrawingGradientStop> same = {Stop(0.3, b), Stop(0.3, a), Stop(0.1, a)};
  SortGradientStops(same);
  // The exact comparison of doubles is intended: only the last bits of the hue show which of the
  // two equal stops this is.
  EXPECT_EQ(same[1].Color().HSL().Hue, b.HSL().Hue);
  EXPECT_EQ(same[2].Color().HSL().Hue, a.HSL().Hue);
  try {
    // A position of 1.5 must raise the error. If it does not, FAIL ends the test without throwing,
    // so the handler below cannot hide the failure.
    Stop(1.5, red);
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 5);
    EXPECT_NE(e.Message().find(u"Position"), std::u16string::npos);
  }
  // Placeholder stops take the colour, other stops stay.
  const IFillStyle ph =
      Gradient({Stop(0, TDrawingColor::WithTransforms(TDrawingColor::FromTheme(-1),
                                                      {TColorTransform::Create(T::Tint, 0.5)})),
                Stop(1, red)});
  // The placeholder here is theme colour -1 with a tint of its own. Replacement swaps the base
  // colour and keeps the transform, so the first stop becomes blue with tint 0.5 rather than plain
  // blue.
  const IFillStyle replaced = ph->ReplacePlaceholderColor(blue);
  const auto& r = dynamic_cast<const TGradientFill&>(*replaced).GetStops();
  EXPECT_TRUE(
      r[0].Color().Equals(TDrawingColor::WithTransforms(blue, {TColorTransform::Create(T::Tint, 0.5)})));
  EXPECT_TRUE(r[1].Color().Equals(red));
}

TEST(Fills, MixedFillsSortAsAnOrder) {
  const TDrawingColor red = TDrawingColor::FromRgb(255, 0, 0), blue = TDrawingColor::FromRgb(0, 0, 255);
  // The two no-fills are separate but equal objects, so they reach the hash check in CheckOrder
  // with x and y distinct. The tiled gradient differs from the first one only in its rectangle,
  // which gives a pair decided within one class.
  std::vector<IFillStyle> fills = {nullptr,
                                   TNoFill::CreateFillStyle(),
                                   TNoFill::CreateFillStyle(),
                                   TSolidFill::CreateFillStyle(red),
                                   TSolidFill::CreateFillStyle(blue),
                                   TSolidFill::CreateFillStyle(TDrawingColor::FromTheme(-1)),
                                   Gradient({Stop(0, red)}),
                                   Gradient({Stop(0, red), Stop(1, blue)}),
                                   Gradient({Stop(0, red)}, true),
                                   std::make_shared<TFillStyle>(TFillStyleType::BlipFill)};
  // A null fill takes part too, so the comparison goes through the free function on raw pointers:
  // a method could not be called on the null side. Null hashes to 0 here to match.
  CheckOrder<IFillStyle>(
      fills, [](const IFillStyle& a, const IFillStyle& b) { return CompareFills(a.get(), b.get()); },
      [](const IFillStyle& a) { return a ? a->GetHashCode() : 0; });
  // A solid fill against a gradient and back: opposite signs.
  EXPECT_EQ(fills[3]->CompareTo(fills[6].get()), -1);
  EXPECT_EQ(fills[6]->CompareTo(fills[3].get()), 1);
  EXPECT_EQ(fills[3]->CompareTo(nullptr), 1);
  // Equality goes by content: items 1 and 2 come from two separate calls.
  EXPECT_TRUE(fills[1]->Equals(*fills[2]));
  EXPECT_FALSE(fills[1]->Equals(*fills[3]));
  EXPECT_TRUE(fills[3]->Equals(*fills[3]->CloneFill()));
}

TEST(Lines, OrderEqualityAndClones) {
  const IFillStyle red = TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(255, 0, 0));
  // No width is passed, so the line reports none, while WidthOrDefault supplies 9525 EMU, which is
  // 0.75 point or one pixel in the coordinate test below. Code that must tell "not stated" from
  // "stated as 9525" has to use GetWidth.
  const ILineStyle plain = TLineStyle::CreateLineStyle(red);
  EXPECT_FALSE(plain->GetWidth().has_value());
  EXPECT_EQ(plain->WidthOrDefault(), 9525);
  // The twin gets its own fill object, so equality and hash can only agree if they look into the
  // fill instead of at its address.
  const ILineStyle twin =
      TLineStyle::CreateLineStyle(TSolidFill::CreateFillStyle(TDrawingColor::FromRgb(255, 0, 0)));
  EXPECT_TRUE(plain->Equals(*twin));
  EXPECT_EQ(plain->GetHashCode(), twin->GetHashCode());
  const ILineStyle wide = TLineStyle::CreateLineStyle(red, 12700);
  EXPECT_EQ(plain->CompareTo(wide.get()), 1);  // absent after present
  EXPECT_EQ(wide->CompareTo(plain.get()), -1);
  // This line and the plain one both lack a width, so the fill decides between them. Asking for
  // its fill with a colour gives null, as there is no fill to recolour.
  const ILineStyle none = TLineStyle::CreateLineStyle(nullptr);
  EXPECT_EQ(none->CompareTo(plain.get()), -1);  // no fill first
  EXPECT_EQ(none->GetFillWithColor(TDrawingColor::FromRgb(0, 0, 0)), nullptr);
  // The two dashed lines differ in nothing but the digit inside the kept dash XML, so that text
  // has to take part in equality.
  const ILineStyle dash1 =
      TLineStyle::CreateLineStyle(red, TLineStyleProps{}, {u"<a:custDash><a:ds d='1'/></a:custDash>"});
  const ILineStyle dash2 =
      TLineStyle::CreateLineStyle(red, TLineStyleProps{}, {u"<a:custDash><a:ds d='2'/></a:custDash>"});
  EXPECT_FALSE(dash1->Equals(*dash2));
  // The copy is deep: its fill is a different object with equal content, and the two lines share
  // no fill.
  const ILineStyle copy = plain->CloneLine();
  EXPECT_NE(copy->GetFill().get(), plain->GetFill().get());
  EXPECT_TRUE(copy->GetFill()->Equals(*plain->GetFill()));
  TLineStyleProps arrows;
  arrows.HeadArrow = TLineArrow::Create(1, 1, 1);
  arrows.LineJoin = TLineJoin::Miter;
  arrows.MiterLimit = 8;
  std::vector<ILineStyle> lines = {nullptr, plain, twin,  wide,
                                   none,    dash1, dash2, TLineStyle::CreateLineStyle(red, arrows)};
  // CompareTo needs an object on its left, so the lambda settles a null there: 0 against another
  // null, otherwise -1. For the order to hold, a line compared with null must then give 1.
  CheckOrder<ILineStyle>(
      lines,
      [](const ILineStyle& a, const ILineStyle& b) {
        if (!a) return b ? -1 : 0;
        return a->CompareTo(b.get());
      },
      [](const ILineStyle& a) { return a ? a->GetHashCode() : 0; });
  EXPECT_EQ(LineDashingOfName(u"lgDashDot"), TLineDashing::LongDashDot);
  // Unknown input is handled in two ways. Dash words and dash values outside the list fall back to
  // solid, while an unknown cap word gives an empty result that the caller has to test.
  EXPECT_EQ(LineDashingOfName(u"bogus"), TLineDashing::Solid);
  EXPECT_EQ(LineDashingName(static_cast<TLineDashing>(11)), u"solid");
  EXPECT_FALSE(LineCapOfName(u"round").has_value());
}

// A line states only what its source said: reading a property it left out raises the named error of
// the property's type (the value, *, ->), while one it states reads as given.
TEST(Lines, AnAbsentPropertyRaisesItsNamedError) {
  const ILineStyle bare = TLineStyle::CreateLineStyle(nullptr);
  TLineStyleProps stated;
  stated.Width = 12700;
  stated.PenAlignment = TPenAlignment::Inset;
  stated.LineCap = TLineCap::Square;
  stated.CompoundLineType = TCompoundLineType::Double;
  stated.Dashing = TLineDashing::Dash;
  stated.LineJoin = TLineJoin::Round;
  stated.MiterLimit = 8.0;
  stated.HeadArrow = TLineArrow::Create(2, 0, 1);
  stated.TailArrow = TLineArrow::Create(3, 2, 2);
  const ILineStyle full = TLineStyle::CreateLineStyle(nullptr, stated);
  // Message is the type name expected inside the error text, and Read performs the one access
  // under test.
  struct Case {
    const char* Message;
    std::function<void(const TLineStyle&)> Read;
  };
  // The table mixes value(), * and -> on purpose. On an empty std::optional, * and -> are
  // undefined behaviour, so these property types have to do their own check on each way in.
  const Case cases[] = {
      {"NullableInt32", [](const TLineStyle& l) { (void)l.GetWidth().value(); }},
      {"NullableTPenAlignment", [](const TLineStyle& l) { (void)*l.GetPenAlignment(); }},
      {"NullableTLineCap", [](const TLineStyle& l) { (void)l.GetLineCap().value(); }},
      {"NullableTCompoundLineType", [](const TLineStyle& l) { (void)*l.GetCompoundLineType(); }},
      {"NullableTLineDashing", [](const TLineStyle& l) { (void)l.GetDashing().value(); }},
      {"NullableTLineJoin", [](const TLineStyle& l) { (void)*l.GetLineJoin(); }},
      {"NullableRealNumber", [](const TLineStyle& l) { (void)l.GetMiterLimit().value(); }},
      {"NullableTLineArrow", [](const TLineStyle& l) { (void)l.GetHeadArrow()->Style; }},
      {"NullableTLineArrow", [](const TLineStyle& l) { (void)l.GetTailArrow().value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      c.Read(*bare);
      // ADD_FAILURE records the failure without returning, so the remaining properties are still
      // tried.
      ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
      // Both sides are made std::string so that the characters are compared and not two pointers.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid operation, ") + c.Message + " has no value");
    }
    // The same reader must succeed on the full line, which shows that the error comes from the
    // missing value and not from the access itself.
    EXPECT_NO_THROW(c.Read(*full));
  }
  EXPECT_EQ(full->GetWidth().value(), 12700);
  EXPECT_EQ(*full->GetLineJoin(), TLineJoin::Round);
  EXPECT_EQ(full->GetTailArrow()->Length, 2);
  EXPECT_DOUBLE_EQ(*full->GetMiterLimit(), 8.0);
  // They compare as optionals do.
  EXPECT_EQ(bare->GetLineCap(), std::nullopt);
  EXPECT_EQ(full->GetLineCap(), TLineCap::Square);
  EXPECT_EQ(full->GetDashing(), std::optional<TLineDashing>(TLineDashing::Dash));
  // Comparing does not count as reading: an absent width differs from a stated one and equals
  // another absent one, and neither comparison raises the error.
  EXPECT_FALSE(bare->GetWidth() == full->GetWidth());
  EXPECT_TRUE(bare->GetWidth() == TLineStyle::CreateLineStyle(nullptr)->GetWidth());
}

TEST(Effects, OrderOwnershipAndProperties) {
  const TDrawingColor black = TDrawingColor::FromRgb(0, 0, 0);
  TOuterShadowEffect bottom(black), center(black, 0, 0, 0, 1, 1, 0, 0, TDrawingRectAlign::Center);
  EXPECT_FALSE(bottom.Equals(center));
  // The sign is checked as well as the inequality, so the shadow built from the defaults must sort
  // after the centred one.
  EXPECT_EQ(bottom.CompareTo(&center), 1);
  TBlurEffect blur;
  TGlowEffect glow(black, 5);
  // Effects of different classes need a fixed order between them too. Blur comes before glow, and
  // the reverse call must give the opposite sign.
  EXPECT_EQ(blur.CompareTo(&glow), -1);
  EXPECT_EQ(glow.CompareTo(&blur), 1);
  TEffectContainer empty, text(u"<a:effectDag/>");
  EXPECT_EQ(empty.CompareTo(&text), -1);
  EXPECT_EQ(text.CompareTo(nullptr), 1);
  TReflectionEffect reflection;
  EXPECT_EQ(reflection.StartAlpha, 1.0);
  EXPECT_EQ(reflection.FadeDirection, 90);
  EXPECT_EQ(reflection.Alignment, TDrawingRectAlign::Bottom);

  // Lists: a list holding a blur against one without.
  TEffectList withBlur, without;
  withBlur.Blur = std::make_unique<TBlurEffect>(3);
  // A missing effect sorts first in a list, the reverse of the line properties above, where an
  // absent width sorts last.
  EXPECT_EQ(withBlur.CompareTo(&without), 1);
  EXPECT_EQ(without.CompareTo(&withBlur), -1);
  TEffectList s1, s2;
  // Each list owns a shadow of its own with equal values, so equality and hash must follow the
  // pointers to the content.
  s1.OuterShadow = std::make_unique<TOuterShadowEffect>(black, 10);
  s2.OuterShadow = std::make_unique<TOuterShadowEffect>(black, 10);
  EXPECT_TRUE(s1.Equals(s2));
  EXPECT_EQ(s1.GetHashCode(), s2.GetHashCode());

  // Properties: setting one kind frees the other; an empty one orders before one with a container.
  IEffectProperties p = TEffectProperties::CreateEffectProperties(),
                    q = TEffectProperties::CreateEffectProperties();
  // The properties take ownership, so they are given a clone and withBlur keeps its own blur.
  // Setting the container next must leave GetEffectList null: the two kinds are alternatives.
  p->SetEffectList(withBlur.Clone());
  p->SetEffectContainer(std::make_unique<TEffectContainer>(u"<x/>"));
  EXPECT_EQ(p->GetEffectList(), nullptr);
  EXPECT_TRUE(p->IsContainer());
  EXPECT_EQ(p->CompareTo(q.get()), 1);
  EXPECT_EQ(q->CompareTo(p.get()), -1);
  IEffectProperties r = TEffectProperties::CreateEffectProperties(),
                    t = TEffectProperties::CreateEffectProperties();
  r->SetEffectList(s1.Clone());
  t->SetEffectList(s2.Clone());
  EXPECT_TRUE(r->Equals(t.get()));
  EXPECT_TRUE(t->Equals(r.get()));

  // The list mixes classes and, for several of them, holds two objects with different values.
  // CheckOrder thus meets both decisions: by class, and by fields within one class.
  std::vector<std::shared_ptr<TDrawingEffect>> all = {
      nullptr,
      std::make_shared<TBlurEffect>(),
      std::make_shared<TBlurEffect>(2, false),
      std::make_shared<TFillOverlayEffect>(TSolidFill::CreateFillStyle(black)),
      std::make_shared<TFillOverlayEffect>(),
      std::make_shared<TGlowEffect>(black, 5),
      std::make_shared<TInnerShadowEffect>(black, 1, 2, 45),
      std::make_shared<TOuterShadowEffect>(black),
      std::make_shared<TOuterShadowEffect>(center),
      std::make_shared<TPresetShadowEffect>(black, 3),
      std::make_shared<TReflectionEffect>(),
      std::make_shared<TSoftEdgesEffect>(4),
      std::make_shared<TEffectContainer>(),
      std::make_shared<TEffectContainer>(u"<a/>")};
  CheckOrder<std::shared_ptr<TDrawingEffect>>(
      all,
      [](const std::shared_ptr<TDrawingEffect>& a, const std::shared_ptr<TDrawingEffect>& b) {
        return TDrawingEffect::CompareEffects(a.get(), b.get());
      },
      [](const std::shared_ptr<TDrawingEffect>& a) { return a ? a->GetHashCode() : 0; });
  // r and t hold equal lists and must hash equal, q is still empty, and p carries the container
  // set above.
  std::vector<IEffectProperties> props = {nullptr, q, p, r, t};
  CheckOrder<IEffectProperties>(
      props,
      [](const IEffectProperties& a, const IEffectProperties& b) {
        if (!a) return b ? -1 : 0;
        return a->CompareTo(b.get());
      },
      [](const IEffectProperties& a) { return a ? a->GetHashCode() : 0; });
}

TEST(DrawingValues, CoordinatesAndNames) {
  struct Case {
    double value;
    TDrawingUnit unit;
    int64_t emu;
  } cases[] = {
      {2.5, TDrawingUnit::Cm, 900000}, {0.75, TDrawingUnit::Point, 9525}, {1, TDrawingUnit::Inch, 914400},
      {1, TDrawingUnit::Pc, 152400},   {1, TDrawingUnit::Pi, 152400},     {2.5, TDrawingUnit::Emu, 2},
      {3.5, TDrawingUnit::Emu, 4},     {-2.5, TDrawingUnit::Emu, -2},     {10, TDrawingUnit::Mm, 360000}};
  // Each unit is scaled and then rounded: 2.5 cm is 2.5 * 360000 = 900000. Halves go to the even
  // neighbour, so 2.5 EMU gives 2, 3.5 gives 4 and -2.5 gives -2.
  for (const Case& c : cases) EXPECT_EQ(TDrawingCoordinate::UnitToEmu(c.value, c.unit).Emu, c.emu) << c.value;
  // One inch is 914400 EMU, so 9525 per pixel means 96 pixels to the inch.
  EXPECT_EQ(TDrawingCoordinate::PixelsToEmu(1).Emu, 9525);
  EXPECT_DOUBLE_EQ(TDrawingCoordinate::FromEmu(9525).ToPixels(), 1.0);
  try {
    // The cast makes a unit value that the conversion must refuse. Its error carries code 0,
    // unlike the code 5 of the gradient position.
    TDrawingCoordinate::UnitToEmu(1, static_cast<TDrawingUnit>(7));
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 0);
  }
  // Neither NaN nor 1e300 cm fits a 64-bit integer, and such a conversion is undefined in C++, so
  // both must raise an error instead.
  EXPECT_ANY_THROW(TDrawingCoordinate::UnitToEmu(std::nan(""), TDrawingUnit::Cm));
  EXPECT_ANY_THROW(TDrawingCoordinate::UnitToEmu(1e300, TDrawingUnit::Cm));
  // The XML coordinate syntax: a number with its unit's suffix, or whole EMU.
  const struct {
    const char16_t* Text;
    int64_t Emu;
  } texts[] = {{u"2.5cm", 900000}, {u"10mm", 360000}, {u"1in", 914400},    {u"0.75pt", 9525},
               {u"1pc", 152400},   {u"1pi", 152400},  {u"-12700", -12700}, {u"7", 7}};
  for (const auto& t : texts) EXPECT_EQ(TDrawingCoordinate::Parse(t.Text).Emu, t.Emu);
  // Suffixes are case-sensitive, a number is required before them, and px is not among them
  // although pixels can be converted in code. Without a suffix the text must be whole EMU, which
  // rules out "1.5".
  for (const char16_t* bad : {u"12x", u"cm", u"1.5", u"", u"2.5px", u"1PT", u"2Cm"})
    EXPECT_ANY_THROW(TDrawingCoordinate::Parse(bad));
  // The syntax is valid here; the error comes from the size of the value.
  EXPECT_ANY_THROW(TDrawingCoordinate::Parse(u"1e300in"));
  EXPECT_EQ(TDrawingCoordinate::FromEmu(1).CompareTo(TDrawingCoordinate::FromEmu(2)), -1);
  NullableTDrawingCoordinate absent, present{TDrawingCoordinate::FromEmu(5)};
  // Absent sorts after present, as with line widths, and reading the absent value raises an error.
  EXPECT_EQ(absent.CompareTo(present), 1);
  EXPECT_THROW(absent.Value(), rtl::Exception);
  EXPECT_EQ(ObjectTypeName(-1), u"Undefined");
  EXPECT_EQ(ObjectTypeName(25), u"Comment");
  // A number without a name gives empty text and no error, both for 10, which lies below the named
  // 25, and for 31 above it.
  EXPECT_EQ(ObjectTypeName(10), u"");
  EXPECT_EQ(ObjectTypeName(31), u"");
}

TEST(DrawingUtils, Routines) {
  // Inside quotes a doubled quote stands for one, so 'ab''c' becomes ab'c.
  EXPECT_EQ(UnquoteText(u"'ab''c'", u'\''), u"ab'c");
  EXPECT_EQ(UnquoteText(u"'abc'd", u'\''), u"abcd");
  EXPECT_EQ(UnquoteText(u"'abc", u'\''), u"ab");
  EXPECT_EQ(UnquoteText(u"'", u'\''), u"'");
  EXPECT_EQ(UnquoteText(u"abc", u'\''), u"abc");
  // The % operator of C++ keeps the sign of the left side: -90 % 360 is -90. The routine brings
  // that into range as 270, and a divisor of 0 gives 0 instead of dividing.
  EXPECT_EQ(PositiveModulo(-90, 360), 270);
  EXPECT_EQ(PositiveModulo(450, 360), 90);
  EXPECT_EQ(PositiveModulo(1, 0), 0);
  // Both numbers round to 0.12345678 and must become the very same double, hence the exact
  // comparison.
  EXPECT_EQ(RoundTo8Digits(0.1234567801), RoundTo8Digits(0.1234567799));
  EXPECT_DOUBLE_EQ(RoundTo8Digits(0.1234567801), 0.12345678);
  EXPECT_EQ(RoundTo8Digits(std::nan("")), 0);
  const TBytes a = {1, 2, 3}, b = {9, 2, 3};
  // The arguments are array, start, array, start, length: two bytes from index 1 are 2, 3 on both
  // sides. In the next call the range from index 2 would need a fourth byte of a, and the answer
  // is false.
  EXPECT_TRUE(ByteRangesEqual(a, 1, b, 1, 2));
  EXPECT_FALSE(ByteRangesEqual(a, 2, b, 1, 2));
  EXPECT_FALSE(ByteRangesEqual(a, 0, b, 0, 1));
  EXPECT_EQ(CompareStringArrays({}, {u"a"}), -1);
  // Length decides before content: one item sorts before two although "b" is greater than "a".
  // Only arrays of equal length are compared by their strings.
  EXPECT_EQ(CompareStringArrays({u"b"}, {u"a", u"b"}), -1);
  EXPECT_EQ(CompareStringArrays({u"b"}, {u"a"}), 1);
}

// Each line, blend, shadow and alignment word gives its value and the value its word; another word
// (also in another case) gives nothing, or the property's default.
TEST(Lines, WordsAndTheirValues) {
  // The loop bounds here and below are the numbers of enum values with a word. A value added to
  // one of these enums is tested only once its bound is raised.
  for (int32_t i = 0; i < 2; ++i) {
    const auto v = static_cast<TPenAlignment>(i);
    EXPECT_EQ(PenAlignmentOfName(PenAlignmentName(v)), v) << i;
  }
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(LineCapOfName(LineCapName(static_cast<TLineCap>(i))), static_cast<TLineCap>(i)) << i;
    EXPECT_EQ(LineJoinOfName(LineJoinName(static_cast<TLineJoin>(i))), static_cast<TLineJoin>(i)) << i;
  }
  for (int32_t i = 0; i < 5; ++i) {
    const auto v = static_cast<TCompoundLineType>(i);
    EXPECT_EQ(CompoundLineTypeOfName(CompoundLineTypeName(v)), v) << i;
    const auto blend = static_cast<TOverlayBlendMode>(i);
    EXPECT_EQ(OverlayBlendModeOfName(OverlayBlendModeName(blend)), blend) << i;
  }
  for (int32_t i = 0; i <= 10; ++i) {
    const auto v = static_cast<TLineDashing>(i);
    // An unknown word reads as solid, so a dash value whose word was lost would come back as solid
    // and fail here.
    EXPECT_EQ(LineDashingOfName(LineDashingName(v)), v) << i;
  }
  for (int32_t i = 0; i < 9; ++i) {
    const auto v = static_cast<TDrawingRectAlign>(i);
    // The second argument is what an unknown word returns, so the caller picks the default, as the
    // two calls with "TL" and empty text show further down.
    EXPECT_EQ(DrawingRectAlignOfName(DrawingRectAlignName(v), TDrawingRectAlign::Bottom), v) << i;
  }
  EXPECT_EQ(LineCapName(TLineCap::Square), u"sq");
  EXPECT_EQ(CompoundLineTypeName(TCompoundLineType::Triple), u"tri");
  EXPECT_EQ(LineDashingName(TLineDashing::LongDashDotDot), u"lgDashDotDot");
  EXPECT_EQ(LineCapOfName(u"round"), std::nullopt);
  EXPECT_EQ(LineCapOfName(u""), std::nullopt);
  EXPECT_EQ(PenAlignmentOfName(u"Ctr"), std::nullopt);
  EXPECT_EQ(LineJoinOfName(u"Miter"), std::nullopt);
  EXPECT_EQ(CompoundLineTypeOfName(u"single"), std::nullopt);
  EXPECT_EQ(LineDashingOfName(u"sysdash"), TLineDashing::Solid);
  EXPECT_EQ(OverlayBlendModeOfName(u"multiply"), TOverlayBlendMode::Over);
  EXPECT_EQ(DrawingRectAlignOfName(u"TL", TDrawingRectAlign::Bottom), TDrawingRectAlign::Bottom);
  EXPECT_EQ(DrawingRectAlignOfName(u"", TDrawingRectAlign::Center), TDrawingRectAlign::Center);
  // The twenty preset shadows by their names, 0 for any other.
  for (int32_t i = 1; i <= 20; ++i) {
    // std::to_string gives chars, which are widened one by one; digits are ASCII, so the cast
    // keeps their value.
    std::u16string name = u"shdw";
    for (const char c : std::to_string(i)) name += static_cast<char16_t>(c);
    // The names count from 1 and the values from 0, so shdw20 gives 19.
    EXPECT_EQ(PresetShadowOfName(name), i - 1) << i;
  }
  // The number must match exactly, without a leading zero. The result 0 is also the value of
  // shdw1, so a caller cannot tell an unknown name from that one.
  for (const char16_t* name : {u"shdw0", u"shdw21", u"Shdw1", u"shdw", u"", u"shdw01"})
    EXPECT_EQ(PresetShadowOfName(name), 0);
}
