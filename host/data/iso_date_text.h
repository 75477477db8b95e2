// The text forms of dates and datetimes that the host's tables and the command accept:
// YYYY-MM-DD (a year of four or more digits), optionally followed by 'T' or a blank and
// HH:MM or HH:MM:SS. Only the form is read here; each caller checks the range and the calendar
// with its own day arithmetic.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

struct IsoDateTimeText {
  int64_t year = 0;
  int32_t month = 0;  // 0..99 as written; the caller checks the calendar
  int32_t day = 0;
  bool hasTime = false;
  int32_t hour = 0;  // checked: 0..23, 0..59, 0..59
  int32_t minute = 0;
  int32_t second = 0;
};

enum class IsoDateForm {
  kNotADate,       // not shaped like YYYY-MM-DD: perhaps a number
  kMalformedDate,  // shaped like a date, with fields that are not digits or a bad separator
  kMalformedTime,  // a date followed by something that is not a valid time of day
  kDate,
  kDatetime,
};

IsoDateForm readIsoDateTime(std::string_view text, IsoDateTimeText& out);

// Why a text shaped like a date names no day, to follow "... is not a date": " in this
// calendar: years divisible by 4000 are not leap years" for 29 February of such a year, else
// empty.
std::string_view notADateReason(std::string_view text);

}  // namespace host
