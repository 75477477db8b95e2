// Tests of the bivariate likelihood kernels on a small data set of twelve observations.
// Reference values: tests/procs/limdep/ldv_kernel_bi_reference.py (a scipy maximisation of the
// bivariate probit likelihood with scipy.stats.multivariate_normal.cdf, and the joint
// log-likelihoods of the other response pairs from scipy's normal and bivariate normal
// functions); gradients against central differences of the objective.
#include "procs/limdep/likelihood/bivariate_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {

using namespace limdep;

constexpr double kX[12] = {-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6};
constexpr double kZ[12] = {0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0};
constexpr int32_t kB1[12] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0};
constexpr int32_t kB2[12] = {1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 1, 0};
constexpr int32_t kK[12] = {0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0};
constexpr double kY[12] = {-0.4, 0.0, 0.9, 0.0, 1.7, 2.2, 0.0, 3.1, 0.3, 0.0, 2.9, 0.0};
constexpr double kW[12] = {0.3, 1.1, 0.8, -0.6, 1.9, 2.4, -0.2, 2.7, 0.5, 0.9, 2.2, -1.3};

// Design row (1, x, z); two response columns with their codes.
struct Data {
  std::vector<std::array<double, 3>> design;
  std::vector<std::array<double, 2>> response;
  std::vector<std::array<int32_t, 2>> codes;
  size_t row = 0;
  int32_t only = -1;  // when set, every other observation is skipped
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
  c.skipObservation = d.only >= 0 && static_cast<int32_t>(i) != d.only ? 1 : 0;
  return 1;
}

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

// One equation: regressors on the given design columns, then its scale and its thresholds.
// The record itself lives in the problem's array of equations, where the kernels find it.
struct Equation {
  explicit Equation(EquationRecord& r) : record(r) {}
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, limits;
  ResponseRecord response;
  EquationRecord& record;
};

struct Problem {
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Data data;
  std::vector<double> theta;
  std::vector<double> buffer;
  EquationRecord equations[2];
  Equation first{equations[0]}, second{equations[1]};
  ParameterRecord rho;
  ParameterRecord* correlations[1] = {&rho};
  int32_t pair[2] = {0, 1};
  LdvLikelihoodContext context;
  int32_t next = 0;

