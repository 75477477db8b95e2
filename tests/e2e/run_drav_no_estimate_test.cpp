// PROC DRAV through `tidemark run` on models whose likelihood has no maximum or whose
// restrictions no point meets: each ends with one ERROR, no estimate table and exit status 1.
// Fits that do have estimates but whose data are separated or partly unusable list them with a
// WARNING that says so; censored values beyond their limits are counted in one line each.
// What R does with each case is printed by run_drav_no_estimate_reference.R (beside this file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravNoEstimateTest : public FitCommandTest {
 protected:
  RunResult runStep(const std::string& step) {
    return runTidemark("run " +
                       write("p.tm", "libname d '" + folder_.string() + "';\n" + step + "\n"));
  }
};

// The data of every case: i = 0 .. 199, x_i = (i - 100) / 20, e_i = sin(1.7 i),
// z_i = cos(1.3 i) and the latent y*_i = 1 + 2 x_i + e_i. A case's rows come from a formula of
// these; a row is dropped when the formula gives NaN.
struct Row {
  int i;
  double x, e, z, latent;
};

std::string dataSet(const std::function<double(const Row&)>& y,
                    const std::function<double(const Row&)>& x = nullptr, int rows = 200) {
  std::string csv = "y,x,z\n";
  char line[128];
  for (int i = 0; i < rows; ++i) {
    Row r{i, (i - 100) / 20.0, std::sin(1.7 * i), std::cos(1.3 * i), 0};
    r.latent = 1 + 2 * r.x + r.e;
    const double value = y(r);
    if (std::isnan(value)) continue;
    std::snprintf(line, sizeof line, "%.17g,%.17g,%.17g\n", value, x ? x(r) : r.x, r.z);
    csv += line;
  }
  return csv;
}

bool hasEstimates(const RunResult& run) {
  return run.output.find("Parameter Estimates") != std::string::npos;
}

