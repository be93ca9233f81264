// Excel date serials in the 1900 and 1904 date systems, and user-style number and date text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/format_settings.h"

namespace workbook {

// Days since 1899-12-30 with the time of day as the fraction.
using TDateTime = double;

struct WbDateTime {
  static constexpr double MinDateTime = -657435.0;
  static constexpr double MaxDateTime = 2958466.0;
  static constexpr double Days1904 = 1462.0;

  static double ToSerial(TDateTime value, bool dates1904);
  static double ToSerialEx(TDateTime value, bool dates1904, bool inclusive);
  static bool TryToSerial(TDateTime value, bool dates1904, double& serial);
  static TDateTime FromSerial(double serial, bool dates1904);
  static bool TryFromSerial(double serial, bool dates1904, TDateTime& value);
  static bool IsValidSerial(double serial, bool dates1904);
  // "yyyy-MM-dd", "HH:mm:ss.zzz" for 0 <= x < 1, else "yyyy-MM-ddTHH:mm:ss.zzz".
  static std::u16string SerialToXmlText(double serial, bool dates1904);
  // ISO 8601 text to a serial; the empty text is 0; a text without "-" is a time only.
  static double XmlTextToSerial(std::u16string_view text, bool dates1904);
  static std::u16string ToW3CText(TDateTime value);
  static TDateTime FileTimeToDateTime(int64_t ticks);
  static int64_t DateTimeToFileTime(TDateTime value);
};

// Which decorations a number text carried.
struct TNumberTextReport {
  bool Percent = false;
  bool Currency = false;
  bool Parentheses = false;
  bool Exponent = false;
};

bool TryParseNumberText(std::u16string_view text, bool currentSettings, double& value);
bool TryParseNumberTextEx(std::u16string_view text, bool currentSettings, double& value,
                          TNumberTextReport& report);
bool TryParseNumberWithSettings(std::u16string_view text, const rtl::TFormatSettings& settings, double& value,
                                TNumberTextReport& report);

// Date, date-time or long-time text ("27:30") in the current settings.
bool TryParseDateText(std::u16string_view text, bool dates1904, TDateTime& value);
bool TryParseDateTextEx(std::u16string_view text, const std::vector<std::u16string>* patterns, bool dates1904,
                        TDateTime& value);

}  // namespace workbook
