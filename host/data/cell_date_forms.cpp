// The date forms beside ISO 8601 that the data sets read, and the date-shaped texts refused.
#include "host/data/cell_date_forms.h"

#include <array>
#include <cstdint>
#include <string>

#include "interval/calendar.h"

namespace host {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// A whole text of one or more digits (at most nine), as a number.
bool readDigits(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

CellValue badDate() { return CellValue{CellKind::kBadDate, 0.0}; }

CellValue firstDayOf(int64_t year, int32_t month) {
  if (year < kFirstCellYear || year > kLastCellYear || month < 1 || month > 12) return badDate();
  return CellValue{CellKind::kDate, static_cast<double>(ivlDayFromYmd(year, month, 1))};
}

// YYYYMmm or YYYYQq (the month or quarter's first day).
bool readPeriod(std::string_view text, CellValue& cell) {
  if (text.size() < 6 || text.size() > 7) return false;
  const char mark = upper(text[4]);
  int64_t year = 0, period = 0;
  if ((mark != 'M' && mark != 'Q') || !readDigits(text.substr(0, 4), year) ||
      !readDigits(text.substr(5), period))
    return false;
  if (mark == 'Q') {
    if (text.size() != 6) return false;
    cell = period >= 1 && period <= 4 ? firstDayOf(year, static_cast<int32_t>(period * 3 - 2))
                                      : badDate();
  } else {
    cell = firstDayOf(year, static_cast<int32_t>(period));
  }
  return true;
}

// MONYYYY, the month's name in three letters of either case.
bool readMonthName(std::string_view text, CellValue& cell) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  int64_t year = 0;
  if (text.size() != 7 || !readDigits(text.substr(3), year)) return false;
  const std::string name{upper(text[0]), upper(text[1]), upper(text[2])};
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (kMonths[m] == name) {
      cell = firstDayOf(year, static_cast<int32_t>(m + 1));
      return true;
    }
  }
  return false;
}

// An ISO datetime followed by Z or a UTC offset +hh:mm / -hh:mm: seconds in UTC.
bool readZoned(std::string_view text, CellValue& cell) {
  if (text.find_first_of("T ") == std::string_view::npos) return false;
  int64_t offset = 0;
  std::string_view local;
  if (upper(text.back()) == 'Z') {
    local = text.substr(0, text.size() - 1);
  } else if (text.size() > 6 && (text[text.size() - 6] == '+' || text[text.size() - 6] == '-') &&
             text[text.size() - 3] == ':') {
    int64_t hours = 0, minutes = 0;
    if (!readDigits(text.substr(text.size() - 5, 2), hours) ||
        !readDigits(text.substr(text.size() - 2), minutes))
      return false;
    if (hours > 23 || minutes > 59) {
      cell = badDate();
      return true;
    }
    offset = (hours * 60 + minutes) * 60 * (text[text.size() - 6] == '-' ? -1 : 1);
    local = text.substr(0, text.size() - 6);
  } else {
    return false;
  }
  const CellValue at = readCell(local, false);
  if (at.kind != CellKind::kDatetime) {
    cell = badDate();
    return true;
  }
  // The offset may carry the time out of the calendar's years, where the writer could not give
  // it back as a date that reads.
  const double utc = at.value - static_cast<double>(offset);
  const double first = static_cast<double>(ivlDayFromYmd(kFirstCellYear, 1, 1)) * 86400.0;
  const double end = static_cast<double>(ivlDayFromYmd(kLastCellYear + 1, 1, 1)) * 86400.0;
  cell = utc >= first && utc < end ? CellValue{CellKind::kDatetime, utc} : badDate();
  return true;
}

// Three groups of digits joined by '/' or by '-' (01/02/1990, 1/2/90, 90-01-02): a date whose
// day, month and year cannot be told apart for sure.
bool isAmbiguousDate(std::string_view text) {
  for (const char separator : {'/', '-'}) {
    size_t groups = 1, digits = 0;
    bool shaped = !text.empty();
    for (char c : text) {
      if (c == separator) {
        shaped = shaped && digits > 0;
        ++groups;
        digits = 0;
      } else if (isDigit(c)) {
        ++digits;
      } else {
        shaped = false;
      }
    }
    if (shaped && digits > 0 && groups == 3) return true;
  }
  return false;
}

}  // namespace

CellValue readDataCell(std::string_view text) {
  CellValue cell = readCell(text, true);
  if (cell.kind != CellKind::kText && cell.kind != CellKind::kBadDate) return cell;
  CellValue other;
  if (readZoned(text, other) || readPeriod(text, other) || readMonthName(text, other)) {
    // A zoned text readCell took for a bad date stays one unless the zone made it readable.
    if (other.kind != CellKind::kBadDate || cell.kind == CellKind::kText) return other;
    return cell;
  }
  if (cell.kind == CellKind::kText && isAmbiguousDate(text)) return badDate();
  return cell;
}

bool isUnreadableDate(std::string_view text) {
  return readDataCell(text).kind == CellKind::kBadDate;
}

}  // namespace host
