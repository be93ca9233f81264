#include <gtest/gtest.h>

#include <ios>
#include <limits>
#include <vector>

#include "workbook/cells/excel_color.h"
#include "workbook/cells/ui_color.h"
#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

// A workbook with the standard 56-colour palette start and a fixed theme.
class FakeWorkbookColors : public IWorkbookColors {
 public:
  FakeWorkbookColors() {
    // Filler entries differ from one another and stay within a byte: the last one, i = 55, is
    // (220, 35, 7).
    for (int i = 0; i < 56; ++i)
      palette.push_back(TUIColor::FromRgb(uint8_t(i * 4), uint8_t(255 - i * 4), 7));
    // The first three entries are overwritten with known colours, which callers reach as indices
    // 1, 2 and 3.
    palette[0] = TUIColor::FromRgb(0, 0, 0);
    palette[1] = TUIColor::FromRgb(255, 255, 255);
    palette[2] = TUIColor::FromRgb(255, 0, 0);
  }
  // Indices are one-based, so index 3 reads palette[2]. An index outside 1..56 makes at() throw
  // instead of reading past the vector.
  TUIColor GetPaletteColor(int32_t index) const override { return palette.at(size_t(index - 1)); }
  // Linear search by squared RGB distance. The strict comparison keeps the lowest index on a tie,
  // and the result is one-based like GetPaletteColor's argument.
  int32_t GetNearestPaletteIndex(TUIColor c) const override {
    int best = 1;
    int64_t bestD = INT64_MAX;
    for (int i = 0; i < 56; ++i) {
      int64_t dr = c.R() - palette[size_t(i)].R(), dg = c.G() - palette[size_t(i)].G(),
              db = c.B() - palette[size_t(i)].B();
      int64_t d = dr * dr + dg * dg + db * db;
      if (d < bestD) bestD = d, best = i + 1;
    }
    // Lets a test tell a fresh search from a cached answer. The counter is mutable because the
    // interface method is const.
    ++nearestCalls;
    return best;
  }
  // Only theme 1 is white; any other number gives the blue, so a wrongly decoded theme index shows
  // up in the result.
  TUIColor GetThemeColor(TThemeColor theme) const override {
    return theme == 1 ? TUIColor::FromRgb(255, 255, 255) : TUIColor::FromRgb(68, 114, 196);
  }
  int32_t GetCustomPaletteCount() const override { return customCount; }
  std::vector<TUIColor> palette;
  int32_t customCount = 0;
  mutable int nearestCalls = 0;
};

}  // namespace

TEST(UIColor, ValuesAndConversions) {
  EXPECT_EQ(TUIColor::FromRgb(1, 2, 3).Value, 0xFF010203);
  // The empty colour has the channels of white but alpha 0, so only alpha separates it from opaque
  // white, which is 0xFFFFFFFF or -1 as a signed integer.
  EXPECT_EQ(TUIColor::Empty().ToArgb(), 0xFFFFFFu);
  EXPECT_EQ(TUIColor::Empty().A(), 0);
  TUIColor white = TUIColor::FromInt32(-1);
  EXPECT_FALSE(white.IsEmpty());
  EXPECT_EQ(white, TUIColor::FromRgb(255, 255, 255));
  // The top byte is cleared as well as the two channels being exchanged.
  EXPECT_EQ(SwapRedBlue(0xAA112233u), 0x00332211u);
}

// Plain values carry red in the lowest byte, so 0x0000FF is red and not blue. The rows with 0xFF
// on top are looked up as system colours, not read as channels.
TEST(UIColor, FromColorValue) {
  const struct {
    uint32_t value;
    TUIColor expected;
  } cases[] = {
      {0xFF000018u, TUIColor::FromRgb(255, 255, 225)},
      {0x0000FFu, TUIColor::FromRgb(255, 0, 0)},
      {0xFF000005u, TUIColor::FromRgb(255, 255, 255)},
      {0xFF00007Fu, TUIColor::FromRgb(255, 255, 255)},
      {0x1FFFFFFFu, TUIColor::Empty()},
      {0xFF00000Du, TUIColor::FromRgb(0, 120, 215)},
  };
  for (const auto& c : cases) EXPECT_EQ(TUIColor::FromColorValue(c.value), c.expected) << std::hex << c.value;
}

