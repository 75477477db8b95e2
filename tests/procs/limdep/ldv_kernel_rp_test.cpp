// Tests of the random-parameters family on the first 120 rows (20 subjects) and on all of
// examples/data/panel_probit.csv. Reference values: tests/procs/limdep/ldv_kernel_rp_reference.py
// (numpy/scipy simulated likelihoods with the same Halton draws, numpy's Gauss-Hermite rule,
// scipy's normal quantiles); gradients against central differences with the draws held fixed.
#include "procs/limdep/likelihood/random_parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/sampler/simulated_likelihood.h"
#include "interval/packed_index.h"
#include "interval/probability.h"
#include "procs/limdep/output/random_parameters_summary.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {

using namespace limdep;

struct Row {
  int32_t subject;
  double y, x, d;
};

std::vector<Row> panelRows(size_t limit) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/panel_probit.csv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);
  while (rows.size() < limit && std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    Row r{};
    fields >> r.subject >> r.y >> r.x >> r.d;
    rows.push_back(r);
  }
  return rows;
}

// Observations: design (1, x, d), one response column, one code column.
struct Data {
  std::vector<std::array<double, 3>> design;
  std::vector<double> response;
  std::vector<int32_t> codes;
  size_t row = 0;
};

void firstObservation(LdvLikelihoodContext& c, int32_t) {
  static_cast<Data*>(c.source.state)->row = 0;
}

int32_t nextObservation(LdvLikelihoodContext& c) {
  Data& data = *static_cast<Data*>(c.source.state);
  if (data.row >= data.design.size()) return 0;
  const size_t i = data.row++;
  c.designRow = data.design[i].data();
  c.responseRow = &data.response[i];
  c.responseCodes = &data.codes[i];
  return 1;
}

PtrVector view(std::vector<void*>& v) {
  return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
}

// The mixed-model extension and one instance of it.
struct Extension {
  MixedExtension* table = host::createMixedModelExtension();
  MixedInstance* instance = table != nullptr ? table->createInstance(table) : nullptr;
  Extension() = default;
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;
  ~Extension() {
    if (instance != nullptr) instance->ops->destroy(instance);
    if (table != nullptr) table->release(table);
  }
};

// A one-equation model with random coefficients on design columns `randomColumns`: the three
// regression coefficients, the scale when `scale`, then the Cholesky elements by rows.
struct Problem {
  Problem(const Problem&) = delete;
  Problem& operator=(const Problem&) = delete;
  Data data;
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales;
  ResponseRecord response;
  EquationRecord equation;
  RandomFitState fit;
  Extension extension;
  std::vector<double> theta, buffer;
  LdvLikelihoodContext context;

