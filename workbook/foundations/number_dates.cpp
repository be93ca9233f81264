/*
 * Formats a date-time number with the short date or short time pattern taken from the settings
 * passed in.
 */
#include "platform/rtl/convert.h"
#include "workbook/foundations/number_utils.h"

namespace workbook {

std::u16string DateToShortText(double dateTime, const rtl::TFormatSettings& fs) {
  return rtl::FormatDateTime(fs.ShortDateFormat, dateTime, fs);
}

std::u16string TimeToShortText(double dateTime, const rtl::TFormatSettings& fs) {
  return rtl::FormatDateTime(fs.ShortTimeFormat, dateTime, fs);
}

}  // namespace workbook
