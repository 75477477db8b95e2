// PROC SSM on bad input through `tidemark run`, on the main path and on the stored-model path
// (VXCMP$): a BY group abandoned with an ERROR fails the run (exit status 1) while the step keeps
// its own end status; more parameters than the data identify are refused instead of "converged"
// at the starting values; a season longer than the data, a VARMA block or a state vector too
// large for the memory are refused with their message before anything of their size is made
// (under an address-space limit, so that a failing test cannot exhaust the machine); ID values
// a whole number of intervals apart (annual dates under INTERVAL=MONTH) are run with a warning;
// warnings of the programming statements that stop the set-up end with an ERROR, and the note
// on missing values the program made counts only its runs over the data; a constant response is
// refused when there are parameters to estimate and evaluated when every variance is fixed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmBadInputTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    std::ifstream in(kExamples + "/data/nile.csv");
    std::getline(in, header_);
    for (std::string line; std::getline(in, line);) rows_.push_back(line);
    writeRows("nile.csv", 0, rows_.size());
  }
  // Rows [first, first + count) of the Nile series as the data set `name`.
  void writeRows(const std::string& name, size_t first, size_t count) {
    std::string text = header_ + "\n";
    for (size_t i = first; i < first + count && i < rows_.size(); ++i) text += rows_[i] + "\n";
    write(name, text);
  }
  // The step on the main path, or on the stored-model path when `stored` is set.
  RunResult runStep(const std::string& options, const std::string& statements, bool stored,
                    const std::string& launcher = "") {
    const std::string program = "libname ex '" + folder_.string() + "';\nproc ssm " + options +
                                (stored ? " vxcmp$" : "") + ";\n" + statements + "\nrun;\n";
    return runTidemarkUnder(launcher, "run " + write("p.tm", program));
  }

  std::string header_;
  std::vector<std::string> rows_;
};

const char* pathName(bool stored) { return stored ? "stored-model path" : "main path"; }

// Each case abandons its only BY group (or every one) with an ERROR; the procedure itself ends
// the step normally. The run must say so with exit status 1.
TEST_F(RunSsmBadInputTest, AByGroupAbandonedWithAnErrorFailsTheRun) {
  std::string descending = header_ + "\n", missing = header_ + "\n", groups = "g," + header_ + "\n";
  for (size_t i = rows_.size(); i-- > 0;) descending += rows_[i] + "\n";
  for (const std::string& row : rows_) missing += row.substr(0, row.find(',')) + ",.\n";
  for (int g = 1; g <= 2; ++g)
    for (size_t i = 50; i-- > 0;) groups += std::to_string(g) + "," + rows_[i] + "\n";
  write("descending.csv", descending);
  write("missing.csv", missing);
  write("groups.csv", groups);
  write("badparm.csv", "Parameter,Type\n1,1\n");
  const std::string model =
      "id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  struct Case {
    const char* what;
    std::string options, statements, message;
  };
  const std::vector<Case> cases = {
      {"a division by zero in the programming statements", "data=ex.nile",
       "id date interval=year; parms a; v = exp(a) / (a - a); trend level(rw) variance=v;"
       " irregular wn; model flow = level wn;",
       "The optimization of the parameters failed"},
      {"ID values in descending order", "data=ex.descending", model,
       "The ID values of observations 1 and 2 are not in ascending order"},
      {"every response value missing", "data=ex.missing", model,
       "No response variable has a non-missing value"},
      {"a parameter data set of the wrong form", "data=ex.nile inparm$=ex.badparm", model,
       "The parameter input data set cannot be used"},
      {"two BY groups that both fail", "data=ex.groups", "by g; " + model,
       "The ID values of observations 1 and 2 are not in ascending order"},
  };
  for (const Case& c : cases)
    for (bool stored : {false, true}) {
      const RunResult result = runStep(c.options, c.statements, stored);
      EXPECT_EQ(result.exitCode, 1) << c.what << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find("ERROR: " + c.message), std::string::npos)
          << c.what << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_NE(result.output.find("steps failed"), std::string::npos) << result.output;
    }
  // The main path's own end status stays 0 (its BY-group driver goes on after a failed group):
  // the exit status comes from the ERROR, not from the status.
  const RunResult negative =
      runStep("data=ex.nile",
              "id date interval=year; parms a; v = a - 10; trend level(rw) variance=v;"
              " irregular wn; model flow = level wn;",
              false);
  EXPECT_EQ(negative.exitCode, 1) << negative.output;
  EXPECT_NE(negative.output.find("ERROR: The likelihood cannot be evaluated at the starting"),
            std::string::npos)
      << negative.output;
  EXPECT_EQ(negative.output.find("step ended with status"), std::string::npos) << negative.output;
}

