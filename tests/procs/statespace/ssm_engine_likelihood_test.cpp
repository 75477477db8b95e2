// The likelihood of small fixed models through the filter binding, against statsmodels; the
// statuses of the likelihood preparation; the objective's missing value on failure as the
// optimizers see it; and the sensitivity gradient against central differences of the objective.
//
// The reference values come from statsmodels 0.13 (UnobservedComponents with
// use_exact_diffuse=True, .smooth(params).llf). Its exact diffuse log likelihood counts
// ln 2 pi for every observed value, the diffuse ones included, whose other terms vanish here
// (the diffuse prediction variance of the first values is 1). The binding's value at fixed
// parameters is minus twice the diffuse log likelihood without that constant, so
//   value = -2 llf - N ln(2 pi),  N the number of observed values,
// and the objective is half of it. Script:
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float)
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True).smooth([15099, 1469.1])
//   print(-2 * r.llf - len(y) * np.log(2 * np.pi))            # 1083.1414206568227
//   z = np.array([2.1, 2.9, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1, 13.6])
//   m = lambda z: sm.tsa.UnobservedComponents(z, 'local linear trend', use_exact_diffuse=True)
//   r = m(z).smooth([0.3, 0.2, 0.05]); print(-2 * r.llf - 12 * np.log(2 * np.pi))
//                                                              # 2.991747247217223
//   z[4] = np.nan
//   r = m(z).smooth([0.3, 0.2, 0.05]); print(-2 * r.llf - 11 * np.log(2 * np.pi))
//                                                              # 3.4343830612698447
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/model/deriv_blocks.h"
#include "procs/statespace/likelihood/prepare_likelihood.h"
#include "procs/statespace/likelihood/objective.h"
#include "ssm_engine_fixture.h"