  explicit Problem(int32_t parameters) : theta(parameters, 0.0), buffer(parameters, 0.0) {
    for (int32_t i = 0; i < 12; ++i) {
      data.design.push_back({1.0, kX[i], kZ[i]});
      data.response.push_back({0.0, 0.0});
      data.codes.push_back({0, 0});
    }
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&data, firstObservation, nextObservation};
    context.usedObservationCount = 12;
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency = 12;
    context.parameterCount = parameters;
    context.gradientBuffer = buffer.data();
    context.mainEquation = &first.record;
    context.equations = equations;
    context.equationCount = 2;
    context.jointEquations = pair;
    context.jointEquationCount = 2;
    context.correlationParameters = correlations;
    context.correlationParameterCount = 1;
  }

  ParameterRecord& add(Equation& e, int32_t kind, int32_t column, std::vector<void*>& list) {
    ParameterRecord& p = e.parameters.emplace_back();
    p.kind = kind;
    p.designColumn = column;
    p.activeIndex = next;
    p.valuePointer = &theta[static_cast<size_t>(next++)];
    list.push_back(&p);
    return p;
  }
  // Equation `e` (0 or 1) of the response kind on design columns {0 .. regressors-1} (or the
  // given columns), with a scale when asked and `thresholds` estimated limits after the first.
  void equation(int32_t position, int32_t kind, std::vector<int32_t> columns, bool scale,
                int32_t thresholds = 0) {
    Equation& e = position == 0 ? first : second;
    for (int32_t column : columns) add(e, kParamRegression, column, e.regressors);
    if (scale) add(e, kParamScale, -1, e.scales);
    for (int32_t k = 0; k < thresholds; ++k) add(e, kParamLimit, -1, e.limits);
    e.response.kind = kind;
    e.response.designPosition = position;
    e.record.regressionParameters = view(e.regressors);
    e.record.scaleParameters = view(e.scales);
    e.record.limitParameters = view(e.limits);
    e.record.response = &e.response;
  }
  void correlation() {
    rho.kind = kParamCorrelation;
    rho.designColumn = 0;
    rho.equationIndex = 1;
    rho.activeIndex = next;
    rho.valuePointer = &theta[static_cast<size_t>(next++)];
  }
  void binary(int32_t position, const int32_t* categories) {
    equation(position, kResponseDiscrete, {0, 1, 2}, false);
    (position == 0 ? first : second).response.levelCount = 2;
    for (int i = 0; i < 12; ++i) data.codes[i][position] = categories[i];
  }
  void regular(int32_t position, const double* values, std::vector<int32_t> columns = {0, 1, 2}) {
    equation(position, kResponseContinuous, columns, true);
    for (int i = 0; i < 12; ++i) data.response[i][position] = values[i];
  }

  double objective() {
    LdvKernelCall call{&context};
    EXPECT_EQ(ldvBivObjective(call), 0);
    EXPECT_EQ(call.objectiveEvaluations, 1);
    return call.objective;
  }
  std::vector<double> gradient(double* value = nullptr) {
    std::vector<double> g(theta.size(), 7.0);
    LdvKernelCall call{&context};
    call.gradient = g.data();
    EXPECT_EQ(ldvBivGradient(call), 0);
    EXPECT_EQ(call.gradientEvaluations, 1);
    if (value != nullptr) *value = call.objective;
    return g;
  }
  std::vector<double> numericGradient(double h = 1e-6) {
    std::vector<double> g(theta.size());
    for (size_t k = 0; k < theta.size(); ++k) {
      const double keep = theta[k];
      theta[k] = keep + h;
      const double up = objective();
      theta[k] = keep - h;
      const double down = objective();
      theta[k] = keep;
      g[k] = (up - down) / (2 * h);
    }
    return g;
  }
  void expectGradientMatchesDifferences(double tolerance, const char* what, double step = 1e-6) {
    double value = 0;
    const std::vector<double> analytic = gradient(&value);
    EXPECT_NEAR(value, objective(), 1e-12 * std::fabs(value)) << what;
    const std::vector<double> numeric = numericGradient(step);
    for (size_t k = 0; k < analytic.size(); ++k)
      EXPECT_NEAR(analytic[k], numeric[k], tolerance * (1 + std::fabs(numeric[k])))
          << what << ", parameter " << k;
  }
};

// The bivariate probit of (kB1, kB2) on (1, x, z) in both equations.
void makeBivariateProbit(Problem& p) {
  p.binary(0, kB1);
  p.binary(1, kB2);
  p.correlation();
}

TEST(LdvBivKernels, BivariateProbitAgainstScipyMaximisation) {
  Problem p(7);
  makeBivariateProbit(p);
  // The scipy maximisation's estimates (reference script) and -log L there.
  p.theta = {-0.13029187, 0.95367892, 1.40059396, 0.22908624, 0.61645482, 1.98744712, 0.24789671};
  EXPECT_NEAR(p.objective(), 8.548143544, 1e-8);
  // The estimates are a stationary point of our likelihood as well.
  for (double g : p.gradient()) EXPECT_NEAR(g, 0, 2e-5);
  // With rho = 0 the likelihood is the sum of the two probits' (a closed form per observation).
  p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.0};
  double independent = 0;
  for (int i = 0; i < 12; ++i) {
    const double a = 0.2 - 0.5 * kX[i] + 0.3 * kZ[i], b = -0.1 + 0.4 * kX[i] + 0.6 * kZ[i];
    const double pa = 0.5 * std::erfc(-(kB1[i] ? a : -a) / std::sqrt(2.0));
    const double pb = 0.5 * std::erfc(-(kB2[i] ? b : -b) / std::sqrt(2.0));
    independent -= std::log(pa) + std::log(pb);
  }
  EXPECT_NEAR(p.objective(), independent, 1e-10);
}

