// What one read of the globals substream carries from record to record: the style part of the load
// (XF checksum and XF extensions, applied once every XF has been read), the INTERFACEHDR block and the
// workbook the formulas of defined names are read against.
#pragma once

#include "workbook/styles/xf_checksum.h"

namespace workbook {

class IFormulaWorkbook;

class TWorkbookLoader {
 public:
  explicit TWorkbookLoader(TWorkbookStyles& styles, IFormulaWorkbook* formulaWorkbook = nullptr)
      : Styles(styles), FormulaWorkbook(formulaWorkbook) {}
  TBiff8StylesLoader Styles;
  bool InInterfaceBlock = false;
  // What the formulas of NAME records are read against; without one NAME records are kept as read.
  IFormulaWorkbook* FormulaWorkbook;
};

}  // namespace workbook
