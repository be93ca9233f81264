// The geometry of a DrawingML shape: adjust values and guides (named formulas over each other and the
// built-in quantities of the shape's rectangle), adjust handles, connection sites, the text rectangle
// and the drawing paths. Formulas stay unevaluated; a guide computes its value on demand for a
// rectangle and caches it under the stamp of the evaluation pass, so that every guide is computed at
// most once per pass. A geometry is copied with other adjust values to give one shape its own values.
//
// Arithmetic never traps: a zero divisor, the root of a negative number or a result that is not finite
// gives 0 (a zero-size shape makes such values), and a guide that refers to itself gives 0 once the
// nesting limit is reached.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "workbook/drawingml/drawing_fill_base.h"

namespace workbook {

class TShapeGeom;
class TShapeGuide;
using IShapeGeom = std::shared_ptr<TShapeGeom>;
using IShapeGuide = std::shared_ptr<TShapeGuide>;

// The stamp of one evaluation pass; the all-zero stamp is never handed out.
struct TGeomStamp {
  uint64_t Hi = 0;
  uint64_t Lo = 0;
  bool operator==(const TGeomStamp&) const = default;
  static TGeomStamp New();
};

// 60000ths of a degree and radians.
double RadiansToAngle(double r);
double AngleToRadians(double a);

// ---- formulas

class TShapeFormula {
 public:
  // Deeper than this a formula is worth 0.
  static constexpr int32_t MaxDepth = 1024;
  virtual ~TShapeFormula() = default;
  // 0 above the depth limit; otherwise GetValue one level deeper. Never NaN or infinite.
  double Evaluate(int32_t depth, const TDrawingRelativeRect& rect, const TGeomStamp& stamp) const;
  virtual double GetValue(int32_t depth, const TDrawingRelativeRect& rect, const TGeomStamp& stamp) const = 0;
  // The operator as DrawingML writes it; core error 0 for a built-in guide's formula.
  virtual std::u16string GetName() const = 0;
  // The arguments as DrawingML writes them; core error 0 for a built-in guide's formula.
  virtual std::u16string ToText() const = 0;
  // Operator, blank, arguments.
  std::u16string GetFormulaText() const { return GetName() + u" " + ToText(); }
  virtual std::unique_ptr<TShapeFormula> Clone(TShapeGeom& target) const = 0;
  virtual bool Equals(const TShapeFormula& other) const = 0;
};

// The operators of guide formulas, in the order their arguments are read.
enum class TShapeOperator : int32_t {
  MulDiv,     // "*/"  (x * y) / z
  AddSub,     // "+-"  (x + y) - z
  AddDiv,     // "+/"  (x + y) / z
  IfElse,     // "?:"  y when x > 0, else z
  Abs,        // "abs"
  ArcTan,     // "at2" angle of (x, y)
  CosArcTan,  // "cat2" x cos(atan2(z, y))
  Cos,        // "cos" x cos(y)
  Max,        // "max"
  Min,        // "min"
  Mod,        // "mod" sqrt(x^2 + y^2 + z^2)
  Pin,        // "pin" y clamped to [x, z]
  SinArcTan,  // "sat2" x sin(atan2(z, y))
  Sin,        // "sin" x sin(y)
  Sqrt,       // "sqrt"
  Tan         // "tan" x tan(y)
};

// The operator text ("*/", "abs", ...) and its number of arguments.
std::u16string ShapeOperatorText(TShapeOperator op);
int32_t ShapeOperatorArgCount(TShapeOperator op);
// The operator of a text; false for "val" and unknown texts.
bool FindShapeOperator(const std::u16string& text, TShapeOperator& op);

// One operator over one to three argument guides.
class TShapeArgFormula final : public TShapeFormula {
 public:
  TShapeArgFormula(TShapeOperator op, std::vector<IShapeGuide> args) : op_(op), args_(std::move(args)) {}
  double GetValue(int32_t depth, const TDrawingRelativeRect& rect, const TGeomStamp& stamp) const override;
  std::u16string GetName() const override { return ShapeOperatorText(op_); }
  std::u16string ToText() const override;
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom& target) const override;
  // Equal arguments, whatever the operators.
  bool Equals(const TShapeFormula& other) const override;
  TShapeOperator Operator() const { return op_; }
  const std::vector<IShapeGuide>& Args() const { return args_; }

 private:
  TShapeOperator op_;
  std::vector<IShapeGuide> args_;
};

