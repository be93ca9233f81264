// Gradient fills: colour stops (kept sorted, equal stops in their given order), a linear or path
// gradient shape and tiling options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "workbook/drawingml/drawing_fill_base.h"
#include "workbook/drawingml/drawing_values.h"

namespace workbook {

// The numbers feed both the sort order and the hash of path gradients, so renumbering changes how
// fills sort.
enum class TDrawingPathType : int32_t { Shape = 0, Circle = 1, Rect = 2 };
// XY (3) is X (1) and Y (2) combined; the numbers also decide the order of fills that differ only
// in flip.
enum class TDrawingTileFlip : int32_t { None = 0, X = 1, Y = 2, XY = 3 };

// A rectangle that may be absent. Absent and empty are different values: they are unequal, and
// absent orders before an empty one.
struct NullableTDrawingRelativeRect {
  std::optional<TDrawingRelativeRect> Data;
  static NullableTDrawingRelativeRect FromValue(const TDrawingRelativeRect& r) { return {r}; }
  bool HasValue() const { return Data.has_value(); }
  const TDrawingRelativeRect& Value() const;
  // Returns a copy, so the temporary empty rectangle never outlives its scope.
  TDrawingRelativeRect GetValueOrDefault() const { return Data.value_or(TDrawingRelativeRect::Empty()); }
  bool Equals(const NullableTDrawingRelativeRect& o) const;
  // Absent first.
  int32_t CompareTo(const NullableTDrawingRelativeRect& o) const;
};

// The shape of a gradient, owned by one fill and copied through CloneGradient. A new subclass
// needs a distinct Rank, because CompareTo uses it to decide that two objects may be cast to the
// same class.
class TDrawingGradientDef {
 public:
  virtual ~TDrawingGradientDef() = default;
  virtual std::unique_ptr<TDrawingGradientDef> CloneGradient() const = 0;
  // Linear before path; nothing first.
  virtual int32_t Rank() const = 0;
  int32_t CompareTo(const TDrawingGradientDef* other) const;
  virtual bool Equals(const TDrawingGradientDef& other) const = 0;
  virtual size_t GetHashCode() const = 0;

 protected:
  // Called by CompareTo only after the ranks matched; the overrides cast on that basis.
  virtual int32_t CompareSameKind(const TDrawingGradientDef& other) const = 0;
};

class TDrawingLinearGradient : public TDrawingGradientDef {
 public:
  TDrawingLinearGradient(double angle, bool scaled);
  std::unique_ptr<TDrawingGradientDef> CloneGradient() const override {
    return std::make_unique<TDrawingLinearGradient>(*this);
  }
  int32_t Rank() const override { return 0; }
  bool Equals(const TDrawingGradientDef& other) const override;
  size_t GetHashCode() const override;
  // The constructor turns a non-finite angle into 0; code that assigns the member directly has to
  // keep it finite.
  double Angle;
  bool Scaled;

 protected:
  int32_t CompareSameKind(const TDrawingGradientDef& other) const override;
};

class TDrawingPathGradient : public TDrawingGradientDef {
 public:
  TDrawingPathGradient(NullableTDrawingRelativeRect fillToRect, TDrawingPathType path)
      : FillToRect(fillToRect), Path(path) {}
  std::unique_ptr<TDrawingGradientDef> CloneGradient() const override {
    return std::make_unique<TDrawingPathGradient>(*this);
  }
  int32_t Rank() const override { return 1; }
  bool Equals(const TDrawingGradientDef& other) const override;
  size_t GetHashCode() const override;
  // May be absent, which orders before any given rectangle.
  NullableTDrawingRelativeRect FillToRect;
  TDrawingPathType Path;

 protected:
  int32_t CompareSameKind(const TDrawingGradientDef& other) const override;
};

// An immutable gradient fill. The unique_ptr member makes it non-copyable, so Clone goes through
// the constructor instead of the copy constructor that the solid fill uses.
class TGradientFill : public TFillStyle {
 public:
  TGradientFill(NullableTDrawingRelativeRect tileRect, bool rotateWithShape, TDrawingTileFlip flip,
                std::vector<TDrawingGradientStop> stops, std::unique_ptr<TDrawingGradientDef> gradient);
  static IFillStyle CreateFillStyle(NullableTDrawingRelativeRect tileRect, bool rotateWithShape,
                                    TDrawingTileFlip flip, std::vector<TDrawingGradientStop> stops,
                                    std::unique_ptr<TDrawingGradientDef> gradient);
  IFillStyle Clone() const override;
  IFillStyle ReplacePlaceholderColor(const TDrawingColor& color) const override;
  bool Equals(const TFillStyle& o) const override;
  size_t GetHashCode() const override;

  bool GetRotateWithShape() const { return rotateWithShape_; }
  const NullableTDrawingRelativeRect& GetTileRect() const { return tileRect_; }
  TDrawingTileFlip GetFlip() const { return flip_; }
  // The reference stays valid as long as some fill that shares the list is alive.
  const std::vector<TDrawingGradientStop>& GetStops() const { return *stops_; }
  // Null when the fill was built without a shape; the fill keeps ownership.
  const TDrawingGradientDef* GetGradient() const { return gradient_.get(); }

 protected:
  int32_t CompareSameKind(const TFillStyle& other) const override;

 private:
  NullableTDrawingRelativeRect tileRect_;
  bool rotateWithShape_;
  TDrawingTileFlip flip_;
  // Set by every constructor call, so it is dereferenced without a null test. It is sorted when it
  // comes from the constructor, but not necessarily after placeholder colours were replaced.
  std::shared_ptr<const std::vector<TDrawingGradientStop>> stops_;
  std::unique_ptr<TDrawingGradientDef> gradient_;
};

}  // namespace workbook
