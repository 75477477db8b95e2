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
#include "runtime/missing.h"
#include "spec/spec_node.h"
#include "spec/spec_service.h"

namespace {

constexpr int kSeries = 1000;
constexpr int kLength = 144;

// Series of the airline's shape: a level and trend that differ per series, a multiplicative
// season, and noise from a fixed linear congruential generator, so every run sees the same
// data (bench/manager_r_reference.R makes the same series).
std::vector<std::vector<double>> makeSeries() {
  std::vector<std::vector<double>> all(kSeries, std::vector<double>(kLength));
  uint64_t state = 12345;
  auto uniform = [&state] {
    state = (state * 6364136223846793005ull + 1442695040888963407ull);
    return static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int s = 0; s < kSeries; ++s) {
    const double level = 100 + s % 50, trend = 0.5 + (s % 7) * 0.2;
    for (int t = 0; t < kLength; ++t) {
      const double season = 1 + 0.2 * std::sin(2 * M_PI * (t % 12) / 12.0 + s % 5);
      all[s][t] = (level + trend * t) * season + 5 * (uniform() - 0.5);
    }
  }
  return all;
}

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Documents {
  std::deque<std::u16string> texts;
  static int32_t serve(void* context, const char16_t* name, int64_t length, int32_t,
                       uint64_t* typeCode, const void** text, int64_t* textLength, uint64_t*) {
    auto* self = static_cast<Documents*>(context);
    const std::string file = std::string(TM_EXAMPLES_DIR) + "/specs/" +
                             host::toUtf8(std::u16string_view(name, static_cast<size_t>(length))) +
                             ".xml";
    const std::string content = readFile(file);
    *text = nullptr;
    if (content.empty()) return 0;
    const char code = content.find("<ARIMAXSpec") != std::string::npos ? 'D' : '4';
    unsigned char bytes[8] = {'S', 'P', static_cast<unsigned char>(code)};
    std::memcpy(typeCode, bytes, sizeof bytes);
    const std::u16string& kept = self->texts.emplace_back(host::toUtf16(content));
    *text = kept.data();
    *textLength = static_cast<int64_t>(kept.size());
    return 0;
  }
};

void BM_ManagerThroughput(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  HostServices* services = benchHost().services();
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
  MgrCreateSettings settings{};
  settings.options = &options;
  settings.provider = node;
  settings.intervalName = interval.data();
  settings.intervalNameLength = static_cast<int32_t>(interval.size());
  settings.firstDate = &firstDate;
  settings.cycleLength = 12;
  auto* block = static_cast<MgrInterfaceBlock*>(manager->interfaceBlock);
  std::vector<MgrSession*> sessions;
  for (int w = 0; w < threads; ++w)
    sessions.push_back(block->openSession(manager, &settings, nullptr));

  for (auto _ : state) {
    auto work = [&](int w) {
      MgrSession* session = sessions[static_cast<size_t>(w)];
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
    for (std::thread& t : pool) t.join();
  }
  state.counters["series/s"] =
      benchmark::Counter(static_cast<double>(kSeries) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  for (MgrSession* s : sessions) s->close(s, 0, 0, 0);
  node->destroy(node);
  manager->destroy(manager);
  specs->destroy(specs);
}

}  // namespace

BENCHMARK(BM_ManagerThroughput)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
