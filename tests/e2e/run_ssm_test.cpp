// PROC SSM through `tidemark run`: the example programs' statements are read by the host's parser,
// their programming statements compiled and run as the trial runs, the handlers fill the model's
// declarations and the step goes on to the main run path; bad statements end the step with their
// message and the run with exit status 1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunSsmTest : public FitCommandTest {
 protected:
  std::string program(const std::string& body) {
    return write("p.tm", "libname ex '" + kExamples + "/data';\n" + body);
  }
  // An example program with its library pointed at the examples' data folder.
  std::string exampleText(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    const size_t at = body.find(relative);
    if (at != std::string::npos) body.replace(at, relative.size(), "'" + kExamples + "/data'");
    return body;
  }
  // The first number after the first occurrence of `label` in the listing (NaN when absent).
  static double cellAfter(const std::string& listing, const std::string& label) {
    const size_t at = listing.find(label);
    if (at == std::string::npos) return std::nan("");
    const size_t end = listing.find('\n', at + label.size());
    std::istringstream row(listing.substr(at + label.size(), end - at - label.size()));
    std::string word;
    while (row >> word) {
      char* stop = nullptr;
      const double v = std::strtod(word.c_str(), &stop);
      if (stop != word.c_str() && *stop == '\0') return v;
    }
    return std::nan("");
  }
};

TEST_F(RunSsmTest, TheExampleProgramsRunThroughTheRunPath) {
  // The parameters each model estimates: the structural models' variances (a trigonometric
  // season has one), the UK gas model's PARMS parameter in place of the season variance.
  struct Example {
    const char* file;
    int parameters;
  } const examples[] = {{"nile_ssm_level.tm", 2},      {"airline_ssm_bsm.tm", 4},
                        {"ukgas_ssm.tm", 4},           {"driver_deaths_ssm_law.tm", 3},
                        {"cars_ssm_regression.tm", 1}, {"seatbelts_ssm_bivariate.tm", -1}};
  // The tables a reader of an estimation needs, in the listing and in the HTML report alike.
  const char* const tables[] = {"Model Summary",
                                "Model Parameter Estimates",
                                "Convergence Status",
                                "The optimization converged",
                                "Likelihood Based Fit Statistics",
                                "Information Criteria"};
  for (const Example& e : examples) {
    const std::string file = e.file;
    const RunResult result =
        runTidemark("run " + write(file, exampleText(file)) + " --html " + path("report.html"));
    std::ifstream report(path("report.html"));
    std::stringstream html;
    html << report.rdbuf();
    for (const char* table : tables) {
      EXPECT_NE(result.output.find(table), std::string::npos) << file << ": " << table;
      EXPECT_NE(html.str().find(table), std::string::npos) << file << ": " << table;
    }
    EXPECT_EQ(result.exitCode, 0) << file << "\n" << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << file << "\n" << result.output;
    // Every assembly step and the per-observation evaluation are there.
    EXPECT_EQ(result.output.find("is not available; the step goes on"), std::string::npos)
        << file << "\n"
        << result.output;
    EXPECT_EQ(result.output.find("Evaluating the program per observation is not available"),
              std::string::npos)
        << file << "\n"
        << result.output;
    EXPECT_NE(result.output.find("State space model"), std::string::npos) << file;
    if (e.parameters >= 0) {
      EXPECT_EQ(cellAfter(result.output, "Number of Parameters"), e.parameters) << file << "\n"
                                                                                << result.output;
    }
  }
}

// The Nile local level model against statsmodels' maximum likelihood estimates:
//   import pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv').flow.values.astype(float)
//   r = sm.tsa.UnobservedComponents(y, 'llevel', use_exact_diffuse=True).fit(disp=False)
//   print(r.params)   # sigma2.irregular 15067.64, sigma2.level 1484.84
// The likelihood is flat in the two variances near the maximum (their standard errors are of the
// order of the estimates), so two optimizers agree to a few percent, not to digits.
TEST_F(RunSsmTest, NileVariancesMatchAnIndependentFit) {
  const RunResult result = runTidemark("run " + write("nile.tm", exampleText("nile_ssm_level.tm")));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Level Variance"), 1484.84, 0.05 * 1484.84) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "wn         Irregular"), 15067.64, 0.03 * 15067.64)
      << result.output;
}

