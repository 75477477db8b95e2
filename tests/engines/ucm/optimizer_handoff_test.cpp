// The evaluation after a profiled search with the re-evaluating technique, on the local level
// model of the Nile series: a stand-in search that returns a fixed point with a stale objective,
// gradient and scale (as a search whose last evaluation was a line-search trial would) is
// followed by one evaluation at that point, checked against a scalar Kalman filter written
// here (the profile likelihood in closed form) and its central differences; without the
// technique, without profiling or when the model does not allow it nothing is evaluated again, and
// a failed evaluation ends the run with 1 and a missing objective. Also the iteration history a
// real search keeps when asked for, and the answer 31 of every evaluation whose filter pass ends
// with the diffuse start unresolved by the data. Also how a search's repeated requests are
// answered.
#include "engines/ucm/optimizer_handoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engines/ucm/further_pass.h"
#include "engines/ucm/param_transform.h"
#include "runtime/missing.h"
#include "tidemark/host/optimizer_abi.h"
#include "ucm_model_fixture.h"

namespace {

const std::string kLocalLevel = R"(<UCMSpec version="1" name="m"><Irregular/><Level/></UCMSpec>)";

// The profiled objective of the local level with the irregular as the scale and level variance
// ratio q, from the plain filter: the level is diffuse, so y_1 only starts it (a_2 = y_1,
// P_2 = 1 + q); then F_t = P_t + 1, v_t = y_t - a_t over t = 2..n, and with Q = sum v^2 / F
// over the n - 1 informative observations minus twice the profile log likelihood without its
// constants is sum log F_t + (n - 1) log Q; the scale estimate is Q / (n - 1).
struct Profile {
  double objective;  // half of it
  double scale;
};
Profile profile(const std::vector<double>& y, double q) {
  double a = y[0], P = 1.0 + q, logDet = 0.0, Q = 0.0;
  for (size_t t = 1; t < y.size(); ++t) {
    const double F = P + 1.0, v = y[t] - a, K = P / F;
    logDet += std::log(F);
    Q += v * v / F;
    a += K * v;
    P = P * (1.0 - K) + q;
  }
  const double df = double(y.size() - 1);
  return {0.5 * (logDet + df * std::log(Q)), Q / df};
}

// The stand-in search: it leaves the coordinate at the fixture's point with a stale objective,
// gradient and scale, and counts of its own.
double standInPoint = 0.0;
std::vector<double> standInGradient;
int32_t standInRun(OptimizerObject* optimizer) {
  OptimizerOptions& o = optimizer->options;
  o.coordinates[0] = standInPoint;
  standInGradient.assign(size_t(o.paramCount), 7.0);
  optimizer->result.gradient = standInGradient.data();
  optimizer->result.objective = 1e6;
  optimizer->counters.currentObjective = &optimizer->result.objective;
  optimizer->counters.iterations = 3.0;
  optimizer->counters.functionCalls = 5;
  optimizer->counters.gradientCalls = 5;
  static_cast<UcmStateSpace*>(o.context)->model.scaleValue = -1.0;
  return 0;
}

class UcmReevaluationTest : public ucmtest::OptimizerTest {
 protected:
  void SetUp() override {
    OptimizerTest::SetUp();
    if (HasFatalFailure()) return;
    realRun_ = optimizer_->methods->run;
    optimizer_->methods->run = standInRun;
    y_ = test_support::exampleSeries("nile.csv");
    spanOf(y_);
  }
  void TearDown() override {
    if (optimizer_ != nullptr) optimizer_->methods->run = realRun_;
    OptimizerTest::TearDown();
  }

  // The model built for estimation (retry 1: not profiled) with the given technique; the
  // stand-in's point is the coordinate of level variance ratio q.
  UcmStateSpace* build(int32_t retry, uint8_t technique, double q) {
    UcmDescription* d = describe(kLocalLevel);
    if (d == nullptr) return nullptr;
    d->ucm.estimation.technique = technique;
    description_ = d;
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmBuildStateSpace(span_, d->ucm, pool_, *s, retry), 0);
    const WorkModel& m = s->model;
    const int32_t level = m.paramCount - 1;  // the level's variance comes last
    standInPoint = ucmApplyToFree(m.paramTransforms[level], q);
    return s;
  }

  int32_t (*realRun_)(OptimizerObject*) = nullptr;
  UcmDescription* description_ = nullptr;
  std::vector<double> y_;
};

