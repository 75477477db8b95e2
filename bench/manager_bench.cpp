// The model manager over 1,000 monthly series: every series prepared and run by a session with
// the smoothing and ARIMA candidates of examples/specs/smoothing_arima_models.xml (simple,
// linear, Winters and the airline model, holdout 12, RMSE), with one session per thread. The
// figure is series per second at 1 and 8 threads. bench/manager_r_reference.R does the same
// candidate fits and holdout selection with R's forecast package for the ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "bench_host.h"
#include "manager/manager_extension.h"
#include "manager/score_document.h"
#include "runtime/missing.h"
#include "spec/keyword_tables.h"
#include "spec/spec_node.h"
#include "spec/spec_records.h"
#include "spec/spec_service.h"

namespace {

// The work of one iteration in both benchmarks below; the rate counters multiply by it, so another
// value changes the run time but not the unit of the figures.
constexpr int kSeries = 1000;
constexpr int kLength = 144;

// Series of the airline's shape: a level and trend that differ per series, a multiplicative
// season, and noise from a fixed linear congruential generator, so every run sees the same
// data (bench/manager_r_reference.R makes the same series).
std::vector<std::vector<double>> makeSeries() {
  std::vector<std::vector<double>> all(kSeries, std::vector<double>(kLength));
  uint64_t state = 12345;
  // Unsigned overflow supplies the modulus 2^64. The shift keeps the top 53 bits, and dividing by
  // 2^53 gives a double in [0, 1) without rounding. One state runs through all series in order, so
  // a change of kLength alters the noise of every series after the first.
  auto uniform = [&state] {
    state = (state * 6364136223846793005ull + 1442695040888963407ull);
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int s = 0; s < kSeries; ++s) {
    // Series 51, for example, has level 101 and trend 0.5 + 2 * 0.2 = 0.9. The combination of
    // level, trend and phase repeats every 350 series; only the noise then differs.
    const double level = 100 + s % 50, trend = 0.5 + (s % 7) * 0.2;
    for (int t = 0; t < kLength; ++t) {
      // The season swings 20 percent around 1 with period 12, and s % 5 shifts its phase by whole
      // radians.
      const double season = 1 + 0.2 * std::sin(2 * M_PI * (t % 12) / 12.0 + s % 5);
      all[s][t] = (level + trend * t) * season + 5 * (uniform() - 0.5);
    }
  }
  return all;
}

// A file that cannot be opened gives an empty string, the same as an empty file; Documents::serve
// relies on this to detect an absent document.
std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Owns the texts handed to the spec node as bare pointers. A deque leaves its elements in place
// when it grows at the end, so earlier pointers stay valid; a vector could move the strings. The
// object must live as long as those pointers are in use.
struct Documents {
  std::deque<std::u16string> texts;
  // Static so that it fits the plain function pointer of SpecLoader; the object arrives through
  // context, set as loaderContext below. A document without an ARIMAXSpec element is reported as
  // the smoothing kind.
  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t,
                       uint64_t* typeCode, const void** text, int64_t* textLength, uint64_t*) {
    auto* self = static_cast<Documents*>(context);
    const std::string file = std::string(TM_EXAMPLES_DIR) + "/specs/" +
                             host::toUtf8(std::u16string_view(name, static_cast<size_t>(length))) +
                             ".xml";
    const std::string content = readFile(file);
    *text = nullptr;
    // An absent document is not an error here: the result is 0 with a null text, and the type code
    // and length stay unwritten.
    if (content.empty()) return 0;
    *typeCode = specLoaderTypeCode(
        content.find("<ARIMAXSpec") != std::string::npos ? kSpecKindArimax : kSpecKindEsm);
    const std::u16string& kept = self->texts.emplace_back(host::toUtf16(content));
    *text = kept.data();
    *textLength = static_cast<int64_t>(kept.size());
    return 0;
  }
};

