// The smoothing stage on the Nile local level model at fixed variances (irregular 15099, level
// 1469.1) against statsmodels 0.13: the one-step-ahead predictions, their variances and
// residuals, the additive-outlier estimate p/q with variance 1/q, and the element break
// statistic of the level; and the smoothing decision.
//
// Reference script (y[40] set missing):
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float); y[40] = np.nan
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True).smooth([15099, 1469.1])
//   f, s, H = r.filter_results, r.smoother_results, 15099.0
//   for t in [1, 2, 27, 40, 50, 99]:
//       u = s.smoothed_measurement_disturbance[0, t]
//       q = (H - s.smoothed_measurement_disturbance_cov[0, 0, t]) / H**2   # D = Var(u)
//       eta = s.smoothed_state_disturbance[0, t - 1]                      # into time t
//       ev = s.smoothed_state_disturbance_cov[0, 0, t - 1]
//       print(t, f.forecasts[0, t], f.forecasts_error_cov[0, 0, t], f.forecasts_error[0, t],
//             u / H / q, 1 / q, eta / np.sqrt(1469.1 - ev))
// The smoothed disturbance u/H has variance q, so p/q = u/(H q); the level's z statistic is
// r*/sqrt(N*) with eta = Q r* and its variance Q - Q N* Q.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "procs/statespace/smoothing/smoothing_stage.h"
#include "procs/statespace/statements/component_records.h"
#include "procs/statespace/statements/declaration_records.h"
#include "ssm_engine_fixture.h"

namespace ssm_engine_test {
namespace {

using ssm_test::kMissing;

std::vector<double> nileWithGap() {
  std::vector<double> y = kNile;
  y[40] = kMissing;
  return y;
}

struct Expected {
  int32_t t;
  double prediction, variance, residual, ao, aoVariance, levelZ;
};

// statsmodels, see the script above; the missing value has no residual and no outlier.
const Expected kExpected[] = {
    {1, 1120.0, 31667.1, 40.0, 62.58397345526741, 19228.952123976003, -0.07919910598461974},
    {2, 1140.927839934822, 24467.83637939691, -177.92783993482203, -174.92327934964894,
     18565.04294667731, -0.44064791893542127},
    {27, 1145.1957189610278, 20600.25843535376, -45.19571896102775, 118.6805757721653,
     17849.812987231446, -2.5840003288045787},
    {40, 930.3394711481483, 20600.25794196169, kMissing, kMissing, kMissing, -1.726097772176939},
    {50, 849.2311392500118, 20605.004551849455, -81.23113925001178, -72.83994640018429,
     17850.815111700045, -0.3480111746750822},
    {99, 819.6372663356458, 20600.257941808966, -79.63726633564579, -79.63726633564578,
     20600.257941808963, -0.5548556524528302},
};

void expectValue(double actual, double expected, double relative, const char* what, int32_t t) {
  if (rtIsMissing(expected)) {
    EXPECT_TRUE(rtIsMissing(actual)) << what << " at " << t;
    return;
  }
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)))
      << what << " at " << t;
}

