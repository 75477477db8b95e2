// PROC SSM estimates through `tidemark run` against independent fits: a regression-only model
// (R's lm), an ARMA(1,1) TREND (R's arima, exact maximum likelihood), and a bivariate VAR(1)
// and a VARMA(1,1) STATE block with given coefficients (numpy/scipy maximisation of the exact
// Gaussian likelihood, tests/e2e/run_ssm_estimates_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmEstimatesTest : public FitCommandTest {
 protected:
  RunResult runProgram(const std::string& name, const std::string& body) {
    return runTidemark("run " + write(name, "libname ex '" + kExamples + "/data';\n" + body));
  }
};

// The estimate of the row of the parameter estimates table whose component is `component` and
// whose parameter label is `parameter`; NaN when the row is absent.
double estimate(const std::string& output, const std::string& component,
                const std::string& parameter) {
  const size_t table = output.find("Model Parameter Estimates");
  if (table == std::string::npos) return NAN;
  std::istringstream lines(output.substr(table));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (words.size() < 4 || words[0] != component ||
        line.find(" " + parameter + " ") == std::string::npos)
      continue;
    return std::stod(words[words.size() - 3]);
  }
  return NAN;
}

struct Expected {
  const char* component;
  const char* parameter;
  double value;
};

struct Case {
  const char* what;
  std::string program;
  std::vector<Expected> rows;
};

// Each model's maximum against the independent one: the optimizer stops within 2e-5 of it
// (relative) on every parameter the table shows.
TEST_F(RunSsmEstimatesTest, EstimatesMatchIndependentFits) {
  std::ifstream in(kExamples + "/programs/cars_ssm_regression.tm");
  std::stringstream cars;
  cars << in.rdbuf();
  std::string carsBody = cars.str();
  carsBody.erase(0, carsBody.find("proc ssm"));
  const std::string varmaPair =
      "proc ssm data=ex.varma_pair; id t; comp c1 = v[1]; comp c2 = v[2];"
      " model y1 = c1; model y2 = c2; ";
  const Case cases[] = {
      // R: summary(lm(dist ~ speed, cars))$sigma^2 = 236.531688564477. The diffuse likelihood
      // of a model of regressors alone is maximised by RSS / (n - k).
      {"regression only", carsBody, {{"wn", "Variance", 236.531688564477}}},
      // R: arima(LakeHuron - 579, order = c(1, 0, 1), include.mean = FALSE,
      //          method = "ML")$sigma2 = 0.475060920442 (loglik -103.257839348).
      {"ARMA(1,1) trend",
       "proc ssm data=ex.lakehuron; id date interval=year; trend ar11(arma(p=1 q=1));"
       " model centred = ar11; run;",
       {{"ar11", "Variance", 0.475060920442}}},
      // numpy/scipy: the VAR(1) maximum, factor 0.98099061 0.34851473 0.68660443.
      {"VAR(1) block",
       varmaPair + "state v(2) type=varma(p=1) cov(g); run;",
       {{"v", "Factor[1,1]", 0.98099061},
        {"v", "Factor[2,1]", 0.34851473},
        {"v", "Factor[2,2]", 0.68660443}}},
      // numpy/scipy: the maximum over the factor with Phi and Theta given,
      // 1.09493123 0.54081484 0.85576709.
      {"VARMA(1,1) block, given coefficients",
       varmaPair +
           "state v(2) type=varma(p=1 q=1 ar=(0.6 0.2 -0.1 0.4) ma=(0.3 0 0.2 0.25)) cov(g);"
           " run;",
       {{"v", "Factor[1,1]", 1.09493123},
        {"v", "Factor[2,1]", 0.54081484},
        {"v", "Factor[2,2]", 0.85576709}}},
  };
  for (const Case& c : cases) {
    const RunResult result = runProgram("p.tm", c.program);
    EXPECT_EQ(result.exitCode, 0) << c.what << "\n" << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << c.what << "\n" << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos) << c.what << "\n"
                                                                                   << result.output;
    for (const Expected& row : c.rows)
      EXPECT_NEAR(estimate(result.output, row.component, row.parameter), row.value,
                  2e-5 * std::fabs(row.value))
          << c.what << " " << row.parameter << "\n"
          << result.output;
  }
}

// PRESS of the regression-only model after the smoothing pass: the additive-outlier estimate of
// each value is the deleted residual e / (1 - h) with variance s^2 / (1 - h), so the table's
// sums are those of lm. R:
//   m <- lm(dist ~ speed, cars); r <- residuals(m) / (1 - hatvalues(m))
//   w <- summary(m)$sigma^2 / (1 - hatvalues(m))
//   sum(r^2)                          # 12320.2707976359 (PRESS)
//   sum(r^2 / w^2) / sum(1 / w)^2     # 4.92774351175993 (GCV)
//   sum(summary(m)$sigma^2 / w)       # 48 = n - 2 (DOF)
TEST_F(RunSsmEstimatesTest, RegressionPressMatchesLeaveOneOutResiduals) {
  std::ifstream in(kExamples + "/programs/cars_ssm_regression.tm");
  std::stringstream cars;
  cars << in.rdbuf();
  std::string body = cars.str();
  body.erase(0, body.find("proc ssm"));
  body.insert(body.find("run;"), "output press dof;\n");
  const RunResult result = runProgram("p.tm", body);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const size_t table = result.output.find("Generalized Cross-Validation");
  ASSERT_NE(table, std::string::npos) << result.output;
  std::istringstream lines(result.output.substr(table));
  std::vector<std::string> row;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (!words.empty() && words[0] == "dist") {
      row = words;
      break;
    }
  }
  ASSERT_EQ(row.size(), 5u) << result.output;
  EXPECT_EQ(row[1], "50");
  EXPECT_NEAR(std::stod(row[2]), 12320.2707976359, 0.006);  // printed with 2 decimals
  EXPECT_NEAR(std::stod(row[3]), 4.92774351175993, 1e-7);
  EXPECT_NEAR(std::stod(row[4]), 48.0, 0.006);
}

}  // namespace