TEST(UIColor, SystemColorGettersFollowTheirMapping) {
  EXPECT_EQ(TUISystemColors::Get(1), TUIColor::FromRgb(160, 160, 160));   // 3dDkShadow: button shadow
  EXPECT_EQ(TUISystemColors::Get(6), TUIColor::FromRgb(240, 240, 240));   // background: button face
  EXPECT_EQ(TUISystemColors::Get(17), TUIColor::FromRgb(227, 227, 227));  // hotLight: 3-D light
  EXPECT_EQ(TUISystemColors::Get(28), TUIColor::FromRgb(255, 255, 255));  // window
  EXPECT_EQ(TUISystemColors::Get(31), TUIColor::FromRgb(160, 160, 160));
  // Valid numbers run from 1 to 31; the neighbours on both sides give the empty colour, not an
  // error.
  EXPECT_TRUE(TUISystemColors::Get(0).IsEmpty());
  EXPECT_TRUE(TUISystemColors::Get(32).IsEmpty());
}

TEST(HslColor, FromColors) {
  THSLColor red = THSLColor::CreateFromColor(TUIColor::FromRgb(255, 0, 0));
  EXPECT_DOUBLE_EQ(red.Hue, 0);
  EXPECT_DOUBLE_EQ(red.Saturation, 1);
  EXPECT_DOUBLE_EQ(red.Luminance, 0.5);
  EXPECT_DOUBLE_EQ(THSLColor::CreateFromColor(TUIColor::FromRgb(0, 0, 255)).Hue, 240);
  // Grey has equal channels and therefore no defined hue; hue and saturation are both reported as
  // 0.
  THSLColor grey = THSLColor::CreateFromColor(TUIColor::FromRgb(128, 128, 128));
  EXPECT_DOUBLE_EQ(grey.Hue, 0);
  EXPECT_DOUBLE_EQ(grey.Saturation, 0);
  EXPECT_DOUBLE_EQ(grey.Luminance, 128 / 255.0);
  // Create wraps the hue into one turn: -30 + 360 = 330, and 720 is two full turns, so 0.
  EXPECT_DOUBLE_EQ(THSLColor::Create(-30, 1, 0.5).Hue, 330);
  EXPECT_DOUBLE_EQ(THSLColor::Create(720, 1, 0.5).Hue, 0);
  // Round trip of a saturated colour.
  TUIColor c = TUIColor::FromRgb(12, 200, 99);
  THSLColor h = THSLColor::CreateFromColor(c);
  EXPECT_EQ(THSLColor::Create(h.Hue, h.Saturation, h.Luminance).ToColor(), c);
}

TEST(HslColor, Tints) {
  // The tint of a colour through the engine's own routine, against the shades of the Office 2007 theme
  // as Excel shows them (Accent 1 4F81BD, Accent 2 C0504D, black and white; Excel's stored tints).
  struct Case {
    uint32_t rgb;
    double tint;
    uint32_t expected;
  };
  // A negative tint scales luminance down, a positive one moves it towards 1. White at -0.249977
  // gives 0.750023 * 255 = 191.26, so BF. Black at 0.49998 gives 127.496 and rounds to 7F, while
  // exactly 0.5 gives 127.5 and rounds up to 80.
  const Case cases[] = {
      {0x4F81BD, 0.3999755851924192, 0x95B3D7},
      {0xC0504D, 0.7999816888943144, 0xF2DCDB},
      {0xC0504D, -0.249977111117893, 0x953735},
      {0x000000, 0.499984740745262, 0x7F7F7F},
      {0xFFFFFF, -0.0499893185216834, 0xF2F2F2},
      {0xFFFFFF, -0.249977111117893, 0xBFBFBF},
      {0x000000, 0.5, 0x808080},
      {0x4F81BD, 0, 0x4F81BD},
  };
  for (const Case& c : cases) {
    const TUIColor base = TUIColor::FromRgb(uint8_t(c.rgb >> 16), uint8_t(c.rgb >> 8), uint8_t(c.rgb));
    const TUIColor want =
        TUIColor::FromRgb(uint8_t(c.expected >> 16), uint8_t(c.expected >> 8), uint8_t(c.expected));
    EXPECT_EQ(TExcelColor::FromArgbTint(0xFF000000u | c.rgb, c.tint).ApplyTint(base), want)
        << std::hex << c.rgb << " " << c.tint;
  }
  // The inverse of applying a tint. Going lighter divides by the room left up to 1: (0.75 - 0.5) /
  // (1 - 0.5) = 0.5. Going darker is relative to the start: 0.75 / 1 - 1 = -0.25.
  EXPECT_DOUBLE_EQ(TintBetweenLuminances(0.5, 0.75), 0.5);
  EXPECT_DOUBLE_EQ(TintBetweenLuminances(1, 0.75), -0.25);
  EXPECT_DOUBLE_EQ(TintBetweenLuminances(0.4, 0.4), 0);
}

