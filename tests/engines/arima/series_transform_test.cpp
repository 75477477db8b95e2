// Tests of the forward and point-inverse series transforms, the LOGIT scale and the normal
// weight table: each transform against its formula at hand-computed points, domain failures,
// missing values and their codes, round trips, and invalid calls.
#include "engines/arima/series_transform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/missing.h"

namespace {

constexpr double kM = kRtMissing;
constexpr double kE = 2.718281828459045;

// Compares a double by its bit pattern, so that a check demands one exact missing code.
// Floating-point == cannot do this for NaN encodings: a NaN is unequal even to itself, and == says
// nothing of which code it carries.
uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// One row of a table test: the input goes through the transform named by code and parameter,
// giving expected and the return value result. In the tables result is 1 when some non-missing
// input has no valid image and 0 otherwise; a missing input alone does not raise it, as in the
// forward "sqrt" row, which ends in kM and still returns 0.
struct MapCase {
  const char* name;
  int32_t code;
  double parameter;
  std::vector<double> input;
  std::vector<double> expected;  // kM: the ordinary missing value
  int32_t result;
};

// Checks got against c.expected position by position; got must be at least as long as expected.
// The tolerance is absolute near zero and relative for large values: about 1e-13 at 0, but about
// 3.6e-11 at 354.89, where a fixed 1e-13 would leave little room for rounding.
void expectMapped(const std::vector<double>& got, const MapCase& c) {
  for (size_t i = 0; i < c.expected.size(); ++i) {
    if (rtIsMissing(c.expected[i])) {
      EXPECT_EQ(bits(got[i]), bits(kRtMissing)) << c.name << " at " << i;
    } else {
      EXPECT_NEAR(got[i], c.expected[i], 1e-13 * (1 + std::fabs(c.expected[i])))
          << c.name << " at " << i;
    }
  }
}

// Domain edges in the rows: a log shift of 1 turns -1 into ln 0, which fails, while a sqrt shift
// of 2 turns -2 into sqrt 0, which is valid. LOGIT accepts s·y = 1 with a capped result but
// refuses y = 3, where s·y = 1.5. Without a scale it acts as s = 1, since 0.5 maps to 0. Shifted
// Box-Cox with λ = 0.5 gives (2 - 1)/0.5 + 0.25 = 2.25 for y = 4.
TEST(SeriesTransform, ForwardFollowsEachFormulaAndFlagsValuesOutsideTheDomain) {
  // Hand values: ln2 = 0.6931471805599453, ln3 = 1.0986122886681098; LOGIT with s = 0.5 maps
  // y = 1.5 to ln(0.75/0.25) = ln3 and s·y = 1 to ln B (python3: math.log(1.3407807929943e154)
  // = 354.89135644669204); Box-Cox (y^λ - 1)/λ: λ = 0.5 gives y = 0 -> -2, 4 -> 2, 9 -> 4;
  // λ = -1 gives y = 2 -> 0.5; λ = 2 accepts y = -3 -> (9 - 1)/2 = 4; the shifted form adds λ².
  const std::vector<MapCase> cases = {
      {"log shift 1",
       kArmTransformLog,
       1.0,
       {0.0, 1.0, kE - 1, -1.0, kM},
       {0.0, 0.6931471805599453, 1.0, kM, kM},
       1},
      {"log no shift", kArmTransformLog, kM, {0.0, kE}, {kM, 1.0}, 1},
      {"sqrt", kArmTransformSqrt, kM, {0.0, 4.0, 2.25, kM}, {0.0, 2.0, 1.5, kM}, 0},
      {"sqrt shift 2", kArmTransformSqrt, 2.0, {-2.0, -2.5}, {0.0, kM}, 1},
      {"logit scale 0.5",
       kArmTransformLogit,
       0.5,
       {1.0, 1.5, 2.0, 3.0},
       {0.0, 1.0986122886681098, 354.89135644669204, kM},
       1},
      {"logit default scale", kArmTransformLogit, kM, {0.5, 0.75}, {0.0, 1.0986122886681098}, 0},
      {"boxcox 0.5", kArmTransformBoxCox, 0.5, {0.0, 4.0, 9.0, -1.0}, {-2.0, 2.0, 4.0, kM}, 1},
      {"boxcox -1", kArmTransformBoxCox, -1.0, {0.0, 2.0}, {kM, 0.5}, 1},
      {"boxcox 2 negative", kArmTransformBoxCox, 2.0, {-3.0}, {4.0}, 0},
      {"boxcox log branch", kArmTransformBoxCox, 1e-9, {kE, 0.0}, {1.0, kM}, 1},
      {"boxcox no lambda", kArmTransformBoxCox, kM, {-5.0, 3.5}, {-5.0, 3.5}, 0},
      {"shifted boxcox 1", kArmTransformShiftedBoxCox, 1.0, {-2.0, 0.0, 7.5}, {-2.0, 0.0, 7.5}, 0},
      {"shifted boxcox 0.5", kArmTransformShiftedBoxCox, 0.5, {4.0}, {2.25}, 0},
      {"shifted boxcox log", kArmTransformShiftedBoxCox, 0.0, {kE}, {1.0}, 0},
      {"none", kArmTransformNone, 3.0, {-1.0, 0.0}, {-1.0, 0.0}, 0},
      {"auto passes", kArmTransformAuto, kM, {-1.0}, {-1.0}, 0},
  };
  for (const MapCase& c : cases) {
    // The filler 123 is no row's expected value, so an element the transform leaves unwritten
    // shows up as a mismatch.
    std::vector<double> out(c.input.size(), 123.0);
    EXPECT_EQ(armTransformSeries(c.input.data(), static_cast<int64_t>(c.input.size()), c.code,
                                 c.parameter, out.data()),
              c.result)
        << c.name;
    expectMapped(out, c);
  }
}

// The sqrt inverse is z² - shift and takes negative z: -3 gives 9 - 1 = 8 and 0.5 gives 0.25 - 1 =
// -0.75. For z = 1e155 the square exceeds the range of a double, so the value becomes missing and
// the call returns 1.
TEST(SeriesTransform, PointInverseFollowsEachFormula) {
  // exp(709) - 1 stays finite; 710 is above the exponent limit. Inverse LOGIT with s = 0.1:
  // z = 800 -> L = 1 -> 10, z = 0 -> 5, z = -800 -> 0. Box-Cox (λz + 1)^(1/λ): λ = 0.5,
  // z = 2 -> 4, z = -2 -> 0; λ = -1, z = 0.5 -> 2 and z = 1 -> 0^-1 (fails); the shifted form
  // (λz + 1 - λ³)^(1/λ): λ = 0.5, z = 2.25 -> (1.125 + 1 - 0.125)² = 4.
  const std::vector<MapCase> cases = {
      {"log", kArmTransformLog, 1.0, {0.0, 1.0, 710.0, kM}, {0.0, kE - 1, kM, kM}, 1},
      {"sqrt", kArmTransformSqrt, 1.0, {-3.0, 0.5, 1e155}, {8.0, -0.75, kM}, 1},
      {"logit", kArmTransformLogit, 0.1, {800.0, 0.0, -800.0}, {10.0, 5.0, 0.0}, 0},
      {"boxcox 0.5", kArmTransformBoxCox, 0.5, {2.0, -2.0}, {4.0, 0.0}, 0},
      {"boxcox -1", kArmTransformBoxCox, -1.0, {0.5, 1.0}, {2.0, kM}, 1},
      {"boxcox log", kArmTransformBoxCox, 0.0, {1.0, 710.0}, {kE, kM}, 1},
      {"boxcox no lambda", kArmTransformBoxCox, kM, {-4.0, kM}, {-4.0, kM}, 0},
      {"shifted 1", kArmTransformShiftedBoxCox, 1.0, {-2.0, 3.0}, {-2.0, 3.0}, 0},
      {"shifted 0.5", kArmTransformShiftedBoxCox, 0.5, {2.25}, {4.0}, 0},
      {"none", kArmTransformNone, kM, {1e300}, {1e300}, 0},
  };
  for (const MapCase& c : cases) {
    std::vector<double> out(c.input.size(), 123.0);
    EXPECT_EQ(armInverseTransform(c.input.data(), static_cast<int64_t>(c.input.size()), c.code,
                                  c.parameter, out.data()),
              c.result)
        << c.name;
    expectMapped(out, c);
  }
}

// Source and destination are the same array in both directions, so this also pins down that the
// transforms may run in place. Each value must lie inside its transform's domain: -2.5 works for
// the log only because the shift of 3 makes it ln 0.5.
TEST(SeriesTransform, InverseUndoesTheForwardTransformInPlace) {
  struct RoundTrip {
    int32_t code;
    double parameter;
    std::vector<double> values;
  };
  const std::vector<RoundTrip> trips = {
      {kArmTransformLog, 3.0, {-2.5, 0.0, 17.25, 1e6}},
      {kArmTransformSqrt, kM, {0.0, 0.01, 42.0, 1e10}},
      {kArmTransformLogit, 0.001, {1e-3, 0.5, 500.0, 999.0}},
      {kArmTransformBoxCox, 0.3, {1e-4, 0.7, 12.0, 3e5}},
      {kArmTransformBoxCox, -0.5, {0.2, 1.0, 250.0}},
      {kArmTransformBoxCox, 0.0, {0.2, 1.0, 250.0}},
      {kArmTransformShiftedBoxCox, 0.75, {0.05, 3.0, 900.0}},
      {kArmTransformShiftedBoxCox, -2.0, {0.5, 4.0, 80.0}},
  };
  for (const RoundTrip& t : trips) {
    std::vector<double> work = t.values;
    const auto n = static_cast<int64_t>(work.size());
    // A failed step ends the whole test here, since comparing values after a failed transform
    // would mean nothing.
    ASSERT_EQ(armTransformSeries(work.data(), n, t.code, t.parameter, work.data()), 0);
    ASSERT_EQ(armInverseTransform(work.data(), n, t.code, t.parameter, work.data()), 0);
    for (size_t i = 0; i < work.size(); ++i) {
      // Looser than the table tests because errors of two steps add up and can grow near a domain
      // edge: for LOGIT at 999 with s = 0.001, 1 - s·y is only 0.001.
      EXPECT_NEAR(work[i], t.values[i], 1e-11 * (1 + std::fabs(t.values[i])))
          << "code " << t.code << " lambda/shift " << t.parameter << " at " << i;
    }
  }
}

TEST(SeriesTransform, LogitKeepsTheMissingCodeOfItsInputOtherTransformsGiveTheOrdinaryOne) {
  const double letterI = rtMissingFromChar(u'I');
  // The second element is valid for every call below, so a return of 0 shows that a missing input
  // is not counted as a failure.
  const double in[] = {letterI, 0.25};
  double out[2];
  EXPECT_EQ(armTransformSeries(in, 2, kArmTransformLogit, kM, out), 0);
  EXPECT_EQ(bits(out[0]), bits(letterI));
  EXPECT_EQ(armInverseTransform(in, 2, kArmTransformLogit, kM, out), 0);
  EXPECT_EQ(bits(out[0]), bits(letterI));
  EXPECT_EQ(armTransformSeries(in, 2, kArmTransformLog, kM, out), 0);
  EXPECT_EQ(bits(out[0]), bits(kRtMissing));
  EXPECT_EQ(armInverseTransform(in, 2, kArmTransformShiftedBoxCox, 0.5, out), 0);
  EXPECT_EQ(bits(out[0]), bits(kRtMissing));
}

TEST(SeriesTransform, NonFiniteValuesAreFlaggedNotPassedOn) {
  const double in[] = {std::nan(""), INFINITY, 1.0};
  // The parameter 0.5 is valid for all three codes, as log shift, LOGIT scale and Box-Cox λ. The 1
  // returned therefore comes from the values: unlike a missing input, a NaN counts as a failure.
  for (int32_t code : {kArmTransformLog, kArmTransformLogit, kArmTransformBoxCox}) {
    double out[3];
    EXPECT_EQ(armTransformSeries(in, 3, code, 0.5, out), 1) << code;
    EXPECT_EQ(bits(out[0]), bits(kRtMissing)) << code;
    EXPECT_EQ(bits(out[1]), bits(kRtMissing)) << code;
    EXPECT_EQ(armInverseTransform(in, 3, code, 0.5, out), 1) << code;
    EXPECT_EQ(bits(out[0]), bits(kRtMissing)) << code;
  }
}

TEST(SeriesTransform, InvalidCallsWriteNothing) {
  double value = 5.0;
  // Checked once after all the calls, so a write by any of them is caught. Each call has a single
  // invalid argument, and its -1 is distinct from the 1 that reports values outside the domain.
  double out = 7.0;
  EXPECT_EQ(armTransformSeries(&value, 0, kArmTransformLog, kM, &out), -1);
  EXPECT_EQ(armTransformSeries(&value, -3, kArmTransformLog, kM, &out), -1);
  EXPECT_EQ(armInverseTransform(&value, 0, kArmTransformLog, kM, &out), -1);
  EXPECT_EQ(armTransformSeries(nullptr, 1, kArmTransformLog, kM, &out), -1);
  // A parameter that is neither a number nor the missing value is refused.
  EXPECT_EQ(armTransformSeries(&value, 1, kArmTransformBoxCox, std::nan(""), &out), -1);
  EXPECT_EQ(armInverseTransform(&value, 1, kArmTransformLog, INFINITY, &out), -1);
  EXPECT_EQ(out, 7.0);
}

TEST(SeriesTransform, LogitScaleIsJustBelowTheReciprocalOfTheNextPowerOfTen) {
  // Largest positive value M, k = ceil(log10 M), scale = 0.999999 / 10^k (by hand):
  // M = 0.5 -> k = 0; M = 5 -> k = 1; M = 0.003 -> k = -2; M = 1 -> k = 0.
  struct Case {
    std::vector<double> values;
    double scale;
  };
  const std::vector<Case> cases = {
      {{0.5, kM, 0.2}, 0.999999},
      {{5.0}, 0.0999999},
      {{0.003, -40.0, 0.001}, 99.9999},
      {{1.0, 0.25}, 0.999999},
  };
  for (const Case& c : cases) {
    double scale = 0.0;
    EXPECT_EQ(armLogitScale(c.values.data(), static_cast<int64_t>(c.values.size()), &scale), 0);
    // The tolerance is relative because the scales run from 0.0999999 to 99.9999.
    EXPECT_NEAR(scale, c.scale, 1e-15 * c.scale);
    for (double v : c.values) {
      if (!rtIsMissing(v)) {
        // LOGIT needs 1 - s·y > 0. The factor 0.999999 secures this when the largest value is
        // itself a power of ten: for 1 the product is 0.999999, not 1.
        EXPECT_LT(v * scale, 1.0);
      }
    }
  }
  // Without a positive value there is no logarithm to take. The call then fails but still sets the
  // scale to missing, unlike the transforms, which leave their output alone on an invalid call.
  const double none[] = {0.0, -3.0};
  double scale = 1.0;
  EXPECT_EQ(armLogitScale(none, 2, &scale), -1);
  EXPECT_EQ(bits(scale), bits(kRtMissing));
  // Reset so that the empty-series call has to write the missing value itself.
  scale = 1.0;
  EXPECT_EQ(armLogitScale(none, 0, &scale), -1);
  EXPECT_EQ(bits(scale), bits(kRtMissing));
}

TEST(SeriesTransform, NormalWeightsAreTheDensityOnTheGrid) {
  // python3: phi(x) = exp(-x*x/2)/sqrt(2*pi); phi(0)/10 = 0.03989422804014327,
  // phi(1)/10 = 0.024197072451914336, phi(10)/10 = 7.69459862670642e-24.
  std::vector<double> table(101, kM);
  // Entry k holds phi(k/10)/10 for k = 0 to 100, so the table needs one element more than the
  // first argument.
  EXPECT_EQ(armNormalWeights(100, 10, table.data()), 0);
  EXPECT_DOUBLE_EQ(table[0], 0.03989422804014327);
  EXPECT_NEAR(table[10], 0.024197072451914336, 1e-15);
  // Compared as a ratio, since an absolute tolerance such as 1e-15 would accept even 0 for a value
  // near 1e-23.
  EXPECT_NEAR(table[100] / 7.69459862670642e-24, 1.0, 1e-12);
  // The two-sided trapezoidal sum of the density is 1.
  double total = table[0];
  // Entry 0 counts once and the others twice, for x and -x. The end points are not halved as the
  // trapezoidal rule asks, but at 1e-23 that is far below the tolerance.
  for (int k = 1; k <= 100; ++k) total += 2 * table[k];
  EXPECT_NEAR(total, 1.0, 1e-14);

  std::vector<double> untouched(3, kM);
  // Both the last index and the number of steps per unit must be positive.
  EXPECT_EQ(armNormalWeights(0, 10, untouched.data()), -1);
  EXPECT_EQ(armNormalWeights(2, 0, untouched.data()), -1);
  EXPECT_EQ(bits(untouched[0]), bits(kRtMissing));
}

}  // namespace
