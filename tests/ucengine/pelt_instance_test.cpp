// The computation extension end to end through its module, loaded by name as the procedure
// loads it: estimates, likelihood, forecasts and smoothed components of the Nile local level
// and of the log airline basic structural model against statsmodels (pelt_reference.py), the
// bootstrap the same in the calling thread and on 1 and 8 threads, its variances against the
// analytic smoothed variances, an interrupted bootstrap, the bootstrap on a grid (its nodes
// played in one process through the extension's node entry), and the instance's life cycle.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/ucm_model_fixture.h"
#include "engines/ucm/work_model.h"
#include "host/tasks/object_store.h"
#include "runtime/missing.h"
#include "support/example_data.h"
#include "tidemark/host/service_loading.h"
#include "tidemark/host/task_runner_abi.h"
#include "ucengine/bootstrap.h"
#include "ucengine/bootstrap_result.h"
#include "ucengine/pelt_abi.h"
#include "ucengine/pipelines.h"

namespace {

const double kHalfLogTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

class PeltTest : public ucmtest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    extension_ = hostLoadService<UvcExtension>(services_, u"vxpelt", nullptr);
    ASSERT_NE(extension_, nullptr);
    instance_ = extension_->createInstance(extension_);
    ASSERT_NE(instance_, nullptr);
  }
  void TearDown() override {
    if (extension_ != nullptr) extension_->header.destroy(&extension_->header);
    ModelTest::TearDown();
  }

  // Init with `threads` workers, the model and the whole series as both spans.
  void start(const std::string& xml, const std::vector<double>& y, int32_t lead,
             int32_t threads = 1) {
    options_.threadCount = threads;
    options_.pollInterval = 5;
    ASSERT_EQ(instance_->init(instance_, &options_), 0);
    ASSERT_EQ(instance_->setPool(instance_, pool_), 0);
    description_ = describe(spec(xml));
    ASSERT_NE(description_, nullptr);
    y_ = y;
    const int32_t n = static_cast<int32_t>(y_.size());
    series_ = UvcSeriesData{};
    series_.usedCount = series_.estimationCount = series_.forecastCount = n;
    series_.usedSeries = series_.estimationSeries = series_.forecastSeries = y_.data();
    series_.lead = lead;
    results_ = UvcGroupResults{};
    results_.forecast.alpha = 0.05;
    ASSERT_EQ(instance_->setModel(instance_, &description_->ucm, &series_), 0);
    ASSERT_EQ(instance_->setState(instance_, &results_), 0);
  }

  const UvcEstimateRow* estimate(int32_t kind) const {
    for (int32_t i = 0; i < results_.estimateCount; ++i)
      if (results_.estimates[i].kind == kind) return &results_.estimates[i];
    return nullptr;
  }
  const UvcComponentSeries* component(int32_t kind) const {
    for (int32_t k = 0; k < results_.componentCount; ++k)
      if (results_.components[k].kind == kind) return &results_.components[k];
    return nullptr;
  }

  UvcExtension* extension_ = nullptr;
  UvcInstance* instance_ = nullptr;
  UvcRunOptions options_{};
  UcmDescription* description_ = nullptr;
  std::vector<double> y_;
  UvcSeriesData series_{};
  UvcGroupResults results_{};
};

// statsmodels: params 15098.52345, 1469.174363; llf -633.4645636 (100 observations, one
// diffuse element); forecasts 798.3673541 with standard errors 143.5265433 (lead 1) and
// 183.908776 (lead 10); smoothed level 1111.668671, 999.5858948, 798.3673541 at t = 0, 27, 99
// with variances 4032.170826, 2326.776855, 4032.170826.
TEST_F(PeltTest, NileLocalLevelAgreesWithStatsmodels) {
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 10);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(results_.estimateCount, 2);
  EXPECT_NEAR(estimate(kParamIrregularVariance)->estimate, 15098.52345, 15098.5 * 2e-4);
  EXPECT_NEAR(estimate(kParamLevelVariance)->estimate, 1469.174363, 1469.2 * 5e-4);
  EXPECT_NEAR(results_.fit.logLikelihood, -633.4645636 + kHalfLogTwoPi, 1e-5);
  EXPECT_EQ(results_.fit.diffuseCount, 1);
  EXPECT_EQ(results_.estimatedCount, 2);
  // The description fixed at the estimates.
  ASSERT_NE(results_.fittedModel, nullptr);
  EXPECT_DOUBLE_EQ(results_.fittedModel->Level.variance, estimate(kParamLevelVariance)->estimate);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const UvcForecastSeries& f = results_.forecast;
  ASSERT_EQ(f.n, 100);
  ASSERT_EQ(f.lead, 10);
  EXPECT_NEAR(f.predicted[100], 798.3673541, 0.05);
  EXPECT_NEAR(f.standardError[100], 143.5265433, 0.05);
  EXPECT_NEAR(f.standardError[109], 183.908776, 0.05);
  const UvcComponentSeries* level = component(kUcmSeriesLevel);
  ASSERT_NE(level, nullptr);
  const int32_t times[] = {0, 27, 99};
  const double smoothed[] = {1111.668671, 999.5858948, 798.3673541};
  const double variances[] = {4032.170826, 2326.776855, 4032.170826};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(level->smoothed[times[i]], smoothed[i], 0.05);
    EXPECT_NEAR(level->smoothedVariance[times[i]], variances[i], 4032 * 2e-4);
  }
}

