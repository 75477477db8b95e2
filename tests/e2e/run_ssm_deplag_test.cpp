// PROC SSM with a response regressed on its own lags 1 and 2 (DEPLAG), through `tidemark run`,
// against independent computations (tests/e2e/run_ssm_deplag_reference.py): the likelihood is
// that of the data given the first two observations, continuous in the lag coefficients (at a
// coefficient of 0 as much as beside it) on both run paths, and the fit reaches its maximum,
// the conditional least squares estimates for a pure autoregression and statsmodels' local
// level maximum for a random walk level with lags; a cross lag between two responses, and the
// scoring path's continuation of a stored run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "runtime/missing.h"
#include "support/run_command.h"

namespace {

class RunSsmDeplagTest : public FitCommandTest {
 protected:
  RunResult run(const std::string& body) {
    return runTidemark("run " + write("p.tm", "libname ex '" + kExamples + "/data';\nlibname d '" +
                                                  folder_.string() + "';\n" + body));
  }
  // The parameter input data set d.parms with the given values, each of type 0.
  void parms(const std::vector<double>& values) { writeParameterSet("parms", values); }
};

// The value of a row of the likelihood-based fit statistics; NaN when absent.
double fitStatistic(const std::string& output, const std::string& statistic) {
  const size_t row = output.find("\n" + statistic + " ");
  if (row == std::string::npos) return NAN;
  std::istringstream cells(output.substr(row + 1 + statistic.size()));
  double value = NAN;
  cells >> value;
  return value;
}

// The estimate of the parameter estimates row of `component` whose parameter is `parameter`.
double estimate(const std::string& output, const std::string& component,
                const std::string& parameter) {
  const size_t table = output.find("Model Parameter Estimates");
  if (table == std::string::npos) return NAN;
  std::istringstream lines(output.substr(table));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream cells(line);
    std::vector<std::string> words;
    for (std::string w; cells >> w;) words.push_back(w);
    if (words.size() >= 4 && words[0] == component &&
        line.find(" " + parameter + " ") != std::string::npos)
      return std::stod(words[words.size() - 3]);
  }
  return NAN;
}

std::string fixedAutoregression(double phi2, const std::string& path) {
  std::ostringstream lags;
  lags.precision(17);
  lags << "0.8364289385 " << phi2;
  const std::string given = path.empty() ? " val=(" + lags.str() + ")" : "";
  const std::string variance = path.empty() ? " variance=0.5090643625" : "";
  return "proc ssm data=ex.lakehuron" + path + ";\n  id date interval=year;\n  irregular wn" +
         variance + ";\n  deplag lg(centred) centred(lags=(1 2)" + given +
         ");\n  model centred = lg wn;\nrun;\n";
}

// The centred series with an irregular of variance 0.5090643625 and the lag coefficients
// (0.8364289385, phi2): the closed form of the conditional likelihood, on the main path (VAL=)
// and the stored-model path (INPARM$). The coefficient 0 and its neighbours give the same
// value; before, the diffuse states before the sample gave -104.89 at 0 and the conditional
// likelihood less log|phi2| beside it (-82.75 at -7.5e-9), unbounded as phi2 went to 0.
TEST_F(RunSsmDeplagTest, TheLikelihoodIsContinuousInTheLagCoefficients) {
  const struct {
    double phi2, logLikelihood;
  } cases[] = {{0.0, -101.45171823100074},
               {-1e-9, -101.45171820392693},
               {-1e-2, -101.19736952549528},
               {-0.238, -104.29176895842485}};
  for (const auto& c : cases) {
    const std::string at = "phi2 = " + std::to_string(c.phi2);
    const RunResult main = run(fixedAutoregression(c.phi2, ""));
    ASSERT_EQ(main.exitCode, 0) << main.output;
    EXPECT_NEAR(fitStatistic(main.output, "Diffuse Log Likelihood"), c.logLikelihood, 1e-6)
        << "main path, " << at;
    EXPECT_EQ(fitStatistic(main.output, "Initialized Diffuse State Elements"), 2.0) << at;
    parms({0.5090643625, 0.8364289385, c.phi2});
    const RunResult stored = run(fixedAutoregression(c.phi2, " inparm$=d.parms vxcmp$"));
    ASSERT_EQ(stored.exitCode, 0) << stored.output;
    EXPECT_NEAR(fitStatistic(stored.output, "Diffuse Log Likelihood"), c.logLikelihood, 1e-6)
        << "stored-model path, " << at;
  }
}

