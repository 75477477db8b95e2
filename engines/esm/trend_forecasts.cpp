// The four non-seasonal forecast passes over one shared pass template. Each model supplies its
// guarded step and missing-like step, its turn, and per lead its forecast, level and trend
// columns and the next psi weight of its prediction-error variance V_k = 1 + sum of psi_j^2,
// j = 1..k-1 (the moving-average weights of the model's equivalent ARIMA form).
#include "engines/esm/trend_forecasts.h"

#include <cmath>

#include "engines/esm/damp_trend_smoothing.h"
#include "engines/esm/double_smoothing.h"
#include "engines/esm/esm_state.h"
#include "engines/esm/linear_smoothing.h"
#include "engines/esm/recursion_guards.h"
#include "engines/esm/simple_smoothing.h"
#include "interval/probability.h"

namespace {

// What a lead record needs from the model: forecast, level column, trend column.
struct LeadValues {
  double forecast;
  // Equals the forecast in every model here but DOUBLE, whose level column leaves out part of the
  // forecast's trend term.
  double level;
  double trend;
};

// Keeps the missing marker from entering the arithmetic: one missing operand gives a missing sum.
double addOrMissing(double a, double b) {
  return rtIsMissing(a) || rtIsMissing(b) ? kRtMissing : a + b;
}

// The shared pass. Model: step(y, p*, e*) -> status, missingStep(p*) -> status, turn() ->
// status, lead(k) -> LeadValues (leads taken in order from k = 1), psi(j) -> double,
// level() and trend() -> the current states.
template <typename Model>
int32_t forecastPass(Model& model, int32_t width, int32_t weightCount,
                     const EsmTrendPassRequest& pass) {
  const double* y = pass.series;
  const uint8_t* missing = pass.missing;
  const int32_t n = pass.count;
  const int32_t firstRecord = pass.firstRecord;
  const int32_t lastObs = pass.lastObs;
  const int32_t leads = pass.leads;
  const double variance = pass.variance;
  const double alpha = pass.significance;
  double* records = pass.records;
  // Tested before any step runs, so a refused request leaves the caller's states as they were.
  if (y == nullptr || lastObs < 0 || lastObs >= n || firstRecord < 0 || leads < 0) {
    return kEsmNoData;
  }
  const bool haveVariance = !rtIsMissing(variance) && variance >= 0.0;
  // Two-sided limits: a significance of 0.05 asks for the 0.975 quantile, about 1.96.
  const double z = esmNormalQuantile(1.0 - alpha / 2.0);
  const double s0 = haveVariance && variance > kEsmTiny ? std::sqrt(variance) : 0.0;
  // Without a given variance the in-sample limits are missing rather than zero wide, although the
  // standard error column then holds 0.
  const double halfWidth = haveVariance && !rtIsMissing(z) ? z * std::sqrt(variance) : kRtMissing;

  double p = 0.0, e = 0.0;
  if (!pass.useInitial) {
    // The backcast runs over all n observations from the last to the first, even when lastObs ends
    // the forward pass earlier. Its predictions and errors are discarded; only the states it
    // leaves in the model matter.
    for (int32_t i = n - 1; i >= 0; --i) {
      const int32_t status =
          esmIsFlagged(missing, i) ? model.missingStep(&p) : model.step(y[i], &p, &e);
      if (status != kEsmOk) return status;
    }
    if (model.turn() != kEsmOk) return kEsmDiverged;
  }

  double sse = 0.0;
  int32_t valid = 0;
  // Starts at 0 whatever firstRecord is, because the states and the error sum need every earlier
  // observation. Records are merely skipped until firstRecord.
  for (int32_t i = 0; i <= lastObs; ++i) {
    const bool isMissing = esmIsFlagged(missing, i);
    const int32_t status = isMissing ? model.missingStep(&p) : model.step(y[i], &p, &e);
    if (status != kEsmOk) return status;
    if (!isMissing) {
      sse += e * e;
      ++valid;
    }
    // Must stay below the step and the sums, so that observations without a record still count.
    if (i < firstRecord || records == nullptr) continue;
    double* r = records + static_cast<int64_t>(i - firstRecord) * width;
    r[kEsmColActual] = y[i];
    r[kEsmColPredicted] = p;
    r[kEsmColUpper] = addOrMissing(p, halfWidth);
    r[kEsmColLower] = rtIsMissing(halfWidth) ? kRtMissing : p - halfWidth;
    r[kEsmColError] = isMissing ? kRtMissing : e;
    r[kEsmColStdError] = s0;
    r[kEsmColLevel] = model.level();
    if (width > kEsmColTrend) r[kEsmColTrend] = model.trend();
  }
  // Leaves before the re-estimate and the lead records are written.
  if (valid < 1) return kEsmNoData;
  // With 10 valid errors and 2 weights the divisor is 8; with 2 valid errors and 2 weights the
  // plain sum is kept, which avoids dividing by zero.
  const double reest = valid > weightCount ? sse / (valid - weightCount) : sse;
  if (pass.reestimate != nullptr) *pass.reestimate = reest;
  // The leads fall back on the re-estimate when the given variance is missing, negative or zero.
  // The in-sample records cannot, as it is known only after their loop.
  const double sigma2 = haveVariance && variance > 0.0 ? variance : reest;

  // V_1 is 1, and each later lead first adds its psi squared. SIMPLE with w = 0.5 gives 1, 1.25,
  // 1.5.
  double v = 1.0;
  // Zero when firstRecord lies past lastObs, which puts the lead records at the start of the
  // buffer. With firstRecord 5 and lastObs 9, lead 1 goes to record 5.
  const int64_t inSample = firstRecord <= lastObs ? lastObs + 1 - firstRecord : 0;
  for (int32_t k = 1; k <= leads; ++k) {
    if (k > 1) {
      const double psi = model.psi(k - 1);
      v += psi * psi;
    }
    // Called once per lead in rising order, since DAMPTREND's version advances its own sums.
    const LeadValues lead = model.lead(k);
    const double s = std::sqrt(sigma2 * v);
    if (records == nullptr) continue;
    double* r = records + (inSample + k - 1) * width;
    const double h = rtIsMissing(z) || rtIsMissing(s) ? kRtMissing : z * s;
    r[kEsmColActual] = kRtMissing;
    r[kEsmColPredicted] = lead.forecast;
    r[kEsmColUpper] = addOrMissing(lead.forecast, h);
    r[kEsmColLower] = rtIsMissing(h) ? kRtMissing : lead.forecast - h;
    r[kEsmColError] = kRtMissing;
    r[kEsmColStdError] = s;
    r[kEsmColLevel] = lead.level;
    if (width > kEsmColTrend) r[kEsmColTrend] = lead.trend;
  }
  return kEsmOk;
}

// The models hold pointers to the request's states, so each step changes the caller's values and
// the final states remain there after the pass.
struct SimpleModel {
  double scale, w;
  double* l;
  int32_t step(double y, double* p, double* e) { return esmSimpleStep(y, scale, w, l, p, e); }
  int32_t missingStep(double* p) {
    // An out-of-range level is marked missing before the failure is reported; otherwise the
    // prediction is the unchanged level.
    if (esmStateOutOfRange(*l)) {
      *l = kRtMissing;
      return kEsmDiverged;
    }
    *p = *l;
    return kEsmOk;
  }
  // There is no trend to reverse, so the backcast level serves the forward pass directly.
  int32_t turn() { return kEsmOk; }
  double psi(int32_t) const { return w; }
  LeadValues lead(int32_t) const { return {*l, *l, 0.0}; }
  double level() const { return *l; }
  double trend() const { return 0.0; }
};

struct DoubleModel {
  double scale, w;
  double *s, *t;
  int32_t step(double y, double* p, double* e) { return esmDoubleStep(y, scale, w, s, t, p, e); }
  int32_t missingStep(double* p) { return esmDoubleMissingStep(scale, w, s, t, p); }
  // One missing-like step moves the states past the oldest observation, then the trend's sign
  // flips because time now runs forward.
  int32_t turn() {
    double p = 0.0;
    if (esmDoubleMissingStep(scale, w, s, t, &p) != kEsmOk) return kEsmDiverged;
    *t = -*t;
    return kEsmOk;
  }
  // Brown's weights: psi_j = 2w + (j - 1)w^2.
  double psi(int32_t j) const { return 2.0 * w + (j - 1) * w * w; }
  // Divides by w, which esmForecastDouble has checked to be away from zero. With S = 10, T = 1, w
  // = 0.5 and k = 1 the forecast is 12 and the level column 11.
  LeadValues lead(int32_t k) const { return {*s + *t / w + (k - 1) * *t, *s + k * *t, *t}; }
  double level() const { return *s; }
  double trend() const { return *t; }
};

struct LinearModel {
  double scale, a, g;
  double *l, *t;
  int32_t step(double y, double* p, double* e) { return esmLinearStep(y, scale, a, g, l, t, p, e); }
  int32_t missingStep(double* p) { return esmLinearMissingStep(scale, l, t, p); }
  int32_t turn() {
    double p = 0.0;
    if (esmLinearMissingStep(scale, l, t, &p) != kEsmOk) return kEsmDiverged;
    *t = -*t;
    return kEsmOk;
  }
  // Grows linearly with j: a = 0.5 and g = 0.2 give 0.6, then 0.7, so V_3 = 1 + 0.36 + 0.49 =
  // 1.85.
  double psi(int32_t j) const { return a + j * a * g; }
  LeadValues lead(int32_t k) const { return {*l + k * *t, *l + k * *t, *t}; }
  double level() const { return *l; }
  double trend() const { return *t; }
};

struct DampTrendModel {
  double scale, a, g, phi;
  double *l, *t;
  double phiPower = 1.0;   // phi^k of the last lead
  double dampedSum = 0.0;  // phi + ... + phi^k
  int32_t step(double y, double* p, double* e) {
    return esmDampTrendStep(y, scale, a, g, phi, l, t, p, e);
  }
  int32_t missingStep(double* p) { return esmDampTrendMissingStep(scale, phi, l, t, p); }
  int32_t turn() {
    double p = 0.0;
    if (esmDampTrendMissingStep(scale, phi, l, t, &p) != kEsmOk) return kEsmDiverged;
    *t = -*t;
    return kEsmOk;
  }
  // psi_j = α + αγ(φ + ... + φ^j), the closed form φ(φ^j - 1)/(φ - 1) away from φ = 1.
  double psi(int32_t j) const {
    // Near phi = 1 the closed form tends to 0/0, so the sum of j powers is taken as j.
    if (std::fabs(phi - 1.0) < kEsmTiny) return a + j * a * g;
    return a + a * g * phi * (std::pow(phi, j) - 1.0) / (phi - 1.0);
  }
  // Ignores its argument and relies on call order. With level 10, trend 4 and phi 0.5, the first
  // two calls give forecasts 12 and 13 and trends 2 and 1.
  LeadValues lead(int32_t) {
    phiPower *= phi;
    dampedSum += phiPower;
    const double f = *l + dampedSum * *t;
    return {f, f, phiPower * *t};
  }
  double level() const { return *l; }
  double trend() const { return *t; }
};

// Written as a negated comparison so that a NaN weight also counts as unusable.
bool weightUnusable(double w) { return !(std::fabs(w) <= kEsmStateLimit); }

}  // namespace

