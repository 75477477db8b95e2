// Tests of the overflow-trapping exponential and power and of the status-giving power:
// accuracy against long-double references (glibc expl/powl, 64-bit mantissa), the edge cases
// of each routine, and the traps raised through a host trap frame.
#include "runtime/trap_math.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "host/host_fixture.h"
#include "host/trap_handlers.h"
#include "runtime/missing.h"
#include "runtime/trap.h"
#include "support/accuracy.h"

namespace {

uint64_t bitsOf(double value) { return std::bit_cast<uint64_t>(value); }

// Error of `got` in units of the last place of the correctly rounded reference.
double ulpError(double got, long double reference) {
  const double rounded = static_cast<double>(reference);
  double ulp = std::nextafter(std::fabs(rounded), INFINITY) - std::fabs(rounded);
  if (std::fabs(rounded) < DBL_MIN) ulp = std::numeric_limits<double>::denorm_min();
  return static_cast<double>(fabsl(static_cast<long double>(got) - reference) / ulp);
}

// ---- rtExp ----

// Near 0 the rational approximation is good to about one ulp (1.68 ulp measured over 2e6
// points). Further out the reduction r = x - n·ln2 with one double constant for ln2 loses
// accuracy: the product n·ln2 is rounded (up to 2^-53·|x| absolute) and the constant is short
// of ln2 by 2.3e-17 per unit of n, so the relative error grows by about 1.44e-16 per unit of
// |x| (measured 1.38e-16; up to ~700 ulp near x = 700).
TEST(RtExp, AccuracyOverTheWholeRange) {
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> wide(-708.39, 709.78);
  std::uniform_real_distribution<double> nearZero(-1.0, 1.0);
  double worstNearZero = 0.0;
  for (int i = 0; i < 200000; ++i) {
    const double x = nearZero(random);
    worstNearZero = std::max(worstNearZero, ulpError(rtExp(x), expl(x)));

    const double y = wide(random);
    const double bound = 2.5e-16 + 1.5e-16 * std::fabs(y);
    ASSERT_LE(relativeError(rtExp(y), expl(y)), bound) << "x = " << y;
  }
  EXPECT_LE(worstNearZero, 2.0);
}

TEST(RtExp, EdgeCases) {
  // 709.78 is just under ln(largest double) = 709.782712893384: finite, e^709.78 =
  // 1.7928227943945156e308 (mpmath, 40 digits).
  const double nearTop = rtExp(709.78);
  EXPECT_TRUE(std::isfinite(nearTop));
  EXPECT_NEAR(nearTop / 1.7928227943945156e308, 1.0, 1.1e-13);
  // Below -708.3964185 (e^x under the smallest normal double) the result is 0.
  EXPECT_EQ(rtExp(-709.0), 0.0);
  EXPECT_EQ(rtExp(-1000.0), 0.0);
  EXPECT_EQ(rtExp(-std::numeric_limits<double>::infinity()), 0.0);
  // Just above that bound: e^-708.39 = 2.2394014988804678e-308 (mpmath), a normal double.
  EXPECT_NEAR(rtExp(-708.39) / 2.2394014988804678e-308, 1.0, 1.1e-13);
  // Arguments under 2.710505e-20 give exactly 1.
  EXPECT_EQ(rtExp(1e-21), 1.0);
  EXPECT_EQ(rtExp(-1e-21), 1.0);
  EXPECT_EQ(rtExp(0.0), 1.0);
  EXPECT_DOUBLE_EQ(rtExp(1.0), 2.718281828459045);
  // Integer multiples of ln2 land on powers of two within the approximation's error.
  EXPECT_NEAR(rtExp(10 * 0.6931471805599453) / 1024.0, 1.0, 1e-15);
}

TEST(RtExp, MissingAndNaNArgumentsComeBackUnchanged) {
  const double lettered = rtMissingWithCode(kRtMissingCodeLetterA - 3);  // .D
  EXPECT_EQ(bitsOf(rtExp(kRtMissing)), bitsOf(kRtMissing));
  EXPECT_EQ(bitsOf(rtExp(lettered)), bitsOf(lettered));
  EXPECT_TRUE(std::isnan(rtExp(std::numeric_limits<double>::quiet_NaN())));
}

// ---- rtPow ----

// The general path (positive base, non-integral exponent) is fdlibm's e_pow: under one ulp.
TEST(RtPow, GeneralPathAccuracy) {
  std::mt19937_64 random(77);
  std::uniform_real_distribution<double> logBase(-20.0, 20.0);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  std::uniform_real_distribution<double> logNearOne(-0.05, 0.05);
  std::uniform_real_distribution<double> largeExponent(-3e6, 3e6);
  double worst = 0.0;
  int checked = 0;
  for (int i = 0; i < 200000; ++i) {
    // Ordinary bases and exponents, and bases near 1 with large exponents.
    const double pairs[2][2] = {{std::exp(logBase(random)), exponent(random)},
                                {std::exp(logNearOne(random)), largeExponent(random)}};
    for (const auto& [a, b] : pairs) {
      if (b == std::trunc(b)) continue;
      const long double reference = powl(a, b);
      if (reference > DBL_MAX || reference < DBL_MIN) continue;
      worst = std::max(worst, ulpError(rtPow(a, b), reference));
      ++checked;
    }
  }
  EXPECT_GT(checked, 150000);  // some draws overflow or are whole
  EXPECT_LE(worst, 1.0);       // 0.84 measured
}

TEST(RtPow, SubnormalBaseOnGeneralPath) {
  const double a = 0x1.8p-1060;  // subnormal
  const long double reference = powl(static_cast<long double>(a), 0.75L);
  EXPECT_LE(ulpError(rtPow(a, 0.75), reference), 1.0);
}

TEST(RtPow, EdgeCases) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {0.0, -2.0, 0.0},  // zero base: 0 for every nonzero exponent, negative ones too
      {0.0, 0.0, 1.0},
      {0.0, 0.5, 0.0},
      {-2.0, 3.0, -8.0},  // whole exponents by repeated squaring, any sign of base
      {-2.0, -3.0, -0.125},
      {2.0, 10.0, 1024.0},
      {2.0, -2.0, 0.25},
      {7.0, 0.0, 1.0},
      {-3.0, 1.0, -3.0},
      {3.0, 0.5, std::sqrt(3.0)},  // exact case of the general path
      {1.0, 0.3, 1.0},
      {inf, 0.5, inf},
      {inf, -0.5, 0.0},
      {0.5, 3e9, 0.0},  // beyond 2^31 - 1: e^(b·ln a) underflows to 0
      {1.0, 3e9, 1.0},
      {1.0, inf, 1.0},
      {0.5, inf, 0.0},
      {-1.0, 2147483647.0, -1.0},  // the largest whole exponent done by repeated squaring
      {10.0, -400.5, 0.0},         // the general path underflows to 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtPow(c.a, c.b), c.expected) << c.a << " ^ " << c.b;
  }
  // The general path gives the ordinary missing value where it overflows: 10^400.5, 2^1024.5.
  EXPECT_EQ(bitsOf(rtPow(10.0, 400.5)), bitsOf(kRtMissing));
  EXPECT_EQ(bitsOf(rtPow(2.0, 1024.5)), bitsOf(kRtMissing));
  // 2^1023.5 = 1.2711610061536463e308 (mpmath) is still finite.
  EXPECT_NEAR(rtPow(2.0, 1023.5) / 1.2711610061536463e308, 1.0, 3e-16);
}

