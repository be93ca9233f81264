// Date-times as doubles: whole days since 1899-12-30, the fraction the time of day.
#pragma once

#include <cstdint>

namespace rtl {

using TDateTime = double;

struct DateParts {
  int year = 0, month = 0, day = 0;
};
struct TimeParts {
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// The proleptic Gregorian calendar without range limits: days since 1970-01-01 of a date, and back.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
// 1899-12-30, day 0 of a TDateTime, is this many days before 1970-01-01.
inline constexpr int64_t kDateTimeToUnixDays = 25569;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
TDateTime EncodeDate(int year, int month, int day);  // throws EConvertError when invalid
bool TryEncodeTime(int hour, int minute, int second, int ms, TDateTime& out);
TDateTime EncodeTime(int hour, int minute, int second, int ms);
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);  // rounds to the nearest millisecond
int DayOfWeek(TDateTime dt);         // 1 = Sunday .. 7 = Saturday
TDateTime Now();
TDateTime Today();

}  // namespace rtl