TEST(ColorTransform, TintHueAndTransferFunctions) {
  using K = TColorTransformType;
  // DrawingML tint on every channel (linear light towards white), red distinct from green and blue.
  const TUIColor accent = TUIColor::FromRgb(0x4F, 0x81, 0xBD);
  // The value is the share of the original colour that is kept, so 0.25 ends up lighter than 0.75.
  // For red 4F, linear 0.078 * 0.5 + 0.5 = 0.539, which is C2 back in sRGB.
  EXPECT_EQ(TColorTransform::Create(K::Tint, 0.5).Apply(accent), TUIColor::FromRgb(0xC2, 0xCD, 0xE1));
  EXPECT_EQ(TColorTransform::Create(K::Tint, 0.25).Apply(accent), TUIColor::FromRgb(0xE3, 0xE8, 0xF1));
  EXPECT_EQ(TColorTransform::Create(K::Tint, 0.75).Apply(accent), TUIColor::FromRgb(0x97, 0xAC, 0xD0));
  // A hue offset is clamped to 0..360, never wrapped.
  EXPECT_EQ(TColorTransform::Create(K::HueOff, 100).Apply(TUIColor::FromRgb(255, 0, 255)),
            TUIColor::FromRgb(255, 0, 0));
  // This orange has a hue of about 30, so -60 leads to -30 and is clamped to 0, pure red. Wrapping
  // would give 330, a pink.
  EXPECT_EQ(TColorTransform::Create(K::HueOff, -60).Apply(TUIColor::FromRgb(255, 128, 0)),
            TUIColor::FromRgb(255, 0, 0));
  EXPECT_EQ(TColorTransform::Create(K::HueOff, 120).Apply(TUIColor::FromRgb(255, 0, 0)),
            TUIColor::FromRgb(0, 255, 0));
  // The sRGB transfer functions (IEC 61966-2-1), inputs clamped to 0..1.
  struct Case {
    double linear, srgb;
  };
  // 0.0031308 lies on the straight segment near black, where the result is 12.92 times the input.
  // The last two rows check the clamping.
  const Case transfer[] = {{0, 0},
                           {0.0031308, 0.040449936},
                           {0.2, 0.48452920448170694},
                           {0.5, 0.7353569830524495},
                           {1, 1.0},
                           {2, 1.0},
                           {-1, 0}};
  for (const Case& c : transfer) EXPECT_NEAR(LinearToSrgb(c.linear), c.srgb, 1e-12) << c.linear;
  EXPECT_NEAR(SrgbToLinear(0.7353569830524495), 0.5, 1e-12);
  EXPECT_NEAR(SrgbToLinear(0.04045), 0.04045 / 12.92, 1e-15);
  // The distance that picks the nearest theme colour: hue angle and both saturations in their places.
  struct Distance {
    double h1, h2, s1, s2, d;
  };
  // Exchanging the two hues changes nothing, but exchanging the saturations does: 127.86 against
  // 119.06. The distance does not simply grow with the angle either, as 180 degrees gives 128 and
  // 90 degrees gives 132.
  const Distance distances[] = {{0, 0, 1, 1, 0},
                                {0, 180, 1, 1, 128},
                                {0, 90, 1, 1, 132},
                                {0, 90, 0.5, 1, 127.85761802547597},
                                {0, 90, 1, 0.5, 119.0550563296124},
                                {90, 0, 1, 0.5, 119.0550563296124},
                                {30, 60, 0.25, 0.75, 23.62925629228022}};
  for (const Distance& d : distances)
    EXPECT_NEAR(HueSaturationDistance(d.h1, d.h2, d.s1, d.s2), d.d, 1e-9)
        << d.h1 << " " << d.h2 << " " << d.s1 << " " << d.s2;
}

