// PROC SSM's stored-model path (VXCMP$) on a STATE block with a state regression (W(G)=): the
// Nile level moved by a coefficient in the transition into 1899, against the main path on the
// same program and against generalised least squares.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredStateRegressionTest : public FitCommandTest {
 protected:
  // The numbers of the `from`-th listing line (0: the first) that starts with `label`.
  static std::vector<double> numbersAfter(const std::string& text, const std::string& label,
                                          int from) {
    size_t at = text.find(label);
    for (int k = 0; k < from && at != std::string::npos; ++k) at = text.find(label, at + 1);
    std::vector<double> values;
    if (at == std::string::npos) return values;
    std::istringstream line(
        text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
    for (std::string word; line >> word;) {
      try {
        values.push_back(std::stod(word));
      } catch (const std::exception&) {
      }
    }
    return values;
  }

  // The program twice, on the stored path (OUT=sp.stored) and on the main path (OUT=sp.main).
  RunResult runBoth(const std::string& options, const std::string& model) {
    const std::string head =
        "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
    return runTidemark("run " +
                       write("wg.tm", head + "proc ssm data=ex.nile vxcmp$" + options + ";" +
                                          model + " output out=sp.stored press; run;\n" +
                                          "proc ssm data=ex.nile;" + model +
                                          " output out=sp.main press; run;\n"));
  }

  void expectSameOutColumns() {
    const host::DataSet stored = read(path("stored.csv")), main = read(path("main.csv"));
    ASSERT_EQ(stored.rowCount, 100);
    ASSERT_EQ(main.rowCount, 100);
    for (const char* name : {"FP_flow", "SEFP_flow", "R_flow", "AO_flow", "SEAO_flow", "SM_wn",
                             "SESM_wn", "SM_level", "SESM_level"}) {
      const host::DataColumn* a = stored.find(name);
      const host::DataColumn* b = main.find(name);
      ASSERT_NE(a, nullptr) << name;
      ASSERT_NE(b, nullptr) << name;
      for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(std::isnan(a->values[i]), std::isnan(b->values[i])) << name << " " << 1871 + i;
        if (std::isnan(b->values[i])) continue;
        EXPECT_NEAR(a->values[i], b->values[i], 1e-8 * std::max(1.0, std::fabs(b->values[i])))
            << name << " " << 1871 + i;
      }
    }
  }
};

const std::string kStep =
    " id date interval=year; pulse = (date = '01jan1899'd); comp level = lvl[1] / print=smooth;"
    " model flow = level wn;";

// Variances given. tests/e2e/run_ssm_regression_reference.py: GLS of the flow on the diffuse
// initial level and the step from 1899 on, with the random walk and the noise in the data's
// covariance V, gives the step -315.737268257723 (standard error 97.639214195725); the diffuse
// log likelihood of that model, -0.5 [(n - 2) log 2 pi + log|V| + log|X' V^-1 X| + e' V^-1 e]
// with e the GLS residuals, is -621.8169551170932 (the same script's V and X = [1, shift]).
TEST_F(RunSsmStoredStateRegressionTest, TheStepMovesTheStoredFilterAsItMovesTheMainOne) {
  const RunResult result =
      runBoth("", kStep +
                      " irregular wn variance=15099;"
                      " state lvl(1) t(i) cov(d)=(1469.1) a1(1) w(g)=(pulse);");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "stored" : "main");
    const std::vector<double> logLik = numbersAfter(out, "Diffuse Log Likelihood", run);
    ASSERT_EQ(logLik.size(), 1u) << out;
    EXPECT_NEAR(logLik[0], -621.8169551170932, 1e-9 * 621.8169551170932);
    const std::vector<double> step = numbersAfter(out, "lvl                1", run);
    ASSERT_GE(step.size(), 2u) << out;
    EXPECT_NEAR(step[0], -315.737268257723, 1e-8 * 315.737268257723);
    EXPECT_NEAR(step[1], 97.639214195725, 1e-8 * 97.639214195725);
  }
  expectSameOutColumns();
}

