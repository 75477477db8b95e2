// Parameter transforms of the UCM engine: each family against its closed form and its own
// derivatives, the prototypes' bounds against independently computed values, the choice of
// the variance prototype, the zero record as identity, and model values outside a domain.
#include "engines/ucm/param_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numbers>

#include "host/platform/host.h"
#include "runtime/host_binding.h"
#include "runtime/missing.h"
#include "runtime/trap.h"

namespace {

using Builder = void (*)(ParamTransform&);

ParamTransform built(Builder builder) {
  ParamTransform record{};
  builder(record);
  return record;
}

// |actual − expected| within rel·|expected| (rel itself when expected is 0).
void expectRelNear(double actual, double expected, double rel, const char* what) {
  const double tolerance = expected == 0.0 ? rel : rel * std::fabs(expected);
  EXPECT_NEAR(actual, expected, tolerance) << what;
}

struct FamilyCase {
  const char* name;
  Builder builder;
  double x;      // model value
  double theta;  // its free value, computed independently
};

// θ values from python3, e.g. 0.5*math.log(2), math.sqrt(2), x/math.sqrt(1-x*x),
// math.log(2*math.pi/x-2).
const FamilyCase kFamilyCases[] = {
    {"identity", ucmIdentityPrototype, -3.5, -3.5},
    {"identity", ucmIdentityPrototype, 1e50, 1e50},
    {"exponential", ucmExponentialPrototype, 2.0, 0.34657359027997264},
    {"exponential", ucmExponentialPrototype, 1e-6, -6.907755278982137},
    {"exponential", ucmExponentialPrototype, 1e40, 46.051701859880914},
    {"square", ucmSquarePrototype, 2.0, 1.4142135623730951},
    {"square", ucmSquarePrototype, 1e-6, 0.001},
    {"square", ucmSquarePrototype, 9e20, 3e10},
    {"bounded", ucmSymmetricBoundedPrototype, 0.1, 0.10050378152592121},
    {"bounded", ucmSymmetricBoundedPrototype, 0.5, 0.5773502691896258},
    {"bounded", ucmSymmetricBoundedPrototype, -0.9, -2.0647416048350564},
    {"bounded", ucmPositiveBoundedPrototype, 0.999, 22.343905770087243},
    {"frequency", ucmFrequencyPrototype, 0.01, 6.439859076700174},
    {"frequency", ucmFrequencyPrototype, 0.5, 2.357676374254093},
    {"frequency", ucmFrequencyPrototype, 3.0, -2.360266088604586},
};

TEST(ParamTransformTest, FamiliesMatchTheirClosedFormsAndDerivatives) {
  for (const FamilyCase& c : kFamilyCases) {
    SCOPED_TRACE(testing::Message() << c.name << " at x = " << c.x);
    const ParamTransform t = built(c.builder);
    const double theta = t.toFree(c.x);
    expectRelNear(theta, c.theta, 1e-12, "toFree");
    expectRelNear(t.toModel(theta), c.x, 1e-12, "toModel(toFree(x))");
    expectRelNear(t.toFreeDeriv(c.x) * t.toModelDeriv(theta), 1.0, 1e-12,
                  "toFreeDeriv(x) * toModelDeriv(toFree(x))");

    // Central differences, error O(h²): the step is 1e-5 of the smaller of |x| and the
    // length over which toFreeDeriv changes by itself (short near a singularity, x → ±1).
    const double curvatureLength = std::fabs(t.toFreeDeriv(c.x) / t.toFreeDeriv2(c.x));
    const double hx = 1e-5 * std::min(std::fabs(c.x), curvatureLength);
    const double freeDerivSlope = (t.toFreeDeriv(c.x + hx) - t.toFreeDeriv(c.x - hx)) / (2 * hx);
    if (t.kind == uint8_t(ParamTransformKind::kIdentity)) {
      EXPECT_EQ(t.toFreeDeriv2(c.x), 0.0);
      EXPECT_EQ(freeDerivSlope, 0.0);
    } else {
      expectRelNear(t.toFreeDeriv2(c.x), freeDerivSlope, 1e-6, "toFreeDeriv2");
    }
    const double ht = 1e-5 * std::max(std::fabs(theta), 1.0);
    const double modelSlope = (t.toModel(theta + ht) - t.toModel(theta - ht)) / (2 * ht);
    expectRelNear(t.toModelDeriv(theta), modelSlope, 1e-6, "toModelDeriv");
  }
}

struct BoundsCase {
  Builder builder;
  ParamTransformKind kind;
  double freeLower;
  double freeUpper;
  double modelAtLower;  // toModel(freeLower): the model-scale limit it came from
  double modelAtUpper;
};

// Bounds from python3 with hi = 5.643803094122288e102, lo = 2.812644285236322e-102,
// d = 0.9999997892657575:
//   0.5*math.log(lo), 0.5*math.log(hi), math.sqrt(hi), d/math.sqrt(1-d*d);
// the frequency bounds ln(2(pi - x)/x) exactly in fractions/decimal with pi the double
// 3.141592653589793, at x = 3.141592643053081 and x = 1.053671212772351e-8.
const BoundsCase kBoundsCases[] = {
    {ucmIdentityPrototype, ParamTransformKind::kIdentity, 2.812644285236322e-102,
     5.643803094122288e102, 2.812644285236322e-102, 5.643803094122288e102},
    {ucmExponentialPrototype, ParamTransformKind::kExponential, -116.91477720888032,
     118.29711881556399, 2.812644285236322e-102, 5.643803094122288e102},
    {ucmSquarePrototype, ParamTransformKind::kSquare, -2.3756689782295612e51, 2.3756689782295612e51,
     5.643803094122288e102, 5.643803094122288e102},
    {ucmPositiveBoundedPrototype, ParamTransformKind::kBounded, 1.0536712127723511e-7,
     1540.3427836727135, 1.0536712127723511e-7, 0.9999997892657575},
    {ucmFrequencyPrototype, ParamTransformKind::kFrequency, -18.819983003888337, 20.206277347893955,
     3.141592643053081, 1.053671212772351e-8},
    {ucmSymmetricBoundedPrototype, ParamTransformKind::kBounded, -1540.3427836727135,
     1540.3427836727135, -0.9999997892657575, 0.9999997892657575},
};

TEST(ParamTransformTest, PrototypesCarryTheirKindAndBounds) {
  for (const BoundsCase& c : kBoundsCases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind));
    const ParamTransform t = built(c.builder);
    EXPECT_EQ(t.kind, uint8_t(c.kind));
    expectRelNear(t.freeLower, c.freeLower, 1e-14, "freeLower");
    expectRelNear(t.freeUpper, c.freeUpper, 1e-14, "freeUpper");
    EXPECT_LT(t.freeLower, t.freeUpper);
    expectRelNear(t.toModel(t.freeLower), c.modelAtLower, 1e-12, "toModel(freeLower)");
    expectRelNear(t.toModel(t.freeUpper), c.modelAtUpper, 1e-12, "toModel(freeUpper)");
  }
  // The cycle damping's lower θ is stored as it stands: its damping factor stays positive.
  EXPECT_EQ(built(ucmPositiveBoundedPrototype).freeLower, 1.0536712127723511e-7);
}

