// Tests of the one-equation likelihood kernels and their observation evaluators on a small data
// set of twelve observations. Reference values: tests/procs/limdep/ldv_kernel_reference.R (R's
// glm and MASS::polr, and the closed-form log likelihoods) and, on
// tests/data/limdep/ldv_models.csv, tests/data/limdep/ldv_models_reference.py (scipy
// maximisations); gradients against central differences of the objective.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "procs/limdep/likelihood/observation_evaluators.h"
#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/kernel_frame.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {

using namespace limdep;

constexpr double kX[12] = {-1.2, -0.7, -0.3, 0.1, 0.4, 0.8, 1.1, 1.5, -0.9, 0.6, 2.0, -1.6};
constexpr double kZ[12] = {0.5, -0.2, 1.1, 0.3, -0.8, 0.9, -1.4, 0.2, 0.7, -0.5, 1.3, -1.0};
constexpr int32_t kB[12] = {0, 0, 1, 0, 1, 1, 0, 1, 1, 0, 1, 0};
constexpr double kY[12] = {-0.4, 0.0, 0.9, 0.0, 1.7, 2.2, 0.0, 3.1, 0.3, 0.0, 2.9, 0.0};
constexpr int32_t kK[12] = {0, 0, 1, 0, 2, 1, 0, 2, 1, 1, 2, 0};

// The observations: design row (1, x, z, and a fourth column the data set of the scipy checks
// fills); response columns (main response, second response);
// codes likewise; optional weight, frequency and skip per observation.
struct Data {
  std::vector<std::array<double, 4>> design;
  std::vector<std::array<double, 2>> response;
  std::vector<std::array<int32_t, 2>> codes;
  std::vector<double> weight, frequency;
  std::vector<int32_t> skip;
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
  c.skipObservation = d.skip.empty() ? 0 : d.skip[i];
  if (!d.weight.empty()) c.weightValue = &d.weight[i];
  if (!d.frequency.empty()) c.frequencyValue = &d.frequency[i];
  return 1;
}

// The same observations laid out as a table source lays them, skipped ones left out: per row the
// design values, the weight and the frequency; the codes two per row. Its `take` hands over runs
// of rows as the group's table does.
struct Table {
  static constexpr size_t kRowDoubles = 6;
  std::vector<double> rows;
  std::vector<int32_t> codes;
  std::array<double, 2> response = {0, 0};
  size_t row = 0, count = 0;
  explicit Table(const Data& d) {
    for (size_t i = 0; i < d.design.size(); ++i) {
      if (!d.skip.empty() && d.skip[i] != 0) continue;
      rows.insert(rows.end(), d.design[i].begin(), d.design[i].end());
      rows.push_back(d.weight.empty() ? 1.0 : d.weight[i]);
      rows.push_back(d.frequency.empty() ? 1.0 : d.frequency[i]);
      codes.insert(codes.end(), d.codes[i].begin(), d.codes[i].end());
      ++count;
    }
  }
};

void firstTableRow(LdvLikelihoodContext& c, int32_t) { static_cast<Table*>(c.source.state)->row = 0; }

int32_t nextTableRow(LdvLikelihoodContext& c) {
  Table& t = *static_cast<Table*>(c.source.state);
  if (t.row >= t.count) return 0;
  const size_t i = t.row++;
  c.designRow = t.rows.data() + i * Table::kRowDoubles;
  c.responseRow = t.response.data();
  c.responseCodes = t.codes.data() + 2 * i;
  c.weightValue = c.designRow + 4;
  c.frequencyValue = c.designRow + 5;
  c.skipObservation = 0;
  return 1;
}

int32_t takeTableRows(LdvLikelihoodContext& c, int32_t most, LdvObservationRun& run) {
  Table& t = *static_cast<Table*>(c.source.state);
  const size_t count = std::min<size_t>(static_cast<size_t>(most), t.count - t.row);
  if (count == 0) return 0;
  run.designRows = t.rows.data() + t.row * Table::kRowDoubles;
  run.rowStride = Table::kRowDoubles;
  run.responseCodes = t.codes.data() + 2 * t.row;
  run.codeStride = 2;
  run.weightIndex = 4;
  run.frequencyIndex = 5;
  t.row += count - 1;
  nextTableRow(c);
  return static_cast<int32_t>(count);
}

// One equation's records: regressors on design columns, then the scale, thresholds and frontier
// parameters, numbered in that order from `firstIndex` with their values in `theta`.
struct Equation {
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, limits, frontier;
  ResponseRecord response;
  EquationRecord record;
};

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

void build(Equation& e, std::vector<double>& theta, int32_t firstIndex, int32_t regressors,
           int32_t kind, bool scale, int32_t thresholds, int32_t frontier, int32_t column) {
  int32_t index = firstIndex;
  auto add = [&](int32_t parameterKind, int32_t designColumn, std::vector<void*>& list) {
    ParameterRecord& p = e.parameters.emplace_back();
    p.kind = parameterKind;
    p.designColumn = designColumn;
    p.activeIndex = index;
    p.valuePointer = &theta[index++];
    list.push_back(&p);
  };
  for (int32_t k = 0; k < regressors; ++k) add(kParamRegression, k, e.regressors);
  if (scale) add(kParamScale, -1, e.scales);
  for (int32_t k = 0; k < thresholds; ++k) add(kParamLimit, -1, e.limits);
  for (int32_t k = 0; k < frontier; ++k) add(kParamFrontier, -1, e.frontier);
  e.response.kind = kind;
  e.response.designPosition = column;
  e.record.regressionParameters = view(e.regressors);
  e.record.scaleParameters = view(e.scales);
  e.record.limitParameters = view(e.limits);
  e.record.frontierParameters = view(e.frontier);
  e.record.response = &e.response;
}

struct Problem {
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Data data;
  std::vector<double> theta;
  std::vector<double> buffer;
  Equation main, logit;
  EquationRecord* logitList[1] = {&logit.record};
  LdvLikelihoodContext context;

  explicit Problem(int32_t parameters) : theta(parameters, 0.0), buffer(parameters, 0.0) {
    for (int32_t i = 0; i < 12; ++i) {
      data.design.push_back({1.0, kX[i], kZ[i]});
      data.response.push_back({kY[i], 0.0});
      data.codes.push_back({kB[i], kZ[i] > 0 ? 1 : 0});
    }
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&data, firstObservation, nextObservation};
    context.usedObservationCount = 12;
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency = 12;
    context.parameterCount = parameters;
    context.gradientBuffer = buffer.data();
    context.mainEquation = &main.record;
  }
  double objective() {
    LdvKernelCall call{&context};
    EXPECT_EQ(ldvUniObjective(call), 0);
    return call.objective;
  }
  std::vector<double> gradient() {
    std::vector<double> g(theta.size());
    LdvKernelCall call{&context};
    call.gradient = g.data();
    EXPECT_EQ(ldvUniGradient(call), 0);
    return g;
  }
  // Central differences of the objective, step h.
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
};

