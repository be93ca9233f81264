/*
 * Computes shape guides from small formulas, and copies and compares whole geometries built from
 * them. A guide asks its formula for a value, the formula asks its argument guides, and the
 * recursion ends at literals, unknown formulas or the built-in quantities of the rectangle. The
 * rectangle, depth and pass stamp travel down unchanged except for the depth, which grows by one
 * per formula. Each guide caches its last value under the stamp, so a new rectangle needs a new
 * stamp. Copying rebinds guides by name to those already in the target, so the target's lists must
 * be filled before the parts that refer to them.
 */
#include "workbook/drawingml/shape_geometry.h"

#include <atomic>
#include <cmath>

#include "workbook/foundations/messages.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/xml/more_name_tags.h"

namespace workbook {

namespace {

constexpr double kPiRadians = 3.141592653589793;

double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
// Tests the divisor first and the quotient afterwards, because a product that has already
// overflowed stays infinite after the division and must also become 0.
double Divide(double a, double b) { return b == 0 ? 0.0 : Finite(a / b); }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Searched by Op, so the row order is free here, unlike the word list in FindShapeOperator. Args
// must agree with the arguments that TShapeArgFormula::GetValue reads.
const struct {
  TShapeOperator Op;
  const char16_t* Text;
  int32_t Args;
} kOperators[] = {{TShapeOperator::MulDiv, u"*/", 3},      {TShapeOperator::AddSub, u"+-", 3},
                  {TShapeOperator::AddDiv, u"+/", 3},      {TShapeOperator::IfElse, u"?:", 3},
                  {TShapeOperator::Abs, u"abs", 1},        {TShapeOperator::ArcTan, u"at2", 2},
                  {TShapeOperator::CosArcTan, u"cat2", 3}, {TShapeOperator::Cos, u"cos", 2},
                  {TShapeOperator::Max, u"max", 2},        {TShapeOperator::Min, u"min", 2},
                  {TShapeOperator::Mod, u"mod", 3},        {TShapeOperator::Pin, u"pin", 3},
                  {TShapeOperator::SinArcTan, u"sat2", 3}, {TShapeOperator::Sin, u"sin", 2},
                  {TShapeOperator::Sqrt, u"sqrt", 1},      {TShapeOperator::Tan, u"tan", 2}};

// Indexed by the numeric value of TShapePresetGuideKind, so the order must match that enum.
// BuiltInGuideName drops the first three characters, so each entry needs a prefix of that length.
const char16_t* const kKindNames[] = {u"Pr_cd", u"Pr_b",  u"Pr_h",   u"Pr_hc", u"Pr_hd", u"Pr_l", u"Pr_ls",
                                      u"Pr_r",  u"Pr_ss", u"Pr_ssd", u"Pr_t",  u"Pr_vc", u"Pr_w", u"Pr_wd"};

// The shared built-in guides, by name.
const std::map<std::u16string, IShapeGuide>& BuiltIns() {
  // Built once, on first use, and then shared by all callers. The count 14 must follow the enum
  // and kKindNames, also in PresetGuideKindName and FindBuiltInGuide.
  static const std::map<std::u16string, IShapeGuide> builtIns = [] {
    std::map<std::u16string, IShapeGuide> m;
    for (int32_t k = 0; k < 14; ++k)
      m[BuiltInGuideName(k)] = TShapeGuide::Create(
          BuiltInGuideName(k),
          std::make_unique<TShapePresetFormula>(static_cast<TShapePresetGuideKind>(k), 1, 1));
    return m;
  }();
  return builtIns;
}

template <typename T>
bool ListsEqual(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!a[i].Equals(b[i])) return false;
  return true;
}

// A null guide stays null in the copy, so optional parts such as the limits of an adjust handle
// remain absent.
IShapeGuide CloneGuide(const IShapeGuide& g, TShapeGeom& target) {
  return g ? g->CloneInto(target) : nullptr;
}

}  // namespace

TGeomStamp TGeomStamp::New() {
  // The atomic increment gives concurrent callers different stamps. The fixed non-zero Hi keeps a
  // stamp from equalling the default one of a guide that has not been evaluated yet.
  static std::atomic<uint64_t> counter{0};
  TGeomStamp s;
  s.Hi = 0x5348415045ull;  // never all zero
  s.Lo = ++counter;
  return s;
}