// Two responses, the first on its own lag and lags 1 and 2 of the second, the second on its own
// lag: the first equation's pre-sample term at its second observation takes the second
// response's spare lag column. The likelihood is the two equations' conditional likelihoods
// given their first observations, on both paths; before, it was that less log 0.2.
TEST_F(RunSsmDeplagTest, ACrossLagTakesTheOtherResponsesSpareColumn) {
  const std::string model =
      ";\n  irregular e1 variance=0.7;\n  irregular e2 variance=1.3;\n"
      "  deplag d1(y1) y1(lags=1 val=(0.4)) y2(lags=(1 2) val=(0.3 -0.2));\n"
      "  deplag d2(y2) y2(lags=1 val=(0.5));\n  model y1 = d1 e1;\n  model y2 = d2 e2;\nrun;\n";
  for (const std::string path : {"", " vxcmp$"}) {
    const RunResult result = run("proc ssm data=ex.varma_pair" + path + model);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NEAR(fitStatistic(result.output, "Diffuse Log Likelihood"), -347.63359565441147, 1e-6)
        << (path.empty() ? "main path" : "stored-model path");
  }
}

// A DEPLAG that lags only the other response, of a response whose own lags nothing uses, has no
// lag state to hold its equation: it is refused with the sentence naming the change, and the
// change it names (its own lag with a coefficient of 0) runs. Before, both paths ended with "The
// model assembly step sspAssembleSystem ended with 2".
TEST_F(RunSsmDeplagTest, ADeplagOfOnlyTheOtherResponseNamesTheLagToAdd) {
  const std::string rest =
      " y2(lags=1);\n  deplag d2(y2) y2(lags=1);\n  irregular e1;\n  irregular e2;\n"
      "  model y1 = d1 e1;\n  model y2 = d2 e2;\nrun;\n";
  for (const std::string path : {"", " vxcmp$"}) {
    SCOPED_TRACE(path);
    const RunResult refused =
        run("proc ssm data=ex.varma_pair" + path + ";\n  deplag d1(y1)" + rest);
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("ERROR: The DEPLAG statement d1 of y1 lags only other responses "
                                  "(y2)"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("add y1(LAGS=1 VAL=(0))"), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("sspAssembleSystem"), std::string::npos) << refused.output;
    const RunResult changed =
        run("proc ssm data=ex.varma_pair" + path + ";\n  deplag d1(y1) y1(lags=1 val=(0))" + rest);
    EXPECT_EQ(changed.exitCode, 0) << changed.output;
    EXPECT_TRUE(std::isfinite(fitStatistic(changed.output, "Diffuse Log Likelihood")))
        << changed.output;
  }
}

// The fit of the centred series at two scales reaches the conditional least squares estimates
// (1.0220705, -0.2376580) with variance RSS / 96, and the likelihood's maximum; before, lag 2 ran
// to -7.5e-9 and the fit stopped unconverged.
TEST_F(RunSsmDeplagTest, TheFitReachesConditionalLeastSquares) {
  const struct {
    double scale, variance, logLikelihood;
  } cases[] = {{1.0, 0.4544920989797167, -98.36651121170962},
               {1e-3, 0.4544920989797167e-6, -98.36651121170962 + 96 * std::log(1e3)}};
  std::ifstream in(kExamples + "/data/lakehuron.csv");
  std::vector<std::pair<std::string, double>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t a = line.find(','), b = line.rfind(',');
    rows.emplace_back(line.substr(0, a), std::stod(line.substr(b + 1)));
  }
  ASSERT_EQ(rows.size(), 98u);
  for (const auto& c : cases) {
    std::ostringstream data;
    data.precision(17);
    data << "date,y\n";
    for (const auto& [date, value] : rows) data << date << ',' << c.scale * value << '\n';
    write("scaled.csv", data.str());
    const RunResult result =
        run("proc ssm data=d.scaled;\n  id date interval=year;\n  irregular wn;\n"
            "  deplag lg(y) y(lags=(1 2));\n  model y = lg wn;\nrun;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string at = "scale " + std::to_string(c.scale);
    EXPECT_EQ(listedConvergenceStatus(result.output), 0) << at;
    EXPECT_NEAR(estimate(result.output, "lg", "Lag 1"), 1.022070513788558, 1e-6) << at;
    EXPECT_NEAR(estimate(result.output, "lg", "Lag 2"), -0.23765796932247904, 1e-6) << at;
    EXPECT_NEAR(estimate(result.output, "wn", "Variance"), c.variance, 1e-5 * c.variance) << at;
    EXPECT_NEAR(fitStatistic(result.output, "Diffuse Log Likelihood"), c.logLikelihood, 1e-6) << at;
  }
}

