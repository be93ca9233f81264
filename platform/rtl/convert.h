// Number and date text conversions in the platform's style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/datetime.h"
#include "platform/rtl/format_settings.h"

namespace rtl {

// The value of a hexadecimal digit (0-9, a-f, A-F); -1 for any other character.
constexpr int HexDigitValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}

// The run of decimal digits ('0'-'9') starting at text[at]: no sign and no blank is part of it, the
// first other character ends it. Count is the number of digits (0 when text[at] is none or at is past
// the end); Overflow is set when the value passes the largest int64_t, and Value is then that largest.
struct TDigitRun {
  int64_t Value = 0;
  size_t Count = 0;
  bool Overflow = false;
  // The whole text from at was one run of digits that fits.
  bool WholeOf(size_t size, size_t at = 0) const { return Count > 0 && !Overflow && at + Count == size; }
};
TDigitRun ReadDigits(std::u16string_view text, size_t at = 0);
TDigitRun ReadDigits(std::string_view text, size_t at = 0);

// FormatFloat patterns: 0 # . , E+ E- e+ e- "literals" 'literals' and up to three ';' sections;
// rounding half away from zero.
std::u16string FormatFloat(std::u16string_view format, double value,
                           const TFormatSettings& fs = UserFormatSettings());

// FormatDateTime patterns: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// AM/PM a/p ampm t tt c / : "literals".
std::u16string FormatDateTime(std::u16string_view format, TDateTime value,
                              const TFormatSettings& fs = UserFormatSettings());

// General form with 15 significant digits ("0.3" for 0.1+0.2).
std::u16string FloatToStr(double value, const TFormatSettings& fs = UserFormatSettings());
std::u16string FloatToStrInvariant(double value);

// The whole text must be a number; leading and trailing blanks are allowed; "inf", "nan" and
// hexadecimal are refused.
bool TryStrToFloat(std::u16string_view text, double& out, const TFormatSettings& fs = UserFormatSettings());
double StrToFloat(std::u16string_view text, const TFormatSettings& fs = UserFormatSettings());
bool TryStrToInt(std::u16string_view text, int64_t& out);  // decimal, optional sign, blanks allowed
int64_t StrToInt(std::u16string_view text);
std::u16string IntToStr(int64_t value);

// Date only, by the short date format's order with the date separator.
bool TryStrToDate(std::u16string_view text, TDateTime& out, const TFormatSettings& fs = UserFormatSettings());
bool TryStrToTime(std::u16string_view text, TDateTime& out, const TFormatSettings& fs = UserFormatSettings());
bool TryStrToDateTime(std::u16string_view text, TDateTime& out,
                      const TFormatSettings& fs = UserFormatSettings());
std::u16string DateToStr(TDateTime value, const TFormatSettings& fs = UserFormatSettings());
std::u16string TimeToStr(TDateTime value, const TFormatSettings& fs = UserFormatSettings());
std::u16string DateTimeToStr(TDateTime value, const TFormatSettings& fs = UserFormatSettings());

}  // namespace rtl