// A quarter turn, pi/2, becomes 90 * 60000 = 5400000; AngleToRadians reverses this.
double RadiansToAngle(double r) { return ((r * 180) / kPiRadians) * 60000; }
double AngleToRadians(double a) { return ((a / 180) * kPiRadians) / 60000; }

// ---- formulas

double TShapeFormula::Evaluate(int32_t depth, const TDrawingRelativeRect& rect,
                               const TGeomStamp& stamp) const {
  // This is what ends a cycle of guides. The depth rises by one for each formula entered, and the
  // arguments receive the raised depth.
  if (depth > MaxDepth) return 0;
  return Finite(GetValue(depth + 1, rect, stamp));
}

std::u16string ShapeOperatorText(TShapeOperator op) {
  for (const auto& e : kOperators)
    if (e.Op == op) return e.Text;
  return {};
}

int32_t ShapeOperatorArgCount(TShapeOperator op) {
  for (const auto& e : kOperators)
    if (e.Op == op) return e.Args;
  return 0;
}

// The position of the word in kWords is cast straight to the enum, so both orders must stay the
// same. When the text is not found, op is left as it was.
bool FindShapeOperator(const std::u16string& text, TShapeOperator& op) {
  namespace T = TXlsxTag;
  // The operators' words in the order of TShapeOperator.
  static const TWordValues kWords{
      T::fmla_MulDiv, T::fmla_AddSub, T::fmla_AddDiv, T::fmla_IfElse, T::abs,  T::at2, T::cat2, T::cos,
      T::max,         T::min,         T::mod,         T::pin,         T::sat2, T::sin, T::sqrt, T::tan};
  const int32_t i = kWords.Value(text, -1);
  if (i < 0) return false;
  op = static_cast<TShapeOperator>(i);
  return true;
}

double TShapeArgFormula::GetValue(int32_t depth, const TDrawingRelativeRect& rect,
                                  const TGeomStamp& stamp) const {
  // A missing or null argument counts as 0, so a formula with too few arguments still evaluates.
  const auto arg = [&](size_t i) {
    return i < args_.size() && args_[i] ? args_[i]->Evaluate(depth, rect, stamp) : 0.0;
  };
  switch (op_) {
    case TShapeOperator::IfElse:
      // Evaluates the condition and the chosen branch but not the other one. A condition of
      // exactly 0 takes the third argument.
      return arg(0) > 0 ? arg(1) : arg(2);
    case TShapeOperator::Abs:
      return std::fabs(arg(0));
    case TShapeOperator::Sqrt: {
      const double x = arg(0);
      return x < 0 ? 0.0 : std::sqrt(x);
    }
    default:
      break;
  }
  // The remaining operators use at least two arguments, so x and y are evaluated up front, and z
  // when a third argument is present.
  const double x = arg(0), y = arg(1), z = args_.size() > 2 ? arg(2) : 0.0;
  switch (op_) {
    case TShapeOperator::MulDiv:
      return Divide(x * y, z);
    case TShapeOperator::AddSub:
      return (x + y) - z;
    case TShapeOperator::AddDiv:
      return Divide(x + y, z);
    case TShapeOperator::ArcTan:
      // The first argument is the horizontal part and the second the vertical one: for 0 and 1 the
      // result is a quarter turn, 5400000.
      return RadiansToAngle(std::atan2(y, x));
    case TShapeOperator::CosArcTan:
      // Scales x by the cosine of the direction (y, z): for 10, 3, 4 this is 10 * 3/5 = 6, and
      // SinArcTan gives 10 * 4/5 = 8.
      return x * std::cos(std::atan2(z, y));
    case TShapeOperator::Cos:
      return x * std::cos(AngleToRadians(y));
    case TShapeOperator::Max:
      return x > y ? x : y;
    case TShapeOperator::Min:
      return x < y ? x : y;
    case TShapeOperator::Mod:
      // The length of a three-part vector: 3, 4, 0 gives 5.
      return std::sqrt(std::pow(x, 2) + std::pow(y, 2) + std::pow(z, 2));
    case TShapeOperator::Pin:
      // The lower bound is tested first, so it wins if the bounds cross. For 0, 150, 100 the value
      // 150 is cut to 100.
      return x > y ? x : (y > z ? z : y);
    case TShapeOperator::SinArcTan:
      return x * std::sin(std::atan2(z, y));
    case TShapeOperator::Sin:
      return x * std::sin(AngleToRadians(y));
    case TShapeOperator::Tan:
      return Finite(x * std::tan(AngleToRadians(y)));
    default:
      return 0;
  }
}