TEST(RtPow, MissingArgumentsComeBackUnchanged) {
  const double underscore = rtMissingWithCode(kRtMissingCodeUnderscore);
  EXPECT_EQ(bitsOf(rtPow(kRtMissing, 2.0)), bitsOf(kRtMissing));
  EXPECT_EQ(bitsOf(rtPow(2.0, underscore)), bitsOf(underscore));
  EXPECT_EQ(bitsOf(rtPow(0.0, kRtMissing)), bitsOf(kRtMissing));
}

// ---- rtPowInt ----

TEST(RtPowInt, ResultsAndStatuses) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double a, b;
    double expected;  // ignored when the status is not 0
    int32_t status;
  };
  const Case cases[] = {
      {-8.0, 1.0 / 3.0, 0, kRtPowNegativeBase},
      {-2.0, 0.5, 0, kRtPowNegativeBase},
      {0.0, -1.0, 0, kRtPowZeroBaseNotPositive},
      {0.0, 0.0, 0, kRtPowZeroBaseNotPositive},
      {0.0, 2.5, 0.0, kRtPowOk},
      {-1.0, 3.0, -1.0, kRtPowOk},
      {-1.0, 4.0, 1.0, kRtPowOk},
      {1.0, 1e300, 1.0, kRtPowOk},
      {5.0, 1.0, 5.0, kRtPowOk},
      {-5.0, 0.0, 1.0, kRtPowOk},
      {2.0, 10.0, 1024.0, kRtPowOk},
      {-2.0, 3.0, -8.0, kRtPowOk},
      {2.0, -3.0, 0.125, kRtPowOk},
      {2.0, 1023.0, 0x1p1023, kRtPowOk},
      {2.0, 1024.0, 0, kRtPowOverflow},  // b·ln a = 709.78 >= ln(largest double)
      {10.0, 308.5, 0, kRtPowOverflow},
      {-2.0, 2147483647.0, 0, kRtPowOverflow},
      {2.0, -1080.0, 0.0, kRtPowOk},  // b·ln a <= -708.3964185: 0
      {2.0, 0.5, std::sqrt(2.0), kRtPowOk},
      {2.0, 1e200, 0, kRtPowOverflow},  // |b| beyond sqrt(largest double)
      {0.5, -1e200, 0, kRtPowOverflow},
      {0.5, 1e200, 0.0, kRtPowOk},
      {2.0, -1e200, 0.0, kRtPowOk},
      {2.0, inf, 0, kRtPowOverflow},
      {0.5, inf, 0.0, kRtPowOk},
      {inf, 2.0, 0, kRtPowOverflow},
      {inf, -2.0, 0.0, kRtPowOk},
      {-0.5, 4e9, 0.0, kRtPowOk},  // a whole exponent beyond 2^31 - 1 with a negative base
  };
  for (const Case& c : cases) {
    int32_t status = -1;
    const double result = rtPowInt(c.a, c.b, &status);
    EXPECT_EQ(status, c.status) << c.a << " ^ " << c.b;
    if (c.status == kRtPowOk) {
      EXPECT_EQ(result, c.expected) << c.a << " ^ " << c.b;
    } else {
      EXPECT_EQ(bitsOf(result), bitsOf(kRtMissing)) << c.a << " ^ " << c.b;
    }
  }
}

