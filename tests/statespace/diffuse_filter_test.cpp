// Tests of the diffuse filter and smoother against independent computations: the local level
// model on the Nile series and the basic structural model on the log airline series (values of
// statsmodels' UnobservedComponents with exact diffuse initialisation), exact Gaussian
// likelihoods formed from covariance matrices, and the invariances the diffuse filter must keep
// (when the collapse happens, how the store is kept, which observation path is used).
#include "statespace/diffuse_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "statespace/filter_likelihood.h"
#include "statespace/smoother.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

const double kHalfLogTwoPi = 0.5 * std::log(2.0 * std::numbers::pi);

// Relative closeness for the reference comparisons.
void expectNear(double actual, double expected, double relative, const char* what, int t) {
  EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected)))
      << what << " at t = " << t;
}

// Relative closeness however small the expected value: for variances far below 1.
void expectRelative(double actual, double expected, double relative, const char* what, int t) {
  EXPECT_NEAR(actual, expected, relative * std::fabs(expected)) << what << " at t = " << t;
}

class DiffuseFilterTest : public HostTest {};

// Local level model on the Nile series (1871-1970) at the published variances 15099 and 1469.1.
// Reference values from statsmodels 0.13.5, UnobservedComponents(nile, 'llevel',
// use_exact_diffuse=True).smooth([15099.0, 1469.1]); llf = -633.464563648879. statsmodels counts
// -0.5 log 2 pi for the diffuse first observation too; the diffuse likelihood here counts the
// constant for n - b observations, so its log likelihood is llf + 0.5 log 2 pi = -632.5456251157.
TEST_F(DiffuseFilterTest, NileLocalLevelMatchesExactDiffuseReference) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  ASSERT_EQ(nile.size(), 100u);
  RunOptions options;
  options.h = 3;
  FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1), nile, options);
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);

  const FilterTotals& totals = run.totals();
  EXPECT_EQ(totals.observations, 100);
  EXPECT_EQ(totals.collapseIndex, 0);
  EXPECT_EQ(run.workspace()->stillDiffuse, 0);
  int32_t code = -1;
  const double deviance = ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 1, 0, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(-0.5 * deviance, -633.464563648879 + kHalfLogTwoPi, 1e-8);

  // t, predicted level, its variance, F, v (statsmodels predicted_state, forecasts_error_cov,
  // forecasts_error).
  const double predicted[][5] = {
      {1, 1120.0000000000, 16568.1000000000, 31667.1000000000, 40.0000000000},
      {2, 1140.9278399348, 9368.8363793969, 24467.8363793969, -177.9278399348},
      {3, 1072.7985295274, 7250.5699387000, 22349.5699387000, 137.2014704726},
      {10, 1162.9026154566, 5520.3841772235, 20619.3841772235, -167.9026154566},
      {50, 849.0705662043, 5501.2579418088, 20600.2579418090, -81.0705662043},
      {98, 858.1257655512, 5501.2579418090, 20600.2579418090, -144.1257655512},
      {99, 819.6372663005, 5501.2579418090, 20600.2579418090, -79.6372663005},
  };
  ASSERT_EQ(run.predictedX.size(), 103u);
  for (const auto& row : predicted) {
    const int t = static_cast<int>(row[0]);
    expectNear(run.predictedX[t][0], row[1], 1e-11, "predicted level", t);
    expectNear(run.predictedP[t][0], row[2], 1e-11, "predicted variance", t);
    expectNear(run.errorVariances[t], row[3], 1e-11, "F", t);
    expectNear(run.errors[t], row[4], 1e-9, "v", t);
  }
  // Forecasts (statsmodels get_forecast(3)): mean 798.37029261, variances 20600.2579418,
  // 22069.3579418, 23538.4579418; the forecast errors are missing.
  const double forecastVariances[] = {20600.25794181, 22069.35794181, 23538.45794181};
  for (int k = 0; k < 3; ++k) {
    expectNear(run.predictions[100 + k], 798.37029261, 1e-9, "forecast", k);
    expectNear(run.predictionVariances[100 + k], forecastVariances[k], 1e-9, "forecast var", k);
    EXPECT_TRUE(rtIsMissing(run.errors[100 + k]));
  }

  ASSERT_EQ(run.smooth(), kSsnOk);
  // t, smoothed level, its variance, smoothed irregular and its variance, smoothed level
  // disturbance entering time t (statsmodels' eta of t - 1) and its variance.
  const double smoothed[][7] = {
      {0, 1111.6683191268, 4032.1579418085, 8.3316808732, 4032.1579418085, 0, 0},
      {1, 1110.8576646218, 3242.9300732247, 49.1423353782, 3242.9300732247, -0.8106545050,
       1364.3316608803},
      {2, 1105.2655673124, 2818.9421700532, -142.2655673124, 2818.9421700532, -5.5920973094,
       1308.0481587508},
      {50, 829.5504511819, 2326.7568698144, -61.5504511819, 2326.7568698143, -5.2128079219,
       1242.7115956392},
      {98, 804.0495956662, 3242.9300732249, -90.0495956662, 3242.9300732249, -14.4409336952,
       1308.0481587508},
      {99, 798.3702926084, 4032.1579418088, -58.3702926084, 4032.1579418088, -5.6793030579,
       1364.3316608803},
  };
  for (const auto& row : smoothed) {
    const int t = static_cast<int>(row[0]);
    expectNear(run.smoothedX[t][0], row[1], 1e-11, "smoothed level", t);
    expectNear(run.smoothedV[t][0], row[2], 1e-10, "smoothed variance", t);
    expectNear(run.noise[t][0], row[3], 1e-9, "smoothed irregular", t);
    expectNear(run.noiseVariance[t][0], row[4], 1e-10, "irregular variance", t);
    if (t == 0) continue;
    expectNear(run.eta[t][0], row[5], 1e-8, "level disturbance", t);
    expectNear(run.etaCovariance[t][0], row[6], 1e-10, "disturbance variance", t);
  }
}

