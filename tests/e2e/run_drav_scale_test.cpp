// PROC DRAV through `tidemark run` on data in other units: a Tobit and a truncated regression
// whose response is multiplied by 1e-6 ... 1e9, the Tobit with a regressor multiplied by 1e6, and
// a sample-selection model with all its data in other units reach the same maximum after the
// change of variables (estimates and standard errors in the data's units, log L less the
// Jacobian term), with a score that is 0 relative to the standard errors; a probit with two
// regressors in other units reaches statsmodels' maximum; random-parameters models with their
// response or a regressor in other units reach the best maximum of their simulated likelihood.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunDravScaleTest : public FitCommandTest {
 protected:
  // A copy of `source` (a CSV file) with column `column` multiplied by `factor` (empty cells,
  // missing values, stay empty).
  // The column times `factor`, at least `floor` (a response censored there).
  void writeScaled(const std::string& source, const std::string& target, const std::string& column,
                   double factor, double floor = -HUGE_VAL) {
    std::ifstream in(source);
    std::ofstream out(path(target));
    std::string line;
    std::getline(in, line);
    out << line << '\n';
    std::vector<std::string> header = split(line);
    size_t at = 0;
    while (at < header.size() && header[at] != column) ++at;
    ASSERT_LT(at, header.size()) << column;
    while (std::getline(in, line)) {
      std::vector<std::string> cells = split(line);
      if (at < cells.size() && !cells[at].empty()) {  // an empty cell is missing: kept
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", std::max(std::stod(cells[at]) * factor, floor));
        cells[at] = text;
      }
      for (size_t k = 0; k < cells.size(); ++k) out << (k > 0 ? "," : "") << cells[k];
      out << '\n';
    }
  }
  static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::istringstream stream(line);
    for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
    return cells;
  }
  RunResult run(const std::string& statements) {
    return runTidemark("run " +
                       write("p.tm", "libname s '" + folder_.string() + "';\n" + statements));
  }
};

double cell(const host::DataSet& data, const std::string& column, int64_t row) {
  const host::DataColumn* c = data.find(column);
  EXPECT_NE(c, nullptr) << column;
  return c != nullptr ? c->values[static_cast<size_t>(row)] : NAN;
}

const double kScales[] = {1e-6, 1e-3, 1.0, 1e3, 1e5, 1e6, 1e9};

// The score of the Tobit's log likelihood (left-censored at 0) at b (coefficients of the columns
// of x, then sigma): an observation at the limit adds the derivatives of log Phi(-xb / s), one
// above it those of log phi((y - xb) / s) - log s.
std::vector<double> tobitScore(const std::vector<std::vector<double>>& x,
                               const std::vector<double>& y, const std::vector<double>& b) {
  const size_t k = b.size() - 1;
  const double s = b[k];
  std::vector<double> g(b.size(), 0.0);
  for (size_t i = 0; i < y.size(); ++i) {
    double xb = 0;
    for (size_t j = 0; j < k; ++j) xb += x[i][j] * b[j];
    if (y[i] <= 0) {
      const double c = -xb / s;
      const double ratio =
          std::exp(-0.5 * c * c) / std::sqrt(2 * M_PI) / (0.5 * std::erfc(-c / M_SQRT2));
      for (size_t j = 0; j < k; ++j) g[j] -= ratio * x[i][j] / s;
      g[k] -= ratio * c / s;
    } else {
      const double z = (y[i] - xb) / s;
      for (size_t j = 0; j < k; ++j) g[j] += z * x[i][j] / s;
      g[k] += (z * z - 1) / s;
    }
  }
  return g;
}

