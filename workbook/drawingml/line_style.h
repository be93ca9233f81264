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
#include "workbook/drawingml/drawing_values.h"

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

// The optional properties of a line; reading an absent one raises "Invalid operation, <type> has no
// value" with the type's name.
inline constexpr char NullableInt32Name[] = "NullableInt32";
inline constexpr char NullablePenAlignmentName[] = "NullableTPenAlignment";
inline constexpr char NullableLineCapName[] = "NullableTLineCap";
inline constexpr char NullableCompoundLineTypeName[] = "NullableTCompoundLineType";
inline constexpr char NullableLineDashingName[] = "NullableTLineDashing";
inline constexpr char NullableLineJoinName[] = "NullableTLineJoin";
inline constexpr char NullableRealNumberName[] = "NullableRealNumber";
inline constexpr char NullableLineArrowName[] = "NullableTLineArrow";
using NullableInt32 = TNamedOptional<int32_t, NullableInt32Name>;
using NullableTPenAlignment = TNamedOptional<TPenAlignment, NullablePenAlignmentName>;
using NullableTLineCap = TNamedOptional<TLineCap, NullableLineCapName>;
using NullableTCompoundLineType = TNamedOptional<TCompoundLineType, NullableCompoundLineTypeName>;
using NullableTLineDashing = TNamedOptional<TLineDashing, NullableLineDashingName>;
using NullableTLineJoin = TNamedOptional<TLineJoin, NullableLineJoinName>;
using NullableRealNumber = TNamedOptional<double, NullableRealNumberName>;
using NullableTLineArrow = TNamedOptional<TLineArrow, NullableLineArrowName>;

struct TLineStyleProps {
  NullableInt32 Width;  // EMU
  NullableTPenAlignment PenAlignment;
  NullableTLineCap LineCap;
  NullableTCompoundLineType CompoundLineType;
  NullableTLineDashing Dashing;
  NullableTLineJoin LineJoin;
  NullableRealNumber MiterLimit;  // a fraction
  NullableTLineArrow HeadArrow;
  NullableTLineArrow TailArrow;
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
  NullableInt32 GetWidth() const { return props_.Width; }
  NullableTPenAlignment GetPenAlignment() const { return props_.PenAlignment; }
  NullableTLineCap GetLineCap() const { return props_.LineCap; }
  NullableTCompoundLineType GetCompoundLineType() const { return props_.CompoundLineType; }
  NullableTLineDashing GetDashing() const { return props_.Dashing; }
  NullableTLineJoin GetLineJoin() const { return props_.LineJoin; }
  NullableRealNumber GetMiterLimit() const { return props_.MiterLimit; }
  NullableTLineArrow GetHeadArrow() const { return props_.HeadArrow; }
  NullableTLineArrow GetTailArrow() const { return props_.TailArrow; }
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