// A binary response of two categories with the first threshold fixed at 0.
void makeBinary(Problem& p, int32_t distribution) {
  build(p.main, p.theta, 0, 3, kResponseDiscrete, false, 0, 0, 0);
  p.main.response.levelCount = 2;
  p.main.response.distribution = distribution;
}

// A Tobit model censored at 0 from below: the data pass codes those observations -2.
void makeTobit(Problem& p) {
  build(p.main, p.theta, 0, 3, kResponseCensored, true, 0, 0, 0);
  for (int i = 0; i < 12; ++i) {
    p.data.codes[i][0] = kY[i] <= 0 ? kLdvBelowUpper : 0;
    p.data.response[i][0] = std::max(kY[i], 0.0);
  }
}

void expectGradientMatchesDifferences(Problem& p, double tolerance) {
  const std::vector<double> analytic = p.gradient();
  const std::vector<double> numeric = p.numericGradient();
  for (size_t k = 0; k < analytic.size(); ++k)
    EXPECT_NEAR(analytic[k], numeric[k], tolerance * (1 + std::fabs(numeric[k])))
        << "parameter " << k;
}

TEST(LdvUniKernels, BinaryProbitAndLogitAgainstGlm) {
  // Rows: distribution, glm estimates, -logLik at them.
  struct Case {
    int32_t distribution;
    double beta[3];
    double negLogLik;
  };
  const Case cases[] = {
      {1, {-0.14071990548243088, 0.93429313930147417, 1.38144217174189676}, 4.7791009145074819},
      {2, {-0.2639051193291771, 1.5141229639685498, 2.3011166531014728}, 4.8250017175179964},
  };
  for (const Case& c : cases) {
    Problem p(3);
    makeBinary(p, c.distribution);
    p.theta.assign(c.beta, c.beta + 3);
    EXPECT_NEAR(p.objective(), c.negLogLik, 1e-9 * c.negLogLik);
    // glm's estimates are a stationary point of the likelihood.
    for (double g : p.gradient()) EXPECT_NEAR(g, 0, 1e-6);
  }
}

// Replaces the problem's observations by those of tests/data/limdep/ldv_models.csv: design row
// (1, x1, x2, z) and the main response from column `response` (3 yt, 4 yf, 5 yp; yp also as the
// level code).
void loadModelsData(Problem& p, int response) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/limdep/ldv_models.csv");
  ASSERT_TRUE(in.good());
  p.data = Data{};
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream cells(line);
    std::array<double, 6> v{};
    for (double& cell : v) {
      std::string text;
      std::getline(cells, text, ',');
      cell = std::stod(text);
    }
    p.data.design.push_back({1.0, v[0], v[1], v[2]});
    p.data.response.push_back({v[static_cast<size_t>(response)], 0.0});
    p.data.codes.push_back({response == 5 ? static_cast<int32_t>(v[5]) : 0, 0});
  }
  const auto n = static_cast<int32_t>(p.data.design.size());
  ASSERT_EQ(n, 400);
  p.context.usedObservationCount = n;
  p.context.sumWeight = p.context.sumFrequency = p.context.sumWeightFrequency = n;
}

// At the scipy maximum of each likelihood (ldv_models_reference.py prints the estimates and log
// likelihoods) the objective is -log L and the gradient vanishes to the scipy fit's precision
// (its 400-term sums stay below 1e-4).
TEST(LdvUniKernels, TruncatedFrontierAndHeteroscedasticProbitAtScipyMaxima) {
  Problem truncated(4);
  build(truncated.main, truncated.theta, 0, 3, kResponseTruncated, true, 0, 0, 0);
  truncated.main.response.fixedLimits = true;
  truncated.main.response.limits.side = kLdvAboveLower;
  truncated.main.response.limits.lower = 0;
  loadModelsData(truncated, 3);
  truncated.theta = {0.595093346159, 0.891250910505, -0.454932474222, 1.113430896460};
  EXPECT_NEAR(truncated.objective(), 351.929721671033, 1e-9 * 351.93);
  for (double g : truncated.gradient()) EXPECT_NEAR(g, 0, 1e-4);
  expectGradientMatchesDifferences(truncated, 1e-5);

  // Half-normal production frontier: the scale is sigma_v, the frontier parameter sigma_u.
  Problem frontier(5);
  build(frontier.main, frontier.theta, 0, 3, kResponseFrontier, true, 0, 1, 0);
  frontier.main.response.frontierType = kLdvFrontierHalfNormal;
  loadModelsData(frontier, 4);
  frontier.theta = {0.981405757452, 0.581348233415, 0.499855715727, 0.219045472619, 0.873424485352};
  EXPECT_NEAR(frontier.objective(), 318.825250419260, 1e-9 * 318.83);
  for (double g : frontier.gradient()) EXPECT_NEAR(g, 0, 1e-4);
  expectGradientMatchesDifferences(frontier, 1e-5);

  // Probit of yp = 1 with the scale sqrt(1 + exp(gamma z)): exponential link with the constant.
  Problem hetero(4);
  makeBinary(hetero, 1);
  ParameterRecord& gamma = hetero.main.parameters.emplace_back();
  gamma.kind = kParamHetero, gamma.designColumn = 3, gamma.activeIndex = 3;
  gamma.valuePointer = &hetero.theta[3];
  hetero.main.scales.push_back(&gamma);
  hetero.main.record.scaleParameters = view(hetero.main.scales);
  hetero.main.record.hasHetero = true;
  hetero.main.record.heteroConstant = true;
  hetero.main.record.heteroLink = 1;
  loadModelsData(hetero, 5);
  hetero.theta = {0.607035627934, 0.562603350274, -0.611144945892, 0.394652326189};
  EXPECT_NEAR(hetero.objective(), 253.078378284062, 1e-9 * 253.08);
  for (double g : hetero.gradient()) EXPECT_NEAR(g, 0, 1e-4);
  expectGradientMatchesDifferences(hetero, 1e-5);
}

TEST(LdvUniKernels, BinaryScoresAndOuterProductAtGivenCoefficients) {
  Problem probit(3);
  makeBinary(probit, 1);
  probit.theta = {0.2, -0.5, 0.3};
  EXPECT_NEAR(probit.objective(), 10.300142750698202, 1e-12);
  const std::vector<double> g = probit.gradient();
  const double score[3] = {1.2088889250852692, -8.1427262754428202, -3.5847999086784701};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[k], score[k], 1e-10);
  std::vector<double> packed(6, -1.0);
  LdvKernelCall call{&probit.context};
  call.hessian = packed.data();
  EXPECT_EQ(ldvUniHessian(call), 0);
  const double outer[6] = {10.85508700399769388, -0.80504971453993657, 16.54798460059506127,
                           0.86210754538588708,  4.57960455146006673,  6.06467017380924744};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(packed[k], outer[k], 1e-10) << k;
  EXPECT_EQ(call.objectiveEvaluations + call.gradientEvaluations, 0);

  Problem logit(3);
  makeBinary(logit, 2);
  logit.theta = {0.2, -0.5, 0.3};
  EXPECT_NEAR(logit.objective(), 9.2534898036862767, 1e-12);
  const std::vector<double> gl = logit.gradient();
  const double logitScore[3] = {0.42640988613601949, -4.07546344836807606, -2.39566588564334726};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(gl[k], logitScore[k], 1e-10);
}