void BM_ManagerThroughput(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  HostServices* services = benchHost().services();
  // Built once and shared by the runs with 1 and 8 threads, which only read it.
  static const std::vector<std::vector<double>> series = makeSeries();
  ExtensionHeader* specs = specCreateExtension(services, nullptr);
  ExtensionHeader* manager = mgrCreateExtension(services, nullptr);
  Documents documents;
  SpecLoader loader{Documents::serve};
  const std::u16string listName = u"smoothing_arima_models";
  SpecNodeSettings nodeSettings{};
  nodeSettings.name = listName.data();
  nodeSettings.nameLength = static_cast<int32_t>(listName.size());
  nodeSettings.loader = &loader;
  nodeSettings.loaderContext = &documents;
  nodeSettings.seasonLength = 12;
  SpecNode* node = specCreateStandaloneNode(specs, &nodeSettings, nullptr);
  const std::u16string list =
      host::toUtf16(readFile(std::string(TM_EXAMPLES_DIR) + "/specs/smoothing_arima_models.xml"));
  // The list itself is passed in as text under the node's own name; the loader is there for
  // documents asked for by name.
  node->table->loadNamedText(node, listName.data(), static_cast<int64_t>(listName.size()),
                             list.data(), static_cast<int64_t>(list.size()));
  node->table->resolve(node);

  MgrOptions options{};
  options.runMode = 1;
  options.lead = 12;
  options.significance = 0.05;
  options.holdoutPercent = options.intermittencyThreshold = options.seasonalityLevel =
      options.intermittencyBase = kRtMissing;
  options.holdout = -1;
  options.trailingZeroLimit = INT64_MAX;
  options.trailingZeroPercent = 100;
  options.minimumObservations = options.trendMinimum = 1;
  options.wantOutest = options.wantOutstat = options.wantModelSelect = options.wantOutlog = 1;
  const std::u16string interval = u"MONTH";
  const double firstDate = 0;
  // The settings hold pointers to options, interval and firstDate, so these locals are declared
  // outside the loop and outlive every session.
  MgrCreateSettings settings{};
  settings.options = &options;
  settings.provider = node;
  settings.intervalName = interval.data();
  settings.intervalNameLength = static_cast<int32_t>(interval.size());
  settings.firstDate = &firstDate;
  settings.endDate = settings.baseDate = kRtMissing;  // none given
  settings.cycleLength = 12;
  auto* block = static_cast<MgrInterfaceBlock*>(manager->interfaceBlock);
  // Sessions are opened before the timed loop, so their set-up is not part of the figure.
  std::vector<MgrSession*> sessions;
  for (int w = 0; w < threads; ++w)
    sessions.push_back(block->openSession(manager, &settings, nullptr));

  for (auto _ : state) {
    // Each worker touches only its own session, so the loop needs no lock.
    auto work = [&](int w) {
      MgrSession* session = sessions[static_cast<size_t>(w)];
      // Workers take interleaved series: with 8 threads, worker 3 runs 3, 11, 19 and so on to 995,
      // which is 125 series each.
      for (int s = w; s < kSeries; s += threads) {
        const std::u16string name = u"s" + host::toUtf16(std::to_string(s));
        const MgrSeries input{name.data(), static_cast<int32_t>(name.size()), 0,
                              series[static_cast<size_t>(s)].data(), kLength};
        session->block->setSeries(session, &input);
        session->block->prepare(session);
        benchmark::DoNotOptimize(session->block->run(session));
      }
    };
    std::vector<std::thread> pool;
    for (int w = 0; w < threads; ++w) pool.emplace_back(work, w);
    // All workers must be joined before the pool goes out of scope, since destroying a joinable
    // std::thread ends the process. Starting and joining threads is inside the timed region.
    for (std::thread& t : pool) t.join();
  }
  state.counters["series/s"] =
      benchmark::Counter(static_cast<double>(kSeries) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  // Sessions go first, then the node they were given as provider, then the extensions.
  for (MgrSession* s : sessions) s->close(s, 0, 0, 0);
  node->destroy(node);
  manager->destroy(manager);
  specs->destroy(specs);
}

}  // namespace

