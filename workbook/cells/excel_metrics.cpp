/*
 * Converts column widths and row heights between stored units and screen pixels, starting from the
 * pixel width of the digit 0 in the workbook's default font. That width comes from a few built-in
 * values or from the installed font measuring, whose result is stored in the workbook and reused
 * while font and screen scaling stay the same. The measuring is process-wide state behind a mutex
 * and has to be installed before a font outside the built-in cases is measured.
 */
#include "workbook/cells/excel_metrics.h"

#include <cmath>
#include <mutex>

#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/exceptions.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

std::mutex& MeasuringLock() {
  static std::mutex m;
  return m;
}
// Use the reference only while MeasuringLock is held, as both accessors below do.
std::shared_ptr<IFontMeasuring>& MeasuringSlot() {
  static std::shared_ptr<IFontMeasuring> slot;
  return slot;
}

std::u16string Upper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return r;
}

std::shared_ptr<IFontMeasuring> RequireMeasuring() {
  auto m = GetFontMeasuring();
  if (!m)
    throw EVadiDazException(
        u"The engine has not been initialized for the current platform: there is no font measuring "
        u"installed.");
  return m;
}

// Tries the fallback font only when CreateFont throws; a null result from CreateFont is not
// retried and raises FontHasInvalidSize. Size20 is in twentieths of a point, so 220 asks for 11
// points.
std::unique_ptr<IMeasuringFont> CreateMeasuringFont(const TWbFont& font) {
  auto m = RequireMeasuring();
  const double points = font.Size20 / 20.0;
  const bool bold = font.MeasuringStyle() & TWbFontStyle::Bold;
  const bool italic = font.MeasuringStyle() & TWbFontStyle::Italic;
  std::unique_ptr<IMeasuringFont> f;
  try {
    f = m->CreateFont(font.Name, points, bold, italic);
  } catch (const std::exception&) {
    f = m->CreateFallbackFont(font.Name, points, bold, italic);
  }
  if (!f) cells_detail::CoreError(TCoreError::FontHasInvalidSize, {font.Name});
  return f;
}

// Percent to dots per inch: 100 gives 96, 125 gives 120, 150 gives 144.
double ScreenDpi(int32_t screenScaling) { return RoundHalfEven(screenScaling * 0.96); }

}  // namespace

void SetFontMeasuring(std::shared_ptr<IFontMeasuring> measuring) {
  std::lock_guard<std::mutex> g(MeasuringLock());
  MeasuringSlot() = std::move(measuring);
}

std::shared_ptr<IFontMeasuring> GetFontMeasuring() {
  std::lock_guard<std::mutex> g(MeasuringLock());
  return MeasuringSlot();
}

bool TCachedFontWidth::Matches(const TWbFont& font, int32_t screenScaling) const {
  return !FontName.empty() && Upper(FontName) == Upper(font.Name) && Size == font.Size20 &&
         Style == font.Style && ScreenScaling == screenScaling;
}

TCachedFontWidth ExcelMetrics::MeasureFont(const TWbFont& font, int32_t screenScaling) {
  auto f = CreateMeasuringFont(font);
  const double dpi = ScreenDpi(screenScaling);
  TCachedFontWidth c;
  c.SpaceWidth = f->TextWidth(u" ", dpi);
  c.DigitWidth96 = RoundHalfEven(f->TextWidth(u"0", 96));
  // The negated test refuses NaN too; a digit of half a pixel or less has already been rounded to
  // 0 and also raises. The unit conversions divide by this width.
  if (!(c.DigitWidth96 > 0)) cells_detail::CoreError(TCoreError::FontHasInvalidSize, {font.Name});
  c.DigitWidthScreen = dpi == 96 ? c.DigitWidth96 : RoundHalfEven(f->TextWidth(u"0", dpi));
  if (!(c.DigitWidthScreen > 0)) cells_detail::CoreError(TCoreError::FontHasInvalidSize, {font.Name});
  c.FontName = font.Name;
  c.Size = font.Size20;
  c.Style = font.Style;
  c.ScreenScaling = screenScaling;
  return c;
}

