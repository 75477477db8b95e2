// Restrictions against the parameter list of a Tobit of affairs (Intercept, age, yearsmarried,
// _Sigma): the constraint matrix the optimizer takes, worked out by hand from the statements;
// simple bounds; and the messages for names that are no parameters.
#include "procs/limdep/model/constraint_rows.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "../kept_catalogue.h"
#include "model_test_support.h"
#include "procs/limdep/estimation/model_preparation.h"
#include "procs/limdep/frame/procedure_messages.h"

namespace {

using ldvtest::HandDesign;
using ldvtest::ModelRun;

// The Tobit's statements followed by `statements`, set up and named; the restriction names
// marked as the active parameters.
struct RestrictedRun {
  ModelRun run;
  HandDesign hand;
  limdep::ParameterDesign design;
  limdep::RestrictionActivity activity;
  explicit RestrictedRun(const std::string& statements)
      : run("affairs",
            "proc drav data=a; model affairs = age yearsmarried / censored(lb=0); " + statements) {
    hand.effect("Intercept", {"Intercept"});
    hand.effect("age", {"age"});
    hand.effect("yearsmarried", {"yearsmarried"});
    design.design = &hand.design;
    EXPECT_EQ(run.status, 0) << statements;
    EXPECT_EQ(limdep::ldvMatchEffectsByLabel(run.setup, design), 0);
    EXPECT_EQ(limdep::ldvBuildParameters(run.context(), run.setup, design), 0);
    EXPECT_EQ(run.setup.parameters.count, 4);
    limdep::ldvMarkParameters(run.setup, store(), activity);
  }
  limdep::RestrictionStore& store() { return *run.context().restrictions; }
};

class LdvConstraintRowsTest : public ::testing::Test {
  testing_output::KeptCatalogue catalogue_;
};

TEST_F(LdvConstraintRowsTest, ConstraintMatrixOfRestrictionsTestAndThresholdOrder) {
  RestrictedRun r(
      "restrict age + 2*yearsmarried = 1, age <= 3 - yearsmarried, _Sigma > 0.5;"
      " test age = 0, yearsmarried = 0;");
  limdep::PreparedRestrictions prepared;
  ASSERT_EQ(limdep::ldvPrepareRestrictions(r.run.context(), r.store(), r.activity, prepared), 0);
  prepared.currentTest = &r.store().tests[0];
  const std::vector<limdep::OrderingConstraint> ordering = {{1, 2, 2}, {3, 0, 3}};
  limdep::ConstraintSources sources;
  sources.restrictions = &prepared;
  sources.activity = &r.activity;
  sources.ordering = &ordering;
  sources.activeParameterCount = 4;
  sources.thresholdGap = 1e-5;
  const limdep::ConstraintMatrix m = limdep::ldvAssembleConstraints(sources);
  // Every row reads row . (Intercept, age, yearsmarried, _Sigma) >= rhs, equalities "=":
  //   age + 2 ym = 1                      ->  ( 0  1  2  0) = 1
  //   the test: age = 0, ym = 0           ->  ( 0  1  0  0) = 0, (0 0 1 0) = 0
  //   age <= 3 - ym  <=>  -age - ym >= -3 ->  ( 0 -1 -1  0) >= -3
  //   _Sigma > 0.5, moved outward         ->  ( 0  0  0  1) >= 0.5 * 1.0000000105367122
  //                                                              + 1.053671212772351e-08
  //   ordering kind 2: ym - age >= gap    ->  ( 0 -1  1  0) >= 1e-5
  //   ordering kind 3: _Sigma >= gap      ->  ( 0  0  0  1) >= 1e-5
  const std::vector<double> rows = {0,  1, 2, 0, 0, 1, 0, 0,  0, 0, 1, 0, 0, -1,
                                    -1, 0, 0, 0, 0, 1, 0, -1, 1, 0, 0, 0, 0, 1};
  const std::vector<double> rhs = {
      1, 0, 0, -3, 0.5 * 1.0000000105367122 + 1.053671212772351e-08, 1e-5, 1e-5};
  EXPECT_EQ(m.equalityCount, 3);
  EXPECT_EQ(m.rowCount, 7);
  EXPECT_EQ(m.columnCount, 4);
  EXPECT_EQ(m.rows, rows);
  EXPECT_EQ(m.rhs, rhs);
  // The labels as the output shows them.
  EXPECT_EQ(prepared.restrictLabels[0], " AGE + 2 * YEARSMARRIED  =  1 ");
  EXPECT_EQ(prepared.testLabels[0], " AGE  =  0 ,  YEARSMARRIED  =  0 ");
  // A TEST without options is a Wald test.
  EXPECT_EQ(r.store().tests[0].kindBits & 0x80, 0x80);
}

TEST_F(LdvConstraintRowsTest, SimpleBounds) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  struct Case {
    const char* statement;
    int32_t result;
    std::vector<double> lower, upper;
  };
  const Case cases[] = {
      // x > c gives c * 1.0000000000000002 (0 stays 0); c < x gives c * 0.9999999999999999;
      // a second lower bound keeps the larger and reports -1.
      {"bounds age > 0, yearsmarried >= 1, 2 <= yearsmarried, 0.5 < _Sigma, _Sigma <= 4;",
       -1,
       {-kHuge, 0, 2, 0.49999999999999994},
       {kHuge, kHuge, kHuge, 4}},
      {"bounds age >= 2, age <= 1;", -3, {-kHuge, 2, -kHuge, -kHuge}, {kHuge, 1, kHuge, kHuge}},
      {"bounds age >= 1, age <= 1;", -2, {-kHuge, 1, -kHuge, -kHuge}, {kHuge, 1, kHuge, kHuge}},
      {"bounds intercept age yearsmarried <= 10;",
       0,
       {-kHuge, -kHuge, -kHuge, -kHuge},
       {10, 10, 10, kHuge}},
  };
  for (const Case& c : cases) {
    RestrictedRun r(c.statement);
    std::vector<double> lower, upper;
    EXPECT_EQ(limdep::ldvInitBounds(r.store(), r.activity, 4, lower, upper), c.result)
        << c.statement;
    EXPECT_EQ(lower, c.lower) << c.statement;
    EXPECT_EQ(upper, c.upper) << c.statement;
  }
}