std::u16string TShapeArgFormula::ToText() const {
  std::u16string s;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (i) s += u' ';
    // A null argument writes nothing but keeps its separating blank.
    if (args_[i]) s += args_[i]->GetText();
  }
  return s;
}

// Arguments are bound by name to guides already in the target, and otherwise copied, so the new
// formula does not share argument guides with this one.
std::unique_ptr<TShapeFormula> TShapeArgFormula::Clone(TShapeGeom& target) const {
  std::vector<IShapeGuide> args;
  for (const IShapeGuide& a : args_) args.push_back(CloneGuide(a, target));
  return std::make_unique<TShapeArgFormula>(op_, std::move(args));
}

bool TShapeArgFormula::Equals(const TShapeFormula& other) const {
  const auto* o = dynamic_cast<const TShapeArgFormula*>(&other);
  if (!o || o->args_.size() != args_.size()) return false;
  for (size_t i = 0; i < args_.size(); ++i)
    if (!GuidesEqual(args_[i], o->args_[i])) return false;
  return true;
}

std::u16string TShapeVal::ToText() const { return DoubleToStrCulture(value_, 0); }

bool TShapeVal::Equals(const TShapeFormula& other) const {
  const auto* o = dynamic_cast<const TShapeVal*>(&other);
  return o && o->value_ == value_;
}

bool TShapeUndefFormula::Equals(const TShapeFormula& other) const {
  const auto* o = dynamic_cast<const TShapeUndefFormula*>(&other);
  return o && o->text_ == text_;
}

// Positions are relative to the rectangle's own corner: left and top are 0, right is the width and
// bottom the height. GetXPoints and GetYPoints add the corner later.
double TShapePresetFormula::GetValue(int32_t, const TDrawingRelativeRect& rect, const TGeomStamp&) const {
  const double w = rect.Width(), h = rect.Height();
  double base = 0;
  switch (kind_) {
    case TShapePresetGuideKind::Cd:
      base = 21600000;
      break;
    case TShapePresetGuideKind::B:
    case TShapePresetGuideKind::H:
    case TShapePresetGuideKind::Hd:
      base = h;
      break;
    case TShapePresetGuideKind::Hc:
      base = w / 2;
      break;
    case TShapePresetGuideKind::Vc:
      base = h / 2;
      break;
    case TShapePresetGuideKind::L:
    case TShapePresetGuideKind::T:
      base = 0;
      break;
    case TShapePresetGuideKind::Ls:
      base = w > h ? w : h;
      break;
    case TShapePresetGuideKind::Ss:
    case TShapePresetGuideKind::Ssd:
      base = w < h ? w : h;
      break;
    case TShapePresetGuideKind::R:
    case TShapePresetGuideKind::W:
    case TShapePresetGuideKind::Wd:
      base = w;
      break;
  }
  // "3cd4" gives 21600000 * 3 / 4 = 16200000, three quarters of a turn, and "hd2" gives half the
  // height. A divisor of 0 gives 0.
  return Divide(base * multiplier_, divisor_);
}

std::u16string TShapePresetFormula::GetName() const { RaiseCoreError(TCoreError::InternalError); }
std::u16string TShapePresetFormula::ToText() const { RaiseCoreError(TCoreError::InternalError); }

bool TShapePresetFormula::Equals(const TShapeFormula& other) const {
  const auto* o = dynamic_cast<const TShapePresetFormula*>(&other);
  return o && o->kind_ == kind_ && o->multiplier_ == multiplier_ && o->divisor_ == divisor_;
}

