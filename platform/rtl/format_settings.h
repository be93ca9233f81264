// Locale format settings, as the platform's run-time library keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

struct TFormatSettings {
  std::u16string CurrencyString;  // "$"
  uint8_t CurrencyFormat = 0;     // positive currency layout 0..3
  uint8_t NegCurrFormat = 0;      // negative currency layout 0..15
  uint8_t CurrencyDecimals = 2;
  char16_t DecimalSeparator = u'.';
  char16_t ThousandSeparator = u',';
  char16_t DateSeparator = u'/';
  char16_t TimeSeparator = u':';
  char16_t ListSeparator = u',';
  std::u16string ShortDateFormat;  // "M/d/yyyy"
  std::u16string LongDateFormat;   // "dddd, MMMM d, yyyy"
  std::u16string ShortTimeFormat;  // "h:mm AMPM"
  std::u16string LongTimeFormat;   // "h:mm:ss AMPM"
  std::u16string TimeAMString;     // "AM"
  std::u16string TimePMString;     // "PM"
  uint16_t TwoDigitYearCenturyWindow = 50;
  std::array<std::u16string, 12> ShortMonthNames;  // January first
  std::array<std::u16string, 12> LongMonthNames;
  std::array<std::u16string, 7> ShortDayNames;  // Sunday first
  std::array<std::u16string, 7> LongDayNames;

  // The fixed "en-US" settings.
  static TFormatSettings EnUS();
};

// The fixed en-US instance.
const TFormatSettings& InvariantFormatSettings();

// The user's settings: en-US until the application (from the desktop locale) or a test sets them.
const TFormatSettings& UserFormatSettings();
void SetUserFormatSettings(const TFormatSettings& settings);

// The settings of the user's locale as the C library's locale data give them, each category from the
// locale the environment names for it (LC_ALL, then LC_NUMERIC, LC_MONETARY or LC_TIME, then LANG):
// separators, currency, date and time patterns, designators and names. A category whose locale is
// "C", "POSIX" or not installed keeps the en-US values; the century window stays 50.
TFormatSettings SystemFormatSettings();
// A C library date or time format ("%d.%m.%Y") as a pattern of FormatDateTime ("dd.MM.yyyy"); letters
// written as they are go in quotes, conversions without a place in a date pattern are left out.
std::u16string StrftimeToDatePattern(std::u16string_view format);

}  // namespace rtl
