// The workbook model behind a TXlsFile, for the tests, the dump tool and the benches: they look at the
// records and cells an operation left, which the file object's interface does not show. The program
// (app/, grid_excel/, sharing/) reaches a workbook only through TXlsFile's operations and never
// includes this header (scripts/check_layering.py fails when it does).
#pragma once

#include <cstdint>

#include "workbook/model/facade/xls_file.h"

namespace workbook {

class TXlsFileInternals {
 public:
  TXlsFileInternals() = delete;

  // The open workbook (TCoreError::NoOpenFile when none is open).
  static TWorkbook& Workbook(const TXlsFile& xls) { return xls.Workbook(); }
  // A sheet of the open workbook, 1-based (TCoreError::NoOpenFile when none is open).
  static TSheet& GetSheet(const TXlsFile& xls, int32_t sheet) { return xls.GetSheet(sheet); }
};

}  // namespace workbook
