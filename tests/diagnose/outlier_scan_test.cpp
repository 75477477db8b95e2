// The outlier scan kernels: the statistics of additive outliers, level shifts and temporary level
// shifts against the generalised least-squares statistic computed directly from the inverse
// covariance matrix of the noise (closed form for AR(1); a dense solve in the test for a
// differenced MA(1) series with a missing value and for an MA(4) series whose smoother costs
// span many recomputed blocks), the robust scale, and the scan loop.
#include "diagnose/outlier_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "host/platform/host_impl.h"
#include "runtime/missing.h"

namespace {

// A host pool for the scan's filter workspace, released at the end of the test.
struct ScanPool {
  HostPool* pool = host::createPool("outlier scan");
  ~ScanPool() { pool->release(pool); }
};

using Matrix = std::vector<std::vector<double>>;

std::vector<double> noise(int32_t n, uint32_t seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> y(static_cast<size_t>(n));
  for (double& v : y) v = normal(generator);
  return y;
}

double quadratic(const Matrix& Q, const std::vector<double>& x, const std::vector<double>& y) {
  double s = 0.0;
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j) s += x[i] * Q[i][j] * y[j];
  return s;
}

// Inverse of a symmetric positive definite matrix by Gauss-Jordan elimination.
Matrix inverse(Matrix A) {
  const size_t n = A.size();
  Matrix I(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) I[i][i] = 1.0;
  for (size_t c = 0; c < n; ++c) {
    const double pivot = A[c][c];
    for (size_t j = 0; j < n; ++j) {
      A[c][j] /= pivot;
      I[c][j] /= pivot;
    }
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double factor = A[r][c];
      for (size_t j = 0; j < n; ++j) {
        A[r][j] -= factor * A[c][j];
        I[r][j] -= factor * I[c][j];
      }
    }
  }
  return I;
}

std::vector<double> rawPattern(uint8_t kind, int32_t duration, int32_t i, int32_t n) {
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  const int32_t end = kind == kOutlierAdditive     ? i + 1
                      : kind == kOutlierLevelShift ? n
                                                   : std::min(i + duration, n);
  for (int32_t t = i; t < end; ++t) x[static_cast<size_t>(t)] = 1.0;
  return x;
}

// Checks every scanned position of the kind against g = x'Qy, V = x'Qx over the positions the
// filter sees (the pattern differenced by lag 1 when `differenced`).
void expectStatistics(OutlierWork* work, uint8_t kind, int32_t duration, const Matrix& Q,
                      const std::vector<int32_t>& seen, const std::vector<double>& y,
                      bool differenced, int32_t first, int32_t last) {
  OutlierKindScan scan = work->kinds[0];
  scan.kind = kind;
  scan.duration = duration;
  dgsOutlierStatistics(work, &scan);
  const int32_t n = work->length;
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(testing::Message() << "kind " << int{kind} << " position " << i);
    if (i < first || i > last) {
      EXPECT_EQ(scan.statistics[i], 0.0);
      EXPECT_EQ(scan.pValues[i], 1.0);
      continue;
    }
    const std::vector<double> raw = rawPattern(kind, duration, i, n);
    std::vector<double> x;
    for (int32_t t : seen) x.push_back(differenced ? raw[t] - raw[t - 1] : raw[t]);
    const double g = quadratic(Q, x, y);
    const double V = quadratic(Q, x, x);
    if (V < 1e-12) {
      EXPECT_EQ(scan.statistics[i], 0.0);
      continue;
    }
    const double statistic = g * g / (work->sigma2 * V);
    EXPECT_NEAR(scan.statistics[i], statistic, 1e-9 * std::max(1.0, statistic));
    EXPECT_NEAR(scan.effects[i], g / V, 1e-9 * std::max(1.0, std::fabs(g / V)));
    // Upper tail of chi-square(1): erfc(sqrt(x / 2)).
    EXPECT_NEAR(scan.pValues[i], std::erfc(std::sqrt(statistic / 2.0)), 1e-12);
  }
}