// The Nile local level model with a second diffuse column that nothing loads (A0 = [1 0]): S
// stays singular, so without more the part never collapses and every prediction stays diffuse.
// Flagged idle, the column is no diffuse effect: the filter collapses at the first observation
// with the likelihood and predictions of the model without it (the reference above), and the
// collapse keeps the idle column out of the identified count. A flag on the loaded column
// changes nothing: its row of S is not 0, so the test still asks for the full rank.
TEST_F(DiffuseFilterTest, AColumnNothingLoadsIsNoDiffuseEffect) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  Model model = ssntest::localLevel(15099.0, 1469.1);
  model.b = 2;
  model.A0 = {1.0, 0.0};
  const char flags[][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const auto& flag : flags) {
    FilterHarness run(services_, model, nile, RunOptions{});
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    const bool idleFlagged = flag[1] != 0;
    if (flag[0] != 0 || flag[1] != 0) run.system.idleColumns = flag;
    ASSERT_EQ(run.filter(), kSsnOk);
    const FilterTotals& totals = run.totals();
    const std::string at = "flags " + std::to_string(flag[0]) + std::to_string(flag[1]);
    if (!idleFlagged) {
      EXPECT_EQ(run.workspace()->stillDiffuse, 1) << at;
      continue;
    }
    EXPECT_EQ(run.workspace()->stillDiffuse, 0) << at;
    EXPECT_EQ(totals.collapseIndex, 0) << at;
    EXPECT_EQ(totals.b - totals.deficiency, 1) << at;
    int32_t code = -1;
    EXPECT_NEAR(-0.5 * ssnProfileLogLikelihood(&totals, kDevianceDiffuse, 1, 1, &code),
                -633.464563648879 + kHalfLogTwoPi, 1e-8)
        << at;
    EXPECT_EQ(code, 0) << at;
    expectNear(run.predictedX[1][0], 1120.0, 1e-11, "predicted level", 1);
    expectNear(run.errorVariances[1], 31667.1, 1e-11, "F", 1);
    expectNear(run.predictedX[99][0], 819.6372663005, 1e-11, "predicted level", 99);
  }
}

