// The component steps over the smoothing library: the fit of one trend model with its p-values,
// the forecast pass from the backcast states, the inverse transform and the forecast bounds.
#include "engines/idm/idm_component.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engines/esm/esm_conventions.h"
#include "engines/esm/forecast_inverse.h"
#include "engines/esm/series_summary.h"
#include "engines/esm/state_operations.h"
#include "engines/esm/trend_forecasts.h"
#include "interval/probability.h"
#include "runtime/missing.h"

namespace {

// Relative to the standard deviation, not an absolute distance; see idmSeriesConstant.
constexpr double kConstantTolerance = 1e-12;
// A t value beyond 1000 either way gets a missing p-value instead of a call to the distribution
// function.
constexpr double kLargestT = 1000.0;

// Where each weight of a model sits in the smoothing state's weight vector.
int32_t weightSlot(int32_t model, int32_t kind) {
  // -1 means that the model has no such weight, and callers must test for it before indexing.
  // kEsmDampTrend maps level, trend and damping to 0, 1 and 2; kEsmLinear to 0, 1 and -1; the
  // others to 0, -1 and -1.
  if (kind == kIdmLevel) return 0;
  if (kind == kIdmTrend) return model == kEsmLinear || model == kEsmDampTrend ? 1 : -1;
  return model == kEsmDampTrend ? 2 : -1;
}

// The array returned must hold three elements, because idmComponentSetup copies three values into
// it.
double* boundsOf(EsmState& s, int32_t kind) {
  return kind == kIdmLevel ? s.levelBounds : kind == kIdmTrend ? s.trendBounds : s.dampingBounds;
}

uint8_t* fixedOf(EsmState& s, int32_t kind) {
  return kind == kIdmLevel ? &s.levelFixed : kind == kIdmTrend ? &s.trendFixed : &s.dampingFixed;
}

// The trend model's forecast pass.
int32_t runPass(int32_t model, const EsmTrendPassRequest& pass) {
  switch (model) {
    case kEsmSimple:
      return esmForecastSimple(pass);
    case kEsmDouble:
      return esmForecastDouble(pass);
    case kEsmLinear:
      return esmForecastLinear(pass);
    case kEsmDampTrend:
      return esmForecastDampTrend(pass);
    default:
      return kIdmBadArgument;
  }
}

// Vectors only grow, so a shorter forecast after a longer one leaves old values in the tail;
// IdmComponentResults::length tells how many positions count. The actual vector is not sized here.
void ensureLength(IdmComponentResults& r, size_t length) {
  for (auto* v : {&r.predicted, &r.lower, &r.upper, &r.error, &r.stdError, &r.level, &r.trend}) {
    if (v->size() < length) v->resize(length, kRtMissing);
  }
}

// A missing value stays missing and a missing limit is open. The upper limit is applied last, so
// it wins if the limits cross.
double clampInto(double value, double lower, double upper) {
  if (rtIsMissing(value)) return value;
  if (!rtIsMissing(lower) && value < lower) value = lower;
  if (!rtIsMissing(upper) && value > upper) value = upper;
  return value;
}

}  // namespace

int32_t idmComponentOffset(const IdmComponent& c) {
  return c.chosen != nullptr && c.chosen->tag == kIdmTagSize ? 0 : 1;
}

// Holding out more than there is gives 0, not a negative count: 5 values with 7 held out give 0.
int32_t idmComponentCount(const IdmComponent& c, int64_t heldOut) {
  if (c.chosen == nullptr) return 0;
  return static_cast<int32_t>(std::max<int64_t>(0, c.chosen->summary.count - heldOut));
}

// An empty series counts as constant. A single value has no standard deviation, so 0 stands in and
// range 0 passes as 0 <= 0. The values 5 and 6 have range 1 and deviation 0.707, and 1 is far
// above 7.07e-13.
bool idmSeriesConstant(const ValueSummary& s) {
  if (s.count < 1 || rtIsMissing(s.range)) return true;
  const double sd = rtIsMissing(s.stdDev) ? 0.0 : s.stdDev;
  return s.range <= kConstantTolerance * sd;
}

