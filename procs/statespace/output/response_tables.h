// The response series tables of the state space procedure: the smoothed estimates of missing
// response values (SmoothedResponse) and the one-step-ahead forecasts with the observed values
// and residuals (Forecasts), each in a subgroup named after its response; the aggregate of a
// DISTRIBUTEd response (AggregateResponse); and the confidence limits they share with the
// component tables.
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

// SmoothedResponse (and through it Forecasts) for every response that asks for one. 0.
int32_t sspTabSmoothedResponse(SspContext& context);
// Forecasts of response `response` (0-based) when it asks for them. 0.
int32_t sspTabForecasts(SspContext& context, int32_t response);

// AggregateResponse of a DISTRIBUTEd response `response` (0-based): per row the observed value,
// the start flag and the smoothed aggregate with its limits. Written also under NOPRINT.
void sspTabAggregateResponse(SspContext& context, int32_t response);

// The first row of the Forecasts table: the row after the filter's diffuse phase.
int64_t sspForecastFirstRow(const SspContext& context);

}  // namespace ssm
