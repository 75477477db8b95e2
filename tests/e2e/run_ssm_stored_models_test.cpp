// The stored-model path (VXCMP$) against the main path on the same model at the same fixed
// parameters (INPARM$), through the example programs that run both: the basic structural
// model of the log airline passengers (a local linear trend, a trigonometric monthly season as
// a STATE block and white noise) and the log UK driver deaths with variances the programming
// statements compute from each observation. Both paths must give the same diffuse likelihood,
// the same smoothed component tables and the same OUT= columns to 1e-8; the main path itself
// is checked against statsmodels (tests/e2e/run_ssm_stored_models_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit_fixture.h"
#include "listing_cells.h"
#include "support/listing_text.h"
#include "support/run_command.h"

namespace {

class RunSsmStoredModelsTest : public FitCommandTest {
 protected:
  // The example program with its data library where the test finds it and its WORK data sets
  // in the test's own folder, so that their OUT= data sets can be read back.
  std::string exampleProgram(const std::string& file) {
    std::ifstream in(kExamples + "/programs/" + file);
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    const std::string relative = "'examples/data'";
    const size_t at = body.find(relative);
    if (at != std::string::npos)
      body.replace(at, relative.size(), "'" + kExamples + "/data';\nlibname sp '" + path("") + "'");
    for (size_t w = body.find("out=work."); w != std::string::npos; w = body.find("out=work.", w))
      body.replace(w, 9, "out=sp.");
    return write(file, body);
  }

