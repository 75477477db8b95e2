// The model's preparation: set-up, levelized design, parameter list, restriction checks.
#include "procs/limdep/estimation/model_preparation.h"

#include <string>

#include "procs/limdep/frame/procedure_context.h"

namespace limdep {

// Each name is marked with its position k in the list, so the marks go stale if parameters are
// added or reordered afterwards.
void ldvMarkParameters(const ModelSetup& setup, RestrictionStore& store,
                       RestrictionActivity& activity) {
  ldvResetRestrictNames(activity);
  for (int32_t k = 0; k < setup.parameters.count; ++k)
    ldvMarkRestrictParameter(store, activity, setup.parameterAt(k)->name(), k);
}

int32_t ldvPrepareModel(ProcedureContext& context, const ModelVariableSource& variables,
                        const ModelDesignSource* designSource, ModelPreparation& out) {
  if (ldvSetUpModel(context, variables, out.setup) != 0) return 1;
  if (ldvSetUpRandom(context, out.randomExtension, out.setup, out.random, &variables) != 0)
    return 1;
  // Without a levelizer this is still success: only the set-up and random state are filled, and
  // parametersBuilt stays false to tell the two outcomes apart.
  if (designSource == nullptr || designSource->levelize == nullptr) return 0;
  if (designSource->levelize(designSource->context, context, out.setup, &out.design) != 0) return 1;
  // Needs the design that levelize has just filled; the random parameters are appended after
  // these.
  if (ldvBuildParameters(context, out.setup, out.design) != 0) return 1;
  if (ldvAppendRandomParameters(context, out.setup, out.random, out.randomFit) != 0) return 1;
  if (ldvResolveSpecificationTests(context, out.setup, out.tests) != 0) return 1;
  // Set before the restriction checks, so it stays true even when one of them makes the function
  // return 1.
  out.parametersBuilt = true;
  if (context.restrictions == nullptr) return 0;
  // The marks go into the activity that both calls below receive, so this must run first.
  ldvMarkParameters(out.setup, *context.restrictions, out.activity);
  if (ldvPrepareRestrictions(context, *context.restrictions, out.activity, out.restrictions) != 0)
    return 1;
  return ldvReportUnusedRestrictNames(context, *context.restrictions, out.activity);
}

}  // namespace limdep
