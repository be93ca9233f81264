// The value of a cell, one formula result, and the content of a formula cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/cells/cell_range.h"
#include "workbook/cells/rich_string.h"
#include "workbook/foundations/core_types.h"

namespace workbook {

// The block an array formula covers, stored as counts minus one and an inverted top-left flag, so
// that an all-zero span is one cell, top-left.
struct TFormulaSpan {
  int32_t RowsMinus1 = 0;
  int32_t ColsMinus1 = 0;
  uint8_t NotTopLeft = 0;

  // Counts run from 1; a count or stored span whose step of one leaves 32 bits is EIntOverflow.
  static TFormulaSpan Create(int32_t rowCount, int32_t colCount, bool topLeft) {
    return TFormulaSpan{Less1(rowCount), Less1(colCount), uint8_t(topLeft ? 0 : 1)};
  }
  static TFormulaSpan CreateSingleCell() { return Create(1, 1, true); }
  int32_t GetRowSpan() const { return Plus1(RowsMinus1); }
  int32_t GetColSpan() const { return Plus1(ColsMinus1); }
  bool IsTopLeft() const { return NotTopLeft == 0; }
  bool IsOneCell() const { return GetRowSpan() <= 1 && GetColSpan() <= 1; }
  void SetRowSpan(int32_t rows) { RowsMinus1 = Less1(rows); }
  void SetColSpan(int32_t cols) { ColsMinus1 = Less1(cols); }
  void SetIsTopLeft(bool topLeft) { NotTopLeft = topLeft ? 0 : 1; }
  void SetTopLeft(bool topLeft) { SetIsTopLeft(topLeft); }
  bool Equals(const TFormulaSpan& o) const {
    return RowsMinus1 == o.RowsMinus1 && ColsMinus1 == o.ColsMinus1 && IsTopLeft() == o.IsTopLeft();
  }
  bool NotEquals(const TFormulaSpan& o) const { return !Equals(o); }

 private:
  static int32_t Less1(int32_t count);
  static int32_t Plus1(int32_t stored);
};

enum class TFormulaValueType : int32_t {
  Empty = 0,
  Number = 1,
  DateTime = 2,
  StringValue = 3,
  Boolean = 4,
  Error = 5,
  MissingArg = 6,
  CellAddress = 7,
  CellRange = 8,
  Range3D = 9,
  Average = 10,
  Lambda = 11
};
std::u16string FormulaValueTypeName(int32_t kind);

// Gives the name of a sheet of a workbook; installed by the workbook model.
using TSheetNameResolver = std::u16string (*)(const TExcelFile* workbook, int32_t sheetIndex);
void SetSheetNameResolver(TSheetNameResolver resolver);

// One formula result.
struct TSingleFormulaValue {
  TFormulaValueType Kind = TFormulaValueType::Empty;
  double Number = 0;
  std::u16string Text;
  std::vector<TAddress> Addresses;
  int64_t Extra = 0;                // Average: the count
  const void* LambdaRef = nullptr;  // Lambda: not owned

  static TSingleFormulaValue Clear() { return TSingleFormulaValue(); }
  void ResetAll() { *this = TSingleFormulaValue(); }
  static TSingleFormulaValue FromNumber(double value);
  static TSingleFormulaValue FromInt64(int64_t value) { return FromNumber(static_cast<double>(value)); }
  static TSingleFormulaValue FromDateTime(double value);
  static TSingleFormulaValue FromString(std::u16string_view text);
  static TSingleFormulaValue FromBoolean(bool value);
  static TSingleFormulaValue FromError(int32_t code);
  static TSingleFormulaValue MissingArg();
  static TSingleFormulaValue FromCellAddress(const TAddress& address);
  static TSingleFormulaValue FromAddressPair(const TAddress& a, const TAddress& b, bool range);
  static TSingleFormulaValue FromAddressList(const std::vector<TAddress>& list, bool range);
  static TSingleFormulaValue FromRange3D(const TXls3DRange& range);
  static TSingleFormulaValue FromAverage(const TAverageValue& average);
  static TSingleFormulaValue FromLambda(const void* lambda);

