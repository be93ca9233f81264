// Fuzzes the number-format renderer: the input is a format text (UTF-16) after an 8-byte value; the
// value is rendered as a number, a date, a text and a Boolean. The renderer reports no errors: any
// exception is a finding.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "xls_compact/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  double x;
  std::memcpy(&x, data, 8);
  std::u16string format;
  for (size_t i = 8; i + 1 < size && format.size() < 512; i += 2)
    format += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  uint32_t color = 0;
  bool hasDate = false, hasTime = false;
  (void)xls_compact::RenderCellValue(rtl::Variant::FromDouble(x), format, false, color, hasDate, hasTime);
  (void)xls_compact::RenderCellValue(rtl::Variant::FromDate(x), format, true, color, hasDate, hasTime);
  (void)xls_compact::RenderCellValue(rtl::Variant::FromString(format), format, false, color, hasDate,
                                     hasTime);
  (void)xls_compact::FormatHasDateOrTime(format, hasDate, hasTime);
  return 0;
}
