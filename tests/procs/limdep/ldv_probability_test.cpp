// Tests of the normal, logistic and bivariate normal probability terms of the likelihoods
// against values from mpmath at 50 digits (tests/procs/limdep/ldv_numerics_reference.py: the
// rows below are its output, copied verbatim): values and derivatives far into both tails, the
// interval forms, the tail guard, and the bivariate rectangle with correlations near +-1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "procs/limdep/likelihood/probability_terms.h"

namespace {

struct Guard {
  double g[3];
  Guard() { ldvSetTailGuard(1e-10, g); }
};

// |actual - expected| <= rel |expected| + abs.
::testing::AssertionResult close(double actual, double expected, double rel, double abs = 1e-300) {
  if (std::fabs(actual - expected) <= rel * std::fabs(expected) + abs)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "actual " << actual << " expected " << expected
                                       << " (difference " << actual - expected << ")";
}

struct TailRow {
  int mode;
  double z, value, d1, d2;
};

// normal -log: mode, z, value, d/dz, d2/dz2
constexpr TailRow kNormalTails[] = {
    {-1, -40.0, 0.0, 0.0, 0.0},
    {-1, -20.5, 1.0764673258790961e-93, 2.2119843802105703e-92, 4.534567979431669e-91},
    {-1, -10.5, 4.3190063178092304e-26, 4.575375590520806e-25, 4.804144370046846e-24},
    {-1, -9.9999, 7.627551471356448e-24, 7.70229703540369e-23, 7.702220012433336e-22},
    {-1, -6.5, 4.016000583939759e-11, 2.669556614870061e-10, 1.7352117997368052e-09},
    {-1, -5.9, 1.817507864751096e-09, 1.1015763644703534e-08, 6.499300562509791e-08},
    {-1, -1.5, 0.06914345561223398, 0.13878975045885075, 0.2274472205207062},
    {-1, 0.0, 0.6931471805599453, 0.7978845608028654, 0.6366197723675814},
    {-1, 0.5, 1.1759117615936185, 1.1410777703680646, 0.731519592844121},
    {-1, 5.9, 20.125799580203175, 6.060916625635347, 0.9753022516544085},
    {-1, 6.5, 23.938149495161838, 6.6473013611904905, 0.9791565387467609},
    {-1, 9.9999, 53.23027534614185, 10.097994178509227, 0.9905544435318152},
    {-1, 10.0, 53.23128515051247, 10.098093233962512, 0.9905546221743438},
    {-1, 20.5, 214.0667289632638, 20.548551052435847, 0.9976537796275292},
    {-1, 40.0, 804.6084420137538, 40.02496884720726, 0.9993773316214086},
    {-2, -40.0, 804.6084420137538, -40.02496884720726, 0.9993773316214086},
    {-2, -20.5, 214.0667289632638, -20.548551052435847, 0.9976537796275292},
    {-2, -10.5, 58.404187061073245, -10.593583926132379, 0.9913891756203221},
    {-2, -9.9999, 53.23027534614185, -10.097994178509227, 0.9905544435318152},
    {-2, -6.5, 23.938149495161838, -6.6473013611904905, 0.9791565387467609},
    {-2, -5.9, 20.125799580203175, -6.060916625635347, 0.9753022516544085},
    {-2, -1.5, 2.7059444008238898, -1.938677166622543, 0.8504534064497973},
    {-2, 0.0, 0.6931471805599453, -0.7978845608028654, 0.6366197723675814},
    {-2, 0.5, 0.3689464152886564, -0.5091604338370335, 0.5138245643036329},
    {-2, 5.9, 1.817507864751096e-09, -1.1015763644703534e-08, 6.499300562509791e-08},
    {-2, 6.5, 4.016000583939759e-11, -2.669556614870061e-10, 1.7352117997368052e-09},
    {-2, 9.9999, 7.627551471356448e-24, -7.70229703540369e-23, 7.702220012433336e-22},
    {-2, 10.0, 7.619853024160525e-24, -7.694598626706419e-23, 7.694598626706419e-22},
    {-2, 20.5, 1.0764673258790961e-93, -2.2119843802105703e-92, 4.534567979431669e-91},
    {-2, 40.0, 0.0, -0.0, 0.0},
};

TEST(LdvNormalTerms, TailValuesAndDerivativesFromMinus40To40) {
  Guard guard;
  for (const TailRow& r : kNormalTails) {
    SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " z " << r.z);
    const double pair[2] = {r.z, 0};
    double value = -1;
    EXPECT_EQ(ldvNormalNegLogProb(guard.g, r.mode, pair, &value), 0);
    // From 5 standard deviations into a tail the continued fraction of the Mills ratio serves
    // (the four-term fraction once used from 10 on was good to 4e-9 only); nearer in, -log Phi.
    EXPECT_TRUE(close(value, r.value, 1e-13));
    double d[3] = {0, 0, 0};
    EXPECT_EQ(ldvNormalNegLogProbDeriv(guard.g, r.mode, pair, d), 0);
    // The inverse Mills ratio is accurate through the tail (a rational form used from 6 on was
    // good to 6e-8 only, its second derivative to 3e-6); beyond 20 on the far side the
    // derivatives are 0. The second derivative lambda (lambda - z) cancels in the far tail.
    const double c = r.mode == kLdvAboveLower ? -r.z : r.z;
    EXPECT_TRUE(close(d[0], r.d1, 1e-12, 1e-80));
    EXPECT_TRUE(close(d[1], r.d2, c <= -6 ? 1e-9 : 1e-11, 1e-80));
  }
}