// The irregular variance and the step estimated on both paths, with both gradients of the
// stored path: the same estimates, likelihood and filtered and smoothed columns. (The level's
// variance goes to its bound; the flow moves only at the step.)
TEST_F(RunSsmStoredStateRegressionTest, TheStoredPathEstimatesTheStepAsTheMainPathDoes) {
  for (const std::string gradient : {"", " noadjoint$"}) {
    SCOPED_TRACE(gradient);
    const RunResult result =
        runBoth(gradient, kStep + " irregular wn; state lvl(1) t(i) cov(d) a1(1) w(g)=(pulse);");
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    for (const char* label : {"Diffuse Log Likelihood", "lvl                1",
                              "wn         Irregular               Variance"}) {
      const std::vector<double> stored = numbersAfter(out, label, 0);
      const std::vector<double> main = numbersAfter(out, label, 1);
      ASSERT_FALSE(main.empty()) << label << "\n" << out;
      ASSERT_EQ(stored.size(), main.size()) << label << "\n" << out;
      EXPECT_NEAR(stored[0], main[0], 1e-8 * std::fabs(main[0])) << label;
    }
    expectSameOutColumns();
  }
}

}  // namespace

namespace {

// A state input (SINPUT=) of -300 in the transition into 1899 on both paths. The flow plus 300
// from 1899 on is then a plain local level; a scalar Kalman filter of it with the exact diffuse
// start (a_2 = y_1, P_2 = q + h) gives the diffuse log likelihood -627.3301619803748:
//   z = flow + 300 * (year >= 1899); a, P = z[0], q + h; for t >= 1: F = P + h, v = z[t] - a,
//   ll += -0.5 (log 2 pi + log F + v^2 / F), K = P / F, a += K v, P = P (1 - K) + q.
TEST_F(RunSsmStoredStateRegressionTest, AStateInputMovesTheStoredFilterAsItMovesTheMainOne) {
  const std::string step =
      " id date interval=year; pulse = -300 * (date = '01jan1899'd);"
      " comp level = lvl[1] / print=smooth; model flow = level wn; irregular wn variance=15099;"
      " state lvl(1) t(i) cov(d)=(1469.1) a1(1) sinput=(pulse);";
  const RunResult result = runBoth("", step);
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "stored" : "main");
    const std::vector<double> logLik = numbersAfter(out, "Diffuse Log Likelihood", run);
    ASSERT_EQ(logLik.size(), 1u) << out;
    EXPECT_NEAR(logLik[0], -627.3301619803748, 1e-9 * 627.33);
  }
  expectSameOutColumns();
}

}  // namespace

namespace {

// The W(G)= column and the state input read from the data set itself, with no programming
// statement that uses them, on both paths: the models of the two tests above (their GLS and
// scalar filter references). Before, the stored path ran the program once per pass and kept
// the first row's values (0) for every transition: it gave both the likelihood of the plain
// local level, -632.5456, and the step a coefficient of -0 without a standard error.
TEST_F(RunSsmStoredStateRegressionTest, DataSetVariablesMoveTheStoredFilterAsTheMainOne) {
  std::ifstream in(kExamples + "/data/nile.csv");
  std::string line, csv = "date,flow,pulse,shift\n";
  std::getline(in, line);
  while (std::getline(in, line))
    csv += line + (line.rfind("1899", 0) == 0 ? ",1,-300\n" : ",0,0\n");
  write("nilep.csv", csv);
  struct Case {
    const char* state;
    double logLikelihood;
  } const cases[] = {{"sinput=(shift)", -627.3301619803748}, {"w(g)=(pulse)", -621.8169551170932}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const std::string model = std::string(
                                  " id date interval=year; comp level = lvl[1];"
                                  " model flow = level wn; irregular wn variance=15099;"
                                  " state lvl(1) t(i) cov(d)=(1469.1) a1(1) ") +
                              c.state + "; run;\n";
    const RunResult result = runTidemark(
        "run " + write("data.tm", "libname sp '" + path("") + "';\nproc ssm data=sp.nilep vxcmp$;" +
                                      model + "proc ssm data=sp.nilep;" + model));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    for (int run = 0; run < 2; ++run) {
      SCOPED_TRACE(run == 0 ? "stored" : "main");
      const std::vector<double> logLik = numbersAfter(out, "Diffuse Log Likelihood", run);
      ASSERT_EQ(logLik.size(), 1u) << out;
      EXPECT_NEAR(logLik[0], c.logLikelihood, 1e-9 * std::fabs(c.logLikelihood)) << out;
    }
    if (c.state[0] != 'w') continue;
    for (int run = 0; run < 2; ++run) {
      const std::vector<double> step = numbersAfter(out, "lvl                1", run);
      ASSERT_GE(step.size(), 2u) << out;
      EXPECT_NEAR(step[0], -315.737268257723, 1e-8 * 315.737268257723) << run;
      EXPECT_NEAR(step[1], 97.639214195725, 1e-8 * 97.639214195725) << run;
    }
  }
}

}  // namespace