TEST(DiagnoseOutlierScan, Ar1StatisticsMatchTheClosedFormPrecisionMatrix) {
  // AR(1) w_t = 0.6 w_{t-1} + e_t: Omega^-1 is tridiagonal with 1 at both ends of the diagonal,
  // 1 + phi^2 inside and -phi beside it. The filter's e_0 = y_0 with f_0 = 1 / (1 - phi^2) and
  // e_t = y_t - phi y_{t-1} with f_t = 1 give the robust scale.
  const double phi = 0.6;
  const int32_t n = 25;
  const std::vector<double> y = noise(n, 11);
  Matrix Q(n, std::vector<double>(n, 0.0));
  for (int32_t i = 0; i < n; ++i) {
    Q[i][i] = (i == 0 || i == n - 1) ? 1.0 : 1.0 + phi * phi;
    if (i > 0) Q[i][i - 1] = Q[i - 1][i] = -phi;
  }
  OutlierSearchOptions options;
  options.temporaryShift = true;
  options.durations = {3};
  ScanPool scanPool;
  OutlierWork work;
  ASSERT_EQ(dgsOutlierWorkCreate(1, 0, n, 0, options, scanPool.pool, &work), 0);
  const double ar[2] = {1.0, -phi};
  const double ma[1] = {1.0};
  DiagOutlierList found;
  ASSERT_GE(dgsOutlierScan(ar, ma, {}, y.data(), &work, &found), 0);
  // The scan may have removed an outlier: recompute on the unchanged series.
  std::copy(y.begin(), y.end(), work.series.begin());
  ASSERT_EQ(dgsOutlierFilter(&work), 0);
  ASSERT_EQ(dgsOutlierSmoother(&work), 0);
  dgsOutlierScale(&work);
  // The shared filter's innovations, variances and predicted-state gains T P z / f = phi, and
  // the shared smoother's auxiliary residuals u = Omega^-1 y with variances diag(Omega^-1).
  for (int32_t t = 0; t < n; ++t) {
    EXPECT_NEAR(work.innovations[t], t == 0 ? y[0] : y[t] - phi * y[t - 1], 1e-13) << t;
    EXPECT_NEAR(work.variances[t], t == 0 ? 1.0 / (1.0 - phi * phi) : 1.0, 1e-13) << t;
    EXPECT_NEAR(work.gains[t], phi, 1e-13) << t;
    double u = 0.0;
    for (int32_t j = 0; j < n; ++j) u += Q[t][j] * y[j];
    EXPECT_NEAR(work.residuals[t], u, 1e-12) << t;
    EXPECT_NEAR(work.residualVariances[t], Q[t][t], 1e-12) << t;
  }
  std::vector<double> ratios{y[0] * y[0] * (1.0 - phi * phi)};
  for (int32_t t = 1; t < n; ++t) ratios.push_back(std::pow(y[t] - phi * y[t - 1], 2));
  std::sort(ratios.begin(), ratios.end());
  EXPECT_NEAR(work.sigma2, 2.2201 * ratios[n / 2], 1e-12);
  std::vector<int32_t> seen(n);
  for (int32_t t = 0; t < n; ++t) seen[t] = t;
  expectStatistics(&work, kOutlierAdditive, 0, Q, seen, y, false, 0, n - 1);
  expectStatistics(&work, kOutlierLevelShift, 0, Q, seen, y, false, 1, n - 2);
  expectStatistics(&work, kOutlierTemporaryShift, 3, Q, seen, y, false, 0, n - 2);
}