TEST(ColorTransform, Apply) {
  using K = TColorTransformType;
  TUIColor white = TUIColor::FromRgb(255, 255, 255);
  // The intermediate colour holds whole channels: 0.75 * 255 = 191.25 is stored as 191. Adding
  // 0.25 then gives 254.75, which still rounds to 255.
  TUIColor afterMod = TColorTransform::Create(K::LumMod, 0.75).Apply(white);
  EXPECT_EQ(TColorTransform::Create(K::LumOff, 0.25).Apply(afterMod), white);
  EXPECT_EQ(TColorTransform::Create(K::Alpha, 0.5).Apply(white).A(), 128);
  TUIColor half = TUIColor::FromArgb(100, 10, 20, 30);
  // A transform type outside the enumeration returns the colour unchanged, alpha included.
  EXPECT_EQ(TColorTransform::Create(static_cast<K>(99), 0.5).Apply(half), half);
  EXPECT_EQ(TColorTransform::Create(K::Inv, 0).Apply(TUIColor::FromRgb(0, 0, 0)), white);
  // Red has an HSL luminance of 0.5, and 127.5 rounds up to 128. The value 0 passed here does not
  // weaken the effect; the same holds for Inv and Comp.
  EXPECT_EQ(TColorTransform::Create(K::Gray, 0).Apply(TUIColor::FromRgb(255, 0, 0)),
            TUIColor::FromRgb(128, 128, 128));
  // Shade 0 takes the channels to black but leaves alpha at 100.
  EXPECT_EQ(TColorTransform::Create(K::Shade, 0).Apply(half), TUIColor::FromArgb(100, 0, 0, 0));
  EXPECT_EQ(TColorTransform::Create(K::Comp, 0).Apply(TUIColor::FromRgb(255, 0, 0)),
            TUIColor::FromRgb(0, 255, 255));
  EXPECT_EQ(ColorTransformName(K::LumMod), u"lumMod");
  EXPECT_EQ(ColorTransformName(K::InvGamma), u"invGamma");
}

// These indices must survive reading and writing unchanged, and they do so without a workbook
// because no palette search is involved.
TEST(ExcelColor, BiffIndexRoundTrip) {
  std::vector<int32_t> indices;
  for (int32_t i = 0; i <= 81; ++i) indices.push_back(i);
  indices.push_back(127);
  indices.push_back(32767);
  for (int32_t i : indices) EXPECT_EQ(TExcelColor::FromBiffIndex(i).ToBiffIndex(nullptr, 0), i) << i;
  // Indices outside the known set become plain automatic, so the original number is lost and 32767
  // is written back.
  for (int32_t i : {82, 100, 126, 128, 32766}) {
    TExcelColor c = TExcelColor::FromBiffIndex(i);
    EXPECT_TRUE(c.IsAutomatic());
    EXPECT_EQ(c.AutomaticKind(), 0);
    EXPECT_EQ(c.ToBiffIndex(nullptr, 0), 32767) << i;
  }
}

TEST(ExcelColor, BiffIndexReading) {
  EXPECT_EQ(TExcelColor::FromBiffIndex(8).Index(), 1);
  TExcelColor zero = TExcelColor::FromBiffIndex(0);
  // Reading subtracts 7 and keeps the raw result, which lets 0 be written back as 0. Index() still
  // maps it to palette entry 1, the same entry as file index 8.
  EXPECT_EQ(zero.PaletteIndex, -7);
  EXPECT_EQ(zero.Index(), 1);
  EXPECT_EQ(TExcelColor::FromBiffIndex(64).AutomaticKind(), 1);
  // 0x8040 is 64 with the top bit of the 16-bit word set, and that bit is ignored.
  EXPECT_EQ(TExcelColor::FromBiffIndex(0x8040), TExcelColor::FromBiffIndex(64));
  EXPECT_EQ(TExcelColor::FromBiffIndex(82), TExcelColor::Automatic());
}

