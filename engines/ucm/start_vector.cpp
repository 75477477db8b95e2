// Applying a start vector: the model is built once from the description (its other start
// values from the data), the vector's values go through the parameters' own transforms into
// the model, and the model's values are written back into the description, where the search
// takes them as start values.
#include "engines/ucm/start_vector.h"

#include <cmath>

#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/param_transform.h"
#include "engines/ucm/system_update.h"
#include "engines/ucm/ucm_status.h"
#include "runtime/missing.h"

namespace {

// Model value i at the reported value v: the coordinate, or false outside the range.
bool placeValue(WorkModel& m, int32_t i, double v) {
  if (rtIsMissing(v) || !std::isfinite(v)) return false;
  const ParamTransform& t = m.paramTransforms[i];
  const double coordinate = ucmApplyToFree(t, v);
  if (rtIsMissing(coordinate) || !std::isfinite(coordinate) || coordinate < t.freeLower ||
      coordinate > t.freeUpper)
    return false;
  m.freeParams[i] = coordinate;
  return true;
}

}  // namespace

int32_t ucmApplyStartVector(const UcmSpan& span, const UcmDescription& description, HostPool* pool,
                            UcmDescription** out) {
  *out = nullptr;
  const uv_ucm& given = description.ucm;
  if (given.estimation.startValuesGiven == 0) return 0;
  if (given.estimation.startValues == nullptr || given.estimation.startValueCount < 0)
    return kUcmStartVectorCount;
  UcmDescription* copy = nullptr;
  if (ucmSpecToEngine(pool, &description, -1, nullptr, &copy) != 0) return kUcmNoMemory;
  auto* s = static_cast<UcmStateSpace*>(pool->allocate(pool, sizeof(UcmStateSpace), kPoolZeroFill));
  if (s == nullptr) return kUcmNoMemory;
  uv_ucm& u = copy->ucm;
  // Built as the final model is (every variance its own parameter), so the layout is that of
  // the reported estimates.
  if (int32_t status = ucmBuildStateSpace(span, u, pool, *s, 1); status != 0) return status;
  WorkModel& m = s->model;
  const int32_t k = m.paramCount;
  if (given.estimation.startValueCount != k) return kUcmStartVectorCount;
  const double* values = given.estimation.startValues;
  for (int32_t i = 0; i < k; ++i)
    if (!placeValue(m, i, values[i])) return kUcmBadStartValue;
  if (int32_t status = ucmRefreshSystem(m); status != 0) return kUcmBadStartValue;
  // A stationary-form variance is reported times 1 - rho^2 of its damping factor, which the
  // first pass has put in place: divide it out.
  bool rescaled = false;
  for (int32_t i = 0; i < k; ++i) {
    const double factor = ucmReportedFactor(m, i);
    if (factor == 1.0) continue;
    if (!(factor > 0.0) || !placeValue(m, i, values[i] / factor)) return kUcmBadStartValue;
    rescaled = true;
  }
  if (rescaled && ucmRefreshSystem(m) != 0) return kUcmBadStartValue;
  ucmStoreModelValues(m, 1.0, u);
  ucmStoreRandomInputVariances(s->design, m, 1.0, u);
  u.estimation.startValuesGiven = 0;
  u.estimation.startValues = nullptr;
  u.estimation.startValueCount = 0;
  *out = copy;
  return 0;
}
