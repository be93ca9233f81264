// Raising the engine's core errors from the cell model with already formatted arguments.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace workbook::cells_detail {

// Raises the core error of the code, its placeholders filled with the given texts in order.
[[noreturn]] void CoreError(int32_t code, std::initializer_list<std::u16string> args);

// Decimal text of an integer, for error arguments.
std::u16string IntText(int64_t value);

}  // namespace workbook::cells_detail

#include "platform/rtl/format_settings.h"

namespace workbook::cells_detail {

// The format settings in force for the calling thread, and the invariant ones.
const rtl::TFormatSettings& CurrentSettings();
const rtl::TFormatSettings& InvariantSettings();

// General text of a double (15 significant digits) with the settings' decimal separator.
std::u16string FloatText(double value, const rtl::TFormatSettings& settings);

}  // namespace workbook::cells_detail