TEST(LdvBivKernels, PairsWithContinuousCensoredAndTruncatedEquationsAgainstScipy) {
  // Rows: the pair, then -log L at theta from the reference script.
  {  // A regular response and a binary one (the joint density and the conditional probit).
    Problem p(8);
    p.regular(0, kW);
    p.binary(1, kB2);
    p.correlation();
    p.theta = {0.4, 0.9, 0.2, 0.8, -0.1, 0.4, 0.6, 0.35};
    EXPECT_NEAR(p.objective(), 21.122988261077, 1e-9);
  }
  {  // Two regular responses: the bivariate normal density with both log sigma terms.
    Problem p(8);
    p.regular(0, kW);
    p.regular(1, kY, {0, 1});
    p.correlation();
    p.theta = {0.4, 0.9, 0.2, 0.8, 0.7, 1.1, 1.3, -0.45};
    EXPECT_NEAR(p.objective(), 38.119048381343, 1e-9);
  }
  {  // A Tobit censored at 0 from below and a three-category ordinal probit.
    Problem p(9);
    p.equation(0, kResponseCensored, {0, 1, 2}, true);
    for (int i = 0; i < 12; ++i) {
      p.data.response[i][0] = std::max(kY[i], 0.0);
      p.data.codes[i][0] = kY[i] <= 0 ? kLdvBelowUpper : 0;
    }
    p.equation(1, kResponseDiscrete, {0, 1, 2}, false, 1);
    p.second.response.levelCount = 3;
    for (int i = 0; i < 12; ++i) p.data.codes[i][1] = kK[i];
    p.correlation();
    p.theta = {0.3, 1.2, 0.4, 1.5, 0.1, 0.7, 0.2, 1.1, -0.3};
    EXPECT_NEAR(p.objective(), 24.641286717102, 1e-7);
  }
  {  // Two responses truncated from below at -1 and at 0: the density over the rectangle's
     // bivariate normal probability.
    Problem p(8);
    p.equation(0, kResponseTruncated, {0, 1, 2}, true);
    p.equation(1, kResponseTruncated, {0, 1}, true);
    for (Equation* e : {&p.first, &p.second}) {
      e->response.fixedLimits = true;
      e->response.limits.side = kLdvAboveLower;
    }
    p.first.response.limits.lower = -1;
    p.second.response.limits.lower = 0;
    for (int i = 0; i < 12; ++i) {
      p.data.response[i][0] = kW[i] + 1.0;  // all above -1
      p.data.response[i][1] = kY[i] + 0.5;  // all above 0
    }
    p.correlation();
    p.theta = {0.6, 0.8, 0.1, 1.2, 0.5, 0.9, 1.1, 0.3};
    EXPECT_NEAR(p.objective(), 29.953968577132, 1e-8);
  }
}

// The response kinds of one position of a pair, with the data each reads.
enum class Kind {
  kRegular,
  kBinary,
  kOrdinal,
  kCensoredBelow,
  kCensoredAbove,
  kTruncatedBelow,
  kTruncatedAbove,
  kTruncatedBoth
};

void makePosition(Problem& p, int32_t position, Kind kind) {
  const std::vector<int32_t> columns =
      position == 0 ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{0, 2};
  const double* source = position == 0 ? kW : kY;
  Equation& e = position == 0 ? p.first : p.second;
  auto value = [&](int i) { return source[i]; };
  switch (kind) {
    case Kind::kRegular:
      p.regular(position, source, columns);
      return;
    case Kind::kBinary:
      p.equation(position, kResponseDiscrete, columns, false);
      e.response.levelCount = 2;
      for (int i = 0; i < 12; ++i) p.data.codes[i][position] = position == 0 ? kB1[i] : kB2[i];
      return;
    case Kind::kOrdinal:
      p.equation(position, kResponseDiscrete, columns, false, 1);
      e.response.levelCount = 3;
      for (int i = 0; i < 12; ++i) p.data.codes[i][position] = kK[i];
      return;
    case Kind::kCensoredBelow:
    case Kind::kCensoredAbove: {
      // Censored at 0.5 from below, or at 1.5 from above.
      const bool below = kind == Kind::kCensoredBelow;
      p.equation(position, kResponseCensored, columns, true);
      for (int i = 0; i < 12; ++i) {
        const bool limited = below ? value(i) <= 0.5 : value(i) >= 1.5;
        p.data.response[i][position] = limited ? (below ? 0.5 : 1.5) : value(i);
        p.data.codes[i][position] = limited ? (below ? kLdvBelowUpper : kLdvAboveLower) : 0;
      }
      return;
    }
    default: {
      // Truncated at -2 from below, at 4 from above, or both, the limits fixed.
      p.equation(position, kResponseTruncated, columns, true);
      e.response.fixedLimits = true;
      e.response.limits.lower = -2;
      e.response.limits.upper = 4;
      e.response.limits.side = kind == Kind::kTruncatedBelow   ? kLdvAboveLower
                               : kind == Kind::kTruncatedAbove ? kLdvBelowUpper
                                                               : kLdvBetweenLimits;
      for (int i = 0; i < 12; ++i) p.data.response[i][position] = value(i);
      return;
    }
  }
}

