// A shape style's font reference (which theme font, and the text colour) and the chart model's font
// record (a cell font with a scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "workbook/cells/cell_format.h"
#include "workbook/drawingml/drawing_color.h"

namespace workbook {

class TShapeFont;
using IShapeFont = std::shared_ptr<TShapeFont>;

class TShapeFont {
 public:
  TShapeFont(TFontScheme fontIndex, const TDrawingColor& color) : fontIndex_(fontIndex), color_(color) {}
  static IShapeFont CreateShapeFont(TFontScheme fontIndex, const TDrawingColor& color) {
    return std::make_shared<TShapeFont>(fontIndex, color);
  }
  IShapeFont Clone() const { return std::make_shared<TShapeFont>(fontIndex_, color_); }
  TFontScheme GetFontIndex() const { return fontIndex_; }
  void SetFontIndex(TFontScheme index) { fontIndex_ = index; }
  TDrawingColor GetColor() const { return color_; }
  void SetColor(const TDrawingColor& color) { color_ = color; }
  bool Equals(const TShapeFont& o) const { return fontIndex_ == o.fontIndex_ && color_.Equals(o.color_); }
  size_t GetHashCode() const;

 private:
  TFontScheme fontIndex_;
  TDrawingColor color_;
};

struct TWbChartFont {
  double Scale = -1.0;
  int64_t Reserved = 0;
  TWbFont Font = TWbFont::CreateEmpty();

  // The font at scale 1.
  static TWbChartFont Create(const TWbFont& font) { return TWbChartFont{1.0, 0, font}; }
  static TWbChartFont CreateEmpty() { return TWbChartFont{}; }
  // Every field cleared, the font the default cell font ("Arial", 10 points), scale 0.
  void ResetToDefault() { *this = TWbChartFont{0.0, 0, TWbFont::CreateDefault()}; }
  TWbChartFont Copy() const { return *this; }
  bool IsNull() const { return Font.IsNull(); }
  bool HasFont() const { return !IsNull(); }
};

}  // namespace workbook
