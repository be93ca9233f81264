// The compact engine's own invariants. Where a state that the code itself guarantees does not hold,
// the fault is the program's, never a file's: damaged input raises the reading errors of
// xls_message.h. This name marks such sites so that a reader tells a bug from bad input; the error
// raised is the one callers have always seen.
#pragma once

#include "xls_compact/vocabulary/xls_message.h"

namespace xls_compact {

// "VadiDaz: Logical Error".
[[noreturn]] inline void RaiseBrokenInvariant() { RaiseMessage(ErrInternal); }

}  // namespace xls_compact
