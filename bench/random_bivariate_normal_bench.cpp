// The bivariate normal distribution function, the Owen's T evaluation against the Gauss-Legendre
// one, on arguments like a bivariate probit's (limits drawn from N(0, 1.5^2), the correlation
// fixed per benchmark), per correlation band of the Gauss-Legendre rule, and in the tails
// (limits from -12 to -6, where the Gauss-Legendre form defers to the Owen's T one). Items per
// second is the figure that matters.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "random/probability.h"

namespace {

struct Arguments {
  std::vector<double> x, y;
};

Arguments draw(double centre, double spread, uint32_t seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal(centre, spread);
  Arguments a;
  for (int i = 0; i < 1024; ++i) {
    a.x.push_back(normal(engine));
    a.y.push_back(normal(engine));
  }
  return a;
}

using Cdf = double (*)(double, double, double, int32_t*);

void run(benchmark::State& state, Cdf cdf, double rho, double centre, double spread) {
  const Arguments a = draw(centre, spread, 20261229);
  double sum = 0;
  int32_t status = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) sum += cdf(a.x[i], a.y[i], rho, &status);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1024);
}

#define TM_BVN_BENCH(NAME, RHO, CENTRE, SPREAD)                                     \
  BENCHMARK_CAPTURE(run, OwenT_##NAME, dstBivariateNormalCdf, RHO, CENTRE, SPREAD); \
  BENCHMARK_CAPTURE(run, Legendre_##NAME, dstBivariateNormalCdfLegendre, RHO, CENTRE, SPREAD)

TM_BVN_BENCH(probit_rho0_4, 0.4, 0.0, 1.5);
TM_BVN_BENCH(probit_rho_minus0_4, -0.4, 0.0, 1.5);
TM_BVN_BENCH(rho0_1, 0.1, 0.0, 1.5);
TM_BVN_BENCH(rho0_6, 0.6, 0.0, 1.5);
TM_BVN_BENCH(rho0_9, 0.9, 0.0, 1.5);
TM_BVN_BENCH(rho0_97, 0.97, 0.0, 1.5);
TM_BVN_BENCH(rho_minus0_97, -0.97, 0.0, 1.5);
TM_BVN_BENCH(tails_rho0_5, 0.5, -9.0, 1.5);

}  // namespace
