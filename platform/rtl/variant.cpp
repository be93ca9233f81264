/*
 * Holds one value of a run-time type and converts it on request. The factories set the tag type_
 * together with value_, and the As methods pick the std::get alternative by that tag, so the two
 * must stay in step. The integer types share int64_t, while Single, Double and Date share double.
 * Empty converts to zero, False or empty text; Null throws in every conversion except AsString.
 * Text goes through the TryStrTo functions, and text they cannot read raises EConvertError.
 */
#include "platform/rtl/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/convert.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/unicode.h"

namespace rtl {

namespace {

const char* TypeName(VarType t) {
  switch (t) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::SmallInt:
      return "Smallint";
    case VarType::Integer:
      return "Integer";
    case VarType::Int64:
      return "Int64";
    case VarType::Byte:
      return "Byte";
    case VarType::Single:
      return "Single";
    case VarType::Double:
      return "Double";
    case VarType::Currency:
      return "Currency";
    case VarType::Date:
      return "Date";
    case VarType::String:
      return "String";
    case VarType::Boolean:
      return "Boolean";
  }
  return "?";
}

// Being noreturn, it can stand as the last statement of a case without falling into the next one,
// so it must keep throwing.
[[noreturn]] void CannotConvert(VarType from, const char* to) {
  throw EConvertError(std::string("Could not convert variant of type (") + TypeName(from) + ") into type (" +
                      to + ")");
}

// These are the types whose factories store an int64_t. AsBoolean, AsCurrency and operator== call
// std::get<int64_t> on the strength of this test, so a type added here must be stored the same
// way.
bool IsIntegral(VarType t) {
  return t == VarType::SmallInt || t == VarType::Integer || t == VarType::Int64 || t == VarType::Byte;
}

// Rounds to the nearest integer, halves to even, as the platform's Round does.
int64_t RoundToInt64(double v, VarType from) {
  // The bound is 2^63, the first double too large for int64_t; casting such a value, an infinity
  // or a NaN would be undefined. Because of fabs, -2^63 is refused too.
  if (!std::isfinite(v) || std::fabs(v) >= 9.2233720368547758e18) CannotConvert(from, "Int64");
  // nearbyint follows the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5
  // gives 4.
  return static_cast<int64_t>(std::nearbyint(v));
}

std::u16string SingleToStr(double v) {
  // A single shows the digits it holds, not those of its widening to a double.
  char buf[64];
  // The float overload writes the shortest digits that give the same float back. For 0.1f that is
  // "0.1", where the widened double would show as 0.10000000149011612.
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(v));
  // from_chars leaves its target alone when it fails, so v remains as the fallback.
  double d = v;
  std::from_chars(buf, r.ptr, d);  // not strtod: the C library's locale may not use "."
  return FloatToStr(d);
}

}  // namespace

// Keeps four decimals as a scaled integer: 1.23456 becomes 12345.6, rounds to 12346 and stands for
// 1.2346. The range is checked after scaling, since the product is what has to fit.
Currency Currency::FromDouble(double v) {
  const double s = v * 10000.0;
  if (!std::isfinite(s) || std::fabs(s) >= 9.2233720368547758e18)
    throw EConvertError("Floating point value out of the range of Currency");
  return Currency{static_cast<int64_t>(std::nearbyint(s))};
}

// The tag alone makes a Null; value_ keeps its default and is not read for this type.
Variant Variant::Null() {
  Variant v;
  v.type_ = VarType::Null;
  return v;
}
// The value is widened to int64_t, and only the tag still tells that it came from a small type.
Variant Variant::FromSmallInt(int16_t x) {
  Variant v;
  v.type_ = VarType::SmallInt;
  v.value_ = static_cast<int64_t>(x);
  return v;
}
Variant Variant::FromInteger(int32_t x) {
  Variant v;
  v.type_ = VarType::Integer;
  v.value_ = static_cast<int64_t>(x);
  return v;
}
Variant Variant::FromInt64(int64_t x) {
  Variant v;
  v.type_ = VarType::Int64;
  v.value_ = x;
  return v;
}
Variant Variant::FromByte(uint8_t x) {
  Variant v;
  v.type_ = VarType::Byte;
  v.value_ = static_cast<int64_t>(x);
  return v;
}
// Widening a float is exact, so SingleToStr can cast back to the same float later.
Variant Variant::FromSingle(float x) {
  Variant v;
  v.type_ = VarType::Single;
  v.value_ = static_cast<double>(x);
  return v;
}
Variant Variant::FromDouble(double x) {
  Variant v;
  v.type_ = VarType::Double;
  v.value_ = x;
  return v;
}
Variant Variant::FromCurrency(Currency x) {
  Variant v;
  v.type_ = VarType::Currency;
  v.value_ = x;
  return v;
}
// Stored like a Double; the tag is what makes AsString write a date instead of a number.
Variant Variant::FromDate(TDateTime x) {
  Variant v;
  v.type_ = VarType::Date;
  v.value_ = x;
  return v;
}
Variant Variant::FromString(std::u16string x) {
  Variant v;
  v.type_ = VarType::String;
  v.value_ = std::move(x);
  return v;
}
Variant Variant::FromBoolean(bool x) {
  Variant v;
  v.type_ = VarType::Boolean;
  v.value_ = x;
  return v;
}

