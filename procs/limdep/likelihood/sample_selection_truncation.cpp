// The truncation correction of a selected observation: the likelihood of a truncated response is
// its density divided by the probability of its truncation region, so log P of that region (the
// bivariate rectangle when both equations of the pair are truncated) is added to -log L.
#include <cmath>

#include "procs/limdep/likelihood/sample_selection_kernels.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {

double ldvTruncationCorrection(const LdvLikelihoodContext& context, double* gradient,
                               const SelectionPair& pair, int32_t start, int32_t count,
                               double input[5]) {
  int32_t codes[2] = {0, 0};
  int32_t first = start, remaining = count;
  for (int32_t k = start; k < start + count && k < 2; ++k) {
    double limits[2] = {0, 0};
    codes[k] = ldvResponseLimits(context, *pair.equations[k], limits, false, nullptr);
    if (codes[k] == kLdvPointValue) {
      // No truncation limits on this observation: the equation drops out.
      --remaining;
      if (k == first) ++first;
      continue;
    }
    input[1 + 2 * k] = (limits[0] - pair.linearPredictors[k]) / pair.scales[k];
    if (codes[k] == kLdvBetweenLimits)
      input[2 + 2 * k] = (limits[1] - pair.linearPredictors[k]) / pair.scales[k];
  }
  if (remaining == 2) {
    double deriv[5] = {0, 0, 0, 0, 0};
    double value = kLdvHuge;
    ldvBivariateNegLogProb(context.tailGuard, codes[0], codes[1], input, &value,
                           gradient != nullptr ? deriv : nullptr);
    if (gradient != nullptr) {
      if (pair.correlation != nullptr) gradient[pair.correlation->activeIndex] -= deriv[0];
      for (int32_t k = 0; k < 2; ++k) {
        const double z[2] = {input[1 + 2 * k], input[2 + 2 * k]};
        const double e[2] = {-deriv[1 + 2 * k], -deriv[2 + 2 * k]};
        const int32_t category = context.responseCodes[pair.equations[k]->response->designPosition];
        ldvAddJointEquationScore(context, *pair.equations[k], gradient, codes[k], category, z, e,
                                 pair.scales[k], pair.scaleDerivatives[k]);
      }
    }
    return -value;
  }
  if (remaining != 1) return 0;
  const int32_t k = first;
  const int32_t code = codes[k];
  const double lower = input[1 + 2 * k], upper = input[2 + 2 * k];
  double form[2] = {lower, 0};
  if (code == kLdvBetweenLimits)
    form[0] = lower + (upper - lower) * 0.5, form[1] = (upper - lower) * 0.5;
  double value = kLdvHuge;
  ldvNormalNegLogProb(context.tailGuard, code, form, &value);
  if (gradient != nullptr) {
    double d[3] = {0, 0, 0};
    ldvNormalNegLogProbDeriv(context.tailGuard, code, form, d);
    double e[2] = {-d[0], 0};
    if (code == kLdvBetweenLimits) {
      e[0] = 0.5 * (-d[0] + d[2]);
      e[1] = 0.5 * (-d[0] - d[2]);
    }
    const double z[2] = {lower, upper};
    const int32_t category = context.responseCodes[pair.equations[k]->response->designPosition];
    ldvAddJointEquationScore(context, *pair.equations[k], gradient, code, category, z, e,
                             pair.scales[k], pair.scaleDerivatives[k]);
  }
  return -value;
}

}  // namespace limdep
