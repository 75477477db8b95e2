// The forecast driver of the UCM engine: filter and smoother runs with per-step outputs, limits
// and the inverse transform.
#include "engines/ucm/forecast_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "engines/arima/series_transform.h"
#include "engines/ucm/state_forecast.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/transfer_design.h"
#include "engines/ucm/ucm_status.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "runtime/missing.h"
#include "statespace/diffuse_filter.h"
#include "statespace/season_block.h"
#include "statespace/smoother.h"

namespace {

// Points of the normal integration of the LOGIT and Box-Cox inverses.
constexpr int32_t kInversePoints = 100;
constexpr int32_t kInverseNodesPerSd = 10;

template <typename T>
T* allocate(HostPool* pool, int64_t count) {
  return static_cast<T*>(
      pool->allocate(pool, int64_t(sizeof(T)) * std::max<int64_t>(count, 1), kPoolZeroFill));
}

void fill(double* values, int64_t count, double value) { std::fill(values, values + count, value); }

// The states whose sum is a component: first, first + stride, ... (count of them). With
// weights, the sum is weighted by `count` values per time point (a transfer function's input
// columns times its coefficient states).
struct Selection {
  int32_t first;
  int32_t count;
  int32_t stride;
  const double* weights = nullptr;
  int32_t weightStride = 0;
};

void selectionMoments(const Selection& s, int32_t t, const double* x, const double* P, double* mean,
                      double* variance) {
  const double* w = s.weights != nullptr ? s.weights + int64_t{t} * s.weightStride : nullptr;
  auto weight = [w](int32_t i) { return w != nullptr ? w[i] : 1.0; };
  double m = 0.0, v = 0.0;
  for (int32_t i = 0; i < s.count; ++i) {
    const int32_t a = s.first + i * s.stride;
    m += weight(i) * x[a];
    for (int32_t j = 0; j < s.count; ++j)
      v += weight(i) * weight(j) * P[ivlPackedIndex(a, s.first + j * s.stride)];
  }
  *mean = m;
  *variance = v;
}

struct Collector {
  const WorkModel* model = nullptr;
  UcmForecast* out = nullptr;
  int32_t total = 0;  // n + L
  Selection* selections = nullptr;
  int32_t irregularIndex = -1;  // its component entry when it is not in the state
  int32_t smoothTime = 0;
  double* row = nullptr;       // stateDim: the signal loading of a time point
  int32_t* classes = nullptr;  // stateDim: the first decomposition sum of each state
  // The filter's state after the last data point and its packed covariance, kept when the
  // diffuse part was resolved in the data (`final` set): the leads are forecast from them.
  double* finalState = nullptr;
  double* finalCovariance = nullptr;
  bool final = false;
};

Collector* collectorOf(FilterRun* run) { return static_cast<Collector*>(run->userContext); }

// The signal loading of time t (the irregular's state, when carried, left out); null when the
// model's observation is not a plain loading of its state (dependent lags).
const double* signalRow(Collector& c, int32_t t) {
  const WorkModel& m = *c.model;
  if (m.depLags.present || m.obsLoading == nullptr) return nullptr;
  const int32_t n = m.stateDim;
  const double* z = m.obsLoading + (m.loadingVaries ? int64_t{t} * n : 0);
  std::memcpy(c.row, z, sizeof(double) * size_t(n));
  if (m.irregular.present && m.irregular.carried) c.row[m.irregular.stateIndex] = 0.0;
  return c.row;
}

void signalMoments(Collector& c, int32_t t, const double* x, const double* P, double* mean,
                   double* variance) {
  const double* z = signalRow(c, t);
  if (z == nullptr) {
    *mean = kRtMissing;
    *variance = kRtMissing;
    return;
  }
  const int32_t n = c.model->stateDim;
  double m = 0.0, v = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    if (z[i] == 0.0) continue;
    m += z[i] * x[i];
    for (int32_t j = 0; j < n; ++j)
      if (z[j] != 0.0) v += z[i] * z[j] * P[ivlPackedIndex(i, j)];
  }
  *mean = m;
  *variance = v;
}

