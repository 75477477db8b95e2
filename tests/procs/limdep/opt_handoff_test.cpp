// The hand-off of a fit to the optimizer server of `qorcedar`, end to end through the host's
// server: a probit kernel in closed form on 40 rows against R's glm (estimates, log likelihood)
// and the inverse observed information, a bound and a linear restriction active at the
// solution with their multipliers (restricted fits by glm with an offset), a refused technique,
// non-convergence and an uncomputable start, and the failures of loading the bridge. The
// reference values come from opt_handoff_reference.R beside this file.
#include "procs/limdep/estimation/fit_handoff.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "host/optimizer/optimizer_server.h"
#include "ldv_test_support.h"
#include "procs/limdep/estimation/estimate_with_tests.h"
#include "runtime/missing.h"

namespace {

constexpr int kRows = 40;
constexpr int kY[kRows] = {1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1,
                           1, 1, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 1};
double x1(int i) { return std::sin(0.7 * i + 0.3); }
double x2(int i) { return std::cos(1.3 * i); }

// R: glm(y ~ x1 + x2, binomial(link = "probit")) and the observed-information errors.
constexpr double kEstimates[3] = {0.51528672802030639, 1.79284507492571388, -1.25386233021337001};
constexpr double kLogLik = -12.65937092902805;
constexpr double kStdErr[3] = {0.28880645799127685, 0.52380552281719173, 0.50825985107030536};
// COVEST=OP (inverse outer product of the rows' scores) and QML (the sandwich).
constexpr double kStdErrOp[3] = {0.31468128276512802, 0.81731378474739524, 0.85138414472855561};
constexpr double kStdErrQml[3] = {0.27871483761286697, 0.42698982600922941, 0.33205734350911437};
// x1 held at its upper bound 0.3, and the fit restricted by x1 + x2 = 0.2.
constexpr double kBounded[3] = {0.46433656270214912, 0.3, -0.76056642885206405};
constexpr double kBoundedLogLik = -19.297580985277147;
constexpr double kBoundMultiplier = 10.666886839354163;  // -df/db1 at the bounded fit
constexpr double kRestricted[3] = {0.54995857592569131, 1.62033699007043386, -1.42033699007043390};
constexpr double kRestrictedLogLik = -12.921467636377175;
constexpr double kRestrictMultiplier = -1.5516713678178751;  // df/db1 = df/db2

// TEST x1 = 0, x2 = 0: Wald, likelihood ratio and Lagrange multiplier (2 degrees of freedom).
constexpr double kWald = 12.042524768167276, kLr = 26.476989264714497, kLm = 20.212260821298305;
constexpr double kWaldP = 2.4266043539621709e-03, kLrP = 1.7807167033682386e-06,
                 kLmP = 4.0828491032076317e-05;

bool gUncomputable = false;
const void* gUserData = nullptr;
// Where the kernels read the parameters: the server's vector, or (like the procedure's own
// kernels) the parameters' slots, the fit's value vector.
const std::vector<double>* gSlots = nullptr;
const double* parametersOf(OptimizerServerBlock* server) {
  return gSlots != nullptr ? gSlots->data() : server->options->parameters;
}

// -sum log Phi(s eta) and its gradient over the rows.
double negLogLik(const double* b, double* g) {
  double f = 0.0;
  if (g != nullptr) g[0] = g[1] = g[2] = 0.0;
  for (int i = 0; i < kRows; ++i) {
    const double s = kY[i] == 1 ? 1.0 : -1.0;
    const double z = s * (b[0] + b[1] * x1(i) + b[2] * x2(i));
    const double cdf = 0.5 * std::erfc(-z / std::sqrt(2.0));
    f -= std::log(cdf);
    if (g != nullptr) {
      const double d = -s * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI) / cdf;
      g[0] += d;
      g[1] += d * x1(i);
      g[2] += d * x2(i);
    }
  }
  return gUncomputable ? 1.3407807929942596e154 : f;
}

int32_t objective(OptimizerServerBlock* server) {
  gUserData = server->options->userData;
  const double f = negLogLik(parametersOf(server), nullptr);
  server->results->value->objective = f;
  if (server->results->run->objectiveOut != nullptr) *server->results->run->objectiveOut = f;
  return 0;
}

