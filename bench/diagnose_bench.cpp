// Benchmarks of the diagnosis numerics: the whole unit-root front (ADF tests of the simple and
// seasonal roots, the double-root test and the differencing decision, twelve augmenting lags as
// the settings cap them) on a monthly seasonal random walk of 144 and of 10,000 observations,
// and the order identification tables (information criterion, ESACF and SCAN, AR and MA orders
// 0..5) on 144 observations; outlier detection under the airline model (an additive outlier
// and a level shift planted, at most five outliers kept while they improve the model) on 144 and
// 10,000 observations; and event and input selection with 20 candidate inputs (two of them
// informative) on 200 observations; and the whole diagnosis of one monthly series of 144
// observations (every family the engine has) through a session, with the family tasks inline
// (thread limit 1) and on a pool of 3; and the diagnosis of a monthly series of 10,000
// observations, the ARIMA family alone and every family. The figure is time per series.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "diagnose/diag_abi.h"
#include "diagnose/diag_extension.h"
#include "diagnose/esacf.h"
#include "diagnose/info_criterion_table.h"
#include "diagnose/outlier_detection.h"
#include "diagnose/regressor_selection.h"
#include "diagnose/scan.h"
#include "diagnose/unit_root_front.h"
#include "host/platform/host.h"
#include "host/platform/host_impl.h"
#include "runtime/missing.h"
#include "tests/support/tracking_pool.h"
#include "tidemark/host/service_loading.h"