TEST(LdvNormalTerms, HandValuesOfTheTailForms) {
  Guard guard;
  double value = 0;
  // -log(1 - Phi(10)) = 53.231285150512471 (mpmath: -log(ncdf(-10)) at 50 digits). The four-term
  // continued fraction that once took over at 10 gave 53.2312853489789, 2e-7 too large.
  const double at10[2] = {10, 0};
  ldvNormalNegLogProb(guard.g, kLdvAboveLower, at10, &value);
  EXPECT_NEAR(value, 53.231285150512471, 1e-12);
  // Density: z^2 / 2 + log sqrt(2 pi); beyond 1.34e154 the largest double.
  const double point[2] = {3, 0};
  ldvNormalNegLogProb(guard.g, kLdvPointValue, point, &value);
  EXPECT_DOUBLE_EQ(value, 4.5 + 0.9189385332046728);
  const double huge[2] = {-2e154, 0};
  ldvNormalNegLogProb(guard.g, kLdvPointValue, huge, &value);
  EXPECT_EQ(value, std::numeric_limits<double>::max());
  double d[3] = {7, 7, 7};
  ldvNormalNegLogProbDeriv(guard.g, kLdvPointValue, point, d);
  EXPECT_EQ(d[0], 3);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[2], 7);  // written for intervals only
  // An unknown mode leaves the output alone.
  value = 12345;
  ldvNormalNegLogProb(guard.g, 4, point, &value);
  EXPECT_EQ(value, 12345);
}

struct IntervalRow {
  double m, h, value, dm, dh;
};

// normal interval -log: m, h, value, d/dm, d/dh
constexpr IntervalRow kNormalIntervals[] = {
    {0.0, 1.0, 0.38171514630212605, 0.0, -0.7088749052272068},
    {3.0, 0.5, 5.119830444788221, 2.786601437728506, -3.0786132840751463},
    {-3.0, 0.5, 5.119830444788221, -2.786601437728506, -3.0786132840751463},
    {-5.0, 1.0, 10.360132637911159, -4.225546931806198, -4.225930628293815},
    {1.5, 0.001, 8.258546423293598, 1.4999995000001416, -1000.0004166663986},
};

TEST(LdvNormalTerms, IntervalsAreSymmetricInTheMidpoint) {
  Guard guard;
  for (const IntervalRow& r : kNormalIntervals) {
    SCOPED_TRACE(::testing::Message() << "m " << r.m << " h " << r.h);
    const double pair[2] = {r.m, r.h};
    double value = 0;
    ldvNormalNegLogProb(guard.g, kLdvBetweenLimits, pair, &value);
    EXPECT_TRUE(close(value, r.value, 1e-12));
    double d[3] = {0, 0, 0};
    ldvNormalNegLogProbDeriv(guard.g, kLdvBetweenLimits, pair, d);
    EXPECT_TRUE(close(d[0], r.dm, 1e-10, 1e-14));
    EXPECT_TRUE(close(d[2], r.dh, 1e-10));
  }
}

