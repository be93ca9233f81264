// Formulas handed out and taken in as public tokens.
#include "workbook/cells/cell_list.h"
#include "workbook/formulas/formula_writer.h"
#include "workbook/formulas/parsed_token.h"
#include "workbook/formulas/public_token_conversion.h"
#include "workbook/formulas/reference_tokens.h"
#include "workbook/formulas/text_to_tokens.h"
#include "workbook/formulas/token_list.h"
#include "workbook/foundations/xls_adapter_errors.h"
#include "workbook/model/facade/xls_file.h"

namespace workbook {
namespace {

// Looks for the tokens that stand for an array formula or a data table in place of a formula of
// their own; ConvertFormulaToTokens refuses a list that holds one.
bool HoldsArrayOrTable(const TParsedTokenList& tokens) {
  for (int32_t i = 0; i < tokens.Count(); ++i) {
    const int32_t id = tokens.GetToken(i)->GetId();
    if (id == ptg::Exp || id == ptg::Tbl) return true;
  }
  return false;
}

[[noreturn]] void ArraysNotSupported() {
  RaiseXlsAdapterError(TXlsAdapterError::ArrayFormulasNotSupported, {});
}

}  // namespace

// Takes 1-based positions and returns null for a cell without a formula.
ITokenList TXlsFile::GetCellFormulaTokens(int32_t sheet, int32_t row, int32_t col) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  const TCellList& cells = CheckSheet(sheet).Cells;
  // A row past the last stored one raises, unlike an empty cell in a stored row.
  if (row - 1 >= cells.Count()) RaiseXlsAdapterError(TXlsAdapterError::InvalidRow, {row});
  const TParsedTokenList* tokens = cells.GetCellFormulaTokens(row - 1, col - 1);
  if (tokens == nullptr) return nullptr;
  TCellValue value;
  int32_t xf = -1;
  cells.GetCellValueAndXF(row - 1, col - 1, -1, nullptr, value, xf);
  // The span comes from the cell's formula value; a single cell is assumed when the value is no
  // formula.
  const TFormulaSpan span = value.IsFormula() ? value.AsFormula().Span : TFormulaSpan::CreateSingleCell();
  if (tokens->IsSingleExpToken()) {
    // A cell of an array formula: the array's own tokens, found at its first cell.
    const auto* pointer = static_cast<const TExp_Token*>(tokens->GetToken(0));
    // Each cell of the array holds just a pointer, so its position leads to the shared tokens; the
    // result is marked as an array and given the span.
    const TParsedTokenList* array = cells.GetArrayTokens(pointer->Row, pointer->Col);
    if (array == nullptr) return nullptr;
    ITokenList result = ParsedToPublicTokens(*array, &FormulaWorkbook());
    result->IsArrayFormula = true;
    result->Span = span;
    return result;
  }
  return ParsedToPublicTokens(*tokens, &FormulaWorkbook());
}

ITokenList TXlsFile::ConvertFormulaToTokens(int32_t sheet, const std::u16string& formula) {
  CheckOpen();
  CheckSheet(sheet);
  // Array text in braces is refused before parsing; the token check below covers what the parser
  // itself may produce.
  if (!formula.empty() && formula.front() == u'{') ArraysNotSupported();
  std::unique_ptr<TFormulaConvertTextToInternal> parser =
      TFormulaConvertTextToInternal::Create(&FormulaWorkbook(), sheet - 1, formula, true);
  parser->Parse();
  std::unique_ptr<TParsedTokenList> tokens(parser->ExtractTokens());
  // An absent parse result becomes an empty list, so the caller gets no null here.
  if (!tokens) return CreateTokenList();
  if (HoldsArrayOrTable(*tokens)) ArraysNotSupported();
  return ParsedToPublicTokens(*tokens, &FormulaWorkbook());
}

void TXlsFile::SetCellFormulaTokens(int32_t sheet, int32_t row, int32_t col, const ITokenList& tokens) {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  TSheet& target = CheckSheet(sheet);
  // A null list leaves the cell unchanged, though the position has been checked by then.
  if (!tokens) return;
  // Conversion comes before any write, so an error in it leaves the cell as it was.
  std::unique_ptr<TParsedTokenList> parsed = PublicToParsedTokens(*tokens, FormulaWorkbook());
  if (tokens->IsArrayFormula) {
    const TFormulaSpan& span = tokens->Span;
    // Computed in 64 bits so that a huge span cannot overflow: row 10 with 3 rows ends at 12. A
    // span that is empty or runs off the sheet stores nothing.
    const int64_t lastRow = int64_t{row} + span.GetRowSpan() - 1;
    const int64_t lastCol = int64_t{col} + span.GetColSpan() - 1;
    if (span.GetRowSpan() < 1 || span.GetColSpan() < 1 || lastRow > WbConsts::MaxRowCount ||
        lastCol > WbConsts::MaxColumnCount)
      return;
    target.Cells.SetArrayFormulaTokens(row - 1, col - 1, *parsed,
                                       TFormulaSpan::Create(span.GetRowSpan(), span.GetColSpan(), true), -1);
  } else {
    // Only the formula is stored, with an empty value; the pending recalculation set below has to
    // supply the result.
    target.Cells.StoreValue(row - 1, col - 1, TCellValue::Empty(), -1, parsed.get());
  }
  // Conditional formats may depend on the changed cell, so their evaluated state is dropped.
  target.ConditionalFormatEvaluator.Invalidate();
  SetRecalcPending(true);
}

std::u16string TXlsFile::ConvertTokensToFormulaText(int32_t row, int32_t col,
                                                    const ITokenList& tokens) const {
  CheckOpen();
  CheckRow(row);
  CheckCol(col);
  if (!tokens) return {};
  std::unique_ptr<TParsedTokenList> parsed = PublicToParsedTokens(*tokens, FormulaWorkbook());
  // The cell position is the base from which the formula is written out; no cell is read or
  // changed.
  return TFormulaConvertInternalToText::FormulaToText(*parsed, row - 1, col - 1, &FormulaWorkbook(), nullptr);
}

}  // namespace workbook
