// Benchmarks of the UCM likelihood at n = 10,000: the objective alone and with its analytic
// gradient (also by the smoother-score method), for level, slope and a trigonometric monthly
// season (13 states), and for a level, a trigonometric 52-week season and a damped cycle (54
// states). The figure is time per evaluation; "allocations" counts the heap allocations per
// evaluation (the work model's storage is laid out once, so an evaluation allocates nothing).
// ucm_statsmodels_timing.py times statsmodels' filter on the same models and series.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <string>
#include <vector>

#include "bench_host.h"
#include "engines/ucm/block_products.h"
#include "engines/ucm/estimation_driver.h"
#include "engines/ucm/forecast_driver.h"
#include "engines/ucm/likelihood_gradient.h"
#include "engines/ucm/spec_description.h"
#include "engines/ucm/state_space_build.h"
#include "spec/ucm_spec.h"
#include "spec/xml_support.h"
#include "statespace/filter_workspace.h"
#include "tests/support/example_data.h"
#include "tidemark/host/optimizer_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

std::atomic<int64_t> heapAllocations{0};

}  // namespace

// The replacement allocation functions count every heap allocation of the program; they pair
// malloc with free, which the compiler's check of new/delete pairs cannot see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
  heapAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace ucm_bench {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr int32_t kLength = 10000;

// The series of ucm_statsmodels_timing.py: a trend, a season of the given period, a slow
// swing and a deterministic disturbance.
std::vector<double> series(int32_t period) {
  std::vector<double> y(kLength);
  for (int32_t t = 0; t < kLength; ++t) {
    y[t] = 10.0 + 0.002 * t + 2.0 * std::sin(kTwoPi * t / period) +
           std::cos(2.0 * kTwoPi * t / period) + 1.5 * std::sin(kTwoPi * t / 200.0) +
           0.5 * double((int64_t{t} * 7919) % 101) / 101.0;
  }
  return y;
}

const char* kMonthly = R"(<UCMSpec version="1" name="monthly">
    <Irregular initialVariance="0.02"/><Level initialVariance="0.001"/>
    <Slope initialVariance="1e-6"/><Season length="12" type="TRIG" initialVariance="1e-4"/>
  </UCMSpec>)";
const char* kWeekly = R"(<UCMSpec version="1" name="weekly">
    <Irregular initialVariance="0.02"/><Level initialVariance="0.001"/>
    <Season length="52" type="TRIG" initialVariance="1e-5"/>
    <Cycle nCycles="1"><CycleTerm index="0" period="200" dampingFactor="0.95"
                                  initialVariance="0.01"/></Cycle></UCMSpec>)";

// One model built for estimation over its series, with the pool that holds it.
struct Built {
  HostPool* pool = nullptr;
  std::vector<double> y;
  std::vector<double> rows;
  UcmSpan span{};
  UcmStateSpace* stateSpace = nullptr;
  std::vector<double> gradient;

  Built(const char* xml, int32_t period, bool smootherScore = false)
      : y(series(period)), rows(kLength, 0.0) {
    HostServices* host = benchHost().services();
    const char zeros[24] = {};
    pool = host->createPool(host, zeros, nullptr, "ucm-bench");
    XmlSupport support{};
    specInitXml(&support, nullptr);
    const std::u16string text = host::toUtf16(xml);
    UcmSpecRecord* record = nullptr;
    specReadUcmSpec(&support, pool, 25, text.data(), int64_t(text.size() * 2), &record);
    UcmDescription* description = nullptr;
    ucmDescriptionFromSpec(pool, record, &description);
    specFreeUcmSpec(record);
    specReleaseXml(&support);
    if (description != nullptr) description->ucm.estimation.smootherScore = smootherScore ? 1 : 0;
    span.n = span.extendedLength = kLength;
    span.y = span.extendedY = y.data();
    span.designRows = span.extendedDesignRows = rows.data();
    stateSpace = static_cast<UcmStateSpace*>(
        pool->allocate(pool, int64_t(sizeof(UcmStateSpace)), kPoolZeroFill));
    if (description == nullptr ||
        ucmBuildStateSpace(span, description->ucm, pool, *stateSpace, 0) != 0)
      stateSpace = nullptr;
    else
      gradient.assign(static_cast<size_t>(stateSpace->model.paramCount), 0.0);
  }
  ~Built() { pool->release(pool); }
};