std::u16string PresetGuideKindName(int32_t kind) { return kind >= 0 && kind < 14 ? kKindNames[kind] : u""; }

std::u16string BuiltInGuideName(int32_t kind) {
  const std::u16string n = PresetGuideKindName(kind);
  return n.size() > 3 ? n.substr(3) : std::u16string();
}

// Scans digits from both ends and takes what lies between as the base. In "3cd4" the front scan
// stops at index 1 and the back scan at index 2, which leaves "cd". The outputs are reset first,
// so a name without a base returns an empty one with both factors 1.
void SplitBuiltInGuideName(const std::u16string& name, std::u16string& baseName, double& multiplier,
                           double& divisor) {
  multiplier = 1;
  divisor = 1;
  baseName.clear();
  size_t i = 0;
  if (!name.empty() && (name[0] == u'-' || name[0] == u'+')) i = 1;
  while (i < name.size() && IsDigit(name[i])) ++i;
  if (i == name.size()) return;
  std::ptrdiff_t j = static_cast<std::ptrdiff_t>(name.size()) - 1;
  while (j >= 0 && IsDigit(name[static_cast<size_t>(j)])) --j;
  if (j < static_cast<std::ptrdiff_t>(i)) return;
  const size_t uj = static_cast<size_t>(j);
  if (i > 0) multiplier = StrToIntCulture(name.substr(0, i));
  if (uj < name.size() - 1) divisor = StrToIntCulture(name.substr(uj + 1));
  baseName = name.substr(i, uj - i + 1);
}

// An empty base is not among the built-in names, so a purely numeric name returns false here.
bool FindBuiltInGuide(const std::u16string& name, IShapeGuide& guide) {
  std::u16string base;
  double multiplier = 1, divisor = 1;
  SplitBuiltInGuideName(name, base, multiplier, divisor);
  const auto& builtIns = BuiltIns();
  auto it = builtIns.find(base);
  if (it == builtIns.end()) return false;
  if (multiplier == 1 && divisor == 1) {
    guide = it->second;
    return true;
  }
  // The shared guide does not expose its kind, so the kind is found again by name. The match
  // exists because the map was filled from the same names.
  int32_t kind = 0;
  for (int32_t k = 0; k < 14; ++k)
    if (BuiltInGuideName(k) == base) kind = k;
  // Keeps the whole name, such as "wd2", so that GetText writes the reference back unchanged. Each
  // call makes a new guide with its own cache.
  guide = TShapeGuide::Create(name, std::make_unique<TShapePresetFormula>(
                                        static_cast<TShapePresetGuideKind>(kind), multiplier, divisor));
  return true;
}

// ---- guides

double TShapeGuide::Evaluate(int32_t depth, const TDrawingRelativeRect& rect, const TGeomStamp& stamp) {
  // The rectangle is not part of the cache key. Reusing a stamp with another rectangle would
  // return values computed for the earlier one.
  if (stamp == stamp_) return cached_;
  // The stamp is stored after the formula returns, so a guide reached again inside its own formula
  // is not answered by the cache during descent; the depth limit ends that recursion.
  const double v = formula_ ? formula_->Evaluate(depth, rect, stamp) : 0.0;
  cached_ = v;
  stamp_ = stamp;
  return v;
}

// With a path size of 100 and a target of 2540000 EMU, the value 50 becomes 1270000 EMU, which is
// 100 points. A path size of 0 means no scaling, which also avoids the division.
double TShapeGuide::GetLengthPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp,
                                    double pathSize, double targetSize) {
  double v = Evaluate(0, rect, stamp);
  if (pathSize != 0) v = targetSize * v / pathSize;
  return v / 12700;
}

double TShapeGuide::GetXPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp, double pathWidth) {
  double v = Evaluate(0, rect, stamp);
  if (pathWidth != 0) v = rect.Width() * v / pathWidth;
  // The corner is added after scaling because Left is already in EMU and not in path units.
  return (rect.Left + v) / 12700;
}

double TShapeGuide::GetYPoints(const TDrawingRelativeRect& rect, const TGeomStamp& stamp, double pathHeight) {
  double v = Evaluate(0, rect, stamp);
  if (pathHeight != 0) v = rect.Height() * v / pathHeight;
  return (rect.Top + v) / 12700;
}

