// The numeric core of the two-step estimator: inverse Mills ratios against their closed form, and
// the second-stage regression of the wage-offer model (Wooldridge's example 17.5) with its
// uncorrected and Heckman-corrected covariance against ldv_two_step_reference.py (statsmodels
// probit, numpy least squares).
#include "procs/limdep/estimation/heckman_two_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interval/packed_index.h"

namespace limdep {
namespace {

// lambda(z) = phi(z) / Phi(z); the values by scipy: norm.pdf(z) / norm.cdf(z).
TEST(LdvTwoStep, InverseMillsRatio) {
  const struct {
    double z, lambda;
  } cases[] = {{0.0, 0.7978845608028654},
               {1.5, 0.13878975045885078},
               {-2.0, 2.373215532822844},
               {-30.0, 30.03325966743368}};  // mpmath: npdf(-30) / ncdf(-30)
  for (const auto& c : cases)
    EXPECT_NEAR(ldvInverseMillsRatio(c.z), c.lambda, 1e-8 * c.lambda) << c.z;
  // Not a finite predictor, or Phi so small that the ratio cannot be formed: no ratio.
  EXPECT_TRUE(std::isnan(ldvInverseMillsRatio(std::nan(""))));
  EXPECT_TRUE(std::isnan(ldvInverseMillsRatio(-INFINITY)));
  EXPECT_TRUE(std::isnan(ldvInverseMillsRatio(-40.0)));
}

// The rows of psid1976_lwage.csv: participation, lwage, nwifeinc, education, experience,
// expersq, age, youngkids, oldkids.
std::vector<std::vector<double>> wageRows(std::vector<bool>& works) {
  std::ifstream in(std::string(TM_TEST_DATA_DIR) + "/../../examples/data/psid1976_lwage.csv");
  std::string line;
  std::getline(in, line);
  std::vector<std::vector<double>> rows;
  while (std::getline(in, line)) {
    std::stringstream stream(line);
    std::string field;
    std::vector<double> row;
    std::getline(stream, field, ',');
    works.push_back(field == "yes");
    row.push_back(0);
    while (std::getline(stream, field, ',')) row.push_back(field.empty() ? NAN : std::stod(field));
    if (row.size() == 8) row.insert(row.begin() + 1, NAN);
    rows.push_back(row);
  }
  return rows;
}

// The probit estimates and their packed covariance, by the reference script.
constexpr double kGamma[8] = {0.270076772524852,  -0.012023739140535, 0.130904732948315,
                              0.123347593786908,  -0.00188708019669,  -0.052852671834057,
                              -0.868328510001357, 0.036004956958557};
constexpr double kGammaCovariance[36] = {
    2.586668758272990e-01,  2.546241501248579e-04,  2.342403474012787e-05,  -7.718989894255508e-03,
    -4.182389722045294e-05, 6.377744009170296e-04,  -1.586968971822571e-03, 3.908506216996857e-06,
    -2.031477186648142e-05, 3.503036857975125e-04,  6.090711391673839e-05,  1.082520825669541e-07,
    3.784299390201141e-07,  -1.029019024501229e-05, 3.599836426486548e-07,  -3.333285540479479e-03,
    -6.312701877745220e-06, 2.014772385191794e-05,  -5.312893491817614e-06, -4.969681684393260e-07,
    7.186359211992105e-05,  -1.885784912028322e-02, 2.482620641423137e-05,  -4.113516989574413e-04,
    -5.515405279527083e-06, -6.128987219830735e-07, 4.528606286641343e-04,  1.404753820368193e-02,
    -1.011508630470374e-02, -1.022083611473915e-05, 1.184907743419003e-04,  6.906429894678509e-05,
    -3.114557101457702e-07, 1.275884568505321e-04,  6.312956987981094e-04,  1.890231057564641e-03};

TwoStepMoments wageMoments(bool corrected, double weight) {
  std::vector<bool> works;
  const std::vector<std::vector<double>> rows = wageRows(works);
  EXPECT_EQ(rows.size(), 753u);
  TwoStepMoments moments(5, 8, corrected);
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<double>& r = rows[i];
    const double xS[8] = {1, r[2], r[3], r[4], r[5], r[6], r[7], r[8]};
    double z = 0;
    for (int k = 0; k < 8; ++k) z += kGamma[k] * xS[k];
    const double lambda = ldvInverseMillsRatio(z);
    if (!works[i]) continue;
    const double xStar[5] = {1, r[3], r[4], r[5], lambda};
    moments.add(xStar, xS, r[1], weight, z, lambda);
  }
  return moments;
}

constexpr double kCoefficients[5] = {-0.578103190017624, 0.109065520258141, 0.043887339583416,
                                     -0.000859114224482, 0.032261865357392};

TEST(LdvTwoStep, WageOffersUncorrectedCovariance) {
  const TwoStepMoments moments = wageMoments(false, 1.0);
  TwoStepRegression fit;
  ASSERT_EQ(ldvTwoStepRegression(moments, 428, nullptr, fit), 0);
  const double stdErr[5] = {0.306723040279904, 0.015609601272354, 0.016353366151523,
                            0.000441396236853, 0.134387659613359};
  EXPECT_EQ(fit.status, "11111");
  EXPECT_EQ(fit.dropped, 0);
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_NEAR(fit.coefficients[k], kCoefficients[k], 1e-9 * (1 + std::fabs(kCoefficients[k])));
    EXPECT_NEAR(std::sqrt(fit.covariance[ivlPackedIndex(k, k)]), stdErr[k], 1e-9 * stdErr[k]);
  }
  EXPECT_NEAR(fit.rss, 188.27949188991445, 1e-8);
  EXPECT_NEAR(fit.sst, 223.327440456156, 1e-8);
}