// A binary probit takes a pass of its own unless a parameter other than its regressors has a
// place in the gradient: here an unused threshold (not estimated for two categories), whose
// score is 0, sends the same model through the general per-observation path. Both give the same
// objective, gradient and outer product bit for bit, with weights, a skipped observation, a
// category the model does not know (the huge term), products beyond the largest double (the
// predictor left at 0), and far tails on both sides of the ratio's branches (|z| past 5, 20 and
// 10^4).
TEST(LdvUniKernels, BinaryProbitPassEqualsTheGeneralPath) {
  const std::vector<std::array<double, 3>> thetas = {
      {0.2, -0.5, 0.3}, {0.2, -8.0, 6.0}, {-3.0, 1e4, -2.5e4}, {0.1, 0.4, 1e10}};
  const auto prepare = [](Problem& p, const std::array<double, 3>& theta, bool unknownCategory) {
    const auto parameters = static_cast<int32_t>(p.theta.size());
    build(p.main, p.theta, 0, 3, kResponseDiscrete, false, parameters - 3, 0, 0);
    p.main.response.levelCount = 2;
    p.main.response.distribution = 1;
    std::copy(theta.begin(), theta.end(), p.theta.begin());
    p.context.hasWeightVariable = true;
    p.data.weight = {1, 2, 0.5, 1, 3, 1, 1, 0.25, 2, 1, 1, 1.5};
    p.context.sumWeight = p.context.sumWeightFrequency = 15.25;
    p.data.skip.assign(12, 0);
    p.data.skip[6] = 1;
    if (theta[2] == 1e10) {  // the product overflows, among the first eight rows and after
      p.data.design[3][2] = 1e300;
      p.data.design[10][2] = -1e300;
    }
    if (unknownCategory) p.data.codes[9][0] = 2;
  };
  for (const auto& theta : thetas) {
    for (bool unknownCategory : {false, true}) {
      Problem own(3), general(4);
      prepare(own, theta, unknownCategory);
      prepare(general, theta, unknownCategory);
      std::vector<double> g(3), gGeneral(4), packed(6, 0.0), packedGeneral(10, 0.0);
      const double value = ldvUniLogLikBayes(own.context, nullptr, g.data(), packed.data());
      const double valueGeneral =
          ldvUniLogLikBayes(general.context, nullptr, gGeneral.data(), packedGeneral.data());
      const double valueAlone = ldvUniLogLikBayes(own.context, nullptr, nullptr, nullptr);
      EXPECT_EQ(value, valueGeneral) << theta[1];
      EXPECT_EQ(valueAlone, valueGeneral) << theta[1];
      // The unknown category's huge term, weighted.
      EXPECT_EQ(unknownCategory, valueGeneral > 1e150) << theta[1];
      EXPECT_EQ(gGeneral[3], 0.0);
      for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(gGeneral[k])) << theta[1] << " " << k;
        EXPECT_EQ(g[k], gGeneral[k]) << theta[1] << " " << k;
      }
      for (int k = 0; k < 6; ++k) EXPECT_EQ(packed[k], packedGeneral[k]) << theta[1] << " " << k;
    }
  }
}

