/*
 * Checks the unit arithmetic of the metrics functions against fake fonts whose widths and heights
 * are plain multiples of the point size, so that expected numbers can be worked out by hand. The
 * fixture puts a counting font measurer in a global slot before a test and empties the slot
 * afterwards. A fake book supplies the default font, the scaling and the cached width, which the
 * metrics functions read and write through its interface. The measurer's counters then tell
 * whether an answer needed a new font or came from a shortcut or the cache.
 */
#include "workbook/cells/excel_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "workbook/foundations/exceptions.h"

using namespace workbook;

namespace {

// Measuring where "0" is 0.6 em wide, " " 0.3 em, and a line 1.2 em high; it counts its fonts.
class FakeFont : public IMeasuringFont {
 public:
  explicit FakeFont(double points) : points_(points) {}
  double TextWidth(std::u16string_view text, double dpi) const override {
    // Points become pixels at 72 points to the inch: 11 points at 96 dpi is an em of 14.67 pixels,
    // so "0" is 8.8 wide.
    double em = points_ * dpi / 72;
    return text == u" " ? 0.3 * em : 0.6 * em * double(text.size());
  }
  double LineHeight(double dpi) const override { return 1.2 * points_ * dpi / 72; }

 private:
  double points_;
};

// The font name steers the outcome: "Broken" makes CreateFont throw, "Zero" gives a font of no
// width, and other names measure normally.
class FakeMeasuring : public IFontMeasuring {
 public:
  std::unique_ptr<IMeasuringFont> CreateFont(std::u16string_view name, double points, bool, bool) override {
    // Counted before the throw, so a failed attempt shows up as well.
    ++created;
    if (name == u"Broken") throw std::runtime_error("no such font");
    return std::make_unique<FakeFont>(name == u"Zero" ? 0 : points);
  }
  std::unique_ptr<IMeasuringFont> CreateFallbackFont(std::u16string_view, double points, bool,
                                                     bool) override {
    ++fallbacks;
    return std::make_unique<FakeFont>(points);
  }
  int created = 0, fallbacks = 0;
};

class FakeBook : public IRowColSize {
 public:
  TWbFont GetDefaultFont() const override { return font; }
  int32_t GetScreenScaling() const override { return scaling; }
  double GetColWidthFactor() const override { return 1; }
  double GetRowHeightFactor() const override { return 1; }
  bool ActiveSheetShowsFormulas() const override { return formulas; }
  TCachedFontWidth GetCachedFontWidth() const override { return cache; }
  void SetCachedFontWidth(const TCachedFontWidth& c) override { cache = c; }
  // Sizes are in twentieths of a point, so 220 is 11 points.
  TWbFont font = TWbFont::Create(u"Calibri", 220, TExcelColor::Automatic(), 0, TWbUnderline::None, 2, 0,
                                 TFontScheme::Minor);
  int32_t scaling = 100;
  bool formulas = false;
  TCachedFontWidth cache;
};

class MetricsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps its own reference so that tests can read the counters after handing the
    // measurer over.
    measuring = std::make_shared<FakeMeasuring>();
    SetFontMeasuring(measuring);
  }
  void TearDown() override { SetFontMeasuring(nullptr); }
  std::shared_ptr<FakeMeasuring> measuring;
};

TWbFont Font(const char16_t* name, int32_t size, TWbFontStyles style = 0) {
  return TWbFont::Create(name, size, TExcelColor::Automatic(), style, TWbUnderline::None, 0, 0,
                         TFontScheme::None);
}

}  // namespace

TEST_F(MetricsTest, CalibriElevenAtFullScale) {
  FakeBook book;
  EXPECT_DOUBLE_EQ(ExcelMetrics::DigitWidth(book), 7);
  // A character is 256 units wide, so at 7 pixels a digit one pixel is about 36.57 units. Showing
  // formulas halves that below, which makes the same stored width cover twice the pixels.
  EXPECT_DOUBLE_EQ(ExcelMetrics::ColumnWidthUnitsPerPixel(book), 256.0 / 7);
  book.formulas = true;
  EXPECT_DOUBLE_EQ(ExcelMetrics::ColumnWidthUnitsPerPixel(book), 128.0 / 7);
  EXPECT_DOUBLE_EQ(ExcelMetrics::RowHeightUnitsPerPixel(book), 14.83);
  // 255 / 14.83 is 17.19, which comes out as 17 whole pixels.
  EXPECT_EQ(ExcelMetrics::RowHeightToPixels(book, 255), 17);
  EXPECT_EQ(measuring->created, 0);
}

