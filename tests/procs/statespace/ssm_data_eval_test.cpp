// The observation side of a BY group from a small program run per observation: responses,
// state and regression loadings, offsets and variances against values worked out by hand, the
// missing-value rule, and the refusals (negative variance, a value that is not finite, a failed
// program run, START indicators).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "framework/fit_statistics.h"
#include "procs/statespace/model/observation_eval.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_data_fixture.h"

namespace {

using ssm_test::DataGroup;
using ssm_test::kMissing;

// Two MODELs over a state of width 3 and one regression column:
//   MODEL y  = c1 + x + e1;   COMP c1: STATE s (width 2), coefficients (one, c); IRREG e1
//   variance v; plus the random-walk TREND lvl at state index 2.
//   MODEL y2 = lvl + e2;      IRREG e2 with the fixed variance 0.1.
// The program: c = 2 * z; v = 0.5 + z * z (missing when z is missing); one = 1.
struct TwoModels {
  DataGroup g;
  ssm::SspObservationRecord record{};
  ssm::SspTimePattern pattern{};
  ssm::SspFilterRecords records;
  double initialState[4] = {};
  double diffuseLoading[4] = {};
  double fixedVariance = 0.1;

  TwoModels(std::vector<double> y, std::vector<double> y2, std::vector<double> x,
            std::vector<double> z) {
    ssm::SspContext& c = g.context;
    const int32_t n = static_cast<int32_t>(y.size());
    // Responses first, as the front end binds them.
    g.bind("y", std::move(y));
    g.bind("y2", std::move(y2));
    HostProgramSymbol* xs = g.bind("x", std::move(x));
    g.bind("z", std::move(z));
    c.data.nObs = n;
    c.data.loadedNumCount = 4;
    c.data.loadedValues = g.arena.make<double>(4 * n);
    for (int32_t t = 0; t < n; ++t)
      for (int32_t j = 0; j < 4; ++j) c.data.loadedValues[4 * t + j] = g.data.columns[j][t];

    c.decls.modelCount = 2;
    c.model.stateDim = 3;
    c.model.augDim = 1;
    c.decls.regressionColumnCount = 1;
    c.model.initialState = initialState;
    c.model.diffuseLoading = diffuseLoading;

    c.decls.stateDeclCount = 1;
    c.decls.stateDecls = g.arena.make<ssm::SspStateDecl>(1);
    c.decls.stateDecls[0].width = 2;
    c.decls.stateDecls[0].used = 1;
    c.decls.compDeclCount = 1;
    c.decls.compDecls = g.arena.make<ssm::SspCompDecl>(1);
    c.decls.compDecls[0].name = g.fake.symbol("c1");
    c.decls.compDecls[0].blockWidth = 2;
    g.add(&c.decls.compDecls[0].coefficientSymbols, g.fake.symbol("one"));
    g.add(&c.decls.compDecls[0].coefficientSymbols, g.fake.symbol("c"));
    c.decls.trendDeclCount = 1;
    c.decls.trendDecls = g.arena.make<ssm::SspTrendDecl>(1);
    c.decls.trendDecls[0].kind = ssm::kSspTrendRandomWalk;
    c.decls.trendDecls[0].seriesCount = 1;
    c.decls.trendDecls[0].firstStateIndex = 2;
    c.decls.irregDeclCount = 2;
    c.decls.irregDecls = g.arena.make<ssm::SspIrregDecl>(2);
    c.decls.irregDecls[0].name = g.fake.symbol("e1");
    c.decls.irregDecls[0].varianceSymbol = g.fake.symbol("v");
    c.decls.irregDecls[1].name = g.fake.symbol("e2");
    c.decls.irregDecls[1].varianceValue = &fixedVariance;

    c.decls.modelDecls = g.arena.make<ssm::SspModelDecl>(2);
    ssm::SspModelDecl& m1 = c.decls.modelDecls[0];
    m1.compTermCount = 1;
    m1.compTerms = g.arena.make<int32_t>(1);
    m1.trendTermCount = 1;
    m1.trendTerms = g.arena.make<int32_t>(1);
    m1.irregTermCount = 1;
    m1.irregTerm = 0;
    g.add(&m1.regressionVariables, xs);
    ssm::SspModelDecl& m2 = c.decls.modelDecls[1];
    m2.trendTermCount = 1;
    m2.trendTerms = g.arena.make<int32_t>(1);
    m2.irregTermCount = 1;
    m2.irregTerm = 1;

    g.program = [this](int32_t) {
      const double z = g.value("z");
      const bool zMissing = rtIsMissing(z);
      g.value("one") = 1.0;
      g.value("c") = zMissing ? kMissing : 2.0 * z;
      g.value("v") = zMissing ? kMissing : 0.5 + z * z;
    };
    records.timePattern = &pattern;
    records.observation = &record;
    pattern.maxPerPoint = 2;
  }
  int32_t evaluate() { return ssm::sspEvalProgramPerObs(g.context, records); }
  const double* stateRow(int32_t t, int32_t i) const {
    return record.stateLoadings + g.context.model.stateDim * (2 * t + i);
  }
};

TEST(SspDataEvalTest, ObservationArraysOfASmallProgram) {
  // x is missing at the third observation; y at the second.
  TwoModels model({1, kMissing, 3}, {2, 2, 2}, {4, 5, kMissing}, {1, 2, 3});
  ASSERT_EQ(model.evaluate(), 0);
  const ssm::SspObservationRecord& r = model.record;
  const ssm::SspContext& c = model.g.context;
  EXPECT_EQ(model.g.runs, 3);
  // By hand: state loadings of y are (1, 2z, 1), of y2 (0, 0, 1); y's regression loading is x
  // (0 where missing); variances 0.5 + z^2 and 0.1; no offsets.
  const double z[] = {1, 2, 3};
  const double x[] = {4, 5, 0};
  for (int32_t t = 0; t < 3; ++t) {
    const double* s1 = model.stateRow(t, 0);
    const double* s2 = model.stateRow(t, 1);
    EXPECT_EQ(s1[0], 1.0) << t;
    EXPECT_EQ(s1[1], 2.0 * z[t]) << t;
    EXPECT_EQ(s1[2], 1.0) << t;
    EXPECT_EQ(s2[0], 0.0) << t;
    EXPECT_EQ(s2[1], 0.0) << t;
    EXPECT_EQ(s2[2], 1.0) << t;
    EXPECT_EQ(r.regressionLoadings[2 * t], x[t]) << t;
    EXPECT_EQ(r.regressionLoadings[2 * t + 1], 0.0) << t;
    EXPECT_DOUBLE_EQ(r.variances[2 * t], 0.5 + z[t] * z[t]) << t;
    EXPECT_DOUBLE_EQ(r.variances[2 * t + 1], 0.1) << t;
    EXPECT_EQ(r.offsets[2 * t], 0.0) << t;
    EXPECT_EQ(r.responses[2 * t + 1], 2.0) << t;  // the other MODEL keeps its responses
  }
  // The missing regressor makes y missing at the third observation only.
  EXPECT_EQ(r.responses[0], 1.0);
  EXPECT_TRUE(rtIsMissing(r.responses[2]));
  EXPECT_TRUE(rtIsMissing(r.responses[4]));
  EXPECT_EQ(c.data.fsModelArrayA[0], 1);  // missing in the data
  EXPECT_EQ(c.data.fsModelArrayB[0], 1);  // made missing by the evaluation
  EXPECT_EQ(c.data.fsModelArrayA[1], 0);
  EXPECT_EQ(c.data.fsModelArrayB[1], 0);
  const auto* summaries = static_cast<const SeriesSummary*>(c.data.fsModelRecords);
  EXPECT_EQ(summaries[0].nonmissing, 1);
  EXPECT_EQ(summaries[0].nmiss, 2);
  EXPECT_EQ(summaries[1].nonmissing, 3);
  EXPECT_DOUBLE_EQ(summaries[1].mean, 2.0);
  EXPECT_EQ(r.parmCount, 0);
  EXPECT_EQ(r.derivLoadings, nullptr);
}

// A missing COMP coefficient and a missing regressor at the same observation count once each.
TEST(SspDataEvalTest, EveryTermWithAMissingValueCounts) {
  TwoModels model({1, 1}, {2, 2}, {4, kMissing}, {1, 2});
  model.g.program = [&model](int32_t run) {
    model.g.value("one") = 1.0;
    model.g.value("c") = run == 1 ? kMissing : 1.0;
    model.g.value("v") = 1.0;
  };
  ASSERT_EQ(model.evaluate(), 0);
  EXPECT_EQ(model.g.context.data.fsModelArrayB[0], 2);
  EXPECT_EQ(model.stateRow(1, 0)[1], 0.0);  // the missing coefficient loads 0
}

TEST(SspDataEvalTest, RefusedValuesEndTheGroup) {
  struct Case {
    const char* what;
    double variance, coefficient;
    int32_t message;
  };
  const Case cases[] = {
      {"negative variance", -1.0, 1.0, 237},
      {"missing variance", kMissing, 1.0, 237},
      {"infinite coefficient", 1.0, std::numeric_limits<double>::infinity(), 881},
      {"NaN variance", std::numeric_limits<double>::quiet_NaN(), 1.0, 881},
  };
  for (const Case& k : cases) {
    TwoModels model({1, 1, 1}, {2, 2, 2}, {1, 1, 1}, {1, 1, 1});
    model.g.program = [&model, &k](int32_t run) {
      model.g.value("one") = 1.0;
      model.g.value("c") = run == 1 ? k.coefficient : 1.0;
      model.g.value("v") = run == 1 ? k.variance : 1.0;
    };
    EXPECT_EQ(model.evaluate(), ssm::kSspEvalDataError) << k.what;
    EXPECT_EQ(model.g.runs, 2) << k.what;  // stops at the observation that gave the value
    EXPECT_EQ(model.g.host.log.size(), 1u) << k.what;
    if (k.message == 237) {
      EXPECT_TRUE(model.g.host.said(237, {"e1"})) << k.what;
    }
  }
}

TEST(SspDataEvalTest, FailedRunAndInconsistentModelsStop) {
  {
    TwoModels model({1, 1, 1}, {2, 2, 2}, {1, 1, 1}, {1, 1, 1});
    model.g.runStatusAt = 1;
    EXPECT_EQ(model.evaluate(), 77);
    EXPECT_EQ(model.g.reportedStatus, 77);
  }
  {
    // Three coefficient symbols for a block of width 2.
    TwoModels model({1}, {2}, {1}, {1});
    model.g.add(&model.g.context.decls.compDecls[0].coefficientSymbols, model.g.fake.symbol("one"));
    EXPECT_EQ(model.evaluate(), ssm::kSspEvalFailed);
  }
  {
    // A block of width 2 from state index 2 of a state of 3: nothing is written past a row.
    TwoModels model({1}, {2}, {1}, {1});
    model.g.context.decls.stateDecls[0].firstStateIndex = 2;
    EXPECT_EQ(model.evaluate(), ssm::kSspEvalFailed);
  }
  {
    TwoModels model({1}, {2}, {1}, {1});
    model.g.context.model.initialState = nullptr;  // a state without its initial state vector
    EXPECT_EQ(model.evaluate(), ssm::kSspEvalFailed);
    EXPECT_EQ(model.g.runs, 0);
  }
}

// A COMP of a block without state elements: its coefficients b = (0.5, 0.25) times A0 = (1, 2)
// give the offset 0.5 + 0.5 = 1.0, and b' A1 with A1 = (3; 4) the regression loading
// 1.5 + 1.0 = 2.5 in the block's augmentation column.
TEST(SspDataEvalTest, ComponentWithoutStateGivesOffsetAndRegressionLoading) {
  TwoModels model({1}, {2}, {4}, {1});
  ssm::SspContext& c = model.g.context;
  c.model.augDim = 2;
  double diffuse[2] = {};
  c.model.diffuseLoading = diffuse;
  ssm::SspStateDecl& s = c.decls.stateDecls[0];
  s.noStateElements = 1;
  s.diffuseCount = 1;
  s.firstAugmentationColumn = 1;
  double a0[] = {1, 2}, a1[] = {3, 4}, b[] = {0.5, 0.25};
  s.a0Values = a0;
  s.a1Loading = a1;
  ssm::SspCompDecl& comp = c.decls.compDecls[0];
  comp.noStateCopy = 1;
  model.g.fake.ops.freeList(&comp.coefficientSymbols);
  comp.coefficientValues = b;
  ASSERT_EQ(model.evaluate(), 0);
  EXPECT_DOUBLE_EQ(model.record.offsets[0], 1.0);
  EXPECT_DOUBLE_EQ(model.record.regressionLoadings[0], 4.0);  // x
  EXPECT_DOUBLE_EQ(model.record.regressionLoadings[1], 2.5);
  const double* row = model.stateRow(0, 0);
  EXPECT_EQ(row[0], 0.0);
  EXPECT_EQ(row[1], 0.0);
  EXPECT_EQ(row[2], 1.0);
}

// The same block with A0 given by the symbols (one, c): c missing at the second observation
// makes that response missing; the first offset is 0.5 * 1 + 0.25 * 6 = 2.0.
TEST(SspDataEvalTest, MissingInitialValueMakesTheResponseMissing) {
  TwoModels model({1, 1}, {2, 2}, {4, 4}, {1, 1});
  ssm::SspContext& c = model.g.context;
  c.model.augDim = 3;
  ssm::SspStateDecl& s = c.decls.stateDecls[0];
  s.noStateElements = 1;
  s.firstAugmentationColumn = 1;
  model.g.add(&s.a0Symbols, model.g.fake.symbol("one"));
  model.g.add(&s.a0Symbols, model.g.fake.symbol("c"));
  double b[] = {0.5, 0.25};
  ssm::SspCompDecl& comp = c.decls.compDecls[0];
  comp.noStateCopy = 1;
  model.g.fake.ops.freeList(&comp.coefficientSymbols);
  comp.coefficientValues = b;
  model.g.program = [&model](int32_t run) {
    model.g.value("one") = 1.0;
    model.g.value("c") = run == 1 ? kMissing : 6.0;
    model.g.value("v") = 1.0;
  };
  ASSERT_EQ(model.evaluate(), 0);
  EXPECT_DOUBLE_EQ(model.record.offsets[0], 2.0);
  EXPECT_EQ(model.record.responses[0], 1.0);
  EXPECT_TRUE(rtIsMissing(model.record.responses[2]));
  EXPECT_EQ(c.data.fsModelArrayB[0], 1);
}

TEST(SspDataEvalTest, StartIndicatorRules) {
  struct Case {
    std::vector<double> values;
    int32_t result;
  };
  const Case cases[] = {
      {{0, 1, 0, 1}, 0},   {{1, 1, 0}, -3}, {{0, 0, 0}, 2},     {{1}, 1},
      {{0, kMissing}, -2}, {{0, 0.5}, -1},  {{1, 0, 1, 1}, -3},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ssm::sspCheckStartIndicator(k.values.data(), static_cast<int32_t>(k.values.size())),
              k.result);
}

// Loadings of the TREND kinds with CROSS= values (3, 5) of two series, from state index 1.
TEST(SspDataEvalTest, TrendLoadingByKind) {
  DataGroup g;
  struct Case {
    int32_t kind, order;
    std::vector<double> row;
  };
  const Case cases[] = {
      {ssm::kSspTrendRandomWalk, 1, {0, 3, 5, 0, 0, 0, 0, 0, 0}},
      {ssm::kSspTrendLocalLinear, 1, {0, 3, 0, 5, 0, 0, 0, 0, 0}},
      {ssm::kSspTrendPolySpline, 3, {0, 3, 0, 0, 5, 0, 0, 0, 0}},
      {ssm::kSspTrendDecay, 1, {0, 3, 3, 5, 5, 0, 0, 0, 0}},
      // ARMA terms of span 3 with D = 1 and no DIFFUSE: offset 3 - 1 = 2 within each series.
      {ssm::kSspTrendArma, 1, {0, 0, 0, 3, 0, 0, 5, 0, 0}},
  };
  HostSymbolList cross{};
  g.add(&cross, g.fake.symbol("u"));
  g.add(&cross, g.fake.symbol("w"));
  g.value("u") = 3;
  g.value("w") = 5;
  ssm::SspTrendArmaTerm arma{};
  arma.seasonLength = 1;
  arma.d = 1;
  arma.differencedNotDiffuse = 1;
  arma.stateSpan = 3;
  for (const Case& k : cases) {
    ssm::SspTrendDecl trend{};
    trend.kind = k.kind;
    trend.order = k.order;
    trend.seriesCount = 2;
    trend.crossSymbols = cross;
    trend.firstStateIndex = 1;
    trend.armaTerms = &arma;
    std::vector<double> row(9, 0.0);
    ssm::sspFillElementRow(trend, row.data());
    EXPECT_EQ(row, k.row) << k.kind;
  }
}

// The flow scheme: y is DISTRIBUTEd with the START variable s (state form at index 3), y2 is
// plain. y's COMP and TREND loadings go to its response-state row (1, 2z, 1), its regressor to
// the response-state regression row, and its state loading is 1 at its own state; a missing
// regressor makes the distributed response missing. y2 loads as in the plain scheme.
TEST(SspDataEvalTest, DistributedResponseLoadsThroughItsState) {
  TwoModels model({1, 1, 1}, {2, 2, 2}, {4, kMissing, 6}, {1, 2, 3});
  ssm::SspContext& c = model.g.context;
  c.model.stateDim = 4;
  c.model.baseStateDim = 3;
  c.model.responseStateRegCount = 1;
  c.decls.flowModelCount = 1;
  c.decls.modelDecls[0].distribute = 1;
  c.decls.modelDecls[0].responseStateIndex = 3;
  c.decls.modelDecls[0].startVariable = model.g.fake.symbol("s");
  const std::vector<double> starts = {1, 0, 1};
  model.g.program = [&model, &starts](int32_t run) {
    const double z = model.g.value("z");
    model.g.value("one") = 1.0;
    model.g.value("c") = 2.0 * z;
    model.g.value("v") = 0.5 + z * z;
    model.g.value("s") = starts[run];
  };
  ASSERT_EQ(model.evaluate(), 0);
  const double x[] = {4, 0, 6};
  for (int32_t t = 0; t < 3; ++t) {
    const double* flow = c.model.respStateLoading + 3 * (2 * t);
    EXPECT_EQ(flow[0], 1.0) << t;
    EXPECT_EQ(flow[1], 2.0 * (t + 1)) << t;
    EXPECT_EQ(flow[2], 1.0) << t;
    const double* plainFlow = c.model.respStateLoading + 3 * (2 * t + 1);
    EXPECT_EQ(plainFlow[2], 0.0) << t;
    EXPECT_EQ(c.model.respStateAugLoading[2 * t], x[t]) << t;
    const std::vector<double> s1(model.stateRow(t, 0), model.stateRow(t, 0) + 4);
    const std::vector<double> s2(model.stateRow(t, 1), model.stateRow(t, 1) + 4);
    EXPECT_EQ(s1, (std::vector<double>{0, 0, 0, 1})) << t;
    EXPECT_EQ(s2, (std::vector<double>{0, 0, 1, 0})) << t;
    EXPECT_EQ(model.record.regressionLoadings[2 * t], 0.0) << t;
    EXPECT_EQ(c.decls.modelDecls[0].startValues[t], starts[t]) << t;
  }
  EXPECT_TRUE(rtIsMissing(model.record.responses[2]));
  EXPECT_EQ(c.data.fsModelArrayB[0], 1);
}

TEST(SspDataEvalTest, StartSeriesWithTwoOnesInARowIsRefused) {
  TwoModels model({1, 1, 1}, {2, 2, 2}, {4, 5, 6}, {1, 2, 3});
  ssm::SspContext& c = model.g.context;
  c.model.stateDim = 4;
  c.model.baseStateDim = 3;
  c.decls.flowModelCount = 1;
  c.decls.modelDecls[0].accumulate = 1;
  c.decls.modelDecls[0].startVariable = model.g.fake.symbol("s");
  const std::vector<double> starts = {0, 1, 1};
  model.g.program = [&model, &starts](int32_t run) {
    model.g.value("one") = 1.0;
    model.g.value("c") = 1.0;
    model.g.value("v") = 1.0;
    model.g.value("s") = starts[run];
  };
  EXPECT_EQ(model.evaluate(), -3);
  EXPECT_TRUE(model.g.host.said(254, {"s"}));
}

// With DEPLAG declarations: y takes part in a DEPLAG (its response state at index 3), y2 does
// not. y's loadings go to the response-state row and its state loading is 1 at index 3; its
// regressor goes only to the response-state regression row.
TEST(SspDataEvalTest, ResponseInADeplagLoadsThroughItsState) {
  TwoModels model({1, 1}, {2, 2}, {4, 5}, {1, 2});
  ssm::SspContext& c = model.g.context;
  c.model.stateDim = 4;
  c.model.baseStateDim = 3;
  c.model.responseStateRegCount = 1;
  c.decls.deplagIndexedCount = 1;
  ssm::SspDeplagIndex index{};
  int32_t takesPart[] = {1, 0}, firstLagState[] = {3, 0};
  index.n = 2;
  index.takesPart = takesPart;
  index.firstLagState = firstLagState;
  c.decls.deplagIndex = &index;
  ASSERT_EQ(model.evaluate(), 0);
  for (int32_t t = 0; t < 2; ++t) {
    const double* flow = c.model.respStateLoading + 3 * (2 * t);
    EXPECT_EQ(flow[1], 2.0 * (t + 1)) << t;
    EXPECT_EQ(flow[2], 1.0) << t;
    const std::vector<double> s1(model.stateRow(t, 0), model.stateRow(t, 0) + 4);
    const std::vector<double> s2(model.stateRow(t, 1), model.stateRow(t, 1) + 4);
    EXPECT_EQ(s1, (std::vector<double>{0, 0, 0, 1})) << t;
    EXPECT_EQ(s2, (std::vector<double>{0, 0, 1, 0})) << t;
    EXPECT_EQ(c.model.respStateAugLoading[2 * t], 4.0 + t) << t;
    EXPECT_EQ(model.record.regressionLoadings[2 * t], 0.0) << t;
    EXPECT_DOUBLE_EQ(model.record.variances[2 * t], 0.5 + (t + 1) * (t + 1)) << t;
  }
}

// At the first observation the SINPUT symbols (one, c) fill the initial state of block s, and
// the diagonal W symbols (one, c) its two augmentation columns: row r, column r.
TEST(SspDataEvalTest, StateInputsAndWColumnsAtTheFirstObservation) {
  TwoModels model({1, 1}, {2, 2}, {4, 5}, {3, 4});
  ssm::SspContext& c = model.g.context;
  c.model.augDim = 3;
  c.model.hasStateInputs = 1;
  c.model.loadedAugCount = 2;
  double augMatrix[3 * 3] = {};
  c.model.loadedAugMatrix = augMatrix;
  c.decls.stateDecls[0].diffuseCount = 2;
  c.decls.stateDecls[0].firstAugmentationColumn = 1;
  c.decls.stateDecls[0].wColumns = 2;
  c.decls.stateDecls[0].wDiagonal = 1;
  c.decls.modelDecls[0].firstAugColumn = 0;
  for (const char* name : {"one", "c"}) {
    model.g.add(&c.decls.stateDecls[0].sinputSymbols, model.g.fake.symbol(name));
    model.g.add(&c.decls.stateDecls[0].wSymbols, model.g.fake.symbol(name));
  }
  ssm::SspInputRecord input{};
  model.records.input = &input;
  ASSERT_EQ(model.evaluate(), 0);
  // z = 3 at the first observation: c = 6.
  EXPECT_EQ(model.initialState[0], 1.0);
  EXPECT_EQ(model.initialState[1], 6.0);
  EXPECT_EQ(model.initialState[2], 0.0);
  const double expected[] = {0, 1, 0, 0, 0, 6, 0, 0, 0};
  for (int k = 0; k < 9; ++k) EXPECT_EQ(augMatrix[k], expected[k]) << k;
  EXPECT_EQ(input.loadedAugMatrix, augMatrix);
  EXPECT_EQ(input.augDim, 3);
}

// A parameter that enters COMP coefficients gets its loading derivative array (m values per
// value) and four work arrays (the fifth only with the marginal likelihood).
TEST(SspDataEvalTest, LoadingDerivativeArraysForParametersInCoefficients) {
  TwoModels model({1, 1}, {2, 2}, {4, 5}, {3, 4});
  ssm::SspContext& c = model.g.context;
  c.model.obsEqDerivUsed = 1;
  c.model.totalParmCount = 3;  // two PARMS parameters and one element parameter
  model.g.add(&c.decls.parmSymbols, model.g.fake.symbol("a"));
  model.g.add(&c.decls.parmSymbols, model.g.fake.symbol("b"));
  model.records.parmCompCoefCount = [](const ssm::SspContext&, int32_t parm) {
    return parm == 1 ? 1 : 0;
  };
  ASSERT_EQ(model.evaluate(), 0);
  EXPECT_EQ(model.record.parmCount, 3);
  ASSERT_NE(c.model.derivGradient, nullptr);
  EXPECT_EQ(c.model.derivGradient[0], nullptr);
  EXPECT_NE(c.model.derivGradient[1], nullptr);
  EXPECT_EQ(model.record.derivLoadingsSecond, c.model.derivGradient + 3);
  for (int s = 0; s < 4; ++s) EXPECT_NE(c.model.derivWork[5 + s], nullptr) << s;
  EXPECT_EQ(c.model.derivWork[5 + 4], nullptr);
  EXPECT_EQ(c.model.derivWork[0], nullptr);
  // The next BY group: only the first parameter enters; nothing of the last group is kept.
  model.records.parmCompCoefCount = [](const ssm::SspContext&, int32_t parm) {
    return parm == 0 ? 1 : 0;
  };
  ASSERT_EQ(model.evaluate(), 0);
  EXPECT_NE(c.model.derivGradient[0], nullptr);
  EXPECT_EQ(c.model.derivGradient[1], nullptr);
  EXPECT_EQ(c.model.derivWork[5], nullptr);
}

// A COMP's loading for the output tables: in the state row at its block's first state index,
// in the regression row at the first augmentation column of a block without state elements,
// and at a trend's first state index for a COMP of a TREND; nothing for a block past the row's
// end.
TEST(SspDataEvalTest, ComponentLoadingRows) {
  TwoModels model({1}, {2}, {4}, {3});
  ssm::SspContext& c = model.g.context;
  ssm::SspCompDecl& comp = c.decls.compDecls[0];
  model.g.value("one") = 1.0;
  model.g.value("c") = 9.0;
  c.decls.stateDecls[0].firstStateIndex = 1;
  std::vector<double> state(4, 0.0), regression(3, 0.0);
  ssm::sspCopyItemValues(c, comp, state.data(), 4, regression.data(), 3);
  EXPECT_EQ(state, (std::vector<double>{0, 1, 9, 0}));
  state.assign(4, 0.0);
  ssm::sspCopyItemValues(c, comp, state.data(), 2, regression.data(), 3);
  EXPECT_EQ(state, (std::vector<double>(4, 0.0)));
  c.decls.stateDecls[0].noStateElements = 1;
  c.decls.stateDecls[0].firstAugmentationColumn = 1;
  state.assign(4, 0.0);
  ssm::sspCopyItemValues(c, comp, state.data(), 4, regression.data(), 3);
  EXPECT_EQ(state, (std::vector<double>(4, 0.0)));
  EXPECT_EQ(regression, (std::vector<double>{0, 1, 9}));
  comp.isTrend = 1;  // the trend lvl starts at state index 2
  ssm::sspCopyItemValues(c, comp, state.data(), 4, nullptr, 0);
  EXPECT_EQ(state, (std::vector<double>{0, 0, 1, 9}));
}

}  // namespace
