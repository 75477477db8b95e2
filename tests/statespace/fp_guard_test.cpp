// Tests of the floating-point guard around the BLAS calls: a flag raised inside a BLAS call
// becomes the matching trap after the call, in the order overflow, division by zero, invalid
// operation; the caller's flags come back whether the trap unwinds or is declined; the BLAS in
// use is the serial build, so its arithmetic runs on the calling thread; and the checked scaled
// additions, which leave the flags to a scope around a whole filter step, give the BLAS's bits
// and trap where the guarded call traps.
#include "statespace/fp_guard.h"

#include <cblas.h>
#include <fenv.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/blas_rounding.h"
#include "host/host_fixture.h"
#include "host/trap_handlers.h"
#include "runtime/trap.h"
#include "statespace/vector_kernels.h"

extern "C" int openblas_get_parallel(void);  // OpenBLAS: 0 for the sequential build

namespace {

class FpGuardTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    feclearexcept(FE_ALL_EXCEPT);
  }
  void TearDown() override {
    feclearexcept(FE_ALL_EXCEPT);
    HostTest::TearDown();
  }
};

TEST(FpGuardCodesTest, PriorityOfTheFlags) {
  EXPECT_EQ(ssnFpTrapCode(0), 0u);
  EXPECT_EQ(ssnFpTrapCode(FE_INEXACT | FE_UNDERFLOW), 0u);
  EXPECT_EQ(ssnFpTrapCode(FE_INVALID), 0xC0000090u);
  EXPECT_EQ(ssnFpTrapCode(FE_DIVBYZERO | FE_INVALID), 0xC000008Eu);
  EXPECT_EQ(ssnFpTrapCode(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID), 0xC0000091u);
}

TEST(FpGuardCodesTest, BlasIsTheSerialBuild) { EXPECT_EQ(openblas_get_parallel(), 0); }

// An in-place scaled addition of three elements goes through the BLAS; 1e308 + 1e308
// overflows there, and the trap comes after the call with the overflow code.
TEST_F(FpGuardTest, OverflowInBlasCallTrapsAndRestoresFlags) {
  double z[3] = {1e308, 1.0, 2.0};
  const double y[3] = {1e308, 1.0, 1.0};
  feraiseexcept(FE_INEXACT);
  HostJumpBuffer jump;
  const bool trapped = rtRunGuarded(takeTrap, jump, [&] { ssnVecAxpy(z, z, y, 3, 1.0); });
  EXPECT_TRUE(trapped);
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_TRUE(std::isinf(z[0]));  // the call completed before the trap
  EXPECT_EQ(z[2], 3.0);
  // The caller's state is back: its inexact flag is still set, the overflow flag is not.
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
}

// inf * 0 inside a dot product is an invalid operation.
TEST_F(FpGuardTest, InvalidOperationInBlasCallTraps) {
  const double x[3] = {std::numeric_limits<double>::infinity(), 1.0, 1.0};
  const double y[3] = {0.0, 1.0, 1.0};
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] { ssnDotBothStrided(x, 1, y, 1, 3); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatInvalid);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

// The BLAS level-1 routines never divide, so division by zero is checked on the guard alone,
// together with the priority when several flags come up in one call.
TEST_F(FpGuardTest, DivisionByZeroAndPriorityThroughTheGuard) {
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(
      takeTrap, jump, [&] { ssnFpGuarded([] { feraiseexcept(FE_DIVBYZERO | FE_INVALID); }); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatDivideByZero);
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] {
    ssnFpGuarded([] { feraiseexcept(FE_INVALID | FE_OVERFLOW | FE_DIVBYZERO); });
  }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

// When every frame declines the trap the kernel carries on with the IEEE result, and the
// caller's flags are restored as well.
TEST_F(FpGuardTest, DeclinedTrapContinuesWithTheResult) {
  double y[3] = {1e308, 0.0, 0.0};
  const double x[3] = {1e308, 1.0, 2.0};
  feraiseexcept(FE_UNDERFLOW);
  HostJumpBuffer jump;
  EXPECT_FALSE(rtRunGuarded(declineTrap, jump, [&] { ssnAxpyContiguous(y, x, 3, 1.0); }));
  EXPECT_TRUE(std::isinf(y[0]));
  EXPECT_EQ(y[2], 2.0);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_UNDERFLOW);
}