TEST_F(UcmReevaluationTest, AProfiledSearchIsEvaluatedOnceMoreAtItsEstimates) {
  constexpr double q = 0.3;
  UcmStateSpace* s = build(0, 2, q);
  ASSERT_NE(s, nullptr);
  WorkModel& m = s->model;
  ASSERT_EQ(m.scaleProfiled, 1);
  ASSERT_EQ(m.paramCount, 1);
  ASSERT_EQ(m.reevaluate, 1);
  UcmOptimizerRun run{};
  ASSERT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
  EXPECT_EQ(m.freeParams[0], standInPoint);

  const Profile at = profile(y_, q);
  EXPECT_NEAR(run.objective, at.objective, 1e-9 * std::fabs(at.objective));
  EXPECT_NEAR(m.scaleValue, at.scale, 1e-9 * at.scale);
  // The derivative with respect to the coordinate by central differences of the closed form.
  const ParamTransform& transform = m.paramTransforms[0];
  const double h = 1e-5;
  const double slope = (profile(y_, ucmApplyToModel(transform, standInPoint + h)).objective -
                        profile(y_, ucmApplyToModel(transform, standInPoint - h)).objective) /
                       (2 * h);
  ASSERT_NE(run.gradient, nullptr);
  EXPECT_GT(std::fabs(slope), 1.0);  // far from the optimum (ratio 0.097): a real slope
  EXPECT_NEAR(run.gradient[0], slope, 1e-5 * std::fabs(slope));
  EXPECT_EQ(run.functionCalls, 6);
  EXPECT_EQ(run.gradientCalls, 6);
  EXPECT_EQ(m.reevaluate, 1);  // set again for the next run
}

TEST_F(UcmReevaluationTest, OtherwiseTheSearchsOwnResultsStand) {
  struct Case {
    const char* what;
    int32_t retry;
    uint8_t technique;
    int32_t reevaluate;
  };
  const Case cases[] = {{"analytic gradient only", 0, 1, 1},
                        {"not profiled", 1, 2, 1},
                        {"the model does not allow it", 0, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UcmStateSpace* s = build(c.retry, c.technique, 0.3);
    ASSERT_NE(s, nullptr);
    s->model.reevaluate = c.reevaluate;
    UcmOptimizerRun run{};
    ASSERT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
    EXPECT_EQ(run.objective, 1e6);
    EXPECT_EQ(run.gradient[0], 7.0);
    EXPECT_EQ(run.functionCalls, 5);
    EXPECT_EQ(s->model.scaleValue, -1.0);
  }
}

TEST_F(UcmReevaluationTest, AFailedEvaluationEndsTheRunWithAMissingObjective) {
  UcmStateSpace* s = build(0, 2, 0.3);
  ASSERT_NE(s, nullptr);
  // A point that is not a number: the filter cannot run there.
  standInPoint = std::nan("");
  UcmOptimizerRun run{};
  EXPECT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 1);
  EXPECT_TRUE(rtIsMissing(run.objective));
  EXPECT_TRUE(rtIsMissing(optimizer_->result.objective));
  EXPECT_EQ(s->model.reevaluate, 0);  // not tried again
}

// The iteration history of a real search, when asked for: one record per accepted iteration in
// order, the log likelihood rising to the profile likelihood of the closed form at the estimate;
// without the request no record is kept.
TEST_F(UcmReevaluationTest, ARequestedHistoryRecordsEachIterationOfTheSearch) {
  optimizer_->methods->run = realRun_;
  for (const int32_t requested : {1, 0}) {
    SCOPED_TRACE(requested);
    UcmStateSpace* s = build(0, 1, 0.3);
    ASSERT_NE(s, nullptr);
    s->history.requested = requested;
    UcmOptimizerRun run{};
    ASSERT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
    const UcmIterationHistory& h = s->history;
    if (requested == 0) {
      EXPECT_EQ(h.count, 0);
      EXPECT_EQ(h.first, nullptr);
      continue;
    }
    ASSERT_GT(run.iterations, 1);
    EXPECT_EQ(h.count, run.iterations);
    int32_t expected = 1, calls = 0;
    double previous = -HUGE_VAL;
    const UcmIterationRecord* last = nullptr;
    for (const UcmIterationRecord* r = h.first; r != nullptr; r = r->next) {
      EXPECT_EQ(r->iteration, expected++);
      EXPECT_GT(r->logLikelihood, previous);
      EXPECT_NEAR(r->objectiveChange, r->logLikelihood - previous,
                  previous == -HUGE_VAL ? HUGE_VAL : 1e-9 * std::fabs(previous));
      EXPECT_GE(r->functionCalls, calls);
      calls = r->functionCalls;
      previous = r->logLikelihood;
      last = r;
    }
    ASSERT_EQ(last, h.last);
    const double qHat = ucmApplyToModel(s->model.paramTransforms[0], s->model.freeParams[0]);
    const Profile at = profile(y_, qHat);
    EXPECT_NEAR(last->logLikelihood, -at.objective, 1e-8 * std::fabs(at.objective));
  }
}