// statsmodels: params 2.343554076e-4, 2.982774418e-4, 0 (slope on its boundary),
// 3.557693507e-6; llf 216.2139062 (13 diffuse elements); forecasts 6.118668172 and 6.187974462
// at leads 1 and 12 with standard errors 0.03742106284 and 0.06773835668; smoothed level
// 4.815062832 and 6.192035739 at t = 0 and 143 with variance 3.252928751e-4.
TEST_F(PeltTest, LogAirlineBasicStructuralModelAgreesWithStatsmodels) {
  start(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)",
        test_support::exampleSeries("airline.csv", true), 12);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(results_.estimateCount, 4);
  EXPECT_NEAR(results_.fit.logLikelihood, 216.2139062 + 13 * kHalfLogTwoPi, 2e-5);
  EXPECT_NEAR(estimate(kParamIrregularVariance)->estimate, 2.343554076e-4, 2.34e-4 * 0.01);
  EXPECT_NEAR(estimate(kParamLevelVariance)->estimate, 2.982774418e-4, 2.98e-4 * 0.01);
  EXPECT_NEAR(estimate(kParamSlopeVariance)->estimate, 0.0, 1e-9);
  EXPECT_NEAR(estimate(kParamSeasonVariance)->estimate, 3.557693507e-6, 3.56e-6 * 0.02);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const UvcForecastSeries& f = results_.forecast;
  EXPECT_NEAR(f.predicted[144], 6.118668172, 1e-4);
  EXPECT_NEAR(f.predicted[155], 6.187974462, 1e-4);
  EXPECT_NEAR(f.standardError[144], 0.03742106284, 1e-4);
  EXPECT_NEAR(f.standardError[155], 0.06773835668, 2e-4);
  const UvcComponentSeries* level = component(kUcmSeriesLevel);
  ASSERT_NE(level, nullptr);
  EXPECT_NEAR(level->smoothed[0], 4.815062832, 1e-4);
  EXPECT_NEAR(level->smoothed[143], 6.192035739, 1e-4);
  EXPECT_NEAR(level->smoothedVariance[143], 3.252928751e-4, 3.25e-4 * 0.01);
}

// statsmodels at the estimates (pelt_reference.py): the outlier's estimate, variance and
// chi-square at t = 0, 42 (1913, the series' known outlier) and 99; the irregular's chi-square at
// the last point 0.3078474126.
TEST_F(PeltTest, NileAdditiveOutliersAgreeWithStatsmodels) {
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 0);
  description_->ucm.checkAO = 1;
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(results_.outlierPoints, 100);
  ASSERT_NE(results_.additiveOutliers, nullptr);
  const struct {
    int32_t t;
    double estimate, variance, chiSquare;
  } cases[] = {{0, 11.36695751, 20599.86864, 0.006272259558},
               {42, -406.0203568, 17849.19604, 9.23585184},
               {99, -79.63426561, 20599.86864, 0.3078474126}};
  for (const auto& c : cases) {
    const double* triple = results_.additiveOutliers + 3 * c.t;
    EXPECT_NEAR(triple[0], c.estimate, std::fabs(c.estimate) * 1e-3 + 0.05) << c.t;
    EXPECT_NEAR(triple[1], c.variance, c.variance * 1e-3) << c.t;
    EXPECT_NEAR(triple[2], c.chiSquare, c.chiSquare * 1e-3 + 1e-5) << c.t;
  }
  EXPECT_EQ(results_.irregularDegrees, 1);
  EXPECT_NEAR(results_.irregularChiSquare, 0.3078474126, 0.3078 * 1e-3);
  EXPECT_NEAR(results_.irregularPValue, 0.579, 0.001);  // P(chi-square(1) > 0.3078)

  // Without the check the arrays stay empty.
  description_->ucm.checkAO = 0;
  ASSERT_EQ(instance_->estimate(instance_), 0);
  EXPECT_EQ(results_.additiveOutliers, nullptr);
}

