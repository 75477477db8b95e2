// The coefficient pass: the model at the estimates built over the forecast span and the lead,
// the diffuse filter storing the predicted coefficient states, then the smoother storing the
// smoothed ones.
#include "ucengine/regression_coefficients.h"

#include <algorithm>

#include "engines/ucm/system_update.h"
#include "interval/packed_index.h"
#include "runtime/missing.h"
#include "runtime/pool_array.h"
#include "statespace/diffuse_filter.h"
#include "statespace/smoother.h"
#include "ucengine/pipelines.h"

namespace {

// What the filter and smoother callbacks share, reached through the run's userContext. The places
// say where a term's states lie and the terms hold the output series; both are parallel arrays of
// termCount entries.
struct CoefficientCollector {
  const UvcCoefficientPlace* places = nullptr;
  UvcCoefficientTerm* terms = nullptr;
  int32_t termCount = 0;
  int32_t data = 0;   // time points with data (the smoother's reach)
  int32_t total = 0;  // data and lead
  // Carries the time from smootherTime to storeSmoothed, whose own arguments have no time.
  int32_t smoothTime = 0;
};

// The cast is unchecked, so the callbacks may run only while uvcRegressionCoefficients has its
// collector in userContext.
CoefficientCollector* collectorOf(FilterRun* run) {
  return static_cast<CoefficientCollector*>(run->userContext);
}

// A spline term's effect b'x at time t and its variance b'Pb, b the kept basis columns of the
// row; missing where the regressor is (its basis row is all zero: a B-spline basis at a value
// sums to one).
void storeEffect(const UvcCoefficientPlace& place, UvcCoefficientTerm& term, const double* x,
                 const double* P, int32_t t) {
  const double* b = place.basis + int64_t{t} * place.basisColumns;
  double weight = 0.0;
  // The sum takes in the dropped last column as well. A row of 0, 0, 1 has no weight on the kept
  // columns, yet its sum is 1, so its effect is a true zero and not missing.
  for (int32_t j = 0; j < place.basisColumns; ++j) weight += b[j];
  if (weight == 0.0) {
    term.smoothedEffect[t] = kRtMissing;
    term.smoothedEffectVariance[t] = kRtMissing;
    return;
  }
  double effect = 0.0, variance = 0.0;
  // With b = (0.5, 0.25), states (2, 4), variances 4 and 2 and covariance 1, the effect is 1 + 1 =
  // 2. The row sums are 2.25 and 1, so the variance is 0.5 * 2.25 + 0.25 * 1 = 1.375. The
  // covariances between coefficients must be included, hence the double loop.
  for (int32_t i = 0; i < place.count; ++i) {
    const int32_t si = place.firstState + i;
    effect += b[i] * x[si];
    double row = 0.0;
    for (int32_t j = 0; j < place.count; ++j)
      row += P[ivlPackedIndex(si, place.firstState + j)] * b[j];
    variance += b[i] * row;
  }
  term.smoothedEffect[t] = effect;
  term.smoothedEffectVariance[t] = variance;
}

// Element i of a state and its variance.
void storeState(const CoefficientCollector& c, const double* x, const double* P, int32_t t,
                bool smoothed, bool filtered) {
  for (int32_t k = 0; k < c.termCount; ++k) {
    const UvcCoefficientPlace& place = c.places[k];
    UvcCoefficientTerm& term = c.terms[k];
    // The effect belongs to the whole term, so it is stored once, outside the coefficient loop.
    // Terms without a basis have a null effect series and skip it.
    if (smoothed && term.smoothedEffect != nullptr) storeEffect(place, term, x, P, t);
    for (int32_t j = 0; j < place.count; ++j) {
      const int32_t i = place.firstState + j;
      const double value = x[i], variance = P[ivlPackedIndex(i, i)];
      if (filtered) {
        term.filtered[j][t] = value;
        term.filteredVariance[j][t] = variance;
      }
      if (smoothed) {
        term.smoothed[j][t] = value;
        term.smoothedVariance[j][t] = variance;
      }
    }
  }
}

// The predicted state of every time point; beyond the data it is the smoothed one as well.
void storePredicted(FilterRun* run, const FilterStepData* step, FilterStateRecord* record,
                    int32_t collapsed) {
  const CoefficientCollector& c = *collectorOf(run);
  const int32_t t = step->time;
  // Takes one record per time point, that of series 0. Where the collapsed flag is zero nothing is
  // stored, and the filtered series keep the missing value that seriesTable put there.
  if (record->series != 0 || t < 0 || t >= c.total || !collapsed) return;
  // With 100 data points and a lead of 12, times 0 to 99 fill just the filtered series, while 100
  // to 111 fill the smoothed ones too.
  storeState(c, record->x, record->P, t, t >= c.data, true);
}

// Must be called before storeSmoothed for the same time point, or the smoothed values land at the
// wrong time.
void smootherTime(FilterRun* run, int32_t time, const double*, const double*, double,
                  const SmootherCumulants*) {
  collectorOf(run)->smoothTime = time;
}

void storeSmoothed(FilterRun* run, const SmootherStoredState*, const SmootherCumulants*,
                   const SmoothedStateRecord* smoothed) {
  const CoefficientCollector& c = *collectorOf(run);
  const int32_t t = c.smoothTime;
  // Stops at the end of the data, so the lead values that storePredicted wrote into the smoothed
  // series are kept.
  if (t < 0 || t >= c.data) return;
  storeState(c, smoothed->x, smoothed->V, t, true, false);
}

double** seriesTable(HostPool* pool, int32_t count, int32_t total) {
  double** table = rtPoolArray<double*>(pool, std::max(count, 1));
  if (table == nullptr) return nullptr;
  for (int32_t j = 0; j < count; ++j) {
    table[j] = rtPoolArray<double>(pool, std::max(total, 1));
    if (table[j] == nullptr) return nullptr;
    // Starts as missing, so a time point that no callback reaches reads as missing and not as
    // zero.
    std::fill(table[j], table[j] + total, kRtMissing);
  }
  return table;
}

}  // namespace

