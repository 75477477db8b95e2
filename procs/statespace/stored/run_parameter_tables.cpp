// The parameter estimates of the stored-model path through the main path's writers.
#include "procs/statespace/stored/run_parameter_tables.h"

#include <algorithm>

#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/output/dataset_outputs.h"
#include "procs/statespace/output/parameter_tables.h"
#include "procs/statespace/output/transformed_estimates.h"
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
