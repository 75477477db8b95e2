// Routines of the estimation round that other parts of the procedure provide: the filter
// binding, the likelihood and its objective callbacks, the system at a time point . Declared here so that the run path builds before they arrive.
#pragma once

#include <cstdint>

#include "procs/statespace/ssm_context.h"
#include "tidemark/host/optimizer_abi.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspEngineSetup(SspContext& context);
// placeholder: replaced at merge
int32_t sspEvalAtFixedParms(SspContext& context, double* value);
// placeholder: replaced at merge
int32_t sspPrepareLikelihood(SspContext& context, int32_t outputPass);
// placeholder: replaced at merge
int32_t sspOptValue(OptimizerObject* optimizer);
// placeholder: replaced at merge
int32_t sspOptValueGrad(OptimizerObject* optimizer);
// placeholder: replaced at merge
int32_t sspOptCallback(void* context, const double* x, double* f, double* g);

}  // namespace ssm