  // Raise "Formula value is of type ... and should be of type ..." for another kind.
  double AsNumber() const;
  double AsDateTime() const;
  const std::u16string& AsString() const;
  bool AsBoolean() const;
  int32_t AsError() const;
  const std::vector<TAddress>& AsCellAddress() const;
  const std::vector<TAddress>& AsCellRange() const;
  TXls3DRange AsRange3D() const;
  TAverageValue AsAverage() const;
  const void* AsLambda() const;

  bool IsEmpty() const { return Kind == TFormulaValueType::Empty; }
  bool IsNumber() const { return Kind == TFormulaValueType::Number; }
  bool IsDateTime() const { return Kind == TFormulaValueType::DateTime; }
  bool IsString() const { return Kind == TFormulaValueType::StringValue; }
  bool IsBoolean() const { return Kind == TFormulaValueType::Boolean; }
  bool IsError() const { return Kind == TFormulaValueType::Error; }
  bool IsMissingArg() const { return Kind == TFormulaValueType::MissingArg; }
  bool IsCellAddress() const { return Kind == TFormulaValueType::CellAddress; }
  bool IsCellRange() const { return Kind == TFormulaValueType::CellRange; }
  bool IsRange3D() const { return Kind == TFormulaValueType::Range3D; }
  bool IsAverage() const { return Kind == TFormulaValueType::Average; }
  bool IsLambda() const { return Kind == TFormulaValueType::Lambda; }
  bool HasValue() const { return Kind != TFormulaValueType::Empty; }

  std::u16string ToString() const;
  // A1 texts joined by ", "; in range form each pair as "first:second".
  static std::u16string AddressListText(const std::vector<TAddress>& list, bool rangeForm);
  static bool AddressListsEqual(const std::vector<TAddress>& a, const std::vector<TAddress>& b);
  bool Equals(const TSingleFormulaValue& o) const;
  bool NotEquals(const TSingleFormulaValue& o) const { return !Equals(o); }
  bool operator==(const TSingleFormulaValue& o) const { return Equals(o); }

 private:
  void Require(TFormulaValueType kind) const;
};

// The content of a formula cell: cached result, formula text and span.
struct TFormula {
  TSingleFormulaValue Result;
  std::u16string Text;
  TFormulaSpan Span;

  static TFormula Create(std::u16string_view text, const TSingleFormulaValue& result,
                         const TFormulaSpan& span) {
    return TFormula{result, std::u16string(text), span};
  }
  // The same, taking the text over.
  static TFormula CreateTaking(std::u16string&& text, const TSingleFormulaValue& result,
                               const TFormulaSpan& span) {
    return TFormula{result, std::move(text), span};
  }
  static TFormula CreateEmpty() { return TFormula{}; }
  static TFormula CreateFromText(std::u16string_view text) {
    return Create(text, TSingleFormulaValue(), TFormulaSpan::CreateSingleCell());
  }
  static TFormula CreateWithResult(std::u16string_view text, const TSingleFormulaValue& result) {
    return Create(text, result, TFormulaSpan::CreateSingleCell());
  }
  void SetText(std::u16string_view text) { Text = std::u16string(text); }
  TFormula& ClearText() {
    Text.clear();
    return *this;
  }
  // Equal spans and texts (case-sensitive); the cached results are not compared.
  bool Equals(const TFormula& o) const { return Span.Equals(o.Span) && Text == o.Text; }
  bool operator==(const TFormula& o) const { return Equals(o); }
};

enum class TCellValueType : int32_t {
  Empty = 0,
  Number = 1,
  DateTime = 2,
  StringValue = 3,
  Boolean = 4,
  Error = 5,
  Formula = 6
};
std::u16string CellValueTypeName(int32_t kind);

class TFormulaValue;

// The value of one cell.
class TCellValue {
 public:
  TCellValue() = default;

