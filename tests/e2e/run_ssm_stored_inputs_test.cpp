// PROC SSM's two run paths on what the program statements compute from the data rows and on how
// a search that stops early is told: a regressor made from the ID variable (the Nile dam step)
// is estimated on the stored-model path (VXCMP$) as on the main path, against statsmodels
// (run_ssm_stored_inputs_reference.py); the gap _ID_DELTA_ holds on both paths; and both
// paths warn when the estimates did not converge.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredInputsTest : public FitCommandTest {
 protected:
  // The program on the main path, then on the stored path: the output of each step.
  std::vector<std::string> runBoth(const std::string& statements, const std::string& options = "") {
    const std::string head = "libname ex '" + kExamples + "/data';\n";
    const RunResult result = runTidemark(
        "run " + write("both.tm", head + "proc ssm data=ex.nile" + options + ";\n" + statements +
                                      "run;\nproc ssm data=ex.nile vxcmp$" + options + ";\n" +
                                      statements + "run;\n"));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    const size_t second = out.find("NOTE: PROC SSM step", out.find("NOTE: PROC SSM step") + 1);
    EXPECT_NE(second, std::string::npos) << out;
    if (second == std::string::npos) return {out, ""};
    return {out.substr(0, second), out.substr(second)};
  }

  // The numbers of the first listing line that starts with `label` (words that are not
  // numbers, such as ".", are left out).
  static std::vector<double> numbersAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find("\n" + label);
    std::vector<double> values;
    if (at == std::string::npos) return values;
    const size_t from = at + 1 + label.size();
    std::istringstream line(text.substr(from, text.find('\n', from) - from));
    for (std::string word; line >> word;) {
      try {
        values.push_back(std::stod(word));
      } catch (const std::exception&) {
      }
    }
    return values;
  }

  // One step on the data set out.<member> of the test folder (the path's option after the
  // data set: "" or " vxcmp$") with the given statements.
  RunResult runOn(const std::string& member, const std::string& option,
                  const std::string& statements) {
    return runTidemark("run " +
                       write(member + ".tm", "libname out '" + path("") + "';\nproc ssm data=out." +
                                                 member + option + ";\n" + statements + "run;\n"));
  }
};

// The dam step 1{year >= 1899} as a regressor the program computes from the ID variable, in
// two spellings. statsmodels (exact diffuse start, the coefficient a diffuse state): the
// coefficient -247.777778 with standard error 28.435205, the irregular variance 16300.587 and
// the level variance at its bound 0. A stored path that lost the ID value computed the step
// as 0 and fitted the model without it (coefficient -0, level variance 1469).
TEST_F(RunSsmStoredInputsTest, ARegressorComputedFromTheIdIsEstimatedOnBothPaths) {
  for (const char* step :
       {"dam = (date >= '01jan1899'd);", "dam = 0; if date > '31dec1898'd then dam = 1;"}) {
    const std::vector<std::string> paths =
        runBoth(std::string("id date interval=year;\n") + step +
                "\ntrend level(rw);\nirregular wn;\nmodel flow = dam level wn;\n");
    for (size_t k = 0; k < paths.size(); ++k) {
      SCOPED_TRACE(std::string(step) + (k == 0 ? " main path" : " stored path"));
      const std::vector<double> dam = numbersAfter(paths[k], "flow               dam");
      ASSERT_GE(dam.size(), 2u) << paths[k];
      EXPECT_NEAR(dam[0], -247.777778, 1e-4);
      EXPECT_NEAR(dam[1], 28.435205, 1e-4);
      const std::vector<double> irregular = numbersAfter(paths[k], "wn         Irregular");
      ASSERT_GE(irregular.size(), 1u) << paths[k];
      EXPECT_NEAR(irregular[0], 16300.587, 0.05);
      const std::vector<double> level = numbersAfter(paths[k], "level      random walk trend");
      ASSERT_GE(level.size(), 1u) << paths[k];
      EXPECT_LT(level[0], 1e-3);
    }
  }
}

