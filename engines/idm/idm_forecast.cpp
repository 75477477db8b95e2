// Forecasts by demand position: Croston's ratio of the size forecast to the interval forecast,
// with the standard error of the ratio from both components' standard errors, or ADEM's rate
// forecast; limits from the normal quantile and, beyond the fitted demands, discretization to a
// grid of the specification's increment.
#include <algorithm>
#include <cmath>

#include "engines/idm/idm_component.h"
#include "engines/idm/idm_state.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

// A DOUBLE level weight at or below this, or an interval forecast smaller than this, is not used
// as a divisor.
constexpr double kTinyDivisor = kRtSqrtSmallestRounded;
// The next double above 1, so comparing with < accepts values up to and including exactly 1.
constexpr double kOneAndUlp = 1.0000000000000002;
constexpr double kRelative = 1e-12;
// Multiplied by the increment when used, so the test for being on the grid scales with the grid.
constexpr double kGridTolerance = kRtHalfEpsilonRounded;

int32_t store(IdmState* state, int32_t status) {
  if (status < 0) state->lastStatus = status;
  return status;
}

struct ForecastSpan {
  int64_t fitted;  // m
  int32_t lead;    // L
};
// With fit = 8, holdout = 2 and back = 1, kIdmSpanFit gives m = 8 and a lead of 3, and
// kIdmSpanFitHoldout gives m = 10 and a lead of 1. The lead is at least 1 because position m is
// read as the forecast beyond the fitted demands.
ForecastSpan forecastSpan(const IdmState& s, int32_t spanType) {
  if (spanType == kIdmSpanFit) {
    return {s.fit, static_cast<int32_t>(std::max<int64_t>(1, s.holdout + s.back))};
  }
  if (spanType == kIdmSpanFitHoldout) {
    return {s.fit + s.holdout, static_cast<int32_t>(std::max<int64_t>(1, s.back))};
  }
  return {s.demands, 1};
}

// Replaces a missing alpha by 0.05 in the caller's variable; a value outside 0 to 1 is refused.
bool resolveAlpha(double* alpha) {
  if (rtIsMissing(*alpha)) *alpha = 0.05;
  return *alpha >= 0.0 && *alpha <= 1.0;
}

// Positions past the end of a component's results read as missing, so the loops can run over all
// demands even when the span was shorter.
double at(const std::vector<double>& v, int64_t i) {
  return i >= 0 && i < static_cast<int64_t>(v.size()) ? v[i] : kRtMissing;
}

// The first position of an interval or rate component (outside the smoothed series): the
// one-step value from the backcast states, raised to the observed element 0 when that is
// larger (the backcast level moves with it). False when a DOUBLE weight vanishes.
bool firstPosition(IdmComponent& c, double* predicted0) {
  // Changes the backcast level in the results, so it has to run before the component's forecast
  // starts from that level.
  IdmComponentResults& r = c.results;
  const double v = c.chosen->values[0];
  double& level = r.backcastLevel;
  const double trend = rtIsMissing(r.backcastTrend) ? 0.0 : r.backcastTrend;
  double step = 0.0;  // what the trend adds to the level in one step
  switch (c.chosenModel) {
    case kEsmLinear:
      step = trend;
      break;
    case kEsmDampTrend:
      step = c.weights[kIdmDamping] * trend;
      break;
    case kEsmDouble:
      if (std::fabs(c.weights[kIdmLevel]) <= kTinyDivisor) return false;
      step = trend / c.weights[kIdmLevel];
      break;
    default:
      break;
  }
  const double oneStep = level + step;
  // With LINEAR, a level of 2 and a trend of 0.5, one step gives 2.5. An observed 4 is larger, so
  // the level becomes 3.5 and the prediction 4, which keeps level plus step equal to the
  // prediction.
  if (!rtIsMissing(v) && !rtIsMissing(oneStep) && v > oneStep) {
    level = v - step;
    *predicted0 = v;
  } else {
    *predicted0 = oneStep;
  }
  return true;
}

