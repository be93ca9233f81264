// Object formulas read against an open workbook: their text and the cells they name, and the texts
// linked to cells brought up to date.
#pragma once

#include "workbook/biff8/drawing/escher_opt.h"

namespace workbook {

class TWorkbook;
class TXlsFile;
class TEscherContainerRecord;

class TWorkbookObjectFormulas final : public IObjectFormulaReader {
 public:
  explicit TWorkbookObjectFormulas(TWorkbook& book) : book_(book) {}
  std::u16string FormulaText(const TObjFormula& formula) const override;
  bool FormulaRange(const TObjFormula& formula, TXlsCellRange& range, std::u16string& sheet) const override;

 private:
  TWorkbook& book_;
};

// Every text box at or below the container whose text is linked to a cell takes the text the cell shows
// (with the stored runs that still fit); book is the file's open workbook.
void ShowLinkedTexts(const TXlsFile& xls, TWorkbook& book, TEscherContainerRecord* container);

}  // namespace workbook
