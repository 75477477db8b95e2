// ARMA kernels: autocovariances against closed forms of MA, AR(1), AR(2) and ARMA(1,1)
// processes; the innovations likelihood against a dense Cholesky factor of the full covariance
// matrix (python3, below) and against the AR(1) likelihood by hand; the state covariance; the
// noise series of filtered inputs by hand; and the trapping dot product.
#include "engines/arima/arma_kernels.h"

#include <fenv.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "host/host_fixture.h"
#include "host/trap_handlers.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "statespace/fp_guard.h"

namespace {

// Runs armArmaCovariances on dense arrays ar (degree p) and ma (degree q).
struct Covariances {
  std::vector<double> gamma, maCov, cross;
};
Covariances covariances(const std::vector<double>& ar, const std::vector<double>& ma) {
  const int32_t p = static_cast<int32_t>(ar.size()) - 1;
  const int32_t q = static_cast<int32_t>(ma.size()) - 1;
  Covariances c{std::vector<double>(p + 1, 99.0), std::vector<double>(q + 1),
                std::vector<double>(q + 1)};
  std::vector<double> work(armArmaCovariancesWorkDoubles(p));
  armArmaCovariances(p, q, ma.data(), ar.data(), c.gamma.data(), c.maCov.data(), c.cross.data(),
                     work.data());
  return c;
}

TEST(ArmaCovariances, PureMovingAverageWritesOnlyTheVariance) {
  // x = (1 + 0.5B - 0.3B^2) a: gamma_0 = 1 + 0.25 + 0.09, gamma_1 = 0.5 - 0.15, gamma_2 = -0.3.
  const Covariances c = covariances({0.0}, {0.0, 0.5, -0.3});
  EXPECT_NEAR(c.gamma[0], 1.34, 1e-15);
  EXPECT_NEAR(c.maCov[0], 1.34, 1e-15);
  EXPECT_NEAR(c.maCov[1], 0.35, 1e-15);
  EXPECT_NEAR(c.maCov[2], -0.3, 1e-15);
  EXPECT_EQ(c.cross, c.maCov);
}

TEST(ArmaCovariances, AutoregressiveAndMixedProcessesMatchClosedForms) {
  // AR(1) x_t = 0.5 x_(t-1) + a_t: gamma_0 = 1 / (1 - 0.25), gamma_1 = 0.5 gamma_0.
  Covariances c = covariances({0.0, -0.5}, {0.0});
  EXPECT_NEAR(c.gamma[0], 4.0 / 3.0, 1e-14);
  EXPECT_NEAR(c.gamma[1], 2.0 / 3.0, 1e-14);
  EXPECT_NEAR(c.cross[0], 1.0, 1e-15);

  // AR(2) phi = (0.5, 0.3): gamma_0 = (1 - phi2) / ((1 + phi2)((1 - phi2)^2 - phi1^2)),
  // rho_1 = phi1 / (1 - phi2), gamma_2 = phi1 gamma_1 + phi2 gamma_0.
  c = covariances({0.0, -0.5, -0.3}, {0.0});
  const double g0 = 0.7 / (1.3 * (0.49 - 0.25));
  const double g1 = g0 * 0.5 / 0.7;
  EXPECT_NEAR(c.gamma[0], g0, 1e-13);
  EXPECT_NEAR(c.gamma[1], g1, 1e-13);
  EXPECT_NEAR(c.gamma[2], 0.5 * g1 + 0.3 * g0, 1e-13);

  // ARMA(1,1) x_t = 0.6 x_(t-1) + a_t + 0.4 a_(t-1): gamma_0 = (1 + 2 theta phi + theta^2) /
  // (1 - phi^2), gamma_1 = (1 + theta phi)(phi + theta) / (1 - phi^2); psi_1 = phi + theta, so
  // cross_0 = 1 + theta psi_1 and cross_1 = theta.
  c = covariances({0.0, -0.6}, {0.0, 0.4});
  EXPECT_NEAR(c.gamma[0], (1 + 0.48 + 0.16) / 0.64, 1e-13);
  EXPECT_NEAR(c.gamma[1], 1.24 * 1.0 / 0.64, 1e-13);
  EXPECT_NEAR(c.cross[0], 1.4, 1e-15);
  EXPECT_NEAR(c.cross[1], 0.4, 1e-15);
  EXPECT_NEAR(c.maCov[0], 1.16, 1e-15);
}

TEST(ArmaCovariances, ExplosiveAndSingularAutoregressions) {
  // 1 - 1.2B: the system solves to gamma_0 = 1 / (1 - 1.44) < 0.
  Covariances c = covariances({0.0, -1.2}, {0.0});
  EXPECT_NEAR(c.gamma[0], -1.0 / 0.44, 1e-12);
  // 1 - B: the system [[1, -1], [-1, 1]] is singular; gamma_0 = -1, gamma_1 untouched.
  c = covariances({0.0, -1.0}, {0.0});
  EXPECT_EQ(c.gamma[0], -1.0);
  EXPECT_EQ(c.gamma[1], 99.0);
}

// Sparse polynomial 1 - sum c B^lag.
struct Sparse {
  std::vector<double> c;
  std::vector<int32_t> lags;
};

struct Likelihood {
  std::vector<double> res, sd;
  double sse = -7.0, loglik = -7.0, logDet = -7.0;
};

Likelihood likelihood(const std::vector<double>& w, Sparse ma, Sparse ar) {
  const int32_t n = static_cast<int32_t>(w.size());
  const int32_t p = ar.lags.empty() ? 0 : ar.lags.back();
  const int32_t q = ma.lags.empty() ? 0 : ma.lags.back();
  Likelihood out{std::vector<double>(n), std::vector<double>(n)};
  std::vector<double> work(armInnovationsWorkDoubles(p, q));
  InnovationsLikelihoodResult result{out.sse, out.loglik, out.logDet};
  armInnovationsLikelihood(
      {.series = w.data(),
       .length = n,
       .ma = {static_cast<int32_t>(ma.lags.size()), ma.lags.data(), ma.c.data()},
       .ar = {static_cast<int32_t>(ar.lags.size()), ar.lags.data(), ar.c.data()},
       .work = work.data(),
       .standardizedInnovationOut = out.res.data(),
       .standardDeviationOut = out.sd.data()},
      result);
  out.sse = result.sse;
  out.loglik = result.loglik;
  out.logDet = result.logDet;
  return out;
}

const std::vector<double> kShortSeries = {0.8, -0.3, 1.1, 0.4, -0.9, -1.5, 0.2, 0.7, 1.3, -0.6};

TEST(InnovationsLikelihood, WhiteNoise) {
  Likelihood r = likelihood({0.0, 0.0, 0.0}, {}, {});
  EXPECT_EQ(r.sse, 0.0);
  EXPECT_EQ(r.logDet, 0.0);
  EXPECT_EQ(r.loglik, std::numeric_limits<double>::max());
  // sse = 1 + 4 + 4 = 9 over n = 3: loglik = -1.5 ln 3.
  r = likelihood({1.0, -2.0, 2.0}, {}, {});
  EXPECT_EQ(r.res, (std::vector<double>{1.0, -2.0, 2.0}));
  EXPECT_EQ(r.sd, (std::vector<double>{1.0, 1.0, 1.0}));
  EXPECT_NEAR(r.loglik, -1.5 * std::log(3.0), 1e-14);
}

TEST(InnovationsLikelihood, PureAutoregressionByHand) {
  // AR(1), phi = 0.5, gamma_0 = 4/3: e_0 = w_0 sqrt(0.75), then e_t = w_t - 0.5 w_(t-1)
  // = 1.5, -2, 1; sse = 0.75 + 2.25 + 4 + 1 = 8, logDet = ln(4/3).
  const Likelihood r = likelihood({1.0, 2.0, -1.0, 0.5}, {}, {{0.5}, {1}});
  EXPECT_NEAR(r.res[0], std::sqrt(0.75), 1e-14);
  EXPECT_NEAR(r.sd[0], 1.0 / std::sqrt(0.75), 1e-14);
  EXPECT_EQ(r.res[1], 1.5);
  EXPECT_EQ(r.res[2], -2.0);
  EXPECT_EQ(r.res[3], 1.0);
  EXPECT_EQ(r.sd[3], 1.0);
  EXPECT_NEAR(r.sse, 8.0, 1e-13);
  EXPECT_NEAR(r.logDet, std::log(4.0 / 3.0), 1e-14);
  EXPECT_NEAR(r.loglik, -0.5 * (std::log(4.0 / 3.0) + 4.0 * std::log(2.0)), 1e-13);
}

// Both models converge too slowly to switch within 10 rows, so the values are exact.
// Reference values: python3, autocovariances from 4000 psi weights, the dense n by n covariance
// matrix factored by Cholesky, e = L^-1 w, sse = e'e, logDet = 2 sum ln L_ii:
//   def dense(phi, theta, w): ... (psi_k = theta_k + sum phi_i psi_(k-i); gamma_h = sum psi_j
//   psi_(j+h)); loglik = -(logDet + n ln(sse / n)) / 2.
TEST(InnovationsLikelihood, MixedModelsMatchTheDenseFactor) {
  struct Case {
    Sparse ma, ar;
    double sse, logDet, loglik;
  };
  const Case cases[] = {
      // x_t = 0.6 x_(t-1) + a_t + 0.8 a_(t-1)
      {{{-0.8}, {1}}, {{0.6}, {1}}, 18.71047283863861, 2.2416524418259476, -4.253317815647437},
      // x_t = 0.5 x_(t-1) - 0.3 x_(t-2) + a_t + 0.3 a_(t-1) - 0.5 a_(t-4): sparse MA lags
      {{{-0.3, 0.5}, {1, 4}},
       {{0.5, -0.3}, {1, 2}},
       10.149077987482762,
       2.0892529527116914,
       -1.1186153248359436},
  };
  for (const Case& c : cases) {
    const Likelihood r = likelihood(kShortSeries, c.ma, c.ar);
    EXPECT_NEAR(r.sse, c.sse, 1e-10);
    EXPECT_NEAR(r.logDet, c.logDet, 1e-10);
    EXPECT_NEAR(r.loglik, c.loglik, 1e-10);
  }
}

TEST(InnovationsLikelihood, MovingAverageInnovationsAreTheExactOnes) {
  // x_t = a_t - 0.9 a_(t-1) (coefficient 0.9 of 1 - 0.9B) on 20 values: the factor has not
  // converged within 20 rows, so every row is exact. Reference: the same python3 dense factor.
  std::vector<double> w = kShortSeries;
  for (double v : {0.5, -0.2, 1.0, 0.3, -1.1, 0.9, 0.1, -0.4, 0.6, 1.2}) w.push_back(v);
  const double e[] = {
      0.5946353169977331,  0.08377773937011913, 1.0563261718165728,  1.1803956367613029,
      0.08900061994530006, -1.3732642762590197, -0.9653351588316484, -0.14226623525825796,
      1.1554158135490082,  0.41740269655476026, 0.8619200087339648,  0.5631825850183575,
      1.4929763454924132,  1.6264367129425243,  0.3546848728288823,  1.213789087328714,
      1.1855209683720682,  0.6626315584937121,  1.1929622572119019,  2.2685442351229947};
  const double sd[] = {
      1.3453624047073711, 1.167255836500852,  1.102496512683877,  1.0693955206986887,
      1.049625927285359,  1.036717106490247,  1.0277932905677662, 1.021379096209913,
      1.0166387270445227, 1.013062988853087,  1.0103239524074936, 1.0082010332981997,
      1.0065406144451656, 1.0052326795806472, 1.0041966273807656, 1.0033723028808987,
      1.002714126462048,  1.002187132663481,  1.0017642261008084, 1.0014242361135886};
  const Likelihood r = likelihood(w, {{0.9}, {1}}, {});
  for (int t = 0; t < 20; ++t) {
    EXPECT_NEAR(r.res[t], e[t], 1e-12) << t;
    EXPECT_NEAR(r.sd[t], sd[t], 1e-12) << t;
    if (t > 0) {
      EXPECT_LT(r.sd[t], r.sd[t - 1]);
    }
  }
  EXPECT_NEAR(r.sse, 23.172300182112515, 1e-11);
  EXPECT_NEAR(r.logDet, 1.6486864438415845, 1e-12);
  EXPECT_NEAR(r.loglik, -2.296596563074812, 1e-11);
}

TEST(InnovationsLikelihood, LongSeriesSwitchesToTheSteadyRecursion) {
  // w_t = sin(0.7t) + 0.5 cos(1.9t), t < 120. Dense-factor references (python3 as above):
  // MA(1) theta = -0.9: sse 145.78339155578917, logDet 1.660731206813218,
  // loglik -12.508175070941888; ARMA(1,1) phi 0.6 theta 0.4: sse 43.70774758403664,
  // logDet 1.0508632490067416, loglik 60.07255034401702. Once the factor has converged the
  // steady recursion is exact to within the switch tolerance: the variances it drops are
  // within about 2e-4 of 1 and shrink by theta^2 a row, so they add up to about
  // 2e-4 / (1 - 0.81) = 1e-3 of log determinant for theta = -0.9.
  std::vector<double> w(120);
  for (int t = 0; t < 120; ++t) w[t] = std::sin(0.7 * t) + 0.5 * std::cos(1.9 * t);
  Likelihood r = likelihood(w, {{0.9}, {1}}, {});
  EXPECT_EQ(r.sd[119], 1.0);  // steady rows
  EXPECT_NEAR(r.sse, 145.78339155578917, 2e-3);
  EXPECT_NEAR(r.logDet, 1.660731206813218, 2e-3);
  EXPECT_NEAR(r.loglik, -12.508175070941888, 2e-3);
  r = likelihood(w, {{-0.4}, {1}}, {{0.6}, {1}});
  EXPECT_EQ(r.sd[119], 1.0);
  EXPECT_NEAR(r.sse, 43.70774758403664, 1e-4);
  EXPECT_NEAR(r.logDet, 1.0508632490067416, 1e-4);
  EXPECT_NEAR(r.loglik, 60.07255034401702, 1e-3);
}

TEST(InnovationsLikelihood, FailuresLeaveTheMostNegativeLikelihood) {
  constexpr double kLowest = std::numeric_limits<double>::lowest();
  // Explosive AR(1) 1.2: gamma_0 < 0, nothing but loglik written.
  Likelihood r = likelihood(kShortSeries, {}, {{1.2}, {1}});
  EXPECT_EQ(r.loglik, kLowest);
  EXPECT_EQ(r.sse, -7.0);
  EXPECT_EQ(r.logDet, -7.0);
  // A value that is not finite makes the evaluation fail instead of giving NaN.
  std::vector<double> w = kShortSeries;
  w[4] = kRtMissing;
  r = likelihood(w, {{0.5}, {1}}, {{0.3}, {1}});
  EXPECT_EQ(r.loglik, kLowest);
  r = likelihood({}, {}, {});
  EXPECT_EQ(r.loglik, kLowest);
}

TEST(ArmaStateCovariance, PsiWeightsAndPredictionCovariances) {
  // ARMA(1,1) phi 0.6, theta 0.4 (closed forms above): psi = (1, 1, 0.6). The state is
  // (x_t, x_(t+1|t)); Var(x_(t+1|t)) = gamma_0 - 1 since x_(t+1) = x_(t+1|t) + a_(t+1), and
  // Cov(x_(t+1|t), x_t) = gamma_1.
  const double ar[] = {0.0, -0.6};
  const double ma[] = {0.0, 0.4};
  const double g0 = 1.64 / 0.64, g1 = 1.24 / 0.64;
  const double gamma[] = {g0, g1};
  double psi[3], mean[2] = {5, 5}, cov[3];
  armArmaStateCovariance(ar, ma, psi, mean, cov, gamma, 2, 1, 1);
  EXPECT_NEAR(psi[1], 1.0, 1e-15);
  EXPECT_NEAR(psi[2], 0.6, 1e-15);
  EXPECT_EQ(mean[0], 0.0);
  EXPECT_EQ(mean[1], 0.0);
  EXPECT_EQ(cov[0], g0);
  EXPECT_EQ(cov[1], g1);
  EXPECT_NEAR(cov[2], g0 - 1.0, 1e-14);
  // n = 1: two psi weights, cov(0, 0) = gamma_0.
  double psi1[2], mean1[1], cov1[1];
  armArmaStateCovariance(ar, ma, psi1, mean1, cov1, gamma, 1, 1, 1);
  EXPECT_EQ(psi1[0], 1.0);
  EXPECT_NEAR(psi1[1], 1.0, 1e-15);
  EXPECT_EQ(cov1[0], g0);
}

// The noise series: one input filtered by 2(1 - 0.5B) / (1 - 0.8B), one unfiltered input of
// scale 3, and the dependent with mean 1.
class NoiseSeriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    inputs_[0] = ArimaInputPart{};
    inputs_[0].scale = 2.0;
    inputs_[0].numFactorCount = 1;
    inputs_[0].numFactors = &numerator_;
    inputs_[0].denFactorCount = 1;
    inputs_[0].denFactors = &denominator_;
    inputs_[1] = ArimaInputPart{};
    inputs_[1].scale = 3.0;
    dependent_.mu = 1.0;
    set_ = ArimaSeriesSet{4, dep_, nullptr, nullptr, 2, inputRows_, masks_, starts_};
  }
  void run(int32_t length, int32_t offset) {
    status_ = 0;
    armNoiseSeries(&dependent_, &set_, 2, inputs_, UsableSpan{0, 4, 0}, filtered_, noise_, length,
                   offset, 1, &status_);
  }

  int32_t lag1_[1] = {1};
  double numC_[1] = {0.5};
  double denC_[1] = {0.8};
  LagFactor numerator_{1, lag1_, numC_};
  LagFactor denominator_{1, lag1_, denC_};
  ArimaInputPart inputs_[2];
  ArimaDependentPart dependent_{};
  double dep_[4] = {10.0, 20.0, 30.0, 40.0};
  double x0_[4] = {1.0, 2.0, 3.0, 4.0};
  double x1_[4] = {1.0, 0.0, -1.0, 2.0};
  double* inputRows_[2] = {x0_, x1_};
  uint8_t* masks_[2] = {nullptr, nullptr};
  int32_t starts_[2] = {0, 0};
  ArimaSeriesSet set_{};
  double filtered_[8] = {};
  double noise_[4] = {};
  int32_t status_ = -1;
};

