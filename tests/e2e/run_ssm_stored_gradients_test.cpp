// The gradients of the stored-model path (VXCMP$) on every model kind of the example programs:
// the adjoint gradient (the default), the sensitivity filter's (NOADJOINT$) and the central
// differences of the gradient check table (GRADCHECK$) agree at a start point away from the
// optimum and at the estimates, and the estimates equal those of the main path on the same
// program. For the Nile, airline and programmed-variance models the gradients are also checked
// against statsmodels' likelihood (tests/e2e/run_ssm_stored_gradients_reference.py).
//
// The tolerances follow from the check table's step h = 6.0554544523933395e-6 max(1, |x|):
// central differences are off by about f''' h^2 / 6, relative (h / x)^2 times a curvature
// factor for a variance x, so a row is compared only where h <= 1e-3 |x| (truncation below
// about 1e-6 relative), to 1e-5 relative plus 1e-6 absolute for the rounding of the objective
// (about 1e-12 of the log likelihood, divided by 2h). At the estimates the gradient is about
// zero and the truncation f''' h^2 / 6 itself is the scale: with f''' about 2 f'' / x and f''
// about 1 / SE^2 (SE the standard error), h^2 / (3 x SE^2), ten times over for the correlation
// between parameters the diagonal leaves out. The two analytic gradients differ only by
// rounding: 1e-6 relative covers the 7 significant digits the listing prints of small values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

constexpr double kCentralStep = 6.0554544523933395e-6;

struct CheckRow {
  int index;
  double analytic, central;
  double resolution;  // a unit of the last digit the listing prints of either
};

using Estimate = SsmEstimate;

// Every gradient check table of the listing, in order: its rows.
std::vector<std::vector<CheckRow>> checkTables(const std::string& out) {
  std::vector<std::vector<CheckRow>> tables;
  const std::regex header("\nIndex +Analytic +Forward");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), header); it != std::sregex_iterator();
       ++it) {
    std::istringstream lines(out.substr(static_cast<size_t>(it->position()) + 1));
    std::string line;
    std::getline(lines, line);  // header
    std::getline(lines, line);  // rule
    std::vector<CheckRow> rows;
    while (std::getline(lines, line) && !line.empty()) {
      std::istringstream cells(line);
      std::vector<std::string> c;
      for (std::string cell; cells >> cell;) c.push_back(cell);
      if (c.size() < 6) break;
      rows.push_back({std::stoi(c[0]), std::stod(c[1]), std::stod(c[4]),
                      std::max(ssmLastDigit(c[1]), ssmLastDigit(c[4]))});
    }
    tables.push_back(rows);
  }
  return tables;
}

// The parameters of a step in the model's order: the named ones first.
std::vector<Estimate> estimates(const std::string& step) {
  std::vector<Estimate> all = ssmEstimateRows(step, "Named Parameter Estimates");
  const std::vector<Estimate> model = ssmEstimateRows(step, "Model Parameter Estimates");
  all.insert(all.end(), model.begin(), model.end());
  return all;
}

// The three runs of one model: the stored-model path's with the adjoint gradient and with the
// sensitivity filter's (each with its check tables at the start and at the estimates), then the
// main path's; each lists one estimate a parameter, and the check at the start one row each.
struct ThreeRuns {
  std::vector<std::string> listed;
  std::vector<std::vector<CheckRow>> adjoint, sensitivity;
  std::vector<Estimate> stored, storedSensitivity, main;
};

void readThreeRuns(const RunResult& result, size_t parameters, ThreeRuns& runs) {
  const std::string& out = result.output;
  ASSERT_EQ(result.exitCode, 0) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  runs.listed = ssmSteps(out);
  const std::vector<std::string>& listed = runs.listed;
  ASSERT_EQ(listed.size(), 3u) << out;
  runs.adjoint = checkTables(listed[0]);
  runs.sensitivity = checkTables(listed[1]);
  ASSERT_EQ(runs.adjoint.size(), 2u) << listed[0];
  ASSERT_EQ(runs.sensitivity.size(), 2u) << listed[1];
  runs.stored = estimates(listed[0]);
  runs.storedSensitivity = estimates(listed[1]);
  runs.main = estimates(listed[2]);
  ASSERT_EQ(runs.main.size(), parameters) << listed[2];
  ASSERT_EQ(runs.stored.size(), parameters) << listed[0];
  ASSERT_EQ(runs.storedSensitivity.size(), parameters) << listed[1];
  // At the start every parameter is inside its bounds: every row is listed.
  ASSERT_EQ(runs.adjoint[0].size(), parameters) << listed[0];
  ASSERT_EQ(runs.sensitivity[0].size(), parameters) << listed[1];
}

double relative(double a, double b) {
  return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-300});
}

struct ParameterCase;

class RunSsmStoredGradientsTest : public FitCommandTest {
 protected:
  // The stored-model path's check tables of one model (adjoint and sensitivity gradients) at
  // the start and at the estimates, and its fits against the main path's and the reference's.
  void checkCase(const ParameterCase& c);

  // Step `step` (0-based) of an example program as a stand-alone PROC SSM step: its data
  // library where the test finds it, no OUT= data sets, no plots, and `options` on the PROC
  // statement.
  static std::string exampleStep(const std::string& file, int step, const std::string& options) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    size_t at = body.find("proc ssm");
    for (int k = 0; k < step && at != std::string::npos; ++k) at = body.find("proc ssm", at + 1);
    if (at == std::string::npos) return {};
    const size_t end = body.find("run;", at);
    std::string s = body.substr(at, end + 4 - at);
    s = std::regex_replace(s, std::regex(" (vxcmp\\$|breakpeaks|plots=\\w+)"), "");
    s = std::regex_replace(s, std::regex(" (inparm|outstore)\\$=[\\w.]+"), "");
    s = std::regex_replace(s, std::regex(" out=work\\.\\w+"), "");
    s = std::regex_replace(s, std::regex("^proc ssm data=([\\w.]+)"), "proc ssm data=$1" + options);
    return s + "\n";
  }

  // The start data set in the layout INPARM$ reads: one parameter a row, in the model's order.
  std::string startSet(const std::string& name, const std::vector<double>& values) {
    writeParameterSet(name, values);
    return " inparm$=sp." + name + " inparmstart$";
  }

  std::string libraries() const {
    return "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  }
};

struct Case {
  const char* program;
  int step;                   // which PROC SSM step of the program
  const char* kind;           // what it adds to the kinds before it
  std::vector<double> start;  // the start point, in the model's parameter order
};

