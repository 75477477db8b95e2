// The diffuse estimates an evaluation keeps (sspKeepDiffuseEstimates through sspEvalAtFixedParms):
// for a trend model the diffuse vector is the initial state, whose estimate given all the data
// and its covariance are the smoothed state at the first time point. References from
// statsmodels 0.13 (exact diffuse initialisation), and for the Nile level also plain GLS of the
// initial level with the random walk and the noise written into the data's covariance:
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float)
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True)
//   r = r.smooth([15099, 1469.1])
//   print(r.smoothed_state[:, 0], r.smoothed_state_cov[:, :, 0])
//                                               # 1111.6683191267957 4032.157941808477
//   n = len(y); i = np.arange(n)
//   V = 15099 * np.eye(n) + 1469.1 * np.minimum.outer(i, i)
//   Vi = np.linalg.inv(V); one = np.ones(n); c = 1 / (one @ Vi @ one)
//   print(c * (one @ Vi @ y), c)                # the same two numbers
//   z = np.array([2.1, 2.9, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1, 13.6])  # z[4] = nan
//   r = sm.tsa.UnobservedComponents(z, 'local linear trend', use_exact_diffuse=True)
//   r = r.smooth([0.3, 0.2, 0.05])
//   print(r.smoothed_state[:, 0], r.smoothed_state_cov[:, :, 0])
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/likelihood/objective.h"
#include "ssm_engine_fixture.h"

namespace ssm_engine_test {
namespace {

using ssm_test::kMissing;

const std::vector<double> kShort = {2.1, 2.9, 4.2, 4.8, 6.3, 6.9, 8.4, 8.8, 10.5, 11.2, 12.1, 13.6};

// The model's series and variances; the trend is a local linear one when a slope variance is
// given.
struct Setting {
  std::vector<double> y;
  double level, irregular;
  double slope = -1;
};

void configure(TrendModel& model, const Setting& s) {
  model.levelVariance = s.level;
  model.irregularVariance = s.irregular;
  if (s.slope >= 0) {
    model.trendKind = ssm::kSspTrendLocalLinear;
    model.slopeVariance = s.slope;
  }
}

std::vector<double> withGap(std::vector<double> y, size_t at) {
  y[at] = kMissing;
  return y;
}

const Setting kNileLevel{kNile, 1469.1, 15099.0};

// Estimates (level, slope) and the packed covariance (level, level-slope, slope) of the initial
// state: the level model checks the variance scale, the trend the order and the packing. The
// assembly gives a diffuse trend element a unit initial variance beside its diffuse column
// (state = beta + xi, Var xi = 1): for GLS, adding X C X' to the data's covariance leaves the
// estimate (and the diffuse likelihood) as they are and adds C to the estimate's covariance, so
// the filter's covariance is the reference's plus 1 on the diagonal.
TEST(SspEngineEstimates, EvaluationKeepsTheEstimateOfTheInitialState) {
  struct Case {
    const char* name;
    Setting setting;
    std::vector<double> estimates, covariance;
  } const cases[] = {
      {"Nile level", kNileLevel, {1111.6683191267957}, {1 + 4032.1579418084766}},
      {"local linear trend",
       {kShort, 0.2, 0.3, 0.05},
       {2.044284034365087, 1.001305921372885},
       {1 + 0.21007930896396, -0.067057469802804, 1 + 0.106647199726719}},
      {"local linear trend with a gap",
       {withGap(kShort, 4), 0.2, 0.3, 0.05},
       {2.048873439160432, 0.985387774132329},
       {1 + 0.21017484550992, -0.067388834080583, 1 + 0.107796522046096}},
  };
  for (const Case& k : cases) {
    TrendModel model(k.setting.y);
    configure(model, k.setting);
    ASSERT_EQ(model.build(), 0) << k.name;
    ssm::SspContext& c = model.context();
    double value = 0.0;
    ASSERT_EQ(ssm::sspEvalAtFixedParms(c, &value), 0) << k.name;
    ASSERT_NE(c.estimation.diffuseEstimates, nullptr) << k.name;
    ASSERT_NE(c.estimation.diffuseCovariance, nullptr) << k.name;
    for (size_t j = 0; j < k.estimates.size(); ++j)
      EXPECT_NEAR(c.estimation.diffuseEstimates[j], k.estimates[j],
                  1e-9 * std::fabs(k.estimates[j]))
          << k.name << " " << j;
    for (size_t j = 0; j < k.covariance.size(); ++j)
      EXPECT_NEAR(c.estimation.diffuseCovariance[j], k.covariance[j],
                  1e-9 * std::fabs(k.covariance[j]))
          << k.name << " " << j;
  }
}

// The kept values belong to the evaluation: the optimizer's passes at other values reuse the
// workspace without moving them, and an evaluation that fails leaves none to show.
TEST(SspEngineEstimates, OnlyAnEvaluationSetsThem) {
  TrendModel model(kNile);
  configure(model, kNileLevel);
  ASSERT_EQ(model.build(), 0);
  ssm::SspContext& c = model.context();
  double value = 0.0;
  ASSERT_EQ(ssm::sspEvalAtFixedParms(c, &value), 0);
  ASSERT_NE(c.estimation.diffuseEstimates, nullptr);
  const double estimate = c.estimation.diffuseEstimates[0];
  const double variance = c.estimation.diffuseCovariance[0];

  model.irregularValue = 4 * 15099.0;
  double f = 0.0;
  ASSERT_EQ(ssm::sspObjective(c, &f), 0);
  const FilterWorkspace& w = *ssm::sspEngineOf(c)->workspace;
  ASSERT_GT(std::fabs(w.betaCovariance[0] - variance), 1.0);  // the pass did move the workspace
  EXPECT_EQ(c.estimation.diffuseEstimates[0], estimate);
  EXPECT_EQ(c.estimation.diffuseCovariance[0], variance);

  model.irregularValue = -1.0;
  EXPECT_NE(ssm::sspEvalAtFixedParms(c, &value), 0);
  EXPECT_EQ(c.estimation.diffuseEstimates, nullptr);
  EXPECT_EQ(c.estimation.diffuseCovariance, nullptr);
}

}  // namespace
}  // namespace ssm_engine_test
