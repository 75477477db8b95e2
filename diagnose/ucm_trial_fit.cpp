// Candidate fits of the UCM family: the engine's description of the candidate's spec record,
// the transformed dependent and the model's input rows over the span where every input has a
// value, the estimation, and the estimates read back by component.
#include "diagnose/ucm_trial_fit.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "diagnose/series_routines.h"
#include "engines/arima/iterative_fit.h"
#include "engines/arima/series_transform.h"
#include "engines/ucm/component_item.h"
#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/input_series.h"
#include "engines/ucm/known_coefficients.h"
#include "engines/ucm/spec_description.h"
#include "engines/ucm/ucm_status.h"
#include "framework/fit_statistics.h"
#include "runtime/missing.h"
#include "runtime/numeric_limits.h"

namespace {

constexpr double kEpsilon = kRtHalfEpsilonRounded;
constexpr double kSmallestNormal = kRtSmallestNormalRounded;

bool present(double v) { return !rtIsMissing(v) && !std::isnan(v); }

// A level or slope whose final value is below this share of the series' mean absolute
// difference is zero to within rounding.
constexpr double kNegligibleStateShare = 1e-8;

// The p-value of a component's test on its final state (kind and instance as the engine
// reports them). The engine finds a one-element test not possible when the state's final
// variance is not above its floor; for a level or slope that means the state is known at the
// end of the fit span: a level is observed exactly when the irregular variance is zero or on its
// zero bound, and its filtered variance is then the irregular variance, which the filter loses
// against the other states' variances (log-free US GNP of 1968-78: irregular variance 4.9e-32,
// slope variance 0.07 on the series divided by its mean absolute difference; the final level
// variance computed in 120 digits is 4.9e-32, the statistic 5.8e33 and p = 0, the filter's is 0).
// The statistic x^2 / v of a known state that is not itself zero is unbounded: its p-value is 0.
// Taken as missing, the level and slope were dropped in both passes and the family kept a model
// of the irregular alone, whose forecasts are zero.
double finalStatePValue(const UcmEstimates& e, int32_t kind, int32_t instance, double scale) {
  const UcmFinalStateTests& t = e.componentTests;
  for (int32_t i = 0; i < t.rowCount; ++i) {
    const UcmComponentTestRow& row = t.rows[i];
    if (row.kind != kind || row.instance != instance) continue;
    if (present(row.test.pValue)) return row.test.pValue;
    const bool oneElement = kind == kUcmSeriesLevel || kind == kUcmSeriesSlope;
    const bool known = present(row.finalVariance) && !(row.finalVariance > kUcmStateVarianceFloor);
    if (oneElement && known && present(row.finalValue) &&
        std::fabs(row.finalValue) > kNegligibleStateShare * scale)
      return 0.0;
    return kRtMissing;
  }
  return kRtMissing;
}

// The mean absolute difference of the fitted values (1 when there is none).
double meanAbsoluteDifference(const double* y, int32_t n) {
  double sum = 0.0;
  int32_t count = 0;
  for (int32_t t = 1; t < n; ++t) {
    if (!present(y[t]) || !present(y[t - 1])) continue;
    sum += std::fabs(y[t] - y[t - 1]);
    ++count;
  }
  return count > 0 && sum > 0.0 ? sum / count : 1.0;
}

void readEstimates(const UcmEstimates& e, const UcmDescription& d, double scale, UcmTrialFit* out) {
  UcmTermEstimate* byKind[] = {&out->irregular, &out->level, &out->slope, &out->season};
  std::array<int32_t, kUcmDiagCycles> cycleGroup{-1, -1};
  for (int32_t i = 0; i < e.paramCount; ++i) {
    const ParamDescriptor& p = e.info[i];
    if (p.kind == kParamCycleDamping) {
      for (int32_t c = 0; c < kUcmDiagCycles; ++c)
        if (cycleGroup[c] < 0) {
          cycleGroup[c] = p.group;
          break;
        }
    }
  }
  auto cycleOf = [&](int32_t group) -> UcmCycleEstimate* {
    for (int32_t c = 0; c < kUcmDiagCycles; ++c)
      if (cycleGroup[c] == group) return &out->cycles[c];
    return nullptr;
  };
  for (int32_t i = 0; i < e.paramCount; ++i) {
    const ParamDescriptor& p = e.info[i];
    const double value = e.estimates[i];
    const double se = ucmShownStandardError(e, i);
    const bool onBound = e.onBound != nullptr && e.onBound[i] != 0;
    if (p.kind >= kParamIrregularVariance && p.kind <= kParamSeasonVariance) {
      if (p.kind == kParamSeasonVariance && present(byKind[p.kind]->variance)) continue;
      *byKind[p.kind] = UcmTermEstimate{value, se, kRtMissing, onBound};
    } else if (p.kind == kParamAutoregVariance) {
      out->autoreg = UcmTermEstimate{value, se, kRtMissing, onBound};
    } else if (p.kind == kParamDepLag && !present(out->depLag)) {
      out->depLag = value;
      out->depLagStandardError = se;
    } else if (UcmCycleEstimate* c = cycleOf(p.group); c != nullptr) {
      if (p.kind == kParamCycleDamping) c->damping = value;
      if (p.kind == kParamCycleFrequency && present(value) && value > 0.0)
        c->period = 2.0 * std::numbers::pi / value;
      if (p.kind == kParamCycleVariance)
        c->variance = UcmTermEstimate{value, se, kRtMissing, onBound};
    }
  }
  // Fixed values are the description's own (no standard error).
  const uv_ucm& u = d.ucm;
  if (u.irregPresent && u.Irregular.noest) out->irregular.variance = u.Irregular.variance;
  if (u.levelPresent && u.Level.noest) out->level.variance = u.Level.variance;
  if (u.slopePresent && u.Slope.noest) out->slope.variance = u.Slope.variance;
  if (u.nseason > 0 && u.Season[0].noest) out->season.variance = u.Season[0].variance;
  if (u.autoregPresent && u.Autoreg.noest_variance) out->autoreg.variance = u.Autoreg.variance;
  for (int32_t c = 0; c < std::min(u.ncycle, kUcmDiagCycles); ++c) {
    if (u.Cycle[c].noest_period && present(u.Cycle[c].lambda) && u.Cycle[c].lambda > 0.0)
      out->cycles[c].period = 2.0 * std::numbers::pi / u.Cycle[c].lambda;
    if (u.Cycle[c].noest_variance) out->cycles[c].variance.variance = u.Cycle[c].variance;
  }
  out->level.pValue = finalStatePValue(e, kUcmSeriesLevel, 0, scale);
  out->slope.pValue = finalStatePValue(e, kUcmSeriesSlope, 0, scale);
  out->season.pValue = finalStatePValue(e, kUcmSeriesSeason, 0, scale);
  out->autoreg.pValue = finalStatePValue(e, kUcmSeriesAutoreg, 0, scale);
  for (int32_t c = 0; c < kUcmDiagCycles; ++c)
    out->cycles[c].variance.pValue = finalStatePValue(e, kUcmSeriesCycle, c, scale);

  const int32_t k = d.ucm.nindep;
  out->coefficients.assign(k, kRtMissing);
  out->standardErrors.assign(k, kRtMissing);
  const int32_t count = ucmInputCoefficients(e, nullptr);
  std::vector<UcmInputCoefficient> coefficients(std::max(count, 1));
  ucmInputCoefficients(e, coefficients.data());
  for (int32_t i = 0; i < count; ++i) {
    const int32_t j = coefficients[i].input;
    if (j >= 0 && j < k)
      ucmInputEstimate(e, coefficients[i], &out->coefficients[j], &out->standardErrors[j]);
  }
}

}  // namespace

