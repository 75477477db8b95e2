// The series options of the verbs, and the time axis and series read with them.
#include "cli/series_options.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "cli/interval_name.h"
#include "cli/option_checks.h"
#include "host/data/cell_value.h"
#include "host/data/cell_date_forms.h"
#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/inference.h"
#include "interval/season_cycles.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace cli {

// What a repeated date tells: series stacked in rows, which one row per date cannot hold.
constexpr const char* kOneRowPerDate =
    ": the data set needs one row per date; when it holds several series one below the other, "
    "give forecast --by with the column that names the series (and --select)";
namespace {

bool isDateKind(host::ColumnKind kind) {
  return kind == host::ColumnKind::kDate || kind == host::ColumnKind::kDatetime;
}

char16_t domainOf(const host::DataColumn* dates) {
  if (dates == nullptr) return kIvlDomainObs;
  return dates->kind == host::ColumnKind::kDatetime ? kIvlDomainDatetime : kIvlDomainDate;
}

// How the dates sit in their intervals, so that forecast dates sit the same way: at the
// beginning, at the end, or elsewhere (the same position within the interval).
char16_t alignmentOf(const TimeAxis& axis, double date) {
  if (ivlIncrement(&axis.interval, date, 0) == date) return u'B';
  if (ivlIncrementAligned(&axis.interval, date, 0, u'E', nullptr) == date) return u'E';
  return u'S';
}

// Where the dates break between rows r - 1 and r (from 0) of a data set that holds several
// series one below the other, a character column whose text changes there names the series: the
// hint gives forecast --by with it. Empty when no character column changes between the rows.
std::string stackedSeriesHint(const host::DataSet& data, size_t r) {
  for (const host::DataColumn& column : data.columns) {
    if (column.kind != host::ColumnKind::kCharacter || column.texts.size() <= r) continue;
    if (column.texts[r] != column.texts[r - 1])
      return fmt::format(
          "; the column {0} changes from {1} to {2} there: when the data set holds several "
          "series one below the other, give forecast --by {0}",
          column.name, column.texts[r - 1], column.texts[r]);
  }
  return {};
}

// The first non-empty text of a character column ("" when all are empty).
std::string firstText(const host::DataColumn& column) {
  for (const std::string& text : column.texts) {
    if (!text.empty()) return text;
  }
  return {};
}

// The refusal of a date column that holds no dates the reader takes, with its first value.
std::string unreadableDates(const host::DataColumn& column) {
  std::string first;
  if (column.kind == host::ColumnKind::kCharacter) {
    first = firstText(column);
  } else {
    for (double value : column.values) {
      if (!rtIsMissing(value)) {
        first = host::formatValue(value, column.kind);
        break;
      }
    }
  }
  return fmt::format(
      "the column {} does not hold dates that can be read: \"{}\" is not one (write dates as "
      "YYYY-MM-DD, YYYY-MM-DDTHH:MM:SS with an optional zone, YYYY-MM, YYYYMmm, YYYYQq or "
      "MONYYYY)",
      column.name, first);
}

// The separator a file whose header is one field seems to use instead of the comma.
std::string separatorHint(const host::DataSet& data) {
  if (data.columns.size() != 1) return {};
  const std::string& header = data.columns[0].name;
  if (header.find(';') != std::string::npos)
    return "the file seems to use ';' between its fields, not ','";
  if (header.find('\t') != std::string::npos)
    return "the file seems to use tabs between its fields, not ','";
  return {};
}

}  // namespace

std::optional<std::string> unreadableDateColumn(const host::DataSet& data) {
  // A file read as one column with the wrong separator is told about its separator instead.
  if (!separatorHint(data).empty()) return std::nullopt;
  for (const host::DataColumn& column : data.columns) {
    if (isDateKind(column.kind)) return std::nullopt;
  }
  for (const host::DataColumn& column : data.columns) {
    if (column.kind == host::ColumnKind::kCharacter && host::isUnreadableDate(firstText(column)))
      return unreadableDates(column);
  }
  return std::nullopt;
}

