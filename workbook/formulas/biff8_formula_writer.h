// BIFF8 formula bytes from a token list: the parsed-expression form a FORMULA, ARRAY or rule record
// carries. Memory tokens are left out (they only speed up a calculation), IF and CHOOSE get their
// jumps whether the list has them or not; every other token is written with its own id, operand
// class included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workbook {

class TParsedTokenList;

// The expression and the data after it (the values of array constants).
struct TBiff8FormulaBytes {
  std::vector<uint8_t> Tokens;
  std::vector<uint8_t> Extra;
};

// Appends the expression and its data to out and answers true; false when a token has no BIFF8 form
// here or the list is not a well-formed expression, with that token's id in failedTokenId.
bool EncodeBiff8Formula(const TParsedTokenList& tokens, TBiff8FormulaBytes& out, int32_t& failedTokenId);

// Appends the expression of the tokens to out and answers true; false (out as it was) when a token
// has no BIFF8 form here (array constants included: there is no room for their values), with the token's
// description in failure when it is not nil.
bool EncodeBiff8Formula(const TParsedTokenList& tokens, std::vector<uint8_t>& out,
                        std::u16string* failure = nullptr);

}  // namespace workbook