// The Tobit of tests/e2e/run_drav_scale_reference.R (survival::survreg at the data's own units)
// at every unit of the response, and with age in millionths of a year, by the default technique.
// log L at unit s is the unit fit's less 150 log s: the 150 observations above the limit carry a
// density, which gains the Jacobian 1/s; the 451 at the limit carry a probability, which does
// not change. Before the optimizer worked in units of its own, the fit stopped at 1e5 0.6% short
// of the estimates, at 1e6 2.4%, and at 1e9 after no iteration (all "converged"); at 1e-6 the
// scale's standard error was 0.
TEST_F(RunDravScaleTest, ATobitFitsAlikeInEveryUnitOfItsResponseAndRegressors) {
  const char* names[] = {"Intercept", "age", "yearsmarried", "religiousness", "rating", "_Sigma"};
  const double estimates[] = {9.082892746321063,  -0.160341199523750, 0.538897645785641,
                              -1.723367076602227, -2.267347105127402, 8.273816734964411};
  const double stdErrs[] = {2.658814381870, 0.077715540602, 0.134174262498,
                            0.404708880392, 0.408126257808, 0.555339237222};
  const double logLikelihood = -706.404849196406;
  const double uncensored = 150;

  // The data of the score: the intercept and the four regressors, and the response.
  std::vector<std::vector<double>> x;
  std::vector<double> y;
  {
    std::ifstream in(kExamples + "/data/affairs.csv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      const std::vector<std::string> c = split(line);  // affairs,gender,age,yearsmarried,...
      x.push_back({1.0, std::stod(c[2]), std::stod(c[3]), std::stod(c[5]), std::stod(c[8])});
      y.push_back(std::stod(c[0]));
    }
  }
  ASSERT_EQ(y.size(), 601u);

  struct Case {
    const char* column;
    double factor;
  };
  std::vector<Case> cases;
  for (double s : kScales) cases.push_back({"affairs", s});
  cases.push_back({"age", 1e6});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " times " + std::to_string(c.factor));
    writeScaled(kExamples + "/data/affairs.csv", "aff.csv", c.column, c.factor);
    const RunResult result =
        run("proc drav data=s.aff outest=s.est;\n"
            "  model affairs = age yearsmarried religiousness rating / censored(lb=0);\nrun;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    const bool response = std::string(c.column) == "affairs";
    const double s = response ? c.factor : 1.0;
    // Exactly the unit fit's log L less the Jacobian term, to the listing's digits.
    EXPECT_NEAR(listedLogLikelihood(result.output), logLikelihood - uncensored * std::log(s), 2e-6)
        << result.output;
    const host::DataSet est = read(path("est.csv"));
    ASSERT_GE(est.rowCount, 2);
    std::vector<double> b(6), se(6);
    for (int k = 0; k < 6; ++k) {
      const double unit = k == 1 && !response ? 1.0 / c.factor : s;
      b[size_t(k)] = cell(est, names[k], 0);
      se[size_t(k)] = cell(est, names[k], 1);
      EXPECT_NEAR(b[size_t(k)], estimates[k] * unit, 2e-7 * std::fabs(estimates[k] * unit))
          << names[k];
      EXPECT_NEAR(se[size_t(k)], stdErrs[k] * unit, 1e-5 * stdErrs[k] * unit) << names[k];
    }
    // The score at the estimates, in the data's units, is 0 relative to the standard errors:
    // |g_k| se_k does not depend on the units.
    std::vector<std::vector<double>> xs = x;
    std::vector<double> ys = y;
    for (auto& row : xs)
      if (!response) row[1] *= c.factor;
    for (double& v : ys) v *= s;
    const std::vector<double> g = tobitScore(xs, ys, b);
    for (int k = 0; k < 6; ++k)
      EXPECT_LT(std::fabs(g[size_t(k)]) * se[size_t(k)], 1e-4) << names[k];
  }
}

