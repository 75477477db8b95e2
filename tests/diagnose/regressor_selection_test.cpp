// Event and input selection on simulated series: an informative regressor is kept, a pure-noise
// one is dropped, an exact copy of another is reported as collinear, and unusable candidates
// get their reasons before any fit.
#include "diagnose/regressor_selection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "host/platform/host_impl.h"
#include "runtime/missing.h"

namespace {

struct Scenario {
  std::vector<double> y;
  std::vector<double> step;     // 0 before position 60, 1 from there
  std::vector<double> pulses;   // 0/1 noise unrelated to y
  std::vector<double> input;    // AR(1) input that drives y at lag 1
  std::vector<double> noise;    // AR(1) input unrelated to y
};

// y_t = 20 + 4 step_t + 2 input_{t-1} + u_t with AR(1) noise u (phi 0.5).
Scenario simulate(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::bernoulli_distribution coin(0.3);
  Scenario s;
  double u = 0.0;
  double x = 0.0;
  double z = 0.0;
  for (int32_t t = 0; t < n; ++t) {
    x = 0.6 * x + normal(generator);
    z = 0.6 * z + normal(generator);
    u = 0.5 * u + normal(generator);
    s.step.push_back(t >= 60 ? 1.0 : 0.0);
    s.pulses.push_back(coin(generator) ? 1.0 : 0.0);
    s.input.push_back(x);
    s.noise.push_back(z);
    const double lagged = t > 0 ? s.input[t - 1] : 0.0;
    s.y.push_back(20.0 + 4.0 * s.step[t] + 2.0 * lagged + u);
  }
  return s;
}

RegressorSelectionSettings settings(int64_t n) {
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
  return s;
}

TEST(DiagnoseRegressorSelection, EventsKeptDroppedAndCollinear) {
  const int32_t n = 150;
  const Scenario sc = simulate(n, 31);
  const std::vector<double> constant(n, 1.0);
  std::vector<double> extreme = sc.pulses;
  extreme[5] = 3.5e38;
  std::vector<double> complement(n);  // 1 - step: collinear with the step and the constant
  for (int32_t t = 0; t < n; ++t) complement[t] = 1.0 - sc.step[t];
  const std::vector<RegressorCandidate> events = {
      {sc.step.data(), 0, 0},   {sc.pulses.data(), 0, 0}, {sc.step.data(), 0, 0},
      {constant.data(), 0, 0},  {nullptr, 0, 0},          {extreme.data(), 0, 0},
      {complement.data(), 0, 0}};
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, settings(n), sc.y.data(), sc.y.data(), events, {}, &out),
            0);
  scratch->release(scratch);
  struct Expected {
    bool selected;
    int32_t reason;
  };
  const Expected expected[] = {{true, 0},
                               {false, kDgsReasonInsignificant},
                               {false, kDgsReasonCollinearity},
                               {false, kDgsReasonAllSame},
                               {false, kDgsReasonNotFound},
                               {false, kDgsReasonExtreme},
                               {false, kDgsReasonCollinearity}};
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out.events[i].selected, expected[i].selected);
    EXPECT_EQ(out.events[i].reason, expected[i].reason);
  }
  EXPECT_EQ(std::string(dgsRegressorReasonText(out.events[2].reason)), "Collinearity");
  EXPECT_EQ(out.selectedEvents, 1);
  EXPECT_EQ(out.model.regressorsInUse, 1);
  EXPECT_LT(out.criterion, out.baseCriterion);
}

TEST(DiagnoseRegressorSelection, InputsKeptDroppedAndCollinear) {
  const int32_t n = 200;
  const Scenario sc = simulate(n, 8);
  std::vector<double> sparse = sc.pulses;  // more than half missing
  for (int32_t t = 0; t < n; t += 2) sparse[t] = kRtMissing;
  sparse[1] = kRtMissing;
  const std::vector<RegressorCandidate> events = {{sc.step.data(), 0, 0}};
  const std::vector<RegressorCandidate> inputs = {
      {sc.input.data(), 0, 0}, {sc.noise.data(), 0, 0}, {sc.input.data(), 0, 0},
      {sparse.data(), 0, 0}};
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  RegressorSelectionSettings s = settings(n);
  ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(), events, inputs, &out), 0);
  scratch->release(scratch);
  EXPECT_TRUE(out.events[0].selected);
  EXPECT_TRUE(out.inputs[0].selected);
  EXPECT_EQ(out.inputs[0].delay, 1);
  EXPECT_FALSE(out.inputs[1].selected);  // no significant cross-correlation, or no improvement
  EXPECT_NE(out.inputs[1].reason, 0);
  EXPECT_FALSE(out.inputs[2].selected);
  EXPECT_EQ(out.inputs[2].reason, kDgsReasonCollinearity);
  EXPECT_FALSE(out.inputs[3].selected);
  EXPECT_EQ(out.inputs[3].reason, kDgsReasonManyMissing);
  EXPECT_EQ(out.selectedEvents, 1);
  EXPECT_EQ(out.selectedInputs, 1);
  EXPECT_EQ(out.model.regressorsInUse, 2);
}