TEST_F(MetricsTest, ShortcutsAndMeasuredFonts) {
  const struct {
    TWbFont font;
    int32_t scaling;
    bool scaled;
    double width;
    bool measured;
  } cases[] = {
      {Font(u"arial", 200), 100, false, 7, false},
      {Font(u"CALIBRI", 180), 100, false, 6, false},
      {Font(u"Calibri", 240), 100, false, 8, false},
      {Font(u"Calibri", 220, TWbFontStyle::Bold), 100, false, std::round(0.6 * 11 * 96 / 72), true},
      {Font(u"Calibri", 200), 100, false, 8, true},
      {Font(u"Arial", 200), 150, true, std::round(0.6 * 10 * 144 / 72), true},
      {Font(u"Arial", 200), 150, false, 7, false},
  };
  for (const auto& c : cases) {
    // A new book for each row starts with an empty cache, so the first call has to take the
    // shortcut or measure.
    FakeBook book;
    book.font = c.font;
    book.scaling = c.scaling;
    int before = measuring->created;
    // Bold 11-point Calibri measures 8.8 and rounds to 9, though the plain face has a shortcut.
    // Arial 10 at 150% measures at 144 dpi and gives 12 when scaled; unscaled it keeps the
    // shortcut's 7.
    EXPECT_DOUBLE_EQ(ExcelMetrics::DigitWidthEx(book, c.scaled), c.width);
    EXPECT_EQ(measuring->created > before, c.measured);
    // A second call is answered from the workbook's cache.
    before = measuring->created;
    EXPECT_DOUBLE_EQ(ExcelMetrics::DigitWidthEx(book, c.scaled), c.width);
    EXPECT_EQ(measuring->created, before);
  }
}

TEST_F(MetricsTest, FallbackFontAndZeroWidth) {
  FakeBook book;
  book.font = Font(u"Broken", 300);
  // The exception from CreateFont must not reach the caller; the fallback font answers instead.
  EXPECT_GT(ExcelMetrics::DigitWidth(book), 0);
  EXPECT_EQ(measuring->fallbacks, 1);
  FakeBook zero;
  zero.font = Font(u"Zero", 300);
  try {
    ExcelMetrics::DigitWidth(zero);
    // Reached only if the zero width was accepted.
    FAIL();
  } catch (const EVadiDazCoreException& e) {
    EXPECT_EQ(e.ErrorCode(), 217);
  }
  // A width that was refused must not be left in the cache, where a later call would find it.
  EXPECT_TRUE(zero.cache.FontName.empty());
}

TEST_F(MetricsTest, DefaultRowHeights) {
  // Common sizes have fixed heights; the last two rows are measured at 75 dpi. Bold Arial 10 gives
  // 12.5 pixels, and 12.5 * 20.87 + 5 = 265.875 is cut to 265 rather than rounded.
  const struct {
    TWbFont font;
    int32_t twips;
  } cases[] = {
      {Font(u"Arial", 200), 255},
      {Font(u"Times New Roman", 200), 255},
      {Font(u"Arial", 100), 165},
      {Font(u"Arial", 150), 180},
      {Font(u"Arial", -10), 105},
      {Font(u"Arial", 200, TWbFontStyle::Bold), int32_t(std::trunc(1.2 * 10 * 75 / 72 * 20.87 + 5))},
      {Font(u"Arial", 170), int32_t(std::trunc(1.2 * 8.5 * 75 / 72 * 20.87 + 5))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExcelMetrics::DefaultRowHeightForFont(c.font), c.twips) << c.font.Size20;
  // The table's -10 is still accepted, while one twentieth less throws.
  EXPECT_ANY_THROW(ExcelMetrics::DefaultRowHeightForFont(Font(u"Arial", -11)));
}

TEST(Metrics, DefaultColumnWidths) {
  // Both directions are checked on the same pairs. Zero characters still take 120 units, so the
  // conversion is not a plain multiple.
  const struct { int32_t chars, width; } cases[] = {{8, 2340}, {10, 2925}, {9, 2631}, {0, 120}};
  for (const auto& c : cases) {
    EXPECT_EQ(ExcelMetrics::DefColWidthToWidth(c.chars), c.width);
    EXPECT_EQ(ExcelMetrics::WidthToDefColWidth(c.width), c.chars);
  }
}

TEST(Metrics, WithoutMeasuringOnlyShortcutsWork) {
  // This suite does not use the fixture, so it empties the global slot itself.
  SetFontMeasuring(nullptr);
  FakeBook book;
  EXPECT_DOUBLE_EQ(ExcelMetrics::DigitWidth(book), 7);
  book.font = Font(u"Verdana", 200);
  EXPECT_THROW(ExcelMetrics::DigitWidth(book), EVadiDazException);
  EXPECT_THROW(ExcelMetrics::DefaultRowHeightForFont(Font(u"Verdana", 200)), EVadiDazException);
}