int64_t Variant::AsInt64() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      CannotConvert(type_, "Int64");
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Byte:
      return std::get<int64_t>(value_);
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
      return RoundToInt64(std::get<double>(value_), type_);
    case VarType::Currency: {
      // Halves to even, like Round on the decimal value.
      const int64_t s = std::get<Currency>(value_).scaled;
      // Division truncates toward zero, so r carries the sign of s and each direction needs its
      // own test. 25000 (2.5) gives q = 2, which is even and stays; 35000 gives 4 and -35000 gives
      // -4.
      int64_t q = s / 10000, r = s % 10000;
      if (r > 5000 || (r == 5000 && (q & 1))) ++q;
      if (r < -5000 || (r == -5000 && (q & 1))) --q;
      return q;
    }
    case VarType::Boolean:
      // True is -1 as a number, not 1; AsDouble does the same, and comparisons with numbers depend
      // on it.
      return std::get<bool>(value_) ? -1 : 0;
    case VarType::String: {
      const auto& s = std::get<std::u16string>(value_);
      int64_t i;
      // The integer reading comes first because a double holds whole numbers exactly only up to
      // 2^53. Other numeric text is rounded by the float path.
      if (TryStrToInt(s, i)) return i;
      double d;
      if (TryStrToFloat(s, d)) return RoundToInt64(d, type_);
      throw EConvertError("Could not convert variant of type (String) into type (Int64): '" + Utf16ToUtf8(s) +
                          "'");
    }
  }
  return 0;
}

double Variant::AsDouble() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Null:
      CannotConvert(type_, "Double");
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Byte:
      // Integers beyond 2^53 may lose their low digits here, which is why operator== and
      // AsCurrency handle integers without this method.
      return static_cast<double>(std::get<int64_t>(value_));
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
      return std::get<double>(value_);
    case VarType::Currency:
      return std::get<Currency>(value_).ToDouble();
    case VarType::Boolean:
      return std::get<bool>(value_) ? -1.0 : 0.0;
    case VarType::String: {
      const auto& s = std::get<std::u16string>(value_);
      double d;
      if (TryStrToFloat(s, d)) return d;
      throw EConvertError("Could not convert variant of type (String) into type (Double): '" +
                          Utf16ToUtf8(s) + "'");
    }
  }
  return 0;
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case VarType::Empty:
      return false;
    case VarType::Null:
      CannotConvert(type_, "Boolean");
    case VarType::Boolean:
      return std::get<bool>(value_);
    case VarType::String: {
      const auto& s = std::get<std::u16string>(value_);
      // The two words are matched in any ASCII case; other text must read as a number, where zero
      // is False and anything else True.
      if (SameTextAscii(s, u"True")) return true;
      if (SameTextAscii(s, u"False")) return false;
      double d;
      if (TryStrToFloat(s, d)) return d != 0;
      throw EConvertError("Could not convert variant of type (String) into type (Boolean): '" +
                          Utf16ToUtf8(s) + "'");
    }
    case VarType::Currency:
      return std::get<Currency>(value_).scaled != 0;
    default:
      if (IsIntegral(type_)) return std::get<int64_t>(value_) != 0;
      // Single, Double and Date are left at this point, all held as double.
      return std::get<double>(value_) != 0;
  }
}