namespace ssm_engine_test {
namespace {

using ssm_test::kMissing;

const std::vector<double> kShort = {2.1, 2.9, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1, 13.6};

TEST(SspEngineLikelihood, NileLocalLevelAtFixedVariances) {
  TrendModel model(kNile);
  model.levelVariance = 1469.1;
  model.irregularVariance = 15099.0;
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  // No parameters: a workspace, no derivative records, no active row.
  const ssm::SspEngineBinding* binding = ssm::sspEngineOf(c);
  ASSERT_NE(binding, nullptr);
  EXPECT_NE(binding->workspace, nullptr);
  EXPECT_EQ(binding->records, nullptr);
  EXPECT_EQ(c.estimation.anyActiveRow, 0);

  double value = 0.0;
  ASSERT_EQ(ssm::sspEvalAtFixedParms(c, &value), 0);
  EXPECT_NEAR(value, 1083.1414206568227, 1e-9 * 1083.0);
  double f = 0.0;
  ASSERT_EQ(ssm::sspObjective(c, &f), 0);
  EXPECT_NEAR(f, 0.5 * 1083.1414206568227, 1e-9 * 542.0);
  EXPECT_DOUBLE_EQ(c.estimation.lastObjective, f);
}

TEST(SspEngineLikelihood, LocalLinearTrendWithAndWithoutAGap) {
  struct Case {
    int32_t missingAt;  // -1: none
    double expected;
  };
  for (const Case& k : {Case{-1, 2.991747247217223}, Case{4, 3.4343830612698447}}) {
    std::vector<double> y = kShort;
    if (k.missingAt >= 0) y[k.missingAt] = kMissing;
    TrendModel model(y);
    model.trendKind = ssm::kSspTrendLocalLinear;
    model.levelVariance = 0.2;
    model.slopeVariance = 0.05;
    model.irregularVariance = 0.3;
    ASSERT_EQ(model.build(), 0);
    double value = 0.0;
    ASSERT_EQ(ssm::sspEvalAtFixedParms(model.context(), &value), 0);
    EXPECT_NEAR(value, k.expected, 1e-9) << "missing at " << k.missingAt;
  }
}

// What the set-up makes of the run options: the workspace's storage mode, the derivative
// records, the rows whose derivative recursions run and the record swap.
TEST(SspEngineLikelihood, SetUpFollowsTheRunOptions) {
  struct Case {
    const char* name;
    int32_t needSmoothing, smoothMarked, fullSensitivity, useAdjoint, adjointStorage, level;
    int32_t mode, records, active, swap;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, 1, 1, kWorkspaceLikelihood, 1, 1, 1},
      {"smoothing wanted", 1, 0, 0, 0, 1, 1, kWorkspaceStates, 1, 1, 1},
      {"smoothed gradient", 0, 1, 0, 0, 1, 1, kWorkspaceObservations, 1, 0, 1},
      {"full sensitivity", 0, 1, 1, 0, 1, 1, kWorkspaceObservations, 1, 1, 1},
      {"adjoint", 0, 0, 0, 1, 1, 2, kWorkspaceStates, 1, 0, 0},
      {"no derivative storage", 0, 0, 0, 0, 0, 1, kWorkspaceLikelihood, 0, -1, -1},
  };
  for (const Case& k : cases) {
    TrendModel model(kNile);
    model.levelVariance = 1469.1;
    model.adjointStorage = k.adjointStorage;
    ssm::SspContext& c = model.context();
    int32_t marked[] = {0};
    c.estimation.needSmoothing = k.needSmoothing;
    c.estimation.smoothGradCount = k.smoothMarked;
    c.estimation.smoothGradParms = k.smoothMarked != 0 ? marked : nullptr;
    c.estimation.fullSensitivity = k.fullSensitivity;
    c.estimation.useAdjoint = k.useAdjoint;
    c.estimation.adjointStorageLevel = k.level;
    ASSERT_EQ(model.build(), 0) << k.name;
    const ssm::SspEngineBinding& b = *ssm::sspEngineOf(c);
    const FilterModelState& state = *ssm::sspModelStateOf(c);
    EXPECT_EQ(b.storageMode, k.mode) << k.name;
    EXPECT_EQ(b.records != nullptr, k.records != 0) << k.name;
    EXPECT_EQ(c.estimation.noAdjointStorage, k.records != 0 ? 0 : 1) << k.name;
    if (k.records == 0) continue;
    EXPECT_EQ(state.elementActive[0], k.active) << k.name;
    EXPECT_EQ(state.elementSwap != nullptr, k.swap != 0) << k.name;
    EXPECT_NE(state.passStart, nullptr) << k.name;
    // The irregular's variance row moves the observation variances: it has their vector.
    EXPECT_NE(c.estimation.rowWorkVectors[0], nullptr) << k.name;
  }
}

// Inside the filter, the system made current at time t is the one that moves the state to
// time point t + 1: the program runs with that observation's data and the gap before it.
TEST(SspEngineLikelihood, SetTimeRunsTheProgramForTheNextTimePoint) {
  TrendModel model(kShort);
  model.levelVariance = 0.2;
  model.irregularVariance = 0.3;
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  c.model.stateConstant = 0;
  c.data.idDeltaSymbol = model.g.fake.symbol("_ID_DELTA_");
  *c.data.idDeltaSymbol->value = 0.0;
  std::vector<double> seen;
  model.g.program = [&](int32_t) { seen.push_back(model.g.value("y")); };
  FilterSystemStep step{};
  step.time = 3;
  ssm::sspCbSetTime(&ssm::sspEngineOf(c)->systemOps, &step, 0);
  EXPECT_EQ(seen, std::vector<double>{kShort[4]});
  EXPECT_EQ(c.estimation.currentTimeIndex, 3);
  EXPECT_EQ(*c.data.idDeltaSymbol->value, 1.0);
  // Without state elements nothing happens; a time-invariant program does not run.
  c.model.stateDim = 0;
  step.time = 5;
  ssm::sspCbSetTime(&ssm::sspEngineOf(c)->systemOps, &step, 0);
  c.model.stateDim = 1;
  c.model.stateConstant = 1;
  ssm::sspCbSetTime(&ssm::sspEngineOf(c)->systemOps, &step, 0);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(c.estimation.currentTimeIndex, 5);
}

// The irregular's variance from the program: v = 0.5 at every observation but the third,
// where it is `third`.
struct ProgramVariance {
  TrendModel model{kShort};
  explicit ProgramVariance(double third) {
    model.levelVariance = 0.2;
    model.varianceSymbol = true;
    model.g.program = [this, third](int32_t run) {
      // Runs 0 .. 11 are the evaluation when the group is loaded, with their own values.
      const int32_t observation = run % static_cast<int32_t>(kShort.size());
      model.g.value("v") = observation == 2 && run >= 12 ? third : 0.5;
    };
  }
};

TEST(SspEngineLikelihood, PreparationRefusesNegativeAndMissingVariances) {
  {
    ProgramVariance negative(-0.25);
    ASSERT_EQ(negative.model.build(), 0);
    ssm::SspContext& c = negative.model.context();
    EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), ssm::kSspPrepareNegativeVariance);
    double f = 0.0;
    EXPECT_EQ(ssm::sspObjective(c, &f), ssm::kSspPrepareNegativeVariance);
    EXPECT_TRUE(rtIsMissing(f));
  }
  {
    ProgramVariance missing(kMissing);
    ASSERT_EQ(missing.model.build(), 0);
    ssm::SspContext& c = missing.model.context();
    c.estimation.missingChecked =
        1;  // the group's first search is done: the variance check finds it
    EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), ssm::kSspPrepareFailed);
    EXPECT_TRUE(missing.model.g.host.said(229, {"v", "e", "3"}));
    EXPECT_EQ(c.estimation.missingNoteCount, 1);
    // Once per BY group; the evaluation still fails rather than filter a missing variance.
    const size_t lines = missing.model.g.host.log.size();
    EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), ssm::kSspPrepareFailed);
    EXPECT_EQ(missing.model.g.host.log.size(), lines);
  }
  {
    // With the variance fine at every observation the preparation writes it.
    ProgramVariance fine(0.75);
    ASSERT_EQ(fine.model.build(), 0);
    ssm::SspContext& c = fine.model.context();
    ASSERT_EQ(ssm::sspPrepareLikelihood(c, 0), 0);
    const ssm::SspObservationRecord& r = *ssm::sspFilterRecordsOf(c).observation;
    EXPECT_EQ(r.variances[1], 0.5);
    EXPECT_EQ(r.variances[2], 0.75);
  }
}

