// A VARMA block of a STATE (TYPE=VARMA) on the stored-model path (VXCMP$), kept in a scoring
// store (OUTSTORE$=) with the model and then scored from it on the later data (INSTORE$=): the
// store keeps the block's ARMA specification, and the scoring run continues the filter of the
// whole series at the stored parameters. At given parameters the numbers are statsmodels'
// (tests/e2e/run_ssm_stored_varma_reference.py); after a fit they are the main path's over the
// whole series at the fit's estimates (OUTPARM$= read back by INPARM$=). A store cut short
// fails the scoring step with its message, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "ssm_listing.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredVarmaTest : public FitCommandTest {
 protected:
  void SetUp() override {
    FitCommandTest::SetUp();
    // examples/data/varma_pair.csv: the first 90 time points to fit, the last 30 to score.
    std::ifstream in(kExamples + "/data/varma_pair.csv");
    std::string line, head, fit, score;
    std::getline(in, head);
    for (int row = 0; std::getline(in, line); ++row) (row < 90 ? fit : score) += line + "\n";
    write("fit.csv", head + "\n" + fit);
    write("score.csv", head + "\n" + score);
  }

  std::string libraries() const {
    return "libname ex '" + kExamples + "/data';\nlibname my '" + path("") + "';\n";
  }

  // The parameter data set `name` in the layout INPARM$ reads: one value a row, in the model's
  // order.
  std::string parameterSet(const std::string& name, const std::vector<double>& values) const {
    writeParameterSet(name, values);
    return " inparm$=my." + name;
  }

  // One PROC SSM step of the two series, each a component of the VARMA block `v` of the type
  // options `varma`, with a white noise of its own when `noise` is set.
  static std::string step(const std::string& data, const std::string& options,
                          const std::string& varma, bool noise, const std::string& output) {
    return "proc ssm data=" + data + options + ";\n id t; state v(2) type=varma(" + varma +
           ") cov(g);\n comp c1 = v[1]; comp c2 = v[2];" +
           (noise ? " irregular e1; irregular e2;\n model y1 = c1 e1; model y2 = c2 e2;"
                  : "\n model y1 = c1; model y2 = c2;") +
           (output.empty() ? "" : " output out=my." + output + ";") + "\nrun;\n";
  }

  // The fit on the first 90 time points into the store, the scoring of the last 30 from it,
  // and the main path over all 120 at `parameters` (a data set option such as " inparm$=...").
  std::vector<std::string> fitScoreWhole(const std::string& varma, bool noise,
                                         const std::string& fitOptions,
                                         const std::string& wholeParameters) {
    const RunResult result = runTidemark(
        "run " +
        write("p.tm",
              libraries() +
                  step("my.fit", " vxcmp$ outstore$=work.fit" + fitOptions, varma, noise, "") +
                  step("my.score", " vxcmp$ instore$=work.fit", varma, noise, "scored") +
                  step("ex.varma_pair", wholeParameters, varma, noise, "whole")));
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
    std::vector<std::string> steps = ssmSteps(result.output);
    EXPECT_EQ(steps.size(), 3u) << result.output;
    steps.resize(3);
    return steps;
  }

  // The scored span's columns equal the whole series' at time points 91 to 120.
  void expectScoredIsWhole(const std::vector<std::string>& columns) const {
    const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
    ASSERT_EQ(scored.rowCount, 30);
    ASSERT_EQ(whole.rowCount, 120);
    for (const std::string& name : columns) {
      const host::DataColumn* a = scored.find(name);
      const host::DataColumn* b = whole.find(name);
      ASSERT_NE(a, nullptr) << name;
      ASSERT_NE(b, nullptr) << name;
      for (int i = 0; i < 30; ++i)
        EXPECT_NEAR(a->values[i], b->values[90 + i],
                    1e-10 * std::max(1.0, std::fabs(b->values[90 + i])))
            << name << " at " << 91 + i;
    }
  }
};

double relative(double a, double b) {
  return std::fabs(a - b) / std::max({std::fabs(a), std::fabs(b), 1e-300});
}

// The Model Summary's rows of a step (equations, state and diffuse dimensions, parameters).
std::vector<std::vector<std::string>> modelSummary(const std::string& step) {
  return ssmTableRows(step, "Model Summary");
}

