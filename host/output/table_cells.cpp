// Cell texts of the host output system's tables.
#include "host/output/table_cells.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host/data/value_formats.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Turns one number into the text of a table cell. formatCell picks the route in a fixed order:
// missing or non-finite values first, then a named format, then fixed decimals, and last as many
// digits as the width holds. Date names go on to formatDate, which splits the day count with
// civilFromDays and takes month names from this table, and formatBest serves as the fallback. The
// functions keep no state between calls, so a result depends on the arguments alone.
const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                               "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

struct Civil {
  int64_t year;
  int32_t month, day;
};

// Days since 1 January 1960 to a Gregorian date (the days-from-civil inversion of
// H. Hinnant's chrono algorithms, shifted from 1970 to 1960).
Civil civilFromDays(int64_t days) {
  // 3653 days separate the 1960 and 1970 epochs, and 719468 moves the origin to 1 March of year 0.
  // For days = 0: z = 715815, era = 4, doe = 131427, yoe = 359, doy = 306, mp = 10, which gives 1
  // January 1960.
  const int64_t z = days - 3653 + 719468;
  // Division truncates toward zero, so negative z is shifted first to round down; doe then stays
  // within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years run from March here, which puts the leap day last: mp 0 is March and 11 is February.
  const int64_t mp = (5 * doy + 2) / 153;
  const int32_t d = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
  const int32_t m = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

}  // namespace

std::string formatBest(double value, int32_t width) {
  if (rtIsMissing(value)) return missingValueText(value);
  if (!std::isfinite(value)) return ".";
  if (width <= 0) width = 12;
  char buffer[64];
  // Digits are dropped until the text fits: 1234.5678 in width 6 gives "1234.57" (7 characters),
  // then "1234.6". The cap of 15 keeps binary noise out, so 0.1 stays 0.1.
  for (int digits = std::min(width, 15); digits >= 1; --digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (static_cast<int32_t>(std::string(buffer).size()) <= width) return buffer;
  }
  return buffer;
}

std::string formatDate(double value, const std::string& format) {
  if (rtIsMissing(value) || !std::isfinite(value)) return ".";
  std::string name;
  // Width and point are dropped, so "MONYY7." is compared as "MONYY".
  for (char c : format)
    if (std::isalpha(static_cast<unsigned char>(c))) name.push_back(c);
  const bool datetime = name.rfind("DT", 0) == 0 || name == "DATETIME";
  const double seconds = datetime ? value : 0;
  // Rounding down, not toward zero, puts one second before 1960 (-1) on day -1, 31 December 1959;
  // its time of day below is then 86399 seconds, 23:59:59.
  const int64_t days = static_cast<int64_t>(std::floor(datetime ? value / 86400 : value));
  const Civil c = civilFromDays(days);
  char buffer[64];
  if (name == "DATETIME") {
    const int64_t s = static_cast<int64_t>(std::floor(seconds)) - days * 86400;
    std::snprintf(buffer, sizeof buffer, "%02d%s%04lld:%02lld:%02lld:%02lld", c.day,
                  kMonths[c.month - 1], static_cast<long long>(c.year),
                  static_cast<long long>(s / 3600), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
  } else if (name.ends_with("YEAR")) {
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(c.year));
  } else if (name.ends_with("MONYY")) {
    std::snprintf(buffer, sizeof buffer, "%s%lld", kMonths[c.month - 1],
                  static_cast<long long>(c.year));
  } else if (name.ends_with("YYQC")) {
    std::snprintf(buffer, sizeof buffer, "%lld:%d", static_cast<long long>(c.year),
                  (c.month - 1) / 3 + 1);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02d%s%lld", c.day, kMonths[c.month - 1],
                  static_cast<long long>(c.year));
  }
  return buffer;
}

namespace {

// A negative value that rounds to zero at the shown decimals (a rounding residue such as
// -1e-13) is shown as 0, without a sign that the digits do not bear out.
std::string withoutSignOfZero(const char* text) {
  // "-0.00" becomes "0.00", while "-0.01" has another digit and keeps its sign.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1)) return text + 1;
  return text;
}

}  // namespace

std::string formatCell(double value, const CellFormat& format, bool integer) {
  if (rtIsMissing(value)) return missingValueText(value);
  if (!std::isfinite(value)) return ".";
  if (!format.format.empty()) {
    if (format.format.rfind("PVALUE", 0) == 0) {
      if (value < 0.0001) return "<.0001";
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.4f", value);
      return buffer;
    }
    // BESTw. (an ID variable's own numeric format) shows the number; the other named formats
    // of the cells are those of dates and intervals (DATE9., MONYY7., YEAR4., YYQC6., ...).
    ValueFormat best;
    std::string error;
    if (parseValueFormat(format.format, best, error) && best.kind == FormatKind::kBest) {
      const std::string field = formatBestField(value, best.width);
      // The min guards a field of blanks only, where find_first_not_of gives npos and substr would
      // throw.
      return field.substr(std::min(field.find_first_not_of(' '), field.size()));
    }
    // Names beginning with F or D are held back as numeric formats, so "F8.2" goes on to the
    // decimals below; the next test lets DATE and DT names through again.
    if (std::isalpha(static_cast<unsigned char>(format.format[0])) &&
        format.format.rfind("F", 0) != 0 && format.format.rfind("D", 0) != 0)
      return formatDate(value, format.format);
    if (format.format.rfind("DATE", 0) == 0 || format.format.rfind("DT", 0) == 0)
      return formatDate(value, format.format);
  }
  char buffer[64];
  if (integer || format.decimals == 0) {
    std::snprintf(buffer, sizeof buffer, "%.0f", value);
    return withoutSignOfZero(buffer);
  }
  if (format.decimals >= 1 && format.decimals <= 7) {
    std::snprintf(buffer, sizeof buffer, "%.*f", format.decimals, value);
    return withoutSignOfZero(buffer);
  }
  // Decimals outside 0 to 7, such as -1, 84 or 99, end here.
  return formatBest(value, format.width > 0 ? format.width : 12);
}

}  // namespace host
