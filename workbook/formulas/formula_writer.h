// The formula text writer: a token list back into the text a user types (=SUM(A1:B2)), or in file
// form the text xlsx stores (no "=", prefixed function and parameter names). Parentheses come only
// from parenthesis tokens and whitespace only from whitespace attributes, so the text is what the
// file stored.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace workbook {

class IFormulaWorkbook;
class TParsedTokenList;
class TBaseParsedToken;

// What the writer asks of the sheet for the cells of array formulas and what-if tables.
class IFormulaCells {
 public:
  struct TTableInfo {
    int32_t Options = 0;                             // 0x4 row input, 0x8 two inputs
    int32_t Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;  // input cells, 0-based
  };
  virtual ~IFormulaCells() = default;
  // The array formula's tokens of the cell that holds its definition; nil when there is none.
  virtual const TParsedTokenList* ArrayFormula(int32_t row, int32_t col) const = 0;
  virtual bool TableFormula(int32_t row, int32_t col, TTableInfo& info) const = 0;
};

struct TFormulaTextOptions {
  bool R1C1 = false;
  bool FileForm = false;
  bool NoEquals = false;
  int32_t MaxStringLength = -1;
  // Shared tokens written for one cell of their group: the relative references (RefN, AreaN) are
  // resolved at the anchor cell (0-based) and folded into the sheet of that file kind, as the cell's
  // own copy of the tokens reads them; -1: no anchor.
  int32_t AnchorKind = -1;
  int32_t AnchorRow = 0, AnchorCol = 0;
};

class TFormulaConvertInternalToText {
 public:
  // Row and column are the 0-based cell the formula belongs to.
  static std::u16string FormulaToText(const TParsedTokenList& tokens, int32_t row, int32_t col,
                                      IFormulaWorkbook* workbook, const IFormulaCells* cells,
                                      bool r1c1 = false);
  // A token without a rule is TXlsAdapterError::FormulaTokenNotSupported; a list that pops more than it
  // pushed is TCoreError::FormulaCantBeEvaluated.
  static std::u16string TokensToText(const TParsedTokenList& tokens, int32_t row, int32_t col,
                                     IFormulaWorkbook* workbook, const IFormulaCells* cells,
                                     const TFormulaTextOptions& options);
  // The same for tokens no list holds (a scratch conversion's).
  static std::u16string TokensToText(std::span<TBaseParsedToken* const> tokens, int32_t row, int32_t col,
                                     IFormulaWorkbook* workbook, const IFormulaCells* cells,
                                     const TFormulaTextOptions& options);
};

}  // namespace workbook