int32_t gradient(OptimizerServerBlock* server) {
  gUserData = server->options->userData;
  double g[3];
  server->results->value->objective = negLogLik(parametersOf(server), g);
  if (double* out = server->results->value->gradient; out != nullptr)
    for (int k = 0; k < 3; ++k) out[k] = g[k];
  return 0;
}

int32_t outerProduct(OptimizerServerBlock* server) {
  double* m = server->results->matrix->packed;
  std::fill(m, m + 6, 0.0);
  const double* b = server->options->parameters;
  for (int i = 0; i < kRows; ++i) {
    const double s = kY[i] == 1 ? 1.0 : -1.0;
    const double z = s * (b[0] + b[1] * x1(i) + b[2] * x2(i));
    const double d = -s * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI) /
                     (0.5 * std::erfc(-z / std::sqrt(2.0)));
    const double gi[3] = {d, d * x1(i), d * x2(i)};
    for (int r = 0, at = 0; r < 3; ++r)
      for (int c = 0; c <= r; ++c) m[at++] += gi[r] * gi[c];
  }
  return 0;
}

// How the test host answers the loading of a bridge.
enum class Load { kServer, kRefused, kNoEntry, kEntryFails };
Load gLoad = Load::kServer;

int32_t failingEntry(void*, void**) { return 1; }

struct HandoffTest : ::testing::Test {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
  limdep::OptimizerSession session;
  std::vector<double> values = {0.0, 0.0, 0.0};
  limdep::OptimizerFitSetup setup;
  // NLOPTIONS FCONV=1e-15 GCONV=1e-15 ABSGCONV=1e-10: the fits stop close to R's.
  std::vector<ProcValue> tightSlots = std::vector<ProcValue>(kProcValueSlots);
  ProcStatement tight{};

  void SetUp() override {
    for (int16_t slot : {kOptOptionFConv, kOptOptionGConv, kOptOptionAbsGConv}) {
      tightSlots[size_t(slot)].present = 1;
      tightSlots[size_t(slot)].number = slot == kOptOptionAbsGConv ? 1e-10 : 1e-15;
    }
    tight.values = tightSlots.data();
    setup.optionList = &tight;
    gLoad = Load::kServer;
    gUncomputable = false;
    gSlots = nullptr;
    ProcHost& host = step.log.host;
    host.loadInterfaceBridge = [](ProcHost*, const char* name, int32_t major, int32_t,
                                  void** handle, int32_t) -> int32_t {
      *handle = nullptr;
      if (gLoad == Load::kRefused || std::string(name) != "qorcedar" || major != 3) return 1;
      *handle = &gLoad;
      return 0;
    };
    host.findBridgeEntry = [](ProcHost*, void*, void** entry) -> int32_t {
      *entry = gLoad == Load::kNoEntry      ? nullptr
               : gLoad == Load::kEntryFails ? reinterpret_cast<void*>(failingEntry)
                                            : host::hostServerBridgeEntry("qorcedar");
      return 0;
    };
    step.context.printEnabled = false;
    setup.values = &values;
    setup.names = {"Intercept", "x1", "x2"};
    setup.kernels = {objective, gradient, outerProduct};
  }
  void TearDown() override { limdep::ldvReleaseOptimizer(session); }

  void fit(limdep::OptimizerFitResult& result) {
    ASSERT_EQ(limdep::ldvLoadOptimizerBridge(step.context, session), 0);
    ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
    ASSERT_EQ(limdep::ldvRunFit(step.context, session, setup, result), 0);
    ASSERT_EQ(limdep::ldvReadCovariance(step.context, session, result), 0);
  }
};

TEST_F(HandoffTest, ABridgeThatCannotBeLoadedEndsCleanlyWithItsMessage) {
  for (Load load : {Load::kRefused, Load::kNoEntry, Load::kEntryFails}) {
    SCOPED_TRACE(static_cast<int>(load));
    gLoad = load;
    step.log.lines.clear();
    step.context.status = 0;
    EXPECT_EQ(limdep::ldvLoadOptimizerBridge(step.context, session), 1);
    EXPECT_FALSE(session.loaded);
    EXPECT_EQ(step.context.status, 4);
    ASSERT_FALSE(step.log.lines.empty());
    EXPECT_EQ(step.log.lines[0],
              "could not load qorcedar bridge: Your installation of QOR is likely not correct.");
    EXPECT_TRUE(step.log.logged(688, 2010));
    // Nothing is run through the empty block.
    EXPECT_EQ(limdep::ldvDefineFit(step.context, session, setup), 1);
    EXPECT_TRUE(step.log.logged(688, 3300));
  }
}