// The lag-one smoothed covariance Cov(x_t-1, x_t | y) of mode 3 (statsmodels
// smoothed_state_autocov[t - 1]).
TEST_F(DiffuseFilterTest, NileLagOneSmoothedCovariance) {
  RunOptions options;
  options.mode = kWorkspaceLagOne;
  options.lagOne = 1;
  FilterHarness run(services_, ssntest::localLevel(15099.0, 1469.1),
                    ssntest::readSeries("nile.csv", false), options);
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);
  ASSERT_EQ(run.smooth(), kSsnOk);
  const double lag[][2] = {{2, 2376.9120422636}, {50, 1705.4010719947}, {99, 2955.3781770766}};
  for (const auto& row : lag) {
    const int t = static_cast<int>(row[0]);
    expectNear(run.smoothedLag[t][0], row[1], 1e-10, "lag-one covariance", t);
  }
}

// The log airline series (1949-1960) with five values removed, basic structural model with a
// dummy season of period 12 at variances 1.3e-4 (irregular), 7e-4 (level), 1e-6 (slope) and
// 6.4e-5 (season). Reference: statsmodels 0.13.5, UnobservedComponents(y, 'lltrend',
// seasonal=12, use_exact_diffuse=True).smooth(...) with NaN at t = 5, 30, 31, 77, 140:
// llf = 204.523479678349 over 139 observations. statsmodels counts -0.5 log 2 pi for every
// observation, the diffuse likelihood for 139 - 13, so its log likelihood is llf + 6.5 log 2 pi.
// These values agree to 2e-15 relative with an 80-digit mpmath Kalman filter and backward
// smoother started from P = 1e30·I (error of order 1e-30 against the diffuse limit), so the 13
// digits given below carry the variances to 1e-12 relative: they are compared at 1e-9 relative,
// which a variance off at the collapse cannot pass.
std::vector<double> airlineWithGaps() {
  std::vector<double> y = ssntest::readSeries("airline.csv", true);
  for (int t : {5, 30, 31, 77, 140}) y[static_cast<size_t>(t)] = kRtMissing;
  return y;
}