  static TCellValue Empty() { return TCellValue(); }
  // Every field cleared; the span reads 0 x 0 and not top-left.
  void Reset();
  // The empty value (as TCellValue()), a number or a text without runs, set in the storage the value
  // already has: for reading many cells into one value.
  void Clear();
  void SetNumber(double value);
  void SetString(std::u16string_view text);
  static TCellValue FromNumber(double value);
  static TCellValue FromInteger(int64_t value) { return FromNumber(static_cast<double>(value)); }
  static TCellValue FromDateTime(double value);
  static TCellValue FromString(std::u16string_view text);
  static TCellValue FromRichString(const TRichString& text);
  static TCellValue FromBoolean(bool value);
  static TCellValue FromError(int32_t code);
  static TCellValue FromFormula(const TFormula& formula);
  static TCellValue FromFormula(TFormula&& formula);
  static TCellValue FromFormulaValue(const TSingleFormulaValue& value);
  static TCellValue FromCalcValue(const TFormulaValue& value);

  TCellValue(double value) : TCellValue(FromNumber(value)) {}
  TCellValue(int32_t value) : TCellValue(FromNumber(value)) {}
  TCellValue(int64_t value) : TCellValue(FromInteger(value)) {}
  TCellValue(bool value) : TCellValue(FromBoolean(value)) {}
  TCellValue(std::u16string_view text) : TCellValue(FromString(text)) {}
  TCellValue(const char16_t* text) : TCellValue(FromString(text)) {}
  TCellValue(const TRichString& text) : TCellValue(FromRichString(text)) {}
  TCellValue(const TFormula& formula) : TCellValue(FromFormula(formula)) {}

  TCellValueType Kind() const { return kind_; }
  // Each accepts one kind and raises EVadiDazCoreException (code 0) for another.
  double AsNumber() const;
  double AsDateTime() const;
  const TRichString& AsRichString() const;
  std::u16string AsStringValue() const;
  bool AsBoolean() const;
  int32_t AsError() const;
  TFormula AsFormula() const;
  explicit operator double() const { return AsNumber(); }
  explicit operator bool() const { return AsBoolean(); }
  explicit operator std::u16string() const { return AsStringValue(); }

  bool IsEmpty() const { return kind_ == TCellValueType::Empty; }
  bool IsNumber() const { return kind_ == TCellValueType::Number; }
  bool IsDateTime() const { return kind_ == TCellValueType::DateTime; }
  bool IsString() const { return kind_ == TCellValueType::StringValue; }
  bool IsBoolean() const { return kind_ == TCellValueType::Boolean; }
  bool IsError() const { return kind_ == TCellValueType::Error; }
  bool IsFormula() const { return kind_ == TCellValueType::Formula; }
  bool HasValue() const { return kind_ != TCellValueType::Empty; }

  // Raw fields, as the stores fill them.
  double RawNumber() const { return number_; }
  const TRichString& RawText() const { return text_; }
  const TSingleFormulaValue& RawResult() const { return result_; }
  const TFormulaSpan& RawSpan() const { return span_; }

  std::u16string ToString() const;
  TRichString ToRichString() const;
  TSingleFormulaValue ToFormulaValue() const;

  bool Equals(const TCellValue& o) const;
  bool NotEquals(const TCellValue& o) const { return !Equals(o); }
  bool operator==(const TCellValue& o) const { return Equals(o); }
  size_t GetHashCode() const;
  // Numbers, then strings, booleans, errors, and empty values last.
  int32_t CompareTo(const TCellValue& o) const;

 private:
  [[noreturn]] void WrongKind(TCellValueType asked) const;
  TCellValueType kind_ = TCellValueType::Empty;
  double number_ = 0;
  TRichString text_;
  TSingleFormulaValue result_;
  TFormulaSpan span_;
};

struct TCellValueHash {
  size_t operator()(const TCellValue& v) const { return v.GetHashCode(); }
};

}  // namespace workbook