// statsmodels at the estimates (pelt_reference.py): the level shift at t is the smoothed level
// disturbance that leads into t; the largest chi-square is the fall of the flow in 1899 (t = 28).
// Without the additive-outlier check the pass still runs for the marked level alone.
TEST_F(PeltTest, NileLevelBreaksAgreeWithStatsmodels) {
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 0);
  description_->ucm.Level.checkBreak = 1;
  description_->ucm.nstsh = 1;
  description_->ucm.checkAO = 0;
  ASSERT_EQ(instance_->estimate(instance_), 0);
  EXPECT_EQ(results_.breakPassDone, 1);
  EXPECT_EQ(results_.additiveOutliers, nullptr);
  ASSERT_EQ(results_.breakRecordCount, 1);
  const UvcBreakRecord& level = results_.breakRecords[0];
  EXPECT_EQ(level.kind, kUcmSeriesLevel);
  EXPECT_EQ(level.points, 100);
  ASSERT_EQ(level.dimensionPlusOne, 2);
  const struct {
    int32_t t;
    double estimate, variance, chiSquare;
  } cases[] = {{1, -11.36695751, 20599.86864, 0.006272259558},
               {2, -51.01109532, 13400.85969, 0.1941764862},
               {28, -315.7378974, 9533.516279, 10.45683638},
               {29, -204.0214887, 9533.516157, 4.366150661},
               {99, -79.63426561, 20599.86864, 0.3078474126}};
  for (const auto& c : cases) {
    const double* row = level.statistics + 2 * c.t;
    EXPECT_NEAR(row[0], c.estimate, std::fabs(c.estimate) * 1e-3 + 0.05) << c.t;
    EXPECT_NEAR(level.variances[c.t], c.variance, c.variance * 1e-3) << c.t;
    EXPECT_NEAR(row[1], c.chiSquare, c.chiSquare * 1e-3 + 1e-5) << c.t;
  }
  // Before the first observation the level has no information: no statistic.
  EXPECT_TRUE(rtIsMissing(level.statistics[1]));
  int32_t largest = 1;
  for (int32_t t = 2; t < 100; ++t)
    if (level.statistics[2 * t + 1] > level.statistics[2 * largest + 1]) largest = t;
  EXPECT_EQ(largest, 28);

  // Neither check: no pass.
  description_->ucm.Level.checkBreak = 0;
  description_->ucm.nstsh = 0;
  ASSERT_EQ(instance_->estimate(instance_), 0);
  EXPECT_EQ(results_.breakPassDone, 0);
  EXPECT_EQ(results_.breakRecordCount, 0);
}

// The trigonometric season of the log airline model as an 11-state block: statsmodels'
// chi-squares r'N^+r at its estimates (pelt_reference.py; its 12-state season has the same
// statistic in another basis) at t = 13, 30, 100 and 143, where one observation is left and N
// has rank 1; the largest at t = 41. The engine's estimates differ from statsmodels' by up to
// 2% in the season's variance, hence the tolerance.
TEST_F(PeltTest, LogAirlineSeasonBreaksAgreeWithStatsmodels) {
  start(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)",
        test_support::exampleSeries("airline.csv", true), 0);
  ASSERT_EQ(description_->ucm.nseason, 1);
  description_->ucm.Season[0].checkBreak = 1;
  description_->ucm.nstsh = 1;
  description_->ucm.checkAO = 0;
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(results_.breakRecordCount, 1);
  const UvcBreakRecord& season = results_.breakRecords[0];
  EXPECT_EQ(season.kind, kUcmSeriesSeason);
  ASSERT_EQ(season.dimensionPlusOne, 12);
  auto chiSquare = [&season](int32_t t) { return season.statistics[12 * t + 11]; };
  const std::pair<int32_t, double> cases[] = {
      {13, 4.908460893}, {30, 12.04303638}, {100, 10.48325207}, {143, 0.407700732}};
  for (const auto& [t, want] : cases) EXPECT_NEAR(chiSquare(t), want, want * 0.03) << t;
  int32_t largest = 1;
  for (int32_t t = 2; t < 144; ++t)
    if (chiSquare(t) > chiSquare(largest)) largest = t;
  EXPECT_EQ(largest, 41);
}

TEST_F(PeltTest, LifeCycleRefusesASecondInitAndWorkWithoutAModel) {
  ASSERT_EQ(instance_->init(instance_, &options_), 0);
  EXPECT_EQ(instance_->init(instance_, &options_), kUvcNotInitialised);
  EXPECT_EQ(instance_->estimate(instance_), kUvcNotInitialised);
  int32_t threads = 0;
  EXPECT_EQ(instance_->queryRunnerThreads(instance_, nullptr), 0);
  EXPECT_EQ(instance_->queryRunnerThreads(instance_, &threads), 0);
  EXPECT_GE(threads, 1);
  // A second instance: destroying the extension destroys both; one destroyed through its
  // table before is not destroyed again.
  UvcInstance* second = extension_->createInstance(extension_);
  UvcInstance* third = extension_->createInstance(extension_);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->destroy(third), 0);
}

