// Object formulas read against an open workbook: their text and the cells they name.
#pragma once

#include "workbook/biff8/drawing/escher_opt.h"

namespace workbook {

class TWorkbook;

class TWorkbookObjectFormulas final : public IObjectFormulaReader {
 public:
  explicit TWorkbookObjectFormulas(TWorkbook& book) : book_(book) {}
  std::u16string FormulaText(const TObjFormula& formula) const override;
  bool FormulaRange(const TObjFormula& formula, TXlsCellRange& range, std::u16string& sheet) const override;

 private:
  TWorkbook& book_;
};

}  // namespace workbook