  Problem(const std::vector<Row>& rows, int32_t kind, int32_t distribution, bool scale,
          const std::vector<int32_t>& randomColumns, bool diagonal, int32_t draws) {
    auto add = [&](int32_t parameterKind, int32_t column) -> ParameterRecord& {
      ParameterRecord& p = parameters.emplace_back();
      p.kind = parameterKind;
      p.designColumn = column;
      p.activeIndex = static_cast<int32_t>(parameters.size()) - 1;
      return p;
    };
    for (int32_t k = 0; k < 3; ++k) regressors.push_back(&add(kParamRegression, k));
    if (scale) scales.push_back(&add(kParamScale, -1));
    for (int32_t column : randomColumns)
      fit.coefficients.push_back(static_cast<ParameterRecord*>(regressors[column]));
    const auto q = static_cast<int32_t>(randomColumns.size());
    fit.diagonal = diagonal;
    for (int32_t a = 0; a < q; ++a)
      for (int32_t b = diagonal ? a : a; b < (diagonal ? a + 1 : q); ++b) {
        fit.cholesky.push_back(
            &add(a == b ? kParamCholeskyDiagonal : kParamCholeskyOffDiagonal, 0));
        fit.choleskyRow.push_back(a);
        fit.choleskyColumn.push_back(b);
      }
    theta.assign(parameters.size(), 0.0);
    buffer.assign(parameters.size(), 0.0);
    for (size_t k = 0; k < parameters.size(); ++k) parameters[k].valuePointer = &theta[k];
    response.kind = kind;
    response.distribution = distribution;
    response.levelCount = 2;
    response.designPosition = 0;
    equation.regressionParameters = view(regressors);
    equation.scaleParameters = view(scales);
    equation.response = &response;
    equation.isDiscrete = kind == kResponseDiscrete;
    // Subjects in order of first appearance.
    std::vector<int32_t> seen;
    for (const Row& r : rows) {
      data.design.push_back({1.0, r.x, r.d});
      data.response.push_back(r.y);
      data.codes.push_back(static_cast<int32_t>(r.y));
      const auto at = std::find(seen.begin(), seen.end(), r.subject);
      const auto s = static_cast<int32_t>(at - seen.begin());
      if (at == seen.end()) seen.push_back(r.subject);
      fit.subjectOf.push_back(s);
    }
    fit.subjects = static_cast<int32_t>(seen.size());
    RandomDrawSpec spec;
    spec.draws = draws;
    fit.draws = draws;
    fit.drawWeights.assign(static_cast<size_t>(draws), 1.0 / draws);
    fit.normals = ldvRandomNormalDraws(spec, fit.subjects, q);
    fit.instance = extension.instance;
    ldvSetTailGuard(1e-10, context.tailGuard);
    context.source = {&data, firstObservation, nextObservation};
    context.usedObservationCount = static_cast<int32_t>(rows.size());
    context.sumWeight = context.sumFrequency = context.sumWeightFrequency =
        context.usedObservationCount;
    context.parameterCount = static_cast<int32_t>(theta.size());
    context.gradientBuffer = buffer.data();
    context.mainEquation = &equation;
    context.randomState = &fit;
  }
  // Appends the frontier parameters (inefficiency scale, and the mean when two) to the model.
  void addFrontier(int32_t count, std::vector<void*>& list) {
    for (int32_t k = 0; k < count; ++k) {
      ParameterRecord& p = parameters.emplace_back();
      p.kind = kParamFrontier;
      p.activeIndex = static_cast<int32_t>(parameters.size()) - 1;
      list.push_back(&p);
    }
    theta.assign(parameters.size(), 0.0);
    buffer.assign(parameters.size(), 0.0);
    for (size_t k = 0; k < parameters.size(); ++k) parameters[k].valuePointer = &theta[k];
    equation.frontierParameters = view(list);
    context.parameterCount = static_cast<int32_t>(theta.size());
    context.gradientBuffer = buffer.data();
  }
  double objective() {
    LdvKernelCall call{&context};
    EXPECT_EQ(ldvRandObjective(call), 0);
    return call.objective;
  }
  std::vector<double> gradient() {
    std::vector<double> g(theta.size());
    LdvKernelCall call{&context};
    call.gradient = g.data();
    EXPECT_EQ(ldvRandGradient(call), 0);
    return g;
  }
  void expectGradientMatchesDifferences(double tolerance) {
    const std::vector<double> analytic = gradient();
    for (size_t k = 0; k < theta.size(); ++k) {
      const double keep = theta[k], h = 1e-6;
      theta[k] = keep + h;
      const double up = objective();
      theta[k] = keep - h;
      const double down = objective();
      theta[k] = keep;
      const double numeric = (up - down) / (2 * h);
      EXPECT_NEAR(analytic[k], numeric, tolerance * (1 + std::fabs(numeric))) << "parameter " << k;
    }
  }
};

