// The conditional ARMA recursion: phi(B) w = theta(B) e run forward from zero pre-sample values
// and residuals, then continued with future residuals 0 for the forecasts; psi weights of
// theta(B)/phi(B) give the variance ratios. With a mask, missing values are replaced by their
// predictions so that their prediction errors are 0.
#include "engines/arima/conditional_recursion.h"

#include <algorithm>

#include "engines/arima/psi_weights.h"
#include "runtime/missing.h"

namespace {

// sum of c_l v(t - l) over the terms with 1 <= l <= t, for a source v read by position.
template <typename Source>
double laggedSum(const LagFactor& terms, int32_t t, Source value) {
  double sum = 0.0;
  for (int32_t k = 0; k < terms.termCount; ++k) {
    const int32_t lag = terms.lags[k];
    if (lag < 1) continue;
    if (lag > t) break;
    sum += terms.coefficients[k] * value(t - lag);
  }
  return sum;
}

// Forecasts out_(n+j), j < h: sum phi_l v_(s-l) - sum theta_l r_(s-l) over the residuals inside
// the series (future residuals are 0), v the series below n and the earlier forecasts above.
template <typename Residual>
void forecast(const double* w, int32_t n, const LagFactor& ma, const LagFactor& ar, int32_t h,
              double* out, Residual residual) {
  for (int32_t j = 0; j < h; ++j) {
    const int32_t s = n + j;
    double value = laggedSum(ar, s, [&](int32_t k) { return k >= n ? out[k] : w[k]; });
    for (int32_t k = 0; k < ma.termCount; ++k) {
      const int32_t lag = ma.lags[k];
      if (lag < 1) continue;
      if (lag > s) break;
      if (s - lag < n) value -= ma.coefficients[k] * residual(s - lag);
    }
    out[s] = value;
  }
}

void runUnmasked(const double* w, int32_t n, const LagFactor& ma, const LagFactor& ar, int32_t h,
                 double* out, double* ratio) {
  // Ratios: 1 for the residuals and the first lead, then 1 + psi_1^2 + ... + psi_j^2 (the psi
  // weights are written into the lead slots first and summed in place).
  std::fill(ratio, ratio + n + std::min(h, 1), 1.0);
  if (h > 1) {
    double* lead = ratio + n;
    armPsiWeights(ma, ar, lead, h);  // lead[0] = psi_0 = 1 = the first lead's ratio
    for (int32_t j = 1; j < h; ++j) lead[j] = lead[j - 1] + lead[j] * lead[j];
  }
  for (int32_t t = 0; t < n; ++t) {
    out[t] = w[t] - laggedSum(ar, t, [w](int32_t i) { return w[i]; }) +
             laggedSum(ma, t, [out](int32_t i) { return out[i]; });
  }
  forecast(w, n, ma, ar, h, out, [out](int32_t k) { return out[k]; });
}

void runMasked(double* w, int32_t n, const LagFactor& ma, const LagFactor& ar, int32_t h,
               double* out, double* ratio, const uint8_t* mask) {
  const int32_t total = n + h;
  // psi_0 .. psi_(n+h-1) held in out until the predictions start.
  double* psi = out;
  armPsiWeights(ma, ar, psi, total);
  // A prediction made across a run of k missing values is a (k + 1)-step prediction.
  double sum = 1.0;
  int32_t run = 0;
  const int32_t last = std::min(n, total - 1);  // ratio_n is the first lead's, when there is one
  for (int32_t t = 0; t <= last; ++t) {
    if (t > 0) {
      if (mask[t - 1] == 1) {
        run = 0;
        sum = 1.0;
      } else {
        ++run;
        sum += psi[run] * psi[run];
      }
    }
    ratio[t] = sum;
  }
  // The leads continue from the missing run at the end of the series: lead j + 1 is a
  // (run + j + 1)-step prediction.
  for (int32_t j = 1; j < h; ++j) {
    const double weight = psi[run + j];
    ratio[n + j] = ratio[n + j - 1] + weight * weight;
  }

  std::fill(out, out + total, 0.0);
  for (int32_t t = 0; t < n; ++t) {
    const double prediction = laggedSum(ar, t, [w](int32_t i) { return w[i]; }) -
                              laggedSum(ma, t, [w, out](int32_t i) { return w[i] - out[i]; });
    out[t] = prediction;
    if (mask[t] != 1) w[t] = prediction;  // its prediction error is 0
  }
  forecast(w, n, ma, ar, h, out, [w, out](int32_t k) { return w[k] - out[k]; });
  for (int32_t t = 0; t < n; ++t) {
    if (mask[t] == 1) {
      out[t] = w[t] - out[t];
    } else {
      w[t] = kRtMissing;
    }
  }
}

}  // namespace

ArmaRecursionStatus armConditionalRecursion(const ConditionalRecursionRequest& request) {
  const int32_t n = request.length;
  const int32_t h = request.lead;
  if (n < 0 || h < 0 || request.residualOut == nullptr ||
      request.predictionVarianceRatio == nullptr || (n > 0 && request.series == nullptr) ||
      !armReadableLagPolynomial(request.ma) || !armReadableLagPolynomial(request.ar)) {
    return ArmaRecursionStatus::kBadRequest;
  }
  const LagFactor ma = armRecursionTerms(request.ma);
  const LagFactor ar = armRecursionTerms(request.ar);
  if (request.mask == nullptr) {
    runUnmasked(request.series, n, ma, ar, h, request.residualOut, request.predictionVarianceRatio);
  } else {
    runMasked(request.series, n, ma, ar, h, request.residualOut, request.predictionVarianceRatio,
              request.mask);
  }
  return ArmaRecursionStatus::kOk;
}