int32_t dgUcmComponentTest(double a, double b, double alpha, double* p) {
  if (p != nullptr) *p = kRtMissing;
  if (!present(a) || !present(b) || !(std::fabs(b) > std::fabs(a) * kEpsilon)) return 0;
  const double z = a / b;
  const double z2 = z * z;
  const double prob = z2 <= kSmallestNormal ? 1.0 : armChiSquareProb(z2, 1.0);
  if (!present(prob)) return 0;
  if (p != nullptr) *p = prob;
  return alpha < prob ? 2 : 1;
}

int32_t dgUcmVarianceTest(const UcmTermEstimate& e, double alpha) {
  return e.onBound ? 2 : dgUcmComponentTest(e.variance, e.standardError, alpha);
}

// What a fit keeps for its scoring: the span the engine estimated over and its estimates (in
// the fitter's pool).
struct UcmTrialFitter::Estimation {
  std::vector<double> y;     // the transformed dependent from the first usable time
  std::vector<double> rows;  // the model's input rows over the same times
  UcmSpan span{};
  UcmEstimates estimates{};
  const UcmDescription* description = nullptr;  // the description estimated
  bool rough = false;                           // its second derivatives forward differences
  int32_t first = 0;                            // the first time of the span
  int32_t fitted = 0;                           // times fitted
  int32_t length = 0;                           // times with the holdout
  int32_t inputs = 0;                           // k regressors
  UcmTrialFit fit;                              // the estimates read back
};

