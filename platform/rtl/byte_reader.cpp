/*
 * Raises the default error for reads past a buffer's end.
 */
#include "platform/rtl/byte_reader.h"

namespace rtl {

void RaiseByteOverrun() { throw EByteOverrun("Read past the end of the data"); }

}  // namespace rtl
