// What one cell of a CSV table holds: a missing value (an empty cell, "." or a special missing
// value ".A" to ".Z" or "._", kept distinct), an ISO date or datetime (as a day number since
// 1 January 1960, or seconds since its midnight), a number, or other text. The data sets and
// the custom interval tables read their cells with it.
#pragma once

#include <string_view>

namespace host {

enum class CellKind {
  kMissing,
  kNumber,
  kDate,
  kDatetime,
  kBadDate,  // shaped like a date but not one of the calendar (2021-02-30, 2021-13, 12:61)
  kText,
};

struct CellValue {
  CellKind kind = CellKind::kText;
  double value = 0.0;  // the number, day number or datetime; the missing value with its code
};

// The first and last years that dates may have (the interval library's calendar).
inline constexpr int64_t kFirstCellYear = 1582;
inline constexpr int64_t kLastCellYear = 20000;

// Reads a cell's text (blanks around it already removed). YYYY-MM-DD, YYYY-MM-DDTHH:MM[:SS]
// and, with acceptMonths, YYYY-MM (the first day of the month) are dates. Numbers are read in
// the C form whatever the locale: an optional sign, digits with an optional point and an
// optional exponent; infinities, NaN, hexadecimal and a second sign are text.
CellValue readCell(std::string_view text, bool acceptMonths);

// The cells most columns hold, without trying the date forms: true for a missing value or a
// number, with the value readCell and readDataCell give it; false for any other text. (A text
// that reads as a number has no dash beyond its sign and its exponent's, so no date form
// takes it.)
bool readNumberOrMissing(std::string_view text, CellValue& cell);

// A number as readCell reads it, written from `at` on and ending before `limit` or at the first
// character that does not continue it: where it ends, with its value in `value`; null when no
// number starts at `at`. (The text from `at` to the end is a cell readCell reads as that number.)
const char* readNumberPrefix(const char* at, const char* limit, double& value);

}  // namespace host
