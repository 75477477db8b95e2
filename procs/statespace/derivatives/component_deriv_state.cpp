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

bool owns(const SspCovarianceSpec& spec, int32_t parm) {
  return spec.freeElements > 0 && parm >= spec.firstElementParameter &&
         parm < spec.firstElementParameter + spec.freeElements;
}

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

// The part of the item that component parameter `number` is: a general item's by its role, a
// cycle's damping and period by their numbers, the other kinds' by the option that holds it
// (COV, or SLOPECOV for the slope states of a local linear item).
SspStateParmPart partOf(const SspStateDecl& item, const SspElementParm& parm, int32_t number) {
  switch (item.kind) {
    case kSspStateGeneral:
      if (parm.role == kSspRoleTransition) return SspStateParmPart::kTransition;
      if (parm.role == kSspRoleDisturbanceCov) return SspStateParmPart::kDisturbance;
      if (parm.role == kSspRoleInitialCov) return SspStateParmPart::kInitial;
      return SspStateParmPart::kNone;
    case kSspStateCycle:
      if (number == item.rhoElementParameter) return SspStateParmPart::kDamping;
      if (number == item.periodElementParameter) return SspStateParmPart::kPeriod;
      return parm.role == kSspRoleDisturbanceCov ? SspStateParmPart::kDisturbance
                                                 : SspStateParmPart::kNone;
    case kSspStateVarma:
      if (parm.role == kSspRoleVarmaAr) return SspStateParmPart::kVarmaAr;
      if (parm.role == kSspRoleVarmaMa) return SspStateParmPart::kVarmaMa;
      return SspStateParmPart::kDisturbance;  // an innovation covariance element
    case kSspStateWhiteNoise:
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateSeason:
      if (owns(item.cov, number)) return SspStateParmPart::kDisturbance;
      if (item.kind == kSspStateLocalLinear && owns(item.slopeCov, number))
        return SspStateParmPart::kSlopeDisturbance;
      return SspStateParmPart::kNone;
    default:
      return SspStateParmPart::kNone;
  }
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
  const SspStateParmPart part = partOf(item, g.parm, g.number);
  return sspStateBlockParmDerivative(viewOf(item, g.parm, c.model),
                                     {part, g.parm.row, g.parm.column, g.number, g.initial, g.gap},
                                     g.transition, g.packed);
}

}  // namespace ssm
