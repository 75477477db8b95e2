// Tests of the final-state chi-square tests against numpy's (pseudo-)inverse and scipy's
// chi-square tail: tests/engines/ucm/component_tests_reference.py prints every expected value.
#include "engines/ucm/component_tests.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/missing.h"

namespace {

// Buffers for blocks of up to G states. One instance serves several calls in a test, including
// calls on smaller blocks, so G has to cover the largest block used there.
struct Scratch {
  explicit Scratch(int32_t G) : work(ucmChiSquareWorkSize(G)), flags(G + 1) {}
  std::vector<double> work;
  std::vector<char> flags;
};

// The tolerances are relative, so even a p-value near 1e-304 is compared to about nine digits. An
// absolute tolerance would accept zero for it.
void expectTest(const ComponentTest& t, int32_t df, double statistic, double p, const char* what) {
  EXPECT_EQ(t.degreesOfFreedom, df) << what;
  EXPECT_NEAR(t.statistic, statistic, 1e-10 * statistic) << what;
  EXPECT_NEAR(t.pValue, p, 1e-9 * p) << what;
}

// Level at 0, a cycle pair at 1..2, a rank-2 block of three states at 3..5.
const std::vector<double> kPacked = {2.0,  0.3,  1.5, -0.2, 0.4, 0.9, 0.05, 0.0,  0.0, 1.25, 0.0,
                                     0.0,  0.0,  0.85, 1.73, 0.0, 0.0, 0.0, 2.1, 2.58, 4.68};
// The pair 3, 4 gives an amplitude of exactly 5. The last state is the sum of the two before it
// (0.5 - 0.38 = 0.12), just as the last row of the rank-2 block is the sum of its other rows, so
// the state lies in the range of the singular block.
const std::vector<double> kState = {50.0, 3.0, 4.0, 0.49999999999999994, -0.38,
                                    0.11999999999999983};

// Covariances are packed lower triangles by rows, element (i, j) at i(i + 1) / 2 + j. The pair at
// 1..2 therefore reads 1.5, 0.4, 0.9, and its statistic is (9 * 0.9 - 2 * 12 * 0.4 + 16 * 1.5) /
// 1.19 = 18.9076.
TEST(UcmComponentTests, VectorTestsAgreeWithPseudoInverse) {
  Scratch s(3);
  expectTest(ucmVectorChiSquare(kState.data(), kPacked.data(), 1, 2, s.work.data(), s.flags.data()),
             2, 18.907563025210084, 7.839256160431548e-05, "cycle pair");
  // Rank deficiency 1: two degrees of freedom from three states.
  expectTest(ucmVectorChiSquare(kState.data(), kPacked.data(), 3, 3, s.work.data(), s.flags.data()),
             2, 0.65, 0.7225273536420722, "rank-2 block");
  // This block starts at the level and takes in its covariances 0.3 and -0.2 with the cycle pair,
  // so the statistic is not the sum of the separate ones.
  expectTest(ucmVectorChiSquare(kState.data(), kPacked.data(), 0, 3, s.work.data(), s.flags.data()),
             3, 1405.641259698768, 1.7581852598361062e-304, "first three");
}

// The scalar statistic is the squared state over its variance: 50 * 50 / 2 = 1250.
TEST(UcmComponentTests, ScalarTestsAndTheirThresholds) {
  expectTest(ucmScalarChiSquare(50.0, 2.0, kUcmStateVarianceFloor), 1, 1250.0,
             8.300172571196742e-274, "level");
  struct Case {
    double v;
    double floor;
  };
  // Each kind of component has its own floor. A variance that fails it, or a missing one, yields
  // zero degrees of freedom and missing results instead of a division by almost nothing.
  const Case untestable[] = {{1e-37, kUcmStateVarianceFloor},
                             {1e-12, kUcmHarmonicVarianceFloor},
                             {0.0, kUcmRandomInputVarianceFloor},
                             {0.0, kUcmFixedInputVarianceFloor},
                             {kRtMissing, kUcmStateVarianceFloor}};
  for (const Case& c : untestable) {
    const ComponentTest t = ucmScalarChiSquare(1.0, c.v, c.floor);
    EXPECT_EQ(t.degreesOfFreedom, 0) << c.v;
    EXPECT_TRUE(rtIsMissing(t.statistic) && rtIsMissing(t.pValue)) << c.v;
  }
  // A random input's variance only has to be positive.
  EXPECT_EQ(ucmScalarChiSquare(1.0, 1e-300, kUcmRandomInputVarianceFloor).degreesOfFreedom, 1);
}

TEST(UcmComponentTests, ZeroBlockIsUntestedAndStatisticsAreClamped) {
  // Three zeros are the packed triangle of two states.
  const std::vector<double> zero(3, 0.0);
  const std::vector<double> x = {1.0, 2.0};
  Scratch s(2);
  const ComponentTest t = ucmVectorChiSquare(x.data(), zero.data(), 0, 2, s.work.data(), s.flags.data());
  EXPECT_EQ(t.degreesOfFreedom, 0);
  EXPECT_TRUE(rtIsMissing(t.statistic) && rtIsMissing(t.pValue));
  EXPECT_EQ(ucmClampChiSquare(0.0), kUcmChiSquareLow);
  EXPECT_EQ(ucmClampChiSquare(1e300), kUcmChiSquareHigh);
  EXPECT_EQ(ucmClampChiSquare(3.5), 3.5);
  EXPECT_TRUE(rtIsMissing(ucmClampChiSquare(kRtMissing)));
  // A zero state gets the p-value of the clamped statistic (1 to double precision), not a failure.
  const ComponentTest z = ucmScalarChiSquare(0.0, 1.0, kUcmStateVarianceFloor);
  // The reported statistic stays 0; the clamp shows only in the p-value.
  EXPECT_EQ(z.statistic, 0.0);
  EXPECT_NEAR(z.pValue, 1.0, 1e-15);
}

TEST(UcmComponentTests, CycleAmplitudeAndItsShareOfTheLevel) {
  Scratch s(2);
  const UcmCycleTest c = ucmCycleTest(kState.data(), kPacked.data(), 1, true, 50.0,
                                      s.work.data(), s.flags.data());
  EXPECT_DOUBLE_EQ(c.amplitude, 5.0);
  EXPECT_DOUBLE_EQ(c.amplitudePercent, 10.0);
  expectTest(c.test, 2, 18.907563025210084, 7.839256160431548e-05, "cycle");
  // The share is taken of the level's absolute value, so a negative level gives the same 10
  // percent.
  EXPECT_DOUBLE_EQ(ucmCycleTest(kState.data(), kPacked.data(), 1, true, -50.0, s.work.data(),
                                s.flags.data()).amplitudePercent, 10.0);
  // A level of zero or nearly zero leaves the share missing, since the division would be
  // meaningless.
  for (double level : {0.0, 1e-38}) {
    EXPECT_TRUE(rtIsMissing(ucmCycleTest(kState.data(), kPacked.data(), 1, true, level,
                                         s.work.data(), s.flags.data()).amplitudePercent));
  }
  // With the flag false the share is missing although the level passed is usable.
  EXPECT_TRUE(rtIsMissing(ucmCycleTest(kState.data(), kPacked.data(), 1, false, 50.0,
                                       s.work.data(), s.flags.data()).amplitudePercent));
}

TEST(UcmComponentTests, TrigonometricSeasonOfTwelveHasSixHarmonicTests) {
  // Eleven states need 66 packed values. Harmonics 1 to 5 take two states each, and the sixth
  // takes only the last: 0.9 * 0.9 / 0.25 = 3.24.
  const std::vector<double> P = {
      1.0, 0.2, 0.5, 0.0, 0.0, 2.0, 0.0, 0.0, -0.3, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0,
      0.0, 0.0, 2.0, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.4, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
      0.1, 0.3, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
      0.0, 0.0, 0.0, 0.2, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.25};
  const std::vector<double> x = {0.8, -0.6, 2.5, 1.0, 1.5, 3.0, 0.3, 0.2, -1.0, 0.4, 0.9};
  struct Expected {
    int32_t df;
    double statistic;
    double p;
  };
  // The third pair has covariance 1, 2, 4 and states 1.5 and 3, a multiple of (1, 2), so one
  // degree of freedom remains and the statistic is 1.5 * 1.5 / 1 = 2.25.
  const Expected expected[] = {{2, 1.8956521739130436, 0.3875826793217061},
                               {2, 5.104712041884816, 0.07789792049995585},
                               {1, 2.2499999999999996, 0.13361440253771673},  // rank-1 pair
                               {2, 0.2818181818181818, 0.8685682688603662},
                               {2, 1.1333333333333333, 0.567413668797004},
                               {1, 3.24, 0.07186063822585143}};  // Nyquist, one state
  Scratch s(2);
  // No valid result has -1 degrees of freedom, so an entry left unwritten would fail the
  // comparison.
  std::vector<int32_t> df(6, -1);
  std::vector<double> stat(6), p(6);
  // A zero count with a null list asks for every harmonic; the return value is the number of tests
  // written.
  ASSERT_EQ(ucmSeasonTests(x.data(), P.data(), 0, 12, 0, nullptr, df.data(), stat.data(),
                           p.data(), s.work.data(), s.flags.data()),
            6);
  for (int32_t h = 0; h < 6; ++h) {
    expectTest(ComponentTest{stat[h], df[h], p[h]}, expected[h].df, expected[h].statistic,
               expected[h].p, "harmonic");
  }
  // Chosen harmonics 2 and 6 of the same season: their states follow each other.
  const std::vector<double> chosenX = {2.5, 1.0, 0.9};
  // The triangle holds just the three chosen states, so harmonic 6 is read at index 2 here, not at
  // index 10 as in the full season.
  const std::vector<double> chosenP = {2.0, -0.3, 1.0, 0.0, 0.0, 0.25};
  const int32_t list[] = {2, 6};
  ASSERT_EQ(ucmSeasonTests(chosenX.data(), chosenP.data(), 0, 12, 2, list, df.data(), stat.data(),
                           p.data(), s.work.data(), s.flags.data()),
            2);
  expectTest(ComponentTest{stat[0], df[0], p[0]}, 2, 5.104712041884816, 0.07789792049995585, "2");
  expectTest(ComponentTest{stat[1], df[1], p[1]}, 1, 3.24, 0.07186063822585143, "6");
  // An odd season of 7 has three pairs and no Nyquist state.
  EXPECT_EQ(ucmSeasonTests(x.data(), P.data(), 0, 7, 0, nullptr, df.data(), stat.data(),
                           p.data(), s.work.data(), s.flags.data()),
            3);
  // The third pair is still the rank-1 block, as the first six states are laid out as in the
  // season of twelve.
  EXPECT_EQ(df[2], 1);
}

}  // namespace