UcmTrialFitter::UcmTrialFitter(HostPool* pool, OptimizerObject* optimizer, const UcmTrialData& data,
                               HostPool* keepPool, HostPool* pendingPool)
    : pool_(pool),
      optimizer_(optimizer),
      data_(data),
      keepPool_(keepPool),
      pendingPool_(pendingPool) {}

UcmTrialFitter::~UcmTrialFitter() = default;

int32_t UcmTrialFitter::fit(const UcmCandidateModel& model, UcmColumnList columns, UcmTrialFit* out,
                            const UcmStartValues* start, bool rough) {
  return run(model, columns, After::kHold, 0, 0.05, start, rough, out);
}

int32_t UcmTrialFitter::fitAndScore(const UcmCandidateModel& model, UcmColumnList columns,
                                    int32_t statisticCode, double alpha, UcmTrialFit* out,
                                    const UcmStartValues* start) {
  return run(model, columns, After::kScore, statisticCode, alpha, start, false, out);
}

int32_t UcmTrialFitter::fitPending(const UcmCandidateModel& model, UcmColumnList columns,
                                   UcmTrialFit* out, int32_t* id) {
  *id = -1;
  if (pendingPool_ == nullptr) {
    *out = UcmTrialFit{};
    return 0;
  }
  const size_t before = pending_.size();
  const int32_t status = run(model, columns, After::kPend, 0, 0.05, nullptr, false, out);
  if (pending_.size() > before) *id = static_cast<int32_t>(before);
  return status;
}

int32_t UcmTrialFitter::completePending(int32_t id, int32_t statisticCode, double alpha,
                                        UcmTrialFit* out) {
  *out = UcmTrialFit{};
  if (id < 0 || id >= static_cast<int32_t>(pending_.size()) || pending_[id] == nullptr) return 0;
  const std::unique_ptr<Estimation> pending = std::move(pending_[id]);
  try {
    Estimation& x = *pending;
    // The evaluation at the estimates that the fit left out, with the central second
    // derivatives of a fit that is not rough.
    if (scoring_ == UcmScoring::kFull) {
      out->code =
          ucmEstimateCentral(x.span, *x.description, pendingPool_, optimizer_, &x.estimates);
      if (out->code == kUcmNoMemory) return -991;
      if (out->code != 0) return 0;
    }
    readBack(x, out);
    if (!out->succeeded() || scoring_ == UcmScoring::kCriterionOnly) return 0;
    last_.reset();
    pool_->empty(pool_);
    return score(x, statisticCode, alpha, out);
  } catch (const std::bad_alloc&) {
    return -991;
  }
}

void UcmTrialFitter::dropPendingFits() {
  pending_.clear();
  if (pendingPool_ != nullptr) pendingPool_->empty(pendingPool_);
}

int32_t UcmTrialFitter::scoreLastFit(int32_t statisticCode, double alpha, UcmTrialFit* out) {
  *out = UcmTrialFit{};
  if (last_ == nullptr) return 0;
  const std::unique_ptr<Estimation> kept = std::move(last_);
  *out = kept->fit;
  if (scoring_ == UcmScoring::kCriterionOnly) return 0;
  try {
    return score(*kept, statisticCode, alpha, out);
  } catch (const std::bad_alloc&) {
    return -991;
  }
}

