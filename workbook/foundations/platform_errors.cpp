/*
 * Defines the raising helpers out of line, and an exception that keeps its UTF-16 message beside
 * the UTF-8 text its base receives.
 */
#include "workbook/foundations/platform_errors.h"

#include "platform/rtl/unicode.h"
#include "workbook/foundations/exceptions.h"

namespace workbook {

EVadiDazException::EVadiDazException(const std::u16string& message)
    : rtl::Exception(rtl::Utf16ToUtf8(message)), message_(message) {}

void RaisePlain(const std::string& message) { throw rtl::Exception(message); }

void RaiseRangeError() { throw ERangeError("Range check error"); }

}  // namespace workbook
