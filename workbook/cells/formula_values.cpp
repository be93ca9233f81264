/*
 * Turns cell and formula values into text, numbers or single values, and folds an offset into a
 * signed range around zero.
 */
#include "workbook/cells/formula_values.h"

#include "workbook/cells/date_serial.h"
#include "workbook/foundations/messages.h"

namespace workbook {

std::u16string CellValueToString(const TCellValue& value) {
  if (value.Equals(TCellValue::Empty())) return {};
  if (value.IsBoolean()) return GetFormulaSymbol(value.AsBoolean() ? 1 : 2);
  return value.ToString();
}

std::u16string CellValueAsText(const TCellValue& value) { return value.ToString(); }

TCellValue CellValueDateToNumber(const TCellValue& value, bool dates1904) {
  if (value.IsNumber()) return value;
  if (value.IsDateTime()) return TCellValue::FromNumber(WbDateTime::ToSerial(value.AsDateTime(), dates1904));
  if (value.IsFormula()) return TCellValue::FromFormulaValue(value.AsFormula().Result);
  return value;
}

TFormulaValue FormulaValueToScalar(const TFormulaValue& value, bool dates1904) {
  if (value.IsArray()) {
    const TFormulaValueArrayRef array = value.ToArray();
    // A null array, one without rows and one whose first row is empty all give the default value
    // instead of an element.
    if (!array || array->empty() || (*array)[0].empty()) return TFormulaValue();
    return TFormulaValue::FromSingle((*array)[0][0]);
  }
  if (value.IsDateTime())
    return TFormulaValue::FromNumber(WbDateTime::ToSerial(value.AsDateTime(), dates1904));
  if (value.IsMissingArg()) return TFormulaValue::FromNumber(0);
  return value;
}

int32_t WrapSignedOffset(int32_t value, int32_t last) {
  const int64_t count = static_cast<int64_t>(last) + 1;
  // A last of -1 or less leaves no range to fold into, and the modulo below would divide by zero
  // for -1.
  if (count <= 0) return value;
  const int64_t half = count / 2;
  // With last = 255, half is 128: 200 gives 328 % 256 = 72, then 72 - 128 = -56. The remainder
  // keeps the sign of a negative operand, hence the correction: -200 gives -72, then 184, then 56.
  int64_t r = (static_cast<int64_t>(value) + half) % count;
  if (r < 0) r += count;
  return static_cast<int32_t>(r - half);
}

}  // namespace workbook
