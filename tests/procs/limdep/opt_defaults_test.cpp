// The kernel family a model takes, and the default bounds and threshold ordering a fit adds:
// cases worked out by hand from the rules in fit_defaults.h.
#include "procs/limdep/estimation/fit_defaults.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "../kept_catalogue.h"
#include "ldv_test_support.h"

namespace {

using limdep::KernelFamily;
using limdep::ParameterRole;

// Several rows fit more than one family, so the table fixes which condition wins: sample selection
// comes before the equation count, a two-step stage turns that same model into a one-equation fit,
// and random parameters count only when there is a single equation.
TEST(LdvKernelFamily, ChosenInOrderFromTheModelsShape) {
  const struct {
    // Values in order: sample selection, two-step, equation count, logistic discrete count, random
    // parameters. Logistic equations do not add to the dimension: 3 - 2 = 1 stays one equation, 3
    // - 1 = 2 is bivariate and 3 - 0 = 3 is multivariate.
    limdep::KernelFamilyInputs model;
    KernelFamily want;
  } cases[] = {
      {{true, false, 2, 0, 0}, KernelFamily::kSampleSelection},
      {{true, true, 2, 0, 0}, KernelFamily::kOneEquation},  // a two-step stage
      {{false, false, 1, 0, 1}, KernelFamily::kRandomParameters},
      {{false, false, 2, 0, 1}, KernelFamily::kBivariate},  // random parameters need one equation
      {{false, false, 1, 0, 0}, KernelFamily::kOneEquation},
      {{false, false, 1, 1, 0}, KernelFamily::kOneEquation},  // one logistic equation
      {{false, false, 3, 2, 0}, KernelFamily::kOneEquation},  // one equation can correlate
      {{false, false, 3, 1, 0}, KernelFamily::kBivariate},
      {{false, false, 3, 0, 0}, KernelFamily::kMultivariate},
  };
  for (const auto& c : cases)
    EXPECT_EQ(limdep::ldvChooseKernelFamily(c.model), c.want)
        << c.model.sampleSelection << c.model.twoStep << " " << c.model.equationCount << " "
        << c.model.logisticDiscreteCount << " " << c.model.randomParameters;
}

// gtest builds a new fixture for each test, but the rows looped over inside one test share the
// step and its log.
struct LdvDefaultBoundsTest : ::testing::Test {
  testing_output::KeptCatalogue catalogue;
  ldvtest::Step step;
};

TEST_F(LdvDefaultBoundsTest, ScaleAndCorrelationDefaultsAndThresholdOrder) {
  // Intercept, _Sigma, Rho, two equations' limits: the first equation's first threshold is
  // fixed, the second's estimated.
  const std::vector<ParameterRole> roles = {{ParameterRole::kOrdinary, 0, false, "Intercept"},
                                            {ParameterRole::kScale, 0, false, "_Sigma"},
                                            {ParameterRole::kCorrelation, 0, false, "_Rho"},
                                            {ParameterRole::kLimit, 0, false, "_Limit2"},
                                            {ParameterRole::kLimit, 0, false, "_Limit3"},
                                            {ParameterRole::kLimit, 1, true, "_Limit1"},
                                            {ParameterRole::kLimit, 1, true, "_Limit2"}};
  // Plus or minus DBL_MAX stands for no bound on that side. Both vectors run parallel to the roles
  // and are changed in place.
  std::vector<double> lower(7, -DBL_MAX), upper(7, DBL_MAX);
  lower[0] = -3.0;  // a user bound on an ordinary parameter stays
  std::vector<limdep::OrderingConstraint> ordering;
  ASSERT_EQ(limdep::ldvApplyDefaultBounds(step.context, roles, lower, upper, ordering), 0);
  // The vectors are compared exactly, without a tolerance. The correlation is held within -0.99999
  // and 0.99999, while the limits stay unbounded here because their order is expressed as
  // constraints instead.
  const std::vector<double> wantLower = {
      -3.0, 1.053671212772351e-08, 1e-5 - 1.0, -DBL_MAX, -DBL_MAX, -DBL_MAX, -DBL_MAX};
  const std::vector<double> wantUpper = {DBL_MAX, DBL_MAX, 1.0 - 1e-5, DBL_MAX,
                                         DBL_MAX, DBL_MAX, DBL_MAX};
  EXPECT_EQ(lower, wantLower);
  EXPECT_EQ(upper, wantUpper);
  // _Limit2 >= gap; _Limit3 - _Limit2 >= gap; the second equation: _Limit2 - _Limit1 >= gap.
  ASSERT_EQ(ordering.size(), 3u);
  // Kind 3 constrains one parameter alone and kind 2 a pair; first and second are positions in the
  // roles, so 3 is _Limit2 and 4 is _Limit3.
  EXPECT_EQ(ordering[0].kind, 3);
  EXPECT_EQ(ordering[0].first, 3);
  EXPECT_EQ(ordering[1].kind, 2);
  EXPECT_EQ(ordering[1].first, 3);
  EXPECT_EQ(ordering[1].second, 4);
  // The chain restarts with the second equation: nothing links position 4 to 5, and its estimated
  // first threshold gets no constraint of its own.
  EXPECT_EQ(ordering[2].kind, 2);
  EXPECT_EQ(ordering[2].first, 5);
  EXPECT_EQ(ordering[2].second, 6);
}

TEST_F(LdvDefaultBoundsTest, AUserBoundOutsideTheDefaultRangeIsRefused) {
  const struct {
    ParameterRole::Kind kind;
    double lower, upper;
    // The expected return value, which also tells whether the message must appear.
    int32_t want;
  } cases[] = {
      {ParameterRole::kScale, 1e-12, DBL_MAX, 1},  // below the default scale bound
      {ParameterRole::kScale, 0.5, DBL_MAX, 0},
      {ParameterRole::kCorrelation, -DBL_MAX, 1.0, 1},  // 1 lies beyond 1 - margin
      {ParameterRole::kCorrelation, -1.0, DBL_MAX, 1},
      {ParameterRole::kCorrelation, -0.5, 0.9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lower);
    // Without this, the message of an earlier refused row would still be found when an accepted
    // row is checked.
    step.log.lines.clear();
    std::vector<double> lower = {c.lower}, upper = {c.upper};
    std::vector<limdep::OrderingConstraint> ordering;
    EXPECT_EQ(limdep::ldvApplyDefaultBounds(step.context, {{c.kind, 0, false, "P"}}, lower, upper,
                                            ordering),
              c.want);
    EXPECT_EQ(step.log.logged(688, 2083), c.want == 1);
  }
}

TEST_F(LdvDefaultBoundsTest, BoundsItemsGiveTheirMessages) {
  // The last field is 1 for a parameter and 0 for a plain number, whose value is the third field.
  // The items below keep pointers to these locals.
  limdep::RestrictName x1{nullptr, "X1", 0, 1}, x2{nullptr, "X2", 0, 1};
  limdep::RestrictName low{nullptr, "0.2", 0.2, 0}, high{nullptr, "0.3", 0.3, 0},
      one{nullptr, "1", 1.0, 0};
  limdep::RestrictionActivity activity;
  // Maps each name to its position in the bound vectors, so x1 is entry 0.
  activity.active = {{&x1, 0}, {&x2, 1}};
  const struct {
    // Each item starts with its relation, 1 for <= and 2 for >=, followed by the left and right
    // sides.
    std::vector<limdep::BoundItem> items;
    int32_t want, message;
  } cases[] = {
      // x1 <= 0.3, x1 <= 0.2: bounded twice, the tighter stays
      {{{1, {&x1}, {&high}}, {1, {&x1}, {&low}}}, 0, 134},
      // x1 >= 1, x1 <= 0.3
      {{{2, {&x1}, {&one}}, {1, {&x1}, {&high}}}, 1, 135},
      // x1 <= x2
      {{{1, {&x1}, {&x2}}}, 1, 2270},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    step.log.lines.clear();
    limdep::RestrictionStore store;
    store.bounds = c.items;
    std::vector<double> lower, upper;
    EXPECT_EQ(limdep::ldvPrepareBounds(step.context, store, activity, 2, lower, upper), c.want);
    EXPECT_TRUE(step.log.logged(688, c.message));
    // Only the doubly bounded row succeeds, so only there are the resulting bounds read: of 0.3
    // and 0.2, the upper bound kept is 0.2.
    if (c.message == 134) {
      EXPECT_EQ(upper[0], 0.2);
    }
  }
}

}  // namespace
