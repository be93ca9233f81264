// How an area is painted in DrawingML: the fill base class with its kind, the solid fill and the
// empty fill; the picture-fill mode base and the small value types of pattern and picture fills.
// Fills are immutable values shared through IFillStyle. Every fill orders against every other:
// nothing first, then the kind, then the data of the kind, so lists of mixed fills sort.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/cells/ui_color.h"
#include "workbook/drawingml/drawing_color.h"

namespace workbook {

enum class TFillStyleType : int32_t {
  NoFill = 0,
  SolidFill = 1,
  GradientFill = 2,
  BlipFill = 3,
  PatternFill = 4,
  GroupFill = 5,
  Solid = SolidFill,
  Gradient = GradientFill,
  Picture = BlipFill,
  Pattern = PatternFill,
  Group = GroupFill
};

class TFillStyle;
using IFillStyle = std::shared_ptr<const TFillStyle>;

class TFillStyle {
 public:
  explicit TFillStyle(TFillStyleType kind) : kind_(kind) {}
  virtual ~TFillStyle() = default;
  virtual IFillStyle Clone() const { return std::make_shared<TFillStyle>(*this); }
  IFillStyle CloneFill() const { return Clone(); }
  // 1 against nothing; else the kinds, then the data of the kind.
  int32_t CompareTo(const TFillStyle* other) const;
  // The fill with every placeholder colour replaced by the given colour.
  virtual IFillStyle ReplacePlaceholderColor(const TDrawingColor& color) const { return Clone(); }
  virtual bool Equals(const TFillStyle& o) const { return kind_ == o.kind_; }
  virtual size_t GetHashCode() const { return static_cast<size_t>(kind_); }
  TFillStyleType Kind() const { return kind_; }
  TFillStyleType GetFillType() const { return kind_; }

 protected:
  // Called with a fill of the same kind only.
  virtual int32_t CompareSameKind(const TFillStyle& other) const { return 0; }

 private:
  TFillStyleType kind_;
};

// Null-safe fill helpers: nothing equals only nothing and orders first.
bool FillsEqual(const TFillStyle* a, const TFillStyle* b);
int32_t CompareFills(const TFillStyle* a, const TFillStyle* b);

class TSolidFill : public TFillStyle {
 public:
  explicit TSolidFill(const TDrawingColor& color) : TFillStyle(TFillStyleType::SolidFill), color_(color) {}
  static IFillStyle CreateFillStyle(const TDrawingColor& color) {
    return std::make_shared<TSolidFill>(color);
  }
  IFillStyle Clone() const override { return std::make_shared<TSolidFill>(*this); }
  IFillStyle ReplacePlaceholderColor(const TDrawingColor& color) const override;
  bool Equals(const TFillStyle& o) const override;
  size_t GetHashCode() const override;
  TDrawingColor GetColor() const { return color_; }

 protected:
  int32_t CompareSameKind(const TFillStyle& other) const override;

 private:
  TDrawingColor color_;
};

class TNoFill : public TFillStyle {
 public:
  TNoFill() : TFillStyle(TFillStyleType::NoFill) {}
  static IFillStyle CreateFillStyle() { return std::make_shared<TNoFill>(); }
  IFillStyle Clone() const override { return std::make_shared<TNoFill>(); }
};

// How a picture fill places its picture (tiled or stretched). Modes compare by value; their order
// puts nothing first, then the kind of mode, then its values.
class TBlipFillMode {
 public:
  virtual ~TBlipFillMode() = default;
  virtual int32_t CompareTo(const TBlipFillMode*) const { return 0; }
  virtual std::unique_ptr<TBlipFillMode> Clone() const = 0;
  virtual bool Equals(const TBlipFillMode& other) const = 0;
  virtual size_t GetHashCode() const = 0;
  // The rank of the kind of mode in the order of modes.
  virtual int32_t ModeKind() const = 0;
  static int32_t CompareModes(const TBlipFillMode* a, const TBlipFillMode* b);
  static bool ModesEqual(const TBlipFillMode* a, const TBlipFillMode* b);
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
// DrawingML names "tl", "t", ..., "br"; an unknown text gives the fallback.
TDrawingRectAlign DrawingRectAlignOfName(const std::u16string& name, TDrawingRectAlign fallback);
std::u16string DrawingRectAlignName(TDrawingRectAlign align);

enum class TFlipMode : int32_t { None = 0, Horizontal = 1, Vertical = 2, Both = 3 };

// Fractions of a reference box (DrawingML l, t, r, b); may be negative or above 1.
struct TDrawingRelativeRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  static TDrawingRelativeRect Create(double left, double top, double right, double bottom);
  static TDrawingRelativeRect Empty() { return TDrawingRelativeRect{}; }
  double Width() const { return Right - Left; }
  double Height() const { return Bottom - Top; }
  // Order at eight decimals; equality exact; the hash agrees with both.
  int32_t CompareTo(const TDrawingRelativeRect& o) const;
  bool Equals(const TDrawingRelativeRect& o) const;
  bool IsEqual(const TDrawingRelativeRect& o) const { return Equals(o); }
  size_t GetHashCode() const;
};

}  // namespace workbook