namespace {

// A state input that the program leaves missing at the first observation: both paths name it
// and fail the step. The stored path once left it out of its search for missing model values
// and reported a missing likelihood (".") with a zero exit status and no message.
TEST_F(RunSsmStoredStateRegressionTest, BothPathsNameAStateInputMissingAtTheFirstObservation) {
  const std::string model =
      " id date interval=year; si = 10; if date < '01jan1873'd then si = .;"
      " state x(1) t(g)=(1) cov(d)=(1469) a1(1) sinput=(si); comp c = x[1];"
      " irregular wn variance=15099; model flow = c wn; run;\n";
  for (const std::string options : {" vxcmp$", ""}) {
    SCOPED_TRACE(options.empty() ? "main path" : "stored path");
    const RunResult result = runTidemark(
        "run " + write("input.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" +
                                       options + ";" + model));
    EXPECT_NE(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("ERROR: The value of si in x is missing at observation 1"),
              std::string::npos)
        << result.output;
  }
}

// A value the program leaves missing from 1901 on (observation 31) in a block's transition (also
// an entry a T_SPARSE$ pattern lists), its disturbance covariance, its W= column or its state
// input, or in a trend's variance or slope variance: both paths fail the step instead of
// reporting a likelihood, and name the value. Before, the stored path reported the likelihood
// -188.7114951 of whatever the filter made of the missing transition, and both paths a missing
// likelihood (".") with a zero exit status for the W= column and the state input; later the
// stored path failed them with "status -4" and no name, and went on doing so for a listed
// entry, since its search read the pattern's values (never missing) instead of the
// transition's.
TEST_F(RunSsmStoredStateRegressionTest, BothPathsNameAValueMissingAtALaterObservation) {
  const struct {
    const char* symbol;
    const char* component;  // the component x, as the response's term `term`
    const char* term;
  } cases[] = {{"phi", "state x(1) t(g)=(phi) cov(d)=(1469) a1(1); comp lv = x[1];", "lv"},
               {"q", "state x(1) t(g)=(1) cov(d)=(q) a1(1); comp lv = x[1];", "lv"},
               {"p", "state x(1) t(g)=(1) w(g)=(p) cov(d)=(1469) a1(1); comp lv = x[1];", "lv"},
               {"si", "state x(1) t(g)=(1) sinput=(si) cov(d)=(1469) a1(1); comp lv = x[1];", "lv"},
               {"phi",
                "b = 1; c = 0; d = 0.5; pa = 1; pb = 1; pc = 0; pd = 1; state x(2)"
                " t(g)=(phi b c d) t_sparse$(pa pb pc pd) cov(d)=(1469 100) a1(2); comp lv = x[1];",
                "lv"},
               {"v", "trend x(rw) variance=v;", "x"},
               {"vs", "trend x(ll) variance=1469 slopevar=vs;", "x"}};
  for (const auto& c : cases) {
    const std::string component = c.component;
    const std::string model = std::string(" id date interval=year; ") + c.symbol +
                              " = 1; if date > '01jan1900'd then " + c.symbol + " = .; " +
                              component + " irregular wn variance=15099; model flow = " + c.term +
                              " wn; run;\n";
    for (const std::string options : {" vxcmp$", ""}) {
      SCOPED_TRACE(component + (options.empty() ? " main path" : " stored path"));
      const RunResult result = runTidemark(
          "run " + write("later.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" +
                                         options + ";" + model));
      EXPECT_NE(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("Diffuse Log Likelihood"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find(std::string("ERROR: The value of ") + c.symbol +
                                   " in x is missing at observation 31"),
                std::string::npos)
          << result.output;
    }
  }
}

// At given values (no parameters, or those of INPARM$=) a value missing at a later observation
// ends the group with the note that names it and nothing more, on the stored path as on the
// main path: the same error lines on both. Before, the stored path added "The filter
// evaluation failed (status -4)" (a variance without parameters) or "The programmed elements
// at time 0 failed (status 1)" (one computed from a parameter) after the note.
TEST_F(RunSsmStoredStateRegressionTest, AtGivenValuesAMissingValueEndsTheGroupWithItsNoteAlone) {
  write("parms.csv", "Parameter,Type\n7.29,0\n");
  // The Nile flows with a column u, 1 but for 1901 (observation 31), where it is missing.
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string text, line;
  std::getline(nile, line);
  text = line + ",u\n";
  for (int row = 1; std::getline(nile, line); ++row) text += line + (row == 31 ? ",\n" : ",1\n");
  write("nile_u.csv", text);
  const struct {
    const char* options;
    const char* statements;
  } cases[] = {
      {"", "v = 1469; if date > '01jan1900'd then v = .; trend x(rw) variance=v;"},
      {" inparm$=sp.parms",
       "parms a; v = exp(a); if date > '01jan1900'd then v = .; trend x(rw) variance=v;"},
      {" inparm$=sp.parms", "parms a; v = exp(a) * u; trend x(rw) variance=v;"}};
  const auto errorLines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("ERROR:", 0) == 0) lines.push_back(line);
    return lines;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statements);
    std::vector<std::vector<std::string>> errors;
    for (const std::string path : {" vxcmp$", ""}) {
      const RunResult result = runTidemark(
          "run " + write("given.tm", "libname ex '" + kExamples + "/data';\nlibname sp '" +
                                         this->path("") + "';\nproc ssm data=sp.nile_u" + path +
                                         c.options + "; id date interval=year; " + c.statements +
                                         " irregular wn variance=15099; model flow = x wn; run;\n"));
      EXPECT_NE(result.exitCode, 0) << result.output;
      errors.push_back(errorLines(result.output));
    }
    ASSERT_FALSE(errors[1].empty());
    EXPECT_EQ(errors[1].front(),
              "ERROR: The value of v in x is missing at observation 31: the likelihood cannot be "
              "evaluated at these parameter values.");
    EXPECT_EQ(errors[0], errors[1]);
  }
}

