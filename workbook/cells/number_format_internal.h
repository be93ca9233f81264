// Pieces of the number-format engine shared between its source files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"
#include "workbook/cells/number_format.h"

namespace workbook::numfmt {

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }
std::u16string UpperCase(std::u16string_view s);

// The settings a section renders with: the settings in force until a locale bracket changes them; only
// then is a copy made.
class SettingsHolder {
 public:
  explicit SettingsHolder(const rtl::TFormatSettings& base) : current_(&base) {}
  const rtl::TFormatSettings& Get() const { return *current_; }
  rtl::TFormatSettings& Mutable() {
    if (!own_) {
      own_ = std::make_unique<rtl::TFormatSettings>(*current_);
      current_ = own_.get();
    }
    return *own_;
  }
  bool Changed() const { return own_ != nullptr; }

 private:
  const rtl::TFormatSettings* current_;
  std::unique_ptr<rtl::TFormatSettings> own_;
};

// A locale bracket at position (only then are the settings copied).
inline bool AtLocaleBracket(std::u16string_view s, int32_t position) {
  return position >= 0 && position + 1 < static_cast<int32_t>(s.size()) && s[position] == u'[' &&
         s[position + 1] == u'$';
}
bool IsBlank(std::u16string_view s);

// Number placeholders from position to the end of the section; see the engine notes.
void FormatNumberPlaceholders(double x, std::u16string_view section, int32_t& position,
                              const rtl::TFormatSettings& settings, int32_t digitSet, std::u16string& result,
                              TAdaptativeFormats& adaptative, bool denominator, int32_t& percentCount,
                              bool& allZero);

// Fixed-point text of |value| / 10^scalePow with the given decimals, at most 15 significant digits
// (further digits are zeros), "." as the point, no grouping; "inf" or "nan" for such values.
std::string FixedText(double value, int32_t decimals, int32_t scalePow = 0);
// The 15 significant digits of a finite value above 0 into digits[0..14]; returns the decimal exponent
// of the first one.
int32_t SignificantDigits15(double value, char* digits);
// Appends v in decimal, zero-padded to width digits (a negative v gets its sign before the digits).
void AppendPadded(std::u16string& out, int64_t v, int width);

// The value a fixed-decimal section shows: one step away from zero, then half to even at the decimals.
double RoundShownValue(double v, int32_t decimals);

// A section that is one run of date and time letters (d, m, y, h, s) and the separators / : - , and
// space, translated once into the date-time pattern language; false for any other section.
bool CompileDateSection(std::u16string_view section, std::u16string& pattern, bool& showsSeconds);
// Appends what such a section shows for a serial of the 1900 date system at or above 0; false when
// the serial is no date.
bool AppendDateSection(std::u16string_view pattern, bool showsSeconds, double serial,
                       const rtl::TFormatSettings& settings, std::u16string& out);

// Date and time runs.
bool SerialToDateTime(double serial, bool dates1904, std::u16string& result, double& dateTime,
                      std::u16string_view overflowText);
void FormatElapsedTime(double serial, std::u16string_view upper, int32_t& position, std::u16string& result,
                       bool dates1904, bool& hasTime, int32_t& hoursEnd);
void FormatDateTokens(SettingsHolder& settings, int32_t& digitSet, double serial, std::u16string_view section,
                      std::u16string_view upper, bool dates1904, int32_t& position, std::u16string& result,
                      bool afterHours, bool& hasDate, bool& hasTime, std::u16string_view overflowText);
// 0 none, 1 the system long date ("[$-F800]"), 2 the system long time ("[$-F400]").
int32_t SystemDateKind(std::u16string_view upperSection);
std::u16string FormatSystemDate(double dateTime, int32_t kind, const rtl::TFormatSettings& settings);
// The platform's date-time pattern language.
std::u16string FormatDateTimePattern(std::u16string_view pattern, double dateTime,
                                     const rtl::TFormatSettings& settings);

}  // namespace workbook::numfmt
