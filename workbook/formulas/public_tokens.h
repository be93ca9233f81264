// A formula as a list of self-contained token objects, for programs that inspect or build formulas
// token by token without the parsed-token classes. Nothing of the engine's own reading uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "workbook/cells/calc_value.h"
#include "workbook/cells/cell_value.h"

namespace workbook {

enum class TTokenType : int32_t {
  CellAddress = 0,
  RelativeCellAddress = 1,
  CellRange = 2,
  RelativeCellRange = 3,
  Function = 4,
  Operator = 5,
  RangeOp = 6,
  Whitespace = 7,
  Parenthesis = 8,
  Name = 9,
  Data = 10,
  DataArray = 11,
  MissingArgument = 12,
  ReferenceError = 13,
  StructuredReference = 14,
  LambdaCallName = 15,
  LambdaParameterReference = 16,
  LambdaParameterDefinition = 17,
  Unsupported = 18
};

// One token; each kind's class adds its data.
class TToken {
 public:
  explicit TToken(TTokenType kind) : Kind(kind) {}
  virtual ~TToken() = default;
  TToken(const TToken&) = delete;
  TToken& operator=(const TToken&) = delete;
  const TTokenType Kind;
};

// The kinds' own data. Rows and columns are 0-based; in the relative kinds a part that is not
// absolute holds its offset from the formula's cell. TokenId is the binary token id (with its operand
// class) where the kind has several; ExternSheet the EXTERNSHEET index of a 3-D form, else -1.
struct TTokenCellPart {
  int32_t Row = 0;
  int32_t Col = 0;
  bool RowAbsolute = false;
  bool ColAbsolute = false;
  bool operator==(const TTokenCellPart&) const = default;
};

class TTokenCellAddress : public TToken {
 public:
  TTokenCellAddress() : TToken(TTokenType::CellAddress) {}
  int32_t TokenId = 0;
  int32_t ExternSheet = -1;
  TTokenCellPart Cell;

 protected:
  explicit TTokenCellAddress(TTokenType kind) : TToken(kind) {}
};

class TTokenRelativeCellAddress : public TTokenCellAddress {
 public:
  TTokenRelativeCellAddress() : TTokenCellAddress(TTokenType::RelativeCellAddress) {}
};

class TTokenCellRange : public TToken {
 public:
  TTokenCellRange() : TToken(TTokenType::CellRange) {}
  int32_t TokenId = 0;
  int32_t ExternSheet = -1;
  TTokenCellPart First;
  TTokenCellPart Last;