int32_t parameterCount(Kind kind, int32_t position) {
  const int32_t regressors = position == 0 ? 3 : 2;
  if (kind == Kind::kBinary) return regressors;
  if (kind == Kind::kOrdinal) return regressors + 1;
  return regressors + 1;
}

TEST(LdvBivKernels, AnalyticGradientMatchesCentralDifferencesForEveryPair) {
  const Kind kinds[] = {Kind::kRegular,        Kind::kBinary,        Kind::kOrdinal,
                        Kind::kCensoredBelow,  Kind::kCensoredAbove, Kind::kTruncatedBelow,
                        Kind::kTruncatedAbove, Kind::kTruncatedBoth};
  for (Kind a : kinds)
    for (Kind b : kinds) {
      const int32_t n = parameterCount(a, 0) + parameterCount(b, 1) + 1;
      Problem p(n);
      makePosition(p, 0, a);
      makePosition(p, 1, b);
      p.correlation();
      // Coefficients, scales 1.3 and thresholds 0.9 where they stand; rho 0.4.
      for (int32_t k = 0; k < n; ++k) p.theta[static_cast<size_t>(k)] = 0.1 * ((k % 5) - 2);
      for (Equation* e : {&p.first, &p.second}) {
        for (void* s : e->scales) *static_cast<ParameterRecord*>(s)->valuePointer = 1.3;
        for (void* s : e->limits) *static_cast<ParameterRecord*>(s)->valuePointer = 0.9;
      }
      *p.rho.valuePointer = 0.4;
      const std::string what = "kinds " + std::to_string(static_cast<int>(a)) + "," +
                               std::to_string(static_cast<int>(b));
      p.expectGradientMatchesDifferences(2e-6, what.c_str());
    }
}

TEST(LdvBivKernels, OuterProductIsTheSumOfTheObservationsGradientProducts) {
  Problem p(8);
  p.regular(0, kW);
  p.binary(1, kB2);
  p.correlation();
  p.theta = {0.4, 0.9, 0.2, 0.8, -0.1, 0.4, 0.6, 0.35};
  const size_t n = p.theta.size();
  // Sigma over the observations of g_i g_i', g_i by central differences of observation i alone.
  std::vector<double> expected(n * (n + 1) / 2, 0.0);
  for (int32_t i = 0; i < 12; ++i) {
    p.data.only = i;
    const std::vector<double> g = p.numericGradient();
    for (size_t r = 0; r < n; ++r)
      for (size_t c = 0; c <= r; ++c) expected[r * (r + 1) / 2 + c] += g[r] * g[c];
  }
  p.data.only = -1;
  std::vector<double> packed(n * (n + 1) / 2, -1.0);
  LdvKernelCall call{&p.context};
  call.hessian = packed.data();
  EXPECT_EQ(ldvBivHessian(call), 0);
  EXPECT_EQ(call.objectiveEvaluations + call.gradientEvaluations, 0);
  for (size_t k = 0; k < packed.size(); ++k)
    EXPECT_NEAR(packed[k], expected[k], 1e-6 * (1 + std::fabs(expected[k]))) << k;
  // Without a destination nothing is written.
  LdvKernelCall none{&p.context};
  none.objective = -3;
  EXPECT_EQ(ldvBivHessian(none), 0);
  EXPECT_EQ(none.objective, -3);
}

