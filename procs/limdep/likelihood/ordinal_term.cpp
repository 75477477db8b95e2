// The ordinal term: -log of the probability that the latent normal or logistic value falls in
// the observed category between two thresholds (or beyond the first or last), standardised by
// the linear predictor and the scale.
#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/probability_terms.h"

double ldvOrdinalTerm(const double tailGuard[3], bool logistic, int32_t code, double lower,
                      double upper, double xb, double sigma, LdvTermDerivatives* derivatives) {
  const double zLower = (lower - xb) / sigma;
  double pair[2] = {zLower, 0};
  if (code == kLdvBetweenLimits) {
    const double h = ((upper - xb) / sigma - zLower) / 2;
    pair[0] = zLower + h;
    pair[1] = h;
  } else if (code != kLdvAboveLower && code != kLdvBelowUpper) {
    return kLdvHuge;
  }
  double value = 0;
  const int32_t status = logistic ? ldvLogisticNegLogProb(tailGuard, code, pair, &value)
                                  : ldvNormalNegLogProb(tailGuard, code, pair, &value);
  if (derivatives != nullptr) {
    double d[3] = {0, 0, 0};
    if (logistic) {
      ldvLogisticNegLogProbDeriv(tailGuard, code, pair, d);
    } else {
      ldvNormalNegLogProbDeriv(tailGuard, code, pair, d);
    }
    derivatives->s = d[0];
    derivatives->t = -d[0] * pair[0] / sigma;
    if (code == kLdvBetweenLimits) derivatives->t -= d[2] * pair[1] / sigma;
    for (int32_t i = 0; i < 3; ++i) derivatives->d[i] = d[i];
  }
  return status != 0 ? kLdvHuge : value;
}
