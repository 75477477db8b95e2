// The optimizer server of `qorcedar` through its binary interface, as a procedure drives it:
// kernels that read the block, the techniques on a probit likelihood against R's glm, the
// covariance kinds against the closed-form Hessian and outer product, bounds and a linear
// constraint active at the solution with their multipliers, refusals, limits, and loading
// through the procedure host (ProcHost words 85 and 81).
#include "host/optimizer/optimizer_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "host/output/output_system.h"
#include "host/procedure/proc_host.h"
#include "qorcedar_problems.h"
#include "runtime/missing.h"
#include "tidemark/host/qorcedar_abi.h"

namespace {

using namespace qorcedar_test;
using host::optserver::IterationRecord;

constexpr double kHuge = 1.3407807929942596e154;

// The kernels a procedure gives the server: the probit likelihood of qorcedar_problems.h,
// read from and written to the records the block points at.
bool gBrokenStart = false;
// When set, the likelihood cannot be computed (the kernels give the huge value) at an intercept
// above R's estimate: a search's trials across that wall near the optimum fail, and the search
// keeps a point it evaluated before its last trial.
bool gWall = false;

double walled(const double* p, double f) { return gWall && p[0] > kProbitIntercept ? kHuge : f; }

// Every kernel call of a test, in order: which kernel and the point it read.
struct KernelCall {
  char kernel;  // 'f' objective, 'g' gradient, 'h' the Hessian slot
  double at[2];
};
std::vector<KernelCall> gCalls;

void note(char kernel, const double* p) { gCalls.push_back({kernel, {p[0], p[1]}}); }

int32_t objectiveKernel(OptimizerServerBlock* server) {
  const double* p = server->options->parameters;
  note('f', p);
  const double f = gBrokenStart ? kHuge : walled(p, probitNegLogLik(p, nullptr));
  server->results->value->objective = f;
  *server->results->run->objectiveOut = f;
  return 0;
}

int32_t gradientKernel(OptimizerServerBlock* server) {
  const double* p = server->options->parameters;
  note('g', p);
  double g[2];
  const double f = gBrokenStart ? kHuge : walled(p, probitNegLogLik(p, g));
  if (double* out = server->results->value->gradient; out != nullptr) {
    out[0] = g[0];
    out[1] = g[1];
  }
  server->results->value->objective = f;
  return 0;
}

// Σ gᵢ gᵢᵀ of the observations' gradients, packed.
void outerProduct(const double* p, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  for (int i = 0; i < kProbitRows; ++i) {
    const double x = probitX(i), s = kProbitY[i] == 1 ? 1.0 : -1.0;
    const double z = s * (p[0] + p[1] * x);
    const double lambda =
        std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI) / (0.5 * std::erfc(-z / std::sqrt(2.0)));
    const double g0 = -s * lambda, g1 = g0 * x;
    out[0] += g0 * g0;
    out[1] += g1 * g0;
    out[2] += g1 * g1;
  }
}

int32_t hessianKernel(OptimizerServerBlock* server) {
  note('h', server->options->parameters);
  outerProduct(server->options->parameters, server->results->matrix->packed);
  return 0;
}

// The observed information of the probit likelihood in closed form: with z = s (a + b x) and
// λ = φ(z)/Φ(z), the second derivative of −log Φ(z) in z is λ (λ + z).
void observedHessian(const double* p, double out[3]) {
  out[0] = out[1] = out[2] = 0.0;
  for (int i = 0; i < kProbitRows; ++i) {
    const double x = probitX(i), s = kProbitY[i] == 1 ? 1.0 : -1.0;
    const double z = s * (p[0] + p[1] * x);
    const double lambda =
        std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI) / (0.5 * std::erfc(-z / std::sqrt(2.0)));
    const double w = lambda * (lambda + z);
    out[0] += w;
    out[1] += w * x;
    out[2] += w * x * x;
  }
}

