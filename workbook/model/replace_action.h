// What a replace hands to its callback for each cell it changes, and the callback itself.
#pragma once

#include <cstdint>
#include <functional>

#include "workbook/cells/cell_value.h"

namespace workbook {

// One replacement: the cell (1-based), its format index and the new value, both of which the callback
// may change, and the running number of the replacement (1 for the first of the operation). A callback
// that writes the cell itself sets Handled.
class TReplaceAction {
 public:
  int32_t Row = 0;
  int32_t Col = 0;
  int32_t XF = 0;
  int32_t ReplaceCount = 0;
  TCellValue Value;
  bool Handled = false;

  static TReplaceAction Create(int32_t row, int32_t col, int32_t replaceCount, int32_t xf, TCellValue value) {
    TReplaceAction a;
    a.Row = row;
    a.Col = col;
    a.XF = xf;
    a.ReplaceCount = replaceCount;
    a.Value = std::move(value);
    return a;
  }
};

using TReplaceCallback = std::function<void(TReplaceAction&)>;

}  // namespace workbook