int32_t UcmTrialFitter::scoreKeptFit(int32_t statisticCode, double alpha, UcmTrialFit* out) {
  *out = UcmTrialFit{};
  if (kept_ == nullptr) return 0;
  const std::unique_ptr<Estimation> kept = std::move(kept_);
  last_.reset();
  pool_->empty(pool_);
  try {
    Estimation& x = *kept;
    if (!x.rough) {
      *out = x.fit;
      return score(x, statisticCode, alpha, out);
    }
    out->code = ucmEstimateCentral(x.span, *x.description, pool_, optimizer_, &x.estimates);
    if (out->code == kUcmNoMemory) return -991;
    if (out->code != 0) return 0;
    readBack(x, out);
    if (!out->succeeded()) return 0;
    return score(x, statisticCode, alpha, out);
  } catch (const std::bad_alloc&) {
    return -991;
  }
}

const UcmTrialFit* UcmTrialFitter::keptFit() const {
  return kept_ != nullptr ? &kept_->fit : nullptr;
}

void UcmTrialFitter::readBack(Estimation& x, UcmTrialFit* out) const {
  const UcmEstimates& e = x.estimates;
  // A model with no more observations beyond its diffuse elements than parameters fits
  // anything: it is not a model of the series.
  if (e.effective <= e.paramCount) {
    out->code = kUcmTooFewObservations;
    return;
  }
  out->converged = e.run.status >= 0;
  out->schwarz = e.bic;
  out->paramCount = e.paramCount;
  // A fit without its evaluation has no standard errors or tests (yet): it is compared by its
  // criterion alone. Its estimates are read when it has no regressors, whose coefficients come
  // with the evaluation.
  if (e.evaluationPending != 0 && x.inputs > 0) return;
  readEstimates(e, *x.description, meanAbsoluteDifference(x.y.data(), x.fitted), out);
}

int32_t UcmTrialFitter::run(const UcmCandidateModel& model, UcmColumnList columns, After after,
                            int32_t statisticCode, double alpha, const UcmStartValues* start,
                            bool rough, UcmTrialFit* out) {
  *out = UcmTrialFit{};
  ++fits_;
  last_.reset();
  const bool keep = keepNext_ && after == After::kHold;
  const bool pend = after == After::kPend;
  keepNext_ = false;
  // Pending fits share their pool, which only dropPendingFits empties.
  HostPool* pool = pend ? pendingPool_ : keep ? keepPool_ : pool_;
  if (keep) kept_.reset();
  if (!pend) pool->empty(pool);
  try {
    auto kept = std::make_unique<Estimation>();
    Estimation& x = *kept;
    UcmDescription* d = nullptr;
    out->code = ucmDescriptionFromSpec(pool, &model.record(), &d);
    if (out->code == kUcmNoMemory) return -991;
    if (out->code != 0) return 0;
    if (start != nullptr) dgUcmApplyStartValues(*start, model.components(), &d->ucm);
    const int32_t n = data_.n;
    const int32_t fitLength = data_.fitLength();
    const auto k = static_cast<int32_t>(columns.size());
    if (fitLength < 1 || k != d->ucm.nindep) {
      out->code = kUcmTooFewObservations;
      return 0;
    }
    // The inputs as the model sees them; the span starts where every one has a value.
    std::vector<std::vector<double>> inputs(k);
    int32_t first = 0;
    for (int32_t j = 0; j < k; ++j) {
      inputs[j].assign(data_.columns[columns[j]], data_.columns[columns[j]] + n);
      out->code = ucmModelInput(&d->yxTrans[j + 1], &d->XDif[j], inputs[j].data(), n);
      if (out->code != 0) return 0;
      int32_t usable = 0;
      while (usable < n && rtIsMissing(inputs[j][usable])) ++usable;
      first = std::max(first, usable);
    }
    while (first < fitLength && rtIsMissing(data_.y[first])) ++first;
    const int32_t length = n - first;
    const int32_t fitted = fitLength - first;
    if (fitted < 2) {
      out->code = kUcmTooFewObservations;
      return 0;
    }
    std::vector<double>& y = x.y;
    y.assign(data_.y + first, data_.y + n);
    std::fill(y.begin() + fitted, y.end(), kRtMissing);
    const SpecTransform& transform = d->yxTrans[0];
    if (transform.code != 0 &&
        armTransformSeries(y.data(), fitted, transform.code, transform.parameter, y.data()) != 0) {
      out->code = kUcmBadDescription;
      return 0;
    }
    std::vector<double>& rows = x.rows;
    rows.assign(std::max<int64_t>(int64_t{length} * k, 1), 0.0);
    for (int32_t t = 0; t < length; ++t)
      for (int32_t j = 0; j < k; ++j) {
        const double v = inputs[j][first + t];
        rows[int64_t{t} * k + j] = rtIsMissing(v) ? 0.0 : v;
      }
    UcmSpan& span = x.span;
    span.n = fitted;
    span.y = y.data();
    span.designRows = rows.data();
    span.extendedLength = fitted;
    span.extendedY = y.data();
    span.extendedDesignRows = rows.data();
    for (int32_t t = 0; t < fitted; ++t)
      if (!rtIsMissing(y[t])) ++span.usable;
    OptimizerOptions options;
    ucmDefaultOptimizerOptions(options);
    if (rough) options.flags |= kOptimizerFlagForwardSecondDerivatives;
    UcmEstimates& e = x.estimates;
    UcmEstimateRequest request{};
    request.deferEvaluation = pend || (after == After::kScore && scoring_ != UcmScoring::kFull);
    out->code = ucmEstimate(span, *d, pool, optimizer_, rough ? &options : nullptr, request, &e);
    if (out->code == kUcmNoMemory) return -991;
    if (out->code != 0) return 0;
    x.description = d;
    x.rough = rough;
    x.first = first;
    x.fitted = fitted;
    x.length = length;
    x.inputs = k;
    readBack(x, out);
    if (!out->succeeded()) return 0;
    if (after == After::kScore)
      return scoring_ == UcmScoring::kCriterionOnly ? 0 : score(x, statisticCode, alpha, out);
    if (pend) {
      pending_.push_back(std::move(kept));
      return 0;
    }
    x.fit = *out;
    (keep ? kept_ : last_) = std::move(kept);
    return 0;
  } catch (const std::bad_alloc&) {
    return -991;
  }
}

