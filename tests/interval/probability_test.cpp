// Tests of the shared probability functions against independent values: tables computed with
// mpmath 1.3 at 40-60 digits (scipy 1.10 shown beside where they differ), and dense sweeps
// against glibc's long-double erfcl, lgammal and log1pl (64-bit mantissa). The accuracy bounds
// are the errors measured over those sweeps, rounded up, with the reason each algorithm has it.
#include "interval/probability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "host/host_fixture.h"
#include "runtime/abort_handler.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "support/accuracy.h"

namespace {

// Phi(x) in long double from glibc's erfcl.
long double normalCdfLong(long double x) { return erfcl(-x / sqrtl(2.0L)) / 2.0L; }
long double normalDensityLong(long double x) {
  return expl(-0.5L * x * x) / sqrtl(2.0L * 3.141592653589793238462643383279502884L);
}

// ---- Normal distribution ----

// Phi(x) by mpmath.ncdf at 40 digits; scipy.special.ndtr agrees to 3e-13 in the far tail.
TEST(NormalCdf, AgreesWithMpmathTable) {
  struct Case {
    double x, expected, tolerance;
  };
  const Case cases[] = {
      // The far tail carries the error of one e^(-y^2) for y^2 up to ~700 (see the sweep).
      {-37.5, 4.605353009581955e-308, 3e-13}, {-30, 4.906713927148187e-198, 2e-13},
      {-20, 2.7536241186062337e-89, 1e-13},   {-12, 1.776482112077679e-33, 4e-14},
      {-8, 6.220960574271784e-16, 2e-14},     {-5, 2.866515718791939e-07, 5e-15},
      {-3, 0.0013498980316300946, 5e-15},     {-1.5, 0.06680720126885807, 5e-15},
      {-0.6, 0.2742531177500736, 5e-15},      {-0.4, 0.3445782583896758, 5e-15},
      {-0.1, 0.460172162722971, 5e-15},       {0.2, 0.579259709439103, 5e-15},
      {0.5, 0.6914624612740131, 5e-15},       {1, 0.8413447460685429, 5e-15},
      {2.5, 0.9937903346742238, 5e-15},       {4, 0.9999683287581669, 5e-15},
      {6, 0.9999999990134123, 5e-15},         {8, 0.9999999999999993, 5e-15},
  };
  for (const Case& c : cases) {
    EXPECT_LE(relativeError(ivlNormalCdf(c.x), c.expected), c.tolerance) << "x = " << c.x;
  }
}

// Measured: 4.7e-15 relative for |x| <= 5; in the lower tail the error grows with the
// exponent of the single Gaussian factor (rounding of y^2 and the exponential's own error of
// about 1.4e-16 per unit of argument): 3.0e-13 at x = -36.7.
TEST(NormalCdf, SweepAgainstLongDoubleErfc) {
  double worstCentral = 0.0;
  double worstTail = 0.0;
  for (double x = -37.5; x <= 8.2; x += 0.0007) {
    const double error = relativeError(ivlNormalCdf(x), normalCdfLong(x));
    if (std::fabs(x) <= 5.0) {
      worstCentral = std::max(worstCentral, error);
    } else {
      const double bound = 1e-14 + 5.5e-16 * x * x / 2.0;
      ASSERT_LE(error, bound) << "x = " << x;
      worstTail = std::max(worstTail, error);
    }
  }
  EXPECT_LE(worstCentral, 6e-15);
  EXPECT_LE(worstTail, 4e-13);
}

TEST(NormalCdf, ExactValuesAndBadArguments) {
  EXPECT_EQ(ivlNormalCdf(0.0), 0.5);
  // Below -37.6403 the exponent of erfc's Gaussian factor is under -708.3964185: exactly 0.
  EXPECT_EQ(ivlNormalCdf(-37.64030867301702), 0.0);
  EXPECT_GT(ivlNormalCdf(-37.64), 0.0);
  EXPECT_EQ(ivlNormalCdf(-40.0), 0.0);
  EXPECT_EQ(ivlNormalCdf(-kInf), 0.0);
  EXPECT_EQ(ivlNormalCdf(kInf), 1.0);
  EXPECT_EQ(ivlNormalCdf(9.0), 1.0);
  EXPECT_TRUE(rtIsMissing(ivlNormalCdf(kNaN)));
  EXPECT_TRUE(rtIsMissing(ivlNormalCdf(kRtMissing)));
}

// Both log tails against ln of the long-double tails, and the log density exactly.
// Measured: 4.6e-16 (absolute for |L| < 1, relative beyond).
TEST(NormalLogTail, SweepAgainstLongDoubleErfc) {
  double worst = 0.0;
  for (double x = -37.5; x <= 37.5; x += 0.0011) {
    double lower = 0.0;
    double upper = 0.0;
    double logDensity = 0.0;
    ASSERT_EQ(ivlNormalLogTail(x, &lower, &upper, &logDensity), kIvlMillsOk);
    const long double expectedLower = logl(normalCdfLong(x));
    const long double expectedUpper = logl(normalCdfLong(-x));
    const double errorLower =
        static_cast<double>(fabsl(lower - expectedLower) / fmaxl(1.0L, fabsl(expectedLower)));
    const double errorUpper =
        static_cast<double>(fabsl(upper - expectedUpper) / fmaxl(1.0L, fabsl(expectedUpper)));
    worst = std::max({worst, errorLower, errorUpper});
    ASSERT_EQ(logDensity, -0.5 * x * x - 0.9189385332046728);  // ln sqrt(2 pi) by mpmath
  }
  EXPECT_LE(worst, 1e-15);
}

// ln Phi(x) by mpmath (log(ncdf(x)) at 40 digits), both sides of the Mills-ratio switch at 5.
TEST(NormalLogTail, LowerTailAgreesWithMpmathTable) {
  constexpr double kRows[][2] = {
      {-40.0, -804.6084420137538},        {-12.0, -75.4106730015688},
      {-5.0, -15.064998393988725},        {-4.99, -15.01318171768932},
      {-1.0, -1.8410216450092636},        {0.0, -0.6931471805599453},
      {1.0, -0.17275377902344988},        {4.99, -3.0189650809159466e-07},
      {5.0, -2.866516129637636e-07},      {12.0, -1.776482112077679e-33},
      {40.0, 0.0},
  };
  for (const auto& r : kRows) {
    double lower = 0.0, upper = 0.0, logDensity = 0.0;
    ASSERT_EQ(ivlNormalLogTail(r[0], &lower, &upper, &logDensity), kIvlMillsOk);
    EXPECT_LE(std::fabs(lower - r[1]), 1e-13 * std::fabs(r[1]) + 1e-300) << "x = " << r[0];
  }
}

TEST(NormalLogTail, FarBeyondTheCdfRangeAndBadArguments) {
  // Far past where Phi underflows the log tail is still finite: ln Phi(-100) by mpmath.
  double lower = 0.0;
  double upper = 0.0;
  double logDensity = 0.0;
  ASSERT_EQ(ivlNormalLogTail(-100.0, &lower, &upper, &logDensity), kIvlMillsOk);
  EXPECT_NEAR(lower, -5005.524208694205, 1e-12 * 5005.5);
  EXPECT_EQ(upper, 0.0);

  ASSERT_EQ(ivlNormalLogTail(kInf, &lower, &upper, &logDensity), kIvlMillsOk);
  EXPECT_EQ(lower, 0.0);
  EXPECT_EQ(upper, -kInf);

  EXPECT_EQ(ivlNormalLogTail(kNaN, &lower, &upper, &logDensity), kIvlMillsOk);
  EXPECT_TRUE(rtIsMissing(lower));
  EXPECT_TRUE(rtIsMissing(upper));
  EXPECT_TRUE(rtIsMissing(logDensity));
}

// Measured: 1.7e-13 relative, at x near -36.6 (the e^(x^2/2) factor); 1.3e-15 from the
// continued fraction of x >= 5.
TEST(MillsRatio, SweepAgainstLongDoubleErfc) {
  double worstFraction = 0.0;
  for (double x = -37.0; x <= 100.0; x += 0.0013) {
    double ratio = 0.0;
    ASSERT_EQ(ivlMillsRatio(x, &ratio), kIvlMillsOk) << "x = " << x;
    const long double expected = normalCdfLong(-x) / normalDensityLong(x);
    const double error = relativeError(ratio, expected);
    const double bound = 1e-14 + 3e-16 * x * x / 2.0;
    ASSERT_LE(error, bound) << "x = " << x;
    if (x >= 5.0) worstFraction = std::max(worstFraction, error);
  }
  EXPECT_LE(worstFraction, 2e-15);
}

TEST(MillsRatio, BadArguments) {
  double ratio = 0.0;
  EXPECT_EQ(ivlMillsRatio(kInf, &ratio), kIvlMillsOk);
  EXPECT_EQ(ratio, 0.0);
  EXPECT_EQ(ivlMillsRatio(kNaN, &ratio), kIvlMillsOk);
  EXPECT_TRUE(rtIsMissing(ratio));
  // Mills ratio at 0 is sqrt(pi / 2).
  ASSERT_EQ(ivlMillsRatio(0.0, &ratio), kIvlMillsOk);
  EXPECT_NEAR(ratio, 1.2533141373155003, 1e-15);
}

// Far in the lower tail the ratio e^(x^2/2) sqrt(2 pi) passes the largest double (x^2/2 +
// ln sqrt(2 pi) > 709.78 for x below -37.6527, by hand): the exponential raises the floating-
// overflow trap, which the guarded operation's handler turns into its trap status.
using MillsRatioTrapTest = HostTest;

TEST_F(MillsRatioTrapTest, OverflowRaisesTheFloatingOverflowTrap) {
  struct Case {
    double x;
    bool traps;
  };
  const Case cases[] = {
      {-37.6, false}, {-37.66, true}, {-38.0, true}, {-1e200, true}, {-kInf, true}};
  for (const Case& c : cases) {
    HostJumpBuffer jump;
    double ratio = 0.0;
    int32_t status = -1;
    const bool trapped =
        rtRunGuarded(rtAbortHandler, jump, [&] { status = ivlMillsRatio(c.x, &ratio); });
    EXPECT_EQ(trapped, c.traps) << "x = " << c.x;
    if (c.traps) {
      EXPECT_EQ(jump.trapCode, kTrapFloatOverflow) << "x = " << c.x;
      EXPECT_EQ(status, -1) << "x = " << c.x;  // the call never returned
    } else {
      EXPECT_EQ(status, kIvlMillsOk);
      EXPECT_TRUE(std::isfinite(ratio) && ratio > 1e307);
    }
  }
}

// phi(x) / Phi(x) by mpmath (npdf / ncdf at 50 digits), with its derivative -lambda (x + lambda).
TEST(InverseMillsRatio, AgreesWithMpmathTable) {
  struct Case {
    double x, lambda, derivative;
  };
  const Case cases[] = {
      {-10000.0, 10000.000099999998, 0},
      {-1000.0, 1000.000999998, 0},
      {-40.0, 40.024968847207264, -0.9993773316214086},
      {-20.0, 20.049753068527851, 0},
      {-12.0, 12.082214175254284, -0.9933292736641541},
      {-10.0, 10.098093233962512, 0},
      {-6.0, 6.1584826045445989, 0},
      {-5.0, 5.1865039671258421, -0.9673035653828878},
      {-4.99, 5.1768314736094702, -0.9671950528423415},
      {-1.0, 1.5251352761609812, -0.8009023344296512},
      {0.0, 0.79788456080286536, -0.6366197723675814},
      {1.0, 0.28759997093917836, -0.3703137142233946},
      {5.0, 1.4867199409049057e-6, -7.433601914860711e-06},
      {12.0, 2.1463837356630603e-32, -2.5756604827956722e-31},
      {40.0, 0.0, 0.0},  // 1.46e-348 underflows
  };
  for (const Case& c : cases) {
    double lambda = -1.0;
    ASSERT_EQ(ivlInverseMillsRatio(c.x, &lambda), kIvlMillsOk) << "x = " << c.x;
    // Above -5 the rounding of x^2 in e^(-x^2/2) counts, a relative 2^-53 x^2 / 2 of phi.
    const double bound = c.x <= -5.0 ? 1e-15 : 1e-15 + 1.2e-16 * c.x * c.x;
    EXPECT_LE(relativeError(lambda, c.lambda), bound) << "x = " << c.x;
    // The derivative -lambda (x + lambda) cancels for x far below 0 (the rows marked 0 skip it).
    if (c.derivative != 0.0) {
      EXPECT_LE(relativeError(-lambda * (c.x + lambda), c.derivative), 1e-10) << "x = " << c.x;
    }
  }
  double lambda = 0.0;
  EXPECT_EQ(ivlInverseMillsRatio(-kInf, &lambda), kIvlMillsOk);
  EXPECT_EQ(lambda, kInf);
  EXPECT_EQ(ivlInverseMillsRatio(kInf, &lambda), kIvlMillsOk);
  EXPECT_EQ(lambda, 0.0);
  EXPECT_EQ(ivlInverseMillsRatio(kNaN, &lambda), kIvlMillsOk);
  EXPECT_TRUE(rtIsMissing(lambda));
}

// The combined routine of a likelihood pass gives ivlNormalLogTail's ln Phi and
// ivlInverseMillsRatio's phi / Phi bit for bit: across both erf ranges (|x| / sqrt 2 about
// 0.46875), the switch at |x| = 5, the far tails and the special arguments.
TEST(NormalLogCdfInverseMills, EqualsTheLogTailAndTheInverseMillsRatio) {
  std::vector<double> xs = {-kInf,
                            kInf,
                            kNaN,
                            0.0,
                            -0.0,
                            5.0,
                            -5.0,
                            std::nextafter(5.0, 0.0),
                            std::nextafter(-5.0, 0.0),
                            0.6629126073623883,
                            -0.6629126073623883,
                            -38.0,
                            -1e4,
                            40.0};
  for (double x = -45.0; x <= 45.0; x += 0.0137) xs.push_back(x);
  for (double x : xs) {
    double lower = 0.0, upper = 0.0, logDensity = 0.0, lambda = 0.0;
    const int32_t status = ivlNormalLogTail(x, &lower, &upper, &logDensity);
    ivlInverseMillsRatio(x, &lambda);
    double logCdf = 0.0, ratio = -1.0, alone = 0.0;
    EXPECT_EQ(ivlNormalLogCdfInverseMills(x, &logCdf, &ratio), status) << "x = " << x;
    EXPECT_EQ(ivlNormalLogCdfInverseMills(x, &alone, nullptr), status) << "x = " << x;
    if (std::isnan(x)) {
      EXPECT_TRUE(rtIsMissing(logCdf) && rtIsMissing(ratio) && rtIsMissing(alone));
      continue;
    }
    EXPECT_EQ(std::memcmp(&logCdf, &lower, sizeof lower), 0) << "x = " << x;
    EXPECT_EQ(std::memcmp(&alone, &lower, sizeof lower), 0) << "x = " << x;
    EXPECT_EQ(std::memcmp(&ratio, &lambda, sizeof lambda), 0) << "x = " << x;
  }
}

// The batch gives the scalar routine's bits, value by value, in every lane and for every batch
// width: on a grid of step 2^-12 over [-6, 6] (both erf ranges, the switch at |x| = 5), a finer one
// over [36, 39] (ln Phi and phi / Phi subnormal, then 0), the neighbours of every range boundary
// (|x| / sqrt 2 = 0.46875 and 4.2e-16, |x| = 5, 20, 10^4), decades from 1e-310 to 1e300 and the
// special arguments. The widths cycle through 1 to 8, so every value is seen in several lanes.
TEST(NormalLogCdfInverseMills, BatchEqualsTheScalarFormBitForBit) {
  std::vector<double> xs = {kInf, -kInf, kNaN, rtMissingFromChar('A'), 0.0, -0.0, DBL_MAX,
                            -DBL_MAX, DBL_MIN, -DBL_MIN, 5e-324, -5e-324};
  for (double x = -6.0; x <= 6.0; x += 0x1p-12) xs.push_back(x);
  for (double x = 36.0; x <= 39.0; x += 0x1p-10) xs.push_back(x);
  const double boundaries[] = {0.46875 / 0.7071067811865476, 4.2e-16 / 0.7071067811865476, 5.0,
                               20.0, 1e4};
  for (double b : boundaries) {
    double below = b, above = b;
    for (int k = 0; k < 4; ++k) {
      for (double v : {below, above}) {
        xs.push_back(v);
        xs.push_back(-v);
      }
      below = std::nextafter(below, 0.0);
      above = std::nextafter(above, kInf);
    }
  }
  for (double d = 1e-310; d < 1e300; d *= 3.7) {
    xs.push_back(d);
    xs.push_back(-d);
  }
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  int32_t width = 1;
  for (size_t start = 0; start < xs.size(); start += static_cast<size_t>(width)) {
    width = 1 + static_cast<int32_t>(start % kIvlNormalBatch);
    const auto count = static_cast<int32_t>(std::min(xs.size() - start, size_t(width)));
    const double* x = xs.data() + start;
    double logCdf[kIvlNormalBatch] = {}, ratio[kIvlNormalBatch] = {}, alone[kIvlNormalBatch] = {};
    int32_t status = ivlNormalLogCdfInverseMillsBatch(x, count, logCdf, ratio);
    const int32_t statusAlone = ivlNormalLogCdfInverseMillsBatch(x, count, alone, nullptr);
    int32_t expectedStatus = kIvlMillsOk;
    for (int32_t i = 0; i < count; ++i) {
      double one = 0.0, oneRatio = 0.0;
      const int32_t own = ivlNormalLogCdfInverseMills(x[i], &one, &oneRatio);
      if (expectedStatus == kIvlMillsOk) expectedStatus = own;
      ASSERT_EQ(bits(logCdf[i]), bits(one)) << "x = " << x[i] << " lane " << i;
      ASSERT_EQ(bits(alone[i]), bits(one)) << "x = " << x[i] << " lane " << i;
      ASSERT_EQ(bits(ratio[i]), bits(oneRatio)) << "x = " << x[i] << " lane " << i;
    }
    EXPECT_EQ(status, expectedStatus);
    EXPECT_EQ(statusAlone, expectedStatus);
  }
}

// The grouped form gives the scalar routine's bits at every position, whatever the order and mix
// of the values' kinds: values of both erf ranges and both signs, far tails, infinities, NaN and
// a missing value, shuffled with a fixed seed, in counts from 0 to the largest (counts that 8
// does not divide, a kind alone, every kind in one call), the caller's contents where the scalar
// form would leave them (a marker in both); and the bytes it is asked to prefetch change nothing.
TEST(NormalLogCdfInverseMills, GroupedEqualsTheScalarFormBitForBit) {
  std::vector<double> pool = {kInf, -kInf, kNaN, rtMissingFromChar('B'), 0.0, -0.0, 5.0, -5.0,
                              38.5, -38.5, 1e4, -1e4, 1e300, -1e300, 5e-324};
  for (double x = -6.0; x <= 6.0; x += 0.0137) pool.push_back(x);
  const double limit = 0.46875 / 0.7071067811865476;
  for (double v : {limit, std::nextafter(limit, 0.0), std::nextafter(limit, kInf)}) {
    pool.push_back(v);
    pool.push_back(-v);
  }
  std::mt19937_64 rng(20261230);
  std::shuffle(pool.begin(), pool.end(), rng);
  const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
  const std::vector<double> ahead(512, 1.0);
  std::vector<int32_t> counts = {0, 1, 7, 8, 9, 63, 128, 131, kIvlNormalGroup};
  for (int32_t count : counts)
    for (size_t start : {size_t(0), size_t(301), pool.size() - size_t(count)}) {
      SCOPED_TRACE(::testing::Message() << "count " << count << " from " << start);
      ASSERT_LE(start + size_t(count), pool.size());
      const double* x = pool.data() + start;
      // The caller's contents before the call: a marker where no value is written.
      std::vector<double> logCdf(size_t(count), -7.0), ratio(size_t(count), -7.0),
          alone(size_t(count), -7.0);
      const int32_t status = ivlNormalLogCdfInverseMillsGrouped(x, count, logCdf.data(),
                                                                ratio.data(), ahead.data(), 4096);
      const int32_t statusAlone =
          ivlNormalLogCdfInverseMillsGrouped(x, count, alone.data(), nullptr);
      int32_t failures = 0;
      for (int32_t i = 0; i < count; ++i) {
        double one = -7.0, oneRatio = 0.0;
        const int32_t own = ivlNormalLogCdfInverseMills(x[i], &one, &oneRatio);
        failures += own != kIvlMillsOk;
        ASSERT_EQ(bits(logCdf[size_t(i)]), bits(one)) << "x = " << x[i];
        ASSERT_EQ(bits(alone[size_t(i)]), bits(one)) << "x = " << x[i];
        ASSERT_EQ(bits(ratio[size_t(i)]), bits(oneRatio)) << "x = " << x[i];
      }
      EXPECT_EQ(status == kIvlMillsOk, failures == 0);
      EXPECT_EQ(statusAlone == kIvlMillsOk, failures == 0);
    }
}

// ln Phi(x) and phi(x) / Phi(x) of the grouped form (every value in one call, so each range's run
// and the far tails at once) and of the batch against mpmath at 50 digits
// (tests/interval/normal_log_cdf_reference.py) over [-5, 5]: a grid of step 1/8, the ends' inner
// neighbours, both sides of erf's first range and of its small-argument cut. Relative errors
// measured (rounded up in the bounds): ln Phi 4.0e-16 for x <= 0; for x > 0 ln(1 - t) is -t to
// first order and has the tail's own error, 3.2e-15 at most, from erfc's e^(-y^2); the ratio
// 5.9e-16 for |x| < 2 and 2.4e-15 beyond (the C library's density in its place gave 6.9e-16 and
// 2.9e-15): the error of e^(-x^2/2) and e^(-y^2) grows with their arguments, from the rounding
// of x^2 and of rtExp's reduction by one constant for ln 2.
TEST(NormalLogCdfInverseMills, BatchAgreesWithMpmath) {
  struct Row {
    double x;
    long double logCdf, ratio;
  };
  const std::vector<Row> rows = {
    {-4.999999999999999, -15.06499839398872112954L, 5.186503967125841256478L},
    {-4.999, -15.05981237367157634757L, 5.185536668974189256523L},
    {-4.875, -14.42423888065603454556L, 5.065677285166178292791L},
    {-4.75, -13.79857159314746659367L, 4.945030139214692738582L},
    {-4.625, -13.18797340276732623448L, 4.824573656610715861188L},
    {-4.5, -12.59241973571307866561L, 4.70431984482773240397L},
    {-4.375, -12.01188445797585425272L, 4.584281674178175075987L},
    {-4.25, -11.44633974936584705766L, 4.464473169266200651086L},
    {-4.125, -10.89575596550850921331L, 4.344909510175552948529L},
    {-4.0, -10.36010148652729082786L, 4.225607144489471072751L},
    {-3.875, -9.839342550984176948562L, 4.1065839113592974531L},
    {-3.75, -9.333443073489201592716L, 3.987859178967866326818L},
    {-3.625, -8.842364444213287591984L, 3.869453996872340977432L},
    {-3.5, -8.366065308344092934972L, 3.751391264857699731315L},
    {-3.375, -7.904501323311168089339L, 3.633695920084423758298L},
    {-3.25, -7.457624891374112035693L, 3.516395144468749855963L},
    {-3.125, -7.025384864915545412282L, 3.399518594386074152404L},
    {-3.0, -6.607726221510349543276L, 3.283098654930436506928L},
    {-2.875, -6.204589705555591243293L, 3.167170721085215865614L},
    {-2.75, -5.815911432945221842967L, 3.05177350824806653224L},
    {-2.625, -5.441622454965433224438L, 2.936949394587521314304L},
    {-2.5, -5.08164827727869049838L, 2.822744797663907250474L},
    {-2.375, -4.735908329568858850201L, 2.709210587589390794855L},
    {-2.25, -4.404315381153271561237L, 2.596402538686962146988L},
    {-2.125, -4.086774897653097483849L, 2.484381821079216222691L},
    {-2.0, -3.783184333682031948836L, 2.373215532822840867299L},
    {-1.875, -3.493432356506333858344L, 2.262977272013672924729L},
    {-1.75, -3.217397995800273840214L, 2.153747746609224679115L},
    {-1.625, -2.954949715039109585632L, 2.045615417417178916419L},
    {-1.5, -2.705944400823889806957L, 1.938677166622543189452L},
    {-1.375, -2.470226267626839608251L, 1.83303898019437624331L},
    {-1.25, -2.247625677214318184705L, 1.728816627331053967107L},
    {-1.125, -2.037957874502530555637L, 1.62613631357357590417L},
    {-1.0, -1.841021645009263505771L, 1.525135276160981209089L},
    {-0.875, -1.656597903582206714223L, 1.425962280496495947475L},
    {-0.75, -1.484448229919656291992L, 1.328777965221207040681L},
    {-0.6629126073623883, -1.371629366174341439333L, 1.262336375835674113981L},
    {-0.6629126073623882, -1.371629366174341299185L, 1.262336375835674029973L},
    {-0.6629126073623881, -1.371629366174341159038L, 1.262336375835673945965L},
    {-0.625, -1.324313373752838787825L, 1.233754970520559824357L},
    {-0.5, -1.17591176159361860888L, 1.141077770368064480884L},
    {-0.375, -1.038938047749433648729L, 1.050942115299176719714L},
    {-0.25, -0.9130617648111350551662L, 0.9635539794164039068679L},
    {-0.125, -0.7979261427530240902411L, 0.8791278957566339919024L},
    {-1e-10, -0.6931471806397337655007L, 0.7978845608665273331177L},
    {-5.939696961967e-16, -0.6931471805599457833365L, 0.7978845608028657340127L},
    {-5.939696961966999e-16, -0.6931471805599457833365L, 0.7978845608028657340127L},
    {-5.939696961966998e-16, -0.6931471805599457833365L, 0.7978845608028657340127L},
    {0.0, -0.6931471805599453094172L, 0.7978845608028653558799L},
    {5.939696961966998e-16, -0.693147180559944835498L, 0.797884560802864977747L},
    {5.939696961966999e-16, -0.693147180559944835498L, 0.797884560802864977747L},
    {5.939696961967e-16, -0.693147180559944835498L, 0.797884560802864977747L},
    {1e-10, -0.6931471804801568533401L, 0.7978845607392033786442L},
    {0.125, -0.5983130689124249938576L, 0.7200475955025253829634L},
    {0.25, -0.5129840754094304321282L, 0.6458393710168172658357L},
    {0.375, -0.4366930130175384576459L, 0.5754758471361729044712L},
    {0.5, -0.3689464152886563930656L, 0.5091604338370334858272L},
    {0.625, -0.3092265353694572377022L, 0.447076974007162211221L},
    {0.6629126073623881, -0.2926185882086375686958L, 0.4291080583542337737495L},
    {0.6629126073623882, -0.2926185882086375210552L, 0.429108058354233721725L},
    {0.6629126073623883, -0.2926185882086374734146L, 0.4291080583542336697005L},
    {0.75, -0.2569942668383652366906L, 0.3893820567359270242824L},
    {0.875, -0.2116930503045778272399L, 0.3361969994645402933396L},
    {1.0, -0.1727537790234498895265L, 0.2875999709391783612287L},
    {1.125, -0.1396006500907887488812L, 0.2436188456328596908871L},
    {1.25, -0.111657828472925170657L, 0.2042254588986767551986L},
    {1.375, -0.08835670592218924114579L, 0.1693319435846879632148L},
    {1.5, -0.06914345561223398299302L, 0.1387897504588507562023L},
    {1.625, -0.05348651818257624149499L, 0.1123917755995583140582L},
    {1.75, -0.04088361815209493090258L, 0.08987774553340023009973L},
    {1.875, -0.03086791136932223732168L, 0.0709426750418596429151L},
    {2.0, -0.02301290932896348846534L, 0.0552478626789899591023L},
    {2.125, -0.01693591282879989012497L, 0.04243358546068635387521L},
    {2.25, -0.01229980609144940890628L, 0.03213245414267401210135L},
    {2.375, -0.008813197481152333335768L, 0.02398233321545047198447L},
    {2.5, -0.006229025485860002380986L, 0.01763782548691673478796L},
    {2.625, -0.00434186061264968291227L, 0.0127795483300741012447L},
    {2.75, -0.002984211568374191999253L, 0.009120740147759833587769L},
    {2.875, -0.002022180719885819346793L, 0.006411071556726024877311L},
    {3.0, -0.001350809964748193798841L, 0.004437839042125663793302L},
    {3.125, -0.0008894207164743915467749L, 0.003024947289867918163588L},
    {3.25, -0.0005771915854099501502545L, 0.002030219544818679347877L},
    {3.375, -0.0003691465804909002967348L, 0.001341614034324399814023L},
    {3.5, -0.0002326561413768045521813L, 0.0008728857536547359970183L},
    {3.625, -0.0001444911642267499494237L, 0.0005591423075186260196162L},
    {3.75, -0.0000884211942393844251443L, 0.0003526268606771553464843L},
    {3.875, -0.000053313770904924594399L, 0.0002189433101469383131627L},
    {4.0, -0.00003167174337748926386027L, 0.0001338344644685751421128L},
    {4.125, -0.00001853690965365015216585L, 0.00008054194154045009546102L},
    {4.25, -0.00001068858289763307984179L, 0.00004771914658853321485093L},
    {4.375, -0.000006071642343713668932722L, 0.00002783420322802874972061L},
    {4.5, -0.000003397678896834466144531L, 0.00001598379541461758586416L},
    {4.625, -0.000001872993759608426142721L, 0.00000903640481416534803243L},
    {4.75, -0.000001017083759798215038635L, 0.000005029512404025229772229L},
    {4.875, -5.44042423565968803096e-7L, 0.000002755944096900069775079L},
    {4.999, -2.881420556593317928732e-7L, 0.000001494171410761867387558L},
    {4.999999999999999, -2.866516129637649138572e-7L, 0.000001486719940904912314807L},
  };
  std::vector<double> x;
  for (const Row& r : rows) x.push_back(r.x);
  ASSERT_LE(x.size(), size_t(kIvlNormalGroup));
  const auto count = static_cast<int32_t>(x.size());
  std::vector<double> logCdf(x.size()), ratio(x.size());
  ASSERT_EQ(ivlNormalLogCdfInverseMillsGrouped(x.data(), count, logCdf.data(), ratio.data()),
            kIvlMillsOk);
  const auto relative = [](double v, long double exact) {
    return static_cast<double>(std::fabs((static_cast<long double>(v) - exact) / exact));
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    EXPECT_LE(relative(logCdf[i], r.logCdf), r.x <= 0 ? 5e-16 : 3.5e-15) << "x = " << r.x;
    EXPECT_LE(relative(ratio[i], r.ratio), std::fabs(r.x) < 2 ? 7e-16 : 2.5e-15) << "x = " << r.x;
    double one = 0, oneRatio = 0;
    ASSERT_EQ(ivlNormalLogCdfInverseMillsBatch(&r.x, 1, &one, &oneRatio), kIvlMillsOk);
    EXPECT_EQ(one, logCdf[i]) << "x = " << r.x;
    EXPECT_EQ(oneRatio, ratio[i]) << "x = " << r.x;
  }
}

// Measured against long double: 4.2e-15 on (-5, 8] (phi / Phi, the e^(-x^2/2) of both), 1.0e-15
// from the continued fraction below.
TEST(InverseMillsRatio, SweepAgainstLongDoubleErfc) {
  for (double x = -60.0; x <= 8.0; x += 0.0017) {
    double lambda = 0.0;
    ASSERT_EQ(ivlInverseMillsRatio(x, &lambda), kIvlMillsOk) << "x = " << x;
    const long double expected =
        x <= -5.0 ? normalDensityLong(-x) / normalCdfLong(x) : normalDensityLong(x) / normalCdfLong(x);
    // Past -37.6 the long-double Phi is still normal (to -106), so the reference holds there.
    ASSERT_LE(relativeError(lambda, expected), x <= -5.0 ? 2e-15 : 6e-15) << "x = " << x;
  }
}

TEST(NormalDensity, ValuesAndTails) {
  EXPECT_EQ(ivlNormalDensity(0.0), kIvlInvSqrtTwoPi);
  EXPECT_LE(relativeError(ivlNormalDensity(-3.0), 0.0044318484119380075), 4e-16);  // mpmath npdf
  EXPECT_LE(relativeError(ivlNormalDensity(30.0), 1.4736461348785475e-196), 1e-14);
  EXPECT_EQ(ivlNormalDensity(40.0), 0.0);
  EXPECT_EQ(ivlNormalDensity(-kInf), 0.0);
}

// The forms the procedures and the compiler used to carry of their own, and the shared
// functions that replace them, against mpmath at 50 digits (python3 with mpmath 1.3):
//   -log Phi(c): -log(ncdf(c)) for c < 0, else -log1p(-ncdf(-c));
//   lambda(x) = npdf(x) / ncdf(x);   log1p(x).
// The shared form is at least as accurate at every row: its error is at most the old form's,
// or both are at the rounding of the result (4.5e-16, two units in the last place).
namespace replaced {

// -log Phi(c) of the censored normal terms: the continued fraction Phi(-d) = phi(d) R cut after
// four terms from c = -10 down.
double negLogCdfFourTerms(double c) {
  if (c > 0) return -std::log1p(-ivlNormalCdf(-c));
  if (c > -10) return -std::log(ivlNormalCdf(c));
  const double d = -c;
  const double r = 1 / (d + 1 / (d + 2 / (d + 3 / d)));
  return 0.9189385332046728 - std::log(r) + 0.5 * d * d;
}

// phi(z) / Phi(-z) of the censored normal derivatives: phi / Phi below 6, then a rational form.
double inverseMillsRational(double x) {
  const double z = -x;
  if (z < 6) return 0.3989422804014327 * std::exp(-0.5 * z * z) / ivlNormalCdf(-z);
  const double z2 = z * z;
  return z / (1 - 1 / (z2 + 3) - 6 / (z2 * ((z2 + 13) * z2 + 25) + 145));
}

// log(1 + a) of the logistic terms: a rational form in t = a / (2 + a) up to |a| = 0.375.
double logOnePlusRational(double a) {
  if (std::fabs(a) > 0.375) return std::log(1 + a);
  const double t = a / (2 + a);
  const double u = t * t;
  const double num = ((-0.0178874546012214 * u + 0.405303492862024) * u - 1.29418923021993) * u + 1;
  const double den = ((-0.0845104217945565 * u + 0.747811014037616) * u - 1.62752256355323) * u + 1;
  return 2 * t * num / den;
}

// log(1 + x) as the shared function had it: ln(1 + x) itself above |x| = 1/32.
double logOnePlusBefore(double x) {
  if (std::fabs(x) > 0.03125) return std::log(1.0 + x);
  const double z = x / (0.5 * x + 1.0);
  const double z2 = z * z;
  return z + z * z2 * (0.08333333333333427 - 0.0023812878804825234 * z2) /
                 (1.0 - 0.178575454351365 * z2);
}

bool atLeastAsAccurate(double shared, double old, double expected) {
  const double sharedError = relativeError(shared, expected);
  return sharedError <= std::max(relativeError(old, expected), 4.5e-16);
}

}  // namespace replaced

TEST(ReplacedForms, SharedNormalFunctionsAreAtLeastAsAccurate) {
  struct Case {
    double x, expected;
  };
  const Case negLogCdf[] = {
      {-300, 45006.622732118663},    {-40, 804.60844201375379},    {-20, 203.91715537109726},
      {-10.5, 58.404187061073243},   {-10.0, 53.231285150512471},  {-9.0, 43.628149113332115},
      {-6.0, 20.736768949974706},    {-5.0, 15.064998393988726},   {-3.0, 6.6077262215103495},
      {0.5, 0.36894641528865639},    {3.0, 0.0013508099647481938}, {6.0, 9.8658764552437573e-10},
      {9.0, 1.1285884059538406e-19}, {12.0, 1.776482112077679e-33}, {30.0, 4.9067139271481871e-198},
  };
  for (const Case& c : negLogCdf) {
    double lower = 0.0, upper = 0.0, logDensity = 0.0;
    ASSERT_EQ(ivlNormalLogTail(c.x, &lower, &upper, &logDensity), kIvlMillsOk);
    EXPECT_TRUE(replaced::atLeastAsAccurate(-lower, replaced::negLogCdfFourTerms(c.x), c.expected))
        << "-log Phi at " << c.x;
  }
  const Case inverseMills[] = {
      {-10000.0, 10000.000099999998}, {-1000.0, 1000.000999998},     {-40.0, 40.024968847207264},
      {-20.0, 20.049753068527851},    {-10.0, 10.098093233962512},   {-7.0, 7.1375456132265033},
      {-6.0, 6.1584826045445989},     {-5.5, 5.6714103138973056},    {-5.0, 5.1865039671258421},
      {-4.99, 5.1768314736094702},    {-1.0, 1.5251352761609812},    {0.0, 0.79788456080286536},
      {1.0, 0.28759997093917836},     {5.0, 1.4867199409049057e-6},  {12.0, 2.1463837356630603e-32},
  };
  for (const Case& c : inverseMills) {
    double lambda = 0.0;
    ASSERT_EQ(ivlInverseMillsRatio(c.x, &lambda), kIvlMillsOk);
    EXPECT_TRUE(replaced::atLeastAsAccurate(lambda, replaced::inverseMillsRational(c.x), c.expected))
        << "lambda at " << c.x;
  }
  const Case log1p[] = {
      {-0.375, -0.47000362924573555}, {-0.3, -0.35667494393873236},   {-0.1, -0.10536051565782631},
      {-0.04, -0.04082199452025513},  {-0.03, -0.030459207484708545}, {-1e-3, -0.0010005003335835335},
      {-1e-8, -1.0000000050000001e-8}, {1e-10, 9.9999999995000004e-11}, {1e-4, 9.999500033330834e-5},
      {0.02, 0.019802627296179713},   {0.0333, 0.032757564238172192}, {0.1, 0.095310179804324865},
      {0.3, 0.26236426446749104},     {0.375, 0.31845373111853462},   {0.5, 0.40546510810816438},
      {1.0, 0.69314718055994531},     {5.0, 1.791759469228055},
  };
  for (const Case& c : log1p) {
    EXPECT_TRUE(replaced::atLeastAsAccurate(ivlLog1p(c.x), replaced::logOnePlusRational(c.x), c.expected))
        << "log1p at " << c.x;
    EXPECT_TRUE(replaced::atLeastAsAccurate(ivlLog1p(c.x), replaced::logOnePlusBefore(c.x), c.expected))
        << "log1p at " << c.x;
  }
}

// ---- Normal quantile ----

// z with ln Phi(z) = ln p, solved by mpmath.findroot at 40 digits for the double p.
TEST(NormalQuantile, AgreesWithMpmathTable) {
  struct Case {
    double p, expected;
  };
  const Case cases[] = {
      {1e-300, -37.0470962993612},       {1e-200, -30.20559417957964},
      {1e-100, -21.273453560965326},     {1e-50, -14.933337534788489},
      {1e-20, -9.262340089798407},       {9e-17, -8.234705421321816},
      {2e-16, -8.138562060199721},       {1e-12, -7.034483825301132},
      {1e-6, -4.753424308822899},        {0.001, -3.0902323061678136},
      {0.01, -2.326347874040841},        {0.0100001, -2.3263441220136003},
      {0.05, -1.6448536269514726},       {0.25, -0.6744897501960817},
      {0.4999, -0.00025066283008800747}, {0.6, 0.2533471031357997},
      {0.9, 1.2815515655446006},         {0.99, 2.3263478740408408},
      {0.999999, 4.753424308817087},     {0.9999999999, 6.361340889697422},
  };
  for (const Case& c : cases) {
    const double z = esmNormalQuantile(c.p);
    if (c.p < 1e-16) {
      // The Newton iteration stops once ln Phi(z) is within |ln p| 1e-12 of ln p, which moves
      // z by up to |ln p| 1e-12 Phi/phi ~ 1e-12 |ln p| / |z| (measured 7.5e-14 relative).
      EXPECT_LE(std::fabs(z - c.expected), 1e-12 * std::fabs(std::log(c.p)) / std::fabs(z))
          << "p = " << c.p;
    } else {
      // The rational forms: 1.3e-15 relative measured, absolute near z = 0 (where d has
      // cancelled against sqrt(2 ln 2)).
      EXPECT_LE(std::fabs(z - c.expected) / std::max(1.0, std::fabs(c.expected)), 2e-15)
          << "p = " << c.p;
    }
  }
  EXPECT_EQ(esmNormalQuantile(0.5), 0.0);
}

// Over the rational range the error in z, (Phi(z) - p) / phi(z) by long double, is at most
// 1.3e-15 relative (measured); below 1e-16 the Newton iteration meets ln Phi(z) = ln p to a
// relative 1e-12 by its stopping rule (measured 1.4e-13 against long double).
TEST(NormalQuantile, SweepsOfBothForms) {
  double worst = 0.0;
  for (double logP = -36.0; logP <= -0.001; logP += 0.0007) {
    const double q = std::exp(logP);
    for (const double p : {q, 1.0 - q}) {
      if (p <= 0.0 || p >= 1.0) continue;
      const double z = esmNormalQuantile(p);
      const long double zError = (normalCdfLong(z) - p) / normalDensityLong(z);
      worst = std::max(worst, static_cast<double>(fabsl(zError) / fmaxl(1.0L, fabsl(z))));
    }
  }
  EXPECT_LE(worst, 2e-15);

  for (double logP = -745.0; logP <= -36.85; logP += 0.013) {
    const double p = std::exp(logP);
    if (p == 0.0) continue;
    const double z = esmNormalQuantile(p);
    const long double logPhi = logl(normalCdfLong(z));
    ASSERT_LE(relativeError(static_cast<double>(logPhi), logl(p)), 1e-12) << "p = " << p;
  }
}

TEST(NormalQuantile, EndValuesAndBadArguments) {
  EXPECT_EQ(esmNormalQuantile(0.0), -37.64030867301702);
  EXPECT_EQ(esmNormalQuantile(1.0), 7.941345326170997);
  // The end value at 0 marks where the distribution function becomes exactly 0.
  EXPECT_EQ(ivlNormalCdf(esmNormalQuantile(0.0)), 0.0);
  // The smallest subnormal probability still goes through the Newton iteration.
  const double z = esmNormalQuantile(std::numeric_limits<double>::denorm_min());
  EXPECT_NEAR(z, -38.467405617144346, 1e-12);  // mpmath: ln Phi(z) = ln(4.94e-324)
  for (const double bad : {-0.1, 1.5, kNaN, -kInf, kInf, kRtMissing}) {
    EXPECT_TRUE(rtIsMissing(esmNormalQuantile(bad))) << bad;
  }
}

// ---- Logarithms of gamma and beta ----

// Measured against log1pl: 2.2e-16 relative over the whole range (the C library's log1p; the
// ln(1 + x) this once took above |x| = 1/32 lost the low bits of 1 + x, 3.5e-15).
TEST(Log1p, SweepAgainstLongDouble) {
  double worstSeries = 0.0;
  double worstLog = 0.0;
  for (double x = -0.9; x <= 2.0; x += 1.3e-5) {
    if (x == 0.0) continue;
    const double error = relativeError(ivlLog1p(x), log1pl(x));
    if (std::fabs(x) <= 0.03125) {
      worstSeries = std::max(worstSeries, error);
    } else {
      worstLog = std::max(worstLog, error);
    }
  }
  EXPECT_LE(worstSeries, 4e-16);
  EXPECT_LE(worstLog, 4e-16);
  EXPECT_EQ(ivlLog1p(0.0), 0.0);
  EXPECT_EQ(ivlLog1p(1e-300), 1e-300);
}

// ln Gamma by mpmath.loggamma at 40 digits.
TEST(LogGamma, AgreesWithMpmathTable) {
  struct Case {
    double x, expected;
  };
  const Case cases[] = {
      {1e-300, 690.7755278982137}, {1e-10, 23.025850929882736},     {0.001, 6.907178885383853},
      {0.1, 2.252712651734206},    {0.5, 0.5723649429247001},       {0.9, 0.06637623973474295},
      {1.2, -0.08537409000331583}, {1.5, -0.12078223763524522},     {1.7, -0.09580769740706588},
      {2.5, 0.2846828704729192},   {3.3, 0.9870985778947344},       {7, 6.579251212010101},
      {10.5, 13.940625219403763},  {14.9, 24.924132002217277},      {15, 25.19122118273868},
      {20, 39.339884187199495},    {100, 359.1342053695754},        {1e4, 82099.71749644238},
      {1e10, 220258509288.81058},  {1e300, 6.897755278982137e+302},
  };
  for (const Case& c : cases) {
    EXPECT_LE(std::fabs(ivlLogGamma(c.x) - c.expected) / std::max(1.0, std::fabs(c.expected)),
              5e-16)
        << "x = " << c.x;
  }
}

// Measured against lgammal: 4.2e-16 (absolute below 1, relative above) over (1e-6, 200).
TEST(LogGamma, SweepAgainstLongDouble) {
  double worst = 0.0;
  for (double x = 1e-6; x <= 200.0; x *= 1.00013) {
    const long double expected = lgammal(x);
    worst = std::max(worst, static_cast<double>(fabsl(ivlLogGamma(x) - expected) /
                                                fmaxl(1.0L, fabsl(expected))));
  }
  EXPECT_LE(worst, 6e-16);
}

TEST(LogGamma, ExactValuesAndErrorValue) {
  EXPECT_EQ(ivlLogGamma(1.0), 0.0);
  EXPECT_EQ(ivlLogGamma(2.0), 0.0);
  // The half-integer rule: ln Gamma(0.5) = ln sqrt(pi), ln Gamma(3.5) = ln(15 sqrt(pi) / 8).
  EXPECT_NEAR(ivlLogGamma(0.5), 0.5723649429247001, 2e-16);
  EXPECT_NEAR(ivlLogGamma(3.5), 1.2009736023470743, 4e-16);
  for (const double bad : {0.0, -1.0, 2.225073858507202e-308, -kInf, kNaN, kRtMissing}) {
    EXPECT_EQ(ivlLogGamma(bad), -99.0) << bad;
  }
  EXPECT_EQ(ivlLogGamma(kInf), kInf);
}

// ln B(a, b) by mpmath at 40 digits (scipy.special.betaln is 1e-12 off for (0.01, 1e4) and
// 1.6e-13 for (1e5, 2.5): it has the cancellation the large-shape form avoids).
TEST(LogBeta, AgreesWithMpmathTableAndLongDouble) {
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {0.5, 0.5, 1.1447298858494002},  {1, 1, 0.0},
      {2, 3, -2.4849066497880004},     {0.1, 20, 1.9554043352967616},
      {7.5, 14, -13.765397770793005},  {15, 15, -20.874596601690644},
      {3, 100, -13.152116335553677},   {0.01, 1e4, 4.507376969330345},
      {200, 300, -337.98011306546465}, {1e5, 2.5, -28.497649541827652},
      {1e6, 1e6, -1386300.003362921},
  };
  for (const Case& c : cases) {
    EXPECT_LE(std::fabs(ivlLogBeta(c.a, c.b) - c.expected) / std::max(1.0, std::fabs(c.expected)),
              4e-15)
        << c.a << ", " << c.b;
    EXPECT_EQ(ivlLogBeta(c.a, c.b), ivlLogBeta(c.b, c.a));
  }
  // Sweep against lgammal sums. Measured: 9.7e-15 (the three-term sum cancels).
  double worst = 0.0;
  for (double a = 0.01; a <= 300.0; a *= 1.07) {
    for (double b = 0.01; b <= 300.0; b *= 1.09) {
      const long double expected =
          lgammal(a) + lgammal(b) - lgammal(static_cast<long double>(a) + b);
      worst = std::max(worst, static_cast<double>(fabsl(ivlLogBeta(a, b) - expected) /
                                                  fmaxl(1.0L, fabsl(expected))));
    }
  }
  EXPECT_LE(worst, 1.5e-14);
}

