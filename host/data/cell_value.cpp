// Reading a cell: missing values first, then the ISO date forms, then numbers.
#include "host/data/cell_value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/data/decimal_double.h"
#include "host/data/iso_date_text.h"
#include "interval/calendar.h"
#include "runtime/missing.h"

namespace host {
namespace {

constexpr int32_t kMonthLength[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool readMissing(std::string_view text, double& value) {
  if (text.empty() || text == ".") {
    value = kRtMissing;
    return true;
  }
  if (text.size() != 2 || text[0] != '.') return false;
  const char code = text[1];
  if (code != '_' && !(code >= 'A' && code <= 'Z') && !(code >= 'a' && code <= 'z')) return false;
  value = rtMissingFromChar(static_cast<char16_t>(code));
  return true;
}

bool validDay(int64_t year, int32_t month, int32_t day) {
  if (year < kFirstCellYear || year > kLastCellYear || month < 1 || month > 12 || day < 1)
    return false;
  return day <= kMonthLength[month - 1] + ((month == 2 && ivlIsLeapYear(year)) ? 1 : 0);
}

// YYYY-MM (four or more year digits): the first day of the month.
bool readMonth(std::string_view text, CellValue& cell) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos || dash < 4 || text.size() != dash + 3) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i != dash && !isDigit(text[i])) return false;
  }
  int64_t year = 0;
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

// The decimal form from_chars reads: [-]digits[.digits][(e|E)[+|-]digits], with a digit in the
// mantissa before or after the point; `end` is where that form stops (null: no mantissa).
struct DecimalText {
  bool negative = false;
  uint64_t mantissa = 0;  // the significant digits, when there are at most 19 of them
  int64_t exponent = 0;   // the value is mantissa * 10^exponent when exact
  bool exact = true;      // at most 19 significant digits
  const char* end = nullptr;
};

// Appends the digits at `at` to `mantissa` (wrapping past 19 digits, when it is not used),
// eight at a time where eight digits follow: in a little-endian word of eight ASCII digits,
// subtracting '0' from each byte and folding neighbours by 10, then pairs by 100 and quads by
// 10^4 through two multiplications gives their value.
struct Digits {
  const char* at;
  uint64_t mantissa;
};

// (Returned by value: a mantissa held by reference would go to memory at every step.)
[[gnu::always_inline]] inline Digits appendDigits(const char* at, const char* end,
                                                  uint64_t mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - at >= 8) {
      uint64_t word = 0;
      std::memcpy(&word, at, 8);
      // Every byte is '0'..'9': adding 0x46 carries no byte past 0x7F and subtracting 0x30
      // borrows in none.
      if ((((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) &
           0x8080808080808080ULL) != 0)
        break;
      word -= 0x3030303030303030ULL;
      word = word * 10 + (word >> 8);
      word = (((word & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
              (((word >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
             32;
      mantissa = mantissa * 100000000ULL + word;
      at += 8;
    }
  }
  while (at < end && isDigit(*at)) mantissa = mantissa * 10 + static_cast<uint64_t>(*at++ - '0');
  return {at, mantissa};
}

DecimalText scanDecimal(const char* at, const char* end) {
  // Few branches that depend on the digits: signs, leading zeros and the number of digits vary
  // from cell to cell, and each mispredicted branch costs as much as several digits.
  DecimalText out;
  out.negative = at < end && *at == '-';
  at += out.negative ? 1 : 0;
  const char* const mantissaStart = at;
  // Leading zeros add nothing to the mantissa, so every digit goes into it; only beyond 19
  // digits in all must the significant ones be counted.
  const Digits integer = appendDigits(at, end, 0);
  at = integer.at;
  uint64_t mantissa = integer.mantissa;
  int64_t digits = at - mantissaStart;
  int64_t fraction = 0;  // digits written after the point
  if (at < end && *at == '.') {
    const char* const fractionStart = ++at;
    const Digits fractional = appendDigits(at, end, mantissa);
    at = fractional.at;
    mantissa = fractional.mantissa;
    fraction = at - fractionStart;
    digits += fraction;
  }
  if (digits == 0) return out;
  if (digits > 19) {
    int64_t leadingZeros = 0;
    for (const char* p = mantissaStart; p < at && (*p == '0' || *p == '.'); ++p)
      leadingZeros += *p == '0' ? 1 : 0;
    out.exact = digits - leadingZeros <= 19;
  }
  int64_t written = 0;
  if (at < end && (*at == 'e' || *at == 'E')) {
    const char* exponentAt = at + 1;
    bool negativeExponent = false;
    if (exponentAt < end && (*exponentAt == '+' || *exponentAt == '-'))
      negativeExponent = *exponentAt++ == '-';
    if (exponentAt < end && isDigit(*exponentAt)) {
      while (exponentAt < end && isDigit(*exponentAt)) {
        if (written < 100000) written = written * 10 + (*exponentAt - '0');
        ++exponentAt;
      }
      if (negativeExponent) written = -written;
      at = exponentAt;
    }
  }
  out.mantissa = mantissa;
  out.exponent = written - fraction;
  out.end = at;
  return out;
}

bool readNumber(std::string_view text, double& value) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  const char* const first = text.data();
  const char* const last = first + text.size();
  // Only the decimal form, the whole text: from_chars would also take "inf" and "nan".
  const DecimalText decimal = scanDecimal(first, last);
  if (decimal.end != last) return false;
  // Mantissas of up to 19 significant digits go to the 128-bit products of decimalToDouble;
  // longer ones, and the few it declines, to from_chars. Both round correctly.
  if (decimal.exact && decimalToDouble(decimal.mantissa, decimal.exponent, decimal.negative, value))
    return true;
  const auto [end, error] = std::from_chars(first, last, value);
  return error == std::errc() && end == last && std::isfinite(value);
}

}  // namespace

const char* readNumberPrefix(const char* at, const char* limit, double& value) {
  const char* first = at;
  if (first < limit && *first == '+') {
    ++first;
    if (first < limit && (*first == '+' || *first == '-')) return nullptr;
  }
  const DecimalText decimal = scanDecimal(first, limit);
  if (decimal.end == nullptr) return nullptr;
  if (decimal.exact && decimalToDouble(decimal.mantissa, decimal.exponent, decimal.negative, value))
    return decimal.end;
  const auto [end, error] = std::from_chars(first, decimal.end, value);
  if (error != std::errc() || end != decimal.end || !std::isfinite(value)) return nullptr;
  return decimal.end;
}

bool readNumberOrMissing(std::string_view text, CellValue& cell) {
  if (readMissing(text, cell.value)) {
    cell.kind = CellKind::kMissing;
    return true;
  }
  if (readNumber(text, cell.value)) {
    cell.kind = CellKind::kNumber;
    return true;
  }
  return false;
}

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
  cell.value = 0.0;
  return cell;
}

}  // namespace host
