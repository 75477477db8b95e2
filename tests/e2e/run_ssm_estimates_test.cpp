// PROC SSM estimates through `tidemark run` against independent fits: a regression-only model
// (R's lm), an ARMA(1,1) TREND (R's arima, exact maximum likelihood), and a bivariate VAR(1)
// a VARMA(1,1) STATE block with given coefficients, and a VARMA(1,1) block with every
// coefficient estimated (numpy/scipy maximisation of the exact Gaussian likelihood,
// tests/e2e/run_ssm_estimates_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

// The value of the fit summary row `statistic`; NaN when the row is absent.
double fitStatistic(const std::string& output, const std::string& statistic) {
  const size_t row = output.find(statistic + " ");
  if (row == std::string::npos) return NAN;
  std::istringstream cells(output.substr(row + statistic.size()));
  double value = NAN;
  cells >> value;
  return value;
}

struct Case {
  const char* what;
  std::string program;
  std::vector<Expected> rows;
  double logLikelihood = NAN;  // checked to 1e-4 relative when given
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
      // numpy/scipy: the maximum over Phi, Theta and the factor from eight starts (all end
      // there), minus log likelihood 62.67285170533498 without its constant, -283.2180996744565
      // with it. Theta has eigenvalues -0.56 and -0.22 against a start with 0.5 and 0.05: the
      // search passes through Theta = 0, where the MA side's first factor is 0.
      {"VARMA(1,1) block, all coefficients estimated",
       varmaPair + "state v(2) type=varma(p=1 q=1) cov(g); run;",
       {{"v", "AR[1,1]", 0.56363448},
        {"v", "AR[1,2]", 0.13993392},
        {"v", "AR[2,1]", -0.21500226},
        {"v", "AR[2,2]", 0.43809441},
        {"v", "MA[1,1]", -0.32931114},
        {"v", "MA[1,2]", -0.09473523},
        {"v", "MA[2,1]", -0.25762581},
        {"v", "MA[2,2]", -0.4502897},
        {"v", "Factor[1,1]", 0.97245784},
        {"v", "Factor[2,1]", 0.31035825},
        {"v", "Factor[2,2]", 0.63234818}},
       -283.2180996744565},
      // numpy/scipy: the VMA(1) maximum from six starts (all end there), log likelihood
      // -307.0215915283592; Theta's eigenvalues are negative, the start's positive.
      {"VMA(1) block",
       varmaPair + "state v(2) type=varma(p=0 q=1) cov(g); run;",
       {{"v", "MA[1,1]", -0.77639323},
        {"v", "MA[1,2]", -0.08508571},
        {"v", "MA[2,1]", -0.10085655},
        {"v", "MA[2,2]", -0.75687803},
        {"v", "Factor[1,1]", 1.07761921},
        {"v", "Factor[2,1]", 0.2384749},
        {"v", "Factor[2,2]", 0.69599333}},
       -307.0215915283592},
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
    if (!std::isnan(c.logLikelihood)) {
      EXPECT_NEAR(fitStatistic(result.output, "Diffuse Log Likelihood"), c.logLikelihood,
                  1e-4 * std::fabs(c.logLikelihood))
          << c.what << "\n"
          << result.output;
    }
  }
}

// The estimate and standard error of the row of the table titled `title` (one of the three
// regression tables) whose first two cells are `first` and `second`; NaN when it is absent.
struct Coefficient {
  double estimate = NAN;
  double stdErr = NAN;
};

Coefficient coefficient(const std::string& output, const std::string& title,
                        const std::string& first, const std::string& second) {
  const size_t table = output.find(title);
  if (table == std::string::npos) return {};
  std::istringstream lines(output.substr(table));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (words.size() == 6 && words[0] == first && words[1] == second)
      return {std::stod(words[2]), std::stod(words[3])};
  }
  return {};
}

struct ExpectedCoefficient {
  const char* first;   // response or state
  const char* second;  // regression variable or element index
  double estimate;
  double stdErr;
};