TEST(LogBeta, ErrorValue) {
  for (const double bad : {0.0, -2.0, kNaN, kInf, kRtMissing}) {
    EXPECT_EQ(ivlLogBeta(bad, 1.0), 99.0) << bad;
    EXPECT_EQ(ivlLogBeta(1.0, bad), 99.0) << bad;
  }
}

// ---- Incomplete beta and the tails on it ----

// I_x(a, b) and the density, by mpmath at 60 digits through x^a (1-x)^b / (a B(a, b))
// 2F1(a + b, 1; a + 1; x) on the side below the mean. scipy 1.10's betainc is up to 3e-7 off
// for shapes of 1e5 and more, so it serves only as a cross-check of the smaller cases.
TEST(IncompleteBeta, AgreesWithMpmathTable) {
  struct Case {
    double x, a, b, expected, density;
  };
  const Case cases[] = {
      {0.3, 2, 3, 0.34829999999999998, 1.764},
      {0.7, 2.5, 1.5, 0.58431214770197458, 1.6337206456367987},
      {0.1, 0.5, 0.5, 0.20483276469913346, 1.0610329539459689},
      {0.9, 10, 3, 0.88913002225500006, 2.5569752273999994},
      {0.2, 0.3, 7, 0.95713171213831602, 0.47739480214010661},
      {0.5, 30, 40, 0.88579988732335151, 3.2147217864215448},
      {1e-05, 0.2, 0.9, 0.096959732327064127, 1939.196262546248},
      {0.999, 0.05, 3, 0.99999999998204971, 5.386367176788977e-8},
      {0.5, 1, 1, 0.5, 1.0},
      {0.25, 1, 3, 0.578125, 1.6875},
      {0.02, 50, 2, 5.6294995342131259e-84, 1.4068119335998601e-80},
      {0.98, 2, 50, 1.0, 1.4068119335999199e-80},
      {0.6, 200, 150, 0.86019066048015257, 8.5169267057555873},
      {0.45, 1000, 1000, 3.6831988690075783e-6, 0.0015558229570488292},
      {0.52, 5000, 5000, 0.99996852908367969, 0.02663706212035429},
      {0.9, 1e4, 1e3, 0.00061529556729750105, 0.7422766983060166},
      {0.5, 1e5, 1e5, 0.5, 356.82437719980396},
      {0.50001, 1e6, 1e6, 0.51128228593708927, 1127.9277651470785},
      {0.4999, 1e7, 1e7, 0.18554668535934216, 2391.8683659872845},
      {1e-300, 0.5, 2, 1.5e-150, 7.4999999999999999e+149},
      {0.01, 0.001, 0.001, 0.49770851826329579, 0.050272578192673395},
      {0.7, 0.8, 0.6, 0.57526985490033728, 0.88960090326693517},
      {0.05, 3, 0.2, 1.1342361635514178e-5, 0.00068764620622464477},
  };
  for (const Case& c : cases) {
    double value = -5.0;
    double density = -5.0;
    ASSERT_EQ(ivlIncompleteBeta(c.x, c.a, c.b, &value, &density), kIvlBetaOk) << c.x;
    // The density is e^g with g = (a-1) ln x + (b-1) ln(1-x) - ln B(a, b): the rounding of those
    // terms, relative to their size M, is the absolute error of g and so the relative error of
    // the density and of the value on it. Measured: 2.7e-16 M for a = b = 5000 (3.7e-12), up to
    // 1.0e-15 M for shapes of 1e5..1e7, where ln B itself cancels terms p ln q larger than M.
    const double size = std::fabs((c.a - 1) * std::log(c.x)) +
                        std::fabs((c.b - 1) * std::log1p(-c.x)) +
                        std::fabs(std::lgamma(c.a) + std::lgamma(c.b) - std::lgamma(c.a + c.b));
    const double tolerance = 2e-15 + 1.3e-15 * size;
    EXPECT_LE(relativeError(value, c.expected), tolerance)
        << "x = " << c.x << " a = " << c.a << " b = " << c.b;
    EXPECT_LE(relativeError(density, c.density), tolerance)
        << "x = " << c.x << " a = " << c.a << " b = " << c.b;
  }
}

