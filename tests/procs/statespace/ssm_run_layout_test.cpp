// The stored-model layout against hand-computed dimensions and patterns: the Nile local level
// (a random-walk trend with an irregular), the basic structural model of the airline series
// (a trigonometric seasonal of period 12, a local linear trend and an irregular), and a model
// with two lags of its response. The state order is the main path's: elements, trends,
// irregulars in the state, regression-only elements' columns, lag states, response states.
#include "procs/statespace/stored/run_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "procs/statespace/stored/run_build_target.h"
#include "procs/statespace/stored/run_trend_system.h"
#include "ssm_arma_trend_fixture.h"
#include "ssm_run_fixture.h"
#include "ssm_run_layout_fixture.h"

namespace {

using namespace ssm;
using run_layout_test::RunCase;
using Units = std::vector<std::pair<int32_t, int32_t>>;

TEST(SsmRunLayoutTest, NileLocalLevel) {
  RunCase c;
  c.trend(kSspTrendRandomWalk, 1);
  c.irregular(0);
  c.response();
  ASSERT_EQ(c.layOut(1, 1, 1, 2), 0);
  const SspModelPart& m = c.run.model;
  EXPECT_EQ(m.trendRecords[0].firstStateIndex, 0);
  EXPECT_EQ(m.trendRecords[0].firstAugmentationColumn, 0);
  EXPECT_EQ(c.layout.system.entryCursor, 1);
  EXPECT_EQ(c.t(0, 0), 1.0);
  EXPECT_EQ(c.tt(0, 0), 1.0);
  EXPECT_EQ(c.p(0, 0), 1.0);
  EXPECT_EQ(c.q(0, 0), 0.0);  // the level variance is a parameter: set per parameter vector
  EXPECT_EQ(c.units(), (Units{{0, 0}}));
  // The level variance, then the irregular's, which stays out of the state.
  EXPECT_EQ(m.unnamedParmRecords[0].place.ownerKind, 1);
  EXPECT_EQ(m.unnamedParmRecords[1].place.ownerKind, 2);
  EXPECT_EQ(c.inputs.irregulars[0].stateIndex, -1);
  EXPECT_EQ(c.inputs.irregulars[0].parm, 1);
  EXPECT_EQ(c.inputs.irregulars[0].value, &c.values[1]);
  EXPECT_EQ(c.layout.irregularParms, 1);
  EXPECT_EQ(c.layout.derivativeKinds[0], 0);
  EXPECT_EQ(c.layout.derivativeKinds[1], 0);
  EXPECT_EQ(c.layout.signalStates, 1);
  EXPECT_EQ(c.inputs.responses[0].firstDiffuse, 1);
  // One product of T P T' and of T' P T.
  EXPECT_EQ(c.layout.productCountT, 1);
  EXPECT_EQ(c.layout.productCountTt, 1);
  EXPECT_NE(c.layout.productsT, nullptr);
}

TEST(SsmRunLayoutTest, AirlineBasicStructuralModel) {
  RunCase c;
  int32_t harmonics[6] = {1, 2, 3, 4, 5, 6};
  SspElement& season = c.element(kSspStateSeason, 11, 11);
  season.seasonLength = 12;
  season.harmonicCount = 6;
  season.harmonics = harmonics;
  season.cov.form = kSspFormIdentity;
  season.cov.freeElements = 1;
  c.trend(kSspTrendLocalLinear, 2);
  c.irregular(0);
  c.response();
  // T: five rotations of 4 entries, the Nyquist harmonic's one, the trend's 3.
  ASSERT_EQ(c.layOut(13, 13, 24, 4), 0);
  const SspModelPart& m = c.run.model;
  EXPECT_EQ(m.stateRecords[0].firstStateIndex, 0);
  EXPECT_EQ(m.trendRecords[0].firstStateIndex, 11);
  EXPECT_EQ(m.trendRecords[0].firstAugmentationColumn, 11);
  EXPECT_EQ(c.layout.system.entryCursor, 24);
  for (int32_t j = 1; j <= 5; ++j) {
    const int32_t s = 2 * (j - 1);
    const double lambda = 2 * M_PI * j / 12;
    EXPECT_NEAR(c.t(s, s), std::cos(lambda), 1e-15) << j;
    EXPECT_NEAR(c.t(s, s + 1), std::sin(lambda), 1e-15) << j;
    EXPECT_NEAR(c.t(s + 1, s), -std::sin(lambda), 1e-15) << j;
    EXPECT_NEAR(c.t(s + 1, s + 1), std::cos(lambda), 1e-15) << j;
    EXPECT_NEAR(c.tt(s + 1, s), std::sin(lambda), 1e-15) << j;  // the transpose
  }
  EXPECT_EQ(c.columns(10), std::vector<int32_t>{10});
  EXPECT_EQ(c.t(10, 10), -1.0);
  EXPECT_EQ(c.columns(11), (std::vector<int32_t>{11, 12}));
  EXPECT_EQ(c.columns(12), std::vector<int32_t>{12});
  // Every state diffuse, each with its own column; the trend starts with unit variances.
  Units diagonal;
  for (int32_t i = 0; i < 13; ++i) diagonal.emplace_back(i, i);
  EXPECT_EQ(c.units(), diagonal);
  EXPECT_EQ(c.p(11, 11), 1.0);
  EXPECT_EQ(c.p(12, 12), 1.0);
  // Season variance, level and slope variances, irregular variance.
  const int32_t owners[4] = {0, 1, 1, 2};
  const int32_t subKinds[4] = {1, 0, 1, 0};
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(m.unnamedParmRecords[k].place.ownerKind, owners[k]) << k;
    EXPECT_EQ(m.unnamedParmRecords[k].place.role, subKinds[k]) << k;
  }
  EXPECT_EQ(c.layout.signalStates, 13);
  EXPECT_EQ(c.inputs.responses[0].firstDiffuse, 13);
  // The pair list of lower(T P T') with a full packed P: every output (i, j), j <= i, takes
  // |row i| |row j| products, (N^2 + sum |row|^2) / 2 in all. Rows: ten of 2, then 1, 2, 1.
  const int32_t n = 24, squares = 10 * 4 + 1 + 4 + 1;
  EXPECT_EQ(c.layout.productCountT, (n * n + squares) / 2);
  EXPECT_EQ(c.layout.productCount, c.layout.productCountT + c.layout.productCountTt);
}

