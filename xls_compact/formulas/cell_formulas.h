// The formula side of a sheet's cell store: a formula cell's tokens shown as text, and a text parsed
// into a formula cell. The cell store itself (xls_compact/records) keeps the formula records.
#pragma once

#include <string>
#include <string_view>

#include "xls_compact/records/cell_store.h"
#include "xls_compact/vocabulary/xls_types.h"

namespace xls_compact {

class TCellFormulas {
 public:
  explicit TCellFormulas(TCellList& cells) : cells_(cells) {}
  // The formula text of a formula cell, empty for other cells. Rows and columns outside the sheet raise.
  std::u16string GetFormula(int row, int col) const;
  // A formula without a cached value, with its XF (-1 keeps the present format).
  void SetFormula(int row, int col, std::u16string_view formula, int xf = -1) const;
  // A formula with its cached value (an empty text: no formula, the position is emptied as a value);
  // the parser's messages raise before anything changes.
  void AssignFormulaX(int row, int col, std::u16string_view formula, const TXlsVariant& value, int xf,
                      bool options1904) const;

 private:
  TCellList& cells_;
};

}  // namespace xls_compact