// I_x(a, b) = 1 - I_(1-x)(b, a) and I_x(a, b) rises with x, over a grid where both sides are
// evaluated by different orientations of the fraction.
TEST(IncompleteBeta, ReflectionAndMonotonicity) {
  for (const double a : {0.3, 1.0, 2.5, 17.0, 240.0}) {
    for (const double b : {0.6, 1.0, 4.0, 55.0}) {
      double previous = 0.0;
      for (double x = 0.01; x < 1.0; x += 0.01) {
        double value = 0.0;
        double reflected = 0.0;
        double density = 0.0;
        ASSERT_EQ(ivlIncompleteBeta(x, a, b, &value, &density), kIvlBetaOk);
        ASSERT_EQ(ivlIncompleteBeta(1.0 - x, b, a, &reflected, &density), kIvlBetaOk);
        EXPECT_NEAR(value + reflected, 1.0, 5e-14) << x << " " << a << " " << b;
        EXPECT_GE(value, previous);
        previous = value;
      }
    }
  }
}

// A subnormal x with a shape below 1 sits in the density's spike, which overflows a double;
// the value is still formed, I_x(a, b) ~ x^a / (a B(a, b)) (mpmath: 3.522063962235224e-7 for
// x = 4.94e-324, a = 0.02, b = 3).
TEST(IncompleteBeta, DensitySpikeAtASubnormalPoint) {
  double value = 0.0;
  double density = 0.0;
  ASSERT_EQ(ivlIncompleteBeta(5e-324, 0.02, 3.0, &value, &density), kIvlBetaOk);
  EXPECT_EQ(density, DBL_MAX);
  EXPECT_NEAR(value, 3.522063962235224e-7, 1e-12 * 3.522063962235224e-7);
}