// Standard errors of the Nile variances, from the Hessian of minus the exact diffuse log
// likelihood at the maximum by central differences (numpy, the filter of the test below):
//   def nll(p, y):
//       se, sl = p; a, P, ll = y[0], se + sl, 0.0
//       for t in range(1, len(y)):
//           F = P + se; v = y[t] - a; ll += np.log(F) + v * v / F
//           K = P / F; a += K * v; P = P * (1 - K) + sl
//       return 0.5 * ll
//   p = np.array([15098.5, 1469.2]); h = 1e-3 * p   # H[i, j] by the four-point formula
//   np.sqrt(np.diag(np.linalg.inv(H)))               # 3145.55, 1280.40
// The same series in units ten times smaller has variances and standard errors 100 times
// larger and second derivatives 10^4 times smaller (pivots near 1e-11, below the singularity
// tolerance): the pivots are tested relative to their diagonals, so they are still inverted.
TEST_F(RunSsmTest, NileStandardErrorsInTwoUnits) {
  std::ifstream in(kExamples + "/data/nile.csv");
  std::string line, scaled;
  std::getline(in, line);
  scaled = line + "\n";
  while (std::getline(in, line)) {
    const size_t comma = line.find(',');
    scaled +=
        line.substr(0, comma + 1) + std::to_string(10 * std::stoi(line.substr(comma + 1))) + "\n";
  }
  write("nile10.csv", scaled);
  for (const double unit : {1.0, 10.0}) {
    const std::string data = unit == 1.0 ? "ex.nile" : "t.nile10";
    const RunResult result = runTidemark(
        "run " + program("libname t '" + folder_.string() + "';\nproc ssm data=" + data +
                         "; id date interval=year;\n"
                         "trend level(rw); irregular wn; model flow = level wn; run;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> level =
        listedRow(result.output, "Model Parameter Estimates", "level");
    const std::vector<std::string> irregular =
        listedRow(result.output, "Model Parameter Estimates", "wn");
    ASSERT_GE(level.size(), 8u) << result.output;
    ASSERT_GE(irregular.size(), 5u) << result.output;
    // In the larger units the search stops within 1 % of the maximum of this flat likelihood
    // (its gradient criterion is absolute), and the standard errors there differ by as much.
    const double scale = unit * unit, tolerance = unit == 1.0 ? 4e-4 : 0.02;
    EXPECT_NEAR(cellValue(level, 7) / scale, 1280.40, tolerance * 1280.40) << result.output;
    EXPECT_NEAR(cellValue(irregular, 4) / scale, 3145.55, tolerance * 3145.55) << result.output;
  }
}

// The Nile local level model evaluated at Durbin and Koopman's estimates (irregular 15099, level
// 1469.1). The exact diffuse filter of Durbin and Koopman (2012, sec. 5.2) starts, for this
// model, from a_2 = y_1 and P_2 = 15099 + 1469.1 after the diffuse first observation (F_inf = 1,
// so its log F_inf term is 0); then, over t = 2..100 with F_t = P_t + 15099, v_t = y_t - a_t:
//   import numpy as np
//   y = np.loadtxt('examples/data/nile.csv', delimiter=',', skiprows=1, usecols=1)
//   a, P, ss, ld = y[0], 15099 + 1469.1, 0.0, 0.0
//   for t in range(1, 100):
//       F = P + 15099; v = y[t] - a; ss += v * v / F; ld += np.log(F)
//       K = P / F; a += K * v; P = P * (1 - K) + 1469.1
//   print(ss, -0.5 * (ld + ss + 100 * np.log(2 * np.pi)),  # 98.998091, -633.464564
//         -0.5 * (ld + ss + 99 * np.log(2 * np.pi)))       # -632.545625
// The second is Durbin and Koopman's diffuse log likelihood with a 2 pi term for every
// observation (statsmodels' llf); the third counts it only for the N - d = 99 observations that
// carry information once the diffuse level is fixed (the diffuse row). The profile row is the
// likelihood with the diffuse level concentrated out instead, without log det S (de Jong's
// profile likelihood, by the augmented filter of run_ssm_profile_reference.py): -637.615716.
TEST_F(RunSsmTest, NileLikelihoodAtTheBookEstimates) {
  const RunResult result =
      runTidemark("run " + program("proc ssm data=ex.nile; id date interval=year;\n"
                                   "trend level(rw) variance=1469.1; irregular wn variance=15099;\n"
                                   "model flow = level wn; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Residual Sum of Squares"), 98.998091, 1e-5)
      << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Diffuse Log Likelihood"), -632.545625, 1e-5)
      << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Profile Log Likelihood"), -637.615716, 1e-5)
      << result.output;
}

// The UK gas model with every variance the exponential of a PARMS parameter, so that the
// gradient runs through the derivatives of the programming statements, the irregular's variance
// among them, against statsmodels:
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   from scipy.optimize import minimize
//   y = pd.read_csv('examples/data/ukgas_log.csv').loggas.values
//   m = sm.tsa.UnobservedComponents(y, 'lltrend', freq_seasonal=[{'period': 4}],
//                                   use_exact_diffuse=True)
//   r = minimize(lambda v: -m.loglike(np.exp(v)), np.full(4, -5.0), method='Nelder-Mead',
//                options={'maxiter': 20000, 'xatol': 1e-8, 'fatol': 1e-10})
//   r = minimize(lambda v: -m.loglike(np.exp(v)), r.x, method='BFGS')
//   print(r.x)  # irregular -6.4272, level below -36 (a zero variance), slope -11.8032,
//               # season -7.0810 (12 restarts from random starts agree)
// The log variances are estimated with standard errors of 0.3 to 0.6; the level variance is 0,
// its parameter runs off to a large negative value and is not compared.
TEST_F(RunSsmTest, UkGasLogVariancesMatchAnIndependentFit) {
  const RunResult result = runTidemark(
      "run " + program("proc ssm data=ex.ukgas_log; id date interval=qtr;\n"
                       "parms lvseason -3 lvirr -3 lvlevel -3 lvslope -3;\n"
                       "vseason = exp(lvseason); virr = exp(lvirr); vlevel = exp(lvlevel);"
                       " vslope = exp(lvslope);\n"
                       "trend growth(ll) variance=vlevel slopevar=vslope;\n"
                       "state season(1) type=season(length=4) cov(i)=(vseason);\n"
                       "comp seasonal = season[1]; irregular wn variance=virr;\n"
                       "model loggas = growth seasonal wn; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The optimization converged"), std::string::npos) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "\nlvseason "), -7.0810, 0.02) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "\nlvirr "), -6.4272, 0.02) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "\nlvslope "), -11.8032, 0.02) << result.output;
  EXPECT_LT(cellAfter(result.output, "\nlvlevel "), -15.0) << result.output;
}

