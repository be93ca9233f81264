// DrawingML visual effects: blur, fill overlay, glow, inner, outer and preset shadows, reflection
// and soft edges; the effect list (one effect of each kind), the effect container (an effect graph
// kept as XML) and the shared effect properties holding one of the two. Every effect orders against
// every other (nothing first, then the kind, then the fields) and hashes consistently with equality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "workbook/drawingml/drawing_fill_base.h"

namespace workbook {

// The numbers index the name table and match the word order in the .cpp file, so they must stay
// contiguous from 0.
enum class TOverlayBlendMode : int32_t { Over = 0, Multiply = 1, Screen = 2, Darken = 3, Lighten = 4 };
// "over", "mult", "screen", "darken", "lighten"; anything else reads as Over.
TOverlayBlendMode OverlayBlendModeOfName(const std::u16string& name);
// A number outside 0..4 gives "over".
std::u16string OverlayBlendModeName(TOverlayBlendMode mode);
// 0..19 stand for "shdw1".."shdw20"; anything else reads as 0.
using TPresetShadowEffectType = int32_t;
// The result is one less than the number in the name: "shdw3" gives 2.
TPresetShadowEffectType PresetShadowOfName(const std::u16string& name);

// The rank of each kind in the order of effects (the slot order of the effect list; the container last).
enum class TDrawingEffectKind : int32_t {
  // These numbers also seed the hashes in TEffectOf, so changing one alters both the sort order
  // and the hash of that kind.
  Blur = 0,
  FillOverlay = 1,
  Glow = 2,
  InnerShadow = 3,
  OuterShadow = 4,
  PresetShadow = 5,
  Reflection = 6,
  SoftEdges = 7,
  Container = 8
};

// Base of all effects. The non-virtual CompareTo handles null, identity and kind once, leaving
// derived classes to compare only fields of their own kind.
class TDrawingEffect {
 public:
  // Virtual because CloneEffect hands out copies owned through a base pointer.
  virtual ~TDrawingEffect() = default;
  virtual TDrawingEffectKind EffectKind() const = 0;
  // The caller owns the copy, which has the same concrete type as this effect.
  virtual std::unique_ptr<TDrawingEffect> CloneEffect() const = 0;
  // 1 against nothing; else the kinds, then the fields.
  int32_t CompareTo(const TDrawingEffect* other) const;
  bool Equals(const TDrawingEffect& other) const { return CompareTo(&other) == 0; }
  // Effects that compare equal must return the same value, so an override may use only what
  // CompareSameKind compares.
  virtual size_t GetHashCode() const = 0;
  // Nothing first.
  static int32_t CompareEffects(const TDrawingEffect* a, const TDrawingEffect* b);

 protected:
  // CompareTo calls this only when both kinds match; implementations rely on that to cast other to
  // their own type.
  virtual int32_t CompareSameKind(const TDrawingEffect& other) const = 0;
};

// Field visitors of the effects: order and hash over the fields in declaration order.
struct TEffectFieldCompare {
  // Zero means equal so far; the first nonzero value is final.
  int32_t Result = 0;
  void operator()(int64_t a, int64_t b);
  void operator()(double a, double b);
  void operator()(bool a, bool b);
  void operator()(const TDrawingColor& a, const TDrawingColor& b);
  void operator()(const IFillStyle& a, const IFillStyle& b);
  // Scoped enums do not convert to int64_t by themselves, so this overload compares them by
  // number. The constraint keeps it from catching other types.
  template <class E>
  requires std::is_enum_v<E>
  void operator()(E a, E b) { (*this)(static_cast<int64_t>(a), static_cast<int64_t>(b)); }
};

struct TEffectFieldHash {
  // The running hash; TEffectOf::GetHashCode starts it at the kind number.
  size_t Value = 0;
  // The second argument is ignored here and in the other overloads. It exists so that one Visit
  // can serve both comparing and hashing.
  void operator()(int64_t a, int64_t);
  void operator()(double a, double);
  void operator()(bool a, bool);
  void operator()(const TDrawingColor& a, const TDrawingColor&);
  void operator()(const IFillStyle& a, const IFillStyle&);
  template <class E>
  requires std::is_enum_v<E>
  void operator()(E a, E b) { (*this)(static_cast<int64_t>(a), static_cast<int64_t>(b)); }
};

// Supplies kind, clone, hash and comparison for an effect class that passes itself as Derived.
// Such a class must offer a public CloneValue and a Visit that hands each field pair to the
// visitor. The static casts to Derived are valid only if the class names itself, and Kind must be
// its own and used by no other class, since equal kinds are taken to mean equal types.
template <class Derived, TDrawingEffectKind Kind>
class TEffectOf : public TDrawingEffect {
 public:
  TDrawingEffectKind EffectKind() const override { return Kind; }
  std::unique_ptr<TDrawingEffect> CloneEffect() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this).CloneValue());
  }
  size_t GetHashCode() const override {
    TEffectFieldHash h;
    // Starting from the kind separates effects with identical fields: a blur starts at 0, soft
    // edges at 7.
    h.Value = static_cast<size_t>(Kind);
    const Derived& self = static_cast<const Derived&>(*this);
    // The effect is visited against itself, because the hash visitor looks only at the first of
    // each pair.
    self.Visit(h, self);
    return h.Value;
  }

 protected:
  int32_t CompareSameKind(const TDrawingEffect& other) const override {
    TEffectFieldCompare c;
    // Visit order is the sort priority, so moving a line in a Visit changes how effects are
    // ordered.
    static_cast<const Derived&>(*this).Visit(c, static_cast<const Derived&>(other));
    return c.Result;
  }
};

