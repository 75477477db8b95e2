// Derivatives with respect to the parameters of a STATE item: the covariance rule shared by
// every kind (a factor element of L L', the scalar of a multiple of the identity, one diagonal
// variance), the transition coefficients of a general item, and the dispatch by kind.
#include <cstdint>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

bool owns(const SspCovarianceSpec& spec, int32_t parm) {
  return spec.freeElements > 0 && parm >= spec.firstElementParameter &&
         parm < spec.firstElementParameter + spec.freeElements;
}

SspCovFormArgs formArgs(const SspCovarianceSpec& spec, int32_t order, int32_t rank, int32_t base) {
  return {spec.form, spec.asFactor, spec.firstElementParameter, order, rank, base};
}

// The disturbance covariance option (COV, or SLOPECOV for the slope states of a local linear
// item) that holds the parameter; false when none does.
bool disturbanceArgs(const SspStateDecl& item, int32_t parm, int32_t base, SspCovFormArgs* args) {
  const int32_t m = sspCovBlockOrder(item.kind, item.width, item.seriesCount);
  if (owns(item.cov, parm)) {
    *args = formArgs(item.cov, m, item.cov.rank >= 1 ? item.cov.rank : m, base);
    return true;
  }
  if (item.kind == kSspStateLocalLinear && owns(item.slopeCov, parm)) {
    *args = formArgs(item.slopeCov, m, item.slopeCov.rank >= 1 ? item.slopeCov.rank : m, base + m);
    return true;
  }
  return false;
}

int32_t applyRule(SspDerivTargets& g, const SspStateDecl& item, const SspCovFormArgs& args) {
  sspCovFormDerivative(item, g.context.model.elementValues, args, g.parm.row, g.parm.column,
                       g.packed);
  return 0;
}

int32_t generalDerivative(SspDerivTargets& g, const SspStateDecl& item, int32_t P) {
  const int32_t m = item.width;
  switch (g.parm.role) {
    case kSspRoleTransition:
      if (g.initial != 0) return 0;
      sspGeneralTransitionCoefRows(g.transition, item.tForm == kSspFormIdentity, P, m, g.parm.row,
                                   g.parm.column);
      return 0;
    case kSspRoleDisturbanceCov:
    case kSspRoleInitialCov: {
      const bool initial = g.parm.role == kSspRoleInitialCov;
      if ((g.initial != 0) != initial) return 0;
      // The initial covariance of a block with diffuse columns covers only its non-diffuse part.
      const SspCovarianceSpec& spec = initial ? item.cov1 : item.cov;
      const SspCovOptionOrder shape =
          sspCovOptionOrder(m, item.a1Count, spec.rank, spec.order, initial);
      return applyRule(g, item, formArgs(spec, shape.order, shape.rank, P));
    }
    default:
      return 0;
  }
}

}  // namespace

int32_t sspCovFormDerivative(const SspStateDecl& item, const double* values,
                             const SspCovFormArgs& args, int32_t row, int32_t column,
                             double* packed) {
  const SspCovCopies copies{
      args.base,
      sspCovarianceCopyCount(item.kind, item.harmonicCount, item.harmonics, item.seasonLength),
      args.order};
  const SspCovFormElement form{args.form, args.asFactor != 0, args.order, args.rank,
                               values != nullptr ? values + args.firstParm : nullptr};
  sspCovFormElementOnCopies(form, copies, row - copies.first, column - copies.first, 1.0, packed);
  return copies.count;
}

int32_t sspStateParmDerivative(SspDerivTargets& g) {
  SspContext& c = g.context;
  if (g.parm.ownerIndex < 0 || g.parm.ownerIndex >= c.decls.stateDeclCount ||
      c.decls.stateDecls == nullptr)
    return 0;
  const SspStateDecl& item = c.decls.stateDecls[g.parm.ownerIndex];
  const int32_t P = item.firstStateIndex;
  if (P < 0) return 0;
  SspCovFormArgs args{};
  switch (item.kind) {
    case kSspStateGeneral:
      return generalDerivative(g, item, P);
    case kSspStateCycle:
      return sspCycleParmDerivative(g);
    case kSspStateVarma:
      return sspVarmaParmDerivative(g);
    case kSspStateWhiteNoise:
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateSeason:
      // Only a white noise's initial covariance is its disturbance covariance; the others
      // start diffuse.
      if (g.initial != 0 && item.kind != kSspStateWhiteNoise) return 0;
      if (!disturbanceArgs(item, g.number, P, &args)) return 0;
      return applyRule(g, item, args);
    default:
      return 0;
  }
}

}  // namespace ssm