// The airline and driver-deaths structural models with log variances as PARMS parameters,
// against statsmodels (the season trigonometric, all harmonics, one variance):
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/airline_log.csv').logair.values
//   a = sm.tsa.UnobservedComponents(y, 'lltrend', freq_seasonal=[{'period': 12}],
//                                   use_exact_diffuse=True)
//   d = pd.read_csv('examples/data/ukdriverdeaths_month.csv')
//   b = sm.tsa.UnobservedComponents(d.logdeaths.values, 'llevel',
//                                   freq_seasonal=[{'period': 12}], exog=d.law.values,
//                                   mle_regression=False, use_exact_diffuse=True)
//   then the two-stage minimize of -loglike(exp(v)) of the UK gas test on each, with 12
//   random restarts: airline irregular -8.3587, level -8.1175, slope zero, season -12.5464;
//   deaths irregular -5.6168, level -7.6517, season -14.2206.
// The deaths model's season variance is small: from a start of -3 its log runs onto the
// plateau of a zero variance (statsmodels' log likelihood there is 0.19 below the maximum, and
// the log scale makes its gradient vanish), so that model starts nearer.
TEST_F(RunSsmTest, MonthlyStructuralModelsMatchAnIndependentFit) {
  const RunResult airline =
      runTidemark("run " + program("proc ssm data=ex.airline_log; id date interval=month;\n"
                                   "parms ls -3 li -3 ll -3 lg -3;\n"
                                   "vs = exp(ls); vi = exp(li); vl = exp(ll); vg = exp(lg);\n"
                                   "trend growth(ll) variance=vl slopevar=vg;\n"
                                   "state season(1) type=season(length=12) cov(i)=(vs);\n"
                                   "comp seasonal = season[1]; irregular wn variance=vi;\n"
                                   "model logair = growth seasonal wn; run;\n"));
  ASSERT_EQ(airline.exitCode, 0) << airline.output;
  EXPECT_NEAR(cellAfter(airline.output, "\nls "), -12.5464, 0.02) << airline.output;
  EXPECT_NEAR(cellAfter(airline.output, "\nli "), -8.3587, 0.02) << airline.output;
  EXPECT_NEAR(cellAfter(airline.output, "\nll "), -8.1175, 0.02) << airline.output;
  EXPECT_LT(cellAfter(airline.output, "\nlg "), -15.0) << airline.output;

  const RunResult deaths = runTidemark(
      "run " + program("proc ssm data=ex.ukdriverdeaths_month; id date interval=month;\n"
                       "parms ls -10 li -5 ll -7; vs = exp(ls); vi = exp(li); vl = exp(ll);\n"
                       "trend level(rw) variance=vl;\n"
                       "state season(1) type=season(length=12) cov(i)=(vs);\n"
                       "comp seasonal = season[1]; irregular wn variance=vi;\n"
                       "model logdeaths = level seasonal wn law; run;\n"));
  ASSERT_EQ(deaths.exitCode, 0) << deaths.output;
  // The season's log variance has a standard error near 2: a wider tolerance.
  EXPECT_NEAR(cellAfter(deaths.output, "\nls "), -14.2206, 0.1) << deaths.output;
  EXPECT_NEAR(cellAfter(deaths.output, "\nli "), -5.6168, 0.02) << deaths.output;
  EXPECT_NEAR(cellAfter(deaths.output, "\nll "), -7.6517, 0.02) << deaths.output;
}

