// The confidence limits of the state space procedure's series tables (responses, forecasts,
// components, aggregates) and the main path's first forecast row; the tables' view of the main
// path is sspSeriesViewOf (series_tables.h), filled here.
#pragma once

#include <cstdint>
#include <string>

#include "procs/statespace/frame/step_context.h"

namespace ssm {

// Two-sided confidence limits at level alpha: the percentage the column labels show and the
// normal quantile the limits use (each from its own clamped copy of alpha).
struct SspConfidence {
  int32_t percent;
  double z;
  double confidence;                // 100 (1 - a), the template's "Confidence"
  std::string percentText() const;  // two characters: "95", " 5"
};
SspConfidence sspConfidence(double alpha);
// The alpha of the step's limits: the OUTPUT statement's, else 0.05.
double sspOutputAlpha(const SspContext& context);

// Standard error sqrt(v) when v is a finite number above 0, else missing; and the limits
// e -/+ z s, missing when s is.
struct SspLimits {
  double stdErr, lower, upper;
};
SspLimits sspLimits(double estimate, double variance, double z);

// The first of `rows` rows after the filter's diffuse phase, which ended at time point
// `collapseIndex`: the first row of the next time point (firstRowOfTime null: row t is time point
// t), `rows` when there is none. The Forecasts table and the filtered component tables of both
// paths start there.
int64_t sspFirstRowAfterDiffuse(int32_t collapseIndex, const int32_t* firstRowOfTime,
                                int32_t timeCount, int64_t rows);
// The main path's first row of the Forecasts table.
int64_t sspForecastFirstRow(const SspContext& context);

}  // namespace ssm
