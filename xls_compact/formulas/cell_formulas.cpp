// The formula side of the cell store: formula texts shown from and parsed into its cells.
#include "xls_compact/formulas/cell_formulas.h"

#include "xls_compact/formulas/formula_parser.h"
#include "xls_compact/formulas/formula_text.h"
#include "xls_compact/records/formula_records.h"
#include "xls_compact/vocabulary/record_ids.h"

namespace xls_compact {

std::u16string TCellFormulas::GetFormula(int row, int col) const {
  const TFormulaRecord* f = cells_.FormulaRecord(row, col);
  if (!f) return {};
  f->TokenEnd();
  // Tokens start at byte 22 because AssignFormulaX puts the two-byte token length at byte 20.
  return TokensToFormulaText(f->Data.data(), f->Data.size(), 22, &cells_);
}

void TCellFormulas::SetFormula(int row, int col, std::u16string_view formula, int xf) const {
  AssignFormulaX(row, col, formula, TXlsVariant(), xf, false);
}

void TCellFormulas::AssignFormulaX(int row, int col, std::u16string_view formula, const TXlsVariant& value,
                                   int xf, bool options1904) const {
  const int f = cells_.NewCellFormat(row, col, xf);
  std::unique_ptr<TCellRecord> record;
  if (!formula.empty()) {
    TParseString p(formula, &cells_, TFmReturnType::fmValue);
    p.Parse();
    // The 20 fixed bytes come before the length word and the tokens. "=1" parses to three token
    // bytes, so TotalSize is 5 and the record data takes 25.
    auto r = TFormulaRecord::CreateFromData(RecordId::Formula, static_cast<uint16_t>(p.TotalSize() + 20), row,
                                            col, f, value, options1904);
    p.CopyToPtr(r->Data.data(), 20);
    record = std::move(r);
  }
  // With an empty formula the record is still null here, and that is what empties the position.
  cells_.PlaceFormulaRecord(row, col, std::move(record));
}

std::unique_ptr<TNameRecord> CreateNameRecord(const TXlsNamedRange& Range,
                                              std::u16string_view defaultSheetName, TCellList* CellList) {
  // Works on a copy so that Range keeps its text; only spaces are trimmed, not tabs.
  std::u16string text = Range.RangeFormula;
  while (!text.empty() && text.front() == u' ') text.erase(text.begin());
  while (!text.empty() && text.back() == u' ') text.pop_back();
  std::vector<uint8_t> formula;
  if (!text.empty()) {
    // References without a sheet get defaultSheetName, and fmRef leaves a reference as a reference
    // instead of turning it into a value.
    TParseString p = TParseString::CreateExt(text, CellList, true, defaultSheetName, TFmReturnType::fmRef);
    p.Parse();
    // Two bytes fewer than TotalSize, because the tokens are copied without their length word.
    formula.resize(p.TotalSize() - 2);
    p.CopyToPtrNoLen(formula.data(), 0);
  }
  return TNameRecord::CreateFromTokens(Range, formula);
}

}  // namespace xls_compact