TEST(DiagnoseOutlierScan, DifferencedMa1WithMissingValueMatchesDenseSolve) {
  // The noise of a (0,1,1) model, w_t = e_t + 0.4 e_{t-1}, at positions 1..n-1 of a series
  // differenced once, with position 9 missing. Omega over the observed positions: 1 + theta^2
  // on the diagonal, theta beside it; the patterns are differenced by lag 1 and cover every
  // series position (level shifts 1..n-2, temporary shifts 0..n-2).
  const double theta = 0.4;
  const int32_t n = 20;
  std::vector<double> y = noise(n, 5);
  y[0] = kRtMissing;
  y[9] = kRtMissing;
  std::vector<int32_t> seen;
  for (int32_t t = 1; t < n; ++t)
    if (t != 9) seen.push_back(t);
  Matrix omega(seen.size(), std::vector<double>(seen.size(), 0.0));
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = 0; j < seen.size(); ++j) {
      const int32_t lag = std::abs(seen[i] - seen[j]);
      omega[i][j] = lag == 0 ? 1.0 + theta * theta : lag == 1 ? theta : 0.0;
    }
  const Matrix Q = inverse(omega);
  std::vector<double> observed;
  for (int32_t t : seen) observed.push_back(y[t]);
  OutlierSearchOptions options;
  options.temporaryShift = true;
  options.durations = {2};
  options.robustScale = false;
  ScanPool scanPool;
  OutlierWork work;
  ASSERT_EQ(dgsOutlierWorkCreate(0, 1, n, 1, options, scanPool.pool, &work), 0);
  const double ar[1] = {1.0};
  const double ma[2] = {1.0, theta};
  DiagOutlierList found;
  ASSERT_GE(dgsOutlierScan(ar, ma, {1}, y.data(), &work, &found), 0);
  std::copy(y.begin(), y.end(), work.series.begin());
  ASSERT_EQ(dgsOutlierFilter(&work), 0);
  dgsOutlierSmoother(&work);
  dgsOutlierScale(&work);
  EXPECT_EQ(work.missingCount, 1);
  // Without the robust scale sigma^2 = y' Omega^-1 y / (observations).
  EXPECT_NEAR(work.sigma2, quadratic(Q, observed, observed) / seen.size(), 1e-12);
  expectStatistics(&work, kOutlierAdditive, 0, Q, seen, observed, true, 0, n - 1);
  expectStatistics(&work, kOutlierLevelShift, 0, Q, seen, observed, true, 1, n - 2);
  expectStatistics(&work, kOutlierTemporaryShift, 2, Q, seen, observed, true, 0, n - 2);
}

TEST(DiagnoseOutlierScan, LongerMaStateAcrossManyCostBlocksMatchesDenseSolve) {
  // w_t = e_t + 0.5 e_{t-1} + 0.3 e_{t-4} (a five-element state) over 60 positions with two
  // missing values: the smoother keeps its cost matrices every eighth position only and the
  // statistics recompute the others block by block, which must still give the GLS statistic of
  // Omega's inverse. Autocovariances: gamma(0) = 1 + 0.25 + 0.09, gamma(1) = 0.5,
  // gamma(3) = 0.5 * 0.3, gamma(4) = 0.3.
  const int32_t n = 60;
  std::vector<double> y = noise(n, 23);
  y[17] = kRtMissing;
  y[41] = kRtMissing;
  std::vector<int32_t> seen;
  for (int32_t t = 0; t < n; ++t)
    if (!rtIsMissing(y[t])) seen.push_back(t);
  const double gamma[5] = {1.34, 0.5, 0.0, 0.15, 0.3};
  Matrix omega(seen.size(), std::vector<double>(seen.size(), 0.0));
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = 0; j < seen.size(); ++j) {
      const int32_t lag = std::abs(seen[i] - seen[j]);
      omega[i][j] = lag <= 4 ? gamma[lag] : 0.0;
    }
  const Matrix Q = inverse(omega);
  std::vector<double> observed;
  for (int32_t t : seen) observed.push_back(y[t]);
  OutlierSearchOptions options;
  options.temporaryShift = true;
  options.durations = {4};
  options.robustScale = false;
  options.keptCostLimit = 0;  // the checkpoints alone, as a long series keeps them
  ScanPool scanPool;
  OutlierWork work;
  ASSERT_EQ(dgsOutlierWorkCreate(0, 4, n, 0, options, scanPool.pool, &work), 0);
  ASSERT_EQ(work.costStride, 8);  // ceil(sqrt(61)): several blocks of recomputed costs
  const double ar[1] = {1.0};
  const double ma[5] = {1.0, 0.5, 0.0, 0.0, 0.3};
  DiagOutlierList found;
  ASSERT_GE(dgsOutlierScan(ar, ma, {}, y.data(), &work, &found), 0);
  std::copy(y.begin(), y.end(), work.series.begin());
  ASSERT_EQ(dgsOutlierFilter(&work), 0);
  dgsOutlierSmoother(&work);
  dgsOutlierScale(&work);
  EXPECT_NEAR(work.sigma2, quadratic(Q, observed, observed) / seen.size(), 1e-12);
  expectStatistics(&work, kOutlierAdditive, 0, Q, seen, observed, false, 0, n - 1);
  expectStatistics(&work, kOutlierLevelShift, 0, Q, seen, observed, false, 1, n - 2);
  expectStatistics(&work, kOutlierTemporaryShift, 4, Q, seen, observed, false, 0, n - 2);
}

