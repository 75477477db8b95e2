// PROC DRAV with a RANDOM statement through `tidemark run`: a probit with a subject-level random
// intercept on examples/data/panel_probit.csv, by 200 Halton draws and by 30-point Gauss-Hermite
// quadrature, against the scipy maximisations of tests/procs/limdep/ldv_kernel_rp_reference.py
// (same draws; standard errors from the inverse of a central-difference Hessian); and the
// RANDOM statements the step refuses or runs without random parameters; a fit without
// optimization.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravRandomTest : public FitCommandTest {
 protected:
  RunResult runBody(const std::string& body) {
    return runTidemark("run " + write("p.tm", "libname ex '" + kExamples + "/data';\n" + body));
  }
  RunResult runExample(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    body.replace(body.find(relative), relative.size(), "'" + kExamples + "/data'");
    return runTidemark("run " + write(file, body));
  }
};

double logLikelihood(const std::string& output) {
  const std::vector<std::string> row = listedRow(output, "Model Fit Summary", "Log");
  return row.size() > 2 ? std::stod(row[2]) : NAN;
}

struct Expected {
  const char* name;
  double estimate, stdErr;
};

TEST_F(RunDravRandomTest, HaltonRandomInterceptProbitAgainstScipy) {
  const RunResult r = runExample("panel_probit_random.tm");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Reference script, part 1.
  constexpr Expected expected[] = {{"Intercept", -0.40566564, 0.06856047},
                                   {"x", 0.77330734, 0.04804081},
                                   {"d", 0.67419134, 0.08054502}};
  for (const Expected& e : expected) {
    const std::vector<std::string> row = listedRow(r.output, "Parameter Estimates", e.name);
    EXPECT_NEAR(cellValue(row, 1), e.estimate, 2e-6) << e.name;
    EXPECT_NEAR(cellValue(row, 3), e.stdErr, 1e-5 * e.stdErr + 1e-7) << e.name;
  }
  EXPECT_NEAR(logLikelihood(r.output), -977.5643730995735, 1e-6);
  // The intercept's variance c^2 (c = 0.84353512, standard error 0.06666649) with the delta
  // method's standard error 2 c se(c).
  const std::vector<std::string> variance =
      listedRow(r.output, "Covariance Parameter Estimates", "_Cov");
  ASSERT_GE(variance.size(), 6u) << r.output;
  EXPECT_EQ(variance[1] + " " + variance[2], "Intercept Intercept");
  EXPECT_NEAR(cellValue(variance, 3), 0.84353512 * 0.84353512, 3e-6);
  EXPECT_NEAR(cellValue(variance, 5), 2 * 0.84353512 * 0.06666649, 2e-6);
  // The Cholesky factor itself is not listed among the estimates.
  EXPECT_TRUE(listedRow(r.output, "Parameter Estimates", "_Chol.Intercept.Intercept").empty());
}