// A program that raises its error flag at the third observation, with no PARMS parameters and
// no missing value to name: the preparation fails with a note naming the observation, once
// per group; a second error adds no second note.
TEST(SspEngineLikelihood, PreparationFailsOnAProgramError) {
  ProgramVariance flagged(0.5);
  ASSERT_EQ(flagged.model.build(), 0);
  ssm::SspContext& c = flagged.model.context();
  ASSERT_EQ(c.decls.parmSymbols.count, 0);
  flagged.model.g.errorFlagAt = flagged.model.g.runs + 2;
  EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), ssm::kSspPrepareFailed);
  EXPECT_TRUE(flagged.model.g.host.said(5033, {"3"}));
  EXPECT_EQ(c.estimation.missingNoteCount, 1);
  const size_t lines = flagged.model.g.host.log.size();
  flagged.model.g.errorFlagAt = flagged.model.g.runs;
  EXPECT_EQ(ssm::sspPrepareLikelihood(c, 0), ssm::kSspPrepareFailed);
  EXPECT_EQ(flagged.model.g.host.log.size(), lines);
}

TEST(SspEngineLikelihood, OptimizerCallbacksReportAFailedEvaluation) {
  ProgramVariance negative(-0.25);
  ASSERT_EQ(negative.model.build(), 0);
  ssm::SspContext& c = negative.model.context();
  OptimizerObject optimizer{};
  double current = 0.0;
  optimizer.options.context = &c;
  optimizer.counters.currentObjective = &current;
  EXPECT_EQ(ssm::sspOptValue(&optimizer), 1);
  EXPECT_TRUE(rtIsMissing(current));
  EXPECT_TRUE(rtIsMissing(optimizer.result.objective));
  EXPECT_EQ(optimizer.counters.functionCalls, 0);
  double f = 0.0;
  EXPECT_NE(ssm::sspOptCallback(&c, nullptr, &f, nullptr), 0);
  EXPECT_TRUE(rtIsMissing(f));

  // A good model: the value callback stores the objective and counts the call.
  TrendModel good(kNile);
  good.levelVariance = 1469.1;
  good.irregularVariance = 15099.0;
  ASSERT_EQ(good.build(), 0);
  optimizer.options.context = &good.context();
  EXPECT_EQ(ssm::sspOptValue(&optimizer), 0);
  EXPECT_NEAR(current, 0.5 * 1083.1414206568227, 1e-9 * 542.0);
  EXPECT_EQ(optimizer.result.objective, current);
  EXPECT_EQ(optimizer.counters.functionCalls, 1);
}

