// Calculation values: one simple value, or a two-dimensional array of formula results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/cell_value.h"

namespace workbook {

// Rows of formula results; shared between values until copied with CopyFormulaValueArray.
using TFormulaValueArray2 = std::vector<std::vector<TSingleFormulaValue>>;
using TFormulaValueArrayRef = std::shared_ptr<TFormulaValueArray2>;

// A formula result that is either a simple value kept in number_ or a shared block of rows kept in
// array_, with kind_ telling which. Values come from the static factories; a default one is empty.
// The Is tests and As readers accept a 1 by 1 array in place of its element, so callers seldom
// need to unpack it. Copying a value copies the pointer to the rows and not the rows themselves.
class TFormulaValue {
 public:
  // Storage form for a single result that does not fit in a double, such as text, an address or a
  // lambda. It lies above the simple kinds, so IsSimple turns it down.
  static constexpr int32_t WrappedKind = 7;
  static constexpr int32_t ArrayKind = 8;

  TFormulaValue() = default;
  static TFormulaValue Clear() { return TFormulaValue(); }
  static TFormulaValue FromNumber(double value) { return Simple(TFormulaValueType::Number, value); }
  // Not explicit, so a double converts silently. A bool passed here would also become a number;
  // FromBoolean keeps it a Boolean.
  TFormulaValue(double value) : TFormulaValue(FromNumber(value)) {}
  // Whole numbers beyond 2^53 may be rounded by the double: 9007199254740993 becomes
  // 9007199254740992.
  static TFormulaValue FromInt64(int64_t value) { return FromNumber(static_cast<double>(value)); }
  static TFormulaValue FromDateTime(double value) { return Simple(TFormulaValueType::DateTime, value); }
  static TFormulaValue FromBoolean(bool value) {
    return Simple(TFormulaValueType::Boolean, value ? 1.0 : 0.0);
  }
  static TFormulaValue FromError(int32_t code) { return Simple(TFormulaValueType::Error, code); }
  static TFormulaValue MissingArg() { return Simple(TFormulaValueType::MissingArg, 0); }
  // Text goes through WrapSingle, so Kind() gives WrappedKind and only SingleKind() names the text
  // kind.
  static TFormulaValue FromString(std::u16string_view text) {
    return WrapSingle(TSingleFormulaValue::FromString(text));
  }
  static TFormulaValue FromCellAddress(const TAddress& a) {
    return WrapSingle(TSingleFormulaValue::FromCellAddress(a));
  }
  static TFormulaValue FromAddressPair(const TAddress& a, const TAddress& b, bool range) {
    return WrapSingle(TSingleFormulaValue::FromAddressPair(a, b, range));
  }
  static TFormulaValue FromAddressList(const std::vector<TAddress>& list, bool range) {
    return WrapSingle(TSingleFormulaValue::FromAddressList(list, range));
  }
  static TFormulaValue FromAverage(const TAverageValue& a) {
    return WrapSingle(TSingleFormulaValue::FromAverage(a));
  }
  static TFormulaValue FromLambda(const void* lambda) {
    return WrapSingle(TSingleFormulaValue::FromLambda(lambda));
  }
  static TFormulaValue WrapSingle(const TSingleFormulaValue& value);
  static TFormulaValue FromSingle(const TSingleFormulaValue& value);
  static TFormulaValue FromArray(const TFormulaValueArrayRef& array);
  static TFormulaValue NewArray(int32_t rows, int32_t columns);
  static TFormulaValue FromCellValue(const TCellValue& value) { return FromSingle(value.ToFormulaValue()); }

  // The storage form, which is 7 for every wrapped result. Use SingleKind() to learn what a single
  // value holds.
  int32_t Kind() const { return kind_; }
  // Meaningful for simple kinds. For an array it is the 1.0 marker, or the last number a reader
  // such as AsNumber stored.
  double RawNumber() const { return number_; }

  TSingleFormulaValue ToSingle() const;
  TSingleFormulaValue SimpleToSingle() const;  // "Internal Error." for a value that is not simple
  TFormulaValueArrayRef ToArray() const;
  TFormulaValueArrayRef AsArray() const { return ToArray(); }
  // Null for a wrapped value, although ToArray would return its 1 by 1 rows.
  TFormulaValueArrayRef ArrayOrNil() const { return IsArray() ? array_ : nullptr; }
  bool IsSingle() const;

  // The simple readers are const but update number_ and scratch_, so even reading changes the
  // object.
  double AsNumber() const;
  double AsDateTime() const;
  bool AsBoolean() const;
  int32_t AsError() const;
  int32_t AsInteger() const;
  std::u16string AsString() const;
  std::vector<TAddress> AsCellAddress() const;
  std::vector<TAddress> AsCellRange() const;
  TXls3DRange AsRange3D() const;
  TAverageValue AsAverage() const;
  const void* AsLambda() const;