void invert2(const double m[3], double out[3]) {
  const double det = m[0] * m[2] - m[1] * m[1];
  out[0] = m[2] / det;
  out[1] = -m[1] / det;
  out[2] = m[0] / det;
}

// The symmetric 2 by 2 product a b a (packed).
void sandwich2(const double a[3], const double b[3], double out[3]) {
  const double A[2][2] = {{a[0], a[1]}, {a[1], a[2]}}, B[2][2] = {{b[0], b[1]}, {b[1], b[2]}};
  double ab[2][2] = {}, r[2][2] = {};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) ab[i][j] += A[i][k] * B[k][j];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k) r[i][j] += ab[i][k] * A[k][j];
  out[0] = r[0][0];
  out[1] = r[1][0];
  out[2] = r[1][1];
}

class QorcedarServer : public ::testing::Test {
 protected:
  void SetUp() override {
    gBrokenStart = false;
    gCalls.clear();
    gWall = false;
    auto entry = reinterpret_cast<OptimizerBridgeEntry>(host::hostServerBridgeEntry("qorcedar"));
    ASSERT_NE(entry, nullptr);
    std::memset(&block_, 0, sizeof block_);
    void* out = nullptr;
    ASSERT_EQ(entry(&block_, &out), 0);
    ASSERT_NE(block_.ops, nullptr);
    ASSERT_NE(block_.kernels, nullptr);
    ASSERT_NE(block_.options, nullptr);
    ASSERT_NE(block_.results, nullptr);
    ASSERT_NE(block_.print, nullptr);
  }
  void TearDown() override {
    if (block_.ops != nullptr) block_.ops->serverRelease(&block_);
  }

  // What the procedure's set-up does: reset, kernels, options, define.
  int32_t define(int32_t technique, bool bounded = false, bool constrained = false) {
    block_.ops->serverReset(&block_);
    OptimizerKernelTable& k = *block_.kernels;
    k.objective = objectiveKernel;
    k.gradient = gradientKernel;
    k.hessian = hessianKernel;
    OptimizerOptionsRecord& o = *block_.options;
    o.problemKind = 5;
    o.kernelKind = 5;
    o.technique = technique;
    o.parameterCount = 2;
    o.parameters = x_;
    o.maxIterations = 200;
    o.maxFunctionCalls = 5000;
    o.relFunctionTolerance = 1.053671212772351e-9;
    o.relGradientTolerance = 1e-8;
    o.absGradientTolerance = 1e-8;
    o.analyticGradient = o.hessianKernel = 1;
    x_[0] = x_[1] = 0.0;
    if (bounded) {
      o.hasBounds = 1;
      o.lower = lower_;
      o.upper = upper_;
    }
    if (constrained) {
      // a + b = 0.6
      k.constraintRow = [](OptimizerServerBlock*, int32_t index, double* row, double* rhs) {
        if (index != 0) return int32_t{1};
        row[0] = row[1] = 1.0;
        *rhs = 0.6;
        return int32_t{0};
      };
      o.hasLinearConstraints = 1;
      o.constraintCount = 1;
      o.equalityCount = 1;
    }
    return block_.ops->serverDefineProblem(&block_, &o, nullptr, block_.print);
  }
  int32_t request(int32_t code) {
    block_.results->requestCode = code;
    return block_.ops->serverCompute(&block_);
  }
  const double* matrix() const { return block_.results->matrix->packed; }

  OptimizerServerBlock block_{};
  double x_[2] = {0.0, 0.0};
  double lower_[2] = {-1.7976931348623157e308, -1.7976931348623157e308};
  double upper_[2] = {1.7976931348623157e308, 0.5};
};

