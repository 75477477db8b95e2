// How the host output system shows a number in a table cell: a column's width and decimals (0
// to 7 fixed decimals; 84 and 99 as many significant digits as the width holds) or a named
// display format (PVALUE, and the date formats YEAR, MONYY, YYQC, DATE, WEEKDATX, DATETIME).
#pragma once

#include <cstdint>
#include <string>

namespace host {

struct CellFormat {
  int32_t width = -1;     // -1: the host's default of 12
  int32_t decimals = -1;  // -1: as many as fit
  std::string format;     // a named format such as "PVALUE6." or "MONYY7.", or empty
};

// The text of `value` in a cell; missing values show as "." (or their letter), integers as
// integers.
std::string formatCell(double value, const CellFormat& format, bool integer);
// The value with as many significant digits as `width` characters hold.
std::string formatBest(double value, int32_t width);
// A date (days since 1 January 1960) or a datetime (seconds) in a named date format.
std::string formatDate(double value, const std::string& format);

}  // namespace host