TEST(LdvNormalTerms, ProbabilitiesBelowTheGuardContinueLinearly) {
  Guard guard;
  // normal interval below the guard: m, h, P (P = 4.87e-15 < epsilon = 1e-10)
  constexpr double kRow[3] = {-7.5, 0.01, 4.873125421178548e-15};
  const double pair[2] = {kRow[0], kRow[1]};
  double value = 0;
  ldvNormalNegLogProb(guard.g, kLdvBetweenLimits, pair, &value);
  const double p = kRow[2];
  EXPECT_TRUE(close(value, -1e10 * p + 1 - std::log(1e-10), 1e-14));
  double d[3] = {0, 0, 0};
  ldvNormalNegLogProbDeriv(guard.g, kLdvBetweenLimits, pair, d);
  // The factor is the slope -1/epsilon; the densities at -7.49 and -7.51 follow by hand.
  const double up = std::exp(-0.5 * 7.49 * 7.49) * 0.3989422804014327;
  const double lo = std::exp(-0.5 * 7.51 * 7.51) * 0.3989422804014327;
  EXPECT_TRUE(close(d[2], -1e10 * (up + lo), 1e-12));
  EXPECT_TRUE(close(d[0], -1e10 * (up - lo), 1e-10));  // m < 0: d/dm = u
}

// logistic -log: mode, z, value, d/dz, d2/dz2
constexpr TailRow kLogisticTails[] = {
    {0, -700.0, 700.0, -1.0, 0.0},
    {0, -30.0, 30.00000000000019, -0.9999999999998128, 1.8715245937676846e-13},
    {0, -2.5, 2.6577794685850993, -0.8482836399575129, 0.14020743309021633},
    {0, -0.25, 1.4018788397576871, -0.12435300177159621, 0.4922681654751967},
    {0, 0.0, 1.3862943611198906, 0.0, 0.5},
    {0, 0.25, 1.4018788397576871, 0.12435300177159621, 0.4922681654751967},
    {0, 2.5, 2.6577794685850993, 0.8482836399575129, 0.14020743309021633},
    {0, 30.0, 30.00000000000019, 0.9999999999998128, 1.8715245937676846e-13},
    {0, 700.0, 700.0, 1.0, 0.0},
    {-1, -700.0, 9.85967654375977e-305, 9.85967654375977e-305, 9.85967654375977e-305},
    {-1, -30.0, 9.357622968839737e-14, 9.357622968839299e-14, 9.357622968838423e-14},
    {-1, -2.5, 0.07888973429254963, 0.07585818002124355, 0.07010371654510816},
    {-1, -0.25, 0.5759394198788436, 0.4378234991142019, 0.24613408273759835},
    {-1, 0.0, 0.6931471805599453, 0.5, 0.25},
    {-1, 0.25, 0.8259394198788436, 0.5621765008857981, 0.24613408273759835},
    {-1, 2.5, 2.5788897342925496, 0.9241418199787564, 0.07010371654510816},
    {-1, 30.0, 30.000000000000092, 0.9999999999999064, 9.357622968838423e-14},
    {-1, 700.0, 700.0, 1.0, 0.0},
    {-2, -700.0, 700.0, -1.0, 0.0},
    {-2, -30.0, 30.000000000000092, -0.9999999999999064, 9.357622968838423e-14},
    {-2, -2.5, 2.5788897342925496, -0.9241418199787564, 0.07010371654510816},
    {-2, -0.25, 0.8259394198788436, -0.5621765008857981, 0.24613408273759835},
    {-2, 0.0, 0.6931471805599453, -0.5, 0.25},
    {-2, 0.25, 0.5759394198788436, -0.4378234991142019, 0.24613408273759835},
    {-2, 2.5, 0.07888973429254963, -0.07585818002124355, 0.07010371654510816},
    {-2, 30.0, 9.357622968839737e-14, -9.357622968839299e-14, 9.357622968838423e-14},
    {-2, 700.0, 9.85967654375977e-305, -9.85967654375977e-305, 9.85967654375977e-305},
};