// The decomposition sums at time t from a predicted (or smoothed) state.
void storeDecomposition(Collector& c, int32_t t, const double* x, const double* P, bool smoothed) {
  const double* z = signalRow(c, t);
  for (UcmDecompositionSeries& d : c.out->decomposition) {
    if (d.filtered == nullptr) continue;
    const int32_t sum = static_cast<int32_t>(&d - c.out->decomposition);
    double* mean = smoothed ? d.smoothed : d.filtered;
    double* variance = smoothed ? d.smoothedVariance : d.filteredVariance;
    ucmDecompositionMoments(*c.model, c.classes, z, sum, x, P, &mean[t], &variance[t]);
  }
}

// The one-step predictions and forecasts with their variances.
void storePrediction(FilterRun* run, const FilterStepData*, const FilterStepOutputs* outputs,
                     int32_t collapsed) {
  Collector& c = *collectorOf(run);
  const int32_t t = outputs->time;
  if (t < 0 || t >= c.total) return;
  UcmForecast& f = *c.out;
  if (!collapsed) {
    f.diffuseEnd = std::max(f.diffuseEnd, t);
    f.predicted[t] = kRtMissing;
    f.predictionVariance[t] = 0.0;
    return;
  }
  f.predicted[t] = outputs->predictions[0];
  f.predictionVariance[t] = outputs->variances[0];
}

// The predicted state of every time point: the filtered components; beyond the data also the
// smoothed ones (nothing after the data informs them).
void storePredictedState(FilterRun* run, const FilterStepData* step, FilterStateRecord* record,
                         int32_t collapsed) {
  Collector& c = *collectorOf(run);
  const int32_t t = step->time;
  if (record->series != 0 || t < 0 || t >= c.total || !collapsed) return;
  UcmForecast& f = *c.out;
  const bool lead = t >= f.n;
  for (int32_t k = 0; k < f.componentCount; ++k) {
    UcmComponentSeriesOut& s = f.components[k];
    if (k == c.irregularIndex) {
      s.filtered[t] = 0.0;
      s.filteredVariance[t] = c.model->irregular.variance;
    } else {
      selectionMoments(c.selections[k], t, record->x, record->P, &s.filtered[t],
                       &s.filteredVariance[t]);
    }
    if (lead) {
      s.smoothed[t] = s.filtered[t];
      s.smoothedVariance[t] = s.filteredVariance[t];
    }
  }
  storeDecomposition(c, t, record->x, record->P, false);
  if (!lead) return;
  signalMoments(c, t, record->x, record->P, &f.smoothedSignal[t], &f.smoothedSignalVariance[t]);
  for (UcmDecompositionSeries& d : f.decomposition) {
    if (d.filtered == nullptr) continue;
    d.smoothed[t] = d.filtered[t];
    d.smoothedVariance[t] = d.filteredVariance[t];
  }
}

// The end-of-data hook: the updated state x(n|n) and its covariance, once collapsed.
void keepFinalState(FilterRun* run, const FilterStateRecord* state, const FilterStateRecord*,
                    int32_t collapsed) {
  Collector& c = *collectorOf(run);
  if (collapsed == 0 || state == nullptr || state->x == nullptr || state->P == nullptr) return;
  const int64_t m = c.model->stateDim;
  if (state->a != m) return;
  std::copy_n(state->x, m, c.finalState);
  std::copy_n(state->P, m * (m + 1) / 2, c.finalCovariance);
  c.final = true;
}

// The forecasts beyond the data and their variances from the final state, by the stored-state
// forecast over the model of the whole span (the leads' loading rows follow the data's). A
// model with dependent lags has no plain loading of its state: its leads stay the filter's.
// Without a collapsed final state the leads are not forecast (the filter left them missing).
int32_t forecastLeads(const WorkModel& model, const Collector& c, UcmForecast& f) {
  if (f.lead <= 0 || !c.final || model.depLags.present) return 0;
  const int32_t m = model.stateDim;
  const UcmStoredState final{m, c.finalState, m, c.finalCovariance, int64_t{m} * (m + 1) / 2,
                             1, f.n};
  return ucmForecastOverModel(model, final, f.n, f.lead, f.predicted + f.n,
                              f.predictionVariance + f.n);
}

void smootherTime(FilterRun* run, int32_t time, const double*, const double*, double,
                  const SmootherCumulants*) {
  collectorOf(run)->smoothTime = time;
}

