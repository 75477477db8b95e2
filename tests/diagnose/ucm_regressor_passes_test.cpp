// The UCM family's regressor passes on simulated series (std::mt19937 with fixed seeds): a real
// input is kept and a noise input dropped, in the screen and in the test after the final fit;
// sign requirements, required candidates and the limit on the number of events.
#include "diagnose/ucm_regressor_passes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "diagnose/regressor_selection.h"
#include "ucm_selection_fixture.h"

namespace {

using ucmdiag::SelectionTest;

// A local level (random-walk steps of 0.3) with irregular noise of 1.
std::vector<double> localLevel(std::mt19937& g, int32_t n) {
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y(n);
  double level = 10.0;
  for (int32_t t = 0; t < n; ++t) {
    level += 0.3 * normal(g);
    y[t] = level + normal(g);
  }
  return y;
}

std::vector<double> noise(std::mt19937& g, int32_t n) {
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> x(n);
  for (double& v : x) v = normal(g);
  return x;
}

// An event: 1 on the given positions, else 0.
std::vector<double> pulses(int32_t n, std::initializer_list<int32_t> at) {
  std::vector<double> x(n, 0.0);
  for (int32_t t : at) x[t] = 1.0;
  return x;
}

UcmRegressorChoice candidate(bool event, int32_t column, int32_t mode = 0, int32_t sign = 0) {
  UcmRegressorChoice c;
  c.event = event;
  c.column = column;
  c.mode = mode;
  c.sign = sign;
  return c;
}

UcmSelectionSettings levelSettings() {
  UcmSelectionSettings s;
  s.componentTemplate.irregular.present = true;
  s.componentTemplate.level.present = true;
  return s;
}

TEST_F(SelectionTest, RealInputIsKeptAndNoiseDropped) {
  std::mt19937 g(20261217);
  const int32_t n = 120;
  std::vector<double> y = localLevel(g, n);
  const std::vector<double> real = noise(g, n);
  const std::vector<double> other = noise(g, n);
  for (int32_t t = 0; t < n; ++t) y[t] += 2.0 * real[t];
  for (int32_t method : {0, 1}) {
    UcmTrialData d = data(y, {real, other});
    UcmSelectionSettings s = levelSettings();
    s.testMethod = method;
    std::vector<UcmRegressorChoice> c = {candidate(false, 0), candidate(false, 1)};
    UcmSelectionResult r;
    ASSERT_EQ(dgUcmSelectComponents(pool_, optimizer_, d, s, c, &r), 0);
    EXPECT_TRUE(c[0].selected) << method;
    EXPECT_FALSE(c[1].selected) << method;
    EXPECT_TRUE(c[1].code == kDgsReasonInsignificant || c[1].code == kDgsReasonNotImproved)
        << c[1].code;
    EXPECT_EQ(r.selectedInputs, 1);
    EXPECT_EQ(r.selectedEvents, 0);
    ASSERT_EQ(r.finalFit.coefficients.size(), 1u);
    // The coefficient of the simulated effect 2 within a few standard errors.
    EXPECT_NEAR(r.finalFit.coefficients[0], 2.0, 4.0 * r.finalFit.standardErrors[0]);
  }
}

// A candidate with a sign requirement its coefficient breaks is dropped with -84.
TEST_F(SelectionTest, WrongSignIsDropped) {
  std::mt19937 g(7);
  const int32_t n = 100;
  std::vector<double> y = localLevel(g, n);
  const std::vector<double> real = noise(g, n);
  for (int32_t t = 0; t < n; ++t) y[t] += 2.0 * real[t];
  UcmTrialData d = data(y, {real});
  UcmSelectionSettings s = levelSettings();
  std::vector<UcmRegressorChoice> c = {candidate(false, 0, 0, -1)};
  UcmTrialFitter fitter(pool_, optimizer_, d);
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmScreenRegressors(fitter, s, c, &r), 0);
  EXPECT_FALSE(c[0].selected);
  EXPECT_EQ(c[0].code, kDgsReasonWrongSign);
  EXPECT_TRUE(r.signConstraints);
}

