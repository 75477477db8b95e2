// The smoothed lag-one state covariance Cov(x_t-1, x_t | y) in and just after the diffuse period,
// where the smoother carries the diffuse columns of the previous update and enters the diffuse
// part at the collapse: the local level (collapse at the first observation) and the local linear
// trend (collapse at the second, or the third with a gap) on the Nile series.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/missing.h"
#include "statespace/test_models.h"

namespace {

using ssntest::FilterHarness;
using ssntest::Model;
using ssntest::RunOptions;

class LagOneCovarianceTest : public HostTest {};

std::vector<double> nile() { return ssntest::readSeries("nile.csv", false); }

// Reference values: tests/statespace/lag_one_reference.py, the exact Gaussian conditional
// covariance of (x_t-1, x_t) given all 100 observations, formed in mpmath at 100 digits with the
// diffuse start given the prior variance 1e40. Entry (i, j) is Cov(x_t-1[i], x_t[j]), level then
// slope. After the diffuse period the same script reproduces statsmodels 0.13.5
// (UnobservedComponents(nile, ..., use_exact_diffuse=True).smooth(...)
// .smoother_results.smoothed_state_autocov[:, :, t - 1], which is Cov(x_t, x_t-1), transposed)
// to 1e-13; within the diffuse period statsmodels leaves that field 0, so it cannot serve there.
struct LagCase {
  int t;
  std::vector<double> covariance;  // a by a, row-major
};

void expectLagCovariances(HostServices* services, const Model& model, const std::vector<double>& y,
                          int32_t collapseIndex, const std::vector<LagCase>& cases) {
  RunOptions options;
  options.mode = kWorkspaceLagOne;
  options.lagOne = 1;
  FilterHarness run(services, model, y, options);
  ASSERT_EQ(run.allocStatus(), kSsnOk);
  ASSERT_EQ(run.filter(), kSsnOk);
  ASSERT_EQ(run.totals().collapseIndex, collapseIndex);
  ASSERT_EQ(run.smooth(), kSsnOk);
  for (const LagCase& c : cases) {
    const std::vector<double>& lag = run.smoothedLag[static_cast<size_t>(c.t)];
    ASSERT_EQ(lag.size(), c.covariance.size()) << "t = " << c.t;
    for (size_t k = 0; k < lag.size(); ++k) {
      EXPECT_NEAR(lag[k], c.covariance[k], 1e-9 * std::fabs(c.covariance[k]))
          << "t = " << c.t << ", entry " << k;
    }
  }
}

TEST_F(LagOneCovarianceTest, LocalLevelAcrossTheCollapse) {
  expectLagCovariances(services_, ssntest::localLevel(15099.0, 1469.1), nile(), 0,
                       {{1, {2955.3781770764299}}, {2, {2376.9120422635548}}});
}

TEST_F(LagOneCovarianceTest, LocalLinearTrendThroughTheDiffusePeriod) {
  expectLagCovariances(
      services_, ssntest::localLinearTrend(15099.0, 1469.1, 50.0), nile(), 1,
      {{1, {3950.4959289978731, -658.75945211542372, -404.18580634887693, 305.58753507397611}},
       {2, {2811.1388545181904, -406.44811712416018, -214.19390263909035, 263.51370946101839}},
       {3, {2273.3852274079652, -248.02471621161963, -95.10802640969363, 228.43074848817892}}});
}

// With the second observation missing the trend stays diffuse through t = 2, so the lag-one
// product P T' of an update before the collapse is nonzero there and meets the cumulants of the
// diffuse part.
TEST_F(LagOneCovarianceTest, LocalLinearTrendWithAGapInTheDiffusePeriod) {
  std::vector<double> y = nile();
  y[1] = kRtMissing;
  expectLagCovariances(
      services_, ssntest::localLinearTrend(15099.0, 1469.1, 50.0), y, 2,
      {{1, {5340.871660185969, -806.35688823018916, -546.43886675912409, 320.68862359634968}},
       {2, {3800.5182414534097, -549.49739706099146, -319.22296606473877, 278.69932187004518}},
       {3, {2770.7399573378118, -343.93395568572939, -167.0179903013308, 242.29777242988434}},
       {4, {2274.8144712622808, -214.30709683181115, -71.072278962712, 212.23963791474035}}});
}

// Without an irregular the first observation fixes the level exactly, so every covariance with
// a level is 0 (the reference's values of order 1e-24 are its prior variance 1e40 showing) and
// only the slopes covary; at t = 3 statsmodels agrees (103.13273185428595).
TEST_F(LagOneCovarianceTest, LocalLinearTrendWithoutIrregular) {
  RunOptions options;
  options.mode = kWorkspaceLagOne;
  options.lagOne = 1;
  FilterHarness run(services_, ssntest::localLinearTrend(0.0, 1000.0, 30.0), nile(), options);
  ASSERT_EQ(run.filter(), kSsnOk);
  ASSERT_EQ(run.smooth(), kSsnOk);
  const double slopes[][2] = {
      {1, 133.61898810235169}, {2, 115.76495412085546}, {3, 103.13273185428597}};
  for (const auto& row : slopes) {
    const std::vector<double>& lag = run.smoothedLag[static_cast<size_t>(row[0])];
    ASSERT_EQ(lag.size(), 4u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(lag[k], 0.0, 1e-9 * row[1]) << row[0] << " " << k;
    EXPECT_NEAR(lag[3], row[1], 1e-9 * row[1]) << row[0];
  }
}

}  // namespace