void storeSmoothedState(FilterRun* run, const SmootherStoredState*, const SmootherCumulants*,
                        const SmoothedStateRecord* smoothed) {
  Collector& c = *collectorOf(run);
  const int32_t t = c.smoothTime;
  UcmForecast& f = *c.out;
  if (t < 0 || t >= f.n) return;
  for (int32_t k = 0; k < f.componentCount; ++k) {
    if (k == c.irregularIndex) continue;
    UcmComponentSeriesOut& s = f.components[k];
    selectionMoments(c.selections[k], t, smoothed->x, smoothed->V, &s.smoothed[t],
                     &s.smoothedVariance[t]);
  }
  signalMoments(c, t, smoothed->x, smoothed->V, &f.smoothedSignal[t], &f.smoothedSignalVariance[t]);
  storeDecomposition(c, t, smoothed->x, smoothed->V, true);
}

void storeSmoothedIrregular(FilterRun* run, const ObservationDisturbances* record) {
  Collector& c = *collectorOf(run);
  const int32_t t = c.smoothTime;
  if (c.irregularIndex < 0 || t < 0 || t >= c.out->n || record->seriesCount < 1) return;
  UcmComponentSeriesOut& s = c.out->components[c.irregularIndex];
  s.smoothed[t] = record->noise[0];
  s.smoothedVariance[t] = record->noiseVariance[0];
}

// The components of the model and their state selections.
int32_t layOutComponents(const UcmStateSpace& space, const uv_ucm& u, HostPool* pool, int32_t total,
                         UcmForecast& f, Collector& c) {
  const WorkModel& m = space.model;
  const UcmRegressionDesign& design = space.design;
  const int32_t transferColumns =
      ucmTransferCoefficientStates(u, design, m.firstInputState + m.stateInputCount, nullptr);
  auto* coefficients = allocate<UcmTransferCoefficient>(pool, transferColumns);
  if (coefficients == nullptr) return kUcmNoMemory;
  ucmTransferCoefficientStates(u, design, m.firstInputState + m.stateInputCount, coefficients);
  const int32_t items = transferColumns > 0 ? u.transferInputCount : 0;
  const int32_t capacity =
      4 + m.seasonCount + m.harmonicSeasonCount + m.blockSeasonCount + m.cycleCount + items;
  f.components = allocate<UcmComponentSeriesOut>(pool, capacity);
  c.selections = allocate<Selection>(pool, capacity);
  if (f.components == nullptr || c.selections == nullptr) return kUcmNoMemory;
  int32_t k = 0;
  auto add = [&](int32_t kind, int32_t instance, Selection s) {
    f.components[k].kind = kind;
    f.components[k].instance = instance;
    c.selections[k] = s;
    ++k;
  };
  if (m.irregular.present) {
    if (m.irregular.carried) {
      add(kUcmSeriesIrregular, 0, {m.irregular.stateIndex, 1, 1});
    } else {
      c.irregularIndex = k;
      add(kUcmSeriesIrregular, 0, {0, 0, 1});
    }
  }
  if (m.level.present) add(kUcmSeriesLevel, 0, {m.level.stateIndex, 1, 1});
  if (m.slope.present) add(kUcmSeriesSlope, 0, {m.slope.stateIndex, 1, 1});
  if (m.autoreg.present) add(kUcmSeriesAutoreg, 0, {m.autoreg.stateIndex, 1, 1});
  for (int32_t i = 0; i < m.seasonCount; ++i) {
    const UcmSeasonTerm& s = m.seasons[i];
    // A trigonometric season is the sum of the first state of each harmonic's pair.
    const int32_t harmonics = s.trigonometric ? s.harmonicList().count : 1;
    add(kUcmSeriesSeason, i, {s.stateIndex, harmonics, s.trigonometric ? 2 : 1});
  }
  for (int32_t i = 0; i < m.harmonicSeasonCount; ++i) {
    const UcmSeasonTerm& s = m.harmonicSeasons[i];
    add(kUcmSeriesHarmonicSeason, i, {s.stateIndex, s.harmonicList().count, 2});
  }
  // A block season is its first state, or (trigonometric) the first state of each harmonic.
  for (int32_t i = 0; i < m.blockSeasonCount; ++i) {
    const UcmBlockSeasonTerm& s = m.blockSeasons[i];
    if (s.blocks < 2) continue;
    add(kUcmSeriesBlockSeason, i,
        {s.stateIndex, s.trigonometric ? ssnHighestHarmonic(s.blocks) : 1,
         s.trigonometric ? 2 : 1});
  }
  for (int32_t i = 0; i < m.cycleCount; ++i)
    add(kUcmSeriesCycle, i, {m.cycles[i].stateIndex, 1, 1});
  // Each transfer function: its input columns at t times its coefficient states (the columns
  // of one item are adjacent, in the design and in the state).
  for (int32_t i = 0, column = 0; i < items; ++i) {
    int32_t count = 0;
    while (column + count < transferColumns && coefficients[column + count].item == i) ++count;
    if (count == 0 || design.transferValues == nullptr) continue;
    add(kUcmSeriesTransfer, i,
        {coefficients[column].state, count, 1, design.transferValues + column,
         design.transferColumnCount});
    column += count;
  }
  f.componentCount = k;
  for (int32_t j = 0; j < k; ++j) {
    UcmComponentSeriesOut& s = f.components[j];
    double* block = allocate<double>(pool, 8 * int64_t{total});
    if (block == nullptr) return kUcmNoMemory;
    fill(block, 8 * int64_t{total}, kRtMissing);
    s.filtered = block;
    s.filteredVariance = block + total;
    s.smoothed = block + 2 * int64_t{total};
    s.smoothedVariance = block + 3 * int64_t{total};
    s.original = block + 4 * int64_t{total};
    s.originalStandardError = block + 5 * int64_t{total};
    s.originalFiltered = block + 6 * int64_t{total};
    s.originalFilteredStandardError = block + 7 * int64_t{total};
  }
  return 0;
}