// The pass takes the observations a block at a time, eight linear predictors side by side
// (the overflow test only where a coefficient exceeds 1 in magnitude), the gradient sums two to
// a pair and up to six pairs side by side, the normal terms in runs by range: on 301
// observations (blocks of 128 and a partial one, counts that eight does not divide, far tails
// among near ones), with three regressors (a pair and one alone), four, seven, eleven (five
// pairs and one alone, as a model of ten variables and its intercept), fourteen (six pairs in a
// sweep, then one), one (the objective's sum and the one score in a sweep of their own), twelve
// (six pairs and nothing after) and thirteen (six pairs, then one alone; the objective's sum
// goes with the first sweep where no category is unknown), weights and frequencies, skipped
// rows, far tails, unknown categories and a term past the huge value in the last block (the pass
// stops there with the scores before it added), it gives the general path's objective, gradient
// and outer product bit for bit; and so it does where a table source hands the same
// observations over in runs of rows (128, 128 and 27: the 301 less the 18 skipped ones). Beyond
// four regressors the design's four columns are taken again (columns 0, 3, 2, 1, 0, ...), each
// regressor at a gradient position of its own: up to four regressors a pair's columns lie side
// by side in the row, beyond that not.
TEST(LdvUniKernels, BinaryProbitPassEqualsTheGeneralPathOverBlocks) {
  struct Case {
    int32_t regressors;
    std::vector<double> theta;
    bool unknown, stop;  // unknown categories among the codes; a term past the huge value
  };
  const std::vector<Case> cases = {
      {3, {0.2, -0.5, 0.3}, false, false},
      {4, {0.2, -0.5, 0.3, 0.7}, false, false},
      {4, {-1.0, 6.0, -9.0, 4.0}, false, false},
      {4, {0.2, -0.5, 0.3, 0.7}, true, false},
      {4, {0.2, -0.5, 0.3, 1.0}, false, true},
      {7, {0.2, -0.25, 0.15, 0.35, -0.1, 0.05, 0.2}, false, false},
      {11, {0.1, -0.2, 0.15, 0.3, -0.1, 0.05, 0.2, -0.15, 0.1, -0.05, 0.25}, false, false},
      {11, {0.1, -2.0, 1.5, 0.3, -0.1, 0.05, 0.2, -0.15, 0.1, -0.05, 0.25}, true, false},
      {14,
       {0.1, -0.2, 0.15, 0.3, -0.1, 0.05, 0.2, -0.15, 0.1, -0.05, 0.25, 0.1, -0.3, 0.05},
       false,
       false},
      {1, {0.2, 0.0}, false, false},
      {12, {0.1, -0.2, 0.15, 0.3, -0.1, 0.05, 0.2, -0.15, 0.1, -0.05, 0.25, 0.1}, false, false},
      {13,
       {0.1, -0.2, 0.15, 0.3, -0.1, 0.05, 0.2, -0.15, 0.1, -0.05, 0.25, 0.1, -0.3},
       false,
       false}};
  constexpr size_t kRows = 301;
  const auto prepare = [&](Problem& p, const Case& c) {
    const auto parameters = static_cast<int32_t>(p.theta.size());
    build(p.main, p.theta, 0, c.regressors, kResponseDiscrete, false, parameters - c.regressors, 0,
          0);
    p.main.response.levelCount = 2;
    p.main.response.distribution = 1;
    std::copy(c.theta.begin(), c.theta.begin() + c.regressors, p.theta.begin());
    for (int32_t k = 4; k < c.regressors; ++k)
      p.main.parameters[size_t(k)].designColumn = (3 * k) % 4;
    p.data = Data{};
    double weightSum = 0, frequencySum = 0, weightFrequencySum = 0;
    for (size_t i = 0; i < kRows; ++i) {
      const double t = static_cast<double>(i);
      const double x = 2.5 * std::sin(0.37 * t + 0.1), z = 1.7 * std::cos(0.91 * t);
      double v = (i % 53 == 7) ? 30.0 * std::sin(t) : 0.8 * std::sin(1.3 * t);  // far tails
      if (c.stop && i == 290) v = 1e80;  // -log Phi of about -1e80 passes the huge value
      p.data.design.push_back({1.0, x, z, v});
      p.data.response.push_back({0.0, 0.0});
      const int32_t code = c.unknown && i % 61 == 5 ? 2 : (std::sin(2.1 * t) + 0.3 * x > 0 ? 1 : 0);
      p.data.codes.push_back({code, 0});
      p.data.skip.push_back(i % 17 == 3 ? 1 : 0);
      const double w = 0.5 + (i % 5) * 0.25, f = 1.0 + (i % 3);
      p.data.weight.push_back(w);
      p.data.frequency.push_back(f);
      if (p.data.skip.back() != 0) continue;
      weightSum += w;
      frequencySum += f;
      weightFrequencySum += w * f;
    }
    p.context.hasWeightVariable = true;
    p.context.sumWeight = weightSum;
    p.context.sumFrequency = frequencySum;
    p.context.sumWeightFrequency = weightFrequencySum;
  };
  for (const Case& c : cases) {
    const auto n = static_cast<size_t>(c.regressors);
    Problem own(c.regressors), general(c.regressors + 1);
    prepare(own, c);
    prepare(general, c);
    std::vector<double> g(n), gGeneral(n + 1), packed(n * (n + 1) / 2, 0.0),
        packedGeneral((n + 1) * (n + 2) / 2, 0.0);
    const double value = ldvUniLogLikBayes(own.context, nullptr, g.data(), packed.data());
    const double valueGeneral =
        ldvUniLogLikBayes(general.context, nullptr, gGeneral.data(), packedGeneral.data());
    const double valueAlone = ldvUniLogLikBayes(own.context, nullptr, nullptr, nullptr);
    Table table(own.data);
    ASSERT_EQ(table.count, kRows - 18);
    own.context.source = {&table, firstTableRow, nextTableRow, takeTableRows};
    std::vector<double> gTable(n), packedTable(n * (n + 1) / 2, 0.0);
    const double valueTable =
        ldvUniLogLikBayes(own.context, nullptr, gTable.data(), packedTable.data());
    const double valueTableAlone = ldvUniLogLikBayes(own.context, nullptr, nullptr, nullptr);
    EXPECT_EQ(value, valueGeneral) << c.regressors << " " << c.theta[1];
    EXPECT_EQ(valueAlone, valueGeneral) << c.regressors << " " << c.theta[1];
    EXPECT_EQ(valueTable, valueGeneral) << c.regressors << " " << c.theta[1];
    EXPECT_EQ(valueTableAlone, valueGeneral) << c.regressors << " " << c.theta[1];
    EXPECT_EQ(c.stop, valueGeneral == kLdvHuge) << valueGeneral;
    EXPECT_EQ(c.unknown || c.stop, valueGeneral > 1e150) << valueGeneral;
    for (size_t k = 0; k < n; ++k) {
      EXPECT_TRUE(std::isfinite(gGeneral[k])) << k;
      EXPECT_NE(gGeneral[k], 0.0) << k;
      EXPECT_EQ(g[k], gGeneral[k]) << c.regressors << " " << c.theta[1] << " " << k;
      EXPECT_EQ(gTable[k], gGeneral[k]) << c.regressors << " " << c.theta[1] << " " << k;
    }
    // The packed lower triangle of the first n positions is the general one's leading block.
    for (size_t k = 0; k < packed.size(); ++k) {
      EXPECT_EQ(packed[k], packedGeneral[k]) << c.regressors << " " << k;
      EXPECT_EQ(packedTable[k], packedGeneral[k]) << c.regressors << " " << k;
    }
  }
}

// Observations of fourteen design columns (the intercept, then sines and cosines of the row
// number), their weights, frequencies and codes, handed over one at a time.
struct WideRows {
  static constexpr size_t kColumns = 14;
  std::vector<std::array<double, kColumns>> design;
  std::vector<std::array<int32_t, 2>> codes;
  std::vector<double> weight, frequency;
  std::array<double, 2> response = {0, 0};
  size_t row = 0;
};

void firstWideRow(LdvLikelihoodContext& c, int32_t) {
  static_cast<WideRows*>(c.source.state)->row = 0;
}

int32_t nextWideRow(LdvLikelihoodContext& c) {
  WideRows& d = *static_cast<WideRows*>(c.source.state);
  if (d.row >= d.design.size()) return 0;
  const size_t i = d.row++;
  c.designRow = d.design[i].data();
  c.responseRow = d.response.data();
  c.responseCodes = d.codes[i].data();
  c.weightValue = &d.weight[i];
  c.frequencyValue = &d.frequency[i];
  c.skipObservation = 0;
  return 1;
}

// Where the regressors' columns lie side by side in the row in the parameters' order (as in a
// design of the model's variables), the pass reads two pairs of columns in one quad: with five,
// six, nine, eleven (two quads, a last pair and one alone: ten variables and the intercept),
// twelve, thirteen and fourteen regressors, over 301 weighted rows with frequencies, it gives
// the general path's objective and gradient bit for bit (the general path is taken where an
// unused threshold has a place in the gradient).
TEST(LdvUniKernels, BinaryProbitPassEqualsTheGeneralPathOnSideBySideColumns) {
  constexpr size_t kRows = 301;
  WideRows rows;
  double weightSum = 0, frequencySum = 0, weightFrequencySum = 0;
  for (size_t i = 0; i < kRows; ++i) {
    const double t = static_cast<double>(i);
    std::array<double, WideRows::kColumns> x{};
    x[0] = 1.0;
    for (size_t k = 1; k < WideRows::kColumns; ++k)
      x[k] = (k % 2 == 0 ? 1.3 : 0.9) * std::sin(0.37 * t * static_cast<double>(k) + 0.1 * k);
    rows.design.push_back(x);
    rows.codes.push_back({std::sin(2.1 * t) + 0.3 * x[1] > 0 ? 1 : 0, 0});
    const double w = 0.5 + (i % 5) * 0.25, f = 1.0 + (i % 3);
    rows.weight.push_back(w);
    rows.frequency.push_back(f);
    weightSum += w;
    frequencySum += f;
    weightFrequencySum += w * f;
  }
  for (int32_t regressors : {5, 6, 9, 11, 12, 13, 14}) {
    SCOPED_TRACE(::testing::Message() << regressors << " regressors");
    const auto prepare = [&](Problem& p) {
      const auto parameters = static_cast<int32_t>(p.theta.size());
      build(p.main, p.theta, 0, regressors, kResponseDiscrete, false, parameters - regressors, 0,
            0);
      p.main.response.levelCount = 2;
      p.main.response.distribution = 1;
      for (int32_t k = 0; k < regressors; ++k) p.theta[size_t(k)] = 0.3 * std::cos(1.7 * k);
      p.context.source = {&rows, firstWideRow, nextWideRow};
      p.context.hasWeightVariable = true;
      p.context.usedObservationCount = static_cast<int32_t>(kRows);
      p.context.sumWeight = weightSum;
      p.context.sumFrequency = frequencySum;
      p.context.sumWeightFrequency = weightFrequencySum;
    };
    Problem own(regressors), general(regressors + 1);
    prepare(own);
    prepare(general);
    const auto n = static_cast<size_t>(regressors);
    std::vector<double> g(n), gGeneral(n + 1);
    const double value = ldvUniLogLikBayes(own.context, nullptr, g.data(), nullptr);
    const double valueGeneral =
        ldvUniLogLikBayes(general.context, nullptr, gGeneral.data(), nullptr);
    EXPECT_EQ(value, valueGeneral);
    EXPECT_GT(valueGeneral, 0.0);
    EXPECT_EQ(gGeneral[n], 0.0);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NE(gGeneral[k], 0.0) << k;
      EXPECT_EQ(g[k], gGeneral[k]) << k;
    }
  }
}

