// Shared steps of the forward pass, the smoother and the gradient filter: record checks and the
// default positioning of the data pointers. Positions are computed from the base pointers and
// offsets, never by stepping a pointer past its array or from null.
#include "statespace/filter_pass_support.h"

#include <algorithm>

#include "statespace/dense_algebra.h"
#include "statespace/packed_symmetric.h"
#include "statespace/vector_kernels.h"

namespace {

// Null stays null, because an offset added to it would make an absent optional array look present
// to the null tests of later steps.
template <class T>
T* offsetOrNull(T* base, int64_t offset) {
  return base != nullptr ? base + offset : nullptr;
}

}  // namespace

// The sum n + h is formed in 64 bits so that it cannot wrap, and the range test comes first
// because it also bounds the index into `counts`, which is read only when the counts vary.
int32_t ssnSeriesCount(const FilterObsLayout* layout, int64_t time) {
  if (time < 0 || time >= int64_t{layout->n} + layout->h) return 0;
  return layout->varyingCounts != 0 ? layout->counts[time] : layout->constantCount;
}

// Times past the layout add nothing: with n = 3, h = 2 and a constant count of 2, `times` = 10 is
// cut to 5 and gives 10. Varying counts are summed from the start at each call, so the cost grows
// with `times`.
int64_t ssnValueCount(const FilterObsLayout* layout, int64_t times) {
  const int64_t within = std::min(times, int64_t{layout->n} + layout->h);
  if (within <= 0) return 0;
  if (layout->varyingCounts == 0) return within * layout->constantCount;
  int64_t values = 0;
  for (int64_t t = 0; t < within; ++t) values += layout->counts[t];
  return values;
}

// The order matters: each pointer is tested before a later check reads through it, and `counts`
// before ssnSeriesCount indexes it. Nothing is written, so a refused call leaves the records as
// they were.
int32_t ssnCheckPassRecords(const FilterSystem* system, const FilterData* data,
                            const FilterRun* run) {
  if (system == nullptr || data == nullptr || run == nullptr || run->workspace == nullptr ||
      data->layout == nullptr || system->ops == nullptr)
    return kSsnInconsistent;
  const FilterWorkspace& w = *run->workspace;
  const int32_t a = system->stateDimension;
  const int32_t b = system->diffuseCount;
  if (a != data->stateDimension || b != data->diffuseCount || a != w.a || b != w.b)
    return kSsnInconsistent;

  // The layout must have the shape the workspace was sized for.
  const FilterObsLayout* layout = data->layout;
  if (layout->n != w.n || layout->h != w.h) return kSsnInconsistent;
  if (layout->varyingCounts != 0 && layout->counts == nullptr) return kSsnInconsistent;
  int64_t total = 0;
  bool anySeries = false;
  const int64_t times = int64_t{layout->n} + layout->h;
  if (layout->varyingCounts == 0 && times > 0) {
    // One count for every time point: the loop below with its one value.
    const int32_t p = layout->constantCount;
    if (p < 0 || p > w.seriesCapacity) return kSsnInconsistent;
    // Only data times add to the total, while forecast times must still fit the series capacity.
    // With n = 10, h = 3 and p = 2 the total is 20, not 26.
    total = std::max<int64_t>(0, std::min<int64_t>(layout->n, times)) * p;
    anySeries = p > 0;
  }
  for (int64_t t = 0; layout->varyingCounts != 0 && t < times; ++t) {
    const int32_t p = ssnSeriesCount(layout, t);
    if (p < 0 || p > w.seriesCapacity) return kSsnInconsistent;
    if (t < layout->n) total += p;
    anySeries = anySeries || p > 0;
  }
  if (total > w.observationTotal) return kSsnInconsistent;

  const StateSpaceSystemOps& ops = *system->ops;
  if (a > 0 && ops.transitionTimesColumns == nullptr) return kSsnInconsistent;
  // A fixed covariance is never propagated, so a system that has one may leave both operations
  // null.
  if (a > 0 && !system->fixedCovariance &&
      (ops.propagateCovariance == nullptr || ops.disturbanceCovariance == nullptr))
    return kSsnInconsistent;
  if (ops.timeVarying != 0 && ops.setTime == nullptr) return kSsnInconsistent;

  const FilterObsData* obs = data->observations;
  // A fillStepData callback supplies the step's pointers itself, and a sample without any series
  // reads no responses; in both cases the arrays may be absent.
  if (data->fillStepData == nullptr && anySeries) {
    if (obs == nullptr || obs->y == nullptr) return kSsnInconsistent;
    if (a > 0 && system->observationOps == nullptr && obs->rows == nullptr) return kSsnInconsistent;
  }
  // A table that is present replaces the rows outright, with no fallback for a single operation,
  // so a partly filled one is refused.
  const ObservationOps* fast = system->observationOps;
  if (fast != nullptr && (fast->prediction == nullptr || fast->variance == nullptr ||
                          fast->covarianceColumn == nullptr))
    return kSsnInconsistent;
  if (a > 0 && b > 0 && data->initialDiffuse == nullptr) return kSsnInconsistent;
  if ((run->gradientRun != 0 || run->smootherGradientRun != 0) && system->modelState == nullptr)
    return kSsnInconsistent;
  if (run->lagOneProducts != 0 && w.mode != kWorkspaceLagOne) return kSsnInconsistent;
  const FilterSystemData* sys = data->system;
  // ssnPlaceSystemStep multiplies the time by this count, and a negative one would place `values`
  // before its array.
  if (sys != nullptr && sys->valueCount < 0) return kSsnInconsistent;
  return kSsnOk;
}