TEST_F(HandoffTest, ProbitFitAgreesWithGlmForEachTechnique) {
  // 0: the default quasi-Newton; 2, 3, 4: trust region, Newton-Raphson, ridged Newton.
  for (int32_t technique : {0, 2, 3, 4}) {
    SCOPED_TRACE(technique);
    values = {0.0, 0.0, 0.0};
    step.context.technique = technique;
    limdep::OptimizerFitResult result;
    fit(result);
    limdep::ldvReleaseOptimizer(session);
    EXPECT_EQ(gUserData, &step.context);
    EXPECT_EQ(result.techniqueCode, technique == 0 ? 10 : technique);
    EXPECT_EQ(result.convergenceStatus, 0);
    EXPECT_TRUE(result.runSucceeded);
    EXPECT_NEAR(result.logLikelihood, kLogLik, 1e-9);
    EXPECT_LT(result.maxAbsGradient, 1e-4);
    ASSERT_EQ(result.covariance.size(), 6u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(values[k], kEstimates[k], 1e-6 * std::fabs(kEstimates[k]));
      const double variance = result.covariance[size_t(k * (k + 1) / 2 + k)];
      EXPECT_NEAR(std::sqrt(variance), kStdErr[k], 1e-6 * kStdErr[k]);
    }
    EXPECT_TRUE(result.multipliers.empty());
  }
}

TEST_F(HandoffTest, CovarianceKindFollowsCovest) {
  const struct {
    int32_t method;
    const double* stdErr;
  } cases[] = {{1, kStdErrOp}, {2, kStdErrQml}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    values = {0.0, 0.0, 0.0};
    step.context.covarianceMethod = c.method;
    limdep::OptimizerFitResult result;
    fit(result);
    limdep::ldvReleaseOptimizer(session);
    ASSERT_EQ(result.covariance.size(), 6u);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(std::sqrt(result.covariance[size_t(k * (k + 1) / 2 + k)]), c.stdErr[k],
                  1e-6 * c.stdErr[k]);
  }
}

TEST_F(HandoffTest, ActiveBoundAndRestrictionGiveTheRestrictedFitsAndMultipliers) {
  // x1 <= 0.3.
  setup.lower = {-1.7976931348623157e308, -1.7976931348623157e308, -1.7976931348623157e308};
  setup.upper = {1.7976931348623157e308, 0.3, 1.7976931348623157e308};
  limdep::OptimizerFitResult result;
  fit(result);
  EXPECT_EQ(values[1], 0.3);
  for (int k : {0, 2}) EXPECT_NEAR(values[k], kBounded[k], 1e-6 * std::fabs(kBounded[k]));
  EXPECT_NEAR(result.logLikelihood, kBoundedLogLik, 1e-9);
  EXPECT_EQ(result.activeBoundCount, 1);
  EXPECT_LT(result.maxAbsGradient, 1e-5);  // of the projected gradient, not -df/db1
  ASSERT_EQ(result.multipliers.size(), 1u);
  EXPECT_NEAR(result.multipliers[0], kBoundMultiplier, 1e-5 * kBoundMultiplier);
  ASSERT_EQ(result.boundStatus.size(), 3u);
  EXPECT_EQ(result.boundStatus[0], -1);
  EXPECT_NE(result.boundStatus[1], -1);
  limdep::ldvReleaseOptimizer(session);

  // RESTRICT x1 + x2 = 0.2, as the statement's record over the active parameters.
  setup.lower.clear();
  setup.upper.clear();
  values = {0.0, 0.0, 0.0};
  limdep::RestrictName nx1{nullptr, "X1", kRtMissing, 1}, nx2{nullptr, "X2", kRtMissing, 1};
  limdep::RestrictName rhs{nullptr, "0.2", 0.2, 0};
  limdep::RestrictionRecord record;
  record.left = {{&nx1, nullptr, false}, {&nx2, nullptr, false}};
  record.right = {{&rhs, nullptr, false}};
  record.hasRight = true;
  limdep::RestrictionActivity activity;
  activity.active = {{&nx1, 1}, {&nx2, 2}};
  limdep::PreparedRestrictions prepared;
  prepared.equalities = {&record};
  limdep::ConstraintSources sources;
  sources.restrictions = &prepared;
  sources.activity = &activity;
  sources.activeParameterCount = 3;
  setup.constraints = &sources;
  fit(result);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(values[k], kRestricted[k], 1e-6 * std::fabs(kRestricted[k]));
  EXPECT_NEAR(values[1] + values[2], 0.2, 1e-10);
  EXPECT_NEAR(result.logLikelihood, kRestrictedLogLik, 1e-9);
  EXPECT_EQ(result.activeConstraintCount, 1);
  ASSERT_EQ(result.multipliers.size(), 1u);
  EXPECT_NEAR(result.multipliers[0], kRestrictMultiplier, 1e-5 * std::fabs(kRestrictMultiplier));
  ASSERT_EQ(result.constraintStatus.size(), 1u);
  EXPECT_NE(result.constraintStatus[0], -1);
  ASSERT_EQ(session.constraintKinds.size(), 1u);
  EXPECT_EQ(session.constraintKinds[0], 2);
}