std::u16string TShapeGuide::GetText() const {
  if (!name_.empty()) return name_;
  // Evaluates the formula directly, which leaves this guide's own cache alone. The fresh stamp
  // keeps argument guides from answering with values cached for a real rectangle.
  const double v = formula_ ? formula_->Evaluate(0, TDrawingRelativeRect{}, TGeomStamp::New()) : 0.0;
  return DoubleToStrCulture(v, 0);
}

IShapeGuide TShapeGuide::CloneInto(TShapeGeom& target) const {
  IShapeGuide found;
  // Built-ins are excluded from the search, so a built-in guide is copied unless the target
  // defines a guide of that name itself.
  if (!name_.empty() && target.FindGuide(name_, false, found)) return found;
  return Create(name_, formula_ ? formula_->Clone(target) : nullptr);
}

std::u16string TShapeGuide::ToString() const {
  std::u16string f;
  // GetFormulaText raises a core error for a built-in guide's formula, so the catch supplies a
  // placeholder and the text can still be produced.
  try {
    f = formula_ ? formula_->GetFormulaText() : u"";
  } catch (const std::exception&) {
    f = u"built-in";
  }
  return u"[" + name_ + u": (" + f + u")] ";
}

// The pointer test comes before the formulas and spares walking the argument trees of a shared
// guide.
bool GuidesEqual(const IShapeGuide& a, const IShapeGuide& b) {
  if (!a || !b) return !a && !b;
  if (a == b) return true;
  if (a->GetName() != b->GetName()) return false;
  return a->GetFormula().Equals(b->GetFormula());
}

// Null and unnamed guides keep their place in the order but cannot be found by name. The index is
// filled first because the move below empties the pointer.
void TShapeGuideList::Add(IShapeGuide guide) {
  if (guide && !guide->GetName().empty()) byName_[guide->GetName()] = guide;
  items_.push_back(std::move(guide));
}

bool TShapeGuideList::TryGetByName(const std::u16string& name, IShapeGuide& guide) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return false;
  guide = it->second;
  return true;
}

bool TShapeGuideList::Equals(const TShapeGuideList& other) const {
  if (items_.size() != other.items_.size()) return false;
  for (size_t i = 0; i < items_.size(); ++i)
    if (!GuidesEqual(items_[i], other.items_[i])) return false;
  return true;
}

TShapePoint TShapePoint::CloneInto(TShapeGeom& target) const {
  return {CloneGuide(X, target), CloneGuide(Y, target)};
}

TShapeAction TShapeAction::CloneInto(TShapeGeom& target) const {
  TShapeAction a;
  a.Kind = Kind;
  for (const TShapePoint& p : Points) a.Points.push_back(p.CloneInto(target));
  a.HeightRadius = CloneGuide(HeightRadius, target);
  a.WidthRadius = CloneGuide(WidthRadius, target);
  a.StartAngle = CloneGuide(StartAngle, target);
  a.SwingAngle = CloneGuide(SwingAngle, target);
  return a;
}

// An arc is compared by its radii and angles and its Points are ignored; for the other kinds it is
// the reverse.
bool TShapeAction::Equals(const TShapeAction& other) const {
  if (Kind != other.Kind) return false;
  if (Kind == TShapeActionKind::ArcTo)
    return GuidesEqual(HeightRadius, other.HeightRadius) && GuidesEqual(WidthRadius, other.WidthRadius) &&
           GuidesEqual(StartAngle, other.StartAngle) && GuidesEqual(SwingAngle, other.SwingAngle);
  return ListsEqual(Points, other.Points);
}

TShapePath TShapePath::CloneInto(TShapeGeom& target) const {
  TShapePath p;
  p.ExtrusionOk = ExtrusionOk;
  p.Fill = Fill;
  p.Stroke = Stroke;
  p.Width = Width;
  p.Height = Height;
  for (const TShapeAction& a : Actions) p.Actions.push_back(a.CloneInto(target));
  return p;
}

bool TShapePath::Equals(const TShapePath& other) const {
  return ExtrusionOk == other.ExtrusionOk && Fill == other.Fill && Stroke == other.Stroke &&
         Width == other.Width && Height == other.Height && ListsEqual(Actions, other.Actions);
}

