// TREND and lagged-response entries of a stored-model run against closed forms: the stationary
// slope variance v / (1 - phi^2) of a damped trend, -g / (2 lambda) and -g / (2 lambda^3) of the
// rate trends, the upper triangle of ones of a polynomial trend, and the parameter numbering of
// shared and per-series trends; the lag states, coefficients and rows of a response lagged twice.
#include "procs/statespace/ssm_trend_entries.h"

#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/ssm_lag_entries.h"
#include "runtime/missing.h"
#include "statespace/sparse_rows.h"

namespace {

using namespace ssm;

struct TrendSystem {
  explicit TrendSystem(int32_t a, int32_t diffuse = 0)
      : block(static_cast<size_t>(ssnSparseRowsBlockBytes(a, 32)) / 8 + 1),
        q(static_cast<size_t>(a) * (a + 1) / 2),
        p(q.size()),
        loading(static_cast<size_t>(a) * diffuse) {
    record.stateDim = a;
    record.diffuseCount = diffuse;
    record.transition = ssnLayoutSparseRows(block.data(), a, a, 32);
    record.disturbanceCov = q.data();
    record.initialCov = p.data();
    record.diffuseLoading = diffuse > 0 ? loading.data() : nullptr;
  }
  double diag(const std::vector<double>& m, int32_t i) const {
    return m[static_cast<size_t>(i * (i + 1) / 2 + i)];
  }
  int32_t rowCount(int32_t i) const { return record.transition->rowTable[i].count; }
  std::vector<double> block, q, p, loading;
  SspRunSystem record{};
};

SspTrendParmSlot fixedSlot(double value) {
  return SspTrendParmSlot{nullptr, value, 1, nullptr, -1};
}
SspTrendParmSlot freeSlot() { return SspTrendParmSlot{nullptr, kRtMissing, 0, nullptr, -1}; }

SspModelPart oneTrend(SspTrend& trend) {
  SspModelPart model{};
  model.trendRecords = &trend;
  model.trendCount = 1;
  return model;
}

TEST(SsmTrendEntriesTest, DampedSlopeStationaryVariance) {
  SspTrend trend{};
  trend.kind = kSspTrendDampedLocalLinear;
  trend.seriesCount = 1;
  trend.variance = fixedSlot(1.0);
  trend.slopeVariance = fixedSlot(3.0);
  trend.damping = fixedSlot(0.5);
  SspModelPart model = oneTrend(trend);
  TrendSystem s(2, 2);
  ASSERT_EQ(sspTrendRows(0, 0, s.record, model), 0);
  ASSERT_EQ(sspTrendInitialCov(s.record.initialCov, 0, 0, model), 0);
  EXPECT_EQ(s.diag(s.p, 0), 1.0);
  EXPECT_DOUBLE_EQ(s.diag(s.p, 1), 4.0);  // 3 / (1 - 0.25)
  EXPECT_EQ(s.diag(s.q, 1), 3.0);
  EXPECT_EQ(s.record.transition->rowTable[1].first[0].value, 0.5);
  // Not all diffuse: only the level gets a unit.
  EXPECT_EQ(sspTrendDiffuseUnits(s.record, 0, 0, trend), 1);
  EXPECT_EQ(s.loading, (std::vector<double>{1, 0, 0, 0}));
}

TEST(SsmTrendEntriesTest, RateTrendsInitialVariance) {
  for (const auto& [kind, expected] : std::vector<std::pair<int32_t, double>>{
           {kSspTrendDecayOu, 2.0}, {kSspTrendGrowthOu, 2.0}, {kSspTrendDecay, 8.0}}) {
    SspTrend trend{};
    trend.kind = kind;
    trend.seriesCount = 1;
    trend.variance = fixedSlot(2.0);
    trend.damping = fixedSlot(-0.5);  // the rate
    SspModelPart model = oneTrend(trend);
    TrendSystem s(2);
    ASSERT_EQ(sspTrendRows(0, 0, s.record, model), 0);
    ASSERT_EQ(sspTrendInitialCov(s.record.initialCov, 0, 0, model), 0);
    EXPECT_DOUBLE_EQ(s.diag(s.p, 1), expected) << kind;  // -2 / (2 * -0.5), or / (-0.5)^3
    EXPECT_EQ(s.diag(s.p, 0), 0.0);
    trend.damping = fixedSlot(0.0);  // a rate of 0 writes nothing
    TrendSystem z(2);
    ASSERT_EQ(sspTrendInitialCov(z.record.initialCov, 0, 0, model), 0);
    EXPECT_EQ(z.diag(z.p, 1), 0.0);
  }
}

TEST(SsmTrendEntriesTest, PolynomialTrendRowsAndUnits) {
  SspTrend trend{};
  trend.kind = kSspTrendPolySpline;
  trend.order = 3;
  trend.seriesCount = 1;
  SspModelPart model = oneTrend(trend);
  TrendSystem s(3, 3);
  ASSERT_EQ(sspTrendRows(0, 0, s.record, model), 0);
  EXPECT_EQ(s.rowCount(0), 3);
  EXPECT_EQ(s.rowCount(1), 2);
  EXPECT_EQ(s.rowCount(2), 1);
  EXPECT_EQ(s.record.transition->rowTable[1].first[0].column, 1);
  ASSERT_EQ(sspTrendInitialCov(s.record.initialCov, 0, 0, model), 0);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(s.diag(s.p, i), 1.0);
  EXPECT_EQ(sspTrendDiffuseUnits(s.record, 0, 0, trend), 3);
  EXPECT_EQ(s.loading, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(SsmTrendEntriesTest, SharedTrendNumbersOneParameterPerSlot) {
  for (const int32_t shared : {1, 0}) {
    SspTrend trend{};
    trend.kind = kSspTrendLocalLinear;
    trend.seriesCount = 3;
    trend.shared = shared;
    trend.variance = freeSlot();
    trend.slopeVariance = freeSlot();
    double values[6] = {};
    SspBuiltinParm records[6] = {};
    SspRunModel run{};
    run.model = oneTrend(trend);
    run.model.parmValues = values;
    run.model.unnamedParmRecords = records;
    run.model.unnamedParmCount = 6;
    int32_t k = 0;
    ASSERT_EQ(sspTrendParms(0, run, k), 0);
    const int32_t n = shared != 0 ? 1 : 3;
    EXPECT_EQ(k, 2 * n);
    EXPECT_EQ(trend.variance.firstParm, 0);
    EXPECT_EQ(trend.slopeVariance.firstParm, n);
    EXPECT_EQ(records[0].ownerKind, 1);
    EXPECT_EQ(records[n].subKind, 1);
    // Estimated variances are left out of Q for the system builder.
    TrendSystem s(6);
    ASSERT_EQ(sspTrendRows(0, 0, s.record, run.model), 0);
    EXPECT_EQ(s.diag(s.q, 0), 0.0);
    EXPECT_EQ(s.rowCount(2), 2);  // series 1 starts at state 2
  }
}

TEST(SsmTrendEntriesTest, ArimaTrendNumbersArBeforeMaCoefficients) {
  // Two series of an ARIMA(2,1,1) trend with AR and MA estimated: per series two AR
  // coefficients (role 2) then one MA coefficient (role 0); shared, the numbers are given once.
  for (const int32_t shared : {0, 1}) {
    SspArimaSeries series[2] = {};
    for (SspArimaSeries& s : series) {
      s.term.p = 2;
      s.term.q = 1;
      s.term.d = 1;
      s.term.arEstimated = s.term.maEstimated = 1;
    }
    SspTrend arima{};
    arima.kind = kSspTrendArma;
    arima.seriesCount = 2;
    arima.shared = shared;
    arima.series = series;
    SspBuiltinParm records[6] = {};
    SspRunModel run{};
    run.model = oneTrend(arima);
    run.model.unnamedParmRecords = records;
    run.model.unnamedParmCount = 6;
    int32_t k = 0;
    ASSERT_EQ(sspTrendParms(0, run, k), 0);
    EXPECT_EQ(k, shared != 0 ? 3 : 6);
    EXPECT_EQ(records[1].role, 2);
    EXPECT_EQ(records[2].role, 0);
    EXPECT_EQ(records[2].subKind, 3);
    EXPECT_EQ(series[0].term.firstParm[0], 0);
    EXPECT_EQ(series[0].term.firstParm[2], 2);
    EXPECT_EQ(series[1].term.firstParm[0], shared != 0 ? 0 : 3);
  }
  SspTrend none{};
  none.kind = kSspTrendArma;
  SspRunModel run{};
  run.model = oneTrend(none);
  int32_t k = 0;
  EXPECT_EQ(sspTrendParms(0, run, k), kSspEntriesUnsupported);  // no series records
}

}  // namespace

namespace {

using namespace ssm;

// One response lagged twice (lags 1 and 2 of itself) after two signal states.
struct LagCase {
  int32_t takesPart[1] = {1}, firstLagState[1] = {0}, largestLagUsed[1] = {2};
  int32_t estimatedCount[1] = {1}, lagTermCount[1] = {2};
  int32_t lagCount[1] = {2}, estimated[1] = {1}, valuesGiven[1] = {0}, firstParm[1] = {-1};
  int32_t lags[2] = {1, 2}, states[2] = {-1, -1};
  int32_t* lagLists[1] = {lags};
  int32_t* lagStates[1] = {states};
  double given[2] = {0.5, 0.25};
  double* values[1] = {nullptr};
  SspLagTable table{};
  SspBuiltinParm records[2] = {};
  SspModelPart model{};
  LagCase() {
    table.n = 1;
    table.takesPart = takesPart;
    table.firstLagState = firstLagState;
    table.largestLagUsed = largestLagUsed;
    table.estimatedCount = estimatedCount;
    table.lagTermCount = lagTermCount;
    table.lagCount = lagCount;
    table.estimated = estimated;
    table.valuesGiven = valuesGiven;
    table.firstParm = firstParm;
    table.lagLists = lagLists;
    table.lagStateIndices = lagStates;
    table.coefficientValues = values;
    model.deplagStructure = &table;
    model.unnamedParmRecords = records;
    model.unnamedParmCount = 2;
  }
};

TEST(SsmLagEntriesTest, ResponseLaggedTwice) {
  LagCase c;
  TrendSystem s(4);
  int32_t k = 0;
  ASSERT_EQ(sspLagRows(2, s.record, k, c.model), 0);
  EXPECT_EQ(c.firstLagState[0], 2);
  EXPECT_EQ(c.states[0], 2);
  EXPECT_EQ(c.states[1], 3);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(c.firstParm[0], 0);
  EXPECT_EQ(c.records[1].ownerKind, 3);
  EXPECT_EQ(c.records[1].row, 2);
  EXPECT_EQ(c.records[1].column, 3);
  // The first lag row: the two signal columns, then the two lags; the second lag row shifts.
  ASSERT_EQ(s.rowCount(2), 4);
  EXPECT_EQ(s.record.transition->rowTable[2].first[3].column, 3);
  ASSERT_EQ(s.rowCount(3), 1);
  EXPECT_EQ(s.record.transition->rowTable[3].first[0].column, 2);
  EXPECT_EQ(s.record.transition->rowTable[3].first[0].value, 1.0);
}

TEST(SsmLagEntriesTest, GivenCoefficientsAndLagsPastTheStates) {
  LagCase c;
  c.estimated[0] = 0;
  c.valuesGiven[0] = 1;
  c.values[0] = c.given;
  TrendSystem s(4);
  int32_t k = 0;
  ASSERT_EQ(sspLagRows(2, s.record, k, c.model), 0);
  EXPECT_EQ(k, 0);
  EXPECT_EQ(s.record.transition->rowTable[2].first[2].value, 0.5);
  EXPECT_EQ(s.record.transition->rowTable[2].first[3].value, 0.25);
  LagCase past;
  past.lags[1] = 3;  // more than the two lag states of the response
  TrendSystem t(4);
  EXPECT_EQ(sspLagRows(2, t.record, k, past.model), kSspEntriesNoRoom);
}

}  // namespace