// Two models of tests/data/limdep/ldv_models.csv that tests/data/limdep/ldv_models_reference.py
// fits with scipy, at every unit of their response: the truncated regression of yt (from below
// at 0) by the default technique, and the half-normal production frontier of yf by Newton-Raphson
// (whose start, 0.5 for the inefficiency, is in the response's unit). All 400 observations carry
// a density. The frontier runs at the units a power of a thousand apart, which give the
// optimizer the problem of the data's own units: at 1e5 it sees the response in tenths, where
// the start of 0.5 is six times the answer 0.087, and from there the searches stop with _Sigma_v
// held on its lower bound while its gradient points inside, as they do for yf / 10 in its own
// units.
TEST_F(RunDravScaleTest, TruncatedAndFrontierModelsFitAlikeInEveryUnitOfTheirResponse) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* response;
    const char* statements;
    std::vector<double> scales;
    std::vector<Parameter> parameters;
    double logLikelihood;
  } const cases[] = {
      {"yt",
       "proc drav data=s.m outest=s.est;\n  model yt = x1 x2 / truncated(lb=0);\nrun;\n",
       std::vector<double>(std::begin(kScales), std::end(kScales)),
       {{"Intercept", 0.595093346159, 0.2276896849},
        {"x1", 0.891250910505, 0.1202179973},
        {"x2", -0.454932474222, 0.1523927580},
        {"_Sigma", 1.113430896460, 0.0896436794}},
       -351.929721671033},
      {"yf",
       "proc drav data=s.m outest=s.est method=nra;\n"
       "  model yf = x1 x2 / frontier(type=half production);\nrun;\n",
       {1e-6, 1e-3, 1.0, 1e3, 1e6, 1e9},
       {{"Intercept", 0.981405757452, 0.0562532624},
        {"x1", 0.581348233415, 0.0245796205},
        {"x2", 0.499855715727, 0.0397168653},
        {"_Sigma_u", 0.873424485352, 0.0491785417},
        {"_Sigma_v", 0.219045472619, 0.0313241668}},
       -318.825250419260},
  };
  for (const Case& c : cases)
    for (double s : c.scales) {
      SCOPED_TRACE(std::string(c.response) + " times " + std::to_string(s));
      writeScaled(std::string(TM_TEST_DATA_DIR) + "/limdep/ldv_models.csv", "m.csv", c.response, s);
      const RunResult result = run(c.statements);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
      EXPECT_NEAR(listedLogLikelihood(result.output), c.logLikelihood - 400 * std::log(s), 2e-6)
          << result.output;
      const host::DataSet est = read(path("est.csv"));
      ASSERT_GE(est.rowCount, 2);
      for (const Parameter& p : c.parameters) {
        EXPECT_NEAR(cell(est, p.name, 0), p.estimate * s, 1e-6 * std::fabs(p.estimate * s))
            << p.name;
        EXPECT_NEAR(cell(est, p.name, 1), p.stdErr * s, 1e-4 * p.stdErr * s) << p.name;
      }
    }
}

