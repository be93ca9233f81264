/*
 * Builds, reads, compares and prints calculation values. A value is held in one of two ways:
 * simple kinds keep their content in a double, while other single results and real arrays sit in
 * shared rows of elements. The factories choose the form, and the readers go through
 * SimpleToSingle for the first form and OnlyElement or RequireOneElement for the second. Rows are
 * shared when a value is copied, so a write through SetElement on an array is seen by the other
 * holders until CopyFormulaValueArray gives one of them rows of its own.
 */
#include "workbook/cells/calc_value.h"

#include <cmath>

#include "workbook/cells/core_error_bridge.h"
#include "workbook/foundations/number_utils.h"
#include "workbook/foundations/platform_errors.h"

namespace workbook {

namespace {

[[noreturn]] void RaiseExpectingSimple() { RaisePlain("Formula value is an array. Expecting simple type."); }

size_t Rows(const TFormulaValueArrayRef& a) { return a ? a->size() : 0; }

}  // namespace

void RaiseDimensionError() { RaisePlain("Dimension must be 0 or 1"); }

TFormulaValue TFormulaValue::Simple(TFormulaValueType kind, double number) {
  TFormulaValue v;
  v.kind_ = static_cast<int32_t>(kind);
  v.number_ = number;
  return v;
}

// Leaves number_ at 0 and uses WrappedKind, so IsArray stays false although the value owns a 1 by
// 1 array.
TFormulaValue TFormulaValue::WrapSingle(const TSingleFormulaValue& value) {
  TFormulaValue v;
  v.kind_ = WrappedKind;
  v.array_ = std::make_shared<TFormulaValueArray2>(1, std::vector<TSingleFormulaValue>{value});
  return v;
}

// Booleans are brought to exactly 1 or 0, so a Number of 5 becomes 1; Equals compares the stored
// doubles and would otherwise tell two true values apart.
TFormulaValue TFormulaValue::FromSingle(const TSingleFormulaValue& value) {
  const int32_t k = static_cast<int32_t>(value.Kind);
  if (IsSimple(k))
    return Simple(value.Kind, value.Kind == TFormulaValueType::Boolean ? (value.Number != 0.0 ? 1.0 : 0.0)
                                                                       : value.Number);
  return WrapSingle(value);
}

// Takes the rows without copying them. The 1.0 in number_ marks an array whose pointer is null, so
// that IsArray still accepts it.
TFormulaValue TFormulaValue::FromArray(const TFormulaValueArrayRef& array) {
  TFormulaValue v;
  v.kind_ = ArrayKind;
  v.number_ = 1.0;
  v.array_ = array;
  return v;
}

TFormulaValue TFormulaValue::NewArray(int32_t rows, int32_t columns) {
  return FromArray(NewFormulaValueArray(rows, columns));
}

// The pointer leads into the shared rows and lasts only as long as they do. Null means anything
// but exactly one row of one element, simple values included.
const TSingleFormulaValue* TFormulaValue::OnlyElement() const {
  if (!array_ || array_->size() != 1 || (*array_)[0].size() != 1) return nullptr;
  return &(*array_)[0][0];
}

// A simple value has no rows, so it raises here too, with the same message as an array of several
// elements.
const TSingleFormulaValue& TFormulaValue::RequireOneElement() const {
  const TSingleFormulaValue* e = OnlyElement();
  if (!e) RaiseExpectingSimple();
  return *e;
}

TSingleFormulaValue TFormulaValue::SimpleToSingle() const {
  switch (kind_) {
    case 0:
      return TSingleFormulaValue();
    case 1:
      return TSingleFormulaValue::FromNumber(number_);
    case 2:
      return TSingleFormulaValue::FromDateTime(number_);
    case 4:
      return TSingleFormulaValue::FromBoolean(number_ != 0.0);
    case 5:
      // Error codes are kept as doubles, hence the rounding back to an integer.
      return TSingleFormulaValue::FromError(RoundToInt32(number_));
    case 6:
      return TSingleFormulaValue::MissingArg();
  }
  RaisePlain("Internal Error.");
}

// An array with a null pointer reads as the empty value; one with more or fewer elements than one
// raises.
TSingleFormulaValue TFormulaValue::ToSingle() const {
  if (IsSimple(kind_)) return SimpleToSingle();
  if (!array_) return TSingleFormulaValue();
  return RequireOneElement();
}

// Empty and missing arguments give null, and other simple values give a new 1 by 1 array. Anything
// else returns the value's own rows, so writing to the result changes this value as well.
TFormulaValueArrayRef TFormulaValue::ToArray() const {
  if (kind_ == 0 || kind_ == 6) return nullptr;
  if (IsSimple(kind_))
    return std::make_shared<TFormulaValueArray2>(1, std::vector<TSingleFormulaValue>{SimpleToSingle()});
  return array_;
}

bool TFormulaValue::IsSingle() const { return !array_ || OnlyElement() != nullptr; }

// An array must hold one element, whose kind is left to the accessor the caller applies next. A
// wrapped value matches no simple kind and raises. The result may refer to scratch_, which the
// next call overwrites, so callers use it at once.
const TSingleFormulaValue& TFormulaValue::GetSimple(TFormulaValueType kind) const {
  if (kind_ == ArrayKind) {
    const TSingleFormulaValue& e = RequireOneElement();
    return e;
  }
  if (kind_ != static_cast<int32_t>(kind)) RaisePlain("Wrong formula type.");
  scratch_ = SimpleToSingle();
  return scratch_;
}

double TFormulaValue::AsNumber() const {
  // Stores what was read, also for a 1 by 1 array, where it replaces the 1.0 marker; IsArray still
  // holds because the rows exist by then.
  number_ = GetSimple(TFormulaValueType::Number).AsNumber();
  return number_;
}
double TFormulaValue::AsDateTime() const {
  number_ = GetSimple(TFormulaValueType::DateTime).AsDateTime();
  return number_;
}
bool TFormulaValue::AsBoolean() const {
  const bool b = GetSimple(TFormulaValueType::Boolean).AsBoolean();
  number_ = b ? 1.0 : 0.0;
  return b;
}
int32_t TFormulaValue::AsError() const {
  const int32_t e = GetSimple(TFormulaValueType::Error).AsError();
  number_ = e;
  return e;
}
int32_t TFormulaValue::AsInteger() const {
  const double n = AsNumber();
  // Cuts toward zero, so -2.9 gives -2. The limits are tested before the cast, which is undefined
  // outside them, and the negated test also turns away NaN.
  const double t = std::trunc(n);
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) RaiseRangeError();
  return static_cast<int32_t>(t);
}

