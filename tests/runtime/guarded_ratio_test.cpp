// Tests of the guarded ratio: where the plain quotient is formed (the edges of |b| >= 1 and of
// |a| < |b|·guard), and the outcomes that the smoothing library's table does not reach (not a
// number, infinities). The ordinary cases are covered through esmGuardedQuotient.
#include "runtime/guarded_ratio.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GuardedRatio, FitsOnlyStrictlyBelowTheGuard) {
  const double belowOne = std::nextafter(1.0, 0.0);
  // 0.5·guard is exact, so a = 0.5·guard over b = 0.5 sits on the guard itself.
  const double onGuard = 0.5 * kRtSqrtLargestRounded;
  struct Case {
    double a, b;
    bool fits;
  };
  const Case cases[] = {
      {kRtLargestDouble, 1.0, true},        // |b| >= 1 always fits
      {kRtLargestDouble, belowOne, false},  // just below 1 the magnitude test decides
      {onGuard, 0.5, false},                // |a| = |b|·guard: not below it
      {std::nextafter(onGuard, 0.0), 0.5, true},
      {-std::nextafter(onGuard, 0.0), -0.5, true},
      {0.0, 0.0, false},
      {1.0, kNan, false},
      {kNan, 0.5, false},
      {kInf, 0.5, false},
      {kInf, kInf, true},
  };
  for (const Case& c : cases) EXPECT_EQ(rtRatioFits(c.a, c.b), c.fits) << c.a << " / " << c.b;
}

TEST(GuardedRatio, OperandsThatAreNotNumbersOrInfinite) {
  struct Case {
    double a, b;
    uint64_t expected;
  };
  const Case cases[] = {
      {0.0, kNan, bits(kRtMissing)},        // not formed, and a = 0: missing
      {1.0, kNan, bits(kRtMinusInfinity)},  // the signs do not compare equal
      {kInf, 0.5, bits(kRtPlusInfinity)},   // an infinite numerator overflows like a huge one
      {-kInf, 0.0, bits(kRtMinusInfinity)},
      {rtMissingFromChar(u'I'), 0.0, bits(kRtMissing)},  // a special missing operand too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(rtGuardedRatio(c.a, c.b)), c.expected) << c.a << " / " << c.b;
  }
  EXPECT_EQ(bits(kRtPlusInfinity), bits(rtMissingFromChar(u'I')));
  EXPECT_EQ(bits(kRtMinusInfinity), bits(rtMissingFromChar(u'M')));
}

TEST(GuardedRatio, OverflowsIsTheComplementOfFitsForNumbersOnly) {
  const double onGuard = 0.5 * kRtSqrtLargestRounded;  // exact: a / 0.5 lands on the guard
  struct Case {
    double a, b;
    bool overflows;
  };
  const Case cases[] = {
      {kRtLargestDouble, 1.0, false},
      {onGuard, 0.5, true},
      {std::nextafter(onGuard, 0.0), 0.5, false},
      {-onGuard, -0.5, true},
      {0.0, 0.0, true},    // 0 / 0 is not formed either
      {1.0, kNan, false},  // a NaN operand: neither fits nor overflows, the quotient carries it
      {kNan, 0.5, false},
      {kInf, 0.5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rtRatioOverflows(c.a, c.b), c.overflows) << c.a << " / " << c.b;
    if (!std::isnan(c.a) && !std::isnan(c.b)) {
      EXPECT_NE(rtRatioOverflows(c.a, c.b), rtRatioFits(c.a, c.b)) << c.a << " / " << c.b;
    }
  }
}

TEST(GuardedRatio, TheClampedRatioSaturatesAtTheGuardWithTheQuotientsSign) {
  const double g = kRtSqrtLargestRounded;
  struct Case {
    double a, b, expected;
  };
  const Case cases[] = {
      {3.0, -4.0, -0.75},  // fits: the plain quotient
      {1e-10, 1e-170, g},  // 1e160 passes the guard (|a| >= |b|·guard = 1.34e-16)
      {-1.0, 1e-160, -g},  // signs differ
      {1.0, -1e-160, -g},  // signs differ
      {-1.0, -1e-160, g},  // signs agree
      {2.0, 0.0, g},       // over 0: the sign of a
      {-2.0, 0.0, -g},     // over 0: the sign of a
      {2.0, -0.0, g},      // a negative zero is 0 too
      {0.0, 0.0, 0.0},     // 0 over anything that does not fit: 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(rtClampedRatio(c.a, c.b)), bits(c.expected)) << c.a << " / " << c.b;
    if (!rtRatioFits(c.a, c.b)) {
      EXPECT_EQ(bits(rtOverflowedRatio(c.a, c.b)), bits(c.expected));
    }
  }
}

}  // namespace