// Heckman's corrected covariance; a weight of 2 on every observation (the analysis weights of a
// WEIGHT variable) with the frequency sum doubled as well gives the same estimates and the
// covariance of twice the observations: half of it.
TEST(LdvTwoStep, WageOffersCorrectedCovariance) {
  const double covariance[15] = {
      9.302878199467446e-02,  -3.969304104607779e-03, 2.409621187094734e-04,
      -3.184912418514889e-03, 5.154445772881441e-05,  2.644219725127852e-04,
      6.911046466137850e-05,  -9.179192780553220e-07, -6.799479262840032e-06,
      1.926473652247130e-07,  -3.103081303719391e-02, 8.722584634463336e-04,
      1.284533504576611e-03,  -2.652241251845978e-05, 1.785554478700581e-02};
  for (const double weight : {1.0, 2.0}) {
    const TwoStepMoments moments = wageMoments(true, weight);
    TwoStepRegression fit;
    // With doubled weights the first stage's covariance is that of twice the data: halved.
    std::vector<double> gamma(kGammaCovariance, kGammaCovariance + 36);
    for (double& g : gamma) g /= weight;
    ASSERT_EQ(ldvTwoStepRegression(moments, 428 * weight, gamma.data(), fit), 0);
    for (int32_t k = 0; k < 5; ++k)
      EXPECT_NEAR(fit.coefficients[k], kCoefficients[k], 1e-9 * (1 + std::fabs(kCoefficients[k])));
    for (int32_t k = 0; k < 15; ++k)
      EXPECT_NEAR(fit.covariance[k] * weight, covariance[k], 1e-8 * std::fabs(covariance[k]))
          << weight << " " << k;
    EXPECT_NEAR(std::sqrt(fit.sigmaSquare), 0.6636287484251138, 1e-10);
    EXPECT_NEAR(std::sqrt(fit.rhoSquare), 0.048614327564853045, 1e-10);
  }
}

// A regressor that repeats another is left out: its coefficient and covariance row are 0 and
// the fit is that of the others (y = 1 + 2 x exactly; the residual sum of squares 0).
TEST(LdvTwoStep, CollinearRegressorIsLeftOut) {
  TwoStepMoments moments(3, 0, false);
  for (int i = 0; i < 6; ++i) {
    const double x = i;
    const double row[3] = {1, x, x};  // the third repeats the second
    moments.add(row, nullptr, 1 + 2 * x, 1, 0, 0);
  }
  TwoStepRegression fit;
  ldvTwoStepRegression(moments, 6, nullptr, fit);
  EXPECT_EQ(fit.dropped, 1);
  EXPECT_EQ(fit.status, "110");
  EXPECT_NEAR(fit.coefficients[0], 1, 1e-12);
  EXPECT_NEAR(fit.coefficients[1], 2, 1e-12);
  EXPECT_EQ(fit.coefficients[2], 0);
  EXPECT_EQ(fit.covariance[ivlPackedIndex(2, 2)], 0);
  EXPECT_NEAR(fit.rss, 0, 1e-10);
}

}  // namespace
}  // namespace limdep