TEST(LdvBivKernels, MissingOrInactiveCorrelationMeansIndependentEquations) {
  // The two probits of (kB1, kB2) with rho = 0, from the closed form per observation.
  const double beta[6] = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6};
  double independent = 0;
  for (int i = 0; i < 12; ++i) {
    const double a = beta[0] + beta[1] * kX[i] + beta[2] * kZ[i];
    const double b = beta[3] + beta[4] * kX[i] + beta[5] * kZ[i];
    independent -= std::log(0.5 * std::erfc(-(kB1[i] ? a : -a) / std::sqrt(2.0)));
    independent -= std::log(0.5 * std::erfc(-(kB2[i] ? b : -b) / std::sqrt(2.0)));
  }
  for (int variant = 0; variant < 2; ++variant) {
    Problem p(6);
    p.binary(0, kB1);
    p.binary(1, kB2);
    double held = 0.7;  // an inactive correlation keeps a value that must not be read
    p.rho.kind = kParamCorrelation;
    p.rho.designColumn = 0;
    p.rho.equationIndex = 1;
    p.rho.activeIndex = -1;
    p.rho.valuePointer = &held;
    if (variant == 0) p.context.correlationParameterCount = 0;
    p.theta.assign(beta, beta + 6);
    EXPECT_NEAR(p.objective(), independent, 1e-10) << variant;
    p.expectGradientMatchesDifferences(1e-6, "independent");
  }
  // The look-up finds a pair whichever way round it is named.
  Problem p(1);
  ParameterRecord other;
  other.designColumn = 0;
  other.equationIndex = 2;
  p.rho.designColumn = 1;
  p.rho.equationIndex = 3;
  ParameterRecord* list[2] = {&other, &p.rho};
  p.context.correlationParameters = list;
  p.context.correlationParameterCount = 2;
  EXPECT_EQ(ldvFindPairCorrelation(p.context, 3, 1), &p.rho);
  EXPECT_EQ(ldvFindPairCorrelation(p.context, 1, 3), &p.rho);
  EXPECT_EQ(ldvFindPairCorrelation(p.context, 2, 0), &other);
  EXPECT_EQ(ldvFindPairCorrelation(p.context, 0, 1), nullptr);
}

TEST(LdvBivKernels, CorrelationNearOneStaysFiniteAndIsCharged) {
  // Two regular responses and a bivariate probit at rho = 0.999 (inside the clamp): finite, and
  // the analytic gradient still matches central differences.
  Problem regular(8);
  regular.regular(0, kW);
  regular.regular(1, kY, {0, 1});
  regular.correlation();
  regular.theta = {0.4, 0.9, 0.2, 0.8, 0.7, 1.1, 1.3, 0.999};
  EXPECT_TRUE(std::isfinite(regular.objective()));
  // The likelihood is sharply curved in rho there: a small difference step.
  regular.expectGradientMatchesDifferences(1e-5, "regular, rho 0.999", 1e-8);
  Problem probit(7);
  makeBivariateProbit(probit);
  probit.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, -0.999};
  EXPECT_TRUE(std::isfinite(probit.objective()));
  probit.expectGradientMatchesDifferences(1e-5, "probit, rho -0.999", 1e-8);
  // Beyond 0.9999999 the value is the clamped one plus 1e40 times the squared excess per
  // observation: 12 * 1e40 * (5e-8)^2 = 3e26 for rho = 0.99999995.
  for (const double sign : {1.0, -1.0}) {
    probit.theta[6] = sign * 0.9999999;
    const double atClamp = probit.objective();
    probit.theta[6] = sign * 0.99999995;
    const double beyond = probit.objective();
    EXPECT_NEAR(beyond - atClamp, 3e26, 3e26 * 1e-6) << sign;
    const std::vector<double> g = probit.gradient();
    EXPECT_GT(sign * g[6], 1e32);  // 12 * 1e40 * 5e-8 = 6e33 pushes rho back inside
  }
}