// Two values the program leaves missing: the note names the first in time, then the first in
// the order of the statements, on both paths; during the search of the optimizer it is a
// warning.
TEST_F(RunSsmStoredStateRegressionTest, BothPathsNameTheFirstMissingValue) {
  const struct {
    const char* statements;
    const char* note;
  } cases[] = {
      // The transition of the first block goes missing only from 1911 (observation 41).
      {"t1 = 0.9; if date >= '01jan1911'd then t1 = .; si = 0; if date >= '01jan1901'd then si = .;"
       " state b(1) t(g)=(t1) cov(d)=(1469.1) a1(1); state a(1) t(i) cov(d)=(100) a1(1)"
       " sinput=(si); comp cb = b[1]; comp ca = a[1]; irregular wn variance=15099;"
       " model flow = cb ca wn;",
       "ERROR: The value of si in a is missing at observation 31"},
      // Both from 1901: the block declared first, whatever the order of the MODEL statement.
      {"t1 = 0.9; si = 0; if date >= '01jan1901'd then do; t1 = .; si = .; end;"
       " state a(1) t(i) cov(d)=(100) a1(1) sinput=(si); state b(1) t(g)=(t1) cov(d)=(1469.1)"
       " a1(1); comp ca = a[1]; comp cb = b[1]; irregular wn variance=15099;"
       " model flow = cb ca wn;",
       "ERROR: The value of si in a is missing at observation 31"},
      {"parms v / lower=1; t1 = 0.9; if date >= '01jan1901'd then t1 = .;"
       " state lvl(1) t(g)=(t1) cov(g)=(v) a1(1); comp level = lvl[1]; irregular wn;"
       " model flow = level wn;",
       "WARNING: The value of t1 in lvl is missing at observation 31"}};
  for (const auto& c : cases) {
    for (const std::string options : {" vxcmp$", ""}) {
      SCOPED_TRACE(std::string(c.note) + (options.empty() ? " main path" : " stored path"));
      const RunResult result = runTidemark(
          "run " + write("first.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" +
                                         options + "; id date interval=year; " + c.statements +
                                         " run;\n"));
      EXPECT_NE(result.exitCode, 0) << result.output;
      const size_t note = result.output.find(c.note);
      ASSERT_NE(note, std::string::npos) << result.output;
      // Only the first is told.
      EXPECT_EQ(result.output.find("is missing at observation", note + std::strlen(c.note)),
                std::string::npos)
          << result.output;
    }
  }
}