// A search that stops without converging leaves estimates that are not a maximum: both paths
// still show them, and both warn with the status of the Convergence Status table; a search
// that converges is not warned about. The damped level without a diffuse start on the Nile
// flows, stopped after three iterations and left to converge.
TEST_F(RunSsmStoredInputsTest, BothPathsWarnWhenTheSearchDidNotConverge) {
  struct Case {
    const char* options;
    bool converges;
  };
  for (const Case& c : {Case{" maxiter=3", false}, Case{"", true}}) {
    const std::vector<std::string> paths = runBoth(
        "id date interval=year;\ntrend level(decay) nodiffuse;\nirregular wn;\n"
        "model flow = level wn;\n",
        c.options);
    for (size_t k = 0; k < paths.size(); ++k) {
      SCOPED_TRACE(std::string(c.options) + (k == 0 ? " main path" : " stored path"));
      const std::string& out = paths[k];
      const size_t table = out.find("Convergence Status");
      ASSERT_NE(table, std::string::npos) << out;
      const size_t row = out.find("\nThe optimization", table);
      ASSERT_NE(row, std::string::npos) << out;
      const std::string line = out.substr(row + 1, out.find('\n', row + 1) - row - 1);
      const std::string status = line.substr(line.find_last_of(' ') + 1);
      const std::string warning = "WARNING: The optimization did not converge";
      EXPECT_EQ(status == "0", c.converges) << out;
      EXPECT_EQ(out.find(warning) != std::string::npos, !c.converges) << out;
      if (!c.converges) {
        EXPECT_NE(out.find(warning + " (convergence status " + status + ")"), std::string::npos)
            << out;
      }
    }
  }
}

// With unequally spaced time points the program sees, on each row, the gap before the row's
// time point in _ID_DELTA_ (1 at the first), in the OUT= data set and in the likelihood, on
// both paths: a level moving with variance 100 * gap, observed with variance gap + 1
// (run_ssm_stored_inputs_reference.py: diffuse log likelihood -20.379851949665). The stored
// path, which put the time value there, showed 1 2 4 5 8 9 10 and -20.557979; the main path,
// which left _ID_DELTA_ at 0 while it evaluated the observation side, -20.315151.
TEST_F(RunSsmStoredInputsTest, TheProgramSeesTheGapBeforeEachTimePointOnBothPaths) {
  write("gaps.csv", "t,y\n1,3\n2,4\n4,3.5\n5,5\n8,4\n9,6\n10,5\n");
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result = runOn("gaps", option,
                                   "  id t; g = _id_delta_; q = 100 * _id_delta_; v = g + 1;\n"
                                   "  state s(1) t(g)=(1) cov(g)=(q) a1(1); comp c = s[1];\n"
                                   "  irregular wn variance=v;\n"
                                   "  model y = c wn;\n"
                                   "  output out=out.o pdv;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> logLik = numbersAfter(result.output, "Diffuse Log Likelihood");
    ASSERT_EQ(logLik.size(), 1u) << result.output;
    EXPECT_NEAR(logLik[0], -20.379851949665, 1e-7);
    const host::DataSet out = read(path("o.csv"));
    ASSERT_EQ(out.rowCount, 7);
    const host::DataColumn* g = out.find("g");
    const host::DataColumn* v = out.find("v");
    ASSERT_NE(g, nullptr);
    ASSERT_NE(v, nullptr);
    const double gaps[] = {1, 1, 2, 1, 3, 1, 1};
    for (size_t k = 0; k < 7; ++k) {
      EXPECT_EQ(g->values[k], gaps[k]) << k;
      EXPECT_EQ(v->values[k], gaps[k] + 1) << k;
    }
  }
}

// Equally spaced time points a whole number of ID intervals apart (quarters under
// INTERVAL=MONTH) are one step apart, as the warning about them says: _ID_DELTA_ is 1 on every
// row and the system is built over unit gaps on both paths (run_ssm_stored_inputs_reference.py:
// statsmodels' log likelihood -10.078212914513; the stored path, which took the 3 months as
// the gap, gave -10.902597).
TEST_F(RunSsmStoredInputsTest, EquallySpacedCoarseTimePointsAreOneStepApartOnBothPaths) {
  write("quarters.csv",
        "date,y\n2000-01-01,3\n2000-04-01,4\n2000-07-01,3.5\n2000-10-01,5\n2001-01-01,4\n"
        "2001-04-01,6\n2001-07-01,5\n2001-10-01,5.5\n");
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result = runOn("quarters", option,
                                   "  id date interval=month; g = _id_delta_;\n"
                                   "  q = 0.5 * _id_delta_;\n"
                                   "  state s(1) t(g)=(1) cov(g)=(q) a1(1); comp c = s[1];\n"
                                   "  irregular wn variance=0.25;\n"
                                   "  model y = c wn;\n"
                                   "  output out=out.q pdv;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> logLik = numbersAfter(result.output, "Diffuse Log Likelihood");
    ASSERT_EQ(logLik.size(), 1u) << result.output;
    EXPECT_NEAR(logLik[0], -10.078212914513, 1e-6);
    const host::DataSet out = read(path("q.csv"));
    const host::DataColumn* g = out.find("g");
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->values.size(), 8u);
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(g->values[k], 1.0) << k;
  }
}