// The example programs with raw variances (each starts at 1 above a floor of 1.053671e-8), fitted
// by the default trust region, against statsmodels' maxima of the same likelihoods over the
// variances bounded below by that floor (the UK gas season variance is exp(lvseason)):
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   from scipy.optimize import minimize
//   floor = 1.053671212772351e-08; lo = np.log(floor)
//   def fit(m, start):
//       f = lambda u: -m.loglike(np.exp(np.maximum(u, lo)))
//       r = minimize(f, start, method='Nelder-Mead',
//                    options={'maxiter': 40000, 'xatol': 1e-10, 'fatol': 1e-12})
//       r = minimize(f, r.x, method='L-BFGS-B', bounds=[(lo, None)] * len(start),
//                    options={'ftol': 1e-15, 'gtol': 1e-10})
//       r = minimize(f, r.x, method='Nelder-Mead',
//                    options={'maxiter': 40000, 'xatol': 1e-11, 'fatol': 1e-13})
//       return np.exp(np.maximum(r.x, lo))
//   the models of the two tests above (airline and deaths from their log fits, UK gas from
//   (-6.4272, -17, -11.8032, -7.0810)) and the Nile local level model
//   (sm.tsa.UnobservedComponents(nile, 'llevel', use_exact_diffuse=True), Nelder-Mead then BFGS
//   on the log variances from (log 15000, log 1500)) give:
//   airline irregular 2.345030e-4, level 2.979258e-4, slope the floor, season 3.558724e-6;
//   deaths irregular 3.636192e-3, level 4.752238e-4, season 6.669425e-7;
//   UK gas irregular 1.616843e-3, level the floor, slope 7.480274e-6, season 8.409106e-4
//   (lvseason -7.081025); Nile irregular 15098.518, level 1469.1767.
// Four digits: the estimates of two optimizers on these flat maxima agree to a few parts in 1e5.
TEST_F(RunSsmTest, RawVarianceProgramsReachTheMaximum) {
  struct Estimate {
    const char* label;
    double value;  // 0: the floor
  };
  struct Case {
    const char* file;
    std::vector<Estimate> estimates;
  };
  const Case cases[] = {
      {"airline_ssm_bsm.tm",
       {{"Cov[1,1]", 3.558724e-6},
        {"Level Variance", 2.979258e-4},
        {"Slope Variance", 0.0},
        {"wn         Irregular", 2.345030e-4}}},
      {"driver_deaths_ssm_law.tm",
       {{"Cov[1,1]", 6.669425e-7},
        {"Level Variance", 4.752238e-4},
        {"wn         Irregular", 3.636192e-3}}},
      {"ukgas_ssm.tm",
       {{"\nlvseason ", -7.081025},
        {"Level Variance", 0.0},
        {"Slope Variance", 7.480274e-6},
        {"wn         Irregular", 1.616843e-3}}},
      {"nile_ssm_level.tm", {{"Level Variance", 1469.1767}, {"wn         Irregular", 15098.518}}},
  };
  constexpr double kFloor = 1.053671212772351e-08;
  for (const Case& c : cases) {
    const std::string file = c.file;
    const RunResult result = runTidemark("run " + write(file, exampleText(file)));
    ASSERT_EQ(result.exitCode, 0) << file << "\n" << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos) << file << "\n"
                                                                                   << result.output;
    for (const Estimate& e : c.estimates) {
      const double value = cellAfter(result.output, e.label);
      if (e.value == 0.0)
        EXPECT_NEAR(value, kFloor, 1e-3 * kFloor) << file << " " << e.label;
      else
        EXPECT_NEAR(value, e.value, 2e-4 * std::fabs(e.value)) << file << " " << e.label;
    }
  }
}