// A transition or disturbance covariance that depends on a parameter, and not on the
// observations, left missing at the starting values: both paths name it and fail the group. The
// stored path's search looked at them only when they changed with the observations: it let the
// missing value into the filter and reported "converged after 0 iterations" with a likelihood of
// one response value (-0.918938533, -log(2 pi) / 2) and a zero exit status.
TEST_F(RunSsmStoredStateRegressionTest, BothPathsNameAValueMissingAtTheStartingValues) {
  const struct {
    const char* symbol;
    const char* component;
  } cases[] = {{"phi", "state x(1) t(g)=(phi) cov(d)=(1469) a1(1);"},
               {"q", "state x(1) t(g)=(1) cov(d)=(q) a1(1);"}};
  for (const auto& c : cases) {
    const std::string model = std::string(" id date interval=year; parms a=1; ") + c.symbol +
                              " = 1; if a < 2 then " + c.symbol + " = .; " + c.component +
                              " comp lv = x[1]; irregular wn variance=15099; model flow = lv wn;"
                              " run;\n";
    for (const std::string options : {" vxcmp$", ""}) {
      SCOPED_TRACE(std::string(c.component) + (options.empty() ? " main path" : " stored path"));
      const RunResult result = runTidemark(
          "run " + write("start.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" +
                                         options + ";" + model));
      EXPECT_NE(result.exitCode, 0) << result.output;
      EXPECT_EQ(result.output.find("Diffuse Log Likelihood"), std::string::npos) << result.output;
      EXPECT_NE(result.output.find(std::string("WARNING: The value of ") + c.symbol +
                                   " in x is missing at observation 1:"),
                std::string::npos)
          << result.output;
    }
  }
}

// An item that no MODEL statement uses takes no part in the model, on both paths: a value the
// program leaves missing in it is not searched. The stored path's search looked at every TREND
// that named a symbol, used or not, and failed the step over the unused trend's variance.
TEST_F(RunSsmStoredStateRegressionTest, BothPathsLeaveAnUnusedItemOutOfTheSearch) {
  const auto run = [&](const std::string& options, const std::string& unused) {
    return runTidemark(
        "run " + write("unused.tm", "libname ex '" + kExamples + "/data';\nproc ssm data=ex.nile" +
                                        options + "; id date interval=year; v = .; " + unused +
                                        " trend y(rw) variance=1469; irregular wn variance=15099;"
                                        " model flow = y wn; run;\n"));
  };
  for (const std::string options : {" vxcmp$", ""}) {
    SCOPED_TRACE(options.empty() ? "main path" : "stored path");
    const RunResult with = run(options, "trend x(rw) variance=v;");
    const RunResult without = run(options, "");
    EXPECT_EQ(with.exitCode, 0) << with.output;
    EXPECT_EQ(with.output.find("is missing at observation"), std::string::npos) << with.output;
    EXPECT_NE(with.output.find("WARNING: x is not used by any MODEL statement"), std::string::npos)
        << with.output;
    const std::vector<double> a = numbersAfter(with.output, "Diffuse Log Likelihood", 0);
    const std::vector<double> b = numbersAfter(without.output, "Diffuse Log Likelihood", 0);
    ASSERT_EQ(a.size(), 1u) << with.output;
    ASSERT_EQ(b.size(), 1u) << without.output;
    EXPECT_EQ(a[0], b[0]);
  }
}

}  // namespace