// y_t = level_t + phi1 y_(t-1) + phi2 y_(t-2) + b x1_t + irregular, both coefficients
// estimated; the irregular is carried in the state, as for every response with lags.
struct LagCase : RunCase {
  SspLagTable table{};
  int32_t takesPart[1] = {1}, largestLagUsed[1] = {2}, lagCount[1] = {2}, largestLag[1] = {2},
          estimated[1] = {1}, estimatedCount[1] = {1}, valuesGiven[1] = {0}, firstLagState[1] = {0},
          firstParm[1] = {-1};
  int32_t lags[2] = {1, 2}, lagStates[2] = {0, 0};
  int32_t* lagLists[1] = {lags};
  int32_t* lagStateIndices[1] = {lagStates};
  double* coefficientValues[1] = {nullptr};
  LagCase() {
    trend(kSspTrendRandomWalk, 1);
    irregular(1);
    response(1);
    table.n = 1;
    table.takesPart = takesPart;
    table.largestLagUsed = largestLagUsed;
    table.lagCount = lagCount;
    table.largestLag = largestLag;
    table.estimated = estimated;
    table.estimatedCount = estimatedCount;
    table.valuesGiven = valuesGiven;
    table.firstLagState = firstLagState;
    table.firstParm = firstParm;
    table.lagLists = lagLists;
    table.lagStateIndices = lagStateIndices;
    table.coefficientValues = coefficientValues;
    run.model.deplagStructure = &table;
  }
};