// The decomposition sums the model gives, their arrays missing until the runs fill them.
int32_t layOutDecomposition(const UcmStateSpace& s, HostPool* pool, int32_t total, UcmForecast& f,
                            Collector& c) {
  const WorkModel& m = s.model;
  c.classes = allocate<int32_t>(pool, m.stateDim);
  if (c.classes == nullptr) return kUcmNoMemory;
  ucmDecompositionClasses(m, s.design, c.classes);
  for (int32_t k = 0; k < kUcmDecompositionSums; ++k) {
    if (!ucmDecompositionAvailable(m, k)) continue;
    double* block = allocate<double>(pool, 4 * int64_t{total});
    if (block == nullptr) return kUcmNoMemory;
    fill(block, 4 * int64_t{total}, kRtMissing);
    f.decomposition[k] = {block, block + total, block + 2 * int64_t{total},
                          block + 3 * int64_t{total}};
  }
  return 0;
}

int32_t allocateSeries(HostPool* pool, int32_t total, UcmForecast& f) {
  double** series[] = {&f.actual,
                       &f.predicted,
                       &f.predictionVariance,
                       &f.standardError,
                       &f.lower,
                       &f.upper,
                       &f.error,
                       &f.smoothedSignal,
                       &f.smoothedSignalVariance,
                       &f.originalSignal,
                       &f.originalSignalStandardError};
  constexpr int32_t kSeries = static_cast<int32_t>(std::size(series));
  double* block = allocate<double>(pool, kSeries * int64_t{total});
  if (block == nullptr) return kUcmNoMemory;
  fill(block, kSeries * int64_t{total}, kRtMissing);
  for (int32_t i = 0; i < kSeries; ++i) *series[i] = block + int64_t{i} * total;
  return 0;
}

bool usable(double v) { return !rtIsMissing(v) && std::isfinite(v); }

// The standard errors of a series of variances: the root of a positive variance, else missing.
void standardErrors(const double* variances, int32_t count, double* out) {
  for (int32_t t = 0; t < count; ++t)
    out[t] = usable(variances[t]) && variances[t] > 0.0 ? std::sqrt(variances[t]) : kRtMissing;
}

}  // namespace

int32_t ucmInverseWithErrors(const SpecTransform& transform, double* table, int32_t count,
                             double* values, double* errors) {
  const auto inverse = transform.option == 3 ? armInverseMedian : armInverseMean;
  for (int32_t t = 0; t < count; ++t) {
    if (!usable(values[t])) {
      values[t] = errors[t] = kRtMissing;
      continue;
    }
    double value = values[t], error = errors[t];
    if (usable(error)) {
      if (inverse(&values[t], &errors[t], 1, transform.code, transform.parameter, kInversePoints,
                  kInverseNodesPerSd, table, &value, &error) < 0)
        return kUcmInverseTransformFailed;
    } else if (armInverseTransform(&values[t], 1, transform.code, transform.parameter, &value) <
               0) {
      return kUcmInverseTransformFailed;
    } else {
      error = kRtMissing;
    }
    values[t] = value;
    errors[t] = error;
  }
  return 0;
}

