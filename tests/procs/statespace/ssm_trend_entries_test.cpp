// TREND and lagged-response entries of a stored-model run against closed forms: the stationary
// slope variance v / (1 - phi^2) of a damped trend, -g / (2 lambda) and -g / (2 lambda^3) of the
// rate trends, the upper triangle of ones of a polynomial trend, and the parameter numbering of
// shared and per-series trends; the blocks, initial variance and diffuse units of ARIMA-type
// trends; the lag states, coefficients and rows of a response lagged twice.
#include "procs/statespace/stored/trend_entries.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/platform/host_impl.h"
#include "procs/statespace/stored/run_layout_parts.h"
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
  trend.diffuseCount = 1;  // the level's column, as the layout counts it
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
  trend.diffuseCount = 3;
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
    EXPECT_EQ(records[0].place.ownerKind, 1);
    EXPECT_EQ(records[n].place.role, 1);
    // Estimated variances are left out of Q for the system builder.
    TrendSystem s(6);
    ASSERT_EQ(sspTrendRows(0, 0, s.record, run.model), 0);
    EXPECT_EQ(s.diag(s.q, 0), 0.0);
    EXPECT_EQ(s.rowCount(2), 2);  // series 1 starts at state 2
  }
}

TEST(SsmTrendEntriesTest, ArimaTrendNumbersVarianceThenArBeforeMaCoefficients) {
  // Two series of an ARIMA(2,1,1) trend with the variance, AR and MA estimated: first the
  // variance of each series (role 0, sub-kind 0), then per series two AR coefficients (role 2)
  // and one MA coefficient (role 0, sub-kind 3); shared, every number is given once.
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
    arima.variance = freeSlot();
    double values[8] = {};
    SspBuiltinParm records[8] = {};
    SspRunModel run{};
    run.model = oneTrend(arima);
    run.model.parmValues = values;
    run.model.unnamedParmRecords = records;
    run.model.unnamedParmCount = 8;
    int32_t k = 0;
    ASSERT_EQ(sspTrendParms(0, run, k), 0);
    const int32_t n = shared != 0 ? 1 : 2;
    EXPECT_EQ(k, 4 * n);
    EXPECT_EQ(arima.variance.firstParm, 0);
    EXPECT_EQ(arima.variance.values, values);
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(records[i].place.parmClass, 0) << i;
      EXPECT_EQ(records[i].place.role, 0) << i;
      EXPECT_EQ(records[i].place.row, i) << i;
    }
    EXPECT_EQ(records[n].place.parmClass, 2);
    EXPECT_EQ(records[n].place.role, 3);
    EXPECT_EQ(records[n + 1].place.parmClass, 2);
    EXPECT_EQ(records[n + 2].place.parmClass, 0);
    EXPECT_EQ(records[n + 2].place.role, 3);
    EXPECT_EQ(series[0].term.firstParm[0], n);
    EXPECT_EQ(series[0].term.firstParm[2], n + 2);
    EXPECT_EQ(series[1].term.firstParm[0], shared != 0 ? n : n + 3);
  }
  // A given variance is no parameter: the coefficients come first.
  SspArimaSeries one{};
  one.term.p = 1;
  one.term.arEstimated = 1;
  SspTrend given{};
  given.kind = kSspTrendArma;
  given.seriesCount = 1;
  given.series = &one;
  given.variance = fixedSlot(2.0);
  SspBuiltinParm record{};
  SspRunModel fixedRun{};
  fixedRun.model = oneTrend(given);
  fixedRun.model.unnamedParmRecords = &record;
  fixedRun.model.unnamedParmCount = 1;
  int32_t k = 0;
  ASSERT_EQ(sspTrendParms(0, fixedRun, k), 0);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(record.place.parmClass, 2);
  EXPECT_EQ(one.term.firstParm[0], 0);

  SspTrend none{};
  none.kind = kSspTrendArma;
  SspRunModel run{};
  run.model = oneTrend(none);
  k = 0;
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
  EXPECT_EQ(c.records[1].place.ownerKind, 3);
  EXPECT_EQ(c.records[1].place.row, 2);
  EXPECT_EQ(c.records[1].place.column, 3);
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

