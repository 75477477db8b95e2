// The random-parameters part of the fit summary.
#include "procs/limdep/output/random_parameters_summary.h"

#include <algorithm>
#include <cmath>

#include "interval/packed_index.h"
#include "procs/limdep/likelihood/model_evaluation.h"

namespace limdep {

// Rebuilds the q by q factor C from the fit's scattered Cholesky parameters, then forms each
// covariance of the coefficients as a sum of products of C's elements. The same loop collects the
// gradient of that sum over the active parameters, and the quadratic form of the gradient with the
// packed covariance gives the variance of the estimate. Each value goes into the summary's
// parameter list, with an index into a parallel list of standard errors. Without a usable
// covariance the values are still written and their standard errors are missing.
void ldvRandomParametersSummary(const RandomFitState& fit, const std::vector<double>& covariance,
                                int32_t n, FitSummaryInput& summary) {
  summary.random = true;
  RandomParametersInput& r = summary.randomParameters;
  r.effects = fit.effectsText;
  r.subject = fit.subjectName;
  r.method = fit.method;
  r.setting = fit.method == kRandomHermite ? fit.draws : fit.draws;
  r.secondSetting = fit.start;
  const int32_t q = fit.dimension();
  // C(a, b) by its row and column; a missing element is 0.
  std::vector<double> c(static_cast<size_t>(q) * static_cast<size_t>(q), 0.0);
  // Stays -1 for an element that is absent or not active, so it adds to the value but not to the
  // gradient.
  std::vector<int32_t> position(c.size(), -1);
  for (size_t k = 0; k < fit.cholesky.size(); ++k) {
    const size_t at = static_cast<size_t>(fit.choleskyRow[k]) * q + fit.choleskyColumn[k];
    c[at] = ldvParameterValue(fit.cholesky[k]);
    if (ldvParameterActive(fit.cholesky[k])) position[at] = fit.cholesky[k]->activeIndex;
  }
  // The packed triangle needs n(n+1)/2 elements, 6 for n = 3; a shorter vector counts as no
  // covariance.
  const bool haveCovariance =
      n > 0 && covariance.size() >= static_cast<size_t>(n) * static_cast<size_t>(n + 1) / 2;
  const auto v = [&](int32_t i, int32_t j) {
    return covariance[static_cast<size_t>(ivlPackedIndex(std::max(i, j), std::min(i, j)))];
  };
  r.covariance.clear();
  r.stdErrs.clear();
  for (int32_t a = 0; a < q; ++a)
    for (int32_t b = a; b < q; ++b) {
      if (fit.diagonal && b != a) continue;
      // sigma_ab = sum over k <= a of C(k, a) C(k, b); its gradient by the active elements.
      double value = 0;
      std::vector<double> gradient(static_cast<size_t>(std::max(n, 0)), 0.0);
      // Rows beyond a add nothing, C being upper triangular. With C = (2 1; 0 3), the covariance
      // of 0 and 1 is 2*1 = 2 and the variance of 1 is 1*1 + 3*3 = 10.
      for (int32_t k = 0; k <= a; ++k) {
        const size_t ka = static_cast<size_t>(k) * q + a, kb = static_cast<size_t>(k) * q + b;
        value += c[ka] * c[kb];
        if (position[ka] >= 0 && position[ka] < n)
          gradient[static_cast<size_t>(position[ka])] += c[kb];
        // Not an else: when a equals b both additions hit the same element and give the derivative
        // 2c of its square.
        if (position[kb] >= 0 && position[kb] < n)
          gradient[static_cast<size_t>(position[kb])] += c[ka];
      }
      double variance = 0;
      if (haveCovariance)
        for (int32_t i = 0; i < n; ++i)
          for (int32_t j = 0; j < n; ++j)
            variance +=
                gradient[static_cast<size_t>(i)] * v(i, j) * gradient[static_cast<size_t>(j)];
      OutParameter p;
      p.name = "_Cov " + fit.coefficients[static_cast<size_t>(a)]->name() + " " +
               fit.coefficients[static_cast<size_t>(b)]->name();
      const uint8_t u = fit.coefficients[static_cast<size_t>(a)]->state;
      const uint8_t t = fit.coefficients[static_cast<size_t>(b)]->state;
      p.status = u == 0 && t == 0 ? 0 : (u == 2 || t == 2 ? 2 : 1);
      p.value = value;
      // Taken before the push below, so it is the position the standard error is about to get.
      p.stdErrIndex = static_cast<int32_t>(r.stdErrs.size());
      // A negative or non-finite variance becomes a missing standard error, so no NaN reaches the
      // table.
      r.stdErrs.push_back(haveCovariance && variance >= 0 && std::isfinite(variance)
                              ? std::sqrt(variance)
                              : kRtMissing);
      r.nameWidth = std::max(r.nameWidth, static_cast<int32_t>(p.name.size()));
      r.covariance.push_back(std::move(p));
    }
}

}  // namespace limdep
