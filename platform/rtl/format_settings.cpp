#include "platform/rtl/format_settings.h"

#include <memory>
#include <mutex>
#include <vector>

namespace rtl {

TFormatSettings TFormatSettings::EnUS() {
  TFormatSettings fs;
  fs.CurrencyString = u"$";
  fs.CurrencyFormat = 0;
  fs.NegCurrFormat = 0;
  fs.CurrencyDecimals = 2;
  fs.DecimalSeparator = u'.';
  fs.ThousandSeparator = u',';
  fs.DateSeparator = u'/';
  fs.TimeSeparator = u':';
  fs.ListSeparator = u',';
  fs.ShortDateFormat = u"M/d/yyyy";
  fs.LongDateFormat = u"dddd, MMMM d, yyyy";
  fs.ShortTimeFormat = u"h:mm AMPM";
  fs.LongTimeFormat = u"h:mm:ss AMPM";
  fs.TimeAMString = u"AM";
  fs.TimePMString = u"PM";
  fs.TwoDigitYearCenturyWindow = 50;
  fs.ShortMonthNames = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                        u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  fs.LongMonthNames = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                       u"July",    u"August",   u"September", u"October", u"November", u"December"};
  fs.ShortDayNames = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  fs.LongDayNames = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  return fs;
}

const TFormatSettings& InvariantFormatSettings() {
  static const TFormatSettings fs = TFormatSettings::EnUS();
  return fs;
}

namespace {
// One user instance for the whole process: references handed out stay valid and see later changes.
// SetUserFormatSettings is meant for start-up (the application) and for tests, before other threads
// read the settings, so reads take no lock.
TFormatSettings& UserInstance() {
  static TFormatSettings* fs = new TFormatSettings(TFormatSettings::EnUS());
  return *fs;
}
}  // namespace

const TFormatSettings& UserFormatSettings() { return UserInstance(); }

void SetUserFormatSettings(const TFormatSettings& settings) { UserInstance() = settings; }

}  // namespace rtl
