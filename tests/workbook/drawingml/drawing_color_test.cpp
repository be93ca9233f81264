// Drawing colours: construction, kinds, resolution, order and hash, placeholders, BIFF system
// indexes, and the conversions with workbook colours.
#include "workbook/drawingml/drawing_color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "platform/rtl/unicode.h"
#include "tests/workbook/foundations/xls_error_of.h"
#include "workbook/cells/excel_color.h"
#include "workbook/drawingml/theme.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

using T = TColorTransformType;

TColorTransform Tr(T kind, double v) { return TColorTransform::Create(kind, v); }

// A workbook whose theme is the given one.
class TThemeWorkbook : public IWorkbookColors {
 public:
  explicit TThemeWorkbook(std::shared_ptr<ITheme> theme) : theme_(std::move(theme)) {}
  // Each index gives the same colour, which lets the palette conversion further down expect
  // 0xFF010203 whatever index it uses.
  TUIColor GetPaletteColor(int32_t) const override { return TUIColor::FromRgb(1, 2, 3); }
  int32_t GetNearestPaletteIndex(TUIColor) const override { return 1; }
  // Both theme look-ups read the same theme: this one gives the resolved colour, the next one the
  // drawing colour that the theme holds in the slot, with its kind.
  TUIColor GetThemeColor(TThemeColor theme) const override { return ResolveThemeColor(theme_.get(), theme); }
  TDrawingColor GetThemeDrawingColor(TThemeColor theme) const override {
    return ThemeSchemeColor(theme_.get(), theme);
  }
  int32_t GetCustomPaletteCount() const override { return 0; }

 private:
  std::shared_ptr<ITheme> theme_;
};

}  // namespace

