// Reading a cell: missing values first, then the ISO date forms, then numbers.
#include "host/cell_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/iso_date_text.h"
#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

// Classifies the text of one cell as missing, date, datetime, bad date, number or plain text, and
// gives its numeric value. The readers run in a fixed order and the first that recognises the text
// decides, so a malformed date ends as a bad date and is not retried as a number. Full dates and
// months share one calendar check before they are turned into day numbers.
constexpr int32_t kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readMissing(std::string_view text, double& value) {
  if (text.empty() || text == ".") {
    value = kRtMissing;
    return true;
  }
  // A two-character text such as ".5" also starts with a point; its digit fails the test below, so
  // it is left for the number reader.
  if (text.size() != 2 || text[0] != '.') return false;
  const char code = text[1];
  if (code != '_' && !(code >= 'A' && code <= 'Z') && !(code >= 'a' && code <= 'z')) return false;
  value = rtMissingFromChar(static_cast<char16_t>(code));
  return true;
}

// The month is checked before it indexes the length table. For February of a leap year the limit
// is 28 + 1 = 29.
bool validDay(int64_t year, int32_t month, int32_t day) {
  if (year < kFirstCellYear || year > kLastCellYear || month < 1 || month > 12 || day < 1)
    return false;
  return day <= kMonthLength[month - 1] + ((month == 2 && ivlIsLeapYear(year)) ? 1 : 0);
}

// YYYY-MM (four or more year digits): the first day of the month.
bool readMonth(std::string_view text, CellValue& cell) {
  const size_t dash = text.find('-');
  // In "2024-03" the dash is at 4 and the size is 7 = 4 + 3, which leaves exactly two month
  // digits.
  if (dash == std::string_view::npos || dash < 4 || text.size() != dash + 3) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != dash && !isDigit(text[i])) return false;
  }
  int64_t year = 0;
  // The text is all digits here, so a failure means the year overflows 64 bits. Returning true
  // claims the cell as a bad date and stops the number reader from trying it.
  if (std::from_chars(text.data(), text.data() + dash, year).ec != std::errc()) {
    cell.kind = CellKind::kBadDate;
    return true;
  }
  const int32_t month = (text[dash + 1] - '0') * 10 + (text[dash + 2] - '0');
  if (!validDay(year, month, 1)) {
    cell.kind = CellKind::kBadDate;
    return true;
  }
  cell.kind = CellKind::kDate;
  cell.value = static_cast<double>(ivlDayFromYmd(year, month, 1));
  return true;
}

bool readNumber(std::string_view text, double& value) {
  // from_chars does not accept a leading plus, so it is removed. A second sign is refused, or
  // "+-5" would read as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  if (text.empty()) return false;
  // Only digits, a point, signs and an exponent: from_chars would also take "inf" and "nan".
  for (char c : text) {
    if (!isDigit(c) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E') return false;
  }
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "1-2" passes the character test, but parsing stops after the
  // 1. A number out of range, such as "1e999", fails too.
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

}  // namespace

CellValue readCell(std::string_view text, bool acceptMonths) {
  CellValue cell;
  if (readMissing(text, cell.value)) {
    cell.kind = CellKind::kMissing;
    return cell;
  }
  IsoDateTimeText date;
  switch (readIsoDateTime(text, date)) {
    case IsoDateForm::kNotADate:
      break;
    case IsoDateForm::kMalformedDate:
    case IsoDateForm::kMalformedTime:
      cell.kind = CellKind::kBadDate;
      return cell;
    case IsoDateForm::kDate:
    case IsoDateForm::kDatetime: {
      if (!validDay(date.year, date.month, date.day)) {
        cell.kind = CellKind::kBadDate;
        return cell;
      }
      // Dates are valued in days and datetimes in seconds, so the value means nothing without the
      // kind. A time of 13:45:30 adds 46800 + 2700 + 30 = 49530 seconds to the day's start.
      const double day = static_cast<double>(ivlDayFromYmd(date.year, date.month, date.day));
      cell.kind = date.hasTime ? CellKind::kDatetime : CellKind::kDate;
      cell.value = date.hasTime ? day * 86400.0 + date.hour * 3600.0 + date.minute * 60.0 +
                                      static_cast<double>(date.second)
                                : day;
      return cell;
    }
  }
  if (acceptMonths && readMonth(text, cell)) return cell;
  if (readNumber(text, cell.value)) {
    cell.kind = CellKind::kNumber;
    return cell;
  }
  cell.kind = CellKind::kText;
  // A failed number parse may have left a partial value, such as the 1 from "1-2", so it is
  // cleared.
  cell.value = 0.0;
  return cell;
}

}  // namespace host
