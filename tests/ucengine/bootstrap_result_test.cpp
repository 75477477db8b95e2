// The bootstrap result record and the chunk layout: the record's arrays for the components of
// a BY group and for its regression coefficients, accumulation (missing points add nothing),
// merging, turning the sums into variances (refused without replications; the smoothed side
// kept under no-smoothing), and the contiguous chunk seeds.
#include "ucengine/bootstrap_result.h"

#include <gtest/gtest.h>

#include <vector>

#include "engines/ucm/component_item.h"
#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "ucengine/bootstrap.h"
#include "ucengine/pelt_abi.h"

namespace {

// Results of a level and one season over n points and m leads, with the trend's decomposition
// sum (the other three absent), every array of its own.
struct FakeResults {
  explicit FakeResults(int32_t n, int32_t m, double value, double variance) {
    const size_t total = size_t(n + m);
    arrays.assign(16, std::vector<double>(total, value));
    for (size_t k = 1; k < 16; k += 2) arrays[k].assign(total, variance);
    components[0] = {kUcmSeriesLevel, 0, arrays[0].data(), arrays[1].data(), arrays[2].data(),
                     arrays[3].data()};
    components[1] = {kUcmSeriesSeason, 0, arrays[4].data(), arrays[5].data(), arrays[6].data(),
                     arrays[7].data()};
    results.observations = n;
    results.lead = m;
    results.decomposition[0] = {
        11, 0, arrays[12].data(), arrays[13].data(), arrays[14].data(), arrays[15].data()};
    results.componentCount = 2;
    results.components = components;
    results.forecast.alpha = 0.05;
    results.forecast.predicted = arrays[8].data();
    results.forecast.predictionVariance = arrays[9].data();
    results.forecast.smoothedSignal = arrays[10].data();
    results.forecast.smoothedSignalVariance = arrays[11].data();
    standardError.assign(total, 0.0);
    lower = upper = standardError;
    results.forecast.standardError = standardError.data();
    results.forecast.lower = lower.data();
    results.forecast.upper = upper.data();
  }
  std::vector<std::vector<double>> arrays;
  std::vector<double> standardError, lower, upper;
  UvcComponentSeries components[2];
  UvcGroupResults results{};
};

class BootstrapResultTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    const char zeros[24] = {};
    pool_ = services_->createPool(services_, zeros, nullptr, "bootstrap-test");
  }
  void TearDown() override {
    pool_->release(pool_);
    HostTest::TearDown();
  }
  HostPool* pool_ = nullptr;
};

TEST_F(BootstrapResultTest, TheRecordHoldsOnePairPerSeriesOfTheResults) {
  FakeResults fake(100, 12, 1.0, 0.5);
  UvcBootstrapResult* r = uvcNewBootstrapResult(pool_, fake.results);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->observations, 100);
  EXPECT_EQ(r->lead, 12);
  EXPECT_EQ(r->replications, 0);
  EXPECT_TRUE(r->hasLevel);
  EXPECT_FALSE(r->hasIrregular || r->hasSlope || r->hasAutoreg);
  EXPECT_EQ(r->seasonCount, 1);
  EXPECT_EQ(r->cycleCount, 0);
  // One block: series, level, season, then the eight decomposition arrays, 112 values each.
  EXPECT_EQ(r->level.filtered, r->series.filtered + 2 * 112);
  EXPECT_EQ(r->seasons.filtered[0], r->level.filtered + 2 * 112);
  EXPECT_EQ(r->seasons.smoothed[0], r->seasons.filtered[0] + 112);
  EXPECT_EQ(r->decomposition[0].filtered, r->seasons.filtered[0] + 2 * 112);
  EXPECT_EQ(r->decomposition[3].smoothed, r->series.filtered + 13 * 112);
  EXPECT_EQ(uvcResultPair(*r, fake.results, 1).filtered, r->seasons.filtered[0]);
  EXPECT_EQ(uvcResultPair(*r, fake.results, 0).smoothed, r->level.smoothed);
}