TEST(DrawingColor, ResolutionOfEachKind) {
  const TThemeWorkbook wb(TTheme::CreateDefaultTheme());
  // Each row gives the opaque result of one kind. Two ways of being empty differ: EmptyColor
  // resolves to fully transparent zero, while an empty UI colour turns into white. An alpha of
  // 0x80 in a UI colour does not reach the result. The scRGB value is linear, so 0.21586 becomes
  // 0x80 only after the sRGB curve.
  struct Case {
    TDrawingColor color;
    uint32_t argb;
  } cases[] = {
      {TDrawingColor::FromRgb(255, 0, 0), 0xFFFF0000u},
      {TDrawingColor::FromPreset(18), 0xFF6495EDu},        // cornflowerBlue
      {TDrawingColor::FromSystemColor(15), 0xFF0078D7u},   // highlight
      {TDrawingColor::FromHsl(120, 1, 0.5), 0xFF00FF00u},  // pure green
      {TDrawingColor::FromScRgb(1, 0, 0.21586), 0xFFFF0080u},
      {TDrawingColor::FromTheme(4), 0xFF4F81BDu},
      {TDrawingColor::FromTheme(257), 0xFF000000u},
      {TDrawingColor::FromTheme(0), 0xFFFFFFFFu},
      {TDrawingColor::EmptyColor(), 0x00000000u},
      {TDrawingColor::FromUIColor(TUIColor::FromArgb(0x80, 10, 20, 30)), 0xFF0A141Eu},
      {TDrawingColor::FromUIColor(TUIColor::Empty()), 0xFFFFFFFFu},
      {TDrawingColor::FromBiffSystemIndex(81), 0xFF000000u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color.ToUIColor(&wb).ToArgb(), c.argb) << c.argb;
  // Luminance modulation works on HSL: red at 0.75 of its luminance.
  const TUIColor dark = TDrawingColor::FromRgbTransforms(255, 0, 0, {Tr(T::LumMod, 0.75)}).ToUIColor(&wb);
  const THSLColor h = THSLColor::CreateFromColor(dark);
  // Pure red has luminance 0.5, and 0.5 × 0.75 = 0.375. The tolerance covers the rounding to whole
  // channels: 191.25 becomes 191, which reads back as 0.3745.
  EXPECT_NEAR(h.Luminance, 0.375, 0.003);
  EXPECT_NEAR(h.Hue, 0, 1e-9);
  EXPECT_EQ(dark.A(), 255);
  // Theme colours resolve as 256..259 aliases; the placeholder and 12 raise 167.
  EXPECT_EQ(TDrawingColor::FromTheme(257).ToUIColor(&wb), TDrawingColor::FromTheme(1).ToUIColor(&wb));
  EXPECT_EQ(CoreErrorOf([&] { TDrawingColor::FromTheme(-1).ToUIColor(&wb); }), 167);
  // Slot numbers end at 11 apart from the aliases, and a bad slot is reported even when no
  // workbook is given.
  EXPECT_EQ(CoreErrorOf([&] { TDrawingColor::FromTheme(12).ToUIColor(nullptr); }), 167);
}

TEST(DrawingColor, ValidationAndKindProperties) {
  // Presets run from 1 to 140 and system colours from 1 to 30; a number outside is refused at
  // construction, unlike a theme slot.
  EXPECT_EQ(CoreErrorOf([] { TDrawingColor::FromPreset(0); }), 167);
  EXPECT_EQ(CoreErrorOf([] { TDrawingColor::FromPreset(141); }), 167);
  EXPECT_EQ(CoreErrorOf([] { TDrawingColor::FromSystemColor(31); }), 167);
  EXPECT_NO_THROW(TDrawingColor::FromTheme(99));  // checked only when resolved
  const TDrawingColor rgb = TDrawingColor::FromRgb(1, 2, 3);
  // The value includes the alpha byte, set to opaque.
  EXPECT_EQ(rgb.RGB(), 0xFF010203u);
  try {
    // A property that belongs to another kind raises 165 instead of returning a default. The
    // message must name the property, the kind the colour has and the kind that was needed.
    rgb.Theme();
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 165);
    const std::u16string m = e.Message();
    EXPECT_NE(m.find(u"TDrawingColor.Theme"), std::u16string::npos);
    EXPECT_NE(m.find(u"\"RGB\""), std::u16string::npos);
    EXPECT_NE(m.find(u"\"Theme\""), std::u16string::npos);
  }
  EXPECT_EQ(CoreErrorOf([&] { rgb.HSL(); }), 165);
  EXPECT_EQ(TDrawingColor::FromPreset(5).Preset(), 5);
}

TEST(DrawingColor, BiffSystemIndexesAndLegacyColours) {
  const TDrawingColor empty = TDrawingColor::EmptyColor();
  // Indexes below 64, above 81 and in the gaps at 74 and 79 name no system colour and give the
  // empty colour, without an error.
  for (int32_t i : {74, 79, 0, 63, 82, 32767})
    EXPECT_TRUE(TDrawingColor::FromBiffSystemIndex(i).Equals(empty)) << i;
  // Several indexes share one system colour, such as 64, 72 and 77 for 30.
  struct Case {
    int32_t biff, system;
  } cases[] = {{64, 30}, {72, 30}, {77, 30}, {65, 28}, {75, 28}, {78, 28}, {66, 29}, {76, 29},
               {67, 7},  {68, 10}, {69, 8},  {70, 9},  {71, 15}, {73, 27}, {80, 21}};
  for (const Case& c : cases) {
    EXPECT_EQ(TDrawingColor::FromBiffSystemIndex(c.biff).System(), c.system) << c.biff;
    // Every system colour with an index maps back to the first index naming it.
    const int32_t back = TDrawingColor::SystemColorToBiffIndex(c.system);
    // The round trip is compared by colour and not by index, because 72 and 77 cannot both come
    // back once they have turned into 30.
    EXPECT_EQ(TDrawingColor::FromBiffSystemIndex(back).System(), c.system);
  }
  // A system colour that no index names gives -1.
  EXPECT_EQ(TDrawingColor::SystemColorToBiffIndex(1), -1);
  EXPECT_EQ(TDrawingColor::FromLegacyColorIndex(2).Preset(), 114);
  EXPECT_TRUE(TDrawingColor::FromLegacyColorIndex(8).Equals(empty));
}

