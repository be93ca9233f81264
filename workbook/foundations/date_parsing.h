// Date and time text parsing, freely (as a user of a locale types dates) and exactly
// (against a list of patterns). Results are serials: days since 1899-12-30, the time as the fraction.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format_settings.h"

namespace workbook {

// The one style flag the engine uses: a text without a date gets the serial-zero day, not today.
inline constexpr int32_t DateTimeStyleNoCurrentDateDefault = 8;

// The settings a parse reads, built for each parse from the settings it is given.
struct DateTimeFormatInfo {
  std::u16string OrderPattern;
  std::u16string ShortDatePattern;
  std::u16string AmText, PmText;
  std::u16string TimeSep, DateSep;
  std::vector<std::u16string> LongMonthNames, ShortMonthNames;  // January first
  std::vector<std::u16string> LongDayNames, ShortDayNames;      // Sunday first
};
DateTimeFormatInfo BuildDateTimeFormatInfo(const rtl::TFormatSettings& settings);

// The fixed pattern lists of the free parse.
const std::vector<std::u16string>& TimePatterns();
const std::vector<std::u16string>& YearDayMonthPatterns();
const std::vector<std::u16string>& YearMonthDayPatterns();
const std::vector<std::u16string>& DayMonthYearPatterns();
const std::vector<std::u16string>& MonthDayYearPatterns();
const std::vector<std::u16string>& FallbackDatePatterns();
const std::vector<std::u16string>& DayMonthShortPatterns();
const std::vector<std::u16string>& MonthDayShortPatterns();

// The free parse; raises rtl::EConvertError "String was not recognized as a valid DateTime." (or
// "Order of month and date is not defined by " and the short date format).
double ParseDateTimeText(std::u16string_view text, const rtl::TFormatSettings& settings, int32_t styles);
bool TryParseDateTimeText(std::u16string_view text, const rtl::TFormatSettings& settings, int32_t styles,
                          double& value);
// Exact matching against each non-blank pattern in order; false (and the minimum date, year 1 January 1)
// when none matches.
bool TryParseDateTimeExactList(std::u16string_view text, const std::vector<std::u16string>& patterns,
                               const rtl::TFormatSettings& settings, int32_t styles, double& value);

// The minimum date value: 0001-01-01.
inline constexpr double MinDateTimeValue = -693593.0;

}  // namespace workbook
