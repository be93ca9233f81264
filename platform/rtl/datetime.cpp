#include "platform/rtl/datetime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "platform/rtl/errors.h"

namespace rtl {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// 1899-12-30 is 25569 days before 1970-01-01.
constexpr int64_t kUnixDelta = 25569;

// Splits a date-time into a signed day number and a time of day in milliseconds, rounding the
// whole value to the millisecond first; the time of day of a negative value is its absolute fraction.
void Split(TDateTime dt, int64_t& day, int64_t& msOfDay) {
  if (!std::isfinite(dt) || std::fabs(dt) > 1e10) {
    day = 0;
    msOfDay = 0;
    return;
  }
  const int64_t total = std::llround(dt * static_cast<double>(kMsPerDay));
  day = total / kMsPerDay;  // truncates toward zero
  msOfDay = total % kMsPerDay;
  if (msOfDay < 0) msOfDay = -msOfDay;
}

}  // namespace

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    return false;
  out = static_cast<double>(DaysFromCivil(year, month, day) + kUnixDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime r;
  if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
  return r;
}

bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0 || ms > 999) {
    // The platform accepts 24:00:00.000 as the end of the day.
    if (!(hour == 24 && minute == 0 && second == 0 && ms == 0)) return false;
  }
  out = (((hour * 60 + minute) * 60 + second) * 1000.0 + ms) / static_cast<double>(kMsPerDay);
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
  TDateTime r;
  if (!TryEncodeTime(hour, minute, second, ms, r)) throw EConvertError("Invalid argument to time encode");
  return r;
}

DateParts DecodeDate(TDateTime dt) {
  int64_t day, ms;
  Split(dt, day, ms);
  DateParts p;
  CivilFromDays(day - kUnixDelta, p.year, p.month, p.day);
  return p;
}

TimeParts DecodeTime(TDateTime dt) {
  int64_t day, ms;
  Split(dt, day, ms);
  TimeParts t;
  t.millisecond = static_cast<int>(ms % 1000);
  ms /= 1000;
  t.second = static_cast<int>(ms % 60);
  ms /= 60;
  t.minute = static_cast<int>(ms % 60);
  t.hour = static_cast<int>(ms / 60);
  return t;
}

int DayOfWeek(TDateTime dt) {
  int64_t day, ms;
  Split(dt, day, ms);
  // Day 0 (1899-12-30) was a Saturday.
  int64_t r = (day + 6) % 7;
  if (r < 0) r += 7;
  return static_cast<int>(r) + 1;
}

TDateTime Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm lt{};
  localtime_r(&t, &lt);
  const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  TDateTime d = 0, tm = 0;
  TryEncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, d);
  TryEncodeTime(lt.tm_hour, lt.tm_min, lt.tm_sec > 59 ? 59 : lt.tm_sec, ms < 0 ? 0 : ms, tm);
  return d + tm;
}

TDateTime Today() { return std::floor(Now()); }

}  // namespace rtl
