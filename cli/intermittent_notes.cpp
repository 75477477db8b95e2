/*
 * Prints at most one message about a fit: a warning when an observed value is negative, otherwise
 * a note when a forecast's lower limit is. The warning ends the function, so the note is not added
 * to it.
 */
#include "cli/intermittent_notes.h"

#include <fmt/core.h>

#include <algorithm>

#include "runtime/missing.h"

namespace cli {

void noteIntermittentDemandSigns(const SeriesFit& fit, std::FILE* err) {
  // The end is held to the column's size, as the observation count may exceed it.
  const auto observed =
      fit.actual.begin() +
      std::min<int64_t>(fit.observations, static_cast<int64_t>(fit.actual.size()));
  // Missing values rank as 0, so they cannot hide a negative value.
  const auto smallest = std::min_element(fit.actual.begin(), observed, [](double a, double b) {
    return (rtIsMissing(a) ? 0.0 : a) < (rtIsMissing(b) ? 0.0 : b);
  });
  if (smallest != observed && !rtIsMissing(*smallest) && *smallest < 0) {
    fmt::print(err,
               "WARNING: {}: the series has negative values (the smallest is {:g}); the "
               "intermittent demand model takes every value as a demand, so its sizes and "
               "forecasts can be negative: give demands, which are 0 or more\n",
               fit.name, *smallest);
    return;
  }
  // Starts at the first forecast row; a negative count would otherwise wrap to a huge index.
  for (size_t i = static_cast<size_t>(std::max<int64_t>(fit.observations, 0)); i < fit.lower.size();
       ++i)
    if (!rtIsMissing(fit.lower[i]) && fit.lower[i] < 0) {
      fmt::print(err,
                 "NOTE: {}: the lower limits of the forecasts go below 0 (to {:g}); they are the "
                 "normal limits of the demand rate, which the model does not bound: read a "
                 "negative limit as no demand\n",
                 fit.name, fit.lower[i]);
      return;
    }
}

}  // namespace cli