// Finds the states of each random or spline input by walking the design's blocks in state order. A
// null out gives the count alone; otherwise out needs room for nindep entries, since an input
// yields at most one place.
int32_t uvcCoefficientPlaces(const uv_ucm& u, const UcmRegressionDesign& d, int32_t firstInputState,
                             int32_t randomStates, UvcCoefficientPlace* out) {
  int32_t count = 0;
  for (int32_t i = 0; i < u.nindep; ++i) {
    const UvInputInfo& input = u.inputInfo[i];
    if (input.Random == 0 && input.splineType == 0) continue;
    // A first state of -1 marks an input not yet found in the design. If the searches below do not
    // replace it, the input is left out of the count.
    UvcCoefficientPlace place{i, input.splineType != 0 ? 1 : 0, -1, 0, nullptr, 0};
    if (input.splineType == 0) {
      for (int32_t k = 0; k < d.randomInputCount; ++k)
        if (d.randomInputIndex[k] == i) place = {i, 0, firstInputState + k, 1, nullptr, 0};
    } else {
      // Random spline blocks follow the random inputs; fixed ones follow the fixed inputs
      // after all random states. Each keeps its basis columns but the last.
      const bool random = input.Random != 0;
      const int32_t blocks = random ? d.randomSplineInputCount : d.splineInputCount;
      const int32_t* index = random ? d.randomSplineInputIndex : d.splineInputIndex;
      const int32_t* columns = random ? d.randomSplineInputColumns : d.splineInputColumns;
      double* const* basis = random ? d.randomSplineInputBlocks : d.splineInputBlocks;
      // With firstInputState 5, 2 random inputs, 6 random states and 1 fixed input, random spline
      // blocks start at 7 and fixed ones at 5 + 6 + 1 = 12. A first fixed block of 5 columns takes
      // states 12 to 15, so the next begins at 16.
      int32_t state = random ? firstInputState + d.randomInputCount
                             : firstInputState + randomStates + d.fixedInputCount;
      for (int32_t k = 0; k < blocks; ++k) {
        if (index[k] == i) place = {i, 1, state, std::max(columns[k] - 1, 0), basis[k], columns[k]};
        state += columns[k] - 1;
      }
    }
    if (place.firstState < 0) continue;
    if (out != nullptr) out[count] = place;
    ++count;
  }
  return count;
}