TEST(LdvLogisticTerms, ValuesAndDerivativesThroughTheRange) {
  Guard guard;
  for (const TailRow& r : kLogisticTails) {
    SCOPED_TRACE(::testing::Message() << "mode " << r.mode << " z " << r.z);
    const double pair[2] = {r.z, 0};
    double value = -1;
    ldvLogisticNegLogProb(guard.g, r.mode, pair, &value);
    EXPECT_TRUE(close(value, r.value, 1e-14));
    double d[3] = {0, 0, 0};
    ldvLogisticNegLogProbDeriv(guard.g, r.mode, pair, d);
    EXPECT_TRUE(close(d[0], r.d1, 1e-14, 1e-300));
    EXPECT_TRUE(close(d[1], r.d2, 1e-13, 1e-300));
  }
}

// logistic interval -log: m, h, value, d/dm, d/dh
constexpr IntervalRow kLogisticIntervals[] = {
    {0.0, 1.0, 0.7719368329053047, 0.0, -0.8509181282393216},
    {3.0, 0.5, 3.067315297952252, 0.8948295892274001, -2.1174074644687657},
    {-3.0, 0.5, 3.067315297952252, -0.8948295892274001, -2.1174074644687657},
    {-40.0, 2.0, 38.018485446825885, -1.0, -1.0373147207275482},
    {2.0, 1e-09, 22.28397467847241, 0.7615941559557649, -999999999.9999999},
    {1.0, 30.0, 2.8879133582236785e-13, 2.19941793652929e-13, -2.8879133582234366e-13},
};

TEST(LdvLogisticTerms, IntervalsIncludingAVanishingOne) {
  Guard guard;
  for (const IntervalRow& r : kLogisticIntervals) {
    SCOPED_TRACE(::testing::Message() << "m " << r.m << " h " << r.h);
    const double pair[2] = {r.m, r.h};
    double value = 0;
    ldvLogisticNegLogProb(guard.g, kLdvBetweenLimits, pair, &value);
    // h = 1e-9 takes the vanishing-interval form, -log(2h) minus the logs of F(c + h) and
    // 1 - F(c - h), within h |2F(c) - 1| of the exact value.
    EXPECT_TRUE(close(value, r.value, r.h < 1e-8 ? 1e-10 : 1e-14));
    // The derivatives are those of the exact -log P, also for (-40, 2), whose P = 3e-17 lies
    // below the guard (the value takes no guard there, so neither do its derivatives).
    double d[3] = {0, 0, 0};
    ldvLogisticNegLogProbDeriv(guard.g, kLdvBetweenLimits, pair, d);
    EXPECT_TRUE(close(d[0], r.dm, 1e-12, 1e-20));
    EXPECT_TRUE(close(d[2], r.dh, 1e-12, 1e-20));
  }
}

TEST(LdvProbabilities, PlainDensitiesAndProbabilities) {
  // plain probabilities: lower, upper, normal, logistic
  constexpr double kRows[][4] = {
      {-1.0, 2.0, 0.8185946141203637, 0.6118556566078873},
      {5.0, 6.0, 2.8566498423415623e-07, 0.0042202277676500815},
      {-9.0, -8.0, 6.21983198586583e-16, 0.00021195555448024638},
      {30.0, 31.0, 4.9067139271479176e-198, 5.915145860369441e-14},
      {-0.5, 0.25, 0.2901687869569368, 0.18463583208765266},
  };
  for (const auto& r : kRows) {
    SCOPED_TRACE(::testing::Message() << "interval " << r[0] << " " << r[1]);
    const double pair[2] = {r[0], r[1]};
    double p = -1;
    ldvNormalProbability(nullptr, kLdvBetweenLimits, pair, &p);
    EXPECT_TRUE(close(p, r[2], 1e-12));
    ldvLogisticProbability(nullptr, kLdvBetweenLimits, pair, &p);
    EXPECT_TRUE(close(p, r[3], 1e-12));
    const double reversed[2] = {r[1], r[0]};
    ldvNormalProbability(nullptr, kLdvBetweenLimits, reversed, &p);
    EXPECT_EQ(p, 0);
    ldvLogisticProbability(nullptr, kLdvBetweenLimits, reversed, &p);
    EXPECT_EQ(p, 0);
  }
  // Tails and densities: closed forms.
  const double z[2] = {1.5, 0};
  double p = 0;
  ldvNormalProbability(nullptr, kLdvPointValue, z, &p);
  EXPECT_DOUBLE_EQ(p, std::exp(-1.125) * 0.3989422804014327);
  ldvNormalProbability(nullptr, kLdvAboveLower, z, &p);
  EXPECT_NEAR(p, 0.0668072012688581, 1e-15);  // 1 - Phi(1.5)
  ldvLogisticProbability(nullptr, kLdvAboveLower, z, &p);
  EXPECT_DOUBLE_EQ(p, 1 / (1 + std::exp(1.5)));
  ldvLogisticProbability(nullptr, kLdvBelowUpper, z, &p);
  EXPECT_DOUBLE_EQ(p, 1 / (1 + std::exp(-1.5)));
  ldvLogisticProbability(nullptr, kLdvPointValue, z, &p);
  EXPECT_DOUBLE_EQ(p, std::exp(-1.5) / ((1 + std::exp(-1.5)) * (1 + std::exp(-1.5))));
}

