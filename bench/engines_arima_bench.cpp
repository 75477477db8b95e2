// Benchmarks of the ARIMA engine on simulated series: the theoretical autocovariances of a
// seasonal ARMA process and its exact likelihood by the innovations algorithm (time per call),
// the iterative fit by CLS, ULS and ML (the airline model, whose long MA part runs the fast
// exact recursion, and the same with a few missing values, which runs the masked one), then the
// forecast driver and the component decomposition of the fitted model; and the built-in airline
// model of the engine's model objects driven through their operation table, stage by stage and
// whole. The figure is time per fit, forecast or decomposition, and per stage or model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/bench_host.h"
#include "engines/arima/arima_components.h"
#include "engines/arima/arima_engine.h"
#include "engines/arima/arima_forecast.h"
#include "engines/arima/arima_object.h"
#include "engines/arima/arma_kernels.h"
#include "engines/arima/iterative_fit.h"
#include "framework/model_option_codes.h"
#include "framework/variable_store.h"
#include "runtime/missing.h"
#include "tests/support/tracking_pool.h"

namespace arima_bench {

// (1 - 0.5B)(1 - 0.4B^12) x_t = (1 - 0.3B)(1 - 0.6B^12) e_t as sparse product polynomials
// (1 - sum c B^lag) and as dense coefficient arrays (a[lag] = -c).
const std::vector<int32_t> kArLags = {1, 12, 13};
const std::vector<double> kArCoefficients = {0.5, 0.4, -0.2};
const std::vector<int32_t> kMaLags = {1, 12, 13};
const std::vector<double> kMaCoefficients = {0.3, 0.6, -0.18};
constexpr int32_t kDegree = 13;

std::vector<double> denseOf(const std::vector<int32_t>& lags, const std::vector<double>& c) {
  std::vector<double> dense(kDegree + 1, 0.0);
  for (size_t t = 0; t < lags.size(); ++t) dense[lags[t]] = -c[t];
  return dense;
}

// n values of the seasonal ARMA process above, after a burn-in of 200.
std::vector<double> simulate(int32_t n) {
  std::mt19937_64 random(20240917);
  std::normal_distribution<double> draw(0.0, 1.0);
  const int32_t total = n + 200;
  std::vector<double> x(total, 0.0), e(total, 0.0);
  for (int32_t t = 0; t < total; ++t) {
    e[t] = draw(random);
    double value = e[t];
    for (size_t k = 0; k < kArLags.size(); ++k) {
      if (t >= kArLags[k]) value += kArCoefficients[k] * x[t - kArLags[k]];
    }
    for (size_t k = 0; k < kMaLags.size(); ++k) {
      if (t >= kMaLags[k]) value -= kMaCoefficients[k] * e[t - kMaLags[k]];
    }
    x[t] = value;
  }
  return std::vector<double>(x.begin() + 200, x.end());
}

void armaCovariances(benchmark::State& state) {
  const std::vector<double> ar = denseOf(kArLags, kArCoefficients);
  const std::vector<double> ma = denseOf(kMaLags, kMaCoefficients);
  std::vector<double> gamma(kDegree + 1), maCov(kDegree + 1), cross(kDegree + 1);
  std::vector<double> work(armArmaCovariancesWorkDoubles(kDegree));
  for (auto _ : state) {
    armArmaCovariances(kDegree, kDegree, ma.data(), ar.data(), gamma.data(), maCov.data(),
                       cross.data(), work.data());
    benchmark::DoNotOptimize(gamma.data());
  }
}
BENCHMARK(armaCovariances);

void innovationsLikelihood(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::vector<double> w = simulate(n);
  std::vector<double> work(armInnovationsWorkDoubles(kDegree, kDegree));
  std::vector<double> res(n), sd(n);
  std::vector<int32_t> maLags = kMaLags, arLags = kArLags;
  std::vector<double> maCoefficients = kMaCoefficients, arCoefficients = kArCoefficients;
  const InnovationsLikelihoodRequest request{.series = w.data(),
                                             .length = n,
                                             .ma = {3, maLags.data(), maCoefficients.data()},
                                             .ar = {3, arLags.data(), arCoefficients.data()},
                                             .work = work.data(),
                                             .standardizedInnovationOut = res.data(),
                                             .standardDeviationOut = sd.data()};
  InnovationsLikelihoodResult result{0.0, 0.0, 0.0};
  for (auto _ : state) {
    armInnovationsLikelihood(request, result);
    benchmark::DoNotOptimize(result.loglik);
  }
}
BENCHMARK(innovationsLikelihood)->Arg(144)->Arg(1200);

// Twelve years of a monthly log series: trend, a fixed season and airline-model noise
// (1 - B)(1 - B^12) u = (1 - 0.4B)(1 - 0.6B^12) e, sigma 0.04; `gaps` inside values missing.
std::vector<double> monthlySeries(int32_t gaps) {
  constexpr int32_t kLength = 144;
  std::mt19937_64 random(11);
  std::normal_distribution<double> shock(0.0, 0.04);
  std::vector<double> e(kLength + 13), y(kLength);
  for (double& v : e) v = shock(random);
  std::vector<double> u(kLength, 0.0);
  for (int32_t t = 0; t < kLength; ++t) {
    const int32_t s = t + 13;
    double value = e[s] - 0.4 * e[s - 1] - 0.6 * e[s - 12] + 0.24 * e[s - 13];
    if (t >= 1) value += u[t - 1];
    if (t >= 12) value += u[t - 12];
    if (t >= 13) value -= u[t - 13];
    u[t] = value;
  }
  for (int32_t t = 0; t < kLength; ++t) {
    y[t] = 5.0 + 0.01 * t + 0.15 * std::sin(2.0 * M_PI * t / 12.0) + u[t];
  }
  for (int32_t g = 0; g < gaps; ++g) y[40 + 37 * g] = kRtMissing;
  return y;
}

// The airline model with its start values, owning every array the records point into.
struct AirlineModel {
  std::vector<int32_t> diffLags{1, 12};
  std::vector<int32_t> maLags1{1}, maLags12{12};
  std::vector<double> ma1{0.1}, ma12{0.1};
  std::vector<LagFactor> maFactors;
  DifferenceList differencing{0, 2, nullptr};
  ArimaDependentPart dependent{};
  ArimaModel model{};

