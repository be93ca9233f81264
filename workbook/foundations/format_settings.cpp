/*
 * Supplies two shared sets of format settings, an invariant one and the user's, and maps locale
 * names to numeric ids. The invariant record starts from US English and replaces its patterns and
 * currency sign; the user's locale name comes from the environment and the format record from the
 * runtime library. Both sets are built on first use and kept from then on, and
 * FormatRecordForCulture picks between them.
 */
#include "workbook/foundations/format_settings.h"

#include <cstdlib>
#include <string>

namespace workbook {

namespace {

rtl::TFormatSettings MakeInvariantRecord() {
  // English names, separators and designators; the invariant patterns and currency sign of its own.
  rtl::TFormatSettings f = rtl::TFormatSettings::EnUS();
  f.CurrencyString = u"\u00A4";
  f.ShortDateFormat = u"MM/dd/yyyy";
  f.LongDateFormat = u"dddd, dd MMMMM yyyy HH:nn:ss";
  f.ShortTimeFormat = u"HH:nn";
  f.LongTimeFormat = u"HH:nn:ss";
  return f;
}

struct LocaleEntry {
  const char16_t* name;
  uint32_t id;
};

// The languages the platform knows by name, with their Windows locale ids.
const LocaleEntry kLocales[] = {
    {u"ar-SA", 1025},  {u"bg-BG", 1026}, {u"ca-ES", 1027}, {u"zh-TW", 1028}, {u"cs-CZ", 1029},
    {u"da-DK", 1030},  {u"de-DE", 1031}, {u"el-GR", 1032}, {u"en-US", 1033}, {u"fi-FI", 1035},
    {u"fr-FR", 1036},  {u"he-IL", 1037}, {u"hu-HU", 1038}, {u"is-IS", 1039}, {u"it-IT", 1040},
    {u"ja-JP", 1041},  {u"ko-KR", 1042}, {u"nl-NL", 1043}, {u"nb-NO", 1044}, {u"pl-PL", 1045},
    {u"pt-BR", 1046},  {u"ro-RO", 1048}, {u"ru-RU", 1049}, {u"hr-HR", 1050}, {u"sk-SK", 1051},
    {u"sv-SE", 1053},  {u"th-TH", 1054}, {u"tr-TR", 1055}, {u"uk-UA", 1058}, {u"sl-SI", 1060},
    {u"et-EE", 1061},  {u"lv-LV", 1062}, {u"lt-LT", 1063}, {u"vi-VN", 1066}, {u"zh-CN", 2052},
    {u"de-CH", 2055},  {u"en-GB", 2057}, {u"es-MX", 2058}, {u"fr-BE", 2060}, {u"it-CH", 2064},
    {u"nl-BE", 2067},  {u"pt-PT", 2070}, {u"de-AT", 3079}, {u"en-AU", 3081}, {u"es-ES", 3082},
    {u"fr-CA", 3084},  {u"en-CA", 4105}, {u"fr-CH", 4108}, {u"en-NZ", 5129}, {u"en-IE", 6153},
    {u"es-AR", 11274},
};

// The user's locale name ("de-DE") from the environment, when the language list knows it.
std::u16string UserLocaleName() {
  // The first variable that is set and not empty decides, even when its locale is unknown: with
  // LC_ALL=C and LANG=de_DE.UTF-8 the result is empty, because C is not in the list and LANG is no
  // longer tried.
  const char* vars[] = {"LC_ALL", "LC_NUMERIC", "LANG"};
  for (const char* v : vars) {
    const char* value = std::getenv(v);
    if (value == nullptr || *value == 0) continue;
    std::string s = value;
    // de_DE.UTF-8 is cut to de_DE here and becomes de-DE below, the form used in the list.
    size_t cut = s.find_first_of(".@");
    if (cut != std::string::npos) s.resize(cut);
    for (char& c : s)
      if (c == '_') c = '-';
    std::u16string name(s.begin(), s.end());
    return LocaleNameToId(name) > 0 && !name.empty() ? name : std::u16string();
  }
  return std::u16string();
}

}  // namespace

// An empty name gives 127 and an unknown one 0. The match is exact, case included: de-DE gives
// 1031, de-de gives 0.
uint32_t LocaleNameToId(std::u16string_view name) {
  if (name.empty()) return 127;
  for (const auto& e : kLocales)
    if (name == e.name) return e.id;
  return 0;
}

TVadiDazFormatSettings::TVadiDazFormatSettings(std::u16string_view localeName,
                                               const rtl::TFormatSettings& format)
    : localeName_(localeName), localeId_(LocaleNameToId(localeName)), own_(format), format_(&own_) {}

const rtl::TFormatSettings& InvariantFormatRecord() {
  static const rtl::TFormatSettings record = MakeInvariantRecord();
  return record;
}

const TVadiDazFormatSettings& GetInvariantFormatSettings() {
  static const TVadiDazFormatSettings settings(u"", InvariantFormatRecord());
  return settings;
}

const TVadiDazFormatSettings& GetCurrentFormatSettings() {
  // The environment is read once, on the first call, so later changes to it do not alter the
  // locale name. The object is never deleted and stays usable while other statics are destroyed at
  // exit.
  static const TVadiDazFormatSettings* settings = [] {
    auto* s = new TVadiDazFormatSettings(UserLocaleName(), rtl::UserFormatSettings());
    s->RedirectFormat(&rtl::UserFormatSettings());
    return s;
  }();
  return *settings;
}

const rtl::TFormatSettings& FormatRecordForCulture(int32_t cultureMode) {
  // Any mode other than 1, negative values included, gives the invariant record.
  return cultureMode == 1 ? GetCurrentFormatSettings().Format() : GetInvariantFormatSettings().Format();
}

}  // namespace workbook
