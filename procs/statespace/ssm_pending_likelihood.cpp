// Stand-ins for routines built alongside the filter binding (see ssm_pending_likelihood.h).
#include "procs/statespace/ssm_pending_likelihood.h"

namespace ssm {

// placeholder: replaced at merge
// A model whose every matrix entry is a fixed value is complete after assembly: nothing to do.
int32_t sspSystemAtTime(SspContext&, int32_t, double, int32_t, int32_t) { return 0; }

// placeholder: replaced at merge
int32_t sspComponentParmDerivative(int32_t, SspContext&, int32_t, double, int32_t) { return 1; }

// placeholder: replaced at merge
int32_t sspParmDerivative(int32_t, SspContext&, int32_t, double, int32_t) { return 1; }

// placeholder: replaced at merge
int32_t sspObjectiveAdjoint(SspContext&, double*, double*) { return 1; }

// placeholder: replaced at merge
void sspArmaGradientChain(SspContext&, double*) {}

}  // namespace ssm
