// The stored-model path's system table of the diffuse filter.
#include "procs/statespace/stored/run_system_ops.h"

#include <algorithm>

#include "procs/statespace/frame/evaluation_note.h"
#include "procs/statespace/likelihood/transition_products.h"
#include "procs/statespace/model/system_at_time.h"
#include "procs/statespace/model/time_points.h"
#include "procs/statespace/stored/run_load_data.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"
#include "statespace/sparse_rows.h"

namespace ssm {
namespace {

SspRunSystemOpsContext& contextOf(const StateSpaceSystemOps* ops) {
  return *static_cast<SspRunSystemOpsContext*>(ops->context);
}
const SspRunLayout& layoutOf(const SspRunSystemOpsContext& c) { return *c.builder->layout; }

void fail(SspRunSystemOpsContext& c, int32_t status) {
  if (c.status == 0) c.status = status;
}

// Runs the program for data row r: its values, then its time value when the run has them.
int32_t runProgramForRow(SspRunModel& run, int32_t r) {
  if (run.program == nullptr || run.inputBuffer == nullptr || run.data.rows == nullptr || r < 0 ||
      r >= run.data.rowCount)
    return 0;
  sspPlaceRunRow(run, r);
  SspRunOnceResult result;
  double* parameters = run.model.namedParmCount > 0 ? run.parmBuffer : nullptr;
  const int32_t status =
      sspProgramRunOnce(run.inputBuffer, parameters, run.program, 1, r == 0 ? 1 : 0, result);
  run.programStatus = status;
  if (status != 0) return status;
  return result.stopped | result.lookAgain;
}

// The data row whose program run gave the system of the step from time point t: time point
// t + 1's row, through the row map when the run has time values.
int32_t rowAfter(const SspRunModel& run, int32_t t) {
  if (run.data.idVariable != 0 && run.data.rowIndex != nullptr && t + 1 < run.data.timeCount)
    return run.data.rowIndex[t + 1];
  return t + 1;
}

// Tells the step which model value the program left missing in its run for data row r, as the
// main path does; past the last row the system keeps the last row's values, and names it.
void noteMissingValue(SspRunSystemOpsContext& c, int32_t r) {
  if (c.step == nullptr) return;
  const SspMissingValue<SspExeSymbol> missing = sspFindMissingSymbol(c.run->model, c.run->program);
  if (!missing.found()) return;
  const int32_t row = std::clamp(r, 0, std::max(c.run->data.rowCount - 1, 0));
  sspNoteMissingValue(*c.step, sspSymbolName(missing.symbol), sspSymbolName(missing.item), row);
}

void setTime(const StateSpaceSystemOps* ops, FilterSystemStep* step, int32_t withTranspose) {
  SspRunSystemOpsContext& c = contextOf(ops);
  if (c.builder == nullptr || c.run == nullptr || layoutOf(c).system.stateDim < 1) return;
  const int32_t t = step->time;
  c.currentTime = t;
  const double h = sspRunSpacingAfter(c, t);
  SspRunModel& run = *c.run;
  if (run.idDeltaUsed != 0 && run.idDeltaSymbol != nullptr && run.program != nullptr) {
    KinbexProgram* p = run.program;
    double* spacing = p->ops->valueAddress(p, run.idDeltaSymbol, p->ops->currentFrame(p, 0), 0);
    if (spacing != nullptr) *spacing = h;
  }
  const int32_t r = rowAfter(run, t);
  if (c.programPerTime != 0) {
    if (const int32_t status = runProgramForRow(run, r); status != 0) {
      fail(c, status);
      return;
    }
  }
  if (const int32_t status = sspBuildSystem(t, h, 0, withTranspose, run, *c.builder)) {
    fail(c, status);
    return;
  }
  // A program that ran for this time point may have left a missing value in T or Q: the filter
  // would carry it into every later step and report the likelihood of what remains, so the pass
  // fails, naming the value, as on the main path.
  const SspRunBuildTarget& target = c.builder->target;
  const SspBuiltSystemValues built{
      target.transition, target.disturbanceCov, target.stateDim,
      target.stateInput, target.crossBlock,     int64_t{target.stateDim} * target.crossColumns};
  if (c.programPerTime != 0 && !sspBuiltSystemFinite(built)) {
    noteMissingValue(c, r);
    fail(c, kSspBuildMissingValue);
  }
}

// T, T', their pair lists (when the layout made both) and Q of the run's layout.
SspTransitionProducts productsOf(const StateSpaceSystemOps* ops) {
  const SspRunLayout& l = layoutOf(contextOf(ops));
  const bool pairs = l.productCount > 0;
  return {l.system.transition,         l.transitionT,    l.productsT,
          pairs ? l.productCountT : 0, l.productsTt,     pairs ? l.productCountTt : 0,
          l.system.disturbanceCov,     l.system.stateDim};
}

}  // namespace

double sspRunSpacingAfter(const SspRunSystemOpsContext& context, int32_t t) {
  return sspGapBeforePoint(context.spacings, context.spacingCount, t + 1);
}

void sspFillRunSystemOps(StateSpaceSystemOps& ops, SspRunSystemOpsContext& context) {
  ops.timeVarying = 1;
  ops.context = &context;
  ops.setTime = setTime;
  sspFillTransitionSlots<productsOf>(ops);
}

}  // namespace ssm
