// Benchmarks of the smoothing engine's weight fits: SIMPLE, DAMPTREND and WINTERS on a monthly
// series of 144 values and of 10,000 (a seasonal random walk with drift, positive throughout).
// The figure is time per fit: grid, iterations and results, from the start values on. And the
// engine's built-in BEST spec through a model object's operation table (create, prepare with the
// seasonality test and the selection among the candidates, estimate, forecast twelve months,
// destroy) on the airline passengers (144 months) and on the simulated series of 10,000; the
// figure is time per series. Last, the Winters forecast pass of the airline passengers with
// leads of 1,000 to 1,000,000 periods; the figure is time per forecast period, which stays flat
// as the lead grows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_host.h"
#include "engines/esm/esm_engine.h"
#include "engines/esm/seasonal_fits.h"
#include "engines/esm/seasonal_forecasts.h"
#include "engines/esm/trend_fits.h"
#include "framework/model_option_codes.h"
#include "framework/variable_store.h"
#include "tests/engines/esm/test_state.h"
#include "tests/support/example_data.h"

namespace esm_bench {

std::vector<double> monthlySeries(int32_t n) {
  std::mt19937_64 random(20240917);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<double> y(n);
  double level = 500.0;
  for (int32_t t = 0; t < n; ++t) {
    level += 0.05 + draw(random);
    y[t] = std::fmax(level, 50.0) * (1.0 + 0.2 * std::sin(2.0 * M_PI * (t % 12) / 12.0)) +
           3.0 * draw(random);
  }
  return y;
}

void fitModel(benchmark::State& run, int32_t code) {
  const int32_t n = static_cast<int32_t>(run.range(0));
  const std::vector<double> y = monthlySeries(n);
  const int32_t seasons = code == kEsmWinters ? 12 : 0;
  for (auto _ : run) {
    esm_test::OwnedState owned(code, y, seasons);
    owned.state.startLevel = y.back();
    owned.state.startTrend = esm_test::minusSlope(y);
    const int32_t status = code == kEsmSimple      ? esmFitSimple(&owned.state)
                           : code == kEsmDampTrend ? esmFitDampTrend(&owned.state)
                                                   : esmFitWinters(&owned.state);
    if (status < 0) run.SkipWithError("the fit failed");
    benchmark::DoNotOptimize(owned.estimates.data());
  }
  run.SetLabel("time per fit");
}

void BM_FitSimple(benchmark::State& run) { fitModel(run, kEsmSimple); }
void BM_FitDampTrend(benchmark::State& run) { fitModel(run, kEsmDampTrend); }
void BM_FitWinters(benchmark::State& run) { fitModel(run, kEsmWinters); }

BENCHMARK(BM_FitSimple)->Arg(144)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitDampTrend)->Arg(144)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitWinters)->Arg(144)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The built-in BEST spec of a module's extension, fitted and forecast on one series through the
// operation table, as the model manager runs one series.
void bestThroughModelObject(benchmark::State& run, const std::vector<double>& y) {
  HostServices* services = benchHost().services();
  ExtensionHeader* extension = esmCreateExtension(services, nullptr);
  auto* block = static_cast<EngineInterfaceBlock*>(extension->interfaceBlock);
  CreateSettings settings{};
  settings.seasonLength = 12;
  settings.encoding = kEncodingUtf16;
  const auto observations = static_cast<int64_t>(y.size());
  const int64_t lead = 12, end = observations + lead;
  for (auto _ : run) {
    ModelObject* o = block->createFromSpec(extension, nullptr, &settings);
    ModelOperationTable& t = *o->operations;
    MoVariable* v = nullptr;
    t.addVariable(o, kMoRoleDependent, u"Y", 1, &v);
    MoDataWindow window{0, observations, y.data()};
    t.setVariableData(o, v, &window, 0);
    t.setOption(o, kMoOptionDependentEnd64, &end);
    t.setOption(o, kMoOptionLead64, &lead);
    if (t.prepare(o, 0) != 0 || t.fit(o) != 0 || t.forecast(o) != 0) {
      run.SkipWithError("the BEST model could not be fitted");
    }
    MoSeriesWindow forecasts{observations, lead, nullptr};
    t.getSeriesWindow(o, 0, &forecasts);
    benchmark::DoNotOptimize(forecasts.data);
    o->destroy(o, 0, 0, 0);
  }
  extension->destroy(extension);
  run.SetLabel("time per series");
}

void BM_BestAirline(benchmark::State& run) {
  bestThroughModelObject(run, test_support::exampleSeries("airline.csv"));
}
void BM_BestLongSeries(benchmark::State& run) { bestThroughModelObject(run, monthlySeries(10000)); }

BENCHMARK(BM_BestAirline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BestLongSeries)->Unit(benchmark::kMicrosecond);

// The multiplicative Winters pass over the airline passengers from ready states, then `lead`
// forecast rows with their standard errors.
void BM_WintersForecastLead(benchmark::State& run) {
  const std::vector<double> y = test_support::exampleSeries("airline.csv");
  const auto n = static_cast<int32_t>(y.size());
  const auto lead = static_cast<int32_t>(run.range(0));
  std::vector<int32_t> seasonIndex(n);
  for (int32_t i = 0; i < n; ++i) seasonIndex[i] = i % 12;
  std::vector<double> rows((int64_t{n} + lead) * 9);
  std::vector<double> seasons(12);
  for (auto _ : run) {
    double level = y.front(), trend = 1.0, pass = 0.0;
    for (int32_t j = 0; j < 12; ++j) seasons[j] = y[j] / y.front();
    const int32_t status = esmForecastWinters({.series = y.data(),
                                               .scale = y.back(),
                                               .count = n,
                                               .seasonLength = 12,
                                               .additive = 0,
                                               .alpha = 0.3,
                                               .gamma = 0.1,
                                               .delta = 0.4,
                                               .level = &level,
                                               .trend = &trend,
                                               .seasons = seasons.data(),
                                               .seasonIndex = seasonIndex.data(),
                                               .firstRow = 0,
                                               .lastFiltered = n - 1,
                                               .lead = lead,
                                               .variance = kRtMissing,
                                               .significance = 0.05,
                                               .statesReady = 1,
                                               .passVariance = &pass,
                                               .rows = rows.data()});
    if (status != 0) run.SkipWithError("the Winters forecast failed");
    benchmark::DoNotOptimize(rows.data());
  }
  run.SetItemsProcessed(run.iterations() * lead);
  run.SetLabel("items are forecast periods");
}

BENCHMARK(BM_WintersForecastLead)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace esm_bench
