// Tests of the multivariate likelihood kernels on the twelve observations of the bivariate
// tests with a third binary response, and with one to four truncated equations. Reference
// values: ldv_kernel_mv_reference.py and ldv_kernel_mv_truncation_reference.py beside this file
// (scipy.stats.multivariate_normal); gradients against central differences of the objective,
// which sees the same draws at every call (common random numbers).
#include "procs/limdep/likelihood/multivariate_kernels.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <random>
#include <vector>

#include "host/sampler/mvn_integration.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/multivariate_setup.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "random/procedure_stream.h"

namespace {

using namespace limdep;

constexpr double kX[12] = {-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6};
constexpr double kZ[12] = {0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0};
constexpr int32_t kB1[12] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0};
constexpr int32_t kB2[12] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0};
constexpr int32_t kB3[12] = {1, 1, 0, 0, 1, 1, 0, 1, 0, 0, 1, 1};
constexpr double kW[12] = {0.3, 1.1, 0.8, -0.6, 1.9, 2.4, -0.2, 2.7, 0.5, 0.9, 2.2, -1.3};
constexpr double kV[12] = {1.2, -0.4, 0.9, 0.1, -1.1, 1.6, -0.8, 0.5, 0.3, -0.2, 1.4, -0.9};
constexpr double kU[12] = {-0.3, 0.8, 1.5, -0.6, 0.2, 2.1, -1.0, 1.1, 0.6, 0.0, 1.8, -0.7};
constexpr double kT[12] = {0.4, -0.9, 0.2, 1.3, -0.5, 0.7, 1.0, -1.2, 0.8, 0.1, -0.3, 0.6};
constexpr double kNoLimit = std::numeric_limits<double>::quiet_NaN();

// Per observation: the responses of up to four equations, then their lower limit variables
// (positions 4 to 7), then their upper limit variables (8 to 11).
struct Data {
  std::vector<std::array<double, 3>> design;
  std::vector<std::array<double, 12>> response;
  std::vector<std::array<int32_t, 4>> codes;
  size_t row = 0;
};

void firstObservation(LdvLikelihoodContext& c, int32_t) {
  static_cast<Data*>(c.source.state)->row = 0;
}

int32_t nextObservation(LdvLikelihoodContext& c) {
  Data& d = *static_cast<Data*>(c.source.state);
  if (d.row >= d.design.size()) return 0;
  const size_t i = d.row++;
  c.designRow = d.design[i].data();
  c.responseRow = d.response[i].data();
  c.responseCodes = d.codes[i].data();
  c.skipObservation = 0;
  return 1;
}

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

// The extension's computation behind an instance of our own, on Halton points.
struct TestInstance {
  VxsorbetInstance instance{};
  VxsorbetInstanceOps ops{};
  host::VxsorbetScratch scratch;
  double guard[3] = {1e-10, -1e10, 24.025850929940457};
  TestInstance() {
    ops.evaluate = [](VxsorbetInstance* i, VxsorbetProblem* problem) {
      auto* self = static_cast<TestInstance*>(i->reserved1[0]);
      return host::vxsorbetEvaluate(*problem, self->guard, self->scratch);
    };
    ops.prepareDerivatives = [](VxsorbetInstance*, const double*) { return 0; };
    instance.ops = &ops;
    instance.reserved1[0] = this;
  }
};

struct Equation {
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, limits;
  ResponseRecord response;
};

struct Problem {
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Data data;
  std::vector<double> theta, buffer;
  EquationRecord records[4];
  Equation equations[4];
  std::deque<ParameterRecord> rhos;
  std::vector<ParameterRecord*> correlations;
  int32_t joint[4] = {0, 1, 2, 3};
  int32_t size = 3;
  NameEntry limitVariable;
  LdvLikelihoodContext context;
  LdvMultiState state;
  TestInstance instance;
  RandomStream* stream = rngCreateProcedureStream(20261218, nullptr);
  int32_t next = 0, points = 0;

