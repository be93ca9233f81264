// Turning a parsed formula into public tokens and back. Tokens that only steer evaluation (jump and
// volatile attributes, memory tokens) have no public form and are left out; the binary writer puts
// the jumps back where a formula needs them.
#pragma once

#include <memory>

#include "workbook/formulas/public_tokens.h"

namespace workbook {

class IFormulaWorkbook;
class TParsedTokenList;

// The public tokens of a parsed list. A token without a public form becomes TTokenUnsupported. With a
// workbook, names carry their text and structured references their external file name.
ITokenList ParsedToPublicTokens(const TParsedTokenList& tokens, IFormulaWorkbook* workbook);

// The parsed list of public tokens, function and whitespace tokens taken from the workbook's cache. A
// TTokenUnsupported, a token id that does not fit its kind or a function neither id nor name finds is
// TXlsAdapterError::FormulaTokenNotSupported; a structured reference to a table the workbook lacks is
// the table error of the structured-reference reader.
std::unique_ptr<TParsedTokenList> PublicToParsedTokens(const TTokenList& tokens, IFormulaWorkbook& workbook);

}  // namespace workbook
