// The parameter estimates of the stored-model path through the main path's writers.
#include "procs/statespace/stored/run_parameter_tables.h"

#include <algorithm>
#include <deque>

#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/transformed_estimates.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/stored/run_estimates.h"
#include "runtime/missing.h"

namespace ssm {
namespace {

// The context's parameter values and covariance pointed at the run's for a writer's call, and
// back however it ends.
class RunEstimatesInContext {
 public:
  RunEstimatesInContext(SspContext& context, const SspRunModel& run, double* covariance)
      : c_(context), values_(context.estimation.parmValue),
        covariance_(context.estimation.parmCovariance) {
    c_.estimation.parmValue = run.model.parmValues;
    c_.estimation.parmCovariance = covariance;
  }
  ~RunEstimatesInContext() {
    c_.estimation.parmValue = values_;
    c_.estimation.parmCovariance = covariance_;
  }
  RunEstimatesInContext(const RunEstimatesInContext&) = delete;
  RunEstimatesInContext& operator=(const RunEstimatesInContext&) = delete;

 private:
  SspContext& c_;
  double* values_;
  double* covariance_;
};

// The VARMA blocks' coefficients of the run model at the estimates.
void varmaAtEstimates(SspRunModel& run) {
  SspModelPart& model = run.model;
  if (model.parmValues == nullptr || model.stateRecords == nullptr) return;
  for (int32_t b = 0; b < model.stateCount; ++b) {
    SspElement& el = model.stateRecords[b];
    if (el.used != 0 && el.kind == kSspStateVarma && el.arma != nullptr)
      sspVarmaSpecAtValues(el.arma->spec, model.parmValues);
  }
}

// The run's layout numbers a VARMA block's coefficient parameters among all parameters, named
// ones first; the declarations' rows count them from the first component parameter. For the
// tables each VARMA declaration reads a copy of its run element's specification (and of the
// angle records) renumbered so, and its own again when the tables are written.
class ComponentVarma {
 public:
  ComponentVarma(SspContext& context, const SspRunModel& run) : c_(context) {
    const SspModelPart& m = run.model;
    const int32_t count = std::min(c_.decls.stateDeclCount, m.stateCount);
    if (c_.decls.stateDecls == nullptr || m.stateRecords == nullptr) return;
    for (int32_t b = 0; b < count; ++b)
      if (const SspElement& el = m.stateRecords[b];
          el.kind == kSspStateVarma && el.arma != nullptr && c_.decls.stateDecls[b].varma != nullptr)
        blocks_.push_back({b, c_.decls.stateDecls[b].varma, el.arma->spec, {}});
    const int32_t q = m.namedParmCount;
    for (Block& block : blocks_) {
      SspVarmaSpec& v = block.spec;
      v.arFirstParm -= q;
      v.maFirstParm -= q;
      SspLowerPattern** patterns[] = {&v.arPattern, &v.arPattern2, &v.maPattern, &v.maPattern2};
      for (size_t k = 0; k < 4; ++k) {
        if (*patterns[k] == nullptr) continue;
        block.patterns[k] = **patterns[k];
        block.patterns[k].firstAngle -= q;
        *patterns[k] = &block.patterns[k];
      }
      c_.decls.stateDecls[block.index].varma = &v;
    }
  }
  ~ComponentVarma() {
    for (const Block& block : blocks_) c_.decls.stateDecls[block.index].varma = block.own;
  }
  ComponentVarma(const ComponentVarma&) = delete;
  ComponentVarma& operator=(const ComponentVarma&) = delete;

 private:
  struct Block {
    int32_t index;
    SspVarmaSpec* own;
    SspVarmaSpec spec;
    SspLowerPattern patterns[4];
  };
  SspContext& c_;
  std::deque<Block> blocks_;  // the declarations point into it
};

bool sameParameters(const SspContext& c, const SspRunModel& run) {
  return run.model.parmCount > 0 && run.model.parmValues != nullptr &&
         c.estimation.parmCount == run.model.parmCount;
}

}  // namespace

double* sspRunCovariance(SspRunModel& run) {
  const int32_t n = run.model.parmCount;
  SspRunEstimates* e = run.estimates;
  if (n <= 0 || e == nullptr || e->parmCovariance == nullptr || e->workDoubles < 2 * int64_t{n})
    return nullptr;
  double* covariance = e->parmCovariance;
  const int64_t packed = int64_t{n} * (n + 1) / 2;
  if (e->parmHessian != nullptr)
    sspEstimatesCovariance(e->parmHessian, n, e->parmUnits, covariance, covariance + packed,
                           e->pivotFlags);
  else
    std::fill(covariance, covariance + packed, kRtMissing);
  return covariance;
}

int32_t sspWriteRunParameterTables(SspContext& context, SspRunModel& run) {
  // The covariance is formed for the tables alone.
  if (context.options.noPrint != 0 || !sameParameters(context, run)) return 0;
  varmaAtEstimates(run);
  const RunEstimatesInContext estimates(context, run, sspRunCovariance(run));
  const ComponentVarma varma(context, run);
  return sspWriteParameterTables(context, sspParameterViewOf(context));
}

int32_t sspFillRunParmOut(SspContext& context, SspRunModel& run) {
  if (context.estimation.parmCount != run.model.parmCount) return 0;
  // The data set's covariance comes from a Hessian only.
  double* covariance = run.estimates != nullptr && run.estimates->parmHessian != nullptr
                           ? sspRunCovariance(run)
                           : nullptr;
  const RunEstimatesInContext estimates(context, run, covariance);
  return sspFillParmOutData(context);
}

}  // namespace ssm