// A trap flag that the caller already had is neither reported for the call nor lost: a clean
// call leaves it set, and a call that raises another flag traps with that flag's code.
TEST_F(FpGuardTest, CallersOwnTrapFlagsAreKeptAndNotReported) {
  const double x[3] = {1.0, 2.0, 3.0};
  double y[3] = {1.0, 1.0, 1.0};
  feraiseexcept(FE_OVERFLOW | FE_INEXACT);
  HostJumpBuffer jump;
  EXPECT_FALSE(rtRunGuarded(takeTrap, jump, [&] { ssnAxpyContiguous(y, x, 3, 0.5); }));
  EXPECT_EQ(y[2], 2.5);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_OVERFLOW | FE_INEXACT);
  const double inf[3] = {std::numeric_limits<double>::infinity(), 0.0, 0.0};
  double minusInf[3] = {-std::numeric_limits<double>::infinity(), 0.0, 0.0};
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] { ssnAxpyContiguous(minusInf, inf, 3, 1.0); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatInvalid);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_OVERFLOW | FE_INEXACT);
}

// A caller's trap flag is kept and not reported whichever unit holds it: the invalid flag of a
// comparison with a NaN (the SSE unit alone: the guard clears and sets it back in MXCSR) and an
// overflow raised through fenv.h (which raises it in the x87 unit too). Inside the guard the
// caller's trap flags are clear, a trap of the guarded work is reported, and afterwards the
// flags are the caller's, also when the work raised a flag in the x87 unit (long double
// arithmetic) or in the SSE unit.
TEST_F(FpGuardTest, CallersTrapFlagsInEitherUnitComeBack) {
  struct Case {
    const char* name;
    void (*raise)();
    int flags;
  };
  const Case cases[] = {
      {"comparison with a NaN",
       [] {
         volatile double nan = std::numeric_limits<double>::quiet_NaN();
         volatile bool less = nan < 1.0;
         (void)less;
       },
       FE_INVALID},
      {"fenv.h overflow", [] { feraiseexcept(FE_OVERFLOW); }, FE_OVERFLOW},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feclearexcept(FE_ALL_EXCEPT);
    c.raise();
    ASSERT_EQ(fetestexcept(FE_ALL_EXCEPT), c.flags);
    HostJumpBuffer jump;
    // Work that raises inexact in the x87 unit and in the SSE unit, and no trap.
    EXPECT_FALSE(rtRunGuarded(takeTrap, jump, [&] {
      ssnFpGuarded([] {
        EXPECT_EQ(fetestexcept(kSsnTrapFlags), 0);
        volatile long double third = 1.0L;
        third = third / 3.0L;
        volatile double sseThird = 1.0;
        sseThird = sseThird / 3.0;
      });
    }));
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), c.flags);
    // Work that overflows: the trap is reported, the caller's flags come back.
    double y[3] = {1e308, 1.0, 2.0};
    const double x[3] = {1e308, 1.0, 1.0};
    EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] { ssnVecAxpy(y, y, x, 3, 1.0); }));
    EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), c.flags);
  }
}

// Flags that the call adds and the caller did not have are taken away again: 1 + 1/3 rounds,
// so the call raises the inexact flag.
TEST_F(FpGuardTest, FlagsAddedByACleanCallAreCleared) {
  const double x[3] = {1.0, 1.0, 1.0};
  double y[3] = {1.0, 1.0, 1.0};
  ASSERT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
  HostJumpBuffer jump;
  EXPECT_FALSE(rtRunGuarded(takeTrap, jump, [&] { ssnAxpyContiguous(y, x, 3, 1.0 / 3.0); }));
  EXPECT_EQ(y[1], 1.0 + 1.0 / 3.0);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
}

// Quiet NaN patterns such as the host's missing values pass through the BLAS without a trap,
// and clean calls leave the caller's flags as they were.
TEST_F(FpGuardTest, CleanCallsDoNotTrap) {
  const double x[4] = {1.0, std::bit_cast<double>(0xFFFFD10000000000ull), 3.0, -4.0};
  double y[4] = {1.0, 1.0, 1.0, 1.0};
  feraiseexcept(FE_INEXACT);
  HostJumpBuffer jump;
  EXPECT_FALSE(rtRunGuarded(takeTrap, jump, [&] {
    ssnAxpyContiguous(y, x, 4, 2.0);
    EXPECT_EQ(ssnAbsSumStrided(x, 2, 2), 4.0);
    EXPECT_EQ(ssnVecMaxAbs(x + 2, 2), 4.0);
  }));
  EXPECT_TRUE(std::isnan(y[1]));
  EXPECT_EQ(y[3], -7.0);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INEXACT);
}