// A probit of 400 observations (three blocks of the binary probit's pass and part of a fourth)
// by the default technique, on tests/data/limdep/probit_scales.csv and on the same rows with x1
// in thousandths and x2 in thousands (probit_scales_rescaled.csv), against statsmodels' Newton
// fits (tests/data/limdep/probit_scales_reference.py): the estimates in the data's units to
// 1e-6, the standard errors (a differenced Hessian here, the analytic one there) to 1e-5.
TEST_F(RunDravScaleTest, ProbitFitsAlikeWithItsRegressorsInOtherUnits) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  };
  struct Case {
    const char* data;
    Parameter parameters[4];
  } const cases[] = {
      {"probit_scales",
       {{"Intercept", 0.2398329617345566, 0.07569158522368159},
        {"x1", 0.843386720139277, 0.10088236604103934},
        {"x2", -0.5410993830612549, 0.07891602045146777},
        {"x3", 0.5742700964508205, 0.08399558923976934}}},
      {"probit_scales_rescaled",
       {{"Intercept", 0.2398329617345566, 0.0756915852236816},
        {"x1", 0.000843386720139277, 0.00010088236604103936},
        {"x2", -541.099383061255, 78.9160204514678},
        {"x3", 0.5742700964508205, 0.08399558923976935}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const RunResult result =
        runTidemark("run " + write("p.tm", std::string("libname t '") + TM_TEST_DATA_DIR +
                                               "/limdep';\nproc drav data=t." + c.data +
                                               ";\n  model y = x1 x2 x3 / discrete;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    // As listed, to ten digits.
    EXPECT_NEAR(listedLogLikelihood(result.output), -184.98638695420797, 1e-6) << result.output;
    for (const Parameter& p : c.parameters) {
      const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
      EXPECT_NEAR(estimate, p.estimate, 1e-6 * std::fabs(p.estimate)) << p.name;
      EXPECT_NEAR(stdErr, p.stdErr, 1e-5 * p.stdErr) << p.name;
    }
  }
}

// The sample-selection model of examples/data/psid1976_lwage.csv fitted by maximum likelihood
// (tests/e2e/run_drav_selection_units_reference.py fits it with scipy and prints these values),
// with every numeric column in thousandths and in thousands: the same maximum after the change
// of variables (the outcome's intercept and scale times the unit, the probit's slopes divided by
// it, log L less 428 log(unit) for the 428 wages, a density each). The likelihood holds those
// densities, so in thousandths its log is positive (+2123.6): the step once took that for a
// probit whose every observation is fitted with probability 1 and warned that the data were
// separated and the standard errors meant nothing.
TEST_F(RunDravScaleTest, ASelectionModelFitsAlikeWithItsDataInOtherUnits) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
    bool outcomeLevel, probitSlope;
  } const parameters[] = {
      {"lwage.Intercept", -0.552696296124, 0.2603811924, true, false},
      {"lwage.education", 0.108350190883, 0.0148607284, false, false},
      {"lwage.experience", 0.0428368207498, 0.01487863068, false, false},
      {"lwage.expersq", -0.000837425864523, 0.0004174690648, false, false},
      {"_Sigma.lwage", 0.663397577285, 0.02270749871, true, false},
      {"participation.Intercept", 0.26644909468, 0.5089548753, false, false},
      {"participation.nwifeinc", -0.0121321446635, 0.00487670389, false, true},
      {"participation.education", 0.131341452261, 0.02538229787, false, true},
      {"participation.experience", 0.123281825573, 0.01872419439, false, true},
      {"participation.expersq", -0.001886252134, 0.0006003880335, false, true},
      {"participation.age", -0.0528286858234, 0.008479148641, false, true},
      {"participation.youngkids", -0.867398737846, 0.118650895, false, true},
      {"participation.oldkids", 0.03587235267, 0.04347502491, false, true},
      {"_Rho", 0.0266069731208, 0.1470826572, false, false},
  };
  const double logLikelihood = -832.8850807255258;
  const char* columns[] = {"lwage",   "nwifeinc", "education", "experience",
                           "expersq", "age",      "youngkids", "oldkids"};
  for (double unit : {1e-3, 1e3}) {
    SCOPED_TRACE("every numeric column times " + std::to_string(unit));
    std::string source = kExamples + "/data/psid1976_lwage.csv";
    int step = 0;
    for (const char* column : columns) {
      const std::string target = "lw" + std::to_string(++step % 2) + ".csv";
      writeScaled(source, target, column, unit);
      source = path(target);
    }
    const std::string data = "lw" + std::to_string(step % 2);
    const RunResult result =
        run("proc drav data=s." + data +
            ";\n"
            "  model participation = nwifeinc education experience expersq age youngkids "
            "oldkids / discrete;\n"
            "  model lwage = education experience expersq / select(participation='yes');\n"
            "run;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
    EXPECT_EQ(result.output.find("WARNING"), std::string::npos) << result.output;
    EXPECT_NEAR(listedLogLikelihood(result.output), logLikelihood - 428 * std::log(unit), 1e-6)
        << result.output;
    for (const Parameter& p : parameters) {
      const double factor = p.outcomeLevel ? unit : p.probitSlope ? 1 / unit : 1.0;
      const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
      // Within a thousandth of a standard error; the standard errors (the reference's from a
      // difference Hessian) to 1e-4.
      EXPECT_NEAR(estimate, p.estimate * factor, 1e-3 * p.stdErr * factor) << p.name;
      EXPECT_NEAR(stdErr, p.stdErr * factor, 1e-4 * p.stdErr * factor) << p.name;
    }
  }
}

// A joint model of two continuous responses, the log wage and education (its endogenous
// regressor), of examples/data/psid1976_lwage.csv; tests/e2e/run_drav_joint_units_reference.py
// fits it with scipy and prints these values. With either response in thousandths or in
// thousands the fit reaches the same maximum after the change of variables: that equation's
// coefficients and scale times the unit, the wage's coefficient of education divided by it
// when education is the one in other units, the correlation unchanged, log L less 428 log(unit)
// (every one of the 428 observations has a density of each response). Before a joint model's
// responses gave their units to the optimizer, the fit with the wage in thousandths stopped as
// converged up to 7.5e-4 standard errors short of the maximum (education's intercept 12.297057
// for 12.296554, the wage's t values off in the fourth digit), against 1.5e-6 in the data's own
// units.
TEST_F(RunDravScaleTest, AJointModelOfTwoContinuousResponsesFitsAlikeInOtherUnits) {
  struct Parameter {
    const char* name;
    double estimate, stdErr;
  } const parameters[] = {
      {"lwage.Intercept", -1.45044602856, 0.60305815},
      {"lwage.education", 0.182546535155, 0.04812448661},
      {"lwage.experience", 0.0373264003605, 0.01378755586},
      {"lwage.expersq", -0.000668259698948, 0.000413517876},
      {"_Sigma.lwage", 0.684963991835, 0.03599635557},
      {"education.Intercept", 12.2965543775, 0.667284888},
      {"education.experience", 0.0635545808743, 0.04284521562},
      {"education.expersq", -0.00117733428764, 0.001299154336},
      {"education.nwifeinc", 0.0669744028429, 0.01026521314},
      {"education.age", -0.0347432987901, 0.01570463225},
      {"_Sigma.education", 2.17049179627, 0.07418666059},
      {"_Rho", -0.261770438472, 0.1490326269},
  };
  const double logLikelihood = -1369.1503931762018;
  for (const std::string column : {"lwage", "education"}) {
    for (double unit : {1e-3, 1.0, 1e3}) {
      SCOPED_TRACE(column + " times " + std::to_string(unit));
      writeScaled(kExamples + "/data/psid1976_lwage.csv", "joint.csv", column, unit);
      const RunResult result =
          run("proc drav data=s.joint;\n"
              "  model lwage = education experience expersq;\n"
              "  model education = experience expersq nwifeinc age;\n"
              "run;\n");
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
      EXPECT_NEAR(listedLogLikelihood(result.output), logLikelihood - 428 * std::log(unit), 1e-6)
          << result.output;
      for (const Parameter& p : parameters) {
        const std::string name = p.name;
        const bool ofColumn = name.rfind(column + ".", 0) == 0 || name == "_Sigma." + column;
        const double factor = ofColumn ? unit : name == "lwage." + column ? 1 / unit : 1.0;
        const auto [estimate, stdErr] = listedEstimate(result.output, p.name);
        // Within 1e-5 standard errors of the maximum; the standard errors (the reference's from
        // a difference Hessian) to 1e-4.
        EXPECT_NEAR(estimate, p.estimate * factor, 1e-5 * p.stdErr * factor) << p.name;
        EXPECT_NEAR(stdErr, p.stdErr * factor, 1e-4 * p.stdErr * factor) << p.name;
      }
    }
  }
}

// Two random-parameters models of examples/data/panel_probit.csv, each with a correlated random
// intercept and random coefficient, whose simulated likelihoods (Halton draws) have a maximum
// for each sign of the Cholesky factor's diagonal; tests/e2e/run_drav_random_units_reference.py
// finds them all with scipy and gives the best. The linear regression of x runs with x (its
// response) times 1e-3, 1 and 1e3: its estimates and standard deviations move with the unit,
// its covariances with its square, log L less 1800 log(factor). The probit of y runs with x (a
// regressor with a random coefficient) times 1e-3, 1 and 1e3: the coefficient of x moves with
// the inverse unit. Before the optimizer worked in the data's units for these models and the
// Cholesky diagonal started at 1 in the user's units, the linear model stopped at log L
// -2307.2246 (in the unit's terms) at both other units, and the probit at -978.0550 with x in
// thousands: other maxima of the simulated likelihood, 0.21 and 0.65 below the best, reported as
// converged. The regression of x censored below at 0 (x clipped there, times 1e-3, 1 and 1e3,
// tests/e2e/run_drav_random_modes_reference.py) stopped in every unit at log L -1713.5524 (in the
// unit's terms), the maximum of the other sign of the diagonal's first row, 0.55 below the best,
// until the fit compared the sign patterns of the Cholesky rows at its estimates, and with a TEST
// statement or a RESTRICT statement (which took the fit out of that comparison) it stopped there
// still (the restricted reference is the script's second part).
TEST_F(RunDravScaleTest, RandomParameterModelsReachTheBestMaximumInEveryUnit) {
  struct Value {
    const char* name;
    double estimate;
    int power;  // of the factor the value moves with
  };
  struct Case {
    const char* column;
    const char* statements;
    std::vector<Value> estimates, covariances;
    double logLikelihood, densities;
    double floor = -HUGE_VAL;  // the column's values below it are set to it
    // What follows the statements: each ending is a run of its own.
    std::vector<const char*> endings = {"run;\n"};
    double restrictedY = 0;  // nonzero: RESTRICT y = this value in the data's units
  } const cases[] = {
      {"x",
       "proc drav data=s.pp;\n  model x = d y;\n"
       "  random int d / subject=subject method=halton(ndraw=200);\n",
       {{"Intercept", -0.31244013037348534, 1},
        {"d", -0.13989674333580354, 1},
        {"y", 0.787801755086585, 1},
        {"_Sigma", 0.8527559493196407, 1}},
       {{"_Cov Intercept Intercept", 0.021289258714577944, 2},
        {"_Cov Intercept d", 7.313276783877287e-05, 2},
        {"_Cov d d", 0.03779634998988243, 2}},
       -2307.017386289575,
       1800},
      {"x",
       "proc drav data=s.pp;\n  model y = x d / discrete;\n"
       "  random int x / subject=subject method=halton(ndraw=100);\n",
       {{"Intercept", -0.3942667097300357, 0},
        {"x", 0.7712751352438673, -1},
        {"d", 0.6765086879844638, 0}},
       {{"_Cov Intercept Intercept", 0.706893387143222, 0},
        {"_Cov Intercept x", 0.03986421673583846, -1},
        {"_Cov x x", 0.0027172018162774023, -2}},
       -977.4053439386711,
       0},
      {"x",
       "proc drav data=s.pp;\n  model x = d y / censored(lb=0);\n"
       "  random int d / subject=subject method=halton(ndraw=100);\n",
       {{"Intercept", -0.33932205281982153, 1},
        {"d", -0.11367140971109865, 1},
        {"y", 0.8097639293353689, 1},
        {"_Sigma", 0.8499262895991685, 1}},
       {{"_Cov Intercept Intercept", 0.030462869229950045, 2},
        {"_Cov Intercept d", 0.012431348235836791, 2},
        {"_Cov d d", 0.02346624552378283, 2}},
       -1712.9984473903344,
       889,
       0.0,
       {"run;\n", "  test d = 0;\nrun;\n"}},
      // With the coefficient of y held, which reads no element of C; the restriction took the fit
      // out of the sign comparison, and it stopped at log L -1713.5662, 0.55 below the best.
      {"x",
       "proc drav data=s.pp;\n  model x = d y / censored(lb=0);\n"
       "  random int d / subject=subject method=halton(ndraw=100);\n",
       {{"Intercept", -0.3343745805434808, 1},
        {"d", -0.11192937587820198, 1},
        {"y", 0.8, 1},
        {"_Sigma", 0.8492592839893464, 1}},
       {{"_Cov Intercept Intercept", 0.029698736618692104, 2},
        {"_Cov Intercept d", 0.012400945592413674, 2},
        {"_Cov d d", 0.023566327026713303, 2}},
       -1713.0172040030106,
       889,
       0.0,
       {"run;\n"},
       0.8},
  };
  for (const Case& c : cases) {
    for (const double factor : {1e-3, 1.0, 1e3})
      for (const char* ending : c.endings) {
        SCOPED_TRACE(std::string(c.statements) + ending + " with " + c.column + " times " +
                     std::to_string(factor));
        writeScaled(kExamples + "/data/panel_probit.csv", "pp.csv", c.column, factor, c.floor);
        std::string restriction;
        if (c.restrictedY != 0) {
          char text[64];
          std::snprintf(text, sizeof text, "  restrict y = %.17g;\n", c.restrictedY * factor);
          restriction = text;
        }
        const RunResult result = run(c.statements + restriction + ending);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
        EXPECT_NEAR(listedLogLikelihood(result.output),
                    c.logLikelihood - c.densities * std::log(factor), 2e-6)
            << result.output;
        for (const Value& v : c.estimates) {
          const double expected = v.estimate * std::pow(factor, v.power);
          EXPECT_NEAR(listedEstimate(result.output, v.name).first, expected,
                      2e-6 * std::pow(factor, v.power))
              << v.name;
        }
        for (const Value& v : c.covariances) {
          const std::string text =
              listedCell(result.output, "Covariance Parameter Estimates", v.name, "Estimate");
          ASSERT_FALSE(text.empty()) << v.name << "\n" << result.output;
          EXPECT_NEAR(std::stod(text), v.estimate * std::pow(factor, v.power),
                      2e-6 * std::pow(factor, v.power))
              << v.name;
        }
      }
  }
}

// A random-intercept probit with two subjects and no subject effect
// (tests/data/limdep/two_subject_probit.csv, written with its reference values by
// tests/e2e/run_drav_random_boundary_reference.py): at sigma = 0 its likelihood is statsmodels'
// probit maximum, log L -845.26245, which bounds the random model's maximum from below. The search
// from the start (c = 1) stopped at another maximum of the approximated likelihood and said it
// had converged: log L -855.11363 (c = -1.365) by 200 Halton draws and -847.95051 (sigma = 14.86)
// by 20 Gauss-Hermite points. The fit must reach scipy's maximum of the same approximation next
// to or at the boundary, in every unit of x, and warn that the variance is at its boundary.
TEST_F(RunDravScaleTest, RandomInterceptAtItsBoundaryReachesTheMaximum) {
  struct Case {
    const char* method;
    double logLikelihood, intercept, x, d, variance;
  } const cases[] = {
      {"halton(ndraw=200)", -845.2623443913751, 0.1753237573731199, 0.8266836832933988,
       -0.4897320121878871, 1.0628186757182629e-06},
      {"hermite(qpoints=20)", -845.2624549124193, 0.17531282263432119, 0.8266837085968872,
       -0.4897320884732691, 0.0},
  };
  constexpr double kPlainProbitLogLikelihood = -845.2624549124193;  // statsmodels
  for (const Case& c : cases) {
    for (const double factor : {1e-3, 1.0, 1e3}) {
      SCOPED_TRACE(std::string(c.method) + " with x times " + std::to_string(factor));
      writeScaled(std::string(TM_TEST_DATA_DIR) + "/limdep/two_subject_probit.csv", "two.csv", "x",
                  factor);
      const RunResult result =
          run(std::string("proc drav data=s.two;\n  model y = x d / discrete;\n"
                          "  random int / subject=subject method=") +
              c.method + ";\nrun;\n");
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(listedConvergenceStatus(result.output), 0) << result.output;
      const double logLikelihood = listedLogLikelihood(result.output);
      EXPECT_GE(logLikelihood, kPlainProbitLogLikelihood - 1e-7);
      EXPECT_NEAR(logLikelihood, c.logLikelihood, 2e-6) << result.output;
      EXPECT_NEAR(listedEstimate(result.output, "Intercept").first, c.intercept, 2e-6);
      EXPECT_NEAR(listedEstimate(result.output, "x").first, c.x / factor, 2e-6 / factor);
      EXPECT_NEAR(listedEstimate(result.output, "d").first, c.d, 2e-6);
      const std::string variance = listedCell(result.output, "Covariance Parameter Estimates",
                                              "_Cov Intercept Intercept", "Estimate");
      ASSERT_FALSE(variance.empty()) << result.output;
      EXPECT_NEAR(std::stod(variance), c.variance, 1e-8);
      EXPECT_NE(result.output.find("exceeds that of the model without random parameters"),
                std::string::npos)
          << result.output;
    }
  }
}

// With ITPRINT a fit that the search refits prints the optimizer's tables once, those of the fit
// that stands: the censored model of the sign-mode test above refits from the other sign of its
// first Cholesky row, and printed both searches' tables before; the one history now ends at the
// reported maximum (the objective is -log L).
TEST_F(RunDravScaleTest, IterationHistoryOfARefittedRandomFitIsPrintedOnce) {
  writeScaled(kExamples + "/data/panel_probit.csv", "pp.csv", "x", 1.0, 0.0);
  const RunResult result =
      run("proc drav data=s.pp itprint;\n  model x = d y / censored(lb=0);\n"
          "  random int d / subject=subject method=halton(ndraw=100);\nrun;\n");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string title = "Iteration History";
  const size_t at = result.output.find(title);
  ASSERT_NE(at, std::string::npos) << result.output;
  EXPECT_EQ(result.output.find(title, at + 1), std::string::npos) << result.output;
  EXPECT_EQ(
      result.output.find("Optimization Settings", result.output.find("Optimization Settings") + 1),
      std::string::npos);
  // The history's last row: iteration, calls, objective, ...
  const size_t end = result.output.find("\n\n", result.output.find("\n---", at));
  const std::string table = result.output.substr(at, end - at);
  const std::string last = table.substr(table.rfind('\n') + 1);
  std::istringstream cells(last);
  double iteration = 0, calls = 0, objective = 0;
  cells >> iteration >> calls >> objective;
  EXPECT_NEAR(-objective, -1712.9984473903344, 1e-5) << table;
  EXPECT_NEAR(listedLogLikelihood(result.output), -1712.9984473903344, 2e-6);
}

}  // namespace