void evaluate(benchmark::State& state, const char* xml, int32_t period, bool withGradient,
              bool smootherScore = false) {
  Built built(xml, period, smootherScore);
  if (built.stateSpace == nullptr) {
    state.SkipWithError("the model could not be built");
    return;
  }
  WorkModel& m = built.stateSpace->model;
  double objective = 0.0;
  const int64_t before = heapAllocations.load();
  for (auto _ : state) {
    const int32_t status = withGradient
                               ? ucmLikelihoodGradient(m, &objective, built.gradient.data())
                               : ucmLikelihood(m, &objective);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(objective);
  }
  state.counters["allocations"] =
      benchmark::Counter(double(heapAllocations.load() - before) / double(state.iterations()));
  state.counters["states"] = m.stateDim;
  state.counters["parameters"] = m.paramCount;
}

void monthlyLikelihood(benchmark::State& state) { evaluate(state, kMonthly, 12, false); }
void monthlyLikelihoodGradient(benchmark::State& state) { evaluate(state, kMonthly, 12, true); }
// The same gradient by the smoother-score method (one filter and one smoother pass).
void monthlySmootherScoreGradient(benchmark::State& state) {
  evaluate(state, kMonthly, 12, true, true);
}
void weeklyCycleLikelihood(benchmark::State& state) { evaluate(state, kWeekly, 52, false); }
void weeklyCycleLikelihoodGradient(benchmark::State& state) { evaluate(state, kWeekly, 52, true); }

// An annual model with two cycles whose level's variance is close to zero, as the template
// fits of long annual series end (the tree-ring series: the level's variance 1e-12 of the
// irregular's): the level's covariance decays like 1/t, so the pass never reaches the steady
// state proper; once its increment has rank one the steps run in the increment state, and
// these closing steps' derivatives come from the adjoint recursions (steady_adjoint.h; the
// counters give both counts of steps). Argument 1 adds each parameter's dQ through the list of
// its entries that are not zero (the default), 0 through the whole packed matrix; the two give
// the same bits.
const char* kAnnualCycles = R"(<UCMSpec version="1" name="annual">
    <Irregular initialVariance="0.0135"/><Level initialVariance="1e-14"/>
    <Cycle nCycles="2"><CycleTerm index="0" period="133" dampingFactor="0.92"
          initialVariance="0.0086"/><CycleTerm index="1" period="9.5" dampingFactor="0.6"
          initialVariance="0.068"/></Cycle></UCMSpec>)";

void annualCyclesLikelihoodGradient(benchmark::State& state) {
  Built built(kAnnualCycles, 10);
  if (built.stateSpace == nullptr) {
    state.SkipWithError("the model could not be built");
    return;
  }
  WorkModel& m = built.stateSpace->model;
  if (state.range(0) == 0) m.derivativePairs.covarianceCapacity = 0;
  double objective = 0.0;
  for (auto _ : state) {
    const int32_t status = ucmLikelihoodGradient(m, &objective, built.gradient.data());
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(objective);
  }
  state.counters["steady_steps"] = static_cast<double>(m.workspace->steadySteps);
  state.counters["adjoint_steps"] = static_cast<double>(m.workspace->adjointSteps);
  state.counters["states"] = m.stateDim;
  state.counters["parameters"] = m.paramCount;
}

// The covariance propagation T P T' of the monthly model alone (13 states: the level and slope
// block, five harmonic blocks and the last harmonic's one state), one packed sandwich per
// iteration, as each filter step makes it for P and for each parameter's derivative dP.
void monthlyBlockSandwich(benchmark::State& state) {
  Built built(kMonthly, 12);
  if (built.stateSpace == nullptr || built.stateSpace->model.blockCount == 0) {
    state.SkipWithError("the model could not be built with transition blocks");
    return;
  }
  const WorkModel& m = built.stateSpace->model;
  const int64_t packed = int64_t{m.stateDim} * (m.stateDim + 1) / 2;
  std::vector<double> P(packed), out(packed, 0.0);
  for (int64_t k = 0; k < packed; ++k) P[k] = 1.0 / (1.0 + k);
  const int32_t accumulate = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    ucmBlockSandwich(m.blocks, m.blockCount, 0, P.data(), out.data(), accumulate, m.blockValues);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["states"] = m.stateDim;
  state.counters["blocks"] = m.blockCount;
}

