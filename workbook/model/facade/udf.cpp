/*
 * Turns the values a formula passes to a registered function into numbers, dates, texts, ranges
 * and arrays, and keeps the registries where such functions are found. The single-value routines
 * go through ResolveReference, which swaps a one-cell reference for that cell's value, while
 * ForEachNumber walks whole ranges itself and uses TryGetDouble for what is neither range nor
 * array. Failures come back as false plus an error code. A registry is two maps that Add, Remove
 * and Clear keep in step.
 */
#include "workbook/model/facade/udf.h"

#include <cmath>

#include "platform/rtl/convert.h"
#include "platform/rtl/format_settings.h"
#include "workbook/cells/date_serial.h"
#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/text_utils.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {

namespace {

// The value a cell shows to a calculation: a formula's cached result, else the cell's value.
TFormulaValue CellCalcValue(const TXlsFile& xls, int32_t sheet, int32_t row, int32_t col) {
  int32_t xf = -1;
  const TCellValue v = xls.GetCellValueOnSheet(sheet, row, col, xf);
  if (v.IsFormula()) return TFormulaValue::FromSingle(v.AsFormula().Result);
  return TFormulaValue::FromSingle(v.ToFormulaValue());
}

// A missing or closed workbook counts as not using the 1904 system, so a date can be checked
// without one.
bool Dates1904(const TXlsFile* xls) { return xls != nullptr && xls->IsOpen() && xls->GetDates1904(); }

}  // namespace

// The count is checked before the values, so a wrong count gives #VALUE! even when an argument
// carries its own error; among several errors the first argument's wins.
bool TUserDefinedFunction::CheckParameters(const std::vector<TFormulaValue>& arguments, int32_t expected,
                                           int32_t& error) {
  if (expected >= 0 && static_cast<int32_t>(arguments.size()) != expected) {
    error = udf_error::Value;
    return false;
  }
  for (const TFormulaValue& a : arguments) {
    if (a.IsError()) {
      error = a.AsError();
      return false;
    }
  }
  error = udf_error::NA;
  return true;
}

TFormulaValue TUserDefinedFunction::ResolveReference(const TXlsFile* xls, const TFormulaValue& value) {
  TXls3DRange range;
  int32_t error = 0;
  // A value that is no reference leaves here unchanged, so xls may be null for it.
  if (!TryGetCellRange(value, range, error)) return value;
  if (!range.IsSingleCell()) return TFormulaValue::FromError(udf_error::Value);
  if (xls == nullptr) return TFormulaValue::FromError(udf_error::Value);
  return CellCalcValue(*xls, range.FirstSheet, range.Top, range.Left);
}

bool TUserDefinedFunction::TryGetDouble(const TXlsFile* xls, const TFormulaValue& value, double& number,
                                        int32_t& error) {
  const TFormulaValue v = ResolveReference(xls, value);
  if (v.IsError()) {
    error = v.AsError();
    return false;
  }
  error = udf_error::Value;
  number = 0;
  // Text is parsed with the invariant format, so the result does not depend on the user's regional
  // settings.
  if (v.IsString()) {
    double d = 0;
    if (!rtl::TryStrToFloat(v.AsString(), d, rtl::InvariantFormatSettings())) return false;
    number = d;
    return true;
  }
  if (v.IsEmpty()) return true;
  return v.TryGetNumber(number, false);
}

bool TUserDefinedFunction::TryGetDate(const TXlsFile* xls, const TFormulaValue& value, bool floor,
                                      double& date, int32_t& error) {
  date = 0;
  error = udf_error::NA;
  double number = 0;
  if (!TryGetDouble(xls, value, number, error)) return false;
  if (floor) {
    // Rounding first absorbs floating-point noise: 2.99999999999 is within 1e-10 of 3 and becomes
    // 3, where floor alone would give 2; 2.7 is 0.3 away from 3 and floors to 2.
    const double rounded = std::round(number);
    number = std::fabs(number - rounded) < 1e-10 ? rounded : std::floor(number);
  }
  if (number >= 0 && WbDateTime::IsValidSerial(number, Dates1904(xls))) {
    date = number;
    error = udf_error::NA;
    return true;
  }
  error = udf_error::Value;
  return false;
}

bool TUserDefinedFunction::TryGetString(const TXlsFile* xls, const TFormulaValue& value, std::u16string& text,
                                        int32_t& error) {
  const TFormulaValue v = ResolveReference(xls, value);
  if (v.IsError()) {
    error = v.AsError();
    text.clear();
    return false;
  }
  text = v.IsEmpty() ? std::u16string() : v.AsString();
  error = udf_error::NA;
  return true;
}

bool TUserDefinedFunction::TryGetCellRange(const TFormulaValue& value, TXls3DRange& range, int32_t& error) {
  if (value.IsRange3D()) {
    range = value.AsRange3D();
    error = udf_error::NA;
    return true;
  }
  // A single address serves as both corners; an empty address list falls through to #VALUE!.
  if (value.IsCellAddress() || value.IsCellRange()) {
    const std::vector<TAddress> a = value.IsCellAddress() ? value.AsCellAddress() : value.AsCellRange();
    if (!a.empty()) {
      const TAddress& b = a.size() > 1 ? a[1] : a[0];
      range = TXls3DRange::Create(a[0].Sheet, b.Sheet, a[0].Row, a[0].Col, b.Row, b.Col);
      error = udf_error::NA;
      return true;
    }
  }
  range = TXls3DRange();
  error = udf_error::Value;
  return false;
}

