// Benchmarks of the ARIMA engine: the theoretical autocovariances of a seasonal ARMA process,
// the exact likelihood by the innovations algorithm over a monthly series, and whole iterative
// fits (ML, ULS and CLS) of a seasonal ARMA model. Figures: time per call and time per fit.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engines/arima/arma_kernels.h"
#include "engines/arima/iterative_fit.h"
#include "host/host.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"

namespace {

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
  double sse = 0.0, loglik = 0.0, logDet = 0.0;
  for (auto _ : state) {
    armInnovationsLikelihood(w.data(), n, kMaCoefficients.data(), kMaLags.data(), 3,
                             kArCoefficients.data(), kArLags.data(), 3, 1, 0, work.data(),
                             res.data(), sd.data(), &sse, &loglik, &logDet);
    benchmark::DoNotOptimize(loglik);
  }
}
BENCHMARK(innovationsLikelihood)->Arg(144)->Arg(1200);

// One iterative fit of (1 - phi B)(1 - Phi B^12)(x_t - mu) = (1 - theta B)(1 - Theta B^12) e_t
// from fixed start values; range(0) is the method (0 CLS, 1 ML, 2 ULS).
void seasonalFit(benchmark::State& state) {
  const int32_t method = static_cast<int32_t>(state.range(0));
  host::HostOptions options;
  options.readEnvironment = false;
  auto host = host::Host::create(options);
  rtBindHost(host->services());
  std::vector<double> y = simulate(144);
  for (double& v : y) v += 10.0;

  ArimaxEstimation estimation{};
  estimation.method = method;
  estimation.maxIter = 50;
  estimation.delta = 0.001;
  estimation.converge = 0.001;
  estimation.singular = 1e-7;

  int32_t lag1 = 1, lag12 = 12;
  double fits = 0.0;
  for (auto _ : state) {
    double ar1 = 0.1, ar12 = 0.1, ma1 = 0.1, ma12 = 0.1;
    LagFactor arFactors[2] = {{1, &lag1, &ar1}, {1, &lag12, &ar12}};
    LagFactor maFactors[2] = {{1, &lag1, &ma1}, {1, &lag12, &ma12}};
    ArimaDependentPart dependent{};
    dependent.mu = 10.0;
    dependent.errorVariance = kRtMissing;
    dependent.arFactorCount = 2;
    dependent.arFactors = arFactors;
    dependent.maFactorCount = 2;
    dependent.maFactors = maFactors;
    ArimaModel model{&dependent, 0, nullptr, nullptr};
    ArimaSeriesSet set{};
    set.length = static_cast<int32_t>(y.size());
    set.dependent = y.data();
    const char poolRecord[24] = {};
    HostPool* pool = host->services()->createPool(host->services(), poolRecord, nullptr, "bench");
    ArimaParameterList list{};
    ArimaFitResult* result = nullptr;
    ArimaFitStatistics statistics{};
    int32_t status = armParameterList(&dependent, 0, nullptr, pool, &list);
    if (status == kArmStatusOk) {
      status = armCreateFitResult(pool, &model, set.length, list.count, &result);
    }
    if (status == kArmStatusOk) {
      status = armIterativeFit(&model, &set, {0, set.length, 0}, estimation, list, pool, result,
                               &statistics);
    }
    pool->release(pool);
    if (status != kArmStatusOk) {
      state.SkipWithError("the fit failed");
      break;
    }
    benchmark::DoNotOptimize(ar1);
    fits += 1.0;
  }
  state.counters["per_fit"] =
      benchmark::Counter(fits, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  rtBindHost(nullptr);
}
BENCHMARK(seasonalFit)->ArgName("method")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