BENCHMARK(annualCyclesLikelihoodGradient)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(monthlyBlockSandwich)->Arg(0)->Arg(1);
BENCHMARK(monthlyLikelihood)->Unit(benchmark::kMillisecond);
BENCHMARK(monthlyLikelihoodGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(monthlySmootherScoreGradient)->Unit(benchmark::kMillisecond);
BENCHMARK(weeklyCycleLikelihood)->Unit(benchmark::kMillisecond);
BENCHMARK(weeklyCycleLikelihoodGradient)->Unit(benchmark::kMillisecond);

// ---- A full fit with forecasts: the basic structural model (irregular, level, slope and a
// trigonometric monthly season, every variance estimated from the engine's start values) fitted
// by maximum likelihood through the host's optimizer, then 24 forecasts with the smoothed
// components. ucm_fit_statsmodels_timing.py times statsmodels' fit and forecast of the same
// model on the same series.

const char* kBasicStructural = R"(<UCMSpec version="1" name="bsm">
    <Irregular/><Level/><Slope/><Season length="12" type="TRIG"/></UCMSpec>)";

void fitAndForecast(benchmark::State& state, std::vector<double> y) {
  HostServices* host = benchHost().services();
  auto* service = hostLoadService<OptimizerService>(host, kHostOptimizerService, nullptr);
  OptimizerObject* optimizer =
      service != nullptr ? service->createOptimizer(service, nullptr) : nullptr;
  if (optimizer == nullptr) {
    state.SkipWithError("no optimizer");
    return;
  }
  const char zeros[24] = {};
  HostPool* specPool = host->createPool(host, zeros, nullptr, "ucm-bench-spec");
  XmlSupport support{};
  specInitXml(&support, nullptr);
  const std::u16string text = host::toUtf16(kBasicStructural);
  UcmSpecRecord* record = nullptr;
  specReadUcmSpec(&support, specPool, 25, text.data(), int64_t(text.size() * 2), &record);
  UcmDescription* description = nullptr;
  ucmDescriptionFromSpec(specPool, record, &description);
  specFreeUcmSpec(record);
  specReleaseXml(&support);
  const auto n = static_cast<int32_t>(y.size());
  constexpr int32_t kLead = 24;
  std::vector<double> rows(y.size() + kLead, 0.0);
  UcmSpan span{};
  span.n = span.extendedLength = n;
  span.y = span.extendedY = y.data();
  span.designRows = span.extendedDesignRows = rows.data();
  HostPool* pool = host->createPool(host, zeros, nullptr, "ucm-bench-fit");
  double logLikelihood = 0.0;
  int32_t evaluations = 0;
  for (auto _ : state) {
    UcmEstimates estimates{};
    int32_t status = ucmEstimate(span, *description, pool, optimizer, nullptr, &estimates);
    UcmSpan extended = span;
    extended.lead = kLead;
    UcmForecast forecast{};
    if (status == 0) status = ucmEngineForecast(extended, *estimates.fitted, pool, 0.05, &forecast);
    if (status != 0) {
      state.SkipWithError("the fit failed");
      break;
    }
    logLikelihood = estimates.logLikelihood;
    evaluations = estimates.run.functionCalls;
    benchmark::DoNotOptimize(forecast.predicted);
    pool->empty(pool);
  }
  state.counters["loglik"] = logLikelihood;
  state.counters["evaluations"] = evaluations;
  pool->release(pool);
  specPool->release(specPool);
  service->destroyOptimizer(service, optimizer);
  service->release(service);
}

void airlineFit(benchmark::State& state) {
  std::vector<double> y = test_support::exampleSeries("airline.csv", true);
  fitAndForecast(state, y);
}
void monthlyFit(benchmark::State& state) { fitAndForecast(state, series(12)); }

BENCHMARK(airlineFit)->Unit(benchmark::kMillisecond);
BENCHMARK(monthlyFit)->Unit(benchmark::kMillisecond);

}  // namespace ucm_bench
