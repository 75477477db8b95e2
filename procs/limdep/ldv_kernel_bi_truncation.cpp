// The truncation correction of a pair of equations: the log probability that the latent values
// of its truncated equations lie in their truncation region (bivariate normal rectangle for two,
// a normal tail or interval for one), with its scores; and the look-up of a pair's correlation.
#include <algorithm>
#include <cmath>

#include "procs/limdep/ldv_kernel_bi.h"
#include "procs/limdep/ldv_prob_functions.h"

namespace limdep {

ParameterRecord* ldvFindPairCorrelation(const LdvLikelihoodContext& context, int32_t i, int32_t j) {
  const int32_t low = std::min(i, j), high = std::max(i, j);
  for (int32_t k = 0; k < context.correlationParameterCount; ++k) {
    ParameterRecord* p = context.correlationParameters[k];
    if (p != nullptr && p->designColumn == low && p->equationIndex == high) return p;
  }
  return nullptr;
}

double ldvTruncationCorrection(LdvLikelihoodContext& context, double* gradient,
                               const ParameterRecord* correlation, const PairTruncation& pair) {
  int32_t start = pair.start, count = pair.count;
  int32_t code[2] = {0, 0};
  double* input = pair.input;
  const int32_t end = pair.start + pair.count;
  for (int32_t k = pair.start; k < end; ++k) {
    const EquationRecord& e = context.equations[pair.equations[k]];
    double limits[2] = {0, 0};
    code[k] = ldvResponseLimits(context, e, limits, false, nullptr);
    const double xb = pair.linearPredictors[k], sigma = pair.scales[k];
    input[1 + 2 * k] = (limits[0] - xb) / sigma;
    input[2 + 2 * k] = code[k] == kLdvBetweenLimits ? (limits[1] - xb) / sigma : 0.0;
    if (code[k] != kLdvPointValue) continue;
    // No truncation limits on this observation: the equation drops out.
    --count;
    if (k == start) ++start;
  }
  const bool rhoScore = correlation != nullptr && ldvParameterActive(correlation);
  if (count == 2) {
    // -log of the rectangle's probability; the correction is its negation.
    double value = 0;
    double deriv[5] = {0, 0, 0, 0, 0};
    ldvBivariateNegLogProb(context.tailGuard, code[0], code[1], input, &value,
                           gradient != nullptr ? deriv : nullptr);
    if (gradient != nullptr) {
      if (rhoScore) gradient[correlation->activeIndex] -= deriv[0];
      for (int32_t k = 0; k < 2; ++k) {
        const double z[2] = {input[1 + 2 * k], input[2 + 2 * k]};
        const double e[2] = {-deriv[1 + 2 * k], -deriv[2 + 2 * k]};
        ldvAddJointEquationScore(context, context.equations[pair.equations[k]], gradient, code[k],
                                 0, z, e, pair.scales[k], pair.scaleDerivatives[k]);
      }
    }
    return -value;
  }
  if (count != 1) return 0;
  const int32_t k = start;
  const double lower = input[1 + 2 * k], upper = input[2 + 2 * k];
  double term[2] = {lower, 0};
  // An interval enters the normal term as its midpoint and half-width.
  if (code[k] == kLdvBetweenLimits) term[0] = lower + (upper - lower) * 0.5;
  if (code[k] == kLdvBetweenLimits) term[1] = (upper - lower) * 0.5;
  double value = 0;
  ldvNormalNegLogProb(context.tailGuard, code[k], term, &value);
  if (gradient != nullptr) {
    double d[3] = {0, 0, 0};
    ldvNormalNegLogProbDeriv(context.tailGuard, code[k], term, d);
    // Derivatives of +log P by the standardised limits.
    double e[2] = {-d[0], 0};
    if (code[k] == kLdvBetweenLimits) {
      e[0] = 0.5 * (-d[0] + d[2]);
      e[1] = 0.5 * (-d[0] - d[2]);
    }
    const double z[2] = {lower, upper};
    ldvAddJointEquationScore(context, context.equations[pair.equations[k]], gradient, code[k], 0, z,
                             e, pair.scales[k], pair.scaleDerivatives[k]);
  }
  return -value;
}

}  // namespace limdep