// The checked form gives the bits of the BLAS call itself for every length, below and above
// the length from which it hands scaled vectors to the BLAS, with any factor and with -1. A BLAS
// that fuses the multiply-add rounds a x + y once: below that length the checked loop then gives
// the bits of the plain product and sum (a factor of magnitude 1 makes the two the same).
TEST_F(FpGuardTest, CheckedAdditionsGiveTheBlasResults) {
  const bool fused = blasFusesMultiplyAdd();
  std::mt19937_64 random(34);
  std::uniform_real_distribution<double> draw(-1.0, 1.0);
  for (int32_t n = 1; n <= 40; ++n) {
    std::vector<double> x(n), y(n);
    for (int32_t i = 0; i < n; ++i) {
      x[i] = draw(random);
      y[i] = draw(random);
    }
    for (const double a : {draw(random), -1.0}) {
      std::vector<double> blas = y, checked = y, sum = y, plus(n);
      cblas_daxpy(n, a, x.data(), 1, blas.data(), 1);
      cblas_daxpy(n, 1.0, x.data(), 1, sum.data(), 1);
      {
        const FpFlagScope flags;
        ssnAxpyContiguousChecked(checked.data(), x.data(), n, a);
        plus = y;
        ssnVecAddChecked(plus.data(), x.data(), n);
      }
      const bool loop = fused && n < ssn_detail::kCheckedLoopLimit && a != -1.0;
      for (int32_t i = 0; i < n; ++i) {
        const double expected = loop ? y[i] + a * x[i] : blas[i];
        EXPECT_EQ(std::bit_cast<uint64_t>(checked[i]), std::bit_cast<uint64_t>(expected)) << n;
        EXPECT_EQ(std::bit_cast<uint64_t>(plus[i]), std::bit_cast<uint64_t>(sum[i])) << n;
      }
    }
  }
}

// Two scaled additions in a row through the one-pass form give the bits of two BLAS calls, at
// every length and with either step the one that overflows: the overflow traps as the second
// guarded call would trap, and declined, leaves the IEEE result of both steps. (Below the
// checked loop's length limit, a BLAS that fuses the multiply-add gives other bits: there the
// reference is the two plain steps.)
TEST_F(FpGuardTest, TwoCheckedAdditionsInOnePass) {
  const bool fused = blasFusesMultiplyAdd();
  std::mt19937_64 random(35);
  std::uniform_real_distribution<double> draw(-1.0, 1.0);
  for (int32_t n = 1; n <= 20; ++n) {
    std::vector<double> x1(n), x2(n), y(n);
    for (int32_t i = 0; i < n; ++i) {
      x1[i] = draw(random);
      x2[i] = draw(random);
      y[i] = draw(random);
    }
    const double a1 = draw(random), a2 = draw(random);
    std::vector<double> blas = y, checked = y;
    cblas_daxpy(n, a1, x1.data(), 1, blas.data(), 1);
    cblas_daxpy(n, a2, x2.data(), 1, blas.data(), 1);
    {
      const FpFlagScope flags;
      ssnAxpyTwiceContiguousChecked(checked.data(), x1.data(), a1, x2.data(), a2, n);
    }
    const bool loop = fused && n < ssn_detail::kCheckedLoopLimit;
    for (int32_t i = 0; i < n; ++i) {
      const double first = y[i] + a1 * x1[i];
      const double expected = loop ? first + a2 * x2[i] : blas[i];
      EXPECT_EQ(std::bit_cast<uint64_t>(checked[i]), std::bit_cast<uint64_t>(expected)) << n;
    }
  }
  for (const bool firstOverflows : {true, false}) {
    SCOPED_TRACE(firstOverflows ? "the first step overflows" : "the second step overflows");
    const std::vector<double> x1 = {firstOverflows ? 1e308 : 1.0, 0.5, 0.25, 2.0};
    const std::vector<double> x2 = {1e308, 1.0, -1.0, 0.5};
    const double start = firstOverflows ? 1e308 : 9e307;
    std::vector<double> y = {start, 1.0, 1.0, 1.0};
    HostJumpBuffer jump;
    EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] {
      const FpFlagScope flags;
      ssnAxpyTwiceContiguousChecked(y.data(), x1.data(), 1.0, x2.data(), 1.0, 4);
    }));
    EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
    std::vector<double> z = {start, 1.0, 1.0, 1.0};
    EXPECT_FALSE(rtRunGuarded(declineTrap, jump, [&] {
      const FpFlagScope flags;
      ssnAxpyTwiceContiguousChecked(z.data(), x1.data(), 1.0, x2.data(), 1.0, 4);
    }));
    EXPECT_EQ(z[0], std::numeric_limits<double>::infinity());
    EXPECT_EQ(z[1], 2.5);
    EXPECT_EQ(z[2], 0.25);
    EXPECT_EQ(z[3], 3.5);
  }
}