// 0 also marks a code the component cannot run; setup and forecast reject it before they change
// anything.
int32_t idmModelWeights(int32_t model) {
  return model >= kEsmSimple && model <= kEsmDouble ? esmWeightCount(model) : 0;
}

// Leaves behind what idmComponentForecast reads: fitCount, weights, passVariance and the backcast
// states. When there are too few values, fitCount and the weights are already replaced, but the
// earlier model and results stay.
int32_t idmComponentSetup(IdmState* state, IdmComponent* component, int64_t heldOut) {
  if (state == nullptr || component == nullptr || component->chosen == nullptr) {
    return kIdmBadArgument;
  }
  IdmComponent& c = *component;
  const int32_t model = c.chosenModel;
  if (idmModelWeights(model) == 0) return kIdmBadArgument;
  const int32_t n = idmComponentCount(c, heldOut);
  c.fitCount = n;
  const double* y = c.chosen->values.data() + idmComponentOffset(c);
  for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
    const double value = c.spec
                             ->parameters[k == kIdmLevel   ? kEsmSpecLevel
                                          : k == kIdmTrend ? kEsmSpecTrend
                                                           : kEsmSpecDamping]
                             .value;
    // Only a starting value, possibly missing. The fit replaces it for the weights the model has;
    // the others keep the spec's value.
    c.weights[k] = value;
  }
  // One value more than the model has weights (2 + 1 for kEsmLinear, 3 + 1 for kEsmDampTrend), so
  // that at least one degree of freedom is left for the t tests.
  const int32_t needed = model == kEsmLinear ? 3 : model == kEsmDampTrend ? 4 : 2;
  if (n < needed) return kIdmTooFew;
  // The pointer is cleared as well, so a failed esmCreateState leaves no pointer to the freed
  // state.
  esmFreeState(c.model);
  c.model = nullptr;
  EsmStateSetup setup;
  setup.pool = state->pool;
  setup.series = y;
  setup.count = n;
  setup.modelCode = model;
  if (esmCreateState(setup, &c.model) != 0) return kIdmStartFailed;
  EsmState& s = *c.model;
  for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
    // Bounds, fixed flags and starting weights must all be in the state before esmFitByCode runs.
    std::copy_n(c.bounds[k], 3, boundsOf(s, k));
    *fixedOf(s, k) = c.fixed[k];
    const int32_t slot = weightSlot(model, k);
    // A fixed weight takes its value from the first bound, not from the spec's parameter.
    if (slot >= 0) s.weights[slot] = c.fixed[k] != 0 ? c.bounds[k][0] : c.weights[k];
  }
  s.boundsGiven = 1;
  s.checkAdmissible = c.admissible;
  // Only a negative status is a failure; a positive one goes on as a fit.
  if (esmFitByCode(&s) < 0) return kIdmTooFew;
  c.leadingOffset = 0;
  c.parameterCount = 0;
  const int32_t df = n - s.weightCount - c.leadingOffset;
  for (int32_t k = 0; k < kIdmWeightKinds; ++k) {
    const int32_t slot = weightSlot(model, k);
    if (slot < 0) {
      c.estimates[k] = IdmEstimate{kRtMissing, kRtMissing, kRtMissing, kRtMissing};
      continue;
    }
    // Fixed weights are not counted as parameters: kEsmDampTrend with its damping fixed counts 2.
    if (c.fixed[k] == 0) ++c.parameterCount;
    const double t = s.tValues[slot];
    const double p = std::fabs(t) <= kLargestT
                         ? ivlTwoSidedPValue(t, IvlTestReference::kStudentT, df)
                         : kRtMissing;
    c.estimates[k] = IdmEstimate{s.estimates[slot], s.stdErrors[slot], t, p};
    c.weights[k] = s.estimates[slot];
  }
  // The forecast reads passVariance, never errorVariance, so the two can differ after setup
  // without changing this record of the fit.
  c.errorVariance = c.passVariance = s.errorVariance;
  c.results.startLevel = s.startLevel;
  c.results.backcastLevel = s.initLevel;
  c.results.startTrend = s.startTrend;
  c.results.backcastTrend = s.initTrend;
  // Provisional: idmComponentForecast overwrites both current states with those its own pass ends
  // on.
  c.results.currentLevel = s.level;
  c.results.currentTrend = s.trend;
  return 0;
}

