// The component tests from the final filtered state of built models. The Nile local level's
// final filtered level and its variance are statsmodels' (ucm_forecast_reference.py: at the
// last data point the smoothed level is the filtered one); the chi-square value and its tail:
//   from scipy.stats import chi2; q = 798.370292608**2 / 4032.15794181; chi2.sf(q, 1)
//   -> 158.07791592431087, 2.9758837996961314e-36
#include "engines/ucm/final_state_tests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engines/ucm/component_item.h"
#include "engines/ucm/system_update.h"
#include "runtime/missing.h"
#include "ucm_model_fixture.h"

namespace {

std::string spec(const std::string& body) {
  return R"(<UCMSpec version="1" name="m">)" + body + "</UCMSpec>";
}

class UcmFinalStateTest : public ucmtest::ModelTest {
 protected:
  UcmFinalStateTests run(const std::string& body, const std::vector<double>& y) {
    UcmFinalStateTests t{};
    UcmDescription* d = describe(spec(body));
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return t;
    UcmStateSpace* s = buildForValues(d, y);
    EXPECT_NE(s, nullptr);
    if (s == nullptr) return t;
    EXPECT_EQ(ucmRefreshSystem(s->model), 0);
    EXPECT_EQ(ucmFinalStateTests(s->model, pool_, &t), 0);
    return t;
  }
};

TEST_F(UcmFinalStateTest, NileLevelAgainstStatsmodelsFinalState) {
  const UcmFinalStateTests t =
      run(R"(<Irregular initialVariance="15099"/><Level initialVariance="1469.1"/>)",
          test_support::exampleSeries("nile.csv"));
  ASSERT_EQ(t.rowCount, 1);
  const UcmComponentTestRow& level = t.rows[0];
  EXPECT_EQ(level.kind, kUcmSeriesLevel);
  EXPECT_NEAR(level.finalValue, 798.370292608, 1e-6);
  EXPECT_NEAR(level.finalVariance, 4032.15794181, 1e-5);
  EXPECT_EQ(level.test.degreesOfFreedom, 1);
  EXPECT_NEAR(level.test.statistic, 158.07791592431087, 1e-6);
  EXPECT_NEAR(level.test.pValue, 2.9758837996961314e-36, 1e-42);
}

TEST_F(UcmFinalStateTest, StructuralModelRowsPerComponent) {
  const UcmFinalStateTests t = run(R"(<Irregular initialVariance="1.3e-4"/>
      <Level initialVariance="7e-4"/><Slope initialVariance="1e-6"/>
      <Season length="12" type="TRIG" initialVariance="6.4e-5"/>
      <Cycle nCycles="1"><CycleTerm index="0" period="40" dampingFactor="0.9"
                                         initialVariance="1e-5"/></Cycle>)",
                                   test_support::exampleSeries("airline.csv", true));
  ASSERT_EQ(t.rowCount, 4);
  EXPECT_EQ(t.rows[0].kind, kUcmSeriesLevel);
  EXPECT_EQ(t.rows[1].kind, kUcmSeriesSlope);
  const UcmComponentTestRow& season = t.rows[2];
  EXPECT_EQ(season.kind, kUcmSeriesSeason);
  EXPECT_EQ(season.test.degreesOfFreedom, 11);
  ASSERT_EQ(season.harmonicCount, 6);
  EXPECT_EQ(season.harmonicNumbers, nullptr);  // every harmonic, numbered 1 to 6 in order
  for (int32_t h = 0; h < 5; ++h) EXPECT_EQ(season.harmonicDf[h], 2) << h;
  EXPECT_EQ(season.harmonicDf[5], 1);
  const UcmComponentTestRow& cycle = t.rows[3];
  EXPECT_EQ(cycle.kind, kUcmSeriesCycle);
  EXPECT_EQ(cycle.test.degreesOfFreedom, 2);
  // The amplitude's share of the final level follows from the rows themselves.
  EXPECT_NEAR(cycle.amplitudePercent, cycle.amplitude / std::fabs(t.rows[0].finalValue) * 100.0,
              1e-12);
  EXPECT_TRUE(rtIsMissing(t.rows[0].amplitude));
}

}  // namespace
