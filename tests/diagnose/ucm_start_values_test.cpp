// Start values of a UCM candidate from the estimates of the candidate fitted before it: which
// terms take an estimate, how cycles are matched, the floor of a variance estimated at zero, and
// what reaches the engine's description (only values it does not have, only estimated ones).
#include "diagnose/ucm_start_values.h"

#include <gtest/gtest.h>

#include <numbers>

#include "diagnose/ucm_trial_fit.h"
#include "engines/ucm/spec_description.h"
#include "ucm_selection_fixture.h"

namespace {

using ucmdiag::SelectionTest;

constexpr UcmVarianceTerm kFree{true, false, kRtMissing};
constexpr UcmVarianceTerm kZero{true, true, 0.0};

// A template with every variance free and two cycles, and its estimates: the slope's variance
// on zero, the second cycle of period 20.
struct Fitted {
  UcmComponentSet set;
  UcmTrialFit fit;
  Fitted() {
    set.irregular = set.level = set.slope = set.season = kFree;
    set.seasonLength = 4;
    set.cycles[0] = set.cycles[1] = UcmCycleChoice{true};
    fit.irregular.variance = 2.0;
    fit.level.variance = 0.5;
    fit.slope.variance = 1e-12;
    fit.season.variance = 0.01;
    fit.cycles[0] = UcmCycleEstimate{0.7, 8.0, UcmTermEstimate{0.3}};
    fit.cycles[1] = UcmCycleEstimate{0.9, 20.0, UcmTermEstimate{0.4}};
  }
};

TEST(UcmStartValues, KeptTermsStartAtTheirEstimates) {
  const Fitted f;
  UcmComponentSet next = f.set;
  next.slope = kFree;
  next.season = kZero;                                // fixed: no start value
  next.cycles[0] = UcmCycleChoice{true, 20.0, true};  // the second cycle, period fixed, in front
  next.cycles[1] = {};
  const UcmStartValues s = dgUcmStartValuesFrom(f.fit, f.set, next);
  EXPECT_EQ(s.irregular, 2.0);
  EXPECT_EQ(s.level, 0.5);
  // A variance estimated at zero starts at 1e-3 of the largest one.
  EXPECT_DOUBLE_EQ(s.slope, 2e-3);
  EXPECT_TRUE(rtIsMissing(s.season));
  EXPECT_TRUE(rtIsMissing(s.autoreg));
  EXPECT_EQ(s.cycles[0].damping, 0.9);
  EXPECT_TRUE(rtIsMissing(s.cycles[0].period));
  EXPECT_EQ(s.cycles[0].variance, 0.4);
  EXPECT_TRUE(rtIsMissing(s.cycles[1].damping));

  // A term the fitted model did not have, or had fixed, gets nothing; a cycle with a free period
  // takes the cycle in its own slot with its period.
  UcmComponentSet fixedLevel = f.set;
  fixedLevel.level = kZero;
  UcmComponentSet wider = f.set;
  wider.autoreg = kFree;
  const UcmStartValues t = dgUcmStartValuesFrom(f.fit, fixedLevel, wider);
  EXPECT_TRUE(rtIsMissing(t.level));
  EXPECT_TRUE(rtIsMissing(t.autoreg));
  EXPECT_EQ(t.cycles[1].period, 20.0);
  EXPECT_EQ(t.cycles[1].damping, 0.9);
}

// The values reach the description of the next candidate in its cycle order; a value the
// description has, or a fixed one, is left alone.
TEST_F(SelectionTest, StartValuesFillTheDescription) {
  const Fitted f;
  UcmComponentSet next = f.set;
  next.season = kZero;
  next.cycles[0] = {};
  UcmCandidateModel model;
  model.assign(SpecTransform{}, next, {});
  UcmDescription* d = nullptr;
  ASSERT_EQ(ucmDescriptionFromSpec(pool_, &model.record(), &d), 0);
  const UcmStartValues s = dgUcmStartValuesFrom(f.fit, f.set, next);
  d->ucm.Irregular.variance = 7.0;  // as if given in the model
  dgUcmApplyStartValues(s, next, &d->ucm);
  EXPECT_EQ(d->ucm.Irregular.variance, 7.0);
  EXPECT_EQ(d->ucm.Level.variance, 0.5);
  EXPECT_DOUBLE_EQ(d->ucm.Slope.variance, 2e-3);
  ASSERT_EQ(d->ucm.nseason, 1);
  EXPECT_EQ(d->ucm.Season[0].variance, 0.0);
  ASSERT_EQ(d->ucm.ncycle, 1);
  EXPECT_EQ(d->ucm.Cycle[0].rho, 0.9);
  EXPECT_DOUBLE_EQ(d->ucm.Cycle[0].lambda, 2.0 * std::numbers::pi / 20.0);
  EXPECT_EQ(d->ucm.Cycle[0].variance, 0.4);
}

}  // namespace
