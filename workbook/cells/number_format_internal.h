// Pieces of the number-format engine shared between its source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"
#include "workbook/cells/number_format.h"

namespace workbook::numfmt {

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
std::u16string UpperCase(std::u16string_view s);
bool IsBlank(std::u16string_view s);

// Number placeholders from position to the end of the section; see the engine notes.
void FormatNumberPlaceholders(double x, std::u16string_view section, int32_t& position,
                              const rtl::TFormatSettings& settings, int32_t digitSet, std::u16string& result,
                              TAdaptativeFormats& adaptative, bool denominator, int32_t& percentCount,
                              bool& allZero);

// Fixed-point text of |value| / 10^scalePow with the given decimals, at most 15 significant digits
// (further digits are zeros), "." as the point, no grouping; "inf" or "nan" for such values.
std::string FixedText(double value, int32_t decimals, int32_t scalePow = 0);

// Date and time runs.
bool SerialToDateTime(double serial, bool dates1904, std::u16string& result, double& dateTime,
                      std::u16string_view overflowText);
void FormatElapsedTime(double serial, std::u16string_view upper, int32_t& position, std::u16string& result,
                       bool dates1904, bool& hasTime, int32_t& hoursEnd);
void FormatDateTokens(rtl::TFormatSettings& settings, int32_t& digitSet, double serial, std::u16string_view section,
                      std::u16string_view upper, bool dates1904, int32_t& position, std::u16string& result,
                      bool afterHours, bool& hasDate, bool& hasTime, std::u16string_view overflowText);
// 0 none, 1 the system long date ("[$-F800]"), 2 the system long time ("[$-F400]").
int32_t SystemDateKind(std::u16string_view upperSection);
std::u16string FormatSystemDate(double dateTime, int32_t kind, const rtl::TFormatSettings& settings);
// The platform's date-time pattern language.
std::u16string FormatDateTimePattern(std::u16string_view pattern, double dateTime,
                                     const rtl::TFormatSettings& settings);

}  // namespace workbook::numfmt