// The airline example by the dense quasi-Newton search: its first steps run three of the four
// variances onto their floor, where the gradient points inward (central differences of
// statsmodels' log likelihood there, +2.0e4 on the irregular and +2.0e7 on the season
// variance), and it once reported convergence at log likelihood 199.83 within that working
// set. It has to reach the maximum of the trust region, the statsmodels value of the test above:
//   m.loglike([2.345030e-4, 2.979258e-4, floor, 3.558724e-6])   # 216.190721
// statsmodels counts log 2 pi for all N observations, the listing's diffuse log likelihood for
// the N - 13 after the 13 diffuse elements: 216.190721 + 6.5 log 2 pi = 228.136922.
TEST_F(RunSsmTest, QuasiNewtonReachesTheAirlineMaximum) {
  std::string text = exampleText("airline_ssm_bsm.tm");
  const std::string statement = "proc ssm data=ex.airline_log;";
  const size_t at = text.find(statement);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, statement.size(), "proc ssm data=ex.airline_log technique=quanew;");
  const RunResult result = runTidemark("run " + write("airline_quanew.tm", text));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_NE(result.output.find("The optimization converged"), std::string::npos) << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Diffuse Log Likelihood"), 228.136922, 1e-3)
      << result.output;
  EXPECT_NEAR(cellAfter(result.output, "Cov[1,1]"), 3.558724e-6, 1e-3 * 3.558724e-6)
      << result.output;
}

// Starting values written in the PARMS statement, with and without a sign, are the parameters'
// starts: with no iteration allowed the estimates are the starts themselves.
TEST_F(RunSsmTest, ParmsStatementValuesAreTheStarts) {
  const RunResult result = runTidemark(
      "run " + program("proc ssm data=ex.nile maxiter=0; id date interval=year;\n"
                       "parms lv 7.25 le -2.5 lz; vl = exp(lv); ve = exp(le + 12) + lz * 0;\n"
                       "trend level(rw) variance=vl; irregular wn variance=ve;"
                       " model flow = level wn; run;\n"));
  EXPECT_DOUBLE_EQ(cellAfter(result.output, "\nlv "), 7.25) << result.output;
  EXPECT_DOUBLE_EQ(cellAfter(result.output, "\nle "), -2.5) << result.output;
  // Without a value (and without bounds) the start is 0.
  EXPECT_DOUBLE_EQ(cellAfter(result.output, "\nlz "), 0.0) << result.output;
}

// Bad statements and programs: their message, the step's end status, exit status 1.
TEST_F(RunSsmTest, BadInputEndsTheStepWithItsMessage) {
  struct Case {
    const char* statements;
    const char* message;
    const char* status;
  } const cases[] = {
      // The program may not assign a parameter.
      {"parms a; a = 2; trend level(rw) variance=a; irregular wn; model flow = level wn;",
       "The program assigns a value to a", "status 3000"},
      // A programming statement that does not parse: the compiler's message names the place.
      {"v = exp(; trend level(rw); irregular wn; model flow = level wn;", "line 2, column",
       "status 1"},
      // Two OUTPUT statements.
      {"trend level(rw); irregular wn; model flow = level wn; output out=work.a;"
       " output out=work.b;",
       "OUTPUT", "status 3000"},
      // An A1= list of the wrong length: two names for a block of one element and one column.
      {"state s(1) a1(1)=(p q); comp c = s[1]; model flow = c;", "A1=", "status 3000"},
      // A symbol nothing gives a value, and one read before the program assigns it: warned
      // with their places, and the step ends.
      {"v = 2 * scale; trend level(rw) variance=v; irregular wn; model flow = level wn;",
       "line 2, column 55: the symbol scale is used in the programming statements but", "status 1"},
      {"w = u + 1; u = 2; trend level(rw); irregular wn variance=w; model flow = level wn;",
       "line 2, column 51: the symbol u is used in the programming statements before", "status 1"},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc ssm data=ex.nile; id date interval=year; ") +
                                     c.statements + " run;\n"));
    EXPECT_EQ(result.exitCode, 1) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << "\n"
                                                                << result.output;
    EXPECT_NE(result.output.find(c.status), std::string::npos) << c.statements << "\n"
                                                               << result.output;
  }
}

