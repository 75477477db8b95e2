// The posterior statistics of a chain of 10^5 draws (an AR(1) chain with coefficient 0.8):
// every statistic of the posterior tables (summary, percentiles, equal-tail and HPD intervals,
// autocorrelations, effective sample size, Monte Carlo standard error, Heidelberger-Welch,
// Geweke and Raftery-Lewis), once per parameter as the table pass runs them. With
// TM_POSTERIOR_CHAIN=FILE the chain is also written there as CSV for limdep_posterior_r.R.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "procs/limdep/bayes/mcmc_summary.h"

namespace {

constexpr int32_t kDraws = 100000;

const std::vector<double>& chain() {
  static const std::vector<double> x = [] {
    std::vector<double> x(kDraws);
    uint64_t state = 0x9E3779B97F4A7C15ull;
    const auto uniform = [&state] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return (static_cast<double>(state >> 11) + 0.5) / 9007199254740992.0;
    };
    double previous = 0;
    for (double& v : x) {
      const double normal = std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
      previous = 0.8 * previous + normal;
      v = previous;
    }
    if (const char* file = std::getenv("TM_POSTERIOR_CHAIN")) {
      std::ofstream out(file);
      out.precision(17);
      out << "x\n";
      for (double v : x) out << v << "\n";
    }
    return x;
  }();
  return x;
}

void everyPosteriorStatistic(benchmark::State& state) {
  limdep::McmcOptions o;
  o.n = kDraws;
  o.summary = o.mcse = o.autocorr = o.quantiles = o.hpd = o.ess = true;
  o.geweke = o.heidelberger = o.raftery = true;
  o.maxLag = 300;
  const int32_t lags[] = {1, 5, 10, 50};
  o.lags = lags;
  o.lagCount = 4;
  const double percentiles[] = {0.025, 0.25, 0.5, 0.75, 0.975};
  o.percentiles = percentiles;
  o.percentileCount = 5;
  limdep::McmcSummaryContext context;
  limdep::bayCreateSummaryContext(context, o, nullptr, limdep::McmcMessageSink());
  for (auto _ : state) {
    context.sample = chain();
    context.given = kDraws;
    benchmark::DoNotOptimize(limdep::bayRunDiagnostics(context));
  }
}
BENCHMARK(everyPosteriorStatistic)->Unit(benchmark::kMillisecond);

}  // namespace
