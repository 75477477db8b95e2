// Tests of the per-observation terms against mpmath (rows copied verbatim from
// tests/procs/limdep/ldv_numerics_reference.py): normal, truncated, censored and ordinal terms
// from their defining probabilities, frontier terms from the composed-error density by
// quadrature over the inefficiency; derivatives by mpmath's differentiation of the same oracles.
#include <gtest/gtest.h>

#include <cmath>

#include "procs/limdep/likelihood/response_terms.h"
#include "procs/limdep/likelihood/probability_terms.h"

namespace {

::testing::AssertionResult close(double actual, double expected, double rel, double abs = 1e-300) {
  if (std::fabs(actual - expected) <= rel * std::fabs(expected) + abs)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected
                                       << " (difference " << actual - expected << ")";
}

struct Guard {
  double g[3];
  Guard() { ldvSetTailGuard(1e-10, g); }
};

TEST(LdvContributions, RegularAndTruncatedNormalResponses) {
  // continuous: y, xb, sigma, code, lower, upper, jacobian, term, s, t
  constexpr double kRows[][10] = {
      {1.5, 0.25, 1.3, 0, 0.0, 0.0, 0.2, 1.4435809041810395, 0.9615384615384615,
       0.05803368229403737},
      {1.0, 0.0, 1.0, -1, 0.0, 0.0, 0.0, 0.7257913526447274, 0.20211543919713465, 0.0},
      {2.5, 1.0, 1.5, -3, 0.0, 4.0, 0.0, 1.5024852446103205, 0.6337297632791998,
       -0.29522274241107394},
      {0.3, 0.5, 2.0, -2, 0.0, 1.0, 0.0, 1.1041016383551876, 0.5458393710168172,
       0.41427007862289783},
      {3.0, 2.0, 0.5, -1, 1.5, 0.0, 0.0, 2.0530375736212774, 1.7124000290608217,
       -6.575199941878357},
  };
  Guard guard;
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "code " << r[3] << " y " << r[0]);
    const LdvContinuousObservation obs{r[0], r[1], r[2], static_cast<int32_t>(r[3]),
                                       r[4], r[5], r[6]};
    LdvTermDerivatives d{};
    EXPECT_TRUE(close(ldvContinuousTerm(guard.g, obs, &d), r[7], 1e-13));
    EXPECT_TRUE(close(d.s, r[8], 1e-10, 1e-14));
    EXPECT_TRUE(close(d.t, r[9], 1e-10, 1e-14));
    EXPECT_EQ(ldvContinuousTerm(guard.g, obs, nullptr), ldvContinuousTerm(guard.g, obs, &d));
  }
  // y = xb, sigma = 1: log sqrt(2 pi).
  const LdvContinuousObservation centre{2, 2, 1, 0, 0, 0, 0};
  EXPECT_DOUBLE_EQ(ldvContinuousTerm(guard.g, centre, nullptr), 0.9189385332046728);
  // An upper limit 20000 scales away counts as absent: the lower-limit term.
  const LdvContinuousObservation both{1, 0, 1, kLdvBetweenLimits, 0, 20000, 0};
  const LdvContinuousObservation below{1, 0, 1, kLdvAboveLower, 0, 0, 0};
  EXPECT_EQ(ldvContinuousTerm(guard.g, both, nullptr), ldvContinuousTerm(guard.g, below, nullptr));
}

TEST(LdvContributions, CensoredNormalResponses) {
  // censored: y, xb, sigma, code, term, s, t (the last at z = -40, finite)
  constexpr double kRows[][7] = {
      {0.0, 1.2, 0.8, -2, 2.7059444008238893, -1.938677166622543, -3.6350196874172678},
      {5.0, 3.1, 1.7, -1, 2.0260230122369234, 1.6201471929845768, -1.065148673588476},
      {0.7, 0.2, 1.1, 0, 1.1175544981329646, 0.4545454545454545, 0.7212622088655146},
      {0.0, 40.0, 1.0, -2, 804.6084420137538, -40.02496884720726, -1600.9987538882906},
  };
  Guard guard;
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "code " << r[3] << " y " << r[0]);
    LdvTermDerivatives d{};
    const double term = ldvCensoredTerm(guard.g, r[0], r[1], r[2], static_cast<int32_t>(r[3]), &d);
    // At z = -40 the tail is the continued fraction of the Mills ratio (relative 4e-9 at 10,
    // far less at 40).
    EXPECT_TRUE(close(term, r[4], 1e-13));
    EXPECT_TRUE(close(d.s, r[5], 1e-10));
    EXPECT_TRUE(close(d.t, r[6], 1e-10));
  }
}