TEST_F(PeltTest, AModelTheEngineRefusesEndsTheEstimationWithItsStatus) {
  // A constant series has no variance to estimate.
  start("<Irregular/><Level/>", std::vector<double>(30, 5.0), 4);
  const int32_t status = instance_->estimate(instance_);
  EXPECT_NE(status, 0);
  EXPECT_EQ(results_.estimated, 0);
  EXPECT_EQ(instance_->forecast(instance_), kUvcNotInitialised);
}

class PeltBootstrapTest : public PeltTest {
 protected:
  // Fits the Nile local level and bootstraps it: threads 0 in the calling thread.
  UvcBootstrapResult* bootstrapNile(int32_t threads, int32_t replications, int32_t* status) {
    start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 5, std::max(threads, 1));
    EXPECT_EQ(instance_->estimate(instance_), 0);
    EXPECT_EQ(instance_->forecast(instance_), 0);
    UvcBootstrapResult* result = nullptr;
    if (threads == 0) {
      result = uvcNewBootstrapResult(pool_, results_);
      *status = instance_->bootstrap(instance_, 123, replications, result);
    } else {
      *status = instance_->runWorkItem(instance_, 123, replications, 0, &result);
    }
    return result;
  }

  // Every accumulator of a record, in order.
  static std::vector<double> values(const UvcBootstrapResult& r) {
    const int32_t n = r.observations + r.lead;
    std::vector<double> out;
    for (const UvcArrayPair& pair : {r.series, r.irregular, r.level})
      for (const double* a : {pair.filtered, pair.smoothed}) out.insert(out.end(), a, a + n);
    return out;
  }
};

TEST_F(PeltBootstrapTest, AFixedSeedGivesTheSameResultInProcessAndOnOneAndEightThreads) {
  std::vector<double> first;
  for (int32_t threads : {0, 1, 8}) {
    SCOPED_TRACE(threads);
    TearDown();
    SetUp();
    int32_t status = -1;
    UvcBootstrapResult* r = bootstrapNile(threads, 24, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->replications, 24);
    const std::vector<double> v = values(*r);
    if (first.empty()) {
      first = v;
      continue;
    }
    ASSERT_EQ(v.size(), first.size());
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], first[i]) << i;
  }
}

// With 2,000 replications the bootstrap's smoothed-level variance is the analytic smoothed
// variance at the estimates plus the effect of estimating the two variances, which is small
// for a series of 100: their ratio lies within a few per cent above 1 (bootstrap error of the
// mean of 2,000 replications ~1-2%).
TEST_F(PeltBootstrapTest, TwoThousandReplicationsAgreeWithTheAnalyticSmoothedVariances) {
  int32_t status = -1;
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 5, 8);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const UvcComponentSeries* level = component(kUcmSeriesLevel);
  ASSERT_NE(level, nullptr);
  std::vector<double> analytic(level->smoothedVariance, level->smoothedVariance + 105);
  std::vector<double> analyticForecast(results_.forecast.predictionVariance,
                                       results_.forecast.predictionVariance + 105);
  UvcBootstrapResult* r = nullptr;
  status = instance_->runWorkItem(instance_, 123, 2000, 0, &r);
  ASSERT_EQ(status, 0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->replications, 2000);
  ASSERT_EQ(uvcApplyBootstrapResult(0, *r, results_), 0);
  for (int32_t t : {0, 27, 50, 99}) {
    const double ratio = level->smoothedVariance[t] / analytic[t];
    EXPECT_GT(ratio, 0.97) << t;
    EXPECT_LT(ratio, 1.15) << t;
  }
  for (int32_t t : {100, 104}) {
    const double ratio = results_.forecast.predictionVariance[t] / analyticForecast[t];
    EXPECT_GT(ratio, 0.97) << t;
    EXPECT_LT(ratio, 1.15) << t;
  }
}

// A grid of processes played in one: dispatch keeps the master's objects as their message, and
// gathering node k runs the extension's node entry for k over a store parsed from it, as a node
// process does. A node can be played silent (it never answers: status -7), cut short (its
// first chunk arrives without its last byte), twice-answered (every chunk arrives twice) or
// handed a series object cut short (node 1 refuses it and says so in its log).
enum class NodePlay { kAnswers, kSilent, kCutShort, kTwice, kBadInput };

struct PlayedGrid {
  TaskRunnerNodeContext context{};
  UvcExtension* extension = nullptr;
  NodePlay play = NodePlay::kAnswers;
  std::vector<uint8_t> objects;
  std::string extensionName;
};

int32_t playedDispatch(TaskRunnerNodeContext* context, const char* extension,
                       TaskRunnerStore* input, int32_t) {
  auto* grid = reinterpret_cast<PlayedGrid*>(context);
  grid->objects = static_cast<host::ObjectStore*>(input->data)->serialize();
  grid->extensionName = extension;
  return 0;
}

