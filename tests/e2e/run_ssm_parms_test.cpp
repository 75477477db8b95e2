// PARMS parameters that reach the observation side only: through an IRREG variance computed
// from them, and as a COMP coefficient. Their gradient comes from the program's derivatives
// (observation-variance derivatives and derivative loading rows); the optimizer reaches the
// maximum likelihood estimates only when those are right. References: statsmodels on the same
// models (tests/e2e/run_ssm_parms_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/run_command.h"

namespace {

class RunSsmParmsTest : public FitCommandTest {};

double number(const std::string& text) { return text.empty() ? NAN : std::stod(text); }

TEST_F(RunSsmParmsTest, ObservationSideParametersReachTheMaximumLikelihood) {
  struct Expected {
    const char* table;
    const char* row;
    double value;
  };
  struct Case {
    const char* statements;
    Expected first, second;
  } const cases[] = {
      // The Nile local level with the irregular variance exp(2 theta): statsmodels gives the
      // irregular variance 15098.52 (theta = log(15098.52) / 2) and the level variance 1469.17.
      {"parms theta / lower=0 upper=10; v = exp(2 * theta); trend level(rw);"
       " irregular wn variance=v; model flow = level wn;",
       {"Named Parameter Estimates", "theta", 4.811176116685466},
       {"Model Parameter Estimates", "level", 1469.17436284}},
      // flow = b mu + e with mu a unit-variance random walk: b 31.1107827, irregular 15957.14
      // (the diffuse term log b^2 keeps b^2 away from the local level's 1469).
      {"parms b / lower=0 upper=100; state s(1) t(g)=(1) cov(d)=(1) a1(1);"
       " comp c = (b) * s[1]; irregular wn; model flow = c wn;",
       {"Named Parameter Estimates", "b", 31.1107827},
       {"Model Parameter Estimates", "wn", 15957.14384823}},
  };
  for (const Case& c : cases) {
    const std::string file =
        write("p.tm", "libname ex '" + kExamples +
                          "/data';\nproc ssm data=ex.nile; id date interval=year; " +
                          c.statements + " run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << c.statements << "\n" << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
        << c.statements << "\n"
        << result.output;
    for (const Expected& e : {c.first, c.second}) {
      const double value = number(listedCell(result.output, e.table, e.row, "Estimate"));
      EXPECT_NEAR(value, e.value, 2e-5 * std::abs(e.value)) << e.row << "\n" << result.output;
    }
  }
}

}  // namespace

namespace {

// A character variable of the data set in the program: the Nile flow's irregular variance is
// three times larger before 1899 (era 'OPEN') than after (era 'DAM'). The same model written
// with a numeric indicator gives the same estimates and likelihood; both are the maximum
// likelihood of statsmodels (exact diffuse, Nelder-Mead to 1e-12 on the log variances):
//   d = pd.read_csv('examples/data/nile.csv'); y = d.flow.to_numpy(float)
//   w = np.where(pd.to_datetime(d.date).dt.year < 1899, 3.0, 1.0)
//   class M(sm.tsa.statespace.MLEModel): local level, initialization='diffuse',
//       obs_cov[0, 0, t] = w[t] * s2, state_cov = level variance
//   minimize(lambda u: -M(y).loglike(np.exp(u)), ...)
//   -> s2 11905.58413599, level variance 1228.88848855, llf -635.5278019269
// (statsmodels' llf counts log 2 pi for every observation, the diffuse one too: it is the
// listing's diffuse log likelihood less 0.5 log 2 pi, -634.6088633937.)
TEST_F(RunSsmParmsTest, ACharacterVariableGivesTheEstimatesOfANumericIndicator) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string csv = "date,flow,era,early\n";
  std::string line;
  std::getline(nile, line);  // the header
  while (std::getline(nile, line)) {
    if (line.empty()) continue;
    const bool early = std::stoi(line.substr(0, 4)) < 1899;
    csv += line + (early ? ",OPEN,1\n" : ",DAM,0\n");
  }
  write("eras.csv", csv);
  const char* conditions[] = {"if era = 'OPEN' then w = 3; else w = 1;",
                              "if early = 1 then w = 3; else w = 1;"};
  std::vector<double> estimates[2];
  for (int k = 0; k < 2; ++k) {
    const std::string file =
        write("p.tm", "libname t '" + folder_.string() +
                          "';\nproc ssm data=t.eras; id date interval=year; parms s2 / lower=0; " +
                          conditions[k] +
                          " v = w * s2; trend level(rw); irregular wn variance=v;"
                          " model flow = level wn; run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << conditions[k] << "\n" << result.output;
    ASSERT_NE(result.output.find("The optimization converged"), std::string::npos)
        << conditions[k] << "\n"
        << result.output;
    estimates[k] = {
        number(listedCell(result.output, "Named Parameter Estimates", "s2", "Estimate")),
        number(listedCell(result.output, "Model Parameter Estimates", "level", "Estimate")),
        cellValue(listedRow(result.output, "Likelihood Based Fit Statistics", "Diffuse"), 3)};
    EXPECT_NEAR(estimates[k][0], 11905.58413599, 1e-4 * 11905.58) << result.output;
    // The level variance is poorly determined (its standard error is about its size).
    EXPECT_NEAR(estimates[k][1], 1228.88848855, 2e-3 * 1228.89) << result.output;
    EXPECT_NEAR(estimates[k][2], -634.6088633937, 1e-6) << result.output;
  }
  EXPECT_EQ(estimates[0], estimates[1]);
}

}  // namespace
