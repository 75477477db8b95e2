// The time-interval descriptor every series carries, its kind codes and parser statuses, and
// the date-value convention shared by the whole interval library: dates are days since
// 1 January 1960, datetimes seconds since 1 January 1960 00:00:00, observations plain numbers.
#pragma once

#include <cstdint>

struct CustomIntervalTable;
struct CustomIntervalService;

// Interval kind codes, ordered from fine to coarse. Codes below 25 are the time-of-day kinds.
enum IvlKind : uint8_t {
  kIvlNone = 0,
  kIvlObs = 1,
  kIvlSecond = 10,
  kIvlMinute = 15,
  kIvlHour = 20,
  kIvlDay = 25,
  kIvlWeekday = 27,
  kIvlWeek = 30,
  kIvlWeekV = 31,
  kIvlTenday = 35,
  kIvlSemimonth = 40,
  kIvlMonth = 45,
  kIvlR445Mon = 46,
  kIvlR454Mon = 47,
  kIvlR544Mon = 48,
  kIvlQtr = 50,
  kIvlR445Qtr = 51,
  kIvlR454Qtr = 52,
  kIvlR544Qtr = 53,
  kIvlSemiyear = 55,
  kIvlYear = 60,
  kIvlR445Yr = 61,
  kIvlR454Yr = 62,
  kIvlR544Yr = 63,
  kIvlYearV = 64,
  kIvlCustom = 65,
};

// Domains of the time values of an interval.
inline constexpr char16_t kIvlDomainDate = u'd';
inline constexpr char16_t kIvlDomainDatetime = u's';
inline constexpr char16_t kIvlDomainObs = u'o';
inline constexpr char16_t kIvlDomainNone = u'u';

// Statuses of the interval-name parser.
enum : int32_t {
  kIvlOk = 0,
  kIvlBadMultiplier = 1,
  kIvlBadShift = 2,
  kIvlBadLength = 101,     // longer than 21 characters, or empty
  kIvlBadSyntax = 102,     // invalid character, malformed weekend or shift
  kIvlUnknownName = 103,   // no built-in or custom interval of that name
  kIvlNullArgument = 1001  // null name or null descriptor
};

inline constexpr int kIvlMaxNameLength = 21;

// The fixed-size interval descriptor. Owned by its caller; copied whole.
struct TimeInterval {
  char16_t domain;     // 'd', 's', 'o', 'u'; 0 before a successful parse
  uint8_t kind;        // IvlKind
  int32_t multiplier;  // base units per interval, at least 1
  int32_t shift;       // zero-based shift of the interval start, in shift units
  uint8_t workdays;    // WEEKDAY: working days per week
  uint8_t weekend[7];  // WEEKDAY: 1 marks a weekend day; Sunday first
  char16_t name[22];   // the name as written, zero-filled behind
  int16_t nameLength;
  CustomIntervalTable* customTable;      // kind 65: the interval's table
  CustomIntervalService* customService;  // kind 65: the service that answers name look-ups
  int16_t formatWidth;                   // width of the interval's own default format
  int16_t formatNameLength;
  char16_t formatName[9];  // the interval's own default format, blank-padded
  int32_t seasonLength;    // cached number of intervals per cycle; 0 when not known
  TimeInterval* cycle;     // optional attached cycle interval, owned by the caller
};

// Valid dates: 1 January 1582 (day -138061) through 31 December 20000 (day 6589335).
inline constexpr int32_t kIvlFirstDay = -138061;
inline constexpr int32_t kIvlLastDay = 6589335;
inline constexpr double kIvlSecondsPerDay = 86400.0;
// Valid datetimes: [kIvlFirstDatetime, kIvlEndDatetime).
inline constexpr double kIvlFirstDatetime = -1.19284704e10;
inline constexpr double kIvlEndDatetime = 5.693186304e11;

constexpr bool ivlIsValidDay(int64_t day) { return day >= kIvlFirstDay && day <= kIvlLastDay; }

// Seconds in one unit of a time-of-day kind (SECOND, MINUTE, HOUR); 0 for every other kind.
constexpr int64_t ivlTimeUnitSeconds(int32_t kind) {
  return kind == kIvlSecond ? 1 : kind == kIvlMinute ? 60 : kind == kIvlHour ? 3600 : 0;
}
constexpr bool ivlIsTimeKind(int32_t kind) { return ivlTimeUnitSeconds(kind) != 0; }
