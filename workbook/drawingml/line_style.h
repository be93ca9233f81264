// The DrawingML description of a line or outline: fill, width, pen alignment, caps, compound type,
// dashing, join with miter limit, arrows and the raw XML of child elements kept for writing back.
// Every property but the fill is optional; absent values order after present ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/cells/ui_color.h"
#include "workbook/drawingml/drawing_fill_base.h"

namespace workbook {

enum class TPenAlignment : int32_t { Center = 0, Inset = 1 };
enum class TLineCap : int32_t { Round = 0, Square = 1, Flat = 2 };
enum class TCompoundLineType : int32_t { Single = 0, Double = 1, ThickThin = 2, ThinThick = 3, Triple = 4 };
enum class TLineDashing : int32_t {
  Solid = 0,
  SysDash = 1,
  SysDot = 2,
  SysDashDot = 3,
  SysDashDotDot = 4,
  Dot = 5,
  Dash = 6,
  LongDash = 7,
  DashDot = 8,
  LongDashDot = 9,
  LongDashDotDot = 10
};
enum class TLineJoin : int32_t { Bevel = 0, Miter = 1, Round = 2 };

// DrawingML names ("ctr", "rnd", "sng", "sysDash", "bevel") and back. An unknown name gives
// nothing, except dashing, which reads as Solid; dashing outside the table is written "solid".
std::u16string PenAlignmentName(TPenAlignment v);
std::optional<TPenAlignment> PenAlignmentOfName(const std::u16string& name);
std::u16string LineCapName(TLineCap v);
std::optional<TLineCap> LineCapOfName(const std::u16string& name);
std::u16string CompoundLineTypeName(TCompoundLineType v);
std::optional<TCompoundLineType> CompoundLineTypeOfName(const std::u16string& name);
std::u16string LineDashingName(TLineDashing v);
TLineDashing LineDashingOfName(const std::u16string& name);
std::u16string LineJoinName(TLineJoin v);
std::optional<TLineJoin> LineJoinOfName(const std::u16string& name);

class TLineStyle;
using ILineStyle = std::shared_ptr<const TLineStyle>;

struct TLineStyleProps {
  std::optional<int32_t> Width;  // EMU
  std::optional<TPenAlignment> PenAlignment;
  std::optional<TLineCap> LineCap;
  std::optional<TCompoundLineType> CompoundLineType;
  std::optional<TLineDashing> Dashing;
  std::optional<TLineJoin> LineJoin;
  std::optional<double> MiterLimit;  // a fraction
  std::optional<TLineArrow> HeadArrow;
  std::optional<TLineArrow> TailArrow;
};

class TLineStyle {
 public:
  static constexpr int32_t DefaultWidth = 9525;

  explicit TLineStyle(IFillStyle fill, TLineStyleProps props = {}, std::vector<std::u16string> extra = {});
  static ILineStyle CreateLineStyle(IFillStyle fill) { return std::make_shared<TLineStyle>(std::move(fill)); }
  static ILineStyle CreateLineStyle(IFillStyle fill, std::optional<int32_t> width);
  static ILineStyle CreateLineStyle(IFillStyle fill, const TLineStyleProps& props,
                                    std::vector<std::u16string> extraElements = {}) {
    return std::make_shared<TLineStyle>(std::move(fill), props, std::move(extraElements));
  }

  // A copy sharing nothing with this line (the fill cloned too).
  ILineStyle CloneLine() const;
  // The fill with the placeholder replaced, or nothing without a fill.
  IFillStyle GetFillWithColor(const TDrawingColor& color) const;
  // 1 against nothing; absent properties after present ones; the fill (nothing first); extra
  // elements last.
  int32_t CompareTo(const TLineStyle* other) const;
  bool Equals(const TLineStyle& other) const;
  size_t GetHashCode() const;

  const IFillStyle& GetFill() const { return fill_; }
  const TLineStyleProps& Props() const { return props_; }
  std::optional<int32_t> GetWidth() const { return props_.Width; }
  std::optional<TPenAlignment> GetPenAlignment() const { return props_.PenAlignment; }
  std::optional<TLineCap> GetLineCap() const { return props_.LineCap; }
  std::optional<TCompoundLineType> GetCompoundLineType() const { return props_.CompoundLineType; }
  std::optional<TLineDashing> GetDashing() const { return props_.Dashing; }
  std::optional<TLineJoin> GetLineJoin() const { return props_.LineJoin; }
  std::optional<double> GetMiterLimit() const { return props_.MiterLimit; }
  std::optional<TLineArrow> GetHeadArrow() const { return props_.HeadArrow; }
  std::optional<TLineArrow> GetTailArrow() const { return props_.TailArrow; }
  const std::vector<std::u16string>& GetExtraElements() const { return extra_; }
  // The width in EMU, DefaultWidth when absent.
  int32_t WidthOrDefault() const { return props_.Width.value_or(DefaultWidth); }

 private:
  IFillStyle fill_;
  TLineStyleProps props_;
  std::vector<std::u16string> extra_;
};

bool LinesEqual(const TLineStyle* a, const TLineStyle* b);

}  // namespace workbook