// With equal radii Grow decides, so a blur of radius 5 that does not grow and one that does are
// unequal.
class TBlurEffect : public TEffectOf<TBlurEffect, TDrawingEffectKind::Blur> {
 public:
  TBlurEffect(int64_t radius = 0, bool grow = true) : Radius(radius), Grow(grow) {}
  int64_t Radius;
  bool Grow;
  TBlurEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TBlurEffect& o) const {
    v(Radius, o.Radius);
    v(Grow, o.Grow);
  }
};

class TFillOverlayEffect : public TEffectOf<TFillOverlayEffect, TDrawingEffectKind::FillOverlay> {
 public:
  TFillOverlayEffect(IFillStyle fill = nullptr, TOverlayBlendMode blend = TOverlayBlendMode::Over)
      : Fill(std::move(fill)), Blend(blend) {}
  IFillStyle Fill;
  TOverlayBlendMode Blend;
  // The fill is held by pointer, so it is asked for its own copy; copying the pointer would not
  // give the clone a separate fill.
  TFillOverlayEffect CloneValue() const {
    return TFillOverlayEffect(Fill ? Fill->CloneFill() : nullptr, Blend);
  }
  template <class V>
  void Visit(V& v, const TFillOverlayEffect& o) const {
    v(Fill, o.Fill);
    v(Blend, o.Blend);
  }
};

class TGlowEffect : public TEffectOf<TGlowEffect, TDrawingEffectKind::Glow> {
 public:
  // The default colour is RGB black without transforms.
  TGlowEffect(const TDrawingColor& color = {}, int64_t radius = 0) : Color(color), Radius(radius) {}
  TDrawingColor Color;
  int64_t Radius;
  TGlowEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TGlowEffect& o) const {
    v(Color, o.Color);
    v(Radius, o.Radius);
  }
};

class TInnerShadowEffect : public TEffectOf<TInnerShadowEffect, TDrawingEffectKind::InnerShadow> {
 public:
  TInnerShadowEffect(const TDrawingColor& color = {}, int64_t blurRadius = 0, int64_t distance = 0,
                     double direction = 0)
      : Color(color), BlurRadius(blurRadius), Distance(distance), Direction(direction) {}
  TDrawingColor Color;
  int64_t BlurRadius, Distance;
  double Direction;
  // Returning *this is a full copy, because the colour, numbers and flags are all held by value.
  TInnerShadowEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TInnerShadowEffect& o) const {
    v(Color, o.Color);
    v(BlurRadius, o.BlurRadius);
    v(Distance, o.Distance);
    v(Direction, o.Direction);
  }
};

