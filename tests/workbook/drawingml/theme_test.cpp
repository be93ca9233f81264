// The default theme, its schemes and style lists, theme font references and the theme part reader.
#include "workbook/drawingml/theme.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/drawingml/shape_font.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/platform_errors.h"

using namespace workbook;

namespace {

using T = TColorTransformType;

}  // namespace

// Fixes the values of a theme made from nothing, then shows that IsDefault depends on the version
// number as well as on the content.
TEST(Theme, DefaultTheme) {
  const std::shared_ptr<ITheme> theme = TTheme::CreateDefaultTheme();
  EXPECT_EQ(theme->GetName(), u"Office Theme");
  EXPECT_EQ(theme->GetThemeVersion(), 124226);
  EXPECT_TRUE(theme->IsDefault());
  EXPECT_EQ(ResolveThemeColor(theme.get(), 0).ToArgb(), 0xFFFFFFFFu);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 1).ToArgb(), 0xFF000000u);
  EXPECT_EQ(ResolveThemeColor(theme.get(), 4).ToArgb(), 0xFF4F81BDu);
  // 259 is 256 + 3 and gives the colour of slot 3, the same 1F497D that is read from the scheme
  // further down.
  EXPECT_EQ(ResolveThemeColor(theme.get(), 259).ToArgb(), 0xFF1F497Du);
  IThemeColorScheme& colors = *theme->GetElements()->GetColorScheme();
  EXPECT_TRUE(colors.IsDefault());
  // Slots run from 0 to 11, so 12 and -1 are the nearest indexes on either side that must fail.
  EXPECT_EQ(CoreErrorOf([&] { colors.GetColor(12); }), 167);
  EXPECT_EQ(CoreErrorOf([&] { colors.GetColor(-1); }), 167);
  // A scheme slot may not be set to a theme colour, as it would refer back to the scheme. The
  // check after it shows that the refused call left slot 3 unchanged.
  EXPECT_EQ(CoreErrorOf([&] { colors.SetColor(3, TDrawingColor::FromTheme(4)); }), 170);
  EXPECT_TRUE(colors.GetColor(3).Equals(TDrawingColor::FromRgb(0x1F497Du)));
  // The format scheme stores nothing; its defaults come on demand.
  const auto& formats = theme->GetElements()->GetFormatScheme();
  EXPECT_EQ(formats->GetFillStyles().Count(), 0);
  EXPECT_TRUE(formats->IsDefault());
  // Version 0: default only by its content. A new font scheme carries panoses, so it is not.
  theme->SetThemeVersion(0);
  EXPECT_FALSE(theme->IsDefault());
  EXPECT_FALSE(theme->GetElements()->GetFontScheme()->IsDefault());
}

// A colour or format scheme is the built-in one only under the built-in name, case and all.
TEST(Theme, BuiltInNames) {
  const struct {
    const char16_t* Name;
    bool Default;
  } cases[] = {{u"Office", true},        {u"office", false}, {u"OFFICE", false},
               {u"Office Theme", false}, {u"", false},       {u"Office ", false}};
  for (const auto& c : cases) {
    // Each case gets a new theme, so the name is the only thing that differs from the default.
    const std::shared_ptr<ITheme> theme = TTheme::CreateDefaultTheme();
    const auto& elements = theme->GetElements();
    elements->GetColorScheme()->SetName(c.Name);
    elements->GetFormatScheme()->SetName(c.Name);
    EXPECT_EQ(elements->GetColorScheme()->IsDefault(), c.Default) << rtl::Utf16ToUtf8(c.Name);
    EXPECT_EQ(elements->GetFormatScheme()->IsDefault(), c.Default) << rtl::Utf16ToUtf8(c.Name);
  }
  // The minor fonts differ from the major ones for four scripts only.
  const auto& major = DefaultMajorScriptFonts();
  const auto& minor = DefaultMinorScriptFonts();
  // The loop pairs the two lists by position, so unequal lengths have to stop the test before
  // minor is indexed.
  ASSERT_EQ(major.size(), minor.size());
  for (size_t i = 0; i < major.size(); ++i) {
    const std::u16string script = major[i].Script;
    const std::u16string expected = script == u"Khmr" ? u"DaunPenh"
                                    : script == u"Arab" || script == u"Hebr" || script == u"Viet"
                                        ? u"Arial"
                                        : major[i].Typeface;
    EXPECT_EQ(minor[i].Typeface, expected) << rtl::Utf16ToUtf8(script);
  }
}

