// PROC SSM on the stored-model path (VXCMP$) and the scoring path (INSTORE$=) through `tidemark
// run`: the program is handed to the program executor, the model copied into the run model and
// laid out, the DATA-stage tables written for every BY group, the model record stored in the
// scoring store, and a scoring step reads it back. A stage of the path that the build does not
// have ends its BY group with a message that names it, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "fit_fixture.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredTest : public FitCommandTest {
 protected:
  // The Nile flows of 1871-1950 at fixed variances fitted on the stored-model path into the
  // scoring store `store` (with `fitStepExtra` in that step), the flows of 1951-1970 scored from
  // it into sp.scored, and the main path's filter over the whole series into sp.whole.
  RunResult runSplitScoring(const std::string& store, const std::string& fitStepExtra) {
    write("parms.csv", "Parameter,Type\n1469.1,0\n15098.5,0\n");
    const std::string model =
        " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
    const std::string head =
        "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
    return runTidemark(
        "run " + write("score.tm",
                       head + "proc ssm data=ex.nile_1871_1950 inparm$=sp.parms vxcmp$ outstore$=" +
                           store + ";" + model + fitStepExtra + " run;\n" +
                           "proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=" + store + ";" +
                           model + " output out=sp.scored; run;\n" +
                           "proc ssm data=ex.nile inparm$=sp.parms;" + model +
                           " output out=sp.whole; run;\n"));
  }
  // The scored years' `columns` equal the whole series' at 1951-1970 to 1e-10.
  void expectScoredContinuesWhole(std::initializer_list<const char*> columns) {
    const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
    ASSERT_EQ(scored.rowCount, 20);
    ASSERT_EQ(whole.rowCount, 100);
    for (const char* name : columns) {
      const host::DataColumn* a = scored.find(name);
      const host::DataColumn* b = whole.find(name);
      ASSERT_NE(a, nullptr) << name;
      ASSERT_NE(b, nullptr) << name;
      for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(a->values[i], b->values[80 + i], 1e-10 * std::fabs(b->values[80 + i]))
            << name << " " << 1951 + i;
    }
  }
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
  // The numbers of the listing line that starts with `label`, from its `from`-th occurrence on
  // (0: the first), or none.
  static std::vector<double> numbersAfter(const std::string& text, const std::string& label,
                                          int from = 0) {
    size_t at = text.find(label);
    for (int k = 0; k < from && at != std::string::npos; ++k) at = text.find(label, at + 1);
    std::vector<double> values;
    if (at == std::string::npos) return values;
    std::istringstream line(
        text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
    std::string word;
    while (line >> word) {
      try {
        values.push_back(std::stod(word));
      } catch (const std::exception&) {
      }
    }
    return values;
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
};

TEST_F(RunSsmStoredTest, TheStoredModelAndScoringStepsRunTheirSetUp) {
  const RunResult result =
      runTidemark("run " + write("stored.tm", exampleText("nile_ssm_stored.tm")));
  const std::string& out = result.output;
  // Both steps laid the model out: one equation, one state, one diffuse element, two variances.
  EXPECT_EQ(count(out, "Model Summary"), 2u) << out;
  EXPECT_EQ(count(out, "Number of Parameters                 2"), 2u) << out;
  EXPECT_EQ(out.find("could not be set up"), std::string::npos) << out;
  // The estimation span's ID information and response summary. Reference (numpy, flows of
  // 1871-1950): 80 values, min 456, max 1370, mean 929.925, std (ddof=1) 177.56765692211556.
  EXPECT_NE(out.find("date   1871  1950                         80"), std::string::npos) << out;
  EXPECT_NE(out.find("flow                80        0                0      456     1370  929.925"
                     "        177.56765692"),
            std::string::npos)
      << out;
  // The first step evaluated the model at the parameter data set's variances and stored its
  // group; the scoring step read the model and the group back and scored the new span.
  EXPECT_NE(out.find("EX.NILE_1951_1970"), std::string::npos) << out;
  EXPECT_NE(out.find("date   1951  1970                         20"), std::string::npos) << out;
  EXPECT_EQ(out.find("holds no record of this BY group"), std::string::npos) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(result.exitCode, 0) << out;
}

TEST_F(RunSsmStoredTest, AScoringStoreMustExistAndHoldAStoredModel) {
  const std::string program = "libname ex '" + kExamples +
                              "/data';\n"
                              "proc ssm data=ex.nile vxcmp$ instore$=work.nothing;\n"
                              "   id date interval=year;\n"
                              "   trend level(rw);\n"
                              "   irregular wn;\n"
                              "   model flow = level wn;\n"
                              "run;\n";
  const RunResult result = runTidemark("run " + write("missing.tm", program));
  EXPECT_NE(result.output.find("work.nothing"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Model Summary"), std::string::npos) << result.output;
  EXPECT_EQ(result.exitCode, 1) << result.output;
}

// A scoring store whose model entry was emptied or removed after it was written holds no model:
// the scoring step says so and fails, and the command goes on to the next step and ends with
// the step's failure (the reader closes the store; the step's end must not close it again).
TEST_F(RunSsmStoredTest, AStoreWhoseModelEntryIsEmptyOrGoneFailsTheScoringStepAlone) {
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn;"
      " model flow = level wn; run;\n";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname st '" + path("") + "';\n";
  const std::string score = head + "proc ssm data=ex.nile_1951_1970 vxcmp$ instore$=st.fit;" +
                            model + "proc ssm data=ex.nile_1951_1970 noprint$;" + model;
  const std::filesystem::path entry = path("FIT.ssmstore/SSMScModInfo/ModInfo");
  for (const bool remove : {false, true}) {
    const RunResult fit = runTidemark(
        "run " + write("fit.tm", head +
                                     "proc ssm data=ex.nile_1871_1950 inparm$=ex.nile_ssm_parms"
                                     " vxcmp$ noprint$ outstore$=st.fit;" +
                                     model));
    ASSERT_EQ(fit.exitCode, 0) << fit.output;
    ASSERT_TRUE(std::filesystem::exists(entry)) << fit.output;
    if (remove)
      std::filesystem::remove(entry);
    else
      std::ofstream(entry, std::ios::binary | std::ios::trunc);
    const RunResult result = runTidemark("run " + write("score.tm", score));
    const std::string& out = result.output;
    EXPECT_EQ(result.exitCode, 1) << out;
    EXPECT_NE(out.find("could not be set up: the model record of the scoring store"),
              std::string::npos)
        << out;
    // The second step ran after the failed one.
    EXPECT_EQ(count(out, "PROC SSM step at line"), 2u) << out;
    EXPECT_NE(out.find("1 of 2 steps failed"), std::string::npos) << out;
  }
}

// Two BY groups of the Nile series, the second scaled by 2: each group gets its own DATA-stage
// tables and its own estimation. Reference (numpy, nile.csv): 100
// values, min 456, max 1370, mean 919.35, std (ddof=1) 169.22750063065095; the second group's
// are twice these.
TEST_F(RunSsmStoredTest, EveryByGroupRunsItsOwnDataStage) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, csv = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<double> flows;
  while (std::getline(nile, line)) flows.push_back(std::stod(line.substr(line.find(',') + 1)));
  for (int g = 1; g <= 2; ++g)
    for (size_t i = 0; i < flows.size(); ++i)
      csv += std::to_string(g) + "," + std::to_string(i + 1) + "," + std::to_string(flows[i] * g) +
             "\n";
  write("two.csv", csv);
  const RunResult result = runTidemark(
      "run " + write("by.tm", "libname ex '" + path("") +
                                  "';\nproc ssm data=ex.two vxcmp$ outstore$=work.two; by g;"
                                  " id t; trend level(rw); irregular wn; model flow = level wn;"
                                  " run;\n"));
  const std::string& out = result.output;
  EXPECT_EQ(count(out, "Response Variables"), 2u) << out;
  EXPECT_NE(out.find("flow               100        0                0      456     1370  919.35"
                     "        169.22750063"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("flow               100        0                0      912     2740  1838.7"
                     "        338.45500126"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("could not be set up"), std::string::npos) << out;
  // Each group is estimated from the same starting values: doubling the flows multiplies the
  // variances by 4 and lowers the diffuse log likelihood by 99 ln 2 (99 non-diffuse terms).
  const std::vector<double> level1 = numbersAfter(out, "Level Variance", 0);
  const std::vector<double> level2 = numbersAfter(out, "Level Variance", 1);
  const std::vector<double> logLik1 = numbersAfter(out, "Diffuse Log Likelihood", 0);
  const std::vector<double> logLik2 = numbersAfter(out, "Diffuse Log Likelihood", 1);
  ASSERT_FALSE(level1.empty() || level2.empty() || logLik1.empty() || logLik2.empty()) << out;
  EXPECT_NEAR(level2[0], 4 * level1[0], 1e-4 * 4 * level1[0]);
  EXPECT_NEAR(logLik2[0], logLik1[0] - 99 * std::log(2.0), 1e-8 * std::fabs(logLik2[0]));
  EXPECT_EQ(count(out, "The optimization converged"), 2u) << out;
  EXPECT_EQ(result.exitCode, 0) << out;
}

// The Nile flows of 1871-1950 at fixed variances (a parameter data set without INPARMSTART$)
// on the stored-model path, kept in a scoring store; the flows of 1951-1970 scored from the
// store: their one-step forecasts, standard errors and residuals equal those of the main path's
// filter over the whole series at the same variances to 1e-10.
TEST_F(RunSsmStoredTest, ScoringFromTheStoreContinuesTheWholeSeriesFilter) {
  const RunResult result = runSplitScoring("work.fit", "");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  expectScoredContinuesWhole({"FP_flow", "SEFP_flow", "R_flow"});
}

// A step's OUT= data set of the scoring store's own name (sp.fit beside the store sp.fit, the
// data set's file in lower case) leaves the store where the step wrote it: the scoring step
// finds it and scores as the whole series' filter does. Before, the store was written as
// FIT.ssmstore and then looked for as fit.ssmstore, the spelling of the data set's file, and
// the scoring step said "The input item store sp.fit does not exist".
TEST_F(RunSsmStoredTest, ADataSetOfTheStoresNameDoesNotHideTheStore) {
  const RunResult result = runSplitScoring("sp.fit", " output out=sp.fit;");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_EQ(read(path("fit.csv")).rowCount, 80);
  expectScoredContinuesWhole({"FP_flow"});
}

// Scoring time points that have no response values yet forecasts them from the stored state:
// the last filtered level of 1970 with its variance growing by the level variance per year.
// statsmodels (UnobservedComponents 'llevel' on the 100 Nile flows at the same variances):
//   r = UnobservedComponents(flow, level='llevel').filter([15098.5, 1469.1])
//   f = r.get_forecast(3); f.predicted_mean, f.var_pred_mean
TEST_F(RunSsmStoredTest, ScoringTimePointsWithoutResponseValuesForecastsThem) {
  write("parms.csv", "Parameter,Type\n1469.1,0\n15098.5,0\n");
  write("future.csv", "date,flow\n1971-01-01,\n1972-01-01,\n1973-01-01,\n");
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("future.tm",
                     head + "proc ssm data=ex.nile inparm$=sp.parms vxcmp$ outstore$=work.fit;" +
                         model + " run;\n" + "proc ssm data=sp.future vxcmp$ instore$=work.fit;" +
                         model + " output out=sp.ahead; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet ahead = read(path("ahead.csv"));
  ASSERT_EQ(ahead.rowCount, 3);
  const host::DataColumn* forecast = ahead.find("FP_flow");
  const host::DataColumn* stdErr = ahead.find("SEFP_flow");
  ASSERT_NE(forecast, nullptr);
  ASSERT_NE(stdErr, nullptr);
  const double variance[3] = {20599.68089115, 22068.78089115, 23537.88089115};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(forecast->values[i], 798.36910848, 1e-6) << 1971 + i;
    EXPECT_NEAR(stdErr->values[i], std::sqrt(variance[i]), 1e-6) << 1971 + i;
  }
}

// At fixed variances the stored-model path's likelihood of the Nile flows is the main path's.
TEST_F(RunSsmStoredTest, AtFixedParametersTheLikelihoodIsTheMainPaths) {
  write("parms.csv", "Parameter,Type\n1469.1,0\n15098.5,0\n");
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("fixed.tm", head + "proc ssm data=ex.nile inparm$=sp.parms vxcmp$;" + model +
                                     "proc ssm data=ex.nile inparm$=sp.parms;" + model));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  const std::string label = "Diffuse Log Likelihood";
  const size_t first = out.find(label), second = out.find(label, first + 1);
  ASSERT_NE(second, std::string::npos) << out;
  EXPECT_EQ(out.substr(first, out.find('\n', first) - first),
            out.substr(second, out.find('\n', second) - second));
}

// The Nile local level model estimated with VXCMP$ and a scoring store and without them, the
// same program otherwise: the same variance estimates, likelihood and one-step, residual and
// additive-outlier columns to 1e-8, and the estimates of R 4.2's StructTS to its optimizer's
// precision. References: R, `f <- StructTS(Nile, "level"); print(f$coef, digits = 12)` gives
// level 1469.14661924, epsilon 15098.57715360; the diffuse log likelihood at the maximum,
// -632.5456251030405, is scipy's (BFGS with gtol 1e-11 on the local level filter's diffuse
// likelihood from the second observation on, the first giving the diffuse part).
// Both gradients: the adjoint one (the default) and, with NOADJOINT$, the filter's derivative
// recursions. The VXCMP$ step writes a scoring store (OUTSTORE$=): the store's run model, copied
// beside the fit and evaluated at its estimates after it, leaves the fit's tables and OUT=
// data set as a step without a store has them.
TEST_F(RunSsmStoredTest, TheStoredPathEstimatesAsTheMainPathDoes) {
  for (const std::string gradient : {"", " noadjoint$"}) {
    SCOPED_TRACE(gradient);
    const std::string model =
        " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
    const std::string head =
        "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
    const RunResult result = runTidemark(
        "run " + write("fit.tm", head + "proc ssm data=ex.nile vxcmp$ outstore$=work.keep" +
                                     gradient + ";" + model +
                                     " output out=sp.stored; run;\nproc ssm data=ex.nile;" + model +
                                     " output out=sp.main; run;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(count(out, "The optimization converged"), 2u) << out;
    struct Estimate {
      const char* label;
      double r;
    };
    for (const Estimate& e : {Estimate{"Level Variance", 1469.14661924},
                              Estimate{"Irregular          Variance", 15098.57715360}}) {
      const std::vector<double> stored = numbersAfter(out, e.label, 0);
      const std::vector<double> main = numbersAfter(out, e.label, 1);
      ASSERT_GE(stored.size(), 2u) << e.label << "\n" << out;
      ASSERT_GE(main.size(), 2u) << e.label << "\n" << out;
      for (size_t k = 0; k < 2; ++k)  // the estimate and its standard error
        EXPECT_NEAR(stored[k], main[k], 1e-8 * std::fabs(main[k])) << e.label;
      EXPECT_NEAR(stored[0], e.r, 1e-4 * e.r) << e.label;
    }
    const std::vector<double> storedLogLik = numbersAfter(out, "Diffuse Log Likelihood", 0);
    const std::vector<double> mainLogLik = numbersAfter(out, "Diffuse Log Likelihood", 1);
    ASSERT_EQ(storedLogLik.size(), 1u) << out;
    ASSERT_EQ(mainLogLik.size(), 1u) << out;
    EXPECT_NEAR(storedLogLik[0], mainLogLik[0], 1e-8 * std::fabs(mainLogLik[0]));
    EXPECT_NEAR(storedLogLik[0], -632.5456251030405, 1e-9 * 632.5456251030405);

    const host::DataSet stored = read(path("stored.csv")), main = read(path("main.csv"));
    ASSERT_EQ(stored.rowCount, 100);
    ASSERT_EQ(main.rowCount, 100);
    for (const char* name :
         {"FP_flow", "SEFP_flow", "R_flow", "AO_flow", "SEAO_flow", "SM_level", "SESM_level"}) {
      const host::DataColumn* a = stored.find(name);
      const host::DataColumn* b = main.find(name);
      ASSERT_NE(a, nullptr) << name;
      ASSERT_NE(b, nullptr) << name;
      for (int i = 0; i < 100; ++i) {
        // The component columns are left missing where the stored path forms no component values.
        if (std::isnan(a->values[i]) && std::string(name).find("level") != std::string::npos)
          continue;
        ASSERT_EQ(std::isnan(a->values[i]), std::isnan(b->values[i])) << name << " " << 1871 + i;
        if (std::isnan(b->values[i])) continue;
        EXPECT_NEAR(a->values[i], b->values[i], 1e-8 * std::max(1.0, std::fabs(b->values[i])))
            << name << " " << 1871 + i;
      }
    }
  }
}

// Nile 1871-1950 estimated on the stored-model path and kept in a scoring store with its
// estimates (OUTPARM$=); the flows of 1951-1970 and three years past them with missing flows
// scored from the store: the one-step forecasts, their standard errors and the residuals equal
// the main path's filter over the whole series and the same three years at those estimates
// (read back with INPARM$=) to 1e-10, the forecasts past the data among them.
TEST_F(RunSsmStoredTest, ScoringAfterAnEstimatedFitContinuesTheWholeSeriesFilter) {
  auto withYearsAhead = [&](const std::string& file) {
    std::ifstream in(kExamples + "/data/" + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str() + "1971-01-01,.\n1972-01-01,.\n1973-01-01,.\n";
  };
  write("newspan.csv", withYearsAhead("nile_1951_1970.csv"));
  write("wholespan.csv", withYearsAhead("nile.csv"));
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " +
      write("fitscore.tm",
            head +
                "proc ssm data=ex.nile_1871_1950 vxcmp$ outstore$=work.fit outparm$=sp.fitparm;" +
                model + " run;\n" + "proc ssm data=sp.newspan vxcmp$ instore$=work.fit;" + model +
                " output out=sp.scored; run;\n" + "proc ssm data=sp.wholespan inparm$=sp.fitparm;" +
                model + " output out=sp.whole; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  // The estimates of the first 80 years. Reference: scipy as above on the first 80 flows,
  // 1612.79750467 and 15855.03845784.
  const host::DataSet parms = read(path("fitparm.csv"));
  ASSERT_EQ(parms.rowCount, 2);
  const host::DataColumn* parameter = parms.find("Parameter");
  ASSERT_NE(parameter, nullptr);
  EXPECT_NEAR(parameter->values[0], 1612.79750467, 1e-3 * 1612.8);
  EXPECT_NEAR(parameter->values[1], 15855.03845784, 1e-3 * 15855.0);
  const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 23);
  ASSERT_EQ(whole.rowCount, 103);
  for (const char* name : {"FP_flow", "SEFP_flow", "R_flow"}) {
    const host::DataColumn* a = scored.find(name);
    const host::DataColumn* b = whole.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 23; ++i) {
      // The residuals past the data are missing on both.
      ASSERT_EQ(std::isnan(a->values[i]), std::isnan(b->values[80 + i])) << name << " " << 1951 + i;
      if (std::isnan(b->values[80 + i])) continue;
      EXPECT_NEAR(a->values[i], b->values[80 + i], 1e-10 * std::fabs(b->values[80 + i]))
          << name << " " << 1951 + i;
    }
  }
  // The forecasts past the data are there.
  EXPECT_FALSE(std::isnan(scored.find("FP_flow")->values[22]));
}

// GRADCHECK$ with and without VXCMP$ (the main path's fit) and with a scoring store written
// (OUTSTORE$=, the stored-model path's fit): at the starting values and at the solution the
// analytic gradient of the objective (the filter's derivative recursions, with the irregular
// variance's observation-noise derivative rows) agrees with central differences.
TEST_F(RunSsmStoredTest, TheAnalyticGradientAgreesWithCentralDifferences) {
  for (const std::string options : {" vxcmp$ gradcheck$", " gradcheck$",
                                    " vxcmp$ gradcheck$ outstore$=st.fit"}) {
    SCOPED_TRACE(options);
    const RunResult result = runTidemark(
        "run " + write("grad.tm", "libname ex '" + kExamples + "/data';\nlibname st '" +
                                      path("") + "';\nproc ssm data=ex.nile" + options +
                                      "; id date interval=year; trend level(rw); irregular wn;"
                                      " model flow = level wn; run;\n"));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& out = result.output;
    ASSERT_EQ(count(out, "Central Deviation"), 2u) << out;
    // Rows "index analytic forward |analytic - forward| central |analytic - central|" of both
    // tables: the start point's gradient is large, the solution's near zero.
    std::istringstream lines(out);
    std::string line;
    int rows = 0;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      double index, analytic, forward, forwardDeviation, central, centralDeviation;
      if (!(words >> index >> analytic >> forward >> forwardDeviation >> central >>
            centralDeviation))
        continue;
      ++rows;
      const double scale = std::max(std::fabs(central), rows <= 2 ? 1.0 : 1e-6);
      EXPECT_NEAR(analytic, central, 1e-5 * scale) << line;
    }
    EXPECT_EQ(rows, 4) << out;
  }
}

// The other optimizer (NOPIRT$, `vxdoltan`) on both paths: the Nile local level, and the local
// linear trend whose slope variance stops on its bound, where that parameter is held (no
// standard error) and the others' standard errors are those of the model without a slope
// disturbance. The extension writes its summary to the log on both paths, and the stored path's
// GRADCHECK$ tables come from its search too. Reference (statsmodels, exact diffuse start; the
// standard errors from the inverse of a central-difference Hessian of its log likelihood):
//   import numpy as np, pandas as pd, statsmodels.api as sm
//   y = pd.read_csv('examples/data/nile.csv')['flow'].values.astype(float)
//   for kw in [dict(level='llevel'),
//              dict(level=True, stochastic_level=True, trend=True, stochastic_trend=False,
//                   irregular=True)]:
//       m = sm.tsa.UnobservedComponents(y, **kw); m.ssm.initialize_diffuse()
//       p = m.fit(disp=False, method='bfgs', gtol=1e-10).params   # irregular, level
//       h = 1e-4 * p; H = np.empty((2, 2))
//       for i in range(2):
//           for j in range(2):
//               a, b = np.eye(2)[i] * h[i], np.eye(2)[j] * h[j]
//               H[i, j] = (m.loglike(p+a+b) - m.loglike(p+a-b) - m.loglike(p-a+b)
//                          + m.loglike(p-a-b)) / (4 * h[i] * h[j])
//       print(p, np.sqrt(np.diag(np.linalg.inv(-H))))
TEST_F(RunSsmStoredTest, TheOtherOptimizerEstimatesAndHoldsBoundParametersOnBothPaths) {
  const std::string level =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const std::string slope =
      " id date interval=year; trend lt(ll); irregular wn; model flow = lt wn; run;\n";
  const RunResult result = runTidemark(
      "run " + write("other.tm", "libname ex '" + kExamples + "/data';\n" +
                                     "proc ssm data=ex.nile vxcmp$ nopirt$ gradcheck$;" + level +
                                     "proc ssm data=ex.nile nopirt$;" + level +
                                     "proc ssm data=ex.nile vxcmp$ nopirt$;" + slope +
                                     "proc ssm data=ex.nile nopirt$;" + slope));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const std::string& out = result.output;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  EXPECT_EQ(count(out, "The optimization converged"), 4u) << out;
  EXPECT_EQ(count(out, "NOTE: vxdoltan converged"), 4u) << out;
  EXPECT_EQ(count(out, "Central Deviation"), 2u) << out;
  struct Estimate {
    const char* label;
    int first;  // the occurrence of the label on the stored path's step
    double estimate, standardError;
  };
  for (const Estimate& e : {Estimate{"Level Variance", 0, 1469.17630879, 1280.37041403},
                            Estimate{"Irregular          Variance", 0, 15098.51760953,
                                     3145.54261372},
                            Estimate{"Level Variance", 2, 1752.77053242, 1528.99478503},
                            Estimate{"Irregular           Variance", 0, 14678.01499136,
                                     3172.49302545}}) {
    SCOPED_TRACE(std::string(e.label) + " " + std::to_string(e.first));
    const std::vector<double> stored = numbersAfter(out, e.label, e.first);
    const std::vector<double> main = numbersAfter(out, e.label, e.first + 1);
    ASSERT_GE(stored.size(), 2u) << out;
    ASSERT_GE(main.size(), 2u) << out;
    for (size_t k = 0; k < 2; ++k)
      EXPECT_NEAR(stored[k], main[k], 1e-8 * std::fabs(main[k]));
    EXPECT_NEAR(stored[0], e.estimate, 1e-4 * e.estimate);
    EXPECT_NEAR(stored[1], e.standardError, 1e-4 * e.standardError);
  }
  for (int path = 0; path < 2; ++path) {
    // The estimate on its bound alone: the standard error and t value are missing.
    const std::vector<double> bound = numbersAfter(out, "Slope Variance", path);
    ASSERT_EQ(bound.size(), 1u) << out;
    EXPECT_LT(bound[0], 1e-6);
  }
}

// A scoring step whose data hold a BY group the store has no record of: that group fails with
// its message and clears the stored header, the groups the store holds are scored, and the
// step's status is that of the failed group.
TEST_F(RunSsmStoredTest, AGroupTheStoreDoesNotHoldFailsAloneWhenScoring) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, fit = "g,t,flow\n", score = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<double> flows;
  while (std::getline(nile, line)) flows.push_back(std::stod(line.substr(line.find(',') + 1)));
  for (int g : {1, 3})
    for (size_t i = 0; i < 80; ++i)
      fit += std::to_string(g) + "," + std::to_string(i + 1) + "," + std::to_string(flows[i] * g) +
             "\n";
  // Group 2, between the stored ones, has no record.
  for (int g : {1, 2, 3})
    for (size_t i = 80; i < 100; ++i)
      score += std::to_string(g) + "," + std::to_string(i + 1) + "," +
               std::to_string(flows[i] * (g == 2 ? 1 : g)) + "\n";
  write("fit.csv", fit);
  write("score.csv", score);
  const std::string model = " by g; id t; trend level(rw); irregular wn; model flow = level wn;";
  const RunResult result =
      runTidemark("run " + write("bygroups.tm",
                                 "libname ex '" + path("") +
                                     "';\nproc ssm data=ex.fit vxcmp$ outstore$=work.two;" + model +
                                     " run;\nproc ssm data=ex.score vxcmp$"
                                     " instore$=work.two;" +
                                     model + " output out=ex.scored; run;\n"));
  const std::string& out = result.output;
  EXPECT_EQ(count(out, "holds no record of this BY group"), 1u) << out;
  EXPECT_EQ(result.exitCode, 1) << out;
  // Groups 1 and 3 were scored: their rows carry one-step forecasts from the stored state.
  const host::DataSet scored = read(path("scored.csv"));
  const host::DataColumn* g = scored.find("g");
  const host::DataColumn* forecast = scored.find("FP_flow");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(forecast, nullptr);
  int scoredRows = 0;
  for (int64_t i = 0; i < scored.rowCount; ++i)
    if (g->values[i] != 2 && !std::isnan(forecast->values[i])) ++scoredRows;
  EXPECT_EQ(scoredRows, 40) << out;
  // Group 3 is scored from its own record, not from the header of a group before it: its flows
  // are three times group 1's, and so are its forecasts (to the optimizers' precision).
  // The failed group writes no rows.
  ASSERT_EQ(scored.rowCount, 40);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(g->values[20 + i], 3);
    EXPECT_NEAR(forecast->values[20 + i], 3 * forecast->values[i], 1e-4 * 3 * forecast->values[i])
        << i;
  }
}

// A fit that writes a scoring store, with a BY group that cannot be analysed between two that
// can (group 2's flows all missing): that group fails with its message and the step ends with
// its status, as the store lacks it; the other groups are fitted and stored, and a scoring step
// scores both from their own records. Group 3's flows are three times group 1's, so its
// variances are nine times and its one-step forecasts three times group 1's (the local level
// model's likelihood is invariant to the scale: the optimizers' precision).
TEST_F(RunSsmStoredTest, AGroupThatFailsInAStoringFitFailsTheStepAndIsNotStored) {
  std::ifstream nile(kExamples + "/data/nile.csv");
  std::string line, fit = "g,t,flow\n", score = "g,t,flow\n";
  std::getline(nile, line);
  std::vector<double> flows;
  while (std::getline(nile, line)) flows.push_back(std::stod(line.substr(line.find(',') + 1)));
  for (int g : {1, 2, 3})
    for (size_t i = 0; i < 80; ++i)
      fit += std::to_string(g) + "," + std::to_string(i + 1) + "," +
             (g == 2 ? std::string(".") : std::to_string(flows[i] * g)) + "\n";
  for (int g : {1, 3})
    for (size_t i = 80; i < 100; ++i)
      score += std::to_string(g) + "," + std::to_string(i + 1) + "," +
               std::to_string(flows[i] * g) + "\n";
  write("fit.csv", fit);
  write("score.csv", score);
  const std::string model = " by g; id t; trend level(rw); irregular wn; model flow = level wn;";
  const RunResult result =
      runTidemark("run " + write("storing.tm", "libname ex '" + path("") +
                                                   "';\nproc ssm data=ex.fit vxcmp$"
                                                   " outstore$=work.two;" +
                                                   model +
                                                   " run;\nproc ssm data=ex.score vxcmp$"
                                                   " instore$=work.two;" +
                                                   model + " output out=ex.scored; run;\n"));
  const std::string& out = result.output;
  EXPECT_EQ(count(out, "No response variable has a non-missing value in this BY group"), 1u)
      << out;
  EXPECT_EQ(count(out, "The optimization converged"), 2u) << out;
  // The fitting step fails with the group's status; the scoring step succeeds.
  EXPECT_EQ(count(out, "the PROC SSM step ended with status -1"), 1u) << out;
  EXPECT_EQ(count(out, "1 of 2 steps failed"), 1u) << out;
  EXPECT_EQ(count(out, "holds no record of this BY group"), 0u) << out;
  EXPECT_EQ(result.exitCode, 1) << out;
  const std::vector<double> level1 = numbersAfter(out, "Level Variance", 0);
  const std::vector<double> level3 = numbersAfter(out, "Level Variance", 1);
  ASSERT_FALSE(level1.empty() || level3.empty()) << out;
  EXPECT_NEAR(level3[0], 9 * level1[0], 1e-4 * 9 * level1[0]);
  const host::DataSet scored = read(path("scored.csv"));
  const host::DataColumn* g = scored.find("g");
  const host::DataColumn* forecast = scored.find("FP_flow");
  ASSERT_NE(g, nullptr);
  ASSERT_NE(forecast, nullptr);
  ASSERT_EQ(scored.rowCount, 40);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(g->values[i], 1);
    ASSERT_EQ(g->values[20 + i], 3);
    ASSERT_FALSE(std::isnan(forecast->values[i])) << i;
    EXPECT_NEAR(forecast->values[20 + i], 3 * forecast->values[i], 1e-4 * 3 * forecast->values[i])
        << i;
  }
}

// The parameter data set with the covariance of the estimates (OUTPARMDETAIL$=1) on the stored
// path is the main path's to 1e-8, also when printing is suppressed and no table forms the
// covariance.
TEST_F(RunSsmStoredTest, TheParameterDataSetIsTheMainPaths) {
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("parms.tm", head +
                                     "proc ssm data=ex.nile vxcmp$ noprint$ outparm$=sp.pstored"
                                     " outparmdetail$=1;" +
                                     model +
                                     "proc ssm data=ex.nile outparm$=sp.pmain"
                                     " outparmdetail$=1;" +
                                     model));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet stored = read(path("pstored.csv")), main = read(path("pmain.csv"));
  ASSERT_EQ(stored.rowCount, 5);  // two estimates, then the packed 2 x 2 covariance
  ASSERT_EQ(main.rowCount, 5);
  for (const char* name : {"Parameter", "Type"}) {
    const host::DataColumn* a = stored.find(name);
    const host::DataColumn* b = main.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(a->values[i], b->values[i], 1e-8 * std::fabs(b->values[i])) << name << i;
  }
}