// The stage over a workspace made for it (needSmoothing) and over one made for the likelihood
// alone, which the stage replaces: the same results.
TEST(SspSmoothingPass, NileLocalLevelAgainstStatsmodels) {
  for (int32_t needSmoothing : {1, 0}) {
    TrendModel model(nileWithGap());
    model.levelVariance = 1469.1;
    model.irregularVariance = 15099.0;
    ssm::SspContext& c = model.context();
    c.estimation.needSmoothing = needSmoothing;
    c.decls.checkBreakAny = 1;
    c.decls.maxShockOut = 0;
    ASSERT_EQ(model.build(), 0);
    ssm::SspTrendDecl& level = c.decls.trendDecls[0];
    level.firstStateIndex = 0;
    level.checkBreaks = level.checkElementwise = level.checkOverall = 1;
    ASSERT_EQ(ssm::sspSmoothingPass(c), 0) << needSmoothing;
    EXPECT_EQ(c.status, 0);
    ASSERT_EQ(c.smoothing.smoothValueCount, 100);
    EXPECT_EQ(c.smoothing.obsRowCount, 100);
    // One value fixes the diffuse level: its prediction is still diffuse.
    EXPECT_EQ(c.smoothing.diffuseEndTime, 0);
    EXPECT_TRUE(rtIsMissing(c.smoothing.predicted[0]));
    EXPECT_TRUE(rtIsMissing(c.smoothing.predictedVar[0]));
    EXPECT_TRUE(rtIsMissing(c.smoothing.residual[0]));
    ASSERT_NE(level.breakElementZ, nullptr);
    ASSERT_NE(level.breakOverallChiSq, nullptr);
    for (const Expected& e : kExpected) {
      expectValue(c.smoothing.predicted[e.t], e.prediction, 1e-9, "prediction", e.t);
      expectValue(c.smoothing.predictedVar[e.t], e.variance, 1e-9, "variance", e.t);
      expectValue(c.smoothing.residual[e.t], e.residual, 1e-8, "residual", e.t);
      expectValue(c.smoothing.aoEstimate[e.t], e.ao, 1e-7, "outlier", e.t);
      expectValue(c.smoothing.aoVariance[e.t], e.aoVariance, 1e-9, "outlier variance", e.t);
      expectValue(level.breakElementZ[e.t], e.levelZ, 1e-7, "level z", e.t);
      // One element: the block's chi-square is the square of its z statistic.
      EXPECT_NEAR(level.breakOverallChiSq[e.t], e.levelZ * e.levelZ, 1e-7) << e.t;
    }
    // The smoothed observation error and its variance: H u and H (1 - D H).
    ASSERT_NE(c.smoothing.irregEstimate, nullptr);
    const double q = 1.0 / kExpected[0].aoVariance;
    EXPECT_NEAR(c.smoothing.irregEstimate[1], 15099.0 * kExpected[0].ao * q, 1e-6);
    EXPECT_NEAR(c.smoothing.irregVariance[1], 15099.0 * (1.0 - q * 15099.0), 1e-6);
    // PRESS reads the observation-noise variances beside the residuals.
    ASSERT_NE(c.smoothing.obsNoiseVariance, nullptr);
    EXPECT_DOUBLE_EQ(c.smoothing.obsNoiseVariance[7], 15099.0);
  }
}

// The level's filtered (one-step-ahead) and smoothed values and variances, the smoothed signal,
// and an EVAL of twice the level, on the same model against statsmodels:
//   for t in [0, 1, 40, 99]:
//       print(t, r.smoothed_state[0, t], r.smoothed_state_cov[0, 0, t],
//             r.predicted_state[0, t], r.predicted_state_cov[0, 0, t])
TEST(SspSmoothingPass, NileLevelValuesAgainstStatsmodels) {
  TrendModel model(nileWithGap());
  model.levelVariance = 1469.1;
  model.irregularVariance = 15099.0;
  ssm::SspContext& c = model.context();
  c.estimation.needSmoothing = 1;
  ASSERT_EQ(model.build(), 0);
  c.decls.trendDecls[0].firstStateIndex = 0;
  ssm::SspEvalDecl twice{};
  double coefficient = 2.0;
  int32_t trendIndex = 0;
  twice.trendTermCount = 1;
  twice.trendCoefficients = &coefficient;
  twice.trendIndex = &trendIndex;
  c.decls.evalDeclCount = 1;
  c.decls.evalDecls = &twice;
  ASSERT_EQ(ssm::sspSmoothingPass(c), 0);
  const ssm::SspTrendDecl& level = c.decls.trendDecls[0];
  ASSERT_NE(level.smoothValue, nullptr);
  ASSERT_NE(level.filtValue, nullptr);
  struct Row {
    int32_t t;
    double smoothed, smoothedVar, predicted, predictedVar;
  } const rows[] = {{0, 1111.6683285603324, 4032.157941828933, kMissing, kMissing},
                    {1, 1110.8576749732065, 3242.9300732493502, 1120.0, 16568.1},
                    {40, 839.8117895125204, 2750.628970942542, 930.3394711481483,
                     5501.257941961687},
                    {99, 798.3702926341283, 4032.1579418087404, 819.6372663356458,
                     5501.257941808968}};
  for (const Row& r : rows) {
    expectValue(level.smoothValue[r.t], r.smoothed, 1e-9, "smoothed level", r.t);
    expectValue(level.smoothVar[r.t], r.smoothedVar, 1e-9, "smoothed variance", r.t);
    // The diffuse first time point keeps its missing filtered values.
    expectValue(level.filtValue[r.t], r.predicted, 1e-9, "filtered level", r.t);
    expectValue(level.filtVar[r.t], r.predictedVar, 1e-9, "filtered variance", r.t);
    // The observation's signal is the level.
    expectValue(c.smoothing.smoothedSignal[r.t], r.smoothed, 1e-9, "signal", r.t);
    expectValue(c.smoothing.smoothedSignalVar[r.t], r.smoothedVar, 1e-9, "signal variance", r.t);
    expectValue(twice.smoothValue[r.t], 2 * r.smoothed, 1e-9, "EVAL", r.t);
    expectValue(twice.smoothVar[r.t], 4 * r.smoothedVar, 1e-9, "EVAL variance", r.t);
    expectValue(twice.filtValue[r.t], rtIsMissing(r.predicted) ? kMissing : 2 * r.predicted,
                1e-9, "filtered EVAL", r.t);
  }
}

