// A fit over a sub-model: two of a model's three normal equations (the first and the last, so
// that their indexes are not the pair 0, 1) with a correlation parameter of their own. The
// frame takes the bivariate kernels over those two equations only. Reference: the scipy
// maximisation below of the two equations' joint normal log likelihood; at its maximum the
// frame's objective is scipy's negative log likelihood and its gradient vanishes, whatever the
// third equation's coefficients.
//
//   import numpy as np
//   from scipy.optimize import minimize
//   x, y = np.array(kX), np.array(kY)          # the rows below
//   n = len(x)
//   X0 = np.column_stack([np.ones(n), x[:, 0]]); X2 = np.column_stack([np.ones(n), x[:, 2]])
//   def nll(t):
//       b0, b2, s0, s2, r = t[0:2], t[2:4], t[4], t[5], t[6]
//       if s0 <= 0 or s2 <= 0 or abs(r) >= 1: return 1e10
//       u0, u2 = (y[:, 0] - X0 @ b0) / s0, (y[:, 2] - X2 @ b2) / s2
//       q = (u0 * u0 - 2 * r * u0 * u2 + u2 * u2) / (1 - r * r)
//       return np.sum(np.log(2 * np.pi * s0 * s2 * np.sqrt(1 - r * r)) + 0.5 * q)
//   t = np.array([0, 0, 0, 0, 1, 1, 0.0])
//   for m in ('Nelder-Mead', 'BFGS', 'Nelder-Mead', 'BFGS'):
//       t = minimize(nll, t, method=m, options={'maxiter': 100000, 'maxfev': 100000,
//           'xatol': 1e-12, 'fatol': 1e-14} if m == 'Nelder-Mead' else {'gtol': 1e-11}).x
//   print(t.tolist(), nll(t))
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "ldv_test_support.h"
#include "procs/limdep/likelihood/bivariate_kernels.h"
#include "procs/limdep/runs/group_estimation.h"

namespace limdep {
namespace {

constexpr double kX[20][3] = {
    {0.1, -0.81, 0.89},   {-0.93, -1.14, 0.51}, {1.32, 1.28, 1.36},   {0.4, -0.35, 0.58},
    {0.58, 0.07, -0.7},   {-0.18, 0.27, -1.16}, {-0.36, -1.22, 1.78}, {0.71, -0.14, 0.95},
    {0.18, -0.55, 0.03},  {-0.13, 3.64, -0.99}, {-2.78, 0.77, -1.33}, {-1.4, 1.36, -0.89},
    {-1.32, 0.02, -1.27}, {0.74, -0.79, 0.09},  {1.51, 2.02, -2.27},  {-0.5, -0.41, 0.85},
    {-0.44, -0.93, 1.51}, {1.34, 0.13, -2.14},  {-0.14, -1.41, 2.07}, {0.51, 0.38, 0.9}};
constexpr double kY[20][3] = {
    {0.5, -3.08, -0.72},  {0.29, -4.48, 0.15}, {1.75, -0.12, -1.31},  {1.24, 1.56, -0.02},
    {2.31, 3.09, 0.49},   {0.5, -0.04, 0.77},  {-0.49, -2.35, -2.95}, {2.0, -0.54, 0.04},
    {-0.16, -1.01, 0.17}, {0.94, 3.3, 0.55},   {-1.16, 2.25, 1.51},   {-1.21, 1.15, 0.19},
    {-2.76, -2.47, 0.58}, {0.34, -0.4, 0.1},   {0.92, 1.18, 1.94},    {0.61, 0.64, -1.06},
    {0.9, 1.02, -0.65},   {0.38, -2.9, 0.39},  {1.5, 1.59, -0.9},     {1.46, 0.07, 0.06}};

// scipy's maximum of the first and last equations' likelihood.
const std::map<std::string, double> kMaximum{
    {"y0.Intercept", 0.525112461838581},      {"y0.x", 0.8129733556855129},
    {"y2.Intercept", -0.0034135923781153992}, {"y2.x", -0.7814649861062122},
    {"_Sigma.y0", 0.869985112278978},         {"_Sigma.y2", 0.6158465510544657},
    {"_Rho.y0.y0.y2", 0.5643493548082232}};
constexpr double kNegativeLogLikelihood = 40.44236272374175;

// Rows [1, x0, x1, x2, y0, y1, y2, level codes]; equation e regresses y_e on an intercept and x_e.
struct ThreeEquations {
  ldvtest::Step step;
  ModelSetup setup;
  GroupReading reading;
  std::deque<ResponseRecord> responses;
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regression[3], scale[3];
  ParameterRecord* rho = nullptr;

  ParameterRecord* parameter(const std::string& name, int32_t kind, int32_t equation,
                             int32_t column, double value) {
    ParameterRecord& p = parameters.emplace_back();
    p.text = name;
    p.kind = kind;
    p.equationIndex = equation;
    p.designColumn = column;
    p.value = value;
    p.valuePointer = &p.value;
    return &p;
  }