TEST(LdvUniKernels, IndependentLogitEquationAddsItsTerms) {
  Problem p(5);
  build(p.main, p.theta, 0, 3, kResponseDiscrete, false, 0, 0, 0);
  p.main.response.levelCount = 2;
  build(p.logit, p.theta, 3, 2, kResponseDiscrete, false, 0, 0, 1);
  p.logit.response.levelCount = 2;
  p.logit.response.distribution = 2;
  p.context.logitEquations = p.logitList;
  p.context.logitEquationCount = 1;
  p.theta = {0.2, -0.5, 0.3, 0.1, 0.8};
  EXPECT_NEAR(p.objective(), 18.74079474433303, 1e-11);
  expectGradientMatchesDifferences(p, 1e-6);
}

TEST(LdvUniKernels, CensoredTruncatedOrdinalAndFrontierAgainstClosedForms) {
  Problem tobit(4);
  makeTobit(tobit);
  tobit.theta = {0.5, 1.0, -0.2, 1.3};
  EXPECT_NEAR(tobit.objective(), 15.130896021673347, 1e-11);
  expectGradientMatchesDifferences(tobit, 1e-6);

  // Truncated below 0 with a fixed limit; the non-positive observations are not in the sample.
  Problem truncated(4);
  build(truncated.main, truncated.theta, 0, 3, kResponseTruncated, true, 0, 0, 0);
  truncated.main.response.fixedLimits = true;
  truncated.main.response.limits.side = kLdvAboveLower;
  truncated.main.response.limits.lower = 0;
  for (int i = 0; i < 12; ++i) truncated.data.skip.push_back(kY[i] <= 0 ? 1 : 0);
  truncated.theta = {0.5, 1.0, -0.2, 1.3};
  EXPECT_NEAR(truncated.objective(), 6.179002463228783, 1e-11);
  expectGradientMatchesDifferences(truncated, 1e-6);

  // Ordered probit at MASS::polr's estimates: intercept -zeta1, threshold mu1 = zeta2 - zeta1.
  Problem ordered(4);
  build(ordered.main, ordered.theta, 0, 3, kResponseDiscrete, false, 1, 0, 0);
  ordered.main.response.levelCount = 3;
  for (int i = 0; i < 12; ++i) ordered.data.codes[i][0] = kK[i];
  const double zeta1 = -0.13256188019627688, zeta2 = 1.22209842598043505;
  ordered.theta = {-zeta1, 1.01860084965550590, 0.61173203967611833, zeta2 - zeta1};
  EXPECT_NEAR(ordered.objective(), 9.0315404708461084, 1e-8);
  for (double g : ordered.gradient()) EXPECT_NEAR(g, 0, 1e-3);  // polr's optimiser tolerance
  ordered.theta = {0.3, 0.7, -0.4, 0.9};
  expectGradientMatchesDifferences(ordered, 1e-6);

  // Production frontiers of y + 1: half-normal and exponential inefficiency.
  const int32_t distributions[2] = {kLdvFrontierHalfNormal, kLdvFrontierExponential};
  const double expected[2] = {47.667619231021412, 47.498986785898119};
  for (int d = 0; d < 2; ++d) {
    Problem frontier(5);
    build(frontier.main, frontier.theta, 0, 3, kResponseFrontier, true, 0, 1, 0);
    frontier.main.response.frontierType = distributions[d];
    for (int i = 0; i < 12; ++i) frontier.data.response[i][0] = kY[i] + 1;
    frontier.theta = {1.2, 0.6, -0.3, 0.5, 0.8};
    EXPECT_NEAR(frontier.objective(), expected[d], 1e-10 * expected[d]);
    expectGradientMatchesDifferences(frontier, 1e-6);
  }
}

TEST(LdvUniKernels, HeteroscedasticAndBoxCoxModelsAgainstClosedForms) {
  // Probit whose scale is exp(gamma z / 2): exponential link without a constant, no sigma.
  Problem hetero(4);
  makeBinary(hetero, 1);
  ParameterRecord& gamma = hetero.main.parameters.emplace_back();
  gamma.kind = kParamHetero, gamma.designColumn = 2, gamma.activeIndex = 3;
  gamma.valuePointer = &hetero.theta[3];
  hetero.main.scales.push_back(&gamma);
  hetero.main.record.scaleParameters = view(hetero.main.scales);
  hetero.main.record.hasHetero = true;
  hetero.main.record.heteroLink = 1;
  hetero.theta = {0.2, -0.5, 0.3, 0.4};
  EXPECT_NEAR(hetero.objective(), 10.320830889103195, 1e-11);
  expectGradientMatchesDifferences(hetero, 1e-6);

  // The three links with the constant: exponential, square and linear.
  const double withConstant[3] = {9.4519735496709227, 10.2261074237451, 10.375302966996529};
  hetero.main.record.heteroConstant = true;
  for (int32_t link = 1; link <= 3; ++link) {
    hetero.main.record.heteroLink = link;
    EXPECT_NEAR(hetero.objective(), withConstant[link - 1], 1e-11) << "link " << link;
    expectGradientMatchesDifferences(hetero, 1e-6);
  }

  // Regression of the Box-Cox transform of y + 1, with the Jacobian of the transform.
  Problem boxCox(5);
  build(boxCox.main, boxCox.theta, 0, 3, kResponseContinuous, true, 0, 0, 0);
  for (int i = 0; i < 12; ++i) boxCox.data.codes[i][0] = 0;
  for (int i = 0; i < 12; ++i) boxCox.data.response[i][0] = kY[i] + 1;
  ParameterRecord& lambda = boxCox.main.parameters.emplace_back();
  lambda.kind = kParamBoxCox, lambda.activeIndex = 4, lambda.valuePointer = &boxCox.theta[4];
  BoxCoxGroup group;
  group.power = &lambda;
  group.transformedResponse = &boxCox.main.response;
  std::vector<void*> powers = {&lambda};
  boxCox.main.record.boxCoxParameters = view(powers);
  boxCox.main.record.boxCoxGroups = {&group};
  boxCox.main.response.responseTransformed = true;
  boxCox.main.response.boxCoxPower = &lambda;
  boxCox.theta = {0.5, 1.0, -0.2, 1.3, 0.3};
  EXPECT_NEAR(boxCox.objective(), 20.219254580990732, 1e-11);
  expectGradientMatchesDifferences(boxCox, 1e-6);
}