  explicit Problem(int32_t parameters, int32_t points = 40000, int32_t equationCount = 3)
      : theta(parameters, 0.0), buffer(parameters, 0.0), size(equationCount), points(points) {
    for (int32_t i = 0; i < 12; ++i) {
      data.design.push_back({1.0, kX[i], kZ[i]});
      data.response.push_back({});
      data.codes.push_back({0, 0, 0, 0});
    }
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&data, firstObservation, nextObservation};
    context.usedObservationCount = 12;
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency = 12;
    context.parameterCount = parameters;
    context.gradientBuffer = buffer.data();
    context.mainEquation = &records[0];
    context.equations = records;
    context.equationCount = size;
    context.jointEquations = joint;
    context.jointEquationCount = size;
    ldvPrepareMultiState(state, size);
    state.instance = &instance.instance;
    state.baseSeed = 4711;
    state.record.step = 1e-6;
    state.record.integration.pointSet = kVxsorbetHalton;
    state.record.integration.antithetic = 1;
    state.record.integration.fixedEvaluations = points;
    state.record.integration.drawContext = stream;
    state.record.integration.draw = ldvMultiDrawUniforms;
    state.record.integration.seedDraws = ldvMultiSeedDraws;
    context.linearPredictors = state.predictors.data();
    context.scales = state.scales.data();
    context.multivariate = &state;
  }
  ~Problem() { std::free(stream); }

  ParameterRecord& add(Equation& e, int32_t kind, int32_t column, std::vector<void*>& list) {
    ParameterRecord& p = e.parameters.emplace_back();
    p.kind = kind;
    p.designColumn = column;
    p.activeIndex = next;
    p.valuePointer = &theta[static_cast<size_t>(next++)];
    list.push_back(&p);
    return p;
  }
  void equation(int32_t position, int32_t kind, bool scale) {
    Equation& e = equations[position];
    for (int32_t column : {0, 1, 2}) add(e, kParamRegression, column, e.regressors);
    if (scale) add(e, kParamScale, -1, e.scales);
    e.response.kind = kind;
    e.response.designPosition = position;
    records[position].regressionParameters = view(e.regressors);
    records[position].scaleParameters = view(e.scales);
    records[position].limitParameters = view(e.limits);
    records[position].response = &e.response;
  }
  void binary(int32_t position, const int32_t* categories) {
    equation(position, kResponseDiscrete, false);
    equations[position].response.levelCount = 2;
    for (int i = 0; i < 12; ++i) data.codes[i][position] = categories[i];
  }
  void regular(int32_t position, const double* values) {
    equation(position, kResponseContinuous, true);
    for (int i = 0; i < 12; ++i) data.response[i][position] = values[i];
  }
  // Truncated with fixed limits (kNoLimit where a side is open).
  void truncated(int32_t position, const double* values, double lower, double upper) {
    equation(position, kResponseTruncated, true);
    ResponseRecord& r = equations[position].response;
    r.fixedLimits = true;
    r.limits.lower = lower;
    r.limits.upper = upper;
    r.limits.side = std::isnan(upper)   ? kLdvAboveLower
                    : std::isnan(lower) ? kLdvBelowUpper
                                        : kLdvBetweenLimits;
    for (int i = 0; i < 12; ++i) data.response[i][position] = values[i];
  }
  // Truncated with limit variables; `code` on every observation but those in `unlimited`,
  // which carry no limits.
  void truncatedByVariables(int32_t position, const double* values, int32_t code,
                            const double* lower, double upper, std::vector<int32_t> unlimited) {
    equation(position, kResponseTruncated, true);
    ResponseRecord& r = equations[position].response;
    r.limits.lowerVariable = r.limits.upperVariable = &limitVariable;
    r.lowerLimitPosition = 4 + position;
    r.upperLimitPosition = 8 + position;
    for (int i = 0; i < 12; ++i) {
      data.response[i][position] = values[i];
      data.response[i][4 + position] = lower != nullptr ? lower[i] : kNoLimit;
      data.response[i][8 + position] = upper;
      data.codes[i][position] = code;
    }
    for (int32_t i : unlimited) data.codes[i][position] = kLdvPointValue;
  }
  // Three or more truncated equations: the simulated truncation probability, on as many
  // antithetic pairs of pseudo-random draws as the joint term has points.
  void simulateTruncation(int32_t truncatedCount) {
    MultiTruncationSettings settings;
    settings.truncatedCount = truncatedCount;
    settings.stream = stream;
    settings.draws = points;
    ldvPrepareMultiTruncation(state, settings);
  }
  // The pairs (0, 1), (0, 2), ..., in that order in theta.
  void correlationsOfEveryPair() {
    for (int32_t low = 0; low < size; ++low)
      for (int32_t high = low + 1; high < size; ++high) {
        ParameterRecord& rho = rhos.emplace_back();
        rho.kind = kParamCorrelation;
        rho.designColumn = low;
        rho.equationIndex = high;
        rho.activeIndex = next;
        rho.valuePointer = &theta[static_cast<size_t>(next++)];
        correlations.push_back(&rho);
      }
    context.correlationParameters = correlations.data();
    context.correlationParameterCount = static_cast<int32_t>(correlations.size());
  }

  double objective() {
    LdvKernelCall call{&context};
    EXPECT_EQ(ldvMultiObjective(call), 0);
    return call.objective;
  }
  std::vector<double> gradient(double* value = nullptr) {
    std::vector<double> g(theta.size(), 7.0);
    LdvKernelCall call{&context};
    call.gradient = g.data();
    EXPECT_EQ(ldvMultiGradient(call), 0);
    if (value != nullptr) *value = call.objective;
    return g;
  }
  void expectGradientMatchesDifferences(double tolerance) {
    double value = 0;
    const std::vector<double> analytic = gradient(&value);
    EXPECT_DOUBLE_EQ(value, objective());
    for (size_t k = 0; k < theta.size(); ++k) {
      const double keep = theta[k], h = 1e-5;
      theta[k] = keep + h;
      const double up = objective();
      theta[k] = keep - h;
      const double down = objective();
      theta[k] = keep;
      EXPECT_NEAR(analytic[k], (up - down) / (2 * h), tolerance * (1 + std::fabs(analytic[k])))
          << "parameter " << k;
    }
  }
};