  AirlineModel() {
    differencing.lags = diffLags.data();
    maFactors = {{1, maLags1.data(), ma1.data()}, {1, maLags12.data(), ma12.data()}};
    dependent.transform = {kArmTransformNone, kRtMissing, kArmInverseNone};
    dependent.differencing = &differencing;
    dependent.noIntercept = 1;
    dependent.mu = kRtMissing;
    dependent.errorVariance = kRtMissing;
    dependent.maFactorCount = 2;
    dependent.maFactors = maFactors.data();
    model = {&dependent, 0, nullptr, nullptr};
  }
  void reset() {
    ma1[0] = 0.1;
    ma12[0] = 0.1;
  }
};

struct Sample {
  std::vector<double> values;
  ArimaSeriesInput input{};
  explicit Sample(int32_t gaps) : values(monthlySeries(gaps)) {
    input = {static_cast<int32_t>(values.size()), values.data(), {nullptr, nullptr}, 0, nullptr};
  }
  FitSpan span(int32_t lead) const { return {0, input.length, lead, {0, 0}}; }
};

ArimaxEstimation options(int32_t method) {
  ArimaxEstimation o{};
  o.method = method;
  o.maxIter = 50;
  o.delta = 0.001;
  o.converge = 0.001;
  o.gridVal = 0.005;
  o.singular = 1e-7;
  return o;
}

// One fit from the start values: prepare, list the parameters, lay out the result, iterate.
int32_t fitOnce(AirlineModel& m, const Sample& sample, int32_t method) {
  test_support::TrackingPool pool;
  m.reset();
  UsableSpan usable{};
  ArimaSeriesSet set{};
  int32_t status =
      armPrepareSeries(&m.model, sample.span(0), &sample.input, pool.pool(), &usable, &set);
  if (status != kArmStatusOk) return status;
  ArimaParameterList list{};
  ArimaFitResult* result = nullptr;
  status = armParameterList(&m.dependent, 0, nullptr, pool.pool(), &list);
  if (status != kArmStatusOk) return status;
  status =
      armCreateFitResult(pool.pool(), &m.model, usable.end - usable.first, list.count, &result);
  if (status != kArmStatusOk) return status;
  ArimaFitStatistics statistics{};
  return armIterativeFit(&m.model, &set, usable, options(method), list, pool.pool(), result,
                         &statistics);
}

void fit(benchmark::State& state) {
  const auto method = static_cast<int32_t>(state.range(0));
  const auto gaps = static_cast<int32_t>(state.range(1));
  const Sample sample(gaps);
  AirlineModel m;
  for (auto _ : state) {
    const int32_t status = fitOnce(m, sample, method);
    if (status != kArmStatusOk) state.SkipWithError("the fit failed");
    benchmark::DoNotOptimize(m.ma1[0]);
  }
}
BENCHMARK(fit)
    ->ArgNames({"method", "gaps"})
    ->Args({kArimaxMethodCls, 0})
    ->Args({kArimaxMethodUls, 0})
    ->Args({kArimaxMethodMl, 0})
    ->Args({kArimaxMethodUls, 3})
    ->Args({kArimaxMethodMl, 3})
    ->Unit(benchmark::kMicrosecond);

// Fits the airline model by the method of the first argument to the series with the number of
// gaps of the second, then times `once` on the fitted model, each time with a fresh pool.
template <typename Once>
void onFittedModel(benchmark::State& state, Once once) {
  const auto method = static_cast<int32_t>(state.range(0));
  const Sample sample(static_cast<int32_t>(state.range(1)));
  AirlineModel m;
  if (fitOnce(m, sample, method) != kArmStatusOk) state.SkipWithError("the fit failed");
  for (auto _ : state) {
    test_support::TrackingPool pool;
    if (once(m, sample, method, pool.pool()) != kArmStatusOk) state.SkipWithError("it failed");
  }
}

void fittedModelArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"method", "gaps"})
      ->Args({kArimaxMethodCls, 0})
      ->Args({kArimaxMethodMl, 0})
      ->Args({kArimaxMethodMl, 3})
      ->Unit(benchmark::kMicrosecond);
}

