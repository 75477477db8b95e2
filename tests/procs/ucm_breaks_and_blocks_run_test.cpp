// Whole PROC UCM steps on the log UK driver deaths and the log airline series: the break check a
// RANDOMREG statement asks for, listed per month against statsmodels
// (ucm_regression_breaks_reference.py); a trigonometric block season, whose likelihood follows
// statsmodels' time-varying model (ucm_block_season_reference.py) and whose description says
// so; and the row order of the start values of a model with a regressor group, a spline
// regressor and an autoregression.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::tableRows;

class UcmBreaksAndBlocksRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmBreaksAndBlocksRunTest() : ProgramRunFixture("tm-breaks-blocks") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("ukdriverdeaths_month.csv", "uk.csv");
    copyExample("airline_log.csv", "air.csv");
  }

  // Runs a program of one step that must succeed; returns that run's listing alone.
  std::string runStep(const std::string& program) {
    listing_.str("");
    log_.str("");
    const host::RunOutcome outcome = run(program);
    EXPECT_EQ(outcome.steps.size(), 1u);
    if (!outcome.steps.empty()) {
      EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    }
    return listing_.str();
  }
};

// statsmodels: the law's shift at observations 171, 181 and 192 (estimate, standard error,
// chi-square); before the law (observation 170 and earlier) the coefficient has no information.
TEST_F(UcmBreaksAndBlocksRunTest, ARandomRegressorsBreakCheckIsListedPerObservation) {
  const std::string listing =
      runStep("proc ucm data=t.uk; id date interval=month; model logdeaths;"
          " irregular variance=0.0035 noest; level variance=0.0004 noest;"
          " randomreg law / variance=0.001 noest break;"
          " splineseason length=12 knots=(2 3 4 5 6 7 8 9 10 11) degree=1 variance=0.0001 noest"
          " break;"
          " outlier print=detail; forecast lead=0; run;");
  // One table: the spline season's block has 11 elements.
  const size_t first = listing.find("Structural Breaks");
  ASSERT_NE(first, std::string::npos) << listing;
  EXPECT_EQ(listing.find("Structural Breaks", first + 1), std::string::npos);
  const auto rows = tableRows(listing, "Structural Breaks");
  ASSERT_EQ(rows.size(), 192u);
  const struct {
    size_t obs;
    double estimate, stdErr, chiSquare;
  } cases[] = {{171, 0.08929715435, 0.09439621625, 0.8948826038},
               {181, 0.09298105663, 0.07794509804, 1.423021098},
               {192, 0.04267623847, 0.1010695126, 0.1782920274}};
  for (const auto& c : cases) {
    const std::vector<std::string>& row = rows[c.obs - 1];
    ASSERT_EQ(row.size(), 7u) << c.obs;
    EXPECT_EQ(row[0], std::to_string(c.obs));
    EXPECT_NEAR(std::stod(row[2]), c.estimate, 1e-7) << c.obs;
    EXPECT_NEAR(std::stod(row[3]), c.stdErr, 1e-6) << c.obs;
    EXPECT_NEAR(std::stod(row[4]), c.chiSquare, 0.006) << c.obs;
    EXPECT_EQ(row[5], "1");
  }
  EXPECT_NE(listing.find("Outlier Summary"), std::string::npos);
}

// statsmodels' log likelihood of the same model is 26.17200129; the procedure leaves out
// -0.5 log 2 pi for each of its 4 diffuse elements: 29.84775542.
TEST_F(UcmBreaksAndBlocksRunTest, ATrigonometricBlockSeasonIsBuiltAndDescribed) {
  const std::string program =
      "proc ucm data=t.air; id date interval=month; model logair;"
      " irregular variance=0.001 noest; level variance=0.0005 noest;"
      " blockseason nblocks=4 blocksize=3 variance=0.0001 noest TYPE;"
      " forecast lead=0; run;";
  auto withType = [&program](const std::string& type) {
    std::string text = program;
    const size_t at = text.find("TYPE");
    return text.replace(at, 4, type);
  };
  const std::string trig = runStep(withType("type=trig"));
  const auto fit = tableRows(trig, "Likelihood Based Fit Statistics");
  ASSERT_FALSE(fit.empty()) << trig;
  ASSERT_GE(fit[0].size(), 4u);
  EXPECT_NEAR(std::stod(fit[0][3]), 29.84775542, 1e-3);
  const auto block = tableRows(trig, "Summary of Block Seasons");
  ASSERT_EQ(block.size(), 1u) << trig;
  EXPECT_EQ(block[0][1], "Trigonometric");

  const std::string dummy = runStep(withType(""));
  const auto dummyBlock = tableRows(dummy, "Summary of Block Seasons");
  ASSERT_EQ(dummyBlock.size(), 1u);
  EXPECT_EQ(dummyBlock[0][1], "Dummy");
  // The dummy form is another model.
  const auto dummyFit = tableRows(dummy, "Likelihood Based Fit Statistics");
  ASSERT_FALSE(dummyFit.empty());
  EXPECT_GT(std::fabs(std::stod(dummyFit[0][3]) - 29.84775542), 0.01);
}

// The start values: irregular, level, then the regression part's two variances (the RANDOMREG
// group's, the spline regressor's), then the autoregression's damping and variance, in whatever
// order the estimates come (the engine reports the autoregression before the level).
TEST_F(UcmBreaksAndBlocksRunTest, StartValuesListTheRegressionVariancesBeforeTheAutoregression) {
  const std::string listing =
      runStep("proc ucm data=t.uk; id date interval=month; model logdeaths;"
          " irregular; level; autoreg; randomreg law;"
          " splinereg month knots=(4 8) degree=1; forecast lead=0; run;");
  const auto rows = tableRows(listing, "Initial Values of the Parameters");
  ASSERT_EQ(rows.size(), 6u) << listing;
  EXPECT_EQ(rows[0][0], "Irregular");
  EXPECT_EQ(rows[1][0], "Level");
  for (size_t i : {2, 3}) {
    EXPECT_NE(rows[i][0], "AutoReg") << i;
    std::string row;
    for (const std::string& cell : rows[i]) row += cell + " ";
    EXPECT_NE(row.find("Error Variance"), std::string::npos) << row;
  }
  EXPECT_EQ(rows[4][0], "AutoReg");
  EXPECT_EQ(rows[4][1], "Damping");
  EXPECT_EQ(rows[5][0], "AutoReg");
  EXPECT_EQ(rows[5][1], "Error");
}

}  // namespace
