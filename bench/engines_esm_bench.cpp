// Benchmarks of the smoothing engine's weight fits: SIMPLE, DAMPTREND and WINTERS on a monthly
// series of 144 values and of 10,000 (a seasonal random walk with drift, positive throughout).
// The figure is time per fit: grid, iterations and results, from the start values on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "engines/esm/seasonal_fits.h"
#include "engines/esm/trend_fits.h"
#include "tests/engines/esm/test_state.h"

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

}  // namespace esm_bench
