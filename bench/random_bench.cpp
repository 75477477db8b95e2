// Random-number library speed: uniforms per second from each generator's default uniform (one
// indirect call per draw, as the procedures draw), and normal, gamma and Poisson variates per
// second through the distribution methods. Items per second is the figure that matters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "random/services.h"
#include "random/stream_ops.h"
#include "random/variates.h"
#include "runtime/host_binding.h"

namespace {

// Builds a seeded random stream and times draws from it, 1024 to an iteration. Both benchmark
// templates get their stream from makeStream before the timed loop, so setup is not measured. The
// uniforms family names a generator and calls the stream's own draw pointer, while variates passes
// a null method and hands the stream to a distribution lambda. Each run adds its draws to a sum
// that DoNotOptimize keeps alive, so the loop can't be dropped.
std::unique_ptr<RandomStream> makeStream(const char* method) {
  rtBindHost(nullptr);  // no host: no messages, no settings
  auto s = std::make_unique<RandomStream>();
  // Must come before rngPrepareStream and the two assignments below, since it would wipe whatever
  // they store.
  std::memset(s.get(), 0, sizeof(RandomStream));
  rngPrepareStream(s.get());
  s->requestedMethod = method;
  s->seedValue = 20241217;
  rngInitVariateStream(s.get());
  return s;
}

void uniforms(benchmark::State& state, const char* method) {
  // Checked before any stream is made. SkipWithError only marks the run, so the return is needed
  // to leave the function.
  if (std::strcmp(method, "RDRAND") == 0 && rngCpuHasRdrand() == 0) {
    state.SkipWithError("no RDRAND on this processor");
    return;
  }
  auto s = makeStream(method);
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) sum += s->draw(s->state);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1024);
}

// NAME serves twice, as the benchmark's suffix and, through #NAME, as the method string, so an
// entry must be spelled exactly as the library's method name.
#define TM_UNIFORM_BENCH(NAME) BENCHMARK_CAPTURE(uniforms, NAME, #NAME)
TM_UNIFORM_BENCH(XOR64);
TM_UNIFORM_BENCH(XOR128);
TM_UNIFORM_BENCH(XOR1024);
TM_UNIFORM_BENCH(XOR4096);
TM_UNIFORM_BENCH(XORGENS);
TM_UNIFORM_BENCH(FRY2X64);
TM_UNIFORM_BENCH(FRY2X32);
TM_UNIFORM_BENCH(FRY4X64);
TM_UNIFORM_BENCH(RDRAND);
TM_UNIFORM_BENCH(SUBKEY32);
TM_UNIFORM_BENCH(SUBKEY64);
TM_UNIFORM_BENCH(RANUNI);
TM_UNIFORM_BENCH(PCG64I);
TM_UNIFORM_BENCH(PCG32I);
TM_UNIFORM_BENCH(MH3);
TM_UNIFORM_BENCH(MT64);
TM_UNIFORM_BENCH(MT1998);
TM_UNIFORM_BENCH(MT32);
TM_UNIFORM_BENCH(MTHYBRID);

template <class Draw>
void variates(benchmark::State& state, Draw draw) {
  auto s = makeStream(nullptr);
  double sum = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1024; ++i) sum += draw(s.get());
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 1024);
}

BENCHMARK_CAPTURE(variates, Normal, [](RandomStream* s) { return dstDrawNormal(s); });
BENCHMARK_CAPTURE(variates, Gamma0_5, [](RandomStream* s) { return dstDrawGamma(s, 0.5); });
BENCHMARK_CAPTURE(variates, Gamma3_7, [](RandomStream* s) { return dstDrawGamma(s, 3.7); });
BENCHMARK_CAPTURE(variates, Poisson2_5, [](RandomStream* s) { return dstDrawPoisson(s, 2.5); });
BENCHMARK_CAPTURE(variates, Poisson40, [](RandomStream* s) { return dstDrawPoisson(s, 40); });
BENCHMARK_CAPTURE(variates, Poisson200, [](RandomStream* s) { return dstDrawPoisson(s, 200); });

}  // namespace