void makeTrivariateProbit(Problem& p) {
  p.binary(0, kB1);
  p.binary(1, kB2);
  p.binary(2, kB3);
  p.correlationsOfEveryPair();
}

TEST(LdvMultiKernels, TrivariateProbitAgainstScipy) {
  Problem p(12);
  makeTrivariateProbit(p);
  p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.3, 0.2, -0.7, 0.3, -0.2, 0.4};
  // 40000 antithetic Halton points per observation: the simulated log-likelihood of the twelve
  // observations is within about 1e-4 of scipy's (4000 points leave about 1e-3); 3e-4 allows
  // for it.
  EXPECT_NEAR(p.objective(), 26.5654795877, 3e-4);
  // Repeated calls see the same draws; the variable-selection member gives the same value.
  const double value = p.objective();
  EXPECT_EQ(p.objective(), value);
  LdvKernelCall call{&p.context};
  EXPECT_EQ(ldvMultiObjectiveVs(call), 0);
  EXPECT_EQ(call.objective, value);
  EXPECT_EQ(p.context.penaltySum, 0.0);
}

TEST(LdvMultiKernels, ValueComponentIsOrderedFirstAndMatchesScipy) {
  // Equations 0 and 1 binary, 2 regular: the regular one takes the first position, and the
  // pairs' correlations follow their equations.
  Problem p(13);
  p.binary(0, kB1);
  p.binary(1, kB2);
  p.regular(2, kW);
  p.correlationsOfEveryPair();
  p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.4, 0.9, 0.2, 0.8, 0.3, -0.35, 0.25};
  EXPECT_NEAR(p.objective(), 33.7317223910, 3e-4);
  EXPECT_EQ(p.state.order[0], 2);
}

TEST(LdvMultiKernels, GradientsMatchCentralDifferences) {
  {
    Problem p(12, 400);
    makeTrivariateProbit(p);
    p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.3, 0.2, -0.7, 0.3, -0.2, 0.4};
    p.expectGradientMatchesDifferences(2e-5);
  }
  {
    Problem p(13, 400);
    p.binary(0, kB1);
    p.regular(1, kW);
    p.binary(2, kB3);
    p.correlationsOfEveryPair();
    p.theta = {0.2, -0.5, 0.3, 0.4, 0.9, 0.2, 0.8, 0.3, 0.2, -0.7, 0.3, -0.35, 0.25};
    p.expectGradientMatchesDifferences(2e-5);
  }
}

TEST(LdvMultiKernels, NotPositiveDefiniteCorrelationsAreRepairedAndPenalised) {
  Problem p(12);
  makeTrivariateProbit(p);
  p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.3, 0.2, -0.7, 0.9, 0.9, -0.5};
  const double value = p.objective();
  ASSERT_TRUE(std::isfinite(value));
  EXPECT_NEAR(p.context.penaltySum, 3.6938271605e+39, 1e29);
  EXPECT_EQ(p.context.penaltyActive & 2, 2);
  // The rest is the likelihood at the repaired matrix.
  EXPECT_NEAR(value - p.context.penaltySum, 29.7520276984, 1e23);
  const std::vector<double> g = p.gradient();
  // The penalty's score 2e40 (R - R') of each correlation.
  EXPECT_NEAR(g[9], 2e40 * (0.9 - 0.5), 1e30);
  EXPECT_NEAR(g[11], 2e40 * (-0.5 + 0.5 / 1.8), 1e30);

  // Penalties off: the likelihood at the repaired matrix alone.
  p.context.penaltyOff = true;
  EXPECT_NEAR(p.objective(), 29.7520276984, 3e-4);
  EXPECT_EQ(p.context.penaltySum, 0.0);
}

