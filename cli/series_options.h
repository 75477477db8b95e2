// What every verb that reads series shares: the options that pick the series, the dates and
// their interval, and the horizon; and the series and time axis read from a data set with
// them. Every failure is one sentence for the user.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "host/data/data_set.h"
#include "interval/time_interval.h"

namespace cli {

struct SeriesOptions {
  std::vector<std::string> vars;    // the series; empty: every numeric column but the date
  std::string date;                 // the date column; empty: the first column of dates
  std::string interval;             // empty: inferred from the dates
  std::vector<std::string> inputs;  // input and event series, bound to the spec's symbols
  std::optional<int64_t> lead;      // periods to forecast; unset: the engine's default
  int64_t back = 0;                 // periods back from the end where forecasts start
  int64_t holdout = 0;              // periods at the end kept out of the fit
  double alpha = 0.05;              // the confidence limits are 1 - alpha
};

// Registers the options on a verb. Values out of range are usage errors (CLI11 checks).
void addSeriesOptions(CLI::App& verb, SeriesOptions& options);

// The rows' dates and the interval that steps from one to the next.
struct TimeAxis {
  const host::DataColumn* dates = nullptr;  // null: the rows are observations 1, 2, ...
  TimeInterval interval{};
  std::string intervalName;
  int32_t seasonLength = 0;  // intervals per seasonal cycle; 0 without a cycle
};

// When the data set has no date column but a character column whose first value is shaped
// like a date that cannot be read (01/02/1990, 90-01-02): the refusal naming the column and
// value, so that such dates never pass for a data set without dates.
std::optional<std::string> unreadableDateColumn(const host::DataSet& data);

// Finds the date column (the named one, else the first date or datetime column), takes or
// infers the interval and checks that the dates ascend one interval at a time. A data set of
// a header alone is refused first: with no values no column's kind can be told, so its date
// column would pass for a series. Gives the failure in words, or nothing.
std::optional<std::string> readTimeAxis(const host::DataSet& data, const SeriesOptions& options,
                                        TimeAxis& axis);

// The date `steps` intervals after `date` on the axis (observation numbers without dates).
double stepDate(const TimeAxis& axis, double date, int64_t steps);
// The date of a window row: the data set's own, or stepped on from its last date for the rows
// beyond it; observation numbers from 1 without dates.
double rowDate(const TimeAxis& axis, int64_t row);
// The date of a row or of a period after the last row, as text for tables and files.
std::string dateText(const TimeAxis& axis, double date);

// The values of a numeric column; the failure in words when there is no such column or it
// does not hold numbers.
std::optional<std::string> numericColumn(const host::DataSet& data, const std::string& name,
                                         const std::vector<double>*& values);

// Why a data set shows no numeric series, as a clause to append to the message that says so
// (empty when nothing explains it): a file that seems to use ';' or tabs between its fields, or
// a column of numbers with a text among them (its first such row and text).
std::string whyNoNumericSeries(const host::DataSet& data);

// The series the verb works on: the --var names, else every numeric column but the dates.
std::vector<std::string> seriesNames(const host::DataSet& data, const SeriesOptions& options,
                                     const TimeAxis& axis);

}  // namespace cli
