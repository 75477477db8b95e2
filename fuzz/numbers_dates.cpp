// The number and date readers against independent ones: the host locale's number reader and
// the XML number reader against strtod over a decimal grammar written out here, and the cell
// reader of data sets and interval tables against that grammar, strtod and the calendar of
// std::chrono for dates and datetimes.
#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "host/data/cell_value.h"
#include "spec/xml_support.h"
#include "runtime/missing.h"

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// The length of the longest prefix that is a decimal number in the C form: one optional sign,
// digits with an optional point (a digit on at least one side), an optional exponent with its
// own optional sign and digits. 0 when there is none.
size_t decimalLength(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < s.size() && digit(s[j])) {
      while (j < s.size() && digit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// strtod of the whole text, when it is finite and in range.
std::optional<double> strtodWhole(const std::string& text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  // Out of range: an overflow, or an underflow to zero. A subnormal result is a number.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || (errno == ERANGE && value == 0))
    return std::nullopt;
  return value;
}

[[noreturn]] void fail(const char* what, const std::string& text) {
  std::fprintf(stderr, "%s: \"%s\"\n", what, text.c_str());
  std::abort();
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The locale's reader: leading blanks and tabs, then the longest decimal prefix.
void checkLocaleReader(HostLocale* locale, const std::string& text) {
  const std::u16string units(text.begin(), text.end());
  double value = 0;
  const char16_t* end = nullptr;
  const int32_t status = locale->readDouble(locale, units.data(),
                                            static_cast<int64_t>(units.size()), &value, &end);
  size_t skipped = 0;
  while (skipped < text.size() && (text[skipped] == ' ' || text[skipped] == '\t')) ++skipped;
  const std::string_view body = std::string_view(text).substr(skipped);
  const size_t length = decimalLength(body);
  const std::optional<double> expected =
      length > 0 ? strtodWhole(std::string(body.substr(0, length))) : std::nullopt;
  if (status == 0) {
    const size_t used = static_cast<size_t>(end - units.data());
    if (length == 0 || used != skipped + length) fail("the locale reader took a non-number", text);
    if (!expected || !same(*expected, value)) fail("the locale reader and strtod differ", text);
  } else if (expected) {
    fail("the locale reader refused a number", text);
  }
}

// The XML reader: the whole text a number, blanks around it allowed.
void checkXmlReader(const XmlSupport& support, const std::string& text) {
  // Printable ASCII only, so that the blanks around a number are U+0020 alone.
  for (const char c : text)
    if (c < 0x20 || c > 0x7E) return;
  const std::u16string units(text.begin(), text.end());
  const double value = specParseNumber(&support, units.data(), static_cast<int64_t>(units.size()));
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  const std::string body = first == std::string::npos ? "" : text.substr(first, last - first + 1);
  const std::optional<double> expected =
      !body.empty() && decimalLength(body) == body.size() ? strtodWhole(body) : std::nullopt;
  if (rtIsMissing(value)) {
    if (expected) fail("the XML reader refused a number", text);
  } else if (!expected || !same(*expected, value)) {
    fail("the XML reader and strtod differ", text);
  }
}

// YYYY-MM-DD (four or more year digits), then optionally 'T' or a blank and HH:MM[:SS].
struct Stamp {
  int64_t year;
  int month, day;
  bool hasTime;
  int hour, minute, second;
};
std::optional<Stamp> readStamp(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && digit(s[i])) ++i;
  if (i < 4 || i + 6 > s.size() || s[i] != '-' || !digit(s[i + 1]) || !digit(s[i + 2]) ||
      s[i + 3] != '-' || !digit(s[i + 4]) || !digit(s[i + 5]))
    return std::nullopt;
  // The year's value: leading zeros are digits of the year like any other.
  const std::string_view yearDigits = s.substr(0, i);
  const size_t significant = std::min(yearDigits.find_first_not_of('0'), yearDigits.size());
  const int64_t yearValue = yearDigits.size() - significant > 9
                                ? int64_t{999999999}  // far outside the calendar either way
                                : std::stoll("0" + std::string(yearDigits.substr(significant)));
  Stamp t{yearValue, (s[i + 1] - '0') * 10 + (s[i + 2] - '0'),
          (s[i + 4] - '0') * 10 + (s[i + 5] - '0'), false, 0, 0, 0};
  std::string_view rest = s.substr(i + 6);
  if (rest.empty()) return t;
  auto two = [&](size_t at) { return (rest[at] - '0') * 10 + (rest[at + 1] - '0'); };
  auto twoDigits = [&](size_t at) { return at + 1 < rest.size() && digit(rest[at]) && digit(rest[at + 1]); };
  if ((rest[0] != 'T' && rest[0] != ' ') || !twoDigits(1) || rest.size() < 6 || rest[3] != ':' ||
      !twoDigits(4))
    return std::nullopt;
  t.hasTime = true;
  t.hour = two(1);
  t.minute = two(4);
  if (rest.size() == 6) return t;
  if (rest.size() != 9 || rest[6] != ':' || !twoDigits(7)) return std::nullopt;
  t.second = two(7);
  return t;
}

// The cell reader: missing values, dates by the calendar, numbers by strtod, the rest text.
void checkCell(const std::string& text, bool acceptMonths) {
  const host::CellValue cell = host::readCell(text, acceptMonths);
  if (text.empty() || text == ".") {
    if (cell.kind != host::CellKind::kMissing) fail("a missing cell was not read as missing", text);
    return;
  }
  if (const std::optional<Stamp> t = readStamp(text)) {
    using namespace std::chrono;
    const bool inRange = t->year >= host::kFirstCellYear && t->year <= host::kLastCellYear;
    const year_month_day date{year{static_cast<int>(inRange ? t->year : 2000)},
                              month{static_cast<unsigned>(t->month)},
                              day{static_cast<unsigned>(t->day)}};
    // The calendar of the data sets is the Gregorian one with a year divisible by 4000 not a
    // leap year: std::chrono's proleptic Gregorian days, less one for each such 29 February
    // passed since 1960.
    const bool dropped = t->year % 4000 == 0 && t->month == 2 && t->day == 29;
    const bool valid = inRange && date.ok() && !dropped && t->hour < 24 && t->minute < 60 &&
                       t->second < 60;
    if (!valid) {
      if (cell.kind != host::CellKind::kBadDate) fail("a date off the calendar was taken", text);
      return;
    }
    const int64_t leapDaysDropped = (t->year - 1) / 4000 + (t->year % 4000 == 0 && t->month > 2);
    const double days = static_cast<double>(
        (sys_days(date) - sys_days(year{1960} / January / 1)).count() - leapDaysDropped);
    const double expected =
        t->hasTime ? days * 86400.0 + t->hour * 3600.0 + t->minute * 60.0 + t->second : days;
    const host::CellKind kind = t->hasTime ? host::CellKind::kDatetime : host::CellKind::kDate;
    if (cell.kind != kind || !same(cell.value, expected)) fail("a date was read wrong", text);
    return;
  }
  if (cell.kind == host::CellKind::kDate || cell.kind == host::CellKind::kDatetime) {
    // Only YYYY-MM, with months accepted, is a date beside the forms above.
    if (!acceptMonths || text.size() < 7 || text[text.size() - 3] != '-')
      fail("a text not shaped like a date was read as one", text);
    return;
  }
  const std::optional<double> expected =
      decimalLength(text) == text.size() ? strtodWhole(text) : std::nullopt;
  if (cell.kind == host::CellKind::kNumber) {
    if (!expected || !same(*expected, cell.value)) fail("the cell reader and strtod differ", text);
  } else if (expected && cell.kind != host::CellKind::kBadDate) {
    fail("the cell reader refused a number", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HostLocale* locale = [] {
    HostServices* services = fuzz::theHost().services();
    HostLanguageService* language = services->languageService(services);
    return language->localeByName(language, u"en_US", 5, nullptr);
  }();
  static XmlSupport support = [] {
    fuzz::theHost();
    XmlSupport s{};
    if (specInitXml(&s, nullptr) != 0) std::abort();
    return s;
  }();
  if (size > 256) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkLocaleReader(locale, text);
  checkXmlReader(support, text);
  checkCell(text, true);
  checkCell(text, false);
  return 0;
}