TEST(LdvUniKernels, ObservationWeights) {
  // Without weights the objective is the plain sum; with weights normalised (the default) a
  // common factor changes nothing; with NONORMALIZE the weights enter as they stand.
  Problem p(3);
  makeBinary(p, 1);
  p.theta = {0.2, -0.5, 0.3};
  const double plain = p.objective();
  p.context.hasWeightVariable = true;
  p.data.weight.assign(12, 2.0);
  p.context.sumWeight = p.context.sumWeightFrequency = 24;
  EXPECT_NEAR(p.objective(), plain, 1e-12);
  p.context.weightNoNormalize = true;
  EXPECT_NEAR(p.objective(), 2 * plain, 1e-12);
  // A frequency of 2 on every observation doubles the objective.
  Problem f(3);
  makeBinary(f, 1);
  f.theta = {0.2, -0.5, 0.3};
  f.data.frequency.assign(12, 2.0);
  f.context.sumWeight = 12;
  EXPECT_NEAR(f.objective(), 2 * plain, 1e-12);
}

TEST(LdvUniKernels, FailuresPenaltiesAndEmptySamples) {
  // A frontier whose inefficiency scale overflows cannot be evaluated: the kernels fail, the
  // sampler entry returns the huge value.
  Problem frontier(5);
  build(frontier.main, frontier.theta, 0, 3, kResponseFrontier, true, 0, 1, 0);
  frontier.main.response.frontierType = kLdvFrontierHalfNormal;
  frontier.theta = {1.2, 0.6, -0.3, 0.5, 1e80};
  LdvKernelCall call{&frontier.context};
  call.objective = -7;
  EXPECT_EQ(ldvUniObjective(call), 1);
  EXPECT_EQ(call.objective, -7);
  std::vector<double> packed(15);
  call.hessian = packed.data();
  EXPECT_EQ(ldvUniHessian(call), 1);
  EXPECT_EQ(ldvUniLogLikBayes(frontier.context, nullptr, nullptr, nullptr), kLdvHuge);

  // A scale below the floor: the objective at the floor plus 1e40 (floor - sigma)^2, once.
  Problem tobit(4);
  makeTobit(tobit);
  tobit.context.scaleFloor = 0.5;
  tobit.theta = {0.5, 1.0, -0.2, 0.5};
  const double atFloor = tobit.objective();
  EXPECT_EQ(tobit.context.penaltyActive, 0);
  tobit.theta[3] = 0.4999999;
  EXPECT_NEAR(tobit.objective() - atFloor, 1e40 * 1e-7 * 1e-7, 1e-3 * 1e26);
  EXPECT_EQ(tobit.context.penaltyActive, 1);

  // An observation whose two terms (main and independent logistic equation) are both huge
  // makes the objective exactly the huge value.
  Problem twoHuge(5);
  makeBinary(twoHuge, 1);
  build(twoHuge.logit, twoHuge.theta, 3, 2, kResponseDiscrete, false, 0, 0, 1);
  twoHuge.logit.response.levelCount = 2;
  twoHuge.logit.response.distribution = 2;
  twoHuge.context.logitEquations = twoHuge.logitList;
  twoHuge.context.logitEquationCount = 1;
  twoHuge.data.codes[4] = {7, 7};  // no such category in either equation
  EXPECT_EQ(twoHuge.objective(), kLdvHuge);
  // One huge term in each of two observations: each is weighted in and the loop goes on.
  twoHuge.data.codes[4] = {7, 0};
  twoHuge.data.codes[9] = {7, 0};
  EXPECT_DOUBLE_EQ(twoHuge.objective(), 2 * kLdvHuge);

  // A restricted outcome fit: only observations whose selection value (here x) satisfies the
  // rule x > 0 count; a missing value counts as not selected.
  SelectionRecord positive;
  positive.conditions = {{nullptr, "", kSelectGt, 0, "", false, 0}};
  positive.conditionCount = 1;
  const SelectionRecord* rules[1] = {&positive};
  Problem restricted(3), kept(3);
  makeBinary(restricted, 1);
  makeBinary(kept, 1);
  restricted.theta = kept.theta = {0.2, -0.5, 0.3};
  for (int i = 0; i < 12; ++i) {
    restricted.data.response[i][1] = i == 7 ? std::numeric_limits<double>::quiet_NaN() : kX[i];
    kept.data.skip.push_back(kX[i] > 0 && i != 7 ? 0 : 1);
  }
  restricted.context.restrictBySelect = true;
  restricted.context.selectionColumn = 1;
  restricted.context.selectionRules = rules;
  restricted.context.selectionRuleCount = 1;
  EXPECT_DOUBLE_EQ(restricted.objective(), kept.objective());
  EXPECT_LT(restricted.objective(), 10.300142750698202);

  // No usable observation: zero objective, gradient and matrix.
  Problem empty(3);
  makeBinary(empty, 1);
  empty.data.skip.assign(12, 1);
  std::vector<double> g(3, 5.0), m(6, 5.0);
  EXPECT_EQ(ldvUniLogLikBayes(empty.context, nullptr, g.data(), m.data()), 0);
  for (double v : g) EXPECT_EQ(v, 0);
  for (double v : m) EXPECT_EQ(v, 0);
}