const char* const kLevel =
    "  id date interval=year;\n  trend lev(rw)%s;\n  irregular wn%s;\n"
    "  deplag lg(level) level(lags=(1 2)%s);\n  model level = lg lev wn;\nrun;\n";

std::string levelModel(const std::string& options, const std::string& level,
                       const std::string& irregular, const std::string& lags) {
  char body[512];
  std::snprintf(body, sizeof body, kLevel, level.c_str(), irregular.c_str(), lags.c_str());
  return "proc ssm data=ex.lakehuron" + options + ";\n" + body;
}

// A random walk level, an irregular and the lags 1 and 2 of the Lake Huron level: given the
// lags, y(t) - phi1 y(t-1) - phi2 y(t-2) is statsmodels' local level model. At fixed values on
// both paths, and the main path's fit at statsmodels' maximum.
TEST_F(RunSsmDeplagTest, ARandomWalkLevelWithLagsAgainstStatsmodels) {
  const double fixedLogLikelihood = -103.07656842380167;
  const RunResult main = run(levelModel("", " variance=0.05", " variance=0.4", " val=(0.9 -0.2)"));
  ASSERT_EQ(main.exitCode, 0) << main.output;
  EXPECT_NEAR(fitStatistic(main.output, "Diffuse Log Likelihood"), fixedLogLikelihood, 1e-6);
  parms({0.05, 0.4, 0.9, -0.2});
  const RunResult stored = run(levelModel(" inparm$=d.parms vxcmp$", "", "", ""));
  ASSERT_EQ(stored.exitCode, 0) << stored.output;
  EXPECT_NEAR(fitStatistic(stored.output, "Diffuse Log Likelihood"), fixedLogLikelihood, 1e-6);

  const RunResult fit = run(levelModel("", "", "", ""));
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  EXPECT_EQ(listedConvergenceStatus(fit.output), 0);
  EXPECT_NEAR(fitStatistic(fit.output, "Diffuse Log Likelihood"), -99.48101481154178, 1e-6);
  EXPECT_NEAR(estimate(fit.output, "lg", "Lag 1"), 0.968433708707964, 1e-5);
  EXPECT_NEAR(estimate(fit.output, "lg", "Lag 2"), -0.2849324390368548, 1e-5);
  EXPECT_NEAR(estimate(fit.output, "wn", "Variance"), 0.4280473779264692, 1e-5);
  EXPECT_NEAR(estimate(fit.output, "lev", "Level Variance"), 0.0031313625188401474, 1e-5);
}

// y1 on lags 1 to 3 of y1 and of y2, y2 on its own lag 1 (examples/data/varma_pair.csv): y2's
// two spare lag columns take no pre-sample term, so nothing ever loads them. The likelihood is
// the two equations' conditional likelihoods given the first three observations of y1 and the
// first of y2, and once the four informed diffuse elements are identified (at observation 3)
// the filter collapses: from observation 4 on every prediction is the equations' conditional
// mean with the irregular's variance. Before, S stayed singular and every prediction was
// missing. At fixed values on both paths (VAL= on the main path, INPARM$ on the stored-model
// path), and the fit on both paths at the equations' least squares estimates.
const char* const kUnusedLags =
    "  irregular e1%s;\n  irregular e2%s;\n"
    "  deplag d1(y1) y1(lags=(1 2 3)%s) y2(lags=(1 2 3)%s);\n  deplag d2(y2) y2(lags=1%s);\n"
    "  model y1 = d1 e1;\n  model y2 = d2 e2;\n  output out=d.out;\nrun;\n";

std::string unusedLagsModel(const std::string& options, bool given) {
  char body[512];
  const auto pick = [given](const char* text) { return given ? text : ""; };
  std::snprintf(body, sizeof body, kUnusedLags, pick(" variance=0.7"), pick(" variance=1.3"),
                pick(" val=(0.4 0.1 -0.1)"), pick(" val=(0.3 -0.2 0.1)"), pick(" val=(0.5)"));
  return "proc ssm data=ex.varma_pair" + options + ";\n" + body;
}