void runTestStatement(HandoffTest& t) {
  limdep::RestrictName nx1{nullptr, "X1", kRtMissing, 1}, nx2{nullptr, "X2", kRtMissing, 1};
  limdep::TestRecord test;
  test.label = "x1 = 0, x2 = 0";
  test.kindBits = limdep::kTestWald | limdep::kTestLikelihoodRatio | limdep::kTestLagrange;
  test.equations.resize(2);
  test.equations[0].left = {{&nx1, nullptr, false}};
  test.equations[1].left = {{&nx2, nullptr, false}};
  limdep::RestrictionActivity activity;
  activity.active = {{&nx1, 1}, {&nx2, 2}};
  limdep::PreparedRestrictions prepared;
  limdep::ConstraintSources sources;
  sources.restrictions = &prepared;
  sources.activity = &activity;
  sources.activeParameterCount = 3;
  t.setup.constraints = &sources;
  limdep::EstimationRequest request;
  request.fit = t.setup;
  request.restrictions = &prepared;
  request.activity = &activity;
  request.tests = {&test};
  limdep::EstimationResult result;
  ASSERT_EQ(limdep::ldvLoadOptimizerBridge(t.step.context, t.session), 0);
  ASSERT_EQ(limdep::ldvEstimate(t.step.context, t.session, request, result), 0);
  for (int k = 0; k < 3; ++k)
    EXPECT_NEAR(t.values[k], kEstimates[k], 1e-6 * std::fabs(kEstimates[k]));
  ASSERT_EQ(result.tests.size(), 1u);
  EXPECT_FALSE(result.tests[0].failed);
  const limdep::TestStatistics& got = result.tests[0].statistics;
  const struct {
    const limdep::TestStatistic* got;
    double value, p;
  } cases[] = {
      {&got.wald, kWald, kWaldP}, {&got.likelihoodRatio, kLr, kLrP}, {&got.lagrange, kLm, kLmP}};
  for (const auto& c : cases) {
    EXPECT_NEAR(c.got->value, c.value, 1e-5 * c.value);
    EXPECT_NEAR(c.got->pValue, c.p, 1e-4 * c.p);
  }
}

TEST_F(HandoffTest, TestStatementRunsItsRestrictedFitAndGivesTheStatisticsOfR) {
  runTestStatement(*this);
}

// The procedure's kernels read the parameters' own slots: the restricted fit must move them (a
// copy left the kernels at the start and the restricted fit stuck there), and the main fit
// still starts from the start values and reaches R's fit.
TEST_F(HandoffTest, RestrictedFitRunsOnTheParameterSlotsTheKernelsRead) {
  gSlots = &values;
  runTestStatement(*this);
}

// The kernels' penalty at the solution is told when it exceeds a millionth of the log
// likelihood (-12.659 here: the threshold is about 1.27e-5): bit 0 a scale at its floor
// (2076), bit 1 the other kind (2077).
TEST_F(HandoffTest, AMaterialPenaltyAtTheSolutionIsTold) {
  int32_t flags = 0;
  double sum = 0.0;
  const struct {
    int32_t flags;
    double sum;
    bool scale, other;
  } cases[] = {{1, 1e-3, true, false}, {1, 1.2e-5, false, false}, {1, -1.3e-5, true, false},
               {2, 1e-3, false, true}, {3, 1.0, true, true},      {0, 1.0, false, false}};
  ASSERT_EQ(limdep::ldvLoadOptimizerBridge(step.context, session), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.sum));
    flags = c.flags;
    sum = c.sum;
    values = {0.0, 0.0, 0.0};
    step.log.lines.clear();
    limdep::PreparedRestrictions prepared;
    limdep::EstimationRequest request;
    request.fit = setup;
    request.restrictions = &prepared;
    request.penaltyFlags = &flags;
    request.penaltySum = &sum;
    limdep::EstimationResult result;
    ASSERT_EQ(limdep::ldvEstimate(step.context, session, request, result), 0);
    EXPECT_NEAR(result.fit.logLikelihood, kLogLik, 1e-8);
    EXPECT_EQ(step.log.logged(688, 2076), c.scale);
    EXPECT_EQ(step.log.logged(688, 2077), c.other);
  }
}

