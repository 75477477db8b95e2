// Host benchmarks: small-block pool allocation against malloc, and the cost of pushing and
// popping a trap frame around a guarded operation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench/bench_host.h"
#include "host/host.h"
#include "runtime/host_binding.h"
#include "runtime/trap.h"

namespace {

// Allocates and frees batches of 64 small blocks of mixed sizes: the pattern of record rows.
void BM_PoolSmallBlocks(benchmark::State& state) {
  HostServices* s = benchHost().services();
  HostPool* pool = s->createPool(s, nullptr, nullptr, "BenchPool");
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      blocks[i] = pool->allocate(pool, static_cast<int64_t>(16 + (i % 8) * 24), 0);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) pool->free(pool, block);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
  pool->release(pool);
}
BENCHMARK(BM_PoolSmallBlocks);

void BM_MallocSmallBlocks(benchmark::State& state) {
  std::vector<void*> blocks(64);
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = std::malloc(16 + (i % 8) * 24);
    benchmark::DoNotOptimize(blocks.data());
    for (void* block : blocks) std::free(block);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(blocks.size()));
}
BENCHMARK(BM_MallocSmallBlocks);

int32_t declineAll(HostContext*, HostTrapFrame*, uint32_t, int64_t) { return kTrapHandlerDeclined; }

// A guarded operation that does not trap: push, run, pop.
void BM_TrapFramePushPop(benchmark::State& state) {
  benchHost();
  HostJumpBuffer jump;
  int64_t work = 0;
  for (auto _ : state) {
    const bool trapped = rtRunGuarded(declineAll, jump, [&] { ++work; });
    benchmark::DoNotOptimize(trapped);
  }
  benchmark::DoNotOptimize(work);
}
BENCHMARK(BM_TrapFramePushPop);

}  // namespace