TEST(Theme, ColourSchemesAreIndependentAfterClone) {
  auto scheme = TThemeColorScheme::CreateColorScheme();
  auto copy = scheme->Clone();
  copy->SetColor(4, TDrawingColor::FromRgb(1, 2, 3));
  EXPECT_TRUE(scheme->GetColor(4).Equals(TDrawingColor::FromRgb(0x4F81BDu)));
  // SetColors takes the list at the length given. With eleven entries the last valid index is 10,
  // and 11 now fails although it is valid in a full scheme.
  std::vector<TDrawingColor> eleven(11, TDrawingColor::FromRgb(0, 0, 0));
  scheme->SetColors(eleven);
  EXPECT_EQ(CoreErrorOf([&] { scheme->GetColor(11); }), 167);
  EXPECT_FALSE(scheme->IsDefault());
  // A theme colour that got in through SetColors never resolves in a loop.
  auto theme = TTheme::CreateDefaultTheme();
  // SetColors lets through what SetColor refuses. Slot 4 now names theme colour 4, itself, so a
  // resolver that kept following references would never return.
  std::vector<TDrawingColor> looped(12, TDrawingColor::FromTheme(4));
  theme->GetElements()->GetColorScheme()->SetColors(looped);
  EXPECT_EQ(CoreErrorOf([&] { ResolveThemeColor(theme.get(), 4); }), 0);
}