// A VAR(1) and a VARMA(1,1) block with their coefficients given, the innovation factor
// L = [[1, 0], [0.4, 0.7]] and the noise variances 0.3 and 0.2 from the parameter data set:
// the fit's likelihood over 1-90 and the main path's over 1-120 are statsmodels', the scored
// span is the whole series' filter and smoother over 91-120, and at 91, 105 and 120 it is
// statsmodels' too (the filter takes a time point's responses one at a time: y2 is predicted
// after y1 of the same time point has been taken). The scoring run's model is the fit's: its
// summary lists the same dimensions and parameters.
TEST_F(RunSsmStoredVarmaTest, ScoringAtGivenParametersContinuesTheWholeSeries) {
  struct Point {
    int row;  // of the scored span (0: time point 91)
    double fpY1, sefpY1, fpY2, smC1, sesmC2;
  };
  struct Case {
    const char* varma;
    double fitLogLikelihood, wholeLogLikelihood;
    Point points[3];
  };
  const Case cases[] = {
      {"p=1 ar=(0.6 0.2 -0.1 0.4)",
       -237.27104668468868,
       -316.07776274572313,
       {{0, 0.47365490132448307, 1.1800588126029137, 0.8450274222065026, 1.4590920021186742,
         0.3784693600503965},
        {14, 0.40993564285715495, 1.1800588126029137, 0.18371523883892024, 1.1451948255174718,
         0.3784693600503965},
        {29, 0.4948585863453476, 1.1800588126029137, 0.29709139072048574, 1.3978245808457435,
         0.3836291446598207}}},
      {"p=1 q=1 ar=(0.6 0.2 -0.1 0.4) ma=(0.3 0 0.2 0.25)",
       -258.3113794158709,
       -341.57043879934366,
       {{0, 0.3879100587026736, 1.1543248299554212, 0.505674410925492, 1.442781968522638,
         0.3825920139410327},
        {14, 0.3841036054290753, 1.1543248299554212, 0.1297061043663507, 1.2102225086730676,
         0.38259201394103465},
        {29, 0.36118718716654474, 1.1543248299554212, 0.16544343475882475, 1.3715945905388667,
         0.3840448991132962}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.varma);
    const std::string parameters = parameterSet("given", {1.0, 0.4, 0.7, 0.3, 0.2});
    const std::vector<std::string> steps = fitScoreWhole(c.varma, true, parameters, parameters);
    // The listed likelihood has ten digits.
    EXPECT_LT(relative(ssmListedValue(steps[0], "Diffuse Log Likelihood"), c.fitLogLikelihood),
              1e-9)
        << steps[0];
    EXPECT_LT(relative(ssmListedValue(steps[2], "Diffuse Log Likelihood"), c.wholeLogLikelihood),
              1e-9)
        << steps[2];
    EXPECT_EQ(modelSummary(steps[1]), modelSummary(steps[0])) << steps[1];
    EXPECT_NE(steps[1].find("Number of Parameters                 5"), std::string::npos)
        << steps[1];
    expectScoredIsWhole({"FP_y1", "SEFP_y1", "R_y1", "FP_y2", "SEFP_y2", "R_y2", "FP_c1", "SEFP_c1",
                         "SM_c1", "SESM_c1", "FP_c2", "SEFP_c2", "SM_c2", "SESM_c2", "SM_e1",
                         "SESM_e1", "SM_e2", "SESM_e2"});
    const host::DataSet scored = read(path("scored.csv"));
    ASSERT_EQ(scored.rowCount, 30);
    for (const Point& p : c.points) {
      SCOPED_TRACE(91 + p.row);
      const auto at = [&](const char* name) {
        const host::DataColumn* column = scored.find(name);
        EXPECT_NE(column, nullptr) << name;
        return column != nullptr ? column->values[p.row] : NAN;
      };
      EXPECT_LT(relative(at("FP_y1"), p.fpY1), 1e-9);
      EXPECT_LT(relative(at("SEFP_y1"), p.sefpY1), 1e-9);
      EXPECT_LT(relative(at("FP_y2"), p.fpY2), 1e-9);
      EXPECT_LT(relative(at("SM_c1"), p.smC1), 1e-9);
      EXPECT_LT(relative(at("SESM_c2"), p.sesmC2), 1e-9);
    }
  }
}

// Every form of the block estimated on 1-90 and stored: full and diagonal sides, an identity AR
// side, a VMA(1), a diffuse VAR(1). The store gives the scoring run the block's coefficients
// (through its factor and angle parameters for a full side) and its work as the fit left them:
// the scored span is the main path's filter over the whole series at the fit's estimates.
TEST_F(RunSsmStoredVarmaTest, EveryEstimatedFormIsScoredAsTheWholeSeries) {
  const char* forms[] = {"p=1",           "p=1 q=1",    "p(d)=1",  "p(d)=1 q=1", "p=1 q(d)=1",
                         "p(d)=1 q(d)=1", "p(i)=1 q=1", "p=0 q=1", "p=1 diffuse"};
  for (const char* varma : forms) {
    SCOPED_TRACE(varma);
    const std::vector<std::string> steps =
        fitScoreWhole(varma, false, " outparm$=my.fitparm", " inparm$=my.fitparm");
    EXPECT_NE(steps[0].find("Model Parameter Estimates"), std::string::npos) << steps[0];
    EXPECT_EQ(modelSummary(steps[1]), modelSummary(steps[0])) << steps[1];
    expectScoredIsWhole({"FP_y1", "SEFP_y1", "R_y1", "FP_y2", "SEFP_y2", "R_y2", "SM_c1", "SESM_c1",
                         "SM_c2", "SESM_c2"});
  }
}

// The univariate block (one series, the VARMA's sides diagonal by their order) of the Nile's
// flow, fitted on 1871-1950 and scored on 1951-1970: the scored years are the whole series'.
TEST_F(RunSsmStoredVarmaTest, AUnivariateBlockIsScoredAsTheWholeSeries) {
  const std::string model =
      " id date interval=year; state v(1) type=varma(p=1) cov(g); comp c = v[1];"
      " irregular wn; model flow = c wn;";
  const RunResult result = runTidemark(
      "run " +
      write("nile.tm",
            libraries() +
                "proc ssm data=ex.nile_1871_1950 vxcmp$ outstore$=work.vfit outparm$=my.np;" +
                model + " run;\nproc ssm data=ex.nile_1951_1970 vxcmp$ instore$=work.vfit;" +
                model + " output out=my.scored; run;\nproc ssm data=ex.nile inparm$=my.np;" +
                model + " output out=my.whole; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 20);
  ASSERT_EQ(whole.rowCount, 100);
  for (const char* name : {"FP_flow", "SEFP_flow", "SM_c", "SESM_c", "SM_wn"}) {
    const host::DataColumn* a = scored.find(name);
    const host::DataColumn* b = whole.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 20; ++i)
      EXPECT_NEAR(a->values[i], b->values[80 + i],
                  1e-10 * std::max(1.0, std::fabs(b->values[80 + i])))
          << name << " " << 1951 + i;
  }
}

// The model record of a store with a VARMA(1,1) block cut at lengths through the whole record
// (the block's ARMA specification among them): the scoring step says that the model record
// failed and ends with status 1, and the next step runs.
TEST_F(RunSsmStoredVarmaTest, ACutModelRecordFailsTheScoringStepWithItsMessage) {
  // The store in a folder of its own, apart from the data sets of the same name.
  std::filesystem::create_directories(path("store"));
  const std::string head = libraries() + "libname st '" + path("store") + "';\n";
  const RunResult fit = runTidemark(
      "run " + write("fit.tm", head + step("my.fit", " vxcmp$ noprint$ outstore$=st.fit", "p=1 q=1",
                                           false, "")));
  ASSERT_EQ(fit.exitCode, 0) << fit.output;
  const std::filesystem::path entry = path("store/FIT.ssmstore/SSMScModInfo/ModInfo");
  ASSERT_TRUE(std::filesystem::exists(entry)) << fit.output;
  std::string record;
  {
    std::ifstream in(entry, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    record = bytes.str();
  }
  const size_t n = record.size();
  ASSERT_GT(n, 64u);
  std::vector<size_t> lengths = {1, 4, 8, n - 8, n - 4, n - 1};
  for (int k = 1; k < 32; ++k) lengths.push_back(n * k / 32);
  const std::string score = head +
                            step("my.score", " vxcmp$ instore$=st.fit", "p=1 q=1", false, "") +
                            step("my.score", " noprint$", "p=1 q=1", false, "");
  for (size_t length : lengths) {
    SCOPED_TRACE(std::to_string(length) + " of " + std::to_string(n) + " bytes");
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << record.substr(0, length);
    const RunResult result = runTidemark("run " + write("score.tm", score));
    EXPECT_EQ(result.exitCode, 1) << result.output;
    EXPECT_NE(result.output.find("could not be set up: the model record of the scoring store"),
              std::string::npos)
        << result.output;
    EXPECT_NE(result.output.find("1 of 2 steps failed"), std::string::npos) << result.output;
  }
  // The whole record again: the scoring step runs.
  std::ofstream(entry, std::ios::binary | std::ios::trunc) << record;
  const RunResult whole = runTidemark("run " + write("score.tm", score));
  EXPECT_EQ(whole.exitCode, 0) << whole.output;
}

}  // namespace
