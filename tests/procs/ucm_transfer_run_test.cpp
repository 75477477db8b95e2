// Whole steps with a transfer-function input: UK driver deaths as a local level with the
// seat-belt law and its first lag (TF law / NUM=1), against the dense diffuse likelihood of
// tests/engines/ucm/transfer_design_reference.py; the first month is left out, its lagged law
// being before the data:
//   from row 1: variances 6282.464295 35831.50996
//   forecasts 1756.38687651, standard errors [218.0978435 288.78742926 345.29652367]
//   the law's effect where it holds in the month and the month before -357.1920837 (variance
//   82568.41009), in February 1983 alone -512.4357938 (variance 47566.66934)
// A denominator with dependent lags is refused with a message and the step ends cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

namespace fs = std::filesystem;

using procs_test::readCsv;

class UcmTransferRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmTransferRunTest() : ProgramRunFixture("tm-transfer-test") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("ukdriverdeaths.csv", "uk.csv");
  }
};

TEST_F(UcmTransferRunTest, LawAndItsFirstLagAgreeWithTheDiffuseLikelihood) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model deaths; irregular; level;"
          " tf law / num=1 print=(smooth filter); estimate outest=t.est;"
          " forecast lead=12 outfor=t.fore; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto est = readCsv(folder_ / "est.csv");
  ASSERT_FALSE(est["COMPONENT"].empty());
  std::map<std::string, double> variances;
  for (size_t i = 0; i < est["COMPONENT"].size(); ++i)
    variances[est["COMPONENT"][i]] = std::stod(est["ESTIMATE"][i]);
  EXPECT_NEAR(variances["Irregular"], 6282.464295, 6282.5 * 2e-5);
  EXPECT_NEAR(variances["Level"], 35831.50996, 35831.5 * 2e-5);
  // Every parameter in the data set's order, the input's terms last and named by their lag;
  // the law's coefficient is its February 1983 effect below, with that variance's root as its
  // standard error.
  const std::vector<std::string> components = {"Irregular", "Level", "law", "law_lag_1"};
  EXPECT_EQ(est["COMPONENT"], components);
  EXPECT_EQ(est["PARAMETER"][2], "Coefficient");
  for (const std::string& type : est["TYPE"]) EXPECT_EQ(type, "Estimated");
  for (const std::string& status : est["_STATUS_"]) EXPECT_EQ(status, "0 Converged");
  EXPECT_NEAR(variances["law"], -512.4357938, 0.02);
  EXPECT_NEAR(std::stod(est["STD"][2]), std::sqrt(47566.66934), 0.01);
  auto fore = readCsv(folder_ / "fore.csv");
  ASSERT_EQ(fore["FORECAST"].size(), 191u + 12u);  // from the second month
  const double standardErrors[3] = {218.0978435, 288.78742926, 345.29652367};
  for (size_t h = 0; h < 3; ++h) {
    EXPECT_NEAR(std::stod(fore["FORECAST"][191 + h]), 1756.38687651, 0.02) << h;
    EXPECT_NEAR(std::stod(fore["STD"][191 + h]), standardErrors[h], 0.02) << h;
  }
  // The law's effect, smoothed at the constant coefficients' estimates; in the lead the
  // filtered effect is the smoothed one.
  const struct {
    size_t row;  // February 1983 is row 168 of the data from February 1969
    double effect, variance;
  } effects[] = {{0, 0.0, 0.0},
                 {167, 0.0, 0.0},
                 {168, -512.4357938, 47566.66934},
                 {169, -357.1920837, 82568.41009},
                 {190, -357.1920837, 82568.41009},
                 {195, -357.1920837, 82568.41009}};
  for (const auto& e : effects) {
    EXPECT_NEAR(std::stod(fore["S_TF"][e.row]), e.effect, 0.02) << e.row;
    EXPECT_NEAR(std::stod(fore["VS_TF"][e.row]), e.variance, 1e-4 * e.variance + 1e-9) << e.row;
  }
  EXPECT_EQ(fore["F_TF"][195], fore["S_TF"][195]);
  EXPECT_EQ(fore["VF_TF"][195], fore["VS_TF"][195]);
  const std::string listing = listing_.str();
  EXPECT_NE(listing.find("Filtered Transfer Function"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Smoothed Transfer Function"), std::string::npos);
}

// The law through x(t) = d x(t-1) + w law(t) from a start level of 0, against the dense
// diffuse likelihood of tests/engines/ucm/transfer_denominator_reference.py:
//   variances 6284.26933 35477.41711, d -0.3335642983 (the fit's only parameter row besides
//   the variances), the effect in December 1984 -384.988868, which is the gain
//   w / (1 - d) = -384.988868 the law's effect keeps in the lead.
TEST_F(UcmTransferRunTest, ADenominatorIsEstimatedWithTheVariances) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model deaths; irregular; level;"
          " tf law / num=0 den=1 tfstart=0 print=smooth; estimate outest=t.est;"
          " forecast lead=12 outfor=t.fore; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  ASSERT_EQ(outcome.steps[0].status, 0) << log_.str();
  auto est = readCsv(folder_ / "est.csv");
  std::map<std::string, double> estimates;
  for (size_t i = 0; i < est["COMPONENT"].size(); ++i)
    estimates[est["COMPONENT"][i] + "/" + est["PARAMETER"][i]] = std::stod(est["ESTIMATE"][i]);
  EXPECT_NEAR(estimates["Irregular/Error Variance"], 6284.26933, 6284.3 * 1e-3);
  EXPECT_NEAR(estimates["Level/Error Variance"], 35477.41711, 35477.4 * 1e-3);
  EXPECT_NEAR(estimates["law/Denominator_1"], -0.3335642983, 1e-3);
  auto fore = readCsv(folder_ / "fore.csv");
  ASSERT_EQ(fore["S_TF"].size(), 192u + 12u);
  EXPECT_NEAR(std::stod(fore["S_TF"][191]), -384.988868, 0.5);
  EXPECT_NEAR(std::stod(fore["S_TF"][203]), -384.988868, 0.5);
  EXPECT_NEAR(std::stod(fore["S_TF"][100]), 0.0, 1e-9);  // before the law
  const std::string listing = listing_.str();
  EXPECT_NE(listing.find("Denominator_1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("Smoothed Transfer Function"), std::string::npos);
  // The note on the diffuse likelihood belongs to LIKELIHOOD=MARGINAL only.
  EXPECT_EQ(log_.str().find("diffuse likelihood"), std::string::npos) << log_.str();
}

TEST_F(UcmTransferRunTest, TheMarginalLikelihoodAskedForGivesTheNote) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model deaths; irregular; level;"
          " tf law / num=1; estimate likelihood=marginal; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
  EXPECT_NE(log_.str().find("estimated with the diffuse likelihood"), std::string::npos)
      << log_.str();
}

TEST_F(UcmTransferRunTest, ADenominatorWithDependentLagsIsRefusedAndTheStepEnds) {
  const auto outcome =
      run("proc ucm data=t.uk; id date interval=month; model deaths; irregular; level;"
          " deplag lags=1; tf law / num=1 den=1; forecast lead=12 outfor=t.fore; run;");
  ASSERT_EQ(outcome.steps.size(), 1u);
  EXPECT_NE(outcome.steps[0].status, 0);
  EXPECT_NE(log_.str().find("the transfer function of law has a denominator"), std::string::npos)
      << log_.str();
  EXPECT_FALSE(fs::exists(folder_ / "fore.csv"));
}

}  // namespace