// Models without an estimate: one ERROR with what is not identified, no estimate table, exit 1.
// R (the reference script): survreg on every observation at its censoring limit fails (it stops
// with an internal error); lm on a constant or an exactly linear response warns of an "essentially
// perfect fit" with a residual scale of about 1e-16; contradictory restrictions have no solution at
// all.
TEST_F(RunDravNoEstimateTest, ModelsWithoutAnEstimateEndWithAnError) {
  const auto latent = [](const Row& r) { return r.latent; };
  const auto zero = [](const Row&) { return 0.0; };
  struct Case {
    const char* label;
    std::string data;
    const char* step;
    const char* error;
  } const cases[] = {
      {"every observation at the lower limit", dataSet(zero),
       "proc drav data=d.t; model y = x / censored(lb=0); run;",
       "ERROR: Every used observation of y is censored at its lower limit"},
      {"every observation at the upper limit", dataSet([](const Row&) { return 5.0; }),
       "proc drav data=d.t; model y = x / censored(ub=5); run;",
       "ERROR: Every used observation of y is censored at its upper limit"},
      // Below a lower limit of 10 every value is moved onto it: counted once, then refused.
      {"every observation below the lower limit", dataSet(zero),
       "proc drav data=d.t; model y = x / censored(lb=10); run;",
       "ERROR: Every used observation of y is censored at its lower limit"},
      {"a constant response", dataSet([](const Row&) { return 3.0; }),
       "proc drav data=d.t; model y = x; run;", "ERROR: The regressors fit y exactly"},
      {"an exactly linear response", dataSet([](const Row& r) { return 2 + 3 * r.x; }),
       "proc drav data=d.t; model y = x z; run;", "ERROR: The regressors fit y exactly"},
      // Censored, none at a limit, and fitted exactly: the same as a plain regression.
      {"an exactly linear censored response", dataSet([](const Row& r) { return 30 + r.x; }),
       "proc drav data=d.t; model y = x / censored(lb=0); run;",
       "ERROR: The regressors fit y exactly"},
      {"a constant truncated response", dataSet([](const Row&) { return 3.0; }),
       "proc drav data=d.t; model y = x / truncated(lb=0); run;",
       "ERROR: The regressors fit y exactly"},
      // A frontier's composed error has a density at 0 that grows without bound as both its
      // scales go to 0 (half-normal, sigma_u = sigma_v = s: each observation adds
      // log(2 phi(0) Phi(0) / (sqrt(2) s)) to log L). Each kind once listed estimates as
      // "converged" (log L 9735 for the half-normal; exponential and truncated with their scales
      // on a bound).
      {"a constant half-normal frontier response", dataSet([](const Row&) { return 3.0; }),
       "proc drav data=d.t; model y = x / frontier(type=half production); run;",
       "ERROR: The regressors fit y exactly"},
      {"a constant exponential frontier response", dataSet([](const Row&) { return 3.0; }),
       "proc drav data=d.t; model y = x / frontier(type=exponential cost); run;",
       "ERROR: The regressors fit y exactly"},
      {"an exactly linear truncated-normal frontier response",
       dataSet([](const Row& r) { return 2 + 3 * r.x; }),
       "proc drav data=d.t; model y = x z / frontier(type=truncated production); run;",
       "ERROR: The regressors fit y exactly"},
      {"contradictory equations", dataSet(latent),
       "proc drav data=d.t; model y = x z / censored(lb=0); restrict x = 1, x = 2; run;",
       "ERROR: The equality restrictions x = 1, x = 2 contradict each other"},
      {"contradictory equations in three parameters", dataSet(latent),
       "proc drav data=d.t; model y = x z; restrict x + z = 1, x - z = 0, x = 3; run;",
       "ERROR: The equality restrictions x + z = 1, x - z = 0, x = 3 contradict each other"},
      {"contradictory inequalities", dataSet(latent),
       "proc drav data=d.t; model y = x z / censored(lb=0); restrict x >= 2, x <= 1; run;",
       "the restrictions and bounds cannot all be met"},
      {"an equation outside a bound", dataSet(latent),
       "proc drav data=d.t; model y = x z / censored(lb=0); restrict x = 2; bounds x <= 1; run;",
       "ERROR: The fit ends where the restriction or bound x = 2 does not hold"},
      // Intercept, x, z and _Sigma: four parameters, three observations.
      {"fewer observations than parameters", dataSet(latent, nullptr, 3),
       "proc drav data=d.t; model y = x z; run;",
       "ERROR: No observations were read from the input data set, or fewer than the model's "
       "parameters: 3 usable."},
  };
  for (const Case& c : cases) {
    write("t.csv", c.data);
    const RunResult run = runStep(c.step);
    EXPECT_EQ(run.exitCode, 1) << c.label << "\n" << run.output;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << c.label << "\n" << run.output;
    EXPECT_FALSE(hasEstimates(run)) << c.label << "\n" << run.output;
    EXPECT_EQ(run.output.find("nan"), std::string::npos) << c.label << "\n" << run.output;
  }
}