int32_t playedGather(TaskRunnerNodeContext* context, int32_t node, TaskRunnerStore* output) {
  auto* grid = reinterpret_cast<PlayedGrid*>(context);
  if (grid->play == NodePlay::kSilent && node == 2) return -7;
  host::ObjectStore input, answer;
  if (input.parse(grid->objects.data(), int64_t(grid->objects.size())) != 0) return -8;
  if (grid->play == NodePlay::kBadInput && node == 1) {
    host::ObjectStore cut;
    for (const char* name : {"PELT_DATA", "PELT_SPEC"}) {
      int64_t length = 0;
      const void* bytes = input.get(name, 0, &length);
      cut.put(name, bytes, name[5] == 'D' ? length - 1 : length);
    }
    const TaskRunnerNodeWork work{node, context->nodeCount, 2, 0, cut.table(), answer.table()};
    return grid->extension->runGridNode(grid->extension, &work);
  }
  const TaskRunnerNodeWork work{node, context->nodeCount, 2, 0, input.table(), answer.table()};
  if (const int32_t status = grid->extension->runGridNode(grid->extension, &work); status != 0)
    return status;
  for (int32_t i = 0;; ++i) {
    int64_t length = 0;
    const void* bytes = answer.get("PELT_BOOTVAR", i, &length);
    if (bytes == nullptr) return i > 0 ? 0 : -9;
    if (grid->play == NodePlay::kCutShort && i == 0) --length;
    output->put(output, "PELT_BOOTVAR", bytes, length);
    if (grid->play == NodePlay::kTwice) output->put(output, "PELT_BOOTVAR", bytes, length);
  }
}

TEST_F(PeltBootstrapTest, OnAGridTheNodesRebuildTheGroupAndTheMasterMergesToTheOneProcessResult) {
  int32_t status = -1;
  UvcBootstrapResult* alone = bootstrapNile(0, 10, &status);
  ASSERT_EQ(status, 0);
  const std::vector<double> expected = values(*alone);
  const std::pair<NodePlay, int32_t> plays[] = {{NodePlay::kAnswers, 0},
                                                {NodePlay::kSilent, -7},
                                                {NodePlay::kCutShort, kUvcGridObjectRefused},
                                                {NodePlay::kTwice, kUvcGridObjectRefused},
                                                {NodePlay::kBadInput, kUvcGridObjectRefused}};
  for (const auto& [play, want] : plays) {
    SCOPED_TRACE(static_cast<int>(play));
    TearDown();
    SetUp();
    PlayedGrid grid{{0, 3, nullptr, playedDispatch, playedGather}, extension_, play, {}, {}};
    host_->setObject(u"TASKRUNNER.GRID", &grid.context);
    // The nodes take the seed and count from the options, as the procedure sets them.
    options_.seed = 123;
    options_.replications = 10;
    start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 5, 1);
    ASSERT_EQ(instance_->estimate(instance_), 0);
    ASSERT_EQ(instance_->forecast(instance_), 0);
    ASSERT_EQ(instance_->gridDistribute(instance_), 0);
    UvcBootstrapResult* r = nullptr;
    host::takeJournalMessages(host_->consoleSink());
    EXPECT_EQ(instance_->gridBootstrap(instance_, 123, 10, &r), want);
    EXPECT_EQ(grid.extensionName, "vxpelt");
    // Only the node that refused its objects logs the failed exchange.
    const auto logged = host::takeJournalMessages(host_->consoleSink());
    EXPECT_EQ(logged.size(), play == NodePlay::kBadInput ? 1u : 0u);
    if (!logged.empty()) {
      EXPECT_EQ(host::toUtf8(logged[0].text), "The exchange between the grid's processes failed.");
    }
    if (want != 0) continue;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->replications, 10);
    const std::vector<double> v = values(*r);
    ASSERT_EQ(v.size(), expected.size());
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], expected[i]) << i;
  }
}

// Deterministic stand-ins for the normal draws of one simulation.
std::vector<double> fixedDraws(int64_t count) {
  std::vector<double> draws(static_cast<size_t>(count));
  for (int64_t k = 0; k < count; ++k) draws[k] = std::sin(0.7 * double(k) + 0.3) * 1.3;
  return draws;
}