// Mixed models, whose transition rows hold AR terms and shifted values in different stretches:
// ARMA(1, 2) (an AR term in the first row only, the last row without one) and ARMA(3, 1) (AR
// terms down to the last row). The dense oracle takes the autocovariances from the psi weights
// of the model, psi_0 = 1 and psi_j = theta_j + sum_l phi_l psi_(j-l), summed to 400 lags (the
// AR roots lie well inside, so the tail is below rounding).
TEST(DiagnoseOutlierScan, ArmaStatisticsMatchTheDensePrecisionMatrix) {
  struct Case {
    std::vector<double> ar;  // 1, -phi_1, ..., -phi_p
    std::vector<double> ma;  // 1, theta_1, ..., theta_q
  };
  for (const Case& c :
       {Case{{1.0, -0.6}, {1.0, 0.4, -0.3}}, Case{{1.0, -0.5, 0.2, -0.1}, {1.0, 0.35}}}) {
    const int32_t p = static_cast<int32_t>(c.ar.size()) - 1;
    const int32_t q = static_cast<int32_t>(c.ma.size()) - 1;
    SCOPED_TRACE(testing::Message() << "ARMA(" << p << ", " << q << ")");
    constexpr int32_t kWeights = 400;
    std::vector<double> psi(kWeights, 0.0);
    for (int32_t j = 0; j < kWeights; ++j) {
      psi[j] = j <= q ? c.ma[j] : 0.0;
      for (int32_t l = 1; l <= std::min(j, p); ++l) psi[j] -= c.ar[l] * psi[j - l];
    }
    const int32_t n = 40;
    Matrix omega(n, std::vector<double>(n, 0.0));
    for (int32_t i = 0; i < n; ++i)
      for (int32_t j = 0; j < n; ++j) {
        const int32_t lag = std::abs(i - j);
        for (int32_t k = 0; k + lag < kWeights; ++k) omega[i][j] += psi[k] * psi[k + lag];
      }
    const Matrix Q = inverse(omega);
    const std::vector<double> y = noise(n, 29);
    std::vector<int32_t> seen(n);
    for (int32_t t = 0; t < n; ++t) seen[t] = t;
    OutlierSearchOptions options;
    options.temporaryShift = true;
    options.durations = {3};
    options.robustScale = false;
    ScanPool scanPool;
    OutlierWork work;
    ASSERT_EQ(dgsOutlierWorkCreate(p, q, n, 0, options, scanPool.pool, &work), 0);
    DiagOutlierList found;
    ASSERT_GE(dgsOutlierScan(c.ar.data(), c.ma.data(), {}, y.data(), &work, &found), 0);
    std::copy(y.begin(), y.end(), work.series.begin());
    ASSERT_EQ(dgsOutlierFilter(&work), 0);
    dgsOutlierSmoother(&work);
    dgsOutlierScale(&work);
    EXPECT_NEAR(work.sigma2, quadratic(Q, y, y) / n, 1e-10);
    expectStatistics(&work, kOutlierAdditive, 0, Q, seen, y, false, 0, n - 1);
    expectStatistics(&work, kOutlierLevelShift, 0, Q, seen, y, false, 1, n - 2);
    expectStatistics(&work, kOutlierTemporaryShift, 3, Q, seen, y, false, 0, n - 2);
  }
}

