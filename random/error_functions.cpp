// erf and erfc for the likelihoods (Cody's approximations, shared with the interval library's
// normal distribution function) and the inverse Box-Cox transform for predictions.
#include <cmath>

#include "interval/probability.h"
#include "random/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"
#include "runtime/trap_math.h"

double dstErf(double x) { return ivlErf(x); }
double dstErfc(double x) { return ivlErfc(x); }

int dstInverseBoxCox(double y, double lambda, double* out) {
  if (!std::isfinite(y)) {
    *out = kRtMissing;
    return -1;
  }
  if (!std::isfinite(lambda)) {
    *out = y;
    return 0;
  }
  if (std::fabs(lambda) < 1e-8) {
    if (y > kRtLogLargestDouble) {
      *out = kRtMissing;
      return 1;
    }
    *out = std::exp(y);
    return 0;
  }
  int32_t status = 0;
  const double value = rtPowInt(lambda * y + 1, 1 / lambda, &status);
  if (status != 0) {
    *out = kRtMissing;
    return 1;
  }
  *out = value;
  return 0;
}
