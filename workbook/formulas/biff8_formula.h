// BIFF8 formula conversion: the parsed-expression bytes of a FORMULA, ARRAY, shared-formula, NAME,
// rule or chart record into a token list. Tokens keep their byte id (operand class included);
// references keep their EXTERNSHEET and name indexes. Jump and memory positions become token
// indexes. Every length is checked against the record data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace workbook {

class IFormulaWorkbook;
class TFunctionCache;
class TParsedTokenList;

struct TBiff8FormulaFlags {
  bool UsesSubtotal = false;
  bool UsesAggregate = false;
  // Where the record goes on past the expression and the extra data its tokens read.
  size_t End = 0;
};

struct TBiff8FormulaInput {
  const uint8_t* Data = nullptr;  // the record data
  size_t DataSize = 0;
  size_t Start = 0;            // first byte of the expression
  size_t Length = 0;           // expression bytes; extra data (array constants, memory areas) follows them
  int32_t Row = -1, Col = -1;  // the formula's cell for messages, 0-based
  bool RelativeMode = false;   // shared formulas, names, rules: 3-D references in relative form
  bool ObjFormulaMode = false;
};

// The tokens of one expression. A formula that cannot be converted (an unknown or unpublished
// token, a jump into the middle of a token, a bad array constant, bytes past the record) is xls
// TXlsAdapterError::FormulaNotSupported naming the cell; when the workbook tolerates load errors it gives nil
// instead, with an error-trace entry, so the cell keeps its cached value.
std::unique_ptr<TParsedTokenList> ParseBiff8Formula(IFormulaWorkbook& workbook,
                                                    const TBiff8FormulaInput& input,
                                                    TBiff8FormulaFlags* flags = nullptr);

}  // namespace workbook
