// Work arrays and adjoint terms of the stored-model objective record.
#include "procs/statespace/stored/run_objective_setup.h"

#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/likelihood/smoothed_scores.h"
#include "procs/statespace/model/run_observations.h"
#include "procs/statespace/stored/run_obs_derivs.h"
#include "runtime/pool_array.h"
#include "statespace/filter_records.h"

namespace ssm {
namespace {

// Readies the objective record from what the run model already holds. sspPrepareRunObjectiveB
// takes the work arrays from the pool, borrows the observation-variance rows if the record has
// none, and only then classifies the parameters through sspRunParmTermsB, which reads those rows.
// The classification also reads the derivative targets, fit data and spacings, so these must be in
// the record before either call. sspRunObjectiveSettingsB is independent of both and only
// translates option positions into settings.
int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

// An IRREG variance whose item is not carried as a state: it enters the observation noise only.
bool noiseOnly(const SspRunModel& run, const SspRunObjective& o, int32_t j) {
  const SspModelPart& model = run.model;
  // Unnamed parameters are numbered after the named ones: with 3 named, j = 5 is unnamed record 2,
  // while j = 2 gives -1 and is never noise only.
  const int32_t i = j - model.namedParmCount;
  if (i < 0 || model.unnamedParmRecords == nullptr || i >= model.unnamedParmCount) return false;
  const SspBuiltinParm& parm = model.unnamedParmRecords[i];
  if (parm.place.ownerKind != kSspOwnerIrreg) return false;
  const SspRunDerivTargets* t = o.targets;
  // Without targets, without the state map or with an owner outside it, the item counts as not
  // carried, so its variance is treated as noise only.
  const bool carried = t != nullptr && t->irregularState != nullptr && parm.place.owner >= 0 &&
                       parm.place.owner < t->irregularCount &&
                       t->irregularState[parm.place.owner] >= 0;
  return !carried;
}

// Entry 0 has no previous time point and is left out, so spacings 9, 1, 1 count as constant and 0,
// 1, 1, 2 as varying. Fewer than three time points never vary.
bool spacingsVary(const SspRunObjective& o, int32_t timeCount) {
  if (o.spacings == nullptr) return false;
  for (int32_t t = 2; t < timeCount; ++t)
    if (o.spacings[t] != o.spacings[1]) return true;
  return false;
}

// Positions in the run model's copy of the procedure's options.
enum RunOption : int32_t {
  kOptionEngineOff = 1,
  kOptionTechnique = 5,
  kOptionMaxIter = 6,
  kOptionMultiStart = 7,
  kOptionStartCount = 9,
  kOptionAdjoint = 14,
  kOptionGradCheck = 18,
};

}  // namespace

void sspRunObjectiveSettingsB(const SspRunModel& run, SspRunObjective& o) {
  // The options must reach position 18, the highest one read here.
  const int32_t* options = run.procOptions;
  o.optimizerChoice = options[kOptionEngineOff] != 0 ? 1 : 0;
  o.technique = options[kOptionTechnique];
  o.maxIter = options[kOptionMaxIter];
  o.extOption7000 = options[kOptionMultiStart] != 0 ? 1 : 0;
  o.extOption7020 = options[kOptionStartCount] != 0 ? 1 : 0;
  o.gradCheck = options[kOptionGradCheck] != 0 ? 1 : 0;
  o.useAdjoint = options[kOptionAdjoint] != 0 && run.adjointDisabled == 0 ? 1 : 0;
  o.storedOptions = run.hasOptimizerOptions != 0 ? run.optimizerOptions : nullptr;
  o.journal = run.journal;
}

void sspRunParmTermsB(const SspRunModel& run, const SspRunObjective& o,
                      SspAdjointParmTerms* terms) {
  const int32_t n = run.model.parmCount;
  // With no fit data at all the time count is 0, so no parameter is marked as entering the
  // loadings or as depending on the spacing.
  const FilterData* data = o.fitData != nullptr ? o.fitData : run.model.filterData;
  const FilterObsData* obs = data != nullptr ? data->observations : nullptr;
  const int32_t timeCount = data != nullptr && data->layout != nullptr ? data->layout->n : 0;
  const bool perStep = spacingsVary(o, timeCount);
  for (int32_t j = 0; j < n; ++j) {
    SspAdjointParmTerms& t = terms[j];
    t = SspAdjointParmTerms{};
    t.entersNoise = o.noiseDerivatives != nullptr && o.noiseDerivatives[j] != nullptr ? 1 : 0;
    t.entersLoading = obs != nullptr && obs->derivativeRows != nullptr &&
                              j < obs->derivativeItemCount && obs->derivativeRows[j] != nullptr
                          ? 1
                          : 0;
    // A noise-only variance drops out of both covariances and of per-step tracing. entersNoise is
    // decided separately, so such a parameter can carry both noise flags.
    const bool noise = noiseOnly(run, o, j);
    t.irregularNoise = noise ? 1 : 0;
    t.entersDisturbance = noise ? 0 : 1;
    t.entersInitial = noise ? 0 : 1;
    t.spacingDependent = perStep && !noise ? 1 : 0;
  }
}

int32_t sspPrepareRunObjectiveB(SspRunModel& run, SspRunObjective& o, HostPool* pool, int32_t m,
                                SspAdjointParmTerms* terms) {
  const int32_t n = run.model.parmCount;
  const int64_t packed = packedSize(m > 0 ? m : 0);
  const int64_t parms = n > 0 ? n : 0;
  // The extra element keeps a request above zero when m or n is 0. For m = 3 the packed size is 6,
  // so this array has 7 doubles, inverseWork 19 and stepWork 16.
  o.disturbanceAdjoint = rtPoolArray<double>(pool, packed + 1);
  o.initialAdjoint = rtPoolArray<double>(pool, packed + 1);
  o.disturbanceInverse = rtPoolArray<double>(pool, packed + 1);
  o.inverseWork = rtPoolArray<double>(pool, int64_t{m} * (m + 3) + 1);
  // r r' and r r' - N, then a vector of m for the loading scores.
  o.stepWork = rtPoolArray<double>(pool, 2 * packed + m + 1);
  o.scores = rtPoolArray<double>(pool, parms + 1);
  o.finalGradient = rtPoolArray<double>(pool, parms + 1);
  o.parmHessian = rtPoolArray<double>(pool, packedSize(parms) + 1);
  bool ok = o.disturbanceAdjoint != nullptr && o.initialAdjoint != nullptr &&
            o.disturbanceInverse != nullptr && o.inverseWork != nullptr && o.stepWork != nullptr &&
            o.scores != nullptr && o.finalGradient != nullptr && o.parmHessian != nullptr;
  for (SspGradCheckStore& store : o.checks) {
    store.count = 0;
    store.values = rtPoolArray<double>(pool, 2 * parms + 1);
    store.indexes = rtPoolArray<int32_t>(pool, parms + 1);
    ok = ok && store.values != nullptr && store.indexes != nullptr;
  }
  // Leaving here keeps noiseDerivatives, the noise floor and parmTerms as the caller had them.
  if (!ok) return -1;
  // The base rows of the observation-variance derivatives (the filter moves its own copies).
  if (o.noiseDerivatives == nullptr && run.observations != nullptr &&
      run.observations->derivs != nullptr && run.observations->derivs->parmCount == n)
    o.noiseDerivatives = run.observations->derivs->varianceRows;
  o.loadingNoiseFloor = sspLoadingNoiseFloor(sspGroupResponseVariance(run));
  // The record keeps the caller's pointer, so the array must outlive its use. Null leaves
  // parmTerms unchanged.
  if (terms != nullptr) {
    sspRunParmTermsB(run, o, terms);
    o.parmTerms = terms;
  }
  return 0;
}

}  // namespace ssm
