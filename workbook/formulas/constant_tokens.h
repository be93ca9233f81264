// Constant tokens: integers, numbers, strings, booleans and error values. Each list owns its own;
// they carry no operand class.
#pragma once

#include <string>

#include "workbook/cells/calc_value.h"
#include "workbook/formulas/parsed_token.h"

namespace workbook {

// Common base of the constant tokens. The copy constructor is protected, so outside code cannot
// copy a token by value and cut off its derived part.
class TDataToken : public TBaseParsedToken {
 public:
  TDataToken() : TBaseParsedToken(0) {}

 protected:
  TDataToken(const TDataToken&) = default;
};

// Holds a TFormulaValue rather than an int32_t: CreateFromValue can store a value of another kind,
// which GetNumber then converts. SameToken compares these numbers, not the kinds behind them.
class TIntDataToken : public TDataToken {
 public:
  explicit TIntDataToken(int32_t value) : Value(TFormulaValue::FromNumber(value)) {}
  static TTokenPtr<TIntDataToken> CreateFromValue(const TFormulaValue& value);
  TESS_TOKEN_DOCLONE(TIntDataToken)
  int32_t GetId() const override { return ptg::Int; }
  bool SameToken(const TBaseParsedToken* other) const override;
  // A plain number is read as it is held.
  double GetNumber() const {
    return Value.Kind() == static_cast<int32_t>(TFormulaValueType::Number) ? Value.RawNumber()
                                                                           : Value.AsNumber();
  }

  TFormulaValue Value;

 protected:
  TIntDataToken(const TIntDataToken&) = default;
};

// SameToken compares the doubles exactly: the sum 0.1 + 0.2 differs from 0.3, and NaN differs from
// itself.
class TNumDataToken : public TDataToken {
 public:
  explicit TNumDataToken(double value) : Value(value) {}
  TESS_TOKEN_DOCLONE(TNumDataToken)
  int32_t GetId() const override { return ptg::Num; }
  bool SameToken(const TBaseParsedToken* other) const override;
  double GetNumber() const { return Value; }

  double Value;

 protected:
  TNumDataToken(const TNumDataToken&) = default;
};

// Comparison is character by character, so "a" and "A" are different constants. Unless checkLength
// is asked for, a text of more than 255 characters is accepted.
class TStrDataToken : public TDataToken {
 public:
  // With checkLength, a text over 255 characters raises TCoreError::StringConstantTooLong naming the formula
  // text.
  TStrDataToken(std::u16string text, const std::u16string& formulaText = {}, bool checkLength = false);
  TESS_TOKEN_DOCLONE(TStrDataToken)
  int32_t GetId() const override { return ptg::Str; }
  bool SameToken(const TBaseParsedToken* other) const override;
  const std::u16string& GetText() const { return Text; }

  std::u16string Text;

 protected:
  TStrDataToken(const TStrDataToken&) = default;
};

class TBoolDataToken : public TDataToken {
 public:
  explicit TBoolDataToken(bool value) : Value(value) {}
  TESS_TOKEN_DOCLONE(TBoolDataToken)
  int32_t GetId() const override { return ptg::Bool; }
  bool SameToken(const TBaseParsedToken* other) const override;
  bool GetValue() const { return Value; }

  bool Value;

 protected:
  TBoolDataToken(const TBoolDataToken&) = default;
};

// Keeps the numeric code only; the text of an error, such as #REF!, is not part of the token. Two
// error tokens are the same when their codes match.
class TErrDataToken : public TDataToken {
 public:
  explicit TErrDataToken(int32_t errorCode) : ErrorCode(errorCode) {}
  TESS_TOKEN_DOCLONE(TErrDataToken)
  int32_t GetId() const override { return ptg::Err; }
  bool SameToken(const TBaseParsedToken* other) const override;
  int32_t GetErrorCode() const { return ErrorCode; }

  int32_t ErrorCode;

 protected:
  TErrDataToken(const TErrDataToken&) = default;
};

}  // namespace workbook
