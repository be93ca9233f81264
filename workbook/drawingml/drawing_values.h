// Small value types of the drawing model: lengths in EMU with their units, optional coordinates
// and colours, gradient stops with their comparer, and the names of drawing object types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/drawingml/drawing_color.h"

namespace workbook {

enum class TDrawingUnit : int32_t { Emu = 0, Cm = 1, Mm = 2, Inch = 3, Point = 4, Pc = 5, Pi = 6 };

// The suffix of a unit in the XML coordinate syntax ("cm", "mm", "in", "pt", "pc", "pi"; none for EMU).
std::u16string DrawingUnitSuffix(TDrawingUnit unit);

// A length in English Metric Units (914400 per inch, 360000 per centimetre, 12700 per point).
struct TDrawingCoordinate {
  int64_t Emu = 0;

  static TDrawingCoordinate Zero() { return TDrawingCoordinate{0}; }
  static TDrawingCoordinate FromEmu(int64_t emu) { return TDrawingCoordinate{emu}; }
  // Value times the unit's factor, rounded half to even; unit numbers outside 0..6 raise
  // TCoreError::InternalError, values that do not fit in 64 bits ERangeError.
  static TDrawingCoordinate UnitToEmu(double value, TDrawingUnit unit);
  static TDrawingCoordinate CmToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Cm); }
  static TDrawingCoordinate MmToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Mm); }
  static TDrawingCoordinate InchesToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Inch); }
  static TDrawingCoordinate PointsToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Point); }
  static TDrawingCoordinate PcToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Pc); }
  static TDrawingCoordinate PiToEmu(double v) { return UnitToEmu(v, TDrawingUnit::Pi); }
  // A length as the XML coordinate syntax writes it: a number followed by a unit suffix (cm, mm, in,
  // pt, pc, pi) in that unit, else a whole number of EMU; rtl::EConvertError for anything else.
  static TDrawingCoordinate Parse(std::u16string_view text);
  // Pixels at 96 per inch.
  static TDrawingCoordinate PixelsToEmu(double pixels);
  double ToPixels() const;

  // Exact equality and order; the hash agrees with both.
  bool Equals(const TDrawingCoordinate& o) const { return Emu == o.Emu; }
  bool operator==(const TDrawingCoordinate& o) const { return Emu == o.Emu; }
  int32_t CompareTo(const TDrawingCoordinate& o) const { return Emu < o.Emu ? -1 : (Emu > o.Emu ? 1 : 0); }
  size_t GetHashCode() const;
};

// Ordering of optional values: absent after present.
template <class T, class Compare>
int32_t CompareOptional(const std::optional<T>& a, const std::optional<T>& b, Compare compare) {
  if (!a.has_value()) return b.has_value() ? 1 : 0;
  if (!b.has_value()) return -1;
  return compare(*a, *b);
}

// Optional values whose absent value raises "Invalid operation, <name> has no value".
template <class T>
class TNullable {
 public:
  TNullable() = default;
  TNullable(const T& value) : value_(value) {}  // NOLINT: set from a value
  static TNullable Create(const T& value) { return TNullable(value); }
  static TNullable FromValue(const T& value) { return TNullable(value); }
  void Clear() { value_.reset(); }
  bool HasValue() const { return value_.has_value(); }
  const std::optional<T>& Optional() const { return value_; }
  T GetValueOrDefault(const T& fallback = T{}) const { return value_.value_or(fallback); }
  // The value; raises the plain exception naming the record when absent.
  const T& Value(const char* recordName) const;

 private:
  std::optional<T> value_;
};

[[noreturn]] void RaiseNoValue(const char* recordName);

template <class T>
const T& TNullable<T>::Value(const char* recordName) const {
  if (!value_) RaiseNoValue(recordName);
  return *value_;
}

// An optional value named for its errors: reading an absent one raises "Invalid operation, <Name> has no
// value". Two are equal when both hold equal values or neither holds one.
template <class T, const char* Name>
class TNamedNullable {
 public:
  TNamedNullable() = default;
  TNamedNullable(const T& value) : data_(value) {}  // NOLINT: set from a value
  static TNamedNullable FromValue(const T& value) { return TNamedNullable(value); }
  void Clear() { data_.Clear(); }
  bool HasValue() const { return data_.HasValue(); }
  const T& Value() const { return data_.Value(Name); }
  T ValueOr(const T& fallback) const { return data_.GetValueOrDefault(fallback); }
  bool Equals(const TNamedNullable& o) const { return data_.Optional() == o.data_.Optional(); }
  bool operator==(const TNamedNullable& o) const { return Equals(o); }

