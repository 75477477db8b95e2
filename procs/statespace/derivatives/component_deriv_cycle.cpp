// Derivatives with respect to the parameters of a cycle item (damping, period, disturbance
// covariance), in discrete time and in continuous time, and of a VARMA item (AR side, MA side,
// innovation covariance).
#include <cmath>
#include <vector>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/cycle_rotation_deriv.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/varma_covariance.h"
#include "runtime/trap_math.h"

namespace ssm {
namespace {

double valueOf(const double* value) { return value != nullptr ? *value : 0.0; }

bool hasDisturbance(const SspStateDecl& item) {
  return item.cov.elementCount > 0 && item.cov.form != kSspFormNone;
}

// The cycle's (one-dimensional) disturbance variance.
double cycleVariance(const SspStateDecl& item) {
  if (item.cov.values != nullptr) return item.cov.values[0];
  if (item.cov.symbols.count > 0 && item.cov.symbols.items[0] != nullptr)
    return valueOf(item.cov.symbols.items[0]->value);
  return 0.0;
}

// The transition derivative of the damping (rho) or the period.
void cycleTransition(SspDerivTargets& g, const SspStateDecl& item, bool damping, double rho,
                     double period) {
  const int32_t P = item.firstStateIndex;
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  const SspCycleRotationDeriv d = sspCycleRotationDerivative(
      {rho, period, item.continuousTime != 0 ? 1 : 0, g.gap, damping ? 1.0 : 0.0,
       damping ? 0.0 : 1.0});
  sspCycleDerivRows(g.transition, P, k, d);
}

// Continuous time: Q = v (rho^(2x) - 1) / (2 ln rho) and P0 = -v / (2 ln rho) on both states
// (v x and nothing when rho >= 1).
void continuousCovariance(SspDerivTargets& g, const SspStateDecl& item, bool damping, double rho) {
  if (!hasDisturbance(item)) return;
  const int32_t P = item.firstStateIndex;
  const double value = sspContinuousCycleVarianceDerivative(
      {rho, damping ? cycleVariance(item) : 0.0, g.gap, g.initial, damping ? 1.0 : 0.0,
       damping ? 0.0 : 1.0});
  sspPackedAt(g.packed, P, P) = value;
  sspPackedAt(g.packed, P + 1, P + 1) = value;
}

// Discrete time, damping: P0 = Q / (1 - rho^2) on both halves, so dP0 = 2 rho / (1 - rho^2)^2
// times the current disturbance block (the whole block for a factor, else its diagonal).
void dampingInitialCovariance(SspDerivTargets& g, const SspStateDecl& item, double rho) {
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  sspCycleStationaryDampingDerivative(g.context.disturbanceCov, item.firstStateIndex, k,
                                      item.cov.form == kSspFormFull, rho, 1.0, g.packed);
}

}  // namespace

int32_t sspCycleParmDerivative(SspDerivTargets& g) {
  const SspStateDecl& item = g.context.stateDecls[g.parm.ownerIndex];
  const double rho = valueOf(item.rhoValue);
  const double period = valueOf(item.periodValue);
  const bool damping = g.number == item.rhoElementParameter;
  const bool isPeriod = g.number == item.periodElementParameter;
  if (damping || isPeriod) {
    if (g.initial == 0 && period != 0.0) cycleTransition(g, item, damping, rho, period);
    if (g.parm.parmClass == 1 || isPeriod) return 0;
    if (item.continuousTime != 0) {
      continuousCovariance(g, item, true, rho);
    } else if (g.initial != 0) {
      dampingInitialCovariance(g, item, rho);
    }
    return 0;
  }
  if (g.parm.role != kSspRoleDisturbanceCov) return 0;
  if (item.continuousTime != 0) {
    continuousCovariance(g, item, false, rho);
    return 0;
  }
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  const int32_t P = item.firstStateIndex;
  const SspCovFormArgs args{item.cov.form,
                            item.cov.asFactor,
                            item.cov.firstElementParameter,
                            k,
                            item.cov.rank >= 1 ? item.cov.rank : k,
                            P};
  sspCovFormDerivative(item, g.context.elementValues, args, g.parm.row, g.parm.column, g.packed);
  if (g.initial == 0 || (item.rhoFixed != 0 && rho == 1.0)) return 0;
  const double scale = sspCycleStationaryScale(rho);
  for (int32_t i = P; i < P + 2 * k; ++i)
    for (int32_t j = P; j <= i; ++j) sspPackedAt(g.packed, i, j) *= scale;
  return 0;
}

int32_t sspVarmaParmDerivative(SspDerivTargets& g) {
  SspContext& c = g.context;
  SspStateDecl& item = c.stateDecls[g.parm.ownerIndex];
  if (item.varma == nullptr || c.disturbanceCov == nullptr) return 0;
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  const int32_t P = item.firstStateIndex;
  if (c.varmaWork == nullptr) return 1;
  const int32_t role = g.parm.role;
  std::vector<double> innovation;
  if (role != kSspRoleVarmaAr && role != kSspRoleVarmaMa) {
    // An innovation covariance parameter: its k x k derivative by the covariance rule.
    innovation.assign(static_cast<size_t>(k) * (k + 1) / 2, 0.0);
    const SspCovFormArgs args{item.cov.form,
                              item.cov.asFactor,
                              item.cov.firstElementParameter,
                              k,
                              item.cov.rank >= 1 ? item.cov.rank : k,
                              0};
    sspCovFormDerivative(item, c.elementValues, args, g.parm.row - P, g.parm.column - P,
                         innovation.data());
  }
  // The AR rows follow the MA part's rows when the block has one.
  const int32_t arRow = item.varma->subKind >= 5 ? P + k : P;
  const SspVarmaParmSide side = role == kSspRoleVarmaAr   ? SspVarmaParmSide::kAr
                                : role == kSspRoleVarmaMa ? SspVarmaParmSide::kMa
                                                          : SspVarmaParmSide::kInnovation;
  return sspVarmaParmBlockDerivative({*item.varma, side, g.number, c.elementValues,
                                      innovation.data(), P, k, item.width, g.initial,
                                      c.disturbanceCov, arRow + g.parm.column, c.elementDerivCov,
                                      c.elementDerivCov2, c.varmaWork, g.transition});
}

}  // namespace ssm
