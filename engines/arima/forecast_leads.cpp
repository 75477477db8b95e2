// The engine's leads through the stored-state forecast: the recursion's end (noise values and
// residuals under conditional least squares, the fast or masked Kalman filter's state
// otherwise) becomes the response part of a stored state, the inputs' effects over the leads
// one input passed through as it is, and the stored-state forecast continues from there.
#include "engines/arima/forecast_leads.h"

#include <algorithm>
#include <vector>

#include "engines/arima/arima_status.h"
#include "engines/arima/stored_state_forecast.h"
#include "runtime/missing.h"

namespace {

// A product 1 - sum c_l B^l (terms with a lag below 1 ignored, repeated lags added) as the
// dense operator 1 + d_1 B + ... + d_k B^k of a stored state.
std::vector<double> denseOperator(const LagFactor& product) {
  const int32_t terms = std::max(product.termCount, 0);
  int32_t degree = 0;
  for (int32_t k = 0; k < terms; ++k) degree = std::max(degree, product.lags[k]);
  std::vector<double> op(static_cast<size_t>(degree) + 1, 0.0);
  op[0] = 1.0;
  for (int32_t k = 0; k < terms; ++k) {
    if (product.lags[k] >= 1) op[size_t(product.lags[k])] -= product.coefficients[k];
  }
  return op;
}

// `count` values at positions end - count .. end - 1 of `at`, right-aligned; positions before
// `first` read 0 (the recursion's zero pre-sample values).
template <typename At>
std::vector<double> lastValues(int32_t first, int32_t end, int32_t count, At at) {
  std::vector<double> out(static_cast<size_t>(count), 0.0);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t position = end - count + k;
    if (position >= first) out[size_t(k)] = at(position);
  }
  return out;
}

// The conditional recursion's end: the last r noise values with their predictions. A masked
// value holds its prediction (the recursion leaves it in P), so its residual is 0.
void conditionalEnd(const ArimaLeadOrigin& o, int32_t r, ArimaStoredResponse& s) {
  const ArimaForecastArrays& a = *o.arrays;
  auto observed = [&](int32_t i) { return o.mask == nullptr || o.mask[i] == 1; };
  s.noise = lastValues(o.f, o.t, r, [&](int32_t i) { return observed(i) ? a.noise[i] : a.P[i]; });
  s.predict = lastValues(o.f, o.t, r, [&](int32_t i) {
    return observed(i) && !rtIsMissing(a.P[i]) ? a.noise[i] - a.P[i] : a.P[i];
  });
  int32_t run = 0;
  while (o.mask != nullptr && o.t - 1 - run >= o.f && o.mask[o.t - 1 - run] != 1) ++run;
  s.missingRun = run;
}

// The exact recursions' end: the fast filter's state of one-step-ahead parts, or the masked
// filter's state of predictions with its covariance. Without AR and MA terms the filter keeps
// no state: the state (0) with variance 1.
void kalmanEnd(const ArimaLeadOrigin& o, int32_t r, ArimaStoredResponse& s) {
  const ArimaNoiseEnd& end = *o.end;
  const int64_t packed = int64_t{r} * (r + 1) / 2;
  s.order = r;
  s.kalman = o.mask == nullptr;
  if (end.written) {
    s.lastState.assign(end.state, end.state + r);
    if (!s.kalman) s.lastStateV.assign(end.covariance, end.covariance + packed);
    s.steady = end.frozen != 0;
  } else {
    s.lastState.assign(static_cast<size_t>(r), 0.0);
    if (!s.kalman) {
      s.lastStateV.assign(static_cast<size_t>(packed), 0.0);
      s.lastStateV[0] = 1.0;
    }
  }
  s.lastStateVSet.assign(s.lastStateV.size(), 1);
}

}  // namespace

ArimaStoredModel armLeadState(const ArimaLeadOrigin& o, int32_t lead) {
  ArimaStoredModel model;
  model.method = o.method == 0 ? kArmStoredCls : kArmStoredMl;
  ArimaStoredResponse& s = model.response;
  s.ar = denseOperator(o.polynomials->ar);
  s.ma = denseOperator(o.polynomials->ma);
  s.errorVariance = 1.0;
  s.mu = armNoiseMean(*o.dependent);
  const int32_t r = std::max(static_cast<int32_t>(s.ar.size()) - 1,
                             static_cast<int32_t>(s.ma.size()));  // max(p, q + 1)
  if (o.method == 0) {
    conditionalEnd(o, r, s);
  } else {
    kalmanEnd(o, r, s);
  }
  // The inputs' effects over the leads, already filtered by the engine, enter as one input
  // whose transfer function is 1 (none when they are all 0: a model without inputs).
  const double* X = o.arrays->X + o.t;
  if (std::any_of(X, X + std::max(lead, 0), [](double x) { return x != 0.0; })) {
    ArimaStoredInput effects;
    effects.numerator = {1.0};
    model.inputs.push_back(effects);
  }
  return model;
}

int32_t armForecastLeads(ArimaStoredModel& model, const ArimaLeadOrigin& o, const double* response,
                         int32_t lead) {
  if (lead <= 0) return kArmStatusOk;
  ArimaStoredResponse& s = model.response;
  s.differences.clear();
  s.response.clear();
  const DifferenceList* differencing = o.dependent->differencing;
  if (response != nullptr && differencing != nullptr && differencing->lags != nullptr) {
    s.differences.assign(differencing->lags,
                         differencing->lags + std::max(differencing->lagCount, 0));
    int32_t lagCount = 0;
    s.response.assign(response, response + armDifferencingOrder(differencing, &lagCount));
  }
  const double* X = o.arrays->X + o.t;
  std::vector<std::vector<double>> future;
  if (!model.inputs.empty()) future.emplace_back(X, X + lead);
  return armForecastFromState(model, lead, future, nullptr, o.arrays->P + o.t, o.arrays->V + o.t);
}