// Central differences of a check row, where their truncation error is small (see above); at
// the estimates `standardError` sets the truncation's scale.
void expectCentral(const CheckRow& row, double x, const std::string& where,
                   double standardError = 0.0) {
  const double h = kCentralStep * std::max(1.0, std::fabs(x));
  if (h > 1e-3 * std::fabs(x)) return;
  const double truncation =
      standardError > 0.0 ? 10.0 * h * h / (3.0 * std::fabs(x) * standardError * standardError)
                          : 0.0;
  EXPECT_NEAR(row.analytic, row.central, 1e-5 * std::fabs(row.central) + 1e-6 + truncation)
      << where << " parameter " << row.index << " at " << x;
}

TEST_F(RunSsmStoredGradientsTest, AdjointSensitivityAndCentralGradientsAgreeOnEveryModelKind) {
  const Case cases[] = {
      {"nile_ssm_level.tm", 0, "TREND random walk level and white noise", {1000, 20000}},
      {"nile_ssm_breaks.tm", 2, "the level as a one-element STATE block", {1000, 20000}},
      {"airline_ssm_bsm.tm",
       0,
       "local linear trend and a trigonometric season STATE block",
       {0.01, 0.01, 0.01, 0.01}},
      {"cars_ssm_regression.tm", 0, "regression only, no state", {400}},
      {"driver_deaths_ssm_law.tm", 0, "a regressor in the state, EVAL", {0.01, 0.01, 0.01}},
      {"driver_deaths_ssm_programmed.tm",
       0,
       "variances the program computes from each observation",
       {-6, -5, 0.01}},
      {"ukgas_ssm.tm", 0, "a programmed constant variance", {-4, 0.01, 0.01, 0.01}},
      {"seatbelts_ssm_bivariate.tm",
       0,
       "two responses, a covariance factor",
       {0.1, 0.05, 0.1, 0.01, 0.01, 0.01, 0.01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + ": " + c.kind);
    const std::string start = startSet("start", c.start);
    const std::string program =
        libraries() + exampleStep(c.program, c.step, " vxcmp$ gradcheck$" + start) +
        exampleStep(c.program, c.step, " vxcmp$ gradcheck$ noadjoint$" + start) +
        exampleStep(c.program, c.step, start);
    const RunResult result = runTidemark("run " + write("gradients.tm", program));
    ThreeRuns runs;
    readThreeRuns(result, c.start.size(), runs);
    if (HasFatalFailure()) return;
    const auto& [listed, adjoint, sensitivity, stored, storedSensitivity, main] = runs;
    // Each check table is titled by its point and followed by its counts.
    EXPECT_NE(listed[0].find("Gradient Check: Starting values"), std::string::npos);
    EXPECT_NE(listed[0].find("Gradient Check: Solution"), std::string::npos);
    EXPECT_NE(listed[0].find("The gradient check at the solution compared"), std::string::npos);

    // At the start both analytic gradients agree and match the central differences.
    for (size_t i = 0; i < c.start.size(); ++i) {
      const CheckRow &a = adjoint[0][i], &s = sensitivity[0][i];
      ASSERT_EQ(a.index, s.index);
      EXPECT_LE(relative(a.analytic, s.analytic), 1e-6)
          << "parameter " << a.index << ": adjoint " << a.analytic << ", sensitivity "
          << s.analytic;
      expectCentral(a, c.start[a.index], "adjoint at the start");
      expectCentral(s, c.start[s.index], "sensitivity at the start");
    }
    // At the estimates: each run's gradient against its own central differences.
    for (const auto* tables : {&adjoint, &sensitivity})
      for (const CheckRow& row : (*tables)[1])
        if (row.index >= 0 && static_cast<size_t>(row.index) < main.size())
          expectCentral(row, main[row.index].value, "at the estimates",
                        main[row.index].standardError);

    // The stored path's estimates are the main path's; the sensitivity run's optimizer takes
    // its own way to the same optimum and stops within a sliver of a standard error of it (a
    // parameter on its bound, without one, on the bound).
    for (size_t i = 0; i < main.size(); ++i) {
      EXPECT_NEAR(stored[i].value, main[i].value, 1e-6 * std::fabs(main[i].value))
          << "parameter " << i;
      const double se = std::isnan(main[i].standardError) ? 0.0 : main[i].standardError;
      EXPECT_NEAR(storedSensitivity[i].value, main[i].value,
                  1e-6 * std::fabs(main[i].value) + 1e-4 * se)
          << "parameter " << i;
    }
  }
}

// The check tables at parameter data sets of the examples against statsmodels' likelihood
// (run_ssm_stored_gradients_reference.py): the analytic gradient (adjoint and sensitivity)
// equals a Richardson-extrapolated central difference of it, and the table's Central column
// the central difference with the table's step. For the airline's small variances that step is
// 2% of the level variance: its differences are off by 8 where the gradient is -1.5, which the
// independent likelihood reproduces; the season and slope variances lie closer to zero than
// the step and get no row.
struct ReferenceRow {
  int index;
  double fine, table;
};

struct ReferenceCase {
  const char* program;
  int step;
  std::vector<double> start;
  std::vector<ReferenceRow> rows;
};

TEST_F(RunSsmStoredGradientsTest, TheCheckTablesMatchStatsmodelsLikelihood) {
  const ReferenceCase cases[] = {
      {"nile_ssm_level.tm",
       0,
       {1000, 20000},
       {{0, 0.0004209401332, 0.0004209401304}, {1, 0.0004112602186, 0.000411260218}}},
      {"airline_ssm_stored.tm",
       0,
       {3.559e-06, 2.979e-04, 1.1e-08, 2.345e-04},
       {{1, -1.546246577, -9.968632099}, {3, -1.029926191, -9.009920882}}},
      {"driver_deaths_ssm_programmed.tm",
       0,
       {-7.41, -5.73, 1e-7},
       {{0, 0.0549004063, 0.05490040752}, {1, 0.1553799836, 0.1553799765}}},
  };
  for (const ReferenceCase& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string start = startSet("start", c.start);
    const RunResult result = runTidemark(
        "run " +
        write("reference.tm",
              libraries() + exampleStep(c.program, c.step, " vxcmp$ gradcheck$" + start) +
                  exampleStep(c.program, c.step, " vxcmp$ gradcheck$ noadjoint$" + start)));
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    const std::vector<std::string> listed = ssmSteps(out);
    ASSERT_EQ(listed.size(), 2u) << out;
    for (const std::string& step : listed) {
      const auto tables = checkTables(step);
      ASSERT_EQ(tables.size(), 2u) << step;
      for (const ReferenceRow& r : c.rows) {
        const auto row = std::find_if(tables[0].begin(), tables[0].end(),
                                      [&](const CheckRow& x) { return x.index == r.index; });
        ASSERT_NE(row, tables[0].end()) << "parameter " << r.index << "\n" << step;
        // Richardson's truncation error: about 1e-5 of the airline's strongly curved terms.
        EXPECT_NEAR(row->analytic, r.fine, 2e-5 * std::fabs(r.fine) + 1e-9) << r.index;
        EXPECT_NEAR(row->central, r.table, 1e-6 * std::fabs(r.table) + 1e-9) << r.index;
      }
    }
  }
}

// Parameters in the transition matrix T, of every kind: a PARMS parameter in T(G) (one entry, and
// every entry of a full 2 x 2 form), a cycle's damping and period (in discrete and in continuous
// time, of one and of two series, built-in and from PARMS), a damped trend's damping (built-in
// and from PARMS), one PARMS parameter in T(G), a damped trend's damping and a cycle's damping at
// once, the rates of the DECAY and GROWTH trends (integrated and Ornstein-Uhlenbeck, built-in and
// from PARMS, and one rate shared by two responses), the AR matrix of a VAR(1) block (full and diagonal) and both matrices
// of a VARMA(1,1) block, a DEPLAG coefficient (estimated, and given by a PARMS parameter), and the
// rows of a state that carries a response. On the stored-model path (adjoint and sensitivity
// gradients) the analytic gradient matches the central differences at the start to 1e-6 relative
// (plus a unit of the last digit the table prints) and at the estimates within the truncation and
// the rounding of the table's differences; the stored fits are the main path's, and where
// statsmodels fits the same model (run_ssm_stored_gradients_reference.py) its maximum to a
// thousandth of a standard error. Before the derivatives of T reached the stored path's filter,
// every row of such a parameter was 0 (or missed its T part) and the fits stopped away from the
// maximum.
struct ParameterCase {
  const char* kind;
  const char* data;
  std::string statements;         // the step's statements after the PROC statement
  std::vector<double> start;      // in the model's parameter order
  bool checkSolution;             // the check table at the estimates is within its step's reach
  std::vector<double> reference;  // statsmodels' maximum in the model's order; empty: none
  // The stored fits against the main fit: 0 for 1e-6 relative, else this many standard errors.
  double fitInStandardErrors = 0.0;
  // The rounding of the objective relative to the log likelihood, which the table's central
  // differences at the estimates carry divided by 2h.
  double objectiveRounding = 1e-12;
  // The gradient at the start from an independent likelihood (the reference script); empty:
  // none.
  std::vector<double> startGradient = {};
};

// The step's "Diffuse Log Likelihood".
double diffuseLogLikelihood(const std::string& step) {
  const std::string row = "Diffuse Log Likelihood";
  const size_t at = step.find(row);
  if (at == std::string::npos) return NAN;
  std::istringstream cells(step.substr(at + row.size()));
  double value = NAN;
  cells >> value;
  return value;
}

// A check row at the estimates, where the gradient is about 0: the central difference carries
// its truncation (as in expectCentral) and the rounding of the objective, about 1e-12 of the
// log likelihood divided by the step 2h.
void expectCentralAtEstimates(const CheckRow& row, const Estimate& estimate, double logLikelihood,
                              double objectiveRounding) {
  const double x = estimate.value, se = estimate.standardError;
  const double h = kCentralStep * std::max(1.0, std::fabs(x));
  if (h > 1e-3 * std::fabs(x) || !(se > 0.0)) return;
  const double truncation = 10.0 * h * h / (3.0 * std::fabs(x) * se * se);
  const double rounding = objectiveRounding * std::fabs(logLikelihood) / (2.0 * h);
  EXPECT_NEAR(row.analytic, row.central,
              1e-5 * std::fabs(row.central) + truncation + rounding + row.resolution)
      << "at the estimates, parameter " << row.index << " at " << x;
}

void RunSsmStoredGradientsTest::checkCase(const ParameterCase& c) {
  const std::string start = startSet("start", c.start);
  const auto step = [&](const std::string& options) {
    return std::string("proc ssm data=") + c.data + options + start + "; " + c.statements +
           " run;\n";
  };
  const RunResult result = runTidemark(
      "run " + write("parameters.tm", libraries() + step(" vxcmp$ gradcheck$") +
                                          step(" vxcmp$ gradcheck$ noadjoint$") + step("")));
  ThreeRuns runs;
  readThreeRuns(result, c.start.size(), runs);
  if (HasFatalFailure()) return;
  const auto& [listed, adjoint, sensitivity, stored, storedSensitivity, main] = runs;
  for (size_t i = 0; i < c.start.size(); ++i) {
    // 1e-6 absolute for the rounding of the objective, as above.
    for (const CheckRow* row : {&adjoint[0][i], &sensitivity[0][i]})
      EXPECT_NEAR(row->analytic, row->central,
                  1e-6 * std::fabs(row->central) + 1e-6 + row->resolution)
          << "at the start, parameter " << row->index;
    EXPECT_NEAR(adjoint[0][i].analytic, sensitivity[0][i].analytic,
                1e-6 * std::fabs(adjoint[0][i].analytic) + adjoint[0][i].resolution)
        << "parameter " << i;
    if (!c.startGradient.empty()) {
      const double g = c.startGradient[adjoint[0][i].index];
      EXPECT_NEAR(adjoint[0][i].analytic, g, 1e-6 * std::fabs(g) + adjoint[0][i].resolution)
          << "parameter " << i << " against the independent likelihood";
    }
  }
  if (c.checkSolution)
    for (size_t k = 0; k < 2; ++k)
      for (const CheckRow& row : (k == 0 ? adjoint : sensitivity)[1])
        if (row.index >= 0 && static_cast<size_t>(row.index) < main.size())
          expectCentralAtEstimates(row, main[row.index], diffuseLogLikelihood(listed[k]),
                                   c.objectiveRounding);

  for (size_t i = 0; i < main.size(); ++i) {
    // An estimate at its bound lists no standard error ("."): it is held to the relative
    // tolerance alone.
    const double se = std::isnan(main[i].standardError) ? 0.0 : main[i].standardError;
    const double fit = c.fitInStandardErrors > 0.0 ? c.fitInStandardErrors * se
                                                   : 1e-6 * std::fabs(main[i].value);
    EXPECT_NEAR(stored[i].value, main[i].value, fit) << "parameter " << i;
    EXPECT_NEAR(storedSensitivity[i].value, main[i].value, fit + 1e-4 * se) << "parameter " << i;
    if (!c.reference.empty()) {
      ASSERT_EQ(c.reference.size(), main.size());
      EXPECT_NEAR(main[i].value, c.reference[i], 1e-3 * main[i].standardError)
          << "parameter " << i << " against statsmodels";
    }
  }
}

TEST_F(RunSsmStoredGradientsTest, ParametersInTheTransitionMatrixHaveTheirGradientsAndFits) {
  const std::string varmaPair =
      "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p=1) cov(g);"
      " model y1 = c1; model y2 = c2;";
  const ParameterCase cases[] = {
      {"a PARMS parameter in T(G), a diffuse state",
       "ex.nile",
       "id date interval=year; parms phi 0.5; state x(1) t(g)=(phi) cov(d) a1(1);"
       " comp lv = x[1]; irregular wn; model flow = lv wn;",
       {0.5, 1000, 15000},
       true,
       {0.9956425329, 1105.301611, 15645.8505}},
      {"PARMS parameters in every entry of a full-form T(G)",
       "ex.varma_pair",
       "id t; parms a 0.5 b 0.1 c 0.1 d 0.5; state v(2) t(g)=(a b c d) cov(d);"
       " comp c1 = v[1]; comp c2 = v[2]; model y1 = c1; model y2 = c2;",
       {0.5, 0.1, 0.1, 0.5, 1.0, 1.0},
       true,
       {}},
      {"a stationary cycle's damping and period, a random walk level",
       "ex.lynx_log",
       "id date interval=year; trend lv(rw); state c(1) type=cycle cov(d); comp cy = c[1];"
       " model logtrappings = lv cy;",
       {0.9, 10.5, 0.1, 0.1},
       true,
       {0.9686516143, 9.843889107, 0.07405641903, 0.1011963484}},
      {"a continuous-time cycle's damping and period",
       "ex.lynx_log",
       "id date interval=year; trend lv(rw); state c(1) type=cycle(ct) cov(d); comp cy = c[1];"
       " model logtrappings = lv cy;",
       {0.9, 10.5, 0.1, 0.1},
       true,
       {0.9686516143, 9.843889107, 0.07644017566, 0.1011963484}},
      {"a damped trend's damping",
       "ex.damped_trend",
       "id date interval=year; trend dl(dll); irregular wn; model y = dl wn;",
       {0.01, 0.1, 0.8, 1.2},
       true,
       {0.003559777378, 0.110808827, 0.8100863717, 1.221871434}},
      {"a PARMS parameter as a damped trend's damping",
       "ex.damped_trend",
       "id date interval=year; parms phi 0.8; trend dl(dll) phi=(phi); irregular wn;"
       " model y = dl wn;",
       {0.8, 0.01, 0.1, 1.2},
       true,
       {0.8100863717, 0.003559777378, 0.110808827, 1.221871434}},
      // The damped slope's stationary start q2 / (1 - phi^2) moves with q2: without that term
      // in the main path's derivative its fit stopped, 'converged', 0.06 standard errors short
      // of the maximum (-440.4088 against -440.4060).
      {"PARMS parameters as a damped trend's variances",
       "ex.damped_trend",
       "id date interval=year; parms q1 0.01 q2 0.1; trend dl(dll) variance=(q1)"
       " slopevar=(q2); irregular wn; model y = dl wn;",
       {0.01, 0.1, 0.8, 1.2},
       true,
       {0.003559777378, 0.110808827, 0.8100863717, 1.221871434}},
      // A damping fixed at 1: the slope still starts from q2 / (1 - 0.9999^2), the cap of a
      // stationary variance at or beyond unit damping, and that term moves with q2.
      {"a damped trend whose damping is fixed at 1",
       "ex.damped_trend",
       "id date interval=year; trend dl(dll) phi=(1.0); irregular wn; model y = dl wn;",
       {0.01, 0.1, 1.2},
       false,
       {}},
      // NODIFFUSE: the level starts from a variance of its own, the slope from q2 / (1 - phi^2),
      // which moves with the slope variance and the damping.
      {"a damped trend with given initial variances",
       "ex.damped_trend",
       "id date interval=year; trend dl(dll) nodiffuse; irregular wn; model y = dl wn;",
       {0.01, 1.0, 0.1, 0.8, 1.2},
       true,
       {}},
      {"a DECAY trend's rate",
       "ex.damped_trend",
       "id date interval=year; trend dc(decay); irregular wn; model y = dc wn;",
       {0.2, -0.5, 1.0},
       true,
       {}},
      // The rate ends at its lower bound 1e-4, where the covariance over a step, of order
      // A h / R^2, is 1e8 times the variance and the likelihood's rounding swamps the table's
      // differences (no rows at the estimates), and the optimizers stop within 1e-4 standard
      // errors of each other.
      {"a GROWTH trend's rate",
       "ex.airline_log",
       "id date interval=month; trend gr(growth); irregular wn; model logair = gr wn;",
       {0.01, 0.2, 0.01},
       false,
       {},
       1e-3},
      {"a VAR(1) block's AR matrix",
       "ex.varma_pair",
       varmaPair,
       {0.5, 0.1, 0.1, 0.5, 1.0, 0.2, 0.8},
       true,
       {0.6907737589, 0.248487098, -0.1135734503, 0.6971856409, 0.9809906002, 0.3485147259,
        0.6866044198}},
      // The rate ends at its lower bound 1e-4 (no row at the estimates); the Ornstein-Uhlenbeck
      // transition exp(r) and step variance v (exp(2 r) - 1) / (2 r) are another branch of the
      // rate's entries than the integrated trend's above.
      {"a continuous-time GROWTH trend's rate (GROWTH(OU))",
       "ex.airline",
       "id date interval=month; trend gr(growth(ou)); irregular wn; model passengers = gr wn;",
       {10, 0.01, 10},
       true,
       {}},
      {"a continuous-time DECAY trend's rate (DECAY(OU))",
       "ex.lakehuron",
       "id date interval=year; trend dc(decay(ou)); irregular wn; model centred = dc wn;",
       {0.5, -0.3, 0.1},
       true,
       {}},
      {"a PARMS parameter as a DECAY trend's rate",
       "ex.damped_trend",
       "id date interval=year; parms r -0.5; trend dc(decay) phi=(r); irregular wn;"
       " model y = dc wn;",
       {-0.5, 0.2, 1.0},
       true,
       {}},
      // Unbounded, the rate passes through 0 to a decay (-2.76), a higher maximum than the
      // built-in rate's bound.
      {"a PARMS parameter as a GROWTH trend's rate",
       "ex.airline_log",
       "id date interval=month; parms g 0.2; trend gr(growth) phi=(g); irregular wn;"
       " model logair = gr wn;",
       {0.2, 0.01, 0.01},
       true,
       {}},
      // One rate in the rows of both responses.
      {"a DECAY trend shared by two responses",
       "ex.varma_pair",
       "id t; trend dc(decay); irregular w1; irregular w2; model y1 = dc w1; model y2 = dc w2;",
       {0.2, -0.5, 1.0, 1.0},
       true,
       {}},
      {"PARMS parameters as a cycle's damping and period",
       "ex.lynx_log",
       "id date interval=year; parms r 0.9 p 10.5; trend lv(rw);"
       " state c(1) type=cycle(rho=(r) period=(p)) cov(d); comp cy = c[1];"
       " model logtrappings = lv cy;",
       {0.9, 10.5, 0.1, 0.1},
       true,
       {0.9686516143, 9.843889107, 0.07405641903, 0.1011963484}},
      // The same maximum as the built-in continuous-time cycle's above.
      {"PARMS parameters as a continuous-time cycle's damping and period",
       "ex.lynx_log",
       "id date interval=year; parms r 0.9 p 10.5; trend lv(rw);"
       " state c(1) type=cycle(rho=(r) period=(p) ct) cov(d); comp cy = c[1];"
       " model logtrappings = lv cy;",
       {0.9, 10.5, 0.1, 0.1},
       true,
       {0.9686516143, 9.843889107, 0.07644017566, 0.1011963484}},
      // Two series: the derivative pair on all four rotation rows.
      {"PARMS parameters as the damping and period of a cycle of two series",
       "ex.varma_pair",
       "id t; parms r 0.8 p 8; state c(2) type=cycle(rho=(r) period=(p)) cov(d);"
       " comp c1 = c[1]; comp c2 = c[2]; model y1 = c1; model y2 = c2;",
       {0.8, 8, 1, 1},
       true,
       {}},
      {"a PARMS parameter as a DECAY(OU) trend's rate",
       "ex.lakehuron",
       "id date interval=year; parms r -0.3; trend dc(decay(ou)) phi=(r); irregular wn;"
       " model centred = dc wn;",
       {-0.3, 0.5, 0.1},
       true,
       {}},
      // One parameter in all three kinds of dT's entries at once: a T(G) entry, a damped
      // trend's damping and a cycle's damping, each with its own rows.
      {"a PARMS parameter in T(G), a damped trend's damping and a cycle's damping",
       "ex.lynx_log",
       "id date interval=year; parms r 0.8; trend dl(dll) phi=(r);"
       " state x(1) t(g)=(r) cov(d)=(0.05) a1(1); state c(1) type=cycle(rho=(r) period=10)"
       " cov(d); comp ar = x[1]; comp cy = c[1]; model logtrappings = dl ar cy;",
       {0.8, 0.1, 0.01, 0.1},
       true,
       {}},
      {"a diagonal VAR(1) block's AR entries",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p(d)=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.5, 0.3, 1.0, 0.2, 0.8},
       true,
       {0.7969193072, 0.5618757993, 1.00773441, 0.3744372668, 0.6960655189}},
      // A full side's parameters are its factors and the angles of its orthogonal factors (one
      // angle a factor for two series); the estimates table lists the matrices.
      // statsmodels' MA matrix is minus this one (e_t + Theta e_(t-1)).
      {"a VARMA(1,1) block's AR and MA matrices",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p=1 q=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.5, 0.3, 3.4, 3.5, 0.4, 0.1, 2.8, 2.9, 1.0, 0.2, 0.8},
       true,
       {0.5636344831, 0.1399339409, -0.2150022486, 0.4380944425, -0.3293111486, -0.09473521042,
        -0.2576257924, -0.4502896696, 0.9724578375, 0.3103582615, 0.6323481847}},
      // From an AR angle near 0 the search crosses 0: the angles' ranges are no walls (the
      // coefficients are periodic in them), where a range ending at 0 stopped every path at
      // -283.4799762 with a zero gradient.
      // The same block after PARMS parameters (the innovation covariance's): the stored path
      // numbered the angles of the orthogonal factors among the block's own parameters but read
      // them among all of them, so it took a PARMS parameter for an AR angle and three angles
      // moved nothing (their differences were 0); its fit stopped at -339.5830884 against the
      // main path's -283.2180997.
      {"a VARMA(1,1) block's AR and MA matrices after PARMS parameters",
       "ex.varma_pair",
       "id t; parms l1 0.1 l2 -0.1 r 0.3; s1 = exp(l1); s2 = exp(l2); a = s1 * s1;"
       " b = s1 * s2 * r / sqrt(1 + r * r); c = s2 * s2; comp c1 = v[1]; comp c2 = v[2];"
       " state v(2) type=varma(p=1 q=1) cov(g)=(a b b c); model y1 = c1; model y2 = c2;",
       {0.1, -0.1, 0.3, 0.5, 0.3, 3.4, 3.5, 0.4, 0.1, 2.8, 2.9},
       true,
       {-0.02792858067, -0.350401723, 0.4908027991, 0.5636345428, 0.1399338913, -0.2150022276,
        0.4380943879, -0.3293110654, -0.09473527898, -0.2576257825, -0.450289724}},
      {"a VARMA(1,1) block started with an angle near 0",
       "ex.varma_pair",
       "id t; comp c1 = v[1]; comp c2 = v[2]; state v(2) type=varma(p=1 q=1) cov(g);"
       " model y1 = c1; model y2 = c2;",
       {0.5, 0.3, 0.1, 3.5, 0.4, 0.1, 2.8, 2.9, 1.0, 0.2, 0.8},
       true,
       {0.5636344831, 0.1399339409, -0.2150022486, 0.4380944425, -0.3293111486, -0.09473521042,
        -0.2576257924, -0.4502896696, 0.9724578375, 0.3103582615, 0.6323481847}},
      // The likelihood of a lagged response rounds to about 1e-11 of itself (its state starts
      // diffuse); the independent gradient at the estimates is about 1e-8 (the script), as
      // the analytic one.
      {"an estimated DEPLAG coefficient",
       "ex.nile",
       "id date interval=year; trend lv(rw); deplag lags(flow) flow(lags=1); irregular wn;"
       " model flow = lv wn;",
       {1000, 15000, 0.3},
       true,
       {},
       0.0,
       1e-11,
       {0.001761127815, -0.0003468535355, 15.36775464}},
      {"a DEPLAG coefficient given by a PARMS parameter",
       "ex.nile",
       "id date interval=year; parms a 0.3; trend lv(rw); deplag lags(flow) flow(lags=1 val=(a));"
       " irregular wn; model flow = lv wn;",
       {0.3, 1000, 15000},
       true,
       {},
       0.0,
       1e-11,
       {15.36775464, 0.001761127815, -0.0003468535355}},
      // Not a parameter in T, but the rows of T and Q of the state that carries the response
      // combine the rows of the states it loads, and so do their derivatives.
      {"a response carried in the state (DISTRIBUTE)",
       "ex.quarter_totals",
       "trend lv(rw); irregular wn; model y = lv wn / distribute(start=f);",
       {0.1, 0.3},
       true,
       {}},
      // A carried state's row of dT is z' dT over the states it sums (DISTRIBUTE) or lags
      // (DEPLAG): the parameter's transition entry reaches the carried rows too.
      {"a PARMS parameter in the transition of a state a DISTRIBUTE response sums",
       "ex.quarter_totals",
       "parms phi 0.8 a -1; va = exp(a); state x(1) t(g)=(phi) cov(d)=(va); comp lv = x[1];"
       " irregular wn variance=0.09; model y = lv wn / distribute(start=f);",
       {0.8, -1},
       true,
       {}},
      {"a PARMS parameter in the transition of a lagged response's term (DEPLAG)",
       "ex.nile",
       "id date interval=year; parms phi 0.9 a 7 b 9; va = exp(a); vb = exp(b);"
       " state x(1) t(g)=(phi) cov(d)=(va) a1(1); comp lv = x[1];"
       " deplag lags(flow) flow(lags=1); irregular wn variance=(vb); model flow = lv wn;",
       {0.9, 7, 9, 0.3},
       true,
       {}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    checkCase(c);
  }
}

