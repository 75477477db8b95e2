// The prior of every parameter record of a Bayesian run: a default by the parameter's kind,
// data-scaled normal priors for heteroscedasticity coefficients, then the PRIOR statements with
// their checks.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "procs/limdep/model/model_records.h"
#include "tidemark/host/vxquarry_abi.h"

namespace limdep {

struct ProcedureContext;

struct PriorInputs {
  const ModelSetup* setup = nullptr;
  // Per parameter record, in record order: its estimate and standard error (missing for the
  // parameters not estimated).
  std::vector<double> estimates, standardErrors;
  // The mean over the group's observations of the data column behind a heteroscedasticity
  // coefficient.
  std::function<double(const ParameterRecord&)> columnMean;
};

// The prior records, one per parameter record of `inputs.setup`, into `priors`. 0, or 1 after
// the message of a PRIOR statement that cannot be taken (the group's sampler run is skipped).
int32_t baySetDefaultPriors(ProcedureContext& context, const PriorInputs& inputs,
                            std::vector<::PriorRecord>& priors);

// The support and hyper-parameters a distribution code takes when its statement gives none.
void bayDistributionDefaults(int32_t code, ::PriorRecord& prior);

}  // namespace limdep
