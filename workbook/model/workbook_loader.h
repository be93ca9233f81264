// What one read of the globals substream carries from record to record: the style part of the load
// (XF checksum and XF extensions, applied once every XF has been read), the INTERFACEHDR block and the
// workbook the formulas of defined names are read against. A style record that cannot be read ends
// the load unless the workbook loads tolerantly.
#pragma once

#include "workbook/formulas/formula_workbook.h"
#include "workbook/styles/xf_checksum.h"

namespace workbook {

class TWorkbookLoader {
 public:
  explicit TWorkbookLoader(TWorkbookStyles& styles, IFormulaWorkbook* formulaWorkbook = nullptr)
      : Styles(styles, formulaWorkbook != nullptr && formulaWorkbook->TolerantLoading()),
        FormulaWorkbook(formulaWorkbook) {}
  TBiff8StylesLoader Styles;
  bool InInterfaceBlock = false;
  // What the formulas of NAME records are read against; without one NAME records are kept as read.
  IFormulaWorkbook* FormulaWorkbook;
};

}  // namespace workbook
