// DrawingML pattern fills, group fills and the two placement modes of picture fills.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/drawingml/drawing_fill_base.h"

namespace workbook {

// A two-colour fill without setters: ReplacePlaceholderColor builds a new one and leaves this one
// as it is, so a shared fill does not change under its other holders.
class TPatternFill : public TFillStyle {
 public:
  TPatternFill(const TDrawingColor& foreground, const TDrawingColor& background, TDrawingPattern pattern)
      : TFillStyle(TFillStyleType::Pattern),
        foreground_(foreground),
        background_(background),
        pattern_(pattern) {}
  IFillStyle Clone() const override { return std::make_shared<TPatternFill>(*this); }
  IFillStyle ReplacePlaceholderColor(const TDrawingColor& color) const override;
  bool Equals(const TFillStyle& o) const override;
  size_t GetHashCode() const override;
  const TDrawingColor& GetForeground() const { return foreground_; }
  const TDrawingColor& GetBackground() const { return background_; }
  TDrawingPattern GetPattern() const { return pattern_; }

 protected:
  int32_t CompareSameKind(const TFillStyle& other) const override;

 private:
  TDrawingColor foreground_, background_;
  TDrawingPattern pattern_;
};

// Carries no data beyond its type, so two group fills are equal whenever both are of this class,
// and Clone can simply build a fresh one.
class TGroupFill : public TFillStyle {
 public:
  TGroupFill() : TFillStyle(TFillStyleType::Group) {}
  IFillStyle Clone() const override { return std::make_shared<TGroupFill>(); }
  bool Equals(const TFillStyle& o) const override { return dynamic_cast<const TGroupFill*>(&o) != nullptr; }
};

IFillStyle NewPatternFill(const TDrawingColor& foreground, const TDrawingColor& background,
                          TDrawingPattern pattern);
IFillStyle NewGroupFill();

// Picture placement modes compare, order and hash by value.
class TBlipFillTile : public TBlipFillMode {
 public:
  // The defaults place the picture at full size from the top left: a scale of 1 is 100%, and the
  // offsets are zero. The DrawingML reader falls back to the same values for absent attributes.
  TBlipFillTile(TDrawingRectAlign alignment = TDrawingRectAlign::TopLeft, TFlipMode flip = TFlipMode::None,
                int64_t offsetX = 0, int64_t offsetY = 0, double scaleX = 1, double scaleY = 1)
      : Alignment(alignment),
        Flip(flip),
        OffsetX(offsetX),
        OffsetY(offsetY),
        ScaleX(scaleX),
        ScaleY(scaleY) {}
  int32_t CompareTo(const TBlipFillMode* other) const override;
  std::unique_ptr<TBlipFillMode> Clone() const override { return std::make_unique<TBlipFillTile>(*this); }
  // Equality goes through CompareTo, so it cannot disagree with the order.
  bool Equals(const TBlipFillMode& o) const override { return CompareTo(&o) == 0; }
  // An offset that does not fit in 32 bits raises ERangeError.
  size_t GetHashCode() const override;
  // Ranks the modes against each other and seeds the hash, so each class needs its own number; a
  // shared one would make a tile and a stretch compare as 0.
  int32_t ModeKind() const override { return 1; }

  // The fields are public and enter the hash, so a tile must not change while it serves as a key
  // in a hashed container.
  TDrawingRectAlign Alignment;
  TFlipMode Flip;
  int64_t OffsetX, OffsetY;
  double ScaleX, ScaleY;
};

class TBlipFillStretch : public TBlipFillMode {
 public:
  explicit TBlipFillStretch(const TDrawingRelativeRect& fillRect) : FillRect(fillRect) {}
  int32_t CompareTo(const TBlipFillMode* other) const override;
  std::unique_ptr<TBlipFillMode> Clone() const override { return std::make_unique<TBlipFillStretch>(*this); }
  bool Equals(const TBlipFillMode& o) const override { return CompareTo(&o) == 0; }
  size_t GetHashCode() const override;
  int32_t ModeKind() const override { return 2; }

  TDrawingRelativeRect FillRect;
};

}  // namespace workbook