TEST(ParamTransformTest, VarianceSettingAndDependentLagsPickTheirPrototypes) {
  const struct {
    int32_t setting;
    ParamTransformKind kind;
  } cases[] = {{0, ParamTransformKind::kIdentity},
               {1, ParamTransformKind::kSquare},
               {2, ParamTransformKind::kExponential},
               {-1, ParamTransformKind::kExponential},
               {7, ParamTransformKind::kExponential}};
  for (const auto& c : cases) {
    ParamTransform t{};
    ucmVariancePrototype(c.setting, t);
    EXPECT_EQ(t.kind, uint8_t(c.kind)) << "setting " << c.setting;
    EXPECT_GT(t.freeUpper, t.freeLower) << "setting " << c.setting;
  }

  ParamTransform lag{};
  ucmDepLagCoefficientPrototype(lag);
  EXPECT_EQ(lag.kind, uint8_t(ParamTransformKind::kIdentity));
  EXPECT_EQ(lag.freeLower, -5.643803094122287e99);
  EXPECT_EQ(lag.freeUpper, 5.643803094122287e99);
  EXPECT_EQ(lag.toFree(-0.75), -0.75);
  EXPECT_EQ(lag.toModel(1.25), 1.25);
}

TEST(ParamTransformTest, StatedEdgeCasesHold) {
  const ParamTransform identity = built(ucmIdentityPrototype);
  for (double x : {-1e300, -2.5, 0.0, 3e-200, 7.0}) {
    EXPECT_EQ(identity.toFree(x), x);
    EXPECT_EQ(identity.toModelDeriv(x), 1.0);
    EXPECT_EQ(identity.toFreeDeriv2(x), 0.0);
  }

  const ParamTransform square = built(ucmSquarePrototype);
  EXPECT_EQ(square.toFree(4.0), 2.0);  // the positive root
  for (double theta : {0.3, 1.7, 2e40}) {
    EXPECT_EQ(square.toModel(-theta), square.toModel(theta));
  }

  // toModel(0) = 2π/(1 + 2); toFree(2π/3) = ln(1) = 0.
  const ParamTransform frequency = built(ucmFrequencyPrototype);
  EXPECT_DOUBLE_EQ(frequency.toModel(0.0), 2.0 * std::numbers::pi / 3.0);
  EXPECT_NEAR(frequency.toFree(2.0 * std::numbers::pi / 3.0), 0.0, 1e-15);

  // Bounded: strictly inside (−1, 1), with the sign of θ, however large |θ| is (θ² would
  // overflow past 1.3e154); the slope stays finite and non-negative.
  const ParamTransform bounded = built(ucmSymmetricBoundedPrototype);
  EXPECT_DOUBLE_EQ(bounded.toModel(bounded.toFree(0.5)), 0.5);
  for (double theta : {1e3, 1e8, 1e20, 1e160, 1e300, DBL_MAX}) {
    for (double signedTheta : {theta, -theta}) {
      SCOPED_TRACE(testing::Message() << "theta = " << signedTheta);
      const double x = bounded.toModel(signedTheta);
      EXPECT_LT(std::fabs(x), 1.0);
      EXPECT_GT(std::fabs(x), 0.999999);
      EXPECT_EQ(std::signbit(x), std::signbit(signedTheta));
      EXPECT_TRUE(std::isfinite(bounded.toFree(x)));
      const double slope = bounded.toModelDeriv(signedTheta);
      EXPECT_TRUE(std::isfinite(slope));
      EXPECT_GE(slope, 0.0);
      EXPECT_LT(slope, 1e-8);
    }
  }
  // Slope (1 + θ²)^(-3/2) at θ = 1e4: 1e-12·(1 + 1e-8)^(-3/2), python3:
  // (1 + 1e8) ** -1.5 = 9.99999985e-13 (the spelled-out difference would cancel here).
  EXPECT_NEAR(bounded.toModelDeriv(1e4), 9.99999985e-13, 1e-20);
}

