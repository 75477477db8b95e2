// The per-observation predictions of the kinds the command-line checks do not reach: a
// truncated response, a three-category ordered probit, a Box-Cox-transformed response and the
// stochastic frontier's technical efficiencies; reference values from scipy's truncated
// normal and quadrature and from mpmath (ldv_predict_reference.py).
#include "procs/limdep/output/observation_predictions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "procs/limdep/likelihood/model_evaluation.h"
#include "procs/limdep/likelihood/probability_terms.h"
#include "runtime/missing.h"

namespace limdep {
namespace {

// One equation on the design row {1, v}: intercept and one regressor, then the scale,
// thresholds and frontier parameters as asked, with their values.
struct OneEquation {
  std::deque<ParameterRecord> parameters;
  std::vector<void*> regressors, scales, limits, frontier;
  ResponseRecord response;
  EquationRecord record;
  double design[2] = {1, 1};
  double responseRow[1] = {0};
  int32_t codes[1] = {0};
  LdvLikelihoodContext context;

  OneEquation(int32_t kind, double b0, double b1, std::vector<double> scaleValues,
              std::vector<double> limitValues = {}, std::vector<double> frontierValues = {}) {
    int32_t index = 0;
    auto add = [&](int32_t parameterKind, int32_t column, double value, std::vector<void*>& to) {
      ParameterRecord& p = parameters.emplace_back();
      p.kind = parameterKind;
      p.designColumn = column;
      p.activeIndex = index++;
      p.value = value;
      p.valuePointer = &p.value;
      to.push_back(&p);
    };
    add(kParamRegression, 0, b0, regressors);
    parameters.back().isIntercept = true;
    add(kParamRegression, 1, b1, regressors);
    for (double s : scaleValues) add(kParamScale, -1, s, scales);
    for (double t : limitValues) add(kParamLimit, -1, t, limits);
    for (double f : frontierValues) add(kParamFrontier, -1, f, frontier);
    auto view = [](std::vector<void*>& v) {
      return PtrVector{static_cast<int32_t>(v.size()), static_cast<int32_t>(v.size()), v.data()};
    };
    response.kind = kind;
    response.designPosition = 0;
    record.regressionParameters = view(regressors);
    record.scaleParameters = view(scales);
    record.limitParameters = view(limits);
    record.frontierParameters = view(frontier);
    record.response = &response;
    context.designRow = design;
    context.responseRow = responseRow;
    context.responseCodes = codes;
  }
  EquationPrediction predict() {
    EquationPrediction out;
    const double x = ldvParameterValue(ldvParameterAt(record.regressionParameters, 0)) +
                     ldvParameterValue(ldvParameterAt(record.regressionParameters, 1)) * design[1];
    ldvPredictObservation(context, record, PredictionModel{}, x, true, out);
    return out;
  }
};

TEST(LdvPredict, TruncatedResponseConditionalMeanAndMarginalEffect) {
  // y ~ N(0.5, 2^2) truncated below at 0: scipy's truncnorm mean, and its central difference by
  // the regressor (coefficient 0.3).
  OneEquation e(kResponseTruncated, 0.2, 0.3, {2.0});
  e.response.limits.lower = 0;
  e.responseRow[0] = 1.5;
  const EquationPrediction p = e.predict();
  EXPECT_NEAR(p.values[kOutConditional], 1.7916787420336346, 1e-13);
  EXPECT_NEAR(p.values[kOutMills], 0.6458393710168174, 1e-13);
  ASSERT_EQ(p.marginal.size(), 1u);
  EXPECT_NEAR(p.marginal[0], 0.12642949920316227, 1e-8);
  EXPECT_DOUBLE_EQ(p.values[kOutExpected], 0.5);
  EXPECT_DOUBLE_EQ(p.values[kOutResidual], 1.0);
  // Equal limits leave no room: every statistic of the limits is missing.
  e.response.limits.upper = 0;
  const EquationPrediction none = e.predict();
  EXPECT_TRUE(rtIsMissing(none.values[kOutConditional]));
  EXPECT_TRUE(rtIsMissing(none.values[kOutMills]));
  EXPECT_TRUE(rtIsMissing(none.marginal[0]));
}

TEST(LdvPredict, LimitFarAboveTheLinearPredictor) {
  // x = -40, sigma = 2, lower limit 0: a = 20, where Phi(a) is 1 in double precision and only
  // the upper tail 1 - Phi(a) = Phi(-a) = 2.75e-89 keeps the probability above the limit.
  // scipy: the truncated normal's mean and variance over sigma^2 (the marginal effect of x), and
  // phi(a) / Phi(-a).
  OneEquation truncated(kResponseTruncated, -40.3, 0.3, {2.0});
  truncated.response.limits.lower = 0;
  truncated.responseRow[0] = 0.5;
  const EquationPrediction t = truncated.predict();
  EXPECT_NEAR(t.values[kOutMills], 20.04975306852842, 1e-11);
  EXPECT_NEAR(t.values[kOutConditional], 0.0995061370565864, 1e-11);
  EXPECT_NEAR(t.marginal[0], 0.3 * 0.002463261606154954, 1e-11);
  // The Tobit censored below at 0: E[y] = P(y > 0) E[y | y > 0].
  OneEquation censored(kResponseCensored, -40.3, 0.3, {2.0});
  censored.response.limits.lower = 0;
  const EquationPrediction c = censored.predict();
  EXPECT_NEAR(c.values[kOutMills], 20.04975306852842, 1e-11);
  EXPECT_NEAR(c.values[kOutExpected] / 2.740024989490504e-90, 1, 1e-10);
  EXPECT_NEAR(c.marginal[0] / (0.3 * 2.7536241186061556e-89), 1, 1e-10);
}

TEST(LdvPredict, ThreeCategoryOrderedProbit) {
  // Thresholds 0 (not estimated) and 1.2, x = 0.4; the observed category is the middle one.
  OneEquation e(kResponseDiscrete, 0.1, 0.3, {}, {1.2});
  e.response.levelCount = 3;
  e.codes[0] = 1;
  const EquationPrediction p = e.predict();
  const double probabilities[3] = {0.3445782583896758, 0.44356634302692743, 0.21185539858339675};
  const double marginal[3] = {-0.1104810420926583, 0.023573576257707174, 0.08690746580719555};
  ASSERT_EQ(p.probAll.size(), 3u);
  ASSERT_EQ(p.marginal.size(), 3u);
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(p.probAll[static_cast<size_t>(c)], probabilities[c], 1e-14) << c;
    EXPECT_NEAR(p.marginal[static_cast<size_t>(c)], marginal[c], 1e-8) << c;
  }
  EXPECT_NEAR(p.values[kOutProb], probabilities[1], 1e-14);
  EXPECT_EQ(p.predictedCategory, 1);              // 0 < 0.4 <= 1.2
  EXPECT_TRUE(rtIsMissing(p.values[kOutMills]));  // no ratio with three categories
  EXPECT_DOUBLE_EQ(p.values[kOutErrStd], 1.0);
  // A missing regressor: every marginal slot is missing, not only the first.
  e.design[1] = kRtMissing;
  const EquationPrediction missing = e.predict();
  for (double m : missing.marginal) EXPECT_TRUE(rtIsMissing(m));
  EXPECT_TRUE(rtIsMissing(missing.values[kOutProb]));
}

TEST(LdvPredict, BoxCoxResponseExpectation) {
  // lambda = 0.5: E[(0.5 X + 1)^2] for X ~ N(5, 0.3^2) is 3.5^2 + 0.25 * 0.09 = 12.2725.
  OneEquation e(kResponseContinuous, 4.7, 0.3, {0.3});
  ParameterRecord power;
  power.value = 0.5;
  power.valuePointer = &power.value;
  e.response.responseTransformed = true;
  e.response.boxCoxPower = &power;
  EquationPrediction p = e.predict();
  // The weighted sum stops once a term is below 1.05e-10 of the sum.
  EXPECT_NEAR(p.values[kOutExpected], 12.2725, 1e-8);
  EXPECT_NEAR(p.values[kOutPredicted], 12.25, 1e-12);  // the inverse transform of x
  // d h(x) / dv = (lambda x + 1)^(1 / lambda - 1) b = 3.5 * 0.3.
  EXPECT_NEAR(p.marginal[0], 1.05, 1e-12);
  // x = 1, sigma = 1: half of the points lie below 0 on the transformed scale and still count;
  // E[(0.5 X + 1)^2] = 1.5^2 + 0.25.
  e.parameters[0].value = 0.7;
  e.parameters[2].value = 1.0;
  EXPECT_NEAR(e.predict().values[kOutExpected], 2.5, 1e-8);
  e.parameters[0].value = 4.7;
  e.parameters[2].value = 0.3;
  // lambda below 1e-8: the lognormal form, exp(x + sigma^2 / 2) - lambda.
  power.value = 0.5e-8;
  p = e.predict();
  EXPECT_NEAR(p.values[kOutExpected], std::exp(5 + 0.045) - 0.5e-8, 1e-9);
}

TEST(LdvPredict, BoxCoxRegressorMarginalEffect) {
  // y = b0 + b1 (v^l - 1) / l with l = 0.5 and v = 2: the marginal effect of v against a central
  // difference of that expectation.
  OneEquation e(kResponseContinuous, 0.4, 0.3, {1.0});
  ParameterRecord power;
  power.value = 0.5;
  power.valuePointer = &power.value;
  e.parameters[1].boxCoxTransformed = true;
  e.parameters[1].boxCoxParameter = &power;
  e.design[1] = 2.0;
  const auto expectation = [](double v) { return 0.4 + 0.3 * (std::sqrt(v) - 1) / 0.5; };
  const double h = 1e-6;
  EXPECT_NEAR(e.predict().marginal[0], (expectation(2 + h) - expectation(2 - h)) / (2 * h), 1e-9);
  // A regressor value where the power is not defined (v^(l - 1) at v = 0): missing.
  e.design[1] = 0.0;
  EXPECT_TRUE(rtIsMissing(e.predict().marginal[0]));
}

TEST(LdvPredict, FrontierTechnicalEfficiencies) {
  // Half-normal: sigma_v 0.5, sigma_u 0.8, e = y - x = -0.4; E[exp(-u) | e] by quadrature and
  // exp(-E[u | e]) from scipy's truncated normal.
  OneEquation half(kResponseFrontier, 1.0, 0.0, {0.5}, {}, {0.8});
  half.response.frontierType = 2;
  half.responseRow[0] = 0.6;
  const EquationPrediction p = half.predict();
  EXPECT_NEAR(p.values[kOutTe1], 0.655818177269031, 1e-12);
  EXPECT_NEAR(p.values[kOutTe2], 0.6271813676265434, 1e-12);
  EXPECT_TRUE(rtIsMissing(p.values[kOutExpected]));
  // Exponential with -m*/sigma_v = 2e6 (sigma_v = sigma_u = 1, e = 2e6 - 1): the continued
  // fraction; mpmath gives exp(-E[u | e]) = 0.99999950000012500023.
  OneEquation tail(kResponseFrontier, 0.0, 0.0, {1.0}, {}, {1.0});
  tail.response.frontierType = 1;
  tail.responseRow[0] = 2e6 - 1;
  // m* + sigma_v r cancels two numbers near 2e6, whose spacing is 2.3e-10.
  const EquationPrediction far = tail.predict();
  EXPECT_NEAR(far.values[kOutTe2], 0.99999950000012500023, 5e-10);
  // exp(s^2/2 - m*) alone overflows here; E[exp(-u) | e] by mpmath.
  EXPECT_NEAR(far.values[kOutTe1], 0.99999950000025000012, 1e-12);
  // An exponential frontier with sigma_u small next to sigma_v^2 (sigma_v 5.835, sigma_u 0.0034,
  // e = 2.16: m* = -9914, -m* / sigma_v = 1699): E[exp(-u) | e] by quadrature and by mpmath, and
  // exp(-E[u | e]) by mpmath; the logs of density and tail near -1.4e6 would leave E[u | e]
  // (0.0034) only three digits.
  OneEquation small(kResponseFrontier, 0.0, 0.0, {5.8353709132}, {}, {0.003435347});
  small.response.frontierType = 1;
  small.responseRow[0] = 2.1605687319999944;
  const EquationPrediction near = small.predict();
  EXPECT_NEAR(near.values[kOutTe1], 0.9965771600958710119, 1e-12);
  // m* + sigma_v r cancels two numbers near 1e4: a few 1e-12 remain.
  EXPECT_NEAR(near.values[kOutTe2], 0.99657129550564883986, 1e-11);
}

TEST(LdvPredict, SelectedOutcomeConditionalExpectation) {
  // The outcome y = 1 + 2 v (sigma 1.5) is seen when the probit selection 0.3 + 0.8 v + u > 0,
  // corr(e, u) = 0.4, at v = 0.5: E[y | selected] by quadrature over the joint normal density.
  OneEquation outcome(kResponseContinuous, 1.0, 2.0, {1.5});
  OneEquation selection(kResponseDiscrete, 0.3, 0.8, {});
  selection.response.levelCount = 2;
  outcome.design[1] = 0.5;
  ParameterRecord rho;
  rho.activeIndex = 0;
  rho.value = 0.4;
  const PredictionModel model{&selection.record, &rho};
  auto conditional = [&] {
    EquationPrediction out;
    ldvPredictObservation(outcome.context, outcome.record, model, 2.0, true, out);
    return out.values[kOutConditional];
  };
  EXPECT_NEAR(conditional(), 2.247154850251575, 1e-13);
  // Selection estimates beyond the magnitude any data can carry (or without a value) give no
  // expectation, not the outcome's x that an overflowing selection index would imply.
  for (const double wild : {1e200, -2e152, std::nan("")}) {
    selection.parameters[1].value = wild;
    EXPECT_TRUE(rtIsMissing(conditional())) << wild;
  }
  selection.parameters[1].value = 1.3407807929942597e152;  // at the bound: still formed
  EXPECT_FALSE(rtIsMissing(conditional()));
}

}  // namespace
}  // namespace limdep