// The example program that estimates on the stored-model path, stores the fit and scores the
// years after it. Reference for the estimates of the first 80 flows: scipy (BFGS, gtol 1e-11,
// on the local level filter's diffuse likelihood), 1612.79750467 and 15855.03845784 with the
// diffuse log likelihood -507.0328147763814.
TEST_F(RunSsmStoredTest, TheFitStoreScoreExampleEstimatesAndScores) {
  const RunResult result =
      runTidemark("run " + write("fit.tm", exampleText("nile_ssm_stored_fit.tm")));
  const std::string& out = result.output;
  ASSERT_EQ(result.exitCode, 0) << out;
  EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  const std::vector<double> level = numbersAfter(out, "Level Variance");
  const std::vector<double> irregular = numbersAfter(out, "Irregular          Variance");
  const std::vector<double> logLik = numbersAfter(out, "Diffuse Log Likelihood");
  ASSERT_FALSE(level.empty() || irregular.empty() || logLik.empty()) << out;
  EXPECT_NEAR(level[0], 1612.79750467, 1e-3 * 1612.8);
  EXPECT_NEAR(irregular[0], 15855.03845784, 1e-3 * 15855.0);
  EXPECT_NEAR(logLik[0], -507.0328147763814, 1e-9 * 507.03);
  // The scoring step read the model and the group back and scored the new span.
  EXPECT_NE(out.find("date   1951  1970                         20"), std::string::npos) << out;
  EXPECT_EQ(count(out, "Model Parameter Estimates"), 1u) << out;
}