TEST(LdvRandomDraws, HaltonAndNormalQuantilesAgainstClosedFormAndScipy) {
  // Radical inverses: 1 -> 1/2, 6 = 110b -> 3/8; base 3: 5 = 12 -> 2/3 + 1/9.
  EXPECT_DOUBLE_EQ(ldvHaltonValue(1, 2), 0.5);
  EXPECT_DOUBLE_EQ(ldvHaltonValue(6, 2), 0.375);
  EXPECT_DOUBLE_EQ(ldvHaltonValue(5, 3), 2.0 / 3 + 1.0 / 9);
  EXPECT_EQ(ldvHaltonValue(0, 7), 0.0);
  // scipy.stats.norm.ppf (reference script, part 4).
  const std::pair<double, double> quantiles[] = {{1e-12, -7.034483825301131},
                                                 {0.001, -3.090232306167813},
                                                 {0.02425, -1.972961051311885},
                                                 {0.3, -0.5244005127080409},
                                                 {0.5, 0.0},
                                                 {0.9, 1.2815515655446004},
                                                 {0.99999, 4.264890793923841}};
  for (const auto& [p, z] : quantiles)
    EXPECT_NEAR(esmNormalQuantile(p), z, 1e-14 * (1 + std::fabs(z))) << p;
  // Subject-major layout: subject 1 of 3 draws starts at sequence element 3 + 11.
  RandomDrawSpec spec;
  spec.draws = 3;
  const std::vector<double> u = ldvRandomNormalDraws(spec, 2, 2);
  ASSERT_EQ(u.size(), 12u);
  EXPECT_DOUBLE_EQ(u[3 * 2 + 0], esmNormalQuantile(ldvHaltonValue(14, 2)));
  EXPECT_DOUBLE_EQ(u[3 * 2 + 1], esmNormalQuantile(ldvHaltonValue(14, 3)));
  // Pseudo-random draws repeat with their seed and change with it.
  spec.method = kRandomSimulation;
  spec.seed = 7;
  EXPECT_EQ(ldvRandomNormalDraws(spec, 2, 2), ldvRandomNormalDraws(spec, 2, 2));
  RandomDrawSpec other = spec;
  other.seed = 8;
  EXPECT_NE(ldvRandomNormalDraws(spec, 2, 2), ldvRandomNormalDraws(other, 2, 2));
  // Draws that cannot be made come back empty (the set-up then reports them) rather than fail
  // the process on the allocation: counts that are not positive, and more values than the cap.
  const struct {
    int32_t draws, subjects, dimensions;
  } refused[] = {
      {0, 2, 2}, {3, 0, 2}, {3, 2, 0}, {2147483647, 1000, 3}, {(1 << 20) + 1, 1 << 7, 1}};
  for (const auto& c : refused) {
    for (int32_t method : {kRandomHalton, kRandomSimulation}) {
      RandomDrawSpec big;
      big.method = method;
      big.seed = 7;
      big.draws = c.draws;
      EXPECT_TRUE(ldvRandomNormalDraws(big, c.subjects, c.dimensions).empty())
          << c.draws << " " << c.subjects << " " << c.dimensions;
    }
  }
}

TEST(LdvRandomKernels, CorrelatedInterceptAndSlopeAgainstScipy) {
  // Reference script, part 3: theta = (-0.2, 0.6, 0.4; C = [[0.9, 0.3], [., 0.5]]), 50 draws.
  const std::vector<Row> rows = panelRows(120);
  const std::pair<int32_t, double> cases[] = {{1, 68.4798469092776}, {2, 70.22791038812065}};
  for (const auto& [distribution, reference] : cases) {
    Problem p(rows, kResponseDiscrete, distribution, false, {0, 1}, false, 50);
    ASSERT_EQ(p.fit.cholesky.size(), 3u);
    p.theta = {-0.2, 0.6, 0.4, 0.9, 0.3, 0.5};
    EXPECT_NEAR(p.objective(), reference, 1e-10 * reference) << distribution;
    p.expectGradientMatchesDifferences(1e-6);
  }
}

