// `tidemark interval`: the interval library from the command line. Dates are given and shown
// as ISO dates (2024-03-15) or datetimes (2024-03-15T10:30:00), observation numbers as plain
// numbers. Custom interval names are looked up through the host's custom-interval service
// (tables in the folder named by the setting INTERVALS).
#include "cli/interval_command.h"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "cli/interval_name.h"
#include "host/data/iso_date_text.h"
#include "interval/calendar.h"
#include "interval/counting.h"
#include "interval/custom_intervals.h"
#include "interval/default_formats.h"
#include "interval/increments.h"
#include "interval/inference.h"
#include "interval/interval_math.h"
#include "interval/kind_names.h"
#include "interval/name_parser.h"
#include "interval/season_cycles.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace cli {
namespace {

// The largest count of intervals taken in either direction, 2^31 - 1.
constexpr int64_t kMaxSteps = 2147483647;

// What went wrong, as text without a final period, which fail() adds. The parsers return it in an
// optional, where an empty one means success.
struct Failure {
  std::string message;
};

std::string narrow(std::u16string_view text) { return host::toUtf8(text); }

// Succeeds only if the whole text is one integer that fits 64 bits; "12x" and the empty text fail.
bool readInt(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  // from_chars takes a minus sign but no plus sign, so a plus is removed here. The check after it
  // stops "+-5" from being read as -5.
  if (text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return false;
  }
  const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && ptr == text.data() + text.size();
}

std::optional<Failure> parseInterval(const std::string& text, TimeInterval& d) {
  std::string message;
  if (parseIntervalName(text, d, message)) return std::nullopt;
  return Failure{message};
}

// Wording for the messages only; the checks themselves use the year limits and the calendar
// constants, which have to agree with it.
const std::string kRange = "1 January 1582 to 31 December 20000";

// A date, datetime or number as the interval's domain expects it.
std::optional<Failure> parseValue(const std::string& text, char16_t domain, double& value,
                                  bool& isDatetime) {
  // Becomes true when the value ends up as seconds, whether the text had a time or a plain date
  // was raised to its midnight.
  isDatetime = false;
  host::IsoDateTimeText date;
  // The ISO forms are tried before plain numbers, and only text that does not look like a date
  // falls through to the number branch.
  const host::IsoDateForm form = host::readIsoDateTime(text, date);
  if (form == host::IsoDateForm::kMalformedDate)
    return Failure{
        fmt::format("\"{}\" is not a date (YYYY-MM-DD), a datetime "
                    "(YYYY-MM-DDTHH:MM:SS) or a number",
                    text)};
  if (form != host::IsoDateForm::kNotADate) {
    // The year is checked before the conversion, so a year out of range gets its own message
    // instead of being called no calendar date.
    if (date.year < 1582 || date.year > 20000)
      return Failure{fmt::format("the date {} is outside the supported range, {}", text, kRange)};
    // Missing for a day that does not exist, such as 2023-02-30.
    const double julian = ivlJulianFromMdy(static_cast<int32_t>(date.year), date.month, date.day);
    if (rtIsMissing(julian))
      return Failure{host::notADateReason(text).empty()
                         ? fmt::format("\"{}\" is not a calendar date", text)
                         : fmt::format("\"{}\" is not a date{}", text, host::notADateReason(text))};
    // Tested after the day, so a text with both a bad day and a bad time is reported for its day.
    if (form == host::IsoDateForm::kMalformedTime)
      return Failure{fmt::format("\"{}\" has no valid time of day (HH:MM:SS)", text)};
    value = ivlDateFromJulian(julian);
    if (date.hasTime) {
      // Days become seconds before the time is added: 1960-01-02T10:30:00 is day 1, so 86400 +
      // 37800 = 124200.
      value = value * kIvlSecondsPerDay +
              static_cast<double>(date.hour * 3600 + date.minute * 60 + date.second);
      isDatetime = true;
    }
    // Fits the value to what the interval counts. A date can be raised to a datetime, but a
    // datetime is refused where days are counted, since dropping its time would be silent, and
    // neither form can stand for an observation number.
    if (domain == kIvlDomainDatetime && !isDatetime) {
      value *= kIvlSecondsPerDay;  // a date stands for its midnight
      isDatetime = true;
    } else if (domain == kIvlDomainDate && isDatetime) {
      return Failure{
          fmt::format("the interval counts days: give a date, not the datetime {}", text)};
    } else if (domain == kIvlDomainObs) {
      return Failure{fmt::format("the interval counts observations: give a number, not {}", text)};
    }
    return std::nullopt;
  }
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so the end must be the end of the text. It
  // also accepts "inf" and "nan" and returns infinity on overflow, which the finite check refuses.
  const double number = std::strtod(begin, &end);
  if (text.empty() || end != begin + text.size() || !std::isfinite(number))
    return Failure{
        fmt::format("\"{}\" is not a date (YYYY-MM-DD), a datetime "
                    "(YYYY-MM-DDTHH:MM:SS) or a number",
                    text)};
  value = number;
  // The upper bound is the day after the last one, exclusive, so a fractional number within the
  // last day still passes.
  if (domain == kIvlDomainDate && !(number >= kIvlFirstDay && number < kIvlLastDay + 1))
    return Failure{
        fmt::format("the day number {} is outside the supported range, {}", text, kRange)};
  // The end is exclusive here too. Observation numbers have no range check.
  if (domain == kIvlDomainDatetime && !(number >= kIvlFirstDatetime && number < kIvlEndDatetime))
    return Failure{fmt::format("the datetime {} is outside the supported range, {}", text, kRange)};
  return std::nullopt;
}

// Reads a signed count of intervals and tells two errors apart: text that is no whole number, and
// a whole number that is too large.
std::optional<Failure> parseSteps(const std::string& text, double& steps) {
  int64_t value = 0;
  if (!readInt(text, value)) {
    // A whole number too long for 64 bits is beyond the range as well.
    const std::string_view body = !text.empty() && (text.front() == '+' || text.front() == '-')
                                      ? std::string_view(text).substr(1)
                                      : std::string_view(text);
    const bool digits = !body.empty() && body.find_first_not_of("0123456789") == std::string::npos;
    if (!digits) return Failure{fmt::format("the count \"{}\" is not a whole number", text)};
    // Any value past the limit will do: it sends a text such as 99999999999999999999 into the
    // range message below instead of the "not a whole number" one.
    value = kMaxSteps + 1;
  }
  // The limit is the same both ways, so -2147483648 is refused although it fits 32 bits.
  if (value > kMaxSteps || value < -kMaxSteps)
    return Failure{
        fmt::format("the count {} is beyond the largest step of 2147483647 (2^31 - 1) "
                    "intervals either way",
                    text)};
  steps = static_cast<double>(value);
  return std::nullopt;
}

// Gives the text for a result in its interval's domain. Missing values come first, because two of
// their codes are real answers that mean a point beyond either end of an interval's periods.
std::string showValue(double value, char16_t domain) {
  if (rtIsMissing(value)) {
    const char16_t code = ivlMissingCode(value);
    if (code == u'M') return "-infinity (before the first period)";
    if (code == u'I') return "+infinity (after the last period)";
    return ".";
  }
  if (domain == kIvlDomainDate || domain == kIvlDomainDatetime) {
    // floor, not truncation, keeps times before 1960 on the right day: -1 second gives day -1, and
    // the remainder is -1 + 86400 = 86399, shown as 1959-12-31T23:59:59.
    const double dayValue =
        domain == kIvlDomainDatetime ? std::floor(value / kIvlSecondsPerDay) : value;
    int32_t m = 0, d = 0, y = 0;
    // A custom table may hold values far outside the calendar: those are shown as numbers.
    if (dayValue >= kIvlFirstDay && dayValue <= kIvlLastDay &&
        ivlDateToMdy(&m, &d, &y, static_cast<int32_t>(dayValue)) == 0) {
      std::string text = fmt::format("{:04}-{:02}-{:02}", y, m, d);
      if (domain == kIvlDomainDatetime) {
        // Whole seconds since the day's midnight; a fraction of a second is dropped.
        const auto seconds = static_cast<int64_t>(value - dayValue * kIvlSecondsPerDay);
        text += fmt::format("T{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60);
      }
      return text;
    }
  }
  // Observation numbers end here, and so do dates the calendar cannot show.
  return fmt::format("{}", value);
}

// Prints to standard error and returns the command's failing status, so callers can return its
// result directly.
int fail(const Failure& failure) {
  fmt::print(stderr, "ERROR: {}.\n", failure.message);
  return 1;
}

// The two infinities count as results and are printed with status 0; any other missing value is an
// error. The last argument names the result in that message.
int printResult(double value, char16_t domain, const char* what) {
  if (rtIsMissing(value) && ivlMissingCode(value) != u'M' && ivlMissingCode(value) != u'I')
    return fail(
        {fmt::format("no result: the {} lies outside the supported range ({}) or "
                     "outside the interval's table",
                     what, kRange)});
  fmt::print("{}\n", showValue(value, domain));
  return 0;
}

const char* domainText(char16_t domain) {
  switch (domain) {
    case kIvlDomainDate:
      return "dates (days since 1 January 1960)";
    case kIvlDomainDatetime:
      return "datetimes (seconds since 1 January 1960 00:00:00)";
    case kIvlDomainObs:
      return "observation numbers";
    default:
      return "none";
  }
}

// Prints the description for both describe and infer. The reference is a value in the interval's
// domain, used only to find the seasonal cycle: describe passes 0, infer the first value it was
// given.
void printDescriptor(const TimeInterval& d, double reference) {
  fmt::print("interval    {}\n", intervalName(d));
  char16_t canonical[22];
  // Goes in as the buffer's size and comes back as the length of the name, which is why the text
  // is built from it and not from a terminator.
  int32_t capacity = 22;
  if (ivlFormatName(canonical, &capacity, &d) == 0)
    fmt::print("canonical   {}\n",
               narrow(std::u16string_view(canonical, static_cast<size_t>(capacity))));
  // Null for a kind without a base name, which is shown as custom.
  const char16_t* base = ivlKindBaseName(d.kind);
  fmt::print("kind        {} ({})\n", int{d.kind},
             base != nullptr ? narrow(base) : std::string("custom"));
  fmt::print("domain      {}\n", domainText(d.domain));
  fmt::print("multiplier  {}\n", d.multiplier);
  // The shift is stored from 0 but written from 1, so a stored shift of 1 is shown as "1 (written
  // .2)", and 0 has no written form.
  fmt::print("shift       {}{}\n", d.shift,
             d.shift == 0 ? std::string() : fmt::format(" (written .{})", d.shift + 1));
  // Only weekday intervals have a weekend to show. The flags run from Sunday at index 0, in step
  // with the names below.
  if (d.kind == kIvlWeekday) {
    static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    std::string weekend;
    for (int i = 0; i < 7; ++i)
      if (d.weekend[i] != 0) weekend += (weekend.empty() ? "" : ", ") + std::string(kDays[i]);
    fmt::print("weekend     {} ({} working days a week)\n", weekend, int{d.workdays});
  }
  char16_t format[9];
  int16_t length = 0, width = 0, shortWidth = 0;
  ivlDefaultFormat(&d, format, &length, &width, &shortWidth);
  fmt::print("format      {}, width {}\n",
             narrow(std::u16string_view(format, static_cast<size_t>(length))), width);
  TimeInterval cycle{};
  int32_t seasons = 0;
  // A status other than 0 means the interval has no cycle; the outputs are then not read.
  if (ivlSeasonCycle(&d, reference, &cycle, &seasons) == 0)
    fmt::print("season      {}, {} intervals per cycle\n", intervalName(cycle), seasons);
  else
    fmt::print("season      no seasonal cycle\n");
  if (d.kind == kIvlCustom && d.customTable != nullptr)
    fmt::print("table       {} rows\n", d.customTable->rowCount);
}

int runDescribe(const IntervalCommand& c) {
  TimeInterval d{};
  if (auto failure = parseInterval(c.name, d)) return fail(*failure);
  printDescriptor(d, 0);
  return 0;
}

// Serves both increment and align. The interval is parsed first because its domain decides how the
// date is read.
int runStep(const IntervalCommand& c, bool aligned) {
  TimeInterval d{};
  if (auto failure = parseInterval(c.name, d)) return fail(*failure);
  double start = 0, steps = 0;
  bool datetime = false;
  if (auto failure = parseValue(c.date, d.domain, start, datetime)) return fail(*failure);
  if (auto failure = parseSteps(c.steps, steps)) return fail(*failure);
  // Without an alignment the result is the beginning of the interval reached.
  if (!aligned) return printResult(ivlIncrement(&d, start, steps), d.domain, "date reached");
  const std::string& a = c.alignment;
  // Comparing whole strings limits the alignment to a single letter in either case, so an empty
  // text is refused before its first character is taken below.
  const bool known =
      a == "B" || a == "M" || a == "E" || a == "S" || a == "b" || a == "m" || a == "e" || a == "s";
  if (!known)
    return fail(
        {fmt::format("the alignment \"{}\" is not one of B (beginning), M (middle), E "
                     "(end) or S (same position)",
                     a)});
  // The library call is given the capital letter, whichever case was typed.
  const auto alignment = static_cast<char16_t>(std::toupper(static_cast<unsigned char>(a[0])));
  return printResult(ivlIncrementAligned(&d, start, steps, alignment, nullptr), d.domain,
                     "date reached");
}

// Both ends are read in the interval's domain, so for a datetime interval a plain date may be
// mixed with a datetime.
int runCount(const IntervalCommand& c) {
  TimeInterval d{};
  if (auto failure = parseInterval(c.name, d)) return fail(*failure);
  double from = 0, to = 0;
  bool datetime = false;
  if (auto failure = parseValue(c.date, d.domain, from, datetime)) return fail(*failure);
  if (auto failure = parseValue(c.other, d.domain, to, datetime)) return fail(*failure);
  const double n = ivlCountIntervals(&d, from, to);
  // Every missing count is an error here, without the exception that printResult makes for the
  // infinities.
  if (rtIsMissing(n))
    return fail(
        {"no count: a date lies outside the supported range or outside the interval's "
         "table"});
  fmt::print("{}\n", n);
  return 0;
}

// Finds the interval that steps from the first value to the second and prints its description.
int runInfer(const IntervalCommand& c) {
  // 0 stands for "not given"; if it is still 0 after a --domain text, that text was none of the
  // three names.
  char16_t domain = 0;
  if (c.domain == "date") domain = kIvlDomainDate;
  if (c.domain == "datetime") domain = kIvlDomainDatetime;
  if (c.domain == "obs") domain = kIvlDomainObs;
  if (!c.domain.empty() && domain == 0)
    return fail({fmt::format("the domain \"{}\" is not one of date, datetime or obs", c.domain)});
  double a = 0, b = 0;
  bool datetimeA = false, datetimeB = false;
  // The first value alone decides. With a date first, a datetime as the second value is refused;
  // with a datetime first, a plain second date is taken as its midnight.
  if (domain == 0) {
    // From the form of the values: ISO dates, ISO datetimes, or numbers (observations).
    host::IsoDateTimeText ignored;
    switch (host::readIsoDateTime(c.date, ignored)) {
      case host::IsoDateForm::kNotADate:
        domain = kIvlDomainObs;
        break;
      case host::IsoDateForm::kDate:
      // Malformed forms still choose a domain, so that parseValue is reached and reports what is
      // wrong with the text.
      case host::IsoDateForm::kMalformedDate:
        domain = kIvlDomainDate;
        break;
      case host::IsoDateForm::kDatetime:
      case host::IsoDateForm::kMalformedTime:
        domain = kIvlDomainDatetime;
        break;
    }
  }
  if (auto failure = parseValue(c.date, domain, a, datetimeA)) return fail(*failure);
  if (auto failure = parseValue(c.other, domain, b, datetimeB)) return fail(*failure);
  TimeInterval d{};
  IntervalInfo info{};
  switch (ivlInferInterval(a, b, domain, &d, &info)) {
    case 0:
      printDescriptor(d, a);
      return 0;
    // This status gets its own message because the order or spacing of the values is at fault, not
    // the lack of a fitting interval.
    case 3:
      return fail({"the second value must come at least one unit after the first"});
    default:
      return fail({"no interval steps from the first value to the second"});
  }
}

}  // namespace

// The options are bound to the fields of the command, which must therefore outlive the parsing.
// Sub-commands share fields: "date" also holds count's FROM and infer's first value, and "other"
// holds the second value of both.
void addIntervalCommand(CLI::App& app, IntervalCommand& c) {
  c.verb =
      app.add_subcommand("interval", "parse interval names; step, count, align and infer dates");
  // Exactly one sub-command has to be given, so parsing stops with an error before the command is
  // run without one.
  c.verb->require_subcommand(1);
  c.describe = c.verb->add_subcommand("describe", "parse an interval name and show its descriptor");
  c.describe->add_option("name", c.name, "interval name, e.g. MONTH, QTR4.2, WEEKDAY17W, DTHOUR")
      ->required();
  c.increment = c.verb->add_subcommand(
      "increment", "the start of the interval N intervals after the one holding DATE");
  c.increment->add_option("name", c.name, "interval name")->required();
  c.increment->add_option("date", c.date, "date, datetime or observation number")->required();
  c.increment->add_option("n", c.steps, "number of intervals (negative: back)")->required();
  // Names without dashes are positional and filled in the order they are added, so the alignment
  // comes before the count here and the optional count must stay last.
  c.align = c.verb->add_subcommand(
      "align", "the beginning, middle, end or same position of the interval N intervals away");
  c.align->add_option("name", c.name, "interval name")->required();
  c.align->add_option("date", c.date, "date, datetime or observation number")->required();
  c.align->add_option("alignment", c.alignment, "B, M, E or S")->required();
  // Not required: when left out, the field keeps the value it had before parsing.
  c.align->add_option("n", c.steps, "number of intervals (default 0)");
  c.count = c.verb->add_subcommand("count", "the interval boundaries after FROM up to TO");
  c.count->add_option("name", c.name, "interval name")->required();
  c.count->add_option("from", c.date, "first date")->required();
  c.count->add_option("to", c.other, "second date")->required();
  c.infer = c.verb->add_subcommand("infer", "the interval two consecutive values belong to");
  c.infer->add_option("first", c.date, "first value")->required();
  c.infer->add_option("second", c.other, "second value")->required();
  // The one option given by name. Without it the field stays as it was, and an empty text makes
  // runInfer look at the values.
  c.infer->add_option("--domain", c.domain, "date, datetime or obs (default: from the values)");
}

// Returns the exit status, 0 or 1. The host's services are bound before anything else, since
// parsing a custom interval name looks up its table through them.
int runIntervalCommand(host::Host& host, const IntervalCommand& c) {
  rtBindHost(host.services());
  if (c.describe->parsed()) return runDescribe(c);
  if (c.increment->parsed()) return runStep(c, false);
  if (c.align->parsed()) return runStep(c, true);
  if (c.count->parsed()) return runCount(c);
  if (c.infer->parsed()) return runInfer(c);
  // A fallback for a command that was not filled by the parser, which itself insists on a
  // sub-command.
  return fail({"no interval sub-command was given"});
}

}  // namespace cli
