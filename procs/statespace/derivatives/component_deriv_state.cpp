// Derivatives with respect to the parameters of a STATE item: the item's records as the view of
// the rule both run paths share (state_parm_deriv: a general item's transition coefficients,
// the covariance options of every kind, a cycle's damping, period and covariances, a VARMA
// item's AR side, MA side and innovation covariance).
#include <cstdint>

#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/state_parm_deriv.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

double valueOf(const double* value) { return value != nullptr ? *value : 0.0; }

// A free option's current values are those of its parameters, from its first (an option
// without free elements has no parameters to differentiate by).
SspStateCovOption optionOf(const SspCovarianceSpec& spec, const double* values) {
  return {spec.form, spec.asFactor != 0, spec.rank, spec.order,
          values != nullptr && spec.freeElements > 0 ? values + spec.firstElementParameter
                                                     : nullptr};
}

// The disturbance variance of series i of a cycle: one value for the scalar form.
double cycleVariance(const void* source, int32_t i) {
  const SspCovarianceSpec& cov = static_cast<const SspStateDecl*>(source)->cov;
  const int32_t at = cov.form == kSspFormIdentity ? 0 : i;
  if (cov.values != nullptr) return cov.values[at];
  if (at < cov.symbols.count && cov.symbols.items[at] != nullptr)
    return valueOf(cov.symbols.items[at]->value);
  return 0.0;
}

SspCycleVariances variancesOf(const SspStateDecl& item) {
  const bool disturbance = item.cov.elementCount > 0 && item.cov.form != kSspFormNone;
  return disturbance ? SspCycleVariances{cycleVariance, &item}
                     : SspCycleVariances{nullptr, nullptr};
}

SspStateBlockParmView viewOf(const SspStateDecl& item, const SspElementParm& parm,
                             SspAssembledModel& model) {
  const double* values = model.elementValues;
  return {item.kind,
          item.firstStateIndex,
          item.width,
          item.seriesCount,
          item.a1Count,
          sspCovarianceCopyCount(item.kind, item.harmonicCount, item.harmonics, item.seasonLength),
          item.tForm == kSspFormIdentity,
          optionOf(item.cov, values),
          optionOf(item.slopeCov, values),
          optionOf(item.cov1, values),
          valueOf(item.rhoValue),
          valueOf(item.periodValue),
          item.continuousTime,
          variancesOf(item),
          model.disturbanceCov,
          parm.parmClass != 1,
          item.varma,
          values,
          model.varmaWork,
          model.elementDerivCov};
}

}  // namespace

int32_t sspStateParmDerivative(SspDerivTargets& g) {
  SspContext& c = g.context;
  if (g.parm.ownerIndex < 0 || g.parm.ownerIndex >= c.decls.stateDeclCount ||
      c.decls.stateDecls == nullptr)
    return 0;
  const SspStateDecl& item = c.decls.stateDecls[g.parm.ownerIndex];
  if (item.firstStateIndex < 0) return 0;
  const SspStateParmPart part =
      sspStateParmPartOf({item.kind, g.parm.role, g.number, item.rhoElementParameter,
                          item.periodElementParameter, item.cov.firstElementParameter,
                          item.cov.freeElements, item.slopeCov.firstElementParameter,
                          item.slopeCov.freeElements});
  return sspStateBlockParmDerivative(viewOf(item, g.parm, c.model),
                                     {part, g.parm.row, g.parm.column, g.number, g.initial, g.gap},
                                     g.transition, g.packed);
}

}  // namespace ssm
