// The optimizer hand-off on a test objective: f(x) = 2 (x0 - 1)^2 + 0.5 (x1 + 3)^2 with x0 in
// [-5, 5] and x1 in [-10, 0], minimized through the host's two optimizers. Its minimum lies at
// (1, -3), inside the bounds; its second derivatives are diag(4, 1), so the covariance of the
// estimates (the inverse) is diag(0.25, 1), and the gradient there is 0 (closed forms).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/platform/host.h"
#include "procs/statespace/estimation/parameter_scaling.h"
#include "procs/statespace/optimization/gradient_check.h"
#include "procs/statespace/optimization/optimize_parameters.h"
#include "procs/statespace/step/main_run_setup.h"
#include "runtime/missing.h"
#include "tidemark/host/creation_records.h"
#include "tidemark/host/output_abi.h"
#include "tidemark/host/procedure_services_abi.h"
#include "tidemark/host/service_loading.h"

namespace {

using namespace ssm;

double objective(const double* x) {
  return 2 * (x[0] - 1) * (x[0] - 1) + 0.5 * (x[1] + 3) * (x[1] + 3);
}
void gradient(const double* x, double* g) {
  g[0] = 4 * (x[0] - 1);
  g[1] = x[1] + 3;
}

int32_t value(OptimizerObject* o) {
  *o->counters.currentObjective = objective(o->options.coordinates);
  ++o->counters.functionCalls;
  return 0;
}
int32_t valueGrad(OptimizerObject* o) {
  *o->counters.currentObjective = objective(o->options.coordinates);
  gradient(o->options.coordinates, o->result.gradient);
  ++o->counters.functionCalls;
  ++o->counters.gradientCalls;
  return 0;
}
int32_t alternative(void*, const double* x, double* f, double* g) {
  if (f != nullptr) *f = objective(x);
  if (g != nullptr) gradient(x, g);
  return 0;
}
SspObjectiveHooks testHooks() {
  SspObjectiveHooks hooks;
  hooks.value = value;
  hooks.valueGrad = valueGrad;
  hooks.alternative = alternative;
  return hooks;
}

// The IO objects and the log flush of a step's host vector (group 39), for the log handler of
// the other optimizer: each line lands in the log of the fixture being built, behind its class.
std::vector<std::string>* ioLog = nullptr;
HostIoObject* createTestIo(int32_t kind) {
  auto* io = new HostIoObject{};
  io->kind = kind;
  io->release = [](HostIoObject* self) {
    delete self;
    return int32_t{0};
  };
  // The directive IO shows the text behind the note directive "%-3z", as the host's does.
  io->writeLine = [](HostIoObject* self, const char16_t* text, int32_t length, int32_t lineClass) {
    std::string line = lineClass == 0 ? "note: " : lineClass == 1 ? "warning: " : "error: ";
    int32_t k = 0;
    if (self->kind == kHostIoDirectiveLines &&
        std::u16string_view(text, length).starts_with(u"%-3z"))
      k = 4;
    for (; k < length; ++k) line.push_back(static_cast<char>(text[k]));
    if (ioLog != nullptr) ioLog->push_back(line);
    return int32_t{0};
  };
  return io;
}
int32_t testLogIo() { return 0; }

// A context with the two parameters and the step's optimizer object from a host of its own.
struct OptimizeFixture {
  ProcHost table{};  // first: the log finds the fixture through it
  std::vector<std::string> log;
  std::unique_ptr<host::Host> realHost;
  std::vector<void*> stepServices = std::vector<void*>(kSvcSlotLogIo + 1, nullptr);
  std::vector<void* const*> groups = std::vector<void* const*>(kSvcGroupSteps + 1, nullptr);
  std::vector<uint8_t> used = std::vector<uint8_t>(kSvcGroupSteps + 1, 0);
  HostVector vector{};
  SspContext c{};
  std::vector<double> value{0.0, -1.0}, lower{-5.0, -10.0}, upper{5.0, 0.0}, gradientOut{9, 9};
  std::vector<double> covariance = std::vector<double>(3, 9.0);
  OptimizeFixture() {
    host::HostOptions options;
    options.moduleDir = TM_MODULE_DIR;
    options.readEnvironment = false;
    realHost = host::Host::create(options);
    table.services = realHost->services();
    stepServices[kSvcSlotCreateIo] = reinterpret_cast<void*>(&createTestIo);
    stepServices[kSvcSlotLogIo] = reinterpret_cast<void*>(&testLogIo);
    groups[kSvcGroupSteps] = stepServices.data();
    vector = HostVector{groups.data(), used.data(), static_cast<int32_t>(groups.size())};
    table.hostVector = &vector;
    ioLog = &log;
    table.log = [](ProcHost* h, int32_t, int32_t, int32_t, const char* text) {
      reinterpret_cast<OptimizeFixture*>(h)->log.emplace_back(text);
    };
    c.host = &table;
    c.estimation.parmCount = 2;
    c.estimation.parmValue = value.data();
    c.estimation.parmLower = lower.data();
    c.estimation.parmUpper = upper.data();
    c.estimation.parmGradient = gradientOut.data();
    c.estimation.parmCovariance = covariance.data();
    c.options.maxIter = -1;
    c.estimation.analyticDerivs = 1;  // the front end's default
    HostServices* s = table.services;
    const HostPoolAttributes attributes = hostPoolAttributes();
    c.byPool = s->createPool(s, &attributes, nullptr, "BYPOOL");
    auto* service = hostLoadService<OptimizerService>(s, kHostOptimizerService, nullptr);
    c.estimation.optExtension = service;
    c.estimation.optInstance = service->createOptimizer(service, nullptr);
    c.estimation.optLoaded = 1;
  }
  ~OptimizeFixture() {
    ioLog = nullptr;
    sspReleaseRunObjects(c);
    c.byPool->release(c.byPool);
  }
  OptimizerObject& optimizer() { return *static_cast<OptimizerObject*>(c.estimation.optInstance); }
  void expectEstimates() {
    EXPECT_EQ(c.estimation.convergenceCode, 0);
    EXPECT_NEAR(value[0], 1.0, 1e-4);
    EXPECT_NEAR(value[1], -3.0, 1e-4);
    EXPECT_NEAR(gradientOut[0], 0.0, 1e-3);
    EXPECT_NEAR(gradientOut[1], 0.0, 1e-3);
    EXPECT_NEAR(covariance[0], 0.25, 1e-4);
    EXPECT_NEAR(covariance[1], 0.0, 1e-4);
    EXPECT_NEAR(covariance[2], 1.0, 1e-4);
    EXPECT_GE(c.estimation.optimizerSeconds, 0.0);
  }
};

// Both derivative sources of `vxpirt` reach the minimum; the iteration history records each
// accepted iteration in order, with the log-likelihood (minus the objective) rising.
TEST(SspRunpathOptimize, PirtWithAndWithoutTheGradient) {
  for (const int32_t noGradient : {0, 1}) {
    SCOPED_TRACE(noGradient);
    OptimizeFixture f;
    f.c.estimation.noAdjointStorage = noGradient;
    f.c.estimation.itHist = 1;
    ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
    f.expectEstimates();
    EXPECT_GT(f.c.estimation.iterationCount, 0);
    int32_t nodes = 0;
    double previous = -1e300;
    const auto* first = static_cast<const SspIterationNode*>(f.c.estimation.iterationList);
    ASSERT_NE(first, nullptr);
    for (const SspIterationNode* n = first; n != nullptr; n = n->next) {
      ++nodes;
      EXPECT_EQ(n->iteration, nodes);
      EXPECT_EQ(n->first, first);
      EXPECT_GE(n->logLikelihood, previous);
      previous = n->logLikelihood;
    }
    EXPECT_EQ(nodes, f.c.estimation.iterationCount);
    EXPECT_LE(previous, 0.0);  // minus a sum of squares
    // The object is left reset, without the group's callbacks.
    EXPECT_EQ(f.optimizer().callbacks.objective, nullptr);
  }
}

TEST(SspRunpathOptimize, DoltanPath) {
  for (const int32_t noGradient : {0, 1}) {
    SCOPED_TRACE(noGradient);
    OptimizeFixture f;
    f.c.estimation.useAltOptimizer = 1;
    f.c.estimation.noAdjointStorage = noGradient;
    f.c.estimation.itHist = 1;
    ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
    f.expectEstimates();
    EXPECT_EQ(f.c.estimation.iterationList, nullptr);  // no history nodes with this optimizer
    // Its iteration lines and its summary come through the log handler as notes.
    ASSERT_GE(f.log.size(), 2u);
    EXPECT_EQ(f.log.front().rfind("note: Iteration 1: objective ", 0), 0u) << f.log.front();
    EXPECT_EQ(f.log.back().rfind("note: vxdoltan converged", 0), 0u) << f.log.back();
  }
}

// GRADCHECK$ on both optimizers: the checks at the start and at the solution of the test
// objective against its closed-form gradient. At the start (0, s) the gradient is
// (-4, s + 3); the central differences of a quadratic give it to rounding, the forward ones to
// f'' h / 2 with h about 1.5e-8 (within the rounding of f / h, about 1e-7 here). At the minimum
// (1, -3) the gradient is about 0. A start on the bound x1 = 0 leaves x1 out of the central
// check, and the forward one steps it inwards instead of leaving it out. The fit itself is the one without the checks.
TEST(SspRunpathOptimize, GradientChecksAtTheStartAndTheSolution) {
  for (const int32_t alternative : {0, 1}) {
    for (const double start : {-1.0, 0.0}) {
      SCOPED_TRACE(std::to_string(alternative) + " " + std::to_string(start));
      OptimizeFixture f;
      f.c.estimation.useAltOptimizer = alternative;
      f.value[1] = start;
      SspGradCheckSet checks;
      checks.prepare(2);
      f.c.estimation.gradChecks = &checks;
      ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
      f.expectEstimates();
      const bool onBound = start == 0.0;
      const double analytic[2] = {-4.0, start + 3.0};
      const SspGradCheckResult central = checks.result(kSspCheckCentralInit);
      const SspGradCheckResult forward = checks.result(kSspCheckForwardInit);
      ASSERT_EQ(central.count, onBound ? 1 : 2);
      ASSERT_EQ(forward.count, 2);
      for (int32_t e = 0; e < central.count; ++e) {
        EXPECT_EQ(central.indexes[e], e);
        EXPECT_NEAR(central.values[e], analytic[e], 1e-12);
        EXPECT_NEAR(central.values[2 + e], analytic[e], 1e-8);
      }
      for (int32_t e = 0; e < 2; ++e) {
        EXPECT_EQ(forward.indexes[e], e);
        EXPECT_NEAR(forward.values[e], analytic[e], 1e-12);
        EXPECT_NEAR(forward.values[2 + e], analytic[e], 1e-6);
      }
      for (const SspGradCheckSlot slot : {kSspCheckCentralFinal, kSspCheckForwardFinal}) {
        const SspGradCheckResult atSolution = checks.result(slot);
        ASSERT_EQ(atSolution.count, 2) << slot;
        for (int32_t e = 0; e < 2; ++e) {
          EXPECT_NEAR(atSolution.values[e], 0.0, 1e-3) << slot;
          EXPECT_NEAR(atSolution.values[2 + e], atSolution.values[e], 1e-6) << slot;
        }
      }
    }
  }
  // Without the checks' storage nothing is checked.
  OptimizeFixture f;
  ASSERT_EQ(f.c.estimation.gradChecks, nullptr);
  ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
  f.expectEstimates();
}

// The checks step in the search's coordinates u = x / d and give the quotients by the model's
// parameters: x0 a variance (d = s = 100 at the scale s = 100), x1 free. At (0.5, -1) the
// gradient is (-2, 2) whatever the coordinates: the central quotients of the quadratic give it
// to rounding, the forward ones to f'' h d / 2 (3e-6 for x0 with d = 100, h about 1.5e-8). The
// parameters are left as they came.
TEST(SspRunpathOptimize, GradientChecksStepInTheSearchsCoordinates) {
  for (const double scale : {1.0, 100.0}) {
    SCOPED_TRACE(scale);
    OptimizeFixture f;
    f.value[0] = 0.5;
    const uint8_t units[2] = {kSspUnitDataSquared, kSspUnitFree};
    SspScaledSearch search(2, f.value.data(), f.lower.data(), f.upper.data(), units, scale,
                           SspScaledSearch::Starts::kDataUnits);
    EXPECT_EQ(search.active(), scale != 1.0);
    SspGradCheckSet checks;
    checks.prepare(2);
    f.c.estimation.gradChecks = &checks;
    sspCheckGradientAt(f.c, testHooks(), search, false);
    EXPECT_EQ(f.value[0], 0.5);
    EXPECT_EQ(f.value[1], -1.0);
    const double analytic[2] = {-2.0, 2.0};
    for (const SspGradCheckSlot slot : {kSspCheckCentralInit, kSspCheckForwardInit}) {
      const SspGradCheckResult r = checks.result(slot);
      ASSERT_EQ(r.count, 2) << slot;
      for (int32_t e = 0; e < 2; ++e) {
        EXPECT_EQ(r.values[e], analytic[e]) << slot;
        const double tolerance = slot == kSspCheckCentralInit ? 1e-8 : 1e-5;
        EXPECT_NEAR(r.values[2 + e], analytic[e], tolerance) << slot;
      }
    }
    EXPECT_EQ(checks.result(kSspCheckCentralFinal).count, 0);
    // The fit is not made: the fixture's estimates are those of a whole fit.
    f.c.estimation.gradChecks = nullptr;
    ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
    f.expectEstimates();
  }
}

// A start the bounds exclude is refused by the other optimizer; a failing objective ends the
// `vxpirt` run with its status and convergence code 3.
TEST(SspRunpathOptimize, RefusedStartAndFailingObjective) {
  {
    OptimizeFixture f;
    f.c.estimation.useAltOptimizer = 1;
    f.value[1] = 4.0;
    EXPECT_EQ(sspOptimizeWith(f.c, testHooks()), kSspOptStartRefused);
  }
  {
    OptimizeFixture f;
    SspObjectiveHooks hooks = testHooks();
    hooks.value = [](OptimizerObject*) { return int32_t{1}; };
    hooks.valueGrad = hooks.value;
    EXPECT_EQ(sspOptimizeWith(f.c, hooks), kOptimizerStartFailed);
    EXPECT_EQ(f.c.estimation.convergenceCode, 3);
    ASSERT_FALSE(f.log.empty());
    EXPECT_EQ(f.log.back(), sspMessageText(5031));
  }
}

// Limits and technique codes handed to `vxpirt`: 50 iterations and 1500 calls by default;
// 1500 (limit div 50) + 1500 calls for a given limit; techniques 9, 10, 3 for codes 1, 2, 3 and
// 2 otherwise with the gradient; 9 without it (the option record names no technique): when the
// derivative records could not be allocated, and when FD$ asked for differences (the
// parameters' derivative blocks are then not built, so the filter's gradient would be zero in
// them).
TEST(SspRunpathOptimize, Configuration) {
  const struct {
    int32_t maxIter, iterations, calls;
  } limits[] = {{-1, 50, 1500}, {120, 120, 4500}, {0, 0, 1500}, {49, 49, 1500}};
  for (const auto& l : limits) {
    OptimizeFixture f;
    f.c.options.maxIter = l.maxIter;
    ASSERT_EQ(sspConfigureOptimizer(f.c, testHooks()), 0);
    EXPECT_EQ(f.optimizer().options.maxIterations, l.iterations) << l.maxIter;
    EXPECT_EQ(f.optimizer().options.maxFunctionCalls, l.calls) << l.maxIter;
  }
  const struct {
    int32_t code, withGradient, without;
  } techniques[] = {{0, 2, 9}, {1, 9, 9}, {2, 10, 9}, {3, 3, 9}, {4, 2, 9}};
  for (const auto& t : techniques) {
    for (const int32_t noGradient : {0, 1, 2}) {
      OptimizeFixture f;
      f.c.options.technique = t.code;
      f.c.estimation.noAdjointStorage = noGradient == 1 ? 1 : 0;
      f.c.estimation.analyticDerivs = noGradient == 2 ? 0 : 1;
      ASSERT_EQ(sspConfigureOptimizer(f.c, testHooks()), 0);
      const OptimizerObject& o = f.optimizer();
      EXPECT_EQ(o.options.techniqueCode, noGradient ? t.without : t.withGradient) << t.code;
      EXPECT_EQ(o.options.technique,
                noGradient ? kOptimizerTechniqueNoGradient : kOptimizerTechniqueGradient);
      EXPECT_EQ(o.callbacks.gradient != nullptr, noGradient == 0);
      if (noGradient != 0) {
        EXPECT_EQ(o.options.differenceStep, 0.001);
      }
      EXPECT_EQ(o.options.context, &f.c);
      EXPECT_EQ(o.callbacks.iterationRecord, nullptr);
    }
  }
}

// With no iteration allowed the estimates are the starting values, the covariance is still
// formed there, and the run counts as stopped at its limit (code 1).
TEST(SspRunpathOptimize, NoIterationAllowed) {
  OptimizeFixture f;
  f.c.options.maxIter = 0;
  ASSERT_EQ(sspOptimizeWith(f.c, testHooks()), 0);
  EXPECT_EQ(f.c.estimation.convergenceCode, 1);
  EXPECT_EQ(f.value[0], 0.0);
  EXPECT_EQ(f.value[1], -1.0);
  EXPECT_NEAR(f.covariance[0], 0.25, 1e-4);
  EXPECT_NEAR(f.covariance[2], 1.0, 1e-4);
}

TEST(SspRunpathOptimize, ConvergenceCodes) {
  const int32_t pirt[][2] = {{0, 0}, {2, 0}, {-5, 1}, {-8, 2}, {-9, 2}, {-10, 3}, {-12, 3}};
  for (const auto& p : pirt) EXPECT_EQ(sspPirtConvergenceCode(p[0]), p[1]) << p[0];
  const int32_t doltan[][2] = {{10, 0}, {12, 0},  {102, 0}, {14, 3}, {16, 3},  {22, 3},
                               {24, 3}, {101, 3}, {33, 2},  {35, 2}, {100, 2}, {7, 7}};
  for (const auto& d : doltan) EXPECT_EQ(sspDoltanConvergenceCode(d[0]), d[1]) << d[0];
}

// What both paths read of the object after its finish step, on a search scaled by d = (100, 10)
// (units of the data squared and of the data, scale 100): the gradient by the coordinates
// x = theta / d is d g, so (200, 30) is g = (2, 3) by the parameters; the second derivatives with
// the parameter on its bound (x1 = 0, the upper bound) held lose that parameter's row and
// column. An object without derivatives of the search's order gives neither.
TEST(SspRunpathOptimize, TheSolutionsGradientAndHeldSecondDerivatives) {
  std::vector<double> model{50.0, -10.0}, lower{-1e3, -1e3}, upper{1e3, 0.0};
  const uint8_t units[] = {kSspUnitDataSquared, kSspUnitData};
  SspScaledSearch search(2, model.data(), lower.data(), upper.data(), units, 100.0,
                         SspScaledSearch::Starts::kDataUnits);
  ASSERT_TRUE(search.active());
  search.coordinates()[1] = 0.0;
  OptimizerObject optimizer{};
  double solutionGradient[] = {200.0, 30.0};
  double second[] = {4.0, 0.5, 1.0};
  optimizer.result.gradient = solutionGradient;
  optimizer.secondDerivatives = {2, second};
  double g[2] = {0.0, 0.0};
  ASSERT_TRUE(sspSolutionGradient(optimizer, search, 2, g));
  EXPECT_DOUBLE_EQ(g[0], 2.0);
  EXPECT_DOUBLE_EQ(g[1], 3.0);
  double held[3] = {-1.0, -1.0, -1.0};
  ASSERT_TRUE(sspHeldSecondDerivatives(optimizer, search, 2, held));
  EXPECT_EQ(std::vector<double>(held, held + 3), (std::vector<double>{4.0, 0.0, 0.0}));
  // The object's own array is left as it was.
  EXPECT_EQ(second[1], 0.5);

  optimizer.secondDerivatives = {3, second};
  EXPECT_FALSE(sspHeldSecondDerivatives(optimizer, search, 2, held));
  optimizer.result.gradient = nullptr;
  EXPECT_FALSE(sspSolutionGradient(optimizer, search, 2, g));
}

}  // namespace
