// The PRESS table of the scoring run.
#include "procs/statespace/stored/run_fit_tables.h"

#include <string>
#include <vector>

#include "procs/statespace/output/press_table.h"
#include "procs/statespace/output/table_conventions.h"
#include "procs/statespace/stored/run_pass_results.h"
#include "statespace/filter_records.h"

namespace ssm {
namespace {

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
    out[static_cast<size_t>(x)] =
        obs.noiseVaries != 0 ? obs.noiseVariances[x] : obs.noiseVariances[x % responses];
  return out;
}

}  // namespace

SspPressView sspRunPressView(const SspRunModel& run) {
  SspPressView view;
  const SspRunResults* results = run.results;
  const int32_t a = run.model.responseCount;
  if (results == nullptr || results->aoEstimate == nullptr || results->aoVariance == nullptr ||
      a <= 0 || results->valueCount <= 0)
    return view;
  // One value per response and observation row: row j, response i at j * a + i.
  const int64_t rows = results->valueCount / a;
  if (rows > INT32_MAX) return view;
  for (int32_t i = 0; i < a; ++i) {
    const SspExeSymbol* name =
        run.model.responses != nullptr ? run.model.responses[i].name : nullptr;
    view.names.push_back(name != nullptr && name->name != nullptr
                             ? std::string(name->name, name->length)
                             : std::string());
  }
  view.residual = results->aoEstimate;
  view.variance = results->aoVariance;
  view.rows = static_cast<int32_t>(rows);
  view.ownedNoise = noiseVariances(run, rows * a, a);
  view.noise = view.ownedNoise.empty() ? nullptr : view.ownedNoise.data();
  return view;
}

}  // namespace ssm