// The traps of the checked form, short (3) and long (20) vectors alike: an overflow
// (1e308 + 1e308) and an invalid operation (inf - inf) trap with their codes, as in the guarded
// kernels; a missing value (a quiet NaN) and a clean update do not; a declined trap leaves the
// IEEE result. The caller's flags come back at the end of the scope, trap or not.
TEST_F(FpGuardTest, CheckedAdditionsTrapWhereTheGuardedOnesDo) {
  const double inf = std::numeric_limits<double>::infinity();
  const double missing = std::bit_cast<double>(0xFFFFD10000000000ull);
  struct Case {
    const char* name;
    double y0, x0, a;
    uint32_t code;  // 0: no trap
  };
  const Case cases[] = {
      {"overflow", 1e308, 1e308, 1.0, kTrapFloatOverflow},
      {"overflow of the product", 1.0, 1e300, 1e10, kTrapFloatOverflow},
      {"invalid", -inf, inf, 1.0, kTrapFloatInvalid},
      {"missing value", 1.0, missing, 2.0, 0},
      {"clean", 1.0, 0.5, 1.0 / 3.0, 0},
  };
  for (int32_t n : {3, 20}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " elements");
      // Computed before the flags are set up.
      const double expected0 = c.y0 + c.a * c.x0;
      const double expectedLast = 1.0 + c.a * 0.25;
      std::vector<double> y(n, 1.0), x(n, 0.25);
      y[0] = c.y0;
      x[0] = c.x0;
      feclearexcept(FE_ALL_EXCEPT);
      feraiseexcept(FE_UNDERFLOW);
      HostJumpBuffer jump;
      const bool trapped = rtRunGuarded(takeTrap, jump, [&] {
        const FpFlagScope flags;
        ssnAxpyContiguousChecked(y.data(), x.data(), n, c.a);
      });
      EXPECT_EQ(trapped, c.code != 0);
      EXPECT_EQ(trapped ? jump.trapCode : 0u, c.code);
      EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_UNDERFLOW);
      // Declined, the update completes with the IEEE values.
      std::vector<double> z(n, 1.0);
      z[0] = c.y0;
      EXPECT_FALSE(rtRunGuarded(declineTrap, jump, [&] {
        const FpFlagScope flags;
        ssnAxpyContiguousChecked(z.data(), x.data(), n, c.a);
      }));
      if (std::isnan(expected0))
        EXPECT_TRUE(std::isnan(z[0]));
      else
        EXPECT_EQ(z[0], expected0);
      EXPECT_EQ(z[n - 1], expectedLast);
      EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_UNDERFLOW);
    }
  }
}

// Inside a flag scope a guarded kernel still traps on what it raises, also when the caller had
// left a trap flag of its own raised before the scope; that flag comes back after the scope.
TEST_F(FpGuardTest, GuardedKernelsInsideAFlagScope) {
  feraiseexcept(FE_INVALID);
  double y[3] = {1e308, 0.0, 0.0};
  const double x[3] = {1e308, 1.0, 1.0};
  HostJumpBuffer jump;
  EXPECT_TRUE(rtRunGuarded(takeTrap, jump, [&] {
    const FpFlagScope flags;
    EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), 0);
    ssnAxpyContiguous(y, x, 3, 1.0);
  }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_EQ(fetestexcept(FE_ALL_EXCEPT), FE_INVALID);
}

}  // namespace