TEST(LdvEvaluation, BoxCoxScaleAndThresholds) {
  int32_t failed = 0;
  for (double lambda : {1e-7, 2e-6})
    EXPECT_NEAR(ldvBoxCox(2, lambda, &failed), std::log(2.0), 1e-6);
  EXPECT_NEAR(ldvBoxCox(3, 0.5, &failed), 2 * (std::sqrt(3.0) - 1), 1e-15);
  // d/dlambda of (x^l - 1)/l at l = 0 is (log x)^2 / 2; at l = 0.5 by the quotient rule.
  EXPECT_NEAR(ldvBoxCoxLambdaDerivative(3, 0, &failed), std::pow(std::log(3.0), 2) / 2, 1e-15);
  EXPECT_NEAR(ldvBoxCoxLambdaDerivative(3, 0.5, &failed),
              std::log(3.0) * std::sqrt(3.0) / 0.5 - (std::sqrt(3.0) - 1) / 0.25, 1e-14);
  EXPECT_EQ(failed, 0);
  ldvBoxCox(-1, 0, &failed);
  EXPECT_EQ(failed, 1);

  Problem p(5);
  build(p.main, p.theta, 0, 3, kResponseContinuous, true, 0, 0, 0);
  ParameterRecord& gamma = p.main.parameters.emplace_back();
  gamma.kind = kParamHetero, gamma.designColumn = 1, gamma.activeIndex = 4;
  gamma.valuePointer = &p.theta[4];
  p.main.scales.push_back(&gamma);
  p.main.record.scaleParameters = view(p.main.scales);
  int32_t clamped = 0;
  ScaleDerivatives d{};
  PenaltyTriple penalty{};
  p.theta[3] = 1e-9;
  EXPECT_EQ(ldvEquationScale(p.context, p.main.record, &clamped, &d, &penalty),
            1.053671212772351e-8);
  EXPECT_EQ(clamped, 1);
  EXPECT_DOUBLE_EQ(penalty.value, 1e40 * std::pow(1.053671212772351e-8 - 1e-9, 2));
  // Exponential HETERO link with the constant at index 0: sigma sqrt(2), c = sigma / (2 sqrt 2).
  p.theta[3] = 1.5;
  p.main.record.hasHetero = true;
  p.main.record.heteroConstant = true;
  p.main.record.heteroLink = 1;
  const double row[3] = {1, 0, 0};
  p.context.designRow = row;
  EXPECT_DOUBLE_EQ(ldvEquationScale(p.context, p.main.record, &clamped, &d, nullptr),
                   1.5 * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(d.c, 1.5 / (2 * std::sqrt(2.0)));
  EXPECT_EQ(clamped, 0);

  // Three categories, first threshold fixed: category 1 lies between 0 and the parameter.
  Problem o(4);
  build(o.main, o.theta, 0, 3, kResponseDiscrete, false, 1, 0, 0);
  o.main.response.levelCount = 3;
  o.theta[3] = 1.25;
  double lower = -1, upper = -1;
  EXPECT_EQ(ldvOrdinalThresholds(o.main.record, 1, &lower, &upper), kLdvBetweenLimits);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 1.25);
  EXPECT_EQ(ldvOrdinalThresholds(o.main.record, 2, &lower, &upper), kLdvAboveLower);
  EXPECT_EQ(lower, 1.25);
  EXPECT_EQ(ldvOrdinalThresholds(o.main.record, 3, &lower, &upper), -4);
}

TEST(LdvEvaluation, PackedRankOneUpdateSkipsZerosAndFillsTheBlock) {
  const double g[3] = {2, 0, -1};
  const double v[2] = {0, 3};
  std::vector<double> packed(6, 0.0), block(6, 0.0);
  ldvPackedRankOneUpdate(g, v, 3, 2, 0.5, packed.data(), block.data());
  // 0.5 g g' lower by rows: (2), (0, 0), (-1, 0, 0.5); block row 1 = 1.5 g.
  const double expected[6] = {2, 0, 0, -1, 0, 0.5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(packed[k], expected[k]) << k;
  const double expectedBlock[6] = {0, 0, 0, 3, 0, -1.5};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(block[k], expectedBlock[k]) << k;
}

}  // namespace

namespace {

TEST(LdvEvaluation, PackedCholeskyShrinkAndCorrelation) {
  // diag(0, 1) with pivoting: the 1 comes first, one deficient pivot, a zero column.
  double d01[3] = {0, 0, 1};
  int32_t perm[3] = {-1, -1, -1};
  EXPECT_EQ(ldvPackedCholesky(2, 1e-12, perm, d01), 1);
  EXPECT_EQ(perm[0], 1);
  EXPECT_EQ(perm[1], 0);
  EXPECT_EQ(d01[0], 1);
  EXPECT_EQ(d01[1], 0);
  EXPECT_EQ(d01[2], 0);
  // A positive definite 3x3 matrix: L L' reproduces the permuted matrix.
  const double a[3][3] = {{2, 1, 0.5}, {1, 5, 1.5}, {0.5, 1.5, 3}};
  double packed[6] = {2, 1, 5, 0.5, 1.5, 3};
  EXPECT_EQ(ldvPackedCholesky(3, 1e-12, perm, packed), 0);
  EXPECT_EQ(perm[0], 1);  // the largest diagonal first
  auto L = [&](int i, int j) { return j <= i ? packed[i * (i + 1) / 2 + j] : 0.0; };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      for (int k = 0; k < 3; ++k) s += L(i, k) * L(j, k);
      EXPECT_NEAR(s, a[perm[i]][perm[j]], 1e-14) << i << "," << j;
    }
  // Unpivoted [[4, 2], [2, 3]]: L = [[2, 0], [1, sqrt 2]].
  double small[3] = {4, 2, 3};
  EXPECT_EQ(ldvPackedCholesky(2, 0, nullptr, small), 0);
  EXPECT_DOUBLE_EQ(small[1], 1);
  EXPECT_DOUBLE_EQ(small[2], std::sqrt(2.0));

  // Off-diagonal 0.9 of order 3: margins 2 - 2.8 = -0.8, each off-diagonal times 1 / 1.8.
  double r[6] = {1, 0.9, 1, 0.9, 0.9, 1};
  double factors[3], smallest = 0;
  EXPECT_EQ(ldvShrinkToDiagonalDominance(3, r, &smallest, factors), 0);
  for (int k : {1, 3, 4}) EXPECT_NEAR(r[k], 0.9 / 1.8, 1e-15);
  for (int k : {0, 2, 5}) EXPECT_EQ(r[k], 1);
  EXPECT_NEAR(smallest, 1 / 1.8, 1e-15);
  double dominant[3] = {2, 0.5, 1};
  EXPECT_EQ(ldvShrinkToDiagonalDominance(2, dominant, &smallest, factors), 0);
  EXPECT_EQ(dominant[1], 0.5);
  EXPECT_EQ(smallest, 1);
  EXPECT_EQ(ldvShrinkToDiagonalDominance(2, dominant, &smallest, nullptr), 1);

  // Covariance [[4, 1.2, .], [1.2, 9, .], [., ., -1]]: correlation 0.2, missing with the
  // negative variance.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double cov[6] = {4, 1.2, 9, 0.3, 0.1, -1};
  double corr[6];
  ldvCorrelationFromCovariance(cov, 3, nullptr, corr);
  EXPECT_NEAR(corr[1], 0.2, 1e-15);
  EXPECT_EQ(corr[0], 1);
  EXPECT_TRUE(std::isnan(corr[3]) && std::isnan(corr[4]));
  EXPECT_EQ(corr[5], 1);
  const double covMissing[1] = {nan};
  double corrMissing[1];
  ldvCorrelationFromCovariance(covMissing, 1, nullptr, corrMissing);
  EXPECT_TRUE(std::isnan(corrMissing[0]));
}

