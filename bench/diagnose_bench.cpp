// Benchmarks of the diagnosis numerics: the whole unit-root front (ADF tests of the simple and
// seasonal roots, the double-root test and the differencing decision, twelve augmenting lags as
// the settings cap them) on a monthly seasonal random walk of 144 and of 10,000 observations,
// and the order identification tables (information criterion, ESACF and SCAN, AR and MA orders
// 0..5) on 144 observations. The figure is time per series.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "diagnose/esacf.h"
#include "diagnose/info_criterion_table.h"
#include "diagnose/scan.h"
#include "diagnose/unit_root_front.h"
#include "tests/support/tracking_pool.h"

namespace diagnose_bench {

std::vector<double> monthlySeries(int32_t n) {
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<double> y(n);
  double level = 6.0;
  for (int32_t t = 0; t < n; ++t) {
    level += 0.01 * draw(random);
    y[t] = level + 0.2 * std::sin(2.0 * M_PI * (t % 12) / 12.0) + 0.02 * draw(random);
  }
  return y;
}

void unitRootFront(benchmark::State& run) {
  const int32_t n = static_cast<int32_t>(run.range(0));
  const std::vector<double> y = monthlySeries(n);
  test_support::TrackingPool pool;
  for (auto _ : run) {
    UnitRootRequest request;
    request.settings.lag = 12;
    request.settings.season = 12;
    request.settings.end = n;
    benchmark::DoNotOptimize(dgsUnitRootTest(pool.pool(), y.data(), y.data(), &request));
  }
  run.SetLabel("time per series");
}
BENCHMARK(unitRootFront)->Arg(144)->Arg(10000)->Unit(benchmark::kMicrosecond);

void orderIdentification(benchmark::State& run) {
  const std::vector<double> y = monthlySeries(144);
  int32_t lags[2] = {1, 12};
  const DifferenceList list{0, 2, lags};
  for (auto _ : run) {
    InfoCriterionTable table;
    dgsInfoCriterionTableInit(144, 1, 12, 0, 5, 0, 5, &table);
    benchmark::DoNotOptimize(dgsInfoCriterionTable(y.data(), 144, &list, &table));
    EsacfRecord esacf;
    dgsEsacfRecordInit(0, 5, 0, 5, 0.05, 6, &esacf);
    benchmark::DoNotOptimize(dgsEsacfStatistics(y.data(), 144, &list, 1, &esacf));
    dgsEsacfIndicators(esacf.pValues.data(), 6, 6, 0.05, esacf.indicators.data());
    benchmark::DoNotOptimize(dgsEsacfTentativeOrders(esacf.indicators.data(), 0, 5, 0, 5, 6,
                                                     esacf.arOrders.data(), esacf.maOrders.data()));
    ScanRecord scan;
    dgsScanRecordInit(0, 5, 0, 5, 0.05, 6, &scan);
    benchmark::DoNotOptimize(dgsScanStatistics(y.data(), 144, &list, 1, &scan));
    dgsScanIndicators(scan.pValues.data(), 6, 6, 0.05, scan.indicators.data());
    benchmark::DoNotOptimize(dgsScanTentativeOrders(scan.indicators.data(), 0, 5, 0, 5, 6,
                                                    scan.arOrders.data(), scan.maOrders.data()));
  }
  run.SetLabel("time per series");
}
BENCHMARK(orderIdentification)->Unit(benchmark::kMicrosecond);

}  // namespace diagnose_bench
