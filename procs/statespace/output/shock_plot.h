// The maximal-shock statistic over time as a data object ("MaximalShockTable") and a plot
// ("MaximalShockPlot") with a reference line at the chi-square quantile that the largest
// statistic passes.
#pragma once

#include <cstdint>

#include "procs/statespace/frame/step_context.h"
#include "procs/statespace/output/shock_summaries.h"

namespace ssm {

// The reference line of the plot: the level in percent and the quantile, from the largest
// statistic M and the quantiles q(0.8), q(0.9), q(0.95), q(0.99), q(0.999); the highest level
// whose quantile M exceeds, else 80.
struct SspShockReference {
  double level;
  double quantile;
};
SspShockReference sspShockReference(double largest, const double quantiles[5]);

// Writes both for a BY group of two time points or more (the caller checks the request): row t
// (t >= 1) shows the statistic of time point t - 1 at the first row of time point t; the
// reference levels are chi-square quantiles with the state dimension as degrees of freedom.
// One writer for both run paths.
void sspWriteMaximalShock(const SspShockSummaryInput& input);

// Writes both when the plots ask for them (PLOTS=MAXSHOCK, not PLOTS=NONE), the run computed
// the statistic and the BY group has two time points or more; row t (t >= 1) shows the
// statistic of time point t - 1.
void sspTabMaximalShock(SspContext& context, const SspShockSummaryInput& input);

}  // namespace ssm
