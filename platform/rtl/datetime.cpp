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

// The calendar repeats every 400 years (146097 days): the std::chrono calendar works on the date moved
// into the years 2000-2399, and whole cycles are added back, so any year is in range.
namespace {
constexpr int64_t kDaysPer400Years = 146097;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

int64_t DaysFromCivil(int64_t y, int m, int d) {
  using namespace std::chrono;
  // A month outside 1..12 counts on from the year's months.
  y += FloorDiv(m - 1, 12);
  m = static_cast<int>((m - 1) - FloorDiv(m - 1, 12) * 12) + 1;
  const int64_t cycles = FloorDiv(y - 2000, 400);
  const year inCycle{static_cast<int>(y - cycles * 400)};
  const sys_days first = inCycle / month{static_cast<unsigned>(m)} / 1;
  return first.time_since_epoch().count() + (d - 1) + cycles * kDaysPer400Years;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  using namespace std::chrono;
  const int64_t cycles = FloorDiv(z, kDaysPer400Years);
  const year_month_day date{sys_days{days{z - cycles * kDaysPer400Years}}};  // 1970-01-01 to 2369-12-31
  y = static_cast<int>(static_cast<int64_t>(static_cast<int>(date.year())) + cycles * 400);
  m = static_cast<int>(static_cast<unsigned>(date.month()));
  d = static_cast<int>(static_cast<unsigned>(date.day()));
}

bool IsLeapYear(int year) { return std::chrono::year{year % 400}.is_leap(); }

int DaysInMonth(int year, int month) {
  using namespace std::chrono;
  if (month < 1 || month > 12) return 0;
  return static_cast<int>(static_cast<unsigned>(year_month_day_last{
      std::chrono::year{year % 400}, month_day_last{std::chrono::month{static_cast<unsigned>(
                                         month)}}}.day()));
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