class TOuterShadowEffect : public TEffectOf<TOuterShadowEffect, TDrawingEffectKind::OuterShadow> {
 public:
  // The defaults are neutral: scale 1 and skew 0 leave size and shape alone. Six doubles stand
  // side by side, so swapped arguments compile without complaint.
  TOuterShadowEffect(const TDrawingColor& color = {}, int64_t blurRadius = 0, int64_t distance = 0,
                     double direction = 0, double scaleX = 1, double scaleY = 1, double skewX = 0,
                     double skewY = 0, TDrawingRectAlign alignment = TDrawingRectAlign::Bottom,
                     bool rotateWithShape = true)
      : Color(color),
        BlurRadius(blurRadius),
        Distance(distance),
        Direction(direction),
        ScaleX(scaleX),
        ScaleY(scaleY),
        SkewX(skewX),
        SkewY(skewY),
        Alignment(alignment),
        RotateWithShape(rotateWithShape) {}
  TDrawingColor Color;
  int64_t BlurRadius, Distance;
  double Direction, ScaleX, ScaleY, SkewX, SkewY;
  TDrawingRectAlign Alignment;
  bool RotateWithShape;
  TOuterShadowEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TOuterShadowEffect& o) const {
    v(Color, o.Color);
    v(BlurRadius, o.BlurRadius);
    v(Distance, o.Distance);
    v(Direction, o.Direction);
    v(ScaleX, o.ScaleX);
    v(ScaleY, o.ScaleY);
    v(SkewX, o.SkewX);
    v(SkewY, o.SkewY);
    // Goes through the enum overload, so alignments sort by their enum number.
    v(Alignment, o.Alignment);
    v(RotateWithShape, o.RotateWithShape);
  }
};

class TPresetShadowEffect : public TEffectOf<TPresetShadowEffect, TDrawingEffectKind::PresetShadow> {
 public:
  TPresetShadowEffect(const TDrawingColor& color = {}, TPresetShadowEffectType preset = 0,
                      int64_t distance = 0, double direction = 0)
      : Color(color), Preset(preset), Distance(distance), Direction(direction) {}
  TDrawingColor Color;
  TPresetShadowEffectType Preset;
  int64_t Distance;
  double Direction;
  TPresetShadowEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TPresetShadowEffect& o) const {
    v(Color, o.Color);
    // The cast is required: an int32_t converts equally well to int64_t, double and bool, so the
    // call would be ambiguous without it.
    v(int64_t(Preset), int64_t(o.Preset));
    v(Distance, o.Distance);
    v(Direction, o.Direction);
  }
};

// Has no constructor with parameters; callers create the default and then set fields. A field
// added here must also be added to Visit, or reflections that differ only in it would compare
// equal.
class TReflectionEffect : public TEffectOf<TReflectionEffect, TDrawingEffectKind::Reflection> {
 public:
  TReflectionEffect() = default;
  int64_t BlurRadius = 0;
  // By default the reflection fades from alpha 1 at position 0 to alpha 0 at position 1.
  double StartAlpha = 1, StartPosition = 0, EndAlpha = 0, EndPosition = 1;
  int64_t Distance = 0;
  double Direction = 0, FadeDirection = 90, ScaleX = 1, ScaleY = 1, SkewX = 0, SkewY = 0;
  TDrawingRectAlign Alignment = TDrawingRectAlign::Bottom;
  bool RotateWithShape = true;
  TReflectionEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TReflectionEffect& o) const {
    v(BlurRadius, o.BlurRadius);
    v(StartAlpha, o.StartAlpha);
    v(StartPosition, o.StartPosition);
    v(EndAlpha, o.EndAlpha);
    v(EndPosition, o.EndPosition);
    v(Distance, o.Distance);
    v(Direction, o.Direction);
    v(FadeDirection, o.FadeDirection);
    v(ScaleX, o.ScaleX);
    v(ScaleY, o.ScaleY);
    v(SkewX, o.SkewX);
    v(SkewY, o.SkewY);
    v(Alignment, o.Alignment);
    v(RotateWithShape, o.RotateWithShape);
  }
};

