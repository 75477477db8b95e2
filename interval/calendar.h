// Calendar arithmetic on day numbers (days since 1 January 1960): month, day and year; the
// weekday; ISO 8601 weeks and weeks that start on Sunday; retail 4-4-5, 4-5-4 and 5-4-4 months;
// Julian dates yyyyddd; and the two-digit-year rule driven by the host setting
// "VX_NAME_YEARCUTOFF". The calendar is the Gregorian one in which a year divisible by 4000 is
// not a leap year.
#pragma once

#include <cstdint>
#include <span>

// Leap years of this calendar: divisible by 4 and not by 100, or by 400 but not by 4000.
constexpr bool ivlIsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || (year % 400 == 0 && year % 4000 != 0));
}
// 29 February of a year divisible by 4000: a day of the plain Gregorian rule that this calendar
// does not have (stored day numbers after it rely on the rule above).
constexpr bool ivlIsDroppedLeapDay(int64_t year, int32_t month, int32_t day) {
  return month == 2 && day == 29 && year % 4000 == 0;
}
// Leap years of the plain Gregorian rule, which the week functions count with.
constexpr bool ivlIsGregorianLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// The day number of a full year (no two-digit rule), month and day. A month outside 1..12
// carries into the year; the day is not validated (day 0 is the last day of the month before).
int64_t ivlDayFromYmd(int64_t year, int32_t month, int32_t day);
// The two-digit-year rule with the cutoff c: year + c - (c mod 100), plus 100 when the year is
// below c mod 100. Years from 100 up are returned unchanged.
int32_t ivlApplyYearCutoff(int32_t year, int64_t cutoff);
// The cutoff from "VX_NAME_YEARCUTOFF": `preset` when the host cannot answer (see .cpp).
int64_t ivlYearCutoff(int64_t preset, bool keepPresetOnFailure);

// Day number of month, day and year; years below 100 through the cutoff (1926 when the host
// cannot answer). No validation: callers pass valid parts.
int32_t ivlMdyToDate(int32_t month, int32_t day, int32_t year);
// The inverse for valid dates; gives 0, or -1 (outputs untouched) for a day outside the range.
int32_t ivlDateToMdy(int32_t* month, int32_t* day, int32_t* year, int32_t date);
// Validated: the ordinary missing value unless ivlJulianFromMdy accepts the parts.
double ivlMdyToDateChecked(int32_t month, int32_t day, int32_t year);
// 1 = Sunday .. 7 = Saturday; missing for a missing or invalid date.
double ivlWeekday(double date);
// The calendar year; missing for a missing or invalid date.
double ivlYearOf(double date);

// ISO 8601 week-year, week 1..53 and ISO weekday (1 = Monday) of a day. The method must be
// 'V'. Gives 0, or -1 (outputs untouched) for another method or a day outside the range.
int32_t ivlWeekOfDate(int32_t date, char16_t method, int32_t* weekYear, int32_t* week,
                      int32_t* weekday);
// The day of ISO weekday `day` in ISO week `week` of the week-year; week-years below 100
// through the cutoff. No validation.
int32_t ivlDateFromIsoWeek(int32_t weekYear, int32_t week, int32_t day);
// The same for a full week-year (no two-digit rule), in 64 bits.
int64_t ivlIsoWeekDay(int64_t weekYear, int64_t week, int64_t day);
// Weeks that start on Sunday, week 1 holding 4 January; day 1 = Sunday. Missing for a week
// outside 1..53, a day outside 1..7, or a week 53 the year does not have.
double ivlDateFromWeek(int32_t year, int32_t week, int32_t day);
// The first day of week 1 of such Sunday weeks: the Sunday on or before 4 January of the year
// (a full year, no two-digit rule; not checked against the valid range).
int64_t ivlSundayWeekOneStart(int64_t year);

// Weeks before each of the twelve retail months of pattern 445, 454 or 544; empty otherwise.
std::span<const int32_t> ivlRetailWeekStarts(int32_t pattern);
// The retail pattern of a kind: 445, 454 or 544 for the R445, R454 and R544 kinds, else 0.
int32_t ivlRetailPattern(int32_t kind);
// Month, day and year of a date: pattern 0 the calendar ones; 445, 454, 544 the retail month,
// the day within it (1..35, 42 in a 53-week year's last month) and the ISO week-year. Gives 0;
// -2 for an unknown pattern (only the calendar year written); -1 for an invalid date.
int32_t ivlDateParts(int32_t* month, int32_t* day, int32_t* year, int32_t date, int32_t pattern);

// Julian dates yyyyddd. Years below 100 go through the cutoff (1950 when the host is silent).
double ivlJulianFromMdy(int32_t year, int32_t month, int32_t day);
double ivlDateFromJulian(double julian);
// Year, month and day of a Julian date; 0, all three missing on failure (still 0).
int32_t ivlJulianToYmd(double* year, double* month, double* day, double julian);
double ivlJulianFromDate(double date);