// k1, k2, rho, slots[4], value, d/drho, d/dslots[4]
using BivariateRow = double[13];

// bivariate rectangles: k1, k2, rho, slots[4], value, d/drho, d/dslots[4]
constexpr double kRectangles[][13] = {
    {-3, -3, 0.5, -1.0, 0.5, -0.3, 1.2, 1.2916523579431602, -0.17683297471653744,
     0.33797909506279034, -0.7699183114814915, 0.847060370323874, -0.2979748283656203},
    {-2, -1, -0.7, 0.4, 0.0, -0.8, 0.0, 0.50354227513896, 0.26112382631136205, -0.467195878699215,
     0.0, 0.19717180260462774, 0.0},
    {-1, -2, 0.3, 0.2, 0.0, 1.1, 0.0, 1.086732874681877, 0.2675966241002486, 0.9995160582464261,
     0.0, -0.3579230124757942, 0.0},
    {-1, -1, 0.99999, -0.5, 0.0, -0.4, 0.0, 0.42247637022777607, 0.0, 0.0, 0.0, 0.5618827037969628,
     0.0},
    {-3, -2, -0.9999, -2.0, 1.0, 0.7, 0.0, 0.5118576663963768, 0.0, 0.0, -0.40370096254909116,
     -0.5209605984790461, 0.0},
    {-1, -3, 0.6, 1.5, 0.0, -1.0, 2.0, 2.8822344129609205, 0.379354042264398, 2.096580953769882,
     0.0, 0.018716934527602917, -0.3410786551634704},
    {-2, -2, 0.2, 40.0, 0.0, 40.0, 0.0, -2.636042091816757e-14, 0.0, 3.505165449180999e-47, 0.0,
     0.0, 0.0},
    {-2, -2, 0.99999, 0.3, 0.0, 0.3, 0.0, 0.48251196779907524, -55.12075470252205,
     -0.30911600537197326, 0.0, -0.30911600537197326, 0.0},
    {-3, -1, -0.99999, -0.5, 1.0, -0.2, 0.0, 1.3066621843003399, 0.0, 1.3004672865798736, 0.0,
     1.4444428136247593, 0.0},
};

// bivariate with a point value: k1, k2, rho, slots[4], value, d/drho, d/dslots[4]
constexpr double kPointPairs[][13] = {
    {0, 0, 0.4, 1.2, 0.0, -0.7, 0.0, 3.29950989664648, 1.9988662131519273, 1.7619047619047619, 0.0,
     -1.4047619047619047, 0.0},
    {0, -2, 0.6, 0.8, 0.0, 0.3, 0.0, 2.128125811800978, 1.1460612898320046, 1.509818605315306, 0.0,
     -1.1830310088588434, 0.0},
    {-1, 0, -0.5, 1.0, 0.0, -0.4, 0.0, 2.7260033841485902, -0.2254622965747526, 1.690967224310645,
     0.0, 0.4454836121553225, 0.0},
    {0, -3, 0.7, -0.3, 0.0, -1.0, 0.5, 1.3126147123383691, -0.9523021141341332,
     -0.26247672101956415, 0.0, 0.4293628889912957, -0.4829675732490612},
    {-3, 0, -0.8, -0.2, 1.4, 2.0, 0.0, 7.542777707638855, -22.755906038872, 4.452670563365919,
     -0.0002524559613375505, 5.561934485923666, 0.0},
};

