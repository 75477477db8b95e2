// Host benchmarks: small-block pool allocation against malloc, the cost of pushing and popping
// a trap frame around a guarded operation, and reading a CSV data set of 1,000 series by 1,000
// rows (time per data set, and bytes per second).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_host.h"
#include "host/data_set.h"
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

// A monthly data set: a date column and `series` numeric columns of `rows` values each, with a
// missing value now and then.
std::string monthlyCsv(int series, int rows) {
  std::string text = "date";
  for (int s = 0; s < series; ++s) text += ",s" + std::to_string(s);
  text += "\n";
  for (int r = 0; r < rows; ++r) {
    const int year = 1900 + r / 12, month = 1 + r % 12;
    text += std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month) + "-01";
    for (int s = 0; s < series; ++s) {
      text += ',';
      if ((r * 31 + s * 17) % 97 != 0) text += std::to_string(100.0 + 0.37 * r + s * 1.25);
    }
    text += '\n';
  }
  return text;
}

void BM_ReadDataSet(benchmark::State& state) {
  const std::string text = monthlyCsv(1000, 1000);
  for (auto _ : state) {
    host::DataSet data;
    const host::DataSetResult result = host::readDataSet(text, data);
    if (!result.ok) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(data.columns.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadDataSet)->Unit(benchmark::kMillisecond);

}  // namespace
