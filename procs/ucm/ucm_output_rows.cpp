// Estimate rows and forecast-limit quantiles of the output data sets.
#include "procs/ucm/ucm_output_rows.h"

#include <algorithm>
#include <cmath>

#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace ucm {

// Two units in the last place above 2^-53.
constexpr double kStdErrThreshold = kRtHalfEpsilonRounded;

void ucpFillEstimateRow(double estimate, double stdErr, double row[4]) {
  row[0] = estimate;
  row[1] = kRtMissing;
  row[2] = kRtMissing;
  row[3] = kRtMissing;
  if (rtIsMissing(stdErr) || !std::isfinite(stdErr)) return;
  if (std::fabs(stdErr) <= kStdErrThreshold) {
    row[1] = 0;
    return;
  }
  row[1] = stdErr;
  if (rtIsMissing(estimate) || !std::isfinite(estimate)) return;
  const double t = estimate / stdErr;
  row[2] = t;
  // P(|Z| > |t|), as the parameter tables give it.
  row[3] = ivlTwoSidedPValue(t, IvlTestReference::kNormal, 0);
}

double ucpLimitQuantile(double alpha) {
  if (rtIsMissing(alpha) || !(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  alpha = std::clamp(alpha, 1e-6, 0.999999);
  return esmNormalQuantile(1 - alpha / 2);
}

}  // namespace ucm