TShapeAdjustHandle TShapeAdjustHandle::CloneInto(TShapeGeom& target) const {
  TShapeAdjustHandle h;
  h.Polar = Polar;
  h.Position = Position.CloneInto(target);
  for (int i = 0; i < 6; ++i) h.Guides[i] = CloneGuide(Guides[i], target);
  return h;
}

bool TShapeAdjustHandle::Equals(const TShapeAdjustHandle& other) const {
  if (Polar != other.Polar || !Position.Equals(other.Position)) return false;
  for (int i = 0; i < 6; ++i)
    if (!GuidesEqual(Guides[i], other.Guides[i])) return false;
  return true;
}

TShapeConnection TShapeConnection::CloneInto(TShapeGeom& target) const {
  return {Position.CloneInto(target), CloneGuide(Angle, target)};
}

TShapeTextRect TShapeTextRect::CloneInto(TShapeGeom& target) const {
  return {CloneGuide(Left, target), CloneGuide(Top, target), CloneGuide(Right, target),
          CloneGuide(Bottom, target)};
}

bool TShapeTextRect::Equals(const TShapeTextRect& other) const {
  return GuidesEqual(Left, other.Left) && GuidesEqual(Top, other.Top) && GuidesEqual(Right, other.Right) &&
         GuidesEqual(Bottom, other.Bottom);
}

// ---- the geometry

bool TShapeGeom::FindGuide(const std::u16string& name, bool builtIns, IShapeGuide& guide) const {
  if (guides_.TryGetByName(name, guide)) return true;
  if (adjustValues_.TryGetByName(name, guide)) return true;
  return builtIns && FindBuiltInGuide(name, guide);
}

IShapeGeom TShapeGeom::CloneWithAdjustValues(const TShapeGuideList& adjustValues) const {
  IShapeGeom g = Create(name_);
  // Clone passes this geometry's own list, for which searching replacements would be pointless.
  const bool own = &adjustValues == &adjustValues_;
  for (int32_t i = 0; i < adjustValues_.Count(); ++i) {
    IShapeGuide chosen = adjustValues_.GetItem(i);
    // Replacements are matched by name, and the first match in the given list wins. Given values
    // whose name this geometry lacks are dropped, and the order and count of its own list are
    // kept.
    if (!own && chosen && !chosen->GetName().empty()) {
      for (int32_t k = 0; k < adjustValues.Count(); ++k) {
        const IShapeGuide& given = adjustValues.GetItem(k);
        if (given && given->GetName() == chosen->GetName()) {
          chosen = given;
          break;
        }
      }
    }
    g->adjustValues_.Add(CloneGuide(chosen, *g));
  }
  // The order matters: guides find the adjust values already in the copy, and the handles,
  // connections, text rectangle and paths then find both. Cloning a user earlier would give it a
  // private guide that the lists of the copy do not hold.
  for (int32_t i = 0; i < guides_.Count(); ++i) g->guides_.Add(CloneGuide(guides_.GetItem(i), *g));
  for (const TShapeAdjustHandle& h : handles_) g->handles_.push_back(h.CloneInto(*g));
  for (const TShapeConnection& c : connections_) g->connections_.push_back(c.CloneInto(*g));
  if (textRect_) g->textRect_ = std::make_unique<TShapeTextRect>(textRect_->CloneInto(*g));
  for (const TShapePath& p : paths_) g->paths_.push_back(p.CloneInto(*g));
  return g;
}

bool TShapeGeom::Equals(const TShapeGeom& other) const {
  if (!adjustValues_.Equals(other.adjustValues_) || !guides_.Equals(other.guides_)) return false;
  if (!ListsEqual(handles_, other.handles_) || !ListsEqual(connections_, other.connections_)) return false;
  // Rules out a rectangle on one side alone, so the dereference of the other one below is valid.
  if ((textRect_ == nullptr) != (other.textRect_ == nullptr)) return false;
  if (textRect_ && !textRect_->Equals(*other.textRect_)) return false;
  return ListsEqual(paths_, other.paths_);
}

}  // namespace workbook