 protected:
  explicit TTokenCellRange(TTokenType kind) : TToken(kind) {}
};

class TTokenRelativeCellRange : public TTokenCellRange {
 public:
  TTokenRelativeCellRange() : TTokenCellRange(TTokenType::RelativeCellRange) {}
};

// A call: the function by its id and name (an id the table lacks is found by name), the arguments
// taken from the tokens before it.
class TTokenFunction : public TToken {
 public:
  TTokenFunction() : TToken(TTokenType::Function) {}
  int32_t TokenId = 0;
  int32_t FunctionId = -1;
  int32_t ArgCount = 0;
  std::u16string Name;
};

// Arithmetic, comparison, concatenation, sign and percent operators.
class TTokenOperator : public TToken {
 public:
  TTokenOperator() : TToken(TTokenType::Operator) {}
  int32_t TokenId = 0;
};

// Intersection, union and range operators.
class TTokenRangeOp : public TToken {
 public:
  TTokenRangeOp() : TToken(TTokenType::RangeOp) {}
  int32_t TokenId = 0;
};

// Spaces or line breaks of the formula text: SpaceKind 0-6 as the binary attribute stores it.
class TTokenWhitespace : public TToken {
 public:
  TTokenWhitespace() : TToken(TTokenType::Whitespace) {}
  int32_t SpaceKind = 0;
  int32_t Count = 0;
  bool Volatile = false;
};

class TTokenParenthesis : public TToken {
 public:
  TTokenParenthesis() : TToken(TTokenType::Parenthesis) {}
};

// A defined name by its 0-based index in the workbook's name list (or the external names of
// ExternSheet's file); Name is its text for readers.
class TTokenName : public TToken {
 public:
  TTokenName() : TToken(TTokenType::Name) {}
  int32_t TokenId = 0;
  int32_t ExternSheet = -1;
  int32_t NameIndex = 0;
  std::u16string Name;
};

class TTokenData : public TToken {
 public:
  TTokenData() : TToken(TTokenType::Data) {}
  int32_t TokenId = 0;
  TSingleFormulaValue Value;
};

class TTokenDataArray : public TToken {
 public:
  TTokenDataArray() : TToken(TTokenType::DataArray) {}
  int32_t TokenId = 0;
  TFormulaValueArrayRef Values;
};

class TTokenMissingArgument : public TToken {
 public:
  TTokenMissingArgument() : TToken(TTokenType::MissingArgument) {}
};

// A reference that no longer points anywhere (#REF!), cell or area, plain or 3-D.
class TTokenReferenceError : public TToken {
 public:
  TTokenReferenceError() : TToken(TTokenType::ReferenceError) {}
  int32_t TokenId = 0;
  int32_t ExternSheet = -1;
};

class TTokenStructuredReference : public TToken {
 public:
  TTokenStructuredReference() : TToken(TTokenType::StructuredReference) {}
  std::u16string ExternalFile;
  std::u16string TableName;
  uint8_t Specifiers = 0;
  std::u16string FirstColumnName;
  std::u16string LastColumnName;
  bool SpaceAfterComma = false;
  bool SpaceInsideBrackets = false;
};

// A call of a lambda value: the callee, which a call of a user-defined function names, is the value
// the tokens before the arguments compute (a LAMBDA, a LAMBDA or LET parameter, an expression in
// parentheses), as in LAMBDA(x,x+1)(2). ArgCount counts the callee with the arguments, as the binary
// form does; TokenId is the variable-argument call id with its operand class.
class TTokenLambdaCallName : public TToken {
 public:
  TTokenLambdaCallName() : TToken(TTokenType::LambdaCallName) {}
  int32_t TokenId = 0;
  int32_t ArgCount = 0;
};

class TTokenLambdaParameterReference : public TToken {
 public:
  TTokenLambdaParameterReference() : TToken(TTokenType::LambdaParameterReference) {}
  std::u16string Name;
};

class TTokenLambdaParameterDefinition : public TToken {
 public:
  TTokenLambdaParameterDefinition() : TToken(TTokenType::LambdaParameterDefinition) {}
  std::u16string Name;
  bool IsOptional = false;
};

// A token without a public form: its id and argument count only; it cannot be turned back.
class TTokenUnsupported : public TToken {
 public:
  TTokenUnsupported() : TToken(TTokenType::Unsupported) {}
  int32_t TokenId = 0;
  int32_t ArgCount = 0;
};

// The tokens of one formula in reverse Polish order; the list owns them. Indexes outside the list
// (for Insert outside 0..Count) raise EArgumentOutOfRangeException "Index out of bounds".
class TTokenList {
 public:
  int32_t Add(std::unique_ptr<TToken> token);
  void Clear() { tokens_.clear(); }
  void Insert(int32_t index, std::unique_ptr<TToken> token);
  void Delete(int32_t index);
  int32_t Count() const { return static_cast<int32_t>(tokens_.size()); }
  TToken& GetToken(int32_t index) const;
  void SetToken(int32_t index, std::unique_ptr<TToken> token);
  std::vector<std::unique_ptr<TToken>>::const_iterator begin() const { return tokens_.begin(); }
  std::vector<std::unique_ptr<TToken>>::const_iterator end() const { return tokens_.end(); }

  bool IsArrayFormula = false;
  TFormulaSpan Span;

 private:
  void Check(int32_t index, int32_t limit) const;
  std::vector<std::unique_ptr<TToken>> tokens_;
};

using ITokenList = std::shared_ptr<TTokenList>;

// An empty list with room for the given number of tokens.
ITokenList CreateTokenList(int32_t capacity = 0);

}  // namespace workbook
