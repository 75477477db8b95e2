// The active flags of a stored-model run's derivative filters.
#include "procs/statespace/stored/run_active_parms.h"

#include "statespace/gradient_filter.h"

namespace ssm {
namespace {

// Whether parameter j's system derivatives change with time (the adjoint cannot cover them).
bool variesOverTime(const SspModelPart& model, int32_t j) {
  if (j < model.namedParmCount)
    return model.namedParmRecords != nullptr && model.namedParmRecords[j].active != 0;
  const int32_t k = j - model.namedParmCount;
  return model.unnamedParmRecords != nullptr && k < model.unnamedParmCount &&
         model.unnamedParmRecords[k].active != 0;
}

}  // namespace

int32_t sspSetActiveParmsB(const SspModelPart& model, FilterModelState& state, int32_t* flags,
                           const SspActiveParmsRequest& request) {
  const int32_t p = state.elementCount;
  if (flags == nullptr || p < 1) return 0;
  int32_t count = 0;
  if (request.adjoint == 0) {
    for (int32_t j = 0; j < p; ++j) flags[j] = 1;
    count = p;
    if (request.ignoreInactive == 0 && model.clearedParms != nullptr) {
      for (int32_t i = 0; i < model.clearedParmCount; ++i) {
        const int32_t k = model.clearedParms[i];
        if (k < 0 || k >= p || flags[k] == 0) continue;
        flags[k] = 0;
        --count;
      }
    }
    state.elementSwap = ssnElementSwap;
    return count;
  }
  for (int32_t j = 0; j < p; ++j) {
    flags[j] = variesOverTime(model, j) ? 1 : 0;
    count += flags[j];
  }
  state.elementSwap = count > 0 ? ssnElementSwap : nullptr;
  return count;
}

}  // namespace ssm