// Without a filter binding the stage reports it and makes nothing.
TEST(SspSmoothingPass, NeedsTheFilterBinding) {
  ssm::SspContext c{};
  EXPECT_EQ(ssm::sspSmoothingPass(c), 1002);
  EXPECT_EQ(c.status, 1002);
  EXPECT_EQ(c.smoothing.predicted, nullptr);
}

TEST(SspNeedsSmoothing, FirstRuleThatAppliesDecides) {
  ssm::SspTrendDecl trend{};
  ssm::SspModelDecl response{};
  ssm::SspOutputDecl output{};
  const ProcWord name{};
  struct Case {
    const char* what;
    void (*set)(ssm::SspContext&, ssm::SspTrendDecl&, ssm::SspModelDecl&, ssm::SspOutputDecl&,
                const ProcWord*);
    int32_t expected;
  };
  const Case cases[] = {
      {"nothing asked for", [](auto&, auto&, auto&, auto&, auto) {}, 0},
      {"outlier summary (count 5 by default)",
       [](ssm::SspContext& c, auto&, auto&, auto&, auto) { c.decls.aoMaxNum = 5; }, 1},
      {"printing suppressed",
       [](ssm::SspContext& c, auto&, auto&, auto&, auto) {
         c.decls.aoMaxNum = 5;
         c.decls.pressOut = 1;
         c.options.noPrint = 1;
       },
       0},
      {"OUT= data set even without printing",
       [](ssm::SspContext& c, auto&, auto&, ssm::SspOutputDecl& o, const ProcWord* w) {
         c.options.noPrint = 1;
         o.out.name = w;
         c.decls.outputDecl = &o;
       },
       1},
      {"OUTPUT statement without OUT=",
       [](ssm::SspContext& c, auto&, auto&, ssm::SspOutputDecl& o, auto) {
         c.decls.outputDecl = &o;
       },
       0},
      {"per-time data set",
       [](ssm::SspContext& c, auto&, auto&, auto&, const ProcWord* w) {
         c.options.outStateData.name = w;
       },
       1},
      {"PRESS", [](ssm::SspContext& c, auto&, auto&, auto&, auto) { c.decls.pressOut = 1; }, 1},
      {"maximal shock",
       [](ssm::SspContext& c, auto&, auto&, auto&, auto) { c.decls.maxShockOut = 1; }, 1},
      {"smoothed trend printed",
       [](ssm::SspContext& c, ssm::SspTrendDecl& t, auto&, auto&, auto) {
         t.used = 1;
         t.printSmooth = 1;
         c.decls.trendDeclCount = 1;
         c.decls.trendDecls = &t;
       },
       1},
      {"unused trend printed",
       [](ssm::SspContext& c, ssm::SspTrendDecl& t, auto&, auto&, auto) {
         t.printFilter = 1;
         c.decls.trendDeclCount = 1;
         c.decls.trendDecls = &t;
       },
       0},
      {"outliers of a response printed",
       [](ssm::SspContext& c, auto&, ssm::SspModelDecl& m, auto&, auto) {
         m.printAo = 1;
         c.decls.modelCount = 1;
         c.decls.modelDecls = &m;
       },
       1},
  };
  for (const Case& k : cases) {
    ssm::SspContext c{};
    trend = {};
    response = {};
    output = {};
    k.set(c, trend, response, output, &name);
    EXPECT_EQ(ssm::sspNeedsSmoothing(c), k.expected) << k.what;
  }
}

}  // namespace
}  // namespace ssm_engine_test
