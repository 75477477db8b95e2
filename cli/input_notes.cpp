// Why an input was left out of a model, and the forecasts cut to the reach of the inputs.
#include "cli/input_notes.h"

#include <fmt/core.h>

#include <algorithm>

#include "runtime/missing.h"

namespace cli {

namespace {

// A row outside the column reads as missing, so a column shorter than the series needs no check by
// the callers.
double valueAt(const std::vector<double>& values, int64_t row) {
  return row >= 0 && row < static_cast<int64_t>(values.size()) ? values[static_cast<size_t>(row)]
                                                               : kRtMissing;
}

}  // namespace

// The reasons are tested in a fixed order and the first that holds is given. An input of 3,
// missing, 3 is therefore called constant, not incomplete.
std::string droppedInputReason(const std::vector<double>& input, const std::vector<double>& series,
                               int64_t observations, const TimeAxis& axis) {
  // Rows before the series' first present value do not count; if it has none, the loop below is
  // empty and the input has no value over the span.
  int64_t first = 0;
  while (first < observations && rtIsMissing(valueAt(series, first))) ++first;
  int64_t present = 0, firstMissing = -1;
  double seen = kRtMissing;
  bool varies = false;
  for (int64_t t = first; t < observations; ++t) {
    const double v = valueAt(input, t);
    if (rtIsMissing(v)) {
      if (firstMissing < 0) firstMissing = t;
      continue;
    }
    // Comparing with the previous present value is enough: if no neighbours differ, all are equal.
    // The count keeps the first value from being compared with the missing start value.
    if (present++ > 0 && v != seen) varies = true;
    seen = v;
  }
  if (present == 0) return "it has no value over the fit span";
  if (!varies) return "it is constant over the fit span";
  if (firstMissing >= 0)
    return fmt::format("it has missing values inside the fit span (the first at {})",
                       dateText(axis, rowDate(axis, firstMissing)));
  // Reached by elimination; nothing here repeats the transform or the differencing.
  return "once the model transforms and differences it, it is constant or has no usable values "
         "over the fit span";
}

std::vector<std::string> cutForecastsToInputs(SeriesFit& fit, const TimeAxis& axis,
                                              const std::vector<InputColumn>& inputs) {
  const auto horizon = static_cast<int64_t>(fit.dates.size());
  if (fit.observations >= horizon) return {};
  // The reach is the number of rows kept. With 100 observations, 112 dates and the last forecast
  // in row 105 it becomes 106, so 6 of 12 periods were made. With no forecast it stays at 100 and
  // 0 were made.
  int64_t reach = fit.observations;
  for (int64_t row = fit.observations; row < horizon; ++row)
    if (!rtIsMissing(valueAt(fit.predict, row))) reach = row + 1;
  if (reach >= horizon) return {};

  std::vector<std::string> notes;
  const int64_t asked = horizon - fit.observations, made = reach - fit.observations;
  for (const InputColumn& input : inputs) {
    if (input.values == nullptr) continue;
    // Stays at -1 when the input has no present value, which selects the other wording below.
    int64_t last = -1;
    const int64_t known = std::min(horizon, static_cast<int64_t>(input.values->size()));
    for (int64_t t = 0; t < known; ++t)
      if (!rtIsMissing((*input.values)[static_cast<size_t>(t)])) last = t;
    // An input that reaches the horizon, or goes on past the last forecast, did not stop them.
    if (last + 1 >= horizon || last + 1 > reach) continue;
    const std::string ends = last >= 0
                                 ? fmt::format("has no values after {}",
                                               dateText(axis, fit.dates[static_cast<size_t>(last)]))
                                 : std::string("has no values");
    if (made > 0)
      notes.push_back(fmt::format(
          "the input {} {}, so the forecasts go only to {} ({} of the {} periods asked)",
          input.name, ends, dateText(axis, fit.dates[static_cast<size_t>(reach - 1)]), made,
          asked));
    else
      notes.push_back(fmt::format(
          "the input {} {}, so nothing after the data can be forecast (0 of the {} periods "
          "asked); forecasts need its future values",
          input.name, ends, asked));
  }
  // Without an input to name, the early stop has another cause and the fit keeps its rows.
  if (notes.empty()) return notes;
  const auto rows = static_cast<size_t>(reach);
  // Only longer columns are cut; resizing a shorter one would fill it with zeros that look like
  // results.
  for (std::vector<double>* v : {&fit.dates, &fit.actual, &fit.predict, &fit.standardError,
                                 &fit.lower, &fit.upper, &fit.error})
    if (v->size() > rows) v->resize(rows);
  return notes;
}

}  // namespace cli
