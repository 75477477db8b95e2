// Interval library speed: ten million increments and ten million counts over a mix of interval
// kinds (days, weeks, working days, months, quarters, retail months, ISO years, hours, ten-day
// and half-month periods), and per-kind figures in nanoseconds per call; then the probability
// functions the engines share, in nanoseconds per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "interval/counting.h"
#include "interval/increments.h"
#include "interval/name_parser.h"
#include "interval/probability.h"
#include "runtime/host_binding.h"

namespace {

constexpr int64_t kCallsPerRound = 10'000'000;
constexpr size_t kCases = 1 << 16;

const char16_t* const kMixedNames[] = {u"DAY",    u"WEEK.2",    u"WEEKDAY", u"MONTH",
                                       u"QTR.2",  u"R445MON",   u"YEARV",   u"DTHOUR",
                                       u"TENDAY", u"SEMIMONTH", u"YEAR",    u"WEEKV3"};

struct Case {
  const TimeInterval* interval;
  double start;
  double other;  // a step count for increments, a second date for counts
};

struct Workload {
  std::vector<TimeInterval> intervals;
  std::vector<Case> cases;
};

Workload makeWorkload(std::vector<std::u16string> names) {
  rtBindHost(nullptr);
  Workload w;
  w.intervals.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i)
    ivlParseName(names[i].data(), static_cast<int64_t>(names[i].size()), &w.intervals[i]);
  std::mt19937_64 random(2024);
  w.cases.resize(kCases);
  for (size_t i = 0; i < kCases; ++i) {
    const TimeInterval& d = w.intervals[i % w.intervals.size()];
    const double unit = d.domain == u's' ? 86400.0 : 1.0;
    const double day = static_cast<double>(random() % 60000) - 10000;  // 1932 to 2096
    w.cases[i] = {&d, day * unit + static_cast<double>(random() % 86400) * (unit > 1),
                  static_cast<double>(static_cast<int64_t>(random() % 200) - 100)};
  }
  return w;
}

std::vector<std::u16string> mixedNames() {
  return std::vector<std::u16string>(std::begin(kMixedNames), std::end(kMixedNames));
}

void BM_TenMillionIncrementsMixed(benchmark::State& state) {
  const Workload w = makeWorkload(mixedNames());
  for (auto _ : state) {
    double sum = 0;
    for (int64_t i = 0; i < kCallsPerRound; ++i) {
      const Case& c = w.cases[static_cast<size_t>(i) & (kCases - 1)];
      sum += ivlIncrement(c.interval, c.start, c.other);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRound);
  state.counters["ns_per_call"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kCallsPerRound),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_TenMillionIncrementsMixed)->Unit(benchmark::kMillisecond);

void BM_TenMillionCountsMixed(benchmark::State& state) {
  Workload w = makeWorkload(mixedNames());
  for (Case& c : w.cases) c.other = ivlIncrement(c.interval, c.start, c.other);
  for (auto _ : state) {
    double sum = 0;
    for (int64_t i = 0; i < kCallsPerRound; ++i) {
      const Case& c = w.cases[static_cast<size_t>(i) & (kCases - 1)];
      sum += ivlCountIntervals(c.interval, c.start, c.other);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRound);
}
BENCHMARK(BM_TenMillionCountsMixed)->Unit(benchmark::kMillisecond);

// One kind at a time: where the time of a mixed round goes.
void BM_IncrementByKind(benchmark::State& state) {
  const Workload w = makeWorkload({kMixedNames[state.range(0)]});
  size_t i = 0;
  for (auto _ : state) {
    const Case& c = w.cases[i++ & (kCases - 1)];
    benchmark::DoNotOptimize(ivlIncrement(c.interval, c.start, c.other));
  }
  const std::u16string name = kMixedNames[state.range(0)];
  state.SetLabel(std::string(name.begin(), name.end()));
}
BENCHMARK(BM_IncrementByKind)->DenseRange(0, 11);

}  // namespace

// ---- Probability functions: incomplete beta (the t and F tails) in tight loops, and the
// normal distribution and quantile. Figures are nanoseconds per call over a spread of
// arguments. ----

namespace probability_bench {

struct BetaCase {
  double x, a, b;
};

// Arguments that cover the orientations of the fraction: small and large shapes, both sides of
// the mean, shapes below 1 (the shifted form).
std::vector<BetaCase> betaCases(double smallest, double largest) {
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> unit(0.001, 0.999);
  std::uniform_real_distribution<double> logShape(std::log(smallest), std::log(largest));
  std::vector<BetaCase> cases(4096);
  for (BetaCase& c : cases)
    c = {unit(random), std::exp(logShape(random)), std::exp(logShape(random))};
  return cases;
}

void incompleteBeta(benchmark::State& state) {
  const std::vector<BetaCase> cases =
      state.range(0) == 0 ? betaCases(0.2, 20.0) : betaCases(50.0, 5000.0);
  size_t i = 0;
  for (auto _ : state) {
    const BetaCase& c = cases[i++ & 4095];
    double value = 0.0;
    double density = 0.0;
    benchmark::DoNotOptimize(ivlIncompleteBeta(c.x, c.a, c.b, &value, &density));
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel(state.range(0) == 0 ? "shapes 0.2-20" : "shapes 50-5000");
}
BENCHMARK(incompleteBeta)->Arg(0)->Arg(1);

void twoSidedTProb(benchmark::State& state) {
  int32_t n = 1;
  double x = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(esmTwoSidedTProb(x, n));
    x = x < 30.0 ? x * 1.37 : 0.1;
    n = n < 200 ? n + 3 : 1;
  }
}
BENCHMARK(twoSidedTProb);

void normalCdfAndQuantile(benchmark::State& state) {
  double p = 1e-6;
  for (auto _ : state) {
    const double z = esmNormalQuantile(p);
    benchmark::DoNotOptimize(ivlNormalCdf(z));
    p = p < 0.999 ? p * 1.7 : 1e-6;
  }
}
BENCHMARK(normalCdfAndQuantile);

}  // namespace probability_bench
