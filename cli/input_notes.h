// What the command line tells about a model's input series: why the engine left one out of the
// model, and how far the forecasts go when an input's values end before the horizon (the
// engines forecast only as far as their inputs reach; the rows past that are cut).
#pragma once

#include <string>
#include <vector>

#include "cli/fit_results.h"
#include "cli/series_options.h"

namespace cli {

// An input of a fitted model and its column of the data set.
struct InputColumn {
  std::string name;
  const std::vector<double>* values = nullptr;
};

// Why an input was left out, judged over the rows where the series has data (from its first
// present value to its last): it is constant there, it has a missing value there, or what is
// left after the model's transform and differencing cannot be used. A clause for "... is left
// out of the model: ".
std::string droppedInputReason(const std::vector<double>& input, const std::vector<double>& series,
                               int64_t observations, const TimeAxis& axis);

// When the forecasts stop before the horizon and inputs of the model end before it, cuts the
// fit's rows after the last forecast and gives one sentence per such input naming where it
// ends and how far the forecasts go; otherwise leaves the fit as it is and gives nothing.
std::vector<std::string> cutForecastsToInputs(SeriesFit& fit, const TimeAxis& axis,
                                              const std::vector<InputColumn>& inputs);

}  // namespace cli