void addSeriesOptions(CLI::App& verb, SeriesOptions& options) {
  verb.add_option("--var", options.vars,
                  "a series to work on (repeatable; default: every numeric column but the date)");
  verb.add_option("--date", options.date, "the date column (default: the first column of dates)");
  verb.add_option("--interval", options.interval,
                  "the interval of the dates, e.g. MONTH (default: inferred from the dates)");
  verb.add_option("--input", options.inputs,
                  "an input or event series, bound to the spec's symbol of that name (repeatable)");
  verb.add_option("--lead", options.lead, "periods to forecast after the data")
      ->check(countBetween(1, 100000));
  verb.add_option("--back", options.back, "periods back from the end where forecasts start")
      ->check(countBetween(0, 100000000));
  verb.add_option("--holdout", options.holdout, "periods at the end kept out of the fit")
      ->check(countBetween(0, 100000000));
  verb.add_option("--alpha", options.alpha, "significance level of the confidence limits")
      ->check(significanceLevel());
}

std::optional<std::string> readTimeAxis(const host::DataSet& data, const SeriesOptions& options,
                                        TimeAxis& axis) {
  axis = TimeAxis{};
  if (data.rowCount == 0)
    return std::string("the data set has a header but no rows of values; give the observations "
                       "one row per date under the header");
  if (!options.date.empty()) {
    axis.dates = data.find(options.date);
    if (axis.dates == nullptr)
      return fmt::format("the data set has no column \"{}\" for the dates", options.date);
    if (!isDateKind(axis.dates->kind)) return unreadableDates(*axis.dates);
  } else {
    for (const host::DataColumn& column : data.columns) {
      if (isDateKind(column.kind)) {
        axis.dates = &column;
        break;
      }
    }
    if (axis.dates == nullptr) {
      if (auto message = unreadableDateColumn(data)) return message;
    }
  }
  const char16_t domain = domainOf(axis.dates);
  if (!options.interval.empty()) {
    std::string message;
    if (!parseIntervalName(options.interval, axis.interval, message)) return message;
    if (axis.interval.domain != domain)
      return fmt::format("the interval {} does not fit the {}", options.interval,
                         axis.dates == nullptr ? "rows, which have no dates"
                                               : "dates of the column " + axis.dates->name);
  } else if (axis.dates == nullptr) {
    std::string message;
    parseIntervalName("OBS", axis.interval, message);
  }
  if (axis.dates == nullptr) {
    axis.intervalName = intervalName(axis.interval);
    return std::nullopt;
  }

  const std::vector<double>& dates = axis.dates->values;
  for (size_t r = 0; r < dates.size(); ++r) {
    if (rtIsMissing(dates[r]))
      return fmt::format("row {} has no date in the column {}", r + 1, axis.dates->name);
  }
  if (options.interval.empty()) {
    if (dates.size() < 2)
      return fmt::format(
          "the interval cannot be inferred from fewer than two dates; give "
          "--interval");
    IntervalInfo info{};
    const int32_t status = ivlInferInterval(dates[0], dates[1], domain, &axis.interval, &info);
    if (dates[1] == dates[0])
      return fmt::format("the date {} appears twice (rows 1 and 2){}", dateText(axis, dates[0]),
                         kOneRowPerDate);
    if (status == 3 || dates[1] < dates[0])
      return fmt::format("the dates are not in ascending order: {} follows {}",
                         dateText(axis, dates[1]), dateText(axis, dates[0]));
    if (status != 0)
      return fmt::format("no interval steps from {} to {}; give --interval",
                         dateText(axis, dates[0]), dateText(axis, dates[1]));
  }
  for (size_t r = 1; r < dates.size(); ++r) {
    if (dates[r] == dates[r - 1])
      return fmt::format("the date {} appears twice (rows {} and {}){}", dateText(axis, dates[r]),
                         r, r + 1, kOneRowPerDate);
    if (dates[r] < dates[r - 1])
      return fmt::format("the dates are not in ascending order: {} follows {}{}",
                         dateText(axis, dates[r]), dateText(axis, dates[r - 1]),
                         stackedSeriesHint(data, r));
    const double count = ivlCountIntervals(&axis.interval, dates[r - 1], dates[r]);
    if (count != 1.0) {
      if (std::string hint = stackedSeriesHint(data, r); !hint.empty())
        return fmt::format("the dates are not one {} apart: {} follows {}{}",
                           intervalName(axis.interval), dateText(axis, dates[r]),
                           dateText(axis, dates[r - 1]), hint);
      return fmt::format(
          "the dates are not one {} apart: {} follows {}; give every period, "
          "with an empty value where none was observed",
          intervalName(axis.interval), dateText(axis, dates[r]), dateText(axis, dates[r - 1]));
    }
  }
  axis.intervalName = intervalName(axis.interval);
  TimeInterval cycle{};
  int32_t seasons = 0;
  if (!dates.empty() && ivlSeasonCycle(&axis.interval, dates[0], &cycle, &seasons) == 0)
    axis.seasonLength = seasons;
  return std::nullopt;
}