// Repeated requests of a search, from a scripted stand-in on the Nile's local level without the
// evaluation after the search (technique 1): gradient (G) and objective-only (O) requests at
// level variance ratios, then the search returns its last point. Whether a repeat is answered
// from the kept evaluations or by a new pass, every answer is the closed form's at its point,
// each request counts as a call, and after the run the model's state (its scale estimate, which
// the estimation reads from the last evaluation) belongs to the last point requested, also when
// that request was answered while the model held another point's state.
struct ScriptStep {
  char kind;  // 'G' gradient, 'O' objective only
  double q;
};
std::vector<ScriptStep> script;
std::vector<double> scriptCoordinates;  // the coordinate of each step's ratio
std::vector<double> scriptObjectives, scriptSlopes;
std::vector<double> scriptGradient;
int32_t scriptedRun(OptimizerObject* optimizer) {
  OptimizerOptions& o = optimizer->options;
  scriptGradient.assign(size_t(o.paramCount), 0.0);
  optimizer->result.gradient = scriptGradient.data();
  double value = 0.0;
  for (size_t i = 0; i < script.size(); ++i) {
    o.coordinates[0] = scriptCoordinates[i];
    optimizer->counters.currentObjective = &value;
    const bool gradient = script[i].kind == 'G';
    if ((gradient ? optimizer->callbacks.gradient(optimizer)
                  : optimizer->callbacks.objective(optimizer)) != 0)
      return -1;
    scriptObjectives.push_back(value);
    scriptSlopes.push_back(gradient ? scriptGradient[0] : std::nan(""));
  }
  optimizer->counters.currentObjective = &optimizer->result.objective;
  optimizer->result.objective = value;
  return 0;
}

