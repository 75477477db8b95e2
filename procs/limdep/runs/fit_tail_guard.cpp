// The tail-guard warning of a fit whose probabilities at the estimates fall below LIMITLOG=.
//
// Below the guard e the term -log P is replaced by its tangent at e, 1 - log e - P / e, which
// stays below 1 - log e however small P becomes. A search can then settle where the
// probabilities of some observations vanish (in a selection model with a discrete outcome, a
// correlation run onto its bound -1 or 1 makes the joint probability of the observations whose
// two margins add to less than 1 tend to 0), and report as a maximum a point whose log
// likelihood is in truth far lower, or minus infinity.
#include "procs/limdep/runs/fit_tail_guard.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "procs/limdep/frame/message_numbers.h"
#include "procs/limdep/frame/procedure_context.h"
#include "procs/limdep/frame/procedure_messages.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace limdep {
namespace {

std::string shortNumber(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

bool objectiveAt(LdvLikelihoodContext& likelihood, int32_t (*kernel)(LdvKernelCall&),
                 double* objective) {
  LdvKernelCall call{&likelihood};
  if (kernel(call) != 0 || !std::isfinite(call.objective)) return false;
  *objective = call.objective;
  return true;
}

}  // namespace

void ldvWarnIfTailGuarded(ProcedureContext& context, LdvLikelihoodContext& likelihood,
                          int32_t (*kernel)(LdvKernelCall&)) {
  if (kernel == nullptr) return;
  const double kept[3] = {likelihood.tailGuard[0], likelihood.tailGuard[1],
                          likelihood.tailGuard[2]};
  double guarded = 0, unguarded = 0;
  const bool evaluated = objectiveAt(likelihood, kernel, &guarded);
  ldvSetTailGuard(DBL_MIN, likelihood.tailGuard);
  const bool evaluatedWithout = evaluated && objectiveAt(likelihood, kernel, &unguarded);
  for (int32_t i = 0; i < 3; ++i) likelihood.tailGuard[i] = kept[i];
  if (!evaluatedWithout || !(unguarded - guarded > 1e-6 * (1 + std::fabs(guarded)))) return;
  ldvMessage(context, kProcWarning, kLdvMessageSet, kMsgTailGuarded,
             {shortNumber(kept[0]), shortNumber(-guarded), shortNumber(-unguarded)});
}

}  // namespace limdep
