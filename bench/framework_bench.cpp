// Benchmarks of the engine model-object framework. Each section measures one piece; the
// figure is time per series (and values per second), so that the cost of a statistic over a
// series of a given length can be read off directly.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "framework/fit_statistics.h"
#include "framework/series_statistics.h"
#include "runtime/missing.h"

// ---- Order statistics: the median by selection against std::nth_element ----

namespace order_statistics_bench {

std::vector<double> randomSeries(int64_t n) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> draw(-1.0e3, 1.0e3);
  std::vector<double> values(static_cast<size_t>(n));
  for (double& v : values) v = draw(random);
  return values;
}

// moSeriesStatistic's median: compaction of the series into the scratch array, then one
// selection of the lower middle rank with its following value.
void medianBySeriesStatistic(benchmark::State& state) {
  const std::vector<double> series = randomSeries(state.range(0));
  std::vector<double> compact(series.size());
  const auto n = static_cast<int32_t>(series.size());
  for (auto _ : state) {
    double median = 0.0;
    int32_t used = 0;
    benchmark::DoNotOptimize(
        moSeriesStatistic(series.data(), n, kMoStatMedian, compact.data(), &median, &used));
    benchmark::DoNotOptimize(median);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The same median by the standard library: a copy, nth_element for the upper middle value and
// the largest value below it for the lower one (every size here is even).
void medianByNthElement(benchmark::State& state) {
  const std::vector<double> series = randomSeries(state.range(0));
  std::vector<double> copy(series.size());
  for (auto _ : state) {
    std::copy(series.begin(), series.end(), copy.begin());
    const auto middle = copy.begin() + static_cast<std::ptrdiff_t>(copy.size() / 2);
    std::nth_element(copy.begin(), middle, copy.end());
    const double median = (*std::max_element(copy.begin(), middle) + *middle) * 0.5;
    benchmark::DoNotOptimize(median);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(medianBySeriesStatistic)->Arg(1000)->Arg(100000)->Arg(1000000);
BENCHMARK(medianByNthElement)->Arg(1000)->Arg(100000)->Arg(1000000);

}  // namespace order_statistics_bench

// ---- Statistics of fit: the whole record of one series ----

namespace fit_statistics_bench {

// A seasonal series of length n with a one-step forecast that misses by a little noise: the
// record of every statistic, the figure that counts once per fitted model.
void fullRecord(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::mt19937_64 random(20261216);
  std::normal_distribution<double> noise(0.0, 5.0);
  std::vector<double> actual(n), predicted(n), work(2 * static_cast<size_t>(n));
  for (int32_t t = 0; t < n; ++t) {
    actual[t] = 200.0 + 0.5 * t + 30.0 * ((t % 12) - 5.5);
    predicted[t] = actual[t] + noise(random);
  }
  FitStatistics record{};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        moFitStatistics(work.data(), kRtMissing, actual.data(), predicted.data(), n, 3, &record));
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(fullRecord)->Arg(144)->Arg(10000);

}  // namespace fit_statistics_bench