// The simulation of a model whose transition changes with the time point: the log airline with
// a level and a dummy block season of 4 blocks of 3 months (offset 2), against a dense
// simulation written from the model's definition: y_t = level_t + season_t + e_t with
// var(e) = s2e; level_{t+1} = level_t + sqrt(s2l) d; the season's 3 states keep their values
// inside a block and rotate at a block boundary (s1 <- -(s1 + s2 + s3) + sqrt(s2s) d, s2 <- s1,
// s3 <- s2; the engine's boundaries are the t with (offset + t) mod blocksize = 0, as its
// system test fixes). Diffuse states start at 0. The draws are taken in the simulation's order:
// one per state for the start, then per time point one for the noise and one per state.
// Its bootstrap is the same in the calling thread and on threads.
TEST_F(PeltBootstrapTest, ABlockSeasonModelIsSimulatedThroughItsTimeVaryingSystem) {
  start(R"(<Irregular/><Level/><BlockSeason length="4" blocksize="3" offset="2"/>)",
        test_support::exampleSeries("airline_log.csv"), 12, 4);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const auto* area = static_cast<const UvcWorkArea*>(instance_->getWorkArea(instance_));
  UvcSimulationSystem sim{};
  ASSERT_EQ(uvcPrepareSimulation(*area, pool_, sim), 0);
  ASSERT_NE(sim.timeVarying, nullptr);
  const WorkModel& m = *static_cast<const WorkModel*>(sim.timeVarying->context);
  ASSERT_EQ(m.blockSeasonCount, 1);
  const UcmBlockSeasonTerm& block = m.blockSeasons[0];
  const int32_t n = sim.stateDim, L = m.level.stateIndex, S = block.stateIndex;
  ASSERT_EQ(n, 4);
  const std::vector<double> draws = fixedDraws(uvcDrawCount(sim));
  std::vector<double> work(size_t(uvcSimulationWorkDoubles(sim))), y(size_t(sim.length));
  uvcSimulateSeries(sim, draws.data(), work.data(), y.data());

  const double se = std::sqrt(m.irregular.variance), sl = std::sqrt(m.level.variance),
               ss = std::sqrt(block.variance);
  ASSERT_GT(ss, 0.0);
  double level = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  size_t k = size_t(n);
  for (int32_t t = 0; t < sim.length; ++t) {
    const double expected = level + s1 + se * draws[k++];
    EXPECT_NEAR(y[t], expected, 1e-12 * (1.0 + std::fabs(expected))) << t;
    const double* d = &draws[k];
    level += sl * d[L];
    if ((block.offset + t) % block.blockSize == 0) {
      const double first = -(s1 + s2 + s3) + ss * d[S];
      s3 = s2;
      s2 = s1;
      s1 = first;
    } else {
      s1 += ss * d[S];
    }
    k += size_t(n);
  }

  // Each chunk steps a model of its own: the same replications in the calling thread and on
  // four threads.
  std::vector<double> first;
  for (int32_t threads : {0, 4}) {
    UvcBootstrapResult* r = nullptr;
    int32_t status = -1;
    if (threads == 0) {
      r = uvcNewBootstrapResult(pool_, results_);
      status = instance_->bootstrap(instance_, 5, 12, r);
    } else {
      status = instance_->runWorkItem(instance_, 5, 12, 0, &r);
    }
    ASSERT_EQ(status, 0) << threads;
    ASSERT_EQ(r->replications, 12);
    const std::vector<double> v = values(*r);
    if (first.empty()) first = v;
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], first[i]) << threads << " " << i;
  }
}