TEST(LdvEvaluation, SelectionRulesAndOrdinalCategories) {
  // Rule 1: x = 1; rule 2: x > 5 OR x < 0.
  SelectionRecord first, second;
  first.conditions = {{nullptr, "", kSelectEq, 1, "", false, 0}};
  first.conditionCount = 1;
  second.conditions = {{nullptr, "", kSelectGt, 5, "", false, kSelectOr},
                       {nullptr, "", kSelectLt, 0, "", false, 0}};
  second.conditionCount = 2;
  const SelectionRecord* rules[2] = {&first, &second};
  struct Case {
    double value;
    int32_t result;
    const SelectionRecord* rule;
  };
  const Case cases[] = {{1, 0, &first}, {-1, 0, &second}, {6, 0, &second}, {2, 1, nullptr}};
  for (const Case& c : cases) {
    const SelectionRecord* matched = &first;
    EXPECT_EQ(dvkysel(rules, 2, &matched, c.value), c.result) << c.value;
    EXPECT_EQ(matched, c.rule) << c.value;
  }
  const SelectionRecord* untouched = &second;
  EXPECT_EQ(dvkysel(rules, 2, &untouched, std::numeric_limits<double>::quiet_NaN()), 1);
  EXPECT_EQ(untouched, &second);
  // x > 0 AND x < 3.
  SelectionRecord both;
  both.conditions = {{nullptr, "", kSelectGt, 0, "", false, kSelectAnd},
                     {nullptr, "", kSelectLt, 3, "", false, 0}};
  both.conditionCount = 2;
  const SelectionRecord* one[1] = {&both};
  const SelectionRecord* m = nullptr;
  EXPECT_EQ(dvkysel(one, 1, &m, 2), 0);
  EXPECT_EQ(dvkysel(one, 1, &m, 4), 1);
  // A relation outside the five is logged once per test of it and does not hold: x ? 2 OR x = 4.
  SelectionRecord odd;
  odd.conditions = {{nullptr, "", 9, 2, "", false, kSelectOr},
                    {nullptr, "", kSelectEq, 4, "", false, 0}};
  odd.conditionCount = 2;
  const SelectionRecord* oddRules[1] = {&odd};
  std::vector<std::string> lines;
  const LdvLogSink log{&lines, [](void* sink, const char* text) {
                         static_cast<std::vector<std::string>*>(sink)->push_back(text);
                       }};
  EXPECT_EQ(dvkysel(oddRules, 1, &m, 2, &log), 1);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(dvkysel(oddRules, 1, &m, 4, &log), 0);
  EXPECT_EQ(m, &odd);
  EXPECT_EQ(lines, (std::vector<std::string>{"Unknown operator in dvkysel",
                                             "Unknown operator in dvkysel"}));
  EXPECT_EQ(dvkysel(oddRules, 1, &m, 2), 1);  // without a log nothing is written
  EXPECT_EQ(lines.size(), 2u);
  // A missing value is not tested against any condition.
  EXPECT_EQ(dvkysel(oddRules, 1, &m, std::numeric_limits<double>::quiet_NaN(), &log), 1);
  EXPECT_EQ(lines.size(), 2u);

  // Four categories, thresholds (0 fixed, 1.0, 2.5).
  Problem o(5);
  build(o.main, o.theta, 0, 3, kResponseDiscrete, false, 2, 0, 0);
  o.main.response.levelCount = 4;
  o.theta[3] = 1.0, o.theta[4] = 2.5;
  const double values[] = {-1, 0, 0.5, 1.0, 2.0, 3.0};
  const int32_t categories[] = {0, 0, 1, 1, 2, 3};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(ldvFindOrdinalCategory(o.main.record, values[i]), categories[i]);
}

TEST(LdvEvaluation, JointEquationScoreMatchesTheOneEquationScores) {
  // A regular response (code 0, e1 = z) and an ordinal one (code -3, e1 and e2 the derivatives
  // by the standardised lower and upper limit) give the scores of the one-equation evaluators,
  // whose gradients the kernel tests check against differences.
  const double row[3] = {1, 0.4, -0.8};
  const double response[2] = {1.7, 0};
  const int32_t codes[2] = {1, 0};
  {
    Problem p(4);
    build(p.main, p.theta, 0, 3, kResponseContinuous, true, 0, 0, 0);
    p.theta = {0.5, 1.0, -0.2, 1.3};
    p.context.designRow = row, p.context.responseRow = response, p.context.responseCodes = codes;
    double xb = 0;
    ldvLinearPredictor(p.context, &xb, p.main.record);
    std::vector<double> viaEvaluator(4, 0.0), viaJoint(4, 0.0);
    p.context.wantDerivatives = true;
    p.context.obsGradient = viaEvaluator.data();
    ldvContinuousContribution(p.context, p.main.record, p.main.response, xb, 1.3, 1.7, 0, {});
    const double z[2] = {(1.7 - xb) / 1.3, 0};
    const double e[2] = {z[0], 0};
    ldvAddJointEquationScore(p.context, p.main.record, viaJoint.data(), 0, 0, z, e, 1.3, {});
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(viaJoint[k], viaEvaluator[k], 1e-14) << k;
    double limits[2] = {0, 0};
    EXPECT_EQ(ldvResponseLimits(p.context, p.main.record, limits, false, nullptr), 0);
    EXPECT_EQ(limits[0], 1.7);
  }
  {
    Problem p(5);
    build(p.main, p.theta, 0, 3, kResponseDiscrete, false, 2, 0, 0);
    p.main.response.levelCount = 4;
    p.theta = {0.3, 0.7, -0.4, 0.9, 2.0};
    p.context.designRow = row, p.context.responseRow = response, p.context.responseCodes = codes;
    double xb = 0;
    ldvLinearPredictor(p.context, &xb, p.main.record);
    std::vector<double> viaEvaluator(5, 0.0), viaJoint(5, 0.0);
    p.context.wantDerivatives = true;
    p.context.obsGradient = viaEvaluator.data();
    ldvOrdinalProbitContribution(p.context, p.main.record, p.main.response, xb, 1, 0, 1, {});
    double limits[2] = {0, 0};
    EXPECT_EQ(ldvResponseLimits(p.context, p.main.record, limits, false, nullptr),
              kLdvBetweenLimits);
    EXPECT_EQ(limits[0], 0);
    EXPECT_EQ(limits[1], 0.9);
    // -log(Phi(zU) - Phi(zL)): by zL phi(zL)/P, by zU -phi(zU)/P.
    const double zL = limits[0] - xb, zU = limits[1] - xb;
    auto phi = [](double v) { return std::exp(-v * v / 2) / std::sqrt(2 * M_PI); };
    auto Phi = [](double v) { return 0.5 * std::erfc(-v / std::sqrt(2.0)); };
    const double P = Phi(zU) - Phi(zL);
    const double z[2] = {zL, zU};
    const double e[2] = {phi(zL) / P, -phi(zU) / P};
    ldvAddJointEquationScore(p.context, p.main.record, viaJoint.data(), kLdvBetweenLimits, 1, z, e,
                             1, {});
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(viaJoint[k], viaEvaluator[k], 1e-12) << k;
  }
}

}  // namespace