TEST(DrawingColor, OrderHashAndPlaceholder) {
  const TDrawingColor plain = TDrawingColor::FromRgb(9, 9, 9);
  const TDrawingColor tinted = TDrawingColor::WithTransforms(plain, {Tr(T::Tint, 0.5)});
  // With the same base colour, the one without transforms sorts first.
  EXPECT_EQ(plain.CompareTo(tinted), -1);
  EXPECT_EQ(tinted.CompareTo(plain), 1);
  // Presets are compared by their number.
  EXPECT_FALSE(TDrawingColor::FromPreset(3).Equals(TDrawingColor::FromPreset(21)));
  // Hues within the tolerance are equal and hash equal.
  const TDrawingColor a = TDrawingColor::FromHsl(100, 0.5, 0.5);
  // A difference of 1e-12 lies within the tolerance. Equal colours must share a hash, or a hashed
  // container could hold both, so the hash may not depend on such small digits.
  const TDrawingColor b = TDrawingColor::FromHsl(100 + 1e-12, 0.5, 0.5);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
  // WithTransforms replaces, AddTransforms appends.
  EXPECT_EQ(TDrawingColor::WithTransforms(tinted, {Tr(T::Shade, 0.1)}).Transforms().size(), 1u);
  EXPECT_EQ(TDrawingColor::AddTransforms(tinted, {Tr(T::Shade, 0.1)}).Transforms().size(), 2u);
  // The placeholder takes the given colour, its own transforms after the given colour's.
  const TDrawingColor ph = TDrawingColor::WithTransforms(TDrawingColor::FromTheme(PlaceholderSchemeColor),
                                                         {Tr(T::Shade, 0.95), Tr(T::SatMod, 1.05)});
  const TDrawingColor accent =
      TDrawingColor::WithTransforms(TDrawingColor::FromTheme(4), {Tr(T::LumMod, 0.5)});
  const TDrawingColor r = ph.ReplacePlaceholder(accent);
  EXPECT_TRUE(r.Equals(TDrawingColor::WithTransforms(
      TDrawingColor::FromTheme(4), {Tr(T::LumMod, 0.5), Tr(T::Shade, 0.95), Tr(T::SatMod, 1.05)})));
  // A colour that isn't the placeholder comes back unchanged.
  EXPECT_TRUE(plain.ReplacePlaceholder(accent).Equals(plain));
  EXPECT_TRUE(TDrawingColor::FromTheme(PlaceholderSchemeColor).ReplacePlaceholder(accent).Equals(accent));
}

