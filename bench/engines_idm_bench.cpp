// Benchmarks of the intermittent demand engine: the demand analysis of a series of 10^6
// observations (automatic base, demands, intervals, rates, spans and summaries; time per
// series), and BEST on one series of 1,000 periods (both methods' components chosen among the
// non-seasonal models on the series and its log, both methods fitted and forecast and the
// better kept; time per series). The series draw a demand with probability 0.3 and a size of
// 1 plus a Poisson count of mean 3, from a fixed seed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engines/idm/demand_series.h"
#include "engines/idm/idm_spec_rules.h"
#include "engines/idm/idm_state.h"
#include "runtime/missing.h"
#include "tests/support/tracking_pool.h"

namespace {

std::vector<double> intermittentSeries(int64_t n) {
  std::mt19937_64 random(20131);
  std::bernoulli_distribution occurs(0.3);
  std::poisson_distribution<int> size(3.0);
  std::vector<double> y(n);
  for (int64_t t = 0; t < n; ++t) y[t] = occurs(random) ? 1.0 + size(random) : 0.0;
  return y;
}

void demandAnalysis(benchmark::State& run) {
  const int64_t n = run.range(0);
  const std::vector<double> y = intermittentSeries(n);
  DemandSeries* demand = nullptr;
  idmDemandCreate(nullptr, u'B', 0, &demand);
  for (auto _ : run) {
    const int32_t status =
        idmDemandAnalyse(demand, n, y.data(), nullptr, nullptr, kRtMissing, 0, 0);
    benchmark::DoNotOptimize(status);
  }
  run.counters["demands"] = static_cast<double>(demand->demands);
  idmDemandFree(&demand);
}
BENCHMARK(demandAnalysis)->Arg(1000000)->Unit(benchmark::kMillisecond);

void bestMethod(benchmark::State& run) {
  const int64_t n = run.range(0);
  const std::vector<double> y = intermittentSeries(n);
  test_support::TrackingPool pool;
  for (auto _ : run) {
    DemandSeries* demand = nullptr;
    IdmState* state = nullptr;
    idmDemandCreate(nullptr, u'B', 0, &demand);
    idmDemandAnalyse(demand, n, y.data(), nullptr, nullptr, kRtMissing, 0, 0);
    idmStateCreate(pool.pool(), &state);
    idmStateSetSpec(state, nullptr, 0);  // the defaults: BEST over BESTN components, AUTO
    const IdmModel& s = state->spec;
    idmDemandTransform(demand, s.interval.transformCode, 0.0, s.size.transformCode, 0.0,
                       s.adem.transformCode, 0.0);
    idmStateSetDemand(state, demand);
    const int32_t status = idmFitSelect(state, 0.05);
    idmFitByMethod(state, kIdmSpanFitHoldout);
    idmForecastByMethod(state, kIdmSpanFitHoldout, 0.05);
    benchmark::DoNotOptimize(status);
    run.counters["method"] = state->method;
    idmStateFree(&state);
    idmDemandFree(&demand);
  }
}
BENCHMARK(bestMethod)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
