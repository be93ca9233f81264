// Column-width and row-height units, screen pixels and default row heights.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "workbook/cells/cell_format.h"

namespace workbook {

// One font made by the platform's font measuring.
class IMeasuringFont {
 public:
  virtual ~IMeasuringFont() = default;
  // Pixel width of the text at the resolution in dots per inch.
  virtual double TextWidth(std::u16string_view text, double dpi) const = 0;
  // Pixel height of a line at the resolution.
  virtual double LineHeight(double dpi) const = 0;
};

// The platform's font measuring, installed once when the program starts.
class IFontMeasuring {
 public:
  virtual ~IFontMeasuring() = default;
  virtual std::unique_ptr<IMeasuringFont> CreateFont(std::u16string_view name, double sizePoints, bool bold,
                                                     bool italic) = 0;
  // Used when CreateFont raises.
  virtual std::unique_ptr<IMeasuringFont> CreateFallbackFont(std::u16string_view name, double sizePoints,
                                                             bool bold, bool italic) = 0;
};

// Installs the process-wide font measuring (nil removes it).
void SetFontMeasuring(std::shared_ptr<IFontMeasuring> measuring);
std::shared_ptr<IFontMeasuring> GetFontMeasuring();

// The measured widths of a workbook's default font, kept in the workbook.
struct TCachedFontWidth {
  double DigitWidth96 = 0;
  double DigitWidthScreen = 0;
  double SpaceWidth = 0;
  std::u16string FontName;  // empty: nothing cached
  int32_t Size = 0;         // twips
  uint16_t Style = 0;
  int32_t ScreenScaling = 0;

  bool Matches(const TWbFont& font, int32_t screenScaling) const;
};

// What the size conversions need of a workbook.
class IRowColSize {
 public:
  virtual ~IRowColSize() = default;
  virtual TWbFont GetDefaultFont() const = 0;
  virtual int32_t GetScreenScaling() const = 0;  // percent
  virtual double GetColWidthFactor() const = 0;
  virtual double GetRowHeightFactor() const = 0;
  virtual bool ActiveSheetShowsFormulas() const = 0;
  virtual TCachedFontWidth GetCachedFontWidth() const = 0;
  virtual void SetCachedFontWidth(const TCachedFontWidth& cache) = 0;

  // Sizes of the active sheet for placing drawing objects; rows and columns are 1-based. The
  // defaults describe a sheet of default rows (300 twips) and default columns (2340).
  virtual double GetDefaultRowHeightTwips() const { return 300; }
  virtual bool RowHasNoRecord(int32_t /*row*/) const { return true; }
  // Twips; a hidden row is 0 when hiddenAsZero is set.
  virtual double GetRowHeightTwips(int32_t /*row*/, bool /*hiddenAsZero*/) const {
    return GetDefaultRowHeightTwips();
  }
  // In 1/256 of the width of "0"; a hidden column is 0 when hiddenAsZero is set.
  virtual double GetColWidth(int32_t /*col*/, bool /*hiddenAsZero*/) const { return GetDefaultColWidth(); }
  virtual double GetDefaultColWidth() const { return 2340; }
  // Runs of rows without a ROW record, so that long extents are measured without visiting each row:
  // every row from `row` up to the returned row has no record (a result below `row`: none known).
  virtual int32_t LastRowOfDefaultRun(int32_t row) const { return row - 1; }
  // Every row from the returned row up to `row` has no record (a result above `row`: none known).
  virtual int32_t FirstRowOfDefaultRun(int32_t row) const { return row + 1; }
};

struct ExcelMetrics {
  static double DigitWidthEx(IRowColSize& workbook, bool scaled);
  static double DigitWidth(IRowColSize& workbook) { return DigitWidthEx(workbook, false); }
  static double SpaceWidth(IRowColSize& workbook);
  static double ColumnWidthUnitsPerPixel(IRowColSize& workbook);
  static double ColumnWidthUnitsPerDrawingPixel(IRowColSize& workbook);
  static double RowHeightUnitsPerPixel(IRowColSize& workbook);
  static double FormulaViewFactor(IRowColSize& workbook);
  // Twips.
  static int32_t DefaultRowHeightForFont(const TWbFont& font);
  static int32_t MeasuredRowHeight(const TWbFont& font);
  static int32_t DefColWidthToWidth(int32_t characters);
  static int32_t WidthToDefColWidth(int32_t width);
  // The grid's pixel sizes at a zoom factor (1 is 100 %), rounded.
  static int32_t RowHeightToPixels(IRowColSize& workbook, double twips, double zoom = 1);
  static int32_t ColumnWidthToPixels(IRowColSize& workbook, double width, double zoom = 1);
  static TCachedFontWidth MeasureFont(const TWbFont& font, int32_t screenScaling);
};

}  // namespace workbook