// The OUTPUT statement's state and augmented-estimate data sets (OUTSTATE$=, OUTDELTA$=) on the
// stored-model path hold what the main path writes for the same model at the same parameters:
// the same columns, one row per time point (smoothed state and disturbance with their
// covariances, last time point first) and one row of the diffuse vector's estimate, to 1e-8.
TEST_F(RunSsmStoredTest, TheStateAndDiffuseDataSetsAreTheMainPaths) {
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("states.tm",
                     head + "proc ssm data=ex.nile inparm$=ex.nile_ssm_parms vxcmp$;" + model +
                         " output outstate$=sp.sstate outdelta$=sp.sdelta; run;\n" +
                         "proc ssm data=ex.nile inparm$=ex.nile_ssm_parms;" + model +
                         " output outstate$=sp.mstate outdelta$=sp.mdelta; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  for (const auto& [stored, main, rows] :
       {std::tuple{"sstate.csv", "mstate.csv", 100}, std::tuple{"sdelta.csv", "mdelta.csv", 1}}) {
    const host::DataSet a = read(path(stored)), b = read(path(main));
    ASSERT_EQ(b.rowCount, rows) << main;
    ASSERT_EQ(a.rowCount, rows) << stored;
    ASSERT_EQ(a.columns.size(), b.columns.size()) << stored;
    for (const host::DataColumn& expected : b.columns) {
      const host::DataColumn* got = a.find(expected.name);
      ASSERT_NE(got, nullptr) << stored << " " << expected.name;
      for (int64_t i = 0; i < rows; ++i) {
        const double want = expected.values[static_cast<size_t>(i)];
        const double have = got->values[static_cast<size_t>(i)];
        ASSERT_EQ(std::isnan(have), std::isnan(want)) << expected.name << " " << i;
        if (std::isnan(want)) continue;
        EXPECT_NEAR(have, want, 1e-8 * std::max(1.0, std::fabs(want))) << expected.name << i;
      }
    }
  }
  // The state rows go backwards in time.
  const host::DataSet states = read(path("sstate.csv"));
  const host::DataColumn* obs = states.find("Obs");
  ASSERT_NE(obs, nullptr);
  EXPECT_EQ(obs->values.front(), 100);
  EXPECT_EQ(obs->values.back(), 1);
}