// Selected outcomes whose selected rows leave the likelihood without a maximum, by maximum
// likelihood and in two steps: one ERROR, no estimates, exit 1. The rows: i = 0 .. 199,
// x = (i - 100) / 20, z = cos(1.3 i), s = 1 where sin(2.3 i) + z > 0 (108 rows), the outcome given
// where s = 1. R (run_drav_selection_exact_fit_reference.R): an outcome fitted exactly adds
// log phi(0) - log sigma per selected row, so log L grows without bound as sigma goes to 0 (53.1
// at 0.1, 301.8 at 0.01, 550.4 at 0.001); the second step's lm has a residual scale of 1e-15
// ("essentially perfect fit"). Each once listed estimates: the joint fit "converged" at log L 2649
// with _Sigma on its bound, the two steps printed an SSE of 0 and no standard errors, and a second
// stage by maximum likelihood "converged" after 0 iterations with a gradient of 243.
TEST_F(RunDravNoEstimateTest, SelectedOutcomesWithoutAnEstimateEndWithAnError) {
  const auto selected = [](const std::function<double(double)>& y) {
    std::string csv = "s,x,z,y\n";
    char line[160];
    for (int i = 0; i < 200; ++i) {
      const double x = (i - 100) / 20.0, z = std::cos(1.3 * i);
      const bool s = std::sin(2.3 * i) + z > 0;
      if (s)
        std::snprintf(line, sizeof line, "1,%.17g,%.17g,%.17g\n", x, z, y(x));
      else
        std::snprintf(line, sizeof line, "0,%.17g,%.17g,.\n", x, z);
      csv += line;
    }
    return csv;
  };
  const auto constant = [](double) { return 2.0; };
  const auto linear = [](double x) { return 2 + 3 * x; };
  const auto zero = [](double) { return 0.0; };
  struct Case {
    const char* label;
    std::function<double(double)> y;
    const char* options;
    const char* outcome;
    const char* error;
  } const cases[] = {
      {"a constant outcome", constant, "", "", "ERROR: The regressors fit y exactly"},
      {"an exactly linear outcome", linear, "", "", "ERROR: The regressors fit y exactly"},
      {"a censored outcome at its limit wherever selected", zero, "", "censored(lb=0) ",
       "ERROR: Every used observation of y is censored at its lower limit"},
      {"a constant outcome in two steps", constant, " heckit", "",
       "ERROR: The regressors fit y exactly"},
      {"an exactly linear outcome in two steps", linear, " heckit", "",
       "ERROR: The regressors fit y exactly"},
      {"an exactly linear outcome with a second stage by maximum likelihood", linear,
       " heckit(secondstage=mle)", "", "ERROR: The regressors fit y exactly"},
  };
  for (const Case& c : cases) {
    write("t.csv", selected(c.y));
    const RunResult run =
        runStep(std::string("proc drav data=d.t") + c.options +
                "; model s = x z / discrete; model y = x / " + c.outcome + "select(s=1); run;");
    EXPECT_EQ(run.exitCode, 1) << c.label << "\n" << run.output;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << c.label << "\n" << run.output;
    // In two steps the first step's probit is a model of its own and is listed.
    const bool twoSteps = std::string(c.options).find("heckit") != std::string::npos;
    EXPECT_EQ(run.output.find(twoSteps ? "Second Step" : "Parameter Estimates"), std::string::npos)
        << c.label << "\n"
        << run.output;
  }
  // The same rows with an outcome that its regressors do not fit exactly are estimated.
  write("t.csv", selected([](double x) { return 2 + 3 * x + std::sin(7.0 * x); }));
  for (const char* options : {"", " heckit"}) {
    const RunResult run = runStep(std::string("proc drav data=d.t") + options +
                                  "; model s = x z / discrete; model y = x / select(s=1); run;");
    EXPECT_EQ(run.exitCode, 0) << options << "\n" << run.output;
    EXPECT_NE(run.output.find("Parameter Estimates"), std::string::npos) << run.output;
  }
}