TDateTime Variant::AsDate() const {
  switch (type_) {
    case VarType::String: {
      const auto& s = std::get<std::u16string>(value_);
      TDateTime d;
      // The date reading has priority; text that is only a number is taken as the date value
      // itself.
      if (TryStrToDateTime(s, d)) return d;
      double f;
      if (TryStrToFloat(s, f)) return f;
      throw EConvertError("Could not convert variant of type (String) into type (Date): '" + Utf16ToUtf8(s) +
                          "'");
    }
    case VarType::Null:
      // AsDouble would throw as well, but its message would name Double as the target.
      CannotConvert(type_, "Date");
    default:
      return AsDouble();
  }
}

Currency Variant::AsCurrency() const {
  switch (type_) {
    case VarType::Currency:
      return std::get<Currency>(value_);
    case VarType::Null:
      CannotConvert(type_, "Currency");
    default:
      if (IsIntegral(type_)) {
        const int64_t v = std::get<int64_t>(value_);
        // Checked before multiplying, because signed overflow is undefined. The largest whole
        // number accepted is 922337203685477. Scaling in int64_t also keeps digits that a double
        // product could round away.
        if (v > INT64_MAX / 10000 || v < INT64_MIN / 10000)
          throw EConvertError("Integer value out of the range of Currency");
        return Currency{v * 10000};
      }
      // Empty gives 0 and True gives -1 through AsDouble; text takes this way too and is rounded
      // to four decimals.
      return Currency::FromDouble(AsDouble());
  }
}

std::u16string Variant::AsString() const {
  switch (type_) {
    case VarType::Empty:
    case VarType::Null:
      // Null gives empty text instead of throwing, so the string form does not tell Null, Empty
      // and an empty string apart.
      return u"";
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Byte:
      return IntToStr(std::get<int64_t>(value_));
    case VarType::Single:
      return SingleToStr(std::get<double>(value_));
    case VarType::Double:
      return FloatToStr(std::get<double>(value_));
    case VarType::Date:
      return DateTimeToStr(std::get<double>(value_));
    case VarType::Currency: {
      // Up to four decimals, without trailing zeros.
      const int64_t s = std::get<Currency>(value_).scaled;
      // Negated as unsigned because the positive counterpart of INT64_MIN does not fit int64_t.
      const uint64_t a = s < 0 ? 0 - static_cast<uint64_t>(s) : static_cast<uint64_t>(s);
      // The sign is written on its own, since for -0.5 the whole part is 0 and would lose it.
      std::u16string out = s < 0 ? u"-" : u"";
      out += IntToStr(static_cast<int64_t>(a / 10000));
      uint64_t frac = a % 10000;
      if (frac) {
        std::string f = std::to_string(frac);
        // The padding restores the place value: 10500 leaves frac = 500, which becomes "0500",
        // then "05", and so 1.05. As frac is not zero, the trimming stops at a nonzero digit.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        out.push_back(UserFormatSettings().DecimalSeparator);
        for (char c : f) out.push_back(static_cast<char16_t>(c));
      }
      return out;
    }
    case VarType::String:
      return std::get<std::u16string>(value_);
    case VarType::Boolean:
      return std::get<bool>(value_) ? u"True" : u"False";
  }
  return u"";
}

bool Variant::operator==(const Variant& o) const {
  // Empty and Null equal only their own kind; Empty is not equal to 0 although it converts to it.
  if (type_ == VarType::Empty || type_ == VarType::Null || o.type_ == VarType::Empty ||
      o.type_ == VarType::Null)
    return type_ == o.type_;
  if (type_ == VarType::String && o.type_ == VarType::String)
    return std::get<std::u16string>(value_) == std::get<std::u16string>(o.value_);
  if (type_ == VarType::Boolean && o.type_ == VarType::Boolean)
    return std::get<bool>(value_) == std::get<bool>(o.value_);
  // Compared as integers, since 2^53 and 2^53 + 1 become the same double.
  if (IsIntegral(type_) && IsIntegral(o.type_))
    return std::get<int64_t>(value_) == std::get<int64_t>(o.value_);
  if (type_ == VarType::Currency && o.type_ == VarType::Currency)
    return std::get<Currency>(value_) == std::get<Currency>(o.value_);
  // Mixed types meet as doubles, so True equals -1, and a Date equals a Double of the same value.
  // Text that is no number makes the pair unequal instead of letting the exception out.
  try {
    return AsDouble() == o.AsDouble();
  } catch (const EConvertError&) {
    return false;
  }
}

std::u16string VarToStr(const Variant& v) { return v.AsString(); }

}  // namespace rtl