 private:
  TNullable<T> data_;
};

// A std::optional named for its errors: reading an absent value (value, * or ->) raises "Invalid
// operation, <Name> has no value" instead of the library's error or undefined behaviour. It is passed
// wherever a std::optional is taken and compares with optionals, values and nullopt as they do.
template <class T, const char* Name>
class TNamedOptional : public std::optional<T> {
  using Base = std::optional<T>;

 public:
  using Base::Base;
  TNamedOptional() = default;
  explicit TNamedOptional(const Base& o) : Base(o) {}
  TNamedOptional& operator=(const T& v) {
    Base::operator=(v);
    return *this;
  }
  TNamedOptional& operator=(const Base& o) {
    Base::operator=(o);
    return *this;
  }
  TNamedOptional& operator=(std::nullopt_t) {
    this->reset();
    return *this;
  }

  const T& value() const& { return Checked(); }
  T& value() & { return const_cast<T&>(Checked()); }
  T&& value() && { return std::move(const_cast<T&>(Checked())); }
  const T& operator*() const& { return Checked(); }
  T& operator*() & { return const_cast<T&>(Checked()); }
  T&& operator*() && { return std::move(const_cast<T&>(Checked())); }
  const T* operator->() const { return &Checked(); }
  T* operator->() { return &const_cast<T&>(Checked()); }

  friend bool operator==(const TNamedOptional& a, const TNamedOptional& b) {
    return static_cast<const Base&>(a) == static_cast<const Base&>(b);
  }
  friend bool operator==(const TNamedOptional& a, const Base& b) { return static_cast<const Base&>(a) == b; }
  friend bool operator==(const TNamedOptional& a, const T& b) {
    return a.has_value() && a.Base::operator*() == b;
  }
  friend bool operator==(const TNamedOptional& a, std::nullopt_t) { return !a.has_value(); }

 private:
  const T& Checked() const {
    if (!this->has_value()) RaiseNoValue(Name);
    return Base::operator*();
  }
};

struct NullableTDrawingCoordinate {
  TNullable<TDrawingCoordinate> Data;
  bool HasValue() const { return Data.HasValue(); }
  const TDrawingCoordinate& Value() const { return Data.Value("NullableTDrawingCoordinate"); }
  int32_t CompareTo(const NullableTDrawingCoordinate& o) const;
};

struct NullableTDrawingColor {
  TNullable<TDrawingColor> Data;
  static NullableTDrawingColor Create(const TDrawingColor& c) { return NullableTDrawingColor{c}; }
  bool HasValue() const { return Data.HasValue(); }
  const TDrawingColor& Value() const { return Data.Value("NullableTDrawingColor"); }
  bool Equals(const NullableTDrawingColor& o) const;
};

// A colour at a fraction 0..1 of the gradient length.
class TDrawingGradientStop {
 public:
  TDrawingGradientStop() = default;
  // Positions outside 0..1 raise TCoreError::ParameterOutOfRange naming "Position".
  static TDrawingGradientStop Create(double position, const TDrawingColor& color);
  void SetPosition(double position);
  double Position() const { return position_; }
  const TDrawingColor& Color() const { return color_; }

  // Position, then colour (positions at eight decimals).
  int32_t CompareTo(const TDrawingGradientStop& o) const;
  bool Equals(const TDrawingGradientStop& o) const { return CompareTo(o) == 0; }
  bool operator==(const TDrawingGradientStop& o) const { return Equals(o); }
  bool operator!=(const TDrawingGradientStop& o) const { return !Equals(o); }
  size_t GetHashCode() const;

 private:
  double position_ = 0;
  TDrawingColor color_;
};

struct TDrawingGradientStopComparer {
  int32_t Compare(const TDrawingGradientStop& a, const TDrawingGradientStop& b) const {
    return a.CompareTo(b);
  }
  bool Equals(const TDrawingGradientStop& a, const TDrawingGradientStop& b) const { return a.Equals(b); }
  size_t Hash(const TDrawingGradientStop& a) const { return a.GetHashCode(); }
};

// Stable merge sort of gradient stops (position, then colour); equal stops keep their order.
void SortGradientStops(std::vector<TDrawingGradientStop>& stops);

// Drawing object kinds, numbered as the object type of the BIFF8 OBJ record.
using TObjectType = int32_t;
// "Undefined", "Group", "Line", ...; the empty text for numbers without a name.
std::u16string ObjectTypeName(TObjectType type);

}  // namespace workbook