TEST(DiagnoseOutlierScan, WhiteNoiseStatisticsAndRobustScale) {
  // No AR and no MA: f_t = 1, u_t = e_t, D_t = 1 and the additive statistic is y_t^2 / sigma^2;
  // the robust scale takes sorted position floor(d / 2) of y^2: the 3rd of 5, the 4th of 6.
  for (const std::vector<double>& y :
       {std::vector<double>{1, -3, 2, 5, -4}, std::vector<double>{1, -3, 2, 5, -4, 6}}) {
    OutlierSearchOptions options;
    options.report = 0;
    ScanPool scanPool;
    OutlierWork work;
    const int32_t n = static_cast<int32_t>(y.size());
    ASSERT_EQ(dgsOutlierWorkCreate(0, 0, n, 0, options, scanPool.pool, &work), 0);
    const double one[1] = {1.0};
    DiagOutlierList found;
    EXPECT_EQ(dgsOutlierScan(one, one, {}, y.data(), &work, &found), 0);
    std::vector<double> squares;
    for (double v : y) squares.push_back(v * v);
    std::sort(squares.begin(), squares.end());
    const double sigma2 = 2.2201 * squares[n / 2];
    EXPECT_DOUBLE_EQ(work.sigma2, sigma2);
    OutlierKindScan scan = work.kinds[0];
    dgsOutlierStatistics(&work, &scan);
    for (int32_t t = 0; t < n; ++t) EXPECT_NEAR(scan.statistics[t], y[t] * y[t] / sigma2, 1e-12);
    EXPECT_EQ(scan.best, n == 5 ? 3 : 5);
  }
}

TEST(DiagnoseOutlierScan, FindsPlantedOutliersInOrderAndStops) {
  // An AR(1) series with an additive outlier of 8 at 30 and a level shift of 6 from 60: the scan
  // reports both with their kinds and sizes near the planted ones, and nothing else at 1e-4.
  const int32_t n = 100;
  const double phi = 0.5;
  std::vector<double> e = noise(n, 3);
  std::vector<double> y(n);
  y[0] = e[0];
  for (int32_t t = 1; t < n; ++t) y[t] = phi * y[t - 1] + e[t];
  y[30] += 8.0;
  for (int32_t t = 60; t < n; ++t) y[t] += 6.0;
  OutlierSearchOptions options;
  options.temporaryShift = true;
  options.durations = {2, 4};
  options.report = 5;
  options.significance = 1e-4;
  ScanPool scanPool;
  OutlierWork work;
  ASSERT_EQ(dgsOutlierWorkCreate(1, 0, n, 0, options, scanPool.pool, &work), 0);
  const double ar[2] = {1.0, -phi};
  const double ma[1] = {1.0};
  DiagOutlierList found;
  ASSERT_EQ(dgsOutlierScan(ar, ma, {}, y.data(), &work, &found), 2);
  // The shift is the larger effect on the robust scale of the unchanged series; the outlier
  // follows once it is removed.
  EXPECT_EQ(found.positions[0], 60);
  EXPECT_EQ(found.kinds[0], kOutlierLevelShift);
  EXPECT_NEAR(found.effects[0], 6.0, 1.5);
  EXPECT_EQ(found.positions[1], 30);
  EXPECT_EQ(found.kinds[1], kOutlierAdditive);
  EXPECT_NEAR(found.effects[1], 8.0, 1.5);
  for (int32_t k = 0; k < 2; ++k) EXPECT_LT(found.pValues[k], 1e-4);
  // The series the scan works on has both removed; the one handed in is kept.
  EXPECT_EQ(work.original[30], y[30]);
  EXPECT_NEAR(work.series[30], y[30] - found.effects[1], 1e-12);
  EXPECT_NEAR(work.series[70], y[70] - found.effects[0], 1e-12);
}