TEST_F(DiffuseFilterTest, AirlineStructuralModelMatchesExactDiffuseReference) {
  const Model model =
      ssntest::basicStructural(12, ssntest::Season::Dummy, 1.3e-4, 7e-4, 1e-6, 6.4e-5);
  ASSERT_EQ(model.a, 13);
  FilterHarness run(services_, model, airlineWithGaps(), RunOptions{});
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);
  EXPECT_EQ(run.totals().observations, 139);
  EXPECT_EQ(run.workspace()->stillDiffuse, 0);
  int32_t code = -1;
  const double deviance = ssnProfileLogLikelihood(&run.totals(), kDevianceDiffuse, 1, 0, &code);
  EXPECT_EQ(code, 0);
  EXPECT_NEAR(-0.5 * deviance, 204.523479678349 + 13 * kHalfLogTwoPi, 1e-7);

  // t, predicted level, its variance, prediction, F.
  const double predicted[][5] = {
      {20, 4.972655238341, 1.561085538034e-03, 5.050915448497, 2.205692419462e-03},
      {31, 5.153297997732, 2.206289519933e-03, 5.319828937196, 2.921381436332e-03},
      {32, 5.165056388776, 3.145605639253e-03, 5.244348517787, 4.042980656106e-03},
      {143, 6.198894685344, 1.046134609051e-03, 6.094468185882, 1.589564182308e-03},
  };
  for (const auto& row : predicted) {
    const int t = static_cast<int>(row[0]);
    expectNear(run.predictedX[t][0], row[1], 1e-9, "predicted level", t);
    expectRelative(run.predictedP[t][0], row[2], 1e-9, "predicted level variance", t);
    expectNear(run.predictions[t], row[3], 1e-9, "prediction", t);
    expectRelative(run.predictionVariances[t], row[4], 1e-9, "F", t);
  }

  ASSERT_EQ(run.smooth(), kSsnOk);
  // t, smoothed level, its variance, smoothed season, its variance.
  const double smoothed[][5] = {
      {0, 4.841614531322, 2.928964626031e-04, -0.122782953063, 2.334032379204e-04},
      {5, 4.811498706515, 4.894957200917e-04, 0.112576393310, 3.212537955480e-04},
      {30, 5.108615698027, 5.922755429612e-04, 0.208091243119, 1.939842572915e-04},
      {31, 5.125109589829, 5.890476391493e-04, 0.205732281158, 1.944097187829e-04},
      {77, 5.639838971537, 4.625970899852e-04, 0.112592098306, 1.808166557526e-04},
      {100, 5.888047581653, 1.835531233189e-04, -0.013822596679, 1.380637178690e-04},
      {140, 6.195062583424, 4.875600327756e-04, 0.043251351450, 3.171139721394e-04},
      {143, 6.180970092201, 2.931118894996e-04, -0.110414651177, 2.335273039930e-04},
  };
  const int season = 2;
  const int seasonVariance = 2 * 3 / 2 + 2;  // packed (2, 2)
  for (const auto& row : smoothed) {
    const int t = static_cast<int>(row[0]);
    expectNear(run.smoothedX[t][0], row[1], 1e-8, "smoothed level", t);
    expectRelative(run.smoothedV[t][0], row[2], 1e-9, "smoothed level variance", t);
    expectNear(run.smoothedX[t][season], row[3], 1e-8, "smoothed season", t);
    expectRelative(run.smoothedV[t][seasonVariance], row[4], 1e-9, "smoothed season variance", t);
  }
}

// Z x and Z V Z' of a smoothed record.
double signalOf(const Model& m, const std::vector<double>& x) {
  double s = 0;
  for (int i = 0; i < m.a; ++i) s += m.Z[i] * x[i];
  return s;
}
double signalVariance(const Model& m, const std::vector<double>& V) {
  double s = 0;
  for (int i = 0; i < m.a; ++i)
    for (int j = 0; j < m.a; ++j) {
      const int hi = std::max(i, j), lo = std::min(i, j);
      s += m.Z[i] * m.Z[j] * V[hi * (hi + 1) / 2 + lo];
    }
  return s;
}

// Without an irregular the smoothed signal is the observation itself, with no variance; the
// removed values are interpolated. With no seasonal variance both seasons describe the same
// fixed pattern, so the two models smooth alike. The first observation has a zero prediction
// error variance (nothing proper is known of the state yet and there is no noise): it fixes a
// combination of the diffuse states exactly and is not singular.
TEST_F(DiffuseFilterTest, StructuralModelWithoutIrregularReproducesObservations) {
  const std::vector<double> y = airlineWithGaps();
  std::vector<std::vector<double>> levels;
  for (ssntest::Season season : {ssntest::Season::Dummy, ssntest::Season::Trigonometric}) {
    const Model model = ssntest::basicStructural(12, season, 0.0, 7e-4, 1e-6, 0.0);
    FilterHarness run(services_, model, y, RunOptions{});
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    ASSERT_EQ(run.filter(), kSsnOk);
    EXPECT_EQ(run.workspace()->singularObservations, 0);
    EXPECT_EQ(run.workspace()->pinnedObservations, 1);
    EXPECT_EQ(run.totals().observations, 139);
    ASSERT_EQ(run.smooth(), kSsnOk);
    std::vector<double> level;
    for (size_t t = 0; t < y.size(); ++t) {
      const double signal = signalOf(model, run.smoothedX[t]);
      const double variance = signalVariance(model, run.smoothedV[t]);
      level.push_back(run.smoothedX[t][0]);
      if (rtIsMissing(y[t])) {
        size_t before = t - 1, after = t + 1;
        while (rtIsMissing(y[before])) --before;
        while (rtIsMissing(y[after])) ++after;
        EXPECT_GT(variance, 1e-6) << t;
        EXPECT_NEAR(signal, 0.5 * (y[before] + y[after]), 0.15) << t;
      } else {
        EXPECT_NEAR(signal, y[t], 1e-9) << t;
        EXPECT_NEAR(variance, 0.0, 1e-12) << t;
        EXPECT_NEAR(run.noise[t][0], 0.0, 1e-15) << t;
      }
    }
    levels.push_back(level);
  }
  for (size_t t = 0; t < levels[0].size(); ++t) EXPECT_NEAR(levels[0][t], levels[1][t], 1e-9) << t;
}

