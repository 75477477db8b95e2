// The stored-model path (VXCMP$) on models whose coefficients are not states: a fixed STATE
// block (REGFORM) against the main path on the same program, and the scoring (INSTORE$) of a
// stored regression without state elements against the main path's filter of the whole data
// and against recursive least squares.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredRegressionBlocksTest : public FitCommandTest {
 protected:
  std::string libraries() const {
    return "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  }

  // The text of the first table with this title after `from`, up to its blank line.
  static std::string table(const std::string& out, const std::string& title, size_t from) {
    const size_t at = out.find(title, from);
    if (at == std::string::npos) return {};
    return out.substr(at, out.find("\n\n", at) - at);
  }

  static double statistic(const std::string& out, const std::string& label, size_t from) {
    const size_t at = out.find("\n" + label, from);
    return at == std::string::npos ? NAN : std::stod(out.substr(at + 1 + label.size()));
  }

  static void expectColumnsEqual(const host::DataSet& a, const host::DataSet& b, int64_t offset,
                                 const std::vector<std::string>& names, double tolerance) {
    for (const std::string& name : names) {
      const host::DataColumn* x = a.find(name);
      const host::DataColumn* y = b.find(name);
      ASSERT_NE(x, nullptr) << name;
      ASSERT_NE(y, nullptr) << name;
      for (int64_t i = 0; i < a.rowCount; ++i) {
        // Missing values (the forecasts of the diffuse rows) must be missing in both.
        const double want = y->values[offset + i];
        if (std::isnan(want) || std::isnan(x->values[i])) {
          EXPECT_EQ(std::isnan(x->values[i]), std::isnan(want)) << name << " " << i + 1;
          continue;
        }
        EXPECT_NEAR(x->values[i], y->values[offset + i],
                    tolerance * std::max(1.0, std::fabs(y->values[offset + i])))
            << name << " " << i + 1;
      }
    }
  }
};

// The fixed block's coefficients, the likelihood and the OUT= columns of the stored path are
// the main path's; the main path's coefficients are checked against lm in
// run_ssm_estimates_test.cpp (RegressionTablesMatchIndependentFits).
TEST_F(RunSsmStoredRegressionBlocksTest, AFixedStateBlockGivesTheMainPathsEstimates) {
  std::ifstream in(kExamples + "/programs/cars_ssm_stored_fixed_state.tm");
  std::stringstream text;
  text << in.rdbuf();
  std::string body = text.str();
  body.erase(0, body.find("proc ssm"));
  for (size_t w = body.find("out=work."); w != std::string::npos; w = body.find("out=work.", w))
    body.replace(w, 9, "out=sp.");
  const RunResult result = runTidemark("run " + write("fixed.tm", libraries() + body));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const std::string& out = result.output;
  const size_t second = out.find("NOTE: PROC SSM step", out.find("NOTE: PROC SSM step") + 1);
  ASSERT_NE(second, std::string::npos) << out;
  const std::string stored = table(out, "Fixed State Estimates", 0);
  ASSERT_FALSE(stored.empty()) << out;
  EXPECT_LT(out.find("Fixed State Estimates"), second) << out;
  EXPECT_EQ(stored, table(out, "Fixed State Estimates", second)) << out;
  const double storedLogLik = statistic(out, "Diffuse Log Likelihood", 0);
  EXPECT_NEAR(storedLogLik, statistic(out, "Diffuse Log Likelihood", second),
              1e-8 * std::fabs(storedLogLik));
  const host::DataSet a = read(path("stored.csv")), b = read(path("main.csv"));
  ASSERT_EQ(a.rowCount, 50);
  ASSERT_EQ(b.rowCount, 50);
  expectColumnsEqual(a, b, 0, {"FP_dist", "SEFP_dist", "R_dist", "SM_dist", "SESM_dist"}, 1e-8);
}