namespace {

// An ARIMA-type trend of AR(1) series with one regular difference, the difference kept apart
// (separate states) or multiplied in. The state of a separated series is (u, z) with
// u_(t+1) = phi u_t + e and z_(t+1) = z_t + u_(t+1): T rows (u: phi) and (z: phi u + z),
// Q = s2 [[1, 1], [1, 1]], and the stationary variance s2 / (1 - phi^2) of u in P*.
struct ArimaTrend {
  int32_t lags[2][1] = {{1}, {1}};
  double coefficients[2][1] = {{0.5}, {-0.3}};
  SspLagPolynomial polynomials[2];
  SspArimaSeries series[2]{};
  double variances[2] = {2.0, 4.0};
  SspTrend trend{};
  HostPool* pool = host::createPool("arima-trend-entries-test");

  ArimaTrend(int32_t n, bool apart) {
    trend.kind = kSspTrendArma;
    trend.seriesCount = n;
    trend.series = series;
    // Per-series variances, as a parameter slot gives them.
    trend.variance = SspTrendParmSlot{nullptr, kRtMissing, 0, variances, 2};
    for (int32_t j = 0; j < n; ++j) {
      polynomials[j] = SspLagPolynomial{1, lags[j], coefficients[j]};
      SspTrendArmaTerm& t = series[j].term;
      t.seasonLength = 1;
      t.p = 1;
      t.d = 1;
      t.arPolynomialCount = 1;
      t.arPolynomials = &polynomials[j];
      t.differencedNotDiffuse = apart ? 1 : 0;
    }
    EXPECT_EQ(sspArimaSeriesWork(trend, pool), 0);
  }
  ~ArimaTrend() { pool->release(pool); }
};

double packedAt(const std::vector<double>& m, int32_t i, int32_t j) {
  if (j > i) std::swap(i, j);
  return m[static_cast<size_t>(i * (i + 1) / 2 + j)];
}

TEST(SsmTrendEntriesTest, ArimaSeriesWorkKeepsTheCoefficients) {
  ArimaTrend a(2, true);
  for (int32_t j = 0; j < 2; ++j) {
    const SspTrendArmaTerm& t = a.series[j].term;
    EXPECT_EQ(t.stateSpan, 2);
    ASSERT_NE(t.arPolynomials, nullptr);
    EXPECT_NE(t.arPolynomials, &a.polynomials[j]);  // the run's own record
    EXPECT_EQ(t.arPolynomials[0].lags[0], 1);
    EXPECT_EQ(t.arPolynomials[0].coefficients[0], a.coefficients[j][0]);
    ASSERT_NE(t.work, nullptr);
    // The differencing recursion z_t = z_(t-1).
    ASSERT_EQ(t.differencing.lagCount, 1);
    EXPECT_EQ(t.differencing.lags[0], 1);
    EXPECT_EQ(t.differencing.coefficients[0], 1.0);
  }
  // Other kinds have none to make.
  SspTrend level{};
  level.kind = kSspTrendRandomWalk;
  EXPECT_EQ(sspArimaSeriesWork(level, a.pool), 0);
}

TEST(SsmTrendEntriesTest, ArimaTrendWithSeparatedDifferencing) {
  ArimaTrend a(2, true);
  SspModelPart model = oneTrend(a.trend);
  a.trend.diffuseCount = 2;
  EXPECT_EQ(sspTrendSeriesStates(a.trend), 2);
  TrendSystem s(5, 3);
  // The trend starts at state 1, after one state of another component.
  ASSERT_EQ(sspTrendRows(0, 1, s.record, model), 0);
  EXPECT_EQ(a.series[0].term.position, 1);
  EXPECT_EQ(a.series[1].term.position, 3);
  for (int32_t j = 0; j < 2; ++j) {
    const int32_t u = 1 + 2 * j, z = u + 1;
    const double phi = a.coefficients[j][0], s2 = a.variances[j];
    const SparseRowSlot& uRow = s.record.transition->rowTable[u];
    ASSERT_EQ(uRow.count, 1);
    EXPECT_EQ(uRow.first[0].column, u);
    EXPECT_DOUBLE_EQ(uRow.first[0].value, phi);
    const SparseRowSlot& zRow = s.record.transition->rowTable[z];
    ASSERT_EQ(zRow.count, 2);
    EXPECT_EQ(zRow.first[0].column, u);
    EXPECT_DOUBLE_EQ(zRow.first[0].value, phi);
    EXPECT_EQ(zRow.first[1].column, z);
    EXPECT_DOUBLE_EQ(zRow.first[1].value, 1.0);
    EXPECT_DOUBLE_EQ(packedAt(s.q, u, u), s2);
    EXPECT_DOUBLE_EQ(packedAt(s.q, z, u), s2);
    EXPECT_DOUBLE_EQ(packedAt(s.q, z, z), s2);
    EXPECT_NEAR(packedAt(s.p, u, u), s2 / (1 - phi * phi), 1e-12);
    EXPECT_EQ(packedAt(s.p, z, z), 0.0);  // the level is diffuse
  }
  EXPECT_EQ(s.rowCount(0), 0);  // the other component's row is untouched
  // P* came with the rows.
  const std::vector<double> before = s.p;
  EXPECT_EQ(sspTrendInitialCov(s.record.initialCov, 1, 0, model), 0);
  EXPECT_EQ(s.p, before);
  // Only the differencing states are diffuse, one column each, from column 1.
  EXPECT_EQ(sspTrendDiffuseUnits(s.record, 1, 1, a.trend), 2);
  std::vector<double> expected(15, 0.0);
  expected[2 * 3 + 1] = 1.0;  // state 2 (z of series 0), column 1
  expected[4 * 3 + 2] = 1.0;  // state 4 (z of series 1), column 2
  EXPECT_EQ(s.loading, expected);
}

TEST(SsmTrendEntriesTest, ArimaTrendAllDiffuseWritesNoInitialCovariance) {
  ArimaTrend a(1, true);
  a.trend.allDiffuse = 1;
  a.trend.diffuseCount = 2;
  SspModelPart model = oneTrend(a.trend);
  TrendSystem s(2, 2);
  ASSERT_EQ(sspTrendRows(0, 0, s.record, model), 0);
  EXPECT_EQ(s.p, std::vector<double>(3, 0.0));
  EXPECT_DOUBLE_EQ(packedAt(s.q, 0, 0), 2.0);
  // Every state is diffuse.
  EXPECT_EQ(sspTrendDiffuseUnits(s.record, 0, 0, a.trend), 2);
  EXPECT_EQ(s.loading, (std::vector<double>{1, 0, 0, 1}));
  // Never past the trend's own diffuse columns.
  a.trend.diffuseCount = 1;
  TrendSystem t(2, 2);
  EXPECT_EQ(sspTrendDiffuseUnits(t.record, 0, 0, a.trend), 1);
  // The initial-variance flag of the other kinds changes nothing here.
  a.trend.diffuseCount = 2;
  a.trend.initialVarianceGiven = 1;
  TrendSystem u(2, 2);
  EXPECT_EQ(sspTrendDiffuseUnits(u.record, 0, 0, a.trend), 2);
}

TEST(SsmTrendEntriesTest, ArimaTrendRefusesAStateVectorTooShort) {
  ArimaTrend a(2, true);
  SspModelPart model = oneTrend(a.trend);
  TrendSystem s(3, 0);
  EXPECT_EQ(sspTrendRows(0, 0, s.record, model), kSspEntriesNoRoom);
  SspTrend none{};
  none.kind = kSspTrendArma;
  SspModelPart empty = oneTrend(none);
  EXPECT_EQ(sspTrendRows(0, 0, s.record, empty), kSspEntriesUnsupported);
}

}  // namespace
