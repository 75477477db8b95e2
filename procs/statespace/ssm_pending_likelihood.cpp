#include "procs/statespace/ssm_pending_likelihood.h"

#include "procs/statespace/ssm_objective.h"

namespace ssm {

// placeholder: replaced at merge
int32_t sspObjectiveAdjoint(SspContext& context, double* f, double* g) {
  return sspObjectiveGrad(context, f, g);
}

}  // namespace ssm
