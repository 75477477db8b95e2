// The profile log likelihood of the fit table, the same on both run paths: the likelihood with
// the diffuse vector concentrated out as fixed parameters (no log det S), with its criteria over
// all N observations and k + d parameters. References: an augmented filter of our own
// (tests/e2e/run_ssm_profile_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

class RunSsmProfileTest : public FitCommandTest {
 protected:
  // The Nile flow divided by `divisor`, as t.nile in the test's folder.
  void writeNile(double divisor) {
    std::ifstream in(kExamples + "/data/nile.csv");
    std::string line, csv;
    std::getline(in, line);
    csv = line + "\n";
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      if (comma == std::string::npos) continue;
      char value[64];
      std::snprintf(value, sizeof value, "%.17g", std::stod(line.substr(comma + 1)) / divisor);
      csv += line.substr(0, comma + 1) + value + "\n";
    }
    write("nile.csv", csv);
  }
};

// The variances fixed at Durbin and Koopman's 1469.1 and 15099, the flow in its units and in
// thousands (variances 1e-6 times as large), by the main path and the stored-model path.
TEST_F(RunSsmProfileTest, BothPathsPrintTheProfileLikelihoodWithoutTheDiffuseDeterminant) {
  struct Case {
    double divisor;
    const char* variances;
    double diffuse, profile;
  } const cases[] = {
      {1.0, "trend level(rw) variance=1469.1; irregular wn variance=15099;", -632.5456251157,
       -637.6157161271},
      // The unit initial variance of the level does not scale with the data: the profile moves
      // by 100 log 1000 less what that term gives, the diffuse likelihood by 99 log 1000.
      {1000.0, "trend level(rw) variance=1469.1e-6; irregular wn variance=15099e-6;", 51.3221475036,
       50.4011969451},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.divisor);
    writeNile(c.divisor);
    std::string steps;
    for (const char* option : {"", " vxcmp$"})
      steps += std::string("proc ssm data=t.nile") + option + "; id date interval=year; " +
               c.variances + " model flow = level wn; run;\n";
    const RunResult result =
        runTidemark("run " + write("p.tm", "libname t '" + path("") + "';\n" + steps));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> diffuse =
        test_support::listingRowValues(result.output, "Diffuse Log Likelihood");
    const std::vector<double> profile =
        test_support::listingRowValues(result.output, "Profile Log Likelihood");
    ASSERT_EQ(diffuse.size(), 2u) << result.output;
    ASSERT_EQ(profile.size(), 2u) << result.output;
    for (int step = 0; step < 2; ++step) {
      EXPECT_NEAR(diffuse[step], c.diffuse, 1e-6) << step;
      EXPECT_NEAR(profile[step], c.profile, 1e-6) << step;
    }
    // Akaike's criterion of the profile likelihood counts the diffuse level as a parameter (no
    // parameter is estimated): -2L + 2 in the PLik column (the second number of the row).
    const std::string aic = "Akaike's Information Criterion (AIC)";
    int criteria = 0;
    for (size_t at = result.output.find("\n" + aic); at != std::string::npos;
         at = result.output.find("\n" + aic, at + 1), ++criteria) {
      std::istringstream cells(result.output.substr(at + 1 + aic.size()));
      double dLik = 0, pLik = 0;
      cells >> dLik >> pLik;
      EXPECT_NEAR(dLik, -2 * c.diffuse, 1e-3) << criteria;
      EXPECT_NEAR(pLik, -2 * c.profile + 2, 1e-3) << criteria;
    }
    EXPECT_EQ(criteria, 2) << result.output;
  }
}

}  // namespace