namespace diagnose_bench {

std::vector<double> monthlySeries(int32_t n) {
  std::mt19937_64 random(20261217);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<double> y(n);
  double level = 6.0;
  for (int32_t t = 0; t < n; ++t) {
    level += 0.01 * draw(random);
    y[t] = level + 0.2 * std::sin(2.0 * M_PI * (t % 12) / 12.0) + 0.02 * draw(random);
  }
  return y;
}

void unitRootFront(benchmark::State& run) {
  const int32_t n = static_cast<int32_t>(run.range(0));
  const std::vector<double> y = monthlySeries(n);
  test_support::TrackingPool pool;
  for (auto _ : run) {
    UnitRootRequest request;
    request.settings.lag = 12;
    request.settings.season = 12;
    request.settings.end = n;
    benchmark::DoNotOptimize(dgsUnitRootTest(pool.pool(), y.data(), y.data(), &request));
  }
  run.SetLabel("time per series");
}
BENCHMARK(unitRootFront)->Arg(144)->Arg(10000)->Unit(benchmark::kMicrosecond);

void orderIdentification(benchmark::State& run) {
  const std::vector<double> y = monthlySeries(144);
  int32_t lags[2] = {1, 12};
  const DifferenceList list{0, 2, lags};
  for (auto _ : run) {
    InfoCriterionTable table;
    dgsInfoCriterionTableInit(144, 1, 12, 0, 5, 0, 5, &table);
    benchmark::DoNotOptimize(dgsInfoCriterionTable(y.data(), 144, &list, &table));
    EsacfRecord esacf;
    dgsEsacfRecordInit(0, 5, 0, 5, 0.05, 6, &esacf);
    benchmark::DoNotOptimize(dgsEsacfStatistics(y.data(), 144, &list, 1, &esacf));
    dgsEsacfIndicators(esacf.pValues.data(), 6, 6, 0.05, esacf.indicators.data());
    benchmark::DoNotOptimize(dgsEsacfTentativeOrders(esacf.indicators.data(), 0, 5, 0, 5, 6,
                                                     esacf.arOrders.data(), esacf.maOrders.data()));
    ScanRecord scan;
    dgsScanRecordInit(0, 5, 0, 5, 0.05, 6, &scan);
    benchmark::DoNotOptimize(dgsScanStatistics(y.data(), 144, &list, 1, &scan));
    dgsScanIndicators(scan.pValues.data(), 6, 6, 0.05, scan.indicators.data());
    benchmark::DoNotOptimize(dgsScanTentativeOrders(scan.indicators.data(), 0, 5, 0, 5, 6,
                                                    scan.arOrders.data(), scan.maOrders.data()));
  }
  run.SetLabel("time per series");
}
BENCHMARK(orderIdentification)->Unit(benchmark::kMicrosecond);

void outlierDetection(benchmark::State& run) {
  const int32_t n = static_cast<int32_t>(run.range(0));
  std::vector<double> y = monthlySeries(n);
  y[n / 3] += 0.3;
  for (int32_t t = 2 * n / 3; t < n; ++t) y[t] += 0.25;
  OrderSearchSettings search;
  search.n = search.fitLength = n;
  dgsDifferenceList(1, 1, 12, &search.differencing);
  OrderFitSettings fit;
  fit.season = 12;
  fit.noIntercept = 1;
  OutlierDetectionSettings settings;
  settings.maxOutliers = 5;
  settings.search.temporaryShift = true;
  settings.search.durations = {2, 3};
  settings.search.significance = 1.0 - std::pow(0.95, 1.0 / n);
  HostPool* scratch = host::createPool("outlier bench");
  int32_t found = 0;
  for (auto _ : run) {
    OrderModel model;
    dgsOrderModelSetup(search, fit, y.data(), &model);
    dgsOrderSetFactors(0, 0, 1, 1, 12, &model);
    DiagOutlierList kept;
    OutlierDetectionResult result;
    benchmark::DoNotOptimize(
        dgsDetectOutliers(scratch, fit, settings, y.data(), &model, &kept, &result));
    found = kept.count();
  }
  scratch->release(scratch);
  run.counters["outliers"] = found;
  run.SetLabel("time per series");
}
BENCHMARK(outlierDetection)->Arg(144)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void inputSelection(benchmark::State& run) {
  const int32_t n = 200;
  const int32_t count = 20;
  std::mt19937_64 random(7);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<std::vector<double>> inputs(count, std::vector<double>(n));
  for (auto& x : inputs) {
    double level = 0.0;
    for (double& v : x) v = level = 0.6 * level + draw(random);
  }
  std::vector<double> y(n);
  double u = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    u = 0.5 * u + draw(random);
    y[t] = 20.0 + (t > 0 ? 2.0 * inputs[0][t - 1] : 0.0) + (t > 2 ? inputs[1][t - 3] : 0.0) + u;
  }
  std::vector<RegressorCandidate> candidates;
  for (const auto& x : inputs) candidates.push_back({x.data(), 0, 0});
  RegressorSelectionSettings s;
  s.n = n;
  s.p = 1;
  s.inputDelay = -1;
  s.identification.numeratorMax = 1;
  s.identification.denominatorMax = 1;
  s.identification.inputSearch.longArMin = 1;
  s.identification.inputSearch.longArMax = 6;
  s.identification.inputSearch.pmax = 2;
  s.identification.inputSearch.qmax = 2;
  // Argument: the threads of the pool the single candidates are judged on (0: inline).
  host::HostOptions options;
  options.readEnvironment = false;
  auto services = host::Host::create(options);
  ThreadPoolService* service = nullptr;
  HostThreadPool* pool = nullptr;
  if (run.range(0) > 0) {
    HostServices* h = services->services();
    service = hostLoadService<ThreadPoolService>(h, kHostThreadPoolService, nullptr);
    pool = service != nullptr
               ? service->createPool(service, static_cast<int32_t>(run.range(0)), nullptr)
               : nullptr;
    s.threads = {pool, h, nullptr};
  }
  HostPool* scratch = host::createPool("selection bench");
  int32_t selected = 0;
  for (auto _ : run) {
    RegressorSelection out;
    benchmark::DoNotOptimize(
        dgsSelectRegressors(scratch, s, y.data(), y.data(), {}, candidates, &out));
    selected = out.selectedInputs;
  }
  scratch->release(scratch);
  if (pool != nullptr) pool->release(pool);
  if (service != nullptr) service->release(service);
  run.counters["selected"] = selected;
  run.SetLabel("time per selection");
}
BENCHMARK(inputSelection)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// The airline's shape: level, trend, multiplicative season and noise.
std::vector<double> airlineShape() {
  std::mt19937_64 random(144);
  std::normal_distribution<double> draw(0.0, 1.0);
  std::vector<double> y(144);
  for (int t = 0; t < 144; ++t)
    y[static_cast<size_t>(t)] =
        (110 + 2.4 * t) * (1 + 0.2 * std::sin(2 * M_PI * (t % 12) / 12.0)) + 4 * draw(random);
  return y;
}