void forecast(benchmark::State& state) {
  onFittedModel(state, [](AirlineModel& m, const Sample& sample, int32_t method, HostPool* pool) {
    ArimaForecastResult* result = nullptr;
    const int32_t status = armForecastModel(&m.model, &sample.input, sample.span(24), method, 0.05,
                                            pool, pool, &result);
    benchmark::DoNotOptimize(result);
    return status;
  });
}
BENCHMARK(forecast)->Apply(fittedModelArgs);

void components(benchmark::State& state) {
  onFittedModel(state, [](AirlineModel& m, const Sample& sample, int32_t method, HostPool* pool) {
    ArimaComponents* result = nullptr;
    const int32_t status =
        armComponents(&m.model, &sample.input, sample.span(24), method, 0, pool, pool, &result);
    benchmark::DoNotOptimize(result);
    return status;
  });
}
BENCHMARK(components)->Apply(fittedModelArgs);

// ---- The model object through its operation table ----

// One engine extension for every object benchmark.
ExtensionHeader* engine() {
  static ExtensionHeader* const header = armCreateExtension(benchHost().services(), nullptr);
  return header;
}

// The stages an object goes through; the timed ones are creation, prepare, estimate, forecast.
enum ObjectStage : int64_t {
  kCreated = 0,
  kPrepared = 1,
  kEstimated = 2,
  kForecast = 3,
  kBound = 4,  // its series and window set, not yet prepared
};

// An object of the built-in airline model (season 12) over the sample, brought up to the stage.
ModelObject* airlineObject(const Sample& sample, ObjectStage stage) {
  ExtensionHeader* header = engine();
  if (header == nullptr) return nullptr;
  CreateSettings settings{};
  settings.seasonLength = 12;
  settings.encoding = kEncodingUtf16;
  auto* block = static_cast<EngineInterfaceBlock*>(header->interfaceBlock);
  ModelObject* o = block->createFromSpec(header, nullptr, &settings);
  if (o == nullptr || stage == kCreated) return o;
  ModelOperationTable* t = o->operations;
  MoVariable* v = nullptr;
  MoDataWindow window{0, sample.input.length, sample.values.data()};
  const int32_t end = sample.input.length + 12, lead = 12;
  bool ok = t->addVariable(o, kMoRoleDependent, u"Y", 1, &v) == 0 &&
            t->setVariableData(o, v, &window, 0) == 0 &&
            t->setOption(o, kMoOptionDependentEnd, &end) == 0 &&
            t->setOption(o, kMoOptionLead, &lead) == 0;
  if (ok && stage != kBound) ok = t->prepare(o, 0) == 0;
  if (ok && stage != kBound && stage >= kEstimated) ok = t->fit(o) == 0;
  if (ok && stage != kBound && stage >= kForecast) ok = t->forecast(o) == 0;
  if (!ok) {
    o->destroy(o, 0, 0, 0);
    return nullptr;
  }
  return o;
}

// range(0): the stage timed (0 create and destroy, 1 prepare, 2 estimate, 3 forecast), each
// repeated on one object brought up to the stage before it.
void objectStage(benchmark::State& state) {
  const auto stage = static_cast<ObjectStage>(state.range(0));
  const Sample sample(0);
  const ObjectStage before = stage == kPrepared ? kBound : ObjectStage(stage - 1);
  ModelObject* o = stage == kCreated ? nullptr : airlineObject(sample, before);
  if (stage != kCreated && o == nullptr) state.SkipWithError("the object could not be set up");
  for (auto _ : state) {
    int32_t status = 0;
    switch (stage) {
      case kCreated: {
        ModelObject* created = airlineObject(sample, kCreated);
        status = created != nullptr ? created->destroy(created, 0, 0, 0) : -1;
        break;
      }
      case kPrepared:
        status = o->operations->prepare(o, 0);
        break;
      case kEstimated:
        status = o->operations->fit(o);
        break;
      case kForecast:
        status = o->operations->forecast(o);
        break;
      case kBound:
        break;
    }
    if (status != 0) state.SkipWithError("the stage failed");
  }
  if (o != nullptr) o->destroy(o, 0, 0, 0);
}
BENCHMARK(objectStage)
    ->ArgName("stage")
    ->DenseRange(kCreated, kForecast)
    ->Unit(benchmark::kMicrosecond);

// One whole model: create, bind the series, prepare, estimate, forecast and destroy.
void objectModel(benchmark::State& state) {
  const Sample sample(0);
  for (auto _ : state) {
    ModelObject* o = airlineObject(sample, kForecast);
    if (o == nullptr) {
      state.SkipWithError("the model failed");
      break;
    }
    o->destroy(o, 0, 0, 0);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(objectModel)->Unit(benchmark::kMicrosecond);

}  // namespace arima_bench
