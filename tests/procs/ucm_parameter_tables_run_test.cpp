// The parameter tables of whole PROC UCM steps on the UK driver deaths (1969-1984) as a local
// level: the seat-belt law as an ordinary regressor, then as a transfer-function input with
// its first lag, whose coefficient rows follow the generalized least squares estimates at the
// maximum of the diffuse likelihood:
//   ucm_parameter_tables_reference.py: the law alone, from the first month,
//     variances 6273.348724 35648.85576, coefficient -492.0813083, standard error 215.7168742,
//     t -2.281144255
//   tests/engines/ucm/transfer_design_reference.py: the law and its first lag, from the second
//     month, coefficients -512.43579381 155.24371013, standard errors 218.0978435 both
// and a model whose variances are all given, which shows its fixed values alone.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "tests/procs/program_run_fixture.h"

namespace {

using procs_test::tableRows;

constexpr const char* kEstimates = "Final Estimates of the Free Parameters";
constexpr const char* kFixed = "Fixed Parameters in the Model";
constexpr const char* kInitial = "Initial Values of the Parameters";

class UcmParameterTablesRunTest : public procs_test::ProgramRunFixture {
 protected:
  UcmParameterTablesRunTest() : ProgramRunFixture("tm-parameter-tables") {}
  void SetUp() override {
    ProgramRunFixture::SetUp();
    copyExample("ukdriverdeaths.csv", "uk.csv");
  }

  std::string runStep(const std::string& program) {
    const host::RunOutcome outcome = run(program);
    EXPECT_EQ(outcome.steps.size(), 1u);
    if (!outcome.steps.empty()) {
      EXPECT_EQ(outcome.steps[0].status, 0) << log_.str();
    }
    return listing_.str();
  }

  // The cell `fromEnd` places before the end of a listing row as a number (the labels may
  // hold blanks; 1 is the last cell).
  static double number(const std::vector<std::string>& row, size_t fromEnd) {
    return std::stod(row.at(row.size() - fromEnd));
  }
};

TEST_F(UcmParameterTablesRunTest, AnOrdinaryRegressorsCoefficientFollowsTheVariances) {
  const std::string listing = runStep(
      "proc ucm data=t.uk; id date interval=month; model deaths = law;"
      " irregular; level; forecast lead=0; run;");
  const auto rows = tableRows(listing, kEstimates);
  ASSERT_EQ(rows.size(), 3u) << listing;
  EXPECT_EQ(rows[0][0], "Irregular");
  EXPECT_EQ(rows[1][0], "Level");
  EXPECT_NEAR(number(rows[0], 4), 6273.348724, 6273.35 * 2e-5);
  EXPECT_NEAR(number(rows[1], 4), 35648.85576, 35648.86 * 2e-5);
  ASSERT_EQ(rows[2].size(), 6u);
  EXPECT_EQ(rows[2][0], "law");
  EXPECT_EQ(rows[2][1], "Coefficient");
  EXPECT_NEAR(number(rows[2], 4), -492.0813083, 0.05);
  EXPECT_NEAR(number(rows[2], 3), 215.7168742, 0.01);
  EXPECT_NEAR(number(rows[2], 2), -2.28, 1e-9);  // two decimals
  // scipy: chi2.sf(2.281144255 ** 2, 1) = 0.02254 (four decimals shown).
  EXPECT_NEAR(number(rows[2], 1), 0.0225, 1e-9);
  // The coefficient has no start value, and nothing is fixed.
  EXPECT_EQ(tableRows(listing, kInitial).size(), 2u);
  EXPECT_EQ(listing.find(kFixed), std::string::npos);
}

TEST_F(UcmParameterTablesRunTest, TransferFunctionTermsAreNamedByTheirLags) {
  const std::string listing = runStep(
      "proc ucm data=t.uk; id date interval=month; model deaths; irregular; level;"
      " tf law / num=1; forecast lead=0; run;");
  const auto rows = tableRows(listing, kEstimates);
  ASSERT_EQ(rows.size(), 4u) << listing;
  const struct {
    const char* name;
    double estimate;
  } terms[] = {{"law", -512.43579381}, {"law_lag_1", 155.24371013}};
  for (size_t j = 0; j < 2; ++j) {
    const std::vector<std::string>& row = rows[2 + j];
    EXPECT_EQ(row[0], terms[j].name) << j;
    EXPECT_EQ(row[1], "Coefficient") << j;
    EXPECT_NEAR(number(row, 4), terms[j].estimate, 0.05) << j;
    EXPECT_NEAR(number(row, 3), 218.0978435, 0.01) << j;
  }
}

TEST_F(UcmParameterTablesRunTest, GivenVariancesAloneGiveOnlyTheFixedValues) {
  const std::string listing = runStep(
      "proc ucm data=t.uk; id date interval=month; model deaths;"
      " irregular variance=6000 noest; level variance=35000 noest; forecast lead=0; run;");
  const auto fixed = tableRows(listing, kFixed);
  ASSERT_EQ(fixed.size(), 2u) << listing;
  EXPECT_EQ(fixed[0][0], "Irregular");
  EXPECT_EQ(number(fixed[0], 1), 6000);
  EXPECT_EQ(fixed[1][0], "Level");
  EXPECT_EQ(listing.find(kEstimates), std::string::npos);
  EXPECT_EQ(listing.find(kInitial), std::string::npos);
}

// OUTEST= lists fixed values beside the estimates (type "Fixed", no standard error) in its own
// order: the regressor first, the fixed irregular, then the cycle's damping factor and period
// followed by the frequency the period comes from (2 pi / period, its standard error carried
// back through the same derivative), then the cycle's variance.
TEST_F(UcmParameterTablesRunTest, TheEstimatesDataSetListsFixedValuesAndTheCyclesFrequency) {
  runStep("proc ucm data=t.uk; id date interval=month; model deaths = law;"
          " irregular variance=6000 noest; level; cycle; estimate outest=t.est; run;");
  auto est = procs_test::readCsv(folder_ / "est.csv");
  const std::vector<std::string> parameters = {"Coefficient",    "Error Variance",
                                               "Error Variance", "Damping Factor",
                                               "Period",         "Frequency",
                                               "Error Variance"};
  ASSERT_EQ(est["PARAMETER"], parameters);
  const std::vector<std::string> components = {"law",   "Irregular", "Level", "Cycle",
                                               "Cycle", "Cycle",     "Cycle"};
  EXPECT_EQ(est["COMPONENT"], components);
  EXPECT_EQ(est["TYPE"][1], "Fixed");
  EXPECT_EQ(est["ESTIMATE"][1], "6000");
  EXPECT_EQ(est["STD"][1], ".");
  EXPECT_EQ(est["TYPE"][4], "Estimated");
  EXPECT_EQ(est["TYPE"][5], "Frequency Scale");
  const double period = std::stod(est["ESTIMATE"][4]), frequency = std::stod(est["ESTIMATE"][5]);
  EXPECT_NEAR(frequency * period, 2 * std::numbers::pi, 1e-9);
  const double periodSe = std::stod(est["STD"][4]), frequencySe = std::stod(est["STD"][5]);
  EXPECT_NEAR(frequencySe, periodSe * frequency / period, 1e-9 * frequencySe);
}

}  // namespace