class TSoftEdgesEffect : public TEffectOf<TSoftEdgesEffect, TDrawingEffectKind::SoftEdges> {
 public:
  // Explicit, so a bare number does not silently become an effect.
  explicit TSoftEdgesEffect(int64_t radius = 0) : Radius(radius) {}
  int64_t Radius;
  TSoftEdgesEffect CloneValue() const { return *this; }
  template <class V>
  void Visit(V& v, const TSoftEdgesEffect& o) const {
    v(Radius, o.Radius);
  }
};

// An effect graph (effectDag) kept as its XML text.
class TEffectContainer : public TDrawingEffect {
 public:
  // Derives from TDrawingEffect directly, not from TEffectOf, as the field visitors have no
  // overload for text.
  explicit TEffectContainer(std::u16string xml = {}) : Xml(std::move(xml)) {}
  TDrawingEffectKind EffectKind() const override { return TDrawingEffectKind::Container; }
  std::unique_ptr<TDrawingEffect> CloneEffect() const override {
    return std::make_unique<TEffectContainer>(Xml);
  }
  // Same copy as CloneEffect but with the concrete type, which TEffectProperties needs for its
  // container.
  std::unique_ptr<TEffectContainer> Clone() const { return std::make_unique<TEffectContainer>(Xml); }
  size_t GetHashCode() const override;
  std::u16string Xml;

 protected:
  int32_t CompareSameKind(const TDrawingEffect& other) const override;
};

// At most one effect of each kind, in the fixed order of effectLst; owns its effects.
class TEffectList {
 public:
  TEffectList() = default;
  // Deep copy: each filled slot gets a new effect. The unique_ptr slots make the list itself
  // non-copyable.
  std::unique_ptr<TEffectList> Clone() const;
  // 1 against nothing; else slot by slot, an empty slot before a filled one.
  int32_t CompareTo(const TEffectList* other) const;
  bool Equals(const TEffectList& other) const { return CompareTo(&other) == 0; }
  size_t GetHashCode() const;
  // Accepts null on either side: two nulls are equal, and a missing list precedes an empty one.
  static int32_t CompareLists(const TEffectList* a, const TEffectList* b);

  // A null slot means the effect is absent, which is not the same as an effect with default
  // values: a missing blur sorts before a blur of radius 0.
  std::unique_ptr<TBlurEffect> Blur;
  std::unique_ptr<TFillOverlayEffect> FillOverlay;
  std::unique_ptr<TGlowEffect> Glow;
  std::unique_ptr<TInnerShadowEffect> InnerShadow;
  std::unique_ptr<TOuterShadowEffect> OuterShadow;
  std::unique_ptr<TPresetShadowEffect> PresetShadow;
  std::unique_ptr<TReflectionEffect> Reflection;
  std::unique_ptr<TSoftEdgesEffect> SoftEdges;
};

// Declared ahead so that the class can use the shared pointer alias in its own members.
class TEffectProperties;
using IEffectProperties = std::shared_ptr<TEffectProperties>;

// Either an effect list or an effect container (setting one frees the other and what it replaces).
class TEffectProperties {
 public:
  static IEffectProperties CreateEffectProperties() { return std::make_shared<TEffectProperties>(); }
  // The result shares nothing with this object, so it can be edited without affecting other
  // holders of these properties.
  IEffectProperties Clone() const;
  // 1 against nothing; the lists first (nothing first), then the containers.
  int32_t CompareTo(const TEffectProperties* other) const;
  // Null is never equal, even to properties without effects.
  bool Equals(const TEffectProperties* other) const;
  size_t GetHashCode() const;

  // The pointer is borrowed and lives until the next setter call. It is not const, so edits
  // through it are seen by every holder of the same shared properties.
  TEffectList* GetEffectList() const { return list_.get(); }
  void SetEffectList(std::unique_ptr<TEffectList> list);
  TEffectContainer* GetEffectContainer() const { return container_.get(); }
  void SetEffectContainer(std::unique_ptr<TEffectContainer> container);
  // Tests only that a list or container is present; a list with eight empty slots still counts.
  bool HasEffects() const { return list_ || container_; }
  bool IsContainer() const { return container_ != nullptr; }

 private:
  // At most one of the two is non-null. The setters keep this by resetting the other, so code that
  // assigns a member directly must do the same.
  std::unique_ptr<TEffectList> list_;
  std::unique_ptr<TEffectContainer> container_;
};

}  // namespace workbook
