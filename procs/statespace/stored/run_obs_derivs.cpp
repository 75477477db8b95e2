// Observation-side derivatives of the stored-model path.
#include "procs/statespace/stored/run_obs_derivs.h"

#include <algorithm>

#include "procs/statespace/model/derivative_outputs.h"
#include "procs/statespace/model/loading_derivatives.h"
#include "procs/statespace/stored/run_deriv_parts.h"
#include "runtime/pool_array.h"

namespace ssm {
namespace {

// Keeps, for each parameter that moves a loading or an observation variance, its derivatives by
// time point and response. sspAllocObsDerivs decides which parameters need rows and allocates
// them, sspWriteObsDerivs fills the base rows one time point at a time, and sspRewindObsDerivs
// points the moving pointers back at their start. A null row means the parameter moves nothing on
// that side, and the writer skips it. When no parameter needs a row, obs.derivs stays null and the
// other two calls return at once.
const SspLayoutIrregular* placedOf(const SspLayoutInputs* layout, int32_t item) {
  return layout != nullptr && layout->irregulars != nullptr ? &layout->irregulars[item] : nullptr;
}

// An irregular whose variance enters the observation variance (used, not carried as a state).
bool observed(const SspModelPart& model, const SspLayoutInputs* layout, int32_t item) {
  // The range test also turns away the -1 that irregIndex gives for a foreign record. An irregular
  // without a layout record counts as observed.
  if (item < 0 || item >= model.irregCount || model.irregRecords[item].used == 0) return false;
  const SspLayoutIrregular* placed = placedOf(layout, item);
  return placed == nullptr || placed->inState == 0;
}

// All three maps are required because the writer indexes them by response without testing them
// again. The caller checks that the named records exist.
bool movesLoadings(const SspModelPart& model, int32_t j) {
  const SspNamedParm& record = model.namedParmRecords[j];
  return record.response.count > 0 && record.responseCounts != nullptr &&
         record.responsePositions != nullptr && record.responseSlots != nullptr;
}

// Named parameters are followed through their own list of irregulars, unnamed ones through the
// layout's parameter number. One observed irregular is enough.
bool movesVariance(const SspModelPart& model, const SspLayoutInputs& layout, int32_t j) {
  if (j < model.namedParmCount) {
    if (model.namedParmRecords == nullptr) return false;
    const SspNamedParm& record = model.namedParmRecords[j];
    for (int32_t k = 0; k < record.irreg.count && record.irregItems != nullptr; ++k)
      if (observed(model, &layout, record.irregItems[k])) return true;
    return false;
  }
  for (int32_t i = 0; i < model.irregCount && layout.irregulars != nullptr; ++i)
    if (layout.irregulars[i].parm == j && observed(model, &layout, i)) return true;
  return false;
}

// Index of an irregular record reached from a response's list, -1 when it is not one of the
// model's.
int32_t irregIndex(const SspModelPart& model, const SspIrregular* irreg) {
  const int64_t index = irreg - model.irregRecords;
  return index >= 0 && index < model.irregCount ? static_cast<int32_t>(index) : -1;
}

bool lagged(const SspModelPart& model, int32_t i) {
  return model.deplagCount > 0 && model.deplagStructure != nullptr &&
         model.deplagStructure->takesPart != nullptr && model.deplagStructure->takesPart[i] != 0;
}

}  // namespace

// A distributed response or one taking part in the dependent lags has no state row. The writer
// then leaves its loading derivatives at zero but still fills its variance derivatives.
bool sspResponseHasStateRow(const SspModelPart& model, int32_t i) {
  return model.responses[i].distribute == 0 && !lagged(model, i);
}

int32_t sspAllocObsDerivs(SspRunModel& run, SspRunObservations& obs,
                          const SspLayoutInputs& layout) {
  // Cleared first, so that an early return or a failed allocation does not leave the filter with
  // rows from a previous call. obs.derivs is set only once everything is allocated.
  obs.derivs = nullptr;
  obs.filterObs.derivativeItemCount = 0;
  obs.filterObs.derivativeRows = nullptr;
  obs.filterObs.derivativeRowsWork = nullptr;
  obs.filterObs.derivativeOutputs = nullptr;
  const SspModelPart& model = run.model;
  const int32_t P = model.parmCount, named = model.namedParmCount;
  if (P <= 0 || named > P) return 0;
  const bool namedRecords = named > 0 && model.namedParmRecords != nullptr;
  bool any = false;
  for (int32_t j = 0; j < P && !any; ++j)
    any = (j < named && namedRecords && movesLoadings(model, j)) || movesVariance(model, layout, j);
  if (!any) return 0;

  HostPool* pool = run.byPool;
  auto* d = rtPoolArray<SspRunObsDerivs>(pool, 1);
  if (d == nullptr) return -1;
  *d = SspRunObsDerivs{};
  // One row per time point and response: 100 time points, 2 responses and state dimension 3 give
  // 200 doubles per variance array and 600 per loading array.
  const int64_t rows = int64_t{obs.timeCount} * obs.responseCount;
  const int64_t a = obs.stateDim, b = obs.augDim, R = obs.responseCount;
  d->parmCount = P;
  d->namedCount = named;
  d->rowCount = rows;
  d->stateDim = obs.stateDim;
  // The loop below assigns only the parameters that move something, yet null is read as having no
  // row, so these pointer arrays rely on coming zero-filled from the pool.
  d->loadingRows = rtPoolArray<double*>(pool, P);
  d->loadingRowsWork = rtPoolArray<const double*>(pool, P);
  d->outputs = rtPoolArray<DerivativeItemOutputs>(pool, P);
  d->varianceRows = rtPoolArray<double*>(pool, P);
  d->varianceRowsWork = rtPoolArray<const double*>(pool, P);
  if (d->loadingRows == nullptr || d->loadingRowsWork == nullptr || d->outputs == nullptr ||
      d->varianceRows == nullptr || d->varianceRowsWork == nullptr)
    return -1;
  bool anyLoading = false;
  for (int32_t j = 0; j < P; ++j) {
    if (j < named && namedRecords && movesLoadings(model, j) && a > 0) {
      // At least one double is requested, so that null can only mean a failed allocation even with
      // no rows.
      d->loadingRows[j] = rtPoolArray<double>(pool, std::max<int64_t>(rows * a, 1));
      // What the filter step derives for the item, per series of a time point.
      double* block = rtPoolArray<double>(pool, sspDerivativeOutputDoubles(R, a, b));
      if (d->loadingRows[j] == nullptr || block == nullptr) return -1;
      d->outputs[j] = sspDerivativeOutputsIn(block, R, a, b);
      anyLoading = true;
    }
    if (movesVariance(model, layout, j)) {
      d->varianceRows[j] = rtPoolArray<double>(pool, std::max<int64_t>(rows, 1));
      if (d->varianceRows[j] == nullptr) return -1;
    }
  }
  obs.derivs = d;
  // The item count is P, not the number of parameters with loading rows, because the arrays are
  // indexed by parameter number. If only variances move, the filter sees no derivative items.
  if (anyLoading) {
    obs.filterObs.derivativeItemCount = P;
    obs.filterObs.derivativeRows = d->loadingRows;
    obs.filterObs.derivativeRowsWork = d->loadingRowsWork;
    obs.filterObs.derivativeOutputs = d->outputs;
  }
  sspRewindObsDerivs(obs);
  return 0;
}

void sspWriteObsDerivs(const SspRunModel& run, SspRunObservations& obs,
                       const SspLayoutInputs* layout, int32_t t) {
  SspRunObsDerivs* d = obs.derivs;
  if (d == nullptr || t < 0 || t >= obs.timeCount) return;
  const SspModelPart& model = run.model;
  const int32_t R = obs.responseCount, a = d->stateDim;
  const int32_t named = model.namedParmRecords != nullptr ? d->namedCount : 0;
  for (int32_t i = 0; i < R && i < model.responseCount; ++i) {
    // Responses of one time point lie side by side: t = 4, R = 2, i = 1 is row 9, and with a = 3
    // its loading derivatives start at offset 27.
    const int64_t row = int64_t{t} * R + i;
    for (int32_t j = 0; j < d->parmCount; ++j) {
      // Zeroing comes first because the variance terms below are added up and skipped terms must
      // read as zero. It also lets the same time point be written again without doubling.
      if (d->loadingRows[j] != nullptr) std::fill_n(d->loadingRows[j] + row * a, a, 0.0);
      if (d->varianceRows[j] != nullptr) d->varianceRows[j][row] = 0.0;
    }
    // The COMP coefficients' derivatives at the loading positions the analysis recorded.
    if (sspResponseHasStateRow(model, i))
      for (int32_t j = 0; j < named; ++j) {
        const SspNamedParm& record = model.namedParmRecords[j];
        if (d->loadingRows[j] == nullptr || record.responseCounts[i] <= 0) continue;
        const SspLoadingTerms terms{record.responsePositions[i], record.responseSlots[i],
                                    record.responseCounts[i]};
        const runderiv::FamilyValues values(record.response);
        sspWriteLoadingDerivatives(
            terms, [&](int32_t slot) { return values.at(slot); }, d->loadingRows[j] + row * a, a);
      }
    // The observation variance is the sum of the response's observed irregulars.
    const SspResponse& resp = model.responses[i];
    for (int32_t c = 0; c < resp.irregCount; ++c) {
      const int32_t item = irregIndex(model, resp.irregs[c]);
      if (!observed(model, layout, item)) continue;
      const SspIrregular& irreg = model.irregRecords[item];
      for (int32_t k = 0; k < irreg.parmCount && irreg.parms != nullptr && named > 0; ++k) {
        const int32_t j = irreg.parms[k];
        if (j < 0 || j >= named || d->varianceRows[j] == nullptr) continue;
        // Added, not assigned, since one parameter may act through several irregulars of the
        // response: contributions of 0.5 and 2.0 leave 2.5.
        d->varianceRows[j][row] +=
            runderiv::FamilyValues(model.namedParmRecords[j].irreg).at(irreg.parmSlots[k]);
      }
      const SspLayoutIrregular* placed = placedOf(layout, item);
      // An unnamed parameter is the irregular's variance itself, which enters the sum with
      // coefficient 1, hence the derivative of 1. Named parameters were handled in the loop above.
      if (placed != nullptr && placed->parm >= named && placed->parm < d->parmCount &&
          d->varianceRows[placed->parm] != nullptr)
        d->varianceRows[placed->parm][row] += 1.0;
    }
  }
}

// Only the work pointers are reset; the base pointers and the derivative values stay as they are.
// Without this, a second gradient pass would start reading where the previous one stopped.
void sspRewindObsDerivs(SspRunObservations& obs) {
  SspRunObsDerivs* d = obs.derivs;
  if (d == nullptr) return;
  for (int32_t j = 0; j < d->parmCount; ++j) {
    d->loadingRowsWork[j] = d->loadingRows[j];
    d->varianceRowsWork[j] = d->varianceRows[j];
  }
}

}  // namespace ssm