TEST(ParamTransformTest, ZeroRecordActsAsIdentity) {
  const ParamTransform none{};
  for (double value : {-4.5, 0.0, 0.3, 1e100}) {
    EXPECT_EQ(ucmApplyToModel(none, value), value);
    EXPECT_EQ(ucmApplyToFree(none, value), value);
    EXPECT_EQ(ucmApplyToModelDeriv(none, value), 1.0);
    EXPECT_EQ(ucmApplyToFreeDeriv(none, value), 1.0);
  }
  // A filled record's functions are used: exp(2·0.5) = e, d/dθ = 2e; ½ln(e²) = 1, 0.5/e².
  const ParamTransform exponential = built(ucmExponentialPrototype);
  EXPECT_NEAR(ucmApplyToModel(exponential, 0.5), std::numbers::e, 1e-15);
  EXPECT_NEAR(ucmApplyToModelDeriv(exponential, 0.5), 2 * std::numbers::e, 1e-14);
  EXPECT_NEAR(ucmApplyToFree(exponential, std::numbers::e * std::numbers::e), 1.0, 1e-15);
  EXPECT_NEAR(ucmApplyToFreeDeriv(exponential, std::numbers::e * std::numbers::e),
              0.5 / (std::numbers::e * std::numbers::e), 1e-16);
}