// A constant response is fitted exactly by a model whose variances go to 0 (the diffuse level
// takes the value and every later prediction error is 0), so its likelihood has no maximum:
// minus twice the log likelihood of the local level model with variances v and w falls
// without bound as both go to 0. The search used to stop near its lower bounds and print
// estimates, "converged" for a series of zeros with exit status 0, and for a series of 1000s
// without convergence before an ERROR. The group must be refused before any estimate is shown,
// and the varying BY group of a data set fitted as before.
TEST_F(RunSsmBadInputTest, AConstantResponseIsRefusedBeforeAnyEstimate) {
  std::string constant = header_ + "\n", zeros = header_ + "\n", pair = "date,flow,still\n",
              groups = "g," + header_ + "\n";
  for (const std::string& row : rows_) {
    const std::string date = row.substr(0, row.find(','));
    constant += date + ",1000\n";
    zeros += date + ",0\n";
    pair += date + ",1000,7\n";
  }
  for (size_t i = 0; i < 50; ++i) groups += "1," + rows_[i].substr(0, 10) + ",1000\n";
  for (size_t i = 0; i < 50; ++i) groups += "2," + rows_[i] + "\n";
  write("constant.csv", constant);
  write("zeros.csv", zeros);
  write("pair.csv", pair);
  write("cgroups.csv", groups);
  const std::string level = "id date interval=year; trend level(rw); irregular wn; ";
  const std::string message = "ERROR: The model's 2 parameters cannot be estimated from this BY "
                              "group: each response is constant over its 100 non-missing values";
  struct Case {
    const char* what;
    std::string options, statements;
  };
  const std::vector<Case> cases = {
      {"a series of 1000s", "data=ex.constant", level + "model flow = level wn;"},
      {"a series of zeros", "data=ex.zeros", level + "model flow = level wn;"},
  };
  for (const Case& c : cases)
    for (bool stored : {false, true}) {
      const RunResult result = runStep(c.options, c.statements, stored);
      EXPECT_EQ(result.exitCode, 1) << c.what << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find(message), std::string::npos)
          << c.what << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("Parameter Estimates"), std::string::npos)
          << c.what << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("Log Likelihood"), std::string::npos) << result.output;
    }
  // Two responses, each constant at its own value: refused on both paths, each testing each
  // series for a second value of its own (the interleaved values 1000, 7, 1000, ... vary).
  for (bool stored : {false, true}) {
    const RunResult both = runStep(
        "data=ex.pair",
        "id date interval=year; state lv(2) type=rw cov(d); comp l1 = lv[1]; comp l2 = lv[2];"
        " irregular e1; irregular e2; model flow = l1 e1; model still = l2 e2;",
        stored);
    EXPECT_EQ(both.exitCode, 1) << pathName(stored) << "\n" << both.output;
    EXPECT_NE(both.output.find("ERROR: The model's 4 parameters cannot be estimated from this BY "
                               "group: each response is constant over its 200 non-missing values"),
              std::string::npos)
        << pathName(stored) << "\n"
        << both.output;
  }
  // A BY group of 1000s beside one of the Nile flow: the first is refused, the second fitted.
  const RunResult byGroups = runStep("data=ex.cgroups", "by g; " + level + "model flow = level wn;",
                                     false);
  EXPECT_EQ(byGroups.exitCode, 1) << byGroups.output;
  EXPECT_NE(byGroups.output.find("each response is constant over its 50 non-missing values"),
            std::string::npos)
      << byGroups.output;
  EXPECT_NE(byGroups.output.find("The optimization converged"), std::string::npos)
      << byGroups.output;
  // With every variance fixed nothing is estimated and the likelihood is a number: the series of
  // 1000s used to end with "The fit statistics could not be written" (its quadratic form, 0,
  // came out a rounding unit of its terms below 0). The values are the regression form's
  // (run_ssm_constant_response_reference.py).
  for (const char* data : {"data=ex.constant", "data=ex.zeros"})
    for (bool stored : {false, true}) {
      const RunResult fixed = runStep(
          data,
          "id date interval=year; trend level(rw) variance=1; irregular wn variance=5; "
          "model flow = level wn;",
          stored);
      EXPECT_EQ(fixed.exitCode, 0) << data << ", " << pathName(stored) << "\n" << fixed.output;
      EXPECT_NEAR(ssmListedValue(fixed.output, "Diffuse Log Likelihood"), -192.8640925188, 1e-6)
          << data << ", " << pathName(stored);
      EXPECT_NEAR(ssmListedValue(fixed.output, "Profile Log Likelihood"), -194.2962825937, 1e-6)
          << data << ", " << pathName(stored);
      EXPECT_EQ(ssmListedValue(fixed.output, "Residual Sum of Squares"), 0.0)
          << data << ", " << pathName(stored);
    }
}