TEST(IncompleteBeta, EndsAndBadArguments) {
  double value = 7.0;
  double density = 7.0;
  EXPECT_EQ(ivlIncompleteBeta(0.0, 2.0, 3.0, &value, &density), kIvlBetaOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(density, 0.0);
  EXPECT_EQ(ivlIncompleteBeta(1.0, 2.0, 3.0, &value, &density), kIvlBetaOk);
  EXPECT_EQ(value, 1.0);
  EXPECT_EQ(density, 0.0);

  struct Bad {
    double x, a, b;
  };
  for (const Bad& bad : {Bad{1.5, 2, 3}, Bad{-0.1, 2, 3}, Bad{0.5, 0, 3}, Bad{0.5, 2, -1},
                         Bad{kNaN, 2, 3}, Bad{0.5, kNaN, 3}, Bad{kRtMissing, 2, 3}}) {
    value = density = 7.0;
    EXPECT_EQ(ivlIncompleteBeta(bad.x, bad.a, bad.b, &value, &density), kIvlBetaBadArgument);
    EXPECT_EQ(value, -1.0);
    EXPECT_EQ(density, 0.0);
  }
  // A shape above 2147483647 (or infinite) writes nothing.
  value = density = 7.0;
  EXPECT_EQ(ivlIncompleteBeta(0.5, 3e9, 2.0, &value, &density), kIvlBetaShapeTooLarge);
  EXPECT_EQ(ivlIncompleteBeta(0.5, 2.0, kInf, &value, &density), kIvlBetaShapeTooLarge);
  EXPECT_EQ(value, 7.0);
  EXPECT_EQ(density, 7.0);

  // Far from the bulk the density underflows: the value is 0 or 1 by the side of the mean.
  ASSERT_EQ(ivlIncompleteBeta(0.001, 500.0, 2.0, &value, &density), kIvlBetaOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(density, 0.0);
  ASSERT_EQ(ivlIncompleteBeta(0.999, 2.0, 500.0, &value, &density), kIvlBetaOk);
  EXPECT_EQ(value, 1.0);
}

// P(|T| > sqrt(x)) = I_(n/(n+x))(n/2, 1/2), by mpmath at 60 digits (scipy's 2 stdtr(n, -t)
// agrees to 1e-15 relative except 3.7e-16 absolute at n = 1).
TEST(TwoSidedTProb, AgreesWithMpmathTable) {
  struct Case {
    double x;
    int32_t n;
    double expected;
  };
  const Case cases[] = {
      {0.0, 5, 1.0},
      {1.0, 1, 0.5},
      {4.0, 1, 0.29516723530086655},
      {4.0, 10, 0.073388034770740366},
      {9.0, 30, 0.0053899640656519466},
      {0.01, 3, 0.92665234880080583},
      {25.0, 2, 0.037749551350623726},
      {100.0, 50, 1.6077334688335437e-13},
      {3.84, 1000, 0.050320988122173584},
      {10000.0, 5, 1.8960014224623627e-9},
      {2.0, 100000, 0.15730232034916489},
  };
  for (const Case& c : cases) {
    // y = n / (x + n) is rounded to a double before the fraction: a few ulp of y become
    // 1e-14 relative where the density at y is large against the tail.
    // y = n / (x + n) is rounded to a double, and the fraction works with 1 - y = x / (x + n):
    // a half ulp of y is a relative 1.1e-16 (x + n) / x of 1 - y (2.8e-12 for x = 2, n = 1e5).
    const double bound = 2e-14 + 1.2e-16 * (c.x + c.n) / c.x;
    EXPECT_LE(relativeError(esmTwoSidedTProb(c.x, c.n), c.expected), bound)
        << "x = " << c.x << " n = " << c.n;
  }
  EXPECT_EQ(esmTwoSidedTProb(-1.0, 5), -2.0);
  EXPECT_EQ(esmTwoSidedTProb(3.0, 0), -2.0);
  EXPECT_EQ(esmTwoSidedTProb(3.0, -4), -2.0);
  EXPECT_EQ(esmTwoSidedTProb(kNaN, 4), -2.0);
  EXPECT_EQ(esmTwoSidedTProb(kInf, 4), 0.0);
}

// An estimate's two-sided p value by mpmath at 40 digits: erfc(|t| / sqrt 2) for the normal
// reference, betainc(df / 2, 1/2, 0, df / (df + t^2), regularized) for Student's t.
TEST(TwoSidedPValue, AgreesWithMpmathTableAndMissingRules) {
  struct Case {
    double t;
    IvlTestReference reference;
    int32_t df;
    double expected;
  };
  constexpr IvlTestReference kNormal = IvlTestReference::kNormal;
  constexpr IvlTestReference kStudentT = IvlTestReference::kStudentT;
  const Case cases[] = {
      {0.5, kNormal, 0, 0.61707507745197379},
      {-1.959963984540054, kNormal, 0, 0.050000000000000022},
      {2.0, kNormal, 0, 0.045500263896358414},
      {8.5, kNormal, 0, 1.8959069644406637e-17},           // 2 (1 - Phi(8.5)) would give 0 here
      {19.913686622, kNormal, 7, 3.0966661907885667e-88},  // the degrees play no part
      {40.0, kNormal, 0, 0.0},                             // 7.3e-350 underflows
      {2.0, kStudentT, 5, 0.10193947882985836},
      {2.0, kStudentT, 30, 0.054625044962983104},
      {-3.5, kStudentT, 12, 0.0043818694317481489},
  };
  for (const Case& c : cases) {
    EXPECT_LE(relativeError(ivlTwoSidedPValue(c.t, c.reference, c.df), c.expected), 1e-13)
        << "t = " << c.t << " df = " << c.df;
  }
  // Missing: a t value that is not finite, Student's t with no degree of freedom.
  for (const double t : {kRtMissing, kNaN, kInf, -kInf}) {
    EXPECT_TRUE(rtIsMissing(ivlTwoSidedPValue(t, kNormal, 0))) << t;
    EXPECT_TRUE(rtIsMissing(ivlTwoSidedPValue(t, kStudentT, 5))) << t;
  }
  EXPECT_TRUE(rtIsMissing(ivlTwoSidedPValue(2.0, kStudentT, 0)));
  EXPECT_EQ(ivlTwoSidedPValue(0.0, kNormal, 0), 1.0);
  EXPECT_EQ(ivlTwoSidedPValue(1e155, kNormal, 0), 0.0);  // t^2 overflows
}

// Upper F tail = I_(d2/(d2 + f d1))(d2/2, d1/2), by mpmath at 60 digits (scipy.special.fdtrc
// agrees to 4e-13 relative).
TEST(FTailProb, AgreesWithMpmathTable) {
  struct Case {
    double f, d1, d2, expected;
  };
  const Case cases[] = {
      {1.0, 1, 1, 0.5},
      {2.5, 3, 10, 0.11903956265827815},
      {0.5, 5, 7, 0.76858432972791572},
      {10.0, 2, 50, 0.00022222816901914355},
      {4.0, 1, 1000, 0.04577034649325164},
      {0.01, 10, 10, 0.99999998840218368},
      {100.0, 4, 4, 0.00029214763452622098},
      {1.3, 120, 80, 0.10462691030275745},
      {3.2, 2.5, 7.5, 0.092884863106553683},
      {50.0, 20, 3, 0.0039705069349061224},
  };
  for (const Case& c : cases) {
    EXPECT_LE(relativeError(ivlFTailProb(c.f, c.d1, c.d2), c.expected), 2e-14)
        << "f = " << c.f << " d1 = " << c.d1 << " d2 = " << c.d2;
  }
  EXPECT_EQ(ivlFTailProb(0.0, 3, 4), 1.0);
  EXPECT_EQ(ivlFTailProb(kInf, 3, 4), 0.0);
  for (const double bad : {-1.0, kNaN}) EXPECT_EQ(ivlFTailProb(bad, 3, 4), -1.0);
  EXPECT_EQ(ivlFTailProb(2.0, 0, 4), -1.0);
  EXPECT_EQ(ivlFTailProb(2.0, 3, -4), -1.0);
  EXPECT_EQ(ivlFTailProb(2.0, kNaN, 4), -1.0);
  // Degrees of freedom whose halves exceed the shape limit fail the incomplete beta.
  EXPECT_EQ(ivlFTailProb(2.0, 3, 5e9), -2.0);
}

// The reference values are printed by tests/host/residual_statistics_reference.py.
TEST(ChiSquareUpperTail, BothBranchesAndBadArguments) {
  // scipy.stats.chi2.sf on both branches (series and continued fraction).
  EXPECT_NEAR(ivlChiSquareUpperTail(3.2, 1), 0.0736382701203026, 1e-14);
  EXPECT_NEAR(ivlChiSquareUpperTail(30.5, 24), 0.168728232329198, 1e-13);
  EXPECT_NEAR(ivlChiSquareUpperTail(0.01, 7), 0.999999999243059, 1e-14);
  EXPECT_NEAR(ivlChiSquareUpperTail(250, 200), 0.0093791316688261, 1e-13);
  EXPECT_EQ(ivlChiSquareUpperTail(0, 3), 1.0);
  EXPECT_TRUE(rtIsMissing(ivlChiSquareUpperTail(1, 0)));
  // Far in the upper tail of a large df, where the prefactor's terms cancel (mpmath, 40 digits:
  // gammainc(50000, 112877.71960897946 / 2, inf, regularized=True)).
  const double far = ivlChiSquareUpperTail(112877.71960897946, 1e5);
  EXPECT_NEAR(far / 1.552627677763721513799e-168, 1.0, 1e-12);
}

}  // namespace
