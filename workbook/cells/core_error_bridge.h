// Small helpers the cell model shares: raising core errors with text arguments, the format settings
// in force, and the general text of numbers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/rtl/format_settings.h"
#include "workbook/foundations/messages.h"

namespace workbook::cells_detail {

// Raises the core error of the code, its placeholders filled with the given texts in order.
[[noreturn]] void CoreError(TCoreError code, std::initializer_list<std::u16string> args);

// Decimal text of an integer, for error arguments.
std::u16string IntText(int64_t value);

// The format settings in force for the calling thread, and the invariant ones.
const rtl::TFormatSettings& CurrentSettings();
const rtl::TFormatSettings& InvariantSettings();

// General text of a double: 15 significant digits, fixed notation from 1E-5 up to 15 digits before
// the point, else scientific as "1E20" or "1E-6"; the settings' decimal separator.
std::u16string FloatText(double value, const rtl::TFormatSettings& settings);

}  // namespace workbook::cells_detail
