// Levelization benchmarks: the levelization of 10^6 observations with three CLASS variables (40,
// 12 and 250 levels) and a continuous one, on one thread and on 8 worker threads, under the
// reference coding (full rank) and the GLM coding (which also collects the observed level
// combinations), and the design rows of every observation of the levelized design. With
// TM_LIMDEP_DATA=FILE the data are also written there as CSV for limdep_model_matrix.R. Also the
// selection of the percentiles of a chain of 10^6 draws in one pass, beside a full sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/platform/host.h"
#include "procs/limdep/design/effect_table.h"
#include "procs/limdep/statements/effect_language.h"
#include "procs/limdep/bayes/chain_order_statistics.h"
#include "procs/limdep/levelization/levelize_context.h"
#include "runtime/host_binding.h"

namespace {

// Builds one fixed set of pseudo-random rows, copies it into each Levelization, and feeds the copy
// to the levelizer through callbacks that move a row cursor. The Levelization constructor links
// the effects, builds the design from them and fills the context; zlevrgi then works on that
// context, and must have run before BM_DesignRows can size or fill a row. Settings travel through
// the global gSettings, which each levelization benchmark sets before zlevrgi runs.
// BM_ChainPercentiles shares none of this and works on a chain of its own.
constexpr int64_t kRows = 1000000;

// A (text, 40 values), B (12 values), C (250 values, skewed), x (continuous); no missing values.
struct Data {
  std::vector<std::string> a;
  std::vector<double> b, c, x;
  // Cursor for the callbacks in sourceOf. It starts at -1 because next advances before it tests,
  // so number and text are valid only after next has returned 1.
  int64_t row = -1;
};

const Data& data() {
  static const Data d = [] {
    Data d;
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int64_t i = 0; i < kRows; ++i) {
      // Xorshift needs a nonzero state, and the fixed seed gives the same rows in every run. One
      // draw per row serves all four variables through different shifts.
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const uint64_t r = state;
      std::string level(1, 'g');
      level += std::to_string((r >> 8) % 40);
      d.a.push_back(level);
      d.b.push_back(1.5 * static_cast<double>((r >> 16) % 12));
      const uint64_t u = (r >> 24) % 250;
      // Integer division crowds the small draws onto low levels: u from 0 to 15 all give 0, while
      // 248 gives 246 and 249 gives 248.
      d.c.push_back(static_cast<double>(u * u / 250));
      d.x.push_back(static_cast<double>((r >> 44) % 1000) / 8.0 - 60.0);
    }
    if (const char* path = std::getenv("TM_LIMDEP_DATA")) {
      std::ofstream out(path);
      out << "A,B,C,x\n";
      for (int64_t i = 0; i < kRows; ++i)
        out << d.a[size_t(i)] << ',' << d.b[size_t(i)] << ',' << d.c[size_t(i)] << ','
            << d.x[size_t(i)] << '\n';
    }
    return d;
  }();
  return d;
}

limdep::LevelizeDataSource sourceOf(Data* d) {
  limdep::LevelizeDataSource s;
  s.context = d;
  s.rewind = [](void* c) { static_cast<Data*>(c)->row = -1; };
  s.next = [](void* c) -> int32_t {
    auto* d = static_cast<Data*>(c);
    return ++d->row < static_cast<int64_t>(d->a.size()) ? 1 : 0;
  };
  s.number = [](void* c, int32_t v) {
    const auto* d = static_cast<Data*>(c);
    const auto r = static_cast<size_t>(d->row);
    return v == 2 ? d->b[r] : v == 3 ? d->c[r] : d->x[r];
  };
  s.text = [](void* c, int32_t, const char** text) {
    const auto* d = static_cast<Data*>(c);
    // The caller receives a pointer into the row's own string, with no copy, so the Data must
    // outlive the use of the text.
    const std::string& value = d->a[static_cast<size_t>(d->row)];
    *text = value.data();
    return static_cast<int32_t>(value.size());
  };
  return s;
}