TEST(LdvContributions, OrdinalProbitAndLogit) {
  // ordinal: logistic, code, lower, upper, xb, sigma, term, s, t
  constexpr double kRows[][9] = {
      {0, -3, -0.5, 1.2, 0.3, 1.0, 0.5040412297841781, 0.039077817421016736, 0.7800729629469608},
      {0, -3, 0.4, 2.5, -0.6, 1.7, 1.410277421749941, 1.064861272279941, -0.1432288939129019},
      {0, -2, 0.0, 0.0, 0.7, 1.0, 1.4189677615315315, -1.2904993394581665, -0.9033495376207165},
      {0, -1, 0.0, 0.0, 0.7, 1.0, 0.2770239422771313, 0.41192475041929066, 0.28834732529350343},
      {0, -1, 1.1, 0.0, -0.2, 0.6, 4.191066497408707, 2.5216305652563045, -9.105888152314433},
      {1, -3, -0.5, 1.2, 0.3, 1.0, 0.9139834363473108, 0.020975021497391517, 0.8881435091296129},
      {1, -3, 0.4, 2.5, -0.6, 1.7, 1.5231274181339736, 0.5039492276193799, 0.2245137212527735},
      {1, -2, 0.0, 0.0, 0.7, 1.0, 1.103186048885458, -0.668187772168166, -0.46773144051771626},
      {1, -1, 0.0, 0.0, 0.7, 1.0, 0.4031860488854579, 0.3318122278318339, 0.23226855948228373},
      {1, -1, 1.1, 0.0, -0.2, 0.6, 2.275125337674476, 0.8972159750827483, -3.2399465766877027},
  };
  Guard guard;
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "logistic " << r[0] << " code " << r[1] << " xb " << r[4]);
    LdvTermDerivatives d{};
    const double term =
        ldvOrdinalTerm(guard.g, r[0] != 0, static_cast<int32_t>(r[1]), r[2], r[3], r[4], r[5], &d);
    EXPECT_TRUE(close(term, r[6], 1e-13));
    EXPECT_TRUE(close(d.s, r[7], 1e-10));
    EXPECT_TRUE(close(d.t, r[8], 1e-10));
  }
}

TEST(LdvContributions, FrontierAgainstTheComposedErrorDensity) {
  // frontier: dist, cost, y, xb, sigmaV, sigmaU, mu, term, d/dxb, d/dsigmaV, d/dsigmaU, d/dmu
  constexpr double kRows[][12] = {
      {1, 0, 1.0, 1.4, 0.5, 0.8, 0.0, 0.6446103625757629, -0.1298331157565825, 1.1850121899531298,
       0.5742839391575851, 0.0},
      {1, 1, 2.2, 1.6, 0.7, 0.4, 0.0, 0.7346461675296937, -0.442840040038206, 0.9883098956146776,
       0.10619762261700522, 0.0},
      {2, 0, 0.3, 0.9, 0.6, 1.1, 0.0, 0.7767001170987181, -0.10802077897852679, 0.8971210849863418,
       0.4786725603593736, 0.0},
      {2, 1, 1.9, 1.2, 0.4, 0.9, 0.0, 0.5195944993922976, -0.4531740773983246, 0.7513899607678484,
       0.42469129057114824, 0.0},
      {3, 0, 0.5, 0.8, 0.5, 0.7, 0.3, 0.6237024692297953, -0.6428834405693127, 1.0614057400172634,
       0.7518968914391018, 0.45278112718263636},
      {3, 1, 2.0, 1.1, 0.6, 0.5, -0.4, 0.958975531189168, -1.499911524669467, 0.012540927352874787,
       -0.9591481501173914, -0.3053228661111269},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "distribution " << r[0] << " cost " << r[1]);
    const LdvFrontierObservation obs{r[2],     r[3], r[4], r[5], r[6], static_cast<int32_t>(r[0]),
                                     r[1] != 0};
    int32_t failed = 0;
    LdvFrontierDerivatives d{};
    EXPECT_TRUE(close(ldvFrontierTerm(obs, &failed, &d), r[7], 1e-13));
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(close(d.byXb, r[8], 1e-10, 1e-14));
    EXPECT_TRUE(close(d.bySigmaV, r[9], 1e-10, 1e-14));
    EXPECT_TRUE(close(d.bySigmaU, r[10], 1e-10, 1e-14));
    EXPECT_TRUE(close(d.byMu, r[11], 1e-10, 1e-14));
  }
}