TEST_F(BootstrapResultTest, ReplicationsAddVarianceAndSquaredDeviationWhereBothAreUsable) {
  FakeResults fitted(3, 1, 10.0, 1.0), replication(3, 1, 12.0, 0.25);
  replication.arrays[0][1] = kRtMissing;  // the level's filtered value at t = 1
  replication.arrays[1][2] = -1.0;        // a negative variance at t = 2
  UvcBootstrapResult* r = uvcNewBootstrapResult(pool_, fitted.results);
  ASSERT_NE(r, nullptr);
  uvcAccumulateReplication(0, fitted.results, replication.results, *r);
  uvcAccumulateReplication(0, fitted.results, replication.results, *r);
  EXPECT_EQ(r->replications, 2);
  // (10 - 12)^2 + 0.25 twice.
  EXPECT_DOUBLE_EQ(r->level.filtered[0], 8.5);
  EXPECT_DOUBLE_EQ(r->level.filtered[1], 0.0);
  EXPECT_DOUBLE_EQ(r->level.filtered[2], 0.0);
  EXPECT_DOUBLE_EQ(r->level.smoothed[2], 8.5);
  EXPECT_DOUBLE_EQ(r->series.smoothed[3], 8.5);
  // The trend's sum has its pair; the absent sums add nothing.
  EXPECT_DOUBLE_EQ(r->decomposition[0].filtered[1], 8.5);
  EXPECT_DOUBLE_EQ(r->decomposition[0].smoothed[3], 8.5);
  EXPECT_DOUBLE_EQ(r->decomposition[1].smoothed[0], 0.0);

  // Filtered only: the smoothed side stays zero.
  UvcBootstrapResult* filtered = uvcNewBootstrapResult(pool_, fitted.results);
  uvcAccumulateReplication(1, fitted.results, replication.results, *filtered);
  EXPECT_DOUBLE_EQ(filtered->seasons.filtered[0][0], 4.25);
  EXPECT_DOUBLE_EQ(filtered->seasons.smoothed[0][0], 0.0);
  EXPECT_DOUBLE_EQ(filtered->series.smoothed[0], 0.0);
  EXPECT_DOUBLE_EQ(filtered->decomposition[0].filtered[0], 4.25);
  EXPECT_DOUBLE_EQ(filtered->decomposition[0].smoothed[0], 0.0);

  // Merging adds the sums and the counts.
  uvcMergeResults(0, *r, *filtered);
  EXPECT_EQ(r->replications, 3);
  EXPECT_DOUBLE_EQ(r->seasons.filtered[0][0], 12.75);
  EXPECT_DOUBLE_EQ(r->seasons.smoothed[0][0], 8.5);
}

TEST_F(BootstrapResultTest, ApplyingDividesByTheReplicationsAndRefusesAnEmptyRecord) {
  FakeResults fitted(2, 1, 10.0, 1.0), replication(2, 1, 11.0, 3.0);
  UvcBootstrapResult* r = uvcNewBootstrapResult(pool_, fitted.results);
  EXPECT_EQ(uvcApplyBootstrapResult(0, *r, fitted.results), kUvcNoResultRecord);
  EXPECT_DOUBLE_EQ(fitted.arrays[1][0], 1.0);  // unchanged

  for (int i = 0; i < 4; ++i) uvcAccumulateReplication(0, fitted.results, replication.results, *r);
  // No smoothing: only the filtered side is replaced.
  ASSERT_EQ(uvcApplyBootstrapResult(1, *r, fitted.results), 0);
  EXPECT_DOUBLE_EQ(fitted.arrays[1][0], 4.0);   // level filtered variance: 3 + 1
  EXPECT_DOUBLE_EQ(fitted.arrays[3][0], 1.0);   // level smoothed variance kept
  EXPECT_DOUBLE_EQ(fitted.arrays[13][1], 4.0);  // the trend's filtered variance
  EXPECT_DOUBLE_EQ(fitted.arrays[15][1], 1.0);  // and its smoothed one kept
  EXPECT_DOUBLE_EQ(fitted.results.forecast.predictionVariance[2], 4.0);
  EXPECT_DOUBLE_EQ(fitted.results.forecast.standardError[2], 2.0);
  EXPECT_NEAR(fitted.results.forecast.upper[2], 10.0 + 1.959963984540054 * 2.0, 1e-12);
  EXPECT_EQ(fitted.results.bootstrapReplications, 4);
  ASSERT_EQ(uvcApplyBootstrapResult(0, *r, fitted.results), 0);
  EXPECT_DOUBLE_EQ(fitted.arrays[3][0], 4.0);
  EXPECT_DOUBLE_EQ(fitted.arrays[15][2], 4.0);
}

// Coefficient series of a random regressor (input 1) and a spline regressor with two kept
// coefficients (input 2), every series at `value` with variance `variance`.
struct FakeTerms {
  FakeTerms(int32_t total, double value, double variance) {
    for (int32_t s = 0; s < 3; ++s) {
      values[s].assign(size_t(total), value);
      variances[s].assign(size_t(total), variance);
      smoothed[s] = values[s];
      smoothedVariances[s] = variances[s];
      table[0][s] = values[s].data();
      table[1][s] = variances[s].data();
      table[2][s] = smoothed[s].data();
      table[3][s] = smoothedVariances[s].data();
    }
    terms[0] = {1,       0,      1, 0, &table[0][0], &table[1][0], &table[2][0], &table[3][0],
                nullptr, nullptr};
    terms[1] = {2,       1,      2, 0, &table[0][1], &table[1][1], &table[2][1], &table[3][1],
                nullptr, nullptr};
  }
  void attach(UvcGroupResults& results) {
    results.coefficientTermCount = 2;
    results.coefficientTerms = terms;
  }
  std::vector<double> values[3], variances[3], smoothed[3], smoothedVariances[3];
  double* table[4][3];
  UvcCoefficientTerm terms[2];
};