TEST_F(RunSsmDeplagTest, LagColumnsNothingLoadsLeaveTheFilterFreeToCollapse) {
  std::ifstream in(kExamples + "/data/varma_pair.csv");
  std::vector<double> y1, y2;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    const size_t a = line.find(','), b = line.rfind(',');
    y1.push_back(std::stod(line.substr(a + 1, b - a - 1)));
    y2.push_back(std::stod(line.substr(b + 1)));
  }
  ASSERT_EQ(y1.size(), 120u);
  const double lags1[] = {0.4, 0.1, -0.1}, lags2[] = {0.3, -0.2, 0.1};
  parms({0.7, 1.3, 0.4, 0.1, -0.1, 0.3, -0.2, 0.1, 0.5});
  for (const std::string options : {"", " inparm$=d.parms vxcmp$"}) {
    const std::string at = options.empty() ? "main path" : "stored-model path";
    const RunResult result = run(unusedLagsModel(options, options.empty()));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NEAR(fitStatistic(result.output, "Diffuse Log Likelihood"), -337.5677477154736, 1e-6)
        << at;
    EXPECT_EQ(fitStatistic(result.output, "Initialized Diffuse State Elements"), 4.0) << at;
    const host::DataSet out = read(path("out.csv"));
    const host::DataColumn* fp1 = out.find("FP_y1");
    const host::DataColumn* fp2 = out.find("FP_y2");
    const host::DataColumn* se1 = out.find("SEFP_y1");
    const host::DataColumn* se2 = out.find("SEFP_y2");
    const host::DataColumn* r1 = out.find("R_y1");
    ASSERT_TRUE(fp1 != nullptr && fp2 != nullptr && se1 != nullptr && se2 != nullptr &&
                r1 != nullptr);
    ASSERT_EQ(fp1->values.size(), 120u);
    for (size_t t = 0; t < 3; ++t) EXPECT_TRUE(rtIsMissing(fp1->values[t])) << at << ", " << t;
    for (size_t t = 3; t < 120; ++t) {
      double mean1 = 0.0;
      for (size_t l = 1; l <= 3; ++l) mean1 += lags1[l - 1] * y1[t - l] + lags2[l - 1] * y2[t - l];
      EXPECT_NEAR(fp1->values[t], mean1, 1e-9) << at << ", y1 at " << t + 1;
      EXPECT_NEAR(r1->values[t], y1[t] - mean1, 1e-9) << at << ", y1 at " << t + 1;
      EXPECT_NEAR(fp2->values[t], 0.5 * y2[t - 1], 1e-9) << at << ", y2 at " << t + 1;
      EXPECT_NEAR(se1->values[t], std::sqrt(0.7), 1e-9) << at << ", y1 at " << t + 1;
      EXPECT_NEAR(se2->values[t], std::sqrt(1.3), 1e-9) << at << ", y2 at " << t + 1;
    }
  }
  // The least squares coefficients of y1's equation (y1 lags, then y2 lags).
  const double lagEstimates[] = {0.7479527274369304,  -0.2710528604916807,   0.17317269244829264,
                                 0.20795211864578056, -0.009166389839685214, 0.23387420856170726};
  for (const std::string options : {"", " vxcmp$"}) {
    const std::string at = options.empty() ? "main path" : "stored-model path";
    const RunResult fit = run(unusedLagsModel(options, false));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    EXPECT_EQ(listedConvergenceStatus(fit.output), 0) << at;
    EXPECT_NEAR(fitStatistic(fit.output, "Diffuse Log Likelihood"), -296.59503614934204, 1e-6)
        << at;
    EXPECT_NEAR(estimate(fit.output, "e1", "Variance"), 0.8736483807048748, 1e-5) << at;
    EXPECT_NEAR(estimate(fit.output, "e2", "Variance"), 0.600218749103074, 1e-5) << at;
    EXPECT_NEAR(estimate(fit.output, "d2", "Lag 1"), 0.6150520930277406, 1e-5) << at;
    const host::DataSet out = read(path("out.csv"));
    const host::DataColumn* fp1 = out.find("FP_y1");
    ASSERT_TRUE(fp1 != nullptr);
    double mean = 0.0;
    for (size_t l = 1; l <= 3; ++l)
      mean += lagEstimates[l - 1] * y1[119 - l] + lagEstimates[l + 2] * y2[119 - l];
    EXPECT_NEAR(fp1->values[119], mean, 1e-5) << at;
  }
}

}  // namespace