uint64_t bits(double value) { return std::bit_cast<uint64_t>(value); }

TEST(ParamTransformTest, ModelValuesOutsideADomainGiveTheMissingValue) {
  const struct {
    Builder builder;
    double x;
  } cases[] = {{ucmExponentialPrototype, 0.0},
               {ucmExponentialPrototype, -2.0},
               {ucmSquarePrototype, -1e-300},
               {ucmSymmetricBoundedPrototype, 1.0},
               {ucmSymmetricBoundedPrototype, -1.5},
               {ucmFrequencyPrototype, 0.0},
               {ucmFrequencyPrototype, std::numbers::pi},
               {ucmFrequencyPrototype, 4.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "x = " << c.x);
    const ParamTransform t = built(c.builder);
    EXPECT_EQ(bits(t.toFree(c.x)), bits(kRtMissing));
    EXPECT_EQ(bits(t.toFreeDeriv(c.x)), bits(kRtMissing));
    EXPECT_EQ(bits(t.toFreeDeriv2(c.x)), bits(kRtMissing));
  }
  // A zero variance has the free value 0 under the square map but no finite slope there.
  const ParamTransform square = built(ucmSquarePrototype);
  EXPECT_EQ(square.toFree(0.0), 0.0);
  EXPECT_TRUE(rtIsMissing(square.toFreeDeriv(0.0)));

  // A missing value keeps its code.
  const double missingA = rtMissingWithCode(kRtMissingCodeLetterA);
  for (Builder builder : {ucmExponentialPrototype, ucmSquarePrototype, ucmPositiveBoundedPrototype,
                          ucmFrequencyPrototype}) {
    EXPECT_EQ(bits(built(builder).toFree(missingA)), bits(missingA));
  }
}

// The exponential families overflow through the runtime's trapping exponential.
int32_t unwindingHandler(HostContext* context, HostTrapFrame* frame, uint32_t code, int64_t word) {
  frame->jumpBuffer->trapCode = code;
  frame->jumpBuffer->trapWord = word;
  context->unwindToFrame(context, frame, code, word);
  return kTrapHandlerTaken;
}

TEST(ParamTransformTest, ExponentialOverflowRaisesTheOverflowTrap) {
  host::HostOptions options;
  options.readEnvironment = false;
  std::unique_ptr<host::Host> host = host::Host::create(options);
  rtBindHost(host->services());

  const ParamTransform exponential = built(ucmExponentialPrototype);
  HostJumpBuffer jump;
  double x = 0;
  // exp(2θ) overflows once 2θ passes ln(DBL_MAX) ≈ 709.78, here at θ = 400.
  EXPECT_TRUE(rtRunGuarded(unwindingHandler, jump, [&] { x = exponential.toModel(400.0); }));
  EXPECT_EQ(jump.trapCode, kTrapFloatOverflow);
  EXPECT_FALSE(rtRunGuarded(unwindingHandler, jump,
                            [&] { x = exponential.toModel(exponential.freeUpper); }));
  EXPECT_TRUE(std::isfinite(x));

  rtBindHost(nullptr);
}

}  // namespace