// Each coefficient series of the random and spline regressors has its pair, after the
// components' and before the decomposition's; replications add to it as to a component, a
// replication whose term does not match adds nothing, and applying replaces the coefficients'
// variances.
TEST_F(BootstrapResultTest, CoefficientSeriesOfRandomAndSplineRegressorsHaveTheirPairs) {
  FakeResults fitted(3, 1, 10.0, 1.0), replication(3, 1, 12.0, 0.25);
  FakeTerms fittedTerms(4, 1.0, 0.5), replicationTerms(4, 1.5, 0.25);
  fittedTerms.attach(fitted.results);
  replicationTerms.attach(replication.results);
  replicationTerms.values[1][2] = kRtMissing;  // the spline's first coefficient at t = 2
  UvcBootstrapResult* r = uvcNewBootstrapResult(pool_, fitted.results);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->regressionCount, 3);
  EXPECT_EQ(r->regressions.filtered[0], r->seasons.filtered[0] + 2 * 4);
  EXPECT_EQ(r->regressions.smoothed[2], r->regressions.filtered[2] + 4);
  EXPECT_EQ(r->decomposition[0].filtered, r->regressions.filtered[2] + 2 * 4);
  EXPECT_EQ(uvcBootstrapBlockDoubles(*r), (2 + 2 + 2 + 2 * 3 + 8) * 4);

  uvcAccumulateReplication(0, fitted.results, replication.results, *r);
  uvcAccumulateReplication(0, fitted.results, replication.results, *r);
  // 0.25 + (1 - 1.5)^2, twice.
  for (int32_t slot = 0; slot < 3; ++slot) {
    EXPECT_DOUBLE_EQ(r->regressions.filtered[slot][0], 1.0) << slot;
    EXPECT_DOUBLE_EQ(r->regressions.smoothed[slot][3], 1.0) << slot;
  }
  EXPECT_DOUBLE_EQ(r->regressions.filtered[1][2], 0.0);
  EXPECT_DOUBLE_EQ(r->regressions.smoothed[1][2], 1.0);

  // A replication laid out for another regressor adds nothing to that term's pairs.
  replicationTerms.terms[1].input = 3;
  UvcBootstrapResult* other = uvcNewBootstrapResult(pool_, fitted.results);
  uvcAccumulateReplication(0, fitted.results, replication.results, *other);
  EXPECT_DOUBLE_EQ(other->regressions.filtered[0][0], 0.5);
  EXPECT_DOUBLE_EQ(other->regressions.filtered[1][0], 0.0);
  EXPECT_DOUBLE_EQ(other->regressions.smoothed[2][0], 0.0);

  // Merged: the sums add up; applied: the variances are the sums over 3 replications.
  uvcMergeResults(0, *r, *other);
  EXPECT_DOUBLE_EQ(r->regressions.filtered[0][1], 1.5);
  ASSERT_EQ(uvcApplyBootstrapResult(0, *r, fitted.results), 0);
  EXPECT_DOUBLE_EQ(fittedTerms.variances[0][1], 0.5);
  EXPECT_DOUBLE_EQ(fittedTerms.variances[2][1], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(fittedTerms.smoothedVariances[1][2], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(fittedTerms.values[1][2], 1.0);  // the estimates stay
}

TEST(BootstrapChunks, SeedsAreContiguousAndTheFirstChunksTakeTheRemainder) {
  UvcChunk chunks[3];
  uvcSplitReplications(123, 7, 3, chunks);
  EXPECT_EQ(chunks[0].count, 3);
  EXPECT_EQ(chunks[1].count, 2);
  EXPECT_EQ(chunks[2].count, 2);
  EXPECT_EQ(chunks[0].firstSeed, 123);
  EXPECT_EQ(chunks[1].firstSeed, 126);
  EXPECT_EQ(chunks[2].firstSeed, 128);
  // The chunk count depends on the replications only.
  EXPECT_EQ(uvcBootstrapChunkCount(2), 2);
  EXPECT_EQ(uvcBootstrapChunkCount(kUvcBootstrapChunks + 1), kUvcBootstrapChunks);
  EXPECT_EQ(uvcBootstrapChunkCount(0), 0);
}

}  // namespace
