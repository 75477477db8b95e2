// Forecasting from a score state, written from the textbook recursions and not from the engine's
// code: the noise from its conditional recursion (CLS) or its Kalman state (ULS, ML), each
// input through delay, differencing, numerator and denominator, and the differencing integrated
// over the stored dependent values.
#include "score_forecast.h"

#include <limits>

#include "engines/arima/series_transform.h"

namespace arima_test {
namespace {

constexpr double kNotHeld = std::numeric_limits<double>::quiet_NaN();

// A series known before position 0 from a right-aligned stored array (ending at position -1)
// and from position 0 on from the values appended to it.
struct Continued {
  const double* past = nullptr;
  int32_t pastCount = 0;
  std::vector<double> future;

  double at(int32_t k) const {
    if (k >= 0) return k < static_cast<int32_t>(future.size()) ? future[k] : kNotHeld;
    return pastCount + k >= 0 ? past[pastCount + k] : kNotHeld;
  }
};

// Coefficients of the product of (1 - B^d) over the positive lags, entry k of B^k.
std::vector<double> differencingOperator(const int32_t* lags, int32_t count) {
  std::vector<double> op{1.0};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t d = lags[i];
    if (d <= 0) continue;
    std::vector<double> next(op.size() + d, 0.0);
    for (size_t k = 0; k < op.size(); ++k) {
      next[k] += op[k];
      next[k + d] -= op[k];
    }
    op = next;
  }
  return op;
}

// Forecasts of the noise: future innovations are 0.
std::vector<double> noiseForecasts(const ResponseState& s, int32_t lead) {
  const int32_t p = s.arMaxDegree, q = s.maMaxDegree;
  auto phi = [&](int32_t l) { return l <= p ? -s.arPolynomial[l] : 0.0; };
  std::vector<double> f;
  if (s.order == 0) {
    // Conditional recursion: f_k = sum phi_l w_(k-l) - sum theta_l e_(k-l), with the past
    // residuals e = noise - prediction and future residuals 0.
    Continued w{s.noise, s.numNoise, {}};
    for (int32_t k = 0; k < lead; ++k) {
      double value = 0.0;
      for (int32_t l = 1; l <= p; ++l) value += phi(l) * w.at(k - l);
      for (int32_t l = 1; l <= q; ++l) {
        const int32_t j = s.numNoise + k - l;
        if (k - l < 0) value += s.maPolynomial[l] * (s.noise[j] - s.predict[j]);
      }
      w.future.push_back(value);
    }
    return w.future;
  }
  const int32_t r = s.order;
  std::vector<double> x(s.lastState, s.lastState + r);
  for (int32_t k = 0; k < lead; ++k) {
    if (s.kalman == 1) {
      // State of one-step-ahead parts: x_0 predicts the next value; then
      // x'_i = x_(i+1) + phi_(i+1) x_0.
      const double x0 = x[0];
      f.push_back(x0);
      for (int32_t i = 0; i < r; ++i) x[i] = (i + 1 < r ? x[i + 1] : 0.0) + phi(i + 1) * x0;
    } else {
      // State of predictions (w_t, w_(t+1|t), ...): shift up, last = sum phi_l x_(r-l).
      double last = 0.0;
      for (int32_t l = 1; l <= p; ++l) last += phi(l) * x[r - l];
      for (int32_t i = 0; i + 1 < r; ++i) x[i] = x[i + 1];
      x[r - 1] = last;
      f.push_back(x[0]);
    }
  }
  return f;
}

// The transfer-function output of one input at t .. t + lead - 1.
std::vector<double> transferForecasts(const InputState& in, const std::vector<double>& future,
                                      int32_t lead) {
  Continued x{in.origInput, in.numInputs, std::vector<double>(lead)};
  armTransformSeries(future.data(), lead, in.transform.code, in.transform.parameter,
                     x.future.data());
  const std::vector<double> diff =
      differencingOperator(in.differencingLags, in.differencingLagCount);
  // The differenced input, delayed: what the numerator reads at position k.
  auto delayed = [&](int32_t k) {
    double value = 0.0;
    for (size_t i = 0; i < diff.size(); ++i) {
      value += diff[i] * x.at(k - in.backshift - static_cast<int32_t>(i));
    }
    return value;
  };
  Continued out{in.pastTF, in.numTF, {}};
  for (int32_t k = 0; k < lead; ++k) {
    double value = 0.0;
    for (int32_t i = 0; i <= in.numMaxDegree; ++i) value += in.numPolynomial[i] * delayed(k - i);
    for (int32_t i = 1; i <= in.denMaxDegree; ++i) value -= in.denPolynomial[i] * out.at(k - i);
    out.future.push_back(value);
  }
  return out.future;
}

}  // namespace

std::vector<double> scoreForecasts(const ArimaScoreState& state,
                                   const std::vector<std::vector<double>>& futureInputs,
                                   int32_t lead) {
  const ResponseState& s = *state.response;
  std::vector<double> z = noiseForecasts(s, lead);
  for (double& v : z) v += s.mu;
  for (int32_t j = 0; j < state.inputCount; ++j) {
    const std::vector<double> tf = transferForecasts(state.inputs[j], futureInputs[j], lead);
    for (int32_t k = 0; k < lead; ++k) z[k] += tf[k];
  }
  // Integration: y_k = z_k - sum_(i >= 1) D_i y_(k-i), D the differencing operator.
  const std::vector<double> diff = differencingOperator(s.differencingLags, s.differencingLagCount);
  Continued y{s.response, s.numResponse, {}};
  for (int32_t k = 0; k < lead; ++k) {
    double value = z[k];
    for (size_t i = 1; i < diff.size(); ++i) value -= diff[i] * y.at(k - static_cast<int32_t>(i));
    y.future.push_back(value);
  }
  return y.future;
}

}  // namespace arima_test
