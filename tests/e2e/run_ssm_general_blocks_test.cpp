// STATE blocks on both run paths at fixed parameters (INPARM$): covariance options given as
// full matrices of numbers (COV(G)=, COV1(G)=, by rows) in a general block and in a bivariate
// random walk level, and a general block whose diagonal transition holds program variables of
// the PARMS parameters. Each step's diffuse likelihood must be statsmodels' exact one
// (tests/e2e/run_ssm_general_blocks_reference.py) on the main path (VXCMP$ absent) and on the
// stored-model path alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmGeneralBlocksTest : public FitCommandTest {
 protected:
  // The step on the main path, then on the stored-model path; each step's diffuse likelihood.
  std::vector<double> likelihoods(const std::string& data, const std::string& interval,
                                  const std::vector<double>& parameters,
                                  const std::string& statements) {
    writeParameterSet("parms", parameters);
    std::string program = "libname ex '" + kExamples + "/data';\nlibname my '" + path("") + "';\n";
    for (const char* path : {"", " vxcmp$"})
      program += "proc ssm data=ex." + data + " inparm$=my.parms" + path +
                 ";\n   id date interval=" + interval + ";\n" + statements + "run;\n";
    const RunResult result = runTidemark("run " + write("p.tm", program));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::vector<double> found;
    for (const std::string& step : ssmSteps(result.output))
      found.push_back(ssmListedValue(step, "Diffuse Log Likelihood"));
    EXPECT_EQ(found.size(), 2u) << result.output;
    return found;
  }
};

TEST_F(RunSsmGeneralBlocksTest, LikelihoodAtGivenParametersOnBothPaths) {
  struct Case {
    const char* what;
    const char* data;
    const char* interval;
    std::vector<double> parameters;
    const char* statements;
    double logLikelihood;
    double tolerance;  // the listing's digits, and statsmodels' diffuse steps
  };
  const Case cases[] = {
      {"general block: COV(G) and COV1(G)",
       "lakehuron",
       "year",
       {0.01},
       "   state s(2) t(g)=(0.6 0.2 1 0) cov(g)=(0.5 0.1 0.1 0.3) cov1(g)=(2 0.5 0.5 1);\n"
       "   irregular wn;\n   comp cs = s[1];\n   model centred = cs wn;\n",
       -113.13762940267843,
       1e-6},
      {"bivariate random walk: COV(G)",
       "seatbelts",
       "month",
       {4e-3, 5e-3},
       "   state lv(2) type=rw cov(g)=(3e-3 1e-3 1e-3 2e-3);\n   irregular wn1;\n"
       "   irregular wn2;\n   comp l1 = lv[1];\n   comp l2 = lv[2];\n"
       "   model logfront = l1 wn1;\n   model logrear = l2 wn2;\n",
       -0.23253150108963094,
       1e-4},
      {"general block: T(D) of program variables",
       "seatbelts",
       "month",
       {8, 6, 1e-3, 2e-3, 4e-3, 5e-3},
       "   parms p1 p2;\n   a = 1/(1+exp(-p1)); b = 1/(1+exp(-p2));\n"
       "   state s(2) t(d)=(a b) cov(d) a1(2);\n   irregular wn1;\n   irregular wn2;\n"
       "   comp c1 = s[1];\n   comp c2 = s[2];\n"
       "   model logfront = c1 wn1;\n   model logrear = c2 wn2;\n",
       -131.05385785905102,
       1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (double found : likelihoods(c.data, c.interval, c.parameters, c.statements))
      EXPECT_NEAR(found, c.logLikelihood, c.tolerance);
  }
}

}  // namespace
