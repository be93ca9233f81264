// A formula as a list of self-contained token objects, for programs that inspect or build formulas
// token by token without the parsed-token classes. Nothing of the engine's own reading uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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
