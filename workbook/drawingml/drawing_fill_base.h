// The least of the DrawingML colour and fill model that the style fills need: a drawing colour (kind,
// value, transforms) with equality, order, hash and placeholder replacement; the fill base class
// with its kind; the picture-fill mode base; and the small value types of pattern and picture fills.
// The full model (solid, gradient and picture fills, colour resolution) completes these types.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/ui_color.h"

namespace workbook {

struct TDrawingColor {
  TDrawingColorType Kind = TDrawingColorType::RGB;
  // RGB 0x00RRGGBB; preset, system or theme colour number; HSL and scRGB packed by their readers.
  int64_t Value = 0;
  std::vector<TColorTransform> Transforms;

  static TDrawingColor FromRgb(uint32_t rgb) { return TDrawingColor{TDrawingColorType::RGB, rgb, {}}; }
  static TDrawingColor FromTheme(int32_t theme) { return TDrawingColor{TDrawingColorType::Theme, theme, {}}; }
  int32_t CompareTo(const TDrawingColor& o) const;
  bool Equals(const TDrawingColor& o) const { return CompareTo(o) == 0; }
  size_t GetHashCode() const;
  // A theme colour whose scheme value is the placeholder becomes the given colour: its transforms
  // first, then this colour's own; any other colour is returned unchanged.
  TDrawingColor ReplacePlaceholder(const TDrawingColor& color, int64_t placeholder) const;
};

// The scheme value of the placeholder colour (DrawingML "phClr").
inline constexpr int64_t PlaceholderSchemeColor = 14;

enum class TFillStyleType : int32_t {
  NoFill = 0,
  Solid = 1,
  Gradient = 2,
  Picture = 3,
  Pattern = 4,
  Group = 5
};

class TFillStyle;
using IFillStyle = std::shared_ptr<const TFillStyle>;

class TFillStyle {
 public:
  explicit TFillStyle(TFillStyleType kind) : kind_(kind) {}
  virtual ~TFillStyle() = default;
  virtual IFillStyle Clone() const { return std::make_shared<TFillStyle>(*this); }
  // -1 when the other is not a fill; else the kinds compared.
  virtual int32_t CompareTo(const TFillStyle* other) const;
  virtual IFillStyle ReplacePlaceholderColor(const TDrawingColor& color) const { return Clone(); }
  virtual bool Equals(const TFillStyle& o) const { return kind_ == o.kind_; }
  virtual size_t GetHashCode() const { return static_cast<size_t>(kind_); }
  TFillStyleType Kind() const { return kind_; }

 private:
  TFillStyleType kind_;
};

class TBlipFillMode {
 public:
  virtual ~TBlipFillMode() = default;
  virtual int32_t CompareTo(const TBlipFillMode*) const { return 0; }
  virtual std::unique_ptr<TBlipFillMode> Clone() const = 0;
};

using TDrawingPattern = int32_t;
enum class TDrawingRectAlign : int32_t {
  TopLeft = 0,
  Top = 1,
  TopRight = 2,
  Left = 3,
  Center = 4,
  Right = 5,
  BottomLeft = 6,
  Bottom = 7,
  BottomRight = 8
};
enum class TFlipMode : int32_t { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

struct TDrawingRelativeRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t CompareTo(const TDrawingRelativeRect& o) const;
  bool Equals(const TDrawingRelativeRect& o) const { return CompareTo(o) == 0; }
  size_t GetHashCode() const;
};

}  // namespace workbook