TEST(DiagnoseRegressorSelection, TransferListsHoldEveryLagOfTheOrders) {
  // Lag lists are sized from the identified orders: with the grid fixed at numerator order 3
  // the selected input enters the joint model with all three numerator lags.
  const int32_t n = 200;
  const Scenario sc = simulate(n, 8);
  RegressorSelectionSettings s = settings(n);
  s.identification.numeratorMin = s.identification.numeratorMax = 3;
  s.identification.denominatorMax = 0;
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(), {},
                                {{sc.input.data(), 0, 0}}, &out),
            0);
  scratch->release(scratch);
  ASSERT_TRUE(out.inputs[0].selected);
  EXPECT_EQ(out.inputs[0].numerator, 3);
  ASSERT_EQ(out.model.regressorsInUse, 1);
  const OrderRegressor& r = *out.model.regressors[0];
  ASSERT_EQ(r.numerator.count(), 1);
  EXPECT_EQ(r.numerator.lags[0], (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(out.model.inputParts[0].numFactors[0].termCount, 3);
}

TEST(DiagnoseRegressorSelection, MoreCandidatesThanObservations) {
  // 40 event candidates on 30 observations: the work areas are sized from the lists, and the
  // cross-product sweep of the columns can keep at most 30 of them (the rank of 30 rows), so at
  // least 10 are collinear; the selection finishes with every candidate accounted for.
  const int32_t n = 30;
  const Scenario sc = simulate(n, 12);
  std::mt19937 generator(4);
  std::bernoulli_distribution coin(0.5);
  std::vector<std::vector<double>> columns(40, std::vector<double>(n));
  std::vector<RegressorCandidate> events;
  for (auto& c : columns) {
    for (double& v : c) v = coin(generator) ? 1.0 : 0.0;
    events.push_back({c.data(), 0, 0});
  }
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, settings(n), sc.y.data(), sc.y.data(), events, {}, &out),
            0);
  scratch->release(scratch);
  int32_t collinear = 0;
  for (const DiagRegressorEntry& e : out.events) {
    collinear += e.reason == kDgsReasonCollinearity ? 1 : 0;
    EXPECT_TRUE(!e.selected || e.reason == 0 || e.reason == kDgsReasonNotImproved);
  }
  EXPECT_GE(collinear, 10);
  EXPECT_LE(out.selectedEvents, n - 2);
}