// Forecast of a component over the span: pass, inverse (with the first position's error
// cleared), bounds. 0 or a negative status.
int32_t forecastComponent(const IdmState& state, IdmComponent& c, double alpha, int32_t lead,
                          bool firstPositionRule) {
  double predicted0 = kRtMissing;
  if (firstPositionRule && !firstPosition(c, &predicted0)) return kIdmNoMemory;
  if (const int32_t status = idmComponentForecast(&c, alpha, lead); status != 0) return status;
  // The prediction is on the scale of the chosen series, so it goes in after the forecast has
  // written its own value and before the inverse transform.
  if (firstPositionRule) c.results.predicted[0] = predicted0;
  if (idmComponentBackTransform(state, &c, 0) != 0) return kIdmInverseFailed;
  if (firstPositionRule) c.results.error[0] = kRtMissing;
  return idmComponentApplyBounds(&c);
}

// Writes the whole result row of position i. The intervals and sizes are read at the same
// position, so these arrays must reach index demands, one past the last demand.
void storePosition(IdmState& s, int64_t i, int64_t m, double d, double v, double z) {
  IdmResults& r = s.results;
  const double lower = rtIsMissing(d) || rtIsMissing(v) ? kRtMissing : d - z * v;
  const double upper = rtIsMissing(d) || rtIsMissing(v) ? kRtMissing : d + z * v;
  double forecast = d, lo = lower, hi = upper;
  // Positions within the fitted demands keep their exact values; rounding starts at m.
  if (i >= m && s.spec.discretization != 0) {
    idmDiscretize(s.spec.increment, s.spec.discretization, &forecast, &lo, &hi);
  }
  r.predicted[i] = forecast;
  r.stdError[i] = v;
  r.lower[i] = lo;
  r.upper[i] = hi;
  const double actual = r.actual[i];
  // Uses the forecast after rounding, and is missing when a discretization code removes the point
  // forecast.
  r.error[i] = rtIsMissing(actual) || rtIsMissing(forecast) ? kRtMissing : actual - forecast;
  const double interval = s.demand->intervals().values[i];
  const double size = s.demand->sizes().values[i];
  // The forecast is a demand per period, so multiplying it by the interval gives the implied size:
  // 2 per period over 3 periods against a size of 5 leaves 1.
  r.sizeResidual[i] = rtIsMissing(forecast) || rtIsMissing(interval) || rtIsMissing(size)
                          ? kRtMissing
                          : forecast * interval - size;
}

}  // namespace

// Rounds the three values in place; null pointers and missing values are passed over. With an
// increment of 5, the value 12 becomes 10 under codes 1 and 2 and 15 under code 3.
int32_t idmDiscretize(double increment, int32_t code, double* forecast, double* lower,
                      double* upper) {
  if (code == 0 || rtIsMissing(increment)) return 0;
  const double q = increment;
  int32_t result = 0;
  double* values[3] = {forecast, lower, upper};
  for (int32_t which = 0; which < 3; ++which) {
    double* x = values[which];
    if (x == nullptr || rtIsMissing(*x)) continue;
    double next;
    switch (code) {
      case 1:  // the nearest multiple of the increment
        // std::round takes halves away from zero: 12.5 / 5 = 2.5 becomes 3, hence 15.
        next = q * std::round(*x / q);
        break;
      case 2:
        next = q * std::floor(*x / q);
        break;
      case 3:
        next = q * std::ceil(*x / q);
        break;
      case 4:  // limits rounded inwards, no point forecast
        // Limits of 12 and 18 with an increment of 5 both become 15; under code 5 they become 10
        // and 20.
        next = which == 0   ? kRtMissing
               : which == 1 ? q * std::ceil(*x / q)
                            : q * std::floor(*x / q);
        break;
      case 5:  // limits rounded outwards, no point forecast
        next = which == 0   ? kRtMissing
               : which == 1 ? q * std::floor(*x / q)
                            : q * std::ceil(*x / q);
        break;
      default:
        return kIdmBadArgument;
    }
    // The result 2 tells the caller that at least one value already lay on the grid, within the
    // tolerance.
    if (!rtIsMissing(next) && std::fabs(next - *x) < kGridTolerance * q) result = 2;
    *x = next;
  }
  return result;
}