// A bivariate model whose second response has no value in the group: nothing estimates that
// response's variances and its share of the level's covariance. They used to be printed at their
// starting values with "." for their standard errors, after a warning that the search did not
// converge, with exit status 0. The group is refused before any estimate, on both paths; with
// every parameter fixed the model is evaluated as before (the second response forecast).
TEST_F(RunSsmBadInputTest, AResponseWithoutValuesIsRefusedBeforeAnyEstimate) {
  std::string pair = "date,flow,other\n";
  for (const std::string& row : rows_) pair += row + ",.\n";
  write("gap.csv", pair);
  const std::string model =
      "id date interval=year; state lv(2) type=rw cov(g); comp l1 = lv[1]; comp l2 = lv[2];"
      " irregular e1; irregular e2; model flow = l1 e1; model other = l2 e2;";
  for (bool stored : {false, true}) {
    const RunResult result = runStep("data=ex.gap", model, stored);
    EXPECT_EQ(result.exitCode, 1) << pathName(stored) << "\n" << result.output;
    EXPECT_NE(result.output.find("ERROR: The response other has no non-missing value in this BY "
                                 "group"),
              std::string::npos)
        << pathName(stored) << "\n"
        << result.output;
    EXPECT_EQ(result.output.find("Parameter Estimates"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("WARNING: The optimization"), std::string::npos)
        << result.output;
    const RunResult fixed = runStep(
        "data=ex.gap",
        "id date interval=year; state lv(2) type=rw cov(d)=(1469 1469); comp l1 = lv[1];"
        " comp l2 = lv[2]; irregular e1 variance=15099; irregular e2 variance=15099;"
        " model flow = l1 e1; model other = l2 e2;",
        stored);
    EXPECT_EQ(fixed.exitCode, 0) << pathName(stored) << "\n" << fixed.output;
    EXPECT_EQ(fixed.output.find("ERROR"), std::string::npos) << fixed.output;
  }
}

// Warnings of the programming statements (a character variable read as a number, a symbol that
// nothing gives a value) stop the model's set-up: the step must then say so with an ERROR that
// tells what to correct, after the warnings that say where, and the run fails.
TEST_F(RunSsmBadInputTest, ProgramWarningsThatStopTheSetUpEndWithAnError) {
  std::string labelled = header_ + ",label\n";
  for (const std::string& row : rows_) labelled += row + ",a\n";
  write("labelled.csv", labelled);
  const std::string model = "id date interval=year; trend level(rw); irregular wn; "
                            "model flow = level wn;";
  struct Case {
    const char* what;
    std::string statements, warning;
  };
  const std::vector<Case> cases = {
      {"a character variable read as a number", "x = label; " + model,
       "WARNING: line 3, column 5: label is a character variable: as a number its value is "
       "missing"},
      {"a symbol nothing gives a value", "x = nothing + 1; " + model,
       "WARNING: line 3, column 5: the symbol nothing is used in the programming statements but "
       "nothing gives it a value"},
  };
  for (const Case& c : cases)
    for (bool stored : {false, true}) {
      const RunResult result = runStep("data=ex.labelled", c.statements, stored);
      EXPECT_EQ(result.exitCode, 1) << c.what << ", " << pathName(stored) << "\n" << result.output;
      const size_t warning = result.output.find(c.warning);
      const size_t error = result.output.find(
          "ERROR: The programming statements read values they cannot have (the warnings before "
          "this say which and where); correct those statements so that the model can be set up.");
      EXPECT_NE(warning, std::string::npos) << c.what << ", " << pathName(stored) << "\n"
                                            << result.output;
      ASSERT_NE(error, std::string::npos) << c.what << ", " << pathName(stored) << "\n"
                                          << result.output;
      EXPECT_LT(warning, error) << c.what << ", " << pathName(stored);
    }
}

// The notes on the programming statements count the runs over the data's observations: the runs
// that set the model up (over markers and missing values, before any data are read) add
// nothing. The log of a flow without a missing value gives no note, whatever the number of rows,
// on both paths; missing flows still give it.
TEST_F(RunSsmBadInputTest, TheMissingValueNoteCountsOnlyTheRunsOverTheData) {
  writeRows("nile80.csv", 0, 80);
  std::string gaps = header_ + "\n";
  for (size_t i = 0; i < rows_.size(); ++i)
    gaps += (i % 10 == 5 ? rows_[i].substr(0, rows_[i].find(',')) + ",." : rows_[i]) + "\n";
  write("gaps.csv", gaps);
  const std::string note = "missing values were generated by operations on missing values";
  const std::string logged = "id date interval=year; lf = log(flow); trend level(rw); irregular wn;";
  for (const char* data : {"data=ex.nile", "data=ex.nile80"})
    for (bool stored : {false, true}) {
      const RunResult result = runStep(data, logged + " model flow = lf level wn;", stored);
      EXPECT_EQ(result.exitCode, 0) << data << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_EQ(result.output.find(note), std::string::npos)
          << data << ", " << pathName(stored) << "\n"
          << result.output;
    }
  const RunResult missing = runStep("data=ex.gaps", logged + " model flow = level wn;", false);
  EXPECT_EQ(missing.exitCode, 0) << missing.output;
  EXPECT_NE(missing.output.find("NOTE: " + note), std::string::npos) << missing.output;
}

// The diffuse likelihood of n non-missing values with d diffuse initial elements has n - d terms;
// with fewer terms than parameters its maximum is not determined (one value and a random walk
// plus noise leave no term at all, and the optimizer used to report its start "converged after
// 0 iterations"). Such a fit is refused on both paths; one term per parameter is enough to run.
// statsmodels shows both (UnobservedComponents with ssm.initialize_diffuse()): on the first Nile
// value a local level's loglike is 0.0 whatever the variances; on the first three a local linear
// trend has one term, whose variance is 6 s_irregular + 2 s_level + s_slope, so every point of
// the plane where it equals the squared innovation 237^2 is a maximum (loglike -6.886999 at
// (9361.5, 0, 0), (0, 28084.5, 0) and (4680.75, 14042.25, 0)).
TEST_F(RunSsmBadInputTest, MoreParametersThanTheDataIdentifyAreRefused) {
  writeRows("one.csv", 0, 1);
  writeRows("three.csv", 0, 3);
  writeRows("four.csv", 0, 4);
  // Five dates, three of them with a missing flow: two values, one diffuse element.
  std::string gaps = header_ + "\n";
  for (size_t i = 0; i < 5; ++i)
    gaps += (i == 1 || i == 4) ? rows_[i] + "\n" : rows_[i].substr(0, rows_[i].find(',')) + ",.\n";
  write("gaps.csv", gaps);
  const std::string rw = "trend level(rw); irregular wn; model flow = level wn;";
  const std::string ll = "trend growth(ll); irregular wn; model flow = growth wn;";
  struct Case {
    const char* data;
    std::string statements;
    const char* counts;  // parameters, values, diffuse elements, the terms left
  };
  const std::vector<Case> refused = {
      {"one", rw,
       "2 parameters cannot be estimated from this BY group's 1 non-missing response "
       "values: its 1 diffuse initial elements leave 0"},
      {"three", ll,
       "3 parameters cannot be estimated from this BY group's 3 non-missing response "
       "values: its 2 diffuse initial elements leave 1"},
      {"gaps", rw,
       "2 parameters cannot be estimated from this BY group's 2 non-missing response "
       "values: its 1 diffuse initial elements leave 1"},
  };
  for (const Case& c : refused)
    for (bool stored : {false, true}) {
      const RunResult result = runStep(std::string("data=ex.") + c.data,
                                       "id date interval=year; " + c.statements, stored);
      EXPECT_EQ(result.exitCode, 1) << c.data << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find(c.counts), std::string::npos)
          << c.data << ", " << pathName(stored) << "\n"
          << result.output;
      EXPECT_EQ(result.output.find("converged"), std::string::npos) << result.output;
      EXPECT_EQ(result.output.find("Model Parameter Estimates"), std::string::npos)
          << result.output;
    }
  // Four values and a random walk plus noise: three terms for two variances.
  for (bool stored : {false, true}) {
    const RunResult result = runStep("data=ex.four", "id date interval=year; " + rw, stored);
    EXPECT_EQ(result.output.find("cannot be estimated"), std::string::npos)
        << pathName(stored) << "\n"
        << result.output;
    EXPECT_NE(result.output.find("Model Parameter Estimates"), std::string::npos)
        << pathName(stored) << "\n"
        << result.output;
  }
}

