// The residual diagnostics the host's graph templates draw, against statsmodels and scipy
// (residual_statistics_reference.py prints every reference value).
#include "host/output/residual_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "runtime/missing.h"

namespace {

const std::vector<double> kResiduals = {1.2, -0.4, 0.8,  2.1,  -1.3, 0.2, -0.7, 1.5, 0.9,  -2.2,
                                        0.4, 1.1,  -0.5, -1.8, 0.6,  1.9, -0.2, 0.3, -1.1, 0.7};

void expectNear(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << i;
}

TEST(ResidualStatisticsTest, AutocorrelationsPartialsAndLjungBox) {
  // statsmodels acf(x, nlags=5, fft=False) and pacf(x, nlags=5, method="ldb").
  const auto r = host::sampleAutocorrelations(kResiduals, 5);
  expectNear(r,
             {-0.216672881513937, -0.406590845529971, 0.0390836207700196, 0.247599515241913,
              0.179523631956745},
             1e-13);
  expectNear(host::partialAutocorrelations(r),
             {-0.216672881513937, -0.475879146895993, -0.263213660173529, -0.0287828742849445,
              0.285372118524506},
             1e-13);
  // acorr_ljungbox(x, lags=5, model_df=1): no probability while the degrees of freedom are 0.
  std::vector<double> q, p;
  host::ljungBox(r, 20, 1, q, p);
  expectNear(
      q, {1.08719687035595, 5.12825747559272, 5.16779353097493, 6.85369532954577, 7.79907153952003},
      1e-12);
  EXPECT_TRUE(rtIsMissing(p[0]));
  for (size_t k = 1; k < 5; ++k)
    EXPECT_NEAR(p[k],
                (std::vector<double>{0, 0.0235393482911777, 0.0754793050584105, 0.0767101209808849,
                                     0.0992220203493515})[k],
                1e-12);
}

TEST(ResidualStatisticsTest, NormalScoresAndBands) {
  // The chi-square tail's cases moved with it to tests/interval/probability_test.cpp.
  // scipy.stats.norm.ppf at Blom's positions for n = 5.
  expectNear(host::normalScores(5),
             {-1.17976111761186, -0.497200570681554, 0, 0.497200570681554, 1.17976111761186},
             1e-12);
  // Bartlett's band: sqrt((1 + 2 sum_{j<k} r_j^2) / n).
  const auto se = host::bartlettStandardErrors({0.5, -0.2, 0.1}, 25);
  expectNear(se, {0.2, std::sqrt(1.5 / 25), std::sqrt(1.58 / 25)}, 1e-15);
}

TEST(ResidualStatisticsTest, HistogramCoversEveryValueWithRoundBins) {
  std::vector<double> x = kResiduals;
  x.push_back(kRtMissing);
  const auto usable = host::usableValues(x);
  ASSERT_EQ(usable.size(), kResiduals.size());
  const host::Histogram h = host::histogram(usable);
  ASSERT_GE(h.edges.size(), 3u);
  EXPECT_LE(h.edges.front(), -2.2);
  EXPECT_GT(h.edges.back(), 2.1);
  double total = 0;
  for (double p : h.percent) total += p;
  EXPECT_NEAR(total, 100, 1e-9);
  const double width = h.edges[1] - h.edges[0];
  for (size_t k = 1; k < h.edges.size(); ++k)
    EXPECT_NEAR(h.edges[k] - h.edges[k - 1], width, 1e-12);
  // One value, or all equal: still one bin that holds them.
  const host::Histogram one = host::histogram({3.0, 3.0});
  ASSERT_EQ(one.percent.size(), 1u);
  EXPECT_NEAR(one.percent[0], 100, 1e-12);
}

}  // namespace
