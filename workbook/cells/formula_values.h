// Small value functions around formula cells: the text of a value as formulas see it, date-times
// turned into serial numbers, one plain value of a calculation result, and the generic offset fold.
// The formula cell value itself (TFormula, TFormulaSpan) lives with the cell values.
#pragma once

#include <cstdint>
#include <string>

#include "workbook/cells/calc_value.h"
#include "workbook/cells/cell_value.h"

namespace workbook {

// Empty text for an empty value, "TRUE"/"FALSE" for booleans, the value's text otherwise.
std::u16string CellValueToString(const TCellValue& value);
std::u16string CellValueAsText(const TCellValue& value);
// A date-time becomes its serial number; a formula its cached result (a date-time result stays one).
TCellValue CellValueDateToNumber(const TCellValue& value, bool dates1904);
// An array gives its first element; a date-time its serial; a missing argument 0.
TFormulaValue FormulaValueToScalar(const TFormulaValue& value, bool dates1904);
// The value folded into -(count div 2) .. (count div 2) - 1 with count = last + 1.
int32_t WrapSignedOffset(int32_t value, int32_t last);

}  // namespace workbook
