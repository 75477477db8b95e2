// A TREND variance that the program computes from each observation's data, with and without a
// PARMS parameter in it: the disturbance variance of a random walk or of an ARMA element must
// follow the observations in the filter (not keep the first observation's value), and the
// parameter's gradient, which follows them too, then belongs to the objective, so that the
// optimizer reaches the maximum.
// References: statsmodels with the same time-varying state covariance
// (tests/e2e/run_ssm_varying_reference.py). statsmodels' log-likelihood counts log 2 pi for
// all N observations, the listing's diffuse log likelihood for the N - 1 after the diffuse level:
// it is statsmodels' plus 0.5 log 2 pi = 0.9189385332.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunSsmVaryingTest : public FitCommandTest {};

double number(const std::string& text) { return text.empty() ? NAN : std::stod(text); }

TEST_F(RunSsmVaryingTest, ObservationDependentTrendVarianceReachesTheMaximumLikelihood) {
  struct Expected {
    const char* table;
    const char* row;
    const char* column;
    double value;
  };
  struct Case {
    const char* statements;
    Expected first, second;
    const char* trend = "trend level(rw) variance=v; irregular wn; model logdeaths = level wn;";
  } const cases[] = {
      // exp(a) (1 + month / 12): statsmodels a = -5.021008649, log-likelihood 114.56306594.
      {"parms a; v = exp(a) * (1 + month / 12);",
       {"Named Parameter Estimates", "a", "Estimate", -5.021008649},
       {"Likelihood Based Fit Statistics", "Diffuse Log Likelihood", "Value", 115.48200447}},
      // 0.0066 (1 + month / 12), no parameter: irregular 0.004202231037, log-likelihood
      // 114.56306493.
      {"v = 0.0066 * (1 + month / 12);",
       {"Model Parameter Estimates", "wn", "Estimate", 0.004202231037},
       {"Likelihood Based Fit Statistics", "Diffuse Log Likelihood", "Value", 115.48200346}},
      // An ARMA(1) trend (AR 0.5) with that variance beside a fixed level and noise: statsmodels
      // a = -4.809297806, log-likelihood 132.72138307.
      {"parms a; v = exp(a) * (1 + month / 12);",
       {"Named Parameter Estimates", "a", "Estimate", -4.809297806},
       {"Likelihood Based Fit Statistics", "Diffuse Log Likelihood", "Value", 133.64032160},
       "trend ar1(arma(p=1 ar=(0.5))) variance=v; trend level(rw) variance=0.0001;"
       " irregular wn variance=0.001; model logdeaths = level ar1 wn;"},
  };
  for (const Case& c : cases) {
    const std::string file = write(
        "v.tm", "libname ex '" + kExamples +
                    "/data';\nproc ssm data=ex.ukdriverdeaths_month; id date interval=month; " +
                    c.statements + " " + c.trend + " run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
        << c.statements << "\n"
        << result.output;
    for (const Expected& e : {c.first, c.second}) {
      const double value = number(listedCell(result.output, e.table, e.row, e.column));
      EXPECT_NEAR(value, e.value, 2e-5 * std::abs(e.value)) << e.row << "\n" << result.output;
    }
  }
}

}  // namespace