// Speeds as the ID of the cars data are unequally spaced (4 4 7 7 8 9 10 ...): a random walk
// steps in whole intervals and is refused on both paths with the same sentence, while a general
// block with its own transition runs.
TEST_F(RunSsmStoredInputsTest, UnequallySpacedIdsRefuseARandomWalkTrendOnBothPaths) {
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const std::string head = "libname ex '" + kExamples + "/data';\nproc ssm data=ex.cars" + option +
                             ";\n  id speed;\n  irregular wn;\n";
    const RunResult refused = runTidemark(
        "run " + write("rw.tm", head + "  trend lv(rw);\n  model dist = lv wn;\nrun;\n"));
    EXPECT_NE(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("ERROR: The observations are not equally spaced, which the "
                                  "random walk trend needs"),
              std::string::npos)
        << refused.output;
    const RunResult general = runTidemark(
        "run " + write("general.tm", head +
                                         "  state s(1) t(g)=(1) cov(g) a1(1); comp c = s[1];\n"
                                         "  model dist = c wn;\nrun;\n"));
    EXPECT_EQ(general.exitCode, 0) << general.output;
  }
}

// An IRREG declared but left out of the model keeps the model from being simple on both paths,
// so the unit-variance check of the diffuse loading does not refuse a loading of 0.5 (the
// stored path, which counted only the used IRREGs, refused it at layout). The Nile flows
// observed without error as a random walk of variance 1469 started at 0.5 delta, delta diffuse:
// the first flow fixes delta, the differences are N(0, 1469), and the diffuse term adds
// -log 0.5, so log L = -0.5 sum (log(2 pi 1469) + d_t^2 / 1469) - log 0.5 = -1394.66838703085
// (numpy on examples/data/nile.csv).
TEST_F(RunSsmStoredInputsTest, AnUnusedIrregularKeepsTheModelOutOfTheUnitDiffuseCheckOnBothPaths) {
  const std::vector<std::string> paths =
      runBoth("  state s(1) t(g)=(1) cov(g)=(1469) a1(1)=(0.5); comp c = s[1];\n"
              "  irregular extra variance=100;\n"
              "  model flow = c;\n");
  for (const std::string& out : paths) {
    const std::vector<double> logLik = numbersAfter(out, "Diffuse Log Likelihood");
    ASSERT_EQ(logLik.size(), 1u) << out;
    EXPECT_NEAR(logLik[0], -1394.66838703085, 1e-5);
  }
}