TEST(LdvRandomKernels, GradientsOfEveryResponseKindAgainstDifferences) {
  std::vector<Row> rows = panelRows(60);
  struct Case {
    int32_t kind;
    bool scale, diagonal;
  };
  const Case cases[] = {{kResponseDiscrete, false, true},
                        {kResponseContinuous, true, false},
                        {kResponseCensored, true, false}};
  for (const Case& c : cases) {
    Problem p(rows, c.kind, 1, c.scale, {0, 2}, c.diagonal, 20);
    // One variance per coefficient gives two Cholesky parameters, the full factor three.
    EXPECT_EQ(p.fit.cholesky.size(), c.diagonal ? 2u : 3u);
    for (size_t i = 0; i < rows.size(); ++i) {
      const double v = 0.5 * rows[i].x + rows[i].d - 0.3 + 0.2 * std::sin(3.0 * i);
      p.data.response[i] = c.kind == kResponseCensored ? std::max(v, 0.0) : v;
      p.data.codes[i] = c.kind == kResponseCensored && v <= 0 ? kLdvBelowUpper : 0;
    }
    if (c.kind == kResponseDiscrete)
      for (size_t i = 0; i < rows.size(); ++i) {
        p.data.response[i] = rows[i].y;
        p.data.codes[i] = static_cast<int32_t>(rows[i].y);
      }
    std::vector<double> theta = {0.1, 0.5, -0.4};
    if (c.scale) theta.push_back(0.8);
    theta.push_back(0.6);
    theta.push_back(-0.2);
    if (!c.diagonal) theta.push_back(0.7);
    p.theta = theta;
    p.expectGradientMatchesDifferences(1e-6);
  }
}

TEST(LdvRandomKernels, TruncatedAndFrontierGradientsAgainstDifferences) {
  const std::vector<Row> rows = panelRows(60);
  // Truncated below at -1.5 and above at 2 (codes -1, -3), each response inside its limits.
  for (const int32_t side : {kLdvAboveLower, kLdvBetweenLimits}) {
    SCOPED_TRACE(side);
    Problem p(rows, kResponseTruncated, 1, true, {0, 1}, false, 20);
    p.response.fixedLimits = true;
    p.response.limits.side = side;
    p.response.limits.lower = -1.5;
    p.response.limits.upper = side == kLdvBetweenLimits ? 2.0 : NAN;
    for (size_t i = 0; i < rows.size(); ++i)
      p.data.response[i] =
          std::clamp(0.6 * rows[i].x + rows[i].d - 0.2 * std::cos(2.0 * i), -1.4, 1.9);
    p.theta = {0.1, 0.5, -0.4, 0.9, 0.6, -0.2, 0.7};
    ASSERT_EQ(p.theta.size(), p.parameters.size());
    p.expectGradientMatchesDifferences(1e-6);
  }
  // Half-normal, exponential and truncated normal inefficiency, production and cost frontiers.
  const std::pair<int32_t, int32_t> frontiers[] = {{2, 1}, {1, 2}, {3, 1}};
  for (const auto& [type, side] : frontiers) {
    SCOPED_TRACE(type);
    Problem p(rows, kResponseFrontier, 1, true, {0}, false, 20);
    std::vector<void*> frontier;
    p.addFrontier(type == 3 ? 2 : 1, frontier);
    p.response.frontierType = type;
    p.response.frontierSide = side;
    for (size_t i = 0; i < rows.size(); ++i)
      p.data.response[i] = 0.6 * rows[i].x + rows[i].d - 0.3 * std::fabs(std::sin(1.7 * i));
    // Coefficients, noise scale, the intercept's Cholesky factor, inefficiency scale (and mean).
    p.theta = {0.1, 0.5, -0.4, 0.8, 0.4, 0.5};
    if (type == 3) p.theta.push_back(0.2);
    ASSERT_EQ(p.theta.size(), p.parameters.size());
    p.expectGradientMatchesDifferences(1e-6);
    // An inefficiency scale at zero fails the evaluation instead of giving a huge term.
    p.theta[5] = 0;
    LdvKernelCall call{&p.context};
    EXPECT_EQ(ldvRandObjective(call), 1) << type;
  }
}