// Both components must have been fitted first. Their forecasts are made separately and then joined
// position by position into the ratio and its standard error.
int32_t idmForecastCrostonObj(IdmState* state, int32_t spanType, double alpha) {
  if (state == nullptr || state->demand == nullptr) return kIdmBadArgument;
  if (!resolveAlpha(&alpha)) return store(state, kIdmBadArgument);
  state->alpha = alpha;
  IdmState& s = *state;
  const DemandSeries& d = *s.demand;
  const ForecastSpan span = forecastSpan(s, spanType);
  const int64_t m = span.fitted;
  IdmComponent& ci = s.interval;
  IdmComponent& cs = s.size;
  const int32_t intervalStatus = forecastComponent(s, ci, alpha, span.lead, true);
  if (intervalStatus == 0) {
    double g;
    // g is the time already elapsed since the last fitted demand: n = 20, back = 2 and a last
    // index of 14 give 20 - 2 - 14 - 1 = 3. Without back periods it is the whole part of the
    // interval stored at position m.
    if (s.back >= 1 && m >= 1) {
      g = static_cast<double>(d.n - d.back - d.demandIndexes[m - 1] - 1);
    } else {
      g = std::trunc(d.intervals().values[m]);
    }
    const double predicted = at(ci.results.predicted, m);
    const double observed = d.intervals().values[m];
    // The next interval cannot be forecast shorter than the time already waited: a prediction of
    // 2.5 with g = 3 becomes 3. If the interval at m is missing, the prediction stands.
    ci.forecastBeyond = !rtIsMissing(observed) && !rtIsMissing(predicted) && !rtIsMissing(g)
                            ? std::max(g, predicted)
                            : predicted;
  }
  const int32_t sizeStatus = forecastComponent(s, cs, alpha, span.lead, false);
  if (sizeStatus == 0) cs.forecastBeyond = at(cs.results.predicted, m);
  // Both forecasts have run by now; when both failed, the size's status is the one reported.
  if (sizeStatus < 0) return store(state, sizeStatus);
  if (intervalStatus < 0) return store(state, intervalStatus);

  // Fewer than two intervals show no variation, so they are treated as constant.
  const bool intervalsConstant =
      d.intervals().summary.count < 2 || idmSeriesConstant(d.intervals().summary);
  const bool sizesConstant = idmSeriesConstant(d.sizes().summary);
  const double z = esmNormalQuantile(1.0 - alpha / 2.0);
  const double eps = d.tolerance;
  // Declared outside the loop on purpose: positions beyond m do not compute an error and repeat
  // the one of position m.
  double v = kRtMissing;
  for (int64_t i = 0; i <= s.demands; ++i) {
    // From position m onwards the forecast is flat, because both components are held at their
    // forecastBeyond values.
    const double ih = i < m ? at(ci.results.predicted, i) : ci.forecastBeyond;
    const double sh = i < m ? at(cs.results.predicted, i) : cs.forecastBeyond;
    const double si = at(ci.results.stdError, i);
    const double ss = at(cs.results.stdError, i);
    const double ii = d.intervals().values[i];
    const double xi = d.sizes().values[i];
    double ratio = kRtMissing;
    if (!rtIsMissing(ih) && !rtIsMissing(sh) && std::fabs(ih) >= kTinyDivisor &&
        std::fabs(sh) <= kRtSqrtLargestRounded) {
      ratio = sh / ih;
    }
    if (i <= m) {
      if (intervalsConstant && sizesConstant) {
        v = 0.0;
      } else if (intervalsConstant) {
        // With constant intervals the ratio varies through the size alone, so its error is the
        // size's error divided by the interval. An interval of at most 1 is not divided by.
        if (!rtIsMissing(ii) && ii < kOneAndUlp) {
          v = ss;
        } else {
          v = rtIsMissing(si) || rtIsMissing(ss) || rtIsMissing(ii) ? kRtMissing : ss / ii;
        }
      } else if (sizesConstant) {
        // With constant sizes the error comes from the interval alone. When the size is missing or
        // practically zero, fitted positions get 0, while position m keeps the error of the
        // position before it.
        if (rtIsMissing(xi) || std::fabs(xi) <= eps) {
          if (i < m) v = 0.0;
        } else {
          v = rtIsMissing(si) || rtIsMissing(ih) ? kRtMissing : si * std::fabs(xi) / (ih * ih);
        }
      } else if (rtIsMissing(ih) || rtIsMissing(sh) || rtIsMissing(si) || rtIsMissing(ss)) {
        v = kRtMissing;
      } else if (ih <= kRelative * std::fabs(si)) {
        v = ih < kOneAndUlp ? ss : ss / ih;
      } else if (std::fabs(sh) < kRelative * std::fabs(ss)) {
        v = std::fabs(sh) <= eps ? 0.0 : si * std::fabs(sh) / (ih * ih);
      } else {
        // First-order error of a ratio, with no covariance between the components. For si = 0.5,
        // sh = 6, ih = 2 and ss = 2, a is 0.5 * 6 / 4 = 0.75 and b is 1, so v = 1.25.
        const double a = si * std::fabs(sh) / (ih * ih);
        const double b = ss / ih;
        const double sum = a * a + b * b;
        v = sum > 0.0 ? std::sqrt(sum) : 0.0;
      }
    }
    storePosition(s, i, m, ratio, v, z);
  }
  return 0;
}