// Models without noise, whose observations of zero prediction error variance fix diffuse
// states exactly (zero_variance_reference.py: statsmodels' exact diffuse filter and smoother,
// closed forms and a 60-digit filter with the diffuse states at variance 1e40). statsmodels
// counts -0.5 log 2 pi for every observation, the filter for n - b of them.
struct NoNoiseCase {
  const char* name;
  Model model;
  int32_t pinned;        // observations that fix a diffuse state
  double logLikelihood;  // statsmodels' llf
  double level[3];       // smoothed state 0 at t = 0, 50, 99
  double slope[3];       // smoothed state 1 at t = 0, 50, 99 (models with a slope)
  double slopeVariance[3];
};

TEST_F(DiffuseFilterTest, ObservationsWithoutNoiseFixDiffuseStates) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  const NoNoiseCase cases[] = {
      // Local level: the first observation fixes the level; -1396.2196249980739 in closed form.
      {"level", ssntest::localLevel(0.0, 1469.1), 1, -1396.219624998074, {1120, 768, 740}, {}, {}},
      // Integrated random walk: the first two fix the level and then the slope.
      {"level and slope, no level disturbance",
       ssntest::localLinearTrend(0.0, 0.0, 30.0),
       2,
       -129680.8525250219,
       {1120, 768, 740},
       {40.0, 77.0, 26.0},
       {0.0, 0.0, 30.0}},
      // Level and slope: the first fixes the level; the slope stays diffuse one step more.
      {"level and slope",
       ssntest::localLinearTrend(0.0, 1000.0, 30.0),
       1,
       -1798.491988949283,
       {1120, 768, 740},
       {-3.247619411930394, -0.6208680053360016, -18.174345860241583},
       {158.85338650713754, 86.27960296069206, 188.85338650746874}},
  };
  for (const NoNoiseCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilterHarness run(services_, c.model, nile, RunOptions{});
    ASSERT_EQ(run.allocStatus(), kSsnOk);
    ASSERT_EQ(run.filter(), kSsnOk);
    EXPECT_EQ(run.workspace()->pinnedObservations, c.pinned);
    EXPECT_EQ(run.workspace()->singularObservations, 0);
    EXPECT_EQ(run.totals().observations, 100);
    int32_t code = -1;
    const double deviance = ssnProfileLogLikelihood(&run.totals(), kDevianceDiffuse, 1, 0, &code);
    EXPECT_EQ(code, 0);
    EXPECT_NEAR(-0.5 * deviance, c.logLikelihood + c.model.b * kHalfLogTwoPi,
                1e-10 * std::fabs(c.logLikelihood));
    // The likelihood-only pass (no per-step store, no cross covariance) agrees.
    RunOptions light;
    light.mode = kWorkspaceLikelihood;
    FilterHarness fast(services_, c.model, nile, light);
    ASSERT_EQ(fast.filter(), kSsnOk);
    EXPECT_NEAR(fast.deviance(), run.deviance(), 1e-9 * std::fabs(deviance));

    ASSERT_EQ(run.smooth(), kSsnOk);
    const int times[] = {0, 50, 99};
    for (int k = 0; k < 3; ++k) {
      const int t = times[k];
      expectNear(run.smoothedX[t][0], c.level[k], 1e-10, "smoothed level", t);
      EXPECT_NEAR(run.smoothedV[t][0], 0.0, 1e-9) << t;
      if (c.model.a < 2) continue;
      expectNear(run.smoothedX[t][1], c.slope[k], 1e-9, "smoothed slope", t);
      EXPECT_NEAR(run.smoothedV[t][2], c.slopeVariance[k], 1e-8 * std::max(1.0, c.slopeVariance[k]))
          << t;
    }
    // The level's disturbance entering t is the observed change y_t - y_t-1, known exactly.
    if (c.model.a != 1) continue;
    for (int t : {1, 2, 50, 99}) {
      expectNear(run.eta[t][0], nile[t] - nile[t - 1], 1e-9, "level disturbance", t);
      EXPECT_NEAR(run.etaCovariance[t][0], 0.0, 1e-8) << t;
    }
  }
}

