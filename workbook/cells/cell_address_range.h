// A cell range given by two cell addresses: the range a picture shows or a control reads.
#pragma once

#include "workbook/cells/cell_address.h"

namespace workbook {

// A cell range given by its two corners (1-based): the range a picture shows or a control reads.
// Empty when neither corner has a value.
struct TCellAddressRange {
  TCellAddress TopLeft;
  TCellAddress BottomRight;

  // Core error 171 naming "TopLeft" or "BottomRight" for a corner without a value.
  static TCellAddressRange Create(const TCellAddress& topLeft, const TCellAddress& bottomRight);
  static TCellAddressRange Clear() { return {}; }
  bool IsEmpty() const { return !TopLeft.HasValue() && !BottomRight.HasValue(); }
  bool IsSet() const { return !IsEmpty(); }
  // Corners in order, starting at row and column 1, ending inside a sheet of the given size (xlsx
  // sheets unless the BIFF8 limits are asked for).
  bool IsValid(bool biff8Limits = false) const;
  bool operator==(const TCellAddressRange& o) const {
    return TopLeft == o.TopLeft && BottomRight == o.BottomRight;
  }
};

}  // namespace workbook