void expectGradientMatches(TrendModel& model, const std::vector<double>& x) {
  ssm::SspContext& c = model.context();
  const std::vector<double> expected = centralDifferences(c, x);
  std::vector<double> g(x.size());
  double f = 0.0;
  ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, g.data()), 0);
  double plain = 0.0;
  ASSERT_EQ(ssm::sspObjective(c, &plain), 0);
  EXPECT_NEAR(f, plain, 1e-9 * std::fabs(plain));
  for (size_t j = 0; j < x.size(); ++j)
    EXPECT_NEAR(g[j], expected[j], 1e-5 * std::fabs(expected[j]) + 1e-9) << "parameter " << j;
}

// The irregular's variance estimated: its row moves the observation variances only (its
// derivative vector is 1 at every observation), so the gradient needs no system derivative.
TEST(SspEngineLikelihood, GradientOfTheIrregularVariance) {
  TrendModel model(kNile);
  model.levelVariance = 1469.1;
  ASSERT_EQ(model.build(), 0);
  ASSERT_EQ(model.context().estimation.parmCount, 1);
  expectGradientMatches(model, {15099.0});
  expectGradientMatches(model, {9000.0});
}

// The smoothing pass of a gradient evaluation accumulates sum_t (r_t r_t' - N_t) over the
// transitions, the score of the disturbance covariance: d(-log L)/dQ = -1/2 of it (Durbin and
// Koopman, Time Series Analysis by State Space Methods, 2012, section 7.3.3). Checked against
// central differences of the objective in Q itself.
TEST(SspEngineLikelihood, SmoothingPassAccumulatesTheDisturbanceScore) {
  TrendModel model(kNile);
  model.levelVariance = 3000.0;  // away from the maximum, where the score vanishes
  ssm::SspContext& c = model.context();
  int32_t marked[] = {0};
  c.estimation.smoothGradCount = 1;
  c.estimation.smoothGradParms = marked;
  ASSERT_EQ(model.build(), 0);
  EXPECT_EQ(ssm::sspEngineOf(c)->storageMode, kWorkspaceObservations);
  std::vector<double> x = {15099.0}, g(1);
  double f = 0.0;
  ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, g.data()), 0);
  const double score = -0.5 * c.estimation.smoothGradAccum[0];
  const double q = c.model.disturbanceCov[0], h = 1e-3 * q;
  double up = 0.0, down = 0.0;
  c.model.disturbanceCov[0] = q + h;
  ASSERT_EQ(ssm::sspObjective(c, &up), 0);
  c.model.disturbanceCov[0] = q - h;
  ASSERT_EQ(ssm::sspObjective(c, &down), 0);
  c.model.disturbanceCov[0] = q;
  EXPECT_NEAR(score, (up - down) / (2 * h), 1e-6 * std::fabs(score) + 1e-10);
  EXPECT_GT(std::fabs(score), 1e-6);
}

// Both variances estimated: the level variance reaches Q only through the system rebuild and
// its row needs dQ from the component-parameter derivatives.
TEST(SspEngineLikelihood, GradientOfBothVariances) {
  TrendModel model(kNile);
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  ASSERT_EQ(c.estimation.parmCount, 2);
  // The level variance must move the objective (the system is rebuilt for each evaluation).
  std::vector<double> x = {1469.1, 15099.0}, moved = {3000.0, 15099.0};
  double f = 0.0, g = 0.0;
  ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, nullptr), 0);
  ASSERT_EQ(ssm::sspOptCallback(&c, moved.data(), &g, nullptr), 0);
  EXPECT_GT(std::fabs(f - g), 1e-3);
  expectGradientMatches(model, {1469.1, 15099.0});
  expectGradientMatches(model, {3000.0, 9000.0});
}