// One truncated equation (below at -1.5) before a regular and a binary one.
void makeOneTruncated(Problem& p) {
  p.truncated(0, kW, -1.5, kNoLimit);
  p.regular(1, kV);
  p.binary(2, kB3);
  p.correlationsOfEveryPair();
  p.theta = {0.2, 0.5, -0.3, 1.1, 0.1, -0.4, 0.6, 0.9, 0.3, 0.2, -0.7, 0.3, -0.2, 0.4};
}

// A binary equation first, then two truncated ones (between -1.5 and 3, above at 2): the
// truncated equations take the first positions.
void makeTwoTruncated(Problem& p) {
  p.binary(0, kB1);
  p.truncated(1, kW, -1.5, 3.0);
  p.truncated(2, kV, kNoLimit, 2.0);
  p.correlationsOfEveryPair();
  p.theta = {0.2, -0.5, 0.3, 0.2, 0.5, -0.3, 1.1, 0.1, -0.4, 0.6, 0.9, 0.3, -0.2, 0.4};
}

// Three truncated equations: below at -1.5, above at 2, between -1.2 and 2.5.
void makeThreeTruncated(Problem& p) {
  p.truncated(0, kW, -1.5, kNoLimit);
  p.truncated(1, kV, kNoLimit, 2.0);
  p.truncated(2, kU, -1.2, 2.5);
  p.correlationsOfEveryPair();
  p.simulateTruncation(3);
  p.theta = {0.2, 0.5, -0.3, 1.1, 0.1, -0.4, 0.6, 0.9, 0.4, 0.3, 0.2, 0.8, 0.3, -0.2, 0.4};
}

// Four truncated equations with limit variables. Some observations carry no limits for some
// equations, so that the observations take every path: all four limited (the leading block of
// L, copied again after an observation that used another factor), three (the factor of their
// submatrix), two (the exact pair), one below (exact) and one between two limits (exact).
void makeFourTruncated(Problem& p) {
  double lower0[12];
  for (int i = 0; i < 12; ++i) lower0[i] = -1.5 + 0.1 * (i % 3);
  const std::vector<double> lower2(12, -1.2), lower3(12, -2.0);
  p.truncatedByVariables(0, kW, kLdvAboveLower, lower0, kNoLimit, {9, 11});
  p.truncatedByVariables(1, kV, kLdvBelowUpper, nullptr, 2.0, {4, 9, 11});
  p.truncatedByVariables(2, kU, kLdvBetweenLimits, lower2.data(), 2.5, {2, 4, 9});
  p.truncatedByVariables(3, kT, kLdvAboveLower, lower3.data(), kNoLimit, {7, 11});
  p.correlationsOfEveryPair();
  p.simulateTruncation(4);
  p.theta = {0.2, 0.5,  -0.3, 1.1, 0.1, -0.4, 0.6,  0.9, 0.4, 0.3,  0.2,
             0.8, -0.1, 0.2,  0.3, 1.2, 0.3,  -0.2, 0.1, 0.4, -0.1, 0.25};
}

TEST(LdvMultiKernels, OneOrTwoTruncatedEquationsAgainstScipy) {
  // The joint terms have one limited component after the values and the truncation terms are
  // exact: nothing is simulated.
  {
    Problem p(14, 40);
    makeOneTruncated(p);
    EXPECT_NEAR(p.objective(), 44.9901689807, 1e-8);
    EXPECT_EQ(p.state.truncation, nullptr);
  }
  {
    Problem p(14, 40);
    makeTwoTruncated(p);
    EXPECT_NEAR(p.objective(), 41.4538158315, 1e-8);
    EXPECT_EQ(p.state.order[0], 1);
    EXPECT_EQ(p.state.order[1], 2);
  }
}

// The objective at sixteen base seeds: each within four standard deviations of the draws'
// spread from the exact value, and their mean within four standard errors. (With 400000 pairs
// of draws the mean comes within 2e-4 of the exact values: the simulated probabilities have no
// bias that these tolerances would hide.)
void expectWithinSimulationError(Problem& p, double exact) {
  constexpr int32_t kSeeds = 16;
  std::vector<double> values;
  for (int32_t seed = 1; seed <= kSeeds; ++seed) {
    p.state.baseSeed = 7919 * seed;
    values.push_back(p.objective());
  }
  double mean = 0, squares = 0;
  for (double v : values) mean += v / kSeeds;
  for (double v : values) squares += (v - mean) * (v - mean);
  const double sd = std::sqrt(squares / (kSeeds - 1));
  EXPECT_GT(sd, 0.0);
  EXPECT_NEAR(mean, exact, 4 * sd / std::sqrt(double{kSeeds}));
  for (double v : values) EXPECT_NEAR(v, exact, 4 * sd);
}