bool variableInfo(void*, int32_t number, DesignVariable* entry) {
  if (number < 1 || number > 4) return false;
  static const char* const kNames[] = {"A", "B", "C", "x"};
  entry->name = kNames[number - 1];
  entry->type = number == 1 ? 2 : 1;
  entry->length = 8;
  return true;
}
const DesignVariableSource kVariables{nullptr, variableInfo, nullptr};

std::map<std::string, double> gSettings;
bool readSetting(void*, std::string_view name, double* value) {
  const auto at = gSettings.find(std::string(name));
  // An unknown name leaves *value untouched, so an empty gSettings answers false to every query.
  if (at == gSettings.end()) return false;
  *value = at->second;
  return true;
}

// The model A + B + C + A*B + x.
struct Levelization {
  Levelization(HostServices* host, HostPool* pool, bool glm) : state(limdep::EffectHost{}, 20) {
    struct Item {
      const char* name;
      std::vector<int32_t> continuous, crossed;
    };
    // The item numbers are zero-based positions in the request's lists below, not variable
    // numbers: crossed {0, 1} picks classNumbers 1 and 2, which are A and B, and continuous {0}
    // picks variable 4, x.
    for (const Item& item : std::vector<Item>{
             {"A", {}, {0}}, {"B", {}, {1}}, {"C", {}, {2}}, {"A*B", {}, {0, 1}}, {"x", {0}, {}}}) {
      limdep::EffectNode* node = limdep::effAllocEffect(state);
      node->name = item.name;
      node->continuousItems = item.continuous;
      node->crossItems = item.crossed;
      *state.chainTail = node;
      // The tail holds the address of the last next link, so the following effect is appended
      // without walking the chain.
      state.chainTail = &node->next;
    }
    DesignEffectRequest request;
    request.variables = &kVariables;
    request.classNumbers = {1, 2, 3};
    request.continuousNumbers = {4};
    request.parseState = &state;
    effBuildDesignEffects(&design, request);
    // The coding is set in two places that must agree: the design's full-rank flag and the coding
    // kind of each class variable. Both are set before zlevrgi reads the design.
    if (!glm) design.modelFlags |= kDesignFullRankCoding;
    for (DesignVariable& v : design.classTable) v.levels.codingKind = glm ? 0 : kCodingReference;
    context.source = sourceOf(&rows);
    context.pool = pool;
    context.tree = LevelTreeServices{pool, nullptr, nullptr};
    context.design = &design;
    context.settings = limdep::LevelizeSettings{nullptr, readSetting, readSetting, host};
  }
  // A private copy, because the cursor moves while data() is shared and const. The context keeps
  // the addresses of rows and design, so a Levelization must stay where it was constructed; a copy
  // would still point into the old object.
  Data rows = data();
  limdep::EffectParseState state;
  DesignRowSpec design;
  limdep::LevelizeContext context;
};

struct BenchHost {
  BenchHost() {
    host::HostOptions options;
    options.readEnvironment = false;
    host = host::Host::create(options);
    services = host->services();
    rtBindHost(services);
  }
  HostPool* pool() {
    const unsigned char record[24] = {};
    return services->createPool(services, record, nullptr, "levelize bench");
  }
  std::unique_ptr<host::Host> host;
  HostServices* services = nullptr;
};

BenchHost& benchHost() {
  // Created on the first call and then shared, so the host is set up and bound once for all
  // benchmarks.
  static BenchHost h;
  return h;
}

