// The transform test: the automatic choice on the airline and Nile series, fixed transforms
// that apply or do not, and the statuses of short series and non-positive values.
#include "diagnose/transform_test.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/example_data.h"
#include "support/tracking_pool.h"

namespace {

// run wraps one call of the transform test, with a pool of its own and settings spanning the whole
// series, and hands back status and choice together. The tests then compare the two with what each
// series and code should give.
struct Outcome {
  int32_t status;
  DiagTransform choice;
};

Outcome run(const std::vector<double>& y, int32_t code, int32_t season, double parameter = 0.0) {
  test_support::TrackingPool pool;
  TransformTestSettings s;
  s.code = code;
  s.parameter = parameter;
  s.option = 1;
  s.season = season;
  s.end = static_cast<int64_t>(y.size());
  // Zeroed first, so the choice never holds indeterminate values, whatever the call writes.
  Outcome out{};
  out.status = dgsTransformTest(pool.pool(), &s, y.data(), &out.choice);
  // Everything taken from the pool must be back by the time the call returns, on failing statuses
  // too.
  EXPECT_EQ(pool.live(), 0);
  return out;
}

TEST(DiagnoseTransformTest, AutomaticChoice) {
  const Outcome airline = run(test_support::exampleSeries("airline.csv"), 10, 12);
  EXPECT_EQ(airline.status, 0);
  EXPECT_EQ(airline.choice.code, 1);
  EXPECT_EQ(airline.choice.option, 1);
  const Outcome nile = run(test_support::exampleSeries("nile.csv"), 10, 1);
  EXPECT_EQ(nile.status, 0);
  EXPECT_EQ(nile.choice.code, 0);
}

TEST(DiagnoseTransformTest, Table) {
  struct Case {
    const char* name;
    std::vector<double> y;
    int32_t code;
    double parameter;
    int32_t status;
    int32_t chosen;
  };
  // The three series differ only in their third value, 4, 0 or -2, so a change of status comes
  // from that value alone.
  const std::vector<double> positive = {3, 5, 4, 6, 8, 7, 9, 12, 10, 13};
  const std::vector<double> withZero = {3, 5, 0, 6, 8, 7, 9, 12, 10, 13};
  const std::vector<double> negative = {3, 5, -2, 6, 8, 7, 9, 12, 10, 13};
  const Case cases[] = {
      {"none", positive, 0, 0.0, 0, 0},
      {"log with a zero", withZero, 1, 0.0, -7, 0},
      {"log on five values", {1, 2, 3, 4, 5}, 1, 0.0, 0, 1},
      {"auto with a zero", withZero, 10, 0.0, -7, 0},
      {"auto on five values", {1, 2, 3, 4, 5}, 10, 0.0, -2, 0},
      {"square root", positive, 2, 0.0, 0, 2},
      {"square root of a negative value", negative, 2, 0.0, -88, 0},
      {"logit", positive, 3, 0.0, 0, 3},
      {"Box-Cox", positive, 4, 0.5, 0, 4},
  };
  for (const Case& c : cases) {
    const Outcome out = run(c.y, c.code, 1, c.parameter);
    EXPECT_EQ(out.status, c.status) << c.name;
    EXPECT_EQ(out.choice.code, c.chosen) << c.name;
    // The settings' parameter and option travel with every outcome but null settings.
    EXPECT_EQ(out.choice.parameter, c.code == 0 ? 0.0 : c.parameter) << c.name;
  }
  // Filled with values that differ from the expected ones, so the checks prove that null settings
  // overwrite the choice with code 0 and option 2.
  DiagTransform choice{7, 3.0, 0};
  EXPECT_EQ(dgsTransformTest(nullptr, nullptr, positive.data(), &choice), 0);
  EXPECT_EQ(choice.code, 0);
  EXPECT_EQ(choice.option, 2);
}

}  // namespace
