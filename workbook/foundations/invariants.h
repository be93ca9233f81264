// The engine's own invariants. Where a state that the code itself guarantees does not hold, the fault
// is the program's: never a file's (damaged input raises the file-format errors of
// xls_adapter_errors.h) nor a caller's (bad arguments raise the parameter errors, misuse of an
// interface the internal error at the interface). These names mark such sites so that a reader tells
// a bug from bad input; the errors raised are the ones callers have always seen.
#pragma once

#include "workbook/foundations/messages.h"
#include "workbook/foundations/xls_adapter_errors.h"

namespace workbook {

// Core error 0, "VadiDaz: Internal Error.".
[[noreturn]] inline void RaiseBrokenInvariant() { RaiseCoreError(TCoreError::InternalError); }

// File-format error 0, "VadiDaz: Internal Error": the record layer's own invariants.
[[noreturn]] inline void RaiseBrokenRecordInvariant() {
  RaiseXlsAdapterError(TXlsAdapterError::InternalError);
}

}  // namespace workbook