class TShapeVal final : public TShapeFormula {
 public:
  explicit TShapeVal(double value) : value_(value) {}
  double GetValue(int32_t, const TDrawingRelativeRect&, const TGeomStamp&) const override { return value_; }
  std::u16string GetName() const override { return u"val"; }
  std::u16string ToText() const override;
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override {
    return std::make_unique<TShapeVal>(value_);
  }
  bool Equals(const TShapeFormula& other) const override;
  double Value() const { return value_; }

 private:
  double value_;
};

// A formula whose operator is not known: worth 0, keeps its text.
class TShapeUndefFormula final : public TShapeFormula {
 public:
  explicit TShapeUndefFormula(std::u16string text) : text_(std::move(text)) {}
  double GetValue(int32_t, const TDrawingRelativeRect&, const TGeomStamp&) const override { return 0; }
  std::u16string GetName() const override { return {}; }
  std::u16string ToText() const override { return text_; }
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override {
    return std::make_unique<TShapeUndefFormula>(text_);
  }
  bool Equals(const TShapeFormula& other) const override;

 private:
  std::u16string text_;
};

// The built-in guides, by kind.
enum class TShapePresetGuideKind : int32_t { Cd, B, H, Hc, Hd, L, Ls, R, Ss, Ssd, T, Vc, W, Wd };

// A built-in guide's formula: its base value times the multiplier over the divisor.
class TShapePresetFormula final : public TShapeFormula {
 public:
  TShapePresetFormula(TShapePresetGuideKind kind, double multiplier, double divisor)
      : kind_(kind), multiplier_(multiplier), divisor_(divisor) {}
  double GetValue(int32_t, const TDrawingRelativeRect& rect, const TGeomStamp&) const override;
  std::u16string GetName() const override;
  std::u16string ToText() const override;
  std::unique_ptr<TShapeFormula> Clone(TShapeGeom&) const override {
    return std::make_unique<TShapePresetFormula>(kind_, multiplier_, divisor_);
  }
  bool Equals(const TShapeFormula& other) const override;

 private:
  TShapePresetGuideKind kind_;
  double multiplier_, divisor_;
};

// "Pr_cd" ... "Pr_wd"; empty outside 0..13.
std::u16string PresetGuideKindName(int32_t kind);
// The built-in name of a kind ("cd" ...).
std::u16string BuiltInGuideName(int32_t kind);
// "3cd4" gives 3, "cd", 4; a name of digits only gives an empty base. Conversion error for a
// multiplier or divisor beyond 32 bits.
void SplitBuiltInGuideName(const std::u16string& name, std::u16string& baseName, double& multiplier,
                           double& divisor);
// The shared built-in guide of a plain name ("w1" is "w"), or a new guide of the whole name with
// multiplier and divisor; false when the base is not built in.
bool FindBuiltInGuide(const std::u16string& name, IShapeGuide& guide);

// ---- guides

class TShapeGuide {
 public:
  TShapeGuide(std::u16string name, std::unique_ptr<TShapeFormula> formula)
      : name_(std::move(name)), formula_(std::move(formula)) {}
  static IShapeGuide Create(std::u16string name, std::unique_ptr<TShapeFormula> formula) {
    return std::make_shared<TShapeGuide>(std::move(name), std::move(formula));
  }
  const std::u16string& GetName() const { return name_; }
  const TShapeFormula& GetFormula() const { return *formula_; }
  // The cached value for the stamp, else the formula's value (then cached).
  double Evaluate(int32_t depth, const TDrawingRelativeRect& rect, const TGeomStamp& stamp);
  // In points: a length scaled from the path's size to the target size; x and y from the rectangle's
  // corner with the path's width or height (0: the value is EMU).
  double GetLengthPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp, double pathSize,
                         double targetSize);
  double GetXPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp, double pathWidth);
  double GetYPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp, double pathHeight);
  // The name; for an unnamed literal its value.
  std::u16string GetText() const;
  // The target's guide of the same name, else a copy bound into the target.
  IShapeGuide CloneInto(TShapeGeom& target) const;
  void SetCachedValue(const TGeomStamp& stamp, double value) {
    stamp_ = stamp;
    cached_ = value;
  }
  std::u16string ToString() const;

 private:
  std::u16string name_;
  std::unique_ptr<TShapeFormula> formula_;
  double cached_ = 0;
  TGeomStamp stamp_;
};

// Both nil, or equal names and equal formulas.
bool GuidesEqual(const IShapeGuide& a, const IShapeGuide& b);

// Guides in order with an index by name (a later guide of a name hides an earlier one).
class TShapeGuideList {
 public:
  void Add(IShapeGuide guide);
  bool TryGetByName(const std::u16string& name, IShapeGuide& guide) const;
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const IShapeGuide& GetItem(int32_t index) const { return items_.at(static_cast<size_t>(index)); }
  bool Equals(const TShapeGuideList& other) const;