int32_t ucmPredictionsOnSeriesScale(const SpecTransform* transform, HostPool* pool, int32_t count,
                                    double* predicted, const double* variances) {
  if (transform == nullptr || transform->code == 0 || count <= 0) return 0;
  double* table = allocate<double>(pool, kInversePoints + 1);
  double* errors = allocate<double>(pool, count);
  if (table == nullptr || errors == nullptr) return kUcmNoMemory;
  if (transform->code > 2 && armNormalWeights(kInversePoints, kInverseNodesPerSd, table) != 0)
    return kUcmInverseTransformFailed;
  standardErrors(variances, count, errors);
  return ucmInverseWithErrors(*transform, table, count, predicted, errors);
}

namespace {

// A component's standard errors: 0 where the variance is not positive (known exactly).
void componentStandardErrors(const double* variances, int32_t count, double* out) {
  for (int32_t t = 0; t < count; ++t)
    out[t] = !usable(variances[t]) ? kRtMissing
             : variances[t] > 0.0  ? std::sqrt(variances[t])
                                   : 0.0;
}

// The smoothed and filtered components and the smoothed signal on the series' own scale.
int32_t componentsOnSeriesScale(const SpecTransform* transform, double* table, UcmForecast& f) {
  const int32_t total = f.n + f.lead;
  const bool transformed = transform != nullptr && transform->code != 0;
  auto one = [&](const double* estimates, const double* variance, double* values, double* errors,
                 bool keepScale, bool component) -> int32_t {
    std::copy_n(estimates, total, values);
    if (component)
      componentStandardErrors(variance, total, errors);
    else
      standardErrors(variance, total, errors);
    if (!transformed || keepScale) return 0;
    return ucmInverseWithErrors(*transform, table, total, values, errors);
  };
  for (int32_t k = 0; k < f.componentCount; ++k) {
    UcmComponentSeriesOut& c = f.components[k];
    // A slope and an input's effect are changes, not levels: they keep the transformed scale.
    const bool keepScale = c.kind == kUcmSeriesSlope || c.kind == kUcmSeriesTransfer;
    if (int32_t st = one(c.smoothed, c.smoothedVariance, c.original, c.originalStandardError,
                         keepScale, true);
        st != 0)
      return st;
    if (int32_t st = one(c.filtered, c.filteredVariance, c.originalFiltered,
                         c.originalFilteredStandardError, keepScale, true);
        st != 0)
      return st;
  }
  return one(f.smoothedSignal, f.smoothedSignalVariance, f.originalSignal,
             f.originalSignalStandardError, false, false);
}

// Without the smoother the smoothed series are the filtered ones over the data.
void filteredAsSmoothed(UcmForecast& f) {
  for (int32_t k = 0; k < f.componentCount; ++k) {
    UcmComponentSeriesOut& c = f.components[k];
    std::copy_n(c.filtered, f.n, c.smoothed);
    std::copy_n(c.filteredVariance, f.n, c.smoothedVariance);
  }
  for (UcmDecompositionSeries& d : f.decomposition) {
    if (d.filtered == nullptr) continue;
    std::copy_n(d.filtered, f.n, d.smoothed);
    std::copy_n(d.filteredVariance, f.n, d.smoothedVariance);
  }
}

// Limits, then predictions, standard errors and actual values back through the transform.
int32_t limitsAndInverse(const SpecTransform* transform, HostPool* pool, UcmForecast& f) {
  const int32_t total = f.n + f.lead;
  const double z = ucmLimitMultiplier(f.alpha);
  for (int32_t t = 0; t < total; ++t) {
    const double v = f.predictionVariance[t];
    f.standardError[t] = usable(v) && v > 0.0 ? std::sqrt(v) : kRtMissing;
    if (!usable(f.predicted[t]) || !usable(f.standardError[t])) continue;
    f.lower[t] = f.predicted[t] - z * f.standardError[t];
    f.upper[t] = f.predicted[t] + z * f.standardError[t];
  }
  const int32_t code = transform != nullptr ? transform->code : 0;
  double* table = allocate<double>(pool, kInversePoints + 1);
  if (table == nullptr) return kUcmNoMemory;
  if (code > 2 && armNormalWeights(kInversePoints, kInverseNodesPerSd, table) != 0)
    return kUcmInverseTransformFailed;
  if (int32_t st = componentsOnSeriesScale(transform, table, f); st != 0) return st;
  if (code != 0) {
    const double parameter = transform->parameter;
    if (armInverseTransform(f.lower, total, code, parameter, f.lower) < 0 ||
        armInverseTransform(f.upper, total, code, parameter, f.upper) < 0)
      return kUcmInverseTransformFailed;
    const auto inverse = transform->option == 3 ? armInverseMedian : armInverseMean;
    if (inverse(f.predicted, f.standardError, total, code, parameter, kInversePoints,
                kInverseNodesPerSd, table, f.predicted, f.standardError) < 0)
      return kUcmInverseTransformFailed;
    if (armInverseTransform(f.actual, f.n, code, parameter, f.actual) < 0)
      return kUcmInverseTransformFailed;
  }
  for (int32_t t = 0; t < f.n; ++t)
    f.error[t] =
        usable(f.actual[t]) && usable(f.predicted[t]) ? f.actual[t] - f.predicted[t] : kRtMissing;
  return 0;
}

}  // namespace