// PARMS bounds with a lower bound above the upper, for every shape of the bound lists (one
// bound shared, or one per name, on either side), end the step with message 222 naming the
// parameter.
TEST_F(RunSsmTest, ALowerBoundAboveTheUpperEndsTheStep) {
  const struct {
    const char* parms;
    const char* name;
  } cases[] = {{"parms a b / lower=5 upper=1;", "a"},
               {"parms a b / lower=0 upper=1 -1;", "b"},
               {"parms a b / lower=0 2 upper=1;", "b"},
               {"parms a b / lower=0 2 upper=1 1;", "b"}};
  for (const auto& c : cases) {
    const RunResult result = runTidemark(
        "run " + program(std::string("proc ssm data=ex.nile; id date interval=year; ") + c.parms +
                         " v1 = exp(a); v2 = exp(b); trend level(rw) variance=v1;"
                         " irregular wn variance=v2; model flow = level wn; run;\n"));
    EXPECT_EQ(result.exitCode, 1) << c.parms << "\n" << result.output;
    EXPECT_NE(result.output.find(std::string("The bounds of the parameter ") + c.name),
              std::string::npos)
        << c.parms << "\n"
        << result.output;
    EXPECT_NE(result.output.find("status 3000"), std::string::npos) << result.output;
  }
}

// A model whose likelihood cannot be evaluated: a level variance the program takes from a PARMS
// parameter that starts below zero (the optimizer is refused its start), and the same variance
// fixed below zero (refused with the statement, before the data). The group ends with its
// message and shows no fit (the filter would otherwise pass over the steps that the negative
// variance makes uninformative and report the likelihood of two observations). A search that starts
// inside the domain backs off where a step leaves it, and reaches the maximum (Nile: 1469.1, the
// book's value, as in the tests above).
TEST_F(RunSsmTest, ALikelihoodThatCannotBeEvaluatedEndsTheGroup) {
  const struct {
    const char* statements;
    const char* message;
  } cases[] = {
      {"parms a -3; v = a;", "The likelihood cannot be evaluated at the starting values"},
      {"v = -3;", "The TREND statement level fixes a variance at -3"},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc ssm data=ex.nile; id date interval=year; ") +
                                     c.statements +
                                     " trend level(rw) variance=v; irregular wn variance=15099;"
                                     " model flow = level wn; run;\n"));
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.statements << "\n"
                                                                << result.output;
    EXPECT_EQ(result.output.find("Likelihood Based Fit Statistics"), std::string::npos)
        << c.statements << "\n"
        << result.output;
  }
  const RunResult inside = runTidemark(
      "run " + program("proc ssm data=ex.nile; id date interval=year; parms a 50; v = a;"
                       " trend level(rw) variance=v; irregular wn; model flow = level wn; run;\n"));
  ASSERT_EQ(inside.exitCode, 0) << inside.output;
  EXPECT_NE(inside.output.find("The optimization converged"), std::string::npos) << inside.output;
  EXPECT_NEAR(cellAfter(inside.output, "\na "), 1469.1, 1.0) << inside.output;
}

// Two BY groups of the Nile series whose first group fails: its level variance is negative,
// so its likelihood cannot be evaluated, or its program raises its error flag (the log of a
// non-positive number) with no PARMS statement. The group ends with its message; the second
// group is estimated from the same start as if it were alone (the irregular variance 15099, the
// book's, at the level variance 1469.1; as a variance or as exp(lw)). The first group's ERROR
// makes the run's exit status 1 though the step went on and its status stays 0.
TEST_F(RunSsmTest, AFailedByGroupLeavesTheNextOneToRun) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<std::string> flows;
  while (std::getline(nile, line)) flows.push_back(line.substr(line.find(',') + 1));
  for (int g = 1; g <= 2; ++g)
    for (size_t i = 0; i < flows.size(); ++i)
      csv += std::to_string(g) + "," + std::to_string(i + 1) + "," + flows[i] + "\n";
  write("two.csv", csv);
  const struct {
    const char* statements;
    const char* message;
    const char* estimate;  // the row of the irregular variance's estimate
    bool logScale;
  } cases[] = {
      {"v = 1469.1; if g = 1 then v = -1; parms lw 9; w = exp(lw);"
       " trend level(rw) variance=v; irregular wn variance=w;",
       "The likelihood cannot be evaluated at the starting values", "\nlw ", true},
      {"x = 0; if g = 1 then x = log(flow - 1160); trend level(rw) variance=1469.1; irregular wn;",
       "The programming statements failed at observation 1", "wn         Irregular", false},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + write("by.tm", "libname ex '" + path("") +
                                                "';\nproc ssm data=ex.two; by g; id t; " +
                                                c.statements + " model flow = level wn; run;\n"));
    ASSERT_EQ(result.exitCode, 1) << c.statements << "\n" << result.output;
    EXPECT_EQ(result.output.find("step ended with status"), std::string::npos) << result.output;
    const size_t failedAt = result.output.find(c.message);
    const size_t fitAt = result.output.find("Likelihood Based Fit Statistics");
    ASSERT_NE(failedAt, std::string::npos) << c.statements << "\n" << result.output;
    ASSERT_NE(fitAt, std::string::npos) << c.statements << "\n" << result.output;
    EXPECT_LT(failedAt, fitAt) << result.output;
    EXPECT_EQ(result.output.find("Likelihood Based Fit Statistics", fitAt + 1), std::string::npos)
        << result.output;
    const double estimate = cellAfter(result.output, c.estimate);
    EXPECT_NEAR(c.logScale ? std::exp(estimate) : estimate, 15099.0, 5.0) << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos);
  }
}

