// Croston's method (smoothing of demand intervals and sizes) and ADEM (smoothing of the demand
// rates), the choice of each component's model and transform among its candidates, and BEST,
// which fits both methods and keeps the one with the better selection statistic.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/arima/series_transform.h"
#include "engines/esm/selection_comparator.h"
#include "engines/idm/idm_component.h"
#include "engines/idm/idm_state.h"
#include "framework/fit_statistics.h"
#include "runtime/missing.h"

namespace {

// An absolute bound, not scaled by the size of the values: two demands of 5 and 5 (range 0) count
// as constant, 5 and 7 (range 2) as varying.
constexpr double kConstantRange = 1e-12;
constexpr double kFewDemandWeight = 0.2;      // two demands of a varying series
constexpr double kFewConstantWeight = 0.1;    // two demands of a constant series
constexpr double kSingleDemandWeight = 0.15;  // one demand

// Records negative statuses alone, so a later success or a positive status leaves an earlier
// failure in lastStatus. The status comes back unchanged, which lets callers end with return
// store(...).
int32_t store(IdmState* state, int32_t status) {
  if (status < 0) state->lastStatus = status;
  return status;
}

// Demands fitted and held out by span type.
struct SpanDemands {
  // Becomes m in the fits: the number of leading demands the weights are drawn from.
  int64_t fitted;
  int64_t heldOut;
};
// With fit = 8 and holdout = 2, kIdmSpanFit gives {8, 2} and kIdmSpanFitHoldout gives {10, 0}. Any
// other code falls through to all demands with nothing held out.
SpanDemands spanDemands(const IdmState& s, int32_t spanType) {
  if (spanType == kIdmSpanFit) return {s.fit, s.holdout};
  if (spanType == kIdmSpanFitHoldout) return {s.fit + s.holdout, 0};
  return {s.demands, 0};
}

// chosenTransform must be settled before this call; the fits, the counts and the forecasts then
// read the series through c.chosen.
void chooseSeries(IdmComponent& c) { c.chosen = c.chosenTransform != 0 ? c.transformed : c.plain; }

// A missing bound does not limit. The upper bound is applied last, so it prevails if the two
// cross. A rule weight of 0.1 with a lower bound of 0.2 becomes 0.2.
double levelBounded(const IdmComponent& c, double weight) {
  const EsmParameter& p = c.spec->parameters[kEsmSpecLevel];
  if (!rtIsMissing(p.lower)) weight = std::max(weight, p.lower);
  if (!rtIsMissing(p.upper)) weight = std::min(weight, p.upper);
  return weight;
}

// A SIMPLE model whose weight and levels are set by rule instead of fitted.
void setByRule(IdmComponent& c, double weight, double backcast, double current, int64_t heldOut) {
  // The same results that a real fit would leave are filled in here, so the forecast can run on
  // the component without knowing that nothing was estimated.
  c.weights[kIdmLevel] = weight;
  IdmEstimate& e = c.estimates[kIdmLevel];
  e.estimate = weight;
  e.stdError = 0.0;
  // With a standard error of 0 there is no t ratio to form, so both tests are missing rather than
  // infinite.
  e.tValue = e.pValue = kRtMissing;
  c.results.backcastLevel = backcast;
  c.results.currentLevel = current;
  // SIMPLE has no trend; the first-position rule of the forecast reads a missing trend as 0.
  c.results.backcastTrend = kRtMissing;
  // fitFew replaces passVariance for demand sizes after this call, so the zero here is the default
  // for the other cases.
  c.errorVariance = c.passVariance = 0.0;
  c.fitCount = idmComponentCount(c, heldOut);
  c.leadingOffset = 0;
  // The level weight counts as one parameter even though it was set by rule, so a Croston model of
  // two such components counts 2.
  c.parameterCount = 1;
}

// The fit of one component of a method over m demands (m >= 3): a constant series under SIMPLE
// takes the weight 1/(m + 1) within its bounds; any other is fitted. 0, `constantStatus`, or
// the set-up's negative status.
int32_t fitMany(IdmState* state, IdmComponent& c, int64_t m, int64_t heldOut,
                int32_t constantStatus) {
  // The caller must have set chosen and chosenModel; this function selects neither.
  const ComponentSeries& series = *c.chosen;
  // Four constant demands give the weight 1/(4 + 1) = 0.2 before the bounds. The current level is
  // taken at m - 1, the last fitted demand, so that held-out values stay out of it. A constant
  // series under any model but SIMPLE still goes through the set-up.
  if (c.chosenModel == kEsmSimple && idmSeriesConstant(series.summary)) {
    const double weight = levelBounded(c, 1.0 / static_cast<double>(m + 1));
    setByRule(c, weight, series.values[0], series.values[m - 1], heldOut);
    return constantStatus;
  }
  return idmComponentSetup(state, &c, heldOut);
}

// One or two demands: SIMPLE with the weights of the rules. 0 or -45.
int32_t fitFew(IdmComponent& c, int64_t m, int64_t heldOut, bool sizeVariance) {
  // Two values cannot support a trend or damping weight, so a specification that fixes such a
  // model fails here instead of being replaced by SIMPLE.
  if (c.chosenModel != kEsmSimple) return kIdmTooFew;
  const std::vector<double>& v = c.chosen->values;
  if (m == 1) {
    setByRule(c, levelBounded(c, kSingleDemandWeight), v[0], v[0], heldOut);
    return 0;
  }
  // The first value may be missing; the level then starts from the second one. For sizes the first
  // value is used as it stands.
  const double backcast = rtIsMissing(v[0]) ? v[1] : v[0];
  // The summary's range is read only when the summary has counted values; with none the range is
  // taken as 0 and the constant weight applies.
  const double range = c.chosen->summary.count > 0 ? c.chosen->summary.range : 0.0;
  const double weight = range <= kConstantRange ? kFewConstantWeight : kFewDemandWeight;
  setByRule(c, levelBounded(c, weight), sizeVariance ? v[0] : backcast, v[1], heldOut);
  // This must follow setByRule, which clears passVariance. The value is the sum of squared
  // deviations, not divided by a count: sizes 4 and 6 have the mean 5 and give 1 + 1 = 2.
  if (sizeVariance) {
    const double mean = (v[0] + v[1]) / 2.0;
    c.passVariance = (v[0] - mean) * (v[0] - mean) + (v[1] - mean) * (v[1] - mean);
  }
  return 0;
}

// A failure outranks any success, and the interval's failure outranks the size's. Two constant
// components merge into kIdmConstantBoth; otherwise the first non-zero status is kept, so one
// constant component is still reported.
int32_t combine(int32_t intervalStatus, int32_t sizeStatus) {
  if (intervalStatus < 0) return intervalStatus;
  if (sizeStatus < 0) return sizeStatus;
  if (intervalStatus == kIdmConstantFirst && sizeStatus == kIdmConstantSize) {
    return kIdmConstantBoth;
  }
  return intervalStatus != 0 ? intervalStatus : sizeStatus;
}

// The fits index the first and the last fitted demand, and methodStatistic reads position fit - 1,
// so both rely on at least one fitted demand.
int32_t checkInputs(IdmState* s) {
  if (s->demand == nullptr) return kIdmNoDemandSeries;
  if (s->demands < 1) return kIdmNoDemands;
  if (s->fit < 1) return kIdmNoFitDemands;
  return 0;
}

// The statistic of a component's candidate (or of a method) over its predictions.
double statistic(int32_t code, const double* actual, const double* predicted, int32_t count,
                 int32_t parameters, double previous, std::vector<double>& work) {
  double out = kRtMissing;
  // Callers pass length - 1 or fit - 1, which is 0 for a single demand; the answer is then missing
  // instead of a statistic over nothing.
  if (count < 1) return out;
  // The scratch space needs two doubles per observation. It grows but never shrinks here, so
  // successive candidates reuse it.
  if (static_cast<int32_t>(work.size()) < 2 * count) work.resize(2 * count);
  moFitStatistic(previous, actual, predicted, count, parameters,
                 static_cast<FitStatisticCode>(code), work.data(), &out);
  return out;
}

// Set-up, forecast, inverse, bounds and statistic of one candidate; missing when any fails.
double measureCandidate(IdmState* state, IdmComponent& c, double alpha, int64_t h) {
  // Any non-zero status ends the measurement, positive ones included. The order is fixed: the
  // inverse and the bounds work on the results that the forecast has just written.
  if (idmComponentSetup(state, &c, h) != 0) return kRtMissing;
  const auto lead = static_cast<int32_t>(std::max<int64_t>(1, h));
  if (idmComponentForecast(&c, alpha, lead) != 0) return kRtMissing;
  if (idmComponentBackTransform(*state, &c, 0) != 0) return kRtMissing;
  if (idmComponentApplyBounds(&c) != 0) return kRtMissing;
  IdmComponentResults& r = c.results;
  const auto actualSize = static_cast<int32_t>(c.plain->values.size());
  // The forecast reaches past the series, so the actuals are copied into an array of the results'
  // length, padded with missing values. Comparison takes place after the inverse transform, which
  // puts transformed and plain candidates on one scale.
  std::vector<double> actual(r.length, kRtMissing);
  for (int32_t i = 0; i < r.length && i < actualSize; ++i) actual[i] = r.actual[i];
  const int32_t code = c.spec->selectionCode;
  double value;
  // Without a holdout the last position is the one-step lead, which has no demand to compare with,
  // so it is dropped from the count.
  if (h < 1) {
    value = statistic(code, actual.data(), r.predicted.data(), r.length - 1, c.parameterCount,
                      kRtMissing, state->work);
  } else {
    // The last h positions are the held-out ones: a length of 10 with h = 2 starts at position 8.
    const auto start = static_cast<int32_t>(r.length - h);
    value = statistic(code, actual.data() + start, r.predicted.data() + start,
                      static_cast<int32_t>(h), c.parameterCount, kRtMissing, state->work);
    // The results still cover a lead of h. Running the forecast again with lead 1 leaves the
    // component in its one-step form; if that fails, the candidate is rejected although its
    // statistic was computed.
    if (idmComponentForecast(&c, alpha, 1) != 0 || idmComponentBackTransform(*state, &c, 0) != 0) {
      value = kRtMissing;
    }
  }
  return value;
}

// The Croston and ADEM statistic over the fit (no holdout) or the holdout demands.
double methodStatistic(IdmState* state) {
  // Reads the shared results, so it must be called right after the forecast of the method being
  // measured and before another forecast overwrites them.
  const IdmResults& r = state->results;
  const int32_t code = state->spec.selectionCode;
  const auto f = static_cast<int32_t>(state->fit);
  const auto h = static_cast<int32_t>(state->holdout);
  if (h > 0) {
    // Held-out demands did not shape the weights, so no parameters are charged. The last fitted
    // demand is passed as the value preceding the first compared one.
    return statistic(code, r.actual + f, r.predicted.data() + f, h, 0, r.actual[f - 1],
                     state->work);
  }
  // Position 0 is left out, so f demands give f - 1 comparisons, and a single fitted demand leaves
  // the statistic missing. The parameter count must already be that of the measured method.
  return statistic(code, r.actual + 1, r.predicted.data() + 1, f - 1, state->parameterCount,
                   kRtMissing, state->work);
}

// A component's model and transform: chosen among candidates when the spec asks for a choice
// (BESTN or AUTO), else the spec's own. 0 or -35.
int32_t chooseComponent(IdmState* state, IdmComponent& c, double alpha) {
  if (c.spec->modelCode == kIdmBestN || c.spec->transformCode == kArmTransformAuto) {
    return idmFitComponent(state, &c, alpha);
  }
  c.chosenModel = c.spec->modelCode;
  c.chosenTransform = c.spec->transformCode;
  if (c.chosenTransform != 0) {
    // A transform that the specification asks for may not have been prepared. Code 0 on the
    // transformed series means there is none; otherwise the code actually prepared replaces the
    // requested one.
    if (c.transformed->transformCode == 0) return kIdmNoCandidate;
    c.chosenTransform = c.transformed->transformCode;
  }
  chooseSeries(c);
  return 0;
}

}  // namespace

