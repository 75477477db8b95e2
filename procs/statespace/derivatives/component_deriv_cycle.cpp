// Derivatives with respect to the parameters of a cycle item (damping, period, disturbance
// covariance), in discrete time and in continuous time, and of a VARMA item (AR side, MA side,
// innovation covariance).
#include <vector>

#include "procs/statespace/derivatives/component_deriv.h"
#include "procs/statespace/derivatives/component_deriv_parts.h"
#include "procs/statespace/derivatives/cycle_parm_deriv.h"
#include "procs/statespace/derivatives/varma_block_deriv.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/statements/component_records.h"

namespace ssm {
namespace {

double valueOf(const double* value) { return value != nullptr ? *value : 0.0; }

// Both tests are needed: an option with a form but no elements has no variance to read, and
// neither does form none.
bool hasDisturbance(const SspStateDecl& item) {
  return item.cov.elementCount > 0 && item.cov.form != kSspFormNone;
}

// The disturbance variance of series i of the cycle: one value for the scalar form.
double cycleVariance(const void* source, int32_t i) {
  const SspCovarianceSpec& cov = static_cast<const SspStateDecl*>(source)->cov;
  // With the scalar form every series reads entry 0, so series 2 of a three-series cycle still
  // gets values[0]; the other forms read entry i.
  const int32_t at = cov.form == kSspFormIdentity ? 0 : i;
  // The option's own value list wins over its symbols. An index past the symbol list, or a null
  // symbol, counts as a variance of 0.
  if (cov.values != nullptr) return cov.values[at];
  if (at < cov.symbols.count && cov.symbols.items[at] != nullptr)
    return valueOf(cov.symbols.items[at]->value);
  return 0.0;
}

// The returned source keeps a pointer to the item, so it may be used only while the item lives. A
// null function tells sspContinuousCycleCovDerivative to add nothing.
SspCycleVariances variancesOf(const SspStateDecl& item) {
  return hasDisturbance(item) ? SspCycleVariances{cycleVariance, &item}
                              : SspCycleVariances{nullptr, nullptr};
}

}  // namespace

// The parameter is matched first by number (damping, period) and only then by role. The owner
// index is used unchecked here, so it must already name an existing STATE item.
int32_t sspCycleParmDerivative(SspDerivTargets& g) {
  const SspStateDecl& item = g.context.decls.stateDecls[g.parm.ownerIndex];
  const double rho = valueOf(item.rhoValue);
  const SspCycleAt cycle{item.firstStateIndex,
                         item.seriesCount >= 1 ? item.seriesCount : 1,
                         rho,
                         valueOf(item.periodValue),
                         item.continuousTime,
                         g.gap,
                         g.initial};
  const bool damping = g.number == item.rhoElementParameter;
  if (damping || g.number == item.periodElementParameter) {
    // Class 1 parameters get only the rows of dT; for the others a damping also adds its
    // covariance terms.
    sspCycleDampingPeriodDerivative(
        {cycle, damping, g.parm.parmClass != 1, item.cov.form == kSspFormFull,
         g.context.model.disturbanceCov, variancesOf(item)},
        g.transition, g.packed);
    return 0;
  }
  // Any other role leaves the targets as the caller cleared them, which means a zero derivative.
  if (g.parm.role != kSspRoleDisturbanceCov) return 0;
  if (item.continuousTime != 0) {
    // The scalar form's one variance drives every series, hence -1. Otherwise the row gives the
    // series: with first state 4, row 5 is series 1.
    const int32_t series =
        item.cov.form == kSspFormIdentity ? -1 : g.parm.row - item.firstStateIndex;
    sspContinuousCycleCovDerivative(cycle, series, 0.0, 1.0, variancesOf(item), g.packed);
    return 0;
  }
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  const int32_t P = item.firstStateIndex;
  const double* values = g.context.model.elementValues;
  // Row and column become relative to the block, and the values start at the option's own first
  // parameter. With P = 4 and k = 2, a parameter at (5, 4) is element (1, 0), which a second copy
  // repeats at (7, 6).
  sspDiscreteCycleCovElementDerivative(
      {item.cov.form, item.cov.asFactor != 0, k, item.cov.rank >= 1 ? item.cov.rank : k,
       values != nullptr ? values + item.cov.firstElementParameter : nullptr},
      {P, sspCovarianceCopyCount(item.kind, item.harmonicCount, item.harmonics, item.seasonLength),
       k},
      g.parm.row - P, g.parm.column - P, rho, g.initial, g.packed);
  return 0;
}

int32_t sspVarmaParmDerivative(SspDerivTargets& g) {
  SspContext& c = g.context;
  SspStateDecl& item = c.decls.stateDecls[g.parm.ownerIndex];
  if (item.varma == nullptr || c.model.disturbanceCov == nullptr) return 0;
  const int32_t k = item.seriesCount >= 1 ? item.seriesCount : 1;
  const int32_t P = item.firstStateIndex;
  // Without work space the call fails with a nonzero status, which also stops the caller before
  // the carried rows; a missing VARMA record above just yields zero derivatives.
  if (c.model.varmaWork == nullptr) return 1;
  const int32_t role = g.parm.role;
  std::vector<double> innovation;
  // For an AR or MA parameter the vector stays empty, so its data pointer must not be read on
  // those sides.
  if (role != kSspRoleVarmaAr && role != kSspRoleVarmaMa) {
    // An innovation covariance parameter: its k x k derivative by the covariance rule.
    innovation.assign(static_cast<size_t>(k) * (k + 1) / 2, 0.0);
    const SspCovFormArgs args{item.cov.form,
                              item.cov.asFactor,
                              item.cov.firstElementParameter,
                              k,
                              item.cov.rank >= 1 ? item.cov.rank : k,
                              0};
    sspCovFormDerivative(item, c.model.elementValues, args, g.parm.row - P, g.parm.column - P,
                         innovation.data());
  }
  // The AR rows follow the MA part's rows when the block has one.
  const int32_t arRow = item.varma->subKind >= 5 ? P + k : P;
  // The fallback to the innovation side matches the role test above, so the k x k derivative is
  // filled whenever that side is chosen.
  const SspVarmaParmSide side = role == kSspRoleVarmaAr   ? SspVarmaParmSide::kAr
                                : role == kSspRoleVarmaMa ? SspVarmaParmSide::kMa
                                                          : SspVarmaParmSide::kInnovation;
  // Both covariance targets are passed along with the initial flag, instead of the one packed
  // target. For P = 10, k = 2, subKind 5 and column 1 the state passed is 12 + 1 = 13.
  return sspVarmaParmBlockDerivative(
      {*item.varma, side, g.number, c.model.elementValues, innovation.data(), P, k, item.width,
       g.initial, c.model.disturbanceCov, arRow + g.parm.column, c.model.elementDerivCov,
       c.model.elementDerivCov2, c.model.varmaWork, g.transition});
}

}  // namespace ssm