TEST(LdvBivKernels, ScaleBelowTheFloorIsClampedAndChargedOnce) {
  // A sigma of 1e-9 is evaluated at the floor 1.053671212772351e-8 and charged
  // 1e40 (floor - sigma)^2 once per evaluation, not per observation.
  Problem p(8);
  p.regular(0, kW);
  p.binary(1, kB2);
  p.correlation();
  const double floor = p.context.scaleFloor;
  p.theta = {0.4, 0.9, 0.2, floor, -0.1, 0.4, 0.6, 0.35};
  const double atFloor = p.objective();
  EXPECT_EQ(p.context.penaltyActive, 0);
  p.theta[3] = 1e-9;
  const double penalty = 1e40 * (floor - 1e-9) * (floor - 1e-9);
  EXPECT_NEAR(p.objective() - atFloor, penalty, 1e-9 * penalty);
  EXPECT_EQ(p.context.penaltyActive, 1);
  EXPECT_NEAR(p.context.penaltySum, penalty, 1e-12 * penalty);
  p.context.penaltyOff = true;
  EXPECT_EQ(p.objective(), atFloor);
}

TEST(LdvBivKernels, TermsThatCannotBeComputedGiveLdvHuge) {
  // sigma 0.5 and a residual of 1e308 in both equations of the first observation: each
  // standardised value is kLdvHuge, the joint term is kLdvHuge, and with the log sigma terms of
  // two point values the observation's sum stays kLdvHuge; the objective is at least kLdvHuge.
  {
    Problem p(8);
    p.regular(0, kW);
    p.regular(1, kY, {0, 1});
    p.correlation();
    p.theta = {0.4, 0.9, 0.2, 0.5, 0.7, 1.1, 0.5, 0.3};
    p.data.response[0] = {1e308, 1e308};
    EXPECT_GE(p.objective(), kLdvHuge);
  }
  // A sum that is not a number is reported as a value that cannot be computed: the objective is
  // then exactly kLdvHuge, as for a sum beyond kLdvHuge.
  {
    Problem p(8);
    p.regular(0, kW);
    p.binary(1, kB2);
    p.correlation();
    // sigma 1.3: a response value that is not a number then makes the observation's sum not a
    // number (below 1 the guarded division would give kLdvHuge first).
    p.theta = {0.4, 0.9, 0.2, 1.3, -0.1, 0.4, 0.6, 0.35};
    p.data.response[3][0] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(p.objective(), kLdvHuge);
    double value = 0;
    p.gradient(&value);
    EXPECT_EQ(value, kLdvHuge);
    EXPECT_EQ(ldvBivLogLikBayes(p.context, p.pair, 2, nullptr, nullptr), kLdvHuge);
    // The outer product keeps the three observations before it, and no later one.
    const size_t n = p.theta.size();
    std::vector<double> partial(n * (n + 1) / 2), firstThree(n * (n + 1) / 2);
    LdvKernelCall call{&p.context};
    call.hessian = partial.data();
    EXPECT_EQ(ldvBivHessian(call), 0);
    p.data.design.resize(3);
    call.hessian = firstThree.data();
    EXPECT_EQ(ldvBivHessian(call), 0);
    for (size_t k = 0; k < partial.size(); ++k) EXPECT_EQ(partial[k], firstThree[k]) << k;
    EXPECT_GT(firstThree[0], 0);
  }
}

TEST(LdvBivKernels, TruncationWithoutLimitsOnAnObservationDropsOut) {
  // Both responses truncated, their limits from the observations' codes: the second response
  // carries none on any observation, so the pair is the first's truncated density with the
  // second read as a regular response.
  auto build = [](Problem& p, bool secondTruncated) {
    p.equation(0, kResponseTruncated, {0, 1, 2}, true);
    p.first.response.limits.lower = -2;
    p.first.response.limits.upper = 4;
    if (secondTruncated) {
      p.equation(1, kResponseTruncated, {0, 1}, true);
    } else {
      p.regular(1, kY, {0, 1});
    }
    for (int i = 0; i < 12; ++i) {
      p.data.response[i] = {kW[i], kY[i]};
      p.data.codes[i] = {i % 3 == 0 ? kLdvBetweenLimits : kLdvAboveLower, 0};
    }
    p.correlation();
    p.theta = {0.6, 0.8, 0.1, 1.2, 0.5, 0.9, 1.1, 0.3};
  };
  Problem both(8), one(8);
  build(both, true);
  build(one, false);
  EXPECT_NEAR(both.objective(), one.objective(), 1e-12);
  both.expectGradientMatchesDifferences(2e-6, "one truncation per observation");
  // The first response's correction alone, by hand for observation 1 (lower limit -2 only):
  // x beta = 0.6 - 0.8 * 0.7 + 0.1 * (-0.2) = 0.02, P(y* > -2) = Phi(2.02 / 1.2); the density
  // is divided by it, so -log L gains log P.
  Problem first(8);
  build(first, true);
  first.data.only = 1;
  Problem plain(8);
  build(plain, true);
  plain.first.response.kind = kResponseContinuous;
  plain.data.only = 1;
  EXPECT_NEAR(first.objective() - plain.objective(),
              std::log(0.5 * std::erfc(-(2.02 / 1.2) / std::sqrt(2.0))), 1e-12);
}