bool TUserDefinedFunction::TryGetArray(const TXlsFile*, const TFormulaValue& value,
                                       TFormulaValueArray2& array, int32_t& error) {
  if (value.IsArray() && value.ArrayOrNil() != nullptr) {
    array = *value.ArrayOrNil();
    error = udf_error::NA;
    return true;
  }
  // On failure the caller still gets a one-by-one array, so reading element [0][0] stays within
  // bounds.
  array.assign(1, std::vector<TSingleFormulaValue>(1));
  error = udf_error::Value;
  return false;
}

// Each argument is tried as a range, then as an array, then as a single value. Text depends on
// where it comes from: "5" passed directly is parsed by TryGetDouble and counts as 5, but in a
// referenced cell it gives #VALUE!, even for a one-cell reference.
bool TUserDefinedFunction::ForEachNumber(const TXlsFile* xls, const std::vector<TFormulaValue>& arguments,
                                         int32_t first, int32_t end,
                                         IUserDefinedFunctionAggregator& aggregator, int32_t& error) {
  const int32_t count = static_cast<int32_t>(arguments.size());
  if (end < 0 || end > count) end = count;
  error = udf_error::NA;
  if (first < 0) first = 0;
  for (int32_t i = first; i < end; ++i) {
    const TFormulaValue& arg = arguments[static_cast<size_t>(i)];
    TXls3DRange range;
    int32_t e = 0;
    if (TryGetCellRange(arg, range, e)) {
      if (xls == nullptr) {
        error = udf_error::Value;
        return false;
      }
      for (int32_t s = range.FirstSheet; s <= range.LastSheet; ++s) {
        // Rows past the sheet's row count are skipped, not fed as zeros, which keeps whole-column
        // references cheap: rows 1 to 5 on a sheet of 3 rows visit rows 1 to 3.
        const int32_t lastRow = std::min(range.Bottom, xls->GetRowCountOnSheet(s));
        for (int32_t r = range.Top; r <= lastRow; ++r) {
          for (int32_t c = range.Left; c <= range.Right; ++c) {
            const TFormulaValue v = CellCalcValue(*xls, s, r, c);
            double n = 0;
            if (v.IsError()) {
              error = v.AsError();
              return false;
            }
            if (v.IsEmpty()) {
              n = 0;
            } else if (!(v.IsNumber() || v.IsDateTime()) || !v.TryGetNumber(n, false)) {
              error = udf_error::Value;
              return false;
            }
            if (!aggregator.AddValue(n)) return false;
          }
        }
      }
      continue;
    }
    TFormulaValueArray2 array;
    if (TryGetArray(xls, arg, array, e)) {
      for (const auto& row : array) {
        for (const TSingleFormulaValue& element : row) {
          const TFormulaValue v = TFormulaValue::FromSingle(element);
          if (v.IsError()) {
            error = v.AsError();
            return false;
          }
          double n = 0;
          if (!v.TryGetNumber(n, false)) {
            error = udf_error::Value;
            return false;
          }
          if (!aggregator.AddValue(n)) return false;
        }
      }
      continue;
    }
    double n = 0;
    if (!TryGetDouble(xls, arg, n, error)) return false;
    if (!aggregator.AddValue(n)) return false;
  }
  error = udf_error::NA;
  return true;
}

// Compares upper-cased UTF-16 units, and on a common prefix the shorter key comes first: SUM sorts
// before sumif, while Sum and SUM are one key. The maps rely on this staying a strict weak
// ordering.
bool TCustomFormulaList::TLess::operator()(const std::u16string& a, const std::u16string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = CharToUpper(a[i]), y = CharToUpper(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

void TCustomFormulaList::Add(TUdfContainerRef container) {
  if (container == nullptr || container->Function == nullptr) throw ERangeError("Range check error");
  const TUserDefinedFunction& f = *container->Function;
  // This test is exact, unlike the map keys, so names differing only in case count as two and go
  // into both maps. FindByName and Remove must use the same test.
  const bool twoNames = f.Name != f.InternalName;
  // Both keys are tested before either insert, so a refused container cannot end up in one map
  // only.
  if (byInternalName_.count(f.InternalName) != 0 || (twoNames && byName_.count(f.Name) != 0))
    throw EDuplicateKeyException();
  byInternalName_.emplace(f.InternalName, container);
  if (twoNames) byName_.emplace(f.Name, container);
}

TUdfContainerRef TCustomFormulaList::FindByInternalName(const std::u16string& internalName) const {
  const auto it = byInternalName_.find(internalName);
  return it == byInternalName_.end() ? nullptr : it->second;
}

TUdfContainerRef TCustomFormulaList::FindByName(const std::u16string& name) const {
  const auto named = byName_.find(name);
  // The name map wins: if one function has F as both names and another is named F but internally
  // G, looking up F finds the second.
  if (named != byName_.end()) return named->second;
  const auto it = byInternalName_.find(name);
  if (it == byInternalName_.end()) return nullptr;
  const TUserDefinedFunction& f = *it->second->Function;
  return f.Name == f.InternalName ? it->second : nullptr;
}

void TCustomFormulaList::Clear() {
  byName_.clear();
  byInternalName_.clear();
}

bool TCustomFormulaList::Remove(const std::u16string& internalName) {
  // This copy of the shared pointer keeps the function, and the f.Name used below, alive while its
  // entries are erased.
  const TUdfContainerRef found = FindByInternalName(internalName);
  if (found == nullptr) return false;
  const TUserDefinedFunction& f = *found->Function;
  if (f.Name != f.InternalName) byName_.erase(f.Name);
  byInternalName_.erase(internalName);
  return true;
}

const TCustomFormulaList& BuiltInAddInFunctions() {
  static const TCustomFormulaList list;
  return list;
}

// C++ makes the construction on first call thread-safe, but not later use of the list, hence the
// separate lock.
TCustomFormulaList& GlobalFunctions() {
  static TCustomFormulaList list;
  return list;
}

std::mutex& GlobalFunctionLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace workbook