// The coefficients the filter estimates, on the estimation path (after the optimizer) and on
// the evaluation path (all variances given), in the three tables, against least squares and
// GLS. Where the noise variance is estimated the estimates do not depend on it (one regression
// per series) and match to printing precision; the standard errors carry the variance
// estimate's optimizer tolerance.
TEST_F(RunSsmEstimatesTest, RegressionTablesMatchIndependentFits) {
  std::ifstream in(kExamples + "/programs/cars_ssm_regression.tm");
  std::stringstream cars;
  cars << in.rdbuf();
  std::string carsBody = cars.str();
  carsBody.erase(0, carsBody.find("proc ssm"));
  const std::string nile =
      "proc ssm data=ex.nile; id date interval=year; irregular wn variance=15099;";
  // R: coef(summary(lm(dist ~ speed, cars)))[, 1:2]; with the variance at its maximum
  // RSS / (n - 2) the filter's covariance of the coefficients is sigma^2 (X'X)^-1.
  const ExpectedCoefficient lm[] = {{"", "", -17.57909489051093, 6.758440169379232},
                                    {"", "", 3.93240875912409, 0.415512776657122}};
  // tests/e2e/run_ssm_regression_reference.py: GLS of the flow on the diffuse initial level and
  // the step from 1899 on, the random walk and the noise in the data's covariance.
  const double stepEstimate = -315.737268257723, stepStdErr = 97.639214195725;
  const auto laggedFirst = [](const std::string& options) {
    return "proc ssm data=ex.varma_pair" + options +
           "; x = t / 100; irregular e1; irregular e2; deplag d1(y1) y1(lags=(1 2 3));"
           " model y1 = d1 e1; model y2 = x e2; run;";
  };
  const auto distributedFirst = [](const std::string& options) {
    return "proc ssm data=ex.quarter_totals" + options +
           "; x = sin(t); trend lv(rw) variance=0.1; irregular wn variance=0.3;"
           " irregular e2 variance=2; model y = lv wn / distribute(start=f);"
           " model t = x e2; run;";
  };
  struct RegressionCase {
    const char* what;
    std::string program;
    const char* title;
    double stdErrTolerance;  // relative
    std::vector<ExpectedCoefficient> rows;
  } const cases[] = {
      {"cars",
       carsBody,
       "Regression Parameter Estimates",
       2e-5,
       {{"dist", "intercept", lm[0].estimate, lm[0].stdErr},
        {"dist", "speed", lm[1].estimate, lm[1].stdErr}}},
      // The same regression as a fixed-state block.
      {"cars, fixed states",
       "proc ssm data=ex.cars; id obs; intercept = 1; state b(2) t(i) a1(2) regform;"
       " comp reg = (intercept speed) * b; irregular wn; model dist = reg wn; run;",
       "Fixed State Estimates",
       2e-5,
       {{"b", "1", lm[0].estimate, lm[0].stdErr}, {"b", "2", lm[1].estimate, lm[1].stdErr}}},
      {"Nile level with a step, variances given",
       nile + " shift = (date >= '01jan1899'd); trend level(rw) variance=1469.1;"
              " model flow = level shift wn; run;",
       "Regression Parameter Estimates",
       1e-8,
       {{"flow", "shift", stepEstimate, stepStdErr}}},
      // The step as a state regression: the level moves by the coefficient in the transition
      // into 1899, the model is the one above.
      {"Nile level with a step in the state equation, variances given",
       nile + " pulse = (date = '01jan1899'd);"
              " state lvl(1) t(i) cov(d)=(1469.1) a1(1) w(g)=(pulse); comp level = lvl[1];"
              " model flow = level wn; run;",
       "State Regression Estimates",
       1e-8,
       {{"lvl", "1", stepEstimate, stepStdErr}}},
      // The reference script: least squares per series. The second response's values come
      // after the first one's regressors in the data set's columns.
      {"two regressions",
       "proc ssm data=ex.seatbelts; id date interval=month; intercept = 1;"
       " irregular e1; irregular e2; model logfront = intercept law e1;"
       " model logrear = intercept law e2; run;",
       "Regression Parameter Estimates",
       2e-5,
       {{"logfront", "intercept", 6.757464355118, 0.013158625706},
        {"logfront", "law", -0.420073724291, 0.038018697144},
        {"logrear", "intercept", 5.969677909668, 0.016206513423},
        {"logrear", "law", 0.026390559708, 0.046824838656}}},
      // A response after one with lag states or with a state of its own, on both paths: its
      // row once showed the first column of the other's (1.110170918 with standard error 1, or
      // 10.708538837 with 1.3006240063), the response equations' least squares
      // (tests/e2e/run_ssm_response_columns_reference.py).
      {"a response after a lagged one",
       laggedFirst(""),
       "Regression Parameter Estimates",
       2e-5,
       {{"y2", "x", 0.22928432181412833, 0.13037022265809944}}},
      {"a response after a lagged one, stored-model path",
       laggedFirst(" vxcmp$"),
       "Regression Parameter Estimates",
       2e-5,
       {{"y2", "x", 0.22928432181412833, 0.13037022265809944}}},
      {"a response after a distributed one",
       distributedFirst(""),
       "Regression Parameter Estimates",
       1e-8,
       {{"t", "x", -1.6890416979538114, 0.3994673259847974}}},
      {"a response after a distributed one, stored-model path",
       distributedFirst(" vxcmp$"),
       "Regression Parameter Estimates",
       1e-8,
       {{"t", "x", -1.6890416979538114, 0.3994673259847974}}},
  };
  for (const RegressionCase& c : cases) {
    const RunResult result = runProgram("p.tm", c.program);
    EXPECT_EQ(result.exitCode, 0) << c.what << "\n" << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << c.what << "\n" << result.output;
    for (const ExpectedCoefficient& row : c.rows) {
      const Coefficient got = coefficient(result.output, c.title, row.first, row.second);
      EXPECT_NEAR(got.estimate, row.estimate, 1e-8 * std::fabs(row.estimate))
          << c.what << " " << row.second << "\n"
          << result.output;
      EXPECT_NEAR(got.stdErr, row.stdErr, c.stdErrTolerance * row.stdErr)
          << c.what << " " << row.second << "\n"
          << result.output;
    }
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
  // The example asks for PRESS; the DOF column is asked for here.
  const std::string output = "output press;";
  ASSERT_NE(body.find(output), std::string::npos) << body;
  body.replace(body.find(output), output.size(), "output press dof;");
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

namespace {

// The estimate and standard error of every row of the parameter estimates tables, in order.
std::vector<std::pair<double, double>> estimateRows(const std::string& output) {
  std::vector<std::pair<double, double>> rows;
  for (size_t table = output.find("Model Parameter Estimates"); table != std::string::npos;
       table = output.find("Model Parameter Estimates", table + 1)) {
    std::istringstream lines(output.substr(table));
    std::string line;
    std::getline(lines, line);  // the title
    bool body = false;
    while (std::getline(lines, line)) {
      if (line.rfind("---", 0) == 0) {
        body = true;
        continue;
      }
      if (!body) continue;
      std::istringstream cells(line);
      std::vector<std::string> words;
      for (std::string w; cells >> w;) words.push_back(w);
      if (words.size() < 4) break;
      // A parameter on its bound has no standard error ("."): NaN.
      const std::string& error = words[words.size() - 2];
      rows.emplace_back(std::stod(words[words.size() - 3]), error == "." ? NAN : std::stod(error));
    }
  }
  return rows;
}

// The text of an example program, its library pointing at the examples' data folder.
std::string exampleProgram(const std::string& name) {
  std::ifstream in(kExamples + "/programs/" + name + ".tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string program = text.str();
  const std::string relative = "'examples/data'";
  if (const size_t at = program.find(relative); at != std::string::npos)
    program.replace(at, relative.size(), "'" + kExamples + "/data'");
  return program;
}

// The example program with `optimizer(tech=activeset)` on each PROC SSM statement.
std::string withActiveSet(std::string program, const std::string& options = "") {
  for (size_t at = program.find("proc ssm"); at != std::string::npos;
       at = program.find("proc ssm", at + 1))
    program.insert(program.find(';', at), " optimizer(tech=activeset" + options + ")");
  return program;
}

}  // namespace

// The local level model of the Nile flow by the second optimizer, against R:
// StructTS(Nile, "level")$coef = 1469.14661924, 15098.57715360, and the standard errors from
// the inverse of the numerical second derivatives of the diffuse likelihood at those estimates
// (numpy, tests/e2e/run_ssm_activeset_reference.py): 1280.344, 3145.537.
TEST_F(RunSsmEstimatesTest, TheActiveSetTechniqueFitsTheNileLocalLevel) {
  const RunResult result =
      runTidemark("run " + write("p.tm", withActiveSet(exampleProgram("nile_ssm_level"))));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const std::vector<std::pair<double, double>> rows = estimateRows(result.output);
  ASSERT_EQ(rows.size(), 2u) << result.output;
  EXPECT_NEAR(rows[0].first, 1469.14661924, 1e-4 * 1469.14661924);
  EXPECT_NEAR(rows[1].first, 15098.57715360, 1e-4 * 15098.57715360);
  EXPECT_NEAR(rows[0].second, 1280.344, 1e-3 * 1280.344);
  EXPECT_NEAR(rows[1].second, 3145.537, 1e-3 * 3145.537);
}

// The example models whose variances lie on scales from 1e-8 to 1e4 fit with the second
// optimizer to the first one's maximum, within the optimizers' tolerance: 1e-3 of each
// estimate and standard error; an estimate on its bound is there in both, without a standard
// error.
// The seat belt model used to stall at a saddle (log likelihood 304.33 against 312.74), its
// covariance factor [2,2] at 3.1e-6 with a gradient of -4.9 and a second derivative of -1.6e6,
// beside season variances near 1e-6 with second derivatives near 5e11. On that scale the
// number of iterations the technique takes follows the BLAS's rounding (92 where the scaled
// additions round the product and the sum apart, 287 where they fuse them, as the AVX-512
// kernels do): the limit is raised past the default 200, as the test asks where the search
// ends, not how fast.
TEST_F(RunSsmEstimatesTest, TheActiveSetTechniqueReachesTheDefaultMaximum) {
  for (const char* name : {"nile_ssm_level", "nile_ssm_breaks", "airline_ssm_bsm",
                           "driver_deaths_ssm_law", "cars_ssm_regression",
                           "seatbelts_ssm_bivariate"}) {
    SCOPED_TRACE(name);
    const std::string program = exampleProgram(name);
    const RunResult reference = runTidemark("run " + write("d.tm", program));
    const RunResult active =
        runTidemark("run " + write("a.tm", withActiveSet(program, " maxiter=1000")));
    EXPECT_EQ(active.exitCode, 0) << active.output;
    EXPECT_EQ(active.output.find("ERROR"), std::string::npos) << active.output;
    const std::vector<std::pair<double, double>> want = estimateRows(reference.output);
    const std::vector<std::pair<double, double>> got = estimateRows(active.output);
    ASSERT_FALSE(want.empty()) << reference.output;
    ASSERT_EQ(got.size(), want.size()) << active.output;
    for (size_t i = 0; i < want.size(); ++i) {
      if (std::isnan(want[i].second)) {  // on its bound in both
        EXPECT_NEAR(got[i].first, want[i].first, 1e-3 * std::fabs(want[i].first)) << "row " << i;
        EXPECT_TRUE(std::isnan(got[i].second)) << "row " << i;
        continue;
      }
      EXPECT_NEAR(got[i].first, want[i].first,
                  1e-3 * std::max(std::fabs(want[i].first), want[i].second))
          << "row " << i;
      EXPECT_NEAR(got[i].second, want[i].second, 1e-3 * want[i].second) << "row " << i;
    }
  }
}

// The UK gas model by the second optimizer reaches the maximum of the default technique, whose
// diffuse log likelihood an independent exact diffuse filter gives as 83.142177690 (numpy,
// tests/e2e/run_ssm_ukgas_activeset_reference.py; there the level variance is on its bound and
// the second derivatives over the other coordinates are positive definite). It used to stop at
// 81.7855, where the irregular variance (1.5e-8) still had a gradient of -1.5e3. On the way the
// search tries a season variance exp(lvseason) that overflows, which the step reports once, as a
// warning: the search backs away from that point, and the fit is no failure of the step.
TEST_F(RunSsmEstimatesTest, TheActiveSetTechniqueFitsUkGasToItsMaximum) {
  const std::string program = exampleProgram("ukgas_ssm");
  const RunResult reference = runTidemark("run " + write("d.tm", program));
  const RunResult active = runTidemark("run " + write("a.tm", withActiveSet(program)));
  EXPECT_EQ(active.exitCode, 0) << active.output;
  std::istringstream lines(active.output);
  double logLikelihood = 0.0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("ERROR", 0), 0u) << line;
    if (line.rfind("WARNING", 0) == 0) {
      EXPECT_NE(line.find("The value of vseason in season is missing"), std::string::npos) << line;
    }
    if (line.rfind("Diffuse Log Likelihood", 0) == 0)
      logLikelihood = std::stod(line.substr(line.find_last_of(' ') + 1));
  }
  EXPECT_NEAR(logLikelihood, 83.142177690, 1e-6);
  const std::vector<std::pair<double, double>> want = estimateRows(reference.output);
  const std::vector<std::pair<double, double>> got = estimateRows(active.output);
  ASSERT_EQ(want.size(), 3u) << reference.output;
  ASSERT_EQ(got.size(), want.size()) << active.output;
  for (size_t i = 0; i < want.size(); ++i) {
    if (std::isnan(want[i].second)) {  // on its bound in both
      EXPECT_NEAR(got[i].first, want[i].first, 1e-3 * std::fabs(want[i].first)) << "row " << i;
      EXPECT_TRUE(std::isnan(got[i].second)) << "row " << i;
      continue;
    }
    EXPECT_NEAR(got[i].first, want[i].first,
                1e-3 * std::max(std::fabs(want[i].first), want[i].second))
        << "row " << i;
    EXPECT_NEAR(got[i].second, want[i].second, 1e-3 * want[i].second) << "row " << i;
  }
}

// An ID that counts the observations (no INTERVAL=, no format in the data set) shows its own
// values in the ID Information and additive-outlier tables: before, its default BEST9. format
// printed every value as a date (1 as 02JAN1960). The cars example's ID obs runs 1 to 50, and
// its one outlier is observation 49 (the largest stopping distance, 120 ft at speed 24).
TEST_F(RunSsmEstimatesTest, ACountingIdShowsItsOwnValues) {
  std::ifstream in(kExamples + "/programs/cars_ssm_regression.tm");
  std::stringstream cars;
  cars << in.rdbuf();
  std::string body = cars.str();
  body.erase(0, body.find("proc ssm"));
  const RunResult result = runProgram("p.tm", body);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("JAN1960"), std::string::npos) << result.output;
  const size_t table = result.output.find("ID Information");
  ASSERT_NE(table, std::string::npos) << result.output;
  std::istringstream lines(result.output.substr(table));
  std::string line;
  std::vector<std::string> row;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (!words.empty() && words[0] == "obs") {
      row = words;
      break;
    }
  }
  ASSERT_GE(row.size(), 4u) << result.output;
  EXPECT_EQ(row[1], "1");
  EXPECT_EQ(row[2], "50");
  const size_t outliers = result.output.find("Summary of Additive Outliers");
  ASSERT_NE(outliers, std::string::npos) << result.output;
  EXPECT_NE(result.output.find("\n 49   49  dist", outliers), std::string::npos) << result.output;
}