double ucmLimitMultiplier(double alpha) {
  if (!(alpha <= 0.9999999 && alpha >= 1e-7)) alpha = 0.05;
  alpha = std::clamp(alpha, 1e-6, 0.999999);
  return esmNormalQuantile(1.0 - alpha / 2.0);
}

int32_t ucmEngineForecast(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                          double alpha, UcmForecast* out) {
  *out = UcmForecast{};
  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, &description, -1, nullptr, &copy) != 0) return kUcmNoMemory;
  auto* s = allocate<UcmStateSpace>(pool, 1);
  if (s == nullptr) return kUcmNoMemory;
  // Without the smoother nothing reads the filter's states back, so none are stored.
  s->filterOnly = copy->ucm.noSmooth != 0 ? 1 : 0;
  if (int32_t st =
          ucmBuildForParams(span, copy->ucm, pool, nullptr, nullptr, *s, kUcmBuildExtended);
      st != 0)
    return st;
  WorkModel& m = s->model;
  if (int32_t st = ucmRefreshSystem(m); st != 0) return st;

  UcmForecast& f = *out;
  f.n = span.extendedLength;
  f.lead = span.lead;
  f.diffuseEnd = -1;
  f.alpha = alpha;
  const int32_t total = f.n + f.lead;
  Collector c;
  c.model = &m;
  c.out = &f;
  c.total = total;
  c.row = allocate<double>(pool, m.stateDim);
  c.finalState = allocate<double>(pool, m.stateDim);
  c.finalCovariance = allocate<double>(pool, int64_t{m.stateDim} * (m.stateDim + 1) / 2);
  if (c.row == nullptr || c.finalState == nullptr || c.finalCovariance == nullptr)
    return kUcmNoMemory;
  if (int32_t st = allocateSeries(pool, total, f); st != 0) return st;
  if (int32_t st = layOutComponents(*s, copy->ucm, pool, total, f, c); st != 0) return st;
  if (int32_t st = layOutDecomposition(*s, pool, total, f, c); st != 0) return st;
  std::memcpy(f.actual, span.extendedY, sizeof(double) * size_t(f.n));

  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  run.predictionOutput = storePrediction;
  run.perSeries = storePredictedState;
  run.endOfData = keepFinalState;
  m.filterSystem.modelState = nullptr;
  const int32_t filtered = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  run.predictionOutput = nullptr;
  run.perSeries = nullptr;
  run.endOfData = nullptr;
  if (filtered != 0) return filtered;
  if (int32_t st = forecastLeads(m, c, f); st != 0) return st;
  const SpecTransform* transform = copy->yxTrans != nullptr ? &copy->yxTrans[0] : nullptr;
  if (copy->ucm.noSmooth != 0) {
    run.userContext = nullptr;
    filteredAsSmoothed(f);
    return limitsAndInverse(transform, pool, f);
  }
  run.smoothedState = 1;
  run.smoothedDisturbances = 1;
  run.keepSmoothingErrors = 1;
  run.smootherPreStep = smootherTime;
  run.smootherOutput = storeSmoothedState;
  run.disturbanceOutput = storeSmoothedIrregular;
  const int32_t smoothed = ssnSmoother(&m.filterSystem, &m.filterData, &run);
  run.smootherPreStep = nullptr;
  run.smootherOutput = nullptr;
  run.disturbanceOutput = nullptr;
  run.userContext = nullptr;
  if (smoothed != 0) return smoothed;
  return limitsAndInverse(transform, pool, f);
}