// A heteroscedasticity term that can only multiply every observation's variance by one factor
// is not identified beside the scale (a discrete response: the coefficients' scale): a constant
// variable under every link, and under LINK=EXP NOCONST any term collinear with the intercept.
// It is left out (DF 0), and the rest is the homoscedastic fit: R's survreg and glm in
// run_drav_hetero_constant_reference.R, the scale divided by sqrt(2) (the probit's coefficients
// times sqrt(2)) where the variance keeps its 1 + exp(0). These once "converged" with both
// parameters listed (standard errors of 109 and 707, or 542 for the probit's intercept).
// A term that moves the variance is kept: z + 3 under NOCONST gives z's coefficient.
TEST_F(RunDravNoEstimateTest, HeteroscedasticityTermsThatOnlyRescaleAreLeftOut) {
  std::string csv = "y,yb,x,z,c,zc\n";
  char line[200];
  for (int i = 0; i < 200; ++i) {
    const double x = (i - 100) / 20.0, e = std::sin(1.7 * i), z = std::cos(1.3 * i);
    std::snprintf(line, sizeof line, "%.17g,%d,%.17g,%.17g,1,%.17g\n", std::max(0.0, 1 + 2 * x + e),
                  0.3 + 0.5 * x + e > 0 ? 1 : 0, x, z, z + 3);
    csv += line;
  }
  write("t.csv", csv);
  constexpr double kTobitLogL = -124.32486828, kProbitLogL = -50.75420126;
  struct Case {
    const char* statements;
    const char* term;
    std::vector<std::pair<const char*, double>> estimates;
    double logLikelihood;
  } const cases[] = {
      {"model y = x / censored(lb=0); hetero y ~ c;",
       "_H.c",
       {{"Intercept", 1.0092806703}, {"x", 1.9932331890}, {"_Sigma", 0.5012973245}},
       kTobitLogL},
      {"model y = x / censored(lb=0); hetero y ~ c / noconst;",
       "_H.c",
       {{"Intercept", 1.0092806703}, {"x", 1.9932331890}, {"_Sigma", 0.7089414751}},
       kTobitLogL},
      {"model y = x / censored(lb=0); hetero y ~ zc / noconst;", nullptr, {}, NAN},
      {"model y = x / censored(lb=0); hetero y ~ c / link=linear square;",
       "_H.c",
       {{"_Sigma", 0.7089414751}},
       kTobitLogL},
      {"model yb = x / discrete; hetero yb ~ c;",
       "_H.c",
       {{"Intercept", 0.6956752211}, {"x", 1.0274421917}},
       kProbitLogL},
      {"model yb = x / discrete; hetero yb ~ c / noconst;",
       "_H.c",
       {{"Intercept", 0.4919166663}, {"x", 0.7265113410}},
       kProbitLogL},
  };
  for (const Case& c : cases) {
    const RunResult run = runStep(std::string("proc drav data=d.t; ") + c.statements + " run;");
    ASSERT_EQ(run.exitCode, 0) << c.statements << "\n" << run.output;
    if (c.term == nullptr) {
      // z + 3 under NOCONST: sigma^2 exp(3 g) exp(g z), the same g as for z.
      const RunResult plain =
          runStep("proc drav data=d.t; model y = x / censored(lb=0); hetero y ~ z / noconst; run;");
      const double shifted = listedEstimate(run.output, "_H.zc").first;
      EXPECT_NEAR(shifted, listedEstimate(plain.output, "_H.z").first, 1e-6) << run.output;
      EXPECT_NEAR(listedLogLikelihood(run.output), listedLogLikelihood(plain.output), 1e-7);
      continue;
    }
    EXPECT_EQ(listedCell(run.output, "Parameter Estimates", c.term, "DF"), "0")
        << c.statements << "\n"
        << run.output;
    for (const auto& [name, value] : c.estimates)
      EXPECT_NEAR(listedEstimate(run.output, name).first, value, 2e-6 * std::fabs(value))
          << c.statements << " " << name << "\n"
          << run.output;
    EXPECT_NEAR(listedLogLikelihood(run.output), c.logLikelihood, 1e-6) << c.statements;
  }
}

// A variable of the model with every value missing leaves no observation to use: the ERROR
// names the variable, as a CLASS variable and as a regressor, also when it is a BY group's.
TEST_F(RunDravNoEstimateTest, AVariableWithEveryValueMissingIsNamed) {
  std::string csv = "y,x,c\n";
  for (int i = 0; i < 50; ++i)
    csv += std::to_string(std::sin(1.7 * i)) + "," + std::to_string(std::cos(1.3 * i)) + ",\n";
  write("t.csv", csv);
  const struct {
    const char* step;
    const char* error;
  } cases[] = {
      {"proc drav data=d.t; class c; model y = x c; run;",
       "ERROR: The variable c has no value in the observations read (every value is missing)"},
      {"proc drav data=d.t; model y = x c; run;",
       "ERROR: The variable c has no value in the observations read (every value is missing)"},
      {"proc drav data=d.t; by c; class c; model y = x; run;",
       "ERROR: The variable c has no value"},
  };
  for (const auto& c : cases) {
    const RunResult run = runStep(c.step);
    EXPECT_EQ(run.exitCode, 1) << c.step << "\n" << run.output;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << c.step << "\n" << run.output;
    EXPECT_EQ(run.output.find("zlevrgi"), std::string::npos) << c.step << "\n" << run.output;
    EXPECT_FALSE(hasEstimates(run)) << c.step;
  }
}

