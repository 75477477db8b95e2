// Failing stand-ins for the routines of ssm_pending_runpath.h: each reports a failure and
// writes nothing.
#include "procs/statespace/ssm_pending_runpath.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspEngineSetup(SspContext&) { return 1; }
// placeholder: replaced at merge
int32_t sspEvalAtFixedParms(SspContext&, double*) { return 1; }
// placeholder: replaced at merge
int32_t sspPrepareLikelihood(SspContext&, int32_t) { return 1; }
// placeholder: replaced at merge
int32_t sspOptValue(OptimizerObject*) { return 1; }
// placeholder: replaced at merge
int32_t sspOptValueGrad(OptimizerObject*) { return 1; }
// placeholder: replaced at merge
int32_t sspOptCallback(void*, const double*, double*, double*) { return 1; }

}  // namespace ssm
