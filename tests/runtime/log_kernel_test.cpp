// rtLogNormalRange and rtLog1pUnitRange against mpmath at the hard points (near 1, powers of two,
// the least normal and subnormal arguments, both ends of the reduction, the ends of the ranges the
// normal batch takes) and over seeded sweeps against glibc's long-double logl and log1pl (64-bit
// mantissa), in ulps of the exact value; and the same bits from a loop over an array (which the
// compiler vectorises) as from one call at a time.
#include "runtime/log_kernel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

// The error of a double against a long-double reference, in ulps of the reference (the spacing
// of doubles at its magnitude, 2^-1074 for subnormal ones).
double ulpsOff(double value, long double exact) {
  if (exact == 0) return value == 0 ? 0.0 : INFINITY;
  int exponent = 0;
  std::frexp(static_cast<double>(exact), &exponent);
  const long double ulp = std::ldexp(1.0L, exponent - 53 < -1074 ? -1074 : exponent - 53);
  return static_cast<double>(std::fabs(static_cast<long double>(value) - exact) / ulp);
}

struct Point {
  double x;
  const char* exact;  // mpmath at 50 digits, 25 shown
};

// tests/runtime/log_kernel_reference.py prints both tables.
const Point kLogPoints[] = {
    {1.0, "0.0"},
    {0.9999999999999999, "-1.11022302462515660205339e-16"},
    {1.0000000000000002, "2.22044604925031283432823e-16"},
    {2.0, "6.931471805599453094172321e-1"},
    {0.5, "-6.931471805599453094172321e-1"},
    {0.49999999999999994, "-6.931471805599454204395346e-1"},
    {0.5000000000000001, "-6.931471805599450873726272e-1"},
    {2.2250738585072014e-308, "-7.083964185322641062244112e+2"},
    {3.337610787760802e-308, "-7.079909534241559418424332e+2"},
    {2.225073858507202e-308, "-7.083964185322641060023666e+2"},
    {9.332636185032189e-302, "-6.931471805599453094172321e+2"},
    {8.98846567431158e+307, "7.090895657128240515338285e+2"},
    {1.7976931348623157e+308, "7.097827128933839967322234e+2"},
    {0.7071056365966797, "-3.465752089757971918615161e-1"},
    {0.7071056365966796, "-3.465752089757973488710161e-1"},
    {1.4142112731933594, "3.465719715841481175557161e-1"},
    {1.4142112731933592, "3.46571971584147960546216e-1"},
    {0.7071067811865476, "-3.465735902799725863505295e-1"},
    {1.4142135623730951, "3.465735902799727230667026e-1"},
    {2.866515718791939e-07, "-1.506499839398872573545562e+1"},
    {2.8665157187919386e-07, "-1.506499839398872592013822e+1"},
    {0.3, "-1.20397280432593602963018"},
    {0.1, "-2.30258509299404562850684"},
    {2.718281828459045, "9.999999999999999468176229e-1"},
    {10.0, "2.302585092994045684017991"},
    {1e-300, "-6.907755278982137051803383e+2"},
    {1e+300, "6.907755278982137052579022e+2"},
};

const Point kLog1pPoints[] = {
    {0.0, "0.0"},
    {5e-324, "4.940656458412465441765688e-324"},
    {-5e-324, "-4.940656458412465441765688e-324"},
    {1e-300, "1.000000000000000025059092e-300"},
    {-1e-300, "-1.000000000000000025059092e-300"},
    {1.1102230246251565e-16, "1.110223024625156478793873e-16"},
    {-1.1102230246251565e-16, "-1.11022302462515660205339e-16"},
    {5.551115123125783e-17, "5.551115123125782548043763e-17"},
    {-5.551115123125783e-17, "-5.551115123125782856192554e-17"},
    {1e-08, "9.999999950000000542558937e-9"},
    {-1e-08, "-1.000000005000000054255895e-8"},
    {1e-16, "9.999999999999999290977867e-17"},
    {-1e-16, "-1.000000000000000029097787e-16"},
    {-0.5, "-6.931471805599453094172321e-1"},
    {-0.49999999999999994, "-6.931471805599451983949297e-1"},
    {-0.5000000000000001, "-6.93147180559945531461837e-1"},
    {-0.2928932188134524, "-3.465735902799725863505295e-1"},
    {-0.29289321881345254, "-3.465735902799727433597754e-1"},
    {0.41421356237309503, "3.465735902799726445620797e-1"},
    {0.4142135623730951, "3.465735902799726838143912e-1"},
    {-2.866515718791939e-07, "-2.86651612963763593564639e-7"},
    {-2.8665157187919396e-07, "-2.866516129637636465042134e-7"},
    {1.0, "6.931471805599453094172321e-1"},
    {0.9999999999999999, "6.931471805599452539060809e-1"},
    {-0.9999999999999999, "-3.67368005696771013991133e+1"},
    {-0.75, "-1.386294361119890618834464"},
    {0.3, "2.623642644674910434953189e-1"},
    {-0.1, "-1.053605156578263073954067e-1"},
};