TEST(DiagnoseOutlierScan, FindsTheSameOutliersInEveryUnit) {
  // The planted series above in three units: the same positions, kinds and p-values, the
  // effects in the series' units (the scan stopped once the residual variance fell below an
  // absolute 1e-12, so in small units it found nothing).
  const int32_t n = 100;
  const double phi = 0.5;
  std::vector<double> e = noise(n, 3);
  std::vector<double> base(n);
  base[0] = e[0];
  for (int32_t t = 1; t < n; ++t) base[t] = phi * base[t - 1] + e[t];
  base[30] += 8.0;
  for (int32_t t = 60; t < n; ++t) base[t] += 6.0;
  OutlierSearchOptions options;
  options.report = 5;
  options.significance = 1e-4;
  const double ar[2] = {1.0, -phi};
  const double ma[1] = {1.0};
  DiagOutlierList reference;
  for (const double factor : {1.0, 1e-7, 1e7}) {
    SCOPED_TRACE(factor);
    std::vector<double> y = base;
    for (double& v : y) v *= factor;
    ScanPool scanPool;
    OutlierWork work;
    ASSERT_EQ(dgsOutlierWorkCreate(1, 0, n, 0, options, scanPool.pool, &work), 0);
    DiagOutlierList found;
    ASSERT_EQ(dgsOutlierScan(ar, ma, {}, y.data(), &work, &found), 2);
    EXPECT_EQ(found.positions[0], 60);
    EXPECT_EQ(found.kinds[0], kOutlierLevelShift);
    EXPECT_NEAR(found.effects[0] / factor, 6.0, 1.5);
    EXPECT_EQ(found.positions[1], 30);
    EXPECT_EQ(found.kinds[1], kOutlierAdditive);
    EXPECT_NEAR(found.effects[1] / factor, 8.0, 1.5);
    if (factor == 1.0) {
      reference = found;
      continue;
    }
    for (int32_t k = 0; k < 2; ++k) {
      EXPECT_NEAR(found.effects[k] / factor, reference.effects[k],
                  1e-9 * std::fabs(reference.effects[k]));
      EXPECT_NEAR(found.pValues[k], reference.pValues[k], 1e-9 + 1e-6 * reference.pValues[k]);
    }
  }
}

// The cost matrices recomputed a block at a time from checkpoints (keptCostLimit 0) are the
// ones the smoother handed out when every one is kept: the scans agree bit for bit, in every
// statistic, p-value and effect of every kind and in the outliers found and their statistics.
// Cases: state orders the smoother takes as constants (AR(1), m = 1; ARMA(2, 1), m = 3) and one
// it does not
// (an MA part of degree 13 over a seasonal difference, m = 14), each with missing values (steps
// without an observation update) and planted outliers, so that the scan runs several rounds.
TEST(DiagnoseOutlierScan, RecomputedCostsAreTheKeptOnesBitForBit) {
  struct Case {
    std::vector<double> ar, ma;
    std::vector<int32_t> lags;
  };
  std::vector<double> seasonal(14, 0.0);
  seasonal[0] = 1.0;
  seasonal[1] = -0.4;
  seasonal[12] = -0.6;
  seasonal[13] = 0.24;
  for (const Case& c : {Case{{1.0, -0.6}, {1.0}, {}}, Case{{1.0, -0.5, 0.2}, {1.0, 0.3}, {}},
                        Case{{1.0}, seasonal, {12}}}) {
    const int32_t p = static_cast<int32_t>(c.ar.size()) - 1;
    const int32_t q = static_cast<int32_t>(c.ma.size()) - 1;
    SCOPED_TRACE(testing::Message() << "ARMA(" << p << ", " << q << ")");
    const int32_t n = 150;
    const int32_t start = c.lags.empty() ? 0 : c.lags[0];
    std::vector<double> y = noise(n, 41);
    y[40] += 9.0;
    for (int32_t t = 90; t < 100; ++t) y[t] += 7.0;
    for (int32_t t : {3, 57, 58, 120}) y[t] = kRtMissing;
    for (int32_t t = 0; t < start; ++t) y[t] = kRtMissing;
    OutlierSearchOptions options;
    options.temporaryShift = true;
    options.durations = {3, 10};
    options.report = 4;
    DiagOutlierList found[2];
    OutlierKindScan scans[2][4];
    for (int32_t run = 0; run < 2; ++run) {
      OutlierSearchOptions o = options;
      if (run == 1) o.keptCostLimit = 0;
      ScanPool scanPool;
      OutlierWork work;
      ASSERT_EQ(dgsOutlierWorkCreate(p, q, n, start, o, scanPool.pool, &work), 0);
      // Kept: stride 1; checkpoints alone: about sqrt(n), several blocks.
      if (run == 0)
        ASSERT_EQ(work.costStride, 1);
      else
        ASSERT_GE(work.costStride, 10);
      ASSERT_GE(dgsOutlierScan(c.ar.data(), c.ma.data(), c.lags, y.data(), &work, &found[run]), 2);
      for (int32_t k = 0; k < 3; ++k) scans[run][k] = work.kinds[k];
      scans[run][3] = work.durationScan;
    }
    ASSERT_EQ(found[0].count(), found[1].count());
    for (int32_t k = 0; k < found[0].count(); ++k) {
      EXPECT_EQ(found[0].positions[k], found[1].positions[k]);
      EXPECT_EQ(found[0].kinds[k], found[1].kinds[k]);
      EXPECT_EQ(found[0].statistics[k], found[1].statistics[k]);
      EXPECT_EQ(found[0].effects[k], found[1].effects[k]);
      EXPECT_EQ(found[0].pValues[k], found[1].pValues[k]);
    }
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(scans[0][k].statistics, scans[1][k].statistics) << "kind " << k;
      EXPECT_EQ(scans[0][k].effects, scans[1][k].effects) << "kind " << k;
      EXPECT_EQ(scans[0][k].pValues, scans[1][k].pValues) << "kind " << k;
    }
  }
}