TEST(ExcelColor, ConstructionRules) {
  EXPECT_EQ(TExcelColor::FromIndex(0).AutomaticKind(), 0);
  EXPECT_EQ(TExcelColor::FromIndex(57).AutomaticKind(), 1);
  // FromIndex turns 57 into an automatic colour, but CreateFull with true as its last argument
  // keeps it indexed.
  EXPECT_EQ(TExcelColor::CreateFull(TColorType::Indexed, 0, 0, -1, 57, 0, true).ColorType(),
            TColorType::Indexed);
  EXPECT_DOUBLE_EQ(TExcelColor::FromArgbTint(0xFF000000, 1.5).Tint, 1);
  EXPECT_DOUBLE_EQ(TExcelColor::FromArgbTint(0xFF000000, -2).Tint, -1);
  EXPECT_THROW(TExcelColor::FromTheme(12), EVadiDazCoreException);
  // Only the low byte of a theme number counts: 257 is 0x101 and becomes 1. The highest number
  // accepted is 11.
  EXPECT_EQ(TExcelColor::FromTheme(257).ThemeIndexOrZero(), 1);
  EXPECT_EQ(TExcelColor::CreateFull(TColorType::Indexed, 0, 0, 12, 1, 0, false).ThemeColor, 12);
  EXPECT_EQ(TExcelColor::FromTheme(11).ThemeIndexOrZero(), 11);
}

TEST(ExcelColor, WrongKindGetterRaises) {
  try {
    (void)TExcelColor::FromTheme(1).RGB();
    // FAIL returns from the test body, so a getter that does not throw is reported here and never
    // reaches the handler.
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 165);
    EXPECT_NE(e.Message().find(u"TExcelColor.RGB"), std::u16string::npos);
    EXPECT_NE(e.Message().find(u"\"Theme\""), std::u16string::npos);
  }
}

TEST(ExcelColor, EqualityAndHashing) {
  TExcelColor a1 = TExcelColor::FromAutomatic(1), a8 = TExcelColor::FromAutomatic(8);
  EXPECT_FALSE(a1.Equals(a8));
  // The looser comparison treats automatic kinds as one, so it has to be paired with
  // HashAutomaticAsOne; equal keys with different hashes would be missed in a hash table.
  EXPECT_TRUE(TExcelColor::SameOrBothAutomatic(a1, a8));
  EXPECT_EQ(a1.HashAutomaticAsOne(), a8.HashAutomaticAsOne());
  // Tints this close count as equal, and the hash must therefore agree for both.
  TExcelColor t1 = TExcelColor::FromThemeTint(4, 0.1), t2 = TExcelColor::FromThemeTint(4, 0.1 + 1e-10);
  EXPECT_TRUE(t1.Equals(t2));
  EXPECT_EQ(t1.GetHashCode(), t2.GetHashCode());
  EXPECT_FALSE(TExcelColor::FromThemeTint(4, 0.1).Equals(TExcelColor::FromThemeTint(4, 0.2)));
}

TEST(ExcelColor, Resolution) {
  FakeWorkbookColors wb;
  // A zero alpha byte in the stored value still resolves to an opaque colour.
  EXPECT_EQ(TExcelColor::FromArgb(0x00102030).ToColor(nullptr), TUIColor::FromRgb(0x10, 0x20, 0x30));
  TUIColor def = TUIColor::FromRgb(1, 2, 3);
  EXPECT_EQ(TExcelColor::FromAutomatic(1).ToColorOr(nullptr, def), def);
  EXPECT_EQ(TExcelColor::FromAutomatic(1).ToColor(nullptr), TUIColor::FromRgb(0, 0, 0));
  EXPECT_EQ(TExcelColor::FromAutomatic(20).ToColor(nullptr), TUIColor::FromRgb(255, 255, 225));
  EXPECT_EQ(TExcelColor::FromAutomatic(13).ToColor(nullptr), TUIColor::FromRgb(160, 160, 160));
  // Without a workbook there is no theme or palette to consult, so the result is empty and not a
  // guessed colour.
  EXPECT_TRUE(TExcelColor::FromTheme(1).ToColor(nullptr).IsEmpty());
  EXPECT_TRUE(TExcelColor::FromIndex(3).ToColor(nullptr).IsEmpty());
  EXPECT_EQ(TExcelColor::FromIndex(3).ToColor(&wb), TUIColor::FromRgb(255, 0, 0));
  EXPECT_EQ(TExcelColor::FromThemeTint(1, -0.25).ToColor(&wb), TUIColor::FromRgb(191, 191, 191));
  EXPECT_EQ(TExcelColor::FromThemeTint(257, -0.25).ToColor(&wb), TUIColor::FromRgb(191, 191, 191));
}