TEST(DrawingColor, ColoursOfEveryKindSortAsAnOrder) {
  std::vector<TDrawingColor> all;
  // Three rounds of six kinds give 18 colours. Round i attaches i transforms, so lists of length
  // 0, 1 and 2 are compared both within a kind and across kinds.
  for (int i = 0; i < 3; ++i) {
    const std::vector<TColorTransform> tr =
        i == 0 ? std::vector<TColorTransform>{}
               : std::vector<TColorTransform>(size_t(i), Tr(T::Tint, 0.1 * i));
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromRgb(uint8_t(i), 0, 0), tr));
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromHsl(10.0 * i, 0.5, 0.5), tr));
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromScRgb(0.1 * i, 0, 0), tr));
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromPreset(i + 1), tr));
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromSystemColor(i + 1), tr));
    // Starts at -1, the placeholder. That works because sorting and hashing never resolve the
    // colour.
    all.push_back(TDrawingColor::WithTransforms(TDrawingColor::FromTheme(i - 1), tr));
  }
  for (const auto& x : all)
    for (const auto& y : all) {
      // Swapping the operands must exactly flip the sign, and give 0 both ways for equal colours.
      EXPECT_EQ(x.CompareTo(y), -y.CompareTo(x));
      for (const auto& z : all) {
        // Transitivity: if x comes before y and y before z, x must come before z. Together with
        // the sign check, this is what std::sort needs from operator<, whose behaviour is
        // undefined without a strict weak order.
        if (x.CompareTo(y) < 0 && y.CompareTo(z) < 0) {
          EXPECT_LT(x.CompareTo(z), 0);
        }
      }
      if (x.Equals(y)) {
        // Equal colours must hash alike, whatever their kind.
        EXPECT_EQ(x.GetHashCode(), y.GetHashCode());
      }
    }
  std::sort(all.begin(), all.end());
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST(DrawingColor, ExcelColourConversions) {
  const TThemeWorkbook wb(TTheme::CreateDefaultTheme());
  // A theme colour without transforms stays a theme colour; with one it becomes its RGB.
  EXPECT_EQ(TExcelColor::FromDrawingColor(TDrawingColor::FromTheme(5), &wb), TExcelColor::FromTheme(5));
  const TDrawingColor lighter =
      TDrawingColor::WithTransforms(TDrawingColor::FromTheme(4), {Tr(T::LumMod, 0.5)});
  const TExcelColor e = TExcelColor::FromDrawingColor(lighter, &wb);
  // An Excel colour can't carry a list of transforms, so the colour is resolved through the
  // workbook's theme and stored as plain RGB.
  EXPECT_EQ(e.ColorType(), TColorType::RGB);
  EXPECT_EQ(e.RGB(), lighter.ToUIColor(&wb).ToArgb());
  // Back: untinted colours keep their kind.
  EXPECT_EQ(TExcelColor::FromTheme(4).ToDrawingColor(&wb).RGB(), 0xFF4F81BDu);
  // A theme colour comes back as what the theme holds in that slot: slot 4 is an RGB colour, slot
  // 0 is system colour 28. Reading System() or RGB() also checks the kind, since a getter of the
  // wrong kind raises an error.
  EXPECT_EQ(TExcelColor::FromTheme(0).ToDrawingColor(&wb).System(), 28);
  EXPECT_EQ(TExcelColor::FromAutomatic(1).ToDrawingColor(&wb).System(), 30);
  // Of the two automatic colours tried, 1 becomes a system colour, while 0 becomes plain black.
  EXPECT_EQ(TExcelColor::FromAutomatic(0).ToDrawingColor(&wb).RGB(), 0xFF000000u);
  EXPECT_EQ(TExcelColor::FromArgb(0xFF123456u).ToDrawingColor(&wb).RGB(), 0xFF123456u);
  const TExcelColor tinted = TExcelColor::FromThemeTint(4, 0.4);
  // A tint leaves no theme link: the result is the RGB of the tinted colour.
  EXPECT_EQ(tinted.ToDrawingColor(&wb).RGB(), tinted.ToColor(&wb).ToArgb());
  EXPECT_EQ(TExcelColor::FromIndex(2).ToDrawingColor(&wb).RGB(), 0xFF010203u);
}

