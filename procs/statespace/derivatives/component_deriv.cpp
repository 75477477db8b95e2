// The entry points of the component-parameter derivatives: the targets are cleared, the
// parameter's owner kind chooses the rule (STATE item, TREND item, the variance of one state,
// a free transition entry), and the rows of the states that carry a response's signal follow.
#include "procs/statespace/derivatives/component_deriv.h"

#include <algorithm>

#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/entry_parm_deriv.h"
#include "procs/statespace/model/system_assembly.h"

namespace ssm {

namespace {

int64_t packedSize(int64_t n) { return n * (n + 1) / 2; }

int32_t dispatch(SspDerivTargets& targets) {
  const SspElementParm& parm = targets.parm;
  switch (parm.ownerKind) {
    case kSspOwnerState:
      return sspStateParmDerivative(targets);
    case kSspOwnerTrend:
      return sspTrendParmDerivative(targets);
    case kSspOwnerIrreg:
      sspCarriedIrregularDerivative(parm.row, targets.context.model.stateDim, targets.packed);
      return 0;
    case kSspOwnerDeplag:
      sspLagCoefficientDerivative(parm.row, parm.column, targets.initial, targets.transition);
      return 0;
    default:
      return 0;
  }
}

// Clears the requested packed matrix, dT and the state-by-regression derivative, then fills.
int32_t derive(SspContext& context, int32_t parm, int32_t initial, double gap,
               SspDerivRowWriter& writer) {
  writer.clear();
  if (parm < 0 || parm >= context.model.elementParmCount || context.model.elementParms == nullptr)
    return 0;
  double* packed = initial != 0 ? context.model.elementDerivCov2 : context.model.elementDerivCov;
  if (packed == nullptr) return 0;
  std::fill_n(packed, packedSize(context.model.stateDim), 0.0);
  if (context.model.elementDerivLoading != nullptr)
    std::fill_n(context.model.elementDerivLoading,
                int64_t{context.model.stateDim} * context.model.augDim, 0.0);
  SspDerivTargets targets{
      context, context.model.elementParms[parm], parm, initial != 0 ? 1 : 0, gap, packed, writer};
  const int32_t status = dispatch(targets);
  if (status != 0) return status;
  return writer.refused() ? kSspCompDerivNoRoom : 0;
}

SspDerivRowWriter writerOf(const SspAssembledModel& model) {
  return SspDerivRowWriter(model.elementDerivTransition, model.transNonzeroCount);
}

}  // namespace

int32_t sspComponentDerivative(SspContext& context, int32_t parm, int32_t initial, double gap) {
  SspDerivRowWriter writer = writerOf(context.model);
  return derive(context, parm, initial, gap, writer);
}

int32_t sspComponentParmDerivative(SspContext& context, int32_t parm, int32_t initial, double gap,
                                   int32_t t) {
  SspDerivRowWriter writer = writerOf(context.model);
  const int32_t status = derive(context, parm, initial, gap, writer);
  if (status != 0 || initial != 0 || context.model.elementDerivCov == nullptr) return status;
  sspCarriedRowDerivatives(context, context.model.elementParms[parm], t, writer);
  return writer.refused() ? kSspCompDerivNoRoom : 0;
}

}  // namespace ssm