TEST(Theme, FontsAndReferences) {
  auto theme = TTheme::CreateDefaultTheme();
  // A reference must match exactly: wrong case, a missing script part or an extra letter makes it
  // an ordinary name, returned as it came. "+mn-ea" is a real reference, but the default theme's
  // typeface for it is empty.
  struct Case {
    const char16_t* name;
    const char16_t* resolved;
  } cases[] = {
      {u"+mj-lt", u"Cambria"}, {u"+mn-lt", u"Calibri"},  {u"+mn-ea", u""},     {u"+MJ-lt", u"+MJ-lt"},
      {u"+mj-", u"+mj-"},      {u"+mj-ltx", u"+mj-ltx"}, {u"Arial", u"Arial"}, {u"", u""}};
  for (const Case& c : cases)
    EXPECT_EQ(ResolveThemeFontName(c.name, theme.get()), c.resolved) << (int)c.name[0];
  // A name whose characters' low bytes spell "lt" is no text font.
  EXPECT_EQ(ResolveThemeFontName(u"+mj-\u016Ct", theme.get()), u"+mj-\u016Ct");
  // Without a theme there is nothing to look up, so even a well-formed reference comes back
  // unchanged.
  EXPECT_EQ(ResolveThemeFontName(u"+mj-lt", nullptr), u"+mj-lt");
  IThemeFontScheme& fonts = *theme->GetElements()->GetFontScheme();
  EXPECT_EQ(fonts.GetMinorFont()->GetFont(u"Arab"), u"Arial");
  EXPECT_EQ(fonts.GetMinorFont()->GetFont(u"Khmr"), u"DaunPenh");
  EXPECT_EQ(fonts.GetMajorFont()->GetFont(u"Khmr"), u"MoolBoran");
  EXPECT_EQ(fonts.GetMajorFont()->GetFont(u"Jpan"), u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF");
  // An empty font object is kept as given, with no scripts; only a null pointer brings the default
  // font back.
  fonts.SetMajorFont(std::make_unique<TThemeFont>());
  EXPECT_EQ(fonts.GetMajorFont()->GetScripts().size(), 0u);
  fonts.SetMajorFont(nullptr);  // no font: the default major font again
  EXPECT_EQ(fonts.GetMajorFont()->Latin.Typeface, u"Cambria");
  EXPECT_EQ(fonts.GetMajorFont()->GetScripts().size(), 30u);
  // Script fonts: an empty typeface adds a missing script and removes a present one.
  TThemeFont f;
  // SetFont with an empty typeface works as a toggle, so the same call made twice leads from 0
  // scripts to 1 and back to 0.
  f.SetFont(u"Jpan", u"");
  EXPECT_EQ(f.GetScripts().size(), 1u);
  f.SetFont(u"Jpan", u"");
  EXPECT_EQ(f.GetScripts().size(), 0u);
  // The two fonts get the same scripts in opposite order. Equality and hash must both ignore that
  // order, or equal fonts could end up under different keys.
  TThemeFont a, b;
  a.SetFont(u"Arab", u"X");
  a.SetFont(u"Hebr", u"Y");
  b.SetFont(u"Hebr", u"Y");
  b.SetFont(u"Arab", u"X");
  b.SetFont(u"Arab", u"X");  // set twice, listed once
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  EXPECT_EQ(b.GetScripts().size(), 2u);
  // A typeface name alone isn't enough for a plain font: a non-empty second argument already rules
  // it out.
  EXPECT_TRUE(TThemeTextFont::Create(u"Arial", u"", 0, 1).IsPlainFont(u"Arial"));
  EXPECT_FALSE(TThemeTextFont::Create(u"Arial", u"02", 0, 1).IsPlainFont(u"Arial"));
}

// A copy of a font shares its typefaces per script until one of the two changes them: a change to a
// copy of the default font reaches neither the default nor another copy, in either direction.
TEST(Theme, FontCopiesKeepTheirOwnScripts) {
  const std::u16string jpan = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
  std::unique_ptr<TThemeFont> first = DefaultMajorFont();
  std::unique_ptr<TThemeFont> second = DefaultMajorFont();
  // Covers the three kinds of change: replacing a typeface, removing a script and adding an
  // unknown one. Each must first detach the copy from the typefaces it shares.
  second->SetFont(u"Jpan", u"Mine");
  second->SetFont(u"Arab", u"");
  second->SetFont(u"Zzzz", u"New");
  EXPECT_EQ(first->GetFont(u"Jpan"), jpan);
  EXPECT_EQ(first->GetFont(u"Arab"), u"Times New Roman");
  EXPECT_EQ(first->GetScripts().size(), 30u);
  EXPECT_EQ(DefaultMajorFont()->GetFont(u"Jpan"), jpan);
  EXPECT_EQ(DefaultMajorFont()->GetFont(u"Zzzz"), u"");
  EXPECT_EQ(second->GetFont(u"Jpan"), u"Mine");
  EXPECT_EQ(second->GetFont(u"Arab"), u"");
  // Still 30, because Arab went and Zzzz came. The new script is listed last, not sorted in or put
  // into the gap.
  ASSERT_EQ(second->GetScripts().size(), 30u);
  EXPECT_EQ(second->GetScripts().back(), u"Zzzz");
  EXPECT_FALSE(first->Equals(*second));

  std::unique_ptr<TThemeFont> copy = second->Clone();
  EXPECT_TRUE(copy->Equals(*second));
  // Changes the clone first and the source second, so sharing that protects just one of the two
  // sides would show.
  copy->SetFont(u"Zzzz", u"Other");
  second->SetFont(u"Hang", u"");
  EXPECT_EQ(second->GetFont(u"Zzzz"), u"New");
  EXPECT_EQ(copy->GetFont(u"Zzzz"), u"Other");
  EXPECT_EQ(copy->GetFont(u"Hang"), u"\uB9D1\uC740 \uACE0\uB515");
  EXPECT_EQ(copy->GetScripts().size(), 30u);
  // Hang was removed from second alone: 30 - 1 = 29, while copy keeps its 30.
  EXPECT_EQ(second->GetScripts().size(), 29u);

  // The theme's schemes: a font changed in one theme is not changed in another.
  auto one = TTheme::CreateDefaultTheme();
  auto other = TTheme::CreateDefaultTheme();
  // This pointer belongs to the theme in one and is used until the end of the test, so one has to
  // stay alive and keep its minor font.
  TThemeFont* minor = one->GetElements()->GetFontScheme()->GetMinorFont();
  minor->SetFont(u"Arab", u"Changed");
  EXPECT_EQ(other->GetElements()->GetFontScheme()->GetMinorFont()->GetFont(u"Arab"), u"Arial");
  // A clone taken after the change carries it along; being independent doesn't mean going back to
  // the defaults.
  EXPECT_EQ(one->Clone()->GetElements()->GetFontScheme()->GetMinorFont()->GetFont(u"Arab"), u"Changed");
  EXPECT_TRUE(other->GetElements()->GetFontScheme()->GetMinorFont()->Equals(*DefaultMinorFont()));
  EXPECT_FALSE(minor->Equals(*DefaultMinorFont()));
}

TEST(Theme, DefaultStyles) {
  const TDrawingColor accent1 = TDrawingColor::FromTheme(4);
  // The default styles hold a placeholder instead of a colour. Replacing it must keep the
  // transforms of each gradient stop, so the first stop is expected as accent1 with tint and
  // saturation applied, in that order.
  const IFillStyle g = DefaultFillStyle(1)->ReplacePlaceholderColor(accent1);
  auto* gradient = dynamic_cast<const TGradientFill*>(g.get());
  ASSERT_NE(gradient, nullptr);
  ASSERT_EQ(gradient->GetStops().size(), 3u);
  EXPECT_TRUE(gradient->GetStops()[0].Color().Equals(TDrawingColor::WithTransforms(
      accent1, {TColorTransform::Create(T::Tint, 0.5), TColorTransform::Create(T::SatMod, 3.0)})));
  // Indexes outside the default styles, above or below, give a style with no fill instead of an
  // error, so callers get an object they can use.
  EXPECT_EQ(DefaultFillStyle(3)->GetFillType(), TFillStyleType::NoFill);
  EXPECT_EQ(DefaultBackgroundFillStyle(-1)->GetFillType(), TFillStyleType::NoFill);
  // A line style past the end still has a width, and it is 0; the width isn't left unset.
  EXPECT_EQ(DefaultLineStyle(5)->GetWidth().value(), 0);
  EXPECT_EQ(DefaultLineStyle(5)->GetFill()->GetFillType(), TFillStyleType::NoFill);
  EXPECT_EQ(DefaultLineStyle(0)->WidthOrDefault(), 9525);
  TFillStyleList list;
  list.Add(DefaultFillStyle(0));
  list.Add(DefaultFillStyle(1));
  // The flag chooses which set of defaults the list is compared with, so the same two styles pass
  // with false and fail with true. Two entries are enough: the list needn't be complete.
  EXPECT_TRUE(list.IsDefault(false));
  EXPECT_FALSE(list.IsDefault(true));
  // A null entry is accepted and counted. Together with the style after it the list has 4 items,
  // which makes index 4 the first one out of range.
  list.Add(nullptr);
  list.Add(DefaultFillStyle(3));
  EXPECT_FALSE(list.IsDefault(false));
  EXPECT_THROW(list.GetItem(4), EArgumentOutOfRangeException);
  TEffectStyleList effects;
  // Asking an empty list for its last style gives null and doesn't throw, unlike GetItem with a
  // bad index.
  EXPECT_EQ(effects.Last(), nullptr);
  auto style = TEffectStyle::CreateEffectStyle();
  TEffectList* first = style->GetEffectList();
  // Repeated calls must return the same object, otherwise changes made through the first pointer
  // would be lost.
  EXPECT_EQ(style->GetEffectList(), first);
  // A cloned scheme is independent.
  auto scheme = TThemeFormatScheme::CreateFormatScheme();
  scheme->GetFillStyles().Add(DefaultFillStyle(0));
  auto clone = scheme->Clone();
  // Clearing the clone must leave the single style added to the source.
  clone->Clear();
  EXPECT_EQ(scheme->GetFillStyles().Count(), 1);
}

TEST(Theme, ThemeVersionsOfExcelVersions) {
  // The index is the version passed in. Neighbours may share a theme version, as 1 and 2 or 5 and
  // 6 do, so the mapping can't be reversed; 0 and 7 lie outside and give -1.
  const int32_t expected[] = {-1, 124226, 124226, 153222, 164011, 166925, 166925, -1};
  for (int32_t v = 0; v <= 7; ++v) EXPECT_EQ(ThemeVersionOfExcelVersion(v), expected[v]) << v;
}

TEST(ShapeFont, ShapeAndChartFonts) {
  const TDrawingColor accent = TDrawingColor::FromTheme(4);
  const IShapeFont a = TShapeFont::CreateShapeFont(TFontScheme::Minor, accent);
  // Built from a colour of its own, so the comparison has to go by value and not by shared
  // objects.
  const IShapeFont b = TShapeFont::CreateShapeFont(TFontScheme::Minor, TDrawingColor::FromTheme(4));
  EXPECT_TRUE(a->Equals(*b));
  EXPECT_EQ(a->GetHashCode(), b->GetHashCode());
  EXPECT_FALSE(a->Equals(*TShapeFont::CreateShapeFont(TFontScheme::Major, accent)));
  const IShapeFont c = a->Clone();
  // The clone is changed, and the source must still report the accent colour.
  c->SetColor(TDrawingColor::FromRgb(1, 2, 3));
  EXPECT_TRUE(a->GetColor().Equals(accent));
  EXPECT_TRUE(TWbChartFont::CreateEmpty().IsNull());
  const TWbChartFont f = TWbChartFont::Create(TWbFont::CreateDefault());
  EXPECT_TRUE(f.HasFont());
  EXPECT_EQ(f.Scale, 1.0);
  TWbChartFont r = f;
  r.ResetToDefault();
  // Resetting sets the scale to 0, not back to the 1.0 that Create gives, and the font itself
  // stays.
  EXPECT_EQ(r.Scale, 0);
  EXPECT_TRUE(r.HasFont());
}