// Arguments: worker threads (1: one thread; 8: CPUCOUNT 4), coding (0 reference, 1 GLM).
void BM_Levelize(benchmark::State& state) {
  const auto threads = state.range(0);
  // Assigned afresh for each run, so that a one-thread run does not inherit the threaded settings
  // of an earlier one. With 8 threads CPUCOUNT becomes 4.
  gSettings = threads > 1 ? std::map<std::string, double>{{"_testthread", 1},
                                                          {"THREADS", 1},
                                                          {"CPUCOUNT", double(threads / 2)}}
                          : std::map<std::string, double>{};
  BenchHost& host = benchHost();
  data();
  for (auto _ : state) {
    state.PauseTiming();
    HostPool* pool = host.pool();
    auto run = std::make_unique<Levelization>(host.services, pool, state.range(1) == 1);
    state.ResumeTiming();
    if (limdep::zlevrgi(&run->context) != 0) state.SkipWithError("levelization failed");
    benchmark::DoNotOptimize(run->design.columnTotal);
    state.PauseTiming();
    // Without this check a fall back to one thread would be reported under the label of 8 threads.
    if (threads > 1 && run->context.threadedCollections == 0)
      state.SkipWithError("the threaded form did not run");
    // The context holds the pool's pointer, so the Levelization goes before the pool is released.
    // Both happen with the timer paused.
    run.reset();
    pool->release(pool);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
// Wall time is needed because CPU time would by default count the main thread alone and miss the
// workers.
BENCHMARK(BM_Levelize)
    ->ArgsProduct({{1, 8}, {0, 1}})
    ->ArgNames({"threads", "glm"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The design rows of every observation (reference coding: the columns of R's model.matrix).
void BM_DesignRows(benchmark::State& state) {
  gSettings = {};
  BenchHost& host = benchHost();
  HostPool* pool = host.pool();
  Levelization run(host.services, pool, false);
  if (limdep::zlevrgi(&run.context) != 0) state.SkipWithError("levelization failed");
  std::vector<double> row(static_cast<size_t>(run.design.columnTotal));
  double sum = 0;
  for (auto _ : state) {
    // The previous pass, like the levelization itself, leaves the cursor moved, so each iteration
    // starts by rewinding.
    run.context.source.rewind(run.context.source.context);
    while (run.context.source.next(run.context.source.context) != 0) {
      limdep::zcywf(&run.context, nullptr, nullptr, nullptr);
      effFillDesignRow(&run.context.rows, nullptr, nullptr, row.data());
      sum += row.back();
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["columns"] = run.design.columnTotal;
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DesignRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 2.5%, 5%, 25%, 50%, 75%, 95% and 97.5% points and both ends of a chain of 10^6 draws:
// selection in one pass (argument 0) against sorting the copy (argument 1).
void BM_ChainPercentiles(benchmark::State& state) {
  constexpr int32_t kDraws = 1000000;
  std::vector<double> chain(kDraws);
  uint64_t seed = 88172645463325252ull;
  for (double& v : chain) {  // xorshift draws, summed in pairs for a hump-shaped chain
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    v = static_cast<double>(seed >> 11) * 0x1.0p-53;
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    v += static_cast<double>(seed >> 11) * 0x1.0p-53;
  }
  const std::vector<double> fractions = {0, 0.025, 0.05, 0.25, 0.5, 0.75, 0.95, 0.975, 1};
  std::vector<double> positions;
  // Zero-based and possibly fractional positions: 0.5 gives 499999.5, and the ends give 0 and
  // 999999.
  for (double p : fractions) positions.push_back(p * (kDraws - 1));
  std::vector<double> work(kDraws), at(positions.size()), next(positions.size());
  for (auto _ : state) {
    // Both methods reorder their input, so each iteration starts from the unsorted chain. The copy
    // is timed in both arms and therefore does not favour either.
    work = chain;
    if (state.range(0) == 0) {
      limdep::ldvQuantiles(kDraws, work.data(), static_cast<int32_t>(positions.size()),
                           positions.data(), at.data(), next.data());
    } else {
      std::sort(work.begin(), work.end());
      for (size_t i = 0; i < positions.size(); ++i)
        at[i] = work[static_cast<size_t>(std::ceil(positions[i]))];
    }
    benchmark::DoNotOptimize(at.data());
  }
  state.SetItemsProcessed(state.iterations() * kDraws);
}
BENCHMARK(BM_ChainPercentiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