TEST(DiagnoseOutlierScan, DegenerateCases) {
  const std::vector<double> y = noise(30, 8);
  const double one[1] = {1.0};
  DiagOutlierList found;
  {
    // Only temporary shifts on and no duration: no candidate.
    OutlierSearchOptions options;
    options.additive = options.levelShift = false;
    options.temporaryShift = true;
    options.significance = 0.99;
    ScanPool scanPool;
    OutlierWork work;
    ASSERT_EQ(dgsOutlierWorkCreate(0, 0, 30, 0, options, scanPool.pool, &work), 0);
    EXPECT_EQ(dgsOutlierScan(one, one, {}, y.data(), &work, &found), 0);
  }
  {
    // A unit root: the autocovariances cannot be formed and the scan refuses before filtering.
    ScanPool scanPool;
    OutlierWork work;
    ASSERT_EQ(dgsOutlierWorkCreate(1, 0, 30, 0, OutlierSearchOptions{}, scanPool.pool, &work), 0);
    const double ar[2] = {1.0, -1.0};
    EXPECT_EQ(dgsOutlierScan(ar, one, {}, y.data(), &work, &found), -1);
  }
  {
    // Every value missing: the first filter fails.
    std::vector<double> missing(30, kRtMissing);
    ScanPool scanPool;
    OutlierWork work;
    ASSERT_EQ(dgsOutlierWorkCreate(0, 0, 30, 0, OutlierSearchOptions{}, scanPool.pool, &work), 0);
    EXPECT_EQ(dgsOutlierScan(one, one, {}, missing.data(), &work, &found), -1);
  }
  {
    // No kind switched on, or a start beyond the series: no work.
    OutlierSearchOptions none;
    none.additive = none.levelShift = false;
    ScanPool scanPool;
    OutlierWork work;
    EXPECT_EQ(dgsOutlierWorkCreate(0, 0, 30, 0, none, scanPool.pool, &work), -1);
    EXPECT_EQ(dgsOutlierWorkCreate(0, 0, 30, 30, OutlierSearchOptions{}, scanPool.pool, &work), -1);
  }
}

TEST(DiagnoseOutlierScan, ArgMaxTakesTheFirstLargest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> values;
    int32_t expected;
  };
  for (const Case& c : {Case{{1, 3, 3}, 1}, Case{{nan, 1, 2}, 0}, Case{{1, nan, 2}, 2},
                        Case{{5}, 0}, Case{{0, 0, 0}, 0}}) {
    EXPECT_EQ(dgsArgMax(c.values.data(), static_cast<int32_t>(c.values.size())), c.expected);
  }
}

}  // namespace