 private:
  std::vector<IShapeGuide> items_;
  std::map<std::u16string, IShapeGuide> byName_;
};

struct TShapePoint {
  IShapeGuide X, Y;
  static TShapePoint Create(IShapeGuide x, IShapeGuide y) { return {std::move(x), std::move(y)}; }
  TShapePoint CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapePoint& other) const { return GuidesEqual(X, other.X) && GuidesEqual(Y, other.Y); }
};

enum class TShapeActionKind : int32_t {
  Close = 0,
  MoveTo = 1,
  LineTo = 2,
  ArcTo = 3,
  CubicBezierTo = 4,
  QuadBezierTo = 5
};

struct TShapeAction {
  TShapeActionKind Kind = TShapeActionKind::Close;
  // MoveTo, LineTo: one point; Bezier curves: their points.
  std::vector<TShapePoint> Points;
  // ArcTo: height radius, width radius, start angle, swing angle.
  IShapeGuide HeightRadius, WidthRadius, StartAngle, SwingAngle;
  TShapeAction CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapeAction& other) const;
};

enum class TPathFillMode : int32_t {
  Norm = 0,
  None = 1,
  Lighten = 2,
  LightenLess = 3,
  Darken = 4,
  DarkenLess = 5
};

struct TShapePath {
  bool ExtrusionOk = false;
  TPathFillMode Fill = TPathFillMode::Norm;
  bool Stroke = false;
  int32_t Width = 0, Height = 0;
  std::vector<TShapeAction> Actions;
  TShapePath CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapePath& other) const;
};

struct TShapeAdjustHandle {
  bool Polar = false;
  TShapePoint Position;
  // XY: gdRefX, gdRefY, minX, maxX, minY, maxY; polar: gdRefR, gdRefAng, minR, maxR, minAng, maxAng.
  IShapeGuide Guides[6];
  TShapeAdjustHandle CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapeAdjustHandle& other) const;
};

struct TShapeConnection {
  TShapePoint Position;
  IShapeGuide Angle;
  TShapeConnection CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapeConnection& other) const {
    return Position.Equals(other.Position) && GuidesEqual(Angle, other.Angle);
  }
};

struct TShapeTextRect {
  IShapeGuide Left, Top, Right, Bottom;
  TShapeTextRect CloneInto(TShapeGeom& target) const;
  bool Equals(const TShapeTextRect& other) const;
};

class TShapeGeom {
 public:
  explicit TShapeGeom(std::u16string name) : name_(std::move(name)) {}
  static IShapeGeom Create(std::u16string name) { return std::make_shared<TShapeGeom>(std::move(name)); }

  // The guide list, then the adjust values, then (with builtIns) the built-in guides.
  bool FindGuide(const std::u16string& name, bool builtIns, IShapeGuide& guide) const;
  IShapeGeom Clone() const { return CloneWithAdjustValues(adjustValues_); }
  // A deep copy in which adjust values of the given list replace those of the same name.
  IShapeGeom CloneWithAdjustValues(const TShapeGuideList& adjustValues) const;

  const std::u16string& GetName() const { return name_; }
  TShapeGuideList& GetAdjustValues() { return adjustValues_; }
  const TShapeGuideList& GetAdjustValues() const { return adjustValues_; }
  TShapeGuideList& GetGuides() { return guides_; }
  const TShapeGuideList& GetGuides() const { return guides_; }
  std::vector<TShapeAdjustHandle>& GetAdjustHandles() { return handles_; }
  const std::vector<TShapeAdjustHandle>& GetAdjustHandles() const { return handles_; }
  std::vector<TShapeConnection>& GetConnectionSites() { return connections_; }
  const std::vector<TShapeConnection>& GetConnectionSites() const { return connections_; }
  const TShapeTextRect* GetTextRect() const { return textRect_.get(); }
  void SetTextRect(std::unique_ptr<TShapeTextRect> rect) { textRect_ = std::move(rect); }
  std::vector<TShapePath>& GetPaths() { return paths_; }
  const std::vector<TShapePath>& GetPaths() const { return paths_; }
  // Equal lists, text rectangle and paths; names are not compared.
  bool Equals(const TShapeGeom& other) const;

 private:
  std::u16string name_;
  TShapeGuideList adjustValues_;
  TShapeGuideList guides_;
  std::vector<TShapeAdjustHandle> handles_;
  std::vector<TShapeConnection> connections_;
  std::unique_ptr<TShapeTextRect> textRect_;
  std::vector<TShapePath> paths_;
};

}  // namespace workbook
