// A Variant: the tagged value the data sets and engines pass around.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/rtl/datetime.h"

namespace rtl {

enum class VarType : uint8_t {
  Empty,
  Null,
  SmallInt,
  Integer,
  Int64,
  Byte,
  Single,
  Double,
  Currency,
  Date,
  String,
  Boolean
};

// Currency is a fixed-point number: an int64 holding the value times 10,000.
struct Currency {
  int64_t scaled = 0;
  double ToDouble() const { return static_cast<double>(scaled) / 10000.0; }
  static Currency FromDouble(double v);
  bool operator==(const Currency&) const = default;
};

class Variant {
 public:
  Variant() = default;  // Empty
  static Variant Null();
  static Variant FromSmallInt(int16_t v);
  static Variant FromInteger(int32_t v);
  static Variant FromInt64(int64_t v);
  static Variant FromByte(uint8_t v);
  static Variant FromSingle(float v);
  static Variant FromDouble(double v);
  static Variant FromCurrency(Currency v);
  static Variant FromDate(TDateTime v);
  static Variant FromString(std::u16string v);
  static Variant FromBoolean(bool v);

  VarType Type() const { return type_; }
  bool IsEmpty() const { return type_ == VarType::Empty; }
  bool IsNull() const { return type_ == VarType::Null; }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }

  // Conversions in the platform's manner; impossible ones throw EConvertError.
  int64_t AsInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDate() const;
  Currency AsCurrency() const;
  std::u16string AsString() const;  // same as VarToStr

  bool operator==(const Variant& other) const;

 private:
  VarType type_ = VarType::Empty;
  std::variant<std::monostate, int64_t, double, bool, Currency, std::u16string> value_;
};

// Empty and Null give "".
std::u16string VarToStr(const Variant& v);

}  // namespace rtl