TEST(DiagnoseRegressorSelection, ModesSignsAndLimits) {
  // The series has a level shift of 4 at 60 and another of 5 at 100. Each case runs the
  // selection on the listed events and checks their fates.
  const int32_t n = 150;
  const Scenario sc = simulate(n, 31);
  std::vector<double> y = sc.y;
  std::vector<double> later(n, 0.0);
  for (int32_t t = 100; t < n; ++t) {
    y[t] += 5.0;
    later[t] = 1.0;
  }
  struct Fate {
    bool selected;
    int32_t reason;
  };
  struct Case {
    const char* name;
    std::vector<RegressorCandidate> events;
    int32_t maxEvents;
    std::vector<Fate> fates;
  };
  const std::vector<Case> cases = {
      // A positive shift under a "not positive" requirement is dropped whatever its fit.
      {"sign", {{sc.step.data(), 0, -1}, {sc.step.data(), 0, 0}}, -1,
       {{false, kDgsReasonWrongSign}, {false, kDgsReasonCollinearity}}},
      {"sign kept", {{sc.step.data(), 0, 1}}, -1, {{true, 0}}},
      // Noise pulses: REQUIRED keeps them despite insignificance (and despite a criterion that
      // does not improve, the last remark); mode 2 does not keep an insignificant one.
      {"required", {{sc.pulses.data(), 1, 0}}, -1, {{true, kDgsReasonNotImproved}}},
      {"mode 2", {{sc.pulses.data(), 2, 0}}, -1, {{false, kDgsReasonInsignificant}}},
      // At most one event: the one with the better single-fit criterion (the larger shift)
      // stays.
      {"limit", {{sc.step.data(), 0, 0}, {later.data(), 0, 0}}, 1,
       {{false, kDgsReasonNotOneOfBest}, {true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegressorSelectionSettings s = settings(n);
    s.maxEvents = c.maxEvents;
    HostPool* scratch = host::createPool("regressor selection");
    RegressorSelection out;
    ASSERT_EQ(dgsSelectRegressors(scratch, s, y.data(), y.data(), c.events, {}, &out), 0);
    scratch->release(scratch);
    for (size_t i = 0; i < c.fates.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(out.events[i].selected, c.fates[i].selected);
      EXPECT_EQ(out.events[i].reason, c.fates[i].reason);
    }
  }
}

TEST(DiagnoseRegressorSelection, PruningDropsInsignificantArmaLags) {
  // Noise AR(3) with phi = (0.5, 0, 0.3) around a level shift: the joint model with p = 3 keeps
  // AR lags 1 and 3 (order 3, two lags in use) once the insignificant lag 2 is pruned.
  const int32_t n = 300;
  std::mt19937 generator(21);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y(n);
  std::vector<double> step(n);
  std::vector<double> u(n + 3, 0.0);
  for (int32_t t = 0; t < n; ++t) {
    u[t + 3] = 0.5 * u[t + 2] + 0.3 * u[t] + normal(generator);
    step[t] = t >= 150 ? 1.0 : 0.0;
    y[t] = 10.0 + 3.0 * step[t] + u[t + 3];
  }
  RegressorSelectionSettings s = settings(n);
  s.p = 3;
  s.pruningCode = 2;  // ARIMA terms
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, s, y.data(), y.data(), {{step.data(), 0, 0}}, {}, &out),
            0);
  scratch->release(scratch);
  EXPECT_TRUE(out.events[0].selected);
  EXPECT_EQ(out.p, 3);
  EXPECT_EQ(out.arima.arLags, (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(out.noIntercept, 0);  // the level of 10 is significant
}

TEST(DiagnoseRegressorSelection, IntermittentInputEntersDirectly) {
  // An input that is zero except for a demand every fifth period (median interval 5) acts on the
  // series two periods later. Taken as intermittent it enters like an event at the input delay
  // (0) without identification; with the intermittency check off its delay of 2 is identified.
  const int32_t n = 200;
  const Scenario sc = simulate(n, 8);
  std::vector<double> demand(n, 0.0);
  std::vector<double> y = sc.y;
  for (int32_t t = 0; t < n; t += 5) {
    demand[t] = 1.0 + (t % 3);
    if (t + 2 < n) y[t + 2] += 3.0 * demand[t];
  }
  for (const bool check : {true, false}) {
    SCOPED_TRACE(check);
    RegressorSelectionSettings s = settings(n);
    if (!check) s.intermittencyThreshold = kRtMissing;
    HostPool* scratch = host::createPool("regressor selection");
    RegressorSelection out;
    ASSERT_EQ(dgsSelectRegressors(scratch, s, y.data(), y.data(), {}, {{demand.data(), 0, 0}},
                                  &out),
              0);
    scratch->release(scratch);
    EXPECT_EQ(out.inputs[0].delay, check ? 0 : 2);
    EXPECT_EQ(out.inputs[0].selected, !check);
  }
}

TEST(DiagnoseRegressorSelection, PruningDropsInsignificantInputLags) {
  // The input acts through 2 x_{t-1} alone. Entered at its identified delay of 1 with numerator
  // order 2 (the scale and lags 1 and 2), its numerator lags are insignificant and pruned: the
  // joint model keeps the scale alone, and the entry says so.
  const int32_t n = 300;
  const Scenario sc = simulate(n, 8);
  RegressorSelectionSettings s = settings(n);
  s.identification.numeratorMin = s.identification.numeratorMax = 2;
  s.identification.denominatorMax = 0;
  s.pruningCode = 4;  // inputs
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(), {},
                                {{sc.input.data(), 0, 0}}, &out),
            0);
  scratch->release(scratch);
  ASSERT_TRUE(out.inputs[0].selected);
  EXPECT_EQ(out.inputs[0].delay, 1);
  EXPECT_TRUE(out.inputs[0].numeratorLags.empty());
  EXPECT_EQ(out.inputs[0].numerator, 0);
  ASSERT_EQ(out.model.regressorsInUse, 1);
  EXPECT_EQ(out.model.regressors[0]->numerator.count(), 0);
}

TEST(DiagnoseRegressorSelection, InputTransformAndDifferencingChoices) {
  // The input is exp(w) with w a random walk with drift: the log test should take the log
  // transform, and the unit-root tests on the logs should find one simple root (the logs are
  // a random walk by construction). Without the tests the input is not transformed and is
  // differenced like the base model (here not at all).
  const int32_t n = 200;
  const Scenario sc = simulate(n, 17);
  std::mt19937 generator(5);
  std::normal_distribution<double> normal(0.0, 0.08);
  std::vector<double> input(n);
  double w = 1.0;
  for (int32_t t = 0; t < n; ++t) input[t] = std::exp(w += 0.01 + normal(generator));
  struct Case {
    bool transformTest;
    bool differencingTest;
    int32_t transform;
    std::vector<int32_t> lags;
  };
  const Case cases[] = {{false, false, 0, {}},
                        {true, false, 1, {}},
                        {true, true, 1, {1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.transformTest * 2 + c.differencingTest);
    RegressorSelectionSettings s = settings(n);
    s.inputTransformTest = c.transformTest;
    s.transformTest.code = 10;
    s.inputDifferencingTest = c.differencingTest;
    HostPool* scratch = host::createPool("regressor selection");
    RegressorSelection out;
    ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(), {},
                                  {{input.data(), 0, 0}}, &out),
              0);
    scratch->release(scratch);
    EXPECT_EQ(out.inputs[0].transform.code, c.transform);
    EXPECT_EQ(out.inputs[0].differencing.lags, c.lags);
  }
}