// Parameters in the covariances, given by PARMS parameters through programmed values: a general
// block's initial covariance over the non-diffuse part of a block with A1 columns, its full
// disturbance and initial covariances, a local linear block's level and slope covariances and a
// season's, a discrete cycle's damping and variance beside a white-noise block, a
// continuous-time cycle's damping and variance, one parameter in a DECAY trend's variance and
// rate, the variances of a response carried in the state (DISTRIBUTE, DEPLAG) and the
// innovation covariance of a VAR(1) and of a VARMA(1,1) block. Checked as the parameters in T
// above; where statsmodels has the model (run_ssm_stored_gradients_reference.py) also the
// gradient at the start and the maximum. The stored path once read an initial covariance of
// order 2 on a block of width 3 as a grid of width 3: its gradient missed the second diagonal
// entry and its fit stopped at a lower likelihood than the main path's (-631.4314478 against
// -631.431261).
TEST_F(RunSsmStoredGradientsTest, ParametersInTheCovariancesHaveTheirGradientsAndFits) {
  const std::string givenStart =
      "id date interval=year; parms q 7 p0 9 p1 0.5 e 9; one = 1; z = 0; a1 = 0.8; a2 = 0.5;"
      " vq = exp(q); v0 = exp(p0); v1 = v0 * p1 / sqrt(1 + p1 * p1); ve = exp(e);"
      " state x(3) t(g)=(a1 z z z a2 z z z one) cov(d)=(vq vq vq) cov1(g)=(v0 v1 v1 v0) a1(1);"
      " comp c = (one one one) * x; irregular wn variance=ve; model flow = c wn;";
  // The innovation covariance [[s1^2, b], [b, s2^2]], s_i = exp(l_i), b = s1 s2 r / sqrt(1 + r^2).
  const std::string pairCovariance =
      "s1 = exp(l1); s2 = exp(l2); a = s1 * s1; b = s1 * s2 * r / sqrt(1 + r * r); c = s2 * s2;";
  const ParameterCase cases[] = {
      {"a general block's initial covariance of its non-diffuse part (A1)",
       "ex.nile",
       givenStart,
       {7, 9, 0.5, 9},
       true,
       {},
       0.0,
       1e-12,
       {-5.408083864, 0.26594333, 0.1089724678, -14.66001806}},
      // The same block with its initial covariance's factor and its variances estimated: the
      // stored path's factor derivatives once ran over the block's width, past the factor's
      // values, and its fits stopped up to a quarter of a standard error from the main path's
      // (the factor off its bound, 7468.87 against 8527.37 for a variance). The factor ends on
      // its bound and the likelihood is flat in the variances (standard errors about half the
      // estimates): the optimizers stop within 1e-3 standard errors of each other.
      {"a general block's estimated initial covariance factor of its non-diffuse part (A1)",
       "ex.nile",
       "id date interval=year; one = 1; z = 0; a1 = 0.8; a2 = 0.5;"
       " state x(3) t(g)=(a1 z z z a2 z z z one) cov(d) cov1(g) a1(1);"
       " comp c = (one one one) * x; irregular wn; model flow = c wn;",
       {30, 5, 30, 1000, 1000, 1000, 15000},
       true,
       {},
       1e-3},
      {"a general block's full disturbance and initial covariances",
       "ex.varma_pair",
       "id t; parms p 0.5 l1 0.1 l2 -0.1 r 0.3; z = 0; " + pairCovariance +
           " state v(2) t(g)=(p z z p) cov(g)=(a b b c) cov1(g)=(a b b c);"
           " comp c1 = v[1]; comp c2 = v[2]; model y1 = c1; model y2 = c2;",
       {0.5, 0.1, -0.1, 0.3},
       true,
       {0.7040622609, 0.01159962595, -0.22127251, 0.4545883918},
       0.0,
       1e-12,
       {-74.8566716, 7.785468447, 29.842944, -18.03741361}},
      {"a local linear block's level and slope covariances and a season's",
       "ex.airline_log",
       "id date interval=month; parms ql -7 qs -9 qh -9 e -7;"
       " vl = exp(ql); vs = exp(qs); vh = exp(qh); ve = exp(e);"
       " state lt(1) type=ll(slopecov(i)=(vs)) cov(i)=(vl);"
       " state s(1) type=season(length=12) cov(i)=(vh);"
       " comp level = lt[1]; comp seas = s[1]; irregular wn variance=ve;"
       " model logair = level seas wn;",
       {-7, -9, -9, -7},
       true,
       {}},
      {"a discrete cycle's damping and variance and a white-noise block's variance",
       "ex.lynx_log",
       "id date interval=year; parms r 2 v -2 w -2 l -2;"
       " rho = 1 / (1 + exp(-r)); vv = exp(v); vw = exp(w); vl = exp(l);"
       " trend lv(rw) variance=(vl); state c(1) type=cycle(rho=(rho)) cov(d)=(vv);"
       " state n(1) type=wn cov(i)=(vw); comp cy = c[1]; comp nz = n[1];"
       " model logtrappings = lv cy nz;",
       {2, -2, -2, -2, 10},
       true,
       {}},
      {"a continuous-time cycle's damping and variance",
       "ex.lynx_log",
       "id date interval=year; parms r 2 v -2 l -2;"
       " rho = 1 / (1 + exp(-r)); vv = exp(v); vl = exp(l);"
       " trend lv(rw) variance=(vl); state c(1) type=cycle(ct rho=(rho)) cov(d)=(vv);"
       " comp cy = c[1]; model logtrappings = lv cy;",
       {2, -2, -2, 10},
       true,
       {}},
      {"a VAR(1) block's innovation covariance",
       "ex.varma_pair",
       "id t; parms l1 0.1 l2 -0.1 r 0.3; " + pairCovariance +
           " state v(2) type=varma(p=1 ar=(0.5 0.1 0.1 0.5)) cov(g)=(a b b c);"
           " comp c1 = v[1]; comp c2 = v[2]; model y1 = c1; model y2 = c2;",
       {0.1, -0.1, 0.3},
       true,
       {}},
      // One parameter in both the variance and the rate of a continuous-time trend: the two
      // terms of its covariance derivative add up. When the rate's term replaced the
      // variance's, the gradient at the start was -1.3565 where the differences give 0.9544,
      // and both paths' fits stopped at -442.4804832 against -441.8075936.
      {"one PARMS parameter in a DECAY trend's variance and rate",
       "ex.damped_trend",
       "id date interval=year; parms a -0.7 e 0; q = exp(a); r = -exp(a); ve = exp(e);"
       " trend dc(decay) variance=(q) phi=(r); irregular wn variance=ve; model y = dc wn;",
       {-0.7, 0},
       true,
       {}},
      // The states that carry a response take the rows z' Q and z' Q z of the variances.
      {"the variances of a response carried in the state (DISTRIBUTE)",
       "ex.quarter_totals",
       "parms a -1 b -1; va = exp(a); vb = exp(b); trend lv(rw) variance=(va);"
       " irregular wn variance=vb; model y = lv wn / distribute(start=f);",
       {-1, -1},
       true,
       {}},
      // The built-in variances' case above, with its independent gradient.
      {"the variances of a lagged response's terms (DEPLAG)",
       "ex.nile",
       "id date interval=year; parms a 1000 b 15000; trend lv(rw) variance=(a);"
       " deplag lags(flow) flow(lags=1); irregular wn variance=b; model flow = lv wn;",
       {1000, 15000, 0.3},
       true,
       {},
       0.0,
       1e-11,
       {0.001761127815, -0.0003468535355, 15.36775464}},
      {"a VARMA(1,1) block's innovation covariance",
       "ex.varma_pair",
       "id t; parms l1 0.1 l2 -0.1 r 0.3; " + pairCovariance +
           " state v(2) type=varma(p=1 q=1 ar=(0.6 0.2 -0.1 0.4) ma=(0.3 0 0.2 0.25))"
           " cov(g)=(a b b c); comp c1 = v[1]; comp c2 = v[2]; model y1 = c1; model y2 = c2;",
       {0.1, -0.1, 0.3},
       true,
       {}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    checkCase(c);
  }
}

// The parameters a STATE block or a TREND creates itself (no PARMS): a general block's
// transition coefficient, disturbance and initial variances beside a random walk level (Nile),
// a local linear block's level and slope variances, a trigonometric season block's and a
// white-noise block's variance (log airline passengers), and an ARIMA-type trend's variance and
// AR coefficient shared by two series (CROSS(MATCH): the centred Lake Huron levels of the even
// years on one series, of the odd years on the other), each in the data's units and with the
// data times 1000 (at the same point, the variances times 10^6, but for the airline). Both run
// paths take these derivatives from one rule (derivatives/state_parm_deriv and
// trend_value_deriv); on the stored path the gradient at the start is the independent
// likelihood's (run_ssm_stored_gradients_reference.py: statsmodels, Richardson differences),
// the variances' rows divided by 10^6 in the larger units, and the stored fits are the main
// path's.
TEST_F(RunSsmStoredGradientsTest, BuiltInParametersInTwoUnitsOfTheData) {
  // The example's data set with every column but the first (the ID) times 1000, as sp.NAME.
  const auto timesThousand = [&](const std::string& file, const std::string& name) {
    std::ifstream in(kExamples + "/data/" + file);
    std::ostringstream out;
    out.precision(17);
    std::string line;
    std::getline(in, line);
    out << line << "\n";
    while (std::getline(in, line)) {
      std::istringstream cells(line);
      std::string cell;
      std::getline(cells, cell, ',');
      out << cell;
      while (std::getline(cells, cell, ',')) out << ',' << std::stod(cell) * 1000.0;
      out << "\n";
    }
    write(name + ".csv", out.str());
    return "sp." + name;
  };
  const std::string general =
      "id date interval=year; trend lv(rw); state x(1) t(g) cov(d) cov1(d); comp ar = x[1];"
      " model flow = lv ar;";
  const std::string blocks =
      "id date interval=month; state lt(1) type=ll(slopecov(d)) cov(d);"
      " state s(1) type=season(length=12) cov(d); state n(1) type=wn cov(d);"
      " comp l = lt[1]; comp se = s[1]; comp nz = n[1]; model logair = l se nz;";
  const std::string sharedTrend =
      "id date interval=year; trend ar(arma(p=1)) cross(match)=(a b); irregular wn;"
      " model centred = ar wn;";
  // The centred Lake Huron levels times `scale` with the indicators a and b of the even- and
  // odd-numbered years, as sp.NAME.
  const auto lakeHuronYears = [&](double scale, const std::string& name) {
    std::ifstream in(kExamples + "/data/lakehuron.csv");
    std::ostringstream out;
    out.precision(17);
    out << "date,centred,a,b\n";
    std::string line;
    std::getline(in, line);
    for (int row = 0; std::getline(in, line); ++row) {
      const size_t first = line.find(','), second = line.find(',', first + 1);
      out << line.substr(0, first) << "," << scale * std::stod(line.substr(second + 1)) << ","
          << (row % 2 == 0 ? "1,0" : "0,1") << "\n";
    }
    write(name + ".csv", out.str());
    return "sp." + name;
  };
  const std::string nileK = timesThousand("nile.csv", "nile_k");
  const std::string years = lakeHuronYears(1.0, "lhx"), yearsK = lakeHuronYears(1000.0, "lhx_k");
  const std::string airlineK = timesThousand("airline_log.csv", "airline_log_k");
  // In the model's order: phi, disturbance variance, initial variance, level variance; level,
  // slope, season, white-noise variances; the trend's variance and coefficient, the irregular
  // variance.
  const ParameterCase cases[] = {
      {"a general block's transition coefficient, disturbance and initial variances",
       "ex.nile",
       general,
       {0.5, 5e3, 1e4, 1e3},
       true,
       {},
       0.0,
       1e-12,
       {83.41387037, -0.01975990083, 3.012809916e-05, -0.01225868297}},
      {"the same, the data times 1000",
       nileK.c_str(),
       general,
       {0.5, 5e9, 1e10, 1e9},
       true,
       {},
       0.0,
       1e-12,
       {83.41387036, -1.975990083e-08, 3.012809926e-11, -1.225868297e-08}},
      {"a local linear block's level and slope, a season block's and a white-noise block's "
       "variances",
       "ex.airline_log",
       blocks,
       {1e-2, 1e-2, 1e-2, 1e-2},
       true,
       {},
       0.0,
       1e-12,
       {129.8886869, 897.9351916, 5377.790819, 135.0411518}},
      // From the point that corresponds to the one above the search in these units stops, not
      // converged, short of the maximum (both paths alike): a point from which it reaches it.
      {"the same, the data times 1000",
       airlineK.c_str(),
       blocks,
       {5e3, 1e2, 1e2, 5e3},
       true,
       {},
       0.0,
       1e-12,
       {0.003259445476, 0.0382227326, 0.2328689728, 0.003846794329}},
      {"an ARIMA-type trend's variance and coefficient shared by two series",
       years.c_str(),
       sharedTrend,
       {0.4, 0.7, 0.2},
       true,
       {},
       0.0,
       1e-12,
       {-40.74746352, -78.4182222, -8.02056584}},
      {"the same, the data times 1000",
       yearsK.c_str(),
       sharedTrend,
       {4e5, 0.7, 2e5},
       true,
       {},
       0.0,
       1e-12,
       {-4.074746352e-05, -78.4182222, -8.020565859e-06}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    checkCase(c);
  }
}

// Time points two ID units apart with no ID interval (id t = 2, 4, ...): the time pattern's gap
// table holds the one spacing 2, and the items in continuous time build their transitions and
// covariances over it. The stored path's adjoint gradient takes the covariance parameters whose
// dQ is the same at every step from the sums of the smoothing pass, against dQ over the gap the
// steps share. It once built that dQ over a gap of 1: at the start the continuous-time cycle's
// variance had the gradient -81.01499775 where statsmodels' likelihood gives -145.6883357
// (run_ssm_stored_gradients_reference.py), the DECAY trend's variance 9.384275439 and the
// spline's 116.2692309 where the sensitivity filter gives 18.71928634 and 232.5384618, and the
// fits stopped away from the main path's (the cycle variance at 0.0198 against 0.0382). The
// cases are checked as the parameters in T above, the cycle's gradient at the start also
// against statsmodels.
TEST_F(RunSsmStoredGradientsTest, CovarianceParametersOverACommonGapOtherThanOne) {
  // The example's data set on the ID t = 2, 4, ... in place of its first column, as sp.NAME.
  const auto everySecond = [&](const std::string& file, const std::string& name) {
    std::ifstream in(kExamples + "/data/" + file);
    std::ostringstream out;
    std::string line;
    std::getline(in, line);
    out << "t" << line.substr(line.find(',')) << "\n";
    for (int row = 1; std::getline(in, line); ++row)
      out << 2 * row << line.substr(line.find(',')) << "\n";
    write(name + ".csv", out.str());
    return "sp." + name;
  };
  const std::string lynx = everySecond("lynx_log.csv", "lynx_gap2");
  const std::string damped = everySecond("damped_trend.csv", "damped_gap2");
  // In the model's order: the cycle's damping, period and variance, the level variance; the
  // trend's variance (and the DECAY trend's rate), the irregular variance.
  const ParameterCase cases[] = {
      {"a continuous-time cycle's variance beside a random walk level",
       lynx.c_str(),
       "id t; trend lv(rw); state c(1) type=cycle(ct) cov(d); comp cy = c[1];"
       " model logtrappings = lv cy;",
       {0.95, 19, 0.05, 0.1},
       true,
       {},
       0.0,
       1e-12,
       {-359.905776, -1.863941782, -145.6883357, 19.76576203}},
      {"a DECAY trend's variance",
       damped.c_str(),
       "id t; trend dc(decay); irregular wn; model y = dc wn;",
       {0.2, -0.5, 1.0},
       true,
       {}},
      {"a polynomial spline trend's variance",
       damped.c_str(),
       "id t; trend sp(ps(2)); irregular wn; model y = sp wn;",
       {0.1, 1.0},
       true,
       {}},
  };
  for (const ParameterCase& c : cases) {
    SCOPED_TRACE(c.kind);
    checkCase(c);
  }
}

// A PARMS parameter in a loading, b in flow = b s + e (s a random walk of variance 1469 from a
// diffuse start), under an observation noise of none, at its bound 0, next to none (1e-10 of the
// responses' variance) and an ordinary one. The smoothing pass cannot form the loading score
// (V z + C x) / H where H is 0 or below 1e-8 of the responses' variance: there the parameter runs
// its derivative recursions on both run paths. The stored path's adjoint gradient at b = 0.8 is
// the independent likelihood's (run_ssm_stored_loading_noise_reference.py) and the sensitivity
// filter's, and its fit is the main path's to the printed digits, standard error too (one rule,
// one search). When the stored path dropped the score at H = 0 its gradient was 0 against
// -3560.2, and below the floor its rounded score moved the fit by 2e-6 relative and the standard
// error by 1.5% (0.3115 against 0.3069).
TEST_F(RunSsmStoredGradientsTest, LoadingParametersWithoutObservationNoiseKeepTheirGradients) {
  struct NoiseCase {
    const char* kind;
    std::string statements;
    double startGradient;  // d(-log L)/db at b = 0.8, the reference script's
  };
  const std::string model = "id date interval=year; parms b 0.8;"
                            " state s(1) t(g)=(1) cov(d)=(1469) a1(1); comp c = (b) * s[1];";
  const NoiseCase cases[] = {
      {"no irregular", model + " model flow = c;", -3560.21847345},
      {"an irregular variance on its bound 0",
       model + " parms v 0 / lower=0; irregular wn variance=v; model flow = c wn;",
       -3560.21847345},
      {"an irregular variance below the floor",
       model + " irregular wn variance=2.8e-6; model flow = c wn;", -3560.21841267},
      {"an ordinary irregular variance", model + " irregular wn variance=15099; model flow = c wn;",
       -0.797007488075},
  };
  for (const NoiseCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto step = [&](const std::string& options) {
      return "proc ssm data=ex.nile" + options + "; " + c.statements + " run;\n";
    };
    const RunResult result = runTidemark(
        "run " + write("loading.tm", libraries() + step(" vxcmp$ gradcheck$") +
                                         step(" vxcmp$ gradcheck$ noadjoint$") + step("")));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<std::string> listed = ssmSteps(result.output);
    ASSERT_EQ(listed.size(), 3u) << result.output;
    const auto startRow = [&](size_t k) {
      const std::vector<std::vector<CheckRow>> tables = checkTables(listed[k]);
      EXPECT_FALSE(tables.empty() || tables[0].empty() || tables[0][0].index != 0) << listed[k];
      return tables.empty() || tables[0].empty() ? CheckRow{-1, NAN, NAN, 0} : tables[0][0];
    };
    const CheckRow adjoint = startRow(0), sensitivity = startRow(1);
    EXPECT_NEAR(adjoint.analytic, c.startGradient,
                1e-6 * std::fabs(c.startGradient) + adjoint.resolution);
    EXPECT_NEAR(sensitivity.analytic, c.startGradient,
                1e-6 * std::fabs(c.startGradient) + sensitivity.resolution);
    const std::vector<Estimate> stored = estimates(listed[0]), main = estimates(listed[2]);
    ASSERT_FALSE(stored.empty() || main.empty()) << result.output;
    EXPECT_NEAR(stored[0].value, main[0].value, 1e-7 * std::fabs(main[0].value));
    EXPECT_NEAR(stored[0].standardError, main[0].standardError, 1e-4 * main[0].standardError);
  }
}

}  // namespace
