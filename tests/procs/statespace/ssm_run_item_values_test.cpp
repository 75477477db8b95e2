// Coefficient rows and filtered and smoothed item values of the stored-model path, on a
// hand-made state, covariance, augmented estimate and cross term.
#include <gtest/gtest.h>

#include <vector>

#include "procs/statespace/stored/run_item_rows.h"
#include "procs/statespace/stored/run_item_values.h"
#include "procs/statespace/stored/run_pools.h"
#include "procs/statespace/stored/run_values.h"
#include "runtime/missing.h"
#include "ssm_run_fixture.h"

namespace {

using namespace ssm;

// Reference values: value = g x + gb beta, variance = g P g' + gb S gb' + 2 g C gb', from
//   import numpy as np
//   x=np.array([1.5,-0.5,2.0,0.25])
//   L=np.array([[1.0,0,0,0],[0.3,0.8,0,0],[-0.2,0.4,1.1,0],[0.5,-0.1,0.2,0.6]]); P=L@L.T
//   beta=np.array([0.7,-1.2]); S=np.array([[0.5,0.1],[0.1,0.3]])
//   C=np.array([[0.05,-0.02],[0.01,0.03],[-0.04,0.02],[0.0,0.06]])
//   def vv(g,gb): return g@x+gb@beta, g@P@g+gb@S@gb+2*g@C@gb
//   trend=np.array([1.0,0,1,0]); comp=np.array([0,0.5,3.0,0])
//   vv(trend,np.zeros(2)); vv(comp,np.zeros(2)); vv(1.5*comp-trend,np.array([0,8.0]))
//   vv(np.array([1.0,0,0,1]),np.zeros(2)); vv(np.array([0,1.0,1,0]),np.array([0,4.0]))
struct Reference {
  double value, variance;
};
constexpr Reference kTrend{3.5, 2.01}, kComp{5.75, 13.6525}, kEval{-4.475, 41.998125};
constexpr Reference kSignal0{1.75, 2.66}, kSignal1{-3.3, 7.86};

KinbexSymbol symbolA{}, symbolB{};

double fakeSymbolValue(void*, const SspExeSymbol* symbol) {
  return symbol == &symbolA ? 0.5 : symbol == &symbolB ? 3.0 : kRtMissing;
}

struct ProgramLog {
  std::vector<int32_t> observations;
  std::vector<double> times;
  int32_t failAt = -1;  // the call that fails with status 7
};
int32_t fakeRunAt(void* user, int32_t observation, double timeValue, int32_t* problems) {
  auto* log = static_cast<ProgramLog*>(user);
  *problems = 0;
  log->observations.push_back(observation);
  log->times.push_back(timeValue);
  return static_cast<int32_t>(log->observations.size()) - 1 == log->failAt ? 7 : 0;
}

// Two responses, one cross-section, two time points; m = 4 states, k = 2 augmented columns.
struct ItemModel {
  std::vector<double> x{1.5, -0.5, 2.0, 0.25};
  std::vector<double> P{1.0, 0.3, 0.73, -0.2, 0.26, 1.41, 0.5, 0.07, 0.08, 0.66};
  std::vector<double> beta{0.7, -1.2};
  std::vector<double> S{0.5, 0.1, 0.3};
  std::vector<double> C{0.05, -0.02, 0.01, 0.03, -0.04, 0.02, 0.0, 0.06};
  std::vector<int64_t> offsets{0, 2, 4};
  std::vector<double> Z{1, 0, 0, 1, 0, 1, 1, 0};
  std::vector<double> X{0, 0, 0, 4, 0, 0, 0, 4};
  SspExeSymbol* compSymbols[2] = {&symbolA, &symbolB};
  std::vector<double> fixedCoefficients{2.0, -1.0};
  SspRunTrendRows trend{};
  SspRunStateRef states[2] = {{2, 0, 0, 1}, {2, 1, 0, 0}};
  SspRunCompRows comps[2]{};
  SspRunIrregRows irreg{};
  SspRunResponseRows responses[2]{};
  // The EVAL item's regression term: 2 times the variable on augmented column 1.
  int32_t evalColumns[1] = {1};
  double evalRegression[1] = {2.0};
  int32_t evalComps[1] = {1};
  double evalCompCoefficients[1] = {1.5};
  int32_t evalTrends[1] = {0};
  double evalTrendCoefficients[1] = {-1.0};
  SspRunEvalRows eval{};
  // Value arrays: per response value (4) or per time (2), preset to a sentinel.
  std::vector<std::vector<double>> arrays;
  ProgramLog log;
  SspRunItemModel run{};