TEST_F(NoiseSeriesTest, FiltersInputsAndSubtractsTheirEffects) {
  // Numerator with pre-sample level 1: 2x_k - 0.5x_(k-1) = 1.5, 3.5, 5, 6.5; level 1(2 - 0.5)
  // = 1.5, over the denominator gain 0.2: 7.5. Then y_k = u_k + 0.8 y_(k-1) from y_(-1) = 7.5:
  // 7.5, 9.5, 12.6, 16.58.
  run(4, 0);
  EXPECT_EQ(status_, 0);
  const double y[] = {7.5, 9.5, 12.6, 16.58};
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(filtered_[k], y[k], 1e-12) << k;
    EXPECT_EQ(filtered_[4 + k], x1_[k]);
    EXPECT_NEAR(noise_[k], dep_[k] - 1.0 - y[k] - 3.0 * x1_[k], 1e-12) << k;
  }
  // An offset shifts the positions read.
  run(2, 2);
  EXPECT_NEAR(noise_[0], 30.0 - 1.0 - 12.6 + 3.0, 1e-12);
  EXPECT_NEAR(noise_[1], 40.0 - 1.0 - 16.58 - 6.0, 1e-12);
}

TEST_F(NoiseSeriesTest, ALeadBeyondTheRowsIsCutAtTheirEnd) {
  // A span claiming 3 lead positions past the 4 stored ones: each row is filtered up to its
  // end only, so the first input's row leaves the second's alone (same values as above).
  armNoiseSeries(&dependent_, &set_, 2, inputs_, UsableSpan{0, 4, 3}, filtered_, noise_, 4, 0, 1,
                 &status_);
  EXPECT_EQ(status_, 0);
  EXPECT_NEAR(filtered_[3], 16.58, 1e-12);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(filtered_[4 + k], x1_[k]) << k;
}

