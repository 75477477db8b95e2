// PARMS parameters that reach the observation side only: through an IRREG variance computed
// from them, and as a COMP coefficient. Their gradient comes from the program's derivatives
// (observation-variance derivatives and derivative loading rows); the optimizer reaches the
// maximum likelihood estimates only when those are right. References: statsmodels on the same
// models (tests/e2e/run_ssm_parms_reference.py).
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

namespace {

// A common factor of the log front and rear seat casualties (an autoregression with a unit
// disturbance variance, diffuse start) loaded through the PARMS parameters l1 and l2, with the
// rear seats' irregular variance exp(lv2) l2^2. The adjoint gradient (the default) serves the
// loadings and lv2 from its smoothing pass, NOADJOINT$ runs every row's derivative recursions;
// both reach statsmodels' maximum (tests/e2e/run_ssm_parms_reference.py):
//   l1 0.12010266, l2 0.10691789, phi 0.99974452, lv2 1.05013639, e1 0.00311283,
//   diffuse log likelihood 154.22015329.
// On the data times 1000 the loadings are 1000 times and e1 10^6 times larger, phi and lv2 are
// the same, and the diffuse log likelihood falls by 384 log 1000, the Jacobian of the 384 values
// (the factor keeps its unit variance, so log |S| does not move; statsmodels' log likelihood of
// the scaled data at the scaled maximum differs by the same).
TEST_F(RunSsmParmsTest, ALoadingFactorModelReachesTheMaximumAtBothScales) {
  const double expected[] = {0.12010266, 0.10691789, 0.99974452, 1.05013639, 0.00311283};
  const int powers[] = {1, 1, 0, 0, 2};
  const char* names[] = {"l1", "l2", "phi", "lv2", "e1"};
  for (const double scale : {1.0, 1000.0}) {
    std::ifstream in(kExamples + "/data/seatbelts.csv");
    std::string csv = "date,front,rear\n", line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::stringstream cells(line);
      std::vector<std::string> c;
      for (std::string cell; std::getline(cells, cell, ',');) c.push_back(cell);
      if (c.size() < 5) continue;
      std::ostringstream row;
      row.precision(17);
      row << c[0] << "," << std::stod(c[3]) * scale << "," << std::stod(c[4]) * scale << "\n";
      csv += row.str();
    }
    write("belts.csv", csv);
    for (const char* option : {"", " noadjoint$"}) {
      SCOPED_TRACE(std::string("scale ") + std::to_string(scale) + option);
      const std::string start = scale == 1.0 ? "0.1" : "100";
      const std::string file = write(
          "p.tm", "libname t '" + folder_.string() + "';\nproc ssm data=t.belts" + option +
                      "; id date interval=month; parms l1 " + start + " l2 " + start +
                      " phi 0.9 lv2 0; v2 = exp(lv2) * l2 * l2;"
                      " state f(1) t(g)=(phi) cov(d)=(1) a1(1);"
                      " comp c1 = (l1) * f[1]; comp c2 = (l2) * f[1];"
                      " irregular e1; irregular e2 variance=v2;"
                      " model front = c1 e1; model rear = c2 e2; run;\n");
      const RunResult result = runTidemark("run " + file);
      ASSERT_EQ(result.exitCode, 0) << result.output;
      EXPECT_NE(result.output.find("The optimization converged"), std::string::npos)
          << result.output;
      for (int j = 0; j < 5; ++j) {
        const double want = expected[j] * std::pow(scale, powers[j]);
        const std::string table = j < 4 ? "Named Parameter Estimates" : "Model Parameter Estimates";
        const double got = number(listedCell(result.output, table, names[j], "Estimate"));
        // Five digits: the reference's own optimizer stops at about that on lv2 and e1, whose
        // standard errors are a fifth and a half of their size.
        EXPECT_NEAR(got, want, 1e-5 * std::fabs(want)) << names[j] << "\n" << result.output;
      }
      const double likelihood =
          cellValue(listedRow(result.output, "Likelihood Based Fit Statistics", "Diffuse"), 3);
      EXPECT_NEAR(likelihood, 154.22015329193252 - 384 * std::log(scale), 1e-6) << result.output;
    }
  }
}

}  // namespace

namespace {

// flow = level + b s + e with s a unit-variance random walk, the irregular variance s2 a PARMS
// parameter that starts on its lower bound 0: the steps the search differences its gradient over
// put s2 at 0 and 1e-5, where the loading score (V z + C x) / H would carry most of the rounding
// of V (so b keeps its derivative recursions there). The search ends at the local level model
// (b = 0, s carries nothing), statsmodels' maximum (tests/e2e/run_ssm_parms_reference.py,
// 'llevel'): irregular 15098.52345, level 1469.17436, log likelihood -632.5456251030, with both
// gradients.
TEST_F(RunSsmParmsTest, ALoadingBesideAnIrregularVarianceStartingOnItsBound) {
  for (const char* option : {"", " noadjoint$"}) {
    SCOPED_TRACE(option);
    const std::string file =
        write("p.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" + option +
                          "; id date interval=year; parms b 30 s2 0 / lower=0 0;"
                          " state s(1) t(g)=(1) cov(d)=(1) a1(1); trend level(rw);"
                          " comp c = (b) * s[1]; irregular wn variance=s2;"
                          " model flow = level c wn; run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("The optimization converged"), std::string::npos) << result.output;
    EXPECT_NEAR(number(listedCell(result.output, "Named Parameter Estimates", "b", "Estimate")),
                0.0, 1e-6)
        << result.output;
    EXPECT_NEAR(number(listedCell(result.output, "Named Parameter Estimates", "s2", "Estimate")),
                15098.52345177, 1e-5 * 15098.5)
        << result.output;
    EXPECT_NEAR(number(listedCell(result.output, "Model Parameter Estimates", "level", "Estimate")),
                1469.17436284, 1e-4 * 1469.2)
        << result.output;
    EXPECT_NEAR(
        cellValue(listedRow(result.output, "Likelihood Based Fit Statistics", "Diffuse"), 3),
        -632.5456251030428, 1e-6)
        << result.output;
  }
}

// A trend's PERIOD= enters none of the trend forms, so a PARMS name used only there is no
// parameter of the model: the step warns, counts two parameters and fits the local level model,
// statsmodels' maximum (-632.5456251030, 'llevel' of tests/e2e/run_ssm_parms_reference.py), on
// both paths. Before, p was printed as an estimate without a standard error, counted in the
// information criteria (AIC 1271.091 for 1269.091), and the optimum moved in the seventh decimal.
TEST_F(RunSsmParmsTest, ANameUsedOnlyInATrendsPeriodIsNoParameter) {
  for (const char* option : {"", " vxcmp$"}) {
    SCOPED_TRACE(option);
    const std::string file =
        write("p.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" + option +
                          "; id date interval=year; parms p 5; trend level(rw) period=p;"
                          " irregular wn; model flow = level wn; run;\n");
    const RunResult result = runTidemark("run " + file);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("WARNING: p and the other names of the PARMS statements"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.output.find("Named Parameter Estimates"), std::string::npos) << result.output;
    EXPECT_EQ(
        cellValue(listedRow(result.output, "Likelihood Based Fit Statistics", "Estimated"), 2),
        2.0)
        << result.output;
    EXPECT_NEAR(
        cellValue(listedRow(result.output, "Likelihood Based Fit Statistics", "Diffuse"), 3),
        -632.5456251030428, 1e-6)
        << result.output;
  }
}

}  // namespace