TEST_F(QorcedarServer, EveryTechniqueFitsTheProbitOfR) {
  for (int32_t technique : {1, 2, 3, 4, 8, 9, 10, 13, 14}) {
    SCOPED_TRACE(host::optserver::techniqueName(technique));
    ASSERT_EQ(define(technique), 0);
    // Stop on the absolute gradient (1e-8), not on the relative criteria.
    block_.options->relFunctionTolerance = 1e-15;
    block_.options->relGradientTolerance = 1e-15;
    const int32_t status = block_.ops->serverRun(&block_);
    if (technique == 1) {  // NONE: the start is kept
      EXPECT_EQ(status, 0);
      EXPECT_EQ(x_[0], 0.0);
      EXPECT_NEAR(block_.results->value->objective, 30.0 * std::log(2.0), 1e-12);
      continue;
    }
    EXPECT_GE(status, 0);
    const double tolerance = technique == 14 ? 1e-4 : 1e-6;
    EXPECT_NEAR(x_[0], kProbitIntercept, tolerance);
    EXPECT_NEAR(x_[1], kProbitSlope, tolerance);
    EXPECT_NEAR(-block_.results->value->objective, kProbitLogLik, 1e-8);
    const double iterations = block_.results->run->iterations;
    EXPECT_GT(iterations, 0.0);
    EXPECT_LE(iterations, block_.results->limits->iterationLimit);
    const auto* history = host::serverHistory(&block_);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(static_cast<double>(history->size()), iterations);
    // The same rows through the operation table, falling to R's optimum.
    int32_t count = 0;
    const OptimizerIterationRow* rows = block_.ops->serverHistory(&block_, &count);
    ASSERT_EQ(count, static_cast<int32_t>(iterations));
    ASSERT_NE(rows, nullptr);
    EXPECT_NEAR(rows[count - 1].objective, -kProbitLogLik, 1e-8);
    for (int32_t i = 1; i < count; ++i) EXPECT_LE(rows[i].objective, rows[i - 1].objective);
    EXPECT_EQ(block_.results->activeSet->activeBoundCount, 0);
  }
}

// After a run the kernels are at the estimates, and the objective and gradient of the result
// block are theirs there, bit for bit, and those of the search's last accepted iterate. Where
// the search's own last evaluation was the gradient at the estimates (a quasi-Newton search
// ends with its Newton step), it is not evaluated again; where the search's last evaluation
// was elsewhere (a trial it rejected), the kernels are called at the estimates. Each technique
// with and without an active bound, and with a wall across the optimum, where the likelihood
// cannot be computed, so that trials near the optimum fail.
TEST_F(QorcedarServer, TheKernelsAreLeftAtTheEstimatesWithTheirValuesThere) {
  for (int variant = 0; variant < 3; ++variant)
    for (int32_t technique : {1, 2, 3, 4, 8, 9, 10, 13, 14}) {
      const bool bounded = variant == 1;
      const char* kind = bounded ? ", bounded" : variant == 2 ? ", walled" : "";
      SCOPED_TRACE(std::string(host::optserver::techniqueName(technique)) + kind);
      ASSERT_EQ(define(technique, bounded), 0);
      gWall = variant == 2;
      // The objective of each iteration the search accepts, as the server tells it.
      static std::vector<double> told;
      told.clear();
      block_.kernels->progressB = [](OptimizerServerBlock*, double, double objective) {
        told.push_back(objective);
        return int32_t{0};
      };
      gCalls.clear();
      // Against the wall a search may end without meeting a criterion: its point is still the
      // lowest it found, and the kernels are left there.
      const int32_t status = block_.ops->serverRun(&block_);
      EXPECT_TRUE(status >= 0 || variant == 2) << status;
      ASSERT_GE(gCalls.size(), 1u);
      const KernelCall& last = gCalls.back();
      EXPECT_EQ(last.kernel, 'g');
      EXPECT_EQ(std::memcmp(last.at, x_, sizeof x_), 0);
      double g[2];
      const double f = walled(x_, probitNegLogLik(x_, g));
      EXPECT_EQ(block_.results->value->objective, f);
      // The point handed back is the search's last accepted iterate.
      if (technique != 1) {
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(f, told.back());
      }
      ASSERT_NE(block_.results->value->gradient, nullptr);
      EXPECT_EQ(block_.results->value->gradient[0], g[0]);
      EXPECT_EQ(block_.results->value->gradient[1], g[1]);
      // The last two calls are not the same gradient evaluation twice (the search's last
      // evaluation, then the run's own at the same point).
      const size_t n = gCalls.size();
      const bool repeated = n >= 2 && gCalls[n - 2].kernel == 'g' &&
                            std::memcmp(gCalls[n - 2].at, last.at, sizeof last.at) == 0;
      EXPECT_FALSE(repeated);
    }
}