TEST_F(HandoffTest, PrintRecordNamesTheTablesByThePrintOptions) {
  ASSERT_EQ(limdep::ldvLoadOptimizerBridge(step.context, session), 0);
  ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
  const OptimizerPrintRecord& print = *session.block.print;
  EXPECT_EQ(std::string(print.procedureText, size_t(print.procedureTextLength)), "nuv");
  EXPECT_EQ(std::string(print.statementText, size_t(print.statementTextLength)), "drav");
  EXPECT_EQ(print.flags, 6u);
  EXPECT_EQ(print.tables->printOff, 1);  // NOPRINT
  EXPECT_EQ(print.tables->names[1], nullptr);
  step.context.printEnabled = true;
  step.context.optimizerDetailPrint = true;  // ITPRINT
  ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
  ASSERT_NE(print.tables->names[1], nullptr);
  EXPECT_STREQ(print.tables->names[1], "IterHist");
  EXPECT_STREQ(print.tables->names[12], "LinConDel");
  EXPECT_EQ(print.tables->printOff, 0);
}

TEST_F(HandoffTest, RefusedTechniqueNonConvergenceAndAnUncomputableStart) {
  ASSERT_EQ(limdep::ldvLoadOptimizerBridge(step.context, session), 0);
  // A technique the server does not build fails the set-up with its reason.
  step.context.technique = 6;
  EXPECT_EQ(limdep::ldvDefineFit(step.context, session, setup), 1);
  EXPECT_TRUE(step.log.logged(688, 3302));
  EXPECT_NE(step.log.lines.back().find("technique"), std::string::npos);

  // MAXITER=1 of NLOPTIONS: the limit is reported, the fit's last point is kept.
  step.context.technique = 3;
  std::vector<ProcValue> slots(kProcValueSlots);
  slots[kOptOptionMaxIter].present = 1;
  slots[kOptOptionMaxIter].number = 1;
  ProcStatement nloptions{};
  nloptions.values = slots.data();
  setup.optionList = &nloptions;
  limdep::OptimizerFitResult result;
  ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
  EXPECT_EQ(limdep::ldvRunFit(step.context, session, setup, result), 0);
  EXPECT_EQ(result.runStatus, -8);
  EXPECT_EQ(result.convergenceStatus, 2);
  EXPECT_EQ(result.iterationsDone, 1);
  EXPECT_TRUE(step.log.logged(688, 2063));
  EXPECT_NE(values[1], 0.0);
  EXPECT_GT(std::fabs(values[1] - kEstimates[1]), 1e-3);

  // MAXFUNC=3: a limit below the iteration limit is a failure to converge, not the limit.
  slots[kOptOptionMaxIter].present = 0;
  slots[kOptOptionMaxFunc].present = 1;
  slots[kOptOptionMaxFunc].number = 3;
  values = {0.0, 0.0, 0.0};
  ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
  EXPECT_EQ(limdep::ldvRunFit(step.context, session, setup, result), 0);
  EXPECT_EQ(result.runStatus, -8);
  EXPECT_EQ(result.convergenceStatus, 3);
  EXPECT_TRUE(step.log.logged(688, 2065));

  // An objective that cannot be computed at the start ends the estimation.
  setup.optionList = nullptr;
  values = {0.0, 0.0, 0.0};
  gUncomputable = true;
  ASSERT_EQ(limdep::ldvDefineFit(step.context, session, setup), 0);
  EXPECT_EQ(limdep::ldvRunFit(step.context, session, setup, result), 1);
  EXPECT_EQ(result.runStatus, -11);
  EXPECT_TRUE(step.log.logged(688, 2078));
}

}  // namespace
