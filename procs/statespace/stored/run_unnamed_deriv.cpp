// Unnamed-parameter derivative terms of the stored-model path, by the parameter's owner: TREND
// values on their series (or every series of a shared trend) with the damping's and rate's
// transition entries and the ARMA coefficients' patterns, and STATE blocks' parameters
// (covariance entries, general transition coefficients, a cycle's damping and period, a VARMA
// block's coefficients and innovation covariance), each by the rule both run paths share
// (derivatives/trend_value_deriv, derivatives/state_parm_deriv) from the view of the owner's
// record; IRREG variances carried as states and DEPLAG coefficients' transition entries by the
// shared rules of a single entry (derivatives/entry_parm_deriv).
#include "procs/statespace/stored/run_unnamed_deriv.h"

#include <algorithm>
#include <vector>

#include "procs/statespace/derivatives/entry_parm_deriv.h"
#include "procs/statespace/derivatives/state_parm_deriv.h"
#include "procs/statespace/derivatives/trend_value_deriv.h"
#include "procs/statespace/model/arma_trend.h"
#include "procs/statespace/model/matrix_routines.h"
#include "procs/statespace/model/state_block_values.h"
#include "procs/statespace/model/system_assembly.h"
#include "procs/statespace/model/varma_coefficients.h"
#include "procs/statespace/model/varma_covariance.h"
#include "procs/statespace/stored/run_deriv_parts.h"
#include "procs/statespace/stored/run_named_deriv.h"
#include "procs/statespace/stored/trend_entries.h"
#include "statespace/sparse_rows.h"

namespace ssm {

using namespace runderiv;

namespace {

struct Call {
  SspRunModel& run;
  const SspBuiltinParmPlace& parm;
  int32_t number;  // the parameter's number among all parameters
  const SspRunDerivTargets& targets;
  int32_t initial;
  double h;
  double* out;
  SspDerivRowWriter& rows;
};

void trendParameter(const Call& c) {
  const SspModelPart& model = c.run.model;
  if (c.parm.owner < 0 || c.parm.owner >= model.trendCount) return;
  const SspTrend& trend = model.trendRecords[c.parm.owner];
  // The parameter's series in `row`, an ARIMA-type item's estimated coefficient its column in
  // `column` (model/builtin_parms.h). The variance of a trend that starts diffuse has no
  // initial term.
  const bool arma = trend.kind == kSspTrendArma;
  const bool variance = c.parm.role == kSspRoleTrendVariance;
  if (arma && variance && c.initial != 0 && trend.allDiffuse != 0) return;
  const bool coefficient = arma && !variance;
  const TrendSeriesSource source{trend, c.initial};
  // A shared trend's parameter acts on every series; an ARMA routine's failure leaves the
  // derivatives as far as they were written.
  sspTrendItemParmDerivative({trendSeries(source), trend.shared != 0, c.parm.role, c.parm.row,
                              coefficient ? c.parm.column : -1, c.initial, c.h},
                             c.out, c.rows);
}

SspStateCovOption optionOf(const SspMatrixSpec& spec) {
  return {spec.form, spec.asFactor != 0, spec.rank, spec.order, spec.values};
}

void stateParameter(const Call& c) {
  const SspModelPart& model = c.run.model;
  if (c.parm.owner < 0 || c.parm.owner >= model.stateCount) return;
  const SspElement& block = model.stateRecords[c.parm.owner];
  const bool varma = block.kind == kSspStateVarma && block.arma != nullptr;
  if (block.kind == kSspStateVarma &&
      (block.width <= 0 || block.firstStateIndex < 0 ||
       block.firstStateIndex + block.width > c.targets.stateDim))
    return;
  // A VARMA routine's failure leaves the derivatives at zero.
  std::vector<double> work(
      varma ? static_cast<size_t>(std::max<int64_t>(sspVarmaWorkDoubles(block.arma->spec), 1))
            : 0);
  const CycleVarianceSource variances{block, c.run.program};
  const SspStateBlockParmView view{
      block.kind,
      block.firstStateIndex,
      block.width,
      block.seriesCount,
      block.a1Count,
      sspCovarianceCopyCount(block.kind, block.harmonicCount, block.harmonics, block.seasonLength),
      block.transition.form == kSspFormIdentity,
      optionOf(block.cov),
      optionOf(block.slopeCov),
      optionOf(block.cov1),
      block.kind == kSspStateCycle ? cycleDamping(c.run, block) : 0.0,
      block.kind == kSspStateCycle ? cyclePeriod(c.run, block) : 0.0,
      block.continuousTime,
      cycleVariances(variances),
      c.targets.disturbanceCov,
      true,
      varma ? &block.arma->spec : nullptr,
      model.parmValues,
      work.data(),
      c.targets.covDeriv};
  sspStateBlockParmDerivative(
      view,
      {sspStateParmPartOf({block.kind, c.parm.role, c.number, block.rhoParm, block.periodParm,
                           block.cov.firstElementParameter, block.cov.freeElements,
                           block.slopeCov.firstElementParameter, block.slopeCov.freeElements}),
       c.parm.row, c.parm.column, c.number, c.initial, c.h},
      c.rows, c.out);
}

}  // namespace

int32_t sspUnnamedParmSystemDeriv(int32_t j, SspRunModel& run, const SspRunDerivTargets& targets,
                                  int32_t initial, double h, int32_t t) {
  SspModelPart& model = run.model;
  if (j < 0 || j >= model.unnamedParmCount || model.unnamedParmRecords == nullptr) return 0;
  double* out = clearedTarget(targets, initial);
  if (out == nullptr) return 0;
  SspDerivRowWriter rows(targets.transition, targets.transitionCapacity);
  rows.clear();
  const SspBuiltinParmPlace& parm = model.unnamedParmRecords[j].place;
  const Call c{run, parm, model.namedParmCount + j, targets, initial, h, out, rows};
  switch (parm.ownerKind) {
    case kSspOwnerState:
      stateParameter(c);
      break;
    case kSspOwnerTrend:
      trendParameter(c);
      break;
    case kSspOwnerIrreg:
      sspCarriedIrregularDerivative(parm.row, targets.stateDim, out);
      break;
    case kSspOwnerDeplag:
      sspLagCoefficientDerivative(parm.row, parm.column, initial, rows);
      break;
    default:
      break;
  }
  carriedRows(targets, t, true, initial, rows, out, targets.work);
  return rows.refused() ? kSspDerivNoRoom : 0;
}

}  // namespace ssm