// Two random walks on one response: the data determine their sum (EVAL s) but not either walk,
// whose smoothed value has no finite variance (with a start of variance kappa instead of a
// diffuse one, statsmodels' smoother gives the walk a variance that grows with kappa: about
// 5.0e3, 5.0e5 and 5.0e7 for kappa 1e4, 1e6, 1e8). So the walks' smoothed columns are missing,
// as on the main path, never 0 with a standard error of 0; the OUT= data sets of both paths
// agree in every column.
TEST_F(RunSsmStoredTest, ValuesTheDataDoNotDetermineAreMissingOnBothPaths) {
  const std::string model =
      " id date interval=year; trend a(rw) variance=1000; trend b(rw) variance=1500;"
      " irregular wn variance=15000; model flow = a b wn; eval s = a + b;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " + write("split.tm", head + "proc ssm data=ex.nile vxcmp$;" + model +
                                     " output out=sp.stored; run;\n" + "proc ssm data=ex.nile;" +
                                     model + " output out=sp.main; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  const host::DataSet stored = read(path("stored.csv")), main = read(path("main.csv"));
  ASSERT_EQ(stored.rowCount, 100);
  ASSERT_EQ(main.rowCount, 100);
  ASSERT_EQ(stored.columns.size(), main.columns.size());
  for (const host::DataColumn& expected : main.columns) {
    const host::DataColumn* got = stored.find(expected.name);
    ASSERT_NE(got, nullptr) << expected.name;
    for (size_t i = 0; i < expected.values.size(); ++i) {
      const double want = expected.values[i], have = got->values[i];
      ASSERT_EQ(std::isnan(have), std::isnan(want)) << expected.name << " " << i;
      if (std::isnan(want)) continue;
      EXPECT_NEAR(have, want, 1e-8 * std::max(1.0, std::fabs(want))) << expected.name << i;
    }
  }
  for (const char* column : {"SM_a", "SESM_a", "SM_b", "SESM_b", "SESM_s"})
    ASSERT_NE(stored.find(column), nullptr) << column;
  for (const char* column : {"SM_a", "SESM_a", "SM_b", "SESM_b"})
    for (double v : stored.find(column)->values) EXPECT_TRUE(std::isnan(v)) << column;
  for (double v : stored.find("SESM_s")->values) EXPECT_GT(v, 0.0);
}

// A scoring step writes the state data set of the scored years from the stored state: its
// smoothed level is the scoring step's own smoothed level (OUT=), and its rows carry the
// years' dates. It has no diffuse vector to estimate, so an OUTDELTA$= data set is refused with
// a warning and not created, and the step still succeeds.
TEST_F(RunSsmStoredTest, ScoringWritesTheStateDataSetAndRefusesTheDiffuseOne) {
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn;";
  const std::string head = "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " +
      write("scorestates.tm",
            head + "proc ssm data=ex.nile_1871_1950 inparm$=ex.nile_ssm_parms vxcmp$"
                   " outstore$=work.fit;" +
                model + " run;\nproc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.fit;" +
                model +
                " output out=sp.scored outstate$=sp.scorestate outdelta$=sp.scoredelta; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("WARNING: A scoring step does not estimate the diffuse vector"),
            std::string::npos)
      << result.output;
  EXPECT_FALSE(std::filesystem::exists(path("scoredelta.csv")));
  const host::DataSet states = read(path("scorestate.csv")), scored = read(path("scored.csv"));
  ASSERT_EQ(states.rowCount, 20);
  ASSERT_EQ(scored.rowCount, 20);
  const host::DataColumn* level = states.find("SmState_level_1");
  const host::DataColumn* variance = states.find("SmStateCov_1_1");
  const host::DataColumn* date = states.find("date");
  const host::DataColumn* smoothed = scored.find("SM_level");
  const host::DataColumn* error = scored.find("SESM_level");
  ASSERT_TRUE(level != nullptr && variance != nullptr && date != nullptr && smoothed != nullptr &&
              error != nullptr);
  const host::DataColumn* scoredDate = scored.find("date");
  ASSERT_NE(scoredDate, nullptr);
  for (int i = 0; i < 20; ++i) {
    const size_t row = static_cast<size_t>(19 - i);  // the state rows run backwards
    EXPECT_EQ(date->values[row], scoredDate->values[static_cast<size_t>(i)]) << i;
    EXPECT_NEAR(level->values[row], smoothed->values[static_cast<size_t>(i)],
                1e-10 * std::fabs(smoothed->values[static_cast<size_t>(i)]))
        << 1951 + i;
    EXPECT_NEAR(std::sqrt(variance->values[row]), error->values[static_cast<size_t>(i)],
                1e-10 * error->values[static_cast<size_t>(i)])
        << 1951 + i;
  }
}

// A scoring step moves the store's group records on to the end of the data it scored: scoring
// the same years a second time does not fit them, and the group says so instead of failing
// without a reason.
TEST_F(RunSsmStoredTest, ScoringTheSameSpanTwiceSaysTheRecordDoesNotFit) {
  const std::string model =
      " id date interval=year; trend level(rw); irregular wn; model flow = level wn; run;\n";
  const std::string score = "proc ssm data=ex.nile_1951_1970 vxcmp$ noprint$ instore$=work.fit;";
  const RunResult result = runTidemark(
      "run " + write("twice.tm", "libname ex '" + kExamples + "/data';\n" +
                                     "proc ssm data=ex.nile_1871_1950 vxcmp$ noprint$"
                                     " outstore$=work.fit;" +
                                     model + score + model + score + model));
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(count(result.output, "ERROR: The scoring store's record of this BY group does not fit"),
            1u)
      << result.output;
  EXPECT_NE(result.output.find("1 of 3 steps failed"), std::string::npos) << result.output;
}

// A scoring step whose statements describe another model than the one stored: its layout was
// sized by the statements and filled from the store, so a season of 12 in three blocks (35
// states) scored against a stored season of 6 (7 states) wrote past the filter's arrays and the
// run ended in an abort. It now ends with one error that gives both models' sizes; a scoring
// step with the storing step's statements still scores.
TEST_F(RunSsmStoredTest, AScoringStepOfAnotherModelIsRefusedWithBothSizes) {
  const std::string store =
      "proc ssm data=ex.airline_log_1949_1959 vxcmp$ noprint$ outstore$=work.fit;"
      " id date interval=month; trend growth(ll); state season(1) type=season(length=6) cov(d);"
      " comp seasonal = season; irregular wn; model logair = growth seasonal wn; run;\n";
  const std::string other =
      "proc ssm data=ex.airline_log_1960_1961 vxcmp$ instore$=work.fit;"
      " id date interval=month; trend growth(ll); state season(3) type=season(length=12) cov(d);"
      " comp seasonal = season[1]; irregular wn; model logair = growth seasonal wn; run;\n";
  const std::string same =
      "proc ssm data=ex.airline_log_1960_1961 vxcmp$ instore$=work.fit;"
      " id date interval=month; trend growth(ll); state season(1) type=season(length=6) cov(d);"
      " comp seasonal = season; irregular wn; model logair = growth seasonal wn; run;\n";
  const RunResult result = runTidemark(
      "run " + write("other.tm", "libname ex '" + kExamples + "/data';\n" + store + other + same));
  EXPECT_EQ(result.exitCode, 1) << result.output;
  EXPECT_NE(result.output.find("ERROR: The statements describe a model of 35 states with 35 "
                               "diffuse elements, and the scoring store holds one of 7 states "
                               "with 7"),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("1 of 3 steps failed"), std::string::npos) << result.output;
}

}  // namespace