  static std::vector<double> rowValues(const std::string& out, const std::string& label) {
    return test_support::listingRowValues(out, label);
  }
  static std::vector<std::string> tables(const std::string& out, const std::string& title) {
    return test_support::listingTables(out, title);
  }
};

struct Reference {
  int observation;  // 1-based
  double trend, season;
};

struct Case {
  const char* program;
  const char* storedOut;
  const char* mainOut;
  const char* trend;
  std::vector<const char*> columns;  // OUT= columns both data sets must have
  double logLikelihood;              // statsmodels' log likelihood at the fixed parameters
  std::vector<Reference> smoothed;   // statsmodels' smoothed trend and season
};

TEST_F(RunSsmStoredModelsTest, TheStoredModelPathGivesTheMainPathsLikelihoodAndComponents) {
  const Case cases[] = {
      {"airline_ssm_stored.tm",
       "airline_stored.csv",
       "airline_main.csv",
       "growth",
       {"FP_logair", "SEFP_logair", "SM_logair", "SESM_logair", "SM_wn", "SESM_wn", "FP_growth",
        "SM_growth", "SESM_growth", "FP_seasonal", "SM_seasonal", "SESM_seasonal", "SM_signal",
        "SESM_signal"},
       216.1896963556,
       {{1, 4.8149772404, -0.0997776802},
        {12, 4.8609868214, -0.0889128517},
        {72, 5.5418311120, -0.1034475231},
        {144, 6.1919124028, -0.1195289258}}},
      {"driver_deaths_ssm_programmed.tm",
       "deaths_stored.csv",
       "deaths_main.csv",
       "level",
       {"FP_logdeaths", "SEFP_logdeaths", "SM_logdeaths", "SESM_logdeaths", "SM_wn", "SESM_wn",
        "FP_level", "SM_level", "SESM_level", "SM_seasonal", "SESM_seasonal", "SM_signal"},
       168.4379118883,
       {{1, 7.4107319111, 0.0162050426},
        {12, 7.4535440123, 0.2495051565},
        {170, 7.2456260983, -0.1058475415},
        {192, 7.2370710359, 0.2498637499}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const RunResult result = runTidemark("run " + exampleProgram(c.program));
    const std::string& out = result.output;
    ASSERT_EQ(result.exitCode, 0) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;

    // The stored-model step comes first, the main path's second.
    const std::vector<double> diffuse = rowValues(out, "Diffuse Log Likelihood");
    ASSERT_EQ(diffuse.size(), 2u) << out;
    EXPECT_NEAR(diffuse[0], diffuse[1], 1e-8 * std::fabs(diffuse[1]));
    // statsmodels' llf counts log 2 pi for each of the N observations: it is the diffuse log
    // likelihood (with N - d of them) less 0.5 d log 2 pi.
    const std::vector<double> d = rowValues(out, "Initialized Diffuse State Elements");
    ASSERT_EQ(d.size(), 2u) << out;
    EXPECT_NEAR(diffuse[1] - 0.5 * d[1] * std::log(2 * M_PI), c.logLikelihood, 1e-7);
    // The profile log likelihood is the same quantity on both paths.
    const std::vector<double> profile = rowValues(out, "Profile Log Likelihood");
    ASSERT_EQ(profile.size(), 2u) << out;
    EXPECT_NEAR(profile[0], profile[1], 1e-8 * std::fabs(profile[1]));

    // The smoothed component tables of both steps list the same numbers.
    for (const std::string& name : {std::string(c.trend), std::string("seasonal")}) {
      const std::vector<std::string> listed = tables(out, "Smoothed Estimate of " + name);
      ASSERT_EQ(listed.size(), 2u) << name << "\n" << out;
      EXPECT_EQ(listed[0], listed[1]) << name;
    }

    const host::DataSet stored = read(path(c.storedOut)), main = read(path(c.mainOut));
    ASSERT_EQ(stored.rowCount, main.rowCount);
    ASSERT_EQ(stored.columns.size(), main.columns.size());
    for (const char* name : c.columns) {
      EXPECT_NE(stored.find(name), nullptr) << name;
      EXPECT_NE(main.find(name), nullptr) << name;
    }
    for (const host::DataColumn& m : main.columns) {
      const host::DataColumn* s = stored.find(m.name);
      ASSERT_NE(s, nullptr) << m.name;
      ASSERT_EQ(s->values.size(), m.values.size()) << m.name;
      for (size_t i = 0; i < m.values.size(); ++i) {
        const double x = s->values[i], y = m.values[i];
        if (std::isnan(y)) {
          EXPECT_TRUE(std::isnan(x)) << m.name << " " << i + 1;
        } else {
          EXPECT_NEAR(x, y, 1e-8 * std::max(1.0, std::fabs(y))) << m.name << " " << i + 1;
        }
      }
    }
    const host::DataColumn* trend = main.find(std::string("SM_") + c.trend);
    const host::DataColumn* season = main.find("SM_seasonal");
    ASSERT_NE(trend, nullptr);
    ASSERT_NE(season, nullptr);
    for (const Reference& r : c.smoothed) {
      EXPECT_NEAR(trend->values[r.observation - 1], r.trend, 1e-8) << r.observation;
      EXPECT_NEAR(season->values[r.observation - 1], r.season, 1e-8) << r.observation;
    }
  }
}

// The airline model fitted to 1949-1959 at fixed variances and kept in a scoring store, then
// 1960 scored from the store: the one-step forecasts, their standard errors and the filtered
// trend and season equal those of the main path's filter over the whole series at the same
// variances to 1e-10. The season's variance is a parameter, so the store must give it back
// among the parameters, not frozen at the value it had when the model was stored.
TEST_F(RunSsmStoredModelsTest, AScoredAirlineYearContinuesTheWholeSeriesFilter) {
  std::ifstream in(kExamples + "/data/airline_log.csv");
  std::string line, head, fit, score;
  std::getline(in, head);
  for (int row = 0; std::getline(in, line); ++row) (row < 132 ? fit : score) += line + "\n";
  write("fit.csv", head + "\n" + fit);
  write("score.csv", head + "\n" + score);
  const std::string model =
      " id date interval=month; trend growth(ll); state season(1) type=season(length=12)"
      " cov(d); comp seasonal = season[1]; irregular wn; model logair = growth seasonal wn;";
  const std::string libraries =
      "libname ex '" + kExamples + "/data';\nlibname sp '" + path("") + "';\n";
  const RunResult result = runTidemark(
      "run " +
      write("score.tm",
            libraries +
                "proc ssm data=sp.fit inparm$=ex.airline_ssm_parms vxcmp$ outstore$=work.fit;" +
                model + " run;\nproc ssm data=sp.score vxcmp$ instore$=work.fit;" + model +
                " output out=sp.scored; run;\nproc ssm data=ex.airline_log"
                " inparm$=ex.airline_ssm_parms;" +
                model + " output out=sp.whole; run;\n"));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet scored = read(path("scored.csv")), whole = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 12);
  ASSERT_EQ(whole.rowCount, 144);
  for (const char* name : {"FP_logair", "SEFP_logair", "R_logair", "FP_growth", "SEFP_growth",
                           "FP_seasonal", "SEFP_seasonal"}) {
    const host::DataColumn* a = scored.find(name);
    const host::DataColumn* b = whole.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 12; ++i)
      EXPECT_NEAR(a->values[i], b->values[132 + i],
                  1e-10 * std::max(1.0, std::fabs(b->values[132 + i])))
          << name << " " << i + 1;
  }
}

// The example program that estimates the airline model on 1949-1959 on the stored-model path,
// stores the fit and scores 1960 and a year of missing values past it. The estimates agree
// with statsmodels' maximum likelihood fit of the same model to the first 132 months
// (UnobservedComponents 'lltrend', freq_seasonal period 12, exact diffuse, Nelder-Mead then
// BFGS with gtol 1e-10): irregular 1.85376476e-04, level 3.60789675e-04, slope 0 (on its
// bound; ours stops at about 1e-8), season 3.21607721e-06; the flat likelihood near the bound
// leaves a few parts in a thousand between the two optimizers. The scored months, the
// forecasts of 1961 among them, equal the main path's filter over 1949-1961 at the stored
// estimates (OUTPARM$= read back by INPARM$=) to 1e-10.
TEST_F(RunSsmStoredModelsTest, TheAirlineFitStoreScoreExampleContinuesTheWholeSeriesFilter) {
  std::ifstream in(kExamples + "/data/airline_log.csv");
  std::stringstream whole;
  whole << in.rdbuf();
  std::string wholeText = whole.str();
  for (int month = 1; month <= 12; ++month)
    wholeText += "1961-" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "-01,.\n";
  write("wholespan.csv", wholeText);
  std::ifstream example(exampleProgram("airline_ssm_stored_fit.tm"));
  std::stringstream text;
  text << example.rdbuf();
  std::string program = text.str();
  for (size_t w = program.find("outparm$=work."); w != std::string::npos;
       w = program.find("outparm$=work.", w))
    program.replace(w, 14, "outparm$=sp.");
  program +=
      "proc ssm data=sp.wholespan inparm$=sp.airline_fitparm;"
      " id date interval=month; trend growth(ll); state season(1) type=season(length=12)"
      " cov(d); comp seasonal = season[1]; irregular wn; model logair = growth seasonal wn;"
      " output out=sp.whole; run;\n";
  const RunResult result = runTidemark("run " + write("fitscore.tm", program));
  ASSERT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output.find("ERROR"), std::string::npos) << result.output;
  const host::DataSet parms = read(path("airline_fitparm.csv"));
  ASSERT_EQ(parms.rowCount, 4);
  const host::DataColumn* parameter = parms.find("Parameter");
  ASSERT_NE(parameter, nullptr);
  // In the model's parameter order: season, level, slope, irregular.
  EXPECT_NEAR(parameter->values[0], 3.21607721e-06, 3e-3 * 3.216e-06);
  EXPECT_NEAR(parameter->values[1], 3.60789675e-04, 3e-3 * 3.608e-04);
  EXPECT_LT(parameter->values[2], 1e-6);
  EXPECT_NEAR(parameter->values[3], 1.85376476e-04, 3e-3 * 1.854e-04);
  const host::DataSet scored = read(path("airline_scored.csv")), all = read(path("whole.csv"));
  ASSERT_EQ(scored.rowCount, 24);
  ASSERT_EQ(all.rowCount, 156);
  for (const char* name : {"FP_logair", "SEFP_logair", "R_logair", "FP_growth", "SEFP_growth",
                           "FP_seasonal", "SEFP_seasonal"}) {
    const host::DataColumn* a = scored.find(name);
    const host::DataColumn* b = all.find(name);
    ASSERT_NE(a, nullptr) << name;
    ASSERT_NE(b, nullptr) << name;
    for (int i = 0; i < 24; ++i) {
      const double expected = b->values[132 + i];
      // The residuals of the missing months are missing on both.
      ASSERT_EQ(std::isnan(a->values[i]), std::isnan(expected)) << name << " " << i + 1;
      if (std::isnan(expected)) continue;
      EXPECT_NEAR(a->values[i], expected, 1e-10 * std::max(1.0, std::fabs(expected)))
          << name << " " << i + 1;
    }
  }
  // The forecasts of 1961 are there.
  EXPECT_FALSE(std::isnan(scored.find("FP_logair")->values[23]));
}

}  // namespace
