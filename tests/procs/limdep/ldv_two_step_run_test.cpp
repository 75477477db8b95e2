// The second stage of the two-step estimator over a group's stored rows: the ratio of every row,
// the weighted regression of the selected rows with its ordinary and corrected covariance (a
// normalised WEIGHT variable), against the "weighted" lines of ldv_two_step_reference.py; and
// the groups it refuses (no usable weight, no more selected rows than regressors).
#include "procs/limdep/runs/heckman_two_step_run.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "interval/packed_index.h"
#include "ldv_test_support.h"

namespace limdep {
namespace {

// Eight rows [1, x, z, weight, y]: the selection equation 0.2 + 0.8 x (its estimates' covariance
// [[0.04, 0.01], [0.01, 0.09]]), the outcome y on an intercept and z where s is "yes".
struct TwoStepGroup {
  ldvtest::Step step;
  ModelSetup setup;
  GroupReading reading;
  ResponseRecord s, y;
  SelectionRecord rule;
  std::deque<ParameterRecord> parameters;
  void* selectionItems[2] = {};
  void* outcomeItems[2] = {};
  void* twoStepItems[3] = {};
  const std::vector<double> covariance{0.04, 0.01, 0.09};

  ParameterRecord* parameter(const char* name, int32_t column, double value, int32_t active) {
    ParameterRecord& p = parameters.emplace_back();
    p.text = name;
    p.kind = kParamRegression;
    p.designColumn = column;
    p.value = value;
    p.activeIndex = active;
    return &p;
  }

  explicit TwoStepGroup(const std::vector<double>& weights,
                        const std::vector<int>& chosen = {1, 0, 1, 1, 1, 1, 0, 1}) {
    s.kind = kResponseDiscrete;
    y.kind = kResponseContinuous;
    y.selection = &rule;
    rule.response = &y;
    setup.responses = {&s, &y};
    setup.selectionResponse = &s;
    setup.selectRecords = {&rule};
    setup.sampleSelection = true;
    setup.equations.resize(2);
    setup.equations[0].name = "s";
    setup.equations[0].response = &s;
    setup.equations[1].name = "y";
    setup.equations[1].response = &y;
    selectionItems[0] = parameter("s.Intercept", 0, 0.2, 0);
    selectionItems[1] = parameter("s.x", 1, 0.8, 1);
    outcomeItems[0] = twoStepItems[0] = parameter("y.Intercept", 0, 0, -1);
    outcomeItems[1] = twoStepItems[1] = parameter("y.z", 2, 0, -1);
    twoStepItems[2] = parameter("_y.lambda", -1, 0, -1);
    setup.equations[0].regressionParameters = {2, 2, selectionItems};
    setup.equations[1].regressionParameters = {2, 2, outcomeItems};
    setup.twoStepRegressors = {3, 3, twoStepItems};
    setup.twoStepParameters = {3, 3, twoStepItems};

    ObservationRowLayout& layout = reading.layout;
    layout.designCount = 3;
    layout.responseCount = 2;
    layout.hasWeight = true;
    layout.weightOffset = 24;
    layout.valuesOffset = 32;
    layout.valueIndex = {-1, 0};
    layout.rowSize = 40;
    const double x[8] = {-1.2, -0.5, 0.1, 0.4, 0.9, 1.3, -0.3, 0.7};
    const double z[8] = {0.5, -1.1, 0.3, 1.7, -0.4, 0.8, 1.0, -0.6};
    const double values[8] = {1.0, NAN, 0.4, 2.1, 0.7, 1.9, NAN, 0.2};
    for (size_t i = 0; i < 8; ++i) {
      const double outcome = chosen[i] != 0 ? values[i] : NAN;
      reading.rows.insert(reading.rows.end(), {1.0, x[i], z[i], weights[i], outcome});
      reading.selectedRecords.push_back(chosen[i] != 0 ? 0 : -1);
    }
    reading.totals.kept = 8;
  }
};

const std::vector<double> kWeights{1, 3, 2, 0.5, 1.5, 1, 2, 2.5};

TEST(LdvTwoStepRun, WeightedSecondStage) {
  const double lambdas[8] = {1.336475537123223, 0.929415848085643, 0.62859356331389,
                             0.498938257383342, 0.318170929905982, 0.207209783391367,
                             0.823522538023698, 0.384959959133972};
  const double coefficients[3] = {0.969832155246929, 0.869774543515354, -0.55878128372173};
  const struct {
    bool uncorrected;
    double covariance[6];
  } cases[] = {
      {true,
       {0.11936436879661, 0.018881033663159, 0.081121416285069, -0.169101608481381,
        -0.04748726234742, 0.327000242674708}},
      {false,
       {0.076831510445871, 0.013141474696738, 0.048181790711443, -0.086691280892104,
        -0.031450849342793, 0.123525757078186}},
  };
  for (const auto& c : cases) {
    TwoStepGroup group(kWeights);
    group.step.context.twoStepUncorrected = c.uncorrected;
    TwoStepGroupResult result;
    ASSERT_EQ(
        ldvHeckmanTwoStep(group.step.context, group.setup, group.reading, group.covariance, result),
        0);
    // Every row has its ratio, selected or not.
    ASSERT_EQ(result.lambdas.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_NEAR(result.lambdas[i], lambdas[i], 1e-13) << i;
    EXPECT_EQ(result.frequencySum, 6);
    EXPECT_EQ(result.selectedCount, 6);
    EXPECT_NEAR(result.observations, 6, 1e-12);  // normalised weights sum to N
    EXPECT_NEAR(result.regression.rss, 0.566690707071942, 1e-12);
    for (int32_t k = 0; k < 3; ++k) {
      const ParameterRecord& p = *static_cast<ParameterRecord*>(group.twoStepItems[k]);
      EXPECT_EQ(p.activeIndex, k);
      EXPECT_NEAR(p.value, coefficients[k], 1e-12) << k;
    }
    for (int32_t k = 0; k < 6; ++k)
      EXPECT_NEAR(result.covariance[k], c.covariance[k], 1e-12) << c.uncorrected << " " << k;
    EXPECT_NEAR(result.stdErrors[2], std::sqrt(c.covariance[5]), 1e-12);
    // The ratio is read right after the stored row when it becomes a regressor.
    EXPECT_EQ(static_cast<ParameterRecord*>(group.twoStepItems[2])->designColumn, 5);
  }
}

TEST(LdvTwoStepRun, GroupsWithoutASecondStage) {
  {
    // Selected rows of (almost) no weight: message 2026.
    std::vector<double> tiny(8, 1e-20);
    tiny[1] = tiny[6] = 1;
    TwoStepGroup group(tiny);
    TwoStepGroupResult result;
    EXPECT_EQ(
        ldvHeckmanTwoStep(group.step.context, group.setup, group.reading, group.covariance, result),
        1);
    EXPECT_TRUE(group.step.log.logged(kLdvMessageSet, 2026));
  }
  {
    // Three selected rows for three regressors: message 2058.
    TwoStepGroup group(kWeights, {1, 0, 1, 0, 0, 1, 0, 0});
    TwoStepGroupResult result;
    EXPECT_EQ(
        ldvHeckmanTwoStep(group.step.context, group.setup, group.reading, group.covariance, result),
        1);
    EXPECT_TRUE(group.step.log.logged(kLdvMessageSet, 2058));
    EXPECT_FALSE(group.step.log.logged(kLdvMessageSet, 2026));
  }
}

}  // namespace
}  // namespace limdep
