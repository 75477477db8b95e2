// The active flags of a stored-model run's derivative filters.
#include "procs/statespace/stored/run_active_parms.h"

#include "procs/statespace/likelihood/derivative_rows.h"

namespace ssm {

bool sspParmVariesOverTimeB(const SspModelPart& model, int32_t j) {
  if (j < model.namedParmCount)
    return model.namedParmRecords != nullptr && model.namedParmRecords[j].active != 0;
  // Built-in parameters are numbered after the named ones: with 3 named parameters, j = 4 is
  // built-in record 1. `j` must not be negative, as only the upper end is checked.
  const int32_t k = j - model.namedParmCount;
  return model.unnamedParmRecords != nullptr && k < model.unnamedParmCount &&
         model.unnamedParmRecords[k].active != 0;
}

int32_t sspSetActiveParmsB(const SspModelPart& model, FilterModelState& state, int32_t* flags,
                           const SspActiveParmsRequest& request) {
  SspDerivativeRowsRequest rows;
  rows.adjoint = request.adjoint != 0;
  if (request.ignoreInactive == 0) {
    rows.leftOut = model.clearedParms;
    rows.leftOutCount = model.clearedParmCount;
  }
  rows.model = &model;
  // The lambda captures nothing and gets the model back through the untyped pointer, so rows.model
  // must point to an SspModelPart.
  rows.keepsRecursions = [](const void* m, int32_t j) {
    return sspParmVariesOverTimeB(*static_cast<const SspModelPart*>(m), j);
  };
  return sspMarkDerivativeRows(state, flags, rows);
}

}  // namespace ssm
