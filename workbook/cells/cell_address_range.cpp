/*
 * Makes ranges from two corners that both have a value and tests ranges against sheet bounds.
 * Making one checks neither order nor bounds, so a caller that needs them asks IsValid.
 */
#include "workbook/cells/cell_address_range.h"

#include "workbook/cells/core_error_bridge.h"

namespace workbook {

TCellAddressRange TCellAddressRange::Create(const TCellAddress& topLeft, const TCellAddress& bottomRight) {
  if (!topLeft.HasValue()) cells_detail::CoreError(TCoreError::ParameterNull, {u"TopLeft"});
  if (!bottomRight.HasValue()) cells_detail::CoreError(TCoreError::ParameterNull, {u"BottomRight"});
  return {topLeft, bottomRight};
}

bool TCellAddressRange::IsValid(bool biff8Limits) const {
  const int32_t rows = biff8Limits ? WbConsts::XlsMaxRowCount : WbConsts::MaxRowCount;
  const int32_t cols = biff8Limits ? WbConsts::XlsMaxColumnCount : WbConsts::MaxColumnCount;
  // Only the bottom right needs an upper limit: the top left lies at or before it.
  return TopLeft.Row >= 1 && TopLeft.Col >= 1 && BottomRight.Row >= TopLeft.Row &&
         BottomRight.Col >= TopLeft.Col && BottomRight.Row <= rows && BottomRight.Col <= cols;
}

}  // namespace workbook
