// The noise part of a fitted ARIMA model's predictions: input effects through the transfer
// functions, the noise series, and the choice of the ARMA recursion by fit method (conditional
// for CLS, exact for ULS and ML, masked when values are missing), with every recursion's output
// brought to one form: raw prediction errors and forecasts, and variance ratios.
#include "engines/arima/noise_recursion.h"

#include <algorithm>
#include <cmath>

#include "engines/arima/arima_status.h"
#include "engines/arima/conditional_recursion.h"
#include "engines/arima/exact_recursion.h"
#include "engines/arima/transfer_filter.h"
#include "runtime/missing.h"

namespace {

bool present(double v) { return !rtIsMissing(v); }

// The exact recursion over the noise. The masked form standardizes everything, the fast form
// the innovations only and hands sqrt(F_t) and the psi weights instead of variance ratios; both
// are turned into raw values and variance ratios here.
ArmaRecursionStatus exactRecursion(const ArimaForecastArrays& a,
                                   const ArimaForecastPolynomials& poly, const uint8_t* mask,
                                   int32_t f, int32_t t, int32_t lead, ArimaNoiseEnd* end) {
  const ExactRecursionInput input{.series = a.noise + f,
                                  .length = t - f,
                                  .ma = poly.ma,
                                  .ar = poly.ar,
                                  .lead = lead,
                                  .work = a.W};
  if (mask != nullptr) {
    const bool wanted = end != nullptr && end->state != nullptr && end->covariance != nullptr;
    // The state is not written without AR and MA terms: a marker in its first entry tells.
    if (wanted) end->state[0] = kRtMissing;
    const ExactRecursionResult result =
        armCoreRecursion({.input = input,
                          .mask = mask + f,
                          .standardizedOut = a.P + f,
                          .predictionVarianceRatio = a.V + f,
                          .endStateOut = wanted ? end->state : nullptr,
                          .endCovarianceOut = wanted ? end->covariance : nullptr,
                          .endFrozenOut = wanted ? &end->frozen : nullptr});
    if (result.status != ArmaRecursionStatus::kOk) return result.status;
    if (wanted) end->written = !rtIsMissing(end->state[0]);
    for (int32_t i = f; i < t + lead; ++i) {
      const bool usable = present(a.P[i]) && present(a.V[i]) && a.V[i] >= 0.0;
      a.P[i] = usable ? std::sqrt(a.V[i]) * a.P[i] : kRtMissing;
    }
    return result.status;
  }
  const bool wanted = end != nullptr && end->state != nullptr;
  if (wanted) end->state[0] = kRtMissing;
  const ExactRecursionResult result =
      armFastRecursion({.input = input,
                        .standardizedInnovationOut = a.P + f,
                        .forecastOut = a.P + t,
                        .predictionStdDevRatio = a.V + f,
                        .psiWeightOut = a.V + t,
                        .endStateOut = wanted ? end->state : nullptr});
  if (result.status != ArmaRecursionStatus::kOk) return result.status;
  if (wanted) end->written = !rtIsMissing(end->state[0]);
  // Innovation = sqrt(F) times the standardized one; then sqrt(F) becomes F and the psi weights
  // the lead ratios 1 + psi_1^2 + ... + psi_j^2.
  for (int32_t i = f; i < t; ++i) a.P[i] *= a.V[i];
  for (int32_t i = f; i < t + std::min(lead, 1); ++i) a.V[i] *= a.V[i];
  for (int32_t j = 1; j < lead; ++j) a.V[t + j] = a.V[t + j - 1] + a.V[t + j] * a.V[t + j];
  return result.status;
}

}  // namespace

double armNoiseMean(const ArimaDependentPart& dependent) {
  return dependent.noIntercept != 0 || rtIsMissing(dependent.mu) ? 0.0 : dependent.mu;
}

int32_t armAddInputEffects(const ArimaModel& model, const ArimaSeriesSet& set, int32_t last,
                           double* X, double* const* effects, HostPool* pool) {
  for (int32_t i = 0; i < set.inputCount; ++i) {
    const int32_t s = set.inputStarts[i];
    if (s >= last) continue;
    double factor = 1.0;
    const int32_t status = armFilterInput(model.inputs[i], set, i, last, pool, &factor);
    if (status != kArmStatusOk) return status;
    const double* x = set.inputs[i];
    for (int32_t k = s; k < last; ++k) {
      const double effect = present(x[k]) && present(factor) ? factor * x[k] : kRtMissing;
      if (effects != nullptr) effects[i][k] = effect;
      X[k] = present(X[k]) && present(effect) ? X[k] + effect : kRtMissing;
    }
  }
  return kArmStatusOk;
}

ArmaRecursionStatus armNoiseRecursion(const ArimaDependentPart& dependent, const double* z,
                                      UsableSpan span, const ArimaForecastArrays& arrays,
                                      ArimaForecastPolynomials& polynomials, uint8_t* mask,
                                      int32_t method, ArimaNoiseEnd* end) {
  const ArimaForecastArrays& a = arrays;
  const int32_t f = span.first;
  const int32_t t = span.end;
  const int32_t lead = std::max(span.leadAvailable, 0);
  const double mean = armNoiseMean(dependent);
  for (int32_t i = f; i < t; ++i) {
    const bool valid = present(z[i]) && present(a.X[i]);
    if (mask != nullptr) mask[i] = valid ? 1 : 0;
    a.noise[i] = valid ? z[i] - mean - a.X[i] : kRtMissing;
  }
  ssnExpandSparseFactors(dependent.maFactors != nullptr ? dependent.maFactorCount : 0,
                         dependent.maFactors, &polynomials.ma);
  ssnExpandSparseFactors(dependent.arFactors != nullptr ? dependent.arFactorCount : 0,
                         dependent.arFactors, &polynomials.ar);

  ArmaRecursionStatus status = ArmaRecursionStatus::kOk;
  if (method == 0) {
    status = armConditionalRecursion({.series = a.noise + f,
                                      .mask = mask != nullptr ? mask + f : nullptr,
                                      .length = t - f,
                                      .ma = polynomials.ma,
                                      .ar = polynomials.ar,
                                      .lead = lead,
                                      .residualOut = a.P + f,
                                      .predictionVarianceRatio = a.V + f});
  } else {
    status = exactRecursion(a, polynomials, mask, f, t, lead, end);
  }
  if (status != ArmaRecursionStatus::kOk) {
    // Nothing can be predicted: never the noise itself as its own prediction.
    const int32_t end = std::max(f, t + lead);
    std::fill(a.P + f, a.P + end, kRtMissing);
    std::fill(a.V + f, a.V + end, kRtMissing);
  }
  return status;
}