// Several rows per time point (the cars data by speed) and a level whose variance the program
// scales by _ID_DELTA_: the system of each time point comes from the program run on the point's
// first row, on both paths (run_ssm_stored_inputs_reference.py: the maximum at lq = 4.410912,
// log L = -209.269255). The stored path, which ran it on row t + 1 rather than on time point
// t + 1's first row, gave lq = 4.477967 and -209.657125.
TEST_F(RunSsmStoredInputsTest, RowsSharingATimePointGiveTheirPointsSystemOnBothPaths) {
  for (const std::string option : {"", " vxcmp$ gradcheck$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result = runTidemark(
        "run " + write("cars.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.cars" +
                                      option +
                                      ";\n  id speed; parms lq; q = exp(lq) * _id_delta_;\n"
                                      "  state s(1) t(g)=(1) cov(g)=(q) a1(1); comp c = s[1];\n"
                                      "  irregular wn;\n  model dist = c wn;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> lq = numbersAfter(result.output, "lq ");
    ASSERT_FALSE(lq.empty()) << result.output;
    EXPECT_NEAR(lq[0], 4.410912, 2e-5);
    const std::vector<double> logLik = numbersAfter(result.output, "Diffuse Log Likelihood");
    ASSERT_EQ(logLik.size(), 1u) << result.output;
    EXPECT_NEAR(logLik[0], -209.269255, 1e-5);
  }
}

// Two rows per time point and a level whose W= pulse at t = 12 takes a step of 1e6: the rows
// of a time point share its transition, so the regression the level carries for the scale of
// the estimation is the step itself, on both paths (run_ssm_stored_inputs_reference.py: the
// maximum at level variance 4.98945 and irregular variance 0.089169). The stored path, which
// moved the carried regression on at every row, counted the pulse twice, left the step in the
// scale's residuals and stopped at two equal variances far from the maximum.
TEST_F(RunSsmStoredInputsTest, RowsSharingATimePointShareTheirStateRegressionStep) {
  std::ostringstream data;
  data.precision(17);
  data << "t,y\n";
  for (int t = 1; t <= 30; ++t)
    for (int k = 0; k < 2; ++k)
      data << t << ',' << 3 * std::sin(t) + 0.7 * std::cos(3 * t + k) + (t >= 12 ? 1e6 : 0.0)
           << '\n';
  write("steps.csv", data.str());
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result =
        runOn("steps", option,
              "  id t; pulse = (t = 12);\n"
              "  state lvl(1) t(i) cov(d) a1(1) w(g)=(pulse); comp level = lvl[1];\n"
              "  irregular wn;\n  model y = level wn;\n");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> level = numbersAfter(result.output, "lvl        Disturbance");
    ASSERT_GE(level.size(), 1u) << result.output;
    EXPECT_NEAR(level[0], 4.98945, 5e-4);
    const std::vector<double> irregular = numbersAfter(result.output, "wn         Irregular");
    ASSERT_GE(irregular.size(), 1u) << result.output;
    EXPECT_NEAR(irregular[0], 0.089169, 1e-5);
  }
}

// A regressor of a response that takes part in a DEPLAG enters its equation, the row of its first
// lag state, on both paths: at the given lag coefficients and variances the lake Huron step
// 1{date > 1920} has the GLS estimate -0.447021103 with standard error 0.535936687
// (run_ssm_stored_inputs_reference.py). The stored path left the column empty (estimate -0, no
// standard error).
TEST_F(RunSsmStoredInputsTest, ARegressorOfALaggedResponseIsEstimatedOnBothPaths) {
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result = runTidemark(
        "run " +
        write("lagged.tm",
              "libname ex '" + kExamples + "/data';\nproc ssm data=ex.lakehuron" + option +
                  ";\n  id date interval=year; step = (date > '01jan1920'd);\n"
                  "  trend lvl(rw) variance=0.05;\n"
                  "  deplag lg(centred) centred(lags=(1 2) val=(0.9 -0.2));\n"
                  "  irregular wn variance=0.4;\n  model centred = lvl lg step wn;\nrun;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> step = numbersAfter(result.output, "centred            step");
    ASSERT_GE(step.size(), 2u) << result.output;
    EXPECT_NEAR(step[0], -0.447021103, 1e-8);
    EXPECT_NEAR(step[1], 0.535936687, 1e-8);
  }
}

}  // namespace

// A response value whose coefficient is missing at its row is induced missing, not missing in
// the data: both paths count the response's own missing values (none here) apart from the two
// the coefficient makes missing, and take the statistics over the eight values used (numpy:
// min 3, max 12, mean 7.75, std (ddof=1) 3.1052950170405937). The stored path counted the
// induced values again as missing in the data.
TEST_F(RunSsmStoredInputsTest, ValuesACoefficientMakesMissingAreInducedNotMissingOnBothPaths) {
  write("gaps.csv",
        "t,y,x\n1,3,1\n2,5,2\n3,4,.\n4,8,4\n5,6,5\n6,9,.\n7,7,7\n8,11,8\n9,10,9\n10,12,10\n");
  const std::string statements =
      "  id t;\n  state b(1) t(i) a1(1);\n  comp reg = (x) * b;\n  irregular wn;\n"
      "  model y = reg wn;\n";
  for (const std::string option : {"", " vxcmp$"}) {
    SCOPED_TRACE("path option '" + option + "'");
    const RunResult result = runOn("gaps", option, statements);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<double> row = numbersAfter(result.output, "y   ");
    ASSERT_EQ(row.size(), 7u) << result.output;
    EXPECT_EQ(row[0], 10);  // observations
    EXPECT_EQ(row[1], 0);   // missing in the data
    EXPECT_EQ(row[2], 2);   // induced missing
    EXPECT_EQ(row[3], 3);
    EXPECT_EQ(row[4], 12);
    EXPECT_NEAR(row[5], 7.75, 1e-9);
    EXPECT_NEAR(row[6], 3.1052950170405937, 1e-8);
  }
}