int32_t idmComponentForecast(IdmComponent* component, double alpha, int32_t lead) {
  if (component == nullptr || component->chosen == nullptr || lead < 0) return kIdmBadArgument;
  IdmComponent& c = *component;
  const int32_t model = c.chosenModel;
  if (idmModelWeights(model) == 0) return kIdmBadArgument;
  const int32_t n = c.fitCount;
  const int32_t offset = idmComponentOffset(c);
  const int32_t total = n + lead;
  IdmComponentResults& r = c.results;
  double w[3];
  for (int32_t k = 0; k < 3; ++k) {
    w[k] = c.weights[k];
    // A weight that is missing falls back to its estimate, which is itself missing if the model
    // lacks that weight.
    if (rtIsMissing(w[k])) w[k] = c.estimates[k].estimate;
  }
  double level = r.backcastLevel;
  double trend = rtIsMissing(r.backcastTrend) ? 0.0 : r.backcastTrend;
  const int32_t width = esmRecordWidth(model);
  // At least one record is allocated, so the buffer is never empty when nothing is fitted and lead
  // is 0. Columns a pass does not write stay missing.
  std::vector<double> records(static_cast<size_t>(std::max(total, 1)) * width, kRtMissing);
  if (n >= 1) {
    const double* y = c.chosen->values.data() + offset;
    std::vector<uint8_t> missing(n);
    const EsmSeriesSummary summary = esmSummariseSeries(y, n, missing.data());
    // With no valid value in the series there is no scale to take, so the size of the starting
    // level is used.
    const double scale = summary.validCount > 0 ? summary.scale : std::fabs(level);
    // From the states before the first value.
    double reestimate = kRtMissing;
    // level and trend go in by address: they carry the backcast states in, and what the pass
    // leaves there becomes currentLevel and currentTrend.
    const EsmTrendPassRequest pass{.series = y,
                                   .missing = missing.data(),
                                   .scale = scale,
                                   .count = n,
                                   .levelWeight = w[0],
                                   .trendWeight = w[1],
                                   .damping = w[2],
                                   .level = &level,
                                   .trend = &trend,
                                   .firstRecord = 0,
                                   .lastObs = n - 1,
                                   .leads = lead,
                                   .variance = c.passVariance,
                                   .significance = alpha,
                                   .useInitial = true,
                                   .reestimate = &reestimate,
                                   .records = records.data()};
    if (runPass(model, pass) != 0) {
      return kIdmForecastFailed;
    }
  } else {
    // Nothing to smooth (a single demand's intervals): the level is the forecast and the
    // variance the rule gave its spread.
    const double variance = rtIsMissing(c.passVariance) ? 0.0 : c.passVariance;
    // Two-sided limits: alpha 0.05 gives z of about 1.96, so level 4 with variance 0.25 has limits
    // near 3.02 and 4.98. They are the same at every lead.
    const double z = esmNormalQuantile(1.0 - alpha / 2.0);
    for (int32_t i = 0; i < lead; ++i) {
      double* rec = records.data() + static_cast<size_t>(i) * width;
      const double se = std::sqrt(variance);
      rec[kEsmColPredicted] = level;
      rec[kEsmColStdError] = se;
      rec[kEsmColUpper] = level + z * se;
      rec[kEsmColLower] = level - z * se;
      rec[kEsmColLevel] = level;
    }
  }
  // One position more than is written below. For intervals with 10 fitted values and lead 1,
  // positions 1 to 11 are written and the vectors hold at least 13 elements.
  ensureLength(r, static_cast<size_t>(offset + total + 1));
  for (int32_t i = 0; i < total; ++i) {
    const double* rec = records.data() + static_cast<size_t>(i) * width;
    const int32_t at = offset + i;
    r.predicted[at] = rec[kEsmColPredicted];
    r.upper[at] = rec[kEsmColUpper];
    r.lower[at] = rec[kEsmColLower];
    r.stdError[at] = rec[kEsmColStdError];
    r.level[at] = rec[kEsmColLevel];
    r.trend[at] = esmModelHasTrend(model) ? rec[kEsmColTrend] : kRtMissing;
    // actual is read wherever the plain series has an element, so it must be at least that long.
    // For a transformed series the prediction is not yet on the plain scale;
    // idmComponentBackTransform computes these errors again.
    const double actual =
        at < static_cast<int32_t>(c.plain->values.size()) ? r.actual[at] : kRtMissing;
    r.error[at] =
        rtIsMissing(actual) || rtIsMissing(r.predicted[at]) ? kRtMissing : actual - r.predicted[at];
  }
  r.length = total + offset;
  r.currentLevel = level;
  r.currentTrend = esmModelHasTrend(model) ? trend : kRtMissing;
  return 0;
}