double stepDate(const TimeAxis& axis, double date, int64_t steps) {
  if (axis.dates == nullptr) return date + static_cast<double>(steps);
  return ivlIncrementAligned(&axis.interval, date, static_cast<double>(steps),
                             alignmentOf(axis, date), nullptr);
}

std::string dateText(const TimeAxis& axis, double date) {
  if (axis.dates == nullptr) return host::formatValue(date, host::ColumnKind::kNumeric);
  return host::formatValue(date, axis.dates->kind);
}

std::string whyNoNumericSeries(const host::DataSet& data) {
  if (std::string hint = separatorHint(data); !hint.empty()) return ": " + hint;
  for (const host::DataColumn& column : data.columns)
    if (std::string text = host::firstTextAmongNumbers(column); !text.empty())
      return fmt::format(": the column {} is not numeric, as {}", column.name, text);
  return {};
}

std::optional<std::string> numericColumn(const host::DataSet& data, const std::string& name,
                                         const std::vector<double>*& values) {
  const host::DataColumn* column = data.find(name);
  if (column == nullptr) {
    const std::string hint = separatorHint(data);
    return fmt::format("the data set has no column \"{}\"{}{}", name, hint.empty() ? "" : "; ",
                       hint);
  }
  if (column->kind != host::ColumnKind::kNumeric) {
    const std::string text = host::firstTextAmongNumbers(*column);
    return fmt::format("the column {} does not hold numbers{}{}", column->name,
                       text.empty() ? "" : ": ", text);
  }
  // The engines square and sum the values: magnitudes beyond the square root of the largest
  // double (less a margin for the sums) overflow there, and every engine would fail with a
  // message about something else (too few observations, a constant series).
  double largest = 0;
  for (const double v : column->values)
    if (!rtIsMissing(v) && std::isfinite(v)) largest = std::max(largest, std::fabs(v));
  if (largest > kRtSqrtLargestHundredth)
    return fmt::format(
        "the column {} holds values as large as {:.3g}, too large for the models (whose sums "
        "of squares overflow above about {:.0e}); divide the column by a power of ten and run "
        "again",
        column->name, largest, kRtSqrtLargestHundredth);
  values = &column->values;
  return std::nullopt;
}

std::vector<std::string> seriesNames(const host::DataSet& data, const SeriesOptions& options,
                                     const TimeAxis& axis) {
  if (!options.vars.empty()) return options.vars;
  std::vector<std::string> names;
  for (const host::DataColumn& column : data.columns) {
    if (&column == axis.dates || column.kind != host::ColumnKind::kNumeric) continue;
    bool isInput = false;
    for (const std::string& input : options.inputs) {
      if (data.find(input) == &column) isInput = true;
    }
    if (!isInput) names.push_back(column.name);
  }
  return names;
}

// The date of a window row: the data set's own, or stepped on from its last date for the rows
// beyond it; observation numbers from 1 without dates.
double rowDate(const TimeAxis& axis, int64_t row) {
  if (axis.dates == nullptr) return static_cast<double>(row + 1);
  const std::vector<double>& dates = axis.dates->values;
  const auto rows = static_cast<int64_t>(dates.size());
  if (row < rows) return dates[static_cast<size_t>(row)];
  return stepDate(axis, dates.back(), row + 1 - rows);
}

}  // namespace cli