// This and the following readers need rows with one element, so they serve wrapped values and 1 by
// 1 arrays.
std::u16string TFormulaValue::AsString() const { return RequireOneElement().AsString(); }
std::vector<TAddress> TFormulaValue::AsCellAddress() const { return RequireOneElement().AsCellAddress(); }
std::vector<TAddress> TFormulaValue::AsCellRange() const { return RequireOneElement().AsCellRange(); }
TXls3DRange TFormulaValue::AsRange3D() const { return RequireOneElement().AsRange3D(); }
TAverageValue TFormulaValue::AsAverage() const { return RequireOneElement().AsAverage(); }
const void* TFormulaValue::AsLambda() const { return RequireOneElement().AsLambda(); }

// Looks through the wrapping: a wrapped text reports the kind of its element, a null array reports
// 0, and an array of several elements reports ArrayKind.
int32_t TFormulaValue::SingleKind() const {
  if (IsSimple(kind_)) return kind_;
  if (const TSingleFormulaValue* e = OnlyElement()) return static_cast<int32_t>(e->Kind);
  if (!array_) return 0;
  return kind_;
}

// A missing argument is not empty, and neither is an array with no rows, since it has no single
// element to ask.
bool TFormulaValue::IsEmpty() const {
  if (kind_ == 0) return true;
  if (kind_ != ArrayKind) return false;
  if (!array_) return true;
  const TSingleFormulaValue* e = OnlyElement();
  return e && e->IsEmpty();
}

// Wrapped values are left out here, while IsWrappedKind accepts both the wrapped and the array
// form.
bool TFormulaValue::IsSimpleKind(TFormulaValueType kind) const {
  if (kind_ == static_cast<int32_t>(kind)) return true;
  if (kind_ != ArrayKind) return false;
  const TSingleFormulaValue* e = OnlyElement();
  return e && e->Kind == kind;
}

bool TFormulaValue::IsWrappedKind(TFormulaValueType kind) const {
  if (kind_ != WrappedKind && kind_ != ArrayKind) return false;
  const TSingleFormulaValue* e = OnlyElement();
  return e && e->Kind == kind;
}