TEST(LdvRandomKernels, OuterProductSumsTheSubjectsGradients) {
  const std::vector<Row> rows = panelRows(60);
  const std::vector<double> theta = {-0.2, 0.6, 0.4, 0.9, 0.3, 0.5};
  Problem p(rows, kResponseDiscrete, 1, false, {0, 1}, false, 10);
  p.theta = theta;
  const auto n = static_cast<int32_t>(theta.size());
  std::vector<double> packed(static_cast<size_t>(n * (n + 1) / 2), -1.0);
  LdvKernelCall call{&p.context};
  call.hessian = packed.data();
  call.objective = -5;
  EXPECT_EQ(ldvRandHessian(call), 0);
  EXPECT_EQ(call.objective, -5);  // no objective written
  // Each subject's gradient alone: a model of that subject's rows with its own draws (subject s
  // of the whole set uses the Halton elements from s R on, so its draws are copied over).
  std::vector<double> expected(packed.size(), 0.0);
  for (int32_t s = 0; s < p.fit.subjects; ++s) {
    std::vector<Row> own;
    for (size_t i = 0; i < rows.size(); ++i)
      if (p.fit.subjectOf[i] == s) own.push_back(rows[i]);
    Problem one(own, kResponseDiscrete, 1, false, {0, 1}, false, 10);
    one.fit.normals.assign(p.fit.normals.begin() + s * 10 * 2,
                           p.fit.normals.begin() + (s + 1) * 10 * 2);
    one.theta = theta;
    const std::vector<double> g = one.gradient();
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j <= i; ++j)
        expected[static_cast<size_t>(ivlPackedIndex(i, j))] += g[i] * g[j];
  }
  for (size_t k = 0; k < packed.size(); ++k)
    EXPECT_NEAR(packed[k], expected[k], 1e-10 * (1 + std::fabs(expected[k]))) << k;
}

TEST(LdvRandomKernels, InconsistentDesignFailsTheEvaluation) {
  const std::vector<Row> rows = panelRows(12);
  Problem p(rows, kResponseDiscrete, 1, false, {0}, false, 5);
  p.theta = {0.1, 0.2, 0.3, 1.0};
  p.fit.subjects = 1;  // fewer subjects than the observations name
  LdvKernelCall call{&p.context};
  EXPECT_EQ(ldvRandObjective(call), 1);
  p.fit.instance = nullptr;  // no extension instance
  EXPECT_EQ(ldvRandObjective(call), 1);
}

TEST(LdvRandomKernels, HermiteRuleAgainstNumpy) {
  // Reference script, part 2: all 1800 rows, random intercept, 20-point rule at
  // (-0.4, 0.75, 0.6; 0.9).
  const std::vector<Row> rows = panelRows(100000);
  ASSERT_EQ(rows.size(), 1800u);
  Problem p(rows, kResponseDiscrete, 1, false, {0}, false, 1);
  std::vector<double> points;
  ldvHermiteRule(20, points, p.fit.drawWeights);
  double sum = 0, second = 0;
  for (size_t r = 0; r < points.size(); ++r) {
    sum += p.fit.drawWeights[r];
    second += p.fit.drawWeights[r] * points[r] * points[r];
  }
  EXPECT_NEAR(sum, 1.0, 1e-13);
  EXPECT_NEAR(second, 1.0, 1e-12);  // the standard normal's variance
  p.fit.normals = points;
  p.fit.draws = 20;
  p.fit.sharedDraws = true;
  p.theta = {-0.4, 0.75, 0.6, 0.9};
  EXPECT_NEAR(p.objective(), 979.1428281545489, 1e-11 * 979.1428281545489);
}