  ThreeEquations() {
    setup.equations.resize(3);
    setup.designVariables.resize(3);
    for (int32_t e = 0; e < 3; ++e) {
      ResponseRecord& response = responses.emplace_back();
      response.kind = kResponseContinuous;
      response.designPosition = e;
      response.equationIndex = e;
      setup.responses.push_back(&response);
      EquationRecord& equation = setup.equations[static_cast<size_t>(e)];
      equation.name = "y" + std::to_string(e);
      equation.response = &response;
      regression[e] = {parameter(equation.name + ".Intercept", kParamRegression, e, 0, 0.1),
                       parameter(equation.name + ".x", kParamRegression, e, 1 + e, 0.2)};
      scale[e] = {parameter("_Sigma." + equation.name, kParamScale, e, -1, 1.0)};
      equation.regressionParameters = {2, 2, regression[e].data()};
      equation.scaleParameters = {1, 1, scale[e].data()};
    }
    rho = parameter("_Rho.y0.y0.y2", kParamCorrelation, 2, 0, 0.0);

    ObservationRowLayout& layout = reading.layout;
    layout.designCount = 4;
    layout.responseCount = 3;
    layout.valuesOffset = 32;
    layout.levelsOffset = 56;
    layout.rowSize = 72;
    layout.valueIndex = {0, 1, 2};
    layout.lowerLimitIndex = layout.upperLimitIndex = {-1, -1, -1};
    for (size_t i = 0; i < 20; ++i) {
      reading.rows.insert(reading.rows.end(), {1.0, kX[i][0], kX[i][1], kX[i][2], kY[i][0],
                                               kY[i][1], kY[i][2], 0.0, 0.0});
    }
    reading.totals.kept = 20;
    reading.totals.frequencySum = reading.totals.weightSum = 20;
    reading.totals.weightFrequencySum = 20;
  }

  // The sub-model of the first and last equations.
  FitScope scope() {
    FitScope s;
    s.equation = &setup.equations[0];
    for (const int32_t e : {0, 2}) {
      for (void* p : regression[e]) s.parameters.push_back(static_cast<ParameterRecord*>(p));
      s.parameters.push_back(static_cast<ParameterRecord*>(scale[e][0]));
    }
    s.parameters.push_back(rho);
    s.equations = {0, 2};
    s.correlations = {rho};
    return s;
  }
};

TEST(LdvSubModelFit, FrameEvaluatesTheChosenEquationsOnly) {
  ThreeEquations model;
  const FitScope scope = model.scope();
  GroupFitFrame frame;
  ASSERT_EQ(ldvBuildGroupFitFrame(model.step.context, model.setup, model.reading, frame, &scope),
            0);
  EXPECT_TRUE(frame.bivariate);
  EXPECT_EQ(frame.multivariate, nullptr);
  // The sub-model's parameters take part; the middle equation's stay out.
  ASSERT_EQ(frame.active.records.size(), kMaximum.size());
  for (size_t k = 0; k < frame.active.records.size(); ++k) {
    const std::string name = frame.active.records[k]->name();
    ASSERT_EQ(kMaximum.count(name), 1u) << name;
    frame.active.values[k] = kMaximum.at(name);
  }
  for (void* p : model.regression[1]) EXPECT_LT(static_cast<ParameterRecord*>(p)->activeIndex, 0);

  const auto n = frame.active.records.size();
  for (const double middle : {0.2, -3.0}) {
    // The middle equation's coefficients do not reach the sub-model's likelihood.
    static_cast<ParameterRecord*>(model.regression[1][1])->value = middle;
    std::vector<double> gradient(n, 1.0);
    LdvKernelCall call{&frame.likelihood};
    call.gradient = gradient.data();
    ASSERT_EQ(ldvBivGradient(call), 0);
    EXPECT_NEAR(call.objective, kNegativeLogLikelihood, 1e-9) << middle;
    for (size_t k = 0; k < n; ++k)
      EXPECT_NEAR(gradient[k], 0, 2e-6) << frame.active.records[k]->name();
  }
  // Away from the maximum the gradient does not vanish: the correlation is the sub-model's.
  for (size_t k = 0; k < n; ++k)
    if (frame.active.records[k] == model.rho) frame.active.values[k] = 0.2;
  std::vector<double> gradient(n, 0.0);
  LdvKernelCall call{&frame.likelihood};
  call.gradient = gradient.data();
  ASSERT_EQ(ldvBivGradient(call), 0);
  EXPECT_GT(call.objective, kNegativeLogLikelihood + 0.1);
  EXPECT_GT(std::fabs(gradient[static_cast<size_t>(model.rho->activeIndex)]), 1.0);
}

}  // namespace
}  // namespace limdep