double ExcelMetrics::DigitWidthEx(IRowColSize& workbook, bool scaled) {
  const int32_t scaling = workbook.GetScreenScaling();
  const double f = scaled ? scaling / 100.0 : 1;
  const TWbFont font = workbook.GetDefaultFont();
  // Plain Arial 10 and Calibri 9, 11 and 12 are answered without any font measuring installed,
  // provided no scaling applies.
  if (f == 1 && font.Style == 0) {
    const std::u16string name = Upper(font.Name);
    if (name == u"ARIAL" && font.Size20 == 200) return 7;
    if (name == u"CALIBRI") {
      if (font.Size20 == 180) return 6;
      if (font.Size20 == 220) return 7;
      if (font.Size20 == 240) return 8;
    }
  }
  RequireMeasuring();
  TCachedFontWidth cache = workbook.GetCachedFontWidth();
  if (!cache.Matches(font, scaling)) {
    cache = MeasureFont(font, scaling);
    workbook.SetCachedFontWidth(cache);
  }
  return scaled ? cache.DigitWidthScreen : cache.DigitWidth96;
}

double ExcelMetrics::SpaceWidth(IRowColSize& workbook) {
  const int32_t scaling = workbook.GetScreenScaling();
  const TWbFont font = workbook.GetDefaultFont();
  TCachedFontWidth cache = workbook.GetCachedFontWidth();
  if (cache.Matches(font, scaling)) return cache.SpaceWidth;
  cache = MeasureFont(font, scaling);
  workbook.SetCachedFontWidth(cache);
  return cache.SpaceWidth;
}

double ExcelMetrics::FormulaViewFactor(IRowColSize& workbook) {
  return workbook.ActiveSheetShowsFormulas() ? 0.5 : 1;
}

double ExcelMetrics::ColumnWidthUnitsPerPixel(IRowColSize& workbook) {
  // With Calibri 11 the digit is 7 pixels wide, so a pixel is 256 / 7 = 36.57 units and a column
  // of 2340 is 64 pixels, or 128 while formulas are shown.
  return FormulaViewFactor(workbook) * 256 / DigitWidth(workbook);
}

double ExcelMetrics::ColumnWidthUnitsPerDrawingPixel(IRowColSize& workbook) {
  return FormulaViewFactor(workbook) * 233.506 / DigitWidth(workbook) * workbook.GetColWidthFactor();
}

double ExcelMetrics::RowHeightUnitsPerPixel(IRowColSize& workbook) {
  return workbook.GetRowHeightFactor() * 14.83;
}

int32_t ExcelMetrics::DefaultRowHeightForFont(const TWbFont& font) {
  if (font.Size20 < 160) {
    static const int32_t kSmall[] = {105, 105, 105, 120, 135, 165, 165, 180, 180};
    // Sizes below 160 can still round up to 8 points (159 / 20 = 7.95), which is why the table has
    // nine entries, 0 to 8.
    const double points = RoundHalfEven(font.Size20 / 20.0);
    if (points < 0) RaiseRangeError();
    return kSmall[static_cast<int>(points)];
  }
  const std::u16string name = Upper(font.Name);
  if ((name == u"ARIAL" || name == u"TIMES NEW ROMAN") && font.Size20 == 200 && font.Style == 0) return 255;
  return MeasuredRowHeight(font);
}

int32_t ExcelMetrics::MeasuredRowHeight(const TWbFont& font) {
  auto f = CreateMeasuringFont(font);
  const double h = f->LineHeight(75);
  if (!(h > 0)) cells_detail::CoreError(TCoreError::FontHasInvalidSize, {font.Name});
  // A line of 14 pixels gives 14 * 20.87 + 5 = 297.18, cut to 297. The range test comes before the
  // cast, because converting a double too large for int32_t is undefined.
  const double twips = std::trunc(h * 20.87 + 5);
  if (twips > 2147483647.0) RaiseRangeError();
  return static_cast<int32_t>(twips);
}

int32_t ExcelMetrics::DefColWidthToWidth(int32_t characters) {
  // The formula would give 2352 for 8 and 2910 for 10, so these two need their own values; 9 gives
  // 9.43 * 279.04 = 2631.
  if (characters == 8) return 2340;
  if (characters == 10) return 2925;
  return RoundToInt32((characters + 0.43) * 279.04);
}

int32_t ExcelMetrics::WidthToDefColWidth(int32_t width) {
  if (width == 2340) return 8;
  if (width == 2925) return 10;
  return RoundToInt32(width / 279.04 - 0.43);
}

int32_t ExcelMetrics::RowHeightToPixels(IRowColSize& workbook, double twips, double zoom) {
  // The zoom is applied before rounding: with a height factor of 1, 300 twips are 20.23, so 20
  // pixels, and 40 at zoom 2.
  return RoundToInt32(twips / RowHeightUnitsPerPixel(workbook) * zoom);
}

int32_t ExcelMetrics::ColumnWidthToPixels(IRowColSize& workbook, double width, double zoom) {
  return RoundToInt32(width / ColumnWidthUnitsPerPixel(workbook) * zoom);
}

}  // namespace workbook