// The exponential term where sigma_u is small next to sigma_v (G = -h/sigma_v - sigma_v/sigma_u
// far below 0), where its textbook form cancels terms of order (sigma_v/sigma_u)^2: against
// 50-digit arithmetic (ldv_frontier_tail_reference.py).
TEST(LdvContributions, ExponentialFrontierWhereSigmaUIsSmallNextToSigmaV) {
  // cost, y, xb, sigmaV, sigmaU, term, d/dxb, d/dsigmaV, d/dsigmaU
  constexpr double kRows[][9] = {
      {0, 1.0, 1.1, 0.2, 1e-6, -0.56550187920755225, 2.499974999937503, 3.7500249998124954,
       -2.4999562496406314},
      {1, 1.0, 1.1, 0.2, 1e-6, -0.56549687920755249, 2.5000249999375008, 3.7499749998125001,
       2.5000437496406225},
      {0, 1.3, 1.0, 145.0, 6.05e-5, 5.895674416797835, -1.4271605231864342e-5,
       0.0068965221907229258, 1.4274482746288189e-5},
      {0, 1.0, 0.7, 0.2, 0.002, 0.44948627589585377, -7.5492515252118761, -6.3987247666302289,
       7.4847478812413399},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "sigmaU " << r[4] << " cost " << r[0]);
    const LdvFrontierObservation obs{r[1],     r[2], r[3], r[4], 0.0, kLdvFrontierExponential,
                                     r[0] != 0};
    int32_t failed = 0;
    LdvFrontierDerivatives d{};
    EXPECT_TRUE(close(ldvFrontierTerm(obs, &failed, &d), r[5], 1e-12));
    EXPECT_EQ(failed, 0);
    // The sigma_u score is a difference of terms near 1/sigma_u: its rounding is absolute.
    EXPECT_TRUE(close(d.byXb, r[6], 1e-9, 1e-11));
    EXPECT_TRUE(close(d.bySigmaV, r[7], 1e-9, 1e-11));
    EXPECT_TRUE(close(d.bySigmaU, r[8], 1e-9, 1e-11));
  }
}

TEST(LdvContributions, FrontierEdges) {
  int32_t failed = 0;
  // A production frontier at e and a cost frontier at -e give the same term.
  for (const int32_t dist :
       {kLdvFrontierExponential, kLdvFrontierHalfNormal, kLdvFrontierTruncatedNormal}) {
    const LdvFrontierObservation production{1.0, 1.3, 0.5, 0.8, 0.2, dist, false};
    const LdvFrontierObservation cost{1.6, 1.3, 0.5, 0.8, 0.2, dist, true};
    EXPECT_NEAR(ldvFrontierTerm(production, &failed, nullptr),
                ldvFrontierTerm(cost, &failed, nullptr), 1e-14)
        << dist;
  }
  EXPECT_EQ(failed, 0);
  // A vanishing inefficiency scale gives the huge value; one of 1e80 fails the observation.
  const LdvFrontierObservation tiny{1, 1, 0.5, 1e-9, 0, kLdvFrontierHalfNormal, false};
  EXPECT_EQ(ldvFrontierTerm(tiny, &failed, nullptr), kLdvHuge);
  EXPECT_EQ(failed, 0);
  const LdvFrontierObservation huge{1, 1, 0.5, 1e80, 0, kLdvFrontierHalfNormal, false};
  EXPECT_EQ(ldvFrontierTerm(huge, &failed, nullptr), 0);
  EXPECT_EQ(failed, 1);
  failed = 0;
  const LdvFrontierObservation unknown{1, 1, 0.5, 0.5, 0, 7, false};
  EXPECT_EQ(ldvFrontierTerm(unknown, &failed, nullptr), 0);
  EXPECT_EQ(failed, 0);
}

}  // namespace