namespace {

// The expected colours were worked out apart from the engine, with Python's colorsys and the sRGB
// curve written out (tint and shade on linear RGB, c × v + 1 − v and c × v; lumMod and lumOff on HLS),
// each channel rounded half to even.
TEST(DrawingColor, TintShadeAndLuminanceTransformsGiveTheWorkedOutColours) {
  // The first row, traced for red: 0x44 is 0.0578 in linear light, 0.0578 × 0.4 + 0.6 is 0.623,
  // and the sRGB curve turns that into 207, or 0xCF. In the last row the luminance goes from 0.561
  // to 0.561 × 0.6 + 0.4 = 0.736; adding before multiplying would give 0.576.
  struct Case {
    uint32_t Rgb;
    std::vector<TColorTransform> Transforms;
    uint32_t Expected;
  } cases[] = {
      {0x4472C4, {Tr(T::Tint, 0.4)}, 0xCFD5EA},
      {0x4472C4, {Tr(T::Tint, 0.75)}, 0x93A5D5},
      {0xED7D31, {Tr(T::Tint, 0.6)}, 0xF4BFAD},
      {0x4472C4, {Tr(T::Shade, 0.5)}, 0x2F528F},
      {0xED7D31, {Tr(T::Shade, 0.75)}, 0xD16D2A},
      {0x4472C4, {Tr(T::LumMod, 0.75)}, 0x2F5597},
      {0x4472C4, {Tr(T::LumMod, 0.5)}, 0x203864},
      // In list order: the luminance halved and 0.4 added is not the reverse.
      {0xED7D31, {Tr(T::LumMod, 0.6), Tr(T::LumOff, 0.4)}, 0xF4B184},
  };
  for (const Case& c : cases) {
    // An RGB base needs no theme or palette, so the workbook may be null.
    const TUIColor got =
        TDrawingColor::FromRgbTransforms(static_cast<uint8_t>(c.Rgb >> 16), static_cast<uint8_t>(c.Rgb >> 8),
                                         static_cast<uint8_t>(c.Rgb), c.Transforms)
            .ToUIColor(nullptr);
    // Only the three colour channels are packed and compared; alpha is left out.
    EXPECT_EQ((uint32_t{got.R()} << 16) | (uint32_t{got.G()} << 8) | got.B(), c.Expected)
        << std::hex << c.Rgb << " with " << c.Transforms.size() << " transforms";
  }
}

TEST(DrawingColor, SchemeColourNamesGiveTheirSlots) {
  // An unknown name gives -2, kept apart from -1, which is the valid placeholder. The bg and tx
  // names get their own numbers from 256 to 259, so the name is not folded into slots 0 to 3 here.
  // Matching is case-sensitive.
  const std::pair<const char16_t*, int32_t> names[] = {
      {u"lt1", 0},      {u"dk1", 1},     {u"lt2", 2},     {u"dk2", 3},     {u"accent1", 4}, {u"accent2", 5},
      {u"accent3", 6},  {u"accent4", 7}, {u"accent5", 8}, {u"accent6", 9}, {u"hlink", 10},  {u"folHlink", 11},
      {u"bg1", 256},    {u"tx1", 257},   {u"bg2", 258},   {u"tx2", 259},   {u"phClr", -1},  {u"accent7", -2},
      {u"Accent1", -2}, {u"", -2},       {u"bg3", -2}};
  for (const auto& [name, slot] : names) EXPECT_EQ(SchemeColorOfName(name), slot) << rtl::Utf16ToUtf8(name);
}

// Every preset and system colour is found by its own name; another word, or the name in another case,
// is none (0).
TEST(DrawingColor, PresetAndSystemColourNamesGiveTheirNumbers) {
  // Going from number to name and back proves that no two presets share a name, as a shared one
  // would return the same number for both.
  for (TPresetColor p = 1; p <= 140; ++p) EXPECT_EQ(PresetColorOfName(PresetColorName(p)), p) << p;
  for (TSystemColor s = 1; s <= 30; ++s) EXPECT_EQ(SystemColorOfName(SystemColorName(s)), s) << s;
  const std::pair<const char16_t*, int32_t> presets[] = {
      {u"aliceBlue", 1}, {u"black", 8}, {u"yellowGreen", 140}, {u"AliceBlue", 0}, {u"grey", 0}, {u"", 0}};
  for (const auto& [name, preset] : presets)
    EXPECT_EQ(PresetColorOfName(name), preset) << rtl::Utf16ToUtf8(name);
  const std::pair<const char16_t*, int32_t> systems[] = {{u"3dDkShadow", 1},
                                                         {u"windowText", SystemColorOfName(u"windowText")},
                                                         {u"WindowText", 0},
                                                         {u"", 0},
                                                         {u"threeDDarkShadow", 0}};
  for (const auto& [name, system] : systems)
    EXPECT_EQ(SystemColorOfName(name), system) << rtl::Utf16ToUtf8(name);
  // This is what requires windowText to be found, since the table above takes its expected number
  // from the same look-up.
  EXPECT_GT(SystemColorOfName(u"windowText"), 0);
}

}  // namespace
