/*
 * Maps any integer to a valid chart style number, with style 2 as the fallback, and converts
 * between plain and extended numbers by 100.
 */
#include "workbook/charts/chart_style.h"

namespace workbook {

int32_t NormalizeChartStyle(int32_t n) { return (n >= 1 && n <= 48) || (n >= 101 && n <= 148) ? n : 2; }

int32_t BaseChartStyle(int32_t n) {
  if (n >= 1 && n <= 48) return n;
  if (n >= 101 && n <= 148) return n - 100;
  return 2;
}

bool IsExtendedChartStyle(int32_t n) { return n >= 100; }

int32_t StoredChartStyle(int32_t n) {
  return IsExtendedChartStyle(n) ? BaseChartStyle(n) + 100 : BaseChartStyle(n);
}

}  // namespace workbook