// Measures the candidates one after another in the same component, so on return the weights and
// results belong to the last candidate measured, not to the winner. The caller must fit again with
// the chosen model, as idmFitSelect does through the two fit functions.
int32_t idmFitComponent(IdmState* state, IdmComponent* component, double alpha) {
  if (state == nullptr || component == nullptr || component->spec == nullptr) {
    return kIdmBadArgument;
  }
  IdmComponent& c = *component;
  // Cleared first so that skipped candidates read as missing and not as statistics of an earlier
  // call.
  std::fill(std::begin(c.plainStatistics), std::end(c.plainStatistics), kRtMissing);
  std::fill(std::begin(c.transformedStatistics), std::end(c.transformedStatistics), kRtMissing);
  const int32_t transform = c.spec->transformCode;
  // AUTO weighs the plain series against the log alone; an explicit transform is sought under its
  // own code.
  const int32_t sought = transform == kArmTransformAuto ? kArmTransformLog : transform;
  const int64_t h = state->holdout;
  const bool best = c.spec->modelCode == kIdmBestN;
  struct Pass {
    bool runs;
    const ComponentSeries* series;
    int32_t transformCode;
    const int32_t* candidates;
    double* statistics;
  };
  // Under AUTO both passes can run. If the log series was not prepared, the second is skipped and
  // the choice is made on the plain series; with an explicit transform the plain series is not a
  // fallback.
  const Pass passes[2] = {
      {transform == kArmTransformNone || transform == kArmTransformAuto, c.plain, 0,
       c.plainCandidates, c.plainStatistics},
      {transform != kArmTransformNone && c.transformed->transformCode == sought &&
           c.transformed->transformCode != 0,
       c.transformed, c.transformed->transformCode, c.transformedCandidates,
       c.transformedStatistics}};
  for (const Pass& pass : passes) {
    if (!pass.runs) continue;
    c.chosen = pass.series;
    c.chosenTransform = pass.transformCode;
    // Taken after chosen is set, because the count depends on the series of this pass.
    const int32_t n = idmComponentCount(c, h);
    for (int32_t position = 0; position < 4; ++position) {
      const int32_t code = pass.candidates[position];
      if (code == 0) continue;
      // The screening by length applies to BESTN only; a model fixed by the specification is tried
      // whatever the count. With n = 3 damped trend is dropped, and with a trendMinimum of 5 a
      // series of 5 values is left with SIMPLE.
      if (best) {
        if (n <= 2 && code != kEsmSimple) continue;
        if (n == 3 && code == kEsmDampTrend) continue;
        if (n <= state->trendMinimum && code != kEsmSimple) continue;
      }
      c.chosenModel = code;
      pass.statistics[position] = measureCandidate(state, c, alpha, h);
    }
  }
  // The best position: untransformed first, a tie keeps the earlier one.
  double bestValue = kRtMissing;
  int32_t bestPass = -1, bestPosition = -1;
  for (int32_t p = 0; p < 2; ++p) {
    if (!passes[p].runs) continue;
    for (int32_t position = 0; position < 4; ++position) {
      if (passes[p].candidates[position] == 0) continue;
      const double value = passes[p].statistics[position];
      // A positive answer means that the second value is the better one, so equal statistics do
      // not displace the current best.
      if (esmBetterCandidate(bestValue, value, c.spec->selectionCode) > 0) {
        bestValue = value;
        bestPass = p;
        bestPosition = position;
      }
    }
  }
  // No candidate produced a usable statistic. The codes of -1 mark the component as unchosen, and
  // chosen is put back on the plain series.
  if (bestPass < 0) {
    c.chosenModel = c.chosenTransform = -1;
    c.chosen = c.plain;
    return kIdmNoCandidate;
  }
  // The measuring loop left these fields at the last candidate it tried, so the winner has to be
  // written back.
  c.chosenModel = passes[bestPass].candidates[bestPosition];
  c.chosenTransform = passes[bestPass].transformCode;
  chooseSeries(c);
  return 0;
}

