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
// The user settings live for the whole process. SetUserFormatSettings is meant to be called at start-up
// (or by a test) before other threads read them; earlier references stay valid, since each set keeps
// the previous instance alive.
struct UserStore {
  std::mutex mu;
  std::vector<std::unique_ptr<TFormatSettings>> all;
  const TFormatSettings* current = nullptr;
};
UserStore& Store() {
  static UserStore* s = [] {
    auto* st = new UserStore;
    st->all.push_back(std::make_unique<TFormatSettings>(TFormatSettings::EnUS()));
    st->current = st->all.back().get();
    return st;
  }();
  return *s;
}
}  // namespace

const TFormatSettings& UserFormatSettings() {
  UserStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mu);
  return *s.current;
}

void SetUserFormatSettings(const TFormatSettings& settings) {
  UserStore& s = Store();
  std::lock_guard<std::mutex> lock(s.mu);
  s.all.push_back(std::make_unique<TFormatSettings>(settings));
  s.current = s.all.back().get();
}

}  // namespace rtl
