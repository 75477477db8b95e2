// The computation extension's work per BY group of PROC UCM on the log airline basic structural
// model (level, slope, trigonometric season, irregular; 144 months, lead 12): estimation and
// forecast, and a 1,000-replication bootstrap of the component variances in the calling thread
// and on 8 worker threads. The figure is time per BY group.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_host.h"
#include "engines/ucm/spec_description.h"
#include "spec/ucm_spec.h"
#include "spec/xml_support.h"
#include "tests/support/example_data.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/pelt_extension.h"

namespace {

// Both benchmarks build one AirlineGroup before the timed loop, so reading the data, parsing this
// model and setting up the instance stay out of the figure. Inside the loop fit() estimates and
// then forecasts. The bootstrap benchmark calls fit() first in the same iteration, so its time
// includes one fit besides the replications.
constexpr char kModel[] = R"(<UCMSpec version="1" name="bsm"><Irregular/><Level/><Slope/>)"
                          R"(<Season length="12" type="TRIG"/></UCMSpec>)";

// The instance is handed the addresses of options, series and results, and series points into y's
// buffer. The group must therefore stay where it was built, and y must not be resized while the
// instance is in use.
struct AirlineGroup {
  HostServices* host = benchHost().services();
  HostPool* pool = nullptr;
  UcmDescription* description = nullptr;
  std::vector<double> y = test_support::exampleSeries("airline.csv", true);
  UvcSeriesData series{};
  UvcRunOptions options{};
  UvcGroupResults results{};
  UvcExtension* extension = nullptr;
  UvcInstance* instance = nullptr;

  explicit AirlineGroup(int32_t threads) {
    const char zeros[24] = {};
    pool = host->createPool(host, zeros, nullptr, "ucengine-bench");
    XmlSupport support{};
    specInitXml(&support, nullptr);
    const std::u16string text = host::toUtf16(kModel);
    UcmSpecRecord* record = nullptr;
    // The length is in bytes, two for each UTF-16 unit, hence size() * 2.
    specReadUcmSpec(&support, pool, 25, text.data(), int64_t(text.size() * 2), &record);
    ucmDescriptionFromSpec(pool, record, &description);
    specFreeUcmSpec(record);
    specReleaseXml(&support);
    const auto n = static_cast<int32_t>(y.size());
    // Estimation and forecast both use the whole series; no observation is held back.
    series.usedCount = series.estimationCount = series.forecastCount = n;
    series.usedSeries = series.estimationSeries = series.forecastSeries = y.data();
    series.lead = 12;
    options.threadCount = threads;
    extension = uvcCreateExtension(host, nullptr);
    instance = extension->createInstance(extension);
    instance->init(instance, &options);
    instance->setPool(instance, pool);
    instance->setModel(instance, &description->ucm, &series);
    instance->setState(instance, &results);
  }
  ~AirlineGroup() {
    // The extension goes first, because its instance was given the pool released after it.
    extension->header.destroy(&extension->header);
    pool->release(pool);
  }
  bool fit() {
    // The results record also carries this input, so it is set before the forecast runs. A
    // non-zero status from estimate skips the forecast.
    results.forecast.alpha = 0.05;
    return instance->estimate(instance) == 0 && instance->forecast(instance) == 0;
  }
};

void BM_EstimateAndForecast(benchmark::State& state) {
  AirlineGroup group(1);
  for (auto _ : state)
    if (!group.fit()) state.SkipWithError("the fit failed");
  state.SetLabel("per BY group");
}
BENCHMARK(BM_EstimateAndForecast)->Unit(benchmark::kMillisecond);

// threads 0: in the calling thread; otherwise on that many worker threads.
void BM_Bootstrap1000(benchmark::State& state) {
  const auto threads = static_cast<int32_t>(state.range(0));
  // Argument 0 still gives the instance a thread count of 1; 8 stays 8.
  AirlineGroup group(std::max(threads, 1));
  for (auto _ : state) {
    if (!group.fit()) state.SkipWithError("the fit failed");
    int32_t status = 0;
    UvcBootstrapResult* result = nullptr;
    if (threads == 0) {
      // Here the caller makes the result and bootstrap fills it, while runWorkItem hands one back
      // through its last argument.
      result = uvcNewBootstrapResult(group.pool, group.results);
      status = group.instance->bootstrap(group.instance, 123, 1000, result);
    } else {
      status = group.instance->runWorkItem(group.instance, 123, 1000, 0, &result);
    }
    // A run that reports success but completed fewer than 1,000 replications also counts as
    // failed.
    if (status != 0 || result == nullptr || result->replications != 1000)
      state.SkipWithError("the bootstrap failed");
  }
  // The text for threads is fixed at 8, the only non-zero Arg registered below; another count
  // needs its own label.
  state.SetLabel(threads == 0 ? "in process, per BY group" : "8 threads, per BY group");
}
BENCHMARK(BM_Bootstrap1000)->Arg(0)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