// A simple value answers for any row and column. In an array the column is checked against its own
// row, because rows may differ in length.
TSingleFormulaValue TFormulaValue::GetElement(int32_t row, int32_t column) const {
  if (IsSimple(kind_)) return SimpleToSingle();
  if (!array_ || row < 0 || column < 0 || static_cast<size_t>(row) >= array_->size() ||
      static_cast<size_t>(column) >= (*array_)[static_cast<size_t>(row)].size())
    RaiseRangeError();
  return (*array_)[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

void TFormulaValue::SetElement(int32_t row, int32_t column, const TSingleFormulaValue& value) {
  // Arrays are written in place, in rows other values may share. Position 0, 0 of any other value
  // replaces the whole value instead, so its kind can change and copies that share a wrapped
  // element keep the old one.
  if (kind_ == ArrayKind || row != 0 || column != 0) {
    if (!array_ || row < 0 || column < 0 || static_cast<size_t>(row) >= array_->size() ||
        static_cast<size_t>(column) >= (*array_)[static_cast<size_t>(row)].size())
      RaiseRangeError();
    (*array_)[static_cast<size_t>(row)][static_cast<size_t>(column)] = value;
    return;
  }
  *this = FromSingle(value);
}

// Never returns less than 1, unlike FormulaValueArrayDimension, which gives 0 columns when there
// are no rows.
int32_t TFormulaValue::DimensionLength(int32_t dimension) const {
  if (dimension != 0 && dimension != 1) RaiseDimensionError();
  if (IsSimple(kind_) || !array_) return 1;
  if (dimension == 0) return array_->empty() ? 1 : static_cast<int32_t>(array_->size());
  const int32_t n = array_->empty() ? 0 : static_cast<int32_t>((*array_)[0].size());
  return n < 1 ? 1 : n;
}

// Without allowArrays even a 1 by 1 array is refused. A null array counts as empty and gives 0;
// dates, errors and references give false.
bool TFormulaValue::TryGetNumber(double& value, bool allowArrays) const {
  if (IsArray() && !allowArrays) return false;
  // By the single kind: an array of more than one element is of the array kind and gives no number.
  TSingleFormulaValue s;
  if (IsSimple(kind_))
    s = SimpleToSingle();
  else if (const TSingleFormulaValue* e = OnlyElement())
    s = *e;
  else if (array_)
    return false;
  switch (s.Kind) {
    case TFormulaValueType::Empty:
    case TFormulaValueType::MissingArg:
      value = 0;
      return true;
    case TFormulaValueType::Number:
      value = s.Number;
      return true;
    case TFormulaValueType::StringValue:
      return TryStrToDoubleWithThousands(s.Text, value, cells_detail::CurrentSettings());
    case TFormulaValueType::Boolean:
      value = s.Number != 0.0 ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool TFormulaValue::Equals(const TFormulaValue& o) const {
  // A simple value equals only the same kind with the same double, so the number 1 differs from
  // TRUE and from a 1 by 1 array holding 1. Past this point the kinds are not compared, and a
  // wrapped value can equal an array with the same element.
  if (IsSimple(kind_) || IsSimple(o.kind_)) {
    if (kind_ != o.kind_) return false;
    return number_ == o.number_;
  }
  if (!array_ && !o.array_) return true;
  if (!array_) return !o.array_->empty() && !(*o.array_)[0].empty() && (*o.array_)[0][0].IsEmpty();
  if (!o.array_) return !array_->empty() && !(*array_)[0].empty() && (*array_)[0][0].IsEmpty();
  if (array_->size() != o.array_->size()) return false;
  if (!array_->empty() && (*array_)[0].size() != (*o.array_)[0].size()) return false;
  for (size_t r = 0; r < array_->size(); ++r) {
    const auto& a = (*array_)[r];
    const auto& b = (*o.array_)[r];
    // The earlier width test sees the first rows only; this one keeps the element loop inside both
    // rows when lengths vary.
    if (a.size() != b.size()) return false;
    for (size_t c = 0; c < a.size(); ++c)
      if (!a[c].Equals(b[c])) return false;
  }
  return true;
}

// One element prints bare, while two rows of two print as {(1, 2), (3, 4)}.
std::u16string TFormulaValue::ToString() const {
  if (kind_ == 0 || kind_ == 6) return {};
  if (IsSimple(kind_)) return SimpleToSingle().ToString();
  if (!array_) return {};
  if (const TSingleFormulaValue* e = OnlyElement()) return e->ToString();
  std::u16string s = u"{";
  for (size_t r = 0; r < array_->size(); ++r) {
    if (r) s += u", ";
    s += u"(";
    const auto& row = (*array_)[r];
    for (size_t c = 0; c < row.size(); ++c) {
      if (c) s += u", ";
      s += row[c].ToString();
    }
    s += u")";
  }
  return s + u"}";
}

int32_t FormulaValueArrayDimension(const TFormulaValueArrayRef& array, int32_t dimension) {
  return FormulaValueArrayDimensionOf(array.get(), dimension);
}

int32_t ArrayDimensionNoCheck(const TFormulaValueArrayRef& array, int32_t dimension) {
  if (dimension == 0) return static_cast<int32_t>(Rows(array));
  if (dimension == 1) return Rows(array) ? static_cast<int32_t>((*array)[0].size()) : 0;
  return 0;
}

TFormulaValueArrayRef NewFormulaValueArray(int32_t rows, int32_t columns) {
  // Must precede the casts below, which would turn a negative count into a huge size.
  if (rows < 0 || columns < 0) RaiseRangeError();
  return std::make_shared<TFormulaValueArray2>(
      static_cast<size_t>(rows), std::vector<TSingleFormulaValue>(static_cast<size_t>(columns)));
}

// The row count is at least 1, so a null array or one without rows yields a single row with no
// elements.
TFormulaValueArrayRef CopyFormulaValueArray(const TFormulaValueArrayRef& array) {
  const int32_t rows = FormulaValueArrayDimension(array, 0);
  const int32_t cols = FormulaValueArrayDimension(array, 1);
  auto copy = NewFormulaValueArray(rows, cols);
  if (!array) return copy;
  for (size_t r = 0; r < array->size(); ++r) {
    const auto& src = (*array)[r];
    auto& dst = (*copy)[r];
    dst.assign(src.begin(), src.end());  // ragged rows keep their own length
  }
  return copy;
}

}  // namespace workbook