// One diagnosis session over y: the families asked for, the family tasks on `threads` workers.
void diagnoseSeries(benchmark::State& run, const std::vector<double>& y, int32_t threads,
                    bool arimaOnly) {
  host::HostOptions options;
  options.readEnvironment = false;
  auto services = host::Host::create(options);
  services->setInteger(u"host.cpucount", 8);
  HostServices* h = services->services();
  ExtensionHeader* extension = dgCreateExtension(h, nullptr);
  const std::u16string name = u"Y";
  DiagVariableRecord record{};
  record.name = name.data();
  record.nameLength = 1;
  record.kind = 1;
  record.hasData = 1;
  record.values = y.data();
  record.count = static_cast<int32_t>(y.size());
  record.first = 0;
  record.last = static_cast<int32_t>(y.size()) - 1;
  DiagVariableProvider provider{};
  provider.context = &record;
  provider.count = [](const DiagVariableProvider*) { return 1; };
  provider.variable = [](const DiagVariableProvider* p, int32_t i) -> const DiagVariableRecord* {
    return i == 0 ? static_cast<const DiagVariableRecord*>(p->context) : nullptr;
  };
  DiagUnitRootOptions unitRoot{1, 0, 2, 0, 12, 0, 0.05};
  DiagTransformOptions transform{0, 10, 2, 0, kRtMissing, kRtMissing};
  DiagSessionSettings settings{};
  settings.seriesName = name.data();
  settings.seriesNameLength = 1;
  settings.variables = &provider;
  settings.seasonality = 12;
  settings.holdoutCount = -1;
  settings.holdoutFraction = kRtMissing;
  settings.criterionCode = 3;
  settings.significance = 0.05;
  settings.shortSeriesLimit = 24;
  settings.minimumCycles = 2;
  settings.threadLimit = threads;
  settings.tableLevel = 1;
  settings.optionBlocks[0] = &unitRoot;
  settings.optionBlocks[1] = &transform;
  settings.diagnoseArima = 1;
  settings.diagnoseEsm = settings.diagnoseIdm = settings.diagnoseUcm = arimaOnly ? 0 : 1;
  auto* block = static_cast<DiagInterfaceBlock*>(extension->interfaceBlock);
  DiagSession* session = block->openSession(extension, &settings, nullptr, nullptr);
  int32_t best = 0;
  for (auto _ : run) {
    session->ops->reset(session);
    session->ops->prepare(session);
    benchmark::DoNotOptimize(session->ops->diagnose(session));
    best = session->ops->summary->bestFamily;
  }
  session->destroy(session, 0, 0, 0);
  extension->destroy(extension);
  run.counters["best family"] = best;
  run.SetLabel("time per series");
}

void wholeDiagnosis(benchmark::State& run) {
  diagnoseSeries(run, airlineShape(), static_cast<int32_t>(run.range(0)), false);
}
BENCHMARK(wholeDiagnosis)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A long series: the monthly random walk with its season, 10,000 observations, the ARIMA family
// alone (argument 1) and every family (argument 0), one worker. The ARIMA family's order passes
// fit some twenty seasonal candidates on the whole series.
void longSeriesDiagnosis(benchmark::State& run) {
  diagnoseSeries(run, monthlySeries(10000), 1, run.range(0) == 1);
}
BENCHMARK(longSeriesDiagnosis)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace diagnose_bench
