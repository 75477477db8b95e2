// The linear algebra and small numeric guards of the ARIMA iterative fit: the scaled sweep that
// solves the Marquardt equations and gives the convergence criterion, the covariance of the
// estimates from the cross-product matrix, the guarded ratio behind the t values, and the
// chi-square tail behind the ML p-values.
#include <algorithm>
#include <cmath>

#include "engines/arima/iterative_fit.h"
#include "runtime/guarded_ratio.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "statespace/special_functions.h"
#include "statespace/vector_kernels.h"

namespace {

// Scales at or below kRtSqrtSmallestRounded are taken as zero; the covariance keeps only scales
// below this one.
constexpr double kScaleLimit = kRtSqrtLargestHundredth;

int64_t packedIndex(int32_t r, int32_t c) { return int64_t{r} * (r + 1) / 2 + c; }

// Divides entry (r, c) by s_r s_c: rows whose scale is outside the usable range become 0, and a
// quotient that would overflow becomes `overflow` with the entry's sign (0 for 0).
void divideByScales(double* packed, int32_t order, const double* s, double upper, bool clamp) {
  for (int32_t r = 0; r < order; ++r) {
    for (int32_t c = 0; c <= r; ++c) {
      double& a = packed[packedIndex(r, c)];
      if (!(s[r] > kRtSqrtSmallestRounded && s[r] < upper) ||
          !(s[c] > kRtSqrtSmallestRounded && s[c] < upper)) {
        a = 0.0;
        continue;
      }
      const double product = s[r] * s[c];
      if (std::fabs(a) > kRtSqrtLargestRounded * product) {
        a = clamp ? (a > 0.0 ? kRtSqrtLargestRounded : -kRtSqrtLargestRounded) : 0.0;
      } else {
        a /= product;
      }
    }
  }
}

}  // namespace

void armScaledSweepSolve(double tolerance, int32_t k, char* newFlags, const char* allowed,
                         double* packed, double* work) {
  const int32_t order = k + 1;
  double* s = work;
  double* sweepWork = work + order;
  for (int32_t i = 0; i < order; ++i) {
    newFlags[i] = '0';
    const double d = packed[packedIndex(i, i)];
    s[i] = std::sqrt(d > 0.0 ? d : 0.0);
  }
  divideByScales(packed, order, s, kRtLargestDouble, false);
  for (int32_t p = 0; p < k; ++p) {
    if (allowed == nullptr || allowed[p] == '1') {
      ssnPackedSweep(packed, p, order, newFlags, sweepWork, tolerance);
    }
  }
  if (s[k] != 0.0) s[k] = 1.0 / s[k];
  divideByScales(packed, order, s, kScaleLimit, true);
}

int32_t armEstimateCovariance(int32_t k, char* flags, double* packed, double* standardErrors,
                              double* work, double variance, double tolerance) {
  const int32_t order = k + 1;
  // A pivot is refused when what is left of it after the pivots before is at most `tolerance`
  // of its own cross product (1 - R^2 of its column on theirs), so that the decision does not
  // depend on the units of the series: the derivatives of the residuals with respect to the
  // ARMA coefficients scale with the data, and an absolute tolerance refused them all for a
  // series in small units.
  double* diagonal = work + order;
  for (int32_t p = 0; p < k; ++p) diagonal[p] = std::max(packed[packedIndex(p, p)], 0.0);
  for (int32_t i = 0; i < order; ++i) flags[i] = '0';
  for (int32_t p = 0; p < k; ++p)
    ssnPackedSweep(packed, p, order, flags, work, tolerance * diagonal[p]);
  int32_t refused = 0;
  for (int32_t p = 0; p < k; ++p) {
    if (flags[p] == '1') continue;
    refused = 1;
    for (int32_t c = 0; c <= p; ++c) packed[packedIndex(p, c)] = 0.0;
    for (int32_t r = p + 1; r < order; ++r) packed[packedIndex(r, p)] = 0.0;
  }
  if (!rtIsMissing(variance)) {
    const int64_t entries = int64_t{order} * (order + 1) / 2;
    const double limit = variance > 1.0 ? kRtLargestDouble / variance : kRtLargestDouble;
    for (int64_t i = 0; i < entries; ++i) {
      if (variance <= 1.0 || std::fabs(packed[i]) < limit) packed[i] *= variance;
    }
  }
  for (int32_t j = 0; j < k; ++j)
    standardErrors[j] = std::sqrt(std::fabs(packed[packedIndex(j, j)]));
  return refused;
}

double armSafeRatio(double a, double b) {
  const bool overflowOverNonzero =
      !rtIsMissing(a) && !rtIsMissing(b) && !rtRatioFits(a, b) && b != 0.0;
  if (!overflowOverNonzero) return rtGuardedRatio(a, b);
  // The engine's t values and relative changes take this sign from the product a·b, which
  // underflows to 0 when both operands are tiny: the result is then .M whatever the signs.
  return a * b > 0.0 ? kRtPlusInfinity : kRtMinusInfinity;
}

double armChiSquareProb(double x, double degrees) {
  double lower = 0.0;
  double upper = 0.0;
  double density = 0.0;
  if (ssnIncompleteGamma(x / 2.0, degrees / 2.0, &lower, &upper, &density) != kSsnGammaOk) {
    return kRtMissing;
  }
  return upper;
}