TEST_F(QorcedarServer, CovarianceKindsAgreeWithTheClosedForms) {
  ASSERT_EQ(define(3), 0);
  ASSERT_GE(block_.ops->serverRun(&block_), 0);
  double h[3], op[3], hInv[3], opInv[3], qml[3];
  observedHessian(x_, h);
  outerProduct(x_, op);
  invert2(h, hInv);
  invert2(op, opInv);
  sandwich2(hInv, op, qml);
  const struct {
    uint32_t kind;
    const double* want;
  } kinds[] = {{kOptCovarianceHessian, hInv},
               {kOptCovarianceOuterProduct, opInv},
               {kOptCovarianceSandwich, qml}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    block_.results->estimates->covarianceKind = k.kind;
    block_.results->step->differenceStep = 1e-6;
    ASSERT_EQ(request(kOptRequestCovariance), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(matrix()[i], k.want[i], 1e-6 * std::fabs(k.want[2]));
  }
  // The Hessian itself, and the correlation of the Hessian kind.
  ASSERT_EQ(request(kOptRequestHessian), 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(matrix()[i], h[i], 1e-5 * h[2]);
  block_.results->estimates->covarianceKind = kOptCovarianceHessian;
  ASSERT_EQ(request(kOptRequestCorrelation), 0);
  EXPECT_NEAR(matrix()[0], 1.0, 1e-12);
  EXPECT_NEAR(matrix()[1], hInv[1] / std::sqrt(hInv[0] * hInv[2]), 1e-6);
  // Unknown request and kind are refused with a reason.
  EXPECT_NE(request(kOptRequestPrintMatrix), 0);
  EXPECT_STRNE(block_.ops->serverMessage(&block_), "");
}

TEST_F(QorcedarServer, ABoundActiveAtTheSolutionGivesItsMultiplier) {
  for (int32_t technique : {10, 3, 4, 2, 8, 9, 13}) {
    SCOPED_TRACE(technique);
    ASSERT_EQ(define(technique, true), 0);
    EXPECT_GE(block_.ops->serverRun(&block_), 0);
    EXPECT_NEAR(x_[0], kProbitBoundIntercept, 1e-6);
    EXPECT_EQ(x_[1], 0.5);
    EXPECT_NEAR(-block_.results->value->objective, kProbitBoundLogLik, 1e-9);
    const OptimizerActiveSetRecord& a = *block_.results->activeSet;
    ASSERT_EQ(a.activeBoundCount, 1);
    EXPECT_EQ(a.activeConstraintCount, 0);
    // ∇f = λ (−e_b) for the upper bound, so λ = −∂f/∂b at R's restricted fit.
    const double at[2] = {kProbitBoundIntercept, 0.5};
    double g[2];
    probitNegLogLik(at, g);
    EXPECT_GT(-g[1], 0.0);
    EXPECT_NEAR(a.multipliers[0], -g[1], 1e-5);
    EXPECT_NEAR(std::fabs(a.projectedGradient[0]), 0.0, 1e-5);
    ASSERT_EQ(request(kOptRequestBoundStatus), 0);
    ASSERT_EQ(block_.results->run->statusLength, 2);
    EXPECT_EQ(block_.results->run->statusVector[0], -1);
    EXPECT_EQ(block_.results->run->statusVector[1], 0);
    ASSERT_EQ(request(kOptRequestParameterStatus), 0);
    EXPECT_EQ(block_.results->run->statusVector[1], 2);  // at its upper side
    // The covariance of the fit with the slope held: 1 / h_aa for the intercept, nothing for
    // the slope.
    double h[3];
    observedHessian(at, h);
    block_.results->estimates->covarianceKind = kOptCovarianceHessian;
    ASSERT_EQ(request(kOptRequestCovariance), 0);
    EXPECT_NEAR(matrix()[0], 1.0 / h[0], 1e-6);
    EXPECT_NEAR(matrix()[1], 0.0, 1e-12);
    EXPECT_NEAR(matrix()[2], 0.0, 1e-12);
  }
}

TEST_F(QorcedarServer, ALinearEqualityGivesTheRestrictedFit) {
  for (int32_t technique : {10, 3, 4, 2}) {
    SCOPED_TRACE(technique);
    ASSERT_EQ(define(technique, false, true), 0);
    block_.options->relFunctionTolerance = 1e-15;  // stop on the reduced gradient
    block_.options->relGradientTolerance = 1e-15;
    EXPECT_GE(block_.ops->serverRun(&block_), 0);
    // R glm of y on x - 1 with offset 0.6 (qorcedar_probit_reference.R): b = 0.57193570058783727.
    EXPECT_NEAR(x_[1], 0.57193570058783727, 1e-6);
    EXPECT_NEAR(x_[0] + x_[1], 0.6, 1e-10);
    EXPECT_NEAR(-block_.results->value->objective, -17.720003651210931, 1e-9);
    const OptimizerActiveSetRecord& a = *block_.results->activeSet;
    ASSERT_EQ(a.activeConstraintCount, 1);
    // ∇f = λ (1, 1): both partial derivatives equal λ at the restricted fit.
    const double at[2] = {0.6 - 0.57193570058783727, 0.57193570058783727};
    double g[2];
    probitNegLogLik(at, g);
    EXPECT_NEAR(g[0], g[1], 1e-5);
    EXPECT_NEAR(a.multipliers[0], g[0], 1e-5);
    ASSERT_EQ(request(kOptRequestConstraintStatus), 0);
    ASSERT_EQ(block_.results->run->statusLength, 1);
    EXPECT_EQ(block_.results->run->statusVector[0], 0);
    // The covariance of the restricted fit: in the one-parameter model 0.6 + b (x - 1) the
    // variance of b is 1 / I_b with I_b = h_aa - 2 h_ab + h_bb, and a = 0.6 - b.
    double h[3];
    observedHessian(at, h);
    const double var = 1.0 / (h[0] - 2.0 * h[1] + h[2]);
    block_.results->estimates->covarianceKind = kOptCovarianceHessian;
    ASSERT_EQ(request(kOptRequestCovariance), 0);
    EXPECT_NEAR(matrix()[0], var, 1e-6 * var);
    EXPECT_NEAR(matrix()[1], -var, 1e-6 * var);
    EXPECT_NEAR(matrix()[2], var, 1e-6 * var);
  }
}

// Output operations walk the class records of the object, as any caller of the protocol does.
int32_t dispatch(void* object, int32_t operation, std::vector<OutputAttrRecord>& records) {
  for (const OutputClassRecord* cls = static_cast<OutputObject*>(object)->cls; cls != nullptr;
       cls = cls->parent)
    for (const OutputBucketEntry* e = cls->buckets[operation & cls->mask]; e != nullptr;
         e = e->next)
      if (e->operation == operation)
        return e->descriptor->handler(object, e->data, 0, static_cast<int64_t>(records.size()),
                                      records.data());
  return kOutputNoSuchOperation;
}

// A host output system with a manager on it, whose finished tables are kept.
struct ListingManager {
  std::vector<host::ReportTable> tables;
  std::unique_ptr<host::OutputSystem> system;
  std::unique_ptr<host::OutputSystem::Scope> scope;
  void* manager = nullptr;
  ListingManager() {
    host::OutputSinks sinks;
    sinks.table = [this](host::ReportTable t) { tables.push_back(std::move(t)); };
    system = std::make_unique<host::OutputSystem>(std::move(sinks));
    scope = std::make_unique<host::OutputSystem::Scope>(system.get());
    using Init = int32_t (*)(void**, void*);
    void* root = nullptr;
    reinterpret_cast<Init>(system->hostVector()->groups[kSvcGroupOutputInit][kSvcSlotOutputInit])(
        &root, system->stepContext());
    OutputAttrRecord kind{};
    kind.key = kKeyObjectKind;
    kind.type = kOutCountedText;
    kind.length = 7;
    kind.text = "manager";
    OutputAttrRecord created{};
    created.key = kKeyNewObject;
    created.type = kOutHandle;
    std::vector<OutputAttrRecord> create = {kind, created};
    if (root != nullptr && dispatch(root, kOpCreate, create) == 0)
      manager = create[1].value.pointer;
  }
};

// With an output manager in its print record and the tables named, a run lists its settings
// and one history row per iteration; the history ends at R's optimum. A print switch of 1, an
// unnamed table or no manager print nothing.
TEST_F(QorcedarServer, NamedTablesGoToThePrintRecordsManager) {
  ListingManager listing;
  std::vector<host::ReportTable>& tables = listing.tables;
  void* manager = listing.manager;
  ASSERT_NE(manager, nullptr);

  const auto run = [&](bool withManager, int32_t printOff, bool named) {
    tables.clear();
    EXPECT_EQ(define(3), 0);
    block_.options->maxIterations = 50;
    OptimizerTableNames& names = *block_.print->tables;
    block_.print->outputManager = withManager ? manager : nullptr;
    names.printOff = printOff;
    names.historyOff = 0;
    std::fill(std::begin(names.names), std::end(names.names), nullptr);
    if (named) {
      names.names[0] = "InputOptions";
      names.names[1] = "IterHist";
    }
    EXPECT_GE(block_.ops->serverRun(&block_), 0);
  };
  run(true, 0, true);
  ASSERT_EQ(tables.size(), 2u);
  const host::ReportTable& settings = tables[0];
  EXPECT_EQ(settings.name, "InputOptions");
  const auto setting = [&](const std::string& option) {
    for (const auto& row : settings.rows)
      if (row.size() == 2 && row[0] == option) return row[1];
    return std::string("(absent)");
  };
  EXPECT_EQ(setting("Parameters"), "2");
  EXPECT_EQ(setting("Maximum iterations (MAXITER)"), "50");
  EXPECT_EQ(setting("Maximum function calls (MAXFUNC)"), "5000");
  EXPECT_EQ(setting("Absolute gradient criterion (ABSGCONV)"), "1e-08");
  const host::ReportTable& history = tables[1];
  EXPECT_EQ(history.name, "IterHist");
  ASSERT_EQ(static_cast<double>(history.rows.size()), block_.results->run->iterations);
  ASSERT_FALSE(history.rows.empty());
  for (size_t i = 0; i < history.rows.size(); ++i)
    EXPECT_EQ(history.rows[i][0], std::to_string(i + 1));
  EXPECT_NEAR(std::stod(history.rows.back()[2]), -kProbitLogLik, 1e-7);

  run(true, 1, true);
  EXPECT_TRUE(tables.empty());
  run(true, 0, false);
  EXPECT_TRUE(tables.empty());
  run(false, 0, true);
  EXPECT_TRUE(tables.empty());
}

// The printing service collects a fit's iteration rows as they are told (a row counts once its
// end is told, with the function calls of the last progress notice) and prints them at the
// fit's end, numbering the fits from the service's creation; it prints nothing without a
// manager, with its print switch at 1 or without IterHist named.
TEST(QorbirchService, PrintsEachFitsIterationsAtItsEnd) {
  auto entry = reinterpret_cast<OptimizerBridgeEntry>(host::hostServerBridgeEntry("qorbirch"));
  ASSERT_NE(entry, nullptr);
  OptimizerPrintHolder holder{};
  void* out = nullptr;
  ASSERT_EQ(entry(&holder, &out), 0);
  ASSERT_NE(holder.create, nullptr);
  const void* request[5] = {};
  OptimizerPrintService* service = holder.create(&holder, request);
  ASSERT_NE(service, nullptr);
  ListingManager listing;
  ASSERT_NE(listing.manager, nullptr);
  OptimizerTableNames& tables = *service->tables;
  const auto fit = [&](bool newFit) {
    if (newFit) service->notify(service, kOptNoticeNewFit, 0, 0);
    service->notify(service, kOptNoticeProgress, 3, 0);
    service->notify(service, kOptNoticeIterationRow, 1, 5.5);
    service->notify(service, kOptNoticeRowEnd, 1, 5.5);
    service->notify(service, kOptNoticeProgress, 5, 0);
    service->notify(service, kOptNoticeIterationRow, 2, 4.25);
    service->notify(service, kOptNoticeRowEnd, 2, 4.25);
    service->notify(service, kOptNoticeIterationRow, 3, 4.0);  // its end never told
    service->notify(service, kOptNoticeFitEnd, 2, 4.25);
  };
  tables.outputManager = listing.manager;
  tables.names[1] = "IterHist";
  fit(false);
  fit(true);
  ASSERT_EQ(listing.tables.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const host::ReportTable& t = listing.tables[k];
    EXPECT_EQ(t.title, "Iteration History of Candidate Model " + std::to_string(k + 1));
    const std::vector<std::vector<std::string>> rows = {{"1", "3", "5.5"}, {"2", "5", "4.25"}};
    EXPECT_EQ(t.rows, rows);
  }
  listing.tables.clear();
  tables.printOff = 1;
  fit(true);
  tables.printOff = 0;
  tables.names[1] = nullptr;
  fit(true);
  tables.names[1] = "IterHist";
  tables.outputManager = nullptr;
  fit(true);
  EXPECT_TRUE(listing.tables.empty());
  service->release(service);
}

TEST_F(QorcedarServer, RefusalsLimitsAndAnUncomputableStart) {
  // Techniques not built, and a Newton technique with linear constraints, fail the set-up
  // with a reason.
  for (int32_t technique : {6, 12, 15, 16, 20, 21, 42}) {
    EXPECT_NE(define(technique), 0) << technique;
    EXPECT_STRNE(block_.ops->serverMessage(&block_), "");
  }
  EXPECT_NE(define(13, false, true), 0);
  EXPECT_NE(std::string(block_.ops->serverMessage(&block_)).find("CONGRA"), std::string::npos);
  // A run without a defined problem ends the estimation.
  EXPECT_EQ(block_.ops->serverRun(&block_), -10000000);
  // The iteration limit: -8 with the count at the limit.
  ASSERT_EQ(define(3), 0);
  block_.options->maxIterations = 1;
  ASSERT_EQ(block_.ops->serverDefineProblem(&block_, block_.options, nullptr, block_.print), 0);
  EXPECT_EQ(block_.ops->serverRun(&block_), -8);
  EXPECT_GE(block_.results->run->iterations, block_.results->limits->iterationLimit);
  // An objective that cannot be computed at the start.
  ASSERT_EQ(define(10), 0);
  gBrokenStart = true;
  EXPECT_EQ(block_.ops->serverRun(&block_), -11);
}

TEST_F(QorcedarServer, OptionsOfTheNloptionsStatementReachTheRecord) {
  // The criteria come as the procedure's grammar writes them: a number list whose first number
  // is the criterion and whose optional second is its count (MAXITER=7 50, GCONV=1e-6).
  std::vector<ProcValue> values(kProcValueSlots);
  const double maxIter[] = {7, 50};
  const double gconv[] = {1e-6};
  values[kOptOptionMaxIter].present = 1;
  values[kOptOptionMaxIter].kind = kProcNumberList;
  values[kOptOptionMaxIter].count = 2;
  values[kOptOptionMaxIter].pointer = maxIter;
  values[kOptOptionTechnique].present = 1;
  values[kOptOptionTechnique].number = 4;
  values[kOptOptionGConv].present = 1;
  values[kOptOptionGConv].kind = kProcNumberList;
  values[kOptOptionGConv].count = 1;
  values[kOptOptionGConv].pointer = gconv;
  ProcStatement statement{};
  statement.values = values.data();
  block_.ops->serverReset(&block_);
  ASSERT_EQ(block_.ops->serverApplyOptions(&block_, block_.options, &statement), 0);
  EXPECT_EQ(block_.options->maxIterations, 7.0);
  EXPECT_EQ(block_.options->technique, 4);
  EXPECT_EQ(block_.options->relGradientTolerance, 1e-6);
  EXPECT_TRUE(rtIsMissing(block_.options->maxFunctionCalls));
}

TEST(QorcedarBridges, LoadThroughTheProcedureHostOncePerStep) {
  std::ostringstream log;
  host::ProcedureStep step(host::StepEnvironment{nullptr, nullptr, nullptr, nullptr, &log, {}}, {});
  ProcHost* ph = step.table();
  void* handle = nullptr;
  void* entry = nullptr;
  ASSERT_EQ(ph->loadInterfaceBridge(ph, "qorcedar", 3, 1, &handle, 1), 0);
  ASSERT_EQ(ph->findBridgeEntry(ph, handle, &entry), 0);
  OptimizerServerBlock block{};
  void* out = nullptr;
  ASSERT_EQ(reinterpret_cast<OptimizerBridgeEntry>(entry)(&block, &out), 0);
  EXPECT_NE(block.ops, nullptr);
  block.ops->serverRelease(&block);
  // The NLOPTIONS reader of interface 1 is a separate load of the same bridge.
  void* reader = nullptr;
  EXPECT_EQ(ph->loadBridge(ph, "qorcedar", &reader), 0);
  void* again = nullptr;
  EXPECT_NE(ph->loadInterfaceBridge(ph, "qorcedar", 3, 1, &again, 1), 0);
  EXPECT_EQ(again, nullptr);
  // A bridge without an interface-3 entry, or another interface, is not loaded.
  for (const char* name : {"qordamson", "QORCEDAR", "../qorbirch", ""})
    EXPECT_NE(ph->loadInterfaceBridge(ph, name, 3, 1, &again, 1), 0) << name;
  EXPECT_NE(ph->loadInterfaceBridge(ph, "qorbirch", 2, 1, &again, 1), 0);
  // The printing service: the holder's creation operation makes a service.
  ASSERT_EQ(ph->loadInterfaceBridge(ph, "qorbirch", 3, 1, &handle, 1), 0);
  ASSERT_EQ(ph->findBridgeEntry(ph, handle, &entry), 0);
  OptimizerPrintHolder holder{};
  holder.bridgeHandle = handle;
  ASSERT_EQ(reinterpret_cast<OptimizerBridgeEntry>(entry)(&holder, &out), 0);
  ASSERT_NE(holder.create, nullptr);
  const char* names = "a b";
  const void* requestWords[5] = {nullptr, nullptr, nullptr, names, nullptr};
  OptimizerPrintService* service = holder.create(&holder, requestWords);
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->names->parameterNames, names);
  EXPECT_NE(service->tables, nullptr);
  EXPECT_EQ(service->notify(service, 1019, 0.0, 0.0), 0);
  service->release(service);
}

}  // namespace
