// The smoothing library's conventions: the guarded quotient (plain, .I, .M and missing), the
// lettered missing values standing for infinities, and the model tables of the state record.
#include "engines/esm/esm_conventions.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engines/esm/esm_state.h"

namespace {

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

TEST(EsmConventions, InfinityStandInsAreTheLetteredMissingValues) {
  EXPECT_EQ(bits(kEsmPlusInfinity), bits(rtMissingFromChar(u'I')));
  EXPECT_EQ(bits(kEsmMinusInfinity), bits(rtMissingFromChar(u'M')));
  // STATE LIMIT is HUGE / 100 to 12 digits (the stated constants differ in the last ones); the
  // default tolerance is the double with bits 0x3D3F300000000004.
  EXPECT_NEAR(kEsmStateLimit / (kEsmHuge / 100.0), 1.0, 1e-12);
  EXPECT_EQ(bits(kEsmDefaultWeightTolerance), 0x3D3F300000000004ull);
}

TEST(EsmConventions, GuardedQuotient) {
  struct Case {
    double a, b;
    uint64_t expected;
  };
  const Case cases[] = {
      {6.0, 3.0, bits(2.0)},                    // |b| >= 1: plain
      {1.0, 0.25, bits(4.0)},                   // |a| < |b|·HUGE: plain
      {1.0, 0.0, bits(kEsmPlusInfinity)},       // a > 0 over zero
      {-1.0, 0.0, bits(kEsmMinusInfinity)},     // a < 0 over zero
      {0.0, 0.0, bits(kRtMissing)},             // 0/0
      {1e200, 1e-200, bits(kEsmPlusInfinity)},  // would overflow, same signs
      {-1e200, 1e-200, bits(kEsmMinusInfinity)},
      {1e200, -1e-200, bits(kEsmMinusInfinity)},
      {-1e200, -1e-200, bits(kEsmPlusInfinity)},
      {kRtMissing, 2.0, bits(kRtMissing)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bits(esmGuardedQuotient(c.a, c.b)), c.expected) << c.a << " / " << c.b;
  }
}

TEST(EsmConventions, WeightCountsAndRecordWidthsPerModel) {
  struct Row {
    int32_t model, weights, width, seasonColumn;
  };
  const Row rows[] = {
      {kEsmSimple, 1, 7, -1}, {kEsmLinear, 2, 8, -1},      {kEsmDampTrend, 3, 8, -1},
      {kEsmDouble, 1, 8, -1}, {kEsmSeasonal, 2, 8, 7},     {kEsmAddWinters, 3, 9, 8},
      {kEsmWinters, 3, 9, 8}, {kEsmMultSeasonal, 2, 8, 7}, {8, 0, 0, -1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(esmWeightCount(r.model), r.weights) << r.model;
    EXPECT_EQ(esmRecordWidth(r.model), r.width) << r.model;
    EXPECT_EQ(esmSeasonColumn(r.model), r.seasonColumn) << r.model;
  }
}

TEST(EsmConventions, FlagsTreatNullAsAllValid) {
  const uint8_t flags[] = {0, 1};
  EXPECT_FALSE(esmIsFlagged(nullptr, 1));
  EXPECT_FALSE(esmIsFlagged(flags, 0));
  EXPECT_TRUE(esmIsFlagged(flags, 1));
}

}  // namespace