  int32_t SingleKind() const;
  bool HasValue() const { return !IsEmpty(); }
  bool IsEmpty() const;
  // The tests from here to IsMissingArg look at a simple value or a 1 by 1 array of that kind;
  // those from IsString on look at a wrapped value or such an array.
  bool IsNumber() const { return IsSimpleKind(TFormulaValueType::Number); }
  bool IsDateTime() const { return IsSimpleKind(TFormulaValueType::DateTime); }
  bool IsBoolean() const { return IsSimpleKind(TFormulaValueType::Boolean); }
  bool IsError() const { return IsSimpleKind(TFormulaValueType::Error); }
  bool IsMissingArg() const { return IsSimpleKind(TFormulaValueType::MissingArg); }
  bool IsString() const { return IsWrappedKind(TFormulaValueType::StringValue); }
  bool IsCellAddress() const { return IsWrappedKind(TFormulaValueType::CellAddress); }
  bool IsCellRange() const { return IsWrappedKind(TFormulaValueType::CellRange); }
  bool IsRange3D() const { return IsWrappedKind(TFormulaValueType::Range3D); }
  bool IsAverage() const { return IsWrappedKind(TFormulaValueType::Average); }
  bool IsLambda() const { return IsWrappedKind(TFormulaValueType::Lambda); }
  // Decided by the storage form and not by size: a 1 by 1 array counts, a wrapped element does
  // not. The 1.0 set by FromArray keeps a null array in.
  bool IsArray() const { return kind_ == ArrayKind && (array_ != nullptr || number_ == 1.0); }

  TSingleFormulaValue GetElement(int32_t row, int32_t column) const;
  void SetElement(int32_t row, int32_t column, const TSingleFormulaValue& value);
  int32_t DimensionLength(int32_t dimension) const;
  bool TryGetNumber(double& value, bool allowArrays) const;

  bool Equals(const TFormulaValue& o) const;
  bool NotEquals(const TFormulaValue& o) const { return !Equals(o); }
  // Follows Equals, so a NaN number is not equal to itself.
  bool operator==(const TFormulaValue& o) const { return Equals(o); }
  std::u16string ToString() const;

 private:
  static TFormulaValue Simple(TFormulaValueType kind, double number);
  // True for 0, 1, 2, 4, 5 and 6, the same set SimpleToSingle handles; a kind added here needs a
  // case there.
  static bool IsSimple(int32_t kind) { return kind >= 0 && kind <= 6 && kind != 3; }
  const TSingleFormulaValue* OnlyElement() const;
  const TSingleFormulaValue& RequireOneElement() const;
  const TSingleFormulaValue& GetSimple(TFormulaValueType kind) const;
  bool IsSimpleKind(TFormulaValueType kind) const;
  bool IsWrappedKind(TFormulaValueType kind) const;

  // A TFormulaValueType number for simple values, otherwise WrappedKind or ArrayKind.
  int32_t kind_ = 0;
  // Content of a simple value: the number, the date, 1 or 0, or the error code. Mutable because
  // the const readers write back what they read.
  mutable double number_ = 0;
  // Null for simple values; may also be null with ArrayKind, which the methods treat as an empty
  // value in most places.
  TFormulaValueArrayRef array_;
  // Backs the reference GetSimple returns for a simple value, valid until the next such call.
  mutable TSingleFormulaValue scratch_;
};

// Dimension 0: rows (at least 1); dimension 1: elements of the first row (0 without rows).
int32_t FormulaValueArrayDimension(const TFormulaValueArrayRef& array, int32_t dimension);
template <class T>
int32_t FormulaValueArrayDimensionOf(const std::vector<std::vector<T>>* array, int32_t dimension);
// The same without the checks: 0 for another dimension, rows without a minimum.
int32_t ArrayDimensionNoCheck(const TFormulaValueArrayRef& array, int32_t dimension);
TFormulaValueArrayRef NewFormulaValueArray(int32_t rows, int32_t columns);
TFormulaValueArrayRef CopyFormulaValueArray(const TFormulaValueArrayRef& array);

// Being noreturn, it lets the template below end in this call without a return value. It has to be
// declared first, since a call without template-dependent arguments is looked up where the
// template is defined.
[[noreturn]] void RaiseDimensionError();

// A null array measures 1 row by 0 columns. Width is taken from the first row alone, so it does
// not describe rows of other lengths.
template <class T>
int32_t FormulaValueArrayDimensionOf(const std::vector<std::vector<T>>* array, int32_t dimension) {
  if (dimension == 0) {
    const int32_t rows = array ? static_cast<int32_t>(array->size()) : 0;
    return rows < 1 ? 1 : rows;
  }
  if (dimension == 1) return array && !array->empty() ? static_cast<int32_t>((*array)[0].size()) : 0;
  RaiseDimensionError();
}

}  // namespace workbook
