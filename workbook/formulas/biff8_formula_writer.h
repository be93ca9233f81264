// BIFF8 formula bytes from a token list: the parsed-expression form a FORMULA, ARRAY or rule record
// carries. Jump and memory tokens are left out (they only speed up a calculation); every other token
// is written with its own id, operand class included.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace workbook {

class TParsedTokenList;

// Appends the expression of the tokens to out and answers true; false (out as it was) when a token
// has no BIFF8 form here, with the token's description in failure when it is not nil.
bool EncodeBiff8Formula(const TParsedTokenList& tokens, std::vector<uint8_t>& out,
                        std::u16string* failure = nullptr);

}  // namespace workbook
