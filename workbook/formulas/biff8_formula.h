// BIFF8 formula conversion: the parsed-expression bytes of a FORMULA, ARRAY, shared-formula, NAME,
// rule or chart record into a token list. Tokens keep their byte id (operand class included);
// references keep their EXTERNSHEET and name indexes. Jump and memory positions become token
// indexes. Every length is checked against the record data.
//
// A self-contained expression is one whose tokens are made of its own bytes alone: no array constant
// or memory area stored after it, no table, shared-formula or table-reference token, no call resolved
// through a defined name. A reader may keep such an expression's bytes and convert them when its
// tokens are asked for: the tokens are the same whenever they are made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace workbook {

class IFormulaWorkbook;
class TFunctionCache;
class TParsedTokenList;
class TBaseParsedToken;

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

// The same as one list that may be shared (a shared formula's, which every cell of its block reads):
// its tokens lie in a few blocks the list owns, not in a heap block each.
std::shared_ptr<const TParsedTokenList> ParseBiff8FormulaPacked(IFormulaWorkbook& workbook,
                                                                const TBiff8FormulaInput& input,
                                                                TBiff8FormulaFlags* flags = nullptr);

// Whether the expression is self-contained and converts without fail; nothing is made and nothing is
// reported. The flags are those the conversion gives.
bool IsSelfContainedBiff8Formula(IFormulaWorkbook& workbook, const TBiff8FormulaInput& input,
                                 TBiff8FormulaFlags* flags = nullptr);

// Tokens converted for one reading (a formula text written from a cell's kept expression). They lie
// in room the thread keeps from formula to formula and go with the scratch: a conversion costs no heap
// allocation once the room has grown to the formulas read. No list may take them.
class TBiff8ScratchTokens {
 public:
  TBiff8ScratchTokens();
  ~TBiff8ScratchTokens();
  TBiff8ScratchTokens(const TBiff8ScratchTokens&) = delete;
  TBiff8ScratchTokens& operator=(const TBiff8ScratchTokens&) = delete;

  // The tokens of the last conversion, in reverse Polish order.
  std::span<TBaseParsedToken* const> Tokens() const;

  struct TRoom;

 private:
  friend bool ConvertBiff8FormulaInto(IFormulaWorkbook&, const TBiff8FormulaInput&, TBiff8ScratchTokens&);
  TRoom* room_;
};

// The tokens of a self-contained expression into the scratch, as ParseBiff8Formula makes them; false
// (nothing reported, the scratch empty) for an expression that is not self-contained or does not
// convert.
bool ConvertBiff8FormulaInto(IFormulaWorkbook& workbook, const TBiff8FormulaInput& input,
                             TBiff8ScratchTokens& scratch);

}  // namespace workbook