// A pin after informative observations of the same diffuse state: two series of one level, the
// first with noise 9000, the second exact, so that at t = 0 the second fixes the level the
// first has already informed (the quadratic form of the first moves into the sum of squares).
// A duplicated exact series carries nothing: its observations count as neither data nor
// density, and the likelihood is that of the series alone (statsmodels counts no constant for
// them either).
TEST_F(DiffuseFilterTest, ExactSeriesBesideANoisyOne) {
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  std::vector<double> pair, twice;
  for (size_t t = 0; t < nile.size(); ++t) {
    pair.push_back(nile[t]);
    pair.push_back(nile[t] + 80.0 * std::sin(0.7 * double(t)));
    twice.push_back(nile[t]);
    twice.push_back(nile[t]);
  }
  FilterHarness run(services_, ssntest::commonLevel(9000.0, 0.0, 1400.0), pair, RunOptions{});
  ASSERT_EQ(run.filter(), kSsnOk);
  EXPECT_EQ(run.workspace()->pinnedObservations, 1);
  EXPECT_EQ(run.totals().observations, 200);
  int32_t code = -1;
  EXPECT_NEAR(-0.5 * ssnProfileLogLikelihood(&run.totals(), kDevianceDiffuse, 1, 0, &code),
              -2100.0949743254696 + kHalfLogTwoPi, 1e-9);
  ASSERT_EQ(run.smooth(), kSsnOk);
  for (int t : {0, 1, 50, 99})
    expectNear(run.smoothedX[t][0], pair[2 * t + 1], 1e-10, "smoothed level", t);

  // mu' = mu + 1.5 nu with the exact series missing at t = 0: at t = 1 it fixes a combination
  // of both diffuse states that the noisy series has informed twice.
  pair[1] = kRtMissing;
  FilterHarness later(services_, ssntest::scaledSlopePair(9000.0, 500.0, 1.5), pair, RunOptions{});
  ASSERT_EQ(later.filter(), kSsnOk);
  EXPECT_EQ(later.workspace()->pinnedObservations, 1);
  EXPECT_NEAR(-0.5 * ssnProfileLogLikelihood(&later.totals(), kDevianceDiffuse, 1, 0, &code),
              -4476.457193288372 + 2 * kHalfLogTwoPi, 1e-9);
  ASSERT_EQ(later.smooth(), kSsnOk);
  // t, smoothed level, slope and their variances (statsmodels).
  const double smoothed[][5] = {
      {0, 1352.2123124968466, -93.78326501188744, 1000.0, 444.4444444444431},
      {1, 1211.5374149790155, -113.1342910532913, 0.0, 0.0},
      {50, 733.7453864403078, 25.65418654200625, 0.0, 0.0},
  };
  for (const auto& row : smoothed) {
    const int t = static_cast<int>(row[0]);
    expectNear(later.smoothedX[t][0], row[1], 1e-10, "smoothed level", t);
    expectNear(later.smoothedX[t][1], row[2], 1e-9, "smoothed slope", t);
    EXPECT_NEAR(later.smoothedV[t][0], row[3], 1e-8 * std::max(1.0, row[3])) << t;
    EXPECT_NEAR(later.smoothedV[t][2], row[4], 1e-8 * std::max(1.0, row[4])) << t;
  }

  FilterHarness duplicate(services_, ssntest::commonLevel(0.0, 0.0, 1469.1), twice, RunOptions{});
  ASSERT_EQ(duplicate.filter(), kSsnOk);
  EXPECT_EQ(duplicate.totals().observations, 100);
  EXPECT_EQ(duplicate.workspace()->singularObservations, 100);
  EXPECT_NEAR(-0.5 * ssnProfileLogLikelihood(&duplicate.totals(), kDevianceDiffuse, 1, 0, &code),
              -1396.219624998074 + kHalfLogTwoPi, 1e-9);
}

}  // namespace

