// The border side value of cell formats (TWbOneBorder, kept with the cell formats) as the style
// lists compare and hash it: two sides without a line are equal whatever their colours.
#pragma once

#include <cstddef>

#include "workbook/cells/cell_format.h"

namespace workbook {

inline TWbOneBorder CreateBorderSide(TWbBorderStyle style, const TExcelColor& color) {
  TWbOneBorder side{};
  side.Style = style;
  side.Color = color;
  return side;
}
inline bool BorderSideCompare(const TWbOneBorder& a, const TWbOneBorder& b) { return a.Equals(b); }
inline bool BorderSideNotEquals(const TWbOneBorder& a, const TWbOneBorder& b) { return !a.Equals(b); }
inline size_t BorderSideGetHashCode(const TWbOneBorder& side) { return side.GetHashCode(); }

}  // namespace workbook
