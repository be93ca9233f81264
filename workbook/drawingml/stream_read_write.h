// Whole-buffer stream transfer used by the container readers and writers.
#pragma once

#include <cstdint>
#include <vector>

#include "workbook/foundations/streams.h"

namespace workbook {

// Reads (write = false) or writes count bytes of the array from offset. Reading repeats partial
// reads; when the stream ends before count bytes arrived it raises EReadError with core message 102
// "End of stream reached with {0} bytes left to read" ({0} = the bytes still missing). Writing
// raises EWriteError when the stream accepts nothing. The range must lie inside the array
// (ERangeError otherwise).
void StreamReadWriteBytes(TStream& stream, std::vector<uint8_t>& bytes, int64_t offset, int64_t count,
                          bool write);

}  // namespace workbook