// The dependent-lag model (1 - 0.25 B) y_t = level_t + e_t on the Nile series, its coefficient
// fixed: its estimates and smoothed level against statsmodels' local level of the filtered
// series, which is the same model given the first value:
//   z = y[1:] - 0.25 * y[:-1]; m = sm.tsa.UnobservedComponents(z, 'llevel')
//   r = m.fit(disp=0, method='nm', maxiter=5000); r = m.fit(start_params=r.params, method='bfgs')
//   params 17437.2138717763, 319.8402575237; smoothed level at t = 27, 51, 99 of y:
//   733.2414563858, 631.3483604647, 631.5335102949 with variances 1178.9983810902,
//   1178.1023056918, 2207.0816504685. (Near the ends the smoothed values move with the level
//   variance, where the two optimizers differ by up to 1%.)
// Its simulation against the definition (y_0 the observed first value; the level starts at 0,
// the irregular is carried in the state: y_{t+1} = phi y_t + level_{t+1} + e_{t+1}); its
// bootstrap the same in the calling thread and on four threads, and with 1,000 replications
// its variances those of the same model written as a local level of the lagged difference.
TEST_F(PeltBootstrapTest, ADependentLagModelIsSimulatedAndBootstrapped) {
  const std::string model = R"(<Irregular/><Level/>
      <DependentLags numFactors="1" fixedCoefficients="1">
      <Filter index="0" df="1"><FilterTerm index="0" degree="1" coefficient="0.25"/></Filter>
      </DependentLags>)";
  start(model, test_support::exampleSeries("nile.csv"), 5, 4);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const UvcEstimateRow* irregular = estimate(kParamIrregularVariance);
  const UvcEstimateRow* levelRow = estimate(kParamLevelVariance);
  ASSERT_NE(irregular, nullptr);
  ASSERT_NE(levelRow, nullptr);
  EXPECT_NEAR(irregular->estimate, 17437.2138717763, 17437.2138717763 * 2e-3);
  EXPECT_NEAR(levelRow->estimate, 319.8402575237, 319.8402575237 * 1e-2);
  const double phi = 0.25;
  const UvcComponentSeries* level = component(kUcmSeriesLevel);
  ASSERT_NE(level, nullptr);
  const std::pair<int32_t, std::array<double, 2>> smoothed[] = {
      {27, {733.2414563858, 1178.9983810902}},
      {51, {631.3483604647, 1178.1023056918}},
      {99, {631.5335102949, 2207.0816504685}}};
  for (const auto& [t, want] : smoothed) {
    EXPECT_NEAR(level->smoothed[t], want[0], 0.5) << t;
    EXPECT_NEAR(level->smoothedVariance[t], want[1], want[1] * 5e-3) << t;
  }

  // One simulation from fixed draws.
  const auto* area = static_cast<const UvcWorkArea*>(instance_->getWorkArea(instance_));
  UvcSimulationSystem sim{};
  ASSERT_EQ(uvcPrepareSimulation(*area, pool_, sim), 0);
  UcmStateSpace* built = nullptr;
  ASSERT_EQ(uvcModelAtEstimates(*area, pool_, &built), 0);
  const WorkModel& m = built->model;
  ASSERT_TRUE(m.irregular.carried);
  const int32_t n = sim.stateDim, L = m.level.stateIndex, E = m.irregular.stateIndex;
  const std::vector<double> draws = fixedDraws(uvcDrawCount(sim));
  std::vector<double> work(size_t(uvcSimulationWorkDoubles(sim))), y(size_t(sim.length));
  uvcSimulateSeries(sim, draws.data(), work.data(), y.data());
  const double se = std::sqrt(m.irregular.variance), sl = std::sqrt(m.level.variance);
  double lvl = 0.0, previous = y_[0];
  EXPECT_EQ(y[0], y_[0]);
  for (int32_t t = 1; t < sim.length; ++t) {
    const double* d = &draws[size_t(n) + size_t(t - 1) * size_t(n + 1) + 1];
    lvl += sl * d[L];
    const double expected = phi * previous + lvl + se * d[E];
    EXPECT_NEAR(y[t], expected, 1e-9 * (1.0 + std::fabs(expected))) << t;
    previous = y[t];
  }

  // The same replications in the calling thread and on four threads.
  std::vector<double> first;
  for (int32_t threads : {0, 4}) {
    UvcBootstrapResult* r = nullptr;
    int32_t status = -1;
    if (threads == 0) {
      r = uvcNewBootstrapResult(pool_, results_);
      status = instance_->bootstrap(instance_, 11, 10, r);
    } else {
      status = instance_->runWorkItem(instance_, 11, 10, 0, &r);
    }
    ASSERT_EQ(status, 0) << threads;
    ASSERT_EQ(r->replications, 10);
    const std::vector<double> v = values(*r);
    if (first.empty()) first = v;
    for (size_t i = 0; i < v.size(); ++i) ASSERT_EQ(v[i], first[i]) << threads << " " << i;
  }

  std::vector<double> analytic(level->smoothedVariance, level->smoothedVariance + 105);
  UvcBootstrapResult* r = nullptr;
  ASSERT_EQ(instance_->runWorkItem(instance_, 123, 1000, 0, &r), 0);
  ASSERT_EQ(r->replications, 1000);
  ASSERT_EQ(uvcApplyBootstrapResult(0, *r, results_), 0);
  // The same model as a local level of z_t = y_t - 0.25 y_{t-1}, t >= 1: the same analytic
  // smoothed variances, and bootstrap variances within bootstrap error of the dependent-lag
  // model's (two independent sets of 1,000 replications).
  const std::vector<double> lagged(level->smoothedVariance, level->smoothedVariance + 105);
  const std::vector<double> nile = test_support::exampleSeries("nile.csv");
  std::vector<double> z;
  for (size_t t = 1; t < nile.size(); ++t) z.push_back(nile[t] - phi * nile[t - 1]);
  TearDown();
  SetUp();
  start("<Irregular/><Level/>", z, 5, 4);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  const UvcComponentSeries* plain = component(kUcmSeriesLevel);
  ASSERT_NE(plain, nullptr);
  for (int32_t t = 1; t < 105; ++t)
    ASSERT_NEAR(plain->smoothedVariance[t - 1], analytic[t], analytic[t] * 1e-6) << t;
  UvcBootstrapResult* rz = nullptr;
  ASSERT_EQ(instance_->runWorkItem(instance_, 123, 1000, 0, &rz), 0);
  ASSERT_EQ(uvcApplyBootstrapResult(0, *rz, results_), 0);
  for (int32_t t : {1, 10, 27, 51, 75, 99, 104}) {
    const double ratio = lagged[t] / plain->smoothedVariance[t - 1];
    EXPECT_GT(ratio, 0.8) << t;
    EXPECT_LT(ratio, 1.2) << t;
  }
}

int32_t stopAtOnce(void* context, int64_t) {
  static_cast<std::atomic<int32_t>*>(context)->fetch_add(1);
  return 1;
}