// A MODEL that takes only its observation variance from the program, the program run once per
// pass (run mode 1): the refresh copies the first observation's variance and the irregular
// row's unit derivative to every observation. The program run for every observation (mode 0)
// gives the same arrays value by value, and so the same objective and gradient to the bit.
TEST(SspEngineLikelihood, ARunOnceRefreshGivesThePerObservationValues) {
  std::vector<double> variances[2], unit[2], objective[2];
  for (const int32_t mode : {0, 1}) {
    TrendModel model(kNile);
    ASSERT_EQ(model.build(), 0);
    ssm::SspContext& c = model.context();
    c.estimation.programRunMode = mode == 0 ? ssm::SspProgramRunMode::kEveryObservation
                                            : ssm::SspProgramRunMode::kOncePerPass;
    std::vector<double> x = {1469.1, 15099.0}, g(2, 0.0);
    double f = 0.0;
    ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, g.data()), 0);
    const ssm::SspObservationRecord& r = *ssm::sspFilterRecordsOf(c).observation;
    variances[mode].assign(r.variances, r.variances + c.data.nObs);
    const int32_t row = ssm::sspIrregVarianceRow(c, 0);
    ASSERT_GE(row, 0);
    ASSERT_NE(c.estimation.rowWorkVectors, nullptr);
    ASSERT_NE(c.estimation.rowWorkVectors[row], nullptr);
    unit[mode].assign(c.estimation.rowWorkVectors[row],
                      c.estimation.rowWorkVectors[row] + c.data.nObs);
    objective[mode] = {f, g[0], g[1]};
  }
  EXPECT_EQ(variances[1], variances[0]);
  EXPECT_EQ(variances[1], std::vector<double>(kNile.size(), 15099.0));
  EXPECT_EQ(unit[1], unit[0]);
  EXPECT_EQ(unit[1], std::vector<double>(kNile.size(), 1.0));
  EXPECT_EQ(objective[1], objective[0]);
}

}  // namespace
}  // namespace ssm_engine_test

namespace ssm_engine_test {
namespace {

// The irregular's variance v = exp(2 theta) of a PARMS parameter theta, computed by the
// program: theta reaches the likelihood only through the observation variances, so its
// gradient is the variance derivatives dv/dtheta = 2 exp(2 theta) (the compiler's derivative,
// here the fake's closed form) carried through the filter. Central differences of the
// objective are the independent check.
struct ParmsVariance {
  TrendModel model{kNile};
  double theta = 0.0;
  int32_t irregSlot[1] = {0}, irregIndex[1] = {0}, parmOf[1] = {0}, slotOf[1] = {0};
  double derivValue[1] = {0.0};
  ssm::SspBlock block{};
  ParmsVariance() {
    model.levelVariance = 1469.1;
    model.varianceSymbol = true;
    model.parmsParms = 1;
    ssm_test::DataGroup& g = model.g;
    g.program = [&g](int32_t) { g.value("v") = std::exp(2.0 * g.value("theta")); };
    g.fake.ops.derivativeValues = [](HostCompiler* compiler, int32_t program, double* out,
                                     int32_t count) -> int32_t {
      auto* group = static_cast<ssm_test::DataGroup*>(compiler->context);
      if (program != 1 || count != 1) return 1;
      out[0] = 2.0 * std::exp(2.0 * group->value("theta"));
      return 0;
    };
    model.beforeSetup = [this](ssm::SspContext& c) {
      HostProgramSymbol* parm = model.g.fake.symbol("theta");
      model.g.add(&c.decls.parmSymbols, parm);
      block.parm = parm;
      block.modelCount = 1;
      block.irregCount = 1;
      block.irregIndex = irregIndex;
      block.irregSlot = irregSlot;
      block.irregDerivProgram = 1;
      block.irregDerivKept = 1;
      block.derivValues = derivValue;
      c.model.parmBlocks = &block;
      c.model.parmBlockCount = 1;
      ssm::SspIrregDecl& irreg = c.decls.irregDecls[0];
      irreg.dependencies[0] = parmOf;
      irreg.dependencies[1] = slotOf;
      irreg.dependencyCount = 1;
      c.estimation.parmValue = &theta;
    };
  }
};

TEST(SspEngineLikelihood, GradientOfAParameterInTheObservationVariance) {
  ParmsVariance model;
  ASSERT_EQ(model.model.build(), 0);
  ASSERT_EQ(model.model.context().estimation.parmCount, 1);
  // Near the maximum (exp(2 theta) = 15099) and away from it on both sides.
  for (const double theta : {0.5 * std::log(15099.0), 4.2, 5.3}) {
    const std::vector<double> x = {theta};
    const std::vector<double> expected = centralDifferences(model.model.context(), x);
    std::vector<double> g(1);
    double f = 0.0;
    ASSERT_EQ(ssm::sspOptCallback(&model.model.context(), x.data(), &f, g.data()), 0);
    // Near the maximum the differences' own error (h^2/6 times the third derivative, about
    // 1e-5 here) dominates the absolute part.
    EXPECT_NEAR(g[0], expected[0], 1e-5 * std::fabs(expected[0]) + 5e-5) << "theta " << theta;
  }
  // Away from the maximum the derivative is far from 0 (a missing variance part would give 0).
  const std::vector<double> away = {4.2};
  std::vector<double> g(1);
  double f = 0.0;
  ASSERT_EQ(ssm::sspOptCallback(&model.model.context(), away.data(), &f, g.data()), 0);
  EXPECT_GT(std::fabs(g[0]), 1.0);
}

}  // namespace
}  // namespace ssm_engine_test