TEST_F(RunDravRandomTest, HermiteQuadratureAgainstNumpyRule) {
  const RunResult r = runBody(
      "proc drav data=ex.panel_probit;\n  model y = x d / discrete;\n"
      "  random int / subject=subject method=hermite(qpoints=30);\nrun;\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Reference script, part 2 (numpy's hermgauss, 30 points).
  constexpr Expected expected[] = {
      {"Intercept", -0.40649723, 0}, {"x", 0.77224961, 0}, {"d", 0.67365029, 0}};
  for (const Expected& e : expected)
    EXPECT_NEAR(cellValue(listedRow(r.output, "Parameter Estimates", e.name), 1), e.estimate, 2e-6)
        << e.name;
  EXPECT_NEAR(logLikelihood(r.output), -977.95510899674, 1e-6);
  EXPECT_NEAR(cellValue(listedRow(r.output, "Covariance Parameter Estimates", "_Cov"), 3),
              0.84519473 * 0.84519473, 3e-6);
  EXPECT_NE(r.output.find("Gauss-Hermite Quadrature"), std::string::npos);
}

TEST_F(RunDravRandomTest, ByGroupsEachWithTheirOwnSubjectsAndDraws) {
  // The panel split into subjects 1-150 (grp 1) and 151-300 (grp 2); each group numbers its
  // subjects afresh, so its draws restart. Reference: the scipy fit of each half (reference
  // script, part 6), the better of the maxima for either sign of the Cholesky factor: the second
  // half's is the negative one, 0.052 above the positive one at -494.0848, where the fit stopped
  // before it compared the signs.
  std::ifstream in(kExamples + "/data/panel_probit.csv");
  std::string line, csv;
  std::getline(in, line);
  csv = "grp," + line + "\n";
  while (std::getline(in, line))
    csv += (std::stoi(line.substr(0, line.find(','))) <= 150 ? "1," : "2,") + line + "\n";
  const std::string data = write("bygrp.csv", csv);
  const std::string folder = data.substr(0, data.rfind('/'));
  const RunResult r = runTidemark(
      "run " +
      write("p.tm", "libname t '" + folder +
                        "';\nproc drav data=t.bygrp;\n  by grp;\n"
                        "  model y = x d / discrete;\n"
                        "  random int / subject=subject method=halton(ndraw=200);\nrun;\n"));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const double logLikelihoods[] = {-481.11240909049036, -494.03271364435767};
  const double factors[] = {0.81941591, 0.86152772};
  size_t at = 0;
  for (int g = 0; g < 2; ++g) {
    at = r.output.find("Model Fit Summary", at);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::string rest = r.output.substr(at++);
    EXPECT_NEAR(logLikelihood(rest), logLikelihoods[g], 1e-6) << g;
    EXPECT_NEAR(cellValue(listedRow(rest, "Covariance Parameter Estimates", "_Cov"), 3),
                factors[g] * factors[g], 3e-6)
        << g;
  }
}

TEST_F(RunDravRandomTest, StatementsRefusedOrRunWithoutRandomParameters) {
  const std::string model = "proc drav data=ex.panel_probit;\n  model y = x d / discrete;\n";
  // A SUBJECT variable the data set lacks fails the group.
  RunResult r = runBody(model + "  random int / subject=nosuch;\nrun;\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("ERROR: The SUBJECT variable nosuch"), std::string::npos) << r.output;
  // Without SUBJECT= the model is fitted without random parameters (the plain probit).
  r = runBody(model + "  random int;\nrun;\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("WARNING: The RANDOM statement has no SUBJECT="), std::string::npos);
  EXPECT_EQ(r.output.find("Covariance Parameter Estimates"), std::string::npos);
  EXPECT_EQ(r.output.find("Random Number Seed"), std::string::npos);  // nothing is simulated
  // More draws than the memory can hold fail the group with a message that names NDRAW=, before
  // they are made, not the process.
  r = runBody(model + "  random int / subject=subject method=halton(ndraw=2000000000);\nrun;\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("ERROR: NDRAW=2000000000 draws of the 1 random parameters for each of "
                          "the 300 subjects need at least 4800.0 GB of memory"),
            std::string::npos)
      << r.output;
  // So does a quadrature rule of more points than the rule is made right for (from 199 points on
  // its weights no longer sum to 1; tests/procs/limdep/ldv_kernel_rp_test.cpp).
  r = runBody(model + "  random int / subject=subject method=hermite(qpoints=199);\nrun;\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.output.find("ERROR: QPOINTS=199 asks for more quadrature points than the 150"),
            std::string::npos)
      << r.output;
  // A random intercept over subjects of one observation each is not told apart from the error:
  // the probit (whose simulated likelihood drifted to an intercept of -78869 and a variance of
  // 7e10, "converged") and the linear regression end the group with an ERROR, no estimates.
  {
    std::ifstream in(kExamples + "/data/panel_probit.csv");
    std::ofstream out(path("rows.csv"));
    std::string line;
    std::getline(in, line);
    out << line << ",row\n";
    for (int row = 1; std::getline(in, line); ++row) out << line << ',' << row << '\n';
  }
  for (const char* equation : {"y = x d / discrete", "x = d y"}) {
    r = runTidemark("run " + write("rows.tm", "libname s '" + folder_.string() +
                                                  "';\nproc drav data=s.rows;\n  model " +
                                                  equation +
                                                  ";\n  random int / subject=row;\nrun;\n"));
    EXPECT_NE(r.exitCode, 0) << equation;
    EXPECT_NE(r.output.find("ERROR: Every subject of SUBJECT=row has one observation: a random "
                            "intercept cannot be told apart from the error"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Parameter Estimates"), std::string::npos) << r.output;
  }
  // A truncated regression with a random intercept is estimated.
  r = runBody(
      "proc drav data=ex.panel_probit;\n  model x = d / truncated(ub=5);\n"
      "  random int / subject=subject;\nrun;\n");
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_FALSE(listedRow(r.output, "Covariance Parameter Estimates", "_Cov").empty());
}

// The maximum-likelihood plots are refused for a fit with random parameters, with a warning;
// the fit itself stands. Without SUBJECT= the plain probit draws them.
TEST_F(RunDravRandomTest, PlotRequestsRefusedForRandomParameterFits) {
  const std::string model =
      "proc drav data=ex.panel_probit plots=all;\n  model y = x d / discrete;\n";
  const char* refusal = "WARNING: The prediction plots and the profile likelihood are not";
  RunResult r =
      runBody(model + "  random int / subject=subject method=hermite(qpoints=10);\nrun;\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
  EXPECT_FALSE(listedRow(r.output, "Covariance Parameter Estimates", "_Cov").empty());
  r = runBody(model + "  random int;\nrun;\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find(refusal), std::string::npos) << r.output;
}

// METHOD=NONE lists the likelihood at the start: the search for a better maximum (here the point
// with C = 0, near statsmodels' probit maximum of tests/e2e/run_drav_random_boundary_reference.py,
// is far higher) leaves such a fit alone, and the estimates are the INIT values.
TEST_F(RunDravRandomTest, NoSearchMovesAFitWithoutOptimization) {
  const RunResult r = runBody("libname t '" TM_TEST_DATA_DIR
                              "/limdep';\n"
                              "proc drav data=t.two_subject_probit method=none;\n"
                              "  model y = x d / discrete;\n"
                              "  random int / subject=subject method=halton(ndraw=200);\n"
                              "  init Intercept = 0.2, x = 0.8, d = -0.5, "
                              "_Chol.Intercept.Intercept = -1.4;\nrun;\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  constexpr Expected expected[] = {{"Intercept", 0.2, 0}, {"x", 0.8, 0}, {"d", -0.5, 0}};
  for (const Expected& e : expected)
    EXPECT_EQ(cellValue(listedRow(r.output, "Parameter Estimates", e.name), 1), e.estimate)
        << e.name << "\n"
        << r.output;
  EXPECT_NEAR(cellValue(listedRow(r.output, "Covariance Parameter Estimates", "_Cov"), 3),
              1.4 * 1.4, 1e-12);
  EXPECT_EQ(r.output.find("model without random parameters"), std::string::npos) << r.output;
}

}  // namespace