TEST(LdvBivKernels, IndependentLogisticEquationAddsItsTerms) {
  // A logistic binary equation of kB1 on (1, x) beside the bivariate probit adds
  // -log F(+-(a + b x)) per observation, F the logistic distribution function.
  Problem p(9);
  makeBivariateProbit(p);
  EquationRecord logitRecord;
  Equation logit(logitRecord);
  for (int32_t column : {0, 1}) p.add(logit, kParamRegression, column, logit.regressors);
  logit.response.kind = kResponseDiscrete;
  logit.response.distribution = 2;
  logit.response.levelCount = 2;
  logit.response.designPosition = 0;  // the codes of kB1
  logit.record.regressionParameters = view(logit.regressors);
  logit.record.response = &logit.response;
  EquationRecord* logits[1] = {&logit.record};
  p.context.logitEquations = logits;
  p.context.logitEquationCount = 1;
  p.theta = {0.2, -0.5, 0.3, -0.1, 0.4, 0.6, 0.3, 0.0, 0.0};
  const double pairOnly = p.objective();
  p.theta[7] = 0.25;
  p.theta[8] = -0.8;
  double logistic = 0;
  for (int i = 0; i < 12; ++i) {
    const double eta = 0.25 - 0.8 * kX[i];
    logistic += std::log1p(std::exp(kB1[i] ? -eta : eta));
  }
  EXPECT_NEAR(p.objective() - pairOnly, logistic - 12 * std::log(2.0), 1e-10);
  p.expectGradientMatchesDifferences(2e-6, "with a logistic equation");
}

TEST(LdvBivKernels, HeteroscedasticAndBoxCoxEquationsInAPair) {
  // A probit of kB1 whose scale is exp(gamma z / 2) beside the regression of the Box-Cox
  // transform of y + 1. At rho = 0 the pair's -log L is the sum of the two models' alone, whose
  // values come from tests/procs/limdep/ldv_kernel_reference.R: 10.320830889103195 and
  // 20.219254580990732.
  Problem p(10);
  p.binary(0, kB1);
  p.add(p.first, kParamHetero, 2, p.first.scales);
  p.first.record.scaleParameters = view(p.first.scales);
  p.first.record.hasHetero = true;
  p.first.record.heteroLink = 1;
  double shifted[12];
  for (int i = 0; i < 12; ++i) shifted[i] = kY[i] + 1;
  p.regular(1, shifted);
  std::vector<void*> powers;
  ParameterRecord& lambda = p.add(p.second, kParamBoxCox, -1, powers);
  BoxCoxGroup group;
  group.power = &lambda;
  group.transformedResponse = &p.second.response;
  p.second.record.boxCoxParameters = view(powers);
  p.second.record.boxCoxGroups = {&group};
  p.second.response.responseTransformed = true;
  p.second.response.boxCoxPower = &lambda;
  p.correlation();
  p.theta = {0.2, -0.5, 0.3, 0.4, 0.5, 1.0, -0.2, 1.3, 0.3, 0.0};
  EXPECT_NEAR(p.objective(), 10.320830889103195 + 20.219254580990732, 1e-10);
  p.expectGradientMatchesDifferences(2e-6, "hetero and Box-Cox, rho 0");
  p.theta[9] = -0.45;
  for (int32_t link = 1; link <= 3; ++link) {
    p.first.record.heteroConstant = link > 1;
    p.first.record.heteroLink = link;
    p.expectGradientMatchesDifferences(2e-6, ("hetero link " + std::to_string(link)).c_str());
  }
}

}  // namespace