TEST_F(LdvConstraintRowsTest, NamesThatAreNoParameters) {
  struct Case {
    const char* statement;
    int32_t result;
    int32_t message;
  };
  const Case cases[] = {
      {"restrict nosuch = 0;", 1, 71},
      {"restrict age = 2 * nosuch;", 1, 71},
      {"restrict age * yearsmarried = 0;", 1, 70},
      {"bounds nosuch >= 0;", 1, 72},
      {"test age = 0, nosuch = 1;", 1, 71},
      {"init nosuch = 1;", 0, 73},  // a warning only
  };
  for (const Case& c : cases) {
    RestrictedRun r(c.statement);
    limdep::PreparedRestrictions prepared;
    int32_t result =
        limdep::ldvPrepareRestrictions(r.run.context(), r.store(), r.activity, prepared);
    if (result == 0)
      result = limdep::ldvReportUnusedRestrictNames(r.run.context(), r.store(), r.activity);
    EXPECT_EQ(result, c.result) << c.statement;
    EXPECT_TRUE(r.run.step.log.logged(limdep::kRestrictMessageSet, c.message))
        << c.statement << (r.run.step.log.lines.empty() ? "" : r.run.step.log.lines.back());
  }
}

TEST_F(LdvConstraintRowsTest, LongTestLabelsAreCut) {
  std::string chain = "test age = 0";
  for (int k = 0; k < 30; ++k) chain += ", yearsmarried = " + std::to_string(k);
  RestrictedRun r(chain + ";");
  limdep::PreparedRestrictions prepared;
  ASSERT_EQ(limdep::ldvPrepareRestrictions(r.run.context(), r.store(), r.activity, prepared), 0);
  EXPECT_EQ(prepared.testLabels[0].size(), 256u);
  EXPECT_EQ(prepared.testLabels[0].substr(0, 12), " AGE  =  0 ,");
}

}  // namespace