// States: level 0, irregular 1, lag states 2 and 3. Columns: level 0, the lags 1 and 2, x1 3.
// T: the level's 1; the first lag row's two signal columns and two lags; one shift: 6.
TEST(SsmRunLayoutTest, ResponseLagStatesFollowTheSignalStates) {
  LagCase c;
  ASSERT_EQ(c.layOut(4, 4, 6, 4), 0);
  EXPECT_EQ(c.layout.signalStates, 2);
  EXPECT_EQ(c.inputs.irregulars[0].stateIndex, 1);
  EXPECT_EQ(c.table.firstLagState[0], 2);
  EXPECT_EQ(c.lagStates[0], 2);
  EXPECT_EQ(c.lagStates[1], 3);
  EXPECT_EQ(c.columns(2), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(c.columns(3), std::vector<int32_t>{2});
  EXPECT_EQ(c.t(3, 2), 1.0);
  EXPECT_EQ(c.layout.system.entryCursor, 6);
  // The lag columns follow the level's column, the regression column follows them. The first
  // lag state is diffuse; the second lies before the sample and starts at 0 with no variance,
  // its column carrying the equation's pre-sample term (through the cross block).
  EXPECT_EQ(c.units(), (Units{{0, 0}, {2, 1}}));
  EXPECT_EQ(c.inputs.responses[0].firstDiffuse, 1);
  EXPECT_EQ(c.inputs.responses[0].firstRegression, 3);
  EXPECT_EQ(c.p(2, 2), 1.0);
  EXPECT_EQ(c.p(3, 3), 0.0);
  // Level variance, irregular variance, then the two lag coefficients in the first lag row.
  const SspModelPart& m = c.run.model;
  EXPECT_EQ(c.table.firstParm[0], 2);
  for (int32_t k = 2; k < 4; ++k) {
    EXPECT_EQ(m.unnamedParmRecords[k].place.ownerKind, 3);
    EXPECT_EQ(m.unnamedParmRecords[k].place.row, 2);
    EXPECT_EQ(m.unnamedParmRecords[k].place.column, k);
    EXPECT_EQ(c.layout.derivativeKinds[k], 1);  // a transition entry
  }
}

TEST(SsmRunLayoutTest, ResponseStateRowsAfterTheLagStates) {
  LagCase c;
  c.inputs.responseStateRows = 1;
  c.layoutResponses[0].rowState = 1;
  // The response state's row copies the first lag row's columns and adds itself.
  ASSERT_EQ(c.layOut(5, 4, 11, 4), 0);
  EXPECT_EQ(c.run.model.responses[0].responseLagStateIndex, 4);
  EXPECT_EQ(c.columns(4), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(c.layout.system.entryCursor, 11);
}

TEST(SsmRunLayoutTest, ResponseStateModeGivesEachResponseAStateAndColumn) {
  RunCase c;
  c.trend(kSspTrendRandomWalk, 1);
  c.response(1, 1);
  c.inputs.responseStateMode = 1;
  c.run.model.regressionColumnCount = 1;
  // The response state's row: the signal state and itself.
  ASSERT_EQ(c.layOut(2, 3, 3, 1), 0);
  EXPECT_EQ(c.run.model.responses[0].responseStateIndex, 1);
  EXPECT_EQ(c.columns(1), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(c.inputs.responses[0].firstDiffuse, 1);
  EXPECT_EQ(c.inputs.responses[0].firstRegression, 1);
  EXPECT_EQ(c.units(), (Units{{0, 0}, {1, 1}}));  // the regression column 2 loads no state
}

TEST(SsmRunLayoutTest, InactiveRegressionOnlyAndInStateComponents) {
  RunCase c;
  SspElement& off = c.element(kSspStateRandomWalk, 1, 1);
  off.used = 0;
  SspElement& regression = c.element(kSspStateGeneral, 0, 2);
  regression.noStateElements = 1;
  c.element(kSspStateRandomWalk, 1, 1);
  c.irregular(1);  // in the state, variance missing and fixed: Q = 0, P* = 1
  c.irregulars.back().varianceFixed = 1;
  c.irregular(1).used = 0;
  ASSERT_EQ(c.layOut(2, 3, 1, 0), 0);
  const SspModelPart& m = c.run.model;
  EXPECT_EQ(m.stateRecords[2].firstStateIndex, 0);
  EXPECT_EQ(m.stateRecords[2].firstAugmentationColumn, 0);
  EXPECT_EQ(c.inputs.irregulars[0].stateIndex, 1);
  EXPECT_EQ(c.inputs.irregulars[1].stateIndex, -1);
  EXPECT_EQ(c.q(1, 1), 0.0);
  EXPECT_EQ(c.p(1, 1), 1.0);
  // The regression-only element takes its columns after the irregulars, without a state.
  EXPECT_EQ(m.stateRecords[1].firstStateIndex, -1);
  EXPECT_EQ(m.stateRecords[1].firstAugmentationColumn, 1);
  EXPECT_EQ(c.layout.irregularParms, 0);
}

TEST(SsmRunLayoutTest, NoStatesStillNumbersTheIrregular) {
  RunCase c;
  c.irregular(0);
  ASSERT_EQ(c.layOut(0, 0, 0, 1), 0);
  EXPECT_NE(c.layout.work, nullptr);
  EXPECT_NE(c.layout.system.transition, nullptr);
  EXPECT_EQ(c.layout.system.disturbanceCov, nullptr);
  EXPECT_EQ(c.inputs.irregulars[0].parm, 0);
}

// The diffuse check of a simple model: one trend, no irregular.
TEST(SsmRunLayoutTest, SimpleModelNeedsAUnitRowPerDiffuseColumn) {
  {
    RunCase c;
    c.trend(kSspTrendRandomWalk, 1);
    ASSERT_EQ(c.layOut(1, 1, 1, 1), 0);
    EXPECT_EQ(c.layout.unitRows, 1);
    EXPECT_EQ(c.p(0, 0), 1.0);
  }
  {
    RunCase c;
    c.trend(kSspTrendRandomWalk, 1);
    EXPECT_EQ(c.layOut(1, 2, 1, 1), kSspLayoutDiffuseMismatch);
  }
  {
    RunCase c;  // a regression column takes the second one
    c.trend(kSspTrendRandomWalk, 1);
    c.run.model.regressionColumnCount = 1;
    EXPECT_EQ(c.layOut(1, 2, 1, 1), 0);
  }
}

TEST(SsmRunLayoutTest, TooSmallAPatternOrWidthIsAStatusNotAnOverrun) {
  RunCase c;
  c.trend(kSspTrendLocalLinear, 2);
  EXPECT_EQ(c.layOut(2, 2, 2, 2), kSspEntriesNoRoom);  // three entries needed
  RunCase d;
  d.trend(kSspTrendLocalLinear, 2);
  EXPECT_EQ(d.layOut(1, 2, 3, 2), kSspEntriesNoRoom);  // two states needed
  // Widths that do not hold their kind's pattern (as a damaged stored model could give).
  RunCase e;
  e.trend(kSspTrendLocalLinear, 1);
  EXPECT_EQ(e.layOut(2, 2, 3, 2), kSspEntriesNoRoom);
  RunCase f;
  int32_t harmonics[6] = {1, 2, 3, 4, 5, 6};
  SspElement& season = f.element(kSspStateSeason, 5, 0);  // 11 states needed
  season.seasonLength = 12;
  season.harmonicCount = 6;
  season.harmonics = harmonics;
  EXPECT_EQ(f.layOut(11, 0, 21, 0), kSspEntriesNoRoom);
  RunCase g;
  g.element(kSspStateSeason, 2, 0).harmonicCount = 1;  // a harmonic count without its list
  EXPECT_EQ(g.layOut(2, 0, 4, 0), kSspEntriesNoRoom);
}

TEST(SsmRunLayoutTest, CycleSymbolsGetTheirDefaultsInTheProgram) {
  ssm_run_test::LoadedProgram program("rho = 0; per = 0;");
  RunCase c;
  c.run.program = program.program();
  c.element(kSspStateRandomWalk, 1, 0);
  c.element(kSspStateRandomWalk, 1, 0);
  SspElement& cycle = c.element(kSspStateCycle, 2, 0);
  cycle.rhoSymbol = program.symbol("rho");
  cycle.periodSymbol = program.symbol("per");
  cycle.cov.form = kSspFormIdentity;
  cycle.cov.freeElements = 1;
  program.value("rho") = kRtMissing;
  program.value("per") = 0.0;
  ASSERT_EQ(c.layOut(4, 0, 6, 1), 0);
  EXPECT_EQ(program.value("rho"), 0.9);
  EXPECT_EQ(program.value("per"), 16.0);  // 10 + 3 * 2 for the element at index 2
  program.value("per") = 7.0;
  RunCase d;
  d.run.program = program.program();
  SspElement& kept = d.element(kSspStateCycle, 2, 0);
  kept.periodSymbol = program.symbol("per");
  ASSERT_EQ(d.layOut(2, 0, 4, 1), 0);
  EXPECT_EQ(program.value("per"), 7.0);
}

// An ARIMA-type trend of one AR(1) series, phi = 0.5, fixed variance 2: the block's row is
// (0, phi), Q = 2 and the stationary P* = 2 / (1 - phi^2) = 8/3; the coefficient is a built-in
// parameter of the trend (sub-kind 3, role 2).
TEST(SsmRunLayoutTest, ArimaTrendBlockFromTheMainPathBuilder) {
  ssm_arma_test::Orders orders;
  orders.p = 1;
  ssm_arma_test::Element element(orders, {0.5}, {}, {}, {}, true, 0);
  SspArimaSeries series{element.term};
  RunCase c;
  SspTrend& trend = c.trend(kSspTrendArma, element.term.stateSpan);
  trend.diffuseCount = 0;
  trend.series = &series;
  trend.variance.fixed = 1;
  trend.variance.value = 2.0;
  ASSERT_EQ(c.layOut(1, 0, 1, 1), 0);
  EXPECT_NEAR(c.t(0, 0), 0.5, 1e-15);
  EXPECT_NEAR(c.q(0, 0), 2.0, 1e-14);
  EXPECT_NEAR(c.p(0, 0), 8.0 / 3.0, 1e-14);
  EXPECT_EQ(c.run.model.unnamedParmRecords[0].place.ownerKind, 1);
  EXPECT_EQ(c.run.model.unnamedParmRecords[0].place.role, 3);
  EXPECT_EQ(c.run.model.unnamedParmRecords[0].place.parmClass, 2);
  EXPECT_EQ(series.term.firstParm[0], 0);
}

// An ARIMA-type AR(2) trend with its variance estimated, after one named parameter: the
// variance is built-in parameter 1 (role 0, sub-kind 0), the partial autocorrelations 2 and 3
// (role 2, sub-kind 3), the irregular's variance 4; every number counts the named parameter.
// The system builder reads them there: with variance 2 and partial autocorrelations (0.5, -0.3)
// the AR coefficients are phi2 = -0.3, phi1 = 0.5 - phi2 0.5 = 0.65 (Durbin-Levinson), and the
// first state's stationary variance is 2 (1 - phi2) / ((1 + phi2) ((1 - phi2)^2 - phi1^2)).
TEST(SsmRunLayoutTest, ArimaTrendVarianceIsAParameter) {
  ssm_arma_test::Orders orders;
  orders.p = 2;
  ssm_arma_test::Element element(orders, {0.0, 0.0}, {}, {}, {}, true, 0);
  element.term.varianceDependsOnParameters = 1;
  SspArimaSeries series{element.term};
  RunCase c;
  SspTrend& trend = c.trend(kSspTrendArma, element.term.stateSpan);
  trend.diffuseCount = 0;
  trend.series = &series;
  c.irregular(0);
  ASSERT_EQ(c.layOut(2, 0, 6, 4, 1), 0);
  const SspModelPart& m = c.run.model;
  const SspTrend& laid = m.trendRecords[0];
  EXPECT_EQ(laid.variance.firstParm, 1);
  EXPECT_EQ(laid.variance.values, m.parmValues + 1);
  EXPECT_EQ(m.unnamedParmRecords[0].place.ownerKind, 1);
  EXPECT_EQ(m.unnamedParmRecords[0].place.parmClass, 0);
  EXPECT_EQ(m.unnamedParmRecords[0].place.role, 0);
  for (int32_t at : {1, 2}) {
    EXPECT_EQ(m.unnamedParmRecords[at].place.parmClass, 2) << at;
    EXPECT_EQ(m.unnamedParmRecords[at].place.role, 3) << at;
  }
  EXPECT_EQ(m.unnamedParmRecords[3].place.ownerKind, 2);
  EXPECT_EQ(series.term.firstParm[0], 2);

  c.values = {7.0, 2.0, 0.5, -0.3, 1.0};
  SspRunBuildTarget target;
  target.transition = c.layout.system.transition;
  target.transitionT = c.layout.transitionT;
  target.disturbanceCov = c.layout.system.disturbanceCov;
  target.initialCov = c.layout.system.initialCov;
  target.stateDim = 2;
  target.parmValues = m.parmValues;
  ASSERT_EQ(sspRunTrendEntries(c.run.model, target, SspRunBuildStep{0, 0.0, 1, 1}), 0);
  const double phi1 = 0.65, phi2 = -0.3;
  const std::vector<double> row = {c.t(1, 0), c.t(1, 1)};
  EXPECT_TRUE((std::fabs(row[0] - phi1) < 1e-14 && std::fabs(row[1] - phi2) < 1e-14) ||
              (std::fabs(row[0] - phi2) < 1e-14 && std::fabs(row[1] - phi1) < 1e-14))
      << row[0] << " " << row[1];
  const double gamma0 = 2.0 * (1 - phi2) / ((1 + phi2) * ((1 - phi2) * (1 - phi2) - phi1 * phi1));
  EXPECT_NEAR(c.p(0, 0), gamma0, 1e-12);
  EXPECT_NEAR(c.q(0, 0), 2.0, 1e-12);  // the first state takes the whole disturbance
}

// A pool that refuses its n-th allocation (counting from 1; 0 refuses none).
struct RefusingPool {
  HostPool base{};
  HostPool* real = host::createPool("refusing");
  int32_t calls = 0;
  int32_t refuse = 0;
  RefusingPool() {
    base.allocate = [](HostPool* p, int64_t size, uint32_t flags) -> void* {
      auto* self = reinterpret_cast<RefusingPool*>(p);
      if (++self->calls == self->refuse) return nullptr;
      return self->real->allocate(self->real, size, flags);
    };
    base.release = [](HostPool* p) {
      auto* self = reinterpret_cast<RefusingPool*>(p);
      self->real->release(self->real);
    };
  }
};

// Every allocation but the product lists' ends the layout with -1; without the product lists
// the layout goes on (the filter then forms the sandwich by the general product).
TEST(SsmRunLayoutTest, RefusedMemory) {
  const auto bsm = [](RunCase& c, RefusingPool& pool) {
    c.pool->release(c.pool);
    c.pool = &pool.base;
    c.trend(kSspTrendLocalLinear, 2);
    c.irregular(0);
    return c.layOut(2, 2, 3, 3);
  };
  int32_t total = 0;
  {
    auto* pool = new RefusingPool;
    RunCase c;
    ASSERT_EQ(bsm(c, *pool), 0);
    total = pool->calls;
    ASSERT_GT(c.layout.productCount, 0);
    c.pool = nullptr;
    pool->base.release(&pool->base);
    delete pool;
  }
  for (int32_t n = 1; n <= total; ++n) {
    auto* pool = new RefusingPool;
    pool->refuse = n;
    {
      RunCase c;
      const int32_t status = bsm(c, *pool);
      if (n < total) {
        EXPECT_EQ(status, kSspLayoutNoMemory) << n;
      } else {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(c.layout.productCount, 0);
        EXPECT_EQ(c.layout.productsT, nullptr);
      }
      c.pool = nullptr;
    }
    pool->base.release(&pool->base);
    delete pool;
  }
}

}  // namespace