TEST(LogKernel, HardPointsWithinAnUlpOfMpmath) {
  for (const Point& p : kLogPoints)
    EXPECT_LE(ulpsOff(rtLogNormalRange(p.x), std::strtold(p.exact, nullptr)), 0.75) << p.x;
  for (const Point& p : kLog1pPoints)
    EXPECT_LE(ulpsOff(rtLog1pUnitRange(p.x), std::strtold(p.exact, nullptr)), 0.85) << p.x;
  // Exact values: ln 1 and ln(1 + 0) are +0, and a u below half an ulp of 1 gives u itself.
  EXPECT_EQ(std::bit_cast<uint64_t>(rtLogNormalRange(1.0)), 0u);
  EXPECT_EQ(std::bit_cast<uint64_t>(rtLog1pUnitRange(0.0)), 0u);
  for (double u : {5e-324, -5e-324, 1e-300, -1e-300, 1e-17, -1e-17})
    EXPECT_EQ(rtLog1pUnitRange(u), u) << u;
}

// Seeded sweeps, uniform in the exponent: ln x over the whole normal range and over the batch's
// [Phi(-5), 1/2]; ln(1 + u) over (-1, 1], over [-1/2, -Phi(-5)] (the batch's) and for |u| down to
// 2^-60. The largest errors measured (0.72 ulp for ln x at 0.611, 0.82 for ln(1 + u) at
// -0.2939, where the reduction gives k = -1 and ln 2 and ln z partly cancel) are those of
// fdlibm's form, rounded up.
TEST(LogKernel, SweepsWithinAnUlpOfLongDouble) {
  std::mt19937_64 rng(20261230);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  double worstLog = 0, worstLog1p = 0;
  const double least = std::log(2.866515718791939e-07), most = std::log(0.5);
  for (int i = 0; i < 300000; ++i) {
    const double wide = std::exp2(-1022.0 + 2045.0 * unit(rng));
    const double tail = std::exp(least + (most - least) * unit(rng));
    for (double x : {wide, tail}) {
      worstLog = std::fmax(worstLog, ulpsOff(rtLogNormalRange(x), logl(x)));
      // Without the correction's division, the bits of ln(x + 0).
      ASSERT_EQ(std::bit_cast<uint64_t>(rtLogNormalRange(x)),
                std::bit_cast<uint64_t>(rtLogOfSum(x, 0.0)))
          << x;
    }
    const double small = std::exp2(-60.0 * unit(rng)) * (unit(rng) < 0.5 ? -1.0 : 1.0);
    const double whole = std::fmax(-1.0 + 2.0 * unit(rng), -1.0 + 0x1p-53);
    for (double u : {whole, -tail, small})
      worstLog1p = std::fmax(worstLog1p, ulpsOff(rtLog1pUnitRange(u), log1pl(u)));
  }
  EXPECT_LE(worstLog, 0.75);
  EXPECT_LE(worstLog1p, 0.85);
}

// A loop over an array of arguments, which the optimiser turns into vector instructions, gives
// the bits of the calls one at a time (the reduction's integer work and the polynomial are the
// same steps lane by lane).
TEST(LogKernel, LoopGivesTheBitsOfSingleCalls) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<double> x(1001), u(1001), logs(1001), log1ps(1001);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = std::exp2(-1022.0 + 2045.0 * unit(rng));
    u[i] = -1.0 + 2.0 * unit(rng);
  }
  for (size_t i = 0; i < x.size(); ++i) logs[i] = rtLogNormalRange(x[i]);
  for (size_t i = 0; i < x.size(); ++i) log1ps[i] = rtLog1pUnitRange(u[i]);
  for (size_t i = 0; i < x.size(); ++i) {
    const double one = rtLogNormalRange(*static_cast<volatile double*>(&x[i]));
    const double other = rtLog1pUnitRange(*static_cast<volatile double*>(&u[i]));
    ASSERT_EQ(std::bit_cast<uint64_t>(logs[i]), std::bit_cast<uint64_t>(one)) << x[i];
    ASSERT_EQ(std::bit_cast<uint64_t>(log1ps[i]), std::bit_cast<uint64_t>(other)) << u[i];
  }
}

}  // namespace