TEST(RtPowInt, AgreesWithLongDoubleOnBothPaths) {
  // 1.1^50 = 117.39085287969579 (mpmath): repeated squaring, since |50·ln 1.1| < 72.09.
  int32_t status = -1;
  EXPECT_NEAR(rtPowInt(1.1, 50.0, &status), 117.39085287969579, 117.4 * 1e-14);
  EXPECT_EQ(status, kRtPowOk);
  // b·ln a = 150·ln 2 > 72.09: through rtPow; -3^101 keeps the sign of the odd power.
  EXPECT_EQ(rtPowInt(2.0, 150.0, &status), 0x1p150);
  EXPECT_LE(ulpError(rtPowInt(-3.0, 101.0, &status), -powl(3.0L, 101.0L)), 4.0);
  EXPECT_LE(ulpError(rtPowInt(7.5, -2.25, &status), powl(7.5L, -2.25L)), 1.0);
  EXPECT_EQ(status, kRtPowOk);
  // (-1.0000000001)^3000000001 = -1.3498588411970871 (mpmath with the double base). The
  // exponent is whole and odd though beyond 2^31 - 1; done by repeated squaring, whose
  // rounding grows with the exponent (about b·2^-53 relative).
  EXPECT_NEAR(rtPowInt(-1.0000000001, 3000000001.0, &status), -1.3498588411970871, 1e-6);
  EXPECT_EQ(status, kRtPowOk);
}

TEST(RtPowInt, MissingArgumentsComeBackUnchangedWithStatusZero) {
  const double lettered = rtMissingWithCode(kRtMissingCodeLetterA);
  int32_t status = -1;
  EXPECT_EQ(bitsOf(rtPowInt(lettered, 3.0, &status)), bitsOf(lettered));
  EXPECT_EQ(status, kRtPowOk);
  EXPECT_EQ(bitsOf(rtPowInt(2.0, kRtMissing, &status)), bitsOf(kRtMissing));
  EXPECT_EQ(status, kRtPowOk);
  // A null status is allowed.
  EXPECT_EQ(rtPowInt(3.0, 2.0, nullptr), 9.0);
}

// ---- Traps through a host trap frame ----

using TrapMathTest = HostTest;

struct TrapCase {
  const char* what;
  double (*call)();
  uint32_t code;  // 0: must not trap
};