int32_t uvcRegressionCoefficients(const UvcWorkArea& area, HostPool* pool,
                                  UvcGroupResults& results) {
  // Cleared first and filled in after both passes have succeeded, so an early return leaves no
  // terms. A model without random or spline inputs returns 0 with a count of zero.
  results.coefficientTermCount = 0;
  results.coefficientTerms = nullptr;
  if (area.estimates.fitted == nullptr) return kUvcNotInitialised;
  const uv_ucm& fitted = area.estimates.fitted->ucm;
  bool any = false;
  for (int32_t i = 0; i < fitted.nindep; ++i)
    any |= fitted.inputInfo[i].Random != 0 || fitted.inputInfo[i].splineType != 0;
  if (!any) return 0;

  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, area.estimates.fitted, -1, nullptr, &copy) != 0) return kUvcNoMemory;
  auto* s = rtPoolArray<UcmStateSpace>(pool, 1);
  if (s == nullptr) return kUvcNoMemory;
  *s = UcmStateSpace{};
  if (int32_t st = ucmBuildForParams(area.forecastSpan, copy->ucm, pool, nullptr, nullptr, *s,
                                     kUcmBuildExtended);
      st != 0)
    return uvcEngineStatus(st);
  WorkModel& m = s->model;
  if (int32_t st = ucmRefreshSystem(m); st != 0) return uvcEngineStatus(st);

  auto* places = rtPoolArray<UvcCoefficientPlace>(pool, std::max(fitted.nindep, 1));
  if (places == nullptr) return kUvcNoMemory;
  const int32_t termCount =
      uvcCoefficientPlaces(copy->ucm, s->design, m.firstInputState, m.stateInputCount, places);
  auto* terms = rtPoolArray<UvcCoefficientTerm>(pool, std::max(termCount, 1));
  if (terms == nullptr) return kUvcNoMemory;
  CoefficientCollector c;
  c.places = places;
  c.terms = terms;
  c.termCount = termCount;
  c.data = s->runLength;
  c.total = s->runLength + s->runLead;
  for (int32_t k = 0; k < termCount; ++k) {
    UvcCoefficientTerm& term = terms[k];
    term = UvcCoefficientTerm{};
    term.input = places[k].input;
    term.spline = places[k].spline;
    term.coefficientCount = places[k].count;
    // The four tables get one series per coefficient over the data and the lead, matching the j
    // and t that storeState writes with.
    for (double*** table :
         {&term.filtered, &term.filteredVariance, &term.smoothed, &term.smoothedVariance}) {
      *table = seriesTable(pool, term.coefficientCount, c.total);
      if (*table == nullptr) return kUvcNoMemory;
    }
    if (places[k].basis != nullptr) {
      // Two series, the effect and its variance. Terms without a basis keep null pointers, which
      // storeState tests.
      double** effect = seriesTable(pool, 2, c.total);
      if (effect == nullptr) return kUvcNoMemory;
      term.smoothedEffect = effect[0];
      term.smoothedEffectVariance = effect[1];
    }
  }

  FilterRun& run = m.filterRun;
  run.gradientRun = 0;
  run.userContext = &c;
  run.perSeries = storePredicted;
  m.filterSystem.modelState = nullptr;
  // The filter has to run first, because the smoother works backwards from what the filter stored.
  int32_t status = ssnDiffuseFilter(&m.filterSystem, &m.filterData, &run);
  // The callbacks are detached once their pass is over, whether it succeeded or not, since the run
  // belongs to the model and not to this function.
  run.perSeries = nullptr;
  if (status == 0) {
    run.smoothedState = 1;
    run.smootherPreStep = smootherTime;
    run.smootherOutput = storeSmoothed;
    status = ssnSmoother(&m.filterSystem, &m.filterData, &run);
    run.smootherPreStep = nullptr;
    run.smootherOutput = nullptr;
  }
  // The collector is a local variable, so the run must not keep its address after the return, on
  // the error path either.
  run.userContext = nullptr;
  if (status != 0) return uvcEngineStatus(status);
  results.coefficientTermCount = termCount;
  results.coefficientTerms = terms;
  return 0;
}
