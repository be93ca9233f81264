// The engine's two sets of number and date conventions: the invariant settings (file formats) and the
// user-locale settings (text shown to or typed by the user).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/format_settings.h"

namespace workbook {

class TVadiDazFormatSettings {
 public:
  // Copies the record and points Format at the copy; looks up the locale id of the name
  // (the empty name gives the invariant locale, 127).
  TVadiDazFormatSettings(std::u16string_view localeName, const rtl::TFormatSettings& format);

  const std::u16string& LocaleName() const { return localeName_; }
  uint32_t GetLocaleId() const { return localeId_; }
  // The conventions in force.
  const rtl::TFormatSettings& Format() const { return *format_; }
  // Points Format at a record kept elsewhere (the user-locale instance follows the platform's record).
  void RedirectFormat(const rtl::TFormatSettings* format) { format_ = format; }

 private:
  std::u16string localeName_;
  uint32_t localeId_;
  rtl::TFormatSettings own_;
  const rtl::TFormatSettings* format_;
};

// The invariant record: "MM/dd/yyyy", point and comma, English names.
const rtl::TFormatSettings& InvariantFormatRecord();
// The invariant instance.
const TVadiDazFormatSettings& GetInvariantFormatSettings();
// The user-locale instance; its Format follows rtl::UserFormatSettings().
const TVadiDazFormatSettings& GetCurrentFormatSettings();

// The settings for a culture mode: 1 the current ones, anything else the invariant ones.
const rtl::TFormatSettings& FormatRecordForCulture(int32_t cultureMode);

// The Windows locale id of a name such as "en-US" or "de-DE"; 0 when unknown, 127 for "".
uint32_t LocaleNameToId(std::u16string_view name);

}  // namespace workbook