// The model and the transform of both components must be chosen beforehand. Intervals and sizes
// are fitted separately over the same m demands, and their statuses are merged into one.
int32_t idmFitCrostonObj(IdmState* state, int32_t spanType) {
  if (state == nullptr) return kIdmBadArgument;
  if (const int32_t status = checkInputs(state); status != 0) return store(state, status);
  const SpanDemands span = spanDemands(*state, spanType);
  if (span.fitted < 1) return store(state, kIdmNoSpanDemands);
  IdmComponent& interval = state->interval;
  IdmComponent& size = state->size;
  chooseSeries(interval);
  chooseSeries(size);
  const int64_t m = span.fitted;
  int32_t status;
  if (m >= 3) {
    // Both components are fitted even when the first fails; combine then decides which status is
    // reported.
    const int32_t a = fitMany(state, interval, m, span.heldOut, kIdmConstantFirst);
    const int32_t b = fitMany(state, size, m, span.heldOut, kIdmConstantSize);
    status = combine(a, b);
  } else {
    const int32_t a = fitFew(interval, m, span.heldOut, false);
    // The sizes are left alone when the intervals have failed. If both succeed the status is
    // kIdmFewDemands, so the caller can tell that rule weights were used.
    const int32_t b = a == 0 ? fitFew(size, m, span.heldOut, true) : kIdmTooFew;
    status = a < 0 ? a : b < 0 ? b : kIdmFewDemands;
  }
  state->parameterCount = interval.parameterCount + size.parameterCount;
  return store(state, status);
}