// An iteration limit that stops the search before convergence is reported as such: the warning
// with the convergence status, and the status row of the table; the estimates are still shown.
// Both run paths (the stored-model one gave the table but not the warning).
TEST_F(RunSsmTest, NonConvergenceIsReportedAsSuch) {
  for (const char* path : {"", " vxcmp$"}) {
    const RunResult result = runTidemark(
        "run " + program(std::string("proc ssm data=ex.nile maxiter=2") + path +
                         "; id date interval=year;"
                         " trend level(rw); irregular wn; model flow = level wn; run;\n"));
    const std::string shown = std::string(path) + "\n" + result.output;
    ASSERT_EQ(result.exitCode, 0) << shown;
    EXPECT_NE(result.output.find("The optimization did not converge (convergence status 1)"),
              std::string::npos)
        << shown;
    EXPECT_NE(result.output.find("The optimization reached its iteration or function-call limit"),
              std::string::npos)
        << shown;
    EXPECT_EQ(result.output.find("The optimization converged"), std::string::npos) << shown;
    EXPECT_NE(result.output.find("Model Parameter Estimates"), std::string::npos) << shown;
  }
}

// A level variance the program computes from each observation that is missing at one of them
// (the flow's minimum, 456, is the 43rd value): the filter would carry the missing value into
// every later step, so the evaluation fails with the symbol's name and the observation, whether
// the group is estimated or evaluated at fixed values, and no fit is shown.
TEST_F(RunSsmTest, AMissingSystemValueAtOneObservationFailsTheEvaluation) {
  const char* const cases[] = {
      "parms a; v = exp(a) * (1 + z); irregular wn;",
      "v = 1469.1 * (1 + z); irregular wn variance=15099;",
  };
  for (const char* statements : cases) {
    const RunResult result = runTidemark(
        "run " +
        program(std::string("proc ssm data=ex.nile; id date interval=year;\n"
                            "z = 0; if flow < 460 then z = .;\n") +
                statements + "\ntrend level(rw) variance=v; model flow = level wn; run;\n"));
    EXPECT_NE(result.output.find("The value of v in level is missing at observation 43"),
              std::string::npos)
        << statements << "\n"
        << result.output;
    EXPECT_EQ(result.output.find("Likelihood Based Fit Statistics"), std::string::npos)
        << statements << "\n"
        << result.output;
  }
}

// A program that raises its error flag (the log of a non-positive number: the first flow, 1120,
// is below 1160) with no PARMS statement fails the group, evaluated at fixed variances or
// estimated, with a message that names the observation; no fit is shown. A regressor or a
// variance the error leaves missing is named by the missing-value message instead, once.
TEST_F(RunSsmTest, AProgramErrorFailsTheGroupWithItsMessage) {
  const struct {
    const char* statements;
    const char* message;
  } cases[] = {
      {"trend level(rw) variance=1469.1; irregular wn variance=15099; model flow = level x wn;",
       "The programming statements failed at observation 1"},
      {"trend level(rw); irregular wn; model flow = level x wn;",
       "The programming statements failed at observation 1"},
      {"trend level(rw) variance=x; irregular wn variance=15099; model flow = level wn;",
       "The value of x in level is missing at observation 1"},
  };
  for (const auto& c : cases) {
    const RunResult result =
        runTidemark("run " + program(std::string("proc ssm data=ex.nile; id date interval=year;"
                                                 " x = log(flow - 1160); ") +
                                     c.statements + " run;\n"));
    const size_t at = result.output.find(c.message);
    EXPECT_NE(at, std::string::npos) << c.statements << "\n" << result.output;
    EXPECT_EQ(result.output.find(c.message, at + 1), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("Likelihood Based Fit Statistics"), std::string::npos)
        << c.statements << "\n"
        << result.output;
  }
}

