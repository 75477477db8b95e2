// Tests of the bivariate likelihood kernels on a small data set of twelve observations.
// Reference values: tests/procs/limdep/ldv_kernel_bi_reference.py (a scipy maximisation of the
// bivariate probit likelihood with scipy.stats.multivariate_normal.cdf, and the joint
// log-likelihoods of the other response pairs from scipy's normal and bivariate normal
// functions); gradients against central differences of the objective.
#include "procs/limdep/ldv_kernel_bi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "procs/limdep/ldv_eval_model.h"
#include "procs/limdep/ldv_prob_functions.h"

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

// One equation: regressors on the given design columns, then its scale and its thresholds.
struct Equation {
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, limits;
  ResponseRecord response;
  EquationRecord record;
};

struct Problem {
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Data data;
  std::vector<double> theta;
  std::vector<double> buffer;
  Equation first, second;
  ParameterRecord rho;
  EquationRecord* equations[2] = {&first.record, &second.record};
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
  void expectGradientMatchesDifferences(double tolerance, const char* what) {
    double value = 0;
    const std::vector<double> analytic = gradient(&value);
    EXPECT_NEAR(value, objective(), 1e-12 * std::fabs(value)) << what;
    const std::vector<double> numeric = numericGradient();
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

}  // namespace

namespace {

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

}  // namespace