int32_t UcmTrialFitter::score(Estimation& x, int32_t statisticCode, double alpha,
                              UcmTrialFit* out) {
  UcmEstimates& e = x.estimates;
  UcmSpan span = x.span;
  const int32_t n = data_.n;
  const int32_t fitLength = data_.fitLength();
  const int32_t fitted = x.fitted;
  span.lead = x.length - fitted;
  // Only the one-step and lead predictions are scored: without the smoother the forecast
  // keeps no state per observation, so a long series costs memory in proportion to its
  // length alone (the predictions are the filter's either way).
  e.fitted->ucm.noSmooth = 1;
  UcmForecast f{};
  out->forecastCode = ucmEngineForecast(span, *e.fitted, pool_, alpha, &f);
  if (out->forecastCode == kUcmNoMemory) return -991;
  if (out->forecastCode != 0) return 0;
  const auto code = static_cast<FitStatisticCode>(statisticCode);
  std::vector<double> work(2 * int64_t{n} + 2);
  double statistic = kRtMissing;
  if (data_.holdout > 0) {
    const double before = fitLength > 0 ? data_.actual[fitLength - 1] : kRtMissing;
    moFitStatistic(before, data_.actual + fitLength, f.predicted + fitted, data_.holdout,
                   e.paramCount, code, work.data(), &statistic);
  } else {
    // Over the fit span a model with regressors is measured on its predictions with the
    // coefficients known, as the model object measures it.
    const double* predicted = f.predicted;
    if (x.inputs > 0) {
      UcmSpan fitSpan = span;
      fitSpan.lead = 0;
      UcmKnownCoefficientFit known;
      out->forecastCode =
          ucmKnownCoefficientPredictions(fitSpan, e, &e.fitted->yxTrans[0], pool_, &known);
      if (out->forecastCode == kUcmNoMemory) return -991;
      if (out->forecastCode != 0) return 0;
      predicted = known.predictions;
    }
    dgsSpanStatistic(0, fitted, data_.actual + x.first, predicted, e.paramCount, statisticCode,
                     work.data(), &statistic);
  }
  out->statistic = statistic;
  return 0;
}