namespace ssm_engine_test {
namespace {

// y = b level + e with the level a unit-variance random walk: the PARMS parameter b is the
// loading itself, so its gradient is all in the derivative loading rows (db/db = 1 from the
// compiler's derivatives, here the fake's). Checked against central differences.
struct ParmsLoading {
  TrendModel model{kNile};
  double b = 0.0;
  int32_t termCount[1] = {1}, column[1] = {0}, slot[1] = {0};
  int32_t* columns[1] = {column};
  int32_t* slots[1] = {slot};
  double derivValue[1] = {0.0};
  double* rows[2] = {nullptr, nullptr};
  double* work[5] = {};
  std::vector<double> derivRows;
  ssm::SspBlock block{};
  ParmsLoading() {
    model.levelVariance = 1.0;
    model.irregularVariance = 15957.0;
    model.parmsParms = 1;
    model.g.fake.ops.derivativeValues = [](HostCompiler*, int32_t program, double* out,
                                           int32_t count) -> int32_t {
      if (program != 2 || count != 1) return 1;
      out[0] = 1.0;
      return 0;
    };
    model.beforeSetup = [this](ssm::SspContext& c) {
      HostProgramSymbol* parm = model.g.fake.symbol("b");
      model.g.add(&c.decls.parmSymbols, parm);
      model.g.add(&c.decls.trendDecls[0].crossSymbols, parm);
      block.parm = parm;
      block.modelCount = 1;
      block.compCoefCount = 1;
      block.modelTermCounts = termCount;
      block.modelTermColumns = columns;
      block.modelTermSlots = slots;
      block.modelDerivProgram = 2;
      block.modelDerivKept = 1;
      block.derivValues = derivValue;
      c.model.parmBlocks = &block;
      c.model.parmBlockCount = 1;
      c.estimation.parmValue = &b;
      c.decls.irregUsedCount = 1;  // the response has its irregular
      derivRows.assign(static_cast<size_t>(c.data.nObs) * c.model.stateDim, 0.0);
      rows[0] = derivRows.data();
      ssm::SspObservationRecord& record = *ssm::sspFilterRecordsOf(c).observation;
      record.parmCount = 1;
      record.derivLoadings = rows;
      record.derivLoadingsSecond = rows + 1;
      record.derivWork = work;
    };
  }
};

// Both gradient passes: with the adjoint pass the loading parameter runs no derivative
// recursions, its gradient is the smoothing pass's loading score.
TEST(SspEngineLikelihood, GradientOfAParameterInTheLoading) {
  for (const int32_t adjoint : {0, 1}) {
    SCOPED_TRACE(adjoint);
    ParmsLoading model;
    model.model.context().estimation.useAdjoint = adjoint;
    ASSERT_EQ(model.model.build(), 0);
    ssm::SspContext& c = model.model.context();
    ASSERT_EQ(c.estimation.parmCount, 1);
    if (adjoint != 0) {
      EXPECT_EQ(c.estimation.anyActiveRow, 0);
    }
    for (const double b : {20.0, 31.11, 45.0}) {
      const std::vector<double> x = {b};
      const std::vector<double> expected = centralDifferences(c, x);
      std::vector<double> g(1);
      double f = 0.0;
      ASSERT_EQ(ssm::sspOptCallback(&c, x.data(), &f, g.data()), 0);
      EXPECT_NEAR(g[0], expected[0], 1e-5 * std::fabs(expected[0]) + 5e-5) << "b " << b;
      // The loading rows hold db/db = 1 at the level's column.
      EXPECT_EQ(model.derivRows[0], 1.0);
    }
  }
}

}  // namespace
}  // namespace ssm_engine_test
