// The level order of a discrete response as DISCRETE(ORDER=) gives it: DATA (first appearance),
// FREQ (most frequent first), FORMATTED (the default) and INTERNAL (by value). The order is the
// response profile's and decides the modelled level: a binary probit's coefficients change sign
// when the other level comes first. Reference: run_drav_response_order_reference.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravResponseOrderTest : public FitCommandTest {
 protected:
  RunResult runModel(const std::string& data, const std::string& model) {
    const std::string program =
        write("p.tm", "libname ex '" + kExamples + "/data';\nproc drav data=ex." + data +
                          ";\n  model " + model + ";\nrun;\n");
    return runTidemark("run " + program);
  }
};

// Each order's level list, read from the response profile: its values and frequencies in order.
TEST_F(RunDravResponseOrderTest, TheProfileListsTheLevelsInTheRequestedOrder) {
  struct Level {
    std::string value;
    int frequency;
  };
  struct Case {
    std::string data, model;
    std::vector<Level> levels;
  };
  const std::vector<Level> participationByValue = {{"no", 325}, {"yes", 428}};
  const std::vector<Level> participationYesFirst = {{"yes", 428}, {"no", 325}};
  const std::vector<Level> religiousnessByValue = {{"1", 48}, {"2", 164}, {"3", 129}, {"4", 190},
                                                   {"5", 70}};
  const std::string participation = "participation = age education / discrete";
  const std::string religiousness = "religiousness = age yearsmarried / discrete";
  const std::vector<Case> cases = {
      {"psid1976", participation, participationByValue},
      {"psid1976", participation + "(order=formatted)", participationByValue},
      {"psid1976", participation + "(order=internal)", participationByValue},
      {"psid1976", participation + "(order=data)", participationYesFirst},
      {"psid1976", participation + "(order=freq)", participationYesFirst},
      {"affairs", religiousness, religiousnessByValue},
      {"affairs", religiousness + "(order=internal)", religiousnessByValue},
      {"affairs", religiousness + "(order=data)",
       {{"3", 129}, {"4", 190}, {"1", 48}, {"5", 70}, {"2", 164}}},
      {"affairs", religiousness + "(order=freq)",
       {{"4", 190}, {"2", 164}, {"3", 129}, {"5", 70}, {"1", 48}}},
      {"affairs", "gender = age / discrete(order=data)", {{"male", 286}, {"female", 315}}},
      {"affairs", "gender = age / discrete(order=freq dist=logit)",
       {{"female", 315}, {"male", 286}}},
  };
  const std::string profile = "Discrete Response Profile";
  for (const Case& c : cases) {
    const RunResult result = runModel(c.data, c.model);
    ASSERT_EQ(result.exitCode, 0) << c.model << "\n" << result.output;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      const std::vector<std::string> row = listedRow(result.output, profile, std::to_string(i + 1));
      ASSERT_EQ(row.size(), 3u) << c.model << " level " << i + 1 << "\n" << result.output;
      EXPECT_EQ(row[1], c.levels[i].value) << c.model << " level " << i + 1;
      EXPECT_EQ(cellValue(row, 2), c.levels[i].frequency) << c.model << " level " << i + 1;
    }
    EXPECT_TRUE(listedRow(result.output, profile, std::to_string(c.levels.size() + 1)).empty())
        << c.model;
  }
}

// The binary probit models P(second level): with "no" first the coefficients are statsmodels'
// of P(yes), with "yes" first (DATA or FREQ on these data) their negatives.
TEST_F(RunDravResponseOrderTest, ABinaryProbitsCoefficientsFollowTheLevelOrder) {
  struct Coefficient {
    const char* name;
    double ofYes;
  } const coefficients[] = {{"Intercept", -0.708012}, {"age", -0.009219}, {"education", 0.104007}};
  struct Case {
    const char* order;
    double sign;
  } const cases[] = {{"", 1}, {"(order=formatted)", 1}, {"(order=internal)", 1},
                     {"(order=data)", -1}, {"(order=freq)", -1}};
  for (const Case& c : cases) {
    const RunResult result = runModel(
        "psid1976", std::string("participation = age education / discrete") + c.order);
    ASSERT_EQ(result.exitCode, 0) << c.order << "\n" << result.output;
    for (const Coefficient& k : coefficients) {
      const double estimate = cellValue(listedRow(result.output, "Parameter Estimates", k.name), 1);
      EXPECT_NEAR(estimate, c.sign * k.ofYes, 2e-6 + 1e-4 * std::abs(k.ofYes))
          << c.order << " " << k.name << "\n"
          << result.output;
    }
  }
}

}  // namespace