int32_t esmForecastSimple(const EsmTrendPassRequest& request) {
  const double w = request.levelWeight;
  if (request.count < 1 || request.level == nullptr) return kEsmNoData;
  if (weightUnusable(w)) return kEsmDiverged;
  SimpleModel model{request.scale, w, request.level};
  return forecastPass(model, 7, 1, request);
}

int32_t esmForecastDouble(const EsmTrendPassRequest& request) {
  const double w = request.levelWeight;
  if (request.count < 1 || request.level == nullptr || request.trend == nullptr) return kEsmNoData;
  // The second test refuses weights too close to zero for the division in lead().
  if (weightUnusable(w) || !(std::fabs(w) >= kEsmTiny)) return kEsmDiverged;
  DoubleModel model{request.scale, w, request.level, request.trend};
  return forecastPass(model, 8, 1, request);
}

int32_t esmForecastLinear(const EsmTrendPassRequest& request) {
  const double alphaWeight = request.levelWeight, gamma = request.trendWeight;
  if (request.count < 1 || request.level == nullptr || request.trend == nullptr) return kEsmNoData;
  if (weightUnusable(alphaWeight) || weightUnusable(gamma)) return kEsmDiverged;
  LinearModel model{request.scale, alphaWeight, gamma, request.level, request.trend};
  return forecastPass(model, 8, 2, request);
}

int32_t esmForecastDampTrend(const EsmTrendPassRequest& request) {
  const double alphaWeight = request.levelWeight, gamma = request.trendWeight;
  const double phi = request.damping;
  if (request.count < 1 || request.level == nullptr || request.trend == nullptr) return kEsmNoData;
  if (weightUnusable(alphaWeight) || weightUnusable(gamma) || weightUnusable(phi)) {
    return kEsmDiverged;
  }
  // The running power and sum take their defaults, so each pass needs a fresh model.
  DampTrendModel model{request.scale, alphaWeight, gamma, phi, request.level, request.trend};
  return forecastPass(model, 8, 3, request);
}