TEST_F(NoiseSeriesTest, UnitGainDenominators) {
  // 1 - B with a zero first value: no pre-sample contribution, y_k = u_k + y_(k-1).
  inputs_[0].numFactorCount = 0;
  denC_[0] = 1.0;
  x0_[0] = 0.0;
  run(4, 0);
  EXPECT_EQ(status_, 0);
  const double y[] = {0.0, 2.0, 5.0, 9.0};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(filtered_[k], y[k]);
  // The same with a non-zero first value has no finite level: status 2502.
  x0_[0] = 1.0;
  run(4, 0);
  EXPECT_EQ(status_, kArmStatusFilterFailed);
}

TEST_F(NoiseSeriesTest, MaskedInputsAndPositionsGiveMissingValues) {
  uint8_t inputMask[4] = {1, 0, 1, 1};
  uint8_t combined[4] = {1, 0, 1, 1};
  masks_[1] = inputMask;
  set_.combinedMask = combined;
  run(4, 0);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(filtered_[4], 1.0);
  EXPECT_TRUE(rtIsMissing(filtered_[5]));
  EXPECT_TRUE(rtIsMissing(noise_[1]));
  EXPECT_NEAR(noise_[2], 30.0 - 1.0 - 12.6 + 3.0, 1e-12);
}

class DotProductTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    feclearexcept(FE_ALL_EXCEPT);
  }
};

TEST_F(DotProductTest, SumsAndTrapsOverflowFirst) {
  const double x[3] = {1.0, 2.0, 3.0};
  const double y[3] = {4.0, -5.0, 6.0};
  EXPECT_EQ(armDotProduct(x, y, 3), 12.0);
  feraiseexcept(FE_INVALID);  // n = 0 leaves the flags as they were
  EXPECT_EQ(armDotProduct(nullptr, nullptr, 0), 0.0);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INVALID);
  feclearexcept(FE_ALL_EXCEPT);
  // 1e200^2 overflows to +inf and the next term to -inf: inf - inf is also invalid, but the
  // overflow is the trap raised.
  const double big[2] = {1e200, 1e200};
  const double mixed[2] = {1e200, -1e200};
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] { armDotProduct(big, mixed, 2); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
}

}  // namespace