TEST_F(PeltBootstrapTest, AnInterruptedBootstrapReportsItAndTheSeedMustBePositive) {
  std::atomic<int32_t> polls{0};
  options_.attention = stopAtOnce;
  options_.attentionContext = &polls;
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 5, 2);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  UvcBootstrapResult* r = nullptr;
  EXPECT_EQ(instance_->runWorkItem(instance_, 123, 2000, 0, &r), kUvcInterrupted);
  EXPECT_GE(polls.load(), 1);
  UvcBootstrapResult* record = uvcNewBootstrapResult(pool_, results_);
  EXPECT_EQ(instance_->bootstrap(instance_, 0, 10, record), kUvcMissingObject);
  EXPECT_EQ(record->replications, 0);
}

int32_t stopAtTheFifthCheck(void* context, int64_t) {
  return static_cast<std::atomic<int32_t>*>(context)->fetch_add(1) >= 4 ? 1 : 0;
}

// In the calling thread the attention is asked before every replication: the fifth check stops
// the bootstrap after four replications, and the record is left without any.
TEST_F(PeltBootstrapTest, AnInterruptStopsABootstrapInTheCallingThreadBetweenReplications) {
  std::atomic<int32_t> checks{0};
  options_.attention = stopAtTheFifthCheck;
  options_.attentionContext = &checks;
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 5, 1);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  ASSERT_EQ(instance_->forecast(instance_), 0);
  UvcBootstrapResult* record = uvcNewBootstrapResult(pool_, results_);
  EXPECT_EQ(instance_->bootstrap(instance_, 123, 1000, record), kUvcInterrupted);
  EXPECT_EQ(checks.load(), 5);
  EXPECT_EQ(record->replications, 0);
  EXPECT_EQ(uvcApplyBootstrapResult(0, *record, results_), -1002);
}

}  // namespace

// Final-state significance tests and the likelihood's split, against statsmodels' smoothed
// state and covariance at the last time point (its own maximum likelihood estimates, so the
// tolerances cover the two optimizers' difference):
//   x = res.smoothed_state[:, -1]; V = res.smoothed_state_cov[:, :, -1]
//   chi = xs @ np.linalg.pinv(Vs) @ xs; df = np.linalg.matrix_rank(Vs); scipy.stats.chi2.sf(chi,
//   df)
// for the level (state 0), the slope (1) and the trigonometric season (states 2..12).
// Nile: level 158.0762472, p 2.978383379e-36. Log airline: level 117867.0347, slope
// 43.77914908 (p 3.676005634e-11), season 507.7507522 on 11 degrees of freedom.
// The quadratic-form total at the estimates of a model whose scale is profiled out is N - d in
// closed form (the scale's estimate is that total over N - d): 99 for the Nile series (statsmodels
// sum(forecasts_error[d:]**2 / forecasts_error_cov[d:]) = 98.99999169); its diffuse part is 0 in
// closed form (log F1 + log(1 / F1) and y1^2 / F1 less the same adjustment).
struct SignificanceRow {
  int32_t kind, df;
  double chiSquare, pValue;
};

void expectSignificance(const UvcGroupResults& results, const std::vector<SignificanceRow>& rows) {
  ASSERT_EQ(results.significanceCount, static_cast<int32_t>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const UvcSignificanceRow& got = results.significance[i];
    const SignificanceRow& want = rows[i];
    EXPECT_EQ(got.kind, want.kind) << i;
    EXPECT_EQ(got.df, want.df) << i;
    EXPECT_NEAR(got.chiSquare, want.chiSquare, want.chiSquare * 2e-3) << i;
    // Tail probabilities this small move by orders of magnitude with the statistic.
    if (want.pValue > 1e-20)
      EXPECT_NEAR(got.pValue, want.pValue, want.pValue * 0.1) << i;
    else
      EXPECT_LT(got.pValue, 1e-20) << i;
  }
}

TEST_F(PeltTest, NileSignificanceAndLikelihoodSplitAgreeWithStatsmodels) {
  start("<Irregular/><Level/>", test_support::exampleSeries("nile.csv"), 0);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  expectSignificance(results_, {{kUcmSeriesLevel, 1, 158.0762472, 2.978383379e-36}});
  EXPECT_NEAR(results_.fit.quadraticFormTotal, 99.0, 1e-3);
  EXPECT_NEAR(results_.fit.diffuseLogLikelihood, 0.0, 1e-9);
}

TEST_F(PeltTest, LogAirlineSignificanceAgreesWithStatsmodels) {
  start(R"(<Irregular/><Level/><Slope/><Season length="12" type="TRIG"/>)",
        test_support::exampleSeries("airline.csv", true), 0);
  ASSERT_EQ(instance_->estimate(instance_), 0);
  expectSignificance(results_, {{kUcmSeriesLevel, 1, 117867.0347, 0.0},
                                {kUcmSeriesSlope, 1, 43.77914908, 3.676005634e-11},
                                {kUcmSeriesSeason, 11, 507.7507522, 7.128476998e-102}});
}