// Symbols with values from elsewhere are no warning: a parameter, a data-set variable, the ID's
// spacing the procedure supplies and initialised array elements.
TEST_F(RunSsmTest, SymbolsWithValuesFromElsewhereRunThrough) {
  const RunResult result = runTidemark(
      "run " + program("proc ssm data=ex.nile; id date interval=year; parms lv;\n"
                       "v = exp(lv) * _ID_DELTA_; array c[2] (1 0.5); w = c[1] * flow * 0 + c[2];\n"
                       "trend level(rw) variance=v; irregular wn variance=w;"
                       " model flow = level wn; run;\n"));
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
}

// The numbers of the parameter tables of a run's output (from the first "Parameter Estimates"
// title to the convergence table).
std::vector<double> estimateNumbers(const std::string& output) {
  std::vector<double> numbers;
  const size_t first = output.find("Parameter Estimates");
  const size_t last = output.find("Convergence Status", first);
  if (first == std::string::npos || last == std::string::npos) return numbers;
  std::istringstream in(output.substr(first, last - first));
  std::string token;
  while (in >> token) {
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    if (end != token.c_str() && *end == '\0') numbers.push_back(value);
  }
  return numbers;
}

// The gradient from the smoothing pass (the default) and the sensitivity gradient (NOADJOINT)
// lead the optimizer to the same estimates, within the search's own tolerance (the two
// searches of the log gas model stop 1.1e-5 apart where the BLAS fuses its multiply-adds):
// variances of the examples' components and a PARMS parameter in a disturbance variance.
TEST_F(RunSsmTest, AdjointAndSensitivityGradientsGiveTheSameEstimates) {
  struct Case {
    const char* data;
    const char* statements;
  } const cases[] = {
      {"nile", "id date interval=year; trend level(rw); irregular wn; model flow = level wn;"},
      {"nile",
       "id date interval=year; parms lv; v = exp(lv); trend level(rw) variance=v;"
       " irregular wn; model flow = level wn;"},
      {"airline_log",
       "id date interval=month; trend growth(ll); state season(1) type=season(length=12) cov(i);"
       " comp seasonal = season; irregular wn; model logair = growth seasonal wn;"},
      {"ukgas_log",
       "id date interval=qtr; parms lvseason -3; vseason = exp(lvseason); trend growth(ll);"
       " state season(1) type=season(length=4) cov(i)=(vseason); comp seasonal = season;"
       " irregular wn; model loggas = growth seasonal wn;"},
      // A level variance that follows the observations through a PARMS parameter: the
      // disturbance variance changes with time, and so does its derivative.
      {"ukdriverdeaths_month",
       "id date interval=month; parms a; v = exp(a) * (1 + month / 12);"
       " trend level(rw) variance=v; irregular wn; model logdeaths = level wn;"},
      // A PARMS parameter in the transition of a response that carries its signal in a state
      // of its own (FLOW$): its derivative rows include that state's row. Three iterations,
      // so that the search's path, which follows the gradient, is compared before it reaches
      // the bound on rho.
      {"ukdriverdeaths_month maxiter=3",
       "id date interval=month; parms rho / lower=-0.99 upper=0.99;"
       " st = 1; if mod(month, 2) = 0 then st = 0; one = 1;"
       " state s(1) t(g)=(rho) cov(d); comp c = s[1]; irregular wn;"
       " model logdeaths = one c wn / flow$(begin=st);"},
  };
  for (const Case& k : cases) {
    std::vector<double> estimates[2];
    for (int sensitivity = 0; sensitivity < 2; ++sensitivity) {
      const std::string text = std::string("proc ssm data=ex.") + k.data +
                               (sensitivity != 0 ? " noadjoint" : "") + ";\n" + k.statements +
                               "\nrun;\n";
      const RunResult result = runTidemark("run " + program(text));
      ASSERT_EQ(result.exitCode, 0) << text << "\n" << result.output;
      estimates[sensitivity] = estimateNumbers(result.output);
    }
    ASSERT_GE(estimates[0].size(), 2u) << k.statements;
    ASSERT_EQ(estimates[0].size(), estimates[1].size()) << k.statements;
    for (size_t i = 0; i < estimates[0].size(); ++i)
      EXPECT_NEAR(estimates[0][i], estimates[1][i], 2e-5 * std::fabs(estimates[1][i]) + 1e-9)
          << k.statements << " number " << i;
  }
}

}  // namespace