// The counterpart of the Croston fit with one component, the demand rate, so the method's
// parameter count is that component's own.
int32_t idmFitAverageObj(IdmState* state, int32_t spanType) {
  if (state == nullptr) return kIdmBadArgument;
  if (const int32_t status = checkInputs(state); status != 0) return store(state, status);
  const SpanDemands span = spanDemands(*state, spanType);
  if (span.fitted < 1) return store(state, kIdmNoSpanDemands);
  IdmComponent& rate = state->rate;
  chooseSeries(rate);
  const int64_t m = span.fitted;
  int32_t status;
  if (m >= 3) {
    status = fitMany(state, rate, m, span.heldOut, kIdmConstantFirst);
    // A constant rate series is a single parameter known exactly: its standard error is 0 and
    // the model counts one weight, whatever an earlier fit left in the component.
    if (status == kIdmConstantFirst) {
      rate.estimates[kIdmLevel].stdError = 0.0;
      rate.parameterCount = 1;
    }
  } else {
    status = fitFew(rate, m, span.heldOut, false);
    if (status == 0) status = kIdmFewDemands;
  }
  state->parameterCount = rate.parameterCount;
  return store(state, status);
}

// Each method is chosen and fitted over the fit demands. For BEST the two are then forecast and
// compared; the outcome is left in state->method, which idmFitByMethod and idmForecastByMethod
// follow.
int32_t idmFitSelect(IdmState* state, double alpha) {
  if (state == nullptr) return kIdmBadArgument;
  if (const int32_t status = checkInputs(state); status != 0) return store(state, status);
  const int32_t method = state->spec.modelCode;
  const bool croston = method == kIdmCroston || method == kIdmBest;
  const bool adem = method == kIdmAdem || method == kIdmBest;
  state->crostonStatistic = kRtMissing;
  // Starting from a failure status makes a method that was not requested count as unavailable in
  // the tests below.
  int32_t crostonStatus = kIdmNoCandidate;
  int32_t crostonParameters = 0;
  if (croston) {
    const int32_t a = chooseComponent(state, state->interval, alpha);
    const int32_t b = a == 0 ? chooseComponent(state, state->size, alpha) : a;
    crostonStatus = a != 0 || b != 0 ? kIdmNoCandidate : idmFitCrostonObj(state, kIdmSpanFit);
    // Saved now because the ADEM fit overwrites state->parameterCount.
    if (crostonStatus >= 0) crostonParameters = state->parameterCount;
  }
  state->ademStatistic = kRtMissing;
  int32_t ademStatus = kIdmNoCandidate;
  if (adem) {
    ademStatus = chooseComponent(state, state->rate, alpha) != 0
                     ? kIdmNoCandidate
                     : idmFitAverageObj(state, kIdmSpanFit);
  }
  if (method == kIdmBest) {
    // Positive statuses, such as those for constant series or few demands, are usable fits; a
    // negative one removes the method. If one method remains it wins without any statistic being
    // computed.
    if (crostonStatus < 0 && ademStatus < 0) return store(state, kIdmNoCandidate);
    if (crostonStatus < 0) {
      state->method = kIdmAdem;
    } else if (ademStatus < 0) {
      state->method = kIdmCroston;
      state->parameterCount = crostonParameters;
    } else {
      const int32_t ademParameters = state->parameterCount;
      // methodStatistic reads state->parameterCount, so each method's count is put in place before
      // its forecast. The Croston statistic is taken before the ADEM forecast overwrites the
      // shared results.
      state->parameterCount = crostonParameters;
      if (idmForecastCrostonObj(state, kIdmSpanFit, alpha) == 0) {
        state->crostonStatistic = methodStatistic(state);
      }
      state->parameterCount = ademParameters;
      if (idmForecastAverageObj(state, kIdmSpanFit, alpha) == 0) {
        state->ademStatistic = methodStatistic(state);
      }
      const double cs = state->crostonStatistic;
      const double as = state->ademStatistic;
      // A method whose forecast or statistic failed loses to the other; when both did, there is
      // nothing to select.
      if (rtIsMissing(cs) && rtIsMissing(as)) return store(state, kIdmNoCandidate);
      if (rtIsMissing(cs)) {
        state->method = kIdmAdem;
      } else if (rtIsMissing(as)) {
        state->method = kIdmCroston;
      } else {
        // A tie goes to Croston, since ADEM must be strictly better.
        state->method =
            esmBetterCandidate(cs, as, state->spec.selectionCode) > 0 ? kIdmAdem : kIdmCroston;
      }
      state->parameterCount =
          state->method == kIdmCroston ? crostonParameters : state->rate.parameterCount;
    }
    if (state->method == kIdmCroston) {
      state->parameterCount = crostonParameters;
    } else {
      state->parameterCount = state->rate.parameterCount;
    }
    return 0;
  }
  if (method == kIdmCroston || method == kIdmAdem) {
    const int32_t status = method == kIdmCroston ? crostonStatus : ademStatus;
    // The detailed failure is replaced by kIdmNoCandidate, both in the return value and in
    // lastStatus.
    if (status < 0) return store(state, kIdmNoCandidate);
    state->method = method;
    state->parameterCount = method == kIdmCroston ? crostonParameters : state->rate.parameterCount;
    return 0;
  }
  // Any other method code is stored without a fit; idmFitByMethod and idmForecastByMethod then
  // answer kIdmBadArgument for it.
  state->method = method;
  return 0;
}

// Refits the method that selection left in state->method, which may differ from the
// specification's code when that asked for BEST.
int32_t idmFitByMethod(IdmState* state, int32_t spanType) {
  if (state == nullptr) return kIdmBadArgument;
  if (state->method == kIdmCroston) return idmFitCrostonObj(state, spanType);
  if (state->method == kIdmAdem) return idmFitAverageObj(state, spanType);
  return store(state, kIdmBadArgument);
}