// The cars regression fitted on the first 40 rows and kept in a store; the last 10 rows scored
// from it. Their one-step forecasts and standard errors are those of the main path's filter of
// all 50 rows, and those of recursive least squares: with the noise variance h given, the
// forecast of row t is x_t'b_{t-1} (b_{t-1} the least-squares fit to the rows before it) with
// variance h (1 + x_t'(X'X)^-1 x_t).
TEST_F(RunSsmStoredRegressionBlocksTest, ScoringAStoredRegressionContinuesTheWholeDataFilter) {
  std::ifstream in(kExamples + "/data/cars.csv");
  std::string line, head, fit, score;
  std::getline(in, head);
  std::vector<double> speed, dist;
  for (int row = 0; std::getline(in, line); ++row) {
    (row < 40 ? fit : score) += line + "\n";
    std::istringstream cells(line);
    std::string obs, s, d;
    std::getline(cells, obs, ',');
    std::getline(cells, s, ',');
    std::getline(cells, d, ',');
    speed.push_back(std::stod(s));
    dist.push_back(std::stod(d));
  }
  ASSERT_EQ(speed.size(), 50u);
  write("fit.csv", head + "\n" + fit);
  write("score.csv", head + "\n" + score);
  const std::string model =
      " id obs; intercept = 1; irregular wn variance=236.5; model dist = intercept speed wn;";
  const RunResult result = runTidemark(
      "run " + write("score.tm", libraries() + "proc ssm data=sp.fit vxcmp$ outstore$=work.x;" +
                                     model + " run;\nproc ssm data=sp.score vxcmp$ instore$=work.x;" +
                                     model + " output out=sp.scored; run;\nproc ssm data=ex.cars;" +
                                     model + " output out=sp.whole; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 10);
  ASSERT_EQ(whole.rowCount, 50);
  expectColumnsEqual(scored, whole, 40, {"FP_dist", "SEFP_dist", "R_dist"}, 1e-10);

  const host::DataColumn* forecast = scored.find("FP_dist");
  const host::DataColumn* stdErr = scored.find("SEFP_dist");
  ASSERT_NE(forecast, nullptr);
  ASSERT_NE(stdErr, nullptr);
  const double h = 236.5;
  for (int t = 40; t < 50; ++t) {
    double n = 0, sx = 0, sxx = 0, sy = 0, sxy = 0;
    for (int k = 0; k < t; ++k) {
      n += 1;
      sx += speed[k];
      sxx += speed[k] * speed[k];
      sy += dist[k];
      sxy += speed[k] * dist[k];
    }
    const double det = n * sxx - sx * sx;
    const double slope = (n * sxy - sx * sy) / det, intercept = (sy - slope * sx) / n;
    const double x = speed[t];
    const double leverage = (sxx - 2 * x * sx + x * x * n) / det;
    EXPECT_NEAR(forecast->values[t - 40], intercept + slope * x, 1e-9) << t + 1;
    EXPECT_NEAR(stdErr->values[t - 40], std::sqrt(h * (1 + leverage)), 1e-9) << t + 1;
  }
}

// A COMP whose coefficients depend on a PARMS parameter cannot multiply a block in regression
// form: its elements' regression columns would move with the parameter. Both paths used to fail
// when the first observation was evaluated: the main path without a word and with exit code 0,
// after printing the model summary as if the step had run; the stored path with a bare stage
// status. Each now refuses the model before the run, saying what to change; the same model
// with coefficients free of the parameter, and the same model without REGFORM, still run.
TEST_F(RunSsmStoredRegressionBlocksTest, ARegressionFormBlockTimesParameterCoefficientsIsRefused) {
  const auto program = [&](const std::string& options, const std::string& coefficient,
                           const std::string& form) {
    return libraries() + "proc ssm data=ex.cars" + options +
           ";\n   id obs;\n   parms a=7;\n   cc = " + coefficient +
           ";\n   intercept = 1;\n   state b(2) t(i) a1(2)" + form +
           ";\n   comp reg = (intercept cc) * b;\n   w = exp(a);\n"
           "   irregular wn variance=w;\n   model dist = reg wn;\nrun;\n";
  };
  for (const std::string options : {" vxcmp$", ""}) {
    SCOPED_TRACE(options.empty() ? "main path" : "stored path");
    const RunResult refused =
        runTidemark("run " + write("refused.tm", program(options, "speed * sqrt(a - 5.5)",
                                                         " regform")));
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find("ERROR: The COMPONENT reg multiplies the block b, which is in "
                                  "regression form (REGFORM), by coefficients that depend on "
                                  "the parameters; drop REGFORM"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(refused.output.find("Model Summary"), std::string::npos) << refused.output;

    const RunResult free =
        runTidemark("run " + write("free.tm", program(options, "speed", " regform")));
    EXPECT_EQ(free.exitCode, 0) << free.output;
    EXPECT_NE(free.output.find("Fixed State Estimates"), std::string::npos) << free.output;

    // Without REGFORM the block's elements are states, which the coefficients can load (here
    // with a coefficient that stays defined over the whole search).
    const RunResult states =
        runTidemark("run " + write("states.tm", program(options, "speed * exp(a - 7)", "")));
    EXPECT_EQ(states.exitCode, 0) << states.output;
    EXPECT_EQ(states.output.find("ERROR"), std::string::npos) << states.output;
  }
}

// A likelihood whose supremum lies on the edge of the region where the program can compute it:
// cc = speed sqrt(a - 5.5) is a rescaled speed for every a above 5.5 (its coefficient absorbs
// the scale), so a only sets the noise variance e^a, whose diffuse maximum likelihood value is
// the regression's RSS / (n - 2) = 11353.52 / 48 = 236.53 (R: deviance(lm(dist ~ speed, cars))
// / 48), below e^5.5 = 244.69: the likelihood falls for every a above 5.5, and below it cannot
// be computed. The search stops next to 5.5 without converging. Both paths used to difference
// the second derivatives there across the edge and then report the last differenced point (a
// below 5.5) as the estimates: the main path ended with an error at a point it had not stopped
// at, the stored path with the host's bare "produced nothing" line. The estimates are now
// where the search stopped, with the warning that it did not converge and no standard error.
TEST_F(RunSsmStoredRegressionBlocksTest, ASearchStoppedAtTheEdgeOfTheComputableRegionKeepsItsPoint) {
  for (const std::string options : {" vxcmp$", ""}) {
    SCOPED_TRACE(options.empty() ? "main path" : "stored path");
    const std::string program =
        libraries() + "proc ssm data=ex.cars" + options +
        ";\n   id obs;\n   parms a=7;\n   cc = speed * sqrt(a - 5.5);\n   intercept = 1;\n"
        "   state b(2) t(i) a1(2);\n   comp reg = (intercept cc) * b;\n   w = exp(a);\n"
        "   irregular wn variance=w;\n   model dist = reg wn;\nrun;\n";
    const RunResult result = runTidemark("run " + write("edge.tm", program));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("WARNING: The optimization did not converge"), std::string::npos)
        << result.output;
    const size_t title = result.output.find("Named Parameter Estimates");
    const size_t row = result.output.find("\na ", title);
    ASSERT_NE(title, std::string::npos) << result.output;
    ASSERT_NE(row, std::string::npos) << result.output;
    std::istringstream fields(result.output.substr(row + 3));
    double a = NAN;
    std::string standardError;
    fields >> a >> standardError;
    EXPECT_GT(a, 5.5);
    EXPECT_LT(a, 5.5 + 1e-3);
    EXPECT_EQ(standardError, ".");
  }
}

// A value the program leaves missing at a trial point of the search (the square root of a - 5.5
// below 5.5) is named on both paths, once per step and as a warning, since the search goes on
// from the points it could evaluate: which value, of which item, at which observation. Where the
// value is defined it is the same for every a (the unit transition 1 + 0 sqrt(a - 5.5), the
// covariance 0 sqrt(a - 5.5), and so on), so a only sets the noise variance e^a, whose maximum
// likelihood value lies below e^5.5 and the search ends at the edge. A transition, disturbance
// or initial covariance that depends on a parameter and not on the observations was left out
// of the stored path's search: it went on without the note.
TEST_F(RunSsmStoredRegressionBlocksTest, BothPathsNameAValueMissingAtATrialPoint) {
  const std::string regression =
      "   state b(2) t(i) a1(2);\n   comp reg = (intercept cc) * b;\n"
      "   irregular wn variance=w;\n   model dist = reg wn;\n";
  const std::string withTrend =
      "   state b(1) t(i) a1(1);\n   comp reg = (cc) * b;\n   irregular wn variance=w;\n";
  const struct {
    const char* statements;
    std::string model;
    const char* note;
  } cases[] = {
      {"cc = speed * sqrt(a - 5.5); w = exp(a);", regression,
       "WARNING: The value of cc in reg is missing at observation 1:"},
      {"cc = speed; w = exp(a) * sqrt(a - 5.5);", regression,
       "WARNING: The value of w in wn is missing at observation 1:"},
      {"cc = speed; w = exp(a); p = 1 + 0 * sqrt(a - 5.5);",
       "   state b(2) t(d)=(p p) a1(2);\n   comp reg = (intercept cc) * b;\n"
       "   irregular wn variance=w;\n   model dist = reg wn;\n",
       "WARNING: The value of p in b is missing at observation 1:"},
      {"cc = speed; w = exp(a); q = 0 * sqrt(a - 5.5);",
       "   state b(2) t(i) cov(d)=(q q) a1(2);\n   comp reg = (intercept cc) * b;\n"
       "   irregular wn variance=w;\n   model dist = reg wn;\n",
       "WARNING: The value of q in b is missing at observation 1:"},
      {"cc = speed; w = exp(a); q = 1e7 + 0 * sqrt(a - 5.5);",
       "   state b(2) t(i) cov1(d)=(q q);\n   comp reg = (intercept cc) * b;\n"
       "   irregular wn variance=w;\n   model dist = reg wn;\n",
       "WARNING: The value of q in b is missing at observation 1:"},
      {"cc = speed; w = exp(a); v = 0 * sqrt(a - 5.5);",
       withTrend + "   trend lv(rw) variance=v;\n   model dist = reg lv wn;\n",
       "WARNING: The value of v in lv is missing at observation 1:"},
      {"cc = speed; w = exp(a); v = 0 * sqrt(a - 5.5);",
       withTrend + "   trend lv(ll) variance=0 slopevar=v;\n   model dist = reg lv wn;\n",
       "WARNING: The value of v in lv is missing at observation 1:"},
  };
  for (const auto& c : cases) {
    for (const std::string options : {" vxcmp$", ""}) {
      SCOPED_TRACE(std::string(c.statements) + "\n" + c.model +
                   (options.empty() ? " main path" : " stored path"));
      const std::string program = libraries() + "proc ssm data=ex.cars" + options +
                                  ";\n   id obs;\n   parms a=7;\n   " + c.statements +
                                  "\n   intercept = 1;\n" + c.model + "run;\n";
      const RunResult result = runTidemark("run " + write("trial.tm", program));
      EXPECT_EQ(result.exitCode, 0) << result.output;
      const size_t at = result.output.find(c.note);
      EXPECT_NE(at, std::string::npos) << result.output;
      EXPECT_EQ(result.output.find(c.note, at + 1), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    }
  }
}

// A COMP coefficient that the data leave missing (no speed above 23 is given) and no parameter
// moves makes its rows' responses missing on both paths, at given values and during a search:
// the fit uses the other 45 rows. At the variance 236.5 the diffuse likelihood is the closed form
// of the regression on those rows:
//   d = cars[cars.speed <= 23]; X = [1, speed]; rss = OLS residual sum of squares
//   -0.5 * ((n - 2) * log(2 pi) + (n - 2) * log(236.5) + log det(X'X) + rss / 236.5)
//   = -179.9054031658 (numpy), with rss / 236.5 = 35.0948652321.
TEST_F(RunSsmStoredRegressionBlocksTest, ACoefficientMissingInTheDataMakesItsRowsMissingOnBothPaths) {
  const struct {
    const char* variance;
    double diffuseLogLikelihood;  // NAN: estimated, compared between the paths only
  } cases[] = {{"w = 236.5;", -179.9054031658}, {"parms a=5; w = exp(a);", NAN}};
  for (const auto& c : cases) {
    double mainPath = NAN;
    for (const std::string options : {"", " vxcmp$"}) {
      SCOPED_TRACE(std::string(c.variance) + (options.empty() ? " main path" : " stored path"));
      const std::string program =
          libraries() + "proc ssm data=ex.cars" + options + ";\n   id obs;\n   " + c.variance +
          "\n   cc = speed;\n   if speed > 23 then cc = .;\n   intercept = 1;\n"
          "   state b(2) t(i) a1(2);\n   comp reg = (intercept cc) * b;\n"
          "   irregular wn variance=w;\n   model dist = reg wn;\nrun;\n";
      const RunResult result = runTidemark("run " + write("data_missing.tm", program));
      EXPECT_EQ(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
      EXPECT_EQ(statistic(result.output, "Non-Missing Response Values Used", 0), 45)
          << result.output;
      const double diffuse = statistic(result.output, "Diffuse Log Likelihood", 0);
      if (!std::isnan(c.diffuseLogLikelihood)) {
        EXPECT_NEAR(diffuse, c.diffuseLogLikelihood, 1e-6) << result.output;
      }
      if (options.empty()) {
        mainPath = diffuse;
      } else {
        EXPECT_NEAR(diffuse, mainPath, 1e-6 * std::fabs(mainPath)) << result.output;
      }
    }
  }
}

}  // namespace