// An event without effect: required, it stays with its remark; otherwise it goes.
TEST_F(SelectionTest, RequiredEventWithoutEffectStays) {
  std::mt19937 g(11);
  const int32_t n = 80;
  const std::vector<double> y = localLevel(g, n);
  for (int32_t mode : {1, 0}) {
    UcmTrialData d = data(y, {pulses(n, {20, 50})});
    UcmSelectionSettings s = levelSettings();
    std::vector<UcmRegressorChoice> c = {candidate(true, 0, mode)};
    UcmTrialFitter fitter(pool_, optimizer_, d);
    UcmSelectionResult r;
    ASSERT_EQ(dgUcmScreenRegressors(fitter, s, c, &r), 0);
    EXPECT_EQ(c[0].selected, mode == 1) << mode;
    EXPECT_TRUE(c[0].code == kDgsReasonInsignificant || c[0].code == kDgsReasonNotImproved)
        << c[0].code;
    EXPECT_EQ(r.selectedEvents, mode == 1 ? 1 : 0);
  }
}

// Three events with real effects and room for two: the one added last (the weakest alone)
// is marked as not one of the best.
TEST_F(SelectionTest, EventLimitKeepsTheBest) {
  std::mt19937 g(3);
  const int32_t n = 120;
  std::vector<double> y = localLevel(g, n);
  const std::vector<double> e0 = pulses(n, {30, 31});
  const std::vector<double> e1 = pulses(n, {60});
  const std::vector<double> e2 = pulses(n, {90, 91, 92});
  for (int32_t t = 0; t < n; ++t) y[t] += 8.0 * e0[t] + 12.0 * e1[t] + 6.0 * e2[t];
  UcmTrialData d = data(y, {e0, e1, e2});
  UcmSelectionSettings s = levelSettings();
  s.eventLimitMode = 2;
  s.maxEvents = 2;
  std::vector<UcmRegressorChoice> c = {candidate(true, 0), candidate(true, 1), candidate(true, 2)};
  UcmTrialFitter fitter(pool_, optimizer_, d);
  UcmSelectionResult r;
  ASSERT_EQ(dgUcmScreenRegressors(fitter, s, c, &r), 0);
  EXPECT_EQ(r.selectedEvents, 2);
  int32_t limited = 0;
  for (const UcmRegressorChoice& e : c) limited += e.code == kDgsReasonNotOneOfBest;
  EXPECT_EQ(limited, 1);
  // The dropped one had the largest criterion of the three alone.
  for (const UcmRegressorChoice& e : c) {
    if (e.code != kDgsReasonNotOneOfBest) continue;
    for (const UcmRegressorChoice& other : c) EXPECT_LE(other.criterion, e.criterion);
  }
}

// The test after the final fit drops an input whose coefficient there is insignificant; with
// method 3 (events only) inputs are not tested; a required input stays, with the remark.
TEST_F(SelectionTest, FinalFitTestByKind) {
  std::mt19937 g(5);
  const int32_t n = 100;
  const std::vector<double> y = localLevel(g, n);
  const std::vector<double> x = noise(g, n);
  UcmTrialData d = data(y, {x});
  UcmComponentSet components;
  components.irregular.present = components.level.present = true;
  struct Case {
    int32_t method;
    int32_t mode;
    bool kept;
  };
  for (const Case k : {Case{4, 0, false}, Case{3, 0, true}, Case{4, 1, true}}) {
    const int32_t method = k.method;
    UcmSelectionSettings s = levelSettings();
    s.testMethod = method;
    s.regressorAlpha = 0.05;
    std::vector<UcmRegressorChoice> c = {candidate(false, 0, k.mode)};
    UcmCandidateModel model;
    std::vector<int32_t> columns;
    dgUcmBuildModel(s, components, c, {true}, &model, &columns);
    UcmTrialFitter fitter(pool_, optimizer_, d);
    UcmTrialFit fit;
    ASSERT_EQ(fitter.fit(model, columns, &fit), 0);
    ASSERT_TRUE(fit.succeeded());
    double p = 0.0;
    dgUcmComponentTest(fit.coefficients[0], fit.standardErrors[0], 1.0, &p);
    ASSERT_GT(p, 0.05);  // noise: not significant in this draw
    UcmSelectionResult r;
    r.selectedInputs = 1;
    ASSERT_EQ(dgUcmTestRegressors(fitter, s, components, fit, c, &r), 0);
    EXPECT_EQ(c[0].selected, k.kept) << method;
    EXPECT_EQ(r.selectedInputs, k.kept ? 1 : 0);
    EXPECT_EQ(c[0].code, method == 4 ? kDgsReasonInsignificant : 0);
  }
}

}  // namespace