TEST(LdvMultiKernels, ThreeOrFourTruncatedEquationsAgainstScipyWithinSimulationError) {
  {
    Problem p(15, 2000);
    makeThreeTruncated(p);
    // 2000 antithetic pairs of draws per observation: the twelve observations' objective
    // varies by about 3e-3 (one standard deviation) from seed to seed.
    expectWithinSimulationError(p, 49.4666540010);
    p.state.baseSeed = 4711;
    EXPECT_NEAR(p.objective(), 49.4666540010, 0.01);
    const double value = p.objective();
    EXPECT_EQ(p.objective(), value);
  }
  {
    Problem p(22, 2000, 4);
    makeFourTruncated(p);
    expectWithinSimulationError(p, 72.2504307981);
    p.state.baseSeed = 4711;
    EXPECT_NEAR(p.objective(), 72.2504307981, 0.01);
  }
}

TEST(LdvMultiKernels, TwoOfThreeTruncatedTakeThePairOfTheRepairedMatrix) {
  // Correlations (0.9, 0.9, -0.5) are not positive definite; on observations 3 and 6 the third
  // equation has no limits, so their correction is the pair's with the repaired correlation
  // 0.5, and the other observations use the leading block of the repaired factor.
  Problem p(15, 2000);
  const std::vector<double> lower0(12, -1.5), lower2(12, -1.2);
  p.truncatedByVariables(0, kW, kLdvAboveLower, lower0.data(), kNoLimit, {});
  p.truncatedByVariables(1, kV, kLdvBelowUpper, nullptr, 2.0, {});
  p.truncatedByVariables(2, kU, kLdvBetweenLimits, lower2.data(), 2.5, {3, 6});
  p.correlationsOfEveryPair();
  p.simulateTruncation(3);
  p.theta = {0.2, 0.5, -0.3, 1.1, 0.1, -0.4, 0.6, 0.9, 0.4, 0.3, 0.2, 0.8, 0.9, 0.9, -0.5};
  EXPECT_TRUE(std::isfinite(p.objective()));
  EXPECT_GT(p.context.penaltySum, 0.0);
  p.context.penaltyOff = true;
  expectWithinSimulationError(p, 43.8224941530);
}

TEST(LdvMultiKernels, TruncationGradientsMatchCentralDifferences) {
  // Exact corrections: the gradient is as precise as the joint term's.
  for (auto make : {makeOneTruncated, makeTwoTruncated}) {
    Problem p(14, 400);
    make(p);
    p.expectGradientMatchesDifferences(2e-5);
  }
  // Simulated corrections take their derivatives by forward differences on the same draws
  // (1e-6 in a limit, 1e-4 in an element of the Cholesky factor), which leaves errors of the
  // order of the step times the second derivative.
  {
    Problem p(15, 400);
    makeThreeTruncated(p);
    p.expectGradientMatchesDifferences(1e-3);
  }
  {
    Problem p(22, 400, 4);
    makeFourTruncated(p);
    p.expectGradientMatchesDifferences(1e-3);
  }
}

TEST(LdvMultiKernels, SeedsFollowTheMinimalStandardGenerator) {
  // 16807^k mod (2^31 - 1) from 1: 16807, 282475249, 1622650073.
  EXPECT_EQ(ldvNextMultiSeed(1), 16807);
  EXPECT_EQ(ldvNextMultiSeed(16807), 282475249);
  EXPECT_EQ(ldvNextMultiSeed(282475249), 1622650073);
  // The collected correlation matrix: values and active indices, unit diagonal.
  Problem p(12);
  makeTrivariateProbit(p);
  p.theta[9] = 0.3;
  p.theta[10] = -0.2;
  p.theta[11] = 0.4;
  p.rhos[1].activeIndex = -1;  // (0, 2) not estimated
  p.rhos[1].valuePointer = nullptr;
  double matrix[6];
  int32_t index[6];
  ldvCollectPairParameters(p.context, matrix, p.joint, 3, nullptr, index);
  const double expected[6] = {1, 0.3, 1, 0, 0.4, 1};
  const int32_t expectedIndex[6] = {-1, 9, -1, -1, 11, -1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_DOUBLE_EQ(matrix[k], expected[k]) << k;
    EXPECT_EQ(index[k], expectedIndex[k]) << k;
  }
}

}  // namespace
