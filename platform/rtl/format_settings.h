// Locale format settings, as the platform's run-time library keeps them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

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

}  // namespace rtl