// The all-censored case below its limit: the 200 moved values make one line, not one each.
TEST_F(RunDravNoEstimateTest, ValuesMovedOntoALimitAreCountedOnce) {
  write("t.csv", dataSet([](const Row&) { return 0.0; }));
  const RunResult run = runStep("proc drav data=d.t; model y = x / censored(lb=10); run;");
  EXPECT_NE(run.output.find("WARNING: Values of y below its lower limit 10, taken as censored at "
                            "that limit: 200."),
            std::string::npos)
      << run.output;
  size_t warnings = 0;
  for (size_t at = run.output.find("WARNING"); at != std::string::npos;
       at = run.output.find("WARNING", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << run.output;
}

// censored(lb=0 ub=4): values at a limit are ordinary censored observations and give no line;
// values beyond a limit are censored there, one line per limit with the count. Of the latent
// values 1 + 2 x + sin(1.7 i), 91 lie below 0 and 71 above 4 (counted by the reference script,
// and by python3: sum(1 + 2*(i-100)/20 + sin(1.7*i) < 0 for i in range(200))). Both data sets
// are the same censored sample, so the two fits agree.
TEST_F(RunDravNoEstimateTest, CensoredValuesAtOrBeyondTheirLimitsAreNotReportedOneByOne) {
  const char* step = "proc drav data=d.t; model y = x / censored(lb=0 ub=4); run;";
  write("t.csv", dataSet([](const Row& r) { return std::fmin(std::fmax(r.latent, 0.0), 4.0); }));
  const RunResult atLimits = runStep(step);
  EXPECT_EQ(atLimits.exitCode, 0) << atLimits.output;
  EXPECT_EQ(atLimits.output.find("WARNING"), std::string::npos) << atLimits.output;
  ASSERT_TRUE(hasEstimates(atLimits)) << atLimits.output;

  write("t.csv", dataSet([](const Row& r) { return r.latent; }));
  const RunResult beyond = runStep(step);
  EXPECT_EQ(beyond.exitCode, 0) << beyond.output;
  EXPECT_NE(beyond.output.find("WARNING: Values of y below its lower limit 0, taken as censored "
                               "at that limit: 91."),
            std::string::npos)
      << beyond.output;
  EXPECT_NE(beyond.output.find("WARNING: Values of y above its upper limit 4, taken as censored "
                               "at that limit: 71."),
            std::string::npos)
      << beyond.output;
  EXPECT_EQ(beyond.output.find("set to the nearer limit"), std::string::npos) << beyond.output;
  EXPECT_EQ(beyond.output.find("no longer reported"), std::string::npos) << beyond.output;
  for (const char* name : {"Intercept", "x", "_Sigma"})
    EXPECT_NEAR(listedEstimate(beyond.output, name).first,
                listedEstimate(atLimits.output, name).first, 1e-8)
        << name;
}

// Fits with estimates that the data leave doubtful: listed, with the WARNING, exit 0.
// R: glm(y ~ x + z, binomial(probit)) warns "fitted probabilities numerically 0 or 1 occurred"
// for both the quasi-separated and the separated data (for the separated ones also "algorithm
// did not converge"). The quasi-separated data have 10 rows at x = 0 with both outcomes, so the
// log likelihood stays at 10 log(1/2) = -6.93 while the slope of x grows; R stops at a slope of
// 21.6 (probit) and 70.7 (logit) with 185 and 183 of the 200 fitted probabilities within
// 10 DBL_EPSILON of 0 or 1. Where a search stops along that ridge is arbitrary, and so is the
// count. The step finds the direction along which no probability falls (the slope of x; see
// run_drav_separation_test.cpp) and says that the data are separated instead of counting.
TEST_F(RunDravNoEstimateTest, SeparatedAndPartlyUnusableDataWarn) {
  // y = 1 for x > 0, 0 for x < 0; the rows i = 95 .. 104 get x = 0 and alternate 0, 1.
  const auto quasi = [](const Row& r) { return r.i >= 95 && r.i < 105 ? r.i % 2 : r.x > 0; };
  const auto quasiX = [](const Row& r) { return r.i >= 95 && r.i < 105 ? 0.0 : r.x; };
  struct Case {
    const char* label;
    std::string data;
    const char* step;
    const char* warning;
  } const cases[] = {
      {"quasi-separated probit", dataSet(quasi, quasiX),
       "proc drav data=d.t; model y = x z / discrete; run;",
       "WARNING: The observations of y are separated by its levels"},
      {"quasi-separated logit", dataSet(quasi, quasiX),
       "proc drav data=d.t; model y = x z / discrete(d=logistic); run;",
       "WARNING: The observations of y are separated by its levels"},
      {"separated probit",
       dataSet([](const Row& r) { return r.i == 100 ? std::nan("") : double(r.x > 0); }),
       "proc drav data=d.t; model y = x / discrete; run;",
       "WARNING: The fitted probabilities of y are 0 or 1 for every observation"},
      // 101 rows whose x is about 1e300: finite, but x squared overflows the cross products.
      {"regressor values too large to square",
       dataSet([](const Row& r) { return r.latent; },
               [](const Row& r) { return r.i < 101 ? 1e300 * (1 + r.i / 1000.0) : r.x; }),
       "proc drav data=d.t; model y = x; run;",
       "WARNING: Observations not used because a regressor or response value exceeds 1.34E152 "
       "in magnitude, where its square overflows: 101 of the 200 read."},
      {"response values too large to square",
       dataSet([](const Row& r) { return r.i % 2 == 0 ? -1e300 : r.latent; }),
       "proc drav data=d.t; model y = x; run;",
       "WARNING: Observations not used because a regressor or response value exceeds 1.34E152 "
       "in magnitude, where its square overflows: 100 of the 200 read."},
  };
  for (const Case& c : cases) {
    write("t.csv", c.data);
    const RunResult run = runStep(c.step);
    EXPECT_EQ(run.exitCode, 0) << c.label << "\n" << run.output;
    EXPECT_NE(run.output.find(c.warning), std::string::npos) << c.label << "\n" << run.output;
    EXPECT_TRUE(hasEstimates(run)) << c.label << "\n" << run.output;
  }
}

// The count of fitted probabilities within 10 DBL_EPSILON of 0 or 1, at given coefficients
// (METHOD=NONE). scipy 1.x:
//
//   import numpy as np; from scipy.stats import norm
//   y = np.array([1, 0, 1, 0, 0, 1, 0, 1]); x = np.array([1, -1, 0.5, -0.3, 0.9, 0.2, -0.95, 0.1])
//   eps = 10 * np.finfo(float).eps
//   for b, cdf, sf in ((20, norm.cdf, norm.sf),
//                      (40, lambda z: 1 / (1 + np.exp(-z)), lambda z: 1 / (1 + np.exp(z)))):
//       p = np.where(y == 1, cdf(b * x), sf(b * x)); print(((p <= eps) | (p >= 1 - eps)).sum())
//
// gives 5 for the probit at slope 20 and 4 for the logit at slope 40.
TEST_F(RunDravNoEstimateTest, ExtremeFittedProbabilitiesAreCounted) {
  write("t.csv", "y,x\n1,1\n0,-1\n1,0.5\n0,-0.3\n0,0.9\n1,0.2\n0,-0.95\n1,0.1\n");
  struct Case {
    const char* step;
    const char* count;
  } const cases[] = {
      {"proc drav data=d.t method=none; model y = x / discrete; init Intercept = 0, x = 20; run;",
       "5 of the 8"},
      {"proc drav data=d.t method=none; model y = x / discrete(d=logistic); "
       "init Intercept = 0, x = 40; run;",
       "4 of the 8"},
  };
  for (const Case& c : cases) {
    const RunResult run = runStep(c.step);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(std::string("numerically 0 or 1 for ") + c.count + " used"),
              std::string::npos)
        << c.step << "\n"
        << run.output;
  }
}

// An ordinary probit (a logistic noise log(u / (1 - u)), u = frac((i + 0.5) 0.6180339887): R's
// glm finds no fitted probability near 0 or 1) and an ordinary Tobit give none of these warnings.
TEST_F(RunDravNoEstimateTest, OrdinaryFitsGiveNoWarning) {
  write("t.csv", dataSet([](const Row& r) {
          const double u = std::fmod((r.i + 0.5) * 0.6180339887, 1.0);
          return 0.5 * r.x + r.z + std::log(u / (1 - u)) > 0;
        }));
  const RunResult probit = runStep("proc drav data=d.t; model y = x z / discrete; run;");
  EXPECT_EQ(probit.exitCode, 0) << probit.output;
  EXPECT_EQ(probit.output.find("WARNING"), std::string::npos) << probit.output;
  write("t.csv", dataSet([](const Row& r) { return std::fmax(r.latent + r.z, 0.0); }));
  const RunResult tobit = runStep("proc drav data=d.t; model y = x z / censored(lb=0); run;");
  EXPECT_EQ(tobit.exitCode, 0) << tobit.output;
  EXPECT_EQ(tobit.output.find("WARNING"), std::string::npos) << tobit.output;
  // A truncated regression whose fitted means lie inside the region y > 0 for most rows.
  write("t.csv", dataSet([](const Row& r) { return r.latent + r.z > 0 ? r.latent + r.z : NAN; }));
  const RunResult truncated = runStep("proc drav data=d.t; model y = x z / truncated(lb=0); run;");
  EXPECT_EQ(truncated.exitCode, 0) << truncated.output;
  EXPECT_EQ(truncated.output.find("WARNING"), std::string::npos) << truncated.output;
}

// The regression of affairs on age and rating truncated from below at 0 (451 of the 601 values
// at the limit) has no maximum: along m -> k m, sigma -> sqrt(k) sigma the truncated normal
// tends to an exponential distribution from 0, and the best exponential regression reaches
// log L -737.2719639917 (run_drav_truncation_tail_reference.py, scipy), above any point the
// search can stop at. The search once stopped at -737.2814694 with coefficients near -1e6 and
// "converged"; the step now warns, with the limit of its own path, which lies between the two.
// With the response in thousands every log density loses log 1000.
TEST_F(RunDravNoEstimateTest, ATruncatedFitRunningOutToAnExponentialTailSaysSo) {
  const double exponentialMaximum = -737.2719639916976;
  for (double unit : {1.0, 1e3}) {
    SCOPED_TRACE("affairs times " + std::to_string(unit));
    std::ifstream in(kExamples + "/data/affairs.csv");
    std::string csv, line;
    std::getline(in, line);
    csv = line + "\n";
    while (std::getline(in, line)) {
      const size_t comma = line.find(',');
      char value[40];
      std::snprintf(value, sizeof value, "%.17g", std::stod(line.substr(0, comma)) * unit);
      csv += value + line.substr(comma) + "\n";
    }
    write("t.csv", csv);
    const RunResult run =
        runStep("proc drav data=d.t; model affairs = age rating / truncated(lb=0); run;");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const double bound = exponentialMaximum - 601 * std::log(unit);
    const double fitted = listedLogLikelihood(run.output);
    EXPECT_LT(fitted, bound) << run.output;
    const std::string warning =
        "WARNING: The fitted means of affairs all lie beyond its "
        "truncation limit, and the log likelihood keeps rising towards ";
    const size_t at = run.output.find(warning);
    ASSERT_NE(at, std::string::npos) << run.output;
    const double limit = std::stod(run.output.substr(at + warning.size()));
    EXPECT_GT(limit, fitted) << run.output;
    EXPECT_LE(limit, bound + 1e-6) << run.output;
    EXPECT_TRUE(hasEstimates(run)) << run.output;
  }
}

// Equations that follow from the ones before them are consistent: the fit keeps the first ones
// and leaves each dependent one out with a note (handed to the optimizer, a dependent pair once
// stopped it at its start, x = 1.31, reported as converged). The dependence is judged on rows
// scaled to their largest coefficient, so 1e8 x = 1e8 and x = 1 are the same equation.
TEST_F(RunDravNoEstimateTest, RedundantEquationsAreLeftOutOfTheFit) {
  write("t.csv", dataSet([](const Row& r) { return std::fmax(r.latent + r.z, 0.0); }));
  struct Case {
    const char* restrict;
    const char* note;  // the equation left out, as its row reads
    double x, z;       // the restricted values (NaN: free)
  } const cases[] = {
      {"x = 1, 2 * x = 2", "2 * x = 2", 1, std::nan("")},
      {"1e8 * x = 1e8, x - 1 = 0", "x = 1", 1, std::nan("")},
      // x + z = 1 and x = z give x = z = 1/2, which 3 x - z = 1 repeats.
      {"x + z = 1, x = z, 3 * x - z = 1", "3 * x - z = 1", 0.5, 0.5},
  };
  for (const Case& c : cases) {
    const RunResult run = runStep(std::string("proc drav data=d.t; model y = x z / censored(lb=0);"
                                              " restrict ") +
                                  c.restrict + "; run;");
    EXPECT_EQ(run.exitCode, 0) << c.restrict << "\n" << run.output;
    EXPECT_NE(run.output.find(std::string("NOTE: The equality restriction ") + c.note +
                              " follows from the ones before it; it is left out of the fit."),
              std::string::npos)
        << c.restrict << "\n"
        << run.output;
    EXPECT_NEAR(listedEstimate(run.output, "x").first, c.x, 1e-9) << c.restrict;
    if (!std::isnan(c.z)) {
      EXPECT_NEAR(listedEstimate(run.output, "z").first, c.z, 1e-9) << c.restrict;
    }
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << c.restrict << "\n" << run.output;
  }
}

}  // namespace
