// Wald, likelihood-ratio and Lagrange-multiplier statistics of TEST x1 = 0, x2 = 0 on the probit
// of opt_handoff_test.cpp, from R's fits and matrices (opt_handoff_reference.R): the statistics
// and their chi-square p-values against R's, a repeated restriction (singular R V R'), and a
// negative likelihood ratio.
#include "procs/limdep/estimation/test_statistics.h"

#include <gtest/gtest.h>

#include "runtime/missing.h"

namespace {

constexpr double kEstimates[3] = {0.51528672802030639, 1.79284507492571388, -1.25386233021337001};
constexpr double kLogLik = -12.65937092902805;
// Inverse observed information of the full fit and of the intercept-only fit, packed by rows.
constexpr double kCovariance[6] = {0.083409170177467157,  0.011994799742085548,
                                   0.274372225733791608,  -0.030901343887262081,
                                   -0.155795468536702869, 0.258328076210008972};
constexpr double kRestrictedInverse[6] = {0.0418277385682262332, -0.0011478663075157334,
                                          0.0796136371259785480, -0.0054622086216161445,
                                          0.0039465149130263940, 0.0823305456045736184};
constexpr double kRestrictedLogLik = -25.897865561385299;
constexpr double kMultipliers[2] = {-13.990416051239341, 8.199143868591543};
constexpr double kWald = 12.042524768167276, kLr = 26.476989264714497, kLm = 20.212260821298305;
constexpr double kWaldP = 2.4266043539621709e-03, kLrP = 1.7807167033682386e-06,
                 kLmP = 4.0828491032076317e-05;
constexpr double kWaldP3 = 0.0072388991984245017;  // the same W with 3 degrees of freedom

void expectNear(const limdep::TestStatistic& got, double value, double p) {
  EXPECT_NEAR(got.value, value, 1e-9 * value);
  EXPECT_NEAR(got.pValue, p, 1e-9 * p);
}

TEST(LdvTestStatistics, WaldLikelihoodRatioAndLagrangeMultiplierAgreeWithR) {
  const double rows[6] = {0, 1, 0, 0, 0, 1}, rhs[2] = {0, 0};
  limdep::TestStatisticInputs in;
  in.kindBits = limdep::kTestWald | limdep::kTestLikelihoodRatio | limdep::kTestLagrange;
  in.parameterCount = 3;
  in.restrictionCount = 2;
  in.rows = rows;
  in.rhs = rhs;
  in.estimates = kEstimates;
  in.covariance = kCovariance;
  in.restrictedInverseHessian = kRestrictedInverse;
  in.multipliers = kMultipliers;
  in.logLikelihood = kLogLik;
  in.restrictedLogLikelihood = kRestrictedLogLik;
  const limdep::TestStatistics got = limdep::ldvTestStatistics(in);
  expectNear(got.wald, kWald, kWaldP);
  expectNear(got.likelihoodRatio, kLr, kLrP);
  expectNear(got.lagrange, kLm, kLmP);

  // Only the kinds asked for are computed.
  in.kindBits = limdep::kTestWald;
  EXPECT_TRUE(rtIsMissing(limdep::ldvTestStatistics(in).lagrange.value));

  // x1 = 0 given twice: R V R' is singular; its generalised inverse gives the same W, now with
  // three degrees of freedom.
  const double rows3[9] = {0, 1, 0, 0, 1, 0, 0, 0, 1}, rhs3[3] = {0, 0, 0};
  in.restrictionCount = 3;
  in.rows = rows3;
  in.rhs = rhs3;
  expectNear(limdep::ldvTestStatistics(in).wald, kWald, kWaldP3);

  // A restricted fit better than the main one gives a negative ratio: missing, with its p-value.
  in.kindBits = limdep::kTestLikelihoodRatio;
  in.restrictionCount = 2;
  in.restrictedLogLikelihood = kLogLik + 0.5;
  const limdep::TestStatistic lr = limdep::ldvTestStatistics(in).likelihoodRatio;
  EXPECT_TRUE(rtIsMissing(lr.value));
  EXPECT_TRUE(rtIsMissing(lr.pValue));
}

}  // namespace
