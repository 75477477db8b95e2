// The residual diagnostics of a BY group after the smoothing pass: for every response, in a
// subgroup named after it, the one-step-ahead residuals with their histogram and normal quantile
// plot (or one panel of both), the standardized residuals over time, and the same two outputs
// for the prediction errors (the leave-one-out errors of the additive-outlier estimates). The
// procedure delivers the series; the host's graph templates compute histograms, quantiles and
// the normality tests.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"

namespace ssm {

// The per-BY-group driver; the main path calls it after the smoothing pass when the host
// draws graphs.
void sspTabPredErrorNormality(SspContext& context);

// The residual table of response i with its plots, and the standardized residual table with its
// plot: 0 when done or not requested, 1 when message 2011 was issued (the filter was still
// diffuse at the last time point, or every value is missing), which stops both for the rest of
// the BY group.
int32_t sspTabResidualNormality(SspContext& context, int32_t i);
int32_t sspTabStdResiduals(SspContext& context, int32_t i);

}  // namespace ssm
