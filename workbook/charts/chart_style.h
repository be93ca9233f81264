// Chart style numbers: 1 to 48 are the plain styles, 101 to 148 the same styles marked as extended
// (style number plus 100). Anything else stands for style 2.
#pragma once

#include <cstdint>

namespace workbook {

// n when it is a plain or an extended style, else 2.
int32_t NormalizeChartStyle(int32_t n);
// The plain style of n: n for 1..48, n - 100 for 101..148, else 2.
int32_t BaseChartStyle(int32_t n);
bool IsExtendedChartStyle(int32_t n);
// What a new chart stores for n: the base style, plus 100 when n is extended (100 and numbers above
// 148 become 102).
int32_t StoredChartStyle(int32_t n);

}  // namespace workbook