TEST(ExcelColor, PaletteSearchAndCache) {
  FakeWorkbookColors wb;
  TExcelColor red = TExcelColor::FromRgbTint(250, 2, 3, 0);
  // The distance to red is 25 + 4 + 9 = 38, so entry 3 wins and is written with the offset of 7.
  // ToPaletteIndex reports the same entry counted from zero.
  EXPECT_EQ(red.ToBiffIndex(&wb, 0), 3 + 7);
  EXPECT_EQ(red.ToPaletteIndex(&wb), 2);
  EXPECT_EQ(red.ToBiffIndex(nullptr, 0), 0xFFFFFF);
  TExcelColor exactRed = TExcelColor::FromRgbTint(255, 0, 0, 0);
  TColorIndexCache cache;
  EXPECT_EQ(exactRed.ToBiffIndexCached(&wb, 0, cache), 10);
  int calls = wb.nearestCalls;
  EXPECT_EQ(exactRed.ToBiffIndexCached(&wb, 0, cache), 10);
  EXPECT_EQ(wb.nearestCalls, calls);           // answered from the cache
  wb.palette[2] = TUIColor::FromRgb(0, 0, 1);  // entry changed: search again
  // With red gone, the closest entry is (220, 35, 7) at index 56, which would be written as 63. A
  // cached index must be checked against the current palette entry before reuse.
  EXPECT_NE(exactRed.ToBiffIndexCached(&wb, 0, cache), 10);
  EXPECT_GT(wb.nearestCalls, calls);
}

TEST(ExcelColor, RebaseForWorkbook) {
  FakeWorkbookColors a, b;
  b.palette[2] = TUIColor::FromRgb(0, 255, 0);
  // Entry 3 differs between the workbooks, so the index is replaced by the colour it had in the
  // source. Entry 1 is black in both and stays an index.
  EXPECT_EQ(TExcelColor::FromIndex(3).RebaseForWorkbook(&a, &b), TExcelColor::FromArgb(0xFFFF0000));
  EXPECT_EQ(TExcelColor::FromIndex(1).RebaseForWorkbook(&a, &b), TExcelColor::FromIndex(1));
}

TEST(ExcelColor, FullColorStructure) {
  // kind 2 (RGB) tint 0x4000/32767, value red in the lowest byte
  std::vector<uint8_t> rgb = {2, 0, 0x00, 0x40, 0x11, 0x22, 0x33, 0x00};
  // The layout is two bytes of kind, two of tint and four of value, low byte first. The tint bytes
  // 00 40 make 0x4000 = 16384, and the zero last byte of the value does not stop the colour from
  // being opaque.
  TExcelColor c = TExcelColor::FromFullColorExt(rgb);
  EXPECT_EQ(c.RGB(), 0xFF112233u);
  EXPECT_NEAR(c.Tint, 16384 / 32767.0, 1e-12);
  std::vector<uint8_t> theme = {3, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(TExcelColor::FromFullColorExt(theme).Theme(), 5);
  // An impossible theme number in file data falls back to automatic, whereas FromTheme throws.
  // Data shorter than the eight-byte structure does raise an error.
  std::vector<uint8_t> badTheme = {3, 0, 0, 0, 200, 0, 0, 0};
  EXPECT_TRUE(TExcelColor::FromFullColorExt(badTheme).IsAutomatic());
  std::vector<uint8_t> shortData = {2, 0, 0, 0, 1};
  EXPECT_ANY_THROW(TExcelColor::FromFullColorExt(shortData));
}

// Comparisons with NaN are false, so a simple range clamp can let it through, and converting it to
// an integer channel is undefined in C++. A NaN saturation or luminance acts as 0 here.
TEST(HslColor, NotANumberComponentsGiveAColour) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(THSLColor::Create(0, nan, 0.5).ToColor(), TUIColor::FromRgb(128, 128, 128));
  EXPECT_EQ(THSLColor::Create(0, 0, nan).ToColor(), TUIColor::FromRgb(0, 0, 0));
  EXPECT_EQ(THSLColor::Create(nan, 0, 1).ToColor(), TUIColor::FromRgb(255, 255, 255));
}