// Works in place, so it must run once per forecast for a given position; a second run would invert
// values already inverted.
int32_t idmComponentBackTransform(const IdmState& state, IdmComponent* component, int32_t from) {
  IdmComponent& c = *component;
  IdmComponentResults& r = c.results;
  const int32_t count = r.length - from;
  if (c.chosenTransform == 0 || count <= 0) return 0;
  const SeriesTransform transform{c.chosen->transformCode, c.chosen->transformParameter,
                                  c.spec->backTransform};
  const EsmInverse inverse =
      c.spec->backTransform == kArmInverseMedian ? EsmInverse::kMedian : EsmInverse::kMean;
  if (esmInversePredictions(transform, inverse, state.normalWeights.data(),
                            r.predicted.data() + from, r.stdError.data() + from, count) < 0) {
    return kIdmInverseFailed;
  }
  // The transforms are monotone, so a limit can be inverted as a plain point without weights or
  // standard errors: LOG limits 0 and 2 become 1 and about 7.39. After a failure here the
  // predictions are already inverted, so the results no longer belong together.
  for (double* limits : {r.lower.data() + from, r.upper.data() + from}) {
    if (esmInversePredictions(transform, EsmInverse::kPoint, nullptr, limits, nullptr, count) < 0) {
      return kIdmInverseFailed;
    }
  }
  const auto size = static_cast<int32_t>(c.plain->values.size());
  for (int32_t i = from; i < r.length; ++i) {
    const double actual = i < size ? r.actual[i] : kRtMissing;
    r.error[i] =
        rtIsMissing(actual) || rtIsMissing(r.predicted[i]) ? kRtMissing : actual - r.predicted[i];
  }
  return 0;
}

int32_t idmComponentApplyBounds(IdmComponent* component) {
  IdmComponent& c = *component;
  const EsmModel& spec = *c.spec;
  if (spec.boundsCode == kEsmSpecBoundsNone) return 0;
  // Tested before the limits, so an unknown code is an error even when both limits are missing.
  if (spec.boundsCode != kEsmSpecBoundsPredict && spec.boundsCode != kEsmSpecBoundsAll) {
    return kIdmBadArgument;
  }
  if (rtIsMissing(spec.boundsLower) && rtIsMissing(spec.boundsUpper)) return 0;
  IdmComponentResults& r = c.results;
  if (r.length < 1) return 0;
  // Earlier positions keep their values; with a lead of 1 this last one is the forecast. Its error
  // is not recomputed.
  const int32_t last = r.length - 1;
  std::vector<double*> targets;
  if (spec.boundsCode == kEsmSpecBoundsAll) {
    targets.push_back(&r.lower[last]);
    targets.push_back(&r.upper[last]);
  }
  targets.push_back(&r.predicted[last]);
  for (double* value : targets) {
    const double bounded = clampInto(*value, spec.boundsLower, spec.boundsUpper);
    // The missing test keeps a missing value from being flagged, even if missing compares unequal
    // to itself. The flag is only ever set here, not cleared.
    if (bounded != *value && !rtIsMissing(*value)) {
      *value = bounded;
      c.bounded = true;
    }
  }
  return 0;
}
