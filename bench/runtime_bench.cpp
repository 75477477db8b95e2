// Benchmarks of the module runtime: rtExp and rtPow against std::exp and std::pow over a
// spread of arguments that never trap; the figure is time per call. Pools and trap frames are
// measured in host_bench.cpp.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "runtime/trap_math.h"

// ---- Trap math: exponential and power ----

namespace trap_math_bench {

constexpr size_t kArguments = 4096;  // cycled through so the branch predictor sees a spread

std::vector<double> uniform(double low, double high, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> draw(low, high);
  std::vector<double> values(kArguments);
  for (double& v : values) v = draw(random);
  return values;
}

// Exponential arguments: range 0 is |x| <= 1, range 1 the whole finite range.
std::vector<double> expArguments(int64_t range) {
  return range == 0 ? uniform(-1.0, 1.0, 1) : uniform(-700.0, 700.0, 2);
}

template <double (*Exp)(double)>
void benchExp(benchmark::State& state) {
  const std::vector<double> x = expArguments(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Exp(x[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

double stdExp(double x) { return std::exp(x); }

void BM_RtExp(benchmark::State& state) { benchExp<rtExp>(state); }
void BM_StdExp(benchmark::State& state) { benchExp<stdExp>(state); }
BENCHMARK(BM_RtExp)->Arg(0)->Arg(1);
BENCHMARK(BM_StdExp)->Arg(0)->Arg(1);

// Power arguments: range 0 positive bases with non-integral exponents (the general path),
// range 1 small whole exponents (repeated squaring), range 2 bases near 1 with exponents
// beyond 2^31 (through e^(b·ln a)).
struct PowArguments {
  std::vector<double> base, exponent;
};

PowArguments powArguments(int64_t range) {
  PowArguments args;
  if (range == 0) {
    args.base = uniform(1e-3, 1e3, 3);
    args.exponent = uniform(-20.0, 20.0, 4);
  } else if (range == 1) {
    args.base = uniform(-10.0, 10.0, 5);
    args.exponent = uniform(-12.0, 12.0, 6);
    for (double& b : args.exponent) b = std::round(b);
  } else {
    args.base = uniform(0.999999999, 1.000000001, 7);
    args.exponent = uniform(3e9, 1e11, 8);
  }
  return args;
}

template <double (*Pow)(double, double)>
void benchPow(benchmark::State& state) {
  const PowArguments args = powArguments(state.range(0));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Pow(args.base[i], args.exponent[i]));
    i = (i + 1) % kArguments;
  }
  state.SetItemsProcessed(state.iterations());
}

double stdPow(double a, double b) { return std::pow(a, b); }

void BM_RtPow(benchmark::State& state) { benchPow<rtPow>(state); }
void BM_StdPow(benchmark::State& state) { benchPow<stdPow>(state); }
BENCHMARK(BM_RtPow)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_StdPow)->Arg(0)->Arg(1)->Arg(2);

}  // namespace trap_math_bench