TEST_F(TrapMathTest, TrapsWhereDefinedAndNowhereElse) {
  const TrapCase cases[] = {
      {"exp(709.783)", [] { return rtExp(709.783); }, kTrapFloatOverflow},
      {"exp(1e308)", [] { return rtExp(1e308); }, kTrapFloatOverflow},
      {"exp(+inf)", [] { return rtExp(std::numeric_limits<double>::infinity()); },
       kTrapFloatOverflow},
      {"exp(709.78)", [] { return rtExp(709.78); }, 0},
      {"pow(-2, 0.5)", [] { return rtPow(-2.0, 0.5); }, kTrapUndefinedPower},
      {"pow(-2, 3e9 + 0.5)", [] { return rtPow(-2.0, 3e9 + 0.5); }, kTrapUndefinedPower},
      {"pow(2, 3e9)", [] { return rtPow(2.0, 3e9); }, kTrapFloatOverflow},
      {"pow(0.5, -3e9)", [] { return rtPow(0.5, -3e9); }, kTrapFloatOverflow},
      // Beyond 2^31 - 1 the power is e^(b·ln a): undefined for a negative base, whether the
      // exponent is whole (even or odd) or not, and whether the result would be large or small.
      {"pow(-2, 3e9)", [] { return rtPow(-2.0, 3e9); }, kTrapUndefinedPower},
      {"pow(-0.5, 3e9)", [] { return rtPow(-0.5, 3e9); }, kTrapUndefinedPower},
      {"pow(-1, 2147483648)", [] { return rtPow(-1.0, 2147483648.0); }, kTrapUndefinedPower},
      {"pow(-1.0000000001, -3000000001)", [] { return rtPow(-1.0000000001, -3000000001.0); },
       kTrapUndefinedPower},
      {"pow(0.5, 3e9)", [] { return rtPow(0.5, 3e9); }, 0},
      // Whole exponents: an overflow of the repeated squaring traps instead of giving inf.
      {"pow(10, 400)", [] { return rtPow(10.0, 400.0); }, kTrapFloatOverflow},
      {"pow(-10, 401)", [] { return rtPow(-10.0, 401.0); }, kTrapFloatOverflow},
      {"pow(1e-310, -2)", [] { return rtPow(1e-310, -2.0); }, kTrapFloatOverflow},
      {"pow(1e200, 1)", [] { return rtPow(1e200, 1.0); }, 0},
      // The general path gives the missing value on overflow; it does not trap.
      {"pow(10, 400.5)", [] { return rtPow(10.0, 400.5); }, 0},
      // The status-giving power never traps.
      {"powInt(-2, 0.5)", [] { return rtPowInt(-2.0, 0.5, nullptr); }, 0},
      {"powInt(2, 3e9)", [] { return rtPowInt(2.0, 3e9, nullptr); }, 0},
      {"powInt(10, 400)", [] { return rtPowInt(10.0, 400.0, nullptr); }, 0},
  };
  for (const TrapCase& c : cases) {
    HostJumpBuffer jump;
    double result = 0.0;
    const bool trapped = rtRunGuarded(takeTrap, jump, [&] { result = c.call(); });
    EXPECT_EQ(trapped, c.code != 0) << c.what;
    if (c.code != 0) {
      EXPECT_EQ(jump.trapCode, c.code) << c.what;
    } else {
      EXPECT_FALSE(std::isinf(result)) << c.what;
    }
  }
}

// Between ln(largest double) = 709.782712893384 and the trap bound 709.78271289339 the scaled
// result no longer fits a double: every argument there either gives a finite value or traps.
TEST_F(TrapMathTest, ExpNeverGivesInfinityBelowTheTrapBound) {
  int traps = 0;
  for (double x = 709.7827128933; x <= kRtExpOverflowArgument; x = std::nextafter(x, 800.0)) {
    HostJumpBuffer jump;
    double result = 0.0;
    if (rtRunGuarded(takeTrap, jump, [&] { result = rtExp(x); })) {
      EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
      ++traps;
    } else {
      EXPECT_TRUE(std::isfinite(result)) << x;
    }
  }
  EXPECT_GT(traps, 0);  // the top of the range overflows
}

// When every frame declines the trap, the routine goes on and gives the largest double.
TEST_F(TrapMathTest, DeclinedTrapsGiveTheLargestDouble) {
  HostJumpBuffer jump;
  double exp = 0.0, overflow = 0.0, negativeOverflow = 0.0, undefined = 0.0;
  double undefinedWhole = 0.0;
  const bool trapped = rtRunGuarded(declineTrap, jump, [&] {
    exp = rtExp(710.0);
    overflow = rtPow(2.0, 3e9);
    negativeOverflow = rtPow(-10.0, 401.0);
    undefined = rtPow(-2.0, 0.5);
    undefinedWhole = rtPow(-0.5, 3e9);
  });
  EXPECT_FALSE(trapped);
  EXPECT_EQ(exp, DBL_MAX);
  EXPECT_EQ(overflow, DBL_MAX);
  EXPECT_EQ(negativeOverflow, -DBL_MAX);
  EXPECT_EQ(undefined, DBL_MAX);
  EXPECT_EQ(undefinedWhole, DBL_MAX);
}

}  // namespace