// The Nile flows observed with a noise variance of 1e-9 to 1e-13 of theirs, by a local level
// (level variance 1469) and a local linear trend (level 1469, slope 0.5), in the data's units
// and in thousands (every variance times 1e-6), in each kind of pass: the first observation's
// v^2/F is 1e11 to 1e15 times the likelihood's quadratic, which the normal equations of the
// diffuse sums lost to rounding (the local level's log likelihood off by up to 0.05). The exact
// diffuse log likelihoods of tiny_noise_reference.py (a 60-digit filter with the diffuse
// states at variance 1e40).
TEST_F(DiffuseFilterTest, ATinyNoiseVarianceKeepsTheLikelihoodsDigits) {
  struct Case {
    bool trend;
    double scale, h, logLik;
  };
  const Case cases[] = {
      {false, 1.0, 2.8e-8, -1395.361534162903},  {false, 1.0, 2.8e-6, -1395.361529360788},
      {false, 1.0, 2.8e-10, -1395.361534210924}, {true, 1.0, 2.8e-8, -1392.584870986281},
      {true, 1.0, 2.8e-6, -1392.584866184934},   {true, 1.0, 2.8e-10, -1392.584871034294},
      {false, 1e-3, 2.8e-8, -711.4937615436716}, {false, 1e-3, 2.8e-6, -711.493756741556},
      {true, 1e-3, 2.8e-8, -715.6248536460314},  {true, 1e-3, 2.8e-10, -715.6248536940449},
  };
  const std::vector<double> nile = ssntest::readSeries("nile.csv", false);
  for (const Case& c : cases) {
    std::vector<double> y = nile;
    for (double& v : y) v *= c.scale;
    const double s2 = c.scale * c.scale;
    const Model model = c.trend ? ssntest::localLinearTrend(c.h * s2, 1469.0 * s2, 0.5 * s2)
                                : ssntest::localLevel(c.h * s2, 1469.0 * s2);
    for (const int32_t mode : {kWorkspaceLikelihood, kWorkspaceStates}) {
      for (const int32_t whileFiltering : {1, 0}) {
        SCOPED_TRACE(testing::Message() << (c.trend ? "trend" : "level") << " scale " << c.scale
                                        << " h " << c.h << " mode " << mode
                                        << " collapse while filtering " << whileFiltering);
        RunOptions options;
        options.mode = mode;
        options.collapseWhileFiltering = whileFiltering;
        FilterHarness run(services_, model, y, options);
        ASSERT_EQ(run.allocStatus(), kSsnOk);
        ASSERT_EQ(run.filter(), kSsnOk);
        int32_t code = -1;
        const double deviance =
            ssnProfileLogLikelihood(&run.totals(), kDevianceDiffuse, 1, 0, &code);
        EXPECT_EQ(code, 0);
        EXPECT_NEAR(-0.5 * deviance, c.logLik, 2e-8);
      }
    }
  }
}