// TYPE=SEASON(LENGTH=5000) on 72 values used to allocate memory as the square of the length
// until the machine killed the process (a DEPLAG of 5000 lags the same); these runs have 2 GB of
// address space and must end at once with the message.
TEST_F(RunSsmBadInputTest, ModelsLargerThanTheDataOrTheMemoryAreRefusedFirst) {
  writeRows("short.csv", 0, 72);
  struct Case {
    const char* what;
    std::string statements, message;
  };
  const std::vector<Case> cases = {
      {"a season longer than the data",
       "trend level(rw); state season(1) type=season(length=5000) cov(d);"
       " comp s = season[1]; irregular wn; model flow = level s wn;",
       "The STATE statement season asks for TYPE=SEASON(LENGTH=5000), a season longer than the "
       "72 observations of the input data set"},
      {"a lag longer than the data",
       "trend level(rw); irregular wn; deplag lags(flow) flow(lags=5000);"
       " model flow = level wn lags;",
       "The DEPLAG statement lags asks for lag 5000 of flow, which reaches past the 72 "
       "observations of the input data set"},
      {"a state vector too large for the memory",
       "state big(20000) t(i) cov(i); comp c = big[1]; irregular wn; model flow = c wn;",
       "The model's state vector of 20000 elements needs at least 230.4 GB of memory"},
      {"a VARMA block too large for the memory",
       "state v(200) type=varma(p=1) cov(g); comp c = v[1]; irregular wn; model flow = c wn;",
       "The STATE statement v asks for a VARMA block of 200 series, whose stationary covariance "
       "needs 32.0 GB of memory"},
  };
  for (const Case& c : cases)
    for (bool stored : {false, true}) {
      const RunResult result = runStep("data=ex.short", "id date interval=year; " + c.statements,
                                       stored, kUnderTwoGigabytes);
      EXPECT_EQ(result.exitCode, 1) << c.what << ", " << pathName(stored) << "\n" << result.output;
      EXPECT_NE(result.output.find("ERROR: " + c.message), std::string::npos)
          << c.what << ", " << pathName(stored) << "\n"
          << result.output;
    }

  // A BY group shorter than the season fails alone; the group that holds whole seasons runs.
  std::string groups = "g," + header_ + "\n";
  for (size_t i = 0; i < 60; ++i) groups += "1," + rows_[i] + "\n";
  for (size_t i = 60; i < 66; ++i) groups += "2," + rows_[i] + "\n";
  write("groups.csv", groups);
  for (bool stored : {false, true}) {
    const RunResult result = runStep(
        "data=ex.groups",
        "by g; id date interval=year; trend level(rw); state season(1) type=season(length=12)"
        " cov(d); comp s = season[1]; irregular wn; model flow = level s wn;",
        stored, kUnderTwoGigabytes);
    EXPECT_EQ(result.exitCode, 1) << pathName(stored) << "\n" << result.output;
    EXPECT_NE(result.output.find("ERROR: The STATE statement season asks for "
                                 "TYPE=SEASON(LENGTH=12), a season longer than the 6 time points "
                                 "of this BY group"),
              std::string::npos)
        << pathName(stored) << "\n"
        << result.output;
    EXPECT_NE(result.output.find("Model Parameter Estimates"), std::string::npos)
        << pathName(stored) << "\n"
        << result.output;
  }
}

// Annual dates under INTERVAL=MONTH are 12 intervals apart at every step: the time pattern is
// regular, so the model takes each year as one month. The run goes on (the ID values are valid)
// and warns; the right interval gives no warning.
TEST_F(RunSsmBadInputTest, IdValuesAWholeNumberOfIntervalsApartAreWarnedOf) {
  const std::string model = "trend level(rw); irregular wn; model flow = level wn;";
  for (bool stored : {false, true}) {
    const RunResult month = runStep("data=ex.nile", "id date interval=month; " + model, stored);
    EXPECT_EQ(month.exitCode, 0) << pathName(stored) << "\n" << month.output;
    EXPECT_NE(month.output.find("WARNING: Consecutive ID values of this BY group are all 12 "
                                "MONTH intervals apart"),
              std::string::npos)
        << pathName(stored) << "\n"
        << month.output;
    const RunResult year = runStep("data=ex.nile", "id date interval=year; " + model, stored);
    EXPECT_EQ(year.exitCode, 0) << year.output;
    EXPECT_EQ(year.output.find("WARNING"), std::string::npos) << year.output;
  }
}

}  // namespace