// Wall time is needed because the main thread mostly waits in join, and its CPU time would make
// the rate far too high. One iteration is already a full pass over 1,000 series.
BENCHMARK(BM_ManagerThroughput)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Score documents of 1,000 series: for each, the stored forecasts of a smoothing model (twelve
// forecasts with standard errors and limits) gathered into its ESMScore element and the whole
// XMLIS document assembled, serialised and handed to a sink, as the session's score operation
// does after a run. The figure is documents per second.
namespace {

int32_t benchNameScore(void*, MgrSession*, char16_t* name, int32_t* length) {
  name[0] = u'y';
  *length = 1;
  return 0;
}
// Drops the text and adds its length to the int64_t behind user, which must be the units counter
// passed to mgrWriteScoreDocument.
int32_t benchStoreScore(void* user, MgrSession*, const char16_t*, int32_t, const char*,
                        const char16_t*, int64_t length) {
  *static_cast<int64_t*>(user) += length;
  return 0;
}

// Fills a session state by hand instead of running a fit, so the time covers building the result
// tree, gathering and writing.
void BM_ScoreDocuments(benchmark::State& state) {
  host::Host& host = benchHost();
  HostServices* services = host.services();
  ExtensionHeader* manager = mgrCreateExtension(services, nullptr);
  MgrSessionState s;
  s.host = services;
  s.extension = mgrExtensionOf(manager);
  const uint8_t record[24] = {};
  s.pool = services->createPool(services, record, nullptr, "bench");
  s.intervalName = u"MONTH";
  s.series.name = u"y";
  s.options.lead = 12;
  s.series.observations = s.series.usable = kLength;
  const std::vector<std::vector<double>> series = makeSeries();
  const MgrScoreSink sink{benchNameScore, benchStoreScore};
  int64_t units = 0;
  for (auto _ : state) {
    for (int k = 0; k < kSeries; ++k) {
      // Replacing the root frees the tree of the previous document, so each document starts from a
      // fresh one.
      s.root = std::make_unique<ModelNode>();
      s.root->type = kMgrNodeList;
      auto leaf = std::make_unique<ModelNode>();
      leaf->type = kMgrNodeEsm;
      leaf->fitOutcome = 1;
      MgrResults& r = leaf->results;
      r.length = kLength + 12;
      r.predicted.assign(series[static_cast<size_t>(k)].begin(),
                         series[static_cast<size_t>(k)].end());
      // The 144 observed values stand in as predictions, and the last one is repeated for the 12
      // forecast positions, indices 144 to 155.
      r.predicted.resize(static_cast<size_t>(r.length), series[static_cast<size_t>(k)].back());
      r.standardError.assign(static_cast<size_t>(r.length), 1.5);
      r.lower = r.predicted;
      r.upper = r.predicted;
      // The raw pointer is taken before the move, which leaves leaf null; the node itself keeps
      // its address, so chosen stays valid while root owns it.
      s.root->chosen = leaf.get();
      s.root->children.push_back(std::move(leaf));
      // Gathering must come first: the writer receives only the state, not the leaf.
      mgrGatherScore(s, *s.root->chosen, nullptr);
      if (mgrWriteScoreDocument(s, sink, &units) != 0) state.SkipWithError("not written");
    }
  }
  state.counters["documents_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kSeries, benchmark::Counter::kIsRate);
  benchmark::DoNotOptimize(units);
  // The tree is dropped before the pool is released, and the pool before the manager is destroyed.
  s.root.reset();
  s.pool->release(s.pool);
  manager->destroy(manager);
}

}  // namespace

BENCHMARK(BM_ScoreDocuments)->Unit(benchmark::kMillisecond);
