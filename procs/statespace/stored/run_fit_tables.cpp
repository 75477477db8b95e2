// The fit tables of the stored-model and scoring paths.
#include "procs/statespace/stored/run_fit_tables.h"

#include <string>
#include <vector>

#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/output/fit_tables.h"
#include "procs/statespace/output/iteration_tables.h"
#include "procs/statespace/output/press_table.h"
#include "procs/statespace/stored/run_estimates.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "statespace/filter_records.h"
#include "statespace/filter_workspace.h"

namespace ssm {
namespace {

const FilterTotals* finalTotals(const SspRunModel& run) {
  const FilterRun* filter = run.model.filterRun;
  return filter != nullptr && filter->workspace != nullptr ? &filter->workspace->totals : nullptr;
}

// The observation-noise variance of every response value in the layout of the values (rows of
// `responses` values), or empty when the filter data have none.
std::vector<double> noiseVariances(const SspRunModel& run, int64_t values, int32_t responses) {
  const FilterData* data = run.model.filterData;
  if (data == nullptr || data->observations == nullptr ||
      data->observations->noiseVariances == nullptr)
    return {};
  const FilterObsData& obs = *data->observations;
  std::vector<double> out(static_cast<size_t>(values));
  for (int64_t x = 0; x < values; ++x)
    out[static_cast<size_t>(x)] = obs.noiseVaries != 0 ? obs.noiseVariances[x]
                                                       : obs.noiseVariances[x % responses];
  return out;
}

}  // namespace

int32_t sspTabFitStatisticsB(SspContext& context, const SspRunModel& run) {
  if (context.options.noPrint != 0) return 0;
  const FilterTotals* totals = finalTotals(run);
  if (totals == nullptr) return 0;
  const SspRunEstimates* estimates = run.estimates;
  SspFitDetail detail;
  if (estimates != nullptr) {
    detail.technique = estimates->technique;
    detail.iterations = estimates->optIterations;
    detail.lastObjective = estimates->lastObjective;
    detail.seconds = estimates->optSeconds;
    detail.status = estimates->optStatus;
  } else {
    // A BY group evaluated at fixed values ran no optimizer.
    detail.technique = detail.iterations = detail.lastObjective = detail.seconds =
        detail.status = sspOutMissing();
  }
  SspFitTableInput input;
  input.totals = totals;
  input.parms = run.model.parmCount;
  input.marginal = context.options.marginalLik != 0;
  input.detail = context.estimation.optExtra != 0 ? &detail : nullptr;
  return sspWriteFitTables(sspOutManager(context), input);
}

int32_t sspTabPressB(SspContext& context, const SspRunModel& run) {
  if (context.options.noPrint != 0 || context.decls.pressOut == 0) return 0;
  const SspRunResults* results = run.results;
  const int32_t a = run.model.responseCount;
  if (results == nullptr || results->aoEstimate == nullptr || results->aoVariance == nullptr ||
      a <= 0 || results->valueCount <= 0)
    return 0;
  // One value per response and observation row: row j, response i at j * a + i.
  const int64_t rows = results->valueCount / a;
  if (rows > INT32_MAX) return 0;
  const std::vector<double> noise = noiseVariances(run, rows * a, a);
  const SspPressResult sums =
      sspPressSums(results->aoEstimate, results->aoVariance, noise.empty() ? nullptr : noise.data(),
                   static_cast<int32_t>(rows), a);
  std::vector<std::string> names;
  for (int32_t i = 0; i < a; ++i) {
    const SspExeSymbol* name = run.model.responses != nullptr ? run.model.responses[i].name : nullptr;
    names.push_back(name != nullptr && name->name != nullptr
                        ? std::string(name->name, name->length)
                        : std::string());
  }
  sspWritePressTable(sspOutManager(context), names, sums, context.decls.dofOut != 0);
  return 0;
}

int32_t sspTabConvergenceStatusB(SspContext& context, const SspRunModel& run) {
  if (run.estimates == nullptr) return 0;
  return sspReportConvergence(context, run.estimates->optStatus, run.estimates->optIterations);
}

}  // namespace ssm