  double* array(size_t n) {
    arrays.emplace_back(n, -99.0);
    return arrays.back().data();
  }
  ItemModel() {
    arrays.reserve(32);
    trend.active = 1;
    trend.loading = {102, 2, 0, nullptr};
    trend.subBlocks = 2;
    trend.len = 3;
    comps[0].item = 0;  // a STATE item among the augmented columns: no values
    comps[0].fixedCoefficients = fixedCoefficients.data();
    comps[1].item = 1;
    comps[1].symbols = compSymbols;
    comps[1].symbolCount = 2;
    for (SspRunCompRows* c : {&comps[0], &comps[1]}) {
      c->filteredValue = array(4), c->filteredVariance = array(4);
      c->smoothedValue = array(4), c->smoothedVariance = array(4);
    }
    trend.filteredValue = array(4), trend.filteredVariance = array(4);
    trend.smoothedValue = array(4), trend.smoothedVariance = array(4);
    irreg.inState = 1;
    irreg.stateIndex = 3;
    irreg.smoothedValue = array(2), irreg.smoothedVariance = array(2);
    responses[1].inState = 1;
    responses[1].stateIndex = 2;
    responses[1].smoothedValue = array(2), responses[1].smoothedVariance = array(2);
    eval.terms = {.regressionCoefficients = evalRegression,
                  .regressionColumns = evalColumns,
                  .regressionCount = 1,
                  .comps = evalComps,
                  .compCoefficients = evalCompCoefficients,
                  .compCount = 1,
                  .trends = evalTrends,
                  .trendCoefficients = evalTrendCoefficients,
                  .trendCount = 1};
    eval.filteredValue = array(4), eval.filteredVariance = array(4);
    eval.smoothedValue = array(4), eval.smoothedVariance = array(4);
    run.stateDim = 4, run.augDim = 2, run.responseCount = 2;
    run.timeCount = 2, run.offsets = offsets.data();
    run.observationRows = Z.data(), run.designRows = X.data();
    run.trendCount = 1, run.trends = &trend;
    run.stateCount = 2, run.states = states;
    run.compCount = 2, run.comps = comps;
    run.irregCount = 1, run.irregs = &irreg;
    run.responses = responses, run.responsesInState = 1;
    run.evalCount = 1, run.evals = &eval;
    run.smoothedSignal = array(4), run.smoothedSignalVariance = array(4);
    run.program = {&log, fakeRunAt, fakeSymbolValue};
  }
  SmoothedStateRecord smoothed() {
    SmoothedStateRecord r{};
    r.a = 4, r.b = 2, r.x = x.data(), r.V = P.data(), r.betaHat = beta.data();
    r.betaCovariance = S.data(), r.cross = C.data();
    return r;
  }
};

void expectPair(const double* value, const double* variance, int64_t at, Reference r) {
  EXPECT_NEAR(value[at], r.value, 1e-12) << "at " << at;
  EXPECT_NEAR(variance[at], r.variance, 1e-12) << "at " << at;
}

TEST(SsmRunItemRowsTest, TrendShapesPlaceTheirCoefficients) {
  // Two series from state 1 (one for kind 108); an ARMA block of width 3 with d = 1 and one
  // seasonal difference of length 1: two differencing states, the observed element at offset 1
  // when they are carried without diffuse columns, else at the block's start.
  struct Case {
    int32_t kind, series, order, width;
    bool differencedNotDiffuse;
    std::vector<double> row;
  };
  const std::vector<Case> cases = {
      {101, 2, 0, 2, false, {0, 1, 1, 0, 0, 0, 0, 0}},
      {102, 2, 0, 4, false, {0, 1, 0, 1, 0, 0, 0, 0}},
      {103, 2, 0, 4, false, {0, 1, 0, 1, 0, 0, 0, 0}},
      {104, 2, 3, 6, false, {0, 1, 0, 0, 1, 0, 0, 0}},
      {105, 2, 0, 4, false, {0, 1, 1, 1, 1, 0, 0, 0}},
      {108, 1, 0, 2, false, {0, 1, 1, 0, 0, 0, 0, 0}},
      {109, 2, 0, 6, true, {0, 0, 1, 0, 0, 1, 0, 0}},
      {109, 2, 0, 6, false, {0, 1, 0, 0, 1, 0, 0, 0}},
      {110, 2, 0, 2, false, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SspTrendArmaTerm term{};
    term.stateSpan = 3, term.d = 1, term.seasonLength = 1, term.sd = 1;
    term.differencedNotDiffuse = c.differencedNotDiffuse ? 1 : 0;
    SspRunTrendRows trend{};
    trend.loading = {c.kind, c.series, c.order, c.kind == 109 ? &term : nullptr};
    trend.subBlocks = c.series, trend.firstState = 1, trend.len = c.width;
    SspRunItemModel run{};
    run.responseCount = 1, run.trendCount = 1, run.trends = &trend;
    std::vector<double> row(8, 0.0);
    EXPECT_EQ(sspItemLoadingRowsB(run, 0, 1, 8, 0, 1, 0, row.data(), nullptr), 0);
    EXPECT_EQ(row, c.row) << "kind " << c.kind;
  }
}

TEST(SsmRunItemRowsTest, TrendCoefficientsFromSymbolsAndTheProgramPerCrossSection) {
  ItemModel f;
  SspExeSymbol* symbols[2] = {&symbolB, &symbolA};
  f.trend.fromSymbols = 1, f.trend.symbols = symbols;
  // Two cross-sections of two responses at time 1, the time ID maps time 1 to observation 5.
  int32_t observation[2] = {0, 5};
  double ids[8] = {0, 0, 0, 0, 0, 1961.0, 0, 0};
  f.run.hasId = 1, f.run.timeObservation = observation, f.run.idValues = ids;
  std::vector<double> rows(16, 0.0);
  EXPECT_EQ(sspItemLoadingRowsB(f.run, 0, 4, 4, 0, 1, 1, rows.data(), nullptr), 0);
  EXPECT_EQ(f.log.observations, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(f.log.times, (std::vector<double>{1961.0, 1961.0}));
  for (int32_t r = 0; r < 4; ++r)
    EXPECT_EQ(std::vector<double>(rows.begin() + 4 * r, rows.begin() + 4 * r + 4),
              (std::vector<double>{3.0, 0, 0.5, 0}));
  // The second run fails: its status is kept and returned, the first cross-section's rows stand.
  f.log = ProgramLog{};
  f.log.failAt = 1;
  std::fill(rows.begin(), rows.end(), 0.0);
  EXPECT_EQ(sspItemLoadingRowsB(f.run, 0, 4, 4, 0, 1, 1, rows.data(), nullptr), 7);
  EXPECT_EQ(f.run.programStatus, 7);
  EXPECT_EQ(rows[0], 3.0);
  EXPECT_EQ(rows[8], 0.0);
}

TEST(SsmRunItemRowsTest, ComponentRowsOnTheStateOrTheAugmentedColumns) {
  ItemModel f;
  std::vector<double> G(8, 0.0), Gb(4, 0.0);
  sspItemLoadingRowsB(f.run, 0, 2, 4, 2, 0, 0, G.data(), Gb.data());
  EXPECT_EQ(Gb, (std::vector<double>{2, -1, 2, -1}));
  EXPECT_EQ(G, std::vector<double>(8, 0.0));
  sspItemLoadingRowsB(f.run, 1, 2, 4, 2, 0, 0, G.data(), Gb.data());
  EXPECT_EQ(G, (std::vector<double>{0, 0.5, 3, 0, 0, 0.5, 3, 0}));
  // A symbol list that does not match the item's length writes nothing.
  f.comps[1].symbolCount = 1;
  std::fill(G.begin(), G.end(), 0.0);
  sspItemLoadingRowsB(f.run, 1, 2, 4, 2, 0, 0, G.data(), Gb.data());
  EXPECT_EQ(G, std::vector<double>(8, 0.0));
}

TEST(SsmRunItemRowsTest, EvalDirectLoadingsScanTheCrossSectionsRows) {
  ItemModel f;
  std::vector<double> G(8), Gb(4), sG(8), sGb(4);
  sspEvalLoadingRowsB(G.data(), Gb.data(), f.eval, 2, 4, 2, 0, f.run, {sG.data(), sGb.data()});
  // The first non-zero value of column 1 over the two rows is 4: 2 * 4 on both rows.
  EXPECT_EQ(Gb, (std::vector<double>{0, 8, 0, 8}));
  EXPECT_EQ(G, (std::vector<double>{-1, 0.75, 3.5, 0, -1, 0.75, 3.5, 0}));
  // A variable that is 0 in every scanned row adds nothing.
  f.X = std::vector<double>(8, 0.0);
  f.run.designRows = f.X.data();
  sspEvalLoadingRowsB(G.data(), Gb.data(), f.eval, 2, 4, 2, 0, f.run, {sG.data(), sGb.data()});
  EXPECT_EQ(Gb, std::vector<double>(4, 0.0));
}

TEST(SsmRunItemRowsTest, EvalDesignRowsAdvancePerCrossSection) {
  ItemModel f;
  f.eval.terms.compCount = f.eval.terms.trendCount = 0;
  // One time point of two cross-sections of two responses.
  f.offsets = {0, 4};
  f.run.timeCount = 1;
  f.X = {0, 0, 0, 1, 0, 5, 0, 7};  // k = 2 per response value
  f.run.designRows = f.X.data();
  std::vector<double> G(16), Gb(8), sG(16), sGb(8);
  sspEvalLoadingRowsB(G.data(), Gb.data(), f.eval, 4, 4, 2, 0, f.run, {sG.data(), sGb.data()});
  EXPECT_EQ(Gb, (std::vector<double>{0, 2, 0, 2, 0, 10, 0, 10}));
}

TEST(SsmRunItemValuesTest, SmoothedValuesOfEveryItemAgainstTheReference) {
  ItemModel f;
  const SmoothedStateRecord s = f.smoothed();
  for (int32_t t = 0; t < 2; ++t)
    EXPECT_EQ(sspStoreItemValuesB(f.run, t, &s, 0, nullptr, nullptr), 0);
  for (int64_t at = 0; at < 4; ++at) {
    expectPair(f.run.smoothedSignal, f.run.smoothedSignalVariance, at,
               at % 2 == 0 ? kSignal0 : kSignal1);
    expectPair(f.trend.smoothedValue, f.trend.smoothedVariance, at, kTrend);
    expectPair(f.comps[1].smoothedValue, f.comps[1].smoothedVariance, at, kComp);
    expectPair(f.eval.smoothedValue, f.eval.smoothedVariance, at, kEval);
    // The component on augmented columns gets nothing.
    EXPECT_EQ(f.comps[0].smoothedValue[at], -99.0);
  }
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(f.irreg.smoothedValue[t], 0.25);
    EXPECT_EQ(f.irreg.smoothedVariance[t], 0.66);
    EXPECT_EQ(f.responses[1].smoothedValue[t], 2.0);
    EXPECT_EQ(f.responses[1].smoothedVariance[t], 1.41);
    EXPECT_EQ(f.responses[0].smoothedValue, nullptr);
  }
  // Outside the sample nothing is stored.
  EXPECT_EQ(sspStoreItemValuesB(f.run, 2, &s, 0, nullptr, nullptr), 0);
}

TEST(SsmRunItemValuesTest, RankDeficientValuesOnlyWhereEstimable) {
  ItemModel f;
  const SmoothedStateRecord s = f.smoothed();
  // The state projector (4 by 2) sees only state element 0; the null projector sees column 1.
  const std::vector<double> stateProjector{1, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<double> nullProjector{0, 0, 0, 1};
  sspStoreItemValuesB(f.run, 0, &s, 1, stateProjector.data(), nullProjector.data());
  // The trend loads element 0: not estimable, so missing (a preset, 0 above all, would read as
  // a value the data determine).
  for (int at : {0, 1}) {
    EXPECT_TRUE(rtIsMissing(f.trend.smoothedValue[at])) << at;
    EXPECT_TRUE(rtIsMissing(f.trend.smoothedVariance[at])) << at;
  }
  // The component avoids element 0 and the augmented columns: stored.
  expectPair(f.comps[1].smoothedValue, f.comps[1].smoothedVariance, 0, kComp);
  // Signal: row 0 loads element 0, row 1 loads column 1 of the augmented part: both missing.
  EXPECT_TRUE(rtIsMissing(f.run.smoothedSignal[0]));
  EXPECT_TRUE(rtIsMissing(f.run.smoothedSignal[1]));
  // Time point 1 is not touched.
  EXPECT_EQ(f.run.smoothedSignal[2], -99.0);
  // Every value estimable again: stored.
  const std::vector<double> none(8, 0.0);
  sspStoreItemValuesB(f.run, 0, &s, 1, none.data(), none.data());
  expectPair(f.run.smoothedSignal, f.run.smoothedSignalVariance, 1, kSignal1);
}

TEST(SsmRunItemValuesTest, FilteredValuesOnceAtTheLastValueAfterTheCollapse) {
  ItemModel f;
  SspRunModel model{};
  model.itemValues = &f.run;
  FilterRun run{};
  run.userContext = &model;
  FilterStepData step{};
  step.time = 1;
  FilterStateRecord record{};
  record.a = 4, record.b = 2, record.x = f.x.data(), record.P = f.P.data();
  record.betaHat = f.beta.data(), record.betaCovariance = f.S.data(), record.cross = f.C.data();
  record.series = 0;  // before the time point's last response value
  sspCbFilteredItemsB(&run, &step, &record, 1);
  EXPECT_EQ(f.trend.filteredValue[2], -99.0);
  record.series = 1;
  sspCbFilteredItemsB(&run, &step, &record, 0);  // still diffuse
  EXPECT_EQ(f.trend.filteredValue[2], -99.0);
  sspCbFilteredItemsB(&run, &step, &record, 1);
  for (int64_t at = 2; at < 4; ++at) {
    expectPair(f.trend.filteredValue, f.trend.filteredVariance, at, kTrend);
    expectPair(f.comps[1].filteredValue, f.comps[1].filteredVariance, at, kComp);
    expectPair(f.eval.filteredValue, f.eval.filteredVariance, at, kEval);
    EXPECT_EQ(f.trend.filteredValue[at - 2], -99.0);
    EXPECT_EQ(f.comps[0].filteredValue[at], -99.0);
  }
}

TEST(SsmRunItemRowsTest, ComponentCoefficientsFromTheExecutorPerObservation) {
  ssm_run_test::LoadedProgram p("parms a; c = x*a;");
  SspRunModel model{};
  model.program = p.program();
  model.inputVars = p.list({"x"});
  model.model.namedParmSymbols = p.list({"a"});
  model.model.namedParmCount = 1;
  double input[1] = {0}, parms[1] = {3}, rows[2] = {2, 5};
  model.inputBuffer = input, model.parmBuffer = parms;
  model.data.rows = rows, model.data.rowWidth = 1, model.data.rowCount = 2;
  ASSERT_EQ(sspListInputVariables(model), 0);
  const KinbexSymbolList coefficient = p.list({"c"});
  SspRunStateRef state{1, 2, 0, 0};
  SspRunCompRows comp{};
  comp.item = 0, comp.symbols = coefficient.entries, comp.symbolCount = 1;
  SspRunItemModel run{};
  run.responseCount = 1, run.stateCount = 1, run.states = &state;
  run.compCount = 1, run.comps = &comp;
  sspBindItemProgramB(run, model);
  std::vector<double> row(3, 0.0);
  // Time 1 is data observation 1: c = 5 * 3 on the item's state element.
  EXPECT_EQ(sspItemLoadingRowsB(run, 0, 1, 3, 0, 0, 1, row.data(), nullptr), 0);
  EXPECT_EQ(row, (std::vector<double>{0, 0, 15}));
  // An observation past the data is refused, not read.
  EXPECT_NE(sspItemLoadingRowsB(run, 0, 1, 3, 0, 0, 2, row.data(), nullptr), 0);
}

}  // namespace