void checkBivariate(const BivariateRow& r, double rel) {
  const int k1 = static_cast<int>(r[0]);
  const int k2 = static_cast<int>(r[1]);
  SCOPED_TRACE(::testing::Message() << "codes " << k1 << " " << k2 << " rho " << r[2]);
  Guard guard;
  const double input[5] = {r[2], r[3], r[4], r[5], r[6]};
  double value = -1;
  double deriv[5] = {9, 9, 9, 9, 9};
  EXPECT_EQ(ldvBivariateNegLogProb(guard.g, k1, k2, input, &value, deriv), 0);
  EXPECT_TRUE(close(value, r[7], rel, 1e-12));
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(::testing::Message() << "derivative " << i);
    EXPECT_TRUE(close(deriv[i], r[8 + i], 1e-8, 1e-10));
  }
  double bare = -1;
  EXPECT_EQ(ldvBivariateNegLogProb(guard.g, k1, k2, input, &bare, nullptr), 0);
  EXPECT_EQ(bare, value);
}

TEST(LdvBivariateTerms, RectanglesAgainstQuadratureIncludingRhoNearOne) {
  for (const auto& r : kRectangles) checkBivariate(r, 1e-11);
}

TEST(LdvBivariateTerms, PointValuesAndConditionalTerms) {
  for (const auto& r : kPointPairs) checkBivariate(r, 1e-12);
}

TEST(LdvBivariateTerms, CorrelationBeyondOneIsClampedAndCharged) {
  Guard guard;
  // Both at the clamp 0.9999999 with the same excess 1e-7: the value of the clamped
  // correlation plus 1e40 (1e-7)^2 = 1e26, the correlation derivative plus or minus 1e33.
  for (const double sign : {1.0, -1.0}) {
    SCOPED_TRACE(sign);
    const double over[5] = {sign * 1.0000001, -0.5, 0, 0.4, 0};
    const double at[5] = {sign * 0.9999999, -0.5, 0, 0.4, 0};
    double vOver = 0, vAt = 0, dOver[5], dAt[5];
    // A rectangle keeps the status 1 of a correlation beyond 1.
    EXPECT_EQ(ldvBivariateNegLogProb(guard.g, -2, -1, over, &vOver, dOver), 1);
    ldvBivariateNegLogProb(guard.g, -2, -1, at, &vAt, dAt);
    const double excess = 1.0000001 - 0.9999999;
    EXPECT_TRUE(close(vOver - vAt, 1e40 * excess * excess, 1e-9));
    EXPECT_TRUE(close(dOver[0] - dAt[0], sign * 1e40 * excess, 1e-9));
    // Two point values with |rho| > 1 report status 1.
    const double points[5] = {sign * 1.0000001, 0.3, 0, -0.2, 0};
    EXPECT_EQ(ldvBivariateNegLogProb(guard.g, 0, 0, points, &vOver, nullptr), 1);
  }
  // Inputs beyond 5.64e102 give the huge value; unknown codes leave the output alone.
  const double far[5] = {0.3, 1e103, 0, 1, 0};
  double value = 0;
  ldvBivariateNegLogProb(guard.g, 0, 0, far, &value, nullptr);
  EXPECT_EQ(value, kLdvHuge);
  value = 17;
  ldvBivariateNegLogProb(guard.g, 0, 3, far, &value, nullptr);
  EXPECT_EQ(value, 17);
}

TEST(LdvBivariateTerms, EmptyRectangleIsGuarded) {
  Guard guard;
  // An interval whose two limits coincide has probability 0: the guard's intercept, and the
  // derivatives scaled by its slope.
  const double limits[4] = {0.5, 0.5, -1, 1};
  double deriv[5];
  const double value = ldvBivariateRectangleNegLogProb(guard.g, 0.3, limits, -3, -3, deriv);
  EXPECT_DOUBLE_EQ(value, 1 - std::log(1e-10));
}

}  // namespace
