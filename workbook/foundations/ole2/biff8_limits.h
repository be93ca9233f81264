// BIFF8 ranges that reach the sheet's end keep reaching it in the engine's larger sheets,
// and the byte-array utility that clears part of a buffer.
#pragma once

#include <cstdint>

#include "workbook/foundations/streams.h"

namespace workbook {

// 65535 becomes the engine's last row index (1048575); any other row comes back unchanged.
int32_t ExpandBiff8LastRow(int32_t row);
// 255 becomes the engine's last column index (16383); any other column comes back unchanged.
int32_t ExpandBiff8LastCol(int32_t col);
// Sets count bytes to 0 from offset on. An offset above lastIndex raises ERangeError; the caller
// keeps offset + count within the buffer (a count past its end also raises ERangeError here).
void FillZeroAt(TBytes& buffer, int64_t lastIndex, int64_t offset, int64_t count);

}  // namespace workbook