// The rules the set-up makes (up to 150 points) integrate the standard normal's moments
// E 1 = 1, E z^2 = 1, E z^4 = 3 and E z^6 = 15 (closed form). The same recurrence in Python
// against numpy.polynomial.hermite.hermgauss(n) (nodes times sqrt 2) agrees to 1e-14 up to 198
// points and loses its roots from 199 on, with weights summing to 0: hence the cap of 150.
TEST(LdvRandomKernels, HermiteRulesUpToTheirCapIntegrateNormalMoments) {
  for (int32_t n : {2, 7, 40, 100, 150}) {
    std::vector<double> points, weights;
    ldvHermiteRule(n, points, weights);
    double moment[4] = {0, 0, 0, 0};
    for (size_t r = 0; r < points.size(); ++r) {
      const double z2 = points[r] * points[r];
      moment[0] += weights[r];
      moment[1] += weights[r] * z2;
      moment[2] += weights[r] * z2 * z2;
      moment[3] += weights[r] * z2 * z2 * z2;
    }
    EXPECT_NEAR(moment[0], 1, 1e-12) << n;
    EXPECT_NEAR(moment[1], 1, 1e-12) << n;
    if (n >= 3) {
      EXPECT_NEAR(moment[2], 3, 1e-11) << n;
    }
    if (n >= 4) {
      EXPECT_NEAR(moment[3], 15, 1e-10) << n;
    }
  }
}

TEST(LdvRandomKernels, SimulatedMaximumIsStationaryAndCloseToQuadrature) {
  // Reference script, part 1: the scipy maximum of the 200-draw simulated likelihood, and the
  // 30-point quadrature maximum (log likelihood -977.95510899674).
  const std::vector<Row> rows = panelRows(100000);
  Problem p(rows, kResponseDiscrete, 1, false, {0}, false, 200);
  p.theta = {-0.40566564, 0.77330734, 0.67419134, 0.84353512};
  EXPECT_NEAR(p.objective(), 977.5643730995735, 1e-9 * 977.5643730995735);
  for (double g : p.gradient()) EXPECT_NEAR(g, 0, 2e-4);
  // The simulation's error in the log likelihood is below half a unit here.
  EXPECT_NEAR(p.objective(), 977.95510899674, 0.5);
}

TEST(LdvRandomKernels, StartingValuesFollowTheCoefficients) {
  const std::vector<Row> rows = panelRows(12);
  Problem p(rows, kResponseDiscrete, 1, false, {0, 1}, false, 5);
  p.fit.coefficients[1]->state = 2;  // the slope is left out of the group
  ldvRandomStartingValues(p.fit);
  ASSERT_EQ(p.fit.cholesky.size(), 3u);
  EXPECT_EQ(p.fit.cholesky[0]->state, 0);
  EXPECT_EQ(p.fit.cholesky[0]->value, 1.0);
  EXPECT_EQ(p.fit.cholesky[1]->state, 2);
  EXPECT_EQ(p.fit.cholesky[1]->value, 0.0);
  EXPECT_EQ(p.fit.cholesky[2]->state, 2);
}

TEST(LdvRandomKernels, CovarianceParametersWithDeltaMethodErrors) {
  // Reference script, part 5: Sigma = C'C and numpy's J V J'.
  const std::vector<Row> rows = panelRows(12);
  Problem p(rows, kResponseDiscrete, 1, false, {0, 1}, false, 5);
  p.theta = {0, 0, 0, 0.9, 0.3, 0.5};
  std::vector<double> packed;
  for (int32_t i = 0; i < 6; ++i)
    for (int32_t j = 0; j <= i; ++j) packed.push_back(0.002 + (i == j ? 0.01 * (i + 1) : 0));
  FitSummaryInput summary;
  ldvRandomParametersSummary(p.fit, packed, 6, summary);
  EXPECT_TRUE(summary.random);
  const RandomParametersInput& r = summary.randomParameters;
  ASSERT_EQ(r.covariance.size(), 3u);
  const double values[] = {0.81, 0.27, 0.34};
  const double errors[] = {0.36889023, 0.2167487, 0.28830539};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(r.covariance[k].value, values[k], 1e-14);
    EXPECT_NEAR(r.stdErrs[static_cast<size_t>(r.covariance[k].stdErrIndex)], errors[k], 1e-8);
  }
  // Without a covariance matrix the standard errors are missing.
  ldvRandomParametersSummary(p.fit, {}, 6, summary);
  EXPECT_TRUE(rtIsMissing(summary.randomParameters.stdErrs[0]));
}

}  // namespace
