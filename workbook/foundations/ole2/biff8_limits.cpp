/*
 * Widens the last BIFF8 row or column to the engine's last one and clears a range-checked stretch
 * of a byte array.
 */
#include "workbook/foundations/ole2/biff8_limits.h"

#include <cstring>

#include "workbook/foundations/platform_errors.h"
#include "workbook/foundations/sheet_limits.h"

namespace workbook {

int32_t ExpandBiff8LastRow(int32_t row) { return row == 65535 ? WbConsts::MaxRowIndex : row; }

int32_t ExpandBiff8LastCol(int32_t col) { return col == 255 ? WbConsts::MaxColumnIndex : col; }

void FillZeroAt(TBytes& buffer, int64_t lastIndex, int64_t offset, int64_t count) {
  if (offset < 0 || offset > lastIndex) RaiseRangeError();
  // The offset is checked before this return, so a bad offset raises even when count is 0.
  if (count <= 0) return;
  if (offset + count > static_cast<int64_t>(buffer.size())) RaiseRangeError();
  std::memset(buffer.data() + offset, 0, static_cast<size_t>(count));
}

}  // namespace workbook
