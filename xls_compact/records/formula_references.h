// What formula text and tokens need to know of the workbook: sheet names, extern-sheet entries and
// defined names. The workbook globals answer; the cell store passes the questions on.
#pragma once

#include <string>
#include <string_view>

namespace xls_compact {

class TFormulaReferences {
 public:
  virtual ~TFormulaReferences() = default;
  // The text before a reference into the extern sheet, "!" included ('Sheet1'!).
  virtual std::u16string GetSheetName(int externSheet) = 0;
  // The text of a defined name (externSheet -1: the workbook's own names; nameIndex from 0).
  virtual std::u16string GetName(int externSheet, int nameIndex) = 0;
  // The text of a name reached through an extern-sheet entry: the entry's sheet text and the name.
  virtual std::u16string GetExternName(int externSheet, int nameIndex) {
    return GetSheetName(externSheet) + GetName(externSheet, nameIndex);
  }
  // The index of the sheet whose name equals the given one without regard to case.
  virtual bool FindSheet(std::u16string_view name, int& sheetIndex) = 0;
  // The extern-sheet entry of a first..last sheet pair, added when missing.
  virtual int AddExternSheet(int firstSheet, int lastSheet) = 0;
};

}  // namespace xls_compact
