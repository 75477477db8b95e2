// The stored-model run of the Nile local level model for tests of the output writers: the
// per-time results, item values and observation copy filled from the independent numpy filter
// and smoother of ssm_nile_series.h (flows of 1891-1900 missing), with response "flow", TREND
// item "level" (both print requests), the years as time IDs and ALPHA=0.05.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "procs/statespace/statements/declaration_records.h"
#include "procs/statespace/model/run_observations.h"
#include "runtime/missing.h"
#include "ssm_nile_series.h"
#include "ssm_run_out_fixture.h"

namespace ssm_test {

struct NileSeries : RunOutFixture {
  ssm::SspRunObservations obs{};
  std::vector<double> flow, signal, signalVar, filtered, filteredVar;
  std::vector<int32_t> missing{10}, induced{0};
  std::vector<ssm::SspTrend> trends{1};
  std::vector<ssm::SspRunTrendRows> trendRows{1};
  ssm::SspOutputDecl output{};

  NileSeries() : RunOutFixture(100, 1) {
    responses[0].name = exeSymbol("flow");
    responses[0].printFilter = responses[0].printSmooth = 1;
    flow.assign(kNileSeriesFlow, kNileSeriesFlow + 100);
    predicted.assign(kNileSeriesLevel, kNileSeriesLevel + 100);
    predVariance.assign(kNileSeriesErrorVar, kNileSeriesErrorVar + 100);
    residual.assign(kNileSeriesError, kNileSeriesError + 100);
    signal.assign(kNileSeriesSmoothed, kNileSeriesSmoothed + 100);
    signalVar.assign(kNileSeriesSmoothedVar, kNileSeriesSmoothedVar + 100);
    filtered.assign(kNileSeriesLevel, kNileSeriesLevel + 100);
    filteredVar.assign(kNileSeriesLevelVar, kNileSeriesLevelVar + 100);
    // The system's own missing value where numpy has NaN.
    for (std::vector<double>* a : {&flow, &predicted, &predVariance, &residual, &signal,
                                   &signalVar, &filtered, &filteredVar})
      for (double& x : *a)
        if (std::isnan(x)) x = kRtMissing;
    bind();
    obs.responses = flow.data();
    obs.responseCount = 1;
    obs.timeCount = 100;
    run.observations = &obs;
    items.smoothedSignal = signal.data();
    items.smoothedSignalVariance = signalVar.data();
    run.data.missingCounts = missing.data();
    run.data.inducedMissingCounts = induced.data();
    trends[0].name = exeSymbol("level");
    trends[0].used = 1;
    trends[0].print[5] = trends[0].print[6] = 1;  // smoothed, filtered
    run.model.trendRecords = trends.data();
    run.model.trendCount = 1;
    trendRows[0].active = 1;
    trendRows[0].filteredValue = filtered.data();
    trendRows[0].filteredVariance = filteredVar.data();
    trendRows[0].smoothedValue = signal.data();
    trendRows[0].smoothedVariance = signalVar.data();
    items.trends = trendRows.data();
    items.trendCount = 1;
    results.diffuseSteps = 0;
    std::vector<double> years;
    for (int32_t t = 0; t < 100; ++t) years.push_back(1871 + t);
    withIds(years, "year", "", 0);
    output.alpha = 0.05;
    context.decls.outputDecl = &output;
  }
  // Row of the table whose Obs cell is `obs`.
  std::vector<std::string> rowAt(const host::ReportTable& t, int32_t obs) {
    for (const auto& row : t.rows)
      if (row.at(0) == std::to_string(obs)) return row;
    ADD_FAILURE() << "no row " << obs;
    return std::vector<std::string>(t.columnNames.size(), "0");
  }
};

}  // namespace ssm_test