// `offset` counts observations, not time points, and each array moves by its own row width: with a
// = 3, b = 2 and offset 4, varying rows move by 12 values, the regressors by 8 and y by 4. The
// step's seriesCount and time are not set here.
void ssnPlaceObservations(const FilterSystem* system, const FilterData* data, int64_t offset,
                          FilterStepData* step) {
  const int32_t a = system->stateDimension;
  const int32_t b = system->diffuseCount;
  step->a = a;
  step->b = b;
  step->sparseRows = system->sparseObservationRows;
  step->observationOps = system->observationOps;
  const FilterObsData* obs = data->observations;
  // Without observation data the pointer fields keep what they held; only the shape and the fast
  // path are set.
  if (obs == nullptr) return;
  step->y = offsetOrNull(obs->y, offset);
  step->rowsVary = obs->rowsVary;
  step->rows = offsetOrNull(obs->rows, obs->rowsVary ? offset * a : 0);
  step->noiseVariances = offsetOrNull(obs->noiseVariances, obs->noiseVaries ? offset : 0);
  step->regressors = offsetOrNull(obs->regressors, offset * b);
  step->offsets = offsetOrNull(obs->offsets, offset);
  step->derivativeItemCount = obs->derivativeItemCount;
  // The step shares the data's working array rather than owning a copy, so placing another step
  // from the same data moves these rows too.
  step->derivativeRows = obs->derivativeRowsWork;
  step->derivativeOutputs = obs->derivativeOutputs;
  // Each entry is recomputed from its base row, so repeated calls do not accumulate, and a null
  // item stays null.
  if (obs->derivativeRowsWork != nullptr && obs->derivativeRows != nullptr) {
    for (int32_t j = 0; j < obs->derivativeItemCount; ++j)
      obs->derivativeRowsWork[j] =
          offsetOrNull(obs->derivativeRows[j], obs->rowsVary ? offset * a : 0);
  }
}

void ssnPlaceSystemStep(const FilterData* data, int32_t time, FilterSystemStep* step) {
  const FilterObsLayout* layout = data->layout;
  step->firstSystemWord = layout->firstSystemWord;
  step->systemPointer = layout->systemPointer;
  step->time = time;
  step->a = data->stateDimension;
  step->b = data->diffuseCount;
  const FilterSystemData* sys = data->system;
  if (sys == nullptr) return;
  // The 64-bit copies widen the products below: time 50000 with a = 100 and b = 500 gives 2.5e9,
  // past the int32 range.
  const int64_t a = data->stateDimension;
  const int64_t b = data->diffuseCount;
  step->valueCount = sys->valueCount;
  step->values = offsetOrNull(sys->values, sys->valuesVary ? int64_t{time} * sys->valueCount : 0);
  step->intercept = offsetOrNull(sys->intercept, sys->interceptVaries ? time * a : 0);
  step->regression = offsetOrNull(sys->regression, sys->regressionVaries ? time * a * b : 0);
}

// The fast path is tried first because `rows` may be null when it is present.
void ssnObsRowTimesMatrix(const FilterStepData* step, int32_t series, const double* M, double* out,
                          double* column) {
  const int32_t a = step->a;
  const int32_t b = step->b;
  if (const ObservationOps* fast = step->observationOps; fast != nullptr) {
    for (int32_t j = 0; j < b; ++j) {
      // Column j of the row-major M lies b values apart (for b = 3, j = 1: elements 1, 4, 7), and
      // `prediction` takes a contiguous vector, hence the gather into scratch.
      ssnGatherStrided(column, M + j, b, a);
      fast->prediction(fast, series, column, 1, out + j);
    }
  } else if (a == 0) {
    // With no state the rows may be null, yet the caller still gets b defined values.
    for (int32_t j = 0; j < b; ++j) out[j] = 0.0;
  } else if (step->sparseRows) {
    ssnVecTimesMatSkipZero(out, M, step->rows + int64_t{series} * a, a, b);
  } else {
    ssnMatMul(out, step->rows + int64_t{series} * a, M, 1, a, b);
  }
}