// The scoring path: the model fixed at the conditional least squares estimates is stored from
// the first 80 years and scores the last 18; the scored predictions and smoothed values are
// those of one stored-model run over all 98 years, with no stored window (the state at the end
// of the data) and with a window of the whole data (the initial state: the scoring run then
// meets the pre-sample terms of the first observations itself).
TEST_F(RunSsmDeplagTest, ScoringContinuesTheStoredRun) {
  std::ifstream in(kExamples + "/data/lakehuron.csv");
  std::ostringstream first, last;
  std::string line;
  std::getline(in, line);
  first << line << '\n';
  last << line << '\n';
  for (int row = 0; std::getline(in, line); ++row) (row < 80 ? first : last) << line << '\n';
  write("first.csv", first.str());
  write("last.csv", last.str());
  parms({0.4544920989797167, 1.022070513788558, -0.23765796932247904});
  const std::string model =
      ";\n  id date interval=year;\n  irregular wn;\n  deplag lg(centred) centred(lags=(1 2));\n"
      "  model centred = lg wn;\n";
  const RunResult full = run("proc ssm data=ex.lakehuron inparm$=d.parms vxcmp$" + model +
                             "  output out=d.full;\nrun;\n");
  ASSERT_EQ(full.exitCode, 0) << full.output;
  const host::DataSet whole = read(path("full.csv"));
  for (const std::string window : {"", "(200)"}) {
    const RunResult scored =
        run("proc ssm data=d.first inparm$=d.parms vxcmp$ outstore$" + window + "=work.fit" +
            model + "run;\nproc ssm data=d.last vxcmp$ instore$=work.fit" + model +
            "  output out=d.scored;\nrun;\n");
    ASSERT_EQ(scored.exitCode, 0) << scored.output;
    const host::DataSet out = read(path("scored.csv"));
    const host::DataColumn* dates = out.find("date");
    const host::DataColumn* wholeDates = whole.find("date");
    ASSERT_TRUE(dates != nullptr && wholeDates != nullptr);
    const size_t n = dates->values.size(), offset = wholeDates->values.size() - n;
    ASSERT_GE(n, 18u) << "window " << window;
    for (const char* name : {"FP_centred", "SEFP_centred", "SM_centred"}) {
      const host::DataColumn* got = out.find(name);
      const host::DataColumn* want = whole.find(name);
      ASSERT_TRUE(got != nullptr && want != nullptr) << name;
      for (size_t k = n - 18; k < n; ++k)
        EXPECT_NEAR(got->values[k], want->values[offset + k], 1e-9)
            << name << " at scored row " << k << ", window " << window;
    }
  }
}