TEST(DiagnoseRegressorSelection, PruningCodesChooseTheStages) {
  // A REQUIRED noise event survives the forward selection; the input enters with numerator
  // order 2 whose lags are insignificant (it acts through its scale alone). Each pruning code
  // prunes its stages only: the event goes with the events stage (its mode does not count
  // there), the input's lags with the inputs stage. The stage order does not change the
  // outcome here; a bad code is refused before any fit.
  const int32_t n = 300;
  const Scenario sc = simulate(n, 8);
  struct Case {
    int32_t code;
    int32_t order;
    bool eventKept;
    size_t inputLags;
  };
  const Case cases[] = {{0, 1, true, 2}, {3, 1, false, 2}, {4, 1, true, 0},
                        {7, 1, false, 0}, {7, 6, false, 0}, {2, 1, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.order);
    RegressorSelectionSettings s = settings(n);
    s.identification.numeratorMin = s.identification.numeratorMax = 2;
    s.identification.denominatorMax = 0;
    s.pruningCode = c.code;
    s.stageOrder = c.order;
    HostPool* scratch = host::createPool("regressor selection");
    RegressorSelection out;
    ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(),
                                  {{sc.pulses.data(), 1, 0}}, {{sc.input.data(), 0, 0}}, &out),
              0);
    scratch->release(scratch);
    EXPECT_EQ(out.events[0].selected, c.eventKept);
    if (!c.eventKept) {
      EXPECT_EQ(out.events[0].reason, kDgsReasonInsignificant);
    }
    ASSERT_TRUE(out.inputs[0].selected);
    EXPECT_EQ(out.inputs[0].numeratorLags.size(), c.inputLags);
    EXPECT_EQ(out.selectedEvents, c.eventKept ? 1 : 0);
    EXPECT_EQ(out.model.regressorsInUse, c.eventKept ? 2 : 1);
  }
  for (const auto& [code, order] : {std::pair{8, 1}, std::pair{-1, 1}, std::pair{1, 7},
                                    std::pair{1, 0}}) {
    RegressorSelectionSettings s = settings(n);
    s.pruningCode = code;
    s.stageOrder = order;
    RegressorSelection out;
    EXPECT_EQ(dgsSelectRegressors(nullptr, s, sc.y.data(), sc.y.data(), {}, {}, &out), -992);
    EXPECT_EQ(dgsFitCandidate(nullptr, s, sc.y.data(), &out), -992);
  }
}

}  // namespace

namespace {

// With the candidates judged alone only, the screening and single fits decide as before and
// no joint model is formed: nothing is counted as selected and the single-fit criteria stay.
TEST(DiagnoseRegressorSelection, JudgedAloneOnlyStopsBeforeTheJointModel) {
  const int32_t n = 150;
  const Scenario sc = simulate(n, 31);
  const std::vector<RegressorCandidate> events = {{sc.step.data(), 0, 0},
                                                  {sc.pulses.data(), 0, 0}};
  const std::vector<RegressorCandidate> inputs = {{sc.input.data(), 0, 0}};
  RegressorSelectionSettings s = settings(n);
  s.judgeAloneOnly = true;
  HostPool* scratch = host::createPool("regressor selection");
  RegressorSelection out;
  ASSERT_EQ(dgsSelectRegressors(scratch, s, sc.y.data(), sc.y.data(), events, inputs, &out), 0);
  scratch->release(scratch);
  EXPECT_TRUE(out.events[0].selected);
  EXPECT_FALSE(out.events[1].selected);
  EXPECT_EQ(out.events[1].reason, kDgsReasonInsignificant);
  EXPECT_TRUE(out.inputs[0].selected);
  EXPECT_LT(out.events[0].criterion, out.baseCriterion);
  EXPECT_EQ(out.selectedEvents, 0);
  EXPECT_EQ(out.selectedInputs, 0);
  EXPECT_TRUE(out.slots.empty());
  EXPECT_EQ(out.timing.finalSelection, 0.0);
}

}  // namespace
