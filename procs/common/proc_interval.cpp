// The procedures' interval descriptor over the engines' interval library.
#include "procs/common/proc_interval.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "interval/counting.h"
#include "interval/custom_intervals.h"
#include "interval/default_formats.h"
#include "interval/increments.h"
#include "interval/name_parser.h"
#include "procs/common/format_domains.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace procs {
namespace {

// Translates between interval names, the procedures' ProcInterval and the engine's TimeInterval,
// and counts or shifts dates by an interval. ucpParseInterval has the engine parse a name and
// copies the result into a ProcInterval. The counting, shifting and format functions go the other
// way through procEngineInterval, which parses the stored name again and then lets the
// descriptor's fields decide. Both directions attach the host's custom-interval service before
// parsing. Parsing reports failures as statuses, the date arithmetic as a missing value.
bool misplacedWeekend(std::string_view text);

// Custom interval names are looked up through the host's custom-interval service.
void withCustomService(TimeInterval& descriptor) {
  CustomIntervalService* service = nullptr;
  // Without a service the descriptor stays as it was, and the parser has nobody to ask about names
  // it does not know.
  if (ivlCustomServiceOfHost(&service) != 0) return;
  descriptor.kind = kIvlCustom;  // lets the parser ask the service about unknown names
  descriptor.customService = service;
}

struct KindName {
  const char* name;
  int32_t kind;
};

// The base names the procedures accept, exactly as written (no other abbreviation).
constexpr KindName kKindNames[] = {
    {"NONE", 0},     {"OBS", 1},         {"SECOND", 10},    {"SECONDS", 10},    {"SEC", 10},
    {"MINUTE", 15},  {"MINUTES", 15},    {"MIN", 15},       {"HOUR", 20},       {"HOURS", 20},
    {"HOURLY", 20},  {"HR", 20},         {"DAY", 25},       {"DAYS", 25},       {"DAILY", 25},
    {"WEEKDAY", 27}, {"WEEKDAYS", 27},   {"WEEK", 30},      {"WEEKS", 30},      {"WEEKLY", 30},
    {"WEEKV", 31},   {"TENDAY", 35},     {"SEMIMONTH", 40}, {"SEMIMONTHS", 40}, {"SEMIMONTHLY", 40},
    {"SEMIMON", 40}, {"MONTH", 45},      {"MONTHS", 45},    {"MONTHLY", 45},    {"MON", 45},
    {"R445MON", 46}, {"R454MON", 47},    {"R544MON", 48},   {"QTR", 50},        {"QTRS", 50},
    {"QTRLY", 50},   {"QUARTER", 50},    {"QUARTERS", 50},  {"QUARTERLY", 50},  {"R445QTR", 51},
    {"R454QTR", 52}, {"R544QTR", 53},    {"SEMIYEAR", 55},  {"SEMIYEARS", 55},  {"SEMIYEARLY", 55},
    {"SEMIYR", 55},  {"SEMIANNUAL", 55}, {"SEMIANN", 55},   {"YEAR", 60},       {"YEARS", 60},
    {"YEARLY", 60},  {"YR", 60},         {"ANNUAL", 60},    {"ANNUALS", 60},    {"ANNUALLY", 60},
    {"R445YR", 61},  {"R454YR", 62},     {"R544YR", 63},    {"YEARV", 64},
};

// Keeps missing values, NaN and infinities out of the floor calls and the engine.
bool present(double value) { return !rtIsMissing(value) && std::isfinite(value); }

std::string upperOf(std::string_view text) {
  std::string upper(text);
  // Changes the letters a to z only, independent of the locale; other bytes pass through as they
  // are.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The procedures read a 'W' after a built-in name as the end of WEEKDAY weekend digits, so a
// 'W' part on any other kind (MONTHW, QTR2W.1) is a syntax error rather than an unknown name.
bool misplacedWeekend(std::string_view text) {
  // Only the part before the shift counts. QTR2W.1 becomes QTR2W, loses the W and then the 2, and
  // QTR is found as kind 50, so the W is misplaced. WEEKDAY17W comes down to WEEKDAY and is
  // accepted.
  std::string name = upperOf(text.substr(0, text.find('.')));
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  if (name.size() < 2 || name.back() != 'W') return false;
  name.pop_back();
  while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
  // The datetime and time prefixes are not part of the base names. TE is excepted because TENDAY
  // begins with a T of its own and would otherwise become ENDAY.
  if (name.starts_with("DT"))
    name.erase(0, 2);
  else if (name.starts_with("T") && !name.starts_with("TE"))
    name.erase(0, 1);
  const int32_t kind = ucpIntervalKindFromName(name.c_str(), static_cast<int64_t>(name.size()));
  return kind >= 0 && kind != kIvlWeekday;
}

}  // namespace

// The comparison is exact, including case, so "month" gives -1. Test for a negative result, since
// 0 is the kind of NONE. A negative length means a null-terminated name.
int32_t ucpIntervalKindFromName(const char* name, int64_t length) {
  if (name == nullptr) return -1;
  const std::string_view wanted(name, length < 0 ? std::strlen(name) : static_cast<size_t>(length));
  for (const KindName& entry : kKindNames)
    if (wanted == entry.name) return entry.kind;
  return -1;
}

int32_t ucpParseInterval(const char* text, int64_t length, ProcInterval* out) {
  if (text == nullptr || out == nullptr) return kIvlNullArgument;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Up to this point a failure leaves `out` untouched. Later failures leave it with the name and a
  // multiplier of 1 but no kind, so the status must be checked before it is used.
  if (n < 1 || n > 21) return kIvlBadLength;
  std::memset(out, 0, sizeof *out);
  std::memcpy(out->name, text, n);
  out->nameLength = static_cast<int16_t>(n);
  out->multiplier = 1;
  std::u16string wide;
  for (size_t i = 0; i < n; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Each byte becomes one UTF-16 unit, which is correct for ASCII only.
    if (byte > 127) return kIvlBadSyntax;
    wide.push_back(static_cast<char16_t>(byte));
  }
  TimeInterval engine{};
  withCustomService(engine);
  const int32_t status = ivlParseName(wide.c_str(), static_cast<int64_t>(wide.size()), &engine);
  // Only an unknown name is turned into a syntax error; other statuses are returned as the engine
  // gave them.
  if (status == kIvlUnknownName && misplacedWeekend(std::string_view(text, n)))
    return kIvlBadSyntax;
  if (status != kIvlOk) return status;
  out->domain = static_cast<uint8_t>(engine.domain);
  out->kind = engine.kind;
  out->multiplier = engine.multiplier;
  out->shift = engine.shift;
  out->workdays = engine.workdays;
  std::memcpy(out->weekend, engine.weekend, sizeof out->weekend);
  if (out->kind == kIvlCustom) {
    // A custom interval's values are of the domain of its default format.
    char format[32];
    int16_t formatLength = 0, width = 0, narrowWidth = 0;
    // Needs the fields copied above, because the format is looked up from the finished descriptor.
    // It goes through the engine's parser and not back into this function. The format name is not
    // null-terminated, so its length goes along.
    ucpIntervalFormat(out, format, &formatLength, &width, &narrowWidth);
    // A domain of 0 means the format is not in the table, and the engine's domain stays.
    if (const char domain = ucpFormatDomain(format, formatLength); domain != 0)
      out->domain = static_cast<uint8_t>(domain);
  }
  return kIvlOk;
}

namespace {

// The base name of each kind with a base interval of its own.
struct BaseName {
  int32_t kind;
  const char* base;
};
// Weekdays and custom intervals are absent because ucpBaseInterval builds their names itself.
constexpr BaseName kBaseNames[] = {
    {0, "NONE"},     {1, "OBS"},      {10, "SECOND"},  {15, "MINUTE"},  {20, "HOUR"},
    {25, "DAY"},     {30, "DAY"},     {31, "DAY"},     {35, "TENDAY"},  {40, "SEMIMONTH"},
    {45, "MONTH"},   {46, "R445MON"}, {47, "R454MON"}, {48, "R544MON"}, {50, "MONTH"},
    {51, "R445MON"}, {52, "R454MON"}, {53, "R544MON"}, {55, "MONTH"},   {60, "MONTH"},
    {61, "R445MON"}, {62, "R454MON"}, {63, "R544MON"}, {64, "WEEKV"},
};

bool isDigitOrPoint(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

// Builds the base interval's name and parses it, so multiplier and shift are dropped: a QTR2
// interval gives MONTH. Returns 0 on success; otherwise 2, with `out` zeroed unless it is null.
int32_t ucpBaseInterval(const ProcInterval& interval, ProcInterval* out) {
  if (out == nullptr) return 2;
  std::string name;
  if (interval.kind == kIvlWeekday) {
    name = "WEEKDAY";
    // Weekend digits 1 and 7, at indexes 0 and 6, are what a bare WEEKDAY stands for, so they need
    // no spelling out. Indexes 5 and 6 give WEEKDAY67W.
    const bool plain = interval.workdays == 5 && interval.weekend[0] && interval.weekend[6] &&
                       !interval.weekend[1] && !interval.weekend[2] && !interval.weekend[3] &&
                       !interval.weekend[4] && !interval.weekend[5];
    if (!plain) {
      for (int day = 0; day < 7; ++day)
        if (interval.weekend[day]) name.push_back(static_cast<char>('1' + day));
      name.push_back('W');
    }
  } else if (interval.kind == kIvlCustom) {
    const std::string own(interval.name,
                          static_cast<size_t>(std::clamp<int16_t>(interval.nameLength, 0, 21)));
    // Parsing the full name first puts a valid result in `out`, which remains the answer if the
    // shortened name is unknown.
    if (ucpParseInterval(own.c_str(), static_cast<int64_t>(own.size()), out) != kIvlOk) {
      std::memset(out, 0, sizeof *out);
      return 2;
    }
    std::string cut = own;
    // With a multiplier or shift, all trailing digits and points are taken as theirs. Without one,
    // only 1s and points are removed, so other final digits are kept as part of the name.
    if (interval.multiplier > 1 || interval.shift > 0) {
      while (!cut.empty() && isDigitOrPoint(cut.back())) cut.pop_back();
    } else {
      while (!cut.empty() && (cut.back() == '1' || cut.back() == '.')) cut.pop_back();
    }
    ProcInterval base{};
    if (!cut.empty() && cut != own &&
        ucpParseInterval(cut.c_str(), static_cast<int64_t>(cut.size()), &base) == kIvlOk)
      *out = base;
    return 0;
  } else {
    for (const BaseName& entry : kBaseNames)
      if (entry.kind == interval.kind) name = entry.base;
  }
  if (name.empty()) {
    std::memset(out, 0, sizeof *out);
    return 2;
  }
  // Date kinds counted in seconds take the DT form; the time-of-day kinds are in seconds
  // already.
  if (interval.domain == kIvlDomainDatetime && interval.kind >= kIvlDay) name = "DT" + name;
  if (ucpParseInterval(name.c_str(), static_cast<int64_t>(name.size()), out) != kIvlOk) {
    std::memset(out, 0, sizeof *out);
    return 2;
  }
  return 0;
}

// Trailing blanks and case do not matter. Returns 0 for a null or unlisted name.
char ucpFormatDomain(const char* name, int64_t length) {
  if (name == nullptr) return 0;
  std::string wanted(name, length < 0 ? std::strlen(name) : static_cast<size_t>(length));
  while (!wanted.empty() && wanted.back() == ' ') wanted.pop_back();
  wanted = upperOf(wanted);
  for (const FormatDomainRow& row : kFormatDomains)
    if (wanted == row.name) return row.domain;
  return 0;
}

// The stored name must still parse even when a caller has set the fields directly. Engine fields
// not overwritten below keep what the parse and the service setup gave them.
bool procEngineInterval(const ProcInterval& interval, TimeInterval& out) {
  out = TimeInterval{};
  if (interval.nameLength < 1 || interval.nameLength > 21) return false;
  std::u16string wide(interval.name, interval.name + interval.nameLength);
  withCustomService(out);
  if (ivlParseName(wide.c_str(), static_cast<int64_t>(wide.size()), &out) != kIvlOk) return false;
  // The descriptor's own fields decide (a caller may have set them directly).
  out.domain = interval.domain;
  out.kind = interval.kind;
  out.multiplier = interval.multiplier;
  out.shift = interval.shift;
  out.workdays = interval.workdays;
  std::memcpy(out.weekend, interval.weekend, sizeof out.weekend);
  return true;
}

void ucpIntervalFormat(const ProcInterval* interval, char* name, int16_t* nameLength,
                       int16_t* width, int16_t* narrowWidth) {
  TimeInterval engine{};
  const bool known = interval != nullptr && procEngineInterval(*interval, engine);
  char16_t wide[32] = {};
  int16_t length = 0, w = 0, narrow = 0;
  // An interval that is null or cannot be parsed is passed as null. The name is written without a
  // terminating null, so callers rely on `nameLength`.
  ivlDefaultFormat(known ? &engine : nullptr, wide, &length, &w, &narrow);
  for (int16_t i = 0; i < length && i < 32; ++i) name[i] = static_cast<char>(wide[i]);
  *nameLength = length;
  *width = w;
  *narrowWidth = narrow;
}

double zintck2(const ProcInterval* interval, double from, double to) {
  TimeInterval engine{};
  if (interval == nullptr || !present(from) || !present(to)) return kRtMissing;
  if (std::fabs(from) > kRtSqrtLargestHundredth || std::fabs(to) > kRtSqrtLargestHundredth)
    return kRtMissing;
  // NONE counts whole units without the engine: from 3.9 to 10.2 gives 10 - 3 = 7. The result is
  // negative when `to` lies before `from`.
  if (interval->kind == kIvlNone) return std::floor(to) - std::floor(from);
  if (!procEngineInterval(*interval, engine)) return kRtMissing;
  return ivlCountIntervals(&engine, std::floor(from), std::floor(to));
}

double zintnx2(const ProcInterval* interval, double start, double n) {
  TimeInterval engine{};
  // The count has to fit the range of a 32-bit integer; beyond it the result is missing.
  if (interval == nullptr || !present(start) || !present(n) || std::fabs(n) > 2147483647.0)
    return kRtMissing;
  // The small addition absorbs rounding just below a whole number: 4.9999999999999 becomes 5,
  // where floor alone would give 4. A count of -2.5 still goes down to -3.
  start = std::floor(start + 1e-12);
  n = std::floor(n + 1e-12);
  if (interval->kind == kIvlNone) return start + n;
  if (!procEngineInterval(*interval, engine)) return kRtMissing;
  return ivlIncrement(&engine, start, n);
}

double ucpIntervalShift(const ProcInterval* interval, double start, double n, char alignment) {
  TimeInterval engine{};
  if (interval == nullptr || !present(start) || !present(n) || std::fabs(n) > 2147483647.0)
    return kRtMissing;
  // The alignment has no effect for NONE, which has no period to align within.
  if (interval->kind == kIvlNone) return std::floor(start + 1e-12) + std::floor(n + 1e-12);
  if (!procEngineInterval(*interval, engine)) return kRtMissing;
  return ivlIncrementAligned(&engine, std::floor(start + 1e-12), std::floor(n + 1e-12),
                             static_cast<char16_t>(alignment), nullptr);
}

}  // namespace procs