TEST_F(UcmReevaluationTest, RepeatedRequestsAreAnsweredAsTheirOwnPassesWouldBe) {
  struct Case {
    const char* what;
    std::vector<ScriptStep> steps;
  };
  // 0.097 is about the estimate (the lowest objective of these ratios), 0.3 and 2 above it.
  const Case cases[] = {
      {"the last gradient point after objective passes elsewhere",
       {{'G', 0.3}, {'O', 2.0}, {'O', 0.5}, {'G', 0.3}}},
      {"the lowest point after trials above it", {{'G', 0.097}, {'G', 2.0}, {'G', 0.3}, {'G', 0.097}}},
      {"the lowest point after trials and an objective pass",
       {{'G', 0.097}, {'G', 2.0}, {'O', 0.3}, {'G', 0.097}}},
      {"the same point twice in a row", {{'G', 2.0}, {'G', 0.3}, {'G', 0.3}}},
      {"an objective-only point asked for its gradient", {{'G', 2.0}, {'O', 0.3}, {'G', 0.3}}},
      {"a repeat that is not the last request", {{'G', 0.097}, {'G', 2.0}, {'G', 0.097}, {'G', 0.5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UcmStateSpace* s = build(0, 1, 0.3);
    ASSERT_NE(s, nullptr);
    WorkModel& m = s->model;
    ASSERT_EQ(m.scaleProfiled, 1);
    ASSERT_EQ(m.paramCount, 1);
    const ParamTransform& transform = m.paramTransforms[0];
    script = c.steps;
    scriptCoordinates.clear();
    scriptObjectives.clear();
    scriptSlopes.clear();
    for (const ScriptStep& step : script)
      scriptCoordinates.push_back(ucmApplyToFree(transform, step.q));
    optimizer_->methods->run = scriptedRun;
    UcmOptimizerRun run{};
    ASSERT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
    ASSERT_EQ(scriptObjectives.size(), script.size());
    for (size_t i = 0; i < script.size(); ++i) {
      SCOPED_TRACE(i);
      const double x = scriptCoordinates[i];
      const Profile at = profile(y_, script[i].q);
      EXPECT_NEAR(scriptObjectives[i], at.objective, 1e-9 * std::fabs(at.objective));
      if (script[i].kind != 'G') continue;
      const double h = 1e-5;
      const double slope = (profile(y_, ucmApplyToModel(transform, x + h)).objective -
                            profile(y_, ucmApplyToModel(transform, x - h)).objective) /
                           (2 * h);
      EXPECT_NEAR(scriptSlopes[i], slope, 1e-5 * std::fabs(slope) + 1e-7);
    }
    EXPECT_EQ(run.functionCalls, int32_t(script.size()));
    int32_t gradients = 0;
    for (const ScriptStep& step : script) gradients += step.kind == 'G';
    EXPECT_EQ(run.gradientCalls, gradients);
    // The coordinates are the search's last point, and so is the model's state.
    EXPECT_EQ(m.freeParams[0], scriptCoordinates.back());
    const Profile last = profile(y_, script.back().q);
    EXPECT_NEAR(m.scaleValue, last.scale, 1e-9 * last.scale);
  }
}

// An evaluation whose filter pass ends with part of the diffuse start unresolved is refused with
// 31 and a missing objective when the objective leaves the diffuse part of the sample out (no
// dependent-lag likelihood). The models, and why their diffuse parts stay unresolved (each
// observation adds at most one to the rank of the diffuse cross products S, and only through
// the combination of the diffuse effects it loads on):
// - a trend and a 12-season on 10 observations: 2 + 11 = 13 diffuse effects, rank of S at most
//   10 < 13;
// - a level and a 4-season on 24 points where every first season is missing: the observations
//   load on level + season 2, 3 or 4 only (season 1 is minus their sum), so S has rank 3 of 4
//   diffuse effects, with 18 observations left for a positive profiled scale.
// The same models on complete data of 40 points resolve (rank 13 after 13 observations, 4 after
// 4) and are evaluated as before.
const std::string kTrendSeason12 = R"(<UCMSpec version="1" name="m"><Irregular/><Level/><Slope/>
    <Season length="12"/></UCMSpec>)";
const std::string kLevelSeason4 = R"(<UCMSpec version="1" name="m"><Irregular/><Level/>
    <Season length="4"/></UCMSpec>)";

std::vector<double> seasonal(int32_t n, int32_t period, bool dropFirstSeason) {
  std::vector<double> y(size_t(n), 0.0);
  for (int32_t t = 0; t < n; ++t) {
    y[size_t(t)] = 20.0 + 0.3 * t + 2.0 * std::sin(1.7 * t) + (t % period) * 1.5 - 0.1 * (t % 5);
    if (dropFirstSeason && t % period == 0) y[size_t(t)] = kRtMissing;
  }
  return y;
}

// The stand-in search calls the installed callbacks once each at the start coordinates.
struct ProbeAnswers {
  int32_t objective = -1, gradient = -1;
  double objectiveValue = 0.0, gradientValue = 0.0;
};
ProbeAnswers probeAnswers;
std::vector<double> probeGradient;
int32_t probeRun(OptimizerObject* optimizer) {
  probeGradient.assign(size_t(optimizer->options.paramCount), 0.0);
  optimizer->result.gradient = probeGradient.data();
  double value = 0.0;
  optimizer->counters.currentObjective = &value;
  probeAnswers.objective = optimizer->callbacks.objective(optimizer);
  probeAnswers.objectiveValue = value;
  if (optimizer->callbacks.gradient != nullptr) {
    value = 0.0;
    probeAnswers.gradient = optimizer->callbacks.gradient(optimizer);
    probeAnswers.gradientValue = value;
  }
  optimizer->counters.currentObjective = &optimizer->result.objective;
  optimizer->result.objective = 1e6;
  return 0;
}

class UcmUnresolvedDiffuseTest : public UcmReevaluationTest {
 protected:
  void SetUp() override {
    UcmReevaluationTest::SetUp();
    optimizer_->methods->run = probeRun;
  }
  UcmStateSpace* buildOver(const std::string& xml, const std::vector<double>& y, int32_t retry) {
    UcmDescription* d = describe(xml);
    if (d == nullptr) return nullptr;
    d->ucm.estimation.technique = 2;
    description_ = d;
    UcmStateSpace* s = newStateSpace();
    EXPECT_EQ(ucmBuildStateSpace(spanOf(y), d->ucm, pool_, *s, retry), 0);
    return s;
  }
};

TEST_F(UcmUnresolvedDiffuseTest, EveryEvaluationAnswers31AndAMissingObjective) {
  struct Case {
    const char* what;
    const std::string* xml;
    std::vector<double> y;
    int32_t retry;  // 1: the scale not profiled
  };
  const Case cases[] = {
      {"trend and 12-season on 10 points", &kTrendSeason12, seasonal(10, 12, false), 1},
      {"level and 4-season without season 1, profiled", &kLevelSeason4, seasonal(24, 4, true), 0},
      {"level and 4-season without season 1", &kLevelSeason4, seasonal(24, 4, true), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UcmStateSpace* s = buildOver(*c.xml, c.y, c.retry);
    ASSERT_NE(s, nullptr);
    WorkModel& m = s->model;
    ASSERT_EQ(m.depLagProfile, 0);
    ASSERT_GT(m.paramCount, 0);
    ASSERT_EQ(m.scaleProfiled, c.retry == 0 ? 1 : 0);
    probeAnswers = ProbeAnswers{};
    m.reevaluate = 1;
    UcmOptimizerRun run{};
    const int32_t status =
        ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run);
    EXPECT_EQ(probeAnswers.objective, 31);
    EXPECT_TRUE(rtIsMissing(probeAnswers.objectiveValue));
    EXPECT_EQ(probeAnswers.gradient, 31);
    EXPECT_TRUE(rtIsMissing(probeAnswers.gradientValue));
    if (m.scaleProfiled) {
      // The evaluation at the estimates after a profiled search: the run ends with 31.
      EXPECT_EQ(status, 31);
      EXPECT_TRUE(rtIsMissing(run.objective));
      EXPECT_TRUE(rtIsMissing(optimizer_->result.objective));
    } else {
      EXPECT_EQ(status, 0);
    }
    // The further pass's evaluation: with a gradient slot as the gradient callback; without
    // one the objective alone, which is not refused.
    std::vector<double> x(m.freeParams, m.freeParams + m.paramCount), g(x.size());
    double f = 0.0;
    EXPECT_EQ(ucmOptEvaluate(s, x.data(), &f, g.data()), 31);
    EXPECT_TRUE(rtIsMissing(f));
    EXPECT_EQ(ucmOptEvaluate(s, x.data(), &f, nullptr), 0);
    EXPECT_FALSE(rtIsMissing(f));
  }
}

TEST_F(UcmUnresolvedDiffuseTest, AResolvedPartOrTheDependentLagLikelihoodIsEvaluatedAsBefore) {
  struct Case {
    const char* what;
    const std::string* xml;
    std::vector<double> y;
    int32_t depLagLikelihood;
  };
  const Case cases[] = {
      {"trend and 12-season on 40 points", &kTrendSeason12, seasonal(40, 12, false), 0},
      {"level and 4-season on 40 complete points", &kLevelSeason4, seasonal(40, 4, false), 0},
      {"trend and 12-season on 10 points, dependent-lag likelihood", &kTrendSeason12,
       seasonal(10, 12, false), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UcmStateSpace* s = buildOver(*c.xml, c.y, 1);
    ASSERT_NE(s, nullptr);
    WorkModel& m = s->model;
    m.depLagProfile = c.depLagLikelihood;
    probeAnswers = ProbeAnswers{};
    UcmOptimizerRun run{};
    EXPECT_EQ(ucmRunOptimizer(*s, description_->ucm, optimizer_, nullptr, 0, pool_, &run), 0);
    EXPECT_EQ(probeAnswers.objective, 0);
    EXPECT_TRUE(std::isfinite(probeAnswers.objectiveValue));
    EXPECT_EQ(probeAnswers.gradient, 0);
    EXPECT_NEAR(probeAnswers.gradientValue, probeAnswers.objectiveValue,
                1e-9 * std::fabs(probeAnswers.objectiveValue));
    std::vector<double> x(m.freeParams, m.freeParams + m.paramCount), g(x.size());
    double f = 0.0;
    EXPECT_EQ(ucmOptEvaluate(s, x.data(), &f, g.data()), 0);
    EXPECT_NEAR(f, probeAnswers.objectiveValue, 1e-9 * std::fabs(f));
  }
}

}  // namespace