// Lags 1 to 3 at fixed values, stored from the first 80 years with windows that start at time
// rows 0, 1 and 2 and with none, then scored over the last 18: the pre-sample terms of rows 1
// and 2 still pending in a window that starts at row 1 enter at their own rows of the scored
// data. Every scored row is that of one stored-model run over all 98 years, which is the
// closed form from row 3 on: the prediction phi1 y(t-1) + phi2 y(t-2) + phi3 y(t-3) with the
// irregular's standard error (rows 0 to 2 diffuse). Before, the window from row 1 missed the
// term of row 2: the filter never collapsed and every scored prediction was missing.
TEST_F(RunSsmDeplagTest, ScoringAddsThePresampleTermsStillPending) {
  std::ifstream in(kExamples + "/data/lakehuron.csv");
  std::ostringstream first, last;
  std::vector<double> y;
  std::string line;
  std::getline(in, line);
  first << line << '\n';
  last << line << '\n';
  for (int row = 0; std::getline(in, line); ++row) {
    (row < 80 ? first : last) << line << '\n';
    y.push_back(std::stod(line.substr(line.rfind(',') + 1)));
  }
  ASSERT_EQ(y.size(), 98u);
  write("first.csv", first.str());
  write("last.csv", last.str());
  const double variance = 0.45, phi[] = {1.0, -0.3, 0.05};
  parms({variance, phi[0], phi[1], phi[2]});
  const std::string model =
      ";\n  id date interval=year;\n  irregular wn;\n  deplag lg(centred) centred(lags=(1 2 3));\n"
      "  model centred = lg wn;\n";
  const RunResult full = run("proc ssm data=ex.lakehuron inparm$=d.parms vxcmp$" + model +
                             "  output out=d.full;\nrun;\n");
  ASSERT_EQ(full.exitCode, 0) << full.output;
  const host::DataSet whole = read(path("full.csv"));
  const host::DataColumn* fp = whole.find("FP_centred");
  const host::DataColumn* se = whole.find("SEFP_centred");
  ASSERT_TRUE(fp != nullptr && se != nullptr && fp->values.size() == 98u);
  for (size_t t = 0; t < 98; ++t) {
    if (t < 3) {
      EXPECT_TRUE(rtIsMissing(fp->values[t])) << t;
      continue;
    }
    EXPECT_NEAR(fp->values[t], phi[0] * y[t - 1] + phi[1] * y[t - 2] + phi[2] * y[t - 3], 1e-9)
        << t;
    EXPECT_NEAR(se->values[t], std::sqrt(variance), 1e-9) << t;
  }
  const std::pair<std::string, size_t> windows[] = {
      {"", 18}, {"(80)", 98}, {"(79)", 97}, {"(78)", 96}};
  for (const auto& [window, rows] : windows) {
    const RunResult scored =
        run("proc ssm data=d.first inparm$=d.parms vxcmp$ outstore$" + window + "=work.fit" +
            model + "run;\nproc ssm data=d.last vxcmp$ instore$=work.fit" + model +
            "  output out=d.scored;\nrun;\n");
    ASSERT_EQ(scored.exitCode, 0) << scored.output;
    const host::DataSet out = read(path("scored.csv"));
    const host::DataColumn* dates = out.find("date");
    ASSERT_TRUE(dates != nullptr);
    const size_t n = dates->values.size(), offset = 98 - n;
    ASSERT_EQ(n, rows) << "window " << window;
    for (const char* name : {"FP_centred", "SEFP_centred", "SM_centred"}) {
      const host::DataColumn* got = out.find(name);
      const host::DataColumn* want = whole.find(name);
      ASSERT_TRUE(got != nullptr && want != nullptr) << name;
      for (size_t k = 0; k < n; ++k) {
        const double expected = want->values[offset + k];
        if (rtIsMissing(expected))
          EXPECT_TRUE(rtIsMissing(got->values[k])) << name << " at row " << offset + k;
        else
          EXPECT_NEAR(got->values[k], expected, 1e-9)
              << name << " at row " << offset + k << ", window " << window;
      }
    }
  }
}

// A stored state whose pre-sample terms fit no window start: y1 on its own lag 1 with the
// coefficient 0 and on lags 1 to 4 of y2, its second observation missing. The term of time row
// 1 enters only y1's missing value and is carried on with the coefficient 0, so at the window's
// start (row 2) it has left no trace, while the term of row 2 has entered: the state does not
// tell which terms are to come, and the scoring run refuses the group with a message instead of
// adding them at the wrong rows. The ID t counts days: lagged responses need an ID interval.
TEST_F(RunSsmDeplagTest, ScoringRefusesAStateThatHidesItsPendingTerms) {
  std::ifstream in(kExamples + "/data/varma_pair.csv");
  std::ostringstream first, last;
  std::string line;
  std::getline(in, line);
  first << line << '\n';
  last << line << '\n';
  for (int row = 0; std::getline(in, line); ++row) {
    if (row == 1) line = line.substr(0, line.find(',')) + ",." + line.substr(line.rfind(','));
    (row < 100 ? first : last) << line << '\n';
  }
  write("first.csv", first.str());
  write("last.csv", last.str());
  parms({0.7, 1.3, 0.0, 0.3, -0.2, 0.1, 0.05, 0.5});
  const std::string model =
      ";\n  id t interval=day;\n  irregular e1;\n  irregular e2;\n"
      "  deplag d1(y1) y1(lags=1) y2(lags=(1 2 3 4));\n  deplag d2(y2) y2(lags=1);\n"
      "  model y1 = d1 e1;\n  model y2 = d2 e2;\n";
  const RunResult stored =
      run("proc ssm data=d.first inparm$=d.parms vxcmp$ outstore$(98)=work.fit" + model + "run;\n");
  ASSERT_EQ(stored.exitCode, 0) << stored.output;
  const RunResult scored =
      run("proc ssm data=d.first inparm$=d.parms vxcmp$ outstore$(98)=work.fit" + model +
          "run;\nproc ssm data=d.last vxcmp$ instore$=work.fit" + model +
          "  output out=d.scored;\nrun;\n");
  EXPECT_NE(scored.exitCode, 0);
  EXPECT_NE(scored.output.find("does not tell which of their pre-sample terms"), std::string::npos)
      << scored.output;
  const host::DataSet out = read(path("scored.csv"));
  const host::DataColumn* fp = out.find("FP_y1");
  EXPECT_TRUE(fp == nullptr || fp->values.empty());
}