// The rate is itself the demand per period, so its forecast and standard error go into the results
// without a ratio.
int32_t idmForecastAverageObj(IdmState* state, int32_t spanType, double alpha) {
  if (state == nullptr || state->demand == nullptr) return kIdmBadArgument;
  if (!resolveAlpha(&alpha)) return store(state, kIdmBadArgument);
  state->alpha = alpha;
  IdmState& s = *state;
  const DemandSeries& d = *s.demand;
  const ForecastSpan span = forecastSpan(s, spanType);
  const int64_t m = span.fitted;
  IdmComponent& cr = s.rate;
  if (const int32_t status = forecastComponent(s, cr, alpha, span.lead, true); status != 0) {
    if (status == kIdmNoMemory) cr.forecastBeyond = at(cr.results.predicted, m);
    return store(state, status);
  }
  cr.forecastBeyond = at(cr.results.predicted, m);
  const bool constant = d.rates().summary.count < 2 || idmSeriesConstant(d.rates().summary);
  const double z = esmNormalQuantile(1.0 - alpha / 2.0);
  double v = kRtMissing;
  for (int64_t i = 0; i <= s.demands; ++i) {
    const double rate = i < m ? at(cr.results.predicted, i) : cr.forecastBeyond;
    // As in the Croston forecast, positions beyond m repeat the error of position m, and a
    // constant rate series has an error of 0.
    if (i <= m) v = constant ? 0.0 : at(cr.results.stdError, i);
    storePosition(s, i, m, rate, v, z);
  }
  return 0;
}

// Follows state->method as selection left it, so BEST must have been resolved to one of the two
// methods by then.
int32_t idmForecastByMethod(IdmState* state, int32_t spanType, double alpha) {
  if (state == nullptr) return kIdmBadArgument;
  if (state->method == kIdmCroston) return idmForecastCrostonObj(state, spanType, alpha);
  if (state->method == kIdmAdem) return idmForecastAverageObj(state, spanType, alpha);
  return store(state, kIdmBadArgument);
}
