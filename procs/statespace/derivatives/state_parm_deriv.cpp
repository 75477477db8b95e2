// A STATE block's parameter: the block's kind and the part of the block it is choose the rule.
#include "procs/statespace/derivatives/state_parm_deriv.h"

#include <vector>

#include "procs/statespace/derivatives/cov_form_deriv.h"
#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

SspCovFormElement formOf(const SspStateCovOption& option, int32_t order, int32_t rank) {
  return {option.form, option.asFactor, order, rank, option.values};
}

SspCycleAt cycleOf(const SspStateBlockParmView& b, const SspStateParmTerm& p) {
  return {b.first, b.seriesCount >= 1 ? b.seriesCount : 1, b.rho, b.period, b.continuousTime,
          p.gap, p.initial};
}

// A cycle's covariance element: the continuous-time variance of its series (of all series with
// the scalar form), or the discrete-time element on both halves, through its stationary start
// Sigma / (1 - rho^2) in initial mode.
void cycleCovariance(const SspStateBlockParmView& b, const SspStateParmTerm& p, int32_t m,
                     double* out) {
  if (b.continuousTime != 0) {
    const int32_t series = b.cov.form == kSspFormIdentity ? -1 : p.row - b.first;
    sspContinuousCycleCovDerivative(cycleOf(b, p), series, 0.0, 1.0, b.variances, out);
    return;
  }
  sspDiscreteCycleCovElementDerivative(formOf(b.cov, m, b.cov.rank), {b.first, b.copyCount, m},
                                       p.row - b.first, p.column - b.first, b.rho, p.initial,
                                       out);
}

// A VARMA block's coefficient or innovation covariance element: the block's derivatives at its
// current matrices; an innovation element by its k x k unit derivative.
int32_t varmaParameter(const SspStateBlockParmView& b, const SspStateParmTerm& p,
                       SspDerivRowWriter& transition, double* out) {
  if (b.varma == nullptr || b.disturbanceCov == nullptr) return 0;
  if (b.varmaWork == nullptr) return 1;
  const int32_t k = b.seriesCount >= 1 ? b.seriesCount : 1;
  std::vector<double> innovation;
  SspVarmaParmSide side = SspVarmaParmSide::kInnovation;
  switch (p.part) {
    case SspStateParmPart::kVarmaAr:
      side = SspVarmaParmSide::kAr;
      break;
    case SspStateParmPart::kVarmaMa:
      side = SspVarmaParmSide::kMa;
      break;
    case SspStateParmPart::kDisturbance:
      innovation.assign(static_cast<size_t>(k) * (k + 1) / 2, 0.0);
      sspCovFormElementOnCopies(formOf(b.cov, k, b.cov.rank), {0, 1, k}, p.row - b.first,
                                p.column - b.first, 1.0, innovation.data());
      break;
    default:
      return 0;
  }
  // The state a diagonal AR side's coefficient acts on: the coefficient's series among the AR
  // states, which follow the MA part's shift rows when the block has one.
  const int32_t arState = (b.varma->subKind >= 5 ? b.first + k : b.first) + p.column;
  return sspVarmaParmBlockDerivative({*b.varma, side, p.number, b.parmValues, innovation.data(),
                                      b.first, k, b.width, p.initial, b.disturbanceCov, arState,
                                      b.covDeriv, out, b.varmaWork, transition});
}

// Whether parameter `number` is among the `count` parameters from `first`.
bool among(int32_t number, int32_t first, int32_t count) {
  return count > 0 && number >= first && number < first + count;
}

}  // namespace

SspStateParmPart sspStateParmPartOf(const SspStateParmRecord& p) {
  switch (p.kind) {
    case kSspStateCycle:
      if (p.number == p.damping) return SspStateParmPart::kDamping;
      if (p.number == p.period) return SspStateParmPart::kPeriod;
      return p.role == kSspRoleDisturbanceCov ? SspStateParmPart::kDisturbance
                                              : SspStateParmPart::kNone;
    case kSspStateVarma:
      if (p.role == kSspRoleVarmaAr) return SspStateParmPart::kVarmaAr;
      if (p.role == kSspRoleVarmaMa) return SspStateParmPart::kVarmaMa;
      return SspStateParmPart::kDisturbance;  // an innovation covariance element
    case kSspStateWhiteNoise:
    case kSspStateRandomWalk:
    case kSspStateLocalLinear:
    case kSspStateSeason:
      if (among(p.number, p.covFirst, p.covCount)) return SspStateParmPart::kDisturbance;
      if (p.kind == kSspStateLocalLinear && among(p.number, p.slopeFirst, p.slopeCount))
        return SspStateParmPart::kSlopeDisturbance;
      return SspStateParmPart::kNone;
    default:  // a general block
      if (p.role == kSspRoleTransition) return SspStateParmPart::kTransition;
      if (p.role == kSspRoleDisturbanceCov) return SspStateParmPart::kDisturbance;
      if (p.role == kSspRoleInitialCov) return SspStateParmPart::kInitial;
      return SspStateParmPart::kNone;
  }
}

int32_t sspStateBlockParmDerivative(const SspStateBlockParmView& b, const SspStateParmTerm& p,
                                    SspDerivRowWriter& transition, double* out) {
  if (b.first < 0) return 0;
  if (b.kind == kSspStateVarma) return varmaParameter(b, p, transition, out);
  const int32_t m = sspCovBlockOrder(b.kind, b.width, b.seriesCount);
  switch (p.part) {
    case SspStateParmPart::kTransition:
      // Every diagonal entry of the scalar form, else the one entry.
      if (p.initial == 0)
        sspGeneralTransitionCoefRows(transition, b.scalarTransition, b.first, b.width, p.row,
                                     p.column);
      return 0;
    case SspStateParmPart::kDamping:
    case SspStateParmPart::kPeriod:
      sspCycleDampingPeriodDerivative(
          {cycleOf(b, p), p.part == SspStateParmPart::kDamping, b.dampingCovariance,
           b.cov.form == kSspFormFull, b.disturbanceCov, b.variances},
          transition, out);
      return 0;
    case SspStateParmPart::kInitial: {
      if (p.initial == 0) return 0;
      // The initial covariance of a block with A1 columns covers only its non-diffuse part.
      const SspCovOptionOrder shape =
          sspCovOptionOrder(m, b.a1Count, b.cov1.rank, b.cov1.order, true);
      sspCovFormElementOnCopies(formOf(b.cov1, shape.order, shape.rank),
                                {b.first, b.copyCount, shape.order}, p.row - b.first,
                                p.column - b.first, 1.0, out);
      return 0;
    }
    case SspStateParmPart::kDisturbance:
    case SspStateParmPart::kSlopeDisturbance: {
      if (b.kind == kSspStateCycle) {
        cycleCovariance(b, p, m, out);
        return 0;
      }
      // Of the other kinds only white noise starts from its disturbance covariance; the others
      // start diffuse.
      if (p.initial != 0 && b.kind != kSspStateWhiteNoise) return 0;
      const bool slope = p.part == SspStateParmPart::kSlopeDisturbance;
      const SspStateCovOption& option = slope ? b.slopeCov : b.cov;
      // The slope states of a local linear block follow its level states, one copy.
      const SspCovCopies copies = slope ? SspCovCopies{b.first + m, 1, m}
                                        : SspCovCopies{b.first, b.copyCount, m};
      sspCovFormElementOnCopies(formOf(option, m, option.rank), copies, p.row - copies.first,
                                p.column - copies.first, 1.0, out);
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace ssm
