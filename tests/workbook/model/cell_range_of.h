#pragma once
// A cell range from its corner cells (1-based rows and columns), as the file object's range
// methods take it.
#include <cstdint>

#include "workbook/cells/cell_range.h"

namespace workbook::model_test {

inline TXlsCellRange R(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  return TXlsCellRange::Create(r1, c1, r2, c2);
}

}  // namespace workbook::model_test
